// Settings applied to the real game window on the X server of the test command (Xvfb).
#include "app/settings.h"

#include "app/platform.h"
#include "app/start_up.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "world/viewer.h"

#include "platform_fixture.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace duskward {
namespace {

using test::kRealVideoDriver;
using test::PlatformSession;

// gtest builds a new fixture for each test, so every test begins with its own platform session.
// The sizes read in SetUp are what the platform reports for the display, and the tests work out
// their expected window and render sizes from them.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.started()) << session.error();
        ASSERT_TRUE(getDesktopPixelSize(desktop.width, desktop.height));
        // The usable size is optional: without it the test goes on and usableOrNone() passes no
        // value. A missing session or desktop size is fatal instead, and gtest then skips the test
        // body.
        if (getUsableDisplaySize(usable.width, usable.height))
            hasUsable = true;
    }

    std::optional<DisplaySize> usableOrNone() const
    {
        return hasUsable ? std::optional<DisplaySize>(usable) : std::nullopt;
    }
    DisplaySize windowSize() const
    {
        DisplaySize size;
        getWindowPixelSize(size.width, size.height);
        return size;
    }
    bool isFullscreen() const
    {
        // The answer comes from SDL's window flags and not from the settings, so a setting that
        // never reached the window is noticed.
        return (SDL_GetWindowFlags(session.window()) & SDL_WINDOW_FULLSCREEN) != 0;
    }

    PlatformSession session{false, kRealVideoDriver, 1280, 960};
    DisplaySize desktop;
    DisplaySize usable;
    bool hasUsable = false;
};

TEST_F(SettingsWindowTest, WindowTakesTheResolutionAsItsHeight)
{
    Settings settings;
    settings.resolution = 720;
    applyWindowSettings(settings);
    EXPECT_FALSE(isFullscreen());
    // The width follows from the height at 4:3: 720 * 4 / 3 = 960.
    EXPECT_EQ(windowSize(), (DisplaySize{960, 720}));

    // A height below 480 is raised to 480, so 300 gives 640x480 and not 400x300.
    settings.resolution = 300;
    applyWindowSettings(settings);
    EXPECT_EQ(windowSize(), (DisplaySize{640, 480}));
}

TEST_F(SettingsWindowTest, AutomaticResolutionFitsTheDisplay)
{
    Settings settings;
    settings.resolution = 0;
    applyWindowSettings(settings);
    // The right size depends on the display of the machine, so it is computed from the sizes read
    // in SetUp instead of being written as a number.
    const DisplaySize expected = windowSizeForDisplay(0, desktop, usableOrNone());
    EXPECT_EQ(windowSize(), expected);
    // Whatever the display, the window keeps 4:3 and at least 480 lines.
    EXPECT_GE(expected.height, 480);
    EXPECT_EQ(expected.width, expected.height * 4 / 3);
    EXPECT_LE(expected.height, desktop.height);
}

TEST_F(SettingsWindowTest, FullScreenAndBack)
{
    Settings settings;
    settings.fullscreen = true;
    applyWindowSettings(settings);
    EXPECT_TRUE(isFullscreen());

    settings.fullscreen = false;
    // The height changes in the same call that leaves full screen; the window must end at the new
    // 800x600, not at a size it had before.
    settings.resolution = 600;
    applyWindowSettings(settings);
    EXPECT_FALSE(isFullscreen());
    EXPECT_EQ(windowSize(), (DisplaySize{800, 600}));
}

TEST_F(SettingsWindowTest, RenderSizeAndResolutionCycleUseTheDesktop)
{
    Settings settings;
    for (const bool fullscreen : {false, true}) {
        for (const int resolution : {0, 480, 1000}) {
            settings.fullscreen = fullscreen;
            settings.resolution = resolution;
            // The two pairs start at different impossible values, so a function that returned true
            // without writing its results would fail the comparisons.
            int width = -1, height = -1;
            ASSERT_TRUE(getRenderSize(settings, width, height));
            int expectedWidth = -2, expectedHeight = -2;
            ASSERT_TRUE(renderSizeForDesktop(settings, desktop, expectedWidth, expectedHeight));
            EXPECT_EQ(width, expectedWidth);
            // Resolution 0 takes the desktop's height and any other value here is used as it is,
            // windowed or in full screen.
            EXPECT_EQ(height, resolution > 0 ? resolution : desktop.height);
        }
    }
    // Where the cycle goes depends on the desktop's height, so both directions are compared with
    // the function that takes that height as an argument.
    for (const int value : {0, 480, 720, 1080, 1440, 2160, 1200}) {
        EXPECT_EQ(stepResolution(value, 1), stepResolutionForDesktop(value, 1, desktop.height));
        EXPECT_EQ(stepResolution(value, -1), stepResolutionForDesktop(value, -1, desktop.height));
    }
}

// The start-up puts the window settings in force on the hidden window before the renderer
// starts, so that the renderer starts at the window's final size and its first frames, drawn at
// the window's size, make no back buffers anew.
TEST_F(SettingsWindowTest, TheRendererStartsAtTheSizeTheStartSettingsGiveTheWindow)
{
    for (const bool testRun : {false, true}) {
        auto viewer = std::make_unique<Viewer>();
        viewer->settings.resolution = 600;
        viewer->settings.fullscreen = testRun; // a scripted run stays out of full screen
        applyStartSettings(*viewer, testRun);
        EXPECT_FALSE(viewer->settings.fullscreen);
        const DisplaySize started = windowSize();
        EXPECT_EQ(started, (DisplaySize{800, 600}));
        // The Noop renderer of bgfx draws nothing, so the frames need no graphics device.
        ASSERT_TRUE(startRenderer(bgfx::RendererType::Noop, getNativeWindowHandle(), started.width, started.height));
        for (int frame = 0; frame < 2; ++frame) {
            const DisplaySize now = windowSize();
            drawFrame(now.width, now.height);
        }
        // The second pass expects 0 although the first ended at 1, so the count has to begin anew
        // with each renderer.
        EXPECT_EQ(rendererState().backBufferResets, 0u) << "test run " << testRun;

        // Sized after the start, the window's first frame would make them anew.
        Settings other = viewer->settings;
        // 480 lines make the window 640x480 instead of 800x600, so the next frame differs in size
        // from the back buffers and causes exactly one reset.
        other.resolution = 480;
        applyWindowSettings(other);
        const DisplaySize resized = windowSize();
        drawFrame(resized.width, resized.height);
        EXPECT_EQ(rendererState().backBufferResets, 1u);
        shutdownRenderer();
    }
    // The renderer state outlives the test, so it is set back to its initial values for whatever
    // runs next in this process.
    rendererState() = RendererState{};
}

}  // namespace
}  // namespace duskward
