// The frame's draw list drawn whole: a `Viewer` with one level object of a textured block model
// (read from a kit model file) standing on the floor of a camera view, collected into the draw
// list, lit by one scene light, submitted and drawn by `drawFrame` on Vulkan (Mesa's software
// renderer on Xvfb) at light level 0, then read back through a screenshot.
//
// The camera stands 100 above the floor at the origin looking along +y (focal length 320); the
// block, 50 wide and high, stands at (0, 300, 0). The shadow light, above and in front of it to
// the right, throws its shadow back and to the left: partly behind the block, partly beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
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
constexpr std::uint32_t kFloor = rendertest::rgba(250, 240, 230);
constexpr std::uint16_t kBlockColour = kit::rgb565(25, 40, 12);
constexpr Rgb kAmbient{0.25f, 0.2f, 0.15f};
// Far in front of the block, so that its front is lit evenly, and inside the light's inner radius.
const SceneLight kLight{0.0f, -100000.0f, 25.0f, 0.5f, 0.45f, 0.4f, 1.0e6f, 2.0e6f};
// Where the shadows come from, with the floor offset that carries the volume well below the floor.
const CameraShadowLight kShadowLight{200.0f, 100.0f, 400.0f, 0.0f, 30.0f};
// The volume shadows' grey and the flat shadows' strength as the renderer applies them.
constexpr float kVolumeFactor = 166.0f / 255.0f;
constexpr float kFlatAlpha = 140.0f / 255.0f; // 0.55 of 255, truncated

Rgb scaled(const Rgb& c, float f)
{
    return {c[0] * f, c[1] * f, c[2] * f};
}

class ScenePixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        std::vector<Model> models;
        ASSERT_TRUE(readModelBytes(kit::modelFile({kit::blockObject(kBlockSide, kBlockSide, kBlockColour)}), models));
        viewer->levelModels = std::move(models);
        LevelObject block;
        block.position = kBlockPlace;
        block.model = 0;
        block.flags = 0x6; // shown, drawn as a model
        block.shown = true;
        viewer->level.objects = {block};
        viewer->levelLoaded = true;

        CameraView& view = viewer->cameraView;
        view.position = {0.0f, 0.0f, kCameraHeight};
        view.rotation = kIdentityRotation;
        view.floorNormal = {0.0f, 0.0f, 1.0f};
        view.focalLength = rendertest::kFocal;
        view.shadowLights[0] = kShadowLight;
        viewer->cameraViewReady = true;
    }

    // The floor as the view's picture (one colour in both layers) and depth mesh, the ambient
    // colour and light level 0, and the frame's draw list: the level's object, collected,
    // submitted with the one scene light.
    void submitScene()
    {
        rendertest::setPlainPicture(kFloor, kFloor);
        setFocalLength(rendertest::kFocal);
        const float z = -kCameraHeight;
        const BackgroundVertex floor[4] = {{-4000, 100, z, 0, 0}, {4000, 100, z, 1, 0}, {-4000, 8000, z, 0, 1},
                                           {4000, 8000, z, 1, 1}};
        const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        const std::vector<std::uint8_t> open(4, 0xFF);
        setBackgroundGeometry(floor, indices, 6, 2, 2, open, false);
        setAmbientColour(kAmbient[0], kAmbient[1], kAmbient[2]);
        setLightLevel(0.0f);

        viewer->refreshModelTextures();
        SceneDrawList& list = viewer->sceneDrawList;
        list.clear();
        viewer->collectObjectItems(list);
        ASSERT_EQ(list.count, 1u);
        list.submitModels(viewer->cameraView, false, {&kLight, 1});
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

    // Every pixel of the window rectangle [x0, x1) x [y0, y1) within 2/255 of `expected`; stops at
    // the first that is not.
    static void expectArea(const rendertest::Picture& picture, int x0, int y0, int x1, int y1, const Rgb& expected,
                           const std::string& what)
    {
        ASSERT_LT(x0, x1);
        ASSERT_LT(y0, y1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::array<int, 3> got = picture.rgb(std::uint32_t(x), std::uint32_t(y));
                for (int c = 0; c < 3; ++c)
                    if (std::abs(got[c] - toByte(expected[c])) > kTolerance) {
                        ADD_FAILURE() << what << " at (" << x << ", " << y << "), channel " << c << ": " << got[c]
                                      << " instead of " << toByte(expected[c]);
                        return;
                    }
            }
    }

    // The window rectangle between the pictures of two world points, all within 2/255 of `expected`.
    void expectWorldArea(const rendertest::Picture& picture, const std::array<float, 3>& from,
                         const std::array<float, 3>& to, const Rgb& expected, const std::string& what) const
    {
        const auto a = onWindow(from);
        const auto b = onWindow(to);
        expectArea(picture, a[0], a[1], b[0], b[1], expected, what);
    }

    // The block's front lit as the processor says, the floor beside it (where the top square is
    // thrown from the light: x -57..0, y 300..357, partly behind the block) in its shadow, and the
    // floor away from it as it is.
    void expectBlockAndShadow(const rendertest::Picture& picture, const Rgb& shadow) const
    {
        // Inside the edges of the front (x -25..25 at y 275, z 0..50), over its left half, where
        // the floor behind it lies in the shadow, and its right half.
        expectWorldArea(picture, {-20.0f, 275.0f, 45.0f}, {20.0f, 275.0f, 5.0f}, litBlock(), "the block's front");
        expectWorldArea(picture, {-50.0f, 340.0f, 0.0f}, {-32.0f, 310.0f, 0.0f}, shadow, "the floor in the shadow");
        expectWorldArea(picture, {-200.0f, 340.0f, 0.0f}, {-120.0f, 280.0f, 0.0f}, unitRgb(kFloor),
                        "the floor left of it");
        expectWorldArea(picture, {60.0f, 340.0f, 0.0f}, {160.0f, 200.0f, 0.0f}, unitRgb(kFloor),
                        "the floor right of it");
    }

    // The block's front, texel times (ambient + the vertex light the processor gave its first point).
    Rgb litBlock() const
    {
        const RgbaImage& texel = *viewer->levelModels[0].textures[0];
        const Rgb colour = unitRgb(texel.pixels[0]);
        const ModelVertex& front = rendererState().modelVertices[0];
        return {colour[0] * (kAmbient[0] + front.lightR), colour[1] * (kAmbient[1] + front.lightG),
                colour[2] * (kAmbient[2] + front.lightB)};
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST_F(ScenePixels, TheObjectIsLitAsTheProcessorSaysAndItsVolumeShadowDarkensTheFloorBesideIt)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    submitScene();
    // The front's four points got the scene light, evenly.
    for (std::size_t i = 0; i < 4; ++i) {
        const ModelVertex& v = rendererState().modelVertices[i];
        EXPECT_NEAR(v.lightR, kLight.red, 1e-3f);
        EXPECT_NEAR(v.lightG, kLight.green, 1e-3f);
        EXPECT_NEAR(v.lightB, kLight.blue, 1e-3f);
    }
    EXPECT_FALSE(rendererState().shadowVolumes.empty());
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    expectBlockAndShadow(picture, scaled(unitRgb(kFloor), kVolumeFactor));
}

TEST_F(ScenePixels, InAViewWithAViewMatrixTheFlatShadowDarkensByItsStrength)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    viewer->cameraView.hasGlass = true;
    viewer->cameraView.glassMatrix = kIdentityMatrix;
    submitScene();
    EXPECT_TRUE(rendererState().shadowVolumes.empty());
    EXPECT_EQ(rendererState().shadowStrength, kProjectedShadowStrength);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    // The glass copy is not drawn while glass is off: the block shows once, lit as before.
    expectBlockAndShadow(picture, scaled(unitRgb(kFloor), 1.0f - kFlatAlpha));
}

} // namespace
