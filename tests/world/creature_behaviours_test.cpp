// The host of the creature behaviours (`runActorBehaviour`) and what the behaviours share: the
// values of a step, the facing tests, the turn, and the handlers of wandering, approaching,
// walking to a script's node, choosing an attack, showing up behind the hero and falling.
#include "behaviour_fixture.h"
#include "creature_fixture.h"

#include "common/game_random.h"
#include "data/animation_state.h"
#include "world/animation_movement.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace duskward::worldtest {
namespace {

// The tests drive a creature one update at a time and compare the actor's fields, the returned
// damage and the sounds after it. `BehaviourHost` goes through `runActorBehaviour`, so appearing,
// leaving, dying, the step, the animation and the distance to the hero work together, while
// `Context` builds a `BehaviourContext` directly and calls one helper on it. The actor carries its
// state between updates, so the number of `update` calls matters: the first starts an animation,
// the next plays a short one through, and a handler that waits for the end may react one update
// later still. `inputs` also lasts for a whole test, and changes made for one case stay for the
// next.
constexpr float kPi = std::numbers::pi_v<float>;
// Stands in for a broken place, level height or elapsed time; tests compare against it indirectly,
// because NaN equals nothing, not even itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A creature on the +y axis faces the hero at the origin with this heading (within every facing
// cone, yet not straight at him, so that a turn toward him shows).
constexpr float kFacingHero = kPi - 0.05f;

// The kind of each behaviour 1-12.
constexpr std::int32_t kKindOf[] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13};

class BehaviourHost : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test of this fixture starts from the same
    // random sequence, whichever tests ran before it.
    BehaviourHost() { seedGameRand(7); }

    // Runs one whole update and returns the damage dealt to the hero in it, 0 when no blow lands.
    std::int32_t update(LevelActor& actor, const Model& model)
    {
        // Emptied first so that a check sees the sounds of the latest update and not a sum over
        // several.
        sounds.clear();
        return runActorBehaviour(actor, model, inputs, sounds);
    }

    ActorAiInputs inputs = heroAtOrigin();
    std::vector<std::int32_t> sounds;
};

// Three updates make up the appearance: the first starts the animation, the second plays it
// through with both flags still set, and the third clears them and runs the first step.
TEST_F(BehaviourHost, BehavioursTwoFourAndEightAppearFirstAndCannotBeTargetedMeanwhile)
{
    struct Case {
        std::int32_t behaviour;
        std::int32_t appearing;
    };
    for (const Case c : {Case{2, 12}, Case{4, 2}, Case{8, 7}}) {
        const Model model = behaviourModel({1, c.appearing});
        LevelActor actor = creatureAt(kKindOf[c.behaviour], {0.0f, 5000.0f, 0.0f}, kFacingHero);
        actor.range = 10.0f; // the hero is out of range: state 1 waits
        EXPECT_EQ(update(actor, model), 0);
        EXPECT_TRUE(actor.appearing) << c.behaviour;
        EXPECT_TRUE(actor.untargetable) << c.behaviour;
        EXPECT_TRUE(actor.wasActive) << c.behaviour;
        EXPECT_EQ(actor.lastAnimation, c.appearing) << c.behaviour;
        // A step that ran would have cleared `newState`, so a flag still set shows that appearing
        // holds the step back.
        EXPECT_TRUE(actor.newState) << "the step did not run";
        EXPECT_FALSE(actor.animationDone) << "it has only started";
        update(actor, model);
        EXPECT_TRUE(actor.appearing) << c.behaviour;
        EXPECT_TRUE(actor.animationDone) << "a short animation plays through in the update after its start";

        update(actor, model);
        EXPECT_FALSE(actor.appearing) << c.behaviour;
        EXPECT_FALSE(actor.untargetable) << c.behaviour;
        // `lastAnimation` holds the number asked for, not the one that plays: behaviour 4 asks for
        // 51 here although the model has just 1 and 2.
        EXPECT_EQ(actor.lastAnimation, c.behaviour == 4 ? 51 : 1) << c.behaviour;

        // Active all along: it does not appear again; after leaving play it would.
        update(actor, model);
        EXPECT_FALSE(actor.appearing);
        // Mode 4 is leaving. The model has no leaving animation for these behaviours, so one
        // update takes the creature out of play and clears `wasActive`, the flag that had kept it
        // from appearing again.
        actor.mode = 4;
        update(actor, model);
        EXPECT_FALSE(actor.wasActive);

        // Without the animation in the model nothing appears.
        LevelActor plain = creatureAt(kKindOf[c.behaviour], {0.0f, 5000.0f, 0.0f}, kFacingHero);
        update(plain, behaviourModel({1}));
        EXPECT_FALSE(plain.appearing) << c.behaviour;
        EXPECT_FALSE(plain.untargetable) << c.behaviour;
    }
}

TEST_F(BehaviourHost, ALeavingCreaturePlaysItsLeavingAnimationAndIsThenSwitchedOff)
{
    struct Case {
        std::int32_t behaviour;
        std::int32_t leaving; // -1: none
    };
    const Case cases[] = {{2, 14}, {4, 4}, {8, 9}, {1, -1}, {3, -1}, {5, -1}, {6, -1}, {9, -1}, {10, -1}, {11, -1}, {12, -1}};
    // The model holds all three leaving animations, so the number played shows the behaviour's own
    // choice and not merely what was available.
    const Model model = behaviourModel({1, 4, 9, 14});
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(kKindOf[c.behaviour], {0.0f, 300.0f, 0.0f}, kFacingHero);
        actor.wasActive = true;
        actor.mode = 4;
        // Left over from an earlier animation: a finished flag that belongs to 33 must not be
        // taken for the end of the leaving animation, or the creature would vanish at once.
        actor.lastAnimation = 33;
        actor.animationDone = true;
        update(actor, model);
        if (c.leaving >= 0) {
            // At i = 0 the animation has just started, at i = 1 it has played through but the mode
            // is still 4, and the update after that switches the creature off. Behaviours without
            // a leaving animation are off after the single update above.
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(actor.mode, 4) << c.behaviour;
                EXPECT_EQ(actor.lastAnimation, c.leaving) << c.behaviour;
                EXPECT_EQ(actor.animationDone, i == 1) << c.behaviour;
                update(actor, model);
            }
        }
        EXPECT_EQ(actor.mode, 0) << c.behaviour;
        EXPECT_FALSE(actor.active) << c.behaviour;
        EXPECT_EQ(actor.lastAnimation, -1) << c.behaviour;
        EXPECT_FALSE(actor.animationDone) << c.behaviour;
    }
    // A model without the leaving animation: off at once.
    LevelActor actor = creatureAt(2, {0.0f, 300.0f, 0.0f});
    actor.mode = 4;
    update(actor, behaviourModel({1}));
    EXPECT_EQ(actor.mode, 0);
}

// Mode 5 is dying and mode 2 is dead. The behaviour picks the death animation, and some behaviours
// pick another one depending on a field of the actor.
TEST_F(BehaviourHost, ADyingCreaturePlaysItsBehavioursDeathAnimationThenLiesDead)
{
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t death; // -1: none, dead at once
        // Sets the field that selects the variant; it has to run before the first update, which is
        // when the death animation is chosen.
        void (*flag)(LevelActor&);
    };
    const auto none = [](LevelActor&) {};
    const Case cases[] = {
        {"b1", 1, 7, none},
        {"b7", 7, 7, none},
        {"b2", 2, 5, none},
        {"b3", 3, 12, none},
        {"b3 after a fall", 3, 13, [](LevelActor& a) { a.deathVariant = 1; }},
        {"b4, no longer shown", 4, 161, none},
        {"b5", 5, -1, none},
        {"b6", 6, 163, none},
        {"b6 struck while striking", 11, 175, [](LevelActor& a) { a.sharedField = 1; }},
        {"b8", 8, 5, none},
        {"b9", 9, 5, none},
        {"b10", 10, 13, none},
        {"b10 hit", 15, 5, [](LevelActor& a) { a.hitFlag = 1; }},
        {"b11", 12, -1, none},
        {"b12", 13, 5, none},
    };
    // Both variants of behaviours 3, 6 and 10 are present, so for example 12 against 13 is decided
    // by `deathVariant` and not by a fallback.
    const Model model = behaviourModel({1, 5, 7, 12, 13, 161, 163, 175});
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(c.kind, {0.0f, 300.0f, 0.0f}, kFacingHero);
        actor.wasActive = true;
        actor.mode = 5;
        c.flag(actor);
        update(actor, model);
        if (c.death >= 0) {
            EXPECT_EQ(actor.lastAnimation, c.death) << c.name;
            // `lastAnimation` records the request, so this also checks that the model's own entry
            // for that number is what plays.
            EXPECT_EQ(actor.anim.animation, model.animationIndex(c.death)) << c.name;
            EXPECT_EQ(actor.mode, 5) << c.name;
            // Dying ends in the same update in which the animation plays through, one update
            // sooner than leaving or appearing, which notice the end at the next one.
            update(actor, model);
            EXPECT_EQ(actor.mode, 2) << c.name << ": played through";
            // A dead creature stays active so that its body remains in view; kind 4 is the
            // exception and is switched off.
            EXPECT_EQ(actor.active, c.kind != 4) << c.name;
        } else {
            EXPECT_EQ(actor.mode, 2) << c.name;
            EXPECT_FALSE(actor.active) << c.name;
            EXPECT_EQ(actor.anim.animation, -1) << c.name << ": nothing played";
        }
    }
    // A death animation the model lacks: dead at once.
    LevelActor actor = creatureAt(4, {0.0f, 300.0f, 0.0f});
    actor.mode = 5;
    update(actor, behaviourModel({1}));
    EXPECT_EQ(actor.mode, 2);
    EXPECT_FALSE(actor.active);
}

TEST_F(BehaviourHost, ACreatureTheStepSendsDyingPlaysItsDeathAnimationAfterwards)
{
    // Behaviour 8 in state 7 with no life left dies once its hit animation (4) has played.
    const Model model = behaviourModel({1, 4, 5});
    LevelActor actor = creatureAt(8, {0.0f, 300.0f, 0.0f}, kFacingHero);
    actor.wasActive = true;
    actor.aiState = 7;
    actor.life = 0;
    update(actor, model);
    update(actor, model);
    EXPECT_EQ(actor.mode, 1);
    EXPECT_TRUE(actor.animationDone);
    // The step sees that 4 has played and that no life is left, and sets mode 5. The host had
    // already passed its dying check for this update, so `lastAnimation` is still 4.
    update(actor, model);
    EXPECT_EQ(actor.mode, 5) << "done(4) and no life";
    EXPECT_EQ(actor.lastAnimation, 4);
    EXPECT_TRUE(actor.animationDone) << "4 played through again, yet the creature dies only now";
    // `animationDone` is still true from animation 4 when this update begins. Starting 5 has to
    // discard it, otherwise the creature would be dead without its death animation being seen.
    update(actor, model);
    EXPECT_EQ(actor.lastAnimation, 5) << "the death animation plays";
    EXPECT_EQ(actor.mode, 5);
    update(actor, model);
    EXPECT_EQ(actor.mode, 2);
}

// The snap keeps the direction from the hero to the creature and the creature's height and changes
// the distance to 180: from (0, 400, 30) it goes to (0, 180, 30).
TEST_F(BehaviourHost, ASnapPutsTheCreatureAtItsDistanceFromTheHeroFacingHim)
{
    const Model model = behaviourModel({1, 2, 9});
    struct Case {
        const char* name;
        Place place;
        // Heading h looks along (-sin h, cos h): 0 is +y, pi / 2 is -x, pi is -y and -pi / 2 is
        // +x. A creature north of the hero therefore faces him with pi.
        float heading;
        Place expected;
        float expectedHeading;
    };
    const Case cases[] = {
        {"from the north", {0.0f, 400.0f, 30.0f}, kFacingHero, {0.0f, 180.0f, 30.0f}, kPi},
        {"from the east", {300.0f, 0.0f, 0.0f}, kPi / 2.0f, {180.0f, 0.0f, 0.0f}, kPi / 2.0f},
        // On the hero's spot its own facing gives the line: facing +x it goes to +x and turns round.
        {"on the hero", {0.0f, 0.0f, 0.0f}, -kPi / 2.0f, {180.0f, 0.0f, 0.0f}, kPi / 2.0f},
        {"nearer than 0.01", {0.005f, 0.0f, 0.0f}, 0.0f, {0.0f, 180.0f, 0.0f}, kPi},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(2, c.place, c.heading);
        actor.wasActive = true;
        actor.aiState = 14; // behaviour 2's grab: snap 180
        update(actor, model);
        EXPECT_EQ(actor.aiState, 14) << c.name;
        EXPECT_TRUE(actor.faceHero) << c.name;
        EXPECT_TRUE(actor.untargetable) << c.name;
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(actor.anim.position[axis], c.expected[axis], 1e-3f) << c.name << " axis " << axis;
        // Headings a full turn apart are the same direction, so the difference is reduced to the
        // range -pi to pi before it is compared.
        EXPECT_NEAR(std::remainder(actor.anim.heading - c.expectedHeading, 2.0f * kPi), 0.0f, 1e-5f) << c.name;
        EXPECT_TRUE(facesPoint(actor.anim, inputs.heroPoint)) << c.name;
    }
}

TEST_F(BehaviourHost, WithoutCollisionTheCreatureWalksThroughWalls)
{
    // Behaviour 12 approaching (state 4) walks toward the hero, 300 away beyond a wall at y = 150.
    const Model model = behaviourModel({1}, {2});
    // One wall along y = 150, from x = -500 to 500, wide enough that the straight way from (0,
    // 300) to the hero has to cross it.
    const CollisionGrid grid = wallGrid({{150.0f, -500.0f, 500.0f}});
    inputs.grid = &grid;
    for (const bool noCollision : {false, true}) {
        LevelActor actor = creatureAt(13, {0.0f, 300.0f, 0.0f}, kPi);
        actor.aiState = 4;
        actor.noCollision = noCollision;
        // Enough updates for an unhindered creature to pass the wall, so that ending above 150 in
        // the other case means it was held back.
        for (int i = 0; i < 30; ++i)
            update(actor, model);
        if (noCollision)
            EXPECT_LT(actor.anim.position[1], 150.0f);
        else
            EXPECT_GT(actor.anim.position[1], 150.0f);
    }
}

TEST_F(BehaviourHost, ACreatureWhosePlaceDoesNotChangeForAThirdOfASecondIsStuck)
{
    const Model model = behaviourModel({1}, {2});
    LevelActor still = creatureAt(1, {0.4f, 300.6f, 0.0f}, kFacingHero);
    still.range = 10.0f; // waits in state 1
    inputs.elapsedMs = 100.0f;
    // The first update stores the place and starts the count at 0; its own 100 ms are not counted.
    // The three that follow bring it to 300.
    update(still, model);
    EXPECT_EQ(still.stillPosition, (Place{0.0f, 300.0f, 0.0f})) << "cut to whole units";
    EXPECT_EQ(still.stillTime, 0.0f);
    for (int i = 0; i < 3; ++i)
        update(still, model);
    EXPECT_EQ(still.stillTime, 300.0f);
    EXPECT_FALSE(still.stuck);
    inputs.elapsedMs = 33.0f;
    update(still, model);
    EXPECT_FALSE(still.stuck) << "333 is not more than 333.33334";
    // 300 + 33 + 0.34 is 333.34, just over the third of a second.
    inputs.elapsedMs = 0.34f;
    update(still, model);
    EXPECT_TRUE(still.stuck);

    // A small move within the same whole units keeps counting; a step to the next unit starts again.
    still.anim.position[0] = 0.9f;
    update(still, model);
    EXPECT_TRUE(still.stuck);
    still.anim.position[0] = -0.5f; // cut toward zero: 0 still
    update(still, model);
    EXPECT_TRUE(still.stuck);
    // Crossing into whole unit 1 changes the stored place, which clears both the count and `stuck`
    // in the same update.
    still.anim.position[0] = 1.0f;
    update(still, model);
    EXPECT_FALSE(still.stuck);
    EXPECT_EQ(still.stillTime, 0.0f);

    // Nor is a creature at a place that is not a number ever stuck, or one at a huge place wrong.
    LevelActor lost = creatureAt(1, {kNaN, 3e38f, -3e38f}, kFacingHero);
    lost.range = 10.0f;
    // Each update alone is longer than the limit, so one counted update would be enough to set
    // `stuck`. A place that is NaN does not equal itself, so it cannot count as unchanged.
    inputs.elapsedMs = 500.0f;
    for (int i = 0; i < 3; ++i)
        update(lost, model);
    EXPECT_FALSE(lost.stuck);
    EXPECT_EQ(lost.stillTime, 0.0f);
}

// The step waits for the number it asked for. If a missing animation never counted as done, a
// creature whose model lacks it would stay in that state for good.
TEST_F(BehaviourHost, TheAnimationAskedForIsDoneWhenWhatPlayedInItsPlacePlayedThrough)
{
    // Behaviour 12 in state 11 asks for 3, which the model lacks: 1 (3 frames, looping) plays.
    const Model model = behaviourModel({1});
    LevelActor actor = creatureAt(13, {0.0f, 300.0f, 0.0f}, kFacingHero);
    actor.aiState = 11;
    // Small steps keep the loop from wrapping in the second update, so the moment at which it does
    // can be seen separately.
    inputs.elapsedMs = 1.0f;
    update(actor, model); // starts it
    update(actor, model);
    EXPECT_EQ(actor.lastAnimation, 3);
    // The actor keeps the request, 3, while the animation state holds the index of the substitute,
    // 1.
    EXPECT_EQ(actor.anim.animation, model.animationIndex(1));
    EXPECT_FALSE(actor.animationDone);
    inputs.elapsedMs = 2.5f;
    update(actor, model);
    EXPECT_TRUE(actor.animationDone) << "the loop wrapped";
    EXPECT_EQ(actor.aiState, 11) << "seen at the next update";
    update(actor, model);
    EXPECT_EQ(actor.aiState, 2);

    // A model without animations: every update counts as done.
    LevelActor bare = creatureAt(13, {0.0f, 300.0f, 0.0f}, kFacingHero);
    bare.aiState = 11;
    // With nothing to play there is nothing to wait for: the first update already counts as done
    // and the second moves on to state 2.
    update(bare, Model{});
    EXPECT_TRUE(bare.animationDone);
    EXPECT_EQ(bare.anim.animation, -1);
    update(bare, Model{});
    EXPECT_EQ(bare.aiState, 2);
}

// From 20 away the creature itself is moved out to 40 along the line to the hero.
TEST_F(BehaviourHost, TheHeroIsKeptAtArmsLengthExceptFromALeavingCreature)
{
    const Model model = behaviourModel({1, 14});
    LevelActor actor = creatureAt(1, {0.0f, 20.0f, 0.0f}, kFacingHero);
    // The hero at 20 is outside this range, so the creature waits and the move seen comes from the
    // distance rule and not from walking.
    actor.range = 1.0f;
    update(actor, model);
    EXPECT_NEAR(actor.anim.position[1], 40.0f, 1e-4f);
    LevelActor leaving = creatureAt(2, {0.0f, 20.0f, 0.0f}, kFacingHero);
    // The model has 14, so the creature is still leaving after this update and its unchanged place
    // shows the exemption.
    leaving.mode = 4;
    update(leaving, model);
    EXPECT_EQ(leaving.mode, 4);
    EXPECT_EQ(leaving.anim.position[1], 20.0f);
}

TEST_F(BehaviourHost, AHitEventThatReachesTheHeroDealsTheKindsBlowAndNotesThatItLanded)
{
    NpcCaracEntry entry;
    entry.name = "Gnawer";
    entry.values[kKindHitDamage] = 9;
    inputs.entry = &entry;
    // Behaviour 12 in state 11 plays 3, which strikes at frame 1 within 150.
    std::vector<CreatureAnimation> animations = {{1, kShortFrames, kAnimationFlagLoop, 0.0f, {}},
                                                 {3, kShortFrames, 0, 0.0f, {{1, 1, 150, 0}, {2, 201, 4, 0}}},
                                                 {6, kShortFrames, 0, 0.0f, {}}};
    // The second event of animation 3, at frame 2, is the one that puts 4 into `sounds`.
    // Animations 1 and 6 carry no events, so state 13 gives neither a blow nor a sound.
    const Model model = creatureModel(animations);
    struct Case {
        const char* name;
        float d;
        float heading;
        bool attackable;
        std::int32_t state;
        // Set to true in the missing cases to show that a hit event that fails clears the flag,
        // while an update without a hit event leaves it as it was.
        bool landedBefore;
        std::int32_t blow;
        bool landed;
    };
    const Case cases[] = {
        {"within reach, facing him", 150.0f, kFacingHero, true, 11, false, 9, true},
        {"beyond reach", 151.0f, kFacingHero, true, 11, true, 0, false},
        {"facing away", 100.0f, 0.0f, true, 11, true, 0, false},
        {"the hero held or dead", 100.0f, kFacingHero, false, 11, true, 0, false},
        {"no hit event: unchanged", 100.0f, kFacingHero, true, 13, true, 0, true},
    };
    for (const Case& c : cases) {
        LevelActor actor = creatureAt(13, {0.0f, c.d, 0.0f}, c.heading);
        actor.aiState = c.state;
        actor.hitLanded = c.landedBefore;
        inputs.heroAttackable = c.attackable;
        // Starting the animation passes no frames, so neither the blow nor the flag changes until
        // the next update crosses frame 1.
        EXPECT_EQ(update(actor, model), 0) << c.name << ": the animation starts";
        EXPECT_EQ(actor.hitLanded, c.landedBefore) << c.name;
        EXPECT_EQ(update(actor, model), c.blow) << c.name;
        EXPECT_EQ(actor.hitLanded, c.landed) << c.name;
        if (c.state == 11)
            EXPECT_EQ(sounds, (std::vector<std::int32_t>{4})) << c.name << ": the voice sounds anyway";
    }
}

TEST(BehaviourStep, WhileTheHeroCannotBeAttackedAnEngagingCreatureWanders)
{
    // Behaviours 4 and 6 wait (1) by their own tables and behaviour 12 leaves state 2 at every
    // update (to 4 from 300 away); the others stay engaging in their step and then wander.
    const std::int32_t next[] = {0, 3, 3, 3, 1, 3, 1, 3, 3, 3, 3, 3, 4};
    for (std::int32_t behaviour = 1; behaviour <= 12; ++behaviour) {
        LevelActor actor = creatureAt(kKindOf[behaviour], {0.0f, 300.0f, 0.0f}, kFacingHero);
        actor.aiState = 2;
        // Cleared so that finding it set afterwards proves a change of state during this step.
        actor.newState = false;
        actor.life = 10;
        PathSearch search;
        BehaviourContext context(actor, heroAtOrigin(false), search);
        runBehaviourStep(context);
        EXPECT_EQ(actor.aiState, next[behaviour]) << behaviour;
        EXPECT_TRUE(actor.newState) << behaviour;
    }
}

// Fractions are dropped and not carried over, so 33.9 adds 33 and 0.5 adds nothing. Negative and
// NaN times add nothing either, and a timer already above 30000 is brought down to it.
TEST(BehaviourStep, ShowUpTimerCountsWholeMillisecondsUpTo30000)
{
    struct Case {
        std::int16_t timer;
        float elapsed;
        std::int16_t after;
    };
    const Case cases[] = {
        {5000, 33.9f, 5033},   {0, 0.5f, 0},          {29990, 100.0f, 30000}, {30000, 16.0f, 30000},
        {32767, 16.0f, 30000}, {0, 1e30f, 30000},     {0, kNaN, 0},           {100, -50.0f, 100},
        {-32768, 16.0f, -32752}, {0, std::numeric_limits<float>::infinity(), 30000},
    };
    // 1e30 and infinity do not fit a 16-bit integer, and converting such a float is undefined in
    // C++, so these cases need the limit applied before the conversion. The timer of -32768 shows
    // that there is no lower limit.
    for (const Case& c : cases)
        EXPECT_EQ(showUpTimerAfter(c.timer, c.elapsed), c.after) << c.timer << " + " << c.elapsed;
}

// The values of a step and the shared tests.
class Context : public ::testing::Test {
protected:
    // The context works on the member `actor`, which is why tests read results from it. Calling
    // this again overwrites that actor, so an earlier context must not be used afterwards, and
    // `inputs` has to be set up before the call.
    BehaviourContext make(std::int32_t kind, const Place& place, float heading, float heroHeading = 0.0f)
    {
        actor = creatureAt(kind, place, heading);
        inputs.heroHeading = heroHeading;
        return BehaviourContext(actor, inputs, search);
    }

    LevelActor actor;
    ActorAiInputs inputs = heroAtOrigin();
    PathSearch search;
};

TEST_F(Context, EachBehaviourHasItsAlertRangeUnlessTheCreatureHasItsOwnAndBehaviour10TurnsSlowly)
{
    // Indexed by behaviour number; entry 0 is a filler.
    const float ranges[] = {0, 3000, 3000, 2000, 5000, 2000, 2000, 3000, 2000, 2000, 2000, 3000, 2000};
    for (std::int32_t behaviour = 1; behaviour <= 12; ++behaviour) {
        // 30, 40 and 120 give 130 in three dimensions but 50 on the ground, so a distance that
        // left out the height would fail.
        const BehaviourContext c = make(kKindOf[behaviour], {30.0f, 40.0f, 120.0f}, 0.0f);
        EXPECT_EQ(c.behaviour, behaviour);
        EXPECT_EQ(c.alertRange, ranges[behaviour]) << behaviour;
        EXPECT_EQ(c.turnRate, behaviour == 10 ? 256.0f : 1024.0f) << behaviour;
        EXPECT_FLOAT_EQ(c.d, 130.0f) << "in 3D";
        EXPECT_EQ(c.animation, 1);
        EXPECT_EQ(c.turn, 0.0f);
        EXPECT_EQ(c.snap, 0.0f);
    }
    actor = creatureAt(11, {0.0f, 0.0f, 0.0f});
    // A negative range means that the creature has none of its own. Zero is a real value and must
    // not fall back to the 2000 of behaviour 6.
    actor.range = 0.0f;
    EXPECT_EQ(BehaviourContext(actor, inputs, search).alertRange, 0.0f) << "its own, even 0";
    EXPECT_EQ(BehaviourContext(actor, inputs, search).behaviour, 6);
}

TEST_F(Context, TheHeroIsInFrontWithin20DegreesOfTheCreaturesFacing)
{
    for (const float off : {0.0f, 0.35f, -0.35f, 0.36f, -0.37f, kPi}) {
        const BehaviourContext c = make(1, {0.0f, 300.0f, 0.0f}, kPi + off);
        // 0.356 rad is about 20.4 degrees and lies between the tested 0.35, which counts, and
        // 0.36, which does not.
        EXPECT_EQ(c.heroInFront(), std::fabs(off) < 0.356f) << off;
    }
    // The nearness is measured on the ground, since the creature is 50 higher. No direction can be
    // taken from so short a line, and the answer is yes although heading 0 looks away.
    EXPECT_TRUE(make(1, {0.0f, 0.005f, 50.0f}, 0.0f).heroInFront()) << "nearer than 0.01";
}

TEST_F(Context, FaceToFaceWantsBothToFaceEachOther)
{
    struct Case {
        const char* name;
        Place place;
        float heading;
        float heroHeading;
        bool expected;
    };
    // acos(3500/4096) is about 31.3 degrees, acos(4031/4096) about 10.2.
    const Case cases[] = {
        {"straight at each other", {0, 300, 0}, kPi, 0.0f, true},
        {"the hero 31 degrees off", {0, 300, 0}, kPi, 0.54f, true},
        {"the hero 32 degrees off", {0, 300, 0}, kPi, 0.56f, false},
        {"the creature 10 degrees off", {0, 300, 0}, kPi - 0.175f, 0.0f, true},
        {"the creature 11 degrees off", {0, 300, 0}, kPi - 0.19f, 0.0f, false},
        {"the hero turned away", {0, 300, 0}, kPi, kPi, false},
        {"the creature turned away", {0, 300, 0}, 0.0f, 0.0f, false},
        {"from the east", {300, 0, 0}, kPi / 2.0f, -kPi / 2.0f, true},
        {"nearer than 0.01", {0, 0.005f, 0}, kPi, 0.0f, false},
        {"at NaN", {kNaN, 300, 0}, kPi, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(make(1, c.place, c.heading, c.heroHeading).faceToFace(), c.expected) << c.name;
}

TEST_F(Context, TheTurnShrinksTheRemainingAngleByOneMinusTheRateEvery33Ms)
{
    // Behaviour 1 (rate 1024) and behaviour 10 (256); the factor is 0.03 where the machines of
    // kind 0 use 0.030003.
    for (const std::int32_t kind : {1, 10}) {
        // The rate is a share of 4096 taken off the remaining angle per 33 ms: 1024 turns a
        // quarter of it and 256 a sixteenth.
        const float rate = kind == 10 ? 256.0f : 1024.0f;
        for (const float dt : {33.33f, 16.0f, 100.0f}) {
            inputs.elapsedMs = dt;
            const BehaviourContext c = make(kind, {0.0f, 300.0f, 0.0f}, kPi - 1.0f);
            const float remaining = -1.0f; // toward pi from pi - 1, the short way
            // For rate 1024 and 100 ms the exponent is 3, so 1 - 0.75^3, about 0.578 of the one
            // radian, is turned. Using a power keeps the result independent of how the time is
            // split into updates.
            const float expected = (1.0f - std::pow(1.0f - rate / 4096.0f, dt * 0.03f)) * -remaining;
            // Replacing 0.03 by 0.030003 shifts the smallest case, rate 256 at 16 ms, by about
            // 3e-6, so this tolerance still tells the two factors apart.
            EXPECT_NEAR(c.turnToward(inputs.heroPoint), expected, 1e-6f) << kind << " " << dt;
            EXPECT_NE(c.turnToward(inputs.heroPoint),
                      turnToward(actor.anim, inputs.heroPoint, rate, dt)) << "not the machines' factor";
        }
    }
    inputs.elapsedMs = 33.33f;
    // Directly above the point there is no direction to turn to, and the heading must stay as it
    // is.
    EXPECT_EQ(make(1, {0.0f, 0.0f, 90.0f}, 1.0f).turnToward({0.0f, 0.0f, 0.0f}), 0.0f) << "above the point";
}

// State 2 is engaging and state 1 waiting. Just one of the four combinations lets the creature
// engage: the hero attackable and no other creature at him.
TEST_F(Context, ResumeWaitsWhileAnotherEngagesOrTheHeroCannotBeAttacked)
{
    struct Case {
        bool attackable;
        bool otherEngaging;
        std::int32_t state;
    };
    for (const Case c : {Case{true, false, 2}, Case{true, true, 1}, Case{false, false, 1}, Case{false, true, 1}}) {
        inputs.heroAttackable = c.attackable;
        inputs.otherEngaging = c.otherEngaging;
        BehaviourContext context = make(2, {0, 300, 0}, kPi);
        actor.aiState = 11;
        actor.newState = false;
        context.resume();
        EXPECT_EQ(actor.aiState, c.state);
        EXPECT_TRUE(actor.newState);
    }
}

// State 12 needs a distance between 280 and 300, both ends excluded, and state 11 one of at most
// 140. Both also need the hero in front and closer than the alert range; otherwise the creature
// stays in state 2.
TEST_F(Context, AnAttackIsChosenByDistanceAndFacing)
{
    struct Case {
        float d;
        bool inFront;
        float range;
        std::int32_t state;
    };
    const Case cases[] = {
        {290.0f, true, -1.0f, 12}, {290.0f, false, -1.0f, 2}, {280.0f, true, -1.0f, 2},  {300.0f, true, -1.0f, 2},
        {140.0f, true, -1.0f, 11}, {141.0f, true, -1.0f, 2},  {100.0f, false, -1.0f, 2}, {100.0f, true, 100.0f, 2},
        {100.0f, true, 101.0f, 11}, {290.0f, true, 290.0f, 2},
    };
    for (const Case& c : cases) {
        BehaviourContext context = make(1, {0.0f, c.d, 0.0f}, c.inFront ? kPi : 0.0f);
        actor.range = c.range;
        // The context worked out its alert range inside `make`, before `actor.range` was changed,
        // so it has to be brought in line by hand.
        context.alertRange = c.range < 0.0f ? 3000.0f : c.range;
        context.chooseAttack();
        EXPECT_EQ(actor.aiState, c.state) << c.d << " " << c.inFront << " " << c.range;
    }
}

TEST_F(Context, ShowingUpBehindTheHeroNeedsAFreeLineWhenAskedTo)
{
    // The wall at y = -100 lies between the hero at the origin and the place 200 behind him at y =
    // -200.
    const CollisionGrid grid = wallGrid({{-100.0f, -500.0f, 500.0f}});
    struct Case {
        const char* name;
        const CollisionGrid* grid;
        bool testLine;
        float recordHeight;
        bool placed;
        float height;
    };
    const Case cases[] = {
        {"in the open", nullptr, true, 25.0f, true, 25.0f},
        {"behind a wall, tested", &grid, true, 25.0f, false, 0.0f},
        {"behind a wall, not tested", &grid, false, 25.0f, true, 25.0f},
        {"a level height that is no number", nullptr, true, kNaN, true, 7.0f},
    };
    for (const Case& c : cases) {
        inputs.grid = c.grid;
        // Height 7 differs from the recorded 25 and from the creature's own 300, so the result
        // shows which source was used: the record if it is a number, otherwise the hero.
        inputs.heroPoint = {0.0f, 0.0f, 7.0f};
        BehaviourContext context = make(5, {900.0f, 900.0f, 300.0f}, 1.0f, 0.0f);
        actor.position[2] = c.recordHeight;
        // These fields, down to the turn, get values that a successful placing has to replace, so
        // that the creature starts afresh and does not continue an old animation or turn.
        actor.active = false;
        actor.anim.time = 2.0f;
        actor.animationDone = true;
        context.turn = 0.4f;
        EXPECT_EQ(context.placeBehindHero(200.0f, c.testLine), c.placed) << c.name;
        if (!c.placed) {
            // A refused placing must leave the creature untouched, so that the caller can try
            // again later or do something else.
            EXPECT_EQ(actor.anim.position[0], 900.0f) << c.name;
            EXPECT_FALSE(actor.active) << c.name;
            continue;
        }
        EXPECT_NEAR(actor.anim.position[0], 0.0f, 1e-4f) << c.name;
        EXPECT_NEAR(actor.anim.position[1], -200.0f, 1e-4f) << c.name;
        EXPECT_EQ(actor.anim.position[2], c.height) << c.name;
        // It takes over the hero's heading, which from behind him also means looking at his back.
        EXPECT_EQ(actor.anim.heading, 0.0f) << c.name;
        EXPECT_EQ(actor.anim.time, 0.0f) << c.name;
        EXPECT_FALSE(actor.animationDone) << c.name;
        EXPECT_TRUE(actor.active) << c.name;
        EXPECT_EQ(context.turn, 0.0f) << c.name;
    }
}

TEST_F(Context, AFallSpeedsUpAndLandsOnTheFloorUnderIt)
{
    const CollisionGrid grid = wallGrid({});
    inputs.grid = &grid;
    inputs.elapsedMs = 100.0f;
    BehaviourContext context = make(3, {0.0f, 300.0f, 400.0f}, kPi);
    actor.noCollision = true;
    // A speed left from an earlier fall, which `startFall` has to clear, or the new fall would
    // begin at full pace.
    actor.fallSpeed = 9.0f;
    context.startFall();
    EXPECT_EQ(actor.fallSpeed, 0.0f);
    EXPECT_EQ(actor.floorHeight, 0.0f) << "the grid's floor";
    EXPECT_FALSE(actor.newState);
    EXPECT_FALSE(context.fallStep());
    EXPECT_EQ(actor.anim.position[2], 400.0f) << "no speed yet";
    // Each step moves by the speed held before it and then adds 50 per 100 ms. The second step
    // therefore falls 150, three times 50, and the third would fall 300, three times 100.
    EXPECT_EQ(actor.fallSpeed, 50.0f);
    EXPECT_FALSE(context.fallStep());
    EXPECT_FLOAT_EQ(actor.anim.position[2], 250.0f);
    EXPECT_TRUE(context.fallStep()) << "250 - 300 lands";
    // The height is set to the floor and not to the -50 that the step would reach, so the creature
    // does not sink in.
    EXPECT_EQ(actor.anim.position[2], 0.0f);
    EXPECT_EQ(actor.sharedField, 1) << "landed";
    EXPECT_FALSE(actor.noCollision);

    // Without a grid the floor is where it starts.
    inputs.grid = nullptr;
    // `make` resets the shared actor, so the landed state of the first fall does not carry over;
    // from here on `context` would act on the new creature too.
    BehaviourContext open = make(3, {0.0f, 300.0f, 60.0f}, kPi);
    open.startFall();
    EXPECT_EQ(actor.floorHeight, 60.0f);
    EXPECT_TRUE(open.fallStep()) << "within 40 of it";
}

} // namespace
} // namespace duskward::worldtest
