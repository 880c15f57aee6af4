#pragma once
// The settings handed to the mixer and the renderer, by start-up, the main loop and the option
// screens; the world stands above both. The settings record itself and the window's part are in
// app/settings.h.
#include "app/settings.h"

namespace duskward {

// The volumes (as levels 0..1) and the stereo mode to the mixer.
void applyVolumeSettings(const Settings& settings);
// Frame-rate limit, vertical sync, render height, antialiasing and soft shadows to the renderer.
void applyRendererSettings(const Settings& settings);

} // namespace duskward
