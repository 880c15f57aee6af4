#pragma once
// The GoogleTest fixture of the mixer tests that drive mixAudio themselves.
#include "kit/mixer_fixture.h"

#include <SDL3/SDL_error.h>
#include <gtest/gtest.h>

#include <optional>

namespace duskward {

// Audio open with its device paused, and the settings of a fresh program, for every test.
class PausedMixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        audio_.emplace();
        ASSERT_TRUE(audio_->isOpen()) << SDL_GetError();
    }
    void TearDown() override { audio_.reset(); }

private:
    std::optional<PausedAudio> audio_;
};

} // namespace duskward
