// The received item drawn whole: a `Viewer` whose received-item slot holds a textured block (a
// kit model file: a front and a top, 50 wide, deep and high), collected into the draw list in
// front of the camera, submitted and drawn by `drawFrame` on Vulkan (Mesa's software renderer on
// Xvfb) at light level 0, then read back through a screenshot.
//
// The camera stands at the origin looking along +y with focal length 1280, so that the item, lit
// from the eye, is far enough for its face turned to the camera to be lit alike all over. Turned
// as the close-up turns it at 0 ms, the block's top faces the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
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
using Rgb = std::array<float, 3>;

constexpr int kWidth = 320; // half the picture's pixels
constexpr int kHeight = 240;
constexpr float kFocal = 1280.0f;
constexpr float kSide = 50.0f;
constexpr std::uint16_t kItemColour = kit::rgb565(25, 40, 12);
constexpr std::uint32_t kBackground = rendertest::rgba(250, 240, 230);
constexpr Rgb kAmbient{0.1f, 0.05f, 0.02f};
// Lit from the camera: 128/255 for a face turned to it, and the floor of 32/255 under every light.
constexpr float kFacingLight = 0.5019608f + 0.1254902f;

// Channel c (0 red, 1 green, 2 blue) of a colour word, 0..255.
int channel(std::uint32_t colour, int c)
{
    return int(colour >> (8 * c) & 0xFF);
}

class CloseUpPixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        std::vector<Model> models;
        ASSERT_TRUE(readModelBytes(kit::modelFile({kit::blockObject(kSide, kSide, kItemColour)}), models));
        ModelSlot& slot = viewer->modelSlots[kReceivedItemSlot];
        slot.model = std::move(models.front());
        slot.loaded = true;
        viewer->receivedItemShown = true;
        CameraView& view = viewer->cameraView;
        view.rotation = kIdentityRotation;
        view.floorNormal = {0.0f, 0.0f, 1.0f};
        view.focalLength = kFocal;
        viewer->cameraViewReady = true;
    }

    // The plain picture far behind, the ambient colour, light level 0 and the frame's draw list:
    // the received item at `timeMs` of its close-up.
    void submitCloseUp(float timeMs)
    {
        rendertest::setPlainPicture(kBackground, kBackground);
        setFocalLength(kFocal);
        const std::vector<std::uint8_t> open(4, 0xFF);
        rendertest::setBackgroundRectangle(20000.0f, true, open, 2, 2, false);
        setAmbientColour(kAmbient[0], kAmbient[1], kAmbient[2]);
        setLightLevel(0.0f);

        viewer->receivedItemTimer = timeMs;
        viewer->refreshModelTextures();
        SceneDrawList& list = viewer->sceneDrawList;
        list.clear();
        viewer->collectCloseUpItem(list);
        ASSERT_EQ(list.count, 1u);
        list.submitModels(viewer->cameraView, false, {});
    }

    // Where the middles of the top's left and right edges land on the window at `timeMs`: the
    // block's box has its middle at (0, 0, 25) and radius 25 sqrt 3; at the close-up's distance D
    // (three times the final one at 0 ms, the final one r x focal / 128 from 500 ms) and turned by
    // a (60 degrees a second), the model point (x, y, z) - (0, 0, 25) is at camera
    // (x cos a + z' sin a, D + x sin a - z' cos a, y), z' = z - 25.
    static std::array<float, 2> topEdges(float timeMs)
    {
        const float radius = std::sqrt(3.0f) * kSide / 2.0f;
        const float f = std::min(timeMs / 500.0f, 1.0f);
        const float distance = (3.0f - 2.0f * f * (2.0f - f)) * radius * kFocal / 128.0f;
        const float a = timeMs / 1000.0f * std::numbers::pi_v<float> / 3.0f;
        const float h = kSide / 2.0f;
        std::array<float, 2> edges{};
        for (int side = 0; side < 2; ++side) {
            const float x = side == 0 ? -h : h;
            const float cameraX = x * std::cos(a) + h * std::sin(a);
            const float depth = distance + x * std::sin(a) - h * std::cos(a);
            edges[std::size_t(side)] = (320.0f + kFocal * cameraX / depth) * kWidth / 640.0f;
        }
        return edges;
    }

    static bool isBackground(const rendertest::Picture& picture, int x, int y)
    {
        const std::array<int, 3> got = picture.rgb(std::uint32_t(x), std::uint32_t(y));
        for (int c = 0; c < 3; ++c)
            if (std::abs(got[c] - channel(kBackground, c)) > 20)
                return false;
        return true;
    }

    // The first and last pixel that is not the background along the window's row `at` (`row`)
    // or its column `at`.
    static std::array<int, 2> extent(const rendertest::Picture& picture, bool row, int at)
    {
        int first = -1;
        int last = -1;
        for (int i = 0; i < (row ? kWidth : kHeight); ++i)
            if (!isBackground(picture, row ? i : at, row ? at : i)) {
                first = first < 0 ? i : first;
                last = i;
            }
        return {first, last};
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST_F(CloseUpPixels, AtTheStartTheItemsFaceTurnedToTheCameraIsLitFromTheEyeAndSmall)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    submitCloseUp(0.0f);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    // The texel times (ambient + the camera's light), over the middle of the top.
    const std::uint32_t texel = viewer->modelSlots[kReceivedItemSlot].model.textures[0]->pixels[0];
    int wrong = 0;
    for (int y = kHeight / 2 - 6; y < kHeight / 2 + 6; ++y)
        for (int x = kWidth / 2 - 6; x < kWidth / 2 + 6; ++x) {
            const std::array<int, 3> got = picture.rgb(std::uint32_t(x), std::uint32_t(y));
            for (int c = 0; c < 3; ++c) {
                const int expected = int(std::lround(channel(texel, c) * (kAmbient[c] + kFacingLight)));
                if (std::abs(got[c] - expected) > 2 && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") channel " << c << ": " << got[c] << " instead of "
                                  << expected;
            }
        }
    EXPECT_EQ(wrong, 0);

    // Centred on the picture, three times as far as it is to end, its top square.
    const std::array<float, 2> edges = topEdges(0.0f);
    const std::array<int, 2> row = extent(picture, true, kHeight / 2);
    EXPECT_NEAR(float(row[0]), edges[0], 1.5f);
    EXPECT_NEAR(float(row[1] + 1), edges[1], 1.5f);
    EXPECT_NEAR(edges[0] + edges[1], float(kWidth), 0.01f);
    const std::array<int, 2> column = extent(picture, false, kWidth / 2);
    EXPECT_NEAR(float(column[0] + column[1] + 1) / 2.0f, kHeight / 2.0f, 1.5f);
    EXPECT_NEAR(float(column[1] + 1 - column[0]), edges[1] - edges[0], 1.5f);
}

TEST_F(CloseUpPixels, AfterHalfASecondTheItemIsAtItsOwnDistanceAndHasTurnedThirtyDegrees)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    submitCloseUp(500.0f);
    rendertest::Picture picture;
    ASSERT_TRUE(capture(picture));

    // At its own distance, three times as large as at the start, and turned by 30 degrees about
    // the screen's up axis: the top's left edge has come nearer the middle, its right edge gone
    // out.
    const std::array<float, 2> edges = topEdges(500.0f);
    const std::array<float, 2> start = topEdges(0.0f);
    EXPECT_GT(edges[1] - edges[0], 2.5f * (start[1] - start[0]));
    EXPECT_GT(edges[0], kWidth / 2.0f - (edges[1] - edges[0]) / 2.0f);
    const std::array<int, 2> row = extent(picture, true, kHeight / 2);
    EXPECT_NEAR(float(row[0]), edges[0], 1.5f);
    EXPECT_NEAR(float(row[1] + 1), edges[1], 1.5f);
}

} // namespace
