// The hero's side of a fight: aiming, reloading, single shots, the fire of weapons fired while use
// is held, the throw of a weapon, the blows of the creatures, being held and bitten, and the sounds
// and hand swaps the hero's own animations ask for. The world frame calls them in a fixed order
// (world/world_step.cpp); the creature step deals the blows.
//
// Aiming bends the hero's upper body by the four blend weights of its aim animations: vertical
// weight v (1 up, 0 down) and horizontal weight h (1 to the right) give v(1 - h), v h, (1 - v) h
// and (1 - v)(1 - h). On stairs the body already leans, so v is lowered by a fixed share.
//
// Life and rounds are worked out in 64 bits and kept in the 32-bit range: a damage times a count
// of shots, or a clip loaded from a save, cannot wrap.
#include "world/combat.h"

#include "world/creatures.h"
#include "world/hero_movement.h"
#include "world/viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>

namespace duskward {
namespace {

// The hero's eye, from which he aims, above his feet.
constexpr float kHeroEyeHeight = 145.0f;
// How much less the hero bends upwards while standing on stairs (floor flags & 0x18 is 8).
constexpr float kStairsAimOffset = 0.41503906f;
constexpr std::uint8_t kStairsMask = 0x18;
constexpr std::uint8_t kStairs = 8;
// The free-look offset's reach: yaw 1.2 radians to a side gives a full horizontal weight, pitch
// 0.5 up (doubled) or 0.8 down a full vertical one.
constexpr float kYawReach = 1.2f;
constexpr float kPitchUpScale = 2.0f;
constexpr float kPitchDownReach = 0.8f;

// The level's event sounds of the hero: the lock on a target, and three weapon sounds by the
// weapon event's value.
constexpr std::size_t kLockSound = 7;
struct WeaponEventSound {
    std::int32_t value;
    std::size_t eventSound;
};
constexpr WeaponEventSound kWeaponEventSounds[] = {{100, 4}, {103, 5}, {110, 9}};
constexpr std::int32_t kOwnNote = 60;

// Animation events of the hero.
constexpr std::int16_t kEventFootstep = 100;
constexpr std::int16_t kEventWeapon = 101;
constexpr std::int16_t kEventHand = 102;
constexpr std::int32_t kHandSwapValue = 2;
constexpr std::int32_t kSwapHand = 2; // the "hand2" pose
constexpr float kHeroSoundHeight = 100.0f;

// Sound slots of the weapon's model variant.
constexpr std::int32_t kShotSound = 0;
constexpr std::int32_t kAnimationSound = 1;
constexpr std::int32_t kLoopSound = 2;
constexpr std::int32_t kSecondAnimationSound = 4;
constexpr std::int32_t kStreamIdleSound = 6;

// Weapon kinds fired while use is held.
constexpr std::int32_t kAutomatic = 0;
constexpr std::int32_t kStream = 4;
constexpr std::int32_t kCharge = 5;
constexpr std::uint32_t kUseBit = 256;
constexpr std::int64_t kChargeNeededMs = 1000;
constexpr float kChargedThrowSpeed = 2.0f;
// The fire light shows this long after a counted shot.
constexpr std::int32_t kFireLightMs = 70;
// The stream reaches creatures nearer than this, at most three of them.
constexpr float kStreamRange = 400.0f;
// An automatic weapon's shots hit creatures whose eye point is this near its muzzle or the place
// where its fire lands: the place of the muzzle particle aged kImpactAge (up to kImpactAge and
// its life further), else of the oldest one shown.
constexpr float kMuzzleReach = 70.0f;
constexpr float kImpactReach = 60.0f;
constexpr std::int32_t kImpactAge = 400;

// The hero's hurt animations by the blow's direction (front, side, behind) and the creature's
// kind; kinds outside the table take kOtherKindColumn.
constexpr std::size_t kDirections = 3;
constexpr std::int32_t kHurtAnimations[kDirections][kActorKindCount] = {
    {14, 14, 17, 16, 15, 501, 14, 14, 16, 14, 130, 14, 14, 15, 130, 130},
    {14, 14, 23, 16, 15, 501, 14, 14, 16, 14, 130, 14, 14, 15, 130, 130},
    {14, 14, 19, 16, 15, 501, 14, 14, 16, 14, 130, 14, 14, 15, 130, 130},
};
constexpr std::size_t kOtherKindColumn = 14;
constexpr std::size_t kFromFront = 0;
constexpr std::size_t kFromSide = 1;
constexpr std::size_t kFromBehind = 2;
// A blow comes from behind when the hero faces away from the creature by more than this cosine.
constexpr float kBehindCosine = 0.5f;
constexpr float kSameSpot = 0.01f;
// Bitten to death: the hurt animation number handed over with the dead state.
constexpr std::int32_t kBittenToDeath = 0;

std::int32_t clampToInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t roundsPerUse(const WeaponTableRow& weapon)
{
    return std::max(weapon.roundsPerShot, 1);
}

std::array<float, 3> raised(const std::array<float, 3>& place, float height)
{
    return {place[0], place[1], place[2] + height};
}

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::array<float, 3> eyePoint(const LevelActor& actor)
{
    return raised(actor.anim.position, actorEyeHeight(actor.kind));
}

void setAimWeights(AnimationState& hero, float v, float h)
{
    hero.blendWeights = {v * (1.0f - h), v * h, (1.0f - v) * h, (1.0f - v) * (1.0f - h)};
}

const ModelVariant* currentVariant(const Hero& hero)
{
    return hero.currentVariant < hero.modelVariants.size() ? &hero.modelVariants[hero.currentVariant] : nullptr;
}

// A level sound by its index in the level's bank; -1 for an index outside it.
std::int32_t levelSound(const Viewer& viewer, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= viewer.levelSounds.size())
        return -1;
    return viewer.levelSounds[static_cast<std::size_t>(index)];
}

// `damage` times `times` taken from the hero's weapon and given to a creature, which reacts with
// its hit animations when the hit lands.
void hitActor(Viewer& viewer, std::int32_t actor, std::int64_t damage, float distance, const WeaponTableRow& weapon)
{
    LevelActor& row = viewer.level.actors[static_cast<std::size_t>(actor)];
    if (takeHit(row, clampToInt32(damage), findActorKind(viewer.actorKinds, row.kind), distance, weapon.number))
        viewer.startActorHitAnimations(actor, weapon.hitReaction);
}

// Where an automatic weapon's fire lands: the first shown muzzle particle aged kImpactAge up to
// kImpactAge and its life further, else the oldest shown one; the weapon's point without any.
std::array<float, 3> impactPoint(const Viewer& viewer)
{
    const EffectParticle* oldest = nullptr;
    for (const EffectInstance& effect : viewer.muzzleEffects) {
        const EffectDefinition* definition = effect.definition();
        if (definition == nullptr)
            continue;
        const std::int64_t latest = std::int64_t{kImpactAge} + definition->particleLife;
        for (const EffectParticle& particle : effect.particles()) {
            if (!effect.isParticleShown(particle))
                continue;
            if (particle.age >= kImpactAge && particle.age <= latest)
                return {particle.x, particle.y, particle.z};
            if (oldest == nullptr || particle.age > oldest->age)
                oldest = &particle;
        }
    }
    if (oldest != nullptr)
        return {oldest->x, oldest->y, oldest->z};
    return viewer.weaponPoint;
}

// The stream reaches the three nearest visible creatures within its range: each gets a third of
// the stream's effects and one of the three further fire lights, and joins the hit list.
void aimStream(Viewer& viewer, const ModelVariant* variant)
{
    const VisibleTargets targets = findVisibleTargets(viewer.level.actors, viewer.heroState, viewer.collisionGrid());
    const std::size_t third = viewer.streamEffects.size() / VisibleTargets::kMost;
    std::size_t reached = 0;
    for (std::size_t i = 0; i < targets.count; ++i) {
        const VisibleTarget& target = targets.items[i];
        if (!(target.distance < kStreamRange))
            continue;
        const std::array<float, 3> point = eyePoint(viewer.level.actors[static_cast<std::size_t>(target.actor)]);
        for (std::size_t e = reached * third; e < (reached + 1) * third; ++e) {
            EffectInstance& effect = viewer.streamEffects[e];
            effect.x = point[0];
            effect.y = point[1];
            effect.z = point[2];
            effect.emittedTime = 0;
        }
        FirePlayer& light = viewer.firePlayers[1 + reached];
        light.place = point;
        if (!light.showing && variant != nullptr && !variant->slotListsHigh.empty()) {
            const std::int32_t animation = variant->slotListsHigh.front();
            if (animation >= 0 && static_cast<std::size_t>(animation) < variant->propertyAnimations.size()) {
                light.player.start(variant->propertyAnimations[static_cast<std::size_t>(animation)]);
                light.showing = true;
            }
        }
        viewer.fireState.shotTargets.push_back(point);
        viewer.fireState.hitActors.push_back({target.actor, target.distance});
        ++reached;
    }
    static_assert(kFirePlayerCount == 1 + VisibleTargets::kMost);

    WeaponFireState& fire = viewer.weaponFireState;
    if (reached == 0) {
        stopSound(fire.loopSound);
        fire.loopSound = kNoSound;
        if (!isSoundPlaying(viewer.streamIdleSound))
            viewer.streamIdleSound = viewer.playHeroSound(kStreamIdleSound, true);
    } else {
        stopSound(viewer.streamIdleSound);
        viewer.streamIdleSound = kNoSound;
        if (!isSoundPlaying(fire.loopSound)) {
            viewer.playHeroSound(kShotSound, false);
            fire.loopSound = viewer.playHeroSound(kLoopSound, true);
        }
    }
}

// The shots that fall due in this frame by the weapon's interval, each taking a use of rounds; an
// empty clip ends the burst (the clocks start again).
std::int64_t countShots(Viewer& viewer, const WeaponTableRow& weapon, std::int64_t ms)
{
    WeaponFireState& fire = viewer.weaponFireState;
    Inventory& inventory = viewer.scripts.progress.inventory;
    fire.fireMs += ms;
    std::int64_t shots = 0;
    while (fire.shotMs < fire.fireMs && weapon.shotInterval > 0) {
        fire.shotMs += weapon.shotInterval;
        if (inventory.loadedRounds(weapon.number) < roundsPerUse(weapon)) {
            fire.fireMs = 0;
            fire.shotMs = 0;
            break;
        }
        std::int32_t& clip = inventory.clip(weapon.number);
        clip = clampToInt32(std::int64_t{clip} - roundsPerUse(weapon));
        ++shots;
    }
    return shots;
}

// A frame of fire of an automatic or stream weapon.
void fireHeldWeapon(Viewer& viewer, const Hero& hero, const WeaponTableRow& weapon, std::int32_t kind,
                    std::int64_t ms)
{
    WeaponFireState& fire = viewer.weaponFireState;
    if (!fire.firing) {
        fire.firing = true;
        if (kind == kAutomatic) {
            viewer.playHeroSound(kShotSound, false);
            fire.loopSound = viewer.playHeroSound(kLoopSound, true);
        }
        viewer.startMuzzleEffects(hero);
    }
    for (EffectInstance& effect : viewer.muzzleEffects)
        effect.emittedTime = 0;

    if (kind == kStream) {
        viewer.fireLightCountdown = 0;
        aimStream(viewer, currentVariant(hero));
    }

    const std::int64_t shots = countShots(viewer, weapon, ms);
    if (shots <= 0)
        return;
    const std::int64_t damage = shots * weapon.damage;
    for (const StreamHit& hit : viewer.fireState.hitActors)
        hitActor(viewer, hit.actor, damage, hit.distance, weapon);
    if (kind != kAutomatic)
        return;
    viewer.fireLightCountdown = kFireLightMs;
    const std::array<float, 3> impact = impactPoint(viewer);
    const std::size_t count =
        std::min<std::size_t>(viewer.level.actors.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < count; ++i) {
        const LevelActor& actor = viewer.level.actors[i];
        if (actor.mode != kActorActive || !actor.active || actor.life == 0)
            continue;
        const std::array<float, 3> eye = eyePoint(actor);
        const float fromMuzzle = distance3(eye, viewer.weaponPoint);
        if (fromMuzzle < kMuzzleReach || distance3(eye, impact) < kImpactReach)
            hitActor(viewer, static_cast<std::int32_t>(i), damage, fromMuzzle, weapon);
    }
}

// A frame of a charge weapon: the charge grows while use is held; released after more than a
// second with a use of rounds loaded, the variant's weapon is thrown at twice the speed of a throw.
void chargeWeapon(Viewer& viewer, const Hero& hero, const WeaponTableRow& weapon, bool firing, std::int64_t ms)
{
    FireState& charge = viewer.fireState;
    WeaponFireState& fire = viewer.weaponFireState;
    if (firing) {
        if (!charge.charging) {
            charge.charging = true;
            charge.chargeMs = 0;
            fire.loopSound = viewer.playHeroSound(kLoopSound, true);
        }
        charge.chargeMs += ms;
        return;
    }
    if (!charge.charging)
        return;
    charge.charging = false;
    stopSound(fire.loopSound);
    fire.loopSound = kNoSound;
    Inventory& inventory = viewer.scripts.progress.inventory;
    const ModelVariant* variant = currentVariant(hero);
    if (charge.chargeMs <= kChargeNeededMs || inventory.loadedRounds(weapon.number) < roundsPerUse(weapon) ||
        variant == nullptr)
        return;
    std::int32_t& clip = inventory.clip(weapon.number);
    clip = clampToInt32(std::int64_t{clip} - roundsPerUse(weapon));
    viewer.fireLightCountdown = kFireLightMs;
    viewer.playHeroSound(kShotSound, false);
    viewer.spawnWeaponEffects(*variant, weapon, kChargedThrowSpeed);
    viewer.startMuzzleEffects(hero);
}

} // namespace

std::int32_t hurtAnimation(std::size_t direction, std::int32_t kind)
{
    const bool inTable = kind >= 0 && static_cast<std::size_t>(kind) < kActorKindCount;
    const std::size_t column = inTable ? static_cast<std::size_t>(kind) : kOtherKindColumn;
    return kHurtAnimations[std::min(direction, kDirections - 1)][column];
}

void Viewer::updateAim(const WeaponTableRow* weapon)
{
    AnimationState& hero = heroState;
    const float stairs = (hero.floorFlags & kStairsMask) == kStairs ? kStairsAimOffset : 0.0f;
    const float pitch = freeLook.pitch;
    const float h = std::clamp(0.5f - freeLook.yaw * 0.5f / kYawReach, 0.0f, 1.0f);
    const float v = std::clamp((pitch >= 0.0f ? pitch * kPitchUpScale : pitch / kPitchDownReach) * 0.5f + 0.5f - stairs,
                               0.0f, 1.0f);
    setAimWeights(hero, v, h);

    if (weapon == nullptr || !isAimingState(hero.state) || !levelLoaded) {
        aimState = -1;
        return;
    }
    const std::int32_t target = nearestTarget(level.actors, hero, collisionGrid());
    if (target != -1 && target != aimState) {
        const std::int32_t sound = levelSound(*this, level.eventSounds[kLockSound]);
        if (sound >= 0)
            playSoundAt(sound, std::nullopt, kOwnNote, 0, false);
    }
    aimState = target;
    if (target == -1 || !weapon->aimsAtTarget)
        return;

    const std::array<float, 3> eye = raised(hero.position, kHeroEyeHeight);
    const std::array<float, 3> point = eyePoint(level.actors[static_cast<std::size_t>(target)]);
    const float distance = distance3(eye, point);
    if (!(distance >= 1.0f))
        return;
    const float dx = point[0] - eye[0];
    const float dy = point[1] - eye[1];
    const float dz = point[2] - eye[2];
    const float aimV = std::clamp((dz / distance + 1.0f) * 0.5f - stairs, 0.0f, 1.0f);
    const float aimH = std::clamp(
        ((std::sin(hero.heading) * dy + std::cos(hero.heading) * dx) / distance + 1.0f) * 0.5f, 0.0f, 1.0f);
    setAimWeights(hero, aimV, aimH);
}

bool Viewer::reloadWeapon(std::int32_t weaponItem)
{
    if (heroIndex >= heroes.size())
        return false;
    const std::vector<WeaponTableRow>& rows = heroes[heroIndex].weaponRows;
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [weaponItem](const WeaponTableRow& r) { return r.weaponItem == weaponItem; });
    if (row == rows.end())
        return false;
    Inventory& inventory = scripts.progress.inventory;
    const std::int64_t loaded = inventory.loadedRounds(row->number);
    const std::int64_t carried = inventory.itemCount(row->ammunitionItem);
    const std::int64_t rounds = std::min(std::max<std::int64_t>(std::int64_t{row->clipRounds} - loaded, 0), carried);
    if (rounds < 1)
        return false;
    inventory.clip(row->number) = clampToInt32(loaded + rounds);
    const std::int64_t left = carried - rounds;
    if (left < 1)
        inventory.removeItem(row->ammunitionItem);
    else
        inventory.setItemCount(row->ammunitionItem, clampToInt32(left));
    return true;
}

void Viewer::shotHitsActor(const WeaponTableRow& weapon)
{
    if (!levelLoaded)
        return;
    const std::int32_t target = nearestTarget(level.actors, heroState, collisionGrid());
    if (target < 0)
        return;
    LevelActor& actor = level.actors[static_cast<std::size_t>(target)];
    const float distance = std::hypot(actor.anim.position[0] - heroState.position[0],
                                      actor.anim.position[1] - heroState.position[1]);
    if (!takeHit(actor, weapon.damage, findActorKind(actorKinds, actor.kind), distance, weapon.number))
        return;
    logLine("shot hits actor " + std::to_string(target) + ": its life " + std::to_string(actor.life));
    startActorHitAnimations(target, weapon.hitReaction);
}

void Viewer::updateWeaponFire(const Hero& hero, const WeaponTableRow* weapon, std::int32_t weaponKind,
                              std::uint32_t bits, float elapsedMs)
{
    fireState.shotTargets.clear();
    fireState.hitActors.clear();
    const std::int32_t state = heroState.state;
    const bool shooting = state == kHeroShootWalking || state == kHeroShootWalkingBack || state == kHeroShoot;
    const bool firing = weapon != nullptr && heroState.stateGates[AnimationState::holdToFire] && shooting &&
                        (bits & kUseBit) != 0 && levelLoaded;
    const std::int64_t ms = wholeMilliseconds(elapsedMs);

    if (weaponKind == kCharge && weapon != nullptr) {
        chargeWeapon(*this, hero, *weapon, firing, ms);
        if (firing)
            return;
    } else if (firing && (weaponKind == kAutomatic || weaponKind == kStream)) {
        fireHeldWeapon(*this, hero, *weapon, weaponKind, ms);
        return;
    }
    stopSound(weaponFireState.loopSound);
    stopSound(streamIdleSound);
    weaponFireState.loopSound = kNoSound;
    streamIdleSound = kNoSound;
    weaponFireState.firing = false;
    weaponFireState.fireMs = 0;
    weaponFireState.shotMs = 0;
}

void Viewer::applyBlow(const LevelActor& actor, std::int32_t damage)
{
    std::int32_t& life = scripts.progress.life;
    life = clampToInt32(std::max<std::int64_t>(std::int64_t{life} - damage, 0));
    logLine("blow of actor kind " + std::to_string(actor.kind) + ": -" + std::to_string(damage) + ", life " +
            std::to_string(life));

    // The side the blow comes from: the hero's facing against the way from the creature to him.
    const float dx = heroState.position[0] - actor.anim.position[0];
    const float dy = heroState.position[1] - actor.anim.position[1];
    const float distance = std::hypot(dx, dy);
    float c = 0.0f;
    if (distance > kSameSpot)
        c = (-std::sin(heroState.heading) * dx + std::cos(heroState.heading) * dy) / distance;
    const std::size_t direction = c > kBehindCosine ? kFromBehind : c < -kBehindCosine ? kFromFront : kFromSide;
    heroState.startHurt(hurtAnimation(direction, actor.kind), life < 1);
    updateWindowTitle();
}

void Viewer::updateHeroHeld()
{
    LevelActor* holder = holdingActor >= 0 && static_cast<std::size_t>(holdingActor) < level.actors.size()
                             ? &level.actors[static_cast<std::size_t>(holdingActor)]
                             : nullptr;
    const NpcCaracEntry* entry = holder ? namedActorKind(actorKinds, holder->kind) : nullptr;

    if (heroState.heldLoops > 0 && entry) {
        const std::int64_t bite = std::max<std::int64_t>(entry->values[kKindBiteDamage], 0);
        std::int32_t& life = scripts.progress.life;
        life = clampToInt32(std::max<std::int64_t>(std::int64_t{life} - heroState.heldLoops * bite, 0));
        logLine("held, bitten: life " + std::to_string(life));
        if (life < 1)
            heroState.startHurt(kBittenToDeath, true);
        updateWindowTitle();
    }
    if (heroState.heldReleased && holder) {
        if (entry)
            holder->life = clampToInt32(std::int64_t{holder->life} -
                                        std::max<std::int64_t>(entry->values[kKindBreakFreeCost], 0));
        holder->untargetable = false;
        holder->newState = false;
        logLine("broke free: actor life " + std::to_string(holder->life));
    }
}

void Viewer::onHeroAnimationEvent()
{
    if (!levelLoaded || heroIndex >= heroes.size())
        return;
    Hero& hero = heroes[heroIndex];
    const std::array<float, 3> place = raised(heroState.position, kHeroSoundHeight);
    const auto play = [this, &place](std::int32_t index) {
        const std::int32_t sound = levelSound(*this, index);
        if (sound >= 0)
            playSoundAt(sound, place, kOwnNote, 0, false);
    };
    const ModelVariant* variant = currentVariant(hero);

    for (const AnimationEvent& event : heroState.events) {
        if (event.kind == kEventFootstep) {
            const std::int32_t tag = heroState.floorTag;
            if (tag >= 0 && static_cast<std::size_t>(tag) < level.footstepTables.size()) {
                const auto& columns = level.footstepTables[static_cast<std::size_t>(tag)].column;
                if (event.value < columns.size())
                    play(columns[event.value]);
            }
        } else if (event.kind == kEventWeapon) {
            for (const WeaponEventSound& sound : kWeaponEventSounds)
                if (event.value == sound.value)
                    play(level.eventSounds[sound.eventSound]);
            if (variant == nullptr)
                continue;
            // The second animation sound also stands in for value 2 on a weapon without a firing
            // loop (its third sound slot empty).
            if (event.value == 1)
                playHeroSound(kAnimationSound, false);
            else if (event.value == 3 || (event.value == 2 && variant->byteIndices[kLoopSound] < 0))
                playHeroSound(kSecondAnimationSound, false);
        }
    }
    // The hand swaps come after every sound of the frame.
    for (const AnimationEvent& event : heroState.events) {
        if (event.kind != kEventHand)
            continue;
        if (event.value == kHandSwapValue) {
            heroEventState = static_cast<std::int32_t>(
                std::min<std::uint64_t>(hero.currentHand, std::numeric_limits<std::int32_t>::max()));
            hero.currentHand = hero.findHandVariant(kSwapHand);
        } else if (heroEventState >= 0) {
            hero.currentHand = static_cast<std::uint64_t>(heroEventState);
            heroEventState = -1;
        }
        updateWindowTitle();
    }
}

} // namespace duskward
