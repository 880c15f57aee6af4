#pragma once
// Private to the renderer: its module state, `RendererState`, and the steps that the start, the
// frame drawing and the tests share. Game code includes render/renderer.h only.
//
// The state has three kinds of members. Copies of what the setters handed in (lists, pictures,
// lights, settings) live for the whole run, so that a restart of bgfx can upload them again.
// Dirty flags say which of the held pixel copies must become textures at the next frame. GPU
// resources (bgfx handles, invalid when absent) live from `initRenderer` to `shutdownRenderer`.
#include <bgfx/bgfx.h>

#include <array>
#include <cstdint>
#include <vector>

#include "app/platform.h"
#include "render/renderer.h"

namespace duskward {

using Float4 = std::array<float, 4>;

// Pixels that the renderer keeps and uploads as one texture when dirty.
template <typename Pixel>
struct HeldTexture {
    std::vector<Pixel> pixels; // width x height, rows top to bottom; empty = no texture
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool dirty = false;
    bgfx::TextureHandle texture = BGFX_INVALID_HANDLE;
};

// The two layers of the current background.
struct PicturePair {
    std::vector<std::uint32_t> basePixels;       // the picture unlit, bound as s_dark
    std::vector<std::uint32_t> flashlightPixels; // the same picture lit by the flashlight, bound as s_lit
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool dirty = false;
    bgfx::TextureHandle baseTexture = BGFX_INVALID_HANDLE;
    bgfx::TextureHandle flashlightTexture = BGFX_INVALID_HANDLE;
    std::int32_t uploadedWidth = 0;
    std::int32_t uploadedHeight = 0;
};

// The six programs of render/shaders/.
struct RendererPrograms {
    bgfx::ProgramHandle picture = BGFX_INVALID_HANDLE;
    bgfx::ProgramHandle foreground = BGFX_INVALID_HANDLE;
    bgfx::ProgramHandle model = BGFX_INVALID_HANDLE;
    bgfx::ProgramHandle overlay = BGFX_INVALID_HANDLE;
    bgfx::ProgramHandle beam = BGFX_INVALID_HANDLE;
    bgfx::ProgramHandle shadow = BGFX_INVALID_HANDLE; // may be missing: soft shadows become hard
};

// Uniforms and samplers, named as in the shaders. Every uniform is a four-float vector;
// u_pointPlace and u_pointColour are arrays of four.
struct RendererUniforms {
    bgfx::UniformHandle u_camera = BGFX_INVALID_HANDLE;     // projection scales, depth mapping
    bgfx::UniformHandle u_shake = BGFX_INVALID_HANDLE;      // clip-space shake
    bgfx::UniformHandle u_light = BGFX_INVALID_HANDLE;      // w = light level
    bgfx::UniformHandle u_frame = BGFX_INVALID_HANDLE;      // picture viewport in render pixels
    bgfx::UniformHandle u_highlight = BGFX_INVALID_HANDLE;  // debug tint, smooth mask, second group
    bgfx::UniformHandle u_spotPlace = BGFX_INVALID_HANDLE;  // place, on
    bgfx::UniformHandle u_spotAim = BGFX_INVALID_HANDLE;    // direction, range
    bgfx::UniformHandle u_spotColour = BGFX_INVALID_HANDLE; // colour, cone
    bgfx::UniformHandle u_pointPlace = BGFX_INVALID_HANDLE; // [4] place, radius squared
    bgfx::UniformHandle u_pointColour = BGFX_INVALID_HANDLE; // [4] colour, present
    bgfx::UniformHandle u_glass = BGFX_INVALID_HANDLE;      // glass rectangle origin and 1 / size
    bgfx::UniformHandle u_ambient = BGFX_INVALID_HANDLE;    // ambient colour, additive
    bgfx::UniformHandle u_look = BGFX_INVALID_HANDLE;       // fixed colour, alpha
    bgfx::UniformHandle u_shadow = BGFX_INVALID_HANDLE;     // blur step, composite flag
    bgfx::UniformHandle u_shadowDark = BGFX_INVALID_HANDLE; // darkness of volume and flat shadows

    bgfx::UniformHandle s_dark = BGFX_INVALID_HANDLE;    // stage 0 of picture and foreground
    bgfx::UniformHandle s_lit = BGFX_INVALID_HANDLE;     // stage 1 of picture and foreground
    bgfx::UniformHandle s_beam = BGFX_INVALID_HANDLE;    // stage 2 of picture, 3 of foreground
    bgfx::UniformHandle s_mask = BGFX_INVALID_HANDLE;    // stage 2 of foreground and beam
    bgfx::UniformHandle s_texture = BGFX_INVALID_HANDLE; // stage 0 of model
    bgfx::UniformHandle s_glass = BGFX_INVALID_HANDLE;   // stage 1 of model
    bgfx::UniformHandle s_overlay = BGFX_INVALID_HANDLE; // stage 0 of overlay
    bgfx::UniformHandle s_shadow = BGFX_INVALID_HANDLE;  // stage 0 of shadow
};

// What the last frame did: draws submitted per view, and draws skipped because bgfx's transient
// buffers had no room for them. Tests and benchmarks read it.
struct FrameStats {
    std::array<std::uint32_t, 8> draws{};
    std::uint32_t skippedForRoom = 0;
};

struct RendererState {
    // Status.
    bool initialised = false;
    std::int32_t windowWidth = 0; // the size given to the start, then the last one given to drawFrame
    std::int32_t windowHeight = 0;
    bool vsyncInForce = false; // the vsync flag bgfx runs with
    std::uint32_t backBufferResets = 0; // since the start: frames that made the back buffers anew

    // Settings.
    bool vsync = false;
    bool softShadows = false;
    std::int32_t multisampleCount = 0;
    std::int32_t renderHeightSetting = 0; // 0 = the window's height
    std::int32_t frameRateSetting = 0;

    // Frame values.
    float focalLength = 0; // 0 = no 3D this frame
    float lightLevel = 1;
    bool highlight = false;
    float cinemaBars = 0; // 480-line units
    float shakeX = 0;     // picture units
    float shakeY = 0;
    float blackFade = 0;
    float whiteFade = 0;

    // Lights, kept as the quadruples the shaders take.
    Float4 spotPlace{0, 0, 0, 0};         // place, on
    Float4 spotAim{0, 0, 0, 625};         // direction, range
    Float4 spotColour{1, 1, 1, 10000};    // colour, cone
    std::array<Float4, 4> pointPlace{{{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}}}; // place, radius squared
    std::array<Float4, 4> pointColour{};  // colour, present
    bool anyPointLight = false;
    Float3 ambient{};
    bool glassEnabled = false;
    Float4 glassRect{}; // x, y, width, height in picture space
    Float3 glassLampPlace{};
    Float3 glassLampDirection{0, 1, 0};

    // Background.
    std::vector<BackgroundVertex> backgroundVertices;
    std::vector<std::uint32_t> backgroundIndices; // the whole list
    std::vector<std::uint32_t> firstIndexGroup;   // its first n indices
    std::vector<std::uint32_t> secondIndexGroup;  // the rest
    HeldTexture<std::uint8_t> mask;               // R8, point-sampled unless smoothMask
    bool smoothMask = false;
    PicturePair picture;

    // Models.
    std::vector<ModelVertex> modelVertices;
    std::vector<ModelPart> modelParts;
    std::vector<ModelTexture> modelTextures;
    bool modelTexturesDirty = false;
    std::vector<bgfx::TextureHandle> modelTextureHandles; // one per ModelTexture once uploaded

    // 2D and effects.
    std::vector<OverlayQuad> overlayQuads;
    std::vector<OverlayQuad> effectQuads;
    std::vector<SpriteQuad> sprites;
    std::vector<ScreenPrimitive> screenPrimitives;
    std::vector<float> shadowVolumes;  // view space, x y z per vertex, three vertices per triangle
    std::vector<float> shadowPolygons; // picture space, x y per vertex, three vertices per triangle
    float shadowStrength = 0;
    HeldTexture<std::uint32_t> overlayAtlas; // point-sampled unless overlayAtlasSmooth
    bool overlayAtlasSmooth = false;
    HeldTexture<std::uint32_t> effectAtlas;
    HeldTexture<std::uint8_t> glassMask;
    HeldTexture<std::uint32_t> guiAtlas;

    // GUI layer.
    std::vector<GuiVertex> guiVertices;
    std::vector<std::uint32_t> guiIndices;
    std::vector<GuiDrawCommand> guiCommands;

    // GPU resources.
    RendererPrograms programs;
    RendererUniforms uniforms;
    bgfx::TextureHandle whiteTexture = BGFX_INVALID_HANDLE; // 1 x 1 FF FF FF FF
    bgfx::TextureHandle greyTexture = BGFX_INVALID_HANDLE;  // 1 x 1 B0 B0 B0 FF, missing model textures
    bgfx::TextureHandle blackTexture = BGFX_INVALID_HANDLE; // 1 x 1 00 00 00 FF, light map without a beam pass
    bgfx::FrameBufferHandle beamTarget = BGFX_INVALID_HANDLE;      // 640 x 480 RGBA8 + D24S8
    bgfx::FrameBufferHandle largeBeamTarget = BGFX_INVALID_HANDLE; // 2560 x 1920, made on first need
    bgfx::FrameBufferHandle sceneTarget = BGFX_INVALID_HANDLE;
    std::int32_t sceneTargetWidth = 0;
    std::int32_t sceneTargetHeight = 0;
    std::uint64_t sceneTargetMultisample = 0; // the BGFX_TEXTURE_RT_MSAA_* flags it was made with
    std::array<bgfx::FrameBufferHandle, 3> shadowTargets{
        {BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE, BGFX_INVALID_HANDLE}};
    std::int32_t shadowTargetWidth = 0;
    std::int32_t shadowTargetHeight = 0;
    std::int32_t renderWidth = 0; // of the current frame
    std::int32_t renderHeight = 0;
    bgfx::VertexLayout backgroundLayout; // position 3 floats, texture coordinate 0 as 2 floats
    bgfx::VertexLayout modelLayout;      // position, normal, texture coordinates 0 (2) and 1 (3)
    bgfx::VertexLayout overlayLayout;    // position 3 floats, texture coordinate 0, colour 4 u8 normalised

    // Frame bookkeeping.
    FrameStats lastFrame;
    std::uint32_t noRoomLogged = 0; // kinds of draw already logged as skipped for lack of room (one bit each)
};

// The module state; one for the whole run.
RendererState& rendererState();

// The bgfx back end of a renderer choice on this system.
bgfx::RendererType::Enum rendererTypeForChoice(int choice);

// The start of `initRenderer` on an explicit back end and window (tests start bgfx's no-op back
// end this way). False, with nothing left running, when bgfx cannot start that very back end or a
// required program is missing.
bool startRenderer(bgfx::RendererType::Enum type, const NativeWindowHandle& window, int width, int height);

// A light-map target: an RGBA8 colour texture with clamped addressing and a write-only D24S8
// depth-stencil, both owned by the frame buffer. Invalid when either cannot be made.
bgfx::FrameBufferHandle createBeamTarget(std::uint16_t width, std::uint16_t height);

// Destroys a bgfx handle when it is valid and leaves it invalid, so that a second call does nothing.
template <typename Handle>
void destroyHandle(Handle& handle)
{
    if (bgfx::isValid(handle))
        bgfx::destroy(handle);
    handle = BGFX_INVALID_HANDLE;
}

// Destroys every GPU resource that the module made and invalidates the handles, without shutting
// bgfx down (the first half of `shutdownRenderer`).
void releaseRendererResources(RendererState& state);

// The alpha that the model program receives for a blend value; 1 outside Average and AddQuarter.
float blendModeAlpha(std::int32_t blend);

// Whether bgfx can take a texture of that size in one upload: each side at most `limit` (the back
// end's) and 16 bits, and its bytes counted in 32 bits.
bool textureSizeFitsLimit(int width, int height, int bytesPerPixel, int limit);

// Uploads of the held pixel copies, each only when its dirty flag is set; the flag is cleared.
// A copy that is empty, or larger than the back end's texture limit, leaves its texture absent.
// The uploads reference the held pixels without copying them: bgfx, in its single-threaded mode,
// reads them during the next bgfx::frame, which drawFrame calls before any setter can run again.
void uploadPicturePair(RendererState& state); // updated in place while the size stays the same
void uploadMask(RendererState& state);
void uploadModelTextures(RendererState& state); // a texture whose pixels are short stays absent
void uploadOverlayAtlas(RendererState& state);
void uploadEffectAtlas(RendererState& state);
void uploadGlassMask(RendererState& state);
void uploadGuiAtlas(RendererState& state);

} // namespace duskward
