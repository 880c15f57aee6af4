#pragma once
// The settings handed to the mixer and the renderer. They belong to the program, which stands
// above both; the settings record itself and the window's part are in app/settings.h.
#include "app/settings.h"

namespace duskward {

// The volumes (as levels 0..1) and the stereo mode to the mixer.
void applyVolumeSettings(const Settings& settings);
// Frame-rate limit, vertical sync, render height, antialiasing and soft shadows to the renderer.
void applyRendererSettings(const Settings& settings);

} // namespace duskward
