// The settings handed to the mixer and the renderer, read back from their module state.
#include "world/settings_apply.h"

#include "audio/mixer_state.h"
#include "render/renderer_state.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace duskward {
namespace {

// Settings go in through one apply call and are read back from the state the mixer and the
// renderer keep between calls. Volumes from 0 to 127 come out as levels from 0 to 1, and video
// values arrive as they were set. That state outlives a test, so each one applies its own settings
// before reading.
TEST(SettingsApply, VolumesReachTheMixerAsLevels)
{
    struct Case {
        int effects, music, dialogue, stereo;
        float effectsLevel, musicLevel, dialogueLevel;
        StereoMode mode;
    };
    // The level is the volume over 127, held to 0 to 1: 64 gives about 0.504, 500 gives 1 and -20
    // gives 0. Stereo values below 0 count as 0 (Mono) and those above 2 as 2 (Swapped).
    const std::vector<Case> cases = {
        {127, 127, 127, 1, 1.0f, 1.0f, 1.0f, StereoMode::Stereo},
        {0, 64, 127, 0, 0.0f, 64.0f / 127.0f, 1.0f, StereoMode::Mono},
        {1, 0, 100, 2, 1.0f / 127.0f, 0.0f, 100.0f / 127.0f, StereoMode::Swapped},
        // Records made in code may hold anything; the mixer keeps its own ranges.
        {500, -20, 127, 9, 1.0f, 0.0f, 1.0f, StereoMode::Swapped},
        {127, 127, 127, -4, 1.0f, 1.0f, 1.0f, StereoMode::Mono},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.effectsVolume = c.effects;
        settings.musicVolume = c.music;
        settings.dialogueVolume = c.dialogue;
        settings.stereoMode = c.stereo;
        applyVolumeSettings(settings);
        const Mixer& mixer = mixerState();
        EXPECT_FLOAT_EQ(mixer.groupLevels[0], c.effectsLevel) << c.effects;
        EXPECT_FLOAT_EQ(mixer.groupLevels[1], c.musicLevel) << c.music;
        EXPECT_FLOAT_EQ(mixer.groupLevels[2], c.dialogueLevel) << c.dialogue;
        EXPECT_EQ(mixer.stereoMode, c.mode) << c.stereo;
    }
}

TEST(SettingsApply, VolumesReachAnOpenDevice)
{
    // The test program plays on SDL's dummy audio driver, whose thread mixes meanwhile.
    ASSERT_TRUE(openAudio());
    Settings settings;
    settings.effectsVolume = 32;
    settings.musicVolume = 0;
    settings.dialogueVolume = 96;
    settings.stereoMode = 0;
    applyVolumeSettings(settings);
    const Mixer& mixer = mixerState();
    // Copied while the device is open, because `mixer` refers to the live state and the checks
    // must not depend on what closing does to it.
    const std::array<float, 3> levels = mixer.groupLevels;
    const StereoMode mode = mixer.stereoMode;
    closeAudio();
    EXPECT_FLOAT_EQ(levels[0], 32.0f / 127.0f);
    EXPECT_FLOAT_EQ(levels[1], 0.0f);
    EXPECT_FLOAT_EQ(levels[2], 96.0f / 127.0f);
    EXPECT_EQ(mode, StereoMode::Mono);
}

TEST(SettingsApply, VideoValuesReachTheRenderer)
{
    Settings settings;
    settings.frameRateLimit = 144;
    settings.vsync = false;
    settings.resolution = 1080;
    settings.antialiasing = 2;
    settings.softShadows = false;
    settings.hdBackgrounds = false;
    applyRendererSettings(settings);
    const RendererState& state = rendererState();
    EXPECT_EQ(state.frameRateSetting, 144);
    EXPECT_FALSE(state.vsync);
    EXPECT_EQ(state.renderHeightSetting, 1080);
    EXPECT_EQ(state.multisampleCount, 2);
    EXPECT_FALSE(state.softShadows);

    // Each value checked below differs from the first round's, so a field that was not written
    // again would show. `state` is a reference and sees the new values without being fetched
    // again.
    applyRendererSettings(Settings{});
    EXPECT_EQ(state.frameRateSetting, 60);
    EXPECT_TRUE(state.vsync);
    EXPECT_EQ(state.renderHeightSetting, 0);
    EXPECT_EQ(state.multisampleCount, 4);
    EXPECT_TRUE(state.softShadows);
}

}  // namespace
}  // namespace duskward
