#pragma once
// Helpers of the puzzle picture's tests and benchmark: pixels, bitmaps and fonts built by hand.
#include "data/screen_file.h"
#include "screens/puzzle_renderer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace duskward::puzzletest {

// An RGBA word, red in the low byte.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a = 255)
{
    return r | g << 8 | b << 16 | a << 24;
}

// A colour of a puzzle record (24 bits, red in the low byte).
constexpr std::uint32_t colour(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return rgba(r, g, b, 0);
}

// Modulation by this colour leaves a pixel as it is.
inline constexpr std::uint32_t kPlainColour = 0x808080u;

constexpr std::uint32_t kBlack = rgba(0, 0, 0);

// A picture of the right size, every pixel `fill`.
inline PuzzlePicture pictureFilledWith(std::uint32_t fill = kBlack)
{
    PuzzlePicture picture;
    picture.pixels.assign(kPuzzlePixelCount, fill);
    return picture;
}

inline std::uint32_t pixelAt(const PuzzlePicture& picture, std::int32_t x, std::int32_t y)
{
    return picture.pixels.at(static_cast<std::size_t>(y) * kPuzzlePictureWidth + static_cast<std::size_t>(x));
}

// A bitmap of width x height pixels, all `pixel`, whose display size is its pixel size.
inline ScreenBitmap solidBitmap(std::string name, std::int32_t width, std::int32_t height, std::uint32_t pixel)
{
    ScreenBitmap bitmap;
    bitmap.name = std::move(name);
    bitmap.width = width;
    bitmap.height = height;
    bitmap.usedWidth = width;
    bitmap.usedHeight = height;
    bitmap.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), pixel);
    return bitmap;
}

inline GlyphRect glyph(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t top)
{
    return {x0, y0, x1, y1, top};
}

} // namespace duskward::puzzletest
