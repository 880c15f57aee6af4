// The inventory screen's input: its five modes, the item list of each menu row with its count
// texts, the item actions, combining and separating, and the save dialog's keys.
//
// Keys are read through the live bindings: Forward, Back, Left and Right move, Use accepts and the
// Inventory key goes back, besides the accept and back commands (Return and Escape).
#include "world/inventory_saving.h"
#include "world/viewer.h"

#include "app/key_bindings.h"

#include <algorithm>
#include <string>

namespace duskward {
namespace {

constexpr std::int32_t kLastMenuRow = kInventoryMenuRows - 1;
// Items that the player uses up on the screen itself: they heal.
constexpr std::array<std::int32_t, 3> kHealingItems{kHealingItem, kFirstAidItem, kSecondHealingItem};
// Texts of the inventory screen file.
constexpr std::int32_t kUseRefusedText = 20;
constexpr std::int32_t kOverwriteQuestionText = 35;
constexpr std::int32_t kKeepAnswerText = 49;
constexpr std::int32_t kOverwriteAnswerText = 50;

// Kinds 1 and 2 share the weapons' row; `buildInventoryItemList` tells them apart again for the
// count text. A category without a case here lists nothing.
bool listedInCategory(std::int32_t kind, std::int32_t category)
{
    switch (category) {
    case kWeaponCategory:
        return kind == 1 || kind == 2;
    case kToolCategory:
        return kind == 4;
    case kDocumentCategory:
        return kind == 3;
    default:
        return false;
    }
}

std::int32_t clampSelection(std::int32_t selection, std::size_t count)
{
    // An empty list must be handled first, because `std::clamp` with an upper bound of -1 below
    // the lower bound 0 is undefined. The result 0 is then not a valid index, so callers still
    // test for an empty list. With 3 entries, a selection of 4 becomes 2.
    if (count == 0)
        return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(selection, 0, static_cast<std::int64_t>(count) - 1));
}

// A refused action: the refusal sound and a message of one blank, which shows nothing readable.
void refuse(Viewer& viewer)
{
    viewer.showInventoryMessage(" ");
}

// The selected action on the selected item (mode Actions, Accept).
void runAction(Viewer& viewer)
{
    // Both selections are checked against their lists before use, so an empty item or action list
    // makes Accept do nothing.
    InventoryScreen& screen = viewer.inventoryScreen;
    if (screen.itemSelection < 0 || static_cast<std::size_t>(screen.itemSelection) >= screen.items.size() ||
        screen.actionSelection < 0 || static_cast<std::size_t>(screen.actionSelection) >= screen.actions.size())
        return;
    const std::int32_t item = screen.items[static_cast<std::size_t>(screen.itemSelection)].item;
    switch (screen.actions[static_cast<std::size_t>(screen.actionSelection)]) {
    case InventoryAction::Equip:
        // For the weapon already in hand, `holdWeaponItem` looks for the "/righthd" model instead
        // of the weapon's numbered one. It returns false when no row of the hero or no model fits.
        if (viewer.holdWeaponItem(item))
            viewer.playInventorySound(InventorySound::Success);
        else
            refuse(viewer);
        break;
    case InventoryAction::Examine:
        viewer.playInventorySound(InventorySound::Accept);
        viewer.loadItemModel(kExamineSlot, item);
        viewer.inventoryModelView.angles = {0.0f, 1.4f, 0.0f};
        viewer.inventoryModelView.scale = 1.0f;
        screen.examineText = viewer.itemTexts(item).title;
        viewer.setInventoryMode(InventoryMode::Message);
        break;
    case InventoryAction::Reload:
        if (viewer.reloadWeapon(item)) {
            viewer.playInventorySound(InventorySound::Success);
            // The weapon's count text shows the rounds now loaded.
            screen.items = viewer.buildInventoryItemList(screen.menuRow);
            // Entering the current mode again keeps the action selection while the actions are
            // worked out anew from the rebuilt list.
            viewer.setInventoryMode(screen.mode);
        } else {
            refuse(viewer);
        }
        break;
    case InventoryAction::Use:
        // The save item is taken out before `useItem` is tried, since it opens the save screen
        // instead of being used.
        if (item == kSaveItem) {
            viewer.openSaveScreen();
        } else if (!viewer.useItem(item)) {
            viewer.showInventoryMessage(screen.text(kUseRefusedText));
        } else if (std::find(kHealingItems.begin(), kHealingItems.end(), item) != kHealingItems.end()) {
            // A healing item keeps the screen open, so the screen's copy of the life and the item
            // list must both be renewed. If the last entry was used up, `setInventoryMode` pulls
            // the selection back into the list.
            screen.life = viewer.scripts.progress.life;
            screen.items = viewer.buildInventoryItemList(screen.menuRow);
            viewer.playInventorySound(InventorySound::Accept);
            viewer.setInventoryMode(InventoryMode::Items);
        } else {
            // The item went to the zone's script: the game goes on.
            viewer.playInventorySound(InventorySound::Success);
            viewer.leaveInventory();
        }
        break;
    case InventoryAction::Combine:
        viewer.playInventorySound(InventorySound::Accept);
        // The first item is remembered and the player returns to the list; the next Accept in mode
        // Items then picks the partner instead of opening the actions.
        screen.combining = true;
        screen.combineSource = item;
        viewer.setInventoryMode(InventoryMode::Items);
        break;
    case InventoryAction::Separate:
        // Passing the same item twice asks `combineItems` to separate it.
        if (viewer.combineItems(item, item) != -1) {
            viewer.playInventorySound(InventorySound::Success);
            screen.items = viewer.buildInventoryItemList(screen.menuRow);
            viewer.setInventoryMode(InventoryMode::Items);
        } else {
            refuse(viewer);
        }
        break;
    case InventoryAction::Read:
        viewer.playInventorySound(InventorySound::Success);
        // Each book row of the item opens its document in turn.
        for (const ScreenCsvEntry& row : screen.sections.entries) {
            if (row.number == item)
                viewer.openBook("book/" + row.text, false);
        }
        break;
    default:
        break;
    }
}

} // namespace

std::vector<InventoryListEntry> Viewer::buildInventoryItemList(std::int32_t category) const
{
    const InventoryScreen& screen = inventoryScreen;
    const Inventory& carried = scripts.progress.inventory;
    // The carried ids that the kind list knows, in increasing order, each once.
    std::vector<std::int32_t> ids;
    // The range tests come before `itemKind`, so it is asked only about ids inside the kind list;
    // negative ids and ids past its end are left out.
    for (const ItemCount& entry : carried.items)
        if (entry.item >= 0 && static_cast<std::size_t>(entry.item) < screen.sections.numbers.size() &&
            listedInCategory(screen.itemKind(entry.item), category))
            ids.push_back(entry.item);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // Null when there is no current hero; weapons then keep the text "N/A", as they do when the
    // hero has no row for them.
    const std::vector<WeaponTableRow>* weaponRows = heroIndex < heroes.size() ? &heroes[heroIndex].weaponRows : nullptr;
    std::vector<InventoryListEntry> list;
    list.reserve(ids.size());
    for (const std::int32_t id : ids) {
        InventoryListEntry entry{id, carried.itemCount(id), {}};
        if (category != kWeaponCategory) {
            // A single item shows no number: a count of 1 gives an empty text, 3 gives "3".
            if (entry.count > 1)
                entry.countText = std::to_string(entry.count);
        } else if (screen.itemKind(id) == 1) {
            // A weapon shows the rounds loaded in it, when the hero has a row for it.
            entry.countText = "N/A";
            if (weaponRows) {
                const auto row = std::find_if(weaponRows->begin(), weaponRows->end(),
                                              [id](const WeaponTableRow& r) { return r.weaponItem == id; });
                if (row != weaponRows->end())
                    entry.countText = std::to_string(carried.loadedRounds(row->number));
            }
        } else {
            // Entries of kind 2 show their count even when it is 1, and the filled item's count
            // reads as a percentage, for example "60%".
            entry.countText = std::to_string(entry.count);
            if (id == kFilledItem)
                entry.countText += '%';
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// Brings the list, the selections and the actions into line with a mode. The order matters: the
// item selection is clamped to the list first, then the selected item decides the actions, and the
// action selection is clamped to those.
void Viewer::setInventoryMode(InventoryMode mode)
{
    InventoryScreen& screen = inventoryScreen;
    screen.mode = mode;
    // A list that is not empty is kept outside mode Menu. Code that changes the carried items must
    // therefore rebuild the list itself before calling this, or the old entries and counts stay on
    // screen.
    if (mode == InventoryMode::Menu || screen.items.empty())
        screen.items = buildInventoryItemList(screen.menuRow);
    screen.itemSelection = clampSelection(screen.itemSelection, screen.items.size());
    const std::int32_t item =
        screen.items.empty() ? -1 : screen.items[static_cast<std::size_t>(screen.itemSelection)].item;
    screen.actions = itemActions(screen, screen.menuRow, item);
    // Any other mode resets the action selection, so coming back from a message starts at the
    // first action again.
    if (mode != InventoryMode::Actions)
        screen.actionSelection = 0;
    else
        screen.actionSelection = clampSelection(screen.actionSelection, screen.actions.size());
}

// Uses the first fitting row and returns the item made, or the first part when separating; -1
// means that no row fits and nothing was changed. With a row a = 3, b = 7, c = 12, the call (7, 3)
// replaces both by 12, and (12, 12) replaces 12 by 3 and 7. Whether the items are carried is not
// checked here; the callers pass ids taken from the item list.
std::int32_t Viewer::combineItems(std::int32_t itemA, std::int32_t itemB)
{
    Inventory& carried = scripts.progress.inventory;
    for (const ScreenCsvRow& row : inventoryScreen.sections.rows) {
        if (itemA == itemB) {
            // Separating: the item is what the row makes, and it comes apart into its two.
            if (row.c != itemA)
                continue;
            carried.removeItem(itemA);
            carried.addItem(row.a, 1, scripts.heroWeapons());
            carried.addItem(row.b, 1, scripts.heroWeapons());
            return row.a;
        }
        // The pair fits in either order, so it does not matter which item was chosen first.
        if (!((row.a == itemA && row.b == itemB) || (row.a == itemB && row.b == itemA)))
            continue;
        carried.removeItem(itemA);
        carried.removeItem(itemB);
        carried.addItem(row.c, 1, scripts.heroWeapons());
        // Some combinations use up a third item too; 255 and beyond stand for none.
        if (row.d >= 0 && row.d <= 254)
            carried.removeItem(row.d);
        return row.c;
    }
    return -1;
}

void Viewer::refreshInventoryItems()
{
    // The rebuild is needed because `setInventoryMode` would keep the old list in mode Items.
    inventoryScreen.items = buildInventoryItemList(inventoryScreen.menuRow);
    setInventoryMode(InventoryMode::Items);
}

void Viewer::handleSaveDialogKey(bool up, bool down, bool accept, bool back)
{
    InventoryDialog& dialog = inventoryScreen.dialog;
    const auto count = static_cast<std::int64_t>(dialog.lines.size());
    // Moving comes before the states and ends the call, so one key never both moves and accepts.
    // An empty dialog is left out, which also keeps the modulo from dividing by zero.
    if ((up || down) && count > 0 && dialog.state != InventoryDialog::ResultShown) {
        const std::int64_t selected = ((dialog.selected % count) + count) % count;
        dialog.selected = static_cast<std::int32_t>(down ? (selected + 1) % count : (selected + count - 1) % count);
        playInventorySound(InventorySound::Move);
        return;
    }
    switch (dialog.state) {
    case InventoryDialog::SlotList:
        if (back) {
            playInventorySound(InventorySound::Back);
            refreshInventoryItems();
        } else if (accept && dialog.selected >= 0 && dialog.selected < count &&
                   static_cast<std::size_t>(dialog.selected) < dialog.slotNumbers.size()) {
            playInventorySound(InventorySound::Accept);
            const std::int32_t slot = dialog.slotNumbers[static_cast<std::size_t>(dialog.selected)];
            if (dialog.selected >= dialog.usedCount) {
                saveFromInventory(*this, dialog, inventoryScreen.screen, slot);
            } else {
                // A slot that holds a save: ask before overwriting it.
                dialog.chosenSlot = slot;
                dialog.texts = {inventoryScreen.text(kOverwriteQuestionText), std::string{}};
                dialog.lines = {inventoryScreen.text(kKeepAnswerText), inventoryScreen.text(kOverwriteAnswerText)};
                // The answer that keeps the old save is selected first, so pressing Accept twice
                // does not overwrite it.
                dialog.selected = 0;
                dialog.state = InventoryDialog::OverwriteQuestion;
            }
        }
        break;
    case InventoryDialog::OverwriteQuestion:
        if (accept && dialog.selected != 0) {
            saveFromInventory(*this, dialog, inventoryScreen.screen, dialog.chosenSlot);
        } else if (accept || back) {
            playInventorySound(InventorySound::Back);
            refreshInventoryItems();
        }
        break;
    default:
        // Once the result is shown, Accept and Back both return to the item list.
        if (accept || back) {
            playInventorySound(InventorySound::Success);
            refreshInventoryItems();
        }
        break;
    }
}

// Turns one key into moves and commands, then lets the current mode act on them. One key can set
// several of these flags if it is bound to several actions, so the order of the tests in each mode
// decides which one counts.
void Viewer::handleInventoryInput(std::int32_t key, bool accept, bool back)
{
    InventoryScreen& screen = inventoryScreen;
    const auto bound = [this, key](KeyAction action) { return isKeyBoundToAction(keyBindings, action, key); };
    const bool up = bound(KeyAction::Forward);
    const bool down = bound(KeyAction::Back);
    const bool left = bound(KeyAction::Left);
    const bool right = bound(KeyAction::Right);
    accept = accept || bound(KeyAction::Use);
    back = back || bound(KeyAction::Inventory);
    const std::size_t count = screen.items.size();
    const bool itemSelected = screen.itemSelection >= 0 && static_cast<std::size_t>(screen.itemSelection) < count;

    switch (screen.mode) {
    case InventoryMode::Menu:
        // The menu rows do not wrap: up on the first row and down on the last are not taken as
        // moves.
        if ((up && screen.menuRow > 0) || (down && screen.menuRow < kLastMenuRow)) {
            screen.menuRow += up && screen.menuRow > 0 ? -1 : 1;
            // The new row has another list, so its selection starts at the top; entering mode Menu
            // then rebuilds that list.
            screen.itemSelection = 0;
            setInventoryMode(InventoryMode::Menu);
            playInventorySound(InventorySound::Move);
        } else if (back) {
            leaveInventory();
        } else if (accept && screen.menuRow == kNotebookRow) {
            playInventorySound(InventorySound::Accept);
            openBook("", true);
        } else if (accept && count > 0) {
            playInventorySound(InventorySound::Accept);
            setInventoryMode(InventoryMode::Items);
        }
        return;
    case InventoryMode::Items: {
        if (count > 0 && (up || down || left || right)) {
            // The grid's rows hold 2 cells in the weapons' row and 5 in the others; a move that
            // ends where it began falls through to the keys below.
            const std::int64_t width = screen.menuRow == kWeaponCategory ? 2 : 5;
            const auto n = static_cast<std::int64_t>(count);
            std::int64_t moved = std::int64_t{screen.itemSelection} + (right ? 1 : 0) - (left ? 1 : 0);
            // Up and down work only when there are more items than one row holds. With 7 items in
            // rows of 5, down from cell 1 gives 6, and down from cell 4 gives 9, which the clamp
            // cuts to 6; with 5 items, neither moves.
            if (down && width < n)
                moved += width;
            if (up && width < n)
                moved -= width;
            moved = std::clamp<std::int64_t>(moved, 0, n - 1);
            if (moved != screen.itemSelection) {
                screen.itemSelection = static_cast<std::int32_t>(moved);
                // Entering the same mode again works out the actions of the newly selected item.
                setInventoryMode(InventoryMode::Items);
                playInventorySound(InventorySound::Move);
                return;
            }
        }
        if (back) {
            playInventorySound(InventorySound::Back);
            // Going back also gives up a combination that was begun, so the next Accept on an item
            // opens its actions.
            screen.combining = false;
            setInventoryMode(InventoryMode::Menu);
        } else if (accept && itemSelected) {
            const std::int32_t item = screen.items[static_cast<std::size_t>(screen.itemSelection)].item;
            if (!screen.combining) {
                playInventorySound(InventorySound::Accept);
                setInventoryMode(InventoryMode::Actions);
                return;
            }
            // Cleared before the result is known, so a refused pair also ends the combination.
            screen.combining = false;
            // An item is never combined with itself: that would split it as a separation does.
            const std::int32_t result = item == screen.combineSource ? -1 : combineItems(screen.combineSource, item);
            if (result == -1) {
                refuse(*this);
                return;
            }
            playInventorySound(InventorySound::Success);
            // The new item may belong to another menu row, so the row follows its kind. The list
            // is then rebuilt for that row and the item looked up in it, which lets its actions
            // open straight away; if it is not listed, the first entry is selected.
            screen.menuRow = categoryOfKind(screen.itemKind(result));
            screen.items = buildInventoryItemList(screen.menuRow);
            const auto found = std::find_if(screen.items.begin(), screen.items.end(),
                                            [result](const InventoryListEntry& e) { return e.item == result; });
            screen.itemSelection =
                found == screen.items.end() ? 0 : static_cast<std::int32_t>(found - screen.items.begin());
            setInventoryMode(InventoryMode::Actions);
        }
        return;
    }
    case InventoryMode::Actions:
        if (up && screen.actionSelection > 0) {
            --screen.actionSelection;
            playInventorySound(InventorySound::Move);
        } else if (down && screen.actionSelection >= 0 &&
                   static_cast<std::size_t>(screen.actionSelection) + 1 < screen.actions.size()) {
            ++screen.actionSelection;
            playInventorySound(InventorySound::Move);
        } else if (back) {
            playInventorySound(InventorySound::Back);
            setInventoryMode(InventoryMode::Items);
        } else if (accept) {
            runAction(*this);
        }
        return;
    case InventoryMode::Message:
        if (accept || back) {
            playInventorySound(InventorySound::Back);
            setInventoryMode(InventoryMode::Actions);
        }
        return;
    case InventoryMode::Dialog:
        handleSaveDialogKey(up, down, accept, back);
        return;
    }
}

} // namespace duskward
