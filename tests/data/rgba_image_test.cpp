/*
 * Checks the conversion of 16-bit texels to 32-bit RGBA words and the index order of twiddled
 * textures. A table pins single texels of three layouts, and loops then compare the five-bit
 * expansion and the 64 green levels with plain arithmetic. The twiddle index is held against known
 * values and against a second implementation in the test kit, and the last test covers the image
 * record itself. Red sits in the low byte of a word and alpha in the top byte throughout.
 */
#include "data/rgba_image.h"

#include "kit/picture_writer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace duskward {
namespace {

struct TexelCase {
    const char* name;
    std::uint32_t (*expand)(std::uint16_t);
    std::uint16_t texel;
    std::uint32_t expected;
};

TEST(TexelFormats, ExpandToRgbaWords)
{
    // Green has six bits in RGB565 and goes through five: 32 must become 15, then 15 * 255 / 31 =
    // 123. Dropping the lowest bit instead would give 16 and 131, so that row tells the two ways
    // apart.
    const TexelCase cases[] = {
        {"565 all bits: opaque white", rgb565ToRgba, 0xFFFF, 0xFFFFFFFFu},
        {"565 zero: opaque black", rgb565ToRgba, 0x0000, 0xFF000000u},
        {"565 green 1 reduces to 0", rgb565ToRgba, 0x0020, 0xFF000000u},
        {"565 green 2 reduces to 0", rgb565ToRgba, 0x0040, 0xFF000000u},
        {"565 green 3 reduces to 1, expands to 8", rgb565ToRgba, 0x0060, 0xFF000800u},
        {"565 green 32 reduces to 15, expands to 123", rgb565ToRgba, 0x0400, 0xFF007B00u},
        {"565 green 63 is full", rgb565ToRgba, 0x07E0, 0xFF00FF00u},
        {"565 red 16 is 131 in the low byte", rgb565ToRgba, 0x8000, 0xFF000083u},
        {"565 blue 31 in bits 16-23", rgb565ToRgba, 0x001F, 0xFFFF0000u},
        {"1555 without bit 15: transparent white", argb1555ToRgba, 0x7FFF, 0x00FFFFFFu},
        {"1555 bit 15 alone: opaque black", argb1555ToRgba, 0x8000, 0xFF000000u},
        {"1555 channels 16: 131 each, transparent", argb1555ToRgba, 0x4210, 0x00838383u},
        {"1555 red 31 opaque", argb1555ToRgba, 0xFC00, 0xFF0000FFu},
        {"1555 green 31 opaque", argb1555ToRgba, 0x83E0, 0xFF00FF00u},
        {"1555 blue 31 opaque", argb1555ToRgba, 0x801F, 0xFFFF0000u},
        {"1555 channel 1 is 8", argb1555ToRgba, 0x8421, 0xFF080808u},
        {"picture 0x8000: opaque black", vrm1555ToRgba, 0x8000, 0xFF000000u},
        {"picture 0x7FFF: opaque white", vrm1555ToRgba, 0x7FFF, 0xFFFFFFFFu},
        {"picture ignores bit 15 for alpha", vrm1555ToRgba, 0x001F, 0xFFFF0000u},
        {"picture zero: opaque black", vrm1555ToRgba, 0x0000, 0xFF000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expand(c.texel), c.expected);
    }
}

TEST(TexelFormats, FiveBitChannelsExpandWithFloor)
{
    for (std::uint32_t c = 0; c < 32; ++c) {
        const std::uint32_t expected = c * 255 / 31;
        EXPECT_EQ(argb1555ToRgba(kit::argb1555(true, c, 0, 0)) & 0xFF, expected) << c;
        EXPECT_EQ(rgb565ToRgba(kit::rgb565(0, 0, c)) >> 16 & 0xFF, expected) << c;
    }
    // The 64 green levels of RGB565 give exactly 32 output levels.
    std::uint32_t levels = 0;
    // No masked byte can equal this start value, so the level of g = 0 is counted as a change too.
    std::uint32_t previous = 0xFFFFFFFF;
    for (std::uint32_t g = 0; g < 64; ++g) {
        const std::uint32_t green = rgb565ToRgba(kit::rgb565(0, g, 0)) >> 8 & 0xFF;
        if (green != previous)
            ++levels;
        previous = green;
    }
    EXPECT_EQ(levels, 32u);
}

TEST(Twiddle, KnownIndices)
{
    struct Case {
        std::uint32_t x, y, index;
    };
    // Bits of y go to the even places of the index and bits of x to the odd ones: x = 7 gives 2 +
    // 8 + 32 = 42, y = 7 gives 1 + 4 + 16 = 21.
    const Case cases[] = {
        {0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}, {0, 2, 4}, {2, 0, 8}, {3, 3, 15},
        {7, 0, 42}, {0, 7, 21}, {1023, 1023, 0xFFFFF}, {1023, 0, 0xAAAAA}, {0, 1023, 0x55555},
        {0xFFFF, 0xFFFF, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(twiddleIndex(c.x, c.y), c.index) << c.x << "," << c.y;
}

TEST(Twiddle, AgreesWithTheQuadrantWalkOfTheTestWriter)
{
    constexpr std::uint32_t side = 64;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x)
            ASSERT_EQ(twiddleIndex(x, y), kit::twiddledPlace(x, y, side)) << x << "," << y;
    }
}

TEST(RgbaImage, EmptyAndEquality)
{
    RgbaImage a;
    EXPECT_TRUE(a.empty());
    RgbaImage b{1, 1, {rgbaPixel(1, 2, 3, 4)}};
    EXPECT_FALSE(b.empty());
    EXPECT_EQ(b.pixels[0], 0x04030201u);
    EXPECT_NE(a, b);
    a = b;
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace duskward
