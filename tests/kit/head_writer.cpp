/*
 * Builds a test model of a flat body and one or two heads whose points are derived from a row of
 * lip points. headObject lays down the body first, then has addHead append each head's points and
 * triangles to the same object, and adds a bone over the point range just written. Because
 * everything is appended, the index ranges depend on that order. A HeadLayout carries the first
 * head's indices back to the caller, so a test can name points without repeating the arithmetic.
 */
#include "kit/head_writer.h"

#include "kit/picture_writer.h"

#include <algorithm>

namespace kit {

const std::array<LipPoint, 11> kMouthTemplate0Lips{{{-2.86f, 9.67f, 4.24f},
                                                    {-2.46f, 9.81f, 4.21f},
                                                    {-2.1f, 10.07f, 4.17f},
                                                    {-1.5f, 10.04f, 4.19f},
                                                    {-0.77f, 10.15f, 4.21f},
                                                    {0.0f, 10.26f, 4.23f},
                                                    {0.77f, 10.15f, 4.21f},
                                                    {1.5f, 10.04f, 4.19f},
                                                    {2.1f, 10.07f, 4.17f},
                                                    {2.46f, 9.81f, 4.21f},
                                                    {2.86f, 9.67f, 4.24f}}};
// Runs from +x to -x, unlike the other three tables, so triangles built from it wind the other
// way.
const std::array<LipPoint, 4> kMouthTemplate1Lips{
    {{3.01f, 10.6f, 2.74f}, {1.1f, 11.38f, 2.54f}, {-1.43f, 11.37f, 2.55f}, {-3.32f, 10.61f, 2.74f}}};
const std::array<LipPoint, 5> kMouthTemplate2Lips{
    {{-2.94f, 8.61f, 0.84f}, {-1.56f, 9.59f, 0.97f}, {-0.13f, 10.14f, 1.17f}, {1.27f, 9.6f, 0.97f}, {2.67f, 8.6f, 0.79f}}};
const std::array<LipPoint, 2> kMouthTemplate5Lips{{{-2.45f, 12.89f, 3.24f}, {1.86f, 12.89f, 3.24f}}};

namespace {

constexpr std::array<float, 3> kForward{0.0f, 1.0f, 0.0f};

// The rows of one head relative to its pivot, offsets of the layout's rows in order.
constexpr std::array<std::array<float, 3>, 6> kRowOffsets{{{0.0f, 0.0f, 0.0f},
                                                           {0.0f, -0.3f, -1.2f},
                                                           {0.0f, -1.3f, -2.7f},
                                                           {0.0f, -0.6f, 0.0f},
                                                           {0.0f, 0.0f, 1.5f},
                                                           {0.0f, -0.6f, 0.3f}}};

// Each triangle becomes a strip of its own with three indices, so a position in strips serves as a
// triangle number.
void addTriangle(ModelObjectSpec& o, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const auto first = static_cast<std::uint32_t>(o.stripIndices.size());
    o.stripIndices.insert(o.stripIndices.end(), {a, b, c});
    o.strips.push_back({0, first, 3});
}

// One head: its points from o.points.size() on, its triangles appended to part 0; its bone's
// range is [first, first + points).
void addHead(ModelObjectSpec& o, const std::vector<LipPoint>& lips, const std::array<float, 3>& pivot,
             std::uint32_t points, const LipPoint& cheek, HeadLayout* layout)
{
    const auto n = static_cast<std::uint32_t>(lips.size());
    const auto first = static_cast<std::uint32_t>(o.points.size());
    const auto place = [&pivot](const LipPoint& relative) {
        return std::array<float, 3>{pivot[0] + relative[0], pivot[1] + relative[1], pivot[2] + relative[2]};
    };
    // HeadLayout finds a point as first + row * n + i, so the rows must be appended whole and in
    // the order of kRowOffsets. With 11 lip points, jaw(2) is first + 13.
    for (const auto& offset : kRowOffsets)
        for (std::uint32_t i = 0; i < n; ++i) {
            const LipPoint r{lips[i][0] + offset[0], lips[i][1] + offset[1], lips[i][2] + offset[2]};
            // u and v spread over the texture: the interior's own u and v show where it is.
            o.points.push_back({place(r), kForward, 0.25f, 0.25f});
        }
    o.points.push_back({place(cheek), kForward, 0.75f, 0.75f});
    // Four lip points make 25 face points, so a head of 67 gets 42 fillers, each 0.1 further back
    // than the last.
    for (std::uint32_t k = 0; first + 6 * n + 1 + k < first + points; ++k)
        o.points.push_back({place({0.0f, -5.0f - 0.1f * static_cast<float>(k), 0.0f}), kForward, 0.5f, 0.5f});

    HeadLayout at;
    at.lipCount = n;
    at.first = first;
    at.end = first + points;
    const auto& row = at;
    const std::uint32_t before = static_cast<std::uint32_t>(o.strips.size());
    // Neighbouring lip points span a quad between two rows, split into two triangles: n points
    // give 2 * (n - 1) triangles per strip, and a single point gives none.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        addTriangle(o, row.upper(i), row.upper(i + 1), row.lip(i));
        addTriangle(o, row.lip(i), row.upper(i + 1), row.lip(i + 1));
    }
    // Taken between the two loops, since it is the strip count so far: with the body's 2 triangles
    // and 11 lip points it is 2 + 20 = 22.
    const auto lowerLipFirst = static_cast<std::uint32_t>(o.strips.size());
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        addTriangle(o, row.lip(i), row.lip(i + 1), row.jaw(i));
        addTriangle(o, row.jaw(i), row.lip(i + 1), row.jaw(i + 1));
    }
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        addTriangle(o, row.jaw(i), row.jaw(i + 1), row.chin(i));
        addTriangle(o, row.chin(i), row.jaw(i + 1), row.chin(i + 1));
    }
    // The inner row gets no other triangles, so its sole links are to the jaw and chin points of
    // the same index.
    for (std::uint32_t i = 0; i < n; ++i)
        addTriangle(o, row.jaw(i), row.inner(i), row.chin(i));
    for (std::uint32_t i = 0; i < n; ++i)
        addTriangle(o, row.upper(i), row.lip(i), row.loose(i));
    // headBone is the caller's value and has to be carried over before the whole struct is
    // replaced. triangleCount comes to 6 * (n - 1) + 2 * n, or 82 for 11 lip points. pointCount is
    // still 0 here; headObject sets it.
    if (layout) {
        at.headBone = layout->headBone;
        at.lowerLipFirst = lowerLipFirst;
        at.triangleCount = static_cast<std::uint32_t>(o.strips.size()) - before;
        *layout = at;
    }
}

} // namespace

ModelObjectSpec headObject(const HeadShape& shape, HeadLayout* layout)
{
    ModelObjectSpec o;
    const std::array<float, 3> up{0.0f, 0.0f, 1.0f};
    o.points = {{{-10.0f, -10.0f, 0.0f}, up, 0.0f, 0.0f},
                {{10.0f, -10.0f, 0.0f}, up, 1.0f, 0.0f},
                {{-10.0f, 10.0f, 0.0f}, up, 0.0f, 1.0f},
                {{10.0f, 10.0f, 0.0f}, up, 1.0f, 1.0f}};
    o.parts = {{0, 0}};
    addTriangle(o, 0, 1, 2);
    addTriangle(o, 2, 1, 3);
    // Bone 0 covers points 0 to 3. Bone ranges are half open, so the first head's range starts at
    // 4.
    o.bones.push_back({{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, 4});

    const auto facePoints = [](const std::vector<LipPoint>& lips) {
        return static_cast<std::uint32_t>(6 * lips.size() + 1);
    };
    HeadLayout at;
    at.headBone = 1;
    const std::uint32_t first = static_cast<std::uint32_t>(o.points.size());
    // A headPoints below the face's size is raised, because the six rows and the cheek are written
    // in any case and the bone's range has to cover them.
    const std::uint32_t points = std::max(shape.headPoints, facePoints(shape.lips));
    addHead(o, shape.lips, shape.pivot, points, shape.cheek, &at);
    o.bones.push_back({shape.pivot, shape.pivot, 0, first, first + points});
    if (!shape.secondHeadLips.empty()) {
        const auto second = static_cast<std::uint32_t>(o.points.size());
        const std::uint32_t secondPoints = std::max(shape.headPoints, facePoints(shape.secondHeadLips));
        // No layout is passed, so the one returned keeps describing the first head, although these
        // points and triangles go into the same object.
        addHead(o, shape.secondHeadLips, shape.secondPivot, secondPoints, shape.cheek, nullptr);
        o.bones.push_back({shape.secondPivot, shape.secondPivot, 0, second, second + secondPoints});
    }
    // Counted after the optional second head, since it is the total of the whole model.
    at.pointCount = static_cast<std::uint32_t>(o.points.size());

    // Without texels textureSide is ignored, and four grey texels go with a side of 2.
    const std::uint32_t side = shape.texels.empty() ? 2 : shape.textureSide;
    const std::vector<std::uint16_t> rows =
        shape.texels.empty() ? std::vector<std::uint16_t>(4, rgb565(16, 32, 16)) : shape.texels;
    o.textures = {{static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side), 1,
                   wordBytes(twiddle(rows, side))}};
    if (layout)
        *layout = at;
    return o;
}

} // namespace kit
