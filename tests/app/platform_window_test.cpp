// The game window on the X server of the test command (Xvfb); on Windows a window of the system.
#include "app/platform.h"

#include "platform_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>
#else
#include <X11/Xlib.h>
#endif

namespace duskward {
namespace {

using test::kRealVideoDriver;
using test::PlatformSession;

// Asks the platform rather than SDL, so it checks the size the game itself gets. Both checks are
// EXPECT, so a wrong width does not hide a wrong height and the calling test goes on.
void expectPixelSize(int width, int height)
{
    int w = 0, h = 0;
    getWindowPixelSize(w, h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
}

// Where resizeWindowCentred puts a window of that size on a display with these bounds.
void expectCentred(SDL_Window* window, const SDL_Rect& bounds, int width, int height)
{
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // The origin of the display is added because its bounds are desktop coordinates and need not
    // begin at 0,0. For a display of 1280x1024 at 0,0 and a window of 400x300 this gives x = (1280
    // - 400) / 2 = 440 and y = (1024 - 300) / 2 = 362; an odd difference loses its half to the
    // integer division.
    EXPECT_EQ(x, bounds.x + (bounds.w - width) / 2);
    EXPECT_EQ(y, bounds.y + (bounds.h - height) / 2);
}

TEST(PlatformWindow, OpensHiddenShowsAndReportsItsPixelSize)
{
    PlatformSession session(false, kRealVideoDriver, 640, 480);
    // Fatal, because the checks below need a window; the reason of the session is printed with the
    // failure.
    ASSERT_TRUE(session.started()) << session.error();

    int width = 0, height = 0;
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    showWindow();
    ASSERT_NE(session.window(), nullptr);
    const SDL_WindowFlags flags = SDL_GetWindowFlags(session.window());
    EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_HIGH_PIXEL_DENSITY);

    // Asked a second time because showing a window is a point where the system could give it
    // another size.
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

#ifdef _WIN32
TEST(PlatformWindow, NativeHandleIsTheWindowsWindowWithItsTitleInUtf16)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    const NativeWindowHandle handle = getNativeWindowHandle();
    ASSERT_NE(handle.window, nullptr);
    const HWND window = static_cast<HWND>(handle.window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(handle.display, nullptr);
    EXPECT_FALSE(handle.wayland);

    // The title is UTF-8 in the game and UTF-16 in the system.
    setWindowTitle("Duskward \xE2\x80\x93 Jeu d'essai \xC3\xB1 \xE6\x97\xA5");
    // Zeroed, and larger than the title with its terminator. The characters outside ASCII take two
    // or three bytes in the UTF-8 text but a single UTF-16 unit here: the bytes E2 80 93 must come
    // back as U+2013, not as three characters.
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), L"Duskward \u2013 Jeu d'essai \u00F1 \u65E5");
}
#else
TEST(PlatformWindow, NativeHandleNamesTheX11WindowAndDisplay)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();

    ASSERT_NE(session.window(), nullptr);
    const SDL_PropertiesID props = SDL_GetWindowProperties(session.window());
    // The default of 0 stands for a property that is absent, which the ASSERT below turns into a
    // failure before the handle is compared with it.
    const Sint64 number = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    void* display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    ASSERT_NE(number, 0);
    ASSERT_NE(display, nullptr);

    const NativeWindowHandle handle = getNativeWindowHandle();
    // An X11 window is a number and not an address. The handle carries it in a pointer field, so
    // both sides are compared as integers.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle.window), static_cast<std::uintptr_t>(number));
    EXPECT_EQ(handle.display, display);
    EXPECT_FALSE(handle.wayland);
}
#endif

TEST(PlatformWindow, DesktopSizeIsTheDisplayOfTheWindow)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    SDL_Window* window = session.window();
    ASSERT_NE(window, nullptr);
    const SDL_Rect bounds = session.displayBounds();
    ASSERT_GT(bounds.w, 0);

    // No display has a size of -1, so an output that is left unwritten fails the comparison with
    // the bounds.
    int width = -1, height = -1;
    ASSERT_TRUE(getDesktopPixelSize(width, height));
    // The X server of the tests has a density of 1: pixels and desktop units agree.
    EXPECT_EQ(width, bounds.w);
    EXPECT_EQ(height, bounds.h);
    EXPECT_GE(width, 640);
    EXPECT_GE(height, 480);

    int usableWidth = -1, usableHeight = -1;
    ASSERT_TRUE(getUsableDisplaySize(usableWidth, usableHeight));
    EXPECT_GT(usableWidth, 0);
    EXPECT_GT(usableHeight, 0);
    // The usable area is the display less what panels and bars take. It may equal the whole
    // display, as on a server without a desktop, but it cannot exceed it.
    EXPECT_LE(usableWidth, width);
    EXPECT_LE(usableHeight, height);
}

TEST(PlatformWindow, DisplayQueriesWithoutAWindowFailAndLeaveTheOutputs)
{
    // No session is started here, so there is no window whose display could be asked. The two
    // values differ from each other so that a swap would show as well as an overwrite.
    int width = 11, height = 22;
    EXPECT_FALSE(getDesktopPixelSize(width, height));
    EXPECT_FALSE(getUsableDisplaySize(width, height));
    EXPECT_EQ(width, 11);
    EXPECT_EQ(height, 22);
}

TEST(PlatformWindow, ResizesCentredOnItsDisplay)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    showWindow();
    SDL_Window* window = session.window();
    ASSERT_NE(window, nullptr);
    const SDL_Rect bounds = session.displayBounds();
    ASSERT_GT(bounds.w, 0);

    // The window is already shown, so size and place are both expected to hold as soon as the call
    // returns, with no wait in the test.
    resizeWindowCentred(400, 300);
    expectPixelSize(400, 300);
    expectCentred(window, bounds, 400, 300);
}

// Before the first frame the game sizes its window while it is still hidden: the size holds at
// once (the first frame is drawn at it), the place once the window is shown.
TEST(PlatformWindow, AHiddenWindowTakesItsSizeAtOnceAndItsPlaceWhenShown)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    SDL_Window* window = session.window();
    ASSERT_NE(window, nullptr);
    const SDL_Rect bounds = session.displayBounds();
    ASSERT_GT(bounds.w, 0);

    // The window is not full screen yet, so this asks for the state it already has. It must
    // neither show the window nor disturb the sizes set after it.
    setFullscreen(false);
    resizeWindowCentred(400, 300);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    expectPixelSize(400, 300);

    // A second size before the first showing replaces the first. The place checked at the end must
    // follow from 480x360: on a display 1280 wide at 0 that is x = 400, where the earlier size
    // would have given 440.
    resizeWindowCentred(480, 360);
    expectPixelSize(480, 360);

    showWindow();
    expectPixelSize(480, 360);
    expectCentred(window, bounds, 480, 360);
}

TEST(PlatformWindow, AHiddenWindowAskedForFullScreenIsFullScreenWhenShown)
{
    PlatformSession session(false, "offscreen", 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    SDL_Window* window = session.window();
    ASSERT_NE(window, nullptr);
    const SDL_Rect bounds = session.displayBounds();
    ASSERT_GT(bounds.w, 0);

    setFullscreen(true);
    // The request alone must not bring the window up; the switch is checked after showWindow.
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    showWindow();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    expectPixelSize(bounds.w, bounds.h);
}

// Full screen needs a window manager on X11; SDL's offscreen driver switches by itself.
TEST(PlatformWindow, SwitchesToDesktopFullScreenAndBack)
{
    PlatformSession session(false, "offscreen", 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    showWindow();
    SDL_Window* window = session.window();
    ASSERT_NE(window, nullptr);
    const SDL_Rect bounds = session.displayBounds();
    ASSERT_GT(bounds.w, 0);
    // Were the display as wide as the window, the width checks below could not tell full screen
    // from windowed.
    ASSERT_NE(bounds.w, 400);

    resizeWindowCentred(400, 300);
    setFullscreen(true);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    // SDL gives a null mode for borderless full screen at the desktop's own resolution, and a mode
    // for an exclusive switch of the display.
    EXPECT_EQ(SDL_GetWindowFullscreenMode(window), nullptr) << "desktop full screen";
    int width = 0, height = 0;
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, bounds.w);
    EXPECT_EQ(height, bounds.h);

    // Ignored while full screen.
    resizeWindowCentred(200, 150);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, bounds.w);

    // Leaving full screen must bring back 400x300, the size from before the switch. This also
    // shows that the 200x150 asked for meanwhile was dropped and not kept for later.
    setFullscreen(false);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
}

TEST(PlatformWindow, TitleIsSet)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    setWindowTitle("Duskward: Rekindled [scripts: 3 functions not done]");
    // Compares the characters, since SDL returns a pointer to its own text and not the one passed
    // in.
    EXPECT_STREQ(SDL_GetWindowTitle(session.window()), "Duskward: Rekindled [scripts: 3 functions not done]");
}

TEST(PlatformWindow, ShowingAShownWindowLeavesItAlone)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    SDL_Window* window = session.window();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    showWindow();
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    // Puts the window at a place of the test's choosing, so that a second showWindow that placed
    // it anew would be noticed.
    SDL_SetWindowPosition(window, 10, 20);
    // A window system may carry out a move later than the call. Without this wait the position
    // could be read before the move has happened.
    SDL_SyncWindow(window);
    showWindow();
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

// Whether the system shows the window, asked of the system itself rather than of SDL.
bool systemShowsWindow(SDL_Window* window)
{
    // A property that is absent comes back as null or 0, and the function then answers false
    // instead of asking the system about no window.
    const SDL_PropertiesID props = SDL_GetWindowProperties(window);
#ifdef _WIN32
    const auto hwnd = static_cast<HWND>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr));
    return hwnd != nullptr && IsWindowVisible(hwnd);
#else
    auto* display = static_cast<Display*>(SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr));
    const auto xwindow = static_cast<Window>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
    XWindowAttributes attributes{};
    // The order matters: Xlib is called only once display and window are known to exist. A mapped
    // window under an unmapped parent has the state IsUnviewable and counts as shown here.
    return display != nullptr && xwindow != 0 && XGetWindowAttributes(display, xwindow, &attributes) &&
           attributes.map_state != IsUnmapped;
#endif
}

TEST(PlatformWindow, HidingTakesAShownWindowOffTheScreenAtOnce)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    SDL_Window* window = session.window();
    hideWindow(); // still hidden: nothing to do
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(systemShowsWindow(window));

    showWindow();
    // Fatal, because hiding proves nothing unless the system really showed the window first.
    ASSERT_TRUE(systemShowsWindow(window));
    hideWindow();
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    // Asked directly after hideWindow, with no events pumped in between: the hiding must have
    // reached the system by the time the call returns.
    EXPECT_FALSE(systemShowsWindow(window));
    hideWindow();
    EXPECT_FALSE(systemShowsWindow(window));
    // The window is still there: the platform closes it as it would a shown one.
    expectPixelSize(320, 240);
}

TEST(PlatformWindow, MousePositionInsideTheWindowIsInPixels)
{
    PlatformSession session(false, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    showWindow();
    SDL_Window* window = session.window();
    SDL_WarpMouseInWindow(window, 100.0f, 50.0f);
    SDL_SyncWindow(window);
    // SDL learns of the pointer's new place through events, so they are taken in before the
    // position is read.
    SDL_PumpEvents();
    float x = -1, y = -1;
    getMousePositionInPixels(x, y);
    // One pixel per window unit on the test server.
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 50.0f);

    float gx = -1, gy = -1;
    getGlobalMousePosition(gx, gy);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    // The global position counts from the desktop's origin, so it is the window's position plus
    // the offset inside it: a window at 480,392 would give 580,442.
    EXPECT_FLOAT_EQ(gx, static_cast<float>(wx) + 100.0f);
    EXPECT_FLOAT_EQ(gy, static_cast<float>(wy) + 50.0f);
    EXPECT_FALSE(isMouseButtonHeld(false));
    EXPECT_FALSE(isMouseButtonHeld(true));
    // The right mouse button can also be asked for as a key, and must then agree with the button
    // query above.
    EXPECT_FALSE(isKeyHeld(kKeyRightMouse));
}

TEST(PlatformWindow, InTestModeThePointerIsNowhereWhereverItRests)
{
    PlatformSession session(true, kRealVideoDriver, 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    showWindow();
    SDL_Window* window = session.window();
    SDL_WarpMouseInWindow(window, 100.0f, 50.0f);
    SDL_SyncWindow(window);
    SDL_PumpEvents();
    // The pointer is moved to 100,50 as in the test before, but this session is started with true.
    // Beginning at 0 shows that -1 is really written, a position outside the window.
    float x = 0, y = 0;
    getMousePositionInPixels(x, y);
    EXPECT_EQ(x, -1.0f);
    EXPECT_EQ(y, -1.0f);
}

TEST(PlatformWindow, NoWindowMeansNoHandleAndNoSize)
{
    {
        PlatformSession session(false, kRealVideoDriver, 320, 240);
        ASSERT_TRUE(session.started()) << session.error();
    }
    // The session ended with the block above, so the platform is asked after a window has come and
    // gone, not before the first one.
    const NativeWindowHandle handle = getNativeWindowHandle();
    EXPECT_EQ(handle.window, nullptr);
    EXPECT_EQ(handle.display, nullptr);
    EXPECT_FALSE(handle.wayland);
    // Unlike the display queries, which leave their outputs alone on failure, this one must write
    // 0 when there is no window.
    int width = -1, height = -1;
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST(PlatformWindow, DummyDriverWindowHasNoNativeHandle)
{
    PlatformSession session(false, "dummy", 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    // The session did start and has a window, but SDL's dummy driver has no system window behind
    // it, so the fields stay null.
    const NativeWindowHandle handle = getNativeWindowHandle();
    EXPECT_EQ(handle.window, nullptr);
    EXPECT_EQ(handle.display, nullptr);
}

TEST(PlatformWindow, UnknownVideoDriverFailsWithAReason)
{
    PlatformSession session(false, "no-such-driver", 320, 240);
    EXPECT_FALSE(session.started());
    EXPECT_FALSE(session.error().empty());
    // A failed start must not leave SDL's video part initialised, or the next session would begin
    // from a half-open state.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(getNativeWindowHandle().window, nullptr);
}

}  // namespace
}  // namespace duskward
