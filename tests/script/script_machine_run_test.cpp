// Starting a script context, running it frame by frame, natives and their waits, the frame
// helpers and the instruction budget.
#include "tests/script/script_machine_fixture.h"

#include <gtest/gtest.h>

#include <numeric>
#include <ostream>

namespace duskward::vmtest {
namespace {

using kit::ScriptAssembler;

// ---------------------------------------------------------------------------------------------
// Start

struct BadStart {
    // Doubles as the suffix of the generated test name, so it must be unique and made of letters
    // and digits.
    const char* name;
    std::uint32_t stackSize;
    // May equal the stack size but not exceed it; one byte more is refused.
    std::uint16_t localSize;
    // Zero is refused, while 1 and 0x8000 are accepted elsewhere in these tests.
    std::uint16_t startWord;
    // A start is accepted with 2 here; the table tries 3 as the wrong value.
    std::uint32_t tag;
    bool atPositionZero;
    // Leaves 11 bytes of the 12-byte block header, one too few.
    bool cutHeader;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadStart. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadStart& c, std::ostream* os)
{
    *os << c.name;
}

class ScriptStartRefusal : public ::testing::TestWithParam<BadStart> {};

// Puts a good script in progress first, then attempts the bad start on the same context. That
// shows both that the bad block is refused and that the refusal stops what was running, instead of
// letting the old script carry on.
TEST_P(ScriptStartRefusal, LeavesTheContextIdle)
{
    const BadStart& c = GetParam();
    ScriptAssembler a(c.atPositionZero ? 0 : 4);
    const std::uint32_t block = a.block(c.localSize, c.startWord, c.tag);
    a.op(Op::End);
    std::vector<std::uint8_t> data = a.finish();
    if (c.cutHeader)
        data.resize(block + 11);

    Machine m(c.stackSize);
    // A running context is stopped by a refused start too.
    ScriptAssembler good;
    const std::uint32_t goodBlock = good.block();
    // An endless loop, so the context cannot become idle by reaching an End. Its Nop takes one
    // byte, which is why a single step leaves pc at 1.
    good.op(Op::Nop).op(Op::Jump, 0);
    ASSERT_TRUE(m.start(good.finish(), goodBlock));
    ASSERT_TRUE(m.context.step(m.table()));
    ASSERT_EQ(m.context.pc(), 1u);

    EXPECT_FALSE(m.start(data, block));
    EXPECT_FALSE(m.context.active());
    // If the old script were still live, this run would move pc or set an error; pc staying at 1
    // below proves that neither the run nor the step executed anything.
    m.run();
    EXPECT_FALSE(m.context.step(m.table()));
    EXPECT_EQ(m.context.pc(), 1u) << "an idle context does not step";
}

// Each row breaks one rule and keeps the other values valid, so a refusal can be traced to that
// rule. The last two rows exceed their stack by one byte, 2561 against 2560 and 4097 against 4096,
// to show that the limit follows the context's own stack size.
const BadStart kBadStarts[] = {
    {"PositionZero", 2560, 0, 1, 2, true, false},
    {"HeaderCutShort", 2560, 0, 1, 2, false, true},
    {"TagNotTwo", 2560, 0, 1, 3, false, false},
    {"StartWordZero", 2560, 0, 0, 2, false, false},
    {"LocalsLargerThanALevelStack", 2560, 2561, 1, 2, false, false},
    {"LocalsLargerThanAPuzzleStack", 4096, 4097, 1, 2, false, false},
};

INSTANTIATE_TEST_SUITE_P(Refusals, ScriptStartRefusal, ::testing::ValuesIn(kBadStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// The accepting side of the refusal table: locals of 2560 bytes exactly fill the default 2560-byte
// stack, and a start word with just its top bit set still counts as nonzero.
TEST(ScriptStart, AcceptsLocalsFillingTheWholeStack)
{
    ScriptAssembler a;
    const std::uint32_t block = a.block(2560, 0x8000);
    a.op(Op::End);
    Machine m;
    EXPECT_TRUE(m.start(a.finish(), block));
    EXPECT_TRUE(m.context.active());
    EXPECT_EQ(m.context.localSize(), 2560u);
}

// The block is a complete header with no code behind it. The start checks the header alone, so it
// succeeds, and the missing code is noticed when the first instruction is fetched.
TEST(ScriptStart, AHeaderEndingTheDataStartsAndThenRunsOffIt)
{
    Machine m;
    ASSERT_TRUE(m.startProgram([](ScriptAssembler&) {}));
    m.run();
    EXPECT_EQ(m.context.errorText(), "code beyond its block");
}

// The arguments are 100 to 119. The first sixteen, 100 to 115, are kept and the rest dropped
// without refusing the start. Reading index 16 or -1 gives 0 rather than an error.
TEST(ScriptStart, KeepsSixteenOfTwentyArguments)
{
    ScriptAssembler a;
    const std::uint32_t block = a.block();
    a.op(Op::End);
    std::vector<std::int32_t> arguments(20);
    std::iota(arguments.begin(), arguments.end(), 100);
    Machine m;
    ASSERT_TRUE(m.start(a.finish(), block, arguments));
    EXPECT_EQ(m.context.argumentCount(), 16u);
    EXPECT_EQ(m.context.argument(0), 100);
    EXPECT_EQ(m.context.argument(15), 115);
    EXPECT_EQ(m.context.argument(16), 0);
    EXPECT_EQ(m.context.argument(-1), 0);
}

TEST(ScriptStart, ResetsTheMachineAndZeroesOnlyTheContextVariables)
{
    // A first script fills the whole stack with 0x55 bytes through its variables, then fails.
    ScriptAssembler a;
    const std::uint32_t fill = a.block(0);
    // Each pass pushes four 0x55 bytes at the top of the stack and pops them into the variable at
    // this offset, so 640 passes cover all 2560 bytes. The block declares no locals, which shows
    // that variable stores are not limited to the declared size.
    for (std::uint16_t at = 0; at < 2560; at += 4)
        a.pushInt(0x55555555).op(Op::StoreVarInt, at);
    // Leaves sp and frame away from their starting values before failing: Reserve moves sp to
    // 2460, SetFrame copies that to the frame, and dropping 200 would pass the stack's end at
    // 2560, giving the error checked below.
    a.op(Op::Reserve, 100).op(Op::SetFrame).op(Op::Drop, 200);
    const std::uint32_t second = a.block(12);
    a.op(Op::End);
    Machine m;
    ASSERT_TRUE(m.start(a.finish(), fill, {1, 2}));
    m.run();
    ASSERT_EQ(m.context.errorText(), "stack empty");

    // Goes to the context directly with the data already loaded and passes no arguments, so the
    // two arguments of the first start have to disappear.
    ASSERT_TRUE(m.context.start(m.data, second));
    EXPECT_TRUE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.context.sp(), 2560u);
    EXPECT_EQ(m.context.frame(), 2560u);
    EXPECT_EQ(m.context.pc(), 0u);
    EXPECT_EQ(m.context.codeStart(), second + 12u);
    EXPECT_EQ(m.context.waitCount(), 0);
    EXPECT_EQ(m.context.elapsed(), 0.0f);
    EXPECT_EQ(m.context.argumentCount(), 0u);
    EXPECT_EQ(m.context.localSize(), 12u);
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(m.context.stack()[i], 0) << i;
    // The second block declares 12 bytes of locals, so zeroing stops there. A script therefore
    // can't count on the rest of the stack being zero after an earlier script has used it.
    for (std::size_t i = 12; i < 2560; ++i)
        ASSERT_EQ(m.context.stack()[i], 0x55) << i;
}

TEST(ScriptStart, EndLeavesNoErrorAndTheStackAsItWas)
{
    Machine m;
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(31).op(Op::End);
    }));
    m.run();
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.topInts(1), std::vector<std::int32_t>{31});
}

// The second run finds an idle context and must not clear the text, so a host can still read the
// reason for a stop in later frames. A successful start clears it.
TEST(ScriptStart, AnErrorTextStaysUntilTheNextStart)
{
    Machine m;
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.op(Op::Add);
    }));
    m.run();
    m.run();
    EXPECT_EQ(m.context.errorText(), "stack empty");
    ASSERT_TRUE(m.context.start(m.data, 4)); // the same block again
    EXPECT_EQ(m.context.errorText(), "");
}

// Each context has its own stack, but both are built on the same shared memory. The writer has to
// run before the reader, or the reader would load 0. The value ends at 2556, one 4-byte push below
// the top of the reader's stack.
TEST(ScriptStart, ContextsOfOneHostShareItsMemory)
{
    ScriptAssembler a;
    const std::uint32_t writer = a.block();
    a.pushInt(-77).op(Op::StoreSharedInt, 12).op(Op::End);
    const std::uint32_t reader = a.block();
    a.op(Op::LoadSharedInt, 12).op(Op::End);
    Machine m;
    ASSERT_TRUE(m.start(a.finish(), writer));
    ScriptContext other(kLevelScriptStackSize, m.shared);
    ASSERT_TRUE(other.start(m.data, reader));
    m.run();
    other.run(m.table(), 16.0f);
    EXPECT_EQ(other.errorText(), "");
    ASSERT_EQ(other.sp(), 2556u);
    EXPECT_EQ(intAt(other.stack(), 2556), -77);
}

// ---------------------------------------------------------------------------------------------
// Natives

NativeResult recordArguments(ScriptContext& c, void* user)
{
    Machine& m = machineOf(user);
    m.seen.push_back(static_cast<std::int32_t>(c.frame()));
    m.seen.push_back(static_cast<std::int32_t>(c.sp()));
    c.setFrameInt(8, c.frameInt(0) - c.frameInt(4));
    return NativeResult::Continue;
}

TEST(ScriptNative, FindsItsArgumentsAtTheFrameAndWritesItsResultAfterThem)
{
    Machine m;
    m.slots = {&recordArguments};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(1).op(Op::SetFrame);              // frame 2556 in the caller
        // Arguments are pushed last to first, under a slot reserved for the result. From 2556, sp
        // goes to 2552, 2548 and then 2544, so during the call the frame is 2544 with 10 at offset
        // 0, 20 at offset 4 and the result at offset 8. Dropping 8 bytes afterwards leaves the
        // result, -10, on top.
        a.op(Op::Reserve, 4).pushInt(20).pushInt(10); // result slot, argument 1, argument 0
        a.callNative(0).op(Op::Drop, 8);
        a.op(Op::StoreSharedInt, 0).op(Op::PushFrame).op(Op::StoreSharedInt, 4).op(Op::End);
    }));
    m.run();
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.seen, (std::vector<std::int32_t>{2544, 2544}));
    EXPECT_EQ(m.sharedInt(0), -10);
    EXPECT_EQ(m.sharedInt(4), 2556) << "the caller's frame comes back after the call";
}

// A text argument takes a fixed 128-byte slot whatever its length, so with two texts the integer
// beneath them is at offset 256. The text pushed last is at offset 0.
NativeResult recordTexts(ScriptContext& c, void* user)
{
    Machine& m = machineOf(user);
    m.seenTexts.push_back(c.frameText(0));
    m.seenTexts.push_back(c.frameText(128));
    m.seen.push_back(c.frameInt(256));
    return NativeResult::Continue;
}

TEST(ScriptNative, ReadsTextArgumentsAsSlots)
{
    Machine m;
    m.slots = {nullptr, nullptr, nullptr, &recordTexts};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(9).pushText("lamp").opTo(Op::PushLiteral, "cut").callNative(3).op(Op::End);
        // A literal starts with its length, here 6, followed by that many bytes. The zero after
        // "do" ends the text early, so the native sees "do" although the length covers more.
        a.label("cut").bytes({6, 'd', 'o', 0, 'r', 's', '!'});
    }));
    m.run();
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.seenTexts, (std::vector<std::string>{"do", "lamp"}));
    EXPECT_EQ(m.seen, std::vector<std::int32_t>{9});
}

NativeResult probeTheStackEnd(ScriptContext& c, void* user)
{
    Machine& m = machineOf(user);
    // The frame is 2556; the stack holds 00 00 09 'x' there.
    m.seenTexts = {c.frameText(2), c.frameText(3), c.frameText(4), c.frameText(-1), c.frameText(1 << 30)};
    // Offset 1 would read one byte past the stack's end, offset 4 starts at the end, and INT32_MAX
    // would overflow a 32-bit sum with the frame. Each of them reads as 0.
    m.seen = {c.frameInt(0), c.frameInt(1), c.frameInt(4), c.frameInt(-4), c.frameInt(INT32_MAX)};
    // The writes use out-of-range offsets too and must change nothing. The test then checks that
    // the top integer is intact and that all bytes below 2556 are still zero, which would expose a
    // write at -4.
    c.setFrameInt(1, 1);
    c.setFrameInt(-4, 1);
    c.setFrameInt(INT32_MAX, 1);
    return NativeResult::Continue;
}

TEST(ScriptNative, FrameHelpersStayInsideTheStack)
{
    Machine m;
    m.slots = {&probeTheStackEnd};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(0x78090000).callNative(0).op(Op::End);
    }));
    m.run();
    EXPECT_EQ(m.seenTexts, (std::vector<std::string>{"x", "", "", "", ""}));
    EXPECT_EQ(m.seen, (std::vector<std::int32_t>{0x78090000, 0, 0, 0, 0}));
    EXPECT_EQ(m.topInts(1), std::vector<std::int32_t>{0x78090000});
    for (std::size_t i = 0; i < 2556; ++i)
        ASSERT_EQ(m.context.stack()[i], 0) << i;
}

NativeResult yieldOnce(ScriptContext&, void* user)
{
    machineOf(user).seen.push_back(1);
    return NativeResult::Yield;
}

// A yield leaves pc after the 3-byte call, one opcode byte and a two-byte operand, so the next run
// does not call the native again. It is not a wait, hence the wait count of 0.
TEST(ScriptNative, YieldGoesOnWithTheNextInstructionInTheNextRun)
{
    Machine m;
    m.slots = {&yieldOnce};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.callNative(0).pushInt(7).op(Op::StoreSharedInt, 0).op(Op::End);
    }));
    m.run();
    EXPECT_TRUE(m.context.active());
    EXPECT_EQ(m.context.pc(), 3u);
    EXPECT_EQ(m.context.waitCount(), 0);
    EXPECT_EQ(m.sharedInt(0), 0);
    m.run();
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.sharedInt(0), 7);
    EXPECT_EQ(m.seen.size(), 1u);
}

NativeResult stopHere(ScriptContext&, void*)
{
    return NativeResult::Stop;
}

// Slot 0 ends the script before the store, so the shared integer keeps its 0. The empty error text
// is what tells this ending from a failure.
TEST(ScriptNative, StopEndsTheContextWithoutAnError)
{
    Machine m;
    m.slots = {&stopHere};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.callNative(0).pushInt(7).op(Op::StoreSharedInt, 0).op(Op::End);
    }));
    m.run();
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.context.waitCount(), 0);
    EXPECT_EQ(m.sharedInt(0), 0);
}

// Retries twice, recording the wait count, elapsed time and first argument it sees.
NativeResult retryTwice(ScriptContext& c, void* user)
{
    Machine& m = machineOf(user);
    m.seen.push_back(c.waitCount());
    m.seen.push_back(static_cast<std::int32_t>(c.elapsed()));
    m.seen.push_back(c.frameInt(0));
    return c.waitCount() < 2 ? NativeResult::Retry : NativeResult::Continue;
}

// A retry puts pc back on the call, after the 5-byte push, and restores the caller's frame, so the
// native finds the same argument, 44, on each attempt. The time of the run in which the wait
// begins is not counted: runs of 30, 25 and 10 ms are seen as 0, 25 and 35.
TEST(ScriptNative, RetryRunsTheSameCallAgainWithTheSameStack)
{
    Machine m;
    m.slots = {&retryTwice};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(44).callNative(0).op(Op::Drop, 4).pushInt(1).op(Op::StoreSharedInt, 0).callNative(0).op(Op::End);
    }));

    m.run(30.0f);
    EXPECT_TRUE(m.context.active());
    EXPECT_EQ(m.context.pc(), 5u) << "pc is back on the native call";
    EXPECT_EQ(m.context.waitCount(), 1);
    EXPECT_EQ(m.context.frame(), 2560u);
    m.run(25.0f);
    EXPECT_EQ(m.context.waitCount(), 2);
    EXPECT_EQ(m.context.elapsed(), 25.0f);
    EXPECT_EQ(m.sharedInt(0), 0);
    m.run(10.0f);
    // The call went on: wait count and elapsed start again from 0 at the second native call.
    EXPECT_EQ(m.sharedInt(0), 1);
    // Groups of three: wait count, elapsed time, first argument. The last group belongs to the
    // second call, made after the argument was dropped; the stack is empty by then, so its offset
    // 0 lies past the end and reads as 0.
    EXPECT_EQ(m.seen, (std::vector<std::int32_t>{0, 0, 44, 1, 25, 44, 2, 35, 44, 0, 0, 0}));
    EXPECT_EQ(m.context.waitCount(), 1);
    EXPECT_EQ(m.context.elapsed(), 0.0f);
}

NativeResult waitHundredMs(ScriptContext& c, void* user)
{
    machineOf(user).seen.push_back(static_cast<std::int32_t>(c.elapsed()));
    return c.elapsed() < 100.0f ? NativeResult::Retry : NativeResult::Continue;
}

// The native sees 0, 40, 80 and 120 ms. The frame that begins the wait adds nothing, so the limit
// is passed in the fourth run, at 120, and the script goes on to its store in that same run.
TEST(ScriptNative, AHundredMillisecondWaitOverFortyMillisecondFramesEndsInTheThirdFrameAfter)
{
    Machine m;
    m.slots = {&waitHundredMs};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(100).callNative(0).op(Op::Drop, 4).pushInt(1).op(Op::StoreSharedInt, 0).op(Op::End);
    }));
    for (int frame = 0; frame < 3; ++frame) {
        m.run(40.0f);
        EXPECT_TRUE(m.context.active()) << frame;
        EXPECT_EQ(m.sharedInt(0), 0) << frame;
    }
    m.run(40.0f);
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.sharedInt(0), 1);
    EXPECT_EQ(m.seen, (std::vector<std::int32_t>{0, 40, 80, 120}));
}

TEST(ScriptNative, TimeCountsOnlyWhileWaiting)
{
    Machine m;
    m.slots = {&waitHundredMs, &yieldOnce};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.callNative(1).callNative(0).op(Op::End);
    }));
    m.run(70.0f); // runs up to the yield: no wait yet
    EXPECT_EQ(m.context.elapsed(), 0.0f);
    m.run(70.0f); // the wait begins; this frame's time does not count
    EXPECT_EQ(m.context.elapsed(), 0.0f);
    m.run(70.0f);
    EXPECT_EQ(m.context.elapsed(), 70.0f);
    m.run(70.0f);
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.seen, (std::vector<std::int32_t>{1, 0, 70, 140}));
}

// Covers three kinds of missing native: an empty slot, index 2 just past the two-entry table, and
// the highest index a two-byte operand can hold.
TEST(ScriptNative, MissingNativesGoToTheFallbackOncePerCallAndTheScriptGoesOn)
{
    Machine m;
    m.slots = {&stopHere, nullptr};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.label("loop").callNative(1).callNative(2).callNative(65535);
        a.op(Op::LoadVarInt, 0).pushInt(1).op(Op::Add).op(Op::StoreVarInt, 0);
        // Less tests whether the top value is smaller than the one beneath it, so the limit is
        // pushed before the variable. The counter starts at 0 and becomes 1, which loops, then 2,
        // which does not; two passes make six fallback calls.
        a.pushInt(2).op(Op::LoadVarInt, 0).op(Op::Less).opTo(Op::JumpIfTrue, "loop"); // var < 2
        a.pushInt(5).op(Op::StoreSharedInt, 0).op(Op::End);
    }, 4));
    m.run();
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.sharedInt(0), 5);
    EXPECT_EQ(m.fallbacks, (std::vector<int>{1, 2, 65535, 1, 2, 65535}));
}

// An empty table has neither functions nor a fallback. The skipped call must leave the pushed 3 on
// the stack for the store and give back the caller's frame.
TEST(ScriptNative, WithoutAFallbackAMissingNativeIsSkipped)
{
    Machine m;
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.pushInt(3).callNative(40).op(Op::StoreSharedInt, 0).op(Op::End);
    }));
    m.context.run(NativeTable{}, 16.0f);
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.sharedInt(0), 3);
    EXPECT_EQ(m.context.frame(), 2560u);
}

// The fallback counts as completing the call, so the waiting script moves on to End instead of
// hanging, and the wait count and elapsed time return to 0.
TEST(ScriptNative, AFallbackEndsAWait)
{
    Machine m;
    m.slots = {&retryTwice};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.callNative(0).op(Op::End);
    }));
    m.run(5.0f);
    m.run(5.0f);
    ASSERT_EQ(m.context.waitCount(), 2);
    ASSERT_EQ(m.context.elapsed(), 5.0f);
    // The host's table no longer has the native: the waiting call reaches the fallback.
    m.slots.clear();
    m.run(5.0f);
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.waitCount(), 0);
    EXPECT_EQ(m.context.elapsed(), 0.0f);
    EXPECT_EQ(m.fallbacks, std::vector<int>{0});
}

TEST(ScriptNative, NativeCallWithItsOperandCutOff)
{
    Machine m;
    m.slots = {&stopHere};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        // The call's operand needs two bytes and has one. Slot 0 holds a native that stops without
        // an error, so the error text shows that the call was not made with a partly read index.
        a.pushInt(1).op(Op::SetFrame).pushInt(2).u8(18).u8(0);
    }));
    m.run();
    EXPECT_EQ(m.context.errorText(), "code beyond its block");
    EXPECT_FALSE(m.context.active());
}

// A host whose native starts a second context and waits for it, as puzzle scripts call entries.
struct TwoContexts {
    // Must stay declared before the two contexts, because members are initialised in declaration
    // order and both contexts are built from it.
    std::vector<std::uint8_t> shared = std::vector<std::uint8_t>(64, 0);
    std::vector<std::uint8_t> data;
    std::uint32_t calleeBlock = 0;
    ScriptContext caller{kPuzzleScriptStackSize, shared};
    ScriptContext callee{kPuzzleScriptStackSize, shared};
    NativeFunction slots[2] = {&callAndWait, &yieldNative};

    NativeTable table() { return {slots, 2, this, nullptr}; }

    static NativeResult callAndWait(ScriptContext& c, void* user)
    {
        auto& host = *static_cast<TwoContexts*>(user);
        // The wait count is 0 on the first attempt alone, so retries poll the callee instead of
        // restarting it. Running it at once lets a callee that needs no wait finish within the
        // caller's frame. If its start is refused it is idle, and the caller simply continues.
        if (c.waitCount() == 0 && host.callee.start(host.data, host.calleeBlock))
            host.callee.run(host.table(), 0.0f);
        return host.callee.active() ? NativeResult::Retry : NativeResult::Continue;
    }
    static NativeResult yieldNative(ScriptContext&, void*) { return NativeResult::Yield; }
};

// The host runs both contexts itself: the native runs the callee once, and after that a retry
// merely checks whether it is active. The value 5 travels from the callee through shared offset 0
// to offset 4, which shows that the caller resumed after the callee had finished.
TEST(ScriptNative, ANativeMayStartAndRunAnotherContext)
{
    TwoContexts host;
    ScriptAssembler a;
    const std::uint32_t callerBlock = a.block();
    a.callNative(0).op(Op::LoadSharedInt, 0).op(Op::StoreSharedInt, 4).op(Op::End);
    host.calleeBlock = a.block();
    a.callNative(1).pushInt(5).op(Op::StoreSharedInt, 0).op(Op::End);
    host.data = a.finish();
    ASSERT_TRUE(host.caller.start(host.data, callerBlock));

    host.caller.run(host.table(), 16.0f); // starts the callee, which yields
    EXPECT_TRUE(host.callee.active());
    EXPECT_EQ(host.caller.waitCount(), 1);
    host.caller.run(host.table(), 16.0f); // the callee is still running
    host.callee.run(host.table(), 16.0f); // the callee ends
    EXPECT_FALSE(host.callee.active());
    EXPECT_EQ(host.caller.waitCount(), 2);
    host.caller.run(host.table(), 16.0f);
    EXPECT_FALSE(host.caller.active());
    EXPECT_EQ(host.caller.errorText(), "");
    EXPECT_EQ(host.shared[4], 5);
}

// ---------------------------------------------------------------------------------------------
// The instruction budget

TEST(ScriptBudget, AFiveInstructionLoopRunsFortyThousandTimesInOneFrame)
{
    Machine m;
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        a.label("loop").op(Op::LoadSharedInt, 0).pushInt(1).op(Op::Add).op(Op::StoreSharedInt, 0);
        a.opTo(Op::Jump, "loop");
    }));
    m.run();
    EXPECT_EQ(m.sharedInt(0), 40000);
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "too many instructions in one frame");
    EXPECT_EQ(m.context.pc(), 0u) << "the budget ran out before the next loop";
}

// `nops` Nop instructions followed by End.
std::vector<std::uint8_t> straightCode(std::size_t nops, std::uint32_t& block)
{
    ScriptAssembler a;
    block = a.block();
    for (std::size_t i = 0; i < nops; ++i)
        a.op(Op::Nop);
    a.op(Op::End);
    return a.finish();
}

// 199,999 Nops and the End make exactly 200,000 instructions. The End is carried out, leaving pc
// one past it and no error.
TEST(ScriptBudget, TheTwoHundredThousandthInstructionStillRuns)
{
    std::uint32_t block = 0;
    std::vector<std::uint8_t> code = straightCode(199'999, block);
    Machine m;
    ASSERT_TRUE(m.start(std::move(code), block));
    m.run();
    EXPECT_EQ(m.context.errorText(), "");
    EXPECT_EQ(m.context.pc(), 200'000u);
}

// With one more Nop the budget is spent before the End. pc is 200,000 here as well, but now it
// stands on the End that was not run, so the error text is what separates the two cases.
TEST(ScriptBudget, TheNextOneStopsTheContext)
{
    std::uint32_t block = 0;
    std::vector<std::uint8_t> code = straightCode(200'000, block);
    Machine m;
    ASSERT_TRUE(m.start(std::move(code), block));
    m.run();
    EXPECT_EQ(m.context.errorText(), "too many instructions in one frame");
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.pc(), 200'000u);
}

// Each run carries out 150,001 instructions, which fits the budget, while both together would
// exceed it. The script reaches its End without an error only because the count begins again with
// the second run.
TEST(ScriptBudget, CountsPerRun)
{
    Machine m;
    m.slots = {&yieldOnce};
    ASSERT_TRUE(m.startProgram([](ScriptAssembler& a) {
        for (int i = 0; i < 150'000; ++i)
            a.op(Op::Nop);
        a.callNative(0);
        for (int i = 0; i < 150'000; ++i)
            a.op(Op::Nop);
        a.op(Op::End);
    }));
    m.run();
    EXPECT_TRUE(m.context.active());
    m.run();
    EXPECT_FALSE(m.context.active());
    EXPECT_EQ(m.context.errorText(), "");
}

} // namespace
} // namespace duskward::vmtest
