// Instructions per second of the script machine's dispatch loop. Each benchmark runs a looping
// script until the machine's budget stops it, so every run executes exactly 200,000 instructions;
// items per second are instructions per second. A benchmark fails when its timed loop allocated
// anything.
#include "tests/script/script_machine_fixture.h"

#include "kit/allocation_count.h"

#include <benchmark/benchmark.h>

namespace duskward::vmtest {
namespace {

using kit::ScriptAssembler;
using Build = void (*)(ScriptAssembler&);

NativeResult addArguments(ScriptContext& c, void*)
{
    c.setFrameInt(8, static_cast<std::int32_t>(static_cast<std::uint32_t>(c.frameInt(0)) +
                                               static_cast<std::uint32_t>(c.frameInt(4))));
    return NativeResult::Continue;
}

void runLoop(benchmark::State& state, Build build)
{
    ScriptAssembler a;
    const std::uint32_t block = a.block(256);
    build(a);
    Machine m;
    m.slots = {&addArguments};
    m.data = a.finish();
    const NativeTable table = m.table();

    const kit::AllocationCount allocations;
    for (auto _ : state) {
        m.context.start(m.data, block);
        m.context.run(table, 16.0f);
        benchmark::DoNotOptimize(m.shared.data());
    }
    const std::size_t allocated = allocations.count();

    if (m.context.errorText() != "too many instructions in one frame")
        state.SkipWithError("the script did not run to the budget");
    if (allocated != 0)
        state.SkipWithError("the machine allocated while running");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kScriptInstructionBudget);
    state.counters["allocations"] = static_cast<double>(allocated);
}

// The five-instruction loop that counts in shared memory.
void BM_SharedCounterLoop(benchmark::State& state)
{
    runLoop(state, [](ScriptAssembler& a) {
        a.label("loop").op(Op::LoadSharedInt, 0).pushInt(1).op(Op::Add).op(Op::StoreSharedInt, 0);
        a.opTo(Op::Jump, "loop");
    });
}
BENCHMARK(BM_SharedCounterLoop);

// Arithmetic, comparison and a conditional jump over context variables.
void BM_VariableArithmetic(benchmark::State& state)
{
    runLoop(state, [](ScriptAssembler& a) {
        a.label("loop").op(Op::LoadVarInt, 0).pushInt(1).op(Op::Add).op(Op::StoreVarInt, 0);
        a.pushInt(31).op(Op::LoadVarInt, 4).op(Op::Multiply).op(Op::LoadVarInt, 0).op(Op::BitXor);
        a.op(Op::StoreVarInt, 4).pushInt(1000).op(Op::LoadVarInt, 0).op(Op::Less);
        a.opTo(Op::JumpIfTrue, "loop").pushInt(0).op(Op::StoreVarInt, 0).opTo(Op::Jump, "loop");
    });
}
BENCHMARK(BM_VariableArithmetic);

// A native call with two arguments and a result, as compiled scripts make them.
void BM_NativeCalls(benchmark::State& state)
{
    runLoop(state, [](ScriptAssembler& a) {
        a.label("loop").op(Op::Reserve, 4).pushInt(2).pushInt(3).callNative(0).op(Op::Drop, 8);
        a.op(Op::StoreSharedInt, 0).opTo(Op::Jump, "loop");
    });
}
BENCHMARK(BM_NativeCalls);

// Text literals, copies and concatenation through 128-byte slots.
void BM_TextCopies(benchmark::State& state)
{
    runLoop(state, [](ScriptAssembler& a) {
        a.label("loop").pushText("the lamp").pushText("in the hall").op(Op::Concat);
        a.op(Op::StoreVarText, 0).op(Op::LoadVarText, 0).op(Op::StoreSharedText, 16).opTo(Op::Jump, "loop");
    });
}
BENCHMARK(BM_TextCopies);

} // namespace
} // namespace duskward::vmtest
