// The puzzle host's frame. A typical frame: entry 2 moves 50 sprites through natives 28 and 24,
// with two key handlers and four timers that set themselves again when they fire. A hostile
// frame: six contexts each loop on native 3 with an id missing from 32,767 entry rows and on
// native 52, until the machine's budget stops them; and a frame of native 2 called in a loop on
// an entry that spins. A benchmark fails when a frame allocated anything after the warm-up.
#include "tests/screens/puzzle_fixture.h"

#include "kit/allocation_count.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace duskward::puzzletest {
namespace {

kit::PuzzleWriter hostilePuzzle()
{
    kit::PuzzleWriter w;
    constexpr std::int32_t kMissing = 40000;
    const auto loop = [](ScriptAssembler& a) {
        a.label("loop");
        callNative(a, 3, {kMissing});
        callNative(a, 52, {7});
        a.opTo(Op::Jump, "loop");
    };
    // Entry 2 and five press handlers start the six loops each frame.
    w.entry(2, loop);
    for (std::int32_t k = 0; k < 5; ++k)
        w.entry(static_cast<std::uint32_t>(30 + k), loop);
    addEntry(w, 0, [](ScriptAssembler& a) {
        for (std::int32_t k = 0; k < 5; ++k)
            callNative(a, 1, {30 + k, 1});
    });
    // Rows up to the largest count; none has the missing id.
    for (std::uint32_t id = 100; id < 100 + 32767 - 7; ++id)
        w.entryRow(id, 0x7FFF);
    return w;
}

// Entry 2 calls an entry that spins until the machine's budget stops it, in a loop, so that
// native 2 runs it at once as often as a pass allows, and the copies of entry 2 that wait for it
// take the other contexts.
kit::PuzzleWriter callLoopPuzzle()
{
    kit::PuzzleWriter w;
    addEntry(w, 0, [](ScriptAssembler&) {});
    w.entry(40, [](ScriptAssembler& a) { a.label("spin").opTo(Op::Jump, "spin"); });
    w.entry(2, [](ScriptAssembler& a) {
        a.label("loop");
        callNative(a, 2, {40});
        a.opTo(Op::Jump, "loop");
    });
    return w;
}

// Runs frames of the puzzle, pressing input bit 1 every `pressEvery` frames and holding bit 2;
// `ranAsMeant` says whether the last frame did its work.
template <class Check>
void runFrames(benchmark::State& state, const kit::PuzzleWriter& writer, std::uint32_t pressEvery, Check ranAsMeant)
{
    PuzzleScript host;
    if (!host.load(writer.payload())) {
        state.SkipWithError("the puzzle did not load");
        return;
    }
    host.start(0, 0);
    std::uint32_t frame = 0;
    const auto step = [&] {
        const std::uint32_t pressed = frame % pressEvery == 0 ? 1u : 0u;
        host.soundRequests.clear(); // as the screen takes them
        host.update(pressed, pressed | 2u, 16);
        ++frame;
    };
    for (int warmUp = 0; warmUp < 8; ++warmUp)
        step();

    const kit::AllocationCount allocations;
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(host.sprites.data());
    }
    const std::size_t allocated = allocations.count();
    if (!ranAsMeant(host))
        state.SkipWithError("the frame did not do its work");
    if (allocated != 0)
        state.SkipWithError("a frame allocated");
    state.counters["allocations"] = static_cast<double>(allocated);
}

void BM_TypicalPuzzleFrame(benchmark::State& state)
{
    runFrames(state, typicalPuzzle(), 10, [](const PuzzleScript& host) {
        // Entry 2 went through every sprite and ended; the timers keep setting themselves.
        const auto& timers = host.timers;
        const bool timersRun = std::count_if(timers.begin(), timers.end(),
                                             [](const PuzzleTimer& t) { return t.remainingMs > 0; }) == 4;
        return sharedInt(host, 0) == kTypicalSpriteCount && activeContexts(host) == 0 && timersRun &&
               host.keyHandlers.size() == 2;
    });
}
BENCHMARK(BM_TypicalPuzzleFrame)->Unit(benchmark::kMicrosecond);

void BM_HostilePuzzleFrame(benchmark::State& state)
{
    runFrames(state, hostilePuzzle(), 1, [](const PuzzleScript& host) {
        // Six loops ran to the machine's budget.
        for (const PuzzleContextSlot& slot : host.contexts)
            if (slot.context->errorText() != "too many instructions in one frame")
                return false;
        return host.soundRequests.size() == kPuzzleSoundRequestLimit;
    });
}
BENCHMARK(BM_HostilePuzzleFrame)->Unit(benchmark::kMillisecond);

void BM_CallAndWaitLoopFrame(benchmark::State& state)
{
    runFrames(state, callLoopPuzzle(), 1, [](const PuzzleScript& host) { return activeContexts(host) > 0; });
}
BENCHMARK(BM_CallAndWaitLoopFrame)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace duskward::puzzletest
