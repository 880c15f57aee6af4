#pragma once
// The vertex of the background's depth mesh, shared by the camera views that read it from the
// game's files and the renderer that uploads it.
namespace duskward {

// A vertex of the background's depth mesh (view space, texture coordinates on the mask), or of a
// full-picture quad (clip space).
struct BackgroundVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;

    bool operator==(const BackgroundVertex&) const = default;
};
static_assert(sizeof(BackgroundVertex) == 20, "BackgroundVertex is uploaded as it stands");

} // namespace duskward
