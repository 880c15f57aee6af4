// Cost of posing a 40-bone model each frame: sampling its animation (40 channels of 16 keys per
// list, plus a channel group, a blend group and a weighted group), the bone matrices, both
// together, and placing its points and shadow vertices; and the refusal of a model file that
// claims 0xFFFFFFFF points in a 200-byte body. (That the per-frame operations allocate nothing is
// shown by the data tests.)
#include "data/model.h"

#include "kit/model_writer.h"
#include "model_fixture.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace duskward {
namespace {

constexpr std::uint32_t kBones = 40;
constexpr std::uint32_t kPointsPerBone = 50;
constexpr std::uint32_t kKeysPerList = 16;

const Model& fortyBoneModel()
{
    static const Model model = [] {
        std::vector<Model> models;
        readModels(kit::modelFile({riggedModelObject(kBones, kPointsPerBone, kKeysPerList)}), 0, models);
        return models.empty() ? Model{} : models.front();
    }();
    return model;
}

constexpr AnimationWeights kWeights{0.25f, 0.25f, 0.25f, 0.25f, 1.0f};

// The clock moves 1.37 frames a call and loops over the animation's 100 frames.
float nextTime(float time)
{
    time += 1.37f;
    return time >= 100.0f ? time - 100.0f : time;
}

void BM_SamplePose(benchmark::State& state)
{
    const Model& model = fortyBoneModel();
    if (model.bones.size() != kBones) {
        state.SkipWithError("the model did not read");
        return;
    }
    Pose pose;
    model.samplePose(0, 0, kWeights, pose, 0);
    float time = 0;
    for (auto _ : state) {
        model.samplePose(0, time, kWeights, pose, time);
        benchmark::DoNotOptimize(pose.rotations.data());
        time = nextTime(time);
    }
}
BENCHMARK(BM_SamplePose);

void BM_ComputeBoneMatrices(benchmark::State& state)
{
    const Model& model = fortyBoneModel();
    Pose pose;
    model.samplePose(0, 42.5f, kWeights, pose, 3);
    std::vector<Matrix4> matrices;
    model.computeBoneMatrices(pose, matrices);
    for (auto _ : state) {
        model.computeBoneMatrices(pose, matrices);
        benchmark::DoNotOptimize(matrices.data());
    }
}
BENCHMARK(BM_ComputeBoneMatrices);

void BM_SamplePoseAndBoneMatrices(benchmark::State& state)
{
    const Model& model = fortyBoneModel();
    Pose pose;
    std::vector<Matrix4> matrices;
    model.samplePose(0, 0, kWeights, pose, 0);
    model.computeBoneMatrices(pose, matrices);
    float time = 0;
    for (auto _ : state) {
        model.samplePose(0, time, kWeights, pose, time);
        model.computeBoneMatrices(pose, matrices);
        benchmark::DoNotOptimize(matrices.data());
        time = nextTime(time);
    }
}
BENCHMARK(BM_SamplePoseAndBoneMatrices);

void BM_PlacePointsAndShadowVertices(benchmark::State& state)
{
    const Model& model = fortyBoneModel();
    std::vector<Matrix4> matrices;
    model.poseMatrices(0, 37, matrices);
    std::vector<ModelPoint> points;
    std::vector<float> vertices;
    model.transformBonePoints(matrices, points);
    model.transformVertices(matrices, vertices);
    for (auto _ : state) {
        model.transformBonePoints(matrices, points);
        model.transformVertices(matrices, vertices);
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
}
BENCHMARK(BM_PlacePointsAndShadowVertices);

void BM_RefuseHugePointCount(benchmark::State& state)
{
    kit::ModelObjectSpec object;
    object.points.resize(1);
    auto body = kit::modelBody({object});
    body.body.bytes().patchU32(body.objects[0].record + 12, 0xFFFFFFFFu);
    body.body.bytes().padTo(200);
    const auto file = kit::g3dbChunk(body.body.data());
    std::vector<Model> models;
    for (auto _ : state)
        benchmark::DoNotOptimize(readModels(file, 0, models));
}
BENCHMARK(BM_RefuseHugePointCount);

} // namespace
} // namespace duskward
