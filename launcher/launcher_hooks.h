#pragma once
// Private to the launcher and its tests: places where a test takes part in a running launcher.
#include "launcher/launcher_state.h"

#include <SDL3/SDL_messagebox.h>

#include <functional>
#include <string>

struct SDL_Renderer;
struct SDL_Window;

namespace duskward {

struct LauncherHooks {
    // Called once per loop iteration after the GUI's back ends have taken the window's input and
    // before the GUI frame starts (input given to the GUI here counts for this frame).
    std::function<void(LauncherState& state)> beforeGuiFrame;
    // Called once per loop iteration after the page is drawn into the renderer and before it is
    // presented (the frame can be read back here), with the state of the run.
    std::function<void(SDL_Window* window, SDL_Renderer* renderer, LauncherState& state)> afterFrame;
    // Takes the place of the system's message box; it must not block.
    std::function<void(SDL_MessageBoxFlags flags, const std::string& title, const std::string& message,
                       SDL_Window* parent)>
        messageBox;
};

// Empty hooks restore the launcher's own behaviour. Set them only while no launcher runs.
void setLauncherHooks(LauncherHooks hooks);

} // namespace duskward
