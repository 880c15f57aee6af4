#pragma once
// Writers of the view pictures of a level folder: an 8-bit paletted picture whose indices are
// stored twiddled, between a 60-byte header and the palette with a 1032-byte trailer.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

// Where the pixel in `row` and `column` of a picture with power-of-two sides is stored: the bits
// of row and column taken in turn from the lowest, the row's bit first, for as long as both sides
// have bits; the longer side's remaining bits follow above them.
std::uint32_t twiddledPosition(std::uint32_t row, std::uint32_t column, std::uint32_t width, std::uint32_t height);

struct ViewPicture {
    std::string magic = "LMVR"; // four letters
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels; // palette indices row by row, width x height
    std::array<std::array<std::uint8_t, 3>, 256> palette{}; // blue, green, red
};

// A picture whose every pixel differs from its neighbours, masked (bit 7) and unmasked pixels
// mixed, over a palette of 256 different colours; pictures of other `seed`s differ everywhere.
ViewPicture patternedViewPicture(std::uint16_t width, std::uint16_t height, std::uint8_t seed);

// The picture file, pixels twiddled by `twiddledPosition` (both sides must be powers of two).
std::vector<std::uint8_t> viewImageFile(const ViewPicture& picture);

// The picture file with `stored` as the index bytes as they stand (any sides; `stored` should
// hold width x height bytes for a well-formed file). The unread header bytes, the palette's
// fourth bytes and the trailer are filled with 0xCD.
std::vector<std::uint8_t> viewImageFileStored(const std::string& magic, std::uint16_t width, std::uint16_t height,
                                              std::span<const std::uint8_t> stored,
                                              const std::array<std::array<std::uint8_t, 3>, 256>& palette);

} // namespace kit
