// The level's things that live on their own, once per world update after the scripts and the
// scene player have run: objects carried by their move animations, the scene characters, and the
// level's effects and lights (`Viewer::updateLevelEntities`).
//
// The effects all work the same way. An `EffectInstance` emits while its emission time is below
// its definition's emission duration, so holding that time at 0 every frame keeps it emitting;
// the level's emitters are held by their entries of `emitterStates` (-1 for ever, a positive
// value for that many more ms, 0 not: the emission under way runs out), an object's part emitters
// by the part's countdown in the same way. Property animations drive the looks of objects and
// creatures (`PartTarget`) and the colour of lights (`ColourTarget`); a player changes nothing
// once its animation has reached its length, and its target keeps what the last key set.
//
// The level entities step in whole milliseconds, as the effects and property animations count
// time; the fraction of each frame is dropped, as the game drops it. The objects' moves and the
// characters take the frame's time as it is.
//
// Places and angles come from the level file as they are and may be anything, NaN included:
// they are only used as floats here. Every index that a row holds (models, bones, effects,
// property animations, emitters, spots) is tested before use; what it names does not exist, the
// step is skipped or there is none, as for a level with fewer than six models.
#include "world/viewer.h"

#include "common/game_random.h"
#include "data/rotation.h"
#include "world/animation_movement.h"
#include "world/scene_items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace duskward {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Objects drawn as models have this flag bit; only they move.
constexpr std::uint16_t kObjectDrawnAsModel = 4;

// Scene character states: 4 plays the character's own animation once and then goes back to 0,
// 5 hides it, 6 follows the hero. States 1-3 play animations 2-4, every other animation 1.
constexpr std::int32_t kCharacterPlaysOnce = 4;
constexpr std::int32_t kCharacterHidden = 5;
constexpr std::int32_t kCharacterFollows = 6;
constexpr std::int32_t kCharacterIdle = 0;
constexpr std::int32_t kStandAnimation = 1;
constexpr std::int32_t kWalkAnimation = 2;
constexpr std::int32_t kRunAnimation = 3;
// A following character walks toward the hero beyond kFollowNear, or beyond kFollowNearMoving
// while it walks or runs; it runs beyond kFollowFar, or beyond kFollowFarRunning while it runs:
// the bands keep it from switching back and forth at one distance.
constexpr float kFollowNear = 200.0f;
constexpr float kFollowNearMoving = 170.0f;
constexpr float kFollowFar = 400.0f;
constexpr float kFollowFarRunning = 350.0f;
// A character turns toward where it goes by elapsed / kTurnMs of the angle left, all of it in a
// frame this long or longer.
constexpr float kTurnMs = 100.0f;

// A creature that begins to die starts its animation slots from this one.
constexpr std::int32_t kDyingSlots = 4;
// A creature's effects show this far above its feet, or at one of its bones: the upper one for
// the kinds in kUpperBoneKinds, the lower one for the others.
constexpr float kEffectRaise = 100.0f;
constexpr std::size_t kUpperEffectBone = 3;
constexpr std::size_t kLowerEffectBone = 1;
constexpr std::int32_t kUpperBoneKinds[] = {6, 11, 14};

// The level's ambient effect is kept in a square kAmbientSide wide around the point kAmbientReach
// along the camera's up axis, kAmbientHeight above the camera, fed at one random place of the
// square for every kAmbientStepMs of the frame. The game's cameras look down on the scene, so
// their up axis leans forward and the square lies over the ground the picture shows, the more so
// the steeper the camera looks down.
constexpr float kAmbientReach = 500.0f;
constexpr float kAmbientSide = 600.0f;
constexpr float kAmbientHalfSide = 300.0f;
constexpr float kAmbientHeight = 130.0f;
constexpr std::int32_t kAmbientStepMs = 10;
// The level flag that lets the scripts switch the ambient effect.
constexpr std::int32_t kLevelHasAmbient = 2;
// A spot sets the ground of the effects near the feet this far above it.
constexpr float kSpotGroundRaise = 2.0f;
// A flash of light lasts this long; its level is given in 0-255.
constexpr std::int32_t kFlashMs = 100;
constexpr std::int32_t kFlashFullLevel = 255;

const Model* levelModelAt(const Viewer& viewer, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= viewer.levelModels.size())
        return nullptr;
    return &viewer.levelModels[static_cast<std::size_t>(index)];
}

// The level's property animation of that number, or none.
std::shared_ptr<const PropertyAnimation> propertyAnimationAt(const Viewer& viewer, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= viewer.propertyAnimations.size())
        return nullptr;
    return viewer.propertyAnimations[static_cast<std::size_t>(index)];
}

// Whether a step of `play` on animation `index` has just played that animation to its end (not
// the end of a blend into it).
bool endedPlaying(const AnimationState& state, std::int32_t index, std::int32_t result)
{
    return result == kAnimationEnded && !state.inTransition && state.animation == index;
}

bool finished(const PropertyAnimationPlayer& player)
{
    const PropertyAnimation* animation = player.definition();
    return animation == nullptr || player.elapsed >= animation->length;
}

// Whether an effect has something to do: it emits, or particles of it are alive.
bool effectRuns(const EffectInstance& effect)
{
    const EffectDefinition* definition = effect.definition();
    if (definition == nullptr)
        return false;
    if (effect.emittedTime < definition->emissionDuration)
        return true;
    const auto particles = effect.particles();
    return std::any_of(particles.begin(), particles.end(),
                       [&effect](const EffectParticle& p) { return effect.isParticleAlive(p); });
}

// Keeps an emitter emitting while its state is not 0; a positive state counts down to 0.
void holdEmitting(EffectInstance& effect, std::int32_t& state, std::int32_t ms)
{
    if (state == 0)
        return;
    if (state > 0)
        state = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{state} - ms));
    effect.emittedTime = 0;
}

std::array<float, 3> rotated(const Matrix3& r, const std::array<float, 3>& v)
{
    return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
            r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

std::array<float, 3> boneTranslation(const Matrix4& m)
{
    return {m[12], m[13], m[14]};
}

void placeEffect(EffectInstance& effect, const std::array<float, 3>& place)
{
    effect.x = place[0];
    effect.y = place[1];
    effect.z = place[2];
}

// The share of the angle toward `point` by which a character at `state` turns in a frame of
// `elapsedMs`: the angle brought into -pi .. pi.
float turnTowardPoint(const AnimationState& state, float pointX, float pointY, float elapsedMs)
{
    const float direction = std::atan2(-(pointX - state.position[0]), pointY - state.position[1]);
    return std::remainder(direction - state.heading, kTwoPi) * std::min(elapsedMs / kTurnMs, 1.0f);
}

// Whether an animation index of the model is that of animation `number`.
bool isAnimation(const Model& model, std::int32_t index, std::int32_t number)
{
    const std::int32_t wanted = model.animationIndex(number);
    return wanted >= 0 && index == wanted;
}

struct CharacterStep {
    std::int32_t animation = kStandAnimation; // an animation number
    float turn = 0.0f;
};

// A character of state 6: it walks toward the hero when he is far, runs when he is farther, and
// stands when he is near.
CharacterStep followHero(const AnimationState& state, const Model& model, const std::array<float, 3>& hero,
                         float elapsedMs)
{
    const float d = std::hypot(hero[0] - state.position[0], hero[1] - state.position[1]);
    const bool running = isAnimation(model, state.animation, kRunAnimation);
    const bool moving = running || isAnimation(model, state.animation, kWalkAnimation);
    if (!(d > (moving ? kFollowNearMoving : kFollowNear)))
        return {};
    return {d > (running ? kFollowFarRunning : kFollowFar) ? kRunAnimation : kWalkAnimation,
            turnTowardPoint(state, hero[0], hero[1], elapsedMs)};
}

// The animation index of a character's animation number: that number's, else animation 1's,
// else the first animation of a model that has any.
std::int32_t characterAnimationIndex(const Model& model, std::int32_t number)
{
    std::int32_t index = model.animationIndex(number);
    if (index < 0)
        index = model.animationIndex(kStandAnimation);
    if (index < 0 && !model.animations.empty())
        index = 0;
    return index;
}

void continueCharacterTurn(SceneCharacter& character, float elapsedMs)
{
    if (!character.turning)
        return;
    character.turnElapsed += elapsedMs;
    if (character.turnElapsed >= character.turnDuration) {
        character.turning = false;
        character.anim.heading = character.turnTo;
    } else {
        character.anim.heading = character.turnFrom +
                                 (character.turnTo - character.turnFrom) * character.turnElapsed / character.turnDuration;
    }
}

// A walk ends once the target no longer lies ahead of the character as seen from where the walk
// started.
bool passedTarget(const SceneCharacter& character)
{
    const auto& place = character.anim.position;
    const auto& start = character.walkStart;
    const auto& target = character.walkTarget;
    float ahead = 0.0f;
    for (std::size_t i = 0; i < 3; ++i)
        ahead += (target[i] - place[i]) * (target[i] - start[i]);
    return ahead <= 0.0f;
}

// World commands.

void applyWorldCommand(Viewer& viewer, const WorldCommand& command)
{
    switch (command.kind) {
    case WorldCommand::AnimatedPartState: // value: the level emitter; second value: its state
        if (command.value >= 0 && static_cast<std::size_t>(command.value) < viewer.emitterStates.size())
            viewer.emitterStates[static_cast<std::size_t>(command.value)] = command.secondValue;
        break;
    case WorldCommand::FallingParticles:
        if ((viewer.level.levelFlags & kLevelHasAmbient) != 0)
            viewer.ambientOn = command.value != 0;
        break;
    case WorldCommand::ReferenceHeight: // value: the spot
        if (command.value >= 0 && static_cast<std::size_t>(command.value) < viewer.level.spots.size())
            viewer.effectGroundZ = viewer.level.spots[static_cast<std::size_t>(command.value)].z + kSpotGroundRaise;
        break;
    default:
        // A flash: its level is a light level of 0 to 1, whatever the script gave.
        viewer.flashLevel = static_cast<float>(std::clamp(command.value, 0, kFlashFullLevel)) /
                            static_cast<float>(kFlashFullLevel);
        viewer.flashCountdown = kFlashMs;
        break;
    }
}

// The hero's weapon fire: its effects at the weapon's point, its lights.
void updateFire(Viewer& viewer, std::int32_t ms)
{
    for (EffectInstance& effect : viewer.muzzleEffects) {
        placeEffect(effect, viewer.weaponPoint);
        effect.update(ms);
    }
    for (EffectInstance& effect : viewer.streamEffects)
        effect.update(ms);
    viewer.firePlayers[0].place = viewer.weaponPoint;
    for (FirePlayer& light : viewer.firePlayers) {
        light.player.advanceColour(light.target, ms);
        if (finished(light.player))
            light.showing = false;
    }
}

void updateLevelEmitters(Viewer& viewer, std::int32_t ms)
{
    const std::size_t count = std::min(viewer.levelEmitters.size(), viewer.emitterStates.size());
    for (std::size_t i = 0; i < count; ++i) {
        EffectInstance& emitter = viewer.levelEmitters[i];
        holdEmitting(emitter, viewer.emitterStates[i], ms);
        emitter.update(ms);
    }
}

// An animated light plays its animation from the start each time it is switched on (its count of
// switch-ons changed since the player saw it) and shows until it is switched off.
void updateAnimatedLights(Viewer& viewer, std::int32_t ms)
{
    const std::size_t count = std::min(viewer.lightStates.size(), viewer.level.animatedLights.size());
    for (std::size_t i = 0; i < count; ++i) {
        const AnimatedLight& light = viewer.level.animatedLights[i];
        LightPlayState& state = viewer.lightStates[i];
        if (!light.switchedOn) {
            state.showing = false;
            state.player.start(nullptr);
        } else if (light.switchOnCount != state.switchOnCount) {
            state.switchOnCount = light.switchOnCount;
            state.player.finishColour(state.target);
            state.player.start(propertyAnimationAt(viewer, light.propertyAnimation));
            state.showing = true;
        }
        state.player.advanceColour(state.target, ms);
    }
}

// The ambient effect's source at a random place of the square whose corner is given.
void placeAmbientSource(EffectInstance& effect, const std::array<float, 3>& corner)
{
    effect.x = corner[0] + gameRandFraction(gameRand()) * kAmbientSide;
    effect.y = corner[1] + gameRandFraction(gameRand()) * kAmbientSide;
    effect.z = corner[2];
}

// The falling particles of the level: they start in a square above the camera's view, the whole
// square filled in the first frame; when the camera moves, the square and every live particle
// move with it, so that the particles keep falling in view.
void updateAmbientEffect(Viewer& viewer, std::int32_t ms)
{
    EffectInstance& effect = viewer.ambientEffect;
    const EffectDefinition* definition = effect.definition();
    if (!viewer.ambientOn || definition == nullptr || !viewer.cameraViewReady)
        return;
    const std::array<float, 3>& camera = viewer.cameraView.position;
    std::array<float, 3> up{};
    viewer.cameraView.cameraToWorld({0.0f, 0.0f, 1.0f}, up);
    const std::array<float, 3> corner{camera[0] + (up[0] - camera[0]) * kAmbientReach - kAmbientHalfSide,
                                      camera[1] + (up[1] - camera[1]) * kAmbientReach - kAmbientHalfSide,
                                      camera[2] + kAmbientHeight};

    if (viewer.ambientFirstFrame) {
        effect.restart();
        const std::int64_t fill = 2 * std::int64_t{definition->particleCount};
        for (std::int64_t filled = kAmbientStepMs; filled <= fill; filled += kAmbientStepMs) {
            placeAmbientSource(effect, corner);
            effect.emit(kAmbientStepMs);
            effect.update(kAmbientStepMs);
        }
        viewer.ambientFirstFrame = false;
    } else if (corner != viewer.ambientOrigin) {
        const std::array<float, 3> move{corner[0] - viewer.ambientOrigin[0], corner[1] - viewer.ambientOrigin[1],
                                        corner[2] - viewer.ambientOrigin[2]};
        for (EffectParticle& particle : effect.particles())
            if (effect.isParticleAlive(particle)) {
                particle.x += move[0];
                particle.y += move[1];
                particle.z += move[2];
            }
    }
    viewer.ambientOrigin = corner;
    for (std::int32_t fed = kAmbientStepMs; fed <= ms; fed += kAmbientStepMs) {
        placeAmbientSource(effect, corner);
        effect.emit(kAmbientStepMs);
    }
    effect.update(ms);
}

// The play-log line of an object's look: "object N seen|unseen blended M|solid[ flat]".
std::string lookLine(std::size_t object, const PartTarget& look)
{
    std::string line = "object " + std::to_string(object) + (look.seen ? " seen" : " unseen");
    line += look.blended ? " blended " + std::to_string(look.blendMode) : std::string(" solid");
    if (look.flat)
        line += " flat";
    return line;
}

} // namespace

void Viewer::updateObjectMoves(float elapsedMs)
{
    if (!levelLoaded)
        return;
    for (LevelObject& object : level.objects) {
        if (!object.moving || (object.flags & kObjectDrawnAsModel) == 0)
            continue;
        const Model* model = levelModelAt(*this, object.model);
        if (model == nullptr)
            continue;
        const std::int32_t animation = model->animationIndex(object.moveAnimation);
        if (animation < 0) {
            object.moving = false;
            continue;
        }
        // The animation's root motion is in the object's own frame: its angles turn it into the
        // world, and its turn adds to the object's heading.
        const AnimationMotion motion = object.animation.play(*model, animation, elapsedMs);
        const Matrix3 turned = rotationFromAngles(object.angles[0], object.angles[1], object.angles[2]);
        const std::array<float, 3> travel = rotated(turned, motion.travel);
        for (std::size_t i = 0; i < 3; ++i)
            object.position[i] += travel[i];
        object.angles[2] += motion.turn;
        if (endedPlaying(object.animation, animation, motion.result))
            object.moving = false;
    }
}

void Viewer::updateSceneCharacters(float elapsedMs)
{
    if (!levelLoaded)
        return;
    const CollisionGrid* grid = collisionGrid();
    const bool hasHero = heroIndex < heroes.size();
    for (SceneCharacter& character : level.sceneCharacters) {
        if (character.state == kCharacterHidden)
            continue;
        const Model* model = levelModelAt(*this, character.model);
        if (model == nullptr)
            continue;
        AnimationState& state = character.anim;

        CharacterStep step;
        switch (character.state) {
        case 1:
        case 2:
        case 3:
            step.animation = character.state + 1;
            break;
        case kCharacterPlaysOnce:
            step.animation = character.targetAnimation;
            break;
        case kCharacterFollows:
            // Without a hero there is no one to follow: the character stands.
            if (hasHero)
                step = followHero(state, *model, heroState.position, elapsedMs);
            break;
        default:
            break;
        }
        if (character.walking && character.state != kCharacterFollows)
            step.turn = turnTowardPoint(state, character.walkTarget[0], character.walkTarget[1], elapsedMs);

        const std::int32_t index = characterAnimationIndex(*model, step.animation);
        const std::int32_t result = advance(state, *model, index, elapsedMs, step.turn, grid, true);
        if (character.state == kCharacterPlaysOnce && endedPlaying(state, index, result))
            character.state = kCharacterIdle;
        if (character.walking && passedTarget(character)) {
            character.walking = false;
            character.arrived = true;
        }
        continueCharacterTurn(character, elapsedMs);
    }
}

std::int32_t wholeMilliseconds(float elapsedMs)
{
    // The longest step taken at once (the main loop's are 100 ms at most).
    constexpr float kLongestStepMs = 60000.0f;
    if (!(elapsedMs >= 1.0f))
        return 0;
    return elapsedMs < kLongestStepMs ? static_cast<std::int32_t>(elapsedMs) : static_cast<std::int32_t>(kLongestStepMs);
}

void Viewer::updateLevelEntities(std::int32_t ms)
{
    for (const WorldCommand& command : scripts.takeWorldCommands())
        applyWorldCommand(*this, command);

    updateFire(*this, ms);

    updateThrownWeapons(ms);
    updateActorEffects(ms);
    updateObject(ms);

    fireLightCountdown = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{fireLightCountdown} - ms));
    updateLevelEmitters(*this, ms);
    updateAnimatedLights(*this, ms);
    updateAmbientEffect(*this, ms);
    flashCountdown = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{flashCountdown} - ms));
}

void Viewer::updateObject(std::int32_t ms)
{
    const std::size_t count = std::min(objectEffects.size(), level.objects.size());
    for (std::size_t i = 0; i < count; ++i) {
        LevelObject& object = level.objects[i];
        ObjectEffects& effects = objectEffects[i];

        // A part asked to start again (by a script) finishes its animation at once and starts its
        // own; all of them write the object's one look.
        for (std::size_t part = 0; part < kObjectPartCount; ++part) {
            if (!object.partPending[part])
                continue;
            object.partPending[part] = false;
            const std::int32_t number = object.partAnimation[part];
            logLine("object " + std::to_string(i) + " part " + std::to_string(part) + " on (property animation " +
                    std::to_string(number) + ")");
            if (auto animation = propertyAnimationAt(*this, number)) {
                effects.partPlayers[part].finishPart(effects.look);
                effects.partPlayers[part].start(std::move(animation));
            }
        }
        for (PropertyAnimationPlayer& player : effects.partPlayers)
            player.advancePart(effects.look, ms);

        const std::int32_t state = objectDisplayState(effects.look);
        if (state != effects.displayState) {
            effects.displayState = state;
            logLine(lookLine(i, effects.look));
        }

        if (std::none_of(effects.effects.begin(), effects.effects.end(),
                         [](const EffectInstance& e) { return e.definition() != nullptr; }))
            continue;
        // The emitters sit at the bones of the posed object; without a pose (an object not shown,
        // or without a model) and at a bone it does not have, at its place.
        const Model* model = object.shown ? levelModelAt(*this, object.model) : nullptr;
        if (model != nullptr)
            poseModel(*model, &object.animation, entityBoneMatrices);
        else
            entityBoneMatrices.clear();
        const Matrix3 turned = rotationFromAngles(object.angles[0], object.angles[1], object.angles[2]);
        for (std::size_t part = 0; part < kObjectPartCount; ++part) {
            EffectInstance& emitter = effects.effects[part];
            if (emitter.definition() == nullptr)
                continue;
            std::array<float, 3> place = object.position;
            const std::int32_t bone = object.partBone[part];
            if (bone >= 0 && static_cast<std::size_t>(bone) < entityBoneMatrices.size()) {
                const std::array<float, 3> offset =
                    rotated(turned, boneTranslation(entityBoneMatrices[static_cast<std::size_t>(bone)]));
                for (std::size_t k = 0; k < 3; ++k)
                    place[k] += offset[k];
            }
            placeEffect(emitter, place);
            emitter.angle = object.angles[2];
            holdEmitting(emitter, object.partCountdowns[part], ms);
            emitter.update(ms);
        }
    }
}

void Viewer::updateActorEffects(std::int32_t ms)
{
    const std::size_t count = std::min(actorEffects.size(), level.actors.size());
    for (std::size_t a = 0; a < count; ++a) {
        LevelActor& actor = level.actors[a];
        ActorEffects& record = actorEffects[a];
        const auto actorIndex = static_cast<std::int32_t>(a);

        const bool beganDying = actor.mode == kActorDying && record.previousMode != kActorDying;
        record.previousMode = actor.mode;
        if (beganDying)
            actor.slotTrigger = kDyingSlots;
        if (actor.slotTrigger >= 0) {
            const std::int32_t first = actor.slotTrigger;
            actor.slotTrigger = -1;
            startActorSlotAnimations(actorIndex, first);
        }

        record.part.player.advancePart(record.part.target, ms);
        record.colourPlayer.advanceColour(record.colourTarget, ms);
        if (finished(record.colourPlayer))
            record.colourRunning = false;

        DeathEffect& death = record.death;
        if (death.running) {
            death.elapsedMs += static_cast<float>(ms);
            death.part.player.advancePart(death.part.target, ms);
            const Model* shape = levelModelAt(*this, static_cast<std::int32_t>(kDeathEffectModel));
            if (shape == nullptr || shape->animations.empty() ||
                death.elapsedMs >= static_cast<float>(shape->animations.front().length))
                death.running = false;
        }

        updateActorEffectSlots(actor, record, ms);

        // The creature's kind 4 row names the property animation of its death.
        const bool deathStarts = beganDying && actor.colourAnimation >= 0;
        const bool slotsRun = std::any_of(record.slotEffects.begin(), record.slotEffects.end(), effectRuns);
        if (!deathStarts && !slotsRun)
            continue;
        std::array<float, 3> place = actor.anim.position;
        place[2] += kEffectRaise;
        const Model* model = actor.active ? levelModelAt(*this, actor.number) : nullptr;
        if (model != nullptr && !actor.anim.pose.translations.empty()) {
            model->computeBoneMatrices(actor.anim.pose, entityBoneMatrices);
            const bool upper = std::find(std::begin(kUpperBoneKinds), std::end(kUpperBoneKinds), actor.kind) !=
                               std::end(kUpperBoneKinds);
            const std::size_t bone = upper ? kUpperEffectBone : kLowerEffectBone;
            if (bone < entityBoneMatrices.size()) {
                const std::array<float, 3> offset =
                    rotated(headingRotation(actor.anim.heading), boneTranslation(entityBoneMatrices[bone]));
                for (std::size_t k = 0; k < 3; ++k)
                    place[k] = actor.anim.position[k] + offset[k];
            }
        }
        // The death effect stays where the creature began to die.
        if (deathStarts) {
            death.running = true;
            death.elapsedMs = 0.0f;
            death.place = place;
            death.heading = actor.anim.heading;
            death.part.player.start(propertyAnimationAt(*this, actor.colourAnimation));
        }
        for (EffectInstance& effect : record.slotEffects)
            if (effectRuns(effect)) {
                placeEffect(effect, place);
                effect.update(ms);
            }
    }
}

} // namespace duskward
