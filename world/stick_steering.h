#pragma once
// Stick steering and free look: the gamepad's sticks, the Freelook key and the mouse in the world
// frame.
//
// The heroes walk like tanks (turn, then walk forward or back). With a gamepad the left stick
// points where the hero should go on the screen instead: `Viewer::steerHeroWithStick` turns the
// hero toward that direction as the camera shows it and holds forward (and run) for it. The
// directions come from the view that was shown when the push began, so that a camera cut under a
// held stick does not swing the hero round; a new push takes the camera of its time.
//
// The right stick, the Freelook key (with the turn and walk keys) and a drag with the left mouse
// button move the free-look offset, a yaw and a pitch meant for where the flashlight and the
// weapon point; nothing reads it yet, the aiming that is to add it is not written. Free look works
// only with the flashlight on while the hero stands idle and does not aim; otherwise the offset
// decays toward 0.
//
// Both run once a world frame in the main loop, steering before the held input is stored and free
// look after it, and allocate nothing.
#include "app/key_bindings.h"
#include "data/camera_view.h"

#include <array>

namespace duskward {

// The ground directions (x, y) of a camera's forward axis, which the stick's up follows, and of
// its right axis, each of length 1 or less: a camera axis that points straight up or down has no
// direction on the ground and gives (0, 0).
struct SteeringView {
    std::array<float, 2> up{};
    std::array<float, 2> right{};
};

// The steering directions of a view, from its camera-to-world transform.
SteeringView steeringViewOf(const CameraView& view);

// The free-look offset of the flashlight and aim.
struct FreeLook {
    float yaw = 0.0f;   // radians, -1.2 .. 1.2; positive to the left
    float pitch = 0.0f; // radians, -0.8 .. 0.5; positive upwards
    bool dragging = false; // the left button was held, dragging, in the last frame
    float lastX = 0.0f; // the pointer of the last frame, window pixels
    float lastY = 0.0f;
};

// What may move the free-look offset in one frame.
struct FreeLookInput {
    bool allowed = false; // the flashlight is on and the hero stands idle without aiming
    float stickX = 0.0f;  // the right stick, y up, after its dead zone
    float stickY = 0.0f;
    bool key = false;   // a Freelook key is held
    bool mouse = false; // the left mouse button is held
    float pointerX = 0.0f; // the pointer in window pixels
    float pointerY = 0.0f;
    int windowWidth = 0; // window pixels
};

// One frame of `elapsedMs` of free look. While allowed and one of the stick, the key and the mouse
// is active: the stick draws the offset toward its own deflection, at most 1.6 radians a second;
// the key turns it by the held turn and walk flags at 1.6 radians a second and clears them, so
// that the hero stands while looking; a drag turns it by 4 radians for the window's width (from
// its second frame on); the offset is then clamped. Otherwise it shrinks by max(0, 1 - 6 s) for
// a frame of s seconds. The pointer is kept in every frame.
void advanceFreeLook(FreeLook& look, const FreeLookInput& input, HeldActions& held, float elapsedMs);

} // namespace duskward
