// The game's movie list, "MOVIES.TXT", read from written game folders.
#include "audio/movie_list.h"

#include "common/files.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace duskward {
namespace {

// The tests lay out a temporary game folder, with or without a list file in it, and compare
// everything that readMovieList returns, so an entry too many fails like one too few.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct ListCase {
    const char* what;
    std::string text;
    MovieList expected;
};

TEST(MovieList, LinesGiveNumbersAndNamesByTheGamesRules)
{
    // Only the first two comma fields count: "12,INTRO ,x" gives 12 and "INTRO", with the blank
    // before the second comma cut off. In the last case a backslash alone is no reason to skip a
    // name, as "sub\OK" is kept; a step to the parent folder, a leading backslash and a drive
    // letter are.
    const ListCase cases[] = {
        {"trailing blanks and further fields", "12,INTRO ,x\n", {{12, "INTRO"}}},
        {"an empty name", "7,\n", {}},
        {"a name of blanks only", "7, \t\n", {}},
        {"no comma, an empty line", "INTRO\n\n", {}},
        {"the same number twice keeps the later name", "5,FIRST\n5,SECOND\n", {{5, "SECOND"}}},
        {"CR LF lines", "1,ONE\r\n2,TWO,x\r\n", {{1, "ONE"}, {2, "TWO"}}},
        {"a last line without a line feed", "9,LAST", {{9, "LAST"}}},
        {"numbers beyond 32 bits saturate", "99999999999999999999,BIG\n-99999999999999999999,SMALL\n",
         {{kMax, "BIG"}, {kMin, "SMALL"}}},
        {"no number counts as 0", "x,NONUMBER\n", {{0, "NONUMBER"}}},
        {"blanks and a sign before the number", "  +42,SIGNED\n", {{42, "SIGNED"}}},
        {"names that would leave the game folder are skipped", "3,..\\x\n4,\\abs\n5,C:x\n6,sub\\OK\n",
         {{6, "sub\\OK"}}},
    };
    for (const ListCase& c : cases) {
        // A folder of its own for each case keeps the reader from finding the list that an earlier
        // case wrote.
        kit::TempGameFolder game;
        game.write("MOVIES.TXT", c.text);
        EXPECT_EQ(readMovieList(pathToUtf8(game.path())), c.expected) << c.what;
    }
}

TEST(MovieList, AMissingFileGivesAnEmptyList)
{
    kit::TempGameFolder game;
    EXPECT_TRUE(readMovieList(pathToUtf8(game.path())).empty());
}

TEST(MovieList, TheFileIsFoundInAnyLetterCase)
{
    kit::TempGameFolder game;
    game.write("movies.txt", "0,OPENING\n");
    EXPECT_EQ(readMovieList(pathToUtf8(game.path())), (MovieList{{0, "OPENING"}}));
}

} // namespace
} // namespace duskward
