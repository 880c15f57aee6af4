#pragma once
// What the launcher reaches outside itself for: starting the game program on the chosen game
// folder (LauncherState::launchGame, which then lets the launcher close), and the system's
// folder dialog for choosing that folder. Both run on the main thread.
#include <string>
#include <vector>

struct SDL_Window;

namespace duskward {

// The game program's file name in the program folder: "Duskward.exe" on Windows, "Duskward"
// elsewhere.
const char* gameProgramName();

// The game's argument vector: the program path (programFolder, which ends with a separator,
// followed by gameProgramName), "--data" and the game folder, each one argument as it stands.
std::vector<std::string> gameArguments(const std::string& programFolder, const std::string& gameFolder);

// Shows the system's folder dialog, owned by `owner` when given, opening in `startFolder` when
// that is not empty, with `title` when that is not empty, and blocks until the user closes it.
// True when a folder was confirmed and its path is not empty; `chosen` is then that path (UTF-8).
// Cancelling or any failure gives false and leaves `chosen` empty.
bool showFolderPicker(SDL_Window* owner, const std::string& startFolder, const std::string& title,
                      std::string& chosen);

} // namespace duskward
