// Lighting the frame's posed models on the processor and handing them to the renderer.
//
// Every posed point becomes one model vertex in camera space carrying its light colour: a flat
// item's colour; an item lit from the camera gets a grey that is brightest where the surface
// faces the eye, over a floor of 32/255; all others sum the frame's scene lights, measured at the
// bone that moves the point when the item says where that is (so a limb is lit as a whole), else
// at the point itself. The renderer adds its ambient colour and multiplies by the texture.
//
// The points are taken four at a time (render/float4.h): each step of the sums works on the four
// side by side, and an item's placement and the camera's are folded into one matrix beforehand.
//
// In a view with a view matrix (a mirror or a pane of glass the camera looks through) the whole
// frame is drawn a second time, each vertex moved through that matrix and each part flagged as
// glass, which the renderer draws only inside the glass rectangle.
#include "render/scene_draw_list.h"

#include "render/float4.h"
#include "render/scene_maths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

namespace duskward {
namespace {

using scene::CameraSpace;
using scene::Float4;
using scene::Lanes;
using scene::Mask4;
using scene::place;
using scene::rotate;
using scene::splat;
using scene::Vec3;
using scene::Vec3x4;

// The floor of the camera light: 32/255.
constexpr float kCameraLightFloor = 0.1254902f;
// A scene light reaches no point farther than its radius; points within 30 units past it are
// still weighed (and get nothing), the rest are skipped at once.
constexpr float kLightReachMargin = 900.0f;

// An item's scene light, ready to be weighed against four points at once: each value four times.
struct PreparedLight {
    Lanes x{};
    Lanes y{};
    Lanes z{};
    Lanes red{};
    Lanes green{};
    Lanes blue{};
    Lanes reach{}; // points at this squared distance or more get nothing
    Lanes r2{};    // the radius squared
    // Without an inner radius the weight is (r2 - d2) 2 / r2.
    Lanes twoOverR2{};
    // With one it is 1 inside it, else (r2 - d2) / max(1, r2 - inner2).
    Lanes inner2{};
    Lanes outerScale{};
    bool hasInner = false;
};

// Roots are taken of squared distances of at least this: a point at a light's own place is lit
// by nothing (its facing is 0 there) and divides by no zero.
constexpr float kSmallestSquare = 1e-30f;

// The world box that holds every place where the item's points are lit: their own places and
// their pivots', the model-space box's corners taken into the world.
struct Box {
    Vec3 low{};
    Vec3 high{};
};

Box lightMeasuringBox(const SceneDrawItem& item)
{
    Vec3 low{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vec3 high{-low[0], -low[1], -low[2]};
    const auto take = [&](float x, float y, float z) {
        low = {std::min(low[0], x), std::min(low[1], y), std::min(low[2], z)};
        high = {std::max(high[0], x), std::max(high[1], y), std::max(high[2], z)};
    };
    for (const ModelPoint& point : item.points)
        take(point.position[0], point.position[1], point.position[2]);
    for (std::size_t j = 0; j + 2 < item.pointPivots.size(); j += 3)
        take(item.pointPivots[j], item.pointPivots[j + 1], item.pointPivots[j + 2]);
    Box world{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
              {}};
    world.high = {-world.low[0], -world.low[1], -world.low[2]};
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p = place(item, {(corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                                    (corner & 4) ? high[2] : low[2]});
        for (std::size_t k = 0; k < 3; ++k) {
            world.low[k] = std::min(world.low[k], p[k]);
            world.high[k] = std::max(world.high[k], p[k]);
        }
    }
    return world;
}

// Whether a light reaching squared distance `reach` may reach into the box. Only lights that
// certainly stay outside (with room for rounding) are left out: they would add nothing anyway.
bool mayReach(const Box& box, const SceneLight& light, float reach)
{
    const Vec3 at{light.x, light.y, light.z};
    float d2 = 0.0f;
    for (std::size_t k = 0; k < 3; ++k) {
        const float outside = std::max({box.low[k] - at[k], at[k] - box.high[k], 0.0f});
        d2 += outside * outside;
    }
    return !(d2 > reach * 1.001f + 1.0f);
}

// The lights that may light the item's points, in their order. Kept by the calling thread so that
// this allocates nothing once it has held the most lights.
std::span<const PreparedLight> itemLights(std::span<const SceneLight> lights, const SceneDrawItem& item)
{
    thread_local std::vector<PreparedLight> prepared;
    prepared.clear();
    if (lights.empty())
        return prepared;
    const Box box = lightMeasuringBox(item);
    for (const SceneLight& light : lights) {
        const float r2 = light.radius * light.radius;
        if (!(r2 > 0.0f))
            continue; // a light of no radius lights nothing
        const float reach = r2 + kLightReachMargin;
        if (!mayReach(box, light, reach))
            continue;
        const auto four = [](float v) { return Lanes{v, v, v, v}; };
        PreparedLight& p = prepared.emplace_back();
        p.x = four(light.x);
        p.y = four(light.y);
        p.z = four(light.z);
        p.red = four(light.red);
        p.green = four(light.green);
        p.blue = four(light.blue);
        p.reach = four(reach);
        p.r2 = four(r2);
        p.twoOverR2 = four(2.0f / r2);
        const float inner2 = light.innerRadius * light.innerRadius;
        p.inner2 = four(inner2);
        p.outerScale = four(1.0f / std::max(1.0f, r2 - inner2));
        p.hasInner = light.innerRadius > 0.0f;
    }
    return prepared;
}

// The sums of the item's lights at four places (`at`) for four world normals; not clamped. A light
// adds its colour times max(0, s) k / d: s the dot product of the normal and the way to the light,
// d the distance, k the light's weight there; nothing at or past its reach, nothing for a weight
// of 0 or less. The lights are summed in their order.
Vec3x4 sceneLight(std::span<const PreparedLight> lights, const Vec3x4& at, const Vec3x4& normal)
{
    const Float4 zero = scene::zero4();
    const Float4 one = splat(1.0f);
    const Float4 smallest = splat(kSmallestSquare);
    Vec3x4 sum{zero, zero, zero};
    for (const PreparedLight& light : lights) {
        const Vec3x4 way{scene::load(light.x) - at.x, scene::load(light.y) - at.y, scene::load(light.z) - at.z};
        const Float4 d2 = scene::dot4(way, way);
        const Float4 outer = scene::load(light.r2) - d2;
        Float4 k = zero;
        Mask4 lights{};
        if (light.hasInner) {
            k = scene::select(d2 < scene::load(light.inner2), one, outer * scene::load(light.outerScale));
            lights = (d2 < scene::load(light.reach)) & (k > zero);
        } else {
            // A weight above 0 lies within the radius, so within reach.
            k = outer * scene::load(light.twoOverR2);
            lights = k > zero;
        }
        const Float4 facing = scene::max(scene::dot4(way, normal), zero);
        const Float4 amount = scene::keep(lights, facing * (k / scene::sqrt(scene::max(d2, smallest))));
        sum.x = sum.x + amount * scene::load(light.red);
        sum.y = sum.y + amount * scene::load(light.green);
        sum.z = sum.z + amount * scene::load(light.blue);
    }
    return sum;
}

// The light from the camera for four points in camera space: a grey, the same in all three
// channels, brightest where the surface faces the eye.
Float4 cameraLight(const Vec3x4& eye, const Vec3x4& eyeNormal, float strength)
{
    const Float4 distance = scene::sqrt(scene::dot4(eye, eye));
    const Float4 towards = (scene::zero4() - scene::dot4(eyeNormal, eye)) / scene::max(distance, splat(0.001f));
    return scene::max(towards, scene::zero4()) * splat(strength) + splat(kCameraLightFloor);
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
        part.indices.resize(source.indices.size());
        std::transform(source.indices.begin(), source.indices.end(), part.indices.begin(),
                       [offset](std::uint32_t index) { return index + offset; });
        const bool additive = item.additiveAllowed != 0 && (source.flags & 4u) != 0;
        part.additive = additive ? 1 : 0;
        part.fixedColour = item.look.flat;
        part.blend = partBlend(item.look, additive, source.flags);
        part.glass = 0;
    }
}

static_assert(std::is_trivially_copyable_v<ModelPoint> && sizeof(ModelPoint) == 8 * sizeof(float) &&
                  offsetof(ModelPoint, normal) == 3 * sizeof(float) && offsetof(ModelPoint, u) == 6 * sizeof(float),
              "a model point is read as eight floats: place, normal, u, v");
static_assert(std::is_trivially_copyable_v<ModelVertex> && offsetof(ModelVertex, normalX) == 3 * sizeof(float) &&
                  offsetof(ModelVertex, u) == 6 * sizeof(float) && offsetof(ModelVertex, lightR) == 8 * sizeof(float),
              "a model vertex is written as eleven floats");

// A row-major 3 x 3 matrix with every entry in all four lanes.
std::array<Float4, 9> splatMatrix(const Matrix3& m)
{
    std::array<Float4, 9> out{};
    for (std::size_t i = 0; i < 9; ++i)
        out[i] = splat(m[i]);
    return out;
}

Vec3x4 splatVector(const Vec3& v)
{
    return {splat(v[0]), splat(v[1]), splat(v[2])};
}

// What an item's points go through: its placement and the camera's folded into one matrix and
// offset (model space straight to camera space), and its placement alone for the lighting.
struct ItemConversions {
    std::array<Float4, 9> toCamera{};
    Vec3x4 cameraOffset{};
    std::array<Float4, 9> toWorld{};
    Vec3x4 worldOffset{};

    ItemConversions(const SceneDrawItem& item, const CameraSpace& camera)
    {
        const Matrix3& c = camera.rotation;
        const Matrix3& r = item.rotation;
        Matrix3 m{};
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                m[3 * i + k] = (c[i] * r[k] + c[3 + i] * r[3 + k]) + c[6 + i] * r[6 + k];
        toCamera = splatMatrix(m);
        cameraOffset = splatVector(camera.point({item.translation[0], item.translation[1], item.translation[2]}));
        toWorld = splatMatrix(item.rotation);
        worldOffset = splatVector({item.translation[0], item.translation[1], item.translation[2]});
    }
};

// The item's points as vertices in camera space with their colours, four at a time; a last group
// of fewer than four repeats its first point in the empty lanes and writes only its own.
void appendItemVertices(SceneDrawList& list, const SceneDrawItem& item, const CameraSpace& camera,
                        std::span<const SceneLight> sceneLights)
{
    const bool flat = item.look.flat != 0;
    const bool litByScene = !flat && item.lighting < 0.0f;
    const std::span<const PreparedLight> lights =
        litByScene ? itemLights(sceneLights, item) : std::span<const PreparedLight>{};
    const std::size_t count = item.points.size();
    const std::size_t first = list.vertices.size();
    list.vertices.resize(first + count);
    if (count == 0)
        return;
    ModelVertex* out = list.vertices.data() + first;
    const ItemConversions conversions(item, camera);
    const Vec3 flatColour{item.look.red / 255.0f, item.look.green / 255.0f, item.look.blue / 255.0f};
    const std::size_t pivots = item.pointPivots.size() / 3;
    for (std::size_t j = 0; j < count; j += 4) {
        const std::size_t n = std::min<std::size_t>(4, count - j);
        // Rows of four floats: place and normal x, then normal y and z, u, v.
        std::array<Float4, 8> rows{};
        for (std::size_t i = 0; i < 4; ++i) {
            float raw[8];
            std::memcpy(raw, &item.points[j + (i < n ? i : 0)], sizeof raw);
            rows[i] = scene::load(raw);
            rows[4 + i] = scene::load(raw + 4);
        }
        scene::transpose(rows[0], rows[1], rows[2], rows[3]);
        scene::transpose(rows[4], rows[5], rows[6], rows[7]);
        const Vec3x4 position{rows[0], rows[1], rows[2]};
        const Vec3x4 normal{rows[3], rows[4], rows[5]};
        const Vec3x4 eye = scene::rotate4(conversions.toCamera, position) + conversions.cameraOffset;
        const Vec3x4 eyeNormal = scene::rotate4(conversions.toCamera, normal);

        Vec3x4 colour{splat(flatColour[0]), splat(flatColour[1]), splat(flatColour[2])};
        if (litByScene) {
            if (lights.empty()) {
                colour = {scene::zero4(), scene::zero4(), scene::zero4()};
            } else {
                // A point is lit where the bone that moves it is, when the item says where that is.
                Vec3x4 source = position;
                if (j < pivots) {
                    Lanes x{};
                    Lanes y{};
                    Lanes z{};
                    scene::store(x, position.x);
                    scene::store(y, position.y);
                    scene::store(z, position.z);
                    for (std::size_t i = 0; i < n && j + i < pivots; ++i) {
                        const float* pivot = &item.pointPivots[3 * (j + i)];
                        x[i] = pivot[0];
                        y[i] = pivot[1];
                        z[i] = pivot[2];
                    }
                    source = {scene::load(x), scene::load(y), scene::load(z)};
                }
                const Vec3x4 at = scene::rotate4(conversions.toWorld, source) + conversions.worldOffset;
                colour = sceneLight(lights, at, scene::rotate4(conversions.toWorld, normal));
            }
        } else if (!flat) {
            const Float4 grey = cameraLight(eye, eyeNormal, item.lighting);
            colour = {grey, grey, grey};
        }

        // Back to one vertex a row: place and normal x; normal y and z, u, v; the colour. Each row
        // is written straight into the vertex's bytes.
        std::array<Float4, 12> out4{eye.x,    eye.y,    eye.z,    eyeNormal.x, eyeNormal.y,     eyeNormal.z,
                                    rows[6],  rows[7],  colour.x, colour.y,    colour.z,        scene::zero4()};
        scene::transpose(out4[0], out4[1], out4[2], out4[3]);
        scene::transpose(out4[4], out4[5], out4[6], out4[7]);
        scene::transpose(out4[8], out4[9], out4[10], out4[11]);
        for (std::size_t i = 0; i < n; ++i) {
            auto* bytes = reinterpret_cast<unsigned char*>(&out[j + i]);
            Lanes row{};
            scene::store(row, out4[i]);
            std::memcpy(bytes, row.data(), 4 * sizeof(float));
            scene::store(row, out4[4 + i]);
            std::memcpy(bytes + 4 * sizeof(float), row.data(), 4 * sizeof(float));
            scene::store(row, out4[8 + i]);
            std::memcpy(bytes + 8 * sizeof(float), row.data(), 3 * sizeof(float));
        }
    }
}

// Every vertex and part made so far once more, moved through the view matrix and drawn as glass.
// A camera-space point goes back into the world, through the matrix and into camera space again:
// one matrix and an offset, worked out once.
void appendGlassCopy(SceneDrawList& list, const CameraView& view)
{
    const std::size_t vertexCount = list.vertices.size();
    const std::size_t partCount = list.partCount;
    if (vertexCount * 2 > std::numeric_limits<std::uint32_t>::max())
        return;
    const CameraSpace camera(view);
    const scene::ViewMatrix matrix(view);
    Matrix3 through{}; // camera space to camera space, column k the image of axis k
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3 axis{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
        const Vec3 image = camera.direction(matrix.turn(rotate(camera.rotation, axis)));
        for (std::size_t i = 0; i < 3; ++i)
            through[3 * i + k] = image[i];
    }
    const Vec3 shift = camera.point(matrix.apply(camera.position));
    list.vertices.resize(2 * vertexCount);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        ModelVertex& copy = list.vertices[vertexCount + i];
        copy = list.vertices[i];
        const Vec3 place = rotate(through, {copy.x, copy.y, copy.z});
        const Vec3 normal = rotate(through, {copy.normalX, copy.normalY, copy.normalZ});
        copy.x = place[0] + shift[0];
        copy.y = place[1] + shift[1];
        copy.z = place[2] + shift[2];
        copy.normalX = normal[0];
        copy.normalY = normal[1];
        copy.normalZ = normal[2];
    }
    const auto offset = static_cast<std::uint32_t>(vertexCount);
    for (std::size_t p = 0; p < partCount; ++p) {
        ModelPart& copy = nextPart(list);
        const ModelPart& source = list.parts[p];
        copy.texture = source.texture;
        copy.indices.resize(source.indices.size());
        std::transform(source.indices.begin(), source.indices.end(), copy.indices.begin(),
                       [offset](std::uint32_t index) { return index + offset; });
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
        takeShadowPolygons(shadowPolygons, kProjectedShadowStrength);
        setShadowVolumes({});
    } else {
        setShadowPolygons({}, 0.0f);
        buildShadowVolumes(used(), view, lit, shadowVolumes);
        takeShadowVolumes(shadowVolumes);
    }

    vertices.clear();
    partCount = 0;
    const CameraSpace camera(view);
    for (const SceneDrawItem& item : used()) {
        const std::size_t base = vertices.size();
        appendItemVertices(*this, item, camera, lights);
        appendItemParts(*this, item, base);
    }
    if (view.hasGlass)
        appendGlassCopy(*this, view);
    takeModelGeometry(vertices, usedParts());
}

} // namespace duskward
