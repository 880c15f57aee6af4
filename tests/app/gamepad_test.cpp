// Gamepad input through SDL's virtual joysticks, with events taken by the platform's event pump.
#include "app/gamepad.h"

#include "app/platform.h"
#include "platform_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using test::PlatformSession;
using Presses = std::vector<GamepadButton>;

// What the virtual pads' motors were last told.
struct RumbleLog {
    std::vector<std::pair<Uint16, Uint16>> calls;
};

bool SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return true;
}

constexpr int kStandardButtons = SDL_GAMEPAD_BUTTON_DPAD_RIGHT + 1;

// A virtual gamepad with the standard buttons in SDL's order, both sticks and both triggers.
class VirtualPad {
public:
    explicit VirtualPad(const char* name)
    {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = kStandardButtons;
        desc.button_mask = (1u << kStandardButtons) - 1u;
        desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1u;
        desc.name = name;
        desc.userdata = &rumble;
        desc.Rumble = recordRumble;
        id = SDL_AttachVirtualJoystick(&desc);
        if (id)
            joystick = SDL_OpenJoystick(id);
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return id != 0 && joystick != nullptr; }

    void detach()
    {
        if (joystick)
            SDL_CloseJoystick(joystick);
        joystick = nullptr;
        if (id)
            SDL_DetachVirtualJoystick(id);
        id = 0;
    }

    void button(SDL_GamepadButton b, bool down) { SDL_SetJoystickVirtualButton(joystick, b, down); }
    void axis(SDL_GamepadAxis a, Sint16 value) { SDL_SetJoystickVirtualAxis(joystick, a, value); }
    // Triggers of a virtual pad span the whole joystick range and rest at its minimum; the
    // gamepad layer maps that onto 0..32767.
    void trigger(SDL_GamepadAxis a, double fraction)
    {
        const long raw = std::lround(-32768.0 + fraction * 65535.0);
        axis(a, static_cast<Sint16>(raw));
    }

    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;
    RumbleLog rumble;
};

// SDL ignores joystick input while none of the program's windows has the focus, and the test
// window is hidden; let the virtual pads through.
void allowPadInputWithoutFocus()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
}

// The platform on the dummy video driver with the gamepad subsystem started.
class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session_.started()) << session_.error();
        allowPadInputWithoutFocus();
        ASSERT_TRUE(initGamepads()) << getPlatformError();
    }

    // One frame as the main loop sees it: the events polled, then the presses taken.
    Presses frame()
    {
        std::vector<std::int32_t> commands, pressed;
        EXPECT_TRUE(pollEvents(commands, pressed));
        return takeGamepadPresses();
    }

    PlatformSession session_;
};

TEST_F(GamepadTest, NoGamepadGivesNothing)
{
    EXPECT_TRUE(frame().empty());
    for (int b = 0; b < kGamepadButtonCount; ++b)
        EXPECT_FALSE(isGamepadButtonHeld(static_cast<GamepadButton>(b)));
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a)
        EXPECT_EQ(getGamepadAxis(a), 0.0f);
    float x = 1, y = 1;
    readGamepadStick(true, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    rumbleGamepad(1.0f, 100);  // nothing to rumble, nothing to crash
}

TEST_F(GamepadTest, PadConnectedLaterIsOpenedByItsAddedEvent)
{
    VirtualPad pad("later");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::South}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
}

TEST_F(GamepadTest, ButtonsQueueTheirVirtualCodesInOrder)
{
    VirtualPad pad("buttons");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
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
    for (const Mapping& m : mappings) {
        pad.button(m.source, true);
        EXPECT_EQ(frame(), Presses{m.code}) << SDL_GetGamepadStringForButton(m.source);
        EXPECT_TRUE(isGamepadButtonHeld(m.code)) << SDL_GetGamepadStringForButton(m.source);
        // Held down: no further press.
        EXPECT_TRUE(frame().empty());
        pad.button(m.source, false);
        EXPECT_TRUE(frame().empty());
        EXPECT_FALSE(isGamepadButtonHeld(m.code));
    }

    // Several in one frame keep their order.
    pad.button(SDL_GAMEPAD_BUTTON_NORTH, true);
    SDL_UpdateJoysticks();
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    SDL_UpdateJoysticks();
    pad.button(SDL_GAMEPAD_BUTTON_START, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::North, GamepadButton::South, GamepadButton::Start}));
}

TEST_F(GamepadTest, GuideAndStickClicksHaveNoCode)
{
    VirtualPad pad("ignored");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    pad.button(SDL_GAMEPAD_BUTTON_GUIDE, true);
    pad.button(SDL_GAMEPAD_BUTTON_LEFT_STICK, true);
    pad.button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
    EXPECT_TRUE(frame().empty());
}

TEST_F(GamepadTest, TriggerPulledSlowlyQueuesOnePressUntilItFallsBack)
{
    VirtualPad pad("trigger");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();

    int presses = 0;
    for (double f : {0.1, 0.3, 0.45, 0.55, 0.7, 0.9, 1.0, 0.8, 0.6}) {
        pad.trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, f);
        const Presses got = frame();
        for (GamepadButton b : got)
            EXPECT_EQ(b, GamepadButton::RightTrigger);
        presses += static_cast<int>(got.size());
        EXPECT_EQ(isGamepadButtonHeld(GamepadButton::RightTrigger), f > 0.5) << f;
    }
    EXPECT_EQ(presses, 1);

    pad.trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.4);
    EXPECT_TRUE(frame().empty());
    pad.trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 0.75);
    EXPECT_EQ(frame(), (Presses{GamepadButton::RightTrigger}));

    pad.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    EXPECT_EQ(frame(), (Presses{GamepadButton::LeftTrigger}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::LeftTrigger));
    EXPECT_GT(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER), 0.85f);
}

TEST_F(GamepadTest, TriggerLatchIsPerEventNotPerFrame)
{
    VirtualPad pad("trigger twice");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    // Pulled, released and pulled again between two frames: two presses.
    pad.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    SDL_UpdateJoysticks();
    pad.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.1);
    SDL_UpdateJoysticks();
    pad.trigger(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 0.9);
    EXPECT_EQ(frame(), (Presses{GamepadButton::LeftTrigger, GamepadButton::LeftTrigger}));
}

TEST_F(GamepadTest, StickPushQueuesOneDirectionPerPushAtFrameRate)
{
    VirtualPad pad("stick");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();

    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::StickUp));
    EXPECT_TRUE(frame().empty());
    EXPECT_TRUE(frame().empty());

    // Wiggling between frames is not seen: the stick is sampled once per frame.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    SDL_UpdateJoysticks();
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_TRUE(frame().empty());

    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    EXPECT_TRUE(frame().empty());
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -30000);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp}));

    // All four, in their fixed order, whatever order they were pushed in.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    frame();
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 32767);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickDown, GamepadButton::StickRight}));
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
    EXPECT_EQ(frame(), (Presses{GamepadButton::StickUp, GamepadButton::StickLeft}));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::StickLeft));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickRight));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickDown));

    // Half way is not beyond half way.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 0);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 16383);
    EXPECT_TRUE(frame().empty());
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::StickDown));
    // The right stick never queues.
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, -32768);
    EXPECT_TRUE(frame().empty());
}

TEST_F(GamepadTest, StickReadsWithARadialDeadZone)
{
    VirtualPad pad("dead zone");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();

    struct StickCase {
        Sint16 ax, ay;     // raw axes, y positive downwards
        float x, y;        // expected reading, y positive upwards
    };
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
            pad.axis(left ? SDL_GAMEPAD_AXIS_LEFTX : SDL_GAMEPAD_AXIS_RIGHTX, c.ax);
            pad.axis(left ? SDL_GAMEPAD_AXIS_LEFTY : SDL_GAMEPAD_AXIS_RIGHTY, c.ay);
            frame();
            float x = 9, y = 9;
            readGamepadStick(left, x, y);
            EXPECT_NEAR(x, c.x, 1e-3) << (left ? "left " : "right ") << c.ax << "," << c.ay;
            EXPECT_NEAR(y, c.y, 1e-3) << (left ? "left " : "right ") << c.ax << "," << c.ay;
        }
    }
    // The other stick stays where it was put.
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, 32767);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, 0);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTY, 0);
    frame();
    float x = 9, y = 9;
    readGamepadStick(false, x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_NEAR(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTX), 1.0f, 1e-6);
    EXPECT_NEAR(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTY), 0.0f, 1e-6);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTX, -32768);
    frame();
    EXPECT_LT(getGamepadAxis(SDL_GAMEPAD_AXIS_LEFTX), -1.0f) << "-32768 reads slightly below -1";
    EXPECT_EQ(getGamepadAxis(-1), 0.0f);
    EXPECT_EQ(getGamepadAxis(SDL_GAMEPAD_AXIS_COUNT), 0.0f);
}

TEST_F(GamepadTest, BlockedPadDropsPressesAndHoldsNothing)
{
    VirtualPad pad("blocked");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();

    setGamepadBlocked(true);
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    pad.trigger(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 1.0);
    pad.axis(SDL_GAMEPAD_AXIS_LEFTY, -32768);
    pad.axis(SDL_GAMEPAD_AXIS_RIGHTX, 32767);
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
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::RightTrigger));
    pad.button(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::East}));
}

TEST_F(GamepadTest, TestModeBlocksThePad)
{
    VirtualPad pad("test mode");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    // The press reaches the queue before test mode starts and is dropped when taken.
    pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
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
    VirtualPad first("first");
    ASSERT_TRUE(first.ok()) << SDL_GetError();
    VirtualPad second("second");
    ASSERT_TRUE(second.ok()) << SDL_GetError();
    frame();

    // The first one is open: the second one's buttons are not ours.
    second.button(SDL_GAMEPAD_BUTTON_NORTH, true);
    first.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::South}));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::North));

    first.detach();
    frame();
    EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::North));
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::South));
    second.button(SDL_GAMEPAD_BUTTON_EAST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::East}));
    rumbleGamepad(1.0f, 50);
    EXPECT_EQ(second.rumble.calls.size(), 1u);

    second.detach();
    frame();
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::North));
}

TEST_F(GamepadTest, RemovingAnotherPadKeepsTheOpenOne)
{
    VirtualPad first("first");
    ASSERT_TRUE(first.ok()) << SDL_GetError();
    VirtualPad second("second");
    ASSERT_TRUE(second.ok()) << SDL_GetError();
    frame();
    second.detach();
    first.button(SDL_GAMEPAD_BUTTON_WEST, true);
    EXPECT_EQ(frame(), (Presses{GamepadButton::West}));
}

TEST_F(GamepadTest, RumbleStrengthIsClampedAndDrivesBothMotors)
{
    VirtualPad pad("rumble");
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    frame();
    using Call = std::pair<Uint16, Uint16>;

    rumbleGamepad(1.5f, 200);
    ASSERT_EQ(pad.rumble.calls.size(), 1u);
    EXPECT_EQ(pad.rumble.calls.back(), (Call{65535, 65535}));

    rumbleGamepad(-1.0f, 200);
    ASSERT_EQ(pad.rumble.calls.size(), 2u);
    EXPECT_EQ(pad.rumble.calls.back(), (Call{0, 0}));

    rumbleGamepad(0.5f, 100);
    ASSERT_EQ(pad.rumble.calls.size(), 3u);
    EXPECT_EQ(pad.rumble.calls.back(), (Call{32767, 32767}));

    rumbleGamepad(std::numeric_limits<float>::quiet_NaN(), 100);
    ASSERT_EQ(pad.rumble.calls.size(), 4u);
    EXPECT_EQ(pad.rumble.calls.back(), (Call{0, 0}));

    // No duration, no rumble.
    rumbleGamepad(1.0f, 0);
    rumbleGamepad(1.0f, -5);
    EXPECT_EQ(pad.rumble.calls.size(), 4u);

    // The block does not stop it.
    setGamepadBlocked(true);
    rumbleGamepad(1.0f, 100);
    setGamepadBlocked(false);
    ASSERT_EQ(pad.rumble.calls.size(), 5u);
    EXPECT_EQ(pad.rumble.calls.back(), (Call{65535, 65535}));
}

TEST(Gamepad, PadPresentAtStartIsOpenedByInit)
{
    PlatformSession session;
    ASSERT_TRUE(session.started()) << session.error();
    allowPadInputWithoutFocus();
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK));
    {
        VirtualPad pad("present");
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
        SDL_UpdateJoysticks();
        ASSERT_TRUE(initGamepads());
        // Opened before any event was polled.
        EXPECT_TRUE(isGamepadButtonHeld(GamepadButton::South));
    }
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST(Gamepad, ShutDownForgetsThePad)
{
    {
        PlatformSession session;
        ASSERT_TRUE(session.started()) << session.error();
        allowPadInputWithoutFocus();
        ASSERT_TRUE(initGamepads());
        VirtualPad pad("forgotten");
        ASSERT_TRUE(pad.ok()) << SDL_GetError();
        std::vector<std::int32_t> commands, pressed;
        pad.button(SDL_GAMEPAD_BUTTON_SOUTH, true);
        pollEvents(commands, pressed);
        ASSERT_TRUE(isGamepadButtonHeld(GamepadButton::South));
        pad.detach();
    }
    // The platform is down: no stale pad, no queued presses.
    EXPECT_FALSE(isGamepadButtonHeld(GamepadButton::South));
    EXPECT_TRUE(takeGamepadPresses().empty());
    rumbleGamepad(1.0f, 100);
}

}  // namespace
}  // namespace duskward
