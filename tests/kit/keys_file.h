#pragma once
// The game's key table file (keys.bin): one 8-byte record per action, a little-endian 32-bit key
// code followed by a 32-bit word the game does not read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

// The records of `codes` in order, each with `filler` as its second word, then padded with zeros
// or cut to exactly `size` bytes.
std::vector<std::uint8_t> keysFile(std::span<const std::int32_t> codes, std::size_t size = 96,
                                   std::int32_t filler = 0);

} // namespace kit
