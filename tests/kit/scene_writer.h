#pragma once
// Writer of the game's scene command files (radio messages and scripted scenes).
//
// Layout (little-endian): 4 unread bytes, the table offset (u32, counted from byte 16), the
// number of sequences (u32), 4 unread bytes; at 16 + table offset one u32 per sequence, its start
// counted from byte 16. A sequence is a run of commands ending with the word 0xFFFF; a command is
// its type (u16, bit 15 set for a latent command), for a latent command the index of its
// continuation sequence (u16), the number of argument bytes (u16) and the arguments (u32 each).
//
// The writer puts the sequences right after the header, in the order they were begun, and the
// table after them (or right after the header with `tableFirst`).
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kit {

inline constexpr std::uint16_t kSceneLatent = 0x8000;

class SceneWriter {
public:
    // Begins a new sequence, where the next commands go; returns its index.
    std::uint16_t sequence();
    // A command of `type` with its arguments.
    SceneWriter& command(std::uint16_t type, const std::vector<std::uint32_t>& arguments = {});
    // A latent command: `continuation` runs once its effect has finished.
    SceneWriter& latent(std::uint16_t type, std::uint16_t continuation,
                        const std::vector<std::uint32_t>& arguments = {});
    // Words as they are, for damaged commands.
    SceneWriter& raw(std::initializer_list<std::uint16_t> words);

    // The whole file; every sequence ends with 0xFFFF. A file without sequences has the count 0.
    std::vector<std::uint8_t> file(bool tableFirst = false) const;
    // Where sequence i starts in `file(tableFirst)`, counted from the file's first byte.
    std::uint32_t sequenceOffset(std::uint16_t index, bool tableFirst = false) const;

private:
    std::vector<std::vector<std::uint8_t>> sequences_;
};

} // namespace kit
