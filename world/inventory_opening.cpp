// Opening and leaving the inventory screen, saving from its dialog, and the item texts it shows.
//
// The screen replaces the game view while it is open: it hands the renderer its own atlas and
// backdrop and empties the 3D and effect layers that the view filled. Leaving enters the camera
// view again and hands the scene's model textures back, so the world continues where it stood.
#include "world/inventory_saving.h"
#include "world/save_game.h"
#include "world/viewer.h"

#include "data/item_texts.h"
#include "render/renderer.h"

namespace duskward {
namespace {

// Items that decide the hand the hero shows when the inventory closes.
constexpr std::int32_t kEmptyHandItem = 79;
constexpr std::int32_t kFirstHandItem = 85;
constexpr std::int32_t kSecondHandItem = 127;

// Texts of the inventory screen file after a save.
constexpr std::int32_t kSavedText = 36;
constexpr std::int32_t kSavedSecondText = 37;
constexpr std::int32_t kNotSavedText = 61;

std::string screenText(const ScreenFile& screen, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= screen.texts.size())
        return {};
    return screen.texts[static_cast<std::size_t>(index)];
}

} // namespace

void Viewer::openInventory()
{
    InventoryScreen& screen = inventoryScreen;
    const std::int32_t wanted = heroIndex < heroes.size() && heroIndex == 1 ? 1 : 0;
    if (wanted != screen.hero && !screen.load(dataFolder, wanted, menu.inGameScreen)) {
        logLine(std::string("inventory not opened: ") + (wanted == 1 ? "INT/invent1" : "INT/invent2") +
                " cannot be read or has no font");
        return;
    }
    screen.menuRow = 0;
    screen.itemSelection = 0;
    screen.combining = false;
    screen.messageText.clear();
    screen.messageTime = 0.0f;
    screen.life = scripts.progress.life;
    screen.sweep = 0;
    screen.tickRemainder = 0.0f;
    setInventoryMode(InventoryMode::Menu);
    // The screen type hands the renderer the screen's atlas.
    setScreenType(ScreenType::Inventory);
    playInventorySound(InventorySound::Heartbeat);

    setPicturePair(kInventoryPictureWidth, kInventoryPictureHeight, screen.backdrop, screen.backdrop);
    setLightLevel(1.0f);
    setSpotLight(false, Float3{}, Float3{}, 625.0f, 10000.0f);
    setBackgroundGeometry({}, {}, 0, 0, 0, {}, false);
    setShadowPolygons({}, 0.0f);
    setShadowVolumes({});
    setEffectQuads({});
    setSprites({});
    setCinemaBars(0.0f);
    // The held weapon's and the examined item's models are read again on this opening.
    modelSlots[0] = ModelSlot{};
    modelSlots[1] = ModelSlot{};
    // The renderer's item model textures are handed again when a model is next shown.
    shownItemModel = -1;
    logLine("inventory opened for hero " + std::to_string(screen.hero) + ": " + std::to_string(screen.items.size()) +
            " items in row 0");
}

void Viewer::leaveInventory()
{
    playInventorySound(InventorySound::Leave);
    if (heroIndex < heroes.size()) {
        // The hand the hero shows follows what it carries: the empty hand, else the first or the
        // second of the held tools.
        const Inventory& carried = scripts.progress.inventory;
        std::int32_t pose = 4;
        if (carried.hasItem(kEmptyHandItem) || (!carried.hasItem(kFirstHandItem) && !carried.hasItem(kSecondHandItem)))
            pose = 1;
        else if (carried.hasItem(kFirstHandItem))
            pose = 3;
        Hero& hero = heroes[heroIndex];
        hero.currentHand = hero.findHandVariant(pose);
    }
    setModelGeometry({}, {});
    setScreenType(ScreenType::Playing);
    enterCameraView();
    uploadModelTextures();
    logLine("inventory closed");
}

void Viewer::playInventorySound(std::int32_t index)
{
    playBankSound(inventorySoundBank(inventoryScreen.hero), index);
}

void Viewer::showInventoryMessage(const std::string& text)
{
    playInventorySound(InventorySound::Refusal);
    inventoryScreen.messageText = text;
    inventoryScreen.messageTime = kInventoryMessageMs;
}

const ItemTexts& Viewer::itemTexts(std::int32_t item)
{
    const auto found = itemTextCache.find(item);
    if (found != itemTextCache.end())
        return found->second;
    ItemTexts texts;
    if (!readItemTexts(dataFolder, item, texts)) {
        texts = ItemTexts{};
        texts.name = "Item " + std::to_string(item);
    }
    return itemTextCache.emplace(item, std::move(texts)).first->second;
}

void saveFromInventory(Viewer& viewer, InventoryDialog& dialog, const ScreenFile& screen, std::int32_t slot)
{
    Inventory& inventory = viewer.scripts.progress.inventory;
    const std::int32_t before = inventory.itemCount(kSaveItem);
    const std::vector<ItemCount> itemsBefore = inventory.items;
    if (before < 2)
        inventory.removeItem(kSaveItem);
    else
        inventory.setItemCount(kSaveItem, before - 1);

    const bool saved = slot >= 0 && slot < kSaveSlotCount && viewer.saveGame(saveSlotName(slot));
    // A failed save costs nothing: the save items go back where they were.
    if (!saved && before > 0)
        inventory.items = itemsBefore;

    dialog.lines.clear();
    dialog.texts = {screenText(screen, saved ? kSavedText : kNotSavedText),
                    saved ? screenText(screen, kSavedSecondText) : std::string{}};
    dialog.state = InventoryDialog::ResultShown;
    dialog.chosenSlot = saved ? slot : -1;
}

} // namespace duskward
