// The screens' text and atlas: a frame's 2,000 glyph quads appended to a reserved list (menu
// atlas and screen atlas), the caption and message box of a 4 KiB message, the wraps of that
// message, and packing 64 bitmaps into a 2048 x 2048 atlas. The quad builders must allocate
// nothing once the list has room; the wraps' allocations per call are reported.
#include "screens/menu_resources.h"
#include "screens/menu_text.h"
#include "screens/screen_atlas.h"

#include "kit/allocation_count.h"
#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// Times text drawing, wrapping and atlas packing with Google Benchmark, on generated text and on a
// front end that the kit writes out and that is loaded once. Inputs are prepared before each timed
// loop, and where allocations are counted the counter is created after that preparation, so the
// setup stays out of the figure. reportAllocations then gives the count per iteration and, for the
// quad builders, fails the benchmark if it is not zero. The loaded front end is all the benchmarks
// share, and it is constant, so their order does not matter.
constexpr std::size_t kFrameGlyphs = 2000;
constexpr std::size_t kMessageBytes = 4096;

// The kit's front end, loaded once: its in-game font is a block font of '!'..'~'.
const MenuState& frontEnd()
{
    // The first caller pays for writing and loading; later calls return the same object. The
    // benchmarks therefore call this before their loops. The folder object ends with the lambda,
    // so nothing may read from its path afterwards.
    static const MenuState menu = [] {
        const kit::TempGameFolder game;
        kit::writeFrontEnd(game);
        MenuState loaded;
        loadFrontEnd(game.path().string(), loaded);
        return loaded;
    }();
    return menu;
}

// Words of three to nine printable characters separated by blanks, `bytes` long.
std::string sampleText(std::size_t bytes)
{
    std::string text;
    std::size_t word = 0;
    while (text.size() < bytes) {
        const std::size_t length = 3 + word % 7;
        // The modulo keeps each character within '!' (33) to '~' (126), so a word never contains a
        // blank. Word 0 is "!.;", from offsets 0, 13 and 26. Both size checks cut the last word or
        // blank short, so the text is exactly `bytes` long.
        for (std::size_t i = 0; i < length && text.size() < bytes; ++i)
            text += static_cast<char>('!' + (word * 7 + i * 13) % 94);
        if (text.size() < bytes)
            text += ' ';
        ++word;
    }
    return text;
}

void reportAllocations(benchmark::State& state, const kit::AllocationCount& allocations, bool mustBeNone)
{
    // Read before the counters are touched, because adding a named counter can itself allocate and
    // would be charged to the measured code.
    const std::size_t allocated = allocations.count();
    if (mustBeNone && allocated != 0)
        state.SkipWithError("appending to a reserved list allocated");
    // kAvgIterations divides the total by the iterations: 3000 allocations over 1000 iterations
    // show as 3.
    state.counters["allocations/call"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}

void BM_MenuGlyphQuads(benchmark::State& state)
{
    const MenuState& menu = frontEnd();
    const ScreenFont* font = menuFont(menu);
    if (!font) {
        state.SkipWithError("the kit's front end has no menu font");
        return;
    }
    const std::string text = sampleText(kFrameGlyphs);
    std::vector<OverlayQuad> quads;
    quads.reserve(kFrameGlyphs);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        // clear() keeps the capacity, so each iteration refills the same storage; a fresh vector
        // here would allocate every time.
        quads.clear();
        addMenuTextQuads(quads, menu, *font, text, 10, 20, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(quads.data());
    }
    reportAllocations(state, allocations, true);
    state.counters["quads"] = static_cast<double>(quads.size());
    // Items are the characters of the text, blanks included; the "quads" counter above gives what
    // one iteration really appended.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrameGlyphs));
}
BENCHMARK(BM_MenuGlyphQuads);

void BM_ScreenAtlasGlyphQuads(benchmark::State& state)
{
    const MenuState& menu = frontEnd();
    const ScreenFont* font = menuFont(menu);
    // The glyph bitmap is looked up under the font's own name. A missing font gives a null bitmap,
    // so the check below covers both pointers before either is dereferenced.
    const ScreenBitmap* bitmap = font ? menu.inGameScreen.findBitmap(font->name) : nullptr;
    ScreenAtlas atlas = makeScreenAtlas(2048, 2048);
    if (!bitmap || !addWhiteToAtlas(atlas, true) || !addToAtlas(atlas, *bitmap)) {
        state.SkipWithError("the kit's in-game font did not pack");
        return;
    }
    const std::string text = sampleText(kFrameGlyphs);
    std::vector<OverlayQuad> quads;
    quads.reserve(kFrameGlyphs);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        quads.clear();
        addTextQuads(quads, atlas, *font, text, 10, 20, 0xFFFFFFFFu, 1);
        benchmark::DoNotOptimize(quads.data());
    }
    reportAllocations(state, allocations, true);
    state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_ScreenAtlasGlyphQuads);

void BM_MessageBoxQuads(benchmark::State& state)
{
    const MenuState& menu = frontEnd();
    ScriptMessageBox box;
    box.text = sampleText(kMessageBytes);
    box.shownCharacters = box.text.size();
    box.firstLine = 3;
    box.choices = {"Yes", "No", "Later"};
    std::vector<OverlayQuad> quads;
    // 12288 quads: 4096 for the box and 8192 for the caption. Growing past this would allocate and
    // fail the benchmark.
    quads.reserve(3 * kMessageBytes); // the caption draws each glyph twice
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        quads.clear();
        buildMessageBoxQuads(quads, menu, box);
        buildCaptionQuads(quads, menu, box.text, box.text.size());
        benchmark::DoNotOptimize(quads.data());
    }
    reportAllocations(state, allocations, true);
    // Guards against timing an almost empty list: fewer than 2048 quads from a 4096-character
    // message drawn by both builders is an error.
    if (quads.size() < kMessageBytes / 2)
        state.SkipWithError("the caption and the box drew too little");
    state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_MessageBoxQuads);

void BM_WrapTextToWidth(benchmark::State& state)
{
    const ScreenFont* font = menuFont(frontEnd());
    const std::string text = sampleText(kMessageBytes);
    std::size_t lines = 0;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        // The result is a new vector on each call, so allocations are expected here and are
        // reported without failing the run.
        const std::vector<std::string> wrapped = wrapTextToWidth(*font, text, 480);
        lines = wrapped.size();
        benchmark::DoNotOptimize(wrapped.data());
    }
    reportAllocations(state, allocations, false);
    state.counters["lines"] = static_cast<double>(lines);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(BM_WrapTextToWidth);

void BM_WrapText(benchmark::State& state)
{
    const ScreenFont* font = menuFont(frontEnd());
    const std::string text = sampleText(kMessageBytes);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        const std::vector<std::string> wrapped = wrapText(*font, text, 480);
        benchmark::DoNotOptimize(wrapped.data());
    }
    reportAllocations(state, allocations, false);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kMessageBytes));
}
BENCHMARK(BM_WrapText);

void BM_WrapTextLines(benchmark::State& state)
{
    const std::string text = sampleText(kMessageBytes);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        // No font is passed, so glyph widths play no part in this wrap, unlike in the two above.
        const std::vector<std::string> wrapped = wrapTextLines(text, 36);
        benchmark::DoNotOptimize(wrapped.data());
    }
    reportAllocations(state, allocations, false);
}
BENCHMARK(BM_WrapTextLines);

void BM_PackAtlas(benchmark::State& state)
{
    // 64 bitmaps of 240 x 240: eight to a shelf, eight shelves.
    constexpr std::int32_t kSide = 240;
    std::vector<ScreenBitmap> bitmaps(64);
    for (std::size_t i = 0; i < bitmaps.size(); ++i) {
        ScreenBitmap& b = bitmaps[i];
        b.name = "BMP_" + std::to_string(i);
        b.width = b.height = b.usedWidth = b.usedHeight = kSide;
        // Each bitmap is filled with 57,600 equal pixels, with its index in the low bits so that
        // no two bitmaps share a colour.
        b.pixels.assign(std::size_t{kSide} * kSide, 0xFF000000u | static_cast<std::uint32_t>(i));
    }
    std::size_t packed = 0;
    for (auto _ : state) {
        // A new atlas for every iteration, since the previous one is already full of these
        // bitmaps; the time thus includes creating it. Reserving the entries keeps the growth of
        // that list out of the figure.
        ScreenAtlas atlas = makeScreenAtlas(2048, 2048);
        atlas.entries.reserve(bitmaps.size());
        for (const ScreenBitmap& b : bitmaps)
            addToAtlas(atlas, b);
        packed = atlas.entries.size();
        benchmark::DoNotOptimize(atlas.pixels.data());
    }
    // The results of addToAtlas are not looked at in the loop, so the entry count of the last
    // atlas shows whether all 64 fitted. Eight bitmaps take 1920 of 2048 pixels each way; a ninth
    // would not fit.
    if (packed != bitmaps.size())
        state.SkipWithError("not every bitmap was packed");
}
BENCHMARK(BM_PackAtlas)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
