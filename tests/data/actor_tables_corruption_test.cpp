// The actor-kind and weapon table readers against damaged text: every prefix of a well-formed
// table and copies with single words overwritten by hostile values must give a table that keeps
// the readers' promises, the same on a second read.
#include "data/actor_tables.h"

#include "kit/actor_table_writer.h"
#include "kit/corruption.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace duskward {
namespace {

// Views the bytes without copying them, so the result is valid only as long as they are. The
// explicit length keeps zero bytes in damaged input from ending the text early.
std::string_view textOf(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A false result is allowed for damaged text, but the table left behind must still obey the rules
// below, and a second read into a fresh table must agree with it.
void checkNpcCarac(std::span<const std::uint8_t> bytes, const std::string& what)
{
    SCOPED_TRACE(what);
    NpcCaracTable table;
    const bool whole = parseNpcCarac(textOf(bytes), table);
    for (const NpcCaracEntry& entry : table) {
        EXPECT_TRUE(entry.name.empty() || entry.name.back() != ' ');
        EXPECT_LE(entry.name.size(), bytes.size());
        if (entry.name.empty()) {
            // An entry without a name must be wholly default, so a block that was given up cannot
            // leave half its numbers behind.
            EXPECT_EQ(entry, NpcCaracEntry{});
        }
    }
    NpcCaracTable again;
    EXPECT_EQ(parseNpcCarac(textOf(bytes), again), whole);
    EXPECT_EQ(again, table);
}

void checkWeapons(std::span<const std::uint8_t> bytes, const std::string& what)
{
    SCOPED_TRACE(what);
    // Starts with a stray row, while the second read starts empty. The two results can match only
    // if the parser discards what the vector held.
    std::vector<WeaponTableRow> rows{WeaponTableRow{}};
    const bool whole = parseWeaponTable(textOf(bytes), rows);
    EXPECT_TRUE(!whole || !rows.empty());
    for (const WeaponTableRow& row : rows) {
        // Multiplied as unsigned because damaged factors can overflow, which is undefined for
        // signed values. Unsigned products wrap: 65536 * 65536 gives 0.
        EXPECT_EQ(row.clipRounds, static_cast<std::int32_t>(static_cast<std::uint32_t>(row.shotsPerClip) *
                                                              static_cast<std::uint32_t>(row.roundsPerShot)));
        EXPECT_EQ(row.boxRounds, static_cast<std::int32_t>(static_cast<std::uint32_t>(row.shotsPerBox) *
                                                             static_cast<std::uint32_t>(row.roundsPerShot)));
    }
    std::vector<WeaponTableRow> again;
    EXPECT_EQ(parseWeaponTable(textOf(bytes), again), whole);
    EXPECT_EQ(again, rows);
}

TEST(ActorTableCorruption, NpcCarac)
{
    const std::vector<kit::ActorKindBlock> blocks{kit::actorKindBlock("Crawler ", 0, 1), kit::actorKindBlock("Hound", 7, -3)};
    const std::string text = kit::npcCaracText(blocks);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    NpcCaracTable table;
    // The intact text must parse first; otherwise the damaged copies would prove little.
    ASSERT_TRUE(parseNpcCarac(text, table));
    ASSERT_EQ(table[7].name, "Hound");
    kit::forEachCorruption(bytes, bytes.size() / 4, checkNpcCarac);
}

TEST(ActorTableCorruption, WeaponTable)
{
    const std::vector<std::string> pistol{"1", "Pistol", "1", "1", "6", "12", "2", "25", "0", "40", "41", "1"};
    // Has 13 fields against the pistol's 12, so an extra one at the end must not cost the row.
    const std::vector<std::string> rifle{"7", "Rifle", "0", "0", "2", "8", "1", "60", "150", "42", "43", "2", "x"};
    const std::string text = std::string(kit::kWeaponTableHeader) + kit::semicolonLine(pistol) + kit::semicolonLine(rifle);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    std::vector<WeaponTableRow> rows;
    ASSERT_TRUE(parseWeaponTable(text, rows));
    ASSERT_EQ(rows.size(), 2u);
    kit::forEachCorruption(bytes, bytes.size() / 4, checkWeapons);
}

} // namespace
} // namespace duskward
