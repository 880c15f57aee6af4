#pragma once
// The one picture record that the game's readers hand to the renderer and the screens, and the
// 16-bit texel formats that the game stores its pictures in.
//
// The game was made for a console whose pictures are 16-bit words: RGB565, ARGB1555 with a 1-bit
// alpha, and a 1-5-5-5 variant of the loose pictures whose top bit means nothing. Its textures
// are stored twiddled (Morton order): the texel at column x and row y of a square block lies at
// `twiddleIndex(x, y)`, whose bit 2k+1 is bit k of x and whose bit 2k is bit k of y. Every reader
// expands 5-bit channels as floor(c x 255 / 31); a 6-bit green is first reduced to 5 bits
// (floor(g x 31 / 63)), so the 64 green levels of a RGB565 texel give 32 output levels.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace duskward {

// A decoded picture: `width` x `height` pixels row by row from the top row, left to right. Each
// pixel holds red in bits 0-7, green in 8-15, blue in 16-23 and alpha in 24-31, so its bytes in
// memory read R, G, B, A. An empty image has no pixels and a size of 0 x 0.
struct RgbaImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    bool operator==(const RgbaImage&) const = default;
};

// A decoded picture that several records hold at once: the texture entries of a model file that
// name one block of texels, the effects of a level file that name one sprite. A file may point
// thousands of entries at one block, so it is decoded once and every entry shares it. Copies share
// the pixels, which nothing changes after decoding; two compare equal when their pictures do. A
// default one holds the empty picture.
class SharedImage {
public:
    SharedImage() = default;
    explicit SharedImage(RgbaImage image) : image_(std::make_shared<const RgbaImage>(std::move(image))) {}

    const RgbaImage& operator*() const { return image_ ? *image_ : emptyPicture(); }
    const RgbaImage* operator->() const { return &**this; }
    // Whether both hold the very same decoded picture (not merely equal ones).
    bool sharesPicture(const SharedImage& other) const { return image_ && image_ == other.image_; }

    bool operator==(const SharedImage& other) const { return **this == *other; }

private:
    static const RgbaImage& emptyPicture()
    {
        static const RgbaImage empty;
        return empty;
    }

    std::shared_ptr<const RgbaImage> image_;
};

// A pixel from its four channels.
constexpr std::uint32_t rgbaPixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t alpha)
{
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16) | ((alpha & 0xFF) << 24);
}

// A 5-bit channel value (0-31) widened to 8 bits.
constexpr std::uint32_t expand5(std::uint32_t c)
{
    return (c & 31) * 255 / 31;
}

// Red bits 11-15, green bits 5-10 (reduced to 5 bits first), blue bits 0-4; opaque.
constexpr std::uint32_t rgb565ToRgba(std::uint16_t texel)
{
    const std::uint32_t green = ((texel >> 5) & 63) * 31 / 63;
    return rgbaPixel(expand5(texel >> 11), expand5(green), expand5(texel), 255);
}

// Red bits 10-14, green 5-9, blue 0-4; opaque when bit 15 is set, else fully transparent.
constexpr std::uint32_t argb1555ToRgba(std::uint16_t texel)
{
    return rgbaPixel(expand5(texel >> 10), expand5(texel >> 5), expand5(texel), (texel & 0x8000) ? 255 : 0);
}

// The loose pictures' 1-5-5-5: as ARGB1555 but always opaque (bit 15 is ignored).
constexpr std::uint32_t vrm1555ToRgba(std::uint16_t texel)
{
    return argb1555ToRgba(texel) | 0xFF000000u;
}

// The twiddled index of column x and row y, from 16 bits of each coordinate.
constexpr std::uint32_t twiddleIndex(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t index = 0;
    for (std::uint32_t bit = 0; bit < 16; ++bit) {
        index |= ((y >> bit) & 1u) << (2 * bit);
        index |= ((x >> bit) & 1u) << (2 * bit + 1);
    }
    return index;
}

} // namespace duskward
