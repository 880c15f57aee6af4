// The inventory's operations: taking items under the game's item rules, and the reads and changes
// of entries, noted texts and clips.
#include "data/inventory.h"

#include "kit/allocation_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {

// Makes failed comparisons show items as {item, count}. GoogleTest finds it by argument-dependent
// lookup, so it has to stay outside the unnamed namespace below.
void PrintTo(const ItemCount& entry, std::ostream* out)
{
    *out << '{' << entry.item << ", " << entry.count << '}';
}

namespace {

using Items = std::vector<ItemCount>;
using Clips = std::map<std::int32_t, std::int32_t>;

// The ends of the 32-bit range, where counts are expected to stop instead of wrapping around.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Weapon 3 (item 40) loads 12 rounds and its ammunition (item 41) comes in boxes of 12; weapon 5
// (item 60) loads 6 and takes ammunition 61 in boxes of 2.
constexpr std::int32_t kPistol = 40;
constexpr std::int32_t kPistolRounds = 41;
constexpr std::int32_t kShotgun = 60;
constexpr std::int32_t kShells = 61;

// Fills the fields by name, so the tables below do not depend on the order in which WeaponTableRow
// declares them. The arguments are number, weapon item, ammunition item, rounds per clip and
// rounds per box.
WeaponTableRow weaponRow(std::int32_t number, std::int32_t weaponItem, std::int32_t ammunitionItem,
                         std::int32_t clipRounds, std::int32_t boxRounds)
{
    WeaponTableRow row;
    row.number = number;
    row.weaponItem = weaponItem;
    row.ammunitionItem = ammunitionItem;
    row.clipRounds = clipRounds;
    row.boxRounds = boxRounds;
    return row;
}

const std::vector<WeaponTableRow> kHeroRows{weaponRow(3, kPistol, kPistolRounds, 12, 12),
                                            weaponRow(5, kShotgun, kShells, 6, 2)};

// An inventory of `kinds` kinds (ids 1000 and up, one of each) with `chosen` taken last.
Inventory withKinds(std::size_t kinds, std::int32_t chosen)
{
    Inventory inventory;
    // Writes the entries directly and not through addItem, so the limit of 83 kinds does not apply
    // and an inventory of 300 can be set up. With 83 kinds the ids run from 1000 to 1082.
    for (std::size_t i = 0; i < kinds; ++i)
        inventory.items.push_back({1000 + static_cast<std::int32_t>(i), 1});
    inventory.chosen = chosen;
    return inventory;
}

// The arguments of one addItem call. The count is what is asked for, not what is gained: 1 of the
// save item adds 5.
struct Take {
    std::int32_t item;
    std::int32_t count;
};

// One scenario: start from before, make the takes in order with the same weapon rows, then compare
// items, chosen and clips. The order of items matters, as the lists are compared entry by entry.
struct TakeCase {
    std::string name;
    Inventory before;
    std::vector<Take> takes;
    std::vector<WeaponTableRow> rows;
    Items items;         // after the takes
    std::int32_t chosen; // after the takes
    Clips clips;         // after the takes
};

// Sets the state as given, without the rules of addItem, so a test can begin with states such as a
// count of 0, a count above 100 or two entries of one id.
Inventory carrying(Items items, std::int32_t chosen = -1, Clips clips = {})
{
    Inventory inventory;
    inventory.items = std::move(items);
    inventory.chosen = chosen;
    inventory.clips = std::move(clips);
    return inventory;
}

// What a take adds depends on the item: some have fixed rules, ammunition comes in boxes and the
// rest add their count. The item taken becomes chosen, except after a refill or a refused new
// kind, which leave chosen alone.
TEST(InventoryAddItem, TakesItemsByTheGameRules)
{
    // Rows whose items repeat: weapon 1 and weapon 2 share item 50, whose ammunition row lies
    // between them; item 51 is the ammunition of two rows.
    const std::vector<WeaponTableRow> repeating{weaponRow(1, 50, 70, 6, 3), weaponRow(7, 71, 50, 0, 10),
                                                weaponRow(2, 50, 72, 8, 4), weaponRow(8, 73, 51, 0, 5),
                                                weaponRow(9, 74, 51, 0, 7)};
    // A row that takes the plain item as its ammunition and loads with it as its weapon.
    const std::vector<WeaponTableRow> plainRows{weaponRow(4, kPlainItem, kPlainItem, 9, 12)};

    // With the repeating rows, taking 50 loads 6 rounds for weapon 1, then the row of weapon 7
    // matches 50 as ammunition, adds a box of 10 and ends the search, so weapon 2 is not loaded.
    // Taking two of 51 gives 2 * 5 = 10 from the first match, not 14. The refill adds 33 up to a
    // limit of 100: 50 becomes 83 and 80 becomes 100, whatever the count taken.
    const std::vector<TakeCase> cases{
        {"the save item comes in fives", {}, {{kSaveItem, 1}}, {}, {{kSaveItem, 5}}, kSaveItem, {}},
        {"the save item twice gives 10", {}, {{kSaveItem, 1}, {kSaveItem, 1}}, {}, {{kSaveItem, 10}}, kSaveItem, {}},
        {"the save item, 3 of it", {}, {{kSaveItem, 3}}, {}, {{kSaveItem, 15}}, kSaveItem, {}},
        {"item 26 first gives 4, then 5", {}, {{kHealingItem, 1}, {kHealingItem, 1}}, {}, {{kHealingItem, 5}},
         kHealingItem, {}},
        {"item 151 first gives 4 whatever the count", {}, {{kSecondHealingItem, 9}}, {}, {{kSecondHealingItem, 4}},
         kSecondHealingItem, {}},
        {"item 26 at 0 from a save gives 4", carrying({{kHealingItem, 0}}), {{kHealingItem, 7}}, {},
         {{kHealingItem, 4}}, kHealingItem, {}},
        {"item 114 adds its count", {}, {{kFirstAidItem, 1}, {kFirstAidItem, 2}}, {}, {{kFirstAidItem, 3}},
         kFirstAidItem, {}},
        {"item 124 with 90 at 80 fills it to 100", carrying({{kFilledItem, 80}}, 7), {{kRefillItem, 1}}, {},
         {{kFilledItem, 100}}, 7, {}},
        {"item 124 with 90 at 50 adds 33", carrying({{kFilledItem, 50}}, 7), {{kRefillItem, 5}}, {},
         {{kFilledItem, 83}}, 7, {}},
        {"item 124 with 90 at 100 keeps 100", carrying({{kFilledItem, 100}}, 7), {{kRefillItem, 1}}, {},
         {{kFilledItem, 100}}, 7, {}},
        {"item 124 with 90 above 100 from a save brings it to 100", carrying({{kFilledItem, 150}}, 7),
         {{kRefillItem, 1}}, {}, {{kFilledItem, 100}}, 7, {}},
        {"item 124 without 90 changes nothing", carrying({{5, 1}}, 5), {{kRefillItem, 1}}, {}, {{5, 1}}, 5, {}},
        {"item 124 without 90 in a full inventory changes nothing", withKinds(83, 1000), {{kRefillItem, 1}}, {},
         withKinds(83, 1000).items, 1000, {}},
        {"item 90 with any count is full", {}, {{kFilledItem, 3}}, {}, {{kFilledItem, 100}}, kFilledItem, {}},
        {"item 90 with a negative count is full", carrying({{kFilledItem, 40}}), {{kFilledItem, -8}}, {},
         {{kFilledItem, 100}}, kFilledItem, {}},
        {"item 90 is not a weapon's ammunition", {}, {{kFilledItem, 2}}, {weaponRow(6, 80, kFilledItem, 4, 12)},
         {{kFilledItem, 100}}, kFilledItem, {}},
        {"ammunition of box 12 taken twice over adds 24", carrying({{kPistolRounds, 3}}), {{kPistolRounds, 2}},
         kHeroRows, {{kPistolRounds, 27}}, kPistolRounds, {}},
        {"a weapon loads its clip", {}, {{kPistol, 1}}, kHeroRows, {{kPistol, 1}}, kPistol, {{3, 12}}},
        {"a carried weapon loads its clip again", carrying({{kPistol, 1}}, -1, {{3, 1}, {5, 2}}), {{kPistol, 1}},
         kHeroRows, {{kPistol, 2}}, kPistol, {{3, 12}, {5, 2}}},
        {"an item of no row adds its count", {}, {{12, 2}, {12, 3}}, kHeroRows, {{12, 5}}, 12, {}},
        {"the weapon rows before an ammunition row still load", {}, {{50, 1}}, repeating, {{50, 10}}, 50,
         {{1, 6}}},
        {"the first ammunition row counts", {}, {{51, 2}}, repeating, {{51, 10}}, 51, {}},
        {"the plain item ignores the weapon rows", {}, {{kPlainItem, 2}}, plainRows, {{kPlainItem, 2}}, kPlainItem,
         {}},
        {"kinds keep the order they were first taken in", carrying({{5, 1}}),
         {{6, 1}, {5, 1}, {kSaveItem, 1}}, {}, {{5, 2}, {6, 1}, {kSaveItem, 5}}, kSaveItem, {}},
        {"a negative count takes away", carrying({{5, 5}}), {{5, -2}}, {}, {{5, 3}}, 5, {}},
        {"a count of 0 makes an entry of 0", {}, {{5, 0}}, {}, {{5, 0}}, 5, {}},
        {"a negative id is an item like any other", {}, {{-7, 2}}, kHeroRows, {{-7, 2}}, -7, {}},
        {"83 kinds refuse a new kind and keep chosen", withKinds(83, 1004), {{5, 1}}, {}, withKinds(83, 0).items,
         1004, {}},
        {"83 kinds refuse a new weapon without loading it", withKinds(83, 1004), {{kPistol, 1}}, kHeroRows,
         withKinds(83, 0).items, 1004, {}},
        {"82 kinds take an 83rd", withKinds(82, 1004), {{5, 1}}, {}, [] {
             // Builds the expected list in place: the 82 filler kinds, then the new item at the
             // end, since a new kind is appended. This is the last one that fits.
             Items items = withKinds(82, 0).items;
             items.push_back({5, 1});
             return items;
         }(),
         5, {}},
        {"300 kinds from a save refuse a new kind", withKinds(300, 1004), {{5, 1}}, {}, withKinds(300, 0).items,
         1004, {}},
        // Saturation: amounts and sums stop at the 32-bit limits.
        {"a sum stops at the largest count", carrying({{5, kMax - 1}}), {{5, 5}}, {}, {{5, kMax}}, 5, {}},
        {"the largest count twice stays largest", {}, {{5, kMax}, {5, kMax}}, {}, {{5, kMax}}, 5, {}},
        {"the save item's fives stop at the largest count", {}, {{kSaveItem, kMax}}, {}, {{kSaveItem, kMax}},
         kSaveItem, {}},
        {"the save item's fives stop at the smallest count", {}, {{kSaveItem, kMin}}, {}, {{kSaveItem, kMin}},
         kSaveItem, {}},
        {"rounds stop at the largest count", {}, {{kPistolRounds, kMax}}, kHeroRows, {{kPistolRounds, kMax}},
         kPistolRounds, {}},
        {"a negative box takes rounds away", carrying({{kPistolRounds, 20}}), {{kPistolRounds, 3}},
         {weaponRow(3, kPistol, kPistolRounds, 12, -5)}, {{kPistolRounds, 5}}, kPistolRounds, {}},
        {"a negative sum stops at the smallest count", carrying({{5, kMin + 1}}), {{5, -5}}, {}, {{5, kMin}}, 5,
         {}},
        {"the refill stops at 100 from near the largest count", carrying({{kFilledItem, kMax}}),
         {{kRefillItem, 1}}, {}, {{kFilledItem, 100}}, -1, {}},
    };
    for (const TakeCase& c : cases) {
        // Works on a copy, so that c.before is still there to compare the noted texts with.
        Inventory inventory = c.before;
        for (const Take& take : c.takes)
            inventory.addItem(take.item, take.count, c.rows);
        EXPECT_EQ(inventory.items, c.items) << c.name;
        EXPECT_EQ(inventory.chosen, c.chosen) << c.name;
        EXPECT_EQ(inventory.clips, c.clips) << c.name;
        // Taking items must leave the noted texts as they were, in every case.
        EXPECT_EQ(inventory.noted, c.before.noted) << c.name;
    }
}

// The limit of 83 holds back new kinds only. Ids 1082 and 1299 are the last entries of their
// inventories, so the search has to cover the whole list, even past 83: 1 + 2 = 3 and 1 + 4 = 5.
TEST(InventoryAddItem, WithAFullInventoryACarriedKindStillGains)
{
    Inventory inventory = withKinds(83, 1004);
    inventory.addItem(1082, 2, kHeroRows);
    EXPECT_EQ(inventory.items.size(), 83u);
    EXPECT_EQ(inventory.itemCount(1082), 3);
    EXPECT_EQ(inventory.chosen, 1082);

    Inventory loaded = withKinds(300, 1004);
    loaded.addItem(1299, 4, kHeroRows);
    EXPECT_EQ(loaded.items.size(), 300u);
    EXPECT_EQ(loaded.itemCount(1299), 5);
    EXPECT_EQ(loaded.chosen, 1299);
}

// Items before and after one operation. The tests that use it apply the operation to item 5, so
// the other ids in the lists are bystanders that must not change.
struct EntryCase {
    std::string name;
    Items before;
    Items after;
};

// Only one entry goes, even when the id occurs twice: {5, 1}, {6, 2}, {5, 3} leaves {6, 2}, {5,
// 3}. An id that is not there changes nothing.
TEST(InventoryEntries, RemoveItemTakesTheFirstEntryOnlyAndKeepsTheOrder)
{
    const std::vector<EntryCase> cases{
        {"the only entry", {{5, 2}}, {}},
        {"the middle entry", {{4, 1}, {5, 2}, {6, 3}}, {{4, 1}, {6, 3}}},
        {"the first of two entries of one id", {{5, 1}, {6, 2}, {5, 3}}, {{6, 2}, {5, 3}}},
        {"an entry of count 0", {{5, 0}, {6, 1}}, {{6, 1}}},
        {"no entry", {{4, 1}, {6, 3}}, {{4, 1}, {6, 3}}},
        {"an empty inventory", {}, {}},
    };
    for (const EntryCase& c : cases) {
        Inventory inventory = carrying(c.before, 5);
        inventory.removeItem(5);
        EXPECT_EQ(inventory.items, c.after) << c.name;
        // chosen still names item 5 after its entry is gone; removeItem does not reset it, so a
        // caller cannot take chosen as proof that the item is carried.
        EXPECT_EQ(inventory.chosen, 5) << c.name;
    }
}

// Replaces the count and does not add to it. An id without an entry is ignored, so a new item has
// to come in through addItem.
TEST(InventoryEntries, SetItemCountChangesTheFirstEntryAndMakesNone)
{
    const std::vector<EntryCase> cases{
        {"an entry", {{4, 1}, {5, 2}}, {{4, 1}, {5, 9}}},
        {"the first of two entries of one id", {{5, 1}, {5, 3}}, {{5, 9}, {5, 3}}},
        {"no entry", {{4, 1}}, {{4, 1}}},
    };
    for (const EntryCase& c : cases) {
        Inventory inventory = carrying(c.before);
        inventory.setItemCount(5, 9);
        EXPECT_EQ(inventory.items, c.after) << c.name;
    }

    Inventory inventory = carrying({{5, 2}});
    // Neither 0 nor a negative count removes the entry or is corrected; removal is left to
    // removeItem.
    inventory.setItemCount(5, 0);
    EXPECT_EQ(inventory.items, (Items{{5, 0}})) << "a count of 0 keeps the entry";
    inventory.setItemCount(5, -3);
    EXPECT_EQ(inventory.items, (Items{{5, -3}}));
}

TEST(InventoryEntries, HasItemAndItemCountReadTheFirstEntryWithoutMakingOne)
{
    // Being const, it lets only const methods be called. Item 6 has two entries, so a count of 4,
    // and not 7 or 11, shows that the first one is read and nothing is summed.
    const Inventory inventory = carrying({{5, 0}, {6, 4}, {6, 7}, {-2, 1}});
    EXPECT_TRUE(inventory.hasItem(5)) << "an entry of count 0";
    EXPECT_TRUE(inventory.hasItem(6));
    EXPECT_TRUE(inventory.hasItem(-2));
    EXPECT_FALSE(inventory.hasItem(7));
    // Items 5 and 7 both give a count of 0, although only 5 has an entry; hasItem is what tells
    // them apart.
    EXPECT_EQ(inventory.itemCount(5), 0);
    EXPECT_EQ(inventory.itemCount(6), 4);
    EXPECT_EQ(inventory.itemCount(-2), 1);
    EXPECT_EQ(inventory.itemCount(7), 0);
    EXPECT_EQ(inventory.items.size(), 4u);
}

// Ids keep the order in which they were first added, and a repeat does not move one to the end.
// Negative ids and 0 are stored like any others.
TEST(InventoryEntries, AddNotedAppendsEachIdOnce)
{
    Inventory inventory;
    for (const std::int32_t id : {7, 3, 7, -1, 3, -1, 0})
        inventory.addNoted(id);
    EXPECT_EQ(inventory.noted, (std::vector<std::int32_t>{7, 3, -1, 0}));
}

// loadedRounds is the plain read and gives 0 for an unknown weapon. clip returns a reference into
// the map and so has to create the missing entry, which then shows in comparisons of clips.
TEST(InventoryClips, LoadedRoundsReadsWithoutMakingAnEntryAndClipMakesOneWith0)
{
    Inventory inventory;
    inventory.clips = {{3, 12}};
    EXPECT_EQ(inventory.loadedRounds(3), 12);
    EXPECT_EQ(inventory.loadedRounds(5), 0);
    EXPECT_EQ(inventory.clips, (Clips{{3, 12}}));

    EXPECT_EQ(inventory.clip(5), 0);
    EXPECT_EQ(inventory.clips, (Clips{{3, 12}, {5, 0}}));
    // Both changes go through the returned reference: 12 - 2 leaves 10 for weapon 3, and weapon -1
    // is created and then set to 4. The map is ordered by key, so -1 comes first.
    inventory.clip(3) -= 2;
    inventory.clip(-1) = 4;
    EXPECT_EQ(inventory.clips, (Clips{{-1, 4}, {3, 10}, {5, 0}}));
}

TEST(InventoryReads, CountsAndLoadedRoundsAllocateNothing)
{
    Inventory inventory = withKinds(300, 1004);
    inventory.clips = {{1, 6}, {3, 12}, {5, 2}};
    // Created after the inventory is filled, so the allocations of the setup are not counted.
    const kit::AllocationCount allocations;
    std::int64_t sum = 0;
    for (std::int32_t i = 0; i < 100; ++i)
        sum += inventory.itemCount(1000 + i) + inventory.loadedRounds(i) + (inventory.hasItem(i) ? 1 : 0);
    EXPECT_EQ(allocations.count(), 0u);
    // Checks that the reads returned real values: 100 entries of count 1, then 6, 12 and 2 rounds
    // for weapons 1, 3 and 5. hasItem adds nothing, as ids 0 to 99 are not carried.
    EXPECT_EQ(sum, 100 + 6 + 12 + 2);
}

} // namespace
} // namespace duskward
