#pragma once
// The small vector sums that model submission and the shadows share (render/ only). They work as
// the camera view's own conversions do (data/camera_view.h), term for term, but inline: the draw
// list runs them for every point of the frame.
#include "render/scene_draw_list.h"

#include <array>
#include <cstddef>

namespace duskward::scene {

using Vec3 = std::array<float, 3>;

inline Vec3 rotate(const Matrix3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

// A model-space point of the item in the world.
inline Vec3 place(const SceneDrawItem& item, const Vec3& v)
{
    const Vec3 r = rotate(item.rotation, v);
    return {r[0] + item.translation[0], r[1] + item.translation[1], r[2] + item.translation[2]};
}

inline Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

inline float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The camera view's world-to-camera conversions.
struct CameraSpace {
    explicit CameraSpace(const CameraView& view) : rotation(view.rotation), position(view.position) {}

    Vec3 direction(const Vec3& v) const
    {
        const Matrix3& r = rotation;
        return {r[0] * v[0] + r[3] * v[1] + r[6] * v[2], r[1] * v[0] + r[4] * v[1] + r[7] * v[2],
                r[2] * v[0] + r[5] * v[1] + r[8] * v[2]};
    }
    Vec3 point(const Vec3& p) const { return direction(minus(p, position)); }
    // A rotation into the world (row-major) followed by the camera's turn, as one matrix: for an
    // item, model space straight into camera space.
    Matrix3 after(const Matrix3& toWorld) const
    {
        const Matrix3& c = rotation;
        const Matrix3& r = toWorld;
        Matrix3 m{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                m[3 * i + k] = c[i] * r[k] + c[3 + i] * r[3 + k] + c[6 + i] * r[6 + k];
        return m;
    }
    // And back: camera space to the world.
    Vec3 toWorld(const Vec3& p) const
    {
        const Vec3 r = rotate(rotation, p);
        return {r[0] + position[0], r[1] + position[1], r[2] + position[2]};
    }

    Matrix3 rotation;
    Vec3 position;
};

// The camera view's view matrix (row vectors: p' = (x, y, z, 1) M).
struct ViewMatrix {
    explicit ViewMatrix(const CameraView& view) : m(view.glassMatrix) {}

    Vec3 turn(const Vec3& v) const
    {
        return {v[0] * m[0] + v[1] * m[4] + v[2] * m[8], v[0] * m[1] + v[1] * m[5] + v[2] * m[9],
                v[0] * m[2] + v[1] * m[6] + v[2] * m[10]};
    }
    Vec3 apply(const Vec3& p) const
    {
        const Vec3 t = turn(p);
        return {t[0] + m[12], t[1] + m[13], t[2] + m[14]};
    }

    std::array<float, 16> m;
};

} // namespace duskward::scene
