#pragma once
// The GUI library's draw data of a frame handed to the renderer's GUI layer.
//
// Dear ImGui gives a frame as several draw lists, each with its own vertices, 16-bit indices and
// draw commands. The renderer's GUI layer takes one vertex list, one 32-bit index list and one
// command list (setGuiDrawLists); the lists are merged here. Vertex offsets of the commands are
// not used: the GUI library is never told that the renderer could honour them, so it never splits
// a list by them, and each list must keep within the 65,536 vertices that its 16-bit indices reach
// (the tools panel cuts its texts to stay there).
struct ImDrawData;

namespace duskward {

// Merges every draw list of `drawData`, in order, into the renderer's GUI lists: the vertices as
// GuiVertex, the indices widened and raised by the vertex count of the earlier lists, and one
// GuiDrawCommand per command without a user callback, its first index counted over all lists,
// its clip rectangle kept. The merged lists are kept between calls, so a frame no larger than an
// earlier one allocates nothing here.
void submitGuiDrawData(const ImDrawData& drawData);

// Hands the GUI layer three empty lists: it draws nothing until the next submitGuiDrawData.
void clearGuiDrawLists();

} // namespace duskward
