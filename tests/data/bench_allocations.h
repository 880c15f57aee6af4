#pragma once
// The heap allocations of the data_bench program so far: the program replaces operator new to
// count them (bench_allocations_bench.cpp), so that a benchmark can fail when its timed loop
// allocated anything. Every benchmark of the folder shares this one counter.
#include <cstdint>

namespace duskward {

std::uint64_t benchHeapAllocations();

} // namespace duskward
