/*
 * Composes each screen file in its own ScreenWriter from the same few parts: block fonts, flat
 * bitmaps and numbered texts. writeFrontEnd goes through the screens one by one, and the options
 * drop a whole file, its fonts or its flat bitmaps. Extra bitmaps are added ahead of the usual
 * ones in a screen, and that order is what lets them replace one of the same name. The font
 * geometry is computed here, so glyph rows and font bitmap must agree on cell size and row
 * spacing.
 */
#include "kit/front_end_writer.h"

#include <span>
#include <string_view>

namespace kit {
namespace {

constexpr int kGlyphsPerRow = 16;
constexpr int kGlyphCount = 94; // '!'..'~'

std::string gamePath(const std::string& gameFolder, const std::string& path)
{
    // An empty folder adds no slash, so the path stays relative to the temporary folder.
    return (gameFolder.empty() ? "" : gameFolder + "/") + path;
}

// Glyph rows of a block font: 16 cells of kFrontEndGlyphWidth to a row of the bitmap, `height`
// high, one empty pixel row between rows.
std::vector<GlyphRow> blockFontRows(std::int16_t height)
{
    std::vector<GlyphRow> rows;
    for (int g = 0; g < kGlyphCount; ++g) {
        const int column = g % kGlyphsPerRow;
        // The step is height + 1, which leaves the empty pixel row. At height 30, glyph 17 is in
        // column 1 of the second row: top 31, bottom 61, right edge 16.
        const auto top = static_cast<std::int16_t>((g / kGlyphsPerRow) * (height + 1));
        const bool lastOfRow = column == kGlyphsPerRow - 1 || g == kGlyphCount - 1;
        GlyphRow row;
        row.y0 = top;
        row.x1 = static_cast<std::int16_t>((column + 1) * kFrontEndGlyphWidth);
        row.y1 = static_cast<std::int16_t>(top + height);
        // The row stores no left edge of its own; this hands it to the next glyph. It goes back to
        // 0 after the 16th cell, where the next glyph starts a new bitmap row, and after the last
        // glyph.
        row.nextX0 = lastOfRow ? 0 : row.x1;
        rows.push_back(row);
    }
    return rows;
}

void addBlockFontWhen(ScreenWriter& screen, const std::string& name, std::int16_t height, bool withFonts)
{
    if (withFonts)
        addBlockFont(screen, name, height);
}

void addFlatBitmaps(ScreenWriter& screen, std::span<const FrontEndBitmap> bitmaps, bool withBitmaps)
{
    if (!withBitmaps)
        return;
    // Each side must be larger than kFrontEndUnusedEdge, or the used size would wrap around in 16
    // bits.
    for (const FrontEndBitmap& b : bitmaps)
        screen.bitmap(flatBitmap(b.name, b.width, b.height, static_cast<std::uint16_t>(b.width - kFrontEndUnusedEdge),
                                 static_cast<std::uint16_t>(b.height - kFrontEndUnusedEdge),
                                 pixel1555(b.colour[0], b.colour[1], b.colour[2], true)));
}

void addTexts(ScreenWriter& screen, std::string_view name)
{
    for (std::size_t k = 0; k < kFrontEndTexts; ++k)
        screen.text(std::string(name) + " text " + std::to_string(k));
}

} // namespace

void addBlockFont(ScreenWriter& screen, const std::string& name, std::int16_t height)
{
    // Font and bitmap carry the same name, which ties the glyph rows to their pixels.
    screen.font(name, blockFontRows(height));
    const auto width = static_cast<std::uint16_t>(kGlyphsPerRow * kFrontEndGlyphWidth);
    // Rounds up to whole rows: (94 + 15) / 16 gives 6, so a font of height 30 gets a bitmap 128
    // wide and 6 * 31 = 186 high.
    const auto rows = static_cast<std::uint16_t>((kGlyphCount + kGlyphsPerRow - 1) / kGlyphsPerRow * (height + 1));
    screen.bitmap(flatBitmap(name, width, rows, width, rows, pixel1555(31, 31, 31, true)));
}

BitmapRecord flatBitmap(const std::string& name, std::uint16_t width, std::uint16_t height, std::uint16_t usedWidth,
                        std::uint16_t usedHeight, std::uint16_t colour)
{
    BitmapRecord bitmap;
    bitmap.name = name;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.usedWidth = usedWidth;
    bitmap.usedHeight = usedHeight;
    // The first factor is widened so that the product is computed as size_t.
    bitmap.pixels.assign(std::size_t{width} * height, colour);
    return bitmap;
}

std::vector<BitmapRecord> plainTitleBitmaps()
{
    std::vector<BitmapRecord> bitmaps;
    for (const FrontEndBitmap& b : kMenuBitmaps) {
        // The names come from the usual menu list, so each plain bitmap stands in for one of them;
        // only the logo gets full brightness, 31 of 31.
        const bool logo = std::string_view(b.name) == "LOGO_FRONT";
        const std::uint8_t level = logo ? 31 : 0;
        bitmaps.push_back(flatBitmap(b.name, b.width, b.height, static_cast<std::uint16_t>(b.width - kFrontEndUnusedEdge),
                                     static_cast<std::uint16_t>(b.height - kFrontEndUnusedEdge),
                                     pixel1555(level, level, level, true)));
    }
    return bitmaps;
}

void writeFrontEnd(const TempFolder& folder, const std::string& gameFolder, const FrontEndOptions& options)
{
    // A screen switched off is not written at all; a file already in the folder stays untouched.
    if (options.menuScreen) {
        ScreenWriter menu;
        // Has to come before the fonts and flat bitmaps below for the extras to take precedence.
        for (const BitmapRecord& extra : options.extraMenuBitmaps)
            menu.bitmap(extra);
        addBlockFontWhen(menu, "BMP_OLDBOOK", kOldbookHeight, options.fonts);
        addBlockFontWhen(menu, "BMP_COURIER7", kCourierHeight, options.fonts);
        addFlatBitmaps(menu, kMenuBitmaps, options.bitmaps);
        addTexts(menu, "menu");
        folder.write(gamePath(gameFolder, "menu/menu2"), menu.file());
    }
    if (options.selectScreen) {
        ScreenWriter select;
        addFlatBitmaps(select, kSelectBitmaps, options.bitmaps);
        // The texts do not depend on the font and bitmap options, so every written screen has
        // them.
        addTexts(select, "select");
        folder.write(gamePath(gameFolder, "menu/select2"), select.file());
    }
    if (options.inGameScreen) {
        ScreenWriter inGame;
        for (const BitmapRecord& extra : options.extraInGameBitmaps)
            inGame.bitmap(extra);
        addBlockFontWhen(inGame, "BMP_C7_ING", kInGameFontHeight, options.fonts);
        addTexts(inGame, "ingame");
        folder.write(gamePath(gameFolder, "menu/ingame2"), inGame.file());
    }
}

} // namespace kit
