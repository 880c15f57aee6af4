/*
 * Writes both kinds of file the same way: a payload is filled field by field, wrapped in a named
 * chunk and followed by the tail. The fields sit at fixed places, so the order of the calls is the
 * layout and a moved line shifts everything behind it.
 */
#include "kit/weapon_writer.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"

namespace kit {
namespace {

void writePairs(ByteWriter& w, const std::array<SlotPair, 8>& pairs)
{
    for (const auto& pair : pairs)
        w.u8(pair.kind).u8(pair.index);
}

} // namespace

std::vector<std::uint8_t> weapFile(const WeapFile& file)
{
    // Payload offsets are file offsets - 12.
    ByteWriter payload;
    payload.zeros(4);
    payload.i16(file.modelIndex).u16(0xABAB);
    payload.i16(file.kind).u16(0xABAB);
    for (const auto b : file.byteIndices)
        payload.u8(b);
    payload.u8(0xAB);
    writePairs(payload, file.pairs);
    payload.u32(0); // second block offset, patched below
    for (const auto& row : file.rows) {
        for (const auto value : row)
            payload.i16(value);
    }
    if (file.secondBlock) {
        // 36 is where the zero word above was put: 4 + 4 + 4 + 8 + 16 bytes come before it. With
        // two rows the block starts at 40 + 2 x 20 = 80, and that is the value stored.
        payload.patchU32(36, static_cast<std::uint32_t>(payload.size()));
        const auto& block = *file.secondBlock;
        const std::size_t start = payload.size();
        payload.i16(block.modelIndex);
        payload.padTo(start + 8, 0xAB);
        for (const auto b : block.byteIndices)
            payload.u8(b);
        payload.padTo(start + 16, 0xAB);
        writePairs(payload, block.pairs);
    }
    payload.zeros(file.extraPayloadBytes);

    ByteWriter out;
    writeChunk(out, "WEAP", payload.data(), file.trailingCount);
    out.bytes(file.tail);
    return out.take();
}

std::vector<std::uint8_t> handFile(const HandFile& file)
{
    ByteWriter payload;
    payload.zeros(4);
    for (const auto c : file.colour)
        payload.u8(c);
    payload.u8(0xAB);
    payload.u32(file.beamWord);
    payload.u32(0xABABABAB);
    for (const auto v : file.values)
        payload.u8(v);
    payload.u8(0xAB);
    payload.u8(file.on).u8(file.beamMode);
    // 22 bytes are written by now, so the default size of 24 adds two zeros.
    payload.padTo(file.payloadSize, 0);

    ByteWriter out;
    writeChunk(out, "HAND", payload.data(), file.trailingCount);
    out.bytes(file.tail);
    return out.take();
}

} // namespace kit
