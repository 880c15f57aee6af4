// The sprites of the scene and the effects fed near the floor.
//
// Every frame the world step moves the hero's three step effects to where his body's parts touch
// the effects' floor (`effectGroundZ`, which the scripts set to the ground of a spot), a little
// ahead of him so that the dust rises where his feet come down rather than where they were, and
// starts the wading effect at his hips while they are under that height; the world update does
// the same for every creature that carries step effects, with one of its two sets. After the world
// step `Viewer::submitSceneEffects` turns the live particles of every running effect, and the
// glints on the objects that can be picked up, into the frame's sprites (render/scene_sprites.h).
// The list lives in the `Viewer` and keeps its storage.
#include "world/viewer.h"

#include "common/game_random.h"
#include "world/hero_movement.h"

#include <algorithm>
#include <cmath>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// The step effects start where the hero will be this far ahead at his current speed; the speed
// is taken over a frame of at most kLeadFrameMs, so that a long frame does not shrink the lead.
constexpr float kStepLeadMs = 230.0f;
constexpr float kLeadFrameMs = 66.0f;
// A step effect's next particle is due within this many ms per part found (fewer while running).
constexpr int kStepSpreadMs = 700;
constexpr int kRunningStepSpreadMs = 150;
constexpr int kShortestStepTimer = 10;
// A creature's step effects: due within this many ms per part, or, for the second set, after
// half of it.
constexpr int kCreatureStepSpreadMs = 400;
constexpr int kCreatureSecondSetMs = 200;
constexpr std::size_t kHipBone = 1;
// Object flags: either of the glint bits, and the one that shows the glint only in the beam.
constexpr std::uint16_t kGlintFlags = 0x110;
constexpr std::uint16_t kGlintInBeam = 0x40;
constexpr float kFullLevel = 255.0f;

Float3 float3(const Vec3& v)
{
    return {v[0], v[1], v[2]};
}

// Starts a step effect's emission again at `place`, its next particle due after `timer` ms.
void startStep(EffectInstance& effect, const Vec3& place, std::int32_t timer)
{
    effect.x = place[0];
    effect.y = place[1];
    effect.z = place[2];
    effect.emittedTime = 0;
    effect.emissionTimer = timer;
}

// Calls `visit` on every effect instance whose particles are drawn, in the order they are drawn.
template <typename Visit>
void forEachDrawnEffect(const Viewer& viewer, Visit&& visit)
{
    std::for_each(viewer.levelEmitters.begin(), viewer.levelEmitters.end(), visit);
    std::for_each(viewer.muzzleEffects.begin(), viewer.muzzleEffects.end(), visit);
    std::for_each(viewer.streamEffects.begin(), viewer.streamEffects.end(), visit);
    for (const ThrownWeapon& weapon : viewer.thrownWeapons) {
        std::for_each(weapon.flightEffects.begin(), weapon.flightEffects.end(), visit);
        std::for_each(weapon.explosionEffects.begin(), weapon.explosionEffects.end(), visit);
    }
    for (const ActorEffects& record : viewer.actorEffects)
        std::for_each(record.slotEffects.begin(), record.slotEffects.end(), visit);
    for (const ObjectEffects& record : viewer.objectEffects)
        std::for_each(record.effects.begin(), record.effects.end(), visit);
    if (viewer.ambientOn)
        visit(viewer.ambientEffect);
    std::for_each(viewer.heroEffects.begin(), viewer.heroEffects.end(), visit);
    // A creature's two sets of step effects are drawn slot by slot: the first of both, and so on.
    for (const ActorEffects& record : viewer.actorEffects)
        for (std::size_t slot = 0; slot < kActorFootEffectCount; ++slot)
            for (const auto& set : record.footEffects)
                visit(set[slot]);
    visit(viewer.heroTrailEffect);
}

} // namespace

std::span<const SpriteQuad> Viewer::collectSprites()
{
    sprites.clear();
    if (!cameraViewReady || effectAtlasRects.size() != effectDefinitions.size())
        return sprites;
    // Room for every particle and glint there can be, so that the list does not grow with a busier
    // frame: the pools never change size while their effects run.
    std::size_t most = level.objects.size();
    forEachDrawnEffect(*this, [&most](const EffectInstance& effect) { most += effect.particles().size(); });
    sprites.reserve(most);
    const SpriteProjection projection{cameraView, spriteRects, sprites};
    forEachDrawnEffect(*this, [&projection](const EffectInstance& effect) { projectLevelSprites(projection, effect); });
    return sprites;
}

void Viewer::addObjectGlints(std::vector<SpriteQuad>& list)
{
    if (!cameraViewReady || !levelLoaded || !glintPlace.placed())
        return;
    const GlintPulse pulse = glintPulse(glintTime);
    const BeamShape beam{lampLight.range, lampLight.cone};
    for (const LevelObject& object : level.objects) {
        if (!object.shown || !object.pickable || (object.flags & kGlintFlags) == 0)
            continue;
        float level = kGlintPlainLevel;
        if ((object.flags & kGlintInBeam) != 0) {
            if (!lampLight.lit)
                continue;
            level = spotFactor(float3(lampLight.place), float3(lampLight.direction), float3(object.position), beam) *
                    kFullLevel;
            if (!(level > 0.0f))
                continue;
        }
        appendGlint(list, cameraView, glintPlace, pulse, object.position, level);
    }
}

void Viewer::updateHeroEffectEmitters(const Hero& hero, std::span<const Matrix4> boneMatrices, float elapsedMs)
{
    const Vec3& place = heroState.position;
    std::array<float, 2> lead{};
    if (elapsedMs > 0.0f) {
        const float scale = kStepLeadMs / std::min(elapsedMs, kLeadFrameMs);
        lead = {(place[0] - lastHeroPlace[0]) * scale, (place[1] - lastHeroPlace[1]) * scale};
    }
    lastHeroPlace = place;

    const std::int32_t ms = wholeMilliseconds(elapsedMs);
    for (EffectInstance& effect : heroEffects)
        effect.update(ms);
    heroTrailEffect.update(ms);

    if (heroEffects[0].definition() == nullptr || closeUpHidesHero())
        return;

    std::array<Vec3, 3> parts{};
    const std::size_t found =
        findPartsNearFloor(hero.model, boneMatrices, heroState.heading, place, effectGroundZ, parts);
    const int spread = (heroState.state == kHeroRun ? kRunningStepSpreadMs : kStepSpreadMs) * static_cast<int>(found);
    for (std::size_t j = 0; j < found; ++j)
        startStep(heroEffects[j], {parts[j][0] + lead[0], parts[j][1] + lead[1], effectGroundZ},
                  std::max(kShortestStepTimer, gameRand() % spread));

    // No part on the floor: the hero wades when his hips are under the surface.
    if (found > 0 || boneMatrices.size() <= kHipBone || heroTrailEffect.definition() == nullptr)
        return;
    const Matrix4& hips = boneMatrices[kHipBone];
    if (!(effectGroundZ > hips[14] + place[2]))
        return;
    const float c = std::cos(heroState.heading);
    const float s = std::sin(heroState.heading);
    heroTrailEffect.emittedTime = 0;
    heroTrailEffect.x = c * hips[12] - s * hips[13] + place[0];
    heroTrailEffect.y = s * hips[12] + c * hips[13] + place[1];
    heroTrailEffect.z = effectGroundZ;
}

void Viewer::updateActorEffectSlots(const LevelActor& actor, ActorEffects& record, std::int32_t ms)
{
    for (auto& set : record.footEffects)
        for (EffectInstance& effect : set)
            effect.update(ms);
    if (record.footEffects[0][0].definition() == nullptr || !actor.active || actor.mode != kActorActive ||
        actor.anim.pose.translations.empty() || actor.number < 0 ||
        static_cast<std::size_t>(actor.number) >= levelModels.size())
        return;
    const Model& model = levelModels[static_cast<std::size_t>(actor.number)];
    model.computeBoneMatrices(actor.anim.pose, entityBoneMatrices);
    std::array<Vec3, 3> parts{};
    const std::size_t found =
        findPartsNearFloor(model, entityBoneMatrices, actor.anim.heading, actor.anim.position, effectGroundZ, parts);
    auto& set = record.footEffects[actor.secondEmitters ? 1 : 0];
    const int k = static_cast<int>(found);
    for (std::size_t j = 0; j < found; ++j) {
        if (set[j].definition() == nullptr)
            continue;
        const std::int32_t timer = actor.secondEmitters ? std::max(kShortestStepTimer, k * kCreatureSecondSetMs)
                                                        : std::max(kShortestStepTimer, gameRand() % (k * kCreatureStepSpreadMs));
        startStep(set[j], parts[j], timer);
    }
}

} // namespace duskward
