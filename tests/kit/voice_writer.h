#pragma once
// The game's voice files for tests: AFS archives of entries and ADX streams (4-bit ADPCM, encoding
// type 3) with their header fields, frame scales and nibbles as a test chooses them.
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// "AFS", a zero byte, the entry count, a row {offset, size} per entry (little-endian), then the
// entries one after another from `firstOffset` (or right after the table when that is 0), each
// starting at a multiple of 4.
std::vector<std::uint8_t> afsArchive(std::span<const std::vector<std::uint8_t>> entries, std::uint32_t firstOffset = 0);

// The header of an ADX stream; multi-byte fields are written big-endian.
struct AdxHeader {
    std::uint16_t headerOffset = 28; // the samples start at headerOffset + 4
    std::uint8_t encoding = 3;
    std::uint8_t frameSize = 18; // bytes per frame: the scale and frameSize - 2 bytes of nibbles
    std::uint8_t bitsPerSample = 4;
    std::uint8_t channels = 1;
    std::int32_t sampleRate = 22050;
    std::uint32_t totalSamples = 0; // per channel
    std::uint16_t cutoff = 500;     // the high-pass cutoff in hertz
};

// One frame: its scale and its samples as signed nibbles (-8..7, high nibble first), padded with
// zeros to 2 x (frameSize - 2).
struct AdxFrame {
    std::uint16_t scale = 0;
    std::vector<std::int8_t> nibbles;
};
// The scale that marks the end of the data.
inline constexpr std::uint16_t kAdxEndScale = 0x8000;

// The header, zeros up to headerOffset + 4, then the frames in the order given (a stereo stream
// interleaves them: left, right, left, ...).
std::vector<std::uint8_t> adxStream(const AdxHeader& header, std::span<const AdxFrame> frames);

// A mono stream of `samples` samples at `sampleRate` whose every frame has scale 64 and a saw of
// nibbles: speech-like data for timing and for the whole path from an archive to the mixer.
std::vector<std::uint8_t> adxSpeech(std::int32_t sampleRate, std::uint32_t samples);

} // namespace kit
