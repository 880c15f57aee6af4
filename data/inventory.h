#pragma once
// What the hero carries. The `Inventory` lives inside the `ProgressState` (and so inside the
// level-script player) and is saved with it: the item kinds with their counts in the order they
// were first taken, the item taken last, the ids of the texts the hero has noted, and the rounds
// loaded in each weapon.
#include <cstdint>
#include <map>
#include <vector>

namespace duskward {

struct ItemCount {
    std::int32_t item = 0;
    std::int32_t count = 0;

    bool operator==(const ItemCount&) const = default;
};

struct Inventory {
    // At most 83 kinds are made by taking items; a loaded save may hold more. A count may be 0.
    std::vector<ItemCount> items;
    std::int32_t chosen = -1; // the item taken last
    std::vector<std::int32_t> noted;
    // Weapon number -> rounds loaded; an absent weapon has none.
    std::map<std::int32_t, std::int32_t> clips;

    // The count of the item's first entry; 0 when the hero does not carry it.
    std::int32_t itemCount(std::int32_t item) const
    {
        for (const ItemCount& entry : items)
            if (entry.item == item)
                return entry.count;
        return 0;
    }
    // The rounds loaded in a weapon; 0 for a weapon without an entry (none is made).
    std::int32_t loadedRounds(std::int32_t weapon) const
    {
        const auto found = clips.find(weapon);
        return found == clips.end() ? 0 : found->second;
    }

    bool operator==(const Inventory&) const = default;
};

} // namespace duskward
