/*
 * Builds paletted picture files in memory from pixels given row by row. viewImageFile checks the
 * sides and pixel count, moves each pixel to its twiddled position and passes the result to
 * viewImageFileStored, which lays out header, pixels and palette. Calling the latter directly
 * skips the checks and the reordering, so its pixel bytes must already be in stored order.
 */
#include "kit/view_image_writer.h"

#include "kit/byte_writer.h"

#include <stdexcept>

namespace kit {
namespace {

bool isPowerOfTwo(std::uint32_t v)
{
    // v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 leaves 8. Zero needs its own
    // test.
    return v != 0 && (v & (v - 1)) == 0;
}

} // namespace

std::uint32_t twiddledPosition(std::uint32_t row, std::uint32_t column, std::uint32_t width, std::uint32_t height)
{
    std::uint32_t position = 0;
    unsigned to = 0;
    // Interleaves the bits from the lowest up, row before column; once the shorter side has no
    // bits left, the longer side's follow on their own. With width 4 and height 2, row 1 and
    // column 2 give 1 + 4 = 5.
    for (unsigned bit = 0; (1u << bit) < width || (1u << bit) < height; ++bit) {
        if ((1u << bit) < height)
            position |= ((row >> bit) & 1u) << to++;
        if ((1u << bit) < width)
            position |= ((column >> bit) & 1u) << to++;
    }
    return position;
}

ViewPicture patternedViewPicture(std::uint16_t width, std::uint16_t height, std::uint8_t seed)
{
    ViewPicture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(std::size_t{width} * height);
    // Values wrap at 256: row 16, column 2, seed 1 gives 112 + 6 + 128 + 37 + 1 = 284, stored as
    // 28.
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t column = 0; column < width; ++column)
            picture.pixels[std::size_t{row} * width + column] =
                static_cast<std::uint8_t>(row * 7 + column * 3 + (row / 16) * 128 + seed * 37u + 1);
    // The three channels differ in every entry, so swapped channels show up; entry 1 is (1, 254,
    // 91).
    for (std::size_t k = 0; k < picture.palette.size(); ++k)
        picture.palette[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                              static_cast<std::uint8_t>(k ^ 0x5A)};
    return picture;
}

std::vector<std::uint8_t> viewImageFile(const ViewPicture& picture)
{
    if (!isPowerOfTwo(picture.width) || !isPowerOfTwo(picture.height))
        throw std::invalid_argument("twiddled pictures need power-of-two sides");
    const std::size_t area = std::size_t{picture.width} * picture.height;
    if (picture.pixels.size() != area)
        throw std::invalid_argument("a picture needs width x height pixels");
    std::vector<std::uint8_t> stored(area);
    for (std::uint32_t row = 0; row < picture.height; ++row)
        for (std::uint32_t column = 0; column < picture.width; ++column)
            stored.at(twiddledPosition(row, column, picture.width, picture.height)) =
                picture.pixels[std::size_t{row} * picture.width + column];
    return viewImageFileStored(picture.magic, picture.width, picture.height, stored, picture.palette);
}

std::vector<std::uint8_t> viewImageFileStored(const std::string& magic, std::uint16_t width, std::uint16_t height,
                                              std::span<const std::uint8_t> stored,
                                              const std::array<std::array<std::uint8_t, 3>, 256>& palette)
{
    ByteWriter w;
    w.fixedText(magic, 4);
    w.padTo(12, 0xCD);
    w.u16(width).u16(height);
    w.padTo(60, 0xCD);
    w.bytes(stored);
    // Each palette entry takes four bytes, the last one filler.
    for (const auto& entry : palette)
        w.u8(entry[0]).u8(entry[1]).u8(entry[2]).u8(0xCD);
    w.padTo(w.size() + 1032, 0xCD);
    return w.take();
}

} // namespace kit
