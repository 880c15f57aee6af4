#pragma once
// The game's random numbers: one 15-bit linear congruential generator (0..32767) with the
// constants of the target platform's C library, so that sequences match the original game's for
// the same seed. Everything that the game randomises draws from here, on the main thread; tests
// seed it to get fixed sequences.
//
// A loop that draws many numbers (the particle advance) may take the state out with
// `gameRandState`, draw with `nextGameRand` and put it back with `seedGameRand`: the numbers are
// the ones `gameRand` would have given, without a call per number.
#include <cstdint>

namespace duskward {

inline constexpr int kGameRandMax = 32767;

// The next number, 0..32767.
int gameRand();

// Restarts the sequence. The sequence at program start is the one of seed 1.
void seedGameRand(std::uint32_t seed);

// The state the next number is drawn from; seedGameRand(gameRandState()) changes nothing.
std::uint32_t gameRandState();

// The generator's step on a state held by the caller.
inline int nextGameRand(std::uint32_t& state)
{
    state = state * 214013u + 2531011u; // unsigned: wraps by definition
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

// r / 32767 as a float, rounded as the division of the two floats rounds, for r in 0..32767:
// the product in double lies within 2^-51 of the quotient, and no quotient of such an r comes
// closer than 2^-39 (relative) to a point halfway between two floats, so both round alike.
inline float gameRandFraction(int r)
{
    return static_cast<float>(static_cast<double>(r) * (1.0 / kGameRandMax));
}

} // namespace duskward
