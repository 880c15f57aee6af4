#pragma once
// Helpers of the tools panel's tests and benchmark: the view of one frame as the game builds it in
// English, and the panel's layout worked out here from its rules and the panel's own body font,
// to compare the drawn frame with.
#include <imgui.h>

#include <array>

#include "screens/tools_panel_drawing.h"

namespace screenstest {

// English texts: HD backgrounds on, lip sync off, row `selected` chosen, and an export running
// with 12 of 300 cameras done and 31 pictures written.
duskward::ToolsPanelView englishView(int selected = 0);

// One of the panel's fonts once a frame has been drawn: 0 title, 1 rows, 2 body, 3 small.
ImFont* panelFont(int index);

// Where the panel lies in a window, in window pixels.
struct PanelGeometry {
    float scale = 0;
    float left = 0; // the panel's
    float top = 0;
    float width = 0;
    float height = 0;
    float textLeft = 0; // rows, track and texts
    float textWidth = 0;
    std::array<float, duskward::kToolsPanelRowCount> rowTops{};
    float rowHeight = 0;
    float trackTop = 0; // meaningful when the view shows progress
};

// The layout of `view` in a window of width x height; the description is measured with the
// panel's body font, so a frame must have been drawn at that height.
PanelGeometry expectedGeometry(const duskward::ToolsPanelView& view, int width, int height);

} // namespace screenstest
