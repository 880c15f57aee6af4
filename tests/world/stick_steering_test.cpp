// Free look's frame on its inputs, and the ground directions that stick steering takes from a
// camera. The Viewer's steering and free look, which read the gamepad, are tested with a virtual
// gamepad in tests/app/stick_steering_test.cpp.
#include "world/stick_steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Free look is driven one frame at a time: a FreeLook carries the yaw and pitch offset, the drag
// flag and the last pointer position from call to call, while the input and the held actions
// describe a single frame. Keys, stick and mouse each move the offset in their own way, and
// without them it decays to zero. The last tests build camera matrices and check the ground
// directions derived from them. Times are in milliseconds and angles in radians.
constexpr float kFrame = 1000.0f / 60.0f;

// With a width of 800, one pixel of mouse travel is 4 / 800 = 0.005 radians, which the mouse tests
// count on.
FreeLookInput allowed()
{
    FreeLookInput input;
    input.allowed = true;
    input.windowWidth = 800;
    return input;
}

// Run and use are held in each result, so a test can tell that free look clears the four direction
// keys and nothing else.
HeldActions walkKeys(bool forward, bool back, bool left, bool right)
{
    HeldActions held;
    held.forward = forward;
    held.back = back;
    held.left = left;
    held.right = right;
    held.run = true;
    held.use = true;
    return held;
}

// Positive yaw is to the left and positive pitch is up, so the right and back keys give negative
// offsets.
struct KeyCase {
    const char* name;
    HeldActions held;
    float ms;
    float yaw;
    float pitch;
};

TEST(FreeLookKey, TheTurnAndWalkKeysMoveTheOffsetAt1Point6RadiansASecondAndAreLetGo)
{
    // The step is 1.6 times the seconds: 100 ms gives 0.16 and 50 ms gives 0.08. Opposite keys
    // cancel, and two keys on different axes each give the full step, with no scaling for the
    // diagonal.
    const std::vector<KeyCase> cases = {
        {"left", walkKeys(false, false, true, false), 100.0f, 0.16f, 0.0f},
        {"right", walkKeys(false, false, false, true), 100.0f, -0.16f, 0.0f},
        {"forward", walkKeys(true, false, false, false), 100.0f, 0.0f, 0.16f},
        {"back", walkKeys(false, true, false, false), 50.0f, 0.0f, -0.08f},
        {"left and right", walkKeys(false, false, true, true), 100.0f, 0.0f, 0.0f},
        {"forward and left", walkKeys(true, false, true, false), 100.0f, 0.16f, 0.16f},
        {"none", walkKeys(false, false, false, false), 100.0f, 0.0f, 0.0f},
    };
    for (const KeyCase& c : cases) {
        FreeLook look;
        FreeLookInput input = allowed();
        input.key = true;
        // A copy, since the call clears the direction keys in place and the case is const.
        HeldActions held = c.held;
        advanceFreeLook(look, input, held, c.ms);
        EXPECT_NEAR(look.yaw, c.yaw, 1e-6f) << c.name;
        EXPECT_NEAR(look.pitch, c.pitch, 1e-6f) << c.name;
        EXPECT_FALSE(held.forward || held.back || held.left || held.right) << c.name;
        EXPECT_TRUE(held.run && held.use) << c.name << ": only the turn and walk keys are taken";
    }
}

TEST(FreeLookKey, TheOffsetStopsAtItsLimits)
{
    FreeLook look;
    FreeLookInput input = allowed();
    input.key = true;
    // Twenty frames ask for 3.2 radians on each axis. Yaw reaches 1.2 in the eighth frame and
    // pitch 0.5 in the fourth; the rest must not push them further.
    for (int frame = 0; frame < 20; ++frame) {
        // Made anew in each frame, because the call before has let go of the keys.
        HeldActions held = walkKeys(true, false, true, false);
        advanceFreeLook(look, input, held, 100.0f);
    }
    EXPECT_EQ(look.yaw, 1.2f);
    EXPECT_EQ(look.pitch, 0.5f);
    // From limit to limit yaw has 2.4 radians to go, 15 frames, and pitch 1.3, 9 frames. The pitch
    // range is not symmetric: 0.5 up but 0.8 down.
    for (int frame = 0; frame < 20; ++frame) {
        HeldActions held = walkKeys(false, true, false, true);
        advanceFreeLook(look, input, held, 100.0f);
    }
    EXPECT_EQ(look.yaw, -1.2f);
    EXPECT_EQ(look.pitch, -0.8f);
}

struct StickCase {
    const char* name;
    float x;
    float y;
    float yaw;   // where the offset settles
    float pitch;
};

TEST(FreeLookStick, TheOffsetGoesTowardTheSticksDeflectionAt1Point6RadiansASecond)
{
    // Unlike a key, the stick names a place to go to: its deflection times the limit on that side.
    // Half way left settles at 0.5 * 1.2 = 0.6, and the diagonal at about 0.85 of yaw and 0.57 of
    // pitch.
    const std::vector<StickCase> cases = {
        {"right", 1.0f, 0.0f, -1.2f, 0.0f},
        {"left half way", -0.5f, 0.0f, 0.6f, 0.0f},
        {"up", 0.0f, 1.0f, 0.0f, 0.5f},
        {"down", 0.0f, -1.0f, 0.0f, -0.8f},
        {"down and right on the diagonal", std::sqrt(0.5f), -std::sqrt(0.5f), -1.2f * std::sqrt(0.5f),
         -0.8f * std::sqrt(0.5f)},
    };
    for (const StickCase& c : cases) {
        FreeLook look;
        FreeLookInput input = allowed();
        input.stickX = c.x;
        input.stickY = c.y;
        HeldActions held = walkKeys(true, false, true, false);
        advanceFreeLook(look, input, held, 100.0f);
        // One frame of 100 ms moves each offset by at most 0.16.
        EXPECT_NEAR(look.yaw, std::copysign(std::min(0.16f, std::abs(c.yaw)), c.yaw), 1e-6f) << c.name;
        // The smaller of the step and the distance, with the target's sign: an axis whose target
        // is 0 has to stay at 0.
        EXPECT_NEAR(look.pitch, std::copysign(std::min(0.16f, std::abs(c.pitch)), c.pitch), 1e-6f) << c.name;
        EXPECT_TRUE(held.forward && held.left) << c.name << ": the stick leaves the keys to the hero";
        // Eleven frames allow 1.76 radians in all, more than the farthest target of 1.2, so the
        // offset must have stopped there without overshooting.
        for (int frame = 0; frame < 10; ++frame)
            advanceFreeLook(look, input, held, 100.0f);
        EXPECT_NEAR(look.yaw, c.yaw, 1e-6f) << c.name;
        EXPECT_NEAR(look.pitch, c.pitch, 1e-6f) << c.name;
    }
}

struct DecayCase {
    const char* name;
    std::vector<float> frames; // ms
    float left;                // the part of the offset left
};

TEST(FreeLookDecay, WithoutFreeLookTheOffsetShrinksByOneMinusSixTimesTheFramesSeconds)
{
    // At 60 frames a second the factor is 1 - 6/60 = 0.9, so ten frames leave about 0.35. At 250
    // ms it would be -0.5; it is held at 0, or the view would swing to the other side.
    const std::vector<DecayCase> cases = {
        {"ten frames at 60 a second", std::vector<float>(10, kFrame), std::pow(0.9f, 10.0f)},
        {"one frame of 100 ms", {100.0f}, 0.4f},
        {"one frame of 0 ms", {0.0f}, 1.0f},
        {"a frame of a sixth of a second", {1000.0f / 6.0f}, 0.0f},
        {"a frame longer than that", {250.0f}, 0.0f},
    };
    for (const bool stick : {false, true})
        for (const DecayCase& c : cases) {
            FreeLook look;
            look.yaw = 1.0f;
            look.pitch = -0.5f;
            // Set beforehand to show that a frame in which free look is not allowed also ends a
            // drag.
            look.dragging = true;
            // Not allowed: the flashlight is off, the hero walks or aims; a pushed stick does not
            // stop the decay then.
            FreeLookInput input;
            input.stickX = stick ? 1.0f : 0.0f;
            for (const float ms : c.frames) {
                HeldActions held = walkKeys(true, false, false, false);
                advanceFreeLook(look, input, held, ms);
                EXPECT_TRUE(held.forward) << c.name;
            }
            EXPECT_NEAR(look.yaw, c.left, 1e-5f) << c.name << (stick ? " with the stick pushed" : "");
            EXPECT_NEAR(look.pitch, -0.5f * c.left, 1e-5f) << c.name;
            EXPECT_FALSE(look.dragging) << c.name;
        }
}

TEST(FreeLookDecay, AnAllowedFrameWithoutStickKeyOrMouseDecaysToo)
{
    FreeLook look;
    look.yaw = 0.5f;
    HeldActions held;
    // 100 ms leaves 0.4 of the offset: 0.5 * 0.4 = 0.2.
    advanceFreeLook(look, allowed(), held, 100.0f);
    EXPECT_NEAR(look.yaw, 0.2f, 1e-6f);
}

TEST(FreeLookMouse, ADragsFirstFrameMovesNothingAndTheWindowsWidthTurnsByFourRadians)
{
    FreeLook look;
    FreeLookInput input = allowed();
    input.mouse = true;
    input.pointerX = 100.0f;
    input.pointerY = 300.0f;
    HeldActions held;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_EQ(look.yaw, 0.0f);
    EXPECT_EQ(look.pitch, 0.0f);
    EXPECT_TRUE(look.dragging);

    // A tenth of the width to the right and a fortieth down: 0.4 and 0.1 radians.
    input.pointerX = 180.0f;
    input.pointerY = 320.0f;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_NEAR(look.yaw, -0.4f, 1e-6f);
    // The vertical movement is also divided by the window's width, so both axes turn equally fast
    // per pixel.
    EXPECT_NEAR(look.pitch, -0.1f, 1e-6f);

    // The whole width back to the left: 4 radians, clamped.
    input.pointerX = -620.0f;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_EQ(look.yaw, 1.2f);

    // Let go, then press again somewhere else: that frame moves nothing either.
    input.mouse = false;
    input.pointerX = 0.0f;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_FALSE(look.dragging);
    // Read after the release, since that frame has already decayed the offset from its limit.
    const float yaw = look.yaw;
    input.mouse = true;
    input.pointerX = 400.0f;
    // A frame of 0 ms rules out any change by time, so only the pointer's jump of 400 pixels,
    // worth 2 radians, could move the yaw.
    advanceFreeLook(look, input, held, 0.0f);
    EXPECT_EQ(look.yaw, yaw);
}

TEST(FreeLookMouse, ThePointerIsKeptInEveryFrameSoADragStartsWhereThePointerWas)
{
    FreeLook look;
    FreeLookInput input; // not allowed
    input.pointerX = 10.0f;
    input.pointerY = 20.0f;
    HeldActions held;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_EQ(look.lastX, 10.0f);
    EXPECT_EQ(look.lastY, 20.0f);
    input = allowed();
    input.mouse = true;
    input.pointerX = 30.0f;
    input.pointerY = 50.0f;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_EQ(look.lastX, 30.0f);
    EXPECT_EQ(look.lastY, 50.0f);
}

TEST(FreeLookMouse, AWindowWithoutWidthCountsAsOnePixelWideAndNoOffsetIsLeftNaN)
{
    FreeLook look;
    FreeLookInput input = allowed();
    // Dividing by a width of 0 would give infinity or NaN. Taken as one pixel, a move of 0.1 turns
    // by 0.1 * 4 = 0.4 radians.
    input.windowWidth = 0;
    input.mouse = true;
    HeldActions held;
    advanceFreeLook(look, input, held, kFrame);
    input.pointerX = 0.1f;
    advanceFreeLook(look, input, held, kFrame);
    EXPECT_NEAR(look.yaw, -0.4f, 1e-6f);
    input.pointerY = std::numeric_limits<float>::quiet_NaN();
    advanceFreeLook(look, input, held, kFrame);
    // A NaN would survive each later step and decay, so once in the offset it would never leave.
    EXPECT_FALSE(std::isnan(look.yaw));
    EXPECT_FALSE(std::isnan(look.pitch));
}

// A camera at `position` turned by `heading` about the world's up axis and tilted down by `tilt`
// (radians): camera y (forward) along (-sin h cos t, cos h cos t, -sin t).
CameraView camera(float heading, float tilt, std::array<float, 3> position = {})
{
    CameraView view;
    view.position = position;
    // A heading of a quarter turn without tilt gives forward (-1, 0, 0) and right (0, 1, 0), so
    // positive headings turn left.
    const float ch = std::cos(heading);
    const float sh = std::sin(heading);
    const float ct = std::cos(tilt);
    const float st = std::sin(tilt);
    // Columns: the camera's x (right), y (forward) and z (up) in world space.
    view.rotation = {ch, -sh * ct, sh * st, //
                     sh, ch * ct, -ch * st, //
                     0.0f, -st, ct};
    return view;
}

TEST(SteeringView, TheCamerasForwardAndRightAxesOnTheGroundHaveLengthOne)
{
    struct Case {
        const char* name;
        CameraView view;
        std::array<float, 2> up;
        std::array<float, 2> right;
    };
    const float half = std::sqrt(0.5f);
    // Position must not matter, and tilt must not shorten the result: at 0.6 the forward axis
    // covers only cos 0.6 = 0.83 on the ground and is stretched back to 1.
    const std::vector<Case> cases = {
        {"looking along +y", camera(0.0f, 0.0f, {300.0f, -20.0f, 150.0f}), {0.0f, 1.0f}, {1.0f, 0.0f}},
        {"looking along +y, tilted down", camera(0.0f, 0.6f), {0.0f, 1.0f}, {1.0f, 0.0f}},
        {"turned a quarter left", camera(std::numbers::pi_v<float> / 2.0f, 0.3f), {-1.0f, 0.0f}, {0.0f, 1.0f}},
        {"turned an eighth right", camera(-std::numbers::pi_v<float> / 4.0f, 0.0f), {half, half}, {half, -half}},
    };
    for (const Case& c : cases) {
        const SteeringView steering = steeringViewOf(c.view);
        EXPECT_NEAR(steering.up[0], c.up[0], 1e-6f) << c.name;
        EXPECT_NEAR(steering.up[1], c.up[1], 1e-6f) << c.name;
        EXPECT_NEAR(steering.right[0], c.right[0], 1e-6f) << c.name;
        EXPECT_NEAR(steering.right[1], c.right[1], 1e-6f) << c.name;
    }
}

TEST(SteeringView, AnAxisAlongTheGroundsNormalHasNoDirectionOnTheGround)
{
    // Looking straight down: the forward axis points along -z.
    const SteeringView down = steeringViewOf(camera(0.0f, std::numbers::pi_v<float> / 2.0f));
    EXPECT_NEAR(down.up[0], 0.0f, 1e-6f);
    // The cosine of the rounded quarter turn is about -4e-8, not 0. Scaling that remnant to length
    // one would give a full (0, -1), so so short an axis has to stay near zero.
    EXPECT_NEAR(down.up[1], 0.0f, 1e-3f);
    EXPECT_NEAR(down.right[0], 1.0f, 1e-6f);
    // A camera without a transform: both are (0, 0), not NaN.
    const SteeringView none = steeringViewOf(CameraView{});
    // Exact comparison also catches NaN, which equals nothing, as dividing by a length of 0 would
    // produce.
    EXPECT_EQ(none.up, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(none.right, (std::array<float, 2>{0.0f, 0.0f}));
}

} // namespace
} // namespace duskward
