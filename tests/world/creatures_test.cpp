// The creatures' own logic, without a `Viewer`: the kind tables, facing and turning, the generic
// and fallback machines with their post-steps, a creature's update over many frames, the sounds of
// animation events, the choice of targets and the reactions to a hit.
#include "creature_fixture.h"

#include "common/game_random.h"
#include "data/animation_state.h"
#include "data/collision_grid.h"
#include "tests/data/collision_checks.h"
#include "world/animation_movement.h"
#include "world/creature_machines.h"
#include "world/creatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>

namespace duskward::worldtest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFrameMs = 33.33f;
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

float degrees(float d)
{
    return d * kPi / 180.0f;
}

// A kind's row with a name: life `life`, hit damage `damage`, grab values 5 and 6 of 7 and 8, and
// a knock-back distance of 150 for weapon 2 (value 13).
NpcCaracEntry namedEntry(std::int16_t life = 100, std::int16_t damage = 12)
{
    NpcCaracEntry entry;
    entry.name = "Crawler";
    entry.values[kKindStartingLife] = life;
    entry.values[kKindHitDamage] = damage;
    entry.values[kKindGrabFirst] = 7;
    entry.values[kKindGrabSecond] = 8;
    // The values fit a rule of 9 + 2 * weapon: 13 for weapon 2, just as the knock-back test
    // further down uses 9 for weapon 0 and 31 for weapon 11.
    entry.values[13] = 150;
    return entry;
}

TEST(CreatureKinds, EveryKindHasItsBehaviourAndEyeHeightAndOthersFallBack)
{
    struct Case {
        std::int32_t kind;
        std::int32_t behaviour;
        float eye;
    };
    // Up to kind 10 the behaviour has the kind's own number. Kinds 11 and 14 share 6, kind 15
    // shares 10, and 12 and 13 lead to 11 and 12. Kind 0 and the kinds outside the table both give
    // behaviour 0, so only the eye height, 50 against 180, tells them apart here.
    const Case cases[] = {
        {0, 0, 50},    {1, 1, 120},  {2, 2, 170},   {3, 3, 20},   {4, 4, 80},   {5, 5, 50},
        {6, 6, 50},    {7, 7, 120},  {8, 8, 20},    {9, 9, 190},  {10, 10, 160}, {11, 6, 50},
        {12, 11, 180}, {13, 12, 100}, {14, 6, 50},  {15, 10, 160}, {16, 0, 180}, {-1, 0, 180},
        {kMin32, 0, 180}, {kMax32, 0, 180},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(actorBehaviour(c.kind), c.behaviour) << c.kind;
        EXPECT_EQ(actorEyeHeight(c.kind), c.eye) << c.kind;
    }
}

TEST(CreatureKinds, OnlyKindsWithANameHaveAnEntry)
{
    NpcCaracTable table;
    table[3] = namedEntry();
    table[4].values[1] = 9; // values but no name
    // Addresses are compared, so the result has to be the table's own row and not a copy of it. It
    // is null for a row without a name and for the kinds 16 and -1, so a caller must be ready for
    // a null entry.
    EXPECT_EQ(namedActorKind(table, 3), &table[3]);
    EXPECT_EQ(namedActorKind(table, 4), nullptr);
    EXPECT_EQ(namedActorKind(table, 16), nullptr);
    EXPECT_EQ(namedActorKind(table, -1), nullptr);
}

TEST(CreatureAnimations, AMissingNumberPlaysNumberOneThenTheFirstAnimation)
{
    const auto numbered = [](std::int32_t n) { return CreatureAnimation{n, 100, 0, 0.0f, {}}; };
    // Indices follow the list's order, not the numbers: 5 is at 0, 1 at 1 and 12 at 2. Number 13
    // finds -1 in its table cell and -4 has no cell, so both fall back to number 1 at index 1. The
    // second model has no number 1 and gives index 0, and a model without animations gives -1,
    // which a caller must not use as an index.
    const Model withIdle = creatureModel({numbered(5), numbered(1), numbered(12)});
    EXPECT_EQ(resolveActorAnimation(withIdle, 12), 2);
    EXPECT_EQ(resolveActorAnimation(withIdle, 13), 1);
    EXPECT_EQ(resolveActorAnimation(withIdle, -4), 1);
    const Model withoutIdle = creatureModel({numbered(5), numbered(12)});
    EXPECT_EQ(resolveActorAnimation(withoutIdle, 13), 0);
    EXPECT_EQ(resolveActorAnimation(Model{}, 1), -1);
}

TEST(CreatureFacing, APointFacedWithin20DegreesCountsAnd21DoesNot)
{
    for (const float heading : {0.0f, 1.0f, -2.5f, kPi}) {
        AnimationState s;
        s.position = {10.0f, -20.0f, 5.0f};
        s.heading = heading;
        // A heading h looks along (-sin h, cos h), so 0 is +y and pi/2 is -x. The point is 300
        // away in the plane at the wanted angle from the heading, with a height far above the
        // creature's, because facing is judged in the plane alone.
        const auto pointAt = [&](float angle) {
            const float h = heading + angle;
            return std::array<float, 3>{10.0f - 300.0f * std::sin(h), -20.0f + 300.0f * std::cos(h), 900.0f};
        };
        EXPECT_TRUE(facesPoint(s, pointAt(0.0f))) << heading;
        EXPECT_TRUE(facesPoint(s, pointAt(degrees(20.0f)))) << heading;
        EXPECT_TRUE(facesPoint(s, pointAt(degrees(-20.0f)))) << heading;
        EXPECT_FALSE(facesPoint(s, pointAt(degrees(21.0f)))) << heading;
        EXPECT_FALSE(facesPoint(s, pointAt(degrees(-21.0f)))) << heading;
        EXPECT_FALSE(facesPoint(s, pointAt(kPi))) << heading;
        // Seen from the creature this point lies along +x, at a heading of -pi/2, which is outside
        // the cone for all four headings tried. Only the rule for near points can make it count as
        // faced.
        EXPECT_TRUE(facesPoint(s, {10.005f, -20.0f, -400.0f})) << "nearer than 0.01 counts as faced";
    }
}

TEST(CreatureTurning, TheRemainingAngleShrinksByOneMinusTheRateEvery33Ms)
{
    struct Case {
        float rate;
        float heading;
        float targetHeading;
    };
    // The second case crosses the seam at pi: from 3.0 to -3.0 the plain difference is -6, but the
    // short way is about +0.283. A turn that used the plain difference would go nearly all the way
    // round.
    const Case cases[] = {
        {1024.0f, 0.0f, 1.5f}, {1024.0f, 3.0f, -3.0f}, {512.0f, -1.0f, 2.0f}, {3000.0f, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        AnimationState s;
        s.heading = c.heading;
        const std::array<float, 3> point{-1000.0f * std::sin(c.targetHeading), 1000.0f * std::cos(c.targetHeading), 0.0f};
        // The remainder brings the difference into the range from -pi to pi, which is the short
        // way round with its sign.
        const float start = std::remainder(c.targetHeading - c.heading, 2.0f * kPi);
        EXPECT_LE(std::fabs(start), kPi) << "the short way round";
        float remaining = start;
        for (int step = 1; step <= 4; ++step) {
            // `turnToward` leaves the state alone and only returns the angle, so the caller has to
            // add it to the heading. Wrapping the sum keeps the heading between -pi and pi over
            // the four steps. The time given is 33.33 ms, one full step of the rate.
            s.heading = std::remainder(s.heading + turnToward(s, point, c.rate, 1000.0f / 30.003f), 2.0f * kPi);
            // The rate is a share of 4096. With 1024 three quarters of the angle remain after each
            // step, so 1.5 becomes 1.125 and then 0.84375. The creature slows as it comes round
            // and does not overshoot.
            remaining *= 1.0f - c.rate / 4096.0f;
            EXPECT_NEAR(std::remainder(c.targetHeading - s.heading, 2.0f * kPi), remaining, 1e-4f)
                << c.rate << " step " << step;
        }
    }
}

TEST(CreatureTurning, AFastRateTurnsAtOnceAndAPointOnTheSpotNotAtAll)
{
    AnimationState s;
    s.heading = 0.25f;
    // The point on +x has the heading -pi/2, so the whole angle from 0.25 is -pi/2 - 0.25. A rate
    // of 4096 leaves 1 - 1 = 0 of it, even in a single millisecond. With 9000 the same sum is
    // below zero, yet the turn must end at the target instead of going past it.
    EXPECT_NEAR(turnToward(s, {1000.0f, 0.0f, 0.0f}, 4096.0f, 1.0f), -kPi / 2.0f - 0.25f, 1e-5f);
    EXPECT_NEAR(turnToward(s, {1000.0f, 0.0f, 0.0f}, 9000.0f, 16.0f), -kPi / 2.0f - 0.25f, 1e-5f);
    // Straight above there is no direction in the plane to turn to, so the answer is exactly 0 and
    // not an angle made out of rounding.
    EXPECT_EQ(turnToward(s, {0.0f, 0.0f, 500.0f}, 1024.0f, 16.0f), 0.0f);
    EXPECT_EQ(turnToward(s, {0.0f, 100.0f, 0.0f}, 1024.0f, 0.0f), 0.0f) << "no time, no turn";
}

TEST(CreatureKeepsFromHero, ACreatureTooCloseIsPushedBackTo40)
{
    struct Case {
        std::array<float, 3> creature;
        std::array<float, 3> expected;
    };
    const std::array<float, 3> hero{100.0f, 100.0f, 0.0f};
    // The push follows the line from the hero to the creature in the plane, so 30 along x becomes
    // 40 along x, and the height is kept. Within 0.01 there is no usable line, and the creature is
    // put at y = 100 - 40 = 60. A height difference of 90 still counts as the same floor, while
    // 101 does not.
    const Case cases[] = {
        {{130.0f, 100.0f, 0.0f}, {140.0f, 100.0f, 0.0f}},  // 30 along x
        {{100.0f, 80.0f, 90.0f}, {100.0f, 60.0f, 90.0f}},  // 20 along -y, 90 above
        {{100.0f, 100.0f, 0.0f}, {100.0f, 60.0f, 0.0f}},   // on the hero's spot: behind on y
        {{100.0f, 100.005f, 0.0f}, {100.0f, 60.0f, 0.0f}}, // nearer than 0.01 likewise
        {{100.0f, 139.0f, 101.0f}, {100.0f, 139.0f, 101.0f}}, // another floor
        {{100.0f, 140.0f, 0.0f}, {100.0f, 140.0f, 0.0f}},  // exactly 40 away
        {{std::nanf(""), 100.0f, 0.0f}, {std::nanf(""), 100.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        AnimationState s;
        s.position = c.creature;
        keepFromHero(s, hero);
        for (int axis = 0; axis < 3; ++axis) {
            // NaN is not equal to anything, itself included, so it needs a check of its own. The
            // other two axes of that case show that a creature without a proper place is left
            // where it is.
            if (std::isnan(c.expected[axis]))
                EXPECT_TRUE(std::isnan(s.position[axis]));
            else
                EXPECT_NEAR(s.position[axis], c.expected[axis], 1e-3f) << c.creature[1] << " axis " << axis;
        }
    }
}

// The machines' tables. The creature stands on the y axis at distance d from the hero at the
// origin; facing it means a heading of pi - 0.1 (within the facing cone, but not exactly at it, so
// that a turn toward the hero shows), else a heading of 0.5.
enum class Turn { None, Hero, Goal };

// One call of a machine: the creature as it goes in, then the state, flag, animation and turn that
// must come out. The animation is a number of the model's table and not an index: rearing is 16
// here although it stands at index 8 of the generic list.
struct MachineCase {
    const char* name;
    std::int32_t state;
    bool entering; // newState on the way in
    float d;
    bool facing;
    bool attackable;
    std::int32_t variant;
    std::int32_t stateOut;
    bool newStateOut;
    std::int32_t animation;
    Turn turn;
};

LevelActor machineActor(std::int32_t kind, const MachineCase& c)
{
    LevelActor actor = creatureAt(kind, {0.0f, c.d, 0.0f}, c.facing ? kPi - 0.1f : 0.5f);
    actor.aiState = c.state;
    actor.newState = c.entering;
    actor.variant = c.variant;
    actor.life = 50;
    // From the creature the goal lies along +x while the hero lies along -y, so a turn toward one
    // cannot pass for a turn toward the other.
    actor.goal = {600.0f, c.d, 0.0f};
    return actor;
}

// The flashlight and the kind's row keep their defaults here. A test that needs the light or the
// row sets it on the result.
ActorAiInputs machineInputs(bool attackable)
{
    ActorAiInputs inputs;
    inputs.heroPoint = {0.0f, 0.0f, 0.0f};
    inputs.heroAttackable = attackable;
    inputs.elapsedMs = kFrameMs;
    return inputs;
}

// `before` has to be copied ahead of the machine's call, since the machine may write a new goal,
// as state 2 does when it backs away, and the expected angle must come from what it read. The
// checks against 0 make sure that a case really asks for a turn; without them two zero angles
// would agree and prove nothing.
void expectTurn(const LevelActor& before, const CreatureChoice& choice, Turn turn, const char* name)
{
    switch (turn) {
    case Turn::None:
        EXPECT_EQ(choice.turn, 0.0f) << name;
        break;
    case Turn::Hero:
        EXPECT_NE(choice.turn, 0.0f) << name;
        EXPECT_FLOAT_EQ(choice.turn, turnToward(before.anim, {0.0f, 0.0f, 0.0f}, 1024.0f, kFrameMs)) << name;
        break;
    case Turn::Goal:
        EXPECT_NE(choice.turn, 0.0f) << name;
        EXPECT_FLOAT_EQ(choice.turn, turnToward(before.anim, before.goal, 1024.0f, kFrameMs)) << name;
        break;
    }
}

TEST(GenericMachine, EachStatePicksItsAnimationTurnAndNextState)
{
    // A state chosen in a call takes effect in the next one: at 235 state 2 moves on to 18 but
    // still returns its walk 2, and the lunge's animation 4 comes once state 18 runs. In state 1
    // the flag `newState` marks the wait, so it stays true while the hero is beyond range, and
    // once it is clear the creature rears with 16 even at 6000. The bands of state 2 leave out
    // their outer edges 250 and 100. A number without a state, such as 0, keeps its value, plays 1
    // and loses the flag.
    const MachineCase cases[] = {
        {"idle, hero beyond range: waits", 1, true, 6000, true, true, 0, 1, true, 1, Turn::None},
        {"idle, hero in range: stops waiting", 1, true, 4000, true, true, 0, 1, false, 1, Turn::None},
        {"idle after the wait: rears", 1, false, 6000, true, true, 0, 1, false, 16, Turn::None},
        {"3 goes idle", 3, false, 500, true, true, 0, 1, true, 1, Turn::None},
        {"9 goes idle", 9, true, 500, true, true, 0, 1, true, 1, Turn::None},
        {"128 goes idle", 128, false, 500, true, true, 0, 1, true, 1, Turn::None},
        {"131 goes idle", 131, false, 500, true, true, 0, 1, true, 1, Turn::None},
        {"132 is no state", 132, false, 500, true, true, 0, 132, false, 1, Turn::None},
        {"0 is no state", 0, true, 500, true, true, 0, 0, false, 1, Turn::None},
        {"chase into range: engages", 4, false, 4000, false, true, 0, 2, true, 2, Turn::Hero},
        {"chase, hero not attackable", 4, false, 4000, true, false, 0, 4, false, 2, Turn::Hero},
        {"chase out of range", 4, false, 5001, true, true, 0, 4, false, 2, Turn::Hero},
        {"chase, startled walk", 4, false, 5001, true, true, 1, 4, false, 3, Turn::Hero},
        {"engage far", 2, false, 600, true, true, 0, 2, false, 2, Turn::Hero},
        {"engage, lunge band", 2, false, 235, true, true, 0, 18, true, 2, Turn::Hero},
        {"engage, lunge band edge", 2, false, 250, true, true, 0, 2, false, 2, Turn::Hero},
        {"engage, lunge band not faced", 2, false, 235, false, true, 0, 2, false, 2, Turn::Hero},
        {"engage, strike band", 2, false, 90, true, true, 0, 19, true, 2, Turn::Hero},
        {"engage, strike band edge", 2, false, 100, true, true, 0, 2, false, 2, Turn::Hero},
        {"engage, too close: backs away", 2, false, 80, true, true, 0, 17, true, 2, Turn::Hero},
        {"engage, too close not faced", 2, false, 50, false, true, 0, 2, false, 2, Turn::Hero},
        {"engage, hero not attackable", 2, false, 235, true, false, 0, 1, true, 2, Turn::Hero},
        {"engage out of range", 2, false, 5001, true, true, 0, 4, true, 2, Turn::Hero},
        {"startled engage, near", 12, false, 200, false, true, 1, 12, false, 10, Turn::Hero},
        {"startled engage, far", 12, false, 300, false, true, 1, 12, false, 3, Turn::Hero},
        {"12 unstartled", 12, false, 300, false, true, 0, 12, false, 2, Turn::Hero},
        {"12 lunges too", 12, false, 240, true, true, 1, 18, true, 10, Turn::Hero},
        {"hit", 7, true, 300, true, true, 0, 7, false, 8, Turn::None},
        {"hit hard", 8, false, 300, true, true, 0, 8, false, 8, Turn::None},
        {"recoil 13", 13, false, 300, true, true, 1, 13, false, 17, Turn::None},
        {"recoil 14", 14, false, 300, true, true, 1, 14, false, 19, Turn::None},
        {"recoil 15", 15, false, 300, true, true, 1, 15, false, 18, Turn::None},
        {"recoil 16", 16, false, 300, true, true, 1, 16, false, 20, Turn::None},
        {"backing away", 17, false, 300, true, true, 0, 17, false, 2, Turn::Goal},
        {"lunge", 18, false, 235, true, true, 0, 18, false, 4, Turn::Hero},
        {"strike", 19, false, 90, true, true, 0, 19, false, 6, Turn::Hero},
        {"recovery 21", 21, false, 90, true, true, 0, 21, false, 11, Turn::Hero},
        {"recovery 22", 22, false, 90, true, true, 0, 22, false, 10, Turn::Hero},
        {"20 is no state", 20, false, 90, true, true, 0, 20, false, 1, Turn::None},
    };
    for (const MachineCase& c : cases) {
        LevelActor actor = machineActor(0, c);
        const LevelActor before = actor;
        const CreatureChoice choice = runGenericMachine(actor, machineInputs(c.attackable), c.d);
        EXPECT_EQ(actor.aiState, c.stateOut) << c.name;
        EXPECT_EQ(actor.newState, c.newStateOut) << c.name;
        EXPECT_EQ(choice.animation, c.animation) << c.name;
        expectTurn(before, choice, c.turn, c.name);
        // None of these steps may take the creature out of play or end its life. Death comes from
        // the post-step, when the hit's animation is over.
        EXPECT_EQ(actor.mode, 1) << c.name;
    }
}

TEST(GenericMachine, BackingAwayAimsAt200BehindAndEndsNearTheGoalOrAfter2500Ms)
{
    // `machineActor` reads only the fields that go in, so the expected ones at the end are filler
    // here. At 60 and facing the hero the creature is too close, which sends state 2 to 17.
    MachineCase engage{"", 2, false, 60, true, true, 0, 0, false, 0, Turn::None};
    LevelActor actor = machineActor(0, engage);
    // A leftover time shows that backing away starts its clock again. If it were kept, a second
    // retreat would end early.
    actor.goalTimer = 99.0f;
    runGenericMachine(actor, machineInputs(true), 60.0f);
    ASSERT_EQ(actor.aiState, 17);
    const float h = kPi - 0.1f;
    // Behind is against the heading, so 200 * sin h is added to x and 200 * cos h taken from y.
    // With h = pi - 0.1 the goal is near (20, 259), further from the hero, who is at the origin.
    EXPECT_NEAR(actor.goal[0], 200.0f * std::sin(h), 1e-3f);
    EXPECT_NEAR(actor.goal[1], 60.0f - 200.0f * std::cos(h), 1e-3f);
    EXPECT_EQ(actor.goal[2], 0.0f);
    EXPECT_EQ(actor.goalTimer, 0.0f);

    struct Case {
        std::array<float, 3> goal;
        float timer;
        std::int32_t variant;
        std::int32_t stateOut;
    };
    // Either limit ends the retreat, and the variant picks the state to return to: 2, or 12 once
    // the creature has been startled. The distance limit is strict, as 39.9 ends it and 40.0 does
    // not. The elapsed time is added before the timer is tested, which is why 2467 ends in this
    // very call.
    const Case cases[] = {
        {{39.9f, 60.0f, 500.0f}, 0.0f, 0, 2},    // within 40 (its height does not count)
        {{40.0f, 60.0f, 0.0f}, 0.0f, 0, 17},
        {{39.9f, 60.0f, 0.0f}, 0.0f, 1, 12},
        {{900.0f, 60.0f, 0.0f}, 2466.0f, 0, 17}, // 2499.33
        {{900.0f, 60.0f, 0.0f}, 2467.0f, 0, 2},  // 2500.33
        {{900.0f, 60.0f, 0.0f}, 2467.0f, 1, 12},
    };
    for (const Case& c : cases) {
        MachineCase away{"", 17, false, 60, true, true, c.variant, 0, false, 0, Turn::None};
        LevelActor backing = machineActor(0, away);
        backing.anim.position = {0.0f, 60.0f, 0.0f};
        backing.goal = c.goal;
        backing.goalTimer = c.timer;
        runGenericMachine(backing, machineInputs(true), 60.0f);
        EXPECT_EQ(backing.aiState, c.stateOut) << c.goal[0] << " " << c.timer;
        EXPECT_FLOAT_EQ(backing.goalTimer, c.timer + kFrameMs);
    }
}

TEST(GenericMachine, TheFlashlightStartlesAnEngagingCreatureIntoOneOfThreeRecoils)
{
    std::map<std::int32_t, int> picked;
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        // The light has to win over the bands: without it, 90 would lead to state 19 and 235 to
        // state 18.
        for (const float d : {90.0f, 235.0f, 600.0f}) { // even in the strike and lunge bands
            seedGameRand(seed);
            MachineCase engage{"", 2, false, d, true, true, 0, 0, false, 0, Turn::None};
            LevelActor actor = machineActor(0, engage);
            ActorAiInputs inputs = machineInputs(true);
            inputs.lit = true;
            const CreatureChoice choice = runGenericMachine(actor, inputs, d);
            EXPECT_EQ(choice.animation, 2) << "the walk of this update";
            EXPECT_EQ(actor.variant, 1);
            EXPECT_TRUE(actor.newState);
            // Seeding again replays the number that the machine drew, so the expected state can be
            // worked out from it. This works only as long as the recoil is the first draw of the
            // call; a new draw ahead of it in the machine would break the comparison.
            seedGameRand(seed);
            const int r = gameRand() & 3;
            // Both 0 and 3 lead to 13, which makes it twice as likely as 14 or 15.
            EXPECT_EQ(actor.aiState, r == 1 ? 14 : r == 2 ? 15 : 13);
            ++picked[actor.aiState];
        }
    }
    EXPECT_EQ(picked.size(), 3u) << "never 18 or 19";
    // An even spread over 1200 runs would give 600 times 13 and 300 times each of the others. The
    // three distances share a seed and so a draw, which leaves 400 separate draws, and the factor
    // of 1.5 allows for their scatter.
    EXPECT_GT(picked[13], picked[14] * 3 / 2);
    EXPECT_GT(picked[13], picked[15] * 3 / 2);
    EXPECT_GT(picked[14], 0);
    EXPECT_GT(picked[15], 0);

    // A lunge is startled too; from then on the creature walks with animation 3.
    MachineCase lunge{"", 18, false, 235, true, true, 0, 0, false, 0, Turn::None};
    LevelActor actor = machineActor(0, lunge);
    ActorAiInputs inputs = machineInputs(true);
    inputs.lit = true;
    runGenericMachine(actor, inputs, 235.0f);
    EXPECT_EQ(actor.variant, 1);
    EXPECT_TRUE(actor.aiState >= 13 && actor.aiState <= 15) << actor.aiState;
    // The chase is set by hand to skip the recoil. The variant of 1 left by the light is what now
    // picks walk 3 over 2, and 6000 is beyond range, so the creature stays in state 4.
    actor.aiState = 4;
    actor.newState = false;
    EXPECT_EQ(runGenericMachine(actor, machineInputs(true), 6000.0f).animation, 3);
}

// One call of the post-step. A `result` of 0 means that the animation is still playing; 1 and 2
// both count as played through.
struct PostCase {
    std::int32_t state;
    std::int32_t result;
    bool newState;
    std::int32_t life;
    std::int32_t variant;
    std::int32_t stateOut;
    bool newStateOut;
    std::int32_t modeOut;
};

TEST(GenericMachine, ThePostStepActsOnlyOnAnAnimationPlayedThroughWithoutANewState)
{
    // Death waits for the end of the hit's animation: with life 0, state 7 goes to mode 5 on
    // result 2 but stays as it is on result 0, and with life 1 state 8 returns to 2. State 1 goes
    // on to the chase in 4. The recoveries 21 and 22 lead back to 2, or to 12 when the variant is
    // 1. A set `newState` holds the step back even on result 2, since the new state has yet to
    // start its own animation.
    const PostCase cases[] = {
        {1, 0, false, 5, 0, 1, false, 1},   {1, 1, false, 5, 0, 4, true, 1},   {1, 2, false, 5, 0, 4, true, 1},
        {1, 2, true, 5, 0, 1, true, 1},     {7, 2, false, 5, 0, 2, true, 1},   {8, 1, false, 1, 0, 2, true, 1},
        {7, 2, false, 0, 0, 7, false, 5},   {8, 2, false, -3, 0, 8, false, 5}, {7, 0, false, 0, 0, 7, false, 1},
        {21, 2, false, 5, 0, 2, true, 1},   {22, 2, false, 5, 1, 12, true, 1}, {21, 1, false, 5, 1, 12, true, 1},
        {4, 2, false, 5, 0, 4, false, 1},   {2, 1, false, 5, 0, 2, false, 1},  {17, 2, false, 5, 0, 17, false, 1},
        {12, 2, false, 5, 1, 12, false, 1}, {3, 2, false, 5, 0, 3, false, 1},
    };
    for (const PostCase& c : cases) {
        LevelActor actor = creatureAt(0, {});
        actor.aiState = c.state;
        actor.newState = c.newState;
        actor.life = c.life;
        actor.variant = c.variant;
        genericPostStep(actor, c.result);
        EXPECT_EQ(actor.aiState, c.stateOut) << c.state << " " << c.result;
        EXPECT_EQ(actor.newState, c.newStateOut) << c.state << " " << c.result;
        EXPECT_EQ(actor.mode, c.modeOut) << c.state << " " << c.result;
    }
}

TEST(GenericMachine, RecoilsLungesAndStrikesRecoverIntoEither21Or22)
{
    for (const std::int32_t state : {13, 14, 15, 16, 18, 19}) {
        std::set<std::int32_t> seen;
        // Both outcomes must turn up for each state within twenty seeds, which the set checks at
        // the end. The second seeding replays the draw: an odd number gives 22 and an even one 21.
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            seedGameRand(seed);
            LevelActor actor = creatureAt(0, {});
            actor.aiState = state;
            actor.newState = false;
            genericPostStep(actor, 2);
            seedGameRand(seed);
            EXPECT_EQ(actor.aiState, (gameRand() & 1) != 0 ? 22 : 21);
            EXPECT_TRUE(actor.newState);
            seen.insert(actor.aiState);
        }
        EXPECT_EQ(seen, (std::set<std::int32_t>{21, 22})) << state;
    }
}

TEST(FallbackMachine, EachStatePicksItsAnimationTurnAndNextState)
{
    // Unlike the generic bands, the limits here include their edges: 400 ends the wait and 120
    // starts the attack. The walk is number 2 plus the variant, so 1 gives 3, while 25 would ask
    // for 27, which this model lacks, and 2 is played instead. The attack itself does not look at
    // whether the hero can be attacked; the post-step does that.
    const MachineCase cases[] = {
        {"idle, hero beyond 400: waits", 1, true, 401, true, true, 0, 1, true, 1, Turn::None},
        {"idle, hero within 400", 1, true, 400, true, true, 0, 1, false, 1, Turn::None},
        {"idle after the wait: chases", 1, false, 5000, true, true, 0, 4, true, 1, Turn::None},
        {"attack", 2, false, 100, true, true, 0, 2, false, 3, Turn::Hero},
        {"attack, entering", 2, true, 100, true, false, 0, 2, false, 3, Turn::Hero},
        {"3 goes idle", 3, false, 100, true, true, 0, 1, true, 1, Turn::None},
        {"9 goes idle", 9, false, 100, true, true, 0, 1, true, 1, Turn::None},
        {"129 goes idle", 129, true, 100, true, true, 0, 1, true, 1, Turn::None},
        {"chase to 120: attacks", 4, false, 120, false, true, 0, 2, true, 2, Turn::Hero},
        {"chase, 121 away", 4, false, 121, true, true, 0, 4, false, 2, Turn::Hero},
        {"chase, hero not attackable", 4, false, 50, true, false, 0, 4, false, 2, Turn::Hero},
        {"chase with the variant's walk", 4, false, 500, true, true, 1, 4, false, 3, Turn::Hero},
        {"chase with a missing walk", 4, false, 500, true, true, 25, 4, false, 2, Turn::Hero},
        {"hit", 7, true, 100, true, true, 0, 7, false, 4, Turn::None},
        {"hit hard", 8, false, 100, true, true, 0, 8, false, 4, Turn::None},
        {"6 is no state", 6, true, 100, true, true, 0, 6, false, 1, Turn::None},
    };
    // This machine needs the model to find out whether a walk exists. It still returns animation
    // numbers and not indices.
    const Model model = creatureModel(genericAnimations());
    for (const MachineCase& c : cases) {
        LevelActor actor = machineActor(20, c);
        const LevelActor before = actor;
        const CreatureChoice choice = runFallbackMachine(actor, model, machineInputs(c.attackable), c.d);
        EXPECT_EQ(actor.aiState, c.stateOut) << c.name;
        EXPECT_EQ(actor.newState, c.newStateOut) << c.name;
        EXPECT_EQ(choice.animation, c.animation) << c.name;
        expectTurn(before, choice, c.turn, c.name);
    }
}

TEST(FallbackMachine, ACreatureSentToAGoalArrivesWithin50AndLeavesPlay)
{
    struct Case {
        float goalX;
        std::int32_t mode;
        bool arrived;
        std::int32_t modeOut;
    };
    // The limit leaves out its edge: 49.9 arrives and 50 walks on. The goal is 300 higher than the
    // creature, and that must not count, or nothing here could arrive. A dying creature may arrive
    // too, but it keeps mode 5, so its death runs on to the end instead of being cut off by
    // leaving play.
    const Case cases[] = {{49.9f, 1, true, 0}, {50.0f, 1, false, 1}, {10.0f, 5, true, 5}};
    const Model model = creatureModel(genericAnimations());
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(-3, {0.0f, 0.0f, 0.0f});
        actor.aiState = 5;
        actor.newState = false;
        actor.mode = c.mode;
        actor.scriptTarget = 8;
        actor.goal = {c.goalX, 0.0f, 300.0f};
        const CreatureChoice choice = runFallbackMachine(actor, model, machineInputs(true), 1000.0f);
        EXPECT_EQ(choice.animation, 2);
        EXPECT_NE(choice.turn, 0.0f) << "toward the goal";
        EXPECT_EQ(actor.arrived, c.arrived) << c.goalX;
        // Arriving clears the order as well as the state. With the target at -1 and the state at 0
        // the creature does not set out for the same goal again.
        EXPECT_EQ(actor.aiState, c.arrived ? 0 : 5) << c.goalX;
        EXPECT_EQ(actor.scriptTarget, c.arrived ? -1 : 8) << c.goalX;
        EXPECT_EQ(actor.mode, c.modeOut) << c.goalX;
        EXPECT_EQ(actor.active, c.modeOut != 0) << c.goalX;
    }
}

TEST(FallbackMachine, ThePostStepRestartsAnAttackInReachAndChasesOtherwise)
{
    struct Case {
        std::int32_t state;
        std::int32_t result;
        float d;
        std::int32_t life;
        bool attackable;
        std::int32_t stateOut;
        std::int32_t modeOut;
        std::int32_t animationOut; // the playing index was 3
    };
    // An attack in reach starts over by setting the playing animation to -1. At 120 the state
    // stays 2 and `newState` stays clear, so nothing else would restart it. In reach of a hero who
    // cannot be attacked the creature goes idle, even on result 0 in the middle of the animation.
    // At 500 with the animation over, the chase comes first, attackable or not. As in the generic
    // machine, a creature with no life left enters mode 5 only after its hit animation.
    const Case cases[] = {
        {2, 1, 121, 5, true, 4, 1, 3},  {2, 2, 120, 5, true, 2, 1, -1}, {2, 0, 500, 5, true, 2, 1, 3},
        {2, 0, 50, 5, false, 1, 1, 3},  {2, 2, 50, 5, false, 1, 1, -1}, {2, 2, 500, 5, false, 4, 1, 3},
        {7, 2, 50, 1, true, 4, 1, 3},   {8, 1, 50, 0, true, 8, 5, 3},   {7, 0, 50, 0, true, 7, 1, 3},
        {4, 2, 50, 5, false, 4, 1, 3},  {1, 2, 50, 5, true, 1, 1, 3},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(16, {});
        actor.aiState = c.state;
        actor.newState = false;
        actor.life = c.life;
        actor.anim.animation = 3;
        fallbackPostStep(actor, c.result, c.d, c.attackable);
        EXPECT_EQ(actor.aiState, c.stateOut) << c.state << " " << c.result << " " << c.d;
        // The flag follows the state: it is set when the state changes and stays clear when the
        // same attack is repeated.
        EXPECT_EQ(actor.newState, c.stateOut != c.state) << c.state << " " << c.result;
        EXPECT_EQ(actor.mode, c.modeOut) << c.state << " " << c.result;
        EXPECT_EQ(actor.anim.animation, c.animationOut) << c.state << " " << c.result;
    }
}

// A creature's update over many frames.
class CreatureUpdate : public ::testing::Test {
protected:
    // The generator is shared by the whole program and each test gets a fixture of its own, so
    // seeding here gives a test the same draws whatever ran before it.
    CreatureUpdate() { seedGameRand(1); }

    // Runs one update and returns the damage done to the hero in it. `sounds` holds this update's
    // sounds alone, while `inputs` keeps everything but the time, so a hero point or a row set by
    // a test stays in force for its later updates.
    std::int32_t update(LevelActor& actor, float ms = kFrameMs)
    {
        sounds.clear();
        inputs.elapsedMs = ms;
        return updateActorAi(actor, model, inputs, sounds);
    }

    Model model = creatureModel(genericAnimations());
    ActorAiInputs inputs = machineInputs(true);
    std::vector<std::int32_t> sounds;
};

TEST_F(CreatureUpdate, AHero6000AwayLeavesTheCreatureIdleAndWithin5000ItRearsOnceAndChases)
{
    LevelActor actor = creatureAt(0, {0.0f, 6000.0f, 0.0f}, kPi);
    // 299 frames leave the 100-frame idle 32 frames into a loop, so that the next frame does not
    // end a loop (which would chase at once).
    for (int frame = 0; frame < 299; ++frame) {
        update(actor);
        ASSERT_EQ(actor.aiState, 1);
        ASSERT_EQ(actor.anim.animation, model.animationIndex(1));
    }
    EXPECT_EQ(actor.life, 1) << "a kind without a named row starts with life 1";
    EXPECT_EQ(actor.variant, 0);

    // The creature has not moved from y = 6000, so the hero is now exactly 5000 away, which counts
    // as in range.
    inputs.heroPoint = {0.0f, 1000.0f, 0.0f};
    std::vector<std::int32_t> played;
    // Sixty frames are about 2000 ms, plenty for an animation of 100 ms. The limit keeps the test
    // from running forever should the creature stay in state 1.
    for (int frame = 0; frame < 60 && actor.aiState == 1; ++frame) {
        update(actor);
        // Only changes are noted, so the loops of the idle add nothing, and a second rearing after
        // another idle would show up as two more entries.
        if (played.empty() || played.back() != actor.anim.animation)
            played.push_back(actor.anim.animation);
    }
    EXPECT_EQ(played, (std::vector<std::int32_t>{model.animationIndex(1), model.animationIndex(16)}));
    ASSERT_EQ(actor.aiState, 4);
    const float before = actor.anim.position[1];
    // The chase hands over to state 2 at once, but the animation is checked only after one more
    // update, when the engaging state has had its turn.
    update(actor);
    EXPECT_EQ(actor.aiState, 2) << "attackable and in range";
    update(actor);
    EXPECT_EQ(actor.anim.animation, model.animationIndex(2));
    EXPECT_LT(actor.anim.position[1], before) << "it walks toward the hero";
}

TEST_F(CreatureUpdate, LeavingGoesOffAtOnceAndDyingEndsDeadAfterItsAnimation)
{
    LevelActor leaving = creatureAt(0, {});
    leaving.mode = 4;
    EXPECT_EQ(update(leaving), 0);
    EXPECT_EQ(leaving.mode, 0);
    EXPECT_FALSE(leaving.active);

    LevelActor dying = creatureAt(99, {0.0f, 30.0f, 0.0f});
    dying.mode = 5;
    update(dying);
    EXPECT_EQ(dying.mode, 2) << "no animation 5: dead at once";
    EXPECT_FALSE(dying.active);

    std::vector<CreatureAnimation> animations = genericAnimations();
    // Fifty frames at 10 ms an update need at least five updates. The blow and the grab at frame
    // 10 must have no effect on the way down, while the two later events still act: by the end the
    // creature has asked for a shake and can no longer be targeted.
    animations.push_back({5, 50, 0, 0.0f, {{10, 1, 500, 0}, {10, 2, 70, 0}, {20, 999, 0, 0}, {30, 666, 1, 0}}});
    model = creatureModel(animations);
    LevelActor falling = creatureAt(0, {0.0f, 30.0f, 0.0f});
    falling.mode = 5;
    int frames = 0;
    std::int32_t blow = 0;
    bool shook = false;
    // Twenty updates are the limit should mode 5 never end. The blow is added up and the shake
    // remembered because one update's answer speaks for that update alone.
    while (falling.mode == 5 && frames < 20) {
        blow += update(falling, 10.0f);
        shook = shook || falling.shakeRequest;
        ++frames;
    }
    EXPECT_EQ(falling.mode, 2);
    EXPECT_FALSE(falling.active);
    EXPECT_GE(frames, 5);
    EXPECT_EQ(blow, 0) << "a dying creature strikes no more";
    EXPECT_EQ(falling.grabRequest, -1) << "nor grabs";
    EXPECT_TRUE(shook);
    EXPECT_TRUE(falling.untargetable);
}

TEST_F(CreatureUpdate, AHitReachesAFacedHeroWithinTheEventsValue)
{
    struct Case {
        const char* name;
        float d;
        bool facing;
        bool attackable;
        bool named;
        std::int16_t damage;
        std::int32_t blow;
    };
    // The 99 ms pass frame 10 and frame 60 of the walk, so both strikes land in one update: 2 * 12
    // = 24. The event's value is the reach, with 160 itself included. At 161 nothing lands
    // although the walk covers about 30 in that time, so the reach goes by the distance at the
    // start of the update. A negative damage gives 0 and does not heal the hero.
    const Case cases[] = {
        {"within reach", 150, true, true, true, 12, 24},
        {"at the reach", 160, true, true, true, 12, 24},
        {"beyond", 161, true, true, true, 12, 0},
        {"not faced", 100, false, true, true, 12, 0},
        {"hero not attackable", 100, true, false, true, 12, 0},
        {"a kind without a named row", 100, true, true, false, 12, 0},
        {"a negative damage", 100, true, true, true, -5, 0},
    };
    std::vector<CreatureAnimation> animations = genericAnimations();
    // The walk strikes twice a cycle with a reach of 160.
    animations[1].events = {{10, 1, 160, 0}, {60, 1, 160, 0}};
    model = creatureModel(animations);
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(0, {0.0f, c.d, 0.0f}, c.facing ? kPi : 0.0f);
        actor.aiState = 4;
        actor.newState = false;
        actor.range = 1.0f; // keeps chasing
        actor.anim.animation = model.animationIndex(2);
        const NpcCaracEntry entry = c.named ? namedEntry(100, c.damage) : NpcCaracEntry{};
        // The inputs hold only the address of the row, so the row must live through the update.
        // The next case sets the address again before it is used.
        inputs.entry = &entry;
        inputs.heroAttackable = c.attackable;
        EXPECT_EQ(update(actor, 99.0f), c.blow) << c.name;
    }
}

TEST_F(CreatureUpdate, AGrabAsksToHoldTheHeroOnlyWhenHeCanBeAttacked)
{
    std::vector<CreatureAnimation> animations = genericAnimations();
    animations[0].events = {{5, 2, 130, 0}};
    model = creatureModel(animations);
    for (const bool attackable : {true, false}) {
        // A grab asks for neither reach nor facing: the creature is 1000 away with its back to the
        // hero, and `heroAttackable` alone makes the difference between the two runs. The event's
        // value, 130, becomes the request.
        LevelActor actor = creatureAt(16, {0.0f, 1000.0f, 0.0f});
        actor.aiState = 1;
        actor.newState = true;
        actor.anim.animation = model.animationIndex(1);
        inputs.heroAttackable = attackable;
        update(actor, 10.0f);
        EXPECT_EQ(actor.grabRequest, attackable ? 130 : -1);
    }
}

TEST_F(CreatureUpdate, LifeAndVariantAreSetOnTheFirstUpdateOnly)
{
    const NpcCaracEntry entry = namedEntry(32767);
    inputs.entry = &entry;
    // The life starts out unset, and the first update fills it from the row. The 7 set afterwards
    // must stay, because filling it in again would undo any damage taken between two updates.
    LevelActor actor = creatureAt(0, {0.0f, 9000.0f, 0.0f});
    update(actor);
    EXPECT_EQ(actor.life, 32767);
    EXPECT_EQ(actor.variant, 0);
    actor.life = 7;
    update(actor);
    EXPECT_EQ(actor.life, 7);

    // Kinds 10 and 15 walk the second way with even odds.
    std::map<std::int32_t, int> variants;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (const std::int32_t kind : {10, 15}) {
            // Both kinds draw the same number for a seed, so the 400 walkers rest on 200 draws
            // that count twice. Each variant must come from more than 75 of them. Seeding again
            // below replays the draw, which has to be the first one of the update.
            seedGameRand(seed);
            LevelActor walker = creatureAt(kind, {});
            update(walker);
            seedGameRand(seed);
            EXPECT_EQ(walker.variant, (gameRand() & 1) != 0 ? 25 : 0);
            ++variants[walker.variant];
        }
    }
    EXPECT_GT(variants[0], 150);
    EXPECT_GT(variants[25], 150);
}

TEST_F(CreatureUpdate, KindsWithABehaviourRunTheirBehavioursStep)
{
    // Behaviour 4 first appears (animation 2, which this model has, unlike the appearing
    // animations of behaviours 2 and 8); the others wait in state 1 with animation 1.
    for (std::int32_t kind = 1; kind <= 15; ++kind) {
        LevelActor actor = creatureAt(kind, {0.0f, 300.0f, 0.0f});
        EXPECT_EQ(update(actor), 0);
        EXPECT_EQ(actor.life, 1) << kind;
        const std::int32_t played = kind == 4 ? 2 : 1;
        // `lastAnimation` holds the number that was asked for and `anim.animation` the index found
        // in the model, here 0 for number 1 and 1 for number 2. Comparing one with the other would
        // go wrong.
        EXPECT_EQ(actor.lastAnimation, played) << kind;
        EXPECT_EQ(actor.anim.animation, model.animationIndex(played)) << kind;
        EXPECT_EQ(actor.untargetable, kind == 4) << kind;
    }
}

// collectActorEventSounds, with the first and second numbers that gameRand gives after the seed.
struct SoundCase {
    std::int16_t kind;
    std::uint16_t value;
    std::function<std::vector<std::int32_t>(int r, int r2)> sounds;
};

TEST(CreatureSounds, EachEventValueAsksForItsSounds)
{
    using V = std::vector<std::int32_t>;
    // Footsteps come out as 1000 plus their value and voices as plain numbers from 0 to 23, so one
    // list can hold both kinds. Voice values up to 23 name a sound directly; those from 100 on
    // choose by chance. With draws of 5 and 6 the value 103 asks for two sounds, 4 + 1 = 5 and 6 &
    // 3 = 2, while 300 asks for none, since 5 has the bit 4 set.
    const SoundCase cases[] = {
        {200, 0, [](int, int) { return V{1000}; }},
        {200, 3, [](int, int) { return V{1003}; }},
        {200, 4, [](int, int) { return V{}; }},
        {200, 99, [](int, int) { return V{}; }},
        {201, 0, [](int, int) { return V{0}; }},
        {201, 23, [](int, int) { return V{23}; }},
        {201, 24, [](int, int) { return V{}; }},
        {201, 100, [](int r, int) { return V{r % 6}; }},
        {201, 101, [](int r, int) { return V{r & 1}; }},
        {201, 102, [](int r, int) { return V{2 + (r & 1)}; }},
        {201, 103, [](int r, int r2) { return V{4 + (r & 1), r2 & 3}; }},
        {201, 104, [](int r, int) { return V{r & 3}; }},
        {201, 200, [](int r, int) { return V{19 + r % 5}; }},
        {201, 201, [](int r, int) { return V{19 + (r & 1)}; }},
        {201, 202, [](int r, int) { return r % 6 == 0 ? V{21} : V{}; }},
        {201, 203, [](int r, int) { return r % 6 == 0 ? V{22} : V{}; }},
        {201, 204, [](int r, int) { return r % 6 == 0 ? V{23} : V{}; }},
        {201, 206, [](int r, int) { return V{21 + r % 3}; }},
        {201, 300, [](int r, int r2) { return (r & 4) == 0 ? V{17 + (r2 & 1)} : V{}; }},
        {201, 301, [](int r, int) { return (r & 4) == 0 ? V{17} : V{}; }},
        {201, 302, [](int r, int) { return (r & 4) == 0 ? V{18} : V{}; }},
        {201, 303, [](int r, int r2) { return (r & 7) == 0 ? V{17 + (r2 & 1)} : V{}; }},
        {201, 304, [](int r, int) { return V{(r & 3) != 0 ? 17 : 20}; }},
        {201, 320, [](int r, int) { return (r & 7) == 0 ? V{16} : V{}; }},
        {201, 335, [](int r, int) { return V{13 + (r & 1)}; }},
        {201, 336, [](int r, int) { return V{13 + r % 3}; }},
        {201, 340, [](int r, int) { return V{8 + (r & 3)}; }},
        {201, 341, [](int r, int) { return V{8 + (r & 1)}; }},
        {201, 342, [](int r, int) { return V{10 + (r & 1)}; }},
        {201, 345, [](int r, int) { return V{6 + (r & 1)}; }},
        {201, 999, [](int, int) { return V{}; }},
        {201, 65535, [](int, int) { return V{}; }},
        {1, 0, [](int, int) { return V{}; }},
        {202, 5, [](int, int) { return V{}; }},
        {-200, 5, [](int, int) { return V{}; }},
    };
    for (const SoundCase& c : cases) {
        for (std::uint32_t seed = 1; seed <= 64; ++seed) {
            seedGameRand(seed);
            const int r = gameRand();
            const int r2 = gameRand();
            // Going back to the seed lets the call meet the same two numbers that were just read,
            // so the expected sounds can be worked out from them.
            seedGameRand(seed);
            LevelActor actor = creatureAt(0, {});
            // The 77 stands for sounds collected earlier. Collecting may only append, or an update
            // with several events would keep just the last one's sounds.
            std::vector<std::int32_t> sounds{77};
            collectActorEventSounds(actor, {0, c.kind, c.value, 0}, sounds);
            V expected{77};
            const V added = c.sounds(r, r2);
            expected.insert(expected.end(), added.begin(), added.end());
            ASSERT_EQ(sounds, expected) << c.kind << " " << c.value << " seed " << seed;
            // A voice draws one number first, whatever its value; footsteps and others none.
            const int drawn = c.kind == 201 ? (c.value == 103 || ((c.value == 300 && (r & 4) == 0) ||
                                                                  (c.value == 303 && (r & 7) == 0))
                                                   ? 2
                                                   : 1)
                                            : 0;
            seedGameRand(seed);
            for (int i = 0; i < drawn; ++i)
                gameRand();
            // The next number shows how far the generator has moved. The generator is shared, so
            // one draw more or fewer here would change the random choices that come after it, even
            // those of other creatures.
            const int next = gameRand();
            seedGameRand(seed);
            LevelActor again = creatureAt(0, {});
            std::vector<std::int32_t> ignored;
            collectActorEventSounds(again, {0, c.kind, c.value, 0}, ignored);
            EXPECT_EQ(gameRand(), next) << c.kind << " " << c.value << " draws " << drawn;
        }
    }
}

TEST(CreatureSounds, TheCountersTakeTurnsAndWrapAt256)
{
    struct Case {
        std::int16_t kind;
        std::uint16_t value;
        // The place in `eventCounters`. Each value that takes turns has a counter of its own, so
        // footsteps do not disturb the voices; index 1 belongs to 205, which is tested separately
        // below.
        std::size_t counter;
        std::vector<std::int32_t> firstFour; // from counter 0; an empty entry is -1
    };
    const Case cases[] = {
        {200, 100, 0, {1000, 1001, 1000, 1001}},
        {201, 310, 2, {18, 15, 18, 15}},
        {201, 330, 3, {15, 14, 15, 14}},
        {201, 331, 4, {12, 11, 12, 11}},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(0, {});
        std::vector<std::int32_t> sounds;
        for (int i = 0; i < 4; ++i)
            collectActorEventSounds(actor, {0, c.kind, c.value, 0}, sounds);
        EXPECT_EQ(sounds, c.firstFour) << c.value;
        EXPECT_EQ(actor.eventCounters[c.counter], 4);
        // At 255, an odd count, the second sound of the pair is due. One more wraps the counter to
        // 0, which gives the first sound, and leaves it at 1. For 310 that is 15 and then 18, so
        // the turns run on across the wrap without a repeat.
        actor.eventCounters[c.counter] = 255;
        sounds.clear();
        collectActorEventSounds(actor, {0, c.kind, c.value, 0}, sounds);
        collectActorEventSounds(actor, {0, c.kind, c.value, 0}, sounds);
        EXPECT_EQ(sounds, (std::vector<std::int32_t>{c.firstFour[1], c.firstFour[0]})) << c.value;
        EXPECT_EQ(actor.eventCounters[c.counter], 1);
    }

    // 205 keeps quiet every fourth time (old counter values 3, 7, ...).
    seedGameRand(5);
    LevelActor actor = creatureAt(0, {});
    std::vector<std::int32_t> heard;
    for (int i = 0; i < 8; ++i) {
        std::vector<std::int32_t> sounds;
        collectActorEventSounds(actor, {0, 201, 205, 0}, sounds);
        // Silence is noted as -1, so that the list keeps one entry for each call and its index
        // matches the old counter value.
        heard.push_back(sounds.empty() ? -1 : sounds[0]);
    }
    for (int i = 0; i < 8; ++i) {
        if (i % 4 == 3)
            EXPECT_EQ(heard[static_cast<std::size_t>(i)], -1) << i;
        else
            EXPECT_TRUE(heard[static_cast<std::size_t>(i)] >= 19 && heard[static_cast<std::size_t>(i)] <= 21) << i;
    }
    EXPECT_EQ(actor.eventCounters[1], 8);
}

TEST(CreatureSounds, CollectedSoundsAreLookedUpInTheKindsRowAndTheFloorsFootsteps)
{
    LevelData level;
    level.actorSounds[3][0] = 40;
    level.actorSounds[3][23] = -1;
    level.actorSounds[15][7] = 9;
    level.footstepTables.resize(2);
    // A footstep's column is 8 + 4 * kind + (sound - 1000): 22 for kind 3 with sound 1002, and 71
    // for kind 15 with sound 1003.
    level.footstepTables[1].column[8 + 4 * 3 + 2] = 55;
    level.footstepTables[1].column[8 + 4 * 15 + 3] = 66;
    struct Case {
        std::int32_t kind;
        std::int32_t floorTag;
        std::int32_t sound;
        std::int32_t index;
    };
    // Voices come from the kind's row and footsteps from the table that the floor tag picks, so a
    // footstep needs a valid tag and a voice does not. The answer is -1 for a sound outside 0 to
    // 23 and 1000 to 1003, for a kind without a row, and for a footstep on floor -1 or on floor 2
    // when there are two tables. A column that was not filled in holds 0, which is returned like
    // any other index.
    const Case cases[] = {
        {3, -1, 0, 40},  {3, -1, 23, -1}, {15, -1, 7, 9},  {3, -1, 24, -1},  {3, -1, -1, -1},
        {3, 1, 1002, 55}, {15, 1, 1003, 66}, {3, 1, 1000, 0}, {3, 2, 1002, -1}, {3, -1, 1002, -1},
        {3, 1, 1004, -1}, {3, 1, 999, -1}, {16, 1, 1002, -1}, {16, -1, 0, -1}, {-1, -1, 0, -1},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(c.kind, {});
        actor.anim.floorTag = c.floorTag;
        EXPECT_EQ(actorSoundIndex(level, actor, c.sound), c.index) << c.kind << " " << c.floorTag << " " << c.sound;
    }
}

// Targets: the hero at the origin faces +y (heading 0); his eye is 145 up. Kind 0 creatures
// have their eye 50 above their feet, so feet at 95 put the eye level with the hero's.
LevelActor targetAt(float x, float y)
{
    LevelActor actor = creatureAt(0, {x, y, 95.0f});
    actor.life = 10;
    return actor;
}

std::vector<std::int32_t> targetIndices(const VisibleTargets& targets)
{
    std::vector<std::int32_t> out;
    // The first `count` items are the targets found, in order of distance. Items past the count
    // mean nothing and must not be read.
    for (std::size_t i = 0; i < targets.count; ++i)
        out.push_back(targets.items[i].actor);
    return out;
}

TEST(CreatureTargets, OnlyCreaturesMoreThan15AheadAndNearerThan2000Count)
{
    AnimationState hero;
    struct Case {
        std::array<float, 2> place;
        bool seen;
    };
    // With heading 0 the distance ahead is simply y. So (500, 10) is out, being only 10 ahead,
    // while (500, 100) counts although it is far to the side: there is a line to be past but no
    // cone to be in. Both limits are strict, as neither 15 nor 2000 itself counts.
    const Case cases[] = {
        {{0.0f, 10.0f}, false},     {{0.0f, 15.0f}, false},    {{0.0f, 15.5f}, true}, {{0.0f, 1999.9f}, true},
        {{0.0f, 2000.0f}, false},   {{500.0f, 100.0f}, true},  {{500.0f, 10.0f}, false}, {{0.0f, -100.0f}, false},
    };
    for (const Case& c : cases) {
        const std::vector<LevelActor> actors = {targetAt(c.place[0], c.place[1])};
        const VisibleTargets targets = findVisibleTargets(actors, hero, nullptr);
        EXPECT_EQ(targets.count, c.seen ? 1u : 0u) << c.place[0] << "," << c.place[1];
        EXPECT_EQ(nearestTarget(actors, hero, nullptr), c.seen ? 0 : -1);
        if (c.seen) {
            EXPECT_NEAR(targets.items[0].distance, std::hypot(c.place[0], c.place[1]), 1e-2f);
        }
    }

    // Turned: ahead is where the heading points.
    hero.heading = kPi / 2.0f; // facing -x
    const std::vector<LevelActor> actors = {targetAt(-300.0f, 0.0f), targetAt(300.0f, 0.0f)};
    EXPECT_EQ(targetIndices(findVisibleTargets(actors, hero, nullptr)), (std::vector<std::int32_t>{0}));
}

TEST(CreatureTargets, TheNearestThreeComeNearestFirstAndTheRestAreSkipped)
{
    AnimationState hero;
    std::vector<LevelActor> actors = {targetAt(0, 100), targetAt(0, 300), targetAt(0, 200), targetAt(0, 150)};
    VisibleTargets targets = findVisibleTargets(actors, hero, nullptr);
    // All four can be seen, but only three fit. Their distances of 100, 150 and 200 give the
    // indices 0, 3 and 2, and index 1 at 300 is left out.
    EXPECT_EQ(targetIndices(targets), (std::vector<std::int32_t>{0, 3, 2}));
    EXPECT_FLOAT_EQ(targets.items[1].distance, 150.0f);

    // Not active, off, dead, untargetable: none is a target. Life unset still is.
    actors[0].active = false;
    actors[3].mode = 2;
    actors[2].life = 0;
    actors[1].untargetable = true;
    actors.push_back(targetAt(0, 900));
    actors.back().life = -1;
    EXPECT_EQ(targetIndices(findVisibleTargets(actors, hero, nullptr)), (std::vector<std::int32_t>{4}));

    // Equal distances keep the list's order; NaN places are never targets.
    std::vector<LevelActor> twins = {targetAt(std::nanf(""), 50), targetAt(30, 400), targetAt(-30, 400),
                                     targetAt(0, std::numeric_limits<float>::infinity())};
    // The two twins are both about 401 away, so a sort that is not stable could swap them. NaN
    // fails the comparisons with the limits and infinity is not nearer than 2000, so neither of
    // those two gets into the list.
    EXPECT_EQ(targetIndices(findVisibleTargets(twins, hero, nullptr)), (std::vector<std::int32_t>{1, 2}));
}

TEST(CreatureTargets, AWallBetweenTheHerosEyeAndTheCreatureHidesIt)
{
    kit::FileCollisionGrid file;
    file.originX = -800.0f;
    file.originY = -800.0f;
    // A wall across y = 300 facing the hero, from x = 0 to the east only.
    file.faces = {{-1, 0, 0, collision_test::filePlane(0, -1, 0, -300), 1, {collision_test::filePlane(1, 0, 0, 0)}}};
    // Each cell lists the one face, so the wall is tested whichever cells the line of sight passes
    // through.
    for (auto& list : file.cellLists)
        list = {0};
    const CollisionGrid grid = collision_test::gridOf(file);
    AnimationState hero;
    const std::vector<LevelActor> actors = {targetAt(200, 500), targetAt(-200, 500), targetAt(200, 250)};
    // The line to (200, 500) meets y = 300 at x = 120, which is on the wall, so that creature is
    // hidden. The line to (-200, 500) meets it at x = -120, past the wall's end, and (200, 250)
    // stands in front of it. Without a grid nothing hides a creature, and index 0 comes back ahead
    // of its equal, index 1.
    EXPECT_EQ(targetIndices(findVisibleTargets(actors, hero, &grid)), (std::vector<std::int32_t>{2, 1}));
    EXPECT_EQ(targetIndices(findVisibleTargets(actors, hero, nullptr)), (std::vector<std::int32_t>{2, 0, 1}));
}

// takeHit: weapon 2 has a knock-back distance of 150 in the named entry, so a blow from 150 or
// nearer is close.
struct HitCase {
    const char* name;
    std::int32_t kind;
    std::int32_t state;
    std::int32_t life;
    float distance;
    std::int32_t stateOut;
    std::int32_t lifeOut;
    std::int32_t modeOut;
    bool newStateOut;
    // `before` changes the creature after the common fields are set and ahead of the hit. `check`
    // looks at what the table has no column for. Either may be left empty.
    std::function<void(LevelActor&)> before = nullptr;
    std::function<void(const LevelActor&)> check = nullptr;
};

TEST(CreatureHit, EachBehaviourReactsToAHitAsItsTableSays)
{
    // The value is captured by copy because the function returned here runs long after this call
    // is over.
    const auto counter = [](std::int16_t value) { return [value](LevelActor& a) { a.hitCounter = value; }; };
    const auto expectCounter = [](std::int16_t value) {
        return [value](const LevelActor& a) { EXPECT_EQ(a.hitCounter, value); };
    };
    // Each case deals 10 with weapon 2. Some behaviours die at once, with mode 5 and the state
    // kept; others play their reaction first and stay in mode 1 even at life -5. For behaviours 2
    // and 4 the distance decides: 150 is close and only reels, 151 is far and kills. Behaviour 6
    // dies in state 19 with 40 left. Behaviour 12 takes three times the damage in state 12, 50 -
    // 30 = 20, but nothing on the second hit, and behaviour 11 takes none in either case.
    const HitCase cases[] = {
        {"generic", 0, 2, 50, 500, 7, 40, 1, true},
        {"fallback", 20, 4, 50, 10, 7, 40, 1, true},
        {"fallback to nothing left", -2, 4, 5, 10, 7, -5, 1, true},
        {"b1 first hit", 1, 2, 50, 500, 7, 40, 1, true, counter(5), expectCounter(0)},
        {"b1 hit again", 1, 7, 50, 500, 7, 40, 1, true, counter(0), expectCounter(1)},
        {"b1 third hit", 7, 8, 50, 500, 14, 40, 1, true, counter(1), expectCounter(2)},
        {"b1 killed", 1, 2, 10, 500, 2, 0, 5, false},
        {"b2 close", 2, 2, 5, 150, 8, -5, 1, true},
        {"b2 far, killed", 2, 2, 5, 151, 2, -5, 5, false},
        {"b2 far", 4, 2, 50, 151, 2, 40, 1, false},
        {"b3 still up", 3, 1, 50, 10, 14, 40, 1, true},
        {"b3 landed, close", 3, 2, 50, 10, 8, 40, 1, true, [](LevelActor& a) { a.sharedField = 1; }},
        {"b3 landed, far", 3, 2, 50, 400, 7, 40, 1, true, [](LevelActor& a) { a.sharedField = 1; }},
        {"b5 close", 5, 2, 50, 0, 8, 40, 1, true},
        {"b8 far", 8, 2, 5, 400, 7, -5, 1, true},
        {"b6 striking", 6, 19, 50, 10, 19, 40, 5, false, nullptr, [](const LevelActor& a) { EXPECT_EQ(a.sharedField, 1); }},
        {"b6 killed", 11, 2, 10, 10, 2, 0, 5, false, [](LevelActor& a) { a.sharedField = 1; },
         [](const LevelActor& a) { EXPECT_EQ(a.sharedField, 0); }},
        {"b6 hurt", 14, 2, 50, 10, 7, 40, 1, true},
        {"b9 hurt", 9, 2, 50, 10, 2, 40, 1, false},
        {"b9 killed", 9, 2, 10, 10, 17, 0, 1, true},
        {"b10 ignores in 11", 10, 11, 50, 10, 11, 50, 1, false},
        {"b10 ignores in 15", 15, 15, 50, 10, 15, 50, 1, false},
        {"b10 first hit", 10, 2, 50, 10, 20, 40, 1, true, [](LevelActor& a) { a.secondHitCounter = 4; },
         [](const LevelActor& a) {
             // The counter went in as 4, so the 0 shows that a hit from state 2 starts the count
             // afresh. In the next row the hit finds the creature in state 21 and the count goes
             // up to 1 instead.
             EXPECT_EQ(a.secondHitCounter, 0);
             EXPECT_EQ(a.hitFlag, 1);
         }},
        {"b10 second hit", 10, 21, 50, 10, 20, 40, 1, true, nullptr,
         [](const LevelActor& a) { EXPECT_EQ(a.secondHitCounter, 1); }},
        {"b10 killed", 10, 24, 10, 10, 24, 0, 5, false},
        {"b11 engaging", 12, 2, 50, 10, 14, 50, 1, true},
        {"b11 otherwise", 12, 4, 50, 10, 4, 50, 1, false},
        {"b12 guarding", 13, 12, 50, 10, 13, 20, 1, true, nullptr, expectCounter(1)},
        {"b12 guarding, killed", 13, 12, 30, 10, 13, 0, 5, true},
        {"b12 otherwise", 13, 4, 50, 10, 7, 50, 1, true, nullptr, expectCounter(1)},
        {"b12 second hit", 13, 12, 50, 10, 12, 50, 1, true, counter(1), expectCounter(0)},
        {"b12 with no life left", 13, 4, 0, 10, 7, 0, 5, true},
    };
    const NpcCaracEntry entry = namedEntry();
    for (const HitCase& c : cases) {
        LevelActor actor = creatureAt(c.kind, {});
        actor.aiState = c.state;
        actor.newState = false;
        actor.life = c.life;
        if (c.before)
            c.before(actor);
        // True says that the creature was there to be hit and not that it was hurt: behaviour 10
        // in state 11 keeps its life of 50 and its state and still gives true.
        EXPECT_TRUE(takeHit(actor, 10, &entry, c.distance, 2)) << c.name;
        EXPECT_EQ(actor.aiState, c.stateOut) << c.name;
        EXPECT_EQ(actor.newState, c.newStateOut) << c.name;
        EXPECT_EQ(actor.life, c.lifeOut) << c.name;
        EXPECT_EQ(actor.mode, c.modeOut) << c.name;
        if (c.check)
            c.check(actor);
    }
}

TEST(CreatureHit, Behaviour10SometimesReelsEitherWay)
{
    std::set<std::int32_t> seen;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        seedGameRand(seed);
        LevelActor actor = creatureAt(10, {});
        actor.aiState = 20;
        // With the count already at 1, one more hit in state 20 no longer leads back to 20 but
        // draws between two states: an odd number gives 23 and an even one 22. The loop must bring
        // up both.
        actor.secondHitCounter = 1;
        actor.life = 50;
        EXPECT_TRUE(takeHit(actor, 1, nullptr, 10.0f, 0));
        seedGameRand(seed);
        EXPECT_EQ(actor.aiState, (gameRand() & 1) != 0 ? 23 : 22);
        seen.insert(actor.aiState);
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{22, 23}));
}

TEST(CreatureHit, OnlyActiveCreaturesAreHitAndUntargetableOnesWithABehaviourTakeNothing)
{
    const NpcCaracEntry entry = namedEntry();
    // Creatures that are off, dead, leaving or dying are turned away before anything changes. A
    // hit on a dying one would otherwise start its reaction again.
    for (const std::int32_t mode : {0, 2, 4, 5}) {
        LevelActor actor = creatureAt(0, {});
        actor.mode = mode;
        actor.life = 50;
        EXPECT_FALSE(takeHit(actor, 10, &entry, 0.0f, 2)) << mode;
        EXPECT_EQ(actor.life, 50);
    }

    // The life starts out unset. Finding the row's full 100 afterwards shows two things: the hit
    // filled it in, and the 10 was not taken off. The state and the flag stay as they were, so no
    // reaction starts.
    LevelActor shielded = creatureAt(5, {});
    shielded.untargetable = true;
    shielded.aiState = 2;
    shielded.newState = false;
    EXPECT_TRUE(takeHit(shielded, 10, &entry, 0.0f, 2));
    EXPECT_EQ(shielded.life, 100) << "its life is set, and nothing more";
    EXPECT_EQ(shielded.aiState, 2);
    EXPECT_FALSE(shielded.newState);

    // Kind 0 has behaviour 0, for which `untargetable` gives no shelter: the blow lands and the
    // creature goes to state 7. Its life falls below zero, but the mode is left for the post-step
    // to change.
    LevelActor generic = creatureAt(0, {});
    generic.untargetable = true;
    EXPECT_TRUE(takeHit(generic, 10, nullptr, 0.0f, 2));
    EXPECT_EQ(generic.life, 1 - 10) << "life 1 without a named row, then the damage";
    EXPECT_EQ(generic.aiState, 7);
}

TEST(CreatureHit, TheKnockBackDistanceExistsOnlyForWeapons0To11OfANamedKind)
{
    struct Case {
        std::int32_t weapon;
        bool named;
        float distance;
        std::int32_t stateOut;
    };
    NpcCaracEntry entry = namedEntry();
    entry.values[9] = 300;  // weapon 0
    entry.values[31] = 40;  // weapon 11
    // State 8 answers a close blow and 7 a far one, and the distance itself still counts as close:
    // 300 gives 8 and 301 gives 7. Weapons 12 and -1 give 7 even at distance 0, because no value
    // of the row belongs to them and none may be read. NaN fails the comparison and so counts as
    // far.
    const Case cases[] = {
        {0, true, 300, 8},  {0, true, 301, 7},  {11, true, 40, 8},  {11, true, 41, 7}, {12, true, 0, 7},
        {-1, true, 0, 7},   {0, false, 0, 7},   {2, true, std::nanf(""), 7},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(5, {});
        actor.life = 50;
        // A row without a name is treated like no row at all, so its values give no distance, not
        // even 0, and a blow from distance 0 is far.
        const NpcCaracEntry unnamed;
        EXPECT_TRUE(takeHit(actor, 1, c.named ? &entry : &unnamed, c.distance, c.weapon));
        EXPECT_EQ(actor.aiState, c.stateOut) << c.weapon << " " << c.distance;
    }
}

TEST(CreatureHit, LifeStaysWithin32BitsWhateverTheDamage)
{
    struct Case {
        std::int32_t kind;
        std::int32_t state;
        std::int32_t life;
        std::int32_t damage;
        std::int32_t lifeOut;
    };
    // The largest results do not fit and have to stop at the ends of the range: 100 - kMin32 is
    // 2147483748, one hundred and one above kMax32, and three times kMax32 taken from 100 is about
    // -6.4 thousand million. Signed overflow is undefined in C++, so the sum must be made in a
    // wider type or limited beforehand. The first two cases just fit and must come out exact.
    const Case cases[] = {
        {0, 2, 100, kMax32, 100 - kMax32},
        {0, 2, 0, kMax32, -kMax32},
        {0, 2, kMin32 + 5, 1, 0}, // an unset life (negative) is set first: 1 without a named row
        {0, 2, 100, kMin32, kMax32},
        {13, 12, 100, kMax32, kMin32}, // three times the damage
        {13, 12, kMax32, kMin32, kMax32},
        {1, 2, 7, kMin32, kMax32},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(c.kind, {});
        actor.aiState = c.state;
        actor.life = c.life;
        // Without a row an unset life starts at 1, which is what the third case relies on: 1 - 1 =
        // 0. The cases with a life of 0 or more keep the one they were given.
        EXPECT_TRUE(takeHit(actor, c.damage, nullptr, 0.0f, 0));
        EXPECT_EQ(actor.life, c.lifeOut) << c.kind << " " << c.life << " " << c.damage;
    }
}

} // namespace
} // namespace duskward::worldtest
