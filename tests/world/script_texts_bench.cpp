// Cost of one frame of the scripts' texts with the kit's front end: a caption and a question of
// 400 characters with three choices, typed out and laid out into the overlay quads. A steady frame
// (the texts unchanged) must allocate nothing. And the time to bring up a 640 x 480 picture of a
// script, read from its file: within one frame of 60 Hz.
#include "kit/allocation_count.h"
#include "kit/front_end_writer.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"
#include "render/renderer_state.h"
#include "screens/menu_resources.h"
#include "world/viewer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace duskward {
namespace {

std::uint64_t g_clock = 0;
std::uint64_t benchClock()
{
    return g_clock;
}

void BM_ScriptTextsFrame(benchmark::State& state)
{
    kit::TempGameFolder game;
    kit::writeFrontEnd(game);
    auto viewer = std::make_unique<Viewer>();
    Viewer& v = *viewer;
    v.dataFolder = game.path().string();
    v.frontEndLoaded = loadFrontEnd(v.dataFolder, v.menu);
    v.clock = benchClock;
    v.scripts.caption = "The wind turns over the fen";
    std::string text;
    while (text.size() < 400)
        text += "word ";
    text.resize(400);
    v.scripts.question.text = text;
    v.scripts.question.choices = {"Yes", "No", "Later"};
    v.scripts.question.active = true;
    v.choiceIndex = 1;
    // Warm up: the first frames set the texts up and type them out (400 characters at 30 a
    // second take 13.3 s of 16 ms frames).
    for (int i = 0; i < 1000; ++i) {
        g_clock += 16;
        v.drawScriptTexts();
    }
    std::size_t allocations = 0;
    for (auto _ : state) {
        g_clock += 16;
        const kit::AllocationCount count;
        v.drawScriptTexts();
        allocations += count.count();
    }
    if (v.scriptTexts.messageBox.shownCharacters != text.size())
        state.SkipWithError("the question was not typed out");
    if (rendererState().overlayQuads.size() < 50)
        state.SkipWithError("the texts drew almost nothing");
    if (allocations != 0)
        state.SkipWithError("a text frame allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    state.counters["quads"] = static_cast<double>(rendererState().overlayQuads.size());
}
BENCHMARK(BM_ScriptTextsFrame)->Unit(benchmark::kMicrosecond);

void BM_ShowScriptPicture(benchmark::State& state)
{
    kit::TempGameFolder game;
    kit::VrmPicture picture;
    picture.stride = 640;
    picture.rows = 480;
    picture.width = 640;
    picture.height = 480;
    picture.words.assign(640u * 480u, 0x3DEF);
    game.write("DOC/PIC.VRM", kit::vrmFile(picture));
    auto viewer = std::make_unique<Viewer>();
    Viewer& v = *viewer;
    v.dataFolder = game.path().string();
    v.clock = benchClock;
    v.scripts.showPictureAndWait("DOC\\PIC", -1, 0x10);
    const std::vector<std::int32_t> none;
    bool shown = true;
    for (auto _ : state) {
        v.pictureRequest.name.clear(); // shown anew: read, converted and handed over
        shown = v.showPicture(none, none) && shown;
    }
    if (!shown || rendererState().picture.width != 640)
        state.SkipWithError("the picture was not shown");
}
BENCHMARK(BM_ShowScriptPicture)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
