#pragma once
// Helpers shared by the tests and benchmarks of the mixer and of what plays through it.
#include "audio/mixer.h"

#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

// The settings a fresh program starts with: group levels 1, stereo, not silenced, not muted.
void resetMixerSettings();

// Opens audio on the current driver and pauses its device, so that mixAudio runs only when a test
// calls it; the effects stream is left empty. False when audio cannot be opened.
bool openPausedAudio();

// A clip of mono float samples at 44100 Hz, taken over unchanged.
int addFloatClip(std::span<const float> samples);

// Calls mixAudio for `frames` stereo frames on a private stream and reads them back, interleaved.
std::vector<float> mixFrames(int frames);

} // namespace duskward
