#pragma once
// Book screens for tests: documents ("book/<name>") and the two notebooks ("INT/ntbk1",
// "INT/ntbk2"), written with kit::ScreenWriter, and the page pictures ("book/<name>.VRM").
//
// Every book screen holds the block font "BMP_BOOK" of height kBookFontHeight (glyphs '!'..'~'
// kFrontEndGlyphWidth wide, the blank advancing 0.3 x the height) and flat frame pieces of one
// colour each: "BMP_LEFT" (512 x 480) and "BMP_RIGHT" (128 x 480), which meet at x 512, and the
// arrows "BMP_PREV" and "BMP_NEXT" (32 x 32). Its texts are the caller's.
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kit {

inline constexpr std::int16_t kBookFontHeight = 16;
inline constexpr const char* kBookFontName = "BMP_BOOK";
// The frame pieces' colours (1555, 5 bits a channel).
inline constexpr std::uint16_t kBookLeftColour = pixel1555(28, 24, 8, true);
inline constexpr std::uint16_t kBookRightColour = pixel1555(6, 20, 26, true);
inline constexpr std::uint16_t kBookArrowColour = pixel1555(31, 31, 31, true);

// A book screen holding `texts`.
ScreenWriter bookScreen(std::span<const std::string> texts);
// Writes a book screen under `name` ("book/diary", "INT/ntbk2") into `folder`.
void writeBookScreen(const TempFolder& folder, std::string_view name, std::span<const std::string> texts);
// A 640 x 480 page picture of one colour (1555, opaque) as "book/<name>.VRM".
void writePagePicture(const TempFolder& folder, std::string_view name, std::uint16_t colour);

} // namespace kit
