// The inventory screen in the game: opening it for the current hero, the item lists with their
// count texts, the keys of its five modes, the item actions, combining and separating, the save
// dialog and saving from it, leaving it, and the item texts it shows.
#include "world_frame_fixture.h"

#include "app/key_bindings.h"
#include "common/paths.h"
#include "kit/allocation_count.h"
#include "kit/book_writer.h"
#include "kit/front_end_writer.h"
#include "kit/inventory_writer.h"
#include "kit/screen_writer.h"
#include "world/inventory_saving.h"
#include "world/save_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Items = std::vector<ItemCount>;
using Sounds = std::vector<std::int32_t>;

// Key codes of the default bindings.
constexpr std::int32_t kUp = 200;
constexpr std::int32_t kDown = 208;
constexpr std::int32_t kLeft = 203;
constexpr std::int32_t kRight = 205;
constexpr std::int32_t kUse = 57;
constexpr std::int32_t kInventoryKey = 15;

// Items of the test screen. The test hero's weapon 3 is item 40, its ammunition item 41.
constexpr std::int32_t kWeaponItem = worldtest::kWeaponItem;
constexpr std::int32_t kAmmunitionItem = worldtest::kAmmunitionItem;
constexpr std::int32_t kForeignWeapon = 94; // a weapon the test hero has no row for
constexpr std::int32_t kPlainItem = 2;
constexpr std::int32_t kDocument = 210;
// Tools that combine: 200 + 201 make 202 (no extra), 203 + 200 make 205 using up 254, 203 + 201
// make 206 with extra 255 (none), 208 + 209 make 207, which belongs to row 0.
constexpr std::int32_t kToolA = 200;
constexpr std::int32_t kToolB = 201;
constexpr std::int32_t kToolAB = 202;
constexpr std::int32_t kToolC = 203;
constexpr std::int32_t kToolAC = 205;
constexpr std::int32_t kToolBC = 206;
constexpr std::int32_t kUsedUpItem = 254;
constexpr std::int32_t kWideResult = 207;
constexpr std::int32_t kToolD = 208;
constexpr std::int32_t kToolE = 209;

// Describes the test screen's data, which the expected lists, actions and combinations below
// depend on. An item missing here has no kind and shows up in no list, as 999 and -4 do in the
// count text test.
kit::InventoryScreenOptions screenOptions()
{
    kit::InventoryScreenOptions options;
    // Pairs of item and kind. The kind picks the menu row: 1 and 2 go to row 0, 4 to the tools in
    // row 1, 3 to the documents in row 3. Kind 1 also brings Equip and Reload.
    options.kinds = {{kPlainItem, 2},   {kWeaponItem, 1},   {kAmmunitionItem, 2}, {kFilledItem, 2}, {kForeignWeapon, 1},
                     {kHealingItem, 4}, {kFirstAidItem, 4}, {kSaveItem, 4},       {kToolA, 4},      {kToolB, 4},
                     {kToolAB, 4},      {kToolC, 4},        {kToolAC, 4},         {kToolBC, 4},     {kWideResult, 2},
                     {kToolD, 4},       {kToolE, 4},        {kDocument, 3},       {kUsedUpItem, 4}};
    // Each row holds two sources, the result and an extra item. Both -1 and 255 mean no extra, and
    // the rows use both forms so that the combining cases cover each.
    options.combinations = {{kToolA, kToolB, kToolAB, -1},
                            {kToolC, kToolA, kToolAC, kUsedUpItem},
                            {kToolC, kToolB, kToolBC, 255},
                            {kToolD, kToolE, kWideResult, -1}};
    // Ties the document to a book by name; the reading test writes that book as book/diary, so the
    // two names must agree.
    options.books = {{kDocument, "diary"}};
    return options;
}

// Drives the viewer through its own input handler, so a test goes through the same mode changes as
// the running game, and records the requested sounds in order. Tests reach past the keys only to
// place a selection or to plant state.
class InventoryGame : public worldtest::WorldFrame {
protected:
    // The screen files have to be on disk before a test opens the inventory. A failed ASSERT here
    // makes gtest skip the test body, so no test runs on a half-built viewer.
    void SetUp() override
    {
        Hero hero = worldtest::testHero();
        // A clip of 12 gives the reload test its numbers: 30 rounds carried and an empty clip
        // become 12 loaded and 18 left.
        hero.weaponRows[0].clipRounds = 12;
        enterRoom(hero);
        kit::writeFrontEnd(game);
        kit::writeInventoryScreen(game, "", screenOptions());
        ASSERT_TRUE(readScreenFile(game.path().string(), "menu/ingame2", viewer.menu.inGameScreen));
        setDefaultKeyBindings(viewer.keyBindings);
        viewer.frontEndLoaded = true;
        // Records instead of playing. Bank and index are pushed together, so the two lists match
        // entry by entry until takeSounds empties only the indices.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) {
            banks.push_back(bank);
            sounds.push_back(index);
        };
    }

    // A reference into the viewer's progress, so a test can change what is carried at any time. A
    // list already built on the screen keeps its old entries until it is built again.
    Inventory& inventory() { return viewer.scripts.progress.inventory; }
    InventoryScreen& screen() { return viewer.inventoryScreen; }

    // Drops the sounds of opening, the heartbeat among them, so that a test sees only what its own
    // keys cause. Tests about the opening itself call openInventory directly.
    void open()
    {
        viewer.openInventory();
        sounds.clear();
        banks.clear();
    }
    // The handler takes a key code and two flags, accept and back. A plain key leaves both flags
    // false, while accept and back pass -1 as the key so that the flag alone acts.
    void press(std::int32_t key) { viewer.handleInventoryInput(key, false, false); }
    void accept() { viewer.handleInventoryInput(-1, true, false); }
    void back() { viewer.handleInventoryInput(-1, false, true); }
    // Hands over the sounds since the last call and forgets them, so consecutive checks in one
    // test do not see each other's sounds.
    Sounds takeSounds()
    {
        Sounds taken = sounds;
        sounds.clear();
        return taken;
    }
    // The ids in the order shown, so a position in this list is also a valid itemSelection.
    std::vector<std::int32_t> listedItems() const
    {
        std::vector<std::int32_t> ids;
        for (const InventoryListEntry& entry : viewer.inventoryScreen.items)
            ids.push_back(entry.item);
        return ids;
    }
    // Opens the inventory on the tools' row with the items selected up to the actions.
    void openActionsOf(std::int32_t item, std::int32_t row = kToolCategory)
    {
        open();
        // Opening puts the menu on row 0, so the row number is also the count of Down presses:
        // none for row 0, three for the documents.
        for (std::int32_t r = 0; r < row; ++r)
            press(kDown);
        // Moves from the menu into the grid. A row without items would leave the mode at Menu, and
        // the search below would then fail.
        accept();
        const auto ids = listedItems();
        const auto found = std::find(ids.begin(), ids.end(), item);
        ASSERT_NE(found, ids.end()) << item;
        // The selection is written directly instead of being reached with the arrow keys. The mode
        // is then set again before accept, because the handling that goes with a key move has been
        // skipped.
        screen().itemSelection = static_cast<std::int32_t>(found - ids.begin());
        viewer.setInventoryMode(InventoryMode::Items);
        accept();
        // A failed ASSERT in a helper returns only from the helper, not from the test, so later
        // failures in the same test may just follow from this one.
        ASSERT_EQ(screen().mode, InventoryMode::Actions);
        sounds.clear();
    }
    // Looks the action up by value because its position depends on the item: Examine is at index 0
    // for a plain item but at index 1 for a weapon. It needs the screen to be in Actions mode,
    // where accept carries out the selected action.
    void chooseAction(std::int32_t action)
    {
        const auto found = std::find(screen().actions.begin(), screen().actions.end(), action);
        ASSERT_NE(found, screen().actions.end());
        screen().actionSelection = static_cast<std::int32_t>(found - screen().actions.begin());
        accept();
    }

    // Path of a save by its bare name, as readSaveGame and writeSaveGame take it. Slot numbers
    // appear with two digits: slot 0 is save00, slot 7 is save07.
    static std::filesystem::path saveFile(const std::string& name)
    {
        return std::filesystem::path(getUserDataFolder()) / (name + ".sav");
    }

    std::vector<std::string> banks;
    Sounds sounds;
};

TEST_F(InventoryGame, OpeningShowsTheMenuOnRow0WithTheLifeAndTheHeartbeat)
{
    // Carried in a different order than the one shown, with a save item that belongs to the tools'
    // row. The first row must therefore come out reordered and with three entries, not four.
    inventory().items = {{kForeignWeapon, 1}, {kWeaponItem, 1}, {kSaveItem, 5}, {kPlainItem, 1}};
    // Makes the loaded rounds differ from the carried count of 1, so the text "7" can only come
    // from the clip.
    inventory().clip(worldtest::kWeapon) = 7;
    viewer.scripts.progress.life = 42;
    // What an earlier opening left.
    viewer.openInventory();
    // The first opening has already loaded the screen, so the second one cannot rely on fresh
    // default values. It has to reset the leftovers planted below itself.
    viewer.leaveInventory();
    sounds.clear();
    banks.clear();
    screen().menuRow = 3;
    screen().combining = true;
    screen().messageText = "old";
    screen().sweep = 100;
    screen().examineText = "kept";
    viewer.openInventory();
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
    EXPECT_TRUE(screen().loaded);
    EXPECT_EQ(screen().hero, 0);
    EXPECT_EQ(screen().mode, InventoryMode::Menu);
    EXPECT_EQ(screen().menuRow, 0);
    EXPECT_FALSE(screen().combining);
    EXPECT_EQ(screen().messageText, "");
    EXPECT_EQ(screen().sweep, 0);
    EXPECT_EQ(screen().life, 42);
    // The exception among the planted leftovers: opening does not clear the examine text.
    EXPECT_EQ(screen().examineText, "kept");
    EXPECT_EQ(screen().items, (std::vector<InventoryListEntry>{
                                  {kPlainItem, 1, "1"}, {kWeaponItem, 1, "7"}, {kForeignWeapon, 1, "N/A"}}));
    EXPECT_EQ(screen().actions, (std::vector<std::int32_t>{InventoryAction::Examine}));
    EXPECT_EQ(sounds, (Sounds{InventorySound::Heartbeat}));
    // The bank has the same stem as the hero's screen file: hero 0 uses invent2, while hero 1 uses
    // invent1, as the missing file test shows.
    EXPECT_EQ(banks, (std::vector<std::string>{"int\\invent2."}));
    const auto messages = newMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "inventory opened for hero 0: 3 items in row 0"),
              messages.end());
}

TEST_F(InventoryGame, OpeningAgainForTheSameHeroDoesNotReadTheScreenAgain)
{
    viewer.openInventory();
    viewer.leaveInventory();
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
    // With the file gone a second read would have to fail, and a failed read keeps the inventory
    // closed. Opening successfully therefore proves that the loaded screen was used again.
    std::filesystem::remove(game.path() / "INT" / "invent2");
    viewer.openInventory();
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
    EXPECT_TRUE(screen().loaded);
}

TEST_F(InventoryGame, AHeroWithoutItsScreenFileGetsNoInventory)
{
    // The copy is a complete hero, but at index 1 it needs INT/invent1, which is not in the test
    // game. The missing file is thus the only reason to refuse.
    viewer.heroes.push_back(viewer.heroes[0]);
    viewer.heroIndex = 1;
    newMessages();
    // The refusal must leave the viewer where it was, so the check compares with the type found
    // here instead of a fixed one.
    const ScreenType before = viewer.menu.screenType;
    viewer.openInventory();
    EXPECT_EQ(viewer.menu.screenType, before);
    EXPECT_FALSE(screen().loaded);
    EXPECT_TRUE(sounds.empty());
    const auto messages = newMessages();
    EXPECT_NE(
        std::find(messages.begin(), messages.end(), "inventory not opened: INT/invent1 cannot be read or has no font"),
        messages.end());
}

TEST_F(InventoryGame, CountTextsFollowTheCategoryTheKindAndTheLoadedRounds)
{
    // Mixes the kinds with edge cases: ids without a kind, one of them negative, which must be
    // passed over, and ammunition with a count of 0, which must still be listed.
    inventory().items = {{kFilledItem, 100},  {kWeaponItem, 1},  {kForeignWeapon, 1},
                         {kPlainItem, 3},     {kHealingItem, 4}, {kToolA, 1},
                         {kDocument, 2},      {999, 1},          {-4, 2},
                         {kAmmunitionItem, 0}};
    viewer.openInventory();
    // Row 0 has four kinds of text: the carried count, the loaded rounds for a weapon the hero has
    // a row for, a percentage for the filled item, and N/A for a weapon without a row. The weapon
    // reads "0" though one is carried, because its clip is empty.
    EXPECT_EQ(viewer.buildInventoryItemList(kWeaponCategory),
              (std::vector<InventoryListEntry>{{kPlainItem, 3, "3"},
                                               {kWeaponItem, 1, "0"},
                                               {kAmmunitionItem, 0, "0"},
                                               {kFilledItem, 100, "100%"},
                                               {kForeignWeapon, 1, "N/A"}}));
    // Outside row 0 a single item gets an empty text and only larger counts are written. In row 0
    // a count of 1 is shown as "1".
    EXPECT_EQ(viewer.buildInventoryItemList(kToolCategory),
              (std::vector<InventoryListEntry>{{kHealingItem, 4, "4"}, {kToolA, 1, ""}}));
    EXPECT_EQ(viewer.buildInventoryItemList(kDocumentCategory), (std::vector<InventoryListEntry>{{kDocument, 2, "2"}}));
    EXPECT_TRUE(viewer.buildInventoryItemList(kNotebookRow).empty());
    // A row number past the menu gives an empty list, just as the notebook row does, so callers
    // need no range check first.
    EXPECT_TRUE(viewer.buildInventoryItemList(7).empty());

    // The text is worked out when the list is built, so a changed clip shows up without opening
    // the screen again. Index 1 is the weapon, behind the plain item.
    inventory().clip(worldtest::kWeapon) = 9;
    EXPECT_EQ(viewer.buildInventoryItemList(kWeaponCategory)[1].countText, "9");
    // Without a current hero no weapon has a row.
    viewer.heroIndex = 5;
    EXPECT_EQ(viewer.buildInventoryItemList(kWeaponCategory)[1].countText, "N/A");
}

TEST_F(InventoryGame, ItemActionsByCategoryAndKind)
{
    viewer.openInventory();
    // Both items checked for this row share a category, so it is the kind that decides: kind 1 can
    // be equipped and reloaded, kind 2 can only be examined.
    EXPECT_EQ(itemActions(screen(), kWeaponCategory, kWeaponItem),
              (std::vector<std::int32_t>{InventoryAction::Equip, InventoryAction::Examine, InventoryAction::Reload}));
    EXPECT_EQ(itemActions(screen(), kWeaponCategory, kPlainItem),
              (std::vector<std::int32_t>{InventoryAction::Examine}));
    EXPECT_EQ(itemActions(screen(), kToolCategory, kToolA),
              (std::vector<std::int32_t>{InventoryAction::Use, InventoryAction::Examine, InventoryAction::Combine,
                                         InventoryAction::Separate}));
    EXPECT_EQ(itemActions(screen(), kDocumentCategory, kDocument),
              (std::vector<std::int32_t>{InventoryAction::Read, InventoryAction::Examine}));
    // The category comes first: even a document that could be read in its own row has no actions
    // in the notebook row.
    EXPECT_TRUE(itemActions(screen(), kNotebookRow, kDocument).empty());
}

// The mode table: one key from a state reached by keys, the state it leads to and its sounds.
TEST_F(InventoryGame, TheModesAnswerTheirKeys)
{
    // The cases rely on this set. Row 0 starts with an item whose only action is Examine, followed
    // by a weapon with three actions; row 3 stays empty for the case of a row without items.
    inventory().items = {{kPlainItem, 1}, {kWeaponItem, 1}, {kToolA, 1}, {kToolB, 1}};
    struct Case {
        const char* what;
        std::vector<std::int32_t> before; // keys from the opened menu; -1 accept, -2 back
        std::int32_t key;
        InventoryMode mode;
        std::int32_t menuRow;
        std::int32_t itemSelection;
        std::int32_t actionSelection;
        Sounds sounds;
        // Only the cases that leave the inventory name a type; the others expect to stay on the
        // screen.
        ScreenType type = ScreenType::Inventory;
    };
    constexpr std::int32_t A = -1;
    constexpr std::int32_t B = -2;
    // In these cases 3 is a move, 0 an accept, 4 a step back, 5 leaving and 2 a refusal. As an
    // example, "Down past the last action": accept enters the grid, Right selects the weapon,
    // accept shows its three actions, and two Downs reach index 2. The tested third Down changes
    // nothing and makes no sound.
    const Case cases[] = {
        {"Down in the menu", {}, kDown, InventoryMode::Menu, 1, 0, 0, {3}},
        {"Up at row 0 does nothing", {}, kUp, InventoryMode::Menu, 0, 0, 0, {}},
        {"Down at row 3 does nothing", {kDown, kDown, kDown}, kDown, InventoryMode::Menu, 3, 0, 0, {}},
        {"Up from row 2", {kDown, kDown}, kUp, InventoryMode::Menu, 1, 0, 0, {3}},
        {"Back leaves", {}, B, InventoryMode::Menu, 0, 0, 0, {5}, ScreenType::Playing},
        {"the Inventory key leaves", {}, kInventoryKey, InventoryMode::Menu, 0, 0, 0, {5}, ScreenType::Playing},
        // The test screen has no notebook file: the reader refuses it and the menu stays.
        {"Accept on the notebook", {kDown, kDown}, A, InventoryMode::Menu, 2, 0, 0, {0, 2}},
        {"Accept on a row with items", {}, A, InventoryMode::Items, 0, 0, 0, {0}},
        {"the Use key accepts", {}, kUse, InventoryMode::Items, 0, 0, 0, {0}},
        {"Accept on a row without items", {kDown, kDown, kDown}, A, InventoryMode::Menu, 3, 0, 0, {}},
        {"Right in the grid", {A}, kRight, InventoryMode::Items, 0, 1, 0, {3}},
        {"Left at the first item", {A}, kLeft, InventoryMode::Items, 0, 0, 0, {}},
        {"Back from the grid", {A}, B, InventoryMode::Menu, 0, 0, 0, {4}},
        {"Accept in the grid", {A, kRight}, A, InventoryMode::Actions, 0, 1, 0, {0}},
        {"Down in the actions", {A, kRight, A}, kDown, InventoryMode::Actions, 0, 1, 1, {3}},
        {"Down past the last action", {A, kRight, A, kDown, kDown}, kDown, InventoryMode::Actions, 0, 1, 2, {}},
        {"Up at the first action", {A, kRight, A}, kUp, InventoryMode::Actions, 0, 1, 0, {}},
        {"Back from the actions", {A, kRight, A, kDown}, B, InventoryMode::Items, 0, 1, 0, {4}},
        {"Accept on Examine", {A, A}, A, InventoryMode::Message, 0, 0, 0, {0}},
        {"Accept after Examine", {A, A, A}, A, InventoryMode::Actions, 0, 0, 0, {4}},
        {"Back after Examine", {A, A, A}, B, InventoryMode::Actions, 0, 0, 0, {4}},
        {"Down after Examine does nothing", {A, A, A}, kDown, InventoryMode::Message, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening resets the menu, so each case starts from row 0 whatever the case before it did.
        open();
        for (const std::int32_t key : c.before) {
            if (key == A)
                accept();
            else if (key == B)
                back();
            else
                press(key);
        }
        // The lead-in keys make sounds too; only those of the tested key are compared.
        sounds.clear();
        if (c.key == A)
            accept();
        else if (c.key == B)
            back();
        else
            press(c.key);
        EXPECT_EQ(viewer.menu.screenType, c.type);
        EXPECT_EQ(screen().mode, c.mode);
        EXPECT_EQ(screen().menuRow, c.menuRow);
        EXPECT_EQ(screen().itemSelection, c.itemSelection);
        EXPECT_EQ(screen().actionSelection, c.actionSelection);
        EXPECT_EQ(sounds, c.sounds);
        // Cases that leave have already closed the screen, so leaveInventory is called only for
        // those still on it.
        if (viewer.menu.screenType == ScreenType::Playing)
            viewer.setScreenType(ScreenType::Playing);
        else
            viewer.leaveInventory();
    }
}

TEST_F(InventoryGame, GridMovesByTheRowWidthOnlyWhenTheListIsLongerThanARow)
{
    // Row 0, three items: two to a row.
    inventory().items = {{kPlainItem, 1}, {kWeaponItem, 1}, {kForeignWeapon, 1}};
    open();
    accept();
    sounds.clear();
    // Two to a row puts items 0 and 1 above item 2, so Down adds 2 and lands on the last item.
    press(kDown);
    EXPECT_EQ(screen().itemSelection, 2);
    EXPECT_EQ(takeSounds(), (Sounds{3}));
    // From item 2 another Down would give 4, past the three items. The key must be swallowed: no
    // move, no sound and no change of mode.
    press(kDown);
    EXPECT_EQ(screen().itemSelection, 2);
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    EXPECT_TRUE(takeSounds().empty()) << "the key fell through";
    press(kUp);
    EXPECT_EQ(screen().itemSelection, 0);
    // Right runs on across the row end, from 0 to 1 to 2, and then stops at the last item instead
    // of wrapping.
    press(kRight);
    press(kRight);
    EXPECT_EQ(screen().itemSelection, 2);
    press(kRight);
    EXPECT_EQ(screen().itemSelection, 2);
    // The actions follow the selected item.
    EXPECT_EQ(screen().actions,
              (std::vector<std::int32_t>{InventoryAction::Equip, InventoryAction::Examine, InventoryAction::Reload}));

    // Row 1, four items: five to a row, so Down does nothing.
    inventory().items = {{kToolA, 1}, {kToolB, 1}, {kToolC, 1}, {kToolD, 1}};
    // Opening again returns to the menu on row 0 and takes up the replaced items, so one Down is
    // enough to reach the tools.
    open();
    press(kDown);
    accept();
    sounds.clear();
    press(kDown);
    EXPECT_EQ(screen().itemSelection, 0);
    EXPECT_TRUE(takeSounds().empty());
    // Four presses for three possible steps: the selection goes from 0 to 3 and the last press has
    // no effect.
    press(kRight);
    press(kRight);
    press(kRight);
    press(kRight);
    EXPECT_EQ(screen().itemSelection, 3);
    // Up would need a row above; with fewer items than the row width there is none, so the
    // selection stays.
    press(kUp);
    EXPECT_EQ(screen().itemSelection, 3);
}

TEST_F(InventoryGame, CombiningByTheRowsOfTheScreen)
{
    struct Case {
        const char* what;
        Items carried;
        std::int32_t first;
        std::int32_t second;
        std::int32_t result;
        Items after;
    };
    // Sources and extras lose their whole entry, not one piece: three of kToolB or two of item 254
    // are gone after one combination. Results add to an entry already there or go to the end.
    // Separating kToolAB therefore drops both pieces, raises kToolB from 1 to 2 and appends
    // kToolA.
    const Case cases[] = {
        {"no extra",
         {{kToolA, 1}, {kToolB, 3}, {kUsedUpItem, 1}},
         kToolA,
         kToolB,
         kToolAB,
         {{kUsedUpItem, 1}, {kToolAB, 1}}},
        {"either order", {{kToolA, 1}, {kToolB, 1}}, kToolB, kToolA, kToolAB, {{kToolAB, 1}}},
        {"extra 254 is used up", {{kToolC, 1}, {kUsedUpItem, 2}, {kToolA, 1}}, kToolC, kToolA, kToolAC, {{kToolAC, 1}}},
        {"extra 255 is none",
         {{kToolC, 1}, {kToolB, 1}, {kUsedUpItem, 1}},
         kToolC,
         kToolB,
         kToolBC,
         {{kUsedUpItem, 1}, {kToolBC, 1}}},
        {"no row", {{kToolA, 1}, {kToolD, 1}}, kToolA, kToolD, -1, {{kToolA, 1}, {kToolD, 1}}},
        {"separating", {{kToolAB, 2}, {kToolB, 1}}, kToolAB, kToolAB, kToolA, {{kToolB, 2}, {kToolA, 1}}},
        {"separating what no row makes", {{kToolA, 1}}, kToolA, kToolA, -1, {{kToolA, 1}}},
    };
    // combineItems looks its rows up in the loaded screen, so the screen has to be opened first,
    // although no keys are pressed here.
    viewer.openInventory();
    for (const Case& c : cases) {
        inventory().items = c.carried;
        // Passing the same item twice means separating: the row is then searched by its result,
        // and the first part is returned. Without a matching row the return is -1 and the
        // inventory must stay as it was.
        EXPECT_EQ(viewer.combineItems(c.first, c.second), c.result) << c.what;
        EXPECT_EQ(inventory().items, c.after) << c.what;
    }
}

TEST_F(InventoryGame, CombineActionLeadsToTheResultInItsRow)
{
    // Both tools are in row 1 but their result is of kind 2, so the screen has to change rows to
    // show it. The plain item already in row 0 makes the result's position 1, so a selection left
    // at 0 would be noticed.
    inventory().items = {{kToolD, 1}, {kToolE, 1}, {kPlainItem, 1}};
    openActionsOf(kToolD);
    chooseAction(InventoryAction::Combine);
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    // Choosing the second item uses the ordinary grid mode. Only this flag and the remembered
    // source make the next accept combine instead of opening the actions.
    EXPECT_TRUE(screen().combining);
    EXPECT_EQ(screen().combineSource, kToolD);
    EXPECT_EQ(takeSounds(), (Sounds{0}));
    press(kRight);
    sounds.clear();
    accept();
    EXPECT_FALSE(screen().combining);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(screen().mode, InventoryMode::Actions);
    EXPECT_EQ(screen().menuRow, kWeaponCategory) << "the result is of kind 2";
    EXPECT_EQ(listedItems(), (std::vector<std::int32_t>{kPlainItem, kWideResult}));
    EXPECT_EQ(screen().itemSelection, 1);
    EXPECT_EQ(inventory().items, (Items{{kPlainItem, 1}, {kWideResult, 1}}));
}

TEST_F(InventoryGame, CombiningWithoutARowOrWithItselfIsRefused)
{
    // kToolAB is itself the result of a row, and combineItems splits an item that is passed twice.
    // Combining it with itself must therefore be refused before it gets that far, or the item
    // would fall apart. The other round picks a pair that has no row.
    for (const bool itself : {false, true}) {
        SCOPED_TRACE(itself ? "with itself" : "without a row");
        inventory().items = {{kToolAB, 1}, {kToolD, 1}};
        openActionsOf(kToolAB);
        chooseAction(InventoryAction::Combine);
        // After Combine the selection is still on the source, so leaving out this move makes the
        // item its own partner.
        if (!itself)
            press(kRight);
        sounds.clear();
        accept();
        EXPECT_EQ(takeSounds(), (Sounds{InventorySound::Refusal}));
        EXPECT_EQ(screen().mode, InventoryMode::Items);
        EXPECT_FALSE(screen().combining);
        // A refusal sets a single space, which differs from the empty text left by opening, so the
        // test can tell that a message was set.
        EXPECT_EQ(screen().messageText, " ");
        EXPECT_EQ(screen().messageTime, 5000.0f);
        EXPECT_EQ(inventory().items, (Items{{kToolAB, 1}, {kToolD, 1}})) << "nothing split or combined";
        viewer.leaveInventory();
    }
}

TEST_F(InventoryGame, SeparatingSplitsAnItemOrIsRefused)
{
    // kToolAB splits into kToolA and kToolB, and kToolD stays behind them, which makes it index 2
    // of the new list.
    inventory().items = {{kToolAB, 1}, {kToolD, 1}};
    openActionsOf(kToolAB);
    chooseAction(InventoryAction::Separate);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    EXPECT_EQ(listedItems(), (std::vector<std::int32_t>{kToolA, kToolB, kToolD}));

    // kToolD appears in a row only as a source. Separating looks for a row that makes the item, so
    // it is refused.
    screen().itemSelection = 2;
    viewer.setInventoryMode(InventoryMode::Actions);
    chooseAction(InventoryAction::Separate);
    EXPECT_EQ(takeSounds(), (Sounds{2}));
    EXPECT_EQ(screen().mode, InventoryMode::Actions);
    EXPECT_EQ(screen().messageText, " ");
}

TEST_F(InventoryGame, HealingUseRefusedAtFullLifeShowsText20)
{
    inventory().items = {{kFirstAidItem, 1}};
    // Full life, so the healing has nothing to add: the item must not be used up and the actions
    // stay open.
    viewer.scripts.progress.life = 100;
    openActionsOf(kFirstAidItem);
    chooseAction(InventoryAction::Use);
    EXPECT_EQ(takeSounds(), (Sounds{2}));
    EXPECT_EQ(screen().messageText, kit::inventoryText(20));
    EXPECT_EQ(screen().messageTime, 5000.0f);
    EXPECT_EQ(screen().mode, InventoryMode::Actions);
    EXPECT_EQ(inventory().items, (Items{{kFirstAidItem, 1}}));
}

TEST_F(InventoryGame, HealingUseShowsTheNewLifeAndStaysOnTheScreen)
{
    inventory().items = {{kHealingItem, 2}};
    viewer.scripts.progress.life = 30;
    openActionsOf(kHealingItem);
    chooseAction(InventoryAction::Use);
    EXPECT_EQ(takeSounds(), (Sounds{0}));
    // The item adds 50, from 30 to 80, and one of the two is used up. The single one left has an
    // empty count text.
    EXPECT_EQ(viewer.scripts.progress.life, 80);
    // The screen keeps its own copy of the life, so both the progress and the screen are checked.
    EXPECT_EQ(screen().life, 80);
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    EXPECT_EQ(screen().items, (std::vector<InventoryListEntry>{{kHealingItem, 1, ""}}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
}

TEST_F(InventoryGame, UsingAnItemNoZoneTakesIsRefused)
{
    // A tool has no effect of its own and needs a place that takes it. With none here, Use gives
    // the same text and sound as healing at full life.
    inventory().items = {{kToolA, 1}};
    openActionsOf(kToolA);
    chooseAction(InventoryAction::Use);
    EXPECT_EQ(takeSounds(), (Sounds{2}));
    EXPECT_EQ(screen().messageText, kit::inventoryText(20));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
}

TEST_F(InventoryGame, EquipAndReloadTheWeapon)
{
    // The rounds fill the 12 of the clip with 18 to spare, and the second weapon, without a row
    // for this hero, is there for the refused Equip at the end.
    inventory().items = {{kWeaponItem, 1}, {kAmmunitionItem, 30}, {kForeignWeapon, 1}};
    openActionsOf(kWeaponItem, kWeaponCategory);
    chooseAction(InventoryAction::Equip);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(viewer.currentWeaponItem(), kWeaponItem);
    EXPECT_EQ(screen().mode, InventoryMode::Actions);

    ASSERT_EQ(screen().items[0].countText, "0");
    chooseAction(InventoryAction::Reload);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(screen().items[0].countText, "12");
    // Index 1 is the ammunition. Its text has to be refreshed together with the weapon's, since a
    // reload changes both entries.
    EXPECT_EQ(screen().items[1].countText, "18") << "the ammunition left";
    EXPECT_EQ(screen().mode, InventoryMode::Actions);
    // The clip already holds its 12 rounds, so a second reload is refused although 18 are still
    // carried.
    chooseAction(InventoryAction::Reload);
    EXPECT_EQ(takeSounds(), (Sounds{2})) << "the clip is full";
    EXPECT_EQ(screen().messageText, " ");

    screen().itemSelection = 2;
    viewer.setInventoryMode(InventoryMode::Actions);
    chooseAction(InventoryAction::Equip);
    EXPECT_EQ(takeSounds(), (Sounds{2})) << "no row for the weapon";
}

TEST_F(InventoryGame, ExamineShowsTheItemsDescriptionReadOnce)
{
    kit::ScreenWriter item;
    // The first text is the description. The second holds the pick-up sentences for one and for
    // several, divided by a bar, and the short name "revolver" checked below comes from it.
    item.text("A plain revolver.").text("You take a revolver.|You take %d revolvers.");
    game.write("item/IT3D_2", item.file());
    inventory().items = {{kPlainItem, 1}};
    openActionsOf(kPlainItem, kWeaponCategory);
    chooseAction(InventoryAction::Examine);
    EXPECT_EQ(takeSounds(), (Sounds{0}));
    EXPECT_EQ(screen().mode, InventoryMode::Message);
    EXPECT_EQ(screen().examineText, "A plain revolver.");
    EXPECT_EQ(viewer.inventoryModelView.angles, (std::array<float, 3>{0.0f, 1.4f, 0.0f}));
    EXPECT_EQ(viewer.inventoryModelView.scale, 1.0f);
    EXPECT_EQ(viewer.itemTexts(kPlainItem).name, "revolver");

    // Removing the file shows that the texts are kept after the first read: another read would
    // find nothing.
    std::filesystem::remove(game.path() / "item" / "IT3D_2");
    EXPECT_EQ(viewer.itemTexts(kPlainItem).title, "A plain revolver.") << "kept for the run";
    // An item without a file gets empty texts and a name made from its number, so there is still
    // something to show. A negative id is treated in the same way.
    const ItemTexts missing = viewer.itemTexts(77);
    EXPECT_EQ(missing, (ItemTexts{"", "", "", "Item 77"}));
    EXPECT_EQ(viewer.itemTexts(-3).name, "Item -3");
}

TEST_F(InventoryGame, ReadOpensTheItemsBookAndTheNotebookRowTheNotes)
{
    kit::writeBookScreen(game, "book/diary", std::vector<std::string>{"first page"});
    kit::writeBookScreen(game, "INT/ntbk2", std::vector<std::string>{"a note"}); // the first hero's
    inventory().items = {{kDocument, 1}};
    openActionsOf(kDocument, kDocumentCategory);
    chooseAction(InventoryAction::Read);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Book);
    EXPECT_FALSE(viewer.book.isNotebook);
    EXPECT_EQ(viewer.book.pages.size(), 1u);
    // Closing it goes back to the actions with the inventory's backdrop.
    viewer.handleMenuKey(-1, false, true);
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Inventory);
    EXPECT_EQ(screen().mode, InventoryMode::Actions);
    // The renderer must get back the inventory's backdrop and atlas along with the screen type, or
    // the inventory would be drawn with whatever the book left there.
    EXPECT_TRUE(rendererState().picture.basePixels == screen().backdrop);
    EXPECT_EQ(rendererState().overlayAtlas.height, screen().atlas.height);
    EXPECT_TRUE(rendererState().overlayAtlas.pixels == screen().atlas.pixels);

    // A fresh opening starts on row 0, so two Downs reach the notebook. With its file written,
    // accept makes only sound 0; in the mode table, where the file is absent, the refusal sound 2
    // follows.
    open();
    press(kDown);
    press(kDown);
    sounds.clear();
    accept();
    EXPECT_EQ(takeSounds(), (Sounds{0}));
    EXPECT_EQ(viewer.menu.screenType, ScreenType::Book);
    EXPECT_TRUE(viewer.book.isNotebook);
}

TEST_F(InventoryGame, ExamineLoadsTheItemsModelAndOpeningHandsItsTexturesAgain)
{
    inventory().items = {{kPlainItem, 1}};
    openActionsOf(kPlainItem, kWeaponCategory);
    chooseAction(InventoryAction::Examine);
    EXPECT_EQ(viewer.modelSlots[kExamineSlot].itemId, kPlainItem);
    // Set by hand, as no frame is drawn here. It stands for a model still being shown when the
    // screen closes.
    viewer.shownItemModel = static_cast<std::int32_t>(kExamineSlot);
    viewer.leaveInventory();
    open();
    // Opening must forget both the shown model and the item loaded in the slot. If either stayed,
    // the same item could be taken for ready without its textures being handed over again.
    EXPECT_EQ(viewer.shownItemModel, -1);
    EXPECT_EQ(viewer.modelSlots[kExamineSlot].itemId, -1);
}

TEST_F(InventoryGame, LeavingChoosesTheHandByTheItemsCarried)
{
    // Replaces the hero's variants with five, so that the hands expected below, up to index 4,
    // exist.
    viewer.heroes[0].handVariants.clear();
    for (const char* name : {"hero/hand0", "hero/hand1", "hero/hand2", "hero/hand3", "hero/hand4"}) {
        ModelVariant variant;
        variant.name = name;
        viewer.heroes[0].handVariants.push_back(variant);
    }
    struct Case {
        Items carried;
        std::uint64_t hand;
    };
    // With nothing carried the hand is 1. Item 127 alone gives 4, but together with 85 it gives 3,
    // so the choice depends on the combination. The hand is chosen on leaving, after the carried
    // items were set.
    const Case cases[] = {
        {{}, 1},
        {{{79, 1}, {85, 1}}, 1},
        {{{85, 1}, {127, 1}}, 3},
        {{{127, 1}}, 4},
    };
    for (const Case& c : cases) {
        inventory().items = c.carried;
        open();
        back();
        EXPECT_EQ(takeSounds(), (Sounds{InventorySound::Leave}));
        EXPECT_EQ(viewer.menu.screenType, ScreenType::Playing);
        EXPECT_EQ(viewer.heroes[0].currentHand, c.hand);
    }
    const auto messages = newMessages();
    // One message for each of the four cases, so no case closes the screen twice or without a
    // message.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "inventory closed"), 4);
}

TEST_F(InventoryGame, TheSaveDialogSavesIntoAFreeSlotAndShowsTheResult)
{
    inventory().items = {{kSaveItem, 5}};
    openActionsOf(kSaveItem);
    chooseAction(InventoryAction::Use);
    EXPECT_EQ(screen().mode, InventoryMode::Dialog);
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    // A reference, so the checks below follow the dialog as it goes from the slot list to the
    // result.
    const InventoryDialog& dialog = screen().dialog;
    ASSERT_EQ(dialog.lines.size(), 4u);
    EXPECT_EQ(dialog.usedCount, 0);
    EXPECT_EQ(dialog.title, kit::inventoryText(59));
    press(kUp);
    EXPECT_EQ(dialog.selected, 3) << "Up wraps";
    press(kDown);
    EXPECT_EQ(dialog.selected, 0);
    EXPECT_EQ(takeSounds(), (Sounds{3, 3}));
    // The selected slot is free, so this one accept saves at once, without the overwrite question.
    accept();
    EXPECT_EQ(takeSounds(), (Sounds{0}));
    EXPECT_EQ(dialog.state, InventoryDialog::ResultShown);
    EXPECT_TRUE(dialog.lines.empty());
    EXPECT_EQ(dialog.texts, (std::array<std::string, 2>{kit::inventoryText(36), kit::inventoryText(37)}));
    EXPECT_EQ(dialog.chosenSlot, 0);
    EXPECT_TRUE(std::filesystem::exists(saveFile("save00")));
    // The save costs one save item, from 5 to 4.
    EXPECT_EQ(inventory().items, (Items{{kSaveItem, 4}}));
    press(kDown);
    EXPECT_TRUE(takeSounds().empty()) << "the result does not move";
    // The result stays until it is confirmed; this accept closes the dialog and returns to the
    // grid with the new count.
    accept();
    EXPECT_EQ(takeSounds(), (Sounds{1}));
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    EXPECT_EQ(screen().items, (std::vector<InventoryListEntry>{{kSaveItem, 4, "4"}}));

    SaveGame saved;
    // Reads the file back, so the label is checked as stored and not as held in the dialog.
    ASSERT_TRUE(readSaveGame("save00", saved));
    EXPECT_EQ(saved.label, "Harrowell " + kit::inventoryText(68 + 1));
}

TEST_F(InventoryGame, TheOverwriteQuestionWrapsAndItsFirstAnswerCancels)
{
    SaveGame old;
    old.label = "old";
    // The save must exist before the dialog opens, because the slot list is filled at that moment.
    // It then appears as the first line, under its own label.
    ASSERT_TRUE(writeSaveGame("save00", old));
    const std::vector<std::uint8_t> oldBytes = kit::readWholeFile(saveFile("save00"));
    inventory().items = {{kSaveItem, 2}};
    openActionsOf(kSaveItem);
    chooseAction(InventoryAction::Use);
    InventoryDialog& dialog = screen().dialog;
    ASSERT_EQ(dialog.usedCount, 1);
    EXPECT_EQ(dialog.lines.front(), "old");
    sounds.clear();
    accept();
    EXPECT_EQ(dialog.state, InventoryDialog::OverwriteQuestion);
    EXPECT_EQ(dialog.chosenSlot, 0);
    // The question reuses the dialog's lines for its two answers: index 0 cancels and index 1
    // overwrites. It starts on 0, so accepting twice in a row by mistake does not replace a save.
    EXPECT_EQ(dialog.lines, (std::vector<std::string>{kit::inventoryText(49), kit::inventoryText(50)}));
    EXPECT_EQ(dialog.texts, (std::array<std::string, 2>{kit::inventoryText(35), ""}));
    EXPECT_EQ(dialog.title, kit::inventoryText(59));
    EXPECT_EQ(dialog.selected, 0);
    // With two answers each key moves to the other one, so Down and Up both wrap after one step.
    press(kDown);
    EXPECT_EQ(dialog.selected, 1);
    press(kDown);
    EXPECT_EQ(dialog.selected, 0);
    press(kUp);
    EXPECT_EQ(dialog.selected, 1);
    press(kUp);
    EXPECT_EQ(dialog.selected, 0);
    sounds.clear();
    accept();
    EXPECT_EQ(takeSounds(), (Sounds{4}));
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    // Cancelling must leave the file as it was byte for byte, and the save item is not used up
    // either.
    EXPECT_EQ(kit::readWholeFile(saveFile("save00")), oldBytes);
    EXPECT_EQ(inventory().items, (Items{{kSaveItem, 2}}));

    // The second answer overwrites.
    screen().itemSelection = 0;
    viewer.setInventoryMode(InventoryMode::Actions);
    chooseAction(InventoryAction::Use);
    // Accept on the used slot brings the question, Down moves to the second answer, and the next
    // accept writes.
    accept();
    press(kDown);
    accept();
    EXPECT_EQ(dialog.state, InventoryDialog::ResultShown);
    EXPECT_EQ(dialog.chosenSlot, 0);
    EXPECT_NE(kit::readWholeFile(saveFile("save00")), oldBytes);
    EXPECT_EQ(inventory().items, (Items{{kSaveItem, 1}}));
}

TEST_F(InventoryGame, BackFromTheSlotListReturnsToTheItems)
{
    inventory().items = {{kSaveItem, 5}};
    openActionsOf(kSaveItem);
    chooseAction(InventoryAction::Use);
    sounds.clear();
    back();
    EXPECT_EQ(takeSounds(), (Sounds{4}));
    EXPECT_EQ(screen().mode, InventoryMode::Items);
    // Going back from the slot list writes no file.
    EXPECT_FALSE(std::filesystem::exists(saveFile("save00")));
}

TEST_F(InventoryGame, SavingUsesUpOneSaveItemAndAFailedSaveGivesItBack)
{
    // Opened only for its loaded screen, which saveFromInventory is given; the dialog is a
    // separate one made for each case.
    viewer.openInventory();
    struct Case {
        const char* what;
        Items carried;
        // A folder with the name of the save file makes the write fail, which stands in for a disk
        // error.
        bool folderInTheWay;
        Items after;
    };
    const Case cases[] = {
        {"one save item", {{1, 1}, {kSaveItem, 1}, {3, 1}}, false, {{1, 1}, {3, 1}}},
        {"no save item", {{1, 1}}, false, {{1, 1}}},
        {"five", {{kSaveItem, 5}}, false, {{kSaveItem, 4}}},
        {"a failed save with three", {{kSaveItem, 3}}, true, {{kSaveItem, 3}}},
        {"a failed save with the last one", {{1, 1}, {kSaveItem, 1}, {3, 1}}, true, {{1, 1}, {kSaveItem, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left. remove_all is used because the path may be a folder
        // or a file, and it accepts a path that does not exist.
        std::filesystem::remove_all(saveFile("save07"));
        std::filesystem::remove_all(saveFile("save07").string() + ".tmp");
        if (c.folderInTheWay)
            std::filesystem::create_directory(saveFile("save07"));
        inventory().items = c.carried;
        InventoryDialog dialog;
        // Filled so that the check below shows the lines being cleared, whether the save succeeds
        // or fails.
        dialog.lines = {"a", "b"};
        saveFromInventory(viewer, dialog, screen().screen, 7);
        // After a failure the item must return to its old place: the last save item goes back
        // between 1 and 3, not to the end. A missing save item does not prevent saving.
        EXPECT_EQ(inventory().items, c.after);
        EXPECT_TRUE(dialog.lines.empty());
        EXPECT_EQ(dialog.state, InventoryDialog::ResultShown);
        if (c.folderInTheWay) {
            EXPECT_EQ(dialog.texts, (std::array<std::string, 2>{kit::inventoryText(61), ""}));
            EXPECT_EQ(dialog.chosenSlot, -1);
            EXPECT_TRUE(std::filesystem::is_directory(saveFile("save07")));
        } else {
            EXPECT_EQ(dialog.texts, (std::array<std::string, 2>{kit::inventoryText(36), kit::inventoryText(37)}));
            EXPECT_EQ(dialog.chosenSlot, 7);
            SaveGame saved;
            ASSERT_TRUE(readSaveGame("save07", saved));
            // The file must hold the inventory after the item was used up, so the item is taken
            // before writing. That order is why a failed save has to give it back; otherwise
            // loading would restore the item just spent.
            EXPECT_EQ(saved.progress.inventory.items, c.after) << "the save holds what is left";
        }
    }
}

TEST_F(InventoryGame, AFailedSaveKeepsTheOldSavesBytes)
{
    SaveGame old;
    old.label = "old";
    ASSERT_TRUE(writeSaveGame("save03", old));
    const std::vector<std::uint8_t> oldBytes = kit::readWholeFile(saveFile("save03"));
    // A folder in place of the temporary file makes the write fail at that step, so save03 itself
    // must not have been touched yet.
    std::filesystem::create_directory(saveFile("save03").string() + ".tmp");
    viewer.openInventory();
    inventory().items = {{kSaveItem, 3}};
    InventoryDialog dialog;
    saveFromInventory(viewer, dialog, screen().screen, 3);
    EXPECT_EQ(dialog.texts[0], kit::inventoryText(61));
    EXPECT_EQ(kit::readWholeFile(saveFile("save03")), oldBytes);
    EXPECT_EQ(inventory().items, (Items{{kSaveItem, 3}}));

    // A slot beyond the sixteen writes nothing.
    for (const std::int32_t slot : {-1, 16, 99}) {
        // Slots run from 0 to 15. The values just outside both ends and one far beyond are refused
        // without using up a save item.
        saveFromInventory(viewer, dialog, screen().screen, slot);
        EXPECT_EQ(dialog.chosenSlot, -1) << slot;
        EXPECT_EQ(inventory().items, (Items{{kSaveItem, 3}})) << slot;
    }
}

TEST_F(InventoryGame, AFrameOfTheOpenScreenAllocatesNothingOnceWarm)
{
    inventory().items = {{kPlainItem, 1}, {kWeaponItem, 1}, {kFilledItem, 100}};
    viewer.openInventory();
    press(kRight);
    accept();
    // A message, its time and the sweep are set so that the measured frames include their drawing
    // as well as the grid's.
    screen().messageText = "a timed message of some words";
    screen().messageTime = 5000.0f;
    screen().sweep = 200;
    // The first frame may allocate while its buffers grow to the needed size; running it before
    // the counter is created keeps that out of the count.
    screen().tick(16.7f);
    screen().buildDrawList();
    const kit::AllocationCount allocations;
    for (int frame = 0; frame < 10; ++frame) {
        screen().tick(16.7f);
        screen().buildDrawList();
    }
    EXPECT_EQ(allocations.count(), 0u);
    // Guards the check above: a frame that draws nothing would also allocate nothing.
    EXPECT_FALSE(screen().frame.quads.empty());
}

} // namespace
} // namespace duskward
