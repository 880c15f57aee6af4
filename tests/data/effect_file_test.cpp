// Reading effect definitions from G3DB bodies, level files and model files.
#include "data/effect.h"

#include "data/byte_reader.h"
#include "kit/allocation_count.h"
#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"
#include "kit/gzip.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Definitions = std::vector<EffectDefinition>;

// The optional count replaces the number of records stored in the body, so a test can claim more
// or fewer than were written.
std::vector<std::uint8_t> levelWith(std::span<const kit::FileEffect> effects, std::optional<std::uint32_t> count = {})
{
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects, count);
    return kit::levelFileWithBody(body.data());
}

// Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros need a function returning
// void. After a failed read the caller gets a default definition instead of an access past the end
// of an empty list.
EffectDefinition readOne(const kit::FileEffect& effect)
{
    Definitions out;
    EXPECT_TRUE(readLevelEffects(levelWith({&effect, 1}), out));
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? EffectDefinition{} : out[0];
}

TEST(EffectRecord, ReadsEveryField)
{
    kit::FileEffect e;
    e.particleCount = 300;
    e.particleLife = 1500;
    e.emissionPeriod = 25;
    // Flags are stored as whole numbers, and both 7 and -1 read as true.
    e.expires = 7;
    e.followsSource = 0;
    e.randomStartAngle = -1;
    e.emissionDuration = 4000;
    // Stored as an integer and converted to a float of the same value, sign included.
    e.startValue = -640;
    e.spareByte = -3;
    e.drawStyle = 2;
    const EffectDefinition d = readOne(e);
    EXPECT_EQ(d.particleCount, 300);
    EXPECT_EQ(d.particleLife, 1500);
    EXPECT_EQ(d.emissionPeriod, 25);
    EXPECT_TRUE(d.expires);
    EXPECT_FALSE(d.followsSource);
    EXPECT_TRUE(d.randomStartAngle);
    EXPECT_EQ(d.emissionDuration, 4000);
    EXPECT_EQ(d.startValue, -640.0f);
    EXPECT_EQ(d.spareByte, -3) << "the byte is sign-extended";
    EXPECT_EQ(d.drawStyle, 2);
    EXPECT_TRUE(d.sprite->empty()) << "a sprite of side 0 does not decode";
    EXPECT_TRUE(d.tracks.empty());
}

// One stored number is put into three fields at once, and each field limits it in its own way.
// 10000 becomes 4096 as a particle count, stays 10000 as a period and becomes 2 as a draw style.
struct ClampCase {
    const char* name;
    std::int32_t stored;
    std::int32_t particleCount; // read from `stored` as the particle count
    std::int32_t period;        // read from `stored` as the emission period
    std::int32_t drawStyle;     // read from `stored` as the draw style
};

class EffectRecordClamps : public testing::TestWithParam<ClampCase> {};

TEST_P(EffectRecordClamps, CountPeriodAndDrawStyle)
{
    const ClampCase& c = GetParam();
    kit::FileEffect e;
    e.particleCount = c.stored;
    e.emissionPeriod = c.stored;
    e.drawStyle = c.stored;
    const EffectDefinition d = readOne(e);
    EXPECT_EQ(d.particleCount, c.particleCount);
    EXPECT_EQ(d.emissionPeriod, c.period);
    EXPECT_EQ(d.drawStyle, c.drawStyle);
    // The pool is sized from the limited count, so a stored -5 gives an empty pool instead of a
    // huge size after the cast.
    const EffectInstance instance(std::make_shared<const EffectDefinition>(d));
    EXPECT_EQ(instance.particles().size(), static_cast<std::size_t>(c.particleCount)) << "the pool";
}

// The values lie on both sides of each limit. The names are spelled out because GoogleTest accepts
// only letters, digits and underscores in them, so "-5" would not do.
INSTANTIATE_TEST_SUITE_P(
    Values, EffectRecordClamps,
    testing::Values(ClampCase{"minus5", -5, 0, 1, 0}, ClampCase{"zero", 0, 0, 1, 0}, ClampCase{"one", 1, 1, 1, 1},
                    ClampCase{"two", 2, 2, 2, 2}, ClampCase{"three", 3, 3, 3, 2},
                    ClampCase{"max", 4096, 4096, 4096, 2}, ClampCase{"tenThousand", 10000, 4096, 10000, 2},
                    ClampCase{"lowest", std::numeric_limits<std::int32_t>::min(), 0, 1, 0}),
    [](const testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

// The written key has three values and a time whatever the kind. The read key shows what is left
// of them after passing through that kind's layout in the file.
struct KeyLayoutCase {
    std::int32_t kind;
    kit::FileTrackKey written;
    EffectKey read;
};

class EffectKeyLayout : public testing::TestWithParam<KeyLayoutCase> {};

TEST_P(EffectKeyLayout, ValuesAndTimeOfTheKindsLayout)
{
    const KeyLayoutCase& c = GetParam();
    kit::FileEffect e;
    // Two keys, so that the second key's place shows the key size of the kind.
    e.tracks = {kit::fileTrack(c.kind, {c.written, c.written})};
    const EffectDefinition d = readOne(e);
    ASSERT_EQ(d.tracks.size(), 1u);
    EXPECT_EQ(d.tracks[0].kind, c.kind);
    ASSERT_EQ(d.tracks[0].keys.size(), 2u);
    EXPECT_EQ(d.tracks[0].keys[0], c.read);
    EXPECT_EQ(d.tracks[0].keys[1], c.read);
}

// The fractions would be lost in an integer layout, and the time 70000 does not fit in 16 bits, so
// a layout that is too narrow shows up at once.
constexpr kit::FileTrackKey kFloatKey{{0.25f, -1.5f, 3.0e-3f}, 70000};
// -32768 is the lowest 16-bit value and 300 needs more than one byte. The negative values and the
// time -5 show that signs are kept.
constexpr kit::FileTrackKey kShortKey{{-2.0f, 300.0f, -32768.0f}, -5};
constexpr EffectKey kFloatRead{{0.25f, -1.5f, 3.0e-3f}, 70000};
constexpr EffectKey kShortRead{{-2.0f, 300.0f, -32768.0f}, -5};
// Kinds with a single value keep the first one and read the other two as zero.
constexpr EffectKey kSingleRead{{-2.0f, 0.0f, 0.0f}, -5};

// Kinds 0 to 3 store floats, 6 and 11 store three shorts, and the rest here store one. The kinds
// 12 and -1 are not refused but read with the single-value layout.
INSTANTIATE_TEST_SUITE_P(
    Kinds, EffectKeyLayout,
    testing::Values(KeyLayoutCase{0, kFloatKey, kFloatRead}, KeyLayoutCase{1, kFloatKey, kFloatRead},
                    KeyLayoutCase{2, kFloatKey, kFloatRead}, KeyLayoutCase{3, kFloatKey, kFloatRead},
                    KeyLayoutCase{4, kShortKey, kSingleRead}, KeyLayoutCase{5, kShortKey, kSingleRead},
                    KeyLayoutCase{6, kShortKey, kShortRead}, KeyLayoutCase{7, kShortKey, kSingleRead},
                    KeyLayoutCase{8, kShortKey, kSingleRead}, KeyLayoutCase{9, kShortKey, kSingleRead},
                    KeyLayoutCase{10, kShortKey, kSingleRead}, KeyLayoutCase{11, kShortKey, kShortRead},
                    KeyLayoutCase{12, kShortKey, kSingleRead}, KeyLayoutCase{-1, kShortKey, kSingleRead}),
    [](const testing::TestParamInfo<KeyLayoutCase>& info) {
        const std::int32_t kind = info.param.kind;
        // The minus sign is not allowed in a test name, so -1 becomes kindMinus1.
        return kind < 0 ? std::string("kindMinus") + std::to_string(-kind) : "kind" + std::to_string(kind);
    });

TEST(EffectRecord, DecodesTheSpriteFromTheHeaderInTheRecord)
{
    // The four texels differ from one another, so one that lands in the wrong place shows. The
    // third has its alpha bit clear.
    const std::vector<std::uint16_t> rows{kit::argb1555(true, 31, 0, 0), kit::argb1555(true, 0, 31, 0),
                                          kit::argb1555(false, 0, 0, 31), kit::argb1555(true, 31, 31, 31)};
    kit::FileEffect e;
    e.spriteWidth = 2;
    e.spriteHeight = 2;
    // The texels go into the file in twiddled order and are expected back in row order, so the
    // decoder has to undo the twiddling.
    e.spriteStored = kit::twiddle(rows, 2);
    const EffectDefinition d = readOne(e);
    ASSERT_EQ(d.sprite->width, 2);
    ASSERT_EQ(d.sprite->height, 2);
    std::vector<std::uint32_t> expected;
    for (const auto texel : rows)
        expected.push_back(argb1555ToRgba(texel));
    EXPECT_EQ(d.sprite->pixels, expected);
}

TEST(EffectRecord, ASpriteWhoseTexelsLiePastTheFileIsEmptyAndTheEffectStays)
{
    kit::FileEffect e;
    e.spriteWidth = 64;
    e.spriteHeight = 64;
    // The header asks for 4096 texels, 8192 bytes, while 32 bytes are stored.
    e.spriteStored.assign(16, 0x8000); // far fewer than 64 x 64
    e.particleLife = 77;
    const EffectDefinition d = readOne(e);
    EXPECT_TRUE(d.sprite->empty());
    EXPECT_EQ(d.particleLife, 77);
}

// A level file of 256 effects whose sprite headers all name one block of 1024 x 1024 texels (2 MiB):
// the texels of effect k start 2 x (k % `sources`) bytes into it, so the file names `sources`
// distinct sprites. Decoded effect by effect, that is 256 pictures of 4 MiB (1 GiB). `padding`
// zero bytes follow the G3DB chunk (a larger file).
std::vector<std::uint8_t> sharedSpriteLevel(std::uint32_t sources, std::size_t padding = 0)
{
    constexpr std::uint16_t kSide = 1024;
    std::vector<kit::FileEffect> effects(kEffectMaxDefinitions);
    for (kit::FileEffect& e : effects) {
        e.spriteWidth = kSide;
        e.spriteHeight = kSide;
        e.spriteFlags = 1;
    }
    // The first effect alone carries texels. The headers of the others are pointed into its block
    // further down, which keeps the file near 2 MiB.
    auto& texels = effects[0].spriteStored;
    // The extra 256 texels leave room for the shifted starts: effect 255 may begin 255 texels into
    // the block and still has a full 1024 x 1024 behind it.
    texels.resize(std::size_t{kSide} * kSide + kEffectMaxDefinitions);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint16_t>(i * 13 + i / 1021);
    kit::G3dbBodyWriter body;
    const std::uint32_t first = kit::addEffects(body, effects);
    constexpr std::uint32_t kTexelOffsetAt = 40 + 40; // the sprite header's data offset
    const std::uint32_t block = ByteReader(body.data()).readU32At(first + kTexelOffsetAt);
    // Records are 96 bytes apart. With one source every offset equals the block's start; with 256
    // sources effect 3 starts 6 bytes in, and no two effects share a start.
    for (std::uint32_t k = 0; k < kEffectMaxDefinitions; ++k)
        body.bytes().patchU32(first + 96 * k + kTexelOffsetAt, block + 2 * (k % sources));
    auto file = kit::levelFileWithBody(body.data());
    file.resize(file.size() + padding, 0);
    return file;
}

TEST(EffectTable, EffectsThatAllNameOneSpriteDecodeItOnce)
{
    const auto file = sharedSpriteLevel(1);
    Definitions out;
    std::size_t taken = 0;
    {
        // Counting starts after the file has been built, so the 2 MiB of input do not weigh on the
        // limit.
        kit::AllocationCount count;
        ASSERT_TRUE(readLevelEffects(file, out));
        taken = count.bytes();
    }
    EXPECT_LT(taken, std::size_t{16} << 20) << "one picture of 4 MiB, not one per effect";
    ASSERT_EQ(out.size(), kEffectMaxDefinitions);
    ASSERT_EQ(out[0].sprite->width, 1024);
    for (const EffectDefinition& d : out)
        ASSERT_TRUE(d.sprite.sharesPicture(out[0].sprite));
}

// How many effects of the list have a sprite; the sprites that were decoded are all different.
std::size_t decodedSprites(const Definitions& effects)
{
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        if (effects[i].sprite->empty())
            continue;
        ++decoded;
        // Compares each decoded sprite with those before it. A shared picture would be counted
        // twice and make the number of decoded ones too high.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(effects[i].sprite.sharesPicture(effects[j].sprite)) << i << " " << j;
    }
    return decoded;
}

TEST(EffectTable, SpritesDecodeNoMoreThanABudgetTiedToTheFileSize)
{
    constexpr std::uint64_t kPicture = std::uint64_t{1024} * 1024 * 4;
    const auto small = sharedSpriteLevel(kEffectMaxDefinitions);
    // Makes sure that the floor is what limits this file, since the expected number below is
    // worked out from it.
    ASSERT_EQ(effectSpriteDecodeLimit(small.size()), kEffectSpriteDecodeFloor);
    Definitions out;
    std::size_t taken = 0;
    {
        kit::AllocationCount count;
        ASSERT_TRUE(readLevelEffects(small, out));
        taken = count.bytes();
    }
    ASSERT_EQ(out.size(), kEffectMaxDefinitions) << "an effect past the budget stays, without its sprite";
    // The division rounds down to whole pictures: one that would go past the budget is not
    // decoded.
    EXPECT_EQ(decodedSprites(out), kEffectSpriteDecodeFloor / kPicture);
    // The 8 MiB on top leave room for the records and whatever else the read allocates besides the
    // pictures.
    EXPECT_LT(taken, kEffectSpriteDecodeFloor + (std::size_t{8} << 20));

    // A file of 24 MiB may decode 96 MiB of sprites.
    const auto large = sharedSpriteLevel(kEffectMaxDefinitions, std::size_t{24} << 20);
    ASSERT_TRUE(readLevelEffects(large, out));
    // Worked out from the real file size, which is more than the 24 MiB of padding because the
    // block of texels comes on top.
    EXPECT_EQ(decodedSprites(out), effectSpriteDecodeLimit(large.size()) / kPicture);
    // Without this the test would also pass if the larger file were still held to the floor.
    EXPECT_GT(decodedSprites(out), kEffectSpriteDecodeFloor / kPicture);
}

TEST(EffectTable, ReadsAtMost256EffectsAnd32TracksOf256Keys)
{
    kit::FileEffect e;
    // 300 keys, 40 tracks and 300 effects all lie above the limits of 256, 32 and 256. What is too
    // much is left out, and the read still succeeds.
    const kit::FileTrack track = kit::fileTrack(7, std::vector<kit::FileTrackKey>(300, kit::FileTrackKey{{1.0f, 0, 0}, 3}));
    e.tracks.assign(40, track);
    std::vector<kit::FileEffect> effects(300);
    effects[0] = e;
    // Each later record carries its own index as its life, so the value 255 in the last one shows
    // that the first 256 were kept, in order.
    for (std::size_t i = 1; i < effects.size(); ++i)
        effects[i].particleLife = static_cast<std::int32_t>(i);
    Definitions out;
    ASSERT_TRUE(readLevelEffects(levelWith(effects), out));
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[255].particleLife, 255);
    ASSERT_EQ(out[0].tracks.size(), 32u);
    for (const auto& t : out[0].tracks) {
        EXPECT_EQ(t.kind, 7);
        EXPECT_EQ(t.keys.size(), 256u);
    }
}

TEST(EffectTable, ACountOfZeroReadsNothingAndSucceeds)
{
    std::vector<kit::FileEffect> effects(3);
    Definitions out;
    // The three records are in the file, but the stored count decides. Reading none of them is a
    // success, unlike a file that cannot be read.
    EXPECT_TRUE(readLevelEffects(levelWith(effects, 0u), out));
    EXPECT_TRUE(out.empty());
}

TEST(EffectTable, ARecordPastTheFileEndsTheReadingWithTheEarlierOnesKept)
{
    std::vector<kit::FileEffect> effects(2);
    effects[0].particleLife = 11;
    effects[1].particleLife = 22;
    // The count claims a third record, which lies past the end of the file.
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects, 3u);
    const auto file = kit::levelFileWithBody(body.data());
    Definitions out;
    EXPECT_FALSE(readLevelEffects(file, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].particleLife, 22);

    // The second record cut by the end of the file: 12 + 24 bytes of DRAM chunk, the 16-byte
    // G3DB header and the 36-byte body table come before the first record.
    kit::G3dbBodyWriter two;
    kit::addEffects(two, effects);
    auto cut = kit::levelFileWithBody(two.data());
    // The sum is 184. Cutting at 279 bytes leaves the second record one byte short, and cutting at
    // 280 leaves it whole.
    const std::size_t secondRecord = 12 + 24 + 16 + 36 + 96;
    cut.resize(secondRecord + 95);
    EXPECT_FALSE(readLevelEffects(cut, out));
    // The list held two records from the read before, so a size of 1 also shows that it was
    // emptied first.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].particleLife, 11);
    // Built again rather than resized, because growing the cut file would fill the lost byte with
    // zero instead of the stored value.
    cut = kit::levelFileWithBody(two.data());
    cut.resize(secondRecord + 96);
    EXPECT_TRUE(readLevelEffects(cut, out)) << "a whole record whose tracks lie past the end";
    EXPECT_EQ(out.size(), 2u);
}

TEST(EffectTable, TracksAndKeysPastTheFileReadAsZeros)
{
    kit::FileEffect e;
    e.tracks = {kit::fileTrack(8, {}), kit::fileTrack(6, {{{1, 2, 3}, 4}})};
    // The count and offset are set by hand to claim three keys where none were written. The reader
    // keeps the claimed number and fills them with zeros.
    e.tracks[0].keyCount = 3;
    e.tracks[0].keysOffset = 0x7FFFFFF0u;
    e.trackCount = 3; // the third entry of the table lies past the end of the file
    kit::G3dbBodyWriter body;
    kit::addEffects(body, {&e, 1});
    // Put the table at the very end: the last entry's key count and offset are cut off.
    const auto file = kit::levelFileWithBody(body.data());
    Definitions out;
    ASSERT_TRUE(readLevelEffects(file, out));
    ASSERT_EQ(out.size(), 1u);
    const auto& tracks = out[0].tracks;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].kind, 8);
    EXPECT_EQ(tracks[0].keys, std::vector<EffectKey>(3)) << "keys far past the end read as zeros";
    EXPECT_EQ(tracks[1].kind, 6);
    EXPECT_EQ(tracks[1].keys, (std::vector<EffectKey>{{{1, 2, 3}, 4}}));
    EXPECT_EQ(tracks[2], EffectTrack{}) << "a table entry past the end is a track of kind 0 without keys";
}

TEST(EffectTable, ReadEffectDefinitionsAppendsFromAGivenBody)
{
    std::vector<kit::FileEffect> effects(2);
    effects[0].particleLife = 5;
    effects[1].particleLife = 6;
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects);
    kit::ByteWriter file;
    // The bytes in front move the chunk away from the start of the file, so the body begins at 20
    // + 16 = 36. Offsets inside the body have to be taken from there and not from the start of the
    // file.
    file.zeros(20);
    kit::writeG3dbChunk(file, body.data());
    // The record already in the list must survive: this function appends, while readLevelEffects
    // empties the list first.
    Definitions out(1);
    out[0].particleLife = 99;
    ASSERT_TRUE(readEffectDefinitions(file.data(), 20 + 16, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].particleLife, 99);
    EXPECT_EQ(out[1].particleLife, 5);
    EXPECT_EQ(out[2].particleLife, 6);
    // A body that starts past the end reads a count of 0, which counts as success and adds
    // nothing.
    EXPECT_TRUE(readEffectDefinitions(file.data(), file.size() + 100, out)) << "no count past the file";
    EXPECT_EQ(out.size(), 3u);
}

std::vector<std::uint8_t> bodyOfTwoEffects()
{
    std::vector<kit::FileEffect> effects(2);
    effects[0].particleLife = 41;
    effects[1].particleLife = 42;
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects);
    return body.data();
}

TEST(LevelEffects, ReadFromTheLevelsFolderOfTheGame)
{
    kit::TempGameFolder game;
    const auto file = kit::levelFileWithBody(bodyOfTwoEffects());
    game.write("levels/3/HERO", file);
    // The same file compressed with gzip must read alike. The negative level also shows that its
    // sign goes into the folder name.
    game.write("levels/-2/HERO", kit::gzip(file));
    for (const std::int32_t level : {3, -2}) {
        // Five records beforehand, so a size of 2 afterwards means the old ones were replaced.
        Definitions out(5);
        ASSERT_TRUE(readLevelEffects(game.path().string(), level, "HERO", out)) << level;
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].particleLife, 41);
        EXPECT_EQ(out[1].particleLife, 42);
    }
    Definitions out(5);
    EXPECT_FALSE(readLevelEffects(game.path().string(), 4, "HERO", out));
    EXPECT_TRUE(out.empty()) << "emptied first";
}

TEST(LevelEffects, TheG3dbChunkIsTakenRightAfterTheDramChunkWhateverItsTag)
{
    const auto body = bodyOfTwoEffects();
    // The DRAM chunk gets 40 bytes of content here, so the next chunk has to be found from the
    // stored size and not at a fixed place.
    auto file = kit::levelFileWithBody(body, 40);
    Definitions out;
    ASSERT_TRUE(readLevelEffects(file, out));
    EXPECT_EQ(out.size(), 2u);

    auto retagged = file;
    retagged[52] = 'X'; // the G3DB chunk's tag starts at 12 + 40
    ASSERT_TRUE(readLevelEffects(retagged, out));
    EXPECT_EQ(out.size(), 2u);

    auto notDram = file;
    // The first chunk is different: its tag is checked, and one changed letter is enough to refuse
    // the file.
    notDram[0] = 'W';
    EXPECT_FALSE(readLevelEffects(notDram, out));
    EXPECT_TRUE(out.empty());
}

TEST(LevelEffects, RefusesFilesThatEndBeforeTheBody)
{
    const auto file = kit::levelFileWithBody(bodyOfTwoEffects(), 8);
    Definitions out;
    // 20 bytes of DRAM chunk, then the 16-byte G3DB header: the body starts at 36.
    for (const std::size_t size : {0u, 11u, 12u, 35u}) {
        const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(readLevelEffects(cut, out)) << size;
    }
    const std::vector<std::uint8_t> bodyStart(file.begin(), file.begin() + 36);
    EXPECT_TRUE(readLevelEffects(bodyStart, out)) << "a body without its table reads a count of 0";
    EXPECT_TRUE(out.empty());
}

TEST(ModelEffects, PassOverWeapDramAndHandChunksOnly)
{
    const auto file = kit::modelFileWithBody(bodyOfTwoEffects());
    kit::TempGameFolder game;
    // Written with a forward slash and read with a backslash, so the reader has to translate the
    // separator.
    game.write("weapons/GUN.WPN", file);
    Definitions out(3);
    ASSERT_TRUE(readModelEffects(game.path().string(), "weapons\\GUN.WPN", out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].particleLife, 42);

    kit::ByteWriter hand;
    kit::writeChunk(hand, "HAND", std::vector<std::uint8_t>(24, 1));
    kit::writeG3dbChunk(hand, bodyOfTwoEffects());
    ASSERT_TRUE(readModelEffects(hand.data(), out));
    EXPECT_EQ(out.size(), 2u);

    kit::ByteWriter foreign;
    // DR2D begins with the same two letters as DRAM, yet it is not passed over. The effects behind
    // it are not reached and the list ends up empty.
    kit::writeChunk(foreign, "DR2D", std::vector<std::uint8_t>(8, 1));
    kit::writeG3dbChunk(foreign, bodyOfTwoEffects());
    EXPECT_FALSE(readModelEffects(foreign.data(), out));
    EXPECT_TRUE(out.empty());

    EXPECT_FALSE(readModelEffects(game.path().string(), "weapons\\NONE.WPN", out));
}

TEST(ModelEffects, RefusesFilesShorterThanSixteenBytesOrCutAtAChunk)
{
    Definitions out;
    const auto bare = kit::g3dbChunk(std::vector<std::uint8_t>{});
    ASSERT_EQ(bare.size(), 16u);
    EXPECT_TRUE(readModelEffects(bare, out)) << "a bare G3DB chunk with an empty body has no effects";
    const std::vector<std::uint8_t> fifteen(bare.begin(), bare.begin() + 15);
    EXPECT_FALSE(readModelEffects(fifteen, out));

    // The whole file is 32 bytes, well above the minimum of 16. The refusal has to come from
    // checking the room left after the DRAM chunk, which is 12 bytes.
    kit::ByteWriter cutAfterDram;
    kit::writeChunk(cutAfterDram, "DRAM", std::vector<std::uint8_t>(8, 1));
    cutAfterDram.text("G3DB").zeros(8); // 12 bytes: not a whole G3DB header
    EXPECT_FALSE(readModelEffects(cutAfterDram.data(), out));
}

TEST(SharedEffects, InstancesKeepTheirDefinitionWhenTheListIsReplaced)
{
    Definitions read(2);
    read[1].particleCount = 3;
    read[1].particleLife = 50;
    auto list = shareRecords(std::move(read));
    // The records are moved out of the list passed in, which is why it is empty on the next line.
    EXPECT_TRUE(read.empty());
    ASSERT_EQ(list.size(), 2u);
    EffectInstance instance(list[1]);
    // Drops the list's own references and then its storage, so an instance that merely pointed
    // into the list would be left without a definition.
    list.clear();
    list.shrink_to_fit();
    ASSERT_NE(instance.definition(), nullptr);
    EXPECT_EQ(instance.definition()->particleLife, 50);
    EXPECT_EQ(instance.particles().size(), 3u);
    // The copy holds its own share of the definition, so resetting the original on the next line
    // does not take it away.
    EffectInstance copy = instance;
    instance = EffectInstance();
    EXPECT_EQ(copy.definition()->particleCount, 3);
}

} // namespace
} // namespace duskward
