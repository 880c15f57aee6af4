// The scripts' texts and pictures in the game program without a front end, run with the scripted
// test driver on the kit's start folder: the enter script asks a question of 40 characters with
// three choices, drawn as the plain box in the 8 x 8 font over the view; Right and Return answer
// it. And an enter script that asks for game over: the game-over picture shows until Return, and
// the run then ends, as there is no main menu to go back to.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "data/rgba_image.h"
#include "kit/front_end_writer.h"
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
constexpr std::uint16_t kCaptionNative = 110;
constexpr std::uint16_t kClearCaptionNative = 92;
constexpr std::uint16_t kMessageNative = 109;
constexpr std::uint16_t kWaitingPictureNative = 8;
// The keys of the script's picture: Use and Accept (Return).
constexpr std::int32_t kPictureKeys = 0x40000010;
// The game's in-game font of the kit's front end is 14 pixels high.
constexpr double kFontHeight = 14.0;

// The font texture: 128 x 128 texels, every 8 x 8 cell solid.
void writeSolidFont(const ProgramCopy& copy)
{
    kit::PvrTexture font;
    font.width = 128;
    font.height = 128;
    font.stored.assign(128u * 128u, 0xFFFF);
    copy.temp().write("Game/font8.pvr", kit::pvrFile(font));
}

void expectCleanEnd(ProgramRun& run)
{
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0) << readText(run.err);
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

    ProgramRun run = startScriptedGame(copy, "W 2000\nS question\nP Right\nW 300\nP Return\nW 1500\nS answered\nQ\n");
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

// A picture of one 1-5-5-5 colour at the game-folder path `file`; its RGB as the reader expands it.
std::array<double, 3> writePlainPicture(const ProgramCopy& copy, const std::string& file, std::uint16_t r,
                                        std::uint16_t g, std::uint16_t b)
{
    kit::VrmPicture picture;
    picture.stride = 640;
    picture.rows = 480;
    picture.width = 640;
    picture.height = 480;
    picture.words.assign(640u * 480u, static_cast<std::uint16_t>(r << 10 | g << 5 | b));
    copy.temp().write(file, kit::vrmFile(picture));
    return {static_cast<double>(expand5(r)), static_cast<double>(expand5(g)), static_cast<double>(expand5(b))};
}

// `over` blended onto `under` with alpha a of 255.
std::array<double, 3> blend(const std::array<double, 3>& over, double a, const std::array<double, 3>& under)
{
    const double k = a / 255.0;
    return {over[0] * k + under[0] * (1 - k), over[1] * k + under[1] * (1 - k), over[2] * k + under[2] * (1 - k)};
}

TEST(ScriptTextsProgram, WithTheFrontEndACaptionAMessageAndAWaitingPictureFollowEachOther)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kCaptionNative, {0});
        kit::callNative(a, kMessageNative, {1});
        // The picture's frame: two words, the name at 8 (128 bytes), the time-out at 136 (none),
        // the keys at 140.
        a.pushInt(kPictureKeys).pushInt(-1).pushText("DOC\\PIC").pushInt(0).pushInt(0);
        a.callNative(kWaitingPictureNative).op(ScriptOpcode::Drop, 144);
        kit::callNative(a, kClearCaptionNative, {});
        a.op(ScriptOpcode::End);
    });
    scripts.texts = {"Fen", "A message"};
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    kit::writeFrontEnd(copy.temp(), "Game");
    const std::array<double, 3> pictureColour = writePlainPicture(copy, "Game/DOC/PIC.VRM", 20, 4, 12);

    // New Game with the first hero and the start fade; the texts; Return ends the message and
    // the picture follows; Return dismisses it.
    ProgramRun run = startScriptedGame(copy, "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS texts\nP Return\nW 1500\n"
                                    "S picture\nP Return\nW 1500\nS back\nQ\n");
    expectCleanEnd(run);

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return isStateLine(line) && line.find("picture DOC\\PIC ") != std::string::npos;
    })) << log;

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-texts.bmp", shot));
    // The box's backdrop, (16, 17, 18) at alpha 64, from y 390 over the whole width.
    const std::array<double, 3> backdrop{16, 17, 18};
    for (const auto& [x, y] : {std::pair{620, 470}, std::pair{10, 470}, std::pair{300, 450}, std::pair{630, 392}})
        expectRgbNear(shot, x, y, blend(backdrop, 64, viewAt(x, y, 1.0)), "the box's backdrop");
    expectRgbNear(shot, 300, 380, viewAt(300, 380, 1.0), "above the box");
    // The caption "Fen" at (40, 465 - 5h) in white; its shadow (black at alpha 128, one pixel
    // down and right) shows on the row below the glyphs. The renderer draws a list's plain quads
    // before its textured ones, so the glyphs lie over the box's backdrop.
    const double top = 465.0 - 5.0 * kFontHeight;
    for (const double x : {42.0, 52.0, 60.0})
        expectRgbNear(shot, x, top + 5, {255, 255, 255}, "a caption glyph");
    const int shadowRow = static_cast<int>(top + kFontHeight);
    expectRgbNear(shot, 44, shadowRow, blend({0, 0, 0}, 128, blend(backdrop, 64, viewAt(44, shadowRow, 1.0))),
                  "the caption's shadow");
    // The message's first line from (80, 395) in its colour over the backdrop.
    expectRgbNear(shot, 84, 400, {196, 208, 212}, "a message glyph");

    // The picture fills the 4:3 area.
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-picture.bmp", shot));
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{320, 240}, std::pair{634, 474}, std::pair{60, 420}})
        expectRgbNear(shot, x, y, pictureColour, "the script's picture");

    // Dismissed: the view again, without texts.
    expectViewPicture(copy.folder() / "shot-back.bmp", kit::startViewColour);
}

// Level 1's enter script asks for game over; the game-over picture is one plain colour.
std::array<double, 3> writeGameOverRun(const ProgramCopy& copy)
{
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, kEndGameNative, {kGameOver});
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    return writePlainPicture(copy, "Game/DOC/GAMEOVER.VRM", 8, 16, 24);
}

void expectPlainPicture(const std::filesystem::path& file, const std::array<double, 3>& colour)
{
    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(file, shot));
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{320, 240}, std::pair{630, 470}})
        expectRgbNear(shot, x, y, colour, "the game-over picture");
}

TEST(ScriptTextsProgram, GameOverShowsItsPictureUntilReturnAndThenEndsTheRunWithoutAFrontEnd)
{
    ProgramCopy copy;
    const std::array<double, 3> colour = writeGameOverRun(copy);
    // Return dismisses the picture and the run ends on its own: the later screenshot is never
    // taken.
    ProgramRun run = startScriptedGame(copy, "W 2500\nS gameover\nP Return\nW 20000\nS late\nQ\n");
    expectCleanEnd(run);
    EXPECT_FALSE(std::filesystem::exists(copy.folder() / "shot-late.bmp"));
    expectPlainPicture(copy.folder() / "shot-gameover.bmp", colour);
}

TEST(ScriptTextsProgram, GameOverWithTheFrontEndGoesBackToTheMainMenuAfterItsPicture)
{
    ProgramCopy copy;
    const std::array<double, 3> colour = writeGameOverRun(copy);
    kit::writeFrontEnd(copy.temp(), "Game");
    // New Game into the level; the picture; Return: the main menu, where Escape, Up and Return
    // quit without the driver's Q.
    ProgramRun run = startScriptedGame(copy, "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS gameover\nP Return\nW 1500\n"
                                    "P Escape\nW 800\nP Up\nW 800\nP Return\nW 20000\nS late\nQ\n");
    expectCleanEnd(run);
    EXPECT_FALSE(std::filesystem::exists(copy.folder() / "shot-late.bmp"));
    expectPlainPicture(copy.folder() / "shot-gameover.bmp", colour);
}

} // namespace
} // namespace duskward::test
