// The items' models in the running game, over a `Viewer` with kit item files ("item/IT3D_<id>":
// texts and models in one file): a slot reads an item's model once and keeps the first model, a
// model that cannot be read is not read again until another item is asked for, and the items the
// scripts give become the item-taken text and the received item's close-up, which ends with the
// text.
#include "level_folder_fixture.h"

#include "kit/data_file_reads.h"
#include "kit/item_file_writer.h"
#include "kit/picture_writer.h"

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

} // namespace
} // namespace duskward
