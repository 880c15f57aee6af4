// Cost of the tools panel's part of every pass of the main loop, `Viewer::updateToolsPanel`: with
// the panel closed (each pass asks it first, after the movie layer) and open over a 1280 x 960
// window with an export under way (the view built in the front end's language, the frame drawn
// and handed to the renderer's GUI lists; the renderer is not running, so its setters only copy).
// Allocations are counted per frame; neither should allocate once warmed.
#include "app/embedded_files_table.h"
#include "common/embedded_files.h"
#include "kit/allocation_count.h"
#include "render/renderer_state.h"
#include "screens/tools_panel_drawing.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace duskward {
namespace {

void restingPointer(float& x, float& y)
{
    x = 700;
    y = 500;
}
bool noButton(bool)
{
    return false;
}
void window(int& width, int& height)
{
    width = 1280;
    height = 960;
}

struct PanelGame {
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> commands;

    PanelGame()
    {
        rendererState() = RendererState{};
        setProgramEmbeddedFiles(duskwardEmbeddedFiles());
        Viewer& v = *viewer;
        v.frontEndLoaded = true;
        v.menu.screenType = ScreenType::MainMenu;
        v.toolsPanel.platform = {restingPointer, noButton, window};
        BackgroundExporter& exporter = v.backgroundExport;
        exporter.running = true;
        exporter.camerasDone = 12;
        exporter.camerasTotal = 300;
        exporter.filesWritten = 31;
    }
    ~PanelGame()
    {
        viewer->backgroundExport.running = false;
        shutdownToolsPanel();
        setProgramEmbeddedFiles({});
        rendererState() = RendererState{};
    }
};

void BM_ToolsPanelClosed(benchmark::State& state)
{
    PanelGame game;
    std::size_t allocations = 0;
    bool took = false;
    for (auto _ : state) {
        kit::AllocationCount count;
        took = game.viewer->updateToolsPanel(game.keys, game.commands) || took;
        allocations += count.count();
    }
    if (took)
        state.SkipWithError("the closed panel took a frame");
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ToolsPanelClosed);

void BM_ToolsPanelOpen(benchmark::State& state)
{
    PanelGame game;
    Viewer& v = *game.viewer;
    const std::vector<std::int32_t> toggle{InputCommand::ToolsPanel};
    v.updateToolsPanel(game.keys, toggle);
    for (int i = 0; i < 4; ++i)
        v.updateToolsPanel(game.keys, game.commands);
    if (!v.toolsPanel.open || rendererState().guiCommands.empty()) {
        state.SkipWithError("the panel did not draw");
        return;
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        v.updateToolsPanel(game.keys, game.commands);
        allocations += count.count();
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["vertices"] = double(rendererState().guiVertices.size());
}
BENCHMARK(BM_ToolsPanelOpen)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
