// Voice lines: the index of "Xa.txt", the entry names and their overrides, the archives, the ADX
// decoder, the hero of a voice file and the speaker table, on files written by the test kit.
#include "audio/voice_lines.h"

#include "audio/mixer.h"
#include "common/files.h"
#include "kit/allocation_count.h"
#include "kit/corruption.h"
#include "kit/game_tables.h"
#include "kit/paused_mixer_test.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"
#include "kit/voice_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Numbers in "Xa.txt" that do not fit 32 bits end at these limits instead of wrapping, and kMax
// also serves as the largest archive number for a path.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

using Names = std::array<std::string, 16>;
using Entries = std::vector<std::vector<std::uint8_t>>;

// The number in a name is its entry, so a looked-up name shows which table and entry were used:
// "MI_15" can only be entry 15 of the table made with "MI_".
Names archiveNames(const std::string& prefix)
{
    Names names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = prefix + std::to_string(i);
    return names;
}

// A game executable with the sound tables and the voice-archive names after them.
std::vector<std::uint8_t> voiceExecutable(const std::vector<Names>& archives)
{
    kit::SoundTables tables = kit::anchorSoundTables();
    // One element for each archive, in the order of the archive numbers, with 16 names apiece.
    tables.voiceArchives = archives;
    return kit::soundExecutable(tables);
}

std::string folderOf(const kit::TempFolder& folder)
{
    return pathToUtf8(folder.path());
}

// ---- Xa.txt -----------------------------------------------------------------------------------

struct LinesCase {
    const char* what;
    // Plain text: parseVoiceLines takes it unscrambled, while the tests that go through
    // loadVoiceIndex write the file with kit::scrambleText.
    std::string text;
    std::vector<VoiceLineEntry> expected;
};

TEST(VoiceIndex, RowsOfXaTxtGiveArchiveAndEntry)
{
    const LinesCase cases[] = {
        {"archive and entry", "3,7\n", {{3, 7}}},
        {"no archive number counts as 0", ",7\n", {{0, 7}}},
        {"a row without a comma takes no number", "12\n3,7\n", {{3, 7}}},
        {"empty rows take no number", "\n\n1,2\n\n", {{1, 2}}},
        {"CR LF rows", "1,2\r\n3,4\r\n", {{1, 2}, {3, 4}}},
        {"the entry is the number after the first comma", "1,2,3\n", {{1, 2}}},
        {"a last row without a line feed", "5,6", {{5, 6}}},
        {"huge numbers saturate", "99999999999999999999,-99999999999999999999\n", {{kMax, kMin}}},
        {"no entry number counts as 0", "4,\n4,x\n", {{4, 0}, {4, 0}}},
    };
    for (const LinesCase& c : cases) {
        // Starts with an entry that no case expects, so the comparison also shows that old lines
        // are replaced and not added to.
        std::vector<VoiceLineEntry> lines{{9, 9}};
        // The result is the number of rows dropped at the limit, which these short texts never
        // reach.
        EXPECT_EQ(parseVoiceLines(c.text, lines), 0u) << c.what;
        EXPECT_EQ(lines, c.expected) << c.what;
    }
}

TEST(VoiceIndex, RowsPastTheLimitAreDroppedAndCounted)
{
    std::string text;
    for (std::size_t i = 0; i < kMaxVoiceLines + 3; ++i)
        text += "1,2\n";
    std::vector<VoiceLineEntry> lines;
    // The three rows above kMaxVoiceLines are reported through the result, so a caller can tell a
    // full index from a cut one.
    EXPECT_EQ(parseVoiceLines(text, lines), 3u);
    EXPECT_EQ(lines.size(), kMaxVoiceLines);
}

TEST(VoiceIndex, LoadsTheScrambledIndexAndTheArchiveNames)
{
    kit::TempGameFolder game;
    game.write("Xa.txt", kit::scrambleText("0,0\n12\n,1\n1,15\n"));
    auto first = archiveNames("HA_");
    // These tests put "HA_ING_12" first wherever names are expected to load; the "no marker"
    // executable further down lacks it and yields no names.
    first[0] = "HA_ING_12";
    game.write("gloam4.exe", voiceExecutable({first, archiveNames("MI_")}));

    VoiceIndex index;
    ASSERT_TRUE(loadVoiceIndex(index, folderOf(game)));
    EXPECT_EQ(index.lines, (std::vector<VoiceLineEntry>{{0, 0}, {0, 1}, {1, 15}}));
    // The folders are joined with a backslash on every platform, so the stored path is not in the
    // form a Linux system call expects.
    EXPECT_EQ(index.xaFolder, folderOf(game) + "\\xa");
    EXPECT_EQ(index.dialogFolder, folderOf(game) + "\\Dialog");
    ASSERT_EQ(index.archiveNames.size(), 2u);
    EXPECT_EQ(voiceEntryName(index, 0), "HA_ING_12");
    EXPECT_EQ(voiceEntryName(index, 1), "HA_1");
    EXPECT_EQ(voiceEntryName(index, 2), "MI_15");
    EXPECT_EQ(voiceEntryName(index, 3), "") << "outside the index";
    EXPECT_EQ(voiceEntryName(index, -1), "");
}

TEST(VoiceIndex, WithoutXaTxtThereAreNoLinesAndNoNames)
{
    kit::TempGameFolder game;
    auto first = archiveNames("HA_");
    first[0] = "HA_ING_12";
    game.write("gloam4.exe", voiceExecutable({first}));
    // Filled beforehand, so the checks below show that a failed load clears lines and names that
    // an earlier one left behind.
    VoiceIndex index;
    index.lines = {{1, 1}};
    index.archiveNames = {first};
    EXPECT_FALSE(loadVoiceIndex(index, folderOf(game)));
    EXPECT_TRUE(index.lines.empty());
    EXPECT_TRUE(index.archiveNames.empty());
    // The folder is set even though the load fails.
    EXPECT_EQ(index.xaFolder, folderOf(game) + "\\xa");
}

// The file is there and can be read, but neither row has a comma. An index with no lines counts as
// a failed load, just like a missing file.
TEST(VoiceIndex, AnIndexWithoutRowsIsReadButGivesFalse)
{
    kit::TempGameFolder game;
    game.write("Xa.txt", kit::scrambleText("12\n\n"));
    VoiceIndex index;
    EXPECT_FALSE(loadVoiceIndex(index, folderOf(game)));
    EXPECT_TRUE(index.lines.empty());
}

// The names are optional. Whatever is wrong with the executable, the lines still load and the
// result is true; only the .wav overrides, which need a name, are lost. The ten-byte case holds
// "HA_ING_12" itself without a program around it, so finding the text alone is not enough.
TEST(VoiceIndex, ADamagedOrMissingExecutableGivesNoNamesButTheLines)
{
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> executables = {
        {"not a program image", std::vector<std::uint8_t>(4096, 0x41)},
        {"ten bytes", std::vector<std::uint8_t>{'H', 'A', '_', 'I', 'N', 'G', '_', '1', '2', 0}},
        {"no marker", voiceExecutable({archiveNames("HB_")})},
    };
    for (const auto& [what, exe] : executables) {
        kit::TempGameFolder game;
        game.write("Xa.txt", kit::scrambleText("0,0\n"));
        game.write("gloam4.exe", exe);
        VoiceIndex index;
        EXPECT_TRUE(loadVoiceIndex(index, folderOf(game))) << what;
        EXPECT_TRUE(index.archiveNames.empty()) << what;
        EXPECT_EQ(voiceWavPath(index, 0), "") << what;
    }
    // The same holds when there is no executable at all.
    kit::TempGameFolder game;
    game.write("Xa.txt", kit::scrambleText("0,0\n"));
    VoiceIndex index;
    EXPECT_TRUE(loadVoiceIndex(index, folderOf(game))) << "no executable";
    EXPECT_TRUE(index.archiveNames.empty());
}

TEST(VoiceIndex, ArchivePathsHaveTwoDigitsAtLeast)
{
    VoiceIndex index;
    // Set by hand, because the path needs only the folder and the number: no file is looked for
    // here.
    index.xaFolder = "game\\xa";
    EXPECT_EQ(voiceArchivePath(index, 5), "game\\xa\\Xa05.xa");
    EXPECT_EQ(voiceArchivePath(index, 0), "game\\xa\\Xa00.xa");
    EXPECT_EQ(voiceArchivePath(index, 123), "game\\xa\\Xa123.xa");
    EXPECT_EQ(voiceArchivePath(index, kMax), "game\\xa\\Xa2147483647.xa");
    // The sign counts toward the two places, so -3 gets no zero in front.
    EXPECT_EQ(voiceArchiveName(-3), "Xa-3.xa");
}

// ---- .wav overrides ---------------------------------------------------------------------------

TEST(VoiceWavPath, NamesFromTheExecutableGiveTheOverrideWhenItExists)
{
#ifdef _WIN32
    // Windows cannot hold the files named "C:HA.wav" and "...wav" that this case writes, and under
    // Wine the attempt does not come back.
    GTEST_SKIP() << "files named \"C:HA.wav\" and \"...wav\" exist only on Linux";
#endif
    kit::TempGameFolder game;
    // Names 1 and 7 keep the made-up form "HA_1" and "HA_7"; the others are set to one good name
    // and to names that must be refused.
    auto first = archiveNames("HA_");
    first[0] = "HA_ING_12";
    first[2] = "";
    first[3] = "..";
    first[4] = "sub\\HA_X";
    first[5] = "sub/HA_X";
    first[6] = "C:HA";
    game.write("Xa.txt", kit::scrambleText("0,0\n0,1\n0,2\n0,3\n0,4\n0,5\n0,6\n0,7\n"));
    game.write("gloam4.exe", voiceExecutable({first}));
    // Files are written for the refused names too: ".." plus ".wav" is "...wav", and "C:HA" gives
    // "C:HA.wav". An empty result therefore comes from the check of the name and not from a file
    // that is missing.
    for (const char* file : {"dialog/HA_ING_12.wav", "dialog/sub/HA_X.wav", "dialog/...wav", "dialog/C:HA.wav"})
        game.write(file, "RIFF");
    // Writing a file inside it makes "HA_7.wav" a folder, so a test for mere existence would
    // accept it.
    game.write("dialog/HA_7.wav/inner", "a folder, not a file");
    VoiceIndex index;
    ASSERT_TRUE(loadVoiceIndex(index, folderOf(game)));

    // The file lies in "dialog", but the path comes back with the index's own spelling "Dialog".
    EXPECT_EQ(voiceWavPath(index, 0), folderOf(game) + "\\Dialog\\HA_ING_12.wav") << "found in any letter case";
    EXPECT_EQ(voiceWavPath(index, 1), "") << "no file";
    EXPECT_EQ(voiceWavPath(index, 2), "") << "no name";
    EXPECT_EQ(voiceWavPath(index, 3), "") << "..";
    EXPECT_EQ(voiceWavPath(index, 4), "") << "a name with '\\'";
    EXPECT_EQ(voiceWavPath(index, 5), "") << "a name with '/'";
    EXPECT_EQ(voiceWavPath(index, 6), "") << "a drive";
    EXPECT_EQ(voiceWavPath(index, 7), "") << "a folder";
    EXPECT_EQ(voiceWavPath(index, 8), "") << "outside the index";
    EXPECT_EQ(voiceWavPath(index, -1), "");
}

// ---- ADX --------------------------------------------------------------------------------------

kit::AdxFrame frame(std::uint16_t scale, std::vector<std::int8_t> nibbles)
{
    // Nibbles that are left out still take their place in the frame: {1, 2, 3} in a frame of the
    // default size decodes to 32 samples.
    return {scale, std::move(nibbles)};
}

TEST(Adx, CoefficientsFollowTheCutoff)
{
    const double a = std::numbers::sqrt2 - std::cos(2.0 * std::numbers::pi * 500.0 / 22050.0);
    const double b = std::numbers::sqrt2 - 1.0;
    // This value c leads to both coefficients in units of 1/4096: k1 = 8192 c = 6569 and k2 =
    // -4096 c x c = -2634.
    EXPECT_NEAR((a - std::sqrt((a + b) * (a - b))) / b, 0.8019, 0.0001);
    const AdxCoefficients k = adxCoefficients(500, 22050);
    EXPECT_EQ(k.k1, 6569);
    EXPECT_EQ(k.k2, -2634);

    // With cutoff 0 the cosine is 1, a equals b and the root is 0, so c is exactly 1. The
    // coefficients are then 2 and -1, and the decoder tests below use this cutoff to get whole
    // numbers that can be worked out by hand.
    const AdxCoefficients flat = adxCoefficients(0, 22050);
    EXPECT_EQ(flat.k1, 8192);
    EXPECT_EQ(flat.k2, -4096);
    // A cutoff at a multiple of the rate: the root's argument rounds just below 0 unless clamped.
    for (std::int32_t rate : {1, 3, 7, 100, 22050, 44100}) {
        // Such a cutoff turns the angle through whole circles, so the result must equal that of
        // cutoff 0: rate 7 gives cutoff 49, seven turns.
        const std::uint32_t cutoff = static_cast<std::uint32_t>(rate) * (rate < 100 ? 7u : 1u);
        const AdxCoefficients k2 = adxCoefficients(cutoff, rate);
        EXPECT_EQ(k2.k1, 8192) << rate;
        EXPECT_EQ(k2.k2, -4096) << rate;
    }
    // The angle divides by the rate, so a rate of 0 needs an answer of its own.
    EXPECT_EQ(adxCoefficients(500, 0).k1, 0) << "no rate";
}

TEST(Adx, NibblesAreScaledAndPredictedFromTheTwoSamplesBefore)
{
    kit::AdxHeader header;
    header.cutoff = 0; // k1 8192, k2 -4096: s = n x scale + 2 s1 - s2
    header.totalSamples = 4;
    const std::vector<kit::AdxFrame> frames{frame(1, {1, 1, 1, 1})};
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, frames), samples, rate));
    // With n = 1 each time: 1, then 1 + 2 = 3, 1 + 6 - 1 = 6 and 1 + 12 - 3 = 10.
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3, 6, 10}));
    EXPECT_EQ(rate, 22050);
}

TEST(Adx, NibblesAreSignedAndSamplesClamp)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    header.totalSamples = 6;
    // High nibble first: -8 then 7 at scale 0x7FFF, then growing by prediction until clamped.
    const std::vector<kit::AdxFrame> frames{frame(0x7FFF, {-8, 0, 0, 7, 7, 7})};
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, frames), samples, rate));
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[0], -32768);
    EXPECT_EQ(samples[1], -32768) << "2 x -32768 + 0, clamped";
    // Here 0 + 2 x -32768 + 32768 is exactly -32768, so this sample needs no clamping.
    EXPECT_EQ(samples[2], -32768);
    // Shows that prediction uses the clamped samples: 7 x 32767 - 65536 + 32768 = 196601, clamped
    // to 32767. With the unclamped values as history the sum would be -819175 and the sample would
    // come out at the other end.
    EXPECT_EQ(samples[3], 32767);
    EXPECT_EQ(samples[5], 32767);
}

TEST(Adx, TheTotalStopsDecodingAndTheHistoryRunsAcrossFrames)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    // Two bytes of scale and one byte that holds two nibbles.
    header.frameSize = 3; // two samples a frame
    header.totalSamples = 5;
    const std::vector<kit::AdxFrame> frames{frame(1, {1, 1}), frame(1, {1, 1}), frame(2, {1, 7}), frame(1, {1, 1})};
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, frames), samples, rate));
    // The third frame has scale 2 and still predicts from the second: 2 + 2 x 10 - 6 = 16. The
    // total of 5 then stops in the middle of that frame, before its nibble 7.
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3, 6, 10, 16}));
}

TEST(Adx, AnEndScaleStopsTheDataAndAFirstOneGivesNothing)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    header.frameSize = 3;
    header.totalSamples = 100;
    std::vector<std::int16_t> samples;
    int rate = 0;
    // The third frame is good, and its samples must not appear: decoding ends at the end scale and
    // does not skip over it. What came before it still counts as success.
    const std::vector<kit::AdxFrame> ended{frame(1, {1, 1}), frame(kit::kAdxEndScale, {1, 1}), frame(1, {1, 1})};
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, ended), samples, rate));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3}));

    const std::vector<kit::AdxFrame> silent{frame(0x8001, {1, 1}), frame(1, {1, 1})};
    // A stream that gives no sample is a failure, and the two samples of the call before are
    // cleared.
    EXPECT_FALSE(decodeAdx(kit::adxStream(header, silent), samples, rate));
    EXPECT_TRUE(samples.empty());
}

TEST(Adx, OnlyTheFirstChannelOfAStereoStreamIsDecoded)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    header.channels = 2;
    header.frameSize = 3;
    // The total counts the samples of one channel: two left frames of two samples reach it.
    header.totalSamples = 4;
    // Left, right, left, right: the right frames would give other values.
    const std::vector<kit::AdxFrame> frames{frame(1, {1, 1}), frame(5, {7, 7}), frame(1, {1, 1}), frame(5, {-8, -8})};
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, frames), samples, rate));
    // Decoding steps over 2 x 3 bytes at a time and reads the first 3. A right frame taken by
    // mistake would show at once, since 7 x 5 is already 35.
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3, 6, 10}));

    header.channels = 0; // counts as one
    const std::vector<kit::AdxFrame> mono{frame(1, {1, 1}), frame(1, {1, 1})};
    // Without that rule the step from frame to frame would be 0 bytes.
    ASSERT_TRUE(decodeAdx(kit::adxStream(header, mono), samples, rate));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3, 6, 10}));
}

// A group is one frame for each channel, here a single frame of 3 bytes. Reading a group that is
// not whole would run past the end of the data.
TEST(Adx, AGroupIsDecodedOnlyWhenItFitsWhole)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    header.frameSize = 3;
    header.totalSamples = 100;
    const std::vector<kit::AdxFrame> frames{frame(1, {1, 1}), frame(1, {1, 1})};
    auto bytes = kit::adxStream(header, frames);
    std::vector<std::int16_t> samples;
    int rate = 0;
    bytes.pop_back(); // the second frame is one byte short
    // The cut only ends the data early: the first frame's samples are kept and the result is true.
    ASSERT_TRUE(decodeAdx(bytes, samples, rate));
    EXPECT_EQ(samples, (std::vector<std::int16_t>{1, 3}));
    // The samples start at byte 32, so only the frame's scale is left, with no nibbles behind it.
    bytes.resize(32 + 2); // the first frame is cut too
    EXPECT_FALSE(decodeAdx(bytes, samples, rate));
}

struct HeaderCase {
    const char* what;
    // The byte of the good stream that is overwritten with the value.
    std::size_t at;
    std::uint8_t value;
};

TEST(Adx, HeadersThatFailTheirChecksGiveNothing)
{
    kit::AdxHeader header;
    header.totalSamples = 64;
    const std::vector<kit::AdxFrame> frames{frame(64, {1, 2, 3}), frame(64, {1, 2, 3})};
    const auto good = kit::adxStream(header, frames);
    std::vector<std::int16_t> samples;
    int rate = 0;
    // The untouched stream has to decode first; only then does a failure below come from the one
    // changed byte.
    ASSERT_TRUE(decodeAdx(good, samples, rate));

    const HeaderCase cases[] = {
        {"first magic byte", 0, 0x81},   {"second magic byte", 1, 0x01}, {"encoding 2", 4, 2},
        {"encoding 4", 4, 4},            {"frame size 2", 5, 2},         {"frame size 0", 5, 0},
        {"8 bits per sample", 6, 8},     {"a rate of 0", 8, 0x00},       {"a negative rate", 8, 0x80},
        {"samples past the end", 2, 0xFF},
    };
    for (const HeaderCase& c : cases) {
        auto bytes = good;
        bytes[c.at] = c.value;
        // The rate takes four bytes, high byte first. 22050 is 0x00005622, so its first byte is
        // already 0 and the other three have to be cleared to make a rate of 0; with 0x80 in front
        // the value is negative as a signed number.
        if (c.at == 8) {
            bytes[9] = bytes[10] = bytes[11] = 0;
        }
        EXPECT_FALSE(decodeAdx(bytes, samples, rate)) << c.what;
        EXPECT_TRUE(samples.empty()) << c.what;
    }
    // The header fields take 20 bytes, so one byte less must be refused before any field beyond
    // the end is read.
    EXPECT_FALSE(decodeAdx(std::span(good).first(19), samples, rate)) << "19 bytes";
}

TEST(Adx, TheRateIsReportedEvenWhenALaterCheckFails)
{
    kit::AdxHeader header;
    header.sampleRate = 11025;
    header.headerOffset = 0xFFF0; // the samples would start past the end
    const auto bytes = kit::adxStream(header, {});
    std::vector<std::int16_t> samples;
    int rate = 0;
    // Twenty bytes are just enough to read the rate. It is written before the offset of the
    // samples is checked, so a caller must go by the result and not by a rate that looks valid.
    EXPECT_FALSE(decodeAdx(std::span(bytes).first(20), samples, rate));
    EXPECT_EQ(rate, 11025);
}

TEST(Adx, TheOutputIsReservedForWhatTheFramesCanGive)
{
    kit::AdxHeader header;
    header.totalSamples = 0xFFFFFFFF; // a claim of 4 billion samples
    const std::vector<kit::AdxFrame> frames{frame(64, {1, 2, 3})};
    const auto bytes = kit::adxStream(header, frames);
    std::vector<std::int16_t> samples;
    int rate = 0;
    // Counting starts after the stream is built, so only the decoder's own allocations are seen.
    kit::AllocationCount allocations;
    ASSERT_TRUE(decodeAdx(bytes, samples, rate));
    EXPECT_EQ(samples.size(), 32u);
    // One frame gives 32 samples, 64 bytes. Reserving what the header claims would ask for about 8
    // GB.
    EXPECT_LE(allocations.largest(), 32 * sizeof(std::int16_t));
}

TEST(Adx, DecodingReusesTheOutputsStorage)
{
    const auto bytes = kit::adxSpeech(22050, 22050);
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(bytes, samples, rate));
    EXPECT_EQ(samples.size(), 22050u);
    kit::AllocationCount allocations;
    // The first call has grown the vector to 22050 samples; the second must clear it and keep its
    // capacity, which saves an allocation when lines are decoded one after another into the same
    // vector.
    ASSERT_TRUE(decodeAdx(bytes, samples, rate));
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(Adx, AnyCorruptionOfAStreamIsCleanAndBounded)
{
    kit::AdxHeader header;
    header.totalSamples = 100;
    header.channels = 2;
    const std::vector<kit::AdxFrame> frames{frame(64, {1, 2, 3}), frame(64, {1}), frame(9, {4, 5}), frame(9, {6})};
    const auto bytes = kit::adxStream(header, frames);
    kit::forEachCorruption(bytes, bytes.size() / 4, [](std::span<const std::uint8_t> image, const std::string& what) {
        std::vector<std::int16_t> samples;
        int rate = 0;
        kit::AllocationCount allocations;
        const bool decoded = decodeAdx(image, samples, rate);
        // The result and the output have to agree, so a caller may test either one.
        EXPECT_EQ(decoded, !samples.empty()) << what;
        // A frame of m bytes gives 2 (m - 2) samples: never more samples than twice the bytes.
        EXPECT_LE(samples.size(), 2 * image.size()) << what;
        EXPECT_LE(allocations.largest(), 2 * image.size() * sizeof(std::int16_t)) << what;
    });
}

// The clip a decoded line becomes: the mixer brings 22050 Hz to 44100 Hz.
class AdxClip : public PausedMixerTest {};

TEST_F(AdxClip, ALineAt22050HzBecomesAClipTwiceAsLong)
{
    const auto bytes = kit::adxSpeech(22050, 4410);
    std::vector<std::int16_t> samples;
    int rate = 0;
    ASSERT_TRUE(decodeAdx(bytes, samples, rate));
    EXPECT_EQ(rate, 22050);
    const int id = addPcm16Sound(samples.data(), static_cast<int>(samples.size()), rate);
    ASSERT_GE(id, 0);
    const auto envelope = soundLoudnessEnvelope(id, 0.01f); // windows of 441 samples
    // 4410 samples become 8820 at 44100 Hz, and 8820 / 441 = 20 windows. Without the conversion
    // there would be about 10.
    EXPECT_NEAR(static_cast<double>(envelope.size()), 20.0, 1.0) << "0.2 s";
}

// ---- Archives ---------------------------------------------------------------------------------

struct ArchiveFolder {
    // Has to live as long as the index is used: the index holds paths into this folder, and the
    // archives are opened only when a line is read. Tests can therefore write them after the index
    // is loaded.
    kit::TempGameFolder game;
    VoiceIndex index;

    explicit ArchiveFolder(const std::string& xaText)
    {
        game.write("Xa.txt", kit::scrambleText(xaText));
        // EXPECT and not ASSERT, because a failed ASSERT returns a value-less result that a
        // constructor does not allow.
        EXPECT_TRUE(loadVoiceIndex(index, folderOf(game)));
    }
};

// The nibble n gives the samples n and 3 n, so the output tells which entry was read: {1, 3} for 1
// and {2, 6} for 2.
std::vector<std::uint8_t> shortStream(std::int8_t nibble)
{
    kit::AdxHeader header;
    header.cutoff = 0;
    header.frameSize = 3;
    header.totalSamples = 2;
    const std::vector<kit::AdxFrame> frames{frame(1, {nibble, nibble})};
    return kit::adxStream(header, frames);
}

TEST(VoiceArchive, AnEntryIsReadFromItsArchive)
{
    ArchiveFolder folder("0,1\n5,0\n");
    folder.game.write("XA/xa00.XA", kit::afsArchive(Entries{shortStream(1), shortStream(2)}));
    folder.game.write("XA/XA05.xa", kit::afsArchive(Entries{kit::adxSpeech(44100, 100)})); // any letter case
    std::vector<std::int16_t> samples;
    int rate = 0;
    VoiceReadError error = VoiceReadError::Missing;
    ASSERT_TRUE(readVoiceFromArchive(folder.index, 0, samples, rate, &error));
    EXPECT_EQ(error, VoiceReadError::None);
    EXPECT_EQ(samples, (std::vector<std::int16_t>{2, 6}));
    EXPECT_EQ(rate, 22050);
    ASSERT_TRUE(readVoiceFromArchive(folder.index, 1, samples, rate));
    EXPECT_EQ(samples.size(), 100u);
    EXPECT_EQ(rate, 44100);
}

struct ArchiveCase {
    const char* what;
    std::string xa;
    std::vector<std::uint8_t> archive;
    VoiceReadError expected;
};

// Overwrites four bytes, low byte first. In an archive the count is at byte 4 and the rows start
// at byte 8, each with an offset and then a size, so entry 0 has its offset at 8 and its size at
// 12. The bytes are taken by value, which leaves the caller's good archive unchanged for the next
// case.
std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

TEST(VoiceArchive, EveryFailureHasItsReason)
{
    const auto good = kit::afsArchive(Entries{shortStream(1), shortStream(2)});
    auto notAfs = good;
    notAfs[2] = 'X';
    kit::AdxHeader slow;
    // The stream itself decodes; it is turned down afterwards for its rate.
    slow.sampleRate = 1;
    slow.totalSamples = 32;
    const std::vector<kit::AdxFrame> slowFrames{frame(64, {1, 2})};
    // Twenty bytes end in the middle of the second row, which lies at 16 to 23. The size cases
    // show the order of the checks: 4096 and 64 MiB + 1 both run past the end of this small file,
    // but the larger one is reported as too large, so the limit is checked first.
    const ArchiveCase cases[] = {
        {"not AFS", "0,0\n", notAfs, VoiceReadError::NotArchive},
        {"shorter than the header", "0,0\n", {'A', 'F', 'S', 0, 1}, VoiceReadError::NotArchive},
        {"entry past the count", "0,2\n", good, VoiceReadError::NoEntry},
        {"a negative entry", "0,-1\n", good, VoiceReadError::NoEntry},
        {"a row past the end", "0,1\n", std::vector<std::uint8_t>(good.begin(), good.begin() + 20),
         VoiceReadError::EntryPastEnd},
        {"a count of 4 billion and a row past the end", "0,1000000\n", withWord(good, 4, 0xFFFFFFFF),
         VoiceReadError::EntryPastEnd},
        {"an offset past the end", "0,0\n", withWord(good, 8, 0xFFFFFF00), VoiceReadError::EntryPastEnd},
        {"a size past the end", "0,0\n", withWord(good, 12, 4096), VoiceReadError::EntryPastEnd},
        {"an entry of 4 GiB", "0,0\n", withWord(good, 12, 0xFFFFFFFF), VoiceReadError::EntryTooLarge},
        {"an entry just above 64 MiB", "0,0\n", withWord(good, 12, (64u << 20) + 1), VoiceReadError::EntryTooLarge},
        {"a damaged stream", "0,0\n", withWord(good, good[8], 0), VoiceReadError::Damaged},
        {"a stream at 1 Hz", "0,0\n", kit::afsArchive(Entries{kit::adxStream(slow, slowFrames)}),
         VoiceReadError::RateTooLow},
    };
    for (const ArchiveCase& c : cases) {
        ArchiveFolder folder(c.xa);
        folder.game.write("xa/Xa00.xa", c.archive);
        std::vector<std::int16_t> samples{1};
        // The rate must still be 7 after a failure. The 1 Hz stream has a readable rate, yet it
        // does not reach the caller, unlike with decodeAdx, which reports the rate even when it
        // fails.
        int rate = 7;
        VoiceReadError error = VoiceReadError::None;
        kit::AllocationCount allocations;
        EXPECT_FALSE(readVoiceFromArchive(folder.index, 0, samples, rate, &error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what << ": " << voiceReadErrorText(error);
        EXPECT_TRUE(samples.empty()) << c.what;
        EXPECT_EQ(rate, 7) << c.what;
        // Sizes are checked before memory is taken for the entry: a claim of 4 GiB must not lead
        // to an allocation above 64 KiB.
        EXPECT_LE(allocations.largest(), std::size_t{64} << 10) << c.what;
    }
}

TEST(VoiceArchive, MissingArchivesAndLinesOutsideTheIndex)
{
    ArchiveFolder folder("0,0\n3,0\n");
    folder.game.write("xa/Xa00.xa", kit::afsArchive(Entries{shortStream(1)}));
    // A folder with an archive's name has to count as missing, not as an archive that cannot be
    // read.
    folder.game.makeFolder("xa/Xa03.xa");
    std::vector<std::int16_t> samples;
    int rate = 0;
    VoiceReadError error = VoiceReadError::None;
    EXPECT_FALSE(readVoiceFromArchive(folder.index, 2, samples, rate, &error));
    EXPECT_EQ(error, VoiceReadError::NoLine);
    EXPECT_FALSE(readVoiceFromArchive(folder.index, -1, samples, rate, &error));
    EXPECT_EQ(error, VoiceReadError::NoLine);
    EXPECT_FALSE(readVoiceFromArchive(folder.index, 1, samples, rate, &error)) << "a folder";
    EXPECT_EQ(error, VoiceReadError::Missing);
    // The index stays loaded while its folder disappears, so the archive has to be looked for at
    // each read.
    std::filesystem::remove_all(folder.game.path() / "xa");
    EXPECT_FALSE(readVoiceFromArchive(folder.index, 0, samples, rate, &error));
    EXPECT_EQ(error, VoiceReadError::Missing);
}

TEST(VoiceArchive, ReasonsHaveTheirWords)
{
    EXPECT_STREQ(voiceReadErrorText(VoiceReadError::None), "");
    EXPECT_STREQ(voiceReadErrorText(VoiceReadError::NotArchive), "not an archive");
    EXPECT_STREQ(voiceReadErrorText(VoiceReadError::EntryTooLarge), "entry too large");
    EXPECT_STREQ(voiceReadErrorText(VoiceReadError::Damaged), "damaged stream");
    EXPECT_STREQ(voiceReadErrorText(VoiceReadError::RateTooLow), "rate too low");
}

TEST(VoiceArchive, AnyCorruptionOfAnArchiveIsCleanAndBounded)
{
    const auto archive = kit::afsArchive(Entries{shortStream(1), kit::adxSpeech(22050, 64)});
    ArchiveFolder folder("0,0\n0,1\n");
    kit::forEachCorruption(archive, archive.size() / 4, [&folder](std::span<const std::uint8_t> image, const std::string& what) {
        // The same archive file is overwritten for each damaged image, under an index that was
        // loaded once.
        folder.game.write("xa/Xa00.xa", image);
        for (VoiceLine line : {0, 1}) {
            std::vector<std::int16_t> samples;
            int rate = 0;
            VoiceReadError error = VoiceReadError::None;
            kit::AllocationCount allocations;
            const bool read = readVoiceFromArchive(folder.index, line, samples, rate, &error);
            // Three signs of success have to agree whatever the damage: the result, the reason
            // None and a non-empty output.
            EXPECT_EQ(read, error == VoiceReadError::None) << what;
            EXPECT_EQ(read, !samples.empty()) << what;
            EXPECT_LE(allocations.largest(), std::size_t{64} << 10) << what;
        }
    });
}

// ---- Heroes and speakers ----------------------------------------------------------------------

TEST(VoiceSpeakers, TheHeroOfAVoiceFileComesFromItsInitials)
{
    // Only the part after the last separator counts, and it must begin with the two initials and
    // an underscore in either case. So "HA_1/other.wav" has no hero although its folder looks
    // right, and "HA" is too short to have one.
    const std::pair<const char*, char> cases[] = {
        {"HA_ING_12.wav", 'H'},  {"ha_x.wav", 'H'},      {"Mi_1", 'M'},          {"dialog\\MI_x.wav", 'M'},
        {"a/b\\HA_.wav", 'H'},   {"HA_", 'H'},           {"HA", 0},              {"HAX_1.wav", 0},
        {"CY_1.wav", 0},         {"HA_1/other.wav", 0},  {"", 0},                {"MA_1.wav", 0},
    };
    for (const auto& [name, hero] : cases)
        EXPECT_EQ(speakingHeroOfVoiceFile(name), hero) << name;
}

// A key is in lower case, has backslashes only, no separators in front and no extension. Just the
// last extension goes, and a dot that has a separator behind it belongs to a folder name and
// stays.
TEST(VoiceSpeakers, SceneNamesAreKeyedInTheTablesSpelling)
{
    EXPECT_EQ(voiceSceneKey("/Radio/12.scn"), "radio\\12");
    EXPECT_EQ(voiceSceneKey("radio\\12"), "radio\\12");
    EXPECT_EQ(voiceSceneKey("\\/\\CS\\A100_101.SCN"), "cs\\a100_101");
    EXPECT_EQ(voiceSceneKey("radio\\12.a\\b"), "radio\\12.a\\b") << "a separator follows the dot";
    EXPECT_EQ(voiceSceneKey("radio\\12.a.b"), "radio\\12.a");
    EXPECT_EQ(voiceSceneKey("\\\\"), "");
}

TEST(VoiceSpeakers, TheFirstRowOfTheSceneAndLineGivesTheSpeaker)
{
    const VoiceSpeakerRow table[] = {
        {"radio\\12", 40, 0},          {"radio\\12", 41, 3},    {"radio\\12", 41, 1},
        {"radio\\12.a\\b", 40, 1001},  {"cs\\x", 40, -1},
    };
    EXPECT_EQ(lookUpVoiceSpeaker("/Radio/12.scn", 40, table), 0);
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\12", 40, table), 0);
    EXPECT_EQ(lookUpVoiceSpeaker("RADIO\\12", 41, table), 3) << "the first row";
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\12.a\\b", 40, table), 1001);
    EXPECT_EQ(lookUpVoiceSpeaker("cs/x.scn", 40, table), -1);
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\12", 42, table), kVoiceSpeakerUnknown) << "another line";
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\13", 40, table), kVoiceSpeakerUnknown) << "another scene";
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\12", 40, {}), kVoiceSpeakerUnknown) << "an empty table";
}

TEST(VoiceSpeakers, TheBuiltInTableHoldsTheKnownRows)
{
    EXPECT_EQ(lookUpVoiceSpeaker("cs\\a100_101", 556), 0);
    // The spelling differs from the table's in its case, leading separator and extension, so the
    // name asked for must be turned into a key first.
    EXPECT_EQ(lookUpVoiceSpeaker("\\CS\\A100_101.scn", 555), 1);
    EXPECT_EQ(lookUpVoiceSpeaker("cs/200_00", 675), -1);
    EXPECT_EQ(lookUpVoiceSpeaker("cs\\a125_097", 502), 1000);
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\radio_c", 611), -1);
    EXPECT_EQ(lookUpVoiceSpeaker("radio\\radio_c", 612), kVoiceSpeakerUnknown);
    // Making a key of a row's scene must change nothing. A row spelled "CS/x" would never equal
    // the key "cs\x" that a lookup makes of that name, so new rows have to be written in key form.
    for (const VoiceSpeakerRow& row : builtInVoiceSpeakers())
        EXPECT_EQ(voiceSceneKey(row.scene), row.scene) << "rows are keyed as looked up: " << row.scene;
}

} // namespace
} // namespace duskward
