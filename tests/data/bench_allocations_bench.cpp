// The counting operator new of the data_bench program (see bench_allocations.h). Memory still
// comes from malloc.
#include "bench_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> allocations{0};

} // namespace

[[gnu::noinline]] void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Not inlined, so that the compiler does not pair our free with its own idea of new.
[[gnu::noinline]] void operator delete(void* p) noexcept
{
    std::free(p);
}

[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace duskward {

std::uint64_t benchHeapAllocations()
{
    return allocations.load(std::memory_order_relaxed);
}

} // namespace duskward
