// Cost of building and submitting one frame on bgfx's no-op back end: the picture with its depth
// mesh, the flashlight's light map, 20 model parts and 2,000 overlay quads of every kind, so that
// what is measured is the renderer's own work (planning, vertex building, transient copies and
// bgfx's submission and sorting), not a GPU's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "frame_fixture.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace duskward {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

void setUpScene(int quadCount, int partCount)
{
    setFocalLength(rendertest::kFocal);
    rendertest::setPlainPicture(rendertest::rgba(40, 80, 120), rendertest::rgba(200, 100, 50), 640, 480);
    const std::vector<std::uint8_t> mask(640 * 480, 0xFF);
    rendertest::setBackgroundRectangle(100, true, mask, 640, 480, false);
    setSpotLight(true, {0, 0, 0}, {0, 1, 0}, 625, 10000);

    // Each part: a strip of 50 rectangles (100 triangles) of its own.
    std::vector<ModelVertex> vertices;
    std::vector<ModelPart> parts;
    for (int p = 0; p < partCount; ++p) {
        ModelPart part;
        part.texture = p % 4;
        part.blend = p % 5 == 0 ? 0 : -1;
        for (int r = 0; r < 50; ++r) {
            const float x = float(r * 12);
            const float y = float(p * 20);
            const auto first = std::uint32_t(vertices.size());
            const std::vector<ModelVertex> corners = rendertest::modelRectangle(x, y, x + 10, y + 18, 50 + float(p));
            vertices.insert(vertices.end(), corners.begin(), corners.end());
            part.indices.insert(part.indices.end(), {first, first + 1, first + 2, first + 2, first + 1, first + 3});
        }
        parts.push_back(std::move(part));
    }
    setModelGeometry(vertices, parts);
    std::vector<ModelTexture> textures;
    for (int t = 0; t < 4; ++t)
        textures.push_back(rendertest::plainModelTexture(0xFFFFFFFF, 64));
    setModelTextures(textures);

    std::vector<OverlayQuad> quads(static_cast<std::size_t>(quadCount));
    for (std::size_t i = 0; i < quads.size(); ++i) {
        OverlayQuad& q = quads[i];
        q.x = float(i % 64) * 10;
        q.y = float(i / 64 % 48) * 10;
        q.width = 8;
        q.height = 8;
        q.uRight = 1;
        q.vBottom = 1;
        q.colour = 0xFF808080;
        q.textured = std::uint8_t(i % 2);
        q.underSprites = std::uint8_t(i / 2 % 2);
        q.additive = std::uint8_t(i % 9 == 0);
    }
    setOverlayQuads(quads);
    const std::vector<std::uint32_t> atlas(256 * 256, 0xFFFFFFFF);
    setOverlayAtlas(256, 256, atlas, false);
}

void BM_DrawFrame(benchmark::State& state)
{
    rendererState() = RendererState{};
    if (!startRenderer(bgfx::RendererType::Noop, {}, kWidth, kHeight)) {
        state.SkipWithError("the no-op back end did not start");
        return;
    }
    setUpScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    drawFrame(kWidth, kHeight); // uploads
    for (auto _ : state)
        drawFrame(kWidth, kHeight);
    const FrameStats& stats = rendererState().lastFrame;
    std::uint32_t draws = 0;
    for (std::uint32_t count : stats.draws)
        draws += count;
    state.counters["draws"] = double(draws);
    state.counters["skipped"] = double(stats.skippedForRoom);
    shutdownRenderer();
}
BENCHMARK(BM_DrawFrame)->ArgNames({"quads", "parts"})->Args({2000, 20})->Args({0, 0})->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
