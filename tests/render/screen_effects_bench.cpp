// Cost on the processor of two per-frame lists: the swaying menu mesh of a 2,000-triangle menu
// model (the front end's sprites) and the HUD of an aiming hero with 40 cartridge bitmaps and the
// whole health bar (the game view's overlay quads). Neither may allocate once its list has held a
// frame: a benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/key_bindings.h"
#include "hud_fixture.h"
#include "kit/allocation_count.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

namespace duskward {
namespace {

constexpr std::uint32_t kMeshColumns = 41; // 40 x 25 cells of two triangles: 2,000 triangles
constexpr std::uint32_t kMeshRows = 26;

// Builds the grid row by row as one part with one texture. The points are appended to the model as
// it stands, while parts and textures are replaced, so a second call on the same viewer would
// leave doubled points; each viewer gets it once.
void giveMenuModel(Viewer& viewer)
{
    Model& model = viewer.menuModel;
    for (std::uint32_t r = 0; r < kMeshRows; ++r) {
        for (std::uint32_t c = 0; c < kMeshColumns; ++c) {
            ModelPoint point;
            // The grid spans x -240 to 240 and z -120 to 130, and the remainder gives a ripple of
            // y from 0 to 30. The check for 4,000 quads needs each triangle to show, so the points
            // have to stay well in front of the camera.
            point.position = {static_cast<float>(c) * 12.0f - 240.0f, static_cast<float>((c + r) % 7) * 5.0f,
                              static_cast<float>(r) * 10.0f - 120.0f};
            point.u = static_cast<float>(c) / (kMeshColumns - 1);
            point.v = static_cast<float>(r) / (kMeshRows - 1);
            model.points.push_back(point);
        }
    }
    MeshPart part;
    for (std::uint32_t r = 0; r + 1 < kMeshRows; ++r) {
        for (std::uint32_t c = 0; c + 1 < kMeshColumns; ++c) {
            // Points lie row after row, so the one below p is p + 41. Cell r = 1, c = 2 has p = 43
            // and gives the triangles (43, 44, 84) and (84, 44, 85).
            const std::uint32_t p = r * kMeshColumns + c;
            part.indices.insert(part.indices.end(), {p, p + 1, p + kMeshColumns, p + kMeshColumns, p + 1,
                                                     p + kMeshColumns + 1});
        }
    }
    model.parts = {part};
    RgbaImage texture;
    texture.width = 256;
    texture.height = 256;
    texture.pixels.assign(256 * 256, 0xFF808080u);
    model.textures = {SharedImage(texture)};
    viewer.menuModelLoaded = true;
}

void BM_SwayingMenuMeshOf2000Triangles(benchmark::State& state)
{
    auto viewer = std::make_unique<Viewer>();
    giveMenuModel(*viewer);
    // This first build runs before anything is counted, so the lists grow here and not in the
    // timed loop. 2,000 triangles shown twice make 4,000 quads; any other number means the
    // benchmark would time a different load.
    std::size_t quads = viewer->buildSwayingMenuMesh(16).size();
    if (quads != 4000) {
        state.SkipWithError("the mesh does not show every triangle twice");
        return;
    }
    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            const std::span<const SpriteQuad> mesh = viewer->buildSwayingMenuMesh(16);
            benchmark::DoNotOptimize(mesh.data());
            quads = mesh.size();
        }
        // Read into a local while the counter is alive and before the entries are added to
        // state.counters, since adding those can allocate as well.
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["quads"] = static_cast<double>(quads);
    if (allocated != 0)
        state.SkipWithError("the mesh allocated");
}
BENCHMARK(BM_SwayingMenuMeshOf2000Triangles)->Unit(benchmark::kMicrosecond);

void BM_HudFrameWith40Cartridges(benchmark::State& state)
{
    // The aim key's state lives outside the viewer, so it has to be released at the end. That is
    // why the failed check below goes through an else branch instead of returning early.
    hudtest::holdAimKey(true);

    auto viewer = std::make_unique<Viewer>();
    Viewer& v = *viewer;
    setDefaultKeyBindings(v.keyBindings);
    v.heroes = {hudtest::heroHoldingWeapon("Harrowell01", "harrowell", 1)};
    v.frontEndLoaded = true;
    v.menu.atlasWidth = 2048;
    v.menu.atlasHeight = 1024;
    // The weapon loading's entries of both heroes, the wanted one last.
    for (std::int32_t h = 0; h < 2; ++h) {
        for (std::int32_t n = 0; n < 10; ++n) {
            // This entry is left out here and appended after the loops, which puts 19 others ahead
            // of it.
            if (h == 0 && n == 1)
                continue;
            v.menu.atlasEntries.push_back({std::string("BALLES_") + (h == 0 ? "harrowell" : "mireva") +
                                               std::to_string(n),
                                           1600 + 40 * n, 600 + 40 * h, 12, 20});
        }
    }
    v.menu.atlasEntries.push_back({"BALLES_harrowell1", 1640, 600, 12, 20});
    v.heroState.state = kHeroAim;
    v.scripts.progress.life = 60;
    v.scripts.progress.inventory.clips[1] = 50;
    v.hudSweep = 33 * 109;

    std::vector<OverlayQuad> list;
    v.drawHud(list, 0);
    std::size_t quads = list.size();
    // 40 cartridge bitmaps leave 16 quads for the rest of the HUD.
    if (quads != 56) {
        state.SkipWithError("the HUD does not show 40 bitmaps and the whole bar");
    } else {
        std::size_t allocated = 0;
        {
            const kit::AllocationCount allocations;
            for (auto _ : state) {
                // Clearing a vector keeps its capacity, so the room made by the first draw serves
                // each timed frame.
                list.clear();
                v.drawHud(list, 0);
                benchmark::DoNotOptimize(list.data());
            }
            allocated = allocations.count();
        }
        quads = list.size();
        state.counters["allocations"] = static_cast<double>(allocated);
        state.counters["quads"] = static_cast<double>(quads);
        if (allocated != 0)
            state.SkipWithError("the HUD allocated");
    }
    hudtest::holdAimKey(false);
}
BENCHMARK(BM_HudFrameWith40Cartridges)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
