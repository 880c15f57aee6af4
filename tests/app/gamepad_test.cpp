// Gamepad input through SDL's virtual joysticks, with events taken by the platform's event pump.
#include "app/gamepad.h"

#include "app/platform.h"
#include "world/viewer.h"
#include "world/viewer_world.h"
#include "platform_fixture.h"
#include "virtual_gamepad.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using test::PlatformSession;
using test::VirtualGamepad;
using Presses = std::vector<GamepadButton>;

// The platform on the dummy video driver with the gamepad subsystem started.
class GamepadTest : public ::testing::Test {
protected:
    // A failed assertion here returns from SetUp, and GoogleTest then skips the test body, so no
    // test polls a platform that did not start. The session has to be up before the gamepads are
    // initialised on top of it.
    void SetUp() override
    {
        ASSERT_TRUE(session_.started()) << session_.error();
        ASSERT_TRUE(initGamepads()) << getPlatformError();
    }

    // One frame as the main loop sees it: the events polled, then the presses taken.
    Presses frame()
    {
        // pollEvents needs both lists, but they are dropped here: pad presses travel through a
        // queue of their own, which takeGamepadPresses empties. Polling comes first, or the
        // presses of this frame would only show in the next one.
        std::vector<std::int32_t> commands, pressed;
        EXPECT_TRUE(pollEvents(commands, pressed));
        return takeGamepadPresses();
    }

    // GoogleTest builds a new fixture for each test, so each gets its own session. The pads are
    // locals of the test bodies and are gone before this member is destroyed, while the platform
    // is still up.
    PlatformSession session_;
};

TEST_F(GamepadTest, NoGamepadGivesNothing)
{
    EXPECT_TRUE(frame().empty());
    for (int b = 0; b < kGamepadButtonCount; ++b)
        EXPECT_FALSE(isGamepadButtonHeld(static_cast<GamepadButton>(b)));
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a)
        EXPECT_EQ(getGamepadAxis(a), 0.0f);
    // Starting at 1 proves that the call writes both values when no pad is open; starting at 0
    // would hide a call that leaves them alone.
    float x = 1, y = 1;
    readGamepadStick(true, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    rumbleGamepad(1.0f, 100);  // nothing to rumble, nothing to crash
}

TEST_F(GamepadTest, PadConnectedLaterIsOpenedByItsAddedEvent)
{
    // SetUp has already run initGamepads, so this pad can only be found through the added event
    // that the next frame() polls. The other fixture tests connect their pads the same way, hence
    // their first frame() with its result ignored.
    VirtualGamepad pad("later");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::South}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
}

TEST_F(GamepadTest, ButtonsQueueTheirVirtualCodesInOrder)
{
    VirtualGamepad pad("buttons");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();

    struct Mapping {
        SDL_GamepadButton source;
        GamepadButton code;
    };
    const Mapping mappings[] = {
        {SDL_GAMEPAD_BUTTON_SOUTH, GamepadButton::South},
        {SDL_GAMEPAD_BUTTON_EAST, GamepadButton::East},
        {SDL_GAMEPAD_BUTTON_WEST, GamepadButton::West},
        {SDL_GAMEPAD_BUTTON_NORTH, GamepadButton::North},
        {SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, GamepadButton::LeftShoulder},
        {SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, GamepadButton::RightShoulder},
        {SDL_GAMEPAD_BUTTON_START, GamepadButton::Start},
        {SDL_GAMEPAD_BUTTON_BACK, GamepadButton::BackButton},
        {SDL_GAMEPAD_BUTTON_DPAD_UP, GamepadButton::DpadUp},
        {SDL_GAMEPAD_BUTTON_DPAD_DOWN, GamepadButton::DpadDown},
        {SDL_GAMEPAD_BUTTON_DPAD_LEFT, GamepadButton::DpadLeft},
        {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, GamepadButton::DpadRight},
    };
    // Each button goes through press, hold and release before the next one starts, so a wrong code
    // or a press queued on release is pinned to one button. The button's SDL name in the message
    // tells which.
    for (const Mapping& m : mappings) {
        pad.setButton(m.source, true);
        EXPECT_EQ(frame(), Presses{m.code}) << SDL_GetGamepadStringForButton(m.source);
        EXPECT_TRUE(isGamepadButtonHeld(m.code)) << SDL_GetGamepadStringForButton(m.source);
        // Held down: no further press.
        EXPECT_TRUE(frame().empty());
        pad.setButton(m.source, false);
        EXPECT_TRUE(frame().empty());
        EXPECT_FALSE(isGamepadButtonHeld(m.code));
    }

    // Several in one frame keep their order.
    pad.setButton(SDL_GAMEPAD_BUTTON_NORTH, true);
    pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad.setButton(SDL_GAMEPAD_BUTTON_START, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::North, GamepadButton::South, GamepadButton::Start}));
}

TEST_F(GamepadTest, GuideAndStickClicksHaveNoCode)
{
    VirtualGamepad pad("ignored");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    // All three go down within one frame, so a single empty result covers them: a code for any of
    // them would show up in it.
    pad.setButton(SDL_GAMEPAD_BUTTON_GUIDE, true);
    pad.setButton(SDL_GAMEPAD_BUTTON_LEFT_STICK, true);
    pad.setButton(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
    EXPECT_TRUE(frame().empty());
}

TEST_F(GamepadTest, TriggerPulledSlowlyQueuesOnePressUntilItFallsBack)
{
    VirtualGamepad pad("trigger");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();

    // Summed over the whole sweep, so that a second press at any step is caught, not just one at
    // the step where it is expected.
    int presses = 0;
    // The pull crosses half way between 0.45 and 0.55, which queues the one press. From 0.7 up to
    // 1.0 and back down to 0.6 it stays above half, so the latch holds and the total remains 1.
    for (double f : {0.1, 0.3, 0.45, 0.55, 0.7, 0.9, 1.0, 0.8, 0.6}) {
        pad.setTrigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, f);
        const Presses got = frame();
        for (GamepadButton b : got)
            EXPECT_EQ(b, GamepadButton::RightTrigger);
        presses += static_cast<int>(got.size());
        EXPECT_EQ(isGamepadButtonHeld(GamepadButton::RightTrigger), f > 0.5) << f;
    }
    EXPECT_EQ(presses, 1);

    // Falling to 0.4 releases the latch without queueing anything, and only then does the pull to
    // 0.75 count as a new press.
    pad.setTrigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.4);
    EXPECT_TRUE(frame().empty());
    pad.setTrigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.75);
    EXPECT_EQ(frame(), (Presses{GamepadButton::RightTrigger}));

    // The right trigger is still at 0.75 here. It adds no press, and its latch does not keep the
    // left trigger from queueing, so the two are tracked apart.
    pad.setTrigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    EXPECT_EQ(frame(), (Presses{GamepadButton::LeftTrigger}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::LeftTrigger));
    EXPECT_GT(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER), 0.85f);
}

TEST_F(GamepadTest, TriggerLatchIsPerEventNotPerFrame)
{
    VirtualGamepad pad("trigger twice");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    // Pulled, released and pulled again between two frames: two presses.
    pad.setTrigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    // The dip to 0.1 must be seen between the two pulls. Code that looked only at the trigger's
    // position at the end of the frame would find 0.9 and queue one press instead of two.
    pad.setTrigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.1);
    pad.setTrigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    EXPECT_EQ(frame(), (Presses{GamepadButton::LeftTrigger, GamepadButton::LeftTrigger}));
}

TEST_F(GamepadTest, StickPushQueuesOneDirectionPerPushAtFrameRate)
{
    VirtualGamepad pad("stick");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();

    // SDL's Y axis is negative upwards, so -30000, about 0.92 of full travel, is a push up.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::StickUp));
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());

    // Wiggling between frames is not seen: the stick is sampled once per frame.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_TRUE(frame().empty());

    // Unlike the wiggle above, this return to the centre lasts for a whole frame, so the sampling
    // sees it and the next push counts as new.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    EXPECT_TRUE(frame().empty());
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp}));

    // All four, in their fixed order, whatever order they were pushed in.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    // Lets the centred stick be sampled, so that the presses below come from new pushes alone.
    frame();
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 32767);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickDown, GamepadButton::StickRight}));
    // The stick jumps from down-right to up-left with no centred frame between, and both new
    // directions still queue: each direction is latched by itself. X is again set before Y, yet
    // the vertical press comes first.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp, GamepadButton::StickLeft}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::StickLeft));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickRight));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickDown));

    // Half way is not beyond half way.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    // 16383 / 32767 is about 0.49998, the last raw step below half.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 16383);
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickDown));
    // The right stick never queues.
    pad.setAxis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
    pad.setAxis(SDL_GAMEPAD_AXIS_RIGHTY, -32768);
    EXPECT_TRUE(frame().empty());
}

TEST_F(GamepadTest, StickReadsWithARadialDeadZone)
{
    VirtualGamepad pad("dead zone");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();

    struct StickCase {
        Sint16 ax, ay;     // raw axes, y positive downwards
        float x, y;        // expected reading, y positive upwards
    };
    // The expected values fit a dead zone of 0.25 with the rest stretched to 0..1. A push of 0.625
    // reads (0.625 - 0.25) / 0.75 = 0.5, and 0.17 on both axes has length 0.24, so it reads 0. For
    // 0.3/0.4 the length 0.5 gives 1/3, split 0.6 to 0.8 into 0.2 and 0.267.
    const StickCase cases[] = {
        {0, 0, 0.0f, 0.0f},
        {static_cast<Sint16>(0.2 * 32767), 0, 0.0f, 0.0f},
        {static_cast<Sint16>(0.17 * 32767), static_cast<Sint16>(0.17 * 32767), 0.0f, 0.0f},
        {static_cast<Sint16>(0.625 * 32767), 0, 0.5f, 0.0f},
        {32767, 0, 1.0f, 0.0f},
        {-32768, 0, -1.0f, 0.0f},
        {0, -32768, 0.0f, 1.0f},
        {0, static_cast<Sint16>(0.625 * 32767), 0.0f, -0.5f},
        // Corners are cut to length 1 in the same direction.
        {32767, 32767, 0.70710678f, -0.70710678f},
        // 0.3/0.4 gives length 0.5, reading 1/3 in the same direction.
        {static_cast<Sint16>(0.3 * 32767), static_cast<Sint16>(-0.4 * 32767), 0.2f, 0.26666667f},
    };
    for (const StickCase& c : cases) {
        for (bool left : {true, false}) {
            pad.setAxis(left ? SDL_GAMEPAD_AXIS_LEFTX : SDL_GAMEPAD_AXIS_RIGHTX, c.ax);
            pad.setAxis(left ? SDL_GAMEPAD_AXIS_LEFTY : SDL_GAMEPAD_AXIS_RIGHTY, c.ay);
            frame();
            // 9 lies outside the range of a reading, so a value that was not written fails in
            // every case, those expecting 0 included.
            float x = 9, y = 9;
            readGamepadStick(left, x, y);
            // The tolerance takes up the casts to whole raw steps: 0.2 * 32767 = 6553.4 becomes
            // 6553. One step is only about 0.00003.
            EXPECT_NEAR(x, c.x, 1e-3) << (left ? "left " : "right ") << c.ax << "," << c.ay;
            EXPECT_NEAR(y, c.y, 1e-3) << (left ? "left " : "right ") << c.ax << "," << c.ay;
        }
    }
    // The other stick stays where it was put.
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    pad.setAxis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
    pad.setAxis(SDL_GAMEPAD_AXIS_RIGHTY, 0);
    frame();
    float x = 9, y = 9;
    readGamepadStick(false, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_NEAR(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTX), 1.0f, 1e-6);
    EXPECT_NEAR(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTY), 0.0f, 1e-6);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    frame();
    // -32768 / 32767 is about -1.00003: the single axis is not clamped, so callers must allow for
    // values just past -1.
    EXPECT_LT(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTX), -1.0f) << "-32768 reads slightly below -1";
    // Indices just outside either end of the axis range read as 0, like a centred axis.
    EXPECT_EQ(getGamepadAxis(-1), 0.0f);
    EXPECT_EQ(getGamepadAxis(SDL_GAMEPAD_AXIS_COUNT), 0.0f);
}

TEST_F(GamepadTest, BlockedPadDropsPressesAndHoldsNothing)
{
    VirtualGamepad pad("blocked");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();

    setGamepadBlocked(true);
    pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad.setTrigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1.0);
    pad.setAxis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
    pad.setAxis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
    EXPECT_TRUE(frame().empty());
    for (int b = 0; b < kGamepadButtonCount; ++b)
        EXPECT_FALSE(isGamepadButtonHeld(static_cast<GamepadButton>(b))) << b;
    float x = 9, y = 9;
    readGamepadStick(false, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // The raw axis query does not look at the block.
    EXPECT_NEAR(getGamepadAxis(SDL_GAMEPAD_AXIS_RIGHTX), 1.0f, 1e-6);

    // Unblocked: the presses made while blocked stay dropped; the held stick and trigger do
    // not come back as presses from the old events, but the stick counts afresh at frame rate.
    setGamepadBlocked(false);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp}));
    // Held buttons follow the pad's present state rather than the queue, so South reads as held
    // again although its press was dropped.
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::RightTrigger));
    pad.setButton(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::East}));
}

TEST_F(GamepadTest, TestModeBlocksThePad)
{
    VirtualGamepad pad("test mode");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    // The press reaches the queue before test mode starts and is dropped when taken.
    pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    // Polled directly instead of through frame(), which would also take the press before test mode
    // is switched on.
    std::vector<std::int32_t> commands, pressed;
    pollEvents(commands, pressed);
    setTestMode(true);
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::South));
    EXPECT_TRUE(takeGamepadPresses().empty());
    setTestMode(false);
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
}

TEST_F(GamepadTest, RemovingTheOpenPadHandsOverToTheOtherOne)
{
    VirtualGamepad first("first");
    ASSERT_TRUE(first.attached()) << SDL_GetError();
    VirtualGamepad second("second");
    ASSERT_TRUE(second.attached()) << SDL_GetError();
    frame();

    // The first one is open: the second one's buttons are not ours.
    second.setButton(SDL_GAMEPAD_BUTTON_NORTH, true);
    first.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::South}));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::North));

    // The removal is only noticed when the next frame polls it. North went down while the second
    // pad was still ignored, yet it reads as held once that pad is open, because its current state
    // is asked for.
    first.detach();
    frame();
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::North));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::South));
    second.setButton(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::East}));
    rumbleGamepad(1.0f, 50);
    EXPECT_EQ(second.rumbles().size(), 1u);

    second.detach();
    frame();
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::North));
}

TEST_F(GamepadTest, RemovingAnotherPadKeepsTheOpenOne)
{
    VirtualGamepad first("first");
    ASSERT_TRUE(first.attached()) << SDL_GetError();
    VirtualGamepad second("second");
    ASSERT_TRUE(second.attached()) << SDL_GetError();
    frame();
    // No frame runs between the removal and the press, so both are handled in one poll and the
    // first pad's press must still come through.
    second.detach();
    first.setButton(SDL_GAMEPAD_BUTTON_WEST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::West}));
}

TEST_F(GamepadTest, RumbleStrengthIsClampedAndDrivesBothMotors)
{
    VirtualGamepad pad("rumble");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    using Call = std::pair<Uint16, Uint16>;

    rumbleGamepad(1.5f, 200);
    ASSERT_EQ(pad.rumbles().size(), 1u);
    EXPECT_EQ(pad.rumbles().back(), (Call{65535, 65535}));

    rumbleGamepad(-1.0f, 200);
    ASSERT_EQ(pad.rumbles().size(), 2u);
    EXPECT_EQ(pad.rumbles().back(), (Call{0, 0}));

    // 0.5 * 65535 = 32767.5, and the fraction is cut off rather than rounded up.
    rumbleGamepad(0.5f, 100);
    ASSERT_EQ(pad.rumbles().size(), 3u);
    EXPECT_EQ(pad.rumbles().back(), (Call{32767, 32767}));

    // NaN compares false with every number, so a clamp made of comparisons can let it through, and
    // converting it to an integer is undefined in C++. It has to come out as zero strength.
    rumbleGamepad(std::numeric_limits<float>::quiet_NaN(), 100);
    ASSERT_EQ(pad.rumbles().size(), 4u);
    EXPECT_EQ(pad.rumbles().back(), (Call{0, 0}));

    // No duration, no rumble.
    rumbleGamepad(1.0f, 0);
    rumbleGamepad(1.0f, -5);
    EXPECT_EQ(pad.rumbles().size(), 4u);

    // The block does not stop it.
    setGamepadBlocked(true);
    rumbleGamepad(1.0f, 100);
    // Unblocked before the assertions, because a failing ASSERT leaves the test at once and would
    // otherwise leave the block on.
    setGamepadBlocked(false);
    ASSERT_EQ(pad.rumbles().size(), 5u);
    EXPECT_EQ(pad.rumbles().back(), (Call{65535, 65535}));
}

TEST_F(GamepadTest, TheScriptsRumbleWithAStrengthOutOf255)
{
    VirtualGamepad pad("script rumble");
    ASSERT_TRUE(pad.attached()) << SDL_GetError();
    frame();
    Viewer viewer;
    ViewerWorld world(viewer);
    using Call = std::pair<Uint16, Uint16>;
    // Strength is divided by 255 and scaled to the motor range: 51 / 255 = 0.2, and 0.2 * 65535 =
    // 13107. 300 and -7 are clamped to the ends.
    const struct {
        std::int32_t strength;
        Uint16 motor;
    } cases[] = {{255, 65535}, {51, 13107}, {0, 0}, {300, 65535}, {-7, 0}};
    for (const auto& c : cases) {
        // Counting from before the call shows that each case sends exactly one rumble, so back()
        // is this case's own. A strength of 0 is still sent, as zeros, whereas a duration of 0
        // sends nothing.
        const std::size_t before = pad.rumbles().size();
        world.rumble(c.strength, 120);
        ASSERT_EQ(pad.rumbles().size(), before + 1) << c.strength;
        EXPECT_EQ(pad.rumbles().back(), (Call{c.motor, c.motor})) << c.strength;
    }
    const std::size_t rumbles = pad.rumbles().size();
    world.rumble(255, 0);
    EXPECT_EQ(pad.rumbles().size(), rumbles) << "no duration, no rumble";
}

// A plain TEST, because the fixture would run initGamepads before the pad could be attached.
TEST(Gamepad, PadPresentAtStartIsOpenedByInit)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    // Virtual pads need the joystick subsystem, which the test therefore starts itself ahead of
    // initGamepads. SDL counts these starts, so the quit at the end gives back only this one. The
    // inner block destroys the pad before that.
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    {
        VirtualGamepad pad("present");
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
        ASSERT_TRUE(initGamepads());
        // Opened before any event was polled.
        EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

// The session lives in an inner block so that the test can look at the gamepad state after the
// platform has gone down, which the fixture's member session would not allow.
TEST(Gamepad, ShutDownForgetsThePad)
{
    {
        PlatformSession session;
        ASSERT_TRUE(session.started()) << session.error();
        ASSERT_TRUE(initGamepads());
        VirtualGamepad pad("forgotten");
        ASSERT_TRUE(pad.attached()) << SDL_GetError();
        std::vector<std::int32_t> commands, pressed;
        pad.setButton(SDL_GAMEPAD_BUTTON_SOUTH, true);
        pollEvents(commands, pressed);
        ASSERT_TRUE(isGamepadButtonHeld(GamepadButton::South));
        // No poll follows, so the removal event is never handled, and the press polled above was
        // never taken. Shutting down has to clear both the open pad and the queue by itself.
        pad.detach();
    }
    // The platform is down: no stale pad, no queued presses.
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::South));
    EXPECT_TRUE(takeGamepadPresses().empty());
    rumbleGamepad(1.0f, 100);
}

}  // namespace
}  // namespace duskward
