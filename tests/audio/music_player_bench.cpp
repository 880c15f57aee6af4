// Cost of one frame of music: `MusicPlayer::update` of 16.7 ms (three 5 ms ticks) with all eight
// channels playing
// - a dense song: a note on each of the 16 tracks in every tick, so every tick releases and
//   starts notes on every channel and the 12-note limit is always reached;
// - a song at the tick limit: a section that loops back to itself without time passing, so each
//   channel's tick stops at its 10000 events (16 notes and a marker, again and again).
// The mixer runs on SDL's dummy driver with its device paused; notes are real mixer voices.
#include "audio/music_player.h"

#include "common/files.h"
#include "data/sound_catalogue.h"
#include "kit/allocation_count.h"
#include "kit/mixer_fixture.h"
#include "kit/song_writer.h"
#include "kit/temp_folder.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr float kFrameMs = 16.7f;

// Section 0 starts at the first marker and loops back to its second entry: `ticks` ticks of 16
// notes each (a delta of `delta` before the first note of a tick), then the section's end marker.
std::vector<std::uint8_t> loopingSong(int ticks, std::uint32_t delta)
{
    kit::SequenceWriter writer(200000, 2);
    writer.section(0, writer.here()).sectionMarker(0, 0);
    writer.section(1, writer.here());
    for (int tick = 0; tick < ticks; ++tick) {
        for (int track = 0; track < 16; ++track)
            writer.noteOn(track == 0 ? delta : 0, track, 48 + (tick + track) % 36);
    }
    writer.sectionMarker(0, 1);
    return kit::songFile(1, "bench", writer.chunk());
}

void runFrames(benchmark::State& state, const std::vector<std::uint8_t>& song)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return;
    }
    const std::vector<float> samples(44100, 0.25f);
    const int clip = addFloatClip(samples);
    SoundCatalogue catalogue;
    catalogue.firstInstruments[0] = {"piano", true, 26162.56f};
    const kit::TempFolder folder;
    folder.write("bench", song);
    {
        MusicPlayer music;
        music.setSampleLoader(&catalogue, [clip](const std::string&) { return clip; });
        if (!music.loadSong(pathToUtf8(folder.path()), "bench")) {
            state.SkipWithError("the song could not be read");
            closeAudio();
            return;
        }
        for (std::int32_t channel = 0; channel < kMusicPlayerChannels; ++channel)
            music.playSequence(channel, "bench", 127, 127, 0, 0);
        // Warm: the first marker's log line and the event list's growth are behind us.
        for (int i = 0; i < 10; ++i)
            music.update(kFrameMs);

        std::size_t allocations = 0;
        for (auto _ : state) {
            kit::AllocationCount count;
            music.update(kFrameMs);
            allocations += count.count();
        }
        state.counters["allocations"] = static_cast<double>(allocations);
        state.counters["voices"] = static_cast<double>(music.voices.size());
        music.stopAll();
    }
    closeAudio();
}

void BM_MusicFrameDenseSong(benchmark::State& state)
{
    runFrames(state, loopingSong(40, 1));
}
BENCHMARK(BM_MusicFrameDenseSong)->Unit(benchmark::kMicrosecond);

void BM_MusicFrameAtTheEventLimit(benchmark::State& state)
{
    runFrames(state, loopingSong(1, 0));
}
BENCHMARK(BM_MusicFrameAtTheEventLimit)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace duskward
