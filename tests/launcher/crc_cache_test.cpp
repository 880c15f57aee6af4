/*
 * Pins down the text form of the checksum cache: a first line naming the folder, then one line per
 * file with key, size, time and hexadecimal CRC. The first tests convert between text and map
 * without touching the disk; the fixture tests go through the user data file and show that it
 * holds the cache of one folder at a time.
 */
#include "launcher/crc_cache.h"

#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace duskward {
namespace {

const std::string kFolder = "C:/Games/Gloamfen";

// A folder line that isn't exactly the wanted one gives an empty cache, and a line with fewer than
// three separators is skipped. Comparing whole maps also catches entries that should not be there.
TEST(ParseCrcCache, ReadsTheEntriesOfTheSameFolderOnly)
{
    struct Case {
        const char* name;
        std::string text;
        CrcCache expected;
    };
    const std::string head = "folder=" + kFolder + "\n";
    // "  12abc|-5x| ff zz" gives 12, -5 and 0xFF: leading blanks are skipped and reading stops at
    // the first character that doesn't fit, so a field without digits is 0.
    const Case cases[] = {
        {"one entry", head + "levels/a.lvl|1234|133000000000000000|0A0B0C0D\n",
         {{"levels/a.lvl", {1234, 133000000000000000, 0x0A0B0C0D}}}},
        {"empty file", "", {}},
        {"folder line only", head, {}},
        {"folder line without its line feed", "folder=" + kFolder, {}},
        {"another folder", "folder=C:/Games/Other\na|1|2|3\n", {}},
        {"another letter case", "folder=c:/games/gloamfen\na|1|2|3\n", {}},
        {"a trailing separator", "folder=" + kFolder + "/\na|1|2|3\n", {}},
        {"a carriage return on the first line", "folder=" + kFolder + "\r\na|1|2|3\r\n", {}},
        {"no folder line", "a|1|2|3\n", {}},
        {"no third separator", head + "a|1|2\n", {}},
        {"nothing after the third separator", head + "a|1|2|\n", {{"a", {1, 2, 0}}}},
        {"the later of two lines wins", head + "a|1|2|3\na|4|5|6\n", {{"a", {4, 5, 6}}}},
        {"numbers read as far as they go", head + "a|  12abc|-5x| ff zz\n", {{"a", {12, -5, 0xFF}}}},
        {"fields without digits", head + "a|x|y|z\n", {{"a", {0, 0, 0}}}},
        {"an empty key", head + "|1|2|3\n", {{"", {1, 2, 3}}}},
        {"more separators", head + "a|1|2|3|4\n", {{"a", {1, 2, 3}}}},
        {"a carriage return after an entry", head + "a|1|2|AB\r\n", {{"a", {1, 2, 0xAB}}}},
        {"the last line without a line feed", head + "a|1|2|3", {{"a", {1, 2, 3}}}},
        {"empty lines", head + "\n\na|1|2|3\n\n", {{"a", {1, 2, 3}}}},
        {"extreme numbers", head + "a|18446744073709551615|-9223372036854775808|FFFFFFFF\n",
         {{"a", {UINT64_MAX, INT64_MIN, 0xFFFFFFFF}}}},
        {"numbers beyond their range saturate", head + "a|99999999999999999999|99999999999999999999|1FFFFFFFF\n",
         {{"a", {UINT64_MAX, INT64_MAX, 0xFFFFFFFF}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCrcCache(c.text, kFolder), c.expected) << c.name;
}

TEST(FormatCrcCache, WritesTheFolderLineAndSortedEntries)
{
    const CrcCache cache = {
        {"levels/b.lvl", {7, -1, 0xDEADBEEF}},
        {"Dialog/X.wav", {0, INT64_MIN, 0}},
        {"a.txt", {UINT64_MAX, 133000000000000000, 0xAB}},
    };
    // Keys are sorted by byte value, so the capital D (0x44) comes before a (0x61); the CRC is
    // padded to eight digits.
    EXPECT_EQ(formatCrcCache(kFolder, cache),
              "folder=C:/Games/Gloamfen\n"
              "Dialog/X.wav|0|-9223372036854775808|00000000\n"
              "a.txt|18446744073709551615|133000000000000000|000000AB\n"
              "levels/b.lvl|7|-1|DEADBEEF\n");
    EXPECT_EQ(parseCrcCache(formatCrcCache(kFolder, cache), kFolder), cache);
    EXPECT_EQ(formatCrcCache("", {}), "folder=\n");
}

class CrcCacheFile : public UserDataTest {};

TEST_F(CrcCacheFile, IsWrittenToUserDataAndReadBack)
{
    // Without a file the cache reads as empty, not as an error.
    EXPECT_TRUE(readCrcCache(kFolder).empty());
    const CrcCache cache = {{"a", {1, 2, 3}}, {"b", {4, 5, 6}}};
    writeCrcCache(kFolder, cache);
    EXPECT_EQ(readUserDataFile("fileCheck.cfg"), formatCrcCache(kFolder, cache));
    EXPECT_EQ(readCrcCache(kFolder), cache);
    // One more separator at the end is enough to make it another folder.
    EXPECT_TRUE(readCrcCache(kFolder + "/").empty());
}

TEST_F(CrcCacheFile, AWriteForAnotherFolderReplacesTheFile)
{
    writeCrcCache(kFolder, {{"a", {1, 2, 3}}});
    writeCrcCache("D:/Other", {{"b", {4, 5, 6}}});
    // The entries of the first folder are gone, not kept beside the new ones.
    EXPECT_TRUE(readCrcCache(kFolder).empty());
    EXPECT_EQ(readUserDataFile("fileCheck.cfg"), "folder=D:/Other\nb|4|5|00000006\n");
}

} // namespace
} // namespace duskward
