// The map screen's frame: `buildDrawList` and `drawTexts` over a large plan, 300 meshes of every
// drawn kind with 8,000 triangles in all, every room visited, outlined faces, kind-9 ripples, door
// entries read from the shared memory, the hero symbol with its highlight and the current room
// flashing; at the fit zoom (the whole plan in view) and at the zoom limit (a small part of it).
// After the first frame a frame must allocate nothing.
#include "screens/map_screen.h"

#include "kit/allocation_count.h"
#include "kit/front_end_writer.h"
#include "kit/screen_writer.h"
#include "map_fixture.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kLevel = 40;
// The plan spans 16,000 units each way; the limit shows a box of 1,000. The map's bounds give
// 81920 / those: the fit zoom and the zoom limit.
constexpr std::int32_t kPlanSide = 16000;
constexpr std::int32_t kFitZoom = 81920 / kPlanSide;
constexpr std::int32_t kZoomLimit = 81920 / 1000;

// The kinds of the plan's meshes, in turn: rooms, doors, the plain and special kinds, kind 9
// twice, the overview.
constexpr std::array<std::int32_t, 25> kKinds{0,  8,  1,  2,  22, 222, 9,  9,  7,  19, 11, 20, 17,
                                              21, 13, 15, 4,  5,  6,  10,  12, 16, 30, 3,  200};

// A row of `quads` quads, each of two outlined triangles, starting at (x, y).
maptest::MapMesh strip(std::int32_t kind, std::int32_t value, std::int32_t x, std::int32_t y, std::uint16_t quads)
{
    std::vector<MapVertex> vertices;
    std::vector<MapTriangle> faces;
    for (std::uint16_t i = 0; i <= quads; ++i) {
        vertices.push_back({static_cast<std::int16_t>(x + 60 * i), static_cast<std::int16_t>(y)});
        vertices.push_back({static_cast<std::int16_t>(x + 60 * i), static_cast<std::int16_t>(y + 300)});
    }
    for (std::uint16_t i = 0; i < quads; ++i) {
        const auto at = static_cast<std::uint16_t>(2 * i);
        faces.push_back({at, static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(at + 2), 7});
        faces.push_back({static_cast<std::uint16_t>(at + 1), static_cast<std::uint16_t>(at + 3),
                         static_cast<std::uint16_t>(at + 2), 3});
    }
    if (kind == 3)
        value = 0;
    return maptest::mesh(kind, value, std::move(vertices), std::move(faces));
}

MapScreen largePlan(std::int32_t zoom)
{
    MapScreen map = maptest::openMap(kLevel);
    kit::ScreenWriter inGame;
    kit::addBlockFont(inGame, "BMP_C7_ING", kit::kInGameFontHeight);
    ScreenFile screen;
    readScreenBytes(inGame.file(), screen);
    map.font = screen.fonts.at(0);
    map.addToAtlas(*screen.findBitmap("BMP_C7_ING"));
    map.addToAtlas({"Layer1", 200, 40, 200, 40, std::vector<std::uint32_t>(200 * 40, 0xFF808080u)});
    map.addToAtlas({"Layer1bis", 100, 40, 100, 40, std::vector<std::uint32_t>(100 * 40, 0xFF808080u)});

    // 200 meshes of 26 triangles and 100 of 28: 8,000.
    for (std::int32_t i = 0; i < 300; ++i) {
        const std::int32_t kind = kKinds[static_cast<std::size_t>(i) % kKinds.size()];
        const std::int32_t room = 1 + i % 150;
        const std::int32_t value = kind == 2 || kind == 22 || kind == 222 ? room | (room % 150 + 1) << 8 : room;
        const std::int32_t x = -kPlanSide / 2 + (i % 15) * (kPlanSide / 15);
        const std::int32_t y = -kPlanSide / 2 + (i / 15) * (kPlanSide / 20);
        map.meshes.push_back(strip(kind, value, x, y, i < 200 ? 13 : 14));
    }
    for (std::uint16_t room = 1; room < 150; room += 3)
        map.info.doorFlags.push_back({static_cast<std::uint16_t>(0x1000 + room), static_cast<std::uint16_t>(0x2000 + room),
                                      static_cast<std::uint16_t>(room | (room + 1) << 8)});
    map.zoom = zoom;
    map.fitZoom = kFitZoom;
    map.zoomLimit = kZoomLimit;
    map.minX = map.minY = -kPlanSide / 2 - 80;
    map.maxX = map.maxY = kPlanSide / 2 + 80;
    maptest::showHero(map, 100, -200, 90, 90);
    map.highlightCountdown = 100;
    map.blink = 20;
    map.phase = 300;
    map.plans = {kLevel, 41, 42};
    map.title = "The east wing, ground floor";
    map.titleX = 400;
    return map;
}

void drawFrames(benchmark::State& state, std::int32_t zoom, std::size_t leastPrimitives)
{
    MapScreen map = largePlan(zoom);
    std::array<std::uint8_t, 256> levels{};
    levels.fill(0x60);
    std::vector<std::uint8_t> variables(1048);
    for (std::size_t i = 0; i < variables.size(); i += 3)
        variables[i] = 0xA5;
    std::size_t primitives = map.buildDrawList(levels, variables).size();
    std::size_t quads = map.drawTexts().size();
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        primitives = map.buildDrawList(levels, variables).size();
        quads = map.drawTexts().size();
        benchmark::DoNotOptimize(map.primitives.data());
        benchmark::DoNotOptimize(map.quads.data());
        map.phase += 1; // the ripple moves on
    }
    const std::size_t allocated = allocations.count();
    if (allocated != 0)
        state.SkipWithError("a frame allocated");
    if (primitives < leastPrimitives || quads < 20)
        state.SkipWithError("the frame drew too little");
    state.counters["primitives"] = static_cast<double>(primitives);
    state.counters["quads"] = static_cast<double>(quads);
    state.counters["allocations"] = static_cast<double>(allocated);
}

void BM_MapFrameAtFitZoom(benchmark::State& state)
{
    drawFrames(state, kFitZoom, 8000);
}
BENCHMARK(BM_MapFrameAtFitZoom)->Unit(benchmark::kMicrosecond);

void BM_MapFrameAtZoomLimit(benchmark::State& state)
{
    drawFrames(state, kZoomLimit, 100);
}
BENCHMARK(BM_MapFrameAtZoomLimit)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
