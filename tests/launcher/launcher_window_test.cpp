// The launcher run whole in a real window under the test display: what its page shows, and what
// clicks and keys on it do.
#include "launcher/launcher_main.h"

#include "common/embedded_files.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/picture_decoding.h"
#include "launcher/file_check.h"
#include "launcher/game_file_table.h"
#include "launcher/game_start.h"
#include "launcher/launcher_page.h"
#include "launcher/launcher_rules.h"
#include "launcher/launcher_texts.h"
#include "launcher_window_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <array>
#include <chrono>
#include <cmath>
#include <optional>

namespace duskward {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// The mean colour of a square of the screenshot around a page position.
Rgb meanAt(const Screenshot& shot, float x, float y, int half)
{
    const float scale = launcherScale();
    const int cx = static_cast<int>(x * scale);
    const int cy = static_cast<int>(y * scale);
    Rgb sum;
    int count = 0;
    for (int py = cy - half; py <= cy + half; ++py)
        for (int px = cx - half; px <= cx + half; ++px) {
            if (px < 0 || py < 0 || px >= shot.width || py >= shot.height)
                continue;
            const std::uint8_t* p = &shot.rgba[(static_cast<std::size_t>(py) * shot.width + px) * 4];
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
            ++count;
        }
    if (count > 0)
        sum = {sum.r / count, sum.g / count, sum.b / count};
    return sum;
}

// The mean colour of a stored picture over the part that the page draws at a page position, when
// the picture's left top corner lies at `origin` and `unitsPerPixel` page units cover a pixel.
Rgb pictureMeanAt(const char* name, float originX, float originY, float pageUnitsPerPixel, float x, float y,
                  float halfUnits)
{
    const std::span<const unsigned char> bytes = findEmbeddedFile(name);
    int w = 0;
    int h = 0;
    int n = 0;
    const DecodedPixels pixels = decodePicture(bytes, 4, w, h, n);
    Rgb sum;
    if (!pixels)
        return sum;
    const int x0 = static_cast<int>((x - halfUnits - originX) / pageUnitsPerPixel);
    const int x1 = static_cast<int>((x + halfUnits - originX) / pageUnitsPerPixel);
    const int y0 = static_cast<int>((y - halfUnits - originY) / pageUnitsPerPixel);
    const int y1 = static_cast<int>((y + halfUnits - originY) / pageUnitsPerPixel);
    int count = 0;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            if (px < 0 || py < 0 || px >= w || py >= h)
                continue;
            const std::uint8_t* p = pixels.get() + (static_cast<std::size_t>(py) * w + px) * 4;
            sum.r += p[0];
            sum.g += p[1];
            sum.b += p[2];
            ++count;
        }
    if (count > 0)
        sum = {sum.r / count, sum.g / count, sum.b / count};
    return sum;
}

void expectColour(const Rgb& seen, const Rgb& expected, double tolerance, const char* what)
{
    EXPECT_NEAR(seen.r, expected.r, tolerance) << what;
    EXPECT_NEAR(seen.g, expected.g, tolerance) << what;
    EXPECT_NEAR(seen.b, expected.b, tolerance) << what;
}

// An opaque colour over another at the alpha of the first.
Rgb over(Rgb top, double alpha, Rgb below)
{
    const double a = alpha / 255.0;
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a)};
}

// The left and right edges of the bottom bar's buttons as the page lays them out.
std::array<BarSpan, BarButtonCount> barButtons(int language)
{
    ImFont* body = ImGui::GetIO().Fonts->Fonts[0];
    const LauncherTextId texts[BarButtonCount] = {LauncherTextId::Browse, LauncherTextId::Update, LauncherTextId::About,
                                                  LauncherTextId::Exit};
    std::array<float, BarButtonCount> widths{};
    for (int i = 0; i < BarButtonCount; ++i)
        widths[i] = measureScaledText(body, launcherText(language, texts[i]));
    return layoutBarButtons(widths);
}

// A click on a button of the bottom bar, whose places depend on the font's widths.
LauncherStep clickBarButton(BarButton which)
{
    return clickWhere([which](LauncherFrame& frame) {
        const auto bar = barButtons(frame.state->language);
        return SDL_FPoint{(bar[which].left + bar[which].right) / 2, 650};
    });
}

int tableRows()
{
    int count = 0;
    gameFileTable(count);
    return count;
}

TEST_F(LauncherWindowTest, DrawsThePageAndAQuitEventEndsItWithZero)
{
    kit::TempGameFolder game;
    Screenshot shot;
    LauncherState seen;
    std::array<BarSpan, BarButtonCount> bar{};
    const int code = runLauncher({"--data", pathToUtf8(game.path())},
                                 {waitUntilSettled(), moveMouseTo(20, 300), waitFrames(4), doOnce([&](LauncherFrame& frame) {
                                      shot = readScreenshot(frame.renderer);
                                      seen = *frame.state;
                                      bar = barButtons(seen.language);
                                  })});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen.gameFolder, pathToUtf8(game.path()));
    EXPECT_FALSE(seen.quitRequested);
    EXPECT_EQ(seen.dialog, LauncherDialog::None);

    const float scale = launcherScale();
    ASSERT_EQ(shot.width, static_cast<int>(1100 * scale));
    ASSERT_EQ(shot.height, static_cast<int>(700 * scale));

    // The banner, darkened by its veil, above the fade; compared over patches since the picture is
    // scaled with filtering.
    const float bannerUnits = 1100.0f / 1960.0f;
    for (const auto& [x, y] : {std::pair{200.0f, 100.0f}, {550.0f, 150.0f}, {820.0f, 120.0f}}) {
        const Rgb source = pictureMeanAt("banner.jpg", 0, 0, bannerUnits, x, y, 4);
        expectColour(meanAt(shot, x, y, static_cast<int>(4 * scale)), over(source, 205, {0, 0, 0}), 6, "banner");
    }
    // The cover, untinted, inside its rounded corners.
    const float coverUnits = 300.0f / 342.0f;
    for (const auto& [x, y] : {std::pair{210.0f, 370.0f}, {120.0f, 250.0f}}) {
        const Rgb source = pictureMeanAt("cover.jpg", 60, 160, coverUnits, x, y, 4);
        expectColour(meanAt(shot, x, y, static_cast<int>(4 * scale)), source, 6, "cover");
    }
    // PLAY, enabled and not hovered, away from its label.
    expectColour(meanAt(shot, 685, 500, 1), {200, 120, 40}, 2, "PLAY button");
    expectColour(meanAt(shot, 412, 480, 1), {200, 120, 40}, 2, "PLAY button");
    // The bottom bar over the background, and the background beside the title block.
    expectColour(meanAt(shot, 500, 625, 1), over({24, 27, 36}, 240, {14, 16, 22}), 2, "bottom bar");
    expectColour(meanAt(shot, 1080, 580, 2), {14, 16, 22}, 1, "page background");
    // A normal bar button (Exit) holds its own fill.
    expectColour(meanAt(shot, bar[BarExit].left + 6, 650, 1), over({34, 38, 48}, 235, over({24, 27, 36}, 240, {14, 16, 22})),
                 3, "Exit button");
}

TEST_F(LauncherWindowTest, AQuitEventEndsTheRealProgramWithZero)
{
    // The built program, copied so that its UserData lies in a folder of this test.
#ifdef _WIN32
    const fs::path launcher = program.path() / "launcher.exe";
    fs::copy_file(fs::path(DUSKWARD_LAUNCHER_PROGRAM).parent_path() / "SDL3.dll", program.path() / "SDL3.dll");
#else
    const fs::path launcher = program.path() / "launcher";
#endif
    fs::copy_file(DUSKWARD_LAUNCHER_PROGRAM, launcher);
    kit::TempGameFolder game;
    const std::string gamePath = pathToUtf8(game.path());

    SDL_Environment* environment = SDL_CreateEnvironment(true);
    ASSERT_NE(environment, nullptr);
    // No network: every transfer goes to a closed local port. The sanitizers' leak report would
    // count the system libraries' lifetime allocations.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        SDL_SetEnvironmentVariable(environment, name, "http://127.0.0.1:9", true);
    SDL_SetEnvironmentVariable(environment, "ASAN_OPTIONS", "detect_leaks=0", true);
    const std::string programPath = pathToUtf8(launcher);
    const char* argv[] = {programPath.c_str(), "--data", gamePath.c_str(), nullptr};
    const SDL_PropertiesID properties = SDL_CreateProperties();
    SDL_SetPointerProperty(properties, SDL_PROP_PROCESS_CREATE_ARGS_POINTER, argv);
    SDL_SetPointerProperty(properties, SDL_PROP_PROCESS_CREATE_ENVIRONMENT_POINTER, environment);
    SDL_SetNumberProperty(properties, SDL_PROP_PROCESS_CREATE_STDOUT_NUMBER, SDL_PROCESS_STDIO_NULL);
    SDL_Process* process = SDL_CreateProcessWithProperties(properties);
    SDL_DestroyProperties(properties);
    SDL_DestroyEnvironment(environment);
    ASSERT_NE(process, nullptr) << SDL_GetError();

    // launcher.ini is written once the window is up and the folder known.
    const fs::path ini = program.path() / "UserData" / "launcher.ini";
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int exitCode = -1;
    bool ended = false;
    while (!fs::exists(ini) && std::chrono::steady_clock::now() < deadline && !ended)
        ended = SDL_WaitProcess(process, false, &exitCode) || (SDL_Delay(20), false);
    ASSERT_FALSE(ended) << "the launcher ended by itself with " << exitCode;
    ASSERT_TRUE(fs::exists(ini)) << "the launcher did not come up";
    EXPECT_NE(readUserDataFile("launcher.ini").find("\ngame=" + gamePath + "\n"), std::string::npos);

#ifdef _WIN32
    // Windows has no SIGTERM: closing the window is how the system asks a program to end.
    ASSERT_TRUE(closeWindowsOfProcess(process));
#else
    // SIGTERM: SDL turns it into a quit event.
    ASSERT_TRUE(SDL_KillProcess(process, false));
#endif
    while (!SDL_WaitProcess(process, false, &exitCode) && std::chrono::steady_clock::now() < deadline)
        SDL_Delay(20);
    if (std::chrono::steady_clock::now() >= deadline) {
        SDL_KillProcess(process, true);
        SDL_WaitProcess(process, true, &exitCode);
        ADD_FAILURE() << "the launcher did not end after the quit event";
    }
    SDL_DestroyProcess(process);
    EXPECT_EQ(exitCode, 0);
}

TEST_F(LauncherWindowTest, PlayStartsTheGameProgramWithDataAndTheFolderAndCloses)
{
    writeRecordingProgram(program.path(), "Duskward");
    kit::TempFolder parent;
    const fs::path gamePath = parent.makeFolder("My Games/Gloamfen \xC3\xA9t\xC3\xA9");
    fs::create_directories(gamePath / "levels");
    const std::string folder = pathToUtf8(gamePath);

    LauncherState last;
    std::vector<LauncherStep> steps = {waitUntilSettled()};
    for (LauncherStep& step : clickAt(550, 500))
        steps.push_back(std::move(step));
    // With a table of the game's files this folder lacks them all: the warning comes first.
    steps.push_back([](LauncherFrame& frame) { return frame.state->dialog == LauncherDialog::FilesProblem || tableRows() == 0; });
    for (LauncherStep& step : clickAt(545, 418))
        steps.push_back(std::move(step));
    // Once launched the launcher ends by itself; this step is never passed.
    steps.push_back([&](LauncherFrame& frame) {
        last = *frame.state;
        return false;
    });

    const int code = runLauncher({"--data", folder}, std::move(steps));
    EXPECT_EQ(code, 0);
    const auto recorded = waitForRecordedArguments(program.path(), 10s);
    ASSERT_TRUE(recorded.has_value()) << "the game program was not started";
    EXPECT_EQ(*recorded, (std::vector<std::string>{programFolder() + gameProgramName(), "--data", folder}));
    EXPECT_TRUE(messageBoxes.empty());
    EXPECT_EQ(readUserDataFile("launcher.ini"), "language=" + std::to_string(last.language) + "\ngame=" + folder + "\n");
}

TEST_F(LauncherWindowTest, PlayIsDisabledWithoutAGameFolderAndEscapeEndsTheProgram)
{
    writeRecordingProgram(program.path(), "Duskward");
    LauncherState seen;
    std::vector<LauncherStep> steps = {waitUntilSettled()};
    for (LauncherStep& step : clickAt(550, 500))
        steps.push_back(std::move(step));
    steps.push_back(doOnce([&](LauncherFrame& frame) {
        seen = *frame.state;
        pushKey(frame.window, SDLK_ESCAPE);
    }));
    // Escape ends the program by itself; this step is never passed.
    steps.push_back([](LauncherFrame&) { return false; });

    EXPECT_EQ(runLauncher({}, std::move(steps)), 0);
    EXPECT_EQ(seen.gameFolder, "");
    EXPECT_FALSE(seen.quitRequested);
    EXPECT_FALSE(seen.playPending);
    EXPECT_FALSE(waitForRecordedArguments(program.path(), 200ms).has_value());
    // No folder: nothing is written.
    EXPECT_EQ(readUserDataFile("launcher.ini"), "");
}

TEST_F(LauncherWindowTest, AboutOpensAndEscapeClosesItBeforeEndingTheProgram)
{
    std::vector<LauncherDialog> dialogs;
    std::vector<LauncherStep> steps = {
        waitUntilSettled(),
        clickBarButton(BarAbout),
        doOnce([&](LauncherFrame& frame) {
            dialogs.push_back(frame.state->dialog);
            pushKey(frame.window, SDLK_ESCAPE);
        }),
        waitFrames(2),
        doOnce([&](LauncherFrame& frame) {
            dialogs.push_back(frame.state->dialog);
            pushKey(frame.window, SDLK_ESCAPE, true); // a key repeat counts as well
        }),
        // Escape ends the program by itself; this step is never passed.
        [](LauncherFrame&) { return false; },
    };
    EXPECT_EQ(runLauncher({}, std::move(steps)), 0);
    EXPECT_EQ(dialogs, (std::vector<LauncherDialog>{LauncherDialog::About, LauncherDialog::None}));
}

#ifndef _WIN32
// The folder dialog answered by the stand-in of the Linux dialog program. Windows has the shell's
// dialog instead, which game_start_test drives itself.
TEST_F(LauncherWindowTest, BrowseTakesAGameFolderAndRefusesAnotherWithAWarning)
{
    FakeFolderDialog dialog;
    kit::TempGameFolder first;
    kit::TempGameFolder second;
    kit::TempFolder notAGame;
    LauncherState afterRefusal;
    LauncherState afterChoice;

    // Only while the dialog is shown: see IgnoreDialogThreadLeaks.
    std::optional<IgnoreDialogThreadLeaks> dialogThreads;
    const LauncherStep ignoreLeaks = doOnce([&](LauncherFrame&) { dialogThreads.emplace(); });
    const LauncherStep watchLeaks = doOnce([&](LauncherFrame&) { dialogThreads.reset(); });
    std::vector<LauncherStep> steps = {
        waitUntilSettled(),
        doOnce([&](LauncherFrame&) { dialog.answer(pathToUtf8(notAGame.path())); }),
        ignoreLeaks,
        clickBarButton(BarBrowse),
        watchLeaks,
        waitFrames(2),
        doOnce([&](LauncherFrame& frame) { afterRefusal = *frame.state; }),
        doOnce([&](LauncherFrame&) { dialog.answer(pathToUtf8(second.path())); }),
        ignoreLeaks,
        clickBarButton(BarBrowse),
        watchLeaks,
        waitFrames(2),
        doOnce([&](LauncherFrame& frame) { afterChoice = *frame.state; }),
    };

    EXPECT_EQ(runLauncher({"--data", pathToUtf8(first.path())}, std::move(steps)), 0);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].flags, SDL_MESSAGEBOX_WARNING);
    EXPECT_EQ(messageBoxes[0].title, "Gloamfen: The Duskward \xE2\x80\x93 Rekindled");
    EXPECT_EQ(messageBoxes[0].message, launcherText(afterRefusal.language, LauncherTextId::NotAGameFolder));
    EXPECT_TRUE(messageBoxes[0].hasParent);
    EXPECT_EQ(afterRefusal.gameFolder, pathToUtf8(first.path()));
    EXPECT_EQ(afterChoice.gameFolder, pathToUtf8(second.path()));
    EXPECT_EQ(readUserDataFile("launcher.ini"),
              "language=" + std::to_string(afterChoice.language) + "\ngame=" + pathToUtf8(second.path()) + "\n");
    // The dialog opened where the folder of the moment was.
    const std::vector<std::string> arguments = dialog.lastArguments();
    const auto start = std::find(arguments.begin(), arguments.end(), "--filename");
    ASSERT_NE(start, arguments.end());
    ASSERT_NE(start + 1, arguments.end());
    EXPECT_EQ(*(start + 1), pathToUtf8(first.path()));
}
#endif

TEST_F(LauncherWindowTest, AFolderInLauncherIniWinsOverDataAndAnInvalidOneIsReplacedAndWrittenBack)
{
    kit::TempGameFolder stored;
    kit::TempGameFolder data;
    ASSERT_TRUE(writeUserDataFile("launcher.ini", "language=2\ngame=" + pathToUtf8(stored.path()) + "\n"));
    LauncherState seen;
    const LauncherStep capture = doOnce([&](LauncherFrame& frame) { seen = *frame.state; });
    EXPECT_EQ(runLauncher({"--data", pathToUtf8(data.path())}, {waitUntilSettled(), capture}), 0);
    EXPECT_EQ(seen.gameFolder, pathToUtf8(stored.path()));
    EXPECT_EQ(seen.language, kLauncherFrench);

    ASSERT_TRUE(writeUserDataFile("launcher.ini", "language=1\ngame=" + pathToUtf8(stored.path()) + "/gone\n"));
    EXPECT_EQ(runLauncher({"--data", pathToUtf8(data.path())}, {waitUntilSettled(), capture}), 0);
    EXPECT_EQ(seen.gameFolder, pathToUtf8(data.path()));
    EXPECT_EQ(readUserDataFile("launcher.ini"), "language=1\ngame=" + pathToUtf8(data.path()) + "\n");
}

} // namespace
} // namespace duskward
