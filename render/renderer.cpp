// The renderer's lifecycle: start, shut-down and switch of the bgfx back end, and the queries and
// helpers that do not draw.
#include "render/renderer.h"

#include <bgfx/platform.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/platform.h"
#include "render/renderer_callback.h"
#include "render/renderer_state.h"
#include "render/shader_programs.h"

namespace duskward {
namespace {

// Starts, stops and swaps the bgfx back end around one shared state object, and answers questions
// that need only that state. A start resolves the choice to a back end, initialises bgfx,
// configures views, builds layouts and GPU resources, then marks the kept copies for upload; only
// then are the required programs checked. A stop releases the handles before bgfx itself goes
// down. Switching is a stop followed by up to two starts. The `initialised` flag is what each path
// consults, so it must be true exactly while bgfx runs.
RendererState g_state;
// bgfx keeps the pointer to this object for as long as it runs, so it needs static lifetime rather
// than a place on the stack of `startRenderer`.
RendererCallback g_callback;

constexpr std::uint16_t kBeamTargetWidth = 640;
constexpr std::uint16_t kBeamTargetHeight = 480;
constexpr std::uint32_t kOpaqueBlack = 0x000000FF; // bgfx clear colours are RGBA, red in the top byte
constexpr std::uint32_t kTransparentBlack = 0x00000000;

// Uniforms and samplers of the shaders, all made at the start.
struct UniformSpec {
    const char* name;
    bgfx::UniformType::Enum type;
    std::uint16_t count;
    // Pointer to the handle's member, so that one table drives both creation and release and the
    // two cannot drift apart.
    bgfx::UniformHandle RendererUniforms::*member;
};

// The count is the array length in the shader: the two point-light uniforms hold four vectors
// each, one per light, the rest a single value.
constexpr std::array<UniformSpec, 23> kUniforms = {{
    {"u_camera", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_camera},
    {"u_shake", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_shake},
    {"u_light", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_light},
    {"u_frame", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_frame},
    {"u_highlight", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_highlight},
    {"u_spotPlace", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_spotPlace},
    {"u_spotAim", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_spotAim},
    {"u_spotColour", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_spotColour},
    {"u_pointPlace", bgfx::UniformType::Vec4, 4, &RendererUniforms::u_pointPlace},
    {"u_pointColour", bgfx::UniformType::Vec4, 4, &RendererUniforms::u_pointColour},
    {"u_glass", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_glass},
    {"u_ambient", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_ambient},
    {"u_look", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_look},
    {"u_shadow", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_shadow},
    {"u_shadowDark", bgfx::UniformType::Vec4, 1, &RendererUniforms::u_shadowDark},
    {"s_dark", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_dark},
    {"s_lit", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_lit},
    {"s_beam", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_beam},
    {"s_mask", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_mask},
    {"s_texture", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_texture},
    {"s_glass", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_glass},
    {"s_overlay", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_overlay},
    {"s_shadow", bgfx::UniformType::Sampler, 1, &RendererUniforms::s_shadow},
}};
// Compares sizes only: a new member without a row stops the build, but a row that names the wrong
// member does not, so each row must name a different one.
static_assert(kUniforms.size() * sizeof(bgfx::UniformHandle) == sizeof(RendererUniforms),
              "every uniform of RendererUniforms has a row");

// Clears and modes of the views. Views 2 and 3 (the blur) keep bgfx's defaults.
struct ViewSetup {
    RenderView view;
    std::uint16_t clear;
    std::uint32_t colour;
    bool sequential;
};

constexpr ViewSetup kPictureView{RenderView::Picture, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL,
                                 kOpaqueBlack, true};
// Without the colour flag the clear colour has no effect, so what the Picture view drew stays and
// the scene is drawn over it with fresh depth.
constexpr ViewSetup kSceneView{RenderView::Scene, BGFX_CLEAR_DEPTH, kOpaqueBlack, true};
constexpr ViewSetup kPresentView{RenderView::Present, BGFX_CLEAR_COLOR, kOpaqueBlack, false};
constexpr ViewSetup kGuiView{RenderView::Gui, BGFX_CLEAR_NONE, kOpaqueBlack, true};
constexpr ViewSetup kBeamView{RenderView::Beam, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, kOpaqueBlack, true};
// Alpha starts at 0 here, unlike in the other views, whose clear value is opaque.
constexpr ViewSetup kShadowMaskView{RenderView::ShadowMask, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL,
                                    kTransparentBlack, true};

// The alpha of the model program for blends 0..3.
constexpr std::array<float, 4> kBlendAlpha = {127.0f / 255.0f, 1.0f, 1.0f, 63.0f / 255.0f};

// Sequential keeps draws in the order they are submitted, which blending and stencil steps depend
// on; Default lets bgfx sort them to save state changes. The settings last from frame to frame but
// not across a bgfx shutdown, so each start applies them again.
void setUpView(const ViewSetup& setup)
{
    const auto id = static_cast<bgfx::ViewId>(setup.view);
    bgfx::setViewClear(id, setup.clear, setup.colour, 1.0f, 0);
    bgfx::setViewMode(id, setup.sequential ? bgfx::ViewMode::Sequential : bgfx::ViewMode::Default);
}

void buildVertexLayouts(RendererState& s)
{
    s.backgroundLayout.begin()
        .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
        .end();
    // 3 + 3 + 2 + 3 floats make 44 bytes, the size of ModelVertex, in the order of its fields.
    // TexCoord1 carries the light colour, not a second texture coordinate. A change to the struct
    // must be made here too.
    s.modelLayout.begin()
        .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::Normal, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord1, 3, bgfx::AttribType::Float)
        .end();
    // 12 + 8 + 4 bytes match OverlayVertex. The final `true` normalises the colour, so a byte of
    // 255 reaches the shader as 1.0.
    s.overlayLayout.begin()
        .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
        .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
        .end();
}

// Makes a single opaque pixel. `bgfx::copy` is needed because bgfx reads the data after this
// function has returned, when the local array is gone.
bgfx::TextureHandle createPlainTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    const std::array<std::uint8_t, 4> pixel = {r, g, b, 0xFF};
    return bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, 0,
                                 bgfx::copy(pixel.data(), static_cast<std::uint32_t>(pixel.size())));
}

// Creates everything that does not depend on window size or game data. Failures are not reported
// from here: an invalid program handle is stored like any other and found by
// `requiredProgramsValid` afterwards.
void createResources(RendererState& s)
{
    RendererPrograms& p = s.programs;
    p.picture = createProgramByName("picture");
    p.foreground = createProgramByName("foreground");
    p.model = createProgramByName("model");
    p.overlay = createProgramByName("overlay");
    for (const UniformSpec& spec : kUniforms)
        s.uniforms.*spec.member = bgfx::createUniform(spec.name, spec.type, spec.count);
    s.whiteTexture = createPlainTexture(0xFF, 0xFF, 0xFF);
    s.greyTexture = createPlainTexture(0xB0, 0xB0, 0xB0);

    p.beam = createProgramByName("beam");
    s.blackTexture = createPlainTexture(0x00, 0x00, 0x00);
    s.beamTarget = createBeamTarget(kBeamTargetWidth, kBeamTargetHeight);
    setUpView(kBeamView);

    p.shadow = createProgramByName("shadow");
    setUpView(kShadowMaskView);
}

// A new bgfx instance holds no textures, so what was uploaded to the previous one must go up
// again. The picture is marked only when it has pixels; before the first picture there is nothing
// to send.
void markHeldTexturesDirty(RendererState& s)
{
    s.picture.dirty = !s.picture.basePixels.empty();
    s.mask.dirty = true;
    s.modelTexturesDirty = true;
    s.overlayAtlas.dirty = true;
    s.effectAtlas.dirty = true;
    s.glassMask.dirty = true;
    s.guiAtlas.dirty = true;
}

// The shadow program is deliberately absent from the test: without it the renderer still starts.
bool requiredProgramsValid(const RendererPrograms& p)
{
    return bgfx::isValid(p.picture) && bgfx::isValid(p.foreground) && bgfx::isValid(p.model) &&
           bgfx::isValid(p.overlay) && bgfx::isValid(p.beam);
}

} // namespace

RendererState& rendererState()
{
    return g_state;
}

bgfx::RendererType::Enum rendererTypeForChoice(int choice)
{
    // Direct3D needs its shader binaries, which only a Windows build made with a working HLSL
    // compiler has (DUSKWARD_DX_SHADERS); every other build draws with Vulkan whatever the choice.
#if defined(_WIN32)
    if constexpr (DUSKWARD_HAS_DX_SHADERS != 0) {
        switch (choice) {
        case 2:
            return bgfx::RendererType::Direct3D12;
        case 3:
            return bgfx::RendererType::Vulkan;
        default:
            return bgfx::RendererType::Direct3D11;
        }
    }
#endif
    (void)choice;
    return bgfx::RendererType::Vulkan;
}

bgfx::FrameBufferHandle createBeamTarget(std::uint16_t width, std::uint16_t height)
{
    // The colour texture can be sampled later and clamps at its edges, so lookups there do not
    // wrap to the opposite side. The depth-stencil texture is write-only: it serves the drawing
    // and is not read by a shader.
    std::array<bgfx::TextureHandle, 2> textures = {
        bgfx::createTexture2D(width, height, false, 1, bgfx::TextureFormat::RGBA8,
                              BGFX_TEXTURE_RT | BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP),
        bgfx::createTexture2D(width, height, false, 1, bgfx::TextureFormat::D24S8, BGFX_TEXTURE_RT_WRITE_ONLY),
    };
    // No frame buffer takes ownership on this path, so a texture that did get created has to be
    // released by hand.
    if (!bgfx::isValid(textures[0]) || !bgfx::isValid(textures[1])) {
        destroyHandle(textures[0]);
        destroyHandle(textures[1]);
        return BGFX_INVALID_HANDLE;
    }
    // The last argument hands both textures to the frame buffer. Destroying the frame buffer frees
    // them, so they must not be destroyed separately.
    return bgfx::createFrameBuffer(static_cast<std::uint8_t>(textures.size()), textures.data(), true);
}

// Starts exactly the given back end or returns false with nothing running. The settings and lists
// in the state are read, not reset, so they carry over from an earlier run.
bool startRenderer(bgfx::RendererType::Enum type, const NativeWindowHandle& window, int width, int height)
{
    RendererState& s = g_state;
    // Runs before the size check, so a call with a width or height below 1 also stops a running
    // renderer.
    if (s.initialised)
        shutdownRenderer();
    if (width < 1 || height < 1)
        return false;

    bgfx::renderFrame(); // before init: bgfx renders on this thread, inside bgfx::frame
    bgfx::Init init;
    init.type = type;
    init.platformData.nwh = window.window;
    init.platformData.ndt = window.display;
    init.platformData.type =
        window.wayland ? bgfx::NativeWindowHandleType::Wayland : bgfx::NativeWindowHandleType::Default;
    init.resolution.width = static_cast<std::uint32_t>(width);
    init.resolution.height = static_cast<std::uint32_t>(height);
    init.resolution.reset = s.vsync ? BGFX_RESET_VSYNC : BGFX_RESET_NONE;
    init.callback = &g_callback;
    if (!bgfx::init(init))
        return false;
    // bgfx quietly tries other back ends when the asked one fails; that one did not start.
    if (bgfx::getRendererType() != type) {
        bgfx::shutdown();
        return false;
    }

    // Set before the resources are made: `shutdownRenderer` returns at once while this is false,
    // and the failure path below relies on it to release them and stop bgfx.
    s.initialised = true;
    s.windowWidth = width;
    s.windowHeight = height;
    // Remembers the setting that the reset flags above were built from, since `s.vsync` may change
    // while running.
    s.vsyncInForce = s.vsync;
    s.backBufferResets = 0;
    setUpView(kPictureView);
    setUpView(kSceneView);
    setUpView(kPresentView);
    setUpView(kGuiView);
    buildVertexLayouts(s);
    createResources(s);
    markHeldTexturesDirty(s);
    if (!requiredProgramsValid(s.programs)) {
        shutdownRenderer();
        return false;
    }
    return true;
}

bool initRenderer(int choice, int width, int height)
{
    return startRenderer(rendererTypeForChoice(choice), getNativeWindowHandle(), width, height);
}

// Must run while bgfx is still up. It drops GPU handles and the sizes that describe them, but
// leaves the CPU copies of pixels and lists alone, which is what allows a later start to upload
// them again.
void releaseRendererResources(RendererState& s)
{
    destroyHandle(s.picture.baseTexture);
    destroyHandle(s.picture.flashlightTexture);
    s.picture.uploadedWidth = 0;
    s.picture.uploadedHeight = 0;
    destroyHandle(s.mask.texture);
    for (const UniformSpec& spec : kUniforms)
        destroyHandle(s.uniforms.*spec.member);
    destroyHandle(s.programs.picture);
    destroyHandle(s.programs.foreground);
    destroyHandle(s.programs.model);
    destroyHandle(s.programs.overlay);
    destroyHandle(s.programs.beam);
    destroyHandle(s.programs.shadow);
    destroyHandle(s.sceneTarget);
    // These describe the target just destroyed; kept, they would claim a size and sample count for
    // a target that no longer exists.
    s.sceneTargetWidth = 0;
    s.sceneTargetHeight = 0;
    s.sceneTargetMultisample = 0;
    destroyHandle(s.beamTarget);
    destroyHandle(s.largeBeamTarget);
    for (bgfx::FrameBufferHandle& target : s.shadowTargets)
        destroyHandle(target);
    s.shadowTargetWidth = 0;
    s.shadowTargetHeight = 0;
    destroyHandle(s.whiteTexture);
    destroyHandle(s.greyTexture);
    destroyHandle(s.blackTexture);
    destroyHandle(s.overlayAtlas.texture);
    destroyHandle(s.effectAtlas.texture);
    destroyHandle(s.glassMask.texture);
    destroyHandle(s.guiAtlas.texture);
    // The handles are plain numbers, so clearing the vector alone would leak the textures on the
    // GPU.
    for (bgfx::TextureHandle& texture : s.modelTextureHandles)
        destroyHandle(texture);
    s.modelTextureHandles.clear();
}

// Harmless to call twice, which `switchRenderer` and `startRenderer` rely on. Handles belong to
// the running bgfx instance, hence release first and shutdown second.
void shutdownRenderer()
{
    RendererState& s = g_state;
    if (!s.initialised)
        return;
    releaseRendererResources(s);
    bgfx::shutdown();
    s.initialised = false;
}

int nextRendererChoice(int choice)
{
    switch (choice) {
    // 0 counts as 1 because both start Direct3D 11; going from 0 to 1 would restart the same back
    // end.
    case 0:
    case 1:
        return 2;
    case 2:
        return 3;
    default:
        return 1;
    }
}

int parseRendererName(std::string_view text)
{
    if (text == "d3d11")
        return 1;
    if (text == "d3d12")
        return 2;
    if (text == "vulkan")
        return 3;
    return 0;
}

const char* rendererName()
{
    if (!g_state.initialised)
        return "none";
    return bgfx::getRendererName(bgfx::getRendererType());
}

int textureSideLimit()
{
    // The capabilities are filled in by `bgfx::init`, so they are asked for only while running.
    const bgfx::Caps* caps = g_state.initialised ? bgfx::getCaps() : nullptr;
    if (caps == nullptr || caps->limits.maxTextureSize == 0)
        return kDefaultTextureSideLimit;
    // The limit is unsigned; capping it first keeps the conversion to int from overflowing.
    return static_cast<int>(std::min<std::uint32_t>(caps->limits.maxTextureSize, INT32_MAX));
}

void requestScreenshot(const std::string& path)
{
    // The invalid frame buffer handle is bgfx's way of naming the main window's back buffer.
    if (g_state.initialised)
        bgfx::requestScreenShot(BGFX_INVALID_HANDLE, path.c_str());
}

// `choice` changes before the attempt and ends at 1 on both FellBack and Failed. For example, 2
// becomes 3; if Vulkan fails, the user is told and 1 is tried. From 3 the next choice is already
// 1, so a failure there simply tries 1 a second time.
RendererSwitchResult switchRenderer(int& choice, int width, int height, const RendererMessageFn& showMessage)
{
    shutdownRenderer();
    choice = nextRendererChoice(choice);
    if (initRenderer(choice, width, height))
        return RendererSwitchResult::Switched;
    // The callback may be empty, and calling an empty std::function throws.
    if (showMessage)
        showMessage(kRendererMessageTitle, kRendererFallbackMessage);
    shutdownRenderer();
    choice = 1;
    if (initRenderer(choice, width, height))
        return RendererSwitchResult::FellBack;
    if (showMessage)
        showMessage(kRendererMessageTitle, kRendererStartFailedMessage);
    return RendererSwitchResult::Failed;
}

bool windowToPicture(float windowX, float windowY, float& pictureX, float& pictureY)
{
    const int w = g_state.windowWidth;
    const int h = g_state.windowHeight;
    // Leaves both outputs untouched, unlike a point that merely falls in the bars.
    if (w <= 0 || h <= 0)
        return false;
    const double width = w;
    const double height = h;
    const double aspect = width / height;
    double sx = 1.0;
    double sy = 1.0;
    // sx and sy are the shares of the window the picture covers. At 1920 x 1080 the aspect is
    // 1.778, so sx is 0.75: a picture 1440 wide between bars of 240. At 1000 x 1000, sy is 0.75,
    // leaving bars of 125 above and below.
    if (aspect > 4.0 / 3.0)
        sx = (4.0 / 3.0) / aspect;
    else
        sy = aspect / (4.0 / 3.0);
    // Subtracts the bar, then divides by the picture's width. At 1920 x 1080, window x 960 gives
    // (960 - 240) / 1440 = 0.5, and x 0 gives about -0.167, outside the picture.
    const double x = (windowX - (1.0 - sx) * 0.5 * width) / (width * sx);
    const double y = (windowY - (1.0 - sy) * 0.5 * height) / (height * sy);
    pictureX = static_cast<float>(x);
    pictureY = static_cast<float>(y);
    return x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0;
}

BeamShape flashlightBeamShape(std::uint8_t modeBits)
{
    BeamShape shape;
    shape.range = (modeBits & 2) != 0 ? 1875.0f : 625.0f;
    // The smaller number is the narrower beam: on `spotFactor`'s scale, light ends before q
    // reaches about 35 for 1250 and 100 for 10000.
    shape.cone = (modeBits & 1) != 0 ? 1250.0f : 10000.0f;
    return shape;
}

float spotFactor(const Float3& place, const Float3& direction, const Float3& point, const BeamShape& shape)
{
    const float dx = point.x - place.x;
    const float dy = point.y - place.y;
    const float dz = point.z - place.z;
    // Distance along the beam's axis. This is a true length only if `direction` is a unit vector;
    // it is not normalised here.
    const float h = direction.x * dx + direction.y * dy + direction.z * dz;
    // Written as negated comparisons so that a NaN distance also gives 0. Past this line h is
    // above 25, so the division below cannot be by zero.
    if (!(h > 25.0f) || !(h < shape.range))
        return 0.0f;
    // Removes the part along the axis; what remains is the offset sideways from it, whose length
    // is r.
    const float ox = dx - direction.x * h;
    const float oy = dy - direction.y * h;
    const float oz = dz - direction.z * h;
    const float r = std::sqrt(ox * ox + oy * oy + oz * oz);
    // Sideways offset relative to depth, so points on one ray from the lamp share the same q and
    // the lit area widens with distance.
    const float q = r * 128.0f / h;
    // Losses from angle and distance add up. With range 625 and cone 10000, a point on the axis at
    // h 500 gets 2 * (1 - 0.8) = 0.4; moved 100 sideways, q is 25.6 and the result about 0.27. The
    // factor 2 keeps full strength until the losses exceed one half, on the axis up to h 312.5.
    const float factor = 2.0f * (1.0f - q * q / shape.cone - h / shape.range);
    return factor > 0.0f ? std::min(factor, 1.0f) : 0.0f;
}

float blendModeAlpha(std::int32_t blend)
{
    // Catches Opaque (-1) before the cast, which would turn it into a huge index. Unknown values
    // count as fully opaque too.
    if (blend < 0 || blend >= static_cast<std::int32_t>(kBlendAlpha.size()))
        return 1.0f;
    return kBlendAlpha[static_cast<std::size_t>(blend)];
}

} // namespace duskward
