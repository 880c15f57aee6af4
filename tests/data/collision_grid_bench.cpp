// Cost of the per-frame geometry queries of a character: the floor under a point, the move with
// sliding (a free step and one that slides along a wall) and the trigger crossing test, on a
// level-sized grid with about ten faces in each of its 256 cells. Each timed loop cycles through
// 1024 prepared points or moves; items per second are queries per second.
//
// A benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include "data/collision_grid.h"
#include "data/trigger_zones.h"

#include "kit/allocation_count.h"
#include "kit/level_writer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace duskward {
namespace {

using Point = std::array<float, 3>;

constexpr float kCell = 256.0f;
constexpr std::size_t kSamples = 1024;

kit::FilePlane plane(float nx, float ny, float nz, float d, std::int32_t kind = 0)
{
    return {kind, {nx, ny, nz}, d};
}

// The four edges of the rectangle x0 <= x <= x1, y0 <= y <= y1.
std::vector<kit::FilePlane> rectangle(float x0, float y0, float x1, float y1)
{
    return {plane(1, 0, 0, x0), plane(-1, 0, 0, -x1), plane(0, 1, 0, y0), plane(0, -1, 0, -y1)};
}

// Each cell (cells of 256 from the origin): a floor at 0 over the whole cell, a platform at 40
// with a step over its south-west quarter, a ramp over its north half, a low floor at -100 that
// is always below, two walls (one facing -x at 3/4 of the cell's width, 0 <= z <= 300, and one
// facing -y at 3/4 of its height over the west half), a wall without edges far outside the cell,
// and a face of an id that is switched off.
CollisionGrid levelSizedGrid()
{
    kit::FileCollisionGrid g;
    g.cellWidth = kCell;
    g.cellHeight = kCell;
    g.faceIds = {{1, 1}, {0, 2}};
    for (int cy = 0; cy < 16; ++cy) {
        for (int cx = 0; cx < 16; ++cx) {
            const float x0 = kCell * static_cast<float>(cx);
            const float y0 = kCell * static_cast<float>(cy);
            const float x1 = x0 + kCell;
            const float y1 = y0 + kCell;
            const auto first = static_cast<std::uint16_t>(g.faces.size());
            g.faces.push_back({0, 2, 0, plane(0, 0, 1, 0, 2), 4, rectangle(x0, y0, x1, y1)});
            g.faces.push_back({0, 2, 4, plane(0, 0, 1, 40, 2), 4, rectangle(x0, y0, x0 + 128, y0 + 128)});
            g.faces.push_back({-1, 2, 0, plane(0, -0.1f, 0.995f, -0.1f * (y0 + 128), -1), 4,
                               rectangle(x0, y0 + 128, x1, y1)});
            g.faces.push_back({-1, 2, 0, plane(0, 0, 1, -100, 2), 4, rectangle(x0, y0, x1, y1)});
            auto wallX = rectangle(x0, y0, x1, y1);
            wallX[0] = plane(0, 0, 1, 0);
            wallX[1] = plane(0, 0, -1, -300);
            g.faces.push_back({-1, 0, 0, plane(-1, 0, 0, -(x0 + 192)), 4, wallX});
            g.faces.push_back({-1, 0, 0, plane(0, -1, 0, -(y0 + 192)), 2, rectangle(x0, y0, x0 + 128, y1)});
            g.faces.push_back({-1, 0, 0, plane(1, 0, 0, 100000), 0, {}});
            g.faces.push_back({1, 2, 0, plane(0, 0, 1, 20, 2), 0, {}});
            auto& list = g.cellLists[static_cast<std::size_t>(cx + 16 * cy)];
            for (std::uint16_t f = 0; f < 8; ++f)
                list.push_back(static_cast<std::uint16_t>(first + f));
        }
    }
    kit::LevelWriter w;
    const std::uint32_t s = w.addCollisionGrid(g);
    CollisionGrid grid;
    if (!readCollisionGrid(w.payloadBytes(), s, grid))
        std::abort();
    return grid;
}

// Spread over the whole grid without a random source: sample i lies in cell i mod 256, at an
// offset that i moves around the cell (onto the platform, the plain floor and the ramp).
Point samplePoint(std::size_t i, float z)
{
    const std::size_t cell = i % 256;
    const auto cx = static_cast<float>(cell % 16);
    const auto cy = static_cast<float>(cell / 16);
    const auto dx = static_cast<float>((i * 37) % 140);
    const auto dy = static_cast<float>((i * 53) % 130);
    return {kCell * cx + 20 + dx, kCell * cy + 30 + dy, z};
}

void countAllocations(benchmark::State& state, std::size_t allocated)
{
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0)
        state.SkipWithError("the query allocated");
}

void BM_FindFloor(benchmark::State& state)
{
    const CollisionGrid grid = levelSizedGrid();
    std::vector<Point> points;
    for (std::size_t i = 0; i < kSamples; ++i)
        points.push_back(samplePoint(i, 60));
    std::size_t i = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        float height = 0.0f;
        const CollisionFace* face = nullptr;
        std::int32_t tag = 0;
        const bool found = grid.findFloor(points[i], height, &face, &tag);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(height);
        i = (i + 1) % kSamples;
    }
    countAllocations(state, allocations.count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindFloor);

// One frame's step of a walking character (8 units, radius 20, 60 above its feet): either free,
// or running into the cell's x wall at an angle and sliding along it.
void BM_MoveWithSlide(benchmark::State& state)
{
    const bool intoWall = state.range(0) != 0;
    const CollisionGrid grid = levelSizedGrid();
    std::vector<std::pair<Point, Point>> moves;
    for (std::size_t i = 0; i < kSamples; ++i) {
        Point from = samplePoint(i, 60);
        if (intoWall)
            from[0] = kCell * static_cast<float>(static_cast<int>(from[0] / kCell)) + 192 - 24;
        moves.push_back({from, {from[0] + 7, from[1] + 4, from[2]}});
    }
    std::size_t i = 0;
    std::size_t blocked = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        Point end{};
        blocked += grid.moveWithSlide(moves[i].first, moves[i].second, 20.0f, end) ? 1 : 0;
        benchmark::DoNotOptimize(end);
        i = (i + 1) % kSamples;
    }
    countAllocations(state, allocations.count());
    state.counters["blocked"] = benchmark::Counter(static_cast<double>(blocked), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MoveWithSlide)->ArgName("intoWall")->Arg(0)->Arg(1);

// The hero's move of one frame against 64 trigger planes of four edges, with a kept list.
void BM_CollectCrossings(benchmark::State& state)
{
    kit::FileTriggerGeometry g;
    for (int t = 0; t < 64; ++t) {
        const float x = 64.0f * static_cast<float>(t);
        g.planes.push_back({plane(1, 0, 0, x), 4, rectangle(0, 0, 4096, 4096)});
    }
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(g);
    TriggerZones triggers;
    if (!readTriggerZones(w.payloadBytes(), s, triggers))
        std::abort();
    std::vector<TriggerCrossing> crossings;
    triggers.collectCrossings({0, 0, 0}, {1, 0, 0}, crossings);
    std::size_t i = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        const Point from = samplePoint(i, 0);
        triggers.collectCrossings(from, {from[0] + 8, from[1] + 3, 0}, crossings);
        benchmark::DoNotOptimize(crossings.data());
        i = (i + 1) % kSamples;
    }
    countAllocations(state, allocations.count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollectCrossings);

} // namespace
} // namespace duskward
