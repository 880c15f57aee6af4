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

// Audio opened with openPausedAudio, with the settings of a fresh program, for as long as it
// lives; at its end audio is closed and the settings are those of a fresh program again.
class PausedAudio {
public:
    PausedAudio();
    ~PausedAudio();
    PausedAudio(const PausedAudio&) = delete;
    PausedAudio& operator=(const PausedAudio&) = delete;

    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

// A clip of mono float samples at 44100 Hz, taken over unchanged.
int addFloatClip(std::span<const float> samples);

// Calls mixAudio for `frames` stereo frames on a private stream and reads them back, interleaved.
std::vector<float> mixFrames(int frames);

} // namespace duskward
