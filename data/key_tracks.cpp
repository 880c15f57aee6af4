#include "data/key_tracks.h"

#include "data/chunk.h"

namespace duskward {

std::optional<std::uint64_t> keyTrackBodyStart(std::span<const std::uint8_t> file, KeyTrackHost host)
{
    // A model file needs 16 bytes; the walk below stops with fewer than 12 bytes at a chunk, and
    // a G3DB chunk with 12 to 15 bytes is refused by the header check after it.
    if (host == KeyTrackHost::ModelFile && file.size() < kG3dbHeaderSize)
        return std::nullopt;
    const auto chunk = host == KeyTrackHost::LevelFile ? g3dbAfterFirstChunk(file, kTagDram) : findG3dbChunk(file, false);
    if (!chunk || *chunk > file.size() || file.size() - *chunk < kG3dbHeaderSize)
        return std::nullopt;
    return *chunk + kG3dbHeaderSize;
}

} // namespace duskward
