#pragma once
// The slots of the level scripts' native table as the game groups them: the natives of flow,
// progress and requests, those of the world, the hero and the level's things, those of sound and
// music, and the slots the game leaves empty (kEmptyLevelNativeSlots). Together they cover the 203
// slots once each. A group joins kLandedNativeGroups when its rows join `levelNativeSlots()`: the
// whole-table check then asks that every slot of it is filled, and the hostile sweep checks it.
#include "script/level_natives.h"

#include <array>
#include <cstdint>
#include <span>

namespace duskward::scripttest {

inline constexpr std::array<std::int32_t, 86> kFlowNativeSlots = {
    // Flow, entries and timers.
    0, 29, 41, 49, 50, 54, 55, 57, 58, 83, 114, 157, 186, 188, 200, 201, 28, 30, 43, 75, 20, 90, 138, 139, 140,
    141, 142, 143, 144, 145, 137, 88, 89, 14, 15, 6, 7, 155,
    // Progress.
    69, 67, 34, 35, 70, 68, 31, 32, 180, 179, 161, 162, 60, 87, 128,
    // Radio.
    9, 10, 27, 19, 11,
    // Requests.
    3, 199, 4, 72, 158, 112, 36,
    // Texts and questions.
    109, 107, 154, 108, 110, 92, 111,
    // Pictures, puzzles and movies.
    8, 63, 104, 113, 125, 42,
    // Inventory.
    13, 23, 182, 24, 25, 165, 164, 160,
};

inline constexpr std::array<std::int32_t, 69> kWorldNativeSlots = {
    // The hero and the screen, through the world.
    124, 77, 1, 126, 149, 127, 163, 185, 76, 78, 156, 21, 202, 74, 17, 79, 84, 85, 181, 16, 177, 61, 86,
    // World commands.
    117, 118, 105, 174, 44,
    // Handles.
    65, 37, 166, 116, 129, 26, 22, 33, 71,
    // Creatures.
    197, 196, 198, 192, 193, 195, 194, 96, 66, 81, 82, 115, 148, 121, 102, 98, 184,
    // Objects.
    39, 38, 97, 40, 173, 2, 133, 135, 132, 190,
    // Scene characters.
    175, 168, 171,
    // Effect emitters.
    130, 131,
};

inline constexpr std::array<std::int32_t, 9> kSoundNativeSlots = {45, 47, 48, 93, 94, 51, 52, 53, 95};

// The byte offset of the frame at which a slot of the world's group writes its result.
struct ResultSlot {
    std::int32_t slot = 0;
    int offset = 0;
};

// The world's slots with a result through the `ScriptWorld`: 0 without a world.
inline constexpr std::array<ResultSlot, 7> kWorldAnswerSlots = {{
    {127, 4}, {156, 12}, {21, 4}, {202, 4}, {74, 8}, {79, 4}, {85, 0},
}};

// The world's slots with a result from the level: 0 without a level or for a handle or an index
// that names no row.
inline constexpr std::array<ResultSlot, 12> kWorldLevelResultSlots = {{
    {65, 4}, {37, 4}, {166, 4}, {116, 4}, {129, 4}, {197, 4}, {196, 4}, {198, 4}, {96, 4}, {81, 4}, {39, 4}, {173, 4},
}};

// The groups whose rows are in `levelNativeSlots()`.
inline const std::array<std::span<const std::int32_t>, 3> kLandedNativeGroups = {
    std::span<const std::int32_t>(kFlowNativeSlots),
    std::span<const std::int32_t>(kWorldNativeSlots),
    std::span<const std::int32_t>(kSoundNativeSlots),
};

} // namespace duskward::scripttest
