// The items' own models on the inventory screen and the item just received (see
// screens/item_models.h for the projection).
//
// Three slots hold an item's model each: the held weapon's preview, the examined item and the
// item a level script gave last, which the game view shows close up (world/scene_collectors.cpp).
// A slot remembers the item it was asked for even when its model could not be read, so a missing
// model is read once, not every frame, until the slot is asked for another item.
#include "world/viewer.h"

#include "app/gamepad.h"
#include "app/key_bindings.h"

#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

constexpr const char* kItemModelPrefix = "item/IT3D_";

} // namespace

void Viewer::loadItemModel(std::size_t slot, std::int32_t item)
{
    if (slot >= modelSlots.size() || modelSlots[slot].itemId == item)
        return;
    ModelSlot& held = modelSlots[slot];
    held = ModelSlot{};
    held.itemId = item;
    // The renderer holds the textures of the model this slot held before.
    if (shownItemModel == static_cast<std::int32_t>(slot))
        shownItemModel = -1;
    if (item < 0)
        return;
    std::vector<Model> models;
    if (readModelFile(dataFolder, kItemModelPrefix + std::to_string(item), models) && !models.empty()) {
        held.model = std::move(models.front());
        held.loaded = true;
    }
}

void Viewer::drawItemModel(ShownItemModel shown, float elapsedMs)
{
    if (shown == ShownItemModel::None) {
        setModelGeometry({}, {});
        return;
    }
    const bool examined = shown == ShownItemModel::Examined;
    const std::size_t slot = examined ? kExamineSlot : kWeaponPreviewSlot;
    if (!examined)
        loadItemModel(kWeaponPreviewSlot, currentWeaponItem());
    const Model& model = modelSlots[slot].model;
    if (!modelSlots[slot].loaded || model.points.empty()) {
        setModelGeometry({}, {});
        return;
    }
    if (shownItemModel != static_cast<std::int32_t>(slot)) {
        std::vector<ModelTexture> textures;
        appendModelTextures(model, textures);
        setModelTextures(textures);
        shownItemModel = static_cast<std::int32_t>(slot);
    }
    previewAngle += elapsedMs * kPreviewTurnPerMs;
    const InventoryModelView& view = inventoryModelView;
    const ItemModelPlacement placement =
        examined ? examinePlacement(view.angles[0], view.angles[1], view.scale) : previewPlacement(previewAngle);
    buildItemModelGeometry(model, placement, itemModelGeometry);
    setFocalLength(kItemModelFocalLength);
    setAmbientColour(kItemModelAmbient, kItemModelAmbient, kItemModelAmbient);
    setModelGeometry(itemModelGeometry.vertices, itemModelGeometry.usedParts());
}

void Viewer::announceReceivedItems()
{
    // Several items given in one frame: the last one's text and model stay.
    for (const ItemCount& given : scripts.takeGivenItems()) {
        itemTakenText = itemCountText(itemTexts(given.item), given.count);
        loadItemModel(kReceivedItemSlot, given.item);
        receivedItemShown = modelSlots[kReceivedItemSlot].loaded;
        receivedItemTimer = 0.0f;
        uploadModelTextures();
    }
    // The text was shown and has gone: so does the close-up.
    if (receivedItemShown && itemTakenText.empty()) {
        receivedItemShown = false;
        uploadModelTextures();
    }
}

void Viewer::turnExaminedItem(float elapsedMs)
{
    const auto held = [this](KeyAction action, GamepadButton button) {
        return isActionHeld(keyBindings, action) || isGamepadButtonHeld(button);
    };
    ExamineKeys keys;
    keys.right = held(KeyAction::Right, GamepadButton::DpadRight);
    keys.left = held(KeyAction::Left, GamepadButton::DpadLeft);
    keys.back = held(KeyAction::Back, GamepadButton::DpadDown);
    keys.forward = held(KeyAction::Forward, GamepadButton::DpadUp);
    keys.zoomIn = held(KeyAction::Aim, GamepadButton::LeftTrigger);
    keys.zoomOut = held(KeyAction::Run, GamepadButton::East);
    duskward::turnExaminedItem(inventoryModelView.angles[0], inventoryModelView.angles[1], inventoryModelView.scale,
                               keys, elapsedMs);
}

void Viewer::drawInventoryItemModel(float elapsedMs)
{
    switch (inventoryScreen.mode) {
    case InventoryMode::Dialog:
        drawItemModel(ShownItemModel::None, elapsedMs);
        break;
    case InventoryMode::Message:
        drawItemModel(ShownItemModel::Examined, elapsedMs);
        break;
    default:
        drawItemModel(ShownItemModel::WeaponPreview, elapsedMs);
        break;
    }
}

} // namespace duskward
