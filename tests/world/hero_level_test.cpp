// What a level reads of the current hero (the effects of its model variants) and the models that
// speak voice lines.
#include "level_folder_fixture.h"

#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace duskward::leveltest {
namespace {

// Checks what reloading a level takes from the current hero, and which model a character number
// leads to. The helpers make effects, variants and weapon rows whose counts or numbers serve as
// labels, so a test can tell where a gathered record came from. The HeroLevel tests write a level
// folder, fill viewer.heroes, set heroIndex and then call reloadLevel, after which they compare
// the effect list, the index maps and the script player's rows. SpeakingModels reads no folder:
// its constructor fills the viewer's fields and its tests ask modelOfCharacter.
std::shared_ptr<const EffectDefinition> effectOfCount(std::int32_t particles)
{
    auto effect = std::make_shared<EffectDefinition>();
    effect->particleCount = particles;
    return effect;
}

ModelVariant variantWithEffects(std::string name, std::vector<std::int32_t> own, std::vector<std::int32_t> low,
                                std::vector<std::int32_t> high)
{
    ModelVariant variant;
    variant.name = std::move(name);
    for (const std::int32_t n : own)
        variant.slotEffects.push_back(effectOfCount(n));
    for (const std::int32_t n : low)
        variant.secondEffectsLow.push_back(effectOfCount(n));
    for (const std::int32_t n : high)
        variant.secondEffectsHigh.push_back(effectOfCount(n));
    return variant;
}

class HeroLevel : public LevelFolder {
protected:
    // Level 3 with two effects of 1 and 2 particles.
    void writeLevelWithEffects()
    {
        kit::G3dbBodyWriter body;
        std::vector<kit::FileEffect> effects(2);
        effects[0].particleCount = 1;
        effects[1].particleCount = 2;
        kit::addEffects(body, effects);
        writeLevel(3, "Mireva01", kit::LevelWriter{}, body.data());
        selectLevel(3);
    }

    // Reduces the shared records to their labels in list order, so one vector comparison covers
    // membership, order and duplicates.
    std::vector<std::int32_t> particleCounts() const
    {
        std::vector<std::int32_t> counts;
        for (const auto& effect : viewer.effectDefinitions)
            counts.push_back(effect->particleCount);
        return counts;
    }
};

TEST_F(HeroLevel, TheEffectsOfTheCurrentHerosVariantsFollowTheLevels)
{
    writeLevelWithEffects();
    Hero other;
    other.modelName = "Harrowell01";
    // Counts 90 to 92 belong to the hero that is not current, so none of them may turn up in the
    // list.
    other.modelVariants.push_back(variantWithEffects("weapon/harrowell/weapon1", {90}, {91}, {92}));
    Hero hero;
    hero.modelName = "Mireva01";
    hero.modelVariants.push_back(variantWithEffects("weapon/mireva/righthd", {}, {}, {}));
    hero.modelVariants.push_back(variantWithEffects("weapon/mireva/weapon1", {10, 11}, {12}, {13, 14}));
    hero.modelVariants.push_back(variantWithEffects("weapon/mireva/weapon2", {20}, {}, {21}));
    viewer.heroes.push_back(std::move(other));
    viewer.heroes.push_back(std::move(hero));
    viewer.heroIndex = 1;

    viewer.reloadLevel();
    ASSERT_TRUE(viewer.levelLoaded);
    EXPECT_EQ(particleCounts(), (std::vector<std::int32_t>{1, 2, 10, 11, 12, 13, 14, 20, 21}));
    // The level's two effects take indices 0 and 1. Variant 0 has no effects but still gets an
    // entry, 2, which variant 1 shares. Variant 1 fills 2 to 6 with its five effects, so variant 2
    // starts at 7. The stream index skips the variant's own slot effects: 2 + 0, 2 + 2 and 7 + 1.
    const std::map<std::size_t, std::size_t> first = {{0, 2}, {1, 2}, {2, 7}};
    const std::map<std::size_t, std::size_t> stream = {{0, 2}, {1, 4}, {2, 8}};
    EXPECT_EQ(viewer.variantFirstEffect, first);
    EXPECT_EQ(viewer.variantFirstStreamEffect, stream);
    // Compares the shared pointers themselves, so a copy with equal contents would fail.
    EXPECT_EQ(viewer.effectDefinitions[2], viewer.heroes[1].modelVariants[1].slotEffects[0])
        << "the variant's own record, shared";

    // Without a hero only the level's effects are there.
    viewer.heroIndex = 2;
    // Two heroes exist, so index 2 is just past the end. The reload must also drop the map entries
    // left by the previous one.
    viewer.reloadLevel();
    EXPECT_EQ(particleCounts(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(viewer.variantFirstEffect.empty());
    EXPECT_TRUE(viewer.variantFirstStreamEffect.empty());
}

WeaponTableRow weaponRow(std::int32_t number)
{
    WeaponTableRow row;
    row.number = number;
    return row;
}

TEST_F(HeroLevel, TheScriptPlayerIsHandedTheCurrentHerosWeaponRows)
{
    writeLevelWithEffects();
    Hero first;
    first.weaponRows = {weaponRow(1), weaponRow(2)};
    Hero second;
    second.modelName = "Mireva01";
    second.weaponRows = {weaponRow(7)};
    viewer.heroes.push_back(std::move(first));
    viewer.heroes.push_back(std::move(second));
    EXPECT_TRUE(viewer.scripts.heroWeapons().empty()) << "nothing before a level is read";

    viewer.heroIndex = 1;
    viewer.reloadLevel();
    ASSERT_TRUE(viewer.levelLoaded);
    // Equal addresses mean that the script player looks into the hero's own vector, so weaponRows
    // must not reallocate between a reload and the use of these rows.
    EXPECT_EQ(viewer.scripts.heroWeapons().data(), viewer.heroes[1].weaponRows.data()) << "the hero's own rows";
    EXPECT_EQ(viewer.scripts.heroWeapons().size(), 1u);

    viewer.heroIndex = 0;
    viewer.reloadLevel();
    EXPECT_EQ(viewer.scripts.heroWeapons().data(), viewer.heroes[0].weaponRows.data());
    EXPECT_EQ(viewer.scripts.heroWeapons().size(), 2u);

    // Without a hero there are none.
    viewer.heroIndex = 2;
    viewer.reloadLevel();
    EXPECT_TRUE(viewer.scripts.heroWeapons().empty());

    // A level that cannot be read still hands over the hero's rows.
    viewer.heroIndex = 1;
    // No level 9 was written, so reading it fails. The reload before this one left the rows empty,
    // which proves that the failing reload itself handed them over.
    viewer.levelNumbers = {9};
    viewer.levelIndex = 0;
    viewer.reloadLevel();
    EXPECT_FALSE(viewer.levelLoaded);
    EXPECT_EQ(viewer.scripts.heroWeapons().data(), viewer.heroes[1].weaponRows.data());
}

Model modelWithPoints(std::size_t points)
{
    Model model;
    model.points.resize(points);
    return model;
}

class SpeakingModels : public ::testing::Test {
protected:
    SpeakingModels()
    {
        Hero hero;
        hero.model = modelWithPoints(1);
        viewer.heroes.push_back(std::move(hero));
        // The models get 10, 11 and 12 points and the hero's has 1, so a point count names the
        // model that was found.
        for (std::size_t i = 0; i < 3; ++i)
            viewer.levelModels.push_back(modelWithPoints(10 + i));
        viewer.level.sceneCharacters.resize(3);
        viewer.level.sceneCharacters[0].model = 2;
        viewer.level.sceneCharacters[1].model = 0;
        viewer.level.sceneCharacters[1].state = 5; // hidden
        viewer.level.sceneCharacters[2].model = 3; // beyond the level's models
        viewer.level.objects.resize(4);
        // Each rejected object fails for one reason: object 1 lacks the flag of value 4, object 2
        // is not shown, and object 3 has the flag (6 = 4 + 2) but no model.
        viewer.level.objects[0] = object(true, 4, 1);
        viewer.level.objects[1] = object(true, 2, 1); // not drawn as a model
        viewer.level.objects[2] = object(false, 4, 1);
        viewer.level.objects[3] = object(true, 6, -1);
        viewer.levelLoaded = true;
    }

    static LevelObject object(bool shown, std::uint16_t flags, std::int32_t model)
    {
        LevelObject o;
        o.shown = shown;
        o.flags = flags;
        o.model = model;
        return o;
    }

    // The point count of the model found, -1 for none.
    std::int64_t speaker(std::int32_t character) const
    {
        const Model* model = viewer.modelOfCharacter(character);
        return model ? static_cast<std::int64_t>(model->points.size()) : -1;
    }

    Viewer viewer;
};

TEST_F(SpeakingModels, HeroSceneCharactersAndObjects)
{
    // Character 0 is the hero, n from 1 on is sceneCharacters[n - 1], and 1000 + n is objects[n].
    // So 3 asks for sceneCharacters[2].
    const std::vector<std::pair<std::int32_t, std::int64_t>> cases = {
        {0, 1},     // the current hero
        {1, 12},    // scene character 0, level model 2
        {2, -1},    // hidden
        {3, -1},    // its model index lies beyond the level's models
        {4, -1},    // no such scene character
        {999, -1},
        {1000, 11}, // object 0: shown and drawn as a model
        {1001, -1}, // shown but without flag bit 2
        {1002, -1}, // not shown
        {1003, -1}, // a negative model index
        {1004, -1}, // no such object
        {-1, -1},
    };
    for (const auto& [character, points] : cases)
        EXPECT_EQ(speaker(character), points) << character;
}

TEST_F(SpeakingModels, OnlyTheHeroWithoutALevelAndNobodyWithoutAHero)
{
    // The scene characters and objects stay filled in; the flag alone must hide them.
    viewer.levelLoaded = false;
    EXPECT_EQ(speaker(0), 1);
    EXPECT_EQ(speaker(1), -1);
    EXPECT_EQ(speaker(1000), -1);
    viewer.levelLoaded = true;
    // Only hero 0 exists. Scene characters do not depend on a hero, so character 1 still finds its
    // model.
    viewer.heroIndex = 1;
    EXPECT_EQ(speaker(0), -1);
    EXPECT_EQ(speaker(1), 12);
}

} // namespace
} // namespace duskward::leveltest
