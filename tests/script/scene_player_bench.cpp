// One world frame of the scene player, which runs every frame a scene plays. The typical frame:
// 16 latent commands wait, each asking the scenes' interface whether its effect has finished. The
// hostile frame: all 16 finish in every frame and each continuation runs a sequence of 16
// commands that takes its slot again. The interface is the tests' recording one, with room made
// for its calls before the timed loop; a benchmark fails when its loop allocated anything.
#include "script/scene_player.h"

#include "kit/allocation_count.h"
#include "kit/scene_writer.h"
#include "kit/temp_folder.h"
#include "tests/script/level_script_fixture.h"

#include <benchmark/benchmark.h>

namespace duskward::scripttest {
namespace {

// Latent commands whose tests ask the interface (with arguments that their tests read), and a
// wait far longer than any run.
constexpr std::uint16_t kWaitingTypes[] = {4, 8, 9, 10, 13, 15, 17, 32, 33, 34, 39, 3, 8, 13, 33, 39};
static_assert(std::size(kWaitingTypes) == kSceneWaitSlotCount);

void runScene(benchmark::State& state, const kit::SceneWriter& scene, bool busy)
{
    const kit::TempFolder folder;
    const std::string path = folder.write("scene", scene.file()).string();
    RecordingRadio radio;
    radio.busy = busy;
    radio.cameras = {2};
    radio.camera = 1;
    ScenePlayer player;
    if (!player.load(path, 7, radio)) {
        state.SkipWithError("the scene did not load");
        return;
    }
    radio.calls.reserve(4096);

    const kit::AllocationCount allocations;
    for (auto _ : state) {
        radio.calls.clear();
        benchmark::DoNotOptimize(player.update(16.0f, radio));
    }
    const std::size_t allocated = allocations.count();

    std::size_t busySlots = 0;
    for (const SceneWaitSlot& slot : player.waitSlots)
        busySlots += slot.commandType >= 0 ? 1 : 0;
    if (!player.running || busySlots != kSceneWaitSlotCount)
        state.SkipWithError("the scene did not keep its 16 slots busy");
    if (allocated != 0)
        state.SkipWithError("the scene player allocated while running");
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["calls per update"] = static_cast<double>(radio.calls.size());
}

void BM_SceneUpdateSixteenWaits(benchmark::State& state)
{
    kit::SceneWriter scene;
    scene.sequence();
    for (const std::uint16_t type : kWaitingTypes)
        scene.latent(type, 1, {3, type == 4 ? 2u : 0x7FFFFFFFu, 5});
    scene.sequence();
    runScene(state, scene, true);
}
BENCHMARK(BM_SceneUpdateSixteenWaits);

void BM_SceneUpdateSixteenContinuationsEveryFrame(benchmark::State& state)
{
    kit::SceneWriter scene;
    scene.sequence();
    for (int slot = 0; slot < 16; ++slot)
        scene.latent(13, 1, {0, 1});
    scene.sequence();
    for (std::uint32_t i = 0; i < 15; ++i)
        scene.command(20, {i, 1});
    scene.latent(13, 1, {0, 1});
    runScene(state, scene, false);
}
BENCHMARK(BM_SceneUpdateSixteenContinuationsEveryFrame);

} // namespace
} // namespace duskward::scripttest
