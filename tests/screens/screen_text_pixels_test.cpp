// A screen's atlas drawn by the renderer on Vulkan (Mesa's software renderer on Xvfb), read back
// through a screenshot: a screen file written with the kit holds a font whose glyphs are solid
// blocks of their own colours and two pictures whose unused edges are of another colour; the
// atlas is packed from it, and a text and both pictures go through `setOverlayAtlas` (smooth
// sampling) and `setOverlayQuads`. Each glyph block must land at its rounded pen position, and the
// pictures' edges must show no texel of their neighbours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/screen_file.h"
#include "kit/screen_writer.h"
#include "pixel_checks.h"
#include "render/frame_fixture.h"
#include "render/renderer.h"
#include "screens/screen_atlas.h"

namespace duskward {
namespace {

using screenstest::Rgb;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

constexpr std::uint16_t kRed = kit::pixel1555(31, 0, 0, true);
constexpr std::uint16_t kGreen = kit::pixel1555(0, 31, 0, true);
constexpr std::uint16_t kBlue = kit::pixel1555(0, 0, 31, true);
constexpr std::uint16_t kMagenta = kit::pixel1555(31, 0, 31, true); // between and above the glyphs
constexpr std::uint16_t kYellow = kit::pixel1555(31, 31, 0, true);
constexpr std::uint16_t kWhite = kit::pixel1555(31, 31, 31, true);
constexpr std::uint16_t kCyan = kit::pixel1555(0, 31, 31, true); // the pictures' unused edges

constexpr int kBackgroundGrey = 40;
const Rgb kBackground = {kBackgroundGrey, kBackgroundGrey, kBackgroundGrey};

// The font's three glyphs side by side in one row of its bitmap, one magenta column after each:
// x 0..5, 6..10 and 12..18; the third starts a row lower, so it is drawn a pixel lower.
struct GlyphBlock {
    std::int16_t x0;
    std::int16_t x1;
    std::int16_t y0;
    std::uint16_t colour;
    Rgb rgb;
};
constexpr std::array<GlyphBlock, 3> kGlyphs{{
    {0, 5, 0, kRed, {255, 0, 0}},
    {6, 10, 0, kGreen, {0, 255, 0}},
    {12, 18, 1, kBlue, {0, 0, 255}},
}};
constexpr std::int16_t kGlyphBottom = 8;
constexpr std::uint16_t kFontWidth = 20;
constexpr std::uint16_t kFontHeight = 10;

// A picture of 12 x 10 stored pixels whose used 10 x 8 are one colour and whose last two columns
// and rows are cyan.
kit::BitmapRecord picture(const std::string& name, std::uint16_t colour)
{
    kit::BitmapRecord bitmap;
    bitmap.name = name;
    bitmap.width = 12;
    bitmap.height = 10;
    bitmap.usedWidth = 10;
    bitmap.usedHeight = 8;
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            bitmap.pixels.push_back(x < bitmap.usedWidth && y < bitmap.usedHeight ? colour : kCyan);
    return bitmap;
}

ScreenFile writtenScreen()
{
    kit::ScreenWriter writer;
    std::vector<kit::GlyphRow> rows;
    for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
        const bool last = i + 1 == kGlyphs.size();
        rows.push_back({kGlyphs[i].y0, kGlyphs[i].x1, kGlyphBottom, last ? std::int16_t{0} : kGlyphs[i + 1].x0});
    }
    writer.font("FONT", rows);
    kit::BitmapRecord font;
    font.name = "FONT";
    font.width = font.usedWidth = kFontWidth;
    font.height = font.usedHeight = kFontHeight;
    for (int y = 0; y < kFontHeight; ++y) {
        for (int x = 0; x < kFontWidth; ++x) {
            std::uint16_t colour = kMagenta;
            for (const GlyphBlock& g : kGlyphs)
                if (x >= g.x0 && x < g.x1 && y >= g.y0 && y < kGlyphBottom)
                    colour = g.colour;
            font.pixels.push_back(colour);
        }
    }
    writer.bitmap(font);
    writer.bitmap(picture("PIC_A", kYellow));
    writer.bitmap(picture("PIC_B", kWhite));
    ScreenFile screen;
    EXPECT_TRUE(readScreenBytes(writer.file(), screen));
    return screen;
}

class ScreenTextPixels : public screenstest::ScreenPixelTest {};

TEST_F(ScreenTextPixels, GlyphsLandAtTheirRoundedPenAndPicturesShowOnlyTheirOwnTexels)
{
    const ScreenFile screen = writtenScreen();
    ASSERT_EQ(screen.fonts.size(), 1u);
    ASSERT_EQ(screen.bitmaps.size(), 3u);
    const ScreenFont& font = screen.fonts[0];

    ScreenAtlas atlas = makeScreenAtlas(64, 32);
    ASSERT_TRUE(addWhiteToAtlas(atlas, true));
    for (const ScreenBitmap& bitmap : screen.bitmaps)
        ASSERT_TRUE(addToAtlas(atlas, bitmap)) << bitmap.name;
    // The pictures lie side by side, one free pixel apart.
    ASSERT_EQ(findAtlasEntry(atlas, "PIC_B")->x, findAtlasEntry(atlas, "PIC_A")->x + 13);

    const std::vector<std::int32_t> order = screenGlyphOrder(static_cast<std::uint32_t>(kGlyphs.size()));
    std::string text;
    for (const std::int32_t code : order)
        text += static_cast<char>(code);
    text += text; // the glyphs twice: the second time after a pen that is not whole

    std::vector<OverlayQuad> quads;
    addTextQuads(quads, atlas, font, text, 100.5f, 50, 0xFFFFFFFFu, 0.25f);
    addAtlasQuad(quads, atlas, "PIC_A", 100, 100, 0xFFFFFFFFu);
    addAtlasQuad(quads, atlas, "PIC_B", 130, 100, 0xFFFFFFFFu, 40, 32);
    ASSERT_EQ(quads.size(), 8u);

    ASSERT_TRUE(start(kWidth, kHeight)) << "the renderer did not start";
    const std::uint32_t background = rendertest::rgba(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);
    rendertest::setPlainPicture(background, background);
    setOverlayAtlas(atlas.width, atlas.height, atlas.pixels, true);
    setOverlayQuads(quads);
    ASSERT_TRUE(capture(shot)) << "no screenshot arrived";
    ASSERT_EQ(shot.width, std::uint32_t(kWidth));

    // The pen: 100.5, 105.75, 110, 116.25, 121.5, 125.75 (widths 5, 4, 6 and 0.25 between).
    const std::array<int, 6> lefts = {101, 106, 110, 116, 122, 126};
    for (std::size_t i = 0; i < lefts.size(); ++i) {
        const GlyphBlock& g = kGlyphs[i % kGlyphs.size()];
        expectBlock(lefts[i], 50 + g.y0, g.x1 - g.x0, kGlyphBottom - g.y0, g.rgb, "glyph " + std::to_string(i));
    }
    // Nothing of the magenta above the third glyph.
    expectPixel(lefts[2] + 2, 50, kBackground, "above the third glyph");

    expectBlock(100, 100, 10, 8, {255, 255, 0}, "picture A at its own size");
    expectPixel(105, 108, kBackground, "below picture A");
    expectBlock(130, 100, 40, 32, {255, 255, 255}, "picture B stretched");
    expectPixel(150, 132, kBackground, "below picture B");
}

} // namespace
} // namespace duskward
