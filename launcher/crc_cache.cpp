#include "launcher/crc_cache.h"

#include "common/paths.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace duskward {
namespace {

const char kFileName[] = "fileCheck.cfg";

} // namespace

CrcCache parseCrcCache(const std::string& text, const std::string& gameFolder)
{
    CrcCache cache;
    const std::string_view all = text;
    std::size_t end = all.find('\n');
    // No first line, or not this folder's (a carriage return before the line feed spoils it too).
    if (end == std::string_view::npos || all.substr(0, end) != "folder=" + gameFolder)
        return cache;

    while (end != std::string_view::npos && end + 1 < all.size()) {
        const std::size_t begin = end + 1;
        end = all.find('\n', begin);
        const std::string line(all.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));

        const std::size_t bar1 = line.find('|');
        const std::size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
        const std::size_t bar3 = bar2 == std::string::npos ? bar2 : line.find('|', bar2 + 1);
        if (bar3 == std::string::npos)
            continue;

        // Each number is read as the C library reads it from there: leading blanks and a sign,
        // then as many digits as there are (the rest of the line is ignored); no digits give 0.
        CrcCacheEntry entry;
        entry.size = std::strtoull(line.c_str() + bar1 + 1, nullptr, 10);
        entry.lastWriteTime = std::strtoll(line.c_str() + bar2 + 1, nullptr, 10);
        // Beyond 32 bits the CRC saturates, as the 32-bit unsigned conversion does.
        const std::uint64_t crc = std::strtoull(line.c_str() + bar3 + 1, nullptr, 16);
        entry.crc32 = crc > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(crc);
        cache[line.substr(0, bar1)] = entry;
    }
    return cache;
}

std::string formatCrcCache(const std::string& gameFolder, const CrcCache& cache)
{
    std::string text = "folder=" + gameFolder + "\n";
    char numbers[80];
    for (const auto& [key, entry] : cache) {
        std::snprintf(numbers, sizeof numbers, "|%" PRIu64 "|%" PRId64 "|%08X\n", entry.size, entry.lastWriteTime,
                      static_cast<unsigned>(entry.crc32));
        text += key;
        text += numbers;
    }
    return text;
}

CrcCache readCrcCache(const std::string& gameFolder)
{
    return parseCrcCache(readUserDataFile(kFileName), gameFolder);
}

void writeCrcCache(const std::string& gameFolder, const CrcCache& cache)
{
    writeUserDataFile(kFileName, formatCrcCache(gameFolder, cache));
}

} // namespace duskward
