/*
 * Builds small VRM pictures and PVR fonts in memory and checks the size, pixel order and colour
 * the readers give, and what they refuse. Expected pixels come from tagged words, whose value
 * names their stored place, or from the same texel function that filled the font, so a wrong
 * stride or texel order shows as a mismatch at a printed x and y. The folder readers are compared
 * with the byte readers on the same data. The refusal tables start from a filled image, so finding
 * it empty proves that the reader cleared it. The glyph test needs only a font's size.
 */
#include "data/picture.h"

#include "kit/gzip.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

std::string folderOf(const kit::TempFolder& folder)
{
    return folder.path().string();
}

// A picture whose word at stored (x, y) is 0x8000 | (y << 5) | x, so each pixel tells where it
// came from.
kit::VrmPicture taggedPicture(std::uint16_t stride, std::uint16_t rows, std::uint16_t width, std::uint16_t height)
{
    // The closing 0 is signatureAt, which puts the signature at the very start of the header. The
    // words are filled in below.
    kit::VrmPicture p{stride, rows, width, height, {}, 0};
    // Stored rows are `stride` words long, not `width`. Tags stay distinct only while x is below
    // 32, because y starts at bit 5, and y below 1024, because bit 15 is taken.
    for (std::uint16_t y = 0; y < rows; ++y) {
        for (std::uint16_t x = 0; x < stride; ++x)
            p.words.push_back(static_cast<std::uint16_t>(0x8000 | (y << 5) | x));
    }
    return p;
}

// Sends the tag through the conversion under test, so a comparison with it checks where a pixel
// came from and not its colour. The colours have fixed expected values in the bit 15 test.
std::uint32_t taggedPixel(std::uint32_t x, std::uint32_t y)
{
    return vrm1555ToRgba(static_cast<std::uint16_t>(0x8000 | (y << 5) | x));
}

TEST(VrmImage, StrideAndRowsLargerThanThePictureKeepTheTopLeft)
{
    // Seven words are stored per row but three are shown, so pixel (0, 1) is word 7 of the file
    // and index 3 of the image. A reader that stepped by the width would give the tag of (3, 0)
    // there.
    const auto file = kit::vrmFile(taggedPicture(7, 5, 3, 2));
    RgbaImage image;
    ASSERT_TRUE(readVrmBytes(file, image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.pixels.size(), 6u);
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(image.pixels[y * 3 + x], taggedPixel(x, y)) << x << "," << y;
    }
}

TEST(VrmImage, PixelsAreOpaqueWhateverBit15)
{
    // The first word has only bit 15 set and gives opaque black; the second has every bit but 15
    // set and gives opaque white. Alpha is therefore 0xFF in both cases and does not follow bit
    // 15.
    kit::VrmPicture p{2, 1, 2, 1, {0x8000, 0x7FFF}, 10};
    RgbaImage image;
    ASSERT_TRUE(readVrmBytes(kit::vrmFile(p), image));
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
}

TEST(VrmImage, SignatureAnywhereInTheHeader)
{
    struct Case {
        std::size_t at;
        bool read;
    };
    // The cases keep the signature clear of the size fields at 64-73.
    for (const Case c : {Case{0, true}, Case{40, true}, Case{56, true}, Case{88, true}, Case{89, false}, Case{96, false}}) {
        // The header is 96 bytes long. A start at 88 is still accepted and one at 89 is not, so
        // the whole signature, 8 bytes, has to end inside the header. At 96 it would lie among the
        // pixels.
        auto p = taggedPicture(2, 2, 2, 2);
        p.signatureAt = c.at;
        RgbaImage image;
        EXPECT_EQ(readVrmBytes(kit::vrmFile(p), image), c.read) << "signature at " << c.at;
    }
}

TEST(VrmImage, RefusesMalformedPictures)
{
    struct Case {
        const char* name;
        std::uint16_t stride, rows, width, height;
        int sizeChange; // bytes added to (or cut from) the well-formed file
    };
    // The 16 words written below fill a 4 x 4 picture exactly with 32 bytes, so a change of -32
    // leaves the bare header. The last case claims 65535 x 65535 words, or 8589672450 bytes, which
    // is more than 32 bits can hold, so the size check has to be done in a wider type.
    const Case cases[] = {
        {"width 0", 4, 4, 0, 4, 0},
        {"height 0", 4, 4, 4, 0, 0},
        {"stride below the width", 3, 4, 4, 4, 0},
        {"rows below the height", 4, 3, 4, 4, 0},
        {"pixels one byte short", 4, 4, 4, 4, -1},
        {"header only", 4, 4, 4, 4, -32},
        {"huge stride and rows without the bytes", 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::VrmPicture p{c.stride, c.rows, c.width, c.height, std::vector<std::uint16_t>(16, 0x1234), 0};
        auto file = kit::vrmFile(p);
        // The size goes through int so that a negative change can be added before the result
        // becomes unsigned again.
        file.resize(static_cast<std::size_t>(static_cast<int>(file.size()) + c.sizeChange));
        RgbaImage image{1, 1, {7}};
        EXPECT_FALSE(readVrmBytes(file, image));
        EXPECT_TRUE(image.empty());
    }
    RgbaImage image;
    // The control: the same 16 words with honest sizes are read, so the refusals above come from
    // the altered fields and sizes.
    EXPECT_TRUE(readVrmBytes(kit::vrmFile(kit::VrmPicture{4, 4, 4, 4, std::vector<std::uint16_t>(16, 0x1234), 0}), image));
    const auto good = kit::vrmFile(taggedPicture(1, 1, 1, 1));
    // The 1 x 1 picture has a single word after its header. The cuts leave nothing, a header one
    // byte short, a header without pixels, and half of that word.
    for (std::size_t n : {std::size_t{0}, std::size_t{95}, std::size_t{96}, good.size() - 1}) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(readVrmBytes(cut, image)) << n << " bytes";
    }
}

TEST(VrmImage, NameIsCleanedBeforeTheExtensionIsAdded)
{
    kit::TempFolder folder;
    const auto file = kit::vrmFile(taggedPicture(3, 2, 3, 2));
    folder.write("book/PAGE1.VRM", file);
    RgbaImage plain;
    ASSERT_TRUE(readVrmImage(folderOf(folder), "book/PAGE1", plain));
    // Leading slashes of either kind go, backslashes separate folders, and control characters are
    // dropped even in the middle of the name. This has to happen before ".VRM" is appended, or a
    // trailing carriage return would end up inside the file name.
    for (const std::string name : {"\\book\\PAGE1\r", "\\\\book\\PAGE1", "/book/PAGE1", "\tbook\\PA\nGE1\r\n"}) {
        RgbaImage image;
        ASSERT_TRUE(readVrmImage(folderOf(folder), name, image)) << name;
        EXPECT_EQ(image, plain);
    }
    RgbaImage image{1, 1, {7}};
    EXPECT_FALSE(readVrmImage(folderOf(folder), "book/PAGE2", image));
    EXPECT_TRUE(image.empty());
    // The extension is added even to a name that has one, so this looks for PAGE1.VRM.VRM.
    EXPECT_FALSE(readVrmImage(folderOf(folder), "book/PAGE1.VRM", image));
}

TEST(VrmImage, GzippedPictureReadsLikeThePlainOne)
{
    kit::TempFolder folder;
    const auto file = kit::vrmFile(taggedPicture(4, 3, 4, 3));
    // The packed file keeps the ordinary name, so the reader can tell it from a plain one only by
    // its content.
    folder.write("PIC.VRM", kit::gzip(file));
    RgbaImage packed;
    RgbaImage plain;
    ASSERT_TRUE(readVrmImage(folderOf(folder), "PIC", packed));
    ASSERT_TRUE(readVrmBytes(file, plain));
    EXPECT_EQ(packed, plain);
}

// Font: a texture of side `side` whose texel at (x, y) is `texel(x, y)`, stored twiddled.
template <typename Texel>
kit::PvrTexture fontTexture(std::uint16_t side, Texel texel)
{
    std::vector<std::uint16_t> rows;
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x)
            rows.push_back(texel(x, y));
    }
    // The two leading 1s are the pixel format and the texture kind that the font reader accepts;
    // the refusal test changes one of them at a time.
    return {1, 1, side, side, kit::twiddle(rows, side)};
}

TEST(FontTexture, NonZeroTexelsBecomeOpaqueWhite)
{
    // Texels are 0 in two ways, by the modulo 5 test and where x + y is a multiple of 4; the
    // others are 0x0101, 0x0202 or 0x0303. Bit 15 is never set, so white must depend on the word
    // being non-zero and not on an alpha bit.
    const auto texel = [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint16_t>((x * 7 + y * 3) % 5 == 0 ? 0 : 0x0101 * ((x + y) % 4));
    };
    const auto file = kit::pvrFile(fontTexture(16, texel));
    RgbaImage font;
    ASSERT_TRUE(readFontBytes(file, font));
    ASSERT_EQ(font.width, 16);
    ASSERT_EQ(font.height, 16);
    ASSERT_EQ(font.pixels.size(), 256u);
    for (std::uint32_t y = 0; y < 16; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x)
            EXPECT_EQ(font.pixels[y * 16 + x], texel(x, y) != 0 ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
}

TEST(FontTexture, RefusesWhatIsNotASquareTwiddledFont)
{
    const auto solid = [](std::uint32_t, std::uint32_t) { return std::uint16_t{1}; };
    struct Case {
        const char* name;
        kit::PvrTexture texture;
        int sizeChange;
    };
    // The variants start from a font that is well formed at 16 x 16 and spoil one property. The
    // one with height 8 still carries 256 texels, so it is not short of data.
    auto withFormat = fontTexture(16, solid);
    withFormat.pixelFormat = 2;
    auto withKind = fontTexture(16, solid);
    withKind.kind = 3;
    auto notSquare = fontTexture(16, solid);
    notSquare.height = 8;
    auto tooWide = fontTexture(16, solid);
    tooWide.width = tooWide.height = 1025;
    const Case cases[] = {
        {"a 4 x 4 font has no whole cell", fontTexture(4, solid), 0},
        {"a 7 x 7 font has no whole cell", {1, 1, 7, 7, std::vector<std::uint16_t>(49, 1)}, 0},
        {"side 0", {1, 1, 0, 0, {}}, 0},
        {"pixel format 2", withFormat, 0},
        {"texture kind 3", withKind, 0},
        {"width and height differ", notSquare, 0},
        {"side above 1024", tooWide, 0},
        {"texels one byte short", fontTexture(16, solid), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = kit::pvrFile(c.texture);
        file.resize(static_cast<std::size_t>(static_cast<int>(file.size()) + c.sizeChange));
        RgbaImage font{1, 1, {7}};
        EXPECT_FALSE(readFontBytes(file, font));
        EXPECT_TRUE(font.empty());
    }
    // Side 8 is exactly one glyph cell and is the smallest font accepted here. Changing its first
    // byte is then enough to have it refused.
    auto file = kit::pvrFile(fontTexture(8, solid));
    RgbaImage font;
    EXPECT_TRUE(readFontBytes(file, font));
    file[0] = 'p';
    EXPECT_FALSE(readFontBytes(file, font));
    const std::vector<std::uint8_t> header(file.begin(), file.begin() + 15);
    EXPECT_FALSE(readFontBytes(header, font));
}

TEST(FontTexture, SideNotAPowerOfTwoReadsTexelsPastTheDataAsZero)
{
    // A 12 x 12 font holds 144 texels, but its twiddled indices reach twiddle(11, 11) = 207.
    kit::PvrTexture texture{1, 1, 12, 12, std::vector<std::uint16_t>(144, 0xFFFF)};
    auto file = kit::pvrFile(texture);
    // These 200 bytes are 100 more texels and would cover indices 144 to 243, past the highest one
    // used, 207. If the reader took them, the whole font would turn white.
    file.insert(file.end(), 200, 0xFF); // bytes after the texels must not be taken
    RgbaImage font;
    ASSERT_TRUE(readFontBytes(file, font));
    int white = 0;
    for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 12; ++x) {
            // The twiddled index interleaves the bits of x and y, and 16 is the power of two that
            // encloses 12. Pixel (7, 7) has index 63 and is white; (8, 8) has index 192, past the
            // 144 texels, and is 0.
            const bool inside = kit::twiddledPlace(x, y, 16) < 144;
            EXPECT_EQ(font.pixels[y * 12 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
            white += inside ? 1 : 0;
        }
    }
    // Makes sure that both kinds of pixel occurred, so the loop cannot pass on a font of one
    // colour.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, 144);
}

TEST(FontTexture, ReadFromTheDataFolder)
{
    kit::TempFolder folder;
    const auto file = kit::pvrFile(fontTexture(32, [](std::uint32_t x, std::uint32_t) { return std::uint16_t(x & 1); }));
    RgbaImage font;
    EXPECT_FALSE(readFontTexture(folderOf(folder), font));
    folder.write("font8.pvr", file);
    ASSERT_TRUE(readFontTexture(folderOf(folder), font));
    RgbaImage fromBytes;
    ASSERT_TRUE(readFontBytes(file, fromBytes));
    EXPECT_EQ(font, fromBytes);
    EXPECT_EQ(font.pixels[0], 0u);
    EXPECT_EQ(font.pixels[1], 0xFFFFFFFFu);
}

TEST(FontGlyphRect, CellsOfCharacters)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        char character;
        bool found;
        float left, top, right, bottom;
    };
    // Cells are 8 pixels square and numbered by character code, width / 8 to a row. On 128 x 128,
    // 'A' (65) is row 65 / 16 = 4 and column 65 % 16 = 1, so left is 8 / 128 = 0.0625 and top is
    // 32 / 128 = 0.25. Rows below the font are not clamped, which is why the 8 x 8 case gives a
    // top of 65. A side under 8 holds no whole cell and is refused.
    const Case cases[] = {
        {"A on 128 x 128: row 4, column 1", 128, 128, 'A', true, 0.0625f, 0.25f, 0.125f, 0.3125f},
        {"space: row 2, column 0", 128, 128, ' ', true, 0.0f, 0.125f, 0.0625f, 0.1875f},
        {"127: row 7, column 15", 128, 128, '\x7F', true, 0.9375f, 0.4375f, 1.0f, 0.5f},
        {"A on 256 x 128: row 2, column 1", 256, 128, 'A', true, 0.03125f, 0.125f, 0.0625f, 0.1875f},
        {"A on an 8 x 8 font: row 65 of one cell", 8, 8, 'A', true, 0.0f, 65.0f, 1.0f, 66.0f},
        {"31 has no glyph", 128, 128, '\x1F', false, 0, 0, 0, 0},
        {"0 has no glyph", 128, 128, '\0', false, 0, 0, 0, 0},
        {"128 is negative as a signed byte", 128, 128, '\x80', false, 0, 0, 0, 0},
        {"255 is negative as a signed byte", 128, 128, '\xFF', false, 0, 0, 0, 0},
        {"no width", 0, 128, 'A', false, 0, 0, 0, 0},
        {"a 4 x 4 font would divide by zero", 4, 4, 'A', false, 0, 0, 0, 0},
        {"7 pixels wide", 7, 128, 'A', false, 0, 0, 0, 0},
        {"7 pixels high", 128, 7, 'A', false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage font{c.width, c.height, std::vector<std::uint32_t>(std::size_t(c.width) * std::size_t(c.height))};
        // No expected coordinate is negative, so -1 still standing after a refusal shows that the
        // outputs were not written.
        float left = -1, top = -1, right = -1, bottom = -1;
        ASSERT_EQ(fontGlyphRect(font, c.character, left, top, right, bottom), c.found);
        if (c.found) {
            EXPECT_FLOAT_EQ(left, c.left);
            EXPECT_FLOAT_EQ(top, c.top);
            EXPECT_FLOAT_EQ(right, c.right);
            EXPECT_FLOAT_EQ(bottom, c.bottom);
        } else {
            EXPECT_EQ(left, -1);
            EXPECT_EQ(top, -1);
            EXPECT_EQ(right, -1);
            EXPECT_EQ(bottom, -1);
        }
    }
}

} // namespace
} // namespace duskward
