#pragma once
// The launcher's state for the whole run (one record on launcherMain's stack), and launcher.ini in
// UserData, which keeps the interface language and the game folder between runs:
//
//   language=<0 English, 1 Spanish, 2 French>
//   game=<game folder, UTF-8, possibly empty>
//
// every line ended by a line feed.
#include <cstdint>
#include <string>

struct SDL_Window;

namespace duskward {

struct LauncherFonts;   // launcher_page.h
struct LauncherPicture; // launcher_page.h

// The modal dialog shown over the page.
enum class LauncherDialog : std::int32_t {
    None = 0,
    FilesProblem = 1, // some game files are missing or differ
    About = 2,
    Updates = 3,
};

struct LauncherState {
    std::int32_t language = 0;      // interface language 0..2 (launcher_texts.h)
    std::string gameFolder;         // UTF-8; empty while none is known
    bool playPending = false;       // PLAY pressed while the file check was still running
    LauncherDialog dialog = LauncherDialog::None;
    std::uint64_t checkStartTicks = 0; // SDL ticks when the current file check started
    bool quitRequested = false;     // the loop ends after this iteration

    // The page for one frame, with the actions of the controls pressed in it (main_window.cpp).
    void drawMainWindow(const LauncherFonts& fonts, const LauncherPicture& cover, const LauncherPicture& banner,
                        SDL_Window* window);
    // The Updates dialog over the page (main_window.cpp).
    void drawUpdateDialog(const LauncherFonts& fonts);
    // Starts the game program on gameFolder and sets quitRequested; on failure shows an error box
    // and changes nothing (game_start.cpp).
    void launchGame();
};

// language = defaultUiLanguage(), then what launcher.ini says; a missing file changes nothing
// else.
void readLauncherIni(LauncherState& state);

// Replaces launcher.ini with the state's language and game folder; a failed write is ignored.
void writeLauncherIni(const LauncherState& state);

// The text of launcher.ini and back, for the two above. Lines may end with a carriage return
// before the line feed; a language outside 0..2 is clamped; the later of two equal keys wins.
void parseLauncherIni(const std::string& text, LauncherState& state);
std::string formatLauncherIni(const LauncherState& state);

} // namespace duskward
