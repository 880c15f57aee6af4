// Cost of the movie layer's frame and of the in-game menu's frame, each counted for allocations
// (kit/allocation_count.h).
//
// The movie layer: a stand-in player hands out a 512 x 384 frame every call, which the layer
// centres into its 640 x 480 picture and hands to the renderer's state (no renderer runs, so
// nothing is drawn). The in-game menu: the slide, the binding texts and the draw list of a page of
// the kit's front end, handed to the renderer's state.
//
// Each benchmark fails when a frame after the first allocated anything.
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/front_end_writer.h"
#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "screens/in_game_menu.h"
#include "screens/menu_resources.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kFrameWidth = 512;
constexpr std::int32_t kFrameHeight = 384;

const std::vector<std::uint32_t>& decodedFrame()
{
    static const std::vector<std::uint32_t> frame(static_cast<std::size_t>(kFrameWidth) * kFrameHeight, 0x00406080u);
    return frame;
}

bool openAlways(const std::string&)
{
    return true;
}

// As the real player does, the picture goes into the buffer the caller keeps.
bool takeDecodedFrame(double, std::int32_t& width, std::int32_t& height, std::vector<std::uint32_t>& pixels)
{
    width = kFrameWidth;
    height = kFrameHeight;
    pixels.assign(decodedFrame().begin(), decodedFrame().end());
    return true;
}

bool neverFinished()
{
    return false;
}

void closeNothing() {}

void BM_MovieLayerFrame(benchmark::State& state)
{
    auto viewer = std::make_unique<Viewer>();
    viewer->moviePlayer = {openAlways, takeDecodedFrame, neverFinished, closeNothing};
    viewer->movieList = {{0, "intro"}};
    viewer->queueMovies({{0, false}}, MovieFollowUp::MainMenu);
    const std::vector<std::int32_t> keys;
    const std::vector<std::int32_t> commands;
    bool took = viewer->updateMovieSequence(keys, commands);
    std::size_t allocations = 0;
    for (auto _ : state) {
        const kit::AllocationCount count;
        took = viewer->updateMovieSequence(keys, commands) && took;
        allocations += count.count();
    }
    if (!took)
        state.SkipWithError("the layer did not take a frame");
    if (allocations != 0)
        state.SkipWithError("a movie frame allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_MovieLayerFrame)->Unit(benchmark::kMicrosecond);

void BM_InGameMenuFrame(benchmark::State& state)
{
    kit::TempGameFolder game;
    kit::writeFrontEnd(game);
    auto viewer = std::make_unique<Viewer>();
    if (!loadFrontEnd(pathToUtf8(game.path()), viewer->menu)) {
        state.SkipWithError("no front end");
        return;
    }
    viewer->gameMessages.assign(14, "Control text");
    resetInGameMenu(viewer->menu);
    InGameMenuState& menu = viewer->menu.inGameMenu;
    menu.page = static_cast<InGameMenuPage>(state.range(0));
    menu.targetPage = menu.page;
    menu.panelWidth = kInGamePanelOpen;
    // The title typed out, so that every frame draws as many quads as the first.
    menu.titleShown = viewer->menu.inGameScreen.texts.at(kInGameTitle).size();
    viewer->syncOptionsFromSettings();
    const auto frame = [&viewer] {
        advanceInGameMenuSlide(viewer->menu, 16.0f);
        viewer->buildBindingTexts();
        const Settings& settings = viewer->settings;
        buildInGameMenuDrawList(viewer->inGameMenuFrame, viewer->menu, viewer->gameMessages,
                                {settings.effectsVolume, settings.musicVolume, settings.dialogueVolume},
                                viewer->menu.bindingTexts);
        setOverlayQuads(viewer->inGameMenuFrame.quads);
    };
    frame();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const kit::AllocationCount count;
        frame();
        allocations += count.count();
    }
    if (viewer->inGameMenuFrame.quads.size() < 20)
        state.SkipWithError("the page drew almost nothing");
    if (allocations != 0)
        state.SkipWithError("a menu frame allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["quads"] = static_cast<double>(viewer->inGameMenuFrame.quads.size());
}
BENCHMARK(BM_InGameMenuFrame)
    ->Arg(static_cast<int>(InGameMenuPage::Root))
    ->Arg(static_cast<int>(InGameMenuPage::Options))
    ->Arg(static_cast<int>(InGameMenuPage::Controls))
    ->Arg(static_cast<int>(InGameMenuPage::Video))
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
