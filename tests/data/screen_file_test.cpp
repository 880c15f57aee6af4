/*
 * Checks the reader of screen files from the container down to single values. Most tests build a
 * payload with the kit's screen writer, patch offsets or counts in it, wrap it as a file and
 * compare the resulting record. The first tests cover the DRAM chunk and the search for the DR2D
 * chunk behind it; bitmaps, fonts, texts and data texts follow. The later ones cover the steps
 * that need a game folder, where texts are localised first and then replaced from a file named by
 * their byte sum, and the splitting of data texts into csv sections.
 */
#include "data/screen_file.h"

#include "common/files.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/deadline.h"
#include "kit/game_tables.h"
#include "kit/gzip.h"
#include "kit/pe_writer.h"
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Texts = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// The font of the usual example: two glyphs on the first bitmap row, one on the second.
const std::vector<kit::GlyphRow> kExampleRows{{10, 8, 20, 8}, {12, 15, 20, 0}, {30, 9, 40, 9}};

std::string folderOf(const kit::TempFolder& folder)
{
    return pathToUtf8(folder.path());
}

// Goes through a game folder on disk, so name lookup, unpacking, localisation and text replacement
// take part, unlike in readBytes.
bool readFrom(const kit::TempFolder& game, const std::string& name, ScreenFile& screen)
{
    return readScreenFile(folderOf(game), name, screen);
}

// Reads from memory, without a game folder. The result is checked with EXPECT because ASSERT
// cannot be used in a function that returns a value; the screen is returned after a failed read
// too, so a test can look at what was kept.
ScreenFile readBytes(std::span<const std::uint8_t> file, bool expected = true)
{
    ScreenFile screen;
    EXPECT_EQ(readScreenBytes(file, screen), expected);
    return screen;
}

// A screen with one of everything.
kit::ScreenWriter fullScreen()
{
    kit::ScreenWriter w;
    w.font("BMP_FONT", kExampleRows);
    w.text("Start").text("Quit");
    w.dataText("1\n2\n");
    // The four pixels are opaque black, transparent white, a transparent grey and opaque blue, so
    // a swap of channels or of alpha shows in the whole-file test.
    w.bitmap({"BMP_FONT", 2, 2, 2, 2, {0x8000, 0x7FFF, 0x4210, 0x801F}});
    return w;
}

// ---- the file and its chunks -------------------------------------------------------------------

TEST(ScreenFile, ShortForeignAndTruncatedFilesFailWithAnEmptyScreen)
{
    const auto good = fullScreen().file();
    auto longPayload = good;
    // Bytes 4 to 7 hold the payload size, low byte first. A 1 in the top byte claims at least
    // 16777216 bytes.
    longPayload[7] = 0x01; // payload size past the file
    auto foreign = good;
    foreign[0] = 'X';
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    // The file header is 12 bytes long: tag, payload size and trailing count. Eleven bytes are
    // therefore the longest file that is too short for it.
    const std::vector<Case> cases{
        {"11 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"no bytes", {}},
        {"payload size past the end", longPayload},
        {"not DRAM", foreign},
    };
    for (const auto& c : cases) {
        kit::TempGameFolder game;
        game.write("menu/menu2", c.file);
        ScreenFile screen;
        // Old contents show that a failed read empties the record and does not merely leave it
        // untouched.
        screen.texts = {"left over"};
        screen.bitmaps.resize(1);
        EXPECT_FALSE(readFrom(game, "menu/menu2", screen)) << c.name;
        EXPECT_EQ(screen, ScreenFile{}) << c.name;
    }
    kit::TempGameFolder game;
    ScreenFile screen;
    screen.fonts.resize(2);
    EXPECT_FALSE(readFrom(game, "menu/missing", screen));
    EXPECT_EQ(screen, ScreenFile{}) << "a missing file empties the screen too";
}

TEST(ScreenFile, ReadsEverythingOfAWholeFileByItsSlashName)
{
    kit::TempGameFolder game;
    const auto w = fullScreen();
    game.write("menu/menu2", w.file(3));
    ScreenFile screen;
    ASSERT_TRUE(readFrom(game, "menu/menu2", screen));
    EXPECT_EQ(screen.texts, (Texts{"Start", "Quit"}));
    EXPECT_EQ(screen.dataTexts, (Texts{"1\n2\n"}));
    ASSERT_EQ(screen.fonts.size(), 1u);
    EXPECT_EQ(screen.fonts[0].name, "BMP_FONT");
    ASSERT_EQ(screen.bitmaps.size(), 1u);
    EXPECT_EQ(screen.bitmaps[0].pixels, (std::vector<std::uint32_t>{0xFF000000, 0x00FFFFFF, 0x00838383, 0xFFFF0000}));
    EXPECT_EQ(screen.payload, w.payload()) << "the DRAM payload is kept";

    ScreenFile again;
    ASSERT_TRUE(readFrom(game, "MENU\\Menu2", again)) << "game paths in other spellings";
    EXPECT_EQ(again, screen);
    game.write("menu/packed", kit::gzip(w.file()));
    ASSERT_TRUE(readFrom(game, "menu/packed", again));
    EXPECT_EQ(again, screen) << "a gzip-compressed copy reads alike";
}

TEST(ScreenFile, WithoutDr2dBytesAfterTheDramChunkThereAreNoBitmaps)
{
    // "DR2D" inside the payload is not searched: the search starts after the trailing table.
    kit::ScreenWriter w;
    w.text("DR2D").dataText("DR2D");
    const auto plain = readBytes(w.file(2));
    EXPECT_TRUE(plain.bitmaps.empty());
    EXPECT_EQ(plain.texts, (Texts{"DR2D"}));

    // Bytes between the chunks are passed over until the tag.
    const std::vector<kit::BitmapRecord> bitmaps{{"ONE", 1, 1, 1, 1, {0x8000}}};
    kit::ByteWriter tail;
    // The junk holds a near miss, "DR2" and a space, so the search has to compare all four bytes
    // of the tag and go on after a partial match. Its nine bytes also put the tag at an odd
    // distance from where the search starts.
    tail.text("junk DR2 ").bytes(kit::dr2dChunk(bitmaps));
    const auto found = readBytes(kit::screenFile(w.payload(), tail.data(), 1));
    ASSERT_EQ(found.bitmaps.size(), 1u);
    EXPECT_EQ(found.bitmaps[0].name, "ONE");

    // A huge trailing count puts the search start at the end of the file.
    auto hugeTrailing = kit::screenFile(w.payload(), kit::dr2dChunk(bitmaps));
    // Bytes 8 to 11 hold the trailing count. Such a count is no error: readBytes expects the read
    // to succeed, only without bitmaps.
    hugeTrailing[8] = hugeTrailing[9] = hugeTrailing[10] = hugeTrailing[11] = 0xFF;
    EXPECT_TRUE(readBytes(hugeTrailing).bitmaps.empty());
}

// ---- bitmaps ------------------------------------------------------------------------------------

TEST(ScreenBitmaps, PixelsBecomeRgbaWithFullOrNoAlpha)
{
    struct Case {
        std::uint16_t pixel;
        std::uint32_t rgba;
    };
    // Bit 15 alone decides alpha here. 0x83E0 and 0x001F each carry one full channel, but the
    // second lacks the bit and comes out with alpha 0, its colour kept.
    const std::vector<Case> cases{
        {0x8000, 0xFF000000}, // opaque black
        {0x7FFF, 0x00FFFFFF}, // white, transparent
        {0x4210, 0x00838383}, // 16 of 31 in each channel: 131
        {0xFC00, 0xFF0000FF}, // red lands in the low byte
        {0x83E0, 0xFF00FF00},
        {0x001F, 0x00FF0000},
        {0x0421, 0x00080808}, // 1 of 31: 8
    };
    for (const auto& c : cases) {
        const std::vector<kit::BitmapRecord> bitmaps{{"P", 1, 1, 1, 1, {c.pixel}}};
        ScreenFile screen;
        ASSERT_TRUE(readScreenBitmaps(kit::dr2dChunk(bitmaps), 0, screen));
        ASSERT_EQ(screen.bitmaps.size(), 1u);
        EXPECT_EQ(screen.bitmaps[0].pixels, std::vector<std::uint32_t>{c.rgba}) << std::hex << c.pixel;
    }
}

TEST(ScreenBitmaps, BitmapsFollowAtMultiplesOfThirtyTwoWithTheirSizes)
{
    // The second name fills its 32 characters and so has no room for a NUL; the third bitmap has
    // no pixels at all. Both must leave the position of what follows intact.
    const std::vector<kit::BitmapRecord> bitmaps{
        {"FIRST", 3, 1, 2, 1, {0x8000, 0x8001, 0x8002}},
        {"A_NAME_OF_EXACTLY_32_CHARACTERS_", 2, 2, 1, 2, {1, 2, 3, 4}},
        {"EMPTY", 0, 0, 0, 0, {}},
    };
    const auto chunk = kit::dr2dChunk(bitmaps);
    // 32 + 64 + 6 rounds up to 128 for the second; 128 + 64 + 8 to 224 for the third.
    EXPECT_EQ(chunk.size(), 8u + 224 + 64);
    ScreenFile screen;
    ASSERT_TRUE(readScreenBitmaps(chunk, 0, screen));
    ASSERT_EQ(screen.bitmaps.size(), 3u);
    const ScreenBitmap& first = screen.bitmaps[0];
    EXPECT_EQ(first.name, "FIRST");
    EXPECT_EQ(first.width, 3);
    EXPECT_EQ(first.height, 1);
    EXPECT_EQ(first.usedWidth, 2);
    EXPECT_EQ(first.usedHeight, 1);
    EXPECT_EQ(first.pixels.size(), 3u);
    EXPECT_EQ(screen.bitmaps[1].name, "A_NAME_OF_EXACTLY_32_CHARACTERS_");
    // The pixel values 1 to 4 are pure blue levels without bit 15: 3 * 255 / 31 = 24, or 0x18, in
    // bits 16 to 23 and alpha 0.
    EXPECT_EQ(screen.bitmaps[1].pixels, (std::vector<std::uint32_t>{0x00080000, 0x00100000, 0x00180000, 0x00200000}));
    EXPECT_EQ(screen.bitmaps[2].name, "EMPTY");
    EXPECT_TRUE(screen.bitmaps[2].pixels.empty());
}

TEST(ScreenBitmaps, ABrokenSecondBitmapFailsAndKeepsTheFirst)
{
    struct Case {
        const char* name;
        std::vector<std::uint16_t> secondPixels;
        std::size_t cutFromPayload;
    };
    // A 2 by 2 bitmap needs four pixels, or 8 bytes, and the first case supplies 6. An empty pixel
    // list in the second case selects the cut made in the loop.
    const std::vector<Case> cases{
        {"pixels end past the chunk", {1, 2, 3}, 0},
        {"header ends past the chunk", {}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<kit::BitmapRecord> bitmaps{{"FIRST", 1, 1, 1, 1, {0x8000}}, {"SECOND", 2, 2, 2, 2, c.secondPixels}};
        auto chunk = kit::dr2dChunk(bitmaps);
        if (c.secondPixels.empty()) {
            // Cut the second record's header after its name: 41 bytes of it are left.
            const std::uint32_t size = 128 + 41;
            chunk.resize(8 + size);
            // The size field has to follow the cut. If it still claimed the old length, the chunk
            // would be refused as longer than the file before even the first bitmap was read.
            chunk[4] = static_cast<std::uint8_t>(size);
            chunk[5] = static_cast<std::uint8_t>(size >> 8);
        }
        ScreenFile screen;
        EXPECT_FALSE(readScreenBitmaps(chunk, 0, screen)) << c.name;
        ASSERT_EQ(screen.bitmaps.size(), 1u) << c.name;
        EXPECT_EQ(screen.bitmaps[0].name, "FIRST");

        // Through the whole file, the DRAM part stays read.
        kit::ScreenWriter w;
        w.text("Kept");
        const auto file = kit::screenFile(w.payload(), chunk);
        // The read reports failure although the texts and the first bitmap are there, so callers
        // cannot take false to mean an empty screen.
        const auto read = readBytes(file, false);
        EXPECT_EQ(read.texts, (Texts{"Kept"})) << c.name;
        EXPECT_EQ(read.bitmaps.size(), 1u) << c.name;
    }
}

TEST(ScreenBitmaps, AChunkLongerThanTheFileOrWithoutBitmapsReadsAsTheGameDoes)
{
    const std::vector<kit::BitmapRecord> bitmaps{{"ONE", 1, 1, 1, 1, {0x8000}}};
    auto cut = kit::dr2dChunk(bitmaps);
    // One missing byte makes the claimed size pass the end. The whole chunk is refused then, so
    // not even a first bitmap is kept, unlike a chunk that fits but holds a broken record.
    cut.pop_back();
    ScreenFile screen;
    EXPECT_FALSE(readScreenBitmaps(cut, 0, screen)) << "payload past the file";
    EXPECT_TRUE(screen.bitmaps.empty());
    EXPECT_TRUE(readScreenBitmaps(kit::dr2dChunk({}), 0, screen)) << "a count of 0";
    EXPECT_TRUE(screen.bitmaps.empty());
    const std::vector<std::uint8_t> headerOnly{'D', 'R', '2', 'D', 0, 0, 0, 0};
    EXPECT_TRUE(readScreenBitmaps(headerOnly, 0, screen)) << "an empty payload counts no bitmaps";
    // From position 4 only four bytes are left, and the tag and size need eight.
    EXPECT_FALSE(readScreenBitmaps(headerOnly, 4, screen)) << "a header that does not fit";
}

TEST(ScreenBitmaps, UsedSizesNeverReachPastThePixelArray)
{
    struct Case {
        std::uint16_t width, height, usedWidth, usedHeight;
        std::int32_t expectedWidth, expectedHeight;
    };
    // Width and height are limited separately: 5 by 9 in a bitmap of 4 by 2 becomes 4 by 2. 0xFFFF
    // counts as 65535 and is cut to the stored size; read as -1 it would slip below an upper
    // limit.
    const std::vector<Case> cases{
        {4, 2, 3, 1, 3, 1},
        {4, 2, 4, 2, 4, 2},
        {4, 2, 5, 9, 4, 2},
        {4, 2, 0xFFFF, 0xFFFF, 4, 2},
        {0, 0, 7, 7, 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<kit::BitmapRecord> bitmaps{
            {"B", c.width, c.height, c.usedWidth, c.usedHeight, std::vector<std::uint16_t>(std::size_t(c.width) * c.height)}};
        ScreenFile screen;
        ASSERT_TRUE(readScreenBitmaps(kit::dr2dChunk(bitmaps), 0, screen));
        EXPECT_EQ(screen.bitmaps[0].usedWidth, c.expectedWidth) << c.usedWidth;
        EXPECT_EQ(screen.bitmaps[0].usedHeight, c.expectedHeight) << c.usedHeight;
    }
}

// Two bitmaps share a name, and the pointer comparison shows that the first in file order wins. A
// prefix such as "LOGO_" is no match.
TEST(ScreenBitmaps, FindBitmapMatchesTheWholeNameWithItsCase)
{
    ScreenFile screen;
    screen.bitmaps.resize(3);
    screen.bitmaps[0].name = "LOGO";
    screen.bitmaps[1].name = "LOGO_FRONT";
    screen.bitmaps[2].name = "LOGO_FRONT";
    screen.bitmaps[2].width = 7;
    EXPECT_EQ(screen.findBitmap("LOGO_FRONT"), &screen.bitmaps[1]);
    EXPECT_EQ(screen.findBitmap("LOGO"), &screen.bitmaps[0]);
    EXPECT_EQ(screen.findBitmap("logo_front"), nullptr);
    EXPECT_EQ(screen.findBitmap("LOGO_"), nullptr);
    EXPECT_EQ(screen.findBitmap(""), nullptr);
}

// ---- fonts --------------------------------------------------------------------------------------

TEST(ScreenFonts, GlyphRowsGiveRectanglesAndTheTopOfTheirBitmapRow)
{
    kit::ScreenWriter w;
    w.font("BMP_OLDBOOK", kExampleRows);
    const auto screen = readBytes(w.file());
    ASSERT_EQ(screen.fonts.size(), 1u);
    const ScreenFont& font = screen.fonts[0];
    EXPECT_EQ(font.name, "BMP_OLDBOOK");
    // A row holds top, right edge, bottom and the left edge of the next glyph. {10, 8, 20, 8}
    // gives left 0, top 10, right 8, bottom 20, and hands 8 on as the left edge of the next. A
    // fourth value of 0 ends the bitmap row, so the third glyph starts at 0 again with its own row
    // top of 30.
    EXPECT_EQ(font.glyphs['!'], (GlyphRect{0, 10, 8, 20, 10}));
    EXPECT_EQ(font.glyphs['"'], (GlyphRect{8, 12, 15, 20, 10}));
    EXPECT_EQ(font.glyphs['#'], (GlyphRect{0, 30, 9, 40, 30}));
    // The height is bottom minus top: 20 - 10 and 40 - 30 both give 10, the second glyph only 8.
    EXPECT_EQ(font.maxHeight, 10);
    for (int c = 0; c < 256; ++c) {
        if (c < '!' || c > '#') {
            EXPECT_EQ(font.glyphs[c], GlyphRect{}) << c;
        }
    }
    EXPECT_TRUE(font.glyphs['!'].present());
    EXPECT_FALSE(font.glyphs['$'].present());
}

TEST(ScreenFonts, GlyphOrderDependsOnTheRowCount)
{
    const auto order170 = screenGlyphOrder(170);
    const auto order166 = screenGlyphOrder(166);
    const auto order100 = screenGlyphOrder(100);
    ASSERT_EQ(order170.size(), 170u);
    ASSERT_EQ(order166.size(), 166u);
    ASSERT_EQ(order100.size(), 100u);
    EXPECT_TRUE(screenGlyphOrder(0).empty());
    // An entry of -1 stands for a row that belongs to no character, so counting the others gives
    // the number of usable glyphs.
    const auto characters = [](const std::vector<std::int32_t>& order) {
        return std::count_if(order.begin(), order.end(), [](std::int32_t c) { return c >= 0; });
    };
    EXPECT_EQ(characters(order170), 164);
    EXPECT_EQ(characters(order166), 164);
    EXPECT_EQ(characters(order100), 100);

    // The order opens with the 94 characters from 33 to 126; the space has no row.
    EXPECT_EQ(order170[0], 33);
    EXPECT_EQ(order170[93], 126);
    EXPECT_EQ(std::vector<std::int32_t>(order170.begin() + 94, order170.begin() + 104),
              (std::vector<std::int32_t>{0x88, 0x8A, 0x8B, 0x98, 0x9A, 0x9B, 0x9F, 0xAB, 0xBB, 0xBF}));
    EXPECT_EQ(order170[104], 0xC0);
    EXPECT_EQ(order170[109], 0xC5);
    EXPECT_EQ(order170[110], 0xC7) << "0xC6 is not in the fonts";
    // Counting on from 0xC7 at place 110 would reach 0xF8 at place 159, so five more codes are
    // left out in between.
    EXPECT_EQ(order170[159], 0xFD);
    EXPECT_EQ(std::vector<std::int32_t>(order170.begin() + 160, order170.end()),
              (std::vector<std::int32_t>{0xFF, 0xA1, 0xA9, 0xAE, -1, -1, -1, -1, -1, -1}));
    // With 166 rows the first 160 places are the same, but the tail is arranged differently: 0xFF
    // comes last and two unused rows lie after 0xA1.
    EXPECT_EQ(std::vector<std::int32_t>(order166.begin() + 160, order166.end()),
              (std::vector<std::int32_t>{0xA1, -1, -1, 0xA9, 0xAE, 0xFF}));
    EXPECT_EQ(std::vector<std::int32_t>(order166.begin(), order166.begin() + 160),
              std::vector<std::int32_t>(order170.begin(), order170.begin() + 160));
    EXPECT_EQ(std::vector<std::int32_t>(order100.begin(), order100.end()),
              std::vector<std::int32_t>(order170.begin(), order170.begin() + 100));
    // 171 rows follow the 166-row arrangement, not the 170-row one, where place 163 is 0xAE. Rows
    // past the end of the arrangement get -1.
    const auto order171 = screenGlyphOrder(171);
    EXPECT_EQ(order171[163], 0xA9);
    EXPECT_EQ(order171[170], -1);
}

TEST(ScreenFonts, RowsWithoutASlotStillCountForTheRowTopAndHeight)
{
    // 170 rows: the last six fill no slot. Row 165 is taller than all and sits higher in the last
    // bitmap row, which starts at row 164.
    std::vector<kit::GlyphRow> rows(170, kit::GlyphRow{50, 4, 60, 4});
    rows[163] = {50, 4, 60, 0}; // 0xAE ends its bitmap row
    rows[165] = {40, 4, 90, 4};
    kit::ScreenWriter w;
    w.font("F", rows);
    const auto screen = readBytes(w.file());
    ASSERT_EQ(screen.fonts.size(), 1u);
    const ScreenFont& font = screen.fonts[0];
    // Row 165 spans 40 to 90 and sets the height of 50, though it fills no slot; the other rows
    // are only 10 high.
    EXPECT_EQ(font.maxHeight, 50);
    // Row 163 belongs to 0xAE. Its left edge 4 comes from row 162, and its own fourth value 0
    // closes the bitmap row, which makes row 164 the start of the next.
    EXPECT_EQ(font.glyphs[0xAE], (GlyphRect{4, 50, 4, 60, 50}));
    EXPECT_EQ(font.glyphs[0xFF].baseline, 50);
    for (int c = 0; c < 256; ++c)
        EXPECT_NE(font.glyphs[c].baseline, 40) << "no glyph of the last bitmap row has a slot";
}

TEST(ScreenFonts, ElementsThatAreNoFontsAreSkipped)
{
    kit::ScreenWriter w;
    // Apart from the third letter of its tag this is a complete font with one row, {1, 2, 3, 0},
    // the same as in SECOND. Only the tag can rule it out.
    w.element("NOT_A_FONT", {'S', 'P', 'X', 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0});
    w.font("FIRST", kExampleRows);
    w.font("SECOND", std::vector<kit::GlyphRow>{{1, 2, 3, 0}});
    w.element("SHORT", {'S', 'P', 'C'}); // the last bytes of the payload: fewer than 8 are left
    const auto screen = readBytes(w.file());
    ASSERT_EQ(screen.fonts.size(), 2u);
    EXPECT_EQ(screen.fonts[0].name, "FIRST");
    EXPECT_EQ(screen.fonts[1].name, "SECOND");
    EXPECT_EQ(screen.fonts[1].glyphs['!'], (GlyphRect{0, 1, 2, 3, 1}));
}

TEST(ScreenFonts, TheElementTableDecidesWhichElementsAreRead)
{
    kit::ScreenWriter w;
    w.font("ONE", kExampleRows).font("TWO", kExampleRows);
    kit::ScreenLayout layout;
    const auto payload = w.payload(&layout);
    struct Case {
        const char* name;
        // Changes a fresh copy of the payload in place, so no case sees the patch of another.
        std::function<void(kit::ByteWriter&)> patch;
        std::vector<std::string> fonts;
    };
    // A bad entry is skipped by itself and the later ones are still read, while a table offset of
    // 0 or a count that is not positive yields no fonts. The count is a signed 16-bit value, so
    // 0xFFFF is -1 and not 65535 entries.
    const std::vector<Case> cases{
        {"as written", [](kit::ByteWriter&) {}, {"ONE", "TWO"}},
        {"table offset 0", [](kit::ByteWriter& p) { p.patchU32(kit::kScreenElementTableAt, 0); }, {}},
        {"count 0", [](kit::ByteWriter& p) { p.patchU16(kit::kScreenElementCountAt, 0); }, {}},
        {"count -1", [](kit::ByteWriter& p) { p.patchU16(kit::kScreenElementCountAt, 0xFFFF); }, {}},
        {"count 1", [](kit::ByteWriter& p) { p.patchU16(kit::kScreenElementCountAt, 1); }, {"ONE"}},
        // The third entry is the first font's data: its "SPC" read as an offset is far past the
        // payload.
        {"count 3", [](kit::ByteWriter& p) { p.patchU16(kit::kScreenElementCountAt, 3); }, {"ONE", "TWO"}},
        {"data offset 0", [&](kit::ByteWriter& p) { p.patchU32(layout.elementTable, 0); }, {"TWO"}},
        {"data offset past the payload", [&](kit::ByteWriter& p) { p.patchU32(layout.elementTable, 0xFFFFFFF0); }, {"TWO"}},
        {"name without a NUL keeps 32 characters",
         [&](kit::ByteWriter& p) {
             // The name starts 4 bytes into the entry, and 36 bytes fill it up to the entry's end
             // at 40. No NUL is left to stop at, so the limit of 32 characters has to do it.
             for (std::size_t c = 0; c < 36; ++c)
                 p.patchU8(layout.elementTable + 4 + c, 'N');
         },
         {std::string(32, 'N'), "TWO"}},
    };
    for (const auto& c : cases) {
        kit::ByteWriter patched;
        patched.bytes(payload);
        c.patch(patched);
        const auto screen = readBytes(kit::screenFile(patched.data(), {}));
        std::vector<std::string> names;
        for (const auto& font : screen.fonts)
            names.push_back(font.name);
        EXPECT_EQ(names, c.fonts) << c.name;
    }
}

TEST(ScreenFonts, GlyphRowsStopAtTheEndOfThePayload)
{
    // The row count claims 5 rows, the payload holds 2 (the font is the last thing in it).
    kit::ScreenWriter w;
    // The second argument sets the stored row count apart from the rows really written.
    w.element("CUT", kit::fontElementData(std::vector<kit::GlyphRow>{{1, 5, 9, 5}, {2, 7, 9, 0}}, 5));
    const auto screen = readBytes(w.file());
    ASSERT_EQ(screen.fonts.size(), 1u);
    const ScreenFont& font = screen.fonts[0];
    EXPECT_EQ(font.glyphs['!'], (GlyphRect{0, 1, 5, 9, 1}));
    EXPECT_EQ(font.glyphs['"'], (GlyphRect{5, 2, 7, 9, 1}));
    EXPECT_FALSE(font.glyphs['#'].present());
    // The first row gives 9 - 1 = 8 and the second 9 - 2 = 7; the three rows that do not fit add
    // nothing.
    EXPECT_EQ(font.maxHeight, 8);
}

// ---- texts and data texts ----------------------------------------------------------------------

TEST(ScreenTexts, OffsetsOfZeroOrOutsideThePayloadGiveEmptyTexts)
{
    kit::ScreenWriter w;
    // The words name what is done to their offsets below. The last one stays untouched, to show
    // that a bad entry keeps its place as an empty text and does not shift those after it.
    w.texts(Texts{"zero", "size", "past", "last", "kept"});
    kit::ScreenLayout layout;
    auto payload = w.payload(&layout);
    const auto size = static_cast<std::uint32_t>(payload.size());
    kit::ByteWriter patched;
    patched.bytes(payload);
    patched.patchU32(layout.textTable + 0, 0);
    // An offset equal to the size points just past the last byte, the first value that is out of
    // range.
    patched.patchU32(layout.textTable + 4, size);
    patched.patchU32(layout.textTable + 8, 0xFFFFFFFF);
    patched.patchU32(layout.textTable + 12, size - 1); // the payload's last byte, a NUL
    const auto screen = readBytes(kit::screenFile(patched.data(), {}, 2));
    EXPECT_EQ(screen.texts, (Texts{"", "", "", "", "kept"}));
}

TEST(ScreenTexts, TheTextTableStopsAtTheEndOfThePayload)
{
    kit::ScreenWriter w;
    w.texts(Texts{"a", "b"});
    kit::ScreenLayout layout;
    const auto payload = w.payload(&layout);
    struct Case {
        const char* name;
        std::uint32_t count;
        std::uint32_t table;
        Texts expected;
    };
    const auto size = static_cast<std::uint32_t>(payload.size());
    // With the table at size - 4 exactly one entry fits, so a count of 4294967295 still gives one
    // text. What is read as its offset leads nowhere in the payload, hence the empty string.
    const std::vector<Case> cases{
        {"count 0", 0, layout.textTable, {}},
        {"count 1", 1, layout.textTable, {"a"}},
        {"huge count: the table runs on over the texts' own bytes", 0xFFFFFFFF, size - 4, {""}},
        {"table past the payload", 2, size, {}},
    };
    for (const auto& c : cases) {
        kit::ByteWriter patched;
        patched.bytes(payload);
        // The text block holds its count at byte 4 and the table's offset at byte 8, 12 bytes in
        // all.
        patched.patchU32(layout.textBlock + 4, c.count);
        patched.patchU32(layout.textBlock + 8, c.table);
        EXPECT_EQ(readBytes(kit::screenFile(patched.data(), {})).texts, c.expected) << c.name;
    }
    kit::ByteWriter blockPast;
    blockPast.bytes(payload);
    // Eleven bytes are left from here, one fewer than the block needs.
    blockPast.patchU32(kit::kScreenTextBlockAt, size - 11);
    EXPECT_TRUE(readBytes(kit::screenFile(blockPast.data(), {})).texts.empty()) << "a block that does not fit";
}

TEST(ScreenTexts, ATextWithoutANulEndsWithThePayload)
{
    kit::ScreenWriter w;
    w.text("Open");
    auto payload = w.payload();
    payload.pop_back(); // the NUL after the last text
    // The trailing table lies behind the payload in the file. The text has to stop at the
    // payload's end and not run on into those bytes.
    const auto screen = readBytes(kit::screenFile(payload, {}, 1));
    EXPECT_EQ(screen.texts, (Texts{"Open"}));
}

TEST(ScreenTexts, HeaderFieldsPastTheFileMeanNoTexts)
{
    // A payload of 80 bytes in a file that ends there: no text block word, no data-text word.
    kit::ByteWriter payload;
    payload.zeros(80);
    const auto screen = readBytes(kit::screenFile(payload.data(), {}));
    EXPECT_TRUE(screen.texts.empty());
    EXPECT_TRUE(screen.dataTexts.empty());
    EXPECT_EQ(screen.payload.size(), 80u);
}

TEST(ScreenDataTexts, TheTableEndsWhereTheFirstDataTextBegins)
{
    kit::ScreenWriter w;
    w.dataText("first").dataText("second").dataText("third");
    kit::ScreenLayout layout;
    const auto payload = w.payload(&layout);
    // No count is stored for data texts. The first entry doubles as the end of the table: three
    // entries of 4 bytes put the first text 12 bytes after the table's start.
    ASSERT_EQ(layout.dataTextOffsets[0], layout.dataTextTable + 12);
    EXPECT_EQ(readBytes(kit::screenFile(payload, {})).dataTexts, (Texts{"first", "second", "third"}));

    struct Case {
        const char* name;
        std::uint32_t firstEntry;
        Texts expected;
    };
    // In the first case the table seems to reach over "first" and its NUL: 12 + 6 = 18 bytes,
    // which hold four whole entries. The first two then both name the second text.
    const std::vector<Case> cases{
        // Four entries: the fourth is the bytes of "firs", an offset far past the payload.
        {"first entry at the second text: the table runs over the first text", layout.dataTextOffsets[1],
         {"second", "second", "third", ""}},
        {"first entry at the table: none", layout.dataTextTable, {}},
        {"first entry 0: none", 0, {}},
        {"first entry past the payload: the table runs to its end", 0xFFFFFFFF, {}},
    };
    for (const auto& c : cases) {
        kit::ByteWriter patched;
        patched.bytes(payload);
        patched.patchU32(layout.dataTextTable, c.firstEntry);
        const auto screen = readBytes(kit::screenFile(patched.data(), {}));
        // The first entry no longer limits the table, so the rest of the payload is cut into
        // four-byte entries, text bytes among them. Their number is checked here, and the second
        // entry, which was not patched, must still find its text.
        if (c.firstEntry == 0xFFFFFFFF) {
            EXPECT_EQ(screen.dataTexts.size(), (payload.size() - layout.dataTextTable) / 4) << c.name;
            EXPECT_EQ(screen.dataTexts[1], "second");
            continue;
        }
        EXPECT_EQ(screen.dataTexts, c.expected) << c.name;
    }
}

TEST(ScreenDataTexts, DataTextsMayHoldAnyBytesUpToTheirNul)
{
    kit::ScreenWriter w;
    w.text("t");
    // Values outside ASCII come back byte for byte; only the NUL has a meaning.
    w.dataText(std::string("\x01\x02\xFF", 3)).dataText("");
    const auto screen = readBytes(w.file());
    EXPECT_EQ(screen.dataTexts, (Texts{"\x01\x02\xFF", ""}));
    EXPECT_EQ(screen.texts, (Texts{"t"}));
}

TEST(ScreenTexts, AllTextsTogetherStayWithinTheirBudget)
{
    // One long text without a NUL at the payload's end, named by 17 offsets: the texts that
    // would pass the budget read as empty, in their places.
    constexpr std::size_t kLong = std::size_t{1} << 20;
    kit::ByteWriter payload;
    payload.zeros(kit::kScreenHeaderSize);
    const auto block = static_cast<std::uint32_t>(payload.size());
    const std::uint32_t count = 17;
    const std::uint32_t textAt = block + 12 + 4 * count;
    // The block's 12 bytes come first, then the table of 17 offsets, and the text begins directly
    // after the 68 bytes of that table.
    payload.u32(0).u32(count).u32(block + 12);
    for (std::uint32_t i = 0; i < count; ++i)
        payload.u32(textAt);
    payload.padTo(textAt + kLong, 'x');
    payload.patchU32(kit::kScreenTextBlockAt, block);
    // Ties the test to the reader's limit: if the constant changes, this stops compiling and does
    // not go on testing a boundary that has moved.
    static_assert(16 * kLong == kScreenMaxTextBytes);
    const auto screen = readBytes(kit::screenFile(payload.data(), {}));
    ASSERT_EQ(screen.texts.size(), 17u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(screen.texts[i].size(), kLong) << i;
    EXPECT_EQ(screen.texts[16], "");
}

TEST(ScreenTexts, ATextThatPassesTheBudgetSpendsIt)
{
    // Fifteen names of one long text leave less than one of it in the budget; the sixteenth
    // passes what is left and spends it, so the short text after it reads as empty too, and the
    // many names of the long text after that cost no more than a byte each.
    const kit::Deadline deadline(std::chrono::seconds(20), "texts past their budget");
    // Fifteen of these take 15728655 bytes and leave 1048561, which is 16 fewer than the next one
    // needs.
    constexpr std::size_t kLong = (std::size_t{1} << 20) + 1;
    constexpr std::uint32_t kLater = 100000;
    const std::uint32_t count = 15 + 1 + 1 + kLater;
    kit::ByteWriter payload;
    payload.zeros(kit::kScreenHeaderSize);
    const auto block = static_cast<std::uint32_t>(payload.size());
    const std::uint32_t shortAt = block + 12 + 4 * count;
    // The short text takes two bytes, "b" and its NUL.
    const std::uint32_t longAt = shortAt + 2;
    payload.u32(0).u32(count).u32(block + 12);
    for (std::uint32_t i = 0; i < count; ++i)
        payload.u32(i == 16 ? shortAt : longAt);
    payload.text("b").u8(0);
    payload.padTo(longAt + kLong, 'x');
    payload.patchU32(kit::kScreenTextBlockAt, block);
    static_assert(15 * kLong < kScreenMaxTextBytes && 16 * kLong > kScreenMaxTextBytes);
    const auto screen = readBytes(kit::screenFile(payload.data(), {}));
    ASSERT_EQ(screen.texts.size(), count);
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(screen.texts[i].size(), kLong) << i;
    // ASSERT stops at the first wrong text; EXPECT could report up to 100002 of them.
    for (std::size_t i = 15; i < count; ++i)
        ASSERT_EQ(screen.texts[i], "") << i;
}

TEST(ScreenTexts, BoundedStringsStopAtANulTheEndOrTheLimit)
{
    const std::vector<std::uint8_t> bytes{'a', 'b', 0, 'c', 'd', 'e'};
    struct Case {
        std::uint64_t start, limit;
        std::string expected;
    };
    // The last case makes start plus limit wrap around 64 bits, so the start has to be compared
    // with the size before the two are added. A start equal to the size, 6, is valid and empty.
    const std::vector<Case> cases{
        {0, 32, "ab"}, {3, 32, "cde"}, {3, 2, "cd"}, {0, 0, ""}, {6, 32, ""}, {99, 32, ""}, {~std::uint64_t{0}, ~std::uint64_t{0}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readBoundedString(bytes, c.start, c.limit), c.expected) << c.start << " " << c.limit;
}

// ---- localisation and replacement files --------------------------------------------------------

TEST(ScreenTexts, TheReplacementFileIsNamedByTheSignedByteSum)
{
    struct Case {
        Texts texts;
        std::string expected;
    };
    // The sum is written as lower-case hexadecimal without leading zeros. "Play" gives 80 + 108 +
    // 97 + 121 = 406, or 0x196; two bytes of 0x80 give -256, or 0xffffff00.
    const std::vector<Case> cases{
        {{"A", "B", "\xE9"}, "6c.txt"}, // 65 + 66 - 23
        {{}, "0.txt"},
        {{"\xFF"}, "ffffffff.txt"}, // -1 wraps
        {{"", "\x80\x80"}, "ffffff00.txt"},
        {{"Play"}, "196.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenReplacementFileName(c.texts), c.expected);
}

TEST(ScreenTexts, ReplacementBlocksReplaceTextsInOrder)
{
    struct Case {
        const char* name;
        std::string file;
        Texts expected;
    };
    // These texts add up to 0x6c, which is why the cases are written to 6c.txt. Other texts here
    // would need another file name.
    const Texts before{"A", "B", "\xE9"};
    // Carriage returns are removed first, then one line feed at each end of a block: "\n\nx\n\n"
    // keeps "\nx\n". Blocks are matched to texts by position, and texts beyond the last complete
    // block stay as they are.
    const std::vector<Case> cases{
        {"two lines with carriage returns", "[START]\r\nline one\r\nline two\r\n[END]\r\n", {"line one\nline two", "B", "\xE9"}},
        {"plain line feeds, three blocks and junk between", "x[START]\none\n[END]junk\n[START]\ntwo\n[END][START]three[END]",
         {"one", "two", "three"}},
        {"more blocks than texts", "[START]1[END][START]2[END][START]3[END][START]4[END]", {"1", "2", "3"}},
        {"an empty block", "[START]\n[END]", {"", "B", "\xE9"}},
        {"only one line break is dropped at each end", "[START]\n\nx\n\n[END]", {"\nx\n", "B", "\xE9"}},
        {"carriage returns anywhere go", "[START]a\rb\r[END]", {"ab", "B", "\xE9"}},
        {"a block without an end changes nothing more", "[START]one[END][START]two", {"one", "B", "\xE9"}},
        {"no block", "nothing here", before},
    };
    for (const auto& c : cases) {
        kit::TempGameFolder game;
        game.write("Provider/6c.txt", c.file);
        ScreenFile screen;
        screen.texts = before;
        // The result says that a replacement file was found, not that a text changed; it is true
        // for the file without a block too.
        EXPECT_TRUE(replaceScreenTexts(folderOf(game), screen)) << c.name;
        EXPECT_EQ(screen.texts, c.expected) << c.name;
    }
}

TEST(ScreenTexts, WithoutAReplacementFileNothingChanges)
{
    kit::TempGameFolder game;
    // The name is one off the sum of the texts below, so a file that happens to be in the folder
    // must not be taken.
    game.write("Provider/6d.txt", "[START]x[END]");
    ScreenFile screen;
    screen.texts = {"A", "B", "\xE9"};
    EXPECT_FALSE(replaceScreenTexts(folderOf(game), screen));
    EXPECT_EQ(screen.texts, (Texts{"A", "B", "\xE9"}));

    ScreenFile none;
    // The sum of no texts is 0. The block in the file has no text to go to, and the list must not
    // grow to take it.
    game.write("Provider/0.txt", "[START]x[END]");
    EXPECT_TRUE(replaceScreenTexts(folderOf(game), none)) << "a screen without texts finds its file";
    EXPECT_TRUE(none.texts.empty());
}

TEST(ScreenTexts, ReadingAScreenReplacesItsTexts)
{
    kit::TempGameFolder game;
    kit::ScreenWriter w;
    w.texts(Texts{"A", "B", "\xE9"});
    game.write("item/IT3D_12", w.file());
    game.write("Provider/6c.txt", "[START]\r\nReplaced\r\n[END]");
    ScreenFile screen;
    // Reading by name includes the replacement. The file is chosen by the sum of the texts as
    // stored, before the first one changes.
    ASSERT_TRUE(readFrom(game, "item/IT3D_12", screen));
    EXPECT_EQ(screen.texts, (Texts{"Replaced", "B", "\xE9"}));
}

TEST(ScreenTexts, TextsAreLocalisedBeforeTheReplacementFileIsChosen)
{
    kit::TempGameFolder game;
    kit::PeWriter pe;
    pe.section();
    pe.string("game program");
    pe.string("Data\\Provider\\locale.bin");
    // The game's document map starts with the book "docplate".
    const std::vector<kit::DocumentRow> documents{{"\\book\\docplate", {0}}, {"\\int\\map1", {1}}};
    kit::writeDocumentMap(pe, documents);
    game.write("gloam4.exe", pe.build(0));
    game.write("Provider/locale", kit::localeFile(std::vector<std::u16string>{u"unused", u"A"}));
    kit::ScreenWriter w;
    // As stored, the texts add up to 395 + 66 - 23 = 438, or 0x1b6, and no file has that name.
    // Choosing the file before localisation would leave the texts unreplaced.
    w.texts(Texts{"Plan", "B", "\xE9"});
    game.write("INT/MAP1", w.file());
    game.write("INT/MAP2", w.file());
    // After localisation the texts are "A", "B", 0xE9: the file is 6c.txt, and block 1 is empty.
    game.write("Provider/6c.txt", "[START]First[END][START][END]");

    ScreenFile screen;
    ASSERT_TRUE(readFrom(game, "INT/MAP1", screen));
    EXPECT_EQ(screen.texts, (Texts{"First", "", "\xE9"}));
    ASSERT_TRUE(readFrom(game, "INT/MAP2", screen));
    // The same texts stay unchanged here: without a row in the document map they are not
    // localised, and their sum then leads to no file. The second read also has to drop the texts
    // of the first.
    EXPECT_EQ(screen.texts, (Texts{"Plan", "B", "\xE9"})) << "a screen without a document entry";
}

// ---- csv data texts -----------------------------------------------------------------------------

TEST(ScreenCsv, LinesSplitAtCommasWithoutAnEmptyLastField)
{
    struct Case {
        std::string text;
        Rows expected;
    };
    // A line loses one carriage return before its line feed, so "x\r\r\n" keeps the other. Empty
    // lines give no row. An empty field is dropped only at the end, and just once: "a,," keeps "a"
    // and one empty field.
    const std::vector<Case> cases{
        {"1,2,\r\n\n3", {{"1", "2"}, {"3"}}},
        {"", {}},
        {"\n\r\n\n", {}},
        {"a,,b\n", {{"a", "", "b"}}},
        {",", {{""}}},
        {"a,,", {{"a", ""}}},
        {"x\r\r\ny", {{"x\r"}, {"y"}}},
        {" 1 , 2", {{" 1 ", " 2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitCsvLines(c.text), c.expected) << c.text;
}

TEST(ScreenCsv, SectionsComeFromTheFirstThreeDataTexts)
{
    const Texts dataTexts{
        "5,unused\n-2\r\nx\n 7 \n",
        "1,2,3\n4,5,6,7,8\n9,10\n11,,12\n",
        "20,Book one,1\n21,Book two\n22\n23,Book three,0\n24, Spaced ,x\n",
        "not read",
    };
    const auto sections = readScreenCsvSections(dataTexts);
    // The first field of each line counts; "x" has no digits and becomes 0, and the blanks around
    // 7 are ignored.
    EXPECT_EQ(sections.numbers, (std::vector<std::int32_t>{5, -2, 0, 7}));
    // A row needs at least three fields, so "9,10" is left out. A missing fourth field reads as
    // -1, an empty one in the middle as 0, and a fifth is ignored.
    EXPECT_EQ(sections.rows, (std::vector<ScreenCsvRow>{{1, 2, 3, -1}, {4, 5, 6, 7}, {11, 0, 12, -1}}));
    // An entry needs a number and a name, so the line "22" is skipped. The flag is false when the
    // third field is missing, 0 or no number, and the name keeps its blanks.
    EXPECT_EQ(sections.entries, (std::vector<ScreenCsvEntry>{
                                    {20, "Book one", true}, {21, "Book two", false}, {23, "Book three", false}, {24, " Spaced ", false}}));

    EXPECT_EQ(readScreenCsvSections({}), ScreenCsvSections{});
    // Sections whose data text is missing stay empty and do not disturb the ones that are there.
    const auto onlyFirst = readScreenCsvSections(Texts{"3"});
    EXPECT_EQ(onlyFirst.numbers, std::vector<std::int32_t>{3});
    EXPECT_TRUE(onlyFirst.rows.empty() && onlyFirst.entries.empty());
}

TEST(ScreenCsv, NumbersSaturateAtThe32BitRange)
{
    struct Case {
        std::string field;
        std::int32_t expected;
    };
    // 4294967296 would come out as 0 if it wrapped at 32 bits. Digits are read up to the first
    // other character, so "0x10" gives 0, and a sign followed by a blank has no digits after it.
    // The minimum is spelled as a subtraction because 2147483648 does not fit an int.
    const std::vector<Case> cases{
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", -2147483647 - 1},
        {"-99999999999999999999999", -2147483647 - 1},
        {"4294967296", 2147483647},
        {"+12abc", 12},
        {"\t -3", -3},
        {"- 3", 0},
        {"0x10", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // The added ",x" keeps the line from being empty. For the field "" a bare text would have
        // no line at all, and the size check would find no number.
        const auto sections = readScreenCsvSections(Texts{c.field + ",x"});
        ASSERT_EQ(sections.numbers.size(), 1u) << c.field;
        EXPECT_EQ(sections.numbers[0], c.expected) << c.field;
    }
}

} // namespace
} // namespace duskward
