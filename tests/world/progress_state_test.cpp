/*
 * Pins the values a default-constructed ProgressState starts from, since several of them are not
 * zero and a state cleared to zero bytes would therefore not equal a fresh one.
 */
#include "world/progress_state.h"

#include <gtest/gtest.h>

namespace duskward {
namespace {

TEST(ProgressState, AFreshStateHasTheHalfLightBitOnLevels0To151Only)
{
    const ProgressState progress;
    // The bit is set up to level 151 and the remaining levels start at 0x00, so 152 is the first
    // level without it.
    for (std::size_t level = 0; level < kProgressLevelCount; ++level)
        EXPECT_EQ(progress.levels[level], level < 152 ? 0x20 : 0x00) << level;
}

TEST(ProgressState, AFreshStateHasFullLifeNoInventoryAndEveryTimerOff)
{
    const ProgressState progress;
    EXPECT_EQ(progress.life, 100);
    EXPECT_EQ(progress.pair, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_TRUE(progress.radioQueue.empty());
    EXPECT_TRUE(progress.inventory.items.empty());
    EXPECT_TRUE(progress.inventory.noted.empty());
    EXPECT_TRUE(progress.inventory.clips.empty());
    EXPECT_EQ(progress.inventory.chosen, -1);
    // A timer that is off holds -1 in its first field; a 0 there would be a different state.
    for (const ScriptTimer& timer : progress.timers)
        EXPECT_EQ(timer, (ScriptTimer{-1, 0}));
    for (std::size_t i = 0; i < kProgressSlotCount; ++i) {
        EXPECT_EQ(progress.objects[i], 0) << i;
        EXPECT_EQ(progress.actors[i], ActorProgress{}) << i;
    }
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(progress.story[i], 0);
        EXPECT_EQ(progress.done[i], 0);
    }
    EXPECT_EQ(progress.scriptFlags, (std::array<std::uint8_t, 2>{0, 0}));
}

} // namespace
} // namespace duskward
