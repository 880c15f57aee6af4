/*
 * Finds the G3DB block of a data file and hands out bounded readers over chunk payloads and
 * bodies. Callers first get an offset, from the walk or from one of the two first-chunk shortcuts,
 * then read the header at it, then ask for a view built from that header. An offset computed from
 * sizes is not checked against the file at that point; the next header read or view does that and
 * reports the failure. The functions share no state beyond the file span passed in.
 */
#include "data/chunk.h"

namespace duskward {

bool readChunk(std::span<const std::uint8_t> file, std::uint64_t offset, Chunk& out)
{
    ByteReader reader(file);
    // Tested before any field is written, so a failed call leaves `out` as it was.
    if (!reader.fits(offset, kChunkHeaderSize))
        return false;
    out.offset = offset;
    out.tag = reader.readU32At(offset);
    out.payloadSize = reader.readU32At(offset + 4);
    out.trailingCount = reader.readU32At(offset + 8);
    return true;
}

ByteReader chunkPayload(std::span<const std::uint8_t> file, const Chunk& chunk)
{
    ByteReader reader(file);
    return reader.sub(chunk.payloadOffset(), chunk.payloadSize);
}

std::uint64_t nextChunkOffset(std::span<const std::uint8_t> file, std::uint64_t offset)
{
    ByteReader reader(file);
    // Widened to 64 bits before the sum, so 4 * count cannot wrap. At offset 0, size 100 and count
    // 3 give 12 + 100 + 12 = 124.
    const std::uint64_t size = reader.readU32At(offset + 4);
    const std::uint64_t count = reader.readU32At(offset + 8);
    return offset + kChunkHeaderSize + size + 4 * count;
}

std::optional<std::uint64_t> findG3dbChunk(std::span<const std::uint8_t> file, bool anyTag)
{
    ByteReader reader(file);
    std::uint64_t offset = 0;
    // Each step moves forward by at least 12 bytes, so the walk ends.
    while (reader.fits(offset, kChunkHeaderSize)) {
        const std::uint32_t tag = reader.readU32At(offset);
        // Compared before the pass-over rule below, which does not list this tag and would
        // otherwise end the walk on it.
        if (tag == kTagG3db)
            return offset;
        if (!anyTag && tag != kTagDram && tag != kTagHand && tag != kTagWeap)
            return std::nullopt;
        offset = nextChunkOffset(file, offset);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> g3dbAfterFirstChunk(std::span<const std::uint8_t> file, std::uint32_t firstTag)
{
    Chunk first;
    if (!readChunk(file, 0, first) || first.tag != firstTag)
        return std::nullopt;
    // The result may lie past the file; readG3dbChunk then refuses it.
    return first.nextOffset();
}

std::optional<std::uint64_t> handFileG3dbOffset(std::span<const std::uint8_t> file)
{
    Chunk first;
    if (!readChunk(file, 0, first) || first.tag != kTagHand)
        return std::nullopt;
    return first.payloadOffset() + first.payloadSize;
}

bool readG3dbChunk(std::span<const std::uint8_t> file, std::uint64_t offset, G3dbChunk& out)
{
    ByteReader reader(file);
    if (!reader.fits(offset, kG3dbHeaderSize))
        return false;
    out.offset = offset;
    out.tag = reader.readU32At(offset);
    // The word at offset + 4 is skipped, so size and count sit four bytes later than in a plain
    // chunk header.
    out.bodySize = reader.readU32At(offset + 8);
    out.trailingCount = reader.readU32At(offset + 12);
    return true;
}

ByteReader g3dbBody(std::span<const std::uint8_t> file, const G3dbChunk& chunk)
{
    ByteReader reader(file);
    return reader.sub(chunk.bodyOffset(), chunk.bodySize);
}

ByteReader g3dbBodyToFileEnd(std::span<const std::uint8_t> file, const G3dbChunk& chunk)
{
    ByteReader reader(file);
    return reader.subFrom(chunk.bodyOffset());
}

bool readBareG3dbFile(std::span<const std::uint8_t> file, G3dbChunk& out)
{
    G3dbChunk chunk;
    // The header must be read first, as the tag and end offset come from it. The end must match
    // exactly: body size 100 and count 0 need a file of 116 bytes. The local copy keeps `out`
    // unchanged on failure.
    if (!readG3dbChunk(file, 0, chunk) || chunk.tag != kTagG3db || chunk.endOffset() != file.size())
        return false;
    out = chunk;
    return true;
}

G3dbBodyTable readG3dbBodyTable(ByteReader& body)
{
    G3dbBodyTable table;
    table.objectCount = body.readU32At(kG3dbObjectCountAt);
    table.objectTableOffset = body.readU32At(kG3dbObjectTableAt);
    table.cameraRecordOffset = body.readU32At(kG3dbCameraRecordAt);
    table.effectCount = body.readU32At(kG3dbEffectCountAt);
    table.effectTableOffset = body.readU32At(kG3dbEffectTableAt);
    table.propertyAnimationCount = body.readU32At(kG3dbPropertyAnimationCountAt);
    table.propertyAnimationTableOffset = body.readU32At(kG3dbPropertyAnimationTableAt);
    return table;
}

} // namespace duskward
