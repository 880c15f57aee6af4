#pragma once
// Diagnostics of the running game, run by the main loop once per world frame.
//
// The state tracer writes a play-log line whenever the hero's situation changes (led by a
// script, held, grabbed, aiming, a radio scene, a movie, picture, question or message of the
// scripts, moving, life) or the camera changes, whenever an object of the level changes its
// model, animation or parts, and once per camera view, 1.5 s after it was entered, where the hero
// stands on the 640 x 480 picture. What it compared last lives in the `Viewer` (`stateText`,
// `traceValues`, `traceLists`) and, for the view, in this module.
//
// The slow-motion monitor watches the raw frame times in windows of two seconds and logs how much
// of its speed the game lost to frames longer than the 100 ms cap.
#include <cstdint>

namespace duskward {

struct Viewer;

struct SlowMotionMonitor {
    std::uint64_t windowStart = 0; // 0: no window yet
    std::int32_t slowFrames = 0;   // frames of the window longer than 100 ms
    std::uint64_t timeLost = 0;    // ms over 100 summed over those frames
    std::uint64_t slowest = 0;     // ms of the longest frame of the window
};

inline constexpr std::uint64_t kHeroSeenDelayMs = 1500;
inline constexpr std::uint64_t kSlowMotionWindowMs = 2000;

// The state line, the object lines and the hero's place on the picture, at the platform time
// `now` (ms).
void traceStateChanges(Viewer& viewer, std::uint64_t now);

// Forgets the view the tracer last saw (the program starts so; for tests).
void resetStateTracer();

// Counts a frame of `frameMs` raw milliseconds at `now`, and ends the window once it has lasted
// 2000 ms, with a line when it held more than one slow frame.
void monitorSlowMotion(const Viewer& viewer, SlowMotionMonitor& monitor, std::uint64_t now, std::uint64_t frameMs);

} // namespace duskward
