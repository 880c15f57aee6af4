/*
 * Brings the platform layer up for one test, takes it down again, and queues hand-made SDL events.
 * The constructor puts the driver's name into SDL_VIDEO_DRIVER and sets test mode before it
 * creates the window; the destructor closes the platform, then resets both, so sessions can follow
 * one another in one process. Events must be pushed after construction, because the constructor
 * empties the queue.
 */
#include "platform_fixture.h"

#include "app/platform.h"
#include "kit/environment.h"

#include <cstdlib>

namespace duskward::test {

PlatformSession::PlatformSession(bool testMode, const char* videoDriver, int width, int height)
{
    // Kept as a copy, because getenv's pointer may not outlive the change below; an unset variable
    // leaves the optional empty.
    if (const char* old = std::getenv("SDL_VIDEO_DRIVER"))
        savedDriver_ = old;
    kit::setVariable("SDL_VIDEO_DRIVER", videoDriver);
    setTestMode(testMode);
    started_ = createWindow("Duskward platform test", width, height);
    if (!started_) {
        error_ = getPlatformError();
        return;
    }
    // Whatever creating the window queued is not part of any test.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

PlatformSession::~PlatformSession()
{
    if (started_)
        closePlatform();
    setTestMode(false);
    if (savedDriver_)
        kit::setVariable("SDL_VIDEO_DRIVER", savedDriver_->c_str());
    else
        kit::removeVariable("SDL_VIDEO_DRIVER");
}

SDL_Window* PlatformSession::window() const
{
    int count = 0;
    SDL_Window** windows = SDL_GetWindows(&count);
    // Null also when several windows exist, rather than an arbitrary pick.
    SDL_Window* window = started_ && windows && count == 1 ? windows[0] : nullptr;
    SDL_free(windows);
    return window;
}

SDL_Rect PlatformSession::displayBounds() const
{
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(SDL_GetDisplayForWindow(window()), &bounds);
    return bounds;
}

void pushKeyDown(SDL_Scancode scancode, SDL_Keycode key, SDL_Keymod modifiers, bool repeat)
{
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.timestamp = SDL_GetTicksNS();
    event.key.scancode = scancode;
    event.key.key = key;
    event.key.mod = modifiers;
    event.key.repeat = repeat;
    event.key.down = true;
    SDL_PushEvent(&event);
}

void pushPlainEvent(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    event.common.timestamp = SDL_GetTicksNS();
    SDL_PushEvent(&event);
}

}  // namespace duskward::test
