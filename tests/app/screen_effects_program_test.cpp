// The cinema bands in the game program, run with the scripted test driver on the kit's start
// folder: level 1's enter script turns the bands on, the state line says so, and the screenshot
// shows black bands 40 lines high at the top and bottom of the picture's 4:3 area with the view's
// picture between them.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "kit/bmp_reader.h"
#include "kit/script_assembler.h"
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

constexpr auto kRunTimeout = 180s;
// The level scripts' native that turns the bands on (its second argument not 0) or off.
constexpr std::uint16_t kBandsNative = 61;
constexpr int kTolerance = 6;

void expectColour(const kit::Picture& shot, double x, double y, const std::array<int, 3>& want, const std::string& what)
{
    const std::array<int, 3> got = pictureRgb(shot, x, y);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(got[c] - want[c]), kTolerance)
            << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2] << " instead of "
            << want[0] << " " << want[1] << " " << want[2];
}

TEST(ScreenEffectsProgram, TheEnterScriptsBandsCoverFortyLinesAtTheTopAndBottomOfThePicture)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kBandsNative, {0, 1});
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    // The bands take about 222 ms to slide in; the shot comes well after.
    ProgramRun run = startScriptedGame(copy, "W 2000\nS bands\nQ\n");
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0) << readText(run.err);

    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("  bands ") != std::string::npos; }))
        << readText(copy.userData() / "play.log");

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-bands.bmp", shot));
    ASSERT_GE(shot.width, 320u);
    ASSERT_GE(shot.height, 240u);
    const std::array<int, 3> black{0, 0, 0};
    for (const double x : {4.0, 160.0, 320.0, 500.0, 636.0}) {
        for (const double y : {1.0, 20.0, 38.0})
            expectColour(shot, x, y, black, "the top band");
        for (const double y : {442.0, 460.0, 479.0})
            expectColour(shot, x, y, black, "the bottom band");
    }
    // Just inside the bands, away from the hero, the view's own picture.
    for (const double x : {40.0, 200.0, 600.0}) {
        for (const double y : {43.0, 436.0}) {
            const auto colour = kit::startViewColour(static_cast<int>(x), static_cast<int>(y));
            expectColour(shot, x, y, {colour[0], colour[1], colour[2]}, "the view between the bands");
        }
    }
}

} // namespace
} // namespace duskward::test
