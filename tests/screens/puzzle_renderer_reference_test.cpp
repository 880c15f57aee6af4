// The puzzle picture's sprites and triangles against a reference that follows the game's rules
// one pixel at a time, over random bitmaps, positions, modes, colours and quads. The renderer
// draws several pixels at once where the processor allows it; the two must agree pixel for pixel,
// at every width (so in the wide loops and in their ends alike).
#include "screens/puzzle_renderer.h"

#include "tests/screens/puzzle_picture_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace duskward::puzzletest {
namespace {

// Plain per-pixel loops compute the expected sprites and triangles, which are then compared with
// what blitPuzzleSprite and drawPuzzleTriangle leave in a picture. The modulation, blending and
// weighting all take their colour bytes through one channel helper. Each test draws random input
// twice, through the renderer and through the reference, on two copies of one cached background,
// and counts the words that differ. Both sides draw in place, so the reference's copy has to be
// taken before the renderer runs. The comparison is exact, so a changed rounding or order of
// operations on one side can fail it.
std::uint32_t channel(std::uint32_t pixel, int shift)
{
    return pixel >> shift & 0xFF;
}

// Scales red, green and blue by the colour and keeps the pixel's alpha byte, which referenceSprite
// later reads as the blend weight.
std::uint32_t referenceModulate(std::uint32_t pixel, std::uint32_t colour)
{
    std::uint32_t out = pixel & 0xFF000000u;
    for (const int shift : {0, 8, 16}) {
        const std::uint32_t c = channel(colour, shift);
        // From 128 up the factor is full; below, it is twice the colour. Colour 64 gives 128, so a
        // channel of 50 becomes 50 * 128 / 255 = 25.
        const std::uint32_t factor = c >= 128 ? 255 : 2 * c;
        out |= channel(pixel, shift) * factor / 255 << shift;
    }
    return out;
}

// Walks the display size of the bitmap and blends each pixel that lies both in the picture and in
// the array. Modes other than 0, 2, 3 and 4 all take the plain blend.
void referenceSprite(std::vector<std::uint32_t>& picture, const ScreenBitmap& bitmap, std::int32_t x, std::int32_t y,
                     std::uint32_t colour, std::int32_t mode)
{
    if (mode == 0)
        return;
    // A display size of 0 or less falls back to the pixel size, for width and height separately.
    const std::int32_t width = bitmap.usedWidth > 0 ? bitmap.usedWidth : bitmap.width;
    const std::int32_t height = bitmap.usedHeight > 0 ? bitmap.usedHeight : bitmap.height;
    for (std::int32_t i = 0; i < height; ++i)
        for (std::int32_t j = 0; j < width; ++j) {
            const std::int32_t tx = x + j;
            const std::int32_t ty = y + i;
            // Rows start bitmap.width apart even when the display width differs, so a wider
            // display reads into the next row. The element check below ends that at the array's
            // end.
            const std::size_t element = static_cast<std::size_t>(i * bitmap.width + j);
            if (tx < 0 || tx >= 640 || ty < 0 || ty >= 480 || element >= bitmap.pixels.size())
                continue;
            const std::uint32_t source = referenceModulate(bitmap.pixels[element], colour);
            std::uint32_t& target = picture[static_cast<std::size_t>(ty * 640 + tx)];
            // Mode 2 scales the alpha by 127 / 255 before blending: alpha 200 gives 200 * 127 /
            // 255 = 99, truncated.
            const std::uint32_t h = channel(source, 24) * (mode == 2 ? 127 : 255) / 255;
            std::uint32_t out = 0xFF000000u;
            for (const int shift : {0, 8, 16}) {
                const std::uint32_t s = channel(source, shift);
                const std::uint32_t d = channel(target, shift);
                std::uint32_t value = 0;
                // Adding truncates s * h / 255 before the sum and saturates at 255. Mode 4 ignores
                // alpha altogether. The blend divides the whole sum once, so splitting it into two
                // divisions could lose one.
                if (mode == 3)
                    value = std::min<std::uint32_t>(255, d + s * h / 255);
                else if (mode == 4)
                    value = (255 - s) * d / 255;
                else
                    value = (s * h + (255 - h) * d) / 255;
                out |= value << shift;
            }
            target = out;
        }
}

// Tests each pixel centre in the clipped bounding box by its three vertex weights and mixes the
// vertex colours with the same weights.
void referenceTriangle(std::vector<std::uint32_t>& picture, const PuzzleQuad& quad, int a, int b, int c)
{
    const auto at = [](int v) { return static_cast<std::size_t>(v); };
    const float xa = static_cast<float>(quad.x[at(a)]);
    const float ya = static_cast<float>(quad.y[at(a)]);
    const float xb = static_cast<float>(quad.x[at(b)]);
    const float yb = static_cast<float>(quad.y[at(b)]);
    const float xc = static_cast<float>(quad.x[at(c)]);
    const float yc = static_cast<float>(quad.y[at(c)]);
    // Signed, twice the triangle's area. Zero means the corners lie on one line, and the weights
    // below would divide by it.
    const float area = (yc - ya) * (xb - xa) - (yb - ya) * (xc - xa);
    if (area == 0.0f)
        return;
    // The upper bounds are exclusive: corners at 0 and 10 give columns 0 to 9. Clipping to the
    // picture keeps the index at the end of the loop in range.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({xa, xb, xc}))));
    const int x1 = std::min(640, static_cast<int>(std::ceil(std::max({xa, xb, xc}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ya, yb, yc}))));
    const int y1 = std::min(480, static_cast<int>(std::ceil(std::max({ya, yb, yc}))));
    for (int row = y0; row < y1; ++row)
        for (int column = x0; column < x1; ++column) {
            const float px = static_cast<float>(column) + 0.5f;
            const float py = static_cast<float>(row) + 0.5f;
            // Reversing the winding flips the sign of numerator and area together, so the weights
            // stay positive inside. A centre on an edge has weight 0 and is still drawn.
            const float wa = ((xb - px) * (yc - py) - (yb - py) * (xc - px)) / area;
            const float wb = ((ya - py) * (xc - px) - (xa - px) * (yc - py)) / area;
            const float wc = 1.0f - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0)
                continue;
            std::uint32_t out = 0xFF000000u;
            for (const int shift : {0, 8, 16}) {
                const float value = wa * static_cast<float>(channel(quad.colours[at(a)], shift)) +
                                    wb * static_cast<float>(channel(quad.colours[at(b)], shift)) +
                                    wc * static_cast<float>(channel(quad.colours[at(c)], shift));
                // Rounding can carry the sum slightly outside 0 to 255; the clamp keeps it in one
                // byte, and the conversion truncates.
                out |= static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f)) << shift;
            }
            picture[static_cast<std::size_t>(row * 640 + column)] = out;
        }
}

// A background of random opaque pixels, the same for every round.
const std::vector<std::uint32_t>& randomBackground()
{
    // Filled once, on the first call, from a fixed seed; later calls return the same vector.
    static const std::vector<std::uint32_t> background = [] {
        std::mt19937 random(1);
        std::vector<std::uint32_t> pixels(kPuzzlePixelCount);
        for (std::uint32_t& pixel : pixels)
            pixel = random() | 0xFF000000u;
        return pixels;
    }();
    return background;
}

PuzzlePicture randomPicture()
{
    PuzzlePicture picture;
    picture.pixels = randomBackground();
    return picture;
}

// Walks the length of a, so b must be at least as long.
std::size_t differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        count += a[i] != b[i] ? 1 : 0;
    return count;
}

TEST(PuzzleRendererReference, SpritesMatchTheReferencePixelForPixel)
{
    // The fixed seed repeats the same rounds on each run with the same standard library, so a
    // reported round number can be reproduced.
    std::mt19937 random(20240611);
    const auto pick = [&random](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    for (int round = 0; round < 200; ++round) {
        ScreenBitmap bitmap = solidBitmap("s", pick(1, 37), pick(1, 9), 0);
        // Alpha 0, 255 and anything between.
        const std::uint32_t alphas[] = {0, 255, static_cast<std::uint32_t>(pick(0, 255))};
        for (std::uint32_t& pixel : bitmap.pixels)
            pixel = (random() & 0xFFFFFFu) | alphas[static_cast<std::size_t>(pick(0, 2))] << 24;
        if (round % 5 == 0)
            bitmap.usedWidth = pick(0, 45); // 0 takes the pixel width; wider reads on
        // The ranges straddle the left or the right edge, so clipped rows of many lengths occur,
        // along with sprites wholly outside.
        const std::int32_t x = round % 3 == 0 ? pick(-40, 20) : pick(600, 650);
        const std::int32_t y = pick(-10, 475);
        // Reaches past 0 to 4 on both sides, so the fallback to the plain blend is compared too.
        const std::int32_t mode = pick(-1, 7);
        const std::uint32_t colour = round % 4 == 0 ? kPlainColour : random() & 0xFFFFFFu;

        PuzzlePicture picture = randomPicture();
        std::vector<std::uint32_t> expected = picture.pixels;
        blitPuzzleSprite(picture, bitmap, x, y, colour, mode);
        referenceSprite(expected, bitmap, x, y, colour, mode);
        ASSERT_EQ(differingPixels(picture.pixels, expected), 0u)
            << "round " << round << ": " << bitmap.width << " x " << bitmap.height << " at " << x << ", " << y
            << " mode " << mode;
    }
}

TEST(PuzzleRendererReference, TrianglesMatchTheReferencePixelForPixel)
{
    std::mt19937 random(7);
    const auto pick = [&random](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    // The first two orders are the ones a quad is split into; the last is the third with its
    // winding reversed.
    const int orders[][3] = {{0, 3, 1}, {3, 1, 2}, {0, 1, 2}, {2, 1, 0}};
    for (int round = 0; round < 200; ++round) {
        PuzzleQuad quad;
        // Small triangles near a corner, large ones across the picture.
        const std::int32_t spread = round % 2 == 0 ? 13 : 700;
        const std::int32_t originX = pick(-20, 640);
        const std::int32_t originY = pick(-20, 480);
        for (std::size_t v = 0; v < 4; ++v) {
            quad.x[v] = originX + pick(-spread, spread);
            quad.y[v] = originY + pick(-spread, spread);
            quad.colours[v] = random() & 0xFFFFFFu;
        }
        const int* order = orders[round % 4];
        PuzzlePicture picture = randomPicture();
        std::vector<std::uint32_t> expected = picture.pixels;
        drawPuzzleTriangle(picture, quad, order[0], order[1], order[2]);
        referenceTriangle(expected, quad, order[0], order[1], order[2]);
        ASSERT_EQ(differingPixels(picture.pixels, expected), 0u) << "round " << round;
    }
}

} // namespace
} // namespace duskward::puzzletest
