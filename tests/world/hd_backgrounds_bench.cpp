// Cost of entering the start folder's camera view with HD backgrounds on: with no pictures of the
// user's, with a 1280 x 960 PNG background, S picture and mask entered for the first time (every
// file decoded) and entered again (the flashlight key, a closing screen and the level's lights do
// that; nothing decoded), and with only the S picture, where every entry brings the game's base
// picture to its size. The renderer does not run: its setters only copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/paths.h"
#include "kit/png_writer.h"
#include "kit/start_folder_writer.h"
#include "kit/temp_folder.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

namespace duskward {
namespace {

enum class Pictures { None, All, OnlyS };

// A program folder with the start folder as its game, and the viewer on its one view.
struct ViewBench {
    explicit ViewBench(Pictures pictures)
    {
        kit::writeStartFolder(folder, "Game");
        setProgramFolderOverride(pathToUtf8(folder.path()));
        const std::vector<std::uint8_t> picture = kit::pngFile(1280, 960, kit::gridPicture(1280, 960, 64));
        if (pictures != Pictures::None)
            folder.write("UserData/Backgrounds/L001_C00_S.png", picture);
        if (pictures == Pictures::All) {
            folder.write("UserData/Backgrounds/L001_C00_D.png", picture);
            std::vector<std::uint8_t> mask(1280 * 960, 255);
            std::fill_n(mask.begin(), 1280 * 100, 0);
            folder.write("UserData/Masks/L001_C00_D_mask.png",
                         kit::pictureFile(kit::PictureFormat::Png, 1280, 960, 1, mask));
        }
        viewer->dataFolder = pathToUtf8(folder.path() / "Game");
        viewer->levelNumbers = {kit::kStartLevel};
        viewer->cameraNumbers = {kit::kStartView};
    }
    ~ViewBench()
    {
        setProgramFolderOverride("");
        rendererState() = RendererState{};
    }

    kit::TempFolder folder;
    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

void reportSize(benchmark::State& state, const Viewer& viewer)
{
    state.counters["width"] = rendererState().picture.width;
    state.counters["smooth mask"] = rendererState().smoothMask ? 1 : 0;
    state.counters["ready"] = viewer.cameraViewReady ? 1 : 0;
}

void BM_EnterViewWithoutUserPictures(benchmark::State& state)
{
    ViewBench bench(Pictures::None);
    bench.viewer->settings.hdBackgrounds = state.range(0) != 0;
    for (auto _ : state)
        bench.viewer->enterCameraView();
    reportSize(state, *bench.viewer);
}
BENCHMARK(BM_EnterViewWithoutUserPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EnterViewFirstTime(benchmark::State& state)
{
    ViewBench bench(Pictures::All);
    for (auto _ : state) {
        bench.viewer->customImages = {}; // nothing kept from an earlier entry
        bench.viewer->enterCameraView();
    }
    reportSize(state, *bench.viewer);
}
BENCHMARK(BM_EnterViewFirstTime)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: all three pictures; 1: the S picture alone.
void BM_EnterViewAgain(benchmark::State& state)
{
    ViewBench bench(state.range(0) == 0 ? Pictures::All : Pictures::OnlyS);
    bench.viewer->enterCameraView();
    for (auto _ : state)
        bench.viewer->enterCameraView();
    reportSize(state, *bench.viewer);
}
BENCHMARK(BM_EnterViewAgain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace duskward
