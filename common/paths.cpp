/*
 * Works out the program folder and derives the other locations from it. getProgramFolder prefers
 * the override, kept behind a mutex, and otherwise asks SDL; getUserDataFolder builds on it, and
 * the user file functions build on that. An empty string means failure and is passed up the chain,
 * so each step tests for it before appending a name.
 */
#include "common/paths.h"

#include "common/files.h"
#include "common/store_path.h"

#include <SDL3/SDL_filesystem.h>

#include <cstdint>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace duskward {
namespace {

struct ProgramFolderOverride {
    std::mutex mutex;
    std::string folder;
};

// Built on first use, so it is ready even for a call made during static initialisation.
ProgramFolderOverride& programFolderOverride()
{
    static ProgramFolderOverride state;
    return state;
}

bool endsWithSeparator(const std::string& s)
{
#ifdef _WIN32
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
#else
    return !s.empty() && s.back() == '/';
#endif
}

#ifdef _WIN32
std::optional<std::string> readStoreValue(const std::string& key)
{
    wchar_t buffer[1024 / sizeof(wchar_t)] = {};
    // Counted in bytes, not characters. A value too long for the buffer makes the call fail and
    // reads as absent.
    DWORD size = sizeof(buffer);
    const std::wstring wideKey = utf8ToWide(key);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, wideKey.c_str(), L"path", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buffer[sizeof(buffer) / sizeof(wchar_t) - 1] = L'\0';
    return wideToUtf8(buffer);
}
#endif

} // namespace

std::string storeKeyPath(bool wow6432)
{
    return std::string("SOFTWARE\\") + (wow6432 ? "WOW6432Node\\" : "") + kStoreRegistryKey + "\\Games\\" +
           kStoreGameId;
}

std::string firstStoreInstallPath(const std::function<std::optional<std::string>(const std::string& key)>& readValue)
{
    // The WOW6432Node key is tried first. The first key that has a value ends the search, even if
    // that value is empty.
    for (const bool wow6432 : {true, false}) {
        if (std::optional<std::string> value = readValue(storeKeyPath(wow6432))) {
            // Cuts at an embedded null, which std::string would otherwise carry along in the path.
            const std::size_t zero = value->find('\0');
            if (zero != std::string::npos)
                value->resize(zero);
            return *value;
        }
    }
    return {};
}

void setProgramFolderOverride(const std::string& folder)
{
    auto& state = programFolderOverride();
    std::lock_guard lock(state.mutex);
    state.folder = folder;
    if (!folder.empty() && !endsWithSeparator(folder))
        state.folder += '/';
}

std::string getProgramFolder()
{
    {
        // The inner scope releases the lock before SDL is called.
        auto& state = programFolderOverride();
        std::lock_guard lock(state.mutex);
        if (!state.folder.empty())
            return state.folder;
    }
    const char* base = SDL_GetBasePath();
    return base ? std::string(base) : std::string();
}

std::string getUserDataFolder()
{
    const std::string base = getProgramFolder();
    if (base.empty())
        return {};
    const std::filesystem::path folder = utf8Path(base) / "UserData";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Checked again after creation, so the result is given only for a real directory.
    if (ec || !std::filesystem::is_directory(folder, ec))
        return {};
    return pathToUtf8(folder) + "/";
}

std::string getDefaultGameFolder()
{
    const std::string userData = getUserDataFolder();
    return userData.empty() ? std::string() : userData + "Game";
}

std::string readStoreInstallPath()
{
#ifdef _WIN32
    return firstStoreInstallPath(readStoreValue);
#else
    return {};
#endif
}

bool isGameFolder(const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // resolveGamePath lets "Levels" match as well where file names are case-sensitive.
    return std::filesystem::is_directory(utf8Path(resolveGamePath(path + "/levels")), ec) && !ec;
}

std::string readUserDataFile(const std::string& name)
{
    const std::string folder = getUserDataFolder();
    std::vector<std::uint8_t> bytes;
    if (folder.empty() || !readFileBytes(folder + name, bytes))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

bool writeUserDataFile(const std::string& name, const std::string& text)
{
    const std::string folder = getUserDataFolder();
    if (folder.empty())
        return false;
    return writeFileBytes(folder + name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace duskward
