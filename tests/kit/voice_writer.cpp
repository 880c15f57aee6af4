/*
 * Builds two kinds of voice files in memory, byte by byte through a ByteWriter. An archive is
 * written table first, so its offsets are worked out before any entry is placed, and both loops
 * have to round alike. A stream is made from a header and frames; the speech helper generates
 * those frames itself and passes them to the stream writer.
 */
#include "kit/voice_writer.h"

#include "kit/byte_writer.h"

#include <algorithm>

namespace kit {

std::vector<std::uint8_t> afsArchive(std::span<const std::vector<std::uint8_t>> entries, std::uint32_t firstOffset)
{
    ByteWriter w;
    w.text("AFS").u8(0).u32(static_cast<std::uint32_t>(entries.size()));
    // A nonzero `firstOffset` has to lie behind the table. With 0 and two entries of 5 and 3 bytes
    // the table ends at 8 + 16 = 24, and the entries start at 24 and, 29 rounded up, at 32.
    std::uint32_t at = firstOffset != 0 ? firstOffset : static_cast<std::uint32_t>(8 + 8 * entries.size());
    for (const auto& entry : entries) {
        at = (at + 3) & ~std::uint32_t{3};
        w.u32(at).u32(static_cast<std::uint32_t>(entry.size()));
        at += static_cast<std::uint32_t>(entry.size());
    }
    for (const auto& entry : entries) {
        if (w.size() < firstOffset)
            w.padTo(firstOffset);
        w.align(4);
        w.bytes(entry);
    }
    return w.take();
}

std::vector<std::uint8_t> adxStream(const AdxHeader& header, std::span<const AdxFrame> frames)
{
    ByteWriter w;
    const auto be16 = [&w](std::uint16_t v) { w.u8(static_cast<std::uint8_t>(v >> 8)).u8(static_cast<std::uint8_t>(v)); };
    const auto be32 = [&be16](std::uint32_t v) {
        be16(static_cast<std::uint16_t>(v >> 16));
        be16(static_cast<std::uint16_t>(v));
    };
    w.u8(0x80).u8(0x00);
    be16(header.headerOffset);
    w.u8(header.encoding).u8(header.frameSize).u8(header.bitsPerSample).u8(header.channels);
    be32(static_cast<std::uint32_t>(header.sampleRate));
    be32(header.totalSamples);
    be16(header.cutoff);
    w.padTo(std::size_t{header.headerOffset} + 4);
    // Guards the unsigned subtraction, which would wrap for a frame size below 2; 18 gives 16
    // bytes.
    const std::size_t nibbleBytes = header.frameSize >= 2 ? header.frameSize - 2u : 0u;
    for (const AdxFrame& frame : frames) {
        be16(frame.scale);
        for (std::size_t b = 0; b < nibbleBytes; ++b) {
            const auto nibbleAt = [&frame](std::size_t i) {
                return i < frame.nibbles.size() ? static_cast<std::uint8_t>(frame.nibbles[i] & 0x0F) : std::uint8_t{0};
            };
            // The mask turns -8 and -7 into 8 and 9, which are stored as 0x89.
            w.u8(static_cast<std::uint8_t>((nibbleAt(2 * b) << 4) | nibbleAt(2 * b + 1)));
        }
    }
    return w.take();
}

std::vector<std::uint8_t> adxSpeech(std::int32_t sampleRate, std::uint32_t samples)
{
    AdxHeader header;
    header.sampleRate = sampleRate;
    header.totalSamples = samples;
    const std::uint32_t perFrame = 2 * (header.frameSize - 2u);
    // Rounds up, so 33 samples take two frames of 32.
    std::vector<AdxFrame> frames((samples + perFrame - 1) / perFrame);
    std::int8_t nibble = -8;
    for (AdxFrame& frame : frames) {
        frame.scale = 64;
        frame.nibbles.resize(perFrame);
        for (auto& n : frame.nibbles) {
            n = nibble;
            nibble = nibble == 7 ? -8 : static_cast<std::int8_t>(nibble + 1);
        }
    }
    return adxStream(header, frames);
}

} // namespace kit
