// Platform layer of the game program on SDL3: the one game window, the event pump, keys named by
// the game's own DirectInput codes, the mouse, display queries, message boxes and the clock.
//
// Keys are 32-bit signed codes: 1-255 are DirectInput key codes (Escape 1, Return 28, Space 57,
// Up 200, ...), 257 stands for the right mouse button and -1 for no key. A fixed table of 97 rows
// ties each DirectInput code to SDL's physical scancode (the USB HID usage).
//
// The module keeps one state record, alive from createWindow to closePlatform. In test mode
// (set before createWindow by the scripted test driver) platform input is ignored: keys are held
// and pressed only through injectKey.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

// Command codes queued by input, in the order produced, and consumed once by the main loop or
// the screens. Wrapped in a struct so that the names stay apart from the key actions while the
// codes still go into plain int32 lists: InputCommand::Back.
struct InputCommand {
    enum : std::int32_t {
        Confirm = 5,
        QuickSave = 16,
        QuickLoad = 17,
        ToolsPanel = 18,
        ToggleFullscreen = 20,
        Back = 21,
    };
};

// The title of the window and of every message box of the game program. The window shows more
// while the level scripts call operations the game does not have (Viewer::updateWindowTitle).
inline constexpr const char* kProductTitle = "Duskward: Rekindled";

constexpr std::int32_t kNoKey = -1;
constexpr std::int32_t kKeyRightMouse = 257;

// What the graphics back end needs to draw into the game window. On Windows `window` is the
// HWND; on X11 the window number (cast to a pointer) and `display` the X Display*; on Wayland the
// wl_surface and wl_display with `wayland` set. All empty when there is no window.
struct NativeWindowHandle {
    void* window = nullptr;
    void* display = nullptr;
    bool wayland = false;
};

// Window and platform.

// Starts SDL video and events and creates the window hidden, high pixel density, not resizable
// (and not focusable in test mode). False when SDL or the window cannot start (getPlatformError
// tells why); nothing stays started then.
bool createWindow(const std::string& title, int width, int height);
// Shows and raises a hidden window and waits until it is shown; a visible window is left alone.
void showWindow();
// Takes a shown window off the screen at once, so that a program that is ending leaves the
// screen before it has released its renderer and sound; a hidden window is left alone.
void hideWindow();
// Destroys the window and shuts SDL down.
void closePlatform();
void setWindowTitle(const std::string& title);
// A modal error box, parented to the game window when it is shown. The text also goes to standard
// error so that a run without a display still says why it stopped; in test mode it goes there
// only, and nothing waits for a button. While the box is up, SIGINT and SIGTERM (Ctrl+C, a kill)
// end the program at once with `exitCodeOnSignal`, the exit code of the error the box reports,
// and take the box with it.
void showErrorBox(const std::string& title, const std::string& message, int exitCodeOnSignal);
std::string getPlatformError();
NativeWindowHandle getNativeWindowHandle();
// The window's size in pixels (0 x 0 without a window).
void getWindowPixelSize(int& width, int& height);
// The desktop mode of the window's display in pixels; false (outputs untouched) when unknown.
bool getDesktopPixelSize(int& width, int& height);
// The usable area (without task bars) of the window's display; false (outputs untouched) when
// unknown.
bool getUsableDisplaySize(int& width, int& height);
// Leaves maximised or minimised state, sets the size and centres the window on its display;
// nothing while full screen. A shown window has taken all of it on return; a hidden one has taken
// its size, and takes its place when shown.
void resizeWindowCentred(int width, int height);
// Desktop full screen (no mode change) on or off; a hidden window goes full screen when shown.
void setFullscreen(bool on);
// Milliseconds since SDL started.
std::uint64_t getTicks();

// Events and keyboard.

// Takes every pending event; appends InputCommand codes to `commands` and newly pressed key codes
// to `pressed`. False when the user asked to quit (later events stay queued).
bool pollEvents(std::vector<std::int32_t>& commands, std::vector<std::int32_t>& pressed);
// One key-down event: `scancode` is SDL's physical scancode, `key` the layout-dependent SDL key
// code, `modifiers` SDL's modifier mask.
void handleKeyDown(int scancode, std::uint32_t key, std::uint16_t modifiers, bool repeat,
                   std::vector<std::int32_t>& commands, std::vector<std::int32_t>& pressed);
bool isKeyHeld(std::int32_t code);
// The key code of an SDL key name, '_' standing for a space ("Left_Shift" gives 42); -1 when none.
std::int32_t keyCodeFromName(const std::string& name);
// Queues a scripted press or release, applied by the next pollEvents.
void injectKey(std::int32_t code, bool pressed);
// Also blocks (or unblocks) the gamepad.
void setTestMode(bool on);

// Mouse.

// The left (false) or right (true) button is down; always false in test mode.
bool isMouseButtonHeld(bool right);
// The pointer in desktop coordinates; returns SDL's button mask.
std::uint32_t getGlobalMousePosition(float& x, float& y);
// The pointer inside the window, in pixels; (-1, -1) in test mode.
void getMousePositionInPixels(float& x, float& y);

}  // namespace duskward
