// A new game: each hero's start level, life and starting items, a hero that was not built, and a
// game without the start level.
#include "world_frame_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Items = std::vector<ItemCount>;

constexpr std::int32_t kStartWeapon = 7;
constexpr std::int32_t kStartWeaponItem = 94;
constexpr std::int32_t kStartClip = 15;

// Copies the test hero's first variant and changes only the name, so any difference in which
// variant gets chosen comes from the names.
ModelVariant variant(const std::string& name)
{
    ModelVariant v = worldtest::testHero().modelVariants[0];
    v.name = name;
    return v;
}

// The first hero: the empty hand twice (the last one counts), weapon 3 and weapon 7 of item 94.
Hero firstHero()
{
    Hero hero = worldtest::testHero();
    hero.modelVariants = {variant("weapon/harrowell/righthd"), variant("weapon/harrowell/weapon3"),
                          variant("weapon/harrowell/righthd"), variant("weapon/harrowell/weapon7")};
    // Starts with weapon 3 in hand, so the expected variant 3 can only come from the new game. The
    // added row links weapon number 7 to item 94 and gives its clip of 15 rounds.
    hero.currentVariant = 1;
    WeaponTableRow start;
    start.number = kStartWeapon;
    start.weaponItem = kStartWeaponItem;
    start.clipRounds = kStartClip;
    hero.weaponRows.push_back(start);
    return hero;
}

Hero secondHero()
{
    Hero hero = worldtest::testHero();
    hero.name = "Mireva";
    hero.modelVariants = {variant("weapon/mireva/weapon2"), variant("weapon/mireva/righthd"),
                          variant("weapon/mireva/weapon5")};
    // Neither the first variant nor the empty hand at index 1, so the start has to change it.
    // Without weapon rows this hero has no weapon to be given.
    hero.currentVariant = 2;
    hero.weaponRows.clear();
    return hero;
}

// enterGame leaves marks of an old game in the viewer and expectFreshGame checks that they are
// gone. State that a new game has to reset belongs in both.
class NewGame : public worldtest::WorldFrame {
protected:
    // The room as level 1 and as the levels given, and a game that has run a while in level 1.
    void enterGame(const std::vector<std::int32_t>& levels, std::vector<Hero> heroes)
    {
        // Comes first because it provides levels/1, which the loop copies, and because the list of
        // heroes is moved away further down. The copy is not recursive: only files directly in the
        // folder are taken over.
        enterRoom(heroes.front());
        for (const std::int32_t level : levels)
            std::filesystem::copy(game.path() / "levels" / "1", game.path() / "levels" / std::to_string(level));
        selectLevel(1);
        viewer.heroes = std::move(heroes);
        ProgressState& progress = viewer.scripts.progress;
        progress.story[2] = 5;
        progress.life = 12;
        progress.inventory.items = {{3, 3}};
        viewer.musicFiles = {"midi/song"};
        viewer.musicChannels.resize(1);
        viewer.scripts.setMusicChannelSong(1, "seq");
        viewer.flashlightOn = false;
        viewer.itemTakenText = "taken";
        viewer.scriptControl = true;
    }

    void expectFreshGame()
    {
        const ProgressState& progress = viewer.scripts.progress;
        EXPECT_EQ(progress.story[2], 0);
        EXPECT_TRUE(viewer.musicFiles.empty());
        EXPECT_TRUE(viewer.musicChannels.empty());
        EXPECT_EQ(viewer.scripts.channelSequences[1], "");
        EXPECT_TRUE(viewer.flashlightOn);
        EXPECT_EQ(viewer.itemTakenText, "");
        EXPECT_FALSE(viewer.scriptControl);
        EXPECT_TRUE(viewer.heroPlaced);
        EXPECT_NE(progress.levels[static_cast<std::size_t>(viewer.currentLevelNumber())] & kLevelVisited, 0);
        ASSERT_LT(viewer.heroIndex, viewer.heroes.size());
        // Compares addresses, not contents: the scripts have to look at the rows of the hero now
        // played, not at those of the one before or at a copy.
        EXPECT_EQ(viewer.scripts.heroWeapons().data(), viewer.heroes[viewer.heroIndex].weaponRows.data());
    }
};

TEST_F(NewGame, TheSecondHeroStartsInLevel132WithLife50AndItsItems)
{
    enterGame({30, 132}, {firstHero(), secondHero()});
    viewer.startNewGame(1);
    EXPECT_EQ(viewer.heroIndex, 1u);
    EXPECT_EQ(viewer.currentLevelNumber(), 132);
    const ProgressState& progress = viewer.scripts.progress;
    EXPECT_EQ(progress.life, 50);
    EXPECT_EQ(progress.inventory.items, (Items{{79, 1}, {86, 1}, {110, 1}, {114, 1}, {128, 1}, {156, 1}, {157, 1}}));
    // The item given last is the chosen one, here 157 and for the first hero the save item.
    EXPECT_EQ(progress.inventory.chosen, 157);
    EXPECT_EQ(viewer.heroes[1].currentVariant, 1u) << "the empty right hand";
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kSecondHeroRadioMessage);
    expectFreshGame();
}

TEST_F(NewGame, TheFirstHeroStartsInLevel30WithWeapon94InHandAndAFullClip)
{
    enterGame({30, 132}, {firstHero(), secondHero()});
    // Set to the other hero beforehand, so the 0 checked below shows that the start itself changes
    // it.
    viewer.heroIndex = 1;
    viewer.startNewGame(0);
    EXPECT_EQ(viewer.heroIndex, 0u);
    EXPECT_EQ(viewer.currentLevelNumber(), 30);
    const ProgressState& progress = viewer.scripts.progress;
    EXPECT_EQ(progress.life, 100);
    EXPECT_EQ(progress.inventory.items,
              (Items{{79, 1}, {86, 1}, {110, 1}, {114, 1}, {2, 1}, {111, 1}, {94, 1}, {kSaveItem, 5}}));
    EXPECT_EQ(progress.inventory.chosen, kSaveItem);
    EXPECT_EQ(viewer.currentWeaponItem(), kStartWeaponItem);
    EXPECT_EQ(viewer.heroes[0].currentVariant, 3u);
    // Weapon 7 starts with its 15 rounds loaded; no other weapon has a clip entry.
    EXPECT_EQ(progress.inventory.clips, (std::map<std::int32_t, std::int32_t>{{kStartWeapon, kStartClip}}));
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kFirstHeroRadioMessage);
    expectFreshGame();
}

TEST_F(NewGame, TheSecondHeroChosenWhenOnlyOneWasBuiltPlaysThatHeroWithTheSecondHerosStart)
{
    enterGame({30, 132}, {firstHero()});
    viewer.startNewGame(1);
    // The number asked for and the hero played part ways here. Level 132, life 50 and the items
    // follow the requested 1, while the model and the radio message follow the only hero there is,
    // index 0.
    EXPECT_EQ(viewer.heroIndex, 0u);
    EXPECT_EQ(viewer.currentLevelNumber(), 132);
    const ProgressState& progress = viewer.scripts.progress;
    EXPECT_EQ(progress.life, 50);
    EXPECT_EQ(progress.inventory.items, (Items{{79, 1}, {86, 1}, {110, 1}, {114, 1}, {128, 1}, {156, 1}, {157, 1}}));
    // The empty hand is at 0 and at 2, and the later one is taken.
    EXPECT_EQ(viewer.heroes[0].currentVariant, 2u) << "the last empty right hand";
    EXPECT_EQ(viewer.scripts.defaultRadioMessage, kFirstHeroRadioMessage);
    expectFreshGame();
}

TEST_F(NewGame, AGameWithoutTheStartLevelStartsInItsFirstLevel)
{
    // Level 30 is left out, so only 1 and 132 exist. The start falls back to level 1 and not to
    // the other hero's 132, and the starting items are given all the same.
    enterGame({132}, {firstHero(), secondHero()});
    viewer.startNewGame(0);
    EXPECT_EQ(viewer.currentLevelNumber(), 1);
    EXPECT_EQ(viewer.scripts.progress.inventory.itemCount(kSaveItem), 5);
    expectFreshGame();
}

TEST_F(NewGame, AnyOtherHeroNumberStartsAsTheFirstHero)
{
    enterGame({30, 132}, {firstHero(), secondHero()});
    // A negative number must not be used as an index; it gets the first hero's level and weapon as
    // well.
    viewer.startNewGame(-4);
    EXPECT_EQ(viewer.heroIndex, 0u);
    EXPECT_EQ(viewer.currentLevelNumber(), 30);
    EXPECT_EQ(viewer.currentWeaponItem(), kStartWeaponItem);
    expectFreshGame();
}

} // namespace
} // namespace duskward
