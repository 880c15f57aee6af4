#include "data/animation_state.h"

#include "data/collision_grid.h"

#include <cmath>

namespace duskward {
namespace {

// Floor faces tell stairs and slopes apart by these flag bits: 0x08 alone is a stair, 0x10 a slope.
constexpr std::uint8_t kFloorKindBits = 0x18;
constexpr std::uint8_t kFloorStairs = 0x08;
constexpr std::uint8_t kFloorSlope = 0x10;
// A slope counts when its normal leans this far along the facing.
constexpr float kSlopeLean = 0.125f;

constexpr std::int32_t kStateDead = 16;
constexpr std::int32_t kStateHurt = 17;
constexpr std::int32_t kStateHeld = 18;

// The floor is looked for from this far above the feet.
constexpr float kFloorProbeHeight = 60.0f;

} // namespace

bool dropToFloor(AnimationState& character, const CollisionGrid& grid)
{
    std::array<float, 3>& position = character.position;
    float height = 0.0f;
    const CollisionFace* face = nullptr;
    std::int32_t tag = -1;
    if (!grid.findFloor({position[0], position[1], position[2] + kFloorProbeHeight}, height, &face, &tag)) {
        character.floorFlags = 0;
        return false;
    }
    position[2] = height;
    character.floorTag = tag;
    character.floorFlags = face ? face->flags : 0;
    character.floorNormal = face ? face->plane.normal : std::array<float, 3>{0.0f, 0.0f, 1.0f};
    return true;
}

std::int32_t AnimationState::floorColumn() const
{
    if ((floorFlags & kFloorKindBits) == kFloorStairs)
        return 2;
    if ((floorFlags & kFloorSlope) == 0)
        return 0;
    const float along = std::cos(heading) * floorNormal[1] - std::sin(heading) * floorNormal[0];
    if (along < -kSlopeLean)
        return 4;
    if (along > kSlopeLean)
        return 6;
    return 0;
}

void AnimationState::startHeld(std::int32_t heldAnimationBase, std::int32_t biteCycles, std::int32_t presses)
{
    if (state == kStateDead)
        return;
    state = nextState = kStateHeld;
    heldBase = heldAnimationBase;
    heldPhase = 0;
    heldCountdown = biteCycles;
    heldTapsLeft = presses;
    heldInput = true; // a use key already down when grabbed does not count as a press
    heldLoops = 0;
    heldReleased = false;
}

void AnimationState::startHurt(std::int32_t hurtAnimation, bool dead)
{
    if (state == kStateDead)
        return;
    fixedAnimation = hurtAnimation;
    deathDone = false;
    state = nextState = dead ? kStateDead : kStateHurt;
    deadTime = 0.0f;
    animation = -1; // the next advance switches at once
    inTransition = false;
}

} // namespace duskward
