#pragma once
// The export of the game's view pictures and masks as PNG files, named as the user's own pictures
// are (hd_backgrounds.h), so that a user can start their own from the game's:
//
//     UserData/Exports/Backgrounds/L007_C03_D.png    the view (640 x 480, RGB) of the picture D, B or S
//     UserData/Exports/Masks/L007_C03_D_mask.png     the mask of D or B, grey, at the picture's full size
//
// Copied into Backgrounds and Masks they give a view the game's own picture pair and mask: the
// mask has the size of the game's own (1024 x 512 for the game's pictures), so it lines up with
// the view's depth mesh as the game's does.
//
// Every camera of every level is exported in order (levels ascending, then their views) on a
// thread of its own while the game goes on. The main thread starts and stops it and may read the
// counters at any time (the tools panel starts it and shows the counters once a frame). The
// worker shares nothing with the main thread but the exporter's atomics, each changed by one
// sequentially consistent operation: it gets its own copies of the game folder and of the
// UserData folder (resolved on the main thread, the only one that may ask the platform layer),
// reads only game files, writes only its PNG files (each replaced whole, or not at all), takes no
// lock and logs nothing. It reads the cancel flag before each camera, so a stop waits at most for
// the camera under way: three pictures and two masks.
//
// An exporter is idle (nothing run: running and finished clear), then running, then finished
// (running clear, finished set, its thread still to be joined); the next start joins that thread
// and runs again, a stop joins it. A cancelled export ends as finished too. The exporter's
// destructor stops it: the Viewer that holds one cancels and joins a running export when it goes,
// also when its construction unwinds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace duskward {

// Starts `work` on a thread of its own; may throw std::system_error when no thread can be had.
// Tests replace it to see a thread that cannot be started.
using ExportThreadLauncher = std::thread (*)(std::function<void()> work);
std::thread launchExportThread(std::function<void()> work);

// Called on the worker's thread as each camera begins, after the cancel flag was read and before
// the camera's files are written. Tests hold the worker inside a camera with it.
using ExportCameraHook = std::function<void(std::int32_t level, std::int32_t camera)>;

struct BackgroundExporter {
    BackgroundExporter() = default;
    ~BackgroundExporter(); // stops a running export and joins its thread
    BackgroundExporter(const BackgroundExporter&) = delete;
    BackgroundExporter& operator=(const BackgroundExporter&) = delete;

    std::thread thread;                // the worker, or none; started and joined on the main thread
    std::atomic<bool> running{false};  // set at start, cleared by the worker as it ends
    std::atomic<bool> finished{false}; // set by the worker as it ends, before running is cleared
    std::atomic<bool> cancel{false};   // asks the worker to stop before its next camera
    std::atomic<std::int32_t> camerasDone{0};
    std::atomic<std::int32_t> camerasTotal{0};
    std::atomic<std::int32_t> filesWritten{0};
    std::atomic<std::int32_t> filesFailed{0};

    // How the thread is started, and the worker's camera hook (copied into the thread at start).
    ExportThreadLauncher launch = launchExportThread;
    ExportCameraHook cameraStarted;
};

// Starts an export of the game in `dataFolder` into the UserData folder, unless one is running
// (then nothing changes). A finished thread is joined first; the flags and counters go to 0 and
// running is set before the thread starts. A thread that cannot be started leaves running clear
// and the counters at 0, so a later start can try again; nothing is thrown. True when a worker
// was started.
bool startBackgroundExport(BackgroundExporter& exporter, const std::string& dataFolder);

// Asks the worker to stop before its next camera and joins its thread when there is one.
void stopBackgroundExport(BackgroundExporter& exporter);

// The worker: exports every camera of `dataFolder` into "Exports/Backgrounds" and "Exports/Masks"
// of `userDataFolder` (made with their parents), counting cameras and files in `exporter`, then
// sets finished and clears running. Without a UserData folder it ends at once with no files.
// Touches nothing of `exporter` but its atomics.
void exportBackgroundsWorker(BackgroundExporter& exporter, const std::string& dataFolder,
                             const std::string& userDataFolder, const ExportCameraHook& cameraStarted = {});

} // namespace duskward
