// The level's things each frame: the scripts' world commands, the level's emitters, animated
// lights and ambient effect, the fire effects and lights of the hero's weapon, moving objects and
// their parts, scene characters, the creatures' effects, and a hostile level that runs 200 frames.
#include "world_frame_fixture.h"

#include "kit/effect_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>

namespace duskward::worldtest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A carried owner travels this far per frame of a clip of speed 10.
constexpr float kTravelPerMs = 10.0f * 0.030003f;

// An effect whose particles stand where they start and live long: every started particle is
// still alive when counted.
kit::FileEffect standingEffect(std::int32_t particles, std::int32_t period, std::int32_t emissionMs)
{
    // While it emits, the effect starts one particle per period: a period of 5 gives 4 particles
    // in a frame of 20 ms, as long as the pool has room.
    kit::FileEffect effect;
    effect.particleCount = particles;
    // Far longer than the tests that count particles run, so no place in the pool is used twice
    // and the count can only grow.
    effect.particleLife = 100000;
    effect.emissionPeriod = period;
    effect.emissionDuration = emissionMs;
    return effect;
}

// A property animation of `length` ms whose only key, at 0, shows (or hides) its target.
kit::FilePropertyAnimation showingAnimation(std::int32_t length, bool shows = true)
{
    // With its key at 0, the animation acts on its target from the first time it is advanced.
    kit::FilePropertyAnimation animation;
    animation.length = length;
    animation.tracks = {kit::fileTrack(kPropertyTrackShown, {{{shows ? 1.0f : 0.0f, 0.0f, 0.0f}, 0}})};
    return animation;
}

// Counts by age instead of by the state of the emission, so that particles of an emission already
// over still count.
std::size_t startedParticles(const EffectInstance& effect)
{
    std::size_t started = 0;
    for (const EffectParticle& particle : effect.particles())
        started += particle.age > 0 ? 1 : 0;
    return started;
}

// A test first fills the writer and the two lists below, then calls enter(), and reads or changes
// the viewer's level after that. What enter() has written to the level file is not looked at
// again.
class LevelEntities : public WorldFrame {
protected:
    // Writes the room with the effects and property animations given to `effects` and
    // `animations`, enters it and gives the level the models.
    void enter(std::vector<Model> models = {})
    {
        kit::G3dbBodyWriter body;
        if (!effects.empty())
            kit::addEffects(body, effects);
        if (!animations.empty())
            kit::addPropertyAnimations(body, animations);
        // Has to be set before enterRoom(), which writes the level and loads it.
        room.g3dbBody = body.data();
        enterRoom();
        // The models are put in after the load, in place of any from the file, so nothing done
        // while loading has seen them.
        viewer.levelModels = std::move(models);
        // Throws away the log lines of entering, so that the next call returns what the test
        // itself caused.
        newMessages();
    }

    // A record's place in the list is the number by which level rows name it.
    std::vector<kit::FileEffect> effects;
    std::vector<kit::FilePropertyAnimation> animations;
};

// World commands.

struct CommandCase {
    // The expected values are given in full for each row, so a command that changed something else
    // as well would fail.
    const char* name;
    WorldCommand command;
    std::int32_t levelFlags;
    std::vector<std::int32_t> emitterStates; // after the command
    bool ambientOn;
    float groundZ;
    float flashLevel;
    std::int32_t flashCountdown;
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.name;
}

class WorldCommands : public LevelEntities, public ::testing::WithParamInterface<CommandCase> {};

// A command that names nothing that exists is dropped from the queue like the others, without any
// effect.
TEST_P(WorldCommands, TakeEffectInQueueOrderWhereWhatTheyNameExists)
{
    const CommandCase& c = GetParam();
    effects = {standingEffect(4, 10, 40)};
    // The second number makes emitter 1 endless, so the states begin as {0, -1}.
    writer.addEffectEmitters({{0, 0, {}, {}, 0.0f}, {0, 1, {}, {}, 0.0f}});
    writer.addSpots({{5.0f, 6.0f, 40.0f}});
    enter();
    // Set after entering: a level loaded with flag 4 would already have the ambient effect on, and
    // the row with flags 4 could not show a refusal.
    viewer.level.levelFlags = c.levelFlags;
    viewer.scripts.worldCommands = {c.command};
    // A frame of 0 ms applies the commands without counting anything down, so 250 and 100 are
    // still there to be seen.
    viewer.updateLevelEntities(0);

    EXPECT_TRUE(viewer.scripts.worldCommands.empty());
    EXPECT_EQ(viewer.emitterStates, c.emitterStates);
    EXPECT_EQ(viewer.ambientOn, c.ambientOn);
    EXPECT_EQ(viewer.effectGroundZ, c.groundZ);
    EXPECT_FLOAT_EQ(viewer.flashLevel, c.flashLevel);
    EXPECT_EQ(viewer.flashCountdown, c.flashCountdown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WorldCommands,
    ::testing::Values(
        CommandCase{"an emitter's state", {WorldCommand::AnimatedPartState, 0, 250}, 0, {250, -1}, false, 2.0f, 0.0f, 0},
        CommandCase{"state 0 for an endless emitter", {WorldCommand::AnimatedPartState, 1, 0}, 0, {0, 0}, false, 2.0f, 0.0f, 0},
        CommandCase{"an emitter beyond the list", {WorldCommand::AnimatedPartState, 2, 250}, 0, {0, -1}, false, 2.0f, 0.0f, 0},
        CommandCase{"a negative emitter", {WorldCommand::AnimatedPartState, -1, 250}, 0, {0, -1}, false, 2.0f, 0.0f, 0},
        CommandCase{"ambient on with level flag 2", {WorldCommand::FallingParticles, 1, 0}, 2, {0, -1}, true, 2.0f, 0.0f, 0},
        CommandCase{"ambient on refused without it", {WorldCommand::FallingParticles, 1, 0}, 4, {0, -1}, false, 2.0f, 0.0f, 0},
        CommandCase{"a spot's ground", {WorldCommand::ReferenceHeight, 0, 0}, 0, {0, -1}, false, 42.0f, 0.0f, 0},
        CommandCase{"a spot beyond the list", {WorldCommand::ReferenceHeight, 1, 0}, 0, {0, -1}, false, 2.0f, 0.0f, 0},
        CommandCase{"a full flash", {WorldCommand::LightLevel, 255, 0}, 0, {0, -1}, false, 2.0f, 1.0f, 100},
        CommandCase{"a flash of 51", {WorldCommand::LightLevel, 51, 0}, 0, {0, -1}, false, 2.0f, 0.2f, 100},
        CommandCase{"a flash of 100000 is full", {WorldCommand::LightLevel, 100000, 0}, 0, {0, -1}, false, 2.0f, 1.0f, 100},
        CommandCase{"a flash of -3 is dark", {WorldCommand::LightLevel, -3, 0}, 0, {0, -1}, false, 2.0f, 0.0f, 100},
        CommandCase{"another kind flashes", {9, 102, 0}, 0, {0, -1}, false, 2.0f, 0.4f, 100}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(LevelEntities, TheAmbientEffectIsSwitchedOffByACommandWhereTheLevelLetsScriptsSwitchIt)
{
    enter();
    viewer.level.levelFlags = 2;
    viewer.ambientOn = true;
    // Two flashes in one queue show that the later command replaces the earlier one.
    viewer.scripts.worldCommands = {{WorldCommand::FallingParticles, 0, 0}, {WorldCommand::LightLevel, 10, 0},
                                    {WorldCommand::LightLevel, 255, 0}};
    viewer.updateLevelEntities(30);
    EXPECT_FALSE(viewer.ambientOn);
    // The last flash of the queue stands, counted down by the frame.
    EXPECT_EQ(viewer.flashLevel, 1.0f);
    // 100 - 30: the commands are applied before the frame counts down, so a new flash loses its
    // first frame's time at once.
    EXPECT_EQ(viewer.flashCountdown, 70);
    viewer.updateLevelEntities(100);
    // 70 - 100 stops at 0 and does not go below.
    EXPECT_EQ(viewer.flashCountdown, 0);
}

// Emitters.

TEST_F(LevelEntities, EmitterStatesHoldTheEmissionOverATimeline)
{
    // Four particles per 20 ms frame while an emitter emits; an emission runs 40 ms by itself.
    effects = {standingEffect(200, 5, 40)};
    // The endless emitter starts 30 x 4 = 120 particles in this test, which the pool of 200 can
    // hold.
    writer.addEffectEmitters({{0, 1, {}, {}, 0.0f},   // endless: -1
                              {0, 0, {}, {}, 0.0f},   // 0: its emission is over before it began
                              {0, 0, {}, {}, 0.0f},   // given 250 in the first frame
                              {0, 1, {}, {}, 0.0f}}); // endless, given 0 in frame 6
    enter();
    ASSERT_EQ(viewer.emitterStates, (std::vector<std::int32_t>{-1, 0, 0, -1}));

    // The last frame (from 1) in which each emitter started particles.
    std::array<int, 4> lastEmitting{};
    for (int frame = 1; frame <= 30; ++frame) {
        // The commands are queued before the frame's update and so already count for that frame.
        if (frame == 1)
            viewer.scripts.worldCommands.push_back({WorldCommand::AnimatedPartState, 2, 250});
        if (frame == 6)
            viewer.scripts.worldCommands.push_back({WorldCommand::AnimatedPartState, 3, 0});
        std::array<std::size_t, 4> before{};
        for (std::size_t i = 0; i < 4; ++i)
            before[i] = startedParticles(viewer.levelEmitters[i]);
        viewer.updateLevelEntities(20);
        for (std::size_t i = 0; i < 4; ++i) {
            // What this frame added; the total of started particles does not shrink, so the
            // subtraction cannot wrap.
            const std::size_t started = startedParticles(viewer.levelEmitters[i]) - before[i];
            if (started > 0) {
                EXPECT_EQ(started, 4u) << "emitter " << i << " frame " << frame;
                // lastEmitting begins at 0, so this demands an unbroken run from frame 1 on.
                EXPECT_EQ(lastEmitting[i], frame - 1) << "emitter " << i << " stopped and started again";
                lastEmitting[i] = frame;
            }
        }
    }
    // -1 emits for ever; 0 does not start anything; 250 holds the emission for 13 frames (its
    // state reaches 0 in the 13th) and the emission under way then runs out in one more (20 of
    // its 40 ms had run); state 0 given to an emitting emitter lets its emission run out.
    EXPECT_EQ(lastEmitting, (std::array<int, 4>{30, 0, 14, 6}));
    // Emitter 2 counted its 250 down to 0, while emitter 3 keeps the 0 that replaced its -1.
    EXPECT_EQ(viewer.emitterStates, (std::vector<std::int32_t>{-1, 0, 0, 0}));
}

// Animated lights.

TEST_F(LevelEntities, AnAnimatedLightRestartsOnlyWhenItsCountOfSwitchOnsChanges)
{
    animations = {showingAnimation(100)};
    // Light 1 names animation 9, which does not exist; it is used at the end.
    writer.addAnimatedLights({{0, 0, {}}, {9, 0, {}}});
    enter();
    // Scripts change the level's light, the frame changes the play state; the test plays the
    // script's part through the first reference and reads the second.
    AnimatedLight& light = viewer.level.animatedLights[0];
    LightPlayState& state = viewer.lightStates[0];

    viewer.updateLevelEntities(20);
    EXPECT_FALSE(state.showing);
    EXPECT_EQ(state.player.definition(), nullptr);

    light.switchedOn = true;
    // Being switched on is not enough: a start also needs a count that differs from the one the
    // play state remembers, which begins at 0.
    light.switchOnCount = 1;
    viewer.updateLevelEntities(20);
    EXPECT_TRUE(state.showing);
    EXPECT_EQ(state.player.definition(), viewer.propertyAnimations[0].get());
    // The animation is started and advanced in the same frame.
    EXPECT_EQ(state.player.elapsed, 20);
    EXPECT_TRUE(state.target.visible);

    // The same count: the animation plays to its end and stays there.
    for (int frame = 0; frame < 8; ++frame)
        viewer.updateLevelEntities(20);
    // 20 + 8 x 20 = 180 ms have passed, and the player stops at its length of 100. Reaching the
    // end does not switch the light off.
    EXPECT_EQ(state.player.elapsed, 100);
    EXPECT_TRUE(state.showing);

    light.switchOnCount = 2;
    viewer.updateLevelEntities(20);
    EXPECT_EQ(state.player.elapsed, 20) << "a new switch-on plays the animation again";
    EXPECT_EQ(state.switchOnCount, 2);

    // Switching off stops the player but does not forget the count, which is why the next
    // switch-on with count 2 has no effect.
    light.switchedOn = false;
    viewer.updateLevelEntities(20);
    EXPECT_FALSE(state.showing);
    EXPECT_EQ(state.player.definition(), nullptr);

    // Switched on again with the count it had: it stays dark.
    light.switchedOn = true;
    viewer.updateLevelEntities(20);
    EXPECT_FALSE(state.showing);

    // A light whose animation does not exist shows without one.
    viewer.level.animatedLights[1].switchedOn = true;
    // The count must move away from 0 here as well, or the light would stay dark like the one
    // above.
    viewer.level.animatedLights[1].switchOnCount = 1;
    viewer.updateLevelEntities(20);
    EXPECT_TRUE(viewer.lightStates[1].showing);
    EXPECT_EQ(viewer.lightStates[1].player.definition(), nullptr);
}

// The ambient effect.

void expectNear(const std::array<float, 3>& got, const std::array<float, 3>& wanted)
{
    // Rotated places are worked out in floats, so exact equality would be too strict.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], wanted[i], 1e-3f) << "coordinate " << i;
}

class AmbientEffect : public LevelEntities {
protected:
    // The asserts need a function that returns nothing, so they stand here and not in a
    // constructor.
    void SetUp() override
    {
        effects = {standingEffect(100, 10, 1000)};
        // Flag 2 gives the level its ambient effect and flag 4 has it on from the start.
        writer.setLevelFlags(2 | 4);
        writer.setLevelEffect(0, 0);
        enter();
        ASSERT_TRUE(viewer.ambientOn);
        ASSERT_TRUE(viewer.cameraViewReady);
        // The camera at (0, 0, 100) looks along +y, 30 degrees down: its up axis, (0, 0.5, 0.866)
        // in the world, leans forward.
        viewer.cameraView.position = {0.0f, 0.0f, 100.0f};
        // Read in rows of three, the columns are the camera's right, forward and up axes: (1, 0,
        // 0), (0, 0.866, -0.5) and (0, 0.5, 0.866).
        viewer.cameraView.rotation = {1.0f, 0.0f, 0.0f, 0.0f, kCos30, 0.5f, 0.0f, -0.5f, kCos30};
    }

    static constexpr float kCos30 = 0.8660254f;

    // Returns copies, so that a list taken before an update can be compared with one taken after
    // it.
    std::vector<EffectParticle> alive() const
    {
        std::vector<EffectParticle> out;
        for (const EffectParticle& p : viewer.ambientEffect.particles())
            if (viewer.ambientEffect.isParticleAlive(p))
                out.push_back(p);
        return out;
    }
};

TEST_F(AmbientEffect, TheFirstFrameFillsTheSquareInFrontOfTheCamera)
{
    // The square's centre lies 500 along the camera's up axis, seen from above: 250 ahead of the
    // camera; its corner 300 back and aside from there, 130 above the camera.
    viewer.updateLevelEntities(0);
    EXPECT_FALSE(viewer.ambientFirstFrame);
    // Along y: 500 x 0.5 = 250 for the centre, less 300 for the corner, gives -50. Height: 100 +
    // 130 = 230.
    expectNear(viewer.ambientOrigin, {-300.0f, -50.0f, 230.0f});
    // Twice the pool's 100 particles, a source for every 10: 20 sources of one particle each.
    const std::vector<EffectParticle> particles = alive();
    // 2 x 100 / 10 = 20.
    EXPECT_EQ(particles.size(), 20u);
    for (const EffectParticle& p : particles) {
        // The square reaches 600 from its corner on both axes, so x runs from -300 to 300 and y
        // from -50 to 550; the small extra allows for rounding.
        EXPECT_GE(p.x, -300.001f);
        EXPECT_LE(p.x, 300.001f);
        EXPECT_GE(p.y, -50.001f);
        EXPECT_LE(p.y, 550.001f);
        EXPECT_EQ(p.z, viewer.ambientOrigin[2]);
    }

    // Later frames feed one source for every whole 10 ms.
    viewer.updateLevelEntities(39);
    // 39 ms hold three whole periods of 10, so 20 + 3; the remaining 9 ms start nothing in this
    // frame.
    EXPECT_EQ(alive().size(), 23u);
}

// The corner is worked out anew in each frame, and live particles are moved by the difference to
// the last one. Otherwise a cut would leave them behind at the old view.
TEST_F(AmbientEffect, ACameraCutShiftsEveryLiveParticleByTheCornersMove)
{
    viewer.updateLevelEntities(0);
    const std::vector<EffectParticle> before = alive();
    ASSERT_FALSE(before.empty());
    // The rotation stays the same, so the corner moves exactly as the camera does: by 100, -50 and
    // 20.
    viewer.cameraView.position = {100.0f, -50.0f, 120.0f};
    // No time passes, so neither falling nor new particles mix with the shift.
    viewer.updateLevelEntities(0);
    const std::vector<EffectParticle> after = alive();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        expectNear({after[i].x, after[i].y, after[i].z}, {before[i].x + 100.0f, before[i].y - 50.0f, before[i].z + 20.0f});
    expectNear(viewer.ambientOrigin, {-200.0f, -100.0f, 250.0f});
}

TEST_F(AmbientEffect, NothingFallsWhileItIsOffOrTheViewIsNotReady)
{
    viewer.ambientOn = false;
    viewer.updateLevelEntities(50);
    // The first frame is still to come, so the square is filled once the effect can be drawn and
    // does not start empty.
    EXPECT_TRUE(viewer.ambientFirstFrame);
    viewer.ambientOn = true;
    // Without a view there is no place to put the square, even with the effect on.
    viewer.cameraViewReady = false;
    viewer.updateLevelEntities(50);
    EXPECT_TRUE(viewer.ambientFirstFrame);
    EXPECT_TRUE(alive().empty());
}

// The hero's weapon fire.

TEST_F(LevelEntities, FireEffectsAndTheFireLightFollowTheWeaponsPoint)
{
    effects = {standingEffect(10, 5, 20)};
    animations = {showingAnimation(50)};
    enter();
    viewer.weaponPoint = {7.0f, 8.0f, 9.0f};
    viewer.muzzleEffects = {EffectInstance(viewer.effectDefinitions[0])};
    // A new instance counts as having finished its emission; 0 makes it emit.
    viewer.muzzleEffects[0].emittedTime = 0;
    viewer.streamEffects = {EffectInstance(viewer.effectDefinitions[0])};
    viewer.streamEffects[0].emittedTime = 0;
    FirePlayer& fireLight = viewer.firePlayers[0];
    fireLight.player.start(viewer.propertyAnimations[0]);
    fireLight.showing = true;
    // A player that is marked as showing but has no animation is switched off by the next frame.
    viewer.firePlayers[1].showing = true; // no animation
    viewer.fireLightCountdown = 70;

    viewer.updateLevelEntities(20);
    EXPECT_EQ(fireLight.place, viewer.weaponPoint);
    EXPECT_TRUE(fireLight.showing);
    EXPECT_TRUE(fireLight.target.visible);
    EXPECT_FALSE(viewer.firePlayers[1].showing);
    EXPECT_EQ(viewer.fireLightCountdown, 50);
    EXPECT_EQ(viewer.muzzleEffects[0].x, 7.0f);
    // 20 ms at a period of 5.
    EXPECT_EQ(startedParticles(viewer.muzzleEffects[0]), 4u);
    // Particles not started yet have no place to check.
    for (const EffectParticle& p : viewer.muzzleEffects[0].particles())
        if (p.age > 0)
            EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(startedParticles(viewer.streamEffects[0]), 4u);

    viewer.updateLevelEntities(40);
    // 20 + 40 = 60 ms is past the length of 50. Unlike an animated light, which stays on at its
    // end, the fire light goes out.
    EXPECT_FALSE(fireLight.showing) << "the fire light's animation has reached its length";
    EXPECT_EQ(viewer.fireLightCountdown, 10);
    viewer.updateLevelEntities(40);
    // 10 - 40 is held at 0.
    EXPECT_EQ(viewer.fireLightCountdown, 0);
}

// Objects.

constexpr std::uint16_t kDrawnObject = 0x2 | 0x4;
// Part effects and part animations need 0x80 and 0x4 together; 0x2 is the bit that makes an object
// shown.
constexpr std::uint16_t kObjectWithParts = 0x80 | kDrawnObject;
// This is an animation's number, which is looked up in the model, not its place in the model's
// list.
constexpr std::int16_t kMoveNumber = 3;

// A move lasts as long as its animation, and the travel of each step is turned by the object's
// angles before it is added.
TEST_F(LevelEntities, AMoveCarriesTheObjectAlongItsAnglesAndEndsWithItsAnimation)
{
    kit::FileObject mover;
    mover.position = {10.0f, 20.0f, 0.0f};
    mover.angles = {0.0f, 0.0f, kPi / 2.0f};
    // Flag 0x8 has the object moving from the moment the level is loaded.
    mover.flags = kDrawnObject | 0x8;
    mover.moveAnimation = kMoveNumber;
    kit::FileObject lacking = mover;
    lacking.moveAnimation = 9;
    kit::FileObject notDrawn = mover;
    // Leaves out 0x4, so the object is shown but not drawn as a model.
    notDrawn.flags = 0x2 | 0x8;
    writer.addObjects({mover, lacking, notDrawn});
    enter({clipModel({{kMoveNumber, 100, false, 10.0f}})});
    LevelObject& object = viewer.level.objects[0];

    // The first step starts the animation; each one after carries the object 10 frames.
    viewer.updateObjectMoves(10.0f);
    EXPECT_TRUE(object.moving);
    EXPECT_FALSE(viewer.level.objects[1].moving) << "a move without its animation ends at once";
    EXPECT_EQ(viewer.level.objects[1].position, (std::array<float, 3>{10.0f, 20.0f, 0.0f}));
    // Nine steps of 10 carry it 90 x 0.30003, about 27, from x = 10 to about -17.
    for (int step = 0; step < 9; ++step)
        viewer.updateObjectMoves(10.0f);
    EXPECT_TRUE(object.moving);
    // Forward is +y in the object's frame: its third angle of a quarter turn makes it -x.
    EXPECT_NEAR(object.position[0], 10.0f - 90.0f * kTravelPerMs, 0.01f);
    EXPECT_NEAR(object.position[1], 20.0f, 0.01f);
    // The tenth carried step reaches the clip's 100 frames; its travel is still added before the
    // move ends.
    viewer.updateObjectMoves(10.0f);
    EXPECT_FALSE(object.moving);
    EXPECT_NEAR(object.position[0], 10.0f - 100.0f * kTravelPerMs, 0.01f);
    const std::array<float, 3> end = object.position;
    // A finished move neither repeats nor drifts, however often it is stepped.
    viewer.updateObjectMoves(10.0f);
    EXPECT_EQ(object.position, end);
    EXPECT_TRUE(viewer.level.objects[2].moving) << "only objects drawn as models move";
    EXPECT_EQ(viewer.level.objects[2].position, (std::array<float, 3>{10.0f, 20.0f, 0.0f}));
}

// Each request is answered once: its line is written, its animation is started if there is one,
// and the request is cleared.
TEST_F(LevelEntities, APartRestartWritesItsLogLineAndStartsItsAnimation)
{
    // The animation hides its target, so that the start can also be seen as a change of look.
    animations = {showingAnimation(100, false)};
    kit::FileObject object;
    object.flags = kObjectWithParts;
    object.partAnimation = {0, 5, -1, 0};
    writer.addObjects({object});
    enter();
    // The argument is the time in ms, not an object's number. This first call takes note of the
    // starting look.
    viewer.updateObject(0);
    EXPECT_TRUE(newMessages().empty()) << "the look it starts with is not a change";

    viewer.level.objects[0].partPending = {true, true, true, false};
    viewer.updateObject(10);
    // The requests of parts 1 and 2 are cleared too, although their animations do not exist;
    // otherwise they would be logged again in every frame.
    EXPECT_EQ(viewer.level.objects[0].partPending, (std::array<bool, 4>{}));
    const ObjectEffects& effects = viewer.objectEffects[0];
    EXPECT_EQ(effects.partPlayers[0].definition(), viewer.propertyAnimations[0].get());
    EXPECT_EQ(effects.partPlayers[0].elapsed, 10);
    EXPECT_EQ(effects.partPlayers[1].definition(), nullptr);
    EXPECT_EQ(effects.partPlayers[3].definition(), nullptr) << "a part that was not asked stays";
    // The animation hides the object: its look changes with it.
    EXPECT_EQ(newMessages(), (std::vector<std::string>{"object 0 part 0 on (property animation 0)",
                                                       "object 0 part 1 on (property animation 5)",
                                                       "object 0 part 2 on (property animation -1)",
                                                       "object 0 unseen solid"}));
}

struct LookCase {
    PartTarget look;
    // Read through the pointer below, so a row without a line has an empty text and not null.
    const char* line; // empty: none
};

TEST_F(LevelEntities, TheDisplayStateLineTellsSeenBlendedAndFlat)
{
    // Changing the second of two objects shows that the line carries the right number.
    writer.addObjects({kit::FileObject{}, kit::FileObject{}});
    enter();
    viewer.updateObject(0);
    EXPECT_TRUE(newMessages().empty()) << "the look they start with is not a change";

    // Each row is compared with the one before it, so their order matters. The third differs from
    // the second in mode and colour alone and writes nothing; the fourth is not blended, so its
    // mode 3 is left out of the line.
    const LookCase cases[] = {
        {{false, true, 2, false, {}}, "object 1 unseen blended 2"},
        {{true, true, 3, true, {}}, "object 1 seen blended 3 flat"},
        {{true, true, 1, true, {9, 9, 9}}, ""}, // the mode and the colour are not part of the state
        {{false, false, 3, true, {}}, "object 1 unseen solid flat"},
        {{true, false, 0, false, {}}, "object 1 seen solid"},
    };
    for (const LookCase& c : cases) {
        // No part animation runs here that could overwrite a look set by hand.
        viewer.objectEffects[1].look = c.look;
        viewer.updateObject(10);
        const std::vector<std::string> lines = newMessages();
        // The message after the first check is built only when that check fails, and then lines
        // has a first entry.
        if (*c.line == '\0')
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
}

// In each frame a part's emitter is placed at its bone, then emits. A countdown above 0 or of -1
// keeps renewing the emission, and 0 lets it run out.
TEST_F(LevelEntities, PartEmittersSitAtTheirBonesAndEmitWhileTheirCountdownsRun)
{
    effects = {standingEffect(50, 5, 10)};
    kit::FileObject object;
    object.position = {10.0f, 20.0f, 30.0f};
    object.angles = {kPi / 2.0f, 0.0f, 0.25f};
    object.flags = kObjectWithParts;
    object.partEffect = {0, 0, 0, -1};
    // The bones are chosen apart from the effects: 300 lies beyond the model's three, and the last
    // part has no effect to place.
    object.partBone = {1, 300, 2, 1};
    kit::FileObject hidden = object;
    // Clearing 0x2 hides the object; the cast brings the int that the operation yields back to the
    // field's type.
    hidden.flags = static_cast<std::uint16_t>(kObjectWithParts & ~0x2);
    writer.addObjects({object, hidden});
    // Bone 1 stands 50 above the model's origin, bone 2 100.
    enter({clipModel({}, 3)});
    auto& countdowns = viewer.level.objects[0].partCountdowns;
    // One part without an end, one for 30 ms and one that is already over.
    countdowns = {-1, 30, 0, -1};

    viewer.updateObject(20);
    const auto& emitters = viewer.objectEffects[0].effects;
    // The first angle turns the model's up (its bones' offsets) into -y, the third turns that
    // by 0.25 about z.
    const float s = std::sin(0.25f);
    const float c = std::cos(0.25f);
    // The offset (0, 0, 50) becomes (0, -50, 0) by the first angle and about (12.4, -48.4, 0) by
    // the third, which puts the emitter near (22.4, -28.4, 30).
    EXPECT_NEAR(emitters[0].x, 10.0f + 50.0f * s, 1e-3f);
    EXPECT_NEAR(emitters[0].y, 20.0f - 50.0f * c, 1e-3f);
    EXPECT_NEAR(emitters[0].z, 30.0f, 1e-3f);
    EXPECT_EQ(emitters[1].x, 10.0f) << "a bone the model lacks gives no offset";
    EXPECT_EQ(emitters[1].y, 20.0f);
    EXPECT_NEAR(emitters[2].x, 10.0f + 100.0f * s, 1e-3f);
    EXPECT_NEAR(emitters[2].y, 20.0f - 100.0f * c, 1e-3f);
    EXPECT_EQ(emitters[0].angle, 0.25f);
    // 30 - 20 = 10, while -1 and 0 do not count.
    EXPECT_EQ(countdowns, (std::array<std::int32_t, 4>{-1, 10, 0, -1}));
    EXPECT_EQ(startedParticles(emitters[0]), 4u);
    EXPECT_EQ(startedParticles(emitters[1]), 4u);
    EXPECT_EQ(startedParticles(emitters[2]), 0u) << "a countdown of 0 does not hold the emission";

    // The countdown of 30 holds the emission in two frames; in the third its own emission of
    // 10 ms is already over.
    viewer.updateObject(20);
    viewer.updateObject(20);
    // The second frame takes the countdown from 10 to 0, not to -10; a negative value would read
    // as endless.
    EXPECT_EQ(countdowns, (std::array<std::int32_t, 4>{-1, 0, 0, -1}));
    // Three frames of four particles; the part with the countdown of 30 has two such frames.
    EXPECT_EQ(startedParticles(emitters[0]), 12u);
    EXPECT_EQ(startedParticles(emitters[1]), 8u);

    // An object that is not shown is not posed: its emitters sit at its place.
    const auto& unposed = viewer.objectEffects[1].effects;
    EXPECT_EQ(unposed[0].x, 10.0f);
    EXPECT_EQ(unposed[0].y, 20.0f);
    EXPECT_EQ(unposed[0].z, 30.0f);
}

// Scene characters.

constexpr std::int16_t kPlayedOnce = 7;

Model characterModel()
{
    // Number 1 stands, 2 walks and 3 runs. These repeat over 1000 frames, so none ends during a
    // test, while kPlayedOnce ends after 50.
    return clipModel({{1, 1000, true}, {2, 1000, true, 10.0f}, {3, 1000, true, 20.0f}, {4, 1000, true},
                      {kPlayedOnce, 50, false}});
}

// What the character does depends on the distance and on what it is already playing, so a row
// needs both.
struct FollowCase {
    std::int32_t playing; // the animation number the character plays before the frame
    float distance;       // from the hero, in the plane
    std::int32_t played;  // the animation number it plays after the frame
    bool turns;
};

void PrintTo(const FollowCase& c, std::ostream* out)
{
    *out << "playing " << c.playing << " at " << c.distance;
}

class FollowTheHero : public LevelEntities, public ::testing::WithParamInterface<FollowCase> {};

// State 6 follows the hero; the animation it settles on also decides whether it turns.
TEST_P(FollowTheHero, WalksRunsOrStandsByDistanceAndWhatItPlays)
{
    const FollowCase& c = GetParam();
    writer.addSceneCharacters({kit::FileSceneCharacter{{0.0f, 0.0f, 0.0f}, {}, 0.0f, 0, 1}});
    enter({characterModel()});
    const Model& model = viewer.levelModels[0];
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    character.state = 6;
    // The hero stands along +x of the character, which faces +y.
    viewer.heroState.position = {c.distance, 0.0f, 0.0f};
    // Puts the character into the animation of the row beforehand, since that moves the distance
    // at which it changes.
    character.anim.play(model, model.animationIndex(c.playing), 0.0f);
    ASSERT_EQ(character.anim.animation, model.animationIndex(c.playing));

    viewer.updateSceneCharacters(50.0f);
    EXPECT_EQ(character.anim.animation, model.animationIndex(c.played));
    // Toward the hero, a quarter turn away, by half of it in 50 ms.
    EXPECT_FLOAT_EQ(character.anim.heading, c.turns ? -kPi / 4.0f : 0.0f);
}

// The limits depend on the gait, so a hero near one does not make the character switch back and
// forth. At 190 a standing character stays where it is, while a walking one goes on; at 380 a
// walking one keeps walking and a running one keeps running.
INSTANTIATE_TEST_SUITE_P(Thresholds, FollowTheHero,
                         ::testing::Values(FollowCase{1, 160.0f, 1, false}, FollowCase{2, 160.0f, 1, false},
                                           FollowCase{1, 190.0f, 1, false}, FollowCase{2, 190.0f, 2, true},
                                           FollowCase{3, 190.0f, 2, true}, FollowCase{1, 210.0f, 2, true},
                                           FollowCase{2, 380.0f, 2, true}, FollowCase{3, 380.0f, 3, true},
                                           FollowCase{1, 410.0f, 3, true}, FollowCase{2, 410.0f, 3, true}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(LevelEntities, AWalkTurnsTowardItsTargetAndEndsOncePassed)
{
    writer.addSceneCharacters({kit::FileSceneCharacter{{0.0f, 0.0f, 0.0f}, {}, 0.0f, 0, 1}});
    enter({characterModel()});
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    // State 1 walks (animation 2); the target lies ahead and a little to the left.
    character.state = 1;
    character.walking = true;
    character.walkStart = {0.0f, 0.0f, 0.0f};
    character.walkTarget = {-5.0f, 60.0f, 0.0f};
    int frames = 0;
    // The limit of 100 frames lets the test fail instead of hanging if the target is never passed.
    // At about 6 per frame the walk of 60 takes some ten frames.
    while (character.walking && frames < 100) {
        viewer.updateSceneCharacters(20.0f);
        ++frames;
    }
    EXPECT_FALSE(character.walking);
    EXPECT_TRUE(character.arrived);
    EXPECT_GT(character.anim.heading, 0.0f) << "it turned left, toward the target";
    // One frame carries the character 20 x 0.30003, about 6, so it may stop up to that far beyond
    // the target; 7 leaves a little room.
    EXPECT_GE(character.anim.position[1], 60.0f - 7.0f);
    EXPECT_LE(character.anim.position[1], 60.0f + 7.0f) << "it stopped at the frame that passed the target";
    const std::array<float, 3> stopped = character.anim.position;
    const float heading = character.anim.heading;
    // State 0 stands still, so any change of place or heading after this would come from the
    // finished walk.
    character.state = 0;
    viewer.updateSceneCharacters(20.0f);
    EXPECT_EQ(character.anim.heading, heading) << "no longer walking, it no longer turns";
    EXPECT_EQ(character.anim.position, stopped);
}

TEST_F(LevelEntities, StateFourPlaysItsAnimationOnceAndReturnsToZero)
{
    // The last number shows the first character and hides the second.
    writer.addSceneCharacters({kit::FileSceneCharacter{{0.0f, 0.0f, 0.0f}, {}, 0.0f, 0, 1},
                               kit::FileSceneCharacter{{0.0f, 0.0f, 0.0f}, {}, 0.0f, 0, 0}});
    enter({characterModel()});
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    const Model& model = viewer.levelModels[0];
    character.state = 4;
    character.targetAnimation = kPlayedOnce;
    // The first update starts the clip without advancing it, as with an object's move.
    viewer.updateSceneCharacters(10.0f);
    EXPECT_EQ(character.anim.animation, model.animationIndex(kPlayedOnce));
    EXPECT_EQ(character.state, 4);
    // Four more updates bring the clip to 40 of its 50 frames.
    for (int frame = 0; frame < 4; ++frame)
        viewer.updateSceneCharacters(10.0f);
    EXPECT_EQ(character.state, 4);
    // 50 of 50: the clip is over and the state falls back in this same update. The standing
    // animation follows in the next one.
    viewer.updateSceneCharacters(10.0f);
    EXPECT_EQ(character.state, 0);
    viewer.updateSceneCharacters(10.0f);
    EXPECT_EQ(character.anim.animation, model.animationIndex(1));
    // The second character is hidden (state 5): nothing plays.
    EXPECT_EQ(viewer.level.sceneCharacters[1].anim.animation, -1);
}

TEST_F(LevelEntities, ATimedTurnOfACharacterEndsAtItsTarget)
{
    writer.addSceneCharacters({kit::FileSceneCharacter{{0.0f, 0.0f, 0.0f}, {}, 0.0f, 0, 1}});
    enter({characterModel()});
    SceneCharacter& character = viewer.level.sceneCharacters[0];
    character.turning = true;
    character.turnFrom = 0.0f;
    character.turnTo = 1.0f;
    character.turnDuration = 100.0f;
    viewer.updateSceneCharacters(25.0f);
    // 25 of 100 ms is a quarter of the way from 0 to 1.
    EXPECT_FLOAT_EQ(character.anim.heading, 0.25f);
    // 125 ms is past the duration; the heading is set to the target itself and does not overshoot
    // to 1.25.
    viewer.updateSceneCharacters(100.0f);
    EXPECT_FALSE(character.turning);
    // Compared exactly, since the last step takes the target and does not work it out.
    EXPECT_EQ(character.anim.heading, 1.0f);
}

// Creatures.

using Pairs = std::array<std::pair<std::int8_t, std::int8_t>, 24>;

// The start hangs on the change into kActorDying, which the update finds by comparing with the
// mode it saw before. Slots 4 to 6 are started then, so slot 8 is left for the script's request.
TEST_F(LevelEntities, ACreatureThatBeginsToDieStartsItsSlotsFromFourOnce)
{
    animations = {showingAnimation(100), showingAnimation(100)};
    Pairs pairs{};
    pairs[4] = {2, 0}; // slot 4: the part animation 0
    pairs[8] = {2, 1}; // slot 8: the part animation 1
    kit::FileActor actor;
    actor.startMode = 1;
    actor.pairs = pairs;
    writer.addActors({actor});
    enter({clipModel({{1, 100, true}})});
    LevelActor& creature = viewer.level.actors[0];
    // Stays valid for the whole test, as the records are not rebuilt.
    PropertyAnimationPlayer& part = viewer.actorEffects[0].part.player;

    viewer.updateActorEffects(10);
    EXPECT_EQ(part.definition(), nullptr);
    creature.mode = kActorDying;
    viewer.updateActorEffects(10);
    EXPECT_EQ(part.definition(), viewer.propertyAnimations[0].get());
    // The slots are started before the players are advanced, so the new animation gets this
    // frame's 10 ms.
    EXPECT_EQ(part.elapsed, 10);
    // -1 means that no start is asked for; leaving the request in place would start the slots
    // again in every frame.
    EXPECT_EQ(creature.slotTrigger, -1);
    // Stops the player by hand, so that a second start would be seen.
    part.start(nullptr);
    viewer.updateActorEffects(10);
    EXPECT_EQ(part.definition(), nullptr) << "still dying: no second start";

    // A script's request starts its slots once too.
    creature.slotTrigger = 8;
    viewer.updateActorEffects(10);
    EXPECT_EQ(part.definition(), viewer.propertyAnimations[1].get());
    EXPECT_EQ(creature.slotTrigger, -1);

    creature.mode = kActorDead;
    // This update has to lie between the two modes, or the change would go unnoticed.
    viewer.updateActorEffects(10);
    creature.mode = kActorDying;
    viewer.updateActorEffects(10);
    EXPECT_EQ(part.definition(), viewer.propertyAnimations[0].get()) << "dying again starts them again";
}

struct DeathCase {
    const char* name;
    std::size_t models;   // level models
    // Needs six models, since the death effect looks at index 5.
    bool animated;        // model 5 has its animation of 100 frames
    // The frame that starts the effect is not counted, nor is the one in which it ends.
    int runningFrames;    // frames of 30 ms after the start in which the effect still runs
};

void PrintTo(const DeathCase& c, std::ostream* out)
{
    *out << c.name;
}

class DeathEffects : public LevelEntities, public ::testing::WithParamInterface<DeathCase> {};

// A death effect starts in the frame in which its creature begins to die, at the creature's place,
// and stays there until the length taken from model 5 has passed.
TEST_P(DeathEffects, EndByTheirRules)
{
    const DeathCase& c = GetParam();
    // 1000 ms is longer than the test runs, so the end cannot come from this animation.
    animations = {showingAnimation(1000, false)};
    Pairs pairs{};
    // For a creature of kind 4, the value of slot 7 is loaded as its colourAnimation, which is
    // checked below.
    pairs[7] = {1, 0}; // a creature of kind 4: its death's property animation 0
    kit::FileActor dying;
    dying.kind = 4;
    dying.startMode = 1;
    dying.position = {30.0f, 40.0f, 5.0f};
    dying.heading = 0.5f;
    dying.pairs = pairs;
    kit::FileActor plain = dying;
    plain.kind = 2; // no death animation
    writer.addActors({dying, plain});
    std::vector<Model> models(c.models, clipModel({}));
    if (c.animated)
        models[5] = clipModel({{0, 100, false}});
    enter(std::move(models));
    ASSERT_EQ(viewer.level.actors[0].colourAnimation, 0);
    const DeathEffect& death = viewer.actorEffects[0].death;

    viewer.level.actors[0].mode = kActorDying;
    viewer.level.actors[1].mode = kActorDying;
    viewer.updateActorEffects(30);
    ASSERT_TRUE(death.running) << c.name;
    // The starting frame does not add its 30 ms.
    EXPECT_EQ(death.elapsedMs, 0.0f);
    // 5 + 100 = 105.
    EXPECT_EQ(death.place, (std::array<float, 3>{30.0f, 40.0f, 105.0f})) << "an unposed creature: 100 above its feet";
    EXPECT_EQ(death.heading, 0.5f);
    EXPECT_EQ(death.part.player.definition(), viewer.propertyAnimations[0].get());
    EXPECT_FALSE(viewer.actorEffects[1].death.running) << "a creature without a death animation";

    // The falling creature moves on; its death effect stays where it began.
    viewer.level.actors[0].anim.position = {80.0f, 40.0f, 0.0f};
    int running = 0;
    // At most ten frames, so an effect that never ended would fail the count below instead of
    // looping.
    for (int frame = 0; frame < 10 && death.running; ++frame) {
        viewer.updateActorEffects(30);
        running += death.running ? 1 : 0;
        EXPECT_EQ(death.place, (std::array<float, 3>{30.0f, 40.0f, 105.0f}));
    }
    // With a length of 100 it still runs at 30, 60 and 90 and ends at 120, so 3. Without a length
    // it ends in the first frame after the start.
    EXPECT_EQ(running, c.runningFrames) << c.name;
    EXPECT_FALSE(death.running);
    // Also holds for the rows with 0 frames: the animation is advanced in the frame that ends the
    // effect, so its hiding key at 0 has acted.
    EXPECT_FALSE(death.part.target.seen) << "its animation played while it ran";
}

INSTANTIATE_TEST_SUITE_P(Rules, DeathEffects,
                         ::testing::Values(DeathCase{"fewer than six models", 5, false, 0},
                                           DeathCase{"model 5 without animations", 6, false, 0},
                                           DeathCase{"the length of model 5's first animation", 6, true, 3}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The bone depends on the kind: 6 uses bone 3 and 1 uses bone 1. A creature that has not been
// posed has no bones to ask, so its effect sits 100 above its feet.
TEST_F(LevelEntities, ACreaturesSlotEffectsSitAtItsBone)
{
    effects = {standingEffect(20, 5, 40)};
    Pairs pairs{};
    pairs[0] = {1, 0}; // slot 0: effect 0
    kit::FileActor upper;
    upper.kind = 6;
    upper.startMode = 1;
    upper.position = {100.0f, 200.0f, 0.0f};
    upper.heading = kPi / 2.0f;
    upper.pairs = pairs;
    kit::FileActor lower = upper;
    lower.kind = 1;
    kit::FileActor unposed = upper;
    writer.addActors({upper, lower, unposed});
    // Each bone stands 10 along x from its parent: bone 1 at 10, bone 3 at 30.
    enter({clipModel({{1, 100, true}}, 4, {10.0f, 0.0f, 0.0f})});
    // Playing an animation is what gives the first two creatures a pose; the third is left without
    // one on purpose.
    for (std::size_t a = 0; a < 2; ++a) {
        LevelActor& actor = viewer.level.actors[a];
        actor.anim.play(viewer.levelModels[0], 0, 0.0f);
        // Asks for the start of slots 0 to 2, of which slot 0 holds the effect.
        actor.slotTrigger = 0;
    }
    viewer.level.actors[2].slotTrigger = 0;

    viewer.updateActorEffects(20);
    // A quarter turn takes the bone's +x to +y.
    const EffectInstance& atUpper = viewer.actorEffects[0].slotEffects[0];
    EXPECT_NEAR(atUpper.x, 100.0f, 1e-3f);
    // 200 + 30 for bone 3; bone 1 below gives 200 + 10.
    EXPECT_NEAR(atUpper.y, 230.0f, 1e-3f);
    const EffectInstance& atLower = viewer.actorEffects[1].slotEffects[0];
    EXPECT_NEAR(atLower.y, 210.0f, 1e-3f);
    const EffectInstance& raised = viewer.actorEffects[2].slotEffects[0];
    EXPECT_EQ(raised.z, 100.0f);
    EXPECT_EQ(startedParticles(atUpper), 4u);
}

// A level whose rows are hostile: places and angles that are not numbers or huge, models, bones,
// effects and property animations that do not exist, a level of two models, world commands of
// every kind with any values. 200 frames run clean.
TEST_F(LevelEntities, AHostileLevelRunsTwoHundredFrames)
{
    effects = {standingEffect(64, 1, 50)};
    animations = {showingAnimation(30)};
    // Used for positions and, shifted by one or two, for angles and targets, so that each thing
    // meets different bad numbers in its fields.
    const std::array<std::array<float, 3>, 4> places{
        {{kNan, 0.0f, 0.0f}, {kHuge, -kHuge, 1e30f}, {0.0f, kInfinity, 0.0f}, {-1e30f, 1e30f, -kHuge}}};
    std::vector<kit::FileObject> objects;
    std::vector<kit::FileSceneCharacter> characters;
    std::vector<kit::FileEffectEmitter> emitters;
    std::vector<kit::FileAnimatedLight> lights;
    std::vector<kit::FileActor> actors;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const auto n = static_cast<std::int16_t>(i);
        kit::FileObject object;
        object.position = places[i];
        object.angles = places[(i + 1) % 4];
        // Gives -1, 0, 1 and 2 for a level of two models, so the first and the last do not exist.
        object.model = static_cast<std::int16_t>(n - 1);
        // Animation 1 exists in model 0, 99 in none.
        object.moveAnimation = static_cast<std::int16_t>(n % 2 == 0 ? 1 : 99);
        object.flags = kObjectWithParts | 0x8;
        object.partEffect = {0, 7, -1, 0};
        object.partBone = {300, -5, 1, 2};
        object.partAnimation = {0, 99, -7, 0};
        objects.push_back(object);
        characters.push_back({places[i], {}, places[(i + 2) % 4][0], static_cast<std::int16_t>(n % 3 - 1), 1});
        // Effects -1, 0, 1 and 2, of which 0 alone exists.
        emitters.push_back({static_cast<std::int8_t>(n - 1), 1, places[i], {}, kNan});
        // Gives -1, 39, 79 and 119, all within the signed byte and none an animation that exists.
        lights.push_back({static_cast<std::int8_t>(n * 40 - 1), 1, places[i]});
        kit::FileActor actor;
        actor.number = static_cast<std::int16_t>(n - 1);
        // 4 has a death animation and 6 an own effect bone; 99 and -3 are far outside the kinds
        // used above.
        actor.kind = static_cast<std::int16_t>(std::array<int, 4>{4, 6, 99, -3}[i]);
        actor.startMode = 1;
        actor.position = places[i];
        actor.heading = kNan;
        actor.pairs[0] = {1, 0};
        actor.pairs[4] = {3, 0};
        // 0, 50, 100 and 150; the last does not fit a signed byte and becomes -106, which gives a
        // negative animation number.
        actor.pairs[7] = {1, static_cast<std::int8_t>(n * 50)};
        actors.push_back(actor);
    }
    writer.addObjects(objects);
    writer.addSceneCharacters(characters);
    writer.addEffectEmitters(emitters);
    writer.addAnimatedLights(lights);
    writer.addActors(actors);
    writer.addSpots({{kNan, kNan, kNan}, {0.0f, 0.0f, kHuge}});
    writer.setLevelFlags(2 | 4);
    writer.setLevelEffect(0, 0);
    enter({clipModel({{1, 40, false, 10.0f}, {2, 60, true, 10.0f}}, 3), clipModel({}, 1)});

    for (int frame = 0; frame < 200; ++frame) {
        // Runs from 0 to 8, so the first command goes through kinds 0 to 4 with values from -3000
        // to 5000.
        const std::int32_t k = frame % 9;
        viewer.scripts.worldCommands = {{k % 5, k * 1000 - 3000, -k}, {0, frame % 6 - 1, frame % 3 - 1},
                                        {3, frame % 3 - 1, 0}, {1, frame % 2, 0}, {2, frame * 977, 0}};
        for (std::size_t i = 0; i < viewer.level.objects.size(); ++i) {
            LevelObject& object = viewer.level.objects[i];
            // The requests come at different intervals, and part 2 asks in every frame.
            object.partPending = {frame % 3 == 0, frame % 5 == 0, true, frame % 7 == 0};
            object.partCountdowns = {frame % 4 - 1, 40, -7, frame};
            // Restarts a move every eleventh frame, and otherwise leaves a running one to end by
            // itself.
            object.moving = frame % 11 == 0 || object.moving;
        }
        for (std::size_t i = 0; i < viewer.level.sceneCharacters.size(); ++i) {
            SceneCharacter& character = viewer.level.sceneCharacters[i];
            // Goes through 0 to 7, each character one step ahead of the one before it.
            character.state = (frame + static_cast<int>(i)) % 8;
            character.targetAnimation = frame % 4;
            character.walking = frame % 3 == 0;
            character.walkTarget = places[(i + static_cast<std::size_t>(frame)) % 4];
            character.turning = frame % 5 == 0;
            // 0 and a value that is not a number are both durations by which a turn's progress
            // cannot be divided.
            character.turnDuration = frame % 2 == 0 ? 0.0f : kNan;
            character.turnTo = kHuge;
        }
        for (std::size_t i = 0; i < viewer.level.animatedLights.size(); ++i) {
            viewer.level.animatedLights[i].switchedOn = (frame + static_cast<int>(i)) % 3 != 0;
            // The count changes every fourth frame, while the switch changes every third, so they
            // meet in every combination.
            viewer.level.animatedLights[i].switchOnCount = frame / 4;
        }
        for (std::size_t i = 0; i < viewer.level.actors.size(); ++i) {
            LevelActor& actor = viewer.level.actors[i];
            // The modes move in and out of each other, so creatures begin to die again and again
            // while earlier effects may still run.
            actor.mode = std::array<int, 6>{1, 5, 5, 2, 5, 0}[(static_cast<std::size_t>(frame) + i) % 6];
            // -5 to 24: negative requests, usable slots, and 22 to 24, from which three slots no
            // longer fit.
            actor.slotTrigger = frame % 30 - 5;
        }
        // The list grows to six models at frames 0 and 100 and shrinks to two at 50 and 150, so
        // model 5, which death effects look up, comes and goes during the run.
        if (frame % 50 == 0)
            viewer.levelModels.resize(frame % 100 == 0 ? 6 : 2, clipModel({{0, 10, false}}));
        // Runs the whole frame and not just the entities' part of it, with steps of 100 and 16 ms.
        viewer.stepFrame(frame % 2 == 0 ? HeroAction::Forward : 0u, frame % 4 == 0 ? 100.0f : 16.0f);
        // This also fails for a level that is not a number, since every comparison with one is
        // false.
        ASSERT_GE(viewer.flashLevel, 0.0f) << frame;
        ASSERT_LE(viewer.flashLevel, 1.0f) << frame;
        ASSERT_TRUE(viewer.scripts.worldCommands.empty()) << frame;
        // The requests are cleared in each frame, also for the objects whose model or place is
        // unusable.
        for (const LevelObject& object : viewer.level.objects)
            ASSERT_EQ(object.partPending, (std::array<bool, 4>{})) << frame;
    }
    // The hero is still in the level the room was entered as.
    EXPECT_EQ(viewer.currentLevelNumber(), 1);
}

} // namespace
} // namespace duskward::worldtest
