/*
 * Writes what changes in the running game to the play log. `traceStateChanges` describes the hero,
 * the scripts and the level's objects as text and logs a text only when it differs from the one
 * remembered. What was last seen is split between the `Viewer` and a static `TracerState`, whose
 * buffers are reused within a frame, so the order of the steps matters. `monitorSlowMotion` works
 * apart from this, summing up slow frames over a time window in a record the caller owns.
 */
#include "app/state_tracer.h"

#include "world/hero_movement.h"
#include "world/viewer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace duskward {
namespace {

constexpr std::int32_t kHeroGrabbed = kHeroHeld;
// A move this far or farther in one frame is a jump, not walking.
constexpr float kMovingLeast = 0.5f;
constexpr float kMovingMost = 500.0f;
constexpr std::uint16_t kObjectPlaying = 8;
constexpr float kNearestDepth = 1.0f;
constexpr float kPictureCentreX = 320.0f;
constexpr float kPictureCentreY = 240.0f;
constexpr std::uint64_t kFrameCapMs = 100;

// The view the tracer saw last, and when it changed (0: its line is written or none is due).
// The texts of a frame are built in the buffers below, which keep their room from frame to frame:
// a frame in which nothing changes allocates nothing.
struct TracerState {
    std::string viewKey;
    std::uint64_t viewChanged = 0;
    std::string view; // the current level and camera
    std::string text; // the state text, then each object's text
    std::string key;  // the view and the state text
};

TracerState& tracer()
{
    static TracerState state;
    return state;
}

void appendNumber(std::string& text, std::int64_t value)
{
    // The longest 64-bit value takes 20 characters with its sign. `to_chars` adds no terminator,
    // so the end pointer gives the length.
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

// Every word in this text takes part in the comparison, so a value that changes each frame would
// log a line each frame. That is why movement appears as a plain "moving" and not as a distance.
void buildStateText(const Viewer& viewer, float moved, std::string& text)
{
    const std::int32_t state = viewer.heroState.state;
    const ScriptPlayer& scripts = viewer.scripts;
    text.clear();
    if (viewer.cinemaBars)
        text += "bands ";
    if (viewer.scriptControl) {
        text += "led(buttons ";
        appendNumber(text, viewer.forcedInput);
        text += ") ";
    }
    if (viewer.holdPosition)
        text += "held ";
    if (state == kHeroGrabbed)
        text += "grabbed ";
    if (isAimingState(state)) {
        text += heroStateName(state);
        text += ' ';
    }
    if ((viewer.heldInputSnapshot & HeldInput::Aim) != 0)
        text += "aim-key ";
    if (viewer.radio.running)
        text += "radio-scene ";
    if (scripts.movie.active && !scripts.movie.done && scripts.movie.movie >= 0) {
        text += "video ";
        appendNumber(text, scripts.movie.movie);
        text += ' ';
    }
    if (scripts.picture.active && !scripts.picture.done) {
        text += "picture ";
        text += scripts.picture.name;
        text += ' ';
    }
    if (scripts.question.waiting())
        text += "question ";
    if (scripts.message.pending)
        text += "message ";
    // Both ends are excluded: standing still and being placed elsewhere both leave the word out.
    if (moved > kMovingLeast && moved < kMovingMost)
        text += "moving ";
    text += "life ";
    appendNumber(text, scripts.progress.life);
}

void buildViewKey(const Viewer& viewer, std::string& key)
{
    key.clear();
    appendNumber(key, viewer.currentLevelNumber());
    // The slash keeps level 1 camera 23 apart from level 12 camera 3.
    key += '/';
    appendNumber(key, viewer.currentCameraNumber());
}

void traceObjects(Viewer& viewer, std::string& text)
{
    const std::vector<LevelObject>& objects = viewer.level.objects;
    // New entries start empty and an object's text never is, so an object seen for the first time
    // always counts as changed.
    viewer.traceLists.resize(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const LevelObject& object = objects[i];
        if (object.model < 0)
            continue;
        const bool playing = (object.flags & kObjectPlaying) != 0;
        text = object.shown ? "shown" : "hidden";
        text += " model ";
        appendNumber(text, object.model);
        text += " animation ";
        appendNumber(text, object.moveAnimation);
        if (playing)
            text += " playing";
        text += " parts ";
        appendNumber(text, object.partCountdowns[0]);
        text += '/';
        appendNumber(text, object.partCountdowns[1]);
        text += " value ";
        appendNumber(text, object.scriptValue);
        if (text == viewer.traceLists[i])
            continue;
        // Remembered before the test below, so a hidden, idle object is tracked silently and gets
        // its line once it is shown or plays.
        viewer.traceLists[i] = text;
        if (!object.shown && !playing)
            continue;
        // Place and angles are added after the comparison. They appear in the line, but an object
        // that merely moves or turns causes none.
        char place[160];
        std::snprintf(place, sizeof place, " at %.0f,%.0f,%.0f turned %.2f,%.2f,%.2f", object.position[0],
                      object.position[1], object.position[2], object.angles[0], object.angles[1], object.angles[2]);
        viewer.logLine("object " + std::to_string(i) + " " + text + place);
    }
}

void traceHeroOnPicture(const Viewer& viewer, TracerState& state, std::uint64_t now)
{
    // A new view restarts the wait, so quick cuts between cameras log nothing until one view has
    // lasted longer than the delay.
    if (state.view != state.viewKey) {
        state.viewKey = state.view;
        state.viewChanged = now;
        return;
    }
    // While the camera view is not ready the pending time is kept, and the next frame tries again.
    // The negated comparison also turns away a focal length that is not a number.
    const float focal = viewer.cameraView.focalLength;
    if (state.viewChanged == 0 || now - state.viewChanged <= kHeroSeenDelayMs || !viewer.cameraViewReady ||
        !(focal > 0.0f))
        return;
    // Cleared before the depth test, so each view gets one attempt: a hero behind the camera or
    // too close to it is not tried again later.
    state.viewChanged = 0;
    std::array<float, 3> seen{};
    viewer.cameraView.worldToCamera(viewer.heroState.position, seen);
    const float depth = seen[1];
    if (!(depth > kNearestDepth))
        return;
    // Whole units, cut toward zero. Printed from the double rather than converted to an integer:
    // a far-off hero or camera gives values no 64-bit integer holds. Adding 0 prints -0 as 0.
    const auto whole = [](float value) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", std::trunc(static_cast<double>(value)) + 0.0);
        return std::string(text);
    };
    // Perspective projection around the picture's centre, with `seen[1]` as the depth. Height is
    // subtracted because picture rows count downward. A focal length of 600 and a hero at 50, 300,
    // 20 give 600 * 50 / 300 + 320 = 420 and 240 - 600 * 20 / 300 = 200.
    viewer.logLine("hero seen at " + whole(focal * seen[0] / depth + kPictureCentreX) + "," +
                   whole(kPictureCentreY - focal * seen[2] / depth) + " of 640x480 (camera at " +
                   whole(viewer.cameraView.position[0]) + "," + whole(viewer.cameraView.position[1]) + ")");
}

} // namespace

void traceStateChanges(Viewer& viewer, std::uint64_t now)
{
    const auto& place = viewer.heroState.position;
    // Only the first two coordinates count, so a purely vertical change is no movement. The place
    // is stored on every call, which makes this the distance since the previous call.
    const float moved = std::hypot(place[0] - viewer.traceValues[0], place[1] - viewer.traceValues[1]);
    viewer.traceValues = place;

    TracerState& state = tracer();
    buildViewKey(viewer, state.view);
    buildStateText(viewer, moved, state.text);
    // The view is part of the key but not of the logged text, because the line's prefix already
    // names level and camera. A camera change alone therefore repeats the state line.
    state.key = state.view;
    state.key += state.text;
    if (state.key != viewer.stateText) {
        viewer.stateText = state.key;
        viewer.logLine(state.text);
    }
    // Reuses the state text's buffer, so it has to come after that text has been compared and
    // logged.
    traceObjects(viewer, state.text);
    traceHeroOnPicture(viewer, state, now);
}

// Clears the static part only; the texts and position remembered in a `Viewer` stay. The next
// frame then counts as a new view.
void resetStateTracer()
{
    tracer() = TracerState{};
}

void monitorSlowMotion(const Viewer& viewer, SlowMotionMonitor& monitor, std::uint64_t now, std::uint64_t frameMs)
{
    if (monitor.windowStart == 0)
        monitor.windowStart = now;
    // Only the part above 100 ms counts as lost: a frame of 350 ms loses 250, one of exactly 100
    // nothing.
    if (frameMs > kFrameCapMs) {
        ++monitor.slowFrames;
        monitor.timeLost += frameMs - kFrameCapMs;
        monitor.slowest = std::max(monitor.slowest, frameMs);
    }
    const std::uint64_t length = now - monitor.windowStart;
    // If the clock reads earlier than the window's start, the unsigned difference has wrapped; the
    // first test keeps it from being used.
    if (now < monitor.windowStart || length < kSlowMotionWindowMs)
        return;
    // A single long frame is not reported. Three frames of 350 ms in a window of 5000 ms lose 750,
    // giving 4250 * 100 / 5000 = 85%. The minimum stops the subtraction from wrapping when more
    // time was lost than the window lasted, as its first frame may have begun earlier.
    if (monitor.slowFrames > 1) {
        const std::uint64_t speed = (length - std::min(length, monitor.timeLost)) * 100 / length;
        viewer.logLine("slow motion: the game at " + std::to_string(speed) + "% of its speed in " +
                       std::to_string(length) + " ms (" + std::to_string(monitor.slowFrames) + " frames over " +
                       std::to_string(kFrameCapMs) + " ms, the slowest " + std::to_string(monitor.slowest) + " ms)");
    }
    // The next window begins where this one ended, whether or not a line was written.
    monitor = SlowMotionMonitor{};
    monitor.windowStart = now;
}

} // namespace duskward
