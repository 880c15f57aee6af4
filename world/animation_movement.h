#pragma once
// Moving an animated character through the level: each frame its `AnimationState` plays its
// animation (data/animation_state.h) and the character goes where the animation carries it. The
// move turns by the root's turn and the caller's, keeps 40 units away from the places in
// `keepAway`, slides along the collision grid's walls as a sphere and stands on the grid's floor.
// The hero's own step, which picks the animation from the movement state, is `updateHero`
// (world/hero_movement.h).
#include <cstdint>

namespace duskward {

struct AnimationState;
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

// Stands the character on the grid's floor under it (from 60 units above its feet) and notes the
// floor's tag, flags and normal; without a floor keeps the height, clears `floorFlags` and
// answers false.
bool dropToFloor(AnimationState& character, const CollisionGrid& grid);

} // namespace duskward
