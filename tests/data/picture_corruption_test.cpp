// The picture and texture readers against damaged files: every prefix of a well-formed file and
// copies with single words overwritten by hostile values must be refused (with an empty image) or
// read into a picture whose pixels match its size. Run under the sanitizers, this also shows that
// no read leaves the bytes.
#include "data/picture.h"
#include "data/texture.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/corruption.h"
#include "kit/picture_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Checks what a reader gave for one damaged file, and that a second read gives the same.
void expectSound(const std::function<bool(RgbaImage&)>& read, std::int32_t maxSide, const std::string& what)
{
    SCOPED_TRACE(what);
    RgbaImage image{3, 3, std::vector<std::uint32_t>(9, 7)};
    const bool ok = read(image);
    if (!ok) {
        EXPECT_TRUE(image.empty());
        return;
    }
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    EXPECT_LE(image.width, maxSide);
    EXPECT_LE(image.height, maxSide);
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height));
    RgbaImage again;
    EXPECT_TRUE(read(again));
    EXPECT_EQ(again, image);
}

std::size_t wordsOf(const std::vector<std::uint8_t>& image)
{
    return image.size() / 4;
}

TEST(PictureCorruption, VrmPicture)
{
    std::vector<std::uint16_t> words;
    for (std::uint16_t k = 0; k < 6 * 5; ++k)
        words.push_back(static_cast<std::uint16_t>(k * 0x0421));
    const auto file = kit::vrmFile({6, 5, 4, 3, words, 20});
    RgbaImage whole;
    ASSERT_TRUE(readVrmBytes(file, whole));
    kit::forEachCorruption(file, wordsOf(file), [](std::span<const std::uint8_t> bytes, const std::string& what) {
        expectSound([&](RgbaImage& out) { return readVrmBytes(bytes, out); }, 0xFFFF, what);
    });
}

TEST(PictureCorruption, FontTexture)
{
    std::vector<std::uint16_t> rows(16 * 16);
    for (std::size_t k = 0; k < rows.size(); ++k)
        rows[k] = static_cast<std::uint16_t>(k % 3);
    const auto file = kit::pvrFile({1, 1, 16, 16, kit::twiddle(rows, 16)});
    RgbaImage whole;
    ASSERT_TRUE(readFontBytes(file, whole));
    kit::forEachCorruption(file, wordsOf(file), [](std::span<const std::uint8_t> bytes, const std::string& what) {
        expectSound([&](RgbaImage& out) { return readFontBytes(bytes, out); }, kFontMaxSide, what);
    });
}

TEST(PictureCorruption, NamedTextureFile)
{
    kit::ByteWriter body;
    body.zeros(36);
    std::vector<std::uint16_t> strip(16 * 4);
    for (std::size_t k = 0; k < strip.size(); ++k)
        strip[k] = static_cast<std::uint16_t>(0x8000 | k);
    kit::addNamedTexture(body, "STRIP", 16, 4, 0, kit::twiddleStrip(strip, 16, 4));
    kit::addNamedTexture(body, "SQUARE", 4, 4, 1, std::vector<std::uint16_t>(16, 0x1234));
    kit::ByteWriter w;
    kit::writeChunk(w, "DR2D", std::vector<std::uint8_t>(8, 0x22), 1);
    kit::writeG3dbChunk(w, body.data(), 1);
    const auto file = w.take();
    RgbaImage whole;
    ASSERT_TRUE(readTextureFromBytes(file, "STRIP", whole));
    ASSERT_TRUE(readTextureFromBytes(file, "SQUARE", whole));
    kit::forEachCorruption(file, wordsOf(file), [](std::span<const std::uint8_t> bytes, const std::string& what) {
        for (const char* name : {"STRIP", "SQUARE"}) {
            expectSound([&](RgbaImage& out) { return readTextureFromBytes(bytes, name, out); },
                        static_cast<std::int32_t>(kTextureMaxSide), what + " " + name);
        }
    });
}

TEST(PictureCorruption, ModelTextureTable)
{
    // Two 48-byte entries, plain and vector-quantised, then their data.
    std::array<std::array<std::uint16_t, 4>, 256> codeBook{};
    for (std::size_t e = 0; e < codeBook.size(); ++e)
        codeBook[e] = {static_cast<std::uint16_t>(e), 1, 2, 3};
    const auto quantised = kit::vectorQuantisedData(codeBook, std::vector<std::uint8_t>(16, 5), 8);
    const auto plain = kit::wordBytes(std::vector<std::uint16_t>(16, 0xF00F));
    kit::ByteWriter body;
    kit::writeTextureHeader(body, 4, 4, 0, 96, true, 48);
    kit::writeTextureHeader(body, 8, 8, 5, static_cast<std::uint32_t>(96 + plain.size()), true, 48);
    body.bytes(plain);
    body.bytes(quantised);
    const auto image = body.take();
    RgbaImage whole;
    ASSERT_TRUE(decodeModelTexture(ByteReader(image), 0, whole));
    ASSERT_TRUE(decodeModelTexture(ByteReader(image), 48, whole));
    // The entries and the start of the data are worth overwriting; the prefixes cover the rest.
    kit::forEachCorruption(image, 40, [](std::span<const std::uint8_t> bytes, const std::string& what) {
        for (const std::uint64_t entry : {0u, 48u}) {
            expectSound([&](RgbaImage& out) { return decodeModelTexture(ByteReader(bytes), entry, out); },
                        static_cast<std::int32_t>(kTextureMaxSide), what + " entry " + std::to_string(entry));
        }
    });
}

} // namespace
} // namespace duskward
