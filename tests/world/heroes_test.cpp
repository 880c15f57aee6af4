// Heroes made from written game folders, their model variants, the lookups of the weapon and hand
// in use, and the ammunition pictures in the menu atlas.
#include "world/viewer.h"

#include "kit/actor_table_writer.h"
#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"
#include "kit/model_writer.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"
#include "kit/weapon_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Indices = std::vector<std::int32_t>;

// An object of `points` points on one bone, its first point at x = `marker`, so that a test can
// tell which object a model came from.
kit::ModelObjectSpec pointObject(std::uint32_t points, float marker)
{
    kit::ModelObjectSpec object;
    object.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, points}};
    for (std::uint32_t i = 0; i < points; ++i) {
        kit::PointSpec point;
        point.position = {i == 0 ? marker : static_cast<float>(i), 0.0f, 0.0f};
        object.points.push_back(point);
    }
    return object;
}

// Gives -1 for a model without points, which no marker used here equals, so an empty model cannot
// pass for an object of the file.
float markerOf(const Model& model)
{
    return model.points.empty() ? -1.0f : model.points.front().position[0];
}

// The life serves as a label: g3dbWith gives effect i the life 10 + i, so a life of 12 means
// effect 2 of the file.
kit::FileEffect effectOfLife(std::int32_t life)
{
    kit::FileEffect effect;
    effect.particleLife = life;
    return effect;
}

// The length serves as a label in the same way: 501 is property animation 1.
kit::FilePropertyAnimation animationOfLength(std::int32_t length)
{
    kit::FilePropertyAnimation animation;
    animation.length = length;
    return animation;
}

// A G3DB chunk with the objects (markers 100, 101, ...), then effects of life 10, 11, ... and
// property animations of length 500, 501, ...
std::vector<std::uint8_t> g3dbWith(std::uint32_t objects, std::int32_t effects, std::int32_t animations)
{
    std::vector<kit::ModelObjectSpec> specs;
    for (std::uint32_t i = 0; i < objects; ++i)
        specs.push_back(pointObject(3, 100.0f + static_cast<float>(i)));
    kit::ModelBody model = kit::modelBody(specs);
    std::vector<kit::FileEffect> effectList;
    for (std::int32_t i = 0; i < effects; ++i)
        effectList.push_back(effectOfLife(10 + i));
    // With a count of zero nothing is added to the body at all, rather than an empty list.
    if (!effectList.empty())
        kit::addEffects(model.body, effectList);
    std::vector<kit::FilePropertyAnimation> animationList;
    for (std::int32_t i = 0; i < animations; ++i)
        animationList.push_back(animationOfLength(500 + i));
    if (!animationList.empty())
        kit::addPropertyAnimations(model.body, animationList);
    return kit::g3dbChunk(model.body.data());
}

// Ten consecutive numbers from the start value: rowOf(5) holds 5 to 14 and rowOf(30) holds 30 to
// 39, so one comparison shows both which row was read and that its entries kept their order.
std::array<std::int16_t, 10> rowOf(std::int16_t first)
{
    std::array<std::int16_t, 10> row{};
    for (std::size_t k = 0; k < row.size(); ++k)
        row[k] = static_cast<std::int16_t>(first + static_cast<std::int16_t>(k));
    return row;
}

// A weapon file with two objects and no extras: its first row starts at `rowStart`.
std::vector<std::uint8_t> plainWeaponFile(std::int16_t kind, std::int16_t rowStart)
{
    kit::WeapFile weap;
    weap.modelIndex = 0;
    weap.kind = kind;
    weap.rows = {rowOf(rowStart)};
    weap.tail = g3dbWith(2, 0, 0);
    return kit::weapFile(weap);
}

std::vector<std::uint8_t> plainHandFile()
{
    kit::HandFile hand;
    // The light is off and the single object is enough for a hand variant.
    hand.on = 0;
    hand.tail = g3dbWith(1, 0, 0);
    return kit::handFile(hand);
}

std::string weaponTable(const std::vector<std::string>& rows)
{
    std::string text(kit::kWeaponTableHeader);
    // Rows are passed without a line end; each gets its own here.
    for (const std::string& row : rows)
        text += row + "\r\n";
    return text;
}

// One weapon row: number, item and ammunition item; the other values fixed.
std::string weaponRow(int number, int item, int ammunition)
{
    // A row has twelve fields; the item is the tenth and the ammunition item the eleventh.
    return std::to_string(number) + ";Gun;0;1;6;12;1;10;0;" + std::to_string(item) + ";" +
           std::to_string(ammunition) + ";1";
}

class HeroFolder : public ::testing::Test {
protected:
    // The viewer looks for its files below the temporary folder, so a test writes them there
    // before it calls addHero or loadWeaponModels.
    HeroFolder() { viewer.dataFolder = game.path().string(); }

    // Object i gets the marker 10 + i, so 11 means the second object. An empty list writes a file
    // that can be read but holds no object.
    void writeHeroModel(const std::string& name, const std::vector<std::uint32_t>& pointCounts)
    {
        std::vector<kit::ModelObjectSpec> specs;
        for (std::size_t i = 0; i < pointCounts.size(); ++i)
            specs.push_back(pointObject(pointCounts[i], 10.0f + static_cast<float>(i)));
        game.write("levels/1/" + name, kit::levelFileWithBody(kit::modelBody(specs).body.data()));
    }

    void writeTable(const std::string& name, const std::vector<std::string>& rows)
    {
        // The tables lie scrambled in the game folder, so the plain text has to pass through
        // scrambleText before it is written.
        game.write(name, kit::scrambleText(weaponTable(rows)));
    }

    kit::TempGameFolder game;
    Viewer viewer;
};

TEST_F(HeroFolder, AHeroTakesTheObjectWithTheMostPointsTheFirstOfATie)
{
    // Objects 1 and 3 tie at nine points with the markers 11 and 13, so the marker tells which of
    // them was taken.
    writeHeroModel("Harrowell01", {4, 9, 2, 9});
    viewer.addHero("Harrowell", "Harrowell01", "harrowell");
    ASSERT_EQ(viewer.heroes.size(), 1u);
    const Hero& hero = viewer.heroes[0];
    EXPECT_EQ(hero.name, "Harrowell");
    EXPECT_EQ(hero.modelName, "Harrowell01");
    EXPECT_EQ(hero.model.points.size(), 9u);
    EXPECT_EQ(markerOf(hero.model), 11.0f) << "the second object, not the fourth";
    EXPECT_TRUE(hero.handVariants.empty());
    EXPECT_TRUE(hero.modelVariants.empty());
    // Both indices are 0 although the lists are empty, so an index must be checked against its
    // list before use.
    EXPECT_EQ(hero.currentHand, 0u);
    EXPECT_EQ(hero.currentVariant, 0u);
    EXPECT_TRUE(hero.weaponRows.empty()) << "no weapon table";
}

TEST_F(HeroFolder, NoHeroWithoutAReadableModelFileOfLevelOne)
{
    viewer.addHero("Harrowell", "Harrowell01", "harrowell");
    EXPECT_TRUE(viewer.heroes.empty()) << "no file";

    writeHeroModel("Mireva01", {});
    viewer.addHero("Mireva", "Mireva01", "mireva");
    EXPECT_TRUE(viewer.heroes.empty()) << "a file without objects";

    // The model of another level does not count.
    game.write("levels/2/Harrowell01",
               kit::levelFileWithBody(kit::modelBody({pointObject(3, 1.0f)}).body.data()));
    viewer.addHero("Harrowell", "Harrowell01", "harrowell");
    EXPECT_TRUE(viewer.heroes.empty());

    // A second hero whose file is missing leaves the first at index 0, alone.
    writeHeroModel("Harrowell01", {3});
    viewer.addHero("Harrowell", "Harrowell01", "harrowell");
    // No file of that name was written. A failed addHero must not leave a half-filled hero behind,
    // because heroIndex counts positions in this list.
    viewer.addHero("Mireva", "Mireva02", "mireva");
    ASSERT_EQ(viewer.heroes.size(), 1u);
    EXPECT_EQ(viewer.heroes[0].name, "Harrowell");
}

TEST_F(HeroFolder, AModelFileThatFailsPartWayGivesNoHero)
{
    // The first object reads whole; the second claims 65 parts and ends the read.
    kit::ModelBody body = kit::modelBody({pointObject(9, 10.0f), pointObject(4, 11.0f)});
    // Patching the finished body leaves the rest of the file valid, so this count alone stops the
    // read. The nine-point object read before it must not become the hero: a model file counts as
    // a whole or not at all.
    body.body.bytes().patchU32(body.objects[1].record + 16, 65);
    game.write("levels/1/Harrowell01", kit::levelFileWithBody(body.body.data()));
    viewer.addHero("Harrowell", "Harrowell01", "harrowell");
    EXPECT_TRUE(viewer.heroes.empty());
}

TEST_F(HeroFolder, VariantsComeInTheirOrderAndUnreadableFilesAreLeftOut)
{
    writeHeroModel("Mireva01", {3});
    game.write("lefthand/mireva/hand0", plainHandFile());
    game.write("lefthand/mireva/hand2", plainHandFile());
    game.write("lefthand/mireva/hand4", std::vector<std::uint8_t>{'H', 'A', 'N', 'D'}); // no objects
    // The files are written out of order on purpose of the check below: the variants must come as
    // righthd first and then by weapon number, not in the order of writing.
    game.write("weapon/mireva/weapon9", plainWeaponFile(3, 90));
    game.write("weapon/mireva/righthd", plainWeaponFile(0, 1));
    game.write("weapon/mireva/weapon0", plainWeaponFile(1, 0));
    game.write("weapon/mireva/weapon3", std::vector<std::uint8_t>(20, 0xAB)); // not a model file
    game.write("weapon/harrowell/weapon1", plainWeaponFile(1, 10)); // the other hero's
    writeTable("mweap.csv", {weaponRow(0, 40, 41), weaponRow(9, 42, 43)});
    writeTable("hweap.csv", {weaponRow(5, 1, 2)});

    // The last argument is the hero word. It names the folders below "lefthand" and "weapon", and
    // its first letter chooses the table, here mweap.csv.
    viewer.addHero("Mireva", "Mireva01", "mireva");
    ASSERT_EQ(viewer.heroes.size(), 1u);
    const Hero& hero = viewer.heroes[0];

    std::vector<std::string> hands;
    for (const ModelVariant& v : hero.handVariants)
        hands.push_back(v.name);
    EXPECT_EQ(hands, (std::vector<std::string>{"lefthand/mireva/hand0", "lefthand/mireva/hand2"}));
    std::vector<std::string> models;
    for (const ModelVariant& v : hero.modelVariants)
        models.push_back(v.name);
    EXPECT_EQ(models, (std::vector<std::string>{"weapon/mireva/righthd", "weapon/mireva/weapon0",
                                                "weapon/mireva/weapon9"}));

    // With "hand0" and "hand2" only, the second, "hand2", is current and holds the lamp low.
    EXPECT_EQ(hero.currentHand, 1u);
    EXPECT_EQ(hero.flashlightHandPose(true), 0);
    // Position 0 is "righthd", so the hero starts with the empty hand.
    EXPECT_EQ(hero.currentVariant, 0u);

    ASSERT_EQ(hero.weaponRows.size(), 2u) << "the table of the hero word's first letter";
    EXPECT_EQ(hero.weaponRows[1].number, 9);
    EXPECT_EQ(hero.weaponRows[1].weaponItem, 42);

    EXPECT_EQ(hero.modelVariants[2].weaponKind, 3);
    // The file has one row and no second block behind it, so exactly one record is read.
    ASSERT_EQ(hero.modelVariants[2].weaponRecords.size(), 1u);
    EXPECT_EQ(hero.modelVariants[2].weaponRecords[0].animations, rowOf(90));
    EXPECT_EQ(markerOf(hero.modelVariants[2].model), 100.0f) << "the file's first object";
    EXPECT_FALSE(hero.modelVariants[2].hasSlotModel) << "model index 0 names no slot model";
}

TEST_F(HeroFolder, AWeaponFileGivesItsSlotModelEffectsAndSecondModel)
{
    kit::WeapFile weap;
    weap.modelIndex = 1;
    weap.kind = 4;
    weap.byteIndices = {0, 255, 2, 3, 255, 5, 6};
    // Effects 2, 7 (beyond the file's four), 0 in slots 0-3; effect 3 and animations in 4-7.
    weap.pairs = {{{1, 2}, {3, 1}, {1, 7}, {1, 0}, {1, 3}, {3, 0}, {3, 4}, {0, 0}}};
    weap.rows = {rowOf(5), rowOf(30)};
    weap.secondBlock =
        kit::WeapSecondBlock{2, {4, 255, 1}, {{{1, 1}, {1, 9}, {3, 2}, {0, 0}, {1, 3}, {1, 0}, {3, 6}, {0, 0}}}};
    // Three objects with the markers 100 to 102, four effects with the lives 10 to 13, and two
    // property animations of the lengths 500 and 501.
    weap.tail = g3dbWith(3, 4, 2);
    const std::vector<std::uint8_t> file = kit::weapFile(weap);

    ModelVariant variant;
    ASSERT_TRUE(buildModelVariant("weapon/harrowell/weapon4", file, variant));
    EXPECT_EQ(variant.name, "weapon/harrowell/weapon4");
    EXPECT_EQ(markerOf(variant.model), 100.0f);
    ASSERT_TRUE(variant.hasSlotModel);
    EXPECT_EQ(markerOf(variant.slotModel), 101.0f);

    std::vector<std::int32_t> slotLives;
    for (const auto& effect : variant.slotEffects)
        slotLives.push_back(effect->particleLife);
    // A pair that begins with 1 names an effect, one that begins with 3 a property animation. In
    // slot order the effects are 2, 7, 0 and 3; without 7 that leaves the lives 12, 10 and 13.
    EXPECT_EQ(slotLives, (Indices{12, 10, 13})) << "effect 7 lies beyond the file's effects";
    // Slots 0, 2 and 3 hold effect pairs, which gives 3. That is not the length of slotEffects,
    // which leaves out effect 7 and adds effect 3 from slot 4; the two numbers merely agree here.
    EXPECT_EQ(variant.slotCount, 3) << "the effect pairs among slots 0-3, whether they name an effect or not";
    EXPECT_EQ(variant.slotListsLow, (Indices{1}));
    // The animation numbers are split at slot 4 and kept as the file gives them: 4 stays although
    // the file has only two property animations.
    EXPECT_EQ(variant.slotListsHigh, (Indices{0, 4}));
    ASSERT_EQ(variant.propertyAnimations.size(), 2u);
    EXPECT_EQ(variant.propertyAnimations[1]->length, 501);

    // The rows run to the end of the payload, so the second block behind them reads as rows too.
    ASSERT_GE(variant.weaponRecords.size(), 2u);
    EXPECT_EQ(variant.weaponRecords[0].animations, rowOf(5));
    EXPECT_EQ(variant.weaponRecords[1].animations, rowOf(30));
    // A byte of 255 in the file becomes -1, meaning no index.
    EXPECT_EQ(variant.byteIndices, (std::array<std::int32_t, 7>{0, -1, 2, 3, -1, 5, 6}));
    EXPECT_EQ(variant.weaponKind, 4);

    ASSERT_TRUE(variant.hasSecondModel);
    EXPECT_EQ(markerOf(variant.secondModel), 102.0f);
    EXPECT_EQ(variant.secondModelIndex, 2);
    EXPECT_EQ(variant.secondIndices, (std::array<std::int32_t, 3>{4, -1, 1}));
    // The number lists keep every effect named, even 9, while the lists of records below drop it.
    // A position in one is therefore not always the same position in the other.
    EXPECT_EQ(variant.secondEffectIndicesLow, (Indices{1, 9}));
    EXPECT_EQ(variant.secondEffectIndicesHigh, (Indices{3, 0}));
    EXPECT_EQ(variant.secondAnimationIndicesLow, (Indices{2}));
    EXPECT_EQ(variant.secondAnimationIndicesHigh, (Indices{6}));
    ASSERT_EQ(variant.secondEffectsLow.size(), 1u) << "effect 9 lies beyond the file's effects";
    EXPECT_EQ(variant.secondEffectsLow[0]->particleLife, 11);
    ASSERT_EQ(variant.secondEffectsHigh.size(), 2u);
    EXPECT_EQ(variant.secondEffectsHigh[0]->particleLife, 13);
    EXPECT_EQ(variant.secondEffectsHigh[1]->particleLife, 10);
    // Both lists name effect 0 of the file and must hold the same pointer, so a change of the
    // record would show in both.
    EXPECT_EQ(variant.secondEffectsHigh[1], variant.slotEffects[1]) << "one shared record per effect of the file";

    EXPECT_FALSE(variant.handLight.on) << "a weapon file carries no light";
}

TEST_F(HeroFolder, ModelsThatTheFileDoesNotHoldAreNotTaken)
{
    kit::WeapFile weap;
    // The index is one past the last object, the nearest value that must be refused.
    weap.modelIndex = 2; // the file has two objects: 0 and 1
    weap.pairs = {{{1, 0}, {}, {}, {}, {}, {}, {}, {}}};
    weap.secondBlock = kit::WeapSecondBlock{2, {1, 2, 3}, {{{1, 0}, {}, {}, {}, {1, 1}, {}, {}, {}}}};
    weap.tail = g3dbWith(2, 2, 0);

    ModelVariant variant;
    ASSERT_TRUE(buildModelVariant("weapon/mireva/weapon1", kit::weapFile(weap), variant));
    EXPECT_FALSE(variant.hasSlotModel);
    // Effect 0 exists in the file and is taken although the slot model is not.
    ASSERT_EQ(variant.slotEffects.size(), 1u) << "the effects do not hang on the slot model";
    EXPECT_FALSE(variant.hasSecondModel);
    // Effects 0 and 1 exist, but the second block counts only together with its model. When that
    // is missing, its numbers go back to -1 and its lists stay empty.
    EXPECT_TRUE(variant.secondEffectsLow.empty());
    EXPECT_TRUE(variant.secondEffectsHigh.empty());
    EXPECT_EQ(variant.secondModelIndex, -1);
    EXPECT_EQ(variant.secondIndices, (std::array<std::int32_t, 3>{-1, -1, -1}));
    EXPECT_TRUE(variant.secondEffectIndicesLow.empty());
}

TEST_F(HeroFolder, AHandFileGivesItsLightAndNoWeaponValues)
{
    kit::HandFile hand;
    hand.colour = {10, 20, 0x80};
    hand.on = 1;
    hand.beamMode = 3;
    // The file does hold an effect and a property animation, so the empty lists below show that a
    // hand variant leaves them out.
    hand.tail = g3dbWith(2, 1, 1);

    ModelVariant variant;
    ASSERT_TRUE(buildModelVariant("lefthand/harrowell/hand1", kit::handFile(hand), variant));
    EXPECT_EQ(markerOf(variant.model), 100.0f);
    EXPECT_TRUE(variant.handLight.on);
    EXPECT_EQ(variant.handLight.beamMode, 3);
    // Each part of the colour is doubled and capped at 255, then packed with the first in the
    // lowest byte: 10 gives 20, 20 gives 40, and 0x80 would give 256 and becomes 255.
    EXPECT_EQ(variant.handLight.colour, 20u | 40u << 8 | 255u << 16);
    EXPECT_EQ(variant.weaponKind, -1);
    EXPECT_EQ(variant.byteIndices, (std::array<std::int32_t, 7>{-1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(variant.slotCount, 0);
    EXPECT_TRUE(variant.weaponRecords.empty());
    EXPECT_TRUE(variant.slotEffects.empty());
    EXPECT_TRUE(variant.propertyAnimations.empty()) << "read only with a slot block";
    EXPECT_FALSE(variant.hasSlotModel);
    EXPECT_FALSE(variant.hasSecondModel);
}

TEST(ModelVariantFile, FilesWithoutObjectsMakeNoVariant)
{
    kit::WeapFile weap;
    // Two effects but no object: effects alone do not make a variant.
    weap.tail = g3dbWith(0, 2, 0);
    ModelVariant variant;
    variant.name = "kept";
    EXPECT_FALSE(buildModelVariant("weapon/harrowell/weapon2", kit::weapFile(weap), variant));
    EXPECT_FALSE(buildModelVariant("weapon/harrowell/weapon2", std::vector<std::uint8_t>{}, variant));
    // Cuts the chunk in the middle, so its contents end before their stated size.
    weap.tail.resize(weap.tail.size() / 2);
    EXPECT_FALSE(buildModelVariant("weapon/harrowell/weapon2", kit::weapFile(weap), variant));
    // A failed call leaves the caller's variant as it was, so the fields must not be written
    // before the file is known to hold an object.
    EXPECT_EQ(variant.name, "kept");
}

ModelVariant variantNamed(const std::string& name)
{
    ModelVariant variant;
    variant.name = name;
    return variant;
}

// Heroes built in memory for the lookups: only the names of their variants matter.
Hero heroWithVariants(const std::vector<std::string>& models, const std::vector<std::string>& hands)
{
    Hero hero;
    for (const std::string& name : models)
        hero.modelVariants.push_back(variantNamed(name));
    for (const std::string& name : hands)
        hero.handVariants.push_back(variantNamed(name));
    return hero;
}

WeaponTableRow tableRow(std::int32_t number, std::int32_t item)
{
    WeaponTableRow row;
    row.number = number;
    row.weaponItem = item;
    row.ammunitionItem = item + 1;
    return row;
}

TEST(HeroLookups, CurrentWeaponByTheNumberInTheVariantName)
{
    struct Case {
        std::string name;
        // Two outcomes without a usable weapon are kept apart: -1 expects the shared row for no
        // weapon, -2 a null pointer, which comes when the variant's name contains no "/weapon".
        std::int32_t expectedNumber; // -2: null
    };
    const std::vector<Case> cases = {
        {"weapon/harrowell/weapon3", 3},
        {"weapon/harrowell/weapon7", -1}, // no row numbered 7: the row for no weapon
        {"weapon/harrowell/righthd", -2},
        {"weapon/harrowell/righthand", -2},
        {"/weapon", -1},                   // seven characters: the number reads as 0, and row 0 is absent
        {"weapon", -2},                    // too short
        {"x/weapon12b", 12},               // digits up to the first other character
        {"a/weapon3/weapon12", 3},         // the first "/weapon" counts
        {"x/weapon-4", -1},                // a sign is read: no row -4
    };
    for (const Case& c : cases) {
        Hero hero = heroWithVariants({c.name}, {});
        // Rows 3 and 12 exist. In "a/weapon3/weapon12" both numbers would therefore find a row,
        // and only the choice of the first "/weapon" gives 3.
        hero.weaponRows = {tableRow(3, 30), tableRow(12, 120)};
        const WeaponTableRow* row = hero.currentWeapon();
        if (c.expectedNumber == -2) {
            EXPECT_EQ(row, nullptr) << c.name;
            // A null row must not reach the checks below, which read its fields.
            continue;
        }
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->number, c.expectedNumber) << c.name;
        if (c.expectedNumber == -1) {
            // Compares addresses: the result is the one shared row, not a copy with the same
            // values.
            EXPECT_EQ(row, &noWeaponRow()) << c.name;
            EXPECT_EQ(row->weaponItem, -1);
            EXPECT_EQ(row->ammunitionItem, -1);
        }
    }

    Hero hero = heroWithVariants({"weapon/harrowell/weapon3"}, {});
    // The list has one entry, so index 1 lies outside it and gives null.
    hero.currentVariant = 1;
    EXPECT_EQ(hero.currentWeapon(), nullptr) << "no current variant";
    hero.currentVariant = 0;
    // The name does carry a weapon number, so an empty table gives the shared row, not null.
    EXPECT_EQ(hero.currentWeapon(), &noWeaponRow()) << "no weapon table";
}

TEST(HeroLookups, VariantForWeaponAndHandVariantKeepTheCurrentIndexWhenNothingMatches)
{
    Hero hero = heroWithVariants({"weapon/mireva/weapon1", "weapon/mireva/righthd", "weapon/mireva/weapon12",
                                  "weapon/mireva/weapon2", "weapon/mireva/weapon2"},
                                 {"lefthand/mireva/hand0", "lefthand/mireva/hand3", "lefthand/mireva/hand-1"});
    // These two positions are the answers expected whenever a lookup finds nothing.
    hero.currentVariant = 3;
    hero.currentHand = 1;
    // The whole number has to match: 12 finds "weapon12" at position 2, not "weapon1" at position
    // 0.
    EXPECT_EQ(hero.variantForWeapon(12), 2u);
    EXPECT_EQ(hero.variantForWeapon(2), 3u) << "the first of two";
    // A negative number asks for the empty hand, "righthd", which stands at position 1.
    EXPECT_EQ(hero.variantForWeapon(-1), 1u);
    EXPECT_EQ(hero.variantForWeapon(-7), 1u);
    // No variant is numbered 0, so the current position 3 comes back. A caller cannot tell this
    // from a match by the result alone.
    EXPECT_EQ(hero.variantForWeapon(0), 3u);
    hero.currentVariant = 0;
    EXPECT_EQ(hero.variantForWeapon(13), 0u);

    EXPECT_EQ(hero.findHandVariant(0), 0u);
    // Hands have no special meaning for negative numbers: -1 is looked up as written and finds
    // "hand-1".
    EXPECT_EQ(hero.findHandVariant(-1), 2u);
    EXPECT_EQ(hero.findHandVariant(9), 1u);
    hero.currentHand = 7;
    EXPECT_EQ(hero.findHandVariant(9), 7u) << "an index outside the list stays as it is";
}

TEST(HeroLookups, ShortNamesOfVariants)
{
    const std::vector<ModelVariant> variants = {variantNamed("lefthand/mireva/hand3"),
                                                variantNamed("plain"), variantNamed("ends/")};
    // The short name is what follows the last slash, or the whole name when it has none.
    EXPECT_EQ(variantShortName(variants, 0), "hand3");
    EXPECT_EQ(variantShortName(variants, 1), "plain");
    EXPECT_EQ(variantShortName(variants, 2), "");
    // The list has three entries, so 3 is the first index beyond it.
    EXPECT_EQ(variantShortName(variants, 3), "none");
    EXPECT_EQ(variantShortName(variants, 99), "none");
}

TEST(HeroLookups, FlashlightHandPoseByTheLastLetterOfTheHand)
{
    // Hands 0 and 2 give pose 0, while 1, 3 and 4 give pose 1. With the argument false the pose is
    // 0 for every hand.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"lefthand/harrowell/hand0", 0}, {"lefthand/harrowell/hand1", 1}, {"lefthand/harrowell/hand2", 0},
        {"lefthand/harrowell/hand3", 1}, {"lefthand/harrowell/hand4", 1}, {"", 0},
    };
    for (const auto& [name, pose] : cases) {
        Hero hero = heroWithVariants({}, {name});
        EXPECT_EQ(hero.flashlightHandPose(true), pose) << name;
        EXPECT_EQ(hero.flashlightHandPose(false), 0) << name;
    }
    Hero hero = heroWithVariants({}, {"lefthand/harrowell/hand1"});
    hero.currentHand = 1;
    EXPECT_EQ(hero.flashlightHandPose(true), 0) << "no current hand";
}

TEST(HeroLookups, RightHandPartsFallBackToTheEmptyHand)
{
    Hero hero = heroWithVariants({"weapon/harrowell/righthand", "weapon/harrowell/righthd",
                                  "weapon/harrowell/weapon1", "weapon/harrowell/weapon2"},
                                 {});
    // Position 0 has rows but the wrong name, position 1 the right name but no rows yet. A lookup
    // that tested only one of the two would go wrong below.
    hero.modelVariants[0].weaponRecords = {WeaponAnimationRow{rowOf(1)}};
    hero.modelVariants[2].weaponRecords = {WeaponAnimationRow{rowOf(20)}};
    hero.currentVariant = 2;
    // The result points into the variant itself, so it holds only as long as modelVariants is not
    // changed in a way that moves or removes its entries.
    ASSERT_EQ(hero.rightHandParts(), &hero.modelVariants[2].weaponRecords);
    hero.currentVariant = 3;
    EXPECT_EQ(hero.rightHandParts(), nullptr) << "\"righthand\" is no \"righthd\", and righthd has no rows";
    hero.modelVariants[1].weaponRecords = {WeaponAnimationRow{rowOf(7)}};
    EXPECT_EQ(hero.rightHandParts(), &hero.modelVariants[1].weaponRecords);
    // An index outside the list is treated like a variant without rows and also falls back to
    // "righthd".
    hero.currentVariant = 9;
    EXPECT_EQ(hero.rightHandParts(), &hero.modelVariants[1].weaponRecords);
    // After the renaming no variant ends in "/righthd". The rows of "righthand" are still there
    // but are not used.
    hero.modelVariants[1].name = "weapon/harrowell/lefthd";
    EXPECT_EQ(hero.rightHandParts(), nullptr);
}

class HoldWeapon : public ::testing::Test {
protected:
    HoldWeapon()
    {
        Hero hero = heroWithVariants({"weapon/harrowell/righthd", "weapon/harrowell/weapon1",
                                      "weapon/harrowell/weapon2", "weapon/harrowell/weapon3"},
                                     {});
        // Item 50 is weapon 2, then weapon 4 (whose file is missing), item 60 weapon 4 only.
        hero.weaponRows = {tableRow(4, 50), tableRow(2, 50), tableRow(4, 60), tableRow(1, 70)};
        viewer.heroes.push_back(std::move(hero));
        // Slot 0 starts filled in all three fields, so a reset of each of them can be seen.
        viewer.modelSlots[0] = ModelSlot{50, Model{}, true};
        viewer.modelSlots[0].model.points.resize(3);
        viewer.modelSlots[1] = ModelSlot{51, Model{}, true};
    }

    // Position 0 is the empty hand, and positions 1 to 3 are the weapons of the same number.
    std::uint64_t current() const { return viewer.heroes[0].currentVariant; }

    Viewer viewer;
};

TEST_F(HoldWeapon, TheWeaponOfAnItemGoesIntoTheHandAndAwayAgain)
{
    EXPECT_EQ(viewer.currentWeaponItem(), -1) << "the empty hand";
    // The item's first row leads to weapon 4, which has no variant and is passed over; the second
    // leads to weapon 2 at position 2.
    ASSERT_TRUE(viewer.holdWeaponItem(50));
    EXPECT_EQ(current(), 2u) << "the first row of the item whose variant exists";
    // Works the other way round: the name "weapon2" gives number 2, and the row with that number
    // gives item 50.
    EXPECT_EQ(viewer.currentWeaponItem(), 50);
    EXPECT_EQ(viewer.modelSlots[0].itemId, -1);
    EXPECT_TRUE(viewer.modelSlots[0].model.points.empty());
    EXPECT_FALSE(viewer.modelSlots[0].loaded);
    EXPECT_EQ(viewer.modelSlots[1].itemId, 51) << "only the first slot is reset";

    // The same call puts away the item that is already in hand, by changing to "righthd".
    ASSERT_TRUE(viewer.holdWeaponItem(50));
    EXPECT_EQ(current(), 0u) << "the weapon held now goes away";
    EXPECT_EQ(viewer.currentWeaponItem(), -1);
    ASSERT_TRUE(viewer.holdWeaponItem(50));
    EXPECT_EQ(current(), 2u) << "and comes back";

    ASSERT_TRUE(viewer.holdWeaponItem(70));
    EXPECT_EQ(current(), 1u) << "another weapon replaces the one in hand";
}

TEST_F(HoldWeapon, AWeaponWhoseVariantIsMissingIsNotHeld)
{
    ASSERT_TRUE(viewer.holdWeaponItem(70));
    // Holding item 70 has just cleared the slot, so it is filled again to show that a refused call
    // leaves it alone.
    viewer.modelSlots[0] = ModelSlot{50, Model{}, true};
    // The only row of item 60 leads to weapon 4, which has no variant.
    EXPECT_FALSE(viewer.holdWeaponItem(60));
    EXPECT_EQ(current(), 1u);
    EXPECT_EQ(viewer.modelSlots[0].itemId, 50) << "nothing changes";
    EXPECT_FALSE(viewer.holdWeaponItem(99)) << "an item that is no weapon";
    EXPECT_EQ(current(), 1u);

    // Only hero 0 exists. Both calls must notice that before they touch its variants.
    viewer.heroIndex = 1;
    EXPECT_FALSE(viewer.holdWeaponItem(50)) << "no current hero";
    EXPECT_EQ(viewer.currentWeaponItem(), -1);
    EXPECT_EQ(viewer.heroes[0].currentVariant, 1u);
}

TEST_F(HoldWeapon, PuttingAwayNeedsTheEmptyHand)
{
    // Removes "righthd" and moves the others down by one: weapon 1 is now at position 0 and weapon
    // 2 at position 1.
    viewer.heroes[0].modelVariants.erase(viewer.heroes[0].modelVariants.begin());
    ASSERT_TRUE(viewer.holdWeaponItem(50));
    EXPECT_EQ(current(), 1u);
    // Item 50 is in hand, so the call means putting it away. With no empty hand to change to, the
    // weapon stays.
    EXPECT_FALSE(viewer.holdWeaponItem(50)) << "no variant ends in /righthd";
    EXPECT_EQ(current(), 1u);
}

// Ammunition pictures ---------------------------------------------------------------------------

// An RGB565 texel whose red is the column modulo 32 and whose blue is the row modulo 32.
std::uint16_t patternTexel(std::uint32_t x, std::uint32_t y)
{
    // Red and blue have five bits each in this format, so the modulo keeps column and row within 0
    // to 31. The pattern repeats every 32 texels.
    return kit::rgb565(x % 32, 0, y % 32);
}

std::uint32_t patternPixel(std::uint32_t x, std::uint32_t y)
{
    // The pixel expected after decoding: red and blue widened from five to eight bits, no green,
    // and full opacity.
    return rgbaPixel(expand5(x % 32), 0, expand5(y % 32), 255);
}

// A weapon file whose G3DB chunk holds an object and the named texture "BALLES" of that size
// (square, or a strip of square tiles of the shorter side).
std::vector<std::uint8_t> weaponWithAmmunition(std::uint16_t width, std::uint16_t height)
{
    std::vector<std::uint16_t> rows;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            rows.push_back(patternTexel(x, y));
    // The texture is stored in twiddled order, not row by row. A picture that is not square is
    // twiddled tile by tile, so it needs the strip version.
    const std::vector<std::uint16_t> stored =
        width == height ? kit::twiddle(rows, width) : kit::twiddleStrip(rows, width, height);
    kit::ModelBody model = kit::modelBody({pointObject(3, 1.0f)});
    // The loader finds the picture by this name; a weapon file without it adds nothing to the
    // atlas.
    kit::addNamedTexture(model.body.bytes(), "BALLES", width, height, 1, stored);
    kit::WeapFile weap;
    weap.tail = kit::g3dbChunk(model.body.data());
    return kit::weapFile(weap);
}

class AmmunitionPictures : public HeroFolder {
protected:
    // Each byte of this value is nonzero, while a pattern pixel has no green, so a copied pixel
    // always differs from the background and is counted.
    static constexpr std::uint32_t kBackground = 0x12345678u;

    // Sets up the atlas that loadWeaponModels draws into. Call it first, since the loader adds
    // pictures to an existing atlas but makes none. The entry "FRONT" shows that existing entries
    // stay in front of the new ones.
    void makeAtlas()
    {
        viewer.menu.atlasWidth = kMenuAtlasWidth;
        viewer.menu.atlasHeight = kMenuAtlasHeight;
        viewer.menu.atlasPixels.assign(std::size_t{kMenuAtlasWidth} * kMenuAtlasHeight, kBackground);
        viewer.menu.atlasEntries = {AtlasEntry{"FRONT", 0, 0, 10, 10}};
    }

    std::uint32_t at(std::int32_t x, std::int32_t y) const
    {
        return viewer.menu.atlasPixels[static_cast<std::size_t>(y) * kMenuAtlasWidth + static_cast<std::size_t>(x)];
    }

    // Counts the atlas pixels that are not the background.
    std::size_t changedPixels() const
    {
        return static_cast<std::size_t>(
            std::count_if(viewer.menu.atlasPixels.begin(), viewer.menu.atlasPixels.end(),
                          [](std::uint32_t p) { return p != kBackground; }));
    }
};

TEST_F(AmmunitionPictures, EachPictureGoesToTheCellOfItsHeroAndWeapon)
{
    game.write("weapon/harrowell/weapon3", weaponWithAmmunition(16, 16));
    game.write("weapon/mireva/weapon0", weaponWithAmmunition(8, 8));
    game.write("weapon/mireva/weapon1", plainWeaponFile(1, 0)); // no "BALLES"
    makeAtlas();
    viewer.loadWeaponModels();

    // Cells are 40 pixels apart, starting at x = 1600, with y = 600 for the first hero and 640 for
    // the second. Weapon 3 therefore starts at 1600 + 3 * 40 = 1720.
    const std::vector<AtlasEntry> expected = {
        {"FRONT", 0, 0, 10, 10},
        {"BALLES_harrowell3", 1720, 600, 16, 16},
        {"BALLES_mireva0", 1600, 640, 8, 8},
    };
    EXPECT_EQ(viewer.menu.atlasEntries, expected);
    // 256 + 64 = 320 pixels, so nothing was drawn outside the two pictures.
    EXPECT_EQ(changedPixels(), 16u * 16u + 8u * 8u);
    for (std::int32_t y = 0; y < 16; ++y)
        for (std::int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(at(1720 + x, 600 + y), patternPixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))
                << x << "," << y;
    EXPECT_EQ(at(1600 + 7, 640 + 7), patternPixel(7, 7));
}

TEST_F(AmmunitionPictures, APictureWiderOrTallerThanTheSpaceLeftIsCutAtTheAtlasEdge)
{
    // Weapon 9 of the first hero starts at x = 1960: 88 columns are left.
    game.write("weapon/harrowell/weapon9", weaponWithAmmunition(200, 8));
    // Weapon 0 of the second hero starts at y = 640: 384 rows are left.
    game.write("weapon/mireva/weapon0", weaponWithAmmunition(8, 512));
    makeAtlas();
    const std::size_t atlasSize = viewer.menu.atlasPixels.size();
    viewer.loadWeaponModels();

    // Stops here if the size has changed, because at() computes its position from the fixed atlas
    // width without a check.
    ASSERT_EQ(viewer.menu.atlasPixels.size(), atlasSize);
    // The entries give the size after the cut, 88 of 200 columns and 384 of 512 rows, so they
    // never reach past the atlas.
    const std::vector<AtlasEntry> expected = {
        {"FRONT", 0, 0, 10, 10},
        {"BALLES_harrowell9", 1960, 600, 88, 8},
        {"BALLES_mireva0", 1600, 640, 8, 384},
    };
    EXPECT_EQ(viewer.menu.atlasEntries, expected);
    EXPECT_EQ(changedPixels(), 88u * 8u + 8u * 384u);
    for (std::int32_t y = 0; y < 8; ++y) {
        // Column 2047 is the last of the atlas and shows column 2047 - 1960 = 87 of the picture:
        // the cut drops the right part and does not shrink the rest.
        EXPECT_EQ(at(2047, 600 + y), patternPixel(87, static_cast<std::uint32_t>(y)));
        EXPECT_EQ(at(0, 601 + y), kBackground) << "nothing wraps into the next row";
    }
    // The bottom row shows picture row 1023 - 640 = 383 in the same way.
    EXPECT_EQ(at(1607, 1023), patternPixel(7, 383));
}

TEST_F(AmmunitionPictures, NothingWithoutTheFrontEndsAtlas)
{
    game.write("weapon/harrowell/weapon0", weaponWithAmmunition(8, 8));
    // The weapon file holds a picture, but without an atlas there is nowhere to draw it, and none
    // is created.
    viewer.loadWeaponModels();
    EXPECT_TRUE(viewer.menu.atlasEntries.empty());
    EXPECT_TRUE(viewer.menu.atlasPixels.empty());

    viewer.menu.atlasWidth = kMenuAtlasWidth;
    viewer.menu.atlasHeight = kMenuAtlasHeight;
    // Width and height are right, but only 100 pixels exist. The pixel count has to be compared
    // with them before drawing, since a cell at row 600 would lie far beyond the end.
    viewer.menu.atlasPixels.assign(100, 0); // a size that does not match
    viewer.loadWeaponModels();
    EXPECT_TRUE(viewer.menu.atlasEntries.empty());
}

} // namespace
} // namespace duskward
