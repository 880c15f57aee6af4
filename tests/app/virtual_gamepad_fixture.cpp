#include "virtual_gamepad.h"

namespace duskward::test {

VirtualGamepad::VirtualGamepad()
{
    // SDL drops joystick presses while none of the program's windows has focus, and a test's
    // window never has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Duskward test gamepad";
    id_ = SDL_AttachVirtualJoystick(&desc);
    if (id_ != 0)
        joystick_ = SDL_OpenJoystick(id_);
}

VirtualGamepad::~VirtualGamepad()
{
    if (joystick_)
        SDL_CloseJoystick(joystick_);
    if (id_ != 0)
        SDL_DetachVirtualJoystick(id_);
    SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

void VirtualGamepad::setButton(SDL_GamepadButton button, bool down)
{
    SDL_SetJoystickVirtualButton(joystick_, button, down);
    SDL_UpdateJoysticks();
}

void VirtualGamepad::setAxis(SDL_GamepadAxis axis, Sint16 value)
{
    SDL_SetJoystickVirtualAxis(joystick_, axis, value);
    SDL_UpdateJoysticks();
}

void VirtualGamepad::release()
{
    for (int b = 0; b < SDL_GAMEPAD_BUTTON_COUNT; ++b)
        SDL_SetJoystickVirtualButton(joystick_, b, false);
    // A virtual gamepad's triggers rest at the bottom of the joystick axis range.
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
        const bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        SDL_SetJoystickVirtualAxis(joystick_, a, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
    }
    SDL_UpdateJoysticks();
}

}  // namespace duskward::test
