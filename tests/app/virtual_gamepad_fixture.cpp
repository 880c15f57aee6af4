/*
 * Puts a software pad into SDL's joystick layer and feeds it state by hand. The constructor
 * attaches the device and opens it; the setters write through that open handle and then pump SDL,
 * while rumble requests come back through a callback into the object's own list. A count shared by
 * all instances governs the background input hint.
 */
#include "virtual_gamepad.h"

#include <cmath>

namespace duskward::test {
namespace {

// D-pad right is the last standard button, at index 14, so this is 15.
constexpr int kStandardButtons = SDL_GAMEPAD_BUTTON_DPAD_RIGHT + 1;

// Virtual gamepads alive; the last one to go gives back SDL's default focus rule.
int livePads = 0;

}  // namespace

VirtualGamepad::VirtualGamepad(const char* name)
{
    // SDL drops joystick input while none of the program's windows has focus, and a test's
    // window never has it.
    if (livePads++ == 0)
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = kStandardButtons;
    // One bit per button from 0 up: 15 buttons give 0x7FFF.
    desc.button_mask = (1u << kStandardButtons) - 1u;
    desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1u;
    desc.name = name;
    // SDL keeps this raw address for the rumble callback, so the object must not move while
    // attached.
    desc.userdata = this;
    desc.Rumble = recordRumble;
    id_ = SDL_AttachVirtualJoystick(&desc);
    if (id_ != 0)
        joystick_ = SDL_OpenJoystick(id_);
}

VirtualGamepad::~VirtualGamepad()
{
    detach();
    if (--livePads == 0)
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
}

bool SDLCALL VirtualGamepad::recordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<VirtualGamepad*>(userdata)->rumbles_.emplace_back(low, high);
    return true;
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

void VirtualGamepad::setTrigger(SDL_GamepadAxis trigger, double fraction)
{
    // 0 gives -32768, 0.5 rounds to -1 and 1 gives 32767; a fraction outside 0..1 would not fit
    // Sint16.
    const long raw = std::lround(-32768.0 + fraction * 65535.0);
    setAxis(trigger, static_cast<Sint16>(raw));
}

void VirtualGamepad::release()
{
    for (int b = 0; b < kStandardButtons; ++b)
        SDL_SetJoystickVirtualButton(joystick_, b, false);
    for (int a = 0; a < SDL_GAMEPAD_AXIS_COUNT; ++a) {
        const bool trigger = a == SDL_GAMEPAD_AXIS_LEFT_TRIGGER || a == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        SDL_SetJoystickVirtualAxis(joystick_, a, trigger ? SDL_JOYSTICK_AXIS_MIN : 0);
    }
    SDL_UpdateJoysticks();
}

void VirtualGamepad::detach()
{
    if (joystick_)
        SDL_CloseJoystick(joystick_);
    // Clearing both fields makes the destructor's later call harmless after an explicit detach.
    joystick_ = nullptr;
    if (id_ != 0)
        SDL_DetachVirtualJoystick(id_);
    id_ = 0;
}

}  // namespace duskward::test
