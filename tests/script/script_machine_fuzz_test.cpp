// A million hostile blocks through the script machine: random bytes, random instruction streams
// and mutations of valid programs, on level-script and puzzle-script stacks. Built with the
// sanitizers, any access outside a context's stack, its shared memory or its script data, and any
// undefined arithmetic, ends the test program; a block that loops is cut off by a step limit (or,
// for the blocks given whole runs, by the machine's own budget), so nothing hangs.
//
// The blocks are split into shards, one CTest test each, so that they run in parallel. Each shard
// is fixed by its seed.
#include "tests/script/script_machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>

namespace duskward::vmtest {
namespace {

using kit::ScriptAssembler;

constexpr int kShards = 8;
constexpr int kBlocksPerShard = 125'000; // 1,000,000 in all
constexpr int kFrames = 3;               // frames a block gets
constexpr int kStepsPerFrame = 200;      // steps a frame gets, unless it is a whole run
constexpr int kWholeRunEvery = 2048;     // these blocks get whole runs under the real budget

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    bool oneIn(std::uint32_t n) { return below(n) == 0; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

private:
    std::uint64_t state_;
};

// The host of the fuzzed contexts: natives that read and write the frame anywhere, yield, retry,
// stop, and start a second context on the same block.
struct FuzzHost {
    Random* random = nullptr;
    ScriptContext* spare = nullptr;
    std::span<const std::uint8_t> data;
    std::uint64_t position = 0;
    std::uint64_t fallbacks = 0;

    int anyOffset()
    {
        switch (random->below(4)) {
        case 0: return static_cast<int>(random->below(16)) * 4;
        case 1: return static_cast<int>(random->below(5000));
        case 2: return -static_cast<int>(random->below(200));
        default: return static_cast<int>(random->next());
        }
    }

    static FuzzHost& of(void* user) { return *static_cast<FuzzHost*>(user); }

    static NativeResult probe(ScriptContext& c, void* user)
    {
        FuzzHost& host = of(user);
        const std::uint32_t sum = static_cast<std::uint32_t>(c.frameInt(host.anyOffset())) +
                                  static_cast<std::uint32_t>(c.frameText(host.anyOffset()).size()) +
                                  static_cast<std::uint32_t>(c.argument(static_cast<int>(host.random->below(20)) - 2));
        c.setFrameInt(host.anyOffset(), static_cast<std::int32_t>(sum));
        return NativeResult::Continue;
    }
    static NativeResult yield(ScriptContext&, void*) { return NativeResult::Yield; }
    static NativeResult retryTwice(ScriptContext& c, void*)
    {
        return c.waitCount() < 2 ? NativeResult::Retry : NativeResult::Continue;
    }
    static NativeResult stop(ScriptContext&, void*) { return NativeResult::Stop; }
    static NativeResult startSpare(ScriptContext& c, void* user)
    {
        FuzzHost& host = of(user);
        if (host.spare == &c || !host.spare->start(host.data, host.position))
            return NativeResult::Continue;
        const NativeTable table = host.table();
        for (int i = 0; i < 16 && host.spare->step(table); ++i) {
        }
        return NativeResult::Continue;
    }
    static NativeResult anyResult(ScriptContext&, void* user)
    {
        return static_cast<NativeResult>(of(user).random->below(4));
    }
    static void fallback(int, void* user) { ++of(user).fallbacks; }

    static constexpr NativeFunction kSlots[] = {&probe, &yield, &retryTwice, &stop, nullptr,
                                                &startSpare, &anyResult, nullptr};
    NativeTable table() { return {kSlots, std::size(kSlots), this, &fallback}; }
};

// Valid programs whose mutations start the third kind of block; each is one block at position 4.
std::vector<std::vector<std::uint8_t>> corpus()
{
    std::vector<std::vector<std::uint8_t>> programs;
    auto add = [&](auto build) {
        ScriptAssembler a;
        a.block(16);
        build(a);
        programs.push_back(a.finish());
    };
    add([](ScriptAssembler& a) {
        a.label("loop").op(Op::LoadSharedInt, 0).pushInt(1).op(Op::Add).op(Op::StoreSharedInt, 0);
        a.opTo(Op::Jump, "loop");
    });
    add([](ScriptAssembler& a) {
        a.op(Op::Reserve, 4).pushInt(3).pushText("door").callNative(0).op(Op::Drop, 132);
        a.op(Op::StoreVarInt, 4).callNative(2).callNative(1).callNative(6).callNative(9).op(Op::End);
    });
    add([](ScriptAssembler& a) {
        a.pushText("left").pushText("right").op(Op::Concat).op(Op::StoreSharedText, 10);
        a.op(Op::LoadSharedText, 10).op(Op::LoadSharedText, 10).op(Op::TextEqual).op(Op::StoreVarInt, 0);
        a.pushText("a").op(Op::StoreVarText, 8).op(Op::LoadVarText, 8).op(Op::SetFrame).op(Op::LoadFrameText, 0);
        a.op(Op::StoreFrameText, 0).op(Op::Drop, 128).op(Op::End);
    });
    add([](ScriptAssembler& a) {
        a.pushInt(7).opTo(Op::Call, "sub").op(Op::Drop, 4).op(Op::End);
        a.label("sub").op(Op::PushFrame).op(Op::SetFrame).op(Op::LoadFrameInt, 8).pushInt(3).op(Op::Modulo);
        a.op(Op::StoreFrameInt, 8).op(Op::PopFrame).callNative(5).op(Op::Return);
    });
    add([](ScriptAssembler& a) {
        a.pushInt(1).op(Op::StoreSharedBit, 40, 3).op(Op::LoadSharedBit, 40, 35).op(Op::Not).op(Op::Negate);
        a.pushInt(-2147483647 - 1).op(Op::Divide).op(Op::ClearTop, 4).op(Op::LoadVarInt, 12);
        a.opTo(Op::JumpIfFalse, "out").callNative(3).label("out").op(Op::End);
    });
    return programs;
}

constexpr std::uint8_t kKnownOpcodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                          30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 59,
                                          60, 61, 62, 63, 64, 65, 66, 67, 68, 69};

// A 16-bit operand near the places where checks decide.
std::uint16_t anyWord(Random& r, std::uint32_t codeSize)
{
    switch (r.below(6)) {
    case 0: return static_cast<std::uint16_t>(r.below(64));
    case 1: return static_cast<std::uint16_t>(kLevelScriptStackSize - 8 + r.below(16));
    case 2: return static_cast<std::uint16_t>(kPuzzleScriptStackSize - 8 + r.below(16));
    case 3: return static_cast<std::uint16_t>(1016 + r.below(40)); // the shared memories' ends
    case 4: return static_cast<std::uint16_t>(r.below(codeSize + 4));
    default: return static_cast<std::uint16_t>(r.next());
    }
}

// Random instructions with operands of the right widths.
void instructionStream(Random& r, std::vector<std::uint8_t>& code)
{
    const std::uint32_t count = 1 + r.below(40);
    const std::uint32_t codeSize = count * 3;
    // Half of the streams first push some values, so that operations have operands to take.
    const std::uint32_t pushes = r.oneIn(2) ? r.below(9) : 0;
    for (std::uint32_t i = 0; i < pushes; ++i)
        code.insert(code.end(), {4, r.byte(), static_cast<std::uint8_t>(r.below(3)), 0, 0});
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t op = r.oneIn(20) ? r.byte() : kKnownOpcodes[r.below(std::size(kKnownOpcodes))];
        code.push_back(op);
        switch (op) {
        case 4: {
            const std::uint32_t v = r.oneIn(2) ? r.below(8) - 2u : static_cast<std::uint32_t>(r.next());
            for (int k = 0; k < 4; ++k)
                code.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            break;
        }
        case 18: // mostly the host's slots, sometimes past them
            code.push_back(static_cast<std::uint8_t>(r.oneIn(8) ? r.byte() : r.below(10)));
            code.push_back(0);
            break;
        case 62:
        case 65: {
            const std::uint16_t w = anyWord(r, codeSize);
            code.insert(code.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8), r.byte()});
            break;
        }
        case 1: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 15: case 16:
        case 17: case 21: case 22: case 23: case 42: case 61: case 63: case 64: case 66: {
            const std::uint16_t w = anyWord(r, codeSize);
            code.insert(code.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)});
            break;
        }
        default: break;
        }
    }
}

struct Outcomes {
    std::map<std::string, std::uint64_t> errors;
    std::uint64_t started = 0;
    std::uint64_t steps = 0;
};

// Builds one hostile block into `bytes`; returns its position.
std::uint64_t buildBlock(Random& r, const std::vector<std::vector<std::uint8_t>>& programs, bool wholeRun,
                         std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    const int kind = wholeRun ? 2 : static_cast<int>(r.below(3));
    if (kind == 2) {
        bytes = programs[wholeRun ? 0 : r.below(static_cast<std::uint32_t>(programs.size()))];
        const std::uint32_t flips = 1 + r.below(4);
        for (std::uint32_t i = 0; i < flips; ++i)
            bytes[4 + 12 + r.below(static_cast<std::uint32_t>(bytes.size() - 16))] = r.byte();
        if (r.oneIn(8))
            bytes.resize(4 + r.below(static_cast<std::uint32_t>(bytes.size() - 3)));
        if (r.oneIn(16) && bytes.size() >= 16)
            bytes[4 + r.below(12)] = r.byte();
        return 4;
    }
    const std::uint32_t lead = 1 + r.below(8);
    for (std::uint32_t i = 0; i < lead; ++i)
        bytes.push_back(r.byte());
    const std::uint32_t tag = r.oneIn(64) ? static_cast<std::uint32_t>(r.next()) : 2u;
    const std::uint16_t locals = r.oneIn(32) ? static_cast<std::uint16_t>(r.next())
                                             : static_cast<std::uint16_t>(r.below(65));
    const std::uint16_t startWord = r.oneIn(64) ? 0 : static_cast<std::uint16_t>(1 + r.below(100));
    for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<std::uint8_t>(tag >> (8 * k)));
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(locals), static_cast<std::uint8_t>(locals >> 8),
                               static_cast<std::uint8_t>(startWord), static_cast<std::uint8_t>(startWord >> 8),
                               r.byte(), r.byte(), r.byte(), r.byte()});
    if (kind == 0) {
        const std::uint32_t size = r.below(65);
        for (std::uint32_t i = 0; i < size; ++i)
            bytes.push_back(r.byte());
    } else {
        instructionStream(r, bytes);
    }
    if (r.oneIn(16))
        bytes.resize(r.below(static_cast<std::uint32_t>(bytes.size()) + 1));
    return r.oneIn(256) ? r.below(4) : lead;
}

void runBlock(Random& r, FuzzHost& host, ScriptContext& context, std::span<const std::uint8_t> data,
              std::uint64_t position, bool wholeRun, Outcomes& outcomes)
{
    std::array<std::int32_t, 20> arguments{};
    for (std::int32_t& a : arguments)
        a = static_cast<std::int32_t>(r.next());
    host.data = data;
    host.position = position;
    if (!context.start(data, position, std::span(arguments).first(r.below(21)))) {
        EXPECT_FALSE(context.active());
        return;
    }
    ++outcomes.started;
    const NativeTable table = host.table();
    for (int frame = 0; frame < kFrames && context.active(); ++frame) {
        if (wholeRun) {
            context.run(table, static_cast<float>(r.below(100)));
            continue;
        }
        for (int i = 0; i < kStepsPerFrame; ++i) {
            ++outcomes.steps;
            if (!context.step(table))
                break;
        }
    }
    ASSERT_LE(context.sp(), context.stackSize());
    if (!context.active())
        ++outcomes.errors[std::string(context.errorText())];
    host.spare->start({}, 0); // the spare must not keep this block's data
}

class ScriptMachineFuzz : public ::testing::TestWithParam<int> {};

TEST_P(ScriptMachineFuzz, HostileBlocksStayInsideTheirMemory)
{
    Random random(0x5EED0000u + static_cast<std::uint64_t>(GetParam()));
    // Level-script and puzzle-script contexts, each with a spare that natives start.
    std::vector<std::uint8_t> levelShared(1048, 0);
    std::vector<std::uint8_t> puzzleShared(1024, 0);
    ScriptContext level(kLevelScriptStackSize, levelShared);
    ScriptContext levelSpare(kLevelScriptStackSize, levelShared);
    ScriptContext puzzle(kPuzzleScriptStackSize, puzzleShared);
    ScriptContext puzzleSpare(kPuzzleScriptStackSize, puzzleShared);
    const std::vector<std::vector<std::uint8_t>> programs = corpus();

    FuzzHost host;
    host.random = &random;
    Outcomes outcomes;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < kBlocksPerShard; ++i) {
        const bool wholeRun = i % kWholeRunEvery == kWholeRunEvery - 1;
        const std::uint64_t position = buildBlock(random, programs, wholeRun, bytes);
        // An allocation of exactly the block's size, so that a read past its end is caught.
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        const bool onLevelStack = i % 2 == 0;
        host.spare = onLevelStack ? &levelSpare : &puzzleSpare;
        runBlock(random, host, onLevelStack ? level : puzzle, data, position, wholeRun, outcomes);
        if (::testing::Test::HasFatalFailure())
            return;
    }

    // The blocks reach every way a context can end.
    for (const char* text : {"", "stack full", "stack empty", "code beyond its block", "text beyond its block",
                             "variable out of its memory", "text out of its memory", "division by zero",
                             "unknown instruction", "too many instructions in one frame"})
        EXPECT_GT(outcomes.errors[text], 0u) << '"' << text << '"';
    EXPECT_GT(outcomes.started, static_cast<std::uint64_t>(kBlocksPerShard) / 2);
    EXPECT_GT(host.fallbacks, 0u);
    std::string summary = "started " + std::to_string(outcomes.started) + ", steps " + std::to_string(outcomes.steps);
    for (const auto& [text, count] : outcomes.errors)
        summary += ", \"" + text + "\" " + std::to_string(count);
    RecordProperty("outcomes", summary);
}

INSTANTIATE_TEST_SUITE_P(Shards, ScriptMachineFuzz, ::testing::Range(0, kShards));

} // namespace
} // namespace duskward::vmtest
