// Lighting the frame's posed models on the processor and handing them to the renderer.
//
// Every posed point becomes one model vertex in camera space carrying its light colour: a flat
// item's colour; an item lit from the camera gets a grey that is brightest where the surface
// faces the eye, over a floor of 32/255; all others sum the frame's scene lights, measured at the
// bone that moves the point (so a limb is lit as a whole, not point by point). The renderer adds
// its ambient colour and multiplies by the texture.
//
// In a view with a view matrix (a mirror or a pane of glass the camera looks through) the whole
// frame is drawn a second time, each vertex moved through that matrix and each part flagged as
// glass, which the renderer draws only inside the glass rectangle.
#include "render/scene_draw_list.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// The floor of the camera light: 32/255.
constexpr float kCameraLightFloor = 0.1254902f;
// A scene light reaches no point farther than its radius; points within 30 units past it are
// still weighed (and get nothing), the rest are skipped at once.
constexpr float kLightReachMargin = 900.0f;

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

float dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The weight of a light at squared distance d2: 0 or less means none.
float lightWeight(const SceneLight& light, float r2, float d2)
{
    if (light.innerRadius <= 0.0f)
        return (r2 - d2) * 2.0f / r2;
    const float inner2 = light.innerRadius * light.innerRadius;
    if (d2 < inner2)
        return 1.0f;
    return (r2 - d2) / std::max(1.0f, r2 - inner2);
}

// The sum of the scene lights at `at` on a surface of world normal `normal`; not clamped.
Vec3 sceneLightColour(std::span<const SceneLight> lights, const Vec3& at, const Vec3& normal)
{
    Vec3 sum{};
    for (const SceneLight& light : lights) {
        const float r2 = light.radius * light.radius;
        if (!(r2 > 0.0f))
            continue;
        const Vec3 d{light.x - at[0], light.y - at[1], light.z - at[2]};
        const float d2 = dot(d, d);
        if (d2 >= r2 + kLightReachMargin)
            continue;
        const float k = lightWeight(light, r2, d2);
        if (!(k > 0.0f))
            continue;
        float s = dot(d, normal);
        const float length = std::sqrt(d2);
        if (length > 0.0f)
            s /= length;
        const float amount = std::max(0.0f, s * k);
        sum[0] += amount * light.red;
        sum[1] += amount * light.green;
        sum[2] += amount * light.blue;
    }
    return sum;
}

Vec3 pointColour(const SceneDrawItem& item, std::size_t index, const Vec3& world, const Vec3& worldNormal,
                 const Vec3& camera, const Vec3& cameraNormal, std::span<const SceneLight> lights)
{
    if (item.look.flat != 0)
        return {item.look.red / 255.0f, item.look.green / 255.0f, item.look.blue / 255.0f};
    if (item.lighting >= 0.0f) {
        const float distance = std::sqrt(dot(camera, camera));
        const float facing = std::max(0.0f, -dot(cameraNormal, camera) / std::max(0.001f, distance));
        const float grey = facing * item.lighting + kCameraLightFloor;
        return {grey, grey, grey};
    }
    Vec3 at = world;
    if (item.pointPivots.size() / 3 > index) {
        const Vec3 pivot{item.pointPivots[3 * index], item.pointPivots[3 * index + 1],
                         item.pointPivots[3 * index + 2]};
        at = place(item, pivot);
    }
    return sceneLightColour(lights, at, worldNormal);
}

ModelPart& nextPart(SceneDrawList& list)
{
    if (list.partCount == list.parts.size())
        list.parts.emplace_back();
    ModelPart& part = list.parts[list.partCount++];
    part.indices.clear();
    return part;
}

std::int32_t partBlend(const ModelLook& look, bool additive, std::uint32_t flags)
{
    if (look.blended != 0)
        return look.mode;
    if (additive)
        return static_cast<std::int32_t>(BlendMode::Opaque);
    if ((flags & 2u) != 0)
        return static_cast<std::int32_t>(BlendMode::Average);
    if ((flags & 4u) != 0)
        return static_cast<std::int32_t>(BlendMode::Add);
    return static_cast<std::int32_t>(BlendMode::Opaque);
}

// Whether every index of the part names one of the item's own points, and the part's vertices
// (from `base`) can be named by 32-bit indices.
bool partFits(const MeshPart& part, std::size_t pointCount, std::uint64_t base)
{
    if (base + pointCount > std::numeric_limits<std::uint32_t>::max())
        return false;
    return std::all_of(part.indices.begin(), part.indices.end(),
                       [pointCount](std::uint32_t index) { return index < pointCount; });
}

void appendItemParts(SceneDrawList& list, const SceneDrawItem& item, std::size_t base)
{
    if (item.model == nullptr)
        return;
    for (const MeshPart& source : item.model->parts) {
        if (!partFits(source, item.points.size(), base))
            continue;
        ModelPart& part = nextPart(list);
        part.texture = source.texture < 0
                           ? -1
                           : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::int64_t{source.texture} + item.textureBase,
                                 std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
        const auto offset = static_cast<std::uint32_t>(base);
        part.indices.reserve(source.indices.size());
        for (std::uint32_t index : source.indices)
            part.indices.push_back(index + offset);
        const bool additive = item.additiveAllowed != 0 && (source.flags & 4u) != 0;
        part.additive = additive ? 1 : 0;
        part.fixedColour = item.look.flat;
        part.blend = partBlend(item.look, additive, source.flags);
        part.glass = 0;
    }
}

void appendItemVertices(SceneDrawList& list, const SceneDrawItem& item, const CameraView& view,
                        std::span<const SceneLight> lights)
{
    for (std::size_t j = 0; j < item.points.size(); ++j) {
        const ModelPoint& point = item.points[j];
        const Vec3 world = place(item, point.position);
        const Vec3 worldNormal = rotate(item.rotation, point.normal);
        Vec3 camera{};
        Vec3 cameraNormal{};
        view.worldToCamera(world, camera);
        view.worldDirectionToCamera(worldNormal, cameraNormal);
        const Vec3 colour = pointColour(item, j, world, worldNormal, camera, cameraNormal, lights);
        list.vertices.push_back({camera[0], camera[1], camera[2], cameraNormal[0], cameraNormal[1], cameraNormal[2],
                                 point.u, point.v, colour[0], colour[1], colour[2]});
    }
}

// Every vertex and part made so far once more, moved through the view matrix and drawn as glass.
void appendGlassCopy(SceneDrawList& list, const CameraView& view)
{
    const std::size_t vertexCount = list.vertices.size();
    const std::size_t partCount = list.partCount;
    if (vertexCount * 2 > std::numeric_limits<std::uint32_t>::max())
        return;
    for (std::size_t i = 0; i < vertexCount; ++i) {
        ModelVertex copy = list.vertices[i];
        Vec3 world{};
        Vec3 moved{};
        view.cameraToWorld({copy.x, copy.y, copy.z}, world);
        view.applyViewMatrix(world, moved);
        Vec3 camera{};
        view.worldToCamera(moved, camera);
        const Vec3 worldNormal = rotate(view.rotation, {copy.normalX, copy.normalY, copy.normalZ});
        Vec3 turned{};
        view.rotateByViewMatrix(worldNormal, turned);
        Vec3 cameraNormal{};
        view.worldDirectionToCamera(turned, cameraNormal);
        copy.x = camera[0];
        copy.y = camera[1];
        copy.z = camera[2];
        copy.normalX = cameraNormal[0];
        copy.normalY = cameraNormal[1];
        copy.normalZ = cameraNormal[2];
        list.vertices.push_back(copy);
    }
    const auto offset = static_cast<std::uint32_t>(vertexCount);
    for (std::size_t p = 0; p < partCount; ++p) {
        ModelPart& copy = nextPart(list);
        const ModelPart& source = list.parts[p];
        copy.texture = source.texture;
        copy.indices.reserve(source.indices.size());
        for (std::uint32_t index : source.indices)
            copy.indices.push_back(index + offset);
        copy.additive = source.additive;
        copy.fixedColour = source.fixedColour;
        copy.blend = source.blend;
        copy.glass = 1;
    }
}

} // namespace

void SceneDrawList::submitModels(const CameraView& view, bool lit, std::span<const SceneLight> lights)
{
    shadowPolygons.clear();
    shadowVolumes.clear();
    if (view.hasGlass) {
        buildProjectedShadows(used(), view, lit, shadowPolygons);
        setShadowPolygons(shadowPolygons, kProjectedShadowStrength);
        setShadowVolumes({});
    } else {
        setShadowPolygons({}, 0.0f);
        buildShadowVolumes(used(), view, lit, shadowVolumes);
        setShadowVolumes(shadowVolumes);
    }

    vertices.clear();
    partCount = 0;
    for (const SceneDrawItem& item : used()) {
        const std::size_t base = vertices.size();
        appendItemVertices(*this, item, view, lights);
        appendItemParts(*this, item, base);
    }
    if (view.hasGlass)
        appendGlassCopy(*this, view);
    setModelGeometry(vertices, usedParts());
}

} // namespace duskward
