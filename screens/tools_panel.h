#pragma once
// The tools panel in the running game: its state between frames, the pointer as the panel reads
// it, and the view of a frame, built from the settings, the background export's counters and the
// interface texts of the front end's language. The frame itself (keys, accepting a row, opening
// and closing) is `Viewer::updateToolsPanel`; the picture is tools_panel_drawing.h.
//
// A click is a press of the left button that began while the panel was open, released over a
// row: a press under way when F1 opened the panel is ignored until it is released, so neither
// the button held at opening nor the pointer resting on a row at opening accepts anything. The
// row under the pointer becomes the selection only in a frame in which the pointer moved, so a
// pointer that rests on a row leaves the keys free to move the selection.
#include "app/platform.h"
#include "render/background_export.h"
#include "screens/tools_panel_drawing.h"

#include <cstdint>
#include <string>

namespace duskward {

// The panel's rows.
inline constexpr std::int32_t kToolsPanelHdRow = 0;
inline constexpr std::int32_t kToolsPanelLipSyncRow = 1;
inline constexpr std::int32_t kToolsPanelExportRow = 2;
inline constexpr std::int32_t kToolsPanelCloseRow = 3;

// Where the panel reads the pointer, the left button and the window's size: the platform's, or a
// test's own.
struct ToolsPanelPlatform {
    void (*pointer)(float& x, float& y) = getMousePositionInPixels;
    bool (*buttonHeld)(bool right) = isMouseButtonHeld;
    void (*windowSize)(int& width, int& height) = getWindowPixelSize;
};

// The panel's state, the `Viewer` member `toolsPanel`.
struct ToolsPanelState {
    bool open = false;
    std::int32_t selectedRow = 0; // 0..3
    bool buttonHeld = false;      // the left button as last seen
    bool pressArmed = false;      // the button went down while the panel was open and is still down
    float pointerX = -1.0f;       // the pointer as last seen, window pixels
    float pointerY = -1.0f;
    ToolsPanelView view; // the view of the last frame, kept so that its texts keep their storage
    ToolsPanelPlatform platform;
};

// What the pointer did in one frame of the open panel.
struct ToolsPanelPointer {
    float x = -1.0f;
    float y = -1.0f;
    bool clicked = false; // a press that began while the panel was open was released
    bool moved = false;   // the pointer is not where the previous frame saw it
};

// Remembers the pointer and the button as the panel opens; no press is under way for the panel.
void notePointerAtOpening(ToolsPanelState& state);

// Reads the pointer and the button for a frame of the open panel and remembers them.
ToolsPanelPointer readToolsPanelPointer(ToolsPanelState& state);

// The row `delta` steps after `row`, wrapped into 0..3 whatever the size of `delta`.
std::int32_t stepToolsPanelRow(std::int32_t row, std::int64_t delta);

// Appends the export's progress text: "Exporting" or, when finished, "Done" in the language
// (`UiText` 21 or 22, as UTF-8), then ": done / total  •  written PNG" and, when `failed` is above
// 0, "  •  failed errors" (U+2022 between two blanks on each side).
void appendExportProgress(std::string& out, int language, std::int32_t done, std::int32_t total,
                          std::int32_t written, std::int32_t failed, bool finished);

// Fills `view` for one frame in the language (the front end's): the texts, On or Off for the two
// settings, the selected row, and the export's progress from the exporter's counters while it
// runs or once it has finished (done over total, 0 below a total of 1). The texts keep their
// storage, so a frame allocates nothing once they have held the longest.
void buildToolsPanelView(ToolsPanelView& view, int language, bool hdBackgrounds, bool lipSync,
                         const BackgroundExporter& exporter, std::int32_t selectedRow);

} // namespace duskward
