#pragma once
// The platform's open-folder dialog, used by the game program when no game folder is found.
#include <string>

namespace duskward {

// Shows the open-folder dialog titled `title` and waits for the answer while draining the
// platform's events. The chosen folder in UTF-8, or empty when the user cancelled, the dialog
// failed or a quit event arrived first.
std::string chooseFolder(const std::string& title);

} // namespace duskward
