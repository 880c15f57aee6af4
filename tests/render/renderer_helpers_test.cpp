// The renderer's helpers that draw nothing: renderer names and choices, window-to-picture mapping,
// the flashlight's beam shape and its spot factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render_fixture.h"

namespace {

using namespace duskward;

// The match is on the whole text and on case, and 0 stands for everything that is not a name.
// "d3d" and "d3d111" would expose a comparison of prefixes, and the entries with a space would
// expose trimming.
TEST(ParseRendererName, TakesOnlyTheExactNames)
{
    struct Case {
        std::string_view text;
        int choice;
    };
    const Case cases[] = {
        {"d3d11", 1}, {"d3d12", 2}, {"vulkan", 3},  {"", 0},        {"D3D11", 0},  {"Vulkan", 0},
        {"VULKAN", 0}, {"d3d", 0},  {"d3d111", 0}, {"vulkan ", 0}, {" d3d12", 0}, {"opengl", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRendererName(c.text), c.choice) << "\"" << c.text << "\"";
}

TEST(NextRendererChoice, StepsThroughTheCycle)
{
    struct Case {
        int choice;
        int next;
    };
    // Choices 0 and 1 both step to 2, which fits rendererTypeForChoice, where both mean Direct3D
    // 11 if it is there. Each other value in the table, the last real choice 3 as well as 4, -1
    // and 99, goes to 1, so an invalid choice finds its way back into the cycle.
    const Case cases[] = {{0, 2}, {1, 2}, {2, 3}, {3, 1}, {4, 1}, {-1, 1}, {99, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(nextRendererChoice(c.choice), c.next) << c.choice;
}

TEST(NextRendererChoice, CyclesFromTheDefaultThroughEveryBackEnd)
{
    // The default 0 is left at the first step and does not come up again; from then on the cycle
    // is 2, 3, 1.
    int choice = 0;
    const int expected[] = {2, 3, 1, 2, 3, 1};
    for (int next : expected) {
        choice = nextRendererChoice(choice);
        EXPECT_EQ(choice, next);
    }
}

TEST(RendererTypeForChoice, StartsVulkanForEveryChoiceWithoutDirect3D)
{
#if defined(_WIN32) && DUSKWARD_HAS_DX_SHADERS
    EXPECT_EQ(rendererTypeForChoice(0), bgfx::RendererType::Direct3D11);
    EXPECT_EQ(rendererTypeForChoice(1), bgfx::RendererType::Direct3D11);
    EXPECT_EQ(rendererTypeForChoice(2), bgfx::RendererType::Direct3D12);
    EXPECT_EQ(rendererTypeForChoice(3), bgfx::RendererType::Vulkan);
    // A choice out of range falls back to the same back end as the default 0.
    EXPECT_EQ(rendererTypeForChoice(7), bgfx::RendererType::Direct3D11);
#else
    // In this build the choice has no influence, not even one that names Direct3D.
    for (int choice : {0, 1, 2, 3, 7, -1})
        EXPECT_EQ(rendererTypeForChoice(choice), bgfx::RendererType::Vulkan) << choice;
#endif
}

class WindowToPicture : public rendertest::RendererTest {};

TEST_F(WindowToPicture, MapsIntoTheLetterboxedPicture)
{
    struct Case {
        int width, height;
        float x, y;
        bool inside;
        float px, py;
    };
    // The picture is 4:3 and centred. At 1600 x 900 it is 1200 wide and starts at 200, so x = 100
    // gives (100 - 200) / 1200 = -0.083333. The edges count as inside, at 0 and at 1, and a point
    // outside still gets its coordinates, below 0 or above 1.
    const Case cases[] = {
        // 1600 x 900: sx = 0.75, the picture spans x 200..1400.
        {1600, 900, 100, 450, false, -0.083333f, 0.5f},
        {1600, 900, 800, 450, true, 0.5f, 0.5f},
        {1600, 900, 200, 0, true, 0.0f, 0.0f},
        {1600, 900, 1400, 900, true, 1.0f, 1.0f},
        {1600, 900, 1401, 450, false, 1.000833f, 0.5f},
        {1600, 900, 800, 901, false, 0.5f, 1.001111f},
        // 4:3 needs no bars.
        {640, 480, 320, 240, true, 0.5f, 0.5f},
        {640, 480, 0, 480, true, 0.0f, 1.0f},
        // 1000 x 1000: sy = 0.75, the picture spans y 125..875.
        {1000, 1000, 500, 100, false, 0.5f, -0.033333f},
        {1000, 1000, 250, 125, true, 0.25f, 0.0f},
    };
    for (const Case& c : cases) {
        // The window size goes straight into the shared state, so this test needs no start of a
        // back end.
        rendererState().windowWidth = c.width;
        rendererState().windowHeight = c.height;
        // No case expects -7, so an output that was not written fails the comparison.
        float px = -7, py = -7;
        EXPECT_EQ(windowToPicture(c.x, c.y, px, py), c.inside) << c.width << "x" << c.height << " " << c.x << "," << c.y;
        EXPECT_NEAR(px, c.px, 1e-5) << c.width << "x" << c.height << " " << c.x << "," << c.y;
        EXPECT_NEAR(py, c.py, 1e-5) << c.width << "x" << c.height << " " << c.x << "," << c.y;
    }
}

TEST_F(WindowToPicture, IsFalseWithoutAWindowSize)
{
    // One side that is zero or negative is enough for a refusal, and the outputs must then keep
    // what the caller had in them.
    const int sizes[][2] = {{0, 0}, {0, 480}, {640, 0}, {-640, 480}};
    for (const auto& size : sizes) {
        rendererState().windowWidth = size[0];
        rendererState().windowHeight = size[1];
        float px = -7, py = -7;
        EXPECT_FALSE(windowToPicture(10, 10, px, py));
        EXPECT_EQ(px, -7);
        EXPECT_EQ(py, -7);
    }
}

TEST(FlashlightBeamShape, TakesRangeFromBitOneAndConeFromBitZero)
{
    struct Case {
        std::uint8_t bits;
        float range, cone;
    };
    // Bit 1 picks a range of 1875 over 625 and bit 0 a cone of 1250 over 10000. The value 4 gives
    // the same as 0, and 0xFF the same as 3, so the higher bits do not count.
    const Case cases[] = {
        {0, 625, 10000}, {1, 625, 1250}, {2, 1875, 10000}, {3, 1875, 1250}, {4, 625, 10000}, {0xFF, 1875, 1250},
    };
    for (const Case& c : cases) {
        const BeamShape shape = flashlightBeamShape(c.bits);
        EXPECT_EQ(shape.range, c.range) << int(c.bits);
        EXPECT_EQ(shape.cone, c.cone) << int(c.bits);
    }
}

TEST(SpotFactor, FollowsTheBeamToItsLimits)
{
    const Float3 place{10, 20, 30};
    // The beam runs along y with length 1, so the distance ahead h is just point y - 20, and the
    // distance from the axis r lies in x and z.
    const Float3 along{0, 1, 0};
    const BeamShape shape{1000, 10000};
    struct Case {
        const char* what;
        Float3 point;
        float factor;
    };
    // The factor is clamped to 0..1. On the axis at 750 units it is 2 x (1 - 0.75) = 0.5, and a
    // quarter of the way it would be 1.5. Up to and including 25 units it is 0 by a separate rule,
    // since the formula alone would give about 1.95 there. Far off the axis 128 x 2000 / 500 =
    // 512, whose square over the cone is 26.2, so the sum is negative and becomes 0.
    const Case cases[] = {
        {"behind the lamp", {10, -80, 30}, 0},
        {"at the lamp", {10, 20, 30}, 0},
        {"25 units ahead", {10, 45, 30}, 0},
        {"just past 25 units", {10, 45.01f, 30}, 1},
        {"a quarter of the range ahead (1.5 clamped)", {10, 270, 30}, 1},
        {"at 0.75 of the range", {10, 770, 30}, 0.5f},
        {"at 0.9 of the range", {10, 920, 30}, 0.2f},
        {"at the range", {10, 1020, 30}, 0},
        {"beyond the range", {10, 1500, 30}, 0},
        // h = 500, r = 100: 2 (1 - (128 r / h)^2 / cone - h / range)
        {"off the axis", {110, 520, 30}, 2.0f * (1.0f - 25.6f * 25.6f / 10000 - 0.5f)},
        {"off the axis at 0.75", {10, 770, 30 + 150}, 2.0f * (1.0f - (128.0f * 150 / 750) * (128.0f * 150 / 750) / 10000 - 0.75f)},
        {"far off the axis", {10 + 2000, 520, 30}, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(spotFactor(place, along, c.point, shape), c.factor, 1e-5) << c.what;
}

TEST(SpotFactor, NarrowConeDimsTheSides)
{
    const Float3 origin{0, 0, 0};
    const Float3 along{1, 0, 0};
    const Float3 point{300, 0, 40};
    // Bits 0 and 1 both leave the range at 625, so the two results differ by the cone alone.
    const float wide = spotFactor(origin, along, point, flashlightBeamShape(0));
    const float narrow = spotFactor(origin, along, point, flashlightBeamShape(1));
    // h = 300, r = 40
    const float q = 128.0f * 40 / 300;
    // With q = 17.07 the wide cone gives about 0.98 and the narrow one about 0.57. Both are below
    // 1, so the clamp does not hide the difference.
    EXPECT_NEAR(wide, 2 * (1 - q * q / 10000 - 300.0f / 625), 1e-5);
    EXPECT_NEAR(narrow, 2 * (1 - q * q / 1250 - 300.0f / 625), 1e-5);
    EXPECT_LT(narrow, wide);
}

TEST(BlendModeAlpha, GivesTheModelAlphaOfEachBlend)
{
    EXPECT_EQ(blendModeAlpha(-1), 1.0f);
    // This is 127 / 255, and the value for blend 3 is 63 / 255. The other values tried, negative
    // ones and 4 included, give exactly 1.
    EXPECT_FLOAT_EQ(blendModeAlpha(0), 0.49803922f);
    EXPECT_EQ(blendModeAlpha(1), 1.0f);
    EXPECT_EQ(blendModeAlpha(2), 1.0f);
    EXPECT_FLOAT_EQ(blendModeAlpha(3), 0.24705882f);
    EXPECT_EQ(blendModeAlpha(4), 1.0f);
    EXPECT_EQ(blendModeAlpha(-7), 1.0f);
}

TEST(TextureSizeFitsLimit, SidesWithinTheLimitAndBytesWithinThirtyTwoBits)
{
    struct Case {
        int width, height, bytesPerPixel, limit;
        bool fits;
    };
    // The limit itself is still allowed. The byte count has to stay below 4 GiB whatever the limit
    // says: 32768 x 32768 x 4 is exactly 2 to the power of 32, while one row less gives 4294836224
    // and fits. A side, pixel size or limit of zero or less is refused.
    const Case cases[] = {
        {1, 1, 4, 16384, true},
        {16384, 16384, 4, 16384, true},   // 1 GiB
        {16385, 1, 4, 16384, false},      // wider than the back end allows
        {1, 16385, 1, 16384, false},
        {32768, 32768, 1, 32768, true},   // 1 GiB of one-byte pixels
        {32768, 32768, 4, 32768, false},  // 4 GiB: its byte count would wrap to 0
        {32768, 32767, 4, 32768, true},   // just under 4 GiB
        {65536, 1, 4, 100000, false},     // sides are 16-bit values
        {0, 16, 4, 16384, false},
        {16, -1, 4, 16384, false},
        {16, 16, 0, 16384, false},
        {16, 16, 4, 0, false},            // no back end running
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureSizeFitsLimit(c.width, c.height, c.bytesPerPixel, c.limit), c.fits)
            << c.width << "x" << c.height << " x" << c.bytesPerPixel << " limit " << c.limit;
}

} // namespace
