// Loading the front end and packing the menu atlas.
//
// The atlas has room for each picture at a fixed place (the placement table). The logo and the
// glow are drawn light-on-black in the game, which blended them additively; here they become white
// pictures whose alpha is their brightness, so the 2D layer can draw them with ordinary blending
// and tint them by the quad's colour.
#include "screens/menu_resources.h"

#include "data/game_texts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace duskward {
namespace {

constexpr const char* kMenuScreenName = "menu/menu2";
constexpr const char* kSelectScreenName = "menu/select2";
constexpr const char* kInGameScreenName = "menu/ingame2";

enum class Source { MenuScreen, SelectScreen };

struct Placement {
    Source source;
    std::string_view bitmap;
    std::int32_t x;
    std::int32_t y;
};

constexpr std::array<Placement, 8> kPlacements{{
    {Source::MenuScreen, "BMP_OLDBOOK", 0, 0},
    {Source::SelectScreen, "BMP_HARROWELL", 512, 0},
    {Source::SelectScreen, "BMP_MIREVA", 1024, 0},
    {Source::SelectScreen, "BMP_HARROWELL2", 1536, 0},
    {Source::SelectScreen, "BMP_MIREVA2", 0, 512},
    {Source::MenuScreen, "LOGO_FRONT", 512, 512},
    {Source::MenuScreen, "BMP_COURIER7", 512, 768},
    {Source::MenuScreen, "SPRITE_GLOW", 1024, 512},
}};

constexpr std::string_view kInGameFont = "BMP_C7_ING";
constexpr std::int32_t kInGameFontX = 1024;
constexpr std::int32_t kInGameFontY = 768;
constexpr std::int32_t kInGameFontMaxWidth = 1024;
constexpr std::int32_t kInGameFontMaxHeight = 256;

constexpr std::int32_t kWhiteBlockX = 1408;
constexpr std::int32_t kWhiteBlockY = 512;
constexpr std::int32_t kWhiteBlockSide = 4;

// Copies the bitmap's stored pixels to (x, y), at most `maxWidth` x `maxHeight` of them and
// nothing beyond the atlas.
void copyBitmap(MenuState& menu, const ScreenBitmap& bitmap, std::int32_t x, std::int32_t y, std::int32_t maxWidth,
                std::int32_t maxHeight, bool rewriteBrightness)
{
    const std::int64_t width = std::min<std::int64_t>({bitmap.width, maxWidth, std::int64_t{menu.atlasWidth} - x});
    const std::int64_t height = std::min<std::int64_t>({bitmap.height, maxHeight, std::int64_t{menu.atlasHeight} - y});
    // The reader keeps width x height words; anything less is not read past.
    if (bitmap.pixels.size() < static_cast<std::size_t>(std::max(0, bitmap.width)) *
                                   static_cast<std::size_t>(std::max(0, bitmap.height)))
        return;
    for (std::int64_t row = 0; row < height; ++row) {
        const auto from = bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(row * bitmap.width);
        const auto to = menu.atlasPixels.begin() + static_cast<std::ptrdiff_t>((y + row) * menu.atlasWidth + x);
        if (rewriteBrightness)
            std::transform(from, from + width, to, brightnessToAlpha);
        else
            std::copy(from, from + width, to);
    }
}

const ScreenFont* findFont(const ScreenFile& screen, std::string_view name)
{
    const auto found =
        std::find_if(screen.fonts.begin(), screen.fonts.end(), [name](const ScreenFont& f) { return f.name == name; });
    return found == screen.fonts.end() ? nullptr : &*found;
}

} // namespace

std::uint32_t brightnessToAlpha(std::uint32_t pixel)
{
    if ((pixel >> 24) == 0)
        return pixel;
    const std::uint32_t red = pixel & 0xFF;
    const std::uint32_t green = (pixel >> 8) & 0xFF;
    const std::uint32_t blue = (pixel >> 16) & 0xFF;
    const std::uint32_t m = std::max({red, green, blue});
    if (m == 0)
        return 0;
    return red * 255 / m | (green * 255 / m) << 8 | (blue * 255 / m) << 16 | m << 24;
}

bool loadFrontEnd(const std::string& gameFolder, MenuState& menu)
{
    menu = MenuState{};
    menu.dataFolder = gameFolder;
    menu.language = static_cast<std::int32_t>(GameTexts::language(gameFolder));
    if (!readScreenFile(gameFolder, kMenuScreenName, menu.menuScreen) ||
        !readScreenFile(gameFolder, kSelectScreenName, menu.selectScreen))
        return false;

    menu.atlasWidth = kMenuAtlasWidth;
    menu.atlasHeight = kMenuAtlasHeight;
    menu.atlasPixels.assign(std::size_t{kMenuAtlasWidth} * kMenuAtlasHeight, 0);
    for (const Placement& place : kPlacements) {
        const ScreenFile& file = place.source == Source::MenuScreen ? menu.menuScreen : menu.selectScreen;
        const ScreenBitmap* bitmap = file.findBitmap(place.bitmap);
        if (!bitmap)
            continue;
        const bool rewrite = place.bitmap == "LOGO_FRONT" || place.bitmap == "SPRITE_GLOW";
        copyBitmap(menu, *bitmap, place.x, place.y, kMenuAtlasWidth, kMenuAtlasHeight, rewrite);
        menu.atlasEntries.push_back(
            {std::string(place.bitmap), place.x, place.y, bitmap->usedWidth, bitmap->usedHeight});
    }
    addWhiteEntry(menu);

    // The in-game menu's file is optional: without it only its font's entry is missing.
    if (readScreenFile(gameFolder, kInGameScreenName, menu.inGameScreen)) {
        if (const ScreenBitmap* bitmap = menu.inGameScreen.findBitmap(kInGameFont)) {
            copyBitmap(menu, *bitmap, kInGameFontX, kInGameFontY, kInGameFontMaxWidth, kInGameFontMaxHeight, false);
            menu.atlasEntries.push_back(
                {std::string(kInGameFont), kInGameFontX, kInGameFontY, bitmap->usedWidth, bitmap->usedHeight});
        }
    }
    return true;
}

const ScreenFont* menuFont(const MenuState& menu)
{
    if (const ScreenFont* font = findFont(menu.inGameScreen, kInGameFont))
        return font;
    return findFont(menu.menuScreen, "BMP_COURIER7");
}

void addWhiteEntry(MenuState& menu)
{
    if (!menu.hasAtlas() || menu.atlasWidth < kWhiteBlockX + kWhiteBlockSide ||
        menu.atlasHeight < kWhiteBlockY + kWhiteBlockSide)
        return;
    for (std::int32_t row = 0; row < kWhiteBlockSide; ++row) {
        const auto at = menu.atlasPixels.begin() +
                        static_cast<std::ptrdiff_t>(std::int64_t{kWhiteBlockY + row} * menu.atlasWidth + kWhiteBlockX);
        std::fill(at, at + kWhiteBlockSide, 0xFFFFFFFFu);
    }
    menu.atlasEntries.push_back({"WHITE", kWhiteBlockX + 1, kWhiteBlockY + 1, 2, 2});
}

} // namespace duskward
