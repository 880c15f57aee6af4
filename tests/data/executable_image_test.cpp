/*
 * Checks how a program image is parsed and mapped between addresses and file offsets, and how the
 * menu texts, document map, captions and save texts are found in it. The tests build small files
 * in memory, wrap them in an image that points into those bytes, and compare what the readers
 * return. The searches build on each other: a string is found by its bytes, its offset is turned
 * into an address, and a word holding that address leads to a table. Offset 0 and address 0 stand
 * for "nothing found" in the mappings, so several cases probe that value. Captions and save texts
 * skip the mapping and are searched in the raw bytes.
 */
#include "data/executable_image.h"

#include "common/files.h"
#include "kit/byte_writer.h"
#include "kit/game_tables.h"
#include "kit/pe_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace duskward {
namespace {

using kit::PeWriter;

// The view carries its length, so NULs inside the text are kept. A plain literal would stop at its
// first NUL; texts with NULs must come as a std::string or a view of known length.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string repeat(char c, std::size_t n)
{
    return std::string(n, c);
}

// 43 menu texts with the check text at 37.
std::vector<std::string> menuTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 43; ++i)
        texts.push_back("Menu " + std::to_string(i));
    texts[37] = "\\MENU\\MIRE";
    return texts;
}

TEST(ExecutableImage, ReadsTheHeaderAndEverySectionRow)
{
    PeWriter pe(0x10000000);
    pe.section(0x1000);
    pe.zeros(0x30);
    pe.section(0x8000);
    pe.zeros(0x10);
    pe.setVirtualSize(1, 0x2000); // larger than the raw data
    pe.section(0x20000);
    pe.zeros(0x300);
    pe.setVirtualSize(2, 0x100); // smaller than the raw data
    const auto file = pe.build();
    const ExecutableImage image(file);

    ASSERT_TRUE(image.valid);
    EXPECT_EQ(image.imageBase, 0x10000000u);
    // The image refers to the caller's bytes and does not copy them, so the file must outlive the
    // image.
    EXPECT_EQ(image.bytes.data(), file.data());
    // The fields are virtual address, span, file offset and raw size. The span is the larger of
    // the virtual and the raw size: 0x2000 against 0x10 in the second row, 0x300 against 0x100 in
    // the third.
    const std::vector<ExecutableSection> expected{
        {0x1000, 0x30, 0x400, 0x30},
        {0x8000, 0x2000, 0x600, 0x10},
        {0x20000, 0x300, 0x800, 0x300},
    };
    EXPECT_EQ(image.sections, expected);
}

TEST(ExecutableImage, ImageWithoutSectionsIsValid)
{
    PeWriter pe;
    const auto file = pe.build();
    const ExecutableImage image(file);
    EXPECT_TRUE(image.valid);
    EXPECT_TRUE(image.sections.empty());
    EXPECT_EQ(image.imageBase, PeWriter::kDefaultImageBase);
}

struct BadHeaderCase {
    const char* name;
    std::vector<std::uint8_t> file;
};

TEST(ExecutableImage, FileThatIsNoProgramImageIsNotValid)
{
    PeWriter pe;
    pe.section();
    pe.zeros(16);
    const auto good = pe.build();
    auto pastEnd = good;
    pastEnd[60] = 0xF0; // "PE" header offset far beyond the file
    pastEnd[61] = 0xFF;
    auto notPe = good;
    // Each of the damaged copies breaks one condition and leaves the rest of the good file alone,
    // so a failure points at the check that is missing.
    notPe[PeWriter::kPeHeaderOffset + 1] = 'X';
    auto peWithoutZeros = good;
    peWithoutZeros[PeWriter::kPeHeaderOffset + 2] = 1;
    auto e = good;
    // From this offset 23 bytes remain, one fewer than the signature and file header need. Only
    // the two low bytes of the offset are set, which is enough for a file below 64 KiB.
    e[60] = static_cast<std::uint8_t>(good.size() - 23); // "PE" fits, the 24-byte header does not
    e[61] = static_cast<std::uint8_t>((good.size() - 23) >> 8);
    e[good.size() - 23] = 'P';
    e[good.size() - 22] = 'E';
    e[good.size() - 21] = 0;
    e[good.size() - 20] = 0;
    auto wrapping = good;
    // In 32-bit arithmetic 0xFFFFFFFF + 24 wraps to 23 and would seem to lie inside the file, so
    // the bounds check has to work without that wrap.
    wrapping[60] = wrapping[61] = wrapping[62] = wrapping[63] = 0xFF;

    // The header offset occupies bytes 60 to 63, which makes 63 bytes the longest file that cannot
    // hold it.
    const std::vector<BadHeaderCase> cases{
        {"empty file", {}},
        {"63 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 63)},
        {"header offset beyond the file", pastEnd},
        {"header offset 0xFFFFFFFF", wrapping},
        {"no PE signature", notPe},
        {"PE without its two zero bytes", peWithoutZeros},
        {"file header cut short", e},
    };
    for (const auto& c : cases) {
        const ExecutableImage image(c.file);
        EXPECT_FALSE(image.valid) << c.name;
        EXPECT_TRUE(image.sections.empty()) << c.name;
    }
}

TEST(ExecutableImage, SectionTableCutShortKeepsTheEarlierRowsButIsNotValid)
{
    PeWriter pe;
    pe.section(0x1000);
    pe.zeros(8);
    pe.section(0x2000);
    pe.zeros(8);
    pe.section(0x3000);
    pe.zeros(8);
    auto file = pe.build();
    // Leaves two whole rows and 39 of the third row's 40 bytes. A row is taken only when it fits
    // completely.
    file.resize(PeWriter::kSectionTableOffset + 2 * PeWriter::kSectionHeaderSize + 39);
    const ExecutableImage image(file);
    EXPECT_FALSE(image.valid);
    ASSERT_EQ(image.sections.size(), 2u);
    EXPECT_EQ(image.sections[1].virtualAddress, 0x2000u);

    // A count that claims more rows than the file holds.
    auto claims = pe.build();
    // Only the low byte of the count changes. The reader takes the bytes behind the three real
    // rows as further rows until the file ends, hence a range and no exact number below.
    claims[PeWriter::kSectionCountOffset] = 200;
    const ExecutableImage claimed(claims);
    EXPECT_FALSE(claimed.valid);
    EXPECT_GE(claimed.sections.size(), 3u);
    EXPECT_LT(claimed.sections.size(), 200u);
}

TEST(ExecutableImage, OptionalHeaderSizeMovesTheSectionTable)
{
    PeWriter pe;
    pe.section(0x5000);
    pe.zeros(4);
    auto file = pe.build();
    // Claim an optional header 40 bytes shorter: the table is read 40 bytes earlier, where the
    // optional header's zeros stand.
    file[PeWriter::kPeHeaderOffset + 20] = static_cast<std::uint8_t>(PeWriter::kOptionalHeaderSize - 40);
    const ExecutableImage image(file);
    ASSERT_TRUE(image.valid);
    ASSERT_EQ(image.sections.size(), 1u);
    // A row of zeros is accepted like any other. The count is still 1, so the real row, 40 bytes
    // further on, is not reached.
    EXPECT_EQ(image.sections[0], ExecutableSection{});
}

// A table of `count` sections without raw data, their data laid out after the table.
std::vector<std::uint8_t> imageWithSections(std::size_t count)
{
    PeWriter pe;
    const std::size_t tableEnd = PeWriter::kSectionTableOffset + PeWriter::kSectionHeaderSize * count;
    // The table has to end before the raw data begins: 65535 rows of 40 bytes take about 2.6 MB,
    // far more than the default start would leave for them.
    pe.setFirstRawOffset(static_cast<std::uint32_t>(tableEnd));
    for (std::size_t i = 0; i < count; ++i)
        pe.section(static_cast<std::uint32_t>(0x1000 * (i + 1)));
    return pe.build();
}

TEST(ExecutableImage, MoreSectionsThanAProgramImageMayHaveAreRefused)
{
    struct Case {
        std::size_t count;
        bool valid;
        std::size_t rows;
    };
    // At the limit of 96 the image is valid; one more makes it invalid, but the first 96 rows are
    // still kept.
    const std::vector<Case> cases{{95, true, 95}, {96, true, 96}, {97, false, 96}, {65535, false, 96}};
    for (const auto& c : cases) {
        const auto file = imageWithSections(c.count);
        const ExecutableImage image(file);
        EXPECT_EQ(image.valid, c.valid) << c.count << " sections";
        ASSERT_EQ(image.sections.size(), c.rows) << c.count << " sections";
        // Row i stands at 0x1000 * (i + 1), so the last address tells which rows were kept: the
        // first ones of the table, with none skipped.
        EXPECT_EQ(image.sections.back().virtualAddress, 0x1000 * c.rows) << c.count << " sections";
    }
}

// The first row in table order that maps the address, walked row by row as the format says: the
// reference for the image's sorted lookups.
std::uint32_t walkFileOffsetOf(const ExecutableImage& image, std::uint32_t address)
{
    // The subtraction wraps modulo 2^32, so an address below the image base becomes a very large
    // relative address instead of a negative one.
    const std::uint32_t r = address - image.imageBase;
    for (const auto& s : image.sections) {
        // The row's end is computed in 64 bits, since a row near the top of the address space
        // would otherwise wrap and seem empty. An address inside the span but past the raw data
        // does not end the search; a later row may still map it.
        if (r < s.virtualAddress || r >= std::uint64_t{s.virtualAddress} + s.span || r - s.virtualAddress >= s.rawSize)
            continue;
        const std::uint64_t offset = std::uint64_t{s.fileOffset} + (r - s.virtualAddress);
        // The first row that maps the address decides, even when its offset does not fit into 32
        // bits. The result is then 0 and later rows are not tried.
        return offset <= UINT32_MAX ? static_cast<std::uint32_t>(offset) : 0;
    }
    return 0;
}

std::uint32_t walkAddressOf(const ExecutableImage& image, std::uint64_t offset)
{
    for (const auto& s : image.sections) {
        // Here only raw data counts and the span plays no part. The address that comes out may
        // wrap past 2^32, just as the relative address does in the other direction.
        if (offset >= s.fileOffset && offset < std::uint64_t{s.fileOffset} + s.rawSize)
            return image.imageBase + s.virtualAddress + static_cast<std::uint32_t>(offset - s.fileOffset);
    }
    return 0;
}

TEST(ExecutableImage, LookupsOnOverlappingRowsAgreeWithTheFirstRowInTableOrder)
{
    // A fixed seed gives the same rows and probes in each run, so a failure can be repeated.
    std::mt19937 random(28);
    for (int round = 0; round < 20; ++round) {
        const auto pick = [&](std::uint32_t below) { return static_cast<std::uint32_t>(random() % below); };
        // Even rounds use an image base just below 4 GiB, so that most addresses wrap around it;
        // odd rounds use an ordinary one.
        PeWriter pe(round % 2 ? 0x400000 : 0xFFFFF000);
        // 96 rows of 40 bytes take 0xF00 bytes, and the headers come before them, so the raw data
        // has to start later than usual.
        pe.setFirstRawOffset(0x1400);
        for (std::size_t i = 0; i < kExecutableMaxSections; ++i) {
            // Rows crowded into a few pages so that they overlap, some near the top of the
            // address space and of the offsets, where their ends pass 4 GiB.
            const bool high = pick(8) == 0;
            const std::size_t row = pe.section(high ? 0xFFFFF000 + 0x10 * pick(0x100) : 0x10 * pick(0x400));
            // A quarter of the rows have no raw data. They map nothing and must not hide a row
            // behind them that covers the same address.
            pe.setRawSizeField(row, pick(4) == 0 ? 0 : pick(0x2000));
            pe.setVirtualSize(row, pick(0x3000));
            // Only the field in the table changes, not the place of the bytes. The lookups compute
            // with the rows alone, so the offsets may point outside the file.
            pe.setRawOffsetField(row, high ? 0xFFFFF000 + pick(0x1000) : pick(0x4000));
        }
        const auto file = pe.build();
        const ExecutableImage image(file);
        ASSERT_TRUE(image.valid);

        std::vector<std::uint64_t> probes{0, 1, 0xFFFFFFFF, std::uint64_t{1} << 32};
        for (const auto& s : image.sections) {
            for (const std::uint64_t at : {std::uint64_t{s.virtualAddress}, std::uint64_t{s.fileOffset}}) {
                // Mistakes by one show at the start of a row, at the end of its raw data and at
                // the end of its span, so each of these is probed together with both neighbours.
                for (const std::uint64_t edge : {at, at + s.rawSize, at + s.span}) {
                    // For an edge of 0 this wraps to the largest 64-bit value. That is wanted: the
                    // offset lookup gets it whole, the address lookup its low 32 bits.
                    probes.push_back(edge - 1);
                    probes.push_back(edge);
                    probes.push_back(edge + 1);
                }
            }
        }
        // Below 0x6000 lie the raw parts of the low rows: the highest starts at 0x3FF0 and has at
        // most 0x1FFF bytes, so it ends by 0x5FEF.
        for (int i = 0; i < 2000; ++i)
            probes.push_back(pick(0x6000));
        for (const std::uint64_t probe : probes) {
            // One number serves as relative address and as file offset, so both lookups are tested
            // with the same probes.
            const auto address = static_cast<std::uint32_t>(image.imageBase + probe);
            ASSERT_EQ(image.fileOffsetOf(address), walkFileOffsetOf(image, address)) << "address " << address;
            ASSERT_EQ(image.addressOf(probe), walkAddressOf(image, probe)) << "offset " << probe;
        }
    }
}

struct MapCase {
    const char* name;
    std::uint32_t address;
    std::uint32_t fileOffset;
};

TEST(ExecutableImage, AddressesMapThroughTheSectionRows)
{
    PeWriter pe(0x400000);
    pe.section(0x1000);
    pe.zeros(0x100);
    pe.section(0x3000);
    pe.zeros(0x40);
    pe.setVirtualSize(1, 0x1000);
    const auto file = pe.build();
    const ExecutableImage image(file);
    ASSERT_TRUE(image.valid);

    // Worked example: 0x403010 less the image base is 0x3010, which is 0x10 into the second
    // section, whose data starts at 0x600, giving 0x610. At 0x403040 the span goes on but the 0x40
    // raw bytes are used up, so there is no offset.
    const std::vector<MapCase> cases{
        {"first byte of the first section", 0x401000, 0x400},
        {"last byte of the first section", 0x4010FF, 0x4FF},
        {"one past the first section", 0x401100, 0},
        {"second section", 0x403010, 0x610},
        {"virtual span beyond the raw data", 0x403040, 0},
        {"end of the virtual span", 0x403FFF, 0},
        {"below the image base", 0x3FFFFF, 0},
        {"the image base itself", 0x400000, 0},
        {"far above", 0xFFFFFFFF, 0},
        {"zero", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image.fileOffsetOf(c.address), c.fileOffset) << c.name;

    // The way back: 0x63F is 0x3F into the data at 0x600, so it belongs to 0x403000 + 0x3F.
    // Padding between sections belongs to no row.
    EXPECT_EQ(image.addressOf(0x400), 0x401000u);
    EXPECT_EQ(image.addressOf(0x4FF), 0x4010FFu);
    EXPECT_EQ(image.addressOf(0x500), 0u) << "padding after the first section";
    EXPECT_EQ(image.addressOf(0x63F), 0x40303Fu);
    EXPECT_EQ(image.addressOf(0x640), 0u);
    EXPECT_EQ(image.addressOf(60), 0u) << "headers lie in no section";
    EXPECT_EQ(image.addressOf(std::uint64_t{1} << 40), 0u);
}

TEST(ExecutableImage, FirstRowInTableOrderWins)
{
    PeWriter pe(0);
    pe.section(0x1000);
    pe.cstr("first");
    pe.section(0x1000); // same addresses, other bytes
    pe.cstr("second");
    const auto file = pe.build();
    const ExecutableImage image(file);
    EXPECT_EQ(image.stringAt(0x1000), "first");
    // The two lookups need not undo each other when rows overlap: offset 0x600 gives 0x1000, while
    // 0x1000 gives the first section's offset, 0x400.
    EXPECT_EQ(image.addressOf(0x600), 0x1000u) << "the second section's bytes still have an address";
}

TEST(ExecutableImage, AddressWrapsAroundTheImageBase)
{
    // Relative addresses are taken modulo 2^32: an image base above the section's address.
    PeWriter pe(0xFFFFF000);
    // 0xFFFFF000 + 0x2000 is 0x100001000, which leaves 0x1000 in 32 bits. Subtracting the image
    // base from 0x1000 wraps back to 0x2000, and so the section is found again.
    pe.section(0x2000);
    const std::uint32_t at = pe.cstr("wrapped");
    EXPECT_EQ(at, 0x1000u);
    const auto file = pe.build();
    const ExecutableImage image(file);
    EXPECT_EQ(image.stringAt(0x1000), "wrapped");
    EXPECT_EQ(image.addressOf(0x400), 0x1000u);
}

TEST(ExecutableImage, RawDataBeyondFourGigabytesDoesNotMap)
{
    PeWriter pe(0x400000);
    pe.section(0x1000);
    pe.zeros(0x100);
    auto file = pe.build();
    // Raw data offset 0xFFFFFF80: bytes 0x80 and on of the section would lie beyond 4 GiB.
    const std::size_t rawOffsetField = PeWriter::kSectionTableOffset + 20;
    file[rawOffsetField] = 0x80;
    file[rawOffsetField + 1] = file[rawOffsetField + 2] = file[rawOffsetField + 3] = 0xFF;
    const ExecutableImage image(file);
    // 0xFFFFFF80 + 0x10 still fits into 32 bits and is returned although the file is much shorter.
    // A caller has to compare the offset with the file size before reading; at + 0x80 the sum
    // reaches 2^32 and gives 0.
    EXPECT_EQ(image.fileOffsetOf(0x401010), 0xFFFFFF90u);
    EXPECT_EQ(image.fileOffsetOf(0x401080), 0u);
    EXPECT_EQ(image.stringAt(0x401010), "") << "no such byte in the file";
}

TEST(ExecutableImage, StringAtStopsAtNulEndOfFileOr256Characters)
{
    PeWriter pe;
    pe.section();
    const std::uint32_t shortText = pe.cstr("short");
    const std::uint32_t longText = pe.cstr(repeat('x', 300));
    const std::uint32_t empty = pe.cstr("");
    // The address of the next byte to be written. The text goes in without a NUL as the last bytes
    // of the file, so only the file's end can stop the string.
    const std::uint32_t tail = pe.here();
    pe.bytes(bytesOf("tail"));
    const auto file = pe.build();
    const ExecutableImage image(file);
    EXPECT_EQ(image.stringAt(shortText), "short");
    EXPECT_EQ(image.stringAt(shortText + 2), "ort");
    EXPECT_EQ(image.stringAt(longText), repeat('x', 256));
    EXPECT_EQ(image.stringAt(empty), "");
    EXPECT_EQ(image.stringAt(tail), "tail") << "the end of the file ends the string";
}

TEST(ExecutableImage, FindStringMatchesOnlyWholeStrings)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        std::uint64_t expected;
    };
    using namespace std::string_literals;
    // A match needs a NUL on both sides, and the result is the offset of its first character. In
    // the fourth case "X" and the 11 characters fill offsets 0 to 11, two NULs follow, and the
    // whole string starts at 14.
    const std::vector<Case> cases{
        {"after a NUL", bytesOf("ab\0\\MENU\\MENU2\0x"s), 3},
        {"followed by a letter", bytesOf("ab\0\\MENU\\MENU2X\0"s), 0},
        {"preceded by a letter", bytesOf("abX\\MENU\\MENU2\0"s), 0},
        {"a whole one after a partial one", bytesOf("X\\MENU\\MENU2\0\0\\MENU\\MENU2\0"s), 14},
        {"at offset 0 reads as absent", bytesOf("\\MENU\\MENU2\0rest"s), 0},
        {"without its NUL at the end of the file", bytesOf("ab\0\\MENU\\MENU2"s), 0},
        {"file shorter than the pattern", bytesOf("\\MENU"s), 0},
        {"exactly the pattern after one NUL", bytesOf("\0\\MENU\\MENU2\0"s), 1},
        {"empty file", {}, 0},
    };
    for (const auto& c : cases) {
        const ExecutableImage image(c.file);
        EXPECT_EQ(image.findString("\\MENU\\MENU2"), c.expected) << c.name;
    }
}

TEST(ExecutableImage, FindAddressWordLooksAtWholeWordsInStepsOfFour)
{
    kit::ByteWriter w;
    // Byte 0, the word at 1 to 4, then zeros up to 11, so the next two words are aligned at 12 and
    // 16. The search must pass over the copy at 1.
    w.u8(0).u32(0x12345678).zeros(7); // unaligned copy at offset 1
    w.u32(0xAABBCCDD).u32(0x12345678);
    const auto file = w.take();
    const ExecutableImage image(file);
    EXPECT_EQ(image.findAddressWord(0x12345678), std::optional<std::uint64_t>(16));
    EXPECT_EQ(image.findAddressWord(0xAABBCCDD), std::optional<std::uint64_t>(12));
    EXPECT_EQ(image.findAddressWord(0x11111111), std::nullopt);
    EXPECT_EQ(image.findAddressWord(0), std::optional<std::uint64_t>(8)) << "the first aligned zero word";

    // The fifth byte makes no whole word, and the search must not read beyond it.
    const std::vector<std::uint8_t> tail{0x78, 0x56, 0x34, 0x12, 0x99};
    EXPECT_EQ(ExecutableImage(tail).findAddressWord(0x12345678), std::optional<std::uint64_t>(0))
        << "a hit at offset 0 is reported; callers reject it";
}

TEST(ExecutableImage, AnchorWordNeedsAStringWithAnAddressAndAWordBeyondOffsetZero)
{
    PeWriter pe;
    pe.section();
    const std::uint32_t anchor = pe.string("anchor");
    pe.align(4);
    // The address is written twice, and the search has to report the first of the two words.
    const std::uint32_t word = pe.u32(anchor);
    pe.u32(anchor);
    auto file = pe.build();
    {
        const ExecutableImage image(file);
        EXPECT_EQ(image.findAnchorWord("anchor"), pe.fileOffsetOf(word));
        EXPECT_EQ(image.findAnchorWord("missing"), std::nullopt);
    }
    // The first word holding the address at offset 0 counts as none.
    auto atZero = file;
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(anchor), static_cast<std::uint8_t>(anchor >> 8),
                                static_cast<std::uint8_t>(anchor >> 16), static_cast<std::uint8_t>(anchor >> 24)};
    // The word search stops at its first hit. With that hit at offset 0 the anchor counts as
    // absent, although the two later words still hold the address.
    std::copy(std::begin(le), std::end(le), atZero.begin());
    EXPECT_EQ(ExecutableImage(atZero).findAnchorWord("anchor"), std::nullopt);

    // A string in the headers has no address.
    auto inHeader = file;
    // The NUL before the text makes it a whole string; its closing NUL is part of the copied
    // array. The string search therefore finds it at 101, but no section row covers that offset
    // and there is no address to look for.
    inHeader[100] = 0;
    const char text[] = "inhead";
    std::copy(std::begin(text), std::end(text), inHeader.begin() + 101);
    EXPECT_EQ(ExecutableImage(inHeader).findString("inhead"), 101u);
    EXPECT_EQ(ExecutableImage(inHeader).findAnchorWord("inhead"), std::nullopt);
}

TEST(MenuTexts, AnchorFollowedBy43TextsGivesThem)
{
    PeWriter pe;
    pe.section();
    const auto texts = menuTexts();
    kit::writeMenuTexts(pe, texts);
    const auto file = pe.build();
    EXPECT_EQ(readMenuTexts(ExecutableImage(file)), texts);
}

TEST(MenuTexts, RunsOfNulBetweenTextsAreSkipped)
{
    PeWriter pe;
    pe.section();
    pe.string("\\MENU\\MENU2");
    const auto texts = menuTexts();
    for (const auto& text : texts) {
        // Together with the closing NUL of the string before, this makes runs of four. They
        // separate texts and must not count as empty ones.
        pe.zeros(3);
        pe.cstr(text);
    }
    const auto file = pe.build();
    EXPECT_EQ(readMenuTexts(ExecutableImage(file)), texts);
}

TEST(MenuTexts, WrongCountOrCheckTextGivesNone)
{
    struct Case {
        const char* name;
        std::vector<std::string> texts;
    };
    auto wrongCheck = menuTexts();
    wrongCheck[37] = "\\MENU\\MIRE2";
    auto shifted = menuTexts();
    // Removing one text and adding another keeps the count at 43, so only the position of the
    // check text is wrong.
    shifted.erase(shifted.begin());
    shifted.push_back("extra");
    const std::vector<Case> cases{
        {"string 37 is not the check text", wrongCheck},
        {"check text at 36", shifted},
    };
    for (const auto& c : cases) {
        PeWriter pe;
        pe.section();
        kit::writeMenuTexts(pe, c.texts);
        const auto file = pe.build();
        EXPECT_TRUE(readMenuTexts(ExecutableImage(file)).empty()) << c.name;
    }
}

TEST(MenuTexts, EndOfTheFileAfter42Strings)
{
    auto texts = menuTexts();
    // The check text stays at 37, so it is the count alone that decides the two cases below.
    texts.pop_back();
    {
        // The 42nd string runs into the end of the file: 42 strings, no menu texts.
        PeWriter pe;
        pe.section();
        kit::writeMenuTexts(pe, std::span(texts).first(41));
        pe.bytes(std::vector<std::uint8_t>(texts[41].begin(), texts[41].end()));
        const auto file = pe.build();
        EXPECT_TRUE(readMenuTexts(ExecutableImage(file)).empty());
    }
    {
        // A NUL after it still leaves a position inside the file: the end makes a 43rd, empty text.
        PeWriter pe;
        pe.section();
        kit::writeMenuTexts(pe, texts);
        const auto file = pe.build();
        auto expected = texts;
        expected.push_back("");
        EXPECT_EQ(readMenuTexts(ExecutableImage(file)), expected);
    }
}

TEST(MenuTexts, LongRunCountsAsTwoTexts)
{
    // 42 strings, one of 300 characters: 256 + 44 make 43 texts.
    std::vector<std::string> written = menuTexts();
    // Removing a text moves the check text from 37 to 36. The long text before it counts as two
    // and moves it back to 37, without which the result would be empty.
    written.erase(written.begin() + 5);
    written[3] = repeat('a', 256) + repeat('b', 44);
    PeWriter pe;
    pe.section();
    kit::writeMenuTexts(pe, written);
    const auto file = pe.build();
    const auto texts = readMenuTexts(ExecutableImage(file));
    ASSERT_EQ(texts.size(), 43u);
    EXPECT_EQ(texts[3], repeat('a', 256));
    EXPECT_EQ(texts[4], repeat('b', 44));
    EXPECT_EQ(texts[37], "\\MENU\\MIRE");
}

TEST(MenuTexts, AbsentOrPartialAnchorGivesNone)
{
    PeWriter pe;
    pe.section();
    // The letter in front makes this another string, so there is no anchor even though 43 good
    // texts follow.
    pe.string("X\\MENU\\MENU2");
    for (const auto& text : menuTexts())
        pe.cstr(text);
    const auto file = pe.build();
    EXPECT_TRUE(readMenuTexts(ExecutableImage(file)).empty());
}

std::vector<std::uint8_t> documentMapImage(const std::vector<kit::DocumentRow>& rows, bool endLists = true)
{
    PeWriter pe;
    pe.section();
    kit::writeDocumentMap(pe, rows, endLists);
    return pe.build();
}

TEST(DocumentMap, RowsFromTheAnchorsOwnOnGiveLowerCaseNamesAndTheirIndices)
{
    const auto file = documentMapImage({
        {"\\book\\docplate", {0, 1}},
        {"\\Levels\\3\\HARROWELL01", {5, -2, 7}},
        {"\\int\\map1", {}},
        {"\\LEVELS\\3\\harrowell01", {9}}, // the same name again adds to its list
    });
    // Names are compared in lower case, so rows two and four share one list in row order. A row
    // with an empty list still gets its entry, and -2 is an ordinary value because only -1 ends a
    // list.
    const DocumentMap expected{
        {"\\book\\docplate", {0, 1}},
        {"\\levels\\3\\harrowell01", {5, -2, 7, 9}},
        {"\\int\\map1", {}},
    };
    EXPECT_EQ(readDocplateMap(ExecutableImage(file)), expected);
}

TEST(DocumentMap, NameWithoutLeadingBackslashEndsTheMap)
{
    const auto file = documentMapImage({
        {"\\book\\docplate", {1}},
        {"\\a", {2}},
        {"book\\docplate", {3}},
        {"\\b", {4}},
    });
    // The third row stops the reading for good; the valid row after it is not picked up.
    const DocumentMap expected{{"\\book\\docplate", {1}}, {"\\a", {2}}};
    EXPECT_EQ(readDocplateMap(ExecutableImage(file)), expected);
}

TEST(DocumentMap, ListWithoutEndStopsAt4096Values)
{
    // The list is longer than the limit, so the reader must stop on its own count before it gets
    // to any end mark. The values count up to show that the first 4096 are the ones kept.
    std::vector<std::int32_t> many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(i);
    const auto file = documentMapImage({{"\\book\\docplate", many}});
    const auto map = readDocplateMap(ExecutableImage(file));
    ASSERT_EQ(map.size(), 1u);
    const auto& list = map.at("\\book\\docplate");
    ASSERT_EQ(list.size(), 4096u);
    EXPECT_EQ(list.front(), 0);
    EXPECT_EQ(list.back(), 4095);
}

TEST(DocumentMap, NameThatComesTwiceStaysWithin4096Values)
{
    std::vector<std::int32_t> three(3000, 7);
    const auto file = documentMapImage({{"\\book\\docplate", three}, {"\\book\\docplate", three}});
    const auto map = readDocplateMap(ExecutableImage(file));
    // The limit holds for the name and not for a single row: 3000 values from the first row leave
    // room for 1096 from the second.
    EXPECT_EQ(map.at("\\book\\docplate"), std::vector<std::int32_t>(4096, 7));
}

TEST(DocumentMap, ValuesBeyondTheEndOfTheFileReadAsZero)
{
    PeWriter pe;
    pe.section();
    const std::uint32_t name = pe.string("\\book\\docplate");
    pe.align(4);
    const std::uint32_t rows = pe.here();
    // The list's address is not known yet, so its place holds 0 until the patch below. The last
    // two zeros are the row that ends the map.
    pe.words({name, 0, 0, 0});
    pe.section();
    const std::uint32_t list = pe.words({3, 4}); // the last bytes of the file, no -1
    pe.patchU32(rows + 4, list);
    const auto file = pe.build();
    const auto map = readDocplateMap(ExecutableImage(file));
    // Past the end words read as 0, which is not the end mark -1, so the list fills up with zeros
    // until it reaches its limit.
    std::vector<std::int32_t> expected(4096, 0);
    expected[0] = 3;
    expected[1] = 4;
    EXPECT_EQ(map.at("\\book\\docplate"), expected);
}

TEST(DocumentMap, AbsentRowsOrAddressesGiveAnEmptyOrShortMap)
{
    {
        PeWriter pe;
        pe.section();
        pe.string("\\book\\docplate"); // no word holds its address
        const auto file = pe.build();
        EXPECT_TRUE(readDocplateMap(ExecutableImage(file)).empty()) << "no row table";
    }
    {
        PeWriter pe;
        pe.section();
        const std::uint32_t name = pe.string("\\book\\docplate");
        const std::uint32_t other = pe.string("\\other");
        pe.align(4);
        const std::uint32_t list = pe.words({1, 0xFFFFFFFF});
        // The row with the bad list address is followed by a good one for the same name. Its
        // absence from the result shows that reading stops there and does not skip the row.
        pe.words({name, list, other, 0x12345678, other, list, 0, 0});
        const auto file = pe.build();
        const DocumentMap expected{{"\\book\\docplate", {1}}};
        EXPECT_EQ(readDocplateMap(ExecutableImage(file)), expected) << "a list that does not map ends the map";
    }
    {
        PeWriter pe;
        pe.section();
        const std::uint32_t name = pe.string("\\book\\docplate");
        pe.align(4);
        const std::uint32_t list = pe.words({1, 0xFFFFFFFF});
        pe.words({name, list, 0x7FFFFFFF, list, 0, 0});
        const auto file = pe.build();
        const DocumentMap expected{{"\\book\\docplate", {1}}};
        EXPECT_EQ(readDocplateMap(ExecutableImage(file)), expected) << "a name that does not map ends the map";
    }
}

// The caption pattern: "%s,%s", three NULs, "%s", two NULs, "???".
std::string captionPattern()
{
    // The length must be given, since the literal would otherwise end at its first NUL: 5 + 3 + 2
    // + 2 + 3 = 15 bytes.
    return std::string("%s,%s\0\0\0%s\0\0???", 15);
}

std::vector<std::uint8_t> withCaptions(const std::vector<std::string>& strings, std::string_view before = "")
{
    // The strings stand directly before the pattern with one NUL after each. The text behind the
    // pattern shows that it need not end the file.
    std::string file(before);
    for (const auto& s : strings) {
        file += s;
        file += '\0';
    }
    file += captionPattern();
    file += "after";
    return bytesOf(file);
}

std::vector<std::string> captions(int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i)
        out.push_back("Caption " + std::to_string(i));
    return out;
}

TEST(GameMessages, FourteenStringsBeforeThePatternInFileOrder)
{
    const auto expected = captions(14);
    EXPECT_EQ(readGameMessages(withCaptions(expected, std::string("junk\0\0", 6))), expected);
    EXPECT_EQ(readGameMessages(withCaptions(expected)), expected) << "the first string at the start of the file";
    const auto twenty = captions(20);
    // The strings are counted backwards from the pattern, so of twenty the last fourteen, numbers
    // 6 to 19, remain, still in file order.
    EXPECT_EQ(readGameMessages(withCaptions(twenty)), std::vector<std::string>(twenty.begin() + 6, twenty.end()));
}

TEST(GameMessages, ThirteenStringsGiveNone)
{
    EXPECT_TRUE(readGameMessages(withCaptions(captions(13))).empty());
    // Extra NULs at the start of the file must not pass for a fourteenth, empty string.
    EXPECT_TRUE(readGameMessages(withCaptions(captions(13), std::string("\0\0\0", 3))).empty());
}

TEST(GameMessages, LongRunCountsFromItsEndIn64ByteStrings)
{
    auto strings = captions(13);
    // Going backwards, the 64 bytes next to the end form one string and the 6 before them another.
    // The 13 strings thus count as 14, just enough for a result.
    strings[12] = repeat('a', 6) + repeat('b', 64); // 70 bytes: "bbb..." and, further back, "aaaaaa"
    const auto messages = readGameMessages(withCaptions(strings));
    ASSERT_EQ(messages.size(), 14u);
    EXPECT_EQ(messages[13], repeat('b', 64));
    EXPECT_EQ(messages[12], repeat('a', 6));
    EXPECT_EQ(messages[0], "Caption 0");
}

TEST(GameMessages, PatternNeedsAllFifteenBytes)
{
    std::string file;
    for (const auto& s : captions(14))
        file += s + '\0';
    file += std::string("%s,%s\0\0\0%s\0\0??", 14);
    EXPECT_TRUE(readGameMessages(bytesOf(file)).empty());
    EXPECT_TRUE(readGameMessages(std::span<const std::uint8_t>()).empty());
    // The pattern needs no NUL before it.
    std::string glued;
    for (const auto& s : captions(14))
        glued += s + '\0';
    // Without its NUL the last caption touches the "%s" of the pattern. The caption must end where
    // the pattern begins and lose no character.
    glued.pop_back();
    glued += captionPattern();
    const auto messages = readGameMessages(bytesOf(glued));
    ASSERT_EQ(messages.size(), 14u);
    EXPECT_EQ(messages[13], "Caption 13");
}

std::vector<std::uint8_t> withSaveTexts(std::string_view after)
{
    // The length keeps the inner NULs: 5 bytes of "junk", 12 of the first anchor string and 6 of
    // the second make 23.
    std::string file("junk\0Saved data\n\0quick\0", 23);
    file += after;
    return bytesOf(file);
}

TEST(GameSaveTexts, MessagesAfterTheAnchor)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string after;
        std::vector<std::string> expected;
    };
    // Runs of NULs are skipped between texts, a text has at most 80 characters, and at most four
    // are taken. A file ending in NUL gives one more, empty text if fewer than four were found;
    // one ending in a letter, or right after the anchor, does not.
    const std::vector<Case> cases{
        {"two messages", "Saved.\0\0Quick saved.\0rest\0more\0"s, {"Saved.", "Quick saved.", "rest", "more"}},
        {"at most four", "a\0b\0c\0d\0e\0"s, {"a", "b", "c", "d"}},
        {"100 characters make 80 and 20", repeat('m', 100) + "\0"s, {repeat('m', 80), repeat('m', 20), ""}},
        {"two NULs at the end give an empty third", "one\0two\0\0"s, {"one", "two", ""}},
        {"nothing after the anchor", "", {}},
        {"end of the file without NUL", "last"s, {"last"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readGameSaveTexts(withSaveTexts(c.after)), c.expected) << c.name;
    EXPECT_TRUE(readGameSaveTexts(bytesOf("Saved data\nquick")).empty());
}

TEST(ExecutableFiles, ReadFromTheGameFolder)
{
    kit::TempGameFolder game;
    const std::string folder = pathToUtf8(game.path());
    // A missing executable gives empty lists and no exception, so callers can treat it like a file
    // without the texts.
    EXPECT_TRUE(readGameMessages(folder).empty()) << "no executable";
    EXPECT_TRUE(readGameSaveTexts(folder).empty());

    auto file = withCaptions(captions(14));
    const auto save = withSaveTexts(std::string("Saved\0", 6));
    // Both kinds of text sit in one file, as each reader looks for its own anchor and passes over
    // the other's bytes.
    file.insert(file.end(), save.begin(), save.end());
    game.write("gloam4.exe", file);
    EXPECT_EQ(readGameMessages(folder), captions(14));
    EXPECT_EQ(readGameSaveTexts(folder), (std::vector<std::string>{"Saved", ""}));
    EXPECT_EQ(executablePath(folder), pathToUtf8(game.path() / "gloam4.exe"));
}

} // namespace
} // namespace duskward
