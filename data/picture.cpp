/*
 * Turns two on-disk picture formats into RgbaImage pixels and finds a character's cell in the
 * decoded font. The readers that take a folder load the file into a local buffer and hand it to
 * the matching byte reader, which checks sizes and header fields before it sizes or writes the
 * pixels. Failures go through one helper that empties the output, so a picture left in it from an
 * earlier call does not survive.
 */
#include "data/picture.h"

#include "common/files.h"
#include "data/byte_reader.h"
#include "data/data_path.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace duskward {
namespace {

constexpr std::uint64_t kVrmHeaderSize = 96;
constexpr std::string_view kVrmSignature = "DcBitmap";
constexpr std::uint64_t kVrmStrideAt = 64;
constexpr std::uint64_t kVrmRowsAt = 66;
constexpr std::uint64_t kVrmWidthAt = 70;
constexpr std::uint64_t kVrmHeightAt = 72;

constexpr std::uint64_t kPvrHeaderSize = 16;
constexpr std::string_view kPvrMagic = "PVRT";
constexpr std::uint64_t kPvrFormatAt = 8;
constexpr std::uint64_t kPvrKindAt = 9;
constexpr std::uint64_t kPvrWidthAt = 12;
constexpr std::uint64_t kPvrHeightAt = 14;
constexpr std::uint8_t kPvrFormatFont = 1;
constexpr std::uint8_t kPvrKindSquareTwiddled = 1;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin(),
                                                     [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// The picture's file name: control characters dropped, backslashes turned into slashes, leading
// slashes removed, ".VRM" appended. Scripts hand names such as "\book\PAGE1\r".
std::string vrmFileName(const std::string& name)
{
    std::string clean;
    clean.reserve(name.size() + 4);
    for (const char c : name) {
        // The cast keeps bytes 128-255: where char is signed they are negative and would be
        // dropped with the control characters.
        if (static_cast<unsigned char>(c) <= 31)
            continue;
        clean += c == '\\' ? '/' : c;
    }
    // Runs after the slash conversion so that leading backslashes go too: \book\PAGE1 becomes
    // /book/PAGE1, then book/PAGE1.VRM. A name of slashes alone has no other character to find,
    // and erasing up to npos leaves just .VRM.
    clean.erase(0, clean.find_first_not_of('/'));
    return clean + ".VRM";
}

bool fail(RgbaImage& out)
{
    out = RgbaImage{};
    return false;
}

} // namespace

bool readVrmBytes(std::span<const std::uint8_t> file, RgbaImage& out)
{
    // Taking the header with first() requires this many bytes; the four u16 fields, which end at
    // byte 74, are then inside the file as well.
    if (file.size() < kVrmHeaderSize)
        return fail(out);
    const auto header = file.first(kVrmHeaderSize);
    if (std::search(header.begin(), header.end(), kVrmSignature.begin(), kVrmSignature.end(),
                    [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); }) == header.end())
        return fail(out);

    ByteReader reader(file);
    const std::uint64_t stride = reader.readU16At(kVrmStrideAt);
    const std::uint64_t rows = reader.readU16At(kVrmRowsAt);
    const std::uint64_t width = reader.readU16At(kVrmWidthAt);
    const std::uint64_t height = reader.readU16At(kVrmHeightAt);
    // A stride below the width would make a row run into the next one, and fewer stored rows than
    // the height would send the last rows past the pixel block.
    if (width == 0 || height == 0 || stride < width || rows < height)
        return fail(out);
    ByteReader pixels = reader.sub(kVrmHeaderSize, stride * rows * 2);
    if (!pixels.ok())
        return fail(out);

    // The file holds at least 2 x width x height bytes, which bounds the allocation.
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.pixels.assign(width * height, 0);
    for (std::uint64_t y = 0; y < height; ++y) {
        // Steps by stride in the file but by width in the image: with stride 512 and width 320,
        // pixel (3, 2) is read at byte (1024 + 3) x 2 = 2054 and stored at index 643.
        for (std::uint64_t x = 0; x < width; ++x)
            out.pixels[y * width + x] = vrm1555ToRgba(pixels.readU16At((stride * y + x) * 2));
    }
    return true;
}

bool readVrmImage(const std::string& folder, const std::string& name, RgbaImage& out)
{
    std::vector<std::uint8_t> file;
    if (!readDataFile(joinDataPath(folder, vrmFileName(name)), file))
        return fail(out);
    return readVrmBytes(file, out);
}

bool readFontBytes(std::span<const std::uint8_t> file, RgbaImage& out)
{
    if (file.size() < kPvrHeaderSize || !startsWith(file, kPvrMagic))
        return fail(out);
    ByteReader reader(file);
    if (reader.readU8At(kPvrFormatAt) != kPvrFormatFont || reader.readU8At(kPvrKindAt) != kPvrKindSquareTwiddled)
        return fail(out);
    const std::uint32_t width = reader.readU16At(kPvrWidthAt);
    const std::uint32_t height = reader.readU16At(kPvrHeightAt);
    // A side below one cell would leave no cell to take a glyph from.
    if (width != height || width < kFontCellSide || width > kFontMaxSide)
        return fail(out);
    ByteReader texels = reader.sub(kPvrHeaderSize, std::uint64_t{width} * height * 2);
    if (!texels.ok())
        return fail(out);

    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.pixels.assign(std::size_t{width} * height, 0);
    // On a side that is not a power of two some twiddled indices lie past the texels; those read
    // as 0 (transparent).
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // On a side of 24, pixel (16, 16) has twiddled index 768, past the 576 texels, so it
            // keeps the 0 it was filled with.
            if (texels.readU16At(std::uint64_t{twiddleIndex(x, y)} * 2) != 0)
                out.pixels[std::size_t{y} * width + x] = 0xFFFFFFFFu;
        }
    }
    return true;
}

bool readFontTexture(const std::string& dataFolder, RgbaImage& out)
{
    std::vector<std::uint8_t> file;
    if (!readDataFile(joinDataPath(dataFolder, "font8.pvr"), file))
        return fail(out);
    return readFontBytes(file, out);
}

bool fontGlyphRect(const RgbaImage& font, char character, float& left, float& top, float& right, float& bottom)
{
    // Going through int8_t gives the same answer whether char is signed or not: byte 233 becomes
    // -23 and is refused as below 32.
    const std::int32_t code = static_cast<std::int8_t>(character);
    // The width test also keeps cellsPerRow from being 0, which the code is divided by.
    if (font.width < kFontCellSide || font.height < kFontCellSide || code < 32)
        return false;
    const std::int32_t cellsPerRow = font.width / kFontCellSide;
    const auto width = static_cast<float>(font.width);
    const auto height = static_cast<float>(font.height);
    // On a 128 x 128 font, 'A' (65) with 16 cells per row is column 1, row 4: left is 8 / 128 =
    // 0.0625, top is 32 / 128 = 0.25, and the opposite edges lie 0.0625 further.
    left = static_cast<float>(code % cellsPerRow * kFontCellSide) / width;
    top = static_cast<float>(code / cellsPerRow * kFontCellSide) / height;
    right = left + static_cast<float>(kFontCellSide) / width;
    bottom = top + static_cast<float>(kFontCellSide) / height;
    return true;
}

} // namespace duskward
