#pragma once
// The record of the player of scene command files (radio messages and scripted scenes), the
// `Viewer` member `radio`: 16 wait slots for latent commands (a command, the sequence to run when
// it has finished, its place in the file and its time), whether a file is running, and the
// level-script entry to start when everything has ended. While `running` is set the main loop
// lets the game lead the hero, and a level change resets the record. Nothing plays scene files
// yet: no file is read and nothing sets `running`.
#include <array>
#include <cstdint>

namespace duskward {

struct SceneWaitSlot {
    std::int32_t commandType = -1; // -1: free
    std::int32_t continuation = 0; // the sequence to run when the command has finished
    std::uint64_t position = 0;    // the command's argument position in the file
    float elapsedMs = 0.0f;

    bool operator==(const SceneWaitSlot&) const = default;
};

inline constexpr std::size_t kSceneWaitSlotCount = 16;

struct ScenePlayer {
    std::array<SceneWaitSlot, kSceneWaitSlotCount> waitSlots{};
    bool running = false;
    std::int32_t continuationEntry = -1; // level-script entry started at the end; -1 none

    // Frees every wait slot, stops and forgets the continuation (a level change or new game).
    void reset()
    {
        waitSlots.fill(SceneWaitSlot{});
        running = false;
        continuationEntry = -1;
    }
};

} // namespace duskward
