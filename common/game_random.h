#pragma once
// The game's random numbers: one 15-bit linear congruential generator (0..32767) with the
// constants of the target platform's C library, so that sequences match the original game's for
// the same seed. Everything that the game randomises draws from here, on the main thread; tests
// seed it to get fixed sequences.
#include <cstdint>

namespace duskward {

inline constexpr int kGameRandMax = 32767;

// The next number, 0..32767.
int gameRand();

// Restarts the sequence. The sequence at program start is the one of seed 1.
void seedGameRand(std::uint32_t seed);

} // namespace duskward
