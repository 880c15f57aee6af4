#include "audio/mixer.h"

#include "audio/mixer_state.h"
#include "common/files.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

namespace duskward {
namespace {

constexpr float kMinRate = 0.05f;
constexpr float kMaxRate = 8.0f;
constexpr std::uint32_t kGenerationMask = 0xFFFFF;
constexpr int kBytesPerFrame = 2 * static_cast<int>(sizeof(float));
constexpr SDL_AudioSpec kOutputSpec{SDL_AUDIO_F32, 2, kMixerSampleRate};
constexpr SDL_AudioSpec kClipSpec{SDL_AUDIO_F32, 1, kMixerSampleRate};

Mixer gMixer;

// Holds the effects stream's lock, which is also the lock SDL holds around mixAudio. Without an
// open stream there is no audio thread and nothing to lock.
class StreamLock {
public:
    explicit StreamLock(SDL_AudioStream* stream) : stream_(stream)
    {
        if (stream_)
            SDL_LockAudioStream(stream_);
    }
    ~StreamLock()
    {
        if (stream_)
            SDL_UnlockAudioStream(stream_);
    }
    StreamLock(const StreamLock&) = delete;
    StreamLock& operator=(const StreamLock&) = delete;

private:
    SDL_AudioStream* stream_;
};

// The voice that a handle names, or null when the handle is negative or its sound has ended or
// been replaced.
MixerVoice* currentVoice(Mixer& m, SoundHandle handle)
{
    if (handle < 0)
        return nullptr;
    MixerVoice& voice = m.voices[static_cast<std::size_t>(handle & (kMixerVoiceCount - 1))];
    if (voice.soundId < 0 || voice.generation != (handle >> 5))
        return nullptr;
    return &voice;
}

const SoundClip* findClip(const Mixer& m, int soundId)
{
    if (soundId < 0 || static_cast<std::size_t>(soundId) >= m.clips.size())
        return nullptr;
    return &m.clips[static_cast<std::size_t>(soundId)];
}

void freeAllVoices(Mixer& m)
{
    for (MixerVoice& voice : m.voices)
        voice.soundId = -1;
}

// An open stream that plays at once: stereo float at 44100 Hz on the default device, with the
// gain that the muted flag asks for. Null when the device cannot be opened.
SDL_AudioStream* openOutputStream(const Mixer& m, SDL_AudioStreamCallback callback)
{
    SDL_AudioStream* stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &kOutputSpec, callback, nullptr);
    if (!stream)
        return nullptr;
    SDL_SetAudioStreamGain(stream, m.muted ? 0.0f : 1.0f);
    if (!SDL_ResumeAudioStreamDevice(stream)) {
        SDL_DestroyAudioStream(stream);
        return nullptr;
    }
    return stream;
}

// Adds one voice's samples into the interleaved buffer. Reads the clip in place; the position is a
// double so that long clips at fractional rates stay exact.
void mixVoice(const Mixer& m, MixerVoice& voice, float* out, int frames)
{
    const SoundClip* clip = findClip(m, voice.soundId);
    if (!clip || clip->samples.empty()) {
        voice.soundId = -1;
        return;
    }
    const float* samples = clip->samples.data();
    const auto length = static_cast<std::int64_t>(clip->samples.size());
    const double end = static_cast<double>(length);
    const float group = m.groupLevels[static_cast<std::size_t>(voice.volumeGroup)];
    const float leftGain = voice.leftGain;
    const float rightGain = voice.rightGain;
    const double rate = voice.rate;
    const bool loop = voice.loop;
    double position = voice.position;

    // k is floor(position), held as a signed integer: x86-64 converts between doubles and signed
    // integers in one instruction each.
    const auto mixFrame = [&](int i, float a, float b, std::int64_t k) {
        const float s = a + (b - a) * static_cast<float>(position - static_cast<double>(k));
        out[2 * i] += s * leftGain * group;
        out[2 * i + 1] += s * rightGain * group;
        position += rate;
    };
    int i = 0;
    while (i < frames) {
        // Frames whose sample and its partner both lie inside the clip need no checks: while the
        // position is below end - 1. The division can only err by far less than the rate.
        const double inside = (end - 1.0 - position) / rate;
        int run = frames - i;
        if (inside < static_cast<double>(run))
            run = inside > 0.0 ? static_cast<int>(inside) : 0;
        for (const int stop = i + run; i < stop; ++i) {
            const auto k = static_cast<std::int64_t>(position);
            mixFrame(i, samples[k], samples[k + 1], k);
        }
        if (i == frames)
            break;

        // One frame near or past the end.
        if (position >= end) {
            if (!loop) {
                voice.soundId = -1;
                break;
            }
            // A clip shorter than the rate is wrapped more than once.
            do
                position -= end;
            while (position >= end);
        }
        const auto k = static_cast<std::int64_t>(position);
        const float b = k + 1 < length ? samples[k + 1] : (loop ? samples[0] : 0.0f);
        mixFrame(i, samples[k], b, k);
        ++i;
    }
    voice.position = position;
}

} // namespace

Mixer& mixerState()
{
    return gMixer;
}

bool openAudio()
{
    Mixer& m = gMixer;
    if (m.effectsStream)
        return true;
    if (m.closing.joinable())
        m.closing.join();
    if (!m.audioStarted) {
        if (!SDL_InitSubSystem(SDL_INIT_AUDIO))
            return false;
        m.audioStarted = true;
    }
    freeAllVoices(m);
    m.effectsStream = openOutputStream(m, mixAudio);
    if (!m.effectsStream) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m.audioStarted = false;
        return false;
    }
    return true;
}

void beginClosingAudio()
{
    Mixer& m = gMixer;
    if (m.closing.joinable() || (!m.effectsStream && !m.movieStream && !m.audioStarted))
        return;
    SDL_AudioStream* effects = m.effectsStream;
    SDL_AudioStream* movie = m.movieStream;
    if (effects) {
        // SDL calls mixAudio with the stream locked: once the lock has been held here, no call is
        // under way and none follows.
        SDL_LockAudioStream(effects);
        SDL_SetAudioStreamGetCallback(effects, nullptr, nullptr);
        SDL_UnlockAudioStream(effects);
        SDL_PauseAudioStreamDevice(effects);
    }
    if (movie)
        SDL_PauseAudioStreamDevice(movie);
    m.effectsStream = nullptr;
    m.movieStream = nullptr;
    const bool started = m.audioStarted;
    m.audioStarted = false;
    const auto release = [effects, movie, started] {
        if (movie)
            SDL_DestroyAudioStream(movie);
        if (effects)
            SDL_DestroyAudioStream(effects);
        if (started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    };
    try {
        m.closing = std::thread(release);
    } catch (const std::system_error&) {
        release(); // no thread to be had: the close waits here instead
    }
}

void closeAudio()
{
    Mixer& m = gMixer;
    beginClosingAudio();
    if (m.closing.joinable())
        m.closing.join();
    std::vector<SoundClip>().swap(m.clips);
}

std::string audioDeviceName()
{
    return gMixer.effectsStream ? "Windows default" : "none";
}

std::uint64_t convertedSampleCount(const SDL_AudioSpec& format, int byteCount)
{
    // In 64 bits: the channel count of a caller's format may be any int.
    const std::int64_t frameSize = std::int64_t{SDL_AUDIO_BYTESIZE(format.format)} * format.channels;
    if (frameSize <= 0 || format.freq <= 0 || byteCount <= 0)
        return 0;
    const auto frames = static_cast<std::uint64_t>(byteCount) / static_cast<std::uint64_t>(frameSize);
    const auto rate = static_cast<std::uint64_t>(format.freq);
    return (frames * kMixerSampleRate + rate - 1) / rate;
}

int addSoundClip(const SDL_AudioSpec& format, const void* bytes, int byteCount)
{
    Mixer& m = gMixer;
    if (m.clips.size() >= static_cast<std::size_t>(INT_MAX))
        return -1;
    if (convertedSampleCount(format, byteCount) > kMaxClipSamples)
        return -1;
    Uint8* converted = nullptr;
    int convertedBytes = 0;
    if (!SDL_ConvertAudioSamples(&format, static_cast<const Uint8*>(bytes), byteCount, &kClipSpec, &converted,
                                 &convertedBytes))
        return -1;
    SoundClip clip;
    clip.samples.resize(static_cast<std::size_t>(convertedBytes) / sizeof(float));
    if (!clip.samples.empty())
        std::memcpy(clip.samples.data(), converted, clip.samples.size() * sizeof(float));
    SDL_free(converted);

    StreamLock lock(m.effectsStream); // appending may move the table under the audio thread
    m.clips.push_back(std::move(clip));
    return static_cast<int>(m.clips.size() - 1);
}

const char* wavFileErrorText(WavFileError error)
{
    switch (error) {
    case WavFileError::None:
        return "";
    case WavFileError::Missing:
        return "missing";
    case WavFileError::Unreadable:
        return "unreadable";
    case WavFileError::TooLarge:
        return "too large";
    case WavFileError::Damaged:
        return "damaged";
    case WavFileError::TooLong:
        return "too long";
    }
    return "";
}

int loadWavSound(const std::string& path, WavFileError* error)
{
    const auto fail = [error](WavFileError why) {
        if (error)
            *error = why;
        return -1;
    };
    // The file is read whole, within its limit, and decoded from memory: the reader checks the
    // size before it reads and opens nothing that could block (a named pipe).
    std::vector<std::uint8_t> file;
    if (!readFileBytes(path, file, kMaxWavFileBytes)) {
        const std::filesystem::path at = utf8Path(path);
        std::error_code ec;
        if (!std::filesystem::exists(at, ec))
            return fail(WavFileError::Missing);
        const std::uintmax_t size = std::filesystem::is_regular_file(at, ec) ? std::filesystem::file_size(at, ec) : 0;
        return fail(!ec && size > kMaxWavFileBytes ? WavFileError::TooLarge : WavFileError::Unreadable);
    }
    SDL_IOStream* stream = file.empty() ? nullptr : SDL_IOFromConstMem(file.data(), file.size());
    SDL_AudioSpec format{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!stream || !SDL_LoadWAV_IO(stream, true, &format, &data, &length))
        return fail(WavFileError::Damaged);
    // Decoded samples of 2 GiB or more could only be a clip far past the limit.
    const bool tooLong = length > static_cast<Uint32>(INT_MAX) ||
                         convertedSampleCount(format, static_cast<int>(length)) > kMaxClipSamples;
    const int id = tooLong ? -1 : addSoundClip(format, data, static_cast<int>(length));
    SDL_free(data);
    if (id < 0)
        return fail(tooLong ? WavFileError::TooLong : WavFileError::Damaged);
    if (error)
        *error = WavFileError::None;
    return id;
}

int addPcm16Sound(const std::int16_t* samples, int count, int sampleRate)
{
    if (!samples || count < 1 || sampleRate < 1 || count > INT_MAX / 2)
        return -1;
    const SDL_AudioSpec format{SDL_AUDIO_S16LE, 1, sampleRate};
    return addSoundClip(format, samples, 2 * count);
}

SoundHandle playSound(int soundId, float volume, float pan, float rate, bool loop, VolumeGroup group)
{
    Mixer& m = gMixer;
    if (!m.effectsStream || !findClip(m, soundId))
        return kNoSound;
    const auto groupIndex = static_cast<std::int32_t>(group);
    // A NaN rate would make the read position NaN, and the callback would index the clip with it.
    if (groupIndex < 0 || groupIndex >= kVolumeGroupCount || std::isnan(rate))
        return kNoSound;

    StreamLock lock(m.effectsStream);
    for (int slot = 0; slot < kMixerVoiceCount; ++slot) {
        MixerVoice& voice = m.voices[static_cast<std::size_t>(slot)];
        if (voice.soundId >= 0)
            continue;
        voice.soundId = soundId;
        voice.position = 0.0;
        voice.paused = false;
        voice.rate = std::clamp(rate, kMinRate, kMaxRate);
        voice.loop = loop;
        voice.volumeGroup = groupIndex;
        ++m.playCounter;
        voice.generation = static_cast<std::int32_t>(m.playCounter & kGenerationMask);
        panToGains(volume, pan, voice.leftGain, voice.rightGain);
        return slot + kMixerVoiceCount * voice.generation;
    }
    return kNoSound; // no voice is ever stolen
}

void stopSound(SoundHandle handle)
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return;
    StreamLock lock(m.effectsStream);
    if (MixerVoice* voice = currentVoice(m, handle))
        voice->soundId = -1;
}

void stopAllSounds()
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return;
    StreamLock lock(m.effectsStream);
    freeAllVoices(m);
}

void stopLoopingSounds()
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return;
    StreamLock lock(m.effectsStream);
    for (MixerVoice& voice : m.voices)
        if (voice.loop)
            voice.soundId = -1;
}

void pauseAllSounds(bool pause)
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return;
    StreamLock lock(m.effectsStream);
    for (MixerVoice& voice : m.voices) {
        if (!pause)
            voice.paused = false;
        else if (voice.soundId >= 0)
            voice.paused = true;
    }
}

bool isSoundPlaying(SoundHandle handle)
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return false;
    StreamLock lock(m.effectsStream);
    return currentVoice(m, handle) != nullptr;
}

float soundPlaybackTime(SoundHandle handle)
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return -1.0f;
    StreamLock lock(m.effectsStream);
    const MixerVoice* voice = currentVoice(m, handle);
    if (!voice)
        return -1.0f;
    // What the stream still holds has been mixed but not heard yet.
    const int queuedBytes = SDL_GetAudioStreamQueued(m.effectsStream);
    const double queuedFrames = queuedBytes < 1 ? 0.0 : static_cast<double>(queuedBytes / kBytesPerFrame);
    const double seconds = (voice->position - voice->rate * queuedFrames) / kMixerSampleRate;
    return static_cast<float>(std::max(0.0, seconds));
}

void setSoundVolumeAndPan(SoundHandle handle, float volume, float pan)
{
    Mixer& m = gMixer;
    if (!m.effectsStream)
        return;
    StreamLock lock(m.effectsStream);
    if (MixerVoice* voice = currentVoice(m, handle))
        panToGains(volume, pan, voice->leftGain, voice->rightGain);
}

void setVolumeGroupLevel(VolumeGroup group, float level)
{
    Mixer& m = gMixer;
    const auto index = static_cast<std::int32_t>(group);
    if (index < 0 || index >= kVolumeGroupCount || std::isnan(level))
        return;
    StreamLock lock(m.effectsStream);
    m.groupLevels[static_cast<std::size_t>(index)] = std::clamp(level, 0.0f, 1.0f);
}

void setStereoMode(int mode)
{
    Mixer& m = gMixer;
    StreamLock lock(m.effectsStream);
    m.stereoMode = static_cast<StereoMode>(std::clamp(mode, 0, 2));
}

void setAudioMuted(bool muted)
{
    Mixer& m = gMixer;
    m.muted = muted;
    const float gain = muted ? 0.0f : 1.0f;
    if (m.effectsStream)
        SDL_SetAudioStreamGain(m.effectsStream, gain);
    if (m.movieStream)
        SDL_SetAudioStreamGain(m.movieStream, gain);
}

void setMixerSilenced(bool silenced)
{
    Mixer& m = gMixer;
    StreamLock lock(m.effectsStream);
    m.silenced = silenced;
}

bool openMovieAudioStream()
{
    Mixer& m = gMixer;
    closeMovieAudioStream();
    // While the device is being let go, SDL's audio is about to end: a stream opened now would go
    // with it.
    if (m.closing.joinable())
        return false;
    m.movieStream = openOutputStream(m, nullptr);
    return m.movieStream != nullptr;
}

void closeMovieAudioStream()
{
    Mixer& m = gMixer;
    if (m.movieStream) {
        SDL_DestroyAudioStream(m.movieStream);
        m.movieStream = nullptr;
    }
}

void queueMovieAudio(const float* frames, int frameCount)
{
    Mixer& m = gMixer;
    if (!m.movieStream || !frames || frameCount <= 0 || frameCount > INT_MAX / kBytesPerFrame)
        return;
    m.movieScratch.assign(frames, frames + 2 * static_cast<std::size_t>(frameCount));
    applyStereoMode(m.movieScratch.data(), frameCount);
    SDL_PutAudioStreamData(m.movieStream, m.movieScratch.data(), frameCount * kBytesPerFrame);
}

std::vector<float> soundLoudnessEnvelope(int soundId, float windowSeconds)
{
    const SoundClip* clip = findClip(gMixer, soundId);
    if (!clip || !(windowSeconds > 0.0f))
        return {};
    const std::vector<float>& samples = clip->samples;
    const std::size_t length = samples.size();
    // A window longer than the clip gives the same single value as one of the clip's length; the
    // bound keeps a huge window from overflowing the conversion.
    const double wanted = std::floor(static_cast<double>(windowSeconds) * kMixerSampleRate);
    std::size_t window = 1;
    if (wanted >= static_cast<double>(length))
        window = std::max<std::size_t>(length, 1);
    else if (wanted > 1.0)
        window = static_cast<std::size_t>(wanted);

    std::vector<float> levels;
    levels.reserve(length / window + 1);
    for (std::size_t start = 0; start < length; start += window) {
        const std::size_t stop = std::min(start + window, length);
        double sum = 0.0;
        for (std::size_t i = start; i < stop; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(stop - start))));
    }
    return levels;
}

float estimateSoundPitch(int soundId)
{
    // Autocorrelation over 40 ms frames (441 values at 11025 Hz, every 20 ms), lags from 27 to 183
    // values: voices between about 60 and 408 Hz.
    constexpr std::size_t kFrameValues = 441;
    constexpr std::size_t kFrameStep = 220;
    constexpr std::size_t kMinLag = 27;
    constexpr std::size_t kMaxLag = 183;
    constexpr std::size_t kSpan = kFrameValues + kMaxLag; // 624 values read by one frame
    constexpr double kRate = 11025.0;

    const SoundClip* clip = findClip(gMixer, soundId);
    if (!clip)
        return 0.0f;
    const std::vector<float>& x = clip->samples;
    const std::size_t count = x.size() / 4;
    if (count < kSpan)
        return 0.0f;
    std::vector<double> d(count);
    for (std::size_t j = 0; j < count; ++j)
        d[j] = (static_cast<double>(x[4 * j]) + x[4 * j + 1] + x[4 * j + 2] + x[4 * j + 3]) * 0.25;

    const auto energyAt = [&](std::size_t at) {
        double sum = 0.0;
        for (std::size_t k = 0; k < kFrameValues; ++k)
            sum += d[at + k] * d[at + k];
        return sum;
    };
    std::vector<double> energies;
    for (std::size_t o = 0; o + kSpan <= count; o += kFrameStep)
        energies.push_back(energyAt(o));
    const double threshold = 0.1 * *std::max_element(energies.begin(), energies.end());

    std::vector<float> pitches;
    for (std::size_t f = 0; f < energies.size(); ++f) {
        const double energy = energies[f];
        if (energy < threshold || !(energy > 0.0))
            continue;
        const std::size_t o = f * kFrameStep;
        double bestCorrelation = -std::numeric_limits<double>::infinity();
        std::size_t bestLag = kMinLag;
        for (std::size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
            double product = 0.0;
            for (std::size_t k = 0; k < kFrameValues; ++k)
                product += d[o + k] * d[o + lag + k];
            const double correlation = product / std::sqrt(energy * energyAt(o + lag) + 1e-12);
            if (correlation > bestCorrelation) {
                bestCorrelation = correlation;
                bestLag = lag;
            }
        }
        if (bestCorrelation > 0.6)
            pitches.push_back(static_cast<float>(kRate / static_cast<double>(bestLag)));
    }
    if (pitches.size() < 3)
        return 0.0f;
    std::sort(pitches.begin(), pitches.end());
    return pitches[pitches.size() / 2];
}

void panToGains(float volume, float pan, float& left, float& right)
{
    // Not-a-number would pass through the clamps: it is taken as silence and the centre.
    const float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    const float p = std::isnan(pan) ? 0.5f : std::clamp(pan, 0.0f, 1.0f);
    left = std::min(1.0f, 2.0f * (1.0f - p)) * v;
    right = std::min(1.0f, 2.0f * p) * v;
}

void applyStereoMode(float* frames, int frameCount)
{
    const StereoMode mode = gMixer.stereoMode;
    for (int i = 0; i < frameCount; ++i) {
        float& left = frames[2 * i];
        float& right = frames[2 * i + 1];
        if (mode == StereoMode::Mono)
            left = right = (left + right) * 0.5f;
        else if (mode == StereoMode::Swapped)
            std::swap(left, right);
    }
}

void SDLCALL mixAudio(void* userData, SDL_AudioStream* stream, int additionalBytes, int totalBytes)
{
    Mixer& m = gMixer;
    const int frames = additionalBytes / kBytesPerFrame;
    if (frames < 1)
        return;
    const std::size_t values = 2 * static_cast<std::size_t>(frames);
    m.mixBuffer.resize(values); // within the capacity reached earlier: no allocation
    float* out = m.mixBuffer.data();
    std::fill_n(out, values, 0.0f);

    if (!m.silenced) {
        for (MixerVoice& voice : m.voices)
            if (voice.soundId >= 0 && !voice.paused)
                mixVoice(m, voice, out, frames);
        applyStereoMode(out, frames);
        for (std::size_t i = 0; i < values; ++i)
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
    SDL_PutAudioStreamData(stream, out, frames * kBytesPerFrame);
}

} // namespace duskward
