// Cost of the lights of one frame on the processor: the flashlight aimed from the hero's hand with
// its halo (and the second halo cut to the glass of a view with a view matrix), the frame's scene
// lights (8 lamps, the 4 fire lights, 10 creatures' lights, 4 light points and the hero's glow) and
// their hand-over to the renderer (light level, spot, glass, point lights, halo quads, and the
// effect atlas, which must not be handed over again in a frame where nothing changed). And, apart,
// the cost of one whole build of the effect atlas with a level's worth of sprites.
//
// A frame benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kit/allocation_count.h"
#include "kit/light_pictures.h"
#include "render/effect_atlas.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

namespace duskward {
namespace {

constexpr std::size_t kLamps = 8;
constexpr std::size_t kCreatures = 10;
constexpr std::size_t kLightPoints = 4;
constexpr std::size_t kSprites = 48;

HandLight haloLight()
{
    HandLight light;
    light.on = true;
    light.beamMode = 2;
    light.colour = 0x00C0C0FF;
    light.beamColour = 0x00E0F0FF;
    light.values = {200, 220, 255};
    light.flare = kit::plainImage(64, 64, 0xFF8080FFu);
    light.glow = kit::plainImage(64, 64, 0xFF4040C0u);
    light.line = kit::plainImage(64, 8, 0xFFFFFFFFu);
    return light;
}

// The hero faces the camera (heading pi) with his lamp in the left hand, aimed at the camera.
Hero flashlightHero()
{
    Hero hero;
    ModelBone hand;
    hand.parent = 0;
    hand.pivot = {-12.0f, 0.0f, 80.0f};
    hero.model.bones = {ModelBone{}, hand, ModelBone{}, ModelBone{}};
    ModelVariant variant;
    variant.name = "lefthand/harrowell/hand1";
    variant.handLight = haloLight();
    ModelBone tip;
    tip.pivot = {0.0f, 6.0f, 0.0f};
    variant.model.bones = {ModelBone{}, ModelBone{}, tip};
    hero.handVariants = {variant};
    return hero;
}

struct Scene {
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    std::vector<Matrix4> bones;
};

void buildScene(Scene& scene)
{
    Viewer& viewer = *scene.viewer;
    CameraView& view = viewer.cameraView;
    view.position = {0.0f, -600.0f, 150.0f};
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view.focalLength = 320.0f;
    view.hasGlass = true;
    view.glassMatrix = kIdentityMatrix;
    view.glassMatrix[10] = -1.0f; // a floor mirror: z turned over
    view.glassRect = {100.0f, 100.0f, 440.0f, 300.0f};
    viewer.cameraViewReady = true;
    viewer.levelLoaded = true;
    viewer.levelNumbers = {1};
    viewer.levelIndex = 0;

    viewer.heroes = {flashlightHero()};
    viewer.heroIndex = 0;
    viewer.heroState.position = {0.0f, 0.0f, 0.0f};
    viewer.heroState.heading = 3.14159265f;
    scene.bones.assign(4, kIdentityMatrix);
    scene.bones[1][12] = -12.0f;
    scene.bones[1][14] = 80.0f;
    scene.bones[3][14] = 120.0f;

    for (std::size_t i = 0; i < kLamps; ++i)
        viewer.level.lights.push_back(LevelLight{100.0f * static_cast<float>(i), 300.0f, 200.0f, {255, 220, 180},
                                                 {80, 80, 120}, 50.0f, 600.0f});
    for (std::size_t i = 0; i < viewer.firePlayers.size(); ++i) {
        FirePlayer& fire = viewer.firePlayers[i];
        fire.showing = true;
        fire.target = {true, {255, 200, 100}, i % 2 == 0, 300.0f};
        fire.place = {50.0f * static_cast<float>(i), 100.0f, 90.0f};
    }
    viewer.actorEffects.resize(kCreatures);
    for (std::size_t i = 0; i < kCreatures; ++i) {
        LevelActor actor;
        actor.kind = static_cast<std::int32_t>(i % 3);
        actor.position = {80.0f * static_cast<float>(i), 500.0f, 0.0f};
        viewer.level.actors.push_back(actor);
        viewer.actorEffects[i].colourTarget = {true, {40, 255, 40}, i % 3 == 0, 150.0f};
    }
    for (std::size_t i = 0; i < kLightPoints; ++i) {
        AnimatedLight point;
        point.x = 200.0f * static_cast<float>(i);
        point.y = 700.0f;
        point.z = 250.0f;
        point.switchedOn = true;
        viewer.level.animatedLights.push_back(point);
    }
    viewer.lightStates.resize(kLightPoints);
    for (LightPlayState& state : viewer.lightStates) {
        state.showing = true;
        state.target = {true, {255, 160, 60}, true, 400.0f};
    }
    viewer.flashCountdown = 60;
    viewer.flashLevel = 1.0f;
}

void lightFrame(Scene& scene)
{
    Viewer& viewer = *scene.viewer;
    viewer.updateFlashlight(viewer.heroes[0], scene.bones);
    viewer.updateHeroLight(scene.bones);
    benchmark::DoNotOptimize(viewer.collectSceneLights().data());
    viewer.submitSceneEffects();
}

void BM_SceneLightsOfAFrameInAViewWithAViewMatrix(benchmark::State& state)
{
    rendererState() = RendererState{};
    Scene scene;
    buildScene(scene);
    for (int i = 0; i < 3; ++i)
        lightFrame(scene);
    const Viewer& viewer = *scene.viewer;
    const std::size_t expected = kLamps + 1 + viewer.firePlayers.size() + kCreatures + kLightPoints + 1;
    if (viewer.sceneLights.size() != expected || viewer.haloQuads.size() < 5 || !viewer.lampLight.lit) {
        state.SkipWithError("the scene does not have every light and both halos");
        return;
    }
    rendererState().effectAtlas.dirty = false;

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state)
            lightFrame(scene);
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["scene lights"] = static_cast<double>(viewer.sceneLights.size());
    state.counters["halo quads"] = static_cast<double>(viewer.haloQuads.size());
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (rendererState().effectAtlas.dirty)
        state.SkipWithError("the effect atlas was handed over again in frames where nothing changed");
}
BENCHMARK(BM_SceneLightsOfAFrameInAViewWithAViewMatrix)->Unit(benchmark::kMicrosecond);

// A whole build: the halo pictures and 48 sprites of 64 x 64 to 96 x 96 on their shelves.
void BM_EffectAtlasBuild(benchmark::State& state)
{
    const HandLight light = haloLight();
    std::vector<std::shared_ptr<const EffectDefinition>> sprites;
    for (std::size_t i = 0; i < kSprites; ++i) {
        auto definition = std::make_shared<EffectDefinition>();
        const auto side = static_cast<std::int32_t>(64 + 32 * (i % 2));
        definition->sprite = SharedImage(kit::plainImage(side, side, 0xFF000000u + static_cast<std::uint32_t>(i)));
        sprites.push_back(std::move(definition));
    }
    const RgbaImage glint = kit::plainImage(32, 32, 0xFFFFFFFFu);
    EffectAtlasSources sources;
    sources.light = &light;
    sources.sprites = sprites;
    sources.glint = &glint;
    std::vector<std::uint32_t> pixels;
    std::vector<AtlasRect> rects;
    AtlasRect glintRect;
    for (auto _ : state) {
        buildEffectAtlasPixels(sources, pixels, rects, glintRect);
        benchmark::DoNotOptimize(pixels.data());
    }
    if (!glintRect.placed())
        state.SkipWithError("the glint did not fit");
}
BENCHMARK(BM_EffectAtlasBuild)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
