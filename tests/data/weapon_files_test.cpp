/*
 * Checks the readers of weapon and hand files on files that the kit writers build in memory, then
 * cut short, retagged or patched at single bytes and words. A file opens with a four-byte tag and
 * the payload size at byte 4; the payload starts at byte 12, and a weapon file's rows at byte 52.
 * Readers differ in what a refusal leaves behind: some reset their outputs, others leave them as
 * they were, so tests fill the outputs with marker values before the call. The last test repeats
 * the reads by folder and name, gzipped and plain.
 */
#include "data/weapon_files.h"

#include "data/byte_reader.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/gzip.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"
#include "kit/weapon_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Indices = std::vector<std::int32_t>;

// Gives ten consecutive values, so rowOf(1) is 1 .. 10 and a row read from the wrong offset or in
// the wrong order cannot match.
std::array<std::int16_t, 10> rowOf(std::int16_t first)
{
    std::array<std::int16_t, 10> row{};
    for (std::size_t k = 0; k < row.size(); ++k)
        row[k] = static_cast<std::int16_t>(first + static_cast<std::int16_t>(k));
    return row;
}

// Works on its own copy, so the caller's file stays whole for the next case. It is meant for
// shortening; a larger size would append zeros.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(WeaponSlots, PairsOfKindOneAreEffectsAndOfKindThreePropertyAnimations)
{
    kit::WeapFile weap;
    weap.modelIndex = 3;
    // The first four pairs are the low half: effects 4 and 5, hence firstHalf 2, and property
    // animation 2, while kind 2 is ignored. The high half adds 6 four times, and repeats are kept.
    // The 42 already in effects is replaced, unlike the contents of the property lists.
    weap.pairs = {{{1, 4}, {3, 2}, {2, 9}, {1, 5}, {1, 6}, {1, 6}, {1, 6}, {1, 6}}};
    const auto file = kit::weapFile(weap);
    std::int32_t model = 99;
    Indices effects{42};
    std::int32_t firstHalf = -7;
    Indices low{77};
    Indices high{88};
    ASSERT_TRUE(readWeaponSlots(file, model, effects, &firstHalf, &low, &high));
    EXPECT_EQ(model, 3);
    EXPECT_EQ(effects, (Indices{4, 5, 6, 6, 6, 6}));
    EXPECT_EQ(firstHalf, 2);
    EXPECT_EQ(low, (Indices{77, 2})) << "the property lists are appended to";
    EXPECT_EQ(high, (Indices{88}));
}

TEST(WeaponSlots, PropertyAnimationsOfBothHalvesAndListsNotGiven)
{
    kit::WeapFile weap;
    weap.modelIndex = -5;
    // Kinds 0, 4 and 255 fill no list. The only effect, 8, is the sixth pair and so in the high
    // half, which is why firstHalf is 0 further down.
    weap.pairs = {{{3, 1}, {0, 0}, {3, 255}, {4, 4}, {3, 7}, {1, 8}, {3, 9}, {255, 1}}};
    const auto file = kit::weapFile(weap);
    std::int32_t model = 0;
    Indices effects;
    Indices low, high;
    ASSERT_TRUE(readWeaponSlots(file, model, effects, nullptr, &low, &high));
    EXPECT_EQ(model, -5);
    EXPECT_EQ(effects, (Indices{8}));
    EXPECT_EQ(low, (Indices{1, 255})) << "slot indices keep 255";
    EXPECT_EQ(high, (Indices{7, 9}));
    std::int32_t firstHalf = -1;
    // The same vector is passed again and still ends as {8}, not {8, 8}: effects are cleared on
    // every read.
    ASSERT_TRUE(readWeaponSlots(file, model, effects, &firstHalf, nullptr, nullptr));
    EXPECT_EQ(firstHalf, 0);
    EXPECT_EQ(effects, (Indices{8}));
}

TEST(WeaponSlots, RefusesShortAndForeignFilesAfterResetting)
{
    kit::WeapFile weap;
    weap.pairs[0] = {1, 3};
    const auto file = kit::weapFile(weap);
    ASSERT_GE(file.size(), 52u);
    auto hand = file;
    hand[0] = 'H', hand[1] = 'A', hand[2] = 'N', hand[3] = 'D';
    // A refusal resets only model and effects; firstHalf and the property list keep their markers.
    // 47 bytes are one short of the smallest readable file, and the third file differs from the
    // good one only in its tag.
    for (const auto& bytes : {cut(file, 47), cut(file, 0), hand}) {
        std::int32_t model = 5;
        Indices effects{1};
        std::int32_t firstHalf = 9;
        Indices low{1};
        EXPECT_FALSE(readWeaponSlots(bytes, model, effects, &firstHalf, &low, nullptr));
        EXPECT_EQ(model, -1);
        EXPECT_TRUE(effects.empty());
        EXPECT_EQ(firstHalf, 9);
        EXPECT_EQ(low, (Indices{1}));
    }
    std::int32_t model = 0;
    Indices effects;
    EXPECT_TRUE(readWeaponSlots(cut(file, 48), model, effects, nullptr, nullptr, nullptr)) << "48 bytes are enough";
    EXPECT_EQ(effects, (Indices{3}));
}

TEST(WeaponSecondSlots, ReadsTheBlockAtItsPayloadOffset)
{
    kit::WeapFile weap;
    // Two rows push the block 40 bytes further into the payload, so a reader that assumed a fixed
    // place would fail here. The byte 255 becomes -1, and the pairs of kind 2 and 0 are dropped.
    weap.rows = {rowOf(1), rowOf(20)};
    weap.secondBlock = kit::WeapSecondBlock{2, {3, 255, 7}, {{{1, 4}, {3, 5}, {1, 6}, {2, 9}, {1, 7}, {3, 8}, {3, 9}, {0, 0}}}};
    weap.tail = kit::g3dbChunk(std::vector<std::uint8_t>(36, 0));
    WeaponSecondBlock block;
    ASSERT_TRUE(readWeaponSecondSlots(kit::weapFile(weap), block));
    EXPECT_EQ(block.modelIndex, 2);
    EXPECT_EQ(block.byteIndices, (std::array<std::int32_t, 3>{3, -1, 7}));
    EXPECT_EQ(block.effectsLow, (Indices{4, 6}));
    EXPECT_EQ(block.effectsHigh, (Indices{7}));
    EXPECT_EQ(block.propertyAnimationsLow, (Indices{5}));
    EXPECT_EQ(block.propertyAnimationsHigh, (Indices{8, 9}));
}

TEST(WeaponSecondSlots, ModelIndexZeroIsReadButGivesFalse)
{
    kit::WeapFile weap;
    weap.secondBlock = kit::WeapSecondBlock{0, {1, 2, 3}, {{{1, 4}, {3, 5}, {}, {}, {1, 6}, {}, {}, {3, 1}}}};
    WeaponSecondBlock block;
    // False here does not mean refused: the block is filled in as usual, and only an index above
    // zero gives true. Callers can tell the cases apart by the fields alone.
    EXPECT_FALSE(readWeaponSecondSlots(kit::weapFile(weap), block));
    EXPECT_EQ(block.modelIndex, 0);
    EXPECT_EQ(block.byteIndices, (std::array<std::int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(block.effectsLow, (Indices{4}));
    EXPECT_EQ(block.effectsHigh, (Indices{6}));
    EXPECT_EQ(block.propertyAnimationsLow, (Indices{5}));
    EXPECT_EQ(block.propertyAnimationsHigh, (Indices{1}));
    weap.secondBlock->modelIndex = -3;
    EXPECT_FALSE(readWeaponSecondSlots(kit::weapFile(weap), block));
    EXPECT_EQ(block.modelIndex, -3);
}

TEST(WeaponSecondSlots, RefusedBlocksLeaveEverythingReset)
{
    kit::WeapFile weap;
    weap.secondBlock = kit::WeapSecondBlock{2, {1, 2, 3}, {{{1, 4}, {3, 5}, {1, 6}, {3, 7}, {1, 6}, {3, 1}, {1, 1}, {3, 1}}}};
    const auto good = kit::weapFile(weap);
    const std::uint32_t blockOffset = ByteReader(good).readU32At(48);
    const std::uint32_t payloadSize = ByteReader(good).readU32At(4);
    ASSERT_EQ(payloadSize, blockOffset + 32);

    struct Case {
        const char* name;
        std::uint64_t patchAt;
        std::uint32_t value;
        std::size_t size;
    };
    // Each case breaks one condition: the block's 32 bytes must lie within the payload, and the
    // payload within the file. Added in 32 bits, 0xFFFFFFF0 + 32 would wrap to 16 and seem to fit,
    // so the sum needs more room. Cases that only shorten the file write the value already there.
    const Case cases[] = {
        {"second block offset 0", 48, 0, good.size()},
        {"payload one byte short of the block", 4, payloadSize - 1, good.size()},
        {"file shorter than the payload", 4, payloadSize, good.size() - 1},
        {"offset far past the payload", 48, 0xFFFFFFFFu, good.size()},
        {"offset + 32 wraps 32 bits", 48, 0xFFFFFFF0u, good.size()},
        {"payload size past the file", 4, 0xFFFFFFFFu, good.size()},
        {"51 bytes", 48, blockOffset, 51},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = good;
        kit::ByteWriter patch;
        patch.u32(c.value);
        // The patch goes in before the cut, because the word at 48 ends at byte 52 and would not
        // fit into a file already cut to 51.
        std::copy(patch.data().begin(), patch.data().end(), file.begin() + static_cast<std::ptrdiff_t>(c.patchAt));
        file.resize(c.size);
        WeaponSecondBlock block;
        block.modelIndex = 4;
        block.byteIndices = {1, 2, 3};
        block.effectsLow = {1};
        block.effectsHigh = {1};
        block.propertyAnimationsLow = {1};
        block.propertyAnimationsHigh = {1};
        EXPECT_FALSE(readWeaponSecondSlots(file, block));
        EXPECT_EQ(block, WeaponSecondBlock{});
    }
    // A payload of exactly offset + 32 in a file of exactly 12 + payload bytes is read.
    WeaponSecondBlock block;
    EXPECT_TRUE(readWeaponSecondSlots(good, block));
}

TEST(WeaponRecords, RowsToTheEndOfThePayload)
{
    struct Case {
        const char* name;
        std::size_t rows;
        std::uint32_t extra;
        std::size_t expected;
    };
    // The number of rows is (payload - 40) / 20 rounded down: 79 gives 39 / 20 = 1, and 100 gives
    // 3. The extra bytes never make a partial row, and the chunk after the payload adds none.
    const Case cases[] = {
        {"payload 40: no rows", 0, 0, 0},
        {"payload 59: no rows", 0, 19, 0},
        {"payload 60: one row", 1, 0, 1},
        {"payload 79: one row", 1, 19, 1},
        {"payload 80: two rows", 2, 0, 2},
        {"payload 100: three rows", 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::WeapFile weap;
        for (std::size_t k = 0; k < c.rows; ++k)
            weap.rows.push_back(rowOf(static_cast<std::int16_t>(-3 + 100 * static_cast<int>(k))));
        weap.extraPayloadBytes = c.extra;
        weap.trailingCount = 2;
        weap.tail = kit::g3dbChunk(std::vector<std::uint8_t>(36, 0x7F));
        std::vector<WeaponAnimationRow> rows{WeaponAnimationRow{}};
        ASSERT_TRUE(readWeaponRecords(kit::weapFile(weap), rows));
        ASSERT_EQ(rows.size(), c.expected);
        for (std::size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k].animations, weap.rows[k]);
    }
}

TEST(WeaponRecords, RefusedFilesLeaveTheListAsItWas)
{
    kit::WeapFile weap;
    weap.rows = {rowOf(1)};
    const auto good = kit::weapFile(weap);
    auto hand = good;
    hand[0] = 'H', hand[1] = 'A', hand[2] = 'N', hand[3] = 'D';
    auto claimsMore = good;
    claimsMore[4] = static_cast<std::uint8_t>(claimsMore[4] + 1);
    auto huge = good;
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
    // The payload must end within the file. One byte missing and a size one too large break this
    // from either side. With a size of 0xFFFFFFFF, adding 12 in 32 bits would wrap to 11 and seem
    // to fit. Eleven bytes cannot hold the 12 that precede the payload.
    for (const auto& file : {cut(good, good.size() - 1), cut(good, 11), hand, claimsMore, huge}) {
        std::vector<WeaponAnimationRow> rows{WeaponAnimationRow{}, WeaponAnimationRow{}};
        rows[1].animations[3] = 5;
        const auto before = rows;
        EXPECT_FALSE(readWeaponRecords(file, rows));
        EXPECT_EQ(rows, before);
    }
    // Twelve bytes with payload size 0: no rows, and the list is emptied.
    kit::ByteWriter w;
    kit::writeChunk(w, "WEAP", {});
    std::vector<WeaponAnimationRow> rows{WeaponAnimationRow{}};
    EXPECT_TRUE(readWeaponRecords(w.data(), rows));
    EXPECT_TRUE(rows.empty());
}

TEST(WeaponWord, KindOfAWeaponFile)
{
    kit::WeapFile weap;
    weap.kind = 7;
    const auto file = kit::weapFile(weap);
    EXPECT_EQ(readWeaponWord(file), 7);
    weap.kind = -2;
    EXPECT_EQ(readWeaponWord(kit::weapFile(weap)), -2);
    // The kind needs the first 52 bytes. The refusal value -1 lies within the range of kinds, so a
    // stored -1 would look the same as a refusal.
    EXPECT_EQ(readWeaponWord(cut(file, 52)), 7);
    EXPECT_EQ(readWeaponWord(cut(file, 51)), -1);
    auto hand = file;
    hand[0] = 'H', hand[1] = 'A', hand[2] = 'N', hand[3] = 'D';
    EXPECT_EQ(readWeaponWord(hand), -1);
}

TEST(WeaponByteIndices, ByteTwoFiftyFiveMeansNone)
{
    kit::WeapFile weap;
    weap.byteIndices = {0, 255, 3, 254, 255, 1, 2};
    const auto file = kit::weapFile(weap);
    std::array<std::int32_t, 7> indices{};
    ASSERT_TRUE(readWeaponByteIndices(file, indices));
    EXPECT_EQ(indices, (std::array<std::int32_t, 7>{0, -1, 3, 254, -1, 1, 2}));
    std::array<std::int32_t, 7> untouched{9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(readWeaponByteIndices(cut(file, 51), untouched));
    EXPECT_EQ(untouched, (std::array<std::int32_t, 7>{9, 9, 9, 9, 9, 9, 9}));
}

// A G3DB chunk with the three sprites; FLARE is 4 x 4 RGB565, GLOW 8 x 4, LINE 2 x 2.
std::vector<std::uint8_t> spriteChunk(bool withLine = true)
{
    kit::ByteWriter body;
    body.zeros(36);
    // FLARE's 0xF800 is full red in RGB565. The other two are ARGB1555, where 0x83E0 is full green
    // with the alpha bit set and 0x7C00 full red with it clear.
    kit::addNamedTexture(body, "FLARE", 4, 4, 1, std::vector<std::uint16_t>(16, 0xF800));
    kit::addNamedTexture(body, "GLOW", 8, 4, 0, std::vector<std::uint16_t>(32, 0x83E0));
    if (withLine)
        kit::addNamedTexture(body, "LINE", 2, 2, 0, std::vector<std::uint16_t>(4, 0x7C00));
    return kit::g3dbChunk(body.data());
}

TEST(HandLight, ValuesOfTheLight)
{
    kit::HandFile hand;
    // The channels become 0x80, 0xFF and 0xFE and are packed with the first in the lowest byte,
    // which gives 0x00FEFF80. The beam word keeps its order and only loses its top byte, 0xAA.
    hand.colour = {0x40, 0x80, 0x7F};
    hand.beamWord = 0xAA332211;
    hand.values = {9, 8, 7};
    hand.on = 0;
    hand.beamMode = 3;
    HandLight light;
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    EXPECT_FALSE(light.on);
    EXPECT_EQ(light.beamMode, 3);
    EXPECT_EQ(light.colour, 0x00FEFF80u);
    EXPECT_EQ(light.beamColour, 0x00332211u);
    EXPECT_EQ(light.values, (std::array<std::uint8_t, 3>{9, 8, 7}));
}

TEST(HandLight, ColourChannelsAreDoubledOrFull)
{
    struct Case {
        std::uint8_t file;
        std::uint32_t channel;
    };
    // Values below 0x80 are doubled, so 0x7F gives 0xFE. From 0x80 on, doubling would reach 0x100
    // and spill into the next channel, so the result stays at 0xFF.
    const Case cases[] = {{0x00, 0x00}, {0x01, 0x02}, {0x40, 0x80}, {0x7F, 0xFE}, {0x80, 0xFF}, {0xC0, 0xFF}, {0xFF, 0xFF}};
    for (const auto& c : cases) {
        kit::HandFile hand;
        hand.colour = {c.file, 0, c.file};
        HandLight light;
        ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
        EXPECT_EQ(light.colour, c.channel | (c.channel << 16)) << int(c.file);
    }
}

TEST(HandLight, SpritesOnlyWhenTheLightIsOn)
{
    kit::HandFile hand;
    hand.tail = spriteChunk();
    HandLight light;
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    EXPECT_TRUE(light.on);
    // Pixels hold red in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF.
    // LINE's clear alpha bit gives alpha 0 but keeps the red. The second read below reuses the
    // object, so the sprites of the first must be emptied when the light is off.
    EXPECT_EQ(light.flare, (RgbaImage{4, 4, std::vector<std::uint32_t>(16, 0xFF0000FFu)}));
    EXPECT_EQ(light.glow, (RgbaImage{8, 4, std::vector<std::uint32_t>(32, 0xFF00FF00u)}));
    EXPECT_EQ(light.line, (RgbaImage{2, 2, std::vector<std::uint32_t>(4, 0x000000FFu)}));

    hand.on = 0;
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    EXPECT_FALSE(light.on);
    EXPECT_TRUE(light.flare.empty());
    EXPECT_TRUE(light.glow.empty());
    EXPECT_TRUE(light.line.empty());
}

TEST(HandLight, AMissingSpriteStaysEmpty)
{
    kit::HandFile hand;
    hand.tail = spriteChunk(false);
    HandLight light;
    light.line = RgbaImage{1, 1, {7}};
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    EXPECT_FALSE(light.flare.empty());
    EXPECT_FALSE(light.glow.empty());
    EXPECT_TRUE(light.line.empty());
}

TEST(HandLight, SpritesAreSearchedAfterThePayloadOnly)
{
    // A larger payload that itself holds "LINE" and a texture header: the search starts after it.
    kit::HandFile hand;
    // The plain payload is 24 bytes, which with the 12 before it makes the first 36 bytes of the
    // file. The 64 extra bytes start at byte 36 and take the decoy, and the size check before the
    // copy keeps it out of the real sprites.
    hand.payloadSize = 24 + 64;
    hand.tail = spriteChunk(false);
    auto file = kit::handFile(hand);
    kit::ByteWriter inPayload;
    kit::addNamedTexture(inPayload, "LINE", 1, 1, 0, std::vector<std::uint16_t>(1, 0x8000));
    ASSERT_LE(inPayload.size(), 64u);
    std::copy(inPayload.data().begin(), inPayload.data().end(), file.begin() + 36);
    HandLight light;
    ASSERT_TRUE(readHandLight(file, light));
    EXPECT_FALSE(light.flare.empty());
    EXPECT_TRUE(light.line.empty());
}

TEST(HandLight, TheTrailingCountOfTheHandChunkIsNotAdded)
{
    // With one trailing word the real G3DB body starts 4 bytes after where the reader takes it.
    // Data offsets written 4 larger than the real body's offsets decode; the real ones do not.
    kit::ByteWriter body;
    body.zeros(36);
    const auto at = kit::addNamedTexture(body, "FLARE", 2, 2, 0, std::vector<std::uint16_t>{0x8001, 0x8002, 0x8003, 0x8004});
    // The pixels start 60 bytes after the returned position, and the word holding their offset is
    // the four bytes just before them, at at + 16 + 40.
    const std::uint32_t dataOffset = at + 16 + 44;
    kit::HandFile hand;
    hand.trailingCount = 1;

    body.patchU32(at + 16 + 40, dataOffset + 4);
    hand.tail = kit::g3dbChunk(body.data());
    HandLight light;
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    // The stored pixels fill the picture column by column, so the top row is made of the first and
    // third.
    EXPECT_EQ(light.flare.pixels, (std::vector<std::uint32_t>{argb1555ToRgba(0x8001), argb1555ToRgba(0x8003),
                                                              argb1555ToRgba(0x8002), argb1555ToRgba(0x8004)}));

    body.patchU32(at + 16 + 40, dataOffset);
    hand.tail = kit::g3dbChunk(body.data());
    ASSERT_TRUE(readHandLight(kit::handFile(hand), light));
    ASSERT_EQ(light.flare.pixels.size(), 4u);
    // With the offset of the real body the data is taken four bytes early, so the first pixel
    // comes from the offset word itself and not from 0x8001.
    EXPECT_NE(light.flare.pixels[0], argb1555ToRgba(0x8001));
}

TEST(HandLight, RefusesShortAndForeignFiles)
{
    kit::HandFile hand;
    const auto file = kit::handFile(hand);
    ASSERT_EQ(file.size(), 36u);
    auto weap = file;
    weap[0] = 'W', weap[1] = 'E', weap[2] = 'A', weap[3] = 'P';
    for (const auto& bytes : {cut(file, 35), cut(file, 0), weap}) {
        HandLight light;
        light.on = true;
        light.colour = 5;
        light.glow = RgbaImage{1, 1, {7}};
        EXPECT_FALSE(readHandLight(bytes, light));
        EXPECT_EQ(light, HandLight{});
    }
    // 36 bytes with the light on and a payload size past the file: read, no sprites.
    auto far = file;
    // Unlike the weapon readers that follow the payload size, this one accepts a size past the end
    // of the file: the light's values are still read, and just the sprites are missing.
    far[4] = far[5] = far[6] = far[7] = 0xFF;
    HandLight light;
    ASSERT_TRUE(readHandLight(far, light));
    EXPECT_TRUE(light.on);
    EXPECT_TRUE(light.flare.empty());
}

TEST(WeaponFiles, ReadFromAFolderGzippedOrNot)
{
    kit::TempFolder folder;
    kit::WeapFile weap;
    weap.modelIndex = 2;
    weap.kind = 4;
    weap.byteIndices = {1, 2, 3, 4, 5, 6, 255};
    weap.pairs[0] = {1, 3};
    weap.pairs[5] = {3, 1};
    weap.rows = {rowOf(10)};
    weap.secondBlock = kit::WeapSecondBlock{1, {0, 0, 0}, {}};
    folder.write("weapon/HG/weapon1", kit::weapFile(weap));
    folder.write("weapon/HG/weapon2", kit::gzip(kit::weapFile(weap)));
    kit::HandFile hand;
    hand.tail = spriteChunk();
    folder.write("hand/HAND1", kit::handFile(hand));
    const std::string root = folder.path().string();

    // The first name has backslashes, the second differs in case from the path written above and
    // leads to the gzipped copy. Both must give the same values.
    for (const std::string name : {"weapon\\HG\\weapon1", "weapon/hg/WEAPON2"}) {
        SCOPED_TRACE(name);
        std::int32_t model = 0;
        Indices effects, low, high;
        ASSERT_TRUE(readWeaponSlots(root, name, model, effects, nullptr, &low, &high));
        EXPECT_EQ(model, 2);
        EXPECT_EQ(effects, (Indices{3}));
        EXPECT_EQ(high, (Indices{1}));
        WeaponSecondBlock block;
        EXPECT_TRUE(readWeaponSecondSlots(root, name, block));
        std::vector<WeaponAnimationRow> rows;
        ASSERT_TRUE(readWeaponRecords(root, name, rows));
        // The count is not fixed at one, because rows run to the end of the payload and the second
        // block's first 20 bytes count as another row.
        ASSERT_GE(rows.size(), 1u);
        EXPECT_EQ(rows[0].animations, rowOf(10));
        EXPECT_EQ(readWeaponWord(root, name), 4);
        std::array<std::int32_t, 7> indices{};
        ASSERT_TRUE(readWeaponByteIndices(root, name, indices));
        EXPECT_EQ(indices[6], -1);
    }
    HandLight light;
    ASSERT_TRUE(readHandLight(root, "hand\\HAND1", light));
    EXPECT_FALSE(light.line.empty());

    // A missing file: every reader says so.
    std::int32_t model = 3;
    Indices effects{1};
    EXPECT_FALSE(readWeaponSlots(root, "weapon/HG/none", model, effects, nullptr, nullptr, nullptr));
    EXPECT_EQ(model, -1);
    EXPECT_TRUE(effects.empty());
    WeaponSecondBlock block;
    block.modelIndex = 5;
    EXPECT_FALSE(readWeaponSecondSlots(root, "weapon/HG/none", block));
    EXPECT_EQ(block, WeaponSecondBlock{});
    std::vector<WeaponAnimationRow> rows{WeaponAnimationRow{}};
    EXPECT_FALSE(readWeaponRecords(root, "weapon/HG/none", rows));
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(readWeaponWord(root, "weapon/HG/none"), -1);
    std::array<std::int32_t, 7> indices{7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(readWeaponByteIndices(root, "weapon/HG/none", indices));
    EXPECT_EQ(indices[0], 7);
    light.on = true;
    EXPECT_FALSE(readHandLight(root, "hand/none", light));
    EXPECT_EQ(light, HandLight{});
}

} // namespace
} // namespace duskward
