// Cost of the background export of two cameras, each with 1024 x 512 D and S pictures like the
// game's (four 640 x 480 RGB files and two 1024 x 512 masks), on the calling thread: reading and
// untwiddling the pictures, encoding the PNG files and writing each one whole. This is the work
// the export's thread does for every camera; a cancel waits for at most one camera of it.
#include <benchmark/benchmark.h>

#include <string>

#include "common/files.h"
#include "kit/temp_folder.h"
#include "kit/view_image_writer.h"
#include "render/background_export.h"

namespace duskward {
namespace {

void BM_ExportTwoCameras(benchmark::State& state)
{
    kit::TempGameFolder game;
    kit::TempFolder userData;
    for (const char* view : {"levels/1/view_02", "levels/1/view_03"})
        for (const char letter : {'D', 'S'})
            game.write(std::string(view) + letter,
                       kit::viewImageFile(kit::patternedViewPicture(1024, 512, static_cast<std::uint8_t>(letter))));
    const std::string dataFolder = pathToUtf8(game.path());
    const std::string userDataFolder = pathToUtf8(userData.path()) + "/";
    BackgroundExporter exporter;
    for (auto _ : state) {
        exportBackgroundsWorker(exporter, dataFolder, userDataFolder);
        exporter.camerasDone.store(0);
        exporter.filesWritten.store(0);
    }
    exportBackgroundsWorker(exporter, dataFolder, userDataFolder);
    state.counters["files"] = exporter.filesWritten.load();
    state.counters["failed"] = exporter.filesFailed.load();
}
BENCHMARK(BM_ExportTwoCameras)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
