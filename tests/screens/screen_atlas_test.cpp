// A screen's atlas: the shelf packer and what it leaves out, the quads of pictures and glyphs with
// their exact texture coordinates, the widths and the greedy word wrap.
#include "screens/screen_atlas.h"

#include "text_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using screenstest::letterFont;

// Sizes must not be negative: the casts would turn them into huge counts.
std::vector<std::uint32_t> solid(std::int32_t width, std::int32_t height, std::uint32_t colour)
{
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
}

// Rows lie one after another, so (3, 1) in an atlas 32 wide is element 35. There is no range
// check; an x past the width reads from the next row.
std::uint32_t pixelAt(const ScreenAtlas& atlas, std::int32_t x, std::int32_t y)
{
    return atlas.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(atlas.width) +
                        static_cast<std::size_t>(x)];
}

struct Bitmap {
    std::int32_t width;
    std::int32_t height;
};

// The two lists run in parallel, one place per bitmap. The cursor values are those expected after
// the last bitmap was tried, whether it fitted or not.
struct PackCase {
    const char* name;
    std::int32_t atlasWidth;
    std::int32_t atlasHeight;
    std::vector<Bitmap> bitmaps;
    // The entry of each bitmap, or x = -1 for one left out.
    std::vector<std::pair<std::int32_t, std::int32_t>> places;
    std::int32_t cursorX;
    std::int32_t cursorY;
};

class Packing : public ::testing::TestWithParam<PackCase> {};

// Packs a row's bitmaps in order into one atlas, so each place depends on those before it. The
// used size passed is one less than the stored size in both directions, which shows that the shelf
// is laid out by the stored size while the entry reports the used one.
TEST_P(Packing, PlacesEachBitmapOrLeavesItOut)
{
    const PackCase& c = GetParam();
    ScreenAtlas atlas = makeScreenAtlas(c.atlasWidth, c.atlasHeight);
    // Checked first because the loop indexes both lists with the same i.
    ASSERT_EQ(c.bitmaps.size(), c.places.size());
    std::size_t packed = 0;
    for (std::size_t i = 0; i < c.bitmaps.size(); ++i) {
        const Bitmap& b = c.bitmaps[i];
        const std::string name = "B" + std::to_string(i);
        const bool fits = c.places[i].first >= 0;
        EXPECT_EQ(addToAtlas(atlas, name, b.width, b.height, solid(b.width, b.height, 0xFF000000u + i), b.width - 1,
                             b.height - 1),
                  fits)
            << name;
        // The return value and the lookup must agree: a bitmap left out has no entry under its
        // name.
        const std::optional<AtlasEntry> entry = findAtlasEntry(atlas, name);
        ASSERT_EQ(entry.has_value(), fits) << name;
        if (!fits)
            continue;
        ++packed;
        EXPECT_EQ(*entry, (AtlasEntry{name, c.places[i].first, c.places[i].second, b.width - 1, b.height - 1}));
    }
    EXPECT_EQ(atlas.entries.size(), packed);
    EXPECT_EQ(atlas.cursorX, c.cursorX);
    EXPECT_EQ(atlas.cursorY, c.cursorY);
}

// SideBySide in numbers: the 10 wide bitmap moves the cursor to 11 and the 20 wide one to 32. 32 +
// 40 exceeds 64, so a shelf opens at y = 9 + 1 = 10, where the cursor goes to 41 and then 47. In
// ExactlyTheAtlas the cursor stands at 17 after the first bitmap; the next one opens a shelf at y
// = 9, finds no room in a height of 8 and leaves the cursor at (0, 9).
INSTANTIATE_TEST_SUITE_P(
    ScreenAtlas, Packing,
    ::testing::Values(
        // The second does not fit beside the first (11 + 2040 > 2048): a new shelf below it.
        PackCase{"ShelfBreak", 2048, 64, {{10, 5}, {2040, 3}}, {{0, 0}, {0, 6}}, 2041, 6},
        // One free pixel between neighbours; the shelf is as tall as its tallest bitmap plus one.
        PackCase{"SideBySide", 64, 64, {{10, 5}, {20, 9}, {40, 2}, {5, 5}}, {{0, 0}, {11, 0}, {0, 10}, {41, 10}}, 47,
                 10},
        // Too tall for the room below: skipped, the cursor stays on the new shelf, and a smaller
        // bitmap is packed there after it.
        PackCase{"TooTallSkippedSmallerPackedAfter", 64, 16, {{60, 10}, {10, 8}, {10, 4}}, {{0, 0}, {-1, 0}, {0, 11}},
                 11, 11},
        // Wider or taller than the whole atlas: left out without touching the cursor.
        PackCase{"WiderThanTheAtlas", 2048, 64, {{10, 5}, {3000, 2}, {10, 5}}, {{0, 0}, {-1, 0}, {11, 0}}, 22, 0},
        PackCase{"TallerThanTheAtlas", 64, 16, {{10, 5}, {4, 17}, {10, 5}}, {{0, 0}, {-1, 0}, {11, 0}}, 22, 0},
        // Exactly the atlas's size fits; the cursor passes the right edge by the free pixel.
        PackCase{"ExactlyTheAtlas", 16, 8, {{16, 8}, {1, 1}}, {{0, 0}, {-1, 0}}, 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Six different pixel values reveal a shifted or transposed copy, which a single colour would
// hide.
TEST(ScreenAtlas, CopiesThePixelsAndKeepsTheFreePixelClear)
{
    ScreenAtlas atlas = makeScreenAtlas(32, 16);
    std::vector<std::uint32_t> first(6);
    for (std::size_t i = 0; i < first.size(); ++i)
        first[i] = 0xFF000000u | static_cast<std::uint32_t>(i + 1);
    // Stored 3 wide but used 2 wide: the third column is copied too, and the next bitmap starts at
    // x = 4.
    ASSERT_TRUE(addToAtlas(atlas, "A", 3, 2, first, 2, 2));
    ASSERT_TRUE(addToAtlas(atlas, "B", 2, 2, solid(2, 2, 0xFF00FF00u), 2, 2));
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(atlas, x, y), first[static_cast<std::size_t>(y * 3 + x)]);
    EXPECT_EQ(pixelAt(atlas, 3, 0), 0u) << "the free pixel between neighbours";
    EXPECT_EQ(pixelAt(atlas, 4, 1), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(atlas, 0, 2), 0u) << "the free row below the shelf";
    // The entry shows the used part, which the copy ignores.
    EXPECT_EQ(findAtlasEntry(atlas, "A")->width, 2);
}

// A refused bitmap must leave no trace: no entry, no cursor movement and no written pixel.
TEST(ScreenAtlas, LeavesOutBitmapsThatAreShortOfPixelsOrHaveANegativeSize)
{
    ScreenAtlas atlas = makeScreenAtlas(32, 16);
    // 4 x 4 needs 16 pixels and gets 12, so copying would read past the end of the source.
    EXPECT_FALSE(addToAtlas(atlas, "short", 4, 4, solid(4, 3, 1), 4, 4));
    EXPECT_FALSE(addToAtlas(atlas, "negative", -4, 4, solid(4, 4, 1), 4, 4));
    EXPECT_FALSE(addToAtlas(atlas, "negative", 4, -4, solid(4, 4, 1), 4, 4));
    EXPECT_TRUE(atlas.entries.empty());
    EXPECT_EQ(atlas.cursorX, 0);
    EXPECT_EQ(std::count(atlas.pixels.begin(), atlas.pixels.end(), 0u), 32 * 16);
    // An atlas of no size packs nothing.
    ScreenAtlas none = makeScreenAtlas(0, 16);
    EXPECT_FALSE(addToAtlas(none, "A", 0, 0, {}, 0, 0));
}

// A second bitmap under a used name is still packed and takes up room, but the lookup goes on
// finding the first, at x = 0.
TEST(ScreenAtlas, TheFirstEntryOfANameWins)
{
    ScreenAtlas atlas = makeScreenAtlas(32, 16);
    ASSERT_TRUE(addToAtlas(atlas, "A", 2, 2, solid(2, 2, 1), 2, 2));
    ASSERT_TRUE(addToAtlas(atlas, "A", 3, 3, solid(3, 3, 2), 3, 3));
    EXPECT_EQ(findAtlasEntry(atlas, "A")->x, 0);
    EXPECT_FALSE(findAtlasEntry(atlas, "a").has_value()) << "names match exactly";
}

TEST(ScreenAtlas, PacksAScreenFilesBitmapByItsStoredSizeAndShowsItsUsedSize)
{
    ScreenBitmap bitmap;
    bitmap.name = "BMP_X";
    bitmap.width = 5;
    bitmap.height = 4;
    bitmap.usedWidth = 3;
    bitmap.usedHeight = 2;
    bitmap.pixels = solid(5, 4, 7);
    ScreenAtlas atlas = makeScreenAtlas(16, 16);
    ASSERT_TRUE(addToAtlas(atlas, bitmap));
    EXPECT_EQ(*findAtlasEntry(atlas, "BMP_X"), (AtlasEntry{"BMP_X", 0, 0, 3, 2}));
    // Stored size plus one free pixel: 5 + 1 across and 4 + 1 down. The used 3 x 2 has no part in
    // the packing.
    EXPECT_EQ(atlas.cursorX, 6);
    EXPECT_EQ(atlas.shelfHeight, 5);
}

// "WHITE" is a 4 x 4 block, placed at x = 4 after the 3 wide bitmap and its free pixel. Narrowing
// changes just the entry, moved in by one pixel to (5, 1) and 2 x 2 in size; the pixels around it
// stay white, so a sample slightly outside the entry still reads white.
TEST(ScreenAtlas, TheWhiteBlockIsWholeOrNarrowedToItsInnerTwoByTwo)
{
    for (const bool narrowed : {false, true}) {
        ScreenAtlas atlas = makeScreenAtlas(16, 16);
        ASSERT_TRUE(addToAtlas(atlas, "first", 3, 3, solid(3, 3, 5), 3, 3));
        ASSERT_TRUE(addWhiteToAtlas(atlas, narrowed));
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 4; x < 8; ++x)
                EXPECT_EQ(pixelAt(atlas, x, y), 0xFFFFFFFFu);
        const AtlasEntry expected = narrowed ? AtlasEntry{"WHITE", 5, 1, 2, 2} : AtlasEntry{"WHITE", 4, 0, 4, 4};
        EXPECT_EQ(*findAtlasEntry(atlas, "WHITE"), expected);
    }
}

// --- Quads -----------------------------------------------------------------------------------

class AtlasQuads : public ::testing::Test {
protected:
    // The places follow from the widths: after the picture the cursor is at 52, "EMPTY" goes there
    // and the white block at 55, so its narrowed entry starts at (56, 1). The picture is stored as
    // 10 x 8 but uses 8 x 6, and "EMPTY" has a used width of 0.
    void SetUp() override
    {
        atlas = makeScreenAtlas(64, 32);
        // The font's bitmap at (0, 0), 40 x 20; the picture beside it at (41, 0).
        ASSERT_TRUE(addToAtlas(atlas, "FONT", 40, 20, solid(40, 20, 1), 40, 20));
        ASSERT_TRUE(addToAtlas(atlas, "PIC", 10, 8, solid(10, 8, 2), 8, 6));
        ASSERT_TRUE(addToAtlas(atlas, "EMPTY", 2, 2, solid(2, 2, 3), 0, 2));
        ASSERT_TRUE(addWhiteToAtlas(atlas, true));
    }

    ScreenAtlas atlas;
    std::vector<OverlayQuad> quads;
};

// The texture edges come from the used 8 x 6 at (41, 0), each moved inwards by half a pixel: 41 +
// 0.5 and 41 + 8 - 0.5 across, 0.5 and 6 - 0.5 down. Stretching the quad to 30 x 20 leaves them as
// they are.
TEST_F(AtlasQuads, APictureShowsTheWholeEntryInsetByHalfATexel)
{
    addAtlasQuad(quads, atlas, "PIC", 100, 50, 0x80112233u, 30, 20);
    addAtlasQuad(quads, atlas, "PIC", 7, 9, 0xFFFFFFFFu);
    ASSERT_EQ(quads.size(), 2u);
    const OverlayQuad& q = quads[0];
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 50);
    EXPECT_EQ(q.width, 30);
    EXPECT_EQ(q.height, 20);
    EXPECT_FLOAT_EQ(q.uLeft, 41.5f / 64);
    EXPECT_FLOAT_EQ(q.vTop, 0.5f / 32);
    EXPECT_FLOAT_EQ(q.uRight, 48.5f / 64);
    EXPECT_FLOAT_EQ(q.vBottom, 5.5f / 32);
    EXPECT_EQ(q.colour, 0x80112233u);
    EXPECT_EQ(q.textured, 1);
    EXPECT_EQ(q.underSprites, 0);
    EXPECT_EQ(q.rightColour, 0u);
    EXPECT_EQ(q.additive, 0);
    EXPECT_EQ(q.onePixelWide, 0);
    // A negative size is the entry's own.
    EXPECT_EQ(quads[1].width, 8);
    EXPECT_EQ(quads[1].height, 6);
}

// "EMPTY" is found but its used width is 0, so the second call reaches the area check and not the
// failed lookup.
TEST_F(AtlasQuads, NothingForAMissingNameOrAnEntryOfNoArea)
{
    addAtlasQuad(quads, atlas, "NONE", 0, 0, 1);
    addAtlasQuad(quads, atlas, "EMPTY", 0, 0, 1);
    EXPECT_TRUE(quads.empty());
}

// The bar takes its texture from the white entry, so the quad's two colours alone decide what is
// seen. With the entry at x = 56 the left edge is 56.5 / 64.
TEST_F(AtlasQuads, AGradientBarIsAWhiteQuadShadedToItsRightColour)
{
    addGradientBar(quads, atlas, 10, 20, 100, 4, 0xFF0000FFu, 0xFFFF0000u);
    ASSERT_EQ(quads.size(), 1u);
    const AtlasEntry white = *findAtlasEntry(atlas, "WHITE");
    EXPECT_FLOAT_EQ(quads[0].uLeft, (float(white.x) + 0.5f) / 64);
    EXPECT_EQ(quads[0].width, 100);
    EXPECT_EQ(quads[0].colour, 0xFF0000FFu);
    EXPECT_EQ(quads[0].rightColour, 0xFFFF0000u);
    // Without "WHITE" there is no bar.
    ScreenAtlas bare = makeScreenAtlas(8, 8);
    addGradientBar(quads, bare, 0, 0, 1, 1, 1, 2);
    EXPECT_EQ(quads.size(), 1u);
}

// Unlike pictures, glyphs have no half-pixel inset: 'a' covers columns 0 to 4 and rows 2 to 12 of
// the font's bitmap, and its texture edges are exactly those. The pen itself stays fractional and
// is rounded anew for each glyph, so rounding errors do not add up along the text.
TEST_F(AtlasQuads, GlyphsUseTheirExactEdgesAtTheRoundedPen)
{
    ScreenFont font = letterFont("FONT", 4, 10);
    // The glyph now covers rows 3 to 12, hence the height 9 and y = 31 below.
    font.glyphs['b'].y0 = 3; // one row lower in its row: drawn one pixel lower
    addTextQuads(quads, atlas, font, "ab", 2.5f, 30, 0xFF00FF00u, 0.25f);
    ASSERT_EQ(quads.size(), 2u);
    const OverlayQuad& a = quads[0];
    EXPECT_EQ(a.x, 3) << "2.5 rounds away from zero";
    EXPECT_EQ(a.y, 30);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 10);
    EXPECT_FLOAT_EQ(a.uLeft, 0.0f);
    EXPECT_FLOAT_EQ(a.vTop, 2.0f / 32);
    EXPECT_FLOAT_EQ(a.uRight, 4.0f / 64);
    EXPECT_FLOAT_EQ(a.vBottom, 12.0f / 32);
    EXPECT_EQ(a.colour, 0xFF00FF00u);
    EXPECT_EQ(a.textured, 1);
    const OverlayQuad& b = quads[1];
    EXPECT_EQ(b.x, 7) << "2.5 + 4 + 0.25 = 6.75";
    EXPECT_EQ(b.y, 31);
    EXPECT_EQ(b.height, 9);
    EXPECT_FLOAT_EQ(b.uLeft, 4.0f / 64);
    EXPECT_FLOAT_EQ(b.vTop, 3.0f / 32);
}

TEST_F(AtlasQuads, AFontWhoseBitmapIsMissingDrawsNothing)
{
    addTextQuads(quads, atlas, letterFont("OTHER", 4, 10), "abc", 0, 0, 1);
    EXPECT_TRUE(quads.empty());
}

// The quad count covers the text alone; the test appends one more letter of its own.
struct GlyphCase {
    const char* name;
    std::string text;
    std::size_t quads;
    float penAfter; // where a final 'a' lands, from pen 0
};

// Joins the prepared atlas of AtlasQuads with the table rows; SetUp runs again for each row.
class GlyphAdvances : public AtlasQuads, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(GlyphAdvances, MissingAndFlatGlyphs)
{
    ScreenFont font = letterFont("FONT", 4, 10);
    font.glyphs['c'].y1 = font.glyphs['c'].y0; // no height: no quad, its advance kept
    font.glyphs[0xE9] = {20, 2, 26, 12, 2};    // indexed as the byte 233, never as -23
    const GlyphCase& c = GetParam();
    // The appended 'a' marks where the pen stands after the text, which makes the advance of a
    // character without a quad visible.
    addTextQuads(quads, atlas, font, c.text + "a", 0, 0, 1);
    ASSERT_EQ(quads.size(), c.quads + 1);
    EXPECT_FLOAT_EQ(quads.back().x, std::round(c.penAfter));
    // Measuring and drawing must advance alike, or text placed by its measured width would end up
    // in the wrong spot.
    EXPECT_FLOAT_EQ(textWidth(font, c.text), c.penAfter);
}

// Two blanks without a glyph give 2 x 0.3 x 10 = 6. The glyph at byte 0xE9 spans columns 20 to 26,
// also 6, and the two letters add 4 each.
INSTANTIATE_TEST_SUITE_P(ScreenAtlas, GlyphAdvances,
                         ::testing::Values(GlyphCase{"MissingGlyphsAdvanceThreeTenthsOfTheHeight", "  ", 0, 6},
                                           GlyphCase{"AGlyphOfNoHeightKeepsItsAdvance", "c", 0, 4},
                                           GlyphCase{"ByteValuesAboveHalfIndexUnsigned", "\xE9", 1, 6},
                                           GlyphCase{"Letters", "ab", 2, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// Taking the width of "ab" from that of "a b" leaves the blank alone: 0.3 x 20 = 6.
TEST(ScreenText, ABlankWithoutGlyphWidensByThreeTenthsOfTheHeight)
{
    const ScreenFont font = letterFont("FONT", 5, 20);
    EXPECT_FLOAT_EQ(textWidth(font, "a b") - textWidth(font, "ab"), 6.0f);
    // A font of height 0 moves its missing glyphs by nothing.
    EXPECT_FLOAT_EQ(textWidth(letterFont("FONT", 5, 0), "   "), 0.0f);
    // The spacing comes after every character, missing or not.
    EXPECT_FLOAT_EQ(textWidth(font, "a b", -1), 10.0f + 6.0f - 3.0f);
}

// The lines are compared whole, so a blank left at either end of one would fail the case.
struct WrapCase {
    const char* name;
    std::string text;
    float width;
    std::vector<std::string> lines;
};

class WordWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WordWrap, Lines)
{
    // Letters 10 wide, the blank 3 (0.3 x 10).
    const WrapCase& c = GetParam();
    EXPECT_EQ(wrapText(letterFont("FONT", 10, 10), c.text, c.width), c.lines);
}

// "ab cd" measures 20 + 3 + 20 = 43, so it stays together at 43 and breaks at 42.9. Blanks and
// line feeds separate words, and the blank at a break belongs to neither line. A word is not
// split: "bcdefgh" is 70 wide and stays whole at a width of 30.
INSTANTIATE_TEST_SUITE_P(
    ScreenAtlas, WordWrap,
    ::testing::Values(WrapCase{"TwoWordsWhereOneFits", "ab cd", 30, {"ab", "cd"}},
                      WrapCase{"TwoWordsThatFitTogether", "ab cd", 43, {"ab cd"}},
                      WrapCase{"TheBlankCounts", "ab cd", 42.9f, {"ab", "cd"}},
                      WrapCase{"ConsecutiveLineFeedsGiveNoEmptyLine", "ab\n\ncd\n", 1000, {"ab", "cd"}},
                      WrapCase{"TabsAndCarriageReturnsBelongToWords", "a\tb c\rd", 1000, {"a\tb c\rd"}},
                      WrapCase{"AWordWiderThanTheWidthStandsAlone", "a bcdefgh i", 30, {"a", "bcdefgh", "i"}},
                      WrapCase{"WidthZeroPutsEachWordOnALine", "a b c", 0, {"a", "b", "c"}},
                      WrapCase{"BlanksAloneGiveNothing", "   \n ", 100, {}}, WrapCase{"Empty", "", 100, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The channels are 200, 150 and 100, and the source's alpha 0x10 is replaced by 0xFF. Half of them
// is 100, 75 and 50. At 0.999 the products 199.8, 149.85 and 99.9 are cut, not rounded, to 199,
// 149 and 99. Factors are limited to the range 0 to 1.
TEST(ScreenText, FadeColourScalesTheChannelsAndIsOpaque)
{
    // Comparisons with NaN are false, so a plain range limit could let it through to the
    // conversion to an integer; the expected result is black.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float factor;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{1, 0xFFC89664u}, Case{0.5f, 0xFF644B32u}, Case{2, 0xFFC89664u}, Case{-1, 0xFF000000u},
                          Case{nan, 0xFF000000u}, Case{0.999f, 0xFFC79563u}})
        EXPECT_EQ(fadeColour(0x10C89664u, c.factor), c.expected) << c.factor;
}

} // namespace
} // namespace duskward
