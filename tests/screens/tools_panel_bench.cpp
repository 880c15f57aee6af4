// Cost of the tools panel on the CPU: one frame of the English panel with the export's progress at
// 1280 x 960 once its fonts are built (the GUI library's frame, the panel's drawing and the merge
// into the renderer's GUI lists), the same frame with its view built from the settings and the
// export's counters as the game builds it each frame, the view alone, the merge alone, and a frame
// that rebuilds the fonts because the window's height moved. The renderer is not running: its setters only copy, as they do between
// frames. Allocations are counted per iteration.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/embedded_files_table.h"
#include "kit/allocation_count.h"
#include "render/gui_draw_data.h"
#include "render/renderer_state.h"
#include "screens/tools_panel.h"
#include "screens/tools_panel_drawing.h"
#include "tools_panel_fixture.h"

namespace duskward {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 960;

// A fresh panel with the stored fonts, warmed by a few frames at kWidth x kHeight.
bool startPanel(const ToolsPanelView& view)
{
    rendererState() = RendererState{};
    shutdownToolsPanel();
    setProgramEmbeddedFiles(duskwardEmbeddedFiles());
    int hovered = 0, clicked = 0;
    for (int i = 0; i < 4; ++i)
        drawToolsPanel(view, kWidth, kHeight, 700, 500, false, hovered, clicked);
    return toolsPanelFontScale() > 0 && !rendererState().guiCommands.empty();
}

void endPanel()
{
    shutdownToolsPanel();
    setProgramEmbeddedFiles({});
    rendererState() = RendererState{};
}

void BM_ToolsPanelFrame(benchmark::State& state)
{
    const ToolsPanelView view = screenstest::englishView(1);
    if (!startPanel(view)) {
        state.SkipWithError("the panel did not draw");
        return;
    }
    int hovered = 0, clicked = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        drawToolsPanel(view, kWidth, kHeight, 700, 500, false, hovered, clicked);
        allocations += count.count();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["vertices"] = double(rendererState().guiVertices.size());
    state.counters["commands"] = double(rendererState().guiCommands.size());
    endPanel();
}
BENCHMARK(BM_ToolsPanelFrame)->Unit(benchmark::kMicrosecond);

// An export under way, 12 of 300 cameras done and 31 pictures written.
void runningExport(BackgroundExporter& exporter)
{
    exporter.running = true;
    exporter.camerasDone = 12;
    exporter.camerasTotal = 300;
    exporter.filesWritten = 31;
}

void BM_ToolsPanelViewBuild(benchmark::State& state)
{
    BackgroundExporter exporter;
    runningExport(exporter);
    ToolsPanelView view;
    buildToolsPanelView(view, 2, true, false, exporter, 1);
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        buildToolsPanelView(view, 2, true, false, exporter, 1);
        allocations += count.count();
        benchmark::DoNotOptimize(view.progressText.data());
    }
    if (allocations != 0)
        state.SkipWithError("building the view allocated after the first frame");
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    exporter.running = false;
}
BENCHMARK(BM_ToolsPanelViewBuild)->Unit(benchmark::kMicrosecond);

void BM_ToolsPanelFrameWithItsView(benchmark::State& state)
{
    BackgroundExporter exporter;
    runningExport(exporter);
    ToolsPanelView view;
    buildToolsPanelView(view, 0, true, false, exporter, 1);
    if (!startPanel(view)) {
        state.SkipWithError("the panel did not draw");
        return;
    }
    int hovered = 0, clicked = 0;
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        buildToolsPanelView(view, 0, true, false, exporter, 1);
        drawToolsPanel(view, kWidth, kHeight, 700, 500, false, hovered, clicked);
        allocations += count.count();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    exporter.running = false;
    endPanel();
}
BENCHMARK(BM_ToolsPanelFrameWithItsView)->Unit(benchmark::kMicrosecond);

void BM_SubmitGuiDrawData(benchmark::State& state)
{
    if (!startPanel(screenstest::englishView(1))) {
        state.SkipWithError("the panel did not draw");
        return;
    }
    const ImDrawData& drawData = *ImGui::GetDrawData();
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        submitGuiDrawData(drawData);
        allocations += count.count();
    }
    if (allocations != 0)
        state.SkipWithError("submitGuiDrawData allocated after warm-up");
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    endPanel();
}
BENCHMARK(BM_SubmitGuiDrawData)->Unit(benchmark::kMicrosecond);

// Each iteration moves the window's height by 24 lines, a scale step of 0.033: the four fonts are
// built anew and their glyphs baked again, then the frame is drawn.
void BM_ToolsPanelFontRebuild(benchmark::State& state)
{
    const ToolsPanelView view = screenstest::englishView(1);
    if (!startPanel(view)) {
        state.SkipWithError("the panel did not draw");
        return;
    }
    int hovered = 0, clicked = 0;
    bool taller = false;
    for (auto _ : state) {
        taller = !taller;
        drawToolsPanel(view, kWidth, taller ? kHeight + 24 : kHeight, 700, 500, false, hovered, clicked);
    }
    endPanel();
}
BENCHMARK(BM_ToolsPanelFontRebuild)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
