/*
 * Pins down how ByteReader treats little-endian bytes in memory: reads at a given offset, reads
 * through a moving cursor, and narrower readers cut from a larger one. Each test builds its own
 * reader, mostly over the shared kBytes, because a failed read clears ok() and later good reads do
 * not restore it. The order inside a test therefore matters: checks that expect ok() come before
 * the first access meant to fail. Reads that do not fit are expected to give zero or an empty
 * result, while bounds queries and text lookups leave the flag alone.
 */
#include "data/byte_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

// The tests rely on the length of 12 and on the last four bytes being 1.0f (0x3F800000, low byte
// first). The first eight bytes all differ, so a wrong offset or byte order changes the value
// read.
const std::vector<std::uint8_t> kBytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x80, 0x3F};

TEST(ByteReader, ReadsLittleEndianValuesAtOffsets)
{
    ByteReader reader(kBytes);
    EXPECT_EQ(reader.readU8At(0), 0x01);
    EXPECT_EQ(reader.readU16At(1), 0x0302);
    EXPECT_EQ(reader.readU32At(4), 0x08070605u);
    // The same byte 0x80 is -128 alone, but only the low half of 0x3F80 in the next check, which
    // stays positive.
    EXPECT_EQ(reader.readI8At(10), -128);
    EXPECT_EQ(reader.readI16At(10), 0x3F80);
    EXPECT_EQ(reader.readI32At(0), 0x04030201);
    EXPECT_EQ(reader.readF32At(8), 1.0f);
    EXPECT_TRUE(reader.ok());
}

TEST(ByteReader, SignedReadsSignExtend)
{
    const std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readI8At(0), -1);
    EXPECT_EQ(reader.readI16At(4), -2);
    EXPECT_EQ(reader.readI32At(0), -1);
}

TEST(ByteReader, FloatIsTakenBitForBit)
{
    // A signalling NaN pattern keeps its bits.
    const std::vector<std::uint8_t> bytes{0x01, 0x00, 0x80, 0x7F};
    ByteReader reader(bytes);
    // Compared as bits because a NaN never equals itself, so a float comparison would fail even on
    // a correct read.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(reader.readF32At(0)), 0x7F800001u);
}

struct OutOfViewCase {
    const char* id;
    // Printed when a check fails; id becomes part of the test name, so it must be unique and free
    // of spaces.
    const char* name;
    std::uint64_t offset;
    int width; // 1, 2, 4
};

class ByteReaderOutOfView : public ::testing::TestWithParam<OutOfViewCase> {};

TEST_P(ByteReaderOutOfView, YieldsZeroAndClearsTheFlag)
{
    const auto& c = GetParam();
    ByteReader reader(kBytes);
    // Starts nonzero so that the zero expected below can only come from the read.
    std::uint32_t value = 1;
    switch (c.width) {
    case 1: value = reader.readU8At(c.offset); break;
    case 2: value = reader.readU16At(c.offset); break;
    default: value = reader.readU32At(c.offset); break;
    }
    EXPECT_EQ(value, 0u) << c.name;
    EXPECT_FALSE(reader.ok()) << c.name;
    // The flag stays cleared after later reads that fit.
    EXPECT_EQ(reader.readU8At(0), 0x01);
    EXPECT_FALSE(reader.ok());
}

// The last two offsets catch a bounds check that adds offset and width: (2^64 - 2) + 4 wraps to 2,
// which would seem to lie inside the 12 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteReaderOutOfView,
    ::testing::Values(
        OutOfViewCase{"U32ThreeBytesBeforeTheEnd", "u32 starting 3 bytes before the end", 9, 4},
        OutOfViewCase{"U32OneByteBeforeTheEnd", "u32 starting 1 byte before the end", 11, 4},
        OutOfViewCase{"U16AtTheLastByte", "u16 starting at the last byte", 11, 2},
        OutOfViewCase{"U8AtTheLength", "u8 at the length", 12, 1},
        OutOfViewCase{"U32At0xFFFFFFFF", "u32 at 0xFFFFFFFF", 0xFFFFFFFFull, 4},
        OutOfViewCase{"U32AtAWrappingOffset", "u32 at an offset that wraps 64 bits",
                      std::numeric_limits<std::uint64_t>::max() - 1, 4},
        OutOfViewCase{"U16AtAWrappingOffset", "u16 at an offset that wraps 64 bits",
                      std::numeric_limits<std::uint64_t>::max(), 2}),
    [](const ::testing::TestParamInfo<OutOfViewCase>& info) { return std::string(info.param.id); });

TEST(ByteReader, ReadEndingExactlyAtTheLengthFits)
{
    ByteReader reader(kBytes);
    EXPECT_EQ(reader.readU32At(8), 0x3F800000u);
    EXPECT_TRUE(reader.ok());
}

TEST(ByteReader, EmptyViewReadsNothing)
{
    ByteReader reader;
    EXPECT_EQ(reader.length(), 0u);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.readU8At(0), 0);
    EXPECT_FALSE(reader.ok());
    // A null pointer makes the view empty whatever length is passed with it.
    ByteReader nullView(nullptr, 100);
    EXPECT_EQ(nullView.length(), 0u);
}

TEST(ByteReader, FitsComparesWithoutWrapping)
{
    ByteReader reader(kBytes);
    EXPECT_TRUE(reader.fits(0, 12));
    // Zero bytes fit at the end itself, but not at 13, which is already outside.
    EXPECT_TRUE(reader.fits(12, 0));
    EXPECT_FALSE(reader.fits(13, 0));
    EXPECT_FALSE(reader.fits(1, 12));
    EXPECT_FALSE(reader.fits(4, std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(reader.fits(std::numeric_limits<std::uint64_t>::max(), 2));
    EXPECT_TRUE(reader.fitsArray(0, 3, 4));
    EXPECT_FALSE(reader.fitsArray(0, 4, 4));
    EXPECT_TRUE(reader.fitsArray(4, 2, 4));
    EXPECT_FALSE(reader.fitsArray(4, 0xFFFFFFFFull, 0xFFFFFFFFull));
    // 2^62 elements of 8 bytes make 2^65, which wraps to 0 and would pass as an empty array.
    EXPECT_FALSE(reader.fitsArray(0, std::uint64_t{1} << 62, 8)); // the product would wrap
    EXPECT_TRUE(reader.fitsArray(12, 0, 4));
    EXPECT_TRUE(reader.ok()) << "fits never touches the flag";
}

TEST(ByteReader, CursorReadsMoveForward)
{
    ByteReader reader(kBytes);
    EXPECT_EQ(reader.readU8(), 0x01);
    EXPECT_EQ(reader.readU16(), 0x0302);
    EXPECT_EQ(reader.position(), 3u);
    reader.seek(4);
    EXPECT_EQ(reader.readI32(), 0x08070605);
    EXPECT_EQ(reader.readF32(), 1.0f);
    EXPECT_EQ(reader.remaining(), 0u);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(reader.readU8(), 0);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.position(), 12u);
}

TEST(ByteReader, CursorReadThatDoesNotFitEndsAtTheEnd)
{
    ByteReader reader(kBytes);
    reader.seek(10);
    // Only two bytes are left, and they are not returned as a partial value. The cursor still
    // moves to the end, so a loop that runs while remaining() is nonzero stops.
    EXPECT_EQ(reader.readU32(), 0u);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.position(), 12u);
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(ByteReader, SkipAndSeekPastTheEndClearTheFlag)
{
    ByteReader skipping(kBytes);
    skipping.skip(12);
    EXPECT_TRUE(skipping.ok());
    skipping.skip(1);
    EXPECT_FALSE(skipping.ok());
    EXPECT_EQ(skipping.position(), 12u);

    ByteReader seeking(kBytes);
    seeking.seek(12);
    EXPECT_TRUE(seeking.ok());
    seeking.seek(0xFFFFFFFFFFull);
    EXPECT_FALSE(seeking.ok());
    EXPECT_EQ(seeking.position(), 12u);
}

TEST(ByteReader, BytesAreViewsIntoTheData)
{
    ByteReader reader(kBytes);
    auto bytes = reader.readBytesAt(2, 3);
    ASSERT_EQ(bytes.size(), 3u);
    // The same address shows that nothing was copied, so the view is valid only as long as the
    // vector's storage.
    EXPECT_EQ(bytes.data(), kBytes.data() + 2);
    reader.seek(6);
    auto cursor = reader.readBytes(4);
    ASSERT_EQ(cursor.size(), 4u);
    EXPECT_EQ(cursor[0], 0x07);
    EXPECT_EQ(reader.position(), 10u);
    EXPECT_TRUE(reader.ok());
    EXPECT_TRUE(reader.readBytes(3).empty());
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(reader.position(), 12u);
}

TEST(ByteReader, SubRangeCannotLeaveItsBytes)
{
    ByteReader reader(kBytes);
    ByteReader record = reader.sub(4, 4);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(record.length(), 4u);
    EXPECT_EQ(record.readU32At(0), 0x08070605u);
    // Offset 4 here is the parent's byte 8, which is itself 0x00, so it is the cleared flag that
    // shows the read was refused.
    EXPECT_EQ(record.readU8At(4), 0) << "the byte after the range is not readable through it";
    EXPECT_FALSE(record.ok());
    EXPECT_TRUE(reader.ok()) << "a failed read of the sub-range leaves the parent's flag";
}

TEST(ByteReader, SubRangeThatDoesNotFitIsEmptyAndClearsBothFlags)
{
    ByteReader reader(kBytes);
    ByteReader record = reader.sub(8, 5);
    EXPECT_EQ(record.length(), 0u);
    EXPECT_FALSE(record.ok());
    EXPECT_FALSE(reader.ok());

    ByteReader other(kBytes);
    ByteReader rest = other.subFrom(13);
    EXPECT_FALSE(rest.ok());
    EXPECT_FALSE(other.ok());

    ByteReader whole(kBytes);
    // Starting exactly at the end gives a valid empty reader, unlike 13 above, which fails.
    ByteReader tail = whole.subFrom(12);
    EXPECT_TRUE(tail.ok());
    EXPECT_EQ(tail.length(), 0u);
    ByteReader fromEight = whole.subFrom(8);
    EXPECT_EQ(fromEight.readF32At(0), 1.0f);
}

TEST(ByteReader, NulEndedTextsInsideTheView)
{
    const std::vector<std::uint8_t> bytes{'a', 'b', 0, 'c', 0, 'd', 'e'};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.cstringAt(0), "ab");
    // Offset 2 is the NUL itself, so the result is an empty text, distinct from the missing value
    // returned when no NUL follows.
    EXPECT_EQ(reader.cstringAt(2), "");
    EXPECT_EQ(reader.cstringAt(3), "c");
    EXPECT_FALSE(reader.cstringAt(5).has_value()) << "no NUL before the end";
    EXPECT_FALSE(reader.cstringAt(7).has_value());
    EXPECT_FALSE(reader.cstringAt(0xFFFFFFFF).has_value());
    // The failed lookups above did not clear the flag, so a caller has to test the returned
    // optional instead of ok().
    EXPECT_TRUE(reader.ok());
}

} // namespace
} // namespace duskward
