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
// On processors with eight-wide float sums (AVX, found out at run time) they are taken eight at a
// time, with the very same rounding. The lights are measured in camera space: the lights' places
// are taken there once a frame, and the points and normals are there already.
//
// In a view with a view matrix (a mirror or a pane of glass the camera looks through) the whole
// frame is drawn a second time, each vertex moved through that matrix and each part flagged as
// glass, which the renderer draws only inside the glass rectangle.
#include "render/scene_draw_list.h"

#include "render/float4.h"
#include "render/float8.h"
#include "render/scene_maths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(DUSKWARD_FLOAT8_AVX)
#define DUSKWARD_SCENE_AVX 1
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
using scene::Lanes;
using scene::Mask4;
using scene::place;
using scene::rotate;
using scene::splat;
using scene::splatMatrix;
using scene::splatVector;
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

// The world box that holds every place where the item's points are lit.
struct Box {
    Vec3 low{};
    Vec3 high{};
};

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

// The lights that may light places in the box, in their order. Kept by the calling thread so
// that this allocates nothing once it has held the most lights.
std::span<const PreparedLight> itemLights(std::span<const SceneLight> lights, const Box& box)
{
    thread_local std::vector<PreparedLight> prepared;
    prepared.clear();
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
    // The part's indices keep their room and their old values: whoever takes the part sizes them
    // and writes every one, so that a part of the same size as before is not filled first.
    return list.parts[list.partCount++];
}

// A limit that every 32-bit index is below.
constexpr std::uint64_t kAnyIndex = std::uint64_t{1} << 32;

// to[k] = from[k] + offset for k < n; whether every from[k] is below `limit`.
bool moveIndices(const std::uint32_t* from, std::uint32_t* to, std::size_t n, std::uint32_t offset,
                 std::uint64_t limit)
{
    if (limit == 0)
        return n == 0;
    const auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(limit - 1, 0xFFFFFFFFu));
    std::size_t k = 0;
    bool inside = true;
#if defined(DUSKWARD_FLOAT4_SSE2)
    // Four at a time; the unsigned comparison is a signed one of the values with their top bit
    // flipped.
    const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
    const __m128i highest = _mm_xor_si128(_mm_set1_epi32(static_cast<int>(last)), flip);
    const __m128i add = _mm_set1_epi32(static_cast<int>(offset));
    __m128i beyond = _mm_setzero_si128();
    for (; k + 4 <= n; k += 4) {
        const __m128i index = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(index, flip), highest));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_add_epi32(index, add));
    }
    inside = _mm_movemask_epi8(beyond) == 0;
#endif
    std::uint32_t largest = 0;
    for (; k < n; ++k) {
        largest = std::max(largest, from[k]);
        to[k] = from[k] + offset;
    }
    return inside && largest <= last;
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

// A part is handed over only when every index names one of the item's own points (else it would
// draw another item's vertices) and its vertices, from `base` on, can be named by 32-bit indices.
// The indices are moved by `base` and checked in one pass; a part that fails is taken back.
void appendItemParts(SceneDrawList& list, const SceneDrawItem& item, std::size_t base)
{
    const std::size_t pointCount = item.points.size();
    if (item.model == nullptr || std::uint64_t{base} + pointCount > std::numeric_limits<std::uint32_t>::max())
        return;
    const auto offset = static_cast<std::uint32_t>(base);
    for (const MeshPart& source : item.model->parts) {
        ModelPart& part = nextPart(list);
        part.indices.resize(source.indices.size());
        if (!moveIndices(source.indices.data(), part.indices.data(), source.indices.size(), offset, pointCount)) {
            --list.partCount;
            continue;
        }
        part.texture = source.texture < 0
                           ? -1
                           : static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                 std::int64_t{source.texture} + item.textureBase,
                                 std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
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

// What an item's points go through: its placement and the camera's folded into one matrix and
// offset, model space straight to camera space.
struct ItemConversions {
    std::array<Float4, 9> toCamera{};
    Vec3x4 cameraOffset{};

    ItemConversions(const SceneDrawItem& item, const CameraSpace& camera)
    {
        toCamera = splatMatrix(camera.after(item.rotation));
        cameraOffset = splatVector(camera.point({item.translation[0], item.translation[1], item.translation[2]}));
    }
};

// In a view with a view matrix, where the glass copy of the frame's vertices goes and how a vertex
// gets there: from camera space back into the world, through the matrix and into camera space
// again, as one matrix and an offset worked out once.
struct GlassCopy {
    Matrix3 through{}; // camera space to camera space, column k the image of axis k
    Vec3 shift{};
    std::size_t offset = 0; // the copy of vertex i is vertex offset + i

    GlassCopy(const CameraView& view, std::size_t copyOffset) : offset(copyOffset)
    {
        const CameraSpace camera(view);
        const scene::ViewMatrix matrix(view);
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec3 axis{k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f};
            const Vec3 image = camera.direction(matrix.turn(rotate(camera.rotation, axis)));
            for (std::size_t i = 0; i < 3; ++i)
                through[3 * i + k] = image[i];
        }
        shift = camera.point(matrix.apply(camera.position));
    }
};

// Four points of an item on their way to vertices: their camera-space places and normals, their
// u and v, and, for an item lit at its bones, where the scene lights them (camera space).
// Not cleared when made: takeFour sets every member it is asked for.
struct FourPoints {
    Vec3x4 eye;
    Vec3x4 eyeNormal;
    Float4 u;
    Float4 v;
    Vec3x4 at; // only for points lit by the scene at a pivot
};

// The pivots of points j .. j + n - 1 as x, y and z columns; empty lanes and points past the
// pivots keep the points' own places.
Vec3x4 pivotsOfFour(const SceneDrawItem& item, std::size_t j, std::size_t n, const Vec3x4& position)
{
    const std::size_t pivots = item.pointPivots.size() / 3;
    const float* pivot = item.pointPivots.data() + 3 * j;
    if (n == 4 && j + 4 < pivots) {
        // Four rows of four floats, each a pivot and the next one's x (unused); the pivot after
        // the fourth exists, so the last row stays inside the list.
        Float4 x = scene::load(pivot);
        Float4 y = scene::load(pivot + 3);
        Float4 z = scene::load(pivot + 6);
        Float4 unused = scene::load(pivot + 9);
        scene::transpose(x, y, z, unused);
        return {x, y, z};
    }
    Lanes x{};
    Lanes y{};
    Lanes z{};
    scene::store(x, position.x);
    scene::store(y, position.y);
    scene::store(z, position.z);
    for (std::size_t i = 0; i < n && j + i < pivots; ++i) {
        x[i] = pivot[3 * i];
        y[i] = pivot[3 * i + 1];
        z[i] = pivot[3 * i + 2];
    }
    return {scene::load(x), scene::load(y), scene::load(z)};
}

// Points j .. j + n - 1 (n from 1 to 4) of the item; empty lanes repeat point j. `atPivots`: the
// item is lit by the scene and j is below its pivot count.
FourPoints takeFour(const SceneDrawItem& item, const ItemConversions& conversions, std::size_t j, std::size_t n,
                    bool atPivots)
{
    // Rows of four floats: place and normal x, then normal y and z, u, v.
    std::array<Float4, 8> rows; // every row is loaded below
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
    FourPoints four;
    four.eye = scene::rotate4(conversions.toCamera, position) + conversions.cameraOffset;
    four.eyeNormal = scene::rotate4(conversions.toCamera, normal);
    four.u = rows[6];
    four.v = rows[7];
    // A point is lit where the bone that moves it is, when the item says where that is.
    if (atPivots)
        four.at = scene::rotate4(conversions.toCamera, pivotsOfFour(item, j, n, position)) + conversions.cameraOffset;
    return four;
}

// The four vertices' bytes, n of them, from `out` on: place and normal x; normal y and z, u, v;
// the colour. The columns are turned back into one vertex a row and each row is written straight
// into the vertex, the colour as four floats whose last one the next vertex then writes over;
// `lastIsEnd`: vertex n - 1 is the last one to be written here, whose colour is written as three.
void putFour(ModelVertex* out, std::size_t n, bool lastIsEnd, const FourPoints& four, const Vec3x4& colour)
{
    std::array<Float4, 12> rows{four.eye.x,       four.eye.y, four.eye.z, four.eyeNormal.x,
                                four.eyeNormal.y, four.eyeNormal.z, four.u, four.v,
                                colour.x,         colour.y,   colour.z,   scene::zero4()};
    scene::transpose(rows[0], rows[1], rows[2], rows[3]);
    scene::transpose(rows[4], rows[5], rows[6], rows[7]);
    scene::transpose(rows[8], rows[9], rows[10], rows[11]);
    static_assert(sizeof(ModelVertex) == 11 * sizeof(float));
    float* const first = reinterpret_cast<float*>(out);
    for (std::size_t i = 0; i < n; ++i) {
        float* at = first + 11 * i;
        scene::store(at, rows[i]);
        scene::store(at + 4, rows[4 + i]);
        if (i + 1 < n || !lastIsEnd) {
            scene::store(at + 8, rows[8 + i]);
        } else {
            Lanes colourRow{};
            scene::store(colourRow, rows[8 + i]);
            std::memcpy(at + 8, colourRow.data(), 3 * sizeof(float));
        }
    }
}

// The lights of the scene that may reach an item whose points are lit inside the box of the lanes
// of `low` and `high` (x, y and z lanes, `lanes` of each, one after the other).
std::span<const PreparedLight> lightsReaching(std::span<const SceneLight> lights, const float* low,
                                              const float* high, std::size_t lanes)
{
    Box box;
    for (std::size_t k = 0; k < 3; ++k) {
        box.low[k] = *std::min_element(low + k * lanes, low + (k + 1) * lanes);
        box.high[k] = *std::max_element(high + k * lanes, high + (k + 1) * lanes);
    }
    return itemLights(lights, box);
}

// The item's points as vertices in camera space with their colours, from `out` on, four at a
// time. `lights` are the scene lights with their places in camera space, where the points are lit
// (the camera's turn keeps lengths and angles, so the distances and facings are those of the
// world). The points are taken four at a time (a last four of fewer points repeats its first point
// in the empty lanes and writes only its own) into a list kept by the calling thread, which also
// gives the box of the places where they are lit; the lights that cannot reach that box are left
// out. `lastItem`: nothing is written after this item's vertices (in either copy); `glass`: the
// glass copy, written beside the vertices, when there is one.
void putItemVerticesByFour(ModelVertex* out, const SceneDrawItem& item, const CameraSpace& camera,
                           std::span<const SceneLight> lights, bool lastItem, const GlassCopy* glass)
{
    const std::size_t count = item.points.size();
    if (count == 0)
        return;
    const bool flat = item.look.flat != 0;
    const bool litByScene = !flat && item.lighting < 0.0f;
    const std::size_t pivots = litByScene ? item.pointPivots.size() / 3 : 0;
    const ItemConversions conversions(item, camera);
    const std::size_t groups = (count + 3) / 4;
    thread_local std::vector<FourPoints> taken;
    if (taken.size() < groups)
        taken.resize(groups);
    // Where each four is lit: at its pivots or where the points are.
    const auto litAt = [&](std::size_t g) -> const Vec3x4& { return 4 * g < pivots ? taken[g].at : taken[g].eye; };
    Vec3x4 low{splat(std::numeric_limits<float>::max()), splat(std::numeric_limits<float>::max()),
               splat(std::numeric_limits<float>::max())};
    Vec3x4 high{splat(-std::numeric_limits<float>::max()), splat(-std::numeric_limits<float>::max()),
                splat(-std::numeric_limits<float>::max())};
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t j = 4 * g;
        taken[g] = takeFour(item, conversions, j, std::min<std::size_t>(4, count - j), j < pivots);
        if (litByScene) {
            // A place that is not a number is passed over.
            const Vec3x4& at = litAt(g);
            low = {scene::min(at.x, low.x), scene::min(at.y, low.y), scene::min(at.z, low.z)};
            high = {scene::max(at.x, high.x), scene::max(at.y, high.y), scene::max(at.z, high.z)};
        }
    }
    std::span<const PreparedLight> reaching;
    if (litByScene && !lights.empty()) {
        float lows[12];
        float highs[12];
        scene::store(lows, low.x);
        scene::store(lows + 4, low.y);
        scene::store(lows + 8, low.z);
        scene::store(highs, high.x);
        scene::store(highs + 4, high.y);
        scene::store(highs + 8, high.z);
        reaching = lightsReaching(lights, lows, highs, 4);
    }

    const Vec3x4 ownColour{splat(item.look.red / 255.0f), splat(item.look.green / 255.0f),
                           splat(item.look.blue / 255.0f)};
    const std::array<Float4, 9> glassThrough = splatMatrix(glass != nullptr ? glass->through : Matrix3{});
    const Vec3x4 glassShift = splatVector(glass != nullptr ? glass->shift : Vec3{});
    for (std::size_t g = 0; g < groups; ++g) {
        const FourPoints& four = taken[g];
        Vec3x4 colour = ownColour;
        if (litByScene) {
            colour = sceneLight(reaching, litAt(g), four.eyeNormal);
        } else if (!flat) {
            const Float4 grey = cameraLight(four.eye, four.eyeNormal, item.lighting);
            colour = {grey, grey, grey};
        }
        const std::size_t j = 4 * g;
        const std::size_t n = std::min<std::size_t>(4, count - j);
        const bool end = lastItem && j + n == count;
        putFour(out + j, n, end, four, colour);
        if (glass != nullptr) {
            FourPoints moved = four;
            moved.eye = scene::rotate4(glassThrough, four.eye) + glassShift;
            moved.eyeNormal = scene::rotate4(glassThrough, four.eyeNormal);
            putFour(out + glass->offset + j, n, end, moved, colour);
        }
    }
}

#if defined(DUSKWARD_SCENE_AVX)
// The same for processors with eight-wide float sums (AVX, found out at run time): eight points
// at a time, the very same operations in the same order lane by lane, so the same vertices. A
// point's eight floats (place, normal, u, v) are one row of eight; eight rows turned into columns
// give the eight points' x, y, z, ... side by side, and a vertex's first eight floats are the same
// columns turned back.

// Eight points of an item on their way to vertices, as columns: camera-space places and normals,
// u and v, and where the scene lights them when that is at pivots. (Where the file is built without
// AVX a 32-byte vector type is only aligned to 16; the record says its alignment itself.)
struct alignas(32) EightPoints {
    __m256 eye[3];
    __m256 normal[3];
    __m256 u;
    __m256 v;
    __m256 at[3];
};

// m (nine splat entries, row-major) times the columns v, summed as rotate4 sums them.
__attribute__((target("avx"), always_inline)) inline void rotateEight(const __m256* m, const __m256* v, __m256* out)
{
    for (std::size_t r = 0; r < 3; ++r)
        out[r] = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[3 * r], v[0]), _mm256_mul_ps(m[3 * r + 1], v[1])),
                               _mm256_mul_ps(m[3 * r + 2], v[2]));
}

// A vertex's first eight floats from the low or high halves of two rows, then its colour as four
// floats whose last one the next vertex writes over, or as three at the end of the list.
__attribute__((target("avx"), always_inline)) inline void putVertex(float* at, bool upper, __m256 first, __m256 second,
                                                                    __m128 rgb, bool end)
{
    if (upper) {
        _mm_storeu_ps(at, _mm256_extractf128_ps(first, 1));
        _mm_storeu_ps(at + 4, _mm256_extractf128_ps(second, 1));
    } else {
        _mm_storeu_ps(at, _mm256_castps256_ps128(first));
        _mm_storeu_ps(at + 4, _mm256_castps256_ps128(second));
    }
    if (!end) {
        _mm_storeu_ps(at + 8, rgb);
    } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(at + 8), rgb);
        _mm_store_ss(at + 10, _mm_movehl_ps(rgb, rgb));
    }
}

__attribute__((target("avx"))) void putItemVerticesByEight(ModelVertex* out, const SceneDrawItem& item,
                                                            const CameraSpace& camera,
                                                            std::span<const SceneLight> lights, bool lastItem,
                                                            const GlassCopy* glass)
{
    const std::size_t count = item.points.size();
    if (count == 0)
        return;
    const bool flat = item.look.flat != 0;
    const bool litByScene = !flat && item.lighting < 0.0f;
    const std::size_t pivots = litByScene ? item.pointPivots.size() / 3 : 0;
    const Matrix3 toCamera = camera.after(item.rotation);
    const Vec3 offset = camera.point({item.translation[0], item.translation[1], item.translation[2]});
    __m256 m[9];
    for (std::size_t i = 0; i < 9; ++i)
        m[i] = _mm256_set1_ps(toCamera[i]);
    const __m256 shift[3] = {_mm256_set1_ps(offset[0]), _mm256_set1_ps(offset[1]), _mm256_set1_ps(offset[2])};
    const std::size_t groups = (count + 7) / 8;
    thread_local std::vector<EightPoints> taken;
    if (taken.size() < groups)
        taken.resize(groups);
    const auto litAt = [&](std::size_t g) -> const __m256* { return 8 * g < pivots ? taken[g].at : taken[g].eye; };
    __m256 low[3];
    __m256 high[3];
    for (std::size_t k = 0; k < 3; ++k) {
        low[k] = _mm256_set1_ps(std::numeric_limits<float>::max());
        high[k] = _mm256_set1_ps(-std::numeric_limits<float>::max());
    }
    const float* points = reinterpret_cast<const float*>(item.points.data());
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t j = 8 * g;
        const std::size_t n = std::min<std::size_t>(8, count - j);
        // Rows of points i and i + 4: their first four floats (place, normal x), then their last
        // four (normal y and z, u, v).
        __m256 rows[8];
        for (std::size_t i = 0; i < 4; ++i) {
            const float* low = points + 8 * (j + (i < n ? i : 0));
            const float* high = points + 8 * (j + (i + 4 < n ? i + 4 : 0));
            rows[i] = loadHalves(low, high);
            rows[4 + i] = loadHalves(low + 4, high + 4);
        }
        transposeHalves(rows[0], rows[1], rows[2], rows[3]);
        transposeHalves(rows[4], rows[5], rows[6], rows[7]);
        EightPoints& eight = taken[g];
        rotateEight(m, rows, eight.eye);
        for (std::size_t k = 0; k < 3; ++k)
            eight.eye[k] = _mm256_add_ps(eight.eye[k], shift[k]);
        rotateEight(m, rows + 3, eight.normal);
        eight.u = rows[6];
        eight.v = rows[7];
        if (j < pivots) {
            // Each point lit at its pivot while there is one, else where it is.
            alignas(32) float at[3][8];
            for (std::size_t k = 0; k < 3; ++k)
                _mm256_store_ps(at[k], rows[k]);
            const float* pivot = item.pointPivots.data() + 3 * j;
            for (std::size_t i = 0; i < n && j + i < pivots; ++i)
                for (std::size_t k = 0; k < 3; ++k)
                    at[k][i] = pivot[3 * i + k];
            const __m256 source[3] = {_mm256_load_ps(at[0]), _mm256_load_ps(at[1]), _mm256_load_ps(at[2])};
            rotateEight(m, source, eight.at);
            for (std::size_t k = 0; k < 3; ++k)
                eight.at[k] = _mm256_add_ps(eight.at[k], shift[k]);
        }
        if (litByScene) {
            // A place that is not a number is passed over.
            const __m256* at = litAt(g);
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = _mm256_min_ps(at[k], low[k]);
                high[k] = _mm256_max_ps(at[k], high[k]);
            }
        }
    }
    std::span<const PreparedLight> reaching;
    if (litByScene && !lights.empty()) {
        float lows[24];
        float highs[24];
        for (std::size_t k = 0; k < 3; ++k) {
            _mm256_storeu_ps(lows + 8 * k, low[k]);
            _mm256_storeu_ps(highs + 8 * k, high[k]);
        }
        reaching = lightsReaching(lights, lows, highs, 8);
    }

    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 smallest = _mm256_set1_ps(kSmallestSquare);
    const __m256 own[3] = {_mm256_set1_ps(item.look.red / 255.0f), _mm256_set1_ps(item.look.green / 255.0f),
                           _mm256_set1_ps(item.look.blue / 255.0f)};
    __m256 glassThrough[9];
    __m256 glassShift[3];
    for (std::size_t i = 0; i < 9; ++i)
        glassThrough[i] = _mm256_set1_ps(glass != nullptr ? glass->through[i] : 0.0f);
    for (std::size_t k = 0; k < 3; ++k)
        glassShift[k] = _mm256_set1_ps(glass != nullptr ? glass->shift[k] : 0.0f);
    float* const first = reinterpret_cast<float*>(out);
    for (std::size_t g = 0; g < groups; ++g) {
        const EightPoints& eight = taken[g];
        const __m256* nrm = eight.normal;
        __m256 colour[3] = {own[0], own[1], own[2]};
        if (litByScene) {
            // sceneLight, eight wide.
            const __m256* at = litAt(g);
            colour[0] = colour[1] = colour[2] = zero;
            for (const PreparedLight& light : reaching) {
                const __m256 dx = _mm256_sub_ps(_mm256_broadcast_ss(light.x.data()), at[0]);
                const __m256 dy = _mm256_sub_ps(_mm256_broadcast_ss(light.y.data()), at[1]);
                const __m256 dz = _mm256_sub_ps(_mm256_broadcast_ss(light.z.data()), at[2]);
                const __m256 d2 =
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
                const __m256 outer = _mm256_sub_ps(_mm256_broadcast_ss(light.r2.data()), d2);
                __m256 k = zero;
                __m256 lit = zero;
                if (light.hasInner) {
                    const __m256 inside = _mm256_cmp_ps(d2, _mm256_broadcast_ss(light.inner2.data()), _CMP_LT_OS);
                    const __m256 scaled = _mm256_mul_ps(outer, _mm256_broadcast_ss(light.outerScale.data()));
                    k = _mm256_or_ps(_mm256_and_ps(inside, one), _mm256_andnot_ps(inside, scaled));
                    lit = _mm256_and_ps(_mm256_cmp_ps(d2, _mm256_broadcast_ss(light.reach.data()), _CMP_LT_OS),
                                        _mm256_cmp_ps(k, zero, _CMP_GT_OS));
                } else {
                    k = _mm256_mul_ps(outer, _mm256_broadcast_ss(light.twoOverR2.data()));
                    lit = _mm256_cmp_ps(k, zero, _CMP_GT_OS);
                }
                const __m256 facing = _mm256_max_ps(
                    _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, nrm[0]), _mm256_mul_ps(dy, nrm[1])),
                                  _mm256_mul_ps(dz, nrm[2])),
                    zero);
                const __m256 share = _mm256_div_ps(k, _mm256_sqrt_ps(_mm256_max_ps(d2, smallest)));
                const __m256 amount = _mm256_and_ps(lit, _mm256_mul_ps(facing, share));
                colour[0] = _mm256_add_ps(colour[0], _mm256_mul_ps(amount, _mm256_broadcast_ss(light.red.data())));
                colour[1] = _mm256_add_ps(colour[1], _mm256_mul_ps(amount, _mm256_broadcast_ss(light.green.data())));
                colour[2] = _mm256_add_ps(colour[2], _mm256_mul_ps(amount, _mm256_broadcast_ss(light.blue.data())));
            }
        } else if (!flat) {
            // cameraLight, eight wide.
            const __m256* e = eight.eye;
            const __m256 eyeSquare =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e[0], e[0]), _mm256_mul_ps(e[1], e[1])), _mm256_mul_ps(e[2], e[2]));
            const __m256 facing =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nrm[0], e[0]), _mm256_mul_ps(nrm[1], e[1])), _mm256_mul_ps(nrm[2], e[2]));
            const __m256 towards = _mm256_div_ps(_mm256_sub_ps(zero, facing),
                                                 _mm256_max_ps(_mm256_sqrt_ps(eyeSquare), _mm256_set1_ps(0.001f)));
            const __m256 grey = _mm256_add_ps(_mm256_mul_ps(_mm256_max_ps(towards, zero), _mm256_set1_ps(item.lighting)),
                                              _mm256_set1_ps(kCameraLightFloor));
            colour[0] = colour[1] = colour[2] = grey;
        }

        // Each vertex's four floats of place and normal x, of normal y and z, u and v, and of its
        // colour (its last float written over by the next vertex), as rows of vertices i and i + 4;
        // the very last vertex of each copy writes its colour as three floats.
        __m256 rows[12] = {eight.eye[0], eight.eye[1], eight.eye[2], nrm[0], nrm[1], nrm[2],
                           eight.u,      eight.v,      colour[0],    colour[1], colour[2], zero};
        transposeHalves(rows[0], rows[1], rows[2], rows[3]);
        transposeHalves(rows[4], rows[5], rows[6], rows[7]);
        transposeHalves(rows[8], rows[9], rows[10], rows[11]);
        __m256 glassRows[8];
        if (glass != nullptr) {
            rotateEight(glassThrough, eight.eye, glassRows);
            for (std::size_t k = 0; k < 3; ++k)
                glassRows[k] = _mm256_add_ps(glassRows[k], glassShift[k]);
            rotateEight(glassThrough, nrm, glassRows + 3);
            glassRows[6] = eight.u;
            glassRows[7] = eight.v;
            transposeHalves(glassRows[0], glassRows[1], glassRows[2], glassRows[3]);
            transposeHalves(glassRows[4], glassRows[5], glassRows[6], glassRows[7]);
        }
        const std::size_t j = 8 * g;
        const std::size_t n = std::min<std::size_t>(8, count - j);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t r = i & 3;
            const bool upper = i >= 4;
            const __m128 rgb = upper ? _mm256_extractf128_ps(rows[8 + r], 1) : _mm256_castps256_ps128(rows[8 + r]);
            const bool end = i + 1 == n && lastItem && j + n == count;
            putVertex(first + 11 * (j + i), upper, rows[r], rows[4 + r], rgb, end);
            if (glass != nullptr)
                putVertex(first + 11 * (glass->offset + j + i), upper, glassRows[r], glassRows[4 + r], rgb, end);
        }
    }
}

#endif

using ItemVertices = void (*)(ModelVertex*, const SceneDrawItem&, const CameraSpace&, std::span<const SceneLight>,
                              bool, const GlassCopy*);

// Which way the items' vertices are made: eight points at a time where the processor can and it
// is allowed, else four.
std::atomic<ItemVertices>& itemVertices()
{
#if defined(DUSKWARD_SCENE_AVX)
    static std::atomic<ItemVertices> way{processorHasAvx() ? &putItemVerticesByEight : &putItemVerticesByFour};
#else
    static std::atomic<ItemVertices> way{&putItemVerticesByFour};
#endif
    return way;
}

// The scene lights with their places taken into camera space, in a list kept by the calling
// thread.
std::span<const SceneLight> lightsInCameraSpace(std::span<const SceneLight> lights, const CameraSpace& camera)
{
    thread_local std::vector<SceneLight> moved;
    moved.assign(lights.begin(), lights.end());
    for (SceneLight& light : moved) {
        const Vec3 at = camera.point({light.x, light.y, light.z});
        light.x = at[0];
        light.y = at[1];
        light.z = at[2];
    }
    return moved;
}

// Every part made so far again, naming the glass copy of the vertices (`vertexCount` on), drawn as
// glass.
void putGlassParts(SceneDrawList& list, std::size_t vertexCount)
{
    const std::size_t partCount = list.partCount;
    const auto offset = static_cast<std::uint32_t>(vertexCount);
    for (std::size_t p = 0; p < partCount; ++p) {
        ModelPart& copy = nextPart(list);
        const ModelPart& source = list.parts[p];
        copy.texture = source.texture;
        copy.indices.resize(source.indices.size());
        moveIndices(source.indices.data(), copy.indices.data(), source.indices.size(), offset, kAnyIndex);
        copy.additive = source.additive;
        copy.fixedColour = source.fixedColour;
        copy.blend = source.blend;
        copy.glass = 1;
    }
}

} // namespace

bool allowWideSceneVertices(bool allowed)
{
#if defined(DUSKWARD_SCENE_AVX)
    const ItemVertices way = processorHasAvx() && allowed ? &putItemVerticesByEight : &putItemVerticesByFour;
#else
    const ItemVertices way = &putItemVerticesByFour;
#endif
    return itemVertices().exchange(way) != &putItemVerticesByFour;
}

void SceneDrawList::submitModels(const CameraView& view, bool lit, std::span<const SceneLight> lights)
{
    // Each list handed over last frame comes back from the renderer to be written again, so that
    // the same memory is written every frame. The lists are not cleared: each is sized to the
    // frame and written over, so that a list of the same size is not filled with zeros first.
    if (view.hasGlass) {
        takeBackShadowPolygons(shadowPolygons);
        buildProjectedShadows(used(), view, lit, shadowPolygons);
        takeShadowPolygons(shadowPolygons, kProjectedShadowStrength);
        setShadowVolumes({});
    } else {
        setShadowPolygons({}, 0.0f);
        takeBackShadowVolumes(shadowVolumes);
        buildShadowVolumes(used(), view, lit, shadowVolumes);
        takeShadowVolumes(shadowVolumes);
    }

    std::size_t pointCount = 0;
    for (const SceneDrawItem& item : used())
        pointCount += item.points.size();
    // The glass copy needs its vertices named by 32-bit indices too.
    const bool glass = view.hasGlass && pointCount <= std::numeric_limits<std::uint32_t>::max() / 2;
    takeBackModelVertices(vertices);
    vertices.resize(glass ? 2 * pointCount : pointCount);
    partCount = 0;
    const CameraSpace camera(view);
    const std::span<const SceneLight> cameraLights = lightsInCameraSpace(lights, camera);
    const ItemVertices putItemVertices = itemVertices().load(std::memory_order_relaxed);
    const GlassCopy glassCopy(view, pointCount);
    std::size_t base = 0;
    for (const SceneDrawItem& item : used()) {
        base += item.points.size();
        // Whatever follows the item's vertices in either copy is written after them.
        const bool endOfCopy = base == pointCount;
        putItemVertices(vertices.data() + base - item.points.size(), item, camera, cameraLights, endOfCopy,
                        glass ? &glassCopy : nullptr);
        appendItemParts(*this, item, base - item.points.size());
    }
    if (glass)
        putGlassParts(*this, pointCount);
    takeModelGeometry(vertices, parts, partCount);
    partCount = 0;
}

} // namespace duskward
