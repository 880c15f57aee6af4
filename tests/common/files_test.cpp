/*
 * Exercises reading, inflating, descrambling, path lookup and file replacement, mostly against
 * real files in temporary folders. Test bytes come from a fixed generator or the kit's packers, go
 * through the function under test and are compared whole. Outputs often start with marker bytes,
 * because a failure has two forms here: a failed inflation empties the output, while a file that
 * could not be read leaves it untouched. Blocks for Windows and for other systems cover behaviour
 * that depends on the file system, such as letter case, pipes and files held open.
 */
#include "common/files.h"

#include "kit/allocation_count.h"
#include "kit/data_file_reads.h"
#include "kit/gzip.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#undef ReplaceFile // Windows' name, not ours
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace duskward {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes that compress a little but not to nothing, so that inflating takes several 64 KiB steps.
Bytes patternBytes(std::size_t n, std::uint32_t seed = 1)
{
    // The same size and seed give the same bytes, so a test can build its expected data again. The
    // unsigned multiplication wraps at 32 bits, and the bits from 16 up, modulo 7, pick a letter
    // from 'a' to 'g'.
    Bytes b(n);
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<std::uint8_t>((x >> 16) % 7 + 'a');
    }
    return b;
}

// Put into an output before a call, this tells an output that was emptied from one that was not
// touched, which a vector empty from the start could not show.
const Bytes kSentinel = {0xDE, 0xAD, 0xBE, 0xEF};

// ---- descrambleText -------------------------------------------------------------------------

TEST(DescrambleText, EmptyBufferStaysEmpty)
{
    Bytes data;
    descrambleText(data);
    EXPECT_TRUE(data.empty());
}

TEST(DescrambleText, KnownBytesAtKnownIndices)
{
    // For index 255 and byte 0x01, x is 0xFE. The middle bits give 0x3C, the top two move down to
    // 0x03 and the low two move up to 0x80, which together make 0xBF.
    struct Case {
        std::size_t index;
        std::uint8_t in;
        std::uint8_t out;
    };
    // x = byte ^ (index & 0xFF); result = (x & 0x3C) | (x >> 6) | ((x << 6) & 0xFF).
    const Case cases[] = {
        {0, 0x00, 0x00},   {1, 0x00, 0x40},   {2, 0x00, 0x80},   {3, 0x00, 0xC0},   {0, 0xC0, 0x03},
        {0, 0x3C, 0x3C},   {0, 0x41, 0x41},   {0, 0x81, 0x42},   {5, 0x05, 0x00},   {255, 0xFF, 0x00},
        {255, 0x01, 0xBF}, {256, 0x01, 0x40}, {257, 0x00, 0x40}, {300, 0x2C, 0x00}, {511, 0x00, 0xFF},
    };
    for (const Case& c : cases) {
        // The byte under test is the last of a buffer just long enough to hold it, so the large
        // indices also check that the loop reaches the end.
        Bytes data(c.index + 1, 0);
        data[c.index] = c.in;
        descrambleText(data);
        EXPECT_EQ(data[c.index], c.out) << "index " << c.index << " byte " << int(c.in);
        EXPECT_EQ(data.size(), c.index + 1);
    }
}

TEST(DescrambleText, TheIndexKeyWrapsEvery256Bytes)
{
    Bytes data(600);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    // The first 256 bytes alone must come out as they do within the longer buffer: a byte's result
    // depends on its value and index, not on the length or its neighbours.
    Bytes a(data.begin(), data.begin() + 256);
    Bytes whole = data;
    descrambleText(whole);
    // Bytes 256.. are treated exactly like bytes 0.. with the same values.
    Bytes shifted(data.begin() + 256, data.begin() + 512);
    descrambleText(shifted);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(whole[256 + i], shifted[i]) << i;
    descrambleText(a);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(whole[i], a[i]) << i;
}

TEST(DescrambleText, UndoesTheKitScramblingForEveryByteAtEveryIndexByte)
{
    // The value is the high byte of the position and the key is the low byte, so the 65536
    // positions hold each pair of value and key once.
    Bytes plain(256 * 256);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<std::uint8_t>(i / 256); // every value at every low index byte
    Bytes data = plain;
    kit::scrambleText(data);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < data.size(); ++i)
        changed += data[i] != plain[i];
    // Guards the round trip below: if scrambling changed nothing, a descrambler that did nothing
    // would pass as well.
    EXPECT_GT(changed, plain.size() / 2);
    descrambleText(data);
    EXPECT_EQ(data, plain);
}

TEST(DescrambleText, ScrambledTextReadsBackAsText)
{
    const std::string text = "1,2\n3,40\r\nNpcCarac;weap\n";
    // Given text, the kit returns a scrambled copy; given a byte vector, as in the test above, it
    // works in place.
    Bytes data = kit::scrambleText(text);
    descrambleText(data);
    EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

// ---- gunzipBuffer ---------------------------------------------------------------------------

TEST(GunzipBuffer, InflatesAcrossThe64KiBSteps)
{
    // The sizes lie just below, at and just above one and two steps of 65536 bytes, where a loop
    // could drop the last part or stop one step early. Size 0 is a valid stream with no contents
    // and must succeed.
    const std::size_t sizes[] = {0, 1, 100, 65535, 65536, 65537, 131071, 131072, 131073, 300000};
    for (std::size_t n : sizes) {
        const Bytes plain = patternBytes(n, static_cast<std::uint32_t>(n) + 7);
        Bytes out = kSentinel;
        ASSERT_TRUE(gunzipBuffer(kit::gzip(plain), out)) << n;
        EXPECT_EQ(out, plain) << n;
    }
}

TEST(GunzipBuffer, TruncatedStreamsFailWithAnEmptyResult)
{
    const Bytes plain = patternBytes(150000);
    const Bytes packed = kit::gzip(plain);
    ASSERT_GT(packed.size(), 40u);
    // Gzip starts with a fixed header of 10 bytes and ends with a 4-byte checksum and a 4-byte
    // length. The cuts therefore fall inside the header, right after it, in the compressed data,
    // before the trailer, between its two fields and one byte from the end.
    const std::size_t cuts[] = {0, 1, 2, 9, 10, 11, packed.size() / 2, packed.size() - 8, packed.size() - 4,
                                packed.size() - 1};
    for (std::size_t cut : cuts) {
        const Bytes part(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(cut));
        Bytes out = kSentinel;
        EXPECT_FALSE(gunzipBuffer(part, out)) << "cut at " << cut;
        // Much of the data has been inflated by the time a late cut is noticed, and that part must
        // not be handed out.
        EXPECT_TRUE(out.empty()) << "cut at " << cut;
    }
}

TEST(GunzipBuffer, OnlyTheFirstMemberCountsAndTrailingBytesAreIgnored)
{
    const Bytes first = patternBytes(70000, 3);
    const Bytes second = patternBytes(500, 4);
    Bytes packed = kit::gzip(first);
    // The tails are a lone zero, plain text, the two magic bytes with nothing after them and a
    // complete second member. The last two would fail or lengthen the result if reading went on
    // after the first member.
    const Bytes tails[] = {
        Bytes{0x00},
        Bytes{'j', 'u', 'n', 'k', '!', '\n'},
        Bytes{0x1F, 0x8B},
        kit::gzip(second),
    };
    for (const Bytes& tail : tails) {
        Bytes input = packed;
        input.insert(input.end(), tail.begin(), tail.end());
        Bytes out;
        ASSERT_TRUE(gunzipBuffer(input, out)) << tail.size();
        EXPECT_EQ(out, first);
    }
}

TEST(GunzipBuffer, DamagedStreamsFail)
{
    const Bytes plain = patternBytes(20000);
    const Bytes packed = kit::gzip(plain);
    // A single byte to spoil. XOR with a non-zero value changes the byte whatever it was, so each
    // row is sure to do damage.
    struct Damage {
        const char* what;
        std::size_t at;
        std::uint8_t xorWith;
    };
    // The checksum and length rows leave the compressed data whole, so inflating runs to the end
    // and the trailer check alone can refuse them.
    const Damage damages[] = {
        {"second magic byte", 1, 0x01},
        {"compression method", 2, 0x01},
        {"crc of the contents", packed.size() - 8, 0x55},
        {"length in the trailer", packed.size() - 4, 0x01},
        {"deflate block header", 10, 0xFF},
    };
    for (const Damage& d : damages) {
        Bytes input = packed;
        input[d.at] ^= d.xorWith;
        Bytes out = kSentinel;
        EXPECT_FALSE(gunzipBuffer(input, out)) << d.what;
        EXPECT_TRUE(out.empty()) << d.what;
    }
    // The magic bytes are right, but the third byte is 'h' where gzip has 8 for deflate.
    Bytes notGzip = {0x1F, 0x8B, 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', 0, 0, 0, 0, 0, 0, 0};
    Bytes out = kSentinel;
    EXPECT_FALSE(gunzipBuffer(notGzip, out));
    EXPECT_TRUE(out.empty());
}

TEST(GunzipBuffer, OutputPastTheCapFails)
{
    const Bytes plain(1 << 20, 0); // a megabyte of zeros packs into about a kilobyte
    const Bytes packed = kit::gzip(plain);
    ASSERT_LT(packed.size(), 4096u);
    struct Case {
        std::uint64_t cap;
        bool ok;
    };
    // The cap is inclusive: 1048576 bytes pass under a cap of 1048576 and fail under 1048575. The
    // cap of 65536 equals one inflating step, so the output is over it only from the second step
    // on.
    const Case cases[] = {{plain.size(), true}, {plain.size() + 1, true}, {plain.size() - 1, false},
                          {65536, false},      {0, false}};
    for (const Case& c : cases) {
        Bytes out = kSentinel;
        EXPECT_EQ(gunzipBuffer(packed, out, c.cap), c.ok) << c.cap;
        if (c.ok)
            EXPECT_EQ(out, plain);
        else
            EXPECT_TRUE(out.empty());
    }
    Bytes empty;
    Bytes out = kSentinel;
    // A cap of 0 still admits a stream without contents, since nothing goes past it.
    EXPECT_TRUE(gunzipBuffer(kit::gzip(empty), out, 0));
    EXPECT_TRUE(out.empty());
}

TEST(GunzipBuffer, AGameFileOfAFewMegabytesInflatesHoweverWellItPacks)
{
    // 24 MiB of zeros pack into about 24 KB: a ratio of a thousand, which the floor allows.
    const Bytes packed = kit::gzipZeros(std::uint64_t{24} << 20);
    ASSERT_LT(packed.size(), 64u << 10);
    Bytes out;
    ASSERT_TRUE(gunzipBuffer(packed, out));
    // The size is 25165824 bytes. The count after it shows that they are zeros and not merely room
    // that was made.
    EXPECT_EQ(out.size(), std::size_t{24} << 20);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()));
}

TEST(GunzipBuffer, ASmallFileThatInflatesToAGigabyteStopsAtTheFloor)
{
    const Bytes packed = kit::gzipZeros(std::uint64_t{1} << 30);
    ASSERT_LT(packed.size(), 2u << 20);
    // Makes sure that the floor is the limit in force here; with a larger packed size the ratio
    // would take over and the test would check something else.
    ASSERT_EQ(inflateLimit(packed.size()), kInflateFloor);
    Bytes out = kSentinel;
    std::size_t largest = 0;
    std::size_t taken = 0;
    {
        // The counter lives in its own block and is read out before the block ends, so the checks
        // and the file work below do not add to the figures.
        kit::AllocationCount count;
        EXPECT_FALSE(gunzipBuffer(packed, out));
        largest = count.largest();
        taken = count.bytes();
    }
    EXPECT_TRUE(out.empty());
    // No single request may exceed the floor, which rules out reserving the gigabyte at once, for
    // instance from the length in the trailer.
    EXPECT_LE(largest, kInflateFloor);
    // Growth by doubling adds up to less than twice the final size (F + F/2 + F/4 and so on), so a
    // bound of three leaves room for other working memory.
    EXPECT_LT(taken, 3 * kInflateFloor) << "the output's growth up to the floor, no more";

    kit::TempFolder folder;
    const auto path = folder.write("levels/1/bomb", packed);
    Bytes read = kSentinel;
    // The same limit must hold when the bytes come from disk. The file was read before inflating
    // failed, so the output is emptied.
    EXPECT_FALSE(readDataFile(pathToUtf8(path), read));
    EXPECT_TRUE(read.empty());
}

TEST(GunzipBuffer, PastTheFloorTheOutputMayBeSixteenTimesTheInput)
{
    // 40 MiB of zeros packed into 40 KB: past the floor for that input, within the ratio for an
    // input of 3 MiB (the bytes after the member count as input too).
    const Bytes packed = kit::gzipZeros(std::uint64_t{40} << 20);
    Bytes out;
    EXPECT_FALSE(gunzipBuffer(packed, out));
    Bytes padded = packed;
    // Padding raises the limit without changing the contents: sixteen times 3 MiB is 48 MiB,
    // enough for the 40 MiB that were refused just before.
    padded.resize(std::size_t{3} << 20, 0xAB);
    ASSERT_EQ(inflateLimit(padded.size()), kInflateRatio * padded.size());
    ASSERT_TRUE(gunzipBuffer(padded, out));
    EXPECT_EQ(out.size(), std::size_t{40} << 20);
}

TEST(LimitForSize, AMultipleOfTheSizeAboveTheFloorWithoutWrapping)
{
    struct Case {
        std::uint64_t size;
        std::uint64_t perByte;
        std::uint64_t floor;
        std::uint64_t limit;
    };
    // 62 times 16 is 992, below the floor of 1000, while 63 times 16 is 1008 and takes over.
    // UINT64_MAX / 16 is the largest size whose product still fits; one more would wrap to 0 and
    // must give UINT64_MAX. The row with 0 per byte must give the floor, which an overflow check
    // that divides by that factor has to allow for.
    const Case cases[] = {
        {0, 16, 1000, 1000},
        {62, 16, 1000, 1000},
        {63, 16, 1000, 1008},
        {UINT64_MAX / 16, 16, 1000, UINT64_MAX / 16 * 16},
        {UINT64_MAX / 16 + 1, 16, 1000, UINT64_MAX},
        {UINT64_MAX, 0, 1000, 1000},
        {5, 1, 0, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limitForSize(c.size, c.perByte, c.floor), c.limit) << c.size << " x " << c.perByte;
    EXPECT_EQ(inflateLimit(1), kInflateFloor);
    EXPECT_EQ(inflateLimit(kInflateFloor), kInflateRatio * kInflateFloor);
}

TEST(GunzipBuffer, InputAndOutputMayBeTheSameVector)
{
    const Bytes plain = patternBytes(90000);
    Bytes data = kit::gzip(plain);
    // Clearing the output before the input has been read would destroy the packed bytes here.
    ASSERT_TRUE(gunzipBuffer(data, data));
    EXPECT_EQ(data, plain);
}

// ---- readDataFile ---------------------------------------------------------------------------

TEST(ReadDataFile, ReadsPlainFilesAsTheyAre)
{
    kit::TempFolder folder;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Gzip is told by 0x1F followed by 0x8B. Half of the pair, the pair reversed, or the two with
    // another byte between them are plain contents, and so are zeros and line ends, which must
    // arrive unconverted.
    const Case cases[] = {
        {"empty.bin", {}},
        {"lone1f.bin", {0x1F}},
        {"8b1f.bin", {0x8B, 0x1F, 0x00}},
        {"1f00.bin", {0x1F, 0x00, 0x8B}},
        {"text.txt", {'a', '\r', '\n', 'b', 0x00, 0xFF}},
        {"big.bin", patternBytes(200000)},
    };
    for (const Case& c : cases) {
        const auto path = folder.write(c.name, c.bytes);
        Bytes out = kSentinel;
        ASSERT_TRUE(readDataFile(pathToUtf8(path), out)) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

TEST(ReadDataFile, InflatesGzipFiles)
{
    kit::TempFolder folder;
    const Bytes plain = patternBytes(140000);
    // The name gives no hint of packing, so the decision has to come from the first bytes.
    const auto path = folder.write("LEVEL.DAT", kit::gzip(plain));
    Bytes out;
    ASSERT_TRUE(readDataFile(pathToUtf8(path), out));
    EXPECT_EQ(out, plain);
}

TEST(ReadDataFile, GzipMagicWithBadDataFailsAndLeavesNothing)
{
    kit::TempFolder folder;
    // After the 10-byte header the deflate data begins with 7, whose low three bits announce a
    // last block of the reserved type, so inflating fails at once.
    const auto path = folder.write("bad.gz", Bytes{0x1F, 0x8B, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    // The two magic bytes alone already make the file gzip, so it fails as a cut-off stream and is
    // not returned as two plain bytes.
    const auto twoBytes = folder.write("two.gz", Bytes{0x1F, 0x8B});
    for (const auto& p : {path, twoBytes}) {
        Bytes out = kSentinel;
        EXPECT_FALSE(readDataFile(pathToUtf8(p), out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(ReadDataFile, MissingFilesAndFoldersFailAndLeaveTheOutputAlone)
{
    kit::TempFolder folder;
    folder.makeFolder("levels/1");
    const std::string base = pathToUtf8(folder.path());
    // Folders count as unreadable, like missing names and the empty path. No bytes were obtained
    // in these cases, so the earlier contents stay, unlike with a damaged gzip file.
    const std::string paths[] = {base + "/missing.dat", base + "/levels", base + "/levels/1", base + "/levels/1/x",
                                 base, ""};
    for (const std::string& p : paths) {
        Bytes out = kSentinel;
        EXPECT_FALSE(readDataFile(p, out)) << p;
        EXPECT_EQ(out, kSentinel) << p;
    }
}

TEST(ReadDataFile, TheObserverIsToldOfEveryFileReadFromDiskAndOfNothingElse)
{
    kit::TempFolder folder;
    const std::string plain = pathToUtf8(folder.write("LEVELS/Plain.dat", patternBytes(100)));
    const std::string packed = pathToUtf8(folder.write("packed.dat", kit::gzip(patternBytes(1000))));
    const std::string damaged = pathToUtf8(folder.write("damaged.dat", Bytes{0x1F, 0x8B, 0x08, 0x00, 1, 2}));
    // The game spells paths in its own case and with backslashes; the observer gets them so.
    const std::string gameSpelling = pathToUtf8(folder.path()) + "\\levels\\PLAIN.DAT";
    Bytes out;
    {
        // Records the reads made while it exists, which is why the checks on it stand inside the
        // same block.
        const kit::DataFileReads reads;
        EXPECT_TRUE(readDataFile(plain, out));
        EXPECT_TRUE(readDataFile(packed, out));
        EXPECT_TRUE(readDataFile(plain, out));
        EXPECT_FALSE(readDataFile(damaged, out)) << "read, but not inflated";
        EXPECT_FALSE(readDataFile(pathToUtf8(folder.path() / "missing.dat"), out));
        EXPECT_FALSE(readDataFile(pathToUtf8(folder.path()), out)) << "a folder is not read";
#ifndef _WIN32
        EXPECT_TRUE(readDataFile(gameSpelling, out));
        // The order is that of the calls. The plain file appears twice because each read reports
        // again, and the damaged one appears because its bytes did come from disk. The missing
        // file and the folder leave no entry.
        EXPECT_EQ(reads.paths(), (std::vector<std::string>{plain, packed, plain, damaged, gameSpelling}));
#else
        EXPECT_EQ(reads.paths(), (std::vector<std::string>{plain, packed, plain, damaged}));
#endif
        EXPECT_EQ(reads.count(plain), 2u);
        EXPECT_EQ(reads.countEndingWith("packed.dat"), 1u);
    }
    // The first recorder has been destroyed by now, and its entries must not carry over.
    const kit::DataFileReads later;
    EXPECT_TRUE(later.paths().empty()) << "a new scope starts empty";
}

#ifndef _WIN32
TEST(ReadDataFile, ANamedPipeFailsWithoutWaitingForAWriter)
{
    kit::TempFolder folder;
    const std::string pipe = pathToUtf8(folder.path() / "pipe");
    // An ordinary open of a pipe for reading blocks until something opens it for writing. Nothing
    // does so here, so a reader that opened it that way would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    Bytes out = kSentinel;
    EXPECT_FALSE(readDataFile(pipe, out));
    EXPECT_EQ(out, kSentinel);
}
#endif

TEST(ReadDataFile, FindsGameNamesWhateverTheirLetterCaseOnDisk)
{
    kit::TempFolder folder;
    const Bytes menu = {'m', 'e', 'n', 'u'};
    folder.write("menu/menu2.dat", menu);
    const std::string base = pathToUtf8(folder.path());
    Bytes out;
    // Both the folder and the file are spelt in another case, so matching the last part alone
    // would not find it.
    ASSERT_TRUE(readDataFile(base + "\\MENU\\Menu2.DAT", out));
    EXPECT_EQ(out, menu);
    // Emptied so that the second read cannot pass on the bytes left by the first.
    out.clear();
    ASSERT_TRUE(readDataFile(base + "/MENU/MENU2.dat", out));
    EXPECT_EQ(out, menu);
}

// ---- resolveGamePath ------------------------------------------------------------------------

#ifndef _WIN32
TEST(ResolveGamePath, MapsBackslashesAndLetterCaseOntoTheDisk)
{
    kit::TempFolder folder;
    folder.write("levels/12/view_01", std::string_view("v"));
    folder.write("levels/12/Hero.lvl", std::string_view("h"));
    folder.write("Sound/BANK.dat", std::string_view("s"));
    // Both and Two each hold a pair of names differing only in case, which needs a file system
    // that tells them apart.
    folder.write("Both/menu", std::string_view("1"));
    folder.write("Both/MENU", std::string_view("2"));
    folder.write("Two/b.TXT", std::string_view("1"));
    folder.write("Two/B.txt", std::string_view("2"));
    folder.makeFolder("empty");
    const std::string base = pathToUtf8(folder.path());
    struct Case {
        std::string asked;
        std::string found;
    };
    // An exact name comes first, then the lowest in byte order among those equal but for case:
    // "b.txt" matches both "B.txt" and "b.TXT", and 'B' sorts before 'b'. Once folder 99 is
    // missing, VIEW_01 keeps its capitals although folder 12 has a view_01. Doubled and trailing
    // separators are kept, merely turned into forward slashes.
    const Case cases[] = {
        {"\\levels\\12\\view_01", "/levels/12/view_01"},
        {"\\LEVELS\\12\\VIEW_01", "/levels/12/view_01"},
        {"/Levels/12/hero.LVL", "/levels/12/Hero.lvl"},
        {"\\sound\\bank.DAT", "/Sound/BANK.dat"},
        {"\\LEVELS\\12\\", "/levels/12/"},
        {"\\LEVELS", "/levels"},
        // A name that exists as spelt wins over others that differ in case only.
        {"/Both/menu", "/Both/menu"},
        {"/Both/MENU", "/Both/MENU"},
        {"/both/Menu", "/Both/MENU"}, // "MENU" sorts before "menu"
        {"/Two/b.txt", "/Two/B.txt"},
        // Missing parts stay as spelt from the first one not found.
        {"\\LEVELS\\99\\VIEW_01", "/levels/99/VIEW_01"},
        {"\\Nothing\\Here", "/Nothing/Here"},
        {"\\EMPTY\\x", "/empty/x"},
        {"\\LEVELS\\.\\12\\..\\12\\VIEW_01", "/levels/./12/../12/view_01"},
        {"\\\\LEVELS\\\\12", "//levels//12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveGamePath(base + c.asked), base + c.found) << c.asked;
    EXPECT_EQ(resolveGamePath(""), "");
}

TEST(ResolveGamePath, WorksOnRelativePaths)
{
    kit::TempFolder folder;
    folder.write("Data/File.bin", std::string_view("x"));
    // The current folder belongs to the whole process. Both results are taken while it is changed
    // and it is put back before the checks, so later tests and the removal of the temporary folder
    // find it as it was.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const std::string a = resolveGamePath("DATA\\file.BIN");
    const std::string b = resolveGamePath("missing\\file.BIN");
    std::filesystem::current_path(previous);
    EXPECT_EQ(a, "Data/File.bin");
    EXPECT_EQ(b, "missing/file.BIN");
}
#endif

// ---- isSafeGameName -------------------------------------------------------------------------

TEST(IsSafeGameName, RefusesNamesThatCouldLeaveTheGameFolder)
{
    struct Case {
        std::string_view name;
        bool safe;
    };
    // The check goes by whole components: ".." is refused at the start, middle or end and with
    // either slash, while "..a" passes. A colon is refused wherever it stands, which covers drive
    // letters and the stream syntax of Windows. An empty name and a leading slash of either kind
    // are refused too.
    const Case cases[] = {
        {"midi/harrowell/intro_b1", true},
        {"midi\\harrowell\\intro_b1", true},
        {"intro_b1", true},
        {"a..b/c", true},      // two dots inside a component are a plain name
        {"..a/b", true},
        {"./midi/x", true},
        {"midi/", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\midi\\x", false},  // the game's leading backslash is dropped before the check
        {"C:/Windows", false},
        {"c:x", false},
        {"midi/x:stream", false},
        {"..", false},
        {"../x", false},
        {"..\\x", false},
        {"midi/../../x", false},
        {"midi\\..", false},
        {"midi/..\\x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSafeGameName(c.name), c.safe) << c.name;
}

TEST(Utf8Paths, NonAsciiNamesRoundTripAndOpen)
{
    kit::TempFolder folder;
    const std::string name = "Jeux vid\xC3\xA9o \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string full = pathToUtf8(folder.path()) + "/" + name;
    // The folder is made through utf8Path and the file is opened through openFile with the same
    // text, so the two must agree on how the bytes become a name.
    std::filesystem::create_directories(utf8Path(full));
    EXPECT_EQ(pathToUtf8(utf8Path(full)), full);
    std::FILE* f = openFile(full + "/f.bin", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    Bytes out;
    // The file name is asked for in capitals and after a backslash, so the lookup by letter case
    // must also work below a folder with a non-ASCII name.
    ASSERT_TRUE(readDataFile(full + "\\F.BIN", out));
    EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));
}

// ---- readFileBytes with a limit ------------------------------------------------------------

TEST(ReadFileBytes, AFileAboveTheLimitIsNotReadAndOneAtItIs)
{
    kit::TempFolder folder;
    const Bytes bytes = patternBytes(1000);
    const std::string path = pathToUtf8(folder.write("f.bin", bytes));
    struct Case {
        std::uint64_t limit;
        bool read;
    };
    // The limit is inclusive: 1000 bytes are read at 1000 and refused at 999. A refusal leaves the
    // output as it was.
    for (const Case& c : {Case{999, false}, Case{0, false}, Case{1000, true}, Case{1001, true}}) {
        Bytes out = kSentinel;
        EXPECT_EQ(readFileBytes(path, out, c.limit), c.read) << c.limit;
        EXPECT_EQ(out, c.read ? bytes : kSentinel) << c.limit;
    }
    const std::string empty = pathToUtf8(folder.write("empty.bin", Bytes{}));
    Bytes out = kSentinel;
    // An empty file fits a limit of 0, and success must still clear the old contents of the
    // output.
    EXPECT_TRUE(readFileBytes(empty, out, 0));
    EXPECT_TRUE(out.empty());
}

// ---- writeFileBytes -------------------------------------------------------------------------

TEST(WriteFileBytes, ReplacesTheFileWholeAndLeavesNothingBeside)
{
    kit::TempFolder folder;
    const std::string path = pathToUtf8(folder.path() / "picture.png");
    // Each write is shorter than the one it follows or comes after an empty file, so bytes left
    // over from an earlier version would show.
    for (const Bytes& bytes : {patternBytes(70000), Bytes{}, Bytes{0x00, 0xFF}}) {
        ASSERT_TRUE(writeFileBytes(path, bytes));
        Bytes out = kSentinel;
        ASSERT_TRUE(readFileBytes(path, out));
        EXPECT_EQ(out, bytes);
    }
    // Lists the whole folder, so a leftover temporary file would be noticed under whatever name it
    // had.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        names.push_back(pathToUtf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"picture.png"});
}

TEST(WriteFileBytes, AFailedWriteGivesFalseAndLeavesTheOldFileWhole)
{
    kit::TempFolder folder;
    const Bytes old = patternBytes(5000);
    const std::string path = pathToUtf8(folder.write("picture.png", old));

    // A folder where the temporary file goes: it cannot be opened, and the folder is not removed.
    folder.makeFolder("picture.png.tmp");
    EXPECT_FALSE(writeFileBytes(path, patternBytes(100, 2)));
    Bytes out;
    ASSERT_TRUE(readFileBytes(path, out));
    EXPECT_EQ(out, old);
    // Cleaning up after a failure must not remove something that the call did not create.
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "picture.png.tmp"));

    // A folder that is not there.
    EXPECT_FALSE(writeFileBytes(pathToUtf8(folder.path() / "missing" / "x.png"), old));

    // The target a non-empty folder: the rename fails and the temporary file goes again.
    folder.write("taken/inside", std::string_view("keep"));
    // The temporary file can be written here, so the failure comes at the last step, when there is
    // something to clean up.
    EXPECT_FALSE(writeFileBytes(pathToUtf8(folder.path() / "taken"), old));
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "taken"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "taken.tmp"));
}

#ifndef _WIN32
TEST(WriteFileBytes, AFullDiskGivesFalseAndRemovesTheTemporaryFile)
{
    // /dev/full takes the open and fails the flush; a link named like the temporary file sends
    // the write there.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    kit::TempFolder folder;
    const Bytes old = patternBytes(300);
    const std::string path = pathToUtf8(folder.write("picture.png", old));
    // Opening for writing follows the link, so the data goes to the device while the name in the
    // folder remains an ordinary link that can be removed.
    std::filesystem::create_symlink("/dev/full", folder.path() / "picture.png.tmp");
    EXPECT_FALSE(writeFileBytes(path, patternBytes(100000, 3)));
    Bytes out;
    ASSERT_TRUE(readFileBytes(path, out));
    EXPECT_EQ(out, old);
    // symlink_status looks at the link itself and not at its target, so the check is about the
    // name left in the folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.path() / "picture.png.tmp")));
}
#endif

#ifdef _WIN32
TEST(Utf8Paths, NamesReachTheFileSystemAsTheirUnicodeCharacters)
{
    kit::TempFolder folder;
    const std::string name = "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xAE.bin"; // été 日本 🎮
    std::FILE* f = openFile(pathToUtf8(folder.path()) + "/" + name, "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::wstring wide = folder.path().wstring() + L"\\\u00E9t\u00E9 \u65E5\u672C \U0001F3AE.bin";
    // Asks Windows directly with a wide name spelt out in escapes, so an error in the conversions
    // cannot hide by being made twice.
    EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
    // And back: the name that the system lists is the UTF-8 text.
    const auto listed = std::filesystem::directory_iterator(folder.path())->path().filename();
    // The folder holds a single file, so the first entry listed is the one just made.
    EXPECT_EQ(pathToUtf8(listed), name);
}

TEST(Utf8Paths, ConversionsToAndFromTheWideFormNeverThrow)
{
    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    // The character beyond the basic plane takes two wide units on Windows and four bytes in
    // UTF-8. The strings with a zero are built with their length, since a conversion that stopped
    // at the zero would return only "a".
    const Case cases[] = {
        {"empty", "", L""},
        {"ASCII", "levels\\1", L"levels\\1"},
        {"Latin-1", "Jeu d'essai \xC3\xB1", L"Jeu d'essai \u00F1"},
        {"beyond the basic plane", "\xF0\x9F\x8E\xAE", L"\U0001F3AE"},
        {"embedded zero", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.name;
        EXPECT_EQ(wideToUtf8(c.wide), c.utf8) << c.name;
        EXPECT_EQ(utf8Path(c.utf8).native(), c.wide) << c.name;
        EXPECT_EQ(pathToUtf8(std::filesystem::path(c.wide)), c.utf8) << c.name;
    }
    // A byte of the game's code page that is not UTF-8, and a lone surrogate, which Windows allows
    // in names: both become U+FFFD rather than an exception.
    EXPECT_EQ(utf8Path("caf\xE9.dat").native(), L"caf\uFFFD.dat");
    // EF BF BD is U+FFFD in UTF-8. The x and y around it must survive, so one bad unit costs only
    // itself.
    EXPECT_EQ(pathToUtf8(std::filesystem::path(std::wstring(L"x\xD800y"))), "x\xEF\xBF\xBDy");
    Bytes out = kSentinel;
    // A name that is not valid UTF-8 must end as an ordinary missing file, with the output left
    // alone.
    EXPECT_FALSE(readDataFile("missing \xE9\xFF.dat", out));
    EXPECT_EQ(out, kSentinel);
}

// A file that another program holds open, letting it be deleted (as Windows' own readers do):
// whether the system lets the rename replace it (Windows 10 with POSIX-style renames may, Wine
// does not), the replace happens wholly or not at all, and the holder goes on reading the old
// bytes.
TEST(ReplaceFile, AFileOpenElsewhereIsReplacedWhollyOrNotAtAll)
{
    kit::TempFolder folder;
    const std::string from = pathToUtf8(folder.write("new", std::string_view("new bytes")));
    const std::string to = pathToUtf8(folder.write("old", std::string_view("old bytes")));
    // Sharing for deletion is what allows a rename over the file while this handle is open; the
    // next test holds the file without it.
    HANDLE held = CreateFileW(utf8Path(to).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool replaced = replaceFile(from, to);
    char buffer[16] = {};
    DWORD got = 0;
    // The handle stays with the file it opened, so it must deliver the old bytes even when the
    // name already leads to the new ones.
    EXPECT_TRUE(ReadFile(held, buffer, sizeof(buffer), &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "old bytes");
    CloseHandle(held);
    Bytes out;
    ASSERT_TRUE(readFileBytes(to, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), replaced ? "new bytes" : "old bytes");
    // The source is gone exactly when the replacement took place; a copy that left it behind would
    // fail here.
    EXPECT_EQ(std::filesystem::exists(utf8Path(from)), !replaced);
}

TEST(ReplaceFile, AFileHeldOpenWithoutLeaveToDeleteStaysAsItWas)
{
    kit::TempFolder folder;
    const std::string from = pathToUtf8(folder.write("new", std::string_view("new bytes")));
    const std::string to = pathToUtf8(folder.write("old", std::string_view("old bytes")));
    std::FILE* held = openFile(to, "rb"); // the C runtime shares reading and writing only
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(replaceFile(from, to));
    std::fclose(held);
    Bytes out;
    ASSERT_TRUE(readFileBytes(to, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "old bytes");
    // After the refusal the new bytes must still be under their own name, so a caller loses
    // neither version.
    ASSERT_TRUE(readFileBytes(from, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "new bytes");
}
#endif

TEST(ReplaceFile, MovesOverAnExistingFileAndFailsOnAMissingSource)
{
    kit::TempFolder folder;
    const std::string from = pathToUtf8(folder.write("new", std::string_view("new bytes")));
    // The old contents are longer than the new, so overwriting in place without shortening the
    // file would leave a tail.
    const std::string to = pathToUtf8(folder.write("old", std::string_view("old and longer bytes")));
    ASSERT_TRUE(replaceFile(from, to));
    EXPECT_FALSE(std::filesystem::exists(utf8Path(from)));
    Bytes out;
    ASSERT_TRUE(readFileBytes(to, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "new bytes");
    // The first move used up the source, so this call has nothing to move. It must fail before
    // touching the target, which the last read confirms.
    EXPECT_FALSE(replaceFile(from, to));
    ASSERT_TRUE(readFileBytes(to, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "new bytes");
}

} // namespace
} // namespace duskward
