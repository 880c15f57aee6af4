// The floor under the game's start-up and shut-down: a program on the game's own window and
// graphics libraries that does only what any program of them must do before its first picture,
// in the game's order. SDL's video, a hidden window, bgfx on the back end the game uses (Vulkan on
// Linux) with vertical sync, one cleared frame into the hidden window, the window shown, and then
// a cleared frame per pass until the window is closed; then bgfx and SDL are shut down.
//
//     app_bare_program <width> <height> <colour as 0xRRGGBB>
//
// The startup timing program (startup_timing.cpp) runs it beside the game with the size of the
// game's window and the colour of the game's first picture at the point it watches.
#include <SDL3/SDL.h>
#include <SDL3/SDL_main.h>
#include <bgfx/bgfx.h>
#include <bgfx/platform.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool quitRequested()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_EVENT_QUIT || event.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED)
            return true;
    }
    return false;
}

void clearedFrame(int width, int height)
{
    bgfx::setViewRect(0, 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    bgfx::touch(0);
    bgfx::frame();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <width> <height> <colour 0xRRGGBB>\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]);
    const int height = std::atoi(argv[2]);
    const auto colour = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 16));
    if (width < 1 || height < 1)
        return 2;

    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
        return 1;
    SDL_Window* window = SDL_CreateWindow("bare program", width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    if (!window)
        return 1;

    const SDL_PropertiesID props = SDL_GetWindowProperties(window);
    bgfx::renderFrame(); // bgfx renders on this thread, inside bgfx::frame, as in the game
    bgfx::Init init;
#ifdef _WIN32
    init.type = bgfx::RendererType::Direct3D11;
    init.platformData.nwh = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
#else
    init.type = bgfx::RendererType::Vulkan;
    init.platformData.nwh = reinterpret_cast<void*>(
        static_cast<std::uintptr_t>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0)));
    init.platformData.ndt = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
#endif
    int pixelWidth = width;
    int pixelHeight = height;
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    init.resolution.width = static_cast<std::uint32_t>(pixelWidth);
    init.resolution.height = static_cast<std::uint32_t>(pixelHeight);
    init.resolution.reset = BGFX_RESET_VSYNC;
    if (!bgfx::init(init)) {
        SDL_Quit();
        return 1;
    }
    bgfx::setViewClear(0, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH, (colour << 8) | 0xFF, 1.0f, 0);

    clearedFrame(pixelWidth, pixelHeight);
    SDL_ShowWindow(window);
    while (!quitRequested())
        clearedFrame(pixelWidth, pixelHeight);

    bgfx::shutdown();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
