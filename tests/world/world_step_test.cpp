// The world frame step: the weapon's state gates, a script's animation of the hero, the hero's
// movement, the walk target, the timed turn, the shot, the reload after death, a view that is not
// ready, the hero's bone matrices and the script texts that the use key closes.
#include "world_frame_fixture.h"

#include "audio/mixer_state.h"
#include "kit/allocation_count.h"
#include "kit/mixer_fixture.h"
#include "kit/script_assembler.h"
#include "kit/wav_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace duskward::worldtest {
namespace {

using Lines = std::vector<std::string>;

constexpr std::uint32_t kForward = HeroAction::Forward;
constexpr std::uint32_t kAimBit = HeroAction::Aim;
constexpr std::uint32_t kUseBit = HeroAction::Use;

// The arguments of the last call of the recording native, and how often it was called.
std::array<std::int32_t, 3> g_shotArguments{};
int g_shotCalls = 0;
constexpr std::uint16_t kRecordingNative = 200;

// A native is a plain function, so it cannot write into a fixture member; what it sees goes into
// the globals above. It returns Continue so that the calling script runs on to its End.
NativeResult recordShot(ScriptContext& context, void*)
{
    g_shotArguments = {context.argument(0), context.argument(1), context.argument(2)};
    ++g_shotCalls;
    return NativeResult::Continue;
}

class WorldStep : public WorldFrame {
protected:
    // The globals outlive a single test, while googletest builds a new fixture object for each
    // one. Clearing them here keeps a call recorded in one test out of the next.
    WorldStep()
    {
        g_shotArguments = {};
        g_shotCalls = 0;
    }

    // A reference into the viewer's own list, so the tests can replace the hero in place with an
    // assignment such as hero() = testHero(2).
    Hero& hero() { return viewer.heroes[0]; }
    Inventory& inventory() { return viewer.scripts.progress.inventory; }
    bool gate(AnimationState::StateGate g) const { return viewer.heroState.stateGates[g]; }
};

// One setup of the hand, the clips and the carried items, with the four gates expected after a
// single frame without input.
struct GateCase {
    const char* name;
    std::uint64_t variant;
    bool weaponRow; // the hero's weapon table holds weapon 3
    std::int32_t kind;
    std::int32_t roundsPerShot;
    std::vector<std::pair<std::int32_t, std::int32_t>> clips; // weapon, rounds
    std::vector<ItemCount> items;
    std::array<bool, 4> gates; // canAim, clipEmpty, canReload, holdToFire
};

// Without a usable weapon all four gates stay false. With one, canAim holds even with nothing to
// fire, and clipEmpty means fewer rounds than a shot takes, with 0 a shot counted as 1: 1 round at
// 2 a shot is empty, 1 round at 0 a shot is not. canReload needs a positive count of the weapon's
// own ammunition, wherever it stands in the item list. holdToFire is set for kinds 0, 4 and 5 and
// clear for 1 and 2.
TEST_F(WorldStep, TheFourGatesFollowTheWeaponInHandItsClipAndItsAmmunition)
{
    enterRoom();
    const GateCase cases[] = {
        {"the empty hand", kEmptyHand, true, 1, 1, {{kWeapon, 5}}, {{kAmmunitionItem, 2}}, {false, false, false, false}},
        {"no variant", 9, true, 1, 1, {{kWeapon, 5}}, {{kAmmunitionItem, 2}}, {false, false, false, false}},
        {"the shared row for no weapon", kWeaponVariant, false, 0, 1, {{kWeapon, 5}}, {}, {false, false, false, false}},
        {"no clip, no ammunition", kWeaponVariant, true, 1, 2, {}, {}, {true, true, false, false}},
        {"a clip of a shot", kWeaponVariant, true, 1, 2, {{kWeapon, 2}}, {}, {true, false, false, false}},
        {"a clip short of a shot", kWeaponVariant, true, 1, 2, {{kWeapon, 1}}, {}, {true, true, false, false}},
        {"no rounds a shot counts as one", kWeaponVariant, true, 1, 0, {{kWeapon, 0}}, {}, {true, true, false, false}},
        {"one round for such a shot", kWeaponVariant, true, 1, 0, {{kWeapon, 1}}, {}, {true, false, false, false}},
        {"another weapon's clip", kWeaponVariant, true, 1, 1, {{kWeapon + 1, 9}}, {}, {true, true, false, false}},
        {"ammunition carried", kWeaponVariant, true, 1, 1, {}, {{7, 1}, {kAmmunitionItem, 3}}, {true, true, true, false}},
        {"an entry of no ammunition", kWeaponVariant, true, 1, 1, {}, {{kAmmunitionItem, 0}}, {true, true, false, false}},
        {"an automatic weapon", kWeaponVariant, true, 0, 1, {{kWeapon, 1}}, {}, {true, false, false, true}},
        {"a stream weapon", kWeaponVariant, true, 4, 1, {{kWeapon, 1}}, {}, {true, false, false, true}},
        {"a charge weapon", kWeaponVariant, true, 5, 1, {{kWeapon, 1}}, {}, {true, false, false, true}},
        {"a thrown weapon", kWeaponVariant, true, 2, 1, {{kWeapon, 1}}, {}, {true, false, false, false}},
    };
    for (const GateCase& c : cases) {
        hero() = testHero(c.kind, c.roundsPerShot);
        hero().currentVariant = c.variant;
        // This case passes kind 0, which sets holdToFire when the row exists. With the rows gone
        // all gates must be false, although the clip still holds 5 rounds.
        if (!c.weaponRow)
            hero().weaponRows.clear();
        inventory().clips.clear();
        for (const auto& [weapon, rounds] : c.clips)
            inventory().clips[weapon] = rounds;
        inventory().items = c.items;
        // The copy is taken after the setup and before the frame. A lookup that inserts a zero for
        // a missing weapon would pass the gate checks but fail this comparison in the cases
        // without a clip.
        const Inventory before = inventory();
        viewer.stepFrame(0, 10.0f);
        EXPECT_EQ(gate(AnimationState::canAim), c.gates[0]) << c.name;
        EXPECT_EQ(gate(AnimationState::clipEmpty), c.gates[1]) << c.name;
        EXPECT_EQ(gate(AnimationState::canReload), c.gates[2]) << c.name;
        EXPECT_EQ(gate(AnimationState::holdToFire), c.gates[3]) << c.name;
        EXPECT_EQ(inventory(), before) << c.name << ": reading the counts makes no entries";
    }
}

// One attempt to shoot. A negative count of rounds stands for a weapon with no clip entry at all,
// which is kept apart from an entry of 0.
struct ShotCase {
    const char* name;
    std::int32_t kind;
    std::int32_t roundsPerShot;
    std::int32_t rounds;
    bool fires;                   // the shot entry starts
    std::int32_t roundsAfter;     // -1: the weapon has no clip entry
    // The fire light: 70 ms from the shot, less the 10 ms of the frame that took it, which the
    // level's entities count down in the same frame.
    std::int32_t fireLightAfter;
    const char* sound;            // the sample of the hero's sound that plays; null for none
};

// A shot with too few rounds still enters the shot state, but it plays the click, lights nothing,
// starts no script and leaves the clip as it was. With 5 rounds at 2 a shot the clip drops to 3,
// and with 1 at 1 a shot it drops to 0 while its entry stays.
TEST_F(WorldStep, AShotNeedsTheRoundsOfAUseAndTakesThemUnlessTheWeaponFiresWhileHeld)
{
    const ShotCase cases[] = {
        {"0 rounds, 2 a shot: the empty click", 1, 2, -1, false, -1, 0, "click"},
        {"1 round, 2 a shot", 1, 2, 1, false, 1, 0, "click"},
        {"1 round, 1 a shot", 1, 1, 1, true, 0, 60, "shot"},
        {"5 rounds, 2 a shot", 1, 2, 5, true, 3, 60, "shot"},
        // The weapon fire step takes the rounds of held fire by its interval (none here); its
        // first frame plays the shot.
        {"held fire keeps its rounds", 0, 1, 1, true, 1, 0, "shot"},
    };
    // The weapon's bank: slot 0 (the shot) plays "shot", slot 3 (the empty click) "click".
    const PausedAudio audio;
    ASSERT_TRUE(audio.isOpen());
    // 441 samples at 44100 a second make a sound of 10 ms.
    const std::vector<std::int16_t> samples(441, 9000);
    for (const char* sample : {"shot", "click"})
        game.write("Sound2/" + std::string(sample) + ".wav", kit::pcm16Wav(samples, 1, 44100));
    // The names stand in the opposite order to the slots that use them, so a lookup that took the
    // slot number for the position in the bank would play the wrong sample.
    viewer.soundCatalogue.banks["weapon\\harrowell\\weapon3."] = {"click", "shot"};
    // The script passes no arguments of its own to the native, so the three recorded values are
    // those the shot entry was started with: the weapon and two zeros.
    writer.addScriptEntries({{700, static_cast<std::int32_t>(writer.addScript(kit::scriptCode([](kit::ScriptAssembler& a) {
                                  a.callNative(kRecordingNative).op(ScriptOpcode::End);
                              })))}});
    enterRoom();
    viewer.scripts.natives[kRecordingNative] = recordShot;
    viewer.scripts.shotEntry = 700;
    for (const ShotCase& c : cases) {
        hero() = testHero(c.kind, c.roundsPerShot);
        hero().currentVariant = kWeaponVariant;
        // Slot 0 holds 1 and slot 3 holds 0, which are positions in the bank {"click", "shot"}:
        // slot 0 leads to "shot" and slot 3 to "click". The entries of -1 name no sample.
        hero().modelVariants[kWeaponVariant].byteIndices = {1, -1, -1, 0, -1, -1, -1};
        // The case before ends in the middle of a shot. The state must start again from idle, or
        // the three frames below would not go through aim to the shot.
        viewer.heroState.reset();
        inventory().clips.clear();
        if (c.rounds >= 0)
            inventory().clips[kWeapon] = c.rounds;
        // A fired case leaves 60 ms on the countdown, which the next case would count down further
        // and then fail with if it expects 0.
        viewer.fireLightCountdown = 0;
        g_shotCalls = 0;
        g_shotArguments = {};
        // Aim (idle to aim), then use (aim to shoot), then the shot state is entered.
        viewer.stepFrame(kAimBit, 10.0f);
        // Use only chooses the shot as the next state; the rounds, the sound and the script wait
        // for the third frame, which enters it. The two assertions below pin that point, so a
        // failure there is one of the states and not of the shot.
        viewer.stepFrame(kAimBit | kUseBit, 10.0f);
        ASSERT_EQ(viewer.heroState.state, kHeroAim) << c.name;
        ASSERT_EQ(viewer.heroState.nextState, kHeroShoot) << c.name;
        viewer.stepFrame(kAimBit | kUseBit, 10.0f);
        ASSERT_TRUE(gate(AnimationState::enteredShot)) << c.name;
        EXPECT_EQ(g_shotCalls, c.fires ? 1 : 0) << c.name;
        if (c.fires) {
            EXPECT_EQ(g_shotArguments, (std::array<std::int32_t, 3>{kWeapon, 0, 0})) << c.name;
        }
        // Uses find and not the subscript, which would create an entry of 0 and hide the
        // difference between an empty clip and no clip.
        const auto clip = inventory().clips.find(kWeapon);
        EXPECT_EQ(clip == inventory().clips.end() ? -1 : clip->second, c.roundsAfter) << c.name;
        EXPECT_EQ(viewer.fireLightCountdown, c.fireLightAfter) << c.name;
        // Collects every voice in use, so the comparison fails for an extra sound as well as for a
        // missing one, such as a click played along with the shot.
        std::vector<std::int32_t> playing;
        for (const MixerVoice& voice : mixerState().voices)
            if (voice.soundId >= 0)
                playing.push_back(voice.soundId);
        EXPECT_EQ(playing, c.sound ? std::vector<std::int32_t>{viewer.soundFiles.at(c.sound)}
                                   : std::vector<std::int32_t>{})
            << c.name;
        // Frees the voices, so that the next case counts only the sounds it starts itself.
        stopAllSounds();
        // The frame after enters no shot.
        viewer.stepFrame(kAimBit | kUseBit, 10.0f);
        EXPECT_FALSE(gate(AnimationState::enteredShot)) << c.name;
        EXPECT_EQ(g_shotCalls, c.fires ? 1 : 0) << c.name;
    }
}

// With an empty clip and ammunition in the inventory, use leads to a reload and not to the empty
// click. The clip takes 6 of the 10 carried rounds, and the 4 left over stay in the inventory.
TEST_F(WorldStep, AReloadThatPlaysToItsEndLoadsTheClip)
{
    enterRoom();
    hero().currentVariant = kWeaponVariant;
    hero().weaponRows[0].clipRounds = 6;
    inventory().items = {{kAmmunitionItem, 10}};
    viewer.stepFrame(kAimBit, 10.0f);
    viewer.stepFrame(kAimBit | kUseBit, 10.0f); // the shot asked for with an empty clip: reload
    // Only aim is held from here on, so no second shot spends the new rounds. The loop stops at
    // the first frame with a loaded clip, or after 20 frames of 10 ms, in which case the count is
    // still 0 and the checks below fail.
    for (int i = 0; i < 20 && inventory().loadedRounds(kWeapon) == 0; ++i)
        viewer.stepFrame(kAimBit, 10.0f);
    EXPECT_EQ(inventory().loadedRounds(kWeapon), 6);
    EXPECT_EQ(inventory().itemCount(kAmmunitionItem), 4);
}

// Both runs use a weapon of kind 2, so what separates them is the variant's second model and not
// the kind. Each costs one round of the 2. The throw leaves the target's 30 life alone in the
// frame of the shot, while the direct hit takes the 10 damage at once and leaves 20.
TEST_F(WorldStep, AShotOfAThrownWeaponThrowsItAndAnyOtherHitsTheNearestTarget)
{
    enterRoom();
    LevelActor target;
    target.mode = kActorActive;
    target.active = true;
    target.life = 30;
    // The target stands along +y, the way the hero walks from the entry in the tests of movement.
    target.anim.position = {0.0f, 400.0f, 0.0f};
    for (const bool thrown : {true, false}) {
        hero() = testHero(2);
        hero().currentVariant = kWeaponVariant;
        hero().modelVariants[kWeaponVariant].hasSecondModel = thrown;
        hero().weaponRows[0].damage = 10;
        // A new copy of the target gives the second run its full 30 life again.
        viewer.level.actors = {target};
        viewer.thrownWeapons.clear();
        viewer.heroState.reset();
        viewer.heroState.position = kEntry;
        inventory().clips[kWeapon] = 2;
        viewer.stepFrame(kAimBit, 10.0f);
        viewer.stepFrame(kAimBit | kUseBit, 10.0f);
        viewer.stepFrame(kAimBit | kUseBit, 10.0f);
        EXPECT_EQ(inventory().loadedRounds(kWeapon), 1) << thrown;
        EXPECT_EQ(viewer.thrownWeapons.size(), thrown ? 1u : 0u) << thrown;
        EXPECT_EQ(viewer.level.actors[0].life, thrown ? 30 : 20) << thrown;
    }
}

// The clip going from 3 to 2 proves that the shot was really fired; without that check, zero calls
// could also mean that the shot state was never reached.
TEST_F(WorldStep, WithoutAShotEntryTheShotStartsNoScript)
{
    enterRoom();
    viewer.scripts.natives[kRecordingNative] = recordShot;
    hero().currentVariant = kWeaponVariant;
    inventory().clips[kWeapon] = 3;
    viewer.stepFrame(kAimBit, 10.0f);
    viewer.stepFrame(kAimBit | kUseBit, 10.0f);
    viewer.stepFrame(kAimBit | kUseBit, 10.0f);
    EXPECT_EQ(g_shotCalls, 0);
    EXPECT_EQ(inventory().clips[kWeapon], 2);
}

// While the script's animation runs, the forward key neither chooses a state nor moves the hero.
// The times add up to 10, 70 and 130 against a length of 100, so the animation is still set after
// the second frame and cleared to -1 by the third.
TEST_F(WorldStep, AScriptAnimationPlaysInsteadOfTheMovementUntilItEnds)
{
    enterRoom();
    viewer.scriptAnimation = kScripted;
    const std::array<float, 3> start = viewer.heroState.position;
    viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(viewer.heroState.animation, hero().model.animationIndex(kScripted));
    EXPECT_EQ(viewer.heroState.nextState, kHeroIdle) << "the movement states wait";
    viewer.stepFrame(kForward, 60.0f);
    EXPECT_EQ(viewer.scriptAnimation, kScripted);
    viewer.stepFrame(kForward, 60.0f); // past its 100 frames
    EXPECT_EQ(viewer.scriptAnimation, -1);
    // The frame that ends the animation does not move the hero either; the movement takes over in
    // the frame after.
    EXPECT_EQ(viewer.heroState.position, start);

    // Then the hero moves again: walk is chosen, then played.
    viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(viewer.heroState.nextState, kHeroWalk);
}

// An animation number without a match must not cost a frame: it is cleared to -1 and the walk is
// chosen in the same step. Of the two long frames that follow, the first switches to the walk and
// only the second moves, so the way covered is that of 100 ms and not of 200.
TEST_F(WorldStep, AScriptAnimationTheModelLacksIsDroppedAndTheHeroMovesInTheSameFrame)
{
    enterRoom();
    viewer.scriptAnimation = 77;
    viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(viewer.scriptAnimation, -1);
    EXPECT_EQ(viewer.heroState.nextState, kHeroWalk);
    viewer.stepFrame(kForward, 100.0f);
    viewer.stepFrame(kForward, 100.0f);
    EXPECT_NEAR(viewer.heroState.position[1], kEntry[1] + 100.0f * kWalkUnitsPerMs, 1e-3f);
}

// Two frames are needed before the hold, one to choose the walk and one to switch to it. The held
// frame then asks for both a step and a turn, and only the animation time may change, by the full
// 50.
TEST_F(WorldStep, AHeroHeldInPlaceAnimatesWithoutMoving)
{
    enterRoom();
    viewer.stepFrame(kForward, 10.0f);
    viewer.stepFrame(kForward, 10.0f);
    ASSERT_EQ(viewer.heroState.animation, hero().model.animationIndex(kWalk));
    const std::array<float, 3> place = viewer.heroState.position;
    const float heading = viewer.heroState.heading;
    const float time = viewer.heroState.time;
    viewer.holdPosition = true;
    viewer.stepFrame(kForward | HeroAction::TurnLeft, 50.0f);
    EXPECT_EQ(viewer.heroState.position, place);
    EXPECT_EQ(viewer.heroState.heading, heading);
    EXPECT_FLOAT_EQ(viewer.heroState.time, time + 50.0f);
}

// The two halves oppose the player's input to the script's: first forward is pressed while the
// script gives nothing, then the other way round. A step that mixed both inputs would fail the
// first half.
TEST_F(WorldStep, UnderScriptControlTheScriptsInputMovesTheHero)
{
    enterRoom();
    viewer.scriptControl = true;
    viewer.forcedInput = 0;
    viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(viewer.heroState.nextState, kHeroIdle);
    viewer.forcedInput = kForward;
    viewer.stepFrame(0, 10.0f);
    EXPECT_EQ(viewer.heroState.nextState, kHeroWalk);
}

// A creature counts only when its mode is not 0 and it has life left, so of the three just the
// first is listed at the start.
TEST_F(WorldStep, TheHeroKeepsAwayFromEveryLivingCreatureAboutRefilledEachFrame)
{
    std::vector<kit::FileActor> actors(3);
    actors[0].position = {100.0f, 0.0f, 0.0f};
    actors[1].position = {200.0f, 0.0f, 0.0f};
    actors[2].position = {300.0f, 0.0f, 0.0f};
    writer.addActors(actors);
    enterRoom();
    auto& creatures = viewer.level.actors;
    creatures[0].mode = 1;
    creatures[0].life = 5;
    creatures[1].mode = 1;
    creatures[1].life = 0; // dead
    creatures[2].mode = 0; // off
    creatures[2].life = 5;
    // Three equal frames show that the list is emptied before it is filled; if it were only added
    // to, it would hold three entries by the last of them.
    for (int i = 0; i < 3; ++i) {
        viewer.stepFrame(0, 10.0f);
        EXPECT_EQ(viewer.heroState.keepAway, (std::vector<std::array<float, 3>>{{100.0f, 0.0f, 0.0f}}));
    }
    // Switching the third creature on adds its place behind the first, in the order of the level's
    // actors, and the dead one between them is still left out.
    creatures[2].mode = 1;
    viewer.stepFrame(0, 10.0f);
    EXPECT_EQ(viewer.heroState.keepAway,
              (std::vector<std::array<float, 3>>{{100.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 0.0f}}));
}

// The target is cleared once the hero's y has reached the waypoint at 300, not on the way there.
// The first frame only chooses the walk, so the target must still be set after it.
TEST_F(WorldStep, AWalkTargetEndsWhenTheHeroHasPassedIt)
{
    std::vector<kit::FileWaypoint> points(1);
    points[0].position = {0.0f, 300.0f, 0.0f};
    writer.addWaypoints(points);
    enterRoom();
    viewer.rememberedPlace = kEntry;
    viewer.targetPoint = 0;
    viewer.stepFrame(kForward, 100.0f);
    EXPECT_EQ(viewer.targetPoint, 0);
    for (int i = 0; i < 12 && viewer.targetPoint == 0; ++i)
        viewer.stepFrame(kForward, 100.0f);
    EXPECT_EQ(viewer.targetPoint, -1);
    EXPECT_GE(viewer.heroState.position[1], 300.0f);

    // The level has one waypoint, so 0 is the only valid index. One past the end, far past it and
    // negative must all be cleared within one frame, even with the hero standing still.
    for (const std::int32_t outside : {1, 5, -7}) {
        viewer.targetPoint = outside;
        viewer.stepFrame(0, 10.0f);
        EXPECT_EQ(viewer.targetPoint, -1) << outside;
    }
}

// The plain difference from 3.0 to -3.0 is -6.0, nearly a full circle. Taken to the nearest turn
// it is -6.0 + 6.2832 = 0.2832, so the hero turns on past pi instead of going back through 0.
TEST_F(WorldStep, ATimedTurnAcrossTheWrapTakesTheShortWayAndEndsOnTheTarget)
{
    // Seen from the entry, this point lies in the direction -3.0.
    std::vector<kit::FileWaypoint> points(1);
    // A heading h looks along (-sin h, cos h), so 0 faces +y and a positive turn leads toward -x.
    // The point is laid out 100 units from the entry by that rule.
    points[0].position = {kEntry[0] - 100.0f * std::sin(-3.0f), kEntry[1] + 100.0f * std::cos(-3.0f), 0.0f};
    writer.addWaypoints(points);
    enterRoom();
    viewer.heroState.heading = 3.0f;
    viewer.turnHeroToward(0, 500.0f, false);
    const float change = std::remainder(-3.0f - 3.0f, 2.0f * std::numbers::pi_v<float>);
    ASSERT_NEAR(change, 0.2832f, 1e-3f);
    // Each frame is 100 of the 500 ms, a fifth of the turn: after the first the heading is about
    // 3.0566, after the fourth about 3.2265. It is not wrapped back below pi on the way.
    for (int frame = 1; frame < 5; ++frame) {
        viewer.stepFrame(0, 100.0f);
        EXPECT_NEAR(viewer.heroState.heading, 3.0f + change * static_cast<float>(frame) / 5.0f, 1e-5f) << frame;
        EXPECT_TRUE(viewer.turn.active);
    }
    viewer.stepFrame(0, 100.0f);
    EXPECT_FALSE(viewer.turn.active);
    // An exact comparison, since the last frame must set the target heading itself and not a sum
    // with rounding error. That target is about 3.2832, the same direction as -3.0 but a turn
    // higher.
    EXPECT_EQ(viewer.heroState.heading, viewer.turn.targetHeading);
    EXPECT_NEAR(viewer.heroState.heading, 3.0f + change, 1e-6f);
}

struct DeathCase {
    float deadTime; // after the frame
    bool reloaded;
};

// The limit is inclusive: at 2999 ms the hero stays dead where he fell, at 3000 the level is
// loaded again and he stands at the entry with 100 life. Object and creature both have a progress
// slot, yet only the hidden object keeps its state; the creature goes back to its start mode.
TEST_F(WorldStep, ADeadHeroComesBackAtTheStartAfterThreeSeconds)
{
    kit::FileObject object;
    object.flags = 0x3; // shown, kept in progress slot 4
    object.progressSlot = 4;
    object.model = -1;
    writer.addObjects({object});
    kit::FileActor actor;
    actor.startMode = 1;
    actor.progressSlot = 6;
    writer.addActors({actor});
    enterRoom();

    for (const DeathCase c : {DeathCase{2999.0f, false}, DeathCase{3000.0f, true}}) {
        viewer.level.objects[0].shown = false;
        viewer.level.actors[0].mode = 2;
        viewer.scripts.progress.life = 0;
        viewer.heroState.position = {50.0f, 400.0f, 0.0f};
        // State and next state are both set, so the frame makes no transition of its own and only
        // the time of death can change anything.
        viewer.heroState.state = viewer.heroState.nextState = kHeroDead;
        viewer.heroState.deathDone = true;
        // Takes off the 10 ms that the frame below adds: 2989 becomes 2999 and 2990 becomes 3000.
        viewer.heroState.deadTime = c.deadTime - 10.0f;
        viewer.stepFrame(0, 10.0f);
        if (!c.reloaded) {
            EXPECT_EQ(viewer.heroState.state, kHeroDead);
            EXPECT_FLOAT_EQ(viewer.heroState.deadTime, c.deadTime);
            EXPECT_EQ(viewer.scripts.progress.life, 0);
            EXPECT_EQ(viewer.heroState.position[1], 400.0f);
            continue;
        }
        EXPECT_EQ(viewer.heroState.state, kHeroIdle);
        EXPECT_EQ(viewer.heroState.deadTime, 0.0f);
        EXPECT_EQ(viewer.scripts.progress.life, 100);
        EXPECT_EQ(viewer.heroState.position, kEntry);
        EXPECT_TRUE(viewer.heroPlaced);
        EXPECT_EQ(viewer.currentLevelNumber(), 1);
        EXPECT_FALSE(viewer.level.objects[0].shown) << "objects keep their state";
        EXPECT_EQ(viewer.level.actors[0].mode, 1) << "creatures are as the level file has them";
        // The matrices are there after the same frame, so a reload leaves no frame with an unposed
        // hero.
        EXPECT_EQ(viewer.heroBoneMatrices.size(), kHeroBones);
    }
}

// Without a ready view, zones, timers and the glint still run, while the hero is neither moved nor
// posed, even with forward held.
TEST_F(WorldStep, WithoutAReadyViewTheWorldAndScriptsGoOnButTheHeroStays)
{
    // A single zone without planes has no side to be outside of, so the hero is in it from the
    // start. Its enter script must run once over the six frames, not once in each.
    geometry.zones = {{}};
    kit::FileZoneRow zone;
    zone.enterScript = countingScript(8);
    writer.addZoneRows({zone});
    writer.addScriptEntries({{900, countingScript(0)}});
    enterRoom();
    viewer.cameraViewReady = false;
    // The timer has 50 ms and starts entry 900. Six frames of 10 ms carry it past its end, and the
    // count of 1 shows that it does not start the entry again afterwards.
    viewer.scripts.progress.timers[9] = {50, 900};
    // Drops the messages that entering the room has left, so the comparison below sees only those
    // of the six frames.
    newMessages();
    viewer.glintTime = 0.0f;
    for (int i = 0; i < 6; ++i)
        viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(count(0), 1) << "the timer ran out and started its entry";
    EXPECT_EQ(count(8), 1);
    EXPECT_EQ(newMessages(), Lines{"zone 0 in"});
    EXPECT_FLOAT_EQ(viewer.glintTime, 60.0f);
    EXPECT_EQ(viewer.heroState.position, kEntry);
    EXPECT_EQ(viewer.heroState.nextState, kHeroIdle);
    EXPECT_TRUE(viewer.heroBoneMatrices.empty());
}

// The test hero is at index 0, so index 1 selects no hero. The whole animation state is compared,
// which also covers time and heading and not just the position.
TEST_F(WorldStep, WithoutAHeroAFrameMovesNoHero)
{
    enterRoom();
    viewer.heroIndex = 1;
    const AnimationState before = viewer.heroState;
    viewer.stepFrame(kForward, 50.0f);
    viewer.stepFrame(kForward, 50.0f);
    EXPECT_EQ(viewer.heroState, before);
    EXPECT_TRUE(viewer.heroBoneMatrices.empty());
}

TEST_F(WorldStep, TheHeroWalksOnTheFloorAndIsPosedEveryFrame)
{
    enterRoom();
    viewer.stepFrame(kForward, 10.0f); // idle: walk chosen
    viewer.stepFrame(kForward, 10.0f); // the switch to the walk
    viewer.stepFrame(kForward, 100.0f);
    EXPECT_NEAR(viewer.heroState.position[1], kEntry[1] + 100.0f * kWalkUnitsPerMs, 1e-3f);
    EXPECT_EQ(viewer.heroState.position[2], 0.0f);
    // The size is asserted first because the check below reads matrix 2. Element 14 is the height
    // in a matrix stored by columns: 0 for bone 0, 50 for bone 1 and 100 for bone 2.
    ASSERT_EQ(viewer.heroBoneMatrices.size(), kHeroBones);
    // Each bone stands 50 above its parent.
    EXPECT_FLOAT_EQ(viewer.heroBoneMatrices[2][14], 100.0f);
}

TEST_F(WorldStep, AfterTheFlashlightTheStepEffectsFollowTheHerosPlace)
{
    enterRoom();
    viewer.stepFrame(kForward, 10.0f);
    viewer.stepFrame(kForward, 10.0f);
    viewer.stepFrame(kForward, 100.0f);
    // If the hero had not moved, the old place and the new one would be equal and the next check
    // would prove nothing.
    ASSERT_GT(viewer.heroState.position[1], kEntry[1]);
    EXPECT_EQ(viewer.lastHeroPlace, viewer.heroState.position);
}

TEST_F(WorldStep, AChangeOfTheHerosAnimationRefreshesTheWindowTitle)
{
    enterRoom();
    // Lets the first idle animation settle, so that its start is not taken for the change under
    // test.
    for (int i = 0; i < 3; ++i)
        viewer.stepFrame(0, 10.0f);
    // A missing native that the world update has already counted: only the hero can ask for the
    // title now.
    viewer.scripts.missingNatives = {5};
    // The count matches the one missing native, so the world update finds nothing new to report
    // and leaves the title alone.
    viewer.titleNativeCount = 1;
    viewer.stepFrame(0, 10.0f);
    EXPECT_EQ(viewer.windowTitleCount, 0u) << "standing still changes nothing";
    viewer.stepFrame(kForward, 10.0f);
    // The first forward frame only chooses the walk; the animation changes in this second one, and
    // that single change must refresh the title exactly once.
    viewer.stepFrame(kForward, 10.0f);
    EXPECT_EQ(viewer.heroState.state, kHeroWalk);
    EXPECT_EQ(viewer.windowTitleCount, 1u);
}

// Buffers that are reused between frames may grow during the first ten frames. After that, a walk
// past 20 planes with trigger rows and 8 zones must get by with the memory it already has.
TEST_F(WorldStep, AWalkingFrameAllocatesNothingOnceWarm)
{
    geometry.planes.resize(20);
    for (std::size_t i = 0; i < geometry.planes.size(); ++i)
        geometry.planes[i].plane = plane(1.0f, 0.0f, 0.0f, 1000.0f + 10.0f * static_cast<float>(i));
    for (int i = 0; i < 8; ++i)
        geometry.zones.push_back({plane(-1.0f, 0.0f, 0.0f, 2000.0f + 10.0f * static_cast<float>(i))});
    writer.addZoneRows(std::vector<kit::FileZoneRow>(8));
    writer.addTriggerRows(std::vector<kit::FileTriggerRow>(20));
    enterRoom();
    for (int i = 0; i < 10; ++i)
        viewer.stepFrame(kForward, 16.0f);
    std::size_t allocations = 0;
    {
        kit::AllocationCount counter;
        for (int i = 0; i < 20; ++i)
            viewer.stepFrame(kForward, 16.0f);
        // Read while the counter still exists and before the test macros run, so that their own
        // allocations cannot enter the figure.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    // Makes sure the measured frames were real walking; a hero who stood still could also pass
    // with zero allocations.
    EXPECT_GT(viewer.heroState.position[1], kEntry[1] + 100.0f);
}

// The full frame draws the hero first, then the object, the creature, the scene character and the
// thrown weapon, and at the end the examined object and the received item. The models are told
// apart by address, so the containers that hold them must not be changed once the expected lists
// are built.
TEST_F(WorldStep, TheFrameDrawsEveryCollectorInItsOrderAndTheReducedFrameTheLevelsThingsOnly)
{
    enterRoom();
    // Level models: the drawn object's, the creature's, the scene character's and the examined
    // object's. The creature stands far off and, without animations, stays there.
    viewer.levelModels.assign(4, clipModel({}));
    LevelObject drawn;
    drawn.model = 0;
    drawn.flags = 0x6;
    drawn.shown = true;
    LevelObject examined;
    examined.model = 3;
    viewer.level.objects = {drawn, examined};
    LevelActor creature;
    creature.number = 1;
    creature.mode = kActorActive;
    creature.active = true;
    creature.anim.position = {0.0f, 3000.0f, 0.0f};
    viewer.level.actors = {creature};
    SceneCharacter character;
    character.model = 2;
    viewer.level.sceneCharacters = {character};
    hero().modelVariants[kWeaponVariant].secondModel = clipModel({});
    hero().modelVariants[kWeaponVariant].hasSecondModel = true;
    ThrownWeapon lying;
    // This points into the hero's own table of variants, so the hero must not be replaced while
    // the weapon lies there.
    lying.variant = &hero().modelVariants[kWeaponVariant];
    lying.state = kThrownLanded;
    viewer.thrownWeapons = {lying};
    viewer.examinedObject = 1;
    ModelSlot& received = viewer.modelSlots[kReceivedItemSlot];
    received.model.points.resize(1);
    received.loaded = true;
    viewer.receivedItemShown = true;

    const auto drawnModels = [this] {
        std::vector<const Model*> models;
        for (const SceneDrawItem& item : viewer.sceneDrawList.used())
            models.push_back(item.model);
        return models;
    };
    const std::vector<const Model*> levelThings{&viewer.levelModels[0], &viewer.levelModels[1],
                                                &viewer.levelModels[2],
                                                &hero().modelVariants[kWeaponVariant].secondModel};
    viewer.stepFrame(0, 10.0f);
    std::vector<const Model*> expected{&hero().model};
    expected.insert(expected.end(), levelThings.begin(), levelThings.end());
    expected.push_back(&viewer.levelModels[3]);
    expected.push_back(&received.model);
    EXPECT_EQ(drawnModels(), expected);

    // Without a placed hero: the level's objects, creatures, scene characters and thrown weapons.
    viewer.heroPlaced = false;
    viewer.stepFrame(0, 10.0f);
    EXPECT_EQ(drawnModels(), levelThings);
}

// The texts on screen before one call, and what must be left of them after it.
struct TextCase {
    const char* name;
    bool question;
    bool message;
    const char* itemTaken;
    bool taken;
    std::int32_t answer; // of the question afterwards
    bool messageAfter;
    const char* itemTakenAfter;
};

// One call closes one text, in the order question, message, item taken. With all three up, the
// question gets the chosen index 2 as its answer, and the message and the item text stay for later
// calls.
TEST(AdvanceScriptText, ClosesTheTextOnScreenOrAnswersFalseWhenNothingIsUp)
{
    const TextCase cases[] = {
        {"nothing up", false, false, "", false, -1, false, ""},
        {"a question", true, false, "", true, 2, false, ""},
        {"a message", false, true, "", true, -1, false, ""},
        {"an item taken", false, false, "a key", true, -1, false, ""},
        {"a question over a message", true, true, "a key", true, 2, true, "a key"},
        {"a message over an item", false, true, "a key", true, -1, false, "a key"},
    };
    for (const TextCase& c : cases) {
        // A new viewer for each case, so the answer starts at -1 and a change can only come from
        // this call. The choice is set to 2 in every case, to show that it is not taken as an
        // answer when no question is up.
        Viewer viewer;
        viewer.choiceIndex = 2;
        if (c.question) {
            viewer.scripts.question.choices = {"a", "b", "c"};
            viewer.scripts.question.active = true;
        }
        viewer.scripts.message.pending = c.message;
        viewer.itemTakenText = c.itemTaken;
        EXPECT_EQ(viewer.advanceScriptText(), c.taken) << c.name;
        EXPECT_EQ(viewer.scripts.question.answer, c.answer) << c.name;
        EXPECT_EQ(viewer.scripts.message.pending, c.messageAfter) << c.name;
        EXPECT_EQ(viewer.itemTakenText, c.itemTakenAfter) << c.name;
    }
}

} // namespace
} // namespace duskward::worldtest

namespace duskward::worldtest {
namespace {

constexpr std::uint16_t kLevelAgainNative = 201;

// The fixture does not clear this counter, so the test that uses it sets it to 0 itself.
int g_levelRequests = 0;

// Reaches the script player through the user pointer and requests level 1, the level already
// running, so that the level is entered again from itself.
NativeResult askForLevelOne(ScriptContext&, void* user)
{
    ScriptPlayer::fromNativeUser(user).levelRequest = 1;
    ++g_levelRequests;
    return NativeResult::Continue;
}

// Places that are not numbers or lie far beyond any floor, a path without length, and scripts
// that ask for their own level every frame: 200 frames run without fault.
TEST_F(WorldStep, AHostileRoomRunsTwoHundredFrames)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kHuge = std::numeric_limits<float>::max();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The ordinary entry is removed, which leaves only places with broken coordinates for the hero
    // to be put at.
    room.entries.clear();
    const std::array<std::array<float, 3>, 4> places{{{kNan, 0.0f, 0.0f}, {kHuge, -kHuge, 1e30f},
                                                      {0.0f, kInfinity, 0.0f}, {-1e30f, 1e30f, -kHuge}}};
    for (const auto& place : places) {
        kit::FileEntryPoint entry;
        entry.position = place;
        entry.heading = kNan;
        entry.defaultTag = 100;
        room.entries.push_back(entry);
    }
    std::vector<kit::FileWaypoint> waypoints;
    for (const auto& place : places) {
        kit::FileWaypoint point;
        point.position = place;
        point.heading = kHuge;
        waypoints.push_back(point);
    }
    writer.addWaypoints(waypoints);

    const std::int32_t again = static_cast<std::int32_t>(writer.addScript(kit::scriptCode(
        [](kit::ScriptAssembler& a) { a.callNative(kLevelAgainNative).op(ScriptOpcode::End); })));
    // The same script serves the level, the triggers and the zones, so whichever of them fires
    // asks for the level again.
    writer.setScripts(again, again, again);
    geometry.planes.resize(3);
    geometry.planes[0].plane = plane(kNan, 1.0f, 0.0f, 0.0f);
    geometry.planes[1].plane = plane(0.0f, 1.0f, 0.0f, kHuge);
    geometry.planes[2].plane = plane(0.0f, -1.0f, 0.0f, -150.0f);
    geometry.zones = {{plane(kNan, kNan, kNan, kNan)}, {plane(1.0f, 0.0f, 0.0f, -kHuge)}, {plane(0, 1, 0, kInfinity)}};
    kit::FileTriggerRow trigger;
    trigger.enterScript = trigger.leaveScript = again;
    writer.addTriggerRows({trigger, trigger, trigger});
    kit::FileZoneRow zone;
    zone.enterScript = zone.leaveScript = zone.actionScript = again;
    zone.flags = 2;
    writer.addZoneRows({zone, zone, zone});
    // This test writes the room itself and then calls the free function, which needs its namespace
    // because the fixture's member of the same name would hide it.
    writeRoom(game, room);
    g_levelRequests = 0;
    viewer.scripts.natives[kLevelAgainNative] = askForLevelOne;
    worldtest::enterRoom(viewer, game.path().string(), testHero());

    const std::uint32_t inputs[] = {HeroAction::Forward, HeroAction::Forward | HeroAction::TurnLeft, HeroAction::Back,
                                    HeroAction::Aim | HeroAction::Use, 0};
    for (int frame = 0; frame < 200; ++frame) {
        // The values run from -1 to 3 here and from -1 to 1 for the camera. The periods of 3, 4,
        // 5, 7, 11 and 13 frames shift against each other, so the requests, frame times, paths and
        // zone actions meet in changing combinations.
        viewer.scripts.heroPlacement = frame % 5 - 1;
        viewer.scripts.cameraRequest = frame % 3 - 1;
        if (frame % 7 == 0) {
            viewer.walkPathActive = true;
            // The level has waypoints 0 to 3, but the indices run to 4, one past the end: frame 14
            // gives a path from 4 to 0. The value after the two inputs is 0 on even frames and not
            // a number on odd ones.
            viewer.walkPath = {frame % 5, (frame + 1) % 5, kIdle, kWalk, 99, HeldInput::Forward, HeldInput::Back,
                               frame % 2 == 0 ? 0.0f : kNan, kHuge};
        }
        // Comes after the start of a path and so wins when both fall together, as in frames 0, 77
        // and 154.
        if (frame % 11 == 0)
            viewer.walkPathActive = false;
        viewer.heldInputSnapshot = frame % 2 == 0 ? HeldInput::Forward : HeldInput::Back;
        viewer.stepFrame(inputs[frame % 5], frame % 4 == 0 ? 100.0f : 16.0f);
        if (frame % 13 == 0)
            viewer.tryZoneAction();
        const auto& place = viewer.heroState.position;
        // An assertion and not an expectation, because a position that is not a number would spoil
        // the frames after it. Very large coordinates are allowed.
        ASSERT_FALSE(std::isnan(place[0]) || std::isnan(place[1]) || std::isnan(place[2])) << frame;
    }
    EXPECT_EQ(viewer.currentLevelNumber(), 1);
    EXPECT_EQ(viewer.startEntryId, 1) << "the level was entered again from itself";
    // Leaves room for up to ten of the 200 frames to pass without a request.
    EXPECT_GE(g_levelRequests, 190) << "the enter script asks again in every frame";
}

} // namespace
} // namespace duskward::worldtest
