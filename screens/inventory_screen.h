#pragma once
// The inventory screen's record, the `Viewer` member `inventoryScreen`: the page the game shows
// when the player opens the inventory, loaded for one hero at a time from the screen file
// "INT/invent1" (the second hero) or "INT/invent2" (the first).
//
// Only what saving needs is here yet: the screen file, whose texts name the levels and fill the
// save dialog, and the save dialog itself. The dialog lists the slots that hold a save, each with
// its label, followed by up to four free slots; its two texts explain the list.
#include "data/screen_file.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

struct InventoryDialog {
    enum State : std::int32_t {
        SlotList = 0,
        OverwriteQuestion = 1,
        ResultShown = 2,
    };

    std::int32_t state = SlotList;
    std::string title;
    std::vector<std::string> lines; // the slot labels, or the two answers of the question
    std::int32_t selected = 0;
    std::array<std::string, 2> texts; // the explanations under the list
    std::vector<std::int32_t> slotNumbers; // the save slot of each line
    std::int32_t usedCount = 0; // the first lines are slots that hold a save
    std::int32_t chosenSlot = -1;

    bool operator==(const InventoryDialog&) const = default;
};

struct InventoryScreen {
    bool loaded = false;
    std::int32_t hero = -1; // the hero the screen was loaded for: 1 the second, 0 the first
    ScreenFile screen;
    InventoryDialog dialog;

    // The screen file's text of that index; empty out of range.
    std::string text(std::int32_t index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= screen.texts.size())
            return {};
        return screen.texts[static_cast<std::size_t>(index)];
    }
};

} // namespace duskward
