// The user's settings: the choices that outlive a run, kept as "key=value" lines in settings.ini
// in the UserData folder.
//
// The file is read once at start-up into a Settings record whose copy the game keeps; a change to
// that copy is handed to the window with the apply calls below and to the mixer and the renderer
// with those of world/settings_apply.h, and written back whole with writeSettings. The main loop's
// full-screen toggle and the option and controls screens change it.
// Reading never fails: a missing or garbled file gives the defaults for whatever it does not set
// correctly, and numbers out of range are clamped, never refused.
#pragma once

#include "app/key_bindings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace duskward {

struct Settings {
    std::int32_t effectsVolume = 127;   // 0..127
    std::int32_t musicVolume = 127;     // 0..127
    std::int32_t dialogueVolume = 127;  // 0..127
    std::int32_t stereoMode = 1;        // 0 mono, 1 stereo, 2 sides swapped
    std::int32_t frameRateLimit = 60;   // 0 (no limit) or 30..1000; stored, never acted on
    bool vsync = true;
    bool fullscreen = false;
    std::int32_t resolution = 0;        // window or render height 0..4320; 0 the desktop's
    std::int32_t antialiasing = 4;      // samples 0..8
    bool softShadows = true;
    bool hdBackgrounds = true;
    bool lipSync = true;
    KeyBindings keyBindings = defaultBindings();
    std::string gameFolder;

    bool operator==(const Settings&) const = default;

private:
    static KeyBindings defaultBindings()
    {
        KeyBindings bindings;
        setDefaultKeyBindings(bindings);
        return bindings;
    }
};

// settings.ini in UserData, or the defaults for whatever it does not set.
Settings readSettings();
// Replaces settings.ini with the whole record; false when UserData is unavailable or the write
// failed (the old file then stays as it was).
bool writeSettings(const Settings& settings);

// Full screen, or a 4:3 window centred on its display whose height comes from the resolution.
void applyWindowSettings(const Settings& settings);

// The size of the picture: the resolution (or the desktop height) as height, the desktop's aspect
// in full screen, 4:3 in a window. False (outputs untouched) when the desktop size is unknown.
bool getRenderSize(const Settings& settings, int& width, int& height);

// The value `delta` positions further in its cycle (negative steps back), wrapping at both ends.
// Antialiasing 0, 2, 4, 8 (a value not in it counts as 0); frame-rate limit 30, 60, 120, 144, 0
// (a value not in it counts as 60); resolution 0, 480, 720, 1080, 1440, 2160 without the
// desktop's own height (a value not in it counts as 0).
int stepAntialiasing(int value, int delta);
int stepFrameRateLimit(int value, int delta);
int stepResolution(int value, int delta);

// Makes the settings copy's bindings live and saves the settings (a failed write is ignored).
// The controls screen's texts are the caller's to rebuild.
void applyKeyBindings(const Settings& settings, KeyBindings& live);

// The computations behind the calls above with the display sizes given, for callers that know
// them (and for tests). An empty optional is a size the platform could not tell.
struct DisplaySize {
    int width = 0;
    int height = 0;
    bool operator==(const DisplaySize&) const = default;
};

// The windowed size applyWindowSettings picks: the resolution, else the desktop height, else
// 960; no taller than the usable height less 40 nor than three quarters of the usable width; at
// least 480; the width 4/3 of the height.
DisplaySize windowSizeForDisplay(int resolution, std::optional<DisplaySize> desktop,
                                 std::optional<DisplaySize> usable);
bool renderSizeForDesktop(const Settings& settings, std::optional<DisplaySize> desktop,
                          int& width, int& height);
int stepResolutionForDesktop(int value, int delta, std::optional<int> desktopHeight);

}  // namespace duskward
