// Vertices of the 2D layers: overlay quads, sprites, fades and bars, screen primitives, flat
// shadows, full-view quads and the GUI layer.
#include "render/layer_vertices.h"

#include <algorithm>
#include <cmath>

namespace duskward {
namespace {

constexpr std::uint32_t kOpaqueBlack = 0xFF000000; // red in the low byte, alpha in the top one
// Alpha 127 of 255, just under one half.
constexpr std::uint32_t kHalfAlpha = 0x7F000000;

// Picture space to clip space, without shake.
float clipX(float x, float sx)
{
    // sx is half the picture's width in clip space: x 0 lands on -sx, 320 on 0 and 640 on sx, so
    // an sx below 1 leaves margins at both sides.
    return 2.0f * sx * x / 640.0f - sx;
}

float clipY(float y, float sy)
{
    // Clip space grows upwards and picture space downwards, hence the turned sign: y 0 lands on sy
    // and 480 on -sy.
    return sy - 2.0f * sy * y / 480.0f;
}

std::uint8_t fadeByte(float fade)
{
    // Clamped before the cast, since converting a float outside the byte's range is undefined. The
    // added half rounds to nearest: 0.5 gives 128.
    return static_cast<std::uint8_t>(std::clamp(fade, 0.0f, 1.0f) * 255.0f + 0.5f);
}

OverlayQuad wholePicture(std::uint32_t colour)
{
    OverlayQuad quad;
    quad.width = 640;
    quad.height = 480;
    quad.uRight = 1;
    quad.vBottom = 1;
    quad.colour = colour;
    return quad;
}

bool isLine(const ScreenPrimitive& primitive)
{
    // Any value other than 1 counts as a triangle. Vertex counts, runs and states must agree on
    // this, so the first two ask here.
    return primitive.isLine == 1;
}

} // namespace

bool quadSelected(const OverlayQuad& quad, QuadGroup group, std::uint8_t textured)
{
    // The flag is compared by value, so callers must pass the very number stored in the quads, not
    // just something nonzero.
    if (quad.textured != textured)
        return false;
    switch (group) {
    case QuadGroup::UnderSprites:
        return quad.underSprites == 1 && quad.additive == 0;
    case QuadGroup::OverSprites:
        return quad.underSprites == 0 && quad.additive == 0;
    case QuadGroup::Additive:
        // Additive wins over underSprites, so a quad belongs to at most one of the first three
        // groups and is not drawn twice when they are drawn in turn.
        return quad.additive != 0;
    case QuadGroup::Every:
        return true;
    }
    return false;
}

// Uses the same test as buildQuadVertices, so six times this count is exactly the number of
// vertices that function writes.
std::size_t countSelectedQuads(std::span<const OverlayQuad> quads, QuadGroup group, std::uint8_t textured)
{
    return static_cast<std::size_t>(
        std::count_if(quads.begin(), quads.end(), [&](const OverlayQuad& q) { return quadSelected(q, group, textured); }));
}

void quadVertices(const OverlayQuad& quad, float sx, float sy, int renderWidth, OverlayVertex* out)
{
    float width = quad.width;
    // The picture's 640 units cover renderWidth * sx pixels, so this is the width of one pixel in
    // picture units. With 1280 pixels and sx 0.75 it is 640 / 960, about 0.67.
    if (quad.onePixelWide != 0 && renderWidth >= 1)
        width = 640.0f / (static_cast<float>(renderWidth) * sx);
    const float left = clipX(quad.x, sx);
    const float right = clipX(quad.x + width, sx);
    const float top = clipY(quad.y, sy);
    const float bottom = clipY(quad.y + quad.height, sy);
    const std::uint32_t leftColour = quad.colour;
    // A right colour of 0 means that the quad has one colour; any other value makes a gradient
    // from left to right.
    const std::uint32_t rightColour = quad.rightColour != 0 ? quad.rightColour : quad.colour;
    writeQuadTriangles<OverlayVertex>(out, {left, top, 0, quad.uLeft, quad.vTop, leftColour},
                                      {right, top, 0, quad.uRight, quad.vTop, rightColour},
                                      {left, bottom, 0, quad.uLeft, quad.vBottom, leftColour},
                                      {right, bottom, 0, quad.uRight, quad.vBottom, rightColour});
}

// The output must have room for six vertices per selected quad, as nothing is checked here. Quads
// keep their order in the list.
std::size_t buildQuadVertices(std::span<const OverlayQuad> quads, QuadGroup group, std::uint8_t textured, float sx,
                              float sy, int renderWidth, OverlayVertex* out)
{
    std::size_t written = 0;
    for (const OverlayQuad& quad : quads) {
        if (!quadSelected(quad, group, textured))
            continue;
        quadVertices(quad, sx, sy, renderWidth, out + written);
        written += 6;
    }
    return written;
}

OverlayQuad blackFadeQuad(float fade)
{
    return wholePicture(std::uint32_t{fadeByte(fade)} << 24);
}

OverlayQuad whiteFadeQuad(float fade)
{
    // The strength goes into the colour channels with alpha at FF, while blackFadeQuad puts it
    // into alpha alone: 0.5 gives 0xFF808080 here and 0x80000000 there.
    const std::uint32_t grey = fadeByte(fade);
    return wholePicture(kOpaqueBlack | grey << 16 | grey << 8 | grey);
}

std::array<OverlayQuad, 2> cinemaBarQuads(float height)
{
    std::array<OverlayQuad, 2> bars{wholePicture(kOpaqueBlack), wholePicture(kOpaqueBlack)};
    bars[0].height = height;
    // A height of 60 puts the lower bar at 420, so that it ends on the picture's bottom edge.
    bars[1].y = 480.0f - height;
    bars[1].height = height;
    return bars;
}

float spriteDepth(float viewDepth)
{
    // Written as a negation so that NaN is caught along with 0 and negative depths, before the
    // division.
    if (!(viewDepth > 0.0f))
        return 0.0f;
    // Perspective depth with the near plane at about 10 and the far one at about 100000: a view
    // depth of 10 gives 0 and 20 gives about 0.5. The clamp holds distant sprites just short of 1.
    const double depth = 1.0001 - 1000000.0 / (99990.0 * static_cast<double>(viewDepth));
    return static_cast<float>(std::clamp(depth, 0.0, 0.99999));
}

std::int32_t spriteBlend(std::int32_t blend)
{
    return std::clamp(blend, 0, 3);
}

std::size_t spriteRunEnd(std::span<const SpriteQuad> sprites, std::size_t begin)
{
    // begin must be a valid index. The run has at least one sprite, and the result is one past its
    // last. Blends are compared after clamping, so 3 and 7 share a run, as they share a state.
    std::size_t end = begin + 1;
    while (end < sprites.size() && spriteBlend(sprites[end].blend) == spriteBlend(sprites[begin].blend))
        ++end;
    return end;
}

void spriteVertices(const SpriteQuad& sprite, float sx, float sy, float shx, float shy, OverlayVertex* out)
{
    // Two triangles that share the edge between corners 1 and 2.
    static constexpr int kCorners[6] = {0, 1, 2, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<std::size_t>(kCorners[i]);
        // A corner without a positive depth of its own takes the sprite's common one.
        const float depth = sprite.cornerZ[k] > 0.0f ? sprite.cornerZ[k] : sprite.z;
        // The mapping of clipX and clipY with the shake added, which is therefore in clip units
        // and not scaled by sx or sy.
        out[i] = {(shx - sx) + 2.0f * sx * sprite.x[k] / 640.0f,
                  (sy + shy) - 2.0f * sy * sprite.y[k] / 480.0f,
                  spriteDepth(depth),
                  sprite.u[k],
                  sprite.v[k],
                  sprite.colour};
    }
}

std::uint64_t spriteState(std::int32_t blend)
{
    // Sprites are tested against the depth buffer, but no depth write is set here, so they do not
    // hide one another through it.
    return blendFactors(spriteBlend(blend)) | BGFX_STATE_WRITE_RGB | BGFX_STATE_DEPTH_TEST_LEQUAL;
}

std::size_t primitiveVertexCount(const ScreenPrimitive& primitive)
{
    return isLine(primitive) ? 2 : 3;
}

std::size_t primitiveRunEnd(std::span<const ScreenPrimitive> primitives, std::size_t begin)
{
    const ScreenPrimitive& first = primitives[begin];
    std::size_t end = begin + 1;
    // Lines and triangles need different states and so cannot share a run. Modes are compared
    // unclamped: 3 and 4 split a run although primitiveState blends them alike.
    while (end < primitives.size() && isLine(primitives[end]) == isLine(first) && primitives[end].mode == first.mode)
        ++end;
    return end;
}

std::size_t primitiveVertices(const ScreenPrimitive& primitive, float sx, float sy, OverlayVertex* out)
{
    const std::size_t count = primitiveVertexCount(primitive);
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenPoint& point = primitive.points[i];
        std::uint32_t colour = point.colour;
        // Mode 2 replaces the point's own alpha. Its blending multiplies both source and
        // destination by this alpha, which comes close to averaging them.
        if (primitive.mode == 2)
            colour = (colour & 0x00FFFFFF) | kHalfAlpha;
        out[i] = {clipX(point.x, sx), clipY(point.y, sy), 0, 0.5f, 0.5f, colour};
    }
    return count;
}

std::uint64_t primitiveState(std::int32_t mode, bool line)
{
    // Without a topology bit bgfx draws a triangle list, so only lines need one.
    std::uint64_t state = BGFX_STATE_WRITE_RGB | (line ? BGFX_STATE_PT_LINES : 0);
    // Modes 0 and 1, and negative ones, get no blending and overwrite the target; modes above 4
    // add like 3 and 4.
    switch (std::clamp(mode, 0, 4)) {
    case 2:
        state |= BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_SRC_ALPHA);
        break;
    case 3:
    case 4:
        state |= BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE);
        break;
    default:
        break;
    }
    return state;
}

std::size_t shadowPolygonVertices(std::span<const float> triangles, std::uint32_t colour, const FramePlan& frame,
                                  OverlayVertex* out)
{
    const float sx = frame.box.sx;
    const float sy = frame.box.sy;
    // Six floats make a triangle, and the division drops an incomplete one at the end: 14 floats
    // give 6 vertices.
    const std::size_t count = triangles.size() / 6 * 3;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = triangles[2 * i];
        const float y = triangles[2 * i + 1];
        out[i] = {(frame.shakeX - sx) + 2.0f * sx * x / 640.0f, (sy + frame.shakeY) - 2.0f * sy * y / 480.0f, 0, 0, 0,
                  colour};
    }
    return count;
}

void fullViewQuad(std::uint32_t colour, bool flipV, OverlayVertex* out)
{
    // The corners lie at the clip limits, whatever the picture's box, so margins are covered too.
    // Flipping swaps only the texture's v and leaves the positions alone.
    const float vTop = flipV ? 1.0f : 0.0f;
    const float vBottom = flipV ? 0.0f : 1.0f;
    writeQuadTriangles<OverlayVertex>(out, {-1, 1, 0, 0, vTop, colour}, {1, 1, 0, 1, vTop, colour},
                                      {-1, -1, 0, 0, vBottom, colour}, {1, -1, 0, 1, vBottom, colour});
}

OverlayVertex guiVertex(const GuiVertex& vertex, int windowWidth, int windowHeight)
{
    // GUI positions count in window pixels from the top left: in a window 800 wide, x 400 lands on
    // 0. Both sizes must be above 0, as they are divisors.
    return {2.0f * vertex.x / static_cast<float>(windowWidth) - 1.0f,
            1.0f - 2.0f * vertex.y / static_cast<float>(windowHeight), 0, vertex.u, vertex.v, vertex.colour};
}

bool guiScissor(const GuiDrawCommand& command, int windowWidth, int windowHeight, PixelRect& out)
{
    // The clip value must stay the first argument: std::max and std::min return their first
    // argument when a comparison with NaN fails, so the NaN survives to the test below.
    const float x0 = std::max(command.clipX0, 0.0f);
    const float y0 = std::max(command.clipY0, 0.0f);
    const float x1 = std::min(command.clipX1, static_cast<float>(windowWidth));
    const float y1 = std::min(command.clipY1, static_cast<float>(windowHeight));
    // Written so that a NaN corner leaves nothing.
    if (!(x0 < x1) || !(y0 < y1) || command.indexCount == 0)
        return false;
    out = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    return true;
}

bool guiRangeDrawable(const GuiDrawCommand& command, std::span<const std::uint32_t> indices, std::size_t vertexCount)
{
    // Summed in 64 bits so that the end cannot wrap. The range must be checked before subspan,
    // which is undefined beyond the span's end; only then are the indices held against the vertex
    // count.
    const std::uint64_t end = std::uint64_t{command.firstIndex} + command.indexCount;
    if (end > indices.size())
        return false;
    return indicesWithin(indices.subspan(command.firstIndex, command.indexCount), vertexCount);
}

} // namespace duskward
