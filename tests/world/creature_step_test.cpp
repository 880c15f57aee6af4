// The creature step of the world frame (`Viewer::updateActors`): which creatures are updated, the
// play-log lines of their changes, death and arrival entries, the hero turned to face a creature
// and grabbed by it, the screen shake, the flashlight, the frame step's call, and hostile
// creatures run for 200 frames.
#include "creature_fixture.h"
#include "world_frame_fixture.h"

#include "audio/mixer_state.h"
#include "common/game_random.h"
#include "kit/mixer_fixture.h"
#include "world/creatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace duskward::worldtest {
namespace {

using Lines = std::vector<std::string>;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kFrameMs = 33.33f;

kit::FileActor fileActor(std::int16_t kind, const kit::Point3& place, std::uint16_t startMode = 1)
{
    kit::FileActor actor;
    actor.kind = kind;
    actor.startMode = startMode;
    actor.position = place;
    return actor;
}

class CreatureStep : public WorldFrame {
protected:
    CreatureStep() { seedGameRand(1); }

    // Enters the room with the actors given and model 0 of the level the creature model.
    void enterWith(const std::vector<kit::FileActor>& actors)
    {
        writer.addActors(actors);
        enterRoom();
        viewer.levelModels = {creatureModel(genericAnimations())};
        newMessages();
    }

    LevelActor& actor(std::size_t i) { return viewer.level.actors[i]; }
};

// "actor I kind K model M animation A behaviour B at X,Y,Z way W goal GX,GY"
std::string actorLine(std::size_t index, const LevelActor& a)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "actor %llu kind %d model %d animation %d behaviour %d at %.0f,%.0f,%.0f way -1 goal 0,0",
                  static_cast<unsigned long long>(index), a.kind, a.number, a.anim.animation, a.aiState,
                  static_cast<double>(a.anim.position[0]),
                  static_cast<double>(a.anim.position[1]), static_cast<double>(a.anim.position[2]));
    return text;
}

TEST_F(CreatureStep, TheFirstFrameLogsEveryCreatureAndLaterFramesOnlyTheirChanges)
{
    enterWith({fileActor(0, {0.0f, 700.0f, 0.0f}), fileActor(0, {300.0f, 700.0f, 0.0f}),
               fileActor(-4, {-300.0f, 700.0f, 0.0f})});
    actor(0).range = 10.0f; // waits for the hero
    actor(1).range = 10.0f;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(newMessages(), (Lines{"actor 0 kind 0 model 0 animation 0 behaviour 1 at 0,700,0 way -1 goal 0,0",
                                    "actor 1 kind 0 model 0 animation 0 behaviour 1 at 300,700,0 way -1 goal 0,0",
                                    "actor 2 kind -4 model 0 animation 0 behaviour 1 at -300,700,0 way -1 goal 0,0"}));
    for (int i = 0; i < 5; ++i)
        viewer.updateActors(kFrameMs);
    EXPECT_EQ(newMessages(), Lines{}) << "all three wait for the hero";

    // The hero comes near the second: it stops waiting, rears and chases.
    actor(1).range = 5000.0f;
    viewer.updateActors(kFrameMs); // stops waiting, idle
    viewer.updateActors(kFrameMs); // rears
    EXPECT_EQ(newMessages(), Lines{actorLine(1, actor(1))});
    EXPECT_EQ(actor(1).anim.animation, viewer.levelModels[0].animationIndex(16));

    // A path and a goal show in the line.
    actor(0).path = {4, 7};
    actor(0).pathPosition = 1;
    actor(0).goal = {12.4f, -3.6f, 0.0f};
    actor(0).aiState = 40;
    viewer.updateActors(kFrameMs);
    const Lines lines = newMessages();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "actor 0 kind 0 model 0 animation 0 behaviour 40 at 0,700,0 way 7 goal 12,-4");

    // A change of the creature count logs them all again.
    viewer.level.actors.push_back(actor(0));
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(newMessages().size(), 4u);
}

TEST_F(CreatureStep, ALevelReadAgainLogsEveryCreatureAgain)
{
    enterWith({fileActor(0, {0.0f, 700.0f, 0.0f})});
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(newMessages().size(), 1u);
    viewer.reloadLevel();
    viewer.levelModels = {creatureModel(genericAnimations())};
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(newMessages(), Lines{"actor 0 kind 0 model 0 animation 0 behaviour 1 at 0,700,0 way -1 goal 0,0"});
}

TEST_F(CreatureStep, OnlyActiveLeavingAndDyingCreaturesWithAModelAreUpdated)
{
    enterWith({fileActor(0, {0.0f, 700.0f, 0.0f}), fileActor(0, {100.0f, 700.0f, 0.0f}),
               fileActor(0, {200.0f, 700.0f, 0.0f}), fileActor(0, {300.0f, 700.0f, 0.0f}),
               fileActor(0, {400.0f, 700.0f, 0.0f}), fileActor(16, {500.0f, 700.0f, 0.0f})});
    actor(0).mode = 0;
    actor(1).mode = 3;
    actor(2).number = 1; // the level has one model
    actor(3).number = -1;
    actor(4).mode = 4;
    const std::vector<LevelActor> before = viewer.level.actors;
    viewer.updateActors(kFrameMs);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(actor(i), before[i]) << i;
    EXPECT_EQ(actor(4).mode, 0) << "left play";
    EXPECT_FALSE(actor(4).active);
    EXPECT_EQ(actor(5).anim.animation, 0) << "updated";
    EXPECT_EQ(newMessages().size(), 2u);
}

TEST_F(CreatureStep, DeathEntriesStartOnceAndTheDeadAreSwitchedOffAfterTheirActivityTime)
{
    writer.addScriptEntries({{900, countingScript(0)}, {901, countingScript(4)}});
    enterWith({fileActor(0, {0.0f, 700.0f, 0.0f}), fileActor(0, {100.0f, 700.0f, 0.0f}),
               fileActor(0, {200.0f, 700.0f, 0.0f}), fileActor(0, {300.0f, 700.0f, 0.0f})});
    actor(0).mode = 5;
    actor(0).deathEntry = 900;
    actor(1).mode = 2;
    actor(1).deathEntry = 901;
    actor(1).activityTime = 50.0f;
    actor(2).mode = 2;
    actor(2).activityTime = -1.0f;
    actor(3).deathEntry = 900; // alive: not yet

    viewer.updateActors(kFrameMs);
    viewer.scripts.update(0.0f);
    EXPECT_EQ(count(0), 1);
    EXPECT_EQ(count(4), 1);
    EXPECT_EQ(actor(0).deathEntry, -1);
    EXPECT_EQ(actor(1).deathEntry, -1);
    EXPECT_EQ(actor(3).deathEntry, 900);
    EXPECT_EQ(actor(0).mode, 2) << "no death animation: dead at once";
    EXPECT_TRUE(actor(1).active);
    EXPECT_FLOAT_EQ(actor(1).activityTime, 50.0f - kFrameMs);

    viewer.updateActors(kFrameMs);
    viewer.scripts.update(0.0f);
    EXPECT_EQ(count(0), 1) << "started once";
    EXPECT_FALSE(actor(1).active) << "its time ran out";
    EXPECT_TRUE(actor(2).active) << "no activity time";
    EXPECT_EQ(actor(1).aiState, 1) << "a dead creature does nothing else";
}

TEST_F(CreatureStep, ACreatureAskingForItTurnsTheHeroToFaceIt)
{
    enterWith({fileActor(16, {300.0f, 100.0f, 0.0f})});
    actor(0).faceHero = true;
    viewer.updateActors(kFrameMs);
    EXPECT_FALSE(actor(0).faceHero);
    EXPECT_NEAR(viewer.heroState.heading, -kPi / 2.0f, 1e-5f) << "facing +x";

    viewer.heroIndex = 5; // no hero: nothing turns
    viewer.heroState.heading = 0.5f;
    actor(0).faceHero = true;
    viewer.updateActors(kFrameMs);
    EXPECT_FALSE(actor(0).faceHero);
    EXPECT_EQ(viewer.heroState.heading, 0.5f);
}

TEST_F(CreatureStep, AGrabHoldsAnAttackableHeroAndIsDroppedWhileHeIsHeld)
{
    NpcCaracEntry entry;
    entry.name = "Lurker";
    entry.values[kKindGrabFirst] = 6;
    entry.values[kKindGrabSecond] = 9;
    viewer.actorKinds[3] = entry;
    enterWith({fileActor(16, {0.0f, 700.0f, 0.0f}), fileActor(3, {0.0f, 500.0f, 0.0f})});
    actor(1).grabRequest = 130;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(1).grabRequest, -1);
    EXPECT_EQ(viewer.heroState.state, kHeroHeld);
    EXPECT_EQ(viewer.heroState.nextState, kHeroHeld);
    EXPECT_EQ(viewer.heroState.heldBase, 130);
    EXPECT_EQ(viewer.heroState.heldCountdown, 6);
    EXPECT_EQ(viewer.heroState.heldTapsLeft, 9);
    EXPECT_EQ(viewer.holdingActor, 1);
    const Lines lines = newMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "grabbed by actor kind 3, animations from 130"), lines.end());

    // Two creatures grabbing in one frame: the first holds the hero, the second's grab is dropped.
    viewer.heroState.reset();
    actor(0).grabRequest = 40;
    actor(1).grabRequest = 130;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(1).grabRequest, -1);
    EXPECT_EQ(viewer.heroState.heldBase, 40);
    EXPECT_EQ(viewer.holdingActor, 0);
    viewer.heroState.reset();
    actor(1).grabRequest = 130;
    viewer.updateActors(kFrameMs);
    newMessages();

    // Held already: the second grab is dropped.
    actor(0).grabRequest = 40;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(0).grabRequest, -1);
    EXPECT_EQ(viewer.heroState.heldBase, 130);
    EXPECT_EQ(viewer.holdingActor, 1);

    // A kind without a named row holds for one bite and one press.
    viewer.heroState.reset();
    actor(0).grabRequest = 40;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(viewer.heroState.heldBase, 40);
    EXPECT_EQ(viewer.heroState.heldCountdown, 1);
    EXPECT_EQ(viewer.heroState.heldTapsLeft, 1);
    EXPECT_EQ(viewer.holdingActor, 0);
    EXPECT_EQ(newMessages().back(), "grabbed by actor kind 16, animations from 40");

    // Nor is a dead hero grabbed.
    viewer.heroState.reset();
    viewer.heroState.state = kHeroDead;
    actor(0).grabRequest = 40;
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(viewer.heroState.state, kHeroDead);
    EXPECT_EQ(actor(0).grabRequest, -1);
}

TEST_F(CreatureStep, ArrivalStartsItsEntryOnceAndAShakeRequestShakesTheScreen)
{
    writer.addScriptEntries({{700, countingScript(8)}});
    enterWith({fileActor(20, {0.0f, 700.0f, 0.0f}), fileActor(20, {100.0f, 700.0f, 0.0f})});
    actor(0).arrived = true;
    actor(0).arrivalEntry = 700;
    actor(1).arrived = true; // no entry
    actor(1).shakeRequest = true;
    viewer.updateActors(kFrameMs);
    viewer.scripts.update(0.0f);
    EXPECT_EQ(count(8), 1);
    EXPECT_FALSE(actor(0).arrived);
    EXPECT_EQ(actor(0).arrivalEntry, -1);
    EXPECT_FALSE(actor(1).arrived);
    EXPECT_FALSE(actor(1).shakeRequest);
    EXPECT_EQ(viewer.shake.amplitude, 10);
    EXPECT_EQ(viewer.shake.remainingMs, 25.0f);
}

TEST_F(CreatureStep, TheFlashlightStartlesACreatureOnlyWhileItsBeamLightsIt)
{
    enterWith({fileActor(0, {0.0f, 400.0f, 0.0f}, 2)}); // start mode 2: engaging
    actor(0).anim.heading = kPi;
    viewer.lampLight.place = {0.0f, 100.0f, 100.0f};
    viewer.lampLight.direction = {0.0f, 1.0f, 0.0f};
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(0).aiState, 2) << "the lamp is not lit";

    viewer.lampLight.lit = true;
    viewer.lampLight.direction = {0.0f, -1.0f, 0.0f}; // away from the creature
    viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(0).aiState, 2);

    viewer.lampLight.direction = {0.0f, 1.0f, 0.0f};
    viewer.updateActors(kFrameMs);
    EXPECT_TRUE(actor(0).aiState >= 13 && actor(0).aiState <= 15) << actor(0).aiState;
    EXPECT_EQ(actor(0).variant, 1);
}

TEST_F(CreatureStep, WithoutAHeroCreaturesWaitAndNoneAttacks)
{
    enterWith({fileActor(0, {0.0f, 400.0f, 0.0f}), fileActor(20, {100.0f, 400.0f, 0.0f})});
    viewer.heroIndex = 3;
    actor(1).aiState = 4;
    actor(1).newState = false;
    for (int i = 0; i < 30; ++i)
        viewer.updateActors(kFrameMs);
    EXPECT_EQ(actor(0).aiState, 1);
    EXPECT_TRUE(actor(0).newState) << "waiting: the hero point is far away";
    EXPECT_EQ(actor(1).aiState, 4) << "chasing nobody";
}

TEST_F(CreatureStep, TheFrameStepUpdatesTheCreaturesWithAndWithoutAHero)
{
    enterWith({fileActor(0, {0.0f, 700.0f, 0.0f})});
    viewer.stepFrame(0, kFrameMs);
    Lines lines = newMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), actorLine(0, actor(0))), lines.end());
    viewer.heroIndex = 1;
    actor(0).aiState = 40; // no state: stays
    viewer.stepFrame(0, kFrameMs);
    lines = newMessages();
    EXPECT_NE(std::find(lines.begin(), lines.end(), actorLine(0, actor(0))), lines.end())
        << (lines.empty() ? "" : lines.back());
}

TEST_F(CreatureStep, TheHeroKeepsAwayFromWhereTheCreaturesAreNow)
{
    // Kind 3 has a behaviour of its own and stands where it is put.
    enterWith({fileActor(3, {0.0f, 700.0f, 0.0f})});
    actor(0).anim.position = {0.0f, 200.0f, 0.0f}; // walked up from its start
    actor(0).life = 5;
    for (int i = 0; i < 10; ++i)
        viewer.stepFrame(HeroAction::Forward, 30.0f);
    ASSERT_EQ(viewer.heroState.keepAway.size(), 1u);
    EXPECT_EQ(viewer.heroState.keepAway[0], actor(0).anim.position);
    EXPECT_GT(viewer.heroState.position[1], 140.0f) << "the hero walked";
    EXPECT_LE(viewer.heroState.position[1], 160.01f) << "and stopped 40 short of the creature";
}

// Kind 0's sound 7 is sound 1 of the level's list; the idle asks for it (event 201 with value 7).
// 400 units ahead of the camera on the floor, raised by 100 to the camera's height, it is heard
// at full level on both sides.
TEST_F(CreatureStep, ACreaturesSoundPlaysFromTheLevelsListAtItsPlaceRaisedBy100)
{
    const PausedAudio audio;
    ASSERT_TRUE(audio.isOpen());
    writer.setActorSound(0, 7, 1);
    enterWith({fileActor(0, {0.0f, 400.0f, 0.0f})});
    std::vector<CreatureAnimation> animations = genericAnimations();
    for (CreatureAnimation& animation : animations)
        if (animation.number == 1)
            animation.events = {{5, 201, 7, 0}};
    viewer.levelModels = {creatureModel(animations)};
    actor(0).range = 10.0f; // waits for the hero, idle
    const std::vector<float> samples(44100, 0.5f);
    viewer.levelSounds = {addFloatClip(samples), addFloatClip(samples)};

    const auto playing = [] {
        return std::find_if(mixerState().voices.begin(), mixerState().voices.end(),
                            [](const MixerVoice& voice) { return voice.soundId >= 0; });
    };
    for (int frame = 0; frame < 10 && playing() == mixerState().voices.end(); ++frame)
        viewer.updateActors(kFrameMs);
    const auto voice = playing();
    ASSERT_NE(voice, mixerState().voices.end());
    EXPECT_EQ(voice->soundId, viewer.levelSounds[1]);
    EXPECT_EQ(voice->leftGain, 1.0f);
    EXPECT_EQ(voice->rightGain, 1.0f);
    EXPECT_EQ(voice->rate, 1.0f);
    EXPECT_FALSE(voice->loop);
}

// Creatures nobody would make, run for 200 frames: far and NaN places, kinds out of every table,
// a life of 2^31 - 1, animations whose events ask for unknown things and sounds beyond the
// level's, floors without footstep rows.
TEST_F(CreatureStep, HostileCreaturesRun200FramesWithoutHarm)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kHuge = std::numeric_limits<float>::max();
    NpcCaracEntry strong;
    strong.name = "Colossus";
    strong.values[kKindStartingLife] = 32767;
    strong.values[kKindHitDamage] = 32767;
    strong.values[kKindGrabFirst] = -32768;
    viewer.actorKinds[0] = strong;
    writer.setActorSound(0, 5, 32767);
    writer.setActorSound(0, 6, -32768);
    writer.setActorSound(0, 7, 1);
    enterWith({fileActor(0, {kNaN, 100.0f, 0.0f}), fileActor(0, {1e30f, -1e30f, 1e30f}),
               fileActor(0, {-kHuge, kHuge, -kHuge}), fileActor(99, {0.0f, 150.0f, 0.0f}),
               fileActor(-7, {0.0f, 120.0f, 0.0f}), fileActor(16, {kNaN, kNaN, kNaN}),
               fileActor(0, {0.0f, 160.0f, 0.0f}), fileActor(3, {0.0f, 170.0f, 0.0f}),
               fileActor(0, {std::numeric_limits<float>::infinity(), 0.0f, 0.0f})});
    viewer.levelSounds = {11, 12};
    for (LevelActor& a : viewer.level.actors) {
        a.life = std::numeric_limits<std::int32_t>::max();
        a.anim.floorTag = 70000;
    }
    actor(6).aiState = 2;
    actor(6).range = kNaN;
    actor(4).aiState = std::numeric_limits<std::int32_t>::min();
    actor(3).aiState = std::numeric_limits<std::int32_t>::max();
    actor(3).number = std::numeric_limits<std::int32_t>::max();

    // Every animation strikes, grabs, shakes, hides and sounds off, some of it beyond reason.
    std::vector<CreatureAnimation> animations = genericAnimations();
    animations.push_back({5, 30, 0, 0.0f, {}});
    const std::vector<AnimationEvent> events = {
        {1, 1, 65535, 0},   {2, 2, 65535, 0},   {3, 200, 3, 0},  {4, 200, 100, 0}, {5, 201, 5, 0},
        {6, 201, 7, 0},     {7, 201, 6, 0},     {8, 201, 103, 0}, {9, 201, 65535, 0}, {10, 666, 1, 0},
        {11, 999, 0, 0},    {12, -32768, 9, 0}, {13, 666, 0, 0}, {14, 32767, 65535, 0}, {15, 201, 331, 0},
    };
    for (CreatureAnimation& animation : animations) {
        animation.events = events;
        animation.length = 20;
    }
    viewer.levelModels = {creatureModel(animations)};

    for (int frame = 0; frame < 200; ++frame) {
        viewer.stepFrame(frame % 3 == 0 ? std::uint32_t{HeroAction::Forward} : 0u, frame % 7 == 0 ? 100.0f : 16.0f);
        if (frame == 100)
            actor(0).mode = 5;
    }
    EXPECT_EQ(actor(3).aiState, std::numeric_limits<std::int32_t>::max()) << "no model: never updated";
    for (const LevelActor& a : viewer.level.actors)
        EXPECT_TRUE(a.mode == 0 || a.mode == 1 || a.mode == 2 || a.mode == 5) << a.mode;
    EXPECT_TRUE(viewer.levelLoaded);
}

} // namespace
} // namespace duskward::worldtest
