#pragma once
// The progress of a game: everything achieved that outlives the current level. It lives inside
// the level-script player, whose natives read and change it, and is written whole into a save.
//
// `levels` has one byte per level number: 0x40 visited; 0x10 and 0x20 together mean the level is
// shown with its lights on (a fresh state has 0x20 on levels 0-151, so a script lights a level by
// setting 0x10); the other bits are the scripts'. `objects` and `actors` keep, per progress slot
// of the level rows, the packed state of a level's objects and creatures while the hero is
// elsewhere. Timers 0-7 belong to the current level, 8-15 run across levels.
#include "world/inventory.h"

#include <array>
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
    std::uint32_t word0 = 0; // bit 0 set: the slot holds a stored state
    std::uint32_t word1 = 0;

    bool operator==(const ActorProgress&) const = default;
};

inline constexpr std::size_t kProgressLevelCount = 256;
inline constexpr std::size_t kProgressSlotCount = 256;
inline constexpr std::size_t kScriptTimerCount = 16;
// Levels below this number start with the 0x20 half of their lights-on bits set.
inline constexpr std::size_t kLevelsLitAtStart = 152;
inline constexpr std::uint8_t kLevelVisited = 0x40;
inline constexpr std::uint8_t kLevelLitBits = 0x30;

struct ProgressState {
    std::array<std::uint8_t, kProgressLevelCount> levels = freshLevels();
    std::array<std::uint8_t, 16> story{}; // story flags of the level scripts
    std::array<std::uint8_t, 16> done{};  // completion flags: the heard bits of radio messages 0-127
    std::array<std::uint8_t, kProgressSlotCount> objects{};
    std::array<ActorProgress, kProgressSlotCount> actors{};
    std::array<std::int32_t, 2> pair{};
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

} // namespace duskward
