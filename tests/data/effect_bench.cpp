// Cost of one frame of a full particle effect: 4096 particles and 32 tracks of every kind, 8 keys
// each, advanced by a 16 ms frame. Items per second are particle advances per second. A benchmark
// fails when its timed loop allocated anything.
#include "data/effect.h"

#include "common/game_random.h"
#include "kit/allocation_count.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

namespace duskward {
namespace {

constexpr std::int32_t kParticles = 4096;
constexpr std::int32_t kTracks = 32;
constexpr std::int32_t kKeysPerTrack = 8;
constexpr std::int32_t kFrameMs = 16;

std::shared_ptr<const EffectDefinition> fullEffect(std::int32_t life)
{
    EffectDefinition d;
    d.particleCount = kParticles;
    d.particleLife = life;
    d.emissionPeriod = 1;
    d.emissionDuration = std::numeric_limits<std::int32_t>::max();
    d.expires = true;
    d.randomStartAngle = true;
    d.startValue = 256.0f;
    d.sprite = SharedImage(RgbaImage{64, 64, std::vector<std::uint32_t>(64 * 64, 0xFFFFFFFFu)});
    for (std::int32_t t = 0; t < kTracks; ++t) {
        EffectTrack track{t % 12, {}};
        for (std::int32_t k = 0; k < kKeysPerTrack; ++k) {
            const auto v = static_cast<float>((k * 7 + t) % 11) - 3.0f;
            track.keys.push_back({{v * 0.01f, v * 0.02f, 8.0f - v}, k * 500 + t});
        }
        d.tracks.push_back(std::move(track));
    }
    return std::make_shared<const EffectDefinition>(std::move(d));
}

void finishFrames(benchmark::State& state, std::size_t allocated)
{
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
}

// Every particle alive and no emission: the advance of 4096 particles through 32 tracks.
void BM_AdvanceFullPool(benchmark::State& state)
{
    seedGameRand(1);
    EffectInstance e(fullEffect(std::numeric_limits<std::int32_t>::max()));
    e.emittedTime = 0;
    e.update(kParticles); // one particle per ms: the whole pool, at ages 1 .. 4096
    e.emittedTime = e.definition()->emissionDuration;
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        e.update(kFrameMs);
        benchmark::DoNotOptimize(e.particles().data());
    }
    finishFrames(state, allocations.count());
}
BENCHMARK(BM_AdvanceFullPool);

// A pool kept full by emission: particles live 4 s, 16 are emitted and 16 retire each frame, each
// emission searching the pool from the start.
void BM_AdvanceAndEmit(benchmark::State& state)
{
    seedGameRand(1);
    EffectInstance e(fullEffect(kParticles));
    for (std::int32_t ms = 0; ms < 2 * kParticles; ms += kFrameMs) {
        e.emittedTime = 0;
        e.update(kFrameMs);
    }
    const kit::AllocationCount allocations;
    for (auto _ : state) {
        e.emittedTime = 0;
        e.update(kFrameMs);
        benchmark::DoNotOptimize(e.particles().data());
    }
    finishFrames(state, allocations.count());
}
BENCHMARK(BM_AdvanceAndEmit);

} // namespace
} // namespace duskward
