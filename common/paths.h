#pragma once
// Where the system's files are: the folder of the running program, the `UserData` folder beside it
// that holds everything the system writes (settings, play log, saves, pictures), the candidate
// folders of the user's copy of the game, and the test that decides whether a folder holds the
// game. Both programs (the game and the launcher) use these from the same sources.
//
// Nothing is cached: every call asks the platform for the program folder again and recreates
// `UserData` if it was removed. Paths are UTF-8 strings; folders come back ending with '/'
// (`UserData`) or the platform's separator (the program folder).
#include <string>

namespace duskward {

// The folder of the running program as the platform reports it (ending with a separator), or
// empty when it cannot be told. Tests and tools may replace it with `setProgramFolderOverride`.
std::string getProgramFolder();

// Makes `getProgramFolder` report `folder` (a separator is appended when missing); an empty string
// restores the platform's answer.
void setProgramFolderOverride(const std::string& folder);

// The program folder followed by "UserData" and "/", created (with any missing parent) when
// missing; empty when the program folder is unknown or the folder cannot be created.
std::string getUserDataFolder();

// The `UserData` folder followed by "Game" (no separator after it); empty without `UserData`.
std::string getDefaultGameFolder();

// The install folder that the store's installer recorded for the game, or empty. Only Windows
// has one; elsewhere the result is always empty.
std::string readStoreInstallPath();

// True when `path` is not empty and holds a folder named "levels" (links followed).
bool isGameFolder(const std::string& path);

// The whole file `name` in `UserData`; empty when the folder is unavailable or the file is
// missing, empty or unreadable.
std::string readUserDataFile(const std::string& name);

// Replaces the file `name` in `UserData` with `text`, byte for byte. The text goes to a temporary
// file beside it that is flushed and closed before it is renamed over the old file, so a failed
// write leaves the old file as it was. False when anything fails or `UserData` is unavailable.
bool writeUserDataFile(const std::string& name, const std::string& text);

} // namespace duskward
