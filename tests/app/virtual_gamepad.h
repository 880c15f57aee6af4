// A gamepad that exists only in SDL: attached as a virtual joystick of gamepad type, driven by
// setting its buttons and axes, and taken by the gamepad module as a real pad would be.
#pragma once

#include <SDL3/SDL.h>

namespace duskward::test {

class VirtualGamepad {
public:
    // Needs SDL's gamepad subsystem (initGamepads). attached() tells whether it worked.
    VirtualGamepad();
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool attached() const { return joystick_ != nullptr; }
    SDL_JoystickID id() const { return id_; }

    // Each change takes effect at once: SDL's joystick state is updated before returning.
    void setButton(SDL_GamepadButton button, bool down);
    void setAxis(SDL_GamepadAxis axis, Sint16 value);
    // Every button up and every axis at rest.
    void release();

private:
    SDL_JoystickID id_ = 0;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace duskward::test
