// Replaces the global operator new of the test program to count allocations per thread. The
// replacement only counts; memory still comes from malloc (and the sanitizers see it there).
#include "kit/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t tAllocations = 0;
thread_local int tOpenScopes = 0;
thread_local std::size_t tLargest = 0;
thread_local std::size_t tBytes = 0;

void* allocate(std::size_t size)
{
    if (tOpenScopes > 0) {
        ++tAllocations;
        tBytes += size;
        if (size > tLargest)
            tLargest = size;
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}

void* operator new[](std::size_t size)
{
    return allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace kit {

// A scope starts its own largest size; an enclosing scope gets it back when this one closes.
AllocationCount::AllocationCount() : start_(tAllocations), outerLargest_(tLargest), startBytes_(tBytes)
{
    tLargest = 0;
    ++tOpenScopes;
}

AllocationCount::~AllocationCount()
{
    --tOpenScopes;
    if (outerLargest_ > tLargest)
        tLargest = outerLargest_;
}

std::size_t AllocationCount::count() const
{
    return tAllocations - start_;
}

std::size_t AllocationCount::largest() const
{
    return tLargest;
}

std::size_t AllocationCount::bytes() const
{
    return tBytes - startBytes_;
}

} // namespace kit
