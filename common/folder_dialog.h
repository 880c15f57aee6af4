#pragma once
// SDL's open-folder dialog and the wait for its answer, for both programs: the game asks for the
// game folder when it finds none, and the launcher's folder button asks on Linux.
#include <string>

struct SDL_Window;

namespace duskward {

// What becomes of the program's events while the dialog is open.
enum class DialogEvents {
    DropUntilQuit, // drained and dropped; a quit event ends the wait (the game, before its loop)
    KeepQueued,    // pumped but left queued for the caller's own loop (the launcher)
};

// Shows the open-folder dialog, owned by `owner` when not null, opening in `location` and titled
// `title` when those are not empty, and waits for the answer. The chosen folder in UTF-8, or
// empty when the user cancelled, the dialog failed or (DropUntilQuit) a quit event came first.
std::string showOpenFolderDialog(SDL_Window* owner, const std::string& location, const std::string& title,
                                 DialogEvents events);

} // namespace duskward
