#pragma once
// Counts the allocations made through operator new on the calling thread while a scope is open.
#include <cstddef>

namespace duskward {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t count() const;

private:
    std::size_t start_;
};

} // namespace duskward
