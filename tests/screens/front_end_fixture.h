#pragma once
// The kit's front end loaded once for the front end's drawing tests and benchmark: block fonts
// (OLDBOOK 30 and COURIER7 16 pixels high, every glyph '!'..'~' 8 wide, a blank advancing 0.3 x
// the height), the title texts "menu text k", the logo, the glow and the heroes' pictures.
#include "screens/front_end_drawing.h"
#include "screens/menu_resources.h"

#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"

namespace screenstest {

inline const duskward::MenuState& kitFrontEnd()
{
    static const duskward::MenuState menu = [] {
        const kit::TempGameFolder game;
        kit::writeFrontEnd(game);
        duskward::MenuState loaded;
        duskward::loadFrontEnd(game.path().string(), loaded);
        return loaded;
    }();
    return menu;
}

// The kit's front end on a screen with the item selected and the drum settled in place.
inline duskward::MenuState settledOn(duskward::ScreenType screen, std::int32_t select)
{
    duskward::MenuState menu = kitFrontEnd();
    menu.screenType = screen;
    menu.rebuildItems(select);
    duskward::advanceMenuAnimation(menu, 0.0f);
    return menu;
}

} // namespace screenstest
