// The shadows of the frame's posed models, cast from the camera view's shadow light.
//
// Flat shadows (views with a view matrix): every posed point is projected from the light onto the
// item's floor height, half a unit up, and the model's triangles are drawn there on the picture.
// A point the light is not clearly above casts nothing, and a triangle with such a point is left
// out.
//
// Shadow volumes (all other views): the model's separate shadow mesh, posed per shadow bone. Each
// vertex is pushed away from the light to a far point; how far is worked out per bone, from the
// top of the bone's rest vertices to the floor (plus the view's floor offset) along the light's
// slope, so that the volume reaches the floor but not much further, and never more than 1000
// units. The triangles facing the light make the near caps, their far points the far caps, and
// the edges where a facing triangle meets one that does not (or no triangle) the walls: the
// silhouette comes from the mesh's stored neighbour list, not from a search. A far point that
// would lie behind the camera is pulled back onto depth 1 along its ray, so that the volume stays
// in front of the eye. A triangle whose vertex got no far point (no shadow bone moves it) is left
// out rather than extruded from nothing.
//
// The volumes are worked out in camera space: each item's vertices go there by one matrix (the
// camera's turn times the item's), and the light is taken there once. The camera's turn keeps
// lengths and angles, so the rays from the light, the lengths along them and the faces that face
// the light are those of the world. Both builders write straight into their output list, which
// keeps its size from frame to frame (see `roomFor`).
#include "render/scene_draw_list.h"

#include "render/float4.h"
#include "render/float8.h"
#include "render/scene_maths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <xmmintrin.h>
#define DUSKWARD_SHADOW_SSE2 1
#endif
#if defined(DUSKWARD_FLOAT8_AVX)
#define DUSKWARD_SHADOW_AVX 1
#endif

namespace duskward {
namespace {

using scene::CameraSpace;
#if defined(DUSKWARD_FLOAT8_AVX)
using scene::loadHalves;
using scene::processorHasAvx;
using scene::storeHalves;
using scene::transposeHalves;
#endif
using scene::Float4;
using scene::minus;
using scene::splat;
using scene::splatMatrix;
using scene::splatVector;
using scene::Vec3;
using scene::Vec3x4;

// The most a vertex is pushed away from the light.
constexpr float kMaxShadowLength = 1000.0f;
// A projected shadow lies this far above its floor.
constexpr float kShadowLift = 0.5f;
// A point counts as under the light only when the light is more than this above it.
constexpr float kLightClearance = 1.0f;
// Nothing nearer the eye than this depth is drawn.
constexpr float kNearDepth = 1.0f;

const CameraShadowLight& shadowLight(const CameraView& view, bool lit)
{
    return view.shadowLights[lit ? 1 : 0];
}

bool castsShadow(const SceneDrawItem& item)
{
    return item.castsShadow != 0 && item.model != nullptr && !item.vertices.empty();
}

// Per vertex of one item's shadow mesh: where it is in camera space and its far point there, each
// as x, y, z and a fourth float, so that a corner goes to the output list in one four-float store
// (the next corner's store then overwrites the fourth float). The near point's fourth float is 0
// when a bone gave the vertex its far point and NaN when none did, so that a face's facing test
// fails for such a vertex without a look-up.
struct VolumeVertex {
    scene::Lanes near;
    scene::Lanes far;
};

// What the shadow builders work in, kept by the calling thread so that building allocates nothing
// once it has held the largest model.
struct ShadowScratch {
    std::vector<float> flatXY;           // per posed point, its flat shadow's picture x and y
    std::vector<std::uint8_t> flatValid; // per posed point, whether it casts a flat shadow
    // Per shadow vertex, and one more at the end that no bone moves: an index past the vertices
    // is turned into that one, which makes every face using it cast nothing without a branch.
    std::vector<VolumeVertex> volume;
    std::vector<float> length; // how far the vertex's bone pushes it; NaN where no bone does
    std::vector<float> boneLength; // per bone, the extent of its rest vertices, then its length
    // Per face, and one more at the end for neighbours that name no face: 1 where the face faces
    // the light.
    std::vector<std::uint8_t> facing;
    std::vector<std::size_t> facingFaces; // the faces that face the light, in order
};

ShadowScratch& scratch()
{
    thread_local ShadowScratch s;
    return s;
}

// A lane mask as four bits, lane k in bit k.
int bitsOf(scene::Mask4 m)
{
#if defined(DUSKWARD_FLOAT4_SSE2)
    return _mm_movemask_ps(m.v);
#else
    int bits = 0;
    for (std::size_t k = 0; k < 4; ++k)
        bits |= m.v[k] ? 1 << k : 0;
    return bits;
#endif
}

// a <= b, lane by lane (false where either is a NaN).
scene::Mask4 atMost(Float4 a, Float4 b)
{
#if defined(DUSKWARD_FLOAT4_SSE2)
    return {_mm_cmple_ps(a.v, b.v)};
#else
    scene::Mask4 m{};
    for (std::size_t k = 0; k < 4; ++k)
        m.v[k] = a.v[k] <= b.v[k];
    return m;
#endif
}

// std::fabs, lane by lane.
Float4 absolute(Float4 a)
{
#if defined(DUSKWARD_FLOAT4_SSE2)
    return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)};
#else
    return scene::lanes([&](std::size_t k) { return std::fabs(a.v[k]); });
#endif
}

// Four points' x, y and z from 3 x 4 floats in a row (`p`, with a 13th float readable after them).
inline Vec3x4 columns(const float* p)
{
    Float4 x = scene::load(p);
    Float4 y = scene::load(p + 3);
    Float4 z = scene::load(p + 6);
    Float4 unused = scene::load(p + 9);
    scene::transpose(x, y, z, unused);
    return {x, y, z};
}

// The builders write through a pointer: `out` grows (only ever past its old size, which is all it
// fills) to room for at least `floats` more from `used`, and is cut back to what was written at
// the end. A list kept from frame to frame therefore keeps both its room and its size.
float* roomFor(std::vector<float>& out, std::size_t used, std::size_t floats)
{
    if (out.size() < used + floats)
        out.resize(used + floats);
    return out.data() + used;
}

// The largest of the three extents of the model's rest shadow vertices [first, end): the lowest
// and highest x, y and z as one pass from the first vertex on finds them (a vertex replaces the
// one kept only when it lies strictly beyond it, so a NaN never does), the vertices as four-float
// rows. The pass is split into four runs of the range side by side, each started from the first
// vertex; joined in order with an earlier run's value kept on ties, they give what one pass gives.
float largestExtent(const Model& model, std::size_t first, std::size_t end)
{
    if (first >= end)
        return 0.0f;
    static_assert(sizeof(std::array<float, 3>) == 3 * sizeof(float));
    const float* v = model.vertices.data()->data();
    const std::size_t count = model.vertices.size();
    // The vertex's x, y and z and the next one's x, or 0 after the last vertex.
    const auto vertex = [&](std::size_t i) {
        if (i + 1 < count)
            return scene::load(v + 3 * i);
        const float last[4] = {v[3 * i], v[3 * i + 1], v[3 * i + 2], 0.0f};
        return scene::load(last);
    };
    const Float4 start = vertex(first);
    Float4 low0 = start, low1 = start, low2 = start, low3 = start;
    Float4 high0 = start, high1 = start, high2 = start, high3 = start;
    const std::size_t run = (end - first - 1) / 4;
    const std::size_t from = first + 1;
    for (std::size_t j = 0; j < run; ++j) {
        const std::size_t i = from + j;
        const Float4 p0 = vertex(i);
        const Float4 p1 = vertex(i + run);
        const Float4 p2 = vertex(i + 2 * run);
        const Float4 p3 = vertex(i + 3 * run);
        low0 = scene::min(p0, low0);
        high0 = scene::max(p0, high0);
        low1 = scene::min(p1, low1);
        high1 = scene::max(p1, high1);
        low2 = scene::min(p2, low2);
        high2 = scene::max(p2, high2);
        low3 = scene::min(p3, low3);
        high3 = scene::max(p3, high3);
    }
    for (std::size_t i = from + 4 * run; i < end; ++i) {
        const Float4 p = vertex(i);
        low3 = scene::min(p, low3);
        high3 = scene::max(p, high3);
    }
    const Float4 low = scene::min(low3, scene::min(low2, scene::min(low1, low0)));
    const Float4 high = scene::max(high3, scene::max(high2, scene::max(high1, high0)));
    scene::Lanes extent{};
    scene::store(extent, high - low);
    return std::max(std::max(extent[0], extent[1]), extent[2]);
}

// How far the vertices of four shadow bones are pushed: from each bone's top along the light's
// slope down to the floor, at most kMaxShadowLength. Lane by lane the sums of one bone at a time.
Float4 shadowLengths(const Vec3& light, const Vec3x4& bone, Float4 top, Float4 floor)
{
    const Float4 lightZ = splat(light[2]);
    const Vec3x4 d{splat(light[0]) - bone.x, splat(light[1]) - bone.y, lightZ - top};
    const Float4 q = scene::sqrt(scene::dot4(d, d));
    // std::min(kMaxShadowLength, x): x where it is below, else (a NaN too) kMaxShadowLength.
    const Float4 reach = scene::min(absolute((top - floor) / ((lightZ - top) / q)), splat(kMaxShadowLength));
    return scene::select(atMost(lightZ, top), splat(kMaxShadowLength), reach);
}

// The item's model space straight into camera space: the camera's turn (its rotation transposed)
// times the item's rotation, and the item's origin seen from the camera. One matrix instead of two
// for every vertex; the camera's turn keeps lengths and angles, so the light's rays, the lengths
// along them and which side of a face the light is on come out the same in camera space as in the
// world.
struct ItemToCamera {
    ItemToCamera(const SceneDrawItem& item, const CameraSpace& camera)
        : m(camera.after(item.rotation)),
          origin(camera.point({item.translation[0], item.translation[1], item.translation[2]}))
    {
    }

    Matrix3 m{};
    Vec3 origin{};
};

// Each vertex's camera-space place and far point, four vertices at a time: `posed` x, y and z of
// the four, `length` how far each is pushed from the light (`light` in camera space; NaN for
// none). A far point that would lie behind the eye while its vertex is in front is pulled back
// onto depth 1 along its ray. Lane by lane the sums of one vertex at a time.
struct Extruder {
    Extruder(const ItemToCamera& toCamera, const Vec3& light)
        : m(splatMatrix(toCamera.m)), origin(splatVector(toCamera.origin)), light(splatVector(light))
    {
    }

    void four(const Vec3x4& posed, Float4 length, VolumeVertex* out) const
    {
        const Vec3x4 near = scene::rotate4(m, posed) + origin;
        Vec3x4 u{near.x - light.x, near.y - light.y, near.z - light.z};
        const Float4 distance = scene::sqrt(scene::dot4(u, u));
        const Float4 scaleToUnit = scene::keep(distance > scene::zero4(), splat(1.0f) / distance);
        u = {u.x * scaleToUnit, u.y * scaleToUnit, u.z * scaleToUnit};
        Vec3x4 far{near.x + u.x * length, near.y + u.y * length, near.z + u.z * length};
        const Float4 depth1 = splat(kNearDepth);
        const scene::Mask4 behind = (near.y > depth1) & atMost(far.y, depth1);
        if (bitsOf(behind) != 0) {
            const Float4 scale = length * (near.y - depth1) / (near.y - far.y);
            far = {scene::select(behind, near.x + u.x * scale, far.x),
                   scene::select(behind, near.y + u.y * scale, far.y),
                   scene::select(behind, near.z + u.z * scale, far.z)};
        }
        // Rows again, the near points' fourth floats 0 where there is a length and NaN where not.
        Float4 nearRows[4] = {near.x, near.y, near.z, length * scene::zero4()};
        Float4 farRows[4] = {far.x, far.y, far.z, scene::zero4()};
        scene::transpose(nearRows[0], nearRows[1], nearRows[2], nearRows[3]);
        scene::transpose(farRows[0], farRows[1], farRows[2], farRows[3]);
        for (std::size_t k = 0; k < 4; ++k) {
            scene::store(out[k].near, nearRows[k]);
            scene::store(out[k].far, farRows[k]);
        }
    }

    std::array<Float4, 9> m;
    Vec3x4 origin;
    Vec3x4 light;
};

// A face's corner or neighbour index as a number; a negative one turns into one far past any count.
std::size_t cornerIndex(std::int32_t v)
{
    return static_cast<std::size_t>(static_cast<std::uint32_t>(v));
}

// The same, kept to at most `count`: one past the last for an index past the end.
std::size_t clampedIndex(std::int32_t v, std::size_t count)
{
    return std::min(cornerIndex(v), count);
}

// One corner of four faces: x, y and z of their near points, and the sum of their fourth floats
// added to `whole`.
inline Vec3x4 cornerOfFour(const VolumeVertex* volume, std::size_t vertexCount, const std::array<std::int32_t, 3>* four,
                           std::size_t c, Float4& whole)
{
    Float4 x = scene::load(volume[clampedIndex(four[0][c], vertexCount)].near);
    Float4 y = scene::load(volume[clampedIndex(four[1][c], vertexCount)].near);
    Float4 z = scene::load(volume[clampedIndex(four[2][c], vertexCount)].near);
    Float4 w = scene::load(volume[clampedIndex(four[3][c], vertexCount)].near);
    scene::transpose(x, y, z, w);
    whole = whole + w;
    return {x, y, z};
}

// Which of four faces face the light (face k in bit k): the light on the front of the face, and
// no corner past the vertices or without a far point (the sum of the corners' fourth floats is 0
// for a whole face and NaN otherwise, which makes the test fail).
inline int facingFour(const VolumeVertex* volume, std::size_t vertexCount, const std::array<std::int32_t, 3>* four,
                      const Vec3x4& light)
{
    Float4 whole = scene::zero4();
    const Vec3x4 v0 = cornerOfFour(volume, vertexCount, four, 0, whole);
    const Vec3x4 v1 = cornerOfFour(volume, vertexCount, four, 1, whole);
    const Vec3x4 v2 = cornerOfFour(volume, vertexCount, four, 2, whole);
    // dot(light - v0, cross(v1 - v0, v2 - v0)), term for term.
    const Vec3x4 e1{v1.x - v0.x, v1.y - v0.y, v1.z - v0.z};
    const Vec3x4 e2{v2.x - v0.x, v2.y - v0.y, v2.z - v0.z};
    const Vec3x4 normal{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const Vec3x4 toLight{light.x - v0.x, light.y - v0.y, light.z - v0.z};
    return bitsOf(scene::dot4(toLight, normal) + whole > scene::zero4());
}

// Three floats of a vertex record to the output list as one four-float store: the fourth lands on
// the next corner's place (or, after the last, on the room kept past the end).
float* putTriple(float* out, const scene::Lanes& p)
{
    scene::store(out, scene::load(p));
    return out + 3;
}

// The two walls on a face's edge from corner a to corner b, written at `at`; the place after
// them when they are kept, else `at` again.
float* putWalls(float* at, const VolumeVertex& a, const VolumeVertex& b, bool keep)
{
    putTriple(at, a.near);
    putTriple(at + 3, a.far);
    putTriple(at + 6, b.far);
    putTriple(at + 9, a.near);
    putTriple(at + 12, b.far);
    putTriple(at + 15, b.near);
    return at + (keep ? 18 : 0);
}

// The most triangles a face gives: two caps and two walls on each edge.
constexpr std::size_t kMostFloatsPerFace = 9 * 8;
// Room the output stores may write past the volume's end: the walls of an edge written where
// nothing is kept (see below; at most one such after the last kept triangle, two to be safe), and
// the fourth float of the last store.
constexpr std::size_t kSpillFloats = 2 * 18 + 1;
// Per four faces' facing bits (face k in bit k), the four faces' facing bytes.
constexpr std::array<std::array<std::uint8_t, 4>, 16> kFacingBytes = [] {
    std::array<std::array<std::uint8_t, 4>, 16> bytes{};
    for (std::size_t bits = 0; bits < 16; ++bits)
        for (std::size_t k = 0; k < 4; ++k)
            bytes[bits][k] = static_cast<std::uint8_t>((bits >> k) & 1);
    return bytes;
}();

// The most vertices and faces the steps below take at a time.
constexpr std::size_t kWidest = 8;

// An item's posed shadow vertices: x, y and z of each in a row (`floats` of them readable), the
// first `count` used, each with how far it is pushed (`length`, readable in whole eights; NaN for
// none).
struct PosedVertices {
    const float* xyz;
    std::size_t floats;
    std::size_t count;
    const float* length;
};

// Puts in the four facing bytes from f on for four faces' facing bits (face k in bit k).
inline void putFacing(std::uint8_t* facing, std::size_t f, int bits)
{
    std::copy_n(kFacingBytes[static_cast<std::size_t>(bits)].data(), 4, facing + f);
}

// Every vertex's near and far point, four at a time; the last four, when the posed floats end
// before a 13th float after them, from a padded copy.
void extrudeByFour(const PosedVertices& posed, const ItemToCamera& toCamera, const Vec3& light, VolumeVertex* volume)
{
    const Extruder extruder(toCamera, light);
    for (std::size_t v = 0; v < posed.count; v += 4) {
        const float* p = posed.xyz + 3 * v;
        float tail[13] = {};
        if (3 * v + 13 > posed.floats) {
            std::copy_n(p, 3 * std::min<std::size_t>(4, posed.count - v), tail);
            p = tail;
        }
        extruder.four(columns(p), scene::load(posed.length + v), volume + v);
    }
}

// Which faces face the light (a byte each, from facing[0]), four at a time: the last four filled
// up with faces whose corners lie past the vertices.
void faceByFour(const VolumeVertex* volume, std::size_t vertexCount, const std::array<std::int32_t, 3>* faces,
                std::size_t faceCount, const Vec3& light, std::uint8_t* facing)
{
    const Vec3x4 light4 = splatVector(light);
    std::size_t f = 0;
    for (; f + 4 <= faceCount; f += 4)
        putFacing(facing, f, facingFour(volume, vertexCount, faces + f, light4));
    if (f < faceCount) {
        std::array<std::int32_t, 3> last[4];
        for (std::size_t k = 0; k < 4; ++k)
            last[k] = f + k < faceCount ? faces[f + k] : std::array<std::int32_t, 3>{-1, -1, -1};
        putFacing(facing, f, facingFour(volume, vertexCount, last, light4));
    }
}

#if defined(DUSKWARD_SHADOW_AVX)
// The same two steps for processors with eight-wide float sums (AVX, found out at run time):
// eight vertices and eight faces at a time, the very same operations in the same order lane by
// lane (and no fused products and sums), so the very same floats. Lanes 0 to 3 hold the first
// four of the eight and lanes 4 to 7 the next four, each half worked on as the four-wide way
// works on a four.

__attribute__((target("avx"), always_inline)) inline __m256 splat8(float x)
{
    return _mm256_set1_ps(x);
}

// Three 8-float vectors: one 3-vector for each of eight points.
struct Vec3x8 {
    __m256 x, y, z;
};

// Extruder::four for eight vertices.
__attribute__((target("avx"))) void extrudeByEight(const PosedVertices& posed, const ItemToCamera& toCamera,
                                                    const Vec3& lightAt, VolumeVertex* volume)
{
    const Matrix3& t = toCamera.m;
    const __m256 m0 = splat8(t[0]), m1 = splat8(t[1]), m2 = splat8(t[2]);
    const __m256 m3 = splat8(t[3]), m4 = splat8(t[4]), m5 = splat8(t[5]);
    const __m256 m6 = splat8(t[6]), m7 = splat8(t[7]), m8 = splat8(t[8]);
    const Vec3x8 origin{splat8(toCamera.origin[0]), splat8(toCamera.origin[1]), splat8(toCamera.origin[2])};
    const Vec3x8 light{splat8(lightAt[0]), splat8(lightAt[1]), splat8(lightAt[2])};
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = splat8(1.0f);
    const __m256 depth1 = splat8(kNearDepth);
    float tail[25];
    for (std::size_t v = 0; v < posed.count; v += 8) {
        // Vertex k and k + 4 in row k, from a padded copy when the floats end before a 25th.
        const float* p = posed.xyz + 3 * v;
        if (3 * v + 25 > posed.floats) {
            std::fill_n(tail, 25, 0.0f);
            std::copy_n(p, 3 * std::min<std::size_t>(8, posed.count - v), tail);
            p = tail;
        }
        __m256 x = loadHalves(p, p + 12);
        __m256 y = loadHalves(p + 3, p + 15);
        __m256 z = loadHalves(p + 6, p + 18);
        __m256 unused = loadHalves(p + 9, p + 21);
        transposeHalves(x, y, z, unused);
        const __m256 length = _mm256_loadu_ps(posed.length + v);
        const Vec3x8 near{
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m0, x), _mm256_mul_ps(m1, y)), _mm256_mul_ps(m2, z)),
                          origin.x),
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m3, x), _mm256_mul_ps(m4, y)), _mm256_mul_ps(m5, z)),
                          origin.y),
            _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m6, x), _mm256_mul_ps(m7, y)), _mm256_mul_ps(m8, z)),
                          origin.z)};
        Vec3x8 u{_mm256_sub_ps(near.x, light.x), _mm256_sub_ps(near.y, light.y), _mm256_sub_ps(near.z, light.z)};
        const __m256 distance = _mm256_sqrt_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(u.x, u.x), _mm256_mul_ps(u.y, u.y)), _mm256_mul_ps(u.z, u.z)));
        const __m256 scaleToUnit = _mm256_and_ps(_mm256_cmp_ps(distance, zero, _CMP_GT_OS), _mm256_div_ps(one, distance));
        u = {_mm256_mul_ps(u.x, scaleToUnit), _mm256_mul_ps(u.y, scaleToUnit), _mm256_mul_ps(u.z, scaleToUnit)};
        Vec3x8 far{_mm256_add_ps(near.x, _mm256_mul_ps(u.x, length)), _mm256_add_ps(near.y, _mm256_mul_ps(u.y, length)),
                   _mm256_add_ps(near.z, _mm256_mul_ps(u.z, length))};
        const __m256 behind =
            _mm256_and_ps(_mm256_cmp_ps(near.y, depth1, _CMP_GT_OS), _mm256_cmp_ps(far.y, depth1, _CMP_LE_OS));
        if (_mm256_movemask_ps(behind) != 0) {
            const __m256 scale =
                _mm256_div_ps(_mm256_mul_ps(length, _mm256_sub_ps(near.y, depth1)), _mm256_sub_ps(near.y, far.y));
            far = {_mm256_blendv_ps(far.x, _mm256_add_ps(near.x, _mm256_mul_ps(u.x, scale)), behind),
                   _mm256_blendv_ps(far.y, _mm256_add_ps(near.y, _mm256_mul_ps(u.y, scale)), behind),
                   _mm256_blendv_ps(far.z, _mm256_add_ps(near.z, _mm256_mul_ps(u.z, scale)), behind)};
        }
        // Rows again, the near points' fourth floats 0 where there is a length and NaN where not.
        __m256 n0 = near.x, n1 = near.y, n2 = near.z, n3 = _mm256_mul_ps(length, zero);
        __m256 f0 = far.x, f1 = far.y, f2 = far.z, f3 = zero;
        transposeHalves(n0, n1, n2, n3);
        transposeHalves(f0, f1, f2, f3);
        VolumeVertex* out = volume + v;
        storeHalves(out[0].near.data(), out[4].near.data(), n0);
        storeHalves(out[0].far.data(), out[4].far.data(), f0);
        storeHalves(out[1].near.data(), out[5].near.data(), n1);
        storeHalves(out[1].far.data(), out[5].far.data(), f1);
        storeHalves(out[2].near.data(), out[6].near.data(), n2);
        storeHalves(out[2].far.data(), out[6].far.data(), f2);
        storeHalves(out[3].near.data(), out[7].near.data(), n3);
        storeHalves(out[3].far.data(), out[7].far.data(), f3);
    }
}

// cornerOfFour for eight faces, the corners' records found `offsets` bytes (three per face, in
// face order) from `volume`.
__attribute__((target("avx"), always_inline)) inline Vec3x8 cornerOfEight(const char* volume,
                                                                          const std::uint32_t* offsets,
                                                                          std::size_t c, __m256& whole)
{
    const auto at = [&](std::size_t k) { return reinterpret_cast<const float*>(volume + offsets[3 * k + c]); };
    __m256 x = loadHalves(at(0), at(4));
    __m256 y = loadHalves(at(1), at(5));
    __m256 z = loadHalves(at(2), at(6));
    __m256 w = loadHalves(at(3), at(7));
    transposeHalves(x, y, z, w);
    whole = _mm256_add_ps(whole, w);
    return {x, y, z};
}

// facingFour for eight faces (face k in bit k). Their corner indices are kept to at most
// `vertexCount` (which is below 2^27) four at a time and turned into byte offsets of records.
__attribute__((target("avx"), always_inline)) inline int facingEight(const VolumeVertex* volume,
                                                                     std::size_t vertexCount,
                                                                     const std::array<std::int32_t, 3>* eight,
                                                                     const Vec3x8& light)
{
    static_assert(sizeof(std::array<std::int32_t, 3>) == 3 * sizeof(std::int32_t) && sizeof(VolumeVertex) == 32);
    alignas(16) std::uint32_t offsets[24];
    const __m128i most = _mm_set1_epi32(static_cast<int>(vertexCount));
    const auto* corners = reinterpret_cast<const __m128i*>(eight[0].data());
    for (std::size_t i = 0; i < 6; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(offsets + 4 * i),
                        _mm_slli_epi32(_mm_min_epu32(_mm_loadu_si128(corners + i), most), 5));
    const char* records = reinterpret_cast<const char*>(volume);
    __m256 whole = _mm256_setzero_ps();
    const Vec3x8 v0 = cornerOfEight(records, offsets, 0, whole);
    const Vec3x8 v1 = cornerOfEight(records, offsets, 1, whole);
    const Vec3x8 v2 = cornerOfEight(records, offsets, 2, whole);
    const Vec3x8 e1{_mm256_sub_ps(v1.x, v0.x), _mm256_sub_ps(v1.y, v0.y), _mm256_sub_ps(v1.z, v0.z)};
    const Vec3x8 e2{_mm256_sub_ps(v2.x, v0.x), _mm256_sub_ps(v2.y, v0.y), _mm256_sub_ps(v2.z, v0.z)};
    const __m256 nx = _mm256_sub_ps(_mm256_mul_ps(e1.y, e2.z), _mm256_mul_ps(e1.z, e2.y));
    const __m256 ny = _mm256_sub_ps(_mm256_mul_ps(e1.z, e2.x), _mm256_mul_ps(e1.x, e2.z));
    const __m256 nz = _mm256_sub_ps(_mm256_mul_ps(e1.x, e2.y), _mm256_mul_ps(e1.y, e2.x));
    const __m256 dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(light.x, v0.x), nx),
                                                   _mm256_mul_ps(_mm256_sub_ps(light.y, v0.y), ny)),
                                     _mm256_mul_ps(_mm256_sub_ps(light.z, v0.z), nz));
    return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_add_ps(dot, whole), _mm256_setzero_ps(), _CMP_GT_OS));
}

// faceByFour eight faces at a time (four at a time for a mesh of 2^27 vertices or more, whose
// records lie further apart than 32-bit offsets reach).
__attribute__((target("avx"))) void faceByEight(const VolumeVertex* volume, std::size_t vertexCount,
                                                 const std::array<std::int32_t, 3>* faces, std::size_t faceCount,
                                                 const Vec3& lightAt, std::uint8_t* facing)
{
    if (vertexCount >= std::size_t{1} << 27) {
        faceByFour(volume, vertexCount, faces, faceCount, lightAt, facing);
        return;
    }
    const Vec3x8 light{splat8(lightAt[0]), splat8(lightAt[1]), splat8(lightAt[2])};
    const auto putEight = [&](std::size_t f, int bits) {
        putFacing(facing, f, bits & 15);
        putFacing(facing, f + 4, bits >> 4);
    };
    std::size_t f = 0;
    for (; f + 8 <= faceCount; f += 8)
        putEight(f, facingEight(volume, vertexCount, faces + f, light));
    if (f < faceCount) {
        std::array<std::int32_t, 3> last[8];
        for (std::size_t k = 0; k < 8; ++k)
            last[k] = f + k < faceCount ? faces[f + k] : std::array<std::int32_t, 3>{-1, -1, -1};
        putEight(f, facingEight(volume, vertexCount, last, light));
    }
}

#endif

// The two steps of a volume that go four or eight at a time.
struct VolumeSteps {
    void (*extrude)(const PosedVertices&, const ItemToCamera&, const Vec3&, VolumeVertex*);
    void (*face)(const VolumeVertex*, std::size_t, const std::array<std::int32_t, 3>*, std::size_t, const Vec3&,
                 std::uint8_t*);
};

constexpr VolumeSteps kByFour{&extrudeByFour, &faceByFour};
#if defined(DUSKWARD_SHADOW_AVX)
constexpr VolumeSteps kByEight{&extrudeByEight, &faceByEight};
#endif

// The steps eight at a time where the processor can and `allowed` says so, else four.
const VolumeSteps* stepsFor(bool allowed)
{
#if defined(DUSKWARD_SHADOW_AVX)
    return allowed && processorHasAvx() ? &kByEight : &kByFour;
#else
    (void)allowed;
    return &kByFour;
#endif
}

// Which steps the volumes are built with.
std::atomic<const VolumeSteps*>& volumeSteps()
{
    static std::atomic<const VolumeSteps*> steps{stepsFor(true)};
    return steps;
}

// Appends the item's volume at out[used, ...) and gives the new count of floats used.
std::size_t appendItemVolume(const SceneDrawItem& item, const CameraSpace& camera, const CameraShadowLight& source,
                             std::vector<float>& out, std::size_t used)
{
    const Model& model = *item.model;
    const Vec3 light{source.x, source.y, source.z};
    const Vec3 lightCamera = camera.point(light);
    ShadowScratch& s = scratch();
    const std::size_t vertexCount = std::min(item.vertices.size() / 3, model.vertices.size());
    // Room for whole eights of vertices, and the vertex that stands for every index past the end.
    const std::size_t vertexRoom = (vertexCount + kWidest) & ~(kWidest - 1);
    if (s.volume.size() < vertexRoom)
        s.volume.resize(vertexRoom);
    s.length.assign(vertexRoom, std::numeric_limits<float>::quiet_NaN());

    // How far each bone pushes its vertices: the extents of the bones' rest vertices, the lengths
    // four bones at a time, then each length over its bone's range (a later bone's range wins
    // where ranges overlap). Three loops, so that the square roots and divisions of one four
    // overlap the next four's.
    const std::size_t boneCount = std::min(model.vertexRanges.size(), item.bonePositions.size() / 3);
    const std::size_t boneRoom = (boneCount + 3) & ~std::size_t{3};
    if (s.boneLength.size() < boneRoom)
        s.boneLength.resize(boneRoom);
    const VertexRange* ranges = model.vertexRanges.data();
    float* boneLength = s.boneLength.data();
    for (std::size_t b = 0; b < boneRoom; ++b)
        boneLength[b] = b < boneCount ? largestExtent(model, ranges[b].first,
                                                      std::min<std::size_t>(ranges[b].end, vertexCount))
                                      : 0.0f;
    const std::array<Float4, 9> itemTurn = splatMatrix(item.rotation);
    const Vec3x4 itemShift = splatVector(Vec3{item.translation[0], item.translation[1], item.translation[2]});
    const Float4 floor = splat(item.floorHeight - source.floorOffset);
    for (std::size_t b = 0; b < boneCount; b += 4) {
        const float* p = item.bonePositions.data() + 3 * b;
        float tail[13] = {};
        if (3 * b + 13 > item.bonePositions.size()) {
            std::copy_n(p, 3 * std::min<std::size_t>(4, boneCount - b), tail);
            p = tail;
        }
        const Vec3x4 bone = scene::rotate4(itemTurn, columns(p)) + itemShift;
        const Float4 top = bone.z + scene::load(boneLength + b);
        scene::store(boneLength + b, shadowLengths(light, bone, top, floor));
    }
    float* length = s.length.data();
    for (std::size_t b = 0; b < boneCount; ++b) {
        const std::size_t end = std::min<std::size_t>(ranges[b].end, vertexCount);
        for (std::size_t v = ranges[b].first; v < end; ++v)
            length[v] = boneLength[b];
    }

    // Every vertex's near and far point, then which faces face the light, four or eight at a time.
    // Plain pointers from here on: the byte stores would otherwise make the compiler fetch every
    // vector's storage again after each one.
    VolumeVertex* volume = s.volume.data();
    const std::size_t faceCount = model.faces.size();
    const std::size_t faceRoom = (faceCount + kWidest) & ~(kWidest - 1);
    if (s.facing.size() < faceRoom) {
        s.facing.resize(faceRoom);
        s.facingFaces.resize(faceRoom);
    }
    const std::array<std::int32_t, 3>* faces = model.faces.data();
    std::uint8_t* facing = s.facing.data();
    std::size_t* facingFaces = s.facingFaces.data();
    const VolumeSteps& steps = *volumeSteps().load(std::memory_order_relaxed);
    const PosedVertices posed{item.vertices.data(), item.vertices.size(), vertexCount, length};
    steps.extrude(posed, ItemToCamera(item, camera), lightCamera, volume);
    volume[vertexCount] = {};
    volume[vertexCount].near[3] = std::numeric_limits<float>::quiet_NaN();
    steps.face(volume, vertexCount, faces, faceCount, lightCamera, facing);
    std::size_t facingCount = 0;
    for (std::size_t g = 0; g < faceCount; ++g) {
        facingFaces[facingCount] = g;
        facingCount += facing[g];
    }
    if (facingCount == 0)
        return used;
    facing[faceCount] = 0;

    // Per facing face its caps, then two walls on each edge on the silhouette: where the face
    // across does not face the light, or there is none (a neighbour that names no face, or a face
    // without a neighbour entry, counts as none). Few faces have more than one such edge: after the
    // first, the walls of the other two edges are both written where the next triangle goes and
    // kept (the place moved on) only for an edge on the silhouette; the others are overwritten.
    const std::size_t withNeighbours = std::min(faceCount, model.faceNeighbours.size());
    const std::array<std::int32_t, 3>* neighbours = model.faceNeighbours.data();
    // Room for the most the facing faces can give; the list is cut back to what was written.
    float* const first = roomFor(out, used, kMostFloatsPerFace * facingCount + kSpillFloats);
    float* at = first;
    for (std::size_t i = 0; i < facingCount; ++i) {
        const std::size_t f = facingFaces[i];
        // A face faces the light only with all three corners among the vertices.
        const std::array<std::int32_t, 3>& face = faces[f];
        const VolumeVertex* v0 = &volume[cornerIndex(face[0])];
        const VolumeVertex* v1 = &volume[cornerIndex(face[1])];
        const VolumeVertex* v2 = &volume[cornerIndex(face[2])];
        at = putTriple(at, v0->near);
        at = putTriple(at, v1->near);
        at = putTriple(at, v2->near);
        at = putTriple(at, v0->far);
        at = putTriple(at, v2->far);
        at = putTriple(at, v1->far);
        std::uint32_t edges = 7;
        if (f < withNeighbours) {
            const std::array<std::int32_t, 3>& across = neighbours[f];
            edges = static_cast<std::uint32_t>(facing[clampedIndex(across[0], faceCount)] ^ 1) |
                    static_cast<std::uint32_t>(facing[clampedIndex(across[1], faceCount)] ^ 1) << 1 |
                    static_cast<std::uint32_t>(facing[clampedIndex(across[2], faceCount)] ^ 1) << 2;
        }
        if (edges == 0)
            continue;
        // The first edge on the silhouette (edge k from corner k to the next one round), picked
        // among the corners without a look-up.
        const VolumeVertex* from = (edges & 1) != 0 ? v0 : (edges & 2) != 0 ? v1 : v2;
        const VolumeVertex* to = (edges & 1) != 0 ? v1 : (edges & 2) != 0 ? v2 : v0;
        at = putWalls(at, *from, *to, true);
        if ((edges & (edges - 1)) == 0)
            continue;
        // More than one: the first was edge 0 or 1, and the edges after it follow.
        if ((edges & 1) != 0)
            at = putWalls(at, *v1, *v2, (edges & 2) != 0);
        at = putWalls(at, *v2, *v0, (edges & 4) != 0);
    }
    return used + static_cast<std::size_t>(at - first);
}

// CameraView::project, inline for the loop over every posed point, term for term the same.
void projectPoint(float focalLength, const Vec3& eye, float& x, float& y)
{
    x = focalLength * eye[0] / eye[1] + 320.0f;
    y = 240.0f - focalLength * eye[2] / eye[1];
}

// What every posed point of one item's flat shadow needs.
struct FlatCaster {
    FlatCaster(const SceneDrawItem& item, const CameraView& view, const CameraShadowLight& source)
        : rotation(item.rotation), translation{item.translation[0], item.translation[1], item.translation[2]},
          camera(view.rotation), eye{view.position[0], view.position[1], view.position[2]},
          light{source.x, source.y, source.z}, drop(source.z - item.floorHeight),
          floor(item.floorHeight + kShadowLift), focalLength(view.focalLength)
    {
    }

    // The picture point of a posed point's shadow; false when it casts none.
    bool cast(const Vec3& position, float& x, float& y) const
    {
        const Vec3 r = scene::rotate(rotation, position);
        const Vec3 w{r[0] + translation[0], r[1] + translation[1], r[2] + translation[2]};
        const float h = light[2] - w[2];
        if (!(h > kLightClearance))
            return false;
        const float t = drop / h;
        const Vec3 shadow{light[0] + (w[0] - light[0]) * t, light[1] + (w[1] - light[1]) * t, floor};
        const Vec3 d = minus(shadow, eye);
        const Matrix3& c = camera;
        const Vec3 seen{c[0] * d[0] + c[3] * d[1] + c[6] * d[2], c[1] * d[0] + c[4] * d[1] + c[7] * d[2],
                        c[2] * d[0] + c[5] * d[1] + c[8] * d[2]};
        if (!(seen[1] > kNearDepth))
            return false;
        projectPoint(focalLength, seen, x, y);
        return true;
    }

    Matrix3 rotation;
    Vec3 translation;
    Matrix3 camera; // camera space to the world: its transpose takes world directions there
    Vec3 eye;
    Vec3 light;
    float drop;  // the light's height above the floor
    float floor; // the height the shadow lies at
    float focalLength;
};

#if defined(DUSKWARD_SHADOW_SSE2)
// FlatCaster::cast for four points in a row, one in each place of the vector registers: the same
// sums in the same order, so each point's picture point is the very one `cast` gives.
void castFour(const FlatCaster& c, const ModelPoint* points, float* xy, std::uint8_t* valid)
{
    // The four points' positions as columns: x, y and z each four wide (the fourth row is a
    // normal's first float, unused).
    __m128 px = _mm_loadu_ps(points[0].position.data());
    __m128 py = _mm_loadu_ps(points[1].position.data());
    __m128 pz = _mm_loadu_ps(points[2].position.data());
    __m128 unused = _mm_loadu_ps(points[3].position.data());
    _MM_TRANSPOSE4_PS(px, py, pz, unused);
    const auto wide = [](float v) { return _mm_set1_ps(v); };
    const Matrix3& r = c.rotation;
    const __m128 wx = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(r[0]), px), _mm_mul_ps(wide(r[1]), py)), _mm_mul_ps(wide(r[2]), pz)),
        wide(c.translation[0]));
    const __m128 wy = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(r[3]), px), _mm_mul_ps(wide(r[4]), py)), _mm_mul_ps(wide(r[5]), pz)),
        wide(c.translation[1]));
    const __m128 wz = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(r[6]), px), _mm_mul_ps(wide(r[7]), py)), _mm_mul_ps(wide(r[8]), pz)),
        wide(c.translation[2]));
    const __m128 h = _mm_sub_ps(wide(c.light[2]), wz);
    const __m128 under = _mm_cmpgt_ps(h, wide(kLightClearance));
    const __m128 t = _mm_div_ps(wide(c.drop), h);
    const __m128 sx = _mm_add_ps(wide(c.light[0]), _mm_mul_ps(_mm_sub_ps(wx, wide(c.light[0])), t));
    const __m128 sy = _mm_add_ps(wide(c.light[1]), _mm_mul_ps(_mm_sub_ps(wy, wide(c.light[1])), t));
    const __m128 dx = _mm_sub_ps(sx, wide(c.eye[0]));
    const __m128 dy = _mm_sub_ps(sy, wide(c.eye[1]));
    const __m128 dz = wide(c.floor - c.eye[2]);
    const Matrix3& m = c.camera;
    const __m128 ex =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(m[0]), dx), _mm_mul_ps(wide(m[3]), dy)), _mm_mul_ps(wide(m[6]), dz));
    const __m128 ey =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(m[1]), dx), _mm_mul_ps(wide(m[4]), dy)), _mm_mul_ps(wide(m[7]), dz));
    const __m128 ez =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(wide(m[2]), dx), _mm_mul_ps(wide(m[5]), dy)), _mm_mul_ps(wide(m[8]), dz));
    const __m128 inFront = _mm_cmpgt_ps(ey, wide(kNearDepth));
    const __m128 f = wide(c.focalLength);
    const __m128 x = _mm_add_ps(_mm_div_ps(_mm_mul_ps(f, ex), ey), wide(320.0f));
    const __m128 y = _mm_sub_ps(wide(240.0f), _mm_div_ps(_mm_mul_ps(f, ez), ey));
    _mm_storeu_ps(xy, _mm_unpacklo_ps(x, y));
    _mm_storeu_ps(xy + 4, _mm_unpackhi_ps(x, y));
    const int casts = _mm_movemask_ps(_mm_and_ps(under, inFront));
    for (int k = 0; k < 4; ++k)
        valid[k] = static_cast<std::uint8_t>((casts >> k) & 1);
}
#endif

// Appends the item's flat shadow at out[used, ...) and gives the new count of floats used.
std::size_t appendItemFlatShadow(const SceneDrawItem& item, const CameraView& view, const CameraShadowLight& light,
                                 std::vector<float>& out, std::size_t used)
{
    ShadowScratch& s = scratch();
    const std::size_t pointCount = item.points.size();
    if (s.flatValid.size() < pointCount) {
        s.flatXY.resize(2 * pointCount);
        s.flatValid.resize(pointCount);
    }
    float* xy = s.flatXY.data();
    std::uint8_t* valid = s.flatValid.data();
    const FlatCaster caster(item, view, light);
    const ModelPoint* points = item.points.data();
    std::size_t j = 0;
#if defined(DUSKWARD_SHADOW_SSE2)
    for (; j + 4 <= pointCount; j += 4)
        castFour(caster, points + j, xy + 2 * j, valid + j);
#endif
    for (; j < pointCount; ++j)
        valid[j] = caster.cast(points[j].position, xy[2 * j], xy[2 * j + 1]) ? 1 : 0;

    for (const MeshPart& part : item.model->parts) {
        const std::size_t triangles = part.indices.size() / 3;
        float* at = roomFor(out, used, 6 * triangles);
        const float* const first = at;
        const std::uint32_t* index = part.indices.data();
        for (std::size_t t = 0; t < triangles; ++t, index += 3) {
            const std::uint32_t a = index[0];
            const std::uint32_t b = index[1];
            const std::uint32_t c = index[2];
            if (a >= pointCount || b >= pointCount || c >= pointCount || (valid[a] & valid[b] & valid[c]) == 0)
                continue;
            // Each corner's x and y as one eight-byte move.
            std::memcpy(at, xy + 2 * a, 2 * sizeof(float));
            std::memcpy(at + 2, xy + 2 * b, 2 * sizeof(float));
            std::memcpy(at + 4, xy + 2 * c, 2 * sizeof(float));
            at += 6;
        }
        used += static_cast<std::size_t>(at - first);
    }
    return used;
}

} // namespace

bool allowWideShadowVolumes(bool allowed)
{
    return volumeSteps().exchange(stepsFor(allowed)) != &kByFour;
}

void buildProjectedShadows(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                           std::vector<float>& out)
{
    const CameraShadowLight& light = shadowLight(view, lit);
    std::size_t used = 0;
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            used = appendItemFlatShadow(item, view, light, out, used);
    out.resize(used);
}

void buildShadowVolumes(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                        std::vector<float>& out)
{
    const CameraShadowLight& light = shadowLight(view, lit);
    const CameraSpace camera(view);
    std::size_t used = 0;
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            used = appendItemVolume(item, camera, light, out, used);
    out.resize(used);
}

} // namespace duskward
