#include "world/viewer.h"

#include "app/platform.h"

#include <string>

namespace duskward {

// The window is created with the plain product title; while the level scripts have called
// natives that the game does not have, the title says how many. The text is built only when that
// count changes: the world step asks for the title whenever the hero's animation changes.
void Viewer::updateWindowTitle()
{
    const std::size_t missing = scripts.missingNatives.size();
    if (missing == windowTitleCount)
        return;
    windowTitleCount = missing;
    std::string title = kProductTitle;
    if (missing > 0)
        title += " [scripts: " + std::to_string(missing) + " functions not done]";
    setWindowTitle(title);
}

} // namespace duskward
