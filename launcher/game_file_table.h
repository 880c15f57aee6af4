#pragma once
// The built-in table of the game's files: every file of the store's English and Spanish copies
// with its size and CRC-32, which the game-file check compares the user's copy with.
//
// The rows come from a data file compiled in at build time (CMake variable
// DUSKWARD_GAME_FILE_TABLE, written by tools/game_file_table from good copies of the game).
// Without one the table is empty, and the launcher then checks nothing.
//
// Rows are sorted by path, compared byte by byte with ASCII capitals made small; a path whose
// contents differ between the English and the Spanish copy has two adjacent rows, mask 1 first.
#include <cstdint>

namespace duskward {

struct GameFileEntry {
    const char* path;        // relative to the game folder, '/' between folders, ASCII
    std::uint32_t size;      // bytes
    std::uint32_t crc32;     // zlib CRC-32 of the bytes
    std::uint8_t editionMask; // 1 English copy, 2 Spanish copy, 3 every edition
};

// The first row of the built-in table; `count` receives the number of rows (0 for none).
const GameFileEntry* gameFileTable(int& count);

} // namespace duskward
