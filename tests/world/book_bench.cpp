// The book reader's page turn in the game: the next page's quads and its black background handed
// to the renderer's state (no renderer runs, so nothing is drawn), on a 20-page document of the
// kit's book screen. The benchmark fails when a turn after the first round allocated anything.
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/book_writer.h"
#include "kit/temp_folder.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace duskward {
namespace {

void BM_BookPageShown(benchmark::State& state)
{
    const kit::TempGameFolder game;
    std::string text;
    for (int page = 0; page < 20; ++page) {
        for (int word = 0; word < 150; ++word)
            text += "word" + std::to_string(word % 11) + (word % 19 == 18 ? "<br>" : " ");
        text += "<eop>";
    }
    kit::writeBookScreen(game, "book/long", std::vector<std::string>{text});
    auto viewer = std::make_unique<Viewer>();
    viewer->dataFolder = pathToUtf8(game.path());
    viewer->menu.screenType = ScreenType::Inventory;
    viewer->openBook("book/long", false);
    const auto pages = static_cast<std::int32_t>(viewer->book.pages.size());
    if (viewer->menu.screenType != ScreenType::Book || pages < 2) {
        state.SkipWithError("the document did not open");
        return;
    }
    for (std::int32_t page = 0; page < pages; ++page) {
        viewer->book.currentPage = page;
        viewer->showBookPage();
    }
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        viewer->book.currentPage = (viewer->book.currentPage + 1) % pages;
        viewer->showBookPage();
    }
    if (allocations.count() != 0)
        state.SkipWithError("a page turn allocated");
    state.counters["allocations/turn"] =
        benchmark::Counter(static_cast<double>(allocations.count()), benchmark::Counter::kAvgIterations);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BookPageShown)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
