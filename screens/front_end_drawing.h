#pragma once
// The front end's picture and its small animations, without the `Viewer`.
//
// Each front-end frame first advances the menus' animations (the list drum settling on the
// selection with its glow, the pulse of highlighted rows, the character choice's sliding panel
// and typed description, the credits' scroll) and then builds the whole picture of the screen as
// one list of overlay quads in the 640 x 480 picture space: the logo and a pulsing glow over the
// swaying menu mesh on the title screens, the list screens' drum of labels centred on the
// selection, the volume slider's bars, the controller setup's table, the scrolling credits and
// the two heroes' pictures of the character choice.
//
// The labels come from the game's own title screen where it has them, else from built-in
// English, from the executable's menu texts or from the interface text table.
//
// The mouse's hit test lives here too; the rules that act on a hit are the world's
// (`Viewer::handleMenuMouse`).
//
// The draw list is built every frame into storage the caller keeps (`FrontEndFrame`), so a
// frame allocates nothing once that storage has held the largest screen.
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/menu_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// The title screen's fonts: the labels and titles ("BMP_OLDBOOK"), the credits, the controller
// rows and the hero description ("BMP_COURIER7"); null when the screen lacks one.
const ScreenFont* oldbookFont(const MenuState& menu);
const ScreenFont* courierFont(const MenuState& menu);
// Their heights as the layout uses them: the font's height, 30 and 16 without the font.
float oldbookHeight(const MenuState& menu);
float courierHeight(const MenuState& menu);

// The animations' and the pulse's step.
inline constexpr float kMenuStepMs = 33.333332f;

// The label of a menu item (a MenuItem id): the title screen's text where it has one, built-in
// English, the executable's menu texts or the interface texts, option values joined by ": ".
// Empty for an id without a label.
std::string menuItemText(const MenuState& menu, std::int32_t id);

// The description of a hero (1 the second hero, any other value the first) on the character
// choice: the first text of the select screen that begins with the hero's name in capitals, one
// line per "\n" (the first is the name line); the name alone when no text does.
std::vector<std::string> heroDescription(const ScreenFile& selectScreen, std::int32_t hero);
// The same description as one text, its lines joined by "\n".
std::string_view heroDescriptionText(const ScreenFile& selectScreen, std::int32_t hero);

// The list drum's layout of the screen type: the line of the label font, the step between items
// (3 less on the load list) and the y of the selected item.
struct MenuDrum {
    float line = 0;
    float step = 0;
    float centre = 0;
};
MenuDrum menuDrum(const MenuState& menu);

// Moves the list items toward their places (at most one step away from their slot, then half the
// distance per 33.3 ms step, snapping within 2 pixels), grows the selection's glow by 8 a step up
// to 64 (from 0 after a new selection) and pulses the highlights between 64 and 255. After
// `MenuState::rebuildItems` every item is put at its place at once.
void advanceMenuAnimation(MenuState& menu, float elapsedMs);

// The character choice's description panel slides toward the chosen hero's half (the distance
// halving every 33.3 ms) and the description is typed at 40 letters a second; starts again from
// the far side after `typedCharacters` was set below 0. Returns how many letters that are neither
// a blank nor a line feed were newly typed.
std::int32_t advanceCharacterSlide(MenuState& menu, float elapsedMs);

// The credits scroll up one pixel per 21 ms; false once the top of their last line has reached
// the top of the screen (a missing credits text: once the scroll has reached 0).
bool advanceCredits(MenuState& menu, float elapsedMs);

// The storage of one frame's draw list, kept by the caller from frame to frame.
struct FrontEndFrame {
    std::vector<OverlayQuad> quads;
    std::string label; // the label being drawn
    // The executable's menu texts of `menuTextsFolder`, read on first use.
    std::vector<std::string> menuTexts;
    std::string menuTextsFolder;
    bool menuTextsRead = false;
};

// The picture of the current screen into `frame.quads` (cleared first), `seconds` after the
// screen was entered: the black background always, then what the screen shows in drawing order.
// Missing fonts and atlas entries leave their quads out.
void buildFrontEndDrawList(FrontEndFrame& frame, const MenuState& menu, float seconds);
// The same into a list of its own.
std::vector<OverlayQuad> buildFrontEndDrawList(const MenuState& menu, float seconds);

// What lies under a point of the 640 x 480 picture: the hero whose picture is there on the
// character choice, the controller setup's row (0..12), a list screen's selectable item id under
// its label; -1 for none, and always -1 on the other screens or without both title fonts.
std::int32_t hitTestMenu(const MenuState& menu, float x, float y);

// The pointer and the mouse buttons as one front-end frame sees them.
struct MenuPointer {
    bool inPicture = false; // the pointer lies over the letterboxed picture
    float pictureX = 0;     // 0..1 across the picture
    float pictureY = 0;
    float globalX = 0; // desktop coordinates
    float globalY = 0;
    bool left = false; // the buttons are down
    bool right = false;
};

} // namespace duskward
