// The inventory's item model in the game: a frame of the examined item, a model of 5,000 points in
// four parts, turned, lit and handed to the renderer's state (no renderer runs, so nothing is
// drawn). Under half a millisecond a frame; the benchmark fails when a frame after the first
// allocated anything.
#include "kit/allocation_count.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace duskward {
namespace {

constexpr std::size_t kPoints = 5000;
constexpr std::size_t kParts = 4;

void BM_InventoryItemModelFrame(benchmark::State& state)
{
    auto viewer = std::make_unique<Viewer>();
    ModelSlot& slot = viewer->modelSlots[kExamineSlot];
    slot.itemId = 7;
    slot.loaded = true;
    slot.model.points.resize(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) {
        const float a = static_cast<float>(i) * 0.61803f;
        const float b = static_cast<float>(i) / kPoints * 3.14159f;
        ModelPoint& p = slot.model.points[i];
        p.normal = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
        p.position = {30 * p.normal[0], 30 * p.normal[1], 30 * p.normal[2]};
    }
    slot.model.parts.resize(kParts);
    for (std::size_t i = 0; i + 2 < kPoints; ++i)
        slot.model.parts[i % kParts].indices.insert(slot.model.parts[i % kParts].indices.end(),
                                                    {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                                     static_cast<std::uint32_t>(i + 2)});
    viewer->drawItemModel(ShownItemModel::Examined, 16.0f);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        viewer->inventoryModelView.angles[0] += 0.03f;
        viewer->drawItemModel(ShownItemModel::Examined, 16.0f);
    }
    if (allocations.count() != 0)
        state.SkipWithError("a frame allocated");
    state.counters["allocations/frame"] =
        benchmark::Counter(static_cast<double>(allocations.count()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_InventoryItemModelFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
