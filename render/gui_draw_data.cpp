#include "render/gui_draw_data.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "render/renderer.h"

namespace duskward {
namespace {

static_assert(sizeof(ImDrawVert) == sizeof(GuiVertex), "a GuiVertex holds what the GUI library emits");

// The merged lists of the last frame, kept so that their memory serves the next one.
struct GuiDrawLists {
    std::vector<GuiVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<GuiDrawCommand> commands;
};

GuiDrawLists& mergedLists()
{
    static GuiDrawLists lists;
    return lists;
}

} // namespace

void submitGuiDrawData(const ImDrawData& drawData)
{
    GuiDrawLists& out = mergedLists();
    std::size_t vertexTotal = 0;
    std::size_t indexTotal = 0;
    for (const ImDrawList* list : drawData.CmdLists) {
        vertexTotal += std::size_t(list->VtxBuffer.Size);
        indexTotal += std::size_t(list->IdxBuffer.Size);
    }
    // Sized once and written through local pointers: the lists are module state, and appending
    // to them element by element would store their ends back to memory at every element.
    out.vertices.resize(vertexTotal);
    out.indices.resize(indexTotal);
    out.commands.clear();
    GuiVertex* vertex = out.vertices.data();
    std::uint32_t* index = out.indices.data();
    std::uint32_t vertexBase = 0;
    std::uint32_t indexBase = 0;
    for (const ImDrawList* list : drawData.CmdLists) {
        for (const ImDrawVert& v : list->VtxBuffer)
            *vertex++ = {v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col};
        for (const ImDrawIdx i : list->IdxBuffer)
            *index++ = vertexBase + std::uint32_t{i};
        for (const ImDrawCmd& command : list->CmdBuffer) {
            // Callbacks (including the library's reset of render state) are for back ends that
            // draw the lists themselves; the GUI layer has nothing to run them with.
            if (command.UserCallback != nullptr)
                continue;
            out.commands.push_back({indexBase + command.IdxOffset, command.ElemCount, command.ClipRect.x,
                                    command.ClipRect.y, command.ClipRect.z, command.ClipRect.w});
        }
        vertexBase += std::uint32_t(list->VtxBuffer.Size);
        indexBase += std::uint32_t(list->IdxBuffer.Size);
    }
    setGuiDrawLists(out.vertices, out.indices, out.commands);
}

void clearGuiDrawLists()
{
    setGuiDrawLists({}, {}, {});
}

} // namespace duskward
