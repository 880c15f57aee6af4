// The plan of one frame: sizes, letterbox, uniform values and the passes that run.
#include "render/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

// A pixel value as bgfx takes it: 0..65535 (NaN gives 0).
int toPixel(float value)
{
    // The negated test also catches NaN, which fails every comparison; written as value <= 0 it
    // would let NaN through to the cast.
    if (!(value > 0.0f))
        return 0;
    return static_cast<int>(std::min(value, 65535.0f));
}

} // namespace

int nearestInt(double v)
{
    return static_cast<int>(std::lround(v));
}

// Fits the largest centred 4:3 area. For 1920x1080, vw is 1440, x0 is 240 and sx is 0.75. A side
// below 1 gives back the default box, which avoids dividing by zero.
Letterbox letterboxFor(int width, int height)
{
    Letterbox box;
    if (width < 1 || height < 1)
        return box;
    const double w = width;
    const double h = height;
    // Wider than 4:3 (compared in integers, so that an exact 4:3 area has no bars): bars left and
    // right, else above and below.
    double vw = w;
    double vh = h;
    if (std::int64_t{width} * 3 > std::int64_t{height} * 4)
        vw = 4.0 * h / 3.0;
    else
        vh = 3.0 * w / 4.0;
    const double x0 = 0.5 * (w - vw);
    const double y0 = 0.5 * (h - vh);
    box.sx = static_cast<float>(vw / w);
    box.sy = static_cast<float>(vh / h);
    box.x0 = static_cast<float>(x0);
    box.y0 = static_cast<float>(y0);
    box.vw = static_cast<float>(vw);
    box.vh = static_cast<float>(vh);
    box.scissor.x = nearestInt(x0);
    box.scissor.y = nearestInt(y0);
    // The size is the difference of the rounded edges, not the rounded size, so the far edge lands
    // on its own nearest pixel. At 1280x800 the edges 106.67 and 1173.33 become 107 and 1173,
    // giving 1066 where rounding vw alone would give 1067.
    box.scissor.width = nearestInt(vw + x0) - box.scissor.x;
    box.scissor.height = nearestInt(vh + y0) - box.scissor.y;
    return box;
}

std::uint64_t multisampleFlags(int count)
{
    // Other counts fall to the next lower step: 6 gives four samples, and 1 or less gives no flag.
    if (count >= 8)
        return BGFX_TEXTURE_RT_MSAA_X8;
    if (count >= 4)
        return BGFX_TEXTURE_RT_MSAA_X4;
    if (count >= 2)
        return BGFX_TEXTURE_RT_MSAA_X2;
    return 0;
}

SceneTargetPlan planSceneTarget(int renderHeightSetting, int multisampleCount, int windowWidth, int windowHeight,
                                int maxTextureSide)
{
    SceneTargetPlan plan;
    if (windowWidth < 1 || windowHeight < 1)
        return plan;
    plan.multisample = multisampleFlags(multisampleCount);
    // A height setting below 1 follows the window, so then multisampling alone can ask for a
    // target.
    plan.needed = (renderHeightSetting >= 1 && renderHeightSetting != windowHeight) || plan.multisample != 0;
    if (!plan.needed) {
        plan.multisample = 0;
        return plan;
    }
    // A texture limit below 1 counts as unknown and sets no bound.
    const int limit = maxTextureSide >= 1 ? maxTextureSide : std::numeric_limits<int>::max();
    const double w = windowWidth;
    const double h = windowHeight;
    int height = renderHeightSetting >= 1 ? std::min(renderHeightSetting, kMaxRenderHeight) : windowHeight;
    height = std::min(height, limit);
    // Keeps the window's proportions: height 720 for a 1920x1080 window gives 1280. It stays a
    // double until the limit is applied, so a very wide result cannot overflow an int.
    double width = std::max(1.0, std::floor(w * height / h + 0.5));
    if (width > limit) {
        // A window far wider than high: the width reaches the limit first, and the height follows.
        width = limit;
        // With a 4000x100 window and a limit of 2048, the height becomes 51.
        height = std::max(1, static_cast<int>(limit * h / w));
    }
    plan.width = static_cast<int>(width);
    plan.height = height;
    return plan;
}

// The shadowTargets member keeps its default here; planAndPrepare clears it and plans again when
// those targets cannot be made.
FrameResources frameResourcesOf(const RendererState& s)
{
    FrameResources r;
    r.pictureTextures = bgfx::isValid(s.picture.baseTexture) && bgfx::isValid(s.picture.flashlightTexture);
    r.maskTexture = bgfx::isValid(s.mask.texture);
    r.shadowProgram = bgfx::isValid(s.programs.shadow);
    r.sceneTarget = bgfx::isValid(s.sceneTarget);
    if (const bgfx::Caps* caps = bgfx::getCaps()) {
        r.originBottomLeft = caps->originBottomLeft;
        r.maxTextureSide = static_cast<int>(caps->limits.maxTextureSize);
    }
    return r;
}

bool indicesWithin(std::span<const std::uint32_t> indices, std::size_t vertexCount)
{
    std::uint32_t highest = 0;
    for (const std::uint32_t index : indices)
        highest = std::max(highest, index);
    // An empty list passes, so callers that need something to draw test for emptiness themselves.
    return indices.empty() || highest < vertexCount;
}

// Changes nothing in the state, so planAndPrepare can call it a second time. It repeats
// planSceneTarget with the same inputs, which keeps the planned size equal to that of the target
// already made.
FramePlan planFrame(const RendererState& s, const FrameResources& r, int windowWidth, int windowHeight)
{
    FramePlan p;
    p.windowWidth = windowWidth;
    p.windowHeight = windowHeight;
    const SceneTargetPlan target =
        planSceneTarget(s.renderHeightSetting, s.multisampleCount, windowWidth, windowHeight, r.maxTextureSide);
    // If the target could not be made, the frame is drawn straight to the window at the window's
    // size.
    p.sceneTarget = target.needed && r.sceneTarget;
    p.multisample = p.sceneTarget ? target.multisample : 0;
    p.renderWidth = p.sceneTarget ? target.width : windowWidth;
    p.renderHeight = p.sceneTarget ? target.height : windowHeight;
    p.box = letterboxFor(p.renderWidth, p.renderHeight);
    const Letterbox& b = p.box;
    // Shake goes from 640x480 picture units to clip space, which is 2 wide; y changes sign because
    // clip space points up. With sx 0.75, a shake of 8 gives 0.01875.
    p.shakeX = 2.0f * b.sx * s.shakeX / 640.0f;
    p.shakeY = -2.0f * b.sy * s.shakeY / 480.0f;

    const float focal = s.focalLength;
    p.sceneCamera = {s.picture.width >= 1 ? focal / 320.0f * b.sx : 0.0f,
                     s.picture.height >= 1 ? focal / 240.0f * b.sy : 0.0f, kZScale, kZOffset};
    // No letterbox scale here: the light map fills its whole 4:3 target, and drawBeamPass passes
    // no shake either.
    p.beamCamera = {focal / 320.0f, focal / 240.0f, kZScale, kZOffset};
    p.sceneShake = {p.shakeX, p.shakeY, 0, 0};
    p.light = {0, 0, 0, s.lightLevel};
    // The letterbox in render pixels, moved by the shake; y counts downwards here, so its sign
    // stays.
    p.frame = {b.x0 + s.shakeX * b.vw / 640.0f, b.y0 + s.shakeY * b.vh / 480.0f, b.vw, b.vh};
    p.foregroundHighlight = {s.highlight ? 1.0f : 0.0f, s.smoothMask ? 1.0f : 0.0f, 0, 0};

    // An index list that reaches past the vertices is never drawn.
    const std::size_t vertexCount = s.backgroundVertices.size();
    const bool firstFits = indicesWithin(s.firstIndexGroup, vertexCount);
    const bool secondFits = indicesWithin(s.secondIndexGroup, vertexCount);
    p.firstGroup = vertexCount > 0 && !s.firstIndexGroup.empty() && firstFits;
    p.secondGroup = vertexCount > 0 && !s.secondIndexGroup.empty() && secondFits;
    // The whole list is judged by the ranges of the two groups, so its indices must all come from
    // them.
    p.wholeList = vertexCount > 0 && !s.backgroundIndices.empty() && firstFits && secondFits;

    const bool threeD = focal > 0.0f;
    const bool lights = s.spotPlace[3] >= 0.5f || s.anyPointLight;
    // When this pass is skipped, drawFrame leaves the black texture as the light map.
    p.beamPass = lights && threeD && r.pictureTextures && r.maskTexture && vertexCount > 0;
    p.largeBeamTarget = s.smoothMask;
    p.picturePass = r.pictureTextures;

    // Nine floats make a volume triangle (three corners of x, y, z), six a flat one; the division
    // drops an incomplete tail.
    p.volumeTriangles = s.shadowVolumes.size() / 9;
    p.polygonTriangles = s.shadowPolygons.size() / 6;
    p.volumes = p.volumeTriangles > 0 && threeD && r.maskTexture;
    p.polygons = p.polygonTriangles > 0 && s.shadowStrength > 0.0f;
    p.softShadows = s.softShadows && r.shadowProgram && r.shadowTargets && (p.volumes || p.polygons);
    // Without soft shadows the volumes are counted in the scene's own stencil, on the view before
    // the scene draws that test it.
    p.shadowView = p.softShadows ? RenderView::ShadowMask : RenderView::Picture;
    if (p.softShadows) {
        p.shadowWidth = std::max(1, p.renderWidth / 2);
        p.shadowHeight = std::max(1, p.renderHeight / 2);
        p.shadowScissor = {b.scissor.x / 2, b.scissor.y / 2, b.scissor.width / 2, b.scissor.height / 2};
        // One picture pixel measured in half-size texels, then divided by the target's size for
        // texture coordinates. At 1920x1080 the step is 1.125 and blurX is 1.125 / 960.
        const float step = b.vh / 480.0f * 0.5f;
        p.blurX = {step / static_cast<float>(p.shadowWidth), 0, 0, 0};
        p.blurY = {0, step / static_cast<float>(p.shadowHeight), 0, 0};
    }
    if (p.polygons) {
        p.polygonShade = {0, std::clamp(1.15f * s.shadowStrength, 0.0f, 1.0f), 0, 0};
        // Clamped before the cast, since a float beyond the byte's range has no defined
        // conversion; 0.5 gives 127.
        p.polygonAlpha = static_cast<std::uint8_t>(std::clamp(s.shadowStrength, 0.0f, 1.0f) * 255.0f);
    }

    p.backgroundDepth = threeD && r.maskTexture && p.firstGroup;
    p.models = threeD && !s.modelVertices.empty();
    p.foreground = threeD && r.pictureTextures && r.maskTexture && p.wholeList;
    p.present = p.sceneTarget;
    p.presentFlipV = r.originBottomLeft;
    return p;
}

std::uint64_t blendFactors(std::int32_t blend)
{
    switch (std::clamp(blend, 0, 3)) {
    case 0: // Average
        // Both sides are weighted by source alpha, so an alpha of 0.5 gives the mean.
        return BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_SRC_ALPHA);
    case 1: // Add
        return BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE);
    case 2: // Subtract
        return BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ZERO, BGFX_STATE_BLEND_INV_SRC_COLOR);
    default: // AddQuarter
        return BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_ONE);
    }
}

std::uint32_t modelStampStencil(bool softShadows)
{
    // Stamps where the depth test passes. For hard shadows 0 wipes the volume count under the
    // model; for soft ones that count lives in the mask's target, and 1 marks the model for the
    // later composite.
    return kStencilBase | BGFX_STENCIL_TEST_ALWAYS | BGFX_STENCIL_OP_PASS_Z_REPLACE |
           BGFX_STENCIL_FUNC_REF(softShadows ? 1 : 0);
}

int modelPartPass(const ModelPart& part)
{
    // The foreground is drawn between the two passes, so blended parts go over opaque parts and
    // foreground alike.
    return part.additive != 0 || part.blend >= 0 ? 1 : 0;
}

std::uint64_t modelPartState(const ModelPart& part)
{
    // Additive wins over the blend mode. Neither kind writes depth, so see-through parts do not
    // hide one another.
    if (part.additive != 0)
        return BGFX_STATE_WRITE_RGB | BGFX_STATE_DEPTH_TEST_LESS |
               BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE);
    if (part.blend < 0)
        return kDepthColour;
    return BGFX_STATE_WRITE_RGB | BGFX_STATE_DEPTH_TEST_LESS | blendFactors(part.blend);
}

ModelPartPlan planModelPart(const RendererState& s, const FramePlan& frame, const ModelPart& part,
                            bool glassMaskTexture)
{
    ModelPartPlan p;
    p.state = modelPartState(part);
    if (frame.volumes)
        p.stencil = modelStampStencil(frame.softShadows);
    p.ambient = {s.ambient.x, s.ambient.y, s.ambient.z, part.additive != 0 ? 1.0f : 0.0f};
    p.look = {part.fixedColour != 0 ? 1.0f : 0.0f, blendModeAlpha(part.blend), 0, 0};
    if (part.glass == 0) {
        p.spotPlace = s.spotPlace;
        p.spotAim = s.spotAim;
        p.glass = kNoGlass;
        return p;
    }
    // Glass has its own lamp place and direction but keeps the flashlight's fourth values.
    p.spotPlace = {s.glassLampPlace.x, s.glassLampPlace.y, s.glassLampPlace.z, s.spotPlace[3]};
    p.spotAim = {s.glassLampDirection.x, s.glassLampDirection.y, s.glassLampDirection.z, s.spotAim[3]};
    // The glass rectangle from picture space into render pixels.
    const Letterbox& b = frame.box;
    const Float4& g = s.glassRect;
    const float left = g[0] / 640.0f * b.vw + b.x0;
    const float top = g[1] / 480.0f * b.vh + b.y0;
    const float right = (g[0] + g[2]) / 640.0f * b.vw + b.x0;
    const float bottom = (g[1] + g[3]) / 480.0f * b.vh + b.y0;
    // Cut at zero before the size is taken: edges -30 and 100 give a width of 100, not 130.
    const float clippedLeft = std::max(0.0f, left);
    const float clippedTop = std::max(0.0f, top);
    p.scissored = true;
    p.scissor = {toPixel(clippedLeft), toPixel(clippedTop), toPixel(right - clippedLeft), toPixel(bottom - clippedTop)};
    if (glassMaskTexture && left < right && top < bottom) {
        // The uncut edges are used, so a rectangle partly outside the view does not shift or
        // squeeze the mask. An empty one takes the other branch, which avoids dividing by zero.
        p.glass = {left, top, 1.0f / (right - left), 1.0f / (bottom - top)};
        p.glassMask = true;
    } else {
        p.glass = {left, top, 0, 0};
    }
    return p;
}

} // namespace duskward
