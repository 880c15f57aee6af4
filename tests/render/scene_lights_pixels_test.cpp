// The lights of the scene drawn whole, on Vulkan (Mesa's software renderer on Xvfb) at light level
// 0, read back through a screenshot: a model lit by a level's lamp through the frame's scene
// lights, the floor picture lit by the flashlight where it points and not behind it, and the halo
// added over the picture from the effect atlas.
//
// The camera stands 100 above the floor at the origin looking along +y (focal length 320), so a
// floor point at depth y lands on the picture at (320 + 320 x / y, 240 + 32000 / y).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "kit/light_pictures.h"
#include "kit/model_writer.h"
#include "kit/picture_writer.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

namespace {

using namespace duskward;
using rendertest::Rgb;
using rendertest::toByte;
using rendertest::unitRgb;

constexpr int kWidth = 320; // half the picture's pixels
constexpr int kHeight = 240;
constexpr int kTolerance = 2;
constexpr float kCameraHeight = 100.0f;
constexpr float kBlockSide = 50.0f;
constexpr std::array<float, 3> kBlockPlace{0.0f, 300.0f, 0.0f};
constexpr std::uint32_t kFloorBase = rendertest::rgba(40, 60, 80);
constexpr std::uint32_t kFloorLit = rendertest::rgba(200, 160, 120);
constexpr std::uint16_t kBlockColour = kit::rgb565(25, 40, 12);
constexpr Rgb kAmbient{0.25f, 0.2f, 0.15f};
const std::vector<std::uint8_t> kOpenMask(4, 0xFF);

// A hero whose hand holds the given light, so that the frame's atlas is built from it.
Hero heroHolding(const HandLight& light)
{
    Hero hero;
    ModelVariant variant;
    variant.name = "lefthand/harrowell/hand1";
    variant.handLight = light;
    hero.handVariants = {variant};
    return hero;
}

class SceneLightPixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        CameraView& view = viewer->cameraView;
        view.position = {0.0f, 0.0f, kCameraHeight};
        view.rotation = kIdentityRotation;
        view.floorNormal = {0.0f, 0.0f, 1.0f};
        view.focalLength = rendertest::kFocal;
        viewer->cameraViewReady = true;
        viewer->levelLoaded = true;
    }

    // The floor: one colour per layer, its depth mesh a grid of 10-unit squares (the light map is
    // taken at its vertices), no ambient colour and no models unless a test adds them.
    void setFloor()
    {
        rendertest::setPlainPicture(kFloorBase, kFloorLit);
        setFocalLength(rendertest::kFocal);
        std::vector<BackgroundVertex> vertices;
        std::vector<std::uint32_t> indices;
        constexpr int kColumns = 81; // x -400 .. 400
        constexpr int kRows = 131;   // depth 100 .. 1400
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                vertices.push_back({-400.0f + 10.0f * float(c), 100.0f + 10.0f * float(r), -kCameraHeight,
                                    float(c) / (kColumns - 1), float(r) / (kRows - 1)});
        for (int r = 0; r + 1 < kRows; ++r)
            for (int c = 0; c + 1 < kColumns; ++c) {
                const auto i = std::uint32_t(r * kColumns + c);
                const auto below = i + std::uint32_t(kColumns);
                indices.insert(indices.end(), {i, i + 1, below, below, i + 1, below + 1});
            }
        setBackgroundGeometry(vertices, indices, indices.size(), 2, 2, kOpenMask, false);
        setAmbientColour(0.0f, 0.0f, 0.0f);
    }

    // The window pixel of a world point.
    std::array<int, 2> onWindow(const std::array<float, 3>& world) const
    {
        std::array<float, 3> camera{};
        viewer->cameraView.worldToCamera(world, camera);
        float x = 0.0f;
        float y = 0.0f;
        viewer->cameraView.project(camera, x, y);
        return {int(std::floor(x * kWidth / 640.0f)), int(std::floor(y * kHeight / 480.0f))};
    }

    // Every pixel of the window square of side 2 r + 1 around (x, y) within 2/255 of `expected`.
    static void expectAround(const rendertest::Picture& picture, std::array<int, 2> at, int r, const Rgb& expected,
                             const std::string& what)
    {
        for (int y = at[1] - r; y <= at[1] + r; ++y)
            for (int x = at[0] - r; x <= at[0] + r; ++x) {
                const std::array<int, 3> got = picture.rgb(std::uint32_t(x), std::uint32_t(y));
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[c] - toByte(expected[c])) > kTolerance) {
                        ADD_FAILURE() << what << " at (" << x << ", " << y << "), channel " << c << ": " << got[c]
                                      << " instead of " << toByte(expected[c]);
                        return;
                    }
            }
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST_F(SceneLightPixels, AModelIsLitByTheLevelsLampInItsUnlitColour)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    std::vector<Model> models;
    ASSERT_TRUE(readModelBytes(kit::modelFile({kit::blockObject(kBlockSide, kBlockSide, kBlockColour)}), models));
    viewer->levelModels = std::move(models);
    LevelObject block;
    block.position = kBlockPlace;
    block.model = 0;
    block.flags = 0x6; // shown, drawn as a model
    block.shown = true;
    viewer->level.objects = {block};
    // Far in front of the block, which lies well inside its inner radius: the front gets the
    // whole colour. The level is not lit, so the lamp shines in its unlit colour.
    viewer->level.lights = {LevelLight{0.0f, -100000.0f, 25.0f, {255, 255, 255}, {128, 115, 102}, 1.0e6f, 2.0e6f}};

    rendertest::setPlainPicture(kFloorBase, kFloorBase);
    setFocalLength(rendertest::kFocal);
    const float z = -kCameraHeight;
    const BackgroundVertex floor[4] = {{-4000, 100, z, 0, 0}, {4000, 100, z, 1, 0}, {-4000, 8000, z, 0, 1},
                                       {4000, 8000, z, 1, 1}};
    const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    setBackgroundGeometry(floor, indices, 6, 2, 2, kOpenMask, false);
    setAmbientColour(kAmbient[0], kAmbient[1], kAmbient[2]);
    viewer->submitSceneEffects(); // light level 0, no spot, no point lights

    viewer->refreshModelTextures();
    SceneDrawList& list = viewer->sceneDrawList;
    list.clear();
    viewer->collectObjectItems(list);
    ASSERT_EQ(list.count, 1u);
    const auto lights = viewer->collectSceneLights();
    ASSERT_EQ(lights.size(), 1u);
    list.submitModels(viewer->cameraView, viewer->isLevelLit(), lights);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    // The front's texel times (ambient + the lamp's unlit colour).
    const Rgb texel = unitRgb(viewer->levelModels[0].textures[0]->pixels[0]);
    const Rgb lamp{128.0f / 255.0f, 115.0f / 255.0f, 102.0f / 255.0f};
    const Rgb expected{texel[0] * (kAmbient[0] + lamp[0]), texel[1] * (kAmbient[1] + lamp[1]),
                       texel[2] * (kAmbient[2] + lamp[2])};
    expectAround(picture, onWindow({0.0f, 275.0f, 25.0f}), 4, expected, "the block's front");
    // The floor beside it is the picture's base layer: the lamp lights models only.
    expectAround(picture, onWindow({-150.0f, 400.0f, 0.0f}), 2, unitRgb(kFloorBase), "the floor beside it");
}

TEST_F(SceneLightPixels, TheFlashlightLightsTheFloorWhereItPointsAndNotBehindIt)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    setFloor();
    viewer->heroes = {heroHolding(HandLight{})};
    viewer->heroIndex = 0;
    LampLight& lamp = viewer->lampLight;
    lamp.lit = true;
    lamp.place = {0.0f, 400.0f, 80.0f};
    lamp.direction = {0.0f, 0.6f, -0.8f}; // meets the floor at (0, 460, 0), 100 along its axis
    lamp.range = 625.0f;
    lamp.cone = 10000.0f;
    lamp.colour = {1.0f, 1.0f, 1.0f};
    viewer->submitSceneEffects();
    ASSERT_EQ(rendererState().spotPlace[3], 1.0f);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    // Around the axis the beam is at full strength (2 (1 - q^2 / cone - h / range) is above 1
    // there): the picture's base plus its whole lit layer.
    const Rgb base = unitRgb(kFloorBase);
    const Rgb lit = unitRgb(kFloorLit);
    const Rgb beamed{std::min(1.0f, base[0] + lit[0]), std::min(1.0f, base[1] + lit[1]),
                     std::min(1.0f, base[2] + lit[2])};
    expectAround(picture, onWindow({0.0f, 460.0f, 0.0f}), 2, beamed, "the floor where the lamp points");
    // Behind the lamp (the floor at y 320 lies less than 25 along its axis) and far to its side.
    expectAround(picture, onWindow({0.0f, 320.0f, 0.0f}), 2, base, "the floor behind the lamp");
    expectAround(picture, onWindow({-300.0f, 460.0f, 0.0f}), 2, base, "the floor beside the beam");

    // With the lamp out, the floor is the base layer everywhere.
    lamp.lit = false;
    viewer->submitSceneEffects();
    ASSERT_TRUE(capture(picture));
    expectAround(picture, onWindow({0.0f, 460.0f, 0.0f}), 2, base, "the floor without the lamp");
}

TEST_F(SceneLightPixels, TheHaloAddsTheAtlasTexelsTimesItsColoursOverThePictureAtTheLamp)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    setFloor();
    HandLight light;
    light.on = true;
    light.colour = 0x00F0A050; // red 80, green 160, blue 240
    light.beamColour = 0;      // a black spot: only the halo shows
    light.flare = kit::plainImage(64, 64, 0xFF204060u);
    light.glow = kit::plainImage(64, 64, 0xFF603010u);
    light.line = kit::plainImage(8, 8, 0xFFFFFFFFu);
    viewer->heroes = {heroHolding(light)};
    viewer->heroIndex = 0;
    LampLight& lamp = viewer->lampLight;
    lamp.lit = true;
    lamp.place = {0.0f, 400.0f, kCameraHeight}; // at the camera's height: the picture's middle
    lamp.direction = {std::sqrt(1.0f - 0.85f * 0.85f), -0.85f, 0.0f}; // facing 0.85: no streak
    viewer->haloQuads.clear();
    addLampHalo(viewer->haloQuads, light, viewer->cameraView, lamp.place, lamp.direction, nullptr);
    ASSERT_EQ(viewer->haloQuads.size(), 2u);
    viewer->submitSceneEffects();
    ASSERT_EQ(rendererState().effectQuads.size(), 2u);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    const Rgb base = unitRgb(kFloorBase);
    const Rgb flare = unitRgb(0xFF204060u);
    const Rgb glow = unitRgb(0xFF603010u);
    const Rgb flareColour = unitRgb(viewer->haloQuads[0].colour);
    const Rgb glowColour = unitRgb(viewer->haloQuads[1].colour);
    Rgb expected{};
    for (std::size_t c = 0; c < 3; ++c)
        expected[c] = std::min(1.0f, base[c] + flare[c] * flareColour[c] + glow[c] * glowColour[c]);
    // The halo's middle, well inside both quads (96 picture units, 48 window pixels a side).
    expectAround(picture, onWindow(lamp.place), 12, expected, "the halo over the picture");
    // Outside the halo the picture is as it is.
    expectAround(picture, {onWindow(lamp.place)[0] + 40, onWindow(lamp.place)[1]}, 2, base, "beside the halo");

    // While the spot is off the halo is not drawn.
    viewer->viewKind = 1;
    viewer->submitSceneEffects();
    EXPECT_TRUE(rendererState().effectQuads.empty());
}

} // namespace
