#pragma once
// Helpers of the launcher's window and game-start tests: a stand-in for the game program that
// records how it was started, a stand-in for the system's folder dialog (Linux: zenity), an
// updater that is always offline, and a launcher run in this process with a script of steps that
// act between frames.
#include "kit/temp_folder.h"
#include "launcher/launcher_hooks.h"
#include "launcher/system_tool.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duskward {

// Writes an executable script `name` into `folder` (on Windows a copy of the kit's
// argument_recorder named `name` + ".exe") that, once started, records its program path and
// arguments (each ended by a zero byte) in `folder`/"arguments". While a file "hold" exists in the
// folder it waits for a file "go" first.
void writeRecordingProgram(const std::filesystem::path& folder, const std::string& name);

#ifdef _WIN32
// Asks every top-level window of the process to close, as its close button does; false when it
// has none.
bool closeWindowsOfProcess(SDL_Process* process);
#endif

// The recorded program path and arguments, once "arguments" appears within the time.
std::optional<std::vector<std::string>> waitForRecordedArguments(const std::filesystem::path& folder,
                                                                 std::chrono::milliseconds timeout);

#ifndef _WIN32
// Puts a stand-in zenity first on PATH and makes SDL use it for its dialogs. The stand-in records
// its arguments in "zenity-arguments" of its folder and answers with the contents of "answer"
// when that file exists, else as if cancelled. The old PATH comes back when the object goes.
class FakeFolderDialog {
public:
    FakeFolderDialog();
    ~FakeFolderDialog();
    FakeFolderDialog(const FakeFolderDialog&) = delete;
    FakeFolderDialog& operator=(const FakeFolderDialog&) = delete;

    void answer(const std::string& folder) const;
    void cancel() const;
    // The arguments of the last call, without the program name.
    std::vector<std::string> lastArguments() const;

private:
    kit::TempFolder bin_;
    std::string oldPath_;
    bool hadPath_ = false;
};
#endif

// SDL 3.2.10 never frees the record of a thread it detaches, and its dialogs run on such threads;
// while this object lives, the leak report ignores what this thread allocates.
class IgnoreDialogThreadLeaks {
public:
    IgnoreDialogThreadLeaks();
    ~IgnoreDialogThreadLeaks();
    IgnoreDialogThreadLeaks(const IgnoreDialogThreadLeaks&) = delete;
    IgnoreDialogThreadLeaks& operator=(const IgnoreDialogThreadLeaks&) = delete;
};

// curl and tar that always fail as without a network: the update check ends in CheckFailed.
class OfflineTools final : public ToolRunner {
public:
    ToolRun run(std::string_view tool, const std::vector<std::string>& arguments) override;
};

// One frame as the test sees it, after the page was drawn and before it is shown.
struct LauncherFrame {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    LauncherState* state = nullptr;
    int number = 0; // from 0
};

// A step runs once per frame until it returns true; then the next step runs from the next frame.
using LauncherStep = std::function<bool(LauncherFrame&)>;

// Each test has a program folder of its own (with UserData in it) and the offline updater; the
// message boxes are recorded instead of shown.
class LauncherWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs launcherMain with the arguments (the program name comes first by itself) and the steps.
    // After the last step, or when a run goes on for too many frames, a quit event is pushed.
    int runLauncher(const std::vector<std::string>& arguments, std::vector<LauncherStep> steps);

    std::string programFolder() const;

    struct MessageBoxCall {
        SDL_MessageBoxFlags flags = 0;
        std::string title;
        std::string message;
        bool hasParent = false;
    };
    std::vector<MessageBoxCall> messageBoxes;
    int framesRun = 0;
    bool ranOutOfFrames = false;
    kit::TempFolder program;
    OfflineTools offline;
};

// Steps and actions of the scripts. Page positions are logical (1100 x 700) units.
LauncherStep waitFrames(int count);
// The check is done and the update check of start-up has ended.
LauncherStep waitUntilSettled();
// The GUI's mouse from the next frame on. The test's mouse is given to the GUI directly: the
// pointer of the test display is shared by every test that runs at the same time.
LauncherStep moveMouseTo(float x, float y);
// Presses and releases the left button at a page position over a few frames.
std::vector<LauncherStep> clickAt(float x, float y);
// The same as one step, at a page position found when the step starts.
LauncherStep clickWhere(std::function<SDL_FPoint(LauncherFrame&)> where);
// Runs `action` and passes.
LauncherStep doOnce(std::function<void(LauncherFrame&)> action);
void pushQuit();
void pushKey(SDL_Window* window, SDL_Keycode key, bool repeat = false);

// The renderer's current picture as RGBA bytes, row after row.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
Screenshot readScreenshot(SDL_Renderer* renderer);

} // namespace duskward
