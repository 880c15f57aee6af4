/*
 * Pins down what a newly built Viewer holds before any game data is read, and the few small
 * results it derives from its own fields: the current level and camera numbers, whether a mode-two
 * message shows, and the prefix of a play log line. The default-value tests build a const Viewer
 * and only read it, so a changed initial value fails here by name. The log tests go through a
 * fixture that sends the program folder to a temporary one, restarts the play log there and reads
 * the written file back from disk.
 */
#include "world/viewer.h"

#include "app/play_log.h"
#include "common/paths.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <type_traits>
#include <vector>

namespace duskward {
namespace {

// A Viewer can be neither copied nor moved, so it stays at the address where it was built for its
// whole life. Giving it a copy or move operation stops this file from compiling.
static_assert(!std::is_copy_constructible_v<Viewer>);
static_assert(!std::is_copy_assignable_v<Viewer>);
static_assert(!std::is_move_constructible_v<Viewer>);
static_assert(!std::is_move_assignable_v<Viewer>);

TEST(Viewer, AFreshRecordHasNoHeroLevelOrCamera)
{
    const Viewer viewer;
    EXPECT_TRUE(viewer.heroes.empty());
    EXPECT_EQ(viewer.heroIndex, 0u);
    EXPECT_FALSE(viewer.heroPlaced);
    EXPECT_EQ(viewer.dataFolder, "");
    EXPECT_TRUE(viewer.levelNumbers.empty());
    EXPECT_TRUE(viewer.cameraNumbers.empty());
    EXPECT_EQ(viewer.levelIndex, 0u);
    EXPECT_EQ(viewer.cameraIndex, 0u);
    EXPECT_FALSE(viewer.levelLoaded);
    EXPECT_FALSE(viewer.cameraViewReady);
    EXPECT_FALSE(viewer.cameraViewHasPicture);
    EXPECT_EQ(viewer.level, LevelData{});
    EXPECT_EQ(viewer.heroState, AnimationState{});
    // Both lists are empty, so index 0 already lies past their end, and the number answered is -1
    // rather than a read outside the list.
    EXPECT_EQ(viewer.currentLevelNumber(), -1);
    EXPECT_EQ(viewer.currentCameraNumber(), -1);
    EXPECT_FALSE(viewer.triggerProbe.valid);
    EXPECT_TRUE(viewer.zonesInside.empty());
    EXPECT_TRUE(viewer.activeZones.empty());
    EXPECT_EQ(viewer.fontAtlas.width, 0);
    EXPECT_TRUE(viewer.fontAtlas.pixels.empty());
    EXPECT_TRUE(viewer.blinkTexture.pixels.empty());
}

TEST(Viewer, TheSettingsAndTheLiveBindingsHoldTheirDefaultsBeforeSettingsIniIsRead)
{
    const Viewer viewer;
    EXPECT_EQ(viewer.settings, Settings{});
    // The expected bindings come from setDefaultKeyBindings itself. The test therefore proves that
    // a new Viewer has had them applied, not which key belongs to which action.
    KeyBindings defaults;
    setDefaultKeyBindings(defaults);
    EXPECT_EQ(viewer.keyBindings, defaults);
}

TEST(Viewer, MembersThatNameNothingStartAtMinusOne)
{
    const Viewer viewer;
    EXPECT_EQ(viewer.actionZone, -1);
    EXPECT_EQ(viewer.startEntryId, -1);
    EXPECT_EQ(viewer.targetPoint, -1);
    EXPECT_EQ(viewer.scriptAnimation, -1);
    EXPECT_EQ(viewer.examinedObject, -1);
    EXPECT_EQ(viewer.holdingActor, -1);
    EXPECT_EQ(viewer.savedVariant, -1);
    EXPECT_EQ(viewer.scriptStateWord, -1);
    EXPECT_EQ(viewer.heroEventState, -1);
    EXPECT_EQ(viewer.aimState, -1);
    EXPECT_EQ(viewer.voiceHandle, -1);
    EXPECT_EQ(viewer.voiceSpeaker, -1);
    EXPECT_EQ(viewer.previousSpeaker, -1);
    EXPECT_EQ(viewer.voiceSoundId, -1);
    // The exception among the voice fields: it holds a letter such as 'H', so "no hero" is 0 and
    // not -1.
    EXPECT_EQ(viewer.voiceHero, 0);
    EXPECT_EQ(viewer.streamIdleSound, -1);
    EXPECT_EQ(viewer.walkPath.fromPoint, -1);
    EXPECT_EQ(viewer.walkPath.toPoint, -1);
    EXPECT_EQ(viewer.glintPlace, AtlasRect{});
    EXPECT_FALSE(viewer.glintPlace.placed());
    EXPECT_EQ(viewer.viewKind, 0);
    EXPECT_TRUE(viewer.effectAtlasStale);
    EXPECT_TRUE(viewer.haloQuads.empty());
    // Starts at -2, so a fresh state differs from one whose sound is -1.
    EXPECT_EQ(viewer.creditsState.sound, -2);
    EXPECT_EQ(viewer.creditsState.handle, -1);
    EXPECT_EQ(viewer.inputEdges.mouseX, -1.0f);
    EXPECT_EQ(viewer.inputEdges.mouseY, -1.0f);
    EXPECT_EQ(viewer.radio.continuationEntry, -1);
    // Each slot is compared whole, so a new default in one of its four values is noticed. The
    // parentheses around the braced value are needed because the preprocessor would otherwise
    // split the macro's arguments at its commas.
    for (const SceneWaitSlot& slot : viewer.radio.waitSlots)
        EXPECT_EQ(slot, (SceneWaitSlot{-1, 0, 0, 0.0f}));
    EXPECT_FALSE(viewer.radio.running);
    EXPECT_EQ(viewer.mapScreen.mapSet, -1) << "no map set loaded";
}

TEST(Viewer, TheMapScreenIsBuiltClosedWithItsAtlas)
{
    const Viewer viewer;
    EXPECT_FALSE(viewer.mapScreen.loaded);
    EXPECT_FALSE(viewer.mapScreen.open);
    EXPECT_EQ(viewer.mapScreen.zoom, 16);
    EXPECT_EQ(viewer.mapScreen.atlas.width, kMapAtlasSize);
    // The atlas has its full 1024 * 1024 = 1048576 pixels although no map is loaded yet. Writing
    // the first factor as std::size_t keeps the comparison with size() unsigned on both sides.
    EXPECT_EQ(viewer.mapScreen.atlas.pixels.size(), std::size_t{1024} * 1024);
}

TEST(Viewer, LightsEffectsAndScriptFlagsStartAsTheGameHasThem)
{
    const Viewer viewer;
    EXPECT_TRUE(viewer.flashlightOn);
    // The float defaults in this test are whole numbers that a float holds exactly, so EXPECT_EQ
    // needs no tolerance.
    EXPECT_EQ(viewer.effectGroundZ, 2.0f);
    EXPECT_EQ(viewer.lampLight.range, 625.0f);
    EXPECT_EQ(viewer.lampLight.cone, 10000.0f);
    EXPECT_EQ(viewer.lampLight.colour, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(viewer.lampLight.lit);
    EXPECT_TRUE(viewer.scriptAnimationOnFloor);
    EXPECT_TRUE(viewer.scriptAnimationFlag);
    EXPECT_FALSE(viewer.fade.active);
    EXPECT_EQ(viewer.fade.mode, 1);
    EXPECT_FALSE(viewer.stayFaded);
    EXPECT_FALSE(viewer.inputDropped);
    EXPECT_FALSE(viewer.ambientOn);
    EXPECT_TRUE(viewer.ambientFirstFrame);
    EXPECT_EQ(viewer.inventoryModelView.scale, 1.0f);
    EXPECT_EQ(viewer.forcedInput, 0u);
    EXPECT_EQ(viewer.heldInputSnapshot, 0u);
    EXPECT_EQ(viewer.pressedInputSnapshot, 0u);
    EXPECT_FALSE(viewer.gameOverPending);
    EXPECT_FALSE(viewer.gameOverShown);
    EXPECT_EQ(viewer.choiceIndex, 0);
    EXPECT_FALSE(viewer.frontEndLoaded);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::MainMenu);
    EXPECT_FALSE(viewer.menu.gameRunning);
    EXPECT_EQ(viewer.menu.startCountdown, -1.0f);
}

TEST(Viewer, EveryActorKindStartsWithoutData)
{
    const Viewer viewer;
    // Checked first because the loop below would pass without testing anything if the list were
    // empty.
    ASSERT_EQ(viewer.actorKinds.size(), 16u);
    for (const NpcCaracEntry& kind : viewer.actorKinds) {
        EXPECT_FALSE(kind.hasData());
        EXPECT_EQ(kind, NpcCaracEntry{});
    }
}

TEST(Viewer, TheScriptPlayerStartsWithAFreshProgressAndNoWorld)
{
    const Viewer viewer;
    const ScriptPlayer& scripts = viewer.scripts;
    EXPECT_EQ(scripts.world, nullptr);
    EXPECT_EQ(scripts.levelNumber, -1);
    EXPECT_EQ(scripts.cameraNumber, -1);
    EXPECT_EQ(scripts.defaultRadioMessage, 103);
    EXPECT_FALSE(scripts.question.active);
    EXPECT_EQ(scripts.question.answer, -1);
    EXPECT_FALSE(scripts.message.pending);
    EXPECT_FALSE(scripts.picture.active);
    EXPECT_EQ(scripts.movie.movie, -1);
    EXPECT_EQ(scripts.progress, ProgressState{});
    // Stated on its own because the comparison with ProgressState{} would pass for any default
    // life.
    EXPECT_EQ(scripts.progress.life, 100);
}

TEST(Viewer, TheCurrentNumbersAreTheListEntriesAtTheIndices)
{
    Viewer viewer;
    viewer.levelNumbers = {1, 3, 17};
    viewer.cameraNumbers = {0, 5};
    EXPECT_EQ(viewer.currentLevelNumber(), 1);
    EXPECT_EQ(viewer.currentCameraNumber(), 0);
    viewer.levelIndex = 2;
    viewer.cameraIndex = 1;
    EXPECT_EQ(viewer.currentLevelNumber(), 17);
    EXPECT_EQ(viewer.currentCameraNumber(), 5);
    // Index 3 of three levels and index 2 of two cameras are the first ones past the end; both
    // must give -1.
    viewer.levelIndex = 3;
    viewer.cameraIndex = 2;
    EXPECT_EQ(viewer.currentLevelNumber(), -1);
    EXPECT_EQ(viewer.currentCameraNumber(), -1);
}

// A message shows when it is pending, has mode 2 and no active question still has answer -1. The
// last two rows differ only in the answer: -1 hides the message, 1 lets it show.
TEST(Viewer, AModeTwoMessageShowsUnlessAQuestionWaitsForItsAnswer)
{
    struct Case {
        bool pending;
        std::int32_t mode;
        bool questionActive;
        std::int32_t answer;
        bool showing;
    };
    const Case cases[] = {
        {true, 2, false, -1, true},  {true, 1, false, -1, false}, {true, 0, false, -1, false},
        {false, 2, false, -1, false}, {true, 2, true, -1, false},  {true, 2, true, 1, true},
    };
    for (const Case& c : cases) {
        // A new Viewer for each row, so that no row inherits fields from the one before.
        Viewer viewer;
        viewer.scripts.message.pending = c.pending;
        viewer.scripts.message.mode = c.mode;
        viewer.scripts.question.active = c.questionActive;
        viewer.scripts.question.answer = c.answer;
        EXPECT_EQ(viewer.isModeTwoMessageShowing(), c.showing)
            << "pending " << c.pending << " mode " << c.mode << " question " << c.questionActive << "/" << c.answer;
    }
}

// Gives each test a play log of its own in a temporary program folder.
class ViewerLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is redirected before the log starts, so that the file is created where
        // lines() looks for it. The stop in between ends a log that may still be running from
        // elsewhere.
        setProgramFolderOverride(program.path().string());
        stopPlayLog();
        startPlayLog();
    }
    void TearDown() override
    {
        // Members are destroyed only after TearDown, so the log is stopped while its temporary
        // folder still exists.
        stopPlayLog();
        setProgramFolderOverride("");
    }

    std::vector<std::string> lines() const
    {
        // Read while the log is still running, so the tests depend on logLine having written its
        // line out by the time it returns. Binary mode leaves line ends as they are, and a stray
        // carriage return would fail the patterns. A missing file gives an empty vector, which the
        // size checks catch.
        std::ifstream in(program.path() / "UserData" / "play.log", std::ios::binary);
        std::vector<std::string> result;
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }

    kit::TempFolder program;
};

TEST_F(ViewerLog, ALineBeforeAnyLevelShowsLevelAndCameraMinusOne)
{
    const Viewer viewer;
    viewer.logLine("hello");
    const auto log = lines();
    // Entry 0 is not the line under test; that one is entry 1, and the ASSERT keeps the access to
    // it in bounds.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(log[1], std::regex(R"( {0,7}\d+\.\d s  level -1 camera -1  hero 0,0,0  hello)")))
        << log[1];
}

TEST_F(ViewerLog, TheLinePrefixCarriesTheCurrentLevelCameraAndRoundedHeroPlace)
{
    Viewer viewer;
    viewer.levelNumbers = {3, 7};
    viewer.levelIndex = 1;
    viewer.cameraNumbers = {2};
    // The values tell rounding from truncation: -3.6 becomes -4, where cutting off would give -3,
    // while 10.4 and 1500.25 become 10 and 1500.
    viewer.heroState.position = {10.4f, -3.6f, 1500.25f};
    viewer.logLine("pass trigger 4 entering");
    const auto log = lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        log[1], std::regex(R"( {0,7}\d+\.\d s  level 7 camera 2  hero 10,-4,1500  pass trigger 4 entering)")))
        << log[1];
    // The pattern accepts several widths, so this fixes the column: the time is padded to eight
    // characters, for example five spaces and "0.0".
    EXPECT_EQ(log[1].find(" s  level"), 8u) << log[1];
}

} // namespace
} // namespace duskward
