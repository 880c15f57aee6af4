#pragma once
// The game's levels and their camera views, as the folders on disk show them.
//
// "levels" in the game folder holds one folder per level, named by the level number in decimal.
// A level folder holds the level file, and for every fixed camera view v a camera file
// "view_vv" and the pictures "view_vvD", "view_vvB" and "view_vvS" (two decimal digits). A level
// counts as having view v when its S picture is there, whatever the letter case of its name.
//
// Both listings look the folders up through the game path layer (`resolveGamePath`), so a game
// folder copied with other letter case ("Levels", "LEVELS") lists the same on every system.
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

// The level numbers of the game folder, ascending: every entry of "levels" that is a folder
// (not a symbolic link or junction) and whose name is one or more decimal digits ("010" is
// level 10). Names whose number does not fit an i32 are skipped. Empty when "levels" is missing.
// Should the system fail while stepping through the folder, the walk ends there and the levels
// found so far are listed.
std::vector<std::int32_t> listLevels(const std::string& dataFolder);

// The view numbers of a level, ascending: every entry of the level folder whose name, lower-cased,
// is "view_", two decimal digits and "s" (8 characters). Empty when the folder is missing.
std::vector<std::int32_t> listLevelViews(const std::string& dataFolder, std::int32_t level);

// The game path of a view's file in its level folder: "view_" and the view number as "%02d",
// followed by `letter` ('D', 'B' or 'S' for the pictures, 0 for the camera file).
std::string viewFilePath(const std::string& dataFolder, std::int32_t level, std::int32_t view, char letter);

} // namespace duskward
