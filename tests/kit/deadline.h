#pragma once
// A guard for tests of code that could loop forever on hostile data: when the guard is still
// alive after its time, the test program says what ran too long and ends with exit code 1, so
// the run fails instead of hanging until the test runner's own limit.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kit {

class Deadline {
public:
    Deadline(std::chrono::milliseconds limit, std::string what);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};

} // namespace kit
