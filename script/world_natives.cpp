// The level scripts' natives of the world: the hero and the screen through the `ScriptWorld`, the
// world commands, and the level's creatures, objects, scene characters, animated parts and effect
// emitters through handles.
//
// The natives only write the attached level's rows and the player's lists; the world reads them
// on its next frame. A handle names a row by kind and index, and every slot that takes one checks
// both against the rows the level file actually held (the file's counts may name more). Level byte
// code is game data: any handle, point or part number may be out of range, and then nothing
// changes and a result reads 0.
#include "script/level_natives.h"

#include "data/level_file.h"
#include "script/script_world.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace duskward {
namespace {

constexpr NativeResult kGoOn = NativeResult::Continue;

// Argument n of the native's frame.
std::int32_t arg(const ScriptContext& context, int n)
{
    return context.frameInt(4 * n);
}

ScriptWorld* worldOf(void* user)
{
    return ScriptPlayer::fromNativeUser(user).world;
}

// The row that a handle of `kind` names in one of the level's lists; null without a level, for a
// handle of another kind or an index past the list.
template <class Row>
Row* handleRow(void* user, std::vector<Row> LevelData::*list, std::uint32_t kind, std::int32_t handle)
{
    LevelData* level = ScriptPlayer::fromNativeUser(user).level();
    const auto bits = static_cast<std::uint32_t>(handle);
    if (level == nullptr || bits >> kLevelHandleIndexBits != kind)
        return nullptr;
    std::vector<Row>& rows = level->*list;
    const std::size_t index = bits & kLevelHandleIndexMask;
    return index < rows.size() ? &rows[index] : nullptr;
}

LevelActor* actorOf(const ScriptContext& context, void* user)
{
    return handleRow(user, &LevelData::actors, kActorHandleKind, arg(context, 0));
}

LevelObject* objectOf(const ScriptContext& context, void* user)
{
    return handleRow(user, &LevelData::objects, kObjectHandleKind, arg(context, 0));
}

SceneCharacter* characterOf(const ScriptContext& context, void* user)
{
    return handleRow(user, &LevelData::sceneCharacters, kSceneCharacterHandleKind, arg(context, 0));
}

// The game calls the level's effect emitters its animated parts, and its animated lights its effect
// emitters.
EffectEmitter* animatedPartOf(const ScriptContext& context, void* user)
{
    return handleRow(user, &LevelData::effectEmitters, kAnimatedPartHandleKind, arg(context, 0));
}

AnimatedLight* emitterOf(const ScriptContext& context, void* user)
{
    return handleRow(user, &LevelData::animatedLights, kEffectEmitterHandleKind, arg(context, 0));
}

// The handle of row a0 of the list at byte 4; 0 without a level or for an index outside the list.
template <auto List, std::uint32_t Kind>
NativeResult handleOf(ScriptContext& context, void* user)
{
    const LevelData* level = ScriptPlayer::fromNativeUser(user).level();
    const std::int32_t index = arg(context, 0);
    const bool inside = level != nullptr && index >= 0 && static_cast<std::size_t>(index) < (level->*List).size();
    context.setFrameInt(4, inside ? levelHandle(Kind, static_cast<std::uint32_t>(index)) : 0);
    return kGoOn;
}

// A fixed handle of kinds 1-4 at byte 0; no slot accepts them.
template <std::uint32_t Kind>
NativeResult fixedHandle(ScriptContext& context, void*)
{
    context.setFrameInt(0, levelHandle(Kind, 0));
    return kGoOn;
}

// A test of the row at byte 4: 1 or 0, and 0 for a bad handle.
template <class Row>
void writeTest(ScriptContext& context, const Row* row, bool (*test)(const Row&))
{
    context.setFrameInt(4, row != nullptr && test(*row) ? 1 : 0);
}

// A walk point of the level; null for an index outside the list.
const LevelWaypoint* pointOf(void* user, std::int32_t point)
{
    const LevelData* level = ScriptPlayer::fromNativeUser(user).level();
    if (level == nullptr || point < 0 || static_cast<std::size_t>(point) >= level->waypoints.size())
        return nullptr;
    return &level->waypoints[static_cast<std::size_t>(point)];
}

std::int32_t saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max()));
}

// The low 16 bits of a value as a signed 16-bit number, as the game stores them.
std::int16_t low16(std::int64_t value)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu));
}

void appendCommand(void* user, std::int32_t kind, std::int32_t value, std::int32_t secondValue = 0)
{
    ScriptPlayer::fromNativeUser(user).worldCommands.push_back({kind, value, secondValue});
}

// Sends the creature toward a row of the level's path nodes: the goal is the node's place when the
// row exists; behaviour 5 walks to the goal.
void goToTarget(void* user, LevelActor& actor, std::int32_t target, std::int32_t secondTarget)
{
    constexpr std::int32_t kGoToGoal = 5;
    const std::vector<PathNode>& nodes = ScriptPlayer::fromNativeUser(user).level()->pathNodes;
    actor.scriptTarget = target;
    actor.arrivalEntry = secondTarget;
    if (target >= 0 && static_cast<std::size_t>(target) < nodes.size()) {
        const PathNode& node = nodes[static_cast<std::size_t>(target)];
        actor.goal = {node.x, node.y, node.z};
    }
    actor.aiState = kGoToGoal;
    actor.newState = true;
}

void setPart(ScriptContext& context, void* user, bool pending)
{
    LevelObject* object = objectOf(context, user);
    const std::int32_t part = arg(context, 1);
    if (object != nullptr && part >= 0 && static_cast<std::size_t>(part) < object->partPending.size())
        object->partPending[static_cast<std::size_t>(part)] = pending;
}

constexpr std::int32_t kVisibleCharacter = 0;
constexpr std::int32_t kFollowingCharacter = 6;
constexpr std::int32_t kHiddenCharacter = 5;

const LevelNativeRow kWorldNatives[] = {
    // The hero and the screen, through the world.
    {124, [](ScriptContext&, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->setLedByGame(true);
         return kGoOn;
     }},
    {77, [](ScriptContext&, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->setLedByGame(false);
         return kGoOn;
     }},
    {1, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->setControl((arg(c, 1) != 0 ? 1u : 0u) | (arg(c, 2) != 0 ? 2u : 0u) | (arg(c, 3) != 0 ? 4u : 0u));
         return kGoOn;
     }},
    {126, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->playHeroAnimation(arg(c, 1), arg(c, 2) != 0, arg(c, 2) != 0);
         return kGoOn;
     }},
    {149, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->playHeroAnimation(arg(c, 1), arg(c, 2) != 0, arg(c, 3) != 0);
         return kGoOn;
     }},
    {127, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(4, world != nullptr && world->isHeroAnimating() ? 1 : 0);
         return kGoOn;
     }},
    {163, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->turnTo(arg(c, 1), arg(c, 2), false);
         return kGoOn;
     }},
    {185, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->turnTo(arg(c, 1), arg(c, 2), arg(c, 3) != 0);
         return kGoOn;
     }},
    {76, [](ScriptContext& c, void* user) {
         // The speed comes in 4096ths.
         if (ScriptWorld* world = worldOf(user))
             world->walkPath(arg(c, 1), arg(c, 2), {arg(c, 3), arg(c, 4), arg(c, 5), arg(c, 6), arg(c, 7)},
                             static_cast<float>(arg(c, 8)) / 4096.0f);
         return kGoOn;
     }},
    {78, [](ScriptContext&, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->endPath();
         return kGoOn;
     }},
    {156, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(12, world != nullptr && world->isFacing(arg(c, 1), arg(c, 2)) ? 1 : 0);
         return kGoOn;
     }},
    {21, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(4, world != nullptr ? world->getFacing() : 0);
         return kGoOn;
     }},
    {202, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(4, world != nullptr ? world->getHandPose() : 0);
         return kGoOn;
     }},
    {74, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(8, world != nullptr && world->isPointInBeam(arg(c, 1)) ? 1 : 0);
         return kGoOn;
     }},
    {17, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->setStateWord(arg(c, 0));
         return kGoOn;
     }},
    {79, [](ScriptContext& c, void* user) {
         // The game's scripts ask for word 1 with 0 and for word 0 with anything else.
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(4, world != nullptr ? world->getStateWord(arg(c, 0) == 0 ? 1 : 0) : 0);
         return kGoOn;
     }},
    {84, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->playVoice(arg(c, 0));
         return kGoOn;
     }},
    {85, [](ScriptContext& c, void* user) {
         ScriptWorld* world = worldOf(user);
         c.setFrameInt(0, world != nullptr && world->isSpeaking() ? 1 : 0);
         return kGoOn;
     }},
    {181, [](ScriptContext& c, void* user) {
         // a0 fades in from black, otherwise out to black.
         const bool in = arg(c, 0) != 0;
         if (ScriptWorld* world = worldOf(user))
             world->startFade(arg(c, 1) != 0 ? 1 : 0, in ? 0 : 255, in ? 255 : 0, arg(c, 2));
         return kGoOn;
     }},
    {16, [](ScriptContext& c, void* user) {
         // Starts a fade to black of half the time asked and holds the script for one frame.
         ScriptWorld* world = worldOf(user);
         if (world == nullptr)
             return kGoOn;
         if (c.waitCount() == 0) {
             world->fadeOut(arg(c, 0) / 2);
             return NativeResult::Retry;
         }
         return c.elapsed() > 0.0f ? kGoOn : NativeResult::Retry;
     }},
    {177, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->shakeScreen(saturated(std::int64_t{arg(c, 0)} * 2), arg(c, 1));
         return kGoOn;
     }},
    {61, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->setBands(arg(c, 1) != 0);
         return kGoOn;
     }},
    {86, [](ScriptContext& c, void* user) {
         if (ScriptWorld* world = worldOf(user))
             world->rumble(arg(c, 1), arg(c, 3));
         return kGoOn;
     }},

    // World commands.
    {117, [](ScriptContext& c, void* user) {
         if (animatedPartOf(c, user) != nullptr)
             appendCommand(user, WorldCommand::AnimatedPartState, levelHandleIndex(arg(c, 0)), arg(c, 1));
         return kGoOn;
     }},
    {118, [](ScriptContext& c, void* user) {
         if (animatedPartOf(c, user) != nullptr)
             appendCommand(user, WorldCommand::AnimatedPartState, levelHandleIndex(arg(c, 0)), 0);
         return kGoOn;
     }},
    {105, [](ScriptContext& c, void* user) {
         appendCommand(user, WorldCommand::FallingParticles, arg(c, 1) != 0 ? 1 : 0);
         return kGoOn;
     }},
    {174, [](ScriptContext& c, void* user) {
         appendCommand(user, WorldCommand::LightLevel,
                       static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{arg(c, 0)} * 2, 0, 255)));
         return kGoOn;
     }},
    {44, [](ScriptContext& c, void* user) {
         appendCommand(user, WorldCommand::ReferenceHeight, arg(c, 1));
         return kGoOn;
     }},

    // Handles.
    {65, &handleOf<&LevelData::actors, kActorHandleKind>},
    {37, &handleOf<&LevelData::objects, kObjectHandleKind>},
    {166, &handleOf<&LevelData::sceneCharacters, kSceneCharacterHandleKind>},
    {116, &handleOf<&LevelData::effectEmitters, kAnimatedPartHandleKind>},
    {129, &handleOf<&LevelData::animatedLights, kEffectEmitterHandleKind>},
    {26, &fixedHandle<1>},
    {22, &fixedHandle<2>},
    {33, &fixedHandle<3>},
    {71, &fixedHandle<4>},

    // Creatures.
    {197, [](ScriptContext& c, void* user) {
         writeTest<LevelActor>(c, actorOf(c, user), [](const LevelActor& a) { return a.mode == kActorOff; });
         return kGoOn;
     }},
    {196, [](ScriptContext& c, void* user) {
         writeTest<LevelActor>(c, actorOf(c, user), [](const LevelActor& a) { return a.mode == kActorActive; });
         return kGoOn;
     }},
    {198, [](ScriptContext& c, void* user) {
         writeTest<LevelActor>(c, actorOf(c, user), [](const LevelActor& a) { return a.mode == kActorDead; });
         return kGoOn;
     }},
    {192, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             applyActorCommand(*actor, arg(c, 1) != 0 ? ActorCommand::EnterWithEffect : ActorCommand::Enter);
         return kGoOn;
     }},
    {193, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             applyActorCommand(*actor, arg(c, 1) != 0 ? ActorCommand::LeaveWithEffect : ActorCommand::Leave);
         return kGoOn;
     }},
    {195, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             applyActorCommand(*actor, ActorCommand::Fall);
         return kGoOn;
     }},
    {194, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             applyActorCommand(*actor, ActorCommand::Revive);
         return kGoOn;
     }},
    {96, [](ScriptContext& c, void* user) {
         const LevelActor* actor = actorOf(c, user);
         c.setFrameInt(4, actor != nullptr ? actor->aiState : 0);
         return kGoOn;
     }},
    {66, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user)) {
             actor->aiState = arg(c, 1);
             actor->newState = true;
         }
         return kGoOn;
     }},
    {81, [](ScriptContext& c, void* user) {
         const LevelActor* actor = actorOf(c, user);
         c.setFrameInt(4, actor != nullptr ? actor->life : 0);
         return kGoOn;
     }},
    {82, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             goToTarget(user, *actor, arg(c, 1), -1);
         return kGoOn;
     }},
    {115, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             goToTarget(user, *actor, arg(c, 1), arg(c, 2));
         return kGoOn;
     }},
    {148, [](ScriptContext& c, void* user) {
         // Both the start place, which the level keeps for the creature, and the current place.
         LevelActor* actor = actorOf(c, user);
         const LevelWaypoint* point = pointOf(user, arg(c, 1));
         if (actor != nullptr && point != nullptr) {
             actor->position = {point->x, point->y, point->z};
             actor->angles = point->angles;
             actor->heading = point->heading;
             actor->anim.position = actor->position;
             actor->anim.heading = point->heading;
         }
         return kGoOn;
     }},
    {121, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             actor->deathEntry = low16(arg(c, 1));
         return kGoOn;
     }},
    {102, [](ScriptContext& c, void* user) {
         // Degrees of the sight range become 4096ths of a turn, kept in 16 bits.
         if (LevelActor* actor = actorOf(c, user))
             actor->range = static_cast<float>(low16(std::int64_t{arg(c, 1)} * 4096 / 360));
         return kGoOn;
     }},
    {98, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             actor->behaviourValue = low16(arg(c, 1));
         return kGoOn;
     }},
    {184, [](ScriptContext& c, void* user) {
         if (LevelActor* actor = actorOf(c, user))
             actor->scriptFlag = arg(c, 1) != 0;
         return kGoOn;
     }},

    // Objects.
    {39, [](ScriptContext& c, void* user) {
         writeTest<LevelObject>(c, objectOf(c, user), [](const LevelObject& o) { return o.shown; });
         return kGoOn;
     }},
    {38, [](ScriptContext& c, void* user) {
         if (LevelObject* object = objectOf(c, user))
             object->shown = arg(c, 1) != 0;
         return kGoOn;
     }},
    {97, [](ScriptContext& c, void* user) {
         // A shown object with the flag shows its glint.
         if (LevelObject* object = objectOf(c, user))
             object->pickable = arg(c, 1) != 0;
         return kGoOn;
     }},
    {40, [](ScriptContext& c, void* user) {
         if (LevelObject* object = objectOf(c, user)) {
             object->moveAnimation = arg(c, 1);
             object->moving = true;
         }
         return kGoOn;
     }},
    {173, [](ScriptContext& c, void* user) {
         writeTest<LevelObject>(c, objectOf(c, user), [](const LevelObject& o) { return o.moving; });
         return kGoOn;
     }},
    {2, [](ScriptContext& c, void* user) {
         LevelObject* object = objectOf(c, user);
         const LevelWaypoint* point = pointOf(user, arg(c, 1));
         if (object != nullptr && point != nullptr) {
             object->position = {point->x, point->y, point->z};
             object->angles = {point->angles[0], point->angles[1], point->heading};
         }
         return kGoOn;
     }},
    {133, [](ScriptContext& c, void* user) {
         setPart(c, user, true);
         return kGoOn;
     }},
    {135, [](ScriptContext& c, void* user) {
         setPart(c, user, false);
         return kGoOn;
     }},
    {132, [](ScriptContext& c, void* user) {
         LevelObject* object = objectOf(c, user);
         const std::int32_t part = arg(c, 1);
         if (object != nullptr && part >= 0 && static_cast<std::size_t>(part) < object->partCountdowns.size())
             object->partCountdowns[static_cast<std::size_t>(part)] = arg(c, 2);
         return kGoOn;
     }},
    {190, [](ScriptContext& c, void* user) {
         if (LevelObject* object = objectOf(c, user))
             object->scriptValue = arg(c, 1);
         return kGoOn;
     }},

    // Scene characters.
    {175, [](ScriptContext& c, void* user) {
         if (SceneCharacter* character = characterOf(c, user))
             character->state = arg(c, 1) != 0 ? kFollowingCharacter : kVisibleCharacter;
         return kGoOn;
     }},
    {168, [](ScriptContext& c, void* user) {
         if (SceneCharacter* character = characterOf(c, user))
             character->state = arg(c, 1) != 0 ? kVisibleCharacter : kHiddenCharacter;
         return kGoOn;
     }},
    {171, [](ScriptContext& c, void* user) {
         SceneCharacter* character = characterOf(c, user);
         const LevelWaypoint* point = pointOf(user, arg(c, 1));
         if (character == nullptr || point == nullptr)
             return kGoOn;
         character->anim.position = {point->x, point->y, point->z};
         character->anim.heading = point->heading;
         const LevelData& level = *ScriptPlayer::fromNativeUser(user).level();
         if (level.hasCollision)
             dropToFloor(character->anim, level.collision);
         return kGoOn;
     }},

    // Effect emitters: each start counts, so that the world restarts the effect.
    {130, [](ScriptContext& c, void* user) {
         if (AnimatedLight* emitter = emitterOf(c, user)) {
             emitter->switchOnCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(emitter->switchOnCount) + 1u);
             emitter->switchedOn = true;
         }
         return kGoOn;
     }},
    {131, [](ScriptContext& c, void* user) {
         if (AnimatedLight* emitter = emitterOf(c, user))
             emitter->switchedOn = false;
         return kGoOn;
     }},
};

} // namespace

void applyActorCommand(LevelActor& actor, ActorCommand command, std::int32_t value)
{
    // The first of the creature's effect slots that the world starts for an entrance or an exit.
    constexpr std::int32_t kEntranceEffects = 8;
    constexpr std::int32_t kExitEffects = 12;
    switch (command) {
    case ActorCommand::Enter:
    case ActorCommand::EnterWithEffect:
        if (actor.mode == kActorOff) {
            actor.mode = kActorActive;
            actor.active = true;
            if (command == ActorCommand::EnterWithEffect)
                actor.slotTrigger = kEntranceEffects;
        }
        break;
    case ActorCommand::Leave:
        if (actor.mode == kActorActive) {
            actor.mode = kActorOff;
            actor.active = false;
        }
        break;
    case ActorCommand::LeaveWithEffect:
        if (actor.mode == kActorActive) {
            actor.mode = kActorLeaving;
            actor.slotTrigger = kExitEffects;
        }
        break;
    case ActorCommand::Fall:
        if (actor.mode == kActorActive)
            actor.mode = kActorDying;
        break;
    case ActorCommand::Revive:
        if (actor.mode == kActorDead) {
            actor.mode = kActorOff;
            if (value >= 0)
                actor.aiState = value;
        }
        break;
    }
}

std::span<const LevelNativeRow> worldNativeRows()
{
    return kWorldNatives;
}

} // namespace duskward
