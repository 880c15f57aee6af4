// The map screen's texts: the header bitmaps with their inset texture coordinates, the title and
// the page counter in the map font, the text colour by the fade, and what is left out when the
// atlas lacks an entry.
#include "screens/map_screen.h"

#include "map_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using maptest::openMap;

// Colour words as the renderer takes them: red in the low byte, alpha 255.
constexpr std::uint32_t word(int r, int g, int b)
{
    return colourWord(255, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b));
}

// A font of height 15 with the digits 6 wide, '/' 4 wide and 'A' and 0xE9 8 wide, side by side
// from x 0 in rows 2..17 of its bitmap; the blank is missing.
ScreenFont counterFont()
{
    // The running x puts '0' to '9' at 0 to 60, '/' at 60, 'A' at 64 and 0xE9 at 72, the offsets
    // that the tests pass to expectGlyph.
    ScreenFont font;
    font.name = "BMP_C7_ING";
    font.maxHeight = 15;
    std::int32_t x = 0;
    const auto add = [&font, &x](int c, std::int32_t width) {
        font.glyphs[static_cast<std::size_t>(c)] = {x, 2, x + width, 17, 2};
        x += width;
    };
    for (int c = '0'; c <= '9'; ++c)
        add(c, 6);
    add('/', 4);
    add('A', 8);
    add(0xE9, 8);
    return font;
}

// A map whose texts are five quads: two header bitmaps, then '1', '/' and '3' of the counter "1 /
// 3". The title is left empty; a test that sets one gets its glyphs between the two groups.
MapScreen textMap()
{
    MapScreen map = openMap(5);
    map.font = counterFont();
    map.atlas.entries = {{"Layer1", 0, 0, 40, 20}, {"Layer1bis", 50, 0, 30, 10}, {"BMP_C7_ING", 100, 200, 90, 20}};
    map.plans = {5, 50, 51};
    map.planIndex = 0;
    return map;
}

// Leaves y to the caller. Unlike the header bitmaps, glyphs take their texture edges without a
// half-texel inset, moved by the font entry's place at (100, 200).
void expectGlyph(const OverlayQuad& q, float x, float glyphX0, float width, std::uint32_t colour, const std::string& what)
{
    EXPECT_EQ(q.x, x) << what;
    EXPECT_EQ(q.width, width) << what;
    EXPECT_EQ(q.height, 15.0f) << what;
    EXPECT_EQ(q.uLeft, (glyphX0 + 100) / 1024) << what;
    EXPECT_EQ(q.uRight, (glyphX0 + width + 100) / 1024) << what;
    EXPECT_EQ(q.vTop, (2.0f + 200) / 1024) << what;
    EXPECT_EQ(q.vBottom, (17.0f + 200) / 1024) << what;
    EXPECT_EQ(q.colour, colour) << what;
    EXPECT_EQ(q.textured, 1) << what;
}

TEST(MapTexts, HeaderBitmapsTitleAndPageCounter)
{
    MapScreen map = textMap();
    map.title = "A\xE9";
    map.titleX = 100.5f;
    const auto drawn = map.drawTexts();
    const std::vector<OverlayQuad> quads(drawn.begin(), drawn.end());
    ASSERT_EQ(quads.size(), 2u + 2 + 3);
    const OverlayQuad& layer = quads[0];
    EXPECT_EQ(layer.x, 60.0f);
    EXPECT_EQ(layer.y, 12.0f);
    EXPECT_EQ(layer.width, 40.0f);
    EXPECT_EQ(layer.height, 20.0f);
    // Half a texel is taken off each side: an entry 40 wide at x 0 runs from 0.5 to 39.5.
    EXPECT_EQ(layer.uLeft, 0.5f / 1024);
    EXPECT_EQ(layer.vTop, 0.5f / 1024);
    EXPECT_EQ(layer.uRight, 39.5f / 1024);
    EXPECT_EQ(layer.vBottom, 19.5f / 1024);
    EXPECT_EQ(layer.colour, word(128, 128, 128));
    EXPECT_EQ(layer.textured, 1);
    EXPECT_EQ(layer.additive, 0);
    EXPECT_EQ(layer.underSprites, 0);
    EXPECT_EQ(layer.rightColour, 0u);
    EXPECT_EQ(quads[1].x, 512.0f);
    EXPECT_EQ(quads[1].y, 12.0f);
    EXPECT_EQ(quads[1].uLeft, 50.5f / 1024);
    EXPECT_EQ(quads[1].width, 30.0f);

    const std::uint32_t text = word(254, 254, 254);
    expectGlyph(quads[2], 101, 64, 8, text, "title 'A', its pen rounded half away from zero");
    EXPECT_EQ(quads[2].y, 440.0f);
    // As a signed char 0xE9 would be -23 and index before the glyph table.
    expectGlyph(quads[3], 109, 72, 8, text, "title 0xE9, the byte read unsigned");
    // "1 / 3" from (20, 20): '1' at 20, the blank 4.5, '/' at 30.5 -> 31, the blank, '3' at 39.
    expectGlyph(quads[4], 20, 6, 6, text, "counter '1'");
    EXPECT_EQ(quads[4].y, 20.0f);
    expectGlyph(quads[5], 31, 60, 4, text, "counter '/'");
    // The pen keeps its fraction and only the drawn x is rounded: 30.5 + 4 + 4.5 gives 39, while
    // going on from the rounded 31 would give 39.5 and draw at 40.
    expectGlyph(quads[6], 39, 18, 6, text, "counter '3'");
}

TEST(MapTexts, TextColourFollowsTheFade)
{
    // The fade is cut to a whole number and made even: 101.9 becomes 101, then 100, and 255
    // becomes 254.
    for (const auto& [fade, grey] : {std::pair<float, int>{255, 254}, {100, 100}, {101.9f, 100}, {1, 0}, {0, 0}}) {
        MapScreen map = textMap();
        map.fade = fade;
        const auto quads = map.drawTexts();
        ASSERT_EQ(quads.size(), 5u);
        EXPECT_EQ(quads[0].colour, word(128, 128, 128)) << "the header bitmaps keep their colour";
        EXPECT_EQ(quads[2].colour, word(grey, grey, grey)) << "fade " << fade;
    }
}

TEST(MapTexts, WhatIsMissingIsNotDrawn)
{
    MapScreen map = textMap();
    map.plans.clear();
    EXPECT_EQ(map.drawTexts().size(), 2u) << "no counter without plans, no title when empty";

    map = textMap();
    // The title and the page are both drawable, so only the lost font entry keeps the text away.
    map.planIndex = 2;
    map.title = "9";
    map.atlas.entries.erase(map.atlas.entries.begin() + 2);
    EXPECT_EQ(map.drawTexts().size(), 2u) << "no text without the font's entry";

    map = textMap();
    // Entries are found by name, so the font may come first. Layer1 has width 0 and Layer1bis is
    // absent, which leaves the three counter glyphs.
    map.atlas.entries = {{"BMP_C7_ING", 100, 200, 90, 20}, {"Layer1", 0, 0, 0, 20}};
    const auto counter = map.drawTexts();
    ASSERT_EQ(counter.size(), 3u) << "no header without its entries, none of an empty entry";
    EXPECT_EQ(counter[0].x, 20.0f);

    map = textMap();
    // The page number is planIndex plus one, here one past the largest 32-bit signed value. Blanks
    // add no quads.
    map.planIndex = 2147483647;
    map.plans.assign(12, 1);
    EXPECT_EQ(map.drawTexts().size(), 2u + 10 + 1 + 2) << "\"2147483648 / 12\"";
}

TEST(MapTexts, AnEmptyGlyphAdvancesThreeTenthsOfTheHeight)
{
    MapScreen map = textMap();
    map.plans.clear();
    // The literal is split because \x01 followed directly by 1 would be read as the single escape
    // \x011. The blank and 0x01 both lack a glyph.
    map.title = "1 \x01" "1";
    map.titleX = 200;
    const auto quads = map.drawTexts();
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[2].x, 200.0f);
    // 206 + 4.5 + 4.5 = 215.
    EXPECT_EQ(quads[3].x, 215.0f);
}

} // namespace
} // namespace duskward
