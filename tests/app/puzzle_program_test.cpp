// The puzzle screen in the game program, run with the scripted test driver on the kit's puzzle
// folder: level 1's enter script asks for "\puzzle\test", whose picture (a sprite, a quad, a
// text and a lit cube) takes the frame; Right solves it with the results (9, 4), and the script
// then asks for a puzzle the folder does not hold, which gives the world its frame back at once.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "data/screen_file.h"
#include "kit/puzzle_folder_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<int, 3>;

constexpr auto kRunTimeout = 180s;
// The cube's texel, kit::kPuzzleCubeColour (RGB565 9, 41, 10) as the reader expands it.
constexpr Rgb kCubeTexel{9 * 255 / 31, (41 * 31 / 63) * 255 / 31, 10 * 255 / 31};
// The cube's front faces the camera: at light level 1 the model's light is 0.35 + 0.85 of its
// view normal's depth part, 1.2 of the texel.
constexpr double kFrontFaceLight = 1.2;

std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

void expectNear(const kit::Picture& shot, double x, double y, const Rgb& want, int tolerance, const std::string& what)
{
    const std::array<int, 3> got = pictureRgb(shot, x + 0.5, y + 0.5);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(got[c] - want[c]), tolerance)
            << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2] << " instead of "
            << want[0] << " " << want[1] << " " << want[2];
}

Rgb rgbOf(std::uint32_t word)
{
    return {static_cast<int>(word & 0xFF), static_cast<int>(word >> 8 & 0xFF), static_cast<int>(word >> 16 & 0xFF)};
}

TEST(PuzzleProgram, ALevelScriptsPuzzleShowsItsPictureAndCubeAndRightSolvesIt)
{
    ProgramCopy copy;
    kit::writePuzzleFolder(copy.temp(), "Game");
    const auto game = copy.folder() / "Game";

    const std::string commands = "W 2500\nS puzzle\nP Right\nW 3000\nS after\nQ\n";
    ProgramRun run = startScriptedGame(copy, commands, game);
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0);
    const std::string err = readOutput(run.err);
    EXPECT_EQ(occurrences(err, "Puzzle screen \\puzzle\\test: function 7 not done\n"), 1u) << err;
    EXPECT_EQ(occurrences(err, "Puzzle screen \\puzzle\\missing could not be read\n"), 1u) << err;
    EXPECT_EQ(occurrences(err, "Puzzle screen "), 2u) << err;

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = readLines(copy.userData() / "play.log");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.ends_with("  voice 7 (xa)"); }),
              1)
        << log;

    // The puzzle's picture fills the frame's 4:3 area.
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-puzzle.bmp", shot));
    ScreenFile screen;
    ASSERT_TRUE(readScreenFile(game.string(), "puzzle/test", screen));
    const auto sprite = std::find_if(screen.bitmaps.begin(), screen.bitmaps.end(),
                                     [](const ScreenBitmap& b) { return b.name == "SPRITE"; });
    ASSERT_NE(sprite, screen.bitmaps.end());
    const auto [sx, sy] = kit::kPuzzleSpriteAt;
    const double side = kit::kPuzzleSpriteSide;
    for (const auto& [dx, dy] : {std::pair{2.0, 2.0}, std::pair{side - 3, 2.0}, std::pair{side / 2, side / 2},
                                 std::pair{2.0, side - 3}, std::pair{side - 3, side - 3}})
        expectNear(shot, sx + dx, sy + dy, rgbOf(sprite->pixels[0]), 2, "the sprite");

    // The quad's corners, 3 pixels in, take their own colours, mixed a little with the others.
    const auto& qx = kit::kPuzzleQuadX;
    const auto& qy = kit::kPuzzleQuadY;
    const std::array<std::pair<double, double>, 4> inward{{{3, 3}, {-4, 3}, {-4, -4}, {3, -4}}};
    for (std::size_t k = 0; k < 4; ++k)
        expectNear(shot, qx[k] + inward[k].first, qy[k] + inward[k].second, rgbOf(kit::kPuzzleQuadColours[k]), 24,
                   "the quad's corner " + std::to_string(k));

    // "AB": two white blocks of 8 x 16 from the pen position, black after them.
    const auto [tx, ty] = kit::kPuzzleTextAt;
    expectNear(shot, tx + 4, ty + 8, {255, 255, 255}, 2, "the glyph A");
    expectNear(shot, tx + 12, ty + 8, {255, 255, 255}, 2, "the glyph B");
    expectNear(shot, tx + 20, ty + 8, {0, 0, 0}, 2, "after the text");

    // The cube, 100 wide with its front 350 before a camera of focal length 640, covers 320 +-91
    // and 240 +-91.
    const Rgb cube{std::min(255, static_cast<int>(kCubeTexel[0] * kFrontFaceLight)),
                   std::min(255, static_cast<int>(kCubeTexel[1] * kFrontFaceLight)),
                   std::min(255, static_cast<int>(kCubeTexel[2] * kFrontFaceLight))};
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{240, 160}, std::pair{400, 320}, std::pair{240, 320}})
        expectNear(shot, x, y, cube, 6, "the cube");
    for (const auto& [x, y] : {std::pair{320, 140}, std::pair{320, 340}, std::pair{220, 240}, std::pair{420, 240},
                               std::pair{150, 300}, std::pair{620, 460}, std::pair{5, 5}, std::pair{500, 300}})
        expectNear(shot, x, y, {0, 0, 0}, 2, "black");

    // Solved, and the second puzzle unreadable: the view is back.
    expectViewPicture(copy.folder() / "shot-after.bmp", kit::startViewColour);
}

} // namespace
} // namespace duskward::test
