#pragma once
// What the hero carries. The `Inventory` lives inside the `ProgressState` (and so inside the
// level-script player) and is saved with it: the item kinds with their counts in the order they
// were first taken, the item taken last, the ids of the texts the hero has noted, and the rounds
// loaded in each weapon.
//
// Taking an item follows the game's item rules (`addItem`): the save item (126) comes in fives;
// the healing items 26 and 151 arrive as four when none is carried; item 124 refills item 90 by
// 33 up to 100 and is not kept itself; item 90 is always full (100); item 119 adds plainly; any
// other item is looked up in the current hero's weapon rows: an ammunition item counts in rounds
// (a box's rounds per item), a weapon item loads its weapon's clip full. Taking is limited to 83
// kinds; a game loaded from a save may hold more, and everything else still works on them.
//
// Counts are computed in 64 bits and held at the 32-bit limits: a count never wraps, however
// many items a script gives.
#include "data/actor_tables.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace duskward {

struct ItemCount {
    std::int32_t item = 0;
    std::int32_t count = 0;

    bool operator==(const ItemCount&) const = default;
};

// Item ids that the game's rules single out.
inline constexpr std::int32_t kHealingItem = 26;      // arrives as 4; heals
inline constexpr std::int32_t kFirstAidItem = 114;    // heals; its entry goes with the last one
inline constexpr std::int32_t kSecondHealingItem = 151; // arrives as 4; heals
inline constexpr std::int32_t kFilledItem = 90;       // always full: 100
inline constexpr std::int32_t kRefillItem = 124;      // adds 33 to item 90, up to 100
inline constexpr std::int32_t kPlainItem = 119;       // adds its count, whatever the weapon rows say
inline constexpr std::int32_t kSaveItem = 126;        // comes in fives
// Taking items makes no more kinds than this.
inline constexpr std::size_t kInventoryKindLimit = 83;

struct Inventory {
    // At most 83 kinds are made by taking items; a loaded save may hold more. A count may be 0.
    std::vector<ItemCount> items;
    std::int32_t chosen = -1; // the item taken last
    std::vector<std::int32_t> noted;
    // Weapon number -> rounds loaded; an absent weapon has none.
    std::map<std::int32_t, std::int32_t> clips;

    // Takes `count` of an item under the game's rules (the top of this file); `weaponRows` are
    // the current hero's (`ScriptPlayer::heroWeapons`), walked in table order. A new kind beyond
    // the 83rd is refused silently: nothing changes, `chosen` neither.
    void addItem(std::int32_t item, std::int32_t count, std::span<const WeaponTableRow> weaponRows);
    // Removes the item's first entry; the others keep their order.
    void removeItem(std::int32_t item);
    // Whether the hero has an entry of the item, also one with count 0.
    bool hasItem(std::int32_t item) const;
    // The count of the item's first entry; 0 when the hero does not carry it. Makes no entry.
    std::int32_t itemCount(std::int32_t item) const;
    // Sets the count of the item's first entry. Without an entry nothing happens (none is made),
    // and a count of 0 keeps the entry.
    void setItemCount(std::int32_t item, std::int32_t count);
    // Appends a text id unless it is noted already.
    void addNoted(std::int32_t id);
    // The rounds loaded in a weapon; 0 for a weapon without an entry (none is made).
    std::int32_t loadedRounds(std::int32_t weapon) const;
    // The rounds loaded in a weapon, for changing them: a weapon without an entry gets one with 0.
    std::int32_t& clip(std::int32_t weapon);

    bool operator==(const Inventory&) const = default;
};

} // namespace duskward
