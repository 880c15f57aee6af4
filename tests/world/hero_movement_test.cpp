// The hero's movement states without animation: the back key's tap and hold timing, the table of
// next states, the names and animation rows of the states, the floor column and the hurt and held
// states entered at once.
#include "world/hero_movement.h"

#include "hero_action_bits.h"

#include "data/animation_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Checks the rules of the hero's movement without a model or a running animation. runTimeline
// feeds a new HeroInputTracker a series of key states with the time passed before each, and
// compares the bits of every update, which may depend on the updates before it. The state tests
// hand each row of a table to heroStateTransition or to the lookups of name, aiming and animation
// row. The AnimationState tests set fields directly, call floorColumn, startHurt or startHeld, and
// compare the result or the fields.
struct TrackerStep {
    float elapsedMs;
    bool back;
    std::uint32_t bits; // the back-related bits expected (2 and 32)
};

// Each timeline gets its own tracker, so no earlier press reaches into it. The running sum of the
// times only serves the failure message; the tracker is given the single steps.
void runTimeline(const std::string& name, const std::vector<TrackerStep>& steps)
{
    HeroInputTracker tracker;
    float now = 0.0f;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        now += steps[i].elapsedMs;
        HeldActions held;
        held.back = steps[i].back;
        // Key state and elapsed time go in together, and the time counts before the answer is
        // formed: a step of 1 ms that brings a hold from 300 to 301 ms gives the back bit in that
        // same update.
        const std::uint32_t bits = tracker.update(held, steps[i].elapsedMs);
        EXPECT_EQ(bits, steps[i].bits) << name << ": update " << i << " at " << now << " ms";
    }
}

TEST(HeroInputTracker, ATapGivesNoBackBitAndASecondPressWithin300MsGivesOneHalfTurn)
{
    // The updates fall at 0, 100, 150, 270, 286, 686 and 706 ms. The window runs from press to
    // press, not from the release: the second press at 270 ms lies within 300 ms of the first at
    // 0.
    runTimeline("tap and press again", {
                                           {0, true, 0},     // first press
                                           {100, true, 0},   // held 100 ms: still held off
                                           {50, false, 0},   // released after 150 ms: a tap
                                           {120, true, 32},  // pressed again 270 ms after the first press
                                           {16, true, 0},    // the half-turn bit for exactly one update
                                           {400, true, 0},   // held on: no walking back after a half-turn
                                           {20, false, 0},
                                       });
}

TEST(HeroInputTracker, HoldingBackWalksBackFromTheUpdatePast300Ms)
{
    // The limit is strict: 300 ms gives nothing, 301 ms gives the back bit. The press at 833 ms
    // comes only 16 ms after the release but long after the first press at 0, so it is no
    // half-turn; its own hold-off runs until the update at 1134 ms.
    runTimeline("hold", {
                            {0, true, 0},
                            {100, true, 0},
                            {200, true, 0}, // exactly 300 ms: not yet
                            {1, true, 2},   // 301 ms
                            {500, true, 2},
                            {16, false, 0},
                            {16, true, 0}, // a new first press after a long hold is held off again
                            {301, true, 2},
                        });
}

TEST(HeroInputTracker, ASecondPressAfter300MsCountsAsANewFirstPress)
{
    // The press at 350 ms misses the window of the first and opens a new one. The press at 600 ms
    // is 250 ms after it and gives the half-turn.
    runTimeline("late second press", {
                                         {0, true, 0},
                                         {100, false, 0}, // a tap
                                         {250, true, 0},  // 350 ms after the first press: no half-turn
                                         {100, false, 0}, // a tap of the new press
                                         {150, true, 32}, // within 300 ms of the new press
                                     });
    // Here the press at 350 ms is held: at 650 ms exactly 300 ms have passed and the bit is still
    // missing, at 651 ms it comes.
    runTimeline("late second press held", {
                                              {0, true, 0},
                                              {100, false, 0},
                                              {250, true, 0},
                                              {300, true, 0},
                                              {1, true, 2},
                                          });
}

TEST(HeroInputTracker, TheOtherFlagsGiveTheirBitsAsTheyAreHeld)
{
    struct Case {
        HeldActions held;
        std::uint32_t bits;
    };
    // The values follow the member order of HeldActions, so reordering its members would change
    // what these rows mean without a compile error. The second flag, back, stays false throughout
    // because its bits depend on timing. In the last row all the other flags together give 349,
    // without 2 or 32.
    const Case cases[] = {
        {{true, false, false, false, false, false, false}, 1},
        {{false, false, false, false, true, false, false}, 4},
        {{false, false, true, false, false, false, false}, 8},
        {{false, false, false, true, false, false, false}, 16},
        {{false, false, false, false, false, true, false}, 64},
        {{false, false, false, false, false, false, true}, 256},
        {{true, false, true, true, true, true, true}, 1 | 4 | 8 | 16 | 64 | 256},
    };
    for (const Case& c : cases) {
        // A new tracker per case keeps the flags of one row out of the next.
        HeroInputTracker tracker;
        EXPECT_EQ(tracker.update(c.held, 16.0f), c.bits);
    }
}

using namespace herotest;

struct TransitionCase {
    std::int32_t state;
    std::uint32_t bits;
    // Zero lets a shot or a reload go on. The table uses both 1 and 2 for an ended one: {10, 0, 1}
    // and {11, 0, 2} each lead to 9.
    std::int32_t ended;
    // Without it the aim bit has no effect: idle with A | F goes to 9 with it and to 1 without.
    bool canAim;
    // Matters in the aim state: with no bits set, 9 stays 9 while this is true and falls to 0 when
    // it is false.
    bool inTransition;
    bool holdToFire;
    // Kept apart from the use bit. The row {5, B | A | U} with holdToFire set and this false
    // leaves the shooting state although U is down.
    bool fireHeld;
    std::int32_t next;
};

TEST(HeroStateTransition, TheTableChoosesTheNextState)
{
    // Where several bits compete, the rows fix their rank. From aim (9) with A held, forward beats
    // the half-turn (A | F | H gives 3), the half-turn beats back (A | H | B gives 20), and back
    // beats use (A | B | U gives 6, not a shot). Changes of direction pass through idle: walking
    // back with F gives 0, not 1. Run needs forward as well, so 8 with R alone also gives 0.
    const TransitionCase cases[] = {
        // idle
        {0, A | F, 0, true, false, false, false, 9}, // aim wins over forward
        {0, A | F, 0, false, false, false, false, 1}, // aiming needs a weapon
        {0, F | R, 0, true, false, false, false, 8},
        {0, H | B, 0, true, false, false, false, 19},
        {0, B, 0, true, false, false, false, 4},
        {0, L, 0, true, false, false, false, 7},
        {0, T, 0, true, false, false, false, 7},
        {0, U, 0, true, false, false, false, 0},
        // walk
        {1, 0, 0, true, false, false, false, 0},
        {1, F | R | A, 0, true, false, false, false, 8}, // run wins over aim
        {1, F | A, 0, true, false, false, false, 3},
        {1, F | A, 0, false, false, false, false, 1},
        // shoot walking
        {2, A, 0, true, false, false, false, 9},
        {2, 0, 0, true, false, false, false, 0},
        {2, F | A, 1, true, false, false, false, 3},
        {2, F, 2, true, false, false, false, 1},
        {2, F | A, 0, true, false, false, false, 2},
        {2, F, 0, true, false, false, false, 1},
        // walk aiming
        {3, A, 0, true, false, false, false, 9},
        {3, F, 0, true, false, false, false, 1},
        {3, F | A | U, 0, true, false, false, false, 2},
        {3, F | A, 0, true, false, false, false, 3},
        // walk back
        {4, B | A, 0, true, false, false, false, 6},
        {4, B, 0, true, false, false, false, 4},
        {4, F, 0, true, false, false, false, 0},
        // shoot walking back
        {5, A, 0, true, false, false, false, 9},
        {5, B | A, 2, true, false, false, false, 6},
        {5, B, 1, true, false, false, false, 4},
        {5, B | A, 0, true, false, false, false, 5},
        {5, B, 0, true, false, false, false, 4},
        // walk back aiming
        {6, 0, 0, true, false, false, false, 0},
        {6, B, 0, true, false, false, false, 4},
        {6, B | A | U, 0, true, false, false, false, 5},
        {6, B | A, 0, true, false, false, false, 6},
        // turn
        {7, F | L, 0, true, false, false, false, 1},
        {7, T, 0, true, false, false, false, 7},
        {7, 0, 0, true, false, false, false, 0},
        // run
        {8, R, 0, true, false, false, false, 0},
        {8, F | R, 0, true, false, false, false, 8},
        {8, F, 0, true, false, false, false, 1},
        // aim
        {9, 0, 0, true, true, false, false, 9}, // a running blend keeps it
        {9, 0, 0, true, false, false, false, 0},
        {9, A | F | H, 0, true, false, false, false, 3},
        {9, A | H | B, 0, true, false, false, false, 20},
        {9, A | B | U, 0, true, false, false, false, 6},
        {9, A | U, 0, true, false, false, false, 10},
        {9, A, 0, true, false, false, false, 9},
        // shoot and reload
        {10, A, 0, true, false, false, false, 10},
        {10, 0, 1, true, false, false, false, 9},
        {11, 0, 0, true, false, false, false, 11},
        {11, 0, 2, true, false, false, false, 9},
        // unused, dead, hurt, held, half-turns, beyond
        {12, F, 0, true, false, false, false, 0},
        {15, F, 0, true, false, false, false, 0},
        {16, F, 2, true, false, false, false, 16},
        {18, F, 2, true, false, false, false, 18},
        {17, F, 0, true, false, false, false, 17},
        {17, F, 1, true, false, false, false, 0},
        {19, A, 0, true, false, false, false, 19},
        {19, A, 2, true, false, false, false, 9},
        {20, 0, 2, true, false, false, false, 0},
        {20, A, 0, true, false, false, false, 20},
        {21, A, 0, true, false, false, false, 0},
        {-3, A, 0, true, false, false, false, 0},
        // a weapon that fires while use is held
        {10, A | U, 0, true, false, true, true, 10},
        {10, A, 0, true, false, true, false, 9}, // use let go: at once, without waiting for the end
        {10, A | U | F, 0, true, false, true, true, 2},
        {10, A | U | B, 0, true, false, true, true, 5},
        {2, F | U, 0, true, false, true, true, 3}, // no aim: back to walking aiming
        {5, B | A | U, 0, true, false, true, false, 6},
        {2, F | A | U, 0, true, false, true, true, 2},
        {9, A | U, 0, true, false, true, true, 10}, // the first rule is only for the shooting states
    };
    for (const TransitionCase& c : cases)
        EXPECT_EQ(heroStateTransition(c.state, c.bits, c.ended, c.canAim, c.inTransition, c.holdToFire, c.fireHeld),
                  c.next)
            << "state " << c.state << " bits " << c.bits << " ended " << c.ended;
}

TEST(HeroMovementStates, NamesAimingStatesAndAnimationRows)
{
    struct Case {
        std::int32_t state;
        const char* name;
        bool aiming;
        std::size_t row;
    };
    // The animation row is not the state number: state 2 takes row 8 and state 8 takes row 2.
    // Numbers without a state, such as 12, 21 or -1, give "?", no aiming and row 0. States 16 to
    // 18 have names but also give row 0, and reload (11) does not count as aiming.
    const Case cases[] = {
        {0, "idle", false, 0},          {1, "walk", false, 1},
        {2, "shoot walking", true, 8},  {3, "walk aiming", true, 7},
        {4, "walk back", false, 9},     {5, "shoot walking back", true, 11},
        {6, "walk back aiming", true, 10}, {7, "turn", false, 6},
        {8, "run", false, 2},           {9, "aim", true, 4},
        {10, "shoot", true, 5},         {11, "reload", false, 15},
        {12, "?", false, 0},            {15, "?", false, 0},
        {16, "dead", false, 0},         {17, "hurt", false, 0},
        {18, "held", false, 0},         {19, "half-turn", false, 12},
        {20, "half-turn aiming", true, 13}, {21, "?", false, 0},
        {-1, "?", false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heroStateName(c.state), c.name) << c.state;
        EXPECT_EQ(isAimingState(c.state), c.aiming) << c.state;
        EXPECT_EQ(heroAnimationRow(c.state), c.row) << c.state;
    }
}

TEST(AnimationStateFloor, TheColumnFollowsStairsAndSlopesAlongTheFacing)
{
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        std::uint8_t flags;
        std::array<float, 3> normal;
        float heading;
        std::int32_t column;
    };
    // The facing is (-sin, cos) of the heading, and with flag 0x10 the normal's share along it
    // decides. Heading pi / 2 faces -x, so the normal {-0.5, 0} gives +0.5 and column 6, while
    // {0.2, 0} gives -0.2 and column 4. A share of 0.1 still counts as level. Without 0x10 a
    // tilted normal changes nothing; with 0x18 on a slope, the slope wins over the column 2 of
    // 0x08.
    const Case cases[] = {
        {0x00, {0, 0.5f, 0.8f}, 0, 0},     {0x08, {0, 0, 1}, 0, 2},          {0x18, {0, 0.5f, 0.8f}, 0, 6},
        {0x10, {0, 0.5f, 0.8f}, 0, 6},     {0x10, {0, -0.5f, 0.8f}, 0, 4},   {0x10, {0, 0.1f, 0.99f}, 0, 0},
        {0x10, {0, 0.5f, 0.8f}, kPi, 4},   {0x10, {-0.5f, 0, 0.8f}, kPi / 2, 6}, // facing -x
        {0x10, {0.2f, 0, 0.9f}, kPi / 2, 4}, {0x02, {0, 0.5f, 0.8f}, 0, 0},
    };
    for (const Case& c : cases) {
        AnimationState s;
        s.floorFlags = c.flags;
        s.floorNormal = c.normal;
        s.heading = c.heading;
        EXPECT_EQ(s.floorColumn(), c.column) << int(c.flags) << " heading " << c.heading;
    }
}

TEST(AnimationStateHurtAndHeld, BothAreEnteredAtOnceUnlessTheOwnerIsDead)
{
    AnimationState s;
    // The fields start with leftovers of another state and an earlier death, so the checks below
    // show that startHurt resets them instead of finding defaults.
    s.state = 3;
    s.animation = 7;
    s.inTransition = true;
    s.deathDone = true;
    s.deadTime = 50.0f;
    s.startHurt(22, false);
    EXPECT_EQ(s.state, 17);
    // The next state is set along with the state, since an update enters whatever stands in
    // nextState and would otherwise leave the hurt state at once.
    EXPECT_EQ(s.nextState, 17);
    EXPECT_EQ(s.fixedAnimation, 22);
    // Index -1 means that no animation is chosen yet; fixedAnimation holds a number, which an
    // update turns into an index of the model.
    EXPECT_EQ(s.animation, -1);
    EXPECT_FALSE(s.inTransition);
    EXPECT_FALSE(s.deathDone);
    EXPECT_EQ(s.deadTime, 0.0f);

    s.startHeld(300, 4, 6);
    EXPECT_EQ(s.state, 18);
    EXPECT_EQ(s.nextState, 18);
    EXPECT_EQ(s.heldBase, 300);
    EXPECT_EQ(s.heldPhase, 0);
    EXPECT_EQ(s.heldCountdown, 4);
    EXPECT_EQ(s.heldTapsLeft, 6);
    // Starting as pressed keeps a key that was already down at the grab from counting as the first
    // press.
    EXPECT_TRUE(s.heldInput);

    // A deadly hit enters 16 even from the held state.
    s.startHurt(14, true);
    EXPECT_EQ(s.state, 16);
    // The whole record is compared, so neither call may touch even a counter of a dead owner.
    const AnimationState dead = s;
    s.startHurt(15, false);
    s.startHeld(1, 1, 1);
    EXPECT_EQ(s, dead);
}

} // namespace
} // namespace duskward
