// The scene player's frame in the world: scene requests of the level scripts loaded from the game
// folder, refused paths, the radio flag and the flashlight, the continuation entry and the step
// counter.
#include "world_frame_fixture.h"

#include "kit/scene_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace duskward::worldtest {
namespace {

// Shared integers that the continuation entries count into.
constexpr std::uint16_t kFirstCount = 0;
constexpr std::uint16_t kSecondCount = 4;
constexpr std::int16_t kFirstEntry = 7;
constexpr std::int16_t kSecondEntry = 8;

constexpr std::uint16_t kWait = 3;
constexpr std::uint16_t kLedOn = 5;
constexpr std::uint16_t kLight = 28;

// A scene of one timed wait.
std::vector<std::uint8_t> waitScene(std::uint32_t ms)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kWait, 1, {0, ms});
    scene.sequence();
    return scene.file();
}

class SceneUpdate : public WorldFrame {
protected:
    // The room with entries 7 and 8 counting into the first and the second shared integer.
    void enterSceneRoom()
    {
        writer.addScriptEntries({{kFirstEntry, countingScript(kFirstCount)}, {kSecondEntry, countingScript(kSecondCount)}});
        enterRoom();
    }

    // Asks for a scene as a level script does.
    void request(const std::string& path, std::int32_t entry = kFirstEntry) { viewer.scripts.scene = {path, entry}; }

    // One scene-player frame, then a run of the level scripts so that an entry it started has
    // counted.
    void frame(float elapsedMs = 100.0f)
    {
        viewer.updateScenePlayer(elapsedMs);
        viewer.scripts.update(0.0f);
    }
};

TEST_F(SceneUpdate, AScenePlaysFromTheGameFolderAndItsEndStartsTheContinuationEntry)
{
    enterSceneRoom();
    game.write("cs/a100_101", waitScene(250));
    // The game's own form: a leading separator and backslashes.
    request("\\cs\\a100_101");
    frame();
    EXPECT_TRUE(viewer.radio.running);
    EXPECT_EQ(viewer.sceneName, "cs\\a100_101");
    frame();
    frame();
    EXPECT_TRUE(viewer.radio.running);
    EXPECT_EQ(count(kFirstCount), 0);
    frame();
    EXPECT_FALSE(viewer.radio.running);
    EXPECT_EQ(count(kFirstCount), 1);
    frame();
    EXPECT_EQ(count(kFirstCount), 1) << "the entry starts once";
}

TEST_F(SceneUpdate, TheEndOfASceneRefreshesTheWindowTitle)
{
    enterSceneRoom();
    game.write("cs/a100_101", waitScene(150));
    request("cs\\a100_101");
    frame();
    viewer.scripts.missingNatives = {5};
    frame();
    ASSERT_TRUE(viewer.radio.running);
    EXPECT_EQ(viewer.windowTitleCount, 0u) << "a frame of the scene asks for no title";
    frame();
    ASSERT_FALSE(viewer.radio.running);
    EXPECT_EQ(viewer.windowTitleCount, 1u);
}

TEST_F(SceneUpdate, ASceneThatCannotBeLoadedStartsTheContinuationEntryAtOnce)
{
    enterSceneRoom();
    // Each refused path names a good scene on the disk, were it joined to the game folder: the
    // game folder is "inner", beside the file "x" and holding the folder "C:".
    const std::string inner = game.makeFolder("inner").string();
    game.write("x", waitScene(1000));
    game.write("inner/C:/x", waitScene(1000));
    game.write("inner/good", waitScene(1000));
    viewer.dataFolder = inner;

    const struct {
        const char* path;
        bool startsAtOnce;
    } cases[] = {
        {"good", false},  {"missing", true}, {"..\\x", true}, {"../x", true},
        {"C:\\x", true},  {"\\\\", true},    {"", true},      {"\\..\\x", true},
    };
    int started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        request(c.path);
        frame();
        started += c.startsAtOnce ? 1 : 0;
        EXPECT_EQ(count(kFirstCount), started);
        EXPECT_EQ(viewer.radio.running, !c.startsAtOnce);
    }
}

TEST_F(SceneUpdate, AFailedLoadWithoutAnEntryStartsNothingAndNoRequestLeavesThePlayerAlone)
{
    enterSceneRoom();
    request("missing", -1);
    frame();
    EXPECT_EQ(viewer.scripts.runningContextCount(), 0u);
    EXPECT_FALSE(viewer.radio.running);

    // An empty request with no entry is none: the scene playing goes on.
    game.write("cs/long", waitScene(1000));
    request("cs\\long");
    frame();
    ASSERT_TRUE(viewer.radio.running);
    request("", -1);
    frame();
    EXPECT_TRUE(viewer.radio.running);
    EXPECT_EQ(viewer.sceneName, "cs\\long");
}

TEST_F(SceneUpdate, ANewRequestReplacesTheSceneAndItsEntry)
{
    enterSceneRoom();
    game.write("cs/first", waitScene(1000));
    game.write("cs/second", waitScene(100));
    request("cs\\first", kFirstEntry);
    frame();
    request("cs\\second", kSecondEntry);
    frame();
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(count(kFirstCount), 0);
    EXPECT_EQ(count(kSecondCount), 1);
    EXPECT_EQ(viewer.sceneName, "cs\\second");
}

TEST_F(SceneUpdate, ARadioPathSetsTheRadioFlagAndTheFlashlightIsRemembered)
{
    enterSceneRoom();
    const struct {
        const char* path;
        bool flashlight;
        bool radio;
        const char* name;
    } cases[] = {
        {"radio\\103", true, true, "radio\\103"},   {"\\radio\\7", false, true, "radio\\7"},
        {"/radio\\7", true, true, "radio\\7"},      {"cs\\a100", true, false, "cs\\a100"},
        {"radio\\", true, true, "radio\\"},
        {"radios\\1", true, false, "radios\\1"},    {"missing", false, false, "missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        viewer.flashlightOn = c.flashlight;
        request(c.path);
        frame();
        EXPECT_EQ(viewer.sceneFlags[Viewer::kSceneIsRadio], c.radio);
        EXPECT_EQ(viewer.sceneFlags[Viewer::kSceneFlashlightWasOn], c.flashlight);
        EXPECT_EQ(viewer.sceneName, c.name);
    }
}

TEST_F(SceneUpdate, ARadioSceneThatSwitchedTheFlashlightOffGivesItBackAndReentersTheView)
{
    // The scenes switch the flashlight off with their light command, then wait; the hero's hand
    // holds the flashlight.
    Hero hero = testHero();
    ModelVariant hand;
    hand.name = "lefthand/harrowell/hand1";
    hero.handVariants = {hand};
    writer.addScriptEntries({{kFirstEntry, countingScript(kFirstCount)}});
    enterRoom(hero);
    kit::SceneWriter darkScene;
    darkScene.sequence();
    darkScene.command(kLight, {0, 0}).latent(kWait, 1, {0, 150});
    darkScene.sequence();
    game.write("radio/103", darkScene.file());
    game.write("cs/a100", darkScene.file());
    const struct {
        const char* path;
        bool onAtStart;
        bool onAtEnd;
        bool reentered;
    } cases[] = {
        {"radio\\103", true, true, true},
        {"cs\\a100", true, false, false},
        {"radio\\103", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.onAtStart ? " begun with the flashlight on" : " begun with it off"));
        viewer.flashlightOn = c.onAtStart;
        request(c.path);
        frame();
        ASSERT_TRUE(viewer.radio.running);
        ASSERT_FALSE(viewer.flashlightOn);
        // Every view entry tells the level scripts the camera: a mark shows whether one came.
        viewer.scripts.cameraNumber = -9;
        frame();
        ASSERT_TRUE(viewer.radio.running);
        frame();
        ASSERT_FALSE(viewer.radio.running);
        EXPECT_EQ(viewer.flashlightOn, c.onAtEnd);
        EXPECT_EQ(viewer.scripts.cameraNumber, c.reentered ? viewer.currentCameraNumber() : -9);
    }
}

TEST_F(SceneUpdate, TheStepCounterCountsEveryCall)
{
    enterSceneRoom();
    game.write("cs/short", waitScene(100));
    const std::uint64_t before = viewer.sceneStep;
    frame(); // nothing to do
    request("cs\\short");
    frame(); // loads
    frame(); // ends
    request("missing");
    frame(); // refused
    frame();
    EXPECT_EQ(viewer.sceneStep, before + 5);
    // The world update calls it once per frame.
    viewer.updateWorld(16.0f);
    viewer.updateWorld(16.0f);
    EXPECT_EQ(viewer.sceneStep, before + 7);
}

TEST_F(SceneUpdate, TheWorldUpdateLoadsTheRequestThenStepsTheSceneAndTheEntryRunsInTheNextUpdate)
{
    // The scene player comes after the level scripts in a world update: the entry that a scene's
    // end starts runs in the next one.
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kLedOn);
    game.write("cs/now", scene.file());
    enterSceneRoom();
    request("cs\\now");
    viewer.updateWorld(16.0f);
    EXPECT_TRUE(viewer.radio.running);
    viewer.updateWorld(16.0f);
    EXPECT_FALSE(viewer.radio.running);
    EXPECT_EQ(count(kFirstCount), 0);
    viewer.updateWorld(16.0f);
    EXPECT_EQ(count(kFirstCount), 1);
}

TEST_F(SceneUpdate, TheWorldTakingTheHeroBackEndsTheScene)
{
    enterSceneRoom();
    game.write("cs/long", waitScene(1000));
    request("cs\\long");
    frame();
    ASSERT_TRUE(viewer.radio.running);
    viewer.resetHeroControl();
    EXPECT_FALSE(viewer.radio.running);
    for (int i = 0; i < 20; ++i)
        frame();
    EXPECT_EQ(count(kFirstCount), 0) << "a scene that was taken back never starts its entry";
}

} // namespace
} // namespace duskward::worldtest
