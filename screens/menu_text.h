#pragma once
// The menus' text and picture quads, on the menu atlas of the `MenuState`, in the 640 x 480
// picture space: every text of the front end, the in-game menu, the loading caption and the level
// scripts' on-screen texts is one textured quad per glyph of one of the game's bitmap fonts.
//
// The game wraps its texts four ways, and each caller keeps the one it had, since they differ in
// what ends a word and in what they do with empty words and lines:
// - `wrapTextToWidth` by pixel width, at blanks only (a line break stays inside its word, two
//   blanks in a row count as one);
// - `splitTextLines` at every carriage return and line feed, empty lines kept;
// - `truncateLines`, the typewriter's cut of wrapped lines after n characters;
// - `wrapTextLines` by characters, for the built-in 8-pixel font, each blank ending one word (two
//   blanks in a row leave an empty word, which adds a blank).
//
// The builders append to a quad list that the caller keeps and clears each frame; they allocate
// nothing of their own, so a frame's texts cost no allocation once the list has held the most.
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/menu_state.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// The level scripts' message box as it is drawn: the text typed out so far, two of its wrapped
// lines from `firstLine`, and for a question a row of choices.
struct ScriptMessageBox {
    std::string text;
    std::vector<std::string> choices;
    std::int32_t selectedChoice = 0;
    std::uint64_t shownCharacters = 0; // typewriter progress
    std::int32_t firstLine = 0;        // the first of the two wrapped lines shown
    bool showBox = true;               // draw the shaded backdrop
    std::int32_t blinkCounter = 0;     // typewriter steps since the text was set; blinks the more-sign

    bool operator==(const ScriptMessageBox&) const = default;
};

// Appends a quad showing the whole menu atlas entry of that name at (x, y, w, h), inset by half a
// texel; nothing when the entry is missing or has no area.
void addMenuAtlasQuad(std::vector<OverlayQuad>& quads, const MenuState& menu, std::string_view name, float x,
                      float y, float w, float h, std::uint32_t colour);

// Appends the glyph quads of a text from the pen at (x, y), glyphs and advances scaled by
// `scale`; only the pen's x is made whole. Nothing when the font's bitmap has no atlas entry.
void addMenuTextQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font,
                      std::string_view text, float x, float y, std::uint32_t colour, float scale = 1);

// The text at scale 1, centred on the 640-pixel width (its left edge a whole pixel).
void addMenuTextCentred(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScreenFont& font,
                        std::string_view text, float y, std::uint32_t colour);

// Greedy wrap to `width` pixels of the font, words separated by blanks only.
std::vector<std::string> wrapTextToWidth(const ScreenFont& font, std::string_view text, float width);
// The lines of a text: every carriage return and every line feed ends one, empty or not.
std::vector<std::string> splitTextLines(std::string_view text);
// The first n characters of the lines, a line break counting as one.
std::vector<std::string> truncateLines(const std::vector<std::string>& lines, std::uint64_t n);
// Greedy wrap to `limit` characters, each blank ending exactly one word.
std::vector<std::string> wrapTextLines(std::string_view text, std::uint64_t limit);
// The number of lines of the text wrapped to 480 pixels in `menuFont`; 1 without that font.
std::int32_t countWrappedLines(const MenuState& menu, std::string_view text);

// `colour` with its alpha times `factor` clamped to 0..1 (not a number counts as 0), truncated.
std::uint32_t scaleColourAlpha(std::uint32_t colour, float factor);
// A menu label's colour: alpha 255 x `factor` clamped to 0..1, and `rgb` (red in the low byte)
// times pulse / 256 when highlighted, else halved.
std::uint32_t menuColour(const MenuState& menu, bool highlighted, std::uint32_t rgb, float factor);

// The caption at the bottom left: the text wrapped to 560 pixels in `menuFont` and cut after
// `shownCharacters`, each line white over a faint shadow one pixel down and right.
void buildCaptionQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, std::string_view text,
                       std::uint64_t shownCharacters);

// The message box over the bottom of the picture: its backdrop, two typed lines of the text
// wrapped to 480 pixels and, once the whole text shows, the blinking sign that more lines follow
// and the choices with the selected one's glow.
void buildMessageBoxQuads(std::vector<OverlayQuad>& quads, const MenuState& menu, const ScriptMessageBox& box);

} // namespace duskward
