// The map screen in the running game, over a `Viewer` with the kit's map set and front end, a
// clock of the test's own and a hook on the bank sounds: which set each hero opens and the sounds
// it plays, the plan a camera opens on and the plan keys' wrap, the play-log lines, the frame's
// time, the fade out, the looping scroll sound, what the renderer is handed, and what opens
// nothing.
#include "level_folder_fixture.h"

#include "app/play_log.h"
#include "audio/mixer_state.h"
#include "kit/front_end_writer.h"
#include "kit/map_writer.h"
#include "kit/mixer_fixture.h"
#include "kit/screen_writer.h"
#include "kit/wav_writer.h"
#include "screens/menu_resources.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

// Milliseconds. It is a global so that the plain function testClock can return it. The fixture's
// constructor sets it anew for each test, so no test sees the time another one left behind.
std::uint64_t g_clock = 0;
std::uint64_t testClock()
{
    return g_clock;
}

using Sound = std::pair<std::string, std::int32_t>;
using Sounds = std::vector<Sound>;
// The banks run crosswise to the heroes: the first hero's set is INT/MAP2 with the bank "map2",
// the second's is INT/MAP1 with "map1".
const std::string kFirstBank = "int\\map2.";
const std::string kSecondBank = "int\\map1.";
// The opening sound comes from a menu bank and not from the set's own, so it is the same for both
// heroes.
const Sound kOpenSound{"menu\\ingame2.", 4};

// Takes a pointer to member so that the tables below can name a key as data. All other fields keep
// their defaults, so exactly one flag is set.
MapInput pressed(bool MapInput::*flag)
{
    MapInput input;
    input.*flag = true;
    return input;
}

// Each test starts with the first hero on the kit's map level, the map still closed and the clock
// at 10000. A test calls openMapScreen and then frame, whose first call after opening takes no
// time; most tests spend it as frame(0) before they measure anything.
class MapScreenInGame : public leveltest::LevelFolder {
protected:
    MapScreenInGame()
    {
        // The log is restarted once the base fixture is built, because newMessages looks for it
        // under this test's own program folder.
        stopPlayLog();
        startPlayLog();
        kit::writeFrontEnd(game);
        kit::writeMapSet(game);
        // Camera 0 gets view 0, the one that the set's triple "1,0,11" leads to plan 11. Camera 1
        // gets view 3, which no triple names, so it falls back to the level's first plan.
        writeView(kit::kMapSetLevel, 0);
        writeView(kit::kMapSetLevel, 3);
        selectLevel(kit::kMapSetLevel);
        viewer.frontEndLoaded = loadFrontEnd(viewer.dataFolder, viewer.menu);
        Hero hero;
        hero.modelName = "Harrowell01";
        viewer.heroes.push_back(std::move(hero));
        viewer.heroIndex = 0;
        viewer.heroState.position = {100.0f, 800.0f, 0.0f};
        // The default bindings must be live, since the key numbers used below (50, 29, 16, 18)
        // have their meaning only through them.
        viewer.keyBindings = Settings{}.keyBindings;
        viewer.clock = testClock;
        g_clock = 10000;
        // Records each bank sound in the order it was asked for, so a test can compare the whole
        // list and notice an extra sound as well as a missing one.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) { sounds.push_back({bank, index}); };
    }
    // A derived destructor runs before the base's members are destroyed, so the log is stopped
    // while its folder still exists.
    ~MapScreenInGame() override { stopPlayLog(); }

    // The messages of the play log's game lines written since the last call.
    std::vector<std::string> newMessages()
    {
        // Reads the whole log again and drops the first read_ messages. The min keeps the start
        // iterator in range if the log is now shorter than at the last call; the result is then
        // empty.
        const std::vector<std::string> all = leveltest::gameLogMessages(program.path());
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(read_, all.size())), all.end());
        read_ = all.size();
        return fresh;
    }

    // One frame `ms` after the previous one.
    bool frame(std::uint64_t ms, const MapInput& input = {})
    {
        // The clock moves first, so the step sees `ms` as the time passed. The result tells
        // whether the map is still running: it turns false on the step that ends the fade out.
        g_clock += ms;
        return viewer.stepMapScreen(input);
    }

    // The second hero's set: "INT/MAP1" with level 1 on plan 20 alone, and "MAPA/20".
    void writeSecondHeroSet()
    {
        // The order of the data texts matters: the door text is number 0 and the pairs of level
        // and plan are number 1. "1,20" gives level 1 the single plan 20, whose meshes are in
        // MAPA/20.
        kit::ScreenWriter screen;
        const std::array<std::array<std::uint16_t, 3>, 1> end{};
        screen.dataText(kit::mapDoorText(end));
        screen.dataText("1,20");
        game.write("INT/MAP1", screen.file());
        game.write("MAPA/20", kit::mapFile(kit::mapSetPlan(11)));
    }

    Sounds sounds;

private:
    // How many messages earlier calls have already returned.
    std::size_t read_ = 0;
};

// The first hero comes up twice, so the last row shows that a set left by the other hero is
// replaced and not reused.
TEST_F(MapScreenInGame, EachHeroOpensHisOwnSetAndPlaysItsSounds)
{
    writeSecondHeroSet();
    struct Row {
        const char* model;
        std::int32_t set;
        std::string message;
        std::string bank;
    };
    const Row rows[] = {
        {"Harrowell01", kFirstHeroMapSet, "map opened: plan 11, 3 plans, hero shown", kFirstBank},
        {"Mireva01", kSecondHeroMapSet, "map opened: plan 20, 1 plans, hero shown", kSecondBank},
        {"Harrowell01", kFirstHeroMapSet, "map opened: plan 11, 3 plans, hero shown", kFirstBank},
    };
    // Drops whatever was logged before, so each row finds just its own opening line.
    newMessages();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.model);
        viewer.heroes[0].modelName = row.model;
        sounds.clear();
        viewer.openMapScreen();
        ASSERT_TRUE(viewer.mapScreen.open);
        EXPECT_EQ(viewer.mapScreen.mapSet, row.set);
        EXPECT_EQ(newMessages(), std::vector<std::string>{row.message});
        EXPECT_EQ(sounds, Sounds{kOpenSound});
        EXPECT_TRUE(frame(0));
        EXPECT_TRUE(frame(33, pressed(&MapInput::nextPlan)));
        // Changing the plan plays sound 0 of the set's own bank. The second hero hears it too,
        // though with one plan the key wraps round to the same plan.
        EXPECT_EQ(sounds, (Sounds{kOpenSound, {row.bank, 0}}));
        // Clearing the flag by hand skips the fade and its "map closed" line, which would
        // otherwise turn up among the next row's messages.
        viewer.mapScreen.open = false;
    }
}

TEST_F(MapScreenInGame, ACameraOfATripleOpensOnItsPlanAndThePlanKeysWrapBothWays)
{
    viewer.openMapScreen();
    const MapScreen& map = viewer.mapScreen;
    ASSERT_EQ(map.plans, (std::vector<std::int32_t>{10, 11, 12}));
    EXPECT_EQ(map.plan, 11);
    EXPECT_EQ(map.planIndex, 1);
    EXPECT_EQ(map.homeIndex, 1);
    EXPECT_EQ(map.title, kit::kMapSetTitle);
    frame(0);
    // The list is 10, 11, 12 and the map starts at index 1. Next goes to 12 and then wraps to 10;
    // previous wraps back to 12, goes down through 11 and 10, and wraps to 12 again.
    const std::pair<bool MapInput::*, std::int32_t> steps[] = {
        {&MapInput::nextPlan, 12}, {&MapInput::nextPlan, 10}, {&MapInput::previousPlan, 12},
        {&MapInput::previousPlan, 11}, {&MapInput::previousPlan, 10}, {&MapInput::previousPlan, 12},
    };
    for (const auto& [key, plan] : steps) {
        EXPECT_TRUE(frame(33, pressed(key)));
        EXPECT_EQ(map.plan, plan);
        EXPECT_EQ(map.plans[static_cast<std::size_t>(map.planIndex)], plan);
        // Each plan's room has its own width; only plan 11 has a title.
        const std::int16_t half = kit::kMapSetRoomHalfX[static_cast<std::size_t>(plan - 10)];
        EXPECT_EQ(map.roomMaxX - map.roomMinX, 2 * half) << plan;
        EXPECT_EQ(map.title, plan == 11 ? kit::kMapSetTitle : "") << plan;
    }
    // Another camera of the level has no triple: the first of the level's plans.
    viewer.mapScreen.open = false;
    // Camera 1 looks through view 3, which has no triple, so both the plan and the home index fall
    // back to the first entry.
    viewer.cameraIndex = 1;
    viewer.openMapScreen();
    EXPECT_EQ(map.plan, 10);
    EXPECT_EQ(map.homeIndex, 0);
}

TEST_F(MapScreenInGame, TheOpeningLineTellsAPlanWithoutMeshesAndAHiddenHero)
{
    // Each row replaces data texts 1 to 4: the pairs of level and plan, the triples of level, view
    // and plan, the levels that hide the hero, and a last text. Text 0, the doors, is the same for
    // all rows.
    struct Row {
        const char* what;
        std::vector<std::string> dataTexts; // 1 to 4
        bool removePlan11 = false;
        std::string message;
    };
    // The plan count comes from the pairs of level 1 alone, so "2,10" gives 0 plans. The plan
    // shown then is the triple's, or failing that the level's own number, 1, which has no file and
    // is logged as "(none)". When the level does have pairs, a triple counts only if its plan is
    // among them: with 10 and 12 listed, a triple for 11 leaves the map on 10. Spaces and a fourth
    // number in a triple do no harm.
    const Row rows[] = {
        {"the kit's set", {"1,10\n1,11\n1,12", "1,0,11", "", "11"}, false, "map opened: plan 11, 3 plans, hero shown"},
        {"plan 11 without its file", {"1,10\n1,11\n1,12", "1,0,11", "", "11"}, true,
         "map opened: plan 11 (none), 3 plans, hero shown"},
        {"level 1 hides the hero", {"1,10\n1,11\n1,12", "1,0,11", "7;1", ""}, false,
         "map opened: plan 11, 3 plans, hero not shown"},
        {"a level without pairs shows the plan of its number", {"2,10", "", "", ""}, false,
         "map opened: plan 1 (none), 0 plans, hero shown"},
        {"or its camera's plan", {"2,10", "1,0,11", "", ""}, false, "map opened: plan 11, 0 plans, hero shown"},
        {"a triple of a plan no pair lists keeps the first", {"1,10\n1,12", "1,0,11", "", ""}, false,
         "map opened: plan 10, 2 plans, hero shown"},
        {"data texts of other bytes", {"1,x\n\t;1,12", " 1, 0 ,12 ,9", "", ""}, false,
         "map opened: plan 12, 2 plans, hero shown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Written again for each row, because an earlier one may have removed MAPC/11. It has to
        // come before INT/MAP2 is replaced below, or it would overwrite the row's texts.
        kit::writeMapSet(game);
        kit::ScreenWriter screen;
        const std::array<std::array<std::uint16_t, 3>, 1> end{};
        screen.dataText(kit::mapDoorText(end));
        for (const std::string& text : row.dataTexts)
            screen.dataText(text);
        game.write("INT/MAP2", screen.file());
        if (row.removePlan11)
            std::filesystem::remove(game.path() / "MAPC" / "11");
        // A set once read is kept for later openings. A fresh MapScreen makes this row's files be
        // read.
        viewer.mapScreen = MapScreen{};
        newMessages();
        viewer.openMapScreen();
        EXPECT_TRUE(viewer.mapScreen.open);
        EXPECT_EQ(newMessages(), std::vector<std::string>{row.message});
    }
}

TEST_F(MapScreenInGame, AfterAStallTheMapScrollsAtMostAHundredMillisecondsWorth)
{
    viewer.openMapScreen();
    MapScreen& map = viewer.mapScreen;
    // These pin the zoom that the speed of 130 below belongs to. If the kit's rooms change size,
    // the test stops here and not at a puzzling distance.
    ASSERT_EQ(map.fitZoom, 32);
    ASSERT_EQ(map.zoomLimit, 102);
    ASSERT_EQ(map.centreX, 0);
    // The first frame after opening takes no time, however long the opening took.
    EXPECT_TRUE(frame(500, pressed(&MapInput::right)));
    EXPECT_EQ(map.centreX, 0);
    EXPECT_EQ(map.lastElapsed, 0.0f);
    // At the fit zoom the speed is 130 a step; 100 ms are 100 / 33 steps.
    EXPECT_TRUE(frame(3000, pressed(&MapInput::right)));
    // 3000 ms are cut to 100. That makes 130 * 3.03 = 393.9, truncated to 393, and the right key
    // moves the centre to -393.
    EXPECT_EQ(map.lastElapsed, 100.0f);
    EXPECT_EQ(map.centreX, -static_cast<std::int32_t>(130 * (100.0f / 33.0f)));
    // A clock that went back counts as no time.
    g_clock -= 2000;
    // The clock is unsigned, so a plain difference would be a huge number and end up as the 100 ms
    // limit instead of 0.
    EXPECT_TRUE(frame(0, pressed(&MapInput::right)));
    EXPECT_EQ(map.lastElapsed, 0.0f);
}

// 33 ms are one step. The fade rises by 16 a step, to 16 and then 32, and falls by 32, so closing
// here takes one step and not the time of a full fade out.
TEST_F(MapScreenInGame, ClosingWhileFadingInFadesOutFromTheLevelReached)
{
    viewer.openMapScreen();
    MapScreen& map = viewer.mapScreen;
    newMessages();
    frame(0);
    EXPECT_TRUE(frame(33));
    EXPECT_FLOAT_EQ(map.fade, 16.0f);
    // The frame of the key still fades in, then the fade turns.
    EXPECT_TRUE(frame(33, pressed(&MapInput::close)));
    EXPECT_TRUE(map.closing);
    EXPECT_FLOAT_EQ(map.fade, 32.0f);
    // The closing line is written when the fade has ended, not when the key is pressed, and until
    // then the map is still drawn.
    EXPECT_TRUE(newMessages().empty());
    EXPECT_FALSE(rendererState().screenPrimitives.empty());
    // 32 a step down: gone in one more step.
    EXPECT_FALSE(frame(33));
    EXPECT_FALSE(map.open);
    EXPECT_EQ(newMessages(), std::vector<std::string>{"map closed"});
    // The lists must be emptied on closing, or the renderer would go on drawing the map's last
    // frame over the game.
    EXPECT_TRUE(rendererState().screenPrimitives.empty());
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    // The game's 2D layer has the menu atlas again.
    EXPECT_EQ(rendererState().overlayAtlas.pixels, viewer.menu.atlasPixels);
    // A further frame on a closed map does nothing: it returns false and logs no second line.
    EXPECT_FALSE(frame(33));
    EXPECT_TRUE(newMessages().empty());
}

TEST_F(MapScreenInGame, TheRendererIsGivenTheMapsAtlasAndBothListsEachFrame)
{
    viewer.scripts.progress.levels[kit::kMapSetLevel] |= 0x40; // the room was visited
    viewer.openMapScreen();
    const RendererState& state = rendererState();
    // The atlas is handed over by openMapScreen itself, before any frame has run.
    EXPECT_EQ(state.overlayAtlas.width, kMapAtlasSize);
    EXPECT_EQ(state.overlayAtlas.height, kMapAtlasSize);
    EXPECT_TRUE(state.overlayAtlasSmooth);
    EXPECT_EQ(state.overlayAtlas.pixels, viewer.mapScreen.atlas.pixels);
    ASSERT_TRUE(frame(0));
    EXPECT_EQ(state.screenPrimitives.size(), viewer.mapScreen.primitives.size());
    EXPECT_EQ(state.overlayQuads.size(), viewer.mapScreen.quads.size());
    // The header bitmaps, the title's four glyphs and the counter "2 / 3" (three glyphs).
    EXPECT_EQ(state.overlayQuads.size(), 2u + 4u + 3u);
}

TEST_F(MapScreenInGame, WhatOpensNothing)
{
    // Each setUp breaks one condition of an otherwise working game, so a row fails to open for
    // that reason alone.
    struct Row {
        const char* what;
        std::function<void()> setUp;
    };
    const Row rows[] = {
        {"no current level", [this] { viewer.levelIndex = viewer.levelNumbers.size(); }},
        {"no current hero", [this] { viewer.heroIndex = 1; }},
        {"no screen file of the set", [this] { std::filesystem::remove(game.path() / "INT" / "MAP2"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Emptied for each row, so that an atlas found afterwards could only come from this
        // opening.
        rendererState() = RendererState{};
        viewer.mapScreen = MapScreen{};
        sounds.clear();
        newMessages();
        row.setUp();
        viewer.openMapScreen();
        EXPECT_FALSE(viewer.mapScreen.open);
        EXPECT_TRUE(sounds.empty());
        EXPECT_TRUE(newMessages().empty());
        EXPECT_TRUE(rendererState().overlayAtlas.pixels.empty());
        EXPECT_FALSE(frame(33));
        // With no map open, the keys that would close one are not taken: the update returns false
        // even for Map and Back together.
        EXPECT_FALSE(viewer.updateMapScreen({50}, {InputCommand::Back}));
        // Puts back the level and the hero but not the removed screen file, so that row has to
        // stay last.
        selectLevel(kit::kMapSetLevel);
        viewer.heroIndex = 0;
    }
}

TEST_F(MapScreenInGame, WithoutTheInGameFontTheMapHasNoTitleAndNoCounter)
{
    kit::FrontEndOptions options;
    options.fonts = false;
    kit::writeFrontEnd(game, "", options);
    // The constructor has already loaded a front end with fonts. Without a fresh MenuState its
    // font could still be found.
    viewer.menu = MenuState{};
    loadFrontEnd(viewer.dataFolder, viewer.menu);
    viewer.openMapScreen();
    ASSERT_TRUE(viewer.mapScreen.open);
    EXPECT_TRUE(viewer.mapScreen.font.name.empty());
    ASSERT_TRUE(frame(0));
    EXPECT_EQ(rendererState().overlayQuads.size(), 2u); // the header bitmaps only
}

// Keys are looked up in the live bindings, while Back arrives as a command. Both Map and Back lead
// to the same close flag.
TEST_F(MapScreenInGame, TheFramesInputComesFromTheNewKeysAndBack)
{
    struct Row {
        const char* what;
        std::vector<std::int32_t> keys;
        std::vector<std::int32_t> commands;
        bool MapInput::*flag; // null: nothing
    };
    const Row rows[] = {
        {"Map", {50}, {}, &MapInput::close},
        {"Back", {}, {InputCommand::Back}, &MapInput::close},
        {"Aim's key", {29}, {}, &MapInput::nextPlan},
        {"Freelook's key", {16}, {}, &MapInput::previousPlan},
        {"Confirm is nothing", {}, {InputCommand::Confirm}, nullptr},
        {"a key of nothing", {46}, {}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const MapInput input = viewer.readMapInput(row.keys, row.commands);
        MapInput want;
        if (row.flag != nullptr)
            want.*(row.flag) = true;
        EXPECT_EQ(input.close, want.close);
        EXPECT_EQ(input.nextPlan, want.nextPlan);
        EXPECT_EQ(input.previousPlan, want.previousPlan);
        EXPECT_EQ(input.centre, want.centre);
    }
    // The Use key centres.
    const std::int32_t use = 18; // E, a key of Use
    EXPECT_TRUE(viewer.readMapInput({use}, {}).centre);
}

// Adds real sounds to the first hero's bank, so that the loop gets a handle that can be asked
// whether it is playing.
class MapScreenScrollSound : public MapScreenInGame {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test's body from running, so a machine without sound
        // reports a skip and not a failure.
        if (!audio.isOpen())
            GTEST_SKIP() << "no audio device";
        const std::vector<std::int16_t> samples(4410, 1000);
        std::vector<std::string> bank;
        // Seven sounds, numbers 0 to 6. The loop is the last of them, so a shorter bank has none.
        for (int i = 0; i < 7; ++i) {
            const std::string name = "map" + std::to_string(i);
            game.write("Sound2/" + name + ".wav", kit::pcm16Wav(samples, 1, 44100));
            bank.push_back(name);
        }
        viewer.soundCatalogue.banks[kFirstBank] = bank;
    }

    PausedAudio audio;
};

TEST_F(MapScreenScrollSound, TheLoopStartsOnceWhileMovingAndStopsWhenStillOrClosing)
{
    viewer.openMapScreen();
    frame(0);
    ASSERT_TRUE(frame(33, pressed(&MapInput::left)));
    const SoundHandle loop = viewer.mapLoopSound;
    ASSERT_NE(loop, kNoSound);
    EXPECT_TRUE(isSoundPlaying(loop));
    ASSERT_TRUE(frame(33, pressed(&MapInput::down)));
    // A change of direction keeps the same handle: the loop goes on and is not started again on
    // each moving frame.
    EXPECT_EQ(viewer.mapLoopSound, loop);
    ASSERT_TRUE(frame(33));
    // Stopping also clears the handle, which lets the next movement start a new loop.
    EXPECT_EQ(viewer.mapLoopSound, kNoSound);
    EXPECT_FALSE(isSoundPlaying(loop));

    ASSERT_TRUE(frame(33, pressed(&MapInput::up)));
    const SoundHandle again = viewer.mapLoopSound;
    ASSERT_NE(again, kNoSound);
    // Closing stops it though the key of moving is still held.
    MapInput closeWhileMoving = pressed(&MapInput::up);
    closeWhileMoving.close = true;
    // The frame still returns true, as the fade out has yet to run, but the loop is already
    // silent.
    ASSERT_TRUE(frame(33, closeWhileMoving));
    EXPECT_EQ(viewer.mapLoopSound, kNoSound);
    EXPECT_FALSE(isSoundPlaying(again));
}

TEST_F(MapScreenScrollSound, ABankOfSixSoundsHasNoLoop)
{
    // Leaves numbers 0 to 5. The map still opens and scrolls, and no other sound is played in the
    // loop's place.
    viewer.soundCatalogue.banks[kFirstBank].resize(6);
    viewer.openMapScreen();
    frame(0);
    ASSERT_TRUE(frame(33, pressed(&MapInput::left)));
    EXPECT_EQ(viewer.mapLoopSound, kNoSound);
}

} // namespace
} // namespace duskward
