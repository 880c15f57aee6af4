#pragma once
// The mixer: the one place where the game makes sound.
//
// Every decoded sound is a SoundClip (mono 32-bit float at 44100 Hz) in a clip table that only
// grows during a run; a sound's id is its index in that table. Clips play on 32 voices that SDL's
// audio thread mixes, through mixAudio, into one stereo float stream at 44100 Hz on the default
// playback device. Effects, music notes, voice lines and positional sounds are all ordinary
// voices; each voice belongs to one of three volume groups whose levels come from the settings.
// A second stream without a callback carries movie sound. The mixer also measures clips for lip
// sync and for guessing who speaks a voice line: a loudness envelope and a pitch estimate.
//
// The mixer is module state that lives for the whole program; openAudio and closeAudio start and
// end the device side. Everything here runs on the main thread except mixAudio, which SDL calls
// on its audio thread with the effects stream locked; every main-thread change to the voices,
// levels, stereo mode, silenced flag and clip table takes that same lock while the stream is open.
#include <SDL3/SDL_audio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

// Names one playing sound: voice slot + 32 x generation; -1 for none.
using SoundHandle = std::int32_t;
inline constexpr SoundHandle kNoSound = -1;

inline constexpr int kMixerVoiceCount = 32;
inline constexpr int kMixerSampleRate = 44100;

enum class VolumeGroup : std::int32_t { Effects = 0, Music = 1, Dialogue = 2 };
inline constexpr int kVolumeGroupCount = 3;

enum class StereoMode : std::int32_t { Mono = 0, Stereo = 1, Swapped = 2 };

// A decoded sound: mono 32-bit float samples at 44100 Hz.
struct SoundClip {
    std::vector<float> samples;
};

// Starts SDL's audio and opens the default playback device as a stereo float 44100 Hz stream fed
// by mixAudio; all voices start free. True when open, also when it already was.
bool openAudio();
// Ends both streams and drops every clip (sound ids from before become invalid). Voices are left
// as they are. Harmless when audio never opened.
void closeAudio();
// The first half of closeAudio, for a program that is ending: both streams stop at once (nothing
// more is mixed or heard, and what they still hold is dropped) and the mixer counts as closed; the
// device is released on a thread of its own, because SDL sleeps there until the device's buffers
// would have played out. closeAudio waits for that thread and drops the clips; openAudio too waits
// for it first. Harmless when audio never opened.
void beginClosingAudio();
// "Windows default" while the effects stream is open, else "none".
std::string audioDeviceName();

// The longest clip a conversion may make: 15 minutes at 44100 Hz. Every rate is brought to 44100
// Hz, so a sound that states a very low rate grows in the conversion (one that says 1 Hz would
// grow 44,100 times); the game's longest sounds last a few minutes.
inline constexpr std::uint64_t kMaxClipSamples = 39'690'000;
// Converts the bytes, in the given format, to a new clip. Returns its sound id, or -1 when the
// conversion fails or would make a clip longer than kMaxClipSamples (nothing is converted then).
int addSoundClip(const SDL_AudioSpec& format, const void* bytes, int byteCount);
// The samples that converting byteCount bytes in `format` gives, counted up; 0 for a format
// without frames or rate. What addSoundClip compares with kMaxClipSamples.
std::uint64_t convertedSampleCount(const SDL_AudioSpec& format, int byteCount);

// The largest WAV file that loadWavSound reads; a larger one is refused before it is read.
inline constexpr std::uint64_t kMaxWavFileBytes = std::uint64_t{256} << 20;
// Why a WAV file gave no clip.
enum class WavFileError : std::int32_t {
    None = 0,
    Missing,    // nothing of that name
    Unreadable, // a folder or another file that is not a regular one, or a read error
    TooLarge,   // above kMaxWavFileBytes
    Damaged,    // not a WAV file SDL can decode, or its samples cannot be converted
    TooLong,    // its clip would pass kMaxClipSamples
};
// The words of the play log for each reason: "missing", "unreadable", "too large", "damaged",
// "too long"; empty for None.
const char* wavFileErrorText(WavFileError error);
// Loads a WAV file (path in UTF-8, used as it stands) as a new clip; -1, with the reason in
// `error` when given, when it gives none.
int loadWavSound(const std::string& path, WavFileError* error = nullptr);
// 16-bit signed mono samples at the given rate as a new clip; -1 for no samples or a rate below 1.
int addPcm16Sound(const std::int16_t* samples, int count, int sampleRate);

// Starts a clip on the first free voice. volume and pan 0..1, rate in samples per output frame
// (clamped to 0.05..8). -1 when audio is closed, the id is not a clip, no voice is free, the rate
// is not a number or the group is not one of the three.
SoundHandle playSound(int soundId, float volume, float pan, float rate, bool loop, VolumeGroup group);
// Handle operations ignore -1 and handles whose sound has ended or been replaced.
void stopSound(SoundHandle handle);
void stopAllSounds();
void stopLoopingSounds();
// true: every playing voice keeps its place and is neither mixed nor advanced; false: all resume.
void pauseAllSounds(bool pause);
bool isSoundPlaying(SoundHandle handle);
// Seconds into the clip of the sample being heard now (what is still queued is taken off), at
// least 0; -1 when audio is closed or the handle is not current.
float soundPlaybackTime(SoundHandle handle);
void setSoundVolumeAndPan(SoundHandle handle, float volume, float pan);

// Level of a group, clamped to 0..1 (the settings' 0..127 are sent as value / 127).
void setVolumeGroupLevel(VolumeGroup group, float level);
// 0 mono, 1 stereo, 2 sides swapped; clamped to 0..2.
void setStereoMode(int mode);
// Gain 0 (muted) or 1 on both streams, also on streams opened later.
void setAudioMuted(bool muted);
// While set the device gets silence and no voice advances.
void setMixerSilenced(bool silenced);

// The movie stream: like the effects stream, but fed by queueMovieAudio instead of a callback.
bool openMovieAudioStream();
void closeMovieAudioStream();
// Interleaved stereo float frames; the stereo mode is applied to a copy before queueing.
void queueMovieAudio(const float* frames, int frameCount);

// RMS level of consecutive windows of the clip (the last may be shorter); empty for an invalid id
// or a window of 0 seconds or less.
std::vector<float> soundLoudnessEnvelope(int soundId, float windowSeconds);
// Voice pitch in Hz (about 60 to 408), or 0 when the id is invalid or no pitch is found.
float estimateSoundPitch(int soundId);

// The pan law: volume and pan clamped to 0..1; pan 0.5 gives both sides the full volume, pan 0
// silences the right side.
void panToGains(float volume, float pan, float& left, float& right);
// The current stereo mode applied in place to interleaved stereo frames.
void applyStereoMode(float* frames, int frameCount);

// SDL's stream callback: mixes every playing voice into additionalBytes / 8 stereo frames and puts
// them into the stream.
void SDLCALL mixAudio(void* userData, SDL_AudioStream* stream, int additionalBytes, int totalBytes);

} // namespace duskward
