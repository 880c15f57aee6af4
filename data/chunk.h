#pragma once
// The chunk container of the game's data files, and the G3DB block inside it.
//
// Level, screen, map, model, weapon, hand and camera files are sequences of chunks with no
// padding between them. A chunk is a 12-byte header (four tag letters in file order, read as one
// u32; the payload size; the trailing count), the payload, then a table of trailing-count u32
// words that nothing reads. The next chunk starts at
//     offset + 12 + payload size + 4 x trailing count.
// The 3D content of a file (models with their animations, textures, effects, property
// animations, camera records) sits in a chunk tagged "G3DB" whose header is 16 bytes: tag, a word
// nothing reads, the body size, the trailing count. Every offset stored inside a G3DB body is
// relative to the body start, the chunk start + 16. A G3DB chunk is either the whole file (camera
// files) or follows other chunks; `findG3dbChunk` is the one walk that finds it, and every reader
// that needs the block goes through it or through the helpers below.
//
// Offsets here are file offsets, held in 64 bits: a chunk whose sizes point past the file gives
// an offset past the file, never a wrapped one.
#include "data/byte_reader.h"

#include <cstdint>
#include <optional>
#include <span>

namespace duskward {

// A tag as the u32 that its four letters give when read little-endian.
constexpr std::uint32_t chunkTag(const char (&letters)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(letters[0])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(letters[1])) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(letters[2])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(letters[3])) << 24);
}

inline constexpr std::uint32_t kTagDram = chunkTag("DRAM");
inline constexpr std::uint32_t kTagHand = chunkTag("HAND");
inline constexpr std::uint32_t kTagWeap = chunkTag("WEAP");
inline constexpr std::uint32_t kTagDr2d = chunkTag("DR2D");
inline constexpr std::uint32_t kTagG3db = chunkTag("G3DB");
static_assert(kTagDram == 0x4D415244 && kTagHand == 0x444E4148 && kTagWeap == 0x50414557 &&
              kTagG3db == 0x42443347);

inline constexpr std::uint64_t kChunkHeaderSize = 12;
inline constexpr std::uint64_t kG3dbHeaderSize = 16;

// The header of one chunk as read from a file.
struct Chunk {
    std::uint64_t offset = 0; // file offset of the header
    std::uint32_t tag = 0;
    std::uint32_t payloadSize = 0;
    std::uint32_t trailingCount = 0;

    std::uint64_t payloadOffset() const { return offset + kChunkHeaderSize; }
    // Where the next chunk starts (may lie past the file).
    std::uint64_t nextOffset() const
    {
        return offset + kChunkHeaderSize + payloadSize + 4 * std::uint64_t{trailingCount};
    }
};

// Reads the 12-byte chunk header at `offset`. False when it does not lie inside the file.
bool readChunk(std::span<const std::uint8_t> file, std::uint64_t offset, Chunk& out);

// A reader over the chunk's payload; an empty reader with its flag cleared when the payload does
// not lie wholly inside the file.
ByteReader chunkPayload(std::span<const std::uint8_t> file, const Chunk& chunk);

// offset + 12 + payload size + 4 x trailing count of the chunk at `offset`, its size and count
// read through a bounded reader (0 where they do not fit).
std::uint64_t nextChunkOffset(std::span<const std::uint8_t> file, std::uint64_t offset);

// The walk from the start of the file to its G3DB chunk: chunks are passed over until a "G3DB"
// tag; with `anyTag` false only "DRAM", "HAND" and "WEAP" chunks may be passed over (models,
// effects and property animations of model files), with `anyTag` true any tag (named textures).
// None when the file has fewer than 12 bytes, a tag may not be passed over, or fewer than 12
// bytes remain at the next chunk. The found chunk may still be cut short: its readers check
// that its 16-byte header fits.
std::optional<std::uint64_t> findG3dbChunk(std::span<const std::uint8_t> file, bool anyTag);

// The G3DB chunk of a level file (levels' models, effects and property animations): the file's
// first chunk must be `firstTag` (and the file at least 12 bytes); the G3DB chunk is taken at the
// end of that chunk, without looking at its tag.
std::optional<std::uint64_t> g3dbAfterFirstChunk(std::span<const std::uint8_t> file,
                                                 std::uint32_t firstTag = kTagDram);

// Hand files take a shortcut: their G3DB chunk is taken right after the "HAND" payload, at
// 12 + payload size (the HAND chunk's trailing count is not added). None when the file has fewer
// than 12 bytes or does not start with "HAND".
std::optional<std::uint64_t> handFileG3dbOffset(std::span<const std::uint8_t> file);

// The header of a G3DB chunk as read from a file.
struct G3dbChunk {
    std::uint64_t offset = 0; // file offset of the header
    std::uint32_t tag = 0;    // kTagG3db in a well-formed file; callers that care check it
    std::uint32_t bodySize = 0;
    std::uint32_t trailingCount = 0;

    std::uint64_t bodyOffset() const { return offset + kG3dbHeaderSize; }
    std::uint64_t endOffset() const
    {
        return offset + kG3dbHeaderSize + bodySize + 4 * std::uint64_t{trailingCount};
    }
};

// Reads the 16-byte G3DB header at `offset`. False when it does not lie inside the file.
bool readG3dbChunk(std::span<const std::uint8_t> file, std::uint64_t offset, G3dbChunk& out);

// A reader over exactly the chunk's body (the model reader's view); an empty reader with its flag
// cleared when the body does not lie wholly inside the file.
ByteReader g3dbBody(std::span<const std::uint8_t> file, const G3dbChunk& chunk);

// A reader from the body start to the end of the file (the effect, property-animation and
// texture readers' view: body offsets, bounded by the file). Empty with its flag cleared when the
// body start lies past the file.
ByteReader g3dbBodyToFileEnd(std::span<const std::uint8_t> file, const G3dbChunk& chunk);

// A camera file is one G3DB chunk and nothing else: it starts with "G3DB", holds the 16-byte
// header, and is exactly 16 + body size + 4 x trailing count bytes long. False otherwise.
bool readBareG3dbFile(std::span<const std::uint8_t> file, G3dbChunk& out);

// The table at the start of a G3DB body (body offsets; all u32).
struct G3dbBodyTable {
    std::uint32_t objectCount = 0;
    std::uint32_t objectTableOffset = 0; // 112-byte object records
    std::uint32_t cameraRecordOffset = 0; // camera files only
    std::uint32_t effectCount = 0;
    std::uint32_t effectTableOffset = 0; // 96-byte records
    std::uint32_t propertyAnimationCount = 0;
    std::uint32_t propertyAnimationTableOffset = 0; // 20-byte records
};

// Body offsets of the table's words.
inline constexpr std::uint64_t kG3dbObjectCountAt = 0;
inline constexpr std::uint64_t kG3dbObjectTableAt = 4;
inline constexpr std::uint64_t kG3dbCameraRecordAt = 16;
inline constexpr std::uint64_t kG3dbEffectCountAt = 20;
inline constexpr std::uint64_t kG3dbEffectTableAt = 24;
inline constexpr std::uint64_t kG3dbPropertyAnimationCountAt = 28;
inline constexpr std::uint64_t kG3dbPropertyAnimationTableAt = 32;
// The most objects (models) one G3DB chunk may hold.
inline constexpr std::uint32_t kG3dbMaxObjects = 256;

// Reads the table through `body`; a word that does not fit reads as 0 and clears the body's flag,
// so a reader that needs only some words checks them itself.
G3dbBodyTable readG3dbBodyTable(ByteReader& body);

} // namespace duskward
