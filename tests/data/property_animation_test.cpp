// Reading property animations and playing them against colour and part targets.
#include "data/property_animation.h"

#include "common/game_random.h"
#include "kit/chunk_writer.h"
#include "kit/effect_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Animations = std::vector<PropertyAnimation>;
using Rgb = std::array<std::uint8_t, 3>;
using Values = std::array<std::int32_t, 3>;
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// Gives the bytes of a G3DB body holding the animations. `count` lets a test store a number of
// animations that differs from the length of the list.
std::vector<std::uint8_t> bodyWith(std::span<const kit::FilePropertyAnimation> animations,
                                   std::optional<std::uint32_t> count = {})
{
    kit::G3dbBodyWriter body;
    kit::addPropertyAnimations(body, animations, count);
    return body.data();
}

// Players share ownership of a constant definition, so one animation can drive several of them.
// The default startValue of -1 means that the animation sets no start value.
std::shared_ptr<const PropertyAnimation> animation(std::int32_t length, std::vector<PropertyTrack> tracks,
                                                   std::int32_t startValue = -1)
{
    return std::make_shared<const PropertyAnimation>(PropertyAnimation{length, startValue, std::move(tracks)});
}

PropertyTrack track(std::int32_t kind, std::vector<PropertyKey> keys)
{
    return {kind, std::move(keys)};
}

// A key of a track that uses one number; the other two values stay 0, as the reader leaves them
// for such tracks.
PropertyKey key(std::int32_t value, std::int32_t time)
{
    return {{value, 0, 0}, time};
}

TEST(PropertyAnimationTable, ReadsLengthStartValueAndTracksInTheirKeyLayouts)
{
    kit::FilePropertyAnimation a;
    a.length = 2500;
    a.startValue = 8192;
    // Keys of kind 4 carry three values and those of kinds 0, 8 and 9 carry one. The negative
    // values and times check sign extension, and -32768 is the lowest a 16-bit value can hold.
    a.tracks = {kit::fileTrack(4, {{{-2, 300, -32768}, -5}, {{1, 2, 3}, 40}}),
                kit::fileTrack(0, {{{-7, 0, 0}, 12}, {{1, 0, 0}, 13}}), kit::fileTrack(8, {{{4096, 0, 0}, 0}}),
                kit::fileTrack(9, {{{3, 0, 0}, 1}})};
    Animations out;
    ASSERT_TRUE(readLevelPropertyAnimations(kit::levelFileWithBody(bodyWith({&a, 1})), out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].length, 2500);
    EXPECT_EQ(out[0].startValue, 8192);
    const std::vector<PropertyTrack> expected{
        track(4, {{{-2, 300, -32768}, -5}, {{1, 2, 3}, 40}}), track(0, {key(-7, 12), key(1, 13)}),
        track(8, {key(4096, 0)}), track(9, {key(3, 1)})};
    EXPECT_EQ(out[0].tracks, expected);
}

TEST(PropertyAnimationTable, ReadsAtMost256AnimationsOf32TracksOf256Keys)
{
    std::vector<kit::FilePropertyAnimation> list(300);
    // The length repeats the index, so a length of 255 in the last entry shows that the first 256
    // were kept in order.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].length = static_cast<std::int32_t>(i);
    // One animation exceeds both inner limits. What lies beyond a limit is dropped and the reading
    // still succeeds.
    list[3].tracks.assign(40, kit::fileTrack(7, std::vector<kit::FileTrackKey>(300, {{1, 0, 0}, 2})));
    Animations out;
    ASSERT_TRUE(readLevelPropertyAnimations(kit::levelFileWithBody(bodyWith(list)), out));
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[255].length, 255);
    ASSERT_EQ(out[3].tracks.size(), 32u);
    EXPECT_EQ(out[3].tracks[31].keys.size(), 256u);
}

TEST(PropertyAnimationTable, ARecordPastTheFileEndsTheReadingWithTheEarlierOnesKept)
{
    std::vector<kit::FilePropertyAnimation> list(2);
    list[0].length = 10;
    list[1].length = 20;
    auto file = kit::levelFileWithBody(bodyWith(list));
    // 12 + 24 bytes of DRAM chunk, the 16-byte G3DB header and the 36-byte body table.
    const std::size_t second = 12 + 24 + 16 + 36 + 20;
    // The second record starts at byte 108, after the first one's 20 bytes, and needs 20 itself.
    // With 127 bytes it is one short and reading fails; with 128 it just fits. The repeated read
    // gives two entries and not three, so the level reader replaces the list.
    file.resize(second + 19);
    Animations out;
    EXPECT_FALSE(readLevelPropertyAnimations(file, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].length, 10);
    file.resize(second + 20);
    EXPECT_TRUE(readLevelPropertyAnimations(file, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].length, 20);
}

TEST(PropertyAnimationTable, TracksAndKeysPastTheFileReadAsZeros)
{
    kit::FilePropertyAnimation a;
    a.tracks = {kit::fileTrack(4, {})};
    // The counts promise more than the body holds: two keys where none were written, and below, a
    // second track that does not exist. Unlike an animation record cut short, this does not fail
    // the reading.
    a.tracks[0].keyCount = 2;
    // This offset is 16 below 2^32, so adding a larger base to it in 32 bits would wrap round to
    // the start of the file and pick up real bytes as keys.
    a.tracks[0].keysOffset = 0xFFFFFFF0u;
    a.trackCount = 2;
    Animations out;
    ASSERT_TRUE(readLevelPropertyAnimations(kit::levelFileWithBody(bodyWith({&a, 1})), out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].tracks.size(), 2u);
    EXPECT_EQ(out[0].tracks[0], track(4, std::vector<PropertyKey>(2)));
    EXPECT_EQ(out[0].tracks[1], PropertyTrack{});
}

TEST(PropertyAnimationTable, AppendsFromAGivenBodyAndReadsNothingForACountOfZero)
{
    std::vector<kit::FilePropertyAnimation> list(2);
    list[1].length = 5;
    const auto file = kit::levelFileWithBody(bodyWith(list));
    Animations out(1);
    // The position is that of the G3DB body: 36 bytes of DRAM chunk and a 16-byte header. This
    // reader appends, so the one entry already present stays in front of the two read.
    ASSERT_TRUE(readPropertyAnimations(file, 12 + 24 + 16, out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].length, 5);
    // The level reader clears the list first, so a count of zero leaves it empty although the
    // records are still in the body.
    ASSERT_TRUE(readLevelPropertyAnimations(kit::levelFileWithBody(bodyWith(list, 0u)), out));
    EXPECT_TRUE(out.empty());
}

TEST(PropertyAnimationFiles, LevelAndModelFilesFromTheGameFolder)
{
    std::vector<kit::FilePropertyAnimation> list(3);
    list[2].length = 33;
    const auto body = bodyWith(list);
    kit::TempGameFolder game;
    game.write("levels/12/LEVEL", kit::levelFileWithBody(body));
    game.write("models/LAMP", kit::modelFileWithBody(body));
    // Nine old entries are put in before the read; only the three from the file may remain.
    Animations out(9);
    ASSERT_TRUE(readLevelPropertyAnimations(game.path().string(), 12, "LEVEL", out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].length, 33);
    out.resize(9);
    // The name uses a backslash although the file was written under models/LAMP, so the reader has
    // to convert the separator.
    ASSERT_TRUE(readModelPropertyAnimations(game.path().string(), "models\\LAMP", out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].length, 33);

    EXPECT_FALSE(readLevelPropertyAnimations(game.path().string(), 12, "NONE", out));
    EXPECT_TRUE(out.empty());
    out.resize(2);
    ASSERT_TRUE(readModelPropertyAnimations(kit::levelFileWithBody(body, 8), out)) << "the DRAM chunk is passed over";
    EXPECT_EQ(out.size(), 3u);
    // A DRAM chunk may come before the G3DB chunk, but an unknown one may not: both readers give
    // up even though a good G3DB chunk follows.
    kit::ByteWriter foreign;
    kit::writeChunk(foreign, "XXXX", std::vector<std::uint8_t>(4, 0));
    kit::writeG3dbChunk(foreign, body);
    EXPECT_FALSE(readModelPropertyAnimations(foreign.data(), out));
    EXPECT_FALSE(readLevelPropertyAnimations(foreign.data(), out));
}

// One row of the table: the keys, the time to sample at, and the three values expected.
struct SampleCase {
    const char* name;
    std::vector<PropertyKey> keys;
    std::int64_t time;
    Values out;
};

class ColourTrackSample : public testing::TestWithParam<SampleCase> {};

// The pair of neighbouring keys used is the first whose later key lies beyond the time; after the
// last key its value holds. Before the first key the line through the first two is extended
// backwards and not held.
TEST_P(ColourTrackSample, IntegerInterpolationTruncatingTowardZero)
{
    const SampleCase& c = GetParam();
    // The outputs start at -1 so that the case without keys can show that nothing is written.
    Values out{-1, -1, -1};
    sampleColourTrack(c.keys, c.time, out);
    EXPECT_EQ(out, c.out);
}

// In "quarter", time 10 of 40 moves the second value by -100 x 10 / 40 = -25, from 100 to 75. With
// keys at 20, 10 and 30, time 12 uses the pair 10 and 30: 64 - 64 x 2 / 20 is 64 - 6 = 58. Two
// keys at time 5 would divide by zero, so 1 is used: 50 x (4 - 5) / 1 = -50.
INSTANTIATE_TEST_SUITE_P(
    Table, ColourTrackSample,
    testing::Values(
        SampleCase{"noKeysWritesNothing", {}, 5, {-1, -1, -1}},
        SampleCase{"oneKey", {{{10, 20, 30}, 100}}, 0, {10, 20, 30}},
        SampleCase{"quarter", {{{0, 100, 200}, 0}, {{100, 0, 201}, 40}}, 10, {25, -25 + 100, 200}},
        SampleCase{"fractionTruncated", {{{0, 0, 0}, 0}, {{10, -10, 255}, 3}}, 1, {3, -3, 84}},
        SampleCase{"atTheLaterKey", {{{0, 0, 0}, 0}, {{10, 10, 10}, 3}}, 3, {10, 10, 10}},
        SampleCase{"pastTheLastKey", {{{0, 0, 0}, 0}, {{10, 10, 10}, 3}, {{7, 8, 9}, 5}}, 99, {7, 8, 9}},
        SampleCase{"beforeTheFirstKeyExtendsTheLine", {{{100, 100, 100}, 10}, {{200, 0, 100}, 20}}, 0, {0, 200, 100}},
        SampleCase{"equalTimesDivideByOne", {{{0, 0, 0}, 5}, {{50, 0, 0}, 5}, {{0, 0, 0}, 9}}, 4, {-50, 0, 0}},
        SampleCase{"keysOutOfOrder", {{{0, 0, 0}, 20}, {{64, 0, 0}, 10}, {{0, 0, 0}, 30}}, 12, {58, 0, 0}},
        // -65535 x (2^31 + 32766): about -1.4e14, formed in 64 bits and wrapped to 32.
        SampleCase{"wideProductsWrap",
                   {{{-32768, 32767, 0}, 32766}, {{32767, -32768, 0}, 32767}},
                   std::numeric_limits<std::int32_t>::min(),
                   {131070, -131071, 0}}),
    [](const testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.name); });

TEST(PropertyAnimationPlayer, WithoutAnAnimationEveryCallDoesNothing)
{
    PropertyAnimationPlayer player;
    // A value other than the default, so that a call which reset the accumulator would be noticed.
    player.accumulator = 77;
    ColourTarget colour;
    PartTarget part;
    player.advanceColour(colour, 10);
    player.advancePart(part, 10);
    player.finishColour(colour);
    player.finishPart(part);
    player.startWithValue(nullptr, colour);
    EXPECT_EQ(player.elapsed, 0);
    EXPECT_EQ(player.accumulator, 77);
    EXPECT_EQ(colour, ColourTarget{});
    EXPECT_EQ(part, PartTarget{});
}

TEST(PropertyAnimationPlayer, AnAnimationOfLengthZeroNeverChangesItsTarget)
{
    PropertyAnimationPlayer player;
    // These tracks would change visibility, value and colour at time 0. With length 0 the player
    // counts as finished from the start, so neither advancing nor finishing applies them.
    player.start(animation(0, {track(0, {key(1, 0)}), track(7, {key(4096, 0)}), track(4, {{{100, 100, 100}, 0}})}));
    ColourTarget colour;
    player.advanceColour(colour, 50);
    player.finishColour(colour);
    PartTarget part;
    player.advancePart(part, 50);
    player.finishPart(part);
    EXPECT_EQ(colour, ColourTarget{});
    EXPECT_EQ(part, PartTarget{});
    EXPECT_EQ(player.elapsed, 0);
    EXPECT_EQ(player.accumulator, 0);
}

TEST(PropertyAnimationPlayer, TheLastAdvanceAppliesItsWholeStepThenNothingMore)
{
    PropertyAnimationPlayer player;
    player.start(animation(1000, {track(0, {key(1, 0), key(0, 1020), key(1, 1060)}), track(7, {key(4096, 0)})}));
    // Places the player just before its end. The key at 0 is already behind it and is not applied
    // again, which is why `visible` is set by hand below.
    player.elapsed = 950;
    ColourTarget colour;
    colour.visible = true;
    // The step runs from 950 to 1050 and is not cut at the length of 1000, so the key at 1020 acts
    // and the one at 1060 does not. The next call finds 1050 past the length and does nothing.
    player.advanceColour(colour, 100);
    EXPECT_FALSE(colour.visible) << "the key at 1020 lies inside 950 .. 1050";
    EXPECT_EQ(player.accumulator, 100 * 4096) << "all 100 ms are integrated";
    EXPECT_EQ(colour.value, 100.0f);
    EXPECT_EQ(player.elapsed, 1050);
    player.advanceColour(colour, 100);
    EXPECT_FALSE(colour.visible);
    EXPECT_EQ(player.accumulator, 100 * 4096);
    EXPECT_EQ(player.elapsed, 1050);
}

TEST(PropertyAnimationPlayer, AStepKeyAtZeroActsFirstAndOneAtTheEndOfAStepWaitsForTheNext)
{
    PropertyAnimationPlayer player;
    player.start(animation(1000, {track(0, {key(0, 0), key(1, 10)}), track(3, {key(1, 0), key(0, 10)})}));
    ColourTarget colour;
    colour.visible = true;
    PartTarget part;
    part.seen = true;
    // Step keys act when their time is at or after the start of a step and before its end. This
    // step covers 0 to 9, so the key at 10 is left for the next one; no key is applied twice or
    // skipped between steps.
    player.advanceColour(colour, 10);
    EXPECT_FALSE(colour.visible);
    player.advanceColour(colour, 1);
    EXPECT_TRUE(colour.visible);

    PropertyAnimationPlayer partPlayer;
    // The definition is shared but the position is not: this player starts from 0 although the
    // first has already reached 11.
    partPlayer.start(player.sharedDefinition());
    partPlayer.advancePart(part, 10);
    EXPECT_FALSE(part.seen);
    EXPECT_TRUE(part.flat);
    partPlayer.advancePart(part, 1);
    EXPECT_TRUE(part.seen);
    EXPECT_FALSE(part.flat);
}

TEST(PropertyAnimationPlayer, ARateOf4096RaisesTheValueByOnePerMillisecond)
{
    PropertyAnimationPlayer player;
    ColourTarget colour;
    // The accumulator counts in units of 1/4096, so a start value of 5 x 4096 shows as 5.0 at
    // once, before any advance.
    player.startWithValue(animation(1000, {track(7, {key(4096, 0)})}, 5 * 4096), colour);
    EXPECT_EQ(colour.value, 5.0f);
    player.advanceColour(colour, 10);
    EXPECT_EQ(colour.value, 15.0f);
    EXPECT_EQ(player.accumulator, 15 * 4096);
    player.advanceColour(colour, 3);
    EXPECT_EQ(colour.value, 18.0f);
}

TEST(PropertyAnimationPlayer, RateTracksIntegrateSegmentsAndANegativeAccumulatorShowsZero)
{
    PropertyAnimationPlayer player;
    // -100 rules until 10 (also before its own time 5), then 300.
    player.start(animation(1000, {track(7, {key(-100, 5), key(300, 10)}), track(8, {})}));
    player.accumulator = 0;
    ColourTarget colour;
    colour.value = 9.0f;
    // Eight milliseconds at -100 give -800. The value shown is cut at 0, which replaces the 9 set
    // above, but the accumulator keeps its negative sum.
    player.advanceColour(colour, 8);
    EXPECT_EQ(player.accumulator, -800);
    EXPECT_EQ(colour.value, 0.0f);
    // From 8 to 18 the first two milliseconds still run at -100 and the other eight at 300, so the
    // sum goes from -800 to 1400. The empty track of kind 8 adds nothing.
    player.advanceColour(colour, 10);
    EXPECT_EQ(player.accumulator, -800 - 200 + 8 * 300);
    EXPECT_EQ(colour.value, 0.0f) << "1400 is below 4096";
}

TEST(PropertyAnimationPlayer, ARandomRateSpreadsEachPositiveValuePerSegment)
{
    PropertyAnimationPlayer player;
    player.start(animation(1000, {track(8, {key(10, 0), key(-4, 3), key(2, 5)})}));
    // Looks ahead at the random numbers and then seeds again, so that the player draws the same
    // ones.
    seedGameRand(42);
    const int r1 = gameRand();
    const int r2 = gameRand();
    const int after = gameRand();
    seedGameRand(42);
    ColourTarget colour;
    player.advanceColour(colour, 8);
    // A positive value v becomes r % (2v + 1) - v, anywhere from -v to v, so 10 gives the modulo
    // 21. The three segments last 3, 2 and 3 ms, and each uses one rate for its whole length. The
    // negative -4 is used as it is.
    EXPECT_EQ(player.accumulator, (r1 % 21 - 10) * 3 + (-4) * 2 + (r2 % 5 - 2) * 3);
    EXPECT_EQ(gameRand(), after) << "a negative value draws no number";
}

TEST(PropertyAnimationPlayer, StartWithValue)
{
    PropertyAnimationPlayer player;
    player.accumulator = 123;
    ColourTarget colour;
    colour.value = 7.0f;
    // With -1 the accumulator and the target stay as they were, but the new definition is still
    // taken.
    player.startWithValue(animation(100, {}, -1), colour);
    EXPECT_EQ(player.accumulator, 123);
    EXPECT_EQ(colour.value, 7.0f);
    EXPECT_NE(player.definition(), nullptr);
    player.elapsed = 40;
    // 8192 / 4096 shows as 2.0, and elapsed goes back to 0 so that the animation plays from its
    // beginning.
    player.startWithValue(animation(100, {}, 8192), colour);
    EXPECT_EQ(player.accumulator, 8192);
    EXPECT_EQ(colour.value, 2.0f);
    EXPECT_EQ(player.elapsed, 0);
    // One unit short of 4096 shows as 0, because the fraction is dropped and not rounded.
    player.startWithValue(animation(100, {}, 4095), colour);
    EXPECT_EQ(colour.value, 0.0f);
    player.start(animation(100, {}, 8192));
    EXPECT_EQ(player.accumulator, 4095) << "start leaves the accumulator";
}

TEST(PropertyAnimationPlayer, ColourTargetsTakeTheColourClampedAndTheSecondFlagFromZero)
{
    PropertyAnimationPlayer player;
    player.start(animation(1000, {track(4, {{{-20, 300, 100}, 0}, {{20, 300, 200}, 40}}), track(6, {key(0, 0), key(5, 30)}),
                                  track(1, {key(1, 0)}), track(2, {key(3, 0)})}));
    ColourTarget colour;
    // Colours are sampled at the end of the step: at 20, halfway, the first channel is -20 + 20 =
    // 0, the second is 300 cut to 255 and the third 150. Step keys use the span 0 to 19, so the
    // key of kind 6 at 0 sets the flag and the one at 30 waits for the next call.
    player.advanceColour(colour, 20);
    EXPECT_EQ(colour.colour, (Rgb{0, 255, 150}));
    EXPECT_TRUE(colour.secondFlag);
    player.advanceColour(colour, 20);
    EXPECT_EQ(colour.colour, (Rgb{20, 255, 200}));
    EXPECT_FALSE(colour.secondFlag);
    EXPECT_FALSE(colour.visible) << "kinds 1 and 2 are not a light's";
}

// A key value of the first channel and the byte expected in the part's colour.
struct PartColourCase {
    std::int32_t value;
    std::uint8_t byte;
};

class PartColour : public testing::TestWithParam<PartColourCase> {};

TEST_P(PartColour, ValuesAreDoubledWithTheTopAndBottomCut)
{
    const PartColourCase& c = GetParam();
    PropertyAnimationPlayer player;
    // The other two channels hold 0 and 1 in every case, so they must always come out as 0 and 2.
    player.start(animation(100, {track(4, {{{c.value, 0, 1}, 0}})}));
    PartTarget part;
    player.advancePart(part, 1);
    EXPECT_EQ(part.colour, (Rgb{c.byte, 0, 2}));
}

// 127 doubles to 254, the highest result that is not cut; 128 would give 256, which no longer fits
// a byte, and becomes 255. Negative values become 0.
INSTANTIATE_TEST_SUITE_P(Table, PartColour,
                         testing::Values(PartColourCase{100, 200}, PartColourCase{127, 254}, PartColourCase{128, 255},
                                         PartColourCase{5000, 255}, PartColourCase{-1, 0},
                                         PartColourCase{-32768, 0}, PartColourCase{0, 0}));

TEST(PropertyAnimationPlayer, PartTargetsTakeTheirFourStepKindsAndIgnoreTheLightsKinds)
{
    PropertyAnimationPlayer player;
    // For a part, kind 0 sets seen, 1 blended, 2 the blend mode and 3 flat. The mode is clamped to
    // 0-3: 9 gives 3, where keeping the low two bits would give 1, and -4 gives 0.
    player.start(animation(100, {track(0, {key(1, 0)}), track(1, {key(1, 0)}), track(2, {key(9, 0), key(-4, 5)}),
                                 track(3, {key(2, 0)}), track(6, {key(0, 0)}), track(7, {key(4096, 0)})}));
    PartTarget part;
    player.advancePart(part, 3);
    EXPECT_TRUE(part.seen);
    EXPECT_TRUE(part.blended);
    EXPECT_EQ(part.blendMode, 3);
    EXPECT_TRUE(part.flat);
    EXPECT_EQ(player.accumulator, 0) << "rate tracks belong to lights";
    player.advancePart(part, 3);
    EXPECT_EQ(part.blendMode, 0);
}

TEST(PropertyAnimationPlayer, FinishPartAppliesEveryStepKeyBelowTheLengthButNotOneAtIt)
{
    PropertyAnimationPlayer player;
    // The keys at 499 and 500 lie on either side of the length, and they set opposite values so
    // that the last one applied can be told from the result.
    player.start(animation(500, {track(0, {key(0, 100), key(1, 499), key(0, 500)}), track(2, {key(2, 300)})}));
    PartTarget part;
    player.advancePart(part, 50);
    EXPECT_FALSE(part.seen);
    EXPECT_EQ(part.blendMode, 0);
    // Goes from 50 up to the length: the key at 100 clears `seen` and the one at 499 sets it.
    // Elapsed then equals the length, so later calls have nothing left to do.
    player.finishPart(part);
    EXPECT_TRUE(part.seen) << "the key at 499 is the last applied";
    EXPECT_EQ(part.blendMode, 2);
    EXPECT_EQ(player.elapsed, 500);
    player.advancePart(part, 100);
    player.finishPart(part);
    EXPECT_TRUE(part.seen) << "the key at the length is never applied";
}

TEST(PropertyAnimationPlayer, FinishColourIntegratesToTheLength)
{
    PropertyAnimationPlayer player;
    player.start(animation(300, {track(7, {key(4096, 0)}), track(4, {{{0, 0, 0}, 0}, {{100, 100, 100}, 300}})}));
    ColourTarget colour;
    player.advanceColour(colour, 100);
    // Only the remaining 200 ms are integrated on top of the first 100, so the value ends at 300.
    // The colour is sampled at 300, exactly on its last key.
    player.finishColour(colour);
    EXPECT_EQ(colour.value, 300.0f);
    EXPECT_EQ(colour.colour, (Rgb{100, 100, 100}));
    EXPECT_EQ(player.elapsed, 300);
}

TEST(PropertyAnimationPlayer, AKeyOf32767OverAHundredSecondFinishWrapsTheAccumulator)
{
    PropertyAnimationPlayer player;
    // Kinds 7 and 8 both add to the one accumulator. The colour keys end at 32767, long before
    // 100000, so the last key holds and its -32768, 32767 and 0 are clamped to 0, 255 and 0.
    player.start(animation(100'000, {track(7, {key(32767, 0)}), track(8, {key(32767, 0)}),
                                     track(4, {{{32767, -32768, 32767}, -32768}, {{-32768, 32767, 0}, 32767}})}));
    seedGameRand(9);
    const int r = gameRand();
    seedGameRand(9);
    ColourTarget colour;
    player.finishColour(colour);
    // 32767 x 100000 and the spread value x 100000, summed in 64 bits and wrapped to 32.
    const std::int64_t sum = 32767LL * 100'000 + (r % 65535 - 32767) * 100'000LL;
    EXPECT_EQ(player.accumulator, static_cast<std::int32_t>(static_cast<std::uint32_t>(sum)));
    EXPECT_EQ(colour.value, static_cast<float>(std::max(player.accumulator, 0) >> 12));
    EXPECT_EQ(colour.colour, (Rgb{0, 255, 0}));
    EXPECT_EQ(player.elapsed, 100'000);

    PropertyAnimationPlayer single;
    single.start(animation(100'000, {track(7, {key(32767, 0)})}));
    // Here the wrapped sum is the same on every run, as no random number takes part. It is
    // negative, so the value shown is 0.
    single.finishColour(colour);
    EXPECT_EQ(single.accumulator, -1018267296) << "3276700000 - 2^32";
    EXPECT_EQ(colour.value, 0.0f);
}

TEST(PropertyAnimationPlayer, ElapsedIsHeldAtTheTopInsteadOfWrapping)
{
    PropertyAnimationPlayer player;
    player.start(animation(kMaxInt, {track(7, {key(1, 0)})}));
    // Five below the largest elapsed time, so a step of 100 cannot be added in 32 bits. Elapsed
    // stops at the top, where it equals the length and ends the animation; a wrapped, negative
    // value would keep it running. The integration still counts the full 100 ms.
    player.elapsed = kMaxInt - 5;
    ColourTarget colour;
    player.advanceColour(colour, 100);
    EXPECT_EQ(player.elapsed, kMaxInt);
    EXPECT_EQ(player.accumulator, 100);
    player.advanceColour(colour, 100);
    EXPECT_EQ(player.accumulator, 100) << "finished";

    player.start(animation(kMaxInt, {track(0, {key(1, 0)})}));
    // From the lowest to the highest value the distance is 4294967295, too large for a signed
    // 32-bit number, so finishing must work it out in a wider type. The key at 0 lies within that
    // span and is applied.
    player.elapsed = std::numeric_limits<std::int32_t>::min();
    player.finishColour(colour);
    EXPECT_EQ(player.elapsed, kMaxInt);
    EXPECT_TRUE(colour.visible);
}

} // namespace
} // namespace duskward
