#pragma once
// Saving from the inventory's save dialog: each save uses up one save item (126).
#include "data/screen_file.h"
#include "screens/inventory_screen.h"

#include <cstdint>

namespace duskward {

struct Viewer;

// Takes one save item, saves the game into slot 0..15 ("save%02d") and leaves the outcome in the
// dialog: its lines emptied, its texts 36 and 37 of the inventory's screen file after a success
// or 61 alone after a failure, the result state, and the slot (-1 after a failure). A failed save
// gives the save items back as they were; a slot outside 0..15 fails without writing.
void saveFromInventory(Viewer& viewer, InventoryDialog& dialog, const ScreenFile& screen, std::int32_t slot);

} // namespace duskward
