// The book reader's record: the tag attributes, the layout of a text into pages (windows, fonts,
// breaks, pages, pictures, unclosed tags and windows turned inside out), the atlas with its
// whitened font, the page quads with frame, arrows and counter, and the loads of documents and
// notebooks from screen files in a game folder.
#include "screens/book.h"

#include "common/files.h"
#include "kit/front_end_writer.h"
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {
namespace {

// Feeds short marked-up texts to a Book and compares the tags, boxes, pages, atlas pixels and
// quads that come out with numbers worked out by hand. Layout tests go through laidOut, which
// needs a font but no atlas; drawing tests go through framedBook, which builds the atlas, lays out
// the text and then sets loaded; file tests write screen files and call load or loadNotebook. The
// characters share one width, so lines can be added up easily. Lengths in window tags count double
// on the 640 x 480 page: w=50 from x=0 puts the right edge at 100.
constexpr std::int32_t kGlyphWidth = 10;
constexpr std::int32_t kFontHeight = 20;
// The layout gives a missing blank 0.3 of the font's height, here 0.3 x 20 = 6 pixels.
constexpr float kBlank = 0.3f * kFontHeight; // the font has no blank glyph
const std::string kFontName = "BOOKFONT";
// Test words must keep to these characters, as no others get a glyph rectangle. The slash is
// needed by the page counter, as in "2/3".
constexpr std::string_view kFontCharacters = "abcdefghijklmnopqrstuvwxyz0123456789/";

// A font whose letters, digits and slash are kGlyphWidth wide, side by side on one row of its
// bitmap from x 0, rows 2..22.
ScreenFont bookFont()
{
    ScreenFont font;
    font.name = kFontName;
    font.maxHeight = kFontHeight;
    std::int32_t x = 0;
    for (const char c : kFontCharacters) {
        // Glyphs are indexed by byte value; the cast keeps the index from going negative where
        // char is signed.
        GlyphRect& g = font.glyphs[static_cast<unsigned char>(c)];
        g.x0 = x;
        g.x1 = x + kGlyphWidth;
        g.y0 = 2;
        g.y1 = 2 + kFontHeight;
        g.baseline = 2;
        x += kGlyphWidth;
    }
    return font;
}

ScreenBitmap plainBitmap(const std::string& name, std::int32_t width, std::int32_t height, std::uint32_t colour)
{
    ScreenBitmap bitmap;
    bitmap.name = name;
    bitmap.width = width;
    bitmap.height = height;
    // The used size is one less than the bitmap's, and it is what a quad takes as its natural
    // size: a frame half 513 wide is drawn 512 wide.
    bitmap.usedWidth = width - 1;
    bitmap.usedHeight = height - 1;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * height, colour);
    return bitmap;
}

// A book of the test font, its pages laid out from `text`, without atlas.
Book laidOut(std::string_view text)
{
    Book book;
    book.screen.fonts.push_back(bookFont());
    // The font has to be in the book before this call, since without one no page is laid out.
    book.layoutText(text);
    return book;
}

// A loaded book with the frame, the arrows and the font's bitmap in its atlas.
Book framedBook(std::string_view text)
{
    Book book;
    book.screen.fonts.push_back(bookFont());
    book.screen.bitmaps = {plainBitmap("BMP_LEFT", 513, 481, 0xFF0000FFu), plainBitmap("BMP_RIGHT", 129, 481, 0xFF00FF00u),
                           plainBitmap("BMP_PREV", 33, 17, 0xFFFF0000u), plainBitmap("BMP_NEXT", 33, 17, 0xFFFFFF00u),
                           plainBitmap(kFontName, 400, 30, 0xFF808080u)};
    // The last bitmap bears the font's name, and by that name it is whitened while the others keep
    // their colours.
    book.buildAtlas();
    book.layoutText(text);
    // Set by hand in place of load, because buildPageDrawList gives an empty list for a book that
    // is not loaded.
    book.loaded = !book.pages.empty();
    return book;
}

TEST(BookTags, NumberAttributesAreFoundByPlainSearchAndHeldAtTheLimits)
{
    // Numbers beyond 32 bits stop at these limits instead of wrapping: 2147483648 gives
    // 2147483647.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Row {
        std::string_view tag;
        std::string_view name;
        std::int32_t fallback;
        std::int32_t value;
    };
    // The search wants the name with "=" right behind it, anywhere in the tag. So "left =5" is not
    // found and gives the fallback 3, while "x" is found inside "xx=5" and gives 5, not the 6
    // further on. A name that is found without digits after it gives 0, not the fallback.
    const Row rows[] = {
        {"font hspacing= -1", "hspacing", 0, -1},
        {"font hspacing=   +12px", "hspacing", 0, 12},
        {"window x=10", "y", 7, 7},
        {"window x=", "x", 7, 0},
        {"window x=abc", "x", 7, 0},
        {"window left =5", "left", 3, 3},
        {"window xx=5 x=6", "x", 0, 5},
        {"window x=2147483647", "x", 0, kMax},
        {"window x=2147483648", "x", 0, kMax},
        {"window x=99999999999999999999", "x", 0, kMax},
        {"window x=-2147483648", "x", 0, kMin},
        {"window x=-99999999999999999999", "x", 0, kMin},
    };
    for (const Row& row : rows)
        EXPECT_EQ(tagNumberAttribute(row.tag, row.name, row.fallback), row.value) << row.tag;
}

TEST(BookTags, TextAttributesRunToTheNextDoubleQuote)
{
    // A value needs both its quotes; without them the result is empty, as for a tag that lacks the
    // attribute. Of two attributes with one name the first counts.
    EXPECT_EQ(tagTextAttribute("bitmap file=\"plan\"", "file"), "plan");
    EXPECT_EQ(tagTextAttribute("bitmap x file=\"a b\" file=\"c\"", "file"), "a b");
    EXPECT_EQ(tagTextAttribute("bitmap file=\"plan", "file"), "");
    EXPECT_EQ(tagTextAttribute("bitmap file=plan", "file"), "");
    EXPECT_EQ(tagTextAttribute("bitmap", "file"), "");
}

TEST(BookTags, WindowsAreMarginsWithLeftAndPlaceAndSizeOtherwise)
{
    struct Row {
        std::string_view tag;
        LayoutBox box;
    };
    // With left given, the box is the page less the doubled margins: 640 - 2 x 10 = 620 and 480 -
    // 2 x 10 = 460. Otherwise it is a place and a size, 600 x 440 when none is named, so x=10 y=20
    // ends at 620 and 480. The last row doubles 2147483647, which must not be done in 32 bits.
    const Row rows[] = {
        {"window left=10 right=10 top=10 bottom=10", {20, 20, 620, 460}},
        {"window x=10 y=20", {20, 40, 620, 480}},
        {"window left=5", {10, 0, 640, 480}},
        {"window", {0, 0, 600, 440}},
        {"window x=5 y=5 w=10 h=20", {10, 10, 30, 50}},
        {"window x=2147483647 w=2147483647", {4294967294.0f, 0, 8589934588.0f, 440}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(windowTagBox(row.tag), row.box) << row.tag;
}

TEST(BookTags, TheNotebookPrefixIsSixtySixCharactersEndingInABlank)
{
    EXPECT_EQ(kNotebookPrefix.size(), 66u);
    EXPECT_EQ(kNotebookPrefix.back(), ' ');
}

TEST(BookLayout, WordsFillALineUpToTheWindowsRightEdge)
{
    // Right edge 100: "aaaa bbbb" is 40 + blank + 40 = 86 wide; with " cccc" it would be 132.
    const Book book = laidOut("<window x=0 y=0 w=50>aaaa\tbbbb\r\ncccc");
    ASSERT_EQ(book.pages.size(), 1u);
    // The tab comes out as one plain blank, and the carriage return with its line feed is just
    // another blank where the line may break.
    const std::vector<TextRun> expected = {{0, 0, "aaaa bbbb"}, {0, kFontHeight, "cccc"}};
    EXPECT_EQ(book.pages[0].runs, expected);
    EXPECT_EQ(2 * 4 * kGlyphWidth + kBlank, 86.0f);
}

TEST(BookLayout, AWordWiderThanTheWindowStandsAloneUnsplit)
{
    // The right edge is 20. The middle word is 150 wide and still goes whole on a line of its own.
    const Book book = laidOut("<window x=0 y=0 w=10>bb aaaaaaaaaaaaaaa cc");
    ASSERT_EQ(book.pages.size(), 1u);
    const std::vector<TextRun> expected = {{0, 0, "bb"}, {0, kFontHeight, "aaaaaaaaaaaaaaa"}, {0, 2 * kFontHeight, "cc"}};
    EXPECT_EQ(book.pages[0].runs, expected);
}

TEST(BookLayout, TheCharacterSpacingWidensEveryCharacterAndIsKeptForTheNextText)
{
    // With spacing 2 "aaaa bbbb" is 4 x 12 + 6 + 2 + 4 x 12 = 104: past the edge at 100.
    Book book = laidOut("<font hspacing=2><window x=0 y=0 w=50>aaaa bbbb");
    ASSERT_EQ(book.pages.size(), 1u);
    EXPECT_EQ(book.pages[0].runs.size(), 2u);
    EXPECT_EQ(book.hspacing, 2);
    // layoutText adds to the pages already there and leaves the spacing alone, so this text
    // without a font tag breaks in two as well. It is load that sets the spacing back to 0.
    book.layoutText("<window x=0 y=0 w=50>aaaa bbbb");
    ASSERT_EQ(book.pages.size(), 2u);
    EXPECT_EQ(book.pages[1].runs.size(), 2u);
}

TEST(BookLayout, FontTagsSetTheSpacingOnlyWhenNamedAndAlwaysTheLineHeight)
{
    struct Row {
        std::string_view text;
        float secondLineY;
        std::int32_t hspacing;
    };
    // A font tag without vspacing takes the line height back to 20, as in the second row; one
    // without hspacing leaves the spacing, so the third row keeps 3. Names are matched by how the
    // tag begins and by case: "fontvspacing" counts as a font tag, "Font" does not.
    const Row rows[] = {
        {"<font vspacing=4>a<br>b", kFontHeight + 4, 0},
        {"<font hspacing=3 vspacing=4><font hspacing= -1>a<br>b", kFontHeight, -1},
        {"<font hspacing=3><font vspacing=-5>a<br>b", kFontHeight - 5, 3},
        {"<fontvspacing=6>a<br>b", kFontHeight + 6, 0},
        {"<Font vspacing=6>a<br>b", kFontHeight, 0},
    };
    for (const Row& row : rows) {
        const Book book = laidOut(row.text);
        ASSERT_EQ(book.pages.size(), 1u) << row.text;
        ASSERT_EQ(book.pages[0].runs.size(), 2u) << row.text;
        EXPECT_EQ(book.pages[0].runs[1].y, row.secondLineY) << row.text;
        EXPECT_EQ(book.hspacing, row.hspacing) << row.text;
    }
}

TEST(BookLayout, BreaksEndLinesAndEmptyOnesStillMoveDown)
{
    struct Row {
        std::string_view text;
        std::vector<TextRun> runs;
    };
    // Breaks at the top leave no empty runs, they only move the pen: "abc" stands at 2 x 20 = 40.
    // An unknown tag ends the word before it but not the line.
    const Row rows[] = {
        {"<br><br>abc", {{0, 2 * kFontHeight, "abc"}}},
        {"a<br>b", {{0, 0, "a"}, {0, kFontHeight, "b"}}},
        {"a<br><br>b", {{0, 0, "a"}, {0, 2 * kFontHeight, "b"}}},
        {"a<br/>b", {{0, 0, "a"}, {0, kFontHeight, "b"}}},
        {"a<i>b c<unknown tag>d", {{0, 0, "a b c d"}}},
        {"line\nends\ndo not break", {{0, 0, "line ends do not break"}}},
    };
    for (const Row& row : rows) {
        const Book book = laidOut(row.text);
        ASSERT_EQ(book.pages.size(), 1u) << row.text;
        EXPECT_EQ(book.pages[0].runs, row.runs) << row.text;
    }
}

TEST(BookLayout, PagesEndAtEopAndWhereTheWindowIsFull)
{
    struct Row {
        std::string_view text;
        std::vector<std::vector<std::string>> pages;
    };
    // An eop on a page without words adds no page, so a doubled, leading or trailing one does not
    // change the count.
    const Row rows[] = {
        {"a<eop>b", {{"a"}, {"b"}}},
        {"a<eop><eop>b", {{"a"}, {"b"}}},
        {"<eop>a<eop>", {{"a"}}},
        {"a b<eop>c", {{"a b"}, {"c"}}},
        // The window holds two lines: 20..60.
        {"<window x=0 y=10 h=20>a<br>b<br>c", {{"a", "b"}, {"c"}}},
        {"<window x=0 y=10 h=20>a<br>b<br>c<br>d<br>e", {{"a", "b"}, {"c", "d"}, {"e"}}},
    };
    for (const Row& row : rows) {
        const Book book = laidOut(row.text);
        ASSERT_EQ(book.pages.size(), row.pages.size()) << row.text;
        for (std::size_t p = 0; p < row.pages.size(); ++p) {
            std::vector<std::string> texts;
            for (const TextRun& run : book.pages[p].runs)
                texts.push_back(run.text);
            EXPECT_EQ(texts, row.pages[p]) << row.text << ", page " << p;
            EXPECT_TRUE(book.pages[p].picture.empty());
        }
    }
}

TEST(BookLayout, APageThatOverflowsGoesOnAtTheTopOfThePlainPage)
{
    // The lines of the first page stand at 20 and 40. The third would start at 60, the window's
    // bottom, so "c" opens a page at 10, 20. The picture stays with the page on which its tag
    // stood.
    const Book book = laidOut("<window x=5 y=10 h=20><bitmap file=\"plan\">a<br>b<br>c");
    ASSERT_EQ(book.pages.size(), 2u);
    EXPECT_EQ(book.pages[0].picture, "plan");
    EXPECT_TRUE(book.pages[1].picture.empty());
    const std::vector<TextRun> second = {{10, 20, "c"}};
    EXPECT_EQ(book.pages[1].runs, second);
}

TEST(BookLayout, AWindowTagMovesThePenOnlyBeforeThePagesFirstLine)
{
    // Nothing is on the page yet, so the pen goes to the new window's top, 2 x 50 = 100.
    const Book fresh = laidOut("<window x=0 y=50>a");
    ASSERT_EQ(fresh.pages.size(), 1u);
    EXPECT_EQ(fresh.pages[0].runs.front().y, 100.0f);

    // After a line the pen stays where it is and only the left edge moves.
    const Book later = laidOut("a<br><window x=30 y=50>b");
    ASSERT_EQ(later.pages.size(), 1u);
    const std::vector<TextRun> expected = {{0, 0, "a"}, {60, kFontHeight, "b"}};
    EXPECT_EQ(later.pages[0].runs, expected);
}

TEST(BookLayout, AnUnclosedTagDropsTheRestOfTheText)
{
    // The words before the open tag are kept; the br without its end neither breaks the line nor
    // shows up as text.
    const Book book = laidOut("we see <br and more words");
    ASSERT_EQ(book.pages.size(), 1u);
    const std::vector<TextRun> expected = {{0, 0, "we see"}};
    EXPECT_EQ(book.pages[0].runs, expected);
    EXPECT_TRUE(laidOut("<").pages.empty());
}

TEST(BookLayout, ABitmapTagStartsAPictureBehindTheWordsAfterIt)
{
    const Book book = laidOut("before<bitmap file=\"plan\">over the plan");
    ASSERT_EQ(book.pages.size(), 2u);
    EXPECT_TRUE(book.pages[0].picture.empty());
    EXPECT_EQ(book.pages[1].picture, "plan");
    // Closing the page took the pen back to the window's top.
    const std::vector<TextRun> expected = {{0, 0, "over the plan"}};
    EXPECT_EQ(book.pages[1].runs, expected);

    // A picture page keeps its place even without words.
    const Book bare = laidOut("<bitmap file=\"a\"><bitmap file=\"b\">");
    ASSERT_EQ(bare.pages.size(), 2u);
    // The picture is what keeps these pages: with neither words nor picture they would be dropped,
    // as after a doubled eop.
    EXPECT_EQ(bare.pages[1].picture, "b");
    EXPECT_TRUE(bare.pages[1].runs.empty());
}

TEST(BookLayout, BadWindowsLineHeightsAndSpacingOnlyChangeWhereLinesAndPagesBreak)
{
    struct Row {
        std::string_view what;
        std::string_view text;
        std::size_t pages;
        std::size_t runs;
    };
    // The first window runs from 400 to 640 - 400 = 240, so each word takes its own line; the
    // second from 400 to 80, so each line takes its own page. Line heights of 20 - 20 = 0 and
    // below do not reach the bottom. With a spacing of -100 a letter is 10 - 100 = -90 wide, and
    // the line never gets to its edge. 2147483647 + 20 does not fit 32 bits and must still come
    // out as a huge height.
    const Row rows[] = {
        {"left past right", "<window left=200 right=200>aa bb cc", 1, 3},
        {"bottom above top", "<window left=0 top=200 bottom=200>aa<br>bb<br>cc", 3, 3},
        {"line height 0", "<font vspacing=-20>aa<br>bb<br>cc", 1, 3},
        {"negative line height", "<font vspacing=-2147483648>aa<br>bb<br>cc", 1, 3},
        {"huge line height", "<font vspacing=2147483647>aa<br>bb<br>cc", 3, 3},
        {"negative spacing", "<font hspacing=-100>aaaa bbbb cccc dddd eeee ffff gggg hhhh", 1, 1},
        {"huge window", "<window x=2147483647 y=-2147483648 w=2147483647 h=2147483647>aa bb", 1, 1},
    };
    for (const Row& row : rows) {
        const Book book = laidOut(row.text);
        EXPECT_EQ(book.pages.size(), row.pages) << row.what;
        std::size_t runs = 0;
        for (const BookPage& page : book.pages) {
            EXPECT_FALSE(page.runs.empty()) << row.what;
            for (const TextRun& run : page.runs)
                EXPECT_FALSE(run.text.empty()) << row.what;
            runs += page.runs.size();
        }
        EXPECT_EQ(runs, row.runs) << row.what;
    }
}

TEST(BookLayout, ABookWithoutFontLaysNothingOut)
{
    // Words cannot be measured without a font. In line with this, load refuses a document that has
    // none.
    Book book;
    book.layoutText("words<br>and more<eop>words");
    EXPECT_TRUE(book.pages.empty());
}

TEST(BookAtlas, WhiteComesFirstAndTheFontsBitmapIsWhitened)
{
    Book book;
    book.screen.fonts.push_back(bookFont());
    ScreenBitmap glyphs = plainBitmap(kFontName, 3, 1, 0);
    // The first pixel has the channels 0x1E, 0xC8 and 0x0A and takes the largest as its alpha. The
    // second has full channels but alpha 0 and stays clear. The third has alpha 1, which is enough
    // to count, and takes 0x40.
    glyphs.pixels = {0xFF1EC80Au, 0x00FFFFFFu, 0x01000040u};
    book.screen.bitmaps = {plainBitmap("OTHER", 2, 2, 0xFF102030u), glyphs};
    book.buildAtlas();

    EXPECT_EQ(book.atlas.width, kBookAtlasWidth);
    EXPECT_EQ(book.atlas.height, kBookAtlasHeight);
    ASSERT_EQ(book.atlas.entries.size(), 3u);
    EXPECT_EQ(book.atlas.entries[0], (AtlasEntry{"WHITE", 0, 0, 4, 4}));
    const std::optional<AtlasEntry> other = book.findAtlasEntry("OTHER");
    const std::optional<AtlasEntry> font = book.findAtlasEntry(kFontName);
    ASSERT_TRUE(other && font);
    // Pixels lie row after row from the top left. The glyph bitmap's used width is 2, yet its
    // third pixel is in the atlas too.
    const auto at = [&book](std::int32_t x, std::int32_t y) {
        return book.atlas.pixels[static_cast<std::size_t>(y) * kBookAtlasWidth + static_cast<std::size_t>(x)];
    };
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(other->x, other->y), 0xFF102030u);
    EXPECT_EQ(at(font->x, font->y), 0xC8FFFFFFu);     // the brightest channel, 0xC8
    EXPECT_EQ(at(font->x + 1, font->y), 0x00FFFFFFu); // no alpha: clear
    EXPECT_EQ(at(font->x + 2, font->y), 0x40FFFFFFu);
}

// The quads' x positions, by colour.
std::vector<float> quadXs(const std::vector<OverlayQuad>& quads, std::uint32_t colour)
{
    // The colour tells the parts of a page apart: 0xFF000000 for words, 0xFF404040 for arrows,
    // 0x80000000 for the counter.
    std::vector<float> xs;
    for (const OverlayQuad& q : quads) {
        if (q.colour == colour)
            xs.push_back(q.x);
    }
    return xs;
}

TEST(BookPages, ATextPageHasItsFrameWordsArrowsAndCounter)
{
    Book book = framedBook("ab<eop>cd<eop>ef");
    ASSERT_EQ(book.pages.size(), 3u);
    book.currentPage = 1;
    const std::vector<OverlayQuad>& quads = book.buildPageDrawList();
    // Frame, two glyphs, both arrows, three counter glyphs.
    ASSERT_EQ(quads.size(), 2u + 2u + 2u + 3u);
    EXPECT_EQ(quads[0].x, 0.0f);
    EXPECT_EQ(quads[0].width, 512.0f); // natural size
    EXPECT_EQ(quads[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(quads[1].x, 512.0f);
    EXPECT_EQ(quads[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(quadXs(quads, 0xFF000000u), (std::vector<float>{0, 10}));
    ASSERT_EQ(quadXs(quads, 0xFF404040u), (std::vector<float>{8, 568}));
    EXPECT_EQ(quads[4].y, 408.0f);
    EXPECT_EQ(quads[4].width, 32.0f);
    // "2/3" is 30 wide, centred on 320, its glyph tops at 436.
    EXPECT_EQ(quadXs(quads, 0x80000000u), (std::vector<float>{305, 315, 325}));
    EXPECT_EQ(quads.back().y, 436.0f);
}

TEST(BookPages, TheCounterIsMeasuredWithTheSpacingAndEachGlyphRounded)
{
    // Halves must be rounded away from 0; rounding to even would put the glyphs at 306, 316 and
    // 324.
    Book book = framedBook("<font hspacing= -1>ab<eop>cd");
    ASSERT_EQ(book.pages.size(), 2u);
    // "1/2" is 3 x 9 = 27 wide: from 306.5, glyphs at 306.5, 315.5, 324.5 rounded away from 0.
    EXPECT_EQ(quadXs(book.buildPageDrawList(), 0x80000000u), (std::vector<float>{307, 316, 325}));
}

TEST(BookPages, ArrowsAndCounterShowOnlyWhereThereIsMoreThanOnePage)
{
    struct Row {
        const char* what;
        std::string_view text;
        std::int32_t page;
        bool notebook;
        std::vector<float> arrows; // x of the previous (8) and next (568) arrows shown
        std::size_t counterGlyphs;
    };
    // An arrow shows when there is a page in its direction. A notebook keeps its arrows but has no
    // counter.
    const Row rows[] = {
        {"one page", "ab", 0, false, {}, 0},
        {"first of two", "ab<eop>cd", 0, false, {568}, 3},
        {"last of two", "ab<eop>cd", 1, false, {8}, 3},
        {"middle of three", "ab<eop>cd<eop>ef", 1, false, {8, 568}, 3},
        {"notebook", "ab<eop>cd", 0, true, {568}, 0},
        {"one-page notebook", "ab", 0, true, {}, 0},
    };
    for (const Row& row : rows) {
        Book book = framedBook(row.text);
        book.currentPage = row.page;
        book.isNotebook = row.notebook;
        const std::vector<OverlayQuad>& quads = book.buildPageDrawList();
        EXPECT_EQ(quadXs(quads, 0xFF404040u), row.arrows) << row.what;
        EXPECT_EQ(quadXs(quads, 0x80000000u).size(), row.counterGlyphs) << row.what;
    }
}

TEST(BookPages, APicturePageDrawsOnlyItsWords)
{
    Book book = framedBook("<bitmap file=\"plan\">ab c<eop>de");
    ASSERT_EQ(book.pages.size(), 2u);
    // The blank draws nothing but moves the pen, so "c" stands at 20 + 6 = 26. Frame, arrows and
    // counter are left out although a second page follows.
    const std::vector<OverlayQuad>& quads = book.buildPageDrawList();
    ASSERT_EQ(quads.size(), 3u);
    for (const OverlayQuad& q : quads)
        EXPECT_EQ(q.colour, 0xFF000000u);
    EXPECT_EQ(quads[2].x, 2 * kGlyphWidth + kBlank);
}

TEST(BookPages, NothingIsDrawnForABookNotLoadedOrAPageOutOfRange)
{
    Book book = framedBook("ab<eop>cd");
    for (const std::int32_t page : {-1, 2, std::numeric_limits<std::int32_t>::max()}) {
        book.currentPage = page;
        EXPECT_TRUE(book.buildPageDrawList().empty()) << page;
    }
    // Page 0 is in range again, so the empty list below comes from loaded alone.
    book.currentPage = 0;
    book.loaded = false;
    EXPECT_TRUE(book.buildPageDrawList().empty());
}

// Screen files in a game folder: documents and notebooks of a block font of height 16.
class BookFiles : public ::testing::Test {
protected:
    static constexpr std::int16_t kHeight = 16;

    // Without a font the file serves to show the difference between the two loads: a document is
    // refused, a notebook still opens.
    void writeScreen(const std::string& name, const std::vector<std::string>& texts, bool font = true)
    {
        kit::ScreenWriter screen;
        if (font)
            kit::addBlockFont(screen, "BMP_BOOK", kHeight);
        screen.bitmap(kit::flatBitmap("BMP_LEFT", 16, 16, 16, 16, kit::pixel1555(31, 0, 0, true)));
        screen.texts(texts);
        game.write(name, screen.file());
    }

    std::string folder() const { return pathToUtf8(game.path()); }

    kit::TempGameFolder game;
};

TEST_F(BookFiles, ADocumentIsItsFirstTextLaidOut)
{
    writeScreen("book/diary", {"first <eop> page", "not laid out"});
    Book book;
    // Left over from an earlier book; if load kept them, this two-page document would open on a
    // page it does not have.
    book.currentPage = 5;
    book.hspacing = 4;
    ASSERT_TRUE(book.load(folder(), "book/diary"));
    EXPECT_TRUE(book.loaded);
    EXPECT_FALSE(book.isNotebook);
    EXPECT_EQ(book.currentPage, 0);
    EXPECT_EQ(book.hspacing, 0);
    ASSERT_EQ(book.pages.size(), 2u);
    EXPECT_EQ(book.pages[1].runs.front().text, "page");
    EXPECT_TRUE(book.findAtlasEntry("BMP_LEFT").has_value());
    EXPECT_TRUE(book.findAtlasEntry("WHITE").has_value());
}

TEST_F(BookFiles, DocumentsThatCannotBeShownAreNotLoaded)
{
    writeScreen("book/notexts", {});
    writeScreen("book/nofont", {"words"}, false);
    writeScreen("book/nopage", {"<br><eop><br>"});
    // This file can be read, so the names below that point to it by way of "..", a leading slash
    // or a drive are refused for their form.
    writeScreen("book/diary", {"words"});
    for (const std::string name : {"book/missing", "book/notexts", "book/nofont", "book/nopage", "book/../book/diary",
                                   "/book/diary", "c:book/diary", ""}) {
        Book book;
        EXPECT_FALSE(book.load(folder(), name)) << name;
        EXPECT_FALSE(book.loaded) << name;
        EXPECT_TRUE(book.pages.empty()) << name;
    }
}

TEST_F(BookFiles, TheNotebookLaysOutEachNotedTextOnPagesOfItsOwn)
{
    // The number in the name runs against the hero's: hero 0 reads ntbk2, hero 1 reads ntbk1.
    writeScreen("INT/ntbk2", {"zero", "one", "two"});
    Book book;
    // These are indices into the file's texts. Those below 0 or past the last, 2, are skipped, and
    // the others keep this order.
    const std::vector<std::int32_t> noted = {2, -1, 3, std::numeric_limits<std::int32_t>::max(), 0};
    ASSERT_TRUE(book.loadNotebook(folder(), 0, noted));
    EXPECT_TRUE(book.isNotebook);
    ASSERT_EQ(book.pages.size(), 2u);
    // The prefix's window starts at 20, its empty line moves the text one line down.
    const std::vector<TextRun> first = {{20, 20 + kHeight, "two"}};
    EXPECT_EQ(book.pages[0].runs, first);
    EXPECT_EQ(book.pages[1].runs.front().text, "zero");
    EXPECT_EQ(book.hspacing, -1);
}

TEST_F(BookFiles, AnEmptyNotebookHasOneFramedPageAndEachHeroHisOwn)
{
    writeScreen("INT/ntbk1", {"zero"});
    Book book;
    // There is no text 5, so nothing is laid out, and one page without words or picture takes its
    // place.
    ASSERT_TRUE(book.loadNotebook(folder(), 1, std::vector<std::int32_t>{5}));
    ASSERT_EQ(book.pages.size(), 1u);
    EXPECT_EQ(book.pages[0], BookPage{});
    EXPECT_TRUE(book.loaded);

    // The first hero's notebook is another file, not written here.
    EXPECT_FALSE(book.loadNotebook(folder(), 0, std::vector<std::int32_t>{0}));
    // The failed load also clears loaded, which was true from the load before.
    EXPECT_FALSE(book.loaded);
    EXPECT_FALSE(book.loadNotebook(folder(), 7, std::vector<std::int32_t>{0}));
}

TEST_F(BookFiles, ANotebookWithoutFontShowsItsEmptyPage)
{
    writeScreen("INT/ntbk2", {"zero"}, false);
    Book book;
    // Text 0 is there but cannot be laid out without a font, so the notebook falls back to its one
    // empty page.
    ASSERT_TRUE(book.loadNotebook(folder(), 0, std::vector<std::int32_t>{0}));
    EXPECT_EQ(book.pages.size(), 1u);
}

} // namespace
} // namespace duskward
