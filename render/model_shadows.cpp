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

#include "render/scene_maths.h"

#include <algorithm>
#include <cmath>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <xmmintrin.h>
#define DUSKWARD_SHADOW_SSE2 1
#endif

namespace duskward {
namespace {

using scene::CameraSpace;
using scene::cross;
using scene::dot;
using scene::minus;
using scene::place;
using scene::Vec3;

// The most a vertex is pushed away from the light.
constexpr float kMaxShadowLength = 1000.0f;
// A projected shadow lies this far above its floor.
constexpr float kShadowLift = 0.5f;
// A point counts as under the light only when the light is more than this above it.
constexpr float kLightClearance = 1.0f;
// Nothing nearer the eye than this depth is drawn.
constexpr float kNearDepth = 1.0f;
// A face's bits while its volume is built: it faces the light; its edge j (from corner j to j + 1)
// lies on the silhouette.
constexpr std::uint8_t kFacing = 1;
constexpr std::uint8_t kSilhouetteEdge = 2;

const CameraShadowLight& shadowLight(const CameraView& view, bool lit)
{
    return view.shadowLights[lit ? 1 : 0];
}

bool castsShadow(const SceneDrawItem& item)
{
    return item.castsShadow != 0 && item.model != nullptr && !item.vertices.empty();
}

// Per vertex of one item's shadow mesh that got a far point: where it is in camera space and its
// far point there, side by side as the triangles take them.
struct VolumeVertex {
    Vec3 near;
    Vec3 far;
};

// What the shadow builders work in, kept by the calling thread so that building allocates nothing
// once it has held the largest model.
struct ShadowScratch {
    std::vector<float> flatXY;           // per posed point, its flat shadow's picture x and y
    std::vector<std::uint8_t> flatValid; // per posed point, whether it casts a flat shadow
    std::vector<VolumeVertex> volume;
    std::vector<std::uint8_t> hasFar;
    std::vector<std::uint8_t> facing;
};

ShadowScratch& scratch()
{
    thread_local ShadowScratch s;
    return s;
}

// The builders write through a pointer: `out` grows (only ever past its old size, which is all it
// fills) to room for at least `floats` more from `used`, and is cut back to what was written at
// the end. A list kept from frame to frame therefore keeps both its room and its size, and
// nothing is written twice.
float* roomFor(std::vector<float>& out, std::size_t used, std::size_t floats)
{
    if (out.size() < used + floats)
        out.resize(used + floats);
    return out.data() + used;
}

float* putTriple(float* out, const Vec3& p)
{
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return out + 3;
}

// The largest of the three extents of the model's rest shadow vertices [first, end).
float largestExtent(const Model& model, std::size_t first, std::size_t end)
{
    if (first >= end)
        return 0.0f;
    Vec3 low = model.vertices[first];
    Vec3 high = low;
    for (std::size_t v = first + 1; v < end; ++v)
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], model.vertices[v][k]);
            high[k] = std::max(high[k], model.vertices[v][k]);
        }
    return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
}

// How far the vertices of one shadow bone are pushed: from the bone's top along the light's slope
// down to the floor, at most kMaxShadowLength.
float shadowLength(const Vec3& light, const Vec3& bone, float top, float floor)
{
    if (light[2] <= top)
        return kMaxShadowLength;
    const Vec3 d{light[0] - bone[0], light[1] - bone[1], light[2] - top};
    const float q = std::sqrt(dot(d, d));
    return std::min(kMaxShadowLength, std::fabs((top - floor) / ((light[2] - top) / q)));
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

    Vec3 point(float x, float y, float z) const
    {
        return {m[0] * x + m[1] * y + m[2] * z + origin[0], m[3] * x + m[4] * y + m[5] * z + origin[1],
                m[6] * x + m[7] * y + m[8] * z + origin[2]};
    }

    Matrix3 m{};
    Vec3 origin{};
};

// Each vertex of the bone's range: where it is in camera space and its far point, pushed `length`
// away from the light (`light` in camera space) and pulled back onto depth 1 when it would lie
// behind the eye while the vertex is in front.
void extrudeBone(VolumeVertex* volume, std::uint8_t* hasFar, const float* posed, const ItemToCamera& toCamera,
                 const Vec3& light, std::size_t first, std::size_t end, float length)
{
    for (std::size_t v = first; v < end; ++v) {
        const Vec3 near = toCamera.point(posed[3 * v], posed[3 * v + 1], posed[3 * v + 2]);
        Vec3 u = minus(near, light);
        const float distance = std::sqrt(dot(u, u));
        const float scaleToUnit = distance > 0.0f ? 1.0f / distance : 0.0f;
        u = {u[0] * scaleToUnit, u[1] * scaleToUnit, u[2] * scaleToUnit};
        Vec3 far{near[0] + u[0] * length, near[1] + u[1] * length, near[2] + u[2] * length};
        const float nearDepth = near[1];
        if (nearDepth > kNearDepth && far[1] <= kNearDepth) {
            const float scale = length * (nearDepth - kNearDepth) / (nearDepth - far[1]);
            far = {near[0] + u[0] * scale, near[1] + u[1] * scale, near[2] + u[2] * scale};
        }
        volume[v] = {near, far};
        hasFar[v] = 1;
    }
}

// The index of a face's corner as a vertex number; a negative index turns into one far past any
// vertex count.
std::size_t cornerIndex(std::int32_t v)
{
    return static_cast<std::size_t>(static_cast<std::uint32_t>(v));
}

// Appends the item's volume at out[used, ...) and gives the new count of floats used.
std::size_t appendItemVolume(const SceneDrawItem& item, const CameraSpace& camera, const CameraShadowLight& source,
                             std::vector<float>& out, std::size_t used)
{
    const Model& model = *item.model;
    const Vec3 light{source.x, source.y, source.z};
    const Vec3 lightCamera = camera.point(light);
    const ItemToCamera toCamera(item, camera);
    ShadowScratch& s = scratch();
    const std::size_t vertexCount = std::min(item.vertices.size() / 3, model.vertices.size());
    if (s.volume.size() < vertexCount)
        s.volume.resize(vertexCount);
    s.hasFar.assign(vertexCount, 0);

    const std::size_t boneCount = std::min(model.vertexRanges.size(), item.bonePositions.size() / 3);
    for (std::size_t b = 0; b < boneCount; ++b) {
        const VertexRange& range = model.vertexRanges[b];
        const std::size_t end = std::min<std::size_t>(range.end, vertexCount);
        const std::size_t first = range.first;
        if (first >= end)
            continue;
        const Vec3 bone =
            place(item, {item.bonePositions[3 * b], item.bonePositions[3 * b + 1], item.bonePositions[3 * b + 2]});
        const float top = bone[2] + largestExtent(model, first, end);
        const float length = shadowLength(light, bone, top, item.floorHeight - source.floorOffset);
        extrudeBone(s.volume.data(), s.hasFar.data(), item.vertices.data(), toCamera, lightCamera, first, end,
                    length);
    }

    // Which faces face the light (bit 0; a face with a vertex that has no far point counts as not
    // facing), then which of their edges lie on the silhouette (bits 1-3): the edges whose face
    // across does not face the light, or that have none (a neighbour that names no face, or a face
    // without a neighbour entry, counts as none). Plain pointers from here on: the byte stores
    // would otherwise make the compiler fetch every vector's storage again after each one.
    const std::size_t faceCount = model.faces.size();
    s.facing.assign(faceCount, 0);
    const std::array<std::int32_t, 3>* faces = model.faces.data();
    const VolumeVertex* volume = s.volume.data();
    const std::uint8_t* hasFar = s.hasFar.data();
    std::uint8_t* facing = s.facing.data();
    std::size_t facingCount = 0;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::size_t i0 = cornerIndex(faces[f][0]);
        const std::size_t i1 = cornerIndex(faces[f][1]);
        const std::size_t i2 = cornerIndex(faces[f][2]);
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount || (hasFar[i0] & hasFar[i1] & hasFar[i2]) == 0)
            continue;
        const Vec3& v0 = volume[i0].near;
        const Vec3& v1 = volume[i1].near;
        const Vec3& v2 = volume[i2].near;
        if (dot(minus(lightCamera, v0), cross(minus(v1, v0), minus(v2, v0))) > 0.0f) {
            facing[f] = kFacing;
            ++facingCount;
        }
    }
    if (facingCount == 0)
        return used;
    // Two caps for every facing face and two walls for every edge of its on the silhouette.
    std::size_t triangles = 0;
    const std::size_t withNeighbours = std::min(faceCount, model.faceNeighbours.size());
    const std::array<std::int32_t, 3>* neighbours = model.faceNeighbours.data();
    for (std::size_t f = 0; f < faceCount; ++f) {
        if ((facing[f] & kFacing) == 0)
            continue;
        std::uint8_t mask = kFacing;
        triangles += 2;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t across = f < withNeighbours ? cornerIndex(neighbours[f][j]) : faceCount;
            if (across >= faceCount || (facing[across] & kFacing) == 0) {
                mask |= static_cast<std::uint8_t>(kSilhouetteEdge << j);
                triangles += 2;
            }
        }
        facing[f] = mask;
    }
    float* at = roomFor(out, used, 9 * triangles);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::uint8_t mask = facing[f];
        if ((mask & kFacing) == 0)
            continue;
        const VolumeVertex* v[3] = {&volume[cornerIndex(faces[f][0])], &volume[cornerIndex(faces[f][1])],
                                    &volume[cornerIndex(faces[f][2])]};
        at = putTriple(at, v[0]->near);
        at = putTriple(at, v[1]->near);
        at = putTriple(at, v[2]->near);
        at = putTriple(at, v[0]->far);
        at = putTriple(at, v[2]->far);
        at = putTriple(at, v[1]->far);
        for (std::size_t j = 0; j < 3; ++j) {
            if ((mask & (kSilhouetteEdge << j)) == 0)
                continue;
            const VolumeVertex& a = *v[j];
            const VolumeVertex& b = *v[(j + 1) % 3];
            at = putTriple(at, a.near);
            at = putTriple(at, a.far);
            at = putTriple(at, b.far);
            at = putTriple(at, a.near);
            at = putTriple(at, b.far);
            at = putTriple(at, b.near);
        }
    }
    return used + 9 * triangles;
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
            at[0] = xy[2 * a];
            at[1] = xy[2 * a + 1];
            at[2] = xy[2 * b];
            at[3] = xy[2 * b + 1];
            at[4] = xy[2 * c];
            at[5] = xy[2 * c + 1];
            at += 6;
        }
        used += static_cast<std::size_t>(at - first);
    }
    return used;
}

} // namespace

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
