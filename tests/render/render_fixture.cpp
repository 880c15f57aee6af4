#include "render_fixture.h"

#include "render/renderer.h"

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
    const auto number = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    handle.window = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
    handle.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    return handle;
}

bool captureFrames(const std::filesystem::path& path, const std::function<void()>& submit, Picture& out)
{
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
    duskward::rendererState() = duskward::RendererState{};
}

void RendererTest::TearDown()
{
    duskward::shutdownRenderer();
}

void VulkanRendererTest::SetUp()
{
    RendererTest::SetUp();
    ASSERT_TRUE(window.ok()) << SDL_GetError();
}

bool VulkanRendererTest::startVulkan()
{
    return duskward::startRenderer(bgfx::RendererType::Vulkan, window.handle(), kWidth, kHeight);
}

} // namespace rendertest
