// The game program with a front end, run with the scripted test driver on the kit's start folder
// and front end: the run begins on the main menu, where Escape asks before quitting, the options
// change the stereo mode in settings.ini, and confirming the quit ends the run by itself; the
// opening movie plays centred on black until Escape; New Game leads through the character choice
// into the first level, where Escape opens the in-game menu over the stopped game and its quit
// page leads back to the main menu.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "kit/front_end_writer.h"
#include "kit/movie_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;

// Runs the copy on its "Game" folder with the commands; the exit code, or none when the program
// did not end within the time. No sanitizer may report.
std::optional<int> runWithCommands(const ProgramCopy& copy, const std::string& commands)
{
    ProgramRun run = startScriptedGame(copy, commands);
    return finishScriptedRun(run, kRunTimeout);
}

// The copy with the start folder and the front end in "Game".
void writeGame(const ProgramCopy& copy)
{
    kit::writeStartFolder(copy.temp(), "Game");
    kit::writeFrontEnd(copy.temp(), "Game");
}

// The driver's lines of the play log, in order.
std::vector<std::string> driverLines(const ProgramCopy& copy)
{
    std::vector<std::string> lines;
    for (const std::string& line : readLines(copy.userData() / "play.log"))
        if (line.rfind("test: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The world's state lines: the level's first frame writes one.
bool worldFrameRan(const ProgramCopy& copy)
{
    const auto log = readLines(copy.userData() / "play.log");
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return line.find(" s  level ") != std::string::npos; });
}

TEST(FrontEndProgram, EscapeOnTheMainMenuAsksAndDoesNotEndTheRun)
{
    ProgramCopy copy;
    writeGame(copy);
    EXPECT_EQ(runWithCommands(copy, "W 1500\nP Escape\nW 600\nS asked\nP Return\nW 600\nQ\n"), 0);

    EXPECT_EQ(driverLines(copy),
              (std::vector<std::string>{"test: P Escape (code 1)", "test: P Return (code 28)"}))
        << readText(copy.userData() / "play.log");
    // The screenshot after Escape was taken: the program was still drawing.
    EXPECT_TRUE(std::filesystem::exists(copy.folder() / "shot-asked.bmp"));
    // The run stayed on the menus: no world frame ran.
    EXPECT_FALSE(worldFrameRan(copy)) << readText(copy.userData() / "play.log");
}

TEST(FrontEndProgram, TheOptionsWriteTheNextStereoModeToTheSettings)
{
    ProgramCopy copy;
    writeGame(copy);
    // Down twice to Options, in; down three times from Effects Volume to the stereo mode, turn it,
    // and back out (which writes the settings once more).
    const std::string script = "W 1500\nP Down\nW 300\nP Down\nW 300\nP Return\nW 300\n"
                               "P Down\nW 300\nP Down\nW 300\nP Down\nW 300\nP Return\nW 300\nP Escape\nW 600\nQ\n";
    EXPECT_EQ(runWithCommands(copy, script), 0);

    const std::string settings = readText(copy.userData() / "settings.ini");
    EXPECT_NE(settings.find("stereo=2\n"), std::string::npos) << settings;
    EXPECT_EQ(driverLines(copy).size(), 8u) << readText(copy.userData() / "play.log");
}

TEST(FrontEndProgram, ConfirmingTheQuitEndsTheRunWithoutTheDriversQuit)
{
    ProgramCopy copy;
    writeGame(copy);
    // No Q: only the menus can end the run before the time runs out.
    EXPECT_EQ(runWithCommands(copy, "W 1500\nP Escape\nW 400\nP Up\nW 400\nP Return\n"), 0);
    EXPECT_EQ(driverLines(copy), (std::vector<std::string>{"test: P Escape (code 1)", "test: P Up (code 200)",
                                                           "test: P Return (code 28)"}))
        << readText(copy.userData() / "play.log");
    EXPECT_FALSE(worldFrameRan(copy));
}

// The opening movie: 512 x 384 of one colour for ten seconds, as movie 0 of the list.
constexpr kit::Rgb kMovieColour{40, 200, 90};

bool writeOpeningMovie(const ProgramCopy& copy)
{
    copy.temp().write("Game/MOVIES.TXT", "0,INTRO\r\n");
    copy.temp().makeFolder("Game/movies");
    const std::vector<kit::RgbPicture> pictures(20, kit::splitPicture(512, 384, kMovieColour, kMovieColour));
    return kit::writeLosslessMovie(copy.folder() / "Game" / "movies" / "INTRO.bik", pictures, 2);
}

bool near(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance)
{
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > tolerance)
            return false;
    return true;
}

std::string describe(const std::array<int, 3>& rgb)
{
    return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

TEST(FrontEndProgram, TheOpeningMovieShowsCentredOnBlackAndEscapeReachesTheMainMenu)
{
    if (!kit::ffmpegToolAvailable())
        GTEST_SKIP() << "the ffmpeg tool writes the test's movie";
    ProgramCopy copy;
    writeGame(copy);
    ASSERT_TRUE(writeOpeningMovie(copy));
    // The opening movie cannot be skipped but for Escape, which ends the whole list; then Escape,
    // Up and Return on the main menu quit.
    EXPECT_EQ(runWithCommands(copy, "W 1500\nS movie\nP Escape\nW 800\nP Escape\nW 600\nP Up\nW 600\nP Return\n"), 0);

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-movie.bmp", shot));
    const std::array<int, 3> movie{kMovieColour[0], kMovieColour[1], kMovieColour[2]};
    // The frame covers (64, 48) to (575, 431) of the picture; the border is black.
    for (const auto& [x, y] : {std::pair{68.0, 52.0}, {320.0, 240.0}, {571.0, 427.0}, {68.0, 427.0}, {571.0, 52.0}})
        EXPECT_TRUE(near(pictureRgb(shot, x, y), movie, 6)) << x << "," << y << ": " << describe(pictureRgb(shot, x, y));
    for (const auto& [x, y] : {std::pair{30.0, 240.0}, {610.0, 240.0}, {320.0, 20.0}, {320.0, 460.0}, {4.0, 4.0},
                               {59.0, 44.0}, {580.0, 436.0}})
        EXPECT_TRUE(near(pictureRgb(shot, x, y), {0, 0, 0}, 6)) << x << "," << y << ": " << describe(pictureRgb(shot, x, y));
    EXPECT_FALSE(worldFrameRan(copy));
}

// The view's colour at a point of the picture.
std::array<int, 3> viewRgb(double x, double y)
{
    const auto c = kit::startViewColour(static_cast<int>(x), static_cast<int>(y));
    return {c[0], c[1], c[2]};
}

TEST(FrontEndProgram, NewGameLeadsIntoTheFirstLevelWhereEscapeOpensTheInGameMenu)
{
    ProgramCopy copy;
    writeGame(copy);
    // New Game and the first hero (no movies: each list ends at once); the start fade and the new
    // game; the in-game menu opened and closed; opened again, its quit page and yes; on the main
    // menu Escape, Up and Return quit.
    const std::string script = "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS game\n"
                               "P Escape\nW 1500\nS menu\nP Escape\nW 1000\nS closed\n"
                               "P Escape\nW 1500\nP Down\nW 600\nP Return\nW 1500\nP Down\nW 600\nP Return\nW 1500\n"
                               "P Escape\nW 800\nP Up\nW 800\nP Return\n";
    EXPECT_EQ(runWithCommands(copy, script), 0);

    const auto log = readLines(copy.userData() / "play.log");
    const std::string text = readText(copy.userData() / "play.log");
    const auto lines = worldLines(log);
    ASSERT_FALSE(lines.empty()) << text;
    EXPECT_EQ(lines[0], "level 1 camera 0  hero 100,800,0  life 100") << text;
    // No world frame before the character choice was accepted.
    const auto accepted = std::find_if(log.begin(), log.end(), [&, seen = 0](const std::string& line) mutable {
        return line == "test: P Return (code 28)" && ++seen == 2;
    });
    const auto firstWorld = std::find_if(log.begin(), log.end(),
                                         [](const std::string& line) { return line.find(" s  level ") != std::string::npos; });
    EXPECT_LT(accepted - log.begin(), firstWorld - log.begin()) << text;
    // The hero stands still, and the world stands still under the menu: one state line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("  life ") != std::string::npos; }),
              1)
        << text;

    expectViewPicture(copy.folder() / "shot-game.bmp", kit::startViewColour);
    expectViewPicture(copy.folder() / "shot-closed.bmp", kit::startViewColour);

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-menu.bmp", shot));
    // Inside the panel (32..608, 64..455) the faint white lightens the picture; away from the hero,
    // the object and the texts.
    for (const auto& [x, y] : {std::pair{60.0, 100.0}, {580.0, 100.0}, {60.0, 430.0}, {580.0, 430.0}, {120.0, 300.0},
                               {540.0, 300.0}}) {
        const auto got = pictureRgb(shot, x, y);
        const auto view = viewRgb(x, y);
        int lighter = 0;
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_GE(got[c], view[c] - 3) << x << "," << y << ": " << describe(got) << " over " << describe(view);
            lighter += got[c] - view[c];
        }
        EXPECT_GE(lighter, 8) << x << "," << y << ": " << describe(got) << " over " << describe(view);
    }
    // Outside it the picture is as it was.
    for (const auto& [x, y] : {std::pair{10.0, 10.0}, {628.0, 10.0}, {10.0, 250.0}, {628.0, 250.0}, {10.0, 470.0},
                               {628.0, 470.0}, {20.0, 60.0}, {620.0, 460.0}})
        EXPECT_TRUE(near(pictureRgb(shot, x, y), viewRgb(x, y), 6))
            << x << "," << y << ": " << describe(pictureRgb(shot, x, y)) << " over " << describe(viewRgb(x, y));
    // The title's glyph blocks, typed out in its colour, at the top.
    int titlePixels = 0;
    for (double y = 30; y < 44; y += 1)
        for (double x = 160; x < 480; x += 1)
            if (near(pictureRgb(shot, x, y), {172, 180, 148}, 8))
                ++titlePixels;
    EXPECT_GE(titlePixels, 100);
}

} // namespace
} // namespace duskward::test
