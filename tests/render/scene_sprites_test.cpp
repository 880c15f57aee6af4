// The sprites of the scene without the world: particles projected in their three draw modes, the
// rect table of the effect atlas, the glints' pulse and quad, and the parts of a posed model near
// the floor. The camera sits at the world's origin looking along +y with focal length 320, so
// that camera space is world space and a point (x, d, z) lands at (320 + 320 x / d, 240 - 320 z / d).
#include "render/scene_sprites.h"

#include "kit/bone_matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr float kFocal = 320.0f;
constexpr float kTolerance = 1e-4f;
constexpr AtlasRect kRect{100, 200, 64, 32};

CameraView camera()
{
    CameraView view;
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view.focalLength = kFocal;
    return view;
}

std::shared_ptr<const EffectDefinition> definition(std::int32_t drawMode, std::int32_t width = 64,
                                                   std::int32_t height = 32, std::int32_t particles = 1)
{
    auto d = std::make_shared<EffectDefinition>();
    d->particleCount = particles;
    d->drawStyle = drawMode;
    RgbaImage sprite;
    sprite.width = width;
    sprite.height = height;
    sprite.pixels.assign(std::size_t(width) * std::size_t(height), 0xFFFFFFFFu);
    d->sprite = SharedImage(std::move(sprite));
    return d;
}

// A live, shown particle (age 1, the definition does not expire) at a place.
EffectParticle particleAt(float x, float y, float z, float size)
{
    EffectParticle p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.size = size;
    p.age = 1;
    return p;
}

class SpriteProjectionTest : public ::testing::Test {
protected:
    // The quads of an instance of `effect` holding the one particle given.
    std::vector<SpriteQuad> project(const std::shared_ptr<const EffectDefinition>& effect, const EffectParticle& p,
                                    const AtlasRect& rect = kRect)
    {
        EffectInstance instance(effect);
        instance.particles()[0] = p;
        const std::shared_ptr<const EffectDefinition> set[] = {effect};
        const AtlasRect rects[] = {rect};
        table.build(set, rects);
        std::vector<SpriteQuad> out;
        projectLevelSprites({view, table, out}, instance);
        return out;
    }

    CameraView view = camera();
    SpriteRectTable table;
};

void expectCorners(const SpriteQuad& quad, const std::array<float, 4>& x, const std::array<float, 4>& y,
                   const std::string& what)
{
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(quad.x[i], x[i], kTolerance) << what << ", corner " << i;
        EXPECT_NEAR(quad.y[i], y[i], kTolerance) << what << ", corner " << i;
    }
}

TEST_F(SpriteProjectionTest, ABillboardIsASquareOfHalfSideFocalTimesSizeOverDepthTurnedByTheAngle)
{
    // At depth 200, size 8192: half side 320 x 8192 x 2^-13 / 200 = 1.6, around (336, 208).
    EffectParticle p = particleAt(10.0f, 200.0f, 20.0f, 8192.0f);
    auto quads = project(definition(kEffectDrawTurnedSprite), p);
    ASSERT_EQ(quads.size(), 1u);
    expectCorners(quads[0], {334.4f, 337.6f, 334.4f, 337.6f}, {206.4f, 206.4f, 209.6f, 209.6f}, "angle 0");
    EXPECT_FLOAT_EQ(quads[0].z, 200.0f);
    EXPECT_EQ(quads[0].cornerZ, (std::array<float, 4>{}));

    // A quarter turn moves each corner to the next one round.
    p.angle = std::numbers::pi_v<float> / 2.0f;
    quads = project(definition(kEffectDrawTurnedSprite), p);
    ASSERT_EQ(quads.size(), 1u);
    expectCorners(quads[0], {337.6f, 337.6f, 334.4f, 334.4f}, {206.4f, 209.6f, 206.4f, 209.6f}, "a quarter turn");
}

TEST_F(SpriteProjectionTest, BlendAlphaAndColourFollowTheParticlesBlendButAStreakIsAlwaysAQuarterAtHalfColour)
{
    struct Case {
        std::int32_t drawMode;
        std::int32_t blendIndex;
        std::int32_t blend;
        std::uint32_t colour; // red in the low byte
    };
    // The particle's colour is (200, 101, 255).
    const Case cases[] = {
        {kEffectDrawTurnedSprite, -1, 0, 0x7FFF65C8u}, // below 0: clamped to 0
        {kEffectDrawTurnedSprite, 0, 0, 0x7FFF65C8u},
        {kEffectDrawTurnedSprite, 1, 1, 0xFFFF65C8u},
        {kEffectDrawTurnedSprite, 2, 2, 0xFFFF65C8u},
        {kEffectDrawTurnedSprite, 3, 3, 0x3FFF65C8u},
        {kEffectDrawTurnedSprite, 9, 3, 0x3FFF65C8u}, // above 3: clamped to 3
        {kEffectDrawLyingQuad, 1, 1, 0xFFFF65C8u},
        {kEffectDrawLyingQuad, 3, 3, 0x3FFF65C8u},
        {kEffectDrawStreak, 0, 3, 0x3F7F3264u}, // half of each channel, truncated
        {kEffectDrawStreak, 1, 3, 0x3F7F3264u},
        {kEffectDrawStreak, 2, 3, 0x3F7F3264u},
        {kEffectDrawStreak, -5, 3, 0x3F7F3264u},
    };
    for (const Case& c : cases) {
        EffectParticle p = particleAt(0.0f, 300.0f, 0.0f, 5120.0f);
        p.velocityZ = 1.0f;
        p.red = 200;
        p.green = 101;
        p.blue = 255;
        p.blendIndex = c.blendIndex;
        const auto quads = project(definition(c.drawMode), p);
        const std::string what = "draw mode " + std::to_string(c.drawMode) + ", blend " + std::to_string(c.blendIndex);
        ASSERT_EQ(quads.size(), 1u) << what;
        EXPECT_EQ(quads[0].blend, c.blend) << what;
        EXPECT_EQ(quads[0].colour, c.colour) << what;
    }
}

TEST_F(SpriteProjectionTest, TextureCoordinatesTakeTheParticlesCellOfTheDefinitionsPictureAtItsRect)
{
    EffectParticle p = particleAt(0.0f, 300.0f, 0.0f, 8192.0f);
    p.uLeft = 0.25f;
    p.vTop = 0.5f;
    p.uRight = 0.75f;
    p.vBottom = 1.0f;
    // The picture is 64 x 32 at (100, 200) of the 1024-texel atlas.
    const auto quads = project(definition(kEffectDrawTurnedSprite), p);
    ASSERT_EQ(quads.size(), 1u);
    const float left = 116.0f / 1024.0f;
    const float right = 148.0f / 1024.0f;
    const float top = 216.0f / 1024.0f;
    const float bottom = 232.0f / 1024.0f;
    EXPECT_EQ(quads[0].u, (std::array<float, 4>{left, right, left, right}));
    EXPECT_EQ(quads[0].v, (std::array<float, 4>{top, top, bottom, bottom}));
}

TEST_F(SpriteProjectionTest, ALyingSquareKeepsADepthPerCornerAndGoesWholeWhenACornerIsAtTheNearDepth)
{
    // Size 5120: m = 5120 / 256 x 0.05 = 1, so at angle 0 the corners lie 1 unit to each side.
    EffectParticle p = particleAt(0.0f, 100.0f, -20.0f, 5120.0f);
    auto quads = project(definition(kEffectDrawLyingQuad), p);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].cornerZ, (std::array<float, 4>{99.0f, 99.0f, 101.0f, 101.0f}));
    EXPECT_FLOAT_EQ(quads[0].z, 101.0f);
    expectCorners(quads[0], {320.0f - 320.0f / 99.0f, 320.0f + 320.0f / 99.0f, 320.0f - 320.0f / 101.0f,
                             320.0f + 320.0f / 101.0f},
                  {240.0f + 6400.0f / 99.0f, 240.0f + 6400.0f / 99.0f, 240.0f + 6400.0f / 101.0f,
                   240.0f + 6400.0f / 101.0f},
                  "lying square");

    // m = 2 at depth 2.5: the near corners lie at depth 0.5, behind the near depth.
    p = particleAt(0.0f, 2.5f, -20.0f, 10240.0f);
    EXPECT_TRUE(project(definition(kEffectDrawLyingQuad), p).empty());
    // Exactly at the near depth is dropped too.
    p = particleAt(0.0f, 3.0f, -20.0f, 10240.0f);
    EXPECT_TRUE(project(definition(kEffectDrawLyingQuad), p).empty());
}

TEST_F(SpriteProjectionTest, AStreakRunsOnePictureUnitWideFromThePlaceBackAlongTheVelocity)
{
    // Size 40960: the tail lies 10 x the velocity behind the head.
    EffectParticle p = particleAt(0.0f, 320.0f, 0.0f, 40960.0f);
    p.velocityZ = 1.0f;
    auto quads = project(definition(kEffectDrawStreak), p);
    ASSERT_EQ(quads.size(), 1u);
    expectCorners(quads[0], {320.0f, 321.0f, 320.0f, 321.0f}, {240.0f, 240.0f, 250.0f, 250.0f}, "streak");
    EXPECT_FLOAT_EQ(quads[0].z, 320.0f);

    // The tail's depth counts: a streak moving away fast has its tail behind the camera.
    p.velocityZ = 0.0f;
    p.velocityY = 40.0f;
    EXPECT_TRUE(project(definition(kEffectDrawStreak), p).empty());
}

TEST_F(SpriteProjectionTest, ParticlesNotShownBehindTheCameraOrNotNumbersAreDropped)
{
    struct Case {
        const char* what;
        EffectParticle particle;
    };
    EffectParticle hidden = particleAt(0.0f, 300.0f, 0.0f, 8192.0f);
    hidden.shown = false;
    EffectParticle unstarted = particleAt(0.0f, 300.0f, 0.0f, 8192.0f);
    unstarted.age = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"hidden by its track", hidden},
        {"not started", unstarted},
        {"at depth 1", particleAt(0.0f, 1.0f, 0.0f, 8192.0f)},
        {"behind the camera", particleAt(0.0f, -50.0f, 0.0f, 8192.0f)},
        {"a depth that is not a number", particleAt(0.0f, nan, 0.0f, 8192.0f)},
        {"a side that is not a number", particleAt(nan, 300.0f, 0.0f, 8192.0f)},
        {"a height without end", particleAt(0.0f, 300.0f, inf, 8192.0f)},
        {"a size that is not a number", particleAt(0.0f, 300.0f, 0.0f, nan)},
    };
    for (const std::int32_t mode : {kEffectDrawTurnedSprite, kEffectDrawLyingQuad, kEffectDrawStreak})
        for (const Case& c : cases)
            EXPECT_TRUE(project(definition(mode), c.particle).empty()) << c.what << ", draw mode " << mode;
}

TEST_F(SpriteProjectionTest, AnEffectWhoseSpriteIsNotInTheAtlasDrawsNothing)
{
    const EffectParticle p = particleAt(0.0f, 300.0f, 0.0f, 8192.0f);
    EXPECT_TRUE(project(definition(kEffectDrawTurnedSprite), p, AtlasRect{}).empty());

    // A definition that the table does not hold, and an instance without a definition.
    EffectInstance stranger(definition(kEffectDrawTurnedSprite));
    stranger.particles()[0] = p;
    std::vector<SpriteQuad> out;
    projectLevelSprites({view, table, out}, stranger);
    projectLevelSprites({view, table, out}, EffectInstance());
    EXPECT_TRUE(out.empty());
}

TEST(SpriteRectTable, AnOverflowingSpriteSetLeavesTheLaterEffectsWithoutRectDrawingNothing)
{
    // Two 600 x 600 pictures: the first from row 136, the second needs a shelf at row 744 that
    // the atlas has no room for.
    const auto first = definition(kEffectDrawTurnedSprite, 600, 600);
    const auto second = definition(kEffectDrawTurnedSprite, 600, 600);
    const std::shared_ptr<const EffectDefinition> set[] = {first, second};
    EffectAtlasSources sources;
    HandLight light;
    sources.light = &light;
    sources.sprites = set;
    std::vector<std::uint32_t> pixels;
    std::vector<AtlasRect> rects;
    AtlasRect glint;
    buildEffectAtlasPixels(sources, pixels, rects, glint);
    ASSERT_EQ(rects.size(), 2u);
    SpriteRectTable table;
    table.build(set, rects);

    const CameraView view = camera();
    std::vector<SpriteQuad> out;
    for (const auto& d : {first, second}) {
        EffectInstance instance(d);
        instance.particles()[0] = particleAt(0.0f, 300.0f, 0.0f, 8192.0f);
        projectLevelSprites({view, table, out}, instance);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].v[0], 136.0f / 1024.0f);
}

TEST(SpriteRectTable, FindsEachDefinitionsRectAndTheFirstOfOneNamedTwice)
{
    std::vector<std::shared_ptr<const EffectDefinition>> set;
    std::vector<AtlasRect> rects;
    for (std::int32_t i = 0; i < 20; ++i) {
        set.push_back(definition(kEffectDrawTurnedSprite));
        rects.push_back({i * 10, 136, 8, 8});
    }
    set.push_back(set[3]);
    rects.push_back({999, 999, 1, 1});
    set.push_back(nullptr);
    rects.push_back({5, 5, 1, 1});
    SpriteRectTable table;
    table.build(set, rects);
    for (std::size_t i = 0; i < 20; ++i) {
        const AtlasRect* rect = table.find(set[i].get());
        ASSERT_NE(rect, nullptr) << i;
        EXPECT_EQ(*rect, rects[i]) << i;
    }
    EXPECT_EQ(table.find(nullptr), nullptr);
    EXPECT_EQ(table.entries.size(), 20u);
}

// Glints -----------------------------------------------------------------------------------------

TEST(GlintPulse, BrightnessRunsFromBlackToWhiteAndBackOverOnePointSixSecondsWithAStepAtTheTop)
{
    struct Case {
        float time;
        std::int32_t brightness;
        std::int32_t degrees;
    };
    const Case cases[] = {
        {0.0f, 0, 0},       {31.9f, 0, 155},    {32.0f, 10, 160},  {767.0f, 235, 235},
        {768.0f, 245, 240}, {800.0f, 255, 40},  {831.0f, 255, 195}, {832.0f, 246, 200},
        {1568.0f, 11, 280}, {1599.0f, 11, 75},  {1600.0f, 0, 80},  {72.0f, 20, 0},
        // The clock is read modulo 14400 ms: a later or an earlier lap shows the same glint.
        {14400.0f + 800.0f, 255, 40}, {-13600.0f, 255, 40}, {1.0e9f, 0, 320},
    };
    for (const Case& c : cases) {
        const GlintPulse pulse = glintPulse(c.time);
        EXPECT_EQ(pulse.brightness, c.brightness) << c.time;
        EXPECT_EQ(pulse.degrees, c.degrees) << c.time;
    }
    EXPECT_EQ(glintPulse(std::numeric_limits<float>::quiet_NaN()).brightness, 0);

    // Up to the top, then down, never above 255.
    std::int32_t previous = 0;
    for (int t = 0; t < 1600; ++t) {
        const std::int32_t b = glintPulse(float(t)).brightness;
        ASSERT_LE(b, 255);
        if (t <= 800)
            ASSERT_GE(b, previous) << t;
        else
            ASSERT_LE(b, previous) << t;
        previous = b;
    }
}

TEST(Glint, ATurnedSquareAtTheObjectOfTheGlintsRectWithThePulsesGrey)
{
    const CameraView view = camera();
    const AtlasRect rect{300, 400, 16, 8};
    std::vector<SpriteQuad> out;
    // Depth 400: half side min(35, 320 x 80 / 400) = 35; brightness 255 at level 128 gives 127.
    appendGlint(out, view, rect, GlintPulse{0, 255}, {0.0f, 400.0f, 0.0f}, 128.0f);
    ASSERT_EQ(out.size(), 1u);
    expectCorners(out[0], {285.0f, 355.0f, 285.0f, 355.0f}, {205.0f, 205.0f, 275.0f, 275.0f}, "near");
    EXPECT_EQ(out[0].colour, 0xFF7F7F7Fu);
    EXPECT_EQ(out[0].blend, 1);
    EXPECT_FLOAT_EQ(out[0].z, 400.0f);
    EXPECT_EQ(out[0].u, (std::array<float, 4>{300.0f / 1024, 316.0f / 1024, 300.0f / 1024, 316.0f / 1024}));
    EXPECT_EQ(out[0].v, (std::array<float, 4>{400.0f / 1024, 400.0f / 1024, 408.0f / 1024, 408.0f / 1024}));

    // Depth 1000: 25.6; turned by 90 degrees; a level of 255 gives brightness 200 x 255 / 256.
    out.clear();
    appendGlint(out, view, rect, GlintPulse{90, 200}, {0.0f, 1000.0f, 0.0f}, 255.0f);
    ASSERT_EQ(out.size(), 1u);
    expectCorners(out[0], {345.6f, 345.6f, 294.4f, 294.4f}, {214.4f, 265.6f, 214.4f, 265.6f}, "far, turned");
    EXPECT_EQ(out[0].colour, 0xFFC7C7C7u);

    // Behind the near depth, and without a glint picture in the atlas, nothing.
    out.clear();
    appendGlint(out, view, rect, GlintPulse{0, 255}, {0.0f, 1.0f, 0.0f}, 128.0f);
    appendGlint(out, view, AtlasRect{}, GlintPulse{0, 255}, {0.0f, 400.0f, 0.0f}, 128.0f);
    EXPECT_TRUE(out.empty());
}

// Parts near the floor ---------------------------------------------------------------------------

// A model of three shadow bones whose rest vertices span 10, 4 and 20 units.
Model threePartModel()
{
    Model model;
    model.vertices = {{0, 0, 0}, {10, 2, 1}, {0, 0, 0}, {1, 4, 0}, {0, 0, 0}, {3, 2, 20}};
    model.vertexRanges = {{0, 2}, {2, 4}, {4, 6}};
    return model;
}

TEST(PartsNearFloor, ABoneWithinHalfItsSizeOfTheFloorGivesItsPlaceTurnedByTheHeadingOnTheFloor)
{
    const Model model = threePartModel();
    // Heights above the floor at 5: 3 (within 5), 3 (not within 2), -8 (within 10).
    const auto bones = kit::translationMatrices({{1, 2, 3 + 5 - 1}, {5, 5, 3 + 5 - 1}, {4, 0, -8 + 5 - 1}});
    std::array<std::array<float, 3>, 3> out{};
    const std::array<float, 3> place{100, 200, 1};
    const float heading = std::numbers::pi_v<float> / 2.0f; // (x, y) turns to (-y, x)
    ASSERT_EQ(findPartsNearFloor(model, bones, heading, place, 5.0f, out), 2u);
    EXPECT_NEAR(out[0][0], 98.0f, kTolerance);
    EXPECT_NEAR(out[0][1], 201.0f, kTolerance);
    EXPECT_FLOAT_EQ(out[0][2], 5.0f);
    EXPECT_NEAR(out[1][0], 100.0f, kTolerance);
    EXPECT_NEAR(out[1][1], 204.0f, kTolerance);

    // At most as many as asked for; only bones with both a range and a matrix.
    std::array<std::array<float, 3>, 1> one{};
    EXPECT_EQ(findPartsNearFloor(model, bones, 0.0f, place, 5.0f, one), 1u);
    EXPECT_EQ(findPartsNearFloor(model, std::span(bones).first(1), 0.0f, place, 5.0f, out), 1u);
    Model noRanges = model;
    noRanges.vertexRanges.clear();
    EXPECT_EQ(findPartsNearFloor(noRanges, bones, 0.0f, place, 5.0f, out), 0u);
}

TEST(PartsNearFloor, RangesPastTheMeshAreCutAndAnEmptyOneNeverTouches)
{
    Model model = threePartModel();
    model.vertexRanges = {{4, 600}, {9, 3}, {0, 0}};
    const auto bones = kit::translationMatrices({{0, 0, 9}, {0, 0, 0}, {0, 0, 0}});
    std::array<std::array<float, 3>, 3> out{};
    // Bone 0 spans 20 (the last two vertices) and lies 9 above the floor; the others have none.
    EXPECT_EQ(findPartsNearFloor(model, bones, 0.0f, {0, 0, 0}, 0.0f, out), 1u);
}

} // namespace
} // namespace duskward
