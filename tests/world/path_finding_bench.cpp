// Cost of a route search over a level's path nodes: 256 nodes in a 16 x 16 lattice 100 apart,
// each linked both ways with its neighbours (four links inside), searched from one corner to the
// opposite one and back, the search's storage kept between searches. Beside it, the planning of
// a creature's goal (the two nearest nodes and the search into the creature's route).
//
// A benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include "behaviour_fixture.h"
#include "creature_fixture.h"

#include "kit/allocation_count.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <benchmark/benchmark.h>

namespace duskward::worldtest {
namespace {

constexpr std::int32_t kSide = 16;
constexpr std::int32_t kLastNode = kSide * kSide - 1;

void BM_FindNodePathCornerToCorner(benchmark::State& state)
{
    const std::vector<PathNode> nodes = latticeGraph(kSide, 100.0f, {0.0f, 0.0f, 0.0f});
    PathSearch search;
    std::vector<std::int32_t> route;
    findNodePath(nodes, 0, kLastNode, search, route);
    findNodePath(nodes, kLastNode, 0, search, route);

    std::size_t allocated = 0;
    bool forth = true;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            findNodePath(nodes, forth ? 0 : kLastNode, forth ? kLastNode : 0, search, route);
            benchmark::DoNotOptimize(route.data());
            forth = !forth;
        }
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["route"] = static_cast<double>(route.size());
    if (allocated != 0)
        state.SkipWithError("the search allocated");
    if (route.size() != 2 * kSide - 1)
        state.SkipWithError("the route is not the shortest");
}
BENCHMARK(BM_FindNodePathCornerToCorner);

void BM_SetGoalAcrossTheLattice(benchmark::State& state)
{
    const std::vector<PathNode> nodes = latticeGraph(kSide, 100.0f, {0.0f, 0.0f, 0.0f});
    PathSearch search;
    ActorAiInputs inputs = heroAtOrigin();
    inputs.pathNodes = nodes;
    LevelActor actor = creatureAt(2, {1490.0f, 1510.0f, 0.0f});
    BehaviourContext context(actor, inputs, search);
    context.setGoal(inputs.heroPoint);

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            context.setGoal(inputs.heroPoint);
            benchmark::DoNotOptimize(actor.path.data());
        }
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0)
        state.SkipWithError("planning allocated");
    if (actor.path.size() != 2 * kSide - 1)
        state.SkipWithError("the route is not the shortest");
}
BENCHMARK(BM_SetGoalAcrossTheLattice);

} // namespace
} // namespace duskward::worldtest
