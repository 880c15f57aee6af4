/*
 * Checks two ways of reading textures: named strip textures searched for in a chunk file, and
 * square model textures read from a table entry in a body. Each test builds its bytes in memory
 * with the kit writers, decodes them, and compares the result with an image worked out from
 * row-major words. A named texture is a 16-byte name field, a 44-byte header and texels whose
 * offset counts from the G3DB body start, bounded by the file's end. Model entries take 48 bytes,
 * and their texels must lie inside the reader's view. The tests share builders but no state, so
 * their order does not matter.
 */
#include "data/texture.h"

#include "data/chunk.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/gzip.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Words = std::vector<std::uint16_t>;

// Row-major texels whose value tells their place: bit 15 set, x in bits 0-6, y in bits 7-14.
Words placeTexels(std::uint32_t width, std::uint32_t height)
{
    // Places stay unique only for x below 128 and y below 256; a wider image would carry x into
    // the bits of y. The texel at (3, 2) is 0x8000 | 0x100 | 3 = 0x8103.
    Words rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            rows.push_back(static_cast<std::uint16_t>(0x8000 | (y << 7) | x));
    }
    return rows;
}

// Converts the words one by one without moving them, so the expected image owes nothing to the
// decoder's tile arithmetic. It uses the same texel converters that the other expected values use,
// so these comparisons check where texels land rather than how their channels are widened.
RgbaImage expandedImage(std::uint32_t width, std::uint32_t height, const Words& rows, bool rgb565)
{
    RgbaImage image{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), {}};
    for (const auto texel : rows)
        image.pixels.push_back(rgb565 ? rgb565ToRgba(texel) : argb1555ToRgba(texel));
    return image;
}

// A file of a "DRAM" chunk then a G3DB chunk with `body`, then `after`.
std::vector<std::uint8_t> textureFile(const std::vector<std::uint8_t>& body, const std::vector<std::uint8_t>& after = {},
                                      std::string_view firstTag = "DRAM")
{
    kit::ByteWriter w;
    kit::writeChunk(w, firstTag, std::vector<std::uint8_t>(8, 0x11), 1);
    kit::writeG3dbChunk(w, body, 2);
    w.bytes(after);
    return w.take();
}

// Header, eight body bytes and a one-word trailing table make 24. The sum holds only while
// textureFile writes that first chunk with those sizes; change both together.
constexpr std::uint64_t kG3dbAt = 12 + 8 + 4; // where textureFile puts the G3DB chunk

// The 36 leading zero bytes put the name at body offset 36, so the header starts at 52 and the
// texels at 96. `stored` is written in the order given, so callers must have put it in tile order
// already.
std::vector<std::uint8_t> bodyWithTexture(std::string_view name, std::uint32_t width, std::uint32_t height,
                                          std::uint8_t flags, const Words& stored)
{
    kit::ByteWriter body;
    body.zeros(36);
    kit::addNamedTexture(body, name, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), flags, stored);
    return body.take();
}

// The shorter side is the tile side, and tiles are stored one after another, each twiddled by
// itself. In the 64 x 16 case, pixel (20, 3) is at (4, 3) in tile 1: that tile starts at word 256,
// twiddle(4, 3) is 37, so the texel is word 293.
TEST(NamedTexture, StripOfSquareTilesAlongTheLongerSide)
{
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::uint8_t flags;
    };
    const Case cases[] = {
        {"64 x 16: four 16 x 16 tiles side by side", 64, 16, 0},
        {"16 x 64: four tiles one above the other", 16, 64, 0},
        {"square 8 x 8, RGB565", 8, 8, 1},
        {"bit 2 is not looked at", 8, 8, 5},
        {"32 x 8 ARGB1555 with bit 2", 32, 8, 4},
        {"1 x 1", 1, 1, 0},
        {"1 x 4: four 1 x 1 tiles", 1, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Words rows = placeTexels(c.width, c.height);
        const auto file = textureFile(bodyWithTexture("TEX", c.width, c.height, c.flags, kit::twiddleStrip(rows, c.width, c.height)));
        RgbaImage image;
        ASSERT_TRUE(findTextureByName(file, kG3dbAt, "TEX", image));
        // Only bit 0 picks the format, so flags 5 must read as RGB565 and flags 4 as ARGB1555.
        EXPECT_EQ(image, expandedImage(c.width, c.height, rows, (c.flags & 1) != 0));
    }
}

TEST(NamedTexture, TilesOfASideNotAPowerOfTwoReadWordsPastTheDataAsZero)
{
    // 64 x 40: tiles of side 40; the second tile's indices reach 1600 + twiddle(23, 39) = 3199,
    // past the 2560 words of the data.
    constexpr std::uint32_t width = 64, height = 40, side = 40;
    Words data(width * height);
    // Each word holds its own index with bit 15 set. As 2560 is below 0x7FFF no two words are
    // equal, so a wrong index shows up as a wrong pixel.
    for (std::size_t k = 0; k < data.size(); ++k)
        data[k] = static_cast<std::uint16_t>(0x8000 | (k & 0x7FFF));
    kit::ByteWriter body;
    body.zeros(36);
    kit::addNamedTexture(body, "WIDE", width, height, 0, data);
    // The furthest index is 639 words beyond the first one outside the data, and these bytes
    // amount to 2000 words. A decoder that read on into the body would therefore find 0xFFFF there
    // instead of the expected zero.
    for (int k = 0; k < 4000; ++k)
        body.u8(0xFF); // bytes of the body after the data must not be taken either
    const auto file = textureFile(body.data());
    RgbaImage image;
    ASSERT_TRUE(findTextureByName(file, kG3dbAt, "WIDE", image));
    ASSERT_EQ(image.pixels.size(), std::size_t{width} * height);
    std::size_t outside = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The tile number is x / 40, so columns 40 to 63 fall in the second tile, which starts
            // at word 1600. The last argument, 64, is the power of two that covers side 40.
            const std::uint32_t index = side * side * (x / side) + kit::twiddledPlace(x % side, y % side, 64);
            const std::uint32_t expected = index < data.size() ? argb1555ToRgba(data[index]) : 0u;
            ASSERT_EQ(image.pixels[y * width + x], expected) << x << "," << y;
            outside += index < data.size() ? 0 : 1;
        }
    }
    // Proves that the loop really met indices past the data; without such pixels the zero rule
    // would go untested.
    EXPECT_GT(outside, 0u);
    EXPECT_EQ(side * side + kit::twiddledPlace(23, 39, 64), 3199u);
}

TEST(DecodeTwiddledTexture, RefusesSizesOutOfRangeAndDataThatDoesNotFit)
{
    struct Case {
        const char* name;
        std::uint16_t width, height;
        std::uint32_t shift;    // added to the data offset
        std::uint32_t absolute; // the data offset instead, when not 0
        int cut;                // bytes cut from the end of the file
    };
    const Case cases[] = {
        {"width 0", 0, 4, 0, 0, 0},
        {"height 0", 4, 0, 0, 0, 0},
        {"width 1025", 1025, 1, 0, 0, 0},
        {"height 1025", 1, 1025, 0, 0, 0},
        {"data one byte short", 4, 4, 0, 0, 1},
        {"data offset one further", 4, 4, 1, 0, 0},
        {"data offset far past the file", 4, 4, 0, 0x7FFFFFFF, 0},
        {"body start + data offset wraps 32 bits", 4, 4, 0, 0xFFFFFFF8u, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ByteWriter body;
        body.zeros(36);
        const auto at = kit::addNamedTexture(body, "T", c.width, c.height, 0, Words(16, 0x8001));
        // With the name at 36 this is 96, the body offset at which the texels were written.
        const std::uint32_t written = at + 16 + 44;
        // The data offset sits 40 bytes into the header. In the wrapping case, body start 16 plus
        // 0xFFFFFFF8 would be 8 in 32 bits, and 32 bytes from there fit in the file, so only a
        // wider sum refuses it.
        body.patchU32(at + 16 + 40, c.absolute != 0 ? c.absolute : written + c.shift);
        // The texels end exactly where this file ends, which is why one byte cut, or an offset one
        // further, is enough to make them not fit.
        auto file = kit::g3dbChunk(body.data());
        file.resize(file.size() - static_cast<std::size_t>(c.cut));
        // Starts out holding a pixel, so that finding it empty afterwards proves a refusal clears
        // the output and does not merely leave it alone.
        RgbaImage image{1, 1, {7}};
        EXPECT_FALSE(decodeTwiddledTexture(file, 16, 16 + at + 16, image));
        EXPECT_TRUE(image.empty());
    }
    // The same texture as written is read.
    kit::ByteWriter body;
    body.zeros(36);
    const auto at = kit::addNamedTexture(body, "T", 4, 4, 0, Words(16, 0x8001));
    RgbaImage image;
    EXPECT_TRUE(decodeTwiddledTexture(kit::g3dbChunk(body.data()), 16, 16 + at + 16, image));
    EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(16, argb1555ToRgba(0x8001)));
}

TEST(DecodeTwiddledTexture, OffsetsAreFileOffsetsBoundedByTheFileNotTheBody)
{
    // The texel data lies after the G3DB chunk (its body is only the header); the data offset
    // counts from the body start handed in.
    const Words rows = placeTexels(4, 4);
    kit::ByteWriter w;
    w.zeros(8);                            // something before the body
    const std::uint64_t bodyStart = w.size();
    // The header lies at the body start itself, file offset 8. Its data offset of 54 skips the 44
    // header bytes and the 10 zeros, so the texels are at file offset 62.
    kit::writeTextureHeader(w, 4, 4, 0, 44 + 10, false, 44);
    w.zeros(10);
    w.bytes(kit::wordBytes(kit::twiddle(rows, 4)));
    RgbaImage image;
    ASSERT_TRUE(decodeTwiddledTexture(w.data(), bodyStart, bodyStart, image));
    EXPECT_EQ(image, expandedImage(4, 4, rows, false));
    EXPECT_FALSE(decodeTwiddledTexture(w.data(), w.size() + 1, bodyStart, image)) << "body start past the file";
    EXPECT_FALSE(decodeTwiddledTexture(w.data(), bodyStart, w.size(), image)) << "header past the file";
}

TEST(FindTextureByName, TheSearchIsByBytesAndTheFirstMatchWins)
{
    // "OUTLINE" comes first: a search for LINE matches at its fourth byte, and the header lies 16
    // bytes after that.
    const Words first = placeTexels(2, 2);
    // All words are 0xFFFF, unlike those of the first texture, so the decoded image tells which of
    // the two records was taken.
    Words second(4, 0xFFFF);
    kit::ByteWriter body;
    body.zeros(36);
    const auto outlineAt = static_cast<std::uint32_t>(body.size());
    body.cstr("OUTLINE");
    // LINE begins at body offset 39, so its header belongs at 55. The 0xAA filler reaches up to
    // there and covers offset 52, where a header for OUTLINE would start: its width would read as
    // 0xAAAA, or 43690, which is over the limit of 1024.
    body.padTo(outlineAt + 3 + 16, 0xAA);
    const auto dataOffset = outlineAt + 3 + 16 + 44;
    kit::writeTextureHeader(body, 2, 2, 0, dataOffset, false, 44);
    body.bytes(kit::wordBytes(kit::twiddle(first, 2)));
    kit::addNamedTexture(body, "LINE", 2, 2, 0, second);
    const auto file = textureFile(body.data());

    RgbaImage image;
    ASSERT_TRUE(findTextureByName(file, kG3dbAt, "LINE", image));
    EXPECT_EQ(image, expandedImage(2, 2, first, false));
    // The header of "OUTLINE" would lie 16 bytes after its "O", in bytes that are no texture.
    EXPECT_FALSE(findTextureByName(file, kG3dbAt, "OUTLINE", image));
}

TEST(FindTextureByName, AFirstMatchThatDoesNotDecodeFailsTheSearch)
{
    kit::ByteWriter body;
    body.zeros(36);
    const auto bad = kit::addNamedTexture(body, "GLOW", 4, 4, 0, Words(16, 0x8000));
    // The name stays intact, so the search still stops here. The second GLOW is well formed, and
    // reading it would mean that the search had gone on after a failed decode.
    body.patchU16(bad + 16, 0); // width 0
    kit::addNamedTexture(body, "GLOW", 4, 4, 0, Words(16, 0x8000));
    RgbaImage image;
    EXPECT_FALSE(findTextureByName(textureFile(body.data()), kG3dbAt, "GLOW", image));
}

TEST(FindTextureByName, SearchRunsFromTheChunkToTheEndOfTheFile)
{
    const Words rows = placeTexels(4, 4);
    // A texture of the name before the G3DB chunk is not seen; one after the chunk's trailing
    // table is.
    kit::ByteWriter before;
    // This record could be decoded, but it differs from the later one in both format and texels,
    // so picking it up by mistake would fail the comparison.
    kit::addNamedTexture(before, "BLINK", 4, 4, 0, Words(16, 0x8000));
    kit::ByteWriter w;
    kit::writeChunk(w, "DRAM", before.data());
    const auto g3db = w.size();
    kit::ByteWriter body;
    body.zeros(36);
    kit::writeG3dbChunk(w, body.data(), 1);
    // Body offsets of data after the chunk: the chunk's body is 36 bytes, its trailing table 4.
    const auto nameAt = w.size();
    w.fixedText("BLINK", 16);
    // The name follows 16 header, 36 body and 4 table bytes, at g3db + 56. The texels are 60 bytes
    // further, at g3db + 116, and counted from the body start at g3db + 16 that gives a data
    // offset of 100.
    kit::writeTextureHeader(w, 4, 4, 1, static_cast<std::uint32_t>(nameAt + 16 + 44 - (g3db + 16)), false, 44);
    w.bytes(kit::wordBytes(kit::twiddle(rows, 4)));
    RgbaImage image;
    ASSERT_TRUE(findTextureByName(w.data(), g3db, "BLINK", image));
    EXPECT_EQ(image, expandedImage(4, 4, rows, true));
    ASSERT_TRUE(readTextureFromBytes(w.data(), "BLINK", image));
    EXPECT_EQ(image, expandedImage(4, 4, rows, true));
}

TEST(FindTextureByName, NameMustBeFollowedByAZeroByte)
{
    // LINE is found in the bytes but followed by X, so it is no match. INEX2 fails the other way
    // round: after INEX the file has a zero, not a 2.
    const auto file = textureFile(bodyWithTexture("LINEX", 2, 2, 0, Words(4, 0x8000)));
    RgbaImage image;
    EXPECT_FALSE(findTextureByName(file, kG3dbAt, "LINE", image));
    EXPECT_TRUE(findTextureByName(file, kG3dbAt, "LINEX", image));
    EXPECT_FALSE(findTextureByName(file, kG3dbAt, "INEX2", image));
}

TEST(FindTextureByName, SearchStartingAtOrPastTheEndFindsNothing)
{
    auto file = textureFile(bodyWithTexture("A", 1, 1, 0, Words(1, 0x8000)));
    file.push_back('A');
    file.push_back(0);
    RgbaImage image;
    // These starts are the lone zero byte, the end, one past the end, and a value near the top of
    // 64 bits. Past the end, an unsigned size minus start would wrap to a huge remainder, so the
    // bound has to be checked before any subtraction.
    for (const std::uint64_t from : {std::uint64_t{file.size() - 1}, std::uint64_t{file.size()},
                                     std::uint64_t{file.size() + 1}, std::uint64_t{0xFFFFFFFFFFFFFFF0u}}) {
        EXPECT_FALSE(findTextureName(file, from, "A")) << from;
        EXPECT_FALSE(findTextureByName(file, from, "A", image)) << from;
    }
    // The name and its zero are the last two bytes, and that is enough for findTextureName, which
    // reports the offset of the name without needing a header behind it.
    EXPECT_EQ(findTextureName(file, file.size() - 2, "A"), file.size() - 2);
}

TEST(ReadTextureFromFile, PassesOverChunksOfAnyTag)
{
    const Words rows = placeTexels(8, 8);
    const auto body = bodyWithTexture("BALLES", 8, 8, 0, kit::twiddle(rows, 8));
    RgbaImage image;
    // Here the G3DB chunk has to be found by walking the chunks, as no offset is passed in. The
    // first chunk's tag must not matter, only its length.
    ASSERT_TRUE(readTextureFromBytes(textureFile(body, {}, "XXXX"), "BALLES", image));
    EXPECT_EQ(image, expandedImage(8, 8, rows, false));
    ASSERT_TRUE(readTextureFromBytes(kit::g3dbChunk(body), "BALLES", image)) << "a bare G3DB file";
    EXPECT_EQ(image, expandedImage(8, 8, rows, false));
}

TEST(ReadTextureFromFile, RefusesFilesWithoutAWholeG3dbHeader)
{
    const auto body = bodyWithTexture("BALLES", 2, 2, 0, Words(4, 0x8000));
    RgbaImage image;
    // One byte less than a 12-byte chunk header.
    const std::vector<std::uint8_t> eleven(11, 0);
    EXPECT_FALSE(readTextureFromBytes(eleven, "BALLES", image));
    // A name in a file without a G3DB chunk is not searched.
    kit::ByteWriter w;
    kit::writeChunk(w, "DRAM", body);
    EXPECT_FALSE(readTextureFromBytes(w.data(), "BALLES", image));
    // 12 to 15 bytes of the G3DB header.
    const auto dram = kit::chunk("DRAM", std::vector<std::uint8_t>(4, 0));
    // Twelve bytes are enough for an ordinary chunk header, so the walk can recognise the tag, but
    // the G3DB header is 16 bytes long and must be there in full before its body is used.
    for (std::size_t n = 12; n < 16; ++n) {
        auto file = dram;
        const auto g3db = kit::g3dbChunk({});
        file.insert(file.end(), g3db.begin(), g3db.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(readTextureFromBytes(file, "", image)) << n;
    }
}

TEST(ReadTextureFromFile, FromAFolderGzippedOrNot)
{
    kit::TempFolder folder;
    const Words rows = placeTexels(4, 4);
    const auto file = textureFile(bodyWithTexture("BLINK", 4, 4, 1, kit::twiddle(rows, 4)));
    folder.write("levels/3/Hero", file);
    folder.write("levels/4/Hero", kit::gzip(file));
    const std::string root = folder.path().string();
    RgbaImage plain, packed;
    // The two reads also vary how the path is given: backslashes as separators here, then a deeper
    // root with a file name in another letter case, where the file is gzipped. Both must lead to
    // the same image.
    ASSERT_TRUE(readTextureFromFile(root, "levels\\3\\Hero", "BLINK", plain));
    ASSERT_TRUE(readTextureFromFile(root + "/levels/4", "HERO", "BLINK", packed));
    EXPECT_EQ(plain, expandedImage(4, 4, rows, true));
    EXPECT_EQ(packed, plain);
    // Filled beforehand, so a file that cannot be opened is also shown to clear the output.
    RgbaImage missing{1, 1, {7}};
    EXPECT_FALSE(readTextureFromFile(root, "levels/5/Hero", "BLINK", missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_FALSE(readTextureFromFile(root, "levels/3/Hero", "BLANK", missing));
}

// Model textures: a G3DB body holding a table of 48-byte entries and their data.
struct ModelEntry {
    std::uint16_t width, height;
    std::uint32_t flags;
    std::vector<std::uint8_t> data;
};

// Writes all entries first, then `gap` zero bytes, then the data blocks in the same order. Three
// entries of 128 data bytes and no gap give data offsets 144, 272 and 400. The size of `data` need
// not suit width and height, which lets tests build entries that must be refused.
std::vector<std::uint8_t> modelTextureBody(const std::vector<ModelEntry>& entries, std::size_t gap = 0)
{
    kit::ByteWriter body;
    std::uint32_t dataAt = static_cast<std::uint32_t>(48 * entries.size() + gap);
    for (const auto& e : entries) {
        kit::writeTextureHeader(body, e.width, e.height, e.flags, dataAt, true, 48);
        dataAt += static_cast<std::uint32_t>(e.data.size());
    }
    body.zeros(gap);
    for (const auto& e : entries)
        body.bytes(e.data);
    return body.take();
}

TEST(ModelTexture, PlainTexturesAreOneTwiddledSquare)
{
    const Words rows = placeTexels(8, 8);
    const auto data = kit::wordBytes(kit::twiddle(rows, 8));
    // The entries start at 0, 48 and 96. The third has many high bits set but bits 0 and 2 clear,
    // so it must decode just like the first.
    const auto body = modelTextureBody({{8, 8, 0, data}, {8, 8, 1, data}, {8, 8, 0xFFFFFF00u, data}});
    ByteReader reader(body);
    RgbaImage image;
    ASSERT_TRUE(decodeModelTexture(reader, 0, image));
    EXPECT_EQ(image, expandedImage(8, 8, rows, false));
    ASSERT_TRUE(decodeModelTexture(reader, 48, image));
    EXPECT_EQ(image, expandedImage(8, 8, rows, true));
    ASSERT_TRUE(decodeModelTexture(reader, 96, image)) << "only bits 0 and 2 of the flags word count";
    EXPECT_EQ(image, expandedImage(8, 8, rows, false));
}

TEST(ModelTexture, VectorQuantisedTexturesPickCodeBookEntriesPerTwoByTwoBlock)
{
    std::array<std::array<std::uint16_t, 4>, 256> codeBook{};
    // Every texel of the code book is distinct, with the entry number above the two low bits that
    // hold the place in the block, so a mistake in either one changes the pixel.
    for (std::uint32_t e = 0; e < 256; ++e) {
        for (std::uint32_t k = 0; k < 4; ++k)
            codeBook[e][k] = static_cast<std::uint16_t>(0x8000 | (e << 2) | k);
    }
    constexpr std::uint32_t side = 16, blocks = side / 2;
    std::vector<std::uint8_t> entries(blocks * blocks);
    // As 37 is odd, the 64 blocks get 64 different entries; a swapped pair of blocks cannot go
    // unnoticed.
    for (std::size_t k = 0; k < entries.size(); ++k)
        entries[k] = static_cast<std::uint8_t>((k * 37 + 11) & 0xFF);
    const auto data = kit::vectorQuantisedData(codeBook, entries, side);
    ASSERT_EQ(data.size(), 2048u + blocks * blocks);
    for (const std::uint32_t flags : {4u, 5u}) {
        const auto body = modelTextureBody({{side, side, flags, data}});
        RgbaImage image;
        ASSERT_TRUE(decodeModelTexture(ByteReader(body), 0, image));
        ASSERT_EQ(image.width, 16);
        ASSERT_EQ(image.height, 16);
        for (std::uint32_t y = 0; y < side; ++y) {
            // Pixel (3, 4) is in block (1, 2), number 17 row by row, which picks entry (17 * 37 +
            // 11) & 0xFF = 128. Its column 1, row 0 is texel 2 of that entry, the word 0x8202.
            for (std::uint32_t x = 0; x < side; ++x) {
                // Texels of an entry: column 0 row 0, column 0 row 1, column 1 row 0, column 1 row 1.
                const std::uint16_t texel = codeBook[entries[(y / 2) * blocks + x / 2]][(x % 2) * 2 + y % 2];
                const std::uint32_t expected = (flags & 1) ? rgb565ToRgba(texel) : argb1555ToRgba(texel);
                ASSERT_EQ(image.pixels[y * side + x], expected) << x << "," << y;
            }
        }
    }
}

// Model textures must be square with a side from 2 to 1024, whereas a named texture may be 1 x 1.
// Plain data needs side * side * 2 bytes; quantised data needs the 2048-byte code book plus one
// byte per 2 x 2 block, so side 8 takes 2048 + 16.
TEST(ModelTexture, SidesAndSizes)
{
    struct Case {
        const char* name;
        std::uint16_t width, height;
        std::uint32_t flags;
        std::size_t dataBytes;
        bool read;
    };
    const Case cases[] = {
        {"side 2 is read", 2, 2, 0, 8, true},
        {"side 1 is refused", 1, 1, 0, 2, false},
        {"side 1024 is read", 1024, 1024, 1, 1024 * 1024 * 2, true},
        {"side 1025 is refused", 1025, 1025, 1, 1025 * 1025 * 2, false},
        {"side 2048 is refused", 2048, 2048, 0, 16, false},
        {"not square", 4, 8, 0, 64, false},
        {"plain data one byte short", 4, 4, 0, 31, false},
        {"quantised side 2: code book and one byte", 2, 2, 4, 2049, true},
        {"quantised data one byte short", 8, 8, 4, 2048 + 15, false},
        {"quantised side 8 needs 2064 bytes", 8, 8, 4, 2048 + 16, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = modelTextureBody({{c.width, c.height, c.flags, std::vector<std::uint8_t>(c.dataBytes, 0x80)}});
        RgbaImage image{1, 1, {7}};
        ASSERT_EQ(decodeModelTexture(ByteReader(body), 0, image), c.read);
        if (c.read) {
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.pixels.size(), std::size_t{c.width} * c.height);
        } else {
            EXPECT_TRUE(image.empty());
        }
    }
}

TEST(ModelTexture, BoundedByTheBodyNotTheFile)
{
    const Words rows = placeTexels(4, 4);
    const auto body = modelTextureBody({{4, 4, 0, kit::wordBytes(kit::twiddle(rows, 4))}});
    // The same bytes, but the view ends one byte before the data does.
    ByteReader shortBody(body.data(), body.size() - 1);
    RgbaImage image;
    // The body is 48 entry bytes and 32 texel bytes; with a view of 79 the last texel is only half
    // inside, and the whole texture is refused.
    EXPECT_FALSE(decodeModelTexture(shortBody, 0, image));
    ByteReader whole(body);
    EXPECT_TRUE(decodeModelTexture(whole, 0, image));
    EXPECT_EQ(image, expandedImage(4, 4, rows, false));
    // An entry that does not fit, or lies past the view.
    ByteReader entryOnly(body.data(), 43);
    // The data offset occupies bytes 40 to 43 of an entry, so a view of 43 bytes cuts off its last
    // byte.
    EXPECT_FALSE(decodeModelTexture(entryOnly, 0, image));
    EXPECT_FALSE(decodeModelTexture(whole, body.size() - 40, image));
    // Adding 44 to this offset wraps 64 bits and gives 28, which would look as if it lay inside
    // the 80-byte view.
    EXPECT_FALSE(decodeModelTexture(whole, 0xFFFFFFFFFFFFFFF0u, image));
    // A data offset that wraps a 32-bit sum.
    auto wrapped = body;
    // Sets the little-endian data offset to 0xFFFFFFF0. Plus 32 bytes of texels that is 16 in 32
    // bits, which a narrow bounds check would accept.
    wrapped[40] = 0xF0, wrapped[41] = 0xFF, wrapped[42] = 0xFF, wrapped[43] = 0xFF;
    EXPECT_FALSE(decodeModelTexture(ByteReader(wrapped), 0, image));
}

TEST(ModelTexture, ReadsThroughABodyReaderWhoseFlagIsAlreadyCleared)
{
    const auto body = modelTextureBody({{2, 2, 0, std::vector<std::uint8_t>(8, 0x80)}});
    ByteReader reader(body);
    // The read starts at the end of the view, so it fails and clears the reader's flag. The
    // decoder must judge by its own reads: if it asked ok() on this reader, one earlier failure
    // would make good textures unreadable.
    reader.readU32At(body.size()); // the model reader's own failed read
    ASSERT_FALSE(reader.ok());
    RgbaImage image;
    EXPECT_TRUE(decodeModelTexture(reader, 0, image));
    EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(4, argb1555ToRgba(0x8080)));
}

TEST(ModelTexture, SideNotAPowerOfTwoReadsWordsPastTheDataAsZero)
{
    // Side 6: 36 words of data, but twiddle(5, 5) = 51.
    Words data(36, 0xFFFF);
    auto bytes = kit::wordBytes(data);
    // These 32 extra words cover indices 36 to 67, beyond the highest one used, 51, so any read
    // past the data would give white instead of zero.
    bytes.insert(bytes.end(), 64, 0xFF); // body bytes after the data must not be taken
    const auto body = modelTextureBody({{6, 6, 0, bytes}});
    RgbaImage image;
    ASSERT_TRUE(decodeModelTexture(ByteReader(body), 0, image));
    for (std::uint32_t y = 0; y < 6; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) {
            // The first index outside is 36, at pixel (4, 2); pixel (4, 1) has index 33 and is
            // still inside.
            const bool inside = kit::twiddledPlace(x, y, 8) < 36;
            EXPECT_EQ(image.pixels[y * 6 + x], inside ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
    }
    // Quantised side 6: 9 entry bytes, block indices up to twiddle(2, 2) = 12.
    std::array<std::array<std::uint16_t, 4>, 256> codeBook{};
    // Entry 0 and entry 9 hold different texels, so each pixel shows which of them was picked. A
    // block past the data still goes through the code book, as entry 0, and does not become a zero
    // pixel.
    codeBook[0] = {0x0001, 0x0001, 0x0001, 0x0001};
    codeBook[9] = {0x8000, 0x8000, 0x8000, 0x8000};
    std::vector<std::uint8_t> quantised;
    for (const auto& entry : codeBook) {
        for (const auto texel : entry) {
            // Code book words are stored low byte first.
            quantised.push_back(static_cast<std::uint8_t>(texel));
            quantised.push_back(static_cast<std::uint8_t>(texel >> 8));
        }
    }
    // Nine bytes, each naming entry 9: one for each block of the 3 x 3 grid.
    quantised.insert(quantised.end(), 9, 9);
    quantised.insert(quantised.end(), 16, 9); // past the data: must read as entry 0
    const auto qBody = modelTextureBody({{6, 6, 4, quantised}});
    ASSERT_TRUE(decodeModelTexture(ByteReader(qBody), 0, image));
    for (std::uint32_t y = 0; y < 6; ++y) {
        for (std::uint32_t x = 0; x < 6; ++x) {
            // Blocks (2, 1) and (2, 2) have indices 9 and 12 and lie outside; the other seven are
            // at 8 or below.
            const bool inside = kit::twiddledPlace(x / 2, y / 2, 4) < 9;
            EXPECT_EQ(image.pixels[y * 6 + x], inside ? argb1555ToRgba(0x8000) : argb1555ToRgba(0x0001)) << x << "," << y;
        }
    }
}

} // namespace
} // namespace duskward
