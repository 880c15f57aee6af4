// The hero's movement step of a frame (`updateHero`): which animation a state plays, the
// one-update-late state change, turning, reloading instead of shooting an empty weapon, weapons
// fired while use is held, and the hurt, dead and held states.
#include "world/hero_movement.h"

#include "hero_action_bits.h"

#include "data/animation_state.h"
#include "data/model.h"
#include "data/weapon_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using namespace herotest;

// Animation numbers of the test model, each its own animation.
enum Number : std::int16_t {
    // The tens of a number choose the row of the model's animation table and the units the column:
    // 20 stands at row 2, column 0. The position in model.animations is a different number;
    // index() translates.
    kIdle = 0,
    kWalk = 1,
    kWalkStairs = 2,
    kAim = 4,
    kShoot = 5,
    kReload = 9,
    kHurt = 14,
    kShootWalking = 20,
    kWalkBack = 21,
    // A deadly startHurt(kHurt, true) leads to these two: 140 plays once, then 141 loops.
    kDying = 140,
    kDead = 141,
    // The held animations follow the base number by phase, so the three must stay consecutive:
    // base 300 in phase 2 plays 302.
    kGrabbed = 300,
    kBitten = 301,
    kLetGo = 302,
};

struct Spec {
    Number number;
    std::uint32_t length;
    std::uint32_t flags;
};

// Every animation plays one frame per millisecond.
const Spec kSpecs[] = {
    {kIdle, 100, kAnimationFlagLoop},
    {kWalk, 100, kAnimationFlagLoop | kAnimationFlagMoveSpeed},
    {kWalkStairs, 100, kAnimationFlagLoop},
    {kAim, 100, kAnimationFlagLoop},
    {kShoot, 30, 0},
    {kReload, 40, 0},
    {kHurt, 20, 0},
    {kShootWalking, 100, kAnimationFlagLoop},
    {kWalkBack, 100, kAnimationFlagLoop},
    {kDying, 50, 0},
    {kDead, 10, kAnimationFlagLoop},
    {kGrabbed, 20, 0},
    {kBitten, 20, kAnimationFlagLoop},
    {kLetGo, 20, 0},
};

class HeroUpdate : public ::testing::Test {
protected:
    HeroUpdate()
    {
        model.bones.resize(2);
        // The highest number, 302, needs row 30, hence 31 rows. Entries left at -1 mean that the
        // model has no such animation.
        model.animationTable.assign(31, {});
        for (auto& row : model.animationTable)
            row.fill(-1);
        for (const Spec& spec : kSpecs) {
            Animation a;
            a.length = spec.length;
            a.flags = spec.flags;
            a.rate = 4096;
            a.moveSpeed = 10.0f;
            // The current size is the index the animation is about to get, so the table entry must
            // be written before the push. Number 302 goes to row 30, column 2.
            model.animationTable[static_cast<std::size_t>(spec.number / 10)][static_cast<std::size_t>(spec.number % 10)] =
                static_cast<std::int16_t>(model.animations.size());
            model.animations.push_back(a);
        }
        // Shooting while walking ends after 50 ms in the state, by its overlay group.
        ChannelGroup overlay;
        overlay.length = 50;
        // index() reads the table, so this has to come after the loop. The animation itself loops
        // and would not end the state; the 50 ms of the overlay do.
        model.animations[static_cast<std::size_t>(index(kShootWalking))].weightedGroups = {overlay};

        // Reload uses row 15, the highest one, so there must be 16 rows.
        rows.assign(16, WeaponAnimationRow{});
        for (auto& row : rows)
            row.animations.fill(-1);
        rows[0].animations = {kIdle, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        // Column 2 has its own animation. Column 4 names 77, which no Spec defines, so it stands
        // for an entry the model lacks; -1 stands for no entry at all.
        rows[1].animations = {kWalk, -1, kWalkStairs, -1, 77, -1, -1, -1, -1, -1};
        // These are animation rows, not states: aim is state 9 but row 4, and reload is state 11
        // but row 15.
        rows[4].animations[0] = kAim;
        rows[5].animations[0] = kShoot;
        rows[8].animations[0] = kShootWalking;
        rows[9].animations[0] = kWalkBack;
        rows[15].animations[0] = kReload;
    }

    std::int32_t index(Number number) const { return model.animationIndex(number); }

    void update(std::uint32_t bits, float dt, std::int32_t column = 0)
    {
        updateHero(hero, model, rows, column, bits, dt, nullptr);
    }

    // The gates are part of the hero, so assigning a new AnimationState wipes them. Call this
    // after such a reset, not before.
    void gates(bool canAim, bool clipEmpty, bool canReload, bool holdToFire)
    {
        hero.stateGates[AnimationState::canAim] = canAim;
        hero.stateGates[AnimationState::clipEmpty] = clipEmpty;
        hero.stateGates[AnimationState::canReload] = canReload;
        hero.stateGates[AnimationState::holdToFire] = holdToFire;
    }

    Model model;
    std::vector<WeaponAnimationRow> rows;
    AnimationState hero;
};

TEST_F(HeroUpdate, AStateChangeTakesEffectAtTheNextUpdate)
{
    // An update first enters nextState, plays it, and then chooses the following state from the
    // bits. The forward key therefore shows only in nextState here, and the hero has not moved.
    update(F, 16.0f);
    EXPECT_EQ(hero.state, kHeroIdle);
    EXPECT_EQ(hero.nextState, kHeroWalk);
    EXPECT_EQ(hero.animation, index(kIdle));
    EXPECT_EQ(hero.position[1], 0.0f);

    update(F, 16.0f);
    EXPECT_EQ(hero.state, kHeroWalk);
    EXPECT_EQ(hero.animation, index(kWalk));
    EXPECT_EQ(hero.stateTime, 0.0f) << "a new state starts its time";
    update(F, 16.0f);
    EXPECT_EQ(hero.stateTime, 16.0f);
    // Only the third update moves the hero: 16 * 10 * 0.030003 is about 4.8. The update that
    // enters the walk starts at time 0 and adds no distance, or the sum would be twice that.
    EXPECT_NEAR(hero.position[1], 16.0f * 10.0f * 0.030003f, 1e-4f);
    EXPECT_FALSE(hero.stateGates[AnimationState::enteredShot]);
    EXPECT_EQ(hero.floorFlags, 0) << "without a grid no floor is found";
}

TEST_F(HeroUpdate, TheColumnPicksARowEntryTheModelHasElseTheFirst)
{
    struct Case {
        std::int32_t column;
        Number played;
    };
    // Column 2 has an animation of its own. The others fall back to column 0 for different
    // reasons: 4 names an animation the model lacks, 3 holds -1, and 10 and -1 lie outside the ten
    // entries.
    const Case cases[] = {{0, kWalk}, {2, kWalkStairs}, {4, kWalk}, {3, kWalk}, {10, kWalk}, {-1, kWalk}};
    for (const Case& c : cases) {
        hero = AnimationState{};
        hero.nextState = kHeroWalk;
        update(F, 16.0f, c.column);
        EXPECT_EQ(hero.animation, index(c.played)) << c.column;
    }
    // A state whose row is missing plays no animation, which counts as ended.
    rows.resize(4);
    // Shooting needs row 5, and only rows 0 to 3 are left. Counting the missing animation as ended
    // lets the held aim key lead on to aim instead of leaving the hero stuck in the shot.
    hero = AnimationState{};
    hero.nextState = kHeroShoot;
    gates(true, false, false, false);
    update(A, 16.0f);
    EXPECT_EQ(hero.animation, -1);
    EXPECT_EQ(hero.nextState, kHeroAim);
}

TEST_F(HeroUpdate, TheTurnKeysTurnTheHeroButNotWhileHurtDeadOrHeld)
{
    update(L, 100.0f);
    EXPECT_NEAR(hero.heading, 100.0f * 0.003173326f, 1e-6f);
    update(L | T, 100.0f);
    EXPECT_NEAR(hero.heading, 100.0f * 0.003173326f, 1e-6f) << "both keys cancel";
    // Left adds to the heading and right subtracts: 100 ms to the left less 50 ms to the right
    // leaves 50 ms' worth.
    update(T, 50.0f);
    EXPECT_NEAR(hero.heading, 50.0f * 0.003173326f, 1e-6f);
    hero.startHurt(kHurt, false);
    update(L, 10.0f);
    EXPECT_NEAR(hero.heading, 50.0f * 0.003173326f, 1e-6f);
}

TEST_F(HeroUpdate, EnteringAShotWithAnEmptyClipAndAmmunitionReloadsInstead)
{
    struct Case {
        bool clipEmpty;
        bool canReload;
        std::int32_t next;
    };
    // Both gates are needed for a reload. With an empty clip and nothing to load, the shot is
    // still entered.
    const Case cases[] = {{true, true, kHeroReload}, {true, false, kHeroShoot}, {false, true, kHeroShoot}};
    for (const Case& c : cases) {
        hero = AnimationState{};
        hero.nextState = kHeroAim;
        gates(true, c.clipEmpty, c.canReload, false);
        update(A | U, 16.0f);
        EXPECT_EQ(hero.state, kHeroAim);
        EXPECT_EQ(hero.nextState, c.next) << c.clipEmpty << c.canReload;
    }

    // The shot is entered at the next update; the reload plays to its end and is reported once.
    hero = AnimationState{};
    hero.nextState = kHeroAim;
    gates(true, false, false, false);
    // This update enters aim and asks for the shot; the next one enters it and raises enteredShot,
    // and the one after clears it again, so each shot is reported once.
    update(A | U, 16.0f);
    update(A, 16.0f);
    EXPECT_EQ(hero.state, kHeroShoot);
    EXPECT_TRUE(hero.stateGates[AnimationState::enteredShot]);
    update(A, 16.0f);
    EXPECT_FALSE(hero.stateGates[AnimationState::enteredShot]);

    hero = AnimationState{};
    hero.nextState = kHeroReload;
    gates(true, true, true, false);
    // Entering starts at time 0, so the 16 ms do not count. The 40 ms reload is at 30 after the
    // next update and past its end at 60 after the one following.
    update(A, 16.0f);
    EXPECT_EQ(hero.animation, index(kReload));
    EXPECT_FALSE(hero.stateEnded);
    update(A, 30.0f);
    EXPECT_FALSE(hero.stateEnded);
    EXPECT_EQ(hero.nextState, kHeroReload);
    update(A, 30.0f);
    EXPECT_TRUE(hero.stateEnded);
    EXPECT_EQ(hero.nextState, kHeroAim);
}

TEST_F(HeroUpdate, AWeaponFiredWhileUseIsHeldStopsShootingWhenUseIsLetGo)
{
    hero.nextState = kHeroShoot;
    gates(true, false, false, true);
    update(A | U, 16.0f);
    EXPECT_EQ(hero.nextState, kHeroShoot);
    update(A | U, 100.0f); // the shot animation has ended: held fire goes on
    EXPECT_EQ(hero.nextState, kHeroShoot);
    update(A, 1.0f);
    EXPECT_EQ(hero.nextState, kHeroAim) << "at once, without waiting for the animation";

    // An empty clip stops the fire too.
    hero = AnimationState{};
    hero.nextState = kHeroShoot;
    // With clipEmpty set the held use key no longer counts as held fire, so the result is the same
    // as letting go.
    gates(true, true, false, true);
    update(A | U, 16.0f);
    EXPECT_EQ(hero.nextState, kHeroAim);
}

TEST_F(HeroUpdate, ShootingWhileWalkingEndsByTheTimeInTheState)
{
    hero.nextState = kHeroShootWalking;
    gates(true, false, false, false);
    // The entering update counts as time 0, so the next two bring the state to 30 and then exactly
    // 50 ms, which already ends it.
    update(F | A, 16.0f);
    EXPECT_EQ(hero.stateWeight, 1.0f);
    EXPECT_EQ(hero.nextState, kHeroShootWalking);
    update(F | A, 30.0f);
    EXPECT_EQ(hero.nextState, kHeroShootWalking);
    update(F | A, 20.0f); // 50 ms in the state
    EXPECT_EQ(hero.nextState, kHeroWalkAiming);
}

TEST_F(HeroUpdate, AHurtHeroReturnsToIdleWhenTheHurtAnimationEnds)
{
    hero.startHurt(kHurt, false);
    update(F, 10.0f);
    EXPECT_EQ(hero.animation, index(kHurt));
    EXPECT_EQ(hero.nextState, kHeroHurt);
    update(F, 25.0f);
    // Forward is held, yet the way out of the hurt state goes to idle, not straight to walking.
    EXPECT_EQ(hero.nextState, kHeroIdle);
}

TEST_F(HeroUpdate, ADeadHeroPlaysItsDeathAndCountsTheTimeSinceItEnded)
{
    hero.startHurt(kHurt, true);
    update(F, 10.0f);
    EXPECT_EQ(hero.state, kHeroDead);
    EXPECT_EQ(hero.animation, index(kDying));
    EXPECT_FALSE(hero.deathDone);
    update(F, 30.0f);
    EXPECT_EQ(hero.deadTime, 0.0f);
    update(F, 30.0f); // the death animation ends in this update
    EXPECT_TRUE(hero.deathDone);
    // The whole 30 ms of the update in which the death ends are counted, not just the part beyond
    // its end. The next update adds 16 and gives 46.
    EXPECT_EQ(hero.deadTime, 30.0f);
    update(F, 16.0f);
    // The looping animation appears one update after deathDone is set.
    EXPECT_EQ(hero.animation, index(kDead));
    EXPECT_EQ(hero.deadTime, 46.0f);
    EXPECT_EQ(hero.nextState, kHeroDead);
}

// Bits and dt are the input of one update; the other fields are the values expected after it.
// Released is true for just the update in which the hero gets free.
struct HeldStep {
    std::uint32_t bits;
    float dt;
    std::int32_t phase;
    std::int32_t tapsLeft;
    std::int32_t loops;
    bool released;
    std::int32_t next;
};

// The hero carries over from step to step, so the caller must have called startHeld first, and
// each row depends on those before it.
void runHeld(AnimationState& hero, const Model& model, const std::vector<WeaponAnimationRow>& rows,
             const std::string& name, const std::vector<HeldStep>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        updateHero(hero, model, rows, 0, steps[i].bits, steps[i].dt, nullptr);
        EXPECT_EQ(hero.heldPhase, steps[i].phase) << name << " update " << i;
        EXPECT_EQ(hero.heldTapsLeft, steps[i].tapsLeft) << name << " update " << i;
        EXPECT_EQ(hero.heldLoops, steps[i].loops) << name << " update " << i;
        EXPECT_EQ(hero.heldReleased, steps[i].released) << name << " update " << i;
        EXPECT_EQ(hero.nextState, steps[i].next) << name << " update " << i;
    }
}

TEST_F(HeroUpdate, AHeldHeroBreaksFreeAtTheUpdateItsPressesRunOut)
{
    // Five bites are allowed, so the two presses decide. An update that switches the animation
    // does not count its time: the first row only starts the grab, and the 25 ms of the second
    // pass its 20 ms.
    hero.startHeld(kGrabbed, 5, 2);
    runHeld(hero, model, rows, "presses",
            {
                {U, 10.0f, 0, 2, 0, false, 18},  // a use key already down when grabbed does not count
                {0, 25.0f, 1, 2, 0, false, 18},  // the grab has played
                {U, 5.0f, 1, 1, 0, false, 18},   // a press
                {U, 5.0f, 1, 1, 0, false, 18},   // still held: no press
                {0, 5.0f, 1, 1, 0, false, 18},
                {U, 5.0f, 2, 0, 0, true, 18},    // the last press frees the hero at once
                {0, 5.0f, 2, 0, 0, false, 18},   // letting go plays
                {0, 25.0f, 2, 0, 0, false, 0},
            });
    EXPECT_EQ(hero.animation, index(kLetGo));
    // The last step only set nextState to idle; one more update enters it.
    updateHero(hero, model, rows, 0, 0, 16.0f, nullptr);
    EXPECT_EQ(hero.state, kHeroIdle);
}

TEST_F(HeroUpdate, AHeldHeroIsLetGoWhenTheBitesRunOut)
{
    hero.startHeld(kGrabbed, 2, 9);
    // The bite loops every 20 ms. The 25 ms of the fourth row complete one loop; 20 more make 45,
    // past the second end at 40, which uses up the countdown of 2. heldLoops stays at 1 because
    // the phase changes instead.
    runHeld(hero, model, rows, "bites",
            {
                {0, 25.0f, 0, 9, 0, false, 18}, // switched to the grab
                {0, 25.0f, 1, 9, 0, false, 18}, // the grab has played
                {0, 10.0f, 1, 9, 0, false, 18}, // switched to the bite
                {0, 25.0f, 1, 9, 1, false, 18}, // one bite
                {0, 20.0f, 2, 9, 1, true, 18},  // the second and last bite
            });
    EXPECT_EQ(hero.heldCountdown, 0);
    // Being let go is not yet the end of the state: the animation of phase 2 still has to play.
    EXPECT_FALSE(hero.stateEnded);
}

TEST_F(HeroUpdate, GrabbingADeadHeroChangesNothing)
{
    // Death must come first here, since startHeld changes nothing on a dead hero. The use key then
    // has no presses to count, and the death animation plays.
    hero.startHurt(kHurt, true);
    hero.startHeld(kGrabbed, 2, 2);
    EXPECT_EQ(hero.state, kHeroDead);
    update(U, 16.0f);
    EXPECT_EQ(hero.animation, index(kDying));
}

} // namespace
} // namespace duskward
