#pragma once
// Private to the renderer: the vertices of the 2D layers, built from the lists of the module state
// in plain code that needs no GPU.
//
// Everything in 640 x 480 picture space reaches clip space through the frame's letterbox scale
// (sx, sy); only the sprites and the flat shadows also move with the camera shake (shx, shy, in
// clip space). The GUI layer works in window pixels instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/frame_plan.h"
#include "render/renderer.h"

namespace duskward {

// Writes the two triangles of a quad: top-left, top-right, bottom-left and bottom-left, top-right,
// bottom-right.
template <typename Vertex>
void writeQuadTriangles(Vertex* out, const Vertex& topLeft, const Vertex& topRight, const Vertex& bottomLeft,
                        const Vertex& bottomRight)
{
    out[0] = topLeft;
    out[1] = topRight;
    out[2] = bottomLeft;
    out[3] = bottomLeft;
    out[4] = topRight;
    out[5] = bottomRight;
}

// Which quads of a list a draw takes, besides their textured flag.
enum class QuadGroup {
    UnderSprites, // main list: underSprites 1, not additive
    OverSprites,  // main list: underSprites 0, not additive
    Additive,     // main list: the additive ones
    Every,        // every quad (the effect list)
};

bool quadSelected(const OverlayQuad& quad, QuadGroup group, std::uint8_t textured);
std::size_t countSelectedQuads(std::span<const OverlayQuad> quads, QuadGroup group, std::uint8_t textured);

// The six vertices of a quad (writeQuadTriangles). A one-pixel-wide quad is one render pixel wide when the render width is known.
void quadVertices(const OverlayQuad& quad, float sx, float sy, int renderWidth, OverlayVertex* out);

// Writes six vertices per selected quad, in list order; returns the number written.
std::size_t buildQuadVertices(std::span<const OverlayQuad> quads, QuadGroup group, std::uint8_t textured, float sx,
                              float sy, int renderWidth, OverlayVertex* out);

// The quad of a black fade (alpha from the fade) and of a white fade (grey level from the fade).
OverlayQuad blackFadeQuad(float fade);
OverlayQuad whiteFadeQuad(float fade);
// The two opaque black cinema bars of `height` 480-line units.
std::array<OverlayQuad, 2> cinemaBarQuads(float height);

// Depth of a sprite at view depth d, as the shaders map depth: 0 when d is 0 or less, else
// 1.0001 - 1000000 / (99990 d) clamped to 0..0.99999.
float spriteDepth(float viewDepth);

// A sprite's blend clamped to 0..3.
std::int32_t spriteBlend(std::int32_t blend);

// The end of the run of sprites that share the blend of sprites[begin].
std::size_t spriteRunEnd(std::span<const SpriteQuad> sprites, std::size_t begin);

// The six vertices of a sprite's triangles (0, 1, 2) and (2, 1, 3).
void spriteVertices(const SpriteQuad& sprite, float sx, float sy, float shx, float shy, OverlayVertex* out);

// The render state of a run of sprites: the blend's factors, RGB written, depth test
// less-or-equal, no depth write.
std::uint64_t spriteState(std::int32_t blend);

// Two vertices for a line, three for a triangle.
std::size_t primitiveVertexCount(const ScreenPrimitive& primitive);

// The end of the run of primitives that share isLine and mode with primitives[begin].
std::size_t primitiveRunEnd(std::span<const ScreenPrimitive> primitives, std::size_t begin);

// Writes the primitive's vertices; returns how many.
std::size_t primitiveVertices(const ScreenPrimitive& primitive, float sx, float sy, OverlayVertex* out);

// The render state of a run of primitives: RGB written, the mode's blend, lines for lines.
std::uint64_t primitiveState(std::int32_t mode, bool line);

// The vertices of flat shadow triangles (x, y pairs in picture space), moved by the shake; only
// whole triangles are used. Returns the number written (three per triangle).
std::size_t shadowPolygonVertices(std::span<const float> triangles, std::uint32_t colour, const FramePlan& frame,
                                  OverlayVertex* out);

// A quad over the whole view, texture coordinates (0, 0) at the top left to (1, 1) at the bottom
// right, or v running from 1 at the top with `flipV`.
void fullViewQuad(std::uint32_t colour, bool flipV, OverlayVertex* out);

// The GUI layer ----------------------------------------------------------------------------------

OverlayVertex guiVertex(const GuiVertex& vertex, int windowWidth, int windowHeight);

// The command's clip rectangle inside the window, in whole pixels; false when nothing of it is
// left or it draws no index.
bool guiScissor(const GuiDrawCommand& command, int windowWidth, int windowHeight, PixelRect& out);

// Whether the command's index range lies inside the index list and every index in it addresses
// one of `vertexCount` vertices.
bool guiRangeDrawable(const GuiDrawCommand& command, std::span<const std::uint32_t> indices, std::size_t vertexCount);

} // namespace duskward
