/*
 * Starts the game as a separate process and asks the user for a folder through the system's
 * dialog. launchGame builds the command line with gameArguments, hands it to SDL and, once the
 * process exists, sets quitRequested so that the launcher's loop ends. showFolderPicker exists in
 * two builds: on Windows it drives the COM file dialog itself, elsewhere it calls a shared dialog
 * helper. Both report through `chosen`, and their result is whether that string is non-empty.
 */
#include "launcher/game_start.h"

#include "common/folder_dialog.h"
#include "common/paths.h"
#include "launcher/launcher_main.h"
#include "launcher/launcher_state.h"
#include "launcher/launcher_texts.h"

#include <SDL3/SDL_messagebox.h>
#include <SDL3/SDL_process.h>
#include <SDL3/SDL_properties.h>
#include <SDL3/SDL_video.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shobjidl.h>

#include "common/files.h"
#endif

namespace duskward {

const char* gameProgramName()
{
#ifdef _WIN32
    return "Duskward.exe";
#else
    return "Duskward";
#endif
}

std::vector<std::string> gameArguments(const std::string& programFolder, const std::string& gameFolder)
{
    return {programFolder + gameProgramName(), "--data", gameFolder};
}

void LauncherState::launchGame()
{
    // argv below holds pointers into these strings, so the vector must stay alive and unchanged
    // until the process has been created.
    const std::vector<std::string> arguments = gameArguments(getProgramFolder(), gameFolder);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // SDL finds the end of the argument list by this null pointer, not by a count.
    argv.push_back(nullptr);

    // The game's standard streams go nowhere: nothing flows back to the launcher.
    const SDL_PropertiesID properties = SDL_CreateProperties();
    SDL_SetPointerProperty(properties, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv.data());
    SDL_SetNumberProperty(properties, SDL_PROP_PROCESS_CREATE_STDIN_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(properties, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_SetNumberProperty(properties, SDL_PROP_PROCESS_CREATE_STDERR_NUMBER, SDL_PROCESS_STDIO_NULL);
    // A failed SDL_CreateProperties gives 0 and ends in the same null process as a failed start,
    // so one message covers both.
    SDL_Process* process = properties ? SDL_CreateProcessWithProperties(properties) : nullptr;
    SDL_DestroyProperties(properties);

    if (!process) {
        showLauncherMessage(SDL_MESSAGEBOX_ERROR, launcherText(language, LauncherTextId::GameStartFailed), nullptr);
        return;
    }
    // Releasing the handle neither waits for the game nor stops it.
    SDL_DestroyProcess(process);
    // Set only after a successful start: when the game cannot be started, the launcher stays open
    // behind its message.
    quitRequested = true;
}

#ifdef _WIN32

bool showFolderPicker(SDL_Window* owner, const std::string& startFolder, const std::string& title,
                      std::string& chosen)
{
    // Cleared first, so that any step that fails below ends in an empty path and a false result.
    chosen.clear();
    // COM may already be initialised on this thread. With the same model the call still succeeds
    // and must be balanced; with another model it fails and must not be, hence comStarted.
    const HRESULT comResult = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool comStarted = SUCCEEDED(comResult);

    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        // The flags are added to the dialog's own defaults, which is why these are read first.
        if (SUCCEEDED(dialog->GetOptions(&options)))
            dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
        if (!title.empty()) {
            const std::wstring wideTitle = utf8ToWide(title);
            dialog->SetTitle(wideTitle.c_str());
        }
        if (!startFolder.empty()) {
            const std::wstring wideFolder = utf8ToWide(startFolder);
            IShellItem* folder = nullptr;
            // If the start folder cannot be converted or no longer exists, the dialog still opens,
            // at a place of its own choosing.
            if (!wideFolder.empty() &&
                SUCCEEDED(SHCreateItemFromParsingName(wideFolder.c_str(), nullptr, IID_PPV_ARGS(&folder)))) {
                dialog->SetFolder(folder);
                folder->Release();
            }
        }
        HWND ownerHandle = nullptr;
        if (owner)
            ownerHandle = static_cast<HWND>(SDL_GetPointerProperty(SDL_GetWindowProperties(owner),
                                                                   SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr));
        // Cancelling comes back as a failure code, so it skips the block just as an error does.
        if (SUCCEEDED(dialog->Show(ownerHandle))) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetResult(&item))) {
                PWSTR path = nullptr;
                // The shell allocates the path and the caller has to free it with CoTaskMemFree.
                if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                    chosen = wideToUtf8(path);
                    CoTaskMemFree(path);
                }
                item->Release();
            }
        }
        // The dialog has to be released before CoUninitialize ends COM on this thread.
        dialog->Release();
    }
    if (comStarted)
        CoUninitialize();
    return !chosen.empty();
}

#else

bool showFolderPicker(SDL_Window* owner, const std::string& startFolder, const std::string& title,
                      std::string& chosen)
{
    // The launcher waits here as it would for a modal dialog. Events that arrive meanwhile stay
    // queued for its loop.
    chosen = showOpenFolderDialog(owner, startFolder, title, DialogEvents::KeepQueued);
    return !chosen.empty();
}

#endif

} // namespace duskward
