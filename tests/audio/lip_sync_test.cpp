// Lip sync without the world: the mouth templates, the rigs of kit heads (template match, lips,
// the jaw's flood fill, weights, the lower lip and its border, lip copies, the rig's model and the
// interior texel), the jaw's turn and opening, and the mouth curve.
#include "audio/lip_sync.h"

#include "kit/allocation_count.h"
#include "kit/head_writer.h"
#include "kit/picture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace duskward {
namespace {

using kit::HeadLayout;
using kit::HeadShape;

Model readHead(const HeadShape& shape, HeadLayout* layout = nullptr)
{
    std::vector<Model> models;
    EXPECT_TRUE(readModelBytes(kit::modelFile({kit::headObject(shape, layout)}), models));
    return models.empty() ? Model{} : models.front();
}

HeadShape template0Head()
{
    HeadShape shape;
    shape.lips.assign(kit::kMouthTemplate0Lips.begin(), kit::kMouthTemplate0Lips.end());
    shape.headPoints = 70; // three filler points after the cheek
    return shape;
}

HeadShape template1Head()
{
    HeadShape shape;
    shape.lips.assign(kit::kMouthTemplate1Lips.begin(), kit::kMouthTemplate1Lips.end());
    shape.headPoints = 50;
    // Beyond the jaw across (more than the lips' half width + 0.05 from their centre, -0.155),
    // inside the template's box, at full height and depth: only the side fall-off weighs it.
    shape.cheek = {-0.155f + 4.0f, 6.9f, 1.2f};
    return shape;
}

std::map<std::uint32_t, JawPoint> jawByPoint(const MouthRig& rig)
{
    std::map<std::uint32_t, JawPoint> out;
    for (const JawPoint& jaw : rig.jawPoints)
        EXPECT_TRUE(out.emplace(jaw.point, jaw).second) << "point " << jaw.point << " listed twice";
    return out;
}

float smoothStep(float s)
{
    return (3.0f - 2.0f * s) * s * s;
}

// ---- The table --------------------------------------------------------------------------------

TEST(MouthTemplates, HoldTheLettersPitchesAnglesAndLipPointsOfTheGamesHeads)
{
    const auto table = mouthTemplates();
    const struct {
        std::size_t index;
        char letter;
        float pitch;
        float maxAngle;
        std::int32_t lipPoints;
        std::array<std::int32_t, 3> colour;
    } rows[] = {{0, 'M', 170.0f, 0.0f, 11, {0, 0, 0}},   {1, 'F', 290.0f, 0.1f, 4, {45, 12, 12}},
                {2, 'F', 245.0f, 0.1f, 5, {45, 12, 12}}, {3, 'M', 115.0f, 0.0f, 9, {0, 0, 0}},
                {4, 'M', 0.0f, 0.0f, 11, {0, 0, 0}},     {5, 'M', 0.0f, 0.0f, 2, {0, 0, 0}},
                {6, 'M', 125.0f, 0.0f, 3, {0, 0, 0}},    {7, 'M', 125.0f, 0.0f, 3, {0, 0, 0}},
                {8, 'M', 0.0f, 0.0f, 3, {0, 0, 0}},      {9, 'M', 0.0f, 0.0f, 3, {0, 0, 0}},
                {10, 'M', 0.0f, 0.0f, 5, {0, 0, 0}}};
    for (const auto& row : rows) {
        const MouthTemplate& t = table[row.index];
        EXPECT_EQ(t.voiceLetter, row.letter) << row.index;
        EXPECT_EQ(t.voicePitch, row.pitch) << row.index;
        EXPECT_EQ(t.maxAngle, row.maxAngle) << row.index;
        EXPECT_EQ(t.lipPointCount, row.lipPoints) << row.index;
        EXPECT_EQ(t.interiorColour, row.colour) << row.index;
    }
    const auto sameLips = [](const MouthTemplate& t, std::span<const kit::LipPoint> lips) {
        return std::equal(lips.begin(), lips.end(), t.lipPoints.begin(), t.lipPoints.begin() + t.lipPointCount);
    };
    EXPECT_TRUE(sameLips(table[0], kit::kMouthTemplate0Lips));
    EXPECT_TRUE(sameLips(table[1], kit::kMouthTemplate1Lips));
    EXPECT_TRUE(sameLips(table[5], kit::kMouthTemplate5Lips));
    EXPECT_EQ(table[1].hingeOffset, (std::array<float, 3>{-0.15f, 1.8f, 3.7f}));
    EXPECT_EQ(table[3].boxMin, (std::array<float, 3>{-5.92f, 5.95f, -7.89f}));
    EXPECT_EQ(table[10].boxMax, (std::array<float, 3>{5.28f, 12.84f, -1.52f}));
    EXPECT_EQ(table[2].sideInner, 0.8f);
    EXPECT_EQ(table[2].sideOuter, 5.5f);
    EXPECT_EQ(table[2].upperLipWeight, 0.35f);
    EXPECT_EQ(table[2].cornerShift, 0.5f);
    EXPECT_EQ(table[1].lipTaper, 3.0f);
    EXPECT_EQ(table[6].lipTaper, 1.2f);
}

// ---- The rig of a template-0 head --------------------------------------------------------------

TEST(MouthRig, ATemplateZeroHeadGivesAManOf170HzWithTheHingeBeforeItsPivot)
{
    HeadLayout at;
    const HeadShape shape = template0Head();
    const Model model = readHead(shape, &at);
    const MouthRig rig = buildMouthRig(model);
    EXPECT_EQ(rig.headBone, 1);
    EXPECT_EQ(rig.voiceLetter, 'M');
    EXPECT_EQ(rig.voicePitch, 170.0f);
    EXPECT_FLOAT_EQ(rig.maxAngle, 0.13f) << "the template gives 0";
    EXPECT_FLOAT_EQ(rig.hinge[0], shape.pivot[0] + 0.0f);
    EXPECT_FLOAT_EQ(rig.hinge[1], shape.pivot[1] + 0.4f);
    EXPECT_FLOAT_EQ(rig.hinge[2], shape.pivot[2] + 5.0f);
}

TEST(MouthRig, TheJawIsFloodFilledFromBelowTheLipsAndWeighedByTheBoxAndTheLipsShare)
{
    HeadLayout at;
    const Model model = readHead(template0Head(), &at);
    const MouthRig rig = buildMouthRig(model);
    const auto jaw = jawByPoint(rig);
    // The lips run from x -2.86 to 2.86: centre 0, half width 2.86; the share of a jaw point is
    // clamp01((2.86 - |x|) / 1.2). Template 0 has no upper lip weight and no corner shift.
    const auto share = [](float x) { return std::clamp((2.86f - std::fabs(x)) / 1.2f, 0.0f, 1.0f); };
    const struct {
        std::string what;
        std::uint32_t point;
        float weight; // 0: not listed
    } cases[] = {
        {"the middle of the jaw row, a seed", at.jaw(5), 1.0f},
        {"the middle of the chin row, a seed", at.chin(5), 1.0f},
        // At the lips' height behind them and above the box: reached through the jaw's
        // triangles only, it follows by its share alone.
        {"the middle inner point, flooded", at.inner(5), 1.0f},
        {"an inner point off the middle, flooded", at.inner(1), share(-2.46f)},
        {"a corner inner point, flooded but of no share", at.inner(0), 0.0f},
        // The same place, joined only to the lips and the upper row: the flood never gets there.
        {"the middle loose point", at.loose(5), 0.0f},
        {"an upper point", at.upper(5), 0.0f},
        {"a lip point", at.lip(5), 0.0f},
        {"a filler point behind the face", at.cheek() + 1, 0.0f},
        // A corner of the jaw row: no share, but inside the box: y above its floor by 7.07 (full),
        // 1.06 under its top in z (0.8833), well inside across (full).
        {"the corner of the jaw row", at.jaw(0), (4.1f - (4.24f - 1.2f)) / 1.2f},
        // Beyond the jaw across, inside the box: y 1 above its floor (0.5), under its top by 1.2
        // (full), 0.7 from its side (linear over 1.5: 0.4667).
        {"the cheek", at.cheek(), 0.5f * (5.6f - 4.9f) / 1.5f},
    };
    for (const auto& c : cases) {
        const auto found = jaw.find(c.point);
        if (c.weight == 0.0f) {
            EXPECT_EQ(found, jaw.end()) << c.what;
            continue;
        }
        ASSERT_NE(found, jaw.end()) << c.what;
        EXPECT_NEAR(found->second.angleWeight, c.weight, 1e-5) << c.what;
        EXPECT_EQ(found->second.shiftWeight, 0.0f) << c.what;
    }
}

TEST(MouthRig, EachLipPointHasThreeCopiesNumberedFromThePointCount)
{
    HeadLayout at;
    const Model model = readHead(template0Head(), &at);
    const MouthRig rig = buildMouthRig(model);
    ASSERT_EQ(rig.lipCopies.size(), 3u * at.lipCount);
    for (std::uint32_t j = 0; j < at.lipCount; ++j) {
        const float x = kit::kMouthTemplate0Lips[j][0];
        const float k = std::clamp((2.86f - std::fabs(x)) / 1.2f, 0.0f, 1.0f);
        const LipCopy* copy = &rig.lipCopies[3 * j];
        EXPECT_EQ(copy[0].point, at.lip(j));
        EXPECT_EQ(copy[1].point, at.lip(j));
        EXPECT_EQ(copy[2].point, at.lip(j));
        EXPECT_NEAR(copy[0].angleWeight, k, 1e-5) << j;
        EXPECT_EQ(copy[1].angleWeight, 0.0f) << "no upper lip weight: " << j;
        EXPECT_NEAR(copy[2].angleWeight, k, 1e-5) << j;
        EXPECT_EQ(copy[0].interior, 0);
        EXPECT_EQ(copy[1].interior, 1);
        EXPECT_EQ(copy[2].interior, 1);
    }
}

TEST(MouthRig, TheLowerLipIsReLinkedToTheFirstCopiesAndTheInteriorCrossesItsBorder)
{
    HeadLayout at;
    const Model model = readHead(template0Head(), &at);
    const MouthRig rig = buildMouthRig(model);
    const std::uint32_t n = at.lipCount;
    const std::uint32_t points = at.pointCount;
    const auto firstCopy = [&](std::uint32_t lip) { return points + 3 * lip; };
    ASSERT_EQ(rig.model.parts.size(), 2u);
    const MeshPart& copied = rig.model.parts[0];
    ASSERT_EQ(copied.indices, [&] {
        // The source's triangles, the lower-lip strip's lip corners on their first copies.
        std::vector<std::uint32_t> expected = model.parts[0].indices;
        for (std::uint32_t i = 0; i + 1 < n; ++i) {
            const std::uint32_t t = at.lowerLipFirst + 2 * i;
            expected[3 * t] = firstCopy(i);
            expected[3 * t + 1] = firstCopy(i + 1);
            expected[3 * (t + 1) + 1] = firstCopy(i + 1);
        }
        return expected;
    }());
    const MeshPart& interior = rig.model.parts[1];
    EXPECT_EQ(interior.texture, model.parts[0].texture);
    EXPECT_EQ(interior.flags, model.parts[0].flags);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        const std::uint32_t a = firstCopy(i + 1); // the larger point of the edge
        const std::uint32_t b = firstCopy(i);
        expected.insert(expected.end(), {b + 1, a + 1, a + 2, b + 1, a + 2, b + 2});
    }
    EXPECT_EQ(interior.indices, expected) << "two triangles per edge of the border";
    // Nothing else of the model is copied but the shadow mesh.
    EXPECT_TRUE(rig.model.points.empty());
    EXPECT_TRUE(rig.model.bones.empty());
    EXPECT_TRUE(rig.model.textures.empty());
    EXPECT_TRUE(rig.model.animations.empty());
}

TEST(MouthRig, TheShadowMeshIsCopiedWithTheParts)
{
    Model model = readHead(template0Head());
    model.vertexRanges = {{0, 3}};
    model.vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    model.faces = {{0, 1, 2}};
    model.faceNeighbours = {{-1, -1, -1}};
    const MouthRig rig = buildMouthRig(model);
    EXPECT_EQ(rig.model.vertexRanges, model.vertexRanges);
    EXPECT_EQ(rig.model.vertices, model.vertices);
    EXPECT_EQ(rig.model.faces, model.faces);
    EXPECT_EQ(rig.model.faceNeighbours, model.faceNeighbours);
}

TEST(MouthRig, ATriangleOfLipPointsJoinedByALipEdgeJoinsTheLowerLipAndMovesItsBorder)
{
    HeadLayout at;
    Model model = readHead(template0Head(), &at);
    // Joined to the lower lip's first triangle by the edge lip 0 - lip 1: chosen. Lips 4, 6, 8
    // share no edge with a chosen triangle: left alone.
    model.parts[0].indices.insert(model.parts[0].indices.end(),
                                  {at.lip(0), at.lip(1), at.lip(2), at.lip(4), at.lip(6), at.lip(8)});
    const MouthRig rig = buildMouthRig(model);
    const std::uint32_t points = at.pointCount;
    const auto firstCopy = [&](std::uint32_t lip) { return points + 3 * lip; };
    const std::vector<std::uint32_t>& indices = rig.model.parts[0].indices;
    const std::size_t added = model.parts[0].indices.size() - 6;
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin() + static_cast<std::ptrdiff_t>(added), indices.end()),
              (std::vector<std::uint32_t>{firstCopy(0), firstCopy(1), firstCopy(2), at.lip(4), at.lip(6), at.lip(8)}));
    // The border: lip 0 - lip 2 (the edges 0 - 1 and 1 - 2 now lie between two chosen
    // triangles), then 2 - 3 up to 9 - 10; the new triangle comes last in the part, so its edge
    // comes last.
    std::vector<std::uint32_t> expected;
    const auto edge = [&](std::uint32_t p, std::uint32_t q) {
        const std::uint32_t a = firstCopy(std::max(p, q));
        const std::uint32_t b = firstCopy(std::min(p, q));
        expected.insert(expected.end(), {b + 1, a + 1, a + 2, b + 1, a + 2, b + 2});
    };
    for (std::uint32_t i = 2; i + 1 < at.lipCount; ++i)
        edge(i, i + 1);
    edge(0, 2);
    ASSERT_EQ(rig.model.parts.size(), 2u);
    EXPECT_EQ(rig.model.parts[1].indices, expected);
}

TEST(MouthRig, WithoutATriangleTouchingTheJawTheRigHasNoInteriorPart)
{
    HeadLayout at;
    Model model = readHead(template0Head(), &at);
    // Only the body's triangles and the upper lip's strip are kept.
    model.parts[0].indices.resize(3 * (2 + 2 * (at.lipCount - 1)));
    const MouthRig rig = buildMouthRig(model);
    EXPECT_EQ(rig.headBone, 1);
    ASSERT_EQ(rig.model.parts.size(), 1u);
    EXPECT_EQ(rig.model.parts[0].indices, model.parts[0].indices);
    EXPECT_EQ(rig.lipCopies.size(), 3u * at.lipCount);
    EXPECT_EQ(rig.interiorU, 0.0f);
    EXPECT_EQ(rig.interiorV, 0.0f);
}

// ---- A template-1 head: side fall-off, upper lip and corners ------------------------------------

TEST(MouthRig, ATemplateOneHeadTakesItsAngleTheSideFallOffTheUpperLipAndTheCorners)
{
    HeadLayout at;
    const HeadShape shape = template1Head();
    const Model model = readHead(shape, &at);
    const MouthRig rig = buildMouthRig(model);
    ASSERT_EQ(rig.headBone, 1);
    EXPECT_EQ(rig.voiceLetter, 'F');
    EXPECT_EQ(rig.voicePitch, 290.0f);
    EXPECT_FLOAT_EQ(rig.maxAngle, 0.1f);
    const auto jaw = jawByPoint(rig);
    // Lips from x -3.32 to 3.01: centre -0.155, half width 3.165; taper 3.
    const auto share = [](float x) { return std::clamp((3.165f - std::fabs(x + 0.155f)) / 3.0f, 0.0f, 1.0f); };
    const struct {
        std::string what;
        std::uint32_t point;
        float angle;
        float shift;
    } cases[] = {
        // Corners (farther than half width - 0.3 from the centre) slide inwards.
        {"the right corner of the lips", at.lip(0), 0.0f, -1.1f},
        {"the left corner of the lips", at.lip(3), 0.0f, 1.1f},
        // The upper lip turns the other way by 0.35 of its share.
        {"an upper lip point", at.lip(1), -0.35f * share(1.1f), 0.0f},
        // Above the lips, within 1.8 over them: the upper lip's weight fading over 1.2.
        {"the upper row above lip 1", at.upper(1), -0.35f * share(1.1f) * (2.74f + 1.8f - (2.54f + 1.5f)) / 1.2f, 0.0f},
        // Smooth fall-off: 4 from the centre, between 0.8 and 5.5.
        {"the cheek", at.cheek(), smoothStep((5.5f - 4.0f) / (5.5f - 0.8f)), 0.0f},
        // A jaw point inside the box takes the larger of its share and the box's weight: y far
        // above the floor (full), 1.06 under the top in z, 1.255 from the centre across.
        {"the jaw under lip 1", at.jaw(1),
         std::max(share(1.1f), (2.4f - (2.54f - 1.2f)) / 1.2f * smoothStep((5.5f - 1.255f) / (5.5f - 0.8f))), 0.0f},
    };
    for (const auto& c : cases) {
        const auto found = jaw.find(c.point);
        ASSERT_NE(found, jaw.end()) << c.what;
        EXPECT_NEAR(found->second.angleWeight, c.angle, 1e-5) << c.what;
        EXPECT_NEAR(found->second.shiftWeight, c.shift, 1e-6) << c.what;
    }
    // The copies of lip 1 carry the upper lip's weight on their upper interior copy.
    const LipCopy* copy = &rig.lipCopies[3];
    EXPECT_NEAR(copy[0].angleWeight, share(1.1f), 1e-5);
    EXPECT_NEAR(copy[1].angleWeight, -0.35f * share(1.1f), 1e-5);
    EXPECT_NEAR(copy[2].angleWeight, share(1.1f), 1e-5);
    EXPECT_NEAR(rig.lipCopies[0].shiftWeight, -1.1f, 1e-6) << "the corner's copies slide with it";
}

// ---- Which bone, which template -----------------------------------------------------------------

TEST(MouthRig, TheFirstTemplateAndTheFirstBoneWinAndTooSmallOrUnmatchedHeadsGiveNone)
{
    const auto lips = [](std::span<const kit::LipPoint> points) {
        return std::vector<kit::LipPoint>(points.begin(), points.end());
    };
    std::vector<kit::LipPoint> shifted = lips(kit::kMouthTemplate0Lips);
    for (auto& p : shifted)
        p[1] += 0.3f; // every lip point 0.3 off: farther than 0.25
    std::vector<kit::LipPoint> oneNear = shifted;
    oneNear[4] = kit::kMouthTemplate0Lips[4]; // one lip point is not enough
    const struct {
        std::string what;
        std::vector<kit::LipPoint> lips;
        std::uint32_t headPoints;
        std::vector<kit::LipPoint> second;
        std::int32_t headBone;
        float pitch;
    } cases[] = {
        {"a 49-point head bone", lips(kit::kMouthTemplate1Lips), 49, {}, -1, 0.0f},
        {"a 50-point head bone", lips(kit::kMouthTemplate1Lips), 50, {}, 1, 290.0f},
        {"lips 0.3 off", shifted, 66, {}, -1, 0.0f},
        {"one lip point of eleven", oneNear, 66, {}, -1, 0.0f},
        {"two heads of one template: the first bone", lips(kit::kMouthTemplate0Lips), 66,
         lips(kit::kMouthTemplate0Lips), 1, 170.0f},
        {"template 5 before template 0 in the bones: template 0", lips(kit::kMouthTemplate5Lips), 66,
         lips(kit::kMouthTemplate0Lips), 2, 170.0f},
        {"template 5 alone", lips(kit::kMouthTemplate5Lips), 66, {}, 1, 0.0f},
    };
    for (const auto& c : cases) {
        HeadShape shape;
        shape.lips = c.lips;
        shape.headPoints = c.headPoints;
        shape.secondHeadLips = c.second;
        const MouthRig rig = buildMouthRig(readHead(shape));
        EXPECT_EQ(rig.headBone, c.headBone) << c.what;
        EXPECT_EQ(rig.voicePitch, c.pitch) << c.what;
        if (c.headBone < 0) {
            EXPECT_TRUE(rig.model.parts.empty()) << c.what;
            EXPECT_TRUE(rig.jawPoints.empty()) << c.what;
        }
    }
}

TEST(MouthRig, BonesPastThePointsOrAboveTheLimitAndPointsThatAreNotFiniteMatchNothing)
{
    HeadLayout at;
    const Model head = readHead(template0Head(), &at);
    const struct {
        std::string what;
        void (*change)(Model&, const HeadLayout&);
    } cases[] = {
        {"a head bone ending past the points",
         [](Model& m, const HeadLayout& at) { m.bones[1].endPoint = at.pointCount + 1; }},
        {"a head bone beginning after it ends",
         [](Model& m, const HeadLayout& at) { m.bones[1].firstPoint = at.end + 1; }},
        {"a lip point not a number",
         [](Model& m, const HeadLayout& at) {
             m.points[at.lip(4)].position[0] = std::numeric_limits<float>::quiet_NaN();
         }},
        {"a lip point infinitely far",
         [](Model& m, const HeadLayout& at) {
             m.points[at.lip(4)].position[2] = std::numeric_limits<float>::infinity();
         }},
        {"a head of more than 65,536 points",
         [](Model& m, const HeadLayout& at) {
             m.points.resize(at.first + kMouthMaxRangePoints + 1, m.points.back());
             m.bones[1].endPoint = static_cast<std::uint32_t>(m.points.size());
         }},
    };
    for (const auto& c : cases) {
        Model model = head;
        c.change(model, at);
        EXPECT_EQ(buildMouthRig(model).headBone, -1) << c.what;
    }
    Model limit = head;
    limit.points.resize(at.first + kMouthMaxRangePoints, limit.points.back());
    limit.bones[1].endPoint = static_cast<std::uint32_t>(limit.points.size());
    EXPECT_EQ(buildMouthRig(limit).headBone, 1) << "a head of exactly 65,536 points";
}

// ---- The interior texel --------------------------------------------------------------------------

RgbaImage picture(std::int32_t side, std::uint32_t fill)
{
    RgbaImage image;
    image.width = image.height = side;
    image.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), fill);
    return image;
}

void paintBlock(RgbaImage& image, std::int32_t u, std::int32_t v, std::uint32_t colour)
{
    for (std::int32_t dv = -1; dv <= 1; ++dv)
        for (std::int32_t du = -1; du <= 1; ++du)
            image.pixels[static_cast<std::size_t>((v + dv) * image.width + u + du)] = colour;
}

TEST(InteriorTexel, IsTheDimmestOrNearestNeighbourhoodAndTheFirstWinsATie)
{
    const std::uint32_t white = rgbaPixel(255, 255, 255, 255);
    const std::uint32_t black = rgbaPixel(0, 0, 0, 255);
    const std::uint32_t dark = rgbaPixel(10, 10, 10, 255);
    const std::uint32_t red = rgbaPixel(45, 12, 12, 255);
    const std::array<std::int32_t, 3> dimmest{0, 0, 0};
    const std::array<std::int32_t, 3> mouth{45, 12, 12};
    struct Case {
        std::string what;
        RgbaImage image;
        std::array<std::int32_t, 3> colour;
        std::array<float, 2> texel;
    };
    std::vector<Case> cases;
    {
        RgbaImage image = picture(8, white);
        paintBlock(image, 5, 2, black);
        image.pixels[2 * 8 + 1] = black; // one black texel alone is not a dim neighbourhood
        cases.push_back({"one dark block", image, dimmest, {5.5f / 8, 2.5f / 8}});
    }
    {
        RgbaImage image = picture(8, white);
        paintBlock(image, 2, 5, black);
        paintBlock(image, 5, 2, black);
        cases.push_back({"two equal blocks: the upper row", image, dimmest, {5.5f / 8, 2.5f / 8}});
    }
    {
        RgbaImage image = picture(8, white);
        paintBlock(image, 5, 3, black);
        paintBlock(image, 2, 3, black);
        cases.push_back({"two equal blocks in a row: the left", image, dimmest, {2.5f / 8, 3.5f / 8}});
    }
    {
        RgbaImage image = picture(8, white);
        paintBlock(image, 2, 2, dark);
        paintBlock(image, 5, 5, black);
        cases.push_back({"the darker of two", image, dimmest, {5.5f / 8, 5.5f / 8}});
    }
    {
        RgbaImage image = picture(8, black);
        paintBlock(image, 2, 5, red);
        cases.push_back({"the template's colour, not the dimmest", image, mouth, {2.5f / 8, 5.5f / 8}});
    }
    {
        RgbaImage image = picture(8, white);
        paintBlock(image, 1, 1, black);
        cases.push_back({"a block in the corner", image, dimmest, {1.5f / 8, 1.5f / 8}});
    }
    cases.push_back({"side 3: its one inner texel", picture(3, white), dimmest, {0.5f, 0.5f}});
    cases.push_back({"side 2", picture(2, black), dimmest, {0.0f, 0.0f}});
    cases.push_back({"no picture", RgbaImage{}, dimmest, {0.0f, 0.0f}});
    {
        RgbaImage image = picture(8, white);
        image.height = 4;
        cases.push_back({"not square", image, dimmest, {0.0f, 0.0f}});
    }
    {
        RgbaImage image = picture(8, white);
        image.pixels.resize(10);
        cases.push_back({"short of its pixels", image, dimmest, {0.0f, 0.0f}});
    }
    for (const Case& c : cases) {
        const auto texel = findInteriorTexel(c.image, c.colour);
        EXPECT_FLOAT_EQ(texel[0], c.texel[0]) << c.what;
        EXPECT_FLOAT_EQ(texel[1], c.texel[1]) << c.what;
    }
}

TEST(InteriorTexel, OfAKitHeadComesFromItsPartsTextureAndIsZeroWithoutOne)
{
    HeadShape shape = template0Head();
    shape.textureSide = 8;
    shape.texels.assign(64, kit::rgb565(31, 63, 31));
    for (std::uint32_t v = 4; v <= 6; ++v)
        for (std::uint32_t u = 1; u <= 3; ++u)
            shape.texels[8 * v + u] = kit::rgb565(1, 2, 1);
    const Model model = readHead(shape);
    const MouthRig rig = buildMouthRig(model);
    EXPECT_FLOAT_EQ(rig.interiorU, 2.5f / 8);
    EXPECT_FLOAT_EQ(rig.interiorV, 5.5f / 8);

    for (const std::int32_t texture : {-1, 1, 7}) {
        Model other = model;
        other.parts[0].texture = texture;
        const MouthRig none = buildMouthRig(other);
        EXPECT_EQ(none.interiorU, 0.0f) << texture;
        EXPECT_EQ(none.interiorV, 0.0f) << texture;
    }
    const MouthRig small = buildMouthRig(readHead(template0Head())); // a 2 x 2 texture
    EXPECT_EQ(small.interiorU, 0.0f);
    EXPECT_EQ(small.interiorV, 0.0f);
}

// ---- The jaw's turn ------------------------------------------------------------------------------

TEST(RotateJawVertex, TurnsAboutTheHingesXAxisMovesTheCornersAndTurnsTheNormal)
{
    Model model;
    model.bones = {{{0, 0, 0}, {1.0f, 2.0f, 3.0f}, -1, 0, 1}};
    model.points = {{{4.0f, 6.0f, 7.0f}, {0.0f, 1.0f, 0.0f}, 0.1f, 0.2f}};
    MouthRig rig;
    rig.headBone = 0;
    rig.hinge = {100.0f, 5.0f, 7.0f}; // its x does not matter
    rig.maxAngle = 0.5f;
    const float c = std::cos(0.5f);
    const float s = std::sin(0.5f);
    // Relative to the hinge the point is (., 1, 0): turned by -0.5 it is (., cos, -sin).
    const Matrix4 moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    // Turned a quarter about z: (x, y, z) -> (-y, x, z).
    const Matrix4 turned{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const struct {
        std::string what;
        Matrix4 m;
        float angle;
        float shift;
        std::array<float, 3> position;
        std::array<float, 3> normal;
    } cases[] = {
        {"at rest", moved, 0.0f, 0.0f, {3 + 10, 4 + 20, 4 + 30}, {0, 1, 0}},
        {"fully open", moved, 1.0f, 0.0f, {3 + 10, c + 3 + 20, -s + 4 + 30}, {0, c, -s}},
        {"fully open, corner moved", moved, 1.0f, 0.25f, {3.25f + 10, c + 3 + 20, -s + 4 + 30}, {0, c, -s}},
        {"half open", moved, 0.5f, 0.0f,
         {3 + 10, std::cos(0.25f) + 3 + 20, -std::sin(0.25f) + 4 + 30},
         {0, std::cos(0.25f), -std::sin(0.25f)}},
        {"fully open, the head turned", turned, 1.0f, 0.0f, {-(c + 3), 3, -s + 4}, {-c, 0, -s}},
    };
    for (const auto& k : cases) {
        ModelPoint out{{9, 9, 9}, {9, 9, 9}, 0.7f, 0.8f};
        rotateJawVertex(model, rig, k.m, 0, k.angle, k.shift, out);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(out.position[i], k.position[i], 1e-5) << k.what << " position " << i;
            EXPECT_NEAR(out.normal[i], k.normal[i], 1e-6) << k.what << " normal " << i;
        }
        EXPECT_EQ(out.u, 0.7f) << k.what;
        EXPECT_EQ(out.v, 0.8f) << k.what;
    }
    ModelPoint untouched{{9, 9, 9}, {9, 9, 9}, 0.7f, 0.8f};
    rotateJawVertex(model, rig, moved, 1, 1.0f, 0.0f, untouched);
    EXPECT_EQ(untouched.position, (std::array<float, 3>{9, 9, 9})) << "a point outside the model";
}

// ---- The jaw's opening ---------------------------------------------------------------------------

class JawOpening : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadShape shape = template0Head();
        shape.textureSide = 8;
        shape.texels.assign(64, kit::rgb565(31, 63, 31));
        for (std::uint32_t v = 1; v <= 3; ++v)
            for (std::uint32_t u = 1; u <= 3; ++u)
                shape.texels[8 * v + u] = 0;
        model = readHead(shape, &at);
        rig = buildMouthRig(model);
        ASSERT_EQ(rig.headBone, 1);
        model.poseMatrices(-1, 0.0f, bones); // the rest pose
        model.transformBonePoints(bones, posed);
    }

    HeadLayout at;
    Model model;
    MouthRig rig;
    std::vector<Matrix4> bones;
    std::vector<ModelPoint> posed;
};

TEST_F(JawOpening, TurnsTheJawAboutTheHingeAndAppendsTheCopiesWithTheInteriorTexel)
{
    std::vector<ModelPoint> points = posed;
    ASSERT_TRUE(applyJawOpening(model, rig, bones, 0.5f, points));
    ASSERT_EQ(points.size(), posed.size() + rig.lipCopies.size());
    // The middle of the jaw follows fully: turned by -0.13 x 0.5 about the hinge's x axis.
    const float q = -0.13f * 0.5f;
    const ModelPoint& rest = model.points[at.jaw(5)];
    const float y = rest.position[1] - rig.hinge[1];
    const float z = rest.position[2] - rig.hinge[2];
    const ModelPoint& jaw = points[at.jaw(5)];
    EXPECT_NEAR(jaw.position[0], rest.position[0], 1e-4);
    EXPECT_NEAR(jaw.position[1], y * std::cos(q) - z * std::sin(q) + rig.hinge[1], 1e-4);
    EXPECT_NEAR(jaw.position[2], y * std::sin(q) + z * std::cos(q) + rig.hinge[2], 1e-4);
    EXPECT_LT(jaw.position[2], rest.position[2]) << "the jaw drops";
    EXPECT_EQ(jaw.u, rest.u);
    // Points that do not follow the jaw stay as posed.
    for (const std::uint32_t p : {at.lip(5), at.upper(5), at.loose(5), at.cheek() + 1, 0u})
        EXPECT_EQ(points[p], posed[p]) << p;
    // Lip 5's copies: the lower lip with the jaw, the upper interior edge on the lip (no upper
    // lip weight), the lower interior edge with the jaw; both interior copies on the dim texel.
    const ModelPoint* copy = &points[posed.size() + 3 * 5];
    EXPECT_LT(copy[0].position[2], posed[at.lip(5)].position[2]);
    EXPECT_EQ(copy[0].u, posed[at.lip(5)].u);
    EXPECT_EQ(copy[0].v, posed[at.lip(5)].v);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(copy[1].position[k], posed[at.lip(5)].position[k], 1e-4) << k;
    EXPECT_EQ(copy[2].position, copy[0].position);
    EXPECT_FLOAT_EQ(copy[1].u, 2.5f / 8);
    EXPECT_FLOAT_EQ(copy[1].v, 2.5f / 8);
    EXPECT_FLOAT_EQ(copy[2].u, 2.5f / 8);
    EXPECT_FLOAT_EQ(copy[2].v, 2.5f / 8);
    // Every index of the rig's model names one of the points.
    for (const MeshPart& part : rig.model.parts)
        for (const std::uint32_t index : part.indices)
            EXPECT_LT(index, points.size());
}

TEST_F(JawOpening, IsRefusedWithoutTheHeadsMatrixOrForAnotherPointCountAndSkipsJawPointsOutside)
{
    const struct {
        std::string what;
        std::size_t matrices;
        std::int64_t extraPoints;
    } refused[] = {
        {"no matrix for the head bone", 1, 0},
        {"no matrices", 0, 0},
        {"a point short", 2, -1},
        {"a point more", 2, 1},
    };
    for (const auto& c : refused) {
        std::vector<ModelPoint> points = posed;
        points.resize(static_cast<std::size_t>(static_cast<std::int64_t>(points.size()) + c.extraPoints));
        const std::vector<ModelPoint> before = points;
        EXPECT_FALSE(applyJawOpening(model, rig, std::span(bones).first(c.matrices), 1.0f, points)) << c.what;
        EXPECT_EQ(points, before) << c.what;
    }
    MouthRig badCopy = rig;
    badCopy.lipCopies.push_back({static_cast<std::uint32_t>(posed.size()), 1.0f, 0.0f, 0});
    std::vector<ModelPoint> points = posed;
    EXPECT_FALSE(applyJawOpening(model, badCopy, bones, 1.0f, points)) << "a copy of no point";
    EXPECT_EQ(points, posed);

    MouthRig badJaw = rig;
    badJaw.jawPoints.push_back({static_cast<std::uint32_t>(posed.size()) + 5, 1.0f, 0.0f});
    EXPECT_TRUE(applyJawOpening(model, badJaw, bones, 1.0f, points)) << "a jaw point outside is passed over";
    EXPECT_EQ(points.size(), posed.size() + rig.lipCopies.size());
}

TEST_F(JawOpening, AllocatesNothingOnceThePointsHaveHeldTheCopies)
{
    std::vector<ModelPoint> points;
    model.transformBonePoints(bones, points);
    ASSERT_TRUE(applyJawOpening(model, rig, bones, 1.0f, points));
    kit::AllocationCount allocations;
    for (int frame = 0; frame < 3; ++frame) {
        model.transformBonePoints(bones, points);
        ASSERT_TRUE(applyJawOpening(model, rig, bones, 0.25f * static_cast<float>(frame + 1), points));
    }
    EXPECT_EQ(allocations.count(), 0u);
}

// ---- The mouth curve -----------------------------------------------------------------------------

TEST(MouthCurve, LeadsTheSoundBy40MsInterpolatesAndIsClosedOutsideIt)
{
    const MouthCurve curve{0.1f, {0.0f, 0.5f, 1.0f}};
    const struct {
        float seconds;
        float opening;
    } cases[] = {
        {-0.01f, 0.0f},  // before the start
        {0.0f, 0.2f},    // 0.04 s in: 0.4 of the way to the second value
        {0.06f, 0.5f},   // the second value
        {0.11f, 0.75f},  // half way to the third
        {0.2f, 1.0f},    // on the last value: nothing after it to lean to
        {0.3f, 0.0f},    // past the end
        {1e30f, 0.0f},
        {std::numeric_limits<float>::infinity(), 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(curve.sampleAt(c.seconds), c.opening, 1e-5) << c.seconds;
    EXPECT_EQ((MouthCurve{0.1f, {}}).sampleAt(0.0f), 0.0f);
    EXPECT_EQ((MouthCurve{0.0f, {1.0f, 1.0f}}).sampleAt(0.0f), 0.0f);
    EXPECT_EQ((MouthCurve{-1.0f, {1.0f, 1.0f}}).sampleAt(0.0f), 0.0f);
}

TEST(MouthCurve, OpensQuicklyClosesSlowlyAndMeasuresAgainstThe90thPercentile)
{
    const float step = 1.0f / 60.0f;
    const float a = std::exp(-step / 0.03f);
    const float r = std::exp(-step / 0.08f);
    const auto target = [](float ratio) { return std::pow(std::clamp((ratio - 0.12f) / 0.88f, 0.0f, 1.0f), 0.7f); };
    struct Case {
        std::string what;
        std::vector<float> loudness;
        std::vector<float> curve;
    };
    const std::vector<Case> cases{
        // Attack: the level closes on 1 by 1 - a of what is left each step.
        {"a steady sound", {0.5f, 0.5f, 0.5f}, {1 - a, 1 - a * a, 1 - a * a * a}},
        // Release: three loud values then silence; the percentile of 5 values is the fourth
        // sorted (index 3), a loud one.
        {"loud then silent", {1.0f, 1.0f, 1.0f, 0.0f, 0.0f}, {1 - a, 1 - a * a, 1 - a * a * a, (1 - a * a * a) * r,
                                                               (1 - a * a * a) * r * r}},
        // Quiet throughout: below 0.0001 the measure stays 0.0001.
        {"below 0.0001", {0.00005f, 0.00005f}, {target(0.5f) * (1 - a), target(0.5f) * (1 - a * a)}},
        // At 12% of the measure the mouth stays closed.
        {"at 12 percent", {0.12f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
         {0.0f, 1 - a, 1 - a * a, 1 - a * a * a, 1 - std::pow(a, 4.0f), 1 - std::pow(a, 5.0f),
          1 - std::pow(a, 6.0f), 1 - std::pow(a, 7.0f), 1 - std::pow(a, 8.0f), 1 - std::pow(a, 9.0f),
          1 - std::pow(a, 10.0f)}},
        {"a value not a number counts as silence",
         {std::numeric_limits<float>::quiet_NaN(), 1.0f},
         {0.0f, 1 - a}},
    };
    for (const Case& c : cases) {
        const MouthCurve curve = buildMouthCurve(c.loudness, step);
        EXPECT_EQ(curve.step, step) << c.what;
        ASSERT_EQ(curve.values.size(), c.curve.size()) << c.what;
        for (std::size_t i = 0; i < c.curve.size(); ++i)
            EXPECT_NEAR(curve.values[i], c.curve[i], 1e-5) << c.what << " value " << i;
    }
}

TEST(MouthCurve, OfNothingOrWithoutAStepIsEmpty)
{
    EXPECT_TRUE(buildMouthCurve({}, 1.0f / 60).values.empty());
    EXPECT_EQ(buildMouthCurve({}, 0.5f).step, 0.5f);
    const std::vector<float> loud{1.0f, 1.0f};
    EXPECT_TRUE(buildMouthCurve(loud, 0.0f).values.empty());
    EXPECT_TRUE(buildMouthCurve(loud, -1.0f).values.empty());
    EXPECT_TRUE(buildMouthCurve(loud, std::numeric_limits<float>::quiet_NaN()).values.empty());
}

} // namespace
} // namespace duskward
