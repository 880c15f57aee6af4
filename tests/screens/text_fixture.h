#pragma once
// Fonts and menu states built by hand for the tests of the atlas and the menus' text: glyphs of
// chosen widths in a bitmap at a chosen atlas place, so that every quad's value can be worked out.
#include "data/screen_file.h"
#include "screens/menu_state.h"

#include <cstdint>
#include <string>

namespace screenstest {

// A font of `height` whose glyphs 'a'..'z' are each `width` wide, side by side in one row of its
// bitmap starting at x 0, rows 2..2 + height of the bitmap; every other slot is missing (the
// blank among them, so that it advances 0.3 x height).
inline duskward::ScreenFont letterFont(const std::string& name, std::int32_t width, std::int32_t height)
{
    duskward::ScreenFont font;
    font.name = name;
    font.maxHeight = height;
    for (int c = 'a'; c <= 'z'; ++c) {
        duskward::GlyphRect& g = font.glyphs[static_cast<std::size_t>(c)];
        g.x0 = (c - 'a') * width;
        g.x1 = g.x0 + width;
        g.y0 = 2;
        g.y1 = 2 + height;
        g.baseline = 2;
    }
    return font;
}

// A menu state whose in-game font is `font` (so `menuFont` takes it) with its bitmap's entry at
// (entryX, entryY) of the 2048 x 1024 menu atlas, and the glow's entry; no pixels.
inline duskward::MenuState menuWithFont(const duskward::ScreenFont& font, std::int32_t entryX = 1024,
                                        std::int32_t entryY = 768)
{
    duskward::MenuState menu;
    menu.atlasWidth = duskward::kMenuAtlasWidth;
    menu.atlasHeight = duskward::kMenuAtlasHeight;
    menu.inGameScreen.fonts.push_back(font);
    menu.atlasEntries.push_back({font.name, entryX, entryY, 512, 64});
    menu.atlasEntries.push_back({"SPRITE_GLOW", 1024, 512, 30, 30});
    return menu;
}

} // namespace screenstest
