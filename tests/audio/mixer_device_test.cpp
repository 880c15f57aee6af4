// The mixer on a running device: SDL's disk driver records what the device plays, and the dummy
// driver's thread mixes while the main thread changes everything it may change.
#include "audio/mixer.h"

#include "audio/mixer_state.h"
#include "kit/mixer_fixture.h"
#include "kit/temp_folder.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Selects SDL's disk driver, writing to `file`, for as long as it lives. SDL picks the driver when
// its audio starts, so audio must be closed (and with it SDL's audio ended) on both sides.
class DiskDriver {
public:
    explicit DiskDriver(const std::filesystem::path& file)
    {
        if (const char* driver = SDL_getenv("SDL_AUDIO_DRIVER"))
            previous_ = driver;
        SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "disk", 1);
        SDL_SetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE, file.string().c_str());
    }
    ~DiskDriver()
    {
        if (previous_)
            SDL_setenv_unsafe("SDL_AUDIO_DRIVER", previous_->c_str(), 1);
        else
            SDL_unsetenv_unsafe("SDL_AUDIO_DRIVER");
        SDL_ResetHint(SDL_HINT_AUDIO_DISK_OUTPUT_FILE);
    }
    DiskDriver(const DiskDriver&) = delete;
    DiskDriver& operator=(const DiskDriver&) = delete;

private:
    std::optional<std::string> previous_;
};

// 440 Hz at half scale; a length of a multiple of 4410 samples (44 whole periods) loops without a
// seam.
std::vector<float> toneClip(std::size_t length)
{
    std::vector<float> clip(length);
    for (std::size_t i = 0; i < clip.size(); ++i)
        clip[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 44100.0));
    return clip;
}

// Polls until the condition holds or about `seconds` have passed.
template <typename Condition>
bool waitFor(Condition condition, double seconds)
{
    const Uint64 deadline = SDL_GetTicks() + static_cast<Uint64>(seconds * 1000.0);
    while (!condition()) {
        if (SDL_GetTicks() > deadline)
            return false;
        SDL_Delay(5);
    }
    return true;
}

struct ChannelEnergy {
    double left = 0.0;
    double right = 0.0;
    std::size_t frames = 0;
};

// Sums the squares of each side of a recorded device output.
ChannelEnergy measure(const std::vector<std::uint8_t>& bytes, const SDL_AudioSpec& spec)
{
    ChannelEnergy energy;
    const std::size_t sampleBytes = SDL_AUDIO_BYTESIZE(spec.format);
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(spec.channels);
    energy.frames = bytes.size() / frameBytes;
    for (std::size_t f = 0; f < energy.frames; ++f) {
        for (int c = 0; c < 2; ++c) {
            const std::uint8_t* p = bytes.data() + f * frameBytes + static_cast<std::size_t>(c) * sampleBytes;
            double v = 0.0;
            if (spec.format == SDL_AUDIO_F32) {
                float s;
                std::memcpy(&s, p, 4);
                v = s;
            } else {
                std::int16_t s;
                std::memcpy(&s, p, 2);
                v = s / 32768.0;
            }
            (c == 0 ? energy.left : energy.right) += v * v;
        }
    }
    return energy;
}

// Plays the tone panned hard left through the disk driver in the given stereo mode for a quarter
// of a second and returns what the device wrote.
ChannelEnergy recordLeftTone(int stereoMode, const kit::TempFolder& folder)
{
    const auto file = folder.path() / ("out" + std::to_string(stereoMode) + ".raw");
    SDL_AudioSpec deviceSpec{};
    {
        DiskDriver driver(file);
        resetMixerSettings();
        setStereoMode(stereoMode);
        EXPECT_TRUE(openAudio()) << SDL_GetError();
        if (!mixerState().effectsStream)
            return {};
        EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "disk");
        int deviceFrames = 0;
        EXPECT_TRUE(SDL_GetAudioDeviceFormat(SDL_GetAudioStreamDevice(mixerState().effectsStream), &deviceSpec,
                                             &deviceFrames));
        const int id = addFloatClip(toneClip(2 * 44100));
        const SoundHandle h = playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects);
        EXPECT_GE(h, 0);
        EXPECT_TRUE(waitFor([&] { return soundPlaybackTime(h) >= 0.25f; }, 20.0));
        closeAudio();
        resetMixerSettings();
    }
    EXPECT_TRUE(deviceSpec.format == SDL_AUDIO_F32 || deviceSpec.format == SDL_AUDIO_S16) << deviceSpec.format;
    EXPECT_GE(deviceSpec.channels, 2);
    return measure(kit::readWholeFile(file), deviceSpec);
}

TEST(MixerDiskDevice, ToneLeftIsHeardOnTheLeftOnlyAndOnTheRightOnlyWhenSwapped)
{
    closeAudio();
    kit::TempFolder folder;

    const ChannelEnergy stereo = recordLeftTone(1, folder);
    EXPECT_GE(stereo.frames, 44100u / 4);
    EXPECT_GT(stereo.left, 0.125 * 44100 / 8) << "a quarter second of the tone at least half heard";
    EXPECT_EQ(stereo.right, 0.0);

    const ChannelEnergy swapped = recordLeftTone(2, folder);
    EXPECT_GE(swapped.frames, 44100u / 4);
    EXPECT_EQ(swapped.left, 0.0);
    EXPECT_GT(swapped.right, 0.125 * 44100 / 8);
}

// ---- the device thread against the main thread ------------------------------------------------------

TEST(ConcurrentMixer, MainThreadChangesEverythingWhileTheDeviceMixes)
{
    closeAudio();
    resetMixerSettings();
    // Small device buffers: the callback runs every 1.5 ms or so and meets the main thread often.
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES, "64");
    ASSERT_TRUE(openAudio()) << SDL_GetError();

    std::vector<float> blip(300, 0.25f);
    std::vector<int> ids = {addFloatClip(toneClip(4410)), addFloatClip(blip)};
    std::minstd_rand random(17);
    const auto unit = [&] { return static_cast<float>(random() % 1001) / 1000.0f; };
    std::vector<SoundHandle> handles;
    int started = 0;

    const Uint64 end = SDL_GetTicks() + 1500;
    for (int i = 0; i < 4000 || SDL_GetTicks() < end; ++i) {
        switch (random() % 12) {
        case 0:
        case 1:
        case 2: {
            const bool loop = random() % 2 == 0;
            const int id = ids[random() % ids.size()];
            const SoundHandle h = playSound(id, unit(), unit(), 0.25f + 4.0f * unit(), loop,
                                            static_cast<VolumeGroup>(random() % 3));
            if (h >= 0) {
                ++started;
                if (loop) {
                    EXPECT_TRUE(isSoundPlaying(h)) << "a looping sound only ends when stopped";
                }
                handles.push_back(h);
            }
            break;
        }
        case 3:
            if (!handles.empty()) {
                const std::size_t at = random() % handles.size();
                stopSound(handles[at]);
                EXPECT_FALSE(isSoundPlaying(handles[at]));
                handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 4:
            setVolumeGroupLevel(static_cast<VolumeGroup>(random() % 3), unit());
            setStereoMode(static_cast<int>(random() % 3));
            break;
        case 5:
            if (!handles.empty())
                setSoundVolumeAndPan(handles[random() % handles.size()], unit(), unit());
            break;
        case 6:
            for (SoundHandle h : handles) {
                const float t = soundPlaybackTime(h);
                EXPECT_TRUE(t == -1.0f || (t >= 0.0f && std::isfinite(t))) << t;
            }
            break;
        case 7:
            pauseAllSounds(random() % 2 == 0);
            break;
        case 8:
            setMixerSilenced(random() % 4 == 0);
            break;
        case 9:
            // Appending may move the clip table while the callback reads it.
            if (ids.size() < 64)
                ids.push_back(addFloatClip(blip));
            break;
        case 10:
            if (random() % 8 == 0)
                stopLoopingSounds();
            else if (random() % 16 == 0)
                stopAllSounds();
            break;
        case 11:
            if (random() % 32 == 0) {
                EXPECT_TRUE(openMovieAudioStream());
                const std::vector<float> frames(2 * 256, 0.1f);
                queueMovieAudio(frames.data(), 256);
                closeMovieAudioStream();
            }
            break;
        }
        if (i % 16 == 0)
            SDL_Delay(1); // let the device thread in between
    }
    EXPECT_GT(started, 100);

    // The device is still mixing: a one-shot that nobody stops ends by itself.
    pauseAllSounds(false);
    setMixerSilenced(false);
    stopAllSounds();
    const SoundHandle last = playSound(ids[1], 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    ASSERT_GE(last, 0);
    EXPECT_TRUE(waitFor([&] { return !isSoundPlaying(last); }, 20.0));

    closeAudio();
    resetMixerSettings();
    SDL_ResetHint(SDL_HINT_AUDIO_DEVICE_SAMPLE_FRAMES);
}

// A program that ends stops its sound at once; the device is let go on a thread of its own, which
// closeAudio (or a new openAudio) waits for.
TEST(ConcurrentMixer, BeginClosingStopsTheMixingAtOnceAndTheDeviceIsReleasedBehindIt)
{
    closeAudio();
    resetMixerSettings();
    ASSERT_TRUE(openAudio()) << SDL_GetError();
    const int id = addFloatClip(toneClip(4410));
    const SoundHandle looping = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    ASSERT_GE(looping, 0);
    ASSERT_TRUE(waitFor([&] { return soundPlaybackTime(looping) > 0.0f; }, 20.0));

    beginClosingAudio();
    EXPECT_EQ(audioDeviceName(), "none");
    EXPECT_FALSE(isSoundPlaying(looping));
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects), kNoSound);
    EXPECT_FALSE(openMovieAudioStream()) << "no movie sound while the device is being let go";
    // Nothing is mixed any more: the looping voice keeps the place where the close found it, for
    // longer than the device takes to play out its buffers.
    const MixerVoice& voice = mixerState().voices[static_cast<std::size_t>(looping & (kMixerVoiceCount - 1))];
    const double place = voice.position;
    EXPECT_GT(place, 0.0);
    SDL_Delay(100);
    EXPECT_EQ(voice.position, place);

    closeAudio();
    EXPECT_FALSE(mixerState().closing.joinable());
    EXPECT_TRUE(mixerState().clips.empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio ended with the close";

    // A new start waits for a close still under way, and plays again.
    ASSERT_TRUE(openAudio()) << SDL_GetError();
    beginClosingAudio();
    ASSERT_TRUE(openAudio()) << SDL_GetError();
    const SoundHandle again = playSound(addFloatClip(toneClip(4410)), 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    ASSERT_GE(again, 0);
    EXPECT_TRUE(waitFor([&] { return soundPlaybackTime(again) > 0.0f; }, 20.0));
    closeAudio();
    resetMixerSettings();
}

} // namespace
} // namespace duskward
