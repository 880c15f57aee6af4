// Weapons the hero throws, and the fire effects and light of the weapon in his hand.
//
// A thrown weapon flies from the weapon's point, sliding along walls (radius 10); it explodes at
// once when it comes within 70 of a creature's body (80 above its feet), when it hits a wall, or
// after 4000 ms in the air. A heavy one (ammunition item 118) flies 2500 ms at most and, when it
// hits a wall, lands there instead (its clock set to 2000 ms) and lies until 4000 ms. Exploding
// sets the clock to 4000 ms: every creature about, alive and nearer than 320 (heavy) or 220 to its
// eye point takes the weapon's damage; the explosion dies away until 5500 ms and the weapon is
// dropped from the list, the others keeping their order.
//
// A weapon variant's effects lie in the `Viewer`'s `effectDefinitions`: its own ones from its
// entry of `variantFirstEffect`, the flight and then the explosion effects of its second block
// from its entry of `variantFirstStreamEffect`. An index past the list makes an effect without a
// definition, which does nothing.
#include "world/combat.h"

#include "data/collision_grid.h"
#include "world/creatures.h"
#include "world/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kHeavyAmmunition = 118;
constexpr float kFlightRadius = 10.0f;
// A creature's body, which a weapon in flight explodes on, is this high above its feet.
constexpr float kBodyHeight = 80.0f;
constexpr float kBodyReach = 70.0f;
constexpr std::int32_t kHeavyFlightMs = 2500;
constexpr std::int32_t kFlightMs = 4000;
constexpr std::int32_t kLandedClockMs = 2000;
constexpr std::int32_t kExplosionClockMs = 4000;
constexpr std::int32_t kDoneAfterMs = 5500;
constexpr float kHeavyBlast = 320.0f;
constexpr float kBlast = 220.0f;
// The second block's sounds, by their place among its three indices.
constexpr std::size_t kFlightSound = 0;
constexpr std::size_t kLandingSound = 1;
constexpr std::size_t kExplosionSound = 2;
// A thrown weapon turned toward a target nearer than this keeps the hero's facing.
constexpr float kShortestAim = 1.0f;
// The weapon kind of a stream, whose own effects are split into the muzzle's and three copies of
// the stream's.
constexpr std::int32_t kStream = 4;
constexpr std::size_t kStreamPasses = 3;
// An effect index that lies past every list.
constexpr std::size_t kNoEffect = std::numeric_limits<std::size_t>::max();

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool isAlive(const LevelActor& actor)
{
    return actor.mode == kActorActive && actor.active && actor.life != 0;
}

void placeEffects(std::vector<EffectInstance>& effects, const std::array<float, 3>& place, bool emit)
{
    for (EffectInstance& effect : effects) {
        effect.x = place[0];
        effect.y = place[1];
        effect.z = place[2];
        if (emit)
            effect.emittedTime = 0;
    }
}

// Instances of `count` definitions of the list from `first` on.
void appendEffects(const Viewer& viewer, std::size_t first, std::size_t count, std::vector<EffectInstance>& out)
{
    const std::uint64_t size = viewer.effectDefinitions.size();
    out.reserve(out.size() + count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool inside = first < size && i < size - first;
        out.push_back(inside ? EffectInstance(viewer.effectDefinitions[first + i]) : EffectInstance());
    }
}

// The index of a model variant of the current hero; none for another variant.
std::optional<std::size_t> variantIndex(const Viewer& viewer, const ModelVariant& variant)
{
    if (viewer.heroIndex >= viewer.heroes.size())
        return std::nullopt;
    const std::vector<ModelVariant>& variants = viewer.heroes[viewer.heroIndex].modelVariants;
    for (std::size_t i = 0; i < variants.size(); ++i)
        if (&variants[i] == &variant)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> firstEffect(const std::map<std::size_t, std::size_t>& starts,
                                       std::optional<std::size_t> variant)
{
    if (!variant)
        return std::nullopt;
    const auto found = starts.find(*variant);
    if (found == starts.end())
        return std::nullopt;
    return found->second;
}

SoundHandle playWeaponSound(Viewer& viewer, const ThrownWeapon& weapon, std::size_t sound, bool loop)
{
    if (weapon.variant == nullptr)
        return kNoSound;
    return viewer.playBankSoundAt(weapon.variant->name, weapon.variant->secondIndices[sound], weapon.place, loop);
}

void explode(Viewer& viewer, ThrownWeapon& weapon)
{
    weapon.state = kThrownExploding;
    weapon.timeMs = kExplosionClockMs;
    stopSound(weapon.flightSound);
    weapon.flightSound = kNoSound;
    playWeaponSound(viewer, weapon, kExplosionSound, false);
    if (weapon.variant != nullptr)
        weapon.startColourAnimation(weapon.variant->secondAnimationIndicesHigh);
    placeEffects(weapon.explosionEffects, weapon.place, true);

    const float blast = weapon.heavy ? kHeavyBlast : kBlast;
    std::vector<LevelActor>& actors = viewer.level.actors;
    const std::size_t count = std::min<std::size_t>(actors.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < count; ++i) {
        LevelActor& actor = actors[i];
        if (!isAlive(actor))
            continue;
        const std::array<float, 3> eye{actor.anim.position[0], actor.anim.position[1],
                                       actor.anim.position[2] + actorEyeHeight(actor.kind)};
        const float distance = distance3(weapon.place, eye);
        if (!(distance < blast))
            continue;
        if (takeHit(actor, weapon.damage, findActorKind(viewer.actorKinds, actor.kind), distance, weapon.weapon))
            viewer.startActorHitAnimations(static_cast<std::int32_t>(i), weapon.hitReaction);
    }
    weapon.state = kThrownDyingAway;
}

void fly(Viewer& viewer, ThrownWeapon& weapon, std::int32_t ms)
{
    const auto step = static_cast<float>(ms);
    const std::array<float, 3> target{weapon.place[0] + weapon.velocity[0] * step,
                                      weapon.place[1] + weapon.velocity[1] * step,
                                      weapon.place[2] + weapon.velocity[2] * step};
    bool hitWall = false;
    const CollisionGrid* grid = viewer.levelLoaded ? viewer.collisionGrid() : nullptr;
    if (grid != nullptr) {
        std::array<float, 3> end{};
        hitWall = grid->moveWithSlide(weapon.place, target, kFlightRadius, end);
        weapon.place = end;
    } else {
        weapon.place = target;
    }
    placeEffects(weapon.flightEffects, weapon.place, true);

    const auto near = [&weapon](const LevelActor& a) {
        const std::array<float, 3> body{a.anim.position[0], a.anim.position[1], a.anim.position[2] + kBodyHeight};
        return isAlive(a) && distance3(weapon.place, body) < kBodyReach;
    };
    const bool nearCreature =
        viewer.levelLoaded && std::any_of(viewer.level.actors.begin(), viewer.level.actors.end(), near);
    if (nearCreature) {
        explode(viewer, weapon);
    } else if (weapon.heavy && hitWall) {
        weapon.state = kThrownLanded;
        weapon.timeMs = kLandedClockMs;
        stopSound(weapon.flightSound);
        weapon.flightSound = kNoSound;
        playWeaponSound(viewer, weapon, kLandingSound, false);
    } else if (hitWall || weapon.timeMs >= (weapon.heavy ? kHeavyFlightMs : kFlightMs)) {
        explode(viewer, weapon);
    }
}

} // namespace

void ThrownWeapon::startColourAnimation(std::span<const std::int32_t> animationIndices)
{
    if (variant == nullptr || animationIndices.empty())
        return;
    const std::int32_t index = animationIndices.front();
    if (index < 0 || static_cast<std::size_t>(index) >= variant->propertyAnimations.size())
        return;
    colourPlayer.finishColour(colourTarget);
    colourPlayer.startWithValue(variant->propertyAnimations[static_cast<std::size_t>(index)], colourTarget);
    colourPlaying = true;
}

void Viewer::spawnWeaponEffects(const ModelVariant& variant, const WeaponTableRow& weapon, float speed)
{
    if (!variant.hasSecondModel)
        return;
    ThrownWeapon thrown;
    thrown.variant = &variant;
    thrown.place = weaponPoint;
    thrown.heavy = weapon.ammunitionItem == kHeavyAmmunition;
    thrown.damage = weapon.damage;
    thrown.weapon = weapon.number;
    thrown.hitReaction = weapon.hitReaction;

    std::array<float, 3> direction{-std::sin(heroState.heading), std::cos(heroState.heading), 0.0f};
    if (levelLoaded) {
        if (const std::int32_t target = nearestTarget(level.actors, heroState, collisionGrid()); target >= 0) {
            const LevelActor& actor = level.actors[static_cast<std::size_t>(target)];
            const std::array<float, 3> eye{actor.anim.position[0], actor.anim.position[1],
                                           actor.anim.position[2] + actorEyeHeight(actor.kind)};
            const float distance = distance3(eye, weaponPoint);
            if (distance > kShortestAim)
                direction = {(eye[0] - weaponPoint[0]) / distance, (eye[1] - weaponPoint[1]) / distance,
                             (eye[2] - weaponPoint[2]) / distance};
        }
    }
    thrown.velocity = {direction[0] * speed, direction[1] * speed, direction[2] * speed};

    if (const auto first = firstEffect(variantFirstStreamEffect, variantIndex(*this, variant))) {
        appendEffects(*this, *first, variant.secondEffectsLow.size(), thrown.flightEffects);
        const std::size_t flights = variant.secondEffectsLow.size();
        appendEffects(*this, *first <= kNoEffect - flights ? *first + flights : kNoEffect,
                      variant.secondEffectsHigh.size(), thrown.explosionEffects);
    }
    placeEffects(thrown.flightEffects, thrown.place, true);
    thrown.flightSound = playWeaponSound(*this, thrown, kFlightSound, true);
    thrown.startColourAnimation(variant.secondAnimationIndicesLow);
    thrownWeapons.push_back(std::move(thrown));
}

void Viewer::updateThrownWeapons(std::int32_t ms)
{
    for (ThrownWeapon& weapon : thrownWeapons) {
        weapon.timeMs = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{weapon.timeMs} + ms, std::numeric_limits<std::int32_t>::max()));
        switch (weapon.state) {
        case kThrownFlying:
            fly(*this, weapon, ms);
            break;
        case kThrownLanded:
            if (weapon.timeMs >= kExplosionClockMs)
                explode(*this, weapon);
            break;
        case kThrownDyingAway:
            if (weapon.timeMs > kDoneAfterMs)
                weapon.state = kThrownDone;
            break;
        default:
            break;
        }
        for (EffectInstance& effect : weapon.flightEffects)
            effect.update(ms);
        for (EffectInstance& effect : weapon.explosionEffects)
            effect.update(ms);
        if (weapon.colourPlaying) {
            weapon.colourPlayer.advanceColour(weapon.colourTarget, ms);
            const PropertyAnimation* animation = weapon.colourPlayer.definition();
            if (animation == nullptr || weapon.colourPlayer.elapsed >= animation->length)
                weapon.colourPlaying = false;
        }
    }
    std::erase_if(thrownWeapons, [](const ThrownWeapon& weapon) { return weapon.state == kThrownDone; });
}

void Viewer::startMuzzleEffects(const Hero& hero)
{
    if (hero.currentVariant >= hero.modelVariants.size())
        return;
    const ModelVariant& variant = hero.modelVariants[hero.currentVariant];
    if (&variant != muzzleVariant) {
        muzzleEffects.clear();
        streamEffects.clear();
        if (const auto first = firstEffect(variantFirstEffect, variantIndex(*this, variant))) {
            const std::size_t own = variant.slotEffects.size();
            const std::size_t muzzle =
                variant.weaponKind == kStream ? std::min<std::size_t>(std::max(variant.slotCount, 0), own) : own;
            appendEffects(*this, *first, muzzle, muzzleEffects);
            if (variant.weaponKind == kStream)
                for (std::size_t pass = 0; pass < kStreamPasses; ++pass)
                    appendEffects(*this, *first <= kNoEffect - muzzle ? *first + muzzle : kNoEffect, own - muzzle,
                                  streamEffects);
        }
        muzzleVariant = &variant;
    }
    for (EffectInstance& effect : muzzleEffects) {
        effect.x = weaponPoint[0];
        effect.y = weaponPoint[1];
        effect.z = weaponPoint[2];
        effect.angle = heroState.heading;
        effect.emittedTime = 0;
    }
    if (!variant.slotListsLow.empty()) {
        const std::int32_t animation = variant.slotListsLow.front();
        if (animation >= 0 && static_cast<std::size_t>(animation) < variant.propertyAnimations.size()) {
            FirePlayer& light = firePlayers[0];
            light.player.finishColour(light.target);
            light.player.start(variant.propertyAnimations[static_cast<std::size_t>(animation)]);
            light.showing = true;
        }
    }
}

} // namespace duskward
