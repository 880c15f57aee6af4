// The Viewer's stick steering and free look as the world frame runs them, on a virtual gamepad:
// the hero turned toward the left stick's direction through the camera of the push, the held keys
// it rewrites, the conditions under which it does not steer, and free look from the right stick
// and the Freelook key. They live with the app's tests, beside the virtual gamepad.
#include "app/gamepad.h"
#include "app/platform.h"
#include "kit/allocation_count.h"
#include "platform_fixture.h"
#include "virtual_gamepad.h"
#include "world/viewer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace duskward {
namespace {

using test::PlatformSession;
using test::VirtualGamepad;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFrameMs = 16.0f;
// The most the hero turns in a frame of kFrameMs: 7 radians a second.
constexpr float kFrameTurn = 7.0f * kFrameMs / 1000.0f;
constexpr std::int32_t kKeyQ = 16; // the default Freelook key

// A camera turned by `heading` about the world's up axis: its forward axis, which the stick's up
// follows, along (-sin h, cos h) on the ground.
std::array<float, 9> turnedCamera(float heading)
{
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

bool sameHeld(const HeldActions& a, const HeldActions& b)
{
    return a.forward == b.forward && a.back == b.back && a.left == b.left && a.right == b.right && a.run == b.run &&
           a.aim == b.aim && a.use == b.use;
}

HeldActions turnAndBack()
{
    HeldActions held;
    held.back = true;
    held.left = true;
    held.right = true;
    return held;
}

// The platform in test mode (keys come from injectKey, the mouse counts as up) with a virtual
// gamepad that is read although test mode blocks pads, and a hero placed in a ready view whose
// camera looks along +y.
class StickSteering : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.started()) << session_.error();
        ASSERT_TRUE(initGamepads()) << getPlatformError();
        pad_.emplace("steering");
        ASSERT_TRUE(pad_->attached()) << SDL_GetError();
        openFirstGamepad();
        setGamepadBlocked(false);
        viewer.heroPlaced = true;
        viewer.cameraViewReady = true;
        viewer.cameraView.rotation = turnedCamera(0.0f);
    }

    void TearDown() override { pad_.reset(); }

    // The left (or right) stick pushed toward (x, y), y up, so that it reads `deflection` after
    // its dead zone; (0, 0) lets go.
    void push(float x, float y, float deflection = 1.0f, bool left = true)
    {
        const float length = std::hypot(x, y);
        const float raw = length > 0.0f ? (0.25f + 0.75f * deflection) * 32767.0f / length : 0.0f;
        pad_->setAxis(left ? SDL_GAMEPAD_AXIS_LEFTX : SDL_GAMEPAD_AXIS_RIGHTX,
                      static_cast<Sint16>(std::clamp(std::trunc(x * raw), -32767.0f, 32767.0f)));
        pad_->setAxis(left ? SDL_GAMEPAD_AXIS_LEFTY : SDL_GAMEPAD_AXIS_RIGHTY,
                      static_cast<Sint16>(std::clamp(std::trunc(-y * raw), -32767.0f, 32767.0f)));
    }

    // A key held (or let go) as the scripted test driver does it.
    static void holdKey(std::int32_t code, bool down)
    {
        injectKey(code, down);
        std::vector<std::int32_t> commands;
        std::vector<std::int32_t> pressed;
        pollEvents(commands, pressed);
    }

    // The left stick's deflection as the game reads it.
    static float deflection()
    {
        float x = 0.0f;
        float y = 0.0f;
        readGamepadStick(true, x, y);
        return std::hypot(x, y);
    }

    Viewer viewer;

private:
    PlatformSession session_{true};
    std::optional<VirtualGamepad> pad_;
};

TEST_F(StickSteering, StickUpThroughACameraAlongPlusYKeepsHeadingZeroAndHoldsForward)
{
    push(0.0f, 1.0f);
    HeldActions held = turnAndBack();
    viewer.steerHeroWithStick(held, kFrameMs);
    EXPECT_TRUE(viewer.steeringActive);
    EXPECT_EQ(viewer.heroState.heading, 0.0f);
    EXPECT_TRUE(held.forward);
    EXPECT_FALSE(held.back || held.left || held.right);
    EXPECT_TRUE(held.run);
}

TEST_F(StickSteering, StickDownTurnsTheHeroAtSevenRadiansASecondAndHoldsForwardOnlyOnceItFacesThatWay)
{
    push(0.0f, -1.0f);
    int firstForward = -1;
    for (int frame = 0; frame < 40; ++frame) {
        const float heading = viewer.heroState.heading;
        const float rel = std::remainder(-kPi - heading, 2.0f * kPi);
        if (frame == 0) {
            EXPECT_NEAR(std::abs(rel), kPi, 1e-6f);
        }
        for (const bool forward : {false, true}) {
            viewer.heroState.heading = heading;
            HeldActions held;
            held.forward = forward;
            viewer.steerHeroWithStick(held, kFrameMs);
            EXPECT_EQ(held.forward, forward || std::abs(rel) < 1.2f) << "frame " << frame;
        }
        EXPECT_NEAR(viewer.heroState.heading - heading, std::clamp(rel, -kFrameTurn, kFrameTurn), 1e-5f)
            << "frame " << frame;
        if (firstForward < 0 && std::abs(rel) < 1.2f)
            firstForward = frame;
    }
    // (pi - 1.2) / 0.112 = 17.3 frames of turning at full speed.
    EXPECT_EQ(firstForward, 18);
    EXPECT_NEAR(std::abs(viewer.heroState.heading), kPi, 1e-5f);
}

TEST_F(StickSteering, ACameraCutUnderAHeldStickChangesNothingAndANewPushSteersByTheNewCamera)
{
    // Stick right through the camera along +y: the hero is to face -x, heading -pi/2.
    push(1.0f, 0.0f);
    viewer.heroState.heading = -kPi / 2.0f;
    HeldActions held;
    viewer.steerHeroWithStick(held, kFrameMs);
    EXPECT_EQ(viewer.heroState.heading, -kPi / 2.0f);

    // The camera cuts to one turned a quarter to the left; the stick stays pushed.
    viewer.cameraView.rotation = turnedCamera(kPi / 2.0f);
    viewer.steerHeroWithStick(held, kFrameMs);
    EXPECT_EQ(viewer.heroState.heading, -kPi / 2.0f);
    EXPECT_TRUE(held.forward);

    // Let go and push again: right is now +y on the ground, heading 0, a quarter turn away.
    push(0.0f, 0.0f);
    HeldActions released;
    viewer.steerHeroWithStick(released, kFrameMs);
    EXPECT_FALSE(viewer.steeringActive);
    EXPECT_TRUE(sameHeld(released, HeldActions{}));
    push(1.0f, 0.0f);
    HeldActions again;
    viewer.steerHeroWithStick(again, kFrameMs);
    EXPECT_NEAR(viewer.heroState.heading, -kPi / 2.0f + kFrameTurn, 1e-6f);
    EXPECT_FALSE(again.forward) << "a quarter turn is more than 1.2 radians";
}

TEST_F(StickSteering, RunIsHeldBeyondADeflectionOfNinetyPercent)
{
    struct Case {
        const char* name;
        float x;
        float y;
        float deflection;
        bool run;
    };
    const float half = std::sqrt(0.5f);
    const std::vector<Case> cases = {
        {"half way up", 0.0f, 1.0f, 0.5f, false},
        {"0.9 up", 0.0f, 1.0f, 0.9f, false},
        {"0.95 up", 0.0f, 1.0f, 0.95f, true},
        {"0.95 left", -1.0f, 0.0f, 0.95f, true},
        {"all the way up", 0.0f, 1.0f, 1.0f, true},
        {"all the way on the diagonal", half, half, 1.0f, true},
    };
    for (const Case& c : cases) {
        push(c.x, c.y, c.deflection);
        ASSERT_NEAR(deflection(), c.deflection, 1e-4f) << c.name;
        for (const bool run : {false, true}) {
            viewer.heroState.heading = 0.0f;
            HeldActions held;
            held.run = run;
            viewer.steerHeroWithStick(held, kFrameMs);
            EXPECT_EQ(held.run, run || c.run) << c.name;
            EXPECT_TRUE(std::isfinite(viewer.heroState.heading)) << c.name;
        }
    }
}

TEST_F(StickSteering, TheStickDoesNotSteerAndTheNextPushTakesTheCameraAnewWhen)
{
    struct Case {
        const char* name;
        std::function<void(Viewer&, HeldActions&)> set;
        bool pushing = true; // the stick was steering in the frame before
    };
    const std::vector<Case> cases = {
        {"the hero is not placed", [](Viewer& v, HeldActions&) { v.heroPlaced = false; }},
        {"a script leads the hero", [](Viewer& v, HeldActions&) { v.scriptControl = true; }},
        {"the hero walks a script's path", [](Viewer& v, HeldActions&) { v.walkPathActive = true; }},
        {"aim is held", [](Viewer&, HeldActions& held) { held.aim = true; }},
        {"the view is not ready", [](Viewer& v, HeldActions&) { v.cameraViewReady = false; }},
        {"the hero is dead", [](Viewer& v, HeldActions&) { v.heroState.state = kHeroDead; }},
        {"the stick rests in its dead zone",
         [this](Viewer&, HeldActions&) { push(0.0f, -1.0f, -0.05f / 0.75f); }},
        // A push that begins under a camera without a usable transform.
        {"the camera's transform is not a number",
         [](Viewer& v, HeldActions&) { v.cameraView.rotation.fill(std::numeric_limits<float>::quiet_NaN()); },
         false},
        {"the camera's transform is infinite",
         [](Viewer& v, HeldActions&) { v.cameraView.rotation[4] = std::numeric_limits<float>::infinity(); }, false},
    };
    for (const Case& c : cases) {
        Viewer fresh;
        fresh.heroPlaced = true;
        fresh.cameraViewReady = true;
        fresh.cameraView.rotation = turnedCamera(0.0f);
        fresh.heroState.heading = 1.0f;
        fresh.steeringActive = c.pushing;
        push(0.0f, -1.0f);
        HeldActions held = turnAndBack();
        c.set(fresh, held);
        const HeldActions before = held;
        fresh.steerHeroWithStick(held, kFrameMs);
        EXPECT_FALSE(fresh.steeringActive) << c.name;
        EXPECT_EQ(fresh.heroState.heading, 1.0f) << c.name;
        EXPECT_TRUE(sameHeld(held, before)) << c.name;
    }
}

TEST_F(StickSteering, ACameraLookingStraightDownStillTurnsTheHeroByANumber)
{
    // The forward axis points down the ground's normal: only right has a direction on the ground.
    viewer.cameraView.rotation = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
    for (const auto& [x, y] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 0.0f}, std::pair{0.6f, -0.8f}}) {
        push(x, y);
        HeldActions held;
        viewer.steerHeroWithStick(held, 100.0f);
        EXPECT_TRUE(std::isfinite(viewer.heroState.heading)) << x << "," << y;
    }
}

TEST_F(StickSteering, SteeringAndFreeLookAllocateNothingWhileTheSticksStayPushed)
{
    push(0.6f, 0.8f);
    push(-1.0f, 0.0f, 1.0f, false);
    const kit::AllocationCount allocations;
    for (int frame = 0; frame < 100; ++frame) {
        HeldActions held;
        viewer.steerHeroWithStick(held, kFrameMs);
        viewer.updateFreeLook(held, kFrameMs);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_TRUE(viewer.steeringActive);
    EXPECT_GT(viewer.freeLook.yaw, 1.0f);
}

TEST_F(StickSteering, HoldingFreelookWithLeftTurnsTheOffsetLeftAndTheHeroDoesNotTurn)
{
    holdKey(kKeyQ, true);
    HeldActions held;
    held.left = true;
    held.run = true;
    viewer.updateFreeLook(held, 100.0f);
    EXPECT_NEAR(viewer.freeLook.yaw, 0.16f, 1e-6f);
    EXPECT_EQ(viewer.freeLook.pitch, 0.0f);
    EXPECT_FALSE(held.left);
    EXPECT_TRUE(held.run);

    // Without the key the offset decays and the hero keeps his keys.
    holdKey(kKeyQ, false);
    held.left = true;
    viewer.updateFreeLook(held, 100.0f);
    EXPECT_NEAR(viewer.freeLook.yaw, 0.16f * 0.4f, 1e-6f);
    EXPECT_TRUE(held.left);
}

TEST_F(StickSteering, TheRightStickLooksOnlyWithTheFlashlightOnWhileTheHeroStandsWithoutAim)
{
    struct Case {
        const char* name;
        bool flashlight;
        std::int32_t state;
        bool aim;
        bool looks;
    };
    const std::vector<Case> cases = {
        {"standing with the flashlight on", true, kHeroIdle, false, true},
        {"the flashlight off", false, kHeroIdle, false, false},
        {"walking", true, kHeroWalk, false, false},
        {"turning", true, kHeroTurn, false, false},
        {"aim held", true, kHeroIdle, true, false},
    };
    push(1.0f, 0.0f, 1.0f, false);
    for (const Case& c : cases) {
        viewer.flashlightOn = c.flashlight;
        viewer.heroState.state = c.state;
        viewer.freeLook = {};
        viewer.freeLook.yaw = 0.5f;
        HeldActions held;
        held.aim = c.aim;
        viewer.updateFreeLook(held, 100.0f);
        // Looking moves the offset 0.16 toward -1.2; otherwise it keeps 0.4 of itself.
        EXPECT_NEAR(viewer.freeLook.yaw, c.looks ? 0.34f : 0.2f, 1e-6f) << c.name;
    }
}

} // namespace
} // namespace duskward
