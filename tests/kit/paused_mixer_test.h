#pragma once
// The GoogleTest fixture of the mixer tests that drive mixAudio themselves.
#include "kit/mixer_fixture.h"

#include <SDL3/SDL_error.h>
#include <gtest/gtest.h>

namespace duskward {

// Audio open with its device paused, and the settings of a fresh program, for every test.
class PausedMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetMixerSettings();
        ASSERT_TRUE(openPausedAudio()) << SDL_GetError();
    }
    void TearDown() override
    {
        closeAudio();
        resetMixerSettings();
    }
};

} // namespace duskward
