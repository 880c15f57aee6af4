// The puzzle screens' software picture: the frame's order, the colour modulation, the sprite
// modes, the quads' weights and coverage, the texts, and the work limit against hostile blocks.
#include "screens/puzzle_renderer.h"

#include "tests/screens/puzzle_fixture.h"
#include "tests/screens/puzzle_picture_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward::puzzletest {
namespace {

// Builds small scripts, screens and fonts by hand, draws them, and checks single pixels, counts of
// changed pixels and the work spent. The frame tests go through renderPuzzleScreen, which sizes
// and clears the picture itself; many others call the sprite, triangle or text routine directly on
// a picture they filled first. Counting works because the background colour is one that the drawn
// pixels do not have. Work adds up in the picture across draw calls, so a test that checks an
// exact amount starts from a fresh picture or sets the amount itself.
constexpr std::uint32_t kRed = rgba(255, 0, 0);
constexpr std::uint32_t kGreen = rgba(0, 255, 0);
constexpr std::uint32_t kWhite = rgba(255, 255, 255);
// The ends of the 32-bit range serve as layers and coordinates, where a plain difference or sum of
// two values would overflow.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Compares whole words, alpha included, so a black pixel with alpha 0 does not count as kBlack.
std::size_t countPixels(const PuzzlePicture& picture, std::uint32_t value)
{
    return static_cast<std::size_t>(std::count(picture.pixels.begin(), picture.pixels.end(), value));
}

// With the default mode and colour an opaque bitmap reaches the picture unchanged, so a test can
// look for the bitmap's own pixel value.
PuzzleSprite sprite(std::int32_t x, std::int32_t y, std::int32_t bitmap, std::int32_t layer,
                    std::int32_t mode = 1, std::uint32_t colour = kPlainColour)
{
    PuzzleSprite s;
    s.x = x;
    s.y = y;
    s.bitmap = bitmap;
    s.colour = colour;
    s.layer = layer;
    s.blendMode = mode;
    return s;
}

// A quad with its four corners and one colour for each (24 bits).
PuzzleQuad quad(std::array<std::int32_t, 4> x, std::array<std::int32_t, 4> y, std::array<std::uint32_t, 4> colours,
                std::int32_t layer = 0)
{
    // Visibility keeps its default, which is shown; a test that needs a hidden quad clears it
    // afterwards.
    PuzzleQuad q;
    q.x = x;
    q.y = y;
    q.colours = colours;
    q.layer = layer;
    return q;
}

// The square of columns and rows 0-9 in one colour.
PuzzleQuad square(std::uint32_t rgb, std::int32_t layer = 0)
{
    // The corners run top left, top right, bottom right, bottom left. The triangles (0, 3, 1) and
    // (3, 1, 2) then meet along the diagonal between corners 1 and 3 and together fill the square.
    return quad({0, 10, 10, 0}, {0, 0, 10, 10}, {rgb, rgb, rgb, rgb}, layer);
}

// ---- The frame --------------------------------------------------------------------------------

TEST(PuzzleFrame, WithoutObjectsThePictureIsOpaqueBlack)
{
    PuzzleScript host;
    ScreenFile screen;
    // White differs from the expected black, so a pixel that kept its old content would be
    // noticed.
    PuzzlePicture picture = pictureFilledWith(kWhite);
    picture.pixels.resize(12); // whatever the caller's vector held
    // Clearing the picture costs no work: an empty frame reports 0.
    EXPECT_EQ(renderPuzzleScreen(host, screen, picture), 0u);
    ASSERT_EQ(picture.pixels.size(), kPuzzlePixelCount);
    EXPECT_EQ(countPixels(picture, kBlack), kPuzzlePixelCount);
}

// A red sprite and a green quad cover the same square, so the colour at (5, 5) tells which was
// drawn last.
TEST(PuzzleFrame, ItemsAreDrawnByLayerThenSpritesBeforeQuadsInTableOrder)
{
    struct Case {
        const char* what;
        std::int32_t spriteLayer;
        std::int32_t quadLayer;
        std::uint32_t seen; // at (5, 5), where both lie
    };
    // The two extreme cases fail if layers are compared as unsigned numbers or by a 32-bit
    // subtraction: kInt32Max - kInt32Min does not fit.
    const Case cases[] = {
        {"equal layers: the sprite first, the quad over it", 5, 5, kGreen},
        {"a quad of layer -1 under a sprite of layer 0", 0, -1, kRed},
        {"a higher layer over a lower one", 7, 6, kRed},
        {"layers compare signed: the lowest", kInt32Min, 0, kGreen},
        {"layers compare signed: the highest", kInt32Max, kInt32Min, kRed},
    };
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("red", 10, 10, kRed));
    for (const Case& c : cases) {
        PuzzleScript host;
        host.sprites.push_back(sprite(0, 0, 0, c.spriteLayer));
        host.quads.push_back(square(colour(0, 255, 0), c.quadLayer));
        // Passed in without any pixels; rendering gives it its full size.
        PuzzlePicture picture;
        renderPuzzleScreen(host, screen, picture);
        EXPECT_EQ(pixelAt(picture, 5, 5), c.seen) << c.what;
    }
}

// The sprites name their bitmaps in reverse, so drawing by bitmap index instead of table position
// would leave green on top.
TEST(PuzzleFrame, EqualLayersKeepTableOrderWithinEachKind)
{
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("red", 10, 10, kRed));
    screen.bitmaps.push_back(solidBitmap("green", 10, 10, kGreen));
    PuzzleScript host;
    host.sprites = {sprite(0, 0, 1, 3), sprite(0, 0, 0, 3)}; // green, then red over it
    // Columns 20 to 29 keep the quads clear of the sprites. Both have layer 3, red first and green
    // second, so green must remain.
    host.quads = {quad({20, 30, 30, 20}, {0, 0, 10, 10}, {0xFF, 0xFF, 0xFF, 0xFF}, 3),
                  quad({20, 30, 30, 20}, {0, 0, 10, 10}, {0xFF00, 0xFF00, 0xFF00, 0xFF00}, 3)};
    PuzzlePicture picture;
    renderPuzzleScreen(host, screen, picture);
    EXPECT_EQ(pixelAt(picture, 5, 5), kRed);
    EXPECT_EQ(pixelAt(picture, 25, 5), kGreen);
}

// The draw list numbers sprites first and quads after them: with two sprites, the only quad has
// index 2. Visibility decides what is drawn and does not affect those numbers.
TEST(PuzzleFrame, HiddenItemsKeepTheirPlaceInTheOrder)
{
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("red", 10, 10, kRed));
    screen.bitmaps.push_back(solidBitmap("green", 10, 10, kGreen));
    PuzzleScript host;
    host.sprites = {sprite(0, 0, 0, 0), sprite(0, 0, 1, 0)};
    host.quads = {square(colour(0, 0, 255), 0)};
    // With the quad and the red sprite hidden, the green sprite is the only item left to see.
    host.quads[0].visible = false;
    host.sprites[0].visible = false;
    PuzzlePicture picture;
    renderPuzzleScreen(host, screen, picture);
    EXPECT_EQ(pixelAt(picture, 5, 5), kGreen);
    // Every item has its place in the list, shown or not.
    EXPECT_EQ(picture.drawList, (std::vector<PuzzleDrawItem>{{0, 0}, {0, 1}, {0, 2}}));

    // Shown again, the first sprite is still drawn first: the second stays over it.
    host.sprites[0].visible = true;
    // Host and picture are reused, so a changed visibility has to take effect on the next render
    // without rebuilding anything by hand.
    renderPuzzleScreen(host, screen, picture);
    EXPECT_EQ(pixelAt(picture, 5, 5), kGreen);
    // The quad, last in the list, is drawn last once shown.
    host.quads[0].visible = true;
    renderPuzzleScreen(host, screen, picture);
    EXPECT_EQ(pixelAt(picture, 5, 5), rgba(0, 0, 255));
}

TEST(PuzzleFrame, SpritesWithoutABitmapOrAModeDrawNothing)
{
    struct Case {
        const char* what;
        std::int32_t bitmap;
        std::int32_t mode;
    };
    // The screen has one bitmap, so 0 is the only valid index and 1 is the first one outside. The
    // mode 0 case uses the valid bitmap, so there the mode alone stops the drawing.
    const Case cases[] = {
        {"mode 0", 0, 0},
        {"bitmap -1", -1, 1},
        {"bitmap equal to the count", 1, 1},
        {"bitmap far out", 0x7FFF, 1},
    };
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("red", 10, 10, kRed));
    for (const Case& c : cases) {
        PuzzleScript host;
        host.sprites.push_back(sprite(0, 0, c.bitmap, 0, c.mode));
        PuzzlePicture picture;
        renderPuzzleScreen(host, screen, picture);
        EXPECT_EQ(countPixels(picture, kBlack), kPuzzlePixelCount) << c.what;
    }
}

// Text colours modulate a white glyph, so each text appears in its own colour and the pixels show
// which one lies on top.
TEST(PuzzleFrame, TextsAreDrawnLastInTableOrderWhenShown)
{
    ScreenFile screen;
    // One bitmap serves both the sprite, by index, and the font, by its name.
    screen.bitmaps.push_back(solidBitmap("F", 4, 4, kWhite));
    ScreenFont font;
    font.name = "F";
    font.maxHeight = 4;
    font.glyphs['a'] = glyph(0, 0, 4, 4, 0);
    screen.fonts.push_back(font);
    screen.texts = {"a"};
    PuzzleScript host;
    host.sprites.push_back(sprite(0, 0, 0, kInt32Max, 1)); // the highest layer, under the texts
    // The glyph is 4 wide: the red text covers columns 0 to 3 and the green one, starting at 2,
    // columns 2 to 5. Column 6 stays black. The blue text is hidden; if drawn, it would replace
    // the red at (0, 0).
    host.texts = {{0, 0, 0, colour(255, 0, 0), 0, 0, true}, {0, 2, 0, colour(0, 255, 0), 0, 0, true},
                  {0, 0, 0, colour(0, 0, 255), 0, 0, false}};
    PuzzlePicture picture;
    renderPuzzleScreen(host, screen, picture);
    EXPECT_EQ(pixelAt(picture, 0, 0), kRed);
    EXPECT_EQ(pixelAt(picture, 2, 0), kGreen) << "the second text over the first";
    EXPECT_EQ(pixelAt(picture, 6, 0), kBlack);
}

// ---- Colour modulation ------------------------------------------------------------------------

TEST(PuzzleModulation, EachChannelIsScaledByTwiceTheColourBelow128)
{
    struct Case {
        const char* what;
        std::uint32_t pixel;
        std::uint32_t colour;
        std::uint32_t expected;
    };
    // Three different channels reveal a swapped channel, and the odd alpha of 77 shows that
    // modulation passes it through.
    const std::uint32_t p = rgba(200, 100, 50, 77);
    // Results are truncated: colour 127 gives the factor 254, and 200 * 254 / 255 = 199.2 becomes
    // 199. Colour 1 gives the factor 2, so 200 becomes 1 while 100 and 50 become 0.
    const Case cases[] = {
        {"0x808080 leaves the pixel", p, 0x808080, p},
        {"0xFFFFFF leaves the pixel", p, 0xFFFFFF, p},
        {"0 makes it black, alpha kept", p, 0, rgba(0, 0, 0, 77)},
        {"red 0, green 255, blue 64", p, colour(0, 255, 64), rgba(0, 100, 50 * 128 / 255, 77)},
        {"127 scales by 254 / 255", p, colour(127, 127, 127), rgba(199, 99, 49, 77)},
        {"1 scales by 2 / 255", p, colour(1, 1, 1), rgba(1, 0, 0, 77)},
        {"the colour's top byte is not read", p, 0xFF000000u | colour(128, 128, 0), rgba(200, 100, 0, 77)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modulateColour(c.pixel, c.colour), c.expected) << c.what;
}

// ---- Sprites ----------------------------------------------------------------------------------

TEST(PuzzleSprite, EachModeBlendsByItsFormula)
{
    struct Case {
        const char* what;
        std::int32_t mode;
        std::uint32_t source;
        std::uint32_t target;
        std::uint32_t expected;
    };
    // Two targets are used: over d nothing saturates, while the red of e, 100 + 200, passes 255 in
    // the opaque add.
    const std::uint32_t d = rgba(10, 20, 30);
    const std::uint32_t e = rgba(100, 20, 30);
    // With alpha 128 over d, red is (200 * 128 + 127 * 10) / 255 = 105 and blue, where the source
    // is 0, is 127 * 30 / 255 = 14. The grey shade gives 127 * 100 / 255 = 49 for red. Expected
    // values are truncated, so a rounding division would fail here.
    const Case cases[] = {
        {"mode 0 draws nothing", 0, rgba(200, 100, 0), d, d},
        {"blend, opaque: the source", 1, rgba(200, 100, 0), d, rgba(200, 100, 0)},
        // h = 128: (s h + 127 d) / 255
        {"blend, alpha 128", 1, rgba(200, 100, 0, 128), d, rgba(105, 60, 14)},
        {"blend, alpha 0: the target", 1, rgba(200, 100, 0, 0), d, d},
        // h = 255 x 127 / 255 = 127: (s 127 + 128 d) / 255
        {"half blend, opaque", 2, rgba(200, 100, 0), d, rgba(104, 59, 15)},
        {"add, opaque, saturating", 3, rgba(200, 100, 0), e, rgba(255, 120, 30)},
        // h = 64: d + s 64 / 255
        {"add, alpha 64", 3, rgba(200, 100, 0, 64), e, rgba(150, 45, 30)},
        {"shade, white: black", 4, rgba(255, 255, 255), e, kBlack},
        {"shade, white with alpha 0: black all the same", 4, rgba(255, 255, 255, 0), e, kBlack},
        {"shade, black: the target", 4, rgba(0, 0, 0), e, e},
        // (255 - s) d / 255
        {"shade, grey", 4, rgba(128, 64, 0), e, rgba(49, 14, 30)},
        {"mode 7 blends", 7, rgba(200, 100, 0, 128), d, rgba(105, 60, 14)},
        {"mode -1 blends", -1, rgba(200, 100, 0, 128), d, rgba(105, 60, 14)},
    };
    for (const Case& c : cases) {
        PuzzlePicture picture = pictureFilledWith(c.target);
        blitPuzzleSprite(picture, solidBitmap("s", 1, 1, c.source), 3, 4, kPlainColour, c.mode);
        EXPECT_EQ(pixelAt(picture, 3, 4), c.expected) << c.what;
        // The right neighbour keeps the target colour, so a bitmap one pixel wide must not write
        // past its end.
        EXPECT_EQ(pixelAt(picture, 4, 4), c.target) << c.what;
    }
}

// The order shows in blue. Modulating first gives 25 and then (25 * 127 + 128 * 30) / 255 = 27;
// blending first would give 39, and modulating that would give 19.
TEST(PuzzleSprite, TheSourceIsModulatedBeforeItBlends)
{
    PuzzlePicture picture = pictureFilledWith(rgba(10, 20, 30));
    // Modulated: (200, 100, 50 x 128 / 255 = 25); half blend with h = 127.
    blitPuzzleSprite(picture, solidBitmap("s", 1, 1, rgba(200, 100, 50)), 0, 0, colour(128, 255, 64), 2);
    EXPECT_EQ(pixelAt(picture, 0, 0),
              rgba((200 * 127 + 128 * 10) / 255, (100 * 127 + 128 * 20) / 255, (25 * 127 + 128 * 30) / 255));
}

// A bitmap whose pixel in column j and row i is rgba(j, i, 1), opaque.
ScreenBitmap patternBitmap(std::int32_t width, std::int32_t height)
{
    // Blue is 1 throughout, so no pattern pixel equals white and a count of non-white pixels is
    // the number drawn. Width and height must stay within 256, because a larger column or row
    // would spill into the next channel.
    ScreenBitmap bitmap = solidBitmap("pattern", width, height, 0);
    for (std::int32_t i = 0; i < height; ++i)
        for (std::int32_t j = 0; j < width; ++j)
            bitmap.pixels[static_cast<std::size_t>(i * width + j)] =
                rgba(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), 1);
    return bitmap;
}

// The value patternBitmap stores at a column and row, for checking which source pixel arrived.
std::uint32_t patternPixel(std::int32_t column, std::int32_t row)
{
    return rgba(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row), 1);
}

// Checks the number of pixels drawn as well as the source pixel at the first visible place. A
// sprite clipped to the right size but read from the wrong offset would pass the count and fail
// the second check.
TEST(PuzzleSprite, OnlyThePartInsideThePictureIsDrawn)
{
    struct Case {
        const char* what;
        std::int32_t x;
        std::int32_t y;
        std::int32_t firstColumn; // of the bitmap, at the picture's edge
        std::int32_t firstRow;
        std::size_t drawn;
    };
    // At x = -10 the bitmap's columns 10 to 19 land on picture columns 0 to 9, which makes 10 * 4
    // pixels. At y = 478 rows 0 and 1 fit and the other two fall below. In the last case y + 1 no
    // longer fits in 32 bits.
    const Case cases[] = {
        {"10 columns off the left edge", -10, 0, 10, 0, 10 * 4},
        {"one row off the top", 0, -1, 0, 1, 20 * 3},
        {"10 columns off the right edge", 630, 0, 0, 0, 10 * 4},
        {"past the bottom", 0, 478, 0, 0, 20 * 2},
        {"far off", kInt32Min, kInt32Max, 0, 0, 0},
    };
    const ScreenBitmap bitmap = patternBitmap(20, 4);
    for (const Case& c : cases) {
        PuzzlePicture picture = pictureFilledWith(kWhite);
        blitPuzzleSprite(picture, bitmap, c.x, c.y, kPlainColour, 1);
        EXPECT_EQ(kPuzzlePixelCount - countPixels(picture, kWhite), c.drawn) << c.what;
        // The far case has no visible pixel to look up, and pixelAt would throw for its row.
        if (c.drawn != 0) {
            EXPECT_EQ(pixelAt(picture, std::max(c.x, 0), std::max(c.y, 0)), patternPixel(c.firstColumn, c.firstRow))
                << c.what;
        }
    }
}

TEST(PuzzleSprite, TheDisplaySizeReadsOnThroughTheArrayButNeverPastIt)
{
    // A display width above the pixel width reads on into the next row.
    ScreenBitmap wide = patternBitmap(2, 3);
    // Rows still start 2 elements apart while 3 are read. Row 0 reads elements 0 to 2 and row 1
    // elements 2 to 4, so element 2, which is column 0 of row 1, appears at both (2, 0) and (0,
    // 1).
    wide.usedWidth = 3;
    wide.usedHeight = 2;
    PuzzlePicture picture = pictureFilledWith(kWhite);
    blitPuzzleSprite(picture, wide, 0, 0, kPlainColour, 1);
    EXPECT_EQ(pixelAt(picture, 0, 0), patternPixel(0, 0));
    EXPECT_EQ(pixelAt(picture, 2, 0), patternPixel(0, 1));
    EXPECT_EQ(pixelAt(picture, 0, 1), patternPixel(0, 1));
    EXPECT_EQ(pixelAt(picture, 2, 1), patternPixel(0, 2));

    // A display size of 0 is the pixel size.
    ScreenBitmap plain = patternBitmap(2, 3);
    plain.usedWidth = 0;
    plain.usedHeight = 0;
    picture = pictureFilledWith(kWhite);
    blitPuzzleSprite(picture, plain, 0, 0, kPlainColour, 1);
    EXPECT_EQ(kPuzzlePixelCount - countPixels(picture, kWhite), 6u);

    // Positions past the array (a bitmap built by hand) draw nothing.
    struct Case {
        const char* what;
        std::int32_t usedWidth;
        std::int32_t usedHeight;
        std::size_t arraySize;
        std::size_t drawn;
    };
    // The number drawn is the number of display positions whose element exists. Two columns by 50
    // rows over 6 elements give 6; the full 2 x 3 size over an array cut to 3 gives 3.
    const Case cases[] = {
        {"rows past the array", 2, 50, 6, 6},
        {"columns past the array", 40, 1, 6, 6},
        {"an array shorter than its size", 2, 3, 3, 3},
        {"an empty array", 2, 3, 0, 0},
    };
    for (const Case& c : cases) {
        ScreenBitmap bitmap = patternBitmap(2, 3);
        bitmap.usedWidth = c.usedWidth;
        bitmap.usedHeight = c.usedHeight;
        // Shortens only the array; width and height keep claiming 2 x 3.
        bitmap.pixels.resize(c.arraySize);
        picture = pictureFilledWith(kWhite);
        blitPuzzleSprite(picture, bitmap, 0, 0, kPlainColour, 1);
        EXPECT_EQ(kPuzzlePixelCount - countPixels(picture, kWhite), c.drawn) << c.what;
    }
}

// ---- Quads ------------------------------------------------------------------------------------

TEST(PuzzleQuad, TheUnitSquareOfTenCoversExactlyItsHundredPixels)
{
    PuzzleScript host;
    host.quads.push_back(square(colour(255, 255, 255)));
    PuzzlePicture picture;
    renderPuzzleScreen(host, ScreenFile{}, picture);
    // Counts pixels that are no longer black, so the exact shade does not matter. The diagonal's
    // pixels belong to both triangles and count once here.
    EXPECT_EQ(kPuzzlePixelCount - countPixels(picture, kBlack), 100u);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            EXPECT_NE(pixelAt(picture, x, y), kBlack) << x << ", " << y;
}

TEST(PuzzleQuad, QuadsOfNoAreaDrawNothing)
{
    struct Case {
        const char* what;
        PuzzleQuad quad;
    };
    // The points on a line still span a box of 30 by 15 pixels, so it is the zero area that has to
    // prevent drawing, and with it a division by zero.
    const Case cases[] = {
        {"four points on one line", quad({0, 10, 20, 30}, {0, 5, 10, 15}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF})},
        {"one point", quad({5, 5, 5, 5}, {5, 5, 5, 5}, {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF})},
    };
    for (const Case& c : cases) {
        PuzzleScript host;
        host.quads.push_back(c.quad);
        PuzzlePicture picture;
        renderPuzzleScreen(host, ScreenFile{}, picture);
        EXPECT_EQ(countPixels(picture, kBlack), kPuzzlePixelCount) << c.what;
    }
}

// In the upper left half the weights are x / 10 for vertex 1, y / 10 for vertex 3 and the rest for
// vertex 0. In the lower right half they are 1 - y / 10 for vertex 1, 1 - x / 10 for vertex 3 and
// the rest for vertex 2, with x and y taken at the pixel's centre.
TEST(PuzzleQuad, InnerPixelsTakeTheWeightsOfTheirCentres)
{
    // Vertices (0,0) red, (10,0) green, (10,10) blue, (0,10) black. The first triangle (0, 3, 1)
    // is the upper left half, the second (3, 1, 2) the lower right one.
    PuzzleScript host;
    host.quads.push_back(quad({0, 10, 10, 0}, {0, 0, 10, 10},
                              {colour(255, 0, 0), colour(0, 255, 0), colour(0, 0, 255), colour(0, 0, 0)}));
    PuzzlePicture picture;
    renderPuzzleScreen(host, ScreenFile{}, picture);
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::uint32_t expected;
    };
    const Case cases[] = {
        // Centre (2.5, 3.5): red 0.4, black 0.35, green 0.25 (63.75 truncated).
        {2, 3, rgba(102, 63, 0)},
        // Centre (0.5, 0.5): red 0.9 (229.5), green 0.05 (12.75).
        {0, 0, rgba(229, 12, 0)},
        // Centre (7.5, 8.5): black 0.25, green 0.15 (38.25), blue 0.6 (153).
        {7, 8, rgba(0, 38, 153)},
        // Centre (9.5, 9.5): green 0.05, blue 0.9.
        {9, 9, rgba(0, 12, 229)},
        // On the shared edge, centre (4.5, 5.5): green 0.45 (114.75).
        {4, 5, rgba(0, 114, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelAt(picture, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(PuzzleQuad, PixelsOfBothTrianglesTakeTheSecond)
{
    // Vertex 2 at vertex 0's place: the second triangle (3, 1, 2) covers the first (0, 3, 1),
    // edges included, and its vertex 2 (blue) replaces vertex 0 (red) everywhere.
    PuzzleScript host;
    host.quads.push_back(quad({0, 10, 0, 0}, {0, 0, 0, 10},
                              {colour(255, 0, 0), colour(0, 0, 0), colour(0, 0, 255), colour(0, 0, 0)}));
    PuzzlePicture picture;
    renderPuzzleScreen(host, ScreenFile{}, picture);
    // The centre (0.5, 0.5) gives vertex 2 the weight 0.9, and 229.5 is truncated to 229. The same
    // value in red would mean that the first triangle had won.
    EXPECT_EQ(pixelAt(picture, 0, 0), rgba(0, 0, 229));
    EXPECT_EQ(pixelAt(picture, 4, 5), rgba(0, 0, 0)) << "the diagonal edge, drawn by both";
    // Vertex 2's weight there is 1 - 0.35 - 0.25, which is 0.39999998 in single precision: 101.
    EXPECT_EQ(pixelAt(picture, 2, 3), rgba(0, 0, 101));
    EXPECT_EQ(countPixels(picture, rgba(255, 0, 0)), 0u);
}

TEST(PuzzleQuad, WeightsAreDividedByTheArea)
{
    // The triangle (0,0), (5,0), (0,5) of area 25, red at (0,0): the centre (0.5, 0.5) has the
    // weight 20 / 25 = 0.8, which 255 makes 204; 20 x (1 / 25) rounds to 203.99998 and would
    // give 203.
    PuzzleQuad q = quad({0, 5, 0, 0}, {0, 0, 5, 0}, {colour(255, 0, 0), 0, 0, 0});
    struct Case {
        std::int32_t x;
        std::int32_t y;
        std::uint32_t red;
    };
    // The weight of the red corner is 1 - x / 5 - y / 5 at the centre: pixel (1, 1) has 1 - 0.3 -
    // 0.3 = 0.4, which gives 102. The pixels (3, 0) and (2, 1) both have 0.2 and give 51.
    const Case cases[] = {{0, 0, 204}, {0, 1, 153}, {1, 1, 102}, {3, 0, 51}, {2, 1, 51}};
    // Swapping two vertices flips the sign of the area. Coverage and colours must not depend on
    // it.
    for (const bool reversed : {false, true}) {
        PuzzlePicture picture = pictureFilledWith(kWhite);
        if (reversed)
            drawPuzzleTriangle(picture, q, 0, 2, 1);
        else
            drawPuzzleTriangle(picture, q, 0, 1, 2);
        for (const Case& c : cases)
            EXPECT_EQ(pixelAt(picture, c.x, c.y), rgba(c.red, 0, 0)) << c.x << ", " << c.y << " reversed " << reversed;
        // The centres with column + row up to 4 lie in the triangle or on its long edge: 5 + 4 + 3
        // + 2 + 1 = 15. Those on the long edge have no red left and are drawn black, so they still
        // differ from the white background.
        EXPECT_EQ(kPuzzlePixelCount - countPixels(picture, kWhite), 15u) << "both windings cover the same pixels";
    }
}

// Opposite corners are 2^32 - 1 apart, more than a 32-bit integer holds, so their differences
// cannot be taken in that type. The box must be clipped before work is counted, or two triangles
// would use up the whole frame.
TEST(PuzzleQuad, FarCornersAreClampedToThePicture)
{
    PuzzleScript host;
    host.quads.push_back(
        quad({kInt32Min, kInt32Max, kInt32Max, kInt32Min}, {kInt32Min, kInt32Min, kInt32Max, kInt32Max},
             {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    PuzzlePicture picture;
    const std::uint64_t work = renderPuzzleScreen(host, ScreenFile{}, picture);
    EXPECT_EQ(work, 2 * kPuzzlePixelCount) << "each triangle visits the picture once";
    // Every pixel is drawn white, give or take the weights' rounding at that scale.
    EXPECT_EQ(countPixels(picture, kWhite) + countPixels(picture, rgba(254, 254, 254)), kPuzzlePixelCount);
}

TEST(PuzzleQuad, VertexIndicesOutsideTheQuadDrawNothing)
{
    PuzzlePicture picture;
    picture.pixels.assign(kPuzzlePixelCount, kBlack);
    // A quad has vertices 0 to 3; the calls below try the first index past each end, once as the
    // last argument and once as the first.
    const PuzzleQuad q = square(0xFFFFFF);
    drawPuzzleTriangle(picture, q, 0, 1, 4);
    drawPuzzleTriangle(picture, q, -1, 1, 2);
    EXPECT_EQ(countPixels(picture, kBlack), kPuzzlePixelCount);
}

// ---- Texts ------------------------------------------------------------------------------------

// The screen of the text tests: a font "F" of height 10 whose glyphs lie in the bitmap "F" of
// 700 x 8 pixels, each pixel telling its column and row.
constexpr std::int32_t kFontBitmapWidth = 700;
// Less than the font's height of 10, so the font's height cannot stand in for the bitmap's when
// reading rows.
constexpr std::int32_t kFontBitmapHeight = 8;

// Columns go past 255, so the low byte goes in red and the rest in blue: column 690 is 2 * 256 +
// 178, giving red 178 and blue 2. Blue never exceeds 2 in this bitmap, so no font pixel is white.
std::uint32_t fontPixel(std::int32_t column, std::int32_t row)
{
    return rgba(static_cast<std::uint32_t>(column) & 0xFF, static_cast<std::uint32_t>(row),
                static_cast<std::uint32_t>(column) >> 8);
}

// Glyph rectangles exclude their right and bottom ends, so 'A' from (0, 0) to (3, 2) has 6 pixels.
// Many counts in the tests below follow from these rectangles.
ScreenFile textScreen()
{
    ScreenFile screen;
    // Takes index 0, so the font's bitmap has another index than the font itself and has to be
    // found by name.
    screen.bitmaps.push_back(solidBitmap("other", 1, 1, kWhite));
    ScreenBitmap bitmap = solidBitmap("F", kFontBitmapWidth, kFontBitmapHeight, 0);
    for (std::int32_t r = 0; r < kFontBitmapHeight; ++r)
        for (std::int32_t k = 0; k < kFontBitmapWidth; ++k)
            bitmap.pixels[static_cast<std::size_t>(r * kFontBitmapWidth + k)] = fontPixel(k, r);
    screen.bitmaps.push_back(bitmap);
    ScreenFont font;
    font.name = "F";
    font.maxHeight = 10;
    font.glyphs['A'] = glyph(0, 0, 3, 2, 0);
    font.glyphs[' '] = glyph(5, 0, 5, 2, 0);      // no width
    font.glyphs[0xE9] = glyph(10, 2, 12, 4, 2);    // a byte above 127, on a row whose top is 2
    font.glyphs['W'] = glyph(20, 0, 121, 1, 0);    // 101 wide
    font.glyphs['M'] = glyph(30, 0, 675, 1, 0);    // 645 wide
    font.glyphs['E'] = glyph(690, 6, 710, 12, 6);  // reaches past the bitmap's right and bottom
    font.glyphs['L'] = glyph(40, 3, 42, 5, 0);     // drawn 3 rows below the pen
    screen.fonts.push_back(font);
    ScreenFont orphan = font;
    orphan.name = "G"; // no bitmap of that name
    screen.fonts.push_back(orphan);
    screen.texts = {"A", " A", "\xE9", "W", "M", "E", "L", "AA", " W"};
    return screen;
}

// Indices into the texts of textScreen, in the same order. A new text needs an entry in both
// places, and the missing-text case, which uses 9 as the count, has to change with them.
enum TextIndex : std::int32_t { kA, kSpaceA, kAccented, kWide, kWider, kEdge, kLow, kTwoA, kSpaceW };

// Puts the arguments into the record's own field order, in which the flags come first and the text
// index follows the colour. The record is shown.
PuzzleText textRecord(std::int32_t text, std::int32_t x, std::int32_t y, std::uint32_t flags = 0,
                      std::int32_t font = 0, std::uint32_t rgb = kPlainColour)
{
    return {flags, x, y, rgb, text, font, true};
}

// Draws one text straight onto a white picture, without the clearing and ordering of a frame.
PuzzlePicture drawText(const ScreenFile& screen, const PuzzleText& text)
{
    PuzzlePicture picture = pictureFilledWith(kWhite);
    drawPuzzleText(picture, screen, text);
    return picture;
}

// Valid as long as the glyphs and colours in use produce no white pixel.
std::size_t drawnPixels(const PuzzlePicture& picture)
{
    return kPuzzlePixelCount - countPixels(picture, kWhite);
}

TEST(PuzzleText, MissingFontsTextsOrBitmapsDrawNothing)
{
    struct Case {
        const char* what;
        std::int32_t text;
        std::int32_t font;
    };
    // There are two fonts and nine texts, so 2 and 9 are the first indices outside.
    const Case cases[] = {
        {"font -1", kA, -1},
        {"font equal to the count", kA, 2},
        {"text -1", -1, 0},
        {"text equal to the count", 9, 0},
        {"a font without a bitmap of its name", kA, 1},
    };
    const ScreenFile screen = textScreen();
    for (const Case& c : cases)
        EXPECT_EQ(drawnPixels(drawText(screen, textRecord(c.text, 10, 10, 0, c.font))), 0u) << c.what;
    // The control: the same place and text with a valid font draw the six pixels of 'A', so the
    // zeros above come from the missing item and not from the position.
    EXPECT_EQ(drawnPixels(drawText(screen, textRecord(kA, 10, 10))), 6u) << "the same text with a font";
}

TEST(PuzzleText, GlyphsAreCopiedFromTheFontBitmapAtThePen)
{
    const ScreenFile screen = textScreen();
    const PuzzlePicture picture = drawText(screen, textRecord(kTwoA, 10, 20));
    // The first 'A' is 3 wide, which moves the pen from 10 to 13 for the second. The copies touch
    // without overlapping, hence 12 pixels in all.
    for (const std::int32_t pen : {10, 13})
        for (std::int32_t r = 0; r < 2; ++r)
            for (std::int32_t k = 0; k < 3; ++k)
                EXPECT_EQ(pixelAt(picture, pen + k, 20 + r), fontPixel(k, r)) << pen << ": " << k << ", " << r;
    EXPECT_EQ(drawnPixels(picture), 12u);
}

TEST(PuzzleText, GlyphsLandAtTheirRowsBelowTheRowsTop)
{
    const ScreenFile screen = textScreen();
    PuzzlePicture picture = drawText(screen, textRecord(kAccented, 10, 50));
    // Byte 0xE9 selects glyph 233; its rows 2 and 3 lie on a row of top 2.
    EXPECT_EQ(pixelAt(picture, 10, 50), fontPixel(10, 2));
    EXPECT_EQ(pixelAt(picture, 11, 51), fontPixel(11, 3));
    EXPECT_EQ(drawnPixels(picture), 4u);
    // This glyph starts at row 3 of the bitmap with a top of 0, so it lands 3 - 0 = 3 rows below y
    // = 50.
    picture = drawText(screen, textRecord(kLow, 10, 50));
    EXPECT_EQ(pixelAt(picture, 10, 53), fontPixel(40, 3));
    EXPECT_EQ(pixelAt(picture, 11, 54), fontPixel(41, 4));
    EXPECT_EQ(drawnPixels(picture), 4u);
}

TEST(PuzzleText, AGlyphWithoutWidthAdvancesByThreeTenthsOfTheHeight)
{
    const ScreenFile screen = textScreen();
    const PuzzlePicture picture = drawText(screen, textRecord(kSpaceA, 10, 20));
    // The blank glyph moves the pen by 0.3 * 10 = 3, so the 'A' starts at 13 and column 12 stays
    // white.
    EXPECT_EQ(pixelAt(picture, 13, 20), fontPixel(0, 0));
    EXPECT_EQ(pixelAt(picture, 12, 20), kWhite);
    EXPECT_EQ(drawnPixels(picture), 6u) << "the blank glyph draws nothing";
}

// Flag 1 centres across and replaces x, flag 2 centres down and replaces y, and 3 does both. A
// coordinate whose flag is not set keeps the record's 100 or 7.
TEST(PuzzleText, CentringUsesTheTextWidthAndTheFontHeight)
{
    struct Case {
        const char* what;
        std::int32_t text;
        std::uint32_t flags;
        std::int32_t x; // where the glyph's first column lands
        std::int32_t y; // where its first row lands
        std::int32_t firstColumn; // of the glyph that lands at x
    };
    const Case cases[] = {
        // (640 - 101) / 2 = 269.5, rounded away from zero.
        {"across, width 101", kWide, 1, 270, 7, 20},
        // (640 - 645) / 2 = -2.5, rounded to -3: column 3 of the glyph lands on 0.
        {"across, wider than the picture", kWider, 1, 0, 7, 33},
        // (480 - 10) / 2 = 235.
        {"down", kA, 2, 100, 235, 0},
        {"both", kWide, 3, 270, 235, 20},
    };
    const ScreenFile screen = textScreen();
    for (const Case& c : cases) {
        const PuzzlePicture picture = drawText(screen, textRecord(c.text, 100, 7, c.flags));
        EXPECT_EQ(pixelAt(picture, c.x, c.y), fontPixel(c.firstColumn, 0)) << c.what;
        // A text that starts at column 0 has no left neighbour to check.
        if (c.x > 0) {
            EXPECT_EQ(pixelAt(picture, c.x - 1, c.y), kWhite) << c.what;
        }
        EXPECT_EQ(pixelAt(picture, c.x, c.y - 1), kWhite) << c.what;
    }

    // An odd height: (480 - 11) / 2 = 234.
    ScreenFile odd = textScreen();
    // Down, the half is dropped: 234.5 becomes 234, while the centring across rounds 269.5 up to
    // 270. The glyph's two rows take 234 and 235, so a drawn pixel in row 236 would mean the
    // position had been rounded up.
    odd.fonts[0].maxHeight = 11;
    const PuzzlePicture picture = drawText(odd, textRecord(kA, 100, 7, 2));
    EXPECT_EQ(pixelAt(picture, 100, 234), fontPixel(0, 0));
    EXPECT_EQ(pixelAt(picture, 100, 236), kWhite);
}

TEST(PuzzleText, FontPixelsOutsideTheBitmapAreNotRead)
{
    const ScreenFile screen = textScreen();
    // The glyph claims 20 x 6 pixels, of which 10 columns and 2 rows exist in the bitmap; that
    // leaves the 20 counted below.
    const PuzzlePicture picture = drawText(screen, textRecord(kEdge, 0, 100));
    // Columns 690-699 and rows 6-7 of the glyph lie in the bitmap.
    EXPECT_EQ(pixelAt(picture, 0, 100), fontPixel(690, 6));
    EXPECT_EQ(pixelAt(picture, 9, 101), fontPixel(699, 7));
    EXPECT_EQ(pixelAt(picture, 10, 100), kWhite);
    EXPECT_EQ(pixelAt(picture, 0, 102), kWhite);
    EXPECT_EQ(drawnPixels(picture), 20u);

    // A bitmap built by hand whose array is shorter than its size.
    ScreenFile shortArray = textScreen();
    shortArray.bitmaps[1].pixels.resize(kFontBitmapWidth + 1); // row 0 and one pixel of row 1
    // The three pixels of the first row and element 700, the first of the second row, are left of
    // the six.
    EXPECT_EQ(drawnPixels(drawText(shortArray, textRecord(kA, 0, 0))), 4u);
}

TEST(PuzzleText, TransparentFontPixelsAreSkippedAndTheOthersOverwrite)
{
    ScreenFile screen = textScreen();
    std::vector<std::uint32_t>& pixels = screen.bitmaps[1].pixels;
    // The pixel has a colour of its own, so only its alpha of 0 keeps the white background in
    // place.
    pixels[0] = rgba(9, 9, 9, 0);
    // Glyph pixels do not blend as sprites do: with alpha 1 the pixel replaces the background at
    // full strength, here as (0, 100, 50 * 128 / 255 = 25).
    pixels[1] = rgba(200, 100, 50, 1);
    const PuzzlePicture picture = drawText(screen, textRecord(kA, 0, 0, 0, 0, colour(0, 255, 64)));
    EXPECT_EQ(pixelAt(picture, 0, 0), kWhite) << "alpha 0";
    EXPECT_EQ(pixelAt(picture, 1, 0), rgba(0, 100, 25)) << "alpha 1 counts as opaque, modulated";
    EXPECT_EQ(drawnPixels(picture), 5u);
}

TEST(PuzzleText, ThePenIsRoundedHalfAwayFromZero)
{
    struct Case {
        const char* what;
        std::int32_t maxHeight;
        std::int32_t x;
        std::int32_t landsAt; // the W's first column
        std::int32_t firstColumn;
    };
    // At negative pens part of the W is cut off, and the column that lands at 0 shows the
    // rounding: -2.5 becomes -3 and shows column 20 + 3 = 23. Rounding toward zero would show 22
    // there, and 21 in the last case.
    const Case cases[] = {
        // A blank glyph of height 5 advances 1.5: the W is drawn at pens 11.5, -2.5 and -1.5.
        {"x 10 + 1.5", 5, 10, 12, 20},
        {"x -4 + 1.5", 5, -4, 0, 23},
        {"x -3 + 1.5", 5, -3, 0, 22},
    };
    for (const Case& c : cases) {
        ScreenFile screen = textScreen();
        screen.fonts[0].maxHeight = c.maxHeight;
        const PuzzlePicture picture = drawText(screen, textRecord(kSpaceW, c.x, 0));
        EXPECT_EQ(pixelAt(picture, c.landsAt, 0), fontPixel(c.firstColumn, 0)) << c.what;
        if (c.landsAt > 0) {
            EXPECT_EQ(pixelAt(picture, c.landsAt - 1, 0), kWhite) << c.what;
        }
    }
}

// Work counts one for each character handled and one for each glyph pixel inside the picture, so
// the total shows where the loop ended. Without the early stop all 1000 characters would be
// counted.
TEST(PuzzleText, ATextStopsOncePastTheRightEdge)
{
    ScreenFile screen = textScreen();
    screen.texts.push_back(std::string(1000, 'A'));
    const std::int32_t longText = static_cast<std::int32_t>(screen.texts.size()) - 1;
    PuzzlePicture picture = pictureFilledWith(kWhite);
    drawPuzzleText(picture, screen, textRecord(longText, 0, 0));
    // Pens 0, 3, ... 639 draw, the 215th (642) stops the text: 214 characters, 213 glyphs of 6
    // pixels and the last one's 2.
    EXPECT_EQ(picture.work, 214u + 213u * 6u + 2u);
    EXPECT_EQ(pixelAt(picture, 639, 1), fontPixel(0, 1));

    // Starts to the right of the picture, so the text ends before its first character is counted.
    // The fresh picture also drops the work of the previous draw.
    picture = pictureFilledWith(kWhite);
    drawPuzzleText(picture, screen, textRecord(longText, 700, 0));
    EXPECT_EQ(picture.work, 0u);
}

// ---- The work limit ---------------------------------------------------------------------------

TEST(PuzzleWorkLimit, AFrameDrawsSixtyFourPicturesAndNoMore)
{
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("white", kPuzzlePictureWidth, kPuzzlePictureHeight, kWhite));
    screen.bitmaps.push_back(solidBitmap("red", kPuzzlePictureWidth, kPuzzlePictureHeight, kRed));
    // With 63 white pictures the red sprite is the 64th and still fits. With 64 the limit is
    // already reached and red must not appear. Both frames report the full limit.
    for (const std::size_t whites : {63u, 64u}) {
        PuzzleScript host;
        host.sprites.assign(whites, sprite(0, 0, 0, 0));
        host.sprites.push_back(sprite(0, 0, 1, 1)); // last in the order
        PuzzlePicture picture;
        EXPECT_EQ(renderPuzzleScreen(host, screen, picture), kPuzzleFrameWorkLimit) << whites;
        EXPECT_EQ(countPixels(picture, whites == 63 ? kRed : kWhite), kPuzzlePixelCount) << whites;
    }
}

// A block at the host's limits: 32,767 full-picture sprites and quads (half of them at the ends of
// the 32-bit range), texts whose glyph spans -32,767 to 32,767 and whose text is 16 MiB long.
TEST(PuzzleWorkLimit, AHostileBlockDoesNoMoreThanTheLimit)
{
    constexpr std::int32_t kMost = 32767;
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("F", kPuzzlePictureWidth, kPuzzlePictureHeight, kWhite));
    ScreenFont font;
    font.name = "F";
    font.maxHeight = 2 * kMost;
    // The top equals the glyph's first row, so the glyph starts at the pen's row. It is 65,534
    // pixels wide and high, most of it outside both the bitmap and the picture.
    font.glyphs['x'] = glyph(-kMost, -kMost, kMost, kMost, -kMost);
    screen.fonts.push_back(font);
    font.name = "F";
    font.maxHeight = 0;
    font.glyphs['x'] = glyph(0, 0, 0, 0, 0); // blank, advancing 0: the pen never moves
    screen.fonts.push_back(font);
    screen.texts = {std::string(std::size_t{16} << 20, 'x')};

    struct Case {
        const char* what;
        bool sprites;
        bool quads;
        std::vector<PuzzleText> texts;
        // Whether the case must use up the whole limit, or only stay within it.
        bool allSpent;
    };
    // From the far left, each glyph moves the pen by 65,534, so after about 32,770 characters the
    // text is past the picture, and its row lies far below; it ends long before the limit. The
    // blank glyphs never move the pen, so those texts cannot end by leaving the picture.
    const Case cases[] = {
        {"sprites and quads", true, true, {}, true},
        {"quads", false, true, {}, true},
        {"a centred huge glyph", false, false, {textRecord(0, 0, 0, 3, 0)}, true},
        {"a huge glyph from the far left", false, false, {textRecord(0, kInt32Min, kInt32Max, 0, 0)}, false},
        {"many blank glyphs", false, false, std::vector<PuzzleText>(kMost, textRecord(0, 0, 0, 1, 1)), true},
    };
    for (const Case& c : cases) {
        // The block is written as a payload and loaded by the host, so these objects are ones the
        // host really accepts.
        kit::PuzzleWriter w;
        for (std::int32_t i = 0; c.sprites && i < kMost; ++i)
            w.sprite({0, 0, 0xFFFFFF, static_cast<std::int16_t>(i % 5), 0, static_cast<std::uint32_t>(i)});
        for (std::int32_t i = 0; c.quads && i < kMost; ++i) {
            if (i % 2 == 0)
                w.quad({{kInt32Min, kInt32Max, kInt32Max, kInt32Min},
                        {kInt32Min, kInt32Min, kInt32Max, kInt32Max},
                        {0xFF, 0xFF00, 0xFF0000, 0xFFFFFF},
                        0,
                        static_cast<std::uint32_t>(i)});
            else
                w.quad({{0, 640, 640, 0}, {0, 0, 480, 480}, {0xFF, 0xFF00, 0xFF0000, 0xFFFFFF}, 0, 0});
        }
        for (const PuzzleText& text : c.texts)
            w.text({text.flags, text.x, text.y, text.colour, static_cast<std::int16_t>(text.text),
                    static_cast<std::int16_t>(text.font)});
        // Gives the block an entry whose script is empty; the objects come from the tables alone.
        addEntry(w, 0, [](ScriptAssembler&) {});
        PuzzleScript host;
        // Stops the test if the block is refused, because the work measured afterwards would say
        // nothing about these objects.
        ASSERT_TRUE(host.load(w.payload())) << c.what;
        PuzzlePicture picture;
        const std::uint64_t work = renderPuzzleScreen(host, screen, picture);
        EXPECT_LE(work, kPuzzleFrameWorkLimit) << c.what;
        // Equality shows that the limit itself ended the frame, which staying at or below it would
        // not prove.
        if (c.allSpent) {
            EXPECT_EQ(work, kPuzzleFrameWorkLimit) << c.what;
        }
        EXPECT_EQ(picture.work, work) << c.what;
    }
}

TEST(PuzzleWorkLimit, DrawingStopsWhereTheWorkRunsOut)
{
    ScreenFile screen;
    screen.bitmaps.push_back(solidBitmap("white", 10, 10, kWhite));
    PuzzlePicture picture = pictureFilledWith(kBlack);
    picture.work = kPuzzleFrameWorkLimit - 25; // two rows and a half of the sprite
    blitPuzzleSprite(picture, screen.bitmaps[0], 0, 0, kPlainColour, 1);
    // The first two rows cost 10 each and leave 5, too few for a third. No part of that row is
    // drawn, and the rest counts as spent, so the work stands exactly at the limit.
    EXPECT_EQ(countPixels(picture, kWhite), 20u);
    EXPECT_EQ(picture.work, kPuzzleFrameWorkLimit);
    // Nothing more is drawn until the next frame.
    drawPuzzleTriangle(picture, square(0xFFFFFF), 0, 3, 1);
    // The triangle reaches below the two white rows, so any part of it that was drawn would raise
    // the count.
    EXPECT_EQ(countPixels(picture, kWhite), 20u);
}

} // namespace
} // namespace duskward::puzzletest
