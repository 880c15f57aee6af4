// The world frame: what the game view does in one drawn frame, called once per frame by the main
// loop after it has turned the held keys into the hero's action bits.
//
// The full frame runs while a hero is current, stands in the level and the camera view is ready;
// in this order: the weapon's four state gates; a script's animation of the hero, or else the
// hero's movement (held in place, walked along a script's path, or the movement state machine
// on the held weapon's animation rows); the walk target and the timed turn; aiming, a shot taken,
// the weapon's fire and the hero's animation events; the world update (triggers, zones, scripts,
// the scripts' requests); the creatures; the reload of the level three seconds after the hero's
// death; and the draw list: the hero posed into `heroBoneMatrices`, its items, the weapon's point
// at its hand, then the level's objects, creatures and scene characters, the thrown weapons, the
// beams, the examined object and the received item collected into `sceneDrawList` and handed to
// the renderer with their shadows. Without a hero in the level only the world update, the
// creatures and, with a ready view, the level's objects, creatures, scene characters and thrown
// weapons run.
//
// The world update and the death reload may replace the level's rows and models and the
// animations the level lends the hero: nothing is held across them.
#include "world/viewer.h"

#include "app/gamepad.h"
#include "world/animation_movement.h"
#include "world/hero_movement.h"

#include <algorithm>
#include <array>
#include <limits>

namespace duskward {
namespace {

// A shot shakes the gamepad at half strength (128 of 255) for 166 ms.
constexpr float kShotRumbleStrength = 0.5019608f;
constexpr int kShotRumbleMs = 166;
// The fire light shows for this long after a shot.
constexpr std::int32_t kFireLightMs = 70;
// A dead hero lies this long before the level is read again.
constexpr float kDeathReloadMs = 3000.0f;
constexpr std::int32_t kFullLife = 100;
// The sound slots of the weapon's model variant.
constexpr std::int32_t kShotSound = 0;
constexpr std::int32_t kEmptyClickSound = 3;
// Weapon kinds whose shots come while use is held (automatic, stream, charge); the weapon fire
// step fires them, this step never does.
constexpr std::array<std::int32_t, 3> kHoldToFireKinds{0, 4, 5};
// A variant of weapon kind 2 with a second model throws it, at this speed (units per ms).
constexpr std::int32_t kThrownKind = 2;
constexpr float kThrowSpeed = 1.0f;

// The rounds a shot takes, at least 1.
std::int32_t roundsPerUse(const WeaponTableRow& weapon)
{
    return std::max(weapon.roundsPerShot, 1);
}

// The weapon row of the hero's hand; null without a weapon, also when the shared row for no
// weapon stands in for a variant without a row.
const WeaponTableRow* heldWeapon(const Hero& hero)
{
    const WeaponTableRow* row = hero.currentWeapon();
    return row == &noWeaponRow() ? nullptr : row;
}

std::int32_t variantWeaponKind(const Hero& hero)
{
    return hero.currentVariant < hero.modelVariants.size() ? hero.modelVariants[hero.currentVariant].weaponKind : -1;
}

void setStateGates(AnimationState& hero, const Inventory& inventory, const WeaponTableRow* weapon,
                   std::int32_t weaponKind)
{
    auto& gates = hero.stateGates;
    gates[AnimationState::canAim] = weapon != nullptr;
    gates[AnimationState::clipEmpty] = weapon && inventory.loadedRounds(weapon->number) < roundsPerUse(*weapon);
    gates[AnimationState::canReload] = weapon && inventory.itemCount(weapon->ammunitionItem) > 0;
    gates[AnimationState::holdToFire] =
        weapon && std::find(kHoldToFireKinds.begin(), kHoldToFireKinds.end(), weaponKind) != kHoldToFireKinds.end();
}

// A script's animation of the hero. True when one played this frame (the hero's own movement
// then waits); an animation the model lacks is dropped at once and the hero moves as usual.
bool playScriptAnimation(Viewer& viewer, const Model& model, float elapsedMs)
{
    if (viewer.scriptAnimation < 0)
        return false;
    const std::int32_t animation = model.animationIndex(viewer.scriptAnimation);
    if (animation < 0) {
        viewer.scriptAnimation = -1;
        return false;
    }
    AnimationState& hero = viewer.heroState;
    const CollisionGrid* grid = viewer.scriptAnimationOnFloor ? viewer.collisionGrid() : nullptr;
    const std::int32_t result = advance(hero, model, animation, elapsedMs, 0.0f, grid, viewer.scriptAnimationFlag);
    if (!hero.inTransition && hero.animation == animation && result == kAnimationEnded)
        viewer.scriptAnimation = -1;
    return true;
}

void moveHero(Viewer& viewer, const Hero& hero, std::uint32_t input, float elapsedMs)
{
    AnimationState& state = viewer.heroState;
    if (viewer.holdPosition) {
        const std::array<float, 3> place = state.position;
        const float heading = state.heading;
        advance(state, hero.model, state.animation, elapsedMs, 0.0f, nullptr, true);
        state.position = place;
        state.heading = heading;
        return;
    }
    if (viewer.walkPathActive) {
        viewer.followWalkPath(hero.model, elapsedMs);
        return;
    }
    const std::vector<WeaponAnimationRow>* rows = hero.rightHandParts();
    if (!rows)
        return;

    // The hero keeps its distance from every creature that is about and alive.
    state.keepAway.clear();
    if (viewer.levelLoaded)
        for (const LevelActor& actor : viewer.level.actors)
            if (actor.mode == 1 && actor.life != 0)
                state.keepAway.push_back(actor.anim.position);

    const std::uint32_t bits = viewer.scriptControl ? viewer.forcedInput : input;
    const std::int32_t column = hero.flashlightHandPose(viewer.flashlightOn) + state.floorColumn();
    updateHero(state, hero.model, *rows, column, bits, elapsedMs, viewer.collisionGrid());
    if (state.heldLoops > 0 || state.heldReleased)
        viewer.updateHeroHeld();
}

// A script's walk target ends once the hero has passed it: the target no longer lies ahead of
// the hero as seen from where the walk started.
void endPassedWalkTarget(Viewer& viewer)
{
    const std::int32_t target = viewer.targetPoint;
    if (target < 0 || static_cast<std::size_t>(target) >= viewer.level.waypoints.size()) {
        viewer.targetPoint = -1;
        return;
    }
    const LevelWaypoint& point = viewer.level.waypoints[static_cast<std::size_t>(target)];
    const auto& hero = viewer.heroState.position;
    const auto& start = viewer.rememberedPlace;
    const float ahead = (point.x - hero[0]) * (point.x - start[0]) + (point.y - hero[1]) * (point.y - start[1]) +
                        (point.z - hero[2]) * (point.z - start[2]);
    if (ahead <= 0.0f)
        viewer.targetPoint = -1;
}

void continueTimedTurn(Viewer& viewer, float elapsedMs)
{
    TimedTurn& turn = viewer.turn;
    if (!turn.active)
        return;
    turn.elapsedMs += elapsedMs;
    if (turn.elapsedMs >= turn.durationMs) {
        turn.active = false;
        viewer.heroState.heading = turn.targetHeading;
    } else {
        viewer.heroState.heading =
            turn.startHeading + (turn.targetHeading - turn.startHeading) * turn.elapsedMs / turn.durationMs;
    }
}

// A reload that has played to its end loads the clip; the shot of a weapon fired once per press
// follows when the movement step has just entered a shooting state: a thrown weapon of kind 2
// flies, any other hits the nearest target.
void takeShot(Viewer& viewer, const Hero& heroRow, const WeaponTableRow& weapon)
{
    AnimationState& hero = viewer.heroState;
    if (hero.stateEnded)
        viewer.reloadWeapon(weapon.weaponItem);
    if (!hero.stateGates[AnimationState::enteredShot])
        return;
    Inventory& inventory = viewer.scripts.progress.inventory;
    if (inventory.loadedRounds(weapon.number) < roundsPerUse(weapon)) {
        viewer.playHeroSound(kEmptyClickSound, false);
        return;
    }
    rumbleGamepad(kShotRumbleStrength, kShotRumbleMs);
    if (viewer.scripts.shotEntry >= 0) {
        const std::array<std::int32_t, 3> arguments{weapon.number, 0, 0};
        viewer.scripts.startEntry(viewer.scripts.shotEntry, arguments);
    }
    if (hero.stateGates[AnimationState::holdToFire])
        return;
    // The clip holds at least a shot's rounds (tested above).
    inventory.clips[weapon.number] -= roundsPerUse(weapon);
    viewer.fireLightCountdown = kFireLightMs;
    viewer.playHeroSound(kShotSound, false);
    const std::vector<ModelVariant>& variants = heroRow.modelVariants;
    const ModelVariant* variant = heroRow.currentVariant < variants.size() ? &variants[heroRow.currentVariant] : nullptr;
    if (variant && variant->weaponKind == kThrownKind && variant->hasSecondModel)
        viewer.spawnWeaponEffects(*variant, weapon, kThrowSpeed);
    else
        viewer.shotHitsActor(weapon);
    viewer.startMuzzleEffects(heroRow);
}

// A hero dead for three seconds comes back at the same start of the level, with full life; the
// objects keep their state and the creatures are as the level file has them.
void reloadAfterDeath(Viewer& viewer)
{
    if (viewer.heroState.state != kHeroDead || viewer.heroState.deadTime < kDeathReloadMs)
        return;
    viewer.scripts.progress.life = kFullLife;
    viewer.heroState.reset();
    viewer.storeObjects();
    viewer.reloadLevel();
    viewer.restoreObjects();
    viewer.enterLevel(false);
    viewer.updateWindowTitle();
}

void stepReducedFrame(Viewer& viewer, float elapsedMs)
{
    viewer.updateWorld(elapsedMs);
    viewer.updateActors(elapsedMs);
    if (!viewer.cameraViewReady)
        return;
    viewer.refreshModelTextures();
    SceneDrawList& list = viewer.sceneDrawList;
    list.clear();
    viewer.collectObjectItems(list);
    viewer.collectActorItems(list);
    viewer.collectSceneCharacterItems(list);
    viewer.collectAnimatedPartItems(list);
    list.submitModels(viewer.cameraView, viewer.isLevelLit(), {});
}

} // namespace

void Viewer::stepFrame(std::uint32_t input, float elapsedMs)
{
    if (heroIndex >= heroes.size() || !heroPlaced || !cameraViewReady) {
        stepReducedFrame(*this, elapsedMs);
        return;
    }

    const std::int32_t stateBefore = heroState.state;
    const std::int32_t animationBefore = heroState.animation;
    {
        const Hero& hero = heroes[heroIndex];
        const WeaponTableRow* weapon = heldWeapon(hero);
        setStateGates(heroState, scripts.progress.inventory, weapon, variantWeaponKind(hero));

        if (!playScriptAnimation(*this, hero.model, elapsedMs))
            moveHero(*this, hero, input, elapsedMs);
        endPassedWalkTarget(*this);
        continueTimedTurn(*this, elapsedMs);

        updateAim(weapon);
        if (weapon)
            takeShot(*this, hero, *weapon);
        updateWeaponFire(hero, weapon, variantWeaponKind(hero), scriptControl ? forcedInput : input, elapsedMs);
        onHeroAnimationEvent();
    }
    if (heroState.state != stateBefore || heroState.animation != animationBefore)
        updateWindowTitle();

    updateWorld(elapsedMs);

    // The pose of the frame: the animation playing now, or none (the model's animation count).
    const std::size_t animationCount = heroes[heroIndex].model.animations.size();
    const std::int32_t poseAnimation =
        heroState.animation >= 0
            ? heroState.animation
            : static_cast<std::int32_t>(std::min<std::size_t>(animationCount, std::numeric_limits<std::int32_t>::max()));
    const float poseTime = heroState.time;

    updateActors(elapsedMs);

    reloadAfterDeath(*this);

    refreshModelTextures();

    const Model& model = heroes[heroIndex].model;
    if (!heroState.pose.translations.empty())
        model.computeBoneMatrices(heroState.pose, heroBoneMatrices);
    else
        model.poseMatrices(poseAnimation, poseTime, heroBoneMatrices);

    // The hero's items (the muzzle flash while the fire light shows), none behind a close-up shown
    // for two seconds, placed at the hero.
    SceneDrawList& list = sceneDrawList;
    list.clear();
    collectHeroItems(list);
    updateHeroPartPoint(heroes[heroIndex], heroBoneMatrices);
    updateFlashlight(heroes[heroIndex], heroBoneMatrices);
    updateHeroEffectEmitters(heroes[heroIndex], heroBoneMatrices, elapsedMs);
    updateHeroLight(heroBoneMatrices);
    collectObjectItems(list);
    collectActorItems(list);
    collectSceneCharacterItems(list);
    collectAnimatedPartItems(list);
    collectWeaponEffectItems(list);
    collectExaminedObjectItems(list);
    collectCloseUpItem(list);
    list.submitModels(cameraView, isLevelLit(), collectSceneLights());
}

} // namespace duskward
