// Cost of opening the map and of changing plans on the kit's map set and front end: opening with
// the set read (its screen file, the atlas of its bitmaps and the in-game font), opening again
// with the set kept (the plan list chosen and the plan's file read), and one frame with the plan
// key (the next plan's file read, its bounds, the lists rebuilt). Each must stay well within a
// frame of 60 Hz.
#include "kit/front_end_writer.h"
#include "kit/map_writer.h"
#include "kit/temp_folder.h"
#include "screens/menu_resources.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace duskward {
namespace {

struct MapGame {
    kit::TempGameFolder game;
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();

    MapGame()
    {
        kit::writeFrontEnd(game);
        kit::writeMapSet(game);
        Viewer& v = *viewer;
        v.dataFolder = game.path().string();
        v.frontEndLoaded = loadFrontEnd(v.dataFolder, v.menu);
        v.levelNumbers = {kit::kMapSetLevel};
        v.heroes.resize(1);
        v.heroes[0].modelName = "Harrowell01";
        v.scripts.progress.levels[kit::kMapSetLevel] |= 0x40;
    }
};

void BM_OpenMapReadingTheSet(benchmark::State& state)
{
    MapGame map;
    for (auto _ : state) {
        map.viewer->mapScreen.loaded = false;
        map.viewer->openMapScreen();
        benchmark::DoNotOptimize(map.viewer->mapScreen.meshes.data());
    }
    if (!map.viewer->mapScreen.open)
        state.SkipWithError("the map did not open");
}
BENCHMARK(BM_OpenMapReadingTheSet)->Unit(benchmark::kMicrosecond);

void BM_OpenMapWithTheSetKept(benchmark::State& state)
{
    MapGame map;
    map.viewer->openMapScreen();
    for (auto _ : state) {
        map.viewer->openMapScreen();
        benchmark::DoNotOptimize(map.viewer->mapScreen.meshes.data());
    }
    if (!map.viewer->mapScreen.open)
        state.SkipWithError("the map did not open");
}
BENCHMARK(BM_OpenMapWithTheSetKept)->Unit(benchmark::kMicrosecond);

void BM_ChangePlanFrame(benchmark::State& state)
{
    MapGame map;
    map.viewer->openMapScreen();
    MapInput next;
    next.nextPlan = true;
    map.viewer->stepMapScreen({});
    for (auto _ : state) {
        map.viewer->stepMapScreen(next);
        benchmark::DoNotOptimize(map.viewer->mapScreen.primitives.data());
    }
    if (map.viewer->mapScreen.primitives.empty())
        state.SkipWithError("the map drew nothing");
}
BENCHMARK(BM_ChangePlanFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
