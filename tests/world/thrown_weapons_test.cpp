// Thrown weapons at 20 ms steps: a heavy one lands on a wall and explodes at 4000 ms, a light one
// explodes on the wall, either explodes at once near a creature, the blast's radius, the removal
// after 5500 ms; the weapon's effects from the variant's lists; the fire effects of the weapon in
// hand and its fire light.
#include "behaviour_fixture.h"
#include "creature_fixture.h"
#include "world_frame_fixture.h"

#include "world/combat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace duskward::worldtest {
namespace {

constexpr std::int32_t kStepMs = 20;
constexpr std::int32_t kHeavyAmmunition = 118;
// The wall the weapons fly into lies across y = kWallY; they leave from kThrowPoint along +y.
constexpr float kWallY = 600.0f;
constexpr std::array<float, 3> kThrowPoint{0.0f, 150.0f, 100.0f};
constexpr std::int32_t kDamage = 25;

std::shared_ptr<const EffectDefinition> effect(std::int32_t particles)
{
    auto definition = std::make_shared<EffectDefinition>();
    definition->particleCount = particles;
    definition->particleLife = 100;
    definition->emissionDuration = 50;
    return definition;
}

class ThrownWeapons : public WorldFrame {
protected:
    // Enters the room with a weapon of `kind` in the hero's hand, its variant made by `shape`, a
    // wall across the room ahead of the hero, and the weapon's point at kThrowPoint.
    template <typename Shape>
    void enterWith(std::int32_t kind, Shape shape)
    {
        Hero hero = testHero(kind);
        hero.currentVariant = kWeaponVariant;
        ModelVariant& v = hero.modelVariants[kWeaponVariant];
        v.hasSecondModel = true;
        shape(v);
        enterRoom(hero);
        viewer.level.collision = wallGrid({{kWallY, -2000.0f, 2000.0f}});
        viewer.weaponPoint = kThrowPoint;
        weapon().damage = kDamage;
        weapon().number = 2;
    }
    void enterWith(std::int32_t kind = 2)
    {
        enterWith(kind, [](ModelVariant&) {});
    }

    Hero& hero() { return viewer.heroes[0]; }
    WeaponTableRow& weapon() { return hero().weaponRows[0]; }
    const ModelVariant& variant() { return hero().modelVariants[kWeaponVariant]; }
    ThrownWeapon& thrown(std::size_t i = 0) { return viewer.thrownWeapons[i]; }

    void throwIt(bool heavy)
    {
        weapon().ammunitionItem = heavy ? kHeavyAmmunition : kAmmunitionItem;
        viewer.spawnWeaponEffects(variant(), weapon(), 1.0f);
    }
    // Steps until the first weapon's state is no longer `state`, at most `limit` steps; the steps
    // taken.
    int stepWhile(std::int32_t state, int limit = 1000)
    {
        int steps = 0;
        while (steps < limit && !viewer.thrownWeapons.empty() && thrown().state == state) {
            viewer.updateThrownWeapons(kStepMs);
            ++steps;
        }
        return steps;
    }
    // A creature with 100 life whose eye point lies at `eye`, out of the aim (untargetable).
    static LevelActor creatureWithEyeAt(const std::array<float, 3>& eye)
    {
        LevelActor actor = creatureAt(0, {eye[0], eye[1], eye[2] - actorEyeHeight(0)});
        actor.life = 100;
        actor.untargetable = true;
        return actor;
    }
    // Where a light weapon thrown now explodes on the wall.
    std::array<float, 3> explosionPlace()
    {
        throwIt(false);
        stepWhile(kThrownFlying);
        const std::array<float, 3> place = thrown().place;
        viewer.thrownWeapons.clear();
        return place;
    }
};

TEST_F(ThrownWeapons, AHeavyWeaponLandsOnTheWallAndExplodesAt4000WithRadius320)
{
    enterWith();
    throwIt(true);
    ASSERT_EQ(viewer.thrownWeapons.size(), 1u);
    EXPECT_TRUE(thrown().heavy);
    EXPECT_EQ(thrown().velocity, (std::array<float, 3>{0.0f, 1.0f, 0.0f})) << "along the hero's facing";
    const int flying = stepWhile(kThrownFlying);
    EXPECT_EQ(thrown().state, kThrownLanded);
    EXPECT_EQ(thrown().timeMs, 2000);
    EXPECT_NEAR(thrown().place[1], kWallY - 10.0f, 3.0f) << "stopped at the wall";
    EXPECT_LT(flying * kStepMs, 2500);

    // Creatures 319 and 321 from where it lies.
    const std::array<float, 3> at = thrown().place;
    viewer.level.actors = {creatureWithEyeAt({at[0] + 319.0f, at[1], at[2]}),
                           creatureWithEyeAt({at[0] - 321.0f, at[1], at[2]})};
    const int lying = stepWhile(kThrownLanded);
    EXPECT_EQ(lying, 100) << "2000 ms on the clock of the landing";
    EXPECT_EQ(thrown().state, kThrownDyingAway);
    EXPECT_EQ(thrown().timeMs, 4000);
    EXPECT_EQ(viewer.level.actors[0].life, 100 - kDamage);
    EXPECT_EQ(viewer.level.actors[1].life, 100);

    // Dropped once the clock passes 5500 ms.
    for (int i = 0; i < 75; ++i)
        viewer.updateThrownWeapons(kStepMs);
    ASSERT_EQ(viewer.thrownWeapons.size(), 1u);
    EXPECT_EQ(thrown().timeMs, 5500);
    viewer.updateThrownWeapons(kStepMs);
    EXPECT_TRUE(viewer.thrownWeapons.empty());
}

TEST_F(ThrownWeapons, ALightWeaponExplodesOnTheWallWithRadius220)
{
    enterWith();
    const std::array<float, 3> at = explosionPlace();
    viewer.level.actors = {creatureWithEyeAt({at[0] - 219.0f, at[1], at[2]}),
                           creatureWithEyeAt({at[0] + 221.0f, at[1], at[2]}),
                           creatureWithEyeAt({at[0], at[1] - 150.0f, at[2] + 150.0f})};
    viewer.level.actors[2].mode = kActorDying; // not about: spared
    throwIt(false);
    stepWhile(kThrownFlying);
    EXPECT_EQ(thrown().state, kThrownDyingAway);
    EXPECT_EQ(thrown().timeMs, 4000);
    EXPECT_EQ(viewer.level.actors[0].life, 100 - kDamage);
    EXPECT_EQ(viewer.level.actors[1].life, 100);
    EXPECT_EQ(viewer.level.actors[2].life, 100);
}

TEST_F(ThrownWeapons, ACreatureNearItsPathExplodesItInFlight)
{
    enterWith();
    // Its body (80 above its feet) 50 beside the path at y = 400.
    LevelActor near = creatureAt(0, {50.0f, 400.0f, kThrowPoint[2] - 80.0f});
    near.life = 100;
    near.untargetable = true;
    viewer.level.actors = {near};
    throwIt(true);
    const int steps = stepWhile(kThrownFlying);
    EXPECT_EQ(thrown().state, kThrownDyingAway) << "heavy, yet it does not wait";
    EXPECT_NEAR(thrown().place[1], 400.0f, 70.0f);
    EXPECT_LT(steps * kStepMs, 450);
    EXPECT_EQ(viewer.level.actors[0].life, 100 - kDamage);
}

TEST_F(ThrownWeapons, AWeaponThrownAtATargetFliesToItsEyeAndOneInTheAirExplodesByItsClock)
{
    enterWith();
    viewer.level.collision = wallGrid({});
    LevelActor target = creatureAt(0, {300.0f, 550.0f, 0.0f});
    target.life = 100;
    viewer.level.actors = {target};
    throwIt(false);
    const std::array<float, 3> to{300.0f - kThrowPoint[0], 550.0f - kThrowPoint[1], 50.0f - kThrowPoint[2]};
    const float length = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(thrown().velocity[i], to[i] / length, 1e-5f);

    // Without a creature or a wall the clock decides: 4000 ms light, 2500 ms heavy.
    viewer.level.actors.clear();
    viewer.thrownWeapons.clear();
    for (const bool heavy : {false, true}) {
        throwIt(heavy);
        EXPECT_EQ(stepWhile(kThrownFlying) * kStepMs, heavy ? 2500 : 4000);
        viewer.thrownWeapons.clear();
    }
}

TEST_F(ThrownWeapons, WeaponsThatAreDoneGoAndTheOthersKeepTheirOrder)
{
    enterWith();
    viewer.level.collision = wallGrid({});
    for (const std::int32_t damage : {1, 2, 3}) {
        weapon().damage = damage;
        throwIt(false);
        for (int i = 0; i < 50; ++i)
            viewer.updateThrownWeapons(kStepMs);
    }
    // The first exploded at 4000 ms and went at 5520; the other two fly on.
    for (int i = 0; i < 125; ++i)
        viewer.updateThrownWeapons(kStepMs);
    ASSERT_EQ(viewer.thrownWeapons.size(), 3u);
    viewer.updateThrownWeapons(kStepMs);
    ASSERT_EQ(viewer.thrownWeapons.size(), 2u);
    EXPECT_EQ(thrown(0).damage, 2);
    EXPECT_EQ(thrown(1).damage, 3);
}

TEST_F(ThrownWeapons, ItsEffectsComeFromTheVariantsSecondListsAndNothingBeyondTheList)
{
    const auto flightA = effect(3);
    const auto flightB = effect(4);
    const auto blast = effect(5);
    enterWith(2, [&](ModelVariant& v) {
        v.slotEffects = {effect(1)};
        v.secondEffectsLow = {flightA, flightB};
        v.secondEffectsHigh = {blast};
    });
    throwIt(false);
    ASSERT_EQ(thrown().flightEffects.size(), 2u);
    ASSERT_EQ(thrown().explosionEffects.size(), 1u);
    EXPECT_EQ(thrown().flightEffects[0].definition(), flightA.get());
    EXPECT_EQ(thrown().flightEffects[1].definition(), flightB.get());
    EXPECT_EQ(thrown().explosionEffects[0].definition(), blast.get());
    EXPECT_EQ(thrown().flightEffects[0].emittedTime, 0) << "emitting";
    EXPECT_EQ(thrown().flightEffects[0].x, kThrowPoint[0]);

    // A start near the end of the list: what lies beyond has no definition.
    viewer.thrownWeapons.clear();
    viewer.variantFirstStreamEffect[kWeaponVariant] = viewer.effectDefinitions.size() - 1;
    throwIt(false);
    EXPECT_EQ(thrown().flightEffects[0].definition(), blast.get());
    EXPECT_EQ(thrown().flightEffects[1].definition(), nullptr);
    EXPECT_EQ(thrown().explosionEffects[0].definition(), nullptr);
    viewer.variantFirstStreamEffect[kWeaponVariant] = std::numeric_limits<std::size_t>::max();
    throwIt(false);
    EXPECT_EQ(thrown(1).flightEffects[0].definition(), nullptr);
    for (int i = 0; i < 300; ++i)
        viewer.updateThrownWeapons(kStepMs);
    EXPECT_TRUE(viewer.thrownWeapons.empty());

    // A variant without its second model throws nothing.
    hero().modelVariants[kWeaponVariant].hasSecondModel = false;
    throwIt(false);
    EXPECT_TRUE(viewer.thrownWeapons.empty());
}

TEST_F(ThrownWeapons, ItsColourAnimationsComeFromTheVariantsSecondLists)
{
    auto glow = std::make_shared<PropertyAnimation>();
    glow->length = 100;
    auto flash = std::make_shared<PropertyAnimation>();
    flash->length = 300;
    enterWith(2, [&](ModelVariant& v) {
        v.propertyAnimations = {glow, flash};
        v.secondAnimationIndicesLow = {0};
        v.secondAnimationIndicesHigh = {1};
    });
    throwIt(false);
    EXPECT_TRUE(thrown().colourPlaying);
    EXPECT_EQ(thrown().colourPlayer.definition(), glow.get());
    for (int i = 0; i < 6; ++i)
        viewer.updateThrownWeapons(kStepMs);
    EXPECT_FALSE(thrown().colourPlaying) << "the flight's glow has run its length";
    stepWhile(kThrownFlying);
    EXPECT_TRUE(thrown().colourPlaying);
    EXPECT_EQ(thrown().colourPlayer.definition(), flash.get());

    // Indices that name nothing start nothing.
    viewer.thrownWeapons.clear();
    hero().modelVariants[kWeaponVariant].secondAnimationIndicesLow = {7};
    throwIt(false);
    EXPECT_FALSE(thrown().colourPlaying);
}

TEST_F(ThrownWeapons, AStreamWeaponsMuzzleEffectsAreItsFirstOnesAndEachStreamEffectComesThreeTimes)
{
    const std::vector<std::shared_ptr<const EffectDefinition>> own = {effect(1), effect(2), effect(3), effect(4),
                                                                      effect(5)};
    enterWith(4, [&](ModelVariant& v) {
        v.slotEffects = own;
        v.slotCount = 2;
    });
    viewer.heroState.heading = 0.5f;
    viewer.startMuzzleEffects(hero());
    ASSERT_EQ(viewer.muzzleEffects.size(), 2u);
    EXPECT_EQ(viewer.muzzleEffects[0].definition(), own[0].get());
    EXPECT_EQ(viewer.muzzleEffects[1].definition(), own[1].get());
    EXPECT_EQ(viewer.muzzleEffects[0].angle, 0.5f);
    EXPECT_EQ(viewer.muzzleEffects[1].y, kThrowPoint[1]);
    std::vector<const EffectDefinition*> stream;
    for (const EffectInstance& e : viewer.streamEffects)
        stream.push_back(e.definition());
    const std::vector<const EffectDefinition*> threeTimes = {own[2].get(), own[3].get(), own[4].get(),
                                                             own[2].get(), own[3].get(), own[4].get(),
                                                             own[2].get(), own[3].get(), own[4].get()};
    EXPECT_EQ(stream, threeTimes);
    EXPECT_EQ(viewer.muzzleVariant, &variant());

    // The same variant again keeps its instances and starts their emission anew.
    viewer.muzzleEffects[0].emittedTime = 30;
    viewer.startMuzzleEffects(hero());
    EXPECT_EQ(viewer.muzzleEffects.size(), 2u);
    EXPECT_EQ(viewer.muzzleEffects[0].emittedTime, 0);
    EXPECT_EQ(viewer.streamEffects.size(), 9u);
}

TEST_F(ThrownWeapons, AnotherWeaponsMuzzleEffectsAreAllItsOwnAndItsFireLightStarts)
{
    auto light = std::make_shared<PropertyAnimation>();
    light->length = 70;
    const std::vector<std::shared_ptr<const EffectDefinition>> own = {effect(1), effect(2), effect(3)};
    enterWith(0, [&](ModelVariant& v) {
        v.slotEffects = own;
        v.slotCount = 1;
        v.propertyAnimations = {light};
        v.slotListsLow = {0};
    });
    viewer.startMuzzleEffects(hero());
    EXPECT_EQ(viewer.muzzleEffects.size(), 3u);
    EXPECT_TRUE(viewer.streamEffects.empty());
    EXPECT_TRUE(viewer.firePlayers[0].showing);
    EXPECT_EQ(viewer.firePlayers[0].player.definition(), light.get());

    // No variant: nothing.
    viewer.firePlayers[0].showing = false;
    hero().currentVariant = 9;
    viewer.startMuzzleEffects(hero());
    EXPECT_FALSE(viewer.firePlayers[0].showing);
    EXPECT_EQ(viewer.muzzleEffects.size(), 3u);
}

} // namespace
} // namespace duskward::worldtest
