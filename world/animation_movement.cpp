#include "world/animation_movement.h"

#include "data/animation_state.h"
#include "data/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace duskward {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// Places in `keepAway` are kept this far from, horizontally, when their height is within
// kKeepAwayHeight of the owner's; closer than kKeepAwayMinimum the direction is unknown.
constexpr float kKeepAwayDistance = 40.0f;
constexpr float kKeepAwayHeight = 100.0f;
constexpr float kKeepAwayMinimum = 0.01f;
// The owner slides along walls as a sphere of this radius this far above its feet.
constexpr float kBodyHeight = 60.0f;
constexpr float kBodyRadius = 20.0f;
// A facing test passes when the cosine of the angle, in 4096ths, is above this (about 20.4
// degrees); nearer than kKeepAwayMinimum every point counts as faced.
constexpr float kFacingCosine = 3839.0f;
constexpr float kCosineScale = 4096.0f;
// A turn rate is in 4096ths of the remaining angle per tick.
constexpr float kTurnRateScale = 1.0f / 4096.0f;

} // namespace

std::int32_t advance(AnimationState& character, const Model& model, std::int32_t wanted, float elapsedMs,
                     float turn, const CollisionGrid* grid, bool drop)
{
    const AnimationMotion motion = character.play(model, wanted, elapsedMs);
    std::array<float, 3>& position = character.position;
    const float dx = motion.travel[0];
    const float dy = motion.travel[1];
    const float dz = drop ? 0.0f : motion.travel[2];

    character.heading = std::remainder(character.heading + motion.turn + turn, kTwoPi);
    const float c = std::cos(character.heading);
    const float s = std::sin(character.heading);
    float targetX = position[0] + c * dx - s * dy;
    float targetY = position[1] + s * dx + c * dy;
    if (!grid) {
        position = {targetX, targetY, position[2] + dz};
        return motion.result;
    }

    for (const auto& point : character.keepAway) {
        const float ox = targetX - point[0];
        const float oy = targetY - point[1];
        const float d = std::sqrt(ox * ox + oy * oy);
        if (d < kKeepAwayDistance && std::fabs(position[2] - point[2]) <= kKeepAwayHeight && d >= kKeepAwayMinimum) {
            targetX = point[0] + ox / d * kKeepAwayDistance;
            targetY = point[1] + oy / d * kKeepAwayDistance;
        }
    }
    std::array<float, 3> end{};
    grid->moveWithSlide({position[0], position[1], position[2] + kBodyHeight},
                        {targetX, targetY, position[2] + kBodyHeight + dz}, kBodyRadius, end);
    position[0] = end[0];
    position[1] = end[1];
    if (drop)
        dropToFloor(character, *grid);
    else
        position[2] = end[2] - kBodyHeight;
    return motion.result;
}

bool facesPoint(const AnimationState& character, const std::array<float, 3>& point)
{
    const float dx = point[0] - character.position[0];
    const float dy = point[1] - character.position[1];
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (distance < kKeepAwayMinimum)
        return true;
    const float along = -std::sin(character.heading) * dx + std::cos(character.heading) * dy;
    return along / distance * kCosineScale > kFacingCosine;
}

float turnToward(const AnimationState& character, const std::array<float, 3>& point, float rate, float elapsedMs,
                 float ticksPerMs)
{
    const float dx = point[0] - character.position[0];
    const float dy = point[1] - character.position[1];
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    const float remaining = std::remainder(std::atan2(-dx, dy) - character.heading, kTwoPi);
    const float kept = 1.0f - std::min(rate * kTurnRateScale, 1.0f);
    return (1.0f - std::pow(kept, elapsedMs * ticksPerMs)) * remaining;
}

void keepFromHero(AnimationState& character, const std::array<float, 3>& heroPoint)
{
    std::array<float, 3>& position = character.position;
    const float dx = position[0] - heroPoint[0];
    const float dy = position[1] - heroPoint[1];
    const float distance = std::sqrt(dx * dx + dy * dy);
    if (!(distance < kKeepAwayDistance) || !(std::fabs(position[2] - heroPoint[2]) <= kKeepAwayHeight))
        return;
    if (distance < kKeepAwayMinimum) {
        position[0] = heroPoint[0];
        position[1] = heroPoint[1] - kKeepAwayDistance;
        return;
    }
    position[0] = heroPoint[0] + dx / distance * kKeepAwayDistance;
    position[1] = heroPoint[1] + dy / distance * kKeepAwayDistance;
}

} // namespace duskward
