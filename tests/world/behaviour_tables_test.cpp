// The tables of the twelve creature behaviours, row by row: one step of a creature in a state,
// with its entry step to run or not, at a distance from the hero, facing him or not, face to face
// with him or not, with a wall between them or not, the hero attackable or not, another creature
// engaging or not, with its life, and with the animation that played through at the last update;
// the step gives the next state, the animation, the turn, the snap and whether the creature may
// be targeted.
#include "behaviour_fixture.h"
#include "creature_fixture.h"

#include "common/game_random.h"
#include "world/animation_movement.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <span>

namespace duskward::worldtest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The creature stands on the +y axis, the hero at the origin. Facing him: within every facing
// cone, yet not straight at him, so that a turn toward him shows.
constexpr float kFacingHero = kPi - 0.05f;
constexpr float kFacingAway = 0.5f;

// What a row expects of the step's turn: None is exactly 0, Hero is the value turnToward gives for
// the hero's place, and Other is only known not to be 0, so such a row gives its amount in
// `check`.
enum class Turn { None, Hero, Other };

// What a row starts from. The defaults are a creature with life 10 in state 1, 500 from an
// attackable hero it faces, with nothing between them, so a row names only what differs. The names
// in a row must follow the order of the fields here, as designated initialisers require.
struct In {
    std::int32_t state = 1;
    // Set on the first step after a change of state. The entry step of a state runs while it is
    // set; some states clear it at once, others keep it until their first animation has played
    // through or for as long as they hold the hero.
    bool entering = false; // newState
    float d = 500.0f;
    bool facing = true;     // the creature faces the hero
    bool heroFaces = false; // the hero faces the creature: face to face when it faces him too
    // False puts wallBetween() in the inputs, so `d` must then be at least 50.
    bool reachable = true;  // no wall between them
    bool attackable = true;
    bool engaging = false; // another creature engages the hero
    // At 0 or less, the states of being hit lead to mode 5, some at once and some when the
    // animation is done; behaviour 9 goes on in mode 1.
    std::int32_t life = 10;
    // A state must take notice only of its own animation: in behaviours 1 and 7, state 128 plays
    // 15, so with 19 done it stays, and with 15 done it goes to 2.
    std::int32_t done = -1; // the animation that played through at the last update
};

// What the step must leave behind. `animation` is usually that of the state being left: a row that
// goes from 2 to 11 still expects the walk, and the animation of 11 comes with the next step.
// `untargetable` is false unless given, so rows that leave it out also check that the creature can
// be targeted.
struct Out {
    std::int32_t state = 1;
    std::int32_t animation = 1;
    Turn turn = Turn::None;
    float snap = 0.0f;
    bool untargetable = false;
    // A row gives 0 when the entry step has run and the state goes on, and 1 when the same state
    // starts over, as state 4 does to make a new route. Left at -1, a change from 2 to 4 expects
    // true, and so does a state that stays as it is with .entering.
    int newState = -1; // -1: set when the state changed, else as it came in
    // 1 while the creature goes on, 5 when its life has run out, 0 when it has reached its
    // script's node and is switched off.
    std::int32_t mode = 1;
};

// One case: runRows fills the creature and the inputs from `in`, calls `setup`, runs one step,
// compares with `out` and then calls `check`. So `setup` may overwrite what `in` gave, and `check`
// sees the creature and the context after the step.
struct Row {
    const char* name;
    In in;
    Out out;
    std::function<void(LevelActor&, ActorAiInputs&)> setup = nullptr;
    std::function<void(const LevelActor&, const BehaviourContext&)> check = nullptr;
};

// A wall across y = 10: between the hero and a creature at least 50 away.
const CollisionGrid& wallBetween()
{
    // Static, because the inputs hold only a pointer to it; it is built on first use and shared by
    // the rows.
    static const CollisionGrid grid = wallGrid({{10.0f, -1000.0f, 1000.0f}});
    return grid;
}

// Runs each row on a new creature of the given kind, so no row depends on the one before. It calls
// runBehaviourStep itself instead of runActorBehaviour, and reads what the step asks for from the
// context: animation, turn and snap. An ASSERT that fails leaves this function and skips the rows
// that remain; after a failed EXPECT the checks go on.
void runRows(std::int32_t kind, std::span<const Row> rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Seeded for each row, so that adding or moving rows does not change the random choices of
        // the others; a row that needs another draw seeds again in `setup`.
        seedGameRand(3);
        const In& in = row.in;
        ASSERT_TRUE(in.reachable || in.d >= 50.0f) << "the wall stands at y = 10";
        LevelActor actor = creatureAt(kind, {0.0f, in.d, 0.0f}, in.facing ? kFacingHero : kFacingAway);
        actor.aiState = in.state;
        actor.newState = in.entering;
        actor.life = in.life;
        // Skips the set-up of a creature's first update, which would overwrite what rows set, such
        // as the timer of behaviour 5 or the walkToggle of behaviour 10. That set-up has a test of
        // its own at the end.
        actor.initDone = true;
        actor.lastAnimation = in.done;
        actor.animationDone = in.done >= 0;
        ActorAiInputs inputs = heroAtOrigin(in.attackable);
        inputs.heroHeading = in.heroFaces ? 0.0f : kPi;
        inputs.otherEngaging = in.engaging;
        inputs.grid = in.reachable ? nullptr : &wallBetween();
        if (row.setup)
            row.setup(actor, inputs);
        // The step may change the creature's heading or place, so the expected turn is worked out
        // from this copy.
        const LevelActor before = actor;
        PathSearch search;
        BehaviourContext context(actor, inputs, search);
        runBehaviourStep(context);

        const Out& out = row.out;
        EXPECT_EQ(actor.aiState, out.state);
        EXPECT_EQ(context.animation, out.animation);
        // With -1, newState is expected after a change of state, or when it was set and the step
        // left it alone. From 2 to 11: true. Staying in 2 without .entering: false. Staying in 9
        // with .entering: true.
        const bool newState = out.newState < 0 ? (out.state != in.state || in.entering) : out.newState != 0;
        EXPECT_EQ(actor.newState, newState);
        EXPECT_EQ(context.snap, out.snap);
        EXPECT_EQ(actor.untargetable, out.untargetable);
        EXPECT_EQ(actor.mode, out.mode);
        switch (out.turn) {
        case Turn::None: EXPECT_EQ(context.turn, 0.0f); break;
        case Turn::Hero:
            // Uses the context's own turnRate, so this checks the direction and the limit per
            // update, not which rate the state chose.
            EXPECT_EQ(context.turn, turnToward(before.anim, inputs.heroPoint, context.turnRate, inputs.elapsedMs,
                                               kBehaviourTurnTicksPerMs));
            // Both values would be 0 for a creature facing straight at the hero; the 0.05 in
            // kFacingHero rules that out.
            EXPECT_NE(context.turn, 0.0f);
            break;
        case Turn::Other: EXPECT_NE(context.turn, 0.0f); break;
        }
        if (row.check)
            row.check(actor, context);
    }
}

// In state 2 this mostly sends a creature over to a route in state 4, and in state 4 it mostly
// makes the state start over with a new one.
const auto stuck = [](LevelActor& a, ActorAiInputs&) { a.stuck = true; };
// Set beforehand in rows that expect `untargetable` to be false, which then prove that the step
// clears it and not just that it was never set. Behaviour 10 also uses it in state 14, where the
// flag has to stay on until the animation is done.
const auto untargetable = [](LevelActor& a, ActorAiInputs&) { a.untargetable = true; };
// State 5 is the walk to a script's node. These rows have no nodes, so the creature arrives in the
// same step: it goes to state 0 and mode 0, and its target is -1.
const auto arrivedOff = [](const LevelActor& a, const BehaviourContext&) {
    EXPECT_TRUE(a.arrived);
    EXPECT_FALSE(a.active);
    EXPECT_EQ(a.scriptTarget, -1);
};

constexpr Turn None = Turn::None;
constexpr Turn Hero = Turn::Hero;

// Rows shared by behaviours 1 and 7, with their far and near walks.
std::vector<Row> behaviourOneOrSevenRows(std::int32_t far, std::int32_t near)
{
    // At 290 and facing the hero the creature leaps (12), at 130 it strikes (11), and in between,
    // at 250, it walks on. The strikes follow one another: 11 done at 130 gives 13, 13 done gives
    // 11 again, and 12 done gives 13 at 130 but 2 at 200. In state 2 the walk is `far` at 290 and
    // beyond and `near` at 250 and below; in state 4 it is `near` even at 500.
    return {
        {"1 waits", {.state = 1}, {.state = 1, .animation = 1}},
        {"1 done, in range", {.state = 1, .done = 1}, {.state = 2, .animation = 1}},
        {"1 done, out of range", {.state = 1, .d = 3000, .done = 1}, {.state = 1, .animation = 1}},
        {"2 far", {.state = 2}, {.state = 2, .animation = far, .turn = Hero}},
        {"2 near", {.state = 2, .d = 250}, {.state = 2, .animation = near, .turn = Hero}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = far, .turn = Hero}},
        {"2 out of range", {.state = 2, .d = 3000}, {.state = 4, .animation = far, .turn = Hero}},
        {"2 leaps", {.state = 2, .d = 290}, {.state = 12, .animation = far, .turn = Hero}},
        {"2 leaps only facing him", {.state = 2, .d = 290, .facing = false}, {.state = 2, .animation = far, .turn = Hero}},
        {"2 strikes", {.state = 2, .d = 130}, {.state = 11, .animation = near, .turn = Hero}},
        {"2 strikes only facing him", {.state = 2, .d = 130, .facing = false},
         {.state = 2, .animation = near, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = far, .newState = 0}},
        {"3 sees the hero", {.state = 3}, {.state = 4, .animation = far}},
        {"3 a new goal", {.state = 3, .attackable = false}, {.state = 3, .animation = far, .newState = 1}},
        {"4 approaches: open", {.state = 4, .entering = true}, {.state = 2, .animation = near}},
        {"4 approaches: a route", {.state = 4, .entering = true, .reachable = false},
         {.state = 4, .animation = near, .newState = 0}},
        {"4 open", {.state = 4}, {.state = 2, .animation = near}},
        {"4 stuck", {.state = 4, .reachable = false}, {.state = 4, .animation = near, .newState = 1}, stuck},
        {"4 route done", {.state = 4, .reachable = false}, {.state = 3, .animation = near}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = near, .mode = 0}, nullptr,
         arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 5, .newState = 0}},
        {"8 hit done", {.state = 8, .done = 5}, {.state = 2, .animation = 5}},
        {"7 done, dies", {.state = 7, .life = 0, .done = 5}, {.state = 7, .animation = 5, .mode = 5}},
        {"11 strikes", {.state = 11}, {.state = 11, .animation = 9, .turn = Hero, .untargetable = true}},
        {"11 done, again", {.state = 11, .d = 130, .done = 9}, {.state = 13, .animation = 9, .turn = Hero},
         untargetable},
        {"11 done, leaps", {.state = 11, .d = 290, .done = 9}, {.state = 12, .animation = 9, .turn = Hero},
         untargetable},
        {"12 leaps", {.state = 12}, {.state = 12, .animation = 13, .turn = Hero}},
        {"12 done, strikes", {.state = 12, .d = 130, .done = 13}, {.state = 13, .animation = 13, .turn = Hero}},
        {"12 done", {.state = 12, .d = 200, .done = 13}, {.state = 2, .animation = 13, .turn = Hero}},
        {"13 strikes", {.state = 13}, {.state = 13, .animation = 12, .turn = Hero}},
        {"13 done", {.state = 13, .d = 130, .done = 12}, {.state = 11, .animation = 12, .turn = Hero}},
        {"14 staggers", {.state = 14}, {.state = 14, .animation = 10, .untargetable = true}},
        {"14 done", {.state = 14, .done = 10}, {.state = 2, .animation = 10}, untargetable},
        {"15", {.state = 15}, {.state = 15, .animation = 16}},
        {"15 done", {.state = 15, .done = 16}, {.state = 2, .animation = 16}},
        {"16 done", {.state = 16, .done = 17}, {.state = 2, .animation = 17}},
        {"17 done", {.state = 17, .done = 6}, {.state = 2, .animation = 6}},
        {"18 done", {.state = 18, .done = 19}, {.state = 2, .animation = 19}},
        {"128", {.state = 128, .done = 19}, {.state = 128, .animation = 15}},
        {"128 done", {.state = 128, .done = 15}, {.state = 2, .animation = 15}},
        {"129 done", {.state = 129, .done = 21}, {.state = 2, .animation = 21}},
        {"other", {.state = 6, .done = 1}, {.state = 6, .animation = 1}},
    };
}

TEST(BehaviourTables, BehaviourOne)
{
    // Both walks are 20 here, so these rows cannot tell far from near.
    runRows(1, behaviourOneOrSevenRows(20, 20));
}

TEST(BehaviourTables, BehaviourSeven)
{
    // 2 when far and 3 when near, so here a mixed-up walk fails.
    runRows(7, behaviourOneOrSevenRows(2, 3));
}

// In state 2 the distance and who faces whom pick the attack. Face to face, 160 gives 14, 170
// gives 13, 100 gives 12 and 215 gives none. With the hero turned away, 215 gives 11, 170 gives
// 13, 140 none and 100 gives 12. A creature that does not face him just walks on. Changing a `d`
// across one of these limits changes the expected attack.
TEST(BehaviourTables, BehaviourTwo)
{
    const auto dying = [](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.mode, 5); };
    // State 8 gives mode 5 as soon as life is 0 or less, without waiting for the animation, and
    // stays 8. When the animation is also done the state still goes to 2, but mode is 5. State 9
    // differs: with no life and its animation done it stays 9. It plays 10 for as long as newState
    // is set, even with 11 done, and 11 once that is cleared.
    const Row rows[] = {
        {"1 waits", {.state = 1}, {.state = 1, .animation = 1}},
        {"1 done", {.state = 1, .done = 1}, {.state = 2, .animation = 1}},
        {"1 done, out of range", {.state = 1, .d = 3000, .done = 1}, {.state = 1, .animation = 1}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 2, .turn = Hero}},
        {"2 stuck", {.state = 2}, {.state = 4, .animation = 2, .turn = Hero}, stuck},
        {"2 grabs face to face", {.state = 2, .d = 160, .heroFaces = true}, {.state = 14, .animation = 2, .turn = Hero}},
        {"2 not in front stays", {.state = 2, .d = 215, .facing = false}, {.state = 2, .animation = 2, .turn = Hero}},
        {"2 lunges", {.state = 2, .d = 215}, {.state = 11, .animation = 2, .turn = Hero}},
        {"2 no lunge face to face", {.state = 2, .d = 215, .heroFaces = true}, {.state = 2, .animation = 2, .turn = Hero}},
        {"2 swipes", {.state = 2, .d = 170}, {.state = 13, .animation = 2, .turn = Hero}},
        {"2 swipes face to face", {.state = 2, .d = 170, .heroFaces = true}, {.state = 13, .animation = 2, .turn = Hero}},
        {"2 bites", {.state = 2, .d = 100}, {.state = 12, .animation = 2, .turn = Hero}},
        {"2 bites face to face", {.state = 2, .d = 100, .heroFaces = true}, {.state = 12, .animation = 2, .turn = Hero}},
        {"2 not in front, near", {.state = 2, .d = 100, .facing = false}, {.state = 2, .animation = 2, .turn = Hero}},
        {"2 in between", {.state = 2, .d = 140}, {.state = 2, .animation = 2, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 2, .newState = 0}},
        {"3 the hero attackable", {.state = 3, .d = 2900}, {.state = 4, .animation = 2}},
        {"3 a new goal", {.state = 3, .attackable = false}, {.state = 3, .animation = 2, .newState = 1}},
        {"4 reachable", {.state = 4, .entering = true}, {.state = 2, .animation = 2}},
        {"4 a route", {.state = 4, .entering = true, .reachable = false}, {.state = 4, .animation = 2, .newState = 0}},
        {"4 sees him", {.state = 4}, {.state = 2, .animation = 2}},
        {"4 stuck", {.state = 4, .reachable = false}, {.state = 4, .animation = 2, .newState = 1}, stuck},
        {"4 route done", {.state = 4, .reachable = false}, {.state = 4, .animation = 2, .newState = 1}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 2, .mode = 0}, nullptr, arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 3, .newState = 0}},
        {"8 hit", {.state = 8, .entering = true}, {.state = 8, .animation = 4, .newState = 0}},
        {"7 done", {.state = 7, .done = 3}, {.state = 2, .animation = 3}},
        {"8 done", {.state = 8, .done = 4}, {.state = 2, .animation = 4}},
        {"8 no life", {.state = 8, .life = 0}, {.state = 8, .animation = 4, .mode = 5}},
        {"8 done, no life", {.state = 8, .life = -3, .done = 4}, {.state = 2, .animation = 4, .mode = 5}, nullptr, dying},
        {"9 holds", {.state = 9, .entering = true, .done = 11}, {.state = 9, .animation = 10}},
        {"9 released", {.state = 9}, {.state = 9, .animation = 11}},
        {"9 done", {.state = 9, .done = 11}, {.state = 2, .animation = 11}, untargetable},
        {"9 done, no life", {.state = 9, .life = 0, .done = 11}, {.state = 9, .animation = 11, .mode = 5},
         untargetable},
        {"11", {.state = 11}, {.state = 11, .animation = 7, .turn = Hero}},
        {"11 done", {.state = 11, .done = 7}, {.state = 2, .animation = 7, .turn = Hero}},
        {"128 done", {.state = 128, .done = 7}, {.state = 2, .animation = 7, .turn = Hero}},
        {"12", {.state = 12}, {.state = 12, .animation = 8, .turn = Hero}},
        {"12 done", {.state = 12, .done = 8}, {.state = 2, .animation = 8, .turn = Hero}},
        {"13", {.state = 13}, {.state = 13, .animation = 6, .turn = Hero}},
        {"13 done", {.state = 13, .done = 6}, {.state = 2, .animation = 6, .turn = Hero}},
        {"14 grabs", {.state = 14, .entering = true},
         {.state = 14, .animation = 9, .snap = 180, .untargetable = true, .newState = 0}},
        {"14 the hero held: back, then wandering", {.state = 14, .entering = true, .attackable = false},
         {.state = 3, .animation = 2}},
        {"14 grabbing", {.state = 14}, {.state = 14, .animation = 9}},
        {"14 done", {.state = 14, .done = 9}, {.state = 9, .animation = 9}},
        {"15 route done", {.state = 15, .entering = true}, {.state = 2, .animation = 2}},
        {"other", {.state = 10}, {.state = 10, .animation = 1}},
    };
    // A grab entered while the hero is held ends in state 3 with the walk and no snap: the entry
    // step gives it up before the creature is moved to him.
    runRows(2, rows);
}

// The creature is in one of two conditions. Up: noCollision is true and sharedField 0. Landed: it
// stands at the floor's height, noCollision is false and sharedField 1. State 1 drops it on a hero
// 30 away but not on one 50 away, 13, 14 and 129 fall, and 16 is the grab from above. One update
// is enough to land from 40 but not from 150.
TEST(BehaviourTables, BehaviourThree)
{
    // The creature lurks above the hero: b is the horizontal distance, the height in `setup`.
    const auto at = [](float height) { return [height](LevelActor& a, ActorAiInputs&) { a.anim.position[2] = height; }; };
    // A creature in the middle of a fall: over a floor at 0, starting from rest, with collision
    // off. It serves rows without .entering, because entering state 13 works out the floor itself;
    // with no grid that floor is the creature's own height, 300 in the row that starts the fall.
    const auto falling = [](float height) {
        return [height](LevelActor& a, ActorAiInputs&) {
            a.anim.position[2] = height;
            a.floorHeight = 0.0f;
            a.fallSpeed = 0.0f;
            a.noCollision = true;
        };
    };
    const auto landed = [](const LevelActor& a, const BehaviourContext&) {
        EXPECT_EQ(a.anim.position[2], 0.0f);
        EXPECT_EQ(a.sharedField, 1);
        EXPECT_FALSE(a.noCollision);
    };
    const auto up = [](const LevelActor& a, const BehaviourContext&) {
        EXPECT_TRUE(a.noCollision);
        EXPECT_EQ(a.sharedField, 0);
    };
    // deathVariant is 1 for a creature that dies landing in state 14 and 0 for one that dies in 7
    // or 9.
    const auto variant = [](std::int16_t value) {
        return [value](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.deathVariant, value); };
    };
    // Starts from 1, so that the rows that expect 0 show that the step writes it.
    const auto withVariant = [](LevelActor& a, ActorAiInputs&) {
        a.deathVariant = 1;
        a.untargetable = true;
    };
    // The grab from the air needs both a short distance and a height within reach: 20 away, at 150
    // up it goes to state 16, and at 300 up it keeps falling. Landing 100 away from him gives 17.
    // State 129 falls too but does not grab: 20 away at 150 it stays in 129. State 14 leads back
    // up to 1, or to mode 5 when there is no life. State 11 goes to 12 only when hitLanded is set,
    // else to 2.
    const Row rows[] = {
        {"1 up again", {.state = 1, .entering = true}, {.state = 1, .animation = 1, .newState = 0},
         [](LevelActor& a, ActorAiInputs&) { a.sharedField = 1; }, up},
        {"1 drops on the hero", {.state = 1, .d = 30}, {.state = 13, .animation = 1}, at(0.0f)},
        {"1 not yet", {.state = 1, .d = 50}, {.state = 1, .animation = 1}},
        {"1 the hero held", {.state = 1, .d = 30, .attackable = false}, {.state = 1, .animation = 1}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 4, .turn = Hero}},
        {"2 out of range", {.state = 2, .d = 2000}, {.state = 4, .animation = 4, .turn = Hero}},
        {"2 bites", {.state = 2, .d = 50}, {.state = 11, .animation = 4, .turn = Hero}},
        {"2 bites only facing him", {.state = 2, .d = 50, .facing = false}, {.state = 2, .animation = 4, .turn = Hero}},
        {"2 follows", {.state = 2}, {.state = 2, .animation = 4, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 4, .newState = 0}},
        {"4 approaches", {.state = 4, .entering = true}, {.state = 2, .animation = 4}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 4, .mode = 0}, nullptr, arrivedOff},
        {"7 hit, no life", {.state = 7, .entering = true, .life = 0},
         {.state = 7, .animation = 12, .untargetable = true, .newState = 0}},
        {"8 hit", {.state = 8, .entering = true}, {.state = 8, .animation = 12, .newState = 0}},
        {"8 done", {.state = 8, .done = 12}, {.state = 2, .animation = 12}},
        {"7 done, no life", {.state = 7, .life = 0, .done = 12},
         {.state = 7, .animation = 12, .untargetable = true, .mode = 5}, withVariant, variant(0)},
        {"9 holds", {.state = 9, .entering = true}, {.state = 9, .animation = 7}},
        {"9 released", {.state = 9}, {.state = 9, .animation = 8}},
        {"9 done", {.state = 9, .done = 8}, {.state = 2, .animation = 8}, untargetable},
        {"9 done, no life", {.state = 9, .life = 0, .done = 8}, {.state = 9, .animation = 8, .mode = 5}, withVariant,
         variant(0)},
        {"11", {.state = 11}, {.state = 11, .animation = 15}},
        {"11 bit", {.state = 11, .done = 15}, {.state = 12, .animation = 15},
         [](LevelActor& a, ActorAiInputs&) { a.hitLanded = true; }},
        {"11 missed", {.state = 11, .done = 15}, {.state = 2, .animation = 15}},
        {"12 done", {.state = 12, .done = 2}, {.state = 2, .animation = 2}},
        {"13 starts falling", {.state = 13, .entering = true}, {.state = 13, .animation = 3, .newState = 0}, at(300.0f),
         [](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.floorHeight, 300.0f) << "no grid"; }},
        {"13 onto the hero", {.state = 13, .d = 20}, {.state = 16, .animation = 3}, at(150.0f)},
        {"13 too high above him", {.state = 13, .d = 20}, {.state = 13, .animation = 3}, falling(300.0f)},
        {"13 lands", {.state = 13, .d = 100}, {.state = 17, .animation = 3}, falling(30.0f), landed},
        {"129 falls", {.state = 129, .d = 20}, {.state = 129, .animation = 3}, falling(150.0f)},
        {"129 lands", {.state = 129, .d = 20}, {.state = 17, .animation = 3}, falling(40.0f), landed},
        {"14 knocked down", {.state = 14, .entering = true}, {.state = 14, .animation = 3, .newState = 0}},
        {"14 lands", {.state = 14}, {.state = 1, .animation = 3}, falling(10.0f), landed},
        {"14 lands dead", {.state = 14, .life = 0}, {.state = 14, .animation = 3, .mode = 5}, falling(10.0f),
         variant(1)},
        {"16 grabs", {.state = 16, .entering = true, .d = 20},
         {.state = 16, .animation = 6, .snap = 170, .untargetable = true, .newState = 0}, falling(150.0f), landed},
        {"16 done", {.state = 16, .done = 6}, {.state = 9, .animation = 6}},
        {"17 done", {.state = 17, .done = 5}, {.state = 2, .animation = 5}},
        {"18 route done", {.state = 18, .entering = true}, {.state = 2, .animation = 4}},
        {"128 up", {.state = 128, .entering = true}, {.state = 128, .animation = 1, .newState = 0}, nullptr, up},
        {"128", {.state = 128}, {.state = 128, .animation = 1}},
        {"other", {.state = 15}, {.state = 15, .animation = 1}},
    };
    runRows(3, rows);
}

// A seed after which gameRand gives 0.
std::uint32_t seedGivingZero()
{
    // Returns with the generator already one draw on, so the caller must seed with the result to
    // get the 0 itself. The loop has no limit: it ends at the first seed that works.
    for (std::uint32_t seed = 0;; ++seed) {
        seedGameRand(seed);
        if (gameRand() == 0)
            return seed;
    }
}

// A creature gives way while another engages the hero: with .engaging, states 2, 4 and 8 lead back
// to 1, where it plays 51 facing him. The hero being held does the same in state 2. From 1 it
// still goes to 2 once 51 has played through, even with another engaging, and the next step sends
// it back.
TEST(BehaviourTables, BehaviourFour)
{
    // Found before runRows, which seeds again for each row; the one row that needs a 0 seeds with
    // it in its setup.
    const std::uint32_t zero = seedGivingZero();
    // In state 2 a creature that faces the hero grabs him at 110 if he faces it too (11), else
    // swipes (19); it backs off at 60 (18), pounces at 400 (16) and just follows at 300. The grab
    // is checked again on entering 11 and when 90 is done, where 120 face to face goes on to 13
    // but 150 goes back to 2.
    const Row rows[] = {
        {"1 stirs while another engages", {.state = 1, .engaging = true}, {.state = 1, .animation = 51, .turn = Hero}},
        {"1 engages", {.state = 1}, {.state = 2, .animation = 51, .turn = Hero}},
        {"1 done", {.state = 1, .engaging = true, .done = 51}, {.state = 2, .animation = 51, .turn = Hero}},
        {"1 the hero held", {.state = 1, .attackable = false, .done = 51}, {.state = 1, .animation = 51, .turn = Hero}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 41, .turn = Hero}},
        {"2 stuck", {.state = 2}, {.state = 4, .animation = 41, .turn = Hero}, stuck},
        {"2 out of range", {.state = 2, .d = 5000}, {.state = 4, .animation = 41, .turn = Hero}},
        {"2 another engages", {.state = 2, .engaging = true}, {.state = 1, .animation = 41, .turn = Hero}},
        {"2 the hero held", {.state = 2, .attackable = false}, {.state = 1, .animation = 41, .turn = Hero}},
        {"2 grabs", {.state = 2, .d = 110, .heroFaces = true}, {.state = 11, .animation = 41, .turn = Hero}},
        {"2 not in front", {.state = 2, .d = 110, .facing = false}, {.state = 2, .animation = 41, .turn = Hero}},
        {"2 pounces", {.state = 2, .d = 400}, {.state = 16, .animation = 41, .turn = Hero}},
        {"2 swipes", {.state = 2, .d = 110}, {.state = 19, .animation = 41, .turn = Hero}},
        {"2 backs off", {.state = 2, .d = 60}, {.state = 18, .animation = 41, .turn = Hero}},
        {"2 follows", {.state = 2, .d = 300}, {.state = 2, .animation = 41, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 41, .newState = 0}},
        {"4 ready", {.state = 4, .entering = true, .d = 150}, {.state = 2, .animation = 41}},
        {"4 a route", {.state = 4, .entering = true}, {.state = 4, .animation = 41, .newState = 0}},
        {"4 ready now", {.state = 4, .d = 200}, {.state = 2, .animation = 41}},
        {"4 near while another engages", {.state = 4, .d = 150, .engaging = true}, {.state = 1, .animation = 41}},
        {"4 stuck", {.state = 4}, {.state = 4, .animation = 41, .newState = 1}, stuck},
        {"4 route done", {.state = 4}, {.state = 4, .animation = 41, .turn = Hero, .newState = 1}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 41, .mode = 0}, nullptr, arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 142, .newState = 0}},
        {"8 hit", {.state = 8, .entering = true}, {.state = 8, .animation = 143, .newState = 0}},
        {"7 done", {.state = 7, .done = 142}, {.state = 2, .animation = 142}},
        {"8 done while another engages", {.state = 8, .engaging = true, .done = 143}, {.state = 1, .animation = 143}},
        {"7 no life", {.state = 7, .life = 0}, {.state = 7, .animation = 142, .mode = 5}},
        {"9 holds", {.state = 9, .entering = true}, {.state = 9, .animation = 92}},
        {"9 released", {.state = 9}, {.state = 9, .animation = 93}},
        {"9 done", {.state = 9, .done = 93}, {.state = 2, .animation = 93}, untargetable},
        {"9 done, no life", {.state = 9, .life = 0, .done = 93}, {.state = 9, .animation = 93, .mode = 5}},
        {"11 face to face", {.state = 11, .entering = true, .d = 120, .heroFaces = true},
         {.state = 11, .animation = 90, .newState = 0}},
        {"11 not face to face", {.state = 11, .entering = true, .d = 120}, {.state = 2, .animation = 41}},
        {"11 reaching", {.state = 11, .d = 120}, {.state = 11, .animation = 90}},
        {"11 done: grabs", {.state = 11, .d = 120, .heroFaces = true, .done = 90},
         {.state = 13, .animation = 90, .untargetable = true}},
        {"11 done: too far", {.state = 11, .d = 150, .heroFaces = true, .done = 90}, {.state = 2, .animation = 41}},
        {"12 ducks", {.state = 12, .entering = true}, {.state = 12, .animation = 5, .untargetable = true, .newState = 0}},
        {"12 done", {.state = 12, .done = 5}, {.state = 2, .animation = 5}, untargetable},
        {"13 grabs", {.state = 13, .entering = true}, {.state = 13, .animation = 91, .snap = 125, .newState = 0}},
        {"13 done", {.state = 13, .done = 91}, {.state = 9, .animation = 91}},
        {"14 route done", {.state = 14, .entering = true}, {.state = 2, .animation = 41}},
        {"15", {.state = 15}, {.state = 15, .animation = 151}},
        {"16 pounces", {.state = 16, .entering = true}, {.state = 16, .animation = 172}},
        {"16 done, near", {.state = 16, .entering = true, .d = 170, .done = 172},
         {.state = 16, .animation = 172, .newState = 0}},
        {"16 done, far", {.state = 16, .entering = true, .d = 300, .done = 172}, {.state = 17, .animation = 172}},
        {"16 lands", {.state = 16}, {.state = 16, .animation = 173}},
        {"16 landed", {.state = 16, .done = 173}, {.state = 2, .animation = 173}},
        {"17", {.state = 17}, {.state = 17, .animation = 174, .turn = Hero}},
        {"17 done", {.state = 17, .done = 174}, {.state = 2, .animation = 174, .turn = Hero}},
        {"18 backs off", {.state = 18, .entering = true}, {.state = 18, .animation = 82}},
        {"18 done", {.state = 18, .entering = true, .done = 82}, {.state = 18, .animation = 82, .newState = 0}},
        {"18 done, gameRand gives 0", {.state = 18, .entering = true, .done = 82}, {.state = 1, .animation = 82},
         [zero](LevelActor&, ActorAiInputs&) { seedGameRand(zero); }},
        {"18 stirs", {.state = 18}, {.state = 18, .animation = 51, .turn = Hero}},
        {"18 stirred", {.state = 18, .done = 51}, {.state = 1, .animation = 51, .turn = Hero}},
        {"19 done", {.state = 19, .done = 171}, {.state = 2, .animation = 171}},
        {"129", {.state = 129}, {.state = 129, .animation = 170}},
        {"129 done", {.state = 129, .attackable = false, .done = 170}, {.state = 1, .animation = 170}},
        {"128", {.state = 128}, {.state = 128, .animation = 151, .untargetable = true}},
        {"130", {.state = 130, .entering = true}, {.state = 130, .animation = 172}},
        {"130 done", {.state = 130, .entering = true, .done = 172}, {.state = 130, .animation = 172, .newState = 0}},
        {"130 again", {.state = 130}, {.state = 130, .animation = 174}},
        {"130 over", {.state = 130, .done = 174}, {.state = 2, .animation = 174}},
        {"other", {.state = 20}, {.state = 20, .animation = 1}},
    };
    // States 16, 18 and 130 have two parts and use newState to tell them apart: while it is set
    // the first animation plays (172, 82, 172), and once it is cleared the second follows (173,
    // 51, 174). In 16, a hero who is 300 away when the first part ends leads to 17 instead. In 18,
    // a gameRand of 0 at that point skips the second part and goes to 1.
    runRows(4, rows);
}

// sharedField is a timer in ms here. It goes up only while the hero is attackable; when it reaches
// 5000 the creature goes to state 11 and the timer to 0. Then 11 puts it behind him, and 12
// strikes and leads back to 1, where it hides.
TEST(BehaviourTables, BehaviourFive)
{
    const auto timer = [](std::int16_t value) {
        return [value](LevelActor& a, ActorAiInputs&) { a.sharedField = value; };
    };
    // The timer holds whole milliseconds: an update of 33.33 ms takes 4000 to 4033 and 100 to 133.
    // 4990 would come to 5023, past 5000, so that row expects 0.
    const auto timerIs = [](std::int16_t value) {
        return [value](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.sharedField, value); };
    };
    // secondEmitters is on while the creature strikes or is hit, and off while it waits.
    const auto emitters = [](bool on) {
        return [on](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.secondEmitters, on); };
    };
    // Needs facingPlusY or wallBehindHero as the setup, since runRows turns the hero to -y unless
    // .heroFaces is given.
    const auto behindHero = [](const LevelActor& a, const BehaviourContext&) {
        EXPECT_NEAR(a.anim.position[1], -200.0f, 1e-3f) << "the hero faces +y";
        EXPECT_TRUE(a.active);
    };
    // The hero faces +y: a wall across y = -100 stands between him and the place 200 behind him.
    const auto wallBehindHero = [](LevelActor&, ActorAiInputs& inputs) {
        // Static, since the inputs keep a pointer to it after this setup has returned.
        static const CollisionGrid grid = wallGrid({{-100.0f, -1000.0f, 1000.0f}});
        inputs.grid = &grid;
        inputs.heroHeading = 0.0f;
    };
    const auto facingPlusY = [](LevelActor&, ActorAiInputs& inputs) { inputs.heroHeading = 0.0f; };
    // State 12 has two parts: 1 plays while newState is set, then 4 is the strike. With a wall
    // behind the hero, 11 keeps newState set and so can try again at the next step, while 128
    // shows up in spite of the wall.
    const Row rows[] = {
        {"1 the hero held", {.state = 1, .entering = true, .attackable = false}, {.state = 1, .animation = 1},
         timer(4000), timerIs(4000)},
        {"1 hides", {.state = 1, .entering = true}, {.state = 1, .animation = 1, .newState = 0}, nullptr,
         [](const LevelActor& a, const BehaviourContext&) { EXPECT_FALSE(a.active); }},
        {"1 counts", {.state = 1}, {.state = 1, .animation = 1}, timer(4000), timerIs(4033)},
        {"2 counts", {.state = 2}, {.state = 2, .animation = 1}, timer(100), timerIs(133)},
        {"1 shows up", {.state = 1}, {.state = 11, .animation = 1}, timer(4990), timerIs(0)},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 5, .mode = 0}, nullptr, arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 2, .newState = 0}, nullptr, emitters(true)},
        {"8 done", {.state = 8, .done = 2}, {.state = 1, .animation = 2}, nullptr, emitters(false)},
        {"8 done, no life", {.state = 8, .life = 0, .done = 2}, {.state = 8, .animation = 2, .mode = 5}, nullptr,
         emitters(true)},
        {"11 shows up", {.state = 11, .entering = true}, {.state = 11, .animation = 1, .newState = 0}, facingPlusY,
         behindHero},
        {"11 a wall behind the hero", {.state = 11, .entering = true}, {.state = 11, .animation = 1}, wallBehindHero},
        {"11 then", {.state = 11}, {.state = 12, .animation = 1, .turn = Hero}, nullptr, emitters(false)},
        {"12 waits", {.state = 12, .entering = true}, {.state = 12, .animation = 1, .turn = Hero}, nullptr,
         emitters(false)},
        {"12 done", {.state = 12, .entering = true, .done = 1},
         {.state = 12, .animation = 1, .turn = Hero, .untargetable = true, .newState = 0}, nullptr, emitters(true)},
        {"12 strikes", {.state = 12}, {.state = 12, .animation = 4, .turn = Hero}, nullptr, emitters(true)},
        {"12 done striking", {.state = 12, .done = 4}, {.state = 1, .animation = 4, .turn = Hero}, untargetable},
        {"128 shows up anyway", {.state = 128, .entering = true},
         {.state = 128, .animation = 4, .untargetable = true, .newState = 0},
         wallBehindHero, behindHero},
        {"128", {.state = 128}, {.state = 128, .animation = 4, .turn = Hero}, nullptr, emitters(true)},
        {"128 done", {.state = 128, .done = 4}, {.state = 1, .animation = 4, .turn = Hero}, untargetable},
        {"other", {.state = 3}, {.state = 3, .animation = 1}, nullptr, emitters(false)},
    };
    runRows(5, rows);
}

// In state 2, 170 face to face is a grab (11), 110 gives 14, 75 face to face gives 15 and 40 gives
// 16; with another creature engaging it goes back to 1. After a hit, a life of 1 leads to 18 and
// from there to 19, where the creature dies, and a life of 2 leads to 17.
TEST(BehaviourTables, BehaviourSix)
{
    // 1 marks the death in state 19, 0 the deaths in 7 and 9.
    const auto shared = [](std::int16_t value) {
        return [value](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.sharedField, value); };
    };
    const auto goal = [](const Place& place) {
        return [place](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.goal, place); };
    };
    // When 183 is done in state 14 the creature makes for a point 200 ahead of it. From (0, 500)
    // with a heading of pi / 2, which faces -x, that is (-200, 500). With path nodes the goal is
    // the node nearest to that point: (-150, 450) is 71 away and (0, 0) about 539, so the former
    // is taken, with its height of 7.
    const Row rows[] = {
        {"1 in range", {.state = 1, .entering = true}, {.state = 1, .animation = 1, .turn = Hero, .newState = 0}},
        {"1 out of range", {.state = 1, .entering = true, .d = 2500}, {.state = 1, .animation = 1, .turn = Hero}},
        {"1 stirs", {.state = 1}, {.state = 1, .animation = 51, .turn = Hero}},
        {"1 done, another engages", {.state = 1, .engaging = true, .done = 51},
         {.state = 1, .animation = 51, .turn = Hero, .newState = 1}},
        {"1 done", {.state = 1, .done = 51}, {.state = 2, .animation = 51, .turn = Hero}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 41, .turn = Hero}},
        {"2 stuck", {.state = 2}, {.state = 4, .animation = 41, .turn = Hero}, stuck},
        {"2 out of range", {.state = 2, .d = 2000}, {.state = 4, .animation = 41, .turn = Hero}},
        {"2 another engages", {.state = 2, .engaging = true}, {.state = 1, .animation = 41, .turn = Hero}},
        {"2 grabs", {.state = 2, .d = 170, .heroFaces = true}, {.state = 11, .animation = 41, .turn = Hero}},
        {"2 strikes", {.state = 2, .d = 110}, {.state = 14, .animation = 41, .turn = Hero}},
        {"2 slashes", {.state = 2, .d = 75, .heroFaces = true}, {.state = 15, .animation = 41, .turn = Hero}},
        {"2 shoves", {.state = 2, .d = 40}, {.state = 16, .animation = 41, .turn = Hero}},
        {"2 not in front", {.state = 2, .d = 110, .facing = false}, {.state = 2, .animation = 41, .turn = Hero}},
        {"2 follows", {.state = 2, .d = 300}, {.state = 2, .animation = 41, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 41, .newState = 0}},
        {"3 sees the hero", {.state = 3}, {.state = 4, .animation = 41}},
        {"3 a new goal", {.state = 3, .d = 3000}, {.state = 3, .animation = 41, .newState = 1}},
        {"4 ready", {.state = 4, .entering = true}, {.state = 2, .animation = 41}},
        {"4 ready but stuck", {.state = 4, .entering = true}, {.state = 4, .animation = 41, .newState = 0}, stuck},
        {"4 ready now", {.state = 4}, {.state = 2, .animation = 41}, stuck},
        {"4 stuck", {.state = 4, .engaging = true}, {.state = 4, .animation = 41, .newState = 1}, stuck},
        {"4 route done", {.state = 4, .engaging = true}, {.state = 3, .animation = 41}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 41, .mode = 0}, nullptr, arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 142, .newState = 0}},
        {"8 done, weak", {.state = 8, .life = 1, .done = 142}, {.state = 18, .animation = 142}},
        {"7 done", {.state = 7, .life = 2, .done = 142}, {.state = 17, .animation = 142}},
        {"7 no life", {.state = 7, .life = 0}, {.state = 7, .animation = 142, .mode = 5}, nullptr, shared(0)},
        {"9 holds", {.state = 9, .entering = true}, {.state = 9, .animation = 92}},
        {"9 released", {.state = 9}, {.state = 9, .animation = 93}},
        {"9 done", {.state = 9, .done = 93}, {.state = 21, .animation = 93}, untargetable},
        {"9 done, no life", {.state = 9, .life = 0, .done = 93}, {.state = 9, .animation = 93, .mode = 5}, untargetable,
         shared(0)},
        {"11 grabs", {.state = 11, .entering = true, .d = 170, .heroFaces = true},
         {.state = 11, .animation = 91, .untargetable = true, .newState = 0}},
        {"11 not face to face", {.state = 11, .entering = true, .d = 170}, {.state = 2, .animation = 41}},
        {"11 grabbing", {.state = 11, .d = 170}, {.state = 11, .animation = 91}},
        {"11 done", {.state = 11, .d = 170, .done = 91}, {.state = 9, .animation = 91, .snap = 67}},
        {"12 route done", {.state = 12, .entering = true}, {.state = 21, .animation = 41}},
        {"13", {.state = 13}, {.state = 13, .animation = 151}},
        {"14", {.state = 14}, {.state = 14, .animation = 183}},
        {"14 done: 200 ahead", {.state = 14, .done = 183}, {.state = 12, .animation = 183},
         [](LevelActor& a, ActorAiInputs&) { a.anim.heading = kPi / 2.0f; }, goal({-200.0f, 500.0f, 0.0f})},
        {"14 done: the node nearest to that", {.state = 14, .done = 183}, {.state = 12, .animation = 183},
         [](LevelActor& a, ActorAiInputs& inputs) {
             // Static, so that the nodes are still there when the step runs, after this setup has
             // returned.
             static const std::vector<PathNode> nodes = pathGraph({{0, 0, 0}, {-150, 450, 7}}, {});
             inputs.pathNodes = nodes;
             a.anim.heading = kPi / 2.0f;
         },
         goal({-150.0f, 450.0f, 7.0f})},
        {"15", {.state = 15}, {.state = 15, .animation = 82, .turn = Hero}},
        {"15 done", {.state = 15, .done = 82}, {.state = 2, .animation = 82, .turn = Hero}},
        {"16 done", {.state = 16, .done = 178}, {.state = 2, .animation = 178}},
        {"17 done, another engages", {.state = 17, .engaging = true, .done = 171}, {.state = 1, .animation = 171}},
        {"18 done", {.state = 18, .done = 5}, {.state = 19, .animation = 5}},
        {"19 flees and dies", {.state = 19, .entering = true}, {.state = 19, .animation = 172, .newState = 0, .mode = 5},
         nullptr, shared(1)},
        {"21 done", {.state = 21, .done = 181}, {.state = 2, .animation = 181}},
        {"129 done", {.state = 129, .done = 176}, {.state = 2, .animation = 176}},
        {"131", {.state = 131}, {.state = 131, .animation = 177}},
        {"131 done", {.state = 131, .done = 177}, {.state = 2, .animation = 177}},
        {"128", {.state = 128, .entering = true}, {.state = 128, .animation = 61}},
        {"128 done", {.state = 128, .entering = true, .done = 61}, {.state = 128, .animation = 61, .newState = 0}},
        {"128 then", {.state = 128}, {.state = 128, .animation = 62}},
        {"128 over", {.state = 128, .done = 62}, {.state = 2, .animation = 62}},
        {"other", {.state = 10}, {.state = 10, .animation = 1}},
    };
    runRows(6, rows);
    // Kinds 11 and 14 are checked with only the first three rows, all of state 1: in range, out of
    // range, and stirring. A row put in above these changes what is checked for them.
    runRows(11, std::span<const Row>(rows, 3));
    runRows(14, std::span<const Row>(rows, 3));
}

// State 2 attacks only at short range and only when the creature faces the hero: 55 gives the leap
// (11), 44 the bite (12), and 100 just follows. A finished leap leads to 12 as well. Entering 12
// makes a route; with no nodes it is done at once, so that row ends in 2. Wandering plays 2, while
// states 2 and 4 play 6.
TEST(BehaviourTables, BehaviourEight)
{
    const Row rows[] = {
        {"1 in range", {.state = 1}, {.state = 2, .animation = 1}},
        {"1 out of range", {.state = 1, .d = 2000}, {.state = 1, .animation = 1}},
        {"2 not in front", {.state = 2, .d = 55, .facing = false}, {.state = 2, .animation = 6, .turn = Hero}},
        {"2 leaps", {.state = 2, .d = 55}, {.state = 11, .animation = 6, .turn = Hero}},
        {"2 bites", {.state = 2, .d = 44}, {.state = 12, .animation = 6, .turn = Hero}},
        {"2 follows", {.state = 2, .d = 100}, {.state = 2, .animation = 6, .turn = Hero}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 6, .turn = Hero}},
        {"2 out of range", {.state = 2, .d = 2000}, {.state = 4, .animation = 6, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 2, .newState = 0}},
        {"4 approaches", {.state = 4, .entering = true}, {.state = 2, .animation = 6}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 6, .mode = 0}, nullptr, arrivedOff},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 4, .newState = 0}},
        {"8 done", {.state = 8, .done = 4}, {.state = 2, .animation = 4}},
        {"8 done, no life", {.state = 8, .life = 0, .done = 4}, {.state = 8, .animation = 4, .mode = 5}},
        {"11 leaps", {.state = 11}, {.state = 11, .animation = 3}},
        {"11 done", {.state = 11, .done = 3}, {.state = 12, .animation = 3}, untargetable},
        {"12 off somewhere: route done", {.state = 12, .entering = true}, {.state = 2, .animation = 6}},
        {"other", {.state = 9}, {.state = 9, .animation = 1}},
    };
    runRows(8, rows);
}

// No row here ends in mode 5. Going down is 17, getting up is 15 and then 16; life is still -20
// through 17 and becomes 1 only when 14 is done in state 15. State 7 has no step of its own here,
// so even with life 0 the creature plays 1 and stays in mode 1.
TEST(BehaviourTables, BehaviourNine)
{
    // State 2 goes to 12 at 110 face to face and to 11 at 130 with the hero turned away. Entering
    // 11 asks whether the two are face to face: if so the grab begins with a snap of 60, and if
    // not the creature falls back to 2 with the walk 4. It cannot be targeted in 17, nor in the
    // step that leaves it; 13 and 16 clear the flag.
    const Row rows[] = {
        {"1 in range", {.state = 1}, {.state = 2, .animation = 1}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 4, .turn = Hero}},
        {"2 stuck", {.state = 2}, {.state = 4, .animation = 4, .turn = Hero}, stuck},
        {"2 out of range", {.state = 2, .d = 2000}, {.state = 4, .animation = 4, .turn = Hero}},
        {"2 face to face", {.state = 2, .d = 110, .heroFaces = true}, {.state = 12, .animation = 4, .turn = Hero}},
        {"2 grabs", {.state = 2, .d = 130}, {.state = 11, .animation = 4, .turn = Hero}},
        {"2 follows", {.state = 2, .d = 130, .facing = false}, {.state = 2, .animation = 4, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 4, .newState = 0}},
        {"4 approaches", {.state = 4, .entering = true}, {.state = 2, .animation = 4}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 4, .mode = 0}, nullptr, arrivedOff},
        {"9 holds", {.state = 9, .entering = true}, {.state = 9, .animation = 9}},
        {"9 released", {.state = 9}, {.state = 9, .animation = 10}},
        {"9 done", {.state = 9, .done = 10}, {.state = 13, .animation = 10}},
        {"11 grabs", {.state = 11, .entering = true, .d = 100, .heroFaces = true},
         {.state = 11, .animation = 8, .snap = 60, .newState = 0}},
        {"11 not face to face", {.state = 11, .entering = true, .d = 100}, {.state = 2, .animation = 4}},
        {"11 grabbing", {.state = 11}, {.state = 11, .animation = 8}},
        {"11 done", {.state = 11, .done = 8}, {.state = 9, .animation = 8}},
        {"12 done", {.state = 12, .done = 5}, {.state = 2, .animation = 5}},
        {"128", {.state = 128}, {.state = 128, .animation = 7}},
        {"128 done", {.state = 128, .done = 7}, {.state = 2, .animation = 7}},
        {"13", {.state = 13}, {.state = 13, .animation = 7}, untargetable},
        {"13 done", {.state = 13, .done = 7}, {.state = 2, .animation = 7}},
        {"14 route done", {.state = 14, .entering = true}, {.state = 2, .animation = 4}},
        {"15 gets up", {.state = 15, .life = -20}, {.state = 15, .animation = 14}},
        {"15 done", {.state = 15, .life = -20, .done = 14}, {.state = 16, .animation = 14}, nullptr,
         [](const LevelActor& a, const BehaviourContext&) { EXPECT_EQ(a.life, 1); }},
        {"16", {.state = 16}, {.state = 16, .animation = 15}, untargetable},
        {"16 done", {.state = 16, .done = 15}, {.state = 2, .animation = 15}},
        {"17 down", {.state = 17, .life = -20}, {.state = 17, .animation = 13, .untargetable = true}},
        {"17 done", {.state = 17, .life = -20, .done = 13}, {.state = 15, .animation = 13, .untargetable = true}},
        {"other: 7", {.state = 7, .entering = true, .life = 0}, {.state = 7, .animation = 1}},
    };
    runRows(9, rows);
}

// State 2 sends a creature that faces far away from the hero to turn in place, in 29 for a heading
// of 0.3 and in 28 for -0.3. When it faces him, 60 gives the bite (30), 90 the grab (11) and 150
// just follows. A heading 0.5 off is too much for the bite but not enough to turn in place. With
// the hero held it goes to 3.
TEST(BehaviourTables, BehaviourTen)
{
    // The angle to the hero is pi minus (plus) the heading of a creature on the +y axis.
    const auto heading = [](float h) { return [h](LevelActor& a, ActorAiInputs&) { a.anim.heading = h; }; };
    // walkToggle is added to the number of the walk: 2 + 0 plays 2 and 2 + 25 plays 27.
    const auto secondWalk = [](LevelActor& a, ActorAiInputs&) { a.walkToggle = 25; };
    const auto turnIs = [](float expected) {
        return [expected](const LevelActor&, const BehaviourContext& c) { EXPECT_NEAR(c.turn, expected, 1e-5f); };
    };
    // The most one update may turn in place: 33.33 * 0.050621368 * 0.03 = 0.0506. A creature 1.0
    // off turns by that much, one way or the other, while one 0.04 off turns by the whole 0.04 and
    // so faces him, which ends state 28.
    const float most = kBehaviourFrameMs * 0.050621368f * 0.03f;
    // The grab runs through 11, 12, 13 and 14. If the hero is held on entering 11, it is given up
    // and the creature goes to 3. State 13 keeps newState set while it holds him; once that is
    // cleared it goes on to 14 with animation 8. A creature with no life left comes to mode 5 when
    // 8 is done in 14.
    const Row rows[] = {
        {"1 in range", {.state = 1}, {.state = 2, .animation = 1}},
        {"2 the hero behind, left", {.state = 2, .facing = false}, {.state = 29, .animation = 2, .turn = Hero},
         heading(0.3f)},
        {"2 the hero behind, right", {.state = 2, .facing = false}, {.state = 28, .animation = 2, .turn = Hero},
         heading(-0.3f)},
        {"2 second walk", {.state = 2}, {.state = 2, .animation = 27, .turn = Hero}, secondWalk},
        {"2 bites", {.state = 2, .d = 60}, {.state = 30, .animation = 2, .turn = Hero}},
        {"2 grabs", {.state = 2, .d = 90}, {.state = 11, .animation = 2, .turn = Hero}},
        {"2 follows", {.state = 2, .d = 150}, {.state = 2, .animation = 2, .turn = Hero}},
        {"2 not in front", {.state = 2, .d = 60}, {.state = 2, .animation = 2, .turn = Hero}, heading(kPi - 0.5f)},
        {"2 the hero held", {.state = 2, .d = 60, .attackable = false}, {.state = 3, .animation = 2, .turn = Hero}},
        {"2 unreachable", {.state = 2, .reachable = false}, {.state = 4, .animation = 2, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 27, .newState = 0}, secondWalk},
        {"4 approaches", {.state = 4, .entering = true}, {.state = 2, .animation = 2}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 2, .mode = 0}, nullptr, arrivedOff},
        {"11 grabs", {.state = 11, .entering = true}, {.state = 11, .animation = 6, .turn = Hero, .newState = 0}},
        {"11 the hero held", {.state = 11, .entering = true, .attackable = false},
         {.state = 3, .animation = 2, .turn = Hero}},
        {"11 grabbing", {.state = 11}, {.state = 11, .animation = 6, .turn = Hero}},
        {"11 done", {.state = 11, .done = 6}, {.state = 12, .animation = 6, .turn = Hero, .untargetable = true}},
        {"12 snaps", {.state = 12, .entering = true}, {.state = 12, .animation = 4, .snap = 13, .newState = 0}},
        {"12 done", {.state = 12, .done = 4}, {.state = 13, .animation = 4}},
        {"13 holds", {.state = 13, .entering = true}, {.state = 13, .animation = 7}},
        {"13 released", {.state = 13}, {.state = 14, .animation = 8}},
        {"14", {.state = 14}, {.state = 14, .animation = 8, .untargetable = true}, untargetable},
        {"14 done", {.state = 14, .done = 8}, {.state = 2, .animation = 8}, untargetable},
        {"14 done, no life", {.state = 14, .life = 0, .done = 8}, {.state = 14, .animation = 8, .mode = 5}},
        {"20 staggers", {.state = 20, .entering = true}, {.state = 20, .animation = 17, .newState = 0}, nullptr,
         [](const LevelActor& a, const BehaviourContext& c) {
             // The side is drawn on entry and added to the number of the first animation of a
             // pair, so 20 plays 17 or 18, and 21 plays 19 or 20. The seed of 3 in runRows has to
             // give side 0, since the row itself expects 17.
             EXPECT_TRUE(a.sideChoice == 0 || a.sideChoice == 1);
             EXPECT_EQ(c.animation, 17 + a.sideChoice);
         }},
        {"21 staggers right", {.state = 21}, {.state = 21, .animation = 20},
         [](LevelActor& a, ActorAiInputs&) { a.sideChoice = 1; }},
        {"21 done", {.state = 21, .done = 19}, {.state = 2, .animation = 19}},
        {"22 entering", {.state = 22, .entering = true}, {.state = 22, .animation = 11, .newState = 0}},
        {"22 done", {.state = 22, .done = 11}, {.state = 2, .animation = 11}},
        {"23 done", {.state = 23, .done = 25}, {.state = 2, .animation = 25}},
        {"24", {.state = 24}, {.state = 24, .animation = 12}},
        {"25 done, no life", {.state = 25, .life = 0, .done = 26}, {.state = 25, .animation = 26, .mode = 5}},
        {"28 turns in place, at most", {.state = 28}, {.state = 28, .animation = 30, .turn = Turn::Other},
         heading(kPi - 1.0f), turnIs(most)},
        {"29 turns in place, the other way", {.state = 29}, {.state = 29, .animation = 30, .turn = Turn::Other},
         heading(kPi + 1.0f), turnIs(-most)},
        {"28 faces him again", {.state = 28}, {.state = 2, .animation = 30, .turn = Turn::Other}, heading(kPi - 0.04f),
         turnIs(0.04f)},
        {"30 bites", {.state = 30}, {.state = 30, .animation = 10, .turn = Hero}},
        {"30 done", {.state = 30, .done = 10}, {.state = 2, .animation = 10, .turn = Hero}},
        {"other: 6", {.state = 6}, {.state = 6, .animation = 1}},
        {"other: 15", {.state = 15}, {.state = 15, .animation = 1}},
        {"other: 26", {.state = 26}, {.state = 26, .animation = 1}},
        {"other: 31", {.state = 31}, {.state = 31, .animation = 1}},
    };
    runRows(10, rows);
    // Kind 15 is run with the first three rows only: waking in state 1 and the two turns out of
    // state 2. They must stay at the top of the table.
    runRows(15, std::span<const Row>(rows, 3));
}

// This behaviour is that of kind 12, and behaviour twelve that of kind 13. The numbers part at 11,
// as kinds 11 and 14 run rows of behaviour 6 and kind 15 rows of behaviour 10.
TEST(BehaviourTables, BehaviourEleven)
{
    // walkToggle picks between two walks here: 0 plays 2 and 1 plays 3. When the walk in play is
    // done, the step switches over and already plays the other, so .done = 2 gives 3 and, from 1,
    // .done = 3 gives 2. Behaviour 10 uses the same field in another way, as an offset of 25.
    const auto toggle = [](std::int16_t value) {
        return [value](LevelActor& a, ActorAiInputs&) { a.walkToggle = value; };
    };
    // States 2, 3 and 4 share the walk toward the hero, and 150 away with him in front leads to
    // 11. State 1 also goes to 11 at 150, else to 2, and waits on when he is 3000 away. 13 and 14
    // leave the creature untargetable even in the step that ends them, so the next state has to
    // clear the flag; the rows for 1 and 11 begin with it set and show that they do.
    const Row rows[] = {
        {"1 waits", {.state = 1}, {.state = 1, .animation = 1}, untargetable},
        {"1 done, near", {.state = 1, .d = 150, .done = 1}, {.state = 11, .animation = 1}},
        {"1 done", {.state = 1, .done = 1}, {.state = 2, .animation = 1}},
        {"1 done, out of range", {.state = 1, .d = 3000, .done = 1}, {.state = 1, .animation = 1}},
        {"2 walks", {.state = 2}, {.state = 2, .animation = 2, .turn = Hero}},
        {"2 the other walk", {.state = 2, .done = 2}, {.state = 2, .animation = 3, .turn = Hero}},
        {"3 back to the first", {.state = 3, .done = 3}, {.state = 3, .animation = 2, .turn = Hero}, toggle(1)},
        {"4 near", {.state = 4, .d = 150}, {.state = 11, .animation = 2, .turn = Hero}},
        {"4 near, not in front", {.state = 4, .d = 150, .facing = false}, {.state = 4, .animation = 2, .turn = Hero}},
        {"5 to its node", {.state = 5, .entering = true, .done = 2}, {.state = 0, .animation = 3, .mode = 0}, nullptr,
         arrivedOff},
        {"7", {.state = 7}, {.state = 7, .animation = 7}},
        {"7 done, near", {.state = 7, .d = 150, .done = 7}, {.state = 11, .animation = 7}},
        {"7 done", {.state = 7, .done = 7}, {.state = 2, .animation = 7}},
        {"7 done, no life", {.state = 7, .life = 0, .done = 7}, {.state = 7, .animation = 7, .mode = 5}},
        {"11", {.state = 11}, {.state = 11, .animation = 4, .turn = Hero}, untargetable},
        {"11 done", {.state = 11, .done = 4}, {.state = 1, .animation = 4, .turn = Hero}},
        {"13", {.state = 13}, {.state = 13, .animation = 11, .untargetable = true}},
        {"13 done, near", {.state = 13, .d = 150, .done = 11}, {.state = 11, .animation = 11, .untargetable = true}},
        {"14 done", {.state = 14, .done = 10}, {.state = 2, .animation = 10, .untargetable = true}},
        {"other", {.state = 8}, {.state = 8, .animation = 1}},
    };
    runRows(12, rows);
}

// The limit is sharp: at 99 state 2 strikes (11), at 100 it goes to 4. State 4 walks up until he
// is 99 away and then goes to 2, not to 11, so the strike comes one step later.
TEST(BehaviourTables, BehaviourTwelve)
{
    // Being hurt in 13 leads to 14 and only then to 2. The creature cannot be targeted in 12 and
    // 13 until their animation is done.
    const Row rows[] = {
        {"1 in range", {.state = 1}, {.state = 2, .animation = 1}},
        {"1 out of range", {.state = 1, .d = 2000}, {.state = 1, .animation = 1}},
        {"2 far", {.state = 2, .d = 100}, {.state = 4, .animation = 1, .turn = Hero}},
        {"2 near", {.state = 2, .d = 99}, {.state = 11, .animation = 1, .turn = Hero}},
        {"3 wanders", {.state = 3, .entering = true}, {.state = 3, .animation = 2, .newState = 0}},
        {"5 to its node", {.state = 5, .entering = true}, {.state = 0, .animation = 2, .mode = 0}, nullptr, arrivedOff},
        {"4 comes near", {.state = 4}, {.state = 4, .animation = 2, .turn = Hero}},
        {"4 near", {.state = 4, .d = 99}, {.state = 2, .animation = 2, .turn = Hero}},
        {"7 hit", {.state = 7, .entering = true}, {.state = 7, .animation = 4, .newState = 0}},
        {"8 done", {.state = 8, .done = 4}, {.state = 2, .animation = 4}},
        {"8 done, no life", {.state = 8, .life = 0, .done = 4}, {.state = 8, .animation = 4, .mode = 5}},
        {"11", {.state = 11}, {.state = 11, .animation = 3, .turn = Hero}},
        {"11 done", {.state = 11, .done = 3}, {.state = 2, .animation = 3, .turn = Hero}},
        {"12 shields", {.state = 12}, {.state = 12, .animation = 8, .turn = Hero, .untargetable = true}},
        {"12 done", {.state = 12, .done = 8}, {.state = 2, .animation = 8, .turn = Hero}},
        {"13 hurt", {.state = 13}, {.state = 13, .animation = 6, .untargetable = true}},
        {"13 done", {.state = 13, .done = 6}, {.state = 14, .animation = 6}},
        {"14", {.state = 14}, {.state = 14, .animation = 7}},
        {"14 done", {.state = 14, .done = 7}, {.state = 2, .animation = 7}},
        {"other", {.state = 9}, {.state = 9, .animation = 1}},
    };
    runRows(13, rows);
}

// The set-ups of the first update.
TEST(BehaviourTables, TheFirstUpdateSetsUpBehavioursThreeFiveAndTen)
{
    // Unlike runRows, this test does not set initDone, so each step does its first-update work.
    PathSearch search;
    LevelActor lurker = creatureAt(3, {0.0f, 500.0f, 300.0f});
    // Starts as landed, so the 0 expected below shows that the set-up resets it.
    lurker.sharedField = 1;
    BehaviourContext three(lurker, heroAtOrigin(), search);
    runBehaviourStep(three);
    EXPECT_TRUE(lurker.initDone);
    EXPECT_TRUE(lurker.noCollision);
    EXPECT_EQ(lurker.sharedField, 0) << "not landed";

    for (const float height : {120.0f, std::numeric_limits<float>::quiet_NaN()}) {
        LevelActor shade = creatureAt(5, {0.0f, 500.0f, 40.0f});
        // Differs from the 40 the creature stands at, so the check can tell which of the two
        // heights was used.
        shade.position[2] = height; // its place in the level file
        // The hero is held, so the timer does not run in this step. With him attackable it would
        // go past 5000, and the creature would leave for state 11 with the timer at 0.
        BehaviourContext five(shade, heroAtOrigin(false), search);
        runBehaviourStep(five);
        EXPECT_TRUE(shade.initDone);
        EXPECT_TRUE(shade.noCollision);
        EXPECT_EQ(shade.sharedField, 5000);
        EXPECT_EQ(shade.anim.position[2], std::isnan(height) ? 40.0f : height) << "a height that is no number is kept";
    }

    std::map<std::int16_t, int> offsets;
    // One seed would show only one of the two walks; over 200 both 0 and 25 must come up.
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        seedGameRand(seed);
        LevelActor walker = creatureAt(10, {0.0f, 500.0f, 0.0f});
        BehaviourContext ten(walker, heroAtOrigin(), search);
        runBehaviourStep(ten);
        EXPECT_TRUE(walker.initDone);
        ++offsets[walker.walkToggle];
        // The same seed gives the same first draw, so this works out what the step must have
        // drawn: odd gives 25, even 0. It also means that the set-up has to take its number before
        // any other draw in the step.
        seedGameRand(seed);
        EXPECT_EQ(walker.walkToggle, (gameRand() & 1) != 0 ? 25 : 0);
    }
    EXPECT_EQ(offsets.size(), 2u);
}

} // namespace
} // namespace duskward::worldtest
