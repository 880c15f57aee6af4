#pragma once
// Writers of the game's pictures and textures: ".VRM" pictures, the PVR font texture, texture
// headers, named textures in G3DB bodies and model texture entries, plain or vector-quantised.
//
// The twiddled order is built here by splitting a square into its four quadrants (top left,
// bottom left, top right, bottom right) down to single texels, not by interleaving bits, so the
// readers' index function is checked against an independent construction.
#include "kit/byte_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kit {

// 16-bit texels from channel values (5-bit red and blue, 6-bit green for RGB565).
constexpr std::uint16_t rgb565(std::uint32_t red5, std::uint32_t green6, std::uint32_t blue5)
{
    return static_cast<std::uint16_t>(((red5 & 31) << 11) | ((green6 & 63) << 5) | (blue5 & 31));
}
constexpr std::uint16_t argb1555(bool opaque, std::uint32_t red5, std::uint32_t green5, std::uint32_t blue5)
{
    return static_cast<std::uint16_t>((opaque ? 0x8000 : 0) | ((red5 & 31) << 10) | ((green5 & 31) << 5) | (blue5 & 31));
}

// The place of column x, row y in the twiddled storage of a square of side `side` (a power of two
// larger than both).
std::uint32_t twiddledPlace(std::uint32_t x, std::uint32_t y, std::uint32_t side);
// The smallest power of two at or above n (1 for 0).
std::uint32_t powerOfTwoAtLeast(std::uint32_t n);

// A square block given row by row (side a power of two) in twiddled storage order.
std::vector<std::uint16_t> twiddle(std::span<const std::uint16_t> rows, std::uint32_t side);
// A strip of square tiles of side min(width, height) along the longer side, each twiddled on its
// own (the sides multiples of the tile side, the tile side a power of two).
std::vector<std::uint16_t> twiddleStrip(std::span<const std::uint16_t> rows, std::uint32_t width,
                                        std::uint32_t height);

// A ".VRM" picture: `stride` x `rows` stored words, row by row.
struct VrmPicture {
    std::uint16_t stride = 0;
    std::uint16_t rows = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint16_t> words;
    std::size_t signatureAt = 0; // where "DcBitmap" goes in the 96-byte header
};
std::vector<std::uint8_t> vrmFile(const VrmPicture& picture);

// A PVR texture: the 16-byte header and the stored (already twiddled) words.
struct PvrTexture {
    std::uint8_t pixelFormat = 1;
    std::uint8_t kind = 1;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint16_t> stored;
};
std::vector<std::uint8_t> pvrFile(const PvrTexture& texture);

// A texture header: width, height, flags (a byte, or a u32 for model texture entries), the data
// offset at 40; padded to `size` bytes (44 for named textures, 48 for model entries).
void writeTextureHeader(ByteWriter& out, std::uint16_t width, std::uint16_t height, std::uint32_t flags,
                        std::uint32_t dataOffset, bool wideFlags, std::size_t size);

// Appends to a G3DB body a named texture: the name (at most 15 letters) and its zero byte padded
// to 16 bytes, the 44-byte header, then the stored words, the data offset pointing at them (body
// offsets). Returns the body offset of the name.
std::uint32_t addNamedTexture(ByteWriter& body, std::string_view name, std::uint16_t width, std::uint16_t height,
                              std::uint8_t flags, std::span<const std::uint16_t> stored);

// The data of a vector-quantised model texture of side `side`: the code book (256 entries of
// four texels: column 0 row 0, column 0 row 1, column 1 row 0, column 1 row 1) and the entry of
// each 2 x 2 block (given row by row of blocks) in twiddled order of the blocks.
std::vector<std::uint8_t> vectorQuantisedData(const std::array<std::array<std::uint16_t, 4>, 256>& codeBook,
                                              std::span<const std::uint8_t> blockEntries, std::uint32_t side);

// The bytes of 16-bit words, little-endian.
std::vector<std::uint8_t> wordBytes(std::span<const std::uint16_t> words);

} // namespace kit
