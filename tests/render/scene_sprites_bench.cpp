// Cost of the sprites of one frame on the processor: the step emitters of the hero and of ten
// creatures fed where their parts touch the floor, then 500 live particles of 20 running effects
// (the three draw modes in turn) projected into sprites and the glints of 20 objects added.
//
// The benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kit/allocation_count.h"
#include "kit/light_pictures.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

namespace duskward {
namespace {

constexpr std::size_t kEffects = 20;
constexpr std::size_t kParticlesPerEffect = 25;
constexpr std::size_t kGlintingObjects = 20;
constexpr std::size_t kCreatures = 10;
constexpr std::size_t kBones = 12;

// The one velocity key, 0.05 upward, matches the velocityZ that buildScene gives the particles it
// places by hand. Each call makes its own definition and its own 32 x 32 white picture.
std::shared_ptr<const EffectDefinition> effect(std::int32_t drawMode, std::int32_t particles)
{
    auto d = std::make_shared<EffectDefinition>();
    d->particleCount = particles;
    d->particleLife = 400;
    d->emissionPeriod = 20;
    d->emissionDuration = 200;
    d->startValue = 8192.0f;
    d->drawStyle = drawMode;
    d->sprite = SharedImage(kit::plainImage(32, 32, 0xFFFFFFFFu));
    d->tracks = {EffectTrack{kEffectTrackVelocity, {EffectKey{{0.0f, 0.0f, 0.05f}, 0}}}};
    return d;
}

// A body of kBones shadow bones, each range of rest vertices 12 units tall.
Model body()
{
    Model model;
    model.bones.resize(kBones);
    for (std::uint32_t i = 0; i < kBones; ++i) {
        // The integer divisions come before the conversion to float, so v 0 to 3 lie at height 0
        // and v 4 to 7 at 12. For example, v = 5 gives (1, 0, 12).
        for (std::uint32_t v = 0; v < 8; ++v)
            model.vertices.push_back({float(v % 2), float(v / 2 % 2), float(v / 4) * 12.0f});
        // The second number is one past the bone's last vertex: bone 1 has 8 to 16, its vertices
        // being 8 to 15.
        model.vertexRanges.push_back({8 * i, 8 * i + 8});
    }
    return model;
}

// Bone i stands 10 i above the place: bones 0 and 1 touch the floor.
Pose bodyPose()
{
    Pose pose;
    for (std::size_t i = 0; i < kBones; ++i) {
        pose.translations.push_back({float(i % 3) * 5.0f, 0.0f, 10.0f * float(i)});
        pose.rotations.push_back({0.0f, 0.0f, 0.0f});
        pose.scales.push_back({1.0f, 1.0f, 1.0f});
    }
    return pose;
}

// What lasts from frame to frame. heroBones is worked out once by buildScene; after that
// spriteFrame changes only the hero's position, and forward holds the direction of the next step.
struct Scene {
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    Hero hero;
    std::vector<Matrix4> heroBones;
    bool forward = true;
};

void buildScene(Scene& scene)
{
    Viewer& viewer = *scene.viewer;
    CameraView& view = viewer.cameraView;
    // From here the placed particles lie 700 to 1180 ahead and at most 300 to the side, which
    // projects to no more than 138 from the middle at focal length 320. They must stay in view for
    // the sprite count checked before timing.
    view.position = {0.0f, -600.0f, 150.0f};
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view.focalLength = 320.0f;
    viewer.cameraViewReady = true;
    viewer.levelLoaded = true;
    viewer.effectGroundZ = 2.0f;

    // One definition of 8 particles serves the hero, the trail and the creatures' feet; each
    // emitter still has its own instance.
    const auto step = effect(kEffectDrawTurnedSprite, 8);
    viewer.effectDefinitions = {step};
    for (std::size_t i = 0; i < kEffects; ++i) {
        // The modes come round as 0, 1, 2, so 20 effects give 7, 7 and 6 of them.
        const auto d = effect(static_cast<std::int32_t>(i % 3), static_cast<std::int32_t>(kParticlesPerEffect));
        viewer.effectDefinitions.push_back(d);
        EffectInstance instance(d);
        std::size_t k = 0;
        for (EffectParticle& p : instance.particles()) {
            p.x = -300.0f + 30.0f * float(i);
            p.y = 100.0f + 20.0f * float(k);
            p.z = 20.0f + 4.0f * float(k);
            p.velocityZ = 0.05f;
            p.size = 8192.0f;
            // k moves on here, after y and z have used it; a use further down would get the next
            // particle's number.
            p.angle = 0.1f * float(k++);
            p.age = 1;
            p.blendIndex = 1;
        }
        viewer.levelEmitters.push_back(std::move(instance));
    }
    viewer.blinkTexture = kit::plainImage(16, 16, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < kGlintingObjects; ++i) {
        LevelObject object;
        object.position = {-200.0f + 20.0f * float(i), 300.0f, 10.0f};
        // 0x52 is 0x12 with 0x40 added. Objects 0, 4, 8, 12 and 16 have it, which leaves 15 that
        // do not depend on the beam.
        object.flags = i % 4 == 0 ? 0x52 : 0x12; // every fourth only in the beam
        object.shown = true;
        object.pickable = true;
        viewer.level.objects.push_back(object);
    }
    viewer.lampLight.lit = true;
    viewer.lampLight.place = {-200.0f, 100.0f, 80.0f};
    viewer.lampLight.direction = {0.0f, 1.0f, 0.0f};

    scene.hero.model = body();
    body().computeBoneMatrices(bodyPose(), scene.heroBones);
    for (EffectInstance& e : viewer.heroEffects)
        e = EffectInstance(step);
    viewer.heroTrailEffect = EffectInstance(step);

    viewer.levelModels = {body()};
    // Kept parallel to level.actors: spriteFrame pairs the two by the same index.
    viewer.actorEffects.resize(kCreatures);
    for (std::size_t i = 0; i < kCreatures; ++i) {
        LevelActor actor;
        actor.number = 0;
        actor.active = true;
        actor.mode = kActorActive;
        actor.secondEmitters = i % 2 == 1;
        actor.anim.position = {-250.0f + 50.0f * float(i), 400.0f, 0.0f};
        actor.anim.pose = bodyPose();
        viewer.level.actors.push_back(actor);
        for (auto& set : viewer.actorEffects[i].footEffects)
            for (EffectInstance& e : set)
                e = EffectInstance(step);
    }
    // Comes after the list of definitions is complete, the shared step effect and the 20 others,
    // because the atlas is built from that list.
    viewer.buildEffectAtlas(HandLight{}, viewer.effectDefinitions);
}

// One frame of 16 ms. The emitters are updated before the sprites are collected, and the glints go
// into the same list last. The hero's step of 1.6 changes sign every frame, so he is back at his
// start after two frames and never drifts away, however many iterations run.
void spriteFrame(Scene& scene)
{
    Viewer& viewer = *scene.viewer;
    // Walking to and fro at 0.1 units a ms.
    viewer.heroState.position[1] += scene.forward ? 1.6f : -1.6f;
    scene.forward = !scene.forward;
    viewer.updateHeroEffectEmitters(scene.hero, scene.heroBones, 16.0f);
    for (std::size_t i = 0; i < kCreatures; ++i)
        viewer.updateActorEffectSlots(viewer.level.actors[i], viewer.actorEffects[i], 16);
    viewer.collectSprites();
    viewer.addObjectGlints(viewer.sprites);
    benchmark::DoNotOptimize(viewer.sprites.data());
}

void BM_SpritesOfAFrame(benchmark::State& state)
{
    // The renderer state is shared by the whole process, so it is reset to keep an earlier run
    // from affecting this one.
    rendererState() = RendererState{};
    Scene scene;
    buildScene(scene);
    // Untimed frames first, so that buffers can grow before allocations are counted. 50 frames of
    // 16 ms make 800 ms, twice the step particles' life of 400.
    for (int i = 0; i < 50; ++i)
        spriteFrame(scene);
    const Viewer& viewer = *scene.viewer;
    // Guards against timing a scene that draws too little: at least 500 particles and 10 glints,
    // 510 sprites. Asking for half the glints leaves room for those that show only in the beam.
    if (viewer.sprites.size() < kEffects * kParticlesPerEffect + kGlintingObjects / 2) {
        state.SkipWithError("the scene does not draw every particle and glint");
        return;
    }

    std::size_t allocated = 0;
    {
        // The counter lives only in this block and is read before it ends, so setting up the scene
        // and filling the benchmark's counters below, which may allocate, stay out of the count.
        const kit::AllocationCount allocations;
        for (auto _ : state)
            spriteFrame(scene);
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["sprites"] = static_cast<double>(viewer.sprites.size());
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
}
BENCHMARK(BM_SpritesOfAFrame)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
