#pragma once
// Waiting in tests for what another thread or process is to do, with a limit, so that a test
// fails instead of hanging when it never happens.
#include <chrono>
#include <thread>

namespace kit {

// Polls `condition` every `interval` until it holds (true) or `timeout` has passed (false).
template <typename Condition>
bool waitUntil(std::chrono::milliseconds timeout, Condition condition,
               std::chrono::milliseconds interval = std::chrono::milliseconds(1))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace kit
