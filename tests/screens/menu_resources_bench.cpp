// Loading the front end from the kit's screen files: the three files read and the 2048 x 1024
// menu atlas packed, as start-up does once.
#include "screens/menu_resources.h"

#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"

#include <benchmark/benchmark.h>

namespace {

void BM_LoadFrontEnd(benchmark::State& state)
{
    const kit::TempGameFolder game;
    kit::writeFrontEnd(game);
    const std::string folder = game.path().string();
    duskward::MenuState menu;
    for (auto _ : state) {
        const bool loaded = duskward::loadFrontEnd(folder, menu);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadFrontEnd)->Unit(benchmark::kMillisecond);

} // namespace
