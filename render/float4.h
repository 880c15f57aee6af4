#pragma once
// Four floats worked on side by side (render/ only): the scene's per-point loops take four points
// at a time through these. Where the processor has four-wide float sums (SSE2, every 64-bit x86)
// each operation is one instruction; elsewhere a loop over the four. Both ways do the very same
// rounding, lane by lane, so the results do not depend on which one was built.
#include <array>
#include <cmath>
#include <cstddef>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <emmintrin.h>
#define DUSKWARD_FLOAT4_SSE2 1
#endif

namespace duskward::scene {

// Four values of a float, one for each lane.
using Lanes = std::array<float, 4>;

#if defined(DUSKWARD_FLOAT4_SSE2)

struct Float4 {
    __m128 v;
};
// Per lane all bits set (true) or none (false).
struct Mask4 {
    __m128 v;
};

inline Float4 splat(float x) { return {_mm_set1_ps(x)}; }
inline Float4 zero4() { return {_mm_setzero_ps()}; }
inline Float4 load(const Lanes& a) { return {_mm_loadu_ps(a.data())}; }
inline void store(Lanes& out, Float4 a) { _mm_storeu_ps(out.data(), a.v); }
// Four floats from memory, in order.
inline Float4 load(const float* p) { return {_mm_loadu_ps(p)}; }
inline void store(float* out, Float4 a) { _mm_storeu_ps(out, a.v); }
inline Float4 operator+(Float4 a, Float4 b) { return {_mm_add_ps(a.v, b.v)}; }
inline Float4 operator-(Float4 a, Float4 b) { return {_mm_sub_ps(a.v, b.v)}; }
inline Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Float4 operator/(Float4 a, Float4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline Float4 sqrt(Float4 a) { return {_mm_sqrt_ps(a.v)}; }
// a > b ? a : b, lane by lane (a NaN in either gives b).
inline Float4 max(Float4 a, Float4 b) { return {_mm_max_ps(a.v, b.v)}; }
// a < b ? a : b, lane by lane (a NaN in either gives b).
inline Float4 min(Float4 a, Float4 b) { return {_mm_min_ps(a.v, b.v)}; }
inline Mask4 operator<(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 operator>(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline Mask4 operator&(Mask4 a, Mask4 b) { return {_mm_and_ps(a.v, b.v)}; }
// a where the mask is set, else 0.
inline Float4 keep(Mask4 m, Float4 a) { return {_mm_and_ps(m.v, a.v)}; }
// a where the mask is set, else b.
inline Float4 select(Mask4 m, Float4 a, Float4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
// Rows to columns: lane j of the result i is lane i of row j.
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }

#else

struct Float4 {
    Lanes v;
};
struct Mask4 {
    std::array<bool, 4> v;
};

template <typename F>
inline Float4 lanes(F f)
{
    Float4 r{};
    for (std::size_t i = 0; i < 4; ++i)
        r.v[i] = f(i);
    return r;
}
template <typename F>
inline Mask4 masks(F f)
{
    Mask4 r{};
    for (std::size_t i = 0; i < 4; ++i)
        r.v[i] = f(i);
    return r;
}

inline Float4 splat(float x) { return {{x, x, x, x}}; }
inline Float4 zero4() { return splat(0.0f); }
inline Float4 load(const Lanes& a) { return {a}; }
inline void store(Lanes& out, Float4 a) { out = a.v; }
inline Float4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void store(float* out, Float4 a)
{
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = a.v[i];
}
inline Float4 operator+(Float4 a, Float4 b) { return lanes([&](std::size_t i) { return a.v[i] + b.v[i]; }); }
inline Float4 operator-(Float4 a, Float4 b) { return lanes([&](std::size_t i) { return a.v[i] - b.v[i]; }); }
inline Float4 operator*(Float4 a, Float4 b) { return lanes([&](std::size_t i) { return a.v[i] * b.v[i]; }); }
inline Float4 operator/(Float4 a, Float4 b) { return lanes([&](std::size_t i) { return a.v[i] / b.v[i]; }); }
inline Float4 sqrt(Float4 a) { return lanes([&](std::size_t i) { return std::sqrt(a.v[i]); }); }
inline Float4 max(Float4 a, Float4 b)
{
    return lanes([&](std::size_t i) { return a.v[i] > b.v[i] ? a.v[i] : b.v[i]; });
}
inline Float4 min(Float4 a, Float4 b)
{
    return lanes([&](std::size_t i) { return a.v[i] < b.v[i] ? a.v[i] : b.v[i]; });
}
inline Mask4 operator<(Float4 a, Float4 b) { return masks([&](std::size_t i) { return a.v[i] < b.v[i]; }); }
inline Mask4 operator>(Float4 a, Float4 b) { return masks([&](std::size_t i) { return a.v[i] > b.v[i]; }); }
inline Mask4 operator&(Mask4 a, Mask4 b) { return masks([&](std::size_t i) { return a.v[i] && b.v[i]; }); }
inline Float4 keep(Mask4 m, Float4 a) { return lanes([&](std::size_t i) { return m.v[i] ? a.v[i] : 0.0f; }); }
inline Float4 select(Mask4 m, Float4 a, Float4 b)
{
    return lanes([&](std::size_t i) { return m.v[i] ? a.v[i] : b.v[i]; });
}
inline void transpose(Float4& a, Float4& b, Float4& c, Float4& d)
{
    const Float4 rows[4] = {a, b, c, d};
    Float4* out[4] = {&a, &b, &c, &d};
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            out[i]->v[j] = rows[j].v[i];
}

#endif

// Three Float4s: one 3-vector for each of four points.
struct Vec3x4 {
    Float4 x, y, z;
};

// m (row-major 3 x 3, every entry splat) times v, the terms summed in row order.
inline Vec3x4 rotate4(const std::array<Float4, 9>& m, const Vec3x4& v)
{
    return {(m[0] * v.x + m[1] * v.y) + m[2] * v.z, (m[3] * v.x + m[4] * v.y) + m[5] * v.z,
            (m[6] * v.x + m[7] * v.y) + m[8] * v.z};
}

// A row-major 3 x 3 matrix with every entry in all four lanes.
inline std::array<Float4, 9> splatMatrix(const std::array<float, 9>& m)
{
    std::array<Float4, 9> out{};
    for (std::size_t i = 0; i < 9; ++i)
        out[i] = splat(m[i]);
    return out;
}

// A 3-vector in all four lanes.
inline Vec3x4 splatVector(const std::array<float, 3>& v)
{
    return {splat(v[0]), splat(v[1]), splat(v[2])};
}

inline Vec3x4 operator+(const Vec3x4& a, const Vec3x4& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// (a.x b.x + a.y b.y) + a.z b.z
inline Float4 dot4(const Vec3x4& a, const Vec3x4& b)
{
    return (a.x * b.x + a.y * b.y) + a.z * b.z;
}

} // namespace duskward::scene
