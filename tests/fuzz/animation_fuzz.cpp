// The animations that model files carry, played: for the first animations of every object read,
// poses sampled across the clock (every kind of group, the blend weights, the second clock), bone
// matrices, root motion, transitions, clocks advanced past their ends, and a character playing
// each animation for a few frames with the blends of its transitions. The models are read as the
// model target reads them; this target spends its time on what playing does with them.
#include "data/animation_state.h"
#include "data/model.h"

#include "fuzz_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace duskward;

namespace {

// Enough to reach every kind of list in a file without spending each input on one huge model.
constexpr std::size_t kModelsPlayed = 4;
constexpr std::int32_t kAnimationsPlayed = 8;
constexpr int kFramesPlayed = 6;

void play(const Model& model, std::int32_t index, Pose& pose, std::vector<Matrix4>& matrices)
{
    const Animation& animation = model.animations[static_cast<std::size_t>(index)];
    const float length = static_cast<float>(animation.length);
    AnimationWeights weights{};
    weights.fill(0.5f);
    for (const float time : {0.0f, length * 0.5f, length, length + 3.0f, -1.0f}) {
        model.samplePose(index, time, weights, pose, time * 0.5f);
        FUZZ_CHECK(pose.translations.size() == model.bones.size());
        model.computeBoneMatrices(pose, matrices);
        model.poseMatrices(index, time, matrices);
        std::array<float, 3> translation{};
        std::array<float, 3> rotation{};
        model.rootMotion(index, time, translation, rotation);
        float clock = time;
        animation.advanceTime(clock, 7.5f);
        animation.advanceTime(clock, -20.0f);
    }
    for (std::int32_t target = -1; target <= kAnimationsPlayed; ++target)
        model.findTransition(index, target);

    AnimationState state;
    for (int frame = 0; frame < kFramesPlayed; ++frame) {
        // Every other frame asks for the next animation, so that transitions start and blend.
        const std::int32_t wanted = (frame & 1) ? (index + 1) % kAnimationsPlayed : index;
        state.play(model, wanted, 33.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<Model> models;
    if (!readModelBytes(std::span<const std::uint8_t>(data, size), models))
        return 0;
    Pose pose;
    std::vector<Matrix4> matrices;
    for (std::size_t m = 0; m < std::min(models.size(), kModelsPlayed); ++m) {
        const Model& model = models[m];
        const auto count = std::min<std::int32_t>(static_cast<std::int32_t>(model.animations.size()), kAnimationsPlayed);
        for (std::int32_t index = 0; index < count; ++index)
            play(model, index, pose, matrices);
        for (const std::int32_t number : {-1, 0, 1, 9, 10, 55, 1 << 20})
            model.animationIndex(number);
    }
    return 0;
}
