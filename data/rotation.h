#pragma once
// The rotation of the world's three-angle placements: level objects, scene props and the models of
// the puzzle screens carry three angles a, b and c (radians) and are turned about z by c, then
// about y by b, then about x by a, as one 3 x 3 matrix Rz(c) Ry(b) Rx(a). Rows are stored one
// after the other; a model-space column vector v lands at M v.
#include <array>

namespace duskward {

// Row r, column c at index 3 r + c.
using Matrix3 = std::array<float, 9>;

// Rz(c) Ry(b) Rx(a): the rows (cc cb, cc sb sa - sc ca, cc sb ca + sc sa), (sc cb, sc sb sa + cc ca,
// sc sb ca - cc sa), (-sb, cb sa, cb ca).
Matrix3 rotationFromAngles(float a, float b, float c);

} // namespace duskward
