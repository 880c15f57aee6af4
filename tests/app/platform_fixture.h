// Starts the platform layer for a test on a video driver of the test's choice (SDL's dummy driver
// unless told otherwise) and closes it again, leaving the environment as it was.
#pragma once

#include <SDL3/SDL.h>

#include <optional>
#include <string>

namespace duskward::test {

// SDL's driver of the system's real windows: X11 on the X server of the test command (Xvfb), on
// Windows its own (under Wine, Wine's X11 driver on the same Xvfb).
#ifdef _WIN32
inline constexpr const char* kRealVideoDriver = "windows";
#else
inline constexpr const char* kRealVideoDriver = "x11";
#endif

class PlatformSession {
public:
    // createWindow with test mode set first when asked; started() tells whether it worked.
    explicit PlatformSession(bool testMode = false, const char* videoDriver = "dummy",
                             int width = 320, int height = 240);
    ~PlatformSession();
    PlatformSession(const PlatformSession&) = delete;
    PlatformSession& operator=(const PlatformSession&) = delete;

    bool started() const { return started_; }
    // The game window as SDL knows it (null when not started).
    SDL_Window* window() const;
    // The bounds of the display that holds the window.
    SDL_Rect displayBounds() const;
    const std::string& error() const { return error_; }

private:
    std::optional<std::string> savedDriver_;
    bool started_ = false;
    std::string error_;
};

// Pushes a key-down event into SDL's queue as a keyboard would.
void pushKeyDown(SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod modifiers, bool repeat);
// Pushes an event of the given type with no further fields (quit, close request, ...).
void pushPlainEvent(Uint32 type);

}  // namespace duskward::test
