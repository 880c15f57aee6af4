#pragma once
// Windows: answers a folder dialog of the system as a user would, for tests of the code that shows
// one. A thread looks for a shown window of this process that carries the given title (as its
// caption, or as a text inside it) and presses OK or Cancel. Before OK it types "." (the folder the
// dialog is in) into the dialog's name box when it has one; the older folder browser has none and
// gives the folder selected in its tree. A dialog still open after that is cancelled, so that the
// test fails instead of waiting.
#include <memory>
#include <string>

namespace kit {

class FolderDialogAnswer {
public:
    FolderDialogAnswer(const std::string& title, bool confirm);
    ~FolderDialogAnswer(); // waits for the thread
    FolderDialogAnswer(const FolderDialogAnswer&) = delete;
    FolderDialogAnswer& operator=(const FolderDialogAnswer&) = delete;

    // After the dialog closed: whether it was found, and the native handle of its owner window.
    bool found() const;
    void* owner() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace kit
