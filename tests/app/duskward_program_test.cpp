// The game program run as a user runs it: start-up failures, a run that reaches its frame loop
// and ends on SIGTERM (on Windows when its window is closed), a scripted run that goes straight
// into a level, and one in folders named outside ASCII.
#include "program_fixture.h"
#include "scripted_run_fixture.h"
#include "screenshot_fixture.h"

#include "app/platform.h"
#include "app/start_up.h"
#include "audio/ffmpeg_library.h"
#include "common/files.h"
#include "kit/bmp_reader.h"
#include "kit/png_writer.h"
#include "kit/scene_writer.h"
#include "kit/script_assembler.h"
#include "kit/start_folder_writer.h"
#include "kit/wait.h"
#include "world/save_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 120s;
// The start folder's block texel, kit::kStartBlockColour (RGB565 12, 21, 6) as the reader expands it.
constexpr std::array<double, 3> kStartBlockTexel{12 * 255 / 31, (21 * 31 / 63) * 255 / 31, 6 * 255 / 31};

std::string versionLine()
{
    return std::string("version ") + kProgramVersion;
}

TEST(DuskwardProgram, AWindowThatCannotBeCreatedEndsWithTheSdlErrorAndATwoLineLog)
{
    ProgramCopy copy;
    ProgramRun run = startProgram(copy, {}, {{"SDL_VIDEO_DRIVER", "no-such-video-driver"}});
    EXPECT_EQ(waitForExit(run, kStartTimeout), 1);

    const std::string err = readText(run.err);
    EXPECT_EQ(err.rfind("SDL: ", 0), 0u) << err;
    EXPECT_NE(err.find("no-such-video-driver"), std::string::npos) << err;
    EXPECT_NE(err.find('\n'), std::string::npos);

    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("==== play log started ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], versionLine());
}

TEST(DuskwardProgram, ADataFolderWithoutLevelsEndsWithTheNotFoundMessageAndNoDialog)
{
    ProgramCopy copy;
    const auto folder = copy.temp().makeFolder("NotTheGame");
    const auto script = copy.temp().write("script.txt", "W 60000\n");
    ProgramRun run = startProgram(copy, {"--data", folder.string()}, {{"DUSKWARD_TEST_SCRIPT", script.string()}});
    // A dialog would wait for an answer; the program must end by itself.
    EXPECT_EQ(waitForExit(run, kStartTimeout), 1);

    const std::string err = readOutput(run.err);
    EXPECT_NE(err.find(std::string(kProductTitle) + ": " + gameNotFoundMessage(folder.string()) + "\n"),
              std::string::npos)
        << err;
    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], versionLine());
}

TEST(DuskwardProgram, ReachesItsFrameLoopAndEndsCleanlyOnSigterm)
{
    ProgramCopy copy;
    copy.temp().makeFolder("Game/levels/1");
    const auto game = copy.folder() / "Game";
    // Mesa's Vulkan driver is unloaded at shut-down and leaves what it keeps without a module
    // name, so a leak report cannot tell it from ours here: leaks are not looked for in this run.
    ProgramRun run = startProgram(copy, {"--data", game.string()}, {{"ASAN_OPTIONS", "detect_leaks=0"}});

    // The window is shown at the start of the second pass of the frame loop, after the first frame
    // was drawn into it.
    const bool shown = waitForShownWindow(run, kProductTitle, kStartTimeout);
    EXPECT_TRUE(shown) << readText(run.err);

    ASSERT_TRUE(askProgramToEnd(run));
    EXPECT_EQ(finishScriptedRun(run, kStartTimeout), 0) << readText(run.err);

    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], versionLine());
    // A folder given with --data is never written to the settings.
    EXPECT_EQ(readText(copy.userData() / "settings.ini").find(game.string()), std::string::npos);
}

// The run ends with exit code 0 and without a sanitizer's report.
void expectCleanExit(ProgramRun& run)
{
    EXPECT_EQ(finishScriptedRun(run, kStartTimeout), 0) << readText(run.err);
}

// A scripted run (startScriptedGame) that ends cleanly.
void runScriptedGame(const ProgramCopy& copy, const std::string& commands)
{
    ProgramRun run = startScriptedGame(copy, commands);
    expectCleanExit(run);
}

TEST(DuskwardProgram, AScriptedRunWithoutAFrontEndGoesStraightIntoTheLevelAndShowsItsView)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    runScriptedGame(copy, "W 2000\nS start\nW 2000\nQ\n");

    // The first world frame writes the hero's state and the shown object; 1.5 s into the view
    // the tracer says where the hero stands on the picture.
    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    const std::string place = "level 1 camera 0  hero 100,800,0  ";
    ASSERT_GE(lines.size(), 3u) << readText(copy.userData() / "play.log");
    EXPECT_EQ(lines[0], place + "life 100");
    EXPECT_EQ(lines[1].rfind(place + "object 0 shown model 0 animation 0 ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" at -50,600,0 turned 0.00,0.00,0.00"), std::string::npos) << lines[1];
    const std::string seen = place + "hero seen at " + std::to_string(kit::kStartEntryOnPicture[0]) + "," +
                             std::to_string(kit::kStartEntryOnPicture[1]) + " of 640x480 (camera at 0,0)";
    EXPECT_NE(std::find(lines.begin(), lines.end(), seen), lines.end()) << readText(copy.userData() / "play.log");
    // The hero stands still and nothing else changes: no further state line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("  life ") != std::string::npos; }),
              1)
        << readText(copy.userData() / "play.log");

    // The screenshot shows the view's picture filling the frame's 4:3 area.
    expectViewPicture(copy.folder() / "shot-start.bmp", kit::startViewColour);
}

// Where the start view's camera (at height kStartCameraHeight above the origin, looking along +y)
// shows a world point on the 640 x 480 picture.
std::array<double, 2> onStartPicture(double x, double y, double z)
{
    return {320.0 + kit::kStartFocalLength * x / y, 240.0 - kit::kStartFocalLength * (z - kit::kStartCameraHeight) / y};
}

// Whether the screenshot's pixel at a world point is within 6 of `expected` in every channel;
// reports it when not.
bool expectWorldPixel(const kit::Picture& shot, const std::array<double, 3>& world,
                      const std::array<double, 3>& expected, const std::string& what)
{
    const auto picture = onStartPicture(world[0], world[1], world[2]);
    const auto at = onScreen(shot, picture[0], picture[1]);
    const auto got = shot.rgb(static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1]));
    for (std::size_t c = 0; c < 3; ++c)
        if (std::abs(got[c] - std::lround(std::clamp(expected[c], 0.0, 255.0))) > 6) {
            ADD_FAILURE() << what << " at world " << world[0] << "," << world[1] << "," << world[2] << " (picture "
                          << picture[0] << "," << picture[1] << "): " << got[0] << " " << got[1] << " " << got[2]
                          << ", expected " << expected[0] << " " << expected[1] << " " << expected[2];
            return false;
        }
    return true;
}

TEST(DuskwardProgram, ADrawnObjectIsLitAndCastsItsShadowOnTheFloor)
{
    // The object, a block 50 wide and high at (-50, 600, 0), is thrown from the shadow light above
    // and in front of it to the right: its top square falls on the floor over x -107..-50 and
    // y 600..657, partly beside the block as the camera sees it.
    ProgramCopy copy;
    kit::StartScene scene;
    scene.drawnObject = true;
    scene.darkAmbient = {60, 50, 40};
    const auto& object = kit::kStartObject;
    scene.shadowLight = {object[0] + 200.0f, object[1] - 200.0f, 400.0f, 0.0f, 30.0f};
    kit::writeStartFolder(copy.temp(), "Game", scene);
    runScriptedGame(copy, "W 2000\nS block\nQ\n");

    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    ASSERT_GE(lines.size(), 2u) << readText(copy.userData() / "play.log");
    EXPECT_EQ(lines[1].rfind("level 1 camera 0  hero 100,800,0  object 0 shown model 0 animation 0 ", 0), 0u)
        << lines[1];

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-block.bmp", shot));

    // The model program: texel x mix(ambient + vertex light, 0.35 + 0.85 |normal y|, light level).
    // The world frame hands over light level 0, and the level has no lamp and the hero no
    // flashlight: the vertex light is 0. The block's front faces the camera (normal y -1).
    std::array<double, 3> front{};
    for (std::size_t c = 0; c < 3; ++c)
        front[c] = kStartBlockTexel[c] * scene.darkAmbient[c] / 255.0;
    for (const double x : {-70.0, -50.0, -30.0})
        for (const double z : {8.0, 25.0, 42.0})
            expectWorldPixel(shot, {x + object[0] + 50.0, object[1] - 25.0, z}, front, "the block's front");

    // The floor in the shadow, beside the block, darkened as the soft shadows of the default
    // settings darken it well inside a shadow (by 1 - 0.4013725); around it, the view's picture as
    // it is.
    const auto floorColour = [](double x, double y) {
        const auto picture = onStartPicture(x, y, 0.0);
        const auto colour = kit::startViewColour(static_cast<int>(picture[0]), static_cast<int>(picture[1]));
        return std::array<double, 3>{double(colour[0]), double(colour[1]), double(colour[2])};
    };
    for (const double x : {-100.0, -94.0, -88.0})
        for (const double y : {615.0, 630.0, 645.0}) {
            auto shaded = floorColour(x, y);
            for (double& c : shaded)
                c = c * (1.0 - 0.4013725);
            expectWorldPixel(shot, {x, y, 0.0}, shaded, "the floor in the shadow");
        }
    for (const auto& [x, y] : {std::pair{-180.0, 630.0}, std::pair{-130.0, 700.0}, std::pair{60.0, 630.0},
                               std::pair{-80.0, 500.0}})
        expectWorldPixel(shot, {x, y, 0.0}, floorColour(x, y), "the floor out of the shadow");
}

TEST(DuskwardProgram, TheLevelsLampLightsTheObjectAndTheHerosFlashlightTheFloorInFrontOfHim)
{
    // A lamp 300 in front of the block's front, at its middle's height; the hero, facing +y from
    // (100, 800, 0), holds his flashlight in his left hand at (85, 800, 80), aimed ahead along +y.
    ProgramCopy copy;
    kit::StartScene scene;
    scene.drawnObject = true;
    scene.darkAmbient = {60, 50, 40};
    const auto& object = kit::kStartObject;
    const std::array<float, 3> front{object[0], object[1] - kit::kStartBlockSide / 2.0f,
                                     kit::kStartBlockSide / 2.0f};
    scene.lampPlace = {front[0], front[1] - 300.0f, front[2]};
    scene.lampColour = {120, 100, 80};
    scene.lampInnerRadius = 1000;
    scene.lampRadius = 2000;
    scene.flashlight = true;
    kit::writeStartFolder(copy.temp(), "Game", scene);
    runScriptedGame(copy, "W 2000\nS lights\nQ\n");

    const auto log = readLines(copy.userData() / "play.log");
    const auto lines = worldLines(log);
    ASSERT_GE(lines.size(), 2u) << readText(copy.userData() / "play.log");
    EXPECT_EQ(lines[1].rfind("level 1 camera 0  hero 100,800,0  object 0 shown model 0 animation 0 ", 0), 0u)
        << lines[1];

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-lights.bmp", shot));

    // The front's four corners lie 300 in front of the lamp and 25 to each side of its axis, well
    // inside its inner radius: each gets the lamp's colour times the cosine to the lamp. At light
    // level 0 the front is texel x (ambient + that), the flashlight behind it adding nothing.
    const double corner = 300.0 / std::sqrt(300.0 * 300.0 + 2.0 * 25.0 * 25.0);
    std::array<double, 3> lit{};
    for (std::size_t c = 0; c < 3; ++c)
        lit[c] = kStartBlockTexel[c] * (scene.darkAmbient[c] + scene.lampColour[c] * corner) / 255.0;
    for (const double x : {-15.0, 0.0, 15.0})
        for (const double z : {10.0, 25.0, 40.0})
            expectWorldPixel(shot, {front[0] + x, front[1], z}, lit, "the block's front in the lamp's light");

    // The floor 200 to 300 ahead of the lamp is lit by the beam through the picture's lit layer,
    // which holds the same picture: brighter by well over half; behind the hero and beside the
    // beam it is the picture as it is.
    const auto floorColour = [](double x, double y) {
        const auto picture = onStartPicture(x, y, 0.0);
        const auto colour = kit::startViewColour(static_cast<int>(picture[0]), static_cast<int>(picture[1]));
        return std::array<double, 3>{double(colour[0]), double(colour[1]), double(colour[2])};
    };
    for (const double y : {1000.0, 1050.0, 1100.0}) {
        const auto picture = onStartPicture(85.0, y, 0.0);
        const auto at = onScreen(shot, picture[0], picture[1]);
        const auto got = shot.rgb(static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1]));
        const auto plain = floorColour(85.0, y);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_GE(got[c], std::min(255.0, plain[c] * 1.5) - 6.0)
                << "the floor in the beam at y " << y << ", channel " << c << ": " << got[c] << " of " << plain[c];
    }
    for (const auto& [x, y] : {std::pair{85.0, 700.0}, std::pair{-300.0, 1050.0}, std::pair{500.0, 1050.0}})
        expectWorldPixel(shot, {x, y, 0.0}, floorColour(x, y), "the floor out of the beam");
}

TEST(DuskwardProgram, TheEnterScriptChangesTheLevelsObjectThroughItsHandle)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    // The handle of object 0, then its script value 77 and its animation 3.
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, 37, {0}, true);
        a.op(ScriptOpcode::StoreSharedInt, 0);
        a.pushInt(77).op(ScriptOpcode::LoadSharedInt, 0).callNative(190).op(ScriptOpcode::Drop, 8);
        a.pushInt(3).op(ScriptOpcode::LoadSharedInt, 0).callNative(40).op(ScriptOpcode::Drop, 8);
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    runScriptedGame(copy, "W 1500\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    const std::string object = "level 1 camera 0  hero 100,800,0  object 0 shown model 0 animation 3 parts 0/0 value 77";
    const auto changed = std::find_if(lines.begin(), lines.end(),
                                      [&](const std::string& line) { return line.rfind(object, 0) == 0; });
    ASSERT_NE(changed, lines.end()) << log;
    EXPECT_NE(changed->find(" at -50,600,0 turned 0.00,0.00,0.00"), std::string::npos) << *changed;
}

// What a world line ("level L camera C  hero X,Y,Z  message") says.
struct WorldLine {
    int camera = -1;
    std::array<double, 3> hero{};
    std::string message;
};

WorldLine parseWorldLine(const std::string& line)
{
    WorldLine parsed;
    int level = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "level %d camera %d  hero %lf,%lf,%lf  %n", &level, &parsed.camera, &parsed.hero[0],
                    &parsed.hero[1], &parsed.hero[2], &used) == 5)
        parsed.message = line.substr(static_cast<std::size_t>(used));
    return parsed;
}

TEST(DuskwardProgram, AScriptedWalkCrossesTheTriggerEntersTheZoneAndStops)
{
    ProgramCopy copy;
    kit::writeWalkFolder(copy.temp(), "Game");
    // The first frames, which make the renderer's pipelines, pass before Up goes down.
    runScriptedGame(copy, "W 1500\nD Up\nW 2500\nU Up\nW 600\nS walk\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<WorldLine> lines;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log")))
        lines.push_back(parseWorldLine(line));
    const auto find = [&lines](auto test) {
        return static_cast<std::size_t>(std::find_if(lines.begin(), lines.end(), test) - lines.begin());
    };
    const std::size_t moving = find([](const WorldLine& l) { return l.message.rfind("moving ", 0) == 0; });
    const std::size_t trigger = find([](const WorldLine& l) { return l.message == "pass trigger 0 entering"; });
    const std::size_t zone = find([](const WorldLine& l) { return l.message == "zone 0 in"; });
    ASSERT_LT(zone, lines.size()) << log;
    EXPECT_LT(moving, trigger) << log;
    EXPECT_LT(trigger, zone) << log;
    EXPECT_GE(lines[trigger].hero[1], kit::kWalkTriggerY - 100.0) << log;
    EXPECT_GE(lines[zone].hero[1], kit::kWalkZoneY - 100.0) << log;

    // The hero only walks ahead: along +y, never back, never aside.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_GE(lines[i].hero[1], lines[i - 1].hero[1]) << log;
        EXPECT_EQ(lines[i].hero[0], kit::kStartEntry[0]) << log;
    }
    EXPECT_GT(lines.back().hero[1], kit::kWalkZoneY) << log;

    // Once the key is up the hero stops: a state line without "moving ".
    const auto stopped = std::find_if(lines.rbegin(), lines.rend(), [](const WorldLine& l) {
        return l.message.find("life ") != std::string::npos && l.message.find("moving ") == std::string::npos;
    });
    ASSERT_NE(stopped, lines.rend()) << log;
    EXPECT_GT(static_cast<std::size_t>(lines.rend() - stopped) - 1, zone) << log;

    // The trigger's script asks for camera 1 through native 3: the view changes once the hero has
    // crossed it.
    EXPECT_EQ(lines.back().camera, kit::kWalkView) << log;
    for (std::size_t i = 0; i <= trigger; ++i)
        EXPECT_EQ(lines[i].camera, kit::kStartView) << log;
    expectViewPicture(copy.folder() / "shot-walk.bmp", kit::walkViewColour);
}

TEST(DuskwardProgram, AWalkThroughALivelyLevelRunsCleanAndItsObjectTakesThePartsLook)
{
    ProgramCopy copy;
    kit::writeLivelyWalkFolder(copy.temp(), "Game");
    runScriptedGame(copy, "W 1500\nD Up\nW 2500\nU Up\nW 600\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<std::string> messages;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log")))
        messages.push_back(parseWorldLine(line).message);
    const auto at = [&messages](const std::string& message) {
        return static_cast<std::size_t>(std::find(messages.begin(), messages.end(), message) - messages.begin());
    };
    // The part that the enter script started in the first frame, then the look that the part's
    // animation gave the object; the walk went on through the emitter's, the light's and the
    // falling particles' frames.
    const std::size_t part = at("object 0 part 0 on (property animation 0)");
    const std::size_t blended = at("object 0 seen blended " + std::to_string(kit::kLivelyBlendMode));
    ASSERT_LT(blended, messages.size()) << log;
    EXPECT_LT(part, blended) << log;
    EXPECT_LT(blended, at("zone 0 in")) << log;
    EXPECT_LT(at("zone 0 in"), messages.size()) << log;
}

TEST(DuskwardProgram, TheEnterScriptAsksAQuestionThenShowsAMessageAndReturnClosesEach)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.texts = {"Open the gate?", "Yes@No", "The gate opens."};
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, 108, {0, 1}, true); // the question and its choices
        a.op(ScriptOpcode::StoreSharedInt, 0);
        kit::callNative(a, 109, {2}); // the message
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    runScriptedGame(copy, "W 1500\nP Return\nW 700\nP Return\nW 700\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<std::string> states;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log")))
        if (line.find("life ") != std::string::npos) // the state tracer's lines
            states.push_back(line);
    const auto from = [&states](std::size_t start, auto test) {
        return static_cast<std::size_t>(std::find_if(states.begin() + static_cast<std::ptrdiff_t>(start),
                                                     states.end(), test) -
                                        states.begin());
    };
    const auto has = [](const std::string& line, const char* word) { return line.find(word) != std::string::npos; };
    const std::size_t question = from(0, [&](const std::string& l) { return has(l, "question "); });
    ASSERT_LT(question, states.size()) << log;
    EXPECT_FALSE(has(states[question], "message ")) << log;
    const std::size_t message =
        from(question, [&](const std::string& l) { return has(l, "message ") && !has(l, "question "); });
    ASSERT_LT(message, states.size()) << log;
    const std::size_t closed =
        from(message, [&](const std::string& l) { return !has(l, "message ") && !has(l, "question "); });
    EXPECT_LT(closed, states.size()) << log;
    // Each Return closed one text: the message came after the first, nothing is shown after the
    // second.
    EXPECT_FALSE(has(states.back(), "question ") || has(states.back(), "message ")) << log;
}

TEST(DuskwardProgram, AnEnterScriptCallingANativeTheGameLacksPutsTheCountInTheWindowTitle)
{
    ProgramCopy copy;
    kit::StartLevelScripts scripts;
    scripts.enterScript = kit::scriptCode([](kit::ScriptAssembler& a) {
        kit::callNative(a, 5, {}); // one of the slots without an operation
        a.op(ScriptOpcode::End);
    });
    kit::writeStartFolder(copy.temp(), "Game", scripts);
    ProgramRun run = startScriptedGame(copy, "W 3000\nQ\n");

    // Every title the window shows while the program runs, each change once.
    const std::string counted = std::string(kProductTitle) + " [scripts: 1 functions not done]";
    std::vector<std::string> seen;
    const auto end = std::chrono::steady_clock::now() + kStartTimeout;
    while (!hasEnded(run) && std::chrono::steady_clock::now() < end &&
           (seen.empty() || seen.back() != counted)) {
        for (const std::string& title : shownWindowTitles(run))
            if (seen.empty() || seen.back() != title)
                seen.push_back(title);
        std::this_thread::sleep_for(50ms);
    }
    expectCleanExit(run);

    ASSERT_FALSE(seen.empty()) << readText(run.err);
    EXPECT_EQ(seen.back(), counted);
    for (const std::string& title : seen)
        EXPECT_TRUE(title == kProductTitle || title == counted) << title;
}

// The seconds of a play-log line ("   12.3 s  ..."); negative when the line has none.
double lineSeconds(const std::string& line)
{
    double seconds = -1.0;
    return std::sscanf(line.c_str(), "%lf s ", &seconds) == 1 ? seconds : -1.0;
}

TEST(DuskwardProgram, TheRadioKeyPlaysTheRadioMessageWhileTheStateLineSaysRadioScene)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    // The first hero's default radio message, 103: one latent wait of 1500 ms.
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(3, 1, {0, 1500});
    scene.sequence();
    copy.temp().write("Game/radio/103", scene.file());
    runScriptedGame(copy, "W 1500\nP R\nW 12000\nQ\n");

    const auto log = readLines(copy.userData() / "play.log");
    const std::string text = readText(copy.userData() / "play.log");
    const auto pressed = std::find_if(log.begin(), log.end(),
                                      [](const std::string& line) { return line.rfind("test: P R ", 0) == 0; });
    ASSERT_NE(pressed, log.end()) << text;
    // The state line ends with the hero's life.
    const auto isStateLine = [](const std::string& line) { return line.find(" life ") != std::string::npos; };
    const auto radioLine = std::find_if(pressed, log.end(), [&](const std::string& line) {
        return isStateLine(line) && line.find("  radio-scene life ") != std::string::npos;
    });
    ASSERT_NE(radioLine, log.end()) << text;
    const auto afterLine = std::find_if(radioLine + 1, log.end(), isStateLine);
    ASSERT_NE(afterLine, log.end()) << text;
    EXPECT_EQ(afterLine->find("radio-scene"), std::string::npos) << *afterLine;
    // The wait counts the game's time, which runs at most as fast as the clock: 1.5 s, or more
    // when frames were slow (a busy machine runs the game at a third of its speed). A wait counted
    // in frames, 1500 of them, would outlast the run, and the line after the scene's would still
    // say radio-scene.
    const double lasted = lineSeconds(*afterLine) - lineSeconds(*radioLine);
    EXPECT_GE(lasted, 1.4) << text;
}

// A quick save of the walking hero's level with the hero elsewhere, life 42 and five save items.
constexpr std::array<float, 3> kQuickPlace{160.0f, 820.0f, 0.0f};

std::string quickSaveText()
{
    SaveGame save;
    save.label = "[Quicksave]";
    save.level = kit::kStartLevel;
    save.camera = kit::kStartView;
    save.place = kQuickPlace;
    save.hands = {0, 0};
    save.progress.life = 42;
    save.progress.inventory.items = {{kSaveItem, 5}};
    return saveGameText(save);
}

bool isWorldStateLine(const WorldLine& line)
{
    return line.message.find("life ") != std::string::npos;
}

TEST(DuskwardProgram, F8LoadsTheQuickSaveAndF5WritesItAgainWithOneSaveItemLess)
{
    ProgramCopy copy;
    kit::writeWalkFolder(copy.temp(), "Game");
    copy.temp().write("UserData/quick.sav", quickSaveText());
    runScriptedGame(copy, "W 1500\nP F8\nW 1000\nP F5\nW 1000\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<WorldLine> lines;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log")))
        lines.push_back(parseWorldLine(line));
    ASSERT_FALSE(lines.empty()) << log;
    EXPECT_EQ(lines.front().message, "life 100") << log;
    EXPECT_EQ(lines.front().hero[1], kit::kStartEntry[1]) << log;
    const auto loaded = std::find_if(lines.begin(), lines.end(), [](const WorldLine& l) {
        return l.message == "life 42" && l.hero[0] == kQuickPlace[0] && l.hero[1] == kQuickPlace[1] &&
               l.hero[2] == kQuickPlace[2];
    });
    EXPECT_NE(loaded, lines.end()) << log;
    const auto saved = std::find_if(lines.begin(), lines.end(),
                                    [](const WorldLine& l) { return l.message == "game saved as quick"; });
    ASSERT_NE(saved, lines.end()) << log;
    EXPECT_LT(loaded, saved) << log;
    EXPECT_EQ(saved->hero[1], kQuickPlace[1]) << log;

    SaveGame written;
    const std::vector<std::uint8_t> bytes = kit::readWholeFile(copy.userData() / "quick.sav");
    ASSERT_TRUE(parseSaveGame(std::string(bytes.begin(), bytes.end()), written)) << log;
    EXPECT_EQ(written.progress.inventory.items, (std::vector<ItemCount>{{kSaveItem, 4}}));
    EXPECT_EQ(written.place, kQuickPlace);
    EXPECT_EQ(written.progress.life, 42);
    EXPECT_EQ(written.level, kit::kStartLevel);
}

TEST(DuskwardProgram, F8WithACutQuickSaveLeavesTheGameAsItWasAndLogsTheRefusal)
{
    ProgramCopy copy;
    kit::writeWalkFolder(copy.temp(), "Game");
    const std::string full = quickSaveText();
    const std::string cut = full.substr(0, full.size() / 2);
    copy.temp().write("UserData/quick.sav", cut);
    runScriptedGame(copy, "W 1500\nP F8\nW 1000\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<WorldLine> lines;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log")))
        lines.push_back(parseWorldLine(line));
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const WorldLine& l) { return l.message.rfind("save quick refused: cut", 0) == 0; }),
              lines.end())
        << log;
    // The hero stays at the entry with its life: one state line only.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isWorldStateLine), 1) << log;
    for (const WorldLine& line : lines) {
        EXPECT_EQ(line.hero[0], kit::kStartEntry[0]) << log;
        EXPECT_EQ(line.hero[1], kit::kStartEntry[1]) << log;
    }
    const std::vector<std::uint8_t> bytes = kit::readWholeFile(copy.userData() / "quick.sav");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), cut);
}

// The enter script of the folder with sounds loads a song, plays its sequence on channel 0, asks
// for section 1 and plays two sounds of the level, one of whose sample has no file: the play log
// has the script's section, then the music player's line when its marker takes the sequence
// there, and one line for the missing sample, which the level's bank lists twice and the script
// plays.
TEST(DuskwardProgram, TheEnterScriptsMusicReachesItsSectionAndAMissingSampleIsLoggedOnce)
{
    ProgramCopy copy;
    kit::writeSoundFolder(copy.temp(), "Game");
    runScriptedGame(copy, "W 2500\nQ\n");

    const auto log = readLines(copy.userData() / "play.log");
    const std::string text = readText(copy.userData() / "play.log");
    const auto endsWith = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    const auto section = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
        return endsWith(line, "  music channel 0 section 1 times 0");
    });
    ASSERT_NE(section, log.end()) << text;
    EXPECT_NE(std::find(section, log.end(), "            music channel 0 plays section 1"), log.end()) << text;

    const std::string missing = std::string("  sound file Sound2\\") + kit::kMissingSample + ".wav not loaded: missing";
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return endsWith(line, missing); }),
              1)
        << text;
    // The song, the other samples and the instrument's sample were all read.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.find(" not loaded") != std::string::npos; }),
              1)
        << text;
}

// Calls `check` with the picture point and the screenshot's pixel at the centre of every 80-pixel
// block whose centre lies between the top and bottom 60 lines of the picture, where the letterbox
// bands are drawn.
void forBlockCentresBetweenTheBands(const kit::Picture& shot,
                                    const std::function<void(int x, int y, std::array<int, 3> shown)>& check)
{
    constexpr int kBandLines = 60;
    for (int top = 0; top < 480; top += kit::kStartBlock)
        for (int left = 0; left < 640; left += kit::kStartBlock) {
            const int x = left + kit::kStartBlock / 2;
            const int y = top + kit::kStartBlock / 2;
            if (y < kBandLines || y >= 480 - kBandLines)
                continue;
            const auto at = onScreen(shot, x, y);
            check(x, y, shot.rgb(static_cast<std::uint32_t>(at[0]), static_cast<std::uint32_t>(at[1])));
        }
}

TEST(DuskwardProgram, ARadioSceneLeadsTheHeroShowsTheOtherCameraAndFadesToBlack)
{
    ProgramCopy copy;
    kit::StartScene start;
    start.secondView = true;
    kit::writeStartFolder(copy.temp(), "Game", start);
    // The first hero's default radio message: the game leads the hero, the bands come on, camera 1
    // is entered, and after a 1000 ms wait the picture fades to black over 4000 ms (the pause of
    // type 42 is half its argument), then the hero is given back.
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(5).command(11, {0, 1}).command(4, {0, static_cast<std::uint32_t>(kit::kWalkView)});
    scene.latent(3, 1, {0, 1000});
    scene.sequence();
    scene.command(42, {0, 8000}).command(6);
    copy.temp().write("Game/radio/103", scene.file());
    // Camera 1 is on screen 500 ms after the key. The fade counts the game's time, which loses
    // what a frame takes beyond 100 ms, so on a loaded machine it begins and ends later than the
    // clock says: the fade is taken every 850 ms from 2.5 s after the key to 13.55 s, often enough
    // to catch its last 1000 ms (black at least three quarters), however slowly it comes.
    constexpr int kFadeShots = 14;
    std::string commands = "W 1500\nP R\nW 500\nS camera\nW 1850\n";
    for (int i = 0; i < kFadeShots; ++i)
        commands += "S fade-" + std::to_string(i) + "\nW 700\n";
    runScriptedGame(copy, commands + "Q\n");

    const std::string log = readText(copy.userData() / "play.log");
    EXPECT_NE(log.find("bands led(buttons 0)"), std::string::npos) << log;

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-camera.bmp", shot));
    int checked = 0;
    forBlockCentresBetweenTheBands(shot, [&checked](int x, int y, std::array<int, 3> shown) {
        const auto colour = kit::walkViewColour(x, y);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(shown[c], colour[c], 6) << "camera 1 at " << x << "," << y << " channel " << c;
        ++checked;
    });
    EXPECT_EQ(checked, 32);

    // Each shot's brightest block against camera 1's, and whether some shot caught the fade
    // halfway (between a tenth and seven tenths black) and some at least three quarters black.
    bool halfway = false;
    bool black = false;
    std::string seen;
    for (int i = 0; i < kFadeShots; ++i) {
        ASSERT_TRUE(kit::readBmp(copy.folder() / ("shot-fade-" + std::to_string(i) + ".bmp"), shot));
        double brightest = 0.0;
        double darkest = 1.0;
        forBlockCentresBetweenTheBands(shot, [&](int x, int y, std::array<int, 3> shown) {
            const auto colour = kit::walkViewColour(x, y);
            const double left = double(shown[0] + shown[1] + shown[2]) / double(colour[0] + colour[1] + colour[2]);
            brightest = std::max(brightest, left);
            darkest = std::min(darkest, left);
        });
        halfway = halfway || (darkest >= 0.3 && brightest <= 0.9);
        black = black || brightest <= 0.25;
        seen += " " + std::to_string(brightest);
    }
    EXPECT_TRUE(halfway) << "the brightest block of each shot against camera 1:" << seen;
    EXPECT_TRUE(black) << "the brightest block of each shot against camera 1:" << seen;
}

// The index, the archive, the executable's entry names and an override: the enter script says a
// line with an override and one from the archive. The run lasts until the play log shows both
// (however slowly a loaded machine gets there) and is then ended.
TEST(DuskwardProgram, TheEnterScriptsVoiceLinesPlayFromTheOverrideAndTheArchive)
{
    ProgramCopy copy;
    kit::writeVoiceFolder(copy.temp(), "Game");
    const auto script = copy.temp().write("script.txt", "W 600000\nQ\n");
    ProgramRun run = startProgram(copy, {"--data", (copy.folder() / "Game").string()},
                                  {{"DUSKWARD_TEST_SCRIPT", script.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    const auto endsWith = [](const std::string& line, const std::string& end) {
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    };
    const auto said = [&](const std::vector<std::string>& log, const std::string& end) {
        return std::find_if(log.begin(), log.end(), [&](const std::string& line) { return endsWith(line, end); });
    };
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    std::vector<std::string> log;
    while (std::chrono::steady_clock::now() < deadline && !hasEnded(run)) {
        log = readLines(copy.userData() / "play.log");
        if (said(log, "  voice 1 (xa)") != log.end())
            break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_FALSE(hasEnded(run)) << readText(run.err);
    ASSERT_TRUE(askProgramToEnd(run));
    EXPECT_EQ(finishScriptedRun(run, kStartTimeout), 0) << readText(run.err);

    log = readLines(copy.userData() / "play.log");
    const std::string text = readText(copy.userData() / "play.log");
    const auto first = said(log, "  voice 0 HA_ING_12.wav said by H");
    ASSERT_NE(first, log.cend()) << text;
    EXPECT_NE(std::find_if(first, log.cend(), [&](const std::string& line) { return endsWith(line, "  voice 1 (xa)"); }),
              log.cend())
        << "the archive's line after the override's: " << text;
    // The index was read, and both lines gave their sounds.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) {
                                return line.find("voice index:") != std::string::npos ||
                                       line.find(" not loaded") != std::string::npos;
                            }),
              0)
        << text;
}

// FFmpeg is loaded while the program runs. Empty files under its libraries' names, found first
// through LD_LIBRARY_PATH, hide the real ones from the program.
TEST(DuskwardProgram, WithFfmpegHiddenTheGamePlaysWithoutMoviesAndOneLogLineSaysWhy)
{
    const auto missingLines = [](const std::vector<std::string>& log) {
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind(kFfmpegMissingLogText, 0) == 0 && line.find("movies are skipped") != std::string::npos;
        });
    };
#ifdef _WIN32
    // The Windows test run has no FFmpeg: it is always hidden there.
    for (const bool hidden : {true}) {
#else
    for (const bool hidden : {true, false}) {
#endif
        ProgramCopy copy;
        kit::writeStartFolder(copy.temp(), "Game");
        copy.temp().write("Game/MOVIES.TXT", "0,OPENING\r\n");
        const auto game = copy.folder() / "Game";
        const auto script = copy.temp().write("script.txt", "W 1000\nQ\n");
        std::vector<std::pair<std::string, std::string>> environment = {{"DUSKWARD_TEST_SCRIPT", script.string()},
                                                                        {"ASAN_OPTIONS", "detect_leaks=0"}};
#ifndef _WIN32
        if (hidden) {
            const auto folder = copy.temp().makeFolder("hidden");
            for (const char* file : kFfmpegLibraryFiles)
                copy.temp().write(std::string("hidden/") + file, "");
            const char* inherited = std::getenv("LD_LIBRARY_PATH");
            environment.emplace_back("LD_LIBRARY_PATH",
                                     folder.string() + (inherited ? std::string(":") + inherited : std::string()));
        }
#endif
        ProgramRun run = startProgram(copy, {"--data", game.string()}, environment);
        EXPECT_EQ(waitForExit(run, kStartTimeout), 0) << readText(run.err);
        const std::string err = readText(run.err);
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;

        const auto log = readLines(copy.userData() / "play.log");
        EXPECT_EQ(missingLines(log), hidden ? 1 : 0) << readText(copy.userData() / "play.log");
        const auto lines = worldLines(log);
        ASSERT_FALSE(lines.empty()) << readText(copy.userData() / "play.log");
        EXPECT_EQ(lines[0], "level 1 camera 0  hero 100,800,0  life 100") << "the game plays";
    }
}

// A scripted run of the start folder with the user's pictures of its view in UserData, and
// `settings` as the settings file when not empty.
void runWithUserPictures(const ProgramCopy& copy, const std::string& settings)
{
    kit::writeStartFolder(copy.temp(), "Game");
    writeUserPictures(copy);
    if (!settings.empty())
        copy.temp().write("UserData/settings.ini", settings);
    runScriptedGame(copy, "W 2000\nS start\nW 500\nQ\n");
}

TEST(DuskwardProgram, TheUsersOwnPicturesOfTheViewAreShownInPlaceOfTheGames)
{
    ProgramCopy copy;
    runWithUserPictures(copy, "");
    const auto log = readLines(copy.userData() / "play.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "custom background: L001_C00_D L001_C00_S (1280x960)"), log.end())
        << readText(copy.userData() / "play.log");
    expectViewPicture(copy.folder() / "shot-start.bmp", userPictureColour, kUserBlock / 2);
}

TEST(DuskwardProgram, WithHdBackgroundsOffTheGamesPictureIsShown)
{
    ProgramCopy copy;
    runWithUserPictures(copy, "hdbackgrounds=0\n");
    const auto log = readLines(copy.userData() / "play.log");
    EXPECT_EQ(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) { return line.rfind("custom ", 0) == 0; }),
              log.end())
        << readText(copy.userData() / "play.log");
    expectViewPicture(copy.folder() / "shot-start.bmp", kit::startViewColour);
}

// What a creature's line ("actor I kind K model M animation A behaviour B at X,Y,Z way W goal
// GX,GY") says.
struct ActorLine {
    int kind = -1;
    int model = -1;
    int behaviour = -1;
    std::array<double, 3> at{};
    int way = -1;
};

std::optional<ActorLine> parseActorLine(const std::string& message)
{
    ActorLine parsed;
    int index = 0;
    int animation = 0;
    if (std::sscanf(message.c_str(), "actor %d kind %d model %d animation %d behaviour %d at %lf,%lf,%lf way %d", &index,
                    &parsed.kind, &parsed.model, &animation, &parsed.behaviour, &parsed.at[0], &parsed.at[1],
                    &parsed.at[2], &parsed.way) != 9 ||
        index != 0)
        return std::nullopt;
    return parsed;
}

// The lines of creature 0 in the play log, with where the hero stood at each.
std::vector<std::pair<ActorLine, std::array<double, 3>>> actorLines(const ProgramCopy& copy)
{
    std::vector<std::pair<ActorLine, std::array<double, 3>>> lines;
    for (const std::string& line : worldLines(readLines(copy.userData() / "play.log"))) {
        const WorldLine world = parseWorldLine(line);
        if (const std::optional<ActorLine> actor = parseActorLine(world.message))
            lines.emplace_back(*actor, world.hero);
    }
    return lines;
}

TEST(DuskwardProgram, ACreatureOfKindZeroWakesChasesAndComesNearTheHero)
{
    ProgramCopy copy;
    kit::writeCreatureFolder(copy.temp(), "Game");
    // The hero stands at his entry; the creature starts kCreatureAhead units in front of him. It
    // needs about a second of the game's time to come near, which a busy machine stretches.
    runScriptedGame(copy, "W 6000\nS creature\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    std::vector<ActorLine> lines;
    std::vector<std::array<double, 3>> heroAt;
    for (const auto& [actor, hero] : actorLines(copy)) {
        lines.push_back(actor);
        heroAt.push_back(hero);
    }
    ASSERT_GE(lines.size(), 3u) << log;
    EXPECT_EQ(lines[0].kind, 0) << log;
    EXPECT_EQ(lines[0].model, kit::kCreatureModel) << log;
    EXPECT_EQ(lines[0].behaviour, 1) << log;
    EXPECT_EQ(lines[0].at[1], kit::kStartEntry[1] + kit::kCreatureAhead) << log;
    const auto chase = std::find_if(lines.begin(), lines.end(), [](const ActorLine& l) { return l.behaviour == 4; });
    ASSERT_NE(chase, lines.end()) << log;

    // It comes nearer the hero, who stands still, from line to line up to the line where it starts
    // to back away (state 17), and ends well within its first distance.
    const auto distance = [&](std::size_t i) {
        return std::hypot(lines[i].at[0] - heroAt[i][0], lines[i].at[1] - heroAt[i][1]);
    };
    double nearest = distance(0);
    for (std::size_t i = 1; i < lines.size() && lines[i - 1].behaviour != 17; ++i) {
        EXPECT_EQ(heroAt[i], heroAt[0]) << log;
        EXPECT_LE(distance(i), distance(i - 1) + 0.5) << "line " << i << "\n" << log;
        nearest = std::min(nearest, distance(i));
    }
    EXPECT_LT(nearest, kit::kCreatureAhead - 500.0) << log;
    expectViewPicture(copy.folder() / "shot-creature.bmp", kit::startViewColour);
}

TEST(DuskwardProgram, ACreatureBehindAWallWalksThePathNodesRoundItAndEngagesOnTheHerosSide)
{
    ProgramCopy copy;
    kit::writeCreatureFolder(copy.temp(), "Game", kit::CreatureSetting::behindWall);
    // The creature needs about four seconds of the game's time to come round the wall, which a
    // busy machine stretches.
    runScriptedGame(copy, "W 12000\nS wall\nQ\n");

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = actorLines(copy);
    ASSERT_FALSE(lines.empty()) << log;
    EXPECT_EQ(lines[0].first.kind, 2) << log;
    EXPECT_EQ(lines[0].first.behaviour, 1) << log;
    EXPECT_GT(lines[0].first.at[1], kit::kCreatureWallY) << log;

    // Behind the wall it cannot see the hero: it approaches (4) over the nodes of the graph.
    const auto walking = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.first.behaviour == 4 && line.first.way >= 0;
    });
    ASSERT_NE(walking, lines.end()) << log;
    EXPECT_LT(walking->first.way, static_cast<int>(kit::kCreatureRoute.size())) << log;
    // Round the wall's end, on the hero's side of it, it sees him and engages (2).
    const auto engaging = std::find_if(walking, lines.end(), [](const auto& line) { return line.first.behaviour == 2; });
    ASSERT_NE(engaging, lines.end()) << log;
    EXPECT_LT(engaging->first.at[1], kit::kCreatureWallY) << log;
    EXPECT_GT(engaging->first.at[0], kit::kCreatureWallEnd) << log;
    for (auto line = lines.begin(); line != lines.end(); ++line)
        EXPECT_EQ(line->second, lines[0].second) << "the hero stands still\n" << log;
    expectViewPicture(copy.folder() / "shot-wall.bmp", kit::startViewColour);
}

// The play log's world lines with their times (seconds since the start).
std::vector<std::pair<double, WorldLine>> timedWorldLines(const ProgramCopy& copy)
{
    std::vector<std::pair<double, WorldLine>> lines;
    for (const std::string& line : readLines(copy.userData() / "play.log")) {
        const auto at = line.find(" s  level ");
        double time = 0.0;
        if (at != std::string::npos && std::sscanf(line.c_str(), "%lf", &time) == 1)
            lines.emplace_back(time, parseWorldLine(line.substr(at + 4)));
    }
    return lines;
}

TEST(DuskwardProgram, ACreaturesStrikesKillTheHeroWhoIsBroughtBackToHisEntryThreeSecondsLater)
{
    ProgramCopy copy;
    kit::writeCreatureFolder(copy.temp(), "Game", kit::CreatureSetting::striking);
    // The creature comes near, strikes three times, and the dead hero lies three seconds: about
    // ten seconds of the game's time, which a busy machine stretches. The run is ended (the window
    // system's request to quit) once the hero is back and the creature has written its line again.
    ProgramRun run = startScriptedGame(copy, "W 2000\nS struck\nW 120000\nQ\n");
    const auto backAfterDeath = [&copy] {
        const auto log = readLines(copy.userData() / "play.log");
        const auto ending = [](const char* end) {
            return [end](const std::string& line) { return line.ends_with(end); };
        };
        const auto dead = std::find_if(log.begin(), log.end(), ending("  life 0"));
        const auto back = std::find_if(dead, log.end(), ending("  life 100"));
        return back != log.end() && std::any_of(back, log.end(), [](const std::string& line) {
                   return line.find("  actor 0 ") != std::string::npos;
               });
    };
    EXPECT_TRUE(kit::waitUntil(kStartTimeout, backAfterDeath, std::chrono::milliseconds(100)));
    EXPECT_TRUE(askProgramToEnd(run));
    expectCleanExit(run);

    const std::string log = readText(copy.userData() / "play.log");
    const auto lines = timedWorldLines(copy);
    const std::string blow = "blow of actor kind 0: -" + std::to_string(kit::kCreatureStrikeDamage) + ", life ";
    std::vector<std::size_t> blows;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].second.message.rfind(blow, 0) == 0)
            blows.push_back(i);
    ASSERT_GE(blows.size(), 3u) << log;
    // Each blow takes 42 of the life, down to 0, and the state line that follows tells it.
    const int lives[] = {58, 16, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[blows[k]].second.message, blow + std::to_string(lives[k])) << log;
        const auto from = lines.begin() + static_cast<std::ptrdiff_t>(blows[k]) + 1;
        const auto next = k + 1 < blows.size() ? lines.begin() + static_cast<std::ptrdiff_t>(blows[k + 1]) : lines.end();
        const auto said = std::find_if(from, next, [](const auto& line) {
            return line.second.message.rfind("life ", 0) == 0;
        });
        ASSERT_NE(said, next) << log;
        EXPECT_EQ(said->second.message, "life " + std::to_string(lives[k])) << log;
    }
    // Dead, the hero is struck no more; three seconds later the level is read again and he stands
    // at his entry with a full life.
    const auto back = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(blows[2]), lines.end(),
                                   [](const auto& line) { return line.second.message.ends_with("life 100"); });
    ASSERT_NE(back, lines.end()) << log;
    EXPECT_EQ(back->second.hero, (std::array<double, 3>{kit::kStartEntry[0], kit::kStartEntry[1], kit::kStartEntry[2]}))
        << log;
    EXPECT_GE(back->first - lines[blows[2]].first, 3.0) << log;
    for (auto line = lines.begin() + static_cast<std::ptrdiff_t>(blows[2]) + 1; line != back; ++line)
        EXPECT_NE(line->second.message.rfind("blow of ", 0), 0u) << log;
    // The creature is back where the level file has it.
    const auto again = std::find_if(back, lines.end(), [](const auto& line) {
        const std::optional<ActorLine> actor = parseActorLine(line.second.message);
        return actor && actor->at[1] == kit::kStartEntry[1] + kit::kCreatureAhead;
    });
    EXPECT_NE(again, lines.end()) << log;
    expectViewPicture(copy.folder() / "shot-struck.bmp", kit::startViewColour);
}

TEST(DuskwardProgram, ASceneCharacterAndACreatureAreDrawnWhereTheCameraSeesThem)
{
    // Two blocks standing on the floor, their fronts to the camera: the scene character's to the
    // left of the view, the creature's to the right, straight ahead of the hero's entry. The
    // shadow light high above the camera throws their shadows behind them.
    ProgramCopy copy;
    kit::StartScene scene;
    scene.sceneCharacter = true;
    scene.activeActor = true;
    scene.shadowLight = {0.0f, 0.0f, 2000.0f, 0.0f, 30.0f};
    scene.darkAmbient = {220, 200, 180};
    kit::writeStartFolder(copy.temp(), "Game", scene);
    ProgramRun run = startScriptedGame(copy, "W 1500\nS figures\nQ\n");
    expectCleanExit(run);

    // The creature's line says it stands where the level put it.
    const auto lines = actorLines(copy);
    ASSERT_FALSE(lines.empty()) << readText(copy.userData() / "play.log");
    for (const auto& [actor, hero] : lines) {
        EXPECT_EQ(actor.model, 3);
        EXPECT_EQ(actor.at, (std::array<double, 3>{kit::kStartActor[0], kit::kStartActor[1], kit::kStartActor[2]}));
    }

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-figures.bmp", shot));
    // Each front, as the object's in the test above: texel x ambient, at the world frame's light
    // level 0 with no lamp and no flashlight; beside it the view's picture.
    const auto front = [&scene](std::uint16_t colour) {
        const double texel[3] = {double((colour >> 11) * 255 / 31), double(((colour >> 5 & 63) * 31 / 63) * 255 / 31),
                                 double((colour & 31) * 255 / 31)};
        std::array<double, 3> lit{};
        for (std::size_t c = 0; c < 3; ++c)
            lit[c] = texel[c] * scene.darkAmbient[c] / 255.0;
        return lit;
    };
    const auto picture = [](double x, double y, double z) {
        const auto at = onStartPicture(x, y, z);
        const auto colour = kit::startViewColour(static_cast<int>(at[0]), static_cast<int>(at[1]));
        return std::array<double, 3>{double(colour[0]), double(colour[1]), double(colour[2])};
    };
    const struct {
        const char* what;
        std::array<float, 3> place;
        std::uint16_t colour;
    } figures[] = {{"the scene character", kit::kStartCharacter, kit::kStartCharacterColour},
                   {"the creature", kit::kStartActor, kit::kStartActorColour}};
    const double half = kit::kStartBlockSide / 2.0;
    for (const auto& figure : figures) {
        const double y = figure.place[1] - half;
        for (const double dx : {-half + 5.0, 0.0, half - 5.0})
            for (const double z : {5.0, 25.0, kit::kStartBlockSide - 5.0})
                expectWorldPixel(shot, {figure.place[0] + dx, y, z}, front(figure.colour), figure.what);
        for (const double dx : {-half - 20.0, half + 20.0})
            expectWorldPixel(shot, {figure.place[0] + dx, y, 25.0}, picture(figure.place[0] + dx, y, 25.0),
                             std::string("beside ") + figure.what);
    }
}

TEST(DuskwardProgram, AStillParticleOfTheLevelsEmitterIsAddedOverThePictureWhereItsProjectionSays)
{
    // The level's emitter keeps one particle at kStartParticle, 400 ahead of the camera: a sprite
    // of half side 640 x 153600 x 2^-13 / 400 = 30 around (200, 200) of the picture, turned by the
    // particles' start angle of -45 degrees, its texel added to the picture.
    ProgramCopy copy;
    kit::StartScene scene;
    scene.stillParticle = true;
    kit::writeStartFolder(copy.temp(), "Game", scene);
    runScriptedGame(copy, "W 1500\nS particle\nQ\n");

    const auto lines = worldLines(readLines(copy.userData() / "play.log"));
    ASSERT_GE(lines.size(), 1u) << readText(copy.userData() / "play.log");
    EXPECT_EQ(lines[0].rfind("level 1 camera 0  hero 100,800,0  ", 0), 0u) << lines[0];

    kit::Picture shot;
    ASSERT_TRUE(kit::readBmp(copy.folder() / "shot-particle.bmp", shot));
    const auto& place = kit::kStartParticle;
    const auto middle = onStartPicture(place[0], place[1], place[2]);
    ASSERT_NEAR(middle[0], 200.0, 1e-6);
    ASSERT_NEAR(middle[1], 200.0, 1e-6);
    const std::uint16_t texel565 = kit::kStartParticleColour;
    const int texel[3] = {(texel565 >> 11) * 255 / 31, ((texel565 >> 5 & 63) * 31 / 63) * 255 / 31,
                          (texel565 & 31) * 255 / 31};
    const auto expectAt = [&shot](double x, double y, const int (&add)[3], const std::string& what) {
        const auto picture = kit::startViewColour(static_cast<int>(x), static_cast<int>(y));
        const auto got = pictureRgb(shot, x, y);
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], std::min(255, picture[c] + add[c]), 6)
                << what << " at (" << x << ", " << y << "), channel " << c;
    };
    // Inside the turned square (its corners lie 42 from its middle along the axes).
    for (const double dx : {-12.0, 0.0, 12.0})
        for (const double dy : {-12.0, 0.0, 12.0})
            expectAt(middle[0] + dx, middle[1] + dy, texel, "the particle");
    // Beside it, the picture as it is.
    const int nothing[3] = {0, 0, 0};
    for (const auto& [dx, dy] : {std::pair{-55.0, 0.0}, std::pair{55.0, 0.0}, std::pair{0.0, -55.0},
                                 std::pair{0.0, 55.0}, std::pair{30.0, 30.0}})
        expectAt(middle[0] + dx, middle[1] + dy, nothing, "beside the particle");
}

TEST(DuskwardProgram, WithoutAFrontEndEscapeEndsTheRun)
{
    ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    const auto game = copy.folder() / "Game";
    // No Q: only the key can end the run before the time runs out.
    const auto script = copy.temp().write("script.txt", "W 1000\nP Escape\n");
    ProgramRun run = startProgram(copy, {"--data", game.string()},
                                  {{"DUSKWARD_TEST_SCRIPT", script.string()}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(waitForExit(run, kStartTimeout), 0) << readText(run.err);
    const auto log = readLines(copy.userData() / "play.log");
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) { return line.rfind("test: P Escape (code ", 0) == 0; }),
              log.end())
        << readText(copy.userData() / "play.log");
    EXPECT_EQ(worldLines(log).at(0), "level 1 camera 0  hero 100,800,0  life 100");
}

// A program folder whose name holds an apostrophe, a blank and a letter outside ASCII, with the
// game in its UserData: the program finds the game there, writes that folder to settings.ini and
// its play log beside itself.
TEST(DuskwardProgram, RunsFromAFolderNamedOutsideAscii)
{
    const std::string name = "Jeu d'essai \xC3\xB1";
    ProgramCopy copy(name);
    kit::writeStartFolder(copy.temp(), name + "/UserData/Game");
    const auto script = copy.temp().write("script.txt", "W 500\nQ\n");
    ProgramRun run = startProgram(copy, {},
                                  {{"DUSKWARD_TEST_SCRIPT", pathToUtf8(script)}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    EXPECT_EQ(waitForExit(run, kStartTimeout), 0) << readText(run.err);

    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_GE(log.size(), 2u) << readText(run.err);
    EXPECT_EQ(log[1], versionLine());
    const auto lines = worldLines(log);
    ASSERT_FALSE(lines.empty()) << readText(copy.userData() / "play.log");
    EXPECT_EQ(lines[0], "level 1 camera 0  hero 100,800,0  life 100");
    const std::string settings = readText(copy.userData() / "settings.ini");
    EXPECT_NE(settings.find("\ngame=" + pathToUtf8(copy.userData()) + "/Game\n"), std::string::npos) << settings;
}

#ifdef _WIN32
// NVIDIA's and AMD's drivers look these up among the exports of the program they start.
TEST(DuskwardProgram, ExportsTheGpuPreferenceOfComputersWithTwoGpus)
{
    EXPECT_EQ(programExport("NvOptimusEnablement"), 1u);
    EXPECT_EQ(programExport("AmdPowerXpressRequestHighPerformance"), 1u);
    EXPECT_EQ(programExport("NoSuchExport"), std::nullopt);
}
#endif

} // namespace
} // namespace duskward::test
