#include "launcher_window_fixture.h"

#include "common/files.h"
#include "common/paths.h"
#include "launcher/file_check.h"
#include "launcher/launcher_main.h"
#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include <imgui.h>

#include "kit/environment.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace duskward {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
void writeScript(const fs::path& path, const std::string& text)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // The stream is closed by now, so the text is written out before the file becomes executable.
    // Replacing sets the mode to exactly 0750, whatever it was before.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
}
#endif

std::vector<std::string> splitAtZeros(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : bytes) {
        // A zero byte ends a part rather than separating two, so "a\0\0b\0" gives "a", "" and "b",
        // and empty arguments are kept. Bytes behind the last zero are dropped.
        if (c == '\0') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    return parts;
}

std::string readText(const fs::path& path)
{
    // A file that cannot be opened reads as empty text, which splitAtZeros turns into an empty
    // list.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
// The shell's way of writing each argument followed by a zero byte.
const char* const kRecordArguments = "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done";
#endif

// The mouse that the tests hand to the GUI, in page units.
struct TestMouse {
    // While this is false the GUI gets no mouse events from the test at all.
    bool active = false;
    float x = 0;
    float y = 0;
    bool down = false;
};
// Steps write this after a frame and the hook before the GUI frame reads it. runLauncher resets
// it, so a button left down in one run does not carry into the next.
TestMouse testMouse;

LauncherStep setMouse(float x, float y, bool down)
{
    return [x, y, down](LauncherFrame&) {
        testMouse = {true, x, y, down};
        return true;
    };
}

} // namespace

#ifdef _WIN32

void writeRecordingProgram(const fs::path& folder, const std::string& name)
{
    fs::copy_file(DUSKWARD_ARGUMENT_RECORDER, folder / (name + ".exe"), fs::copy_options::overwrite_existing);
}

bool closeWindowsOfProcess(SDL_Process* process)
{
    struct Search {
        DWORD pid = 0;
        int closed = 0;
    } search{static_cast<DWORD>(SDL_GetNumberProperty(SDL_GetProcessProperties(process), SDL_PROP_PROCESS_PID_NUMBER, 0)),
             0};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            // A lambda used as a Windows callback cannot capture, so the search record travels
            // through the LPARAM.
            auto& search = *reinterpret_cast<Search*>(parameter);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            // Posting returns without waiting for the other process to handle the message. Only
            // windows whose queue accepted it are counted.
            if (pid == search.pid && PostMessageW(window, WM_CLOSE, 0, 0))
                ++search.closed;
            // TRUE keeps the enumeration going, so one process can have several windows closed.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.closed > 0;
}

#else

void writeRecordingProgram(const fs::path& folder, const std::string& name)
{
    // The record is written to "arguments.part" and then renamed within the same folder, so a
    // waiting test never sees a half-written "arguments". The program path goes first, followed by
    // the arguments.
    writeScript(folder / name, std::string("#!/bin/sh\n"
                                           "dir=$(dirname \"$0\")\n"
                                           "if [ -e \"$dir/hold\" ]; then\n"
                                           "  while [ ! -e \"$dir/go\" ]; do sleep 0.02; done\n"
                                           "fi\n"
                                           "{ printf '%s' \"$0\"; printf '\\000'; ") +
                                   kRecordArguments +
                                   "; } > \"$dir/arguments.part\"\n"
                                   "mv \"$dir/arguments.part\" \"$dir/arguments\"\n");
}

#endif

std::optional<std::vector<std::string>> waitForRecordedArguments(const fs::path& folder,
                                                                 std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    const fs::path file = folder / "arguments";
    // The file's existence is enough to start reading because the script renames it into place
    // when complete. A timeout of zero returns nullopt without looking. The file stays, so a later
    // start in the same folder needs it removed first to be told apart.
    while (std::chrono::steady_clock::now() < end) {
        if (fs::exists(file))
            return splitAtZeros(readText(file));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

#ifndef _WIN32

FakeFolderDialog::FakeFolderDialog()
{
    // A --version call exits before anything is recorded, so it leaves the arguments of the last
    // dialog call intact. Exit code 1 is how zenity reports a cancelled dialog.
    writeScript(bin_.path() / "zenity", std::string("#!/bin/sh\n"
                                                    "[ \"$1\" = --version ] && { echo 3.44.0; exit 0; }\n"
                                                    "dir=$(dirname \"$0\")\n") +
                                            kRecordArguments +
                                            " > \"$dir/zenity-arguments\"\n"
                                            "[ -e \"$dir/answer\" ] || exit 1\n"
                                            "cat \"$dir/answer\"; echo\n");
    // The value is copied because setenv may invalidate the pointer from getenv. An unset PATH is
    // remembered apart from an empty one, so the destructor can unset it again.
    if (const char* path = std::getenv("PATH")) {
        hadPath_ = true;
        oldPath_ = path;
    }
    const std::string path = pathToUtf8(bin_.path()) + (hadPath_ ? ":" + oldPath_ : "");
    setenv("PATH", path.c_str(), 1);
    // SDL reads its settings from its own copy of the environment, made again by every SDL_Init.
    setenv("SDL_FILE_DIALOG_DRIVER", "zenity", 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FILE_DIALOG_DRIVER", "zenity", true);
}

FakeFolderDialog::~FakeFolderDialog()
{
    if (hadPath_)
        setenv("PATH", oldPath_.c_str(), 1);
    else
        unsetenv("PATH");
    unsetenv("SDL_FILE_DIALOG_DRIVER");
    SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), "SDL_FILE_DIALOG_DRIVER");
}

void FakeFolderDialog::answer(const std::string& folder) const
{
    // The script looks for this file at each call, so the answer can be changed between two
    // dialogs.
    bin_.write("answer", folder);
}

void FakeFolderDialog::cancel() const
{
    std::error_code ec;
    // With the error code overload a missing file does not throw, so cancelling without an earlier
    // answer is fine.
    fs::remove(bin_.path() / "answer", ec);
}

std::vector<std::string> FakeFolderDialog::lastArguments() const
{
    return splitAtZeros(readText(bin_.path() / "zenity-arguments"));
}

#endif

IgnoreDialogThreadLeaks::IgnoreDialogThreadLeaks()
{
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer counts these calls per thread, so the object must be destroyed on the thread
    // that created it.
    __lsan_disable();
#endif
}

IgnoreDialogThreadLeaks::~IgnoreDialogThreadLeaks()
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
}

ToolRun OfflineTools::run(std::string_view /*tool*/, const std::vector<std::string>& /*arguments*/)
{
    ToolRun run;
    run.exitCode = 7; // curl: could not connect
    return run;
}

void LauncherWindowTest::SetUp()
{
    // SDL's software renderer, here and in the launcher programs the tests start: with SDL's GL
    // renderer, this toolchain's LeakSanitizer now and then crashes at exit on a stale dynamic-TLS
    // record, failing a test that passed.
    kit::setVariable("SDL_RENDER_DRIVER", "software");
#ifndef _WIN32
    // SDL loads Mesa's GL driver all the same and unloads it again at SDL_Quit, which leaves what the
    // driver keeps for the process without a module for the leak report; keep it loaded instead.
    static void* const glDriver = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    (void)glDriver;
#endif
    setProgramFolderOverride(pathToUtf8(program.path()));
    resetUpdaterState();
    // The updater gets the address of a member of this fixture, so it has to be taken back before
    // the fixture is destroyed.
    setUpdaterEnvironment({&offline, {}});
}

void LauncherWindowTest::TearDown()
{
    setLauncherHooks({});
    // The update check of start-up runs on a detached thread with the offline tools.
    while (getUpdateState() == UpdateState::Checking)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This must follow the wait above: a check still running could call the tools in `offline`,
    // which goes away with the fixture.
    setUpdaterEnvironment({});
    resetUpdaterState();
    stopFileCheck();
    setProgramFolderOverride("");
}

std::string LauncherWindowTest::programFolder() const
{
    // The trailing slash is part of the result, so callers can append a file name directly.
    return pathToUtf8(program.path()) + "/";
}

int LauncherWindowTest::runLauncher(const std::vector<std::string>& arguments, std::vector<LauncherStep> steps)
{
    std::vector<std::string> all = {programFolder() + "launcher"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings of `all`, which must not grow from here on, as that
    // could move them. The closing null follows the convention for argv and is not counted in the
    // argument count passed below.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The limit is 60 seconds of elapsed time, looked at after each frame, although the flag it
    // sets speaks of frames.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::size_t next = 0;
    bool quitPushed = false;
    framesRun = 0;
    ranOutOfFrames = false;

    LauncherHooks hooks;
    hooks.messageBox = [this](SDL_MessageBoxFlags flags, const std::string& title, const std::string& message,
                              SDL_Window* parent) {
        // Only whether there was a parent is kept, since the window itself may be gone when the
        // test looks at the record.
        messageBoxes.push_back({flags, title, message, parent != nullptr});
    };
    testMouse = {};
    hooks.beforeGuiFrame = [](LauncherState&) {
        ImGuiIO& io = ImGui::GetIO();
        // Windows of other tests on the same display take the focus now and then; a focus loss
        // would drop the test's mouse button in the middle of a click.
        io.ConfigDebugIgnoreFocusLoss = true;
        if (!testMouse.active)
            return;
        // Steps give page units and the GUI wants scaled ones: at a scale of 1.5, (100, 50)
        // becomes (150, 75).
        const float scale = launcherScale();
        io.AddMousePosEvent(testMouse.x * scale, testMouse.y * scale);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, testMouse.down);
    };
    hooks.afterFrame = [&](SDL_Window* window, SDL_Renderer* renderer, LauncherState& state) {
        LauncherFrame frame{window, renderer, &state, framesRun++};
        // At most one step runs per frame; one that returns false is called again after the next
        // frame.
        if (next < steps.size() && steps[next](frame))
            ++next;
        // Frames can still come after the quit event was pushed; this keeps a second one from
        // being queued.
        if (quitPushed)
            return;
        // Tested in the same frame in which the last step passed, so an empty script quits after
        // the first frame. It comes before the deadline test, so a script that finishes late does
        // not count as stuck.
        if (next == steps.size()) {
            pushQuit();
            quitPushed = true;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ranOutOfFrames = true;
            pushQuit();
            quitPushed = true;
        }
    };
    setLauncherHooks(hooks);
    const int code = launcherMain(static_cast<int>(all.size()), argv.data());
    // The hooks hold references to locals of this function, such as `steps` and `next`, so they
    // must be gone before it returns.
    setLauncherHooks({});
    EXPECT_FALSE(ranOutOfFrames) << "the script stopped at step " << next << " of " << steps.size();
    return code;
}

LauncherStep waitFrames(int count)
{
    // The counter lives on the heap so that copies of the step share it. waitFrames(3) passes on
    // its third call, and 0 or less passes on the first. Once used up it passes at once, so build
    // a new step for each wait.
    auto left = std::make_shared<int>(count);
    return [left](LauncherFrame&) { return --*left <= 0; };
}

LauncherStep waitUntilSettled()
{
    return [](LauncherFrame&) { return getFileCheckSnapshot().done && getUpdateState() != UpdateState::Checking; };
}

LauncherStep moveMouseTo(float x, float y)
{
    return setMouse(x, y, false);
}

std::vector<LauncherStep> clickAt(float x, float y)
{
    // The click takes ten frames. The pointer rests before the press so that the GUI has
    // registered the hover, and the button stays down for a few frames so that press and release
    // are seen separately.
    return {setMouse(x, y, false), waitFrames(3), setMouse(x, y, true), waitFrames(2), setMouse(x, y, false),
            waitFrames(2)};
}

LauncherStep clickWhere(std::function<SDL_FPoint(LauncherFrame&)> where)
{
    auto clicks = std::make_shared<std::vector<LauncherStep>>();
    auto started = std::make_shared<bool>(false);
    return [clicks, started, where](LauncherFrame& frame) {
        // `where` is called once, in the step's first frame, so it can use a layout that did not
        // exist when the script was built. Later frames keep that position even if the page moves.
        if (!*started) {
            *started = true;
            const SDL_FPoint p = where(frame);
            *clicks = clickAt(p.x, p.y);
        }
        // Works through the inner steps one per frame, as runLauncher does. The first already runs
        // in the frame that found the position, so this takes as many frames as clickAt.
        if (!clicks->empty() && clicks->front()(frame))
            clicks->erase(clicks->begin());
        return clicks->empty();
    };
}

LauncherStep doOnce(std::function<void(LauncherFrame&)> action)
{
    return [action](LauncherFrame& frame) {
        action(frame);
        return true;
    };
}

void pushQuit()
{
    SDL_Event event;
    // Clearing the whole union gives the fields not set below a defined value.
    SDL_zero(event);
    event.type = SDL_EVENT_QUIT;
    event.quit.timestamp = SDL_GetTicksNS();
    SDL_PushEvent(&event);
}

void pushKey(SDL_Window* window, SDL_Keycode key, bool repeat)
{
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.timestamp = SDL_GetTicksNS();
    event.key.windowID = SDL_GetWindowID(window);
    event.key.key = key;
    // The scancode is derived from the key so that both describe the same key. No key-up event
    // follows.
    event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
    event.key.down = true;
    event.key.repeat = repeat;
    SDL_PushEvent(&event);
}

Screenshot readScreenshot(SDL_Renderer* renderer)
{
    Screenshot shot;
    // Has to happen before the frame is presented, because the back buffer's contents are
    // undefined afterwards; steps run at that point. A failure returns a picture of 0 x 0 without
    // bytes.
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    if (!read)
        return shot;
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(read);
    if (!rgba)
        return shot;
    shot.width = rgba->w;
    shot.height = rgba->h;
    shot.rgba.resize(static_cast<std::size_t>(rgba->w) * static_cast<std::size_t>(rgba->h) * 4);
    for (int y = 0; y < rgba->h; ++y) {
        // A surface row may be padded, so source rows advance by the pitch and target rows by
        // width * 4. At width 3 and a pitch of 16, 12 bytes are copied per row and row 2 lands at
        // byte 24.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        std::copy(row, row + static_cast<std::size_t>(rgba->w) * 4,
                  shot.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * rgba->w * 4));
    }
    SDL_DestroySurface(rgba);
    return shot;
}

} // namespace duskward
