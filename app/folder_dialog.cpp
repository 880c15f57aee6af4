/*
 * Wraps the shared open-folder dialog, fixing every argument except the title.
 */
#include "app/folder_dialog.h"

#include "common/folder_dialog.h"

namespace duskward {

std::string chooseFolder(const std::string& title)
{
    return showOpenFolderDialog(nullptr, "", title, DialogEvents::DropUntilQuit);
}

} // namespace duskward
