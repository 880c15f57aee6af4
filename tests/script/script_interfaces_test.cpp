/*
 * Runs a one-block script that calls two natives through the player, then checks that a recording
 * world received both calls in order and that its answer reached shared memory.
 */
#include "script/script_world.h"

#include "tests/script/script_player_fixture.h"

#include <gtest/gtest.h>

namespace duskward::scripttest {
namespace {

TEST_F(ScriptPlayerTest, NativesReachTheWorldThroughThePlayer)
{
    RecordingWorld world;
    world.speaking = true;
    player.world = &world;
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kPlayVoice, {1204});
        // Makes room for the four-byte result, which StoreSharedInt then takes from the stack.
        a.op(Op::Reserve, 4);
        callNative(a, testnative::kIsSpeaking, {});
        a.op(Op::StoreSharedInt, 0);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    EXPECT_EQ(world.calls, (std::vector<Call>{{"playVoice", {1204}, {}}, {"isSpeaking", {}, {}}}));
    EXPECT_EQ(sharedInt(player, 0), 1);
}

} // namespace
} // namespace duskward::scripttest
