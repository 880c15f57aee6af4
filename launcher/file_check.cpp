#include "launcher/file_check.h"

#include "common/files.h"
#include "launcher/crc_cache.h"

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace duskward {
namespace {

namespace fs = std::filesystem;

const char kInfoFileName[] = "goggame-4031998275.info";
const char kExecutableName[] = "gloam4.exe";
constexpr std::uintmax_t kEnglishExecutableSize = 0xF6000;  // 1,007,616 bytes
constexpr std::uintmax_t kSpanishExecutableSize = 0xFD000;  // 1,036,288 bytes
constexpr std::size_t kHashBlock = std::size_t{1} << 20;

struct CheckResult {
    bool infoFileRead = false;
    GameEdition edition = GameEdition::Unknown;
    std::vector<std::string> missing;
    std::vector<std::string> differ;
};

// The check's module state. The check thread is the only writer of checked, total, hashing and
// the result; the main thread starts, stops and reads.
struct FileCheckState {
    std::thread thread;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{true};
    std::atomic<int> checked{0};
    std::atomic<int> total{0};
    std::atomic<bool> hashing{false};
    std::atomic<bool> noTable{false};
    std::mutex resultMutex;
    CheckResult result; // under resultMutex
    std::function<bool(int)> rowHook;

    ~FileCheckState()
    {
        cancel = true;
        if (thread.joinable())
            thread.join();
    }
};

FileCheckState state;

// The last write time as a Windows file time (100 ns units since 1601), INT64_MIN when unknown.
std::int64_t lastWriteTime(const fs::path& path)
{
#if defined(_WIN32)
    // The file system's own number; the standard library's file clock counts from another epoch.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                     data.ftLastWriteTime.dwLowDateTime);
#else
    std::error_code ec;
    const fs::file_time_type time = fs::last_write_time(path, ec);
    if (ec)
        return std::numeric_limits<std::int64_t>::min();
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
    constexpr std::int64_t kUnixEpochInFileTime = 116444736000000000;
    const auto sinceUnixEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    return std::chrono::duration_cast<Ticks>(sinceUnixEpoch).count() + kUnixEpochInFileTime;
#endif
}

GameEdition editionFromExecutable(const fs::path& folder)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(folder / kExecutableName, ec);
    if (ec)
        return GameEdition::Unknown;
    if (size == kEnglishExecutableSize)
        return GameEdition::English;
    if (size == kSpanishExecutableSize)
        return GameEdition::Spanish;
    return GameEdition::Unknown;
}

// Compares one full row with the file. The cache gives the CRC when size and time are unchanged;
// otherwise the file is read, and its CRC is cached only when the whole file could be read.
void checkFullRow(const fs::path& folder, const GameFileEntry& row, CrcCache& cache, CheckResult& result)
{
    const fs::path path = folder / utf8Path(row.path);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        result.missing.emplace_back(row.path);
        return;
    }
    if (size != row.size) {
        result.differ.emplace_back(row.path);
        return;
    }
    const std::int64_t time = lastWriteTime(path);
    const auto cached = cache.find(row.path);
    bool known = false;
    std::uint32_t crc = 0;
    if (cached != cache.end() && cached->second.size == size && cached->second.lastWriteTime == time) {
        crc = cached->second.crc32;
        known = true;
    } else {
        state.hashing = true;
        std::uint64_t bytes = 0;
        if (crc32OfFile(pathToUtf8(path), crc, bytes) && bytes == size) {
            cache[row.path] = CrcCacheEntry{size, time, crc};
            known = true;
        }
    }
    // A file that could not be read whole counts as differing, and nothing of it is cached.
    if (!known || crc != row.crc32)
        result.differ.emplace_back(row.path);
}

bool cancelledAt(const std::function<bool(int)>& hook, int row)
{
    if (hook && hook(row))
        state.cancel = true;
    return state.cancel;
}

void runFileCheck(const std::string& gameFolder, std::span<const GameFileEntry> table, std::function<bool(int)> hook)
{
    const fs::path folder = utf8Path(gameFolder);
    CheckResult result;

    GameEdition edition = GameEdition::Unknown;
    result.infoFileRead = readGameEdition(gameFolder, edition);
    if (edition == GameEdition::Unknown)
        edition = editionFromExecutable(folder);
    result.edition = edition;
    const unsigned mask = edition == GameEdition::English ? 1u : edition == GameEdition::Spanish ? 2u : 0u;

    // With a known edition its rows are checked fully; without one the rows of every edition
    // are, and the edition-specific paths are only looked for.
    std::vector<const GameFileEntry*> fullRows;
    std::set<std::string> presencePaths;
    for (const GameFileEntry& row : table) {
        if (mask != 0) {
            if ((row.editionMask & mask) != 0)
                fullRows.push_back(&row);
        } else if (row.editionMask == 3) {
            fullRows.push_back(&row);
        } else {
            presencePaths.insert(row.path);
        }
    }
    state.total = static_cast<int>(fullRows.size() + presencePaths.size());

    CrcCache cache = readCrcCache(gameFolder);
    int rowNumber = 0;
    for (const GameFileEntry* row : fullRows) {
        if (cancelledAt(hook, rowNumber++)) {
            // What was hashed so far is kept for the next run.
            writeCrcCache(gameFolder, cache);
            return;
        }
        checkFullRow(folder, *row, cache, result);
        state.checked.fetch_add(1);
    }
    for (const std::string& path : presencePaths) {
        if (cancelledAt(hook, rowNumber++))
            return;
        std::error_code ec;
        const fs::file_status status = fs::status(folder / utf8Path(path), ec);
        if (ec || !fs::exists(status))
            result.missing.push_back(path);
        state.checked.fetch_add(1);
    }
    writeCrcCache(gameFolder, cache);

    std::lock_guard<std::mutex> lock(state.resultMutex);
    state.result = std::move(result);
    state.done = true;
}

} // namespace

bool readGameEdition(const std::string& gameFolder, GameEdition& edition)
{
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(pathToUtf8(utf8Path(gameFolder) / kInfoFileName), bytes))
        return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find("\"en-US\"") != std::string_view::npos)
        edition = GameEdition::English;
    else if (text.find("\"es-ES\"") != std::string_view::npos)
        edition = GameEdition::Spanish;
    else if (text.find("\"fr-FR\"") != std::string_view::npos)
        edition = GameEdition::French;
    else
        edition = GameEdition::Unknown;
    return true;
}

bool crc32OfFile(const std::string& path, std::uint32_t& crc, std::uint64_t& bytes)
{
    crc = 0;
    bytes = 0;
    std::FILE* file = openFile(path, "rb");
    if (!file)
        return false;
    std::vector<unsigned char> block(kHashBlock);
    uLong value = crc32(0L, Z_NULL, 0);
    for (;;) {
        const std::size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got > 0) {
            value = crc32(value, block.data(), static_cast<uInt>(got));
            bytes += got;
        }
        if (got < block.size())
            break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    crc = static_cast<std::uint32_t>(value);
    return !failed;
}

void startFileCheck(const std::string& gameFolder)
{
    int count = 0;
    const GameFileEntry* rows = gameFileTable(count);
    startFileCheck(gameFolder, std::span<const GameFileEntry>(rows, count > 0 ? static_cast<std::size_t>(count) : 0));
}

void startFileCheck(const std::string& gameFolder, std::span<const GameFileEntry> table)
{
    stopFileCheck();
    state.cancel = false;
    state.done = false;
    state.checked = 0;
    state.total = 0;
    state.hashing = false;
    {
        std::lock_guard<std::mutex> lock(state.resultMutex);
        state.result = CheckResult{};
    }
    state.noTable = table.empty();
    if (table.empty()) {
        state.done = true;
        return;
    }
    try {
        state.thread = std::thread(runFileCheck, gameFolder, table, state.rowHook);
    } catch (const std::system_error&) {
        // No thread, no check: reported like a missing table rather than as a clean result.
        state.noTable = true;
        state.done = true;
    }
}

void stopFileCheck()
{
    state.cancel = true;
    if (state.thread.joinable())
        state.thread.join();
    state.done = true;
}

FileCheckSnapshot getFileCheckSnapshot()
{
    FileCheckSnapshot snapshot;
    // done is read once: a run that ends between two reads must not look done without its lists.
    snapshot.done = state.done.load();
    if (snapshot.done) {
        std::lock_guard<std::mutex> lock(state.resultMutex);
        snapshot.infoFileRead = state.result.infoFileRead;
        snapshot.edition = state.result.edition;
        snapshot.missing = state.result.missing;
        snapshot.differ = state.result.differ;
    }
    snapshot.checked = state.checked.load();
    snapshot.total = state.total.load();
    snapshot.hashing = state.hashing.load();
    snapshot.noTable = state.noTable.load();
    return snapshot;
}

void setFileCheckRowHook(std::function<bool(int row)> hook)
{
    state.rowHook = std::move(hook);
}

} // namespace duskward
