// The whole drawing route on this machine: an SDL window, bgfx on Vulkan, a shader compiled by
// this build's shaderc, and a screenshot read back through bgfx's callback.
#include <SDL3/SDL.h>
#include <bgfx/bgfx.h>
#include <bgfx/platform.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "smoke_shader_blobs.h"

namespace {

// The sides differ, so swapped width and height would fail the size checks at the end of the
// drawing test.
constexpr std::uint16_t kWidth = 256;
constexpr std::uint16_t kHeight = 192;

// Receives bgfx's callbacks and keeps the screenshot for the test to inspect. bgfx holds a pointer
// to it from init on, so it must outlive bgfx::shutdown.
struct Capture final : bgfx::CallbackI {
    bool taken = false;
    bool fatalSeen = false;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> bgra; // rows top to bottom

    void fatal(const char*, std::uint16_t, bgfx::Fatal::Enum, const char*) override { fatalSeen = true; }
    void traceVargs(const char*, std::uint16_t, const char*, va_list) override {}
    void profilerBegin(const char*, std::uint32_t, const char*, std::uint16_t) override {}
    void profilerBeginLiteral(const char*, std::uint32_t, const char*, std::uint16_t) override {}
    void profilerEnd() override {}
    // A size of zero tells bgfx that nothing is cached under this id.
    std::uint32_t cacheReadSize(std::uint64_t) override { return 0; }
    bool cacheRead(std::uint64_t, void*, std::uint32_t) override { return false; }
    void cacheWrite(std::uint64_t, const void*, std::uint32_t) override {}
    void screenShot(const char*, std::uint32_t w, std::uint32_t h, std::uint32_t pitch, const void* data,
                    std::uint32_t, bool yflip) override
    {
        width = w;
        height = h;
        bgra.resize(std::size_t(w) * h * 4);
        const auto* src = static_cast<const std::uint8_t*>(data);
        // Rows are copied one at a time because pitch may be larger than w * 4, while bgra has no
        // padding. With yflip and a height of 192, output row 0 comes from source row 191.
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint32_t row = yflip ? h - 1 - y : y;
            std::memcpy(&bgra[std::size_t(y) * w * 4], src + std::size_t(row) * pitch, std::size_t(w) * 4);
        }
        taken = true;
    }
    void captureBegin(std::uint32_t, std::uint32_t, std::uint32_t, bgfx::TextureFormat::Enum, bool) override {}
    void captureEnd() override {}
    void captureFrame(const void*, std::uint32_t) override {}

    // (r, g, b) of a pixel
    std::array<int, 3> rgb(std::uint32_t x, std::uint32_t y) const
    {
        // Pixel (64, 48) in a picture 256 wide starts at byte (48 * 256 + 64) * 4 = 49408. The
        // bytes are stored blue first, so they are returned in reverse. The caller must stay
        // inside a captured picture, as nothing is checked here.
        const std::uint8_t* p = &bgra[(std::size_t(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

// Vertices are copied raw into bgfx's buffer, so field order and sizes must match the layout
// declared in the test: 12 bytes of position, then 4 of colour.
struct PosColour {
    float x, y, z;
    std::uint32_t abgr;
};

TEST(RenderSmoke, ShaderBlobsAreBgfxFormatEleven)
{
    // The size checks are assertions because the lines below read bytes 0 to 3.
    ASSERT_GE(vs_smoke_spirv_size, 4u);
    ASSERT_GE(fs_smoke_spirv_size, 4u);
    EXPECT_EQ(0, std::memcmp(vs_smoke_spirv, "VSH", 3));
    EXPECT_EQ(0, std::memcmp(fs_smoke_spirv, "FSH", 3));
    EXPECT_EQ(11, vs_smoke_spirv[3]);
    EXPECT_EQ(11, fs_smoke_spirv[3]);
}

TEST(RenderSmoke, VulkanDrawsAQuadThatTheScreenshotShows)
{
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("render smoke", kWidth, kHeight, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    const SDL_PropertiesID props = SDL_GetWindowProperties(window);
#ifdef _WIN32
    void* const nativeWindow = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
    void* const display = nullptr;
    ASSERT_NE(nativeWindow, nullptr) << "not a Windows window";
#else
    const auto xwindow = SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    void* const nativeWindow = reinterpret_cast<void*>(static_cast<std::uintptr_t>(xwindow));
    void* const display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
    // Zero is the default passed to the property lookup, so it means that SDL's window has no X11
    // id.
    ASSERT_NE(xwindow, 0) << "not an X11 window";
#endif

    Capture capture;
    bgfx::renderFrame(); // single-threaded: bgfx renders inside bgfx::frame()
    bgfx::Init init;
    init.type = bgfx::RendererType::Vulkan;
    init.platformData.nwh = nativeWindow;
    init.platformData.ndt = display;
    init.resolution.width = kWidth;
    init.resolution.height = kHeight;
    init.resolution.reset = BGFX_RESET_NONE;
    init.callback = &capture;
    ASSERT_TRUE(bgfx::init(init));
    EXPECT_EQ(bgfx::getRendererType(), bgfx::RendererType::Vulkan);

    // makeRef keeps a pointer and does not copy, so the shader arrays must stay valid until bgfx
    // has used them.
    const bgfx::ShaderHandle vs = bgfx::createShader(bgfx::makeRef(vs_smoke_spirv, std::uint32_t(vs_smoke_spirv_size)));
    const bgfx::ShaderHandle fs = bgfx::createShader(bgfx::makeRef(fs_smoke_spirv, std::uint32_t(fs_smoke_spirv_size)));
    // The last argument hands both shaders to the program, so destroying the program later
    // releases them too.
    const bgfx::ProgramHandle program = bgfx::createProgram(vs, fs, true);
    ASSERT_TRUE(bgfx::isValid(program));

    bgfx::VertexLayout layout;
    // The final true on the colour normalises it: a byte of 255 reaches the shader as 1.0.
    layout.begin()
        .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
        .add(bgfx::Attrib::Color0, 4, bgfx::AttribType::Uint8, true)
        .end();

    // Clear to blue; a red quad over the top-left quarter of the picture.
    bgfx::setViewClear(0, BGFX_CLEAR_COLOR, 0x0000ffff);
    bgfx::setViewRect(0, 0, 0, kWidth, kHeight);
    // The two colours use opposite byte orders: the clear value is rgba, so 0x0000ffff is opaque
    // blue, while here the lowest byte is red.
    const std::uint32_t red = 0xff0000ff; // abgr
    // Two triangles spanning x from -1 to 0 and y from 0 to 1, which is the left half and the
    // upper half of clip space, or 128 by 96 pixels.
    const PosColour quad[6] = {
        {-1, 0, 0, red}, {0, 0, 0, red}, {0, 1, 0, red},
        {-1, 0, 0, red}, {0, 1, 0, red}, {-1, 1, 0, red},
    };
    for (int frame = 0; frame < 8 && !capture.taken; ++frame) {
        // A transient buffer lasts for one frame only, so the quad is allocated and filled again
        // on each pass.
        bgfx::TransientVertexBuffer tvb;
        ASSERT_EQ(bgfx::getAvailTransientVertexBuffer(6, layout), 6u);
        bgfx::allocTransientVertexBuffer(&tvb, 6, layout);
        std::memcpy(tvb.data, quad, sizeof(quad));
        bgfx::setVertexBuffer(0, &tvb);
        // Only colour writes are enabled: without culling the winding does not matter, and without
        // blending the colours stay exact.
        bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
        bgfx::submit(0, program);
        // The request waits until one frame has gone through. The loop then runs on, up to frame
        // 7, until the callback sets taken.
        if (frame == 1)
            bgfx::requestScreenShot(BGFX_INVALID_HANDLE, "smoke");
        bgfx::frame();
    }
    // The order matters: bgfx resources go before shutdown, and the window goes last because bgfx
    // presents into it.
    bgfx::destroy(program);
    bgfx::shutdown();
    SDL_DestroyWindow(window);
    SDL_Quit();

    // These are assertions because the pixel reads below index into bgra, which is empty if no
    // screenshot came.
    ASSERT_TRUE(capture.taken) << "no screenshot arrived";
    EXPECT_FALSE(capture.fatalSeen);
    ASSERT_EQ(capture.width, kWidth);
    ASSERT_EQ(capture.height, kHeight);
    const std::array<int, 3> expectRed{255, 0, 0};
    const std::array<int, 3> expectBlue{0, 0, 255};
    // The samples are the centres of the four quarters, (64, 48) to (192, 144), well away from the
    // quad's edges at x = 128 and y = 96. A mirrored picture would put red at one of the blue
    // points.
    EXPECT_EQ(capture.rgb(kWidth / 4, kHeight / 4), expectRed);
    EXPECT_EQ(capture.rgb(3 * kWidth / 4, kHeight / 4), expectBlue);
    EXPECT_EQ(capture.rgb(kWidth / 4, 3 * kHeight / 4), expectBlue);
    EXPECT_EQ(capture.rgb(3 * kWidth / 4, 3 * kHeight / 4), expectBlue);
}

} // namespace
