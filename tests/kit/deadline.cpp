/*
 * A watcher thread sleeps on a condition variable until the destructor sets the flag and wakes it,
 * or until the limit runs out and it ends the process.
 */
#include "kit/deadline.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

Deadline::Deadline(std::chrono::milliseconds limit, std::string what)
{
    watcher_ = std::thread([this, limit, what = std::move(what)] {
        std::unique_lock lock(mutex_);
        if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "Deadline passed after %lld ms: %s\n", static_cast<long long>(limit.count()), what.c_str());
            std::fflush(stderr);
            // _Exit runs no destructors or atexit handlers, so the stuck thread cannot hold up the
            // exit.
            std::_Exit(1);
        }
    });
}

Deadline::~Deadline()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    done_.notify_all();
    watcher_.join();
}

} // namespace kit
