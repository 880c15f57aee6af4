/*
 * Frames byte payloads as chunks and keeps the table at the head of a G3DB body. The write
 * functions append to a caller's writer, and chunk and g3dbChunk wrap them to return a fresh
 * vector. G3dbBodyWriter reserves its table on construction, so its setters can patch it at any
 * time, before or after the records are appended.
 */
#include "kit/chunk_writer.h"

#include <cassert>

namespace kit {

namespace {

constexpr std::uint32_t kTrailingFill = 0xEEEEEEEE;

void writeTag(ByteWriter& out, std::string_view tag)
{
    assert(tag.size() == 4);
    out.fixedText(tag, 4);
}

void writeTrailing(ByteWriter& out, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        out.u32(kTrailingFill);
}

} // namespace

void writeChunk(ByteWriter& out, std::string_view tag, std::span<const std::uint8_t> payload,
                std::uint32_t trailingCount)
{
    writeTag(out, tag);
    // The size field leaves out the trailing words: 10 payload bytes with 2 trailing words store
    // 10 and make a chunk of 12 + 10 + 8 = 30 bytes.
    out.u32(static_cast<std::uint32_t>(payload.size())).u32(trailingCount).bytes(payload);
    writeTrailing(out, trailingCount);
}

std::vector<std::uint8_t> chunk(std::string_view tag, std::span<const std::uint8_t> payload,
                                std::uint32_t trailingCount)
{
    ByteWriter out;
    writeChunk(out, tag, payload, trailingCount);
    return out.take();
}

void writeG3dbChunk(ByteWriter& out, std::span<const std::uint8_t> body, std::uint32_t trailingCount,
                    std::uint32_t unreadWord)
{
    writeTag(out, "G3DB");
    out.u32(unreadWord).u32(static_cast<std::uint32_t>(body.size())).u32(trailingCount).bytes(body);
    writeTrailing(out, trailingCount);
}

std::vector<std::uint8_t> g3dbChunk(std::span<const std::uint8_t> body, std::uint32_t trailingCount)
{
    ByteWriter out;
    writeG3dbChunk(out, body, trailingCount);
    return out.take();
}

G3dbBodyWriter::G3dbBodyWriter()
{
    // Offsets count from the start of this table, so the first appended record is at 36. The words
    // at 8 and 12 have no setter and start as zero.
    body_.zeros(36);
}

void G3dbBodyWriter::setObjects(std::uint32_t count, std::uint32_t tableOffset)
{
    body_.patchU32(0, count);
    body_.patchU32(4, tableOffset);
}

void G3dbBodyWriter::setCameraRecord(std::uint32_t offset)
{
    body_.patchU32(16, offset);
}

void G3dbBodyWriter::setEffects(std::uint32_t count, std::uint32_t tableOffset)
{
    body_.patchU32(20, count);
    body_.patchU32(24, tableOffset);
}

void G3dbBodyWriter::setPropertyAnimations(std::uint32_t count, std::uint32_t tableOffset)
{
    body_.patchU32(28, count);
    body_.patchU32(32, tableOffset);
}

} // namespace kit
