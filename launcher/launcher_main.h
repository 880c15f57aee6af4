#pragma once
// The launcher program: launcherMain runs it from start-up to shut-down (one window, one page,
// the loop), and holds the little state that the page shares with the loop: the UI scale and a
// folder chosen with Browse... that the next loop iteration takes.
#include <SDL3/SDL_messagebox.h>

#include <string>

struct SDL_Window;

namespace duskward {

// The program's main routine. 0 after a normal run; 1 when SDL's video, the window or the
// renderer cannot be started.
int launcherMain(int argc, char** argv);

// The display scale the page is drawn at (at least 1), fixed at start-up.
float launcherScale();

// Browse... hands the chosen folder to the next loop iteration, which tests and takes it.
void storePendingFolder(const std::string& folder);

// A message box over `parent` (or alone) titled with the launcher's title.
void showLauncherMessage(SDL_MessageBoxFlags flags, const std::string& message, SDL_Window* parent);

} // namespace duskward
