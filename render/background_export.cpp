#include "render/background_export.h"

#include "common/paths.h"
#include "data/level_folders.h"
#include "data/view_image.h"
#include "render/hd_backgrounds.h"
#include "render/image_files.h"

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace duskward {
namespace {

struct ExportCamera {
    std::int32_t level = 0;
    std::int32_t camera = 0;
};

void countFile(BackgroundExporter& exporter, bool written)
{
    (written ? exporter.filesWritten : exporter.filesFailed).fetch_add(1);
}

// The view's pictures D, B and S that the game has, each as its 640 x 480 view, and the masks of
// D and B at the picture's full size. A picture that cannot be read gives no file and no count.
void exportCamera(BackgroundExporter& exporter, const std::string& dataFolder, const ExportCamera& camera,
                  const std::string& backgrounds, const std::string& masks)
{
    for (const std::int32_t variant : {kViewVariantBase, kViewVariantLightsOn, kViewVariantFlashlight}) {
        ViewImage image;
        if (!readViewImage(dataFolder, camera.level, camera.camera, variant, image) || image.width < kViewWidth ||
            image.height < kViewHeight)
            continue;
        const std::string name = customImageBaseName(camera.level, camera.camera, variant);
        countFile(exporter, savePngRgb(kViewWidth, kViewHeight, viewImageRgba(image), backgrounds + name + ".png"));
        if (variant != kViewVariantFlashlight)
            countFile(exporter,
                      savePngGrey(image.width, image.height, viewMaskBytes(image), masks + name + "_mask.png"));
    }
}

void exportCameras(BackgroundExporter& exporter, const std::string& dataFolder, const std::string& userDataFolder,
                   const ExportCameraHook& cameraStarted)
{
    const std::string backgrounds = userDataSubfolder(userDataFolder, "Exports/Backgrounds");
    const std::string masks = userDataSubfolder(userDataFolder, "Exports/Masks");

    std::vector<ExportCamera> cameras;
    for (const std::int32_t level : listLevels(dataFolder))
        for (const std::int32_t camera : listLevelViews(dataFolder, level))
            cameras.push_back({level, camera});
    constexpr std::size_t kMaxCount = std::numeric_limits<std::int32_t>::max();
    exporter.camerasTotal.store(static_cast<std::int32_t>(cameras.size() < kMaxCount ? cameras.size() : kMaxCount));

    for (const ExportCamera& camera : cameras) {
        if (exporter.cancel.load() || backgrounds.empty() || masks.empty())
            return;
        if (cameraStarted)
            cameraStarted(camera.level, camera.camera);
        exportCamera(exporter, dataFolder, camera, backgrounds, masks);
        exporter.camerasDone.fetch_add(1);
    }
}

} // namespace

BackgroundExporter::~BackgroundExporter()
{
    stopBackgroundExport(*this);
}

std::thread launchExportThread(std::function<void()> work)
{
    return std::thread(std::move(work));
}

bool startBackgroundExport(BackgroundExporter& exporter, const std::string& dataFolder)
{
    if (exporter.running.load())
        return false;
    if (exporter.thread.joinable())
        exporter.thread.join();
    exporter.cancel.store(false);
    exporter.finished.store(false);
    exporter.filesFailed.store(0);
    exporter.filesWritten.store(0);
    exporter.camerasTotal.store(0);
    exporter.camerasDone.store(0);
    exporter.running.store(true);
    try {
        // The worker's own copies: it never looks at the caller's strings or asks the platform
        // layer where UserData is.
        exporter.thread = exporter.launch(
            [&exporter, dataFolder = std::string(dataFolder), userData = getUserDataFolder(),
             hook = exporter.cameraStarted] { exportBackgroundsWorker(exporter, dataFolder, userData, hook); });
    } catch (...) {
        // No thread (std::system_error) or no memory for the copies: no run, so none shows.
        exporter.thread = std::thread();
    }
    if (exporter.thread.joinable())
        return true;
    exporter.running.store(false);
    return false;
}

void stopBackgroundExport(BackgroundExporter& exporter)
{
    exporter.cancel.store(true);
    if (exporter.thread.joinable())
        exporter.thread.join();
}

void exportBackgroundsWorker(BackgroundExporter& exporter, const std::string& dataFolder,
                             const std::string& userDataFolder, const ExportCameraHook& cameraStarted)
{
    try {
        exportCameras(exporter, dataFolder, userDataFolder, cameraStarted);
    } catch (...) {
        // No memory on the way, or a camera hook that threw: the export ends where it got to,
        // as finished, since an exception must not leave the thread.
    }
    exporter.finished.store(true);
    exporter.running.store(false);
}

} // namespace duskward
