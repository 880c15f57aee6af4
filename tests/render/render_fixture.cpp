/*
 * Gives renderer tests a window, a way to hide the Vulkan driver and a frame loop that waits for a
 * screenshot file. The fixtures share the renderer's module state: it is reset before a test and
 * shut down after it, and the Vulkan fixture passes its window's native handle on when it starts
 * the renderer.
 */
#include "render_fixture.h"

#include "render/renderer.h"

#include "kit/environment.h"
#include "kit/wine.h"

#include <cstdlib>

namespace rendertest {

TestWindow::TestWindow(int width, int height)
{
    if (!SDL_Init(SDL_INIT_VIDEO))
        return;
    window_ = SDL_CreateWindow("renderer test", width, height, 0);
}

TestWindow::~TestWindow()
{
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

duskward::NativeWindowHandle TestWindow::handle() const
{
    duskward::NativeWindowHandle handle;
    if (window_ == nullptr)
        return handle;
    const SDL_PropertiesID props = SDL_GetWindowProperties(window_);
#ifdef _WIN32
    handle.window = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
#else
    const auto number = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    handle.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
    handle.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
#endif
    return handle;
}

NoVulkanDriver::NoVulkanDriver()
{
    for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES"}) {
        const char* old = std::getenv(name);
        // The old value is copied before the variable changes, because getenv's pointer may not
        // survive that. An unset variable becomes nullopt, which the destructor removes again
        // instead of setting it empty.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        kit::setVariable(name, kMissingDriver);
    }
}

bool NoVulkanDriver::canHide()
{
    return !kit::runningUnderWine() || std::getenv("DUSKWARD_NO_VULKAN_DRIVER");
}

NoVulkanDriver::~NoVulkanDriver()
{
    for (const auto& [name, old] : saved_) {
        if (old)
            kit::setVariable(name, old->c_str());
        else
            kit::removeVariable(name);
    }
}

bool captureFrames(const std::filesystem::path& path, const std::function<void()>& submit, Picture& out)
{
    // A file left from an earlier run would pass the exists check below and be read as this run's
    // picture.
    std::filesystem::remove(path);
    for (int frame = 0; frame < 10; ++frame) {
        submit();
        if (frame == 1)
            duskward::requestScreenshot(path.string());
        bgfx::frame();
        if (frame >= 1 && std::filesystem::exists(path))
            return readBmp(path, out);
    }
    return false;
}

void RendererTest::SetUp()
{
    ASSERT_FALSE(duskward::rendererState().initialised) << "an earlier test left the renderer running";
    // Comes after the check above, since overwriting the state of a running renderer would lose
    // track of it.
    duskward::rendererState() = duskward::RendererState{};
}

void RendererTest::TearDown()
{
    duskward::shutdownRenderer();
}

void VulkanRendererTest::SetUp()
{
    RendererTest::SetUp();
    // The window member is built before SetUp runs, so a failed creation is first reported here.
    ASSERT_TRUE(window.ok()) << SDL_GetError();
}

bool VulkanRendererTest::startVulkan()
{
    return duskward::startRenderer(bgfx::RendererType::Vulkan, window.handle(), kWidth, kHeight);
}

} // namespace rendertest
