/*
 * Turns the sticks, the Freelook key and mouse drags into a hero heading, held action flags and a
 * free-look offset. Steering maps the left stick through ground directions kept for the whole
 * push, then turns the heading by a bounded step. For free look, the Viewer method gathers one
 * frame's devices into a record and a free function does the arithmetic on it. Both paths edit the
 * caller's held actions in place.
 */
#include "world/stick_steering.h"

#include "app/gamepad.h"
#include "app/platform.h"
#include "world/viewer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace duskward {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
// The shortest ground direction that is divided by its length; shorter ones shrink toward (0, 0).
constexpr float kShortestDirection = 0.0001f;
constexpr float kStickTurnPerSecond = 7.0f; // radians
constexpr float kFacingToWalk = 1.2f;       // radians
constexpr float kRunDeflection = 0.9f;

constexpr float kLookPerSecond = 1.6f; // radians
constexpr float kStickYaw = 1.2f;
constexpr float kStickPitchUp = 0.5f;
constexpr float kStickPitchDown = 0.8f;
constexpr float kDragForWindowWidth = 4.0f; // radians
constexpr float kMaxYaw = 1.2f;
constexpr float kMinPitch = -0.8f;
constexpr float kMaxPitch = 0.5f;
constexpr float kDecayPerSecond = 6.0f;

// The ground part of the world direction of a camera axis, divided by its length.
std::array<float, 2> groundDirection(const CameraView& view, const std::array<float, 3>& axis)
{
    std::array<float, 3> origin{};
    std::array<float, 3> end{};
    view.cameraToWorld({0.0f, 0.0f, 0.0f}, origin);
    view.cameraToWorld(axis, end);
    // Subtracting the transformed origin cancels the camera's position and leaves only the axis
    // direction; its height is dropped.
    const float x = end[0] - origin[0];
    const float y = end[1] - origin[1];
    const float length = std::max(std::sqrt(x * x + y * y), kShortestDirection);
    return {x / length, y / length};
}

// Lands exactly on the target once it is within one step, so the value never swings around it.
float moveToward(float value, float target, float step)
{
    if (std::abs(target - value) <= step)
        return target;
    return target > value ? value + step : value - step;
}

// fmin and fmax take a number over NaN: an offset is never left NaN.
float clampOffset(float value, float low, float high)
{
    return std::fmin(std::fmax(value, low), high);
}

} // namespace

SteeringView steeringViewOf(const CameraView& view)
{
    return {groundDirection(view, {0.0f, 1.0f, 0.0f}), groundDirection(view, {1.0f, 0.0f, 0.0f})};
}

void advanceFreeLook(FreeLook& look, const FreeLookInput& input, HeldActions& held, float elapsedMs)
{
    const float seconds = elapsedMs / 1000.0f;
    const bool stick = input.stickX != 0.0f || input.stickY != 0.0f;
    if (input.allowed && (input.key || input.mouse || stick)) {
        if (stick) {
            const float step = kLookPerSecond * seconds;
            const float pitchScale = input.stickY >= 0.0f ? kStickPitchUp : kStickPitchDown;
            // Yaw is positive to the left, hence the minus for a stick pushed right. Full
            // deflection aims at the clamp limits, 1.2 sideways, 0.5 up and 0.8 down; a 16 ms
            // frame moves at most 0.0256 radians.
            look.yaw = moveToward(look.yaw, -kStickYaw * input.stickX, step);
            look.pitch = moveToward(look.pitch, pitchScale * input.stickY, step);
        }
        if (input.key) {
            const float turn = static_cast<float>(int{held.left} - int{held.right});
            const float tilt = static_cast<float>(int{held.forward} - int{held.back});
            look.yaw += turn * kLookPerSecond * seconds;
            look.pitch += tilt * kLookPerSecond * seconds;
            // Cleared only after turn and tilt have read the flags; opposite keys held together
            // cancel to 0.
            held.forward = held.back = held.left = held.right = false;
        }
        if (input.mouse) {
            if (look.dragging) {
                // At a width of 1280 a pixel is 0.003125 radians, so 100 pixels to the right take
                // 0.3125 off the yaw. The minimum of 1 prevents division by zero.
                const float perPixel = kDragForWindowWidth / static_cast<float>(std::max(input.windowWidth, 1));
                look.yaw -= (input.pointerX - look.lastX) * perPixel;
                look.pitch -= (input.pointerY - look.lastY) * perPixel;
            }
            look.dragging = true;
        } else {
            look.dragging = false;
        }
        look.yaw = clampOffset(look.yaw, -kMaxYaw, kMaxYaw);
        look.pitch = clampOffset(look.pitch, kMinPitch, kMaxPitch);
    } else {
        look.dragging = false;
        // A 16 ms frame keeps 0.904 of the offset; from about 167 ms the factor is 0, never
        // negative, which would flip the offset's sign.
        const float keep = std::fmax(0.0f, 1.0f - kDecayPerSecond * seconds);
        look.yaw *= keep;
        look.pitch *= keep;
    }
    look.lastX = input.pointerX;
    look.lastY = input.pointerY;
}

void Viewer::steerHeroWithStick(HeldActions& held, float elapsedMs)
{
    float sx = 0.0f;
    float sy = 0.0f;
    readGamepadStick(true, sx, sy);
    const float deflection = std::sqrt(sx * sx + sy * sy);
    // Written as a negated comparison so that a NaN deflection also ends the push.
    if (!(deflection > 0.0f) || !heroPlaced || scriptControl || walkPathActive || held.aim || !cameraViewReady ||
        heroState.state == kHeroDead) {
        steeringActive = false;
        return;
    }
    if (!steeringActive) {
        steeringView = steeringViewOf(cameraView);
        steeringActive = true;
    }
    const float dx = sx * steeringView.right[0] + sy * steeringView.up[0];
    const float dy = sx * steeringView.right[1] + sy * steeringView.up[1];
    // Heading 0 faces +y and a growing heading turns toward -x, so a push along +x wants -pi/2.
    const float wanted = std::atan2(-dx, dy);
    // Wraps the difference to -pi..pi for the shorter way round: wanted 3.0 with heading -3.0
    // gives about -0.28, not 6.0.
    const float rel = std::remainder(wanted - heroState.heading, kTwoPi);
    // A camera whose transform is not made of numbers gives no direction: the hero is left alone.
    if (!std::isfinite(rel)) {
        steeringActive = false;
        return;
    }
    const float maxTurn = std::fmax(0.0f, elapsedMs * kStickTurnPerSecond / 1000.0f);
    // A 16 ms frame turns at most 0.112 radians; the lower limit of 0 keeps the clamp's bounds in
    // order.
    heroState.heading += std::clamp(rel, -maxTurn, maxTurn);
    // Uses the angle from before this frame's turn. Beyond 1.2 radians the stick adds no forward,
    // so the hero turns on the spot unless forward was already held.
    held.forward = held.forward || std::abs(rel) < kFacingToWalk;
    held.back = false;
    held.left = false;
    held.right = false;
    held.run = held.run || deflection > kRunDeflection;
}

void Viewer::updateFreeLook(HeldActions& held, float elapsedMs)
{
    FreeLookInput input;
    input.allowed = flashlightOn && heroState.state == kHeroIdle && !held.aim;
    readGamepadStick(false, input.stickX, input.stickY);
    // The Freelook action has keys only, no gamepad button.
    input.key = isActionHeld(keyBindings, KeyAction::Freelook);
    input.mouse = isMouseButtonHeld(false);
    getMousePositionInPixels(input.pointerX, input.pointerY);
    int height = 0;
    getWindowPixelSize(input.windowWidth, height);
    advanceFreeLook(freeLook, input, held, elapsedMs);
}

} // namespace duskward
