/*
 * Checks how the script player runs a level's scripts over time and how the table of native
 * functions is put together. The fixture tests assemble a small level with LevelBuilder, attach
 * it, start blocks by position, by entry id or through a timer, and call update with the frame's
 * milliseconds. A block reports back by storing a number in shared memory; one that waits for ever
 * keeps its context occupied for inspection. An update counts timers down before it runs the
 * contexts in index order, so the slot a start lands in matters. A level must be attached before
 * anything can start, and attaching again empties the contexts but leaves shared memory alone.
 */
#include "script/script_player.h"

#include "script/level_natives.h"
#include "tests/script/script_player_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace duskward::scripttest {
namespace {

// A block that stores `value` at shared `address`, then waits for ever (so that its context stays
// busy and can be found).
std::uint32_t markAndWait(LevelBuilder& builder, std::uint16_t address, std::int32_t value)
{
    return builder.block([&](kit::ScriptAssembler& a) {
        // The store comes before the wait, so the mark shows in the same update that first runs
        // the block.
        storeShared(a, address, value);
        callNative(a, testnative::kWaitForever, {});
    });
}

// A block that stores `value` at shared `address` and ends.
std::uint32_t markAndEnd(LevelBuilder& builder, std::uint16_t address, std::int32_t value)
{
    return builder.block([&](kit::ScriptAssembler& a) {
        storeShared(a, address, value);
        a.op(Op::End);
    });
}

// Turns the position LevelBuilder returns, which is that of the block's header, into the value a
// context reports as its code start, just past that header. Comparing the two tells which block a
// context holds.
std::uint64_t codeStartOf(std::uint32_t position)
{
    return position + ScriptBlock::kHeaderSize;
}

// An answer of -1 means none has been given. The question is waiting only while it is active and
// the answer is still -1, so answering ends the wait although active stays true. An answer that
// arrives with no active question is dropped, not kept for the next one.
TEST(ScriptPlayer, AnAnswerIsTakenOnlyWhileAQuestionIsActive)
{
    ScriptPlayer scripts;
    scripts.answerQuestion(2);
    EXPECT_EQ(scripts.question.answer, -1);
    EXPECT_FALSE(scripts.question.waiting());

    scripts.question.active = true;
    EXPECT_TRUE(scripts.question.waiting());
    scripts.answerQuestion(2);
    EXPECT_EQ(scripts.question.answer, 2);
    EXPECT_FALSE(scripts.question.waiting());

    // Until the script reads it, a later answer replaces it.
    scripts.answerQuestion(0);
    EXPECT_EQ(scripts.question.answer, 0);
}

TEST(ScriptPlayer, AFreshPlayerHasNoLevelIdleContextsAndNoRequests)
{
    const ScriptPlayer player;
    EXPECT_EQ(player.level(), nullptr);
    EXPECT_EQ(player.levelNumber, -1);
    EXPECT_EQ(player.runningContextCount(), 0u);
    for (std::size_t i = 0; i < kScriptContextCount; ++i) {
        EXPECT_EQ(player.context(i).stackSize(), kLevelScriptStackSize);
        EXPECT_FALSE(player.context(i).active());
    }
    // In these request fields -1 stands for no request, because 0 can be a valid number.
    EXPECT_EQ(player.shotEntry, -1);
    EXPECT_EQ(player.cameraRequest, -1);
    EXPECT_EQ(player.levelRequest, -1);
    EXPECT_EQ(player.heroPlacement, -1);
    EXPECT_EQ(player.usedItem, -1);
    EXPECT_EQ(player.soundKeyCounter, 0);
    EXPECT_EQ(player.scene, SceneRequest{});
    EXPECT_EQ(player.defaultRadioMessage, 103);
    EXPECT_EQ(player.movie.movie, -1);
    EXPECT_FALSE(player.puzzle.active);
    EXPECT_TRUE(player.missingNatives.empty());
    EXPECT_EQ(player.sharedMemory.size(), 1048u);
    for (const std::uint8_t byte : player.sharedMemory)
        ASSERT_EQ(byte, 0);
    for (const std::string& name : player.channelSequences)
        EXPECT_TRUE(name.empty());
    // The player starts out with the game's own native table.
    EXPECT_EQ(player.natives, levelNativeSlots());
}

// This function and secondNative are never called here. The table tests compare their addresses to
// see which row filled a slot.
NativeResult firstNative(ScriptContext&, void*)
{
    return NativeResult::Continue;
}

NativeResult secondNative(ScriptContext&, void*)
{
    return NativeResult::Yield;
}

// Groups are applied in order, so slot 9 goes from firstNative to secondNative. Slot 202 is the
// last one in range: rows 203 and -1 fall outside on either side and must be skipped without
// writing past the table. That leaves slots 0, 9 and 202, hence the count of 3.
TEST(LevelNatives, RowsLandInTheirSlotsALaterRowWinsAndRowsOutsideTheTableAreLeftOut)
{
    const LevelNativeRow first[] = {{0, &firstNative}, {9, &firstNative}, {202, &firstNative}};
    const LevelNativeRow second[] = {{9, &secondNative}, {203, &secondNative}, {-1, &secondNative}};
    const std::span<const LevelNativeRow> groups[] = {first, second};
    const auto slots = buildLevelNativeSlots(groups);
    EXPECT_EQ(slots[0], &firstNative);
    EXPECT_EQ(slots[9], &secondNative);
    EXPECT_EQ(slots[202], &firstNative);
    std::size_t filled = 0;
    for (const NativeFunction slot : slots)
        filled += slot != nullptr ? 1 : 0;
    EXPECT_EQ(filled, 3u);
}

// Offers a function for each slot in the table, so a slot can be null afterwards only because it
// is listed in kEmptyLevelNativeSlots. That list overrides the rows. The count also holds the list
// to distinct numbers within range, since a repeated one would make the subtraction too large.
TEST(LevelNatives, TheSlotsThatTheGameLeavesEmptyStayEmptyWhateverTheRowsSay)
{
    std::vector<LevelNativeRow> rows;
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kLevelNativeSlotCount); ++slot)
        rows.push_back({slot, &firstNative});
    const std::span<const LevelNativeRow> groups[] = {rows};
    const auto slots = buildLevelNativeSlots(groups);
    std::size_t filled = 0;
    for (const NativeFunction slot : slots)
        filled += slot != nullptr ? 1 : 0;
    // Together with the loop below, this shows that the listed slots are empty and that no others
    // are.
    EXPECT_EQ(filled, kLevelNativeSlotCount - kEmptyLevelNativeSlots.size());
    for (const std::int32_t slot : kEmptyLevelNativeSlots)
        EXPECT_EQ(slots[static_cast<std::size_t>(slot)], nullptr) << "slot " << slot;
    EXPECT_EQ(slots[4], &firstNative);
    EXPECT_EQ(slots[192], &firstNative);
}

TEST_F(ScriptPlayerTest, TimersCountWholeMillisecondsAndCarryTheFraction)
{
    LevelBuilder builder;
    builder.entry(40, markAndEnd(builder, 0, 1));
    attach(builder);
    // A timer is the milliseconds left followed by the id of the entry to start when it runs out.
    player.progress.timers[3] = {10, 40};

    struct Step {
        float elapsedMs;
        std::int32_t left;
    };
    // The quarters add up exactly: 0.75, 1.5, 2.25, 3.0 ms counted so far.
    const Step steps[] = {{0.75f, 10}, {0.75f, 9}, {0.75f, 8}, {0.75f, 7}, {0.0f, 7}, {6.5f, 1}, {0.5f, 0}};
    // The last two steps go on from the 3.0 ms: 6.5 makes 9.5, so 9 whole milliseconds are gone
    // and 1 is left, then 0.5 makes 10.0 and leaves 0. The mark stays 0 throughout, since the
    // entry must not start while the timer is at 0 or above.
    for (const Step& step : steps) {
        player.update(step.elapsedMs);
        EXPECT_EQ(player.progress.timers[3].millisecondsLeft, step.left) << "after " << step.elapsedMs << " ms";
        EXPECT_EQ(sharedInt(player, 0), 0);
    }

    // At 0 it has not run out yet; one more millisecond takes it below 0.
    player.update(1.0f);
    EXPECT_LT(player.progress.timers[3].millisecondsLeft, 0);
    // Running out leaves the entry id in place; a negative count alone marks the timer as off.
    EXPECT_EQ(player.progress.timers[3].entryId, 40);
    EXPECT_EQ(sharedInt(player, 0), 1);
}

// Dropping the fraction in each frame would make timers run slow. Three frames come to just under
// 50 ms, so 49 whole milliseconds are counted where truncated frames would give 48. After sixty
// frames the sum is just under 1000 and 999 are counted, against 960.
TEST_F(ScriptPlayerTest, FramesOfSixteenAndTwoThirdsMillisecondsLoseNoTime)
{
    LevelBuilder builder;
    attach(builder);
    player.progress.timers[9] = {1000, 1};
    const float frame = 50.0f / 3.0f; // a little below 16 2/3 as a float
    for (int i = 0; i < 3; ++i)
        player.update(frame);
    EXPECT_EQ(player.progress.timers[9].millisecondsLeft, 1000 - 49); // not 3 x 16
    for (int i = 3; i < 60; ++i)
        player.update(frame);
    EXPECT_EQ(player.progress.timers[9].millisecondsLeft, 1000 - 999); // not 60 x 16
}

// Setting a timer to 0 does not start its entry at once. The first 0.9 ms holds no whole
// millisecond, so the count stays at 0. The next step brings the sum to 1.9, one whole millisecond
// is taken and the count falls below 0.
TEST_F(ScriptPlayerTest, ATimerAtZeroRunsOutOnlyOnceAWholeMillisecondHasPassed)
{
    LevelBuilder builder;
    builder.entry(40, markAndEnd(builder, 0, 1));
    attach(builder);
    player.progress.timers[0] = {0, 40};
    player.update(0.9f);
    EXPECT_EQ(player.progress.timers[0].millisecondsLeft, 0);
    EXPECT_EQ(sharedInt(player, 0), 0);
    player.update(1.0f);
    EXPECT_LT(player.progress.timers[0].millisecondsLeft, 0);
    EXPECT_EQ(sharedInt(player, 0), 1);
}

// Such steps must leave the carried fraction alone as well as the count. A NaN or infinity added
// to it would spoil later updates, so the closing step of 2.0 ms checks that counting still works:
// 5 becomes 3.
TEST_F(ScriptPlayerTest, ANegativeOrUnmeasurableStepCountsNoTime)
{
    LevelBuilder builder;
    attach(builder);
    player.progress.timers[4] = {5, 1};
    for (const float step : {-3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()}) {
        player.update(step);
        EXPECT_EQ(player.progress.timers[4].millisecondsLeft, 5) << step;
    }
    player.update(2.0f);
    EXPECT_EQ(player.progress.timers[4].millisecondsLeft, 3);
}

// The step has to be limited before it becomes an integer, as 1.0e30 does not fit in 32 bits.
// Taking the largest 32-bit value from timer 1 gives exactly 0, so it has not run out. Timer 2
// goes from 3 to far below 0 without overflow, and it is the one that starts entry 40.
TEST_F(ScriptPlayerTest, AHugeStepRunsATimerOutWithoutWrapping)
{
    LevelBuilder builder;
    builder.entry(40, markAndEnd(builder, 0, 1));
    attach(builder);
    player.progress.timers[1] = {std::numeric_limits<std::int32_t>::max(), 40};
    player.progress.timers[2] = {3, 40};
    player.update(1.0e30f);
    EXPECT_EQ(player.progress.timers[1].millisecondsLeft, 0); // lost all it could, not wrapped
    EXPECT_LT(player.progress.timers[2].millisecondsLeft, 0);
    EXPECT_EQ(sharedInt(player, 0), 1);
}

TEST_F(ScriptPlayerTest, AnExpiredTimerStartsItsEntryInTheFirstIdleContextWithoutArguments)
{
    LevelBuilder builder;
    const std::uint32_t waiting = waitingBlock(builder);
    const std::uint32_t entry = markAndWait(builder, 0, 1);
    builder.entry(40, entry);
    attach(builder);
    // Contexts 0 to 2 are now taken, which makes 3 the first idle one.
    occupy(waiting, 3);
    player.progress.timers[6] = {2, 40};

    // Of the 2.5 ms, 2 are counted and 0.5 is carried. The next update makes that 1.5, takes one
    // more and brings the timer below 0.
    player.update(2.5f);
    EXPECT_EQ(player.progress.timers[6].millisecondsLeft, 0);
    EXPECT_EQ(player.runningContextCount(), 3u);
    player.update(1.0f);
    EXPECT_EQ(player.runningContextCount(), 4u);
    ASSERT_TRUE(player.context(3).active());
    EXPECT_EQ(player.context(3).codeStart(), codeStartOf(entry));
    EXPECT_EQ(player.context(3).argumentCount(), 0u);
    EXPECT_EQ(sharedInt(player, 0), 1); // it ran in the update that started it
}

// Start order follows the timer's index, not the order in which timers were set. Timer 12 is set
// first here, yet timer 2's entry gets context 0 and timer 12's gets context 1.
TEST_F(ScriptPlayerTest, TwoTimersRunningOutTogetherStartInTimerOrder)
{
    LevelBuilder builder;
    const std::uint32_t first = markAndWait(builder, 0, 1);
    const std::uint32_t second = markAndWait(builder, 4, 1);
    builder.entry(41, first).entry(42, second);
    attach(builder);
    player.progress.timers[12] = {0, 42};
    player.progress.timers[2] = {0, 41};

    player.update(1.0f);
    EXPECT_EQ(player.context(0).codeStart(), codeStartOf(first));
    EXPECT_EQ(player.context(1).codeStart(), codeStartOf(second));
    EXPECT_EQ(sharedInt(player, 0), 1);
    EXPECT_EQ(sharedInt(player, 4), 1);
}

TEST_F(ScriptPlayerTest, WithFifteenContextsBusyOnlyTheFirstOfTwoExpiringTimersStarts)
{
    LevelBuilder builder;
    const std::uint32_t waiting = waitingBlock(builder);
    const std::uint32_t first = markAndWait(builder, 0, 1);
    builder.entry(41, first).entry(42, markAndWait(builder, 4, 1));
    attach(builder);
    // Only context 15 is left, and timer 2 claims it before timer 5 is looked at.
    occupy(waiting, 15);
    player.progress.timers[2] = {0, 41};
    player.progress.timers[5] = {0, 42};

    player.update(1.0f);
    EXPECT_EQ(player.runningContextCount(), 16u);
    EXPECT_EQ(player.context(15).codeStart(), codeStartOf(first));
    EXPECT_EQ(sharedInt(player, 0), 1);
    EXPECT_EQ(sharedInt(player, 4), 0);
    // Both timers are off: the second one's start is lost, not retried.
    EXPECT_LT(player.progress.timers[2].millisecondsLeft, 0);
    EXPECT_LT(player.progress.timers[5].millisecondsLeft, 0);
}

// The two start calls report different things when no context is free. startAt returns false
// because nothing took the block, while startEntry returns true because the id exists. A caller
// therefore can't take true from startEntry as proof that a script is running.
TEST_F(ScriptPlayerTest, WithAllSixteenContextsBusyNothingMoreStarts)
{
    LevelBuilder builder;
    const std::uint32_t waiting = waitingBlock(builder);
    builder.entry(40, markAndEnd(builder, 0, 1));
    attach(builder);
    occupy(waiting, 16);
    EXPECT_EQ(player.runningContextCount(), 16u);

    EXPECT_FALSE(player.startAt(waiting));
    EXPECT_TRUE(player.startEntry(40)); // a known id, but no context takes it
    player.progress.timers[0] = {0, 40};
    player.update(1.0f);
    EXPECT_EQ(sharedInt(player, 0), 0);
    EXPECT_EQ(player.runningContextCount(), 16u);
    for (std::size_t i = 0; i < kScriptContextCount; ++i) {
        EXPECT_EQ(player.context(i).codeStart(), codeStartOf(waiting)) << "context " << i;
        // A wait count of 1 shows that the full set was neither restarted nor run twice by the
        // failed starts.
        EXPECT_EQ(player.context(i).waitCount(), 1) << "context " << i; // each ran once
    }
}

TEST_F(ScriptPlayerTest, EntriesStartByIdWithTheirArguments)
{
    LevelBuilder builder;
    const std::uint32_t a = markAndWait(builder, 0, 1);
    const std::uint32_t b = markAndWait(builder, 4, 1);
    // Id 60 has two rows, and id 50 has position 0, which makes it a known entry with nothing to
    // start.
    builder.entry(60, a).entry(60, b).entry(61, b).entry(50, 0);
    attach(builder);

    struct Case {
        std::int32_t id;
        bool known;
        bool starts;
    };
    // Only the last case takes a context, so id 60 is found in context 0 below. Id 50 returns true
    // without starting, since position 0 is refused, and ids 59 and -1 have no row.
    const Case cases[] = {{59, false, false}, {50, true, false}, {-1, false, false}, {60, true, true}};
    for (const Case& c : cases) {
        const std::size_t before = player.runningContextCount();
        EXPECT_EQ(player.startEntry(c.id), c.known) << "id " << c.id;
        EXPECT_EQ(player.runningContextCount(), before + (c.starts ? 1 : 0)) << "id " << c.id;
    }
    // The first row of an id is its entry.
    EXPECT_EQ(player.context(0).codeStart(), codeStartOf(a));

    // No update has run since the first start, so context 0 is still taken and this entry goes to
    // context 1. The arguments keep their order and sign.
    const std::int32_t arguments[] = {5, -6, 7};
    EXPECT_TRUE(player.startEntry(61, arguments));
    EXPECT_EQ(player.context(1).codeStart(), codeStartOf(b));
    EXPECT_EQ(player.context(1).argumentCount(), 3u);
    EXPECT_EQ(player.context(1).argument(0), 5);
    EXPECT_EQ(player.context(1).argument(1), -6);
    EXPECT_EQ(player.context(1).argument(2), 7);
}

TEST_F(ScriptPlayerTest, NothingStartsWithoutALevel)
{
    LevelBuilder builder;
    const std::uint32_t a = markAndWait(builder, 0, 1);
    builder.entry(60, a);
    // The level is built but not attached, so the player still has none, and valid ids and
    // positions are refused.
    level = builder.build();
    EXPECT_FALSE(player.startEntry(60));
    EXPECT_FALSE(player.startAt(a));
    player.progress.timers[0] = {0, 60};
    // The timer passes below 0 here with no level to look its entry up in, which must be harmless.
    player.update(1.0f);
    EXPECT_EQ(player.runningContextCount(), 0u);

    // Attaching no level after one lets it go again.
    player.attachLevel(&level, 3);
    EXPECT_TRUE(player.startEntry(60));
    // Detaching also clears the context that entry 60 had just been given.
    player.attachLevel(nullptr, -1);
    EXPECT_EQ(player.level(), nullptr);
    EXPECT_EQ(player.runningContextCount(), 0u);
    EXPECT_FALSE(player.startEntry(60));
}

// startAt returns false for positions of 0 or below, as well as when no context is free. True says
// only that a context was available for a positive position; whether a block could be read there
// shows in the running count.
TEST_F(ScriptPlayerTest, StartAtRefusesPositionsNotAboveZeroAndABadBlockLeavesItsContextIdle)
{
    LevelBuilder builder;
    const std::uint32_t a = markAndWait(builder, 0, 1);
    attach(builder);
    EXPECT_FALSE(player.startAt(0));
    EXPECT_FALSE(player.startAt(-12));
    // Inside the level header: no block there, so the context stays idle, yet a context was free.
    EXPECT_TRUE(player.startAt(16));
    EXPECT_EQ(player.runningContextCount(), 0u);
    // Past the end of the script bytes.
    EXPECT_TRUE(player.startAt(std::int64_t{1} << 40));
    EXPECT_EQ(player.runningContextCount(), 0u);
    EXPECT_TRUE(player.startAt(a));
    EXPECT_EQ(player.runningContextCount(), 1u);
}

// Contexts take their turns by index, once per update. A script started in a later slot still gets
// its turn in the current update, while one placed in an earlier slot has missed it and runs in
// the next.
TEST_F(ScriptPlayerTest, AContextStartedDuringAnUpdateRunsInItOnlyWhenItComesLater)
{
    LevelBuilder builder;
    const std::uint32_t target = markAndWait(builder, 0, 1);
    builder.entry(70, target);
    const std::uint32_t starter = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kStartEntry, {70, 0});
        callNative(a, testnative::kWaitForever, {});
    });
    const std::uint32_t ending = builder.block([](kit::ScriptAssembler& a) { a.op(Op::End); });
    attach(builder);

    // Context 0 starts the entry in context 1, which runs in the same update.
    ASSERT_TRUE(player.startAt(starter));
    player.update(16.0f);
    EXPECT_EQ(player.context(1).codeStart(), codeStartOf(target));
    EXPECT_EQ(sharedInt(player, 0), 1);

    // Context 1 starts it in context 0, which has ended earlier in the same update: it waits.
    attach(builder);
    player.sharedMemory.fill(0); // shared memory outlives the attach
    ASSERT_TRUE(player.startAt(ending));
    ASSERT_TRUE(player.startAt(starter));
    // Context 0 ends first and becomes idle. Context 1 then starts the entry, which lands in the
    // freed context 0 after its turn has passed, so the mark is still 0 after this update.
    player.update(16.0f);
    ASSERT_TRUE(player.context(0).active());
    EXPECT_EQ(player.context(0).codeStart(), codeStartOf(target));
    EXPECT_EQ(sharedInt(player, 0), 0);
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 1);
}

TEST_F(ScriptPlayerTest, ContextsGetTheFramesTimeForTheirWaits)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kWaitMs, {100});
        storeShared(a, 0, 1);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    // The frame in which the wait begins adds nothing; then 40 + 40 + 40 reach 100.
    const std::int32_t expected[] = {0, 0, 0, 1};
    for (const std::int32_t mark : expected) {
        // With frames of 40 ms the wait stands at 0, 40, 80 and 120, so the store happens in the
        // fourth update.
        player.update(40.0f);
        EXPECT_EQ(sharedInt(player, 0), mark);
    }
}

// Calling a native that has no function is recorded but does not stop the script. Number 250 lies
// beyond the last slot, 202, so the lookup needs a range check, whereas 5 and 191 are in range and
// have no function. Number 5 is called twice but listed once, and the list keeps the order of
// first calls.
TEST_F(ScriptPlayerTest, NativesWithoutAFunctionAreCountedOnceAndTheScriptGoesOn)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, 5, {});
        callNative(a, 250, {1, 2});
        callNative(a, 5, {});
        callNative(a, 191, {});
        storeShared(a, 0, 7);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 7);
    EXPECT_EQ(player.missingNatives, (std::vector<std::int32_t>{5, 250, 191}));
    EXPECT_EQ(player.runningContextCount(), 0u);
}

// Add finds nothing on the stack, which ends context 0 with an error. Its text can still be read
// once the context is idle, and context 1 runs in the same update as if nothing had happened.
TEST_F(ScriptPlayerTest, ScriptErrorsStayInTheirContext)
{
    LevelBuilder builder;
    const std::uint32_t broken = builder.block([](kit::ScriptAssembler& a) { a.op(Op::Add); });
    const std::uint32_t fine = markAndEnd(builder, 0, 3);
    attach(builder);
    ASSERT_TRUE(player.startAt(broken));
    ASSERT_TRUE(player.startAt(fine));
    player.update(16.0f);
    EXPECT_EQ(player.context(0).errorText(), "stack empty");
    EXPECT_EQ(sharedInt(player, 0), 3);
    EXPECT_EQ(player.runningContextCount(), 0u);
}

TEST_F(ScriptPlayerTest, AttachingALevelKeepsTimersEightToFifteenAndClearsTheFirstEight)
{
    LevelBuilder builder;
    const std::uint32_t waiting = waitingBlock(builder);
    builder.texts({"first"});
    attach(builder, 4);
    // Each timer gets its own count and entry id, so a timer that was moved or mixed up with
    // another would show.
    for (std::size_t i = 0; i < kScriptTimerCount; ++i)
        player.progress.timers[i] = {static_cast<std::int32_t>(100 + i), static_cast<std::int32_t>(i)};
    occupy(waiting, 5);
    // This is the last byte of the 1048, so it shows that shared memory is kept right up to its
    // end.
    player.sharedMemory[1047] = 0x5A;
    player.cameraRequest = 3;
    player.levelRequest = 9;
    player.heroPlacement = 2;
    player.question = {"q", {"a", "b"}, true, 1};
    player.message = {"m", true, 2};
    player.picture = {"pic", 1, 2, false, true, true};
    player.movie = {12, true, true};
    player.puzzle = {"puzzle", 1, 2, true, false, 0, 0};
    player.scene = {"radio\\5", 8};
    player.worldCommands = {{WorldCommand::LightLevel, 200, 0}};
    player.soundCommands = {{SoundCommand::StopAll, -1, 0, 60, 127, 127}};
    player.musicCommands = {{MusicCommand::LoadSong, -1, "song", 0, 0, 0, 0}};
    player.givenItems = {{26, 1}};
    player.caption = "caption";

    LevelBuilder next;
    next.block([](kit::ScriptAssembler& a) { a.op(Op::End); });
    next.texts({"second"});
    // The new level replaces the first one in the same fixture member. The pointer compared below
    // is therefore the same for both, and the level number and text tell them apart.
    attach(next, 11);

    EXPECT_EQ(player.level(), &level);
    EXPECT_EQ(player.levelNumber, 11);
    EXPECT_EQ(player.levelText(0), "second");
    EXPECT_EQ(player.runningContextCount(), 0u);
    for (std::size_t i = 0; i < kScriptContextCount; ++i)
        EXPECT_EQ(player.context(i).waitCount(), 0);
    // The first eight timers are switched off with -1 but keep their entry ids. Timers 8 to 15
    // keep their count as well, so they go on running in the next level.
    for (std::size_t i = 0; i < kScriptTimerCount; ++i) {
        const ScriptTimer expected = i < 8 ? ScriptTimer{-1, static_cast<std::int32_t>(i)}
                                           : ScriptTimer{static_cast<std::int32_t>(100 + i), static_cast<std::int32_t>(i)};
        EXPECT_EQ(player.progress.timers[i], expected) << "timer " << i;
    }
    EXPECT_EQ(player.sharedMemory[1047], 0x5A);
    // Attaching clears these requests and the state of questions, messages, pictures and movies,
    // so a script in the new level doesn't see an answer or a finished picture left by the old
    // one.
    EXPECT_EQ(player.cameraRequest, -1);
    EXPECT_EQ(player.levelRequest, -1);
    EXPECT_EQ(player.heroPlacement, -1);
    EXPECT_FALSE(player.question.active);
    EXPECT_EQ(player.question.answer, -1);
    EXPECT_FALSE(player.message.pending);
    EXPECT_FALSE(player.picture.active);
    EXPECT_FALSE(player.picture.done);
    EXPECT_FALSE(player.movie.active);
    EXPECT_FALSE(player.movie.done);
    // The rest stays for the world to take.
    EXPECT_TRUE(player.puzzle.active);
    EXPECT_EQ(player.scene, (SceneRequest{"radio\\5", 8}));
    EXPECT_EQ(player.worldCommands.size(), 1u);
    EXPECT_EQ(player.soundCommands.size(), 1u);
    EXPECT_EQ(player.musicCommands.size(), 1u);
    EXPECT_EQ(player.givenItems.size(), 1u);
    EXPECT_EQ(player.caption, "caption");
}

// The wait of 50 ms has begun when the level is attached again. Ten frames of 16 ms come to 160
// ms, enough for a surviving wait to end and store 1, so a mark of 0 shows that the script is
// gone.
TEST_F(ScriptPlayerTest, AWaitingScriptDoesNotOutliveItsLevel)
{
    LevelBuilder builder;
    const std::uint32_t block = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, testnative::kWaitMs, {50});
        storeShared(a, 0, 1);
    });
    attach(builder);
    ASSERT_TRUE(player.startAt(block));
    player.update(16.0f);
    attach(builder);
    for (int frame = 0; frame < 10; ++frame)
        player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 0);
}

} // namespace
} // namespace duskward::scripttest
