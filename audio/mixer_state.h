#pragma once
// The mixer's module state, for the mixer itself and for its tests and benchmark (which pause the
// device and drive mixAudio by hand). Nothing else of the program includes this.
#include "audio/mixer.h"

#include <array>
#include <cstdint>
#include <thread>
#include <vector>

namespace duskward {

struct MixerVoice {
    std::int32_t soundId = -1; // the clip played; -1 while the voice is free
    double position = 0.0;     // read position in samples, fractional
    float rate = 1.0f;         // samples advanced per output frame, 0.05..8
    float leftGain = 0.0f;     // 0..1, from panToGains
    float rightGain = 0.0f;
    bool loop = false;
    bool paused = false;       // keeps its place, neither mixed nor advanced
    std::int32_t volumeGroup = 0;
    std::int32_t generation = 0; // of the handle that started the current sound
};

struct Mixer {
    std::array<MixerVoice, kMixerVoiceCount> voices{};
    std::array<float, kVolumeGroupCount> groupLevels{1.0f, 1.0f, 1.0f};
    StereoMode stereoMode = StereoMode::Stereo;
    std::vector<SoundClip> clips;
    std::vector<float> mixBuffer;    // reused by every callback
    SDL_AudioStream* effectsStream = nullptr;
    SDL_AudioStream* movieStream = nullptr;
    bool silenced = false;
    bool muted = false;
    std::uint32_t playCounter = 0;   // successful playSound calls; unsigned so that it wraps
    bool audioStarted = false;       // openAudio started SDL's audio subsystem
    std::vector<float> movieScratch; // reused by queueMovieAudio
    std::thread closing;             // releases the device after beginClosingAudio, until closeAudio
};

Mixer& mixerState();

} // namespace duskward
