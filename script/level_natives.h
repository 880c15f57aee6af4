#pragma once
// The native table of the level scripts: 203 slots, filled group by group as the natives of each
// group (flow and requests, the world and the level's things, sound and music) are written. A
// native number with an empty slot, or at or past slot 203, goes to the player's fallback, which
// counts it among the missing natives and lets the script go on.
#include "script/script_player.h"

#include <array>
#include <cstdint>
#include <span>

namespace duskward {

// One native of a group, at its slot.
struct LevelNativeRow {
    std::int32_t slot = 0;
    NativeFunction function = nullptr;
};

// The slots that the game's scripts know without a native behind them; they stay empty, so that
// the scripts' calls of them go to the fallback.
inline constexpr std::array<std::int32_t, 39> kEmptyLevelNativeSlots = {
    5,   12,  18,  46,  56,  59,  62,  64,  73,  80,  91,  99,  100, 101, 103, 106, 119, 120, 122, 123,
    134, 136, 146, 147, 150, 151, 152, 153, 159, 167, 169, 170, 172, 176, 178, 183, 187, 189, 191,
};

// The groups of natives. Flow, progress and requests: waits, entries and timers, the progress's
// level bytes, story bits and radio queue, requests to the world and the screens, the inventory.
std::span<const LevelNativeRow> flowNativeRows();

// The slots filled from the groups of rows in order (a later row of a slot wins; rows outside the
// table and rows at the slots that stay empty are left out).
std::array<NativeFunction, kLevelNativeSlotCount>
buildLevelNativeSlots(std::span<const std::span<const LevelNativeRow>> groups);

// The level scripts' table, built once.
const std::array<NativeFunction, kLevelNativeSlotCount>& levelNativeSlots();

} // namespace duskward
