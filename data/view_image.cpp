/*
 * Turns a stored picture file into row-ordered palette indices and a palette, and from those makes
 * view colours or a mask. The path-based readers pass the file's bytes to readViewImageBytes,
 * which checks tag, sides and exact size before it touches the picture data. Untwiddling happens
 * once, at load, so the later conversions walk plain rows. Colours are cropped to the view, while
 * the mask keeps the sides of the whole picture.
 */
#include "data/view_image.h"

#include "common/files.h"
#include "data/byte_reader.h"
#include "data/level_folders.h"

#include <cstring>
#include <utility>

namespace duskward {
namespace {

constexpr std::uint64_t kHeaderSize = 60;
constexpr std::uint64_t kWidthAt = 12;
constexpr std::uint64_t kHeightAt = 14;
constexpr std::uint64_t kPaletteSize = 256 * 4;
constexpr std::uint64_t kTrailerSize = 1032;
static_assert(kHeaderSize + kPaletteSize + kTrailerSize == 2116);

// The stored bytes of a twiddled picture (exactly width x height of them), row by row.
// The steps and masks walk the row and the column bits with masked increments:
// (x + step) & mask adds one to the number whose bits are spread over the mask's set bits.
std::vector<std::uint8_t> untwiddle(std::span<const std::uint8_t> stored, std::uint32_t width, std::uint32_t height)
{
    const std::uint32_t area = width * height; // both below 2^16: no wrap
    std::uint32_t rowStep = 0;
    std::uint32_t rowMask = 0;
    std::uint32_t columnStep = 0;
    std::uint32_t columnMask = 0;
    // Rows take the even bits and columns the odd ones. For 4 x 4 the row mask is 5 and the step
    // 11, which gives rows 0, 1, 4, 5; the column mask is 10, which gives columns 0, 2, 8, 10. The
    // pixel at row 1, column 2 is therefore stored[1 | 8], byte 9.
    if (height >= width) {
        rowMask = (area - 1) & ((height - width) * width | 0x55555555u);
        rowStep = (width * width - 1) & 0xAAAAAAABu;
        columnMask = (height * height - 1) & 0xAAAAAAAAu;
        columnStep = 0x55555556u;
    } else {
        // For a wide picture the column mask also takes the bits above the shared square. With
        // width 4 and height 2 it is 6 and the step 2, so the columns are 0, 2, 4, 6 and the rows
        // 0, 1, which together reach each of the 8 bytes once.
        rowMask = (width * width - 1) & 0x55555555u;
        rowStep = 0xAAAAAAABu;
        columnMask = (area - 1) & ((width - height) * height | 0xAAAAAAAAu);
        columnStep = (height * height - 1) & 0x55555556u;
    }

    // The column parts are the same in every row, so they are worked out once and only combined
    // with the row part in the loop.
    std::vector<std::uint32_t> columns(width);
    std::uint32_t column = 0;
    for (auto& c : columns) {
        c = column;
        column = (column + columnStep) & columnMask;
    }

    std::vector<std::uint8_t> pixels(area);
    std::uint8_t* out = pixels.data();
    std::uint32_t row = 0;
    for (std::uint32_t i = 0; i < height; ++i) {
        for (const std::uint32_t c : columns) {
            // Sides that are not powers of two make indices past the stored bytes.
            const std::uint32_t index = row | c;
            *out++ = index < area ? stored[index] : 0;
        }
        row = (row + rowStep) & rowMask;
    }
    return pixels;
}

} // namespace

bool readViewImageBytes(std::span<const std::uint8_t> file, ViewImage& out)
{
    ByteReader reader(file);
    if (file.size() < kHeaderSize)
        return false;
    if (std::memcmp(file.data(), "LMVR", 4) != 0 && std::memcmp(file.data(), "VRAM", 4) != 0)
        return false;
    const std::uint32_t width = reader.readU16At(kWidthAt);
    const std::uint32_t height = reader.readU16At(kHeightAt);
    if (width < static_cast<std::uint32_t>(kViewWidth) || height < static_cast<std::uint32_t>(kViewHeight))
        return false;
    const std::uint64_t area = std::uint64_t{width} * height;
    // The exact match keeps the index and palette reads below inside the file. A 1024 x 512
    // picture needs 524288 + 2116 = 526404 bytes, and its palette starts at 524348.
    if (file.size() != area + kHeaderSize + kPaletteSize + kTrailerSize)
        return false;

    ViewImage image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.indices = untwiddle(file.subspan(kHeaderSize, area), width, height);
    const std::uint64_t paletteAt = kHeaderSize + area;
    for (std::uint64_t i = 0; i < 256; ++i) {
        const std::uint64_t at = paletteAt + 4 * i;
        const std::uint32_t blue = file[at];
        const std::uint32_t green = file[at + 1];
        const std::uint32_t red = file[at + 2];
        image.palette[i] = 0xFF000000u | blue << 16 | green << 8 | red;
    }
    out = std::move(image);
    return true;
}

bool readViewImage(const std::string& dataFolder, std::int32_t level, std::int32_t view, std::int32_t variant,
                   ViewImage& out)
{
    // Must precede the path, which uses the variant as an index into the letters.
    if (variant < 0 || variant >= static_cast<std::int32_t>(kViewVariantLetters.size()))
        return false;
    std::vector<std::uint8_t> file;
    if (!readDataFile(viewFilePath(dataFolder, level, view, kViewVariantLetters[static_cast<std::size_t>(variant)]),
                      file))
        return false;
    return readViewImageBytes(file, out);
}

bool readViewImageRgba(const std::string& dataFolder, std::int32_t level, std::int32_t view, std::int32_t variant,
                       std::vector<std::uint32_t>& out)
{
    ViewImage image;
    if (!readViewImage(dataFolder, level, view, variant, image))
        return false;
    out = viewImageRgba(image);
    return true;
}

std::vector<std::uint32_t> viewImageRgba(const ViewImage& image)
{
    if (image.width < kViewWidth || image.height < kViewHeight ||
        image.indices.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kViewWidth) * kViewHeight);
    auto* to = pixels.data();
    for (std::int32_t i = 0; i < kViewHeight; ++i) {
        // Rows are a full picture width apart: at width 1024 the last 384 indices of each row are
        // passed over.
        const std::uint8_t* from = image.indices.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(image.width);
        for (std::int32_t j = 0; j < kViewWidth; ++j)
            *to++ = image.palette[from[j]];
    }
    return pixels;
}

std::vector<std::uint8_t> viewMaskBytes(const ViewImage& image)
{
    // Sized by the indices, padding included, so a caller steps through the mask by the picture's
    // width, not by 640.
    std::vector<std::uint8_t> mask(image.indices.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = image.indices[i] < 128 ? 255 : 0;
    return mask;
}

} // namespace duskward
