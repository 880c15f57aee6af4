#pragma once
// The lights of the scene as the world gathers them, and the flashlight's halo.
//
// The scene has three kinds of light. The flashlight is the renderer's spot light. Lights with a
// place and a radius (the level's lamps and light points, the weapon's fire lights, lights that
// creatures carry, a scripted flash) light the posed models' points on the processor as
// `SceneLight`s (render/scene_draw_list.h); those whose colour target says so also light the
// background picture as one of the renderer's four point lights. The lights that a property
// animation drives are `ColourTarget`s (data/property_animation.h): shown or not, a colour, whether
// the light also reaches the picture, and its radius; a `LightSource` is one of them at a place.
//
// The halo is what the lamp looks like when it points at the camera: a flare, a glow and, nearly
// head-on, a lens streak to both sides, drawn additively from the effect atlas
// (render/effect_atlas.h) as picture-space quads.
#include "data/camera_view.h"
#include "data/property_animation.h"
#include "data/weapon_files.h"
#include "render/renderer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace duskward {

// A light that a property animation drives, at a place in the world. The target is the
// animation's, which outlives the frame's list.
struct LightSource {
    const ColourTarget* light = nullptr;
    std::array<float, 3> place{};
};

// Appends the light at `place` when it is shown, its radius is above 0 and it is not black.
void pushLightSource(std::vector<LightSource>& list, const ColourTarget& light, const std::array<float, 3>& place);

// A colour word (red in the low byte, alpha 255) of the three channels each times `factor`,
// clamped to 0..255 and truncated.
std::uint32_t scaleColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float factor);

// Where the halo's pictures lie in the effect atlas, as fractions of its side.
inline constexpr float kHaloFlareRight = 0.0625f; // the flare: u and v 0 .. this
inline constexpr float kHaloGlowLeft = 0.0703125f;
inline constexpr float kHaloGlowRight = 0.1328125f;
inline constexpr float kHaloStreakTop = 0.07080078f;
inline constexpr float kHaloStreakBottom = 0.07763672f;
// The streak shows only when the lamp faces the camera more than this (115/128).
inline constexpr float kHaloStreakFacing = 0.8984375f;
inline constexpr float kHaloSide = 96.0f; // the flare's and the glow's side, picture units
inline constexpr float kStreakWidth = 60.0f;
inline constexpr float kStreakHeight = 6.0f;

// Appends the halo of a lamp at `place` aimed along the unit vector `direction` (both in the
// world) as seen by `view`: nothing when the lamp lies at a depth of 1 or less or faces away from
// the camera. With `clip` (left, top, width, height on the picture), the quads of this call are
// cut to that rectangle and those with nothing inside are dropped.
void addLampHalo(std::vector<OverlayQuad>& quads, const HandLight& light, const CameraView& view,
                 const std::array<float, 3>& place, const std::array<float, 3>& direction,
                 const std::array<float, 4>* clip);

// Cuts a quad to the rectangle (left, top, width, height), moving its texture coordinates in
// proportion with its edges; false when no part of it with an area lies inside.
bool cutQuadToRectangle(OverlayQuad& quad, const std::array<float, 4>& rectangle);

} // namespace duskward
