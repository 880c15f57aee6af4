/*
 * Checks the main loop's layers, first by calling one layer function on a hand-built Viewer and
 * MainLoop and later as whole passes through runLoopPass. Time comes from g_now: fakeClockLoop
 * sets it together with the loop's previous time, and a test then moves it on itself, so that
 * frame lengths are exact. Presses and commands go in through loop.keys and loop.commands, while
 * held keys, the gamepad and whole passes need a started PlatformSession. A fade, map, movie,
 * puzzle or panel layer returns true when it has taken the frame; a world or front-end frame
 * returns false to end the run. The renderer state and g_movieEnded outlive a test, so they are
 * reset before they are read.
 */
#include "app/main_loop.h"

#include "app/gamepad.h"
#include "app/settings.h"
#include "app/test_driver.h"
#include "common/files.h"
#include "common/paths.h"
#include "data/level_file.h"
#include "fake_clock.h"
#include "kit/item_file_writer.h"
#include "kit/level_writer.h"
#include "kit/map_writer.h"
#include "kit/puzzle_writer.h"
#include "kit/script_assembler.h"
#include "kit/temp_folder.h"
#include "render/renderer_state.h"
#include "platform_fixture.h"
#include "virtual_gamepad.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using Codes = std::vector<std::int32_t>;

using test::fakeClockLoop;
using test::g_now;

// Default bindings: W 17 forward, S 31 back, A 30 left, D 32 right, E 18 use, F 33 flashlight,
// Tab 15 inventory, M 50 map, R 19 radio.
constexpr std::int32_t kKeyW = 17;
constexpr std::int32_t kKeyA = 30;
constexpr std::int32_t kKeyD = 32;
constexpr std::int32_t kKeyE = 18;
constexpr std::int32_t kKeyF = 33;
constexpr std::int32_t kKeyTab = 15;
constexpr std::int32_t kKeyR = 19;
// Not among the keys listed above. The rule tests bind it as a second key to put two actions on
// one key, and the held-input test holds it for the run bit.
constexpr std::int32_t kKeyLeftShift = 42;
constexpr std::int32_t kKeyQ = 16;

// Active with an answer of -1 is what makes the question wait. A test that stores an answer of 0
// or more itself ends the waiting without touching active. With 0 choices the question waits with
// nothing to choose from, which is the edge case of the wrap-round test.
void askQuestion(Viewer& viewer, std::size_t choices)
{
    viewer.scripts.question.text = "Which?";
    viewer.scripts.question.choices.assign(choices, "answer");
    viewer.scripts.question.active = true;
    viewer.scripts.question.answer = -1;
}

// The hero stands in a level whose own action (the use key outside every zone) counts into the
// level scripts' first shared integer.
void standInALevelWithAnAction(Viewer& viewer)
{
    // The script reads shared integer 0, adds 1 and stores it back, so the integer goes up by one
    // for every run and a second, unwanted run would show as 2.
    kit::LevelWriter writer;
    const auto action = writer.addScript(kit::scriptCode([](kit::ScriptAssembler& a) {
        a.op(ScriptOpcode::LoadSharedInt, 0)
            .pushInt(1)
            .op(ScriptOpcode::Add)
            .op(ScriptOpcode::StoreSharedInt, 0)
            .op(ScriptOpcode::End);
    }));
    writer.setScripts(0, 0, static_cast<std::int32_t>(action));
    // ASSERT_TRUE returns from this helper and not from the test that called it, so after a
    // failure here the test runs on with a viewer that has neither scripts nor a hero.
    ASSERT_TRUE(readLevelBytes(writer.file(), viewer.level));
    viewer.levelLoaded = true;
    // The scripts are handed the address of viewer.level, so the level has to be read into it
    // before this call.
    viewer.scripts.attachLevel(&viewer.level, 1);
    viewer.heroes.emplace_back();
    viewer.heroIndex = 0;
    viewer.heroPlaced = true;
}

// How often the level's action ran.
std::int32_t levelActions(Viewer& viewer)
{
    // The update lets a script that the key has just started run to its End before the count is
    // read; at 0 ms it adds no time of its own. The count adds up over the viewer's life, so a
    // test that calls this twice compares totals and not differences.
    viewer.scripts.update(0.0f);
    return static_cast<std::int32_t>(viewer.scripts.sharedMemory[0]);
}

struct FrameTimeCase {
    std::uint64_t now;
    std::uint64_t previous;
    // Whole numbers up to 100 are exact in a float, which is why the results can be compared for
    // equality.
    float dt;
};

TEST(MainLoopTime, AFrameTimeIsTheClockDifferenceCappedAt100Ms)
{
    // Both limits are tried at their edges: 99 passes unchanged, 100 and 101 both give 100. For a
    // clock that went back, 999 - 1000 would wrap to a huge unsigned number and come out as 100
    // after the cap, so the expected 0 needs the two times to be compared before they are
    // subtracted. The last row is the largest difference the clock type can hold.
    const FrameTimeCase cases[] = {
        {1250, 1000, 100.0f}, // a frame of 250 ms advances the world by 100 ms only
        {1000, 1000, 0.0f},   // two passes in the same millisecond
        {1099, 1000, 99.0f},  {1100, 1000, 100.0f}, {1101, 1000, 100.0f},
        {17, 0, 17.0f},       {999, 1000, 0.0f}, // a clock that went back gives no time
        {~std::uint64_t{0}, 0, 100.0f},
    };
    for (const FrameTimeCase& c : cases)
        EXPECT_EQ(frameTime(c.now, c.previous), c.dt) << c.now << " - " << c.previous;
}

// One fade played through a list of clock readings. clock and elapsed are indexed by the same pass
// number, so elapsed needs an entry for each reading.
struct FadeCase {
    float duration;
    std::vector<std::uint64_t> clock; // the clock at each pass, starting from previous time 1000
    std::vector<float> elapsed;       // the fade's elapsed time after each pass
    std::size_t endsAtPass;           // index of the pass that completes the fade; size() = never
};

TEST(MainLoopBlockingFade, TheFadeAdvancesByTheCappedFrameTimeAndEndsBlack)
{
    // First row: 1000 to 1250 is 250 ms, cut to 100; 50 more make 150; the same reading again adds
    // nothing; 100 more make 250 of 1000, so four passes do not end it. Second row: 60, then 140
    // cut to 100 make 160, which is past the 120 and stays there: elapsed is not trimmed to the
    // duration. Third row: 99 of 100 goes on, and reaching exactly 100 ends the fade.
    const FadeCase cases[] = {
        {1000.0f, {1250, 1300, 1300, 1400}, {100, 150, 150, 250}, 4},
        {120.0f, {1060, 1200}, {60, 160}, 1},
        {100.0f, {1099, 1100}, {99, 100}, 1},
        // A duration below 1 ms counts as 1 ms: the first frame with time completes it.
        {0.0f, {1000, 1001}, {0, 1}, 1},
    };
    for (const FadeCase& c : cases) {
        Viewer viewer;
        viewer.menu.screenType = ScreenType::Playing;
        viewer.stayFaded = true;
        viewer.fade.active = true;
        viewer.fade.duration = c.duration;
        MainLoop loop = fakeClockLoop(1000, 1000);
        for (std::size_t pass = 0; pass < c.clock.size(); ++pass) {
            g_now = c.clock[pass];
            // Input is put in again for each pass, so that the empty lists below show that this
            // very pass dropped it and not an earlier one.
            loop.keys = {kKeyW};
            loop.commands = {InputCommand::Confirm};
            ASSERT_TRUE(runBlockingFade(viewer, loop)) << c.duration << " pass " << pass;
            EXPECT_EQ(viewer.fade.elapsed, c.elapsed[pass]) << c.duration << " pass " << pass;
            EXPECT_EQ(loop.previousTime, c.clock[pass]);
            EXPECT_TRUE(loop.keys.empty());
            EXPECT_TRUE(loop.commands.empty());
            const bool ended = pass >= c.endsAtPass;
            EXPECT_EQ(viewer.stayFaded, !ended) << c.duration << " pass " << pass;
            EXPECT_EQ(viewer.fade.active, !ended);
            // The pass that ends the fade leaves this flag for the next world frame, which then
            // throws its keys and commands away, so that what was pressed during the black does
            // not act in the game.
            EXPECT_EQ(viewer.inputDropped, ended);
            if (ended)
                break;
        }
    }
}

TEST(MainLoopBlockingFade, WithoutStayFadedTheFadeDoesNotTakeTheFrame)
{
    Viewer viewer;
    viewer.fade.active = true;
    viewer.fade.duration = 500.0f;
    // The layer declines this frame and has to leave the loop as it found it. Whichever layer
    // takes the frame measures from the same previousTime; had it been moved to 1500 here, that
    // layer would get a frame of 0 ms, and with the keys emptied it would miss the press.
    MainLoop loop = fakeClockLoop(1500, 1000);
    loop.keys = {kKeyW};
    EXPECT_FALSE(runBlockingFade(viewer, loop));
    EXPECT_EQ(viewer.fade.elapsed, 0.0f);
    EXPECT_EQ(loop.previousTime, 1000u);
    EXPECT_EQ(loop.keys, (Codes{kKeyW}));
}

TEST(MainLoopMapLayer, TheOpenMapTakesTheFrameOnTheLoopsClockUntilItHasFadedOut)
{
    Viewer viewer;
    viewer.menu.screenType = ScreenType::Playing;
    viewer.keyBindings = Settings{}.keyBindings;
    viewer.mapScreen.open = true;
    viewer.mapScreen.fade = 255;
    viewer.mapJustOpened = true;
    MainLoop loop = fakeClockLoop(5000, 4000);
    loop.keys = {kKeyW};
    loop.commands = {InputCommand::Confirm};
    ASSERT_TRUE(runMapLayer(viewer, loop));
    EXPECT_TRUE(loop.keys.empty());
    EXPECT_TRUE(loop.commands.empty());
    EXPECT_EQ(loop.previousTime, 5000u);
    // The map keeps a time stamp of its own besides the loop's previousTime, and its first frame
    // has to set it from the loop's clock.
    EXPECT_EQ(viewer.mapLastTicks, 5000u);
    EXPECT_FALSE(viewer.mapJustOpened);
    // Back closes it: eight frames of 33 ms fade it out, the world frame is not run meanwhile.
    loop.commands = {InputCommand::Back};
    ASSERT_TRUE(runMapLayer(viewer, loop));
    EXPECT_TRUE(viewer.mapScreen.closing);
    // Counts the frames the map still takes while it fades. The limit of 20 keeps a map that never
    // closes from hanging the test; the count would then be 20 and fail the check below.
    int frames = 0;
    for (; frames < 20; ++frames) {
        g_now += 33;
        if (!runMapLayer(viewer, loop))
            break;
        EXPECT_EQ(loop.previousTime, g_now);
    }
    EXPECT_EQ(frames, 7); // the eighth frame closes it and leaves the frame to the layers below
    EXPECT_FALSE(viewer.mapScreen.open);
    // The frame that closes the map returns false without moving previousTime, so the layer below
    // still measures its full 33 ms from the frame before.
    EXPECT_EQ(loop.previousTime, g_now - 33);
    EXPECT_FALSE(runMapLayer(viewer, loop));
}

TEST(MainLoopMapLayer, TheMapKeyOpensTheMapWithAFrontEndWhenNoQuestionWaitsAndTheGameDoesNotLead)
{
    // The three rows read the same map files, so what keeps the map shut in the last two is the
    // viewer's state and not missing data.
    kit::TempGameFolder game;
    kit::writeMapSet(game);
    struct Row {
        const char* what;
        bool frontEnd;
        bool gameLeads;
        bool open;
    };
    const Row rows[] = {
        {"front end, the hero free", true, false, true},
        {"without a front end", false, false, false},
        {"while the game leads", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Viewer viewer;
        viewer.dataFolder = game.path().string();
        viewer.levelNumbers = {kit::kMapSetLevel};
        viewer.heroes.resize(1);
        viewer.heroes[0].modelName = "Harrowell01";
        viewer.keyBindings = Settings{}.keyBindings;
        viewer.frontEndLoaded = row.frontEnd;
        viewer.scriptControl = row.gameLeads;
        Codes keys = {50}; // M
        handleWorldKeys(viewer, keys);
        // The list is emptied in the refused rows too: a key that a rule turns down is not kept
        // for a later frame.
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(viewer.mapScreen.open, row.open);
        if (row.open)
            EXPECT_EQ(viewer.mapScreen.plan, kit::kMapSetCameraPlan);
    }
}

TEST(MainLoopWorldFrame, ThePreviousTimeBecomesTheTimeTheFrameMeasuredFrom)
{
    Viewer viewer;
    viewer.menu.screenType = ScreenType::Playing;
    // The clock says 1000 ms, of which at most 100 are stepped, yet previousTime moves on to the
    // full 5000. Time above the cap is lost and not caught up in later frames.
    MainLoop loop = fakeClockLoop(5000, 4000);
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(loop.previousTime, 5000u);
}

TEST(MainLoopWorldFrame, TheWorldIsSteppedByTheFramesCappedTime)
{
    Viewer viewer;
    MainLoop loop = fakeClockLoop(1040, 1000);
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    // glintTime adds up the time the world was stepped by, which makes it a handy witness: 40 ms
    // here, then 1290 - 1040 = 250 ms cut to 100, which makes 140.
    EXPECT_EQ(viewer.glintTime, 40.0f);
    g_now = 1290;
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.glintTime, 140.0f);
}

TEST(MainLoopWorldFrame, TheSceneEffectsReachTheRendererAfterTheWorldStep)
{
    Viewer viewer;
    viewer.blinkTexture.width = 2;
    viewer.blinkTexture.height = 2;
    viewer.blinkTexture.pixels.assign(4, 0xFF00FF00u);
    // The renderer state is shared by the tests that run in one program. Without this reset, a
    // light level or an atlas left by an earlier test could satisfy or spoil the checks below.
    rendererState() = RendererState{};
    MainLoop loop = fakeClockLoop(1040, 1000);
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    // Light level 0 of play (the renderer starts at 1), and the atlas with the glint after the
    // (no) sprites.
    EXPECT_EQ(rendererState().lightLevel, 0.0f);
    EXPECT_TRUE(rendererState().effectAtlas.dirty);
    EXPECT_EQ(viewer.glintPlace, (AtlasRect{0, 136, 2, 2}));
    // Stands in for a renderer that has taken the atlas over. The textures are unchanged in the
    // second frame, so the flag has to stay down; otherwise the same atlas would be handed over
    // again with every frame.
    rendererState().effectAtlas.dirty = false;
    g_now = 1080;
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_FALSE(rendererState().effectAtlas.dirty);
}

TEST(MainLoopWorldFrame, TheScreenEffectsAdvanceByTheFramesCappedTimeAfterTheWorldStep)
{
    Viewer viewer;
    viewer.cinemaBars = true;
    // The last two values are the elapsed time and the duration. The stepped 100 ms of 400 give
    // the 0.25 checked below; the uncapped 300 ms would give 0.75.
    viewer.fade = {true, 0, 0, 255, 0.0f, 400.0f};
    viewer.examinedObject = 3;
    rendererState() = RendererState{};
    MainLoop loop = fakeClockLoop(9000, 8700);
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    // 300 ms are stepped as 100: 18 units of band, a quarter of the way to white.
    EXPECT_FLOAT_EQ(viewer.barsHeight, 18.0f);
    EXPECT_FLOAT_EQ(rendererState().cinemaBars, 18.0f);
    EXPECT_FLOAT_EQ(rendererState().whiteFade, 0.25f);
    EXPECT_FLOAT_EQ(viewer.examineTimer, 100.0f);
}

TEST(MainLoopWorldFrame, BackWithoutAFrontEndEndsTheLoopAfterTheOtherCommands)
{
    Viewer viewer;
    askQuestion(viewer, 2);
    viewer.choiceIndex = 1;
    MainLoop loop = fakeClockLoop(5000, 4000);
    // Back stands first, and the Confirm behind it still answers the question: the end of the run
    // is reported after the list has been worked through, not at the Back itself.
    loop.commands = {InputCommand::Back, InputCommand::Confirm};
    EXPECT_FALSE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.scripts.question.answer, 1);
    EXPECT_TRUE(loop.commands.empty());
    // The frame goes no further.
    EXPECT_EQ(loop.previousTime, 4000u);
}

TEST(MainLoopWorldFrame, BackWithAFrontEndOpensTheInGameMenuOverTheStoppedGame)
{
    Viewer viewer;
    viewer.frontEndLoaded = true;
    viewer.menu.screenType = ScreenType::Playing;
    // The five texts are alike, so the caption can be checked without fixing which of them it is
    // taken from.
    viewer.menu.inGameScreen.texts.assign(5, "caption");
    // Leftovers of an earlier visit. The checks for the root page and a width of 0 show that
    // opening the menu resets them instead of carrying on where it was left.
    viewer.menu.inGameMenu.page = InGameMenuPage::Video;
    viewer.menu.inGameMenu.panelWidth = 576;
    // Two Backs in one pass open it once.
    Codes commands = {InputCommand::Back, InputCommand::Back};
    EXPECT_TRUE(handleWorldCommands(viewer, commands, 0));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::InGameMenu);
    EXPECT_TRUE(viewer.menu.gameRunning);
    EXPECT_EQ(viewer.menu.inGameMenu.page, InGameMenuPage::Root);
    EXPECT_EQ(viewer.menu.inGameMenu.panelWidth, 0.0f);
    EXPECT_EQ(viewer.menu.inGameMenu.caption, "caption");
}

// A stand-in movie player whose one movie plays until the test ends it.
bool g_movieEnded = false;
// Opening resets g_movieEnded, so a movie starts out as playing whatever the test before left in
// the global. The state sits in a global because the player is made of plain functions that have
// no object to keep it in.
bool openAnyMovie(const std::string&)
{
    g_movieEnded = false;
    return true;
}
// Reports that there is no picture to show and leaves its outputs untouched: these tests care
// about how long a movie holds the pass, not about what it shows.
bool takeNoFrame(double, std::int32_t&, std::int32_t&, std::vector<std::uint32_t>&)
{
    return false;
}
bool movieEnded()
{
    return g_movieEnded;
}
void closeNothing() {}

TEST(MainLoopMovies, APlayingMovieTakesThePassAndCountsAsActivity)
{
    Viewer viewer;
    viewer.frontEndLoaded = true;
    viewer.menu.screenType = ScreenType::Playing;
    viewer.moviePlayer = {openAnyMovie, takeNoFrame, movieEnded, closeNothing};
    viewer.movieList = {{1, "ending"}};
    viewer.queueMovies({{1, false}}, MovieFollowUp::MainMenu);
    // An open request that serves as a witness: handleEndOfGameRequest would turn this 0 into -1,
    // so finding it unchanged shows that the request was not taken while the movie played.
    viewer.scriptStateWord = 0;
    MainLoop loop = fakeClockLoop(7000, 6990);
    loop.keys = {kKeyE};
    loop.commands = {InputCommand::Confirm};
    EXPECT_TRUE(runMovieLayer(viewer, loop));
    EXPECT_TRUE(loop.keys.empty());
    EXPECT_TRUE(loop.commands.empty());
    EXPECT_EQ(viewer.inputEdges.lastInputTime, 7000u);
    EXPECT_EQ(loop.previousTime, 7000u);
    // The world did not run under it.
    EXPECT_EQ(viewer.scriptStateWord, 0);
    g_movieEnded = true;
    // The pass in which the movie ends is still taken by the movie layer, and its follow-up to the
    // main menu happens in that same pass. Not until the next pass does the layer return false and
    // let the others run.
    EXPECT_TRUE(runMovieLayer(viewer, loop));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_FALSE(runMovieLayer(viewer, loop));
}

TEST(MainLoopMovies, WithoutAFrontEndTheEndingAndOtherEndRequestsEndTheRun)
{
    struct Case {
        std::int32_t request;
        bool movieList; // the ending's movie can play
    };
    for (const Case c : {Case{0, true}, Case{0, false}, Case{2, false}}) {
        SCOPED_TRACE(c.request);
        Viewer viewer;
        viewer.menu.screenType = ScreenType::Playing;
        viewer.moviePlayer = {openAnyMovie, takeNoFrame, movieEnded, closeNothing};
        if (c.movieList)
            viewer.movieList = {{1, "ending"}};
        viewer.scriptStateWord = c.request;
        handleEndOfGameRequest(viewer);
        // For the ending this is false at first, as the main menu waits for the queued movie. The
        // other request goes to the main menu at once, and without a front end that means the end
        // of the run.
        EXPECT_EQ(mainMenuEndsRun(viewer), c.request != 0);
        if (c.request != 0)
            continue;
        // The ending's movie plays first when it can, then its follow-up ends the run.
        MainLoop loop = fakeClockLoop(1000, 990);
        // With no movie in the list the layer gives the frame back but still carries out the
        // follow-up, so a game without that movie ends as well. With one, it takes passes until
        // the movie has ended, and the run may not end before that.
        EXPECT_EQ(runMovieLayer(viewer, loop), c.movieList);
        if (c.movieList) {
            EXPECT_FALSE(mainMenuEndsRun(viewer));
            g_movieEnded = true;
            EXPECT_TRUE(runMovieLayer(viewer, loop));
        }
        EXPECT_TRUE(mainMenuEndsRun(viewer));
    }
}

TEST(MainLoopWorldFrame, ConfirmAnswersAWaitingQuestionBeforeItDismissesAMessage)
{
    Viewer viewer;
    askQuestion(viewer, 3);
    // Both texts are up at once, and one Confirm may settle one of them. The first stores
    // choiceIndex, here 2, as the answer and stops there; if it went on to the message, that text
    // would vanish unread.
    viewer.scripts.message = {"Read me", true};
    viewer.choiceIndex = 2;
    Codes commands = {InputCommand::Confirm};
    EXPECT_TRUE(handleWorldCommands(viewer, commands, 0));
    EXPECT_EQ(viewer.scripts.question.answer, 2);
    EXPECT_TRUE(viewer.scripts.message.pending);

    // Answered, the question no longer waits: the next Confirm dismisses the message.
    commands = {InputCommand::Confirm};
    handleWorldCommands(viewer, commands, 0);
    EXPECT_EQ(viewer.scripts.question.answer, 2);
    EXPECT_FALSE(viewer.scripts.message.pending);
}

TEST(MainLoopWorldFrame, OtherCommandsChangeNothing)
{
    Viewer viewer;
    viewer.scripts.message = {"Read me", true};
    // Commands that the world has no rule for leave the message alone, yet they are removed from
    // the list, so they cannot pile up for later frames. ToolsPanel belongs here because a layer
    // of its own acts on it.
    Codes commands = {InputCommand::ToolsPanel, 13, 19, 999};
    EXPECT_TRUE(handleWorldCommands(viewer, commands, 0));
    EXPECT_TRUE(viewer.scripts.message.pending);
    EXPECT_TRUE(commands.empty());
}

struct ChoiceCase {
    std::size_t choices;
    std::int32_t start;
    Codes keys;
    std::int32_t result;
};

TEST(MainLoopWorldKeys, LeftAndRightMoveTheChoiceOfAWaitingQuestionRoundTheAnswers)
{
    // With 3 answers, left from 0 wraps to 2 and right from 2 wraps to 0; two rights from 1 go by
    // way of 2 to 0, so each press counts by itself. With no answers the choice stays 0, a case in
    // which a plain remainder would divide by zero. A start of 5 among 2 answers is out of range
    // and is brought back to 0.
    const ChoiceCase cases[] = {
        {3, 0, {kKeyA}, 2},          {3, 2, {kKeyD}, 0},        {3, 1, {kKeyD, kKeyD}, 0},
        {3, 0, {kKeyA, kKeyA}, 1},   {1, 0, {kKeyD}, 0},        {0, 0, {kKeyA}, 0},
        {4, 1, {kKeyD, kKeyA}, 1},   {2, 5, {kKeyD}, 0},        {3, 0, {203}, 2}, // the cursor key
    };
    for (const ChoiceCase& c : cases) {
        Viewer viewer;
        askQuestion(viewer, c.choices);
        viewer.choiceIndex = c.start;
        Codes keys = c.keys;
        handleWorldKeys(viewer, keys);
        EXPECT_EQ(viewer.choiceIndex, c.result) << c.choices << " answers from " << c.start;
        EXPECT_TRUE(keys.empty());
    }
}

TEST(MainLoopWorldKeys, WithoutAWaitingQuestionLeftAndRightDoNotMoveTheChoice)
{
    Viewer viewer;
    askQuestion(viewer, 3);
    viewer.scripts.question.answer = 1; // answered
    viewer.choiceIndex = 1;
    Codes keys = {kKeyA};
    handleWorldKeys(viewer, keys);
    EXPECT_EQ(viewer.choiceIndex, 1);
}

TEST(MainLoopWorldKeys, TheFlashlightKeyTogglesTheLampUnlessTheGameLeads)
{
    Viewer viewer;
    // No bindings are set, as a new Viewer already answers to the default keys. Its lamp is on, so
    // one press turns it off; the three presses that follow are taken one by one: on, off, on.
    Codes keys = {kKeyF};
    handleWorldKeys(viewer, keys);
    EXPECT_FALSE(viewer.flashlightOn);
    keys = {kKeyF, kKeyF, kKeyF};
    handleWorldKeys(viewer, keys);
    EXPECT_TRUE(viewer.flashlightOn);

    // The lamp is on at this point, so a press that got through would show as off. A script in
    // control and a running radio scene both count as the game leading.
    viewer.scriptControl = true;
    keys = {kKeyF};
    handleWorldKeys(viewer, keys);
    EXPECT_TRUE(viewer.flashlightOn);

    viewer.scriptControl = false;
    viewer.radio.running = true;
    keys = {kKeyF};
    handleWorldKeys(viewer, keys);
    EXPECT_TRUE(viewer.flashlightOn);
}

TEST(MainLoopWorldKeys, TheFlashlightKeyLightsTheViewAnew)
{
    Viewer viewer;
    // Entering the view writes its camera for the scripts (0 without views).
    viewer.scripts.cameraNumber = 99;
    Codes keys = {kKeyF};
    handleWorldKeys(viewer, keys);
    EXPECT_EQ(viewer.scripts.cameraNumber, 0);
}

// One state of the game in which the use key is pressed. set is a plain function pointer, so its
// lambdas cannot capture anything and work on the viewer they are given.
struct UseCase {
    const char* name;
    void (*set)(Viewer&);
    bool reachesTheZone;
};

TEST(MainLoopWorldKeys, UseOnAShownTextNeverReachesAZoneNorWhileTheGameLeadsOrTheHeroAims)
{
    // Two things keep the key from the zone. A text on screen takes the press and is closed by it;
    // a game that leads, or a hero in state 2 or 9, lets nothing through at all. State 1 is the
    // counterexample: walking does not block.
    const UseCase cases[] = {
        {"nothing up", [](Viewer&) {}, true},
        {"walking", [](Viewer& v) { v.heroState.state = 1; }, true},
        {"a message", [](Viewer& v) { v.scripts.message = {"Read me", true}; }, false},
        {"a question", [](Viewer& v) { askQuestion(v, 2); }, false},
        {"an item taken", [](Viewer& v) { v.itemTakenText = "a key"; }, false},
        {"a script leads", [](Viewer& v) { v.scriptControl = true; }, false},
        {"a radio scene", [](Viewer& v) { v.radio.running = true; }, false},
        {"aiming", [](Viewer& v) { v.heroState.state = 9; }, false},
        {"shooting walking", [](Viewer& v) { v.heroState.state = 2; }, false},
    };
    for (const UseCase& c : cases) {
        Viewer viewer;
        // The level comes before the row's own state, so that nothing this helper does can
        // overwrite what the row sets.
        standInALevelWithAnAction(viewer);
        c.set(viewer);
        Codes keys = {kKeyE};
        handleWorldKeys(viewer, keys);
        EXPECT_EQ(levelActions(viewer), c.reachesTheZone ? 1 : 0) << c.name;
        EXPECT_FALSE(viewer.scripts.message.pending) << c.name << ": a text on screen is closed";
        // The use key ends a question's waiting just as it closes a message. In the rows without a
        // text these checks hold from the start.
        EXPECT_FALSE(viewer.scripts.question.waiting()) << c.name;
        EXPECT_TRUE(viewer.itemTakenText.empty()) << c.name;
        EXPECT_TRUE(keys.empty());
    }
}

TEST(MainLoopWorldKeys, TwoUseKeysCloseTheTextWithTheFirstAndReachTheZoneWithTheSecond)
{
    Viewer viewer;
    standInALevelWithAnAction(viewer);
    viewer.scripts.message = {"Read me", true};
    // Presses are handled in order, and the second sees what the first has changed: the message is
    // gone by then, so the key goes on to the level's action. Closing the text must not use up the
    // whole list.
    Codes keys = {kKeyE, kKeyE};
    handleWorldKeys(viewer, keys);
    EXPECT_FALSE(viewer.scripts.message.pending);
    EXPECT_EQ(levelActions(viewer), 1);
}

// A key bound to two actions shows which rule uses it up.
struct RuleCase {
    const char* name;
    KeyAction other;
    bool questionWaits;
    bool frontEnd;
    bool toggles; // the key reaches the Flashlight rule
};

TEST(MainLoopWorldKeys, UseAndAnswerKeysAreUsedUpWhileInventoryMapAndRadioFallThrough)
{
    // A rule that acts on the key ends its way, and Flashlight does not see it; a rule whose
    // conditions fail lets it pass. So Left takes the key while a question waits and not
    // otherwise, and Inventory needs a front end and no waiting question, which is why its second
    // row falls through in spite of the front end.
    const RuleCase cases[] = {
        {"use", KeyAction::Use, false, false, false},
        {"left while a question waits", KeyAction::Left, true, false, false},
        {"left without a question", KeyAction::Left, false, false, true},
        {"right while a question waits", KeyAction::Right, true, false, false},
        {"inventory without a front end", KeyAction::Inventory, false, false, true},
        {"inventory while a question waits", KeyAction::Inventory, true, true, true},
        {"inventory with a front end", KeyAction::Inventory, false, true, false},
        {"map without a front end", KeyAction::Map, false, false, true},
        {"map with a front end", KeyAction::Map, false, true, false},
        {"radio without a level", KeyAction::Radio, false, false, true},
    };
    for (const RuleCase& c : cases) {
        Viewer viewer;
        viewer.frontEndLoaded = c.frontEnd;
        if (c.questionWaits)
            askQuestion(viewer, 2);
        viewer.keyBindings[KeyAction::Flashlight].secondary = kKeyLeftShift;
        viewer.keyBindings[c.other].secondary = kKeyLeftShift;
        Codes keys = {kKeyLeftShift};
        handleWorldKeys(viewer, keys);
        // The lamp starts on, so finding it off means that the key got past the other action's
        // rule to Flashlight.
        EXPECT_EQ(viewer.flashlightOn, !c.toggles) << c.name;
    }
}

// The Radio rule calls the radio and uses the key up, so that a Flashlight bound to the same key
// does not see it.
TEST(MainLoopWorldKeys, TheRadioIsCalledOnlyWhileNoCreatureHuntsAndTheHeroIsFree)
{
    struct RadioCase {
        const char* name;
        std::int32_t heroState;
        std::int32_t actorMode;
        bool usesKey;
    };
    // The call is refused while an actor is in mode 1 or 3, but not in mode 2, and while the hero
    // is in state 16, 17 or 18. Aiming does not refuse it, unlike the use key.
    const RadioCase cases[] = {
        {"calm", 0, 0, true},         {"an actor in mode 1", 0, 1, false}, {"an actor in mode 3", 0, 3, false},
        {"an actor down", 0, 2, true}, {"hero dead", 16, 0, false},        {"hero hurt", 17, 0, false},
        {"hero held", 18, 0, false},   {"hero aiming", 2, 0, true},
    };
    for (const RadioCase& c : cases) {
        Viewer viewer;
        viewer.levelLoaded = true;
        viewer.heroState.state = c.heroState;
        viewer.level.actors.resize(2);
        // The mode goes into the second actor and the first keeps its default, so the rule has to
        // look past the first one to find it.
        viewer.level.actors[1].mode = c.actorMode;
        viewer.keyBindings[KeyAction::Flashlight].secondary = kKeyR;
        Codes keys = {kKeyR};
        handleWorldKeys(viewer, keys);
        // Read the other way round: a refused call lets the key fall through to Flashlight, which
        // turns the lamp off.
        EXPECT_EQ(viewer.flashlightOn, c.usesKey) << c.name;
        // Without a level of its own the radio plays the default message.
        EXPECT_EQ(viewer.scripts.scene.path, c.usesKey ? "radio\\103" : "") << c.name;
    }
}

TEST(MainLoopWorldFrame, AfterABlockingFadeTheNextFramesKeysAndCommandsAreDropped)
{
    Viewer viewer;
    viewer.inputDropped = true;
    askQuestion(viewer, 2);
    MainLoop loop = fakeClockLoop(2000, 1990);
    loop.keys = {kKeyF, kKeyD};
    // Back without a front end would make the frame return false, and Confirm would store an
    // answer. The true result and the answer of -1 show that both were thrown away, like the two
    // keys.
    loop.commands = {InputCommand::Confirm, InputCommand::Back};
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_TRUE(viewer.flashlightOn);
    EXPECT_EQ(viewer.choiceIndex, 0);
    EXPECT_EQ(viewer.scripts.question.answer, -1);
    EXPECT_FALSE(viewer.inputDropped);

    // The flag lasts for one frame, so this press acts again. The clock has not moved since the
    // last frame: input is handled even in a frame of 0 ms.
    loop.keys = {kKeyF};
    EXPECT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_FALSE(viewer.flashlightOn);
}

TEST(MainLoopWorldFrame, TheChoiceGoesBackToTheFirstAnswerWhenNoTextIsUp)
{
    struct TextCase {
        const char* name;
        bool question;
        bool message;
        const char* itemTaken;
        std::int32_t choice;
    };
    const TextCase cases[] = {
        {"nothing up", false, false, "", 0},
        {"a waiting question", true, false, "", 2},
        {"a message", false, true, "", 2},
        {"an item taken", false, false, "You take the key.", 2},
    };
    for (const TextCase& c : cases) {
        Viewer viewer;
        if (c.question)
            askQuestion(viewer, 3);
        viewer.scripts.message.pending = c.message;
        viewer.itemTakenText = c.itemTaken;
        // The index outlives the question it was moved for. A frame with no text up puts it back
        // to 0, so the next question starts at its first answer; while any of the three texts is
        // up the frame must not touch it, or the player's choice would jump back.
        viewer.choiceIndex = 2;
        MainLoop loop = fakeClockLoop(100, 90);
        EXPECT_TRUE(runWorldFrame(viewer, loop));
        EXPECT_EQ(viewer.choiceIndex, c.choice) << c.name;
    }
}

TEST(MainLoopEndOfGame, TheScriptsRequestIsTakenOnceAndActedOnByValue)
{
    struct EndCase {
        std::int32_t request;
        bool gameRunning;
        bool gameOverPending;
        bool endingMovie; // movie 1, not skippable, then the main menu
        bool endsRun;     // without a front end the main menu ends the run
    };
    const EndCase cases[] = {
        {-1, true, false, false, false}, // nothing asked
        {0, false, false, true, false},  // the ending: its movie first
        {1, true, true, false, false},   // game over
        {2, false, false, false, true},  // any other value goes back to the main menu
        {77, false, false, false, true},
    };
    for (const EndCase& c : cases) {
        Viewer viewer;
        viewer.menu.screenType = ScreenType::Playing;
        viewer.menu.gameRunning = true;
        viewer.scriptStateWord = c.request;
        handleEndOfGameRequest(viewer);
        // -1 is the word's empty value. Writing it back in the same call is what makes a request
        // act once; left standing, it would be acted on again the next time the word is looked at.
        EXPECT_EQ(viewer.scriptStateWord, -1) << c.request;
        // Game over, request 1, is the one real request that leaves the game running: its picture
        // is shown over the game first, and dismissing that picture leads to the main menu.
        EXPECT_EQ(viewer.menu.gameRunning, c.gameRunning) << c.request;
        EXPECT_EQ(viewer.gameOverPending, c.gameOverPending) << c.request;
        if (c.endingMovie) {
            EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{1, false}})) << c.request;
            EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::MainMenu) << c.request;
        } else {
            EXPECT_TRUE(viewer.movieQueue.empty()) << c.request;
        }
        EXPECT_EQ(mainMenuEndsRun(viewer), c.endsRun) << c.request;
    }
}

TEST(MainLoopEndOfGame, AnyOtherRequestReturnsToTheMainMenuWhenThereIsAFrontEnd)
{
    Viewer viewer;
    viewer.frontEndLoaded = true;
    viewer.menu.screenType = ScreenType::Playing;
    viewer.menu.gameRunning = true;
    viewer.scriptStateWord = 2;
    handleEndOfGameRequest(viewer);
    EXPECT_FALSE(viewer.menu.gameRunning);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::NewGame);
}

TEST(MainLoopHeldInput, EachHeldFlagHasItsBitAndBit0x40IsNeverSet)
{
    struct BitCase {
        HeldActions held;
        bool flashlight;
        std::uint32_t bits;
    };
    // The last row fills the seven flags by position, so it has to grow if HeldActions gets
    // another. Its sum is 0x3F for the first six, 0x100 for aim and 0x80 for the flashlight,
    // together 0x1BF; bit 0x40 would make it 0x1FF.
    const BitCase cases[] = {
        {{}, false, 0x0},
        {{.right = true}, false, 0x1},
        {{.left = true}, false, 0x2},
        {{.forward = true}, false, 0x4},
        {{.back = true}, false, 0x8},
        {{.use = true}, false, 0x10},
        {{.run = true}, false, 0x20},
        {{}, true, 0x80},
        {{.aim = true}, false, 0x100},
        {{true, true, true, true, true, true, true}, true, 0x1BF},
    };
    for (const BitCase& c : cases)
        EXPECT_EQ(heldInputBits(c.held, c.flashlight), c.bits) << std::hex << c.bits;
}

TEST(MainLoopHeldInput, ThePressedBitsAreThoseTheFrameBeforeDidNotHold)
{
    Viewer viewer;
    // The pressed bits are the new ones without those held before. Nothing was held before the
    // first call, so 0x5 counts as pressed in full. Then 0x15 without 0x5 leaves 0x10, and going
    // down to 0x10 leaves nothing: letting go of a key is not a press.
    storeHeldInput(viewer, 0x5);
    EXPECT_EQ(viewer.heldInputSnapshot, 0x5u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x5u);
    storeHeldInput(viewer, 0x15);
    EXPECT_EQ(viewer.heldInputSnapshot, 0x15u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x10u);
    storeHeldInput(viewer, 0x10);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x0u);
    storeHeldInput(viewer, 0x0);
    EXPECT_EQ(viewer.heldInputSnapshot, 0x0u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x0u);
}

// Keys held through the platform's test mode.
class MainLoopScriptedKeys : public ::testing::Test {
protected:
    // Polls straight away, so that the injected event is taken in before the test goes on. The
    // presses and commands that the poll collects are thrown away; a test that wants the press as
    // well puts the code into its own key list.
    void hold(std::int32_t code, bool down)
    {
        injectKey(code, down);
        Codes commands, pressed;
        ASSERT_TRUE(pollEvents(commands, pressed));
    }

    // The true asks for the platform's test mode, which the injected keys go through. Each test
    // checks started() itself before it holds a key.
    test::PlatformSession session{true};
};

TEST_F(MainLoopScriptedKeys, HeldKeysBecomeTheFramesHeldInput)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    hold(kKeyW, true);
    hold(kKeyF, true);
    hold(kKeyLeftShift, true);
    MainLoop loop = fakeClockLoop(100, 90);
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    // Forward is 0x4, the flashlight key 0x80 and run 0x20. All three are new in this frame, so
    // held and pressed agree.
    EXPECT_EQ(viewer.heldInputSnapshot, 0x4u | 0x80u | 0x20u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x4u | 0x80u | 0x20u);
    hold(kKeyW, false);
    hold(205, true); // the Right cursor key
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    // Forward has gone and Right has come by its second key, so 0x1 replaces 0x4. The other two
    // are still down and therefore drop out of the pressed bits. The clock stands still here, as
    // the comparison is made from frame to frame and not over time.
    EXPECT_EQ(viewer.heldInputSnapshot, 0x1u | 0x80u | 0x20u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0x1u);
}

TEST_F(MainLoopScriptedKeys, UseReachesNoZoneWhileAimIsHeld)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    standInALevelWithAnAction(viewer);
    // Aim is read from the live key state while Use arrives as a press in the list, so the two go
    // in by different ways. The hero's state stays at its default: the held key alone is enough to
    // block the use key.
    hold(29, true); // Left Ctrl, the second Aim key
    Codes keys = {kKeyE};
    handleWorldKeys(viewer, keys);
    EXPECT_EQ(levelActions(viewer), 0);
    hold(29, false);
    keys = {kKeyE};
    handleWorldKeys(viewer, keys);
    EXPECT_EQ(levelActions(viewer), 1);
}

// A hero that walks at a constant speed on its empty hand's rows: idle is animation 0, walk 1.
Hero walkingHero()
{
    Hero hero;
    hero.model.bones.resize(1);
    hero.model.animationTable = {{0, 1, -1, -1, -1, -1, -1, -1, -1, -1}};
    // The order of the pushes gives the numbers used in the table: idle becomes 0 and walk 1. Both
    // get a moveSpeed of 10, but idle lacks the flag that makes it count, so the hero stands still
    // until the walk itself plays.
    for (const std::uint32_t flags : {kAnimationFlagLoop, kAnimationFlagLoop | kAnimationFlagMoveSpeed}) {
        Animation animation;
        animation.length = 100;
        animation.flags = flags;
        animation.rate = 4096;
        animation.moveSpeed = 10.0f;
        hero.model.animations.push_back(animation);
    }
    ModelVariant hand;
    hand.name = "weapon/harrowell/righthd";
    hand.weaponRecords.resize(2);
    hand.weaponRecords[1].animations.fill(1);
    hero.modelVariants = {hand};
    return hero;
}

// The walking hero placed in a ready view.
void placeWalkingHero(Viewer& viewer)
{
    viewer.heroes = {walkingHero()};
    viewer.heroPlaced = true;
    viewer.cameraViewReady = true;
}

// World frames of 100 ms each.
void runWorldFrames(Viewer& viewer, MainLoop& loop, int count)
{
    for (int pass = 0; pass < count; ++pass) {
        // The clock moves before the frame, by exactly the cap on a frame's time. A loop made for
        // the times 1000 and 900 therefore sees 200 ms in its first frame, which are stepped as
        // 100, so every frame here counts the same.
        g_now += 100;
        ASSERT_TRUE(runWorldFrame(viewer, loop));
    }
}

TEST_F(MainLoopScriptedKeys, TheHeroIsGivenTheHeldKeysAsItsActionsUnlessATextIsUp)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    placeWalkingHero(viewer);
    hold(kKeyW, true);
    MainLoop loop = fakeClockLoop(1000, 900);
    // Idle chooses the walk, the walk starts, then it travels 10 x 0.030003 a millisecond.
    runWorldFrames(viewer, loop, 3);
    // Of the three frames the first two only bring the walk about, so 100 ms of travel are
    // expected: 100 * 10 * 0.030003 = 30.003. The tracker below counts all three frames and stands
    // at 300.
    EXPECT_NEAR(viewer.heroState.position[1], 100.0f * 10.0f * 0.030003f, 1e-3f);
    EXPECT_EQ(viewer.heroInputTracker.elapsedMs, 300.0f);

    // With a message up the hero is given no action: it stops, and the tracker's time stands.
    viewer.scripts.message = {"Read me", true};
    g_now += 100;
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.heroState.nextState, 0);
    EXPECT_EQ(viewer.heroInputTracker.elapsedMs, 300.0f);
}

TEST_F(MainLoopScriptedKeys, FreeLookTakesTheWalkKeysFromTheHeroButNotFromTheHeldInput)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    placeWalkingHero(viewer);
    hold(kKeyW, true);
    hold(kKeyQ, true); // Freelook
    MainLoop loop = fakeClockLoop(1000, 900);
    runWorldFrames(viewer, loop, 3);
    // The scripts see forward held; the hero stands while the offset looks up.
    EXPECT_EQ(viewer.heldInputSnapshot, 0x4u);
    EXPECT_EQ(viewer.heroState.position[1], 0.0f);
    // The same held key turns the view instead, by 0.48 over the 300 ms of the three frames.
    EXPECT_NEAR(viewer.freeLook.pitch, 0.48f, 1e-5f);
    EXPECT_EQ(viewer.freeLook.yaw, 0.0f);
}

TEST_F(MainLoopScriptedKeys, TheLeftStickSteersBeforeTheHeldInputIsStored)
{
    ASSERT_TRUE(session.started()) << session.error();
    ASSERT_TRUE(initGamepads()) << getPlatformError();
    // The pad is attached after the gamepads are initialised and before the first one is opened,
    // since opening has to find it there.
    test::VirtualGamepad pad("world frame");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    openFirstGamepad();
    setGamepadBlocked(false);
    Viewer viewer;
    placeWalkingHero(viewer);
    viewer.cameraView.rotation = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    // Down on the screen, the camera looking along +y: the hero turns round toward -y.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 32767);
    MainLoop loop = fakeClockLoop(1000, 900);
    runWorldFrames(viewer, loop, 1);
    // The first 100 ms turn the hero by 0.7 of the roughly 3.14 radians to go. That leaves about
    // 2.44, more than the 1.2 within which forward is given, so the run bit is stored alone. That
    // it is there in the very first frame shows that the stick is read before the held input is
    // stored.
    EXPECT_NEAR(viewer.heroState.heading, -0.7f, 1e-6f);
    EXPECT_EQ(viewer.heldInputSnapshot, 0x20u) << "run, and not yet forward";
    runWorldFrames(viewer, loop, 3);
    EXPECT_EQ(viewer.heldInputSnapshot, 0x24u) << "facing within 1.2 radians: forward and run";
    pad.release();
}

TEST_F(MainLoopScriptedKeys, UseCountsAsNotHeldUntilUseAndReturnHaveBeenReleased)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    // The latch stands for a Use or Return key still down from before. As long as either is held,
    // Use reads as false, so a key that was pressed on another screen does not act in the world as
    // well.
    viewer.inputEdges.useLatch = true;
    hold(kKeyE, true);
    EXPECT_FALSE(readWorldHeldActions(viewer).use);
    EXPECT_TRUE(viewer.inputEdges.useLatch);

    hold(kKeyE, false);
    hold(kKeyReturn, true);
    EXPECT_FALSE(readWorldHeldActions(viewer).use);
    EXPECT_TRUE(viewer.inputEdges.useLatch);

    hold(kKeyReturn, false);
    // A read made with both keys up clears the latch, and that read still returns false. The latch
    // is cleared by the read and not by the release, so a release and a new press between two
    // reads would leave it set.
    EXPECT_FALSE(readWorldHeldActions(viewer).use);
    EXPECT_FALSE(viewer.inputEdges.useLatch);

    hold(57, true); // Space, the second Use key
    EXPECT_TRUE(readWorldHeldActions(viewer).use);
}

TEST_F(MainLoopScriptedKeys, HeldFlagsFollowTheLiveBindings)
{
    ASSERT_TRUE(session.started()) << session.error();
    Viewer viewer;
    hold(kKeyA, true);
    hold(29, true); // Left Ctrl, the second Aim key
    HeldActions held = readWorldHeldActions(viewer);
    EXPECT_TRUE(held.left);
    EXPECT_TRUE(held.aim);
    EXPECT_FALSE(held.right);
    EXPECT_FALSE(held.forward);
    // The key stays down while its binding changes. The next read has to look the bindings up
    // again, and then finds the same key under Right without a new press.
    viewer.keyBindings[KeyAction::Left] = {-1, -1};
    viewer.keyBindings[KeyAction::Right].primary = kKeyA;
    held = readWorldHeldActions(viewer);
    EXPECT_FALSE(held.left);
    EXPECT_TRUE(held.right);
}

class MainLoopSettings : public ::testing::Test {
protected:
    // The override points the program folder at a temporary one, so the settings these tests save
    // do not land beside the test program. gtest calls SetUp after the members are built and
    // TearDown before they are destroyed, so the folder exists for as long as the override names
    // it.
    void SetUp() override { setProgramFolderOverride(program.path().string()); }
    void TearDown() override { setProgramFolderOverride(""); }
    kit::TempFolder program;
};

TEST_F(MainLoopSettings, EachFullscreenCommandInvertsAndSavesTheSetting)
{
    Viewer viewer;
    Codes commands = {InputCommand::Confirm, InputCommand::ToggleFullscreen, InputCommand::Back};
    handleFullscreenCommands(viewer, commands);
    // The handler takes out its own command and leaves the others in their order, as the layers
    // after it still have to act on them.
    EXPECT_EQ(commands, (Codes{InputCommand::Confirm, InputCommand::Back}));
    EXPECT_TRUE(viewer.settings.fullscreen);
    // readSettings reads the file again, so this checks what was saved and not the viewer's copy.
    EXPECT_TRUE(readSettings().fullscreen);

    // Two in one pass invert it twice.
    commands = {InputCommand::ToggleFullscreen, InputCommand::QuickSave, InputCommand::ToggleFullscreen};
    handleFullscreenCommands(viewer, commands);
    EXPECT_EQ(commands, (Codes{InputCommand::QuickSave}));
    EXPECT_TRUE(viewer.settings.fullscreen);
    EXPECT_TRUE(readSettings().fullscreen);

    commands = {InputCommand::ToggleFullscreen};
    handleFullscreenCommands(viewer, commands);
    EXPECT_FALSE(viewer.settings.fullscreen);
    EXPECT_FALSE(readSettings().fullscreen);
}

TEST_F(MainLoopSettings, WithoutAFullscreenCommandNothingIsWritten)
{
    Viewer viewer;
    Codes commands = {InputCommand::Confirm};
    handleFullscreenCommands(viewer, commands);
    // The folder is new and empty, so a missing file shows that nothing was saved. A save in every
    // pass would write to the disk all the time.
    EXPECT_FALSE(std::filesystem::exists(program.path() / "UserData" / "settings.ini"));
    EXPECT_EQ(commands, (Codes{InputCommand::Confirm}));
}

TEST(MainLoopFrontEnd, OnlyIdleTimeOnTheMainMenuOutsideAGameCounts)
{
    struct IdleCase {
        ScreenType screen;
        bool gameRunning;
        bool input;
        std::uint64_t lastInput;
    };
    // A last input time of 500 means that the idle time goes on counting; 9000 is this frame's
    // clock and means that it has been started again. Input, a running game and any screen other
    // than the main menu each restart it.
    const IdleCase cases[] = {
        {ScreenType::MainMenu, false, false, 500}, {ScreenType::MainMenu, false, true, 9000},
        {ScreenType::MainMenu, true, false, 9000}, {ScreenType::Options, false, false, 9000},
        {ScreenType::Credits, false, false, 9000}, {ScreenType::InGameMenu, true, false, 9000},
    };
    for (const IdleCase& c : cases) {
        Viewer viewer;
        viewer.menu.screenType = c.screen;
        viewer.menu.gameRunning = c.gameRunning;
        viewer.inputEdges.lastInputTime = 500;
        MainLoop loop = fakeClockLoop(9000, 8950);
        if (c.input)
            loop.commands = {InputCommand::Confirm};
        EXPECT_TRUE(runFrontEndFrame(viewer, loop));
        EXPECT_EQ(viewer.inputEdges.lastInputTime, c.lastInput) << static_cast<int>(c.screen);
        EXPECT_TRUE(loop.commands.empty());
        EXPECT_TRUE(loop.keys.empty());
        EXPECT_EQ(loop.previousTime, 9000u);
        EXPECT_EQ(loop.lastMenuTick, 9000u);
    }
}

TEST(MainLoopFrontEnd, TheFrontEndBuildsTheEffectAtlasOfItsMeshOnceWithNoHaloShown)
{
    Viewer viewer;
    viewer.menu.screenType = ScreenType::MainMenu;
    RgbaImage texture;
    texture.width = 4;
    texture.height = 4;
    // One colour for the whole texture, so the check in the atlas does not depend on which of its
    // pixels landed at that place.
    texture.pixels.assign(16, 0xFF3366CCu);
    viewer.menuModel.textures = {SharedImage(texture)};
    viewer.menuModelLoaded = true;
    rendererState() = RendererState{};
    // Quads left over from play. The front end has to clear them, or the world's halos would still
    // be drawn over the menu.
    rendererState().effectQuads.assign(2, OverlayQuad{});
    MainLoop loop = fakeClockLoop(9000, 8950);
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.effectQuads.empty());
    ASSERT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.effectAtlas.pixels[144], 0xFF3366CCu);
    EXPECT_EQ(s.effectAtlas.pixels[0], kEffectAtlasBlack);

    // The next frames hand an equal empty light again: the atlas is not handed over again.
    rendererState().effectAtlas.dirty = false;
    g_now = 9040;
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_FALSE(rendererState().effectAtlas.dirty);
}

TEST(MainLoopFrontEnd, TheMainMenusSwayTheMenuMeshByTheTimeSinceTheLastFrontEndFrame)
{
    struct Case {
        ScreenType screen;
        bool mesh;
    };
    const Case cases[] = {
        {ScreenType::MainMenu, true},       {ScreenType::QuitConfirm, true}, {ScreenType::Options, true},
        {ScreenType::VolumeSlider, true},   {ScreenType::VideoOptions, true}, {ScreenType::ControllerSetup, false},
        {ScreenType::Credits, false},       {ScreenType::LoadGame, false},    {ScreenType::CharacterChoice, false},
        {ScreenType::InGameMenu, false},
    };
    for (const Case& c : cases) {
        Viewer viewer;
        viewer.menu.screenType = c.screen;
        Model& model = viewer.menuModel;
        model.points.resize(3);
        model.points[1].position = {50, 0, 0};
        model.points[2].position = {0, 0, 50};
        MeshPart part;
        part.indices = {0, 1, 2};
        model.parts = {part};
        RgbaImage texture;
        texture.width = 4;
        texture.height = 4;
        texture.pixels.assign(16, 0xFFFFFFFFu);
        model.textures = {SharedImage(texture)};
        viewer.menuModelLoaded = true;
        rendererState() = RendererState{};
        // Five stale sprites, more than the mesh gives. A count of 2 afterwards shows that the
        // list was replaced and not added to, and on the screens without the mesh it has to be
        // emptied.
        rendererState().sprites.assign(5, SpriteQuad{});

        // The first frame starts the clock: the mesh has not swayed yet.
        MainLoop loop = fakeClockLoop(9000, 8950);
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        EXPECT_EQ(loop.lastMenuTick, 9000u);
        EXPECT_EQ(rendererState().sprites.size(), c.mesh ? 2u : 0u) << static_cast<int>(c.screen);
        EXPECT_EQ(viewer.menuSwayPhase, 0.0f);
        // 33 ms later the phase has fallen by 20; after a 500 ms stall by 100 ms' worth only.
        g_now = 9033;
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        // The phase runs down round a circle of 4096, so 0 - 20 wraps to 4076. The stall then
        // counts as 100 ms, which take off 100 * 20 / 33 = 60.6 and leave about 4015.4. On the
        // screens without the mesh the phase stands still, while lastMenuTick moves on there too.
        EXPECT_FLOAT_EQ(viewer.menuSwayPhase, c.mesh ? 4076.0f : 0.0f) << static_cast<int>(c.screen);
        g_now = 9533;
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        EXPECT_NEAR(viewer.menuSwayPhase, c.mesh ? 4076.0f - 2000.0f / 33.0f : 0.0f, 1e-3f);
        EXPECT_EQ(loop.lastMenuTick, 9533u);
        if (c.mesh) {
            ASSERT_EQ(rendererState().sprites.size(), 2u);
            EXPECT_EQ(rendererState().sprites[0].blend, static_cast<std::int32_t>(BlendMode::Add));
            EXPECT_EQ(rendererState().sprites[1].x, viewer.menuMeshQuads[1].x);
        } else {
            EXPECT_TRUE(rendererState().sprites.empty());
        }
    }
}

TEST(MainLoopFrontEnd, TheAttractMovieIsQueuedAfter120000MsIdleOnTheMainMenuOutsideAGame)
{
    struct Case {
        ScreenType screen;
        bool gameRunning;
        bool queued;
    };
    const Case cases[] = {
        {ScreenType::MainMenu, false, true},
        {ScreenType::MainMenu, true, false},
        {ScreenType::Options, false, false},
        {ScreenType::QuitConfirm, false, false},
    };
    for (const Case& c : cases) {
        Viewer viewer;
        viewer.menu.screenType = c.screen;
        viewer.menu.gameRunning = c.gameRunning;
        viewer.inputEdges.lastInputTime = 1000;
        MainLoop loop = fakeClockLoop(1000, 1000);
        // Exactly 120,000 ms is not yet more than that.
        for (const std::uint64_t now : {60000u, 121000u}) {
            g_now = now;
            ASSERT_TRUE(runFrontEndFrame(viewer, loop));
            EXPECT_TRUE(viewer.movieQueue.empty()) << static_cast<int>(c.screen) << " at " << now;
        }
        g_now = 121001;
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        if (c.queued) {
            // Movie 3, and this one may be skipped, unlike the ending and the two start movies.
            EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{3, true}}));
            EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::MainMenu);
        } else {
            EXPECT_TRUE(viewer.movieQueue.empty()) << static_cast<int>(c.screen);
        }
        // The idle time starts again either way.
        EXPECT_EQ(viewer.inputEdges.lastInputTime, 121001u);
    }
}

TEST(MainLoopFrontEnd, TheStartFadeQueuesTheChosenHerosMovieWhenItReachesZero)
{
    for (const std::int32_t hero : {0, 1}) {
        Viewer viewer;
        viewer.menu.screenType = ScreenType::CharacterChoice;
        viewer.menu.hero = hero;
        viewer.menu.startCountdown = 128.0f;
        MainLoop loop = fakeClockLoop(1000, 1000);
        // 21 frames of 100 ms leave 2 of the 128; the frame after ends the fade.
        for (int frame = 1; frame <= 21; ++frame) {
            g_now = 1000 + 100 * static_cast<std::uint64_t>(frame);
            ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        }
        EXPECT_NEAR(viewer.menu.startCountdown, 2.0f, 1e-3f);
        EXPECT_TRUE(viewer.movieQueue.empty());
        EXPECT_FALSE(viewer.menu.gameRunning);
        g_now += 100;
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        // The countdown is set to -1 and not left at -4. The game counts as running from here on,
        // although the movie has not played yet and the screen is still the character choice; the
        // follow-up NewGame comes after the movie.
        EXPECT_EQ(viewer.menu.startCountdown, -1.0f);
        EXPECT_TRUE(viewer.menu.gameRunning);
        EXPECT_EQ(viewer.movieQueue, (std::vector<MovieEntry>{{hero == 0 ? 5 : 4, false}}));
        EXPECT_EQ(viewer.movieFollowUp, MovieFollowUp::NewGame);
        EXPECT_EQ(viewer.menu.screenType, ScreenType::CharacterChoice);
    }
}

// Built on MainLoopSettings because binding a key saves the settings, which must go to the
// temporary folder.
class MainLoopMenuInput : public MainLoopSettings {
protected:
    MainLoopMenuInput()
    {
        // handleFrontEndInput is given no loop, so the viewer's own clock has to be the fake one.
        // The hook keeps just the sound's index; it points back at the fixture, which owns the
        // viewer and so outlives it.
        viewer.clock = test::fakeTicks;
        viewer.bankSoundHook = [this](const std::string&, std::int32_t index) { sounds.push_back(index); };
    }
    // The screen is set first, because rebuildItems is told which item to select but not which
    // screen the items are for.
    void at(ScreenType screen, std::int32_t select)
    {
        viewer.menu.screenType = screen;
        viewer.menu.rebuildItems(select);
    }
    // One frame's input. Returns false when the menu asks to quit, and checks each time that both
    // lists were used up, whatever the menu made of them.
    bool frame(Codes keys, Codes commands)
    {
        keys_ = std::move(keys);
        commands_ = std::move(commands);
        const bool goOn = handleFrontEndInput(viewer, keys_, commands_);
        EXPECT_TRUE(keys_.empty());
        EXPECT_TRUE(commands_.empty());
        return goOn;
    }

    Viewer viewer;
    Codes sounds;
    Codes keys_;
    Codes commands_;
};

constexpr std::int32_t kKeyDown = 208;
constexpr std::int32_t kKeyUp = 200;

TEST_F(MainLoopMenuInput, KeysGoFirstThenConfirmAndBack)
{
    at(ScreenType::MainMenu, MenuItem::NewGame);
    // Two steps down lead from New Game to Options, and then Confirm opens it; had the commands
    // gone first, Confirm would have hit New Game. QuickSave means nothing here and makes no
    // sound: the three sounds are two moves and one confirmation.
    EXPECT_TRUE(frame({kKeyDown, kKeyDown}, {InputCommand::QuickSave, InputCommand::Confirm}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Options);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::EffectsVolume);
    EXPECT_EQ(sounds, (Codes{2, 2, 3}));
}

TEST_F(MainLoopMenuInput, ConfirmingTheQuitEndsTheLoopAndLaterInputIsNotHandedOn)
{
    at(ScreenType::MainMenu, MenuItem::NewGame);
    EXPECT_TRUE(frame({kKeyEscape}, {InputCommand::Back}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::QuitConfirm);
    EXPECT_TRUE(frame({kKeyUp}, {}));
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::ConfirmQuit);
    // The Confirm ends the run, and the Back behind it is no longer handed on: the question is
    // still on screen, where Back would have had a chance to leave it.
    EXPECT_FALSE(frame({}, {InputCommand::Confirm, InputCommand::Back}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::QuitConfirm);

    // The quit item is still selected, so the whole frame meets the same Confirm. It has to pass
    // the false up to the loop and still empty the commands.
    MainLoop loop = fakeClockLoop(100, 90);
    loop.commands = {InputCommand::Confirm};
    EXPECT_FALSE(runFrontEndFrame(viewer, loop));
    EXPECT_TRUE(loop.commands.empty());
}

TEST_F(MainLoopMenuInput, OneEscapeWhileWaitingForAKeyOnlyEndsTheWait)
{
    at(ScreenType::ControllerSetup, 0);
    viewer.menu.controlsRow = 4;
    viewer.menu.waitingForKey = true;
    // Kept as a copy, so that the comparison after both refused keys shows that neither Escape nor
    // Return was bound to the row.
    const KeyBindings before = viewer.settings.keyBindings;
    // Escape is the key 1 and the command Back: the refused key ends the wait, Back is dropped.
    EXPECT_TRUE(frame({kKeyEscape}, {InputCommand::Back}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::ControllerSetup);
    EXPECT_FALSE(viewer.menu.waitingForKey);
    EXPECT_EQ(sounds, (Codes{4}));
    // Return does the same and does not wait again.
    viewer.menu.waitingForKey = true;
    EXPECT_TRUE(frame({kKeyReturn}, {InputCommand::Confirm}));
    EXPECT_FALSE(viewer.menu.waitingForKey);
    EXPECT_EQ(viewer.settings.keyBindings, before);
    // A second Escape leaves the page.
    EXPECT_TRUE(frame({kKeyEscape}, {InputCommand::Back}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Options);
    EXPECT_EQ(viewer.menu.selectedItemId(), MenuItem::ControllerConfiguration);
}

TEST_F(MainLoopMenuInput, WithoutAKeyBackCancelsTheWaitAndConfirmIsDropped)
{
    at(ScreenType::ControllerSetup, 0);
    viewer.menu.waitingForKey = true;
    EXPECT_TRUE(frame({}, {InputCommand::Confirm}));
    EXPECT_TRUE(viewer.menu.waitingForKey);
    EXPECT_TRUE(sounds.empty());
    // The first Back ends the wait and the second is dropped. If it were acted on, the page would
    // be left as well; the single sound also shows that one of them counted.
    EXPECT_TRUE(frame({}, {InputCommand::Back, InputCommand::Back}));
    EXPECT_FALSE(viewer.menu.waitingForKey);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::ControllerSetup);
    EXPECT_EQ(sounds, (Codes{4}));
}

TEST_F(MainLoopMenuInput, AcceptingARowWaitsAndTheNextKeyBindsIt)
{
    at(ScreenType::ControllerSetup, 0);
    // The key moves from row 0 to row 1 before Confirm accepts it, so row 1, the action Back, is
    // the one that waits.
    EXPECT_TRUE(frame({kKeyDown}, {InputCommand::Confirm}));
    EXPECT_EQ(viewer.menu.controlsRow, 1);
    EXPECT_TRUE(viewer.menu.waitingForKey);
    EXPECT_TRUE(frame({kKeyA}, {}));
    EXPECT_FALSE(viewer.menu.waitingForKey);
    EXPECT_EQ(viewer.settings.keyBindings[KeyAction::Back].primary, kKeyA);
    // A new binding has to reach three places: the settings, the live bindings that the game
    // reads, and the file. Missing the live ones would leave the old key in force while the game
    // runs.
    EXPECT_EQ(viewer.keyBindings[KeyAction::Back].primary, kKeyA);
    EXPECT_EQ(readSettings().keyBindings, viewer.settings.keyBindings);
}

// Passes of the loop on a real (hidden) window, in the game view.
class MainLoopPasses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests of this fixture
        // need no check of their own that the session has started.
        ASSERT_TRUE(session.started()) << session.error();
        viewer.menu.screenType = ScreenType::Playing;
    }
    bool pass() { return runLoopPass(viewer, driver, loop); }

    test::PlatformSession session;
    Viewer viewer;
    TestDriver driver;
    MainLoop loop;
};

TEST_F(MainLoopPasses, TheWindowIsShownAtTheStartOfTheSecondPass)
{
    ASSERT_TRUE(SDL_GetWindowFlags(session.window()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(pass());
    // The counter goes up to 2 and stays there, as the third pass shows, so the step that shows
    // the window happens once. One whole pass has run before the window appears.
    EXPECT_EQ(loop.passCounter, 1);
    EXPECT_TRUE(SDL_GetWindowFlags(session.window()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(pass());
    EXPECT_EQ(loop.passCounter, 2);
    EXPECT_FALSE(SDL_GetWindowFlags(session.window()) & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(pass());
    EXPECT_EQ(loop.passCounter, 2);
}

TEST_F(MainLoopPasses, AQuitEventEndsTheLoop)
{
    EXPECT_TRUE(pass());
    test::pushPlainEvent(SDL_EVENT_QUIT);
    EXPECT_FALSE(pass());
}

TEST_F(MainLoopPasses, TheDriverWaitsForALevelBeforeItsQuitEndsTheLoop)
{
    driver.active = true;
    driver.commands = {"Q"};
    // In the game view the driver holds its commands back until a level is loaded, so these two
    // passes leave Q unused. It then ends the loop in the first pass that has a level.
    EXPECT_TRUE(pass());
    EXPECT_TRUE(pass());
    viewer.levelLoaded = true;
    EXPECT_FALSE(pass());
}

TEST_F(MainLoopPasses, OnAScreenTheDriverRunsWithoutALevel)
{
    viewer.menu.screenType = ScreenType::MainMenu;
    driver.active = true;
    driver.commands = {"Q"};
    EXPECT_FALSE(pass());
}

TEST_F(MainLoopPasses, BackWithoutAFrontEndEndsTheLoopFromTheEventQueue)
{
    test::pushKeyDown(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, SDL_KMOD_NONE, false);
    // A pass hands its layers the input that the pass before has gathered. This one reads Escape
    // and leaves Back in loop.commands, and the next one acts on it, so there is one pass between
    // an event and its effect.
    EXPECT_TRUE(pass());
    EXPECT_EQ(loop.commands, (Codes{InputCommand::Back}));
    EXPECT_FALSE(pass());
}

// A puzzle screen that a level script asked for, on a real (hidden) window in test mode: its entry
// 0 hands the high input bits (a handler's mask is 16 bits, sign-extended: 0x8000 covers bits 15
// to 31) to a press handler that keeps the pressed bits (native 70) in the puzzle's shared memory.
class MainLoopPuzzleLayer : public ::testing::Test {
protected:
    static constexpr std::uint16_t kPressedBits = 100;
    static constexpr std::int32_t kPressEntry = 20;
    static constexpr std::int32_t kHighBits = -0x8000;

    void SetUp() override
    {
        ASSERT_TRUE(session.started()) << session.error();
        viewer.menu.screenType = ScreenType::Playing;
        viewer.keyBindings = Settings{}.keyBindings;
        viewer.dataFolder = game.path().string();
        kit::PuzzleWriter w;
        w.entry(kPressEntry, [](kit::ScriptAssembler& a) {
            // The handler stores what native 70 returns as the shared integer at 100, where
            // pressedBits reads it. Entry 0 below registers this handler under native 1 with its
            // mask.
            kit::callNative(a, 70, {}, true);
            a.op(ScriptOpcode::StoreSharedInt, kPressedBits).op(ScriptOpcode::End);
        });
        w.entry(0, [](kit::ScriptAssembler& a) {
            kit::callNative(a, 1, {kPressEntry, kHighBits});
            a.op(ScriptOpcode::End);
        });
        game.write("puzzle/lock", w.file());
        // The request is all that a level script would leave behind. The puzzle itself is opened
        // by the first pass of the puzzle layer. Its name has backslashes and a leading one, while
        // the file was written as puzzle/lock.
        PuzzleRequest& request = viewer.scripts.puzzle;
        request.name = "\\puzzle\\lock";
        request.active = true;
    }
    bool pass() { return runLoopPass(viewer, driver, loop); }
    // The bits of the last press the handler saw; 0 before the first.
    std::uint32_t pressedBits() const
    {
        // Puts the integer together from its four bytes, lowest first. Each byte is widened to 32
        // unsigned bits before it is shifted, so the top one cannot run into a sign bit.
        const auto& m = viewer.puzzle.script.sharedMemory;
        return std::uint32_t{m.at(kPressedBits)} | std::uint32_t{m.at(kPressedBits + 1)} << 8 |
               std::uint32_t{m.at(kPressedBits + 2)} << 16 | std::uint32_t{m.at(kPressedBits + 3)} << 24;
    }

    test::PlatformSession session{true};
    kit::TempGameFolder game;
    Viewer viewer;
    TestDriver driver;
    MainLoop loop;
};

TEST_F(MainLoopPuzzleLayer, WhileAPuzzleRunsItTakesTheFrameAndTheWorldDoesNotStep)
{
    // The world frame would clear the dropped input; the blocking fade would advance.
    viewer.inputDropped = true;
    viewer.stayFaded = true;
    viewer.fade.duration = 1000.0f;
    loop = fakeClockLoop(5000, 4000);
    loop.keys = {kKeyW};
    loop.commands = {InputCommand::Confirm};
    ASSERT_TRUE(runPuzzleLayer(viewer, loop));
    EXPECT_TRUE(viewer.puzzleOpen);
    EXPECT_TRUE(loop.keys.empty());
    EXPECT_TRUE(loop.commands.empty());
    EXPECT_EQ(loop.previousTime, 5000u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pass());
    EXPECT_TRUE(viewer.inputDropped) << "no world frame ran";
    EXPECT_EQ(viewer.fade.elapsed, 0.0f) << "no fade frame ran";

    // Once the request is withdrawn the puzzle closes and the layers below take the frame.
    viewer.scripts.puzzle.active = false;
    // The fade has to go too: with stayFaded still set, the blocking fade would take the frame in
    // the puzzle's place, and the world frame that the checks below look for would not run.
    viewer.stayFaded = false;
    EXPECT_TRUE(pass());
    EXPECT_FALSE(viewer.puzzleOpen);
    EXPECT_FALSE(viewer.inputDropped) << "the world frame ran";
    EXPECT_FALSE(runPuzzleLayer(viewer, loop));
}

TEST_F(MainLoopPuzzleLayer, EscapeReachesThePuzzleAsTheMenuKeyAndDoesNotEndTheRunWithoutAFrontEnd)
{
    ASSERT_FALSE(viewer.frontEndLoaded);
    EXPECT_TRUE(pass()); // the puzzle opens
    injectKey(kKeyEscape, true);
    EXPECT_TRUE(pass()); // its events bring Escape in, as a key and as Back
    EXPECT_EQ(loop.commands, (Codes{InputCommand::Back}));
    // The key came in with this pass's events, after the puzzle had already had its turn, so the
    // handler sees it one pass later.
    EXPECT_EQ(pressedBits(), 0u);
    EXPECT_TRUE(pass()) << "Back does not end the run while the puzzle has the frame";
    EXPECT_EQ(pressedBits(), std::uint32_t{HeldInput::MenuKey});
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    EXPECT_TRUE(viewer.puzzleOpen);
    EXPECT_TRUE(loop.commands.empty());
}

TEST(MainLoopWorldFrame, TheItemsTheScriptsGaveBecomeTheTakenTextAtTheFramesEnd)
{
    const kit::TempGameFolder game;
    const std::vector<std::string> texts = {"A brass key", "You take the key.|You take %d keys."};
    kit::writeItemFile(game, 40, texts, {kit::blockObject(10, 10, 0)});
    Viewer viewer;
    viewer.dataFolder = pathToUtf8(game.path());
    // Item 40, twice. A count of 2 takes the part of the text after the bar and puts the number in
    // place of %d.
    viewer.scripts.givenItems = {{40, 2}};
    MainLoop loop = fakeClockLoop(1040, 1000);
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.itemTakenText, "You take 2 keys.");
    EXPECT_TRUE(viewer.receivedItemShown);
    // The text is made at the end of the frame, after the frame's time has been spent, so the 40
    // ms of this frame do not count. The next frame's 40 ms do.
    EXPECT_EQ(viewer.receivedItemTimer, 0.0f);
    EXPECT_TRUE(viewer.scripts.givenItems.empty());
    // The close-up's clock runs from the next frame on.
    g_now = 1080;
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.receivedItemTimer, 40.0f);
}

TEST(MainLoopGameOver, ThePictureIsAskedForOnceAndItsDismissalLeadsToTheMainMenu)
{
    Viewer viewer;
    viewer.menu.screenType = ScreenType::Playing;
    showGameOverPicture(viewer);
    EXPECT_EQ(viewer.scripts.picture.active, false); // nothing asked for

    viewer.gameOverPending = true;
    showGameOverPicture(viewer);
    const PictureRequest& request = viewer.scripts.picture;
    EXPECT_EQ(request.name, "\\DOC\\GAMEOVER");
    EXPECT_EQ(request.value, -1);
    EXPECT_EQ(request.flags, 0x60000010);
    EXPECT_FALSE(request.noWait);
    EXPECT_TRUE(viewer.gameOverShown);
    // While it is up nothing changes, and it is not asked for again.
    viewer.scripts.picture.value = 5;
    showGameOverPicture(viewer);
    EXPECT_EQ(viewer.scripts.picture.value, 5);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);

    // After the dismissal the picture is gone while gameOverShown is still set, and the next call
    // takes that as the end of the game: it clears both flags and goes to the main menu. Had it
    // looked at gameOverPending alone, it would have put the picture up again.
    viewer.scripts.pictureDismissed();
    showGameOverPicture(viewer);
    EXPECT_FALSE(viewer.scripts.picture.active);
    EXPECT_FALSE(viewer.gameOverPending);
    EXPECT_FALSE(viewer.gameOverShown);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_TRUE(mainMenuEndsRun(viewer)); // no front end: the run ends
}

TEST_F(MainLoopScriptedKeys, TheInventoryTurnsTheExaminedItemByTheHeldKeysOnlyWhileItsTextIsShown)
{
    ASSERT_TRUE(session.started()) << session.error();
    const kit::TempGameFolder game;
    const std::vector<std::string> texts = {"A brass key", "You take the key.|You take %d keys."};
    kit::writeItemFile(game, 40, texts, {kit::blockObject(10, 10, 0)});
    Viewer viewer;
    viewer.dataFolder = pathToUtf8(game.path());
    viewer.menu.screenType = ScreenType::Inventory;
    viewer.loadItemModel(kExamineSlot, 40);
    viewer.inventoryModelView.angles = {0.0f, 1.4f, 0.0f};
    viewer.inventoryModelView.scale = 1.0f;
    viewer.inventoryScreen.mode = InventoryMode::Message;
    rendererState() = RendererState{};
    hold(kKeyD, true);
    MainLoop loop = fakeClockLoop(1100, 1000);
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    // 100 ms of Right: 0.2 radians of yaw; the examined item is drawn as turned.
    EXPECT_FLOAT_EQ(viewer.inventoryModelView.angles[0], 0.2f);
    EXPECT_FLOAT_EQ(viewer.inventoryModelView.angles[1], 1.4f);
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kExamineSlot));
    EXPECT_FALSE(rendererState().modelVertices.empty());
    EXPECT_EQ(rendererState().focalLength, 600.0f);

    // In the item grid the same key moves the selection, not the item; without a held weapon the
    // 3D layer is empty.
    viewer.inventoryScreen.mode = InventoryMode::Items;
    // Another 100 ms with the key still held: if the item went on turning, its yaw would now be
    // 0.4.
    g_now = 1200;
    ASSERT_TRUE(runFrontEndFrame(viewer, loop));
    EXPECT_FLOAT_EQ(viewer.inventoryModelView.angles[0], 0.2f);
    EXPECT_TRUE(rendererState().modelVertices.empty());
    EXPECT_TRUE(rendererState().modelParts.empty());
    hold(kKeyD, false);
}

} // namespace
} // namespace duskward

namespace duskward {
namespace {

TEST(MainLoopToolsPanel, TheOpenPanelTakesThePassWithItsInputAndCountsAsActivity)
{
    Viewer viewer;
    viewer.frontEndLoaded = true;
    viewer.menu.screenType = ScreenType::Playing;
    MainLoop loop = fakeClockLoop(7000, 6990);
    EXPECT_FALSE(runToolsPanelLayer(viewer, loop)) << "closed, without F1";
    EXPECT_EQ(loop.previousTime, 6990u);

    loop.keys = {kKeyE};
    loop.commands = {InputCommand::ToolsPanel, InputCommand::Confirm};
    // The command that opens the panel also gives it this pass, so the use key and the Confirm
    // that came with it are swallowed and do not reach the game underneath.
    EXPECT_TRUE(runToolsPanelLayer(viewer, loop));
    EXPECT_TRUE(viewer.toolsPanel.open);
    EXPECT_TRUE(loop.keys.empty());
    EXPECT_TRUE(loop.commands.empty());
    EXPECT_EQ(viewer.inputEdges.lastInputTime, 7000u);
    EXPECT_EQ(loop.previousTime, 7000u);

    g_now = 7050;
    // No input came with this pass, and still the time of the last input moves on. An open panel
    // counts as activity by itself, so the idle time does not grow behind it.
    EXPECT_TRUE(runToolsPanelLayer(viewer, loop));
    EXPECT_EQ(loop.previousTime, 7050u);
    EXPECT_EQ(viewer.inputEdges.lastInputTime, 7050u);
}

TEST_F(MainLoopPasses, ThePanelComesAfterTheMovieAndItsEscapeDoesNotReachTheGame)
{
    viewer.frontEndLoaded = true;
    viewer.moviePlayer = {openAnyMovie, takeNoFrame, movieEnded, closeNothing};
    viewer.movieList = {{1, "ending"}};
    // The follow-up None leaves the screen as it is, so the game view is still there for the panel
    // and the Escape steps below.
    viewer.queueMovies({{1, false}}, MovieFollowUp::None);
    // Put straight into loop.commands, where the events of the pass before would have left it. The
    // movie layer comes first and empties the list, so the panel is not opened later by this same
    // press.
    loop.commands = {InputCommand::ToolsPanel};
    EXPECT_TRUE(pass());
    EXPECT_FALSE(viewer.toolsPanel.open) << "the movie took the F1";
    g_movieEnded = true;
    EXPECT_TRUE(pass());
    ASSERT_FALSE(viewer.movieOpen);

    loop.commands = {InputCommand::ToolsPanel};
    EXPECT_TRUE(pass());
    EXPECT_TRUE(viewer.toolsPanel.open);
    // Escape arrives twice, as key 1 and as the command Back. The panel closes and has to use up
    // both in that pass; a Back left over would open the in-game menu at once.
    loop.keys = {1};
    loop.commands = {InputCommand::Back};
    EXPECT_TRUE(pass());
    EXPECT_FALSE(viewer.toolsPanel.open);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing) << "the Escape that closed the panel";
    loop.commands = {InputCommand::Back};
    EXPECT_TRUE(pass());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::InGameMenu) << "the next Escape reaches the game";
}

} // namespace
} // namespace duskward
