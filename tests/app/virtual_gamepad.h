// A gamepad that exists only in SDL: attached as a virtual joystick of gamepad type with the
// standard buttons in SDL's order, both sticks and both triggers, driven by setting its buttons
// and axes, and taken by the gamepad module as a real pad would be. Its motors record what they
// are told.
#pragma once

#include <SDL3/SDL.h>

#include <utility>
#include <vector>

namespace duskward::test {

class VirtualGamepad {
public:
    // Needs SDL's joystick subsystem (initGamepads starts it). attached() tells whether it worked.
    // While any virtual gamepad lives, SDL takes pad input although no window of ours has focus.
    explicit VirtualGamepad(const char* name = "Duskward test gamepad");
    ~VirtualGamepad();
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool attached() const { return id_ != 0 && joystick_ != nullptr; }
    SDL_JoystickID id() const { return id_; }

    // Each change takes effect at once: SDL's joystick state is updated before returning.
    void setButton(SDL_GamepadButton button, bool down);
    void setAxis(SDL_GamepadAxis axis, Sint16 value);
    // A trigger pulled by `fraction` (0 at rest, 1 all the way). A virtual pad's triggers span the
    // whole joystick range and rest at its minimum; the gamepad layer maps that onto 0..32767.
    void setTrigger(SDL_GamepadAxis trigger, double fraction);
    // Every button up and every axis at rest.
    void release();
    // Unplugs the pad now (the object stays, doing nothing).
    void detach();

    // (low, high) motor strengths of every rumble asked of this pad, oldest first.
    const std::vector<std::pair<Uint16, Uint16>>& rumbles() const { return rumbles_; }

private:
    static bool SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high);

    SDL_JoystickID id_ = 0;
    SDL_Joystick* joystick_ = nullptr;
    std::vector<std::pair<Uint16, Uint16>> rumbles_;
};

}  // namespace duskward::test
