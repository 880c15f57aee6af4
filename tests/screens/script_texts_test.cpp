// The script texts' clock and typewriter steps, the plain box's wrap cache, and the script
// picture's dismissal rules with held keys, as tables.
#include "app/key_bindings.h"
#include "screens/script_picture.h"
#include "screens/script_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Checks the timing and input rules of script texts and pictures by passing the clock readings and
// held keys in as plain numbers, so no test waits or needs a window. Elapsed time is what feeds
// the typewriter steps, and the remainder or the armed flag is carried from one call to the next.
// Where a table shares such state its rows form a sequence and cannot be reordered; the other
// tables pass the whole state in each row.
TEST(ScriptTextClock, ElapsedTimeIsCappedAndZeroAtFirstOrWhenTheClockStandsOrGoesBack)
{
    struct Case {
        std::uint64_t now;
        std::uint64_t elapsed;
    };
    CallClock clock;
    // 9000 is 3984 ms after 5016 and is capped at 100. 8000 lies before 9000 and gives 0, yet it
    // becomes the new base, so 8033 gives 33.
    const std::vector<Case> cases = {{5000, 0}, {5016, 16}, {5016, 0}, {9000, 100}, {8000, 0}, {8033, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(takeElapsedMs(clock, c.now), c.elapsed);
    }
}

TEST(ScriptTextClock, StepsAreWholeThirtyThreeMillisecondPeriodsWithTheRestKept)
{
    struct Case {
        std::uint64_t elapsed;
        std::uint64_t steps;
    };
    float store = 0.0f;
    // 100 ms give 3 steps (0.000004 ms left); a stall counts as 100.
    const std::vector<Case> cases = {{100, 3}, {33, 0}, {1, 1}, {5000, 3}, {0, 0}, {16, 0}, {17, 1}};
    // The store runs on through the rows. After the first, 33 ms falls just short of a period of
    // about 33.33 and 1 ms more completes it, leaving about 0.67. The stall gives three steps and
    // leaves that rest again; 16 ms is then too little and 17 ms completes a step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(takeTypewriterSteps(store, c.elapsed), c.steps);
        EXPECT_GE(store, 0.0f);
        EXPECT_LT(store, kTypewriterStepMs);
    }
}

TEST(ScriptTextClock, ABrokenStoreStartsAgainFromZero)
{
    // Each bad store must count as 0, so 34 ms gives one step and leaves about 0.67. Were -5 kept,
    // the sum would be 29 and give no step.
    for (const float broken : {-5.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        float store = broken;
        EXPECT_EQ(takeTypewriterSteps(store, 34), 1u);
        EXPECT_LT(store, 1.0f);
    }
}

TEST(PlainTextLines, ATextIsWrappedOnlyWhenItChanges)
{
    PlainTextLines cache;
    const std::vector<std::string>& first = plainTextLines(cache, "one two three");
    ASSERT_EQ(first.size(), 1u);
    // An unchanged address shows that the stored lines were returned and not rebuilt. The next
    // different text replaces them, so neither `first` nor this pointer is used after that.
    const std::string* storage = first.data();
    EXPECT_EQ(plainTextLines(cache, "one two three").data(), storage);
    const std::string longer(50, 'x');
    // The 50 letters do not fit on the line after "aaaa", so they move to a second one. An empty
    // text gives no lines at all, not one empty line.
    EXPECT_EQ(plainTextLines(cache, "aaaa " + longer).size(), 2u);
    EXPECT_TRUE(plainTextLines(cache, "").empty());
}

TEST(ScriptMessageBoxReset, ANewTextStartsOverWithTheQuestionsChoices)
{
    // Every field starts with a value other than the expected one, so a field the reset forgets
    // makes the comparison fail.
    ScriptMessageBox box{"old", {"x"}, 3, 40, 2, false, 17};
    const std::vector<std::string> choices{"yes", "no"};
    resetMessageBox(box, "new", choices);
    EXPECT_EQ(box, (ScriptMessageBox{"new", {"yes", "no"}, 0, 0, 0, true, 0}));
    resetMessageBox(box, "message", {});
    EXPECT_TRUE(box.choices.empty());
}

constexpr std::uint32_t kUse = HeldInput::Use;
constexpr std::uint32_t kReturn = HeldInput::Accept;
constexpr std::uint32_t kKeys = 0x60000010; // the game-over picture's keys

TEST(ScriptPictureWait, KeysHeldWhenShownCountOnlyAfterTheyWereReleased)
{
    struct Frame {
        std::uint32_t held;
        bool dismissed;
        bool armed;
    };
    // Use is down as the picture appears: it must go up, then down again.
    const std::vector<Frame> frames = {
        {kUse, false, false}, {kUse | kReturn, false, false}, {0, false, true}, {0, false, true}, {kReturn, true, true}};
    // The flag goes back in on each frame. Return pressed while Use is still down does not count;
    // the first frame with nothing held arms the picture without ending it, and only a later press
    // dismisses it. The value -1 rules out a time-out, so the keys alone decide.
    bool armed = false;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const PictureDecision d = decideWaitingPicture(armed, frames[i].held, kKeys, -1, 1000, 1000 + 16 * i);
        EXPECT_EQ(d.dismissed, frames[i].dismissed);
        EXPECT_EQ(d.armed, frames[i].armed);
        armed = d.armed;
    }
}

TEST(ScriptPictureWait, TheTimeOutAndTheKeysMask)
{
    struct Case {
        std::int32_t value;
        std::uint32_t flags;
        bool armed;
        std::uint32_t held;
        std::uint64_t now; // shown at 1000
        bool dismissed;
    };
    // The time-out is inclusive and is checked even when unarmed. In the last row now is before
    // the start: a plain unsigned 500 - 1000 would wrap to a huge elapsed time and dismiss the
    // picture at once.
    const std::vector<Case> cases = {
        {3000, 0x10, true, 0, 3999, false},     // 2999 ms
        {3000, 0x10, true, 0, 4000, true},      // 3000 ms
        {3000, 0x10, false, kUse, 4000, true},  // the time-out does not wait for the keys
        {-1, 0x10, true, 0, 1u << 30, false},   // no time-out
        {-1, 0x10, true, kUse, 2000, true},     // a key once armed
        {-1, 0x10, true, kReturn, 2000, false}, // a key outside the mask
        {-1, 0, true, kUse | kReturn, 2000, false}, // flags 0: only a time-out ends it
        {0, 0, false, 0, 1000, true},           // 0 ms: at once
        {3000, 0x10, true, 0, 500, false},      // a clock before the picture
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(decideWaitingPicture(c.armed, c.held, c.flags, c.value, 1000, c.now).dismissed, c.dismissed);
    }
}

TEST(ScriptPictureNoWait, UseOnceArmedOrTheClosedTextDismisses)
{
    struct Case {
        bool armed;
        bool textSeen;
        std::uint32_t held;
        bool dismissed;
        bool armedAfter;
    };
    // Neither a time nor a mask is passed here: Use is the one key that counts, and only once
    // armed. A closed text dismisses even when unarmed, and with Use still down the picture stays
    // unarmed.
    const std::vector<Case> cases = {
        {false, false, kUse, false, false}, {false, false, 0, false, true}, {true, false, kUse, true, true},
        {true, false, kReturn, false, true}, {false, true, 0, true, true},   {false, true, kUse, true, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const PictureDecision d = decideNoWaitPicture(c.armed, c.textSeen, c.held);
        EXPECT_EQ(d.dismissed, c.dismissed);
        EXPECT_EQ(d.armed, c.armedAfter);
    }
}

TEST(ScriptPictureChoice, MovesWrapAndNoChoicesLeaveTheIndex)
{
    struct Case {
        std::int32_t index;
        bool right;
        std::size_t count;
        std::int32_t after;
    };
    // The step comes first and the wrap after it, also from an index out of range: 7 + 1 = 8 gives
    // 2 of 3. A count of 0 must not reach the modulo. The smallest index less one does not fit 32
    // bits; taken wider, it leaves -49 modulo 100, which wraps to 51.
    const std::vector<Case> cases = {{0, true, 3, 1}, {2, true, 3, 0}, {0, false, 3, 2}, {7, true, 3, 2},
                                     {-1, true, 3, 0}, {4, false, 0, 4}, {0, true, 1, 0},
                                     {std::numeric_limits<std::int32_t>::min(), false, 100, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(moveChoice(c.index, c.right, c.count), c.after);
    }
}

} // namespace
} // namespace duskward
