#pragma once
// The game-file check: before the game starts, the launcher compares the user's copy with the
// table of the store's files (game_file_table.h). Every row of the copy's edition must be there
// with its size and CRC-32; when the edition is not known, the rows that differ between editions
// are only looked for.
//
// One check runs at a time, on a thread of its own; the main thread starts, stops and reads it.
// While it runs the main thread sees its progress (atomics); once it is done, the lists of missing
// and differing files. CRCs it had to compute are kept in the CRC cache (crc_cache.h), so a second
// run over unchanged files reads none of them.
#include "launcher/game_file_table.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// Not the numbering of the interface language.
enum class GameEdition : int { Unknown = 0, English = 1, Spanish = 2, French = 3 };

struct FileCheckSnapshot {
    bool done = true;      // no check runs; the lists below are final
    int checked = 0;       // rows dealt with so far
    int total = 0;         // rows to deal with
    bool hashing = false;  // this run had to read at least one file for its CRC
    bool infoFileRead = false; // the store's info file could be opened
    GameEdition edition = GameEdition::Unknown;
    std::vector<std::string> missing; // table paths of files that are not there
    std::vector<std::string> differ;  // table paths of files whose size or CRC-32 differ
    // The table was empty, so nothing was checked: the page shows no check result at all.
    bool noTable = false;
};

// Reads the store's info file in the game folder: English, Spanish or French by the first of
// the quoted tags "en-US", "es-ES", "fr-FR" found in that order, else Unknown. False when the
// file cannot be read (edition untouched).
bool readGameEdition(const std::string& gameFolder, GameEdition& edition);

// The zlib CRC-32 of the whole file at the UTF-8 path, read in blocks of 1 MiB; `bytes` is the
// number of bytes read. False when the file cannot be opened or a read fails.
bool crc32OfFile(const std::string& path, std::uint32_t& crc, std::uint64_t& bytes);

// Stops a running check as stopFileCheck does and starts a new one on `gameFolder` (UTF-8) with
// the built-in table. With an empty table no check runs: the snapshot is done at once, with
// noTable set.
void startFileCheck(const std::string& gameFolder);
// The same with another table, which must stay alive until the check is stopped or done.
void startFileCheck(const std::string& gameFolder, std::span<const GameFileEntry> table);

// Cancels and joins a running check; afterwards the snapshot is done. A cancelled run publishes
// no lists.
void stopFileCheck();

// A copy of the check's state for the main thread. The lists are filled only once it is done.
FileCheckSnapshot getFileCheckSnapshot();

// For tests: called on the check thread before each row is dealt with (full rows from 0, then the
// presence paths), with the row's number; returning true cancels the run at that row, as if the
// main thread had asked. Set it only while no check runs; an empty function removes it.
void setFileCheckRowHook(std::function<bool(int row)> hook);

} // namespace duskward
