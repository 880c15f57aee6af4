// The weapon and hand file readers against damaged files: every prefix of a well-formed file and
// copies with single words overwritten by hostile values must be refused or read into values that
// keep the readers' promises, the same on a second read. Run under the sanitizers, this also shows
// that no read leaves the file's bytes.
#include "data/weapon_files.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/corruption.h"
#include "kit/picture_writer.h"
#include "kit/weapon_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using Indices = std::vector<std::int32_t>;

bool allBytes(const Indices& list)
{
    for (const auto v : list) {
        if (v < 0 || v > 255)
            return false;
    }
    return true;
}

// Stored bytes 0 .. 254 are read as themselves and 255 as -1, so 255 itself must not come out.
bool allByteIndices(std::span<const std::int32_t> list)
{
    for (const auto v : list) {
        if (v < -1 || v > 254)
            return false;
    }
    return true;
}

// Damage may still leave a readable file, so neither outcome is demanded here. What is checked is
// the promise that belongs to whichever result the reader gives.
void checkWeaponFile(std::span<const std::uint8_t> file, const std::string& what)
{
    SCOPED_TRACE(what);
    std::int32_t model = 0;
    Indices effects, low, high;
    std::int32_t firstHalf = -1;
    if (readWeaponSlots(file, model, effects, &firstHalf, &low, &high)) {
        // The file holds eight pairs, each filling at most one list. firstHalf counts the effects
        // from the first four pairs, so it cannot exceed the number of effects.
        EXPECT_LE(effects.size() + low.size() + high.size(), 8u);
        EXPECT_GE(firstHalf, 0);
        EXPECT_LE(firstHalf, static_cast<std::int32_t>(effects.size()));
        EXPECT_TRUE(allBytes(effects) && allBytes(low) && allBytes(high));
    } else {
        EXPECT_EQ(model, -1);
        EXPECT_TRUE(effects.empty());
    }

    WeaponSecondBlock block;
    const bool second = readWeaponSecondSlots(file, block);
    // The result is true exactly when the index is above zero, so a refused block must leave the
    // index at zero or below.
    EXPECT_EQ(second, block.modelIndex > 0);
    EXPECT_LE(block.effectsLow.size() + block.propertyAnimationsLow.size(), 4u);
    EXPECT_LE(block.effectsHigh.size() + block.propertyAnimationsHigh.size(), 4u);
    EXPECT_TRUE(allByteIndices(block.byteIndices));
    WeaponSecondBlock again;
    EXPECT_EQ(readWeaponSecondSlots(file, again), second);
    EXPECT_EQ(again, block);

    // The row put in beforehand reveals a refusal that changed the list's length. Rows start at
    // byte 52 and take 20 bytes each, so the file's size bounds their number.
    std::vector<WeaponAnimationRow> rows{WeaponAnimationRow{}};
    if (readWeaponRecords(file, rows)) {
        EXPECT_LE(52 + 20 * rows.size(), file.size());
    } else {
        EXPECT_EQ(rows.size(), 1u);
    }

    const std::int16_t kind = readWeaponWord(file);
    std::array<std::int32_t, 7> indices{9, 9, 9, 9, 9, 9, 9};
    const bool hasIndices = readWeaponByteIndices(file, indices);
    EXPECT_TRUE(allByteIndices(indices));
    // Where the indices are refused the word must be refused too, which gives -1. The reverse is
    // not asserted, because a file may store -1 as its kind.
    if (!hasIndices) {
        EXPECT_EQ(kind, -1);
    }
}

void checkImage(const RgbaImage& image)
{
    if (image.empty())
        return;
    EXPECT_GT(image.width, 0);
    EXPECT_GT(image.height, 0);
    // The factors are widened first, because the product of damaged sizes could overflow an int.
    EXPECT_EQ(image.pixels.size(), std::size_t(image.width) * std::size_t(image.height));
}

void checkHandFile(std::span<const std::uint8_t> file, const std::string& what)
{
    SCOPED_TRACE(what);
    HandLight light;
    if (!readHandLight(file, light)) {
        EXPECT_EQ(light, HandLight{});
        return;
    }
    EXPECT_EQ(light.beamColour >> 24, 0u);
    EXPECT_EQ(light.colour >> 24, 0u);
    if (!light.on) {
        EXPECT_TRUE(light.flare.empty() && light.glow.empty() && light.line.empty());
    }
    checkImage(light.flare);
    checkImage(light.glow);
    checkImage(light.line);
    // Reading into a fresh object must give the same light, so no result may depend on what was
    // there before.
    HandLight again;
    EXPECT_TRUE(readHandLight(file, again));
    EXPECT_EQ(again, light);
}

TEST(WeaponFileCorruption, WeaponFile)
{
    kit::WeapFile weap;
    weap.modelIndex = 2;
    weap.kind = 3;
    weap.byteIndices = {0, 1, 255, 3, 4, 255, 6};
    weap.pairs = {{{1, 4}, {3, 2}, {2, 9}, {1, 5}, {1, 6}, {3, 1}, {1, 7}, {0, 0}}};
    weap.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}};
    weap.secondBlock = kit::WeapSecondBlock{1, {2, 255, 4}, {{{1, 1}, {3, 2}, {1, 3}, {3, 4}, {1, 5}, {3, 6}, {1, 7}, {3, 8}}}};
    weap.trailingCount = 1;
    kit::ByteWriter body;
    body.zeros(36);
    weap.tail = kit::g3dbChunk(body.data());
    const auto file = kit::weapFile(weap);
    // The undamaged file has to be readable first; if it were not, the damaged copies could all be
    // refused and show little.
    WeaponSecondBlock block;
    ASSERT_TRUE(readWeaponSecondSlots(file, block));
    std::vector<WeaponAnimationRow> rows;
    ASSERT_TRUE(readWeaponRecords(file, rows));
    // The payload is 40 + 2 * 20 + 32 = 112 bytes, and (112 - 40) / 20 gives three whole rows with
    // 12 bytes left over.
    ASSERT_EQ(rows.size(), 3u); // two rows, then the first 20 bytes of the second block
    kit::forEachCorruption(file, file.size() / 4, checkWeaponFile);
}

TEST(WeaponFileCorruption, HandFile)
{
    kit::ByteWriter body;
    body.zeros(36);
    kit::addNamedTexture(body, "FLARE", 4, 4, 1, std::vector<std::uint16_t>(16, 0xF800));
    kit::addNamedTexture(body, "GLOW", 8, 4, 0, std::vector<std::uint16_t>(32, 0x83E0));
    kit::addNamedTexture(body, "LINE", 2, 2, 0, std::vector<std::uint16_t>(4, 0x7C00));
    kit::HandFile hand;
    hand.colour = {1, 0x80, 0x7F};
    hand.beamWord = 0x01020304;
    hand.beamMode = 2;
    hand.tail = kit::g3dbChunk(body.data());
    const auto file = kit::handFile(hand);
    HandLight light;
    ASSERT_TRUE(readHandLight(file, light));
    // All three sprites must decode here, so that copies with harmless damage reach the picture
    // checks.
    ASSERT_FALSE(light.flare.empty() || light.glow.empty() || light.line.empty());
    kit::forEachCorruption(file, file.size() / 4, checkHandFile);
}

} // namespace
} // namespace duskward
