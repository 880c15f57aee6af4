// The map screen in the game program, run with the scripted test driver on the kit's start folder,
// front end and the first hero's map set: New Game leads into level 1, whose enter script marks
// room 1 visited; M opens the map on camera 0's plan, Q turns to the previous plan, M closes it
// and the game view comes back, and Escape closes it too. The screenshots show the map's picture
// as its drawing rules give it.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "data/screen_file.h"
#include "kit/front_end_writer.h"
#include "kit/map_writer.h"
#include "kit/script_assembler.h"
#include "kit/start_folder_writer.h"
#include "screens/map_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<double, 3>;

constexpr auto kRunTimeout = 180s;
// The level scripts' native that ORs a value into a level's progress byte: 0x40 marks it visited.
constexpr std::uint16_t kLevelByteNative = 31;
constexpr std::int32_t kVisited = 0x40;

Rgb panel(double x, double y)
{
    return maptest::panelColour(x, y);
}

// A room's brown at full fade, (108, 61, 19), scaled by the vignette's brightness of its corners
// and doubled, half blended over the panel.
Rgb room(std::int32_t brightness, double x, double y)
{
    const Rgb under = panel(x, y);
    const double half = 127.0 / 255.0;
    const auto channel = [brightness](int c) { return 2.0 * ((c * brightness) >> 8); };
    return {half * (channel(108) + under[0]), half * (channel(61) + under[1]), half * (channel(19) + under[2])};
}

void expectNear(const kit::Picture& shot, double x, double y, const Rgb& want, const std::string& what)
{
    const std::array<int, 3> got = pictureRgb(shot, x + 0.5, y + 0.5);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::fabs(got[c] - want[c]), 2.0)
            << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2] << " instead of "
            << want[0] << " " << want[1] << " " << want[2];
}

// Level 1's enter script marks room 1 visited.
std::vector<std::uint8_t> visitRoomScript()
{
    return kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kLevelByteNative, {0, kit::kMapSetLevel, kVisited});
        a.op(ScriptOpcode::End);
    });
}

TEST(MapProgram, TheMapOpensOnTheCamerasPlanTurnsPagesAndGivesTheGameViewBack)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = visitRoomScript();
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    kit::writeFrontEnd(copy.temp(), "Game");
    kit::writeMapSet(copy.temp(), "Game");

    // New Game with the first hero (no movies: each list ends at once) and the start fade; M opens
    // the map, Q turns to the previous plan, M closes it; M opens it again and Escape closes it.
    const std::string commands = "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS game\n"
                                 "P M\nW 2000\nS map\nP Q\nW 1500\nS previous\nP M\nW 2500\nS closed\n"
                                 "P M\nW 1500\nP Escape\nW 1500\nQ\n";
    ProgramRun run = startScriptedGame(copy, commands);
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0);

    const std::string text = readText(copy.userData() / "play.log");
    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    std::vector<std::size_t> opened;
    std::vector<std::size_t> closed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].ends_with("  map opened: plan 11, 3 plans, hero shown"))
            opened.push_back(i);
        if (lines[i].ends_with("  map closed"))
            closed.push_back(i);
    }
    ASSERT_EQ(opened.size(), 2u) << text;
    ASSERT_EQ(closed.size(), 2u) << text;
    EXPECT_LT(opened[0], closed[0]);
    EXPECT_LT(closed[0], opened[1]);
    EXPECT_LT(opened[1], closed[1]);
    // No world frame runs while the map is open: no state line between its lines.
    for (std::size_t i = opened[0] + 1; i < closed[0]; ++i)
        ADD_FAILURE() << "while the map was open: " << lines[i];

    // Back in the game, the view is drawn again.
    expectViewPicture(copy.folder() / "shot-game.bmp", kit::startViewColour);
    expectViewPicture(copy.folder() / "shot-closed.bmp", kit::startViewColour);

    // The map at full fade on plan 11: its room is 400 x 400 units at the fit zoom 32 (a quarter
    // pixel to a unit), 270..370 x 190..290, its corners 70.7 pixels from the centre: brightness
    // (512 - 70) / 4 = 110. Its door lies left of it, over 220..270.
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-map.bmp", shot));
    const Rgb black{0, 0, 0};
    for (const auto& [x, y] : {std::pair{30, 300}, std::pair{5, 5}, std::pair{300, 472}, std::pair{630, 474}})
        expectNear(shot, x, y, black, "the frame");
    for (const auto& [x, y] : {std::pair{500, 300}, std::pair{200, 420}, std::pair{200, 240}, std::pair{390, 240}})
        expectNear(shot, x, y, panel(x, y), "the panel");
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{280, 200}, std::pair{360, 280}})
        expectNear(shot, x, y, room(110, x, y), "plan 11's room");
    // "Layer1" at (60, 12), 38 x 5, drawn with grey 128: half its colour.
    ScreenFile mapFile;
    ASSERT_TRUE(readScreenFile((copy.folder() / "Game").string(), "INT/MAP2", mapFile));
    ASSERT_FALSE(mapFile.bitmaps.empty());
    const std::uint32_t texel = mapFile.bitmaps[0].pixels[0];
    const Rgb layer{(texel & 0xFF) * 128.0 / 255, (texel >> 8 & 0xFF) * 128.0 / 255, (texel >> 16 & 0xFF) * 128.0 / 255};
    for (const auto& [x, y] : {std::pair{62, 13}, std::pair{79, 14}, std::pair{95, 15}})
        expectNear(shot, x, y, layer, "Layer1");
    // The counter "2 / 3" at (20, 20) in the block font at full fade: blocks at 20, 32 and 44.
    const Rgb glyph{254, 254, 254};
    for (const int left : {20, 32, 44})
        for (const auto& [dx, dy] : {std::pair{2, 2}, std::pair{4, 7}, std::pair{5, 11}})
            expectNear(shot, left + dx, 20 + dy, glyph, "the counter's block at " + std::to_string(left));
    expectNear(shot, 29.5, 27, black, "between the counter's blocks");

    // Plan 10: its room is 800 units wide (220..420), its corners 111.8 pixels from the centre:
    // brightness 100.
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-previous.bmp", shot));
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{250, 210}, std::pair{400, 270}})
        expectNear(shot, x, y, room(100, x, y), "plan 10's room");
    expectNear(shot, 500, 300, panel(500, 300), "the panel");
}

} // namespace
} // namespace duskward::test
