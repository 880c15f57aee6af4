/*
 * Checks the conversion of Latin-1 text to UTF-8 and the lookup of files held in a table in
 * memory. The lookup tests share one table of three entries, which each installs with
 * setProgramEmbeddedFiles before searching it by name. That table is program-wide state, so the
 * fixture puts an empty one back after each test.
 */
#include "common/embedded_files.h"

#include <gtest/gtest.h>

#include <string>

namespace duskward {
namespace {

TEST(Latin1ToUtf8, ConvertsEachHighByteToTwoBytes)
{
    // A byte from 0x80 up splits into 0xC0 plus its top two bits and 0x80 plus its low six: 0xE9
    // gives 0xC3 and 0xA9. Bytes below 0x80, zero included, pass unchanged.
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"", ""},
        {"Plain ASCII text, 0-9 ~", "Plain ASCII text, 0-9 ~"},
        {"H\xE9", "H\xC3\xA9"},
        {"\x80", "\xC2\x80"},
        {"\xBF", "\xC2\xBF"},
        {"\xC0", "\xC3\x80"},
        {"\xFF", "\xC3\xBF"},
        {"\xC9" "cran", "\xC3\x89" "cran"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\x7F\x80", "\x7F\xC2\x80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(latin1ToUtf8(c.in), c.out) << c.in;
}

class EmbeddedFilesTest : public ::testing::Test {
protected:
    // Without this reset, the test that expects no table would depend on which test ran before it.
    void TearDown() override { setProgramEmbeddedFiles({}); }
};

const unsigned char kFirst[] = {1, 2, 3};
const unsigned char kSecond[] = {4, 5};
const unsigned char kDuplicate[] = {9};
// The repeated name has other bytes and another size, so a lookup that took the later entry would
// show in both.
const EmbeddedFile kFiles[] = {
    {"first.bin", kFirst, sizeof kFirst},
    {"Second.ttf", kSecond, sizeof kSecond},
    {"first.bin", kDuplicate, sizeof kDuplicate},
};
const ImWchar kRanges[] = {0x20, 0x7E, 0};

TEST_F(EmbeddedFilesTest, FindsAStoredFileByItsExactName)
{
    setProgramEmbeddedFiles({kFiles, kRanges});
    const auto second = findEmbeddedFile("Second.ttf");
    // Comparing addresses, not contents, shows that the result refers to the stored array itself.
    EXPECT_EQ(second.data(), kSecond);
    EXPECT_EQ(second.size(), 2u);
}

TEST_F(EmbeddedFilesTest, TheFirstEntryOfANameWins)
{
    setProgramEmbeddedFiles({kFiles, kRanges});
    const auto first = findEmbeddedFile("first.bin");
    EXPECT_EQ(first.data(), kFirst);
    EXPECT_EQ(first.size(), 3u);
}

TEST_F(EmbeddedFilesTest, NamesDifferingInCaseOrLengthAreNotFound)
{
    setProgramEmbeddedFiles({kFiles, kRanges});
    for (const char* name : {"second.ttf", "SECOND.TTF", "Second.tt", "Second.ttf ", "", "first.bin\\"}) {
        const auto none = findEmbeddedFile(name);
        EXPECT_EQ(none.data(), nullptr) << name;
        EXPECT_EQ(none.size(), 0u) << name;
    }
}

TEST_F(EmbeddedFilesTest, WithoutATableNothingIsFound)
{
    EXPECT_EQ(findEmbeddedFile("first.bin").data(), nullptr);
}

TEST_F(EmbeddedFilesTest, AFontThatIsNotStoredGivesNoFont)
{
    setProgramEmbeddedFiles({kFiles, kRanges});
    // ImGui::GetIO needs a current context, and the context's font atlas must still be empty after
    // the failed lookup.
    ImGui::CreateContext();
    EXPECT_EQ(addEmbeddedFont("Inter-Regular.ttf", 14.0f), nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 0);
    ImGui::DestroyContext();
}

} // namespace
} // namespace duskward
