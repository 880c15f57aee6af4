#pragma once
// Effects over the whole picture, worked out on the processor: the scripted fade, the screen
// shake and the cinema bands of the game view, and the swaying mesh that the main menus draw
// behind themselves from the front end's menu model. The world advances them once per frame and
// hands the results to the renderer's setters.
//
// The fade runs from one level (0-255) to another over its duration, towards black or, in mode 0,
// towards white; it draws nothing once it has ended. The shake moves the whole picture by random
// offsets below its strength, at most 100 units sideways and 40 up and down, while its time lasts.
// The bands slide in and out at 3 units (of the 480-line picture) per sixtieth of a second, up to
// 40 units each.
//
// The menu mesh: the menu model's rest points are turned by a small yaw and tilt that follow a
// slow phase, projected with the front end's own camera (depth offset 420, focal lengths 898.8
// across and 558.6 down, centre (320, 147)) and every triangle becomes one sprite quad, drawn
// added to the picture. The game draws each quad twice, so the mesh shows at double strength. The
// texture is the model's first one, which the effect atlas holds at (144, 0).
#include "data/model.h"
#include "render/renderer.h"

#include <cstdint>
#include <vector>

namespace duskward {

// A fade of the whole picture from one level (0-255) to another.
struct ScreenFade {
    bool active = false;
    std::uint8_t mode = 1; // not 0: towards black; 0: towards white
    std::int32_t from = 0;
    std::int32_t to = 0;
    float elapsed = 0.0f;  // ms
    float duration = 0.0f; // ms
};

struct ScreenShake {
    std::int32_t amplitude = 0; // the strength: offsets below it
    float remainingMs = 0.0f;
};

inline constexpr float kBandHeightMax = 40.0f;   // 480-line units
inline constexpr float kShakeLimitX = 100.0f;    // picture units
inline constexpr float kShakeLimitY = 40.0f;

// What `setFades` takes: the opacity of black over the picture and the level of added white.
struct FadeAmounts {
    float black = 0.0f;
    float white = 0.0f;
};

// The fade after `elapsedMs` more. An active fade whose elapsed time reaches its duration ends
// (also at once for a duration of 0 or less) and draws nothing; the amounts are not clamped here.
FadeAmounts advanceFade(ScreenFade& fade, float elapsedMs);

struct ShakeOffsets {
    float x = 0.0f;
    float y = 0.0f;
};

// The picture's offsets of this frame: while both the time left and the strength s are above 0,
// the time falls by `elapsedMs` and y, then x, are gameRand() mod s - s / 2, clamped to 40 and
// 100; else (0, 0).
ShakeOffsets advanceShake(ScreenShake& shake, float elapsedMs);

// The bands' height after `elapsedMs` more, growing while `on` and shrinking otherwise, within
// 0 .. 40.
float advanceBandHeight(float height, bool on, float elapsedMs);

// The menu mesh's phase runs through one sway every 4096 units.
inline constexpr float kMenuSwayPeriod = 4096.0f;
// A point at this depth or nearer hides the triangles that use it.
inline constexpr float kMenuMeshNearDepth = 10.0f;

// The phase after `elapsedMs` more: it falls by 20/33 per millisecond and is kept within
// 0 .. 4096, so that hours on the main menu do not eat a float's fractions (the sway is the same).
float advanceMenuSwayPhase(float phase, std::int32_t elapsedMs);

// Where a rest point of the menu model lands on the 640 x 480 picture at this phase; false when
// its depth is 10 or less.
bool projectMenuMeshPoint(const std::array<float, 3>& point, float phase, float& x, float& y);

// A rest point of the menu model on the picture; `visible` false when it lies too near.
struct MenuMeshPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool visible = false;
};

// The mesh of the menu model at this phase into `out` (emptied first): every triangle whose three
// points project gives a quad (its third corner repeated as the fourth) with the texture placed at
// (144, 0) of the 1024-texel atlas, white, added, twice in a row. A triangle naming a point past
// the model's list is skipped; a model whose first texture has no pixels gives nothing. Each
// point is projected once into `points`. Allocates nothing once `points` and `out` have held the
// model's points and quads.
void buildMenuMesh(const Model& model, float phase, std::vector<MenuMeshPoint>& points, std::vector<SpriteQuad>& out);

} // namespace duskward
