#pragma once
// A screen's texture atlas and the bitmap text drawn from it.
//
// The inventory screen and the book reader draw everything as textured quads of one atlas each,
// built from the bitmaps of their screen files: a shelf packer places the bitmaps in file order,
// left to right along a shelf as tall as its tallest bitmap, with one free pixel between
// neighbours, and starts a new shelf below when a bitmap would pass the right edge. A bitmap that
// does not fit below is left out, and the cursor stays, so a smaller one may still fit later.
// Each packed bitmap gets an `AtlasEntry` under its name; the first entry of a name wins.
//
// Fonts are the game's bitmap fonts: 256 glyph rectangles in the bitmap of the font's name, so a
// font draws only when that bitmap is in the atlas. A text is one quad per glyph, its pen moving
// by the glyph's width (0.3 x the font's height for a character the font lacks, which is how the
// game spaces words in fonts without a blank) plus the screen's character spacing.
//
// The menus' own atlas (screens/menu_resources.h) is placed by a table instead of packed, but
// draws its pictures and glyphs with the same quads (`addEntryQuad`, `addGlyphQuad`).
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/menu_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

struct ScreenAtlas {
    std::vector<std::uint32_t> pixels; // RGBA words row by row, red in the low byte
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<AtlasEntry> entries; // in packing order
    // The packing cursor: the next free place on the current shelf, and the shelf's height so far
    // (its tallest bitmap and the free pixel below it).
    std::int32_t cursorX = 0;
    std::int32_t cursorY = 0;
    std::int32_t shelfHeight = 0;
};

// A new atlas of width x height transparent black pixels, its cursor at the top left; empty
// (and nothing packs into it) when either size is not above 0.
ScreenAtlas makeScreenAtlas(std::int32_t width, std::int32_t height);

// Packs one bitmap of `width` x `height` pixels (row by row) and adds its entry with the size
// shown, `entryWidth` x `entryHeight`. False, with no entry and the cursor where the new-shelf
// step left it, when it does not fit below; false with nothing changed when it is wider or taller
// than the whole atlas, has a negative size or fewer pixels than its size says.
bool addToAtlas(ScreenAtlas& atlas, std::string_view name, std::int32_t width, std::int32_t height,
                std::span<const std::uint32_t> pixels, std::int32_t entryWidth, std::int32_t entryHeight);
// A screen file's bitmap: its stored size packed, its used size shown.
bool addToAtlas(ScreenAtlas& atlas, const ScreenBitmap& bitmap);

// Packs the 4 x 4 block of opaque white that plain bars and panels are drawn with, as the entry
// "WHITE": the whole block, or (`narrowed`) its inner 2 x 2, which smooth sampling reads as pure
// white even at its edges.
bool addWhiteToAtlas(ScreenAtlas& atlas, bool narrowed);

// The first entry of exactly that name.
std::optional<AtlasEntry> findAtlasEntry(const ScreenAtlas& atlas, std::string_view name);
// The same over any list of entries; null when none has the name.
const AtlasEntry* findEntry(std::span<const AtlasEntry> entries, std::string_view name);

// Appends a quad at (x, y) of `width` x `height` that shows the whole entry, its texture
// coordinates inset by half a texel so that smooth sampling never reads a neighbour's pixel.
// Nothing for an entry of no area (the inset would turn it inside out onto its neighbours) or an
// atlas of no size.
void addEntryQuad(std::vector<OverlayQuad>& quads, const AtlasEntry& entry, std::int32_t atlasWidth,
                  std::int32_t atlasHeight, float x, float y, float width, float height, std::uint32_t colour);

// Appends a quad of the named entry at (x, y); a negative width or height is the entry's own.
// Nothing when no entry has the name.
void addAtlasQuad(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, std::string_view name, float x, float y,
                  std::uint32_t colour, float width = -1, float height = -1);
// A bar on "WHITE" shaded from `leftColour` at its left edge to `rightColour` at its right.
void addGradientBar(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, float x, float y, float width,
                    float height, std::uint32_t leftColour, std::uint32_t rightColour);

// Where a font's bitmap lies in an atlas: the corner of its entry and the atlas's size.
struct GlyphSource {
    float entryX = 0;
    float entryY = 0;
    float atlasWidth = 0;
    float atlasHeight = 0;
};
// The source of a font whose bitmap has that entry; none for an atlas of no size.
std::optional<GlyphSource> glyphSource(const AtlasEntry& entry, std::int32_t atlasWidth, std::int32_t atlasHeight);

// How far the pen moves past a character without spacing: its glyph's width, 0.3 x the font's
// height when the font lacks it.
float glyphAdvance(const ScreenFont& font, std::uint8_t character);

// Appends the quad of one character's glyph with the pen at (penX, y), scaled by `scale`: at x =
// penX rounded to a whole pixel (halves away from zero), y + (top - row top) x scale, the glyph's
// exact edges as texture coordinates. Nothing for a glyph the font lacks or one of no height.
// Returns the pen's move, glyphAdvance x scale.
float addGlyphQuad(std::vector<OverlayQuad>& quads, const GlyphSource& source, const ScreenFont& font,
                   std::uint8_t character, float penX, float y, std::uint32_t colour, float scale = 1);

// Appends the glyph quads of a text with the pen starting at (x, y), the pen moving by each
// glyph's advance plus `spacing` (0 on the inventory, the book's character spacing). Nothing when
// the atlas has no entry of the font's name.
void addTextQuads(std::vector<OverlayQuad>& quads, const ScreenAtlas& atlas, const ScreenFont& font,
                  std::string_view text, float x, float y, std::uint32_t colour, float spacing = 0);

// How far the pen moves over the text: the advances and spacings of its characters.
float textWidth(const ScreenFont& font, std::string_view text, float spacing = 0);

// Greedy word wrap to `maxWidth`: words are runs of characters other than blank and line feed
// (tabs and carriage returns belong to words); a line feed also ends the line. Empty lines are
// never produced; a word wider than the whole width stands on a line of its own.
std::vector<std::string> wrapText(const ScreenFont& font, std::string_view text, float maxWidth);

// `rgb` (red in the low byte) with each colour channel times `factor` clamped to 0..1 (a factor
// that is not a number counts as 0), truncated, and opaque.
std::uint32_t fadeColour(std::uint32_t rgb, float factor);

// A colour word from alpha, red, green and blue bytes: red in the low byte, alpha in the high one.
constexpr std::uint32_t colourWord(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return (red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16 | (alpha & 0xFF) << 24;
}

// `factor` clamped to 0..1, and 0 when it is not a number.
float clampUnit(float factor);

} // namespace duskward
