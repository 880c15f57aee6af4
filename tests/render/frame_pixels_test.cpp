// Whole frames drawn on Vulkan (Mesa's software renderer on Xvfb), read back through a screenshot
// and compared with the same formulas computed here, within 2/255.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace {

using namespace duskward;
using rendertest::rgba;
using rendertest::Rgb;
using rendertest::toByte;
using rendertest::unitRgb;

constexpr int kTolerance = 2;

Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb scaled(const Rgb& c, float f)
{
    return {c[0] * f, c[1] * f, c[2] * f};
}

class FramePixels : public rendertest::FramePixelTest {
protected:
    // Checks one pixel against the expected colour; returns false (after reporting) when off.
    static bool expectPixel(const rendertest::Picture& picture, int x, int y, const Rgb& expected,
                            const std::string& what)
    {
        const std::array<int, 3> actual = picture.rgb(std::uint32_t(x), std::uint32_t(y));
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            if (std::abs(actual[i] - toByte(expected[i])) > kTolerance) {
                ADD_FAILURE() << what << " at (" << x << ", " << y << "), channel " << i << ": " << actual[i]
                              << " instead of " << toByte(expected[i]);
                ok = false;
            }
        }
        return ok;
    }

    // Checks every pixel of a rectangle (window pixels, end exclusive); stops at the first miss.
    static void expectArea(const rendertest::Picture& picture, int x0, int y0, int x1, int y1, const Rgb& expected,
                           const std::string& what)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (!expectPixel(picture, x, y, expected, what))
                    return;
            }
        }
    }

    rendertest::Picture draw()
    {
        rendertest::Picture picture;
        EXPECT_TRUE(capture(picture)) << "no screenshot arrived";
        return picture;
    }
};

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::uint32_t kBase = rgba(40, 80, 120);
constexpr std::uint32_t kLit = rgba(200, 100, 50);
const std::vector<std::uint8_t> kOpenMask(4, 0xFF);

TEST_F(FramePixels, LightLevelBlendsTheTwoLayersOfThePicture)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    for (float level : {0.0f, 1.0f, 0.5f}) {
        setLightLevel(level);
        const rendertest::Picture picture = draw();
        // No light: the light map is black, so c = base and the colour mixes base into lit.
        const Rgb expected = mix(unitRgb(kBase), unitRgb(kLit), level);
        expectArea(picture, 0, 0, kWidth, kHeight, expected, "light level " + std::to_string(level));
    }
}

TEST_F(FramePixels, PointLightBrightensThePictureThroughTheLightMap)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFocalLength(rendertest::kFocal);
    setLightLevel(0);
    rendertest::setBackgroundRectangle(100, true, kOpenMask, 2, 2, false);
    // A light in the middle of the mesh, far wider than it: about twice its colour at every vertex.
    const float radius = 1.0e5f;
    const std::vector<PointLight> lights = {{0, 100, 0, radius, 1.0f, 0.25f, 0.0f}};
    setPointLights(lights);
    const rendertest::Picture picture = draw();
    // Every corner lies 125 from the light: light = clamp(colour x 2 (r^2 - d^2) / r^2, 0, 1).
    const float reach = 2 * (radius * radius - 125.0f * 125.0f) / (radius * radius);
    const Rgb beam = {std::min(1.0f * reach, 1.0f), std::min(0.25f * reach, 1.0f), 0};
    const Rgb base = unitRgb(kBase), lit = unitRgb(kLit);
    Rgb expected;
    for (int i = 0; i < 3; ++i)
        expected[i] = std::min(base[i] + lit[i] * beam[i], 1.0f);
    expectArea(picture, 0, 0, kWidth, kHeight, expected, "lit by the light map");
}

TEST_F(FramePixels, LetterboxBarsAreBlackWhateverWasDrawnThere)
{
    constexpr int kWide = 96; // picture from x 16 to 80
    ASSERT_TRUE(start(kWide, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    // First the GUI layer paints the whole window white...
    const std::vector<std::uint32_t> white(1, 0xFFFFFFFF);
    setGuiAtlas(1, 1, white);
    const std::vector<GuiVertex> vertices = {{0, 0, 0, 0, 0xFFFFFFFF},
                                             {kWide, 0, 0, 0, 0xFFFFFFFF},
                                             {0, kHeight, 0, 0, 0xFFFFFFFF},
                                             {kWide, kHeight, 0, 0, 0xFFFFFFFF}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    const std::vector<GuiDrawCommand> commands = {{0, 6, 0, 0, kWide, kHeight}};
    setGuiDrawLists(vertices, indices, commands);
    rendertest::Picture picture = draw();
    expectArea(picture, 0, 0, kWide, kHeight, {1, 1, 1}, "under the GUI layer");

    // ...then it closes, and the camera shakes to the right by two pixels.
    setGuiDrawLists({}, {}, {});
    setShake(20, 0);
    picture = draw();
    const Rgb black = {0, 0, 0};
    expectArea(picture, 0, 0, 18, kHeight, black, "left bar and the gap the shake opened");
    expectArea(picture, 18, 0, 80, kHeight, unitRgb(kLit), "picture");
    expectArea(picture, 80, 0, kWide, kHeight, black, "right bar, which the shaken picture does not cross");
}

// Picture on the left of the mask, open on the right.
const std::vector<std::uint8_t> kLeftMask = {0xFF, 0x00};

TEST_F(FramePixels, MaskHidesAModelBehindThePicture)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFocalLength(rendertest::kFocal);
    // The mesh in the second index group, so that its depth does not hold the models back.
    rendertest::setBackgroundRectangle(100, false, kLeftMask, 2, 1, false);
    const std::uint32_t behind = rgba(30, 220, 90), before = rgba(250, 250, 10);
    std::vector<ModelVertex> vertices = rendertest::modelRectangle(0, 0, 640, 480, 200);
    const std::vector<ModelVertex> front = rendertest::modelRectangle(0, 0, 160, 240, 50);
    vertices.insert(vertices.end(), front.begin(), front.end());
    std::vector<ModelPart> parts = {rendertest::rectanglePart(0, 0, -1), rendertest::rectanglePart(4, 1, -1)};
    parts[0].fixedColour = 1;
    parts[1].fixedColour = 1;
    setModelGeometry(vertices, parts);
    setModelTextures(std::vector<ModelTexture>{rendertest::plainModelTexture(behind),
                                               rendertest::plainModelTexture(before)});
    const rendertest::Picture picture = draw();
    expectArea(picture, 16, 24, 32, kHeight, unitRgb(kLit), "the picture stands in front of the far model");
    expectArea(picture, 32, 0, kWidth, kHeight, unitRgb(behind), "the mask is open over the far model");
    expectArea(picture, 0, 0, 16, 24, unitRgb(before), "the near model stands in front of the picture");
}

TEST_F(FramePixels, SmoothMaskBlendsTheForegroundByItsAlpha)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFocalLength(rendertest::kFocal);
    // One mask texel per pixel column, alternating 64 and 255: the mask's slope across a pixel is
    // far above 0.33, so the edge width is 0.33 and alpha = clamp((m - 0.25) / 0.495 + 0.5, 0, 1).
    std::vector<std::uint8_t> mask(kWidth);
    for (int x = 0; x < kWidth; ++x)
        mask[std::size_t(x)] = x % 2 == 0 ? 64 : 255;
    rendertest::setBackgroundRectangle(100, false, mask, kWidth, 1, true);
    const std::uint32_t behind = rgba(30, 220, 90);
    std::vector<ModelPart> parts = {rendertest::rectanglePart(0, 0, -1)};
    parts[0].fixedColour = 1;
    setModelGeometry(rendertest::modelRectangle(0, 0, 640, 480, 200), parts);
    setModelTextures(std::vector<ModelTexture>{rendertest::plainModelTexture(behind)});
    const rendertest::Picture picture = draw();
    for (int x = 0; x < kWidth; ++x) {
        const float m = mask[std::size_t(x)] / 255.0f;
        const float alpha = std::clamp((m - 0.25f) / (1.5f * 0.33f) + 0.5f, 0.0f, 1.0f);
        const Rgb expected = mix(unitRgb(behind), unitRgb(kLit), alpha);
        for (int y : {1, kHeight / 2, kHeight - 2}) {
            if (!expectPixel(picture, x, y, expected, "mask " + std::to_string(mask[std::size_t(x)])))
                return;
        }
    }
}

TEST_F(FramePixels, ModelTexelsBelowHalfAlphaAreNeverDrawn)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFocalLength(rendertest::kFocal);
    const std::uint32_t seeThrough = rgba(230, 20, 200, 127), solid = rgba(230, 20, 200, 128);
    setModelTextures(std::vector<ModelTexture>{rendertest::plainModelTexture(seeThrough),
                                               rendertest::plainModelTexture(solid)});
    // The blends as the model pass draws them over the picture (P), with the texel's colour (M).
    const Rgb p = unitRgb(kLit), m = unitRgb(solid);
    struct Case {
        std::int32_t blend;
        std::function<float(float, float)> result; // of M and P, per channel
    };
    const Case cases[] = {
        {-1, [](float mc, float) { return mc; }},
        {0, [](float mc, float pc) { return (mc + pc) * 127.0f / 255.0f; }},
        {1, [](float mc, float pc) { return mc + pc; }},
        {2, [](float mc, float pc) { return pc * (1 - mc); }},
        {3, [](float mc, float pc) { return mc * 63.0f / 255.0f + pc; }},
    };
    for (const Case& c : cases) {
        // Left half: texels of alpha 127; right half: 128.
        std::vector<ModelVertex> vertices = rendertest::modelRectangle(0, 0, 320, 480, 50);
        const std::vector<ModelVertex> right = rendertest::modelRectangle(320, 0, 640, 480, 50);
        vertices.insert(vertices.end(), right.begin(), right.end());
        std::vector<ModelPart> parts = {rendertest::rectanglePart(0, 0, c.blend), rendertest::rectanglePart(4, 1, c.blend)};
        parts[0].fixedColour = parts[1].fixedColour = 1;
        setModelGeometry(vertices, parts);
        const rendertest::Picture picture = draw();
        const std::string what = "blend " + std::to_string(c.blend);
        expectArea(picture, 0, 0, 32, kHeight, p, what + ", alpha 127 is not drawn");
        const Rgb expected = {c.result(m[0], p[0]), c.result(m[1], p[1]), c.result(m[2], p[2])};
        expectArea(picture, 32, 0, kWidth, kHeight, expected, what + ", alpha 128 is drawn");
    }
}

// Volume triangles of a picture rectangle at a view depth (a flat volume: its one face is enough to
// put the pixels behind it out of step).
std::vector<float> volumeRectangle(float x0, float y0, float x1, float y1, float depth)
{
    const std::vector<ModelVertex> corners = rendertest::modelRectangle(x0, y0, x1, y1, depth);
    std::vector<float> triangles;
    for (int i : {0, 1, 2, 2, 1, 3}) {
        const ModelVertex& v = corners[std::size_t(i)];
        triangles.insert(triangles.end(), {v.x, v.y, v.z});
    }
    return triangles;
}

// A bright picture, so that the darkening shows in every channel.
constexpr std::uint32_t kBright = rgba(250, 240, 230);

// A bright picture with its depth mesh at 100, a volume over the left half in front of it, and a
// model in the middle of that half in front of the volume.
void shadowScene(std::uint32_t modelColour)
{
    rendertest::setPlainPicture(kBase, kBright);
    setFocalLength(rendertest::kFocal);
    rendertest::setBackgroundRectangle(100, true, kOpenMask, 2, 2, false);
    setShadowVolumes(volumeRectangle(0, 0, 320, 480, 50));
    std::vector<ModelPart> parts = {rendertest::rectanglePart(0, 0, -1)};
    parts[0].fixedColour = 1;
    setModelGeometry(rendertest::modelRectangle(80, 160, 240, 320, 40), parts);
    setModelTextures(std::vector<ModelTexture>{rendertest::plainModelTexture(modelColour)});
}

TEST_F(FramePixels, HardVolumeShadowsDarkenByTheirFactor)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    const std::uint32_t model = rgba(30, 220, 90);
    shadowScene(model);
    const rendertest::Picture picture = draw();
    const Rgb shaded = scaled(unitRgb(kBright), float(0xA6) / 255.0f);
    expectArea(picture, 0, 0, 32, 16, shaded, "in the shadow");
    expectArea(picture, 0, 32, 32, kHeight, shaded, "in the shadow, below the model");
    expectArea(picture, 8, 16, 24, 32, unitRgb(model), "the model keeps its light");
    expectArea(picture, 32, 0, kWidth, kHeight, unitRgb(kBright), "out of the shadow");
}

TEST_F(FramePixels, SoftVolumeShadowsDarkenByTheirFactor)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    const std::uint32_t model = rgba(30, 220, 90);
    shadowScene(model);
    setSoftShadows(true);
    const rendertest::Picture picture = draw();
    // Inside, the blurred mask is whole: smoothstep(0, 0.5, 1) = 1 and v = 0.4013725.
    const Rgb shaded = scaled(unitRgb(kBright), 1.0f - 0.4013725f);
    expectArea(picture, 0, 0, 28, 14, shaded, "in the shadow");
    expectArea(picture, 8, 16, 24, 32, unitRgb(model), "the model keeps its light");
    expectArea(picture, 36, 0, kWidth, kHeight, unitRgb(kBright), "out of the shadow");
}

// The mask texel values after sampling a row at texel coordinate t with linear filtering and
// clamped edges (texel centres at i + 0.5).
float linearSample(const std::vector<float>& row, double t)
{
    const double f = t - 0.5;
    const double j = std::floor(f);
    const double w = f - j;
    auto at = [&](double i) { return row[std::size_t(std::clamp(i, 0.0, double(row.size() - 1)))]; };
    return float(at(j) * (1 - w) + at(j + 1) * w);
}

float quantised(float value)
{
    return float(toByte(value)) / 255.0f;
}

TEST_F(FramePixels, SoftShadowEdgeIsBlurred)
{
    // At 480 lines the blur step is half a texel of the half-size mask.
    constexpr int kFullWidth = 640, kFullHeight = 480;
    ASSERT_TRUE(start(kFullWidth, kFullHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFocalLength(rendertest::kFocal);
    rendertest::setBackgroundRectangle(100, true, kOpenMask, 2, 2, false);
    setShadowVolumes(volumeRectangle(0, 0, 320, 480, 50));
    setSoftShadows(true);
    const rendertest::Picture picture = draw();

    // The half-size mask: red in columns 0 to 159.
    const int half = kFullWidth / 2;
    std::vector<float> mask(std::size_t(half), 0.0f);
    std::fill(mask.begin(), mask.begin() + half / 2, 1.0f);
    // Blur across with the five taps at offsets of 0, 1.3846154 and 3.2307692 steps (stored as
    // bytes); the blur down changes nothing on columns that are the same all the way down.
    const double step = 0.5;
    const double offsets[3] = {0, 1.3846154 * step, 3.2307692 * step};
    const double weights[3] = {0.22702700, 0.31621620, 0.07027030};
    std::vector<float> blurred(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const double centre = double(i) + 0.5;
        double sum = weights[0] * linearSample(mask, centre);
        for (int k = 1; k < 3; ++k)
            sum += weights[k] * (linearSample(mask, centre + offsets[k]) + linearSample(mask, centre - offsets[k]));
        blurred[i] = quantised(float(sum));
    }
    const Rgb lit = unitRgb(kLit);
    bool sawPartial = false;
    for (int x = 300; x < 340; ++x) {
        const float r = linearSample(blurred, (x + 0.5) / 2.0);
        const float t = std::clamp(r / 0.5f, 0.0f, 1.0f);
        const float m = t * t * (3 - 2 * t);
        const float shade = 1 - m * 0.4013725f;
        sawPartial = sawPartial || (shade > 0.62f && shade < 0.98f);
        if (!expectPixel(picture, x, kFullHeight / 2, scaled(lit, shade), "edge column " + std::to_string(x)))
            return;
    }
    EXPECT_TRUE(sawPartial) << "the edge goes through shades between the two";
}

TEST_F(FramePixels, FadesDarkenThenBrighten)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    setFades(0.5f, 0.25f);
    const rendertest::Picture picture = draw();
    // Black: alpha 128 over the picture; white: grey 64 added.
    const float alpha = 128.0f / 255.0f, grey = 64.0f / 255.0f;
    const Rgb p = unitRgb(kLit);
    Rgb expected;
    for (int i = 0; i < 3; ++i)
        expected[i] = std::min(p[i] * (1 - alpha) + grey, 1.0f);
    expectArea(picture, 0, 0, kWidth, kHeight, expected, "both fades");
}

TEST_F(FramePixels, GuiDrawsOnlyInsideItsClipRectangles)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kLit);
    const std::vector<std::uint32_t> white(1, 0xFFFFFFFF);
    setGuiAtlas(1, 1, white);
    const std::uint32_t green = rgba(0, 255, 0, 255), halfBlue = rgba(0, 0, 255, 128);
    const std::vector<GuiVertex> vertices = {{0, 0, 0, 0, green},      {kWidth, 0, 0, 0, green},
                                             {0, kHeight, 0, 0, green}, {kWidth, kHeight, 0, 0, green},
                                             {0, 0, 0, 0, halfBlue},   {kWidth, 0, 0, 0, halfBlue},
                                             {0, kHeight, 0, 0, halfBlue}, {kWidth, kHeight, 0, 0, halfBlue}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    const std::vector<GuiDrawCommand> commands = {
        {0, 6, 8.5f, 8, 24.9f, 20},       // x 8 to 24, y 8 to 20
        {0, 6, 70, 0, 90, 48},            // right of the window: skipped
        {6, 6, -10, 30, 10, 100},         // cut to x 0 to 10, y 30 to 48
    };
    setGuiDrawLists(vertices, indices, commands);
    const rendertest::Picture picture = draw();
    const Rgb p = unitRgb(kLit);
    expectArea(picture, 8, 8, 24, 20, {0, 1, 0}, "inside the first clip");
    expectArea(picture, 0, 30, 10, kHeight, mix(p, {0, 0, 1}, 128.0f / 255.0f), "inside the cut clip, blended");
    expectArea(picture, 24, 0, kWidth, 30, p, "outside every clip");
    expectArea(picture, 0, 0, 8, 30, p, "left of the first clip");
    expectArea(picture, 10, 30, kWidth, kHeight, p, "right of the cut clip");
}

// A white triangle whose long edge crosses pixels at many places; its corners lie on the
// rasteriser's 1/256 grid and no sample position lies on the edge.
void edgeTriangle()
{
    ScreenPrimitive triangle;
    triangle.mode = 1;
    // Window x = picture x / 10 in a 64 x 48 window: corners (0, 0), (16461/256, 0), (0, 12467/256).
    triangle.points = {{{0, 0, 0xFFFFFFFF}, {643.0078125f, 0, 0xFFFFFFFF}, {0, 486.9921875f, 0xFFFFFFFF}}};
    setScreenPrimitives(std::vector<ScreenPrimitive>{triangle});
}

// Share of the standard four sample positions of pixel (x, y) that the triangle covers.
float coverage(int x, int y, bool multisampled)
{
    static constexpr double kFour[4][2] = {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};
    static constexpr double kCentre[1][2] = {{0.5, 0.5}};
    const double ex = 16461.0 / 256, ey = 12467.0 / 256;
    auto inside = [&](const double (&offset)[2]) { return (x + offset[0]) / ex + (y + offset[1]) / ey < 1.0; };
    int covered = 0;
    if (multisampled) {
        for (const auto& offset : kFour)
            covered += inside(offset) ? 1 : 0;
        return covered / 4.0f;
    }
    return inside(kCentre[0]) ? 1.0f : 0.0f;
}

TEST_F(FramePixels, FourTimesMultisamplingSmoothsEdges)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    edgeTriangle();
    for (bool multisampled : {false, true}) {
        setMultisampling(multisampled ? 4 : 0);
        const rendertest::Picture picture = draw();
        EXPECT_EQ(rendererState().sceneTargetMultisample, multisampled ? BGFX_TEXTURE_RT_MSAA_X4 : 0);
        int partial = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float c = coverage(x, y, multisampled);
                partial += c > 0 && c < 1 ? 1 : 0;
                if (!expectPixel(picture, x, y, {c, c, c}, multisampled ? "4 samples" : "1 sample"))
                    return;
            }
        }
        if (multisampled) {
            EXPECT_GT(partial, 40) << "edge pixels take shares of the colour";
        }
    }
}

} // namespace
