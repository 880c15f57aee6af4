// The hero's side of a fight: the aim weights and the lock on a target, reloading, single shots,
// the charge, the stream and the automatic weapon, the creatures' blows and the hurt animation by
// direction and kind, being held and bitten, and the sounds and hand swaps of the hero's animation
// events.
#include "creature_fixture.h"
#include "world_frame_fixture.h"

#include "audio/mixer_state.h"
#include "kit/mixer_fixture.h"
#include "kit/wav_writer.h"
#include "world/combat.h"
#include "world/hero_movement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace duskward::worldtest {
namespace {

using Lines = std::vector<std::string>;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t kUse = HeroAction::Use;
// The hero's eye is 145 above his feet, a kind 0 creature's 50 above its feet: a creature
// standing this high has its eye level with his.
constexpr float kLevelWithEye = 95.0f;
// Subtracted from the vertical weight on stairs, with the result held at 0 or more: level aim goes
// from 0.5 to about 0.085, and aim already fully down stays at 0.
constexpr float kStairsOffset = 0.41503906f;

// The tests call the viewer's combat steps directly instead of running whole frames, so a test
// sets the hero's state, the floor flags and the clip itself before each step.
class Combat : public WorldFrame {
protected:
    // Enters the room with weapon 3 in the hero's hand (of `kind`) and the creatures given.
    void enterWith(std::int32_t kind, const std::vector<LevelActor>& actors = {})
    {
        // The room must be entered first, because the level's actors are then replaced by the
        // given ones. The effects list is sized to match the actors, and the last call drops the
        // messages logged on the way in.
        enterRoom(testHero(kind));
        hero().currentVariant = kWeaponVariant;
        viewer.level.actors = actors;
        viewer.actorEffects.assign(actors.size(), ActorEffects{});
        newMessages();
    }

    // These accessors look their element up on each call, so they stay right after a test replaces
    // the actors or the items. A reference kept across such a change would not.
    Hero& hero() { return viewer.heroes[0]; }
    WeaponTableRow& weapon() { return hero().weaponRows[0]; }
    ModelVariant& variant() { return hero().modelVariants[kWeaponVariant]; }
    Inventory& inventory() { return viewer.scripts.progress.inventory; }
    LevelActor& actor(std::size_t i) { return viewer.level.actors[i]; }

    // The hero in the shooting state of a weapon fired while use is held.
    void shooting()
    {
        viewer.heroState.state = kHeroShoot;
        viewer.heroState.stateGates[AnimationState::holdToFire] = true;
    }
    // One frame of `ms` milliseconds with the given action bits; bits of 0 mean that use was let
    // go.
    void fire(std::uint32_t bits, float ms)
    {
        viewer.updateWeaponFire(hero(), &weapon(), variant().weaponKind, bits, ms);
    }

    std::array<float, 4>& weights() { return viewer.heroState.blendWeights; }
};

// A kind 0 creature with life, `ahead` in front of the hero (who stands at the entry facing +y).
LevelActor creatureAhead(float ahead, float sideways = 0.0f, float z = kLevelWithEye, std::int32_t kind = 0)
{
    // At the default height the creature's eye is at 95 + 50 = 145, level with the hero's. A
    // negative `ahead` puts it behind him.
    LevelActor actor = creatureAt(kind, {kEntry[0] + sideways, kEntry[1] + ahead, z});
    actor.life = 100;
    return actor;
}

void expectWeights(const std::array<float, 4>& weights, float v, float h, const std::string& name)
{
    // The four weights blend up-left, up-right, down-right and down-left, in that order, and add
    // up to 1. With v = 0.75 and h = 0.5 they are 0.375, 0.375, 0.125 and 0.125.
    const std::array<float, 4> expected{v * (1 - h), v * h, (1 - v) * h, (1 - v) * (1 - h)};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(weights[i], expected[i], 1e-5f) << name << ", weight " << i;
}

// v runs from 0 for fully down to 1 for fully up, and h from 0 for fully left to 1 for fully
// right; 0.5 is straight ahead.
struct FreeLookCase {
    const char* name;
    float yaw;
    float pitch;
    bool stairs;
    float v;
    float h;
};

TEST_F(Combat, TheFreeLookOffsetGivesTheAimWeightsLoweredOnStairs)
{
    enterWith(1);
    // Yaw counts as 0.5 - yaw * 0.5 / 1.2, held between 0 and 1: 0.6 gives 0.25 and -3 stops at 1.
    // Pitch has a different full range each way, 0.5 up and 0.8 down, so 0.25 up gives 0.75 while
    // 0.4 down gives 0.25.
    const FreeLookCase cases[] = {
        {"straight", 0.0f, 0.0f, false, 0.5f, 0.5f},
        {"full left", 1.2f, 0.0f, false, 0.5f, 0.0f},
        {"beyond the right", -3.0f, 0.0f, false, 0.5f, 1.0f},
        {"a quarter up, doubled", 0.0f, 0.25f, false, 0.75f, 0.5f},
        {"full up", 0.0f, 0.5f, false, 1.0f, 0.5f},
        {"a little up", 0.0f, 0.1f, false, 0.6f, 0.5f},
        {"full down", 0.0f, -0.8f, false, 0.0f, 0.5f},
        {"half down", 0.0f, -0.4f, false, 0.25f, 0.5f},
        {"on stairs", 0.6f, 0.0f, true, 0.5f - kStairsOffset, 0.25f},
        {"on stairs looking down", 0.0f, -0.8f, true, 0.0f, 0.5f},
    };
    for (const FreeLookCase& c : cases) {
        viewer.freeLook.yaw = c.yaw;
        viewer.freeLook.pitch = c.pitch;
        // Only the 0x08 flag lowers the aim; the other rows carry a different flag to show that
        // not just any floor flag does it.
        viewer.heroState.floorFlags = c.stairs ? 0x08 : 0x10;
        viewer.updateAim(nullptr);
        expectWeights(weights(), c.v, c.h, c.name);
        EXPECT_EQ(viewer.aimState, -1) << c.name;
    }
}

TEST_F(Combat, AimingAtACreatureLevelWithTheEyeGivesHalfTheVerticalWeight)
{
    enterWith(1, {creatureAhead(300.0f)});
    weapon().aimsAtTarget = true;
    viewer.heroState.state = kHeroAim;
    viewer.freeLook.yaw = 1.0f; // the target overrides the free look
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, 0);
    expectWeights(weights(), 0.5f, 0.5f, "level and straight ahead");

    viewer.heroState.floorFlags = 0x08;
    viewer.updateAim(&weapon());
    expectWeights(weights(), 0.5f - kStairsOffset, 0.5f, "on stairs");

    // Up by 45 degrees and to the right by the same.
    viewer.heroState.floorFlags = 0;
    // 300 aside and 300 ahead make a level distance of sqrt(2) * 300, about 424, and the
    // creature's eye is raised by the same amount, hence 45 degrees.
    actor(0).anim.position = {300.0f, kEntry[1] + 300.0f, kLevelWithEye + std::sqrt(2.0f) * 300.0f};
    viewer.updateAim(&weapon());
    // The vertical weight comes from the sine of the angle, (0.7071 + 1) / 2 or about 0.854, while
    // the sideways one for the same 45 degrees is (0.5 + 1) / 2 = 0.75.
    const float up = (std::sqrt(0.5f) + 1.0f) * 0.5f;
    expectWeights(weights(), up, (0.5f + 1.0f) * 0.5f, "up and to the right");

    // A weapon that does not aim at its target keeps the free look's weights, but still locks on.
    weapon().aimsAtTarget = false;
    // The yaw of 1.0 set at the start now counts: 0.5 - 0.5 / 1.2 is about 0.083, well to the left
    // although the target stands to the right.
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, 0);
    expectWeights(weights(), 0.5f, 0.5f - 1.0f * 0.5f / 1.2f, "free look");
}

TEST_F(Combat, NoTargetWithoutAWeaponOutsideTheAimingStatesOrWithoutALevel)
{
    enterWith(1, {creatureAhead(300.0f)});
    viewer.heroState.state = kHeroAim;
    // A target is taken first, so that the -1 after the call without a weapon shows it being given
    // up rather than never found. The shooting-while-walking step does the same for the check
    // without a level.
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, 0);
    viewer.updateAim(nullptr);
    EXPECT_EQ(viewer.aimState, -1) << "no weapon";
    viewer.heroState.state = kHeroWalk;
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, -1) << "walking";
    viewer.heroState.state = kHeroShootWalking;
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, 0) << "shooting while walking aims";
    viewer.levelLoaded = false;
    viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, -1) << "no level";
}

TEST_F(Combat, TheLockSoundPlaysOncePerChangeOfTarget)
{
    const PausedAudio audio;
    ASSERT_TRUE(audio.isOpen());
    const std::vector<float> samples(4410, 0.5f);
    const int lock = addFloatClip(samples);
    enterWith(1, {creatureAhead(300.0f), creatureAhead(600.0f)});
    // The lock sound is reached in two steps: entry 7 of the level's event sounds holds 1, and
    // place 1 of the level's sounds holds the clip.
    viewer.levelSounds = {-1, lock};
    viewer.level.eventSounds[7] = 1;
    viewer.heroState.state = kHeroAim;
    // Counts the voices playing the clip, not the calls. The mixer is paused, so earlier voices
    // stay and the count adds up through the test: 1, 2, 3.
    const auto locks = [lock] {
        return std::count_if(mixerState().voices.begin(), mixerState().voices.end(),
                             [lock](const MixerVoice& v) { return v.soundId == lock; });
    };
    for (int i = 0; i < 5; ++i)
        viewer.updateAim(&weapon());
    EXPECT_EQ(locks(), 1) << "the same creature stays the nearest";
    // Switching the nearer creature off leaves the one at 600 as the only candidate, so the target
    // goes from 0 to 1.
    actor(0).mode = kActorOff;
    for (int i = 0; i < 5; ++i)
        viewer.updateAim(&weapon());
    EXPECT_EQ(viewer.aimState, 1);
    EXPECT_EQ(locks(), 2) << "the far one became the target";
    actor(1).mode = kActorOff;
    // This update with no creature active sets the target to none. Without it the viewer would see
    // creature 1 before and after, no change, and no third sound.
    viewer.updateAim(&weapon());
    actor(1).mode = kActorActive;
    viewer.updateAim(&weapon());
    EXPECT_EQ(locks(), 3) << "none, then the same one again: a change";

    // An event sound outside the level's sounds plays nothing.
    stopAllSounds();
    // Index 9 lies beyond the two level sounds and -2 below them. The target changes before both
    // updates, from 1 to 0 and back, so the silence is due to the index and not to an unchanged
    // target.
    viewer.level.eventSounds[7] = 9;
    actor(0).mode = kActorActive;
    viewer.updateAim(&weapon());
    viewer.level.eventSounds[7] = -2;
    actor(0).mode = kActorOff;
    viewer.updateAim(&weapon());
    EXPECT_EQ(locks(), 0);
}

// -1 stands for an entry that does not exist, which differs from an entry holding 0.
struct ReloadCase {
    const char* name;
    std::int32_t clipRounds;
    std::int32_t loaded; // -1: no clip entry
    std::int32_t carried; // -1: no ammunition entry
    bool result;
    std::int32_t loadedAfter;
    std::int32_t carriedAfter; // -1: the entry is gone
};

TEST_F(Combat, AReloadLoadsWhatTheClipLacksFromWhatIsCarried)
{
    // A clip at the lowest integer with room for the highest lacks 2^32 - 1 rounds, which does not
    // fit in 32 bits. The reload has to work out that difference in a wider type or the row with
    // the negative clip fails.
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    enterWith(1);
    // The rounds moved are the smaller of what the clip lacks and what is carried. With 5 of 10
    // loaded and 3 carried the clip gets 8 and the ammunition entry disappears; with 20 carried it
    // gets 10 and 15 remain. When nothing moves the result is false and both sides stay untouched,
    // even an ammunition entry of 0.
    const ReloadCase cases[] = {
        {"3 carried, 5 missing", 10, 5, 3, true, 8, -1},
        {"20 carried, 5 missing", 10, 5, 20, true, 10, 15},
        {"5 carried, 5 missing", 10, 5, 5, true, 10, -1},
        {"no clip entry yet", 6, -1, 4, true, 4, -1},
        {"a full clip", 10, 10, 3, false, 10, 3},
        {"more than full (a save)", 10, 12, 3, false, 12, 3},
        {"a negative clip size", -4, 0, 3, false, 0, 3},
        {"no ammunition", 10, 5, -1, false, 5, -1},
        {"an empty entry of ammunition", 10, 5, 0, false, 5, 0},
        {"a save's negative clip", kMax, kMin, 3, true, kMin + 3, -1},
        {"a save's clip at the top", kMax, kMax, 3, false, kMax, 3},
    };
    for (const ReloadCase& c : cases) {
        weapon().clipRounds = c.clipRounds;
        inventory().clips.clear();
        inventory().items.clear();
        // Without an entry the clip counts as holding 0 rounds, so a clip of 6 takes all 4
        // carried.
        if (c.loaded != -1)
            inventory().clips[kWeapon] = c.loaded;
        // The ammunition stands between two other items, so removing its entry must leave both
        // neighbours and their counts intact.
        if (c.carried >= 0)
            inventory().items = {{7, 1}, {kAmmunitionItem, c.carried}, {8, 2}};
        EXPECT_EQ(viewer.reloadWeapon(kWeaponItem), c.result) << c.name;
        EXPECT_EQ(inventory().loadedRounds(kWeapon), c.loadedAfter) << c.name;
        EXPECT_EQ(inventory().hasItem(kAmmunitionItem) ? inventory().itemCount(kAmmunitionItem) : -1, c.carriedAfter)
            << c.name;
        if (c.carried >= 0)
            EXPECT_TRUE(inventory().hasItem(7) && inventory().itemCount(8) == 2) << c.name << ": the others stay";
    }
    EXPECT_FALSE(viewer.reloadWeapon(kWeaponItem + 9)) << "no weapon of that item";
    // An index beyond the hero list must be refused before the list is read.
    viewer.heroIndex = 5;
    EXPECT_FALSE(viewer.reloadWeapon(kWeaponItem)) << "no hero";
}

TEST_F(Combat, ASingleShotHitsTheNearestTargetAndLogsItsLife)
{
    // The creature 200 behind the hero is the closest of the three but out of his aim, so the shot
    // goes to the one at 300 and not to the one at 600.
    enterWith(1, {creatureAhead(600.0f), creatureAhead(300.0f, 0.0f, kLevelWithEye, 0), creatureAhead(-200.0f)});
    actor(1).life = 50;
    weapon().damage = 10;
    viewer.shotHitsActor(weapon());
    EXPECT_EQ(actor(1).life, 40);
    EXPECT_EQ(actor(1).aiState, 7) << "a creature of kind 0 reacts";
    EXPECT_EQ(actor(0).life, 100);
    EXPECT_EQ(newMessages(), Lines{"shot hits actor 1: its life 40"});

    // None ahead: nothing.
    viewer.level.actors = {creatureAhead(-300.0f)};
    viewer.shotHitsActor(weapon());
    EXPECT_EQ(newMessages(), Lines{});
    EXPECT_EQ(actor(0).life, 100);
}

TEST_F(Combat, AChargeFiresOnlyWhenReleasedAfterMoreThanASecond)
{
    enterWith(5);
    variant().hasSecondModel = true;
    shooting();
    // 100 frames of 10 ms charge for exactly 1000 ms, which does not fire; one more millisecond
    // does. This pins the limit as more than 1000, not at least 1000.
    for (const std::int32_t extra : {0, 1}) {
        inventory().clips[kWeapon] = 4;
        viewer.thrownWeapons.clear();
        for (int i = 0; i < 100; ++i)
            fire(kUse, 10.0f);
        if (extra > 0)
            fire(kUse, static_cast<float>(extra));
        EXPECT_TRUE(viewer.fireState.charging);
        EXPECT_EQ(viewer.fireState.chargeMs, 1000 + extra);
        EXPECT_TRUE(viewer.thrownWeapons.empty()) << "nothing while charging";
        // Cleared just before the release, so the 70 expected afterwards can only come from the
        // shot itself.
        viewer.fireLightCountdown = 0;
        fire(0, 10.0f);
        EXPECT_FALSE(viewer.fireState.charging);
        EXPECT_EQ(viewer.thrownWeapons.size(), extra > 0 ? 1u : 0u) << 1000 + extra << " ms";
        EXPECT_EQ(inventory().loadedRounds(kWeapon), extra > 0 ? 3 : 4);
        EXPECT_EQ(viewer.fireLightCountdown, extra > 0 ? 70 : 0);
    }
    // Twice the speed of a throw, along the hero's facing.
    ASSERT_EQ(viewer.thrownWeapons.size(), 1u);
    EXPECT_NEAR(viewer.thrownWeapons[0].velocity[1], 2.0f, 1e-5f);

    // An empty clip fires nothing, and neither does a charge in another state.
    inventory().clips[kWeapon] = 0;
    // 20 frames of 100 ms are 2000 ms, well past the limit, so the charge time cannot be the
    // reason that nothing is thrown. The one weapon still in the list is from the loop above.
    for (int i = 0; i < 20; ++i)
        fire(kUse, 100.0f);
    fire(0, 10.0f);
    EXPECT_EQ(viewer.thrownWeapons.size(), 1u);
    inventory().clips[kWeapon] = 4;
    // With the hero aiming instead of shooting, the charge does not even start, however long use
    // is held.
    viewer.heroState.state = kHeroAim;
    for (int i = 0; i < 20; ++i)
        fire(kUse, 100.0f);
    EXPECT_FALSE(viewer.fireState.charging);
}

TEST_F(Combat, AStreamReachesTheThreeNearestCreaturesWithinItsRange)
{
    // Five within 400 in a mixed order, one beyond it and one behind the hero.
    enterWith(4, {creatureAhead(350.0f), creatureAhead(150.0f, 30.0f), creatureAhead(500.0f), creatureAhead(250.0f),
                  creatureAhead(-200.0f), creatureAhead(200.0f, -40.0f), creatureAhead(300.0f)});
    // The interval is longer than the first frame of 50 ms, so that frame holds one shot, at 0 ms:
    // 10 damage to each creature reached and one round for all of them together.
    weapon().damage = 10;
    weapon().shotInterval = 100;
    inventory().clips[kWeapon] = 10;
    shooting();
    fire(kUse, 50.0f);
    std::vector<std::int32_t> lives;
    for (const LevelActor& a : viewer.level.actors)
        lives.push_back(a.life);
    // The lives are in list order, not by distance. Creatures 1, 5 and 3 are hit, at about 153,
    // 204 and 250; those at 300 and 350 are within range but come fourth and fifth.
    EXPECT_EQ(lives, (std::vector<std::int32_t>{100, 90, 100, 90, 100, 90, 100}));
    EXPECT_EQ(inventory().loadedRounds(kWeapon), 9);
    ASSERT_EQ(viewer.fireState.shotTargets.size(), 3u);
    EXPECT_NEAR(viewer.fireState.shotTargets[0][1], kEntry[1] + 150.0f, 1e-3f) << "nearest first";
    EXPECT_NEAR(viewer.fireState.shotTargets[0][2], kLevelWithEye + 50.0f, 1e-3f) << "at the eye";
    EXPECT_EQ(viewer.fireLightCountdown, 0) << "a stream shows no fire light";

    // The next frame before the next shot reaches them again but hurts nobody.
    fire(kUse, 40.0f);
    EXPECT_EQ(viewer.fireState.shotTargets.size(), 3u);
    EXPECT_EQ(actor(1).life, 90);
    // Without creatures the list is empty.
    viewer.level.actors.clear();
    fire(kUse, 10.0f);
    EXPECT_TRUE(viewer.fireState.shotTargets.empty());
}

TEST_F(Combat, AnAutomaticWeaponFiresByItsIntervalAndHitsAtItsMuzzle)
{
    // One creature at the muzzle, one far ahead.
    enterWith(0, {creatureAhead(80.0f), creatureAhead(900.0f)});
    // Hits are tested around this point, 50 ahead of the hero. The creature at 80 is close to it,
    // while the one at 900 stays unhurt although it is straight ahead.
    viewer.weaponPoint = {0.0f, kEntry[1] + 50.0f, 145.0f};
    weapon().damage = 2;
    weapon().shotInterval = 100;
    inventory().clips[kWeapon] = 10;
    shooting();
    fire(kUse, 250.0f);
    EXPECT_EQ(inventory().loadedRounds(kWeapon), 7) << "shots at 0, 100 and 200 ms";
    EXPECT_EQ(actor(0).life, 94) << "three shots at once";
    EXPECT_EQ(actor(1).life, 100);
    EXPECT_EQ(viewer.fireLightCountdown, 70);
    // The burst now covers 250 to 500 ms. The shot due at 500 falls on the end of the frame and
    // belongs to the next one, which is why both counters stand at 500.
    fire(kUse, 250.0f);
    EXPECT_EQ(inventory().loadedRounds(kWeapon), 5) << "shots at 300 and 400 ms";
    EXPECT_EQ(viewer.weaponFireState.fireMs, 500);
    EXPECT_EQ(viewer.weaponFireState.shotMs, 500);

    // Letting go ends the burst; the next one starts from rest.
    fire(0, 10.0f);
    EXPECT_FALSE(viewer.weaponFireState.firing);
    EXPECT_EQ(viewer.weaponFireState.fireMs, 0);
    EXPECT_EQ(viewer.weaponFireState.shotMs, 0);

    // An empty clip ends the burst in the middle of a frame.
    inventory().clips[kWeapon] = 2;
    fire(kUse, 250.0f);
    EXPECT_EQ(inventory().loadedRounds(kWeapon), 0);
    EXPECT_EQ(viewer.weaponFireState.fireMs, 0);
    EXPECT_EQ(viewer.weaponFireState.shotMs, 0);
}

struct IntervalCase {
    const char* name;
    std::int32_t roundsPerShot;
    std::int32_t shotInterval;
    std::int32_t roundsLeft;
};

TEST_F(Combat, ShotsCountAtLeastOneRoundAndNeedAnInterval)
{
    enterWith(0);
    // 250 ms at an interval of 100 make three shots. Zero or negative rounds a shot count as one,
    // so 10 - 3 = 7, and two rounds a shot leave 10 - 6 = 4. An interval of zero or less fires
    // nothing, as the time of the next shot would never move forward.
    const IntervalCase cases[] = {
        {"no rounds a shot", 0, 100, 7},
        {"negative rounds a shot", -3, 100, 7},
        {"two rounds a shot", 2, 100, 4},
        {"no interval", 1, 0, 10},
        {"a negative interval", 1, -50, 10},
    };
    shooting();
    for (const IntervalCase& c : cases) {
        weapon().roundsPerShot = c.roundsPerShot;
        weapon().shotInterval = c.shotInterval;
        inventory().clips[kWeapon] = 10;
        // Letting go first ends the burst of the row before, so each row has its first shot at 0
        // ms again.
        fire(0, 10.0f);
        fire(kUse, 250.0f);
        EXPECT_EQ(inventory().loadedRounds(kWeapon), c.roundsLeft) << c.name;
    }
}

TEST_F(Combat, HoursOfFireKeepTheShotsComing)
{
    enterWith(0);
    weapon().shotInterval = 100;
    inventory().clips[kWeapon] = std::numeric_limits<std::int32_t>::max();
    shooting();
    viewer.weaponFireState.firing = true;
    // 2^40 ms is far beyond 32 bits, and a float of that size moves in steps of 131072 ms, so
    // adding 100 to one would be lost. The counters must be kept as 64-bit integers for this frame
    // to fire its one shot.
    viewer.weaponFireState.fireMs = std::int64_t{1} << 40;
    viewer.weaponFireState.shotMs = std::int64_t{1} << 40;
    fire(kUse, 100.0f);
    EXPECT_EQ(inventory().loadedRounds(kWeapon), std::numeric_limits<std::int32_t>::max() - 1);
}

struct HurtCase {
    std::int32_t kind;
    std::array<std::int32_t, 3> animations; // front, side, behind
};

TEST_F(Combat, TheHurtAnimationFollowsTheBlowsDirectionAndTheCreaturesKind)
{
    enterWith(1);
    // Kinds 16, -1 and the lowest integer get 130 from each direction, so a kind must be checked
    // against the table at both ends before it is used as an index.
    const HurtCase cases[] = {
        {2, {17, 23, 19}}, {5, {501, 501, 501}}, {10, {130, 130, 130}}, {0, {14, 14, 14}},
        {16, {130, 130, 130}}, {-1, {130, 130, 130}}, {std::numeric_limits<std::int32_t>::min(), {130, 130, 130}},
    };
    // The hero faces +y: a creature ahead strikes from the front, one behind from behind, one at
    // his side (and one just off the front's cone) from a side.
    struct Place {
        std::size_t row;
        std::array<float, 2> offset;
    };
    // The edge of the front lies between the second place, about 27 degrees off his facing, and
    // the fifth, about 63 degrees off. A striker on the very spot where the hero stands has no
    // direction and counts as the side.
    const Place places[] = {{0, {0.0f, 200.0f}}, {0, {100.0f, 200.0f}}, {1, {200.0f, 0.0f}},
                            {1, {-200.0f, 20.0f}}, {1, {200.0f, 100.0f}}, {2, {0.0f, -200.0f}}, {1, {0.0f, 0.0f}}};
    for (const HurtCase& c : cases) {
        for (const Place& p : places) {
            // The previous blow left the hero hurt and took 1 life, so state, position and life
            // are put back for each pair.
            viewer.heroState.reset();
            viewer.heroState.position = kEntry;
            viewer.scripts.progress.life = 100;
            const LevelActor striker = creatureAt(c.kind, {kEntry[0] + p.offset[0], kEntry[1] + p.offset[1], 0.0f});
            viewer.applyBlow(striker, 1);
            EXPECT_EQ(viewer.heroState.state, kHeroHurt) << c.kind;
            EXPECT_EQ(viewer.heroState.fixedAnimation, c.animations[p.row])
                << "kind " << c.kind << " from " << p.offset[0] << "," << p.offset[1];
            // The table function is asked directly as well, with the place's row as direction: 0
            // front, 1 side, 2 behind.
            EXPECT_EQ(hurtAnimation(p.row, c.kind), c.animations[p.row]);
        }
    }
}

TEST_F(Combat, ABlowToLifeZeroKillsWithTheHurtAnimationAndLogsIt)
{
    enterWith(1);
    viewer.scripts.progress.life = 5;
    // A blow of exactly the life left kills: 5 - 5 = 0.
    viewer.applyBlow(creatureAt(3, {0.0f, 300.0f, 0.0f}), 5);
    EXPECT_EQ(viewer.scripts.progress.life, 0);
    EXPECT_EQ(viewer.heroState.state, kHeroDead);
    EXPECT_EQ(viewer.heroState.fixedAnimation, 16);
    EXPECT_EQ(newMessages(), Lines{"blow of actor kind 3: -5, life 0"});

    // A dead hero takes no further hurt state; the life stays at 0.
    viewer.applyBlow(creatureAt(3, {0.0f, 300.0f, 0.0f}), 20);
    // The log states the strength of the blow, -20, and not the life lost, which is none here.
    EXPECT_EQ(viewer.scripts.progress.life, 0);
    EXPECT_EQ(newMessages(), Lines{"blow of actor kind 3: -20, life 0"});

    viewer.heroState.reset();
    viewer.scripts.progress.life = 100;
    viewer.applyBlow(creatureAt(3, {0.0f, 300.0f, 0.0f}), 20);
    EXPECT_EQ(viewer.heroState.state, kHeroHurt);
    EXPECT_EQ(newMessages(), Lines{"blow of actor kind 3: -20, life 80"});
    // The largest possible blow against a life of 80 must end at 0, not at a negative life.
    viewer.applyBlow(creatureAt(3, {0.0f, 300.0f, 0.0f}), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(viewer.scripts.progress.life, 0);
}

TEST_F(Combat, TheCreatureStepDealsItsBlowsToTheHero)
{
    // A kind-0 creature right in front of the hero, striking with a hit event that reaches him.
    enterWith(1, {creatureAhead(60.0f, 0.0f, 0.0f)});
    // The damage of a blow comes from the row of the creature's kind, here 30 for kind 0; the
    // animation event only says when it strikes.
    NpcCaracEntry entry;
    entry.name = "biter";
    entry.values[kKindHitDamage] = 30;
    viewer.actorKinds[0] = entry;
    std::vector<CreatureAnimation> animations = genericAnimations();
    // Each animation gets the event, so the test does not depend on which one the creature chooses
    // to play.
    for (CreatureAnimation& a : animations)
        a.events = {{5, 1, 200, 0}};
    viewer.levelModels = {creatureModel(animations)};
    actor(0).anim.heading = kPi; // facing the hero
    // Runs at most 20 frames of 33 ms and stops as soon as the life changes, so a second blow
    // cannot spoil the expected 70.
    for (int i = 0; i < 20 && viewer.scripts.progress.life == 100; ++i)
        viewer.updateActors(33.0f);
    EXPECT_EQ(viewer.scripts.progress.life, 70);
    const Lines lines = newMessages();
    // Searches for the line instead of comparing the whole list, because a full creature step may
    // log other lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "blow of actor kind 0: -30, life 70"), lines.end());
    EXPECT_EQ(viewer.heroState.state, kHeroHurt);
}

TEST_F(Combat, BeingHeldBitesEachCycleAndBreakingFreeCostsTheCreature)
{
    enterWith(1, {creatureAhead(60.0f, 0.0f, 0.0f, 3)});
    NpcCaracEntry entry;
    entry.name = "grabber";
    entry.values[kKindBiteDamage] = 7;
    entry.values[kKindBreakFreeCost] = 12;
    viewer.actorKinds[3] = entry;
    viewer.holdingActor = 0;
    actor(0).life = 50;
    actor(0).untargetable = true;

    // Two completed loops bite twice: 2 * 7 = 14, and 100 - 14 = 86.
    viewer.heroState.heldLoops = 2;
    viewer.updateHeroHeld();
    EXPECT_EQ(viewer.scripts.progress.life, 86);
    EXPECT_EQ(newMessages(), Lines{"held, bitten: life 86"});

    // No loops are left, so this step only breaks free. It costs the creature 12 of its 50 life
    // and lets it be targeted again.
    viewer.heroState.heldLoops = 0;
    viewer.heroState.heldReleased = true;
    viewer.updateHeroHeld();
    EXPECT_EQ(actor(0).life, 38);
    EXPECT_FALSE(actor(0).untargetable);
    EXPECT_FALSE(actor(0).newState);
    EXPECT_EQ(newMessages(), Lines{"broke free: actor life 38"});

    // Bitten to death.
    viewer.heroState.state = kHeroHeld;
    viewer.heroState.heldReleased = false;
    // 13 bites of 7 make 91, more than the 86 left, so the life stops at 0 and the hero dies.
    viewer.heroState.heldLoops = 13;
    viewer.updateHeroHeld();
    EXPECT_EQ(viewer.scripts.progress.life, 0);
    EXPECT_EQ(viewer.heroState.state, kHeroDead);
    EXPECT_EQ(newMessages(), Lines{"held, bitten: life 0"});
}

TEST_F(Combat, AHolderWithoutAKindRowNeitherBitesNorLosesLife)
{
    enterWith(1, {creatureAhead(60.0f, 0.0f, 0.0f, 3), creatureAhead(60.0f, 0.0f, 0.0f, 20)});
    NpcCaracEntry entry;
    entry.name = "grabber";
    entry.values[kKindBiteDamage] = -7; // a negative bite is none
    entry.values[kKindBreakFreeCost] = -12;
    viewer.actorKinds[3] = entry;
    actor(0).life = 50;
    actor(1).life = 50;
    // Holder 0 has a row with negative values, which count as none; holder 1 is of kind 20, which
    // has no row; -1 is nobody, and 2 is beyond the two actors.
    for (const std::int32_t holder : {0, 1, -1, 2}) {
        viewer.holdingActor = holder;
        viewer.heroState.heldLoops = 3;
        viewer.heroState.heldReleased = true;
        viewer.updateHeroHeld();
    }
    EXPECT_EQ(viewer.scripts.progress.life, 100);
    EXPECT_EQ(actor(0).life, 50);
    EXPECT_EQ(actor(1).life, 50);
    // Holder 0 gives the first two lines: it bites for nothing and is broken free from. Holder 1
    // gives only the third, because without a row there is no bite to log.
    EXPECT_EQ(newMessages(),
              (Lines{"held, bitten: life 100", "broke free: actor life 50", "broke free: actor life 50"}))
        << "a kind outside the table gives no row; no holder, nothing";
}

TEST_F(Combat, TheHandSwapEventPutsTheSecondHandOnAndTheNextOneTakesItOff)
{
    enterWith(1);
    // The hands are told apart by the end of their names, and an event of value 2 looks for the
    // one called "hand2".
    for (const char* name : {"lefthand/harrowell/hand0", "lefthand/harrowell/hand1", "lefthand/harrowell/hand2"}) {
        ModelVariant hand;
        hand.name = name;
        hero().handVariants.push_back(hand);
    }
    hero().currentHand = 1;
    // Replaces the hero's event list with a single event of kind 102, so each call handles just
    // the value given.
    const auto event = [this](std::uint16_t value) {
        viewer.heroState.events = {{0, 102, value, 0}};
        viewer.onHeroAnimationEvent();
    };
    event(2);
    EXPECT_EQ(hero().currentHand, 2u);
    EXPECT_EQ(viewer.heroEventState, 1);
    // Value 0 takes the second hand off and returns to hand 1, the one worn before. heroEventState
    // is 1 while a swap is on and -1 once it has ended.
    event(0);
    EXPECT_EQ(hero().currentHand, 1u);
    EXPECT_EQ(viewer.heroEventState, -1);
    event(5);
    EXPECT_EQ(hero().currentHand, 1u) << "nothing to take off";

    // Without a "hand2" the hand stays, and comes back as it was.
    hero().handVariants.pop_back();
    event(2);
    EXPECT_EQ(hero().currentHand, 1u);
    EXPECT_EQ(viewer.heroEventState, 1);
    // Changed by hand during the swap, so that the 1 expected next shows the hand being restored
    // from what was remembered and not merely left alone.
    hero().currentHand = 0;
    event(1);
    EXPECT_EQ(hero().currentHand, 1u);
    EXPECT_EQ(viewer.heroEventState, -1);
}

struct EventSoundCase {
    const char* name;
    std::int16_t kind;
    std::uint16_t value;
    std::vector<int> sounds; // indices into the test's clips
};

TEST_F(Combat, TheHerosAnimationEventsPlayFootstepsAndWeaponSounds)
{
    const PausedAudio audio;
    ASSERT_TRUE(audio.isOpen());
    std::vector<int> clips;
    // Each clip gets its own loudness, from 0.1 to 0.8, so no two hold the same samples.
    for (int i = 0; i < 8; ++i) {
        const std::vector<float> samples(4410, 0.1f * static_cast<float>(i + 1));
        clips.push_back(addFloatClip(samples));
    }
    enterWith(1);
    // The level's sounds 0-3 are clips 0-3; the variant's bank holds clips 4-7.
    viewer.levelSounds = {clips[0], clips[1], clips[2], clips[3]};
    // Weapon values from 100 go through the level's event sounds: value 100 uses entry 4, 103
    // entry 5 and 110 entry 9.
    viewer.level.eventSounds[4] = 1;
    viewer.level.eventSounds[5] = 2;
    viewer.level.eventSounds[9] = 40; // beyond the level's sounds
    // A footstep's value selects a column and the floor tag the table row; the column holds a
    // level sound, or -1 for none. Value 3 leads to sound 3, 71 to sound 0, and 72 plays nothing.
    FootstepTable steps;
    steps.column.fill(-1);
    steps.column[3] = 3;
    steps.column[71] = 0;
    viewer.level.footstepTables = {steps};
    viewer.heroState.floorTag = 0;
    for (int i = 4; i < 8; ++i)
        game.write("Sound2/s" + std::to_string(i) + ".wav",
                   kit::pcm16Wav(std::vector<std::int16_t>(441, 9000), 1, 44100));
    viewer.soundCatalogue.banks["weapon\\harrowell\\weapon3."] = {"s4", "s5", "s6", "s7"};
    // Low weapon values go through these indices into the variant's bank. Value 1 uses place 1,
    // which holds 0 and so plays s4. Value 3 uses place 4, which holds 2 and plays s6. Value 2
    // plays that same sound as long as place 2, the firing loop, is -1.
    variant().byteIndices = {-1, 0, -1, -1, 2, -1, -1};
    const EventSoundCase cases[] = {
        {"footstep 3", 100, 3, {0 + 3}},
        {"footstep 71", 100, 71, {0}},
        {"footstep 72", 100, 72, {}},
        {"footstep of no sound", 100, 5, {}},
        {"weapon 100", 101, 100, {1}},
        {"weapon 103", 101, 103, {2}},
        {"weapon 110: beyond the level's sounds", 101, 110, {}},
        {"weapon 1", 101, 1, {4}},
        {"weapon 3", 101, 3, {6}},
        {"weapon 2 without a firing loop", 101, 2, {6}},
        {"weapon 4", 101, 4, {}},
        {"another event", 7, 3, {}},
    };
    for (const EventSoundCase& c : cases) {
        // Silences the row before, so the voices found afterwards belong to this event alone.
        stopAllSounds();
        viewer.heroState.events = {{0, c.kind, c.value, 0}};
        viewer.onHeroAnimationEvent();
        std::vector<int> playing;
        for (const MixerVoice& voice : mixerState().voices)
            if (voice.soundId >= 0)
                playing.push_back(voice.soundId);
        std::vector<int> expected;
        // Numbers below 4 are the level's clips; the others are bank files, whose sound numbers
        // are looked up by file name after the event was handled.
        for (const int s : c.sounds)
            expected.push_back(s < 4 ? clips[static_cast<std::size_t>(s)]
                                     : viewer.soundFiles.at("s" + std::to_string(s)));
        EXPECT_EQ(playing, expected) << c.name;
    }
    // With a firing loop, value 2 plays nothing; nor does a floor without a footstep row.
    variant().byteIndices[2] = 1;
    // There is one footstep row, for tag 0, so tag 4 has none. Both events go into one list below,
    // and neither may start a voice.
    viewer.heroState.floorTag = 4;
    stopAllSounds();
    viewer.heroState.events = {{0, 101, 2, 0}, {0, 100, 3, 0}};
    viewer.onHeroAnimationEvent();
    EXPECT_TRUE(std::none_of(mixerState().voices.begin(), mixerState().voices.end(),
                             [](const MixerVoice& v) { return v.soundId >= 0; }));
}

TEST_F(Combat, ALevelChangeForgetsTheHolderTheTargetAndTheThrownWeapons)
{
    enterWith(2, {creatureAhead(300.0f)});
    variant().hasSecondModel = true;
    viewer.spawnWeaponEffects(variant(), weapon(), 1.0f);
    // The holder and the target are set by hand to a real creature, so the -1 in both after the
    // reload can only come from the level change.
    viewer.holdingActor = 0;
    viewer.aimState = 0;
    viewer.reloadLevel();
    EXPECT_EQ(viewer.holdingActor, -1);
    EXPECT_EQ(viewer.aimState, -1);
    EXPECT_TRUE(viewer.thrownWeapons.empty());
}

} // namespace
} // namespace duskward::worldtest
