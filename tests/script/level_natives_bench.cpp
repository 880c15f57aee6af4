// Native calls of the level scripts through the player's own table. Each benchmark runs one block
// that calls natives as compiled scripts do (a result slot reserved, the arguments pushed, the call,
// the arguments and the result dropped), unrolled, once per iteration; items per second are native
// calls per second, the instructions around each call included. A benchmark fails when its timed
// loop allocated anything, when its script did not run to its end or when a native was missing.
#include "kit/allocation_count.h"
#include "script/level_natives.h"
#include "tests/script/level_script_fixture.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace duskward::scripttest {
namespace {

struct NativeCall {
    std::uint16_t slot = 0;
    std::vector<std::int32_t> arguments;
};

constexpr std::int16_t kEntry = 50;

// `afterRun`, when given, plays the world's side after each run of the block (untimed calls
// included), as a frame does.
void runCalls(benchmark::State& state, const std::vector<NativeCall>& calls, int repeats,
              void (*afterRun)(ScriptPlayer&) = nullptr)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([&](kit::ScriptAssembler& a) {
        for (int r = 0; r < repeats; ++r)
            for (const NativeCall& call : calls) {
                callNative(a, call.slot, call.arguments, true);
                a.op(Op::Drop, 4);
            }
        a.op(Op::End);
    });
    const std::uint32_t entry = builder.block([](kit::ScriptAssembler& a) { a.op(Op::End); });
    builder.entry(kEntry, static_cast<std::int32_t>(entry));
    builder.texts({"a text"});
    // For the world's natives: creature 0 in play, object 1 shown.
    kit::FileActor inPlay;
    inPlay.startMode = 1;
    builder.rows().addActors({inPlay, {}});
    kit::FileObject shown;
    shown.flags = 0x2;
    builder.rows().addObjects({{}, shown});
    LevelData level = builder.build();
    const auto player = std::make_unique<ScriptPlayer>();
    player->attachLevel(&level, 7);
    player->progress.inventory.items = {{50, 3}};
    player->progress.timers[2] = {500, kEntry};
    ScriptContext context(kLevelScriptStackSize, player->sharedMemory);
    const NativeTable table{player->natives.data(), player->natives.size(), player.get(),
                            &ScriptPlayer::recordMissingNative};

    // One pass first: what the natives keep (the radio queue, the inventory) takes its size.
    context.start(level.payload, block);
    context.run(table, 16.0f);
    if (afterRun)
        afterRun(*player);

    const kit::AllocationCount allocations;
    for (auto _ : state) {
        context.start(level.payload, block);
        context.run(table, 16.0f);
        benchmark::DoNotOptimize(player->sharedMemory.data());
        if (afterRun)
            afterRun(*player);
    }
    const std::size_t allocated = allocations.count();

    if (context.active() || !context.errorText().empty())
        state.SkipWithError("the script did not run to its end");
    if (!player->missingNatives.empty())
        state.SkipWithError("a native was missing");
    if (allocated != 0)
        state.SkipWithError("the natives allocated");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * repeats *
                            static_cast<std::int64_t>(calls.size()));
    state.counters["allocations"] = static_cast<double>(allocated);
}

// A level script's reads of its progress: a level's lights, a timer, an item, a story bit.
void BM_ProgressReads(benchmark::State& state)
{
    runCalls(state, {{69, {5}}, {6, {2}}, {25, {0, 50}}, {179, {0, 13}}}, 1000);
}
BENCHMARK(BM_ProgressReads);

// Every native of flow, progress and requests that leaves no request behind for the world or a
// screen (no text, scene, item announcement, wait or yield), each once per round.
void BM_NativesWithoutRequests(benchmark::State& state)
{
    std::vector<NativeCall> calls;
    for (const std::uint16_t slot : {0, 29, 41, 49, 50, 54, 55, 57, 58, 83, 114, 157, 186, 188, 200, 201, 28, 30})
        calls.push_back({slot, {}});
    const std::vector<NativeCall> others = {
        {43, {0}},          {20, {1000}},          {90, {kEntry}},      {145, {kEntry, 1, 2, 3, 4, 5, 6, 7, 8}},
        {137, {0}},         {88, {kEntry, 1000}},  {89, {kEntry, 1000}}, {14, {3}},
        {15, {3}},          {6, {2}},              {7, {2}},             {155, {0, 9}},
        {69, {5}},          {67, {5}},             {34, {0}},            {35, {}},
        {70, {5, 1}},       {68, {5, 0}},          {31, {0, 9, 3}},      {32, {0, 9}},
        {180, {0, 13}},     {179, {0, 13}},        {161, {0, 1, 2}},     {162, {0}},
        {60, {0}},          {87, {0}},             {128, {0}},           {27, {}},
        {9, {0, 5, 2}},     {10, {0, 6}},          {19, {0, 103}},       {3, {1}},
        {199, {1}},         {4, {2}},              {72, {0, 3}},         {36, {0, 0, 1}},
        {92, {}},           {125, {}},             {13, {0, 50}},        {24, {0, 51}},
        {25, {0, 50}},      {165, {0, 50}},        {164, {0, 50, 3}},    {160, {0, 301}},
    };
    calls.insert(calls.end(), others.begin(), others.end());
    runCalls(state, calls, 150);
}
BENCHMARK(BM_NativesWithoutRequests);

const std::int32_t kActor0 = levelHandle(kActorHandleKind, 0);
const std::int32_t kObject1 = levelHandle(kObjectHandleKind, 1);

// A creature's handle from its index.
void BM_ActorHandle(benchmark::State& state)
{
    runCalls(state, {{65, {0}}}, 1000);
}
BENCHMARK(BM_ActorHandle);

// Whether the creature is in play.
void BM_ActorInPlay(benchmark::State& state)
{
    runCalls(state, {{196, {kActor0}}}, 1000);
}
BENCHMARK(BM_ActorInPlay);

// The creature's life.
void BM_ActorLife(benchmark::State& state)
{
    runCalls(state, {{81, {kActor0}}}, 1000);
}
BENCHMARK(BM_ActorLife);

// Whether the object is shown.
void BM_ObjectShown(benchmark::State& state)
{
    runCalls(state, {{39, {kObject1}}}, 1000);
}
BENCHMARK(BM_ObjectShown);

// The four in turn.
void BM_WorldNativesMixed(benchmark::State& state)
{
    runCalls(state, {{65, {0}}, {196, {kActor0}}, {81, {kActor0}}, {39, {kObject1}}}, 250);
}
BENCHMARK(BM_WorldNativesMixed);

// Every native of sound and music, each once per round, the names short enough to be kept in
// place. The world takes the commands they leave once per frame; here the lists are emptied after
// each run, keeping their room.
void BM_SoundAndMusicNatives(benchmark::State& state)
{
    const std::vector<NativeCall> calls = {
        {45, {3, 60, 0, 127, 127}}, {47, {2}},         {48, {}},
        {93, textWords("midi\\act_b12")}, {94, join(textWords("theme"), {100, 100, 0, 0})},
        {51, {0, 1, 0, 0}},         {53, {0, 60, 60, 0}}, {95, {0, 0, 0, 2}},
        {52, {5, 0, 0, 0}},
    };
    runCalls(state, calls, 150, [](ScriptPlayer& player) {
        player.soundCommands.clear();
        player.musicCommands.clear();
    });
}
BENCHMARK(BM_SoundAndMusicNatives);

} // namespace
} // namespace duskward::scripttest
