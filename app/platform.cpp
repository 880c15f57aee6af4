#include "app/platform.h"

#include "app/gamepad.h"
#include "app/key_table.h"

#include <SDL3/SDL.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#endif

namespace duskward {
namespace {

constexpr std::int32_t kScriptedKeySlots = 512;

struct InjectedKey {
    std::int32_t code;
    bool pressed;
};

// Module state, alive from createWindow to closePlatform. The test-mode flag is set before the
// window exists and stays for the whole run.
struct PlatformInput {
    SDL_Window* window = nullptr;
    bool testMode = false;
    std::array<bool, kScriptedKeySlots> scriptedKeys{};
    std::vector<InjectedKey> injected;
};

PlatformInput g_platform;

bool isScriptedSlot(std::int32_t code)
{
    return code >= 0 && code < kScriptedKeySlots;
}

// Waits for a show, resize, move or full-screen change to take effect; windowing systems that
// cannot tell just go on.
void syncWindow()
{
    SDL_SyncWindow(g_platform.window);
}

bool windowHidden()
{
    return (SDL_GetWindowFlags(g_platform.window) & SDL_WINDOW_HIDDEN) != 0;
}

// A hidden window is never synced: SDL keeps its place and mode until it is shown (showWindow
// syncs once then), and on X11 a sync of a hidden window sleeps 10 ms waiting for a place that the
// window only takes when shown. Its size it takes at once, and the first frame is drawn at it; SDL
// learns it from the X server's answer, so the events are pumped until SDL reports it, one round
// trip to the server. Other windowing systems report it at once. A server that never answers costs
// at most what SDL's own sync would.
constexpr Uint64 kHiddenSizeWaitNs = SDL_MS_TO_NS(100);

void awaitHiddenWindowSize(int width, int height)
{
    const Uint64 deadline = SDL_GetTicksNS() + kHiddenSizeWaitNs;
    for (;;) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(g_platform.window, &w, &h);
        if ((w == width && h == height) || SDL_GetTicksNS() >= deadline)
            return;
        SDL_PumpEvents();
    }
}

// A display mode side times its density, rounded to the nearest integer; 0 when it does not fit.
int scaleSide(int side, float density)
{
    const double scaled = static_cast<double>(side) * static_cast<double>(density) + 0.5;
    if (!(scaled >= 0.0) || scaled >= static_cast<double>(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(scaled);
}

void showCursor(bool on)
{
    if (on)
        SDL_ShowCursor();
    else
        SDL_HideCursor();
}

// Gamepad motion within a third of the axis range leaves the cursor alone.
constexpr int kCursorAxisThreshold = 10922;

void updateCursor(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_WHEEL:
        showCursor(true);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        showCursor(false);
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        if (event.gaxis.value < -kCursorAxisThreshold || event.gaxis.value > kCursorAxisThreshold)
            showCursor(false);
        break;
    default:
        break;
    }
}

// Scripted presses arrive as key-down events of every table row with the key's code; a press of
// a key that was already down counts as a repeat.
void applyInjectedKeys(std::vector<std::int32_t>& commands, std::vector<std::int32_t>& pressed)
{
    for (const InjectedKey& entry : g_platform.injected) {
        if (!isScriptedSlot(entry.code))
            continue;
        auto& flag = g_platform.scriptedKeys[static_cast<std::size_t>(entry.code)];
        const bool wasDown = flag;
        flag = entry.pressed;
        if (!entry.pressed)
            continue;
        for (const KeyTableRow& row : kKeyTable) {
            if (row.code != entry.code)
                continue;
            const auto scancode = static_cast<SDL_Scancode>(row.scancode);
            const SDL_Keycode key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
            handleKeyDown(row.scancode, key, SDL_KMOD_NONE, wasDown, commands, pressed);
        }
    }
    g_platform.injected.clear();
}

// While an error box is up, SIGINT and SIGTERM end the program at once with the exit code of the
// error the box reports. Otherwise nothing would: SDL turns both signals into a quit event that
// only the event loop reads, and a modal box runs no event loop of ours (on X11 SDL even shows the
// box from a child process it forks and waits for).
volatile std::sig_atomic_t g_boxExitCode = 1;

void endWhileBoxShown(int)
{
    std::_Exit(g_boxExitCode);
}

#ifdef __linux__
volatile std::sig_atomic_t g_boxShown = 0;
volatile pid_t g_boxParent = 0;

// In a child forked while a box is up (the process that shows SDL's box on X11): it is told to end
// with the program, so that the box leaves the screen when a signal ends the program. A program
// that ended before the request took effect is seen as a changed parent.
void boxChildAfterFork()
{
    if (g_boxShown == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != g_boxParent)
        _exit(g_boxExitCode);
}
#endif

// Routes the two signals to endWhileBoxShown for the life of the scope, then gives them back to
// whoever had them (SDL).
class SignalsEndTheProgram {
public:
    explicit SignalsEndTheProgram(int exitCode)
    {
        g_boxExitCode = exitCode;
#ifdef _WIN32
        previousInterrupt_ = std::signal(SIGINT, endWhileBoxShown);
        previousTerminate_ = std::signal(SIGTERM, endWhileBoxShown);
#else
#ifdef __linux__
        static const bool watchesForks = pthread_atfork(nullptr, nullptr, boxChildAfterFork) == 0;
        (void)watchesForks;
        g_boxParent = getpid();
        g_boxShown = 1;
#endif
        struct sigaction action {};
        action.sa_handler = endWhileBoxShown;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
#endif
    }

    ~SignalsEndTheProgram()
    {
#ifdef _WIN32
        std::signal(SIGINT, previousInterrupt_);
        std::signal(SIGTERM, previousTerminate_);
#else
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
#ifdef __linux__
        g_boxShown = 0;
#endif
#endif
    }

    SignalsEndTheProgram(const SignalsEndTheProgram&) = delete;
    SignalsEndTheProgram& operator=(const SignalsEndTheProgram&) = delete;

private:
#ifdef _WIN32
    void (*previousInterrupt_)(int) = nullptr;
    void (*previousTerminate_)(int) = nullptr;
#else
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
#endif
};

}  // namespace

bool createWindow(const std::string& title, int width, int height)
{
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
        return false;
    SDL_WindowFlags flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (g_platform.testMode)
        flags |= SDL_WINDOW_NOT_FOCUSABLE;
    g_platform.window = SDL_CreateWindow(title.c_str(), width, height, flags);
    if (!g_platform.window) {
        // Leave nothing started, but keep the reason for getPlatformError: shutting SDL down
        // forgets its error text.
        const std::string reason = SDL_GetError();
        SDL_Quit();
        SDL_SetError("%s", reason.c_str());
        return false;
    }
    return true;
}

void showWindow()
{
    if (!g_platform.window || !(SDL_GetWindowFlags(g_platform.window) & SDL_WINDOW_HIDDEN))
        return;
    SDL_ShowWindow(g_platform.window);
    if (!g_platform.testMode)
        SDL_RaiseWindow(g_platform.window);
    syncWindow();
}

void hideWindow()
{
    if (!g_platform.window || (SDL_GetWindowFlags(g_platform.window) & SDL_WINDOW_HIDDEN))
        return;
    SDL_HideWindow(g_platform.window);
}

void closePlatform()
{
    if (g_platform.window) {
        SDL_DestroyWindow(g_platform.window);
        g_platform.window = nullptr;
    }
    g_platform.scriptedKeys.fill(false);
    g_platform.injected.clear();
    SDL_Quit();
    forgetGamepad();
}

void setWindowTitle(const std::string& title)
{
    if (g_platform.window)
        SDL_SetWindowTitle(g_platform.window, title.c_str());
}

void showErrorBox(const std::string& title, const std::string& message, int exitCodeOnSignal)
{
    // A scripted run has nobody to press the box's button; standard error carries the message.
    if (g_platform.testMode) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        std::fflush(stderr);
        return;
    }
    // From the moment the message is out, a signal ends the program rather than being lost.
    const SignalsEndTheProgram signalsEnd(exitCodeOnSignal);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    std::fflush(stderr);
    SDL_Window* parent = nullptr;
    if (g_platform.window && !(SDL_GetWindowFlags(g_platform.window) & SDL_WINDOW_HIDDEN))
        parent = g_platform.window;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), parent);
}

std::string getPlatformError()
{
    return SDL_GetError();
}

NativeWindowHandle getNativeWindowHandle()
{
    NativeWindowHandle handle;
    if (!g_platform.window)
        return handle;
    const SDL_PropertiesID props = SDL_GetWindowProperties(g_platform.window);
#if defined(_WIN32)
    handle.window = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
#else
    if (void* surface = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WAYLAND_SURFACE_POINTER, nullptr)) {
        handle.window = surface;
        handle.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WAYLAND_DISPLAY_POINTER, nullptr);
        handle.wayland = true;
        return handle;
    }
    const Sint64 number = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    if (number != 0) {
        handle.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
        handle.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    }
#endif
    return handle;
}

void getWindowPixelSize(int& width, int& height)
{
    width = 0;
    height = 0;
    if (g_platform.window)
        SDL_GetWindowSizeInPixels(g_platform.window, &width, &height);
}

bool getDesktopPixelSize(int& width, int& height)
{
    const SDL_DisplayID display = SDL_GetDisplayForWindow(g_platform.window);
    const SDL_DisplayMode* mode = display ? SDL_GetDesktopDisplayMode(display) : nullptr;
    if (!mode)
        return false;
    const float density = mode->pixel_density > 0.0f ? mode->pixel_density : 1.0f;
    const int w = scaleSide(mode->w, density);
    const int h = scaleSide(mode->h, density);
    if (w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

bool getUsableDisplaySize(int& width, int& height)
{
    const SDL_DisplayID display = SDL_GetDisplayForWindow(g_platform.window);
    SDL_Rect area{};
    if (!display || !SDL_GetDisplayUsableBounds(display, &area))
        return false;
    // An empty area would size the window to nothing; treat it as unknown.
    if (area.w <= 0 || area.h <= 0)
        return false;
    width = area.w;
    height = area.h;
    return true;
}

void resizeWindowCentred(int width, int height)
{
    if (!g_platform.window || (SDL_GetWindowFlags(g_platform.window) & SDL_WINDOW_FULLSCREEN))
        return;
    SDL_RestoreWindow(g_platform.window);
    SDL_SetWindowSize(g_platform.window, width, height);
    const SDL_DisplayID display = SDL_GetDisplayForWindow(g_platform.window);
    const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    SDL_SetWindowPosition(g_platform.window, centred, centred);
    if (windowHidden())
        awaitHiddenWindowSize(width, height);
    else
        syncWindow();
}

void setFullscreen(bool on)
{
    if (!g_platform.window)
        return;
    SDL_SetWindowFullscreenMode(g_platform.window, nullptr);
    SDL_SetWindowFullscreen(g_platform.window, on);
    if (!windowHidden())
        syncWindow();
}

std::uint64_t getTicks()
{
    return SDL_GetTicks();
}

bool pollEvents(std::vector<std::int32_t>& commands, std::vector<std::int32_t>& pressed)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED)
            return false;
        if (g_platform.testMode)
            continue;
        handleGamepadEvent(event);
        updateCursor(event);
        if (event.type == SDL_EVENT_KEY_DOWN)
            handleKeyDown(event.key.scancode, event.key.key, event.key.mod, event.key.repeat,
                          commands, pressed);
    }
    applyInjectedKeys(commands, pressed);
    return true;
}

void handleKeyDown(int scancode, std::uint32_t key, std::uint16_t modifiers, bool repeat,
                   std::vector<std::int32_t>& commands, std::vector<std::int32_t>& pressed)
{
    const bool confirming = key == SDLK_RETURN || key == SDLK_KP_ENTER;
    if (confirming && (modifiers & SDL_KMOD_ALT)) {
        if (!repeat)
            commands.push_back(InputCommand::ToggleFullscreen);
        return;
    }
    if (!repeat) {
        const std::int32_t code = keyCodeForScancode(scancode);
        if (code >= 0)
            pressed.push_back(code);
        if (confirming)
            commands.push_back(InputCommand::Confirm);
        if (key == SDLK_F11) {
            commands.push_back(InputCommand::ToggleFullscreen);
            return;
        }
    }
    // These follow the layout-dependent key and, except F1, fire again on every key repeat.
    switch (key) {
    case SDLK_ESCAPE:
        commands.push_back(InputCommand::Back);
        break;
    case SDLK_F1:
        if (!repeat)
            commands.push_back(InputCommand::ToolsPanel);
        break;
    case SDLK_F5:
        commands.push_back(InputCommand::QuickSave);
        break;
    case SDLK_F8:
        commands.push_back(InputCommand::QuickLoad);
        break;
    default:
        break;
    }
}

bool isKeyHeld(std::int32_t code)
{
    if (code == kKeyRightMouse)
        return !g_platform.testMode && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
    if (g_platform.testMode)
        return isScriptedSlot(code) && g_platform.scriptedKeys[static_cast<std::size_t>(code)];
    const std::int32_t scancode = scancodeForKeyCode(code);
    if (scancode < 0)
        return false;
    int keyCount = 0;
    const bool* state = SDL_GetKeyboardState(&keyCount);
    return state && scancode < keyCount && state[scancode];
}

std::int32_t keyCodeFromName(const std::string& name)
{
    std::string platformName = name;
    for (char& c : platformName) {
        if (c == '_')
            c = ' ';
    }
    const SDL_Scancode scancode = SDL_GetScancodeFromName(platformName.c_str());
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return kNoKey;
    return keyCodeForScancode(scancode);
}

void injectKey(std::int32_t code, bool pressed)
{
    g_platform.injected.push_back({code, pressed});
}

void setTestMode(bool on)
{
    g_platform.testMode = on;
    setGamepadBlocked(on);
}

bool isMouseButtonHeld(bool right)
{
    if (g_platform.testMode)
        return false;
    const SDL_MouseButtonFlags mask = right ? SDL_BUTTON_RMASK : SDL_BUTTON_LMASK;
    return (SDL_GetMouseState(nullptr, nullptr) & mask) != 0;
}

std::uint32_t getGlobalMousePosition(float& x, float& y)
{
    x = 0.0f;
    y = 0.0f;
    return SDL_GetGlobalMouseState(&x, &y);
}

void getMousePositionInPixels(float& x, float& y)
{
    // A scripted run takes no input from the real mouse: wherever the X server left the pointer,
    // it must not hover or steer anything.
    if (g_platform.testMode) {
        x = -1.0f;
        y = -1.0f;
        return;
    }
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    SDL_GetMouseState(&mouseX, &mouseY);
    int w = 0, h = 0, pw = 0, ph = 0;
    if (g_platform.window) {
        SDL_GetWindowSize(g_platform.window, &w, &h);
        SDL_GetWindowSizeInPixels(g_platform.window, &pw, &ph);
    }
    x = w > 0 ? static_cast<float>(pw) * mouseX / static_cast<float>(w) : mouseX;
    y = h > 0 ? static_cast<float>(ph) * mouseY / static_cast<float>(h) : mouseY;
}

}  // namespace duskward
