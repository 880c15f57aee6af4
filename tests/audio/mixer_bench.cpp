// Cost of the mixer's callback: 10 ms of output (441 frames) with all 32 voices playing, and with
// none (what SDL's stream costs around the mixing).
#include "audio/mixer.h"

#include "kit/allocation_count.h"
#include "kit/mixer_fixture.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

void BM_MixTenMilliseconds(benchmark::State& state)
{
    // No sound server is needed: the device is paused and the benchmark calls the callback itself.
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    std::vector<float> clip(4 * 44100);
    for (std::size_t i = 0; i < clip.size(); ++i)
        clip[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 44100.0));
    const int id = addFloatClip(clip);
    // Fractional rates, so that every sample is interpolated; all three groups.
    const auto voices = static_cast<int>(state.range(0));
    for (int v = 0; v < voices; ++v)
        playSound(id, 0.5f, static_cast<float>(v) / 31.0f, 0.61f + 0.037f * static_cast<float>(v), true,
                  static_cast<VolumeGroup>(v % 3));

    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, kMixerSampleRate};
    SDL_AudioStream* stream = SDL_CreateAudioStream(&spec, &spec);
    constexpr int kFrames = 441;
    std::vector<float> out(2 * kFrames);
    std::size_t allocations = 0;
    for (auto _ : state) {
        {
            kit::AllocationCount count;
            mixAudio(nullptr, stream, kFrames * 8, kFrames * 8);
            allocations += count.count();
        }
        // What the device does with the result: take it out of the stream.
        SDL_GetAudioStreamData(stream, out.data(), kFrames * 8);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    SDL_DestroyAudioStream(stream);
    closeAudio();
}
BENCHMARK(BM_MixTenMilliseconds)->ArgName("voices")->Arg(kMixerVoiceCount)->Arg(0);

} // namespace
} // namespace duskward
