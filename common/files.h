#pragma once
// Whole-file reading of the user's game data, and the path layer under it.
//
// Every reader of a game file loads it whole through `readDataFile` and parses the bytes. A file
// that starts with the gzip magic (1F 8B) is inflated on the way, so a compressed copy of a game
// file reads like the original. Some of the game's text tables are stored scrambled; their
// readers call `descrambleText` on the loaded bytes.
//
// Paths are UTF-8 strings throughout (on Windows they are opened through the wide file APIs).
// The game names its files with backslashes and in its own letter case ("MENU\Menu2.DAT");
// `resolveGamePath` maps such a path onto the disk: on Windows it is used as it stands, elsewhere
// backslashes become '/' and every component that does not exist as spelt is looked up
// case-insensitively in its folder.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// What one gzip stream may inflate to: kInflateFloor, or kInflateRatio times its compressed size
// where that is more; beyond it the data counts as damaged. The game's files are a few MB at most,
// so every one of them inflates under the floor however well it packs, while a small file cannot
// stand for gigabytes: what a compressed file costs stays proportional to what the disk holds.
inline constexpr std::uint64_t kInflateFloor = std::uint64_t{32} << 20;
inline constexpr std::uint64_t kInflateRatio = 16;
std::uint64_t inflateLimit(std::uint64_t compressedSize);

// What a file of `size` bytes may cost: `perByte` bytes for each of its bytes, but never less
// than `floor` (and at most the largest 64-bit value). The rule of the gzip limit and of the
// readers' decode budgets.
constexpr std::uint64_t limitForSize(std::uint64_t size, std::uint64_t perByte, std::uint64_t floor)
{
    if (perByte != 0 && size > UINT64_MAX / perByte)
        return UINT64_MAX;
    return size * perByte > floor ? size * perByte : floor;
}

// Reads the whole game file at `path` (resolved with `resolveGamePath`) into `out`, inflated when
// it is gzip-compressed. False when the file is missing, is not a regular file, cannot be read
// whole, or its gzip data is damaged or inflates past `inflateLimit` of the file's size. `out` is
// untouched when the file cannot be read and empty when its gzip data fails.
bool readDataFile(const std::string& path, std::vector<std::uint8_t>& out);

// Called with the path (as given to readDataFile) of every file that readDataFile has read, from the
// thread that read it; null stops the calls. For tests that check how often a load reads its files.
using DataFileReadObserver = void (*)(const std::string& path);
void observeDataFileReads(DataFileReadObserver observer);

// Inflates the first gzip member of `input` into `out`; bytes after the member are ignored.
// False on any damage, on a truncated stream and when the output would pass `maxOutput` bytes
// (`inflateLimit` of the input's size unless given); `out` is then empty. `input` and `out` may be
// the same vector.
bool gunzipBuffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& out);
bool gunzipBuffer(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& out,
                  std::uint64_t maxOutput);

// Undoes the game's text scrambling in place; the length does not change.
void descrambleText(std::vector<std::uint8_t>& data);

// The path that `path` names on this system (see the top of this file). A path whose components
// cannot all be found comes back with the rest as spelt, so opening it fails as it should.
std::string resolveGamePath(const std::string& path);

// Whether a name read from the game's data or scripts may be joined to the game folder: false
// for an empty name, an absolute one (a leading '/' or backslash), one holding ':' (a drive
// letter or another volume form of Windows) and one with a ".." component, so the joined path
// cannot leave the folder. Callers drop the leading backslash of the game's own names (such as
// "\midi\harrowell\intro_b1") first.
bool isSafeGameName(std::string_view name);

// UTF-8 string <-> file system path, on every system. Neither throws: on Windows a byte sequence
// that is not UTF-8, or a lone surrogate in a wide name, becomes U+FFFD.
std::filesystem::path utf8Path(const std::string& path);
std::string pathToUtf8(const std::filesystem::path& path);

#ifdef _WIN32
// UTF-8 text in the system's wide form, for the wide Windows calls, and back; empty for empty
// text, for text too long for the system's int counts and when the conversion yields nothing.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
#endif

// fopen of a UTF-8 path (wide on Windows). No path mapping is done.
std::FILE* openFile(const std::string& path, const char* mode);

// Reads the whole regular file at the UTF-8 path as it stands (no mapping, no inflating). False
// for a missing file, a folder or any other non-regular file, a file of more than `maxBytes`
// bytes (nothing is read then), and a read error; `out` is then untouched. An empty file reads
// as empty.
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out);
bool readFileBytes(const std::string& path, std::vector<std::uint8_t>& out, std::uint64_t maxBytes);

// Replaces the file at the UTF-8 path with `bytes`. They go to a temporary file beside it (the
// path with ".tmp" added) that is written, flushed to the disk and closed, each step checked,
// then renamed over the target, so that a crash or a full disk never leaves half a file: on
// failure the temporary file is removed, an old file stays as it was and the result is false.
bool writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// Moves the file `from` over `to`, replacing `to` when it exists (atomically where the system
// allows; by copying where a plain rename is not possible). False when `to` was not replaced.
bool replaceFile(const std::string& from, const std::string& to);

} // namespace duskward
