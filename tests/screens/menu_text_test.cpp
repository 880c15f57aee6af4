// The menus' text quads on the menu atlas: the pen's rounding, scaled glyphs and their exact
// edges, pictures inset by half a texel, the four wraps with their separators and empty words and
// lines, the colour helpers, and the caption and message box laid out from them.
#include "screens/menu_text.h"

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
using screenstest::menuWithFont;

// The menu functions that take no font look it up under this name, so the tests that rely on them
// must build their font with it.
constexpr const char* kFontName = "BMP_C7_ING";
// Converting a NaN to an integer is undefined in C++, and a NaN fails every ordered comparison, so
// a plain clamp can let it through. The colour tests expect it to give alpha 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Letters 10 wide and high, the blank (missing) 3, and the more-sign 0xA4 6 wide.
ScreenFont testFont()
{
    ScreenFont font = letterFont(kFontName, 10, 10);
    // The first four values are the glyph's left, top, right and bottom on the font's picture, and
    // the last is the top of its row. Here the top equals the row's top, so the sign is drawn with
    // no vertical offset.
    font.glyphs[0xA4] = {300, 2, 306, 12, 2};
    return font;
}

// The tests tell the parts of a drawing apart by colour alone. The copy keeps the drawing order,
// so the first quad returned is the first glyph drawn in that colour.
std::vector<OverlayQuad> withColour(const std::vector<OverlayQuad>& quads, std::uint32_t colour)
{
    std::vector<OverlayQuad> out;
    std::copy_if(quads.begin(), quads.end(), std::back_inserter(out),
                 [colour](const OverlayQuad& q) { return q.colour == colour; });
    return out;
}

// n words of five letters: 50 pixels each, 53 with the blank before.
std::string words(int n)
{
    // The result has 6n - 1 characters and is 53n - 3 pixels wide: ten words make 59 characters
    // and 527 pixels. The expected line breaks below rest on these two sums.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += i == 0 ? "abcde" : " abcde";
    return text;
}

// Each test gets a fresh fixture, but `quads` is only ever appended to within a test, so loops
// over cases clear it before each drawing.
class MenuText : public ::testing::Test {
protected:
    ScreenFont font = testFont();
    // Members are initialised in the order of their declaration, so `font` must stay above `menu`,
    // which is built from it.
    MenuState menu = menuWithFont(font);
    std::vector<OverlayQuad> quads;
};

TEST_F(MenuText, ThePenRoundsHalvesAwayFromZeroAndYStaysAsItIs)
{
    struct Case {
        float x;
        float expected;
    };
    // Both signs of a half are needed: rounding by adding 0.5 and flooring would turn -2.5 into
    // -2. A result of negative zero for -0.4 still passes, as it compares equal to 0.
    for (const Case& c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{2.49f, 2}, Case{-0.4f, 0}, Case{7, 7}}) {
        quads.clear();
        addMenuTextQuads(quads, menu, font, "a", c.x, 20.25f, 0xFFFFFFFFu);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].x, c.expected) << c.x;
        EXPECT_EQ(quads[0].y, 20.25f);
    }
}

TEST_F(MenuText, ScaledGlyphsKeepTheirExactEdges)
{
    // The glyph now covers rows 4 to 12 of a row that starts at 2. At scale 2 it therefore begins
    // (4 - 2) x 2 = 4 pixels below the pen, at 54, and is (12 - 4) x 2 = 16 high.
    font.glyphs['b'].y0 = 4; // two rows below its row's top
    // The menu was built from the font before the change, so it is built again to keep the two
    // alike.
    menu = menuWithFont(font);
    addMenuTextQuads(quads, menu, font, "ab", 100, 50, 0x80FF0000u, 2);
    ASSERT_EQ(quads.size(), 2u);
    const OverlayQuad& b = quads[1];
    EXPECT_EQ(b.x, 120) << "the pen moved by the scaled advance";
    EXPECT_EQ(b.y, 54);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 16);
    // Scaling leaves the texture edges alone: they still span 10 by 8 texels, for a quad of 20 by
    // 16 pixels. Unlike the atlas pictures, glyphs get no half-texel inset.
    EXPECT_FLOAT_EQ(b.uLeft, 1034.0f / 2048);
    EXPECT_FLOAT_EQ(b.vTop, 772.0f / 1024);
    EXPECT_FLOAT_EQ(b.uRight, 1044.0f / 2048);
    EXPECT_FLOAT_EQ(b.vBottom, 780.0f / 1024);
    EXPECT_EQ(b.colour, 0x80FF0000u);
    EXPECT_EQ(b.textured, 1);
    EXPECT_EQ(b.rightColour, 0u);
}

TEST_F(MenuText, MissingGlyphsAdvanceWithoutQuads)
{
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01a"
    // would be the single character 0x1A, and the letter would be lost.
    addMenuTextQuads(quads, menu, font, "  \x01" "a", 0, 0, 1);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x, 9) << "three missing glyphs of 0.3 x 10";
}

TEST_F(MenuText, NothingWithoutTheFontsEntryOrText)
{
    // This font is not on the menu's atlas, so there is no place to take its glyphs from, although
    // the font itself has them.
    addMenuTextQuads(quads, menu, letterFont("BMP_OTHER", 10, 10), "abc", 0, 0, 1);
    addMenuTextQuads(quads, menu, font, "", 0, 0, 1);
    addMenuTextCentred(quads, menu, letterFont("BMP_OTHER", 10, 10), "abc", 0, 1);
    EXPECT_TRUE(quads.empty());
}

TEST_F(MenuText, CentredTextStartsOnAWholePixel)
{
    // 30 pixels wide, so it starts at (640 - 30) / 2 = 305 without any rounding.
    addMenuTextCentred(quads, menu, font, "abc", 40, 1);
    addMenuTextCentred(quads, menu, font, "ab c", 60, 1); // 33 wide: 303.5
    // The blank in the second text only moves the pen, so both texts give three quads and the
    // second one starts at index 3.
    ASSERT_EQ(quads.size(), 6u);
    EXPECT_EQ(quads[0].x, 305);
    EXPECT_EQ(quads[0].y, 40);
    EXPECT_EQ(quads[3].x, 304);
    // Two letters and the blank take 10 + 10 + 3 pixels. Only the start is rounded: from the
    // unrounded 303.5 this letter would be at 326.5.
    EXPECT_EQ(quads[5].x, 304 + 23) << "the pen goes on from the rounded start";
}

TEST_F(MenuText, AnAtlasPictureIsInsetByHalfATexel)
{
    addMenuAtlasQuad(quads, menu, "SPRITE_GLOW", 10, 20, 64, 32, 0x60FFFFFFu);
    ASSERT_EQ(quads.size(), 1u);
    const OverlayQuad& q = quads[0];
    EXPECT_EQ(q.x, 10);
    EXPECT_EQ(q.y, 20);
    EXPECT_EQ(q.width, 64);
    EXPECT_EQ(q.height, 32);
    // The four edges lie half a texel inside a picture of 30 by 30 texels at (1024, 512), so
    // filtered sampling does not mix in the neighbouring pictures. The size on the screen, 64 by
    // 32, is independent of it.
    EXPECT_FLOAT_EQ(q.uLeft, 1024.5f / 2048);
    EXPECT_FLOAT_EQ(q.vTop, 512.5f / 1024);
    EXPECT_FLOAT_EQ(q.uRight, 1053.5f / 2048);
    EXPECT_FLOAT_EQ(q.vBottom, 541.5f / 1024);
    EXPECT_EQ(q.textured, 1);
    // Nothing for a missing entry or one without area.
    menu.atlasEntries.push_back({"FLAT", 0, 0, 4, 0});
    addMenuAtlasQuad(quads, menu, "NONE", 0, 0, 1, 1, 1);
    addMenuAtlasQuad(quads, menu, "FLAT", 0, 0, 1, 1, 1);
    // Still the one quad from above: neither call added anything.
    EXPECT_EQ(quads.size(), 1u);
}

// --- Wraps -------------------------------------------------------------------------------------

struct LinesCase {
    // GoogleTest makes the test's name from this, so it may hold only letters, digits and
    // underscores, and must be unique within its suite.
    const char* name;
    std::string text;
    // Splitting at line breaks needs no width, so those cases pass 0. The character counts are
    // small whole numbers, which a float holds exactly.
    float width; // pixels or characters
    std::vector<std::string> lines;
};

std::string caseName(const ::testing::TestParamInfo<LinesCase>& info)
{
    return info.param.name;
}

class WrapToWidth : public ::testing::TestWithParam<LinesCase> {};

TEST_P(WrapToWidth, Lines)
{
    // Only blanks separate words here, and a line that is exactly as wide as the limit still fits:
    // "ab cd" is 20 + 3 + 20 = 43 pixels, so it stays whole at 43 and breaks at 42.
    EXPECT_EQ(wrapTextToWidth(testFont(), GetParam().text, GetParam().width), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    MenuText, WrapToWidth,
    ::testing::Values(LinesCase{"TwoWordsWhereOneFits", "ab cd", 42, {"ab", "cd"}},
                      LinesCase{"TwoWordsThatFit", "ab cd", 43, {"ab cd"}},
                      LinesCase{"EmptyWordsAreIgnored", "  ab   cd  ", 43, {"ab cd"}},
                      LinesCase{"ALineBreakStaysInsideItsWord", "ab\ncd ef", 1000, {"ab\ncd ef"}},
                      LinesCase{"AWordWiderThanTheWidthStandsAlone", "a bcdefgh i", 30, {"a", "bcdefgh", "i"}},
                      LinesCase{"WidthZeroPutsEachWordOnALine", "a bb c", 0, {"a", "bb", "c"}},
                      LinesCase{"TheEmptyText", "", 100, {}}, LinesCase{"OnlyBlanks", "   ", 100, {}}),
    caseName);

class SplitLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLines, Lines)
{
    // A break ends the line before it and does not open a new one, which is why "a\n" gives one
    // line and "\n\n" two empty ones. A carriage return followed by a line feed counts as two
    // breaks.
    EXPECT_EQ(splitTextLines(GetParam().text), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(MenuText, SplitLines,
                         ::testing::Values(LinesCase{"CarriageReturnAndLineFeedEachEndALine", "a\r\nb", 0,
                                                     {"a", "", "b"}},
                                           LinesCase{"ATrailingBreakAddsNoLine", "a\n", 0, {"a"}},
                                           LinesCase{"EmptyLinesAreKept", "\n\n", 0, {"", ""}},
                                           LinesCase{"BlanksDoNotSplit", "a b", 0, {"a b"}},
                                           LinesCase{"TheEmptyText", "", 0, {}}),
                         caseName);

class WrapByCharacters : public ::testing::TestWithParam<LinesCase> {};

TEST_P(WrapByCharacters, Lines)
{
    // Unlike the wrap by pixels, empty words count here. "aa  bb" holds "aa", an empty word and
    // "bb": the empty one makes the line "aa " with 3 characters, and "bb" would bring it to 6,
    // over the limit of 5. A leading empty word leaves no trace, since a line that is still empty
    // gets no blank.
    EXPECT_EQ(wrapTextLines(GetParam().text, static_cast<std::uint64_t>(GetParam().width)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    MenuText, WrapByCharacters,
    ::testing::Values(LinesCase{"AnEmptyWordAddsABlank", "aa  bb", 5, {"aa ", "bb"}},
                      LinesCase{"WordsThatFit", "abc def", 7, {"abc def"}},
                      LinesCase{"OneCharacterTooMany", "abc def", 6, {"abc", "def"}},
                      LinesCase{"ALongWordStandsAlone", "abcdefgh ij", 3, {"abcdefgh", "ij"}},
                      LinesCase{"ALeadingBlank", " a", 5, {"a"}}, LinesCase{"ATrailingBlank", "a ", 5, {"a "}},
                      LinesCase{"LineBreaksAreCharacters", "a\nb c", 3, {"a\nb", "c"}},
                      LinesCase{"TheEmptyText", "", 36, {}}),
    caseName);

struct TruncateCase {
    std::vector<std::string> lines;
    std::uint64_t n;
    std::vector<std::string> expected;
};

// With "abc" and "de", three characters fill the first line, the fourth is the break and the fifth
// is the "d". A count that ends on the break therefore gives no empty second line.
TEST(MenuTextWraps, TruncateCountsALineBreakAsOneCharacter)
{
    const std::vector<std::string> two{"abc", "de"};
    // The largest count checks that adding up lengths and breaks does not overflow and cut the
    // text short.
    for (const TruncateCase& c : {TruncateCase{two, 4, {"abc"}}, TruncateCase{two, 5, {"abc", "d"}},
                                  TruncateCase{two, 3, {"abc"}}, TruncateCase{two, 2, {"ab"}}, TruncateCase{two, 0, {}},
                                  TruncateCase{two, std::numeric_limits<std::uint64_t>::max(), two},
                                  TruncateCase{{"", "x"}, 1, {""}}, TruncateCase{{"", "x"}, 2, {"", "x"}}})
        EXPECT_EQ(truncateLines(c.lines, c.n), c.expected) << c.n;
}

TEST_F(MenuText, CountsWrappedLinesAt480PixelsInTheMenuFont)
{
    // Nine five-letter words fill a line: 50 + 8 x 53 = 474.
    EXPECT_EQ(countWrappedLines(menu, words(9)), 1);
    // A tenth word would bring the line to 527 pixels, over the 480.
    EXPECT_EQ(countWrappedLines(menu, words(10)), 2);
    // The lines take 9, 9, 9 and 3 words.
    EXPECT_EQ(countWrappedLines(menu, words(30)), 4);
    EXPECT_EQ(countWrappedLines(menu, ""), 0);
    // Without the font nothing can be measured, and text that is not empty counts as one line
    // instead of none.
    EXPECT_EQ(countWrappedLines(MenuState{}, words(30)), 1) << "without the font";
}

TEST(MenuTextWraps, AHugeTextOfZeroWidthGlyphsStaysOnOneLine)
{
    // No glyphs and height 0: every character advances 0, so all of it fits on one line, and
    // measuring it must not start over for each word.
    ScreenFont font;
    font.name = kFontName;
    std::string text;
    text.reserve(16u << 20);
    while (text.size() < (16u << 20))
        text += "ab c ";
    // The words are separated by single blanks, so joining them again gives back the same text
    // except for its last blank. That accounts for the one byte missing from the line's length.
    const std::vector<std::string> lines = wrapTextToWidth(font, text, 480);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), text.size() - 1);
    const MenuState menu = menuWithFont(font);
    EXPECT_EQ(countWrappedLines(menu, text), 1);
    std::vector<OverlayQuad> quads;
    buildCaptionQuads(quads, menu, text, text.size());
    EXPECT_TRUE(quads.empty());
}

// --- Colours -----------------------------------------------------------------------------------

TEST_F(MenuText, MenuColourPulsesHighlightsAndHalvesTheRest)
{
    struct Case {
        bool highlighted;
        std::int32_t pulse;
        std::uint32_t rgb;
        float factor;
        std::uint32_t expected;
    };
    // A highlighted channel is multiplied by the pulse and divided by 256, rounding down: 200 x
    // 255 / 256 gives 199. The others are halved whatever the pulse is, so 181 gives 90. The alpha
    // comes from the factor alone, held between 0 and 1: 0.5 x 255 gives 127, and a negative
    // factor or NaN gives 0.
    for (const Case& c : {Case{false, 255, colourWord(0, 180, 180, 180), 1.5f, colourWord(255, 90, 90, 90)},
                          Case{false, 255, colourWord(0, 181, 10, 1), 0.5f, colourWord(127, 90, 5, 0)},
                          Case{true, 128, colourWord(0, 200, 100, 2), 1, colourWord(255, 100, 50, 1)},
                          Case{true, 255, colourWord(0, 200, 255, 0), 1, colourWord(255, 199, 254, 0)},
                          Case{true, 64, colourWord(0, 255, 255, 255), -2, colourWord(0, 63, 63, 63)},
                          Case{false, 255, colourWord(0, 2, 2, 2), kNaN, colourWord(0, 1, 1, 1)},
                          // A pulse beyond its range keeps the channels in their bytes.
                          Case{true, 1000, colourWord(0, 200, 0, 0), 1, colourWord(255, 255, 0, 0)}}) {
        menu.pulse = c.pulse;
        EXPECT_EQ(menuColour(menu, c.highlighted, c.rgb, c.factor), c.expected) << c.factor;
    }
}

TEST(MenuTextColours, ScaleColourAlphaKeepsTheColour)
{
    struct Case {
        float factor;
        std::uint32_t expected;
    };
    // The product is cut down to a whole number: 0.3 x 128 = 38.4 becomes 38, or 0x26. Factors
    // above 1 leave the alpha as it was, and negative ones and NaN clear it.
    for (const Case& c : {Case{0.5f, 0x40112233u}, Case{1, 0x80112233u}, Case{2, 0x80112233u}, Case{0, 0x00112233u},
                          Case{-1, 0x00112233u}, Case{kNaN, 0x00112233u}, Case{0.3f, 0x26112233u}})
        EXPECT_EQ(scaleColourAlpha(0x80112233u, c.factor), c.expected) << c.factor;
}

// --- Caption and message box -------------------------------------------------------------------

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// The alpha is the first argument of `colourWord`. The colours in this group must all differ,
// because `withColour` sorts the drawn quads by them.
constexpr std::uint32_t kShadow = colourWord(128, 0, 0, 0);
constexpr std::uint32_t kMessage = colourWord(255, 196, 208, 212);
constexpr std::uint32_t kSign = colourWord(255, 180, 180, 180);
constexpr std::uint32_t kGlow = colourWord(96, 255, 255, 255);
constexpr std::uint32_t kChoice = colourWord(255, 128, 128, 128);

TEST_F(MenuText, TheCaptionDrawsAShadowThenEachLineFromTheBottomLeft)
{
    buildCaptionQuads(quads, menu, "ab cd", 5);
    // Four letters, each drawn once as shadow and once in white. The blank gives no quad.
    ASSERT_EQ(quads.size(), 8u);
    // y = 465 - 5 x 10: the shadow one pixel down and right, first.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(quads[i].colour, kShadow);
    EXPECT_EQ(quads[0].x, 41);
    EXPECT_EQ(quads[0].y, 416);
    EXPECT_EQ(quads[4].x, 40);
    EXPECT_EQ(quads[4].y, 415);
    EXPECT_EQ(quads[4].colour, kWhite);
    EXPECT_EQ(quads[6].x, 63) << "c after a, b and the blank";
}

TEST_F(MenuText, TheCaptionTypesItsLinesOut)
{
    // Ten five-letter words fill a line at 560 pixels (50 + 9 x 53 = 527): 59 characters.
    const std::string text = words(12);
    struct Case {
        std::uint64_t shown;
        std::size_t quads;  // white ones
        std::size_t second; // of them on the second line
    };
    // The break between the lines counts as a character, so 60 shows no more than 59. At 61 the
    // new letter is already on the second line, although "a" alone would still fit on the first
    // (527 + 13 = 540 of 560). So the whole text is wrapped before it is cut, and words do not
    // jump to another line while they are typed out.
    for (const Case& c : {Case{0, 0, 0}, Case{3, 3, 0}, Case{59, 50, 0}, Case{60, 50, 0}, Case{61, 51, 1},
                          Case{1000, 60, 10}}) {
        quads.clear();
        buildCaptionQuads(quads, menu, text, c.shown);
        const std::vector<OverlayQuad> lines = withColour(quads, kWhite);
        EXPECT_EQ(lines.size(), c.quads) << c.shown;
        // The second line lies 11 pixels below the first: 415 + 11 = 426.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const OverlayQuad& q) { return q.y == 426; }),
                  static_cast<std::ptrdiff_t>(c.second))
            << c.shown;
        EXPECT_EQ(withColour(quads, kShadow).size(), c.quads);
    }
    quads.clear();
    buildCaptionQuads(quads, menu, "", 10);
    buildCaptionQuads(quads, MenuState{}, text, 10);
    EXPECT_TRUE(quads.empty());
}

class MessageBox : public MenuText {
protected:
    // b = 11, top = 435 - (22 + 10).
    static constexpr float kTop = 403;
    // The distance from one line to the next: the second line of text is at 414, and a row below
    // both lines at 425.
    static constexpr float kB = 11;

    ScriptMessageBox box(std::string text, std::vector<std::string> choices = {})
    {
        ScriptMessageBox b;
        // The length must be read before the text is moved from. By default the box is thus fully
        // typed out, which the choices and the more-sign wait for.
        b.shownCharacters = text.size();
        b.text = std::move(text);
        b.choices = std::move(choices);
        return b;
    }
};

TEST_F(MessageBox, TheBackdropAndTwoLinesFromTheFirstShown)
{
    ScriptMessageBox b = box(words(40)); // five lines of 480 pixels
    b.firstLine = 1;
    // In the dark part of the blink, so no more-sign is drawn although lines remain below.
    b.blinkCounter = 20;
    buildMessageBoxQuads(quads, menu, b);
    ASSERT_FALSE(quads.empty());
    const OverlayQuad& backdrop = quads[0];
    EXPECT_EQ(backdrop.x, 0);
    EXPECT_EQ(backdrop.y, kTop - 5);
    EXPECT_EQ(backdrop.width, 640);
    // From 398 the backdrop is 82 high and ends at 480, the bottom of the screen.
    EXPECT_EQ(backdrop.height, 480 - kTop + 5);
    EXPECT_EQ(backdrop.colour, colourWord(64, 16, 17, 18));
    EXPECT_EQ(backdrop.textured, 0);
    const std::vector<OverlayQuad> lines = withColour(quads, kMessage);
    ASSERT_EQ(lines.size(), 90u) << "two full lines of nine words";
    EXPECT_EQ(lines[0].x, 80);
    EXPECT_EQ(lines[0].y, kTop);
    // Nine words of five letters make 45 quads a line, so this is the first letter of the second
    // line.
    EXPECT_EQ(lines[45].y, kTop + kB);

    quads.clear();
    b.showBox = false;
    b.firstLine = 4; // the last line alone
    buildMessageBoxQuads(quads, menu, b);
    // Four lines of nine words leave four words, 20 letters, for the fifth. The total below is the
    // same, so with `showBox` off there is no backdrop either.
    EXPECT_EQ(withColour(quads, kMessage).size(), 20u);
    EXPECT_EQ(quads.size(), 20u);
}

TEST_F(MessageBox, ChoicesSitOneOrTwoLinesBelowByTheTextsLength)
{
    struct Case {
        std::size_t bytes;
        float y;
    };
    // The bytes decide, not the lines in the box: even 100 letters are a single word, which stands
    // on one line of its own, and yet the choice moves down from 414 to 425.
    for (const Case& c : {Case{29, kTop + kB}, Case{30, kTop + 2 * kB}, Case{100, kTop + 2 * kB}}) {
        quads.clear();
        buildMessageBoxQuads(quads, menu, box(std::string(c.bytes, 'a'), {"ab"}));
        const std::vector<OverlayQuad> choice = withColour(quads, kWhite);
        ASSERT_EQ(choice.size(), 2u) << c.bytes;
        EXPECT_EQ(choice[0].y, c.y) << c.bytes;
        EXPECT_EQ(choice[0].x, 310) << "centred on 640 / 2";
    }
}

TEST_F(MessageBox, ChoicesAreSpacedEvenlyWithTheSelectedOnesGlow)
{
    ScriptMessageBox b = box("abc", {"a", "bb", "ccc"});
    b.selectedChoice = 1;
    buildMessageBoxQuads(quads, menu, b);
    const float y = kTop + kB;
    // 640 / 4 = 160 apart, each centred on its place.
    const std::vector<OverlayQuad> others = withColour(quads, kChoice);
    // One letter of "a" and three of "ccc", around the places at 160 and 480: 160 - 5 = 155 and
    // 480 - 15 = 465.
    ASSERT_EQ(others.size(), 4u);
    EXPECT_EQ(others[0].x, 155);
    EXPECT_EQ(others[1].x, 465);
    const std::vector<OverlayQuad> selected = withColour(quads, kWhite);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].x, 310);
    const std::vector<OverlayQuad> glow = withColour(quads, kGlow);
    ASSERT_EQ(glow.size(), 1u);
    // The glow reaches 12 pixels past the text on the left and right, 310 - 12 and 20 + 24, and 3
    // pixels above and below it, 10 + 6.
    EXPECT_EQ(glow[0].x, 298);
    EXPECT_EQ(glow[0].y, y - 3);
    EXPECT_EQ(glow[0].width, 44);
    EXPECT_EQ(glow[0].height, 16);
    EXPECT_FLOAT_EQ(glow[0].uLeft, 1024.5f / 2048);
    // The glow comes before the selected choice.
    const auto glowAt =
        std::find_if(quads.begin(), quads.end(), [](const OverlayQuad& q) { return q.colour == kGlow; });
    // Quads are drawn in their order, so the glow must come first to lie behind the text. The
    // check for one glow above also ensures that the search found it.
    EXPECT_EQ((glowAt + 1)->colour, kWhite);

    // A selection outside the choices glows nowhere.
    quads.clear();
    // The index just past the last choice. All six letters are then drawn in the colour of the
    // choices that are not selected.
    b.selectedChoice = 3;
    buildMessageBoxQuads(quads, menu, b);
    EXPECT_TRUE(withColour(quads, kGlow).empty());
    EXPECT_EQ(withColour(quads, kChoice).size(), 6u);
}

TEST_F(MessageBox, NothingBelowTheTextUntilItIsAllShown)
{
    ScriptMessageBox b = box(words(40), {"ab"});
    // One character short of the whole text is enough to hold back the choice, its glow and the
    // more-sign.
    b.shownCharacters = b.text.size() - 1;
    buildMessageBoxQuads(quads, menu, b);
    EXPECT_TRUE(withColour(quads, kSign).empty());
    EXPECT_TRUE(withColour(quads, kWhite).empty());
    EXPECT_TRUE(withColour(quads, kGlow).empty());
}

TEST_F(MessageBox, TheMoreSignBlinksWhileLinesRemainBelow)
{
    struct Case {
        std::int32_t blinkCounter;
        std::int32_t firstLine;
        bool sign;
    };
    // Five lines: the sign shows while the first line shown is below 3.
    for (const Case& c : {Case{0, 0, true}, Case{14, 0, true}, Case{15, 0, false}, Case{31, 0, false},
                          Case{32, 2, true}, Case{46, 0, true}, Case{-1, 0, false}, Case{-32, 0, true},
                          Case{0, 3, false}, Case{0, -9, true}}) {
        quads.clear();
        ScriptMessageBox b = box(words(40));
        b.blinkCounter = c.blinkCounter;
        b.firstLine = c.firstLine;
        buildMessageBoxQuads(quads, menu, b);
        const std::vector<OverlayQuad> sign = withColour(quads, kSign);
        ASSERT_EQ(sign.size(), c.sign ? 1u : 0u) << c.blinkCounter << " from line " << c.firstLine;
        if (c.sign) {
            // The sign's left edge is at the middle of the screen. Unlike the choices, it is not
            // centred there, which would put it at 317.
            EXPECT_EQ(sign[0].x, 320);
            EXPECT_EQ(sign[0].y, kTop + 2 * kB);
            EXPECT_EQ(sign[0].width, 6);
        }
    }
}

TEST_F(MessageBox, NothingWithoutTheMenuFont)
{
    buildMessageBoxQuads(quads, MenuState{}, box("abc", {"a"}));
    EXPECT_TRUE(quads.empty());
}

} // namespace
} // namespace duskward
