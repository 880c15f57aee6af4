// The mouse on the front end's screens.
//
// The menus read the mouse once a frame: a click is the left button's press (down now, up the
// frame before), a right click the right button's. The pointer selects only when it moved (more
// than 8 pixels on the desktop since it was last remembered) or clicked, so a pointer resting over
// a label does not fight the keys. What lies under the pointer is `hitTestMenu`'s.
#include "world/viewer.h"

#include "render/renderer.h"

namespace duskward {
namespace {

constexpr const char* kMenuBank = "menu\\menu2.";
constexpr const char* kSelectBank = "menu\\select2.";
constexpr std::int32_t kMoveSound = 2;
constexpr std::int32_t kHeroChangedSound = 1;
// A move of more than this many pixels (squared) counts.
constexpr float kMoveThresholdSquared = 64.0f;

} // namespace

MenuPointer Viewer::readMenuPointer()
{
    MenuPointer pointer;
    float windowX = 0.0f;
    float windowY = 0.0f;
    getMousePositionInPixels(windowX, windowY);
    pointer.inPicture = windowToPicture(windowX, windowY, pointer.pictureX, pointer.pictureY);
    getGlobalMousePosition(pointer.globalX, pointer.globalY);
    pointer.left = isMouseButtonHeld(false);
    pointer.right = isMouseButtonHeld(true);
    return pointer;
}

bool Viewer::handleMenuMouse()
{
    return handleMenuMouse(readMenuPointer());
}

bool Viewer::handleMenuMouse(const MenuPointer& pointer)
{
    const bool click = pointer.left && !inputEdges.mouseButtonHeld;
    inputEdges.mouseButtonHeld = pointer.left;

    const float dx = pointer.globalX - inputEdges.mouseX;
    const float dy = pointer.globalY - inputEdges.mouseY;
    bool moved = false;
    if (dx * dx + dy * dy > kMoveThresholdSquared) {
        inputEdges.mouseX = pointer.globalX;
        inputEdges.mouseY = pointer.globalY;
        inputEdges.lastInputTime = clock();
        moved = true;
    }

    const bool rightClick = pointer.right && !inputEdges.rightButtonHeld;
    inputEdges.rightButtonHeld = pointer.right;

    if (menu.waitingForKey)
        return rightClick ? handleMenuKey(kKeyRightMouse, false, false) : true;

    const ScreenType type = menu.screenType;
    if (type == ScreenType::VolumeSlider || type == ScreenType::Credits)
        return click ? handleMenuKey(-1, true, false) : true;

    if (!pointer.inPicture || !(moved || click))
        return true;
    const std::int32_t hit = hitTestMenu(menu, pointer.pictureX * 640.0f, pointer.pictureY * 480.0f);
    if (hit < 0)
        return true;
    if (type == ScreenType::ControllerSetup) {
        menu.controlsRow = hit;
    } else if (type == ScreenType::CharacterChoice) {
        if (menu.startCountdown < 0.0f && hit != menu.hero) {
            menu.hero = hit;
            menu.typedCharacters = -1.0f;
            playBankSound(kSelectBank, kHeroChangedSound);
        }
    } else if (hit != menu.selectedItemId() && menu.selectItemById(hit)) {
        playBankSound(kMenuBank, kMoveSound);
    }
    return click ? handleMenuKey(-1, true, false) : true;
}

} // namespace duskward
