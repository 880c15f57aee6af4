#pragma once
// Loose pictures of the game: the ".VRM" pictures (book pages, full-screen pictures) and the
// 8 x 8 font texture "font8.pvr".
//
// A ".VRM" picture is a "DcBitmap": a 96-byte header (the letters "DcBitmap" somewhere in it; the
// stride, stored rows, width and height as u16 at 64, 66, 70 and 72), then stride x rows 1-5-5-5
// words row by row. Only the top-left width x height pixels are the picture.
//
// "font8.pvr" is a square twiddled texture in the public PVR layout ("PVRT", pixel format 1 at
// byte 8, texture kind 1 at byte 9, width and height as u16 at 12 and 14, the texels from 16).
// It holds one 8 x 8 cell per character code, cell n for code n, width / 8 cells per row; the
// reader keeps it only as a mask (opaque white where a texel is not zero).
#include "data/rgba_image.h"

#include <cstdint>
#include <span>
#include <string>

namespace duskward {

// The most texels along one side of the font texture, and the fewest (one cell).
inline constexpr std::int32_t kFontMaxSide = 1024;
inline constexpr std::int32_t kFontCellSide = 8;

// Reads the picture named `name` in `folder`: the name is cleaned (characters of code 31 or less
// dropped, '\' turned into '/', leading '/' removed) and ".VRM" is appended. False when the file
// cannot be read or is not a well-formed picture; `out` is then empty.
bool readVrmImage(const std::string& folder, const std::string& name, RgbaImage& out);
// The same from the file's bytes.
bool readVrmBytes(std::span<const std::uint8_t> file, RgbaImage& out);

// Reads "font8.pvr" in the data folder as a glyph mask. False when it cannot be read, is not a
// square twiddled texture of pixel format 1, or its side is not between 8 and 1024; `out` is then
// empty.
bool readFontTexture(const std::string& dataFolder, RgbaImage& out);
// The same from the file's bytes.
bool readFontBytes(std::span<const std::uint8_t> file, RgbaImage& out);

// The texture rectangle (0 to 1) of the character's 8 x 8 cell. The character is taken as a
// signed byte: codes 0-31 and 128-255 have no glyph, and neither does any code on a font
// narrower or lower than one cell. False when there is no glyph; the outputs are then untouched.
bool fontGlyphRect(const RgbaImage& font, char character, float& left, float& top, float& right, float& bottom);

} // namespace duskward
