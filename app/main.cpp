// The game program. SDL's entry glue calls `main`, which owns the whole run: the command line, the
// play log, the hidden window, the gamepad, the settings, the game folder, the level index, the
// window and renderer settings and the renderer; then loading, the frame loop and the shut-down.
// Every failure before the game's data is loaded ends the program with its own message and exit
// code 1.
#include <SDL3/SDL_main.h>

#include "app/embedded_files_table.h"
#include "app/game_loading.h"
#include "app/gamepad.h"
#include "app/main_loop.h"
#include "app/platform.h"
#include "app/play_log.h"
#include "app/settings.h"
#include "app/start_up.h"
#include "app/test_driver.h"
#include "audio/mixer.h"
#include "audio/movie_player.h"
#include "render/renderer.h"
#include "screens/tools_panel_drawing.h"
#include "world/viewer.h"
#include "world/viewer_world.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
// On computers with two GPUs these ask the graphics drivers for the faster one: NVIDIA's and AMD's
// drivers look for them by name among the program's exports when it starts.
extern "C" {
__declspec(dllexport) unsigned long NvOptimusEnablement = 0x00000001;
__declspec(dllexport) int AmdPowerXpressRequestHighPerformance = 1;
}
#endif

int main(int argc, char** argv)
{
    using namespace duskward;

    Viewer viewer;
    TestDriver driver;
    setUpTestDriverFromEnvironment(driver);

    const StartOptions options = readStartOptions(argc, argv, viewer.dataFolder);
    // The fonts of the F1 tools panel.
    setProgramEmbeddedFiles(duskwardEmbeddedFiles());

    startPlayLog();
    writeLogLine(std::string("version ") + kProgramVersion);

    if (driver.active)
        setTestMode(true);

    if (!createWindow(kProductTitle, kStartWindowWidth, kStartWindowHeight)) {
        std::fprintf(stderr, "SDL: %s\n", getPlatformError().c_str());
        return 1;
    }

    initGamepads();
    viewer.settings = readSettings();

    if (viewer.dataFolder.empty()) {
        FolderQuestions questions = platformFolderQuestions();
        // A scripted run has nobody to answer the dialog: it counts as cancelled.
        if (driver.active)
            questions.chooseFolder = [](const std::string&) { return std::string(); };
        findGameFolder(viewer, questions);
    }

    if (!indexLevels(viewer)) {
        showErrorBox(kProductTitle, gameNotFoundMessage(viewer.dataFolder), kStartFailedExitCode);
        closePlatform();
        return kStartFailedExitCode;
    }

    applyStartSettings(viewer, driver.active);
    int width = 0;
    int height = 0;
    getWindowPixelSize(width, height);
    if (!initRenderer(options.rendererChoice, width, height)) {
        showErrorBox(kProductTitle, kRendererStartFailedMessage, kStartFailedExitCode);
        closePlatform();
        return kStartFailedExitCode;
    }

    loadGame(viewer, options.originalKeys, driver.active);
    beginRun(viewer);

    // Hand-over and the frame loop.
    MainLoop loop;
    loop.previousTime = loop.now();
    ViewerWorld world(viewer);
    viewer.scripts.world = &world;
    if (pollEvents(loop.commands, loop.keys))
        runMainLoop(viewer, driver, loop);

    // Shut-down: the window leaves the screen at once (the renderer's shut-down waits for the frame
    // still being drawn); then the movie (its sound goes to the mixer), audio, the tools panel's
    // GUI, the renderer, then the window and the platform library. The sound stops first; SDL's
    // release of the audio device, which sleeps until the device's buffers would have played out,
    // runs beside the renderer's shut-down and is waited for before the platform library ends.
    hideWindow();
    closeMovie();
    beginClosingAudio();
    shutdownToolsPanel();
    shutdownRenderer();
    closeAudio();
    closePlatform();
    return 0;
}
