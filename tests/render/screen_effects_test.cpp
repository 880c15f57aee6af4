#include "render/screen_effects.h"

#include "kit/allocation_count.h"
#include "render/effect_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace duskward {
namespace {

RgbaImage plainTexture(std::int32_t side)
{
    RgbaImage image;
    image.width = side;
    image.height = side;
    image.pixels.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0xFF808080u);
    return image;
}

ModelPoint meshPoint(float x, float y, float z, float u = 0.0f, float v = 0.0f)
{
    ModelPoint point;
    point.position = {x, y, z};
    point.u = u;
    point.v = v;
    return point;
}

// A menu model of `points` with one part whose triangles are `indices` and a texture of `side`.
Model menuModel(std::vector<ModelPoint> points, std::vector<std::uint32_t> indices, std::int32_t side = 64)
{
    Model model;
    model.points = std::move(points);
    MeshPart part;
    part.texture = 0;
    part.indices = std::move(indices);
    model.parts = {part};
    model.textures = {SharedImage(plainTexture(side))};
    return model;
}

// The projection written out in double precision: the yaw and tilt of the phase, the point shifted
// by 6 across, depth offset 420, focal lengths 898.8 and 558.6 about (320, 147).
struct Projected {
    bool visible = false;
    double x = 0;
    double y = 0;
};

Projected expectedProjection(double px, double py, double pz, double phase)
{
    const double b = phase * 2.0 * 3.14159265358979323846 / 4096.0;
    const double a = std::sin(b) * 0.12;
    const double t = std::cos(b) * 0.06 - 0.205;
    const double x = px + 6.0;
    const double across = py * std::cos(a) + x * std::sin(a);
    const double depth = across * std::cos(t) - pz * std::sin(t) + 420.0;
    if (depth <= 10.0)
        return {};
    return {true, (x * std::cos(a) - py * std::sin(a)) * 898.8 / depth + 320.0,
            147.0 - (across * std::sin(t) + pz * std::cos(t)) * 558.6 / depth};
}

TEST(MenuSwayPhase, FallsBy20Per33MsAndStaysWithinOnePeriod)
{
    struct Case {
        float phase;
        std::int32_t elapsed;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 33, 4096.0f - 20.0f},
        {100.0f, 33, 80.0f},
        {100.0f, 0, 100.0f},
        {10.0f, 100, 4096.0f + 10.0f - 2000.0f / 33.0f},
        {4000.0f, 66, 3960.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(advanceMenuSwayPhase(c.phase, c.elapsed), c.expected, 1e-3f) << c.phase << " " << c.elapsed;
}

TEST(MenuSwayPhase, HoursOfFramesKeepTheSwayOfTheUnwrappedPhase)
{
    // Ten hours of 16 ms frames: the unwrapped phase would lie near -2.2 million, where a float
    // steps by 0.25; the wrapped one stays within the period and follows the exact sway.
    float phase = 0.0f;
    const std::int64_t frames = 10LL * 3600 * 1000 / 16;
    for (std::int64_t i = 0; i < frames; ++i) {
        phase = advanceMenuSwayPhase(phase, 16);
        ASSERT_GE(phase, 0.0f);
        ASSERT_LT(phase, kMenuSwayPeriod);
    }
    const double exact = std::fmod(-static_cast<double>(frames) * 16.0 * 20.0 / 33.0, 4096.0) + 4096.0;
    // Each step rounds within the period; the drift over the hours stays far below one sway.
    EXPECT_NEAR(std::sin(phase * 2.0 * 3.14159265358979323846 / 4096.0),
                std::sin(exact * 2.0 * 3.14159265358979323846 / 4096.0), 0.05);
}

TEST(MenuSwayPhase, ANonNumberStartsAgainAtZero)
{
    EXPECT_EQ(advanceMenuSwayPhase(std::nanf(""), 16), 0.0f);
    EXPECT_EQ(advanceMenuSwayPhase(INFINITY, 16), 0.0f);
}

TEST(MenuMeshProjection, PointsLandWhereTheFormulasPutThemAtEveryPhase)
{
    const std::array<std::array<float, 3>, 5> points{{
        {0, 0, 0}, {-6, 0, 0}, {100, 50, -30}, {-200, -100, 120}, {40, 300, 80},
    }};
    for (const float phase : {0.0f, 512.0f, 1024.0f, 2048.0f, 3000.0f, 4095.0f}) {
        for (const auto& p : points) {
            const Projected want = expectedProjection(p[0], p[1], p[2], phase);
            float x = -1;
            float y = -1;
            ASSERT_EQ(projectMenuMeshPoint(p, phase, x, y), want.visible);
            EXPECT_NEAR(x, want.x, 1e-3) << phase;
            EXPECT_NEAR(y, want.y, 1e-3) << phase;
        }
    }
    // At phase 0 there is no yaw: the model's origin, shifted by 6, lies right of the centre.
    float x = 0;
    float y = 0;
    ASSERT_TRUE(projectMenuMeshPoint({-6, 0, 0}, 0.0f, x, y));
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 147.0f);
}

TEST(MenuMeshProjection, APointAtDepth10OrLessIsNotProjected)
{
    // At phase 0 the yaw is 0 and the tilt -0.145: a point at x -6, z 0 lies at depth
    // y cos(0.145) + 420.
    const double c = std::cos(-0.145);
    struct Case {
        double depth;
        bool visible;
    };
    for (const Case k : {Case{10.5, true}, Case{9.5, false}, Case{0.0, false}, Case{-300.0, false}}) {
        const auto y = static_cast<float>((k.depth - 420.0) / c);
        float px = 0;
        float py = 0;
        EXPECT_EQ(projectMenuMeshPoint({-6.0f, y, 0.0f}, 0.0f, px, py), k.visible) << k.depth;
    }
}

TEST(MenuMesh, EachVisibleTriangleGivesAQuadTwiceInARow)
{
    const Model model = menuModel({meshPoint(0, 0, 0, 0.0f, 0.0f), meshPoint(50, 0, 0, 1.0f, 0.0f),
                                   meshPoint(0, 0, 50, 0.0f, 1.0f), meshPoint(50, 0, 50, 0.5f, 0.25f)},
                                  {0, 1, 2, 2, 1, 3});
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 700.0f, quads);
    ASSERT_EQ(quads.size(), 4u);
    const std::array<std::array<std::uint32_t, 3>, 2> triangles{{{0, 1, 2}, {2, 1, 3}}};
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const SpriteQuad& quad = quads[2 * t];
        const SpriteQuad& twin = quads[2 * t + 1];
        for (std::size_t c = 0; c < 4; ++c) {
            const ModelPoint& point = model.points[triangles[t][std::min<std::size_t>(c, 2)]];
            const Projected want =
                expectedProjection(point.position[0], point.position[1], point.position[2], 700.0);
            EXPECT_NEAR(quad.x[c], want.x, 1e-3) << t << " " << c;
            EXPECT_NEAR(quad.y[c], want.y, 1e-3) << t << " " << c;
            // The 64-texel texture lies at (144, 0) of the 1024-texel atlas.
            EXPECT_FLOAT_EQ(quad.u[c], point.u * 64.0f / 1024.0f + 0.140625f);
            EXPECT_FLOAT_EQ(quad.v[c], point.v * 64.0f / 1024.0f);
            EXPECT_EQ(quad.cornerZ[c], 0.0f);
            EXPECT_EQ(twin.x[c], quad.x[c]);
            EXPECT_EQ(twin.y[c], quad.y[c]);
            EXPECT_EQ(twin.u[c], quad.u[c]);
            EXPECT_EQ(twin.v[c], quad.v[c]);
        }
        EXPECT_EQ(quad.colour, 0xFFFFFFFFu);
        EXPECT_EQ(quad.z, 0.0f);
        EXPECT_EQ(quad.blend, static_cast<std::int32_t>(BlendMode::Add));
        EXPECT_EQ(twin.colour, quad.colour);
        EXPECT_EQ(twin.blend, quad.blend);
    }
}

TEST(MenuMesh, APointTooNearHidesEveryTriangleThatUsesIt)
{
    // Point 4 lies 500 units towards the camera: behind it. Triangles 1 and 3 use it.
    const Model model = menuModel({meshPoint(0, 0, 0), meshPoint(50, 0, 0), meshPoint(0, 0, 50),
                                   meshPoint(50, 0, 50), meshPoint(10, -500, 10)},
                                  {0, 1, 2, 0, 1, 4, 2, 1, 3, 4, 3, 2});
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 0.0f, quads);
    ASSERT_EQ(quads.size(), 4u);
    float x = 0;
    float y = 0;
    ASSERT_TRUE(projectMenuMeshPoint(model.points[3].position, 0.0f, x, y));
    EXPECT_EQ(quads[2].x[2], x); // the second quad left is triangle (2, 1, 3)
    EXPECT_EQ(quads[2].y[2], y);
}

TEST(MenuMesh, BadTrianglesAndMissingTexturesGiveNothing)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        std::int32_t textureSide;
        bool noTexture;
        std::size_t quads;
    };
    const Case cases[] = {
        {"a triangle naming a point past the list", {0, 1, 2, 0, 1, 7}, 64, false, 2},
        {"an index list cut short", {0, 1, 2, 0, 1}, 64, false, 2},
        {"an empty first texture", {0, 1, 2}, 0, false, 0},
        {"no texture at all", {0, 1, 2}, 64, true, 0},
    };
    for (const Case& c : cases) {
        Model model = menuModel({meshPoint(0, 0, 0), meshPoint(50, 0, 0), meshPoint(0, 0, 50)}, c.indices,
                                c.textureSide);
        if (c.noTexture)
            model.textures.clear();
        std::vector<SpriteQuad> quads(3);
        buildMenuMesh(model, 0.0f, quads);
        EXPECT_EQ(quads.size(), c.quads) << c.name;
    }
}

TEST(MenuMesh, AnotherFrameAllocatesNothing)
{
    std::vector<ModelPoint> points;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 300; ++i) {
        points.push_back(meshPoint(static_cast<float>(i % 20) * 10.0f, 0.0f, static_cast<float>(i / 20) * 10.0f));
        indices.insert(indices.end(), {i, (i + 1) % 300, (i + 20) % 300});
    }
    const Model model = menuModel(points, indices);
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 0.0f, quads);
    ASSERT_EQ(quads.size(), 600u);
    const kit::AllocationCount count;
    buildMenuMesh(model, 2000.0f, quads);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(quads.size(), 600u);
}

} // namespace
} // namespace duskward
