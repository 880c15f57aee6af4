#pragma once
// The progress of a game: everything achieved that outlives the current level. It lives inside
// the level-script player, whose natives read and change it, and is written whole into a save.
//
// `levels` has one byte per level number: 0x40 visited; 0x10 and 0x20 together mean the level is
// shown with its lights on (a fresh state has 0x20 on levels 0-151, so a script lights a level by
// setting 0x10); the other bits are the scripts'. `objects` and `actors` keep, per progress slot
// of the level rows, the packed state of a level's objects and creatures while the hero is
// elsewhere. Timers 0-7 belong to the current level, 8-15 run across levels.
//
// A creature's slot packs two words. `packedState`, from bit 0 up: 1 (the slot holds a state);
// the low 8 bits of its `aiState`; its life in 10 bits (1023 for no life value, larger lives held
// at 1022); a 0 bit; `active`; `untargetable`; the low 8 bits of `scriptTarget` (255 for none);
// two 0 bits. `packedMode` holds 255 in bits 0-7 and the mode modulo 4 in bits 12-13; a creature
// that was leaving play (mode 4) is stored, and left, as off (mode 0), and one that was dying
// (mode 5) is stored as dead (mode 2). An object's byte is 1,
// plus 2 when it is shown, plus 4 when it is pickable.
#include "data/inventory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace duskward {

// A countdown of the level scripts: when it runs out, its entry is started.
struct ScriptTimer {
    std::int32_t millisecondsLeft = -1; // negative: off
    std::int32_t entryId = 0;

    bool operator==(const ScriptTimer&) const = default;
};

// A radio message waiting to be heard.
struct RadioQueueEntry {
    std::uint8_t message = 0;
    std::uint8_t rank = 0;

    bool operator==(const RadioQueueEntry&) const = default;
};

// The packed state of one creature's progress slot.
struct ActorProgress {
    std::uint32_t packedState = 0; // bit 0 set: the slot holds a stored state
    std::uint32_t packedMode = 0;  // the mode in bits 12-13

    bool operator==(const ActorProgress&) const = default;
};

inline constexpr std::size_t kProgressLevelCount = 256;
inline constexpr std::size_t kProgressSlotCount = 256;
inline constexpr std::size_t kScriptTimerCount = 16;
// Levels below this number start with the 0x20 half of their lights-on bits set.
inline constexpr std::size_t kLevelsLitAtStart = 152;
inline constexpr std::uint8_t kLevelVisited = 0x40;
inline constexpr std::uint8_t kLevelLitBits = 0x30;

struct LevelActor;
struct LevelObject;

struct ProgressState {
    std::array<std::uint8_t, kProgressLevelCount> levels = freshLevels();
    std::array<std::uint8_t, 16> story{}; // story flags of the level scripts
    std::array<std::uint8_t, 16> done{};  // completion flags: the heard bits of radio messages 0-127
    std::array<std::uint8_t, kProgressSlotCount> objects{};
    std::array<ActorProgress, kProgressSlotCount> actors{};
    std::array<std::int32_t, 2> scriptValues{}; // two values of the level scripts' own
    std::int32_t life = 100;
    std::vector<RadioQueueEntry> radioQueue;
    Inventory inventory;
    std::array<ScriptTimer, kScriptTimerCount> timers{};
    std::array<std::uint8_t, 2> scriptFlags{}; // never saved

    bool operator==(const ProgressState&) const = default;

private:
    static constexpr std::array<std::uint8_t, kProgressLevelCount> freshLevels()
    {
        std::array<std::uint8_t, kProgressLevelCount> levels{};
        for (std::size_t i = 0; i < kLevelsLitAtStart; ++i)
            levels[i] = 0x20;
        return levels;
    }
};

// Slots of the level rows that have a place in the progress state.
inline bool isProgressSlot(std::int32_t slot)
{
    return slot >= 0 && static_cast<std::size_t>(slot) < kProgressSlotCount;
}

// The packed state of a creature, as the top of this file describes it. A creature in mode 4 is
// first set to mode 0; one in mode 5 is stored as dead and keeps dying.
ActorProgress packActorProgress(LevelActor& actor);
// Gives a creature the state of a slot that holds one (bit 0 of packedState): mode, aiState, life
// (-1 for 1023), active, untargetable and scriptTarget (-1 for 255); its path is emptied. A slot
// without a state leaves the creature alone. True when the slot held a state.
bool unpackActorProgress(const ActorProgress& stored, LevelActor& actor);
// The progress byte of an object.
std::uint8_t packObjectProgress(const LevelObject& object);
// Gives an object the shown and pickable flags of a byte that holds a state (bit 0); true then.
bool unpackObjectProgress(std::uint8_t stored, LevelObject& object);

} // namespace duskward
