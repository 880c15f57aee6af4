// Gamepad input on SDL3's gamepad subsystem. One gamepad at a time: the first connected one is
// opened, and when it is removed another connected pad takes over. Button presses, trigger pulls
// and left-stick pushes become a queue of virtual buttons (GamepadButton) taken once per frame;
// triggers and stick directions count as pressed when they pass half their range, once per push
// (a latch per direction). While blocked (test mode) presses are discarded and held tests give
// false; the raw axis query and rumble do not look at the block.
//
// The module state lives for the whole run; the platform's shut-down takes the open pad with it.
#pragma once

#include <cstdint>
#include <vector>

union SDL_Event;

namespace duskward {

enum class GamepadButton : std::int32_t {
    South = 0,
    East = 1,
    West = 2,
    North = 3,
    LeftShoulder = 4,
    RightShoulder = 5,
    LeftTrigger = 6,
    RightTrigger = 7,
    Start = 8,
    BackButton = 9,
    DpadUp = 10,
    DpadDown = 11,
    DpadLeft = 12,
    DpadRight = 13,
    StickUp = 14,
    StickDown = 15,
    StickLeft = 16,
    StickRight = 17,
};

constexpr int kGamepadButtonCount = 18;

// Starts SDL's gamepad subsystem and opens the first gamepad; false when the subsystem cannot
// start.
bool initGamepads();
// When no gamepad is open, opens the first connected one (if any).
void openFirstGamepad();
// Every platform event goes through here (pollEvents does it).
void handleGamepadEvent(const SDL_Event& event);
void setGamepadBlocked(bool on);
// SDL axis 0 left X, 1 left Y, 2 right X, 3 right Y, 4 left trigger, 5 right trigger, divided by
// 32767; 0 without a gamepad or for another axis number.
float getGamepadAxis(int axis);
bool isGamepadButtonHeld(GamepadButton button);
// The left or right stick with a radial dead zone of 0.25, y positive upwards, length at most 1.
void readGamepadStick(bool left, float& x, float& y);
// Both motors at strength (clamped to 0..1, NaN counts as 0) for duration ms.
void rumbleGamepad(float strength, int durationMs);
// This frame's presses in the order they happened; the queue is left empty.
std::vector<GamepadButton> takeGamepadPresses();
// The platform library has shut down and closed every device with it: forget the open pad, the
// queue and the latches (the blocked flag stays). Called by closePlatform.
void forgetGamepad();

}  // namespace duskward
