/*
 * Keeps the carried items as a plain list searched from the front, so with duplicate kinds in the
 * list the first entry is the one read or changed. `addItem` settles which entry and what amount
 * apply before it adds, and it is the method that makes entries and sets `chosen`. Loaded rounds
 * live apart in `clips`: taking a weapon fills them, but removing its item leaves them and
 * `chosen` as they were.
 */
#include "data/inventory.h"

#include <algorithm>
#include <limits>

namespace duskward {
namespace {

constexpr std::int32_t kFilledCount = 100;
constexpr std::int64_t kRefillAmount = 33;
constexpr std::int64_t kSaveItemsPerCount = 5;
constexpr std::int64_t kHealingItemsOnFirstTake = 4;

// A 64-bit amount held at the limits of a 32-bit count.
std::int32_t saturate(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                               std::numeric_limits<std::int32_t>::max()));
}

// The item's first entry, or the end of the entries.
template <class Items>
auto findItem(Items& items, std::int32_t item)
{
    return std::find_if(items.begin(), items.end(), [item](const ItemCount& entry) { return entry.item == item; });
}

} // namespace

void Inventory::addItem(std::int32_t item, std::int32_t count, std::span<const WeaponTableRow> weaponRows)
{
    // Returns before `chosen` is set and makes no entry; without item 90 the refill is lost. A
    // count of 80 becomes 100, not 113.
    if (item == kRefillItem) {
        const auto filled = findItem(items, kFilledItem);
        if (filled != items.end() && filled->count != kFilledCount)
            filled->count = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::int64_t{filled->count} + kRefillAmount, kFilledCount));
        return;
    }

    auto entry = findItem(items, item);
    if (entry == items.end()) {
        if (items.size() >= kInventoryKindLimit)
            return;
        items.push_back({item, 0});
        // Adding may move the list's storage, which makes the old iterator unusable.
        entry = items.end() - 1;
    }

    std::int32_t amount = item == kSaveItem ? saturate(count * kSaveItemsPerCount) : count;
    // Also holds for an entry that has run down to 0; the count asked for is then ignored.
    if ((item == kHealingItem || item == kSecondHealingItem) && entry->count == 0)
        amount = static_cast<std::int32_t>(kHealingItemsOnFirstTake);
    chosen = item;

    if (item == kFilledItem) {
        entry->count = kFilledCount;
        return;
    }
    if (item != kPlainItem) {
        for (const WeaponTableRow& row : weaponRows) {
            if (row.ammunitionItem == item) {
                // Two boxes of 12 rounds add 24. The walk stops here, as a second row with the
                // same ammunition would multiply the amount again.
                amount = saturate(std::int64_t{amount} * row.boxRounds);
                break;
            }
            // The walk goes on after a match, so a weapon item shared by several rows can load
            // more than one clip. The clip is set, not added to.
            if (row.weaponItem == item)
                clip(row.number) = row.clipRounds;
        }
    }
    entry->count = saturate(std::int64_t{entry->count} + amount);
}

void Inventory::removeItem(std::int32_t item)
{
    const auto entry = findItem(items, item);
    if (entry != items.end())
        items.erase(entry);
}

bool Inventory::hasItem(std::int32_t item) const
{
    return findItem(items, item) != items.end();
}

std::int32_t Inventory::itemCount(std::int32_t item) const
{
    const auto entry = findItem(items, item);
    return entry == items.end() ? 0 : entry->count;
}

void Inventory::setItemCount(std::int32_t item, std::int32_t count)
{
    const auto entry = findItem(items, item);
    if (entry != items.end())
        entry->count = count;
}

void Inventory::addNoted(std::int32_t id)
{
    if (std::find(noted.begin(), noted.end(), id) == noted.end())
        noted.push_back(id);
}

std::int32_t Inventory::loadedRounds(std::int32_t weapon) const
{
    const auto found = clips.find(weapon);
    return found == clips.end() ? 0 : found->second;
}

std::int32_t& Inventory::clip(std::int32_t weapon)
{
    return clips.try_emplace(weapon, 0).first->second;
}

} // namespace duskward
