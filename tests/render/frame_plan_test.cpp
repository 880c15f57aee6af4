// The plan of a frame, worked out without a GPU: letterbox, target sizes, uniform values, the
// passes chosen, and how model parts are drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/frame_plan.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace {

using namespace duskward;

// The allowed error grows with the expected value above 1 and stays at 1e-5 below it: 1440 may be
// off by 0.0144, 0.3 by 0.00001.
void expectFloat4(const Float4& actual, const Float4& expected, const std::string& what)
{
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i]))) << what << ", component " << i;
}

TEST(Letterbox, KeepsTheFourToThreeShape)
{
    struct Case {
        int width, height;
        // sx and sy are the picture's share of the window on each axis; x0, y0, vw and vh are its
        // unrounded place and size in pixels.
        float sx, sy, x0, y0, vw, vh;
        PixelRect scissor;
    };
    // In 1920 x 1080 the height limits: the width is 1080 x 4 / 3 = 1440, the share 1440 / 1920 =
    // 0.75 and the left bar (1920 - 1440) / 2 = 240. In 100 x 50 the edges 16.67 and 83.33 round
    // to 17 and 83, so the scissor is 66 wide; rounding the width of 66.67 itself would give 67.
    const Case cases[] = {
        {1920, 1080, 0.75f, 1, 240, 0, 1440, 1080, {240, 0, 1440, 1080}},
        {640, 480, 1, 1, 0, 0, 640, 480, {0, 0, 640, 480}},
        {1024, 1024, 1, 0.75f, 0, 128, 1024, 768, {0, 128, 1024, 768}},
        {100, 50, 2.0f / 3, 1, 50.0f / 3, 0, 200.0f / 3, 50, {17, 0, 66, 50}},
        // x0 = 1.5 rounds away from zero, and so does its right edge 5.5.
        {7, 3, 4.0f / 7, 1, 1.5f, 0, 4, 3, {2, 0, 4, 3}},
    };
    for (const Case& c : cases) {
        const Letterbox box = letterboxFor(c.width, c.height);
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_NEAR(box.sx, c.sx, 1e-6) << what;
        EXPECT_NEAR(box.sy, c.sy, 1e-6) << what;
        EXPECT_NEAR(box.x0, c.x0, 1e-4) << what;
        EXPECT_NEAR(box.y0, c.y0, 1e-4) << what;
        EXPECT_NEAR(box.vw, c.vw, 1e-4) << what;
        EXPECT_NEAR(box.vh, c.vh, 1e-4) << what;
        EXPECT_EQ(box.scissor, c.scissor) << what;
    }
}

// 2.5 tells this rule from rounding to even, which gives 2, and -1.5 tells it from adding a half
// and rounding down, which gives -1.
TEST(Letterbox, NearestIntegerRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(nearestInt(1.5), 2);
    EXPECT_EQ(nearestInt(2.5), 3);
    EXPECT_EQ(nearestInt(-1.5), -2);
    EXPECT_EQ(nearestInt(1.49), 1);
}

TEST(Letterbox, EmptyAreaHasNoPicture)
{
    const Letterbox box = letterboxFor(0, 480);
    EXPECT_EQ(box.scissor, (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(box.vw, 0.0f);
}

TEST(SceneTarget, MultisampleCountsMapToTheNearestLowerMode)
{
    // Counts between two modes drop to the lower one, so 7 gives four samples; -3, 0 and 1 give
    // none, and 16 stays at eight.
    const std::pair<int, std::uint64_t> cases[] = {
        {-3, 0}, {0, 0}, {1, 0}, {2, BGFX_TEXTURE_RT_MSAA_X2}, {3, BGFX_TEXTURE_RT_MSAA_X2},
        {4, BGFX_TEXTURE_RT_MSAA_X4}, {6, BGFX_TEXTURE_RT_MSAA_X4}, {7, BGFX_TEXTURE_RT_MSAA_X4},
        {8, BGFX_TEXTURE_RT_MSAA_X8}, {16, BGFX_TEXTURE_RT_MSAA_X8},
    };
    for (const auto& [count, flags] : cases)
        EXPECT_EQ(multisampleFlags(count), flags) << count << " samples";
}

TEST(SceneTarget, SizeFollowsTheRenderHeightSetting)
{
    struct Case {
        const char* what;
        int setting, samples, width, height, maxSide;
        bool needed;
        int targetWidth, targetHeight;
        std::uint64_t multisample;
    };
    // The width follows the window's shape: 720 x 1920 / 1080 = 1280, and 101 x 640 / 480 = 134.67
    // becomes 135. A side over maxSide shrinks both: 4320 lines would be 7680 wide, so the target
    // becomes 4096 x 2304. Multisampling needs a target even at the window's own size.
    const Case cases[] = {
        {"720 lines in 1920 x 1080", 720, 0, 1920, 1080, 16384, true, 1280, 720, 0},
        {"5000 lines are limited to 4320", 5000, 0, 1920, 1080, 16384, true, 7680, 4320, 0},
        {"the window's own height needs none", 1080, 0, 1920, 1080, 16384, false, 0, 0, 0},
        {"setting 0 needs none", 0, 0, 1920, 1080, 16384, false, 0, 0, 0},
        {"one sample needs none", 0, 1, 1920, 1080, 16384, false, 0, 0, 0},
        {"multisampling at the window's size", 0, 4, 1920, 1080, 16384, true, 1920, 1080, BGFX_TEXTURE_RT_MSAA_X4},
        {"multisampling with the window's height", 1080, 3, 1920, 1080, 16384, true, 1920, 1080,
         BGFX_TEXTURE_RT_MSAA_X2},
        {"width rounds to the nearest pixel", 101, 0, 640, 480, 16384, true, 135, 101, 0},
        {"a tiny height keeps one pixel of width", 1, 0, 1, 1000, 16384, true, 1, 1, 0},
        {"the back end's largest texture bounds the width", 4320, 0, 1920, 1080, 4096, true, 4096, 2304, 0},
        {"and the height", 4320, 8, 1000, 1000, 2048, true, 2048, 2048, BGFX_TEXTURE_RT_MSAA_X8},
    };
    for (const Case& c : cases) {
        const SceneTargetPlan plan = planSceneTarget(c.setting, c.samples, c.width, c.height, c.maxSide);
        EXPECT_EQ(plan.needed, c.needed) << c.what;
        // The zeros in these rows are fillers; the sizes of a plan without a target are not
        // checked.
        if (!c.needed)
            continue;
        EXPECT_EQ(plan.width, c.targetWidth) << c.what;
        EXPECT_EQ(plan.height, c.targetHeight) << c.what;
        EXPECT_EQ(plan.multisample, c.multisample) << c.what;
    }
}

// A module state with everything that the 3D passes need, on a plan's resources that exist.
class FramePlanTest : public ::testing::Test {
protected:
    // Tests start from this state and add or take away inputs. No light or shadow triangles are
    // set, so the beam, volume and polygon passes stay off until a test supplies them.
    void SetUp() override
    {
        const std::vector<std::uint32_t> pixels(4, 0xFF808080);
        s.picture.basePixels = pixels;
        s.picture.flashlightPixels = pixels;
        s.picture.width = 2;
        s.picture.height = 2;
        s.focalLength = 480;
        s.backgroundVertices.assign(4, BackgroundVertex{});
        s.backgroundIndices = {0, 1, 2, 2, 1, 3};
        s.firstIndexGroup = {0, 1, 2};
        s.secondIndexGroup = {2, 1, 3};
        r.pictureTextures = true;
        r.maskTexture = true;
        r.shadowProgram = true;
    }

    // Works from s and r anew at each call, so a test can change them in between; a plan already
    // taken does not follow.
    FramePlan plan(int width = 640, int height = 480) const { return planFrame(s, r, width, height); }

    void spotOn() { s.spotPlace[3] = 1; }
    // Sizes are in floats, not triangles, so that a test can leave the last triangle incomplete. A
    // volume triangle takes 9 floats, a polygon triangle 6.
    void addVolumes(std::size_t floats) { s.shadowVolumes.assign(floats, 1.0f); }
    void addPolygons(std::size_t floats, float strength)
    {
        s.shadowPolygons.assign(floats, 1.0f);
        s.shadowStrength = strength;
    }

    RendererState s;
    FrameResources r;
};

TEST_F(FramePlanTest, UniformValuesOfAWideWindow)
{
    s.shakeX = 8;
    s.shakeY = -4;
    s.lightLevel = 0.3f;
    s.highlight = true;
    s.smoothMask = true;
    const FramePlan p = plan(1920, 1080);
    EXPECT_FALSE(p.sceneTarget);
    EXPECT_EQ(p.renderWidth, 1920);
    EXPECT_EQ(p.renderHeight, 1080);
    // Clip space is 2 wide, so a shake of 8 in 640 becomes 2 x 8 / 640, times the picture's share
    // of 0.75: 0.01875. The vertical shake changes sign because picture y grows down and clip y
    // up.
    EXPECT_NEAR(p.shakeX, 2 * 0.75f * 8 / 640, 1e-7);
    EXPECT_NEAR(p.shakeY, -2 * 1.0f * -4 / 480, 1e-7);
    // The scene camera carries the letterbox scale, 1.5 x 0.75 = 1.125 across; the beam camera
    // keeps the plain 1.5.
    expectFloat4(p.sceneCamera, {480.0f / 320 * 0.75f, 480.0f / 240, 1.0001f, -10.001f}, "scene camera");
    expectFloat4(p.beamCamera, {1.5f, 2.0f, 1.0001f, -10.001f}, "beam camera");
    expectFloat4(p.sceneShake, {p.shakeX, p.shakeY, 0, 0}, "scene shake");
    expectFloat4(p.light, {0, 0, 0, 0.3f}, "light");
    // One picture unit is 1440 / 640 = 2.25 pixels, so the left edge moves to 240 + 18 = 258 and
    // the top to -9. The shake keeps its sign here, as these pixels count downwards.
    expectFloat4(p.frame, {240 + 8 * 1440.0f / 640, -4 * 1080.0f / 480, 1440, 1080}, "frame");
    expectFloat4(p.foregroundHighlight, {1, 1, 0, 0}, "foreground highlight");
}

TEST_F(FramePlanTest, CameraScalesAreZeroWithoutAPicture)
{
    // A missing side zeroes its own axis alone. The scales divide by 320 and 240, not by the
    // picture's size, so a width of 2 still gives 1.5.
    s.picture.width = 0;
    expectFloat4(plan().sceneCamera, {0, 2, 1.0001f, -10.001f}, "no width");
    s.picture.width = 2;
    s.picture.height = 0;
    expectFloat4(plan().sceneCamera, {1.5f, 0, 1.0001f, -10.001f}, "no height");
}

TEST_F(FramePlanTest, SceneTargetSetsTheRenderSize)
{
    s.renderHeightSetting = 720;
    r.sceneTarget = true;
    FramePlan p = plan(1920, 1080);
    EXPECT_TRUE(p.sceneTarget);
    EXPECT_TRUE(p.present);
    EXPECT_EQ(p.renderWidth, 1280);
    EXPECT_EQ(p.renderHeight, 720);
    // The letterbox is fitted to the target, not the window: 720 x 4 / 3 = 960 wide, with (1280 -
    // 960) / 2 = 160 on the left.
    EXPECT_EQ(p.box.scissor, (PixelRect{160, 0, 960, 720}));

    // A target that could not be made: the frame goes to the back buffer.
    r.sceneTarget = false;
    p = plan(1920, 1080);
    EXPECT_FALSE(p.sceneTarget);
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.renderWidth, 1920);

    // A target left from earlier frames is not used when this frame does not need one.
    s.renderHeightSetting = 0;
    r.sceneTarget = true;
    EXPECT_FALSE(plan(1920, 1080).sceneTarget);
}

TEST_F(FramePlanTest, PresentFlipsOnBackEndsWithTheOriginBottomLeft)
{
    // Four samples make a target necessary at the window's own size; without one there would be no
    // present step to flip.
    s.multisampleCount = 4;
    r.sceneTarget = true;
    EXPECT_FALSE(plan().presentFlipV);
    r.originBottomLeft = true;
    EXPECT_TRUE(plan().presentFlipV);
    EXPECT_EQ(plan().multisample, BGFX_TEXTURE_RT_MSAA_X4);
}

TEST_F(FramePlanTest, BeamPassRunsOnlyWithALight)
{
    EXPECT_FALSE(plan().beamPass) << "no flashlight and no point light: the light map stays black";
    spotOn();
    EXPECT_TRUE(plan().beamPass);
    s.spotPlace[3] = 0;
    s.anyPointLight = true;
    EXPECT_TRUE(plan().beamPass) << "a point light alone";
}

TEST_F(FramePlanTest, BeamPassNeedsItsInputs)
{
    spotOn();
    struct Case {
        const char* what;
        void (*change)(RendererState&, FrameResources&);
    };
    const Case cases[] = {
        {"focal 0", [](RendererState& s, FrameResources&) { s.focalLength = 0; }},
        {"negative focal", [](RendererState& s, FrameResources&) { s.focalLength = -1; }},
        {"no picture textures", [](RendererState&, FrameResources& r) { r.pictureTextures = false; }},
        {"no mask texture", [](RendererState&, FrameResources& r) { r.maskTexture = false; }},
        {"no vertices", [](RendererState& s, FrameResources&) { s.backgroundVertices.clear(); }},
    };
    for (const Case& c : cases) {
        // Fresh copies keep one broken input from hiding the next, and leave s with the flashlight
        // on for the last check.
        RendererState state = s;
        FrameResources resources = r;
        c.change(state, resources);
        EXPECT_FALSE(planFrame(state, resources, 640, 480).beamPass) << c.what;
    }
    s.smoothMask = true;
    EXPECT_TRUE(plan().largeBeamTarget);
}

TEST_F(FramePlanTest, ThreeDPassesStopWithoutFocalLength)
{
    addVolumes(9);
    s.modelVertices.assign(3, ModelVertex{});
    FramePlan p = plan();
    EXPECT_TRUE(p.picturePass);
    EXPECT_TRUE(p.volumes);
    EXPECT_TRUE(p.backgroundDepth);
    EXPECT_TRUE(p.models);
    EXPECT_TRUE(p.foreground);
    s.focalLength = 0;
    p = plan();
    EXPECT_TRUE(p.picturePass) << "the picture needs no focal length";
    EXPECT_FALSE(p.volumes);
    EXPECT_FALSE(p.backgroundDepth);
    EXPECT_FALSE(p.models);
    EXPECT_FALSE(p.foreground);
}

TEST_F(FramePlanTest, WithoutTheMaskThePictureStandsAlone)
{
    addVolumes(9);
    r.maskTexture = false;
    const FramePlan p = plan();
    EXPECT_TRUE(p.picturePass);
    EXPECT_FALSE(p.volumes);
    EXPECT_FALSE(p.backgroundDepth);
    EXPECT_FALSE(p.foreground);
}

TEST_F(FramePlanTest, IndexListsReachingPastTheVerticesAreNotDrawn)
{
    s.secondIndexGroup = {2, 1, 4}; // vertex 4 of four
    // The whole list is checked apart from the groups, so it needs a bad index of its own.
    s.backgroundIndices = {0, 1, 2, 2, 1, 4};
    FramePlan p = plan();
    EXPECT_TRUE(p.firstGroup);
    EXPECT_FALSE(p.secondGroup);
    EXPECT_FALSE(p.wholeList);
    EXPECT_FALSE(p.foreground);
    EXPECT_TRUE(p.backgroundDepth) << "the first group alone is sound";

    // The largest index catches a check that adds one before comparing: 0xFFFFFFFF + 1 wraps to 0
    // and would pass.
    s.firstIndexGroup = {0, 1, 0xFFFFFFFF};
    p = plan();
    EXPECT_FALSE(p.firstGroup);
    EXPECT_FALSE(p.backgroundDepth);

    s.firstIndexGroup.clear();
    s.secondIndexGroup = {0, 1, 2};
    s.backgroundIndices = {0, 1, 2};
    p = plan();
    EXPECT_FALSE(p.firstGroup) << "an empty group is skipped";
    EXPECT_TRUE(p.secondGroup);
    EXPECT_TRUE(p.wholeList);
}

TEST(IndexCheck, EveryIndexMustAddressAVertex)
{
    // The largest index stands in the middle, so a check of the last one alone would miss it.
    // Index 5 needs six vertices.
    const std::vector<std::uint32_t> indices = {0, 5, 2};
    EXPECT_TRUE(indicesWithin(indices, 6));
    EXPECT_FALSE(indicesWithin(indices, 5));
    // An empty list passes even without vertices, so the plan has to turn down empty groups
    // separately.
    EXPECT_TRUE(indicesWithin({}, 0));
    EXPECT_FALSE(indicesWithin(std::vector<std::uint32_t>{0}, 0));
}

TEST_F(FramePlanTest, ShadowListsUseWholeTrianglesOnly)
{
    addVolumes(8);
    addPolygons(5, 0.5f);
    FramePlan p = plan();
    EXPECT_FALSE(p.volumes) << "eight floats hold no whole triangle";
    EXPECT_FALSE(p.polygons) << "five floats hold no whole triangle";
    // 26 = 2 x 9 + 8 and 13 = 2 x 6 + 1: the leftover floats are dropped, and the whole triangles
    // before them still count.
    addVolumes(26);
    addPolygons(13, 0.5f);
    p = plan();
    EXPECT_EQ(p.volumeTriangles, 2u);
    EXPECT_EQ(p.polygonTriangles, 2u);
    EXPECT_TRUE(p.volumes);
    EXPECT_TRUE(p.polygons);
}

TEST_F(FramePlanTest, PolygonsNeedStrength)
{
    addPolygons(6, 0);
    EXPECT_FALSE(plan().polygons);
    // NaN fails every ordered comparison, so a test for strength > 0 turns it down, while one that
    // rejects strength <= 0 would let it through.
    addPolygons(6, std::nanf(""));
    EXPECT_FALSE(plan().polygons);
    addPolygons(6, 0.5f);
    FramePlan p = plan();
    EXPECT_TRUE(p.polygons);
    expectFloat4(p.polygonShade, {0, 0.575f, 0, 0}, "shade of strength 0.5");
    // 0.5 x 255 = 127.5 is cut down, not rounded; strength 2 below is held at 255.
    EXPECT_EQ(p.polygonAlpha, 127);
    addPolygons(6, 2.0f);
    p = plan();
    expectFloat4(p.polygonShade, {0, 1, 0, 0}, "shade of strength 2");
    EXPECT_EQ(p.polygonAlpha, 255);
}

TEST_F(FramePlanTest, SoftShadowsNeedTheShadowProgram)
{
    s.softShadows = true;
    addVolumes(9);
    FramePlan p = plan();
    EXPECT_TRUE(p.softShadows);
    // Soft shadows go into a mask view of their own first; hard ones are drawn in the picture
    // view.
    EXPECT_EQ(p.shadowView, RenderView::ShadowMask);

    r.shadowProgram = false;
    p = plan();
    EXPECT_FALSE(p.softShadows) << "without the shadow program shadows are hard";
    EXPECT_EQ(p.shadowView, RenderView::Picture);
    EXPECT_TRUE(p.volumes);

    r.shadowProgram = true;
    r.shadowTargets = false;
    EXPECT_FALSE(plan().softShadows) << "without shadow targets shadows are hard";

    r.shadowTargets = true;
    s.softShadows = false;
    EXPECT_FALSE(plan().softShadows);
}

TEST_F(FramePlanTest, SoftShadowsNeedSomethingToShade)
{
    s.softShadows = true;
    EXPECT_FALSE(plan().softShadows);
    addPolygons(6, 0.3f);
    EXPECT_TRUE(plan().softShadows) << "flat shadows alone";
}

TEST_F(FramePlanTest, SoftShadowTargetsAreHalfTheRenderSize)
{
    s.softShadows = true;
    addVolumes(9);
    FramePlan p = plan(1920, 1080);
    EXPECT_EQ(p.shadowWidth, 960);
    EXPECT_EQ(p.shadowHeight, 540);
    EXPECT_EQ(p.shadowScissor, (PixelRect{120, 0, 720, 540}));
    // The step is half a mask texel at 480 lines and grows with the height, to 1.125 texels here.
    // Dividing by the mask's size turns it into texture coordinates, so the blur covers the same
    // share of the picture at other sizes.
    const float step = 1080.0f / 480 * 0.5f;
    expectFloat4(p.blurX, {step / 960, 0, 0, 0}, "blur across");
    expectFloat4(p.blurY, {0, step / 540, 0, 0}, "blur down");

    // Half of one pixel would round down to zero, which is no texture size, so a side stays at
    // least 1.
    p = plan(1, 1);
    EXPECT_EQ(p.shadowWidth, 1);
    EXPECT_EQ(p.shadowHeight, 1);
    p = plan(7, 3);
    EXPECT_EQ(p.shadowWidth, 3);
    EXPECT_EQ(p.shadowHeight, 1);
    // Half of the full-size scissor {2, 0, 4, 3}, rounded down; a letterbox fitted anew to 3 x 1
    // would be one pixel wide.
    EXPECT_EQ(p.shadowScissor, (PixelRect{1, 0, 2, 1}));
}

// Model parts -----------------------------------------------------------------------------------

ModelPart part(std::int32_t blend, std::uint8_t additive = 0, std::uint8_t fixedColour = 0, std::uint8_t glass = 0)
{
    ModelPart p;
    p.blend = blend;
    p.additive = additive;
    p.fixedColour = fixedColour;
    p.glass = glass;
    return p;
}

TEST(ModelParts, BlendedAndAdditivePartsComeAfterTheForeground)
{
    // Negative blends count as opaque and go into pass 0. The additive flag alone moves such a
    // part to pass 1.
    EXPECT_EQ(modelPartPass(part(-1)), 0);
    EXPECT_EQ(modelPartPass(part(-7)), 0);
    EXPECT_EQ(modelPartPass(part(0)), 1);
    EXPECT_EQ(modelPartPass(part(3)), 1);
    EXPECT_EQ(modelPartPass(part(9)), 1);
    EXPECT_EQ(modelPartPass(part(-1, 1)), 1);
}

TEST(ModelParts, StateFollowsTheBlend)
{
    // Blended parts test depth but do not write it, so they never hide what is drawn after them.
    const std::uint64_t blended = BGFX_STATE_WRITE_RGB | BGFX_STATE_DEPTH_TEST_LESS;
    struct Case {
        const char* what;
        ModelPart part;
        std::uint64_t state;
    };
    const Case cases[] = {
        {"opaque", part(-1), BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS},
        {"additive", part(-1, 1), blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE)},
        {"additive wins over a blend", part(2, 1),
         blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE)},
        {"average", part(0), blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_SRC_ALPHA)},
        {"add", part(1), blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE)},
        {"subtract", part(2), blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ZERO, BGFX_STATE_BLEND_INV_SRC_COLOR)},
        {"add quarter", part(3), blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_ONE)},
        {"blends above 3 add a quarter", part(12),
         blended | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_ONE)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modelPartState(c.part), c.state) << c.what;
        if (c.part.blend >= 0) {
            EXPECT_EQ(c.state & BGFX_STATE_WRITE_Z, 0u) << c.what << " writes no depth";
        }
    }
}

// Gives the lights and the glass distinct values, so that a swapped component shows up in the
// comparisons.
class ModelPartPlanTest : public FramePlanTest {
protected:
    void SetUp() override
    {
        FramePlanTest::SetUp();
        s.ambient = {0.1f, 0.2f, 0.3f};
        s.spotPlace = {1, 2, 3, 1};
        // The fourth component is the spot's range, which the glass lamp takes over together with
        // the on flag in spotPlace.
        s.spotAim = {0, 1, 0, 625};
        // x, y, width and height in the 640 x 480 picture space, not in pixels.
        s.glassRect = {64, 48, 320, 240};
        s.glassLampPlace = {7, 8, 9};
        s.glassLampDirection = {0, 0, 1};
    }
};

TEST_F(ModelPartPlanTest, LookCarriesFixedColourAndBlendAlpha)
{
    const FramePlan frame = plan();
    struct Case {
        ModelPart part;
        Float4 look;
        Float4 ambient;
    };
    // look holds the fixed-colour flag and the alpha that the blend multiplies by: 127 / 255 for
    // average, 63 / 255 for add quarter, 1 where the factors use no alpha. In the last row the
    // additive flag wins over blend 5: alpha is 1, and the fourth ambient component becomes 1.
    const Case cases[] = {
        {part(-1), {0, 1, 0, 0}, {0.1f, 0.2f, 0.3f, 0}},
        {part(0, 0, 1), {1, 127.0f / 255, 0, 0}, {0.1f, 0.2f, 0.3f, 0}},
        {part(3), {0, 63.0f / 255, 0, 0}, {0.1f, 0.2f, 0.3f, 0}},
        {part(2), {0, 1, 0, 0}, {0.1f, 0.2f, 0.3f, 0}},
        {part(5, 1), {0, 1, 0, 0}, {0.1f, 0.2f, 0.3f, 1}},
    };
    for (const Case& c : cases) {
        const ModelPartPlan p = planModelPart(s, frame, c.part, false);
        const std::string what = "blend " + std::to_string(c.part.blend);
        expectFloat4(p.look, c.look, what);
        expectFloat4(p.ambient, c.ambient, what);
        expectFloat4(p.spotPlace, s.spotPlace, what);
        expectFloat4(p.spotAim, s.spotAim, what);
        expectFloat4(p.glass, kNoGlass, what);
        EXPECT_FALSE(p.scissored) << what;
        EXPECT_FALSE(p.glassMask) << what;
    }
}

TEST_F(ModelPartPlanTest, ModelsStampTheStencilOnlyWithVolumeShadows)
{
    FramePlan frame = plan();
    EXPECT_EQ(planModelPart(s, frame, part(-1), false).stencil, BGFX_STENCIL_NONE);
    addVolumes(9);
    // Planned again, because the stamp follows the plan's shadow choice and the old plan has no
    // volumes.
    frame = plan();
    const std::uint32_t hard = planModelPart(s, frame, part(-1), false).stencil;
    EXPECT_EQ(hard & BGFX_STENCIL_TEST_MASK, BGFX_STENCIL_TEST_ALWAYS);
    EXPECT_EQ(hard & BGFX_STENCIL_OP_PASS_Z_MASK, BGFX_STENCIL_OP_PASS_Z_REPLACE);
    // The hard stamp writes 0 and the soft one 1 where the model passes the depth test; the rest
    // of the two stencils is the same.
    EXPECT_EQ(hard & BGFX_STENCIL_FUNC_REF_MASK, 0u);
    s.softShadows = true;
    frame = plan();
    const std::uint32_t soft = planModelPart(s, frame, part(0), false).stencil;
    EXPECT_EQ(soft & BGFX_STENCIL_FUNC_REF_MASK, 1u);
    EXPECT_EQ(soft & ~BGFX_STENCIL_FUNC_REF_MASK, hard);
}

TEST_F(ModelPartPlanTest, GlassRectangleBecomesRenderPixels)
{
    const FramePlan frame = plan(1920, 1080); // picture from x 240 to 1680
    ModelPartPlan p = planModelPart(s, frame, part(-1, 0, 0, 1), true);
    // left 64 / 640 x 1440 + 240 = 384, top 48 / 480 x 1080 = 108, right 1104, bottom 648.
    EXPECT_TRUE(p.scissored);
    EXPECT_EQ(p.scissor, (PixelRect{384, 108, 720, 540}));
    EXPECT_TRUE(p.glassMask);
    // Corner and reciprocal size, so that a pixel maps into the mask as (x - 384) / 720; zero
    // reciprocals go with a missing mask.
    expectFloat4(p.glass, {384, 108, 1.0f / 720, 1.0f / 540}, "with a glass mask");
    expectFloat4(p.spotPlace, {7, 8, 9, 1}, "lamp place with the spot's on flag");
    expectFloat4(p.spotAim, {0, 0, 1, 625}, "lamp direction with the spot's range");

    p = planModelPart(s, frame, part(-1, 0, 0, 1), false);
    EXPECT_FALSE(p.glassMask);
    expectFloat4(p.glass, {384, 108, 0, 0}, "without a glass mask");
}

TEST_F(ModelPartPlanTest, GlassScissorStaysInsideTheTarget)
{
    s.glassRect = {-200, -100, 320, 240};
    const FramePlan frame = plan(1920, 1080);
    ModelPartPlan p = planModelPart(s, frame, part(-1, 0, 0, 1), true);
    // left -200 / 640 x 1440 + 240 = -210, top -225, right 510, bottom 315.
    EXPECT_EQ(p.scissor, (PixelRect{0, 0, 510, 315}));
    // The scissor is cut at 0, but the mask keeps its true corner and full size, so the visible
    // part shows the right piece: pixel 0 lies 210 / 720 across the mask.
    expectFloat4(p.glass, {-210, -225, 1.0f / 720, 1.0f / 540}, "off the top left");

    // With no width there is no reciprocal to take, so the mask is dropped and the factor is 0.
    s.glassRect = {100, 100, 0, 50};
    p = planModelPart(s, frame, part(-1, 0, 0, 1), true);
    EXPECT_EQ(p.scissor.width, 0) << "an empty rectangle clips everything away";
    EXPECT_FALSE(p.glassMask);
    EXPECT_EQ(p.glass[2], 0.0f);

    s.glassRect = {700, 0, 100, 100};
    p = planModelPart(s, frame, part(-1, 0, 0, 1), true);
    EXPECT_EQ(p.scissor.x, 1815);
    EXPECT_EQ(p.scissor.width, 225);

    // Both edges are negative, -4260 and -4035; the width has to stop at 0 rather than come out
    // negative.
    s.glassRect = {-2000, 0, 100, 100};
    p = planModelPart(s, frame, part(-1, 0, 0, 1), true);
    EXPECT_EQ(p.scissor.width, 0) << "a rectangle wholly left of the target";
}

// Render states and stencils ----------------------------------------------------------------------

TEST(FrameStates, WriteMasksOfTheNamedStates)
{
    // Neither colour nor depth is written and no face is culled, so a draw in this state can leave
    // its mark in the stencil alone, from either side.
    EXPECT_EQ(kTestOnly & BGFX_STATE_WRITE_MASK, 0u);
    EXPECT_EQ(kTestOnly & BGFX_STATE_CULL_MASK, 0u);
    EXPECT_EQ(kDepthOnly & BGFX_STATE_WRITE_MASK, BGFX_STATE_WRITE_Z);
    EXPECT_EQ(kColourOnly & BGFX_STATE_DEPTH_TEST_MASK, 0u);
    EXPECT_EQ(kBlurWrite & BGFX_STATE_WRITE_MASK, BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
    EXPECT_EQ(kGuiBlend & BGFX_STATE_WRITE_A, BGFX_STATE_WRITE_A);
    EXPECT_EQ(kAlphaBlend & BGFX_STATE_WRITE_A, 0u);
    EXPECT_EQ(kMaxBlend & BGFX_STATE_BLEND_EQUATION_MASK, BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_MAX));
}

TEST(FrameStates, StencilsKeepOnFailure)
{
    // A count that changed on a failed depth test would break volume shadows: a pixel between the
    // two faces gets +1 from the front and nothing from the hidden back, and the 1 that remains
    // marks it as shadowed.
    for (std::uint32_t stencil : {kVolumeFront, kVolumeBack, kInShadow, kNotShadowed, kShadowOnce, modelStampStencil(true)}) {
        EXPECT_EQ(stencil & BGFX_STENCIL_OP_FAIL_S_MASK, BGFX_STENCIL_OP_FAIL_S_KEEP);
        EXPECT_EQ(stencil & BGFX_STENCIL_OP_FAIL_Z_MASK, BGFX_STENCIL_OP_FAIL_Z_KEEP);
        EXPECT_EQ(stencil & BGFX_STENCIL_FUNC_RMASK_MASK, BGFX_STENCIL_FUNC_RMASK(0xFF));
    }
    // Wrapping matters when a back face is drawn first: 0 goes to 255 and back to 0, while a
    // clamped count would stay at 0 and end at 1, a false shadow.
    EXPECT_EQ(kVolumeFront & BGFX_STENCIL_OP_PASS_Z_MASK, BGFX_STENCIL_OP_PASS_Z_INCR) << "wrapping";
    EXPECT_EQ(kVolumeBack & BGFX_STENCIL_OP_PASS_Z_MASK, BGFX_STENCIL_OP_PASS_Z_DECR) << "wrapping";
    EXPECT_EQ(kInShadow & BGFX_STENCIL_TEST_MASK, BGFX_STENCIL_TEST_NOTEQUAL);
    EXPECT_EQ(kNotShadowed & BGFX_STENCIL_TEST_MASK, BGFX_STENCIL_TEST_EQUAL);
    EXPECT_EQ(kShadowOnce & BGFX_STENCIL_OP_PASS_Z_MASK, BGFX_STENCIL_OP_PASS_Z_INCR);
}

TEST(FrameStates, BlendFactorsOfTheBlendModes)
{
    // A negative mode is average here, though modelPartState treats it as opaque, so a caller has
    // to tell the two apart first.
    EXPECT_EQ(blendFactors(-4), blendFactors(0)) << "clamped up to Average";
    EXPECT_EQ(blendFactors(7), blendFactors(3)) << "clamped down to AddQuarter";
    EXPECT_EQ(blendFactors(1), BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE));
    EXPECT_EQ(blendFactors(2), BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ZERO, BGFX_STATE_BLEND_INV_SRC_COLOR));
}

} // namespace
