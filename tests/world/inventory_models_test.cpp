// The items' models in the running game, over a `Viewer` with kit item files ("item/IT3D_<id>":
// texts and models in one file): a slot reads an item's model once and keeps the first model, a
// model that cannot be read is not read again until another item is asked for, and the items the
// scripts give become the item-taken text and the received item's close-up, which ends with the
// text.
#include "level_folder_fixture.h"

#include "kit/data_file_reads.h"
#include "kit/item_file_writer.h"
#include "kit/picture_writer.h"

#include "render/renderer_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kFlare = 12;
constexpr std::int32_t kKey = 40;
constexpr std::int32_t kNoModel = 41;
constexpr std::int32_t kNoFile = 42;
constexpr std::int32_t kTwoModels = 43;

class ItemModels : public leveltest::LevelFolder {
protected:
    ItemModels()
    {
        const std::vector<std::string> flare = {"A red flare", "You take a flare.|You take %d flares."};
        kit::writeItemFile(game, kFlare, flare, {kit::blockObject(20, 40, kit::rgb565(31, 0, 0))});
        const std::vector<std::string> key = {"A brass key", "You take the key."};
        kit::writeItemFile(game, kKey, key, {kit::blockObject(10, 10, kit::rgb565(0, 63, 0))});
        kit::writeItemFile(game, kNoModel, key, {});
        kit::writeItemFile(game, kTwoModels, key,
                           {kit::blockObject(10, 10, kit::rgb565(0, 0, 31)), kit::blockObject(50, 50, 0)});
    }

    static std::string fileOf(std::int32_t item) { return "item/IT3D_" + std::to_string(item); }
    std::size_t readsOf(const kit::DataFileReads& reads, std::int32_t item) const
    {
        std::size_t n = 0;
        for (const std::string& path : reads.paths())
            n += path.ends_with(fileOf(item)) ? 1 : 0;
        return n;
    }
};

TEST_F(ItemModels, ASlotReadsItsItemOnceAndKeepsTheFirstModel)
{
    const kit::DataFileReads reads;
    viewer.loadItemModel(kExamineSlot, kTwoModels);
    viewer.loadItemModel(kExamineSlot, kTwoModels);
    EXPECT_EQ(readsOf(reads, kTwoModels), 1u);
    const ModelSlot& slot = viewer.modelSlots[kExamineSlot];
    EXPECT_EQ(slot.itemId, kTwoModels);
    ASSERT_TRUE(slot.loaded);
    // The first block is 10 wide: its points lie within 5 of its axis.
    for (const ModelPoint& p : slot.model.points)
        EXPECT_LE(std::abs(p.position[0]), 5.0f);
}

TEST_F(ItemModels, AModelThatCannotBeReadIsNotReadAgainUntilAnotherItemIsAsked)
{
    struct Row {
        const char* what;
        std::int32_t item;
        std::size_t reads; // a missing file counts no read
    };
    const Row rows[] = {
        {"no file", kNoFile, 0},
        {"a file without models", kNoModel, 1},
        {"a negative id", -1, 0},
        {"an id far out", std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Row& row : rows) {
        viewer.modelSlots[kWeaponPreviewSlot] = ModelSlot{};
        viewer.loadItemModel(kWeaponPreviewSlot, kKey);
        const kit::DataFileReads reads;
        for (int frame = 0; frame < 5; ++frame)
            viewer.loadItemModel(kWeaponPreviewSlot, row.item);
        const ModelSlot& slot = viewer.modelSlots[kWeaponPreviewSlot];
        EXPECT_EQ(slot.itemId, row.item) << row.what;
        EXPECT_FALSE(slot.loaded) << row.what;
        EXPECT_TRUE(slot.model.points.empty()) << row.what;
        EXPECT_EQ(reads.paths().size(), row.reads) << row.what;
    }

    // A file that appears later is not looked for while the slot is asked for the same item; it
    // is once the slot has been asked for another.
    viewer.loadItemModel(kWeaponPreviewSlot, kNoFile);
    kit::writeItemFile(game, kNoFile, std::vector<std::string>{}, {kit::blockObject(10, 10, 0)});
    viewer.loadItemModel(kWeaponPreviewSlot, kNoFile);
    EXPECT_FALSE(viewer.modelSlots[kWeaponPreviewSlot].loaded);
    viewer.loadItemModel(kWeaponPreviewSlot, kKey);
    viewer.loadItemModel(kWeaponPreviewSlot, kNoFile);
    EXPECT_TRUE(viewer.modelSlots[kWeaponPreviewSlot].loaded);
}

TEST_F(ItemModels, ASlotGivenAnotherModelHasItsTexturesHandedAgain)
{
    viewer.loadItemModel(kWeaponPreviewSlot, kKey);
    viewer.shownItemModel = static_cast<std::int32_t>(kExamineSlot);
    viewer.loadItemModel(kWeaponPreviewSlot, kFlare);
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kExamineSlot));
    viewer.shownItemModel = static_cast<std::int32_t>(kWeaponPreviewSlot);
    viewer.loadItemModel(kWeaponPreviewSlot, kFlare);
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kWeaponPreviewSlot));
    viewer.loadItemModel(kWeaponPreviewSlot, kKey);
    EXPECT_EQ(viewer.shownItemModel, -1);
}

TEST_F(ItemModels, AGivenItemBecomesTheTakenTextAndTheCloseUp)
{
    viewer.scripts.givenItems = {{kFlare, 3}};
    viewer.receivedItemTimer = 900.0f;
    viewer.announceReceivedItems();
    EXPECT_EQ(viewer.itemTakenText, "You take 3 flares.");
    EXPECT_TRUE(viewer.receivedItemShown);
    EXPECT_EQ(viewer.receivedItemTimer, 0.0f);
    EXPECT_EQ(viewer.modelSlots[kReceivedItemSlot].itemId, kFlare);
    EXPECT_TRUE(viewer.scripts.givenItems.empty());
    // The renderer holds the scene's textures with the received model's one.
    EXPECT_EQ(rendererState().modelTextures.size(), 1u);
    ASSERT_EQ(viewer.uploadedModels.size(), 1u);
    EXPECT_EQ(viewer.uploadedModels[0], &viewer.modelSlots[kReceivedItemSlot].model);

    // While the text is up nothing changes; once it has gone the close-up ends.
    viewer.receivedItemTimer = 300.0f;
    viewer.announceReceivedItems();
    EXPECT_TRUE(viewer.receivedItemShown);
    EXPECT_EQ(viewer.receivedItemTimer, 300.0f);
    viewer.itemTakenText.clear();
    viewer.announceReceivedItems();
    EXPECT_FALSE(viewer.receivedItemShown);
    EXPECT_TRUE(rendererState().modelTextures.empty());
    EXPECT_TRUE(viewer.uploadedModels.empty());
}

TEST_F(ItemModels, TwoItemsInOneFrameLeaveTheSecondsTextAndModel)
{
    viewer.scripts.givenItems = {{kFlare, 1}, {kKey, 1}};
    viewer.announceReceivedItems();
    EXPECT_EQ(viewer.itemTakenText, "You take the key.");
    EXPECT_EQ(viewer.modelSlots[kReceivedItemSlot].itemId, kKey);
    EXPECT_TRUE(viewer.receivedItemShown);

    // An item without a model shows its text without a close-up; one without a file is "Item n".
    viewer.scripts.givenItems = {{kFlare, 1}, {kNoModel, 2}};
    viewer.announceReceivedItems();
    EXPECT_EQ(viewer.itemTakenText, "You take the key.");
    EXPECT_FALSE(viewer.receivedItemShown);
    viewer.scripts.givenItems = {{kNoFile, 1}};
    viewer.announceReceivedItems();
    EXPECT_EQ(viewer.itemTakenText, "");
    EXPECT_EQ(viewer.itemTextCache.at(kNoFile).name, "Item 42");
}

TEST_F(ItemModels, AnItemsTextsAreReadOncePerRun)
{
    const kit::DataFileReads reads;
    for (int frame = 0; frame < 3; ++frame) {
        viewer.scripts.givenItems = {{kNoModel, 1}};
        viewer.announceReceivedItems();
    }
    // The texts once, the model once: the slot holds the item after the first frame.
    EXPECT_EQ(readsOf(reads, kNoModel), 2u);
}

// The current hero holds weapon 3, whose item is `item`.
void holdWeapon(Viewer& viewer, std::int32_t item)
{
    Hero hero;
    ModelVariant variant;
    variant.name = "weapon/harrowell/weapon3";
    hero.modelVariants.push_back(variant);
    hero.currentVariant = 0;
    WeaponTableRow row;
    row.number = 3;
    row.weaponItem = item;
    hero.weaponRows.push_back(row);
    viewer.heroes = {hero};
    viewer.heroIndex = 0;
}

// The geometry the renderer was handed equals that of the model at the placement.
void expectDrawnAt(const Model& model, const ItemModelPlacement& placement)
{
    ItemModelGeometry expected;
    ASSERT_TRUE(buildItemModelGeometry(model, placement, expected));
    const RendererState& state = rendererState();
    ASSERT_EQ(state.modelVertices.size(), expected.vertices.size());
    for (std::size_t i = 0; i < expected.vertices.size(); ++i) {
        EXPECT_FLOAT_EQ(state.modelVertices[i].x, expected.vertices[i].x) << i;
        EXPECT_FLOAT_EQ(state.modelVertices[i].y, expected.vertices[i].y) << i;
        EXPECT_FLOAT_EQ(state.modelVertices[i].z, expected.vertices[i].z) << i;
        EXPECT_FLOAT_EQ(state.modelVertices[i].lightR, expected.vertices[i].lightR) << i;
    }
    ASSERT_EQ(state.modelParts.size(), expected.usedParts().size());
    EXPECT_EQ(state.modelParts[0].indices, expected.usedParts()[0].indices);
    EXPECT_EQ(state.focalLength, 600.0f);
    EXPECT_FLOAT_EQ(state.ambient.x, 0.1254902f);
    EXPECT_FLOAT_EQ(state.ambient.y, 0.1254902f);
    EXPECT_FLOAT_EQ(state.ambient.z, 0.1254902f);
}

TEST_F(ItemModels, TheInventoryShowsTheHeldWeaponTurningByItself)
{
    holdWeapon(viewer, kKey);
    viewer.drawItemModel(ShownItemModel::WeaponPreview, 100.0f);
    const ModelSlot& preview = viewer.modelSlots[kWeaponPreviewSlot];
    EXPECT_EQ(preview.itemId, kKey);
    ASSERT_TRUE(preview.loaded);
    EXPECT_FLOAT_EQ(viewer.previewAngle, 0.15f);
    expectDrawnAt(preview.model, previewPlacement(0.15f));
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kWeaponPreviewSlot));
    EXPECT_TRUE(rendererState().modelTexturesDirty);
    EXPECT_EQ(rendererState().modelTextures.size(), 1u);

    // The next frames turn it on; its textures are not handed again.
    rendererState().modelTexturesDirty = false;
    viewer.drawItemModel(ShownItemModel::WeaponPreview, 100.0f);
    EXPECT_FLOAT_EQ(viewer.previewAngle, 0.3f);
    expectDrawnAt(preview.model, previewPlacement(0.3f));
    EXPECT_FALSE(rendererState().modelTexturesDirty);
}

TEST_F(ItemModels, TheExaminedItemIsShownLargeAtTheLeftAsTheKeysTurnedIt)
{
    holdWeapon(viewer, kKey);
    viewer.loadItemModel(kExamineSlot, kFlare);
        viewer.inventoryModelView.angles = {0.5f, 1.4f, 0.0f};
    viewer.inventoryModelView.scale = 2.0f;
    viewer.drawItemModel(ShownItemModel::Examined, 16.0f);
    expectDrawnAt(viewer.modelSlots[kExamineSlot].model, examinePlacement(0.5f, 1.4f, 2.0f));
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kExamineSlot));
    // The weapon's slot is not asked for while the item is examined.
    EXPECT_EQ(viewer.modelSlots[kWeaponPreviewSlot].itemId, -1);

    // Back to the actions: the weapon, and its textures.
    rendererState().modelTexturesDirty = false;
    viewer.drawItemModel(ShownItemModel::WeaponPreview, 16.0f);
    EXPECT_TRUE(rendererState().modelTexturesDirty);
    EXPECT_EQ(viewer.shownItemModel, static_cast<std::int32_t>(kWeaponPreviewSlot));
}

TEST_F(ItemModels, NothingIsDrawnInTheDialogWithoutAWeaponOrWithoutAModel)
{
    struct Row {
        const char* what;
        ShownItemModel shown;
        std::int32_t weapon; // -1: the hero holds none
        std::int32_t examined;
    };
    const Row rows[] = {
        {"nothing shown, as in the save dialog", ShownItemModel::None, kKey, kFlare},
        {"no weapon held", ShownItemModel::WeaponPreview, -1, kFlare},
        {"a weapon without a model", ShownItemModel::WeaponPreview, kNoModel, kFlare},
        {"a weapon without a file", ShownItemModel::WeaponPreview, kNoFile, kFlare},
        {"an examined item without a model", ShownItemModel::Examined, kKey, kNoModel},
    };
    for (const Row& row : rows) {
        viewer.heroes.clear();
        if (row.weapon >= 0)
            holdWeapon(viewer, row.weapon);
        viewer.modelSlots[kWeaponPreviewSlot] = ModelSlot{};
        viewer.loadItemModel(kExamineSlot, row.examined);
                rendererState().modelVertices.resize(3);
        rendererState().modelParts.resize(1);
        viewer.drawItemModel(row.shown, 16.0f);
        EXPECT_TRUE(rendererState().modelVertices.empty()) << row.what;
        EXPECT_TRUE(rendererState().modelParts.empty()) << row.what;
    }
}

} // namespace
} // namespace duskward
