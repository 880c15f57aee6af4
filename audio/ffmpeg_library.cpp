/*
 * Opens a list of shared libraries at run time and collects the addresses of the needed functions
 * in one table, all or nothing. Each platform supplies the same three helpers to open, search and
 * close a library, so the loader itself has no platform code. `ffmpeg` runs the loader once, keeps
 * the outcome in a static state and hands out the table or null, which callers must test for.
 */
#include "audio/ffmpeg_library.h"

#include "app/play_log.h"

#ifdef _WIN32
#include "common/files.h"
#include "common/paths.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstddef>
#include <vector>

namespace duskward {
namespace {

// One row per function of the table: its exported name and where its pointer goes.
struct FfmpegFunction {
    const char* name;
    // A lambda without captures converts to this plain function pointer, which lets the table be
    // constexpr.
    void (*store)(FfmpegApi& api, void* address);
};

// The rows come from the same list macro as the fields of `FfmpegApi`, so a name added there gets
// both its field and its lookup. Each row casts the address to the type of its own field.
constexpr FfmpegFunction kFfmpegFunctions[] = {
#define DUSKWARD_FFMPEG_ROW(function)                                                                                 \
    {#function, [](FfmpegApi& api, void* address) { api.function = reinterpret_cast<decltype(api.function)>(address); }},
    DUSKWARD_FFMPEG_FUNCTIONS(DUSKWARD_FFMPEG_ROW)
#undef DUSKWARD_FFMPEG_ROW
};

#ifdef _WIN32

using LibraryHandle = HMODULE;

std::string lastErrorText()
{
    // Has to be read soon after the failed call, because other Windows calls can overwrite the
    // thread's error code.
    return "error " + std::to_string(GetLastError());
}

// The program's own folder first (where a release puts the DLLs beside Duskward.exe), then the
// system's search.
LibraryHandle openLibrary(const char* file, std::string& error)
{
    const std::string folder = getProgramFolder();
    if (!folder.empty()) {
        // Folder and file are joined without a separator, so the folder's text must end in one. A
        // failure here is not reported; the system search follows, and only its error reaches the
        // caller.
        const std::wstring beside = utf8ToWide(folder + file);
        if (!beside.empty())
            if (HMODULE module = LoadLibraryW(beside.c_str()))
                return module;
    }
    HMODULE module = LoadLibraryW(utf8ToWide(file).c_str());
    if (!module)
        error = std::string(file) + ": " + lastErrorText();
    return module;
}

void* findFunction(LibraryHandle library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(library, name));
}

void closeLibrary(LibraryHandle library)
{
    FreeLibrary(library);
}

#else

using LibraryHandle = void*;

LibraryHandle openLibrary(const char* file, std::string& error)
{
    // RTLD_NOW resolves the library's functions at once, so an unresolved one fails the load here
    // and not in the middle of a movie. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // later.
    void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Reading the message also clears it, so it is fetched once; it can be null.
        const char* reason = dlerror();
        error = reason ? reason : std::string(file) + ": cannot be opened";
    }
    return library;
}

void* findFunction(LibraryHandle library, const char* name)
{
    return dlsym(library, name);
}

void closeLibrary(LibraryHandle library)
{
    dlclose(library);
}

#endif

// Neither flag set means no attempt yet; `tried` alone means the load failed.
struct LoadedFfmpeg {
    bool tried = false;
    bool loaded = false;
    FfmpegApi api;
};

LoadedFfmpeg& loadedFfmpeg()
{
    static LoadedFfmpeg state;
    return state;
}

} // namespace

bool loadFfmpegLibraries(std::span<const char* const> files, FfmpegApi& api, std::string& error)
{
    api = FfmpegApi{};
    std::vector<LibraryHandle> libraries;
    const auto fail = [&](std::string reason) {
        // The later libraries need the earlier ones: closed in reverse.
        for (auto at = libraries.rbegin(); at != libraries.rend(); ++at)
            closeLibrary(*at);
        // Rows stored before the failure would point into libraries that are now closed.
        api = FfmpegApi{};
        error = std::move(reason);
        return false;
    };
    for (const char* file : files) {
        std::string reason;
        LibraryHandle library = openLibrary(file, reason);
        if (!library)
            return fail(reason);
        // Only opened handles enter the list, so `fail` closes exactly those.
        libraries.push_back(library);
    }
    for (const FfmpegFunction& function : kFfmpegFunctions) {
        void* address = nullptr;
        // The rows do not say which library exports a function, so each is asked in order and the
        // first hit wins.
        for (LibraryHandle library : libraries)
            if ((address = findFunction(library, function.name)) != nullptr)
                break;
        if (!address)
            return fail(std::string("the function ") + function.name + " is missing");
        function.store(api, address);
    }
    // The libraries stay loaded to the end of the run: FFmpeg keeps tables of its own in them.
    api.av_log_set_level(AV_LOG_ERROR);
    return true;
}

const FfmpegApi* ffmpeg()
{
    LoadedFfmpeg& state = loadedFfmpeg();
    if (!state.tried) {
        // Set before the load so that a failed attempt counts too.
        state.tried = true;
        std::string error;
        state.loaded = loadFfmpegLibraries(kFfmpegLibraryFiles, state.api, error);
        if (!state.loaded)
            writeLogLine(std::string(kFfmpegMissingLogText) + " (" + error + "); movies are skipped");
    }
    return state.loaded ? &state.api : nullptr;
}

} // namespace duskward
