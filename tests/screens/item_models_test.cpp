// The inventory's item models without a scene: the bounds of a model's points, where the
// projection with focal length 600 puts the middle and the edge of the examined item and of the
// weapon preview, the light from the eye, the parts handed over, and the examined item's turning
// and zoom by the held keys.
#include "screens/item_models.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

ModelPoint point(float x, float y, float z, std::array<float, 3> normal = {0, -1, 0})
{
    ModelPoint p;
    p.position = {x, y, z};
    p.normal = normal;
    return p;
}

// Where the renderer's projection puts a view-space position: x to the right, y away, z up.
std::array<float, 2> projected(const ModelVertex& v)
{
    return {320.0f + kItemModelFocalLength * v.x / v.y, 240.0f - kItemModelFocalLength * v.z / v.y};
}

// A model of radius r about (10, 20, 30): a point at its middle (index 0), at its +x end (index
// 1), its -x end, and half as far up and down.
Model crossModel(float r)
{
    Model model;
    model.points = {point(10, 20, 30), point(10 + r, 20, 30), point(10 - r, 20, 30), point(10, 20, 30 + r / 2),
                    point(10, 20, 30 - r / 2)};
    MeshPart part;
    part.texture = 3;
    part.flags = 6;
    part.indices = {0, 1, 2, 1, 2, 3};
    model.parts.push_back(part);
    return model;
}

TEST(ItemModelBounds, TheMiddleOfTheBoxAndTheFarthestPointAtLeastOneAway)
{
    struct Row {
        const char* what;
        std::vector<ModelPoint> points;
        std::array<float, 3> centre;
        float radius;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {
        {"a box", {point(-2, 0, 0), point(4, 0, 8), point(1, 0, 4)}, {1, 0, 4}, 5},
        {"coinciding points", {point(7, 7, 7), point(7, 7, 7)}, {7, 7, 7}, 1},
        {"a tiny model", {point(0, 0, 0), point(0.1f, 0, 0)}, {0.05f, 0, 0}, 1},
        {"no points", {}, {0, 0, 0}, 1},
        {"a point that is not a number", {point(nan, 0, 0), point(2, 0, 0), point(-2, 0, 0)}, {0, 0, 0}, 2},
    };
    for (const Row& row : rows) {
        Model model;
        model.points = row.points;
        std::array<float, 3> centre{};
        float radius = 0;
        itemModelBounds(model, centre, radius);
        EXPECT_EQ(centre, row.centre) << row.what;
        EXPECT_EQ(radius, row.radius) << row.what;
    }
}

TEST(ItemModelGeometry, TheMiddleLandsOnThePlacementsPointAndTheRadiusSpansItsSize)
{
    struct Row {
        const char* what;
        ItemModelPlacement placement;
        float x;
        float y;
        float size;
    };
    const Row rows[] = {
        {"examined at zoom 1", examinePlacement(0, 0, 1), 220, 140, 150},
        {"examined at zoom 2", examinePlacement(0, 0, 2), 220, 140, 300},
        {"the weapon preview", previewPlacement(0), 520, 156, 44},
    };
    for (const Row& row : rows) {
        ItemModelGeometry geometry;
        ASSERT_TRUE(buildItemModelGeometry(crossModel(25), row.placement, geometry)) << row.what;
        ASSERT_EQ(geometry.vertices.size(), 5u);
        const std::array<float, 2> middle = projected(geometry.vertices[0]);
        EXPECT_NEAR(middle[0], row.x, 1e-3f) << row.what;
        EXPECT_NEAR(middle[1], row.y, 1e-3f) << row.what;
        if (row.placement.pitch == 0) {
            // Unturned, the +x end lies `size` pixels to the right at the middle's depth.
            const std::array<float, 2> end = projected(geometry.vertices[1]);
            EXPECT_NEAR(end[0] - middle[0], row.size, 1e-2f) << row.what;
            EXPECT_NEAR(end[1], row.y, 1e-3f) << row.what;
            EXPECT_FLOAT_EQ(geometry.vertices[1].y, 1000.0f) << row.what;
        }
    }
    EXPECT_EQ(examinePlacement(0.5f, 1.4f, 1).pitch, 1.4f);
    EXPECT_EQ(previewPlacement(0.5f).pitch, 0.35f);
    EXPECT_EQ(previewPlacement(0.5f).yaw, 0.5f);
}

TEST(ItemModelGeometry, YawAndPitchTurnPointsAndNormalsAlike)
{
    // A quarter turn of yaw takes +x to +y (away from the eye); a quarter of pitch then takes
    // that to +z.
    Model model;
    model.points = {point(-1, 0, 0), point(1, 0, 0, {1, 0, 0})};
    ItemModelGeometry geometry;
    const float quarter = std::numbers::pi_v<float> / 2;
    const float r = 150.0f * 1000.0f / 600.0f; // the radius 1 at size 150
    ASSERT_TRUE(buildItemModelGeometry(model, {320, 240, quarter, 0, 150}, geometry));
    const ModelVertex& yawed = geometry.vertices[1];
    EXPECT_NEAR(yawed.x, 0.0f, 1e-3f);
    EXPECT_NEAR(yawed.y, 1000.0f + r, 1e-3f);
    EXPECT_NEAR(yawed.normalY, 1.0f, 1e-6f);
    ASSERT_TRUE(buildItemModelGeometry(model, {320, 240, quarter, quarter, 150}, geometry));
    const ModelVertex& pitched = geometry.vertices[1];
    EXPECT_NEAR(pitched.y, 1000.0f, 1e-3f);
    EXPECT_NEAR(pitched.z, r, 1e-3f);
    EXPECT_NEAR(pitched.normalZ, 1.0f, 1e-6f);
    EXPECT_NEAR(pitched.normalY, 0.0f, 1e-6f);
}

TEST(ItemModelGeometry, PointsAreLitFromTheEye)
{
    Model model;
    model.points = {point(0, 0, 0, {0, -1, 0}), point(0, 0, 0, {0, 1, 0}), point(0, 0, 0, {1, 0, 0})};
    model.points[0].u = 0.25f;
    model.points[0].v = 0.75f;
    ItemModelGeometry geometry;
    ASSERT_TRUE(buildItemModelGeometry(model, examinePlacement(0, 0, 1), geometry));
    // The point lies at (-100, 240 - 140 = 100) x 1000 / 600 off the axis, 1000 away.
    const float off = 100.0f * 1000.0f / 600.0f;
    const float toward = 1000.0f / std::sqrt(off * off + 1000.0f * 1000.0f + off * off);
    EXPECT_NEAR(geometry.vertices[0].lightR, toward * 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(geometry.vertices[0].lightG, geometry.vertices[0].lightR);
    EXPECT_EQ(geometry.vertices[0].lightB, geometry.vertices[0].lightR);
    EXPECT_EQ(geometry.vertices[1].lightR, 0.0f); // facing away
    // Facing right, seen from the left of the axis: lit by the slant alone.
    EXPECT_NEAR(geometry.vertices[2].lightR, off / std::sqrt(2 * off * off + 1e6f) * 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(geometry.vertices[0].u, 0.25f);
    EXPECT_EQ(geometry.vertices[0].v, 0.75f);
}

TEST(ItemModelGeometry, PartsAreOpaqueWithTheirOwnTexturesAndTheirRoomIsKept)
{
    Model model = crossModel(5);
    MeshPart second;
    second.texture = -1;
    second.indices = {3, 2, 1};
    model.parts.push_back(second);
    ItemModelGeometry geometry;
    ASSERT_TRUE(buildItemModelGeometry(model, previewPlacement(0), geometry));
    ASSERT_EQ(geometry.usedParts().size(), 2u);
    const ModelPart& part = geometry.usedParts()[0];
    EXPECT_EQ(part.texture, 3);
    EXPECT_EQ(part.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 2, 3}));
    EXPECT_EQ(part.blend, -1);
    EXPECT_EQ(part.additive, 0);
    EXPECT_EQ(part.fixedColour, 0);
    EXPECT_EQ(part.glass, 0);
    EXPECT_EQ(geometry.usedParts()[1].texture, -1);

    // A model of one part uses one; the other keeps its room.
    ASSERT_TRUE(buildItemModelGeometry(crossModel(5), previewPlacement(0), geometry));
    EXPECT_EQ(geometry.usedParts().size(), 1u);
    EXPECT_EQ(geometry.parts.size(), 2u);

    // No points: nothing.
    EXPECT_FALSE(buildItemModelGeometry(Model{}, previewPlacement(0), geometry));
    EXPECT_TRUE(geometry.vertices.empty());
    EXPECT_TRUE(geometry.usedParts().empty());
}

TEST(ExamineTurning, KeysTurnByTwoThousandthsOfARadianPerMillisecond)
{
    struct Row {
        const char* what;
        ExamineKeys keys;
        float yaw;
        float pitch;
    };
    const Row rows[] = {
        {"right", {.right = true}, 0.2f, 1.4f},
        {"left", {.left = true}, -0.2f, 1.4f},
        {"back", {.back = true}, 0.0f, 1.6f},
        {"forward", {.forward = true}, 0.0f, 1.2f},
        {"left and right", {.right = true, .left = true}, 0.0f, 1.4f},
        {"right and forward", {.right = true, .forward = true}, 0.2f, 1.2f},
    };
    for (const Row& row : rows) {
        float yaw = 0;
        float pitch = kExamineStartPitch;
        float zoom = 1;
        turnExaminedItem(yaw, pitch, zoom, row.keys, 100);
        EXPECT_FLOAT_EQ(yaw, row.yaw) << row.what;
        EXPECT_FLOAT_EQ(pitch, row.pitch) << row.what;
        EXPECT_EQ(zoom, 1.0f) << row.what;
    }
}

TEST(ExamineTurning, ZoomGrowsAndShrinksBy1Point0015PerMillisecondWithinItsLimits)
{
    float yaw = 0;
    float pitch = 0;
    float zoom = 1;
    turnExaminedItem(yaw, pitch, zoom, {.zoomIn = true}, 100);
    EXPECT_FLOAT_EQ(zoom, std::pow(1.0015f, 100.0f));
    turnExaminedItem(yaw, pitch, zoom, {.zoomIn = true, .zoomOut = true}, 100);
    EXPECT_FLOAT_EQ(zoom, std::pow(1.0015f, 100.0f));
    turnExaminedItem(yaw, pitch, zoom, {.zoomOut = true}, 100);
    EXPECT_FLOAT_EQ(zoom, 1.0f);

    // However long a key is held, the zoom stays within its limits.
    for (int frame = 0; frame < 10000; ++frame) {
        turnExaminedItem(yaw, pitch, zoom, {.zoomIn = true}, 100);
        ASSERT_LE(zoom, kExamineMaxZoom);
    }
    EXPECT_EQ(zoom, 2.5f);
    for (int frame = 0; frame < 10000; ++frame) {
        turnExaminedItem(yaw, pitch, zoom, {.zoomOut = true}, 100);
        ASSERT_GE(zoom, kExamineMinZoom);
    }
    EXPECT_EQ(zoom, 0.4f);
    zoom = std::numeric_limits<float>::quiet_NaN();
    turnExaminedItem(yaw, pitch, zoom, {}, 16);
    EXPECT_EQ(zoom, 1.0f);
}

} // namespace
} // namespace duskward
