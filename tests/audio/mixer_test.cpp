// The mixer driven by hand: the device is paused and each test calls mixAudio on a private stream,
// so every sample that comes out is known.
#include "audio/mixer.h"

#include "audio/mixer_state.h"
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/paused_mixer_test.h"
#include "kit/temp_folder.h"
#include "kit/wav_writer.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

// Tests in this file add a clip, start it with playSound, pull stereo frames through mixFrames or
// mixAudio, and compare the samples, or the voice fields in mixerState(), with values worked out
// by hand. The mixer state is global: clips, voices, group levels, stereo mode and mute outlast a
// single call, so several tests stop sounds, close the mixer or put a setting back before they go
// on. Most sample values, gains and rates are sums of powers of two, which float holds exactly;
// those results are compared with EXPECT_EQ, and a tolerance appears where a value such as 0.05 or
// a resampler is involved.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Neighbouring samples are equal, so interpolation inside the clip gives the same value at any
// rate, and the mixed frames show only gains, levels and sums.
std::vector<float> constantClip(float value, std::size_t length)
{
    return std::vector<float>(length, value);
}

// Sample k is k / 1024: exact in float, so interpolated values are exact too.
std::vector<float> rampClip(std::size_t length)
{
    // At rate 1 the output names its own position: a mixed value of 10 / 1024 means that sample 10
    // was read. Skipped, repeated or misplaced samples therefore show up directly.
    std::vector<float> clip(length);
    for (std::size_t k = 0; k < length; ++k)
        clip[k] = static_cast<float>(k) / 1024.0f;
    return clip;
}

// Frames are interleaved left, right, so frame 3 lies at indices 6 and 7. at() throws when a mix
// came back shorter than expected, instead of reading past the end.
float left(const std::vector<float>& frames, std::size_t i)
{
    return frames.at(2 * i);
}

float right(const std::vector<float>& frames, std::size_t i)
{
    return frames.at(2 * i + 1);
}

// The low five bits of a handle are the voice's slot. The generation above them is not checked
// here, so this also reads a slot whose sound has ended. A refused play must be ruled out first,
// because a negative handle masked with 31 still gives a slot number.
const MixerVoice& voiceOf(SoundHandle handle)
{
    return mixerState().voices.at(static_cast<std::size_t>(handle & 31));
}

// ---- pan law ------------------------------------------------------------------------------------

struct PanCase {
    // Inputs first, then the two gains expected from them. Pan runs from 0 (left only) through 0.5
    // (both at full volume) to 1 (right only).
    float volume, pan, left, right;
};

TEST(MixerPanLaw, GainsFollowTheLawWithVolumeAndPanClamped)
{
    // Each side stays at full volume up to the centre and falls linearly beyond it. Volume 0.5 at
    // pan 0.25 keeps 0.5 on the left and gives 0.5 * (2 * 0.25) = 0.25 on the right. Volume and
    // pan are clamped to 0..1 first, infinities included. A NaN volume gives silence, while a NaN
    // pan counts as the centre.
    const PanCase cases[] = {
        {1.0f, 0.5f, 1.0f, 1.0f},   {1.0f, 1.0f, 0.0f, 1.0f},  {1.0f, 0.0f, 1.0f, 0.0f},
        {2.0f, 0.5f, 1.0f, 1.0f},   {0.5f, 0.25f, 0.5f, 0.25f}, {0.5f, 0.75f, 0.25f, 0.5f},
        {-1.0f, 0.5f, 0.0f, 0.0f},  {1.0f, -3.0f, 1.0f, 0.0f}, {1.0f, 7.0f, 0.0f, 1.0f},
        {kInf, 0.5f, 1.0f, 1.0f},   {1.0f, -kInf, 1.0f, 0.0f}, {kNaN, 0.5f, 0.0f, 0.0f},
        {1.0f, kNaN, 1.0f, 1.0f},
    };
    for (const PanCase& c : cases) {
        // -9 is no gain the law can produce, so an output that panToGains leaves unwritten fails
        // the comparison.
        float l = -9.0f, r = -9.0f;
        panToGains(c.volume, c.pan, l, r);
        EXPECT_EQ(l, c.left) << "volume " << c.volume << " pan " << c.pan;
        EXPECT_EQ(r, c.right) << "volume " << c.volume << " pan " << c.pan;
    }
}

TEST_F(PausedMixerTest, PanAndVolumeReachTheMixedFrames)
{
    // Volume 0.5 at pan 0.25 gives gains of 0.5 and 0.25. On samples of 0.5 that makes 0.25 on the
    // left and 0.125 on the right.
    const int id = addFloatClip(constantClip(0.5f, 64));
    ASSERT_GE(playSound(id, 0.5f, 0.25f, 1.0f, false, VolumeGroup::Effects), 0);
    const std::vector<float> frames = mixFrames(4);
    ASSERT_EQ(frames.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(left(frames, i), 0.25f);
        EXPECT_EQ(right(frames, i), 0.125f);
    }
}

TEST_F(PausedMixerTest, ChangingVolumeAndPanOfAPlayingSoundRecomputesItsGains)
{
    const int id = addFloatClip(constantClip(1.0f, 64));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    // The sound starts with both gains at 1. The change comes before the first mix, so frame 0
    // must already use the new gains of 0 and 0.5.
    setSoundVolumeAndPan(h, 0.5f, 1.0f);
    const std::vector<float> frames = mixFrames(1);
    EXPECT_EQ(left(frames, 0), 0.0f);
    EXPECT_EQ(right(frames, 0), 0.5f);
}

// ---- rates and interpolation ---------------------------------------------------------------------

TEST_F(PausedMixerTest, RateAboveEightPlaysAtEight)
{
    // Sixteen frames at rate 8 use 128 of the 1024 samples, so the voice cannot reach its end
    // during the test.
    const int id = addFloatClip(rampClip(1024));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 20.0f, false, VolumeGroup::Effects);
    ASSERT_GE(h, 0);
    EXPECT_EQ(voiceOf(h).rate, 8.0f);
    const std::vector<float> frames = mixFrames(16);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(left(frames, i), static_cast<float>(8 * i) / 1024.0f) << "frame " << i;
    // The position is the one the next frame will read, so it has already moved past the last
    // frame: 16 * 8 = 128, not 120.
    EXPECT_EQ(voiceOf(h).position, 128.0);
}

TEST_F(PausedMixerTest, RateOfZeroPlaysAtTheSlowestRate)
{
    const int id = addFloatClip(rampClip(1024));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 0.0f, false, VolumeGroup::Effects);
    ASSERT_GE(h, 0);
    EXPECT_EQ(voiceOf(h).rate, 0.05f);
    // Forty frames at 0.05 cover just under two samples, so nearly every value is interpolated.
    // 0.05 has no exact binary form, and the comparison therefore needs a tolerance.
    const std::vector<float> frames = mixFrames(40);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_NEAR(left(frames, i), 0.05 * static_cast<double>(i) / 1024.0, 1e-7) << "frame " << i;
}

TEST_F(PausedMixerTest, InfiniteRatesAreClampedAndANaNRateIsRefused)
{
    // Infinities can be ordered and so clamp to the limits 8 and 0.05. NaN compares false with
    // everything and has no nearest limit, so that play is refused. Both accepted voices loop,
    // which keeps them sounding for all 100 frames over a clip of 64 samples.
    const int id = addFloatClip(rampClip(64));
    const SoundHandle fast = playSound(id, 1.0f, 0.5f, kInf, true, VolumeGroup::Effects);
    const SoundHandle slow = playSound(id, 1.0f, 0.5f, -kInf, true, VolumeGroup::Effects);
    ASSERT_GE(fast, 0);
    ASSERT_GE(slow, 0);
    EXPECT_EQ(voiceOf(fast).rate, 8.0f);
    EXPECT_EQ(voiceOf(slow).rate, 0.05f);
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, kNaN, true, VolumeGroup::Effects), kNoSound);
    const std::vector<float> frames = mixFrames(100);
    for (float v : frames)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(PausedMixerTest, NonLoopingClipEndsWhenThePositionReachesItsLengthAndFadesToZero)
{
    // At rate 0.5 the last sample's partner is 0 for a clip that does not loop.
    const int id = addFloatClip(std::vector<float>{1.0f, 0.5f});
    // The positions are 0, 0.5, 1, 1.5 and then 2. At 1.5 the mix is halfway from 0.5 to 0, which
    // is 0.25. Position 2 equals the clip's length, so the fifth frame ends the voice and adds
    // nothing.
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 0.5f, false, VolumeGroup::Effects);
    const std::vector<float> frames = mixFrames(6);
    const float expected[] = {1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(left(frames, i), expected[i]) << "frame " << i;
        EXPECT_EQ(right(frames, i), expected[i]) << "frame " << i;
    }
    EXPECT_FALSE(isSoundPlaying(h));
    // A freed slot is marked by soundId -1; the slot itself stays in the array, which is why it
    // can still be read through the old handle.
    EXPECT_EQ(voiceOf(h).soundId, -1);
}

TEST_F(PausedMixerTest, NonLoopingClipIsStillPlayingUntilAFrameFindsItsEnd)
{
    const int id = addFloatClip(constantClip(0.25f, 4));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    // Four frames move the position to 4, the clip's length, but the end is tested at the start of
    // a frame. The voice therefore counts as playing until a fifth frame is asked for, and that
    // frame is silent.
    const std::vector<float> first = mixFrames(4);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(left(first, i), 0.25f);
    EXPECT_TRUE(isSoundPlaying(h));
    const std::vector<float> second = mixFrames(1);
    EXPECT_EQ(left(second, 0), 0.0f);
    EXPECT_FALSE(isSoundPlaying(h));
}

TEST_F(PausedMixerTest, LoopingClipInterpolatesTheLastSampleTowardsTheFirst)
{
    const int id = addFloatClip(std::vector<float>{1.0f, 0.5f});
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 0.5f, true, VolumeGroup::Effects);
    const std::vector<float> frames = mixFrames(10);
    // The cycle is four frames long: positions 0, 0.5, 1 and 1.5, then 2 wraps to 0. At 1.5 the
    // last sample 0.5 moves halfway towards the first sample 1.0, giving 0.75 where a clip that
    // does not loop gives 0.25.
    const float expected[] = {1.0f, 0.75f, 0.5f, 0.75f, 1.0f, 0.75f, 0.5f, 0.75f, 1.0f, 0.75f};
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(left(frames, i), expected[i]) << "frame " << i;
    EXPECT_TRUE(isSoundPlaying(h));
}

TEST_F(PausedMixerTest, LoopingOneSampleClipAtRateEightNeverLeavesTheClip)
{
    const int id = addFloatClip(std::vector<float>{0.5f});
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 8.0f, true, VolumeGroup::Effects);
    // The position is kept between calls, so the second and third calls begin at 8 in a clip of
    // length 1. The wrap has to take off the length eight times before the first read; taking it
    // off once would leave 7, far outside the clip.
    for (int call = 0; call < 3; ++call) {
        const std::vector<float> frames = mixFrames(100);
        for (float v : frames)
            ASSERT_EQ(v, 0.5f);
        // Each frame wraps the position back to 0 before reading, then advances it by 8.
        EXPECT_EQ(voiceOf(h).position, 8.0);
    }
    EXPECT_TRUE(isSoundPlaying(h));
}

TEST_F(PausedMixerTest, LoopingClipWrapsItsPositionExactly)
{
    const int id = addFloatClip(rampClip(10));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 3.0f, true, VolumeGroup::Effects);
    const std::vector<float> frames = mixFrames(8);
    // positions 0 3 6 9 12->2 5 8 11->1
    const int expected[] = {0, 3, 6, 9, 2, 5, 8, 1};
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(left(frames, i), static_cast<float>(expected[i]) / 1024.0f) << "frame " << i;
    // The last frame read sample 1 and then advanced by 3. The remainder past the end is kept at
    // each wrap; resetting to 0 instead would shift every later frame.
    EXPECT_EQ(voiceOf(h).position, 4.0);
}

// The mix of one voice at full level, frame by frame as the rule reads: wrap (or end) when the
// position reaches the clip's length, interpolate towards the next sample (the first when looping,
// else silence), advance by the rate.
std::vector<float> referenceMix(const std::vector<float>& clip, float rate, bool loop, std::size_t frames)
{
    // The output starts as silence, so leaving the loop at the end of a clip that does not loop
    // also gives the right values for the remaining frames.
    std::vector<float> out(frames, 0.0f);
    const double end = static_cast<double>(clip.size());
    double position = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (position >= end) {
            if (!loop)
                break;
            // One subtraction is not enough when the rate exceeds the clip's length. The loop
            // needs a clip with at least one sample, since taking off a length of 0 would never
            // finish.
            while (position >= end)
                position -= end;
        }
        // The position is below the clip's length here, so k is a valid index. Only its neighbour
        // k + 1 can fall outside and needs the choice below.
        const auto k = static_cast<std::size_t>(std::floor(position));
        const float a = clip[k];
        const float b = k + 1 < clip.size() ? clip[k + 1] : (loop ? clip[0] : 0.0f);
        out[i] = a + (b - a) * static_cast<float>(position - static_cast<double>(k));
        // The float rate is widened to double and added up frame by frame. Computing i * rate
        // would round differently, and the test below compares with the mixer bit for bit.
        position += rate;
    }
    return out;
}

TEST_F(PausedMixerTest, MixMatchesTheFrameByFrameRuleAcrossCallbacksAndWraps)
{
    // Samples without a pattern make a wrong index or a wrong fraction visible, which a constant
    // clip would hide.
    std::vector<float> clip(997);
    std::uint32_t seed = 12345;
    for (float& v : clip) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same clip on every
        // run. The upper 24 bits fit a float exactly; divided by 2^24 they lie in 0..1 without 1,
        // and taking off 0.5 centres them on zero.
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    const int id = addFloatClip(clip);
    // The sizes add up to 2642 frames. At rate 1 the 997-sample clip ends or wraps inside the
    // fifth call, and at rate 8 a looping voice wraps 21 times. At 0.05 and 0.37 the end is never
    // reached, so those rates test only interpolation and the position carried from call to call.
    const int callSizes[] = {441, 17, 1, 300, 441, 2, 999, 441};
    std::size_t total = 0;
    for (int n : callSizes)
        total += static_cast<std::size_t>(n);
    for (const float rate : {0.05f, 0.37f, 1.0f, 1.5f, 2.999f, 7.9f, 8.0f}) {
        for (const bool loop : {false, true}) {
            // A voice left from the previous pass, above all a looping one, would be added to this
            // pass's samples.
            stopAllSounds();
            ASSERT_GE(playSound(id, 1.0f, 0.5f, rate, loop, VolumeGroup::Effects), 0);
            std::vector<float> mixed;
            for (int n : callSizes) {
                const std::vector<float> frames = mixFrames(n);
                for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i)
                    mixed.push_back(left(frames, i));
            }
            const std::vector<float> expected = referenceMix(clip, rate, loop, total);
            ASSERT_EQ(mixed.size(), expected.size());
            // ASSERT stops at the first difference. A position that has drifted once would
            // otherwise report thousands of later frames as well.
            for (std::size_t i = 0; i < total; ++i)
                ASSERT_EQ(mixed[i], expected[i]) << "rate " << rate << (loop ? " looping" : "") << " frame " << i;
        }
    }
}

TEST_F(PausedMixerTest, VoiceOfAnEmptyClipIsFreedByTheCallback)
{
    // Zero bytes are added through a valid pointer, so the clip is accepted and really is empty
    // rather than refused for a null pointer.
    const std::uint8_t none = 0;
    const int id = addSoundClip(SDL_AudioSpec{SDL_AUDIO_F32, 1, kMixerSampleRate}, &none, 0);
    ASSERT_GE(id, 0);
    // Looping is the harder case: a position of 0 already equals the length 0, and wrapping can
    // never bring it below. The voice must be freed even though a looping sound normally has no
    // end.
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    ASSERT_GE(h, 0);
    const std::vector<float> frames = mixFrames(4);
    for (float v : frames)
        EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(isSoundPlaying(h));
}

// ---- stereo mode ----------------------------------------------------------------------------------

struct StereoCase {
    // The mode to set and what the frame (1, 0) must become, or, in the clamping test, what the
    // sum (2, 0) must become.
    int mode;
    float left, right;
};

TEST(MixerStereoMode, ModesRearrangeAFrameAndOutOfRangeModesAreClamped)
{
    // Mode 0 puts the average on both sides, mode 1 leaves the frame alone and mode 2 swaps the
    // sides. Out-of-range values go to the nearest mode, so -3 acts as 0 and 7 as 2.
    const StereoCase cases[] = {
        {0, 0.5f, 0.5f}, {1, 1.0f, 0.0f}, {2, 0.0f, 1.0f}, {-3, 0.5f, 0.5f}, {7, 0.0f, 1.0f},
    };
    for (const StereoCase& c : cases) {
        setStereoMode(c.mode);
        float frame[2] = {1.0f, 0.0f};
        applyStereoMode(frame, 1);
        EXPECT_EQ(frame[0], c.left) << "mode " << c.mode;
        EXPECT_EQ(frame[1], c.right) << "mode " << c.mode;
    }
    // The mode outlives this test, so it goes back to 1, which leaves frames unchanged. Tests that
    // run later in the same process would otherwise hear swapped sides.
    setStereoMode(1);
}

TEST_F(PausedMixerTest, SumsAreClampedAfterTheStereoMode)
{
    // Two full voices on the left make (2, 0): mono averages before clamping, giving (1, 1).
    const StereoCase cases[] = {{0, 1.0f, 1.0f}, {1, 1.0f, 0.0f}, {2, 0.0f, 1.0f}};
    // Clamping first would turn (2, 0) into (1, 0), and mono would then give 0.5 on both sides
    // instead of 1. The negative clip checks the lower limit of -1 in the same way.
    const int id = addFloatClip(constantClip(1.0f, 256));
    const int negative = addFloatClip(constantClip(-1.0f, 256));
    for (const StereoCase& c : cases) {
        stopAllSounds();
        setStereoMode(c.mode);
        ASSERT_GE(playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects), 0);
        ASSERT_GE(playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Music), 0);
        std::vector<float> frames = mixFrames(2);
        EXPECT_EQ(left(frames, 1), c.left) << "mode " << c.mode;
        EXPECT_EQ(right(frames, 1), c.right) << "mode " << c.mode;

        // The positive voices must go first; left playing, they would cancel the negative ones and
        // the sum would be 0.
        stopAllSounds();
        ASSERT_GE(playSound(negative, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects), 0);
        ASSERT_GE(playSound(negative, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Dialogue), 0);
        frames = mixFrames(2);
        EXPECT_EQ(left(frames, 1), -c.left) << "mode " << c.mode;
        EXPECT_EQ(right(frames, 1), -c.right) << "mode " << c.mode;
    }
}

// ---- volume groups ------------------------------------------------------------------------------

TEST_F(PausedMixerTest, EachVoiceIsScaledByTheLevelOfItsOwnGroup)
{
    const int id = addFloatClip(constantClip(1.0f, 256));
    setVolumeGroupLevel(VolumeGroup::Effects, 0.5f);
    setVolumeGroupLevel(VolumeGroup::Music, 0.25f);
    setVolumeGroupLevel(VolumeGroup::Dialogue, 0.125f);
    // Effects on the left only, music on the right only, dialogue on both.
    ASSERT_GE(playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects), 0);
    ASSERT_GE(playSound(id, 1.0f, 1.0f, 1.0f, false, VolumeGroup::Music), 0);
    ASSERT_GE(playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Dialogue), 0);
    const std::vector<float> frames = mixFrames(2);
    // The two sides separate the groups: the left holds effects plus dialogue, 0.625, and the
    // right holds music plus dialogue, 0.375. A level applied to the wrong group changes at least
    // one of them.
    EXPECT_EQ(left(frames, 0), 0.5f + 0.125f);
    EXPECT_EQ(right(frames, 0), 0.25f + 0.125f);
}

// The level passed in, and the sample that a clip of 0.5 gives under it.
struct LevelCase {
    float set, heard;
};

TEST_F(PausedMixerTest, GroupLevelsAreClampedAndNaNLeavesTheLevelAsItWas)
{
    const int id = addFloatClip(constantClip(0.5f, 256));
    ASSERT_GE(playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Music), 0);
    // The order matters, because each case starts from the level the one before it left. NaN
    // follows 0.5 and must still give 0.25; the infinity at the end clamps to 1 and brings the
    // sound back from silence.
    const LevelCase cases[] = {{2.0f, 0.5f}, {0.5f, 0.25f}, {kNaN, 0.25f}, {-1.0f, 0.0f}, {kInf, 0.5f}};
    for (const LevelCase& c : cases) {
        setVolumeGroupLevel(VolumeGroup::Music, c.set);
        EXPECT_EQ(left(mixFrames(1), 0), c.heard) << "level " << c.set;
    }
}

TEST_F(PausedMixerTest, LevelsAndStereoModeSetWhileClosedStayInForce)
{
    closeAudio();
    setVolumeGroupLevel(VolumeGroup::Effects, 0.5f);
    setStereoMode(2);
    ASSERT_TRUE(openPausedAudio());
    // Closing empties the clip table, so the clip is added after the reopening. Pan 0 puts the
    // sound on the left at level 0.5, and mode 2 moves it to the right, so both kept settings show
    // in a single frame.
    const int id = addFloatClip(constantClip(1.0f, 16));
    ASSERT_GE(playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects), 0);
    const std::vector<float> frames = mixFrames(1);
    EXPECT_EQ(left(frames, 0), 0.0f);
    EXPECT_EQ(right(frames, 0), 0.5f);
}

// ---- voices and handles ----------------------------------------------------------------------------

TEST_F(PausedMixerTest, ThirtyThirdSoundIsRefusedAndTheFirstThirtyTwoKeepPlaying)
{
    // Thirty-two voices of 0.01 add up to 0.32, well inside the clamp, so the sum shows that each
    // of them is still mixed.
    const int id = addFloatClip(constantClip(0.01f, 4096));
    std::vector<SoundHandle> handles;
    // Earlier plays may already have moved the counter, so the generations are checked relative to
    // its value here.
    const std::uint32_t playsBefore = mixerState().playCounter;
    for (int i = 0; i < 32; ++i) {
        const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
        ASSERT_GE(h, 0);
        EXPECT_EQ(h & 31, i) << "slots are taken from 0 upwards";
        // A handle is slot + 32 * generation, with 5 bits for the slot and 20 for the generation.
        // That takes 25 bits, so a valid handle is never negative and cannot be confused with a
        // refusal.
        EXPECT_EQ(static_cast<std::uint32_t>(h >> 5), (playsBefore + 1 + static_cast<std::uint32_t>(i)) & 0xFFFFF)
            << "the generation counts the plays";
        handles.push_back(h);
    }
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects), kNoSound);
    const std::vector<float> frames = mixFrames(8);
    EXPECT_NEAR(left(frames, 7), 0.32f, 1e-5f);
    for (SoundHandle h : handles)
        EXPECT_TRUE(isSoundPlaying(h));
}

TEST_F(PausedMixerTest, StaleHandleDoesNotTouchTheSoundThatReusedItsVoice)
{
    const int shortClip = addFloatClip(constantClip(0.5f, 2));
    const int longClip = addFloatClip(constantClip(0.5f, 4096));
    const SoundHandle old = playSound(shortClip, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    // Two frames play the clip and the third finds its end and frees the slot. Without the third
    // frame the next sound would get a different slot and the test would prove nothing.
    mixFrames(3);
    ASSERT_FALSE(isSoundPlaying(old));
    const SoundHandle current = playSound(longClip, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    ASSERT_EQ(current & 31, old & 31);
    ASSERT_NE(current, old);

    // The old handle names the same slot but an older generation, so these calls must do nothing.
    // Had one of them reached the new sound, the sample below would be 0 instead of 0.5.
    stopSound(old);
    setSoundVolumeAndPan(old, 0.0f, 0.0f);
    EXPECT_FALSE(isSoundPlaying(old));
    EXPECT_EQ(soundPlaybackTime(old), -1.0f);
    EXPECT_TRUE(isSoundPlaying(current));
    EXPECT_EQ(left(mixFrames(1), 0), 0.5f);

    stopSound(current);
    EXPECT_FALSE(isSoundPlaying(current));
}

TEST_F(PausedMixerTest, NegativeAndForeignHandlesAreIgnored)
{
    const int id = addFloatClip(constantClip(0.5f, 64));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    // These values still give slot numbers when masked: -33 gives 31 and the smallest int gives 0.
    // h + 32 is the same slot one generation later, and h + 1 is a neighbouring slot that holds no
    // sound. A check of the slot alone would let some of them through.
    for (SoundHandle bad : {kNoSound, -33, std::numeric_limits<SoundHandle>::min(), h + 32, h + 1}) {
        stopSound(bad);
        setSoundVolumeAndPan(bad, 0.0f, 0.0f);
        EXPECT_FALSE(isSoundPlaying(bad)) << bad;
        EXPECT_EQ(soundPlaybackTime(bad), -1.0f) << bad;
    }
    EXPECT_TRUE(isSoundPlaying(h));
    EXPECT_EQ(left(mixFrames(1), 0), 0.5f);
}

TEST_F(PausedMixerTest, GenerationWrapsAtTwentyBitsAndHandlesStayCurrent)
{
    const int id = addFloatClip(constantClip(0.5f, 64));
    // The next play raises the counter to 0xFFFFF, the largest generation. The one after makes it
    // 0x100000, whose low 20 bits are 0, so slot 1 gives handle 1. Both must count as current,
    // which needs the same 20-bit mask wherever generations are compared.
    mixerState().playCounter = 0xFFFFEu;
    const SoundHandle last = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    EXPECT_EQ(last, 0 + 32 * 0xFFFFF);
    const SoundHandle wrapped = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    EXPECT_EQ(wrapped, 1);
    EXPECT_TRUE(isSoundPlaying(last));
    EXPECT_TRUE(isSoundPlaying(wrapped));

    // The counter itself wraps without overflow.
    stopAllSounds();
    mixerState().playCounter = 0xFFFFFFFFu;
    // The unsigned counter goes from its maximum to 0, and slot 0 with generation 0 is handle 0.
    // Zero is thus a valid handle, and a test for success must be >= 0, not > 0.
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects), 0);
}

TEST_F(PausedMixerTest, InvalidIdsAndGroupsAreRefused)
{
    const int id = addFloatClip(constantClip(0.5f, 64));
    EXPECT_EQ(playSound(-1, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects), kNoSound);
    EXPECT_EQ(playSound(id + 1, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects), kNoSound);
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, 1.0f, false, static_cast<VolumeGroup>(3)), kNoSound);
    EXPECT_EQ(playSound(id, 1.0f, 0.5f, 1.0f, false, static_cast<VolumeGroup>(-1)), kNoSound);
    // A refused play must not leave a slot taken, or repeated bad calls would use up the 32
    // voices.
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_EQ(voice.soundId, -1);
}

TEST_F(PausedMixerTest, StopLoopingSoundsLeavesOneShotsPlaying)
{
    const int id = addFloatClip(constantClip(0.25f, 4096));
    const SoundHandle looping = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Music);
    const SoundHandle once = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    stopLoopingSounds();
    EXPECT_FALSE(isSoundPlaying(looping));
    EXPECT_TRUE(isSoundPlaying(once));
    // Both sounds together would give 0.5, so 0.25 shows that the looping one is gone from the mix
    // and not merely reported as stopped.
    EXPECT_EQ(left(mixFrames(1), 0), 0.25f);
    stopAllSounds();
    EXPECT_FALSE(isSoundPlaying(once));
    EXPECT_EQ(left(mixFrames(1), 0), 0.0f);
}

// ---- pause and silence ----------------------------------------------------------------------------

TEST_F(PausedMixerTest, PausedVoicesKeepTheirPlaceAndTheirPlaybackTime)
{
    const int id = addFloatClip(rampClip(1024));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    // mixFrames leaves nothing waiting in the effects stream, so the playback time is the position
    // alone: 10 samples at 44100 per second.
    mixFrames(10);
    EXPECT_EQ(soundPlaybackTime(h), static_cast<float>(10.0 / 44100.0));

    pauseAllSounds(true);
    // Pan 0 keeps the new sound off the right side, so the right channel shows only what the
    // paused voice adds. Pausing applies to voices playing at the time of the call, not to sounds
    // started later.
    const SoundHandle fresh = playSound(id, 1.0f, 0.0f, 1.0f, false, VolumeGroup::Effects);
    std::vector<float> frames = mixFrames(5);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(right(frames, i), 0.0f) << "the paused voice is not mixed";
        EXPECT_EQ(left(frames, i), static_cast<float>(i) / 1024.0f) << "a sound started later plays";
    }
    EXPECT_EQ(voiceOf(h).position, 10.0);
    EXPECT_EQ(soundPlaybackTime(h), static_cast<float>(10.0 / 44100.0));
    EXPECT_TRUE(isSoundPlaying(h));

    stopSound(fresh);
    pauseAllSounds(false);
    frames = mixFrames(2);
    EXPECT_EQ(right(frames, 0), 10.0f / 1024.0f);
    EXPECT_EQ(right(frames, 1), 11.0f / 1024.0f);
}

TEST_F(PausedMixerTest, PausingMarksOnlyPlayingVoices)
{
    const int id = addFloatClip(constantClip(0.5f, 64));
    playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    pauseAllSounds(true);
    // This is a reference to the live voices, so the check after unpausing sees the new state and
    // not a copy.
    const auto& voices = mixerState().voices;
    EXPECT_TRUE(voices[0].paused);
    for (std::size_t i = 1; i < voices.size(); ++i)
        EXPECT_FALSE(voices[i].paused) << "slot " << i;
    pauseAllSounds(false);
    EXPECT_FALSE(voices[0].paused);
}

TEST_F(PausedMixerTest, SilencedMixerPutsZerosAndVoicesResumeWhereTheyWere)
{
    const int id = addFloatClip(rampClip(1024));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    mixFrames(4);
    setMixerSilenced(true);
    // Silencing differs from stopping the callback: 32 frames of zeros, 64 floats, still go into
    // the stream, while the voices keep their positions. Afterwards the sound continues at sample
    // 4.
    const std::vector<float> silent = mixFrames(32);
    ASSERT_EQ(silent.size(), 64u) << "silence is still put into the stream";
    for (float v : silent)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(voiceOf(h).position, 4.0);
    setMixerSilenced(false);
    EXPECT_EQ(left(mixFrames(1), 0), 4.0f / 1024.0f);
}

TEST_F(PausedMixerTest, PlaybackTimeTakesOffWhatTheStreamStillHolds)
{
    const int id = addFloatClip(rampClip(4096));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 2.0f, false, VolumeGroup::Effects);
    mixFrames(441); // position 882
    // The position counts what has been mixed, not what has been heard. Each waiting frame stands
    // for two clip samples at rate 2, so 100 frames take 200 off the position of 882. With 500
    // frames waiting the result would be negative, and it is held at 0. One stereo float frame is
    // 8 bytes.
    const std::vector<float> queued(2 * 100, 0.0f);
    SDL_AudioStream* effects = mixerState().effectsStream;
    ASSERT_TRUE(SDL_PutAudioStreamData(effects, queued.data(), 100 * 8));
    EXPECT_EQ(soundPlaybackTime(h), static_cast<float>((882.0 - 2.0 * 100.0) / 44100.0));
    const std::vector<float> more(2 * 400, 0.0f);
    ASSERT_TRUE(SDL_PutAudioStreamData(effects, more.data(), 400 * 8)); // 500 frames: before the start
    EXPECT_EQ(soundPlaybackTime(h), 0.0f);
}

TEST_F(PausedMixerTest, CallbackAllocatesNothingOnceItsBufferHasGrown)
{
    const int id = addFloatClip(rampClip(4096));
    for (int i = 0; i < 32; ++i)
        ASSERT_GE(playSound(id, 1.0f, 0.5f, 0.5f + 0.1f * static_cast<float>(i), true,
                            static_cast<VolumeGroup>(i % 3)),
                  0);
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, kMixerSampleRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr);
    // This call lets the mix buffer grow to 441 frames. None of the measured calls asks for more,
    // so they can reuse it; a larger size among them could allocate again.
    mixAudio(nullptr, stream, 441 * 8, 441 * 8);
    std::size_t allocations = 0;
    for (int frames : {441, 100, 441, 1, 300}) {
        // A new counter begins directly before each call and is read directly after it, so what
        // the test itself allocates is not included.
        kit::AllocationCount count;
        mixAudio(nullptr, stream, frames * 8, frames * 8);
        allocations += count.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Nothing has been read from the stream, so it must hold every frame of all six calls, 1724 in
    // total. This shows that the calls without allocations did their full work.
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), (441 + 441 + 100 + 441 + 1 + 300) * 8);
    SDL_DestroyAudioStream(stream);
}

TEST_F(PausedMixerTest, CallbackIgnoresRequestsBelowOneFrame)
{
    const int id = addFloatClip(rampClip(64));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects);
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, kMixerSampleRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    ASSERT_NE(stream, nullptr);
    // A frame is 8 bytes, so 7 bytes make no whole frame. The voice must not advance for such
    // requests either, or samples would be lost unheard.
    for (int bytes : {0, 7, -8})
        mixAudio(nullptr, stream, bytes, bytes);
    EXPECT_EQ(SDL_GetAudioStreamAvailable(stream), 0);
    EXPECT_EQ(voiceOf(h).position, 0.0);
    SDL_DestroyAudioStream(stream);
}

// ---- closed mixer ------------------------------------------------------------------------------------

TEST(MixerClosed, VoiceOperationsReportNothingWhileClipsCanStillBeAdded)
{
    // Closing first also empties the clip table, which is what makes the ids 0 and 1 below
    // predictable.
    closeAudio();
    EXPECT_EQ(audioDeviceName(), "none");
    const int first = addFloatClip(constantClip(0.5f, 8));
    const int second = addFloatClip(constantClip(0.25f, 8));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(playSound(first, 1.0f, 0.5f, 1.0f, false, VolumeGroup::Effects), kNoSound);
    // Handle 0 can belong to a real sound, so the closed mixer has to refuse it for being closed,
    // not for its value.
    EXPECT_FALSE(isSoundPlaying(0));
    EXPECT_EQ(soundPlaybackTime(0), -1.0f);
    stopAllSounds();
    stopLoopingSounds();
    pauseAllSounds(true);
    stopSound(0);
    // Analysis reads only the clip's samples and needs no open device. Eight samples fit into one
    // window of a second, so there is a single value.
    EXPECT_EQ(soundLoudnessEnvelope(second, 1.0f), std::vector<float>{0.25f});
    closeAudio();
    EXPECT_TRUE(mixerState().clips.empty());
    EXPECT_EQ(addFloatClip(constantClip(0.5f, 8)), 0) << "ids start again after the table is emptied";
    closeAudio();
}

TEST_F(PausedMixerTest, OpeningTwiceKeepsTheStreamAndCloseDropsClips)
{
    EXPECT_EQ(audioDeviceName(), "Windows default");
    SDL_AudioStream* stream = mixerState().effectsStream;
    // A second open succeeds without doing anything new. Replacing the stream would break pointers
    // to it that are already held.
    EXPECT_TRUE(openAudio());
    EXPECT_EQ(mixerState().effectsStream, stream);
    const int id = addFloatClip(constantClip(0.5f, 8));
    const SoundHandle h = playSound(id, 1.0f, 0.5f, 1.0f, true, VolumeGroup::Effects);
    ASSERT_GE(h, 0);
    closeAudio();
    EXPECT_EQ(audioDeviceName(), "none");
    EXPECT_FALSE(isSoundPlaying(h));
    EXPECT_TRUE(mixerState().clips.empty());
    ASSERT_TRUE(openPausedAudio());
    for (const MixerVoice& voice : mixerState().voices)
        EXPECT_EQ(voice.soundId, -1) << "opening frees every voice";
}

TEST_F(PausedMixerTest, MutingSetsTheGainOfBothStreamsAlsoForStreamsOpenedLater)
{
    SDL_AudioStream* effects = mixerState().effectsStream;
    // Mute is kept apart from the streams: the movie stream opened afterwards starts with gain 0,
    // and so does an effects stream opened after muting a closed mixer.
    setAudioMuted(true);
    EXPECT_EQ(SDL_GetAudioStreamGain(effects), 0.0f);
    ASSERT_TRUE(openMovieAudioStream());
    EXPECT_EQ(SDL_GetAudioStreamGain(mixerState().movieStream), 0.0f);
    setAudioMuted(false);
    EXPECT_EQ(SDL_GetAudioStreamGain(effects), 1.0f);
    EXPECT_EQ(SDL_GetAudioStreamGain(mixerState().movieStream), 1.0f);
    closeAudio();
    setAudioMuted(true);
    ASSERT_TRUE(openAudio());
    EXPECT_EQ(SDL_GetAudioStreamGain(mixerState().effectsStream), 0.0f);
}

// ---- movie stream ----------------------------------------------------------------------------------

TEST_F(PausedMixerTest, MovieAudioIsQueuedWithTheStereoModeAndWithoutClamping)
{
    ASSERT_TRUE(openMovieAudioStream());
    SDL_AudioStream* movie = mixerState().movieStream;
    // The device would otherwise take the queued frames before they can be counted. Pausing comes
    // before clearing, so that nothing can change between the clearing and the check.
    ASSERT_TRUE(SDL_PauseAudioStreamDevice(movie));
    ASSERT_TRUE(SDL_ClearAudioStream(movie));
    setStereoMode(2);
    const std::vector<float> frames = {2.0f, -0.5f, 0.25f, 1.5f};
    queueMovieAudio(frames.data(), 2);
    EXPECT_EQ(frames[0], 2.0f) << "the caller's frames are left alone";
    queueMovieAudio(frames.data(), 0);
    queueMovieAudio(frames.data(), -4);
    queueMovieAudio(nullptr, 2);
    // Only the first call may have put anything in: two frames of 8 bytes. Counts of zero or less
    // and a null pointer add nothing.
    ASSERT_EQ(SDL_GetAudioStreamAvailable(movie), 16);
    float out[4] = {};
    ASSERT_EQ(SDL_GetAudioStreamData(movie, out, 16), 16);
    // The sides are swapped, and 2.0 and 1.5 come through whole, unlike in the effects mix, which
    // limits its sums to -1..1.
    EXPECT_EQ(out[0], -0.5f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 1.5f);
    EXPECT_EQ(out[3], 0.25f);

    closeMovieAudioStream();
    EXPECT_EQ(mixerState().movieStream, nullptr);
    queueMovieAudio(frames.data(), 2); // dropped
}

TEST_F(PausedMixerTest, ReopeningTheMovieStreamReplacesTheOldOne)
{
    ASSERT_TRUE(openMovieAudioStream());
    // The second open must succeed while the first stream is still open. closeAudio then has to
    // leave neither stream behind.
    ASSERT_TRUE(openMovieAudioStream());
    EXPECT_NE(mixerState().movieStream, nullptr);
    closeAudio();
    EXPECT_EQ(mixerState().movieStream, nullptr);
    EXPECT_EQ(mixerState().effectsStream, nullptr);
}

// ---- clips ------------------------------------------------------------------------------------------

TEST_F(PausedMixerTest, FloatClipAtTheMixRateIsTakenOverUnchanged)
{
    const std::vector<float> samples = {0.0f, 0.1f, -0.7f, 1.0f, -1.0f, 0.33f};
    const int id = addFloatClip(samples);
    ASSERT_GE(id, 0);
    // The vectors are compared exactly. Values such as 0.1 would show even a rounding error from a
    // needless conversion.
    EXPECT_EQ(mixerState().clips.at(static_cast<std::size_t>(id)).samples, samples);
}

TEST_F(PausedMixerTest, Pcm16ClipAtHalfTheRateDoublesInLength)
{
    const std::vector<std::int16_t> samples(1000, 16384);
    const int id = addPcm16Sound(samples.data(), 1000, 22050);
    ASSERT_GE(id, 0);
    const std::vector<float>& clip = mixerState().clips.at(static_cast<std::size_t>(id)).samples;
    ASSERT_EQ(clip.size(), 2000u);
    // The first and last 100 samples are left out, because a resampler's filter reaches past the
    // ends of the clip there. 16384 / 32768 is 0.5, and resampling keeps it only approximately.
    for (std::size_t i = 100; i < 1900; ++i)
        ASSERT_NEAR(clip[i], 0.5f, 1e-3f) << "sample " << i;
}

TEST_F(PausedMixerTest, Pcm16ClipsNeedSamplesAndARate)
{
    const std::int16_t samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(addPcm16Sound(samples, 0, 44100), -1);
    EXPECT_EQ(addPcm16Sound(samples, -4, 44100), -1);
    EXPECT_EQ(addPcm16Sound(samples, 4, 0), -1);
    EXPECT_EQ(addPcm16Sound(samples, 4, -22050), -1);
    EXPECT_EQ(addPcm16Sound(nullptr, 4, 44100), -1);
    // The refused calls must not leave an entry behind, or the valid clip below would not get id
    // 0.
    EXPECT_TRUE(mixerState().clips.empty());
    const int id = addPcm16Sound(samples, 4, 44100);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(mixerState().clips.at(0).samples,
              (std::vector<float>{1 / 32768.0f, 2 / 32768.0f, 3 / 32768.0f, 4 / 32768.0f}));
}

TEST_F(PausedMixerTest, MonoPcmWavLoadsAsFloatSamples)
{
    kit::TempFolder folder;
    // Samples are divided by 32768, so the range is not symmetric: -32768 becomes exactly -1,
    // while 32767 stays just below 1.
    const std::int16_t samples[] = {0, 16384, -16384, 32767, -32768};
    const auto path = folder.write("tone.wav", kit::pcm16Wav(samples, 1, 44100));
    const int id = loadWavSound(path.string());
    ASSERT_GE(id, 0) << SDL_GetError();
    EXPECT_EQ(mixerState().clips.at(static_cast<std::size_t>(id)).samples,
              (std::vector<float>{0.0f, 0.5f, -0.5f, 32767 / 32768.0f, -1.0f}));
}

TEST_F(PausedMixerTest, StereoWavIsMixedDownToMono)
{
    kit::TempFolder folder;
    // The pairs are averaged, not added: 0.5 and 0 give 0.25, two times -0.5 stays -0.5, and 0.25
    // with 0.75 gives 0.5. Adding them would pass 1 for two loud channels.
    const std::int16_t samples[] = {16384, 0, -16384, -16384, 8192, 24576};
    const auto path = folder.write("stereo.wav", kit::pcm16Wav(samples, 2, 44100));
    const int id = loadWavSound(path.string());
    ASSERT_GE(id, 0) << SDL_GetError();
    EXPECT_EQ(mixerState().clips.at(static_cast<std::size_t>(id)).samples,
              (std::vector<float>{0.25f, -0.5f, 0.5f}));
}

TEST_F(PausedMixerTest, FloatWavAtHalfTheRateLoadsAtTheMixRate)
{
    kit::TempFolder folder;
    const std::vector<float> samples(500, -0.25f);
    const auto path = folder.write("half.wav", kit::float32Wav(samples, 1, 22050));
    const int id = loadWavSound(path.string());
    ASSERT_GE(id, 0) << SDL_GetError();
    const std::vector<float>& clip = mixerState().clips.at(static_cast<std::size_t>(id)).samples;
    ASSERT_EQ(clip.size(), 1000u);
    // Only a sample far from both ends is checked, where the resampler has settled.
    EXPECT_NEAR(clip[500], -0.25f, 1e-3f);
}

TEST_F(PausedMixerTest, UnreadableWavFilesAddNothing)
{
    kit::TempFolder folder;
    const std::int16_t samples[64] = {};
    // The damaged files are made from one good file, so each fails for the single thing changed in
    // it. In this layout the format tag starts at byte 20 and the channel count at byte 22, both
    // little-endian.
    const std::vector<std::uint8_t> good = kit::pcm16Wav(samples, 1, 44100);
    std::vector<std::vector<std::uint8_t>> bad;
    bad.emplace_back();                                     // empty file
    bad.emplace_back(good.begin(), good.begin() + 12);      // header only
    bad.emplace_back(good.begin(), good.begin() + 30);      // cut inside "fmt "
    bad.emplace_back(64, std::uint8_t{0xA5});               // no RIFF at all
    std::vector<std::uint8_t> noChannels = good;
    noChannels[22] = 0;                                     // 0 channels
    bad.push_back(noChannels);
    std::vector<std::uint8_t> unknownFormat = good;
    unknownFormat[20] = 0x77;                               // format tag nobody knows
    bad.push_back(unknownFormat);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const auto path = folder.write("bad" + std::to_string(i) + ".wav", bad[i]);
        EXPECT_EQ(loadWavSound(path.string()), -1) << "file " << i;
    }
    EXPECT_EQ(loadWavSound((folder.path() / "missing.wav").string()), -1);
    EXPECT_TRUE(mixerState().clips.empty());
}

// ---- limits of a clip ------------------------------------------------------------------------------

struct CountCase {
    // A description for the failure message, the source format with its byte count, and the sample
    // count expected after conversion to mono at the mix rate.
    const char* what;
    SDL_AudioSpec format;
    int byteCount;
    std::uint64_t samples;
};

TEST(MixerClipLimits, ConvertedSampleCountsAreCountedUpAndNeverOverflow)
{
    // The count is whole frames * 44100 / rate, rounded up. Eight bytes of 16-bit stereo are 2
    // frames, which makes 4 samples at 22050 Hz; one frame at 48000 Hz gives 0.92, counted as 1.
    // INT_MAX bytes at 1 Hz need a 64-bit result, and so does the size of a frame with INT_MAX
    // channels, which no buffer here can fill. Formats without channels, rate or bytes give 0.
    const CountCase cases[] = {
        {"mono floats at the mix rate", {SDL_AUDIO_F32, 1, kMixerSampleRate}, 40, 10},
        {"stereo 16-bit at half the rate", {SDL_AUDIO_S16, 2, 22050}, 8, 4},
        {"a part frame counts for nothing", {SDL_AUDIO_S16, 2, 22050}, 11, 4},
        {"a rate that does not divide is counted up", {SDL_AUDIO_S16, 1, 48000}, 2, 1},
        {"900 frames at 1 Hz are 15 minutes", {SDL_AUDIO_S16, 1, 1}, 1800, kMaxClipSamples},
        {"901 frames at 1 Hz pass them", {SDL_AUDIO_S16, 1, 1}, 1802, kMaxClipSamples + 44100},
        {"the most bytes at 1 Hz", {SDL_AUDIO_U8, 1, 1}, INT_MAX, std::uint64_t{INT_MAX} * 44100},
        {"channels that overflow an int frame size", {SDL_AUDIO_S32, INT_MAX, 1}, INT_MAX, 0},
        {"no channels", {SDL_AUDIO_S16, 0, 44100}, 64, 0},
        {"negative channels", {SDL_AUDIO_S16, -2, 44100}, 64, 0},
        {"no rate", {SDL_AUDIO_S16, 1, 0}, 64, 0},
        {"a negative rate", {SDL_AUDIO_S16, 1, -44100}, 64, 0},
        {"no bytes", {SDL_AUDIO_S16, 1, 44100}, 0, 0},
        {"negative bytes", {SDL_AUDIO_S16, 1, 44100}, -4, 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(convertedSampleCount(c.format, c.byteCount), c.samples) << c.what;
}

// A WAV that states a rate of 1 Hz grows 44,100 times in the conversion, but not past 15 minutes.
TEST_F(PausedMixerTest, AOneHertzSoundGrowsOnlyUpToFifteenMinutes)
{
    const SDL_AudioSpec oneHertz{SDL_AUDIO_S16, 1, 1};
    // 900 samples at 1 Hz are exactly the limit of 15 minutes, so 901 is the shortest clip that
    // must be refused. Each sample is 2 bytes.
    const std::vector<std::int16_t> tooLong(901, 1000);
    EXPECT_EQ(addSoundClip(oneHertz, tooLong.data(), 2 * 901), -1);
    EXPECT_TRUE(mixerState().clips.empty());

    const std::vector<std::int16_t> tenSeconds(10, 1000);
    const int id = addSoundClip(oneHertz, tenSeconds.data(), 2 * 10);
    ASSERT_GE(id, 0) << SDL_GetError();
    // Ten seconds, give or take what the resampler keeps back at the end.
    const std::size_t length = mixerState().clips.at(static_cast<std::size_t>(id)).samples.size();
    // The computed count is an upper bound, 441000 here. The real clip may be a few samples
    // shorter but never longer, otherwise the limit checked with that count would not hold.
    EXPECT_LE(length, convertedSampleCount(oneHertz, 2 * 10));
    EXPECT_GE(length, 10u * 44100u - 16u);
}

TEST_F(PausedMixerTest, WavFilesGiveTheReasonWhyTheyAddNothing)
{
    kit::TempFolder folder;
    const std::int16_t samples[16] = {};
    const std::vector<std::uint8_t> good = kit::pcm16Wav(samples, 1, 44100);
    folder.write("good.wav", good);
    folder.write("damaged.wav", std::vector<std::uint8_t>(good.begin(), good.begin() + 30));
    folder.write("empty.wav", std::vector<std::uint8_t>{});
    const std::vector<std::int16_t> oneHertz(901, 7);
    folder.write("one-hertz.wav", kit::pcm16Wav(oneHertz, 1, 1));
    folder.makeFolder("folder.wav");
    // Past the limit by one byte; a sparse file, so the test writes nothing of it.
    {
        std::ofstream large(folder.path() / "large.wav", std::ios::binary);
        // Writing one byte at offset kMaxWavFileBytes makes the file one byte longer than the
        // limit, the smallest size that must be refused.
        large.seekp(static_cast<std::streamoff>(kMaxWavFileBytes));
        large.put('\0');
    }
    ASSERT_EQ(std::filesystem::file_size(folder.path() / "large.wav"), kMaxWavFileBytes + 1);
#ifndef _WIN32
    // A named pipe that nobody writes to: opening it for reading in the usual way would wait.
    ASSERT_EQ(mkfifo((folder.path() / "pipe.wav").c_str(), 0600), 0);
#endif

    // The path is joined to the temporary folder, so "missing.wav" is simply a name that was never
    // created.
    struct ReasonCase {
        const char* file;
        WavFileError error;
    };
    const ReasonCase cases[] = {
        {"good.wav", WavFileError::None},
        {"missing.wav", WavFileError::Missing},
        {"folder.wav", WavFileError::Unreadable},
#ifndef _WIN32
        {"pipe.wav", WavFileError::Unreadable},
#endif
        {"damaged.wav", WavFileError::Damaged},
        {"empty.wav", WavFileError::Damaged},
        {"large.wav", WavFileError::TooLarge},
        {"one-hertz.wav", WavFileError::TooLong},
    };
    for (const ReasonCase& c : cases) {
        // The variable starts with a reason other than None, so good.wav passes only if a
        // successful load writes None as well.
        WavFileError error = WavFileError::Damaged;
        const int id = loadWavSound(pathToUtf8(folder.path() / c.file), &error);
        EXPECT_EQ(error, c.error) << c.file;
        EXPECT_EQ(id >= 0, c.error == WavFileError::None) << c.file;
    }
    // Only good.wav may have added a clip, whatever the ids returned above were.
    EXPECT_EQ(mixerState().clips.size(), 1u);
}

TEST(MixerClipLimits, EveryReasonHasItsLogWords)
{
    const std::pair<WavFileError, std::string> texts[] = {
        {WavFileError::None, ""},           {WavFileError::Missing, "missing"}, {WavFileError::Unreadable, "unreadable"},
        {WavFileError::TooLarge, "too large"}, {WavFileError::Damaged, "damaged"}, {WavFileError::TooLong, "too long"},
    };
    // The expected texts are std::string, so the comparison is by content and not by address.
    for (const auto& [error, text] : texts)
        EXPECT_EQ(wavFileErrorText(error), text);
}

// ---- analysis --------------------------------------------------------------------------------------

TEST_F(PausedMixerTest, EnvelopeOfAConstantIsThatConstant)
{
    const int id = addFloatClip(constantClip(0.5f, 44100));
    // A sixtieth of a second is 735 samples, so one second splits into 60 full windows. The result
    // must be exact, without rounding error gathered over a window.
    const std::vector<float> envelope = soundLoudnessEnvelope(id, 1.0f / 60.0f);
    ASSERT_EQ(envelope.size(), 60u);
    for (float v : envelope)
        EXPECT_EQ(v, 0.5f);
}

TEST_F(PausedMixerTest, EnvelopeWindowsSplitTheClipAndTheLastMayBeShorter)
{
    const int second = addFloatClip(constantClip(0.25f, 44100));
    EXPECT_EQ(soundLoudnessEnvelope(second, 0.5f), (std::vector<float>{0.25f, 0.25f}));

    // Windows of 0.25 s are 11025 samples; the third holds the last 3000.
    std::vector<float> clip(25050, 0.5f);
    // The last part alternates between 0.25 and -0.25. Its loudness must be 0.25, whereas a plain
    // average of the signed samples would be 0.
    for (std::size_t i = 22050; i < clip.size(); ++i)
        clip[i] = (i % 2) ? 0.25f : -0.25f;
    // A single sample with its sign turned must leave the first window at 0.5, which again needs
    // the sign to be ignored.
    clip[100] = -0.5f;
    const int id = addFloatClip(clip);
    EXPECT_EQ(soundLoudnessEnvelope(id, 0.25f), (std::vector<float>{0.5f, 0.5f, 0.25f}));
    // A huge or infinite window takes in the whole clip and gives one value; converting it to a
    // sample count without a limit would overflow. At the other end a window far below one sample
    // counts as one, so there are 25050 values.
    EXPECT_EQ(soundLoudnessEnvelope(id, 1e30f).size(), 1u);
    EXPECT_EQ(soundLoudnessEnvelope(id, kInf).size(), 1u);
    EXPECT_EQ(soundLoudnessEnvelope(id, 1e-9f).size(), clip.size()) << "windows are at least one sample";
}

TEST_F(PausedMixerTest, EnvelopeIsEmptyForBadIdsAndWindows)
{
    const int id = addFloatClip(constantClip(0.5f, 100));
    EXPECT_TRUE(soundLoudnessEnvelope(id, 0.0f).empty());
    EXPECT_TRUE(soundLoudnessEnvelope(id, -1.0f).empty());
    // NaN is neither above nor below 0, so a test for "not positive" catches it, while a test for
    // "zero or less" would let it through.
    EXPECT_TRUE(soundLoudnessEnvelope(id, kNaN).empty());
    EXPECT_TRUE(soundLoudnessEnvelope(id + 1, 0.1f).empty());
    EXPECT_TRUE(soundLoudnessEnvelope(-1, 0.1f).empty());
}

// One period of a voice-like wave (a fundamental with two overtones), repeated bitwise.
std::vector<float> periodicClip(std::size_t period, std::size_t length)
{
    // One period is computed once and then copied, so samples i and i + period are equal to the
    // last bit. Evaluating the sines anew for each sample would round differently from period to
    // period, and the pitch could not be expected exactly.
    std::vector<float> one(period);
    for (std::size_t k = 0; k < period; ++k) {
        const double t = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(period);
        // The amplitudes add up to 0.8, so the wave stays within -1..1. The overtones are whole
        // multiples of the fundamental, so the sum still repeats once per period.
        one[k] = static_cast<float>(0.5 * std::sin(t) + 0.2 * std::sin(2 * t + 0.3) + 0.1 * std::sin(3 * t + 1.1));
    }
    std::vector<float> clip(length);
    for (std::size_t i = 0; i < length; ++i)
        clip[i] = one[i % period];
    return clip;
}

// The expected pitch is 44100 divided by the period: 180 samples give 245 Hz. The periods used
// divide 44100 without remainder, so the expected values are exact.
struct PitchCase {
    std::size_t period; // samples at 44100 Hz
    float hertz;
};

TEST_F(PausedMixerTest, PitchOfAPeriodRepeatedBitwiseIsFoundExactly)
{
    const PitchCase cases[] = {{180, 245.0f}, {300, 147.0f}, {140, 315.0f}, {700, 63.0f}};
    for (const PitchCase& c : cases) {
        // One second holds 245 periods of the shortest wave but one, and still 63 of the longest,
        // so each pitch repeats many times within the clip.
        const int id = addFloatClip(periodicClip(c.period, 44100));
        EXPECT_EQ(estimateSoundPitch(id), c.hertz) << "period " << c.period;
    }
}

TEST_F(PausedMixerTest, PitchIsZeroForShortSilentOrInvalidClips)
{
    // 2495 samples are one short of a single analysis frame, so there is nothing to analyse. The
    // result is 0, the same value that silence and unknown ids give, so callers have one case to
    // test for.
    EXPECT_EQ(estimateSoundPitch(addFloatClip(periodicClip(180, 2495))), 0.0f);
    // 2496 samples give one analysis frame, too few for a pitch.
    EXPECT_EQ(estimateSoundPitch(addFloatClip(periodicClip(180, 2496))), 0.0f);
    EXPECT_EQ(estimateSoundPitch(addFloatClip(constantClip(0.0f, 44100))), 0.0f);
    EXPECT_EQ(estimateSoundPitch(-1), 0.0f);
    EXPECT_EQ(estimateSoundPitch(1000), 0.0f);
}

} // namespace
} // namespace duskward
