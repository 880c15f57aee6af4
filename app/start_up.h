#pragma once
// The first phase of the game program's `main`: the command line, the search for the game folder
// (with the open-folder dialog as the last resort) and the index of the game's levels. `main`
// (app/main.cpp) runs these steps in order with the window, the play log and the renderer in
// between; everything that can stop the program before the game's data is loaded happens there,
// each with its own message and exit code 1.
#include <cstdint>
#include <functional>
#include <string>

namespace duskward {

struct Viewer;

inline constexpr const char* kProgramVersion = DUSKWARD_VERSION;
inline constexpr int kStartWindowWidth = 1280;
inline constexpr int kStartWindowHeight = 960;
inline constexpr const char* kChooseFolderTitle = "Choose the folder of Gloamfen: The Duskward";
// The exit code of every failure before the game's data is loaded.
inline constexpr int kStartFailedExitCode = 1;

// What the command line chose besides the game folder.
struct StartOptions {
    int rendererChoice = 0;    // 0 default, 1 Direct3D 11, 2 Direct3D 12, 3 Vulkan
    bool originalKeys = false; // --original-keys: the game's keys.bin replaces the live bindings
};

// Scans the arguments after the program name from left to right, byte for byte:
// `--data <folder>` sets `dataFolder`, `--renderer <name>` the renderer choice
// (parseRendererName), `--original-keys` the keys flag. A later pair replaces an earlier one;
// an option without its value, and every other argument, is ignored.
StartOptions readStartOptions(int argc, const char* const* argv, std::string& dataFolder);

// The open-folder dialog and the error box, as the folder search uses them.
struct FolderQuestions {
    // The chosen folder, or empty when the user cancelled.
    std::function<std::string(const std::string& title)> chooseFolder;
    std::function<void(const std::string& title, const std::string& message)> showError;
};

// The platform's dialog and error box.
FolderQuestions platformFolderQuestions();

// Finds the game folder for a `Viewer` whose `dataFolder` is still empty: the first of the
// settings' game folder, the `Game` folder in `UserData`, the program folder and the store's
// install folder that holds `levels`; else the dialog, again after every wrong answer, until a
// game folder is chosen or the dialog is cancelled. A folder found this way that differs from the
// settings' game folder is stored there and the settings are written (a failed write is ignored).
// The result is `dataFolder`, empty after a cancel.
void findGameFolder(Viewer& viewer, const FolderQuestions& questions);

// The message of a chosen folder that is not the game's.
std::string notGameFolderMessage(const std::string& folder);
// The message of a start without a game folder (the folder part is empty after a cancel).
std::string gameNotFoundMessage(const std::string& folder);

// Indexes the game's levels into the `Viewer`'s level numbers: false when `dataFolder` is no game
// folder or its `levels` holds no level folder (the numbers are then left alone).
bool indexLevels(Viewer& viewer);

// Puts the settings' window and renderer settings in force before the renderer starts: the
// hidden window takes its size, place and full-screen state, and the renderer its vertical sync,
// antialiasing, render height and soft shadows, so that the renderer starts at the window's final
// size and its first frame draws into back buffers it already has. `testRun`: the scripted test
// driver runs, so the window stays out of full screen for this run (settings.ini keeps its value).
void applyStartSettings(Viewer& viewer, bool testRun);

} // namespace duskward
