// The inventory screen's costs: one frame (the timers and the draw list) of a screen with 30
// items and their count texts, a timed message and the heart monitor's trace at sweep 200; and
// the first load of the screen for a hero (screen file, atlas, backdrop, trace profile).
//
// The frame must allocate nothing once its lists have grown: the benchmark fails otherwise. The
// message is wrapped once, on the first frame, and kept while it stays the same; what wrapping a
// new message and the load allocate is reported.
#include "inventory_fixture.h"

#include "kit/allocation_count.h"

#include <benchmark/benchmark.h>

#include <string>

namespace duskward {
namespace {

constexpr std::int32_t kItems = 30;
constexpr std::int32_t kFirstItem = 300;

kit::InventoryScreenOptions thirtyTools()
{
    kit::InventoryScreenOptions options;
    for (std::int32_t id = kFirstItem; id < kFirstItem + kItems; ++id)
        options.kinds[id] = 4;
    return options;
}

const inventorytest::InventoryFolder& folder()
{
    static const inventorytest::InventoryFolder loaded(thirtyTools());
    return loaded;
}

void BM_InventoryFrame(benchmark::State& state)
{
    InventoryScreen screen;
    if (!folder().load(screen)) {
        state.SkipWithError("the kit's inventory screen did not load");
        return;
    }
    screen.menuRow = kToolCategory;
    screen.mode = InventoryMode::Actions;
    for (std::int32_t id = kFirstItem; id < kFirstItem + kItems; ++id)
        screen.items.push_back({id, id, std::to_string(id)});
    screen.itemSelection = 7;
    screen.actions = {InventoryAction::Use, InventoryAction::Examine, InventoryAction::Combine,
                      InventoryAction::Separate};
    screen.actionSelection = 1;
    screen.messageText = "You cannot use this here. Perhaps somewhere else, later, with the other half.";
    screen.sweep = 200;
    // Warm-up: the lists grow and the message is wrapped.
    screen.messageTime = 1.0e9f;
    screen.tick(16.7f);
    screen.buildDrawList();

    std::size_t quads = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        screen.tick(16.7f);
        // The trace stays at sweep 200, as the benchmark's frame asks.
        screen.sweep = 200;
        const std::vector<OverlayQuad>& list = screen.buildDrawList();
        quads = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    const std::size_t allocated = allocations.count();
    if (allocated != 0)
        state.SkipWithError("a frame of the inventory allocated");
    state.counters["allocations/frame"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_InventoryFrame);

// A frame whose timed message changed since the last: the message is wrapped again, which
// allocates its lines; reported, not refused.
void BM_InventoryFrameWithANewMessage(benchmark::State& state)
{
    InventoryScreen screen;
    if (!folder().load(screen)) {
        state.SkipWithError("the kit's inventory screen did not load");
        return;
    }
    const std::string messages[2] = {"You cannot use this here. Perhaps somewhere else, later.",
                                     "Nothing happens. The lock does not move at all, not even a little."};
    screen.messageTime = 1.0e9f;
    std::size_t frames = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        screen.messageText = messages[frames++ % 2];
        benchmark::DoNotOptimize(screen.buildDrawList().data());
    }
    state.counters["allocations/frame"] =
        benchmark::Counter(static_cast<double>(allocations.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InventoryFrameWithANewMessage);

void BM_InventoryFirstLoad(benchmark::State& state)
{
    std::size_t allocated = 0;
    for (auto _ : state) {
        InventoryScreen screen;
        const kit::AllocationCount allocations;
        if (!folder().load(screen)) {
            state.SkipWithError("the kit's inventory screen did not load");
            return;
        }
        allocated += allocations.count();
        benchmark::DoNotOptimize(screen.backdrop.data());
    }
    state.counters["allocations/load"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.SetLabel("a 2048 x 2048 atlas and a 640 x 480 backdrop");
}
BENCHMARK(BM_InventoryFirstLoad)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
