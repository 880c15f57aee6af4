// Picture files: decoding within the limits, alpha forced opaque, grey and colour conversions,
// resizing, and PNG files written whole or not at all.
#include "render/image_files.h"

#include "common/files.h"
#include "common/picture_decoding.h"
#include "kit/png_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace duskward {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// Red is the lowest byte, the order in which the loaders return pixels: rgba(1, 2, 3, 255) is
// 0xFF030201.
constexpr std::uint32_t rgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return a << 24 | b << 16 | g << 8 | r;
}

// GoogleTest builds a new fixture for each test, so each one works in its own temporary folder and
// file names may repeat between tests. Paths are handed out as UTF-8 strings, the form the loaders
// and savers are given.
class ImageFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Bytes& bytes) const
    {
        return pathToUtf8(folder.write(name, bytes));
    }
    // Names a file without creating it, for outputs and for files that must be missing.
    std::string path(const std::string& name) const { return pathToUtf8(folder.path() / name); }

    kit::TempFolder folder;
};

// A 4 x 2 RGBA picture with every kind of alpha, transparent pixels among them.
Pixels mixedAlphaPixels()
{
    return {rgba(255, 0, 0, 0),   rgba(0, 255, 0, 255), rgba(0, 0, 255, 128), rgba(10, 20, 30, 1),
            rgba(200, 100, 50, 0), rgba(1, 2, 3, 255),  rgba(90, 90, 90, 77), rgba(255, 255, 255, 0)};
}

// The channel count that a picture file's header states; -1 when it cannot be read.
int channelsInFile(const std::string& file)
{
    Bytes bytes;
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header is read from the file itself because the loaders convert what they read: a pixel
    // vector from loadImageRgba cannot tell whether the file held one, three or four channels.
    if (!readFileBytes(file, bytes) || !readPictureHeader(bytes, width, height, channels))
        return -1;
    return channels;
}

TEST_F(ImageFiles, AnEmptyFileIsUnreadableByBothLoaders)
{
    const std::string empty = write("empty.png", {});
    // Starting values other than 0 show that a failed load resets the size, while the caller's
    // pixel vector keeps its old content.
    std::int32_t width = 7;
    std::int32_t height = 7;
    Pixels pixels{1, 2};
    EXPECT_FALSE(loadImageRgba(empty, width, height, pixels));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(pixels, (Pixels{1, 2}));
    Bytes grey{9};
    // The size is set again because the first loader has just zeroed it, which would hide a second
    // loader that leaves it alone.
    width = height = 7;
    EXPECT_FALSE(loadImageGrey(empty, width, height, grey));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(grey, Bytes{9});
}

TEST_F(ImageFiles, LoadedPicturesAreOpaqueWhateverTheirAlpha)
{
    const Pixels source = mixedAlphaPixels();
    std::int32_t width = 0;
    std::int32_t height = 0;
    Pixels pixels;
    ASSERT_TRUE(loadImageRgba(write("alpha.png", kit::pngFile(4, 2, source)), width, height, pixels));
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 2);
    ASSERT_EQ(pixels.size(), source.size());
    // The colour under a zero alpha must survive too: the first pixel, red with alpha 0, comes
    // back as 0xFF0000FF. A loader that blended or premultiplied would return black there.
    for (std::size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(pixels[i], source[i] | 0xFF000000u) << i;

    // Grey with alpha: grey in red, green and blue, alpha FF.
    const Bytes greyAlpha{10, 0, 200, 50, 255, 255, 0, 128};
    ASSERT_TRUE(loadImageRgba(write("ga.png", kit::pictureFile(kit::PictureFormat::Png, 2, 2, 2, greyAlpha)), width,
                              height, pixels));
    EXPECT_EQ(pixels, (Pixels{rgba(10, 10, 10, 255), rgba(200, 200, 200, 255), rgba(255, 255, 255, 255),
                              rgba(0, 0, 0, 255)}));
}

TEST_F(ImageFiles, AGreyPictureLoadsAsGreyRgb)
{
    const Bytes grey{0, 64, 128, 255, 7, 99};
    std::int32_t width = 0;
    std::int32_t height = 0;
    Pixels pixels;
    // The picture is stored with one channel, so the loader has to spread each grey over red,
    // green and blue. Width 3 and height 2 differ, which would show the two swapped.
    ASSERT_TRUE(loadImageRgba(write("grey.png", kit::pictureFile(kit::PictureFormat::Png, 3, 2, 1, grey)), width,
                              height, pixels));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    Pixels expected;
    for (const std::uint8_t g : grey)
        expected.push_back(rgba(g, g, g, 255));
    EXPECT_EQ(pixels, expected);
}

TEST_F(ImageFiles, AColourPictureLoadsGreyAsAMask)
{
    // Pure colours and greys: the decoder's grey of a colour lies between its channels.
    const Pixels colour{rgba(255, 255, 255, 255), rgba(0, 0, 0, 255), rgba(255, 0, 0, 255), rgba(0, 255, 0, 255),
                        rgba(0, 0, 255, 255), rgba(100, 100, 100, 0)};
    std::int32_t width = 0;
    std::int32_t height = 0;
    Bytes grey;
    ASSERT_TRUE(loadImageGrey(write("mask.png", kit::pngFile(3, 2, colour)), width, height, grey));
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    ASSERT_EQ(grey.size(), 6u);
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[1], 0);
    // The order of the weights is checked and not their values, so the decoder may round its greys
    // as it likes. White, black and the grey of 100 must come out exact, and the last one also
    // shows that an alpha of 0 does not darken the mask.
    EXPECT_GT(grey[3], grey[2]) << "green weighs most";
    EXPECT_GT(grey[2], grey[4]) << "blue least";
    EXPECT_GT(grey[4], 0);
    EXPECT_EQ(grey[5], 100);
}

TEST_F(ImageFiles, EveryFormatIsToldByItsContentNotItsName)
{
    const Pixels source = kit::gridPicture(16, 8, 4);
    const Bytes rgb = kit::rgbBytes(source);
    struct Case {
        const char* name;
        kit::PictureFormat format;
        int tolerance; // JPEG loses a little
    };
    // Lossless formats must match to the bit. The JPEG tolerance of 40 is for a single channel of
    // the worst pixel, not an average.
    const Case cases[] = {{"a.png", kit::PictureFormat::Png, 0}, {"b.bmp", kit::PictureFormat::Bmp, 0},
                          {"c.tga", kit::PictureFormat::Tga, 0}, {"d.jpg", kit::PictureFormat::Jpeg, 40},
                          // Another format behind a picture's extension.
                          {"e.png", kit::PictureFormat::Jpeg, 40}, {"f.jpg", kit::PictureFormat::Png, 0}};
    for (const Case& c : cases) {
        std::int32_t width = 0;
        std::int32_t height = 0;
        Pixels pixels;
        ASSERT_TRUE(loadImageRgba(write(c.name, kit::pictureFile(c.format, 16, 8, 3, rgb)), width, height, pixels))
            << c.name;
        ASSERT_EQ(width, 16) << c.name;
        ASSERT_EQ(height, 8) << c.name;
        // The largest difference is collected over the three colour channels, so a failure reports
        // one number per file. Alpha is left out of it, since it is checked on its own line as FF.
        int worst = 0;
        for (std::size_t i = 0; i < source.size(); ++i) {
            EXPECT_EQ(pixels[i] >> 24, 0xFFu);
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) -
                                                 static_cast<int>((source[i] >> shift) & 0xFF)));
        }
        EXPECT_LE(worst, c.tolerance) << c.name;
    }
}

TEST_F(ImageFiles, OnlyTheFourFormatsAreDecoded)
{
    // Well-formed pictures of formats the decoder could tell by content, left out on purpose.
    const std::string pnm = "P6\n2 2\n255\n\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0";
    const Bytes gif{0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xff, 0xff,
                    0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
                    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The size must come back as 0, as for damage: a refused format is not reported like a picture
    // that is too large, which keeps its stated size.
    for (const Bytes& file : {Bytes(pnm.begin(), pnm.end()), gif}) {
        std::int32_t width = 5;
        std::int32_t height = 5;
        Pixels pixels;
        EXPECT_FALSE(decodeImageRgba(file, width, height, pixels));
        EXPECT_EQ(width, 0);
        EXPECT_TRUE(pixels.empty());
    }
}

TEST(DecodeImage, BytesInMemoryDecodeAsTheFileWould)
{
    const Pixels source = kit::gridPicture(12, 9, 3);
    // The picture is compared whole with its source, so the grid must be opaque: the decoder sets
    // alpha to FF and would otherwise differ.
    const Bytes png = kit::pngFile(12, 9, source);
    std::int32_t width = 0;
    std::int32_t height = 0;
    Pixels pixels;
    ASSERT_TRUE(decodeImageRgba(png, width, height, pixels));
    EXPECT_EQ(width, 12);
    EXPECT_EQ(pixels, source);
    Bytes grey;
    ASSERT_TRUE(decodeImageGrey(png, width, height, grey));
    EXPECT_EQ(grey.size(), 12u * 9u);
    // The file-size limit holds for bytes in memory too.
    EXPECT_FALSE(decodeImageRgba(png, width, height, pixels, {16384, kMaxImagePixels, png.size() - 1}));
    EXPECT_EQ(width, 0);
    EXPECT_FALSE(decodeImageRgba({}, width, height, pixels));
}

TEST_F(ImageFiles, DamagedFilesAndWhatIsNotAFileAreUnreadable)
{
    const Bytes good = kit::pngFile(32, 32, kit::gridPicture(32, 32, 8));
    std::vector<std::string> paths;
    // A PNG ends with a 12-byte IEND chunk, so cutting 13 bytes also takes the last byte of the
    // chunk before it. A cut at 20 ends just after the width in the header chunk, and a cut at 8
    // leaves the signature alone.
    for (const std::size_t cut : {good.size() / 2, good.size() - 13, std::size_t{20}, std::size_t{8}})
        paths.push_back(write("cut" + std::to_string(cut) + ".png", Bytes(good.begin(), good.begin() + cut)));
    Bytes flipped = good;
    // The signature and header chunk take the first 33 bytes, so starting at 60 leaves the stated
    // size intact and the damage falls on what follows.
    for (std::size_t i = 60; i < flipped.size() - 20; i += 7)
        flipped[i] ^= 0x5A;
    paths.push_back(write("flipped.png", flipped));
    // A chunk that claims 1.8 GB of image data in a file of a few hundred bytes (the fuzz target,
    // with its memory limit, shows that nothing that large is asked for).
    Bytes claims = good;
    const std::size_t idat = std::string_view(reinterpret_cast<const char*>(good.data()), good.size()).find("IDAT");
    ASSERT_NE(idat, std::string_view::npos);
    // A PNG chunk's length is the four bytes before its type, highest byte first. 0x6C00004C is
    // 1,811,939,404 bytes.
    for (std::size_t i = 0; i < 4; ++i)
        claims[idat - 4 + i] = Bytes{0x6C, 0x00, 0x00, 0x4C}[i];
    paths.push_back(write("claims.png", claims));
    // A BMP header whose width is 0: damage, not a size to refuse.
    const Bytes zeroWide{0x42, 0x4d, 0x46, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00,
                         0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x26,
                         0x01, 0x00, 0x18, 0x00, 0x9f, 0x28, 0x12, 0xff, 0xb4, 0x9f, 0x28};
    paths.push_back(write("zero.bmp", zeroWide));
    paths.push_back(write("text.png", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}));
    paths.push_back(pathToUtf8(folder.makeFolder("folder.png")));
    paths.push_back(path("missing.png"));
#ifndef _WIN32
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A loader
    // that opened it like a plain file would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(path("pipe.png").c_str(), 0600), 0);
    paths.push_back(path("pipe.png"));
#endif
    for (const std::string& p : paths) {
        // Set anew for each path, so that a size left by the file before cannot pass for a reset.
        std::int32_t width = 5;
        std::int32_t height = 5;
        Pixels pixels;
        EXPECT_FALSE(loadImageRgba(p, width, height, pixels)) << p;
        EXPECT_EQ(width, 0) << p;
        EXPECT_EQ(height, 0) << p;
        EXPECT_TRUE(pixels.empty()) << p;
        Bytes grey;
        EXPECT_FALSE(loadImageGrey(p, width, height, grey)) << p;
        EXPECT_EQ(width, 0) << p;
    }
}

TEST_F(ImageFiles, PicturesBeyondTheLimitsAreRefusedUndecodedWithTheirStatedSize)
{
    // The forged header holds no pixels: only a refusal from the header gives its size back.
    const std::string forged = write("forged.png", kit::forgedPngHeader(100000, 100000));
    std::int32_t width = 0;
    std::int32_t height = 0;
    Pixels pixels;
    EXPECT_FALSE(loadImageRgba(forged, width, height, pixels));
    EXPECT_EQ(width, 100000);
    EXPECT_EQ(height, 100000);
    Bytes grey;
    EXPECT_FALSE(loadImageGrey(forged, width, height, grey));
    EXPECT_EQ(width, 100000);

    // A forged header within the limits is decoded, and fails for its missing data.
    const std::string small = write("small.png", kit::forgedPngHeader(64, 64));
    // The width still holds 100000 from the forged picture, so 0 here proves that the failed
    // decoding reset it.
    EXPECT_FALSE(loadImageRgba(small, width, height, pixels));
    EXPECT_EQ(width, 0);

    const std::string picture = write("pic.png", kit::pngFile(40, 30, kit::gridPicture(40, 30, 10)));
    struct Case {
        const char* what;
        ImageLimits limits;
        bool loads;
        std::int32_t width; // reported
    };
    // The picture has 40 x 30 = 1200 pixels, and each limit is tried at the value and one step
    // beyond. Limits on side and pixels are checked against the header, so the refusal still
    // reports 40. The file limit is checked before the header is read, so there the width is 0.
    const Case cases[] = {
        {"defaults", {}, true, 40},
        {"side at the limit", {40, kMaxImagePixels, kMaxImageFileBytes}, true, 40},
        {"side above the limit", {39, kMaxImagePixels, kMaxImageFileBytes}, false, 40},
        {"pixels at the limit", {16384, 1200, kMaxImageFileBytes}, true, 40},
        {"pixels above the limit", {16384, 1199, kMaxImageFileBytes}, false, 40},
        {"file above the limit", {16384, kMaxImagePixels, 100}, false, 0},
    };
    for (const Case& c : cases) {
        // -1 is neither a reported size nor the 0 of a failure, so an untouched width would show.
        width = height = -1;
        pixels.clear();
        EXPECT_EQ(loadImageRgba(picture, width, height, pixels, c.limits), c.loads) << c.what;
        EXPECT_EQ(width, c.width) << c.what;
        EXPECT_EQ(pixels.size(), c.loads ? 1200u : 0u) << c.what;
    }
}

TEST(ImageSizeFits, BothSidesAndThePixelCountAreChecked)
{
    struct Case {
        std::int64_t width;
        std::int64_t height;
        ImageLimits limits;
        bool fits;
    };
    // 16384 x 4096 and 8192 x 8192 are both exactly 2^26, and one more column is refused. In the
    // last case the product is 2^80, which no 64-bit number holds, so the sides have to be refused
    // before they are multiplied. The file limit of 0 in two cases shows that this check does not
    // look at it.
    const Case cases[] = {
        {640, 480, {}, true},
        {16384, 4096, {}, true},
        {16385, 1, {}, false},
        {1, 16385, {}, false},
        {8192, 8192, {}, true},         // exactly 2^26 pixels
        {8193, 8192, {}, false},
        {0, 480, {}, false},
        {640, -1, {}, false},
        {70000, 1, {100000, kMaxImagePixels, 0}, false}, // no side above 65535 whatever the limit
        {65535, 1, {100000, kMaxImagePixels, 0}, true},
        {std::int64_t{1} << 40, std::int64_t{1} << 40, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageSizeFits(c.width, c.height, c.limits), c.fits) << c.width << "x" << c.height;
}

TEST(ResizeImageRgba, DoublesAndHalvesTheSizeKeepingFlatColoursAndEdges)
{
    // Left half red, right half blue.
    Pixels source(640 * 480);
    // i % 640 is the column, so the border between the colours runs down the middle of the
    // picture.
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = i % 640 < 320 ? rgba(200, 10, 10, 255) : rgba(10, 10, 200, 255);
    const Pixels big = resizeImageRgba(source, 640, 480, 1280, 960);
    ASSERT_EQ(big.size(), 1280u * 960u);
    EXPECT_EQ(big[0], rgba(200, 10, 10, 255));
    EXPECT_EQ(big[1280 * 960 - 1], rgba(10, 10, 200, 255));
    // The border lies at column 640 of the doubled picture. Columns 300 and 1000 are far from it,
    // where no filter mixes the two colours, so exact values can be asked for.
    EXPECT_EQ(big[500 * 1280 + 300], rgba(200, 10, 10, 255));
    EXPECT_EQ(big[500 * 1280 + 1000], rgba(10, 10, 200, 255));
    const Pixels back = resizeImageRgba(big, 1280, 960, 640, 480);
    ASSERT_EQ(back.size(), source.size());
    EXPECT_EQ(back[0], source[0]);
    EXPECT_EQ(back[240 * 640 + 100], source[240 * 640 + 100]);
    EXPECT_EQ(back[240 * 640 + 600], source[240 * 640 + 600]);

    // Alpha is a channel like the others.
    const Pixels clear(4 * 4, rgba(1, 2, 3, 0));
    // One side grows while the other shrinks, giving 8 x 2 = 16 pixels. The colour under a zero
    // alpha must stay; weighting colours by alpha would lose it.
    EXPECT_EQ(resizeImageRgba(clear, 4, 4, 8, 2), Pixels(16, rgba(1, 2, 3, 0)));
}

TEST(ResizeImageRgba, GivesNothingForBadSizesAndShortInput)
{
    const Pixels four(4, rgba(9, 9, 9, 255));
    struct Case {
        std::size_t have;
        std::int32_t width, height, newWidth, newHeight;
    };
    // The pair -2 and -2 multiplies to 4, just the number of pixels given, so the signs must be
    // checked apart from the product. 8193 x 8192 has sides within bounds but more than 2^26
    // pixels.
    const Case cases[] = {
        {4, 2, 2, 0, 4},      {4, 2, 2, 4, -1},     {4, 0, 2, 4, 4},     {3, 2, 2, 4, 4},
        {4, 2, 2, 65536, 1},  {4, 2, 2, 8193, 8192}, {4, 4, 1, 1, 70000}, {4, -2, -2, 4, 4},
    };
    // The span is cut to the stated number of pixels, which must stay at 4 or less because first()
    // may not go beyond the vector.
    for (const Case& c : cases)
        EXPECT_TRUE(resizeImageRgba(std::span(four).first(c.have), c.width, c.height, c.newWidth, c.newHeight).empty())
            << c.width << "x" << c.height << " -> " << c.newWidth << "x" << c.newHeight;
    EXPECT_EQ(resizeImageRgba(four, 2, 2, 3, 1).size(), 3u);
}

TEST_F(ImageFiles, ATransparentPictureIsSavedOpaqueInItsColours)
{
    Pixels source = kit::gridPicture(24, 16, 4);
    // With alpha 0 throughout, a writer that blended with a background would lose the colours,
    // while one that drops the alpha channel keeps them.
    for (std::uint32_t& p : source)
        p &= 0x00FFFFFFu; // fully transparent
    const std::string file = path("out.png");
    ASSERT_TRUE(savePngRgb(24, 16, source, file));

    // Three channels in the file, and the colours as they were.
    EXPECT_EQ(channelsInFile(file), 3);
    std::int32_t w = 0;
    std::int32_t h = 0;
    Pixels loaded;
    ASSERT_TRUE(loadImageRgba(file, w, h, loaded));
    ASSERT_EQ(loaded.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i)
        EXPECT_EQ(loaded[i], source[i] | 0xFF000000u) << i;
}

TEST_F(ImageFiles, AGreyPngRoundTrips)
{
    Bytes grey(30 * 20);
    // The cast wraps at 256, so i = 37 gives 259 - 256 = 3. The values run through the whole grey
    // range without repeating from row to row, which would show a wrong row length.
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 7);
    const std::string file = path("mask.png");
    ASSERT_TRUE(savePngGrey(30, 20, grey, file));
    EXPECT_EQ(channelsInFile(file), 1);
    std::int32_t w = 0;
    std::int32_t h = 0;
    Bytes loaded;
    ASSERT_TRUE(loadImageGrey(file, w, h, loaded));
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(loaded, grey);
}

TEST_F(ImageFiles, AFailedSaveGivesFalseAndLeavesTheOldFileWhole)
{
    const Bytes old = kit::pngFile(2, 2, Pixels(4, rgba(1, 1, 1, 255)));
    const std::string file = write("old.png", old);
    // A folder cannot be opened as a file for writing, so saving fails at its first step, before
    // the finished file would replace the old one. Both savers use this temporary name, so one
    // folder blocks the two.
    folder.makeFolder("old.png.tmp"); // where the temporary file goes
    EXPECT_FALSE(savePngRgb(8, 8, kit::gridPicture(8, 8, 2), file));
    EXPECT_FALSE(savePngGrey(8, 8, Bytes(64, 3), file));
    EXPECT_EQ(kit::readWholeFile(folder.path() / "old.png"), old);

    // Input that does not hold the picture writes nothing.
    EXPECT_FALSE(savePngRgb(8, 8, Pixels(63), path("short.png")));
    EXPECT_FALSE(savePngGrey(0, 8, Bytes(64), path("zero.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "short.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "zero.png"));
}

} // namespace
} // namespace duskward
