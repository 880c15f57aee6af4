// The music in the main loop's layers: the world frame turns the songs' markers into script
// starts, the other layers advance the music and drop them, the in-game menu holds it.
#include "app/main_loop.h"

#include "common/files.h"
#include "fake_clock.h"
#include "kit/script_assembler.h"
#include "kit/song_writer.h"
#include "kit/temp_folder.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using test::fakeClockLoop;

// A native of the tests that waits for ever: the same call runs again every frame.
NativeResult waitForEver(ScriptContext&, void*)
{
    return NativeResult::Retry;
}
constexpr std::uint16_t kWaitingNative = 200;

// A Viewer whose channel 0 plays a song with a script marker every 5 ms tick (numbers 3, 7, 9,
// values 44, 200, 0, then again), and whose level has entries 32003 and 32007 (a block that waits
// for ever, so that the scripts the world frame runs stay) but none for 32009.
class MainLoopMusic : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::SequenceWriter writer(200000);
        for (int i = 0; i < 20; ++i)
            writer.scriptMarker(1, 3, 44).scriptMarker(1, 7, 200).scriptMarker(1, 9, 0);
        folder.write("midi/marks", kit::songFile(1, "marks", writer.chunk()));
        ASSERT_TRUE(viewer.music.loadSong(pathToUtf8(folder.path()), "midi\\marks"));
        ASSERT_TRUE(viewer.music.playSequence(0, "marks", 127, 127, 0, 0));

        kit::ScriptAssembler a;
        const std::uint32_t block = a.block();
        a.callNative(kWaitingNative).op(ScriptOpcode::End);
        level.payload = a.finish();
        viewer.scripts.natives[kWaitingNative] = waitForEver;
        level.scriptEntries = {{32003, static_cast<std::int32_t>(block)}, {32007, static_cast<std::int32_t>(block)}};
        viewer.scripts.attachLevel(&level, 1);
        viewer.menu.screenType = ScreenType::Playing;
    }
    void TearDown() override { viewer.scripts.attachLevel(nullptr, -1); }

    kit::TempFolder folder;
    LevelData level;
    Viewer viewer;
};

TEST_F(MainLoopMusic, TheWorldFrameStartsEntry32000PlusEachMarkersNumberWithItsValue)
{
    MainLoop loop = fakeClockLoop(5010, 5000); // two ticks
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    ASSERT_EQ(viewer.scripts.runningContextCount(), 2u);
    EXPECT_EQ(viewer.scripts.context(0).argumentCount(), 1u);
    EXPECT_EQ(viewer.scripts.context(0).argument(0), 44);
    EXPECT_EQ(viewer.scripts.context(1).argument(0), 200);
    EXPECT_TRUE(viewer.music.markers.empty());

    // Marker 9 has no entry: nothing starts for it.
    loop = fakeClockLoop(5015, 5010);
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_EQ(viewer.scripts.runningContextCount(), 2u);
    EXPECT_TRUE(viewer.music.markers.empty());
    EXPECT_EQ(viewer.music.tickAccumulator, 0.0f);
}

TEST_F(MainLoopMusic, TheWorldFrameRunsTheScriptsMusicCommandsBeforeTheMusicAdvances)
{
    viewer.scripts.musicCommands = {{MusicCommand::StopChannel, 0, "", 0, 0, 0, 0}};
    MainLoop loop = fakeClockLoop(5100, 5000);
    ASSERT_TRUE(runWorldFrame(viewer, loop));
    EXPECT_FALSE(viewer.music.channels[0].active());
    EXPECT_EQ(viewer.scripts.runningContextCount(), 0u);
    EXPECT_TRUE(viewer.scripts.musicCommands.empty());
}

TEST_F(MainLoopMusic, ABlockingFadeAdvancesTheMusicAndDropsItsMarkers)
{
    viewer.stayFaded = true;
    viewer.fade.active = true;
    viewer.fade.duration = 1000.0f;
    MainLoop loop = fakeClockLoop(5012, 5000);
    ASSERT_TRUE(runBlockingFade(viewer, loop));
    EXPECT_EQ(viewer.scripts.runningContextCount(), 0u);
    EXPECT_TRUE(viewer.music.markers.empty());
    EXPECT_FLOAT_EQ(viewer.music.tickAccumulator, 2.0f); // two ticks ran
}

struct FrontEndCase {
    ScreenType screen;
    float accumulator; // after a frame of 12 ms
};

TEST_F(MainLoopMusic, TheFrontEndAdvancesTheMusicAndDropsItsMarkersExceptOnTheInGameMenu)
{
    const FrontEndCase cases[] = {
        {ScreenType::MainMenu, 2.0f}, {ScreenType::Options, 2.0f}, {ScreenType::Credits, 2.0f},
        {ScreenType::Inventory, 2.0f}, {ScreenType::InGameMenu, 0.0f},
    };
    for (const FrontEndCase& c : cases) {
        viewer.menu.screenType = c.screen;
        viewer.music.tickAccumulator = 0.0f;
        const std::int64_t position = viewer.music.channels[0].player.readPosition;
        MainLoop loop = fakeClockLoop(5012, 5000);
        ASSERT_TRUE(runFrontEndFrame(viewer, loop));
        EXPECT_FLOAT_EQ(viewer.music.tickAccumulator, c.accumulator) << static_cast<int>(c.screen);
        EXPECT_EQ(viewer.music.channels[0].player.readPosition == position, c.screen == ScreenType::InGameMenu)
            << static_cast<int>(c.screen);
        EXPECT_TRUE(viewer.music.markers.empty()) << static_cast<int>(c.screen);
        EXPECT_EQ(viewer.scripts.runningContextCount(), 0u) << static_cast<int>(c.screen);
    }
}

TEST_F(MainLoopMusic, TheEndingStopsTheMusic)
{
    viewer.scriptStateWord = 0;
    handleEndOfGameRequest(viewer);
    EXPECT_FALSE(viewer.music.channels[0].active());

    ASSERT_TRUE(viewer.music.playSequence(0, "marks", 127, 127, 0, 0));
    viewer.scriptStateWord = 1; // game over keeps it
    handleEndOfGameRequest(viewer);
    EXPECT_TRUE(viewer.music.channels[0].active());
}

TEST_F(MainLoopMusic, AdvancingWithoutScriptsDropsTheMarkers)
{
    advanceMusic(viewer, 15.0f, false);
    EXPECT_EQ(viewer.scripts.runningContextCount(), 0u);
    EXPECT_TRUE(viewer.music.markers.empty());
    advanceMusic(viewer, 5.0f, true); // marker 3 of the second round
    EXPECT_EQ(viewer.scripts.runningContextCount(), 1u);
}

} // namespace
} // namespace duskward
