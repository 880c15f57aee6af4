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

struct LevelActor;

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

// Handles: the level scripts name a row of one of the level's lists by a handle, its kind in the
// top 8 bits and its index in the low 24. The game calls the rows of `LevelData::effectEmitters`
// its animated parts and those of `LevelData::animatedLights` its effect emitters. Kinds 1-4 are
// fixed handles that no slot accepts.
inline constexpr std::uint32_t kActorHandleKind = 8;          // LevelData::actors
inline constexpr std::uint32_t kObjectHandleKind = 9;         // LevelData::objects
inline constexpr std::uint32_t kSceneCharacterHandleKind = 10; // LevelData::sceneCharacters
inline constexpr std::uint32_t kAnimatedPartHandleKind = 11;  // LevelData::effectEmitters
inline constexpr std::uint32_t kEffectEmitterHandleKind = 12; // LevelData::animatedLights
inline constexpr unsigned kLevelHandleIndexBits = 24;
inline constexpr std::uint32_t kLevelHandleIndexMask = (1u << kLevelHandleIndexBits) - 1u;

constexpr std::int32_t levelHandle(std::uint32_t kind, std::uint32_t index)
{
    return static_cast<std::int32_t>(kind << kLevelHandleIndexBits | (index & kLevelHandleIndexMask));
}

constexpr std::int32_t levelHandleIndex(std::int32_t handle)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(handle) & kLevelHandleIndexMask);
}

// What a script may tell a creature; each applies only in one mode and does nothing otherwise.
enum class ActorCommand : std::int32_t {
    Enter = 1,           // out of play: in play and active
    EnterWithEffect = 2, // the same, and the world starts the creature's effect slots 8 to 10
    Leave = 3,           // in play: out of play and not active
    LeaveWithEffect = 4, // in play: leaving, and the world starts its effect slots 12 to 14
    Fall = 5,            // in play: falling
    Revive = 6,          // down: out of play, with the behaviour `value` when that is 0 or more
};

void applyActorCommand(LevelActor& actor, ActorCommand command, std::int32_t value = -1);

// The groups of natives. Flow, progress and requests: waits, entries and timers, the progress's
// level bytes, story bits and radio queue, requests to the world and the screens, the inventory.
std::span<const LevelNativeRow> flowNativeRows();
// The world, the hero and the level's things: the hero and the screen through the `ScriptWorld`
// (nothing happens and results read 0 without a world), the world commands, and the level's rows
// through handles.
std::span<const LevelNativeRow> worldNativeRows();
// Sound and music: the sounds of the level's list a script plays and stops, and the songs,
// sequences, sections and levels of the eight music channels, left as commands for the world.
std::span<const LevelNativeRow> soundNativeRows();

// The slots filled from the groups of rows in order (a later row of a slot wins; rows outside the
// table and rows at the slots that stay empty are left out).
std::array<NativeFunction, kLevelNativeSlotCount>
buildLevelNativeSlots(std::span<const std::span<const LevelNativeRow>> groups);

// The level scripts' table, built once.
const std::array<NativeFunction, kLevelNativeSlotCount>& levelNativeSlots();

} // namespace duskward
