#pragma once
// The inventory screen files for tests: "INT/invent2" (the first hero's) or "INT/invent1" (the
// second's), written with kit::ScreenWriter.
//
// The screen has one block font (kit::addBlockFont), numbered texts ("inventory text k", enough
// for the item captions 215 + id of every item written), the three data texts (a kind line for
// every id from 0 up to the highest one given, the combination rows, the book rows) and flat
// bitmaps: the backdrop's pieces (the lifebar with a band of opaque rows that moves with the
// column, over transparent pixels), the portraits, the four health states, the two line bitmaps,
// "DEFAULT" and an "ITEM_<id>" bitmap of its own colour for every item with a kind.
//
// The kinds given by default are those of the first hero's starting items: the weapon 94 of kind
// 1, the save item 126 alone in the tools' row (kind 4), the others kind 2.
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kit {

inline constexpr std::int16_t kInventoryFontHeight = 16;
inline constexpr std::size_t kInventoryTextsBeyondCaptions = 8;

// The size of an item's bitmap: wide for the weapons' row (kinds 1 and 2), square for the others.
inline constexpr std::uint16_t kWideItemWidth = 120;
inline constexpr std::uint16_t kSquareItemWidth = 60;
inline constexpr std::uint16_t kItemHeight = 60;
inline constexpr std::uint16_t kDefaultItemSide = 50;

// A piece of the backdrop: its name, stored size and flat colour (5 bits a channel). Every
// bitmap's used size is its stored size.
struct InventoryPiece {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    std::array<std::uint8_t, 3> colour;
};
inline constexpr std::array<InventoryPiece, 5> kInventoryPieces{{
    {"BMP_V", 8, 260, {20, 4, 4}},
    {"BMP_V2", 6, 250, {4, 20, 4}},
    {"BMP_COIN", 16, 16, {24, 24, 4}},
    {"BMP_COIN2", 16, 16, {4, 24, 24}},
    {"BMP_H", 100, 10, {16, 8, 24}},
}};
// The lifebar: 160 x 57, opaque in rows kLifebarBandTop(column) .. + kLifebarBandHeight - 1.
inline constexpr std::uint16_t kLifebarWidth = 160;
inline constexpr std::uint16_t kLifebarHeight = 57;
inline constexpr std::int32_t kLifebarBandHeight = 20;
constexpr std::int32_t lifebarBandTop(std::int32_t column)
{
    return column % 30;
}
inline constexpr std::array<std::uint8_t, 3> kLifebarColour{28, 6, 6};

// The other bitmaps: portraits, health states, line bitmaps and "DEFAULT".
inline constexpr std::array<InventoryPiece, 9> kInventoryMarks{{
    {"BMP_HARROWELL", 40, 50, {31, 16, 0}},
    {"BMP_MIREVA", 40, 50, {0, 16, 31}},
    {"BMP_LIFE_STATE_1", 12, 12, {0, 31, 0}},
    {"BMP_LIFE_STATE_2", 12, 12, {16, 31, 0}},
    {"BMP_LIFE_STATE_3", 12, 12, {31, 16, 0}},
    {"BMP_LIFE_STATE_4", 12, 12, {31, 0, 0}},
    {"BMP_LINE_SELECTION", 150, 4, {31, 31, 31}},
    {"BMP_LINE_NOSELECTION", 150, 4, {10, 10, 10}},
    {"DEFAULT", kDefaultItemSide, kDefaultItemSide, {12, 12, 12}},
}};

// The first hero's starting items and their kinds.
std::map<std::int32_t, std::int32_t> startingItemKinds();

// The flat colour (5 bits a channel) of an item's bitmap.
std::array<std::uint8_t, 3> inventoryItemColour(std::int32_t item);

struct InventoryScreenOptions {
    std::int32_t hero = 0; // 1 writes "INT/invent1", else "INT/invent2"
    std::map<std::int32_t, std::int32_t> kinds = startingItemKinds();
    // Combination rows a, b, result, extra; an extra of -1 writes a line of three fields.
    std::vector<std::array<std::int32_t, 4>> combinations;
    std::vector<std::pair<std::int32_t, std::string>> books;
    std::set<std::int32_t> itemsWithoutBitmap;
    bool font = true;
    bool pieces = true; // the backdrop's pieces and the lifebar
    bool marks = true;  // portraits, health states, line bitmaps, "DEFAULT"
    // Texts written beyond those named above, so that a test can ask for text 215 + a large id.
    std::size_t extraTexts = 0;
};

// The text k of the written screen.
std::string inventoryText(std::size_t k);

// The screen file's bytes.
std::vector<std::uint8_t> inventoryScreenFile(const InventoryScreenOptions& options = {});

// Writes the screen into the game folder `gameFolder` of `folder` (relative to it; empty: the
// folder itself).
void writeInventoryScreen(const TempFolder& folder, const std::string& gameFolder = "",
                          const InventoryScreenOptions& options = {});

} // namespace kit
