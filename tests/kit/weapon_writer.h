#pragma once
// Writers of weapon ("WEAP") and hand ("HAND") files.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kit {

struct SlotPair {
    std::uint8_t kind = 0;
    std::uint8_t index = 0;
};

struct WeapSecondBlock {
    std::int16_t modelIndex = 0;
    std::array<std::uint8_t, 3> byteIndices{255, 255, 255};
    std::array<SlotPair, 8> pairs{};
};

// A weapon file: the WEAP chunk, then `tail` (usually a G3DB chunk).
struct WeapFile {
    std::int16_t modelIndex = 1;
    std::int16_t kind = 0;
    std::array<std::uint8_t, 7> byteIndices{255, 255, 255, 255, 255, 255, 255};
    std::array<SlotPair, 8> pairs{};
    std::vector<std::array<std::int16_t, 10>> rows;
    // Written after the rows, at the payload offset stored at file offset 48.
    std::optional<WeapSecondBlock> secondBlock;
    // Extra payload bytes after everything else (so the payload size need not be 40 + 20 n).
    std::uint32_t extraPayloadBytes = 0;
    std::uint32_t trailingCount = 0;
    std::vector<std::uint8_t> tail;
};
std::vector<std::uint8_t> weapFile(const WeapFile& file);

// A hand file: the HAND chunk (a 24-byte payload unless `payloadSize` says more), then `tail`,
// taken by the reader as the G3DB chunk right after the payload.
struct HandFile {
    std::array<std::uint8_t, 3> colour{};
    std::uint32_t beamWord = 0; // the whole u32 at 20 (its top byte is not part of the colour)
    std::array<std::uint8_t, 3> values{};
    std::uint8_t on = 1;
    std::uint8_t beamMode = 0;
    std::uint32_t payloadSize = 24;
    std::uint32_t trailingCount = 0;
    std::vector<std::uint8_t> tail;
};
std::vector<std::uint8_t> handFile(const HandFile& file);

} // namespace kit
