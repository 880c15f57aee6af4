#include "common/game_random.h"

namespace duskward {
namespace {

std::uint32_t gState = 1;

} // namespace

int gameRand()
{
    gState = gState * 214013u + 2531011u; // unsigned: wraps by definition
    return static_cast<int>((gState >> 16) & 0x7FFFu);
}

void seedGameRand(std::uint32_t seed)
{
    gState = seed;
}

} // namespace duskward
