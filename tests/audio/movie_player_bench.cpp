// Cost of one shown picture of a movie: `takeMovieFrame` stepped by 1/30 s through a 640 x 480
// mpeg4 movie at 30 pictures per second with 16-bit PCM stereo sound at 22050 Hz, so that every
// call decodes, converts and hands out one picture and resamples its sound into the mixer's movie
// stream. The movie is written by the ffmpeg tool when the benchmark starts and opened again when
// it ends (the opening is not timed). The mixer runs on SDL's dummy driver.
#include "audio/movie_player.h"

#include "audio/mixer.h"
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/movie_writer.h"
#include "kit/temp_folder.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 30;
constexpr double kSeconds = 4.0;

void BM_MovieFramePatternMpeg4WithPcm(benchmark::State& state)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    const kit::TempFolder folder;
    const auto movie = folder.path() / "bench.bik";
    if (!kit::writePatternMovie(movie, "mpeg4", kWidth, kHeight, kFps, kSeconds,
                                kit::steadySound(2, 22050, kSeconds, 0.25))) {
        state.SkipWithError("the ffmpeg tool could not write the movie");
        return;
    }
    if (!openAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    const std::string path = pathToUtf8(movie);
    if (!openMovie(path)) {
        state.SkipWithError("the movie could not be opened");
        closeAudio();
        return;
    }

    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t step = 0; // now = step / 30 s, computed as the pictures' times are
    std::size_t allocations = 0;
    std::int64_t pictures = 0;
    for (auto _ : state) {
        {
            kit::AllocationCount count;
            if (takeMovieFrame(static_cast<double>(step) * 1000.0 / kFps, width, height, pixels))
                ++pictures;
            allocations += count.count();
        }
        ++step;
        if (isMovieFinished()) {
            state.PauseTiming();
            openMovie(path);
            step = 0;
            state.ResumeTiming();
        }
    }
    closeMovie();
    closeAudio();
    state.SetItemsProcessed(pictures);
    state.counters["pictures per call"] = static_cast<double>(pictures) / static_cast<double>(state.iterations());
    state.counters["allocations per call"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MovieFramePatternMpeg4WithPcm)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward
