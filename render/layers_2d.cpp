// The 2D layers of the scene view and the GUI layer, drawn with the "overlay" program.
#include <algorithm>
#include <array>
#include <cstring>

#include "render/frame_submit.h"

namespace duskward {
namespace {

// Builds the vertices of each 2D layer on the CPU in transient buffers and submits them, so no
// vertex data outlives the frame. drawLayers2D fixes the order in which the scene layers are
// submitted, and its quad layers all end in submitOverlayQuads, while sprites and screen
// primitives are cut into runs that share one render state. Each draw first asks transientRoom for
// space, and a draw that gets none is left out without stopping the later ones. drawGuiLayer
// stands apart: it has its own view, works in window pixels and shares one vertex and index buffer
// among its commands.
constexpr RenderView kScene = RenderView::Scene;

// Gives one draw per run of neighbouring sprites with the same blend, so the list order is kept:
// blends 0, 0, 1, 0 give three draws of 12, 6 and 6 vertices.
void drawSprites(RendererState& s, const FramePlan& frame)
{
    const std::span<const SpriteQuad> sprites = s.sprites;
    if (sprites.empty() || !bgfx::isValid(s.effectAtlas.texture))
        return;
    for (std::size_t begin = 0; begin < sprites.size();) {
        const std::size_t end = spriteRunEnd(sprites, begin);
        const std::uint64_t count = std::uint64_t{end - begin} * 6;
        if (transientRoom(s, DrawKind::Sprites, count, s.overlayLayout, 0)) {
            bgfx::TransientVertexBuffer buffer;
            OverlayVertex* out = allocVertices<OverlayVertex>(buffer, count, s.overlayLayout);
            for (std::size_t i = begin; i < end; ++i, out += 6)
                spriteVertices(sprites[i], frame.box.sx, frame.box.sy, frame.shakeX, frame.shakeY, out);
            bgfx::setVertexBuffer(0, &buffer);
            bgfx::setTexture(0, s.uniforms.s_overlay, s.effectAtlas.texture);
            bgfx::setState(spriteState(sprites[begin].blend));
            submitDraw(s, kScene, s.programs.overlay);
        }
        // Moves on even when the run found no room, so a skipped run cannot stall the loop.
        begin = end;
    }
}

void drawScreenPrimitives(RendererState& s, const FramePlan& frame)
{
    const std::span<const ScreenPrimitive> primitives = s.screenPrimitives;
    for (std::size_t begin = 0; begin < primitives.size();) {
        const std::size_t end = primitiveRunEnd(primitives, begin);
        const ScreenPrimitive& first = primitives[begin];
        // The first primitive speaks for the whole run, because a run shares isLine: three lines
        // need 6 vertices, three triangles 9.
        const std::uint64_t count = std::uint64_t{end - begin} * primitiveVertexCount(first);
        // A run with a mode below 1 draws nothing but is still stepped over.
        if (first.mode >= 1 && transientRoom(s, DrawKind::ScreenPrimitives, count, s.overlayLayout, 0)) {
            bgfx::TransientVertexBuffer buffer;
            OverlayVertex* out = allocVertices<OverlayVertex>(buffer, count, s.overlayLayout);
            for (std::size_t i = begin; i < end; ++i)
                out += primitiveVertices(primitives[i], frame.box.sx, frame.box.sy, out);
            bgfx::setVertexBuffer(0, &buffer);
            bgfx::setTexture(0, s.uniforms.s_overlay, s.whiteTexture);
            bgfx::setState(primitiveState(first.mode, primitiveVertexCount(first) == 2));
            submitDraw(s, kScene, s.programs.overlay);
        }
        begin = end;
    }
}

void submitPlainQuads(RendererState& s, const FramePlan& frame, std::span<const OverlayQuad> quads, std::uint64_t blend)
{
    submitOverlayQuads(s, frame, quads, QuadGroup::Every, 0, BGFX_INVALID_HANDLE, blend);
}

} // namespace

void submitOverlayQuads(RendererState& s, const FramePlan& frame, std::span<const OverlayQuad> quads,
                        QuadGroup group, std::uint8_t selector, bgfx::TextureHandle texture, std::uint64_t blend)
{
    // Only selector 1 binds the caller's texture, so callers passing 0 may hand in an invalid
    // handle.
    const bgfx::TextureHandle bound = selector == 1 ? texture : s.whiteTexture;
    if (!bgfx::isValid(bound))
        return;
    // The count must use the same group and selector as buildQuadVertices below, which writes six
    // vertices per selected quad into a buffer of exactly this size.
    const std::uint64_t count = std::uint64_t{countSelectedQuads(quads, group, selector)} * 6;
    if (count == 0 || !transientRoom(s, DrawKind::OverlayQuads, count, s.overlayLayout, 0))
        return;
    bgfx::TransientVertexBuffer buffer;
    OverlayVertex* out = allocVertices<OverlayVertex>(buffer, count, s.overlayLayout);
    buildQuadVertices(quads, group, selector, frame.box.sx, frame.box.sy, frame.renderWidth, out);
    bgfx::setVertexBuffer(0, &buffer);
    bgfx::setTexture(0, s.uniforms.s_overlay, bound);
    bgfx::setState(blend);
    submitDraw(s, kScene, s.programs.overlay);
}

void drawOverlayQuads(RendererState& s, const FramePlan& frame, std::uint8_t textured, bool under)
{
    submitOverlayQuads(s, frame, s.overlayQuads, under ? QuadGroup::UnderSprites : QuadGroup::OverSprites, textured,
                       s.overlayAtlas.texture, kAlphaBlend);
}

void drawLayers2D(RendererState& s, const FramePlan& frame)
{
    const bool mainList = !s.overlayQuads.empty();
    if (mainList) {
        // Untextured quads go out before textured ones, whatever their order in the list.
        drawOverlayQuads(s, frame, 0, true);
        drawOverlayQuads(s, frame, 1, true);
    }
    drawSprites(s, frame);
    if (!s.effectQuads.empty())
        submitOverlayQuads(s, frame, s.effectQuads, QuadGroup::Every, 1, s.effectAtlas.texture, kAddBlend);
    if (s.blackFade > 0.0f) {
        const OverlayQuad fade = blackFadeQuad(s.blackFade);
        // The span points at a local quad, which is enough because its vertices are written before
        // the call returns.
        submitPlainQuads(s, frame, {&fade, 1}, kAlphaBlend);
    }
    if (s.whiteFade > 0.0f) {
        const OverlayQuad fade = whiteFadeQuad(s.whiteFade);
        submitPlainQuads(s, frame, {&fade, 1}, kAddBlend);
    }
    if (s.cinemaBars > 0.0f) {
        const std::array<OverlayQuad, 2> bars = cinemaBarQuads(s.cinemaBars);
        submitPlainQuads(s, frame, bars, kAlphaBlend);
    }
    drawScreenPrimitives(s, frame);
    if (mainList) {
        drawOverlayQuads(s, frame, 0, false);
        drawOverlayQuads(s, frame, 1, false);
        submitOverlayQuads(s, frame, s.overlayQuads, QuadGroup::Additive, 0, BGFX_INVALID_HANDLE, kAddBlend);
    }
}

void drawGuiLayer(RendererState& s)
{
    // Comes before the early return, so the atlas is handled even in a frame without GUI commands.
    uploadGuiAtlas(s);
    const int width = s.windowWidth;
    const int height = s.windowHeight;
    if (s.guiCommands.empty() || !bgfx::isValid(s.guiAtlas.texture) || width < 1 || height < 1)
        return;
    const auto view = static_cast<bgfx::ViewId>(RenderView::Gui);
    // An invalid handle makes bgfx draw this view to the back buffer.
    bgfx::setViewFrameBuffer(view, BGFX_INVALID_HANDLE);
    bgfx::setViewRect(view, 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    // Keeps the view processed even if every command below is skipped.
    bgfx::touch(view);

    const std::size_t vertexCount = s.guiVertices.size();
    const std::size_t indexCount = s.guiIndices.size();
    if (vertexCount == 0 || indexCount == 0 ||
        !transientRoom(s, DrawKind::Gui, vertexCount, s.overlayLayout, indexCount))
        return;
    bgfx::TransientVertexBuffer vertices;
    bgfx::TransientIndexBuffer indices;
    // The last argument asks for 32-bit indices, which the plain copy of the index list below
    // relies on.
    if (!bgfx::allocTransientBuffers(&vertices, s.overlayLayout, static_cast<std::uint32_t>(vertexCount), &indices,
                                     static_cast<std::uint32_t>(indexCount), true))
        return;
    auto* out = reinterpret_cast<OverlayVertex*>(vertices.data);
    for (std::size_t i = 0; i < vertexCount; ++i)
        out[i] = guiVertex(s.guiVertices[i], width, height);
    std::memcpy(indices.data, s.guiIndices.data(), indexCount * sizeof(std::uint32_t));

    for (const GuiDrawCommand& command : s.guiCommands) {
        PixelRect clip;
        // A refused command is skipped alone. With 100 vertices, an index of 100 is enough to
        // refuse it.
        if (!guiScissor(command, width, height, clip) || !guiRangeDrawable(command, s.guiIndices, vertexCount))
            continue;
        // bgfx forgets the draw state after a submit, so buffers, texture, state and scissor are
        // set again for each command.
        bgfx::setVertexBuffer(0, &vertices);
        // The range selects from the shared index list: firstIndex 6 and indexCount 3 draw indices
        // 6 to 8.
        bgfx::setIndexBuffer(&indices, command.firstIndex, command.indexCount);
        bgfx::setTexture(0, s.uniforms.s_overlay, s.guiAtlas.texture);
        bgfx::setState(kGuiBlend);
        bgfx::setScissor(static_cast<std::uint16_t>(clip.x), static_cast<std::uint16_t>(clip.y),
                         static_cast<std::uint16_t>(clip.width), static_cast<std::uint16_t>(clip.height));
        submitDraw(s, RenderView::Gui, s.programs.overlay);
    }
}

} // namespace duskward
