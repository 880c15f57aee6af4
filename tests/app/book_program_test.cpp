// The book reader and the inventory's item models in the game program, run with the scripted
// test driver on the kit's start folder, front end, inventory screen, the first hero's notebook
// and an item file of texts and a model: New Game, Tab, Down, Down and Return open the notebook,
// its two frame pieces side by side; Return closes it onto the inventory's backdrop; Up, Up and
// three Returns examine the first item of the weapons' row, whose model stands turned over the
// backdrop at (220, 140).
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "data/rgba_image.h"
#include "kit/book_writer.h"
#include "kit/front_end_writer.h"
#include "kit/inventory_writer.h"
#include "kit/item_file_writer.h"
#include "kit/picture_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 180s;
// The first item of the weapons' row among the first hero's starting items.
constexpr std::int32_t kExaminedItem = 2;

std::array<int, 3> rgbOf(std::uint32_t pixel)
{
    return {static_cast<int>(pixel & 0xFF), static_cast<int>(pixel >> 8 & 0xFF), static_cast<int>(pixel >> 16 & 0xFF)};
}

int difference(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

TEST(BookProgram, TheNotebookOpensFromTheInventoryAndAnExaminedItemStandsOverItsBackdrop)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    kit::writeFrontEnd(copy.temp(), "Game");
    kit::writeInventoryScreen(copy.temp(), "Game");
    kit::writeBookScreen(copy.temp(), "Game/INT/ntbk2", std::vector<std::string>{"a noted text"});
    const std::vector<std::string> texts = {"A green block", "You take the block."};
    copy.temp().write("Game/item/IT3D_" + std::to_string(kExaminedItem),
                      kit::itemFile(texts, {kit::blockObject(40, 40, kit::rgb565(0, 63, 0))}));

    // New Game with the first hero and the start fade; Tab opens the inventory on row 0; Down,
    // Down to the notebook's row and Return opens it; Return closes it; Up, Up to the weapons'
    // row, Return to its items, Return to the first item's actions, Return on Examine.
    const std::string commands = "W 1500\nP Return\nW 1000\nP Return\nW 6000\n"
                                 "P Tab\nW 2000\nP Down\nW 600\nP Down\nW 600\nP Return\nW 1500\nS book\n"
                                 "P Return\nW 1500\nS back\n"
                                 "P Up\nW 600\nP Up\nW 600\nP Return\nW 600\nP Return\nW 600\nP Return\nW 1500\nS examined\n"
                                 "P Escape\nW 600\nP Escape\nW 600\nP Escape\nW 1500\nQ\n";
    ProgramRun run = startScriptedGame(copy, commands);
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0);
    const std::string log = readText(copy.userData() / "play.log");
    EXPECT_EQ(log.find("not shown"), std::string::npos) << log;

    // The notebook's one framed page: BMP_LEFT from (0, 0), BMP_RIGHT from (512, 0).
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-book.bmp", shot));
    const std::array<int, 3> left = rgbOf(argb1555ToRgba(kit::kBookLeftColour));
    const std::array<int, 3> right = rgbOf(argb1555ToRgba(kit::kBookRightColour));
    for (const auto& [x, y] : {std::pair{4.0, 4.0}, {500.0, 20.0}, {10.0, 470.0}, {300.0, 300.0}})
        EXPECT_LE(difference(pictureRgb(shot, x, y), left), 9) << x << "," << y;
    for (const auto& [x, y] : {std::pair{520.0, 4.0}, {630.0, 240.0}, {600.0, 470.0}})
        EXPECT_LE(difference(pictureRgb(shot, x, y), right), 9) << x << "," << y;

    // Closed: the inventory's backdrop again, where its items do not cover it (its gradient
    // left of the panel), and no frame piece left over.
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-back.bmp", shot));
    const std::array<int, 3> backdrop = pictureRgb(shot, 20.5, 100.5);
    EXPECT_LE(backdrop[0], 30) << backdrop[0];
    EXPECT_GT(difference(pictureRgb(shot, 300.0, 300.0), left), 60);

    // Examined: the green block stands over the backdrop at (220, 140), where the backdrop alone
    // shows in the closed screen.
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-examined.bmp", shot));
    const std::array<int, 3> middle = pictureRgb(shot, 220.5, 140.5);
    EXPECT_GT(middle[1], middle[0] + 10) << middle[0] << " " << middle[1] << " " << middle[2];
    EXPECT_GT(middle[1], middle[2] + 10) << middle[0] << " " << middle[1] << " " << middle[2];
    kit::Picture closed;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-back.bmp", closed));
    EXPECT_GT(difference(middle, pictureRgb(closed, 220.5, 140.5)), 20);
}

} // namespace
} // namespace duskward::test
