// The F1 tools panel in the game program, run with the scripted test driver on the kit's start
// folder and front end in a 960 x 720 window ("resolution=720"), with the user's own pictures of
// the start view in UserData/Backgrounds: after New Game, F1 opens the panel over the darkened
// view with its first row selected, Down selects the second, Up and Return switch HD backgrounds
// off (play log and settings.ini), F1 closes it over the game's own picture; F1, Down, Down and
// Return export the view's pictures and masks and the track fills in green, and Escape gives the
// view back. Without a front end F1 does nothing and the game goes on. The panel's rows are found
// by the panel's own drawing in this process, with the program's fonts, for the same view.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "app/embedded_files_table.h"
#include "common/embedded_files.h"
#include "kit/bmp_reader.h"
#include "kit/front_end_writer.h"
#include "kit/start_folder_writer.h"
#include "render/renderer_state.h"
#include "screens/tools_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;
using Rgb = std::array<double, 3>;

constexpr auto kRunTimeout = 180s;
constexpr int kWidth = 960;
constexpr int kHeight = 720;
// The window shows the 640 x 480 picture at 1.5 window pixels a picture pixel.
constexpr double kPictureScale = 1.5;
constexpr double kTolerance = 3;
// A column through the rows and the track, clear of their corners and labels.
constexpr int kRowColumn = 230;

// The panel's rows and track in the window, as the panel's drawing lays out `view`.
struct PanelLayout {
    std::array<int, kToolsPanelRowCount> top{};
    std::array<int, kToolsPanelRowCount> bottom{};
    int left = kWidth;
    int right = -1;
};

PanelLayout layoutOf(const ToolsPanelView& view)
{
    rendererState() = RendererState{};
    setProgramEmbeddedFiles(duskwardEmbeddedFiles());
    PanelLayout layout;
    layout.top.fill(-1);
    for (int y = 0; y < kHeight; ++y) {
        int hovered = -1, clicked = -1;
        drawToolsPanel(view, kWidth, kHeight, kRowColumn, float(y), false, hovered, clicked);
        if (hovered < 0)
            continue;
        const auto row = static_cast<std::size_t>(hovered);
        if (layout.top[row] < 0)
            layout.top[row] = y;
        layout.bottom[row] = y;
    }
    const int middle = (layout.top[0] + layout.bottom[0]) / 2;
    for (int x = 0; x < kWidth; ++x) {
        int hovered = -1, clicked = -1;
        drawToolsPanel(view, kWidth, kHeight, float(x), float(middle), false, hovered, clicked);
        if (hovered == 0) {
            layout.left = std::min(layout.left, x);
            layout.right = std::max(layout.right, x);
        }
    }
    shutdownToolsPanel();
    setProgramEmbeddedFiles({});
    rendererState() = RendererState{};
    return layout;
}

// The view the game builds in English with the two settings and an export idle or finished.
ToolsPanelView englishView(bool hdBackgrounds, bool exportFinished, std::int32_t selected)
{
    BackgroundExporter exporter;
    exporter.finished = exportFinished;
    ToolsPanelView view;
    buildToolsPanelView(view, 0, hdBackgrounds, true, exporter, selected);
    return view;
}

Rgb rgbOf(std::uint32_t colour)
{
    return {double(colour & 0xFF), double(colour >> 8 & 0xFF), double(colour >> 16 & 0xFF)};
}

// A colour of the GUI library's packed form blended with its alpha over `under`.
Rgb over(std::uint32_t colour, const Rgb& under)
{
    const double a = double(colour >> 24) / 255.0;
    const Rgb top = rgbOf(colour);
    return {top[0] * a + under[0] * (1 - a), top[1] * a + under[1] * (1 - a), top[2] * a + under[2] * (1 - a)};
}

// The user's picture under a window pixel, darkened by the backdrop.
Rgb darkenedUserPicture(int x, int y)
{
    const auto colour = userPictureColour(int(x / kPictureScale), int(y / kPictureScale));
    return over(0x96000000, {double(colour[0]), double(colour[1]), double(colour[2])});
}

void expectPixel(const kit::Picture& shot, int x, int y, const Rgb& want, const std::string& what)
{
    const std::array<int, 3> got = shot.rgb(std::uint32_t(x), std::uint32_t(y));
    for (std::size_t c = 0; c < 3; ++c)
        if (std::fabs(got[c] - want[c]) > kTolerance) {
            ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << got[0] << " " << got[1] << " " << got[2]
                          << " instead of " << std::lround(want[0]) << " " << std::lround(want[1]) << " "
                          << std::lround(want[2]);
            return;
        }
}

// A row's fill at three heights down the row column, over the darkened user picture.
void expectRow(const kit::Picture& shot, const PanelLayout& layout, std::size_t row, std::uint32_t fill,
               std::uint32_t otherFill, const std::string& what)
{
    for (const int y : {layout.top[row] + 12, (layout.top[row] + layout.bottom[row]) / 2, layout.bottom[row] - 12}) {
        const Rgb panel = over(0xFA281E1A, darkenedUserPicture(kRowColumn, y));
        expectPixel(shot, kRowColumn, y, over(fill, panel), what);
        const Rgb other = over(otherFill, panel);
        const std::array<int, 3> got = shot.rgb(kRowColumn, std::uint32_t(y));
        EXPECT_GT(std::fabs(got[0] - other[0]) + std::fabs(got[1] - other[1]) + std::fabs(got[2] - other[2]), 12.0)
            << what << " is not drawn as the other state at y " << y;
    }
}

bool readShot(const ProgramCopy& copy, const std::string& name, kit::Picture& shot)
{
    if (!kit::readBmp(copy.folder() / ("shot-" + name + ".bmp"), shot))
        return false;
    return shot.width == kWidth && shot.height == kHeight;
}

// Runs the copy on its "Game" folder with the commands; no sanitizer may report.
void runWithCommands(const ProgramCopy& copy, const std::string& commands)
{
    ProgramRun run = startScriptedGame(copy, commands);
    EXPECT_EQ(finishScriptedRun(run, kRunTimeout), 0);
}

// The index of the first line that ends with `text`, or the count of lines.
std::size_t lineEnding(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].ends_with(text))
            return i;
    return lines.size();
}

TEST(ToolsPanelProgram, F1OpensThePanelOverTheGameItsRowsSwitchAndExportAndItClosesOnF1AndEscape)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    kit::writeFrontEnd(copy.temp(), "Game");
    writeUserPictures(copy);
    copy.temp().write("UserData/settings.ini", "resolution=720\n");

    // New Game with the first hero (no movies: each list ends at once) and the start fade.
    const std::string commands = "W 1500\nP Return\nW 1000\nP Return\nW 6000\nS game\n"
                                 "P F1\nW 1000\nS panel\nP Down\nW 800\nS down\n"
                                 "P Up\nW 400\nP Return\nW 800\nP F1\nW 1200\nS closed\n"
                                 "P F1\nW 600\nP Down\nW 400\nP Down\nW 400\nP Return\nW 5000\nS exported\n"
                                 "P Escape\nW 1200\nS back\nQ\n";
    runWithCommands(copy, commands);

    const std::string log = readText(copy.userData() / "play.log");
    const std::vector<std::string> lines = readLines(copy.userData() / "play.log");
    const std::size_t firstF1 = lineEnding(lines, "test: P F1 (code 59)");
    const std::size_t off = lineEnding(lines, "  HD backgrounds off");
    ASSERT_LT(off, lines.size()) << log;
    EXPECT_LT(firstF1, off) << log;
    EXPECT_EQ(lineEnding(lines, "  HD backgrounds on"), lines.size()) << log;
    const std::string settings = readText(copy.userData() / "settings.ini");
    EXPECT_NE(settings.find("hdbackgrounds=0\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("resolution=720\n"), std::string::npos) << settings;
    // While the panel is open no world frame runs: no state line between F1 and its HD line.
    for (std::size_t i = firstF1 + 1; i < off; ++i)
        EXPECT_EQ(lines[i].find(" s  level "), std::string::npos) << "while the panel was open: " << lines[i];

    // The game with the user's pictures before F1.
    expectViewPicture(copy.folder() / "shot-game.bmp", userPictureColour, kUserBlock / 2);

    // The panel over the darkened user's picture, row 0 selected.
    kit::Picture shot;
    ASSERT_TRUE(readShot(copy, "panel", shot)) << "a 960 x 720 screenshot of the panel";
    const PanelLayout closedLayout = layoutOf(englishView(true, false, 0));
    ASSERT_GE(closedLayout.top[0], 0);
    ASSERT_LT(closedLayout.left, closedLayout.right);
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{kWidth - 5, kHeight - 5}, std::pair{100, 360},
                               std::pair{kWidth - 100, 200}})
        expectPixel(shot, x, y, darkenedUserPicture(x, y), "the backdrop");
    expectPixel(shot, kRowColumn, (closedLayout.top[0] + closedLayout.bottom[0]) / 2, {220, 140, 55},
                "row 0 selected");
    expectRow(shot, closedLayout, 1, 0xEB302622, 0xF5423530, "row 1");

    // Down: row 1 selected, row 0 in its own plain colour.
    ASSERT_TRUE(readShot(copy, "down", shot));
    expectPixel(shot, kRowColumn, (closedLayout.top[0] + closedLayout.bottom[0]) / 2, {200, 120, 40}, "row 0");
    expectRow(shot, closedLayout, 1, 0xF5423530, 0xEB302622, "row 1 selected");

    // Closed with HD backgrounds off: the game's own picture, no panel.
    expectViewPicture(copy.folder() / "shot-closed.bmp", kit::startViewColour);

    // The export of the start view: its two pictures and the first one's mask.
    const auto exports = copy.userData() / "Exports";
    for (const auto& file : {exports / "Backgrounds" / "L001_C00_D.png", exports / "Backgrounds" / "L001_C00_S.png",
                             exports / "Masks" / "L001_C00_D_mask.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    ASSERT_TRUE(readShot(copy, "exported", shot));
    const PanelLayout exportLayout = layoutOf(englishView(false, true, 2));
    // The track starts 64 below the last row's top (the row's step of 58 and a gap of 6) and is 10
    // high.
    const int trackMiddle = exportLayout.top[3] + 58 + 6 + 5;
    const Rgb finished{90, 200, 110};
    for (const int x : {exportLayout.left + 4, (exportLayout.left + exportLayout.right) / 2, exportLayout.right - 6})
        expectPixel(shot, x, trackMiddle, finished, "the finished fill");

    // Escape: the game's view again.
    expectViewPicture(copy.folder() / "shot-back.bmp", kit::startViewColour);
}

TEST(ToolsPanelProgram, WithoutAFrontEndF1ChangesNothingAndTheGameGoesOn)
{
    ProgramCopy copy;
    kit::writeWalkFolder(copy.temp(), "Game");
    runWithCommands(copy, "W 1500\nP F1\nW 400\nS f1\nD Up\nW 1500\nU Up\nW 500\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    const std::vector<std::string> lines = readLines(copy.userData() / "play.log");
    const std::size_t f1 = lineEnding(lines, "test: P F1 (code 59)");
    ASSERT_LT(f1, lines.size()) << log;
    EXPECT_LT(lineEnding(lines, "test: D Up (code 200)", f1), lines.size()) << log;
    bool moved = false;
    for (std::size_t i = f1 + 1; i < lines.size(); ++i)
        moved = moved || (lines[i].find(" s  level ") != std::string::npos && lines[i].find("moving ") != std::string::npos);
    EXPECT_TRUE(moved) << "the hero walks after F1:\n" << log;
    expectViewPicture(copy.folder() / "shot-f1.bmp", kit::startViewColour);
}

} // namespace
} // namespace duskward::test
