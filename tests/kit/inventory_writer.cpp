/*
 * Builds the bytes of an inventory screen from a set of options and writes them under the hero's
 * file name. One ScreenWriter receives the font, the numbered texts, the three data texts and the
 * bitmaps in that order. The item kinds drive most of it: the highest id sets how many texts and
 * kind lines there are, and each entry decides the size of its item's bitmap.
 */
#include "kit/inventory_writer.h"

#include "kit/front_end_writer.h"

#include <algorithm>

namespace kit {
namespace {

// The caption of an item is text 215 + id, so item 94 has text 309.
constexpr std::size_t kFirstCaptionText = 215;

BitmapRecord flatPiece(const InventoryPiece& piece)
{
    return flatBitmap(piece.name, piece.width, piece.height, piece.width, piece.height,
                      pixel1555(piece.colour[0], piece.colour[1], piece.colour[2], true));
}

BitmapRecord lifebar()
{
    BitmapRecord bitmap = flatBitmap("BMP_LIFEBAR", kLifebarWidth, kLifebarHeight, kLifebarWidth, kLifebarHeight, 0);
    const std::uint16_t opaque = pixel1555(kLifebarColour[0], kLifebarColour[1], kLifebarColour[2], true);
    // The band's top runs from 0 to 29 and starts over every 30 columns, so at its lowest the band
    // ends at row 48 of 57. The bounds check matters once these sizes change.
    for (std::int32_t column = 0; column < kLifebarWidth; ++column)
        for (std::int32_t row = lifebarBandTop(column); row < lifebarBandTop(column) + kLifebarBandHeight; ++row)
            if (row < kLifebarHeight)
                bitmap.pixels[static_cast<std::size_t>(row) * kLifebarWidth + static_cast<std::size_t>(column)] =
                    opaque;
    return bitmap;
}

} // namespace

std::map<std::int32_t, std::int32_t> startingItemKinds()
{
    return {{2, 2}, {79, 2}, {86, 2}, {94, 1}, {110, 2}, {111, 2}, {114, 2}, {126, 4}};
}

std::array<std::uint8_t, 3> inventoryItemColour(std::int32_t item)
{
    const auto n = static_cast<std::uint32_t>(item);
    // Each channel lies between 8 and 31, which fits 5 bits and keeps it off black. Item 94 gives
    // 30, 18, 30.
    return {static_cast<std::uint8_t>(8 + n % 24), static_cast<std::uint8_t>(8 + (n * 7) % 24),
            static_cast<std::uint8_t>(8 + (n * 13) % 24)};
}

std::string inventoryText(std::size_t k)
{
    return "inventory text " + std::to_string(k);
}

std::vector<std::uint8_t> inventoryScreenFile(const InventoryScreenOptions& options)
{
    ScreenWriter screen;
    if (options.font)
        addBlockFont(screen, "BMP_INVENT_FONT", kInventoryFontHeight);
    // A std::map is ordered, so its last key is the highest id. The -1 for an empty map makes the
    // kind loop below run zero times.
    const std::int32_t highest = options.kinds.empty() ? -1 : options.kinds.rbegin()->first;
    // The starting items end at 126, which makes 215 + 126 + 1 + 8 = 350 texts, numbered 0 to 349,
    // before any extra ones.
    const std::size_t texts = kFirstCaptionText + static_cast<std::size_t>(std::max(highest, 0)) + 1 +
                              kInventoryTextsBeyondCaptions + options.extraTexts;
    for (std::size_t k = 0; k < texts; ++k)
        screen.text(inventoryText(k));

    // A line's position is the item's id, so ids without a kind still need a line, holding 0.
    std::string kinds;
    for (std::int32_t id = 0; id <= highest; ++id) {
        const auto found = options.kinds.find(id);
        kinds += std::to_string(found == options.kinds.end() ? 0 : found->second) + "\n";
    }
    screen.dataText(kinds);
    std::string combinations;
    for (const auto& row : options.combinations) {
        combinations += std::to_string(row[0]) + "," + std::to_string(row[1]) + "," + std::to_string(row[2]);
        if (row[3] != -1)
            combinations += "," + std::to_string(row[3]);
        combinations += "\n";
    }
    screen.dataText(combinations);
    std::string books;
    for (const auto& [id, name] : options.books)
        books += std::to_string(id) + "," + name + ",0\n";
    screen.dataText(books);

    if (options.pieces) {
        for (const InventoryPiece& piece : kInventoryPieces)
            screen.bitmap(flatPiece(piece));
        screen.bitmap(lifebar());
    }
    if (options.marks)
        for (const InventoryPiece& mark : kInventoryMarks)
            screen.bitmap(flatPiece(mark));
    // Goes by the map's entries, so the ids filled in with 0 above get no bitmap.
    for (const auto& [id, kind] : options.kinds) {
        if (options.itemsWithoutBitmap.contains(id))
            continue;
        const std::uint16_t width = kind == 1 || kind == 2 ? kWideItemWidth : kSquareItemWidth;
        const auto colour = inventoryItemColour(id);
        screen.bitmap(flatBitmap("ITEM_" + std::to_string(id), width, kItemHeight, width, kItemHeight,
                                 pixel1555(colour[0], colour[1], colour[2], true)));
    }
    return screen.file();
}

void writeInventoryScreen(const TempFolder& folder, const std::string& gameFolder,
                          const InventoryScreenOptions& options)
{
    const std::string name = options.hero == 1 ? "INT/invent1" : "INT/invent2";
    // The slash is added only after a non-empty folder name, so that the path stays relative.
    folder.write((gameFolder.empty() ? "" : gameFolder + "/") + name, inventoryScreenFile(options));
}

} // namespace kit
