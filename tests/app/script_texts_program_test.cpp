// The scripts' texts and pictures in the game program without a front end, run with the scripted
// test driver on the kit's start folder: the enter script asks a question of 40 characters with
// three choices, drawn as the plain box in the 8 x 8 font over the view; Right and Return answer
// it. And an enter script that asks for game over: the game-over picture shows until Return, and
// the run then ends, as there is no main menu to go back to.
#include "program_fixture.h"
#include "screenshot_fixture.h"

#include "data/rgba_image.h"
#include "kit/picture_writer.h"
#include "kit/script_assembler.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 180s;
constexpr std::uint16_t kAskQuestionNative = 108;
constexpr std::uint16_t kEndGameNative = 17;
constexpr std::int32_t kGameOver = 1;

// The font texture: 128 x 128 texels, every 8 x 8 cell solid.
void writeSolidFont(const ProgramCopy& copy)
{
    kit::PvrTexture font;
    font.width = 128;
    font.height = 128;
    font.stored.assign(128u * 128u, 0xFFFF);
    copy.temp().write("Game/font8.pvr", kit::pvrFile(font));
}

ProgramRun startRun(const ProgramCopy& copy, const std::string& commands)
{
    const auto script = copy.temp().write("script.txt", commands);
    return startProgram(copy, {"--data", (copy.folder() / "Game").string()},
                        {{"DUSKWARD_TEST_SCRIPT", script.string()},
                         {"DUSKWARD_TEST_SHOTS", (copy.folder() / "shot-").string()},
                         {"ASAN_OPTIONS", "detect_leaks=0"}});
}

void expectCleanEnd(ProgramRun& run)
{
    EXPECT_EQ(waitForExit(run, kRunTimeout), 0) << readText(run.err);
    const std::string err = readText(run.err);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

void expectRgbNear(const kit::Picture& shot, double x, double y, const std::array<double, 3>& want,
                   const std::string& what)
{
    const std::array<int, 3> got = pictureRgb(shot, x + 0.5, y + 0.5);
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_LE(std::fabs(got[c] - want[c]), 3.0)
            << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2] << " instead of "
            << want[0] << " " << want[1] << " " << want[2];
}

std::array<double, 3> viewAt(int x, int y, double factor)
{
    const auto c = kit::startViewColour(x, y);
    return {c[0] * factor, c[1] * factor, c[2] * factor};
}

bool isStateLine(const std::string& line)
{
    return line.find(" life ") != std::string::npos;
}

TEST(ScriptTextsProgram, AQuestionWithoutAFrontEndIsAPlainBoxOverTheViewAndReturnAnswersIt)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kAskQuestionNative, {0, 1, 0});
        a.op(ScriptOpcode::End);
    });
    const std::string question = "word word word word word word word wordw"; // 40, two lines at 36
    ASSERT_EQ(question.size(), 40u);
    scripts.texts = {question, "yes@no@maybe"};
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    writeSolidFont(copy);

    ProgramRun run = startRun(copy, "W 2000\nS question\nP Right\nW 300\nP Return\nW 1500\nS answered\nQ\n");
    expectCleanEnd(run);

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    std::vector<std::string> states;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(states), isStateLine);
    ASSERT_FALSE(states.empty()) << log;
    EXPECT_NE(states.front().find("question "), std::string::npos) << log;
    EXPECT_EQ(states.back().find("question "), std::string::npos) << log;

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-question.bmp", shot));
    const double shade = 63.0 / 255.0;
    // Between the rows (392..408, 414..430, 436..452) and in the box's margins: the view darkened.
    for (const auto& [x, y] : {std::pair{100, 410}, std::pair{300, 411}, std::pair{25, 440}, std::pair{500, 460},
                               std::pair{600, 385}, std::pair{560, 420}})
        expectRgbNear(shot, x, y, viewAt(x, y, shade), "the backdrop");
    // White cells on the text rows: "word" from x 36, 16 pixels a character.
    for (const auto& [x, y] : {std::pair{44, 400}, std::pair{100, 400}, std::pair{44, 422}, std::pair{110, 422}})
        expectRgbNear(shot, x, y, {255, 255, 255}, "a text cell");
    // The choices: "yes" from x 36, highlighted (yellow) as the first, "no" grey 144 from x 132.
    expectRgbNear(shot, 44, 444, {255, 255, 0}, "the chosen yes");
    expectRgbNear(shot, 140, 444, {144, 144, 144}, "the choice no");
    // Above the box the picture is as it was.
    for (const auto& [x, y] : {std::pair{100, 300}, std::pair{320, 200}, std::pair{600, 370}})
        expectRgbNear(shot, x, y, viewAt(x, y, 1.0), "the view");

    // Answered: no box.
    expectViewPicture(copy.folder() / "shot-answered.bmp", kit::startViewColour);
}

TEST(ScriptTextsProgram, GameOverShowsItsPictureUntilReturnAndThenEndsTheRunWithoutAFrontEnd)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kEndGameNative, {kGameOver});
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    // The game-over picture: 640 x 480 in one 1-5-5-5 colour, (8, 16, 24) of 31.
    kit::VrmPicture picture;
    picture.stride = 640;
    picture.rows = 480;
    picture.width = 640;
    picture.height = 480;
    picture.words.assign(640u * 480u, static_cast<std::uint16_t>(8 << 10 | 16 << 5 | 24));
    copy.temp().write("Game/DOC/GAMEOVER.VRM", kit::vrmFile(picture));

    // Return dismisses the picture and the run ends on its own: the later screenshot is never
    // taken.
    ProgramRun run = startRun(copy, "W 2500\nS gameover\nP Return\nW 20000\nS late\nQ\n");
    expectCleanEnd(run);
    EXPECT_FALSE(std::filesystem::exists(copy.folder() / "shot-late.bmp"));

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-gameover.bmp", shot));
    const std::array<double, 3> colour{static_cast<double>(expand5(8)), static_cast<double>(expand5(16)),
                                       static_cast<double>(expand5(24))};
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{320, 240}, std::pair{630, 470}})
        expectRgbNear(shot, x, y, colour, "the game-over picture");
}

} // namespace
} // namespace duskward::test
