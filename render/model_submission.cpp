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

#include "render/scene_maths.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <emmintrin.h>
#define DUSKWARD_SCENE_SSE2 1
#endif

namespace duskward {
namespace {

using scene::CameraSpace;
using scene::dot;
using scene::place;
using scene::rotate;
using scene::Vec3;

// The floor of the camera light: 32/255.
constexpr float kCameraLightFloor = 0.1254902f;
// A scene light reaches no point farther than its radius; points within 30 units past it are
// still weighed (and get nothing), the rest are skipped at once.
constexpr float kLightReachMargin = 900.0f;

// An item's scene lights, four to a block, each value of the four side by side, with what every
// point asks of a light worked out once. A block's unused places hold lights that reach nothing.
// Where the processor has four-wide float sums (SSE2, every 64-bit x86), a point weighs the four
// lights of a block at once; elsewhere one after the other, summed in the same order, so that both
// ways give the very same sums.
constexpr std::size_t kLightBlock = 4;
struct LightBlock {
    alignas(16) std::array<float, kLightBlock> x{};
    alignas(16) std::array<float, kLightBlock> y{};
    alignas(16) std::array<float, kLightBlock> z{};
    alignas(16) std::array<float, kLightBlock> red{};
    alignas(16) std::array<float, kLightBlock> green{};
    alignas(16) std::array<float, kLightBlock> blue{};
    // Points at this squared distance or more get nothing.
    alignas(16) std::array<float, kLightBlock> reach{};
    alignas(16) std::array<float, kLightBlock> r2{}; // the radius squared
    // Without an inner radius the weight is (r2 - d2) 2 / r2.
    alignas(16) std::array<float, kLightBlock> twoOverR2{};
    // With one it is 1 inside it, else (r2 - d2) / max(1, r2 - inner2).
    alignas(16) std::array<float, kLightBlock> inner2{};
    alignas(16) std::array<float, kLightBlock> outerScale{};
    alignas(16) std::array<float, kLightBlock> hasInner{}; // 1 with an inner radius, else 0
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

// The lights that may light the item's points, in their order, in blocks. Kept by the calling
// thread so that this allocates nothing once it has held the most lights.
std::span<const LightBlock> itemLights(std::span<const SceneLight> lights, const SceneDrawItem& item)
{
    thread_local std::vector<LightBlock> blocks;
    blocks.clear();
    if (lights.empty())
        return blocks;
    const Box box = lightMeasuringBox(item);
    std::size_t used = kLightBlock;
    for (const SceneLight& light : lights) {
        const float r2 = light.radius * light.radius;
        if (!(r2 > 0.0f))
            continue; // a light of no radius lights nothing
        const float reach = r2 + kLightReachMargin;
        if (!mayReach(box, light, reach))
            continue;
        if (used == kLightBlock) {
            blocks.emplace_back();
            used = 0;
        }
        LightBlock& b = blocks.back();
        const std::size_t i = used++;
        b.x[i] = light.x;
        b.y[i] = light.y;
        b.z[i] = light.z;
        b.red[i] = light.red;
        b.green[i] = light.green;
        b.blue[i] = light.blue;
        b.reach[i] = reach;
        b.r2[i] = r2;
        b.twoOverR2[i] = 2.0f / r2;
        b.inner2[i] = light.innerRadius * light.innerRadius;
        b.outerScale[i] = 1.0f / std::max(1.0f, r2 - b.inner2[i]);
        b.hasInner[i] = light.innerRadius > 0.0f ? 1.0f : 0.0f;
    }
    return blocks;
}

// Where each point of an item lit by the scene is lit and its world normal, and the shares of the
// lights summed per place of the blocks; kept by the calling thread so that lighting allocates
// nothing once it has held the most points.
struct LitPlaces {
    std::vector<Vec3> at;
    std::vector<Vec3> normal;
    struct Shares {
        alignas(16) std::array<float, kLightBlock> red{};
        alignas(16) std::array<float, kLightBlock> green{};
        alignas(16) std::array<float, kLightBlock> blue{};
    };
    std::vector<Shares> shares;
};

LitPlaces& litPlaces()
{
    thread_local LitPlaces places;
    return places;
}

// The sums of the scene lights at the places of `count` points into their vertices' colours; not
// clamped. A light adds its colour times max(0, s k): s the cosine between the normal and the way
// to the light, k its weight at that distance; nothing at or past its reach, nothing for a weight
// of 0 or less. The shares are summed per place of the blocks, block after block, then the four
// places' sums in order. The points are taken one block at a time, so that the sums of many points
// are under way at once.
void lightPoints(std::span<const LightBlock> blocks, LitPlaces& places, std::size_t count, ModelVertex* out)
{
    places.shares.assign(count, LitPlaces::Shares{});
#if defined(DUSKWARD_SCENE_SSE2)
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 smallest = _mm_set1_ps(kSmallestSquare);
    for (const LightBlock& b : blocks) {
        const __m128 x = _mm_load_ps(b.x.data());
        const __m128 y = _mm_load_ps(b.y.data());
        const __m128 z = _mm_load_ps(b.z.data());
        const __m128 r2 = _mm_load_ps(b.r2.data());
        const __m128 inner2 = _mm_load_ps(b.inner2.data());
        const __m128 outerScale = _mm_load_ps(b.outerScale.data());
        const __m128 twoOverR2 = _mm_load_ps(b.twoOverR2.data());
        const __m128 hasInner = _mm_cmpgt_ps(_mm_load_ps(b.hasInner.data()), zero);
        const __m128 reach = _mm_load_ps(b.reach.data());
        for (std::size_t j = 0; j < count; ++j) {
            const Vec3& at = places.at[j];
            const Vec3& normal = places.normal[j];
            const __m128 dx = _mm_sub_ps(x, _mm_set1_ps(at[0]));
            const __m128 dy = _mm_sub_ps(y, _mm_set1_ps(at[1]));
            const __m128 dz = _mm_sub_ps(z, _mm_set1_ps(at[2]));
            const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            const __m128 facing =
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, _mm_set1_ps(normal[0])), _mm_mul_ps(dy, _mm_set1_ps(normal[1]))),
                           _mm_mul_ps(dz, _mm_set1_ps(normal[2])));
            const __m128 outer = _mm_sub_ps(r2, d2);
            const __m128 inside = _mm_cmplt_ps(d2, inner2);
            const __m128 innerWeight =
                _mm_or_ps(_mm_and_ps(inside, one), _mm_andnot_ps(inside, _mm_mul_ps(outer, outerScale)));
            const __m128 plainWeight = _mm_mul_ps(outer, twoOverR2);
            const __m128 k = _mm_or_ps(_mm_and_ps(hasInner, innerWeight), _mm_andnot_ps(hasInner, plainWeight));
            const __m128 lights =
                _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(d2, reach), _mm_cmpgt_ps(facing, zero)), _mm_cmpgt_ps(k, zero));
            const __m128 root = _mm_sqrt_ps(_mm_max_ps(d2, smallest));
            const __m128 amount = _mm_and_ps(lights, _mm_div_ps(_mm_mul_ps(facing, k), root));
            LitPlaces::Shares& sum = places.shares[j];
            _mm_store_ps(sum.red.data(),
                         _mm_add_ps(_mm_load_ps(sum.red.data()), _mm_mul_ps(amount, _mm_load_ps(b.red.data()))));
            _mm_store_ps(sum.green.data(),
                         _mm_add_ps(_mm_load_ps(sum.green.data()), _mm_mul_ps(amount, _mm_load_ps(b.green.data()))));
            _mm_store_ps(sum.blue.data(),
                         _mm_add_ps(_mm_load_ps(sum.blue.data()), _mm_mul_ps(amount, _mm_load_ps(b.blue.data()))));
        }
    }
#else
    for (const LightBlock& b : blocks)
        for (std::size_t j = 0; j < count; ++j) {
            const Vec3& at = places.at[j];
            const Vec3& normal = places.normal[j];
            LitPlaces::Shares& sum = places.shares[j];
            for (std::size_t i = 0; i < kLightBlock; ++i) {
                const float dx = b.x[i] - at[0];
                const float dy = b.y[i] - at[1];
                const float dz = b.z[i] - at[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                const float facing = dx * normal[0] + dy * normal[1] + dz * normal[2];
                const float outer = b.r2[i] - d2;
                const float innerWeight = d2 < b.inner2[i] ? 1.0f : outer * b.outerScale[i];
                const float k = b.hasInner[i] > 0.0f ? innerWeight : outer * b.twoOverR2[i];
                const bool lights = d2 < b.reach[i] && facing > 0.0f && k > 0.0f;
                const float amount = lights ? facing * k / std::sqrt(std::max(d2, kSmallestSquare)) : 0.0f;
                sum.red[i] += amount * b.red[i];
                sum.green[i] += amount * b.green[i];
                sum.blue[i] += amount * b.blue[i];
            }
        }
#endif
    for (std::size_t j = 0; j < count; ++j) {
        const LitPlaces::Shares& sum = places.shares[j];
        out[j].lightR = ((sum.red[0] + sum.red[1]) + sum.red[2]) + sum.red[3];
        out[j].lightG = ((sum.green[0] + sum.green[1]) + sum.green[2]) + sum.green[3];
        out[j].lightB = ((sum.blue[0] + sum.blue[1]) + sum.blue[2]) + sum.blue[3];
    }
}

// The colour of a point that is not lit by the scene lights: a flat item's colour, or the light
// from the camera.
Vec3 ownColour(const SceneDrawItem& item, const Vec3& camera, const Vec3& cameraNormal)
{
    if (item.look.flat != 0)
        return {item.look.red / 255.0f, item.look.green / 255.0f, item.look.blue / 255.0f};
    const float distance = std::sqrt(dot(camera, camera));
    const float facing = std::max(0.0f, -dot(cameraNormal, camera) / std::max(0.001f, distance));
    const float grey = facing * item.lighting + kCameraLightFloor;
    return {grey, grey, grey};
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

// The item's points as vertices in camera space with their colours. The scene lights are summed
// in a pass of their own over the places gathered in the first, which keeps the sums of many
// points under way at once.
void appendItemVertices(SceneDrawList& list, const SceneDrawItem& item, const CameraSpace& camera,
                        std::span<const SceneLight> sceneLights)
{
    const bool litByScene = item.look.flat == 0 && item.lighting < 0.0f;
    const std::span<const LightBlock> lights =
        litByScene ? itemLights(sceneLights, item) : std::span<const LightBlock>{};
    const std::size_t count = item.points.size();
    const std::size_t first = list.vertices.size();
    LitPlaces& places = litPlaces();
    if (!lights.empty()) {
        places.at.resize(count);
        places.normal.resize(count);
    }
    const std::size_t pivots = item.pointPivots.size() / 3;
    for (std::size_t j = 0; j < count; ++j) {
        const ModelPoint& point = item.points[j];
        const Vec3 world = place(item, point.position);
        const Vec3 worldNormal = rotate(item.rotation, point.normal);
        const Vec3 eye = camera.point(world);
        const Vec3 eyeNormal = camera.direction(worldNormal);
        const Vec3 colour = litByScene ? Vec3{} : ownColour(item, eye, eyeNormal);
        list.vertices.push_back({eye[0], eye[1], eye[2], eyeNormal[0], eyeNormal[1], eyeNormal[2], point.u, point.v,
                                 colour[0], colour[1], colour[2]});
        if (litByScene && !lights.empty()) {
            // A point is lit where the bone that moves it is, when the item says where that is.
            places.at[j] = j < pivots ? place(item, {item.pointPivots[3 * j], item.pointPivots[3 * j + 1],
                                                      item.pointPivots[3 * j + 2]})
                                      : world;
            places.normal[j] = worldNormal;
        }
    }
    if (lights.empty())
        return; // black: the vertices were made so
    lightPoints(lights, places, count, list.vertices.data() + first);
}

// Every vertex and part made so far once more, moved through the view matrix and drawn as glass.
void appendGlassCopy(SceneDrawList& list, const CameraView& view)
{
    const std::size_t vertexCount = list.vertices.size();
    const std::size_t partCount = list.partCount;
    if (vertexCount * 2 > std::numeric_limits<std::uint32_t>::max())
        return;
    const CameraSpace camera(view);
    const scene::ViewMatrix matrix(view);
    for (std::size_t i = 0; i < vertexCount; ++i) {
        ModelVertex copy = list.vertices[i];
        const Vec3 place = camera.point(matrix.apply(camera.toWorld({copy.x, copy.y, copy.z})));
        const Vec3 turned = matrix.turn(rotate(camera.rotation, {copy.normalX, copy.normalY, copy.normalZ}));
        const Vec3 normal = camera.direction(turned);
        copy.x = place[0];
        copy.y = place[1];
        copy.z = place[2];
        copy.normalX = normal[0];
        copy.normalY = normal[1];
        copy.normalZ = normal[2];
        list.vertices.push_back(copy);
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
        setShadowPolygons(shadowPolygons, kProjectedShadowStrength);
        setShadowVolumes({});
    } else {
        setShadowPolygons({}, 0.0f);
        buildShadowVolumes(used(), view, lit, shadowVolumes);
        setShadowVolumes(shadowVolumes);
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
    setModelGeometry(vertices, usedParts());
}

} // namespace duskward
