// Start, shut-down and restart of the renderer: what it makes, that it releases all of it, and that
// the pictures it holds reach the GPU again after a restart without any setter call.
#include <bgfx/platform.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render_fixture.h"

namespace {

using namespace duskward;

// The comparison covers every member, so two counts are equal only if no kind of handle was left
// over or lost.
struct HandleCounts {
    std::uint16_t textures, programs, shaders, uniforms, frameBuffers;
    bool operator==(const HandleCounts&) const = default;
};

// GoogleTest finds this operator by itself and prints the counts by name when a comparison fails,
// where it would otherwise show raw bytes.
std::ostream& operator<<(std::ostream& out, const HandleCounts& c)
{
    return out << "textures " << c.textures << ", programs " << c.programs << ", shaders " << c.shaders
               << ", uniforms " << c.uniforms << ", frame buffers " << c.frameBuffers;
}

HandleCounts countHandles()
{
    // bgfx keeps these figures in its own memory and brings them up to date with a frame, so the
    // tests call bgfx::frame() before counting, and the numbers are copied out here. The order in
    // the braces must follow the members of HandleCounts.
    const bgfx::Stats* stats = bgfx::getStats();
    return {stats->numTextures, stats->numPrograms, stats->numShaders, stats->numUniforms, stats->numFrameBuffers};
}

// What bgfx itself holds right after a start on that back end, before the renderer makes anything.
HandleCounts bgfxOwnHandles(bgfx::RendererType::Enum type, const NativeWindowHandle& window)
{
    // Calling renderFrame before init makes bgfx render on this thread instead of starting a
    // render thread of its own.
    bgfx::renderFrame();
    bgfx::Init init;
    init.type = type;
    init.platformData.nwh = window.window;
    init.platformData.ndt = window.display;
    init.resolution.width = 64;
    init.resolution.height = 48;
    EXPECT_TRUE(bgfx::init(init));
    bgfx::frame();
    const HandleCounts counts = countHandles();
    // bgfx can run only once in a process, so it must be down again before the test starts the
    // renderer.
    bgfx::shutdown();
    return counts;
}

// Hands the renderer one of every picture it keeps.
void holdEveryTexture()
{
    const std::vector<std::uint32_t> pixels(16 * 16, 0xFF336699);
    const std::vector<std::uint8_t> bytes(16 * 16, 0x80);
    setPicturePair(16, 16, pixels, pixels);
    // The byte picture given along with the empty geometry is the mask that uploadMask turns into
    // a texture.
    setBackgroundGeometry({}, {}, 0, 16, 16, bytes, false);
    // Two model textures, together with the seven single ones, make the nine that heldTextures
    // returns.
    std::vector<ModelTexture> textures(2);
    for (ModelTexture& texture : textures) {
        texture.side = 16;
        texture.pixels = pixels;
    }
    setModelTextures(textures);
    setOverlayAtlas(16, 16, pixels, false);
    setEffectAtlas(16, 16, pixels);
    setGlassMask(bytes, 16, 16);
    setGuiAtlas(16, 16, pixels);
}

// Needs a running back end, since bgfx cannot make a texture before its init. The setters only
// hold copies and may be called before a start.
void uploadEverything(RendererState& s)
{
    uploadPicturePair(s);
    uploadMask(s);
    uploadModelTextures(s);
    uploadOverlayAtlas(s);
    uploadEffectAtlas(s);
    uploadGlassMask(s);
    uploadGuiAtlas(s);
}

// The textures made from held pixels, in one list.
std::vector<bgfx::TextureHandle> heldTextures(const RendererState& s)
{
    // Seven fixed textures come first, then one for each model texture, so the length of the list
    // depends on what was uploaded.
    std::vector<bgfx::TextureHandle> textures = {
        s.picture.baseTexture, s.picture.flashlightTexture, s.mask.texture,     s.overlayAtlas.texture,
        s.effectAtlas.texture, s.glassMask.texture,         s.guiAtlas.texture,
    };
    textures.insert(textures.end(), s.modelTextureHandles.begin(), s.modelTextureHandles.end());
    return textures;
}

std::vector<bgfx::ProgramHandle> allPrograms(const RendererPrograms& p)
{
    return {p.picture, p.foreground, p.model, p.overlay, p.beam, p.shadow};
}

using RendererLifecycle = rendertest::RendererTest;

TEST_F(RendererLifecycle, StartBuildsEveryResourceAndShutdownReleasesIt)
{
    // The Noop back end draws nothing, so an empty window handle is enough and the test needs
    // neither a window nor a GPU.
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 320, 240));
    // A reference to the shared state and not a copy, so the checks after the shut-down see the
    // handles as they are by then.
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.initialised);
    EXPECT_EQ(s.windowWidth, 320);
    EXPECT_EQ(s.windowHeight, 240);
    EXPECT_STREQ(rendererName(), "Noop");
    for (bgfx::ProgramHandle program : allPrograms(s.programs))
        EXPECT_TRUE(bgfx::isValid(program));
    // Reading the struct as an array lets the test cover a uniform added later without a change
    // here. It holds only as long as RendererUniforms consists of nothing but uniform handles.
    const auto* uniforms = reinterpret_cast<const bgfx::UniformHandle*>(&s.uniforms);
    for (std::size_t i = 0; i < sizeof(RendererUniforms) / sizeof(bgfx::UniformHandle); ++i)
        EXPECT_TRUE(bgfx::isValid(uniforms[i])) << "uniform " << i;
    EXPECT_TRUE(bgfx::isValid(s.whiteTexture));
    EXPECT_TRUE(bgfx::isValid(s.greyTexture));
    EXPECT_TRUE(bgfx::isValid(s.blackTexture));
    EXPECT_TRUE(bgfx::isValid(s.beamTarget));
    EXPECT_FALSE(bgfx::isValid(s.largeBeamTarget)) << "made on first need only";
    EXPECT_FALSE(bgfx::isValid(s.sceneTarget));
    // The stride that bgfx works out from the layout has to equal the size of the C++ struct. If
    // it were 4 bytes off, the second vertex would be read 4 bytes wrong, the third 8, and so on.
    EXPECT_EQ(s.backgroundLayout.getStride(), sizeof(BackgroundVertex));
    EXPECT_EQ(s.modelLayout.getStride(), sizeof(ModelVertex));
    EXPECT_EQ(s.overlayLayout.getStride(), sizeof(OverlayVertex));

    shutdownRenderer();
    EXPECT_FALSE(s.initialised);
    EXPECT_STREQ(rendererName(), "none");
    for (bgfx::ProgramHandle program : allPrograms(s.programs))
        EXPECT_FALSE(bgfx::isValid(program));
    // The handles must be set to invalid and not merely destroyed, because a stale index would
    // still look usable to later code.
    for (std::size_t i = 0; i < sizeof(RendererUniforms) / sizeof(bgfx::UniformHandle); ++i)
        EXPECT_FALSE(bgfx::isValid(uniforms[i])) << "uniform " << i;
    EXPECT_FALSE(bgfx::isValid(s.whiteTexture));
    EXPECT_FALSE(bgfx::isValid(s.beamTarget));
    shutdownRenderer(); // a second shut-down does nothing
}

TEST_F(RendererLifecycle, StartPutsTheVsyncSettingInForce)
{
    // The setting is made before the start, so the start itself has to put it in force; no frame
    // is drawn here.
    setVsync(true);
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    EXPECT_TRUE(rendererState().vsyncInForce);
    shutdownRenderer();
    setVsync(false);
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    EXPECT_FALSE(rendererState().vsyncInForce);
}

TEST_F(RendererLifecycle, FramesAtTheStartSizeKeepTheBackBuffersAndANewSizeOrVsyncMakesThemAnew)
{
    setVsync(false);
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    const RendererState& s = rendererState();
    // Two frames, so that neither the first after the start nor a following one at the same size
    // makes the back buffers anew.
    drawFrame(64, 48);
    drawFrame(64, 48);
    EXPECT_EQ(s.backBufferResets, 0u);
    drawFrame(80, 60);
    EXPECT_EQ(s.backBufferResets, 1u);
    EXPECT_EQ(s.windowWidth, 80);
    EXPECT_EQ(s.windowHeight, 60);
    // The new size was taken over by the frame before, so repeating it must not count again.
    drawFrame(80, 60);
    EXPECT_EQ(s.backBufferResets, 1u);
    // Changing the setting does nothing to the back buffers by itself; the next frame, still at 80
    // x 60, brings the second reset.
    setVsync(true);
    drawFrame(80, 60);
    EXPECT_EQ(s.backBufferResets, 2u);
    // A new start counts afresh.
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    // The renderer was still running when it was started again, and its count of 2 must not carry
    // over.
    EXPECT_EQ(s.backBufferResets, 0u);
    setVsync(false);
}

TEST_F(RendererLifecycle, EmptyWindowSizeDoesNotStart)
{
    // A zero in either side or a negative side has to stop the start.
    const int sizes[][2] = {{0, 240}, {320, 0}, {-320, 240}};
    for (const auto& size : sizes) {
        EXPECT_FALSE(startRenderer(bgfx::RendererType::Noop, {}, size[0], size[1]));
        EXPECT_FALSE(rendererState().initialised);
    }
    // bgfx refuses a second init while it runs, so this start also shows that the refused ones did
    // not leave it up.
    EXPECT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48)) << "bgfx was left running";
}

TEST_F(RendererLifecycle, NothingHappensBeforeTheStart)
{
    kit::TempFolder folder;
    const auto path = folder.path() / "early.bmp";
    requestScreenshot(path.string());
    EXPECT_STREQ(rendererName(), "none");
    float px = 0, py = 0;
    EXPECT_FALSE(windowToPicture(10, 10, px, py));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Without a running back end there are no caps to ask, so the fixed default is the answer.
    EXPECT_EQ(textureSideLimit(), kDefaultTextureSideLimit);
}

TEST_F(RendererLifecycle, ShutdownLeavesNoHandleAlive)
{
    // bgfx makes handles of its own, so the baseline is measured on a bare bgfx with the same back
    // end. The renderer must come back to exactly these counts.
    const HandleCounts own = bgfxOwnHandles(bgfx::RendererType::Noop, {});
    holdEveryTexture();
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    RendererState& s = rendererState();
    uploadEverything(s);
    // Made by hand because no frame here calls for it; otherwise its release would go untested.
    s.largeBeamTarget = createBeamTarget(2560, 1920);
    ASSERT_TRUE(bgfx::isValid(s.largeBeamTarget));
    bgfx::frame();
    const HandleCounts running = countHandles();
    EXPECT_GT(running.textures, own.textures);
    // These are exact numbers on purpose: six programs, 23 uniforms, and two frame buffers for the
    // small and the large beam target. A new program or uniform means raising the number here.
    EXPECT_EQ(running.programs, own.programs + 6);
    EXPECT_EQ(running.uniforms, own.uniforms + 23);
    EXPECT_EQ(running.frameBuffers, own.frameBuffers + 2);

    // The resources are released without a full shut-down, because the counts can be read only
    // while bgfx still runs.
    releaseRendererResources(s);
    bgfx::frame(); // bgfx frees destroyed handles at the frame
    EXPECT_EQ(countHandles(), own);
    for (bgfx::TextureHandle texture : heldTextures(s))
        EXPECT_FALSE(bgfx::isValid(texture));
    EXPECT_TRUE(s.modelTextureHandles.empty());
    // If the size stayed at 16, a later upload of the same size would try to update a texture that
    // no longer exists.
    EXPECT_EQ(s.picture.uploadedWidth, 0) << "the uploaded size is forgotten";
}

TEST_F(RendererLifecycle, RestartUploadsHeldPicturesWithoutSetterCalls)
{
    holdEveryTexture();
    RendererState& s = rendererState();
    HandleCounts firstCounts{};
    // The first round uploads for the first time, and the two after it show that a restart finds
    // the held pictures again.
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48)) << "start " << start;
        // From the second round on, these flags were cleared by the upload of the round before and
        // no setter was called since, so the stop and start in between must have set them.
        EXPECT_TRUE(s.picture.dirty);
        EXPECT_TRUE(s.mask.dirty);
        EXPECT_TRUE(s.modelTexturesDirty);
        EXPECT_TRUE(s.overlayAtlas.dirty);
        EXPECT_TRUE(s.effectAtlas.dirty);
        EXPECT_TRUE(s.glassMask.dirty);
        EXPECT_TRUE(s.guiAtlas.dirty);
        uploadEverything(s);
        const auto textures = heldTextures(s);
        EXPECT_EQ(textures.size(), 9u);
        for (std::size_t i = 0; i < textures.size(); ++i)
            EXPECT_TRUE(bgfx::isValid(textures[i])) << "texture " << i << " after start " << start;
        EXPECT_FALSE(s.picture.dirty);
        EXPECT_FALSE(s.guiAtlas.dirty);
        bgfx::frame();
        // The counts of the first round are the measure for the others; a handle left over from an
        // earlier start would make them grow.
        if (start == 0)
            firstCounts = countHandles();
        else
            EXPECT_EQ(countHandles(), firstCounts) << "start " << start;
        shutdownRenderer();
        // The copies in memory must survive the shut-down, as the next start has nothing else to
        // upload from. 16 x 16 pixels are 256.
        EXPECT_EQ(s.picture.basePixels.size(), 256u) << "the copies stay";
        EXPECT_EQ(s.modelTextures.size(), 2u);
        EXPECT_EQ(s.guiAtlas.pixels.size(), 256u);
    }
}

TEST_F(RendererLifecycle, PicturePairIsUpdatedInPlaceWhileItsSizeStays)
{
    const std::vector<std::uint32_t> small(8 * 8, 0xFF0000FF);
    const std::vector<std::uint32_t> large(16 * 8, 0xFF00FF00);
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    RendererState& s = rendererState();
    setPicturePair(8, 8, small, small);
    uploadPicturePair(s);
    // The handle is remembered, since its index is what tells an update in place from a new
    // texture.
    const bgfx::TextureHandle first = s.picture.baseTexture;
    ASSERT_TRUE(bgfx::isValid(first));
    EXPECT_EQ(s.picture.uploadedWidth, 8);
    bgfx::frame();
    const HandleCounts before = countHandles();

    // The same size again marks the pair as changed, but the upload should write into the textures
    // that are already there.
    setPicturePair(8, 8, small, small);
    uploadPicturePair(s);
    bgfx::frame();
    EXPECT_EQ(s.picture.baseTexture.idx, first.idx);
    EXPECT_EQ(countHandles(), before);

    // The width goes from 8 to 16, and a texture cannot change its size, so this time a new pair
    // must replace the old one.
    setPicturePair(16, 8, large, large);
    uploadPicturePair(s);
    // Destroyed handles are given back only at a frame, so without this call the old pair could
    // still be in the count.
    bgfx::frame();
    EXPECT_TRUE(bgfx::isValid(s.picture.baseTexture));
    EXPECT_EQ(s.picture.uploadedWidth, 16);
    EXPECT_EQ(s.picture.uploadedHeight, 8);
    EXPECT_EQ(countHandles(), before) << "the old pair was destroyed";

    uploadPicturePair(s); // not dirty: nothing happens
    EXPECT_EQ(s.picture.uploadedWidth, 16);
}

TEST_F(RendererLifecycle, TexturesTheBackEndCannotHoldStayAbsent)
{
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    RendererState& s = rendererState();
    // One texel more than the running back end allows. A height of 1 keeps the pixel data small.
    const int tooWide = int(bgfx::getCaps()->limits.maxTextureSize) + 1;
    const std::vector<std::uint32_t> row(std::size_t(tooWide), 0xFFFFFFFF);
    setPicturePair(tooWide, 1, row, row);
    setOverlayAtlas(tooWide, 1, row, true);
    // One good texture of 2 x 2, one with three pixels instead of four, and one with no side at
    // all. A bad entry must not keep the good one from being uploaded.
    std::vector<ModelTexture> textures(3);
    textures[0].side = 2;
    textures[0].pixels = {1, 2, 3, 4};
    textures[1].side = 2;
    textures[1].pixels = {1, 2, 3}; // short
    textures[2].side = 0;
    setModelTextures(textures);
    uploadPicturePair(s);
    uploadOverlayAtlas(s);
    uploadModelTextures(s);
    EXPECT_FALSE(bgfx::isValid(s.picture.baseTexture));
    // The flag is cleared even though no texture was made, so the same hopeless upload is not
    // tried again at each call.
    EXPECT_FALSE(s.picture.dirty);
    EXPECT_FALSE(bgfx::isValid(s.overlayAtlas.texture));
    ASSERT_EQ(s.modelTextureHandles.size(), 3u) << "one handle per texture keeps the indices";
    EXPECT_TRUE(bgfx::isValid(s.modelTextureHandles[0]));
    EXPECT_FALSE(bgfx::isValid(s.modelTextureHandles[1]));
    EXPECT_FALSE(bgfx::isValid(s.modelTextureHandles[2]));
}

TEST_F(RendererLifecycle, EmptiedAtlasLosesItsTexture)
{
    ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, {}, 64, 48));
    RendererState& s = rendererState();
    setEffectAtlas(2, 2, std::vector<std::uint32_t>(4, 0xFFFFFFFF));
    uploadEffectAtlas(s);
    EXPECT_TRUE(bgfx::isValid(s.effectAtlas.texture));
    // An atlas of size 0 x 0 without pixels counts as a change, and the upload then only takes the
    // old texture away.
    setEffectAtlas(0, 0, {});
    uploadEffectAtlas(s);
    EXPECT_FALSE(bgfx::isValid(s.effectAtlas.texture));
    EXPECT_FALSE(s.effectAtlas.dirty);
}

using VulkanLifecycle = rendertest::VulkanRendererTest;

TEST_F(VulkanLifecycle, StartsRestartsAndReleasesEverything)
{
    // The baseline is measured on the same window that the renderer gets afterwards, and bgfx is
    // down again before the first start.
    const HandleCounts own = bgfxOwnHandles(bgfx::RendererType::Vulkan, window.handle());
    holdEveryTexture();
    RendererState& s = rendererState();
    for (int start = 0; start < 2; ++start) {
        ASSERT_TRUE(startVulkan()) << "start " << start;
        EXPECT_STREQ(rendererName(), "Vulkan");
        // The back end's own limit while it runs.
        EXPECT_EQ(textureSideLimit(), static_cast<int>(bgfx::getCaps()->limits.maxTextureSize));
        // Vulkan requires every implementation to support 2D images of at least 4096 a side.
        EXPECT_GE(textureSideLimit(), 4096);
        uploadEverything(s);
        for (bgfx::TextureHandle texture : heldTextures(s))
            EXPECT_TRUE(bgfx::isValid(texture)) << "start " << start;
        bgfx::frame();
        // Released ahead of the shut-down so that the counts can still be compared while bgfx
        // runs. shutdownRenderer then meets handles that are already invalid and has to cope with
        // that.
        releaseRendererResources(s);
        bgfx::frame();
        EXPECT_EQ(countHandles(), own) << "start " << start;
        shutdownRenderer();
        EXPECT_FALSE(s.initialised);
        EXPECT_EQ(textureSideLimit(), kDefaultTextureSideLimit);
    }
}

TEST_F(VulkanLifecycle, ScreenshotOfTheBackBufferArrivesAsBmp)
{
    ASSERT_TRUE(startVulkan());
    kit::TempFolder folder;
    const auto path = folder.path() / "shot.bmp";
    const auto view = static_cast<bgfx::ViewId>(RenderView::Picture);
    rendertest::Picture picture;
    ASSERT_TRUE(rendertest::captureFrames(
        path,
        [&] {
            // bgfx reads the colour as red, green, blue, alpha from the top byte down, so
            // 0x3366CCFF is 33, 66, CC with full alpha, the order rgb() is compared in below.
            bgfx::setViewClear(view, BGFX_CLEAR_COLOR, 0x3366CCFF);
            bgfx::setViewRect(view, 0, 0, 64, 48);
            // Nothing is drawn into the view, and bgfx skips a view without a submission, so the
            // touch is what makes the clear happen.
            bgfx::touch(view);
        },
        picture));
    EXPECT_EQ(picture.width, 64u);
    EXPECT_EQ(picture.height, 48u);
    const std::array<int, 3> blue = {0x33, 0x66, 0xCC};
    EXPECT_EQ(picture.rgb(0, 0), blue);
    // The corner opposite to the first one, so that the clear is known to reach over the whole 64
    // x 48 picture.
    EXPECT_EQ(picture.rgb(63, 47), blue);
    // Alpha is the fourth byte of each pixel, so the walk starts at 3 and goes on in steps of 4.
    for (std::size_t i = 3; i < picture.bgra.size(); i += 4)
        ASSERT_EQ(picture.bgra[i], 0xFF);
}

// A Vulkan start without a Vulkan driver fails, and bgfx is shut down again although it started on
// a back end of its own choice. It runs in a process of its own: bgfx gives up on a back end for
// the rest of the process once it failed to start.
TEST(RendererLifecycleDeathTest, FailedStartLeavesNothingRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!rendertest::NoVulkanDriver::canHide())
        GTEST_SKIP() << "Wine's Vulkan driver can be hidden only from the start of the test program";
    // A named object, so that it lives until EXPECT_EXIT is done. The child is started inside that
    // statement.
    const rendertest::NoVulkanDriver noDriver;
    // The child hands its three results back through its exit code and a line on stderr. The Noop
    // start succeeds only if the failed Vulkan start has shut bgfx down again, which is why it is
    // part of the check.
    EXPECT_EXIT(
        {
            rendertest::TestWindow window(64, 48);
            const bool started = startRenderer(bgfx::RendererType::Vulkan, window.handle(), 64, 48);
            const bool flagged = rendererState().initialised;
            const bool restarted = startRenderer(bgfx::RendererType::Noop, {}, 64, 48);
            shutdownRenderer();
            std::fprintf(stderr, "started %d flagged %d restarted %d\n", started, flagged, restarted);
            // Without the leak report: the drivers bgfx tried on its own keep memory to the end.
            std::fflush(stderr);
            std::_Exit(!started && !flagged && restarted ? 0 : 1);
        },
        testing::ExitedWithCode(0), "started 0 flagged 0 restarted 1");
}

} // namespace
