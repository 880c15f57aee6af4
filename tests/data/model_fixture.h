#pragma once
// Model objects shared by the model, animation and robustness tests and the benchmarks.
#include "kit/model_writer.h"

#include <cstdint>

namespace duskward {

// An object that uses every table: four bones (a root, a child with points, two point-less side
// bones left and right of the axis), eight points, two parts over three strips, a 4 x 4 texture,
// a shadow mesh of two faces and an animation block with two animations that use every kind of
// list (a dropped channel index, a channel group, a blend group, a weighted group with cues, a
// transition to the other animation and one whose target offset is 24 bytes into a record,
// events) and a number table ending in a partial row.
kit::ModelObjectSpec fullModelObject();

// A chain of `boneCount` bones (each the child of the one before), `pointsPerBone` points each,
// a shadow vertex per point, and animation 0 (number 0), looping over 100 frames, with a channel
// for every bone but the root holding `keysPerList` translation, rotation and scale keys, plus a
// channel group, a blend group and a weighted group over the first bones.
kit::ModelObjectSpec riggedModelObject(std::uint32_t boneCount, std::uint32_t pointsPerBone, std::uint32_t keysPerList);

} // namespace duskward
