// Using an item from the inventory screen: the healing items heal the hero; any other item is
// offered to the zone the hero stands in, whose item script decides what the item does there.
#include "world/viewer.h"

#include <algorithm>
#include <array>

namespace duskward {
namespace {

constexpr std::int32_t kFullLife = 100;
constexpr std::int64_t kHealing = 50;
constexpr std::array<std::int32_t, 3> kHealingItems{kHealingItem, kFirstAidItem, kSecondHealingItem};
// A zone with this flag takes any item; others take only their accepted ones.
constexpr std::int32_t kZoneTakesAnyItem = 4;

bool zoneTakes(const ZoneRow& row, std::int32_t item)
{
    if ((row.flags & kZoneTakesAnyItem) != 0)
        return true;
    return std::any_of(row.acceptedItems.begin(), row.acceptedItems.end(),
                       [item](std::int32_t accepted) { return accepted >= 0 && accepted == item; });
}

// Heals the hero with one of a healing item. The game would also heal with none left and count
// the item down to -1; here an item the hero has none of is refused.
bool heal(ProgressState& progress, std::int32_t item)
{
    Inventory& inventory = progress.inventory;
    const std::int32_t count = inventory.itemCount(item);
    if (progress.life >= kFullLife || count < 1)
        return false;
    const std::int64_t healed = std::int64_t{progress.life} + kHealing;
    progress.life = static_cast<std::int32_t>(std::min<std::int64_t>(healed, kFullLife));
    inventory.setItemCount(item, count - 1);
    // The first-aid item goes with its last one; the others keep an entry of 0.
    if (item == kFirstAidItem && count <= 1)
        inventory.removeItem(item);
    return true;
}

} // namespace

bool Viewer::useItem(std::int32_t item)
{
    if (std::find(kHealingItems.begin(), kHealingItems.end(), item) != kHealingItems.end())
        return heal(scripts.progress, item);

    const auto hasItemScript = [this](std::int32_t zone) {
        return zone >= 0 && static_cast<std::size_t>(zone) < level.zoneRows.size() &&
               level.zoneRows[static_cast<std::size_t>(zone)].itemScript != 0;
    };
    const auto zone = std::find_if(activeZones.rbegin(), activeZones.rend(), hasItemScript);
    if (zone == activeZones.rend())
        return false;
    const ZoneRow& row = level.zoneRows[static_cast<std::size_t>(*zone)];
    if (!zoneTakes(row, item) || !heroFacesZone(row))
        return false;
    scripts.usedItem = item;
    scripts.startAt(row.itemScript);
    return true;
}

} // namespace duskward
