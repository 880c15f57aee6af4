#pragma once
// The front end's three screen files for tests: "menu/menu2" (the title menu), "menu/select2"
// (the character choice) and "menu/ingame2" (the in-game menu), written with kit::ScreenWriter.
//
// Every font is a block font: the 94 glyphs '!'..'~' are solid cells of kFrontEndGlyphWidth x
// the font's height, 16 to a row of its bitmap, and the bitmap of the font's name is solid white.
// Every other bitmap is one flat colour (frontEndColour) over its whole size, with a used part a
// little smaller than its stored size. The texts are numbered: text k of a screen reads
// "<screen> text k" (kFrontEndTexts of them), so a test can tell which one a screen took.
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

inline constexpr std::int16_t kFrontEndGlyphWidth = 8;
inline constexpr std::int16_t kOldbookHeight = 30;
inline constexpr std::int16_t kCourierHeight = 16;
inline constexpr std::int16_t kInGameFontHeight = 14;
inline constexpr std::size_t kFrontEndTexts = 40;

// A bitmap of the front end: its name, stored size and flat colour (5 bits a channel).
struct FrontEndBitmap {
    const char* name;
    std::uint16_t width;
    std::uint16_t height;
    std::array<std::uint8_t, 3> colour;
};
// The used part of every flat bitmap: 2 pixels less than stored each way.
inline constexpr std::uint16_t kFrontEndUnusedEdge = 2;

inline constexpr std::array<FrontEndBitmap, 2> kMenuBitmaps{{
    {"LOGO_FRONT", 64, 32, {10, 20, 24}},
    {"SPRITE_GLOW", 32, 32, {24, 24, 12}},
}};
inline constexpr std::array<FrontEndBitmap, 4> kSelectBitmaps{{
    {"BMP_HARROWELL", 40, 60, {31, 0, 0}},
    {"BMP_MIREVA", 40, 60, {0, 31, 0}},
    {"BMP_HARROWELL2", 40, 60, {0, 0, 31}},
    {"BMP_MIREVA2", 40, 60, {31, 31, 0}},
}};

// What to leave out, and what to add.
struct FrontEndOptions {
    bool menuScreen = true;
    bool selectScreen = true;
    bool inGameScreen = true;
    bool fonts = true;   // the three fonts and their bitmaps
    bool bitmaps = true; // the flat bitmaps
    // Bitmaps written into "menu/menu2" before the usual ones, so that one of a usual name takes
    // its place.
    std::vector<BitmapRecord> extraMenuBitmaps;
    // The same for "menu/ingame2".
    std::vector<BitmapRecord> extraInGameBitmaps;
};

// A bitmap of one 1555 colour (alpha set), `width` x `height`, its used part as given.
BitmapRecord flatBitmap(const std::string& name, std::uint16_t width, std::uint16_t height, std::uint16_t usedWidth,
                        std::uint16_t usedHeight, std::uint16_t colour);

// The title's pictures made plain for pixel checks, to go first in `extraMenuBitmaps`: a white
// logo (opaque white after the menus' rewrite of brightness into alpha) and a glow of no
// brightness (transparent after it), both of the usual sizes.
std::vector<BitmapRecord> plainTitleBitmaps();

// Adds a block font of `height` to a screen: the font element `name` and its bitmap of that
// name, solid white, so that every glyph '!'..'~' draws as a white block of
// kFrontEndGlyphWidth x `height` and other characters advance 0.3 x `height`.
void addBlockFont(ScreenWriter& screen, const std::string& name, std::int16_t height);

// Writes the front end's files into the game folder `gameFolder` of `folder` (relative to it;
// empty: `folder` itself).
void writeFrontEnd(const TempFolder& folder, const std::string& gameFolder = "", const FrontEndOptions& options = {});

} // namespace kit
