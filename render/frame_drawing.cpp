// Frame drawing: `drawFrame` turns the module state into one bgfx frame.
//
// The views, in drawing order: 0 the light map of the flashlight and the point lights, drawn over
// the background's depth mesh; 1 to 3 the soft shadows (a half-size mask, blurred across, then
// down); 4 the picture; 5 the scene on the same target (background depth, models, the foreground
// where the mask stands in front of them, shadow composites, the 2D layers); 6 the present pass
// that stretches a scene target over the window; 7 the GUI layer. The plan of the frame
// (frame_plan.h) says which of them run and with what values; this file only makes the bgfx calls.
//
// The letterbox's bars must come out black whatever was drawn there before (the GUI layer draws
// over the whole window). bgfx limits a view's clear to the view's scissor on some back ends, so
// the views that clear colour or the shadow mask (1 and 4) carry no view scissor and clip each
// draw to the letterbox instead; view 5 clears depth only and keeps the letterbox as its scissor.
#include "render/renderer.h"

#include <bgfx/bgfx.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/play_log.h"
#include "render/frame_plan.h"
#include "render/frame_submit.h"
#include "render/layer_vertices.h"
#include "render/renderer_state.h"

namespace duskward {
namespace {

constexpr std::uint16_t kBeamWidth = 640;
constexpr std::uint16_t kBeamHeight = 480;
constexpr std::uint16_t kLargeBeamWidth = 2560;
constexpr std::uint16_t kLargeBeamHeight = 1920;
constexpr std::uint64_t kTargetClamp = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
constexpr bgfx::FrameBufferHandle kBackBuffer = BGFX_INVALID_HANDLE;

// Colour words: red in the low byte, alpha in the top one.
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr std::uint32_t kOpaqueRed = 0xFF0000FF;
constexpr std::uint32_t kOpaqueGreen = 0xFF00FF00;
constexpr std::uint32_t kVolumeShadowGrey = 0xFFA6A6A6;

constexpr const char* kDrawKindNames[] = {"background mesh", "shadow volumes", "flat shadows",
                                          "full-view quad",  "models",         "overlay quads",
                                          "sprites",         "screen primitives", "GUI layer"};
static_assert(std::size(kDrawKindNames) == static_cast<std::size_t>(DrawKind::Count), "one name per kind of draw");

constexpr bgfx::ViewId viewId(RenderView view)
{
    return static_cast<bgfx::ViewId>(view);
}

std::uint16_t pixels16(int value)
{
    return static_cast<std::uint16_t>(std::clamp(value, 0, 65535));
}

// What the passes of one frame share.
struct FrameContext {
    RendererState& s;
    const FramePlan& plan;
    bgfx::TextureHandle lightMap;
    bgfx::TransientVertexBuffer background{};
    bool backgroundTried = false;
    bool backgroundReady = false;
    bgfx::TransientVertexBuffer models{};
    bool modelsReady = false;
};

void setScissor(const PixelRect& rect)
{
    bgfx::setScissor(pixels16(rect.x), pixels16(rect.y), pixels16(rect.width), pixels16(rect.height));
}

// Submits on a view of the scene: views 1 and 4 clip the draw to the letterbox themselves.
void submitScene(FrameContext& c, RenderView view, bgfx::ProgramHandle program)
{
    if (view == RenderView::Picture)
        setScissor(c.plan.box.scissor);
    else if (view == RenderView::ShadowMask)
        setScissor(c.plan.shadowScissor);
    submitDraw(c.s, view, program);
}

// The background's vertices, copied once per frame into a transient buffer that every draw of the
// mesh shares.
bool backgroundVertices(FrameContext& c)
{
    if (!c.backgroundTried) {
        c.backgroundTried = true;
        const std::vector<BackgroundVertex>& source = c.s.backgroundVertices;
        if (!source.empty() && transientRoom(c.s, DrawKind::Background, source.size(), c.s.backgroundLayout, 0)) {
            BackgroundVertex* out = allocVertices<BackgroundVertex>(c.background, source.size(), c.s.backgroundLayout);
            std::memcpy(out, source.data(), source.size() * sizeof(BackgroundVertex));
            c.backgroundReady = true;
        }
    }
    return c.backgroundReady;
}

void setLightUniforms(const RendererState& s)
{
    const RendererUniforms& u = s.uniforms;
    setUniform(u.u_spotPlace, s.spotPlace);
    setUniform(u.u_spotAim, s.spotAim);
    setUniform(u.u_spotColour, s.spotColour);
    bgfx::setUniform(u.u_pointPlace, s.pointPlace.data(), static_cast<std::uint16_t>(s.pointPlace.size()));
    bgfx::setUniform(u.u_pointColour, s.pointColour.data(), static_cast<std::uint16_t>(s.pointColour.size()));
}

// The scene's projection and light level, as the model, foreground and volume draws take them.
void setSceneUniforms(const RendererState& s, const FramePlan& p)
{
    setUniform(s.uniforms.u_camera, p.sceneCamera);
    setUniform(s.uniforms.u_shake, p.sceneShake);
    setUniform(s.uniforms.u_light, p.light);
}

// One index list of the background mesh with the "beam" program: the light map, or depth only.
void drawBackgroundList(FrameContext& c, RenderView view, std::span<const std::uint32_t> indices, const Float4& camera,
                        const Float4& shake, const Float4& highlight, std::uint64_t state)
{
    RendererState& s = c.s;
    if (!backgroundVertices(c) || !bindIndexList(s, DrawKind::Background, c.background, s.backgroundLayout, indices))
        return;
    bgfx::setTexture(2, s.uniforms.s_mask, s.mask.texture);
    setUniform(s.uniforms.u_camera, camera);
    setUniform(s.uniforms.u_shake, shake);
    setUniform(s.uniforms.u_highlight, highlight);
    setUniform(s.uniforms.u_light, c.plan.light);
    setLightUniforms(s);
    bgfx::setState(state);
    submitScene(c, view, s.programs.beam);
}

// Both index groups, as the light map and the shadow volumes take them.
void drawBackgroundGroups(FrameContext& c, RenderView view, const Float4& camera, const Float4& shake,
                          std::uint64_t state)
{
    if (c.plan.firstGroup)
        drawBackgroundList(c, view, c.s.firstIndexGroup, camera, shake, kFirstGroupHighlight, state);
    if (c.plan.secondGroup)
        drawBackgroundList(c, view, c.s.secondIndexGroup, camera, shake, kSecondGroupHighlight, state);
}

// Binds a quad over the whole view (fullViewQuad); false when there is no room for it.
bool bindFullViewQuad(RendererState& s, std::uint32_t colour, bool flipV)
{
    if (!transientRoom(s, DrawKind::FullView, 6, s.overlayLayout, 0))
        return false;
    bgfx::TransientVertexBuffer buffer;
    fullViewQuad(colour, flipV, allocVertices<OverlayVertex>(buffer, 6, s.overlayLayout));
    bgfx::setVertexBuffer(0, &buffer);
    return true;
}

// A quad over the whole view with the "overlay" program and the white texture.
void drawFullViewColour(FrameContext& c, RenderView view, std::uint32_t colour, std::uint64_t state,
                        std::uint32_t stencil)
{
    RendererState& s = c.s;
    if (!bindFullViewQuad(s, colour, false))
        return;
    bgfx::setTexture(0, s.uniforms.s_overlay, s.whiteTexture);
    bgfx::setState(state);
    bgfx::setStencil(stencil);
    submitScene(c, view, s.programs.overlay);
}

// A full-view quad with the "shadow" program: a blur step (no shade) or a composite.
void drawShadowPass(FrameContext& c, RenderView view, bgfx::TextureHandle texture, const Float4& shadow,
                    const Float4* shade, std::uint32_t stencil)
{
    RendererState& s = c.s;
    if (!bindFullViewQuad(s, kOpaqueWhite, false))
        return;
    bgfx::setTexture(0, s.uniforms.s_shadow, texture);
    setUniform(s.uniforms.u_shadow, shadow);
    setUniform(s.uniforms.u_shadowDark, shade != nullptr ? *shade : kNoShade);
    bgfx::setState(shade != nullptr ? kMultiply : kBlurWrite);
    if (shade != nullptr)
        bgfx::setStencil(stencil);
    submitScene(c, view, s.programs.shadow);
}

// The flat shadow triangles with the "overlay" program.
void drawShadowPolygons(FrameContext& c, RenderView view, std::uint32_t colour, std::uint64_t state,
                        std::uint32_t stencil)
{
    RendererState& s = c.s;
    const std::uint64_t count = std::uint64_t{c.plan.polygonTriangles} * 3;
    if (!transientRoom(s, DrawKind::ShadowPolygons, count, s.overlayLayout, 0))
        return;
    bgfx::TransientVertexBuffer buffer;
    shadowPolygonVertices(s.shadowPolygons, colour, c.plan, allocVertices<OverlayVertex>(buffer, count, s.overlayLayout));
    bgfx::setVertexBuffer(0, &buffer);
    bgfx::setTexture(0, s.uniforms.s_overlay, s.whiteTexture);
    bgfx::setState(state);
    bgfx::setStencil(stencil);
    submitScene(c, view, s.programs.overlay);
}

// Scene target ----------------------------------------------------------------------------------

void destroySceneTarget(RendererState& s)
{
    destroyHandle(s.sceneTarget);
    s.sceneTargetWidth = 0;
    s.sceneTargetHeight = 0;
    s.sceneTargetMultisample = 0;
}

// Keeps the scene target while its size and multisampling stay; else makes it anew.
void prepareSceneTarget(RendererState& s, const SceneTargetPlan& target)
{
    if (bgfx::isValid(s.sceneTarget) && s.sceneTargetWidth == target.width && s.sceneTargetHeight == target.height &&
        s.sceneTargetMultisample == target.multisample)
        return;
    destroySceneTarget(s);
    const std::uint16_t width = pixels16(target.width);
    const std::uint16_t height = pixels16(target.height);
    const std::uint64_t renderTarget = target.multisample != 0 ? target.multisample : BGFX_TEXTURE_RT;
    bgfx::TextureHandle textures[2] = {
        bgfx::createTexture2D(width, height, false, 1, bgfx::TextureFormat::BGRA8, renderTarget | kTargetClamp),
        bgfx::createTexture2D(width, height, false, 1, bgfx::TextureFormat::D24S8,
                              BGFX_TEXTURE_RT_WRITE_ONLY | target.multisample),
    };
    if (!bgfx::isValid(textures[0]) || !bgfx::isValid(textures[1])) {
        destroyHandle(textures[0]);
        destroyHandle(textures[1]);
        return;
    }
    s.sceneTarget = bgfx::createFrameBuffer(2, textures, true);
    if (!bgfx::isValid(s.sceneTarget))
        return;
    s.sceneTargetWidth = target.width;
    s.sceneTargetHeight = target.height;
    s.sceneTargetMultisample = target.multisample;
}

// The three half-size shadow targets, kept while the half size stays; false when they cannot be had.
bool prepareShadowTargets(RendererState& s, int width, int height)
{
    auto& targets = s.shadowTargets;
    const bool made = bgfx::isValid(targets[0]) && bgfx::isValid(targets[1]) && bgfx::isValid(targets[2]);
    if (made && s.shadowTargetWidth == width && s.shadowTargetHeight == height)
        return true;
    for (bgfx::FrameBufferHandle& target : targets)
        destroyHandle(target);
    s.shadowTargetWidth = 0;
    s.shadowTargetHeight = 0;
    const std::uint16_t w = pixels16(width);
    const std::uint16_t h = pixels16(height);
    targets[0] = createBeamTarget(w, h);
    targets[1] = bgfx::createFrameBuffer(w, h, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT | kTargetClamp);
    targets[2] = bgfx::createFrameBuffer(w, h, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT | kTargetClamp);
    if (!bgfx::isValid(targets[0]) || !bgfx::isValid(targets[1]) || !bgfx::isValid(targets[2])) {
        for (bgfx::FrameBufferHandle& target : targets)
            destroyHandle(target);
        return false;
    }
    s.shadowTargetWidth = width;
    s.shadowTargetHeight = height;
    return true;
}

void setUpView(RenderView view, bgfx::FrameBufferHandle target, int width, int height)
{
    const bgfx::ViewId id = viewId(view);
    bgfx::setViewFrameBuffer(id, target);
    bgfx::setViewRect(id, 0, 0, pixels16(width), pixels16(height));
}

void setUpSceneViews(RendererState& s, const FramePlan& p)
{
    const bgfx::FrameBufferHandle target = p.sceneTarget ? s.sceneTarget : kBackBuffer;
    for (RenderView view : {RenderView::Picture, RenderView::Scene}) {
        setUpView(view, target, p.renderWidth, p.renderHeight);
        bgfx::touch(viewId(view));
    }
    bgfx::setViewScissor(viewId(RenderView::Picture));
    const PixelRect& box = p.box.scissor;
    bgfx::setViewScissor(viewId(RenderView::Scene), pixels16(box.x), pixels16(box.y), pixels16(box.width),
                         pixels16(box.height));
    s.renderWidth = p.renderWidth;
    s.renderHeight = p.renderHeight;
}

// Passes ----------------------------------------------------------------------------------------

void drawBeamPass(FrameContext& c)
{
    RendererState& s = c.s;
    if (c.plan.largeBeamTarget && !bgfx::isValid(s.largeBeamTarget))
        s.largeBeamTarget = createBeamTarget(kLargeBeamWidth, kLargeBeamHeight);
    const bgfx::FrameBufferHandle target = c.plan.largeBeamTarget ? s.largeBeamTarget : s.beamTarget;
    if (!bgfx::isValid(target))
        return;
    const bool large = c.plan.largeBeamTarget;
    setUpView(RenderView::Beam, target, large ? kLargeBeamWidth : kBeamWidth, large ? kLargeBeamHeight : kBeamHeight);
    bgfx::touch(viewId(RenderView::Beam));
    drawBackgroundGroups(c, RenderView::Beam, c.plan.beamCamera, kNoShake, kDepthColour);
    c.lightMap = bgfx::getTexture(target, 0);
}

void drawPicture(FrameContext& c)
{
    RendererState& s = c.s;
    if (!transientRoom(s, DrawKind::FullView, 6, s.backgroundLayout, 0))
        return;
    const FramePlan& p = c.plan;
    const float left = p.shakeX - p.box.sx;
    const float right = p.shakeX + p.box.sx;
    const float top = p.box.sy + p.shakeY;
    const float bottom = p.shakeY - p.box.sy;
    bgfx::TransientVertexBuffer buffer;
    writeQuadTriangles<BackgroundVertex>(allocVertices<BackgroundVertex>(buffer, 6, s.backgroundLayout),
                                         {left, top, 0, 0, 0}, {right, top, 0, 1, 0}, {left, bottom, 0, 0, 1},
                                         {right, bottom, 0, 1, 1});
    bgfx::setVertexBuffer(0, &buffer);
    bgfx::setTexture(0, s.uniforms.s_dark, s.picture.baseTexture);
    bgfx::setTexture(1, s.uniforms.s_lit, s.picture.flashlightTexture);
    bgfx::setTexture(2, s.uniforms.s_beam, c.lightMap);
    setUniform(s.uniforms.u_light, p.light);
    bgfx::setState(kColourOnly);
    submitScene(c, RenderView::Picture, s.programs.picture);
}

// The volume triangles build the stencil count of the shadowed pixels on the shadow view.
void drawShadowVolumes(FrameContext& c)
{
    RendererState& s = c.s;
    const FramePlan& p = c.plan;
    drawBackgroundGroups(c, p.shadowView, p.sceneCamera, p.sceneShake, kDepthOnly);
    const std::uint64_t count = std::uint64_t{p.volumeTriangles} * 3;
    if (!transientRoom(s, DrawKind::ShadowVolumes, count, s.backgroundLayout, 0))
        return;
    bgfx::TransientVertexBuffer buffer;
    BackgroundVertex* out = allocVertices<BackgroundVertex>(buffer, count, s.backgroundLayout);
    const float* in = s.shadowVolumes.data();
    for (std::uint64_t i = 0; i < count; ++i, in += 3)
        out[i] = {in[0], in[1], in[2], 0, 0};
    bgfx::setVertexBuffer(0, &buffer);
    bgfx::setTexture(2, s.uniforms.s_mask, s.mask.texture);
    setSceneUniforms(s, p);
    setUniform(s.uniforms.u_highlight, kFirstGroupHighlight);
    setLightUniforms(s);
    bgfx::setState(kTestOnly);
    bgfx::setStencil(kVolumeFront, kVolumeBack);
    submitScene(c, p.shadowView, s.programs.beam);
}

// Soft shadows: the half-size mask (red where volumes shadow, green under flat shadows), blurred
// across and down; flat shadows are laid over the scene here, volume shadows after the models.
void drawSoftShadowMask(FrameContext& c)
{
    RendererState& s = c.s;
    const FramePlan& p = c.plan;
    if (p.volumes)
        drawFullViewColour(c, RenderView::ShadowMask, kOpaqueRed, kMaxBlend, kInShadow);
    if (p.polygons)
        drawShadowPolygons(c, RenderView::ShadowMask, kOpaqueGreen, kMaxBlend, BGFX_STENCIL_NONE);
    setUpView(RenderView::ShadowBlurX, s.shadowTargets[1], p.shadowWidth, p.shadowHeight);
    drawShadowPass(c, RenderView::ShadowBlurX, bgfx::getTexture(s.shadowTargets[0], 0), p.blurX, nullptr,
                   BGFX_STENCIL_NONE);
    setUpView(RenderView::ShadowBlurY, s.shadowTargets[2], p.shadowWidth, p.shadowHeight);
    drawShadowPass(c, RenderView::ShadowBlurY, bgfx::getTexture(s.shadowTargets[1], 0), p.blurY, nullptr,
                   BGFX_STENCIL_NONE);
    if (p.polygons)
        drawShadowPass(c, RenderView::Scene, bgfx::getTexture(s.shadowTargets[2], 0), kShadowComposite,
                       &p.polygonShade, BGFX_STENCIL_NONE);
}

void uploadModelVertices(FrameContext& c)
{
    RendererState& s = c.s;
    const std::vector<ModelVertex>& source = s.modelVertices;
    if (!c.plan.models || !transientRoom(s, DrawKind::Models, source.size(), s.modelLayout, 0))
        return;
    ModelVertex* out = allocVertices<ModelVertex>(c.models, source.size(), s.modelLayout);
    std::memcpy(out, source.data(), source.size() * sizeof(ModelVertex));
    c.modelsReady = true;
}

bgfx::TextureHandle modelTexture(const RendererState& s, std::int32_t index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < s.modelTextureHandles.size() &&
        bgfx::isValid(s.modelTextureHandles[static_cast<std::size_t>(index)]))
        return s.modelTextureHandles[static_cast<std::size_t>(index)];
    return s.greyTexture;
}

// The model pass: pass 0 the opaque parts, pass 1 the additive and blended ones.
void drawModelParts(FrameContext& c, int pass)
{
    RendererState& s = c.s;
    if (!c.modelsReady)
        return;
    const bool glassMask = bgfx::isValid(s.glassMask.texture);
    const RendererUniforms& u = s.uniforms;
    for (const ModelPart& part : s.modelParts) {
        if ((part.glass != 0 && !s.glassEnabled) || modelPartPass(part) != pass)
            continue;
        if (!indicesWithin(part.indices, s.modelVertices.size()) ||
            !bindIndexList(s, DrawKind::Models, c.models, s.modelLayout, part.indices))
            continue;
        const ModelPartPlan look = planModelPart(s, c.plan, part, glassMask);
        bgfx::setTexture(0, u.s_texture, modelTexture(s, part.texture));
        bgfx::setTexture(1, u.s_glass, look.glassMask ? s.glassMask.texture : s.whiteTexture);
        setSceneUniforms(s, c.plan);
        setUniform(u.u_spotPlace, look.spotPlace);
        setUniform(u.u_spotAim, look.spotAim);
        setUniform(u.u_spotColour, s.spotColour);
        setUniform(u.u_glass, look.glass);
        setUniform(u.u_ambient, look.ambient);
        setUniform(u.u_look, look.look);
        bgfx::setState(look.state);
        bgfx::setStencil(look.stencil);
        if (look.scissored)
            setScissor(look.scissor);
        submitDraw(s, RenderView::Scene, s.programs.model);
    }
}

// The background mesh over the models, where the mask says the picture stands in front of them.
void drawForeground(FrameContext& c)
{
    RendererState& s = c.s;
    const FramePlan& p = c.plan;
    if (!backgroundVertices(c) ||
        !bindIndexList(s, DrawKind::Background, c.background, s.backgroundLayout, s.backgroundIndices))
        return;
    const RendererUniforms& u = s.uniforms;
    bgfx::setTexture(0, u.s_dark, s.picture.baseTexture);
    bgfx::setTexture(1, u.s_lit, s.picture.flashlightTexture);
    bgfx::setTexture(2, u.s_mask, s.mask.texture);
    bgfx::setTexture(3, u.s_beam, c.lightMap);
    setSceneUniforms(s, p);
    setUniform(u.u_spotPlace, s.spotPlace);
    setUniform(u.u_spotAim, s.spotAim);
    setUniform(u.u_spotColour, s.spotColour);
    setUniform(u.u_frame, p.frame);
    setUniform(u.u_highlight, p.foregroundHighlight);
    bgfx::setState(kDepthColour | (s.smoothMask ? kAlphaFactors : 0));
    submitDraw(s, RenderView::Scene, s.programs.foreground);
}

void drawPresent(FrameContext& c)
{
    RendererState& s = c.s;
    const FramePlan& p = c.plan;
    setUpView(RenderView::Present, kBackBuffer, p.windowWidth, p.windowHeight);
    bgfx::touch(viewId(RenderView::Present));
    if (!bindFullViewQuad(s, kOpaqueWhite, p.presentFlipV))
        return;
    bgfx::setTexture(0, s.uniforms.s_overlay, bgfx::getTexture(s.sceneTarget, 0));
    bgfx::setState(kColourOnly);
    submitDraw(s, RenderView::Present, s.programs.overlay);
}

// Plans the frame and makes the targets that the plan asks for; a shadow target that cannot be
// made turns soft shadows hard.
FramePlan planAndPrepare(RendererState& s, int width, int height)
{
    FrameResources resources = frameResourcesOf(s);
    const SceneTargetPlan target =
        planSceneTarget(s.renderHeightSetting, s.multisampleCount, width, height, resources.maxTextureSide);
    if (target.needed) {
        prepareSceneTarget(s, target);
        resources.sceneTarget = bgfx::isValid(s.sceneTarget);
    }
    FramePlan plan = planFrame(s, resources, width, height);
    if (plan.softShadows && !prepareShadowTargets(s, plan.shadowWidth, plan.shadowHeight)) {
        resources.shadowTargets = false;
        plan = planFrame(s, resources, width, height);
    }
    return plan;
}

} // namespace

bool transientRoom(RendererState& s, DrawKind kind, std::uint64_t vertices, const bgfx::VertexLayout& layout,
                   std::uint64_t indices)
{
    const bool fits = vertices <= UINT32_MAX && indices <= UINT32_MAX &&
                      (vertices == 0 || bgfx::getAvailTransientVertexBuffer(static_cast<std::uint32_t>(vertices),
                                                                            layout) == vertices) &&
                      (indices == 0 ||
                       bgfx::getAvailTransientIndexBuffer(static_cast<std::uint32_t>(indices), true) == indices);
    if (fits)
        return true;
    ++s.lastFrame.skippedForRoom;
    const std::uint32_t bit = 1u << static_cast<unsigned>(kind);
    if ((s.noRoomLogged & bit) == 0) {
        s.noRoomLogged |= bit;
        writeLogLine(std::string("renderer: no room in the frame's transient buffers for the ") +
                     kDrawKindNames[static_cast<std::size_t>(kind)] + " (" + std::to_string(vertices) +
                     " vertices, " + std::to_string(indices) + " indices); such draws are skipped");
    }
    return false;
}

bool bindIndexList(RendererState& s, DrawKind kind, const bgfx::TransientVertexBuffer& vertices,
                   const bgfx::VertexLayout& layout, std::span<const std::uint32_t> indices)
{
    if (indices.empty() || !transientRoom(s, kind, 0, layout, indices.size()))
        return false;
    bgfx::TransientIndexBuffer buffer;
    bgfx::allocTransientIndexBuffer(&buffer, static_cast<std::uint32_t>(indices.size()), true);
    std::memcpy(buffer.data, indices.data(), indices.size_bytes());
    bgfx::setVertexBuffer(0, &vertices);
    bgfx::setIndexBuffer(&buffer);
    return true;
}

void setUniform(bgfx::UniformHandle uniform, const Float4& value)
{
    bgfx::setUniform(uniform, value.data());
}

void submitDraw(RendererState& s, RenderView view, bgfx::ProgramHandle program)
{
    bgfx::submit(viewId(view), program);
    ++s.lastFrame.draws[static_cast<std::size_t>(view)];
}

void drawFrame(int windowWidth, int windowHeight)
{
    RendererState& s = rendererState();
    if (!s.initialised || windowWidth < 1 || windowHeight < 1)
        return;
    s.lastFrame = {};
    if (windowWidth != s.windowWidth || windowHeight != s.windowHeight || s.vsync != s.vsyncInForce) {
        bgfx::reset(static_cast<std::uint32_t>(windowWidth), static_cast<std::uint32_t>(windowHeight),
                    s.vsync ? BGFX_RESET_VSYNC : BGFX_RESET_NONE);
        s.windowWidth = windowWidth;
        s.windowHeight = windowHeight;
        s.vsyncInForce = s.vsync;
        ++s.backBufferResets;
    }
    uploadPicturePair(s);
    uploadMask(s);
    uploadModelTextures(s);
    uploadOverlayAtlas(s);
    uploadEffectAtlas(s);

    const FramePlan plan = planAndPrepare(s, windowWidth, windowHeight);
    setUpSceneViews(s, plan);
    FrameContext c{s, plan, s.blackTexture};

    if (plan.beamPass)
        drawBeamPass(c);
    if (plan.picturePass)
        drawPicture(c);
    if (plan.softShadows) {
        setUpView(RenderView::ShadowMask, s.shadowTargets[0], plan.shadowWidth, plan.shadowHeight);
        bgfx::touch(viewId(RenderView::ShadowMask));
    }
    if (plan.volumes)
        drawShadowVolumes(c);
    if (plan.softShadows)
        drawSoftShadowMask(c);
    else if (plan.polygons)
        drawShadowPolygons(c, RenderView::Scene, std::uint32_t{plan.polygonAlpha} << 24, kAlphaBlend, kShadowOnce);
    if (plan.backgroundDepth)
        drawBackgroundList(c, RenderView::Scene, s.firstIndexGroup, plan.sceneCamera, plan.sceneShake,
                           kFirstGroupHighlight, kDepthOnly);
    uploadModelVertices(c);
    uploadGlassMask(s);
    drawModelParts(c, 0);
    if (plan.foreground)
        drawForeground(c);
    drawModelParts(c, 1);
    if (plan.volumes && plan.softShadows)
        drawShadowPass(c, RenderView::Scene, bgfx::getTexture(s.shadowTargets[2], 0), kShadowComposite, &kVolumeShade,
                       kNotShadowed);
    else if (plan.volumes)
        drawFullViewColour(c, RenderView::Scene, kVolumeShadowGrey, kMultiply, kInShadow);
    drawLayers2D(s, plan);
    if (plan.present)
        drawPresent(c);
    drawGuiLayer(s);
    bgfx::frame();
}

} // namespace duskward
