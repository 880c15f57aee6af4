// Cost of a voice line's first play below the world: its entry read from the archive, decoded
// and converted into a mixer clip, for a line of 20 seconds at 22050 Hz, as it happens inside a
// frame; the same without the mixer's conversion; and the decoder alone, which reuses its output
// and allocates nothing.
#include "audio/voice_lines.h"

#include "audio/mixer.h"
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/mixer_fixture.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"
#include "kit/voice_writer.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kRate = 22050;
constexpr std::uint32_t kTwentySeconds = 20 * kRate;

// A game folder whose line 0 is a line of 20 seconds, and its index.
struct TwentySecondLine {
    kit::TempGameFolder game;
    VoiceIndex index;

    TwentySecondLine()
    {
        game.write("Xa.txt", kit::scrambleText("0,0\n"));
        game.write("xa/Xa00.xa",
                   kit::afsArchive(std::vector<std::vector<std::uint8_t>>{kit::adxSpeech(kRate, kTwentySeconds)}));
        loadVoiceIndex(index, pathToUtf8(game.path()));
    }
};

// Reads and decodes the line each time, and with `toMixer` makes it a clip as its first play does.
void readTheLine(benchmark::State& state, bool toMixer)
{
    const TwentySecondLine line;
    std::vector<std::int16_t> samples;
    for (auto _ : state) {
        int rate = 0;
        if (!readVoiceFromArchive(line.index, 0, samples, rate)) {
            state.SkipWithError("the line did not read");
            break;
        }
        if (toMixer)
            benchmark::DoNotOptimize(addPcm16Sound(samples.data(), static_cast<int>(samples.size()), rate));
        benchmark::DoNotOptimize(samples.data());
    }
}

void BM_FirstPlayOfATwentySecondLine(benchmark::State& state)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    readTheLine(state, true);
    closeAudio();
}
// Each play adds a clip of 3.5 MB to the mixer's table, which only grows: a fixed count of plays.
BENCHMARK(BM_FirstPlayOfATwentySecondLine)->Iterations(40)->Unit(benchmark::kMillisecond);

// The part of the first play before the mixer: the entry read and decoded.
void BM_ReadATwentySecondLine(benchmark::State& state)
{
    readTheLine(state, false);
}
BENCHMARK(BM_ReadATwentySecondLine)->Unit(benchmark::kMillisecond);

void BM_DecodeATwentySecondLine(benchmark::State& state)
{
    const auto stream = kit::adxSpeech(kRate, kTwentySeconds);
    std::vector<std::int16_t> samples;
    int rate = 0;
    decodeAdx(stream, samples, rate);
    std::size_t allocations = 0;
    for (auto _ : state) {
        kit::AllocationCount count;
        decodeAdx(stream, samples, rate);
        allocations += count.count();
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kTwentySeconds);
}
BENCHMARK(BM_DecodeATwentySecondLine)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
