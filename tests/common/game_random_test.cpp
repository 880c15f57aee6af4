#include "common/game_random.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace duskward
