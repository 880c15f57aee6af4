// The front end's pictures in the game program, run with the scripted test driver on the kit's
// start folder and front end made plain for pixels (glyphs as solid white blocks, a white logo, a
// glow of no brightness, flat-colour heroes, no menu mesh): the settled main menu with its logo and
// the New Game label's blocks, the options' drum centred on the first volume, and the character
// choice with the first hero on the right half and the second darkened under the panel.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "kit/front_end_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;
constexpr int kTolerance = 8;

using Rgb = std::array<int, 3>;

std::string describe(const Rgb& rgb)
{
    return std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

bool near(const Rgb& got, const Rgb& want)
{
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(got[c] - want[c]) > kTolerance)
            return false;
    return true;
}

// Each point of the picture shows its colour.
void expectPoints(const kit::Picture& shot, std::initializer_list<std::pair<double, double>> points, const Rgb& want,
                  const char* what)
{
    for (const auto& [x, y] : points)
        EXPECT_TRUE(near(pictureRgb(shot, x, y), want))
            << what << " at " << x << "," << y << ": " << describe(pictureRgb(shot, x, y)) << ", not " << describe(want);
}

Rgb grey(int level)
{
    return {level, level, level};
}

class FrontEndDrawingProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::writeStartFolder(copy.temp(), "Game");
        kit::FrontEndOptions options;
        options.extraMenuBitmaps = kit::plainTitleBitmaps();
        kit::writeFrontEnd(copy.temp(), "Game", options);
    }

    // Runs the copy on its "Game" folder with the script; no sanitizer may report.
    std::optional<int> run(const std::string& commands)
    {
        ProgramRun program = startScriptedGame(copy, commands);
        return finishScriptedRun(program, kRunTimeout);
    }

    kit::Picture shot(const std::string& name)
    {
        kit::Picture picture;
        EXPECT_TRUE(kit::readBmp(copy.folder() / ("shot-" + name + ".bmp"), picture)) << name;
        return picture;
    }

    ProgramCopy copy;
};

TEST_F(FrontEndDrawingProgram, TheMainMenuTheOptionsAndTheCharacterChoiceShowWhereTheyShould)
{
    // The main menu settled; Down, Down and Return into the options; back out, up to New Game and
    // into the character choice (no movies: the list ends at once), its picture once faded in (after
    // 0.8 s; two seconds leave room for a late frame).
    const std::string script = "W 1500\nS menu\nP Down\nW 300\nP Down\nW 300\nP Return\nW 1000\nS options\n"
                               "P Escape\nW 600\nP Up\nW 300\nP Up\nW 300\nP Return\nW 2000\nS choice\nQ\n";
    ASSERT_EQ(run(script), 0) << readText(copy.userData() / "play.log");

    // The logo fills its rectangle (141, 30, 358, 226) in white; the glow adds nothing.
    const kit::Picture menu = shot("menu");
    ASSERT_GE(menu.width, 320u);
    expectPoints(menu, {{143, 32}, {320, 143}, {497, 254}, {143, 254}, {497, 32}}, grey(255), "the logo");
    // New Game's label "menu text 1" from x 275 at y 336: blocks 8 wide with blanks of 9, at
    // 180 of 255; Load Saved Game a line below at a quarter of that.
    expectPoints(menu, {{279, 351}, {287, 340}, {303, 362}, {320, 351}, {361, 351}}, grey(180), "New Game's blocks");
    expectPoints(menu, {{279, 381}, {361, 381}}, grey(45), "Load Saved Game's blocks");
    // Black away from them: beside the logo, under it, in New Game's blanks, beside the labels and
    // below the drum.
    expectPoints(menu, {{60, 60}, {580, 60}, {320, 280}, {311, 351}, {352, 351}, {200, 351}, {440, 351}, {320, 440},
                        {20, 470}, {620, 470}},
                 grey(0), "the background");

    // The options' drum is centred on Effects Volume ("menu text 6"), Music Volume a line below.
    const kit::Picture options = shot("options");
    expectPoints(options, {{279, 351}, {320, 351}, {361, 351}}, grey(180), "Effects Volume's blocks");
    expectPoints(options, {{279, 381}, {361, 381}}, grey(45), "Music Volume's blocks");
    expectPoints(options, {{320, 143}}, grey(255), "the logo");
    expectPoints(options, {{311, 351}, {200, 351}, {440, 351}, {320, 440}}, grey(0), "the background");

    // The character choice: the first hero's flat red on the right half; the second's green on
    // the left under the panel's black at alpha 200 (255 x 55 / 255 of green is left); the
    // typed name in grey at the top left.
    const kit::Picture choice = shot("choice");
    expectPoints(choice, {{400, 200}, {600, 300}, {480, 460}, {340, 20}}, {255, 0, 0}, "the first hero");
    expectPoints(choice, {{160, 200}, {40, 300}, {300, 460}, {200, 20}}, {0, 55, 0}, "the second hero, darkened");
    expectPoints(choice, {{14, 108}}, grey(180), "the typed name");
}

} // namespace
} // namespace duskward::test
