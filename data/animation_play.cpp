// Playing an animation on an `AnimationState`: blends, the clock and its events, the pose, and
// the root motion that the world then moves the owner by (world/animation_movement.cpp).
#include "data/animation_state.h"

#include "data/model.h"

#include <cmath>

namespace duskward {
namespace {

// An animation's clock moves by elapsed ms x rate / 4096 frames.
constexpr float kRateScale = 1.0f / 4096.0f;
// World units of travel per frame at speed 1.
constexpr float kTravelPerFrame = 0.030003f;
// Movement states whose animation's weighted groups run on the time spent in the state.
constexpr std::int32_t kStateShootWalking = 2;
constexpr std::int32_t kStateShootWalkingBack = 5;

bool isShootingWalk(std::int32_t state)
{
    return state == kStateShootWalking || state == kStateShootWalkingBack;
}

// The check for a negative index comes first because the cast would turn -1, the value for no
// animation, into a huge unsigned number.
bool isValidAnimation(const Model& model, std::int32_t index)
{
    return index >= 0 && static_cast<std::size_t>(index) < model.animations.size();
}

// Slots 0 to 3 take the caller's blend weights, slot 4 takes the state weight, and the remaining
// slots stay 0.
AnimationWeights weightsOf(const std::array<float, 4>& blend, float stateWeight)
{
    AnimationWeights weights{};
    for (std::size_t i = 0; i < blend.size(); ++i)
        weights[i] = blend[i];
    weights[blend.size()] = stateWeight;
    return weights;
}

// The frame at which a transition entry lets the change start from `time`: the first start
// window that holds it, mapped into the target's frames; none when no window holds it.
bool transitionStart(const AnimationTransition& entry, float time, float& start)
{
    for (const TransitionRange& window : entry.ranges) {
        const float from = window.from;
        const float to = window.to;
        if (!(from <= time && time <= to))
            continue;
        const float targetFrom = window.targetFrom;
        const float targetTo = window.targetTo;
        // A window of 10 to 20 mapped to 0 to 40 gives 20 at time 15. A window of one frame takes
        // `targetFrom` directly, since the division would be by zero.
        start = window.from == window.to ? targetFrom
                                         : targetFrom + (targetTo - targetFrom) * (time - from) / (to - from);
        return true;
    }
    return false;
}

} // namespace

// Appends to `events` without clearing it; `play` clears the list first.
std::int32_t AnimationState::advanceClock(const Animation& playing, float step)
{
    const float before = time;
    const AdvanceResult result = playing.advanceTime(time, step);
    const bool wrapped = result == AdvanceResult::Wrapped;
    const bool backwards = (playing.flags & kAnimationFlagBackwards) != 0;
    for (const AnimationEvent& event : playing.events) {
        const float f = event.frame;
        // Each test leaves the new time out and includes the old one, so an event lying exactly
        // between two steps is reported once, by the later step. A forward clock that wraps from
        // 28 to 2 reports frames from 28 up and frames 0 and 1. A clock held at its end has equal
        // times and reports nothing.
        const bool crossed = backwards ? (wrapped ? f <= before || f > time : time < f && f <= before)
                                       : (wrapped ? f >= before || f < time : before <= f && f < time);
        if (crossed)
            events.push_back(event);
    }
    return static_cast<std::int32_t>(result);
}

// The target is sampled once, so both ends of the blend stand still while it runs. `animation` and
// `time` keep their old values until `play` ends the blend.
void AnimationState::startTransition(const Model& model, const AnimationTransition& entry, float start)
{
    transitionFrom = pose;
    model.samplePose(entry.target, start, weightsOf(blendWeights, 0.0f), transitionTo, 0.0f);
    transitionAnimation = entry.target;
    transitionStartTime = start;
    transitionElapsed = 0.0f;
    transitionLength = static_cast<float>(entry.blendDuration);
    transitionSpeed = std::trunc(entry.blendSpeed);
    inTransition = true;
}

// A running blend is finished before `wanted` is looked at again. The clock has to move before the
// pose and root motion are sampled, because both use the new `time`.
AnimationMotion AnimationState::play(const Model& model, std::int32_t wanted, float elapsedMs)
{
    events.clear();
    if (!isValidAnimation(model, wanted))
        wanted = -1;
    std::int32_t result = kAnimationRunning;
    bool stepped = false;
    float step = 0.0f;
    float dx = 0.0f, dy = 0.0f, dz = 0.0f, turned = 0.0f;

    const auto switchTo = [&](std::int32_t index) {
        const bool backwards =
            index >= 0 && (model.animations[static_cast<std::size_t>(index)].flags & kAnimationFlagBackwards) != 0;
        // A backwards animation runs down to 0, so it starts at its length.
        time = backwards ? static_cast<float>(model.animations[static_cast<std::size_t>(index)].length) : 0.0f;
        animation = index;
        rootTranslation = {};
        rootRotation = {};
    };
    const auto stepClock = [&](float ms) {
        const Animation& playing = model.animations[static_cast<std::size_t>(animation)];
        // With a rate of 128, 32 ms give 32 x 128 / 4096 = 1 frame.
        step = ms * static_cast<float>(playing.rate) * kRateScale;
        result = advanceClock(playing, step);
        stepped = true;
    };

    if (inTransition) {
        transitionElapsed += elapsedMs;
        dy = elapsedMs * transitionSpeed * kTravelPerFrame;
        if (transitionElapsed < transitionLength) {
            transitionFrom.blend(transitionTo, transitionElapsed / transitionLength, pose);
        } else {
            inTransition = false;
            animation = transitionAnimation;
            time = transitionStartTime;
            rootTranslation = {};
            rootRotation = {};
            // Time left over goes to the target's clock: 250 ms into a blend of 200 ms steps it by
            // 50 ms.
            if (isValidAnimation(model, animation))
                stepClock(transitionElapsed - transitionLength);
        }
    } else if (wanted != animation) {
        // Without a valid animation on both sides and a pose to blend from, the change is
        // immediate.
        const AnimationTransition* entry =
            wanted < 0 || animation < 0 || pose.translations.empty() || !isValidAnimation(model, animation)
                ? nullptr
                : model.findTransition(animation, wanted);
        if (!entry) {
            switchTo(wanted);
        } else if (entry->ranges.empty()) {
            if (entry->blendDuration == 0) {
                switchTo(wanted);
            } else {
                const Animation& target = model.animations[static_cast<std::size_t>(wanted)];
                startTransition(model, *entry,
                                (target.flags & kAnimationFlagBackwards) != 0 ? static_cast<float>(target.length) : 0.0f);
            }
        } else if (float start = 0.0f; transitionStart(*entry, time, start)) {
            // A zero duration is harmless here: the next call finds the elapsed time not below it
            // and ends the blend before dividing by it.
            startTransition(model, *entry, start);
        } else {
            // `animation` still differs from `wanted`, so the next call with the same wish tries
            // the windows again.
            stepClock(elapsedMs); // the change waits for a window
        }
    } else if (isValidAnimation(model, animation)) {
        stepClock(elapsedMs);
    }

    if (animation < 0 && !inTransition)
        result = kAnimationEnded;

    stateWeight = isShootingWalk(state) ? 1.0f : 0.0f;
    // During a blend `pose` already holds the blended result, which sampling would overwrite.
    if (!inTransition && isValidAnimation(model, animation))
        model.samplePose(animation, time, weightsOf(blendWeights, stateWeight), pose,
                         isShootingWalk(state) ? stateTime : 0.0f);

    if (stepped) {
        const Animation& playing = model.animations[static_cast<std::size_t>(animation)];
        std::array<float, 3> translation{};
        std::array<float, 3> rotation{};
        if ((playing.flags & kAnimationFlagMoveSpeed) != 0) {
            dx = 0.0f;
            // `step` is not negated for a backwards clock, so the sign of the travel comes from
            // `moveSpeed`.
            dy = step * playing.moveSpeed * kTravelPerFrame;
            dz = 0.0f;
            turned = 0.0f;
        } else if (model.rootMotion(animation, time, translation, rotation)) {
            // After a wrap the stored root values belong to the previous cycle. With 95 stored and
            // 3 sampled, the difference would be -92; counted from zero it is 3.
            if (result == kAnimationLooped) {
                rootTranslation = {};
                rootRotation = {};
            }
            // `rootMotion` gives totals, so the movement of this call is the difference from the
            // stored ones. These assignments also replace the blend's `dy` on the call that ends a
            // blend.
            dx = translation[0] - rootTranslation[0];
            dy = translation[1] - rootTranslation[1];
            dz = translation[2] - rootTranslation[2];
            turned = rotation[2] - rootRotation[2];
            rootTranslation = translation;
            rootRotation = rotation;
        }
    }

    return {result, {dx, dy, dz}, turned};
}

} // namespace duskward
