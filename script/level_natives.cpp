/*
 * Flattens the groups' rows into one array indexed by native number, built on first use and then
 * shared by all callers.
 */
#include "script/level_natives.h"

namespace duskward {

std::array<NativeFunction, kLevelNativeSlotCount>
buildLevelNativeSlots(std::span<const std::span<const LevelNativeRow>> groups)
{
    // The braces make every slot null, so a number without a row stays empty.
    std::array<NativeFunction, kLevelNativeSlotCount> slots{};
    for (const std::span<const LevelNativeRow> group : groups)
        for (const LevelNativeRow& row : group)
            if (row.slot >= 0 && static_cast<std::size_t>(row.slot) < slots.size())
                slots[static_cast<std::size_t>(row.slot)] = row.function;
    // Runs after the fill, so a row at slot 5, say, is dropped again; the index is unchecked, so
    // listed numbers must stay below kLevelNativeSlotCount.
    for (const std::int32_t slot : kEmptyLevelNativeSlots)
        slots[static_cast<std::size_t>(slot)] = nullptr;
    return slots;
}

const std::array<NativeFunction, kLevelNativeSlotCount>& levelNativeSlots()
{
    // Each group of natives joins this list as it is written.
    static const std::span<const LevelNativeRow> groups[] = {flowNativeRows(), worldNativeRows(),
                                                             soundNativeRows()};
    static const std::array<NativeFunction, kLevelNativeSlotCount> slots = buildLevelNativeSlots(groups);
    return slots;
}

} // namespace duskward
