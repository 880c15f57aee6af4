/*
 * Keeps one process-wide generator state, which draws advance, seeding replaces and reading leaves
 * unchanged.
 */
#include "common/game_random.h"

namespace duskward {
namespace {

std::uint32_t gState = 1;

} // namespace

int gameRand()
{
    return nextGameRand(gState);
}

void seedGameRand(std::uint32_t seed)
{
    gState = seed;
}

std::uint32_t gameRandState()
{
    return gState;
}

} // namespace duskward
