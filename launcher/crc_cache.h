#pragma once
// The cache of the game-file check: for every file it had to read, the size, the last write time
// and the CRC-32 it found, so that a later check over unchanged files reads none of them.
//
// It lives in "fileCheck.cfg" in UserData and belongs to one game folder: its first line is
// "folder=" and the folder exactly as the launcher holds it; then one line per file,
// "<table path>|<size>|<time>|<CRC as %08X>", sorted by path, every line ended by a line feed.
#include <cstdint>
#include <map>
#include <string>

namespace duskward {

struct CrcCacheEntry {
    std::uint64_t size = 0;
    // Windows file time (100 ns since 1601), or INT64_MIN when it could not be read.
    std::int64_t lastWriteTime = 0;
    std::uint32_t crc32 = 0;

    bool operator==(const CrcCacheEntry&) const = default;
};

// Keyed by the table path ("/" separated), ordered byte by byte.
using CrcCache = std::map<std::string, CrcCacheEntry>;

// The cache of `gameFolder`: empty when "fileCheck.cfg" is missing, empty or another folder's.
CrcCache readCrcCache(const std::string& gameFolder);

// Replaces "fileCheck.cfg" with `gameFolder`'s cache; a failed write only costs time later.
void writeCrcCache(const std::string& gameFolder, const CrcCache& cache);

// The text of the file and back, for the two above.
CrcCache parseCrcCache(const std::string& text, const std::string& gameFolder);
std::string formatCrcCache(const std::string& gameFolder, const CrcCache& cache);

} // namespace duskward
