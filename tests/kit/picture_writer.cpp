/*
 * Turns texels and picture descriptions into the byte layouts of test pictures and textures,
 * collecting the output in a ByteWriter. One index function, `twiddledPlace`, decides the storage
 * order for texels and for vector-quantised blocks alike. `pvrFile` and `addNamedTexture` store
 * words as given, so a square must go through `twiddle`, or a strip through `twiddleStrip`,
 * beforehand; `vectorQuantisedData` reorders its block entries itself. Size rules are checked with
 * asserts, which do nothing in a build with NDEBUG.
 */
#include "kit/picture_writer.h"

#include <algorithm>
#include <cassert>

namespace kit {

// Each round adds the texels stored in the quadrants before the one holding (x, y), then goes on
// inside that quadrant. For (3, 1) in a square of side 4: quadrant 2 of 4 texels gives 8, the rest
// is (1, 1) in side 2, quadrant 3 of 1 texel, so the place is 11.
std::uint32_t twiddledPlace(std::uint32_t x, std::uint32_t y, std::uint32_t side)
{
    // Quadrants in storage order: top left, bottom left, top right, bottom right; each holds a
    // quarter of the square and is laid out the same way inside.
    std::uint32_t place = 0;
    while (side > 1) {
        const std::uint32_t half = side / 2;
        const std::uint32_t quadrant = (x >= half ? 2u : 0u) + (y >= half ? 1u : 0u);
        place += quadrant * half * half;
        x %= half;
        y %= half;
        side = half;
    }
    return place;
}

// Returns n itself when n is a power of two, which is how the asserts below test a side; 0 gives 1
// and so fails that test.
std::uint32_t powerOfTwoAtLeast(std::uint32_t n)
{
    std::uint32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

std::vector<std::uint16_t> twiddle(std::span<const std::uint16_t> rows, std::uint32_t side)
{
    assert(powerOfTwoAtLeast(side) == side && rows.size() == std::size_t{side} * side);
    std::vector<std::uint16_t> stored(rows.size());
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x)
            stored[twiddledPlace(x, y, side)] = rows[std::size_t{y} * side + x];
    }
    return stored;
}

std::vector<std::uint16_t> twiddleStrip(std::span<const std::uint16_t> rows, std::uint32_t width, std::uint32_t height)
{
    // Both sides must be non-zero, since the tile side is used as a divisor.
    const std::uint32_t tile = std::min(width, height);
    assert(width % tile == 0 && height % tile == 0 && rows.size() == std::size_t{width} * height);
    std::vector<std::uint16_t> stored;
    const std::uint32_t tiles = std::max(width, height) / tile;
    for (std::uint32_t t = 0; t < tiles; ++t) {
        std::vector<std::uint16_t> square(std::size_t{tile} * tile);
        for (std::uint32_t y = 0; y < tile; ++y) {
            for (std::uint32_t x = 0; x < tile; ++x) {
                // Tiles advance along the longer side only: in a 16 x 8 strip, column 3 of tile 1
                // comes from column 11. A square has the single tile 0, so either choice gives the
                // same place.
                const std::uint32_t px = width > height ? t * tile + x : x;
                const std::uint32_t py = width > height ? y : t * tile + y;
                square[std::size_t{y} * tile + x] = rows[std::size_t{py} * width + px];
            }
        }
        const auto part = twiddle(square, tile);
        stored.insert(stored.end(), part.begin(), part.end());
    }
    return stored;
}

std::vector<std::uint8_t> vrmFile(const VrmPicture& picture)
{
    ByteWriter w;
    w.zeros(96);
    w.patchU16(64, picture.stride);
    w.patchU16(66, picture.rows);
    w.patchU16(70, picture.width);
    w.patchU16(72, picture.height);
    auto bytes = w.take();
    constexpr std::string_view signature = "DcBitmap";
    // The pixels are not appended yet, so the bound is the 96-byte header: a signature at 92 is
    // cut to its first four letters. It is written after the size fields and replaces them where
    // it overlaps.
    for (std::size_t k = 0; k < signature.size() && picture.signatureAt + k < bytes.size(); ++k)
        bytes[picture.signatureAt + k] = static_cast<std::uint8_t>(signature[k]);
    const auto pixels = wordBytes(picture.words);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

std::vector<std::uint8_t> pvrFile(const PvrTexture& texture)
{
    ByteWriter w;
    // The length counts what follows it: 8 more header bytes and two per word, so 4 words give 16.
    w.text("PVRT").u32(8 + static_cast<std::uint32_t>(texture.stored.size()) * 2);
    w.u8(texture.pixelFormat).u8(texture.kind).u16(0);
    w.u16(texture.width).u16(texture.height);
    w.bytes(wordBytes(texture.stored));
    return w.take();
}

void writeTextureHeader(ByteWriter& out, std::uint16_t width, std::uint16_t height, std::uint32_t flags,
                        std::uint32_t dataOffset, bool wideFlags, std::size_t size)
{
    // Offsets count from here, so the header can be appended to a body that already holds data.
    const std::size_t start = out.size();
    out.u16(width).u16(height);
    if (wideFlags)
        out.u32(flags);
    else
        out.u8(static_cast<std::uint8_t>(flags));
    out.padTo(start + 40, 0xCC); // bytes that no reader looks at
    out.u32(dataOffset);
    out.padTo(start + size, 0xCC);
}

std::uint32_t addNamedTexture(ByteWriter& body, std::string_view name, std::uint16_t width, std::uint16_t height,
                              std::uint8_t flags, std::span<const std::uint16_t> stored)
{
    assert(name.size() < 16);
    const auto at = static_cast<std::uint32_t>(body.size());
    body.fixedText(name, 16);
    // Taken after the name and before the header, hence the 44: a texture added at body offset 100
    // has its header at 116 and its words at 160.
    const auto dataOffset = static_cast<std::uint32_t>(body.size() + 44);
    writeTextureHeader(body, width, height, flags, dataOffset, false, 44);
    body.bytes(wordBytes(stored));
    return at;
}

std::vector<std::uint8_t> vectorQuantisedData(const std::array<std::array<std::uint16_t, 4>, 256>& codeBook,
                                              std::span<const std::uint8_t> blockEntries, std::uint32_t side)
{
    const std::uint32_t blocks = side / 2;
    assert(powerOfTwoAtLeast(blocks) == blocks && blockEntries.size() == std::size_t{blocks} * blocks);
    ByteWriter w;
    // The code book keeps its given order and takes 2048 bytes; only the one-byte block entries
    // are reordered. Side 8 has 4 x 4 blocks, so the result is 2064 bytes long.
    for (const auto& entry : codeBook) {
        for (const std::uint16_t texel : entry)
            w.u16(texel);
    }
    std::vector<std::uint8_t> stored(blockEntries.size());
    for (std::uint32_t by = 0; by < blocks; ++by) {
        for (std::uint32_t bx = 0; bx < blocks; ++bx)
            stored[twiddledPlace(bx, by, blocks)] = blockEntries[std::size_t{by} * blocks + bx];
    }
    w.bytes(stored);
    return w.take();
}

std::vector<std::uint8_t> wordBytes(std::span<const std::uint16_t> words)
{
    ByteWriter w;
    for (const std::uint16_t word : words)
        w.u16(word);
    return w.take();
}

} // namespace kit
