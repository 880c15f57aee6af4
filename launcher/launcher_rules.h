#pragma once
// The launcher's decisions, apart from the window and the GUI: which game folder start-up takes,
// what Escape and PLAY do, when the page is busy, and what the page's status line, dialogs and
// bottom bar show. The loop (launcher_main.cpp) and the page (launcher_page.cpp) act on them.
#include "launcher/file_check.h"
#include "launcher/launcher_state.h"
#include "launcher/updater.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace duskward {

// The window title and the title of the launcher's message boxes.
inline constexpr const char* kLauncherTitle = "Gloamfen: The Duskward \xE2\x80\x93 Rekindled";

// The folder after the last "--data" that has a next argument; empty when there is none.
std::string scanDataArgument(int argc, const char* const* argv);

// `current` when it is a game folder (isGameFolder); otherwise the first candidate that is one,
// in order; empty when none is.
std::string chooseGameFolder(const std::string& current, std::span<const std::string> candidates);

// The UI scale for a display content scale: never below 1 (a failed query gives 0).
float launcherUiScale(float displayScale);

struct WindowSize {
    int width = 0;
    int height = 0;
};
// The window for a UI scale: the logical page (page_layout.h) times the scale, cut to whole
// pixels.
WindowSize launcherWindowSize(float uiScale);

// Escape pressed (also as a key repeat): closes a dialog, or ends the program from the page once
// the file check is done. The Updates dialog stays while checking or installing and ends the
// program once an update is installed.
void applyEscape(LauncherState& state, UpdateState update, bool checkDone);

// The progress panel is shown, and counts as busy, once a running check has had to read files
// for more than 300 ms.
bool progressPanelDue(const FileCheckSnapshot& check, std::uint64_t checkStartTicks, std::uint64_t nowTicks);
// A dialog is open or the progress panel is shown: the language choice and PLAY are disabled and
// clicks on the bar buttons are ignored.
bool isPageBusy(const LauncherState& state, const FileCheckSnapshot& check, std::uint64_t nowTicks);

enum class PlayDecision { Wait, Launch, ShowProblems };
// PLAY with this check: wait for a running check, start the game when no file is missing or
// differs, else warn.
PlayDecision decidePlay(const FileCheckSnapshot& check);
// PLAY pressed: a running check makes PLAY pending; problems open FilesProblem. True when the
// game is to be started now.
bool pressPlay(LauncherState& state, const FileCheckSnapshot& check);
// Once per loop iteration: a pending PLAY meets a finished check. True when the game is to be
// started now; FilesProblem opens instead when the check found problems.
bool takePendingPlay(LauncherState& state, const FileCheckSnapshot& check);

// The update prompt of start-up: while `promptOpen`, the first state other than Checking closes
// it, and Available then opens the Updates dialog when no other dialog is open.
void stepUpdatePrompt(bool& promptOpen, UpdateState update, LauncherDialog& dialog);

// The colour of the status line's dot and text.
enum class StatusColour { Grey, Accent, Red, Green };
struct StatusLine {
    std::string text;
    StatusColour colour = StatusColour::Grey;
};
// No folder: GameNotFound in red. A running check: CheckingFiles. A finished check: source,
// edition and either "all files OK" (green) or the counts of missing and differing files (red). A
// check that had no table to compare with shows no result at all.
StatusLine statusLine(int language, bool hasGameFolder, const FileCheckSnapshot& check);

// The FilesProblem dialog's list: the first three missing paths (or differing ones when none is
// missing), each followed by a line break, then "..." when there are more.
std::string problemList(const FileCheckSnapshot& check);

// `path` as it fits into `room` (widths as `measure` gives them): whole, or its tail after "..."
// with leading characters removed while more than four remain and the result is still too wide.
// Characters are whole UTF-8 sequences.
std::string fitPathToRoom(const std::string& path, float room, const std::function<float(std::string_view)>& measure);

// The Updates dialog's message for a state, at most 511 bytes (never a cut character).
std::string updateDialogMessage(int language, UpdateState update, std::string_view latestVersion);

enum class UpdateButtons { None, InstallOrLater, Done, Close };
// Install and Not now when a release is available, Done (ends the program) when it is installed,
// none while checking or installing, Close otherwise.
UpdateButtons updateDialogButtons(UpdateState update);

// The bottom bar's buttons from the right (page_layout.h): Exit ends at 1040, each is its label's
// width plus 32 wide, 10 apart.
enum BarButton { BarBrowse = 0, BarUpdate = 1, BarAbout = 2, BarExit = 3, BarButtonCount = 4 };
struct BarSpan {
    float left = 0.0f;
    float right = 0.0f;
};
std::array<BarSpan, BarButtonCount> layoutBarButtons(const std::array<float, BarButtonCount>& labelWidths);

// The banner across the page keeps its proportions (0 without a picture); the cover, 300 wide
// from y 160, keeps its own or 1.41 without a picture.
float bannerHeight(float pictureWidth, float pictureHeight);
float coverBottom(float pictureWidth, float pictureHeight);

// printf into at most `limit` bytes, never ending inside a UTF-8 sequence.
std::string formatLimited(std::size_t limit, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

} // namespace duskward
