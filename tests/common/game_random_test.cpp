/*
 * Checks the repeatability of the seeded generator, the handling of its state, and the conversion
 * of a draw to a fraction. Draws come from one shared state, so the tests that use it seed it
 * first.
 */
#include "common/game_random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace duskward {
namespace {

TEST(GameRandom, SeedOneGivesTheTargetLibrarysFirstValues)
{
    seedGameRand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int v : expected)
        EXPECT_EQ(gameRand(), v);
}

TEST(GameRandom, ReseedingRepeatsTheSequenceAndValuesStayInFifteenBits)
{
    seedGameRand(0xDEADBEEFu);
    int first[64];
    for (int& v : first) {
        v = gameRand();
        EXPECT_GE(v, 0);
        EXPECT_LE(v, kGameRandMax);
    }
    seedGameRand(0xDEADBEEFu);
    for (int v : first)
        EXPECT_EQ(gameRand(), v);
}

TEST(GameRandom, AStateTakenOutDrawsTheSameNumbersAndGoesBack)
{
    seedGameRand(77);
    std::uint32_t state = gameRandState();
    // The seed is the state, unmixed, which is why seedGameRand(state) can later restore a saved
    // one.
    EXPECT_EQ(state, 77u);
    int taken[16];
    for (int& v : taken)
        v = nextGameRand(state);
    seedGameRand(77);
    for (int v : taken)
        EXPECT_EQ(gameRand(), v);
    // Both sides made sixteen draws from 77, so the states must match too.
    EXPECT_EQ(gameRandState(), state);
    seedGameRand(state);
    EXPECT_EQ(gameRand(), nextGameRand(state));
}

TEST(GameRandom, TheFractionWithoutDivisionRoundsLikeTheFloatDivisionForEveryNumber)
{
    int differing = 0;
    for (int r = 0; r <= kGameRandMax; ++r) {
        const float divided = static_cast<float>(r) / static_cast<float>(kGameRandMax);
        // Comparing bit patterns counts even a difference in the last bit.
        if (std::bit_cast<std::uint32_t>(gameRandFraction(r)) != std::bit_cast<std::uint32_t>(divided))
            ++differing;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(gameRandFraction(0), 0.0f);
    EXPECT_EQ(gameRandFraction(kGameRandMax), 1.0f);
}

} // namespace
} // namespace duskward
