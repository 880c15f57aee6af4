#pragma once
// Helpers of the renderer's tests: a real window for bgfx on Vulkan, screenshots read back as
// pixels, and a fresh renderer state for every test.
#include <SDL3/SDL.h>
#include <bgfx/bgfx.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/bmp_reader.h"
#include "render/renderer_state.h"

namespace rendertest {

// A real SDL window (X11, on the test command's Xvfb; on Windows a window of the system) that bgfx
// can draw into.
class TestWindow {
public:
    TestWindow(int width, int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const { return window_ != nullptr; }
    duskward::NativeWindowHandle handle() const;

private:
    SDL_Window* window_ = nullptr;
};

// While it lives, the Vulkan loader finds no driver, in this process and in the child processes
// it starts.
class NoVulkanDriver {
public:
    NoVulkanDriver();
    ~NoVulkanDriver();
    NoVulkanDriver(const NoVulkanDriver&) = delete;
    NoVulkanDriver& operator=(const NoVulkanDriver&) = delete;

    // Under Wine the loader is the build machine's, which reads only the variables that the Wine
    // process started with (and Wine does not show them to the Windows side): there the driver
    // can be hidden only when the whole test program was started without one, which the Windows
    // build's test "RendererWithoutAVulkanDriver" does and marks with DUSKWARD_NO_VULKAN_DRIVER.
    static bool canHide();
    static constexpr const char* kMissingDriver = "/nonexistent/icd.json";

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Screenshots read back as pixels.
using kit::Picture;
using kit::readBmp;

// Runs frames, calling `submit` before each, and asks for a screenshot to `path` through
// `requestScreenshot`; true once it arrived and was read into `out` (at most ten frames).
bool captureFrames(const std::filesystem::path& path, const std::function<void()>& submit, Picture& out);

// Base of tests that touch the renderer: each starts from a fresh module state and leaves bgfx
// shut down.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Base of tests that start bgfx on Vulkan: a real window that outlives the renderer, which the
// base shuts down first.
class VulkanRendererTest : public RendererTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override;
    // Starts the renderer on Vulkan in the window.
    bool startVulkan();

    TestWindow window{kWidth, kHeight};
};

} // namespace rendertest
