/*
 * Feeds hand-built texts and temporary game folders to the readers of the actor kind table and the
 * weapon tables, then compares the rows that come back. The parse functions take plain text, while
 * the read functions take a folder and start from scrambled, in one case also gzipped, bytes. Both
 * return a bool and write into the caller's table or list, so several tests fill that target first
 * to show what a call keeps. Actor entries are updated in place by id, whereas a weapon list is
 * emptied by a parse, even by one that fails.
 */
#include "data/actor_tables.h"

#include "common/files.h"
#include "kit/actor_table_writer.h"
#include "kit/gzip.h"
#include "kit/temp_folder.h"
#include "kit/text_scramble.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Fields = std::vector<std::string>;
using Values = std::array<std::int16_t, kActorKindValueCount>;

// Gives a run of consecutive numbers, so a value stored in the wrong place shows up at once. The
// count must not exceed kActorKindValueCount; valuesFrom(1, 31) is 1 to 31 followed by a 0.
Values valuesFrom(int first, std::size_t count = kActorKindValueCount)
{
    // The empty braces set every value to 0, and the places past count keep that 0.
    Values values{};
    for (std::size_t j = 0; j < count; ++j)
        values[j] = static_cast<std::int16_t>(first + static_cast<int>(j));
    return values;
}

std::string text(std::initializer_list<kit::ActorKindBlock> blocks)
{
    return kit::npcCaracText(std::vector<kit::ActorKindBlock>(blocks));
}

// ---- fields and lines ---------------------------------------------------------------------------

TEST(ActorTableText, FieldsArePiecesBetweenSemicolons)
{
    struct Case {
        std::string line;
        Fields expected;
    };
    // A semicolon ends a field, and what follows the last one counts only if it is not empty. So
    // "a;;" gives "a" and "" but no third field, and "a;b;\r" gives a third field holding the
    // carriage return.
    const std::vector<Case> cases{
        {"a;b;c", {"a", "b", "c"}},
        {"a;b;", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"a;;", {"a", ""}},
        {";", {""}},
        {";;", {"", ""}},
        {"a;b;\r", {"a", "b", "\r"}},
        {" x ; y", {" x ", " y"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitSemicolonFields(c.line), c.expected) << c.line;
}

TEST(ActorTableText, BlankLinesHoldOnlySpacesTabsAndCarriageReturns)
{
    struct Case {
        std::string line;
        bool blank;
    };
    // The vertical tab and the NUL character count as content. The NUL is built with a length
    // because a string made from the literal "\0" would be empty.
    const std::vector<Case> cases{
        {"", true}, {" \t\r ", true}, {"\r", true}, {";", false}, {" x", false}, {"\v", false}, {std::string(1, '\0'), false},
    };
    // The length is printed since most of these lines would be invisible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(isBlankLine(c.line), c.blank) << c.line.size();
}

// ---- NpcCarac.csv -------------------------------------------------------------------------------

TEST(NpcCarac, ReadsTheScrambledFileOfTheDataFolder)
{
    kit::TempGameFolder game;
    // Ids 0 and 15 are the two ends of the table. The second block runs from -16 to 15, so
    // negative values are covered too.
    game.write("NpcCarac.csv", kit::scrambleText(text({kit::actorKindBlock("Crawler", 0, 100),
                                                        kit::actorKindBlock("Hound", 15, -16)})));
    NpcCaracTable table;
    ASSERT_TRUE(readNpcCarac(pathToUtf8(game.path()), table));
    EXPECT_EQ(table[0], (NpcCaracEntry{"Crawler", valuesFrom(100)}));
    EXPECT_EQ(table[15], (NpcCaracEntry{"Hound", valuesFrom(-16)}));
    // Entries 1 to 14 have no block in the text and must stay as a default table has them.
    for (std::size_t k = 1; k < 15; ++k)
        EXPECT_EQ(table[k], NpcCaracEntry{}) << k;
    EXPECT_TRUE(table[0].hasData());
    EXPECT_FALSE(table[1].hasData());

    kit::TempGameFolder packed;
    // The text is scrambled first and gzipped second, so the reader has to unpack before it
    // unscrambles.
    packed.write("NpcCarac.csv", kit::gzip(kit::scrambleText(text({kit::actorKindBlock("Crawler", 0, 100)}))));
    NpcCaracTable fromPacked;
    ASSERT_TRUE(readNpcCarac(pathToUtf8(packed.path()), fromPacked));
    EXPECT_EQ(fromPacked[0], table[0]);
}

TEST(NpcCarac, AMissingFileLeavesTheTableUntouched)
{
    kit::TempGameFolder game;
    NpcCaracTable table;
    // Values that a default table does not have, so clearing the table on failure would be
    // noticed.
    table[3].name = "Kept";
    table[3].values[1] = 40;
    const NpcCaracTable before = table;
    EXPECT_FALSE(readNpcCarac(pathToUtf8(game.path()), table));
    EXPECT_EQ(table, before);
}

TEST(NpcCarac, EntriesThatTheFileDoesNotNameKeepWhatTheyHeld)
{
    NpcCaracTable table;
    table[2] = {"Old", valuesFrom(7)};
    table[4] = {"Replaced", valuesFrom(9)};
    // The text names id 4 alone. Entry 4 is replaced as a whole, name and values, while entry 2 is
    // left as it was.
    ASSERT_TRUE(parseNpcCarac(text({kit::actorKindBlock("New", 4, 1)}), table));
    EXPECT_EQ(table[2], (NpcCaracEntry{"Old", valuesFrom(7)}));
    EXPECT_EQ(table[4], (NpcCaracEntry{"New", valuesFrom(1)}));
}

TEST(NpcCarac, EdgeCasesOfBlocks)
{
    // A block needs 32 value rows. Taking one away or adding one makes the result false, yet the
    // values that were read are still stored.
    auto shortBlock = kit::actorKindBlock("Short", 3, 1);
    shortBlock.values.pop_back();
    auto longBlock = kit::actorKindBlock("Long", 3, 1);
    longBlock.values.push_back("77");
    // Places 5 to 9 get numbers that do not fit 16 bits, and one text that is no number; the other
    // places keep their run from 1.
    auto wideValue = kit::actorKindBlock("Wide", 3, 1);
    wideValue.values[5] = "40000";
    wideValue.values[6] = "-40000";
    wideValue.values[7] = "99999999999";
    wideValue.values[8] = "65536";
    wideValue.values[9] = "junk";
    // The number of a value row is its fifth field. Blank lines stand before the header, after the
    // block row and after each value row, and none of them may use up one of the 32 places.
    const std::string blankLines = "Name;Id;;;;\r\n\r\n  \t\r\nBlank;3;\r\n \r\n" + [] {
        std::string rows;
        for (int j = 0; j < 32; ++j)
            rows += ";v;0;0;" + std::to_string(j + 1) + "\r\n\t\r\n";
        return rows;
    }();
    // The value row comes right after the header, when no block is open yet. It makes the result
    // false but does not stop the block after it from being read.
    const std::string strayFirst = "Name;Id\n;v;0;0;5\n" + kit::actorKindLines(kit::actorKindBlock("After", 3, 1));

    struct Case {
        const char* name;
        std::string text;
        bool result;
        NpcCaracEntry entry3;
    };
    // The low 16 bits are kept: 40000 - 65536 = -25536, -40000 + 65536 = 25536, and 65536 leaves
    // 0. A text without digits reads as 0.
    Values wide = valuesFrom(1);
    wide[5] = -25536;
    wide[6] = 25536;
    wide[7] = -1; // 2147483647 cut to 16 bits
    wide[8] = 0;
    wide[9] = 0;
    const std::vector<Case> cases{
        {"a whole block", text({kit::actorKindBlock("Whole", 3, 1)}), true, {"Whole", valuesFrom(1)}},
        {"blank lines anywhere", blankLines, true, {"Blank", valuesFrom(1)}},
        {"31 values and a trailing 0", text({shortBlock}), false, {"Short", valuesFrom(1, 31)}},
        {"a 33rd value row is stray", text({longBlock}), false, {"Long", valuesFrom(1)}},
        {"three trailing spaces go, leading ones stay", text({kit::actorKindBlock("  Spaced   ", 3, 1)}), true,
         {"  Spaced", valuesFrom(1)}},
        {"a tab is no trailing space", text({kit::actorKindBlock("Tab\t", 3, 1)}), true, {"Tab\t", valuesFrom(1)}},
        {"values are cut to 16 bits", text({wideValue}), true, {"Wide", wide}},
        {"value rows before the first block", strayFirst, false, {"After", valuesFrom(1)}},
    };
    for (const auto& c : cases) {
        // A fresh table for each case, so entry 3 cannot hold anything from the case before.
        NpcCaracTable table;
        EXPECT_EQ(parseNpcCarac(c.text, table), c.result) << c.name;
        EXPECT_EQ(table[3], c.entry3) << c.name;
    }
}

TEST(NpcCarac, BlocksWithAnIdOutsideTheTableAreDropped)
{
    // 16 is the first id past the table and -1 the last before it. The other two do not fit 32
    // bits and must not end up on a valid entry either.
    for (const char* id : {"16", "-1", "2147483648", "-99999999999"}) {
        auto outside = kit::actorKindBlock("Outside", 0, 50);
        // The id is overwritten as text because the last two ids would not fit an int argument.
        outside.id = id;
        NpcCaracTable table;
        EXPECT_FALSE(parseNpcCarac(text({kit::actorKindBlock("Before", 1, 1), outside, kit::actorKindBlock("After", 2, 2)}),
                                   table))
            << id;
        EXPECT_EQ(table[1].name, "Before") << id;
        EXPECT_EQ(table[2].name, "After") << id;
        // The dropped block was built with id 0, so an empty entry 0 shows that its values went
        // nowhere. The blocks on both sides of it are still read.
        EXPECT_EQ(table[0], NpcCaracEntry{}) << id;
    }
}

TEST(NpcCarac, ShortRowsMakeTheResultFalse)
{
    auto shortValue = kit::actorKindBlock("ShortValue", 3, 1);
    std::string withShortValueRow = kit::actorKindLines(shortValue);
    // A value row of four fields inside the block: consumed without a value.
    const std::string::size_type third = withShortValueRow.find(";value 2;");
    // The row goes in front of the one labelled "value 2". It takes no place in the block, so the
    // values still run from 1 to 32. If the label were not found, insert would throw and the test
    // would fail.
    withShortValueRow.insert(third, ";a;b;c\r\n");
    struct Case {
        const char* name;
        std::string text;
        NpcCaracEntry entry3;
    };
    // "Lonely" and "Lonely;" both split into one field, which is too few for a block row. The row
    // is passed over and the next block is read normally, but the result stays false.
    const std::vector<Case> cases{
        {"a value row of four fields gives no value", "Header\n" + withShortValueRow, {"ShortValue", valuesFrom(1)}},
        {"a block row of one field", "Header\nLonely\n" + kit::actorKindLines(kit::actorKindBlock("Next", 3, 1)),
         {"Next", valuesFrom(1)}},
        {"a block row of one field and a semicolon", "Header\nLonely;\n" + kit::actorKindLines(kit::actorKindBlock("Next", 3, 1)),
         {"Next", valuesFrom(1)}},
    };
    for (const auto& c : cases) {
        NpcCaracTable table;
        EXPECT_FALSE(parseNpcCarac(c.text, table)) << c.name;
        EXPECT_EQ(table[3], c.entry3) << c.name;
    }
}

TEST(NpcCarac, AHeaderAloneOrNothingIsAWholeFile)
{
    NpcCaracTable table;
    // Nothing to read is not an error: an empty text gives true and changes nothing.
    EXPECT_TRUE(parseNpcCarac("", table));
    EXPECT_TRUE(parseNpcCarac("Name;Id;;;Value\r\n", table));
    EXPECT_TRUE(parseNpcCarac("\r\n\r\nName;Id\n", table));
    EXPECT_EQ(table, NpcCaracTable{});
    // The first line that is not blank is the header, whatever it holds.
    EXPECT_TRUE(parseNpcCarac("\r\nLooks;3;like a block row\r\n", table));
    EXPECT_EQ(table, NpcCaracTable{});
}

TEST(NpcCarac, KindsOutsideTheTableHaveNoEntry)
{
    NpcCaracTable table;
    table[15].name = "Last";
    // The addresses are compared, so the result must point into the table that was passed and not
    // at a copy. It is therefore valid only as long as that table.
    EXPECT_EQ(findActorKind(table, 0), &table[0]);
    EXPECT_EQ(findActorKind(table, 15), &table[15]);
    EXPECT_EQ(findActorKind(table, 16), nullptr);
    EXPECT_EQ(findActorKind(table, -1), nullptr);
}

// ---- weapon tables ------------------------------------------------------------------------------

std::string weaponLine(const Fields& fields)
{
    return kit::semicolonLine(fields);
}

// Twelve fields are the least a data line needs: number, name, two flags, shots per clip, shots
// per box, rounds per shot, damage, shot interval, weapon item, ammunition item and hit reaction.
const Fields kPistol{"1", "Pistol", "1", "1", "6", "12", "2", "25", "0", "40", "41", "1"};
// Two fields more than needed; the reader ignores them.
const Fields kRifle{"7", "Rifle", "0", "0", "2", "8", "1", "60", "150", "42", "43", "2", "extra", "fields"};

WeaponTableRow pistolRow()
{
    // The eighth and ninth members are not in the text. They are products with the 2 rounds per
    // shot: 6 x 2 = 12 for the clip and 12 x 2 = 24 for the box.
    return {1, "Pistol", true, true, 6, 12, 2, 12, 24, 25, 0, 40, 41, 1};
}

TEST(WeaponTable, HeaderLinesAreSkippedAndEveryDataLineRead)
{
    kit::TempGameFolder game;
    // Besides the header, a line starting with a semicolon, one starting with a blank and an empty
    // one stand between the data lines. They are skipped and do not end the read.
    const std::string file = std::string(kit::kWeaponTableHeader) + weaponLine(kPistol) + "; comment\r\n" +
                             " 3;starts with a blank\r\n" + weaponLine(kRifle) + "\r\n" + weaponLine(kPistol);
    game.write("cweap.csv", kit::scrambleText(file));
    // The list starts with one default row, which must be gone afterwards: three rows are
    // expected, not four.
    std::vector<WeaponTableRow> rows{WeaponTableRow{}};
    ASSERT_TRUE(readWeaponTable(pathToUtf8(game.path()), "cweap.csv", rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], pistolRow());
    EXPECT_EQ(rows[1], (WeaponTableRow{7, "Rifle", false, false, 2, 8, 1, 2, 8, 60, 150, 42, 43, 2}));
    EXPECT_EQ(rows[2], pistolRow()) << "two rows of one weapon are both kept";
}

TEST(WeaponTable, AShortDataLineEndsTheReadWithTheRowsAbove)
{
    Fields eleven = kPistol;
    eleven.pop_back();
    // The rifle line is complete but stands below the short one, so it must not be read.
    const std::string file = weaponLine(kPistol) + weaponLine(eleven) + weaponLine(kRifle);
    std::vector<WeaponTableRow> rows;
    EXPECT_FALSE(parseWeaponTable(file, rows));
    EXPECT_EQ(rows, std::vector<WeaponTableRow>{pistolRow()});

    // A trailing ';' makes no twelfth field.
    EXPECT_FALSE(parseWeaponTable(weaponLine(kPistol).substr(0, weaponLine(kPistol).rfind(';') + 1), rows));
    // The pistol row of the call before is gone, so a failed parse empties the list too.
    EXPECT_TRUE(rows.empty());
}

TEST(WeaponTable, ClipAndBoxRoundsAreProductsWithTheRoundsPerShot)
{
    struct Case {
        std::string clip, box, rounds;
        std::int32_t clipRounds, boxRounds;
    };
    // The products keep their low 32 bits as a signed number: 6553600000 - 4294967296 =
    // 2258632704, which reads as -2036334592. Likewise 2147483647 x 2 gives -2.
    const std::vector<Case> cases{
        {"6", "12", "2", 12, 24},
        {"6", "12", "0", 0, 0},
        {"-3", "4", "5", -15, 20},
        {"100000", "65536", "100000", 1410065408, -2036334592}, // 10^10 and 6553600000 wrap
        {"2147483647", "99999999999", "2", -2, -2},           // the box saturates before the product
        {"65536", "-65536", "65536", 0, 0},
    };
    for (const auto& c : cases) {
        Fields fields = kPistol;
        fields[4] = c.clip;
        fields[5] = c.box;
        fields[6] = c.rounds;
        std::vector<WeaponTableRow> rows;
        ASSERT_TRUE(parseWeaponTable(weaponLine(fields), rows)) << c.clip;
        EXPECT_EQ(rows[0].clipRounds, c.clipRounds) << c.clip << " x " << c.rounds;
        EXPECT_EQ(rows[0].boxRounds, c.boxRounds) << c.box << " x " << c.rounds;
    }
}

TEST(WeaponTable, FieldsAreNumbersAsTheGameReadsThem)
{
    // A number is read in decimal up to the first character that does not fit, so "012abc" is 12
    // and "9\r" is 9. An empty or non-numeric field is 0, and values beyond 32 bits stop at the
    // limits. Names keep their blanks here.
    const Fields fields{"012abc", "  Named  ", "x", "-1", " 4", "+5", "9\r", "2147483648", "-99999999999", "", "41", "3\r"};
    std::vector<WeaponTableRow> rows;
    ASSERT_TRUE(parseWeaponTable(weaponLine(fields), rows));
    const WeaponTableRow& row = rows[0];
    EXPECT_EQ(row.number, 12);
    EXPECT_EQ(row.name, "  Named  ");
    EXPECT_FALSE(row.plainFlag);
    EXPECT_TRUE(row.aimsAtTarget);
    EXPECT_EQ(row.shotsPerClip, 4);
    EXPECT_EQ(row.shotsPerBox, 5);
    EXPECT_EQ(row.roundsPerShot, 9);
    EXPECT_EQ(row.damage, 2147483647);
    // Written as a difference because 2147483648 does not fit an int, so the lowest int cannot be
    // written as one literal.
    EXPECT_EQ(row.shotInterval, -2147483647 - 1);
    EXPECT_EQ(row.weaponItem, 0);
    EXPECT_EQ(row.ammunitionItem, 41);
    EXPECT_EQ(row.hitReaction, 3);
}

TEST(WeaponTable, WithoutDataLinesTheResultIsFalseAndTheListEmpty)
{
    std::vector<WeaponTableRow> rows{pistolRow()};
    // A line starting with a minus sign is no data line, so no row is found here.
    EXPECT_FALSE(parseWeaponTable(std::string(kit::kWeaponTableHeader) + "\r\n\r\n-1;negative\r\n", rows));
    EXPECT_TRUE(rows.empty());
    rows = {pistolRow()};
    EXPECT_FALSE(parseWeaponTable("", rows));
    EXPECT_TRUE(rows.empty());
}

TEST(WeaponTable, AMissingFileLeavesTheListUntouched)
{
    kit::TempGameFolder game;
    std::vector<WeaponTableRow> rows{pistolRow()};
    // Unlike a parse of an empty text, a file that cannot be found does not empty the list.
    EXPECT_FALSE(readWeaponTable(pathToUtf8(game.path()), "aweap.csv", rows));
    EXPECT_EQ(rows, std::vector<WeaponTableRow>{pistolRow()});
}

TEST(WeaponTable, ADefaultRowStandsForNoWeapon)
{
    const WeaponTableRow none;
    EXPECT_EQ(none.number, -1);
    EXPECT_EQ(none.name, "");
    EXPECT_FALSE(none.plainFlag || none.aimsAtTarget);
    EXPECT_EQ(none.shotInterval, -1);
    EXPECT_EQ(none.weaponItem, -1);
    EXPECT_EQ(none.ammunitionItem, -1);
    // Combined with bitwise or, the seven numbers give 0 only if each of them is 0.
    EXPECT_EQ(none.shotsPerClip | none.shotsPerBox | none.roundsPerShot | none.clipRounds | none.boxRounds | none.damage |
                  none.hitReaction,
              0);
}

} // namespace
} // namespace duskward
