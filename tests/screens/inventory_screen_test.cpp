// The inventory screen's record: loading it for a hero (atlas, list font, backdrop, trace
// profile), what a bad screen file does, the timers, and the frame's quads layer by layer.
#include "inventory_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using inventorytest::InventoryFolder;
using inventorytest::quadsOf;

// Alpha sits in the top byte and red in the lowest, though equal channels hide that here. The item
// count is drawn in this grey, and so is the selected cell's frame in mode Items.
constexpr std::uint32_t kGreyText = 0xFFB4B4B4u;

// Rows lie one after another, 640 pixels each, so (35, 275) is index 176035. An index past the end
// throws through at(), but an x of 640 or more would silently read the next row.
std::uint32_t pixelAt(const std::vector<std::uint32_t>& picture, int x, int y)
{
    return picture.at(static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x));
}

// Builds an opaque word. lightened() takes its result apart again with red in the low byte, so the
// two must agree on the channel order.
std::uint32_t rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return colourWord(255, red, green, blue);
}

// The gradient by the backdrop's rules, worked in doubles.
std::uint32_t gradient(int x, int y)
{
    // The panel runs through its own colours over 320 rows. In its last row, 319, s is 0.996875,
    // and the casts cut 20.97, 20.97 and 24.96 down to 20, 20 and 24. Truncation, not rounding, is
    // what the expected pixels rely on.
    const double s = y / 320.0;
    if (x >= 40 && x <= 399 && y < 320)
        return rgb(static_cast<std::uint32_t>(11 + 10 * s), static_cast<std::uint32_t>(12 + 9 * s),
                   static_cast<std::uint32_t>(13 + 12 * s));
    // Outside the panel the brightness climbs from 0 at the top to 1 at row 304, then falls over
    // the remaining 176 rows. Both branches meet at 304, giving grey 21 and blue 25; at row 479 t
    // is only 1/176, so all channels are back at 1.
    const double t = y < 304 ? y / 304.0 : 1.0 - (y - 304) / 176.0;
    const auto grey = static_cast<std::uint32_t>(1 + 20 * t);
    return rgb(grey, grey, static_cast<std::uint32_t>(1 + 24 * t));
}

// Adds one grid line's light per round, so a crossing of two lines takes times = 2. The brightest
// gradient pixel (21, 21, 25) becomes (107, 107, 127) there, well below the cap of 255. The cap
// keeps a brighter pixel from carrying over into the neighbouring channel.
std::uint32_t lightened(std::uint32_t pixel, int times)
{
    std::uint32_t r = pixel & 0xFF;
    std::uint32_t g = pixel >> 8 & 0xFF;
    std::uint32_t b = pixel >> 16 & 0xFF;
    for (int i = 0; i < times; ++i) {
        r = std::min(255u, r + 43);
        g = std::min(255u, g + 43);
        b = std::min(255u, b + 51);
    }
    return rgb(r, g, b);
}

// Takes the bitmap's first pixel as the colour of the whole piece and forces its alpha to 255, so
// that it compares with an opaque backdrop pixel. A missing or empty bitmap gives 0, whose alpha
// of 0 no opaque pixel can match, so the comparison fails instead of passing by accident.
std::uint32_t bitmapColour(const InventoryScreen& screen, const std::string& name)
{
    const ScreenBitmap* bitmap = screen.screen.findBitmap(name);
    return bitmap && !bitmap->pixels.empty() ? bitmap->pixels[0] | 0xFF000000u : 0;
}

TEST(InventoryScreen, ConstructedRecordIsClosedWithFullLifeAndNoCombineSource)
{
    const InventoryScreen screen;
    EXPECT_FALSE(screen.loaded);
    EXPECT_EQ(screen.hero, -1);
    EXPECT_EQ(screen.life, 100);
    EXPECT_EQ(screen.combineSource, -1);
    // The pulse starts at its upper turning point with a falling step, so the first whole timer
    // step brings it to 247.
    EXPECT_EQ(screen.pulse, 255);
    EXPECT_EQ(screen.pulseStep, -8);
    EXPECT_EQ(screen.mode, InventoryMode::Menu);
    EXPECT_EQ(screen.dialog, InventoryDialog{});
    EXPECT_EQ(screen.dialog.chosenSlot, -1);
}

TEST(InventoryScreen, LoadingPacksWhiteEveryBitmapAndTheListFontsBitmap)
{
    const InventoryFolder folder;
    InventoryScreen screen;
    ASSERT_TRUE(folder.load(screen));
    EXPECT_TRUE(screen.loaded);
    EXPECT_EQ(screen.hero, 0);
    EXPECT_EQ(screen.atlas.width, 2048);
    EXPECT_EQ(screen.atlas.height, 2048);
    // The two extra entries are WHITE at the front and the list font's bitmap at the back. The
    // screen's bitmaps keep their order between them, which is why bitmap i is compared with entry
    // i + 1.
    ASSERT_EQ(screen.atlas.entries.size(), screen.screen.bitmaps.size() + 2);
    EXPECT_EQ(screen.atlas.entries.front(), (AtlasEntry{"WHITE", 1, 1, 2, 2}));
    for (std::size_t i = 0; i < screen.screen.bitmaps.size(); ++i)
        EXPECT_EQ(screen.atlas.entries[i + 1].name, screen.screen.bitmaps[i].name);
    EXPECT_EQ(screen.atlas.entries.back().name, "BMP_C7_ING");
    EXPECT_EQ(screen.listFont.name, "BMP_C7_ING");
    EXPECT_EQ(screen.listLineHeight, kit::kInGameFontHeight);
    EXPECT_EQ(screen.text(20), kit::inventoryText(20));
    // Indices outside the text table, negative or too large, give an empty string rather than an
    // error. itemKind answers such ids with 0 in the same way, the value that item 3 also has.
    EXPECT_EQ(screen.text(-1), "");
    EXPECT_EQ(screen.text(100000), "");
    EXPECT_EQ(screen.itemKind(126), 4);
    EXPECT_EQ(screen.itemKind(94), 1);
    EXPECT_EQ(screen.itemKind(3), 0);
    EXPECT_EQ(screen.itemKind(-1), 0);
    EXPECT_EQ(screen.itemKind(std::numeric_limits<std::int32_t>::max()), 0);
    EXPECT_EQ(screen.backdrop.size(), 640u * 480u);
}

TEST(InventoryScreen, TheSecondHeroReadsItsOwnScreenFile)
{
    // This folder is written for hero 1, so asking for hero 0 must fail and leave hero at -1. The
    // same record then loads hero 1, which shows that a failed load does not spoil it for another
    // try.
    kit::InventoryScreenOptions options;
    options.hero = 1;
    const InventoryFolder folder(options);
    InventoryScreen screen;
    EXPECT_FALSE(folder.load(screen, 0)) << "no INT/invent2";
    EXPECT_EQ(screen.hero, -1);
    ASSERT_TRUE(folder.load(screen, 1));
    EXPECT_EQ(screen.hero, 1);
}

TEST(InventoryScreen, AScreenWithoutFontsOrFileDoesNotLoadAndStaysReset)
{
    kit::InventoryScreenOptions options;
    options.font = false;
    const InventoryFolder folder(options);
    InventoryScreen screen;
    // These two fields are set beforehand because a fresh record would hold the defaults anyway.
    // Only dirty values can show that a failing load resets the record.
    screen.menuRow = 3;
    screen.messageText = "left over";
    EXPECT_FALSE(folder.load(screen));
    EXPECT_FALSE(screen.loaded);
    EXPECT_EQ(screen.hero, -1);
    EXPECT_EQ(screen.menuRow, 0);
    EXPECT_EQ(screen.messageText, "");
    // Building the draw list is allowed on a record that is not loaded; it gives an empty list.
    EXPECT_TRUE(screen.buildDrawList().empty());

    const kit::TempGameFolder empty;
    // The in-game menu of the first folder is passed along, so the empty game folder is the reason
    // for this failure.
    EXPECT_FALSE(screen.load(empty.path().string(), 0, folder.inGameMenu));
    EXPECT_FALSE(screen.loaded);
}

// The list font is optional, unlike the screen's own fonts: loading succeeds without it, and the
// line height and text width fall to 0. Drawing then has to leave the texts out while the item's
// picture still appears.
TEST(InventoryScreen, WithoutTheInGameFontListTextsDrawNothingAndMeasureNothing)
{
    kit::FrontEndOptions frontEnd;
    frontEnd.fonts = false;
    const InventoryFolder folder({}, frontEnd);
    InventoryScreen screen;
    ASSERT_TRUE(folder.load(screen));
    EXPECT_EQ(screen.listLineHeight, 0);
    EXPECT_EQ(screen.listFont.name, "");
    EXPECT_FALSE(screen.findAtlasEntry("BMP_C7_ING"));
    EXPECT_EQ(textWidth(screen.listFont, "100%"), 0.0f);
    screen.items = {{90, 100, "100%"}};
    screen.messageText = "a message";
    screen.messageTime = 5000.0f;
    const std::vector<OverlayQuad> quads = screen.buildDrawList();
    // The item's cell is drawn (DEFAULT, as there is no ITEM_90), its count and the message not.
    EXPECT_EQ(quadsOf(quads, screen, "DEFAULT").size(), 1u);
    // The box is where the message would stand: its first line starts at (52, 280), as
    // TheExaminedTextAndTheMessageAreWrappedOnce checks. Text and time are both set above, so the
    // missing font is what keeps the box empty.
    for (const OverlayQuad& quad : quads)
        EXPECT_FALSE(quad.y >= 280.0f && quad.y < 300.0f && quad.x >= 52.0f && quad.x < 392.0f)
            << "a quad of the message at " << quad.x << ", " << quad.y;
}

TEST(InventoryScreen, TheBackdropIsTheGradientTheGridAndThePiecesOpaquePixels)
{
    const InventoryFolder folder;
    InventoryScreen screen;
    ASSERT_TRUE(folder.load(screen));
    const std::vector<std::uint32_t>& picture = screen.backdrop;
    struct Case {
        const char* what;
        int x;
        int y;
        std::uint32_t want;
    };
    // The expected colour starts from gradient() at the same point, so the base follows the
    // panel's borders. Point (40, 120) is in the panel's first column: s is 0.375, the base is
    // (14, 15, 17), and one line makes it (57, 58, 68). Points such as (210, 310) lie off the grid
    // lines to show the bare gradient.
    const Case cases[] = {
        {"the panel's gradient", 210, 310, gradient(210, 310)},
        {"the panel's top", 100, 0, gradient(100, 0)},
        {"the panel's last row", 390, 319, gradient(390, 319)},
        {"below the panel", 390, 321, gradient(390, 321)},
        {"left of the panel", 20, 100, gradient(20, 100)},
        {"right of the panel", 420, 250, gradient(420, 250)},
        {"the brightest row", 425, 304, gradient(425, 304)},
        {"the bottom", 425, 479, gradient(425, 479)},
        {"a vertical line from the top", 0, 100, lightened(gradient(0, 100), 1)},
        {"a vertical line right of the panel", 600, 10, lightened(gradient(600, 10), 1)},
        {"no line in the panel above row 304", 80, 100, gradient(80, 100)},
        {"a vertical line below row 304", 80, 450, lightened(gradient(80, 450), 1)},
        {"a horizontal line left of the panel", 20, 80, lightened(gradient(20, 80), 1)},
        {"a horizontal line right of the panel", 500, 200, lightened(gradient(500, 200), 1)},
        {"a horizontal line's end at x 40", 40, 120, lightened(gradient(40, 120), 1)},
        {"no horizontal line in the panel", 200, 120, gradient(200, 120)},
        {"a crossing left of the panel", 0, 40, lightened(gradient(0, 40), 2)},
        {"a crossing below the panel", 80, 320, lightened(gradient(80, 320), 2)},
        {"a crossing right of the panel", 600, 440, lightened(gradient(600, 440), 2)},
        {"BMP_COIN over the gradient", 35, 275, bitmapColour(screen, "BMP_COIN")},
        {"BMP_COIN2", 379, 285, bitmapColour(screen, "BMP_COIN2")},
        {"BMP_V", 32, 0, bitmapColour(screen, "BMP_V")},
        {"BMP_V2", 401, 249, bitmapColour(screen, "BMP_V2")},
        {"the first BMP_H", 86, 304, bitmapColour(screen, "BMP_H")},
        {"the second BMP_H", 319, 313, bitmapColour(screen, "BMP_H")},
        {"between the two BMP_H", 205, 310, gradient(205, 310)},
        {"a vertical line between the two BMP_H", 200, 310, lightened(gradient(200, 310), 1)},
        {"the lifebar's opaque band", 443, 32 + 3, bitmapColour(screen, "BMP_LIFEBAR")},
        {"the lifebar's clear pixel keeps the gradient", 443, 32 + 2, gradient(443, 34)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelAt(picture, c.x, c.y), c.want) << c.what << " at " << c.x << ", " << c.y;
    // ASSERT stops at the first bad pixel; EXPECT could report up to 307200 failures.
    for (const std::uint32_t pixel : picture)
        ASSERT_EQ(pixel >> 24, 255u);
}

TEST(InventoryScreen, TheTraceProfileFollowsTheLifebarsOpaqueRows)
{
    const InventoryFolder folder;
    InventoryScreen screen;
    ASSERT_TRUE(folder.load(screen));
    // The profile has 157 columns. Column i is drawn at x 443 + i and reads the lifebar's column i
    // + 3. Rows are screen rows, hence the 32 added to the band's top, and the lower end is capped
    // at 89.
    for (std::int32_t i = 0; i < 157; ++i) {
        const std::int32_t top = kit::lifebarBandTop(i + 3);
        EXPECT_EQ(screen.traceTop[static_cast<std::size_t>(i)], static_cast<float>(32 + top)) << i;
        EXPECT_EQ(screen.traceBottom[static_cast<std::size_t>(i)],
                  static_cast<float>(std::min(32 + top + kit::kLifebarBandHeight, 89)))
            << i;
    }

    // The same record is loaded again from a folder without pieces. The new profile must replace
    // the old one, and with no lifebar to follow it spans the full height from 32 to 89 in all
    // columns.
    kit::InventoryScreenOptions options;
    options.pieces = false;
    const InventoryFolder bare(options);
    ASSERT_TRUE(bare.load(screen));
    for (std::size_t i = 0; i < 157; ++i) {
        EXPECT_EQ(screen.traceTop[i], 32.0f);
        EXPECT_EQ(screen.traceBottom[i], 89.0f);
    }
    EXPECT_EQ(pixelAt(screen.backdrop, 35, 275), gradient(35, 275)) << "no pieces";
}

TEST(InventoryScreen, LifeGivesTheHealthIndexAndTheSweepsStep)
{
    struct Case {
        std::int32_t life;
        std::int32_t index;
        std::int32_t step;
    };
    // The lives stand on both sides of the borders: 100 and above give index 0, 76 to 99 index 1,
    // 26 to 75 index 2, and 25 or less index 3. Lives above 100 and below 0 fall into the end
    // groups. Indices 0 and 1 share the sweep step 2.
    for (const Case& c : {Case{150, 0, 2}, Case{100, 0, 2}, Case{99, 1, 2}, Case{76, 1, 2}, Case{75, 2, 3},
                          Case{26, 2, 3}, Case{25, 3, 4}, Case{0, 3, 4}, Case{-40, 3, 4}}) {
        EXPECT_EQ(inventoryHealthIndex(c.life), c.index) << c.life;
        // A fresh record per case starts the sweep at 0, and 16.7 ms completes exactly one step of
        // 16.67 ms. The sweep afterwards is therefore the step itself.
        InventoryScreen screen;
        screen.life = c.life;
        EXPECT_FALSE(screen.tick(16.7f));
        EXPECT_EQ(screen.sweep, c.step) << c.life;
    }
}

TEST(InventoryScreen, TheTimersRunInWholeStepsAndTheSweepWrapsPast314)
{
    InventoryScreen screen;
    // 10 ms is less than a step, so nothing moves and the time is kept. The second 10 ms makes 20:
    // one step runs and about 3.33 ms stay in tickRemainder for the next frame.
    EXPECT_FALSE(screen.tick(10.0f));
    EXPECT_EQ(screen.sweep, 0);
    EXPECT_EQ(screen.pulse, 255);
    EXPECT_FALSE(screen.tick(10.0f));
    EXPECT_EQ(screen.sweep, 2);
    EXPECT_EQ(screen.pulse, 247);
    EXPECT_NEAR(screen.tickRemainder, 20.0f - 16.666666f, 1e-3f);
    EXPECT_EQ(screen.rowGlow[0], 8) << "the menu's row 0";
    EXPECT_EQ(screen.rowGlow[1], 0);

    // With step 2 the sweep goes from 312 to 314, which still counts as inside. The next step
    // would give 316, so it returns to 0, and tick reports that wrap by returning true.
    screen.sweep = 312;
    screen.tickRemainder = 0.0f;
    EXPECT_FALSE(screen.tick(16.7f));
    EXPECT_EQ(screen.sweep, 314);
    EXPECT_TRUE(screen.tick(16.7f));
    EXPECT_EQ(screen.sweep, 0);

    // The pulse turns at 64 and at 255.
    screen.pulse = 70;
    // From 70 the step leads to 62, which is held at 64 while the direction flips. Likewise 250 +
    // 8 = 258 is held at 255 below, so the pulse never leaves its range.
    screen.pulseStep = -8;
    screen.tick(16.7f);
    EXPECT_EQ(screen.pulse, 64);
    EXPECT_EQ(screen.pulseStep, 8);
    screen.pulse = 250;
    screen.tick(16.7f);
    EXPECT_EQ(screen.pulse, 255);
    EXPECT_EQ(screen.pulseStep, -8);

    // The glow follows the action selection in mode Actions and fades elsewhere.
    screen.mode = InventoryMode::Actions;
    screen.actionSelection = 2;
    // The selected row 2 jumps straight to 8, while the others lose 1 per step and stop at 0: 8
    // becomes 7, 3 becomes 2, 1 becomes 0.
    screen.rowGlow = {8, 3, 0, 1, 0, 0, 0, 8};
    screen.tick(16.7f);
    EXPECT_EQ(screen.rowGlow, (std::array<std::int32_t, 8>{7, 2, 8, 0, 0, 0, 0, 7}));

    // Bad times count as none.
    const InventoryScreen before = [&] {
        // Only the sweep is carried over, as it is the one value compared after the bad times.
        InventoryScreen copy;
        copy.sweep = screen.sweep;
        return copy;
    }();
    screen.tickRemainder = 0.0f;
    EXPECT_FALSE(screen.tick(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(screen.tick(-100.0f));
    EXPECT_EQ(screen.sweep, before.sweep);
}

TEST(InventoryScreen, AMessageOf5000MsGoesWithTheFrameThatReaches5000Ms)
{
    InventoryScreen screen;
    screen.messageText = "taken";
    screen.messageTime = 5000.0f;
    // 49 frames of 100 ms make 4900 ms, so the text must still be there. The 50th frame reaches
    // exactly 5000, and reaching the limit is enough to clear it.
    for (int frame = 0; frame < 49; ++frame)
        screen.tick(100.0f);
    EXPECT_EQ(screen.messageText, "taken");
    screen.tick(100.0f);
    EXPECT_EQ(screen.messageText, "");
}

class InventoryDrawing : public ::testing::Test {
protected:
    // The tests start from a record loaded for hero 0 and then set its fields directly. A failed
    // ASSERT here keeps the test body from running on an unloaded record.
    void SetUp() override { ASSERT_TRUE(folder.load(screen)); }

    // The trace's quads: those one pixel wide.
    std::vector<OverlayQuad> traceQuads()
    {
        // The draw list is built anew on each call, so a test can change sweep or life and call
        // again to see the effect.
        std::vector<OverlayQuad> found;
        for (const OverlayQuad& quad : screen.buildDrawList())
            if (quad.onePixelWide)
                found.push_back(quad);
        return found;
    }

    InventoryFolder folder;
    InventoryScreen screen;
};

TEST_F(InventoryDrawing, NoTraceAtSweep0AndTheLast20ColumnsAtSweep200)
{
    screen.sweep = 0;
    EXPECT_TRUE(traceQuads().empty());

    screen.sweep = 200;
    const std::vector<OverlayQuad> trace = traceQuads();
    ASSERT_EQ(trace.size(), 20u);
    for (std::size_t k = 0; k < trace.size(); ++k) {
        // The strength 4 * (i - 200) + 256 is 0 at column 136, so the visible tail begins at 137
        // with 4. It ends at 156, the last column, with 80, which makes 20 quads. Integer division
        // turns the last colour into (10, 58, 67) and the first one's red into 0.
        const std::int32_t i = 137 + static_cast<std::int32_t>(k);
        const auto column = static_cast<std::size_t>(i);
        EXPECT_EQ(trace[k].x, 443.0f + static_cast<float>(i));
        EXPECT_EQ(trace[k].y, screen.traceTop[column]);
        EXPECT_EQ(trace[k].width, 1.0f);
        EXPECT_EQ(trace[k].height, screen.traceBottom[column] - screen.traceTop[column]);
        const auto a = static_cast<std::uint32_t>(4 * (i - 200) + 256);
        EXPECT_EQ(trace[k].colour, colourWord(128, 35 * a / 255, 188 * a / 255, 215 * a / 255)) << i;
    }
    EXPECT_LT(trace.front().colour & 0xFF, trace.back().colour & 0xFF) << "brightest next to the sweep";

    // Life 25: red.
    screen.life = 25;
    EXPECT_EQ(traceQuads().back().colour, colourWord(128, 255 * 80 / 255, 0, 0));
}

TEST_F(InventoryDrawing, PortraitAndHealthStateFollowHeroAndLife)
{
    struct Case {
        std::int32_t life;
        const char* state;
    };
    for (const Case& c : {Case{100, "BMP_LIFE_STATE_1"}, Case{99, "BMP_LIFE_STATE_2"}, Case{75, "BMP_LIFE_STATE_3"},
                          Case{25, "BMP_LIFE_STATE_4"}}) {
        screen.life = c.life;
        const std::vector<OverlayQuad> quads = screen.buildDrawList();
        const std::vector<OverlayQuad> state = quadsOf(quads, screen, c.state);
        ASSERT_EQ(state.size(), 1u) << c.life;
        EXPECT_EQ(std::pair(state[0].x, state[0].y), std::pair(420.0f, 20.0f));
        const std::vector<OverlayQuad> portrait = quadsOf(quads, screen, "BMP_HARROWELL");
        ASSERT_EQ(portrait.size(), 1u);
        EXPECT_EQ(std::pair(portrait[0].x, portrait[0].y), std::pair(516.0f, 2.0f));
        EXPECT_EQ(portrait[0].colour, 0xFFFFFFFFu);
    }
    // Changing hero alone swaps the portrait without loading again, so the loaded screen must
    // already hold both heroes' portraits.
    screen.hero = 1;
    EXPECT_EQ(quadsOf(screen.buildDrawList(), screen, "BMP_MIREVA").size(), 1u);
}

TEST_F(InventoryDrawing, GridCellsLieTwoToARowInRow0AndFiveInTheOthers)
{
    // Looks an item's picture up by its bitmap name in a newly built list, so the ids used here
    // need bitmaps of their own; an item without one would be drawn as DEFAULT and not be found.
    const auto cellsOf = [this](std::int32_t item) {
        const std::string name = "ITEM_" + std::to_string(item);
        return quadsOf(screen.buildDrawList(), screen, name);
    };
    screen.menuRow = 0;
    screen.mode = InventoryMode::Items;
    screen.items = {{2, 1, "1"}, {79, 1, "1"}, {86, 1, "1"}, {94, 1, "N/A"}, {110, 1, "1"}};
    const std::vector<std::pair<float, float>> wide{{61, 20}, {193, 20}, {61, 86}, {193, 86}, {61, 152}};
    for (std::size_t k = 0; k < screen.items.size(); ++k) {
        const auto cells = cellsOf(screen.items[k].item);
        ASSERT_EQ(cells.size(), 1u) << k;
        EXPECT_EQ(std::pair(cells[0].x, cells[0].y), wide[k]) << k;
        EXPECT_EQ(cells[0].width, static_cast<float>(kit::kWideItemWidth));
        EXPECT_EQ(cells[0].colour, k == 0 ? 0xFFFFFFFFu : 0xFFC7C7C7u);
    }

    kit::InventoryScreenOptions options;
    for (std::int32_t id = 200; id < 207; ++id)
        options.kinds[id] = 4;
    const InventoryFolder tools(options);
    // Loading empties the item list and resets the selection fields, so menuRow and mode must be
    // set after it. The seven items pushed below are then the whole list and match the seven
    // places in narrow.
    ASSERT_TRUE(tools.load(screen));
    screen.menuRow = 1;
    screen.mode = InventoryMode::Menu;
    for (std::int32_t id = 200; id < 207; ++id)
        screen.items.push_back({id, 1, ""});
    const std::vector<std::pair<float, float>> narrow{{61, 20},  {127, 20}, {193, 20}, {259, 20},
                                                      {325, 20}, {61, 86},  {127, 86}};
    for (std::size_t k = 0; k < screen.items.size(); ++k) {
        const auto cells = cellsOf(screen.items[k].item);
        ASSERT_EQ(cells.size(), 1u) << k;
        EXPECT_EQ(std::pair(cells[0].x, cells[0].y), narrow[k]) << k;
        EXPECT_EQ(cells[0].colour, 0xFFC7C7C7u) << "nothing is selected in the menu";
    }
}

TEST_F(InventoryDrawing, AnItemWithoutItsBitmapShowsDefaultAndWithNeitherAnEmptyCellWithCountAndFrame)
{
    screen.menuRow = 1;
    screen.mode = InventoryMode::Actions;
    screen.items = {{300, 12, "12"}};
    screen.itemSelection = 0;
    std::vector<OverlayQuad> quads = screen.buildDrawList();
    const std::vector<OverlayQuad> fallback = quadsOf(quads, screen, "DEFAULT");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(std::pair(fallback[0].x, fallback[0].y), std::pair(61.0f, 20.0f));
    EXPECT_EQ(fallback[0].width, static_cast<float>(kit::kDefaultItemSide));

    kit::InventoryScreenOptions options;
    // Without marks the folder has no DEFAULT bitmap either, so the cell has no picture to fall
    // back on. The count and the frame must not depend on one.
    options.marks = false;
    const InventoryFolder bare(options);
    ASSERT_TRUE(bare.load(screen));
    screen.menuRow = 1;
    screen.mode = InventoryMode::Actions;
    screen.items = {{300, 12, "12"}};
    quads = screen.buildDrawList();
    EXPECT_TRUE(quadsOf(quads, screen, "DEFAULT").empty());
    // The count "12" right-aligned in the 64 x 64 cell: two block glyphs of 8, ending 2 pixels
    // before the cell's right edge, the line's height and 2 above its bottom.
    const float lineHeight = static_cast<float>(kit::kInGameFontHeight);
    const float countX = 60.0f + 64.0f - 16.0f - 2.0f;
    const float countY = 20.0f + 64.0f - lineHeight - 2.0f;
    const auto count = std::count_if(quads.begin(), quads.end(), [&](const OverlayQuad& q) {
        return (q.x == countX || q.x == countX + 8.0f) && q.y == countY && q.colour == kGreyText;
    });
    EXPECT_EQ(count, 2);
    // The bracket frame of the selected cell at (59, 19), 66 x 65, white in mode Actions.
    const auto frameQuads = [&](std::uint32_t colour) {
        std::vector<std::pair<float, float>> found;
        for (const OverlayQuad& q : quads)
            if (q.colour == colour && ((q.width == 1.0f && q.height == 65.0f) || (q.width == 6.0f && q.height == 1.0f)))
                found.push_back({q.x, q.y});
        std::sort(found.begin(), found.end());
        return found;
    };
    // Two uprights stand at x 59 and 59 + 66 - 1 = 124. Four short strokes start at x 59 or 59 +
    // 66 - 6 = 119, in rows 19 and 19 + 65 - 1 = 83. (59, 19) appears twice because an upright and
    // a stroke both begin there.
    EXPECT_EQ(frameQuads(0xFFFFFFFFu),
              (std::vector<std::pair<float, float>>{{59, 19}, {59, 19}, {59, 83}, {119, 19}, {119, 83}, {124, 19}}));
    screen.mode = InventoryMode::Items;
    quads = screen.buildDrawList();
    EXPECT_EQ(frameQuads(kGreyText).size(), 6u) << "grey in mode Items";
}

TEST_F(InventoryDrawing, MenuLinesSlideWithTheirGlowAndTheSelectedOneLightsItsBar)
{
    screen.mode = InventoryMode::Menu;
    screen.menuRow = 1;
    screen.rowGlow = {0, 8, 3, 0, 0, 0, 0, 0};
    const std::vector<OverlayQuad> quads = screen.buildDrawList();
    // The bars: the quads of WHITE that reach the picture's right edge.
    std::vector<OverlayQuad> bars;
    // The bars are told from other WHITE quads by their shared lower right corner (640, 480). As
    // they all reach the bottom, the lower ones overlap those above, so the list's order matters.
    for (const OverlayQuad& quad : quadsOf(quads, screen, "WHITE"))
        if (quad.x + quad.width == 640.0f && quad.y + quad.height == 480.0f)
            bars.push_back(quad);
    ASSERT_EQ(bars.size(), 4u);
    // A line moves left by 2 pixels per unit of glow: 446 - 2 * 8 = 430 and 446 - 2 * 3 = 440. Row
    // 2 still glows but has no bright right end, since that follows the selection and not the
    // glow.
    const float glowX[4] = {446.0f, 430.0f, 440.0f, 446.0f};
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(bars[j].x, glowX[j]) << j;
        EXPECT_EQ(bars[j].y, 199.0f + 40.0f * static_cast<float>(j)) << j;
        EXPECT_EQ(bars[j].colour, 0xFF090A0Bu);
        EXPECT_EQ(bars[j].rightColour, j == 1 ? 0xFFB8C2C4u : 0xFF090A0Bu) << j;
    }
    EXPECT_EQ(quadsOf(quads, screen, "BMP_LINE_SELECTION").size(), 1u);
    EXPECT_EQ(quadsOf(quads, screen, "BMP_LINE_NOSELECTION").size(), 3u);
}

TEST_F(InventoryDrawing, ActionLinesAreActiveOnlyInModeActions)
{
    screen.menuRow = 1;
    screen.items = {{126, 5, "5"}};
    screen.actions = {InventoryAction::Use, InventoryAction::Examine, InventoryAction::Combine,
                      InventoryAction::Separate};
    screen.actionSelection = 2;
    // actionSelection is already 2 here, yet no line may be lit until the mode is Actions.
    screen.mode = InventoryMode::Items;
    EXPECT_EQ(quadsOf(screen.buildDrawList(), screen, "BMP_LINE_SELECTION").size(), 0u);
    screen.mode = InventoryMode::Actions;
    const std::vector<OverlayQuad> quads = screen.buildDrawList();
    const std::vector<OverlayQuad> lit = quadsOf(quads, screen, "BMP_LINE_SELECTION");
    ASSERT_EQ(lit.size(), 1u);
    // Lines are 40 pixels apart, so selection 2 lies 80 below the first, and its bitmap starts 4
    // pixels above the text line.
    EXPECT_EQ(lit[0].y, 240.0f + 80.0f - 4.0f);
    EXPECT_EQ(quadsOf(quads, screen, "BMP_LINE_NOSELECTION").size(), 3u);
}

TEST_F(InventoryDrawing, TheDialogDrawsOnlyItsTitleLinesAndTexts)
{
    screen.mode = InventoryMode::Dialog;
    screen.items = {{126, 5, "5"}};
    screen.dialog.title = "SAVE";
    screen.dialog.lines = {"AB", "CD", "EF"};
    screen.dialog.selected = 1;
    screen.dialog.texts = {"X", ""};
    const std::vector<OverlayQuad> quads = screen.buildDrawList();
    EXPECT_TRUE(quadsOf(quads, screen, "ITEM_126").empty());
    const auto at = [&](float x, float y) {
        // Finds the first quad whose corner is exactly at the point, which is where a text's first
        // glyph begins. The ASSERT_NE before each use stops the test before the end iterator could
        // be read.
        return std::find_if(quads.begin(), quads.end(), [&](const OverlayQuad& q) { return q.x == x && q.y == y; });
    };
    const float line = static_cast<float>(kit::kInGameFontHeight);
    ASSERT_NE(at(60, 20), quads.end());
    EXPECT_EQ(at(60, 20)->colour, 0xFF808080u);
    ASSERT_NE(at(60, 20 + line), quads.end());
    EXPECT_EQ(at(60, 20 + line)->colour, 0xFFFFFFFFu);
    ASSERT_NE(at(416, 160), quads.end());
    EXPECT_EQ(at(416, 160)->colour, 0xFF0000BDu);
    ASSERT_NE(at(32, 332), quads.end());
    EXPECT_EQ(at(32, 332)->colour, 0xFFB4A8A8u);
}

TEST_F(InventoryDrawing, CaptionsAndBitmapNamesOfAnyItemIdDoNotOverflow)
{
    screen.menuRow = 1;
    screen.mode = InventoryMode::Items;
    // A caption's text number is the item id plus 215, which would overflow for the largest 32-bit
    // id. Ids -215 and -216 lead to text 0 and to -1, just outside the table. None has a bitmap,
    // so DEFAULT must appear once for each.
    for (const std::int32_t id :
         {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), -215, -216, -1}) {
        screen.items = {{id, std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
        screen.itemSelection = 0;
        const std::vector<OverlayQuad> quads = screen.buildDrawList();
        EXPECT_EQ(quadsOf(quads, screen, "DEFAULT").size(), 1u) << id;
    }
    // Item 0's caption is text 215.
    screen.items = {{0, 1, ""}};
    const std::vector<OverlayQuad> quads = screen.buildDrawList();
    // Spaces produce no quad, so the glyphs are compared with the caption's other characters. The
    // count looks at row 340 alone and therefore needs the caption to fit on one line.
    const std::size_t glyphs = std::count_if(
        quads.begin(), quads.end(), [](const OverlayQuad& q) { return q.y == 340.0f && q.colour == 0xFFFFFFFFu; });
    const std::string caption = kit::inventoryText(215);
    EXPECT_EQ(glyphs,
              static_cast<std::size_t>(std::count_if(caption.begin(), caption.end(), [](char c) { return c != ' '; })));
}

TEST_F(InventoryDrawing, TheExaminedTextAndTheMessageAreWrappedOnce)
{
    screen.mode = InventoryMode::Message;
    screen.examineText = "first second";
    screen.messageText = "note";
    screen.messageTime = 5000.0f;
    std::vector<OverlayQuad> quads = screen.buildDrawList();
    // Building the draw list leaves the wrapped lines in screen.frame, where they can be read
    // afterwards. Both texts are short enough to stay on one line.
    ASSERT_EQ(screen.frame.examine.lines, (std::vector<std::string>{"first second"}));
    ASSERT_EQ(screen.frame.message.lines, (std::vector<std::string>{"note"}));
    const auto startsAt = [&](float x, float y) {
        return std::any_of(quads.begin(), quads.end(), [&](const OverlayQuad& q) { return q.x == x && q.y == y; });
    };
    EXPECT_TRUE(startsAt(40, 340));
    EXPECT_TRUE(startsAt(52, 280));
    EXPECT_TRUE(startsAt(448, 200)) << "the heading of mode Message";
    // The kept lines must not outlive their text: after this change the next build has to wrap
    // again, or the old words would still be shown.
    screen.examineText = "other";
    quads = screen.buildDrawList();
    EXPECT_EQ(screen.frame.examine.lines, (std::vector<std::string>{"other"}));
}

} // namespace
} // namespace duskward
