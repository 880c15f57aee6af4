#pragma once
// Private to the renderer: the plan of one frame, worked out from the module state before any
// drawing, in plain code that needs no GPU.
//
// A frame draws the 640 x 480 picture space into a render area of w x h pixels: the window's back
// buffer, or a scene target of another height or with multisampling that the last pass stretches
// over the window. The picture keeps its 4:3 shape inside the render area (the letterbox); the
// plan holds that shape, the sizes of the targets, the uniform values of the frame, which passes
// run, and the render states and stencil settings of the draws. The drawing code (frame_drawing.cpp,
// layers_2d.cpp) only turns the plan into bgfx calls.
#include <bgfx/bgfx.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "render/renderer_state.h"

namespace duskward {

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PixelRect&) const = default;
};

// The 4:3 picture inside a render area.
struct Letterbox {
    float sx = 1; // share of the render width that the picture takes
    float sy = 1; // share of the render height
    float x0 = 0; // the picture's viewport in render pixels
    float y0 = 0;
    float vw = 0;
    float vh = 0;
    PixelRect scissor; // the viewport rounded to whole pixels
};

Letterbox letterboxFor(int width, int height);

// The integer nearest to v, halves away from zero.
int nearestInt(double v);

inline constexpr int kMaxRenderHeight = 4320;

// Near plane 10, far plane 100000: depth = kZScale + kZOffset / view depth.
inline constexpr float kZScale = 1.0001f;
inline constexpr float kZOffset = -10.001f;

// The BGFX_TEXTURE_RT_MSAA_* flag of a sample count: x8 for 8 or more, x4 for 4 to 7, x2 for 2
// and 3, none below.
std::uint64_t multisampleFlags(int count);

struct SceneTargetPlan {
    bool needed = false;
    int width = 0;
    int height = 0;
    std::uint64_t multisample = 0;
};

// The scene target a window of width x height needs: one when the render height setting is 1 or
// more and differs from the window's height, or when multisampling is on. Its height is the
// setting (at most kMaxRenderHeight), or the window's with the setting 0, and its width keeps the
// window's shape. Neither side exceeds `maxTextureSide`, the back end's largest texture.
SceneTargetPlan planSceneTarget(int renderHeightSetting, int multisampleCount, int windowWidth, int windowHeight,
                                int maxTextureSide);

// What exists on the GPU when the frame is planned.
struct FrameResources {
    bool pictureTextures = false; // both layers of the picture pair
    bool maskTexture = false;
    bool shadowProgram = false; // without it, shadows are hard
    bool sceneTarget = false;   // the scene target that planSceneTarget asked for was made
    bool shadowTargets = true;  // the half-size shadow targets can be had (false once making them failed)
    bool originBottomLeft = false; // the back end's textures start at the bottom left
    int maxTextureSide = 16384;
};

FrameResources frameResourcesOf(const RendererState& state);

// Uniform values that do not depend on the frame.
inline constexpr Float4 kNoShake{0, 0, 0, 0};
inline constexpr Float4 kFirstGroupHighlight{0, 1, 0, 0};
inline constexpr Float4 kSecondGroupHighlight{0, 1, 1, 0};
inline constexpr Float4 kShadowComposite{0, 0, 1, 0};
inline constexpr Float4 kNoShade{0, 0, 0, 0};
inline constexpr Float4 kVolumeShade{0.4013725f, 0, 0, 0};
inline constexpr Float4 kNoGlass{0, 0, 0, 0};

struct FramePlan {
    int windowWidth = 0;
    int windowHeight = 0;
    bool sceneTarget = false; // views 4 and 5 draw into the scene target, and view 6 presents it
    std::uint64_t multisample = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    Letterbox box;
    float shakeX = 0; // camera shake in clip space
    float shakeY = 0;

    // Uniform values.
    Float4 sceneCamera{};
    Float4 beamCamera{};
    Float4 sceneShake{};
    Float4 light{};
    Float4 frame{};
    Float4 foregroundHighlight{};

    // The background mesh: which of its index lists may be drawn (present and inside the vertex list).
    bool firstGroup = false;
    bool secondGroup = false;
    bool wholeList = false;

    // Passes.
    bool beamPass = false;
    bool largeBeamTarget = false; // 2560 x 1920 with a smooth mask, else 640 x 480
    bool picturePass = false;
    std::size_t volumeTriangles = 0;  // whole triangles of the volume list
    std::size_t polygonTriangles = 0; // whole triangles of the polygon list
    bool volumes = false;
    bool polygons = false;
    bool softShadows = false;
    RenderView shadowView = RenderView::Picture;
    bool backgroundDepth = false; // the first index group's depth on view 5
    bool models = false;
    bool foreground = false;
    bool present = false;
    bool presentFlipV = false;

    // Soft shadows.
    int shadowWidth = 0; // half the render size
    int shadowHeight = 0;
    PixelRect shadowScissor; // the letterbox scissor halved
    Float4 blurX{};
    Float4 blurY{};
    Float4 polygonShade{};
    // Hard polygon shadows: alpha of their black.
    std::uint8_t polygonAlpha = 0;
};

// The plan of a frame drawn at a window of width x height pixels.
FramePlan planFrame(const RendererState& state, const FrameResources& resources, int windowWidth, int windowHeight);

// Whether every index of the list addresses one of `vertexCount` vertices.
bool indicesWithin(std::span<const std::uint32_t> indices, std::size_t vertexCount);

// Render states -----------------------------------------------------------------------------------

inline constexpr std::uint64_t kDepthColour = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS;
inline constexpr std::uint64_t kDepthOnly = BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS;
inline constexpr std::uint64_t kTestOnly = BGFX_STATE_DEPTH_TEST_LESS;
inline constexpr std::uint64_t kColourOnly = BGFX_STATE_WRITE_RGB;
inline constexpr std::uint64_t kAlphaFactors = BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_INV_SRC_ALPHA);
inline constexpr std::uint64_t kAlphaBlend = BGFX_STATE_WRITE_RGB | kAlphaFactors;
inline constexpr std::uint64_t kAddBlend = BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE);
inline constexpr std::uint64_t kMaxBlend = BGFX_STATE_WRITE_RGB |
                                           BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE) |
                                           BGFX_STATE_BLEND_EQUATION(BGFX_STATE_BLEND_EQUATION_MAX);
inline constexpr std::uint64_t kMultiply = BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ZERO, BGFX_STATE_BLEND_SRC_COLOR);
inline constexpr std::uint64_t kBlurWrite = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;
inline constexpr std::uint64_t kGuiBlend = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A | kAlphaFactors;

// The blend factors of a BlendMode 0..3 (Average, Add, Subtract, AddQuarter); blends outside
// that range are clamped into it.
std::uint64_t blendFactors(std::int32_t blend);

// Stencil settings: reference 0 unless said, read mask FF, fail operations keep.
inline constexpr std::uint32_t kStencilBase =
    BGFX_STENCIL_FUNC_RMASK(0xFF) | BGFX_STENCIL_OP_FAIL_S_KEEP | BGFX_STENCIL_OP_FAIL_Z_KEEP;
inline constexpr std::uint32_t kVolumeFront = kStencilBase | BGFX_STENCIL_TEST_ALWAYS | BGFX_STENCIL_OP_PASS_Z_INCR;
inline constexpr std::uint32_t kVolumeBack = kStencilBase | BGFX_STENCIL_TEST_ALWAYS | BGFX_STENCIL_OP_PASS_Z_DECR;
inline constexpr std::uint32_t kInShadow = kStencilBase | BGFX_STENCIL_TEST_NOTEQUAL | BGFX_STENCIL_OP_PASS_Z_KEEP;
inline constexpr std::uint32_t kNotShadowed = kStencilBase | BGFX_STENCIL_TEST_EQUAL | BGFX_STENCIL_OP_PASS_Z_KEEP;
inline constexpr std::uint32_t kShadowOnce = kStencilBase | BGFX_STENCIL_TEST_EQUAL | BGFX_STENCIL_OP_PASS_Z_INCR;

// Models stamp their pixels so that their own volume shadows leave them alone: reference 0 with
// hard shadows, 1 with soft ones.
std::uint32_t modelStampStencil(bool softShadows);

// Model parts -------------------------------------------------------------------------------------

// Pass 1 (after the foreground) for additive and blended parts, pass 0 for opaque ones.
int modelPartPass(const ModelPart& part);

std::uint64_t modelPartState(const ModelPart& part);

// How one model part is drawn.
struct ModelPartPlan {
    std::uint64_t state = 0;
    std::uint32_t stencil = BGFX_STENCIL_NONE;
    Float4 spotPlace{};
    Float4 spotAim{};
    Float4 ambient{};
    Float4 look{};
    Float4 glass{};
    bool glassMask = false; // bind the glass mask on s_glass, else the white texture
    bool scissored = false; // glass parts are clipped to the glass rectangle
    PixelRect scissor;
};

// The plan of a part that is drawn in this frame; `glassMaskTexture` says whether the glass mask
// exists on the GPU.
ModelPartPlan planModelPart(const RendererState& state, const FramePlan& frame, const ModelPart& part,
                            bool glassMaskTexture);

} // namespace duskward
