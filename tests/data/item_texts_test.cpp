// The texts of an item: read from its screen file, the name without its article, the taken text
// for a count.
#include "data/item_texts.h"

#include "common/files.h"
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace duskward {

// Googletest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of ItemTexts and outside the unnamed one below. Without it a failed comparison would print raw
// bytes instead of the four fields.
void PrintTo(const ItemTexts& texts, std::ostream* out)
{
    *out << "{title \"" << texts.title << "\", singular \"" << texts.singular << "\", plural \"" << texts.plural
         << "\", name \"" << texts.name << "\"}";
}

namespace {

// The expected record is compared in full even when the read is refused, so a row also states what
// a failed read leaves behind. Its strings are in the order title, singular, plural, name.
struct ReadCase {
    std::string name;
    std::optional<std::vector<std::string>> texts; // none: no file
    bool read;
    ItemTexts expected;
};

// Only the first bar separates singular from plural, so further bars stay in the plural: "a|b|c"
// gives "a" and "b|c". The name comes from the singular alone, which is why "|%d keys" has a
// plural but an empty name.
TEST(ReadItemTexts, SplitsText1AtItsFirstBarAndNamesTheItem)
{
    const std::vector<ReadCase> cases{
        {"no file", std::nullopt, false, {}},
        {"a file without texts", std::vector<std::string>{}, true, {}},
        {"the title only", std::vector<std::string>{"A red flare"}, true, {"A red flare", "", "", ""}},
        {"text 1 without a bar",
         std::vector<std::string>{"A red flare", "You take a flare."},
         true,
         {"A red flare", "You take a flare.", "", "flare"}},
        {"text 1 with a bar",
         std::vector<std::string>{"A red flare", "You take a flare.|You take %d flares."},
         true,
         {"A red flare", "You take a flare.", "You take %d flares.", "flare"}},
        {"text 1 with two bars",
         std::vector<std::string>{"Shells", "You take the shells...|%d boxes|of shells", "unused"},
         true,
         {"Shells", "You take the shells...", "%d boxes|of shells", "shells"}},
        {"text 1 starting with a bar",
         std::vector<std::string>{"Key", "|%d keys"},
         true,
         {"Key", "", "%d keys", ""}},
        {"an empty text 1", std::vector<std::string>{"Key", ""}, true, {"Key", "", "", ""}},
    };
    for (const ReadCase& c : cases) {
        const kit::TempGameFolder game;
        // An empty list still writes a screen file and must read as true with empty texts. Only a
        // missing optional leaves the file out, which must read as false.
        if (c.texts) {
            kit::ScreenWriter screen;
            screen.texts(*c.texts);
            game.write("item/IT3D_12", screen.file());
        }
        // Every field starts as "old", so a field that the reader leaves untouched shows up in the
        // comparison, also when no file exists.
        ItemTexts texts{"old", "old", "old", "old"};
        EXPECT_EQ(readItemTexts(pathToUtf8(game.path()), 12, texts), c.read) << c.name;
        EXPECT_EQ(texts, c.expected) << c.name;
    }
}

// The ids share digits on purpose: 7 must not find the file of 107, and 70 must find neither. A
// negative id keeps its minus sign in the file name.
TEST(ReadItemTexts, ReadsTheFileOfTheItemsIdInDecimal)
{
    const kit::TempGameFolder game;
    const auto write = [&game](const std::string& name, const std::string& title) {
        kit::ScreenWriter screen;
        screen.text(title).text("You take an apple.");
        game.write(name, screen.file());
    };
    write("item/IT3D_7", "seven");
    write("item/IT3D_107", "one hundred and seven");
    write("item/IT3D_-3", "minus three");
    const std::string folder = pathToUtf8(game.path());

    // One record serves all the reads in turn, so a title left from the previous item would be
    // noticed.
    ItemTexts texts;
    ASSERT_TRUE(readItemTexts(folder, 107, texts));
    EXPECT_EQ(texts.title, "one hundred and seven");
    EXPECT_EQ(texts.name, "apple");
    ASSERT_TRUE(readItemTexts(folder, 7, texts));
    EXPECT_EQ(texts.title, "seven");
    ASSERT_TRUE(readItemTexts(folder, -3, texts));
    EXPECT_EQ(texts.title, "minus three");
    EXPECT_FALSE(readItemTexts(folder, 70, texts));
    EXPECT_EQ(texts, ItemTexts{});
    // The smallest 32-bit value has no positive counterpart, so turning it into digits by negating
    // it first would overflow. The id must simply lead to no file.
    EXPECT_FALSE(readItemTexts(folder, std::numeric_limits<std::int32_t>::min(), texts));
}

// The bytes are a plausible text 1, but they are not wrapped as a screen file. The reader must not
// fall back to raw text, and it must clear the old values as it does for a missing file.
TEST(ReadItemTexts, AFileThatIsNoScreenIsNotRead)
{
    const kit::TempGameFolder game;
    game.write("item/IT3D_12", "You take a flare.|You take %d flares.");
    ItemTexts texts{"old", "old", "old", "old"};
    EXPECT_FALSE(readItemTexts(pathToUtf8(game.path()), 12, texts));
    EXPECT_EQ(texts, ItemTexts{});
}

struct StripCase {
    std::string text;
    std::string stripped;
};

// One pass goes through the leading words in a fixed order and never returns to an earlier one.
// "You take the ..." loses "You take ", then "the ", and the remaining dots go last, leaving
// nothing. Dots inside the text stay, as in "key. of. doors".
TEST(StripItemArticle, RemovesEachLeadingWordOnceInOrderThenTrailingDotsAndSpaces)
{
    const std::vector<StripCase> cases{
        {"You take the shotgun...", "shotgun"},
        {"You take an old key.", "old key"},
        {"You take a flare", "flare"},
        {"You take The Book . . ", "Book"},
        {"the lamp", "lamp"},
        {"The lamp.", "lamp"},
        {"An apple", "apple"},
        {"A rope", "rope"},
        {"an a rope", "a rope"},             // "a " was tried before "an " went
        {"a an rope", "rope"},               // "a ", then "an "
        {"the the lamp", "the lamp"},        // each word once
        {"The the lamp", "the lamp"},        // "the " is tried before "The "
        {"Theodolite", "Theodolite"},        // the letters of "The" without a space
        {"Another key", "Another key"},      // the letters of "An" without a space
        {"You take Theodolite.", "Theodolite"},
        {"You take", "You take"},            // no space after it
        {"key. of. doors.", "key. of. doors"},
        {"...", ""},
        {"You take the ...", ""},
        {"", ""},
        {" a key", " a key"},                // a leading space is no article
    };
    for (const StripCase& c : cases)
        EXPECT_EQ(stripItemArticle(c.text), c.stripped) << '"' << c.text << '"';
}

struct CountCase {
    std::string plural;
    std::int32_t count;
    std::string text;
};

// The plural is used only when the count is at least 2 and the plural is not empty. The first "%d"
// is replaced as plain text, not by a printf call: in "%%d%n" it is found at the second character,
// so a count of 7 gives "%7%n".
TEST(ItemCountText, GivesThePluralWithTheCountAboveOneAndTheSingularOtherwise)
{
    const std::string singular = "You take a flare.";
    const std::vector<CountCase> cases{
        {"%d flares", 3, "3 flares"},
        {"You take %d flares.", 12, "You take 12 flares."},
        {"%d flares", 1, singular},
        {"%d flares", 0, singular},
        {"%d flares", -4, singular},
        {"", 3, singular},
        {"some flares", 3, "some flares"},           // no "%d"
        {"%d flares, %d left", 2, "2 flares, %d left"}, // the first "%d" only
        {"100% %s flares %d", 5, "100% %s flares 5"},  // other '%' sequences stay as they are
        {"100% %s", 5, "100% %s"},
        {"%%d%n", 7, "%7%n"},
        {"%d", std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const CountCase& c : cases) {
        const ItemTexts texts{"Flare", singular, c.plural, "flare"};
        EXPECT_EQ(itemCountText(texts, c.count), c.text) << '"' << c.plural << "\" " << c.count;
    }
}

} // namespace
} // namespace duskward
