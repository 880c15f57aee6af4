#pragma once
// The front end's resources: the game's own interface pictures and bitmap fonts, taken from three
// of its screen files, "menu/menu2" (the title menu), "menu/select2" (the character choice) and
// "menu/ingame2" (the in-game menu). The pictures the menus need are packed into the menu atlas,
// one 2048 x 1024 RGBA picture at fixed places, which the renderer's 2D layer samples for every
// textured quad of the menus, the in-game menu and the in-game texts. Whether the game has a front
// end at all is decided here: without the two title screen files there are no menus and the game
// starts directly.
#include "screens/menu_state.h"

#include <cstdint>
#include <string>

namespace duskward {

// Replaces the menu state by a new one loaded from the game folder: the three screen files and the
// atlas. False, leaving the new state empty, when "menu/menu2" or "menu/select2" cannot be read.
// A missing bitmap leaves its entry out; a picture larger than its place is cut at the atlas's
// edges (the in-game font at 1024 x 256).
bool loadFrontEnd(const std::string& gameFolder, MenuState& menu);

// The font of the in-game menu, the loading caption and the in-game texts: "BMP_C7_ING" of the
// in-game screen, else "BMP_COURIER7" of the title menu; null when neither exists.
const ScreenFont* menuFont(const MenuState& menu);

// Writes opaque white into the 4 x 4 atlas pixels at (1408, 512) and adds the entry "WHITE" for
// its inner 2 x 2, which bilinear filtering samples as pure white: the menus' plain bars and
// panels are quads on it.
void addWhiteEntry(MenuState& menu);

// The logo's and the glow's rewrite of a light-on-black RGBA pixel (red in the low byte): white
// based, with its brightest channel as alpha (channel x 255 / brightest); a pixel with alpha 0
// stays as it is, a black one becomes transparent black.
std::uint32_t brightnessToAlpha(std::uint32_t pixel);

} // namespace duskward
