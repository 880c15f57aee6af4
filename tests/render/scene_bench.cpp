// Cost of the frame's draw list on the processor: the hero (body, hand, weapon and muzzle flash),
// 20 level objects and 10 creatures of 10 models, two death effects, two thrown weapons, three
// beams of the weapon and the received item, each model of 40 bones, 600 points and 400 shadow
// triangles, posed (the objects and creatures from their animation states), collected, lit by 8
// scene lights and submitted with their shadows: volumes in a plain view, flat shadows and the
// glass copy in a view with a view matrix. The renderer's setters only copy the lists; nothing is
// drawn.
//
// A benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kit/allocation_count.h"
#include "render/renderer_state.h"
#include "render/scene_draw_list.h"
#include "world/scene_items.h"
#include "world/viewer.h"

namespace duskward {
namespace {

constexpr std::size_t kBones = 40;
constexpr std::size_t kPointsPerBone = 15; // 600 points
constexpr std::size_t kShadowTriangles = 400;
constexpr std::size_t kLevelModels = 10;
constexpr std::size_t kObjects = 20;
constexpr std::size_t kCreatures = 10;
constexpr std::size_t kDeathEffects = 2;
constexpr std::size_t kThrownWeapons = 2;
constexpr std::size_t kBeams = 3;
constexpr std::size_t kSceneLights = 8;
// The hero's four items, then everything else.
constexpr std::size_t kSceneItems = 4 + kObjects + kCreatures + kDeathEffects + kThrownWeapons + kBeams + 1;

// For each face, the face across each of its edges (from corner j to corner j + 1): the face
// that has the same edge the other way round; -1 for none.
std::vector<std::array<std::int32_t, 3>> faceNeighbours(const std::vector<std::array<std::int32_t, 3>>& faces)
{
    std::vector<std::array<std::int32_t, 3>> neighbours(faces.size(), {-1, -1, -1});
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t g = 0; g < faces.size(); ++g)
                for (std::size_t i = 0; i < 3; ++i)
                    if (faces[g][i] == faces[f][(j + 1) % 3] && faces[g][(i + 1) % 3] == faces[f][j])
                        neighbours[f][j] = static_cast<std::int32_t>(g);
    return neighbours;
}

// A chain of 40 bones, each moving 15 points (a fan of 13 triangles) and a ring of 6 shadow
// vertices.
Model posedModel(bool withHands)
{
    Model model;
    for (std::size_t b = 0; b < kBones; ++b) {
        ModelBone bone;
        bone.translation = {0.0f, 0.0f, b == 0 ? 0.0f : 4.0f};
        bone.pivot = {0.0f, 0.0f, 4.0f * static_cast<float>(b)};
        bone.parent = static_cast<std::int32_t>(b) - 1;
        bone.firstPoint = static_cast<std::uint32_t>(b * kPointsPerBone);
        bone.endPoint = static_cast<std::uint32_t>((b + 1) * kPointsPerBone);
        model.bones.push_back(bone);
        for (std::size_t p = 0; p < kPointsPerBone; ++p) {
            const float a = 6.2831853f * static_cast<float>(p) / kPointsPerBone;
            ModelPoint point;
            point.position = {10.0f * std::cos(a), 10.0f * std::sin(a), 4.0f * static_cast<float>(b)};
            point.normal = {std::cos(a), std::sin(a), 0.0f};
            point.u = static_cast<float>(p) / kPointsPerBone;
            point.v = static_cast<float>(b) / kBones;
            model.points.push_back(point);
        }
        model.vertexRanges.push_back({static_cast<std::uint32_t>(6 * b), static_cast<std::uint32_t>(6 * b + 6)});
        for (std::size_t v = 0; v < 6; ++v) {
            const float a = 6.2831853f * static_cast<float>(v) / 6.0f;
            model.vertices.push_back({10.0f * std::cos(a), 10.0f * std::sin(a), 4.0f * static_cast<float>(b)});
        }
    }
    if (withHands) {
        // Hand bones without points on either side.
        for (const float x : {-12.0f, 12.0f}) {
            ModelBone hand;
            hand.parent = 20;
            hand.pivot = {x, 0.0f, 80.0f};
            model.bones.push_back(hand);
        }
    }
    for (std::size_t part = 0; part < 2; ++part) {
        MeshPart mesh;
        mesh.texture = static_cast<std::int32_t>(part);
        mesh.flags = part == 0 ? 0u : 2u;
        for (std::size_t b = part; b < kBones; b += 2)
            for (std::uint32_t p = 1; p + 1 < kPointsPerBone; ++p) {
                const auto first = static_cast<std::uint32_t>(b * kPointsPerBone);
                mesh.indices.insert(mesh.indices.end(), {first, first + p, first + p + 1});
            }
        model.parts.push_back(mesh);
    }
    // The shadow mesh: a tube of hexagonal rings, closed at the bottom by four triangles, 33 rings
    // of 12 triangles above that (400 triangles), open at the top.
    const auto ring = [](std::size_t r, std::size_t v) { return static_cast<std::int32_t>(6 * r + v % 6); };
    model.faces = {{ring(0, 0), ring(0, 2), ring(0, 1)},
                   {ring(0, 0), ring(0, 3), ring(0, 2)},
                   {ring(0, 0), ring(0, 4), ring(0, 3)},
                   {ring(0, 0), ring(0, 5), ring(0, 4)}};
    for (std::size_t r = 0; model.faces.size() < kShadowTriangles; ++r)
        for (std::size_t v = 0; v < 6; ++v) {
            model.faces.push_back({ring(r, v), ring(r, v + 1), ring(r + 1, v + 1)});
            model.faces.push_back({ring(r, v), ring(r + 1, v + 1), ring(r + 1, v)});
        }
    model.faces.resize(kShadowTriangles);
    model.faceNeighbours = faceNeighbours(model.faces);
    RgbaImage texture;
    texture.width = texture.height = 64;
    texture.pixels.assign(64 * 64, 0xFF808080u);
    model.textures = {SharedImage(texture), SharedImage(texture)};
    return model;
}

// A pose of every bone, bent a little.
Pose bentPose(float phase)
{
    Pose pose;
    for (std::size_t b = 0; b < kBones + 2; ++b) {
        pose.translations.push_back({0.0f, 0.0f, b == 0 ? 0.0f : 4.0f});
        pose.rotations.push_back({0.05f * std::sin(phase + static_cast<float>(b)), 0.03f, 0.02f});
        pose.scales.push_back({1.0f, 1.0f, 1.0f});
    }
    return pose;
}

ModelVariant carried(const char* name, bool flash)
{
    ModelVariant variant;
    variant.name = name;
    variant.model = posedModel(false);
    if (flash) {
        variant.slotModel = posedModel(false);
        variant.hasSlotModel = true;
        variant.secondModel = posedModel(false);
        variant.hasSecondModel = true;
    }
    return variant;
}

struct Scene {
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    std::vector<SceneLight> lights;
};

void buildScene(Scene& scene, bool viewMatrix)
{
    Viewer& viewer = *scene.viewer;
    Hero hero;
    hero.model = posedModel(true);
    hero.handVariants.push_back(carried("lefthand/harrowell/hand1", false));
    hero.modelVariants.push_back(carried("weapon/harrowell/weapon3", true));
    viewer.heroes.push_back(std::move(hero));
    viewer.heroIndex = 0;
    viewer.heroState.position = {0.0f, 400.0f, 0.0f};
    viewer.heroState.heading = 0.3f;
    viewer.heroState.pose = bentPose(0.0f);
    viewer.fireLightCountdown = 50;

    for (std::size_t m = 0; m < kLevelModels; ++m)
        viewer.levelModels.push_back(posedModel(false));
    for (std::size_t o = 0; o < kObjects; ++o) {
        LevelObject object;
        object.model = static_cast<std::int32_t>(o % kLevelModels);
        object.position = {-300.0f + 30.0f * static_cast<float>(o), 500.0f + 10.0f * static_cast<float>(o % 5), 0.0f};
        object.angles = {0.0f, 0.0f, 0.1f * static_cast<float>(o)};
        object.flags = 0x6;
        object.shown = true;
        object.animation.pose = bentPose(static_cast<float>(o));
        viewer.level.objects.push_back(object);
    }
    viewer.objectEffects.resize(kObjects);
    for (std::size_t c = 0; c < kCreatures; ++c) {
        LevelActor creature;
        creature.number = static_cast<std::int32_t>(c % kLevelModels);
        creature.mode = kActorActive;
        creature.active = true;
        creature.anim.position = {-250.0f + 50.0f * static_cast<float>(c), 650.0f, 0.0f};
        creature.anim.heading = 0.3f * static_cast<float>(c);
        creature.anim.pose = bentPose(static_cast<float>(c) + 0.5f);
        viewer.level.actors.push_back(creature);
    }
    viewer.actorEffects.resize(kCreatures);
    for (std::size_t d = 0; d < kDeathEffects; ++d) {
        DeathEffect& death = viewer.actorEffects[d].death;
        death.running = true;
        death.elapsedMs = 100.0f * static_cast<float>(d + 1);
        death.place = {-100.0f + 200.0f * static_cast<float>(d), 700.0f, 0.0f};
    }
    viewer.levelLoaded = true;

    const ModelVariant& weapon = viewer.heroes[0].modelVariants[0];
    for (std::size_t t = 0; t < kThrownWeapons; ++t) {
        ThrownWeapon thrown;
        thrown.variant = &weapon;
        thrown.place = {-50.0f + 100.0f * static_cast<float>(t), 450.0f, 120.0f};
        thrown.velocity = {0.1f * static_cast<float>(t), 0.5f, 0.05f};
        viewer.thrownWeapons.push_back(thrown);
    }
    viewer.weaponPoint = {20.0f, 420.0f, 90.0f};
    viewer.weaponFireState.fireMs = 1234;
    for (std::size_t b = 0; b < kBeams; ++b)
        viewer.fireState.shotTargets.push_back({-200.0f + 200.0f * static_cast<float>(b), 650.0f, 100.0f});
    ModelSlot& received = viewer.modelSlots[kReceivedItemSlot];
    received.model = posedModel(false);
    received.loaded = true;
    viewer.receivedItemShown = true;
    viewer.receivedItemTimer = 250.0f;

    CameraView& view = viewer.cameraView;
    view.position = {0.0f, -200.0f, 250.0f};
    const float tilt = 0.3f; // looking down a little
    view.rotation = {1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt)};
    view.focalLength = 500.0f;
    view.shadowLights[0] = {150.0f, 300.0f, 600.0f, 0.0f, 20.0f};
    view.hasGlass = viewMatrix;
    view.glassMatrix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1200, 0, 1};
    viewer.cameraViewReady = true;

    for (std::size_t l = 0; l < kSceneLights; ++l)
        scene.lights.push_back({-350.0f + 100.0f * static_cast<float>(l), 450.0f, 100.0f, 0.8f, 0.7f, 0.6f,
                                l % 2 == 0 ? 0.0f : 50.0f, 400.0f});
}

// One frame's draw-list work of the world frame: the textures' check, the hero posed and its
// items, the weapon's point, every collector, and the submission (unless `submit` is false).
void drawListFrame(Scene& scene, bool submit = true)
{
    Viewer& viewer = *scene.viewer;
    viewer.refreshModelTextures();
    viewer.heroes[0].model.computeBoneMatrices(viewer.heroState.pose, viewer.heroBoneMatrices);
    SceneDrawList& list = viewer.sceneDrawList;
    list.clear();
    viewer.collectHeroItems(list);
    viewer.updateHeroPartPoint(viewer.heroes[0], viewer.heroBoneMatrices);
    viewer.collectObjectItems(list);
    viewer.collectActorItems(list);
    viewer.collectSceneCharacterItems(list);
    viewer.collectAnimatedPartItems(list);
    viewer.collectWeaponEffectItems(list);
    viewer.collectExaminedObjectItems(list);
    viewer.collectCloseUpItem(list);
    if (submit)
        list.submitModels(viewer.cameraView, false, scene.lights);
}

void runFrames(benchmark::State& state, bool viewMatrix, bool submit = true)
{
    rendererState() = RendererState{};
    Scene scene;
    buildScene(scene, viewMatrix);
    for (int i = 0; i < 3; ++i)
        drawListFrame(scene);
    const SceneDrawList& list = scene.viewer->sceneDrawList;
    if (list.count != kSceneItems) {
        state.SkipWithError("the scene did not collect every item");
        return;
    }

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state)
            drawListFrame(scene, submit);
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    const RendererState& drawn = rendererState();
    state.counters["vertices"] = static_cast<double>(drawn.modelVertices.size());
    state.counters["shadow floats"] =
        static_cast<double>(viewMatrix ? drawn.shadowPolygons.size() : drawn.shadowVolumes.size());
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (drawn.shadowPolygons.empty() == viewMatrix || drawn.shadowVolumes.empty() != viewMatrix)
        state.SkipWithError("the scene cast no shadow");
}

void BM_SceneDrawListWithVolumeShadows(benchmark::State& state)
{
    runFrames(state, false);
}
BENCHMARK(BM_SceneDrawListWithVolumeShadows)->Unit(benchmark::kMicrosecond);

void BM_SceneDrawListInAViewWithAViewMatrix(benchmark::State& state)
{
    runFrames(state, true);
}
BENCHMARK(BM_SceneDrawListInAViewWithAViewMatrix)->Unit(benchmark::kMicrosecond);

// The shadow volumes alone, of the same frame's items: what buildShadowVolumes costs of the frame.
void BM_SceneShadowVolumesAlone(benchmark::State& state)
{
    rendererState() = RendererState{};
    Scene scene;
    buildScene(scene, false);
    for (int i = 0; i < 3; ++i)
        drawListFrame(scene);
    const SceneDrawList& list = scene.viewer->sceneDrawList;
    // The four-wide way first: the way in use must give the very same floats.
    std::vector<float> byFour;
    const bool wide = allowWideShadowVolumes(false);
    buildShadowVolumes(list.used(), scene.viewer->cameraView, false, byFour);
    allowWideShadowVolumes(wide);
    std::vector<float> out;
    buildShadowVolumes(list.used(), scene.viewer->cameraView, false, out);
    const bool same = out.size() == byFour.size() &&
                      std::memcmp(out.data(), byFour.data(), out.size() * sizeof(float)) == 0;
    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            buildShadowVolumes(list.used(), scene.viewer->cameraView, false, out);
            benchmark::DoNotOptimize(out.data());
        }
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["shadow floats"] = static_cast<double>(out.size());
    if (allocated != 0)
        state.SkipWithError("the shadows allocated");
    if (out.empty())
        state.SkipWithError("the scene cast no shadow");
    if (!same)
        state.SkipWithError("the eight-wide volumes differ from the four-wide ones");
}
BENCHMARK(BM_SceneShadowVolumesAlone)->Unit(benchmark::kMicrosecond);

// The same frames without the submission: what posing and collecting the items costs.
void BM_SceneDrawListCollectingOnly(benchmark::State& state)
{
    runFrames(state, false, false);
}
BENCHMARK(BM_SceneDrawListCollectingOnly)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
