/*
 * Checks two per-frame steps of a `Viewer` that feed the renderer: building the swaying menu mesh,
 * and turning the fade, the shake, the cinema bands and the examination clock into current values.
 * Each test sets the viewer's fields, calls the step with an elapsed time and reads the outcome
 * from the viewer or from `rendererState()`. That state outlives a single test, so the tests that
 * check it reset it first. The shake's expected offsets come from replaying the seeded random
 * sequence.
 */
#include "common/game_random.h"
#include "render/renderer_state.h"
#include "render/screen_effects.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <memory>

namespace duskward {
namespace {

// A menu model of one triangle in front of the menu camera, with a 32-texel texture.
void giveMenuModel(Viewer& viewer)
{
    Model& model = viewer.menuModel;
    model.points.resize(3);
    model.points[1].position = {50, 0, 0};
    model.points[2].position = {0, 0, 50};
    MeshPart part;
    part.indices = {0, 1, 2};
    model.parts = {part};
    RgbaImage texture;
    texture.width = 32;
    texture.height = 32;
    texture.pixels.assign(32 * 32, 0xFFFFFFFFu);
    model.textures = {SharedImage(texture)};
    viewer.menuModelLoaded = true;
}

// The phase falls by 20 for a step of 33: 4096 - 20 = 4076 after the first call, 4056 after the
// second.
TEST(SwayingMenuMesh, TheMenuModelSwaysOnByTheElapsedTimeAndTheListStaysInTheViewer)
{
    auto viewer = std::make_unique<Viewer>();
    giveMenuModel(*viewer);
    const std::span<const SpriteQuad> first = viewer->buildSwayingMenuMesh(33);
    EXPECT_FLOAT_EQ(viewer->menuSwayPhase, 4096.0f - 20.0f);
    ASSERT_EQ(first.size(), 2u);
    // The span views the viewer's own vector, so the next build overwrites what `first` points to.
    EXPECT_EQ(first.data(), viewer->menuMeshQuads.data());

    std::vector<SpriteQuad> expected;
    std::vector<MenuMeshPoint> points;
    // Built directly at the phase the second call must reach: equal corners show that the phase
    // moves before the mesh is built.
    buildMenuMesh(viewer->menuModel, 4096.0f - 40.0f, points, expected);
    const std::span<const SpriteQuad> second = viewer->buildSwayingMenuMesh(33);
    ASSERT_EQ(second.size(), expected.size());
    EXPECT_FLOAT_EQ(viewer->menuSwayPhase, 4096.0f - 40.0f);
    EXPECT_EQ(second[0].x, expected[0].x);
    EXPECT_EQ(second[0].y, expected[0].y);
}

TEST(SwayingMenuMesh, WithoutTheModelOrItsTextureTheMeshIsEmpty)
{
    struct Case {
        const char* name;
        bool loaded;
        bool texture;
    };
    for (const Case c : {Case{"not loaded", false, true}, Case{"no texture", true, false}}) {
        auto viewer = std::make_unique<Viewer>();
        giveMenuModel(*viewer);
        viewer->menuModelLoaded = c.loaded;
        if (!c.texture)
            viewer->menuModel.textures.clear();
        // Leftover quads from an earlier frame: the early way out must clear them too, not just
        // return an empty span.
        viewer->menuMeshQuads.resize(4);
        EXPECT_TRUE(viewer->buildSwayingMenuMesh(16).empty()) << c.name;
        EXPECT_TRUE(viewer->menuMeshQuads.empty()) << c.name;
    }
}

TEST(ScreenEffects, EachFrameHandsTheFadeTheShakeAndTheBandsToTheRenderer)
{
    auto viewer = std::make_unique<Viewer>();
    rendererState() = RendererState{};
    viewer->fade = {true, 1, 0, 255, 0.0f, 1000.0f};
    // The first update is longer than the shake's 20, yet it still shakes once; the end shows in
    // the update after it.
    viewer->shake = {300, 20.0f};
    viewer->cinemaBars = true;
    seedGameRand(11);
    // Drawing from this copy repeats the update's numbers without moving the game's own sequence.
    // The vertical offset takes the first number, the horizontal one the second.
    std::uint32_t state = gameRandState();

    viewer->updateScreenEffects(500.0f);
    const RendererState& s = rendererState();
    // 500 of 1000 is half the fade.
    EXPECT_FLOAT_EQ(s.blackFade, 0.5f);
    EXPECT_EQ(s.whiteFade, 0.0f);
    const float y = std::clamp(float(nextGameRand(state) % 300 - 150), -40.0f, 40.0f);
    const float x = std::clamp(float(nextGameRand(state) % 300 - 150), -100.0f, 100.0f);
    EXPECT_EQ(s.shakeY, y);
    EXPECT_EQ(s.shakeX, x);
    EXPECT_EQ(viewer->barsHeight, 40.0f);
    EXPECT_EQ(s.cinemaBars, 40.0f);

    // The shake's time is over, the fade ends, the bands start to slide out.
    viewer->cinemaBars = false;
    viewer->updateScreenEffects(600.0f);
    EXPECT_EQ(s.blackFade, 0.0f);
    EXPECT_FALSE(viewer->fade.active);
    EXPECT_EQ(s.shakeX, 0.0f);
    EXPECT_EQ(s.shakeY, 0.0f);
    EXPECT_EQ(viewer->barsHeight, 0.0f);
    EXPECT_EQ(s.cinemaBars, 0.0f);
}

TEST(ScreenEffects, AnActiveFadeOfDuration0EndsOnItsFirstUpdateWithNoFadeDrawn)
{
    auto viewer = std::make_unique<Viewer>();
    rendererState() = RendererState{};
    // Both fades start fully on, so the zeros below can only come from the update.
    rendererState().blackFade = 1.0f;
    rendererState().whiteFade = 1.0f;
    viewer->fade = {true, 1, 0, 255, 0.0f, 0.0f};
    // Elapsed time and duration are both 0, and their quotient would not be a number.
    viewer->updateScreenEffects(0.0f);
    EXPECT_FALSE(viewer->fade.active);
    EXPECT_EQ(rendererState().blackFade, 0.0f);
    EXPECT_EQ(rendererState().whiteFade, 0.0f);
}

TEST(ScreenEffects, TheExaminationClockRunsOnlyWhileAnObjectIsExamined)
{
    auto viewer = std::make_unique<Viewer>();
    viewer->updateScreenEffects(16.0f);
    EXPECT_EQ(viewer->examineTimer, 0.0f);
    // Object 0 is a real object; -1 stands for none.
    viewer->examinedObject = 0;
    viewer->updateScreenEffects(16.0f);
    viewer->updateScreenEffects(20.0f);
    EXPECT_FLOAT_EQ(viewer->examineTimer, 36.0f);
    viewer->examinedObject = -1;
    viewer->updateScreenEffects(16.0f);
    // Ending the examination stops the clock at 16 + 20 = 36 and does not reset it.
    EXPECT_FLOAT_EQ(viewer->examineTimer, 36.0f);
}

} // namespace
} // namespace duskward
