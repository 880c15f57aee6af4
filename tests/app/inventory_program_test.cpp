// The inventory screen in the game program, run with the scripted test driver on the kit's start
// folder, front end and inventory screen: New Game leads into level 1 with the first hero's
// starting items; Tab opens the inventory on the weapons' row, whose items show their bitmaps in
// the grid over the backdrop; Down, Return, Return, Return use the save item of the tools' row,
// Return on the first free slot saves the game into slot 0 at the cost of one save item; Return,
// Escape and Escape lead back to the game view.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "data/screen_file.h"
#include "kit/front_end_writer.h"
#include "kit/inventory_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<double, 3>;

constexpr auto kRunTimeout = 180s;

Rgb rgbOf(std::uint32_t pixel, double scale = 1.0)
{
    return {(pixel & 0xFF) * scale, (pixel >> 8 & 0xFF) * scale, (pixel >> 16 & 0xFF) * scale};
}

void expectNear(const kit::Picture& shot, double x, double y, const Rgb& want, const std::string& what)
{
    const std::array<int, 3> got = pictureRgb(shot, x + 0.5, y + 0.5);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::fabs(got[c] - want[c]), 3.0)
            << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2] << " instead of "
            << want[0] << " " << want[1] << " " << want[2];
}

// The backdrop's gradient outside the panel and inside it.
Rgb outsideGradient(int y)
{
    const double t = y < 304 ? y / 304.0 : 1.0 - (y - 304) / 176.0;
    const double grey = std::floor(1 + 20 * t);
    return {grey, grey, std::floor(1 + 24 * t)};
}
Rgb panelGradient(int y)
{
    const double s = y / 320.0;
    return {std::floor(11 + 10 * s), std::floor(12 + 9 * s), std::floor(13 + 12 * s)};
}

// The pairs of the save's items line: "items", the count, then item and count of each.
std::vector<std::pair<int, int>> savedItems(const std::string& save)
{
    std::istringstream lines(save);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword != "items")
            continue;
        std::vector<std::pair<int, int>> items;
        int count = 0;
        words >> count;
        for (int i = 0; i < count; ++i) {
            std::pair<int, int> item;
            words >> item.first >> item.second;
            items.push_back(item);
        }
        return items;
    }
    return {};
}

TEST(InventoryProgram, TheInventoryShowsTheItemsSavesFromItsDialogAndGivesTheGameViewBack)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    kit::writeFrontEnd(copy.temp(), "Game");
    kit::writeInventoryScreen(copy.temp(), "Game");

    // New Game with the first hero (no movies: each list ends at once) and the start fade; Tab
    // opens the inventory; Down to the tools' row, Return to its items, Return to the save item's
    // actions, Return on Use opens the save dialog, Return on its first free slot saves; Return
    // after the result, Escape to the menu and Escape back to the game.
    const std::string commands = "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS game\n"
                                 "P Tab\nW 2000\nS inventory\n"
                                 "P Down\nW 600\nP Return\nW 600\nP Return\nW 600\nP Return\nW 1000\nS dialog\n"
                                 "P Return\nW 1500\nS saved\n"
                                 "P Return\nW 600\nP Escape\nW 600\nP Escape\nW 2500\nS back\nQ\n";
    ProgramRun run = startScriptedGame(copy, commands);
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0);

    const std::string log = readText(copy.userData() / "play.log");
    const std::size_t opened = log.find("inventory opened for hero 0: 7 items in row 0");
    const std::size_t saved = log.find("game saved as save00");
    const std::size_t closed = log.find("inventory closed");
    ASSERT_NE(opened, std::string::npos) << log;
    ASSERT_NE(saved, std::string::npos) << log;
    ASSERT_NE(closed, std::string::npos) << log;
    EXPECT_LT(opened, saved);
    EXPECT_LT(saved, closed);

    // The save holds the save item with one used up.
    const std::vector<std::pair<int, int>> items = savedItems(readText(copy.userData() / "save00.sav"));
    EXPECT_NE(std::find(items.begin(), items.end(), std::pair{126, 4}), items.end())
        << readText(copy.userData() / "save00.sav");

    expectViewPicture(copy.folder() / "shot-game.bmp", kit::startViewColour);
    expectViewPicture(copy.folder() / "shot-back.bmp", kit::startViewColour);

    // The inventory on the weapons' row: the backdrop where nothing covers it, and the seven
    // starting items of kinds 1 and 2 two to a row from (60, 20), each bitmap one pixel in and
    // dimmed to 199 / 255 while the menu has no selection in the grid.
    ScreenFile inventoryFile;
    ASSERT_TRUE(readScreenFile((copy.folder() / "Game").string(), "INT/invent2", inventoryFile));
    const auto colourOf = [&inventoryFile](const std::string& name) {
        const ScreenBitmap* bitmap = inventoryFile.findBitmap(name);
        return bitmap && !bitmap->pixels.empty() ? bitmap->pixels[0] : 0u;
    };
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-inventory.bmp", shot));
    expectNear(shot, 20, 100, outsideGradient(100), "the gradient left of the panel");
    expectNear(shot, 300, 410, outsideGradient(410), "the gradient below the panel");
    expectNear(shot, 205, 310, panelGradient(310), "the panel's gradient");
    // A grid line is one picture pixel wide, so the scaled frame mixes a little of its neighbours
    // in: it stands well above the gradient beside it.
    const Rgb beside = outsideGradient(100);
    const std::array<int, 3> lineRgb = pictureRgb(shot, 0.5, 100.5);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_GE(lineRgb[c], beside[c] + 30) << "the grid line at x 0, channel " << c;
    expectNear(shot, 38, 278, rgbOf(colourOf("BMP_COIN")), "the coin piece");
    const std::array<int, 7> rowZero{2, 79, 86, 94, 110, 111, 114};
    for (std::size_t k = 0; k < rowZero.size(); ++k) {
        const double x = 60 + 132 * static_cast<double>(k % 2) + 1;
        const double y = 20 + 66 * static_cast<double>(k / 2);
        const std::string name = "ITEM_" + std::to_string(rowZero[k]);
        expectNear(shot, x + 40, y + 20, rgbOf(colourOf(name), 199.0 / 255.0), name);
    }

    // The save dialog's title, text 59 in the screen's block font, deep red at (416, 160).
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-dialog.bmp", shot));
    expectNear(shot, 419, 167, Rgb{0xBD, 0, 0}, "the dialog's title");

    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-saved.bmp", shot));
    expectNear(shot, 205, 310, panelGradient(310), "the panel's gradient behind the result");
}

} // namespace
} // namespace duskward::test
