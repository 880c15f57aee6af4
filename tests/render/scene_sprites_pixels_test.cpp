// The sprites of the scene drawn whole, on Vulkan (Mesa's software renderer on Xvfb), read back
// through a screenshot: one still particle of each draw mode and an object's glint, handed over by
// the frame's `submitSceneEffects` from the effect atlas that it builds, over a plain picture.
//
// The camera stands at the origin looking along +y (focal length 320) and the window has the
// picture's 640 x 480 pixels, so a camera point (x, d, z) lands on window pixel
// (320 + 320 x / d, 240 - 320 z / d).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "kit/light_pictures.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

namespace {

using namespace duskward;
using rendertest::Rgb;
using rendertest::toByte;
using rendertest::unitRgb;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 2;
constexpr std::uint32_t kBase = rendertest::rgba(40, 60, 80);
const std::vector<std::uint8_t> kOpenMask(4, 0xFF);
// Each effect's sprite picture is of one colour, and so is the glint's.
constexpr std::array<std::uint32_t, 3> kTexels{rendertest::rgba(200, 180, 160), rendertest::rgba(120, 240, 60),
                                               rendertest::rgba(250, 250, 250)};
constexpr std::uint32_t kGlintTexel = rendertest::rgba(160, 200, 240);
constexpr std::array<std::uint8_t, 3> kParticleColour{200, 150, 100};

std::shared_ptr<const EffectDefinition> stillEffect(std::int32_t drawMode, std::uint32_t texel)
{
    auto d = std::make_shared<EffectDefinition>();
    d->particleCount = 1;
    d->particleLife = 1000000;
    d->drawStyle = drawMode;
    d->sprite = SharedImage(kit::plainImage(16, 16, texel));
    return d;
}

// An instance of `effect` whose one particle stands still at `place`.
EffectInstance stillParticle(const std::shared_ptr<const EffectDefinition>& effect, const std::array<float, 3>& place,
                             float size, const std::array<float, 3>& velocity = {})
{
    EffectInstance instance(effect);
    EffectParticle& p = instance.particles()[0];
    p.x = place[0];
    p.y = place[1];
    p.z = place[2];
    p.velocityX = velocity[0];
    p.velocityY = velocity[1];
    p.velocityZ = velocity[2];
    p.size = size;
    p.age = 1;
    p.red = kParticleColour[0];
    p.green = kParticleColour[1];
    p.blue = kParticleColour[2];
    p.blendIndex = static_cast<std::int32_t>(BlendMode::Add);
    return instance;
}

// The picture plus texel x colour (each 0..1) x weight.
Rgb added(std::uint32_t texel, const Rgb& colour, float weight)
{
    const Rgb base = unitRgb(kBase);
    const Rgb t = unitRgb(texel);
    return {std::min(1.0f, base[0] + t[0] * colour[0] * weight), std::min(1.0f, base[1] + t[1] * colour[1] * weight),
            std::min(1.0f, base[2] + t[2] * colour[2] * weight)};
}

class SpritePixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        CameraView& view = viewer->cameraView;
        view.rotation = kIdentityRotation;
        view.floorNormal = {0.0f, 0.0f, 1.0f};
        view.focalLength = rendertest::kFocal;
        viewer->cameraViewReady = true;
        viewer->levelLoaded = true;
    }

    static void expectPixel(const rendertest::Picture& picture, float x, float y, const Rgb& expected,
                            const std::string& what)
    {
        const auto px = std::uint32_t(std::floor(x));
        const auto py = std::uint32_t(std::floor(y));
        const std::array<int, 3> got = picture.rgb(px, py);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], toByte(expected[c]), kTolerance)
                << what << " at (" << px << ", " << py << "), channel " << c;
    }

    // Inside each corner of a quad (a quarter of the way to its middle) the sprite's colour, and
    // outside it (as far beyond the corner) the picture.
    static void expectQuad(const rendertest::Picture& picture, const SpriteQuad& quad, const Rgb& inside,
                           const std::string& what)
    {
        float mx = 0.0f;
        float my = 0.0f;
        for (std::size_t i = 0; i < 4; ++i) {
            mx += quad.x[i] / 4.0f;
            my += quad.y[i] / 4.0f;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            const float dx = mx - quad.x[i];
            const float dy = my - quad.y[i];
            expectPixel(picture, quad.x[i] + 0.25f * dx, quad.y[i] + 0.25f * dy, inside,
                        what + ", inside corner " + std::to_string(i));
            expectPixel(picture, quad.x[i] - 0.25f * dx, quad.y[i] - 0.25f * dy, unitRgb(kBase),
                        what + ", outside corner " + std::to_string(i));
        }
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST_F(SpritePixels, EachDrawModeAndAGlintAddTheirAtlasTexelsByTheirBlendWhereTheyWereProjected)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kBase, kBase);
    setFocalLength(rendertest::kFocal);
    rendertest::setBackgroundRectangle(5000.0f, true, kOpenMask, 2, 2, false);
    setAmbientColour(0.0f, 0.0f, 0.0f);

    const auto billboard = stillEffect(kEffectDrawTurnedSprite, kTexels[0]);
    const auto lying = stillEffect(kEffectDrawLyingQuad, kTexels[1]);
    const auto streak = stillEffect(kEffectDrawStreak, kTexels[2]);
    viewer->effectDefinitions = {billboard, lying, streak};
    // A billboard of half side 30 at (160, 197); a square lying 40 below the camera, 80 units a side;
    // a streak from (320, 304) down to (320, 368).
    viewer->levelEmitters = {stillParticle(billboard, {-150.0f, 300.0f, 40.0f}, 230400.0f),
                             stillParticle(lying, {150.0f, 300.0f, -40.0f}, 204800.0f),
                             stillParticle(streak, {0.0f, 300.0f, -60.0f}, 245760.0f, {0.0f, 0.0f, 1.0f})};
    // A pickable object with a glint (flag 0x10) above the streak, at the pulse's top.
    LevelObject object;
    object.position = {0.0f, 300.0f, 60.0f};
    object.flags = 0x12;
    object.shown = true;
    object.pickable = true;
    viewer->level.objects = {object};
    viewer->blinkTexture = kit::plainImage(16, 16, kGlintTexel);
    viewer->glintTime = 800.0f;

    viewer->submitSceneEffects();
    const auto& sprites = rendererState().sprites;
    ASSERT_EQ(sprites.size(), 4u);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    const Rgb colour{200.0f / 255.0f, 150.0f / 255.0f, 100.0f / 255.0f};
    // Modes 0 and 1 add the texel times the particle's colour.
    expectQuad(picture, sprites[0], added(kTexels[0], colour, 1.0f), "the billboard");
    expectQuad(picture, sprites[1], added(kTexels[1], colour, 1.0f), "the lying square");
    // Mode 2 adds it at half colour (truncated) and a quarter's weight (alpha 63).
    const Rgb half{100.0f / 255.0f, 75.0f / 255.0f, 50.0f / 255.0f};
    const SpriteQuad& s = sprites[2];
    for (const float t : {0.25f, 0.5f, 0.75f}) {
        const float y = s.y[0] + (s.y[2] - s.y[0]) * t;
        expectPixel(picture, s.x[0] + 0.5f, y, added(kTexels[2], half, 63.0f / 255.0f), "the streak");
        expectPixel(picture, s.x[0] + 3.5f, y, unitRgb(kBase), "beside the streak");
        expectPixel(picture, s.x[0] - 2.5f, y, unitRgb(kBase), "beside the streak");
    }
    // The glint: a square turned by 40 degrees round the object's projection, of half side 35,
    // adding the glint's texel at the pulse's grey (255 x 128 / 256).
    const Rgb grey{127.0f / 255.0f, 127.0f / 255.0f, 127.0f / 255.0f};
    expectPixel(picture, 320.0f, 176.0f, added(kGlintTexel, grey, 1.0f), "the glint's middle");
    expectQuad(picture, sprites[3], added(kGlintTexel, grey, 1.0f), "the glint");
}

} // namespace
