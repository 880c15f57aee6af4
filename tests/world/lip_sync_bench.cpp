// Cost of lip sync on a head the size of the game's: 3,000 points in the head bone, template 0's
// 11 lip points (33 copies), about 300 jaw points in a grid below the lips.
// - BM_BuildMouthRig: the rig built from nothing, as in the frame in which a model first talks.
// - BM_ApplyLipSync: one frame's lip sync of the hero's item while a loud line plays (SDL's dummy
//   driver, its device paused): rig and curve found, the jaw turned and the copies appended. The
//   item's points are cut back to the model's between frames, as the next pose would leave them;
//   the benchmark fails when a frame after the first allocated anything.
// - BM_EstimateSoundPitch: the pitch of a 20 s line, measured once per line by the guess of its
//   speaker and the radio message's check.
#include "audio/lip_sync.h"
#include "audio/mixer.h"
#include "kit/allocation_count.h"
#include "kit/head_writer.h"
#include "kit/mixer_fixture.h"
#include "world/viewer.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

constexpr std::uint32_t kHeadPoints = 3000;
constexpr std::uint32_t kJawColumns = 15;
constexpr std::uint32_t kJawRows = 18;

// The kit's template-0 head with a grid of jaw points below its lips (x -2.8..2.8, z 0..3.8 over
// the head's pivot, 9 in front of it), joined by triangles, and filler points up to kHeadPoints.
Model bigHead()
{
    kit::HeadShape shape;
    shape.lips.assign(kit::kMouthTemplate0Lips.begin(), kit::kMouthTemplate0Lips.end());
    std::vector<Model> models;
    if (!readModelBytes(kit::modelFile({kit::headObject(shape)}), models))
        return {};
    Model model = models.front();
    ModelBone& head = model.bones[1];
    const std::uint32_t first = static_cast<std::uint32_t>(model.points.size());
    for (std::uint32_t row = 0; row < kJawRows; ++row)
        for (std::uint32_t column = 0; column < kJawColumns; ++column) {
            ModelPoint point;
            point.position = {head.pivot[0] - 2.8f + 5.6f * static_cast<float>(column) / (kJawColumns - 1),
                              head.pivot[1] + 9.0f, head.pivot[2] + 3.8f * static_cast<float>(row) / (kJawRows - 1)};
            point.normal = {0.0f, 1.0f, 0.0f};
            model.points.push_back(point);
        }
    for (std::uint32_t row = 0; row + 1 < kJawRows; ++row)
        for (std::uint32_t column = 0; column + 1 < kJawColumns; ++column) {
            const std::uint32_t p = first + row * kJawColumns + column;
            model.parts[0].indices.insert(model.parts[0].indices.end(),
                                          {p, p + 1, p + kJawColumns, p + kJawColumns, p + 1, p + kJawColumns + 1});
        }
    while (model.points.size() < head.firstPoint + kHeadPoints) {
        ModelPoint point = model.points.back();
        point.position = {head.pivot[0], head.pivot[1] - 5.0f, head.pivot[2]};
        model.points.push_back(point);
    }
    head.endPoint = static_cast<std::uint32_t>(model.points.size());
    return model;
}

void BM_BuildMouthRig(benchmark::State& state)
{
    const Model model = bigHead();
    std::size_t jawPoints = 0;
    for (auto _ : state) {
        const MouthRig rig = buildMouthRig(model);
        jawPoints = rig.jawPoints.size();
        benchmark::DoNotOptimize(rig.model.parts.data());
    }
    if (jawPoints < 250)
        state.SkipWithError("the head's jaw was not found");
    state.counters["jawPoints"] = static_cast<double>(jawPoints);
}
BENCHMARK(BM_BuildMouthRig)->Unit(benchmark::kMillisecond);

void BM_ApplyLipSync(benchmark::State& state)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    auto viewer = std::make_unique<Viewer>();
    viewer->settings.lipSync = true;
    Hero hero;
    hero.modelName = "Harrowell01";
    hero.model = bigHead();
    viewer->heroes = {hero};
    viewer->heroIndex = 0;
    const Model& model = viewer->heroes[0].model;
    std::vector<float> loud(44100 * 2);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 44100.0));
    viewer->voiceSoundId = addFloatClip(loud);
    viewer->voiceHandle = playSound(viewer->voiceSoundId, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Dialogue);
    viewer->voiceHero = 'H';

    std::vector<Matrix4> bones;
    model.poseMatrices(-1, 0.0f, bones);
    SceneDrawItem item;
    model.transformBonePoints(bones, item.points);
    viewer->applyLipSync(model, bones, item, 0); // the rig and the curve are made
    const bool opened = viewer->mouthRigFor(model) && item.model == &viewer->mouthRigFor(model)->model;
    std::size_t allocations = 0;
    for (auto _ : state) {
        item.points.resize(model.points.size());
        item.model = &model;
        const kit::AllocationCount count;
        viewer->applyLipSync(model, bones, item, 0);
        allocations += count.count();
        benchmark::DoNotOptimize(item.points.data());
    }
    if (!opened)
        state.SkipWithError("the mouth did not open");
    if (allocations != 0)
        state.SkipWithError("a frame's lip sync allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["jawPoints"] = static_cast<double>(viewer->mouthRigFor(model)->jawPoints.size());
    state.counters["lipCopies"] = static_cast<double>(viewer->mouthRigFor(model)->lipCopies.size());
    viewer.reset();
    closeAudio();
}
BENCHMARK(BM_ApplyLipSync)->Unit(benchmark::kMicrosecond);

void BM_EstimateSoundPitch(benchmark::State& state)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    // 20 s of a voice-like tone at 180 Hz with a slow swell.
    std::vector<float> line(44100 * 20);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        line[i] = static_cast<float>((0.3 + 0.2 * std::sin(2.0 * std::numbers::pi * 0.5 * t)) *
                                     std::sin(2.0 * std::numbers::pi * 180.0 * t));
    }
    const int id = addFloatClip(line);
    float pitch = 0.0f;
    for (auto _ : state)
        pitch = estimateSoundPitch(id);
    state.counters["hertz"] = pitch;
    closeAudio();
}
BENCHMARK(BM_EstimateSoundPitch)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
