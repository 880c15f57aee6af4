#pragma once
// Private to the renderer: the bgfx side of a frame that the 3D passes (frame_drawing.cpp) and the
// 2D layers (layers_2d.cpp) share.
//
// All geometry goes through bgfx's transient buffers, copied from the module's lists each frame. A
// draw checks that the buffers have room for all of its vertices and indices before it takes any;
// a draw that does not fit is skipped whole for that frame, and the first such skip of each kind
// of draw is written to the play log.
#include <bgfx/bgfx.h>

#include <cstdint>
#include <span>

#include "render/frame_plan.h"
#include "render/layer_vertices.h"
#include "render/renderer_state.h"

namespace duskward {

enum class DrawKind : std::uint8_t {
    Background,
    ShadowVolumes,
    ShadowPolygons,
    FullView,
    Models,
    OverlayQuads,
    Sprites,
    ScreenPrimitives,
    Gui,
    Count,
};

// Whether the transient buffers have room for `vertices` of the layout and `indices` 32-bit
// indices. When not, the skip is counted in the frame's stats and logged once per kind.
bool transientRoom(RendererState& state, DrawKind kind, std::uint64_t vertices, const bgfx::VertexLayout& layout,
                   std::uint64_t indices);

// Takes room for `count` vertices of the layout (which must have been checked) as a transient
// buffer whose memory is returned as Vertex*.
template <typename Vertex>
Vertex* allocVertices(bgfx::TransientVertexBuffer& buffer, std::uint64_t count, const bgfx::VertexLayout& layout)
{
    bgfx::allocTransientVertexBuffer(&buffer, static_cast<std::uint32_t>(count), layout);
    return reinterpret_cast<Vertex*>(buffer.data);
}

// Binds the vertices and a transient 32-bit index buffer filled with the list; false, with
// nothing bound, when the list is empty or the buffers have no room for it.
bool bindIndexList(RendererState& state, DrawKind kind, const bgfx::TransientVertexBuffer& vertices,
                   const bgfx::VertexLayout& layout, std::span<const std::uint32_t> indices);

void setUniform(bgfx::UniformHandle uniform, const Float4& value);

// Submits the draw set up so far on the view with the program, and counts it.
void submitDraw(RendererState& state, RenderView view, bgfx::ProgramHandle program);

// The 2D layers of view 5, in their order: overlay quads under the sprites, sprites, effect quads,
// fades, cinema bars, screen primitives, overlay quads over everything, additive overlay quads.
void drawLayers2D(RendererState& state, const FramePlan& frame);

// The main list's quads of one kind (textured 0 or 1; under the sprites or over them), not
// additive, with the overlay atlas and AlphaBlend.
void drawOverlayQuads(RendererState& state, const FramePlan& frame, std::uint8_t textured, bool under);

// The quads of `group` whose textured flag equals `selector`, in one draw on view 5: with
// `texture` for selector 1, the white texture for selector 0; nothing when that texture is absent.
void submitOverlayQuads(RendererState& state, const FramePlan& frame, std::span<const OverlayQuad> quads,
                        QuadGroup group, std::uint8_t selector, bgfx::TextureHandle texture, std::uint64_t blend);

// The GUI layer on view 7 at the window's size; uploads the GUI atlas when it changed.
void drawGuiLayer(RendererState& state);

} // namespace duskward
