#pragma once
// The picture of the tools panel, the small panel that F1 opens over whatever is on screen.
//
// It is drawn with Dear ImGui in the Inter typeface from the program's stored fonts, not in the
// game's bitmap fonts: the panel's frame is built on the GUI library's foreground draw list and
// handed to the renderer's GUI layer, whose atlas is the library's font atlas. The GUI library runs
// here without a platform or renderer back end and is fed no input: the caller passes the mouse,
// and the panel makes its own hit tests. The GUI context, its four fonts and their scale are module
// state, made at the first call and kept for the rest of the run.
#include <array>
#include <cstdint>
#include <string>

namespace duskward {

inline constexpr int kToolsPanelRowCount = 4;

// What one frame of the panel shows, built anew each frame by its caller. Every text is UTF-8.
struct ToolsPanelView {
    std::string title;
    std::string subtitle;
    std::string heading;
    std::string description; // wrapped to the panel's text width
    // HD backgrounds, lip sync, the export, close. Row 0 has colours of its own.
    std::array<std::string, kToolsPanelRowCount> rows;
    std::int32_t selectedRow = 0;
    bool showProgress = false; // the export runs or has finished
    float progress = 0;        // clamped to 0..1 when drawn
    std::string progressText;
    bool finished = false;     // the export has finished: the progress shows in green
    std::array<std::string, 2> infoLines;
    std::string footer;
};

// The panel's scale for a window `windowHeight` pixels high: the height over 720, at least 0.5.
float toolsPanelScale(int windowHeight);

// Draws one frame of the panel over a window of windowWidth x windowHeight pixels and hands it to
// the renderer (its GUI atlas and GUI lists). The mouse is at (mouseX, mouseY) in window pixels,
// (-1, -1) when unknown; `clicked` says whether a click was released this frame. hoveredRow is the
// row under the mouse and clickedRow the same row when `clicked`, each -1 for none. Nothing is
// drawn, and the renderer's lists are left as they were, when a size is below 1 or the program
// does not store both Inter fonts. Leaves the panel's GUI context current.
void drawToolsPanel(const ToolsPanelView& view, int windowWidth, int windowHeight, float mouseX, float mouseY,
                    bool clicked, int& hoveredRow, int& clickedRow);

// The scale of the panel's current fonts; 0 while there are none.
float toolsPanelFontScale();

// Ends the panel's GUI context with its fonts: the textures it asked for count as destroyed (the
// renderer keeps its own copy of the atlas). The next drawToolsPanel starts afresh.
void shutdownToolsPanel();

} // namespace duskward
