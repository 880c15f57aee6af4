#pragma once
// Effects over the whole picture, worked out on the processor: the swaying mesh that the main
// menus draw behind themselves from the front end's menu model.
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

// The mesh of the menu model at this phase into `out` (emptied first): every triangle whose three
// points project gives a quad (its third corner repeated as the fourth) with the texture placed at
// (144, 0) of the 1024-texel atlas, white, added, twice in a row. A triangle naming a point past
// the model's list is skipped; a model whose first texture has no pixels gives nothing.
// Allocates nothing once `out` has held the model's quads.
void buildMenuMesh(const Model& model, float phase, std::vector<SpriteQuad>& out);

} // namespace duskward
