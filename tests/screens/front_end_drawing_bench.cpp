// One front-end frame of the kit's front end, `advanceMenuAnimation` and `buildFrontEndDrawList`
// into a kept frame: the main menu with its full glow, the controller setup with its table, the
// options and the character choice typing its description. After the first frame the lists and
// texts keep their storage, so a frame must allocate nothing.
#include "screens/front_end_drawing.h"

#include "front_end_fixture.h"
#include "kit/allocation_count.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

namespace duskward {
namespace {

void runFrames(benchmark::State& state, MenuState menu)
{
    FrontEndFrame frame;
    float seconds = 0.0f;
    // The first frames fill the storage and the menu texts.
    for (int i = 0; i < 3; ++i) {
        advanceMenuAnimation(menu, 16.0f);
        buildFrontEndDrawList(frame, menu, seconds);
    }
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        seconds += 0.016f;
        advanceMenuAnimation(menu, 16.0f);
        buildFrontEndDrawList(frame, menu, seconds);
        benchmark::DoNotOptimize(frame.quads.data());
    }
    const std::size_t allocated = allocations.count();
    if (allocated != 0)
        state.SkipWithError("a front-end frame allocated");
    state.counters["allocations/frame"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.counters["quads"] = static_cast<double>(frame.quads.size());
}

void BM_MainMenuFrame(benchmark::State& state)
{
    MenuState menu = screenstest::settledOn(ScreenType::MainMenu, MenuItem::NewGame);
    advanceMenuAnimation(menu, 300.0f); // the glow full
    runFrames(state, std::move(menu));
}
BENCHMARK(BM_MainMenuFrame);

void BM_OptionsFrame(benchmark::State& state)
{
    MenuState menu = screenstest::settledOn(ScreenType::Options, MenuItem::EffectsVolume);
    advanceMenuAnimation(menu, 300.0f);
    runFrames(state, std::move(menu));
}
BENCHMARK(BM_OptionsFrame);

void BM_ControllerSetupFrame(benchmark::State& state)
{
    MenuState menu = screenstest::kitFrontEnd();
    menu.screenType = ScreenType::ControllerSetup;
    menu.controlsRow = 4;
    for (int r = 0; r < 12; ++r)
        menu.bindingTexts.push_back("Left Shift,Right Ctrl " + std::to_string(r));
    runFrames(state, std::move(menu));
}
BENCHMARK(BM_ControllerSetupFrame);

void BM_CharacterChoiceFrame(benchmark::State& state)
{
    MenuState menu = screenstest::kitFrontEnd();
    menu.screenType = ScreenType::CharacterChoice;
    menu.selectScreen.texts[0] = "TOBIAS HARROWELL\nA man who came back to the fen\nto find what the water took";
    menu.typedCharacters = 40.0f;
    menu.slidePosition = 0.0f;
    runFrames(state, std::move(menu));
}
BENCHMARK(BM_CharacterChoiceFrame);

} // namespace
} // namespace duskward
