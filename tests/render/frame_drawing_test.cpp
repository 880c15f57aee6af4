// Whole frames drawn on bgfx's no-op back end: the targets made, the draws submitted per view and
// how lists are batched, and what is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/play_log.h"
#include "common/files.h"
#include "common/paths.h"
#include "frame_fixture.h"
#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "render/renderer_state.h"

namespace {

using namespace duskward;
using rendertest::rgba;

// The four texels have to match the width and height of 2 passed along with them. The overlay,
// effect and GUI atlases all use this one, since the tests only need an atlas to be there.
const std::vector<std::uint32_t> kWhiteAtlas(4, 0xFFFFFFFF); // 2 x 2

// Each test hands data to the renderer through its setters, draws a frame and then reads the
// renderer's state and its draw counters. The no-op back end makes no pixels, so a pass shows up
// only in how many draws its view got. The expected counts therefore depend on how lists are
// batched as well as on what is visible.
class FrameDrawing : public rendertest::RendererTest {
protected:
    static RendererState& s() { return rendererState(); }

    // A failed ASSERT here leaves only this helper, not the test that called it. The sizes are
    // stored after it, so they keep their former values when the renderer does not start.
    void start(int width = 64, int height = 48)
    {
        ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, width, height));
        width_ = width;
        height_ = height;
    }

    // A picture with its depth mesh and an open mask: everything the 3D passes need.
    static void scene()
    {
        // The focal length switches the 3D passes on; tests that want them off set it to 0 after
        // calling this, because the call here would overwrite an earlier 0.
        setFocalLength(rendertest::kFocal);
        rendertest::setPlainPicture(rgba(10, 20, 30), rgba(200, 100, 50));
        const std::vector<std::uint8_t> mask(4, 0xFF);
        rendertest::setBackgroundRectangle(100, true, mask, 2, 2, false);
    }

    // The counters describe the latest frame alone and do not add up over frames, so a test can
    // draw twice and compare the two results.
    std::uint32_t draws(RenderView view) const { return s().lastFrame.draws[static_cast<std::size_t>(view)]; }

    void frame() { drawFrame(width_, height_); }

    int width_ = 0;
    int height_ = 0;
};

// The setters run before the renderer is started here, so they must work without a back end and
// leave the picture marked for a later upload. The comparison covers all eight views at once.
TEST_F(FrameDrawing, NothingIsDrawnBeforeTheStart)
{
    scene();
    drawFrame(64, 48);
    EXPECT_EQ(s().windowWidth, 0);
    EXPECT_EQ(s().lastFrame.draws, (std::array<std::uint32_t, 8>{}));
    EXPECT_TRUE(s().picture.dirty) << "nothing was uploaded";
}

TEST_F(FrameDrawing, EmptyWindowDrawsNothing)
{
    start();
    scene();
    // One size is zero and the other negative, and either must end the frame early. The window
    // size stays that of the start, and the picture stays dirty because no upload was reached.
    drawFrame(0, 48);
    drawFrame(64, -1);
    EXPECT_EQ(s().windowWidth, 64);
    EXPECT_EQ(s().windowHeight, 48);
    EXPECT_TRUE(s().picture.dirty);
}

TEST_F(FrameDrawing, NewWindowSizeAndVsyncAreTakenOn)
{
    start();
    // The size is passed directly, since frame() would repeat the one given to start().
    drawFrame(200, 100);
    EXPECT_EQ(s().windowWidth, 200);
    EXPECT_EQ(s().windowHeight, 100);
    float x = 0, y = 0;
    // A 4:3 picture in a 200 x 100 window is 133.3 wide, which leaves bars of 33.3 at the left and
    // right. Window x 100 is then the picture's middle, 0.5, while x 30 falls in the left bar.
    EXPECT_TRUE(windowToPicture(100, 50, x, y));
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FALSE(windowToPicture(30, 50, x, y)) << "in the left bar of the new size";
    setVsync(true);
    drawFrame(200, 100);
    EXPECT_TRUE(s().vsyncInForce);
}

TEST_F(FrameDrawing, UploadsHappenAtTheFrame)
{
    start();
    scene();
    setOverlayAtlas(2, 2, kWhiteAtlas, false);
    setEffectAtlas(2, 2, kWhiteAtlas);
    setModelTextures(std::vector<ModelTexture>{rendertest::plainModelTexture(0xFFFFFFFF)});
    frame();
    EXPECT_TRUE(bgfx::isValid(s().picture.baseTexture));
    EXPECT_TRUE(bgfx::isValid(s().mask.texture));
    EXPECT_TRUE(bgfx::isValid(s().overlayAtlas.texture));
    EXPECT_TRUE(bgfx::isValid(s().effectAtlas.texture));
    // An ASSERT rather than an EXPECT, because the next line indexes the list and would read past
    // its end if it were empty.
    ASSERT_EQ(s().modelTextureHandles.size(), 1u);
    EXPECT_TRUE(bgfx::isValid(s().modelTextureHandles[0]));
    // Joined with "or", so a single flag left set fails the check; a flag that stayed set would
    // mean the same upload again at the next frame.
    EXPECT_FALSE(s().picture.dirty || s().mask.dirty || s().overlayAtlas.dirty || s().modelTexturesDirty);
}

TEST_F(FrameDrawing, RenderHeightDrawsIntoAScaledSceneTarget)
{
    start(1920, 1080);
    // The width follows the window's shape: 1920 x 720 / 1080 = 1280. The scene then goes into its
    // own target and takes one extra draw to reach the window.
    setRenderHeight(720);
    frame();
    EXPECT_TRUE(bgfx::isValid(s().sceneTarget));
    EXPECT_EQ(s().sceneTargetWidth, 1280);
    EXPECT_EQ(s().sceneTargetHeight, 720);
    EXPECT_EQ(s().renderWidth, 1280);
    EXPECT_EQ(s().renderHeight, 720);
    EXPECT_EQ(draws(RenderView::Present), 1u) << "presented over the whole window";
    const std::uint16_t made = s().sceneTarget.idx;

    // Height 0 means the window's own size, so the scene is drawn straight to the window and the
    // Present view gets nothing.
    setRenderHeight(0);
    frame();
    EXPECT_EQ(s().renderWidth, 1920);
    EXPECT_EQ(draws(RenderView::Present), 0u);
    EXPECT_TRUE(bgfx::isValid(s().sceneTarget)) << "kept for later frames";

    setRenderHeight(720);
    frame();
    EXPECT_EQ(s().sceneTarget.idx, made) << "the same size keeps the same target";

    // Heights are capped before the width is worked out, so the shape is kept: 1920 x 4320 / 1080
    // = 7680.
    setRenderHeight(5000);
    frame();
    EXPECT_EQ(s().sceneTargetHeight, 4320) << "5000 lines are drawn at 4320";
    EXPECT_EQ(s().sceneTargetWidth, 7680);
}

TEST_F(FrameDrawing, MultisamplingMakesATargetOfItsMode)
{
    start();
    // Sample counts between the supported modes go down to the next lower one: 3 gives 2 and 6
    // gives 4. Anything as high as 16 ends at 8.
    const std::pair<int, std::uint64_t> cases[] = {
        {3, BGFX_TEXTURE_RT_MSAA_X2}, {6, BGFX_TEXTURE_RT_MSAA_X4}, {16, BGFX_TEXTURE_RT_MSAA_X8}};
    // The mode changes while the renderer runs, so each round needs a target of the new mode
    // although the size stays 64. Even at the window's own size, a multisampled target has to be
    // presented.
    for (const auto& [samples, flags] : cases) {
        setMultisampling(samples);
        frame();
        EXPECT_TRUE(bgfx::isValid(s().sceneTarget)) << samples;
        EXPECT_EQ(s().sceneTargetMultisample, flags) << samples;
        EXPECT_EQ(s().sceneTargetWidth, 64) << samples;
        EXPECT_EQ(draws(RenderView::Present), 1u) << samples;
    }
}

TEST_F(FrameDrawing, PictureAloneWithoutFocalLength)
{
    start();
    scene();
    setFocalLength(0);
    // The light is on, so the empty Beam view below is due to the missing focal length and not to
    // a missing light.
    setSpotLight(true, {0, 0, 0}, {0, 1, 0}, 625, 10000);
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 0u);
    EXPECT_EQ(draws(RenderView::Picture), 1u);
    EXPECT_EQ(draws(RenderView::Scene), 0u) << "no depth, no foreground";
}

TEST_F(FrameDrawing, LightMapIsDrawnOnlyWithALight)
{
    start();
    scene();
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 0u);
    EXPECT_EQ(draws(RenderView::Picture), 1u);
    EXPECT_EQ(draws(RenderView::Scene), 2u) << "background depth and foreground";

    const std::vector<PointLight> lights = {{0, 100, 0, 50, 1, 1, 1}};
    setPointLights(lights);
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 1u) << "the first index group; the second is empty";
    EXPECT_FALSE(bgfx::isValid(s().largeBeamTarget));

    const std::vector<std::uint8_t> mask(4, 0xFF);
    // The second argument selects the index group the rectangle goes into: true in scene() filled
    // the first, false here fills the second. The Beam view gets one draw either way because an
    // empty group is not submitted.
    rendertest::setBackgroundRectangle(100, false, mask, 2, 2, true);
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 1u) << "the second index group";
    EXPECT_TRUE(bgfx::isValid(s().largeBeamTarget)) << "a smooth mask draws the larger light map";
}

TEST_F(FrameDrawing, IndicesPastTheVerticesAreNeverDrawn)
{
    start();
    scene();
    setSpotLight(true, {0, 0, 0}, {0, 1, 0}, 625, 10000);
    const BackgroundVertex vertices[3] = {};
    // Two groups of three indices, split at 3. The second one names vertex 3 while only 0 to 2
    // exist. Groups are checked one by one, so the first is still drawn, but the foreground uses
    // all six indices at once and is dropped entirely.
    const std::uint32_t indices[6] = {0, 1, 2, 0, 1, 3};
    const std::vector<std::uint8_t> mask(4, 0xFF);
    setBackgroundGeometry(vertices, indices, 3, 2, 2, mask, false);
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 1u) << "the first group only";
    EXPECT_EQ(draws(RenderView::Scene), 1u) << "depth of the first group; the whole list is not drawn";
}

TEST_F(FrameDrawing, HardShadowsBuildTheStencilOnThePictureView)
{
    start();
    scene();
    // A triangle takes nine floats, so the 22 here hold two triangles and four floats over. The
    // leftover must not cause the whole list to be refused.
    const std::vector<float> volume(9 * 2 + 4, 1.0f); // two whole triangles and a loose end
    setShadowVolumes(volume);
    frame();
    // Picture, background depth, volumes.
    EXPECT_EQ(draws(RenderView::Picture), 3u);
    // Background depth, foreground, the darkening composite.
    EXPECT_EQ(draws(RenderView::Scene), 3u);
    EXPECT_EQ(draws(RenderView::ShadowMask), 0u);
}

// Soft shadows move the volume work out of the Picture view, which is back to the single draw of a
// plain frame, and into a mask that is then blurred along x and y. The mask targets are half the
// 64 x 48 window, hence 32 x 24.
TEST_F(FrameDrawing, SoftShadowsUseTheHalfSizeViews)
{
    start();
    scene();
    setSoftShadows(true);
    const std::vector<float> volume(9, 1.0f);
    setShadowVolumes(volume);
    const std::vector<float> polygon(6, 100.0f);
    setShadowPolygons(polygon, 0.5f);
    frame();
    // Background depth, volumes, the red quad, the green polygons.
    EXPECT_EQ(draws(RenderView::ShadowMask), 4u);
    EXPECT_EQ(draws(RenderView::ShadowBlurX), 1u);
    EXPECT_EQ(draws(RenderView::ShadowBlurY), 1u);
    EXPECT_EQ(draws(RenderView::Picture), 1u);
    // Flat shadow composite, background depth, foreground, volume composite.
    EXPECT_EQ(draws(RenderView::Scene), 4u);
    EXPECT_EQ(s().shadowTargetWidth, 32);
    EXPECT_EQ(s().shadowTargetHeight, 24);
    for (bgfx::FrameBufferHandle target : s().shadowTargets)
        EXPECT_TRUE(bgfx::isValid(target));
}

TEST_F(FrameDrawing, WithoutTheShadowProgramShadowsAreHard)
{
    start();
    scene();
    bgfx::destroy(s().programs.shadow);
    // Destroying the program leaves its old handle in the state, so the field is invalidated as
    // well; drawFrame can then tell that the program is missing and nothing uses the released
    // handle.
    s().programs.shadow = BGFX_INVALID_HANDLE;
    setSoftShadows(true);
    const std::vector<float> volume(9, 1.0f);
    setShadowVolumes(volume);
    frame();
    EXPECT_EQ(draws(RenderView::ShadowMask), 0u);
    // The same three draws as with hard shadows, although soft ones were asked for: the setting is
    // a wish that falls back when it cannot be met.
    EXPECT_EQ(draws(RenderView::Picture), 3u);
    EXPECT_FALSE(bgfx::isValid(s().shadowTargets[0]));
}

TEST_F(FrameDrawing, ModelPartsGoToTheirPass)
{
    start();
    scene();
    std::vector<ModelVertex> vertices = rendertest::modelRectangle(0, 0, 640, 480, 50);
    // Only the first three parts can be drawn at first. A bad texture number costs a part its
    // texture but not its draw, whereas an index past the vertices or an empty index list drops
    // the part.
    std::vector<ModelPart> parts = {
        rendertest::rectanglePart(0, 0, -1), // opaque
        rendertest::rectanglePart(0, 0, 2),  // blended
        rendertest::rectanglePart(0, 9, -1), // texture out of range: grey
        rendertest::rectanglePart(1, 0, -1), // index 4 of four vertices
        rendertest::rectanglePart(0, 0, -1), // glass, while glass is off
        rendertest::rectanglePart(0, 0, -1), // no indices
    };
    parts[4].glass = 1;
    parts[5].indices.clear();
    setModelGeometry(vertices, parts);
    frame();
    // Background depth, two opaque parts, foreground, one blended part.
    EXPECT_EQ(draws(RenderView::Scene), 5u);

    setGlass(true, 0, 0, 320, 240, {0, 0, 0}, {0, 1, 0});
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 6u) << "the glass part joins";

    setFocalLength(0);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 0u) << "no models without a focal length";
}

OverlayQuad overlayQuad(std::uint8_t textured, std::uint8_t under, std::uint8_t additive)
{
    OverlayQuad q;
    q.x = 10;
    q.y = 10;
    q.width = 20;
    q.height = 20;
    q.colour = 0xFFFFFFFF;
    q.textured = textured;
    q.underSprites = under;
    q.additive = additive;
    return q;
}

TEST_F(FrameDrawing, OverlayQuadsAreBatchedOnePerKind)
{
    start();
    std::vector<OverlayQuad> quads;
    // The pattern repeats every 28 quads and contains all eight combinations of the three flags.
    // Additive quads share one draw whatever their other flags are, so with an atlas there are
    // four ordinary kinds and one additive, five draws in all.
    for (int i = 0; i < 2000; ++i)
        quads.push_back(overlayQuad(std::uint8_t(i % 2), std::uint8_t(i / 2 % 2), std::uint8_t(i % 7 == 0)));
    setOverlayQuads(quads);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 3u) << "plain under, plain over, additive; no atlas for the textured";

    setOverlayAtlas(2, 2, kWhiteAtlas, false);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 5u);
}

TEST_F(FrameDrawing, EffectQuadsNeedTheEffectAtlas)
{
    start();
    // One textured and one untextured quad: without the effect atlas not even the untextured one
    // is drawn, unlike the overlay quads.
    const std::vector<OverlayQuad> quads = {overlayQuad(1, 0, 0), overlayQuad(0, 0, 0)};
    setEffectQuads(quads);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 0u);
    setEffectAtlas(2, 2, kWhiteAtlas);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 1u);
}

TEST_F(FrameDrawing, SpritesAreBatchedByBlend)
{
    start();
    std::vector<SpriteQuad> sprites(5);
    // Four different blend values among five sprites come out as three draws, so the number of
    // draws is not simply the number of different values.
    const std::int32_t blends[] = {0, 0, 1, 7, 3};
    for (std::size_t i = 0; i < sprites.size(); ++i)
        sprites[i].blend = blends[i];
    setSprites(sprites);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 0u) << "no sprite without the effect atlas";
    setEffectAtlas(2, 2, kWhiteAtlas);
    frame();
    EXPECT_EQ(draws(RenderView::Scene), 3u);
}

TEST_F(FrameDrawing, FadesBarsAndPrimitives)
{
    start();
    setFades(0.5f, 0.25f);
    setCinemaBars(40);
    std::vector<ScreenPrimitive> primitives(5);
    // The two primitives of mode 0 add no draw, and the two of mode 2 share one.
    const std::int32_t modes[] = {0, 0, 1, 2, 2};
    for (std::size_t i = 0; i < primitives.size(); ++i)
        primitives[i].mode = modes[i];
    setScreenPrimitives(primitives);
    frame();
    // Black fade, white fade, both bars in one draw, primitives of modes 1 and 2.
    EXPECT_EQ(draws(RenderView::Scene), 5u);
}

TEST_F(FrameDrawing, GuiCommandsOutsideTheWindowOrTheirListsAreSkipped)
{
    start();
    const std::vector<GuiVertex> vertices(4);
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3, 0, 1, 7};
    // A command starts with its first index and its index count, followed by the left, top, right
    // and bottom of its clip rectangle. The third one would end at 3 + 9 = 12 in a list of nine. A
    // refused command must not stop the ones after it, which is why a good one comes last.
    const std::vector<GuiDrawCommand> commands = {
        {0, 6, 0, 0, 64, 48},   // drawn
        {0, 6, 70, 0, 90, 48},  // right of the window
        {3, 9, 0, 0, 64, 48},   // past the index list
        {6, 3, 0, 0, 64, 48},   // index 7 of four vertices
        {3, 3, 10, 10, 20, 20}, // drawn
    };
    setGuiDrawLists(vertices, indices, commands);
    frame();
    EXPECT_EQ(draws(RenderView::Gui), 0u) << "no GUI atlas";
    setGuiAtlas(2, 2, kWhiteAtlas);
    frame();
    EXPECT_EQ(draws(RenderView::Gui), 2u);
}

TEST_F(FrameDrawing, DrawsThatDoNotFitAreSkippedWholeAndLoggedOnce)
{
    kit::TempFolder folder;
    const std::string program = pathToUtf8(folder.path()) + "/";
    // The play log is written under the program folder, so the folder is redirected before the log
    // starts. Any log already running is stopped first, or the new one would not begin in the
    // temporary folder.
    setProgramFolderOverride(program);
    stopPlayLog();
    startPlayLog();
    ASSERT_TRUE(isPlayLogOn());

    start();
    // 300,000 quads need 43 MB of vertices, far beyond the transient buffer.
    setOverlayQuads(std::vector<OverlayQuad>(300000, overlayQuad(0, 0, 0)));
    setFades(0.5f, 0);
    frame();
    // The whole quad list counts as one skipped draw. The counter starts afresh each frame, so it
    // is 1 again after the second frame and 0 once the list fits.
    EXPECT_EQ(s().lastFrame.skippedForRoom, 1u);
    EXPECT_EQ(draws(RenderView::Scene), 1u) << "the fade still fits";
    frame();
    EXPECT_EQ(s().lastFrame.skippedForRoom, 1u);

    setOverlayQuads(std::vector<OverlayQuad>(10, overlayQuad(0, 0, 0)));
    frame();
    EXPECT_EQ(s().lastFrame.skippedForRoom, 0u);
    EXPECT_EQ(draws(RenderView::Scene), 2u);

    // Stopped before the file is read back, so that the log is complete by then.
    stopPlayLog();
    setProgramFolderOverride("");
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(readFileBytes(program + "UserData/play.log", bytes));
    const std::string log(bytes.begin(), bytes.end());
    const std::string line = "renderer: no room in the frame's transient buffers for the overlay quads";
    const auto first = log.find(line);
    ASSERT_NE(first, std::string::npos) << log;
    // The search goes on one character after the first match. Two frames ran out of room, so a
    // message written per frame would be found a second time.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
}

TEST_F(FrameDrawing, ShutdownReleasesTheFrameTargetsAndARestartDrawsAgain)
{
    start();
    scene();
    const std::vector<std::uint8_t> mask(4, 0xFF);
    rendertest::setBackgroundRectangle(100, true, mask, 2, 2, true);
    // Together with the smooth mask above, the light makes the frame create the larger light map,
    // so that there is one to release.
    setSpotLight(true, {0, 0, 0}, {0, 1, 0}, 625, 10000);
    setMultisampling(4);
    setSoftShadows(true);
    const std::vector<float> volume(9, 1.0f);
    setShadowVolumes(volume);
    frame();
    EXPECT_TRUE(bgfx::isValid(s().sceneTarget));
    EXPECT_TRUE(bgfx::isValid(s().largeBeamTarget));
    EXPECT_TRUE(bgfx::isValid(s().shadowTargets[2]));
    shutdownRenderer();
    EXPECT_FALSE(bgfx::isValid(s().sceneTarget));
    EXPECT_FALSE(bgfx::isValid(s().largeBeamTarget));
    EXPECT_FALSE(bgfx::isValid(s().shadowTargets[2]));

    // No setter is called between the two starts. The picture, light, shadows and sample count
    // must outlive the shutdown, while textures and targets are made anew from them.
    start();
    frame();
    EXPECT_EQ(draws(RenderView::Beam), 1u);
    EXPECT_EQ(draws(RenderView::ShadowBlurY), 1u);
    EXPECT_EQ(draws(RenderView::Present), 1u);
    EXPECT_TRUE(bgfx::isValid(s().picture.baseTexture)) << "the picture was uploaded again";
}

} // namespace
