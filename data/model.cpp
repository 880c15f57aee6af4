// The object reader of G3DB chunks and the placement of a model's points and shadow vertices.
#include "data/model.h"

#include "common/files.h"
#include "data/chunk.h"
#include "data/data_path.h"
#include "data/decode_budget.h"
#include "data/level_file.h"
#include "data/texture.h"

#include <algorithm>
#include <cstddef>
#include <compare>
#include <map>
#include <utility>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <emmintrin.h>
#define DUSKWARD_MODEL_SSE2 1
#if defined(__GNUC__)
#include <immintrin.h>
#define DUSKWARD_MODEL_AVX 1
#endif
#endif

namespace duskward {

namespace {

// The 112-byte object record (body offsets of the tables; all u32).
constexpr std::uint64_t kObjectRecordSize = 112;
constexpr std::uint64_t kBoneCountAt = 0;
constexpr std::uint64_t kStripCountAt = 4;
constexpr std::uint64_t kStripIndexCountAt = 8;
constexpr std::uint64_t kPointCountAt = 12;
constexpr std::uint64_t kPartCountAt = 16;
constexpr std::uint64_t kTextureCountAt = 20;
constexpr std::uint64_t kBoneTableAt = 24;
constexpr std::uint64_t kStripTableAt = 36;
constexpr std::uint64_t kStripIndicesAt = 40;
constexpr std::uint64_t kPointTableAt = 44;
constexpr std::uint64_t kPartTableAt = 48;
constexpr std::uint64_t kTextureTableAt = 52;
constexpr std::uint64_t kMainWordsEnd = 56; // the words 0 to 52 must fit
constexpr std::uint64_t kShadowBoneCountAt = 56;
constexpr std::uint64_t kShadowVertexCountAt = 60;
constexpr std::uint64_t kShadowFaceCountAt = 64;
constexpr std::uint64_t kShadowRangeTableAt = 76;
constexpr std::uint64_t kShadowVertexTableAt = 80;
constexpr std::uint64_t kShadowFaceTableAt = 84;
constexpr std::uint64_t kShadowNeighbourTableAt = 88;
constexpr std::uint64_t kShadowWordsEnd = 92; // the words 56 to 88 must fit
constexpr std::uint64_t kAnimationBlockAt = 108;

constexpr std::uint64_t kBoneRecordSize = 36;
constexpr std::uint64_t kPointRecordSize = 32;
constexpr std::uint64_t kPartRecordSize = 8;
constexpr std::uint64_t kStripRecordSize = 12;
constexpr std::uint64_t kTriangleSize = 12; // three u32 indices, in the file's vectors and in ours
constexpr std::uint64_t kShadowRecordSize = 12;
// The shadow bone records are laid out like bones; their words at 28 and 32 are the range.
constexpr std::uint64_t kShadowRangeFirstAt = 28;
constexpr std::uint64_t kShadowRangeEndAt = 32;

std::array<float, 3> readFloat3(ByteReader& r, std::uint64_t at)
{
    return {r.readF32At(at), r.readF32At(at + 4), r.readF32At(at + 8)};
}

ModelBone readBone(ByteReader& r, std::uint64_t at)
{
    ModelBone bone;
    bone.translation = readFloat3(r, at);
    bone.pivot = readFloat3(r, at + 12);
    bone.parent = r.readI32At(at + 24);
    bone.firstPoint = r.readU32At(at + 28);
    bone.endPoint = r.readU32At(at + 32);
    return bone;
}

ModelPoint readPoint(ByteReader& r, std::uint64_t at)
{
    ModelPoint point;
    point.position = readFloat3(r, at);
    point.normal = readFloat3(r, at + 12);
    point.u = r.readF32At(at + 24);
    point.v = r.readF32At(at + 28);
    return point;
}

// What a texture entry's picture is decoded from: its data offset, width, height and the flag
// bits that the decoder reads. Entries with the same source give the same picture.
struct TextureSource {
    std::uint64_t dataOffset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t kind = 0;

    auto operator<=>(const TextureSource&) const = default;
};

// The pictures decoded so far from one file, by source.
using TextureCache = std::map<TextureSource, SharedImage>;

struct ObjectCounts {
    std::uint32_t bones, strips, stripIndices, points, parts, textures;
    std::uint64_t boneTable, stripTable, stripIndexTable, pointTable, partTable, textureTable;
};

// The strips unrolled into the parts' triangle lists. A first pass checks every strip record and
// counts the triangles of each part, so that the triangles are paid for (and the lists sized)
// before any is made; the second reads the indices, stopping at the first read that fails.
bool readStrips(ByteReader& body, const ObjectCounts& c, DecodeBudget& budget, Model& out)
{
    std::array<std::uint64_t, kModelMaxParts> triangles{};
    for (std::uint64_t s = 0; s < c.strips; ++s) {
        const std::uint64_t at = c.stripTable + kStripRecordSize * s;
        if (!body.fits(at, kStripRecordSize) || !budget.take(1, kStripRecordSize))
            return false;
        const std::uint32_t part = body.readU32At(at);
        const std::uint64_t first = body.readU32At(at + 4);
        const std::uint64_t count = body.readU32At(at + 8);
        if (part >= c.parts || first + count > c.stripIndices)
            return false;
        if (count >= 3) {
            if (!budget.take(count - 2, kTriangleSize))
                return false;
            triangles[part] += count - 2;
        }
    }
    for (std::uint32_t p = 0; p < c.parts; ++p)
        out.parts[p].indices.reserve(static_cast<std::size_t>(3 * triangles[p]));

    for (std::uint64_t s = 0; s < c.strips && body.ok(); ++s) {
        const std::uint64_t at = c.stripTable + kStripRecordSize * s;
        const std::uint32_t part = body.readU32At(at);
        const std::uint64_t first = body.readU32At(at + 4);
        const std::uint64_t count = body.readU32At(at + 8);
        const auto index = [&](std::uint64_t k) { return body.readU32At(c.stripIndexTable + 4 * (first + k)); };
        std::uint32_t a = index(0);
        std::uint32_t b = index(1);
        auto& indices = out.parts[part].indices;
        // Each step after the first two indices adds (a, b, c); after an odd-numbered step a takes
        // c, after an even-numbered one b does, so A B C D E gives (A B C), (C B D), (C D E).
        for (std::uint64_t k = 2; k < count; ++k) {
            const std::uint32_t next = index(k);
            if (!body.ok())
                return false;
            if (a >= c.points || b >= c.points || next >= c.points)
                return false;
            indices.insert(indices.end(), {a, b, next});
            if (k % 2 == 0)
                a = next;
            else
                b = next;
        }
    }
    return body.ok();
}

// Each entry's picture, decoded the first time the file names its source and shared after that.
bool readTextures(ByteReader& body, const ObjectCounts& c, DecodeBudget& budget, TextureCache& cache, Model& out)
{
    out.textures.resize(c.textures);
    for (std::uint32_t k = 0; k < c.textures; ++k) {
        const std::uint64_t entry = c.textureTable + kModelTextureEntrySize * k;
        // An entry that does not fit keeps the empty source and does not decode (below).
        TextureSource source;
        if (body.fits(entry, kTextureDataOffsetAt + 4)) {
            const std::uint32_t kind =
                body.readU32At(entry + kTextureFlagsAt) & (kTextureFlagRgb565 | kTextureFlagVectorQuantised);
            source = {body.readU32At(entry + kTextureDataOffsetAt), body.readU16At(entry), body.readU16At(entry + 2),
                      kind};
            if (const auto known = cache.find(source); known != cache.end()) {
                out.textures[k] = known->second;
                continue;
            }
        }
        // The side is paid for before decoding; an entry whose side is out of range does not decode.
        RgbaImage picture;
        const std::uint64_t side = source.width;
        if (!budget.take(side * side, 4) || !decodeModelTexture(body, entry, picture))
            return false;
        out.textures[k] = SharedImage(std::move(picture));
        cache.emplace(source, out.textures[k]);
    }
    return true;
}

bool readShadowMesh(ByteReader& body, std::uint64_t record, std::uint32_t pointCount, DecodeBudget& budget,
                    Model& out)
{
    if (!body.fits(record, kShadowWordsEnd))
        return false;
    const std::uint32_t boneCount = body.readU32At(record + kShadowBoneCountAt);
    const std::uint32_t vertexCount = body.readU32At(record + kShadowVertexCountAt);
    const std::uint32_t faceCount = body.readU32At(record + kShadowFaceCountAt);
    const std::uint64_t rangeTable = body.readU32At(record + kShadowRangeTableAt);
    const std::uint64_t vertexTable = body.readU32At(record + kShadowVertexTableAt);
    const std::uint64_t faceTable = body.readU32At(record + kShadowFaceTableAt);
    const std::uint64_t neighbourTable = body.readU32At(record + kShadowNeighbourTableAt);
    if (boneCount == 0)
        return true;
    if (boneCount > kShadowMaxBones || vertexCount > std::uint64_t{pointCount} + kShadowExtraVertices ||
        faceCount > kShadowMaxFaces)
        return false;
    if (!sizeForTable(body, rangeTable, boneCount, kBoneRecordSize, budget, out.vertexRanges) ||
        !sizeForTable(body, vertexTable, vertexCount, kShadowRecordSize, budget, out.vertices) ||
        !sizeForTable(body, faceTable, faceCount, kShadowRecordSize, budget, out.faces) ||
        !sizeForTable(body, neighbourTable, faceCount, kShadowRecordSize, budget, out.faceNeighbours))
        return false;
    for (std::uint64_t i = 0; i < boneCount; ++i) {
        const std::uint64_t at = rangeTable + kBoneRecordSize * i;
        out.vertexRanges[i] = {body.readU32At(at + kShadowRangeFirstAt), body.readU32At(at + kShadowRangeEndAt)};
    }
    for (std::uint64_t i = 0; i < vertexCount; ++i)
        out.vertices[i] = readFloat3(body, vertexTable + kShadowRecordSize * i);
    for (std::uint64_t f = 0; f < faceCount; ++f) {
        for (std::uint64_t e = 0; e < 3; ++e) {
            const std::uint32_t vertex = body.readU32At(faceTable + kShadowRecordSize * f + 4 * e);
            const std::int32_t neighbour = body.readI32At(neighbourTable + kShadowRecordSize * f + 4 * e);
            if (vertex >= vertexCount || neighbour < -1 || neighbour >= static_cast<std::int64_t>(faceCount))
                return false;
            // Below the vertex limit (the points fit in the body), so the index fits an i32.
            out.faces[f][e] = static_cast<std::int32_t>(vertex);
            out.faceNeighbours[f][e] = neighbour;
        }
    }
    return true;
}

// One object from its record at body offset `record`, through its own copy of the body reader.
bool readObject(ByteReader body, std::uint64_t record, std::uint64_t objectTableOffset, DecodeBudget& budget,
                TextureCache& textures, Model& out)
{
    if (!body.fits(record, kMainWordsEnd))
        return false;
    ObjectCounts c{};
    c.bones = body.readU32At(record + kBoneCountAt);
    c.strips = body.readU32At(record + kStripCountAt);
    c.stripIndices = body.readU32At(record + kStripIndexCountAt);
    c.points = body.readU32At(record + kPointCountAt);
    c.parts = body.readU32At(record + kPartCountAt);
    c.textures = body.readU32At(record + kTextureCountAt);
    c.boneTable = body.readU32At(record + kBoneTableAt);
    c.stripTable = body.readU32At(record + kStripTableAt);
    c.stripIndexTable = body.readU32At(record + kStripIndicesAt);
    c.pointTable = body.readU32At(record + kPointTableAt);
    c.partTable = body.readU32At(record + kPartTableAt);
    c.textureTable = body.readU32At(record + kTextureTableAt);
    if (c.bones > kModelMaxBones || c.parts > kModelMaxParts || c.textures > kModelMaxTextures)
        return false;

    if (!sizeForTable(body, c.boneTable, c.bones, kBoneRecordSize, budget, out.bones))
        return false;
    for (std::uint64_t i = 0; i < c.bones; ++i)
        out.bones[i] = readBone(body, c.boneTable + kBoneRecordSize * i);

    if (!sizeForTable(body, c.pointTable, c.points, kPointRecordSize, budget, out.points))
        return false;
    for (std::uint64_t i = 0; i < c.points; ++i)
        out.points[i] = readPoint(body, c.pointTable + kPointRecordSize * i);

    if (!sizeForTable(body, c.partTable, c.parts, kPartRecordSize, budget, out.parts))
        return false;
    for (std::uint64_t i = 0; i < c.parts; ++i) {
        out.parts[i].texture = body.readI32At(c.partTable + kPartRecordSize * i);
        out.parts[i].flags = body.readU32At(c.partTable + kPartRecordSize * i + 4);
    }

    if (!readStrips(body, c, budget, out) || !readTextures(body, c, budget, textures, out) ||
        !readShadowMesh(body, record, c.points, budget, out) || !body.ok())
        return false;

    const std::uint64_t animationBlock = body.readU32At(record + kAnimationBlockAt);
    if (animationBlock == 0)
        return true;
    return readAnimationBlock(body, animationBlock, objectTableOffset, out, budget);
}

// transformPoint, for the loops over a model's points: they hand it a copy of the matrix of their
// own, which no store into a point can change, so the matrix stays in registers.
inline void placePoint(const Matrix4& m, const std::array<float, 3>& position, const std::array<float, 3>& normal,
                       ModelPoint& out)
{
    // Worked four wide (the matrix's rows are four floats; the fourth is thrown away), which the
    // compiler can do in one vector register, each float summed in the same order as alone.
    // Copies first: `position` and `normal` may be `out`'s own.
    const std::array<float, 3> p = position;
    const std::array<float, 3> n = normal;
    std::array<float, 4> placed{};
    std::array<float, 4> turned{};
    for (std::size_t j = 0; j < 4; ++j) {
        placed[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
        turned[j] = n[0] * m[j] + n[1] * m[4 + j] + n[2] * m[8 + j];
    }
    std::copy_n(placed.begin(), 3, out.position.begin());
    std::copy_n(turned.begin(), 3, out.normal.begin());
}

// The loops over a model's points and shadow vertices place them a run at a time (the points or
// vertices of one bone) through placePointRun and placeVertexRun. With SSE2 (every 64-bit x86) a
// run's points go four at a time, or eight where the processor has AVX (chosen at run time), and
// the few left one at a time; elsewhere one at a time through placePoint. Every way sums every
// float in the same order with the same rounding (no fused multiply-add), so the placements are
// the same to the bit whichever way was built or chosen.
#if defined(DUSKWARD_MODEL_SSE2)

static_assert(sizeof(ModelPoint) == 8 * sizeof(float) && offsetof(ModelPoint, normal) == 3 * sizeof(float) &&
                  offsetof(ModelPoint, u) == 6 * sizeof(float) && offsetof(ModelPoint, v) == 7 * sizeof(float),
              "a point is eight floats: position, normal, u, v");

struct PlacingMatrix {
    __m128 rows[4];
};

PlacingMatrix placingMatrix(const Matrix4& m)
{
    return {{_mm_loadu_ps(&m[0]), _mm_loadu_ps(&m[4]), _mm_loadu_ps(&m[8]), _mm_loadu_ps(&m[12])}};
}

template <int lane>
__m128 splat(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(lane, lane, lane, lane));
}

// (x, y, z, 1) times the matrix, summed as placePoint sums: ((x m0 + y m1) + z m2) + m3.
__m128 placeRow(const PlacingMatrix& m, __m128 x, __m128 y, __m128 z)
{
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m.rows[0]), _mm_mul_ps(y, m.rows[1])),
                                  _mm_mul_ps(z, m.rows[2]));
    return _mm_add_ps(sum, m.rows[3]);
}

// A point's position less the pivot (lanes 0 to 2 of `pivot`; lane 3 is never read) placed by
// the matrix, its normal turned, u and v copied. `from` and `to` may be the same point.
inline void placeModelPoint(const PlacingMatrix& m, __m128 pivot, const ModelPoint& from, ModelPoint& to)
{
    const auto* in = reinterpret_cast<const float*>(&from);
    const __m128 a = _mm_loadu_ps(in);     // position, normal x
    const __m128 b = _mm_loadu_ps(in + 4); // normal y and z, u, v
    const __m128 relative = _mm_sub_ps(a, pivot);
    const __m128 placed = placeRow(m, splat<0>(relative), splat<1>(relative), splat<2>(relative));
    const __m128 turned = _mm_add_ps(_mm_add_ps(_mm_mul_ps(splat<3>(a), m.rows[0]), _mm_mul_ps(splat<0>(b), m.rows[1])),
                                     _mm_mul_ps(splat<1>(b), m.rows[2]));
    // (placed 0, placed 1, placed 2, turned 0) and (turned 1, turned 2, u, v).
    const __m128 middle = _mm_shuffle_ps(placed, turned, _MM_SHUFFLE(0, 0, 2, 2));
    auto* out = reinterpret_cast<float*>(&to);
    _mm_storeu_ps(out, _mm_shuffle_ps(placed, middle, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(turned, b, _MM_SHUFFLE(3, 2, 2, 1)));
}

// Three floats placed by the matrix into three floats (exactly three are read and written).
inline void placeVertex(const PlacingMatrix& m, const float* from, float* to)
{
    const __m128 xy = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(from)));
    const __m128 placed = placeRow(m, splat<0>(xy), splat<1>(xy), _mm_set1_ps(from[2]));
    _mm_storel_pi(reinterpret_cast<__m64*>(to), placed);
    _mm_store_ss(to + 2, _mm_movehl_ps(placed, placed));
}

// Four points at a time: the four points' floats taken into four registers of positions x, y, z
// and normals x, y, z (one point a lane), each placed float summed there as placeModelPoint sums
// it, and taken back to points; u and v are carried along where they are.
struct FourPointPlacement {
    __m128 m[15]; // each element of the matrix's rows 0 to 3 (not column 3) in all four lanes
    __m128 pivot[3];
};

inline void placeFourPoints(const FourPointPlacement& f, const float* in, float* out)
{
    // The first halves of points 0 to 3 (position, normal x), turned into x, y, z and normal x.
    __m128 x = _mm_loadu_ps(in);
    __m128 y = _mm_loadu_ps(in + 8);
    __m128 z = _mm_loadu_ps(in + 16);
    __m128 nx = _mm_loadu_ps(in + 24);
    const __m128 b0 = _mm_loadu_ps(in + 4); // normal y and z, u, v of each point
    const __m128 b1 = _mm_loadu_ps(in + 12);
    const __m128 b2 = _mm_loadu_ps(in + 20);
    const __m128 b3 = _mm_loadu_ps(in + 28);
    _MM_TRANSPOSE4_PS(x, y, z, nx);
    const __m128 low = _mm_unpacklo_ps(b0, b1);  // normal y 0 and 1, normal z 0 and 1
    const __m128 high = _mm_unpacklo_ps(b2, b3); // the same of points 2 and 3
    const __m128 ny = _mm_movelh_ps(low, high);
    const __m128 nz = _mm_movehl_ps(high, low);
    x = _mm_sub_ps(x, f.pivot[0]);
    y = _mm_sub_ps(y, f.pivot[1]);
    z = _mm_sub_ps(z, f.pivot[2]);
    const auto place = [&f, x, y, z](int k) {
        return _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, f.m[k]), _mm_mul_ps(y, f.m[4 + k])), _mm_mul_ps(z, f.m[8 + k])),
            f.m[12 + k]);
    };
    const auto turn = [&f, nx, ny, nz](int k) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, f.m[k]), _mm_mul_ps(ny, f.m[4 + k])), _mm_mul_ps(nz, f.m[8 + k]));
    };
    __m128 placedX = place(0);
    __m128 placedY = place(1);
    __m128 placedZ = place(2);
    __m128 turnedX = turn(0);
    const __m128 turnedY = turn(1);
    const __m128 turnedZ = turn(2);
    _MM_TRANSPOSE4_PS(placedX, placedY, placedZ, turnedX); // now the first halves of points 0 to 3
    const __m128 turnedLow = _mm_unpacklo_ps(turnedY, turnedZ);  // normal y, z of points 0 and 1
    const __m128 turnedHigh = _mm_unpackhi_ps(turnedY, turnedZ); // of points 2 and 3
    _mm_storeu_ps(out, placedX);
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(turnedLow, b0, _MM_SHUFFLE(3, 2, 1, 0)));
    _mm_storeu_ps(out + 8, placedY);
    _mm_storeu_ps(out + 12, _mm_shuffle_ps(turnedLow, b1, _MM_SHUFFLE(3, 2, 3, 2)));
    _mm_storeu_ps(out + 16, placedZ);
    _mm_storeu_ps(out + 20, _mm_shuffle_ps(turnedHigh, b2, _MM_SHUFFLE(3, 2, 1, 0)));
    _mm_storeu_ps(out + 24, turnedX);
    _mm_storeu_ps(out + 28, _mm_shuffle_ps(turnedHigh, b3, _MM_SHUFFLE(3, 2, 3, 2)));
}

#if defined(DUSKWARD_MODEL_AVX)

// Half h (0 or 4 floats in) of points i and i + 4 from `in`, in the low and the high half.
__attribute__((target("avx"))) inline __m256 pairOf(const float* in, int i, int h)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(in + 8 * i + h)),
                                _mm_loadu_ps(in + 8 * (i + 4) + h), 1);
}

// pairOf the other way: the low half into points i, the high half into i + 4.
__attribute__((target("avx"))) inline void storePair(float* out, int i, int h, __m256 pair)
{
    _mm_storeu_ps(out + 8 * i + h, _mm256_castps256_ps128(pair));
    _mm_storeu_ps(out + 8 * (i + 4) + h, _mm256_extractf128_ps(pair, 1));
}

// Column k of (x, y, z, 1) times the matrix `m` (16 floats), summed as placeModelPoint sums it.
__attribute__((target("avx"))) inline __m256 placeEight(const float* m, int k, __m256 x, __m256 y, __m256 z)
{
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(x, _mm256_broadcast_ss(m + k)),
                                     _mm256_mul_ps(y, _mm256_broadcast_ss(m + 4 + k)));
    return _mm256_add_ps(_mm256_add_ps(sum, _mm256_mul_ps(z, _mm256_broadcast_ss(m + 8 + k))),
                         _mm256_broadcast_ss(m + 12 + k));
}

// Column k of (x, y, z) times the matrix's rows 0 to 2.
__attribute__((target("avx"))) inline __m256 turnEight(const float* m, int k, __m256 x, __m256 y, __m256 z)
{
    const __m256 sum = _mm256_add_ps(_mm256_mul_ps(x, _mm256_broadcast_ss(m + k)),
                                     _mm256_mul_ps(y, _mm256_broadcast_ss(m + 4 + k)));
    return _mm256_add_ps(sum, _mm256_mul_ps(z, _mm256_broadcast_ss(m + 8 + k)));
}

// Eight points from `in` placed into `out`: placeFourPoints with points 0 to 3 in the low halves
// of the registers and 4 to 7 in the high halves, the same operations in the same order. `m` is
// the matrix (16 floats), `pivot` three floats.
__attribute__((target("avx"))) inline void placeEightPoints(const float* m, const float* pivot, const float* in,
                                                            float* out)
{
    const __m256 pivotX = _mm256_broadcast_ss(pivot);
    const __m256 pivotY = _mm256_broadcast_ss(pivot + 1);
    const __m256 pivotZ = _mm256_broadcast_ss(pivot + 2);
    const __m256 a0 = pairOf(in, 0, 0), a1 = pairOf(in, 1, 0), a2 = pairOf(in, 2, 0), a3 = pairOf(in, 3, 0);
    const __m256 b0 = pairOf(in, 0, 4), b1 = pairOf(in, 1, 4), b2 = pairOf(in, 2, 4), b3 = pairOf(in, 3, 4);
    const __m256 a01 = _mm256_unpacklo_ps(a0, a1), a23 = _mm256_unpacklo_ps(a2, a3);
    const __m256 c01 = _mm256_unpackhi_ps(a0, a1), c23 = _mm256_unpackhi_ps(a2, a3);
    const __m256 x = _mm256_sub_ps(_mm256_shuffle_ps(a01, a23, _MM_SHUFFLE(1, 0, 1, 0)), pivotX);
    const __m256 y = _mm256_sub_ps(_mm256_shuffle_ps(a01, a23, _MM_SHUFFLE(3, 2, 3, 2)), pivotY);
    const __m256 z = _mm256_sub_ps(_mm256_shuffle_ps(c01, c23, _MM_SHUFFLE(1, 0, 1, 0)), pivotZ);
    const __m256 nx = _mm256_shuffle_ps(c01, c23, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 low = _mm256_unpacklo_ps(b0, b1), high = _mm256_unpacklo_ps(b2, b3);
    const __m256 ny = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 nz = _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 placedX = placeEight(m, 0, x, y, z), placedY = placeEight(m, 1, x, y, z);
    const __m256 placedZ = placeEight(m, 2, x, y, z);
    const __m256 turnedX = turnEight(m, 0, nx, ny, nz), turnedY = turnEight(m, 1, nx, ny, nz);
    const __m256 turnedZ = turnEight(m, 2, nx, ny, nz);
    // Back to points: the first halves (position, normal x), then normal y and z with u and v.
    const __m256 xy01 = _mm256_unpacklo_ps(placedX, placedY), zn01 = _mm256_unpacklo_ps(placedZ, turnedX);
    const __m256 xy23 = _mm256_unpackhi_ps(placedX, placedY), zn23 = _mm256_unpackhi_ps(placedZ, turnedX);
    const __m256 turnedLow = _mm256_unpacklo_ps(turnedY, turnedZ);
    const __m256 turnedHigh = _mm256_unpackhi_ps(turnedY, turnedZ);
    storePair(out, 0, 0, _mm256_shuffle_ps(xy01, zn01, _MM_SHUFFLE(1, 0, 1, 0)));
    storePair(out, 0, 4, _mm256_shuffle_ps(turnedLow, b0, _MM_SHUFFLE(3, 2, 1, 0)));
    storePair(out, 1, 0, _mm256_shuffle_ps(xy01, zn01, _MM_SHUFFLE(3, 2, 3, 2)));
    storePair(out, 1, 4, _mm256_shuffle_ps(turnedLow, b1, _MM_SHUFFLE(3, 2, 3, 2)));
    storePair(out, 2, 0, _mm256_shuffle_ps(xy23, zn23, _MM_SHUFFLE(1, 0, 1, 0)));
    storePair(out, 2, 4, _mm256_shuffle_ps(turnedHigh, b2, _MM_SHUFFLE(3, 2, 1, 0)));
    storePair(out, 3, 0, _mm256_shuffle_ps(xy23, zn23, _MM_SHUFFLE(3, 2, 3, 2)));
    storePair(out, 3, 4, _mm256_shuffle_ps(turnedHigh, b3, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Where the processor has AVX (chosen at run time), the points [first, end) as placePointRun
// places them, eight at a time; gives the first point not placed. With `overlap` a last eight
// of fewer points takes the points before them again, which gives them the same values.
__attribute__((target("avx"))) std::size_t placeEightPointRuns(const Matrix4& matrix,
                                                                const std::array<float, 3>& pivot,
                                                                const ModelPoint* from, ModelPoint* to,
                                                                std::size_t first, std::size_t end, bool overlap)
{
    // Copies that no store into a point can change.
    const Matrix4 copy = matrix;
    const std::array<float, 3> pivotCopy = pivot;
    const float* m = copy.data();
    const float* pivots = pivotCopy.data();
    std::size_t j = first;
    for (; j + 8 <= end; j += 8)
        placeEightPoints(m, pivots, reinterpret_cast<const float*>(from + j), reinterpret_cast<float*>(to + j));
    if (overlap && j < end && end - first >= 8) {
        placeEightPoints(m, pivots, reinterpret_cast<const float*>(from + end - 8),
                         reinterpret_cast<float*>(to + end - 8));
        j = end;
    }
    return j;
}

bool processorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

#endif

// The points [first, end) of `from` taken relative to `pivot`, placed by `matrix` into the same
// places of `to`; `from` and `to` may be the same points.
void placePointRun(const Matrix4& matrix, const std::array<float, 3>& pivot, const ModelPoint* from, ModelPoint* to,
                   std::size_t first, std::size_t end)
{
    // Distinct points may be placed twice: a last four or eight of fewer points then takes the
    // ones before them again rather than going one at a time.
    const bool overlap = from != to;
    std::size_t j = first;
#if defined(DUSKWARD_MODEL_AVX)
    static const bool avx = processorHasAvx();
    if (avx && j + 8 <= end)
        j = placeEightPointRuns(matrix, pivot, from, to, j, end, overlap);
#endif
    if (j + 4 > end) {
        const PlacingMatrix m = placingMatrix(matrix);
        const __m128 pivot4 = _mm_setr_ps(pivot[0], pivot[1], pivot[2], 0.0f);
        for (; j < end; ++j)
            placeModelPoint(m, pivot4, from[j], to[j]);
        return;
    }
    FourPointPlacement four; // every element set below
    for (std::size_t k = 0; k < 15; ++k)
        four.m[k] = _mm_set1_ps(matrix[k]);
    for (std::size_t k = 0; k < 3; ++k)
        four.pivot[k] = _mm_set1_ps(pivot[k]);
    for (; j + 4 <= end; j += 4)
        placeFourPoints(four, reinterpret_cast<const float*>(from + j), reinterpret_cast<float*>(to + j));
    if (j == end)
        return;
    if (overlap && end - first >= 4) {
        placeFourPoints(four, reinterpret_cast<const float*>(from + end - 4), reinterpret_cast<float*>(to + end - 4));
        return;
    }
    const PlacingMatrix m = placingMatrix(matrix);
    const __m128 pivot4 = _mm_setr_ps(pivot[0], pivot[1], pivot[2], 0.0f);
    for (; j < end; ++j)
        placeModelPoint(m, pivot4, from[j], to[j]);
}

#if defined(DUSKWARD_MODEL_AVX)

// placeVertexRun where the processor has AVX: each float of the vertex taken straight into all
// lanes, and a vertex that another of the run follows stored as four floats (the fourth is the
// next vertex's first, written right afterwards).
__attribute__((target("avx"))) void placeVertexRunWide(const Matrix4& matrix, const std::array<float, 3>* from,
                                                       float* to, std::size_t first, std::size_t end)
{
    const Matrix4 m = matrix; // a copy that no store can change
    const __m128 row0 = _mm_loadu_ps(&m[0]), row1 = _mm_loadu_ps(&m[4]);
    const __m128 row2 = _mm_loadu_ps(&m[8]), row3 = _mm_loadu_ps(&m[12]);
    for (std::size_t j = first; j < end; ++j) {
        const float* v = from[j].data();
        const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_broadcast_ss(v), row0), _mm_mul_ps(_mm_broadcast_ss(v + 1), row1));
        const __m128 placed = _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(_mm_broadcast_ss(v + 2), row2)), row3);
        if (j + 1 < end) {
            _mm_storeu_ps(to + 3 * j, placed);
            continue;
        }
        _mm_storel_pi(reinterpret_cast<__m64*>(to + 3 * j), placed);
        _mm_store_ss(to + 3 * j + 2, _mm_movehl_ps(placed, placed));
    }
}

#endif

// The vertices [first, end) of `from` placed by `matrix` into three floats each of `to`.
void placeVertexRun(const Matrix4& matrix, const std::array<float, 3>* from, float* to, std::size_t first,
                    std::size_t end)
{
#if defined(DUSKWARD_MODEL_AVX)
    static const bool avx = processorHasAvx();
    if (avx) {
        placeVertexRunWide(matrix, from, to, first, end);
        return;
    }
#endif
    const PlacingMatrix m = placingMatrix(matrix); // a copy that no store can change
    for (std::size_t j = first; j < end; ++j)
        placeVertex(m, from[j].data(), to + 3 * j);
}

#else

using PlacingMatrix = Matrix4;

inline const Matrix4& placingMatrix(const Matrix4& m) { return m; }

inline void placeModelPoint(const Matrix4& m, const std::array<float, 3>& pivot, const ModelPoint& from, ModelPoint& to)
{
    const std::array<float, 3> relative{from.position[0] - pivot[0], from.position[1] - pivot[1],
                                        from.position[2] - pivot[2]};
    const float u = from.u;
    const float v = from.v;
    placePoint(m, relative, from.normal, to);
    to.u = u;
    to.v = v;
}

inline void placeVertex(const Matrix4& m, const float* from, float* to)
{
    const std::array<float, 3> p{from[0], from[1], from[2]};
    std::array<float, 4> placed{};
    for (std::size_t k = 0; k < 4; ++k)
        placed[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
    std::copy_n(placed.begin(), 3, to);
}

void placeVertexRun(const Matrix4& matrix, const std::array<float, 3>* from, float* to, std::size_t first,
                    std::size_t end)
{
    const Matrix4 m = matrix;
    for (std::size_t j = first; j < end; ++j)
        placeVertex(m, from[j].data(), to + 3 * j);
}

void placePointRun(const Matrix4& matrix, const std::array<float, 3>& pivot, const ModelPoint* from, ModelPoint* to,
                   std::size_t first, std::size_t end)
{
    const Matrix4 m = matrix;
    for (std::size_t j = first; j < end; ++j)
        placeModelPoint(m, pivot, from[j], to[j]);
}

#endif

// Whether the first `count` ranges (`bounds(i)` gives range i as {first, end}: a bone's points or
// a shadow bone's vertices), each cut at `size`, follow one another without overlapping once the
// empty ones are left out. Then the placements below write every element once, in one pass: what
// lies between the ranges as it was, the ranges placed. Ranges out of order or overlapping
// (nothing in the file forbids them) take the long way: everything copied first and the ranges
// placed over it in bone order, so that where ranges overlap the later bone's placement stands.
template <typename Bounds>
bool rangesInOrder(std::size_t count, std::size_t size, Bounds&& bounds)
{
    std::size_t reached = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto [first, end] = bounds(i);
        const std::size_t cut = std::min<std::size_t>(end, size);
        if (first >= cut)
            continue;
        if (first < reached)
            return false;
        reached = cut;
    }
    return true;
}

} // namespace

void transformPoint(const Matrix4& m, const std::array<float, 3>& position, const std::array<float, 3>& normal,
                    ModelPoint& out)
{
    placePoint(m, position, normal, out);
}

void Model::transformPoints(const Matrix4& matrix, std::vector<ModelPoint>& out) const
{
    out.resize(points.size());
    // Relative to the origin: x - 0 is x, -0 included.
    placePointRun(matrix, {0.0f, 0.0f, 0.0f}, points.data(), out.data(), 0, points.size());
}

void Model::transformBonePoints(std::span<const Matrix4> boneMatrices, std::vector<ModelPoint>& out) const
{
    const std::size_t pointCount = points.size();
    const std::size_t boneCount = std::min(bones.size(), boneMatrices.size());
    const auto placeBonePoints = [this, &boneMatrices](std::size_t i, std::size_t end, ModelPoint* to) {
        const ModelBone& bone = bones[i];
        placePointRun(boneMatrices[i], bone.pivot, points.data(), to, bone.firstPoint, end);
    };
    if (!rangesInOrder(boneCount, pointCount, [this](std::size_t i) {
            return std::pair<std::size_t, std::size_t>{bones[i].firstPoint, bones[i].endPoint};
        })) {
        out.assign(points.begin(), points.end());
        for (std::size_t i = 0; i < boneCount; ++i)
            placeBonePoints(i, std::min<std::size_t>(bones[i].endPoint, pointCount), out.data());
        return;
    }
    // Every point written once: the points between the ranges copied, those in them placed.
    out.resize(pointCount);
    ModelPoint* to = out.data();
    std::size_t copied = 0;
    for (std::size_t i = 0; i < boneCount; ++i) {
        const std::size_t first = bones[i].firstPoint;
        const std::size_t end = std::min<std::size_t>(bones[i].endPoint, pointCount);
        if (first >= end)
            continue;
        std::copy(points.begin() + static_cast<std::ptrdiff_t>(copied),
                  points.begin() + static_cast<std::ptrdiff_t>(first), to + copied);
        placeBonePoints(i, end, to);
        copied = end;
    }
    std::copy(points.begin() + static_cast<std::ptrdiff_t>(copied), points.end(), to + copied);
}

void Model::transformVertices(std::span<const Matrix4> boneMatrices, std::vector<float>& out) const
{
    const std::size_t vertexCount = vertices.size();
    const std::size_t rangeCount = std::min(vertexRanges.size(), boneMatrices.size());
    const auto placeRange = [this, &boneMatrices](std::size_t i, std::size_t end, float* to) {
        placeVertexRun(boneMatrices[i], vertices.data(), to, vertexRanges[i].first, end);
    };
    if (!rangesInOrder(rangeCount, vertexCount, [this](std::size_t i) {
            return std::pair<std::size_t, std::size_t>{vertexRanges[i].first, vertexRanges[i].end};
        })) {
        out.assign(3 * vertexCount, 0.0f);
        for (std::size_t i = 0; i < rangeCount; ++i)
            placeRange(i, std::min<std::size_t>(vertexRanges[i].end, vertexCount), out.data());
        return;
    }
    // Every float written once: zeros between the ranges, placed vertices in them.
    out.resize(3 * vertexCount);
    float* to = out.data();
    std::size_t zeroed = 0;
    for (std::size_t i = 0; i < rangeCount; ++i) {
        const std::size_t first = vertexRanges[i].first;
        const std::size_t end = std::min<std::size_t>(vertexRanges[i].end, vertexCount);
        if (first >= end)
            continue;
        std::fill(to + 3 * zeroed, to + 3 * first, 0.0f);
        placeRange(i, end, to);
        zeroed = end;
    }
    std::fill(to + 3 * zeroed, to + 3 * vertexCount, 0.0f);
}

std::int32_t Model::findSideBone(bool negativeSide) const
{
    std::int32_t found = -1;
    float best = 0.0f;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        const ModelBone& bone = bones[i];
        if (bone.parent < 0 || bone.firstPoint < bone.endPoint)
            continue;
        const float x = bone.pivot[0];
        if (negativeSide ? x < best : x > best) {
            best = x;
            found = static_cast<std::int32_t>(i);
        }
    }
    return found;
}

std::uint64_t modelDecodeLimit(std::uint64_t fileSize)
{
    return limitForSize(fileSize, kModelDecodePerFileByte, kModelDecodeFloor);
}

bool readModels(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::vector<Model>& out,
                std::uint64_t decodeLimit)
{
    out.clear();
    G3dbChunk chunk;
    if (!readG3dbChunk(file, g3dbOffset, chunk) || chunk.tag != kTagG3db)
        return false;
    ByteReader body = g3dbBody(file, chunk);
    if (!body.ok() || !body.fits(0, 8))
        return false;
    const std::uint32_t objectCount = body.readU32At(kG3dbObjectCountAt);
    const std::uint64_t objectTable = body.readU32At(kG3dbObjectTableAt);
    if (objectCount > kG3dbMaxObjects)
        return false;
    // Read aside, so that a refused object leaves the caller nothing.
    std::vector<Model> models(objectCount);
    DecodeBudget budget(decodeLimit);
    TextureCache textures;
    for (std::uint64_t i = 0; i < objectCount; ++i) {
        if (!readObject(body, objectTable + kObjectRecordSize * i, objectTable, budget, textures, models[i]))
            return false;
    }
    out = std::move(models);
    return true;
}

bool readModels(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::vector<Model>& out)
{
    return readModels(file, g3dbOffset, out, modelDecodeLimit(file.size()));
}

bool readModelFile(const std::string& folder, const std::string& fileName, std::vector<Model>& out)
{
    out.clear();
    std::vector<std::uint8_t> file;
    if (!readDataFile(joinDataPath(folder, fileName), file))
        return false;
    return readModelBytes(file, out);
}

bool readModelBytes(std::span<const std::uint8_t> file, std::vector<Model>& out)
{
    out.clear();
    const auto g3db = findG3dbChunk(file, false);
    return g3db && readModels(file, *g3db, out);
}

bool readLevelModels(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                     std::vector<Model>& out)
{
    out.clear();
    std::vector<std::uint8_t> file;
    return readDataFile(levelFilePath(dataFolder, levelNumber, fileName), file) && readLevelModels(file, out);
}

bool readLevelModels(std::span<const std::uint8_t> file, std::vector<Model>& out)
{
    out.clear();
    const auto g3db = g3dbAfterFirstChunk(file, kTagDram);
    return g3db && readModels(file, *g3db, out);
}

} // namespace duskward
