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

#include <algorithm>
#include <cmath>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// The most a vertex is pushed away from the light.
constexpr float kMaxShadowLength = 1000.0f;
// A projected shadow lies this far above its floor.
constexpr float kShadowLift = 0.5f;
// A point counts as under the light only when the light is more than this above it.
constexpr float kLightClearance = 1.0f;
// Nothing nearer the eye than this depth is drawn.
constexpr float kNearDepth = 1.0f;

Vec3 rotate(const Matrix3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Vec3 place(const SceneDrawItem& item, const Vec3& v)
{
    const Vec3 r = rotate(item.rotation, v);
    return {r[0] + item.translation[0], r[1] + item.translation[1], r[2] + item.translation[2]};
}

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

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

void appendTriple(std::vector<float>& out, const Vec3& p)
{
    out.insert(out.end(), p.begin(), p.end());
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
void extrudeBone(std::vector<VolumeVertex>& vertices, const CameraView& view, const Vec3& light, std::size_t first,
                 std::size_t end, float length)
{
    for (std::size_t v = first; v < end; ++v) {
        VolumeVertex& vertex = vertices[v];
        Vec3 u = minus(vertex.world, light);
        const float distance = std::sqrt(dot(u, u));
        if (distance > 0.0f)
            u = {u[0] / distance, u[1] / distance, u[2] / distance};
        else
            u = {};
        Vec3 far{vertex.world[0] + u[0] * length, vertex.world[1] + u[1] * length, vertex.world[2] + u[2] * length};
        Vec3 farCamera{};
        view.worldToCamera(far, farCamera);
        const float nearDepth = vertex.near[1];
        if (nearDepth > kNearDepth && farCamera[1] <= kNearDepth) {
            const float scale = length * (nearDepth - kNearDepth) / (nearDepth - farCamera[1]);
            far = {vertex.world[0] + u[0] * scale, vertex.world[1] + u[1] * scale, vertex.world[2] + u[2] * scale};
            view.worldToCamera(far, farCamera);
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

void appendItemVolume(const SceneDrawItem& item, const CameraView& view, const CameraShadowLight& source,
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
        view.worldToCamera(vertex.world, vertex.near);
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
        extrudeBone(s.volume, view, light, first, end, length);
    }

    // Which faces face the light; a face with a vertex that has no far point counts as not facing.
    const std::size_t faceCount = model.faces.size();
    s.facing.assign(faceCount, 0);
    for (std::size_t f = 0; f < faceCount; ++f) {
        const auto& face = model.faces[f];
        if (!faceUsable(face, s.volume))
            continue;
        const Vec3& v0 = s.volume[static_cast<std::size_t>(face[0])].world;
        const Vec3& v1 = s.volume[static_cast<std::size_t>(face[1])].world;
        const Vec3& v2 = s.volume[static_cast<std::size_t>(face[2])].world;
        s.facing[f] = dot(minus(light, v0), cross(minus(v1, v0), minus(v2, v0))) > 0.0f ? 1 : 0;
    }

    for (std::size_t f = 0; f < faceCount; ++f) {
        if (s.facing[f] == 0)
            continue;
        const auto& face = model.faces[f];
        const VolumeVertex* v[3] = {&s.volume[static_cast<std::size_t>(face[0])],
                                    &s.volume[static_cast<std::size_t>(face[1])],
                                    &s.volume[static_cast<std::size_t>(face[2])]};
        appendTriple(out, v[0]->near);
        appendTriple(out, v[1]->near);
        appendTriple(out, v[2]->near);
        appendTriple(out, v[0]->far);
        appendTriple(out, v[2]->far);
        appendTriple(out, v[1]->far);
        for (std::size_t j = 0; j < 3; ++j) {
            std::int32_t neighbour = -1;
            if (f < model.faceNeighbours.size())
                neighbour = model.faceNeighbours[f][j];
            // A neighbour that names no face counts as an open edge.
            const bool silhouette = neighbour < 0 || static_cast<std::size_t>(neighbour) >= faceCount ||
                                    s.facing[static_cast<std::size_t>(neighbour)] == 0;
            if (!silhouette)
                continue;
            const VolumeVertex& a = *v[j];
            const VolumeVertex& b = *v[(j + 1) % 3];
            appendTriple(out, a.near);
            appendTriple(out, a.far);
            appendTriple(out, b.far);
            appendTriple(out, a.near);
            appendTriple(out, b.far);
            appendTriple(out, b.near);
        }
    }
}

void appendItemFlatShadow(const SceneDrawItem& item, const CameraView& view, const CameraShadowLight& light,
                          std::vector<float>& out)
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
        Vec3 camera{};
        view.worldToCamera(shadow, camera);
        if (!(camera[1] > kNearDepth))
            continue;
        view.project(camera, flat[j].x, flat[j].y);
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
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            appendItemFlatShadow(item, view, light, out);
}

void buildShadowVolumes(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                        std::vector<float>& out)
{
    out.clear();
    const CameraShadowLight& light = shadowLight(view, lit);
    for (const SceneDrawItem& item : items)
        if (castsShadow(item))
            appendItemVolume(item, view, light, out);
}

} // namespace duskward
