// Mouth rigs, mouth curves and the jaw's opening (audio/lip_sync.h).
//
// Building a rig, in the order of `buildMouthRig`: the template match; the lip points of the
// matched bone with their extents across (x) and in depth (z); every point's neighbours through
// the triangles; the jaw, flood-filled from the points below the lips; the weights; the lower
// lip's triangles (those touching the jaw, then every triangle of lip points joined to them by a
// lip edge) and the open border of that set; the lip copies; the model copy with the lower lip
// re-linked to the first copies and the interior part across the border; the interior texel.
#include "audio/lip_sync.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // not-a-number gives 0
}

float smooth(float s)
{
    return (3.0f - 2.0f * s) * s * s;
}

bool isFinite(const Vec3& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

Vec3 relativeTo(const Vec3& p, const Vec3& pivot)
{
    return {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]};
}

bool nearLipPoint(const Vec3& relative, const Vec3& lip)
{
    const float dx = relative[0] - lip[0];
    const float dy = relative[1] - lip[1];
    const float dz = relative[2] - lip[2];
    return dx * dx + dy * dy + dz * dz <= kMouthLipDistance * kMouthLipDistance;
}

std::span<const Vec3> usedLipPoints(const MouthTemplate& t)
{
    const auto count = static_cast<std::size_t>(std::clamp<std::int32_t>(t.lipPointCount, 0, 12));
    return {t.lipPoints.data(), count};
}

// A bone's points, when it can carry a head: at least kMouthMinRangePoints and at most
// kMouthMaxRangePoints of them, all inside the point list.
bool headRange(const Model& model, const ModelBone& bone)
{
    if (bone.endPoint > model.points.size() || bone.firstPoint > bone.endPoint)
        return false;
    const std::uint32_t count = bone.endPoint - bone.firstPoint;
    return count >= kMouthMinRangePoints && count <= kMouthMaxRangePoints;
}

bool boneMatches(const Model& model, const ModelBone& bone, const MouthTemplate& t)
{
    for (const Vec3& lip : usedLipPoints(t)) {
        bool found = false;
        for (std::uint32_t i = bone.firstPoint; i < bone.endPoint && !found; ++i) {
            const Vec3& p = model.points[i].position;
            found = isFinite(p) && nearLipPoint(relativeTo(p, bone.pivot), lip);
        }
        if (!found)
            return false;
    }
    return true;
}

// Everything the steps of the build share: the bone's range with each point's relative place
// and whether it is a lip point or a jaw point.
struct RigBuild {
    const Model& model;
    const MouthTemplate& t;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::vector<Vec3> relative;         // per point of the range
    std::vector<std::uint8_t> lip;      // per point of the model
    std::vector<std::uint8_t> jaw;      // per point of the model
    std::vector<std::uint32_t> firstCopy; // per point of the model; the index of its first copy
    float xMin = 0.0f, xMax = 0.0f, zMin = 0.0f, zMax = 0.0f;
    float centre = 0.0f;
    float halfWidth = 0.0f;

    RigBuild(const Model& m, const MouthTemplate& tmpl) : model(m), t(tmpl) {}

    bool inRange(std::uint32_t p) const { return p >= first && p < end; }
    const Vec3& at(std::uint32_t p) const { return relative[p - first]; }
    // The share of the jaw that a lip or jaw point at relative x takes: full between the
    // corners, falling off over `lipTaper` towards them.
    float lipShare(float x) const { return clamp01((halfWidth - std::fabs(x - centre)) / t.lipTaper); }
    float cornerShift(float x) const
    {
        const float d = x - centre;
        if (!(std::fabs(d) > halfWidth - 0.3f))
            return 0.0f;
        return d > 0.0f ? -t.cornerShift : t.cornerShift;
    }
    // The jaw's tests, without the one that only seeds take.
    bool jawPlace(const Vec3& r) const
    {
        return std::fabs(r[0] - centre) <= halfWidth + 0.05f && r[1] >= t.boxMin[1] && t.boxMin[2] <= r[2] &&
               r[2] <= zMax + 1.0f;
    }
};

// Step 2: the lip points and their extents; false when there is none.
bool findLips(RigBuild& b)
{
    const std::span<const Vec3> lips = usedLipPoints(b.t);
    bool any = false;
    for (std::uint32_t p = b.first; p < b.end; ++p) {
        const Vec3& r = b.at(p);
        if (!isFinite(r))
            continue;
        if (std::none_of(lips.begin(), lips.end(), [&r](const Vec3& lip) { return nearLipPoint(r, lip); }))
            continue;
        b.lip[p] = 1;
        if (!any) {
            b.xMin = b.xMax = r[0];
            b.zMin = b.zMax = r[2];
            any = true;
        }
        b.xMin = std::min(b.xMin, r[0]);
        b.xMax = std::max(b.xMax, r[0]);
        b.zMin = std::min(b.zMin, r[2]);
        b.zMax = std::max(b.zMax, r[2]);
    }
    b.centre = (b.xMin + b.xMax) / 2.0f;
    b.halfWidth = (b.xMax - b.xMin) / 2.0f;
    return any;
}

// Step 3: each point's neighbours through the triangles of every part, as offsets into one list.
struct Neighbours {
    std::vector<std::uint32_t> start; // point p's neighbours are list[start[p], start[p + 1])
    std::vector<std::uint32_t> list;
};

template <typename Visit>
void forEachTriangle(const Model& model, Visit visit)
{
    for (std::size_t partIndex = 0; partIndex < model.parts.size(); ++partIndex) {
        const std::vector<std::uint32_t>& indices = model.parts[partIndex].indices;
        for (std::size_t k = 0; k + 3 <= indices.size(); k += 3)
            visit(partIndex, k, &indices[k]);
    }
}

bool wholeTriangle(const std::uint32_t* corner, std::size_t pointCount)
{
    return corner[0] < pointCount && corner[1] < pointCount && corner[2] < pointCount;
}

Neighbours findNeighbours(const Model& model)
{
    const std::size_t n = model.points.size();
    Neighbours out;
    out.start.assign(n + 1, 0);
    forEachTriangle(model, [&](std::size_t, std::size_t, const std::uint32_t* c) {
        if (wholeTriangle(c, n))
            for (int k = 0; k < 3; ++k)
                out.start[c[k] + 1] += 2;
    });
    for (std::size_t p = 0; p < n; ++p)
        out.start[p + 1] += out.start[p];
    out.list.resize(out.start[n]);
    std::vector<std::uint32_t> fill(out.start.begin(), out.start.end() - 1);
    forEachTriangle(model, [&](std::size_t, std::size_t, const std::uint32_t* c) {
        if (!wholeTriangle(c, n))
            return;
        for (int k = 0; k < 3; ++k) {
            out.list[fill[c[k]]++] = c[(k + 1) % 3];
            out.list[fill[c[k]]++] = c[(k + 2) % 3];
        }
    });
    return out;
}

// Step 4: the jaw, from the points below the lips through the triangles.
void floodJaw(RigBuild& b, const Neighbours& neighbours)
{
    std::vector<std::uint32_t> queue;
    for (std::uint32_t p = b.first; p < b.end; ++p) {
        const Vec3& r = b.at(p);
        if (!b.lip[p] && b.jawPlace(r) && r[2] < b.zMin - 0.15f) {
            b.jaw[p] = 1;
            queue.push_back(p);
        }
    }
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::uint32_t p = queue[next];
        for (std::uint32_t k = neighbours.start[p]; k < neighbours.start[p + 1]; ++k) {
            const std::uint32_t q = neighbours.list[k];
            if (!b.inRange(q) || b.lip[q] || b.jaw[q] || !b.jawPlace(b.at(q)))
                continue;
            b.jaw[q] = 1;
            queue.push_back(q);
        }
    }
}

// Steps 5 and 6: the share of the jaw's turn of each point of the range.
void weighPoints(RigBuild& b, MouthRig& rig)
{
    const MouthTemplate& t = b.t;
    float yLip = std::numeric_limits<float>::infinity();
    for (std::uint32_t p = b.first; p < b.end; ++p)
        if (b.lip[p])
            yLip = std::min(yLip, b.at(p)[1]);

    const bool smoothSides = t.sideOuter > t.sideInner;
    const float boxHalfWidth = (t.boxMax[0] - t.boxMin[0]) / 2.0f;
    const float boxCentre = (t.boxMax[0] + t.boxMin[0]) / 2.0f;
    for (std::uint32_t p = b.first; p < b.end; ++p) {
        const Vec3& r = b.at(p);
        const float x = r[0], y = r[1], z = r[2];
        const float across = std::fabs(x - b.centre);
        if (b.lip[p]) {
            const float angle = -t.upperLipWeight * b.lipShare(x);
            const float shift = b.cornerShift(x);
            if (angle != 0.0f || shift != 0.0f)
                rig.jawPoints.push_back({p, angle, shift});
            continue;
        }
        float w = 0.0f;
        if (t.boxMin[0] <= x && x <= t.boxMax[0] && t.boxMin[1] <= y && y <= t.boxMax[1] && t.boxMin[2] <= z &&
            z <= t.boxMax[2]) {
            const float side = smoothSides ? smooth(clamp01((t.sideOuter - across) / (t.sideOuter - t.sideInner)))
                                           : clamp01((boxHalfWidth - std::fabs(x - boxCentre)) / 1.5f);
            w = clamp01((y - t.boxMin[1]) * 0.5f) * clamp01((t.boxMax[2] - z) / 1.2f) * side;
        }
        if (b.jaw[p]) {
            w = std::max(w, b.lipShare(x));
        } else if (t.upperLipWeight > 0.0f && across <= b.halfWidth && y >= yLip - 2.0f && b.zMax - 0.3f < z &&
                   z < b.zMax + 1.8f) {
            w = -t.upperLipWeight * b.lipShare(x) * clamp01((b.zMax + 1.8f - z) / 1.2f);
        }
        if (w != 0.0f)
            rig.jawPoints.push_back({p, w, 0.0f});
    }
}

using EdgeKey = std::uint64_t;

EdgeKey edgeKey(std::uint32_t a, std::uint32_t b)
{
    return a < b ? (EdgeKey{a} << 32) | b : (EdgeKey{b} << 32) | a;
}

// The corner pairs of a triangle's edges: first-second, second-third, first-third.
constexpr std::array<std::array<int, 2>, 3> kTriangleEdges{{{0, 1}, {1, 2}, {0, 2}}};

// A triangle of the model: its part and the position of its first index there.
struct TriangleAt {
    std::uint32_t part = 0;
    std::uint32_t at = 0;

    bool operator<(const TriangleAt& o) const { return part != o.part ? part < o.part : at < o.at; }
};

struct LowerLip {
    std::vector<std::vector<std::uint8_t>> chosen; // per part, per triangle
    std::vector<TriangleAt> triangles;             // the chosen ones, in part and index order
    std::vector<std::pair<std::uint32_t, std::uint32_t>> border; // its open lip edges
};

// Step 7: the triangles that touch the jaw, then every triangle of three lip points that shares
// a lip edge with a chosen one, until no more is chosen; and the lip edges that only one chosen
// triangle has.
LowerLip findLowerLip(const RigBuild& b)
{
    const Model& model = b.model;
    const std::size_t n = model.points.size();
    LowerLip out;
    out.chosen.resize(model.parts.size());
    // Lip edge -> the triangles of three lip points that have it, sorted by edge.
    std::vector<std::pair<EdgeKey, TriangleAt>> lipTriangles;
    std::vector<EdgeKey> pending;
    const auto collectEdges = [&](const std::uint32_t* c) {
        for (const auto& e : kTriangleEdges)
            if (b.lip[c[e[0]]] && b.lip[c[e[1]]])
                pending.push_back(edgeKey(c[e[0]], c[e[1]]));
    };
    forEachTriangle(model, [&](std::size_t part, std::size_t k, const std::uint32_t* c) {
        std::vector<std::uint8_t>& chosen = out.chosen[part];
        if (chosen.empty())
            chosen.assign(model.parts[part].indices.size() / 3, 0);
        if (!wholeTriangle(c, n))
            return;
        if (b.jaw[c[0]] || b.jaw[c[1]] || b.jaw[c[2]]) {
            chosen[k / 3] = 1;
            collectEdges(c);
        } else if (b.lip[c[0]] && b.lip[c[1]] && b.lip[c[2]]) {
            const TriangleAt at{static_cast<std::uint32_t>(part), static_cast<std::uint32_t>(k)};
            for (const auto& e : kTriangleEdges)
                lipTriangles.push_back({edgeKey(c[e[0]], c[e[1]]), at});
        }
    });
    std::sort(lipTriangles.begin(), lipTriangles.end(),
              [](const auto& l, const auto& r) { return l.first != r.first ? l.first < r.first : l.second < r.second; });
    while (!pending.empty()) {
        const EdgeKey edge = pending.back();
        pending.pop_back();
        auto it = std::lower_bound(lipTriangles.begin(), lipTriangles.end(), edge,
                                   [](const auto& entry, EdgeKey key) { return entry.first < key; });
        for (; it != lipTriangles.end() && it->first == edge; ++it) {
            std::uint8_t& chosen = out.chosen[it->second.part][it->second.at / 3];
            if (chosen)
                continue;
            chosen = 1;
            collectEdges(&model.parts[it->second.part].indices[it->second.at]);
        }
    }

    // The border: the lip edges of the chosen triangles that occur once, in the order of their
    // first occurrence.
    std::vector<std::pair<EdgeKey, std::uint32_t>> edges; // edge, order of occurrence
    for (std::size_t part = 0; part < out.chosen.size(); ++part) {
        const std::vector<std::uint32_t>& indices = model.parts[part].indices;
        for (std::size_t t = 0; t < out.chosen[part].size(); ++t) {
            if (!out.chosen[part][t])
                continue;
            out.triangles.push_back({static_cast<std::uint32_t>(part), static_cast<std::uint32_t>(3 * t)});
            const std::uint32_t* c = &indices[3 * t];
            for (const auto& e : kTriangleEdges)
                if (b.lip[c[e[0]]] && b.lip[c[e[1]]])
                    edges.push_back({edgeKey(c[e[0]], c[e[1]]), static_cast<std::uint32_t>(edges.size())});
        }
    }
    std::sort(edges.begin(), edges.end());
    std::vector<std::pair<std::uint32_t, EdgeKey>> once; // order, edge
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && edges[j].first == edges[i].first)
            ++j;
        if (j - i == 1)
            once.push_back({edges[i].second, edges[i].first});
        i = j;
    }
    std::sort(once.begin(), once.end());
    for (const auto& [order, key] : once)
        out.border.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)});
    return out;
}

// Step 8: three copies of each lip point, in point order.
void copyLips(RigBuild& b, MouthRig& rig)
{
    const auto count = static_cast<std::uint32_t>(b.model.points.size());
    for (std::uint32_t p = b.first; p < b.end; ++p) {
        if (!b.lip[p])
            continue;
        const float x = b.at(p)[0];
        const float k = b.lipShare(x);
        const float shift = b.cornerShift(x);
        b.firstCopy[p] = count + static_cast<std::uint32_t>(rig.lipCopies.size());
        rig.lipCopies.push_back({p, k, shift, 0});
        rig.lipCopies.push_back({p, -b.t.upperLipWeight * k, shift, 1});
        rig.lipCopies.push_back({p, k, shift, 1});
    }
}

// Steps 9 and 10: the rig's model, with the lower lip on the first copies and the interior
// across its border.
void buildRigModel(const RigBuild& b, const LowerLip& lowerLip, MouthRig& rig)
{
    const Model& model = b.model;
    Model& copy = rig.model;
    copy.parts = model.parts;
    copy.vertexRanges = model.vertexRanges;
    copy.vertices = model.vertices;
    copy.faces = model.faces;
    copy.faceNeighbours = model.faceNeighbours;
    for (const TriangleAt& at : lowerLip.triangles)
        for (std::uint32_t k = 0; k < 3; ++k) {
            std::uint32_t& index = copy.parts[at.part].indices[at.at + k];
            if (b.lip[index])
                index = b.firstCopy[index];
        }
    if (lowerLip.triangles.empty())
        return;
    const MeshPart& source = model.parts[lowerLip.triangles.front().part];
    MeshPart interior;
    interior.texture = source.texture;
    interior.flags = source.flags;
    interior.indices.reserve(6 * lowerLip.border.size());
    for (const auto& [p, q] : lowerLip.border) {
        const std::uint32_t a = std::max(p, q);
        const std::uint32_t c = std::min(p, q);
        const std::uint32_t upperA = b.firstCopy[a];
        const std::uint32_t upperB = b.firstCopy[c];
        interior.indices.insert(interior.indices.end(),
                                {upperB + 1, upperA + 1, upperA + 2, upperB + 1, upperA + 2, upperB + 2});
    }
    copy.parts.push_back(std::move(interior));
}

} // namespace

std::array<float, 2> findInteriorTexel(const RgbaImage& picture, const std::array<std::int32_t, 3>& colour)
{
    const std::int32_t s = picture.width;
    if (s <= 2 || picture.height != s || picture.pixels.size() < static_cast<std::size_t>(s) * static_cast<std::size_t>(s))
        return {0.0f, 0.0f};
    const auto side = static_cast<std::size_t>(s);
    const bool dimmest = colour[0] == 0 && colour[1] == 0 && colour[2] == 0;
    // Each texel's own score, then the largest over three texels across, then over three rows.
    std::vector<std::int32_t> score(side * side);
    for (std::size_t i = 0; i < side * side; ++i) {
        const std::uint32_t px = picture.pixels[i];
        const std::int32_t r = static_cast<std::int32_t>(px & 0xFF);
        const std::int32_t g = static_cast<std::int32_t>((px >> 8) & 0xFF);
        const std::int32_t bl = static_cast<std::int32_t>((px >> 16) & 0xFF);
        if (dimmest) {
            score[i] = r + g + bl;
        } else {
            // Template colours are small; the clamp keeps a hostile table row from overflowing.
            const auto d = [](std::int32_t v, std::int32_t c) {
                const std::int64_t e = std::int64_t{v} - std::clamp<std::int32_t>(c, -65536, 65536);
                return e * e;
            };
            score[i] = static_cast<std::int32_t>(
                std::min<std::int64_t>(d(r, colour[0]) + d(g, colour[1]) + d(bl, colour[2]),
                                       std::numeric_limits<std::int32_t>::max()));
        }
    }
    std::vector<std::int32_t> across(side * side);
    for (std::size_t v = 0; v < side; ++v)
        for (std::size_t u = 1; u + 1 < side; ++u) {
            const std::int32_t* row = &score[v * side + u];
            across[v * side + u] = std::max({row[-1], row[0], row[1]});
        }
    std::int32_t best = std::numeric_limits<std::int32_t>::max();
    std::size_t bestU = 0, bestV = 0;
    bool found = false;
    for (std::size_t v = 1; v + 1 < side; ++v)
        for (std::size_t u = 1; u + 1 < side; ++u) {
            const std::int32_t value =
                std::max({across[(v - 1) * side + u], across[v * side + u], across[(v + 1) * side + u]});
            if (!found || value < best) {
                best = value;
                bestU = u;
                bestV = v;
                found = true;
            }
        }
    const float f = static_cast<float>(s);
    return {(static_cast<float>(bestU) + 0.5f) / f, (static_cast<float>(bestV) + 0.5f) / f};
}

MouthRig buildMouthRig(const Model& model)
{
    MouthRig rig;
    const MouthTemplate* matched = nullptr;
    std::size_t bone = 0;
    for (const MouthTemplate& t : mouthTemplates()) {
        for (bone = 0; bone < model.bones.size(); ++bone)
            if (headRange(model, model.bones[bone]) && boneMatches(model, model.bones[bone], t))
                break;
        if (bone < model.bones.size()) {
            matched = &t;
            break;
        }
    }
    if (!matched)
        return rig;
    const MouthTemplate& t = *matched;
    const ModelBone& head = model.bones[bone];
    rig.headBone = static_cast<std::int32_t>(bone);
    rig.voiceLetter = t.voiceLetter;
    rig.voicePitch = t.voicePitch;
    rig.maxAngle = t.maxAngle > 0.0f ? t.maxAngle : kMouthDefaultMaxAngle;
    for (std::size_t k = 0; k < 3; ++k)
        rig.hinge[k] = head.pivot[k] + t.hingeOffset[k];

    RigBuild b(model, t);
    b.first = head.firstPoint;
    b.end = head.endPoint;
    b.relative.reserve(b.end - b.first);
    for (std::uint32_t p = b.first; p < b.end; ++p)
        b.relative.push_back(relativeTo(model.points[p].position, head.pivot));
    b.lip.assign(model.points.size(), 0);
    if (!findLips(b))
        return rig;
    b.jaw.assign(model.points.size(), 0);
    b.firstCopy.assign(model.points.size(), 0);
    floodJaw(b, findNeighbours(model));
    weighPoints(b, rig);
    const LowerLip lowerLip = findLowerLip(b);
    copyLips(b, rig);
    buildRigModel(b, lowerLip, rig);
    if (lowerLip.triangles.empty())
        return rig;
    const std::int32_t texture = rig.model.parts.back().texture;
    if (texture >= 0 && static_cast<std::size_t>(texture) < model.textures.size()) {
        const auto [u, v] = findInteriorTexel(*model.textures[static_cast<std::size_t>(texture)], t.interiorColour);
        rig.interiorU = u;
        rig.interiorV = v;
    }
    return rig;
}

float MouthCurve::sampleAt(float seconds) const
{
    if (values.empty() || !(step > 0.0f) || !(seconds >= 0.0f))
        return 0.0f;
    const double x = (static_cast<double>(seconds) + 0.04) / static_cast<double>(step);
    const double n = static_cast<double>(values.size());
    if (!(x < n)) // past the last value, infinity too
        return 0.0f;
    const auto i = static_cast<std::size_t>(x);
    if (i + 1 >= values.size())
        return values[i];
    const double f = x - static_cast<double>(i);
    return static_cast<float>(values[i] + (static_cast<double>(values[i + 1]) - values[i]) * f);
}

MouthCurve buildMouthCurve(std::span<const float> loudness, float step)
{
    MouthCurve curve;
    curve.step = step;
    if (loudness.empty() || !(step > 0.0f))
        return curve;
    std::vector<float> sorted(loudness.begin(), loudness.end());
    for (float& v : sorted)
        if (!std::isfinite(v))
            v = 0.0f;
    const auto at = static_cast<std::size_t>(static_cast<double>(sorted.size() - 1) * 0.9);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(at), sorted.end());
    const float measure = std::max(sorted[at], 0.0001f);
    const float attack = std::exp(-step / 0.03f);
    const float release = std::exp(-step / 0.08f);
    float level = 0.0f;
    curve.values.reserve(loudness.size());
    for (float v : loudness) {
        if (!std::isfinite(v))
            v = 0.0f;
        const float target = std::pow(clamp01((v / measure - 0.12f) / 0.88f), 0.7f);
        level += (target - level) * (target > level ? 1.0f - attack : 1.0f - release);
        curve.values.push_back(level);
    }
    return curve;
}

void rotateJawVertex(const Model& model, const MouthRig& rig, const Matrix4& m, std::uint32_t point,
                     float angleFactor, float shift, ModelPoint& out)
{
    if (point >= model.points.size() || rig.headBone < 0 ||
        static_cast<std::size_t>(rig.headBone) >= model.bones.size())
        return;
    const ModelPoint& rest = model.points[point];
    const Vec3& pivot = model.bones[static_cast<std::size_t>(rig.headBone)].pivot;
    const float q = -rig.maxAngle * angleFactor;
    const float c = std::cos(q);
    const float s = std::sin(q);
    const float hy = rig.hinge[1];
    const float hz = rig.hinge[2];
    const float y = rest.position[1] - hy;
    const float z = rest.position[2] - hz;
    const Vec3 local{rest.position[0] + shift - pivot[0], y * c - z * s + hy - pivot[1], y * s + z * c + hz - pivot[2]};
    const Vec3& n = rest.normal;
    const Vec3 normal{n[0], n[1] * c - n[2] * s, n[1] * s + n[2] * c};
    transformPoint(m, local, normal, out);
}

bool applyJawOpening(const Model& model, const MouthRig& rig, std::span<const Matrix4> boneMatrices, float opening,
                     std::vector<ModelPoint>& points)
{
    const std::size_t count = model.points.size();
    if (rig.headBone < 0 || static_cast<std::size_t>(rig.headBone) >= boneMatrices.size() ||
        static_cast<std::size_t>(rig.headBone) >= model.bones.size() || points.size() != count)
        return false;
    if (std::any_of(rig.lipCopies.begin(), rig.lipCopies.end(), [count](const LipCopy& c) { return c.point >= count; }))
        return false;
    const Matrix4& m = boneMatrices[static_cast<std::size_t>(rig.headBone)];
    for (const JawPoint& jaw : rig.jawPoints)
        if (jaw.point < count)
            rotateJawVertex(model, rig, m, jaw.point, opening * jaw.angleWeight, opening * jaw.shiftWeight,
                            points[jaw.point]);
    points.reserve(count + rig.lipCopies.size());
    for (const LipCopy& copy : rig.lipCopies) {
        ModelPoint moved = points[copy.point];
        rotateJawVertex(model, rig, m, copy.point, opening * copy.angleWeight, opening * copy.shiftWeight, moved);
        if (copy.interior) {
            moved.u = rig.interiorU;
            moved.v = rig.interiorV;
        }
        points.push_back(moved);
    }
    return true;
}

} // namespace duskward
