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
#include "render/scene_draw_list.h"

#include "render/scene_maths.h"

#include <algorithm>
#include <cmath>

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

// The picture point of one posed point's flat shadow; `valid` false when it casts none.
struct FlatPoint {
    float x = 0.0f;
    float y = 0.0f;
    bool valid = false;
};

// Per vertex of one item's shadow mesh: where it is in the world and in camera space, and its
// far point in camera space.
struct VolumeVertex {
    Vec3 world{};
    Vec3 near{};
    Vec3 far{};
    bool hasFar = false;
};

// What the shadow builders work in, kept by the calling thread so that building allocates nothing
// once it has held the largest model.
struct ShadowScratch {
    std::vector<FlatPoint> flat;
    std::vector<VolumeVertex> volume;
    std::vector<std::uint8_t> facing;
};

ShadowScratch& scratch()
{
    thread_local ShadowScratch s;
    return s;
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

// Each vertex of the bone's range: its far point, pulled back onto depth 1 when it would lie
// behind the eye while the vertex is in front.
void extrudeBone(std::vector<VolumeVertex>& vertices, const CameraSpace& camera, const Vec3& light, std::size_t first,
                 std::size_t end, float length)
{
    for (std::size_t v = first; v < end; ++v) {
        VolumeVertex& vertex = vertices[v];
        Vec3 u = minus(vertex.world, light);
        const float distance = std::sqrt(dot(u, u));
        const float scaleToUnit = distance > 0.0f ? 1.0f / distance : 0.0f;
        u = {u[0] * scaleToUnit, u[1] * scaleToUnit, u[2] * scaleToUnit};
        Vec3 far{vertex.world[0] + u[0] * length, vertex.world[1] + u[1] * length, vertex.world[2] + u[2] * length};
        Vec3 farCamera = camera.point(far);
        const float nearDepth = vertex.near[1];
        if (nearDepth > kNearDepth && farCamera[1] <= kNearDepth) {
            const float scale = length * (nearDepth - kNearDepth) / (nearDepth - farCamera[1]);
            far = {vertex.world[0] + u[0] * scale, vertex.world[1] + u[1] * scale, vertex.world[2] + u[2] * scale};
            farCamera = camera.point(far);
        }
        vertex.far = farCamera;
        vertex.hasFar = true;
    }
}

// Whether all three vertex indices of a face name vertices that got a far point.
bool faceUsable(const std::array<std::int32_t, 3>& face, const std::vector<VolumeVertex>& vertices)
{
    return std::all_of(face.begin(), face.end(), [&vertices](std::int32_t v) {
        return v >= 0 && static_cast<std::size_t>(v) < vertices.size() && vertices[static_cast<std::size_t>(v)].hasFar;
    });
}

// Whether the edge j of face f lies on the silhouette: the face across it does not face the light,
// or there is none (a neighbour that names no face counts as none).
bool silhouetteEdge(const Model& model, const std::vector<std::uint8_t>& facing, std::size_t f, std::size_t j)
{
    if (f >= model.faceNeighbours.size())
        return true;
    const std::int32_t neighbour = model.faceNeighbours[f][j];
    return neighbour < 0 || static_cast<std::size_t>(neighbour) >= facing.size() ||
           (facing[static_cast<std::size_t>(neighbour)] & kFacing) == 0;
}

void appendItemVolume(const SceneDrawItem& item, const CameraSpace& camera, const CameraShadowLight& source,
                      std::vector<float>& out)
{
    const Model& model = *item.model;
    const Vec3 light{source.x, source.y, source.z};
    ShadowScratch& s = scratch();
    const std::size_t vertexCount = std::min(item.vertices.size() / 3, model.vertices.size());
    s.volume.assign(vertexCount, VolumeVertex{});
    for (std::size_t v = 0; v < vertexCount; ++v) {
        VolumeVertex& vertex = s.volume[v];
        vertex.world = place(item, {item.vertices[3 * v], item.vertices[3 * v + 1], item.vertices[3 * v + 2]});
        vertex.near = camera.point(vertex.world);
    }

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
        extrudeBone(s.volume, camera, light, first, end, length);
    }

    // Which faces face the light (bit 0; a face with a vertex that has no far point counts as not
    // facing), then which of their edges lie on the silhouette (bits 1-3).
    const std::size_t faceCount = model.faces.size();
    s.facing.assign(faceCount, 0);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const auto& face = model.faces[f];
        if (!faceUsable(face, s.volume))
            continue;
        const Vec3& v0 = s.volume[static_cast<std::size_t>(face[0])].world;
        const Vec3& v1 = s.volume[static_cast<std::size_t>(face[1])].world;
        const Vec3& v2 = s.volume[static_cast<std::size_t>(face[2])].world;
        s.facing[f] = dot(minus(light, v0), cross(minus(v1, v0), minus(v2, v0))) > 0.0f ? kFacing : 0;
    }
    // Two caps for every facing face and two walls for every edge of its on the silhouette.
    std::size_t triangles = 0;
    for (std::size_t f = 0; f < faceCount; ++f) {
        if ((s.facing[f] & kFacing) == 0)
            continue;
        triangles += 2;
        for (std::size_t j = 0; j < 3; ++j)
            if (silhouetteEdge(model, s.facing, f, j)) {
                s.facing[f] |= static_cast<std::uint8_t>(kSilhouetteEdge << j);
                triangles += 2;
            }
    }
    const std::size_t start = out.size();
    out.resize(start + 9 * triangles);
    float* at = out.data() + start;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::uint8_t mask = s.facing[f];
        if ((mask & kFacing) == 0)
            continue;
        const auto& face = model.faces[f];
        const VolumeVertex* v[3] = {&s.volume[static_cast<std::size_t>(face[0])],
                                    &s.volume[static_cast<std::size_t>(face[1])],
                                    &s.volume[static_cast<std::size_t>(face[2])]};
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
}

void appendItemFlatShadow(const SceneDrawItem& item, const CameraView& view, const CameraSpace& camera,
                          const CameraShadowLight& light, std::vector<float>& out)
{
    std::vector<FlatPoint>& flat = scratch().flat;
    flat.assign(item.points.size(), FlatPoint{});
    for (std::size_t j = 0; j < item.points.size(); ++j) {
        const Vec3 w = place(item, item.points[j].position);
        const float h = light.z - w[2];
        if (!(h > kLightClearance))
            continue;
        const float t = (light.z - item.floorHeight) / h;
        const Vec3 shadow{light.x + (w[0] - light.x) * t, light.y + (w[1] - light.y) * t,
                          item.floorHeight + kShadowLift};
        const Vec3 eye = camera.point(shadow);
        if (!(eye[1] > kNearDepth))
            continue;
        view.project(eye, flat[j].x, flat[j].y);
        flat[j].valid = true;
    }
    for (const MeshPart& part : item.model->parts) {
        const std::size_t triangles = part.indices.size() / 3;
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t* index = &part.indices[3 * t];
            const bool whole = std::all_of(index, index + 3, [&flat](std::uint32_t i) {
                return i < flat.size() && flat[i].valid;
            });
            if (!whole)
                continue;
            for (std::size_t k = 0; k < 3; ++k) {
                out.push_back(flat[index[k]].x);
                out.push_back(flat[index[k]].y);
            }
        }
    }
}

} // namespace

void buildProjectedShadows(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                           std::vector<float>& out)
{
    out.clear();
    const CameraShadowLight& light = shadowLight(view, lit);
    const CameraSpace camera(view);
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            appendItemFlatShadow(item, view, camera, light, out);
}

void buildShadowVolumes(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                        std::vector<float>& out)
{
    out.clear();
    const CameraShadowLight& light = shadowLight(view, lit);
    const CameraSpace camera(view);
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            appendItemVolume(item, camera, light, out);
}

} // namespace duskward
