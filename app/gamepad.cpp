/*
 * Turns SDL gamepad events and polled axis values into queued button presses, held tests, stick
 * vectors and rumble, all through the one record g_gamepad. Buttons and triggers enter the queue
 * from handleGamepadEvent, while stick pushes are found by polling inside takeGamepadPresses and
 * so are queued behind them. A frame's events must therefore be handled before its queue is taken.
 * The readers query the open pad directly and give neutral values when there is none.
 */
#include "app/gamepad.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace duskward {
namespace {

constexpr double kAxisScale = 32767.0;
constexpr double kPressThreshold = 0.5;
constexpr float kDeadZone = 0.25f;

// Which SDL button each virtual button reads; triggers and stick directions come from axes.
constexpr int kNoSource = -1;
// Indexed by GamepadButton value, so a row out of enum order would silently read the wrong button.
constexpr std::array<int, kGamepadButtonCount> kButtonSource = {
    SDL_GAMEPAD_BUTTON_SOUTH,          // South
    SDL_GAMEPAD_BUTTON_EAST,           // East
    SDL_GAMEPAD_BUTTON_WEST,           // West
    SDL_GAMEPAD_BUTTON_NORTH,          // North
    SDL_GAMEPAD_BUTTON_LEFT_SHOULDER,  // LeftShoulder
    SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, // RightShoulder
    kNoSource,                         // LeftTrigger
    kNoSource,                         // RightTrigger
    SDL_GAMEPAD_BUTTON_START,          // Start
    SDL_GAMEPAD_BUTTON_BACK,           // BackButton
    SDL_GAMEPAD_BUTTON_DPAD_UP,        // DpadUp
    SDL_GAMEPAD_BUTTON_DPAD_DOWN,      // DpadDown
    SDL_GAMEPAD_BUTTON_DPAD_LEFT,      // DpadLeft
    SDL_GAMEPAD_BUTTON_DPAD_RIGHT,     // DpadRight
    kNoSource,                         // StickUp
    kNoSource,                         // StickDown
    kNoSource,                         // StickLeft
    kNoSource,                         // StickRight
};

constexpr std::array<GamepadButton, 4> kStickDirections = {
    GamepadButton::StickUp, GamepadButton::StickDown, GamepadButton::StickLeft,
    GamepadButton::StickRight};

// Module state for the whole run.
struct GamepadInput {
    // pad and id change together: id is 0 whenever pad is null, and events are matched against id
    // so that a second connected pad is ignored.
    SDL_Gamepad* pad = nullptr;
    SDL_JoystickID id = 0;
    bool blocked = false;
    std::vector<GamepadButton> presses;
    std::array<bool, 2> triggerLatches{};  // left, right
    std::array<bool, 4> stickLatches{};    // in kStickDirections order
};

GamepadInput g_gamepad;

double readAxis(SDL_GamepadAxis axis)
{
    if (!g_gamepad.pad)
        return 0.0;
    return SDL_GetGamepadAxis(g_gamepad.pad, axis) / kAxisScale;
}

void queueButtonOf(int sdlButton)
{
    // Searches the table backwards, from SDL button to virtual button. An SDL button without a row
    // queues nothing.
    for (std::size_t i = 0; i < kButtonSource.size(); ++i) {
        if (kButtonSource[i] == sdlButton) {
            g_gamepad.presses.push_back(static_cast<GamepadButton>(i));
            return;
        }
    }
}

void handleTrigger(int axis, Sint16 rawValue)
{
    if (axis != SDL_GAMEPAD_AXIS_LEFT_TRIGGER && axis != SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
        return;
    const bool left = axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER;
    bool& latch = g_gamepad.triggerLatches[left ? 0 : 1];
    const bool beyond = rawValue / kAxisScale > kPressThreshold;
    if (beyond && !latch)
        g_gamepad.presses.push_back(left ? GamepadButton::LeftTrigger : GamepadButton::RightTrigger);
    // The latch follows every event of its trigger, so the values 0.3, 0.6, 0.9, 0.4, 0.7 queue
    // two presses, at 0.6 and at 0.7.
    latch = beyond;
}

void closeOpenGamepad()
{
    SDL_CloseGamepad(g_gamepad.pad);
    g_gamepad.pad = nullptr;
    g_gamepad.id = 0;
}

}  // namespace

bool initGamepads()
{
    if (!SDL_InitSubSystem(SDL_INIT_GAMEPAD))
        return false;
    // Finding no pad is not a failure, because a later added event opens one.
    openFirstGamepad();
    return true;
}

void openFirstGamepad()
{
    if (g_gamepad.pad)
        return;
    int count = 0;
    SDL_JoystickID* ids = SDL_GetGamepads(&count);
    if (ids && count > 0) {
        g_gamepad.pad = SDL_OpenGamepad(ids[0]);
        // A failed open leaves both fields neutral, so the next added event tries again.
        g_gamepad.id = g_gamepad.pad ? ids[0] : 0;
    }
    // SDL gives the id array to the caller to free. SDL_free accepts null, so a failed query needs
    // no branch.
    SDL_free(ids);
}

void handleGamepadEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (g_gamepad.pad && event.gaxis.which == g_gamepad.id)
            handleTrigger(event.gaxis.axis, event.gaxis.value);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (g_gamepad.pad && event.gbutton.which == g_gamepad.id)
            queueButtonOf(event.gbutton.button);
        break;
    case SDL_EVENT_GAMEPAD_ADDED:
        openFirstGamepad();
        break;
    case SDL_EVENT_GAMEPAD_REMOVED:
        if (g_gamepad.pad && event.gdevice.which == g_gamepad.id) {
            // The close must come first, because openFirstGamepad returns at once while a pad is
            // open.
            closeOpenGamepad();
            openFirstGamepad();
        }
        break;
    default:
        break;
    }
}

void setGamepadBlocked(bool on)
{
    g_gamepad.blocked = on;
}

float getGamepadAxis(int axis)
{
    if (axis < 0 || axis >= SDL_GAMEPAD_AXIS_COUNT)
        return 0.0f;
    return static_cast<float>(readAxis(static_cast<SDL_GamepadAxis>(axis)));
}

bool isGamepadButtonHeld(GamepadButton button)
{
    if (!g_gamepad.pad || g_gamepad.blocked)
        return false;
    const auto index = static_cast<std::int32_t>(button);
    if (index < 0 || index >= kGamepadButtonCount)
        return false;
    const int source = kButtonSource[static_cast<std::size_t>(index)];
    if (source != kNoSource)
        return SDL_GetGamepadButton(g_gamepad.pad, static_cast<SDL_GamepadButton>(source));
    switch (button) {
    case GamepadButton::LeftTrigger:
        return readAxis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER) > kPressThreshold;
    case GamepadButton::RightTrigger:
        return readAxis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER) > kPressThreshold;
    case GamepadButton::StickUp:
        // SDL's Y axis grows downwards, so up is the negative side.
        return readAxis(SDL_GAMEPAD_AXIS_LEFTY) < -kPressThreshold;
    case GamepadButton::StickDown:
        return readAxis(SDL_GAMEPAD_AXIS_LEFTY) > kPressThreshold;
    case GamepadButton::StickLeft:
        return readAxis(SDL_GAMEPAD_AXIS_LEFTX) < -kPressThreshold;
    case GamepadButton::StickRight:
        return readAxis(SDL_GAMEPAD_AXIS_LEFTX) > kPressThreshold;
    default:
        return false;
    }
}

void readGamepadStick(bool left, float& x, float& y)
{
    x = 0.0f;
    y = 0.0f;
    if (g_gamepad.blocked)
        return;
    const float sx = static_cast<float>(readAxis(left ? SDL_GAMEPAD_AXIS_LEFTX : SDL_GAMEPAD_AXIS_RIGHTX));
    const float sy = -static_cast<float>(readAxis(left ? SDL_GAMEPAD_AXIS_LEFTY : SDL_GAMEPAD_AXIS_RIGHTY));
    const float length = std::sqrt(sx * sx + sy * sy);
    // Returning here also keeps a centred stick from dividing by a zero length below.
    if (length < kDeadZone)
        return;
    // The edge of the dead zone reads 0 and full deflection 1, in the same direction.
    const float scale = std::min(1.0f, (length - kDeadZone) / (1.0f - kDeadZone)) / length;
    // For sx 0.6 and sy 0 the scale is (0.35 / 0.75) / 0.6 = 0.778, so x becomes 0.467.
    x = sx * scale;
    y = sy * scale;
}

void rumbleGamepad(float strength, int durationMs)
{
    // A negative duration would turn into a huge unsigned one in the cast below.
    if (!g_gamepad.pad || durationMs <= 0)
        return;
    // NaN needs its own test, since std::clamp would pass it through and converting it to an
    // integer is undefined.
    const float clamped = std::isnan(strength) ? 0.0f : std::clamp(strength, 0.0f, 1.0f);
    const auto motor = static_cast<Uint16>(static_cast<double>(clamped) * 65535.0);
    SDL_RumbleGamepad(g_gamepad.pad, motor, motor, static_cast<Uint32>(durationMs));
}

std::vector<GamepadButton> takeGamepadPresses()
{
    // Stick directions count once per push, sampled at frame rate.
    for (std::size_t i = 0; i < kStickDirections.size(); ++i) {
        // This is false while blocked, which also clears the latch, so a stick still held when the
        // block ends counts as a new push.
        const bool held = isGamepadButtonHeld(kStickDirections[i]);
        if (held && !g_gamepad.stickLatches[i])
            g_gamepad.presses.push_back(kStickDirections[i]);
        g_gamepad.stickLatches[i] = held;
    }
    // The queue is emptied before the block is tested, so presses made while blocked are lost
    // rather than delivered later.
    std::vector<GamepadButton> presses = std::exchange(g_gamepad.presses, {});
    if (g_gamepad.blocked)
        presses.clear();
    return presses;
}

void forgetGamepad()
{
    const bool blocked = g_gamepad.blocked;
    g_gamepad = GamepadInput{};
    g_gamepad.blocked = blocked;
}

}  // namespace duskward
