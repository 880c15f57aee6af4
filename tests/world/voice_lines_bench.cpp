// Cost of saying a voice line that has been said before (SDL's dummy driver, its device paused):
// the line's kept sound found, the line before stopped and this one started, with the play log
// off. Nothing is read or decoded again, and nothing is allocated outside the mixer.
//
// The benchmark fails when a replay allocated anything (kit/allocation_count.h).
#include "audio/mixer.h"
#include "audio/voice_lines.h"
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/mixer_fixture.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"
#include "kit/voice_writer.h"
#include "world/viewer.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace duskward {
namespace {

void BM_ReplayAVoiceLine(benchmark::State& state)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    kit::TempGameFolder game;
    game.write("Xa.txt", kit::scrambleText("0,0\n0,1\n"));
    game.write("xa/Xa00.xa", kit::afsArchive(std::vector<std::vector<std::uint8_t>>{kit::adxSpeech(22050, 22050 * 20),
                                                                                     kit::adxSpeech(22050, 22050)}));
    auto viewer = std::make_unique<Viewer>();
    viewer->dataFolder = pathToUtf8(game.path());
    if (!loadVoiceIndex(viewer->voiceIndex, viewer->dataFolder)) {
        state.SkipWithError("no index");
        closeAudio();
        return;
    }
    viewer->playVoiceLine(0);
    viewer->playVoiceLine(1);
    std::size_t allocations = 0;
    bool played = true;
    VoiceLine line = 0;
    for (auto _ : state) {
        const kit::AllocationCount count;
        viewer->playVoiceLine(line);
        allocations += count.count();
        played = played && viewer->isVoicePlaying();
        line = 1 - line;
    }
    if (!played)
        state.SkipWithError("a line did not play");
    if (allocations != 0)
        state.SkipWithError("saying a line again allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    closeAudio();
}
BENCHMARK(BM_ReplayAVoiceLine);

} // namespace
} // namespace duskward
