// The puzzle screen's frame on the processor. The picture of a busy frame: a full-picture sprite,
// 100 sprites of 64 x 64 in the four drawing modes, 20 quads of 100 x 100 and 20 texts of 40
// characters; the picture of a hostile frame, which stops at the work limit; the models of a
// frame, four placements of a 2,000-point model through `Viewer::drawPuzzleModels`; and the whole
// frame of a running puzzle screen through `Viewer::updatePuzzleScreen`: the typical script
// frame over the busy picture's objects, with those models, handed to the renderer's state (no
// back end runs). A benchmark fails when a frame allocated anything after the warm-up.
#include "render/renderer_state.h"
#include "screens/puzzle_renderer.h"
#include "world/viewer.h"

#include "kit/allocation_count.h"
#include "tests/screens/puzzle_fixture.h"
#include "tests/screens/puzzle_picture_fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

namespace duskward::puzzletest {
namespace {

// Glyph c of the font lies in column c % 32, row c / 32 of cells of this size.
constexpr std::int32_t kGlyphWidth = 8;
constexpr std::int32_t kGlyphHeight = 12;

ScreenBitmap gradientBitmap(std::string name, std::int32_t width, std::int32_t height)
{
    ScreenBitmap bitmap = solidBitmap(std::move(name), width, height, 0);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap.pixels[static_cast<std::size_t>(y * width + x)] =
                rgba(static_cast<std::uint32_t>(x) & 0xFF, static_cast<std::uint32_t>(y) & 0xFF,
                     static_cast<std::uint32_t>(x + y) & 0xFF, static_cast<std::uint32_t>(x * 4 + y) & 0xFF);
    return bitmap;
}

ScreenFile busyScreen()
{
    ScreenFile screen;
    screen.bitmaps.push_back(gradientBitmap("full", kPuzzlePictureWidth, kPuzzlePictureHeight));
    screen.bitmaps.push_back(gradientBitmap("small", 64, 64));
    ScreenBitmap font = gradientBitmap("font", 32 * kGlyphWidth, 8 * kGlyphHeight);
    for (std::size_t i = 0; i < font.pixels.size(); i += 3)
        font.pixels[i] &= 0xFFFFFFu; // some pixels transparent
    screen.bitmaps.push_back(font);
    ScreenFont glyphs;
    glyphs.name = "font";
    glyphs.maxHeight = kGlyphHeight;
    for (std::int32_t c = 0; c < 256; ++c) {
        const std::int32_t x0 = c % 32 * kGlyphWidth;
        const std::int32_t y0 = c / 32 * kGlyphHeight;
        glyphs.glyphs[static_cast<std::size_t>(c)] = {x0, y0, x0 + kGlyphWidth, y0 + kGlyphHeight, y0};
    }
    screen.fonts.push_back(glyphs);
    for (int t = 0; t < 20; ++t) {
        std::string text;
        for (int k = 0; k < 40; ++k)
            text.push_back(static_cast<char>(32 + (t * 7 + k * 3) % 200));
        screen.texts.push_back(text);
    }
    return screen;
}

void fillBusyHost(PuzzleScript& host)
{
    host.sprites.push_back({0, 0, 0, 0x808080, 0, 1, true});
    for (std::int32_t i = 0; i < 100; ++i)
        host.sprites.push_back({i % 10 * 60, i / 10 * 45, 1, 0x80FF40, i % 7, i % 4 + 1, true});
    for (std::int32_t i = 0; i < 20; ++i) {
        const std::int32_t x = i % 5 * 120 + 10;
        const std::int32_t y = i / 5 * 110 + 20;
        PuzzleQuad q;
        q.x = {x, x + 100, x + 100, x};
        q.y = {y, y, y + 100, y + 100};
        q.colours = {0xFF0000u, 0x00FF00u, 0x0000FFu, static_cast<std::uint32_t>(i) * 0x0A0A0Au};
        q.layer = i % 7;
        host.quads.push_back(q);
    }
    for (std::int32_t i = 0; i < 20; ++i)
        host.texts.push_back({static_cast<std::uint32_t>(i % 4), 8, i * 23, 0x80C0FFu, i, 0, true});
}

// Frames of `host` on `screen`; `expectWork` checks the frame's work.
template <class Check>
void drawFrames(benchmark::State& state, const PuzzleScript& host, const ScreenFile& screen, Check expectWork)
{
    PuzzlePicture picture;
    std::uint64_t work = renderPuzzleScreen(host, screen, picture);
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        work = renderPuzzleScreen(host, screen, picture);
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    const std::size_t allocated = allocations.count();
    if (!expectWork(work))
        state.SkipWithError("the frame did not do its work");
    if (allocated != 0)
        state.SkipWithError("a frame allocated");
    state.counters["work"] = static_cast<double>(work);
    state.counters["allocations"] = static_cast<double>(allocated);
}

void BM_BusyPuzzlePicture(benchmark::State& state)
{
    PuzzleScript host;
    fillBusyHost(host);
    drawFrames(state, host, busyScreen(), [](std::uint64_t work) {
        // The full picture, 100 sprites and 20 quads of two triangles of 100 x 100 each at least.
        return work > kPuzzlePixelCount + 100 * 64 * 64 + 20 * 2 * 100 * 100;
    });
}
BENCHMARK(BM_BusyPuzzlePicture)->Unit(benchmark::kMillisecond);

// Full-picture sprites and quads far past the limit: the frame stops at it.
void BM_HostilePuzzlePicture(benchmark::State& state)
{
    PuzzleScript host;
    for (std::int32_t i = 0; i < 32767; ++i) {
        host.sprites.push_back({0, 0, 0, 0xFFFFFF, i % 3, 1 + i % 4, true});
        PuzzleQuad q;
        q.x = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
        q.y = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        q.colours = {0xFF, 0xFF00, 0xFF0000, 0xFFFFFF};
        q.layer = i % 3;
        host.quads.push_back(q);
    }
    drawFrames(state, host, busyScreen(), [](std::uint64_t work) { return work == kPuzzleFrameWorkLimit; });
}
BENCHMARK(BM_HostilePuzzlePicture)->Unit(benchmark::kMillisecond);

// A closed surface of about `points` points on a sphere of radius 50, in strips of triangles,
// split into 10 parts over two textures.
Model sphereModel(std::size_t points)
{
    Model model;
    constexpr std::size_t kRings = 40;
    const std::size_t perRing = points / kRings;
    for (std::size_t r = 0; r < kRings; ++r) {
        const float theta = 3.14159265f * (static_cast<float>(r) + 0.5f) / kRings;
        for (std::size_t k = 0; k < perRing; ++k) {
            const float phi = 6.2831853f * static_cast<float>(k) / static_cast<float>(perRing);
            ModelPoint p;
            p.normal = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            p.position = {50 * p.normal[0], 50 * p.normal[1], 50 * p.normal[2]};
            p.u = static_cast<float>(k) / static_cast<float>(perRing);
            p.v = static_cast<float>(r) / kRings;
            model.points.push_back(p);
        }
    }
    model.parts.resize(10);
    for (std::size_t r = 0; r + 1 < kRings; ++r)
        for (std::size_t k = 0; k < perRing; ++k) {
            const auto at = [&](std::size_t ring, std::size_t i) {
                return static_cast<std::uint32_t>(ring * perRing + i % perRing);
            };
            MeshPart& part = model.parts[r * 10 / kRings];
            part.texture = static_cast<std::int32_t>(r % 2);
            part.indices.insert(part.indices.end(), {at(r, k), at(r + 1, k), at(r, k + 1)});
            part.indices.insert(part.indices.end(), {at(r, k + 1), at(r + 1, k), at(r + 1, k + 1)});
        }
    for (int t = 0; t < 2; ++t) {
        RgbaImage texture;
        texture.width = 64;
        texture.height = 64;
        texture.pixels.assign(64 * 64, 0xFF808080u);
        model.textures.push_back(SharedImage(std::move(texture)));
    }
    return model;
}

// The models' frame: a 2,000-point model placed four times, seen by a camera and lit by a light
// added to the host's tables.
void addBenchModels(PuzzleScreen& puzzle)
{
    puzzle.models.push_back(sphereModel(2000));
    for (int i = 0; i < 4; ++i) {
        PuzzleModelPlacement placement;
        placement.position = {static_cast<float>(i * 120 - 180), 0, 400};
        placement.angles = {static_cast<float>(i * 10), static_cast<float>(i * 20), 5};
        puzzle.script.placements.push_back(placement);
    }
    PuzzleCamera camera;
    camera.angles = {2, 3, 4};
    camera.lens = 240;
    puzzle.script.cameras.push_back(camera);
    PuzzleLight light;
    light.position = {0, -200, 100};
    light.colour = 0xFFE0C0;
    puzzle.script.lights.push_back(light);
}

void BM_PuzzleModels(benchmark::State& state)
{
    rendererState() = RendererState{};
    const auto viewer = std::make_unique<Viewer>();
    PuzzleScreen& puzzle = viewer->puzzle;
    puzzle.reset("bench");
    addBenchModels(puzzle);

    viewer->drawPuzzleModels(); // hands the textures over
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        viewer->drawPuzzleModels();
        benchmark::DoNotOptimize(rendererState().modelVertices.data());
    }
    const std::size_t allocated = allocations.count();
    if (rendererState().modelVertices.size() != 4 * puzzle.models[0].points.size())
        state.SkipWithError("the frame did not emit every placement");
    if (allocated != 0)
        state.SkipWithError("a frame allocated");
    state.counters["allocations"] = static_cast<double>(allocated);
    rendererState() = RendererState{};
}
BENCHMARK(BM_PuzzleModels)->Unit(benchmark::kMicrosecond);

std::uint64_t g_benchNow = 0;

std::uint64_t benchClock()
{
    return g_benchNow;
}

// Bit 1 pressed every tenth frame, bit 2 held throughout, as the typical frame's handlers want.
std::uint32_t g_benchHeld = 0;

std::uint32_t benchHeld(const KeyBindings&)
{
    return g_benchHeld;
}

void BM_RunningPuzzleScreen(benchmark::State& state)
{
    rendererState() = RendererState{};
    const auto viewer = std::make_unique<Viewer>();
    viewer->clock = benchClock;
    viewer->heldInputSource = benchHeld;
    PuzzleScreen& puzzle = viewer->puzzle;
    puzzle.reset("\\puzzle\\bench");
    puzzle.screenFile = busyScreen();
    PuzzleScript& host = puzzle.script;
    if (!host.load(typicalPuzzle().payload())) {
        state.SkipWithError("the puzzle did not load");
        return;
    }
    // The busy picture's objects in place of the typical puzzle's sprites: its script moves the
    // first 50 of them.
    host.sprites.clear();
    fillBusyHost(host);
    addBenchModels(puzzle);
    host.start(0, 0);
    // As the first frame of the screen leaves it: open, on the level script's request.
    PuzzleRequest& request = viewer->scripts.puzzle;
    request.name = puzzle.name;
    request.active = true;
    viewer->puzzleOpen = true;
    g_benchNow = 1000;
    viewer->puzzleLastTicks = g_benchNow;

    std::uint32_t frame = 0;
    bool taken = true;
    const auto step = [&] {
        g_benchNow += 16;
        g_benchHeld = (frame % 10 == 0 ? 1u : 0u) | 2u;
        taken = viewer->updatePuzzleScreen() && taken;
        ++frame;
    };
    for (int warmUp = 0; warmUp < 16; ++warmUp)
        step();
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(rendererState().picture.basePixels.data());
    }
    const std::size_t allocated = allocations.count();
    const bool scriptsRan = sharedInt(host, 0) == kTypicalSpriteCount && activeContexts(host) == 0;
    if (!taken || !scriptsRan || viewer->puzzlePixels.work < kPuzzlePixelCount ||
        rendererState().picture.basePixels != viewer->puzzlePixels.pixels ||
        rendererState().modelVertices.size() != 4 * puzzle.models[0].points.size())
        state.SkipWithError("the frame did not do its work");
    if (allocated != 0)
        state.SkipWithError("a frame allocated");
    state.counters["allocations"] = static_cast<double>(allocated);
    rendererState() = RendererState{};
}
BENCHMARK(BM_RunningPuzzleScreen)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward::puzzletest
