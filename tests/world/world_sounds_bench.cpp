// Cost of the world's sounds on the mixer (SDL's dummy driver, its device paused): a sound placed
// in the scene of a ready view (projection, levels, the play and the stop), the world frame's
// sounds with 16 script sounds to play (each key's sound stopped and replayed), and with none.
//
// A benchmark fails when what it times allocated anything where nothing may be allocated
// (kit/allocation_count.h).
#include "audio/mixer.h"
#include "kit/allocation_count.h"
#include "kit/camera_writer.h"
#include "kit/mixer_fixture.h"
#include "level_folder_fixture.h"
#include "world/viewer.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

namespace duskward {
namespace {

constexpr int kCommandsPerFrame = 16;

// A Viewer with the room's camera ready and a clip of a second, or none when audio cannot open.
std::unique_ptr<Viewer> readyViewer(benchmark::State& state, std::int32_t& clip)
{
    SDL_setenv_unsafe("SDL_AUDIO_DRIVER", "dummy", 0);
    if (!openPausedAudio()) {
        state.SkipWithError("audio could not be opened");
        return nullptr;
    }
    auto viewer = std::make_unique<Viewer>();
    if (!readCameraViewBytes(kit::cameraFile(leveltest::floorCamera()), viewer->cameraView)) {
        state.SkipWithError("the camera could not be read");
        closeAudio();
        return nullptr;
    }
    viewer->cameraViewReady = true;
    const std::vector<float> samples(44100, 0.25f);
    clip = addFloatClip(samples);
    return viewer;
}

void BM_PlaySoundAtInAReadyView(benchmark::State& state)
{
    std::int32_t clip = -1;
    const std::unique_ptr<Viewer> viewer = readyViewer(state, clip);
    if (!viewer)
        return;
    // To the left and near, ahead and far, behind: each way through the levels.
    const std::array<std::array<float, 3>, 4> places = {{
        {-50.0f, 200.0f, 100.0f}, {300.0f, 950.0f, 40.0f}, {0.0f, 4000.0f, 100.0f}, {20.0f, -300.0f, 0.0f}}};
    std::size_t next = 0;
    std::size_t allocations = 0;
    bool played = true;
    for (auto _ : state) {
        const kit::AllocationCount count;
        const SoundHandle handle = viewer->playSoundAt(clip, places[next], 60, 0, false);
        stopSound(handle);
        allocations += count.count();
        played = played && handle >= 0;
        next = (next + 1) % places.size();
    }
    if (!played)
        state.SkipWithError("a sound did not start");
    if (allocations != 0)
        state.SkipWithError("placing a sound allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    closeAudio();
}
BENCHMARK(BM_PlaySoundAtInAReadyView);

// The scripts leave their commands between frames: the list is filled outside the timed part.
void BM_UpdateSoundsWithSixteenCommands(benchmark::State& state)
{
    std::int32_t clip = -1;
    const std::unique_ptr<Viewer> viewer = readyViewer(state, clip);
    if (!viewer)
        return;
    viewer->levelSounds = {clip, clip, clip, clip};
    std::vector<SoundCommand> commands;
    for (std::int32_t key = 0; key < kCommandsPerFrame; ++key)
        commands.push_back({SoundCommand::Play, key, key % 4, 48 + key, 127 - 4 * key, 8 * key});
    for (auto _ : state) {
        state.PauseTiming();
        viewer->scripts.soundCommands = commands;
        state.ResumeTiming();
        viewer->updateSounds();
    }
    std::int32_t playing = 0;
    for (const auto& [key, handle] : viewer->levelSoundMap)
        playing += isSoundPlaying(handle) ? 1 : 0;
    if (playing != kCommandsPerFrame)
        state.SkipWithError("not every key's sound plays");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kCommandsPerFrame);
    closeAudio();
}
BENCHMARK(BM_UpdateSoundsWithSixteenCommands);

void BM_UpdateSoundsWithoutCommands(benchmark::State& state)
{
    std::int32_t clip = -1;
    const std::unique_ptr<Viewer> viewer = readyViewer(state, clip);
    if (!viewer)
        return;
    // The keys hold sounds from an earlier frame.
    viewer->levelSounds = {clip};
    for (std::int32_t key = 0; key < kCommandsPerFrame; ++key)
        viewer->scripts.soundCommands.push_back({SoundCommand::Play, key, 0, 60, 127, 127});
    viewer->updateSounds();
    std::size_t allocations = 0;
    for (auto _ : state) {
        const kit::AllocationCount count;
        viewer->updateSounds();
        allocations += count.count();
    }
    if (allocations != 0)
        state.SkipWithError("a frame without commands allocated");
    state.counters["allocations"] = static_cast<double>(allocations);
    closeAudio();
}
BENCHMARK(BM_UpdateSoundsWithoutCommands);

} // namespace
} // namespace duskward
