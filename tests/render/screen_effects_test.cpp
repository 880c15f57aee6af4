/*
 * Checks the per-frame steps behind the fade, the shake, the cinema bands and the swaying menu
 * mesh. The fade and shake steps change the struct handed to them and return what to draw, while
 * the band height and sway phase are returned and fed back in by the caller. The shake draws from
 * the game's one random generator, so its tests seed that first and replay the numbers from a
 * copied state. The mesh tests compare projected points with a separate double precision
 * calculation, and the last one counts allocations when the lists are used again.
 */
#include "render/screen_effects.h"

#include "common/game_random.h"
#include "kit/allocation_count.h"
#include "render/effect_atlas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace duskward {
namespace {

// A side of 0 gives an image without pixels, which the test of missing textures uses as its empty
// first texture.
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
    // An index into the model's textures, where entry 0 is the only one. The test without textures
    // clears that list and leaves this index pointing at nothing.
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
    // One sway is 4096 phase units. Phase 0 gives yaw 0 and tilt 0.06 - 0.205 = -0.145; phase
    // 1024, a quarter turn, gives yaw 0.12 and tilt -0.205.
    const double b = phase * 2.0 * 3.14159265358979323846 / 4096.0;
    const double a = std::sin(b) * 0.12;
    const double t = std::cos(b) * 0.06 - 0.205;
    // The shift comes before the yaw, so the model turns about the line x = -6. A point there with
    // y and z 0 stays at the centre of the picture at each phase.
    const double x = px + 6.0;
    const double across = py * std::cos(a) + x * std::sin(a);
    const double depth = across * std::cos(t) - pz * std::sin(t) + 420.0;
    // A depth of exactly 10 counts as too near. Returning here also keeps the divisions below away
    // from zero and negative depths.
    if (depth <= 10.0)
        return {};
    // The height is subtracted because y grows downwards on the screen.
    return {true, (x * std::cos(a) - py * std::sin(a)) * 898.8 / depth + 320.0,
            147.0 - (across * std::sin(t) + pz * std::cos(t)) * 558.6 / depth};
}

TEST(ScreenFadeStep, AFadeRunsFromItsLevelToTheOtherAndEndsWithNothingDrawn)
{
    struct Case {
        const char* name;
        ScreenFade fade;
        float elapsed;
        FadeAmounts expected;
        bool activeAfter;
        float elapsedAfter;
    };
    // Modes 1 and 2 fill the black amount and mode 0 the white one. For the mid levels, 400 + 200
    // of 800 ms is 0.75 of the way, so the level is 51 + 51 x 0.75 = 89.25 and the amount 89.25 /
    // 255 = 0.35. A fade that reaches its duration returns nothing instead of its end level, and a
    // duration of 0 or less ends in the first step, even when no time passes. An inactive fade
    // does not advance its elapsed time.
    const Case cases[] = {
        {"to black, half way", {true, 1, 0, 255, 0.0f, 1000.0f}, 500.0f, {0.5f, 0.0f}, true, 500.0f},
        {"to white, half way", {true, 0, 0, 255, 0.0f, 1000.0f}, 500.0f, {0.0f, 0.5f}, true, 500.0f},
        {"from black, a quarter", {true, 2, 255, 0, 250.0f, 1000.0f}, 0.0f, {0.75f, 0.0f}, true, 250.0f},
        {"mid levels", {true, 1, 51, 102, 400.0f, 800.0f}, 200.0f, {(51.0f * 0.75f + 51.0f) / 255.0f, 0.0f}, true,
         600.0f},
        {"the duration reached", {true, 1, 0, 255, 900.0f, 1000.0f}, 100.0f, {}, false, 1000.0f},
        {"duration 0", {true, 1, 0, 255, 0.0f, 0.0f}, 16.0f, {}, false, 16.0f},
        {"duration 0, no time", {true, 1, 0, 255, 0.0f, 0.0f}, 0.0f, {}, false, 0.0f},
        {"a negative duration", {true, 0, 0, 255, 0.0f, -50.0f}, 16.0f, {}, false, 16.0f},
        {"inactive", {false, 1, 0, 255, 100.0f, 1000.0f}, 16.0f, {}, false, 100.0f},
        // Outside 0..255 the amounts go beyond 0..1: `setFades` clamps them.
        {"levels out of range", {true, 1, 0, 510, 0.0f, 100.0f}, 75.0f, {1.5f, 0.0f}, true, 75.0f},
    };
    for (const Case& c : cases) {
        // The step changes its argument, so it works on a copy and the table keeps the starting
        // values.
        ScreenFade fade = c.fade;
        const FadeAmounts amounts = advanceFade(fade, c.elapsed);
        EXPECT_NEAR(amounts.black, c.expected.black, 1e-5f) << c.name;
        EXPECT_NEAR(amounts.white, c.expected.white, 1e-5f) << c.name;
        EXPECT_EQ(fade.active, c.activeAfter) << c.name;
        EXPECT_EQ(fade.elapsed, c.elapsedAfter) << c.name;
    }
}

TEST(ScreenShakeStep, StrengthOneNeverMovesThePicture)
{
    seedGameRand(1234);
    ScreenShake shake{1, 100000.0f};
    for (int i = 0; i < 200; ++i) {
        // Any whole number modulo 1 is 0, and half of 1 is 0 in integer division, so both offsets
        // come out as 0 whatever is drawn. The time still runs down, by 3,200 ms over the loop.
        const ShakeOffsets offsets = advanceShake(shake, 16.0f);
        EXPECT_EQ(offsets.x, 0.0f);
        EXPECT_EQ(offsets.y, 0.0f);
    }
    EXPECT_FLOAT_EQ(shake.remainingMs, 100000.0f - 200 * 16.0f);
}

TEST(ScreenShakeStep, OffsetsComeFromTheGamesRandomNumbersYThenXClampedTo40And100)
{
    for (const std::int32_t strength : {10, 61, 300, 5000}) {
        seedGameRand(99);
        // A copy of the generator's state, advanced by this test alone. It yields the same numbers
        // that the step takes from the game's generator, without using any of them up.
        std::uint32_t state = gameRandState();
        ScreenShake shake{strength, 50.0f};
        bool reachedX = false;
        bool reachedY = false;
        for (int frame = 0; frame < 4; ++frame) {
            const ShakeOffsets offsets = advanceShake(shake, 10.0f);
            // A remainder of 7 at strength 10 gives 7 - 5 = 2. The y number has to be drawn before
            // the x number; in the other order each axis would be compared with the other's
            // number.
            const float y = std::clamp(float(nextGameRand(state) % strength - strength / 2), -40.0f, 40.0f);
            const float x = std::clamp(float(nextGameRand(state) % strength - strength / 2), -100.0f, 100.0f);
            EXPECT_EQ(offsets.y, y) << strength << " " << frame;
            EXPECT_EQ(offsets.x, x) << strength << " " << frame;
            EXPECT_LE(std::abs(offsets.x), 100.0f);
            EXPECT_LE(std::abs(offsets.y), 40.0f);
            reachedX = reachedX || std::abs(offsets.x) == 100.0f;
            reachedY = reachedY || std::abs(offsets.y) == 40.0f;
        }
        // Only this strength is required to reach the limits. Strengths 10 and 61 move the picture
        // by at most 5 and 30 units, which is below both limits, and four frames at 300 need not
        // reach them.
        if (strength == 5000) {
            EXPECT_TRUE(reachedY); // the odds of 4 draws all within +-40 of 5000 are nil
            EXPECT_TRUE(reachedX);
        }
        // 50 ms of shake: four frames of 10 ms leave 10.
        EXPECT_FLOAT_EQ(shake.remainingMs, 10.0f);
    }
}

TEST(ScreenShakeStep, StrengthThreeHundredReachesTheClampsWithTheSeededNumbers)
{
    seedGameRand(7);
    // Offsets run to 150 before clamping, past both limits, and the 100 frames use 1,600 of the
    // 100,000 ms, so the shake never runs out. The fixed seed makes each run draw the same
    // numbers.
    ScreenShake shake{300, 100000.0f};
    bool clampedX = false;
    bool clampedY = false;
    for (int i = 0; i < 100; ++i) {
        const ShakeOffsets offsets = advanceShake(shake, 16.0f);
        ASSERT_LE(std::abs(offsets.x), 100.0f);
        ASSERT_LE(std::abs(offsets.y), 40.0f);
        clampedX = clampedX || std::abs(offsets.x) == 100.0f;
        clampedY = clampedY || std::abs(offsets.y) == 40.0f;
    }
    EXPECT_TRUE(clampedX);
    EXPECT_TRUE(clampedY);
}

TEST(ScreenShakeStep, NoTimeLeftOrNoStrengthKeepsThePictureStillAndDrawsNoNumbers)
{
    struct Case {
        const char* name;
        ScreenShake shake;
    };
    const Case cases[] = {
        {"no time", {300, 0.0f}}, {"time below 0", {300, -5.0f}}, {"strength 0", {0, 100.0f}},
        {"a negative strength", {-20, 100.0f}},
    };
    for (const Case& c : cases) {
        seedGameRand(5);
        ScreenShake shake = c.shake;
        // Strength 0 has to be turned away before any offset is worked out, because the formula
        // takes a remainder by the strength. The remaining time is left as it was, even when it is
        // below 0.
        const ShakeOffsets offsets = advanceShake(shake, 16.0f);
        EXPECT_EQ(offsets.x, 0.0f) << c.name;
        EXPECT_EQ(offsets.y, 0.0f) << c.name;
        EXPECT_EQ(shake.remainingMs, c.shake.remainingMs) << c.name;
        seedGameRand(5);
        // The state right after seeding is the yardstick. A still step has to leave the generator
        // there, or a shake that has ended would go on changing the random numbers the rest of the
        // game receives.
        const std::uint32_t fresh = gameRandState();
        seedGameRand(5);
        advanceShake(shake, 16.0f);
        EXPECT_EQ(gameRandState(), fresh) << c.name;
    }
    // The last frame of a shake still moves the picture; the next one does not.
    seedGameRand(5);
    // 10 ms are left and the frame takes 16, so the first step still draws its numbers and uses up
    // the time, and the second finds none left.
    ScreenShake shake{300, 10.0f};
    std::uint32_t state = gameRandState();
    const float y = std::clamp(float(nextGameRand(state) % 300 - 150), -40.0f, 40.0f);
    EXPECT_EQ(advanceShake(shake, 16.0f).y, y);
    EXPECT_EQ(advanceShake(shake, 16.0f).y, 0.0f);
}

TEST(CinemaBands, TheBandsSlideThreeUnitsPerSixtiethOfASecondBetween0And40)
{
    // 16.7 ms frames: 3.006 units each, 40 units after 14 frames (about 222 ms of sliding).
    float height = 0.0f;
    // The height is fed back in each time: 13 frames reach 39.078, and the 14th would reach 42.084
    // but is cut to 40. The limit is met exactly, hence the plain equality after the loop.
    for (int frame = 1; frame <= 13; ++frame) {
        height = advanceBandHeight(height, true, 16.7f);
        EXPECT_NEAR(height, 3.006f * float(frame), 1e-3f) << frame;
    }
    EXPECT_LT(height, 40.0f);
    height = advanceBandHeight(height, true, 16.7f);
    EXPECT_EQ(height, 40.0f);
    EXPECT_EQ(advanceBandHeight(height, true, 16.7f), 40.0f);
    // A 16 ms frame keeps its fraction: 2.88 units.
    EXPECT_FLOAT_EQ(advanceBandHeight(0.0f, true, 16.0f), 2.88f);
    EXPECT_NEAR(40.0f / (3.0f * 60.0f / 1000.0f), 222.2f, 0.1f);

    // Sliding out mirrors sliding in: 13 frames from 40 leave 0.922, and the 14th stops at 0
    // instead of going below it.
    for (int frame = 1; frame <= 13; ++frame)
        height = advanceBandHeight(height, false, 16.7f);
    EXPECT_GT(height, 0.0f);
    height = advanceBandHeight(height, false, 16.7f);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(advanceBandHeight(height, false, 16.7f), 0.0f);
    // A frame without time leaves a half-open band where it is.
    EXPECT_EQ(advanceBandHeight(25.0f, true, 0.0f), 25.0f);
}

TEST(MenuSwayPhase, FallsBy20Per33MsAndStaysWithinOnePeriod)
{
    struct Case {
        float phase;
        std::int32_t elapsed;
        float expected;
    };
    // In the fourth case 100 ms take 2000 / 33 = 60.6 off a phase of 10. That gives -50.6, and
    // adding one period brings it to 4045.4.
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
    // This makes 2,250,000 steps, each starting from the rounded result of the one before, so
    // rounding errors can add up.
    const std::int64_t frames = 10LL * 3600 * 1000 / 16;
    for (std::int64_t i = 0; i < frames; ++i) {
        phase = advanceMenuSwayPhase(phase, 16);
        ASSERT_GE(phase, 0.0f);
        // The upper bound is strict for a reason: a tiny negative phase plus 4096 can round to
        // 4096 itself in a float, which would lie outside the period.
        ASSERT_LT(phase, kMenuSwayPeriod);
    }
    // fmod keeps the sign of its first argument, so the remainder is negative here and adding one
    // period moves it into range.
    const double exact = std::fmod(-static_cast<double>(frames) * 16.0 * 20.0 / 33.0, 4096.0) + 4096.0;
    // Each step rounds within the period; the drift over the hours stays far below one sway.
    EXPECT_NEAR(std::sin(phase * 2.0 * 3.14159265358979323846 / 4096.0),
                std::sin(exact * 2.0 * 3.14159265358979323846 / 4096.0), 0.05);
}

TEST(MenuSwayPhase, ANonNumberStartsAgainAtZero)
{
    // The phase of one frame is the input of the next. Without the reset, a NaN would survive each
    // later subtraction and the sway would never recover.
    EXPECT_EQ(advanceMenuSwayPhase(std::nanf(""), 16), 0.0f);
    EXPECT_EQ(advanceMenuSwayPhase(INFINITY, 16), 0.0f);
}

TEST(MenuMeshProjection, PointsLandWhereTheFormulasPutThemAtEveryPhase)
{
    const std::array<std::array<float, 3>, 5> points{{
        {0, 0, 0}, {-6, 0, 0}, {100, 50, -30}, {-200, -100, 120}, {40, 300, 80},
    }};
    // The phases cover no yaw (0 and 2048), the widest yaw (1024), points between them and the
    // last whole step before the period wraps.
    for (const float phase : {0.0f, 512.0f, 1024.0f, 2048.0f, 3000.0f, 4095.0f}) {
        for (const auto& p : points) {
            const Projected want = expectedProjection(p[0], p[1], p[2], phase);
            float x = -1;
            // The starting values lie outside the expected positions, so a call that reports
            // success without writing its results would fail the comparison.
            float y = -1;
            ASSERT_EQ(projectMenuMeshPoint(p, phase, x, y), want.visible);
            EXPECT_NEAR(x, want.x, 1e-3) << phase;
            EXPECT_NEAR(y, want.y, 1e-3) << phase;
        }
    }
    // At phase 0 there is no yaw: the model's origin, shifted by 6, lies right of the centre.
    float x = 0;
    float y = 0;
    // x = -6 cancels the shift, which leaves the point on the camera's axis at depth 420, so it
    // lands exactly on the centre (320, 147).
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
        // Solves the depth formula for y. Depth 10.5 gives y = (10.5 - 420) / 0.9895, about
        // -413.8. The cases stay half a unit to each side of 10 so that float rounding cannot tip
        // them over the limit.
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
    // Both lists belong to the caller: the first holds the projected points that the triangles
    // share, the second receives the quads. Passing the same two again lets a later frame use
    // their memory.
    std::vector<MenuMeshPoint> points;
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 700.0f, points, quads);
    ASSERT_EQ(quads.size(), 4u);
    const std::array<std::array<std::uint32_t, 3>, 2> triangles{{{0, 1, 2}, {2, 1, 3}}};
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const SpriteQuad& quad = quads[2 * t];
        const SpriteQuad& twin = quads[2 * t + 1];
        for (std::size_t c = 0; c < 4; ++c) {
            // A triangle fills a quad by using its third point for corners 2 and 3, so corner 3 is
            // mapped back to index 2.
            const ModelPoint& point = model.points[triangles[t][std::min<std::size_t>(c, 2)]];
            const Projected want =
                expectedProjection(point.position[0], point.position[1], point.position[2], 700.0);
            EXPECT_NEAR(quad.x[c], want.x, 1e-3) << t << " " << c;
            EXPECT_NEAR(quad.y[c], want.y, 1e-3) << t << " " << c;
            // The 64-texel texture lies at (144, 0) of the 1024-texel atlas.
            EXPECT_FLOAT_EQ(quad.u[c], point.u * 64.0f / 1024.0f + 0.140625f);
            // The texture takes up 64 of the atlas's 1024 texels, so coordinates shrink by 1/16.
            // For u the left edge is added, 144 / 1024 = 0.140625, so u = 0.5 becomes 0.171875; v
            // needs no offset because the texture starts at row 0.
            EXPECT_FLOAT_EQ(quad.v[c], point.v * 64.0f / 1024.0f);
            EXPECT_EQ(quad.cornerZ[c], 0.0f);
            EXPECT_EQ(twin.x[c], quad.x[c]);
            EXPECT_EQ(twin.y[c], quad.y[c]);
            EXPECT_EQ(twin.u[c], quad.u[c]);
            EXPECT_EQ(twin.v[c], quad.v[c]);
        }
        EXPECT_EQ(quad.colour, 0xFFFFFFFFu);
        EXPECT_EQ(quad.z, 0.0f);
        // The quads are blended by adding, so the twin is not redundant: drawing the same triangle
        // twice adds its light twice.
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
    std::vector<MenuMeshPoint> points;
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 0.0f, points, quads);
    // Two of the four triangles remain, each given twice. The hidden ones leave no gap, so
    // triangle (2, 1, 3) moves up to quads 2 and 3.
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
    // A bad index costs only its own triangle, and the two indices left over at the end of a cut
    // list are ignored, so the good triangle still gives its two quads. Without a usable texture
    // there are none at all.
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
        std::vector<MenuMeshPoint> points;
        // The list starts with three old quads, so the expected sizes also show that a build
        // replaces what the list held, even when it has nothing to draw.
        std::vector<SpriteQuad> quads(3);
        buildMenuMesh(model, 0.0f, points, quads);
        EXPECT_EQ(quads.size(), c.quads) << c.name;
    }
}

TEST(MenuMesh, AnotherFrameAllocatesNothing)
{
    std::vector<ModelPoint> grid;
    std::vector<std::uint32_t> indices;
    for (std::uint32_t i = 0; i < 300; ++i) {
        grid.push_back(meshPoint(static_cast<float>(i % 20) * 10.0f, 0.0f, static_cast<float>(i / 20) * 10.0f));
        // The remainder keeps each index within the 300 points; point 290, for example, takes 291
        // and 10. Each of the 300 triangles therefore counts and gives two quads.
        indices.insert(indices.end(), {i, (i + 1) % 300, (i + 20) % 300});
    }
    const Model model = menuModel(grid, indices);
    std::vector<MenuMeshPoint> points;
    std::vector<SpriteQuad> quads;
    buildMenuMesh(model, 0.0f, points, quads);
    ASSERT_EQ(quads.size(), 600u);
    // Counting starts after the first build has sized both lists. The second build uses another
    // phase, so the points have to be projected afresh, but it needs the same room.
    const kit::AllocationCount count;
    buildMenuMesh(model, 2000.0f, points, quads);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(quads.size(), 600u);
}

} // namespace
} // namespace duskward
