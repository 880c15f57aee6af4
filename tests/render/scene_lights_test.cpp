// The lights' records and the flashlight's halo (render/scene_lights.h) and the effect atlas's
// layout (render/effect_atlas.h). The camera sits at the world's origin looking along +y with
// focal length 320, so that camera space is world space and a point at depth d lands on the
// picture at (320 + 320 x / d, 240 - 320 z / d).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/light_pictures.h"
#include "render/effect_atlas.h"
#include "render/scene_lights.h"

namespace {

using namespace duskward;
using Vec3 = std::array<float, 3>;

// Position and glass are left at their defaults. The identity rotation makes camera x, depth and
// height equal world x, y and z, so the tests can write lamp places directly in camera terms.
CameraView originCamera()
{
    CameraView view;
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view.focalLength = 320.0f;
    return view;
}

// Packs red into the lowest byte and sets alpha to 255: rgbWord(20, 40, 60) is 0xFF3C2814. Nothing
// is masked, so each channel must be within 0..255; a red of 256 would spill into green.
std::uint32_t rgbWord(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Light sources ----------------------------------------------------------------------------------

struct SourceCase {
    std::string name;
    ColourTarget light;
    bool kept;
};

// Shown flag, radius and colour are spoilt one at a time, so each refusal has a single cause. The
// target's second flag is false in one kept case and true in the other, so it must not decide.
TEST(LightSources, OnlyAShownLightWithARadiusAndAColourIsASource)
{
    // Not a number compares false with everything, so a check written as "radius <= 0 is refused"
    // would let it through; the case pins the form "radius > 0 is kept".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<SourceCase> cases = {
        {"shown, red, radius 50", {true, {255, 0, 0}, false, 50.0f}, true},
        {"shown, faint blue, radius 1", {true, {0, 0, 1}, true, 1.0f}, true},
        {"not shown", {false, {255, 255, 255}, false, 50.0f}, false},
        {"radius 0", {true, {255, 255, 255}, false, 0.0f}, false},
        {"negative radius", {true, {255, 255, 255}, false, -5.0f}, false},
        {"radius not a number", {true, {255, 255, 255}, false, nan}, false},
        {"black while shown", {true, {0, 0, 0}, true, 50.0f}, false},
    };
    for (const SourceCase& c : cases) {
        std::vector<LightSource> list;
        pushLightSource(list, c.light, {1.0f, 2.0f, 3.0f});
        ASSERT_EQ(list.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            // The source holds the address of the target it was given, not a copy, so the target
            // has to outlive the list. Here the table does.
            EXPECT_EQ(list[0].light, &c.light) << c.name;
            EXPECT_EQ(list[0].place, (Vec3{1.0f, 2.0f, 3.0f})) << c.name;
        }
    }
}

struct ScaleCase {
    std::array<std::uint8_t, 3> rgb;
    float factor;
    std::uint32_t expected;
};

// The clamp has to come before the conversion to an integer, since converting a negative,
// oversized or not-a-number float to a byte is undefined. Examples: 200 x 2 = 400 is held at 255,
// 255 x 0.5 = 127.5 becomes 127, and 9 x 0.99 = 8.91 becomes 8, not 9.
TEST(ScaleColour, ScalesEachChannelClampsTruncatesAndIsOpaque)
{
    const std::vector<ScaleCase> cases = {
        {{10, 20, 30}, 2.0f, rgbWord(20, 40, 60)},
        {{200, 100, 1}, 2.0f, rgbWord(255, 200, 2)},
        {{255, 255, 255}, 0.5f, rgbWord(127, 127, 127)},
        {{9, 9, 9}, 0.99f, rgbWord(8, 8, 8)},
        {{100, 100, 100}, -1.0f, rgbWord(0, 0, 0)},
        {{100, 100, 100}, 0.0f, rgbWord(0, 0, 0)},
        {{100, 100, 100}, std::numeric_limits<float>::quiet_NaN(), rgbWord(0, 0, 0)},
        {{1, 2, 3}, 1000.0f, rgbWord(255, 255, 255)},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(scaleColour(c.rgb[0], c.rgb[1], c.rgb[2], c.factor), c.expected)
            << int(c.rgb[0]) << " x " << c.factor;
}

// The halo ---------------------------------------------------------------------------------------

// The direction whose facing toward the camera at the origin is f, for a lamp on the y axis.
Vec3 facingBy(float f)
{
    // The y part alone gives the facing, and x fills the vector up to length 1: 0.5 gives about
    // (0.866, -0.5, 0). The max keeps rounding near f = 1 from handing sqrt a negative number.
    return {std::sqrt(std::max(0.0f, 1.0f - f * f)), -f, 0.0f};
}

struct HaloCase {
    std::string name;
    Vec3 place;
    Vec3 direction;
    bool withLine;
    // 4 is two streak halves, the flare and the glow; 2 is the flare and the glow alone; 0 is no
    // halo.
    std::size_t quads;
};

// Both limits are exclusive: a facing of exactly kHaloStreakFacing gives no streak, and a facing
// of 0 no halo. The lamp at depth 1 is head-on, so its depth alone refuses it.
TEST(LampHalo, ShowsOnlyInFrontOfTheCameraFacingItAndTheStreakOnlyNearlyHeadOn)
{
    const std::vector<HaloCase> cases = {
        {"head-on", {0, 500, 0}, {0, -1, 0}, true, 4},
        {"just above the streak's facing", {0, 500, 0}, facingBy(0.9f), true, 4},
        {"at the streak's facing", {0, 500, 0}, facingBy(kHaloStreakFacing), true, 2},
        {"half facing", {0, 500, 0}, facingBy(0.5f), true, 2},
        {"side on (facing 0)", {0, 500, 0}, {1, 0, 0}, true, 0},
        {"away from the camera", {0, 500, 0}, {0, 1, 0}, true, 0},
        {"head-on without a LINE picture", {0, 500, 0}, {0, -1, 0}, false, 2},
        {"at depth 1", {0, 1, 0}, {0, -1, 0}, true, 0},
        {"behind the camera", {0, -50, 0}, {0, 1, 0}, true, 0},
    };
    for (const HaloCase& c : cases) {
        HandLight light = kit::haloHandLight();
        // An empty LINE picture takes away the two streak quads only; the flare and the glow must
        // still come.
        if (!c.withLine)
            light.line = RgbaImage{};
        std::vector<OverlayQuad> quads;
        addLampHalo(quads, light, originCamera(), c.place, c.direction, nullptr);
        EXPECT_EQ(quads.size(), c.quads) << c.name;
    }
}

TEST(LampHalo, HeadOnTheStreakIsFullAndMirroredTheFlareHalfTheGlowWhole)
{
    std::vector<OverlayQuad> quads{OverlayQuad{}}; // the halo is appended after what is there
    // The lamp is off the middle of the picture, yet the expected colours are those of facing 1.
    // Facing is thus measured along the camera's viewing axis, not along the line from lamp to
    // camera, which would give about 0.96 here.
    addLampHalo(quads, kit::haloHandLight(), originCamera(), {100, 400, 50}, {0, -1, 0}, nullptr);
    ASSERT_EQ(quads.size(), 5u);
    const float sx = 320.0f + 320.0f * 100.0f / 400.0f; // 400
    const float sy = 240.0f - 320.0f * 50.0f / 400.0f;  // 200

    // The new quads follow in a fixed order: right streak, left streak, flare, glow. Index 0 is
    // the quad that was there before.
    const OverlayQuad& right = quads[1];
    EXPECT_FLOAT_EQ(right.x, sx);
    // The streak is 6 high and centred on the lamp's row, while its right half starts at the
    // lamp's column and runs outward.
    EXPECT_FLOAT_EQ(right.y, sy - 3.0f);
    EXPECT_FLOAT_EQ(right.width, 60.0f);
    EXPECT_FLOAT_EQ(right.height, 6.0f);
    EXPECT_FLOAT_EQ(right.uLeft, 0.0f);
    EXPECT_FLOAT_EQ(right.uRight, 0.0625f);
    // On an atlas 1024 texels high these are rows 72.5 and 79.5, half a texel inside the LINE
    // strip that starts at row 72.
    EXPECT_FLOAT_EQ(right.vTop, 0.07080078f);
    EXPECT_FLOAT_EQ(right.vBottom, 0.07763672f);
    // (1 - 115/128) x 9.846154 is 1 within a float: the streak colour bytes as they are.
    EXPECT_EQ(right.colour, scaleColour(40, 80, 255, (1.0f - kHaloStreakFacing) * 9.846154f));
    EXPECT_NEAR(double(right.colour & 0xFFu), 40.0, 1.0);
    EXPECT_EQ(right.colour >> 16 & 0xFFu, 255u);
    const OverlayQuad& left = quads[2];
    EXPECT_FLOAT_EQ(left.x, sx - 60.0f);
    // The u ends are swapped, so both halves show the picture's column 0 at the lamp and its far
    // end at the tips.
    EXPECT_FLOAT_EQ(left.uLeft, 0.0625f);
    EXPECT_FLOAT_EQ(left.uRight, 0.0f);
    EXPECT_EQ(left.colour, right.colour);

    const OverlayQuad& flare = quads[3];
    // The flare and the glow are both 96 x 96 around the lamp, whatever its depth: the same 48 is
    // taken off here at depth 400 and in the cut test at depth 500.
    EXPECT_FLOAT_EQ(flare.x, sx - 48.0f);
    EXPECT_FLOAT_EQ(flare.y, sy - 48.0f);
    EXPECT_FLOAT_EQ(flare.width, 96.0f);
    EXPECT_FLOAT_EQ(flare.height, 96.0f);
    EXPECT_FLOAT_EQ(flare.uRight, 0.0625f);
    EXPECT_FLOAT_EQ(flare.vBottom, 0.0625f);
    EXPECT_EQ(flare.colour, rgbWord(25, 50, 100)); // the halo colour x 0.5
    const OverlayQuad& glow = quads[4];
    EXPECT_FLOAT_EQ(glow.x, sx - 48.0f);
    // Columns 72 to 136 of 1024: the glow is 64 wide like the flare, but starts at column 72 of
    // the atlas.
    EXPECT_FLOAT_EQ(glow.uLeft, 0.0703125f);
    EXPECT_FLOAT_EQ(glow.uRight, 0.1328125f);
    EXPECT_FLOAT_EQ(glow.vTop, 0.0f);
    EXPECT_FLOAT_EQ(glow.vBottom, 0.0625f);
    EXPECT_EQ(glow.colour, rgbWord(50, 100, 200)); // the halo colour x 1 squared

    for (std::size_t i = 1; i < quads.size(); ++i) {
        EXPECT_EQ(quads[i].textured, 1) << i;
        EXPECT_EQ(quads[i].rightColour, 0u) << i;
        EXPECT_EQ(quads[i].additive, 0) << i;
        EXPECT_EQ(quads[i].underSprites, 0) << i;
    }
}

// At 0.95 the three strengths part clearly: streak (0.95 - 0.8984375) x 9.846154, about 0.508,
// flare 0.475 and glow 0.9025. Red then becomes 20 of 40 for the streak, 23 of 50 for the flare
// and 45 of 50 for the glow. The streak starts from 0 at its threshold, so it fades in without a
// jump.
TEST(LampHalo, TheStreakGrowsWithTheFacingAndTheGlowWithItsSquare)
{
    const float f = 0.95f;
    std::vector<OverlayQuad> quads;
    addLampHalo(quads, kit::haloHandLight(), originCamera(), {0, 500, 0}, facingBy(f), nullptr);
    ASSERT_EQ(quads.size(), 4u);
    const float streak = (f - 0.8984375f) * 9.846154f;
    EXPECT_EQ(quads[0].colour, scaleColour(40, 80, 255, streak));
    EXPECT_EQ(quads[0].colour & 0xFFu, std::uint32_t(40.0f * streak));
    EXPECT_EQ(quads[2].colour, scaleColour(50, 100, 200, f * 0.5f));
    EXPECT_EQ(quads[3].colour, scaleColour(50, 100, 200, f * f));
}

TEST(LampHalo, ACutHaloKeepsOnlyWhatLiesInsideWithItsTextureInProportion)
{
    // Head-on at (320, 240): the flare and glow cover 272..368 x 192..288, the streaks 260..380.
    // The rectangle keeps x 296..500 and y 0..264: of the flare and the glow their right three
    // quarters and their top three quarters.
    const std::array<float, 4> clip{296.0f, 0.0f, 204.0f, 264.0f};
    std::vector<OverlayQuad> quads;
    // The rectangle is given as x, y, width and height, not as two corners, so 204 and 264 put its
    // right edge at 500 and its bottom at 264.
    addLampHalo(quads, kit::haloHandLight(), originCamera(), {0, 500, 0}, {0, -1, 0}, &clip);
    ASSERT_EQ(quads.size(), 4u);
    const OverlayQuad& right = quads[0]; // 320..380: whole
    EXPECT_FLOAT_EQ(right.x, 320.0f);
    EXPECT_FLOAT_EQ(right.width, 60.0f);
    EXPECT_FLOAT_EQ(right.uRight, 0.0625f);
    const OverlayQuad& left = quads[1]; // 260..320 mirrored, cut to 296..320
    EXPECT_FLOAT_EQ(left.x, 296.0f);
    EXPECT_FLOAT_EQ(left.width, 24.0f);
    // Mirrored, u falls from 0.0625 at x 260 to 0 at x 320. The cut at 296 leaves the 24 of 60
    // units next to the lamp, so u now begins at 0.025; a cut that ignored the mirroring would
    // move the wrong end.
    EXPECT_NEAR(left.uLeft, 0.0625f * 24.0f / 60.0f, 1e-6f);
    EXPECT_FLOAT_EQ(left.uRight, 0.0f);
    const OverlayQuad& flare = quads[2]; // 272..368 x 192..288 cut to 296..368 x 192..264
    EXPECT_FLOAT_EQ(flare.x, 296.0f);
    EXPECT_FLOAT_EQ(flare.width, 72.0f);
    EXPECT_FLOAT_EQ(flare.y, 192.0f);
    EXPECT_FLOAT_EQ(flare.height, 72.0f);
    // The left loses 24 of 96 units, a quarter of the texture's width (u 0.015625). The bottom
    // loses 24 as well, which leaves v ending at 0.046875.
    EXPECT_NEAR(flare.uLeft, 0.0625f * 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(flare.uRight, 0.0625f);
    EXPECT_FLOAT_EQ(flare.vTop, 0.0f);
    EXPECT_NEAR(flare.vBottom, 0.0625f * 0.75f, 1e-6f);
    const OverlayQuad& glow = quads[3];
    // The same quarter is counted from the glow's own left edge in the atlas: 0.0703125 + 0.015625
    // = 0.0859375. Scaling u itself instead of its span would pass for the flare, which starts at
    // 0, and fail here.
    EXPECT_NEAR(glow.uLeft, 0.0703125f + 0.0625f * 0.25f, 1e-6f);
    EXPECT_FLOAT_EQ(glow.uRight, 0.1328125f);
}

TEST(LampHalo, QuadsOutsideTheCutAreDroppedAndEarlierQuadsAreLeftAlone)
{
    // Only the right streak (320..380) reaches into x 370..640.
    const std::array<float, 4> clip{370.0f, 0.0f, 270.0f, 480.0f};
    // This quad covers x 0..10, wholly outside the cut, so it would vanish if the cut were applied
    // to the whole list instead of the quads being added.
    OverlayQuad earlier;
    earlier.x = 0.0f;
    earlier.width = 10.0f;
    earlier.height = 10.0f;
    std::vector<OverlayQuad> quads{earlier};
    addLampHalo(quads, kit::haloHandLight(), originCamera(), {0, 500, 0}, {0, -1, 0}, &clip);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_FLOAT_EQ(quads[0].x, 0.0f);
    EXPECT_FLOAT_EQ(quads[0].width, 10.0f);
    EXPECT_FLOAT_EQ(quads[1].x, 370.0f);
    EXPECT_FLOAT_EQ(quads[1].width, 10.0f);
    // Of 320..380 only the last 10 units remain, so u starts 50/60 of the way along, at about
    // 0.0521.
    EXPECT_NEAR(quads[1].uLeft, 0.0625f * 50.0f / 60.0f, 1e-6f);

    std::vector<OverlayQuad> none;
    // A rectangle without area drops every quad. That differs from the null pointer in the other
    // tests, which means no cut at all.
    const std::array<float, 4> empty{0.0f, 0.0f, 0.0f, 0.0f};
    addLampHalo(none, kit::haloHandLight(), originCamera(), {0, 500, 0}, {0, -1, 0}, &empty);
    EXPECT_TRUE(none.empty());
}

struct CutCase {
    std::string name;
    // x, y, width and height.
    std::array<float, 4> rectangle;
    bool kept;
};

// The quad covers 10..50 by 20..40 with texture coordinates 0..1, so the coordinates after a cut
// read directly as fractions of it. Sharing only an edge leaves no area and counts as outside.
TEST(CutQuadToRectangle, KeepsOnlyAnAreaInside)
{
    OverlayQuad quad;
    quad.x = 10.0f;
    quad.y = 20.0f;
    quad.width = 40.0f;
    quad.height = 20.0f;
    quad.uRight = 1.0f;
    quad.vBottom = 1.0f;
    const std::vector<CutCase> cases = {
        {"around it", {0, 0, 100, 100}, true},
        {"touching its right edge", {50, 0, 10, 100}, false},
        {"touching its bottom edge", {0, 40, 100, 10}, false},
        {"inside it", {20, 25, 10, 5}, true},
        {"left of it", {0, 0, 5, 100}, false},
        {"of no width", {20, 20, 0, 10}, false},
    };
    for (const CutCase& c : cases) {
        // The function trims the quad in place, so each case needs a fresh copy or it would start
        // from the last one's remains.
        OverlayQuad cut = quad;
        EXPECT_EQ(cutQuadToRectangle(cut, c.rectangle), c.kept) << c.name;
    }
    OverlayQuad inner = quad;
    ASSERT_TRUE(cutQuadToRectangle(inner, {20, 25, 10, 5}));
    // x 20..30 lies 10 to 20 units into a width of 40, and y 25..30 lies 5 to 10 into a height of
    // 20: both give 0.25 to 0.5.
    EXPECT_FLOAT_EQ(inner.uLeft, 0.25f);
    EXPECT_FLOAT_EQ(inner.uRight, 0.5f);
    EXPECT_FLOAT_EQ(inner.vTop, 0.25f);
    EXPECT_FLOAT_EQ(inner.vBottom, 0.5f);
}

// The effect atlas -------------------------------------------------------------------------------

std::shared_ptr<const EffectDefinition> spriteOf(RgbaImage picture)
{
    auto definition = std::make_shared<EffectDefinition>();
    definition->sprite = SharedImage(std::move(picture));
    return definition;
}

std::uint32_t atlasAt(const std::vector<std::uint32_t>& atlas, std::int32_t x, std::int32_t y)
{
    // Rows are stored one after another, so (100, 136) is index 136 x 1024 + 100 = 139364. There
    // is no range check, and an x past the edge would silently read the next row.
    return atlas[static_cast<std::size_t>(y) * kEffectAtlasSide + static_cast<std::size_t>(x)];
}

struct PackCase {
    std::string name;
    std::vector<std::array<std::int32_t, 2>> sizes; // of the sprites, the glint last
    // An empty rectangle stands for a picture that was not placed.
    std::vector<AtlasRect> expected;                // one per size
};

// Each picture is followed by a gap of 8, across and down. After 100 x 50 at column 0 the next
// starts at 108; a width of 920 would then end at 1028, past 1024, so it opens a shelf at 136 + 50
// + 8 = 194. Ending exactly at 1024 still fits. Once a sprite does not fit below, packing stops:
// the 10 x 10 after the third 400-high sprite is left out although rows 952..961 are free.
TEST(EffectAtlas, SpritesGoOnShelvesFromRow136AndTheGlintAfterThem)
{
    const std::vector<PackCase> cases = {
        {"one row",
         {{100, 50}, {30, 60}, {20, 20}},
         {{0, 136, 100, 50}, {108, 136, 30, 60}, {146, 136, 20, 20}}},
        {"a new shelf under the tallest",
         {{100, 50}, {920, 20}, {30, 30}, {20, 20}},
         {{0, 136, 100, 50}, {0, 194, 920, 20}, {928, 194, 30, 30}, {966, 194, 20, 20}}},
        {"exactly to the right edge",
         {{512, 10}, {504, 10}, {1, 1}},
         {{0, 136, 512, 10}, {520, 136, 504, 10}, {0, 154, 1, 1}}},
        {"the packing stops at the bottom, the glint left out",
         {{1000, 400}, {1000, 400}, {1000, 400}, {10, 10}, {10, 10}},
         {{0, 136, 1000, 400}, {0, 544, 1000, 400}, {}, {}, {}}},
        {"the glint does not fit the row: a shelf of its own",
         {{1000, 10}, {100, 100}},
         {{0, 136, 1000, 10}, {0, 154, 100, 100}}},
        {"wider than the atlas: placed cut",
         {{1100, 10}, {10, 10}},
         {{0, 136, 1024, 10}, {0, 154, 10, 10}}},
        {"the glint does not fit below",
         {{1024, 880}, {8, 8}},
         {{0, 136, 1024, 880}, {}}},
    };
    for (const PackCase& c : cases) {
        std::vector<std::shared_ptr<const EffectDefinition>> sprites;
        // The last size belongs to the glint and is skipped here. Each sprite's colour is its
        // number, so a pixel read back tells which sprite was copied there.
        for (std::size_t i = 0; i + 1 < c.sizes.size(); ++i)
            sprites.push_back(spriteOf(kit::plainImage(c.sizes[i][0], c.sizes[i][1], 0xFF000000u + std::uint32_t(i + 1))));
        const RgbaImage glint = kit::plainImage(c.sizes.back()[0], c.sizes.back()[1], 0xFFABCDEFu);
        EffectAtlasSources sources;
        sources.sprites = sprites;
        // Only the address is kept, so the glint has to live until the build is done.
        sources.glint = &glint;
        std::vector<std::uint32_t> pixels;
        std::vector<AtlasRect> rects;
        AtlasRect glintRect;
        buildEffectAtlasPixels(sources, pixels, rects, glintRect);
        // An unplaced sprite still has its entry, so rects and sprites share indices. A wrong
        // count must end the test here, before the loops index by it.
        ASSERT_EQ(rects.size(), sprites.size()) << c.name;
        for (std::size_t i = 0; i < rects.size(); ++i)
            EXPECT_EQ(rects[i], c.expected[i]) << c.name << ", sprite " << i;
        EXPECT_EQ(glintRect, c.expected.back()) << c.name << ", the glint";
        for (std::size_t i = 0; i < rects.size(); ++i)
            if (rects[i].placed()) {
                EXPECT_EQ(atlasAt(pixels, rects[i].x, rects[i].y), 0xFF000000u + std::uint32_t(i + 1)) << c.name;
                // The opposite corner shows that the whole rectangle was filled. For the sprite
                // cut from 1100 to 1024 it is the atlas's last column.
                EXPECT_EQ(atlasAt(pixels, rects[i].x + rects[i].width - 1, rects[i].y + rects[i].height - 1),
                          0xFF000000u + std::uint32_t(i + 1))
                    << c.name;
            }
        if (glintRect.placed())
            EXPECT_EQ(atlasAt(pixels, glintRect.x, glintRect.y), 0xFFABCDEFu) << c.name;
    }
}

TEST(EffectAtlas, EmptyAndDamagedPicturesTakeNoPlace)
{
    // The size still claims 64 pixels where 63 are stored, so a copy that trusted the size would
    // read past the end.
    RgbaImage short_ = kit::plainImage(8, 8, 0xFF112233u);
    short_.pixels.pop_back(); // one pixel short of 8 x 8
    RgbaImage noWidth;
    noWidth.height = 4;
    noWidth.pixels.assign(4, 0xFF445566u);
    const std::vector<std::shared_ptr<const EffectDefinition>> sprites = {
        spriteOf(short_), nullptr, spriteOf(RgbaImage{}), spriteOf(noWidth), spriteOf(kit::plainImage(5, 5, 0xFF0000AAu))};
    const RgbaImage noGlint;
    EffectAtlasSources sources;
    sources.sprites = sprites;
    sources.glint = &noGlint;
    std::vector<std::uint32_t> pixels;
    std::vector<AtlasRect> rects;
    // Starts as a placed rectangle, so the last check passes only if the build resets it when the
    // glint is empty.
    AtlasRect glintRect{1, 1, 1, 1};
    buildEffectAtlasPixels(sources, pixels, rects, glintRect);
    ASSERT_EQ(rects.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(rects[i].placed()) << i;
    // The first four sprites use up no room, not even a gap: the only whole one lands at the very
    // start of the first shelf.
    EXPECT_EQ(rects[4], (AtlasRect{0, 136, 5, 5}));
    EXPECT_FALSE(glintRect.placed());
}

// The pictures overlap on purpose, to pin the order of copying: the flare goes first, and the glow
// and LINE are laid over it. The pixel vector starts empty, so the build also has to size it and
// fill it with black.
TEST(EffectAtlas, HaloPicturesAndTheMenuTextureSitAtTheirPlacesOnOpaqueBlack)
{
    HandLight light = kit::haloHandLight();
    light.flare = kit::plainImage(80, 80, 0xFF0000FFu); // wider than its 72 columns: the glow covers it
    const RgbaImage menu = kit::plainImage(1000, 20, 0xFF00AA00u);
    EffectAtlasSources sources;
    sources.light = &light;
    sources.menuTexture = &menu;
    std::vector<std::uint32_t> pixels;
    std::vector<AtlasRect> rects;
    AtlasRect glintRect;
    buildEffectAtlasPixels(sources, pixels, rects, glintRect);
    ASSERT_EQ(pixels.size(), std::size_t(kEffectAtlasSide) * kEffectAtlasSide);
    EXPECT_EQ(atlasAt(pixels, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(atlasAt(pixels, 71, 79), 0xFF0000FFu);
    EXPECT_EQ(atlasAt(pixels, 72, 0), 0xFF00FF00u);
    // The glow's last texel: it covers columns 72..75 and rows 0..3.
    EXPECT_EQ(atlasAt(pixels, 75, 3), 0xFF00FF00u);
    EXPECT_EQ(atlasAt(pixels, 76, 3), 0xFF0000FFu); // the flare's own column 76, past the glow
    // LINE, 4 x 1 at (0, 72), is copied after the flare and covers its row 72 there.
    EXPECT_EQ(atlasAt(pixels, 0, 72), 0xFFFF0000u);
    EXPECT_EQ(atlasAt(pixels, 3, 72), 0xFFFF0000u);
    EXPECT_EQ(atlasAt(pixels, 4, 72), 0xFF0000FFu);
    EXPECT_EQ(atlasAt(pixels, 0, 80), kEffectAtlasBlack);
    // The menu texture starts at column 144, so 880 of its 1000 columns fit. The rest must be
    // dropped, not wrapped to the start of the next row.
    EXPECT_EQ(atlasAt(pixels, 144, 0), 0xFF00AA00u);
    EXPECT_EQ(atlasAt(pixels, 1023, 19), 0xFF00AA00u); // cut at the atlas's edge
    EXPECT_EQ(atlasAt(pixels, 1023, 20), kEffectAtlasBlack);
    EXPECT_EQ(atlasAt(pixels, 500, 500), kEffectAtlasBlack);
    EXPECT_TRUE(rects.empty());
    EXPECT_FALSE(glintRect.placed());
}

} // namespace
