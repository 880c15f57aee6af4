#pragma once
// Loading the game: what `main` does once it has a game folder, a level index, a window and a
// running renderer, before its frame loop. Everything the whole run shares is loaded in a fixed
// order: the key bindings, the actor kinds, the audio device and the game's sound tables, the
// volume settings, the 8 x 8 font, the front end, the game's messages and
// save texts, the weapon pictures and the menu model, both heroes, the first level with its first
// camera view, and the movie list (and FFmpeg, when the list has movies). No step ends the
// program: a part of the game that cannot be read is simply absent; without a front end the run
// goes straight into the first level.
#include "screens/menu_state.h"

#include <array>
#include <cstdint>

namespace duskward {

struct Viewer;

// The heroes made at start, in this order: model word, model name (the level files are named
// after it), hero word (the folders of the hero's hand and weapon files).
struct StartHero {
    const char* modelWord;
    const char* modelName;
    const char* heroWord;
};
inline constexpr std::array<StartHero, 2> kStartHeroes{{
    {"Harrowell", "Harrowell01", "harrowell"},
    {"Mireva", "Mireva01", "mireva"},
}};

inline constexpr const char* kMenuModelFile = "menu\\menu2";

// The opening movies, before the main menu: the first cannot be skipped.
inline constexpr std::array<MovieEntry, 3> kOpeningMovies{{{0, false}, {56, true}, {3, true}}};

// Loads the game into the `Viewer`, whose settings and game folder are read and whose level
// index is built. `originalKeys`: the game's keys.bin replaces the live bindings (never the
// settings'). `testRun`: the scripted test driver runs, so the sound is muted. The window and
// renderer settings are in force already (applyStartSettings).
void loadGame(Viewer& viewer, bool originalKeys, bool testRun);

// How the run begins: with the front end, the main menu with New Game selected and the opening
// movies queued before it; without it, straight into the game in the level that loading entered.
void beginRun(Viewer& viewer);

} // namespace duskward
