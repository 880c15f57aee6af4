#pragma once
// Private to common/folder_dialog.cpp and its tests: the answer that the dialog's callback fills
// and the wait for it.
//
// The dialog answers once, possibly on another thread and possibly after the wait has ended by a
// quit event. Its storage is therefore shared: the waiting side holds one reference and the
// callback another (handed over as SDL's userdata), and whichever lets go last frees it.
#include "common/folder_dialog.h"

#include <SDL3/SDL_stdinc.h>

#include <atomic>
#include <memory>
#include <string>

namespace duskward {

struct FolderDialogAnswer {
    std::string folder;           // written by the callback before `done`
    std::atomic<bool> done{false}; // set with release order, read with acquire order
};

// A new reference to `answer` packed as the dialog's userdata; `folderDialogCallback` releases it.
void* makeFolderDialogHandle(const std::shared_ptr<FolderDialogAnswer>& answer);

// The dialog's callback: stores the first chosen folder when there is one, sets the done flag and
// releases the handle.
void SDLCALL folderDialogCallback(void* userdata, const char* const* filelist, int filter);

enum class DialogWaitEnd { Answered, Quit };

// Until `done` is set: takes care of the pending events as `events` says (with DropUntilQuit a
// quit event among them ends the wait), then sleeps 10 ms.
DialogWaitEnd waitForDialogAnswer(const std::atomic<bool>& done, DialogEvents events);

} // namespace duskward
