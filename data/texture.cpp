/*
 * Turns 16-bit texel data into RGBA pictures. A named texture is reached by finding the G3DB
 * chunk, searching for the name from there and decoding the header behind it, while a model
 * texture is decoded straight from its entry in the G3DB body. Both decoders check that the whole
 * data block fits before they allocate the picture, then go through the pixels row by row and
 * compute where each one's texel lies. Failures pass through `fail`, so a false result leaves no
 * earlier picture in `out`.
 */
#include "data/texture.h"

#include "common/files.h"
#include "data/chunk.h"
#include "data/data_path.h"

#include <algorithm>
#include <vector>

namespace duskward {
namespace {

bool fail(RgbaImage& out)
{
    out = RgbaImage{};
    return false;
}

std::uint32_t expandTexel(std::uint16_t texel, bool rgb565)
{
    return rgb565 ? rgb565ToRgba(texel) : argb1555ToRgba(texel);
}

// Both callers have limited the sides to 1024 before, so the casts keep their values and a picture
// has at most 1048576 pixels.
void startImage(RgbaImage& out, std::uint32_t width, std::uint32_t height)
{
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(height);
    out.pixels.assign(std::size_t{width} * height, 0);
}

} // namespace

bool decodeTwiddledTexture(std::span<const std::uint8_t> file, std::uint64_t bodyStart, std::uint64_t headerOffset,
                           RgbaImage& out)
{
    ByteReader reader(file);
    const std::uint32_t width = reader.readU16At(headerOffset);
    const std::uint32_t height = reader.readU16At(headerOffset + 2);
    const std::uint8_t flags = reader.readU8At(headerOffset + kTextureFlagsAt);
    const std::uint64_t dataOffset = reader.readU32At(headerOffset + kTextureDataOffsetAt);
    const std::uint32_t side = std::min(width, height);
    // The shorter side being 0 covers both sides and keeps the divisions below from dividing by 0.
    // A body start within the file also keeps its sum with the 32-bit data offset from wrapping.
    if (side == 0 || width > kTextureMaxSide || height > kTextureMaxSide || bodyStart > file.size())
        return fail(out);
    ByteReader texels = reader.sub(bodyStart + dataOffset, std::uint64_t{width} * height * 2);
    if (!texels.ok())
        return fail(out);

    // A strip of square tiles of the shorter side along the longer one, each twiddled on its own.
    const bool rgb565 = (flags & kTextureFlagRgb565) != 0;
    const bool alongX = width > height;
    const std::uint64_t tileTexels = std::uint64_t{side} * side;
    startImage(out, width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint64_t tile = (alongX ? x : y) / side;
            // In a 64 x 32 texture the tiles have side 32, so pixel (40, 5) lies in tile 1 at (8,
            // 5), and its texel is 1024 words plus the twiddled index of (8, 5) into the data.
            const std::uint64_t index = tileTexels * tile + twiddleIndex(x % side, y % side);
            out.pixels[std::size_t{y} * width + x] = expandTexel(texels.readU16At(index * 2), rgb565);
        }
    }
    return true;
}

std::optional<std::uint64_t> findTextureName(std::span<const std::uint8_t> file, std::uint64_t from,
                                             std::string_view name)
{
    // The first test must come first, because the subtraction would wrap for a start past the end.
    // The extra byte is the terminator.
    if (from > file.size() || file.size() - from < name.size() + 1)
        return std::nullopt;
    // The name and its terminator, compared as bytes.
    std::vector<std::uint8_t> needle(name.begin(), name.end());
    // With the zero byte in the needle, "glint" doesn't match the beginning of "glint2".
    needle.push_back(0);
    const auto start = file.begin() + static_cast<std::ptrdiff_t>(from);
    const auto match = std::search(start, file.end(), needle.begin(), needle.end());
    if (match == file.end())
        return std::nullopt;
    // Counted from the start of the file, not from `from`, so callers can add header distances to
    // it directly.
    return static_cast<std::uint64_t>(match - file.begin());
}

bool findTextureByName(std::span<const std::uint8_t> file, std::uint64_t g3dbOffset, std::string_view name,
                       RgbaImage& out)
{
    const auto match = findTextureName(file, g3dbOffset, name);
    if (!match)
        return fail(out);
    // A name found at 5000 has its header at 5016. The data offset in that header counts from the
    // body, which begins behind the chunk's own header.
    return decodeTwiddledTexture(file, g3dbOffset + kG3dbHeaderSize, *match + kNamedTextureHeaderAfterName, out);
}

bool readTextureFromBytes(std::span<const std::uint8_t> file, std::string_view textureName, RgbaImage& out)
{
    if (file.size() < kChunkHeaderSize)
        return fail(out);
    const auto g3db = findG3dbChunk(file, true);
    G3dbChunk header;
    // The header's fields aren't used afterwards; reading it only makes sure that it is whole
    // before the body start is derived from it.
    if (!g3db || !readG3dbChunk(file, *g3db, header))
        return fail(out);
    return findTextureByName(file, *g3db, textureName, out);
}

bool readTextureFromFile(const std::string& folder, const std::string& fileName, std::string_view textureName,
                         RgbaImage& out)
{
    std::vector<std::uint8_t> file;
    if (!readDataFile(joinDataPath(folder, fileName), file))
        return fail(out);
    return readTextureFromBytes(file, textureName, out);
}

bool decodeModelTexture(ByteReader body, std::uint64_t entryOffset, RgbaImage& out)
{
    // The flag of the handed reader may already be cleared by its owner's own reads, so the entry
    // is checked with fits() rather than with ok().
    if (!body.fits(entryOffset, kTextureDataOffsetAt + 4))
        return fail(out);
    const std::uint32_t width = body.readU16At(entryOffset);
    const std::uint32_t height = body.readU16At(entryOffset + 2);
    const std::uint32_t flags = body.readU32At(entryOffset + kTextureFlagsAt);
    const std::uint64_t dataOffset = body.readU32At(entryOffset + kTextureDataOffsetAt);
    // A side of at least 2 gives a quantised texture at least one 2 x 2 block.
    if (width != height || width < 2 || width > kTextureMaxSide)
        return fail(out);
    const std::uint32_t side = width;
    const bool quantised = (flags & kTextureFlagVectorQuantised) != 0;
    const std::uint64_t half = side / 2;
    // For side 64 a quantised texture takes 2048 + 32 x 32 = 3072 bytes, a plain one 8192.
    const std::uint64_t dataSize = quantised ? kCodeBookSize + half * half : std::uint64_t{side} * side * 2;
    ByteReader data = body.sub(dataOffset, dataSize);
    if (!data.ok())
        return fail(out);

    const bool rgb565 = (flags & kTextureFlagRgb565) != 0;
    startImage(out, side, side);
    if (!quantised) {
        for (std::uint32_t y = 0; y < side; ++y) {
            for (std::uint32_t x = 0; x < side; ++x) {
                const std::uint16_t texel = data.readU16At(std::uint64_t{twiddleIndex(x, y)} * 2);
                out.pixels[std::size_t{y} * side + x] = expandTexel(texel, rgb565);
            }
        }
        return true;
    }
    // Each index byte picks a code book entry of four texels: column 0 row 0, column 0 row 1,
    // column 1 row 0, column 1 row 1 (the 2 x 2 block in twiddled order).
    ByteReader codeBook = data.sub(0, kCodeBookSize);
    // Starts behind the code book, so a block's twiddled index is directly the position of its
    // entry byte.
    ByteReader indices = data.subFrom(kCodeBookSize);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            const std::uint64_t entry = indices.readU8At(twiddleIndex(x / 2, y / 2));
            // Pixel (5, 2) lies in block (2, 1) at column 1, row 0; if that block's byte is 10,
            // its word is 4 x 10 + 2 + 0 = 42. The largest byte, 255, reaches at most word 1023,
            // the last of the code book.
            const std::uint64_t word = 4 * entry + (x % 2) * 2 + (y % 2);
            out.pixels[std::size_t{y} * side + x] = expandTexel(codeBook.readU16At(word * 2), rgb565);
        }
    }
    return true;
}

} // namespace duskward
