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
    out.vertices.clear();
    out.indices.clear();
    out.commands.clear();
    for (const ImDrawList* list : drawData.CmdLists) {
        const auto vertexBase = static_cast<std::uint32_t>(out.vertices.size());
        const auto indexBase = static_cast<std::uint32_t>(out.indices.size());
        for (const ImDrawVert& v : list->VtxBuffer)
            out.vertices.push_back({v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col});
        for (const ImDrawIdx index : list->IdxBuffer)
            out.indices.push_back(vertexBase + std::uint32_t{index});
        for (const ImDrawCmd& command : list->CmdBuffer) {
            // Callbacks (including the library's reset of render state) are for back ends that
            // draw the lists themselves; the GUI layer has nothing to run them with.
            if (command.UserCallback != nullptr)
                continue;
            out.commands.push_back({indexBase + command.IdxOffset, command.ElemCount, command.ClipRect.x,
                                    command.ClipRect.y, command.ClipRect.z, command.ClipRect.w});
        }
    }
    setGuiDrawLists(out.vertices, out.indices, out.commands);
}

void clearGuiDrawLists()
{
    setGuiDrawLists({}, {}, {});
}

} // namespace duskward
