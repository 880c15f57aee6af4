// The game window on the X server of the test command (Xvfb).
#include "app/platform.h"

#include "platform_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace duskward {
namespace {

using test::PlatformSession;

TEST(PlatformWindow, OpensHiddenShowsAndReportsItsPixelSize)
{
    PlatformSession session(false, "x11", 640, 480);
    ASSERT_TRUE(session.started()) << session.error();

    int width = 0, height = 0;
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    showWindow();
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    ASSERT_EQ(count, 1);
    const SDL_WindowFlags flags = SDL_GetWindowFlags(windows[0]);
    SDL_free(windows);
    EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_HIGH_PIXEL_DENSITY);

    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST(PlatformWindow, NativeHandleNamesTheX11WindowAndDisplay)
{
    PlatformSession session(false, "x11", 320, 240);
    ASSERT_TRUE(session.started()) << session.error();

    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    ASSERT_EQ(count, 1);
    const SDL_PropertiesID props = SDL_GetWindowProperties(windows[0]);
    SDL_free(windows);
    const Sint64 number = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    void* display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    ASSERT_NE(number, 0);
    ASSERT_NE(display, nullptr);

    const NativeWindowHandle handle = getNativeWindowHandle();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle.window), static_cast<std::uintptr_t>(number));
    EXPECT_EQ(handle.display, display);
    EXPECT_FALSE(handle.wayland);
}

TEST(PlatformWindow, NoWindowMeansNoHandleAndNoSize)
{
    {
        PlatformSession session(false, "x11", 320, 240);
        ASSERT_TRUE(session.started()) << session.error();
    }
    const NativeWindowHandle handle = getNativeWindowHandle();
    EXPECT_EQ(handle.window, nullptr);
    EXPECT_EQ(handle.display, nullptr);
    EXPECT_FALSE(handle.wayland);
    int width = -1, height = -1;
    getWindowPixelSize(width, height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST(PlatformWindow, DummyDriverWindowHasNoNativeHandle)
{
    PlatformSession session(false, "dummy", 320, 240);
    ASSERT_TRUE(session.started()) << session.error();
    const NativeWindowHandle handle = getNativeWindowHandle();
    EXPECT_EQ(handle.window, nullptr);
    EXPECT_EQ(handle.display, nullptr);
}

TEST(PlatformWindow, UnknownVideoDriverFailsWithAReason)
{
    PlatformSession session(false, "no-such-driver", 320, 240);
    EXPECT_FALSE(session.started());
    EXPECT_FALSE(session.error().empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(getNativeWindowHandle().window, nullptr);
}

}  // namespace
}  // namespace duskward
