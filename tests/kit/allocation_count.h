#pragma once
// Counts the allocations made through operator new on the calling thread while a scope is open:
// the one counter of every test and benchmark program that shows a hot path allocates nothing.
// A program that uses it links dw_testkit_allocations, which replaces the program's global
// operator new and delete (they only count; memory still comes from malloc).
#include <cstddef>

namespace kit {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t count() const;
    // The largest single allocation in bytes made while this scope was open (0 for none).
    std::size_t largest() const;
    // The bytes of all allocations made while this scope was open, freed or not: what a reader
    // took from memory in all, whatever it kept.
    std::size_t bytes() const;

private:
    std::size_t start_;
    std::size_t outerLargest_;
    std::size_t startBytes_;
};

} // namespace kit
