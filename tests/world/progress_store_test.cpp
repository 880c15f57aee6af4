// The `Viewer` stores the level's creatures and objects into the progress state and gives them
// back: only progress slots 0-255, the last row of a shared slot winning, nothing without a level.
#include "data/progress_state.h"

#include "data/level_file.h"
#include "tests/data/progress_fixture.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

namespace duskward {
namespace {

using progress_test::actorWith;

// Sets the loaded flag by hand and fills `viewer.level` directly, so no level file is needed. The
// progress state is held beside the level, not in it: replacing the actors or objects between
// storing and restoring acts as leaving the level and loading it again.
class ViewerProgress : public ::testing::Test {
protected:
    ViewerProgress() { viewer.levelLoaded = true; }

    ProgressState& progress() { return viewer.scripts.progress; }

    Viewer viewer;
};

TEST_F(ViewerProgress, StoringAndRestoringTakeOnlySlots0To255)
{
    // The arguments are slot, mode, AI state, life, active, untargetable and script target, as the
    // checks after restoring show. Slots 0 and 255 are the ends of the valid range, 256 and -1 the
    // nearest values outside it.
    viewer.level.actors = {actorWith(0, 1, 2, 40, true, false, -1), actorWith(255, 2, 3, 0, false, true, 9),
                           actorWith(256, 1, 5, 70, true, false, 1), actorWith(-1, 1, 5, 70, true, false, 1)};
    LevelObject shownObject;
    shownObject.progressSlot = 17;
    shownObject.shown = true;
    LevelObject outside = shownObject;
    outside.progressSlot = 256;
    LevelObject none = shownObject;
    none.progressSlot = -1;
    viewer.level.objects = {shownObject, outside, none};

    viewer.storeActors();
    viewer.storeObjects();
    for (std::size_t slot = 0; slot < kProgressSlotCount; ++slot) {
        const bool actorStored = slot == 0 || slot == 255;
        // Bit 0 of the packed state marks a slot as filled. An untouched slot keeps it clear,
        // which is how restoring can tell a stored creature from none.
        EXPECT_EQ((progress().actors[slot].packedState & 1u) != 0, actorStored) << slot;
        EXPECT_EQ(progress().objects[slot], slot == 17 ? 3 : 0) << slot;
    }

    // The level file's state comes back, except where a slot holds a stored state.
    std::vector<LevelActor> fileActors = {actorWith(0, 0, 1, -1, false, false, -1),
                                          actorWith(255, 0, 1, -1, false, false, -1),
                                          actorWith(256, 0, 1, -1, false, false, -1),
                                          actorWith(-1, 0, 1, -1, false, false, -1)};
    // These rows differ from the stored ones in each value checked below, so a match can come from
    // the slot alone. The copy in `fileActors` stays unchanged for comparing the two rows outside
    // the range as a whole.
    viewer.level.actors = fileActors;
    LevelObject hidden = shownObject;
    hidden.shown = false;
    LevelObject hiddenOutside = outside;
    hiddenOutside.shown = false;
    viewer.level.objects = {hidden, hiddenOutside};
    viewer.restoreActors();
    viewer.restoreObjects();
    EXPECT_EQ(viewer.level.actors[0].mode, 1);
    EXPECT_EQ(viewer.level.actors[0].life, 40);
    EXPECT_TRUE(viewer.level.actors[0].active);
    EXPECT_EQ(viewer.level.actors[1].aiState, 3);
    EXPECT_TRUE(viewer.level.actors[1].untargetable);
    EXPECT_EQ(viewer.level.actors[1].scriptTarget, 9);
    EXPECT_EQ(viewer.level.actors[2], fileActors[2]);
    EXPECT_EQ(viewer.level.actors[3], fileActors[3]);
    EXPECT_TRUE(viewer.level.objects[0].shown);
    EXPECT_FALSE(viewer.level.objects[1].shown);
}

TEST_F(ViewerProgress, TheLastOfTwoRowsSharingASlotWins)
{
    // Rows are stored in list order into slot 8, so the second overwrites the first completely:
    // life, AI state and mode all come from the same row.
    viewer.level.actors = {actorWith(8, 1, 2, 10, true, false, -1), actorWith(8, 2, 7, 20, false, false, -1)};
    viewer.storeActors();
    viewer.level.actors = {actorWith(8, 0, 1, -1, false, false, -1)};
    viewer.restoreActors();
    EXPECT_EQ(viewer.level.actors[0].life, 20);
    EXPECT_EQ(viewer.level.actors[0].aiState, 7);
    EXPECT_EQ(viewer.level.actors[0].mode, 2);
}

TEST_F(ViewerProgress, ACreatureLeavingPlayIsStoredAndLeftOff)
{
    viewer.level.actors = {actorWith(2, 4, 1, 10, true, false, -1)};
    viewer.storeActors();
    // Storing also changes the level's own creature here: mode 4 becomes 0 in the level as well as
    // in the slot.
    EXPECT_EQ(viewer.level.actors[0].mode, 0);
    // The mode is read from bits 12 and 13 of the packed word.
    EXPECT_EQ(progress().actors[2].packedMode >> 12 & 3u, 0u);
}

TEST_F(ViewerProgress, ACreatureDyingIsStoredDeadAndComesBackDead)
{
    viewer.level.actors = {actorWith(3, 5, 7, 0, false, false, -1)};
    viewer.storeActors();
    EXPECT_EQ(viewer.level.actors[0].mode, 5) << "it goes on dying while the level lasts";
    viewer.level.actors = {actorWith(3, 1, 1, -1, true, false, -1)};
    viewer.restoreActors();
    // The stored mode has two bits, and 5 cut down to them would be 1, a creature in play. It has
    // to be turned into 2 before it is packed. The row loaded in between is in mode 1 and active,
    // so the 2 can come from the slot alone.
    EXPECT_EQ(viewer.level.actors[0].mode, 2) << "not back in play with no life left";
    EXPECT_EQ(viewer.level.actors[0].life, 0);
}

TEST_F(ViewerProgress, NothingHappensWithoutALevel)
{
    viewer.levelLoaded = false;
    viewer.level.actors = {actorWith(1, 4, 1, 10, true, false, -1)};
    LevelObject object;
    object.progressSlot = 1;
    viewer.level.objects = {object};
    viewer.storeActors();
    viewer.storeObjects();
    // The whole state is compared with a fresh one, so a write to any slot or field would show.
    EXPECT_EQ(progress(), ProgressState{});
    EXPECT_EQ(viewer.level.actors[0].mode, 4);

    // Both slots are filled by hand, with bit 0 set for the creature, so a restore that ignored
    // the missing level would have something to bring back. The life of 10 and the hidden object
    // show that nothing was taken from them.
    progress().actors[1] = {1u | 500u << 9, 0xFFu | 1u << 12};
    progress().objects[1] = 3;
    viewer.restoreActors();
    viewer.restoreObjects();
    EXPECT_EQ(viewer.level.actors[0].life, 10);
    EXPECT_FALSE(viewer.level.objects[0].shown);
}

} // namespace
} // namespace duskward
