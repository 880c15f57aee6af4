// The list screens' items and the selection in them, and the start fade of the character choice.
#include "screens/menu_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// The items as "id" or "id*" for a dimmed copy.
std::vector<std::string> itemsOf(const MenuState& menu)
{
    std::vector<std::string> out;
    for (const MenuListItem& item : menu.items)
        out.push_back(std::to_string(item.id) + (item.dimmed ? "*" : ""));
    return out;
}

using Items = std::vector<std::string>;

TEST(MenuItems, EachScreenTypeHasItsPageAndSelectsTheFirstSelectableItemOfTheId)
{
    struct Case {
        ScreenType type;
        std::int32_t select;
        Items items;
        std::int32_t selection;
    };
    // Dimmed copies repeat the list's other end above and below it, so index 0 can hold one: on
    // the main menu id 0 is selected at index 1, and on the options page id 7 at index 2.
    const std::vector<Case> cases = {
        {ScreenType::MainMenu, MenuItem::NewGame, {"4*", "0", "1", "2", "3", "4", "0*", "1*"}, 1},
        // The real Quit, never its dimmed copy above the list.
        {ScreenType::MainMenu, MenuItem::Quit, {"4*", "0", "1", "2", "3", "4", "0*", "1*"}, 5},
        {ScreenType::QuitConfirm, MenuItem::ContinuePlaying, {"5", "6"}, 1},
        {ScreenType::Options, MenuItem::EffectsVolume, {"11*", "12*", "7", "8", "9", "10", "11", "12", "7*", "8*"}, 2},
        {ScreenType::Options, MenuItem::Video, {"11*", "12*", "7", "8", "9", "10", "11", "12", "7*", "8*"}, 7},
        {ScreenType::VideoOptions, MenuItem::Display, {"15", "16", "17", "18", "13", "14"}, 0},
        {ScreenType::VideoOptions, MenuItem::VerticalSync, {"15", "16", "17", "18", "13", "14"}, 5},
        // An id that the page lacks selects the first item.
        {ScreenType::QuitConfirm, MenuItem::Credits, {"5", "6"}, 0},
        {ScreenType::Credits, MenuItem::NewGame, {}, 0},
        {ScreenType::ControllerSetup, 0, {}, 0},
        {ScreenType::Playing, 0, {}, 0},
    };
    for (const Case& c : cases) {
        MenuState menu;
        menu.screenType = c.type;
        // Old values that the rebuild must replace, even on a page without items.
        menu.selection = 3;
        menu.lastSelection = 2;
        menu.rebuildItems(c.select);
        EXPECT_EQ(itemsOf(menu), c.items) << static_cast<int>(c.type) << " " << c.select;
        EXPECT_EQ(menu.selection, c.selection) << static_cast<int>(c.type) << " " << c.select;
        EXPECT_EQ(menu.itemPositions.size(), menu.items.size());
        EXPECT_EQ(menu.lastSelection, -1);
    }
}

TEST(MenuItems, TheLoadScreenListsOneSlotPerSaveAndAtMostSixteen)
{
    MenuState menu;
    menu.screenType = ScreenType::LoadGame;
    menu.saveLabels = {"quick", "first", "second"};
    // Slot ids count up from SaveSlot, 19, in the order of the labels, so SaveSlot + 2 is the
    // third save at index 2.
    menu.rebuildItems(MenuItem::SaveSlot + 2);
    EXPECT_EQ(itemsOf(menu), (Items{"19", "20", "21"}));
    EXPECT_EQ(menu.selection, 2);

    // Twenty labels give ids 19 to 34; the last four saves get no item.
    menu.saveLabels.assign(20, "a save");
    menu.rebuildItems(MenuItem::SaveSlot);
    ASSERT_EQ(menu.items.size(), 16u);
    EXPECT_EQ(menu.items.back().id, MenuItem::SaveSlot + 15);
    EXPECT_EQ(menu.selection, 0);
}

TEST(MenuItems, ItemPositionsKeepTheirPlacesAndNewOnesStartAtZero)
{
    MenuState menu;
    menu.screenType = ScreenType::QuitConfirm;
    // Positions go by index, not by item: the one existing value stays at index 0 and a zero is
    // appended for the second item.
    menu.itemPositions = {100.0f};
    menu.rebuildItems(MenuItem::ConfirmQuit);
    EXPECT_EQ(menu.itemPositions, (std::vector<float>{100.0f, 0.0f}));
}

TEST(MenuSelection, TheMainMenuCyclesThroughItsFiveRealItemsAndSkipsTheDimmedCopies)
{
    MenuState menu;
    // A new MenuState is on the main menu, so no screen type is set; the selection starts at index
    // 1.
    menu.rebuildItems(MenuItem::NewGame);
    std::vector<std::int32_t> down;
    // The fifth step leaves Quit at index 5, passes the dimmed copies at 6, 7 and 0 and lands on
    // index 1.
    for (int i = 0; i < 6; ++i) {
        menu.moveSelection(1);
        down.push_back(menu.selectedItemId());
    }
    // Down on Quit wraps to New Game.
    EXPECT_EQ(down, (std::vector<std::int32_t>{1, 2, 3, 4, 0, 1}));
    std::vector<std::int32_t> up;
    // Goes on from id 1 at index 2, so the second step is the one that wraps, from New Game past
    // 0, 7 and 6 to Quit.
    for (int i = 0; i < 6; ++i) {
        menu.moveSelection(-1);
        up.push_back(menu.selectedItemId());
    }
    EXPECT_EQ(up, (std::vector<std::int32_t>{0, 4, 3, 2, 1, 0}));
}

TEST(MenuSelection, MovingDoesNothingWithoutItemsAndStaysWhenEveryOtherItemIsDimmed)
{
    MenuState empty;
    empty.screenType = ScreenType::Credits;
    empty.rebuildItems(0);
    // An empty list gives a step nothing to wrap around; the selected id is -1 although the
    // selection is 0.
    empty.moveSelection(1);
    EXPECT_EQ(empty.selection, 0);
    EXPECT_EQ(empty.selectedItemId(), -1);

    MenuState menu;
    // From index 1 the search passes the dimmed items at 2 and 0 and must end back where it began.
    menu.items = {{MenuItem::Quit, true}, {MenuItem::NewGame, false}, {MenuItem::Quit, true}};
    menu.selection = 1;
    menu.moveSelection(1);
    EXPECT_EQ(menu.selection, 1);
    menu.moveSelection(-1);
    EXPECT_EQ(menu.selection, 1);
}

TEST(MenuSelection, SelectedIdIsMinusOneOutsideTheItemsAndSelectingByIdSkipsDimmedCopies)
{
    MenuState menu;
    menu.rebuildItems(MenuItem::NewGame);
    for (const std::int32_t selection : {-1, 8, 1000}) {
        menu.selection = selection;
        EXPECT_EQ(menu.selectedItemId(), -1) << selection;
    }
    // The selection is still 1000 here, which does not hinder the search. Id 1 is found at index
    // 2, before its dimmed copy at 7.
    EXPECT_TRUE(menu.selectItemById(MenuItem::LoadSavedGame));
    EXPECT_EQ(menu.selection, 2);
    // A failed search leaves the selection alone, unlike rebuildItems, which falls back to index
    // 0.
    EXPECT_FALSE(menu.selectItemById(MenuItem::Stereo));
    EXPECT_EQ(menu.selection, 2);
    menu.items = {{MenuItem::Quit, true}};
    EXPECT_FALSE(menu.selectItemById(MenuItem::Quit));
}

TEST(MenuAtlas, EntriesAreFoundByTheirExactName)
{
    MenuState menu;
    // The name WHITE occurs twice, and the first entry wins.
    menu.atlasEntries = {{"WHITE", 1, 2, 3, 4}, {"LOGO_FRONT", 5, 6, 7, 8}, {"WHITE", 9, 9, 9, 9}};
    ASSERT_TRUE(menu.findAtlasEntry("WHITE"));
    EXPECT_EQ(*menu.findAtlasEntry("WHITE"), (AtlasEntry{"WHITE", 1, 2, 3, 4}));
    EXPECT_EQ(menu.findAtlasEntry("LOGO_FRONT")->x, 5);
    EXPECT_FALSE(menu.findAtlasEntry("white"));
    EXPECT_FALSE(menu.findAtlasEntry("LOGO"));
}

TEST(StartFade, CountsDownBySixHundredthsAMillisecondAndStopsAtZero)
{
    MenuState menu;
    // The countdown starts at 128: 1000 ms take off 60 and leave 68, and 1100 ms more take off 66
    // and leave 2.
    menu.startCountdown = kStartCountdown;
    EXPECT_FALSE(advanceStartFade(menu, 1000.0f));
    EXPECT_NEAR(menu.startCountdown, 68.0f, 1e-3f);
    EXPECT_FALSE(advanceStartFade(menu, 1100.0f));
    EXPECT_NEAR(menu.startCountdown, 2.0f, 1e-3f);
    // Taking 6 from the remaining 2 would go below zero, so the value is held at 0. The result is
    // true once it is there, and again on a later call.
    EXPECT_TRUE(advanceStartFade(menu, 100.0f));
    EXPECT_EQ(menu.startCountdown, 0.0f);
    EXPECT_TRUE(advanceStartFade(menu, 0.0f));

    // From the accept about 2133 ms.
    menu.startCountdown = kStartCountdown;
    // 2133 ms take off 127.98 and leave 0.02, which the next millisecond's 0.06 uses up.
    EXPECT_FALSE(advanceStartFade(menu, 2133.0f));
    EXPECT_TRUE(advanceStartFade(menu, 1.0f));
}

} // namespace
} // namespace duskward
