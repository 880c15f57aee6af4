#pragma once
// Posing the world's models into the frame's draw list (render/scene_draw_list.h): the Viewer-free
// steps that the world frame and the collectors share. The collectors themselves, the scene model
// list and the texture uploads are operations of the `Viewer` (world/viewer.h).
#include "data/animation_state.h"
#include "data/model.h"
#include "data/property_animation.h"
#include "render/scene_draw_list.h"
#include "world/hero.h"

#include <cstddef>
#include <span>
#include <vector>

namespace duskward {

// The bone matrices of a model in the pose of `state`: the state's pose when it holds one, else
// the rest pose (the model's animation count names no animation) at time 0. Null `state`: the
// rest pose.
void poseModel(const Model& model, const AnimationState* state, std::vector<Matrix4>& boneMatrices);

// A posed entity's item: the model, its points placed by the bones, its shadow vertices and bone
// positions; its points are lit where they are.
void poseItem(SceneDrawItem& item, const Model& model, std::span<const Matrix4> boneMatrices);

// The look that a model's part animations gave it (`PartTarget`) as the draw list takes it.
ModelLook lookOfPart(const PartTarget& target);

// The rotation about the vertical axis by `heading` (radians).
Matrix3 headingRotation(float heading);

// Appends the hero's items: the body (its points lit at the bones that move them), then the
// current hand variant on the hero's leftmost hand bone and the current model variant on the
// rightmost, each skipped when its index or bone is not valid, and right after the model variant
// its muzzle flash while `showMuzzleFlash` is set and it has one. The items are left in model
// space for the world frame to place. Returns how many were appended.
std::size_t buildPosedParts(SceneDrawList& list, const Hero& hero, std::span<const Matrix4> boneMatrices,
                            bool showMuzzleFlash);

} // namespace duskward
