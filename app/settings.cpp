/*
 * Turns the text of `settings.ini` into a `Settings` record and back, and derives window sizes,
 * picture sizes and the next value of a stepped option from it. Reading starts from the default
 * record and lets each recognised line overwrite one field, clamping numbers on the way in;
 * writing formats the whole record in a fixed order. Calls that depend on the display ask the
 * platform for its sizes, then pass them to variants taking those sizes as arguments, so the
 * arithmetic itself needs no window. No state is kept here: the caller owns the record.
 */
#include "app/settings.h"

#include "app/platform.h"
#include "common/decimal_text.h"
#include "common/paths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

namespace duskward {
namespace {

constexpr const char* kSettingsFile = "settings.ini";
constexpr std::string_view kGameKey = "game";
constexpr std::string_view kKeyPrefix = "key.";

constexpr std::int32_t kMaxVolume = 127;
constexpr std::int32_t kMaxStereoMode = 2;
// These bounds apply to positive limits only. 0 means no limit and lies outside them, so it has to
// be picked out before the clamp.
constexpr std::int32_t kLowestFrameRate = 30;
constexpr std::int32_t kHighestFrameRate = 1000;
constexpr std::int32_t kMaxResolution = 4320;
constexpr std::int32_t kMaxSamples = 8;

constexpr int kFallbackWindowHeight = 960;
constexpr int kMinWindowHeight = 480;
constexpr int kUsableHeightMargin = 40;

constexpr std::array<int, 4> kAntialiasingCycle = {0, 2, 4, 8};
// The 0 for no limit stands last, so stepping up from 144 reaches it and one more step wraps to
// 30.
constexpr std::array<int, 5> kFrameRateCycle = {30, 60, 120, 144, 0};
constexpr std::array<int, 6> kResolutionCandidates = {0, 480, 720, 1080, 1440, 2160};

// The numbers of a value, read as "%d,%d" would read them but without overflow: each number
// saturates at the ends of the 32-bit range, so the clamps below see the right side of it.
struct ParsedNumbers {
    // Tells whether a first number was read at all; without it the line is dropped and the field
    // keeps its default.
    bool first = false;
    std::int32_t a = 0;
    // Stays -1 when the value has no comma, so a binding written with one code gets -1 as its
    // second.
    std::int32_t b = -1;
};

// The position is shared by both reads, so the second number must follow the comma directly.
// "17,30" gives 17 and 30, "17" gives 17 and -1, and text without a leading number leaves `first`
// false.
ParsedNumbers parseNumbers(std::string_view value)
{
    ParsedNumbers numbers;
    std::size_t pos = 0;
    numbers.first = readDecimal32(value, pos, numbers.a);
    if (numbers.first && pos < value.size() && value[pos] == ',') {
        ++pos;
        readDecimal32(value, pos, numbers.b);
    }
    return numbers;
}

std::int32_t clampTo(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return std::clamp(value, low, high);
}

// Ties a key of the file to a field and its allowed range. The member pointer lets one loop serve
// all these settings; a new one needs an entry here and a matching line in `formatSettings`, or it
// will not survive a save.
struct IntKey {
    std::string_view key;
    std::int32_t Settings::*field;
    std::int32_t low;
    std::int32_t high;
};

constexpr std::array<IntKey, 5> kIntKeys = {{
    {"effects", &Settings::effectsVolume, 0, kMaxVolume},
    {"music", &Settings::musicVolume, 0, kMaxVolume},
    {"dialogue", &Settings::dialogueVolume, 0, kMaxVolume},
    {"stereo", &Settings::stereoMode, 0, kMaxStereoMode},
    {"resolution", &Settings::resolution, 0, kMaxResolution},
}};

struct BoolKey {
    std::string_view key;
    bool Settings::*field;
};

// Any number other than 0 reads as true, so these entries need no range.
constexpr std::array<BoolKey, 5> kBoolKeys = {{
    {"vsync", &Settings::vsync},
    {"fullscreen", &Settings::fullscreen},
    {"softshadows", &Settings::softShadows},
    {"hdbackgrounds", &Settings::hdBackgrounds},
    {"lipsync", &Settings::lipSync},
}};

// Looks the key up in the two tables first, then among the keys with rules of their own.
// "effects=200" ends as 127 and "music=-3" as 0. A key found nowhere changes nothing.
void applyNumbers(Settings& settings, std::string_view key, const ParsedNumbers& numbers)
{
    for (const IntKey& entry : kIntKeys) {
        if (key == entry.key) {
            settings.*entry.field = clampTo(numbers.a, entry.low, entry.high);
            return;
        }
    }
    for (const BoolKey& entry : kBoolKeys) {
        if (key == entry.key) {
            settings.*entry.field = numbers.a != 0;
            return;
        }
    }
    if (key == "fps") {
        // Zero and negative numbers all become 0, no limit. Above that the clamp holds: 10 becomes
        // 30 and 5000 becomes 1000.
        settings.frameRateLimit =
            numbers.a <= 0 ? 0 : clampTo(numbers.a, kLowestFrameRate, kHighestFrameRate);
        return;
    }
    if (key == "antialiasing") {
        settings.antialiasing = clampTo(numbers.a, 0, kMaxSamples);
        return;
    }
    if (key.starts_with(kKeyPrefix)) {
        const std::string_view name = key.substr(kKeyPrefix.size());
        // Binding keys are "key." plus the action's name, compared with the same `keyActionName`
        // that `formatSettings` writes. Renaming an action therefore orphans its line in existing
        // files, and the action falls back to its default. The cast relies on the actions being
        // numbered from 0 without gaps.
        for (int i = 0; i < kKeyActionCount; ++i) {
            const auto action = static_cast<KeyAction>(i);
            if (name == keyActionName(action)) {
                // Key codes are kept as written; what does not fit 32 bits is read as the range's edge.
                settings.keyBindings[action] = {numbers.a, numbers.b};
                return;
            }
        }
    }
}

void readLine(Settings& settings, std::string_view line)
{
    // Only the first equals sign splits the line, so a folder path may contain others. Spaces are
    // not trimmed: "music =5" has the key "music " and matches nothing.
    const std::size_t equals = line.find('=');
    if (line.empty() || equals == std::string_view::npos)
        return;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // The folder is the one text value and must be taken before number parsing, which would reject
    // a path.
    if (key == kGameKey) {
        settings.gameFolder = std::string(value);
        return;
    }
    const ParsedNumbers numbers = parseNumbers(value);
    if (numbers.first)
        applyNumbers(settings, key, numbers);
}

// The 64-bit parameter takes the integer fields and the flags alike; a flag is written as 1 or 0.
void appendLine(std::string& text, std::string_view key, std::int64_t value)
{
    text += key;
    text += '=';
    text += std::to_string(value);
    text += '\n';
}

// The keys here must be spelled as in the tables and tests of `applyNumbers`, since nothing else
// links writing to reading.
std::string formatSettings(const Settings& settings)
{
    std::string text;
    appendLine(text, "effects", settings.effectsVolume);
    appendLine(text, "music", settings.musicVolume);
    appendLine(text, "dialogue", settings.dialogueVolume);
    appendLine(text, "stereo", settings.stereoMode);
    appendLine(text, "fps", settings.frameRateLimit);
    appendLine(text, "vsync", settings.vsync);
    appendLine(text, "fullscreen", settings.fullscreen);
    appendLine(text, "resolution", settings.resolution);
    appendLine(text, "antialiasing", settings.antialiasing);
    appendLine(text, "softshadows", settings.softShadows);
    appendLine(text, "hdbackgrounds", settings.hdBackgrounds);
    appendLine(text, "lipsync", settings.lipSync);
    // An empty folder gets no line, and reading a file without one leaves the field empty again.
    if (!settings.gameFolder.empty()) {
        text += kGameKey;
        text += '=';
        text += settings.gameFolder;
        text += '\n';
    }
    for (int i = 0; i < kKeyActionCount; ++i) {
        const auto action = static_cast<KeyAction>(i);
        const KeyBinding& binding = settings.keyBindings[action];
        // Both codes are written even when the second is -1, so a line such as "17,-1" reads back
        // to the same pair.
        text += kKeyPrefix;
        text += keyActionName(action);
        text += '=';
        text += std::to_string(binding.primary);
        text += ',';
        text += std::to_string(binding.secondary);
        text += '\n';
    }
    return text;
}

// The value `delta` places after `value` in `cycle`, wrapping; a value not in the cycle stands at
// `fallback`'s place.
int stepCycle(std::span<const int> cycle, int value, int delta, int fallback)
{
    const auto n = static_cast<std::int64_t>(cycle.size());
    if (n == 0)
        return value;
    auto found = std::find(cycle.begin(), cycle.end(), value);
    if (found == cycle.end())
        found = std::find(cycle.begin(), cycle.end(), fallback);
    const std::int64_t position = found == cycle.end() ? 0 : found - cycle.begin();
    // The remainder of a negative number is negative in C++, hence the added `n` and second
    // remainder. In the frame-rate cycle, one step back from 30 gives -1 % 5 = -1, then 4, which
    // is the 0 entry; one step on from there gives 5 % 5 = 0, which is 30.
    const std::int64_t next = ((position + delta) % n + n) % n;
    return cycle[static_cast<std::size_t>(next)];
}

std::optional<DisplaySize> desktopSize()
{
    DisplaySize size;
    if (!getDesktopPixelSize(size.width, size.height))
        return std::nullopt;
    return size;
}

std::optional<DisplaySize> usableSize()
{
    DisplaySize size;
    if (!getUsableDisplaySize(size.width, size.height))
        return std::nullopt;
    return size;
}

// Saturates instead of wrapping: four thirds of a very large height no longer fits an int.
int toInt(std::int64_t value)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

Settings readSettings()
{
    Settings settings;
    const std::string text = readUserDataFile(kSettingsFile);
    // The views passed to `readLine` point into `text`, which therefore has to live until the loop
    // ends.
    const std::string_view all = text;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        // A last line without a line feed still counts. `start` then moves one past the end and
        // the loop stops. When a key occurs twice, the later line wins.
        if (end == std::string_view::npos)
            end = all.size();
        readLine(settings, all.substr(start, end - start));
        start = end + 1;
    }
    return settings;
}

// The file is rebuilt from the record alone, so unknown keys and hand-written remarks in the old
// file are not carried over.
bool writeSettings(const Settings& settings)
{
    return writeUserDataFile(kSettingsFile, formatSettings(settings));
}

void applyWindowSettings(const Settings& settings)
{
    if (settings.fullscreen) {
        setFullscreen(true);
        return;
    }
    // Full screen is left before the displays are measured and the window resized, so the new size
    // applies to an ordinary window.
    setFullscreen(false);
    const DisplaySize size = windowSizeForDisplay(settings.resolution, desktopSize(), usableSize());
    resizeWindowCentred(size.width, size.height);
}

bool getRenderSize(const Settings& settings, int& width, int& height)
{
    return renderSizeForDesktop(settings, desktopSize(), width, height);
}

int stepAntialiasing(int value, int delta)
{
    return stepCycle(kAntialiasingCycle, value, delta, 0);
}

int stepFrameRateLimit(int value, int delta)
{
    return stepCycle(kFrameRateCycle, value, delta, 60);
}

int stepResolution(int value, int delta)
{
    std::optional<int> desktopHeight;
    if (const std::optional<DisplaySize> desktop = desktopSize())
        desktopHeight = desktop->height;
    return stepResolutionForDesktop(value, delta, desktopHeight);
}

void applyKeyBindings(const Settings& settings, KeyBindings& live)
{
    // The live bindings are replaced before the save, so they take effect whether or not the file
    // can be written.
    live = settings.keyBindings;
    writeSettings(settings);
}

DisplaySize windowSizeForDisplay(int resolution, std::optional<DisplaySize> desktop,
                                 std::optional<DisplaySize> usable)
{
    std::int64_t height = resolution > 0 ? resolution
                          : desktop     ? desktop->height
                                        : kFallbackWindowHeight;
    // Both limits act on the height because the width follows from it. With resolution 0, a
    // 1920x1080 desktop and 1920x1040 usable, the height goes from 1080 to 1000, three quarters of
    // the width (1440) does not bind, and the window is 1333x1000.
    if (usable) {
        height = std::min<std::int64_t>(height, std::int64_t{usable->height} - kUsableHeightMargin);
        height = std::min<std::int64_t>(height, std::int64_t{usable->width} * 3 / 4);
    }
    // The minimum comes last and so overrides the limits above: on a very small display the window
    // may exceed the usable area.
    height = std::max<std::int64_t>(height, kMinWindowHeight);
    return {toInt(height * 4 / 3), toInt(height)};
}

bool renderSizeForDesktop(const Settings& settings, std::optional<DisplaySize> desktop,
                          int& width, int& height)
{
    // Rejecting sizes of zero or less also protects the division by the desktop height below.
    if (!desktop || desktop->width <= 0 || desktop->height <= 0)
        return false;
    const int h = settings.resolution > 0 ? settings.resolution : desktop->height;
    if (settings.fullscreen) {
        // The added half rounds to the nearest pixel when the float is cut to an int. Resolution
        // 1080 on a 2560x1440 desktop gives 1920.5, so 1920; in a window the same resolution gives
        // 1440.
        const float w = static_cast<float>(h) * static_cast<float>(desktop->width) /
                            static_cast<float>(desktop->height) +
                        0.5f;
        // A picture wider than an int can count is no picture; keep the conversion defined.
        constexpr float kWidest = 2147483520.0f;  // the largest float below 2^31
        width = std::isfinite(w) && w < kWidest ? static_cast<int>(std::max(w, 0.0f))
                                                : static_cast<int>(kWidest);
    } else {
        width = toInt(std::int64_t{h} * 4 / 3);
    }
    height = h;
    return true;
}

int stepResolutionForDesktop(int value, int delta, std::optional<int> desktopHeight)
{
    std::array<int, kResolutionCandidates.size()> cycle{};
    std::size_t count = 0;
    for (const int candidate : kResolutionCandidates) {
        // The desktop's own height is left out because 0 already stands for it. With a desktop
        // height of 1080, stepping up from 720 gives 1440, and a stored 1080 counts as 0, so its
        // next step is 480.
        if (candidate == 0 || !desktopHeight || candidate != *desktopHeight)
            cycle[count++] = candidate;
    }
    return stepCycle(std::span<const int>(cycle.data(), count), value, delta, 0);
}

}  // namespace duskward
