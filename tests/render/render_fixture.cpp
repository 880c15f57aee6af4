#include "render_fixture.h"

#include <fstream>
#include <iterator>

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

std::array<int, 3> Picture::rgb(std::uint32_t x, std::uint32_t y) const
{
    const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
    return {p[2], p[1], p[0]};
}

bool readBmp(const std::filesystem::path& path, Picture& out)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
               std::uint32_t(bytes[at + 3]) << 24;
    };
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M' || u32(10) != 54)
        return false;
    out.width = u32(18);
    out.height = u32(22);
    const std::size_t rowBytes = std::size_t(out.width) * 4;
    if (bytes.size() != 54 + rowBytes * out.height)
        return false;
    out.bgra.resize(rowBytes * out.height);
    for (std::uint32_t row = 0; row < out.height; ++row) {
        const std::uint8_t* from = &bytes[54 + rowBytes * (out.height - 1 - row)];
        std::copy(from, from + rowBytes, &out.bgra[rowBytes * row]);
    }
    return true;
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
