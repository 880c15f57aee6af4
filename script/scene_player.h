#pragma once
// The player of scene command files (radio messages and scripted scenes), the `Viewer` member
// `radio`. One file plays at a time; while `running` is set the main loop lets the game lead the
// hero, and a level change or the world taking the hero back resets the record.
//
// A scene file is not byte code but a table of command sequences (little-endian):
//
//   offset 4   u32  offset of the sequence table, counted from byte 16
//   offset 8   u32  number of sequences
//   16 + table offset + 4i   u32  start of sequence i, counted from byte 16
//
// A sequence is a run of commands, each a u16 type word (0xFFFF ends the sequence), then, when
// the type's bit 15 is set, a u16 continuation (a sequence index), then a u16 count of argument
// bytes and the arguments, u32 each. A command with bit 15 set is latent: the sequence goes on at
// once, and the command takes one of 16 wait slots until its effect has finished (a walk arrived,
// a voice ended, a time passed); then its continuation sequence runs. The scene has ended when no
// slot waits and no pause runs; the level-script entry that asked for the scene starts then.
//
// The file is hostile: every number in it is read from its bytes when it is needed and checked
// against its length then. A table entry or argument outside the file reads 0, a continuation or
// argument count cut off by the end reads 0xFFFF, and a sequence ends where fewer than 2 bytes are
// left. No table is built from the file's sequence count.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

class RadioActions;

struct SceneWaitSlot {
    std::int32_t commandType = -1; // -1: free
    std::int32_t continuation = 0; // the sequence to run when the command has finished
    std::uint64_t position = 0;    // the command's argument position in the file
    float elapsedMs = 0.0f;

    bool operator==(const SceneWaitSlot&) const = default;
};

inline constexpr std::size_t kSceneWaitSlotCount = 16;
inline constexpr std::uint64_t kSceneHeaderSize = 16;
inline constexpr std::uint16_t kSceneEndOfSequence = 0xFFFF;
inline constexpr std::uint16_t kSceneLatentBit = 0x8000;
// The command that fades out and holds its sequence for half its argument 1 in milliseconds.
inline constexpr std::int32_t kScenePauseCommand = 42;

struct ScenePlayer {
    std::array<SceneWaitSlot, kSceneWaitSlotCount> waitSlots{};
    bool running = false;
    std::int32_t continuationEntry = -1; // level-script entry started at the end; -1 none

    // The pause of the sequence that ran into command 42: no wait slot advances meanwhile.
    bool paused = false;
    std::uint64_t resumePosition = 0; // where the paused sequence goes on
    float pauseMs = 0.0f;             // left of the pause

    // The loaded file, kept until the next load replaces it, and its sequence table as the
    // header gives it.
    std::vector<std::uint8_t> file;
    std::uint64_t tableOffset = 0;  // counted from byte 16
    std::uint32_t sequenceCount = 0; // 0 while nothing is loaded

    // Frees every wait slot, forgets the sequence table and the pause, stops and forgets the
    // continuation. The file's bytes stay.
    void reset();

    // Resets, reads the file at the game path (`readDataFile`) and runs its sequence 0. False,
    // with nothing running, when the file cannot be read, is shorter than 16 bytes or has no
    // sequences.
    bool load(const std::string& path, std::int32_t entry, RadioActions& radio);
    // As `load`, for the bytes of a scene file at hand (not compressed).
    bool loadBytes(std::span<const std::uint8_t> bytes, std::int32_t entry, RadioActions& radio);

    // One world frame of `elapsedMs` (negative or not finite: 0). Returns the continuation entry
    // when the scene ended in this update (-1 when none was named), else -1; the player is reset
    // then. In order: a running pause counts down, and while it lasts nothing else happens; when
    // it is over, its sequence goes on. Every busy slot adds the time and applies its command's
    // test; the finished ones are freed and their continuations run, in slot order (slots taken
    // by these runs are first tested in the next update).
    std::int32_t update(float elapsedMs, RadioActions& radio);

    // Runs the commands from a file position until the sequence ends or pauses. Every command
    // moves the position forward: a run cannot loop.
    void runFrom(std::uint64_t position, RadioActions& radio);
    // Carries out one command with its arguments at `argumentPosition`; false only for the pause.
    bool execute(std::int32_t type, std::uint64_t argumentPosition, RadioActions& radio);
    // Argument i of a command: the u32 at argumentPosition + 4i, 0 outside the file.
    std::uint32_t argument(std::uint64_t argumentPosition, std::uint32_t i) const;
    // The file position where sequence i starts: 16 + its table entry, which reads 0 outside
    // the file.
    std::uint64_t sequenceStart(std::uint32_t index) const;
};

} // namespace duskward
