/*
 * Checks how listLevels and listLevelViews turn names on disk into ascending numbers: decimal
 * folder names under "levels", and "view_" pictures inside one level's folder. Each test builds a
 * temporary game folder, passes its path as UTF-8 text and compares the returned numbers with the
 * expected ones. Name rules live in two tables whose rows each run through one shared test body.
 * Separate tests cover what a row cannot set up, such as a missing folder, a link or a path in
 * other letter case.
 */
#include "data/level_folders.h"

#include "common/files.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Numbers = std::vector<std::int32_t>;

// The name becomes the end of the test's name, so it must be unique in its table and free of
// spaces and punctuation. The expected numbers are compared in order, with repeats counted.
struct LevelListCase {
    const char* name;
    std::vector<std::string> folders; // made under "levels"
    std::vector<std::string> files;   // made under "levels"
    Numbers expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside the struct;
// without it a failing row is printed as raw bytes.
void PrintTo(const LevelListCase& c, std::ostream* out)
{
    *out << c.name;
}

class LevelList : public ::testing::TestWithParam<LevelListCase> {};

TEST_P(LevelList, ListsTheDecimalFolders)
{
    const auto& c = GetParam();
    kit::TempGameFolder game;
    for (const auto& folder : c.folders)
        game.makeFolder("levels/" + folder);
    for (const auto& file : c.files)
        game.write("levels/" + file, "x");
    EXPECT_EQ(listLevels(pathToUtf8(game.path())), c.expected);
}

// "010" gives 10, not octal 8, and "7a" is dropped whole rather than read as 7. The order is
// numeric: sorted as text, 200 would come before 30 and 4. The 32-bit limit applies to the value,
// not the digit count, so a zero-padded 2147483647 still counts and gives a second, equal entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, LevelList,
    ::testing::Values(
        LevelListCase{"LeadingZerosAndLettersAreNotNumbersOfTheirOwn", {"1", "010", "7a"}, {}, {1, 10}},
        LevelListCase{"SortedAscendingWhateverTheFolderOrder", {"30", "4", "200", "0"}, {}, {0, 4, 30, 200}},
        LevelListCase{"FilesWithDigitNamesAreSkipped", {"2"}, {"5", "6.bin"}, {2}},
#ifdef _WIN32
        // Windows drops a trailing blank from a file name: "1 " would be made as "1".
        LevelListCase{"OtherNamesAreSkipped", {"-3", "+4", " 1", "1.0", "x", "12"}, {}, {12}},
#else
        LevelListCase{"OtherNamesAreSkipped", {"-3", "+4", "1 ", " 1", "1.0", "x", "12"}, {}, {12}},
#endif
        LevelListCase{"TheLargestI32IsKept", {"2147483647", "00000000002147483647"}, {}, {2147483647, 2147483647}},
        LevelListCase{"NumbersPastTheI32RangeAreSkipped", {"2147483648", "99999999999999999999999", "8"}, {}, {8}},
        LevelListCase{"AnEmptyLevelsFolderListsNothing", {}, {}, {}}),
    [](const ::testing::TestParamInfo<LevelListCase>& info) { return std::string(info.param.name); });

TEST(LevelListing, MissingLevelsFolderListsNothing)
{
    kit::TempFolder game;
    // Here the game folder exists without "levels"; the next call names a game folder that does
    // not exist at all.
    EXPECT_TRUE(listLevels(pathToUtf8(game.path())).empty());
    EXPECT_TRUE(listLevels(pathToUtf8(game.path() / "no such folder")).empty());
}

TEST(LevelListing, LevelsAsAFileListsNothing)
{
    kit::TempFolder game;
    game.write("levels", "not a folder");
    EXPECT_TRUE(listLevels(pathToUtf8(game.path())).empty());
}

TEST(LevelListing, LinksToFoldersAreNotLevels)
{
    kit::TempGameFolder game;
    game.makeFolder("levels/1");
    const auto target = game.makeFolder("elsewhere");
    std::error_code ec;
    // The error_code overload reports a refusal instead of throwing, so a system that forbids
    // links skips the test. Were links followed, the result would be 1 and 2.
    std::filesystem::create_directory_symlink(target, game.path() / "levels" / "2", ec);
    if (ec)
        GTEST_SKIP() << "symbolic links cannot be made here: " << ec.message();
    EXPECT_EQ(listLevels(pathToUtf8(game.path())), (Numbers{1}));
}

TEST(LevelListing, LevelsFolderInOtherLetterCase)
{
    kit::TempFolder game;
    game.makeFolder("LeVeLs/3");
    game.makeFolder("LeVeLs/1");
    // The parentheses keep the preprocessor from splitting the braced list at its comma into extra
    // macro arguments.
    EXPECT_EQ(listLevels(pathToUtf8(game.path())), (Numbers{1, 3}));
}

TEST(LevelListing, DataFolderWithAClosingSeparator)
{
    kit::TempGameFolder game;
    game.makeFolder("levels/5");
    EXPECT_EQ(listLevels(pathToUtf8(game.path()) + "/"), (Numbers{5}));
}

struct ViewListCase {
    const char* name;
    std::vector<std::string> files; // made in level 4's folder
    Numbers expected;
};

void PrintTo(const ViewListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewList : public ::testing::TestWithParam<ViewListCase> {};

TEST_P(ViewList, ListsTheViewsByTheirSPicture)
{
    const auto& c = GetParam();
    kit::TempGameFolder game;
    game.makeFolder("levels/4");
    for (const auto& file : c.files)
        game.write("levels/4/" + file, "x");
    EXPECT_EQ(listLevelViews(pathToUtf8(game.path()), 4), c.expected);
}

// A match needs "view_", exactly two digits and a final "s", in either letter case, with nothing
// after it. In the last row, view 3 has three files but is listed once, because only "view_03S"
// counts; 0 and 99 are the ends of the range.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewList,
    ::testing::Values(ViewListCase{"LowerCase", {"view_07s"}, {7}}, ViewListCase{"MixedCase", {"View_07S"}, {7}},
                      ViewListCase{"UpperCase", {"VIEW_07S"}, {7}},
                      ViewListCase{"OneDigit", {"view_7s"}, {}},
                      ViewListCase{"WithAnExtension", {"view_07s.bak"}, {}},
                      ViewListCase{"CameraFileAlone", {"view_07"}, {}},
                      ViewListCase{"OtherPictures", {"view_07d", "view_07b", "view_07x"}, {}},
                      ViewListCase{"ThreeDigits", {"view_123s"}, {}},
                      ViewListCase{"LettersForDigits", {"view_0as", "view_a0s", "view- 7s"}, {}},
                      ViewListCase{"OtherPrefix", {"vieW-07s", "veiw_07s", "xview_07s"}, {}},
                      ViewListCase{"SortedAscending",
                                   {"view_12s", "view_00s", "view_03S", "view_03", "view_03d", "view_99s"},
                                   {0, 3, 12, 99}}),
    [](const ::testing::TestParamInfo<ViewListCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Only a file system that tells letter case apart can hold both names.
TEST(ViewListing, TwoNamesDifferingOnlyInCaseListTheViewTwice)
{
    kit::TempGameFolder game;
    game.write("levels/4/View_07S", "x");
    game.write("levels/4/view_07s", "x");
    // Each matching file adds its own entry, and equal numbers are not merged.
    EXPECT_EQ(listLevelViews(pathToUtf8(game.path()), 4), (Numbers{7, 7}));
}
#endif

TEST(ViewListing, MissingLevelFolderListsNothing)
{
    kit::TempGameFolder game;
    // Level 4 does hold a view, so the -4 call would return 1 if the sign were ignored.
    game.write("levels/4/view_01s", "x");
    EXPECT_TRUE(listLevelViews(pathToUtf8(game.path()), 5).empty());
    EXPECT_TRUE(listLevelViews(pathToUtf8(game.path()), -4).empty());
    EXPECT_TRUE(listLevelViews(pathToUtf8(game.path() / "missing"), 4).empty());
}

TEST(ViewListing, FoldersInOtherLetterCase)
{
    kit::TempFolder game;
    game.write("LEVELS/12/VIEW_02S", "x");
    game.write("LEVELS/12/view_01s", "x");
    // The differing case is in both the "levels" folder and a file name, and view 2 is written
    // first, so the order must come from sorting.
    EXPECT_EQ(listLevelViews(pathToUtf8(game.path()), 12), (Numbers{1, 2}));
}

} // namespace
} // namespace duskward
