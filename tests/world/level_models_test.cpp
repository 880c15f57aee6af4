// The models of a level file, and the animations a level lends the hero's model: only while that
// level is the current one, so that a later level finds the model as it was read.
#include "level_folder_fixture.h"

#include "kit/model_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward::leveltest {
namespace {

// An object of `bones` bones whose animations have the given lengths (none: no animation block).
kit::ModelObjectSpec objectWith(std::size_t bones, const std::vector<std::uint16_t>& lengths)
{
    kit::ModelObjectSpec o;
    for (std::size_t b = 0; b < bones; ++b)
        o.bones.push_back({{0, 0, static_cast<float>(b)}, {}, b == 0 ? -1 : 0, 0, 0});
    if (!lengths.empty()) {
        kit::AnimationBlockSpec block;
        std::array<std::int16_t, 10> row{};
        row.fill(-1);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            kit::AnimationSpec a;
            a.length = lengths[i];
            block.animations.push_back(a);
            row[i] = static_cast<std::int16_t>(i);
        }
        block.numberRows = {row};
        o.animation = block;
    }
    return o;
}

std::vector<std::uint32_t> lengthsOf(const Model& model)
{
    std::vector<std::uint32_t> lengths;
    for (const Animation& a : model.animations)
        lengths.push_back(a.length);
    return lengths;
}

// Level models: 0 fits the heroes (2 bones) with animations of 77 and 88 frames; 1 has 3 bones;
// 2 fits but has no animations.
class LevelModels : public LevelFolder {
protected:
    LevelModels()
    {
        for (const char* name : {"Harrowell01", "Mireva01"}) {
            Hero hero;
            hero.name = name == std::string("Harrowell01") ? "Harrowell" : "Mireva";
            hero.modelName = name;
            hero.model.bones.resize(2);
            hero.model.animations.resize(1);
            hero.model.animations[0].length = name == std::string("Harrowell01") ? 10 : 20;
            hero.model.animationTable = {{0, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
            viewer.heroes.push_back(hero);
        }
        originals = {viewer.heroes[0].model, viewer.heroes[1].model};
    }

    // Level `number` under `fileName`, its hero animation model `animationModel`.
    void writeModelLevel(std::int32_t number, const std::string& fileName, std::int16_t animationModel)
    {
        kit::LevelWriter writer;
        writer.setHeroAnimationModel(animationModel);
        const kit::ModelBody body = kit::modelBody({objectWith(2, {77, 88}), objectWith(3, {5}), objectWith(2, {})});
        writeLevel(number, fileName, writer, body.body.data());
    }

    void enter(std::int32_t number, std::size_t heroIndex)
    {
        viewer.heroIndex = heroIndex;
        selectLevel(number);
        viewer.reloadLevel();
        ASSERT_TRUE(viewer.levelLoaded) << number;
    }

    std::vector<Model> originals;
};

TEST_F(LevelModels, TheLevelsModelsAreReadWithItsFile)
{
    writeModelLevel(1, "Harrowell01", -1);
    enter(1, 0);
    ASSERT_EQ(viewer.levelModels.size(), 3u);
    EXPECT_EQ(viewer.levelModels[0].bones.size(), 2u);
    EXPECT_EQ(lengthsOf(viewer.levelModels[0]), (std::vector<std::uint32_t>{77, 88}));
    EXPECT_EQ(viewer.levelModels[1].bones.size(), 3u);

    game.makeFolder("levels/2");
    selectLevel(2);
    viewer.reloadLevel();
    EXPECT_TRUE(viewer.levelModels.empty()) << "a level that cannot be read has no models";
}

TEST_F(LevelModels, AModelTableThatFailsPartWayLeavesTheLevelNoModels)
{
    // The second of three objects claims 65 parts: the first was read whole before it.
    kit::LevelWriter writer;
    writer.setHeroAnimationModel(0);
    kit::ModelBody body = kit::modelBody({objectWith(2, {77, 88}), objectWith(3, {5}), objectWith(2, {})});
    body.body.bytes().patchU32(body.objects[1].record + 16, 65);
    writeLevel(3, "Harrowell01", writer, body.body.data());
    enter(3, 0);
    EXPECT_TRUE(viewer.levelModels.empty()) << "no half-read model list";
    EXPECT_EQ(viewer.heroes[0].model, originals[0]) << "nothing lent from a refused file";
}

TEST_F(LevelModels, ALevelLendsTheCurrentHeroItsAnimationModelWhenItFits)
{
    struct Case {
        std::string name;
        std::string fileName;
        std::int16_t animationModel;
        std::size_t hero;
        bool lends;
    };
    const Case cases[] = {
        {"the hero's own file", "Harrowell01", 0, 0, true},
        {"the other hero's own file", "Mireva01", 0, 1, true},
        {"a file of the other hero", "Harrowell01", 0, 1, false},
        {"no animation model", "Harrowell01", -1, 0, false},
        {"another skeleton", "Harrowell01", 1, 0, false},
        {"a model without animations", "Harrowell01", 2, 0, false},
        {"a model the level lacks", "Harrowell01", 3, 0, false},
    };
    std::int32_t number = 10;
    for (const Case& c : cases) {
        writeModelLevel(number, c.fileName, c.animationModel);
        enter(number, c.hero);
        const Hero& hero = viewer.heroes[c.hero];
        if (c.lends) {
            EXPECT_EQ(lengthsOf(hero.model), (std::vector<std::uint32_t>{77, 88})) << c.name;
            EXPECT_EQ(hero.model.animationTable, viewer.levelModels[0].animationTable) << c.name;
            ASSERT_TRUE(hero.ownAnimations.has_value()) << c.name;
            EXPECT_EQ(hero.ownAnimations->animations, originals[c.hero].animations) << c.name;
        } else {
            EXPECT_EQ(hero.model, originals[c.hero]) << c.name;
            EXPECT_FALSE(hero.ownAnimations.has_value()) << c.name;
        }
        EXPECT_EQ(hero.model.bones, originals[c.hero].bones) << c.name;
        ++number;
    }
}

TEST_F(LevelModels, ALaterLevelFindsTheHerosOwnAnimationsAgain)
{
    writeModelLevel(1, "Harrowell01", 0);
    writeModelLevel(2, "Harrowell01", -1);
    enter(1, 0);
    ASSERT_EQ(lengthsOf(viewer.heroes[0].model), (std::vector<std::uint32_t>{77, 88}));
    enter(1, 0); // the same level again: the originals are still the model's own
    ASSERT_TRUE(viewer.heroes[0].ownAnimations.has_value());
    EXPECT_EQ(viewer.heroes[0].ownAnimations->animations, originals[0].animations);
    enter(2, 0);
    EXPECT_EQ(viewer.heroes[0].model, originals[0]);
    EXPECT_FALSE(viewer.heroes[0].ownAnimations.has_value());

    // A level that cannot be read gives them back too.
    enter(1, 0);
    ASSERT_TRUE(viewer.heroes[0].ownAnimations.has_value());
    game.makeFolder("levels/3");
    selectLevel(3);
    viewer.reloadLevel();
    EXPECT_FALSE(viewer.levelLoaded);
    EXPECT_EQ(viewer.heroes[0].model, originals[0]);
    EXPECT_FALSE(viewer.heroes[0].ownAnimations.has_value());
}

TEST_F(LevelModels, AHeroThatIsNoLongerCurrentGetsItsOwnAnimationsBack)
{
    writeModelLevel(1, "Harrowell01", 0);
    writeModelLevel(1, "Mireva01", -1);
    enter(1, 0);
    ASSERT_TRUE(viewer.heroes[0].ownAnimations.has_value());
    enter(1, 1); // the other hero reads its own file of the same level
    EXPECT_EQ(viewer.heroes[0].model, originals[0]);
    EXPECT_EQ(viewer.heroes[1].model, originals[1]);
}

} // namespace
} // namespace duskward::leveltest
