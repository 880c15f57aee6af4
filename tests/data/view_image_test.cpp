/*
 * Builds picture files in memory or in a temporary game folder, reads them back and compares
 * sides, pixel indices, palette and mask with what went in. An accepted file is exactly width x
 * height + 2116 bytes long: 60 bytes of header, the pixels in twiddled order, then the palette and
 * the trailer. Pictures made from a rule are in row order and are twiddled by the kit when
 * written, so the reader has to undo that; tests that need control of the raw bytes store them as
 * they are. A refused file must leave the caller's record unchanged.
 */
#include "data/view_image.h"

#include "common/files.h"
#include "kit/corruption.h"
#include "kit/gzip.h"
#include "kit/temp_folder.h"
#include "kit/view_image_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

using Palette = std::array<std::array<std::uint8_t, 3>, 256>;
using PixelRule = std::function<std::uint8_t(std::uint32_t row, std::uint32_t column)>;

// Every palette entry different: blue = k, green = 255 - k, red = k ^ 0x5A.
Palette distinctPalette()
{
    Palette p{};
    for (std::size_t k = 0; k < 256; ++k)
        p[k] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(k ^ 0x5A)};
    return p;
}

// Gives the colour the reader should produce: alpha 255 on top, then blue, green and red in the
// lowest byte. Index 1 has blue 1, green 254 and red 0x5B, which makes 0xFF01FE5B.
std::uint32_t expectedColour(std::uint8_t index)
{
    const auto p = distinctPalette()[index];
    return 0xFF000000u | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

kit::ViewPicture picture(std::uint16_t width, std::uint16_t height, const PixelRule& rule)
{
    kit::ViewPicture p;
    p.width = width;
    p.height = height;
    // Widening one side first makes the product a std::size_t; two 16-bit sides would otherwise be
    // multiplied as int, which 65535 x 65535 overflows.
    p.pixels.resize(std::size_t{width} * height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c)
            p.pixels[std::size_t{r} * width + c] = rule(r, c);
    p.palette = distinctPalette();
    return p;
}

// For files that must be accepted. A refusal is recorded as a failure but still returns the
// untouched, empty record, so callers check the size before they index into it or compare pixels.
ViewImage read(const std::vector<std::uint8_t>& file)
{
    ViewImage image;
    EXPECT_TRUE(readViewImageBytes(file, image));
    return image;
}

// Checks the kit's own helper against positions worked out by hand, so that a mistake in it is not
// taken for one in the reader.
TEST(ViewImageTwiddle, ReferencePositionsFollowTheBitOrder)
{
    // Index 1 is row 1, index 2 is column 1; the longer side's high bits go above.
    EXPECT_EQ(kit::twiddledPosition(1, 0, 4, 4), 1u);
    EXPECT_EQ(kit::twiddledPosition(0, 1, 4, 4), 2u);
    EXPECT_EQ(kit::twiddledPosition(3, 3, 4, 4), 15u);
    // Row bits take the even places and column bits the odd ones: row 2 gives 4 and column 1 gives
    // 2, together 6.
    EXPECT_EQ(kit::twiddledPosition(2, 1, 4, 4), 6u);
    // The shorter side has only two bits, so interleaving ends after four bits and the column's
    // third bit lands directly above them, at 16.
    EXPECT_EQ(kit::twiddledPosition(0, 4, 16, 4), 16u);
    EXPECT_EQ(kit::twiddledPosition(0, 8, 16, 4), 32u);
    EXPECT_EQ(kit::twiddledPosition(4, 0, 4, 16), 16u);
    EXPECT_EQ(kit::twiddledPosition(1, 2, 4, 16), 9u);
}

struct SideCase {
    std::uint16_t width;
    std::uint16_t height;
};

void PrintTo(const SideCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height;
}

class ViewImageUntwiddle : public ::testing::TestWithParam<SideCase> {};

// Three pictures whose pixels spell the low byte of their row, the low byte of their column,
// and the high bits of both: together they pin every pixel to its own place.
TEST_P(ViewImageUntwiddle, EveryPixelLandsInItsRowAndColumn)
{
    const auto [width, height] = GetParam();
    // The last rule packs row >> 8 into the low four bits and column >> 8 into the high four: row
    // 3000, column 700 gives 11 + 2 * 16 = 43. Four bits each are enough for sides up to 4096; a
    // longer side would make the two parts overlap or lose bits.
    const std::vector<PixelRule> rules = {
        [](std::uint32_t r, std::uint32_t) { return static_cast<std::uint8_t>(r); },
        [](std::uint32_t, std::uint32_t c) { return static_cast<std::uint8_t>(c); },
        [](std::uint32_t r, std::uint32_t c) { return static_cast<std::uint8_t>((r >> 8) | (c >> 8) << 4); },
    };
    for (std::size_t k = 0; k < rules.size(); ++k) {
        const auto source = picture(width, height, rules[k]);
        const ViewImage image = read(kit::viewImageFile(source));
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.indices.size(), source.pixels.size());
        // Counting gives one message for each rule, where a check on every pixel could print
        // millions.
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < source.pixels.size(); ++i)
            wrong += image.indices[i] != source.pixels[i];
        EXPECT_EQ(wrong, 0u) << "rule " << k;
    }
}

// Wide, tall and square pictures, because the longer side decides whose bits go above the
// interleaved ones.
INSTANTIATE_TEST_SUITE_P(PowerOfTwoSides, ViewImageUntwiddle,
                         ::testing::Values(SideCase{1024, 512}, SideCase{1024, 2048}, SideCase{1024, 1024},
                                           SideCase{2048, 512}, SideCase{1024, 4096}),
                         [](const ::testing::TestParamInfo<SideCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and needs them to be unique, hence the plain "x" between the
                             // sides.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

struct HeaderCase {
    // Becomes part of the test's name, so it may hold only letters and digits here.
    const char* name;
    std::string magic;
    std::uint16_t width;
    std::uint16_t height;
    std::int64_t lengthChange; // bytes added to (or, negative, cut from) the well-formed file
    bool accepted;
};

void PrintTo(const HeaderCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewImageHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ViewImageHeader, AcceptsOnlyWellFormedPictures)
{
    const auto& c = GetParam();
    const std::vector<std::uint8_t> stored(std::size_t{c.width} * c.height, 7);
    auto file = kit::viewImageFileStored(c.magic, c.width, c.height, stored, distinctPalette());
    // Growing appends zero bytes and cutting drops the end. A change of 0 takes the second branch
    // and leaves the length as it is.
    if (c.lengthChange > 0)
        file.resize(file.size() + static_cast<std::size_t>(c.lengthChange), 0);
    else
        file.resize(file.size() - static_cast<std::size_t>(-c.lengthChange));
    ViewImage image;
    EXPECT_EQ(readViewImageBytes(file, image), c.accepted);
    if (c.accepted) {
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.indices.size(), stored.size());
    }
}

// Both magics are matched with their letter case, and the length must fit exactly. The narrower,
// lower and empty pictures have files that agree with their sides, so it is the 640 x 480 minimum
// that refuses them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewImageHeader,
    ::testing::Values(HeaderCase{"Lmvr1024x512", "LMVR", 1024, 512, 0, true},
                      HeaderCase{"Vram1024x512", "VRAM", 1024, 512, 0, true},
                      HeaderCase{"Smallest640x480", "LMVR", 640, 480, 0, true},
                      HeaderCase{"OtherMagic", "VRAX", 1024, 512, 0, false},
                      HeaderCase{"LowerCaseMagic", "lmvr", 1024, 512, 0, false},
                      HeaderCase{"OneByteLonger", "LMVR", 1024, 512, 1, false},
                      HeaderCase{"OneByteShorter", "LMVR", 1024, 512, -1, false},
                      HeaderCase{"FourBytesLonger", "LMVR", 640, 480, 4, false},
                      HeaderCase{"Narrower", "LMVR", 639, 480, 0, false},
                      HeaderCase{"Lower", "LMVR", 640, 479, 0, false},
                      HeaderCase{"EmptyPicture", "LMVR", 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ViewImageHeader, ShortFilesAreRejected)
{
    const auto whole = kit::viewImageFileStored("LMVR", 640, 480, std::vector<std::uint8_t>(640 * 480), distinctPalette());
    // 59 and 60 lie on either side of the header's end. 2116 is the length of everything but the
    // pixels, far from the 309316 bytes that a 640 x 480 picture needs.
    for (const std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{59}, std::size_t{60}, std::size_t{2116}}) {
        const std::vector<std::uint8_t> file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ViewImage image;
        EXPECT_FALSE(readViewImageBytes(file, image)) << length;
    }
}

TEST(ViewImageHeader, HugeSidesWithAShortFileAreRejected)
{
    // The header claims 4294836225 pixels, more than a signed 32-bit product can hold, while the
    // file carries none. A size check done in int could overflow here.
    const auto file = kit::viewImageFileStored("LMVR", 0xFFFF, 0xFFFF, {}, distinctPalette());
    ViewImage image;
    EXPECT_FALSE(readViewImageBytes(file, image));
}

TEST(ViewImageHeader, FailureLeavesTheRecordAlone)
{
    ViewImage image;
    image.width = 3;
    image.indices = {1, 2, 3};
    // The record starts with values no file would give, so clearing it or filling it in part
    // before the refusal shows up in the comparison.
    const ViewImage before = image;
    const std::vector<std::uint8_t> file{'L', 'M', 'V', 'R'};
    EXPECT_FALSE(readViewImageBytes(file, image));
    EXPECT_EQ(image, before);
}

TEST(ViewImagePalette, EntryBytesAreBlueGreenRed)
{
    Palette palette{};
    // In the order blue, green, red this entry must become 0xFF102030; a swap of red and blue
    // would give 0xFF302010.
    palette[5] = {16, 32, 48};
    auto source = picture(1024, 512, [](std::uint32_t, std::uint32_t) { return std::uint8_t{5}; });
    source.palette = palette;
    const ViewImage image = read(kit::viewImageFile(source));
    const std::uint32_t colour = image.palette[5];
    EXPECT_EQ(colour & 0xFF, 48u);         // red
    EXPECT_EQ((colour >> 8) & 0xFF, 32u);  // green
    EXPECT_EQ((colour >> 16) & 0xFF, 16u); // blue
    EXPECT_EQ(colour >> 24, 255u);         // alpha
    // An entry of zeros still comes out as opaque black.
    EXPECT_EQ(image.palette[0], 0xFF000000u);
    for (const std::uint32_t c : image.palette)
        EXPECT_EQ(c >> 24, 255u);
}

TEST(ViewImagePalette, EveryEntryKeepsItsPlace)
{
    // The pixels do not matter here. Since all 256 entries differ, one that is moved or repeated
    // cannot pass.
    const ViewImage image = read(kit::viewImageFile(picture(1024, 512, [](auto, auto) { return std::uint8_t{0}; })));
    for (std::size_t k = 0; k < 256; ++k)
        EXPECT_EQ(image.palette[k], expectedColour(static_cast<std::uint8_t>(k))) << k;
}

TEST(ViewMask, BitSevenOfTheIndexClearsTheMask)
{
    struct Case {
        std::uint8_t index;
        std::uint8_t mask;
    };
    const Case cases[] = {{0, 255}, {1, 255}, {127, 255}, {128, 0}, {129, 0}, {255, 0}};
    ViewImage image;
    // The record is filled by hand, so it can be smaller than the reader's minimum. Width times
    // height has to match the number of cases.
    image.width = 6;
    image.height = 1;
    for (const auto& c : cases)
        image.indices.push_back(c.index);
    const auto mask = viewMaskBytes(image);
    ASSERT_EQ(mask.size(), std::size(cases));
    for (std::size_t i = 0; i < mask.size(); ++i)
        EXPECT_EQ(mask[i], cases[i].mask) << "index " << int(cases[i].index);
}

TEST(ViewMask, OneBytePerPixelOfTheWholePicture)
{
    // Row plus column wraps at 256, so indices on both sides of 128 occur all over the picture.
    const ViewImage image =
        read(kit::viewImageFile(picture(1024, 512, [](std::uint32_t r, std::uint32_t c) { return std::uint8_t(r + c); })));
    const auto mask = viewMaskBytes(image);
    ASSERT_EQ(mask.size(), 1024u * 512u);
    for (std::size_t i = 0; i < mask.size(); ++i)
        ASSERT_EQ(mask[i], image.indices[i] < 128 ? 255 : 0) << i;
}

// Sides that are not powers of two: the stepping tables name bytes past the stored indices
// (an 800 x 2048 picture's reach past the end of its file). Every stored byte is non-zero, so a
// zero pixel can only be one of those, read as 0.
struct OddSideCase {
    std::uint16_t width;
    std::uint16_t height;
    bool reachesPast; // false: every index lies inside the stored bytes
};

void PrintTo(const OddSideCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height;
}

class ViewImageOddSides : public ::testing::TestWithParam<OddSideCase> {};

TEST_P(ViewImageOddSides, IndicesPastTheStoredBytesReadAsZero)
{
    const auto c = GetParam();
    std::vector<std::uint8_t> stored(std::size_t{c.width} * c.height);
    // Runs from 1 to 255 and starts again: i = 254 stores 255 and i = 255 stores 1. A plain cast
    // of i would store zeros, which the test could not tell from bytes read past the end.
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<std::uint8_t>(i % 255 + 1);
    ViewImage image;
    ASSERT_TRUE(readViewImageBytes(kit::viewImageFileStored("LMVR", c.width, c.height, stored, distinctPalette()), image));
    ASSERT_EQ(image.indices.size(), stored.size());
    // Row 0, column 0 maps to position 0 whatever the sides are.
    EXPECT_EQ(image.indices[0], stored[0]);
    std::size_t zeros = 0;
    for (const auto v : image.indices)
        zeros += v == 0;
    if (c.reachesPast)
        EXPECT_GT(zeros, 0u);
    else
        EXPECT_EQ(zeros, 0u);
}

// Under the sanitizers these read nothing outside the file, wherever their indices point.
TEST(ViewImageOddSides, OtherOddSidesReadWithinTheFile)
{
    // Only the first pair names its type, and the element type of the list is deduced from it. The
    // sides include the smallest picture allowed, odd numbers and both wide and tall shapes.
    for (const auto& [width, height] : {std::pair<std::uint16_t, std::uint16_t>{2048, 800}, {640, 480}, {641, 2000},
                                       {3000, 481}, {1000, 1000}}) {
        const std::vector<std::uint8_t> stored(std::size_t{width} * height, 9);
        ViewImage image;
        ASSERT_TRUE(readViewImageBytes(kit::viewImageFileStored("VRAM", width, height, stored, distinctPalette()), image));
        EXPECT_EQ(image.indices.size(), stored.size());
        // Which pixels are 0 is left open. A value other than 9 or 0 would have come from outside
        // the stored pixels, such as the palette.
        for (const auto v : image.indices)
            ASSERT_TRUE(v == 9 || v == 0);
    }
}

// The two pictures with power-of-two sides are the control: their indices are a plain reordering,
// so no stored byte may be missed and no zero may appear.
INSTANTIATE_TEST_SUITE_P(Cases, ViewImageOddSides,
                         ::testing::Values(OddSideCase{800, 2048, true}, OddSideCase{1024, 512, false},
                                           OddSideCase{1024, 2048, false}),
                         [](const ::testing::TestParamInfo<OddSideCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The files of a level folder.
class ViewImageFiles : public ::testing::Test {
protected:
    std::string folder() const { return pathToUtf8(game.path()); }
    // Every pixel gets the same value, so a single pixel read back tells which file was opened.
    void writePicture(const std::string& name, std::uint8_t fill)
    {
        game.write("levels/3/" + name,
                   kit::viewImageFile(picture(1024, 512, [fill](auto, auto) { return fill; })));
    }
    // GoogleTest makes a new fixture for each test, so no test sees the pictures of another.
    kit::TempGameFolder game;
};

TEST_F(ViewImageFiles, EachVariantReadsItsOwnLetter)
{
    writePicture("view_07D", 1);
    writePicture("view_07B", 2);
    writePicture("view_07S", 3);
    // Variants 0, 1 and 2 stand for the letters D, B and S in that order, and the fill values
    // follow it, so variant + 1 is the pixel to expect.
    for (std::int32_t variant = 0; variant < 3; ++variant) {
        ViewImage image;
        ASSERT_TRUE(readViewImage(folder(), 3, 7, variant, image)) << variant;
        EXPECT_EQ(image.indices.front(), variant + 1);
        EXPECT_EQ(image.indices.back(), variant + 1);
    }
}

TEST_F(ViewImageFiles, OtherVariantsAndMissingFilesFail)
{
    writePicture("view_07D", 1);
    ViewImage image;
    EXPECT_FALSE(readViewImage(folder(), 3, 7, 3, image));
    EXPECT_FALSE(readViewImage(folder(), 3, 7, -1, image));
    // Only the D picture exists, so this also shows that a missing variant does not fall back to
    // the base one.
    EXPECT_FALSE(readViewImage(folder(), 3, 7, kViewVariantLightsOn, image));
    EXPECT_FALSE(readViewImage(folder(), 3, 8, kViewVariantBase, image));
    EXPECT_FALSE(readViewImage(folder(), 4, 7, kViewVariantBase, image));
    // One record goes through all five refusals and must still equal a new one. The RGBA reader is
    // held to the same promise with a list that already has contents.
    EXPECT_EQ(image, ViewImage{});
    std::vector<std::uint32_t> rgba{1, 2};
    EXPECT_FALSE(readViewImageRgba(folder(), 3, 7, 5, rgba));
    EXPECT_EQ(rgba, (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(ViewImageFiles, NamesInOtherLetterCaseAndGzippedCopiesRead)
{
    writePicture("view_02d", 4);
    // The name has no gzip ending, so compression has to be noticed from the contents.
    game.write("levels/3/VIEW_02S", kit::gzip(kit::viewImageFile(picture(1024, 512, [](auto, auto) { return std::uint8_t{5}; }))));
    ViewImage image;
    ASSERT_TRUE(readViewImage(folder(), 3, 2, kViewVariantBase, image));
    EXPECT_EQ(image.indices[100], 4);
    ASSERT_TRUE(readViewImage(folder(), 3, 2, kViewVariantFlashlight, image));
    EXPECT_EQ(image.indices[100], 5);
}

TEST_F(ViewImageFiles, ViewNumbersTakeTwoDigitsAtLeast)
{
    // View 0 is padded to "00", while 100 keeps its three digits and is not cut to two.
    writePicture("view_00D", 1);
    writePicture("view_12D", 2);
    writePicture("view_100D", 3);
    ViewImage image;
    ASSERT_TRUE(readViewImage(folder(), 3, 0, 0, image));
    EXPECT_EQ(image.indices[0], 1);
    ASSERT_TRUE(readViewImage(folder(), 3, 12, 0, image));
    EXPECT_EQ(image.indices[0], 2);
    ASSERT_TRUE(readViewImage(folder(), 3, 100, 0, image));
    EXPECT_EQ(image.indices[0], 3);
}

TEST_F(ViewImageFiles, RgbaIsTheTopLeftViewInPaletteColours)
{
    // The term c >> 8 tells apart columns 256 apart, where c * 7 alone repeats. Stepping through
    // the source by 640 instead of 1024 would also show: row 1, column 0 should be 3, but the
    // pixel 640 places in is 130.
    const auto rule = [](std::uint32_t r, std::uint32_t c) { return static_cast<std::uint8_t>(r * 3 + c * 7 + (c >> 8)); };
    game.write("levels/3/view_01S", kit::viewImageFile(picture(1024, 512, rule)));
    std::vector<std::uint32_t> rgba;
    ASSERT_TRUE(readViewImageRgba(folder(), 3, 1, kViewVariantFlashlight, rgba));
    ASSERT_EQ(rgba.size(), 640u * 480u);
    std::size_t wrong = 0;
    for (std::uint32_t r = 0; r < 480; ++r)
        for (std::uint32_t c = 0; c < 640; ++c)
            wrong += rgba[r * 640 + c] != expectedColour(rule(r, c));
    EXPECT_EQ(wrong, 0u);
}

// Damaged pictures: every prefix (sampled: the picture is large) and copies with hostile words
// in the header, at the start of the palette and in the trailer must be refused or read into a
// picture that keeps the reader's promises.
TEST(ViewImageRobustness, PrefixesAndOverwrittenWords)
{
    const auto file = kit::viewImageFile(
        picture(1024, 512, [](std::uint32_t r, std::uint32_t c) { return static_cast<std::uint8_t>(r ^ c); }));
    std::size_t accepted = 0;
    // A refusal is a valid outcome and ends the check. An accepted copy must keep the size, length
    // and alpha rules and give an equal record on a second read, which a value left unset could
    // break.
    const kit::CorruptionCheck check = [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        ViewImage image;
        if (!readViewImageBytes(bytes, image))
            return;
        ++accepted;
        EXPECT_GE(image.width, 640) << what;
        EXPECT_GE(image.height, 480) << what;
        EXPECT_EQ(image.indices.size(), std::size_t(image.width) * std::size_t(image.height)) << what;
        EXPECT_EQ(bytes.size(), image.indices.size() + 2116) << what;
        for (const std::uint32_t c : image.palette)
            ASSERT_EQ(c >> 24, 255u) << what;
        ViewImage again;
        EXPECT_TRUE(readViewImageBytes(bytes, again)) << what;
        EXPECT_EQ(again, image) << what;
    };
    kit::forEachPrefixSampled(file, 2200, 2200, 4093, check);
    // Has to come before the overwriting passes, because they add to the same counter.
    EXPECT_EQ(accepted, 0u) << "a prefix was accepted";
    // The palette starts right after the header and the pixels: byte 524348, which is word 131087.
    // The 15 words overwritten first are the 60-byte header.
    const std::size_t paletteWord = (60 + 1024 * 512) / 4;
    kit::forEachOverwrittenWord(file, 15, check);
    kit::forEachOverwrittenWord(file, 8, check, paletteWord);
    // Starts four words before the end of the file, so this pass covers the last 16 bytes.
    kit::forEachOverwrittenWord(file, 4, check, file.size() / 4 - 4);
    // Hostile words in the header break the magic or the sides; elsewhere the picture still reads.
    EXPECT_GT(accepted, 0u);
}

} // namespace
} // namespace duskward
