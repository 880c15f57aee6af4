#pragma once
// The main loop's clock in tests: a loop whose ticks are whatever the test last set.
#include "app/main_loop.h"

#include <cstdint>

namespace duskward::test {

// The clock's value, set by the tests.
inline std::uint64_t g_now = 0;

inline std::uint64_t fakeTicks()
{
    return g_now;
}

// A loop on the fake clock, which stands at `now`; its previous time is `previous`.
inline MainLoop fakeClockLoop(std::uint64_t now, std::uint64_t previous)
{
    g_now = now;
    MainLoop loop;
    loop.ticks = fakeTicks;
    loop.previousTime = previous;
    return loop;
}

} // namespace duskward::test
