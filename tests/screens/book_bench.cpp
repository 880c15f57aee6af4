// The book reader and the inventory's item models: opening a 20-page document (reading its screen
// file, the 2048 x 1024 atlas, the layout and the first page's quads) and turning a page of it,
// each to stay well within one 60 Hz frame; and the frame's geometry of a 5,000-point item model,
// under half a millisecond. A page turn and the model's geometry must allocate nothing once their
// lists have held the largest page and model.
#include "screens/book.h"
#include "screens/item_models.h"

#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/front_end_writer.h"
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr std::size_t kDocumentPages = 20;
constexpr std::size_t kModelPoints = 5000;
constexpr std::size_t kModelParts = 4;

void reportAllocations(benchmark::State& state, const kit::AllocationCount& allocations, bool mustBeNone)
{
    const std::size_t allocated = allocations.count();
    if (mustBeNone && allocated != 0)
        state.SkipWithError("the frame's lists allocated after warm-up");
    state.counters["allocations/call"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}

// A game folder with "book/long": a frame, arrows and a block font of height 16, and a first text
// of 20 pages of words, each page ended by an eop tag.
class DocumentFolder {
public:
    DocumentFolder()
    {
        kit::ScreenWriter screen;
        kit::addBlockFont(screen, "BMP_BOOK", 16);
        for (const char* name : {"BMP_LEFT", "BMP_RIGHT"})
            screen.bitmap(kit::flatBitmap(name, 512, 480, 512, 480, kit::pixel1555(28, 26, 20, true)));
        for (const char* name : {"BMP_PREV", "BMP_NEXT"})
            screen.bitmap(kit::flatBitmap(name, 64, 64, 64, 64, kit::pixel1555(8, 8, 8, true)));
        std::string text = "<window left=40 right=40 top=30 bottom=40>";
        for (std::size_t page = 0; page < kDocumentPages; ++page) {
            for (std::size_t word = 0; word < 120; ++word)
                text += "word" + std::to_string(word % 13) + (word % 17 == 16 ? "<br>" : " ");
            text += "<eop>";
        }
        screen.text(text);
        game_.write("book/long", screen.file());
    }

    std::string path() const { return pathToUtf8(game_.path()); }

private:
    kit::TempGameFolder game_;
};

void BM_BookOpen(benchmark::State& state)
{
    const DocumentFolder folder;
    Book book;
    for (auto _ : state) {
        if (!book.load(folder.path(), "book/long")) {
            state.SkipWithError("the document did not load");
            return;
        }
        benchmark::DoNotOptimize(book.buildPageDrawList().data());
    }
    state.counters["pages"] = static_cast<double>(book.pages.size());
}
BENCHMARK(BM_BookOpen)->Unit(benchmark::kMillisecond);

void BM_BookPageTurn(benchmark::State& state)
{
    const DocumentFolder folder;
    Book book;
    if (!book.load(folder.path(), "book/long") || book.pages.size() < 2) {
        state.SkipWithError("the document did not load");
        return;
    }
    // Warm-up: every page once, so the quad list has held the largest.
    for (std::size_t page = 0; page < book.pages.size(); ++page) {
        book.currentPage = static_cast<std::int32_t>(page);
        book.buildPageDrawList();
    }
    std::size_t quads = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        book.currentPage = (book.currentPage + 1) % static_cast<std::int32_t>(book.pages.size());
        quads = book.buildPageDrawList().size();
        benchmark::DoNotOptimize(book.pageQuads.data());
    }
    reportAllocations(state, allocations, true);
    state.counters["quads"] = static_cast<double>(quads);
}
BENCHMARK(BM_BookPageTurn)->Unit(benchmark::kMicrosecond);

// A model of 5,000 points on a sphere, in four parts of triangles over them.
Model sphereModel()
{
    Model model;
    model.points.resize(kModelPoints);
    for (std::size_t i = 0; i < kModelPoints; ++i) {
        const float a = static_cast<float>(i) * 0.61803f;
        const float b = static_cast<float>(i) / kModelPoints * 3.14159f;
        ModelPoint& p = model.points[i];
        p.normal = {std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)};
        p.position = {40 * p.normal[0], 40 * p.normal[1], 40 * p.normal[2]};
        p.u = static_cast<float>(i % 64) / 64;
        p.v = static_cast<float>(i / 64 % 64) / 64;
    }
    model.parts.resize(kModelParts);
    for (std::size_t i = 0; i + 2 < kModelPoints; ++i) {
        MeshPart& part = model.parts[i % kModelParts];
        part.texture = static_cast<std::int32_t>(i % kModelParts);
        part.indices.insert(part.indices.end(), {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1),
                                                 static_cast<std::uint32_t>(i + 2)});
    }
    return model;
}

void BM_ItemModelGeometry(benchmark::State& state)
{
    const Model model = sphereModel();
    ItemModelGeometry geometry;
    float angle = 0;
    buildItemModelGeometry(model, previewPlacement(angle), geometry);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        angle += 16 * kPreviewTurnPerMs;
        buildItemModelGeometry(model, previewPlacement(angle), geometry);
        benchmark::DoNotOptimize(geometry.vertices.data());
    }
    reportAllocations(state, allocations, true);
    state.counters["vertices"] = static_cast<double>(geometry.vertices.size());
}
BENCHMARK(BM_ItemModelGeometry)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
