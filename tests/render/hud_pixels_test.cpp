// The HUD, the screen effects and the swaying menu mesh drawn on Vulkan (Mesa's software renderer
// on Xvfb) in a 640 x 480 window, so that a picture unit is a pixel, read back through a screenshot
// and compared with the formulas computed here, within 2/255.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/key_bindings.h"
#include "frame_fixture.h"
#include "hud_fixture.h"
#include "render/effect_atlas.h"
#include "render/hud.h"
#include "render/renderer.h"
#include "render/screen_effects.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

namespace {

using namespace duskward;
using rendertest::rgba;
using rendertest::Rgb;
using rendertest::toByte;
using rendertest::unitRgb;

constexpr int kTolerance = 2;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kPicture = rgba(60, 90, 120);
constexpr std::uint32_t kCartridge = rgba(220, 170, 40);
constexpr std::uint32_t kAtlasElsewhere = rgba(255, 0, 255);

class HudPixels : public rendertest::FramePixelTest {
protected:
    void SetUp() override
    {
        FramePixelTest::SetUp();
        viewer = std::make_unique<Viewer>();
    }

    void TearDown() override
    {
        if (aimHeld)
            holdAim(false);
        FramePixelTest::TearDown();
    }

    void holdAim(bool held)
    {
        hudtest::holdAimKey(held);
        aimHeld = held;
    }

    // Every pixel of the window rectangle [x0, x1) x [y0, y1) within 2/255 of `expected`; stops at
    // the first that is not.
    static void expectArea(const rendertest::Picture& picture, int x0, int y0, int x1, int y1, const Rgb& expected,
                           const std::string& what)
    {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::array<int, 3> got = picture.rgb(std::uint32_t(x), std::uint32_t(y));
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(got[c] - toByte(expected[c])) > kTolerance) {
                        ADD_FAILURE() << what << " at (" << x << ", " << y << "), channel " << c << ": " << got[c]
                                      << " instead of " << toByte(expected[c]);
                        return;
                    }
                }
            }
        }
    }

    rendertest::Picture draw()
    {
        rendertest::Picture picture;
        EXPECT_TRUE(capture(picture)) << "no screenshot arrived";
        return picture;
    }

    std::unique_ptr<Viewer> viewer;
    bool aimHeld = false;
};

TEST_F(HudPixels, TheCartridgesAndEachBarSegmentShowAtTheirPlacesInTheirColours)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kPicture, kPicture);
    holdAim(true);

    // The menu atlas, as the front end would build it, holds the bitmap of weapon 2 of the hero
    // whose model name starts with "H" at (200, 60), 12 x 20, and another colour around it.
    Viewer& v = *viewer;
    setDefaultKeyBindings(v.keyBindings);
    MenuState& menu = v.menu;
    menu.atlasWidth = 256;
    menu.atlasHeight = 128;
    menu.atlasPixels.assign(256 * 128, kAtlasElsewhere);
    for (int y = 60; y < 80; ++y)
        for (int x = 200; x < 212; ++x)
            menu.atlasPixels[std::size_t(y) * 256 + std::size_t(x)] = kCartridge;
    menu.atlasEntries = {{"BALLES_harrowell2", 200, 60, 12, 20}};
    v.frontEndLoaded = true;
    setOverlayAtlas(menu.atlasWidth, menu.atlasHeight, menu.atlasPixels, false);

    v.heroes = {hudtest::heroHoldingWeapon("Harrowell01", "harrowell", 2)};
    v.heroState.state = kHeroAim;
    v.scripts.progress.life = 60; // orange
    v.scripts.progress.inventory.clips[2] = 5;
    v.hudSweep = 33 * 109 - 3 * 16; // one frame short of the whole gradient on the track

    std::vector<OverlayQuad> list;
    v.drawHud(list, 16);
    ASSERT_EQ(list.size(), 5u + 16u);
    setOverlayQuads(list);
    const rendertest::Picture picture = draw();

    for (int i = 0; i < 5; ++i)
        expectArea(picture, 32 + 12 * i + 1, 422, 32 + 12 * i + 11, 440, unitRgb(kCartridge),
                   "cartridge " + std::to_string(i));
    expectArea(picture, 32 + 60 + 1, 422, 32 + 72, 440, unitRgb(kPicture), "after the last cartridge");
    // The gradient's tail at 442, its 16 segments 109/16 units wide, each channel of orange
    // (255, 128, 0) times (A + 0.5) / 16.
    for (int a = 0; a < 16; ++a) {
        const float left = 442.0f + 109.0f * float(a) / 16.0f;
        const float right = 442.0f + 109.0f * float(a + 1) / 16.0f;
        const float share = (float(a) + 0.5f) / 16.0f;
        const Rgb colour = {float(int(255 * share)) / 255.0f, float(int(128 * share)) / 255.0f, 0.0f};
        expectArea(picture, int(std::ceil(left)) + 1, 439, int(std::floor(right)) - 1, 445, colour,
                   "segment " + std::to_string(a));
    }
    expectArea(picture, 442, 430, 588, 437, unitRgb(kPicture), "above the bar");
    expectArea(picture, 442 + 110, 439, 588, 445, unitRgb(kPicture), "the track ahead of the gradient");
}

TEST_F(HudPixels, AfterTheUpdatesTheBandsAre40LinesHighAndTheFadeIsHalfBlack)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    rendertest::setPlainPicture(kPicture, kPicture);
    Viewer& v = *viewer;
    v.cinemaBars = true;
    // 14 frames of 16.7 ms: the bands reach 40, the fade half way of its 467.6 ms.
    v.fade = {true, 1, 0, 255, 0.0f, 2.0f * 14.0f * 16.7f};
    for (int frame = 0; frame < 14; ++frame)
        v.updateScreenEffects(16.7f);
    ASSERT_EQ(v.barsHeight, 40.0f);
    ASSERT_TRUE(v.fade.active);
    const rendertest::Picture picture = draw();

    const Rgb black = {0, 0, 0};
    expectArea(picture, 0, 0, kWidth, 40, black, "the top band");
    expectArea(picture, 0, 440, kWidth, kHeight, black, "the bottom band");
    // Black at half: alpha 128 over the picture.
    const Rgb p = unitRgb(kPicture);
    const float alpha = 128.0f / 255.0f;
    const Rgb faded = {p[0] * (1 - alpha), p[1] * (1 - alpha), p[2] * (1 - alpha)};
    expectArea(picture, 0, 41, kWidth, 439, faded, "between the bands");
}

TEST_F(HudPixels, TheMenuMeshAddsTwiceTheAtlasTexelToThePicture)
{
    ASSERT_TRUE(start(kWidth, kHeight));
    constexpr std::uint32_t kBehind = rgba(50, 40, 30);
    constexpr std::uint32_t kTexel = rgba(60, 45, 30);
    rendertest::setPlainPicture(kBehind, kBehind);
    Viewer& v = *viewer;
    Model& model = v.menuModel;
    const std::array<std::array<float, 3>, 4> corners{{{-150, 0, -80}, {150, 0, -80}, {-150, 0, 80}, {150, 0, 80}}};
    for (std::size_t i = 0; i < corners.size(); ++i) {
        ModelPoint point;
        point.position = corners[i];
        point.u = float(i % 2);
        point.v = float(i / 2);
        model.points.push_back(point);
    }
    MeshPart part;
    part.indices = {0, 1, 2, 2, 1, 3};
    model.parts = {part};
    RgbaImage texture;
    texture.width = 64;
    texture.height = 64;
    texture.pixels.assign(64 * 64, kTexel);
    model.textures = {SharedImage(texture)};
    v.menuModelLoaded = true;
    v.buildEffectAtlas(HandLight{}, {});
    setSprites(v.buildSwayingMenuMesh(0));
    ASSERT_EQ(v.menuMeshQuads.size(), 4u);
    const rendertest::Picture picture = draw();

    // The middle of the mesh, where the texture is sampled well inside its 64 texels.
    float x = 0;
    float y = 0;
    ASSERT_TRUE(projectMenuMeshPoint({0, 0, 0}, v.menuSwayPhase, x, y));
    const Rgb behind = unitRgb(kBehind);
    const Rgb texel = unitRgb(kTexel);
    const Rgb added = {behind[0] + 2 * texel[0], behind[1] + 2 * texel[1], behind[2] + 2 * texel[2]};
    expectArea(picture, int(x) - 20, int(y) - 10, int(x) + 20, int(y) + 10, added, "the mesh");
    expectArea(picture, 0, 0, 40, 40, behind, "away from the mesh");
}

} // namespace
