// The option screens' changes to the settings and the texts they show.
//
// The video options change the `Viewer`'s copy of the settings one step at a time, apply the
// change to the window and the renderer at once and write settings.ini; the menus show the values
// from copies in the `MenuState`, refreshed after every change. The controls screens show, for
// each action, the names of its two keys.
#include "world/settings_apply.h"
#include "world/viewer.h"

#include "screens/ui_text.h"

#include <string>

namespace duskward {
namespace {

// The video options, as `changeOption` numbers them.
enum VideoOption : std::int32_t {
    kDisplayOption = 0,
    kResolutionOption = 1,
    kAntialiasingOption = 2,
    kShadowsOption = 3,
    kFrameRateOption = 4,
};

constexpr UiText kScreenText = 6; // the resolution that follows the desktop: "Screen (W x H)"

} // namespace

void Viewer::changeOption(std::int32_t option, std::int32_t step)
{
    switch (option) {
    case kDisplayOption:
        settings.fullscreen = !settings.fullscreen;
        applyWindowSettings(settings);
        break;
    case kResolutionOption:
        settings.resolution = stepResolution(settings.resolution, step);
        // In full screen the window keeps the desktop; only the picture's height changes.
        if (!settings.fullscreen)
            applyWindowSettings(settings);
        break;
    case kAntialiasingOption:
        settings.antialiasing = stepAntialiasing(settings.antialiasing, step);
        break;
    case kShadowsOption:
        settings.softShadows = !settings.softShadows;
        break;
    case kFrameRateOption:
        settings.frameRateLimit = stepFrameRateLimit(settings.frameRateLimit, step);
        break;
    default:
        settings.vsync = !settings.vsync;
        break;
    }
    syncOptionsFromSettings();
    applyRendererSettings(settings);
    // A failed write keeps the change for this run.
    writeSettings(settings);
}

void Viewer::syncOptionsFromSettings()
{
    menu.frameRateLimit = settings.frameRateLimit;
    menu.vsync = settings.vsync;
    menu.fullscreen = settings.fullscreen;
    menu.antialiasing = settings.antialiasing;
    menu.softShadows = settings.softShadows;
    int width = 0;
    int height = 0;
    if (!getRenderSize(settings, width, height))
        getWindowPixelSize(width, height);
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    menu.resolutionText = settings.resolution <= 0 ? uiText(menu.language, kScreenText) + " (" + size + ")" : size;
}

void Viewer::buildBindingTexts()
{
    // The in-game menu rebuilds the texts every frame: they are written over the strings of the
    // previous frame, which keeps their storage.
    const auto& keys = settings.keyBindings.keys;
    menu.bindingTexts.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string& text = menu.bindingTexts[i];
        text.assign(keyNameView(keys[i].primary));
        const std::string_view second = keyNameView(keys[i].secondary);
        if (!second.empty()) {
            if (!text.empty())
                text += ',';
            text += second;
        }
    }
}

void Viewer::applyKeyBindings()
{
    duskward::applyKeyBindings(settings, keyBindings);
    buildBindingTexts();
}

bool Viewer::rebindKey(std::int32_t row, std::int32_t key)
{
    if (row < 0 || row >= kKeyActionCount)
        return false;
    return duskward::rebindKey(settings.keyBindings, static_cast<KeyAction>(row), key);
}

} // namespace duskward
