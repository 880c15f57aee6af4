/*
 * Puts the mixer in a known state so that tests can drive it by hand. PausedAudio resets the
 * shared settings before it opens and pauses the device, and closes the audio before it resets
 * them again. mixFrames then runs the mixer on the caller's thread with a stream of its own.
 */
#include "kit/mixer_fixture.h"

#include "audio/mixer_state.h"

#include <SDL3/SDL.h>

namespace duskward {

void resetMixerSettings()
{
    setVolumeGroupLevel(VolumeGroup::Effects, 1.0f);
    setVolumeGroupLevel(VolumeGroup::Music, 1.0f);
    setVolumeGroupLevel(VolumeGroup::Dialogue, 1.0f);
    setStereoMode(static_cast<int>(StereoMode::Stereo));
    setMixerSilenced(false);
    setAudioMuted(false);
}

bool openPausedAudio()
{
    if (!openAudio())
        return false;
    SDL_AudioStream* stream = mixerState().effectsStream;
    // Once the pause returns, the device thread is outside the callback and stays out.
    if (!SDL_PauseAudioStreamDevice(stream))
        return false;
    // Drops what was queued before the pause took hold.
    return SDL_ClearAudioStream(stream);
}

PausedAudio::PausedAudio()
{
    resetMixerSettings();
    open_ = openPausedAudio();
}

PausedAudio::~PausedAudio()
{
    closeAudio();
    resetMixerSettings();
}

int addFloatClip(std::span<const float> samples)
{
    const SDL_AudioSpec format{SDL_AUDIO_F32, 1, kMixerSampleRate};
    return addSoundClip(format, samples.data(), static_cast<int>(samples.size_bytes()));
}

std::vector<float> mixFrames(int frames)
{
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, kMixerSampleRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    if (!stream)
        return {};
    // A stereo float frame is 8 bytes: 100 frames ask for 800.
    const int bytes = frames * 8;
    mixAudio(nullptr, stream, bytes, bytes);
    std::vector<float> out(2 * static_cast<std::size_t>(frames));
    const int got = SDL_GetAudioStreamData(stream, out.data(), bytes);
    SDL_DestroyAudioStream(stream);
    // A failed read gives an empty result, a short one just the floats received.
    out.resize(got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0);
    return out;
}

} // namespace duskward
