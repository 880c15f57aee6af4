// Cost of one world frame in rooms built with the kit's writers. A frame is 16 ms.
//
// The walking room: the hero walks in a circle (forward with a turn key held, which the stick
// steering and free look see first) on a flat floor, through a level with 20 trigger planes and 8
// zones (the hero inside four of them, outside the others, crossing none), while 4 level scripts
// idle in a loop that yields every frame.
//
// The busy room: the hero stands in a pen of four walls, and 10 creatures outside press against
// them toward him, where they stay: 3 of kind 0 engaging him, 3 of kind 0 and 4 of kinds without
// a row of their own chasing him. Their walks ask for footsteps and voices. The level lives
// around them: about 500 live particles from 4 endless emitters and the falling particles of the
// ambient effect, 20 objects drawn as models whose part animations run and whose two part
// emitters emit at their bones, and 6 scene characters (two follow the hero, three walk or run
// against the pen, one stands). Each frame also hands the renderer its lights and its sprites,
// every live particle projected, as the main loop does after the step. Beside the frame, the
// choice of the hero's targets among the creatures (with its line tests through the pen's grid)
// is timed on its own.
//
// The room of routes: a wider pen, a lattice of 256 path nodes over the level, and 10 creatures
// of kind 2 (behaviour 2) outside the pen, each nearest to a node inside it. Unable to see the
// hero, they approach him over the nodes, walk into the pen's walls and stay there, stuck: every
// other update each of them plans a new route.
//
// The busy room in combat: the same room while the hero fires into three more creatures (below).
//
// A benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include "behaviour_fixture.h"
#include "creature_fixture.h"
#include "world_frame_fixture.h"

#include "kit/allocation_count.h"
#include "kit/effect_writer.h"
#include "kit/picture_writer.h"
#include "kit/script_assembler.h"
#include "world/creatures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <numeric>

namespace duskward::worldtest {
namespace {

constexpr float kFrameMs = 16.0f;
constexpr std::uint16_t kYieldingNative = 200;
constexpr int kTriggerPlanes = 20;
constexpr int kZones = 8;
constexpr int kIdleScripts = 4;

NativeResult yieldFrame(ScriptContext&, void*)
{
    return NativeResult::Yield;
}

// A script that counts its rounds and yields, for ever.
std::vector<std::uint8_t> idleCode()
{
    return kit::scriptCode([](kit::ScriptAssembler& a) {
        a.label("again")
            .op(ScriptOpcode::LoadSharedInt, 0)
            .pushInt(1)
            .op(ScriptOpcode::Add)
            .op(ScriptOpcode::StoreSharedInt, 0)
            .callNative(kYieldingNative)
            .opTo(ScriptOpcode::Jump, "again");
    });
}

void BM_WorldFrameWalkingRoom(benchmark::State& state)
{
    kit::TempGameFolder game;
    Room room;
    // Planes across x = 1000 and beyond, far from the circle the hero walks.
    for (int i = 0; i < kTriggerPlanes; ++i) {
        kit::FileTriggerPlane trigger;
        trigger.plane = plane(1.0f, 0.0f, 0.0f, 1000.0f + 10.0f * static_cast<float>(i));
        trigger.edgeCount = 1;
        trigger.edges = {plane(0.0f, 1.0f, 0.0f, -800.0f)};
        room.geometry.planes.push_back(trigger);
    }
    // Zones 0-3 hold the circle (x above -600 and y above -600), zones 4-7 lie beyond x = 600.
    for (int i = 0; i < kZones; ++i)
        room.geometry.zones.push_back(i < kZones / 2 ? std::vector<kit::FilePlane>{plane(1, 0, 0, -600.0f),
                                                                                   plane(0, 1, 0, -600.0f)}
                                                     : std::vector<kit::FilePlane>{plane(1, 0, 0, 600.0f)});
    std::vector<kit::FileTriggerRow> triggerRows(kTriggerPlanes);
    std::vector<kit::FileZoneRow> zoneRows(kZones);
    const std::int32_t counting = static_cast<std::int32_t>(room.writer.addScript(countingCode(4)));
    for (kit::FileTriggerRow& row : triggerRows)
        row.enterScript = row.leaveScript = counting;
    for (kit::FileZoneRow& row : zoneRows)
        row.enterScript = row.leaveScript = row.actionScript = counting;
    room.writer.addTriggerRows(triggerRows);
    room.writer.addZoneRows(zoneRows);
    const std::uint32_t idle = room.writer.addScript(idleCode());
    writeRoom(game, room);

    Viewer viewer;
    if (!enterRoom(viewer, game.path().string(), testHero())) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    viewer.scripts.natives[kYieldingNative] = yieldFrame;
    for (int i = 0; i < kIdleScripts; ++i)
        viewer.scripts.startAt(idle);

    // The world frame's input before the step: the stick steering and free look, with no gamepad
    // and the keys as the step is given them.
    const std::uint32_t walkInACircle = HeroAction::Forward | HeroAction::TurnLeft;
    const auto frame = [&viewer, walkInACircle] {
        HeldActions held;
        held.forward = true;
        held.left = true;
        viewer.steerHeroWithStick(held, kFrameMs);
        viewer.updateFreeLook(held, kFrameMs);
        viewer.stepFrame(walkInACircle, kFrameMs);
    };
    for (int i = 0; i < 200; ++i)
        frame();
    const std::array<float, 3> warm = viewer.heroState.position;

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state)
            frame();
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (viewer.heroState.position == warm || viewer.scripts.runningContextCount() != kIdleScripts ||
        viewer.activeZones.size() != kZones / 2)
        state.SkipWithError("the room did not run as it should");
}
BENCHMARK(BM_WorldFrameWalkingRoom);

// The pen around the hero's entry: this far from it on every side.
constexpr float kPen = 150.0f;
constexpr int kCreatures = 10;
constexpr int kEngaging = 3;
constexpr int kChasingOfKindZero = 3;
constexpr std::int16_t kFallbackKinds[] = {16, 20, -1, 40};
constexpr int kBusyWarmUpFrames = 900;

// The room's floor and the walls of a pen `pen` units from the entry on every side, each facing
// out of the pen and bounded to its side.
kit::FileCollisionGrid penGrid(float pen = kPen)
{
    kit::FileCollisionGrid grid = leveltest::flatGrid(0.0f);
    const float x = kEntry[0];
    const float y = kEntry[1];
    const auto wall = [](kit::FilePlane face, kit::FilePlane from, kit::FilePlane to) {
        return kit::FileFace{-1, 0, 0, face, 2, {from, to}};
    };
    grid.faces.push_back(wall(plane(1, 0, 0, x + pen), plane(0, 1, 0, y - pen), plane(0, -1, 0, -(y + pen))));
    grid.faces.push_back(wall(plane(-1, 0, 0, -(x - pen)), plane(0, 1, 0, y - pen), plane(0, -1, 0, -(y + pen))));
    grid.faces.push_back(wall(plane(0, 1, 0, y + pen), plane(1, 0, 0, x - pen), plane(-1, 0, 0, -(x + pen))));
    grid.faces.push_back(wall(plane(0, -1, 0, -(y - pen)), plane(1, 0, 0, x - pen), plane(-1, 0, 0, -(x + pen))));
    for (auto& cell : grid.cellLists)
        cell = {0, 1, 2, 3, 4};
    return grid;
}

// Ten creatures 550 units from the hero, each near one of the pen's four sides (away from its
// corners); the engaging ones start in state 2.
std::vector<kit::FileActor> busyCreatures()
{
    std::vector<kit::FileActor> actors;
    for (int i = 0; i < kCreatures; ++i) {
        const float side = std::numbers::pi_v<float> / 2.0f * static_cast<float>(i % 4);
        const float angle = side + 0.3f * static_cast<float>(i / 4 - 1);
        kit::FileActor actor;
        actor.kind = i < kEngaging + kChasingOfKindZero ? 0 : kFallbackKinds[i - kEngaging - kChasingOfKindZero];
        actor.startMode = i < kEngaging ? 2 : 1;
        actor.position = {kEntry[0] + 550.0f * std::cos(angle), kEntry[1] + 550.0f * std::sin(angle), 0.0f};
        actors.push_back(actor);
    }
    return actors;
}

// The creatures' model: the generic animations, whose walks ask for footsteps and voices and
// whose lunge carries the creature forward (out of the band of distance it lunges from).
Model busyCreatureModel()
{
    std::vector<CreatureAnimation> animations = genericAnimations();
    for (CreatureAnimation& animation : animations) {
        if (animation.number == 2 || animation.number == 3)
            animation.events = {{20, 200, 100, 0}, {45, 201, 100, 0}, {70, 200, 100, 0}, {90, 201, 310, 0}};
        if (animation.number == 4) {
            animation.flags |= kAnimationFlagMoveSpeed;
            animation.moveSpeed = kCreatureWalkSpeed;
        }
    }
    return creatureModel(animations);
}

// The level's models: the creatures' (also the scene characters'), then the objects' of three
// bones.
constexpr std::int16_t kObjectModel = 1;
constexpr int kObjects = 20;
constexpr int kEmitters = 4;
constexpr int kCharacters = 6;
// The effects: the emitters', the ambient effect's and the object parts'.
constexpr std::int8_t kEmitterEffect = 0;
constexpr std::int8_t kAmbientEffect = 1;
constexpr std::int8_t kPartEffect = 2;

// Effects whose particles rise and spin (two tracks each), each with a sprite picture, and a part
// animation that runs for the whole benchmark, colouring its part and flipping its blending.
std::vector<std::uint8_t> livelyBody()
{
    const auto effect = [](std::int32_t particles, std::int32_t life, std::int32_t period) {
        kit::FileEffect e;
        e.particleCount = particles;
        e.particleLife = life;
        e.emissionPeriod = period;
        e.emissionDuration = 1000;
        e.spriteWidth = 8;
        e.spriteHeight = 8;
        e.spriteFlags = 1;
        e.spriteStored.assign(64, kit::rgb565(31, 40, 8));
        e.tracks = {kit::fileTrack(kEffectTrackRandomVelocity, {{{0.01f, 0.01f, 0.05f}, 0}}),
                    kit::fileTrack(kEffectTrackSpin, {{{1000.0f, 0.0f, 0.0f}, 0}, {{-1000.0f, 0.0f, 0.0f}, 200}})};
        return e;
    };
    const std::vector<kit::FileEffect> effects = {effect(128, 400, 4), effect(150, 1000, 5), effect(8, 200, 50)};
    kit::FilePropertyAnimation part;
    part.length = 1 << 30;
    part.tracks = {kit::fileTrack(kPropertyTrackColour, {{{0.0f, 50.0f, 100.0f}, 0}, {{100.0f, 50.0f, 0.0f}, 1 << 14}}),
                   kit::fileTrack(kPropertyTrackBlended, {{{1.0f, 0.0f, 0.0f}, 0}})};
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects);
    kit::addPropertyAnimations(body, std::vector<kit::FilePropertyAnimation>{part});
    return body.data();
}

void addLivelyRows(Room& room)
{
    std::vector<kit::FileEffectEmitter> emitters;
    for (int i = 0; i < kEmitters; ++i)
        emitters.push_back({kEmitterEffect, 1, {kEntry[0] - 300.0f + 200.0f * static_cast<float>(i), kEntry[1] + 400.0f, 0.0f}, {}, 0.0f});
    room.writer.addEffectEmitters(emitters);
    room.writer.setLevelFlags(2 | 4);
    room.writer.setLevelEffect(0, kAmbientEffect);
    std::vector<kit::FileObject> objects;
    for (int i = 0; i < kObjects; ++i) {
        kit::FileObject object;
        object.position = {kEntry[0] - 500.0f + 50.0f * static_cast<float>(i), kEntry[1] + 300.0f, 0.0f};
        object.angles = {0.0f, 0.1f * static_cast<float>(i), 0.3f * static_cast<float>(i)};
        object.model = kObjectModel;
        object.flags = 0x80 | 0x4 | 0x2;
        object.partEffect = {kPartEffect, kPartEffect, -1, -1};
        object.partBone = {1, 2, 0, 0};
        object.partAnimation = {0, 0, 0, 0};
        objects.push_back(object);
    }
    room.writer.addObjects(objects);
    std::vector<kit::FileSceneCharacter> characters;
    for (int i = 0; i < kCharacters; ++i) {
        const float angle = 0.9f * static_cast<float>(i);
        characters.push_back({{kEntry[0] + 300.0f * std::cos(angle), kEntry[1] + 300.0f * std::sin(angle), 0.0f}, {}, angle, 0, 1});
    }
    room.writer.addSceneCharacters(characters);
    room.g3dbBody = livelyBody();
}

// The characters' states, the objects' part animations and emitters set going.
void setLevelGoing(Viewer& viewer)
{
    constexpr std::array<std::int32_t, kCharacters> states{6, 6, 1, 2, 3, 0};
    for (int i = 0; i < kCharacters; ++i)
        viewer.level.sceneCharacters[static_cast<std::size_t>(i)].state = states[static_cast<std::size_t>(i)];
    for (LevelObject& object : viewer.level.objects) {
        object.partPending = {true, true, true, true};
        object.partCountdowns = {-1, -1, 0, 0};
    }
}

// The live particles of the level's emitters and ambient effect, and of the objects' parts.
std::size_t liveParticles(const Viewer& viewer, bool objects)
{
    std::size_t live = 0;
    const auto count = [&live](const EffectInstance& effect) {
        for (const EffectParticle& p : effect.particles())
            live += effect.isParticleAlive(p) ? 1 : 0;
    };
    if (objects) {
        for (const ObjectEffects& record : viewer.objectEffects)
            for (const EffectInstance& effect : record.effects)
                count(effect);
        return live;
    }
    for (const EffectInstance& effect : viewer.levelEmitters)
        count(effect);
    count(viewer.ambientEffect);
    return live;
}

bool enterBusyRoom(const kit::TempGameFolder& game, Viewer& viewer, const Hero& hero = testHero(),
                   const std::vector<kit::FileActor>& more = {})
{
    Room room;
    room.grid = penGrid();
    std::vector<kit::FileActor> actors = busyCreatures();
    actors.insert(actors.end(), more.begin(), more.end());
    room.writer.addActors(actors);
    for (int sound = 0; sound < 24; ++sound)
        room.writer.setActorSound(0, sound, static_cast<std::int16_t>(sound % 2));
    addLivelyRows(room);
    writeRoom(game, room);
    if (!enterRoom(viewer, game.path().string(), hero))
        return false;
    viewer.levelModels = {busyCreatureModel(), clipModel({{1, 1000, true}}, 3)};
    setLevelGoing(viewer);
    viewer.levelSounds = {0, 0};
    // The chasers chase from the start and never come near enough to stop: kind 0 within 100,
    // the others within 120 of the hero, which the pen keeps them from.
    for (int i = kEngaging; i < kCreatures; ++i) {
        LevelActor& actor = viewer.level.actors[static_cast<std::size_t>(i)];
        actor.aiState = 4;
        actor.newState = false;
        actor.range = 100.0f;
    }
    for (int i = 0; i < kBusyWarmUpFrames; ++i)
        viewer.stepFrame(0, kFrameMs);
    return true;
}

// The creatures press against the pen, kind 0 engaging or chasing, the others chasing.
bool creaturesAreBusy(const Viewer& viewer)
{
    int engaging = 0;
    int chasing = 0;
    for (const LevelActor& actor : viewer.level.actors) {
        engaging += actor.mode == 1 && actor.aiState == 2 ? 1 : 0;
        chasing += actor.mode == 1 && actor.aiState == 4 ? 1 : 0;
    }
    return engaging == kEngaging && chasing == kCreatures - kEngaging;
}

void BM_WorldFrameBusyRoom(benchmark::State& state)
{
    kit::TempGameFolder game;
    Viewer viewer;
    if (!enterBusyRoom(game, viewer)) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    const std::vector<std::int32_t> logged = viewer.creatureScratch.loggedStates;
    // The first hand-over builds the effect atlas.
    for (int i = 0; i < 3; ++i) {
        viewer.stepFrame(0, kFrameMs);
        viewer.submitSceneEffects();
    }

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            viewer.stepFrame(0, kFrameMs);
            viewer.submitSceneEffects();
        }
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["particles"] = static_cast<double>(liveParticles(viewer, false));
    state.counters["part particles"] = static_cast<double>(liveParticles(viewer, true));
    state.counters["sprites"] = static_cast<double>(viewer.sprites.size());
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (viewer.sprites.size() < 450)
        state.SkipWithError("the frame did not draw the level's particles");
    if (!creaturesAreBusy(viewer) || viewer.creatureScratch.loggedStates != logged)
        state.SkipWithError("the creatures did not stay as they should");
    if (liveParticles(viewer, false) < 450 || liveParticles(viewer, true) == 0)
        state.SkipWithError("the level's effects did not run as they should");
    if (std::any_of(viewer.level.sceneCharacters.begin(), viewer.level.sceneCharacters.end(),
                    [](const SceneCharacter& c) { return c.anim.animation < 0; }))
        state.SkipWithError("a scene character plays nothing");
}
BENCHMARK(BM_WorldFrameBusyRoom);

// The busy room in combat: the hero holds an automatic weapon (kind 0) or a stream weapon (kind
// 4) and fires it for the whole benchmark (aim and use held, a clip that never runs out, a shot
// every 100 ms), at three creatures of kind 9 standing inside the pen in front of him, within
// reach of the weapon's point (the automatic's) and the three nearest (the stream's). A kind-9
// creature takes the hits without changing its state, and they have life for ever. The weapon's
// muzzle effects, its stream effects (three copies of two for the stream) and the fire lights
// run. Two thrown weapons with their flight effects fly above the pen all the while: their clocks
// and places are put back each frame so that they never land.
constexpr std::int16_t kSteadyTargetKind = 9;
constexpr std::array<float, 3> kWeaponPoint{kEntry[0], kEntry[1] + 80.0f, 160.0f};
constexpr int kCombatWarmUpFrames = 200;

std::vector<kit::FileActor> combatTargets()
{
    std::vector<kit::FileActor> targets;
    for (const std::array<float, 2> offset : {std::array<float, 2>{-50.0f, 80.0f}, {0.0f, 110.0f}, {50.0f, 80.0f}}) {
        kit::FileActor actor;
        actor.kind = kSteadyTargetKind;
        actor.startMode = 1;
        actor.position = {kEntry[0] + offset[0], kEntry[1] + offset[1], 0.0f};
        targets.push_back(actor);
    }
    return targets;
}

std::shared_ptr<const EffectDefinition> weaponEffect(std::int32_t particles, std::int32_t life)
{
    auto effect = std::make_shared<EffectDefinition>();
    effect->particleCount = particles;
    effect->particleLife = life;
    effect->emissionPeriod = 5;
    effect->emissionDuration = 1000;
    // Rate tracks accumulate: the particles drift off, about 25 units over a life of 500 ms.
    effect->tracks = {{kEffectTrackRandomVelocity, {{{0.0002f, 0.0002f, 0.0004f}, 0}}}};
    return effect;
}

Hero combatHero(std::int32_t kind)
{
    Hero hero = testHero(kind);
    hero.currentVariant = kWeaponVariant;
    ModelVariant& variant = hero.modelVariants[kWeaponVariant];
    variant.slotEffects = {weaponEffect(64, 500), weaponEffect(32, 300), weaponEffect(32, 300)};
    variant.slotCount = 1; // the stream's: its first effect at the muzzle, two in the stream
    variant.hasSecondModel = true;
    variant.secondEffectsLow = {weaponEffect(48, 400)};
    variant.secondEffectsHigh = {weaponEffect(128, 800)};
    WeaponTableRow& weapon = hero.weaponRows[0];
    weapon.damage = 1;
    weapon.shotInterval = 100;
    weapon.clipRounds = 30;
    return hero;
}

void BM_WorldFrameBusyRoomInCombat(benchmark::State& state)
{
    const auto kind = static_cast<std::int32_t>(state.range(0));
    kit::TempGameFolder game;
    Viewer viewer;
    if (!enterBusyRoom(game, viewer, combatHero(kind), combatTargets())) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    std::vector<LevelActor>& actors = viewer.level.actors;
    // The busy room's warm-up let them roam: back to their places, where they stand and wait.
    const std::vector<kit::FileActor> targets = combatTargets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        LevelActor& actor = actors[kCreatures + i];
        actor.anim.position = targets[i].position;
        actor.anim.heading = std::numbers::pi_v<float>;
        actor.aiState = 1;
        actor.newState = true;
        actor.range = 1.0f;
        actor.life = std::numeric_limits<std::int32_t>::max();
    }
    viewer.scripts.progress.inventory.clips[kWeapon] = std::numeric_limits<std::int32_t>::max();

    // Two weapons thrown from above the pen.
    const Hero& hero = viewer.heroes[0];
    const std::array<std::array<float, 3>, 2> throws{{{kEntry[0] - 100.0f, kEntry[1] - 100.0f, 400.0f},
                                                      {kEntry[0] + 100.0f, kEntry[1] - 100.0f, 400.0f}}};
    for (const std::array<float, 3>& from : throws) {
        viewer.weaponPoint = from;
        viewer.spawnWeaponEffects(hero.modelVariants[kWeaponVariant], hero.weaponRows[0], 0.01f);
    }
    viewer.weaponPoint = kWeaponPoint;
    const auto frame = [&viewer, &throws] {
        for (std::size_t i = 0; i < viewer.thrownWeapons.size(); ++i) {
            viewer.thrownWeapons[i].place = throws[i];
            viewer.thrownWeapons[i].timeMs = 0;
        }
        viewer.stepFrame(HeroAction::Aim | HeroAction::Use, kFrameMs);
    };
    const std::int64_t lifeBefore = std::accumulate(actors.begin() + kCreatures, actors.end(), std::int64_t{0},
                                                    [](std::int64_t sum, const LevelActor& a) { return sum + a.life; });
    const std::int32_t roundsBefore = viewer.scripts.progress.inventory.loadedRounds(kWeapon);
    for (int i = 0; i < kCombatWarmUpFrames; ++i)
        frame();

    const std::vector<std::int32_t> logged = viewer.creatureScratch.loggedStates;
    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state)
            frame();
        allocated = allocations.count();
    }
    const std::int64_t lifeAfter = std::accumulate(actors.begin() + kCreatures, actors.end(), std::int64_t{0},
                                                   [](std::int64_t sum, const LevelActor& a) { return sum + a.life; });
    const std::int64_t shots = roundsBefore - viewer.scripts.progress.inventory.loadedRounds(kWeapon);
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["shots"] = static_cast<double>(shots);
    state.counters["hits"] = static_cast<double>(lifeBefore - lifeAfter);
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (viewer.heroState.state != kHeroShoot || shots <= 0 || lifeBefore - lifeAfter < 3 * shots)
        state.SkipWithError("the hero did not fire into the three creatures");
    if (viewer.creatureScratch.loggedStates != logged)
        state.SkipWithError("a creature changed its state");
    if (viewer.thrownWeapons.size() != throws.size() ||
        std::any_of(viewer.thrownWeapons.begin(), viewer.thrownWeapons.end(),
                    [](const ThrownWeapon& w) { return w.state != kThrownFlying; }))
        state.SkipWithError("the thrown weapons did not stay in flight");
    if (kind == 4 && viewer.fireState.shotTargets.size() != VisibleTargets::kMost)
        state.SkipWithError("the stream did not reach three creatures");
}
BENCHMARK(BM_WorldFrameBusyRoomInCombat)->Arg(0)->Arg(4);

// The room of routes: the pen's walls 250 from the entry, the lattice's nodes 200 apart with one
// at the entry, so that the nodes nearest to the walls inside lie 50 within them and those
// outside 150 beyond them.
constexpr float kRoutePen = 250.0f;
constexpr std::int32_t kLatticeSide = 16;
constexpr float kLatticeSpacing = 200.0f;
constexpr int kRouteWarmUpFrames = 300;

std::vector<kit::FilePathNode> latticeNodes()
{
    // Half a unit off the whole units: a creature that walks into a wall toward a node comes to
    // rest beside it, and its place, cut to whole units, does not flicker between two.
    const std::array<float, 3> corner{kEntry[0] - 8 * kLatticeSpacing + 0.5f, kEntry[1] - 8 * kLatticeSpacing + 0.5f,
                                      0.0f};
    std::vector<kit::FilePathNode> file;
    for (const PathNode& node : latticeGraph(kLatticeSide, kLatticeSpacing, corner)) {
        kit::FilePathNode row;
        row.position = {node.x, node.y, node.z};
        for (const std::int32_t link : node.neighbours)
            row.neighbours.push_back(static_cast<std::uint8_t>(link));
        file.push_back(row);
    }
    return file;
}

// Ten creatures of kind 2 just outside the pen's walls, away from its corners, in state 4
// (approaching the hero), facing him.
std::vector<kit::FileActor> wallPushedCreatures()
{
    constexpr float kOut = kRoutePen + 25.0f;
    constexpr std::array<float, 3> kAlong{-120.0f, 0.0f, 120.0f};
    std::vector<kit::FileActor> actors;
    for (int i = 0; i < kCreatures; ++i) {
        const int side = i % 4;
        const float along = kAlong[static_cast<std::size_t>(i / 4)];
        const float x = side == 0 ? kOut : side == 1 ? -kOut : along;
        const float y = side == 2 ? kOut : side == 3 ? -kOut : along;
        kit::FileActor actor;
        actor.kind = 2;
        actor.startMode = 1;
        actor.position = {kEntry[0] + x, kEntry[1] + y, 0.0f};
        actor.heading = std::atan2(x, -y);
        actors.push_back(actor);
    }
    return actors;
}

bool enterRouteRoom(const kit::TempGameFolder& game, Viewer& viewer)
{
    Room room;
    room.grid = penGrid(kRoutePen);
    room.writer.addActors(wallPushedCreatures());
    room.writer.addPathNodes(latticeNodes());
    writeRoom(game, room);
    if (!enterRoom(viewer, game.path().string(), testHero()))
        return false;
    viewer.levelModels = {busyCreatureModel()};
    viewer.levelSounds = {0, 0};
    for (LevelActor& actor : viewer.level.actors)
        actor.aiState = 4;
    for (int i = 0; i < kRouteWarmUpFrames; ++i)
        viewer.stepFrame(0, kFrameMs);
    return true;
}

// Every creature approaches, pressed against the pen's wall. (Most of the time a creature is
// stuck there; one whose heading is a little off slides along the wall, a unit in a second or
// so, and counts as moving again until it has turned back to its node.)
bool creaturesArePushingTheWalls(const Viewer& viewer)
{
    if (viewer.level.pathNodes.size() != static_cast<std::size_t>(kLatticeSide * kLatticeSide))
        return false;
    return std::all_of(viewer.level.actors.begin(), viewer.level.actors.end(), [](const LevelActor& actor) {
        const float x = std::fabs(actor.anim.position[0] - kEntry[0]);
        const float y = std::fabs(actor.anim.position[1] - kEntry[1]);
        const float out = std::max(x, y);
        return actor.mode == 1 && actor.aiState == 4 && out > kRoutePen && out < kRoutePen + 25.0f;
    });
}

void BM_WorldFrameWallPushedCreaturesOnNodes(benchmark::State& state)
{
    kit::TempGameFolder game;
    Viewer viewer;
    if (!enterRouteRoom(game, viewer)) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    if (!creaturesArePushingTheWalls(viewer)) {
        state.SkipWithError("the creatures did not come to the walls");
        return;
    }
    const std::vector<std::int32_t> logged = viewer.creatureScratch.loggedStates;

    std::size_t allocated = 0;
    std::size_t replanning = 0; // creature updates that will plan a new route (stuck, newState set)
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            viewer.stepFrame(0, kFrameMs);
            for (const LevelActor& actor : viewer.level.actors)
                replanning += actor.stuck && actor.newState ? 1 : 0;
        }
        allocated = allocations.count();
    }
    const double plansPerFrame = static_cast<double>(replanning) / static_cast<double>(state.iterations());
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["plans/frame"] = plansPerFrame;
    if (plansPerFrame < 2.0)
        state.SkipWithError("too few creatures were stuck");
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (!creaturesArePushingTheWalls(viewer) || viewer.creatureScratch.loggedStates != logged)
        state.SkipWithError("the creatures did not stay as they should");
}
BENCHMARK(BM_WorldFrameWallPushedCreaturesOnNodes);

void BM_VisibleTargetsInTheBusyRoom(benchmark::State& state)
{
    kit::TempGameFolder game;
    Viewer viewer;
    if (!enterBusyRoom(game, viewer)) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    std::size_t allocated = 0;
    VisibleTargets targets;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state) {
            targets = findVisibleTargets(viewer.level.actors, viewer.heroState, viewer.collisionGrid());
            benchmark::DoNotOptimize(targets);
        }
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    state.counters["targets"] = static_cast<double>(targets.count);
    if (allocated != 0)
        state.SkipWithError("the choice allocated");
    if (targets.count == 0)
        state.SkipWithError("the hero saw no creature");
}
BENCHMARK(BM_VisibleTargetsInTheBusyRoom);

} // namespace
} // namespace duskward::worldtest
