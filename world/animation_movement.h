#pragma once
// Moving an animated character through the level: each frame its `AnimationState` plays its
// animation (data/animation_state.h) and the character goes where the animation carries it. The
// move turns by the root's turn and the caller's, keeps 40 units away from the places in
// `keepAway`, slides along the collision grid's walls as a sphere and stands on the grid's floor.
// The hero's own step, which picks the animation from the movement state, is `updateHero`
// (world/hero_movement.h). Standing a character on the floor, `dropToFloor`, comes with the
// record (data/animation_state.h), since the scripts' natives set characters down too.
//
// Headings are radians; a character facing `heading` looks along (-sin heading, cos heading), so
// the heading that points from a place to a target at offset (dx, dy) is atan2(-dx, dy).
#include "data/animation_state.h"

#include <array>
#include <cstdint>

namespace duskward {

struct CollisionGrid;
struct Model;

// Plays animation index `wanted` of `model` on `character` for `elapsedMs` (see
// `AnimationState::play`) and moves it by the animation's travel, turning the heading by `turn`
// radians more; the heading stays within -pi .. pi. Without a grid the character moves freely;
// with one it slides along walls and, with `drop`, stands on the floor (keeping its height where
// there is none). Returns kAnimationRunning, kAnimationLooped or kAnimationEnded (also when no
// animation plays and no blend runs). Allocates nothing once the pose and the event list have
// held this model's sizes.
std::int32_t advance(AnimationState& character, const Model& model, std::int32_t wanted, float elapsedMs,
                     float turn, const CollisionGrid* grid, bool drop);

// Whether the character faces a point: within about 20.4 degrees of its facing (the cosine of the
// angle, in 4096ths, above 3839), seen from above. A point nearer than 0.01 horizontally counts.
bool facesPoint(const AnimationState& character, const std::array<float, 3>& point);

// The turn, in radians, that brings the character toward a point in `elapsedMs`: the remaining
// angle shrinks by the factor (1 - rate / 4096) every tick, a tick being 1 / `ticksPerMs`
// milliseconds (about 33.33; a rate of 4096 or more turns all the way at once). 0 when the point
// stands exactly at the character's x and y. The behaviours of kinds 1-15 count their ticks as
// kBehaviourTurnTicksPerMs, the rest of the game as kTurnTicksPerMs.
inline constexpr float kTurnTicksPerMs = 0.030003f;
inline constexpr float kBehaviourTurnTicksPerMs = 0.03f;
float turnToward(const AnimationState& character, const std::array<float, 3>& point, float rate, float elapsedMs,
                 float ticksPerMs = kTurnTicksPerMs);

// A creature that came nearer than 40 units to the hero (horizontally, with heights at most 100
// apart) is pushed back to 40 along the line from the hero; one standing on the hero's spot goes
// to 40 behind it on y.
void keepFromHero(AnimationState& character, const std::array<float, 3>& heroPoint);

} // namespace duskward
