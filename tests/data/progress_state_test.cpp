/*
 * Checks the progress a new game starts with and the packing of creatures and objects into their
 * slots. A creature goes through packActorProgress into two words and back through
 * unpackActorProgress; an object does the same with one byte. Bit 0 marks a slot as stored, and
 * unpacking a slot without it returns false and changes nothing. The packing loses information on
 * purpose, so expected values are listed separately for the packed form and for what comes back.
 */
#include "data/progress_state.h"

#include "data/level_file.h"
#include "tests/data/progress_fixture.h"

#include <gtest/gtest.h>

namespace duskward {
namespace {

using progress_test::actorWith;

TEST(ProgressState, AFreshStateHasTheHalfLightBitOnLevels0To151Only)
{
    const ProgressState progress;
    for (std::size_t level = 0; level < kProgressLevelCount; ++level)
        EXPECT_EQ(progress.levels[level], level < 152 ? 0x20 : 0x00) << level;
}

TEST(ProgressState, AFreshStateHasFullLifeNoInventoryAndEveryTimerOff)
{
    const ProgressState progress;
    EXPECT_EQ(progress.life, 100);
    EXPECT_EQ(progress.scriptValues, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_TRUE(progress.radioQueue.empty());
    EXPECT_TRUE(progress.inventory.items.empty());
    EXPECT_TRUE(progress.inventory.noted.empty());
    EXPECT_TRUE(progress.inventory.clips.empty());
    EXPECT_EQ(progress.inventory.chosen, -1);
    // A timer that is off holds -1 in its first field; 0 there would be a different state.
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

TEST(ActorProgress, PackingPlacesEveryFieldInItsBits)
{
    // packedState holds the stored mark in bit 0, aiState in 1-8, life in 9-18, active in 20,
    // untargetable in 21 and scriptTarget in 22-29. packedMode holds 0xFF in its low byte and the
    // mode in bits 12-13.
    struct Case {
        std::int32_t mode, aiState, life;
        bool active, untargetable;
        std::int32_t scriptTarget;
        std::uint32_t packedState, packedMode;
        std::int32_t modeAfter; // the creature's own mode once stored
    };
    // Life has ten bits: -1 becomes 1023, and larger values stop at 1022 so that they cannot be
    // mistaken for it. aiState and scriptTarget keep their low eight bits, so 0x1FF becomes 0xFF,
    // 300 becomes 44 and -2 becomes 254.
    const Case cases[] = {
        {1, 3, 50, true, true, 7, 1u | 3u << 1 | 50u << 9 | 1u << 20 | 1u << 21 | 7u << 22, 0xFFu | 1u << 12, 1},
        {0, 1, -1, false, false, -1, 1u | 1u << 1 | 1023u << 9 | 255u << 22, 0xFFu, 0},
        {2, 0x1FF, 1022, false, true, 254, 1u | 0xFFu << 1 | 1022u << 9 | 1u << 21 | 254u << 22, 0xFFu | 2u << 12, 2},
        // Dying is stored as dead: modulo 4 it would come back active.
        {5, 2, 0, true, false, 300, 1u | 2u << 1 | 1u << 20 | 44u << 22, 0xFFu | 2u << 12, 5},
        {4, 2, 5000, false, false, 0, 1u | 2u << 1 | 1022u << 9, 0xFFu, 0},
        {3, 21, 1023, true, false, -2, 1u | 21u << 1 | 1022u << 9 | 1u << 20 | 254u << 22, 0xFFu | 3u << 12, 3},
    };
    for (const Case& c : cases) {
        LevelActor actor = actorWith(4, c.mode, c.aiState, c.life, c.active, c.untargetable, c.scriptTarget);
        // Packing may also change the creature itself: mode 4 is stored as 0 and the creature is
        // set to 0 too, while mode 5 is stored as 2 but stays 5 in the creature.
        const ActorProgress packed = packActorProgress(actor);
        EXPECT_EQ(packed.packedState, c.packedState) << "mode " << c.mode << " life " << c.life;
        EXPECT_EQ(packed.packedMode, c.packedMode) << "mode " << c.mode;
        EXPECT_EQ(actor.mode, c.modeAfter);
        // Bits 19, 30 and 31 of packedState and all but 0-7 and 12-13 of packedMode stay clear.
        EXPECT_EQ(packed.packedState & (1u << 19 | 3u << 30), 0u);
        EXPECT_EQ(packed.packedMode & ~(0xFFu | 3u << 12), 0u);
    }
}

TEST(ActorProgress, UnpackingGivesBackWhatTheGameKeeps)
{
    struct Case {
        std::int32_t life, scriptTarget, mode;
        std::int32_t lifeBack, targetBack, modeBack;
    };
    // The columns are life, target and mode, then the same three as they return. Any negative life
    // comes back as -1. A target of 255 fills its eight bits just as -1 does, so it also returns
    // as -1.
    const Case cases[] = {
        {5000, 254, 1, 1022, 254, 1}, {-7, -1, 0, -1, -1, 0}, {0, 300, 2, 0, 44, 2},
        {1022, 0, 4, 1022, 0, 0},     {1, 255, 5, 1, -1, 2},  {1023, 3, 3, 1022, 3, 3},
    };
    for (const Case& c : cases) {
        LevelActor actor = actorWith(9, c.mode, 6, c.life, true, true, c.scriptTarget);
        const ActorProgress packed = packActorProgress(actor);
        LevelActor fresh;
        // The path and the cleared active flag are set to differ from the expected result, so the
        // checks below prove that unpacking empties the one and writes the other.
        fresh.path = {1, 2, 3};
        fresh.active = false;
        ASSERT_TRUE(unpackActorProgress(packed, fresh));
        EXPECT_EQ(fresh.life, c.lifeBack) << c.life;
        EXPECT_EQ(fresh.scriptTarget, c.targetBack) << c.scriptTarget;
        EXPECT_EQ(fresh.mode, c.modeBack) << c.mode;
        EXPECT_EQ(fresh.aiState, 6);
        EXPECT_TRUE(fresh.active);
        EXPECT_TRUE(fresh.untargetable);
        EXPECT_TRUE(fresh.path.empty());
    }
}

TEST(ActorProgress, ASlotWithoutItsStoredBitLeavesTheCreatureAlone)
{
    LevelActor actor = actorWith(3, 1, 4, 60, true, false, 2);
    actor.path = {5};
    const LevelActor before = actor;
    // Every bit is set except the stored mark, so a field taken over by mistake would show in the
    // comparison of the whole creature.
    EXPECT_FALSE(unpackActorProgress(ActorProgress{0xFFFFFFFEu, 0xFFFFFFFFu}, actor));
    EXPECT_EQ(actor, before);
}

TEST(ObjectProgress, TheByteHoldsStoredShownAndPickable)
{
    for (const bool shown : {false, true}) {
        for (const bool pickable : {false, true}) {
            LevelObject object;
            object.shown = shown;
            object.pickable = pickable;
            const std::uint8_t byte = packObjectProgress(object);
            EXPECT_EQ(byte, 1 + (shown ? 2 : 0) + (pickable ? 4 : 0));
            LevelObject back;
            // Starts from the opposite flags, so a flag that unpacking failed to write would be
            // caught.
            back.shown = !shown;
            back.pickable = !pickable;
            EXPECT_TRUE(unpackObjectProgress(byte, back));
            EXPECT_EQ(back.shown, shown);
            EXPECT_EQ(back.pickable, pickable);
        }
    }
    LevelObject object;
    object.shown = true;
    // 0xFE has the shown and pickable bits set but not bit 0. Had the byte been used, pickable
    // would have become true.
    EXPECT_FALSE(unpackObjectProgress(0xFE, object));
    EXPECT_TRUE(object.shown);
    EXPECT_FALSE(object.pickable);
}

} // namespace
} // namespace duskward
