// The chunk container: the walk over a file's chunks, the searches for its G3DB chunk (by any
// tag, by the model tags only, after a level's first chunk, a hand file's shortcut) and the
// readers over a found chunk's payload and body.
#include "data/chunk.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

namespace {

void readBody(std::span<const std::uint8_t> file, std::optional<std::uint64_t> offset)
{
    G3dbChunk chunk;
    if (!offset || !readG3dbChunk(file, *offset, chunk))
        return;
    ByteReader body = g3dbBody(file, chunk);
    body.readU32At(0);
    ByteReader toEnd = g3dbBodyToFileEnd(file, chunk);
    toEnd.readU32At(toEnd.length() >= 4 ? toEnd.length() - 4 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    // Every step moves on by at least a header, so the walk ends by the end of the file.
    Chunk chunk;
    for (std::uint64_t offset = 0; readChunk(file, offset, chunk); offset = nextChunkOffset(file, offset)) {
        ByteReader payload = chunkPayload(file, chunk);
        payload.readU8At(0);
        FUZZ_CHECK(nextChunkOffset(file, offset) > offset);
    }
    readBody(file, findG3dbChunk(file, true));
    readBody(file, findG3dbChunk(file, false));
    readBody(file, g3dbAfterFirstChunk(file, kTagDram));
    readBody(file, handFileG3dbOffset(file));
    return 0;
}
