// Opening the inventory from the game view once its screen is loaded for the hero: the menu's
// item list, the atlas, backdrop and emptied layers handed to the renderer's state (no renderer
// runs, so nothing is drawn), and leaving it again. It must take well under one 60 Hz frame.
#include "common/files.h"
#include "kit/front_end_writer.h"
#include "kit/inventory_writer.h"
#include "kit/temp_folder.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace duskward {
namespace {

void BM_OpenInventoryForTheLoadedHero(benchmark::State& state)
{
    kit::TempGameFolder game;
    kit::writeFrontEnd(game);
    kit::writeInventoryScreen(game);
    auto viewer = std::make_unique<Viewer>();
    viewer->dataFolder = pathToUtf8(game.path());
    if (!readScreenFile(viewer->dataFolder, "menu/ingame2", viewer->menu.inGameScreen)) {
        state.SkipWithError("no in-game screen");
        return;
    }
    viewer->scripts.progress.inventory.items = {{2, 1}, {79, 1}, {86, 1}, {94, 1}, {110, 1}, {126, 5}};
    viewer->openInventory();
    if (!viewer->inventoryScreen.loaded) {
        state.SkipWithError("the inventory did not load");
        return;
    }
    for (auto _ : state) {
        viewer->openInventory();
        benchmark::DoNotOptimize(viewer->inventoryScreen.items.data());
        state.PauseTiming();
        viewer->setScreenType(ScreenType::Playing);
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(viewer->inventoryScreen.items.size());
}
BENCHMARK(BM_OpenInventoryForTheLoadedHero)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
