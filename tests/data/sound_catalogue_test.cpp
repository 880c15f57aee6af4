/*
 * Builds small PE images in memory, reads them back through readSoundCatalogue,
 * readInstrumentTable and readVoiceArchiveTable, and compares the results with tables known in
 * advance. The readers find their tables by anchor strings: a_action, book\docplate., bass01c,
 * avion01, act_b12. and HA_ING_12. A fixture therefore has to keep an anchor at its expected row
 * unless the test is about its absence. Most tests start from typicalTables, change one part,
 * serialise it with executableWith and check the outcome with read. Others lay out words by hand
 * or patch the built bytes where exact offsets matter.
 */
#include "data/sound_catalogue.h"

#include "common/files.h"
#include "kit/game_tables.h"
#include "kit/pe_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using kit::BankRow;
using kit::PeWriter;
using kit::SampleRecord;
using kit::SoundTables;

// Instrument records hold the rate as a raw 32-bit word, so the float's bit pattern is stored, not
// its value converted to an integer.
std::uint32_t rateBits(float rate)
{
    return std::bit_cast<std::uint32_t>(rate);
}

// The distinct first and last bytes expose a read that starts or stops one byte off. count must be
// at least 1; with exactly 1 the closing 2 overwrites first.
std::vector<std::uint8_t> kinds(std::uint8_t first, std::size_t count = 128)
{
    std::vector<std::uint8_t> out(count, 1);
    out[0] = first;
    out[count - 1] = 2;
    return out;
}

// The avion01 anchor belongs at row 70, so 71 records is the smallest table that holds it. With
// 20-byte records and the name at +4, its name word lies 70 * 20 + 4 = 1404 bytes into the table.
std::vector<SampleRecord> secondInstruments()
{
    std::vector<SampleRecord> records(71);
    records[3] = {0, "flute", rateBits(4400.0f)};
    records[70] = {3, "avion01", rateBits(2205000.0f)};
    return records;
}

// The reader needs a_action in the first record of the first table and book\docplate. as the first
// bank key. Mixed case, folders and both separators are included so that key lowering and folder
// stripping are exercised too.
SoundTables typicalTables()
{
    SoundTables t;
    t.sampleTables = {
        {{0, "a_action", 11}, {3, "door1", 22}, {0, "sound\\fx/step2", 33}, {0, "c:\\game\\wind", 44}},
        {{0, "t1_first", 55}, {0, "T1_Second", 66}},
    };
    t.banks = {
        {"book\\docplate.", {{0, 0}, {0, 1}, {1, 0}, {0, 2}}},
        {"Levels\\3\\Harrowell01.", {{1, 0}, {0, 0}}},
        {"menu\\menu2.", {}},
    };
    // bass01c sits in row 0 because the start of the first instrument table is worked out from it.
    // The blank second record checks that a gap stays a default entry without shifting the row
    // after it.
    t.firstInstruments = {{3, "bass01c", rateBits(2205000.0f)}, {}, {0, "Piano\\C4", rateBits(-1.0f)}};
    t.secondInstruments = secondInstruments();
    t.songs = {{"act_b12.", kinds(0)}, {"ACT_C01.", kinds(2)}};
    return t;
}

// A section has to be open before anything is written into it, and build comes last because it
// turns the collected content into the file's bytes.
std::vector<std::uint8_t> executableWith(const SoundTables& tables)
{
    PeWriter pe;
    pe.section();
    pe.string("program");
    kit::writeSoundTables(pe, tables);
    return pe.build();
}

// Uses EXPECT, not ASSERT, because a function that returns a value cannot stop the test; on a
// mismatch the caller still gets whatever was filled in.
SoundCatalogue read(const std::vector<std::uint8_t>& file, bool expected = true)
{
    SoundCatalogue catalogue;
    EXPECT_EQ(readSoundCatalogue(ExecutableImage(file), catalogue), expected);
    return catalogue;
}

TEST(SoundCatalogue, ReadsBanksInstrumentsAndSongs)
{
    const auto catalogue = read(executableWith(typicalTables()));

    // Entry {t, n} picks record n + 1 of table t: {0, 2} is record 3, wind with value 44. Names
    // and values share keys and positions, and a bank without entries still gets its key.
    const std::map<std::string, std::vector<std::string>> banks{
        {"book\\docplate.", {"door1", "step2", "T1_Second", "wind"}},
        {"levels\\3\\harrowell01.", {"T1_Second", "door1"}},
        {"menu\\menu2.", {}},
    };
    EXPECT_EQ(catalogue.banks, banks);
    const std::map<std::string, std::vector<std::uint32_t>> values{
        {"book\\docplate.", {22, 33, 66, 44}},
        {"levels\\3\\harrowell01.", {66, 22}},
        {"menu\\menu2.", {}},
    };
    EXPECT_EQ(catalogue.bankValues, values);

    // A first word of 3 comes back as true and 0 as false. Rates return unscaled, including the
    // negative one.
    EXPECT_EQ(catalogue.firstInstruments[0], (InstrumentEntry{"bass01c", true, 2205000.0f}));
    EXPECT_EQ(catalogue.firstInstruments[1], InstrumentEntry{});
    EXPECT_EQ(catalogue.firstInstruments[2], (InstrumentEntry{"Piano\\C4", false, -1.0f})) << "names keep their folders";
    EXPECT_EQ(catalogue.firstInstruments[127], InstrumentEntry{});
    EXPECT_EQ(catalogue.secondInstruments[70], (InstrumentEntry{"avion01", true, 2205000.0f}));
    EXPECT_EQ(catalogue.secondInstruments[3], (InstrumentEntry{"flute", false, 4400.0f}));
    EXPECT_EQ(catalogue.secondInstruments[0], InstrumentEntry{});

    const std::map<std::string, std::vector<std::uint8_t>> songs{{"act_b12.", kinds(0)}, {"act_c01.", kinds(2)}};
    EXPECT_EQ(catalogue.songKinds, songs);
}

// A -1 in either half ends the bank, so the {0, 0} after it must not appear. Other table numbers
// out of range, -2 included, still take a place with an empty name and 0, which keeps later
// entries at their positions.
TEST(SoundCatalogue, BankEntries)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> entries;
        std::vector<std::string> names;
        std::vector<std::uint32_t> values;
    };
    const std::vector<Case> cases{
        {"{0, 0} names the second record of the first table", {{0, 0}}, {"door1"}, {22}},
        {"{-1, 5} ends the bank", {{0, 1}, {-1, 5}, {0, 0}}, {"step2"}, {33}},
        {"{0, -1} ends the bank", {{0, 1}, {0, -1}, {0, 0}}, {"step2"}, {33}},
        {"a table beyond the list gives an empty name and 0", {{2, 0}, {300, 0}, {-2, 0}, {0, 0}},
         {"", "", "", "door1"}, {0, 0, 0, 22}},
        {"separators of both kinds are dropped", {{0, 1}, {0, 2}}, {"step2", "wind"}, {33, 44}},
    };
    for (const auto& c : cases) {
        auto tables = typicalTables();
        // The key has to stay book\docplate. here, since the bank table is located through it.
        tables.banks = {{"book\\docplate.", c.entries}};
        const auto catalogue = read(executableWith(tables));
        EXPECT_EQ(catalogue.banks.at("book\\docplate."), c.names) << c.name;
        EXPECT_EQ(catalogue.bankValues.at("book\\docplate."), c.values) << c.name;
    }
}

TEST(SoundCatalogue, RecordBeforeATableReadsTheBytesThere)
{
    // Row -2 of table 1 is the record 20 bytes before it: the last record of table 0 when the
    // two tables are back to back.
    PeWriter pe;
    pe.section();
    const std::uint32_t a = pe.string("a_action");
    const std::uint32_t last = pe.string("last0");
    const std::uint32_t t1 = pe.string("t1");
    const std::uint32_t bank = pe.string("book\\docplate.");
    pe.align(4);
    // Each record is five words with the name second and the value fourth, so last0 has the value
    // 2. Nothing may be written between the two tables, or the step back from table 1 would miss
    // it.
    const std::uint32_t table0 = pe.words({0, a, 0, 1, 0, 0, last, 0, 2, 0});
    const std::uint32_t table1 = pe.words({0, t1, 0, 3, 0});
    pe.words({table0, table1, 0});
    // 0xFFFFFFFE is -2 as a signed row, giving (-2 + 1) * 20 = -20 bytes from the start of table
    // 1. The pair of -1 words ends the bank.
    const std::uint32_t entries = pe.words({1, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFF});
    pe.words({bank, entries, 0, 0});
    const auto catalogue = read(pe.build());
    EXPECT_EQ(catalogue.banks.at("book\\docplate."), std::vector<std::string>{"last0"});
    EXPECT_EQ(catalogue.bankValues.at("book\\docplate."), std::vector<std::uint32_t>{2});
}

TEST(SoundCatalogue, TableListHoldsAtMost256Tables)
{
    auto tables = typicalTables();
    // resize keeps the two typical tables, so the anchor survives, and adds 298 copies. Index 255
    // is the last one accepted; 256 and 299 exist in the file but resolve as out of range.
    tables.sampleTables.resize(300, {{0, "", 0}, {0, "deep", 7}});
    tables.banks = {{"book\\docplate.", {{255, 0}, {256, 0}, {299, 0}}}};
    const auto catalogue = read(executableWith(tables));
    EXPECT_EQ(catalogue.banks.at("book\\docplate."), (std::vector<std::string>{"deep", "", ""}));
    EXPECT_EQ(catalogue.bankValues.at("book\\docplate."), (std::vector<std::uint32_t>{7, 0, 0}));
}

// Index 511 is the last entry kept, and the wind at 512 is dropped. The limit holds per key and
// not per row: the second docplate row finds its bank full and adds nothing.
TEST(SoundCatalogue, BankKeeps512SampleNames)
{
    auto tables = typicalTables();
    std::vector<std::pair<std::int32_t, std::int32_t>> many(600, {0, 0});
    many[511] = {0, 1};
    many[512] = {0, 2};
    tables.banks = {{"book\\docplate.", many}, {"book\\docplate.", {{0, 0}}}, {"next.", {{0, 2}}}};
    const auto catalogue = read(executableWith(tables));
    const auto& names = catalogue.banks.at("book\\docplate.");
    ASSERT_EQ(names.size(), 512u);
    EXPECT_EQ(names[511], "step2");
    EXPECT_EQ(catalogue.bankValues.at("book\\docplate.").size(), 512u);
    EXPECT_EQ(catalogue.banks.at("next."), std::vector<std::string>{"wind"}) << "the rows after it are read";
}

// Keys are lowercased before they are stored, so the two spellings meet in one bank and the later
// row's samples follow the earlier ones.
TEST(SoundCatalogue, KeyThatComesAgainAddsToItsBank)
{
    auto tables = typicalTables();
    tables.banks = {{"book\\docplate.", {{0, 0}}}, {"BOOK\\DOCPLATE.", {{0, 1}}}};
    const auto catalogue = read(executableWith(tables));
    EXPECT_EQ(catalogue.banks.at("book\\docplate."), (std::vector<std::string>{"door1", "step2"}));
    EXPECT_EQ(catalogue.banks.size(), 1u);
}

// A table's start is the anchor word's offset minus the anchor's place in the table: 4 bytes for
// bass01c, 1404 for avion01. A start before offset 0 must give an empty table, while the other
// table is still read.
TEST(SoundCatalogue, InstrumentAnchorsTooEarlyLeaveTheirTablesEmpty)
{
    auto tables = typicalTables();
    PeWriter pe;
    // Raw data starting at 0x600 (1536) leaves the patched words, which end at 1408 at the latest,
    // ahead of the real tables. The search meets the planted word first, so it decides the result.
    pe.setFirstRawOffset(0x600);
    pe.section();
    pe.string("program");
    kit::writeSoundTables(pe, tables);
    const auto good = pe.build();
    const ExecutableImage goodImage(good);
    const std::uint32_t bass = goodImage.addressOf(goodImage.findString("bass01c"));
    const std::uint32_t avion = goodImage.addressOf(goodImage.findString("avion01"));
    ASSERT_NE(bass, 0u);
    ASSERT_NE(avion, 0u);
    // Works on a copy of good, so no patch carries over to the next case. The word is written low
    // byte first, as the image stores it.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        auto file = good;
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return file;
    };

    // 0 - 4 is negative, so there is no valid start. The patch also overwrites the file's first
    // four bytes, and the image must still be readable afterwards.
    const auto bassAtZero = read(patched(0, bass));
    EXPECT_EQ(bassAtZero.firstInstruments, InstrumentTable{});
    EXPECT_EQ(bassAtZero.secondInstruments[70].sampleName, "avion01");

    // 1400 - 1404 = -4, one word short of a valid start.
    const auto avionAt1400 = read(patched(1400, avion));
    EXPECT_EQ(avionAt1400.secondInstruments, InstrumentTable{});
    EXPECT_EQ(avionAt1400.firstInstruments[0].sampleName, "bass01c");

    // At 1404 the table starts at offset 0 of the file: its instrument 70 is the patched word's.
    const auto avionAt1404 = read(patched(1404, avion));
    EXPECT_EQ(avionAt1404.secondInstruments[70].sampleName, "avion01");
    EXPECT_EQ(avionAt1404.secondInstruments[3].sampleName, "");
}

// Calls readInstrumentTable directly with a file offset, so no anchor search is involved. A name
// address outside the image empties the name only; the flag and the rate of that row are still
// kept.
TEST(SoundCatalogue, InstrumentNameWordsThatDoNotMapGiveEmptyNames)
{
    PeWriter pe;
    pe.section();
    const std::uint32_t bass = pe.string("bass01c");
    pe.align(4);
    const std::uint32_t table = pe.words({3, bass, 0, rateBits(1.5f), 0});
    pe.words({3, 0x12345678, 0, rateBits(2.5f), 0});
    pe.words({0, 0, 0, 0, 0});
    const auto file = pe.build();
    InstrumentTable instruments;
    instruments[5].sampleName = "stale";
    readInstrumentTable(ExecutableImage(file), *pe.fileOffsetOf(table), instruments);
    EXPECT_EQ(instruments[0], (InstrumentEntry{"bass01c", true, 1.5f}));
    EXPECT_EQ(instruments[1], (InstrumentEntry{"", true, 2.5f}));
    EXPECT_EQ(instruments[5], InstrumentEntry{}) << "every entry is rewritten; past the file they read as 0";
}

// A repeated song appends to its key, unlike a replacement: act_b12. ends up with 256 bytes, the
// first row's 128 and then the third row's, even with another song between them.
TEST(SoundCatalogue, SongRows)
{
    auto tables = typicalTables();
    tables.songs = {{"act_b12.", kinds(0)}, {"Other.", kinds(1)}, {"ACT_B12.", kinds(2)}};
    const auto catalogue = read(executableWith(tables));
    auto both = kinds(0);
    const auto again = kinds(2);
    both.insert(both.end(), again.begin(), again.end());
    EXPECT_EQ(catalogue.songKinds.at("act_b12."), both) << "a repeated song gets a second 128 bytes";
    EXPECT_EQ(catalogue.songKinds.at("other."), kinds(1));
}

// A byte is taken only where four bytes of file remain from it. Of the ten bytes, index 6 still
// has 6 to 9, while index 7 has three left and reads as 0.
TEST(SoundCatalogue, SongBytesNearTheEndOfTheFileReadAsZero)
{
    auto tables = typicalTables();
    tables.songs = {};
    PeWriter pe;
    pe.section();
    pe.string("program");
    kit::writeSoundTables(pe, tables);
    const std::uint32_t name = pe.string("act_b12.");
    pe.align(4);
    const std::uint32_t rows = pe.words({name, 0, 0, 0});
    // The bytes go into a last section of their own so that they end the file. Their address is
    // known only after the row was written, hence the placeholder 0 and the patch of the row's
    // second word.
    pe.section();
    const std::uint32_t bytes = pe.bytes(std::vector<std::uint8_t>(10, 2)); // the file's last 10 bytes
    pe.patchU32(rows + 4, bytes);
    const auto catalogue = read(pe.build());
    std::vector<std::uint8_t> expected(128, 0);
    for (int i = 0; i < 7; ++i)
        expected[i] = 2; // bytes 7, 8 and 9 have fewer than 4 bytes of the file from them
    EXPECT_EQ(catalogue.songKinds.at("act_b12."), expected);
}

// Music tables are optional and independent: read still expects true here, and clearing one table
// removes just its own anchor. The banks decide the return value.
TEST(SoundCatalogue, MissingMusicAnchorsLeaveOnlyTheirTablesEmpty)
{
    auto tables = typicalTables();
    tables.firstInstruments.clear();
    auto catalogue = read(executableWith(tables));
    EXPECT_EQ(catalogue.firstInstruments, InstrumentTable{});
    EXPECT_EQ(catalogue.secondInstruments[70].sampleName, "avion01");
    EXPECT_EQ(catalogue.songKinds.size(), 2u);

    tables = typicalTables();
    tables.secondInstruments.clear();
    tables.songs.clear();
    catalogue = read(executableWith(tables));
    EXPECT_EQ(catalogue.secondInstruments, InstrumentTable{});
    EXPECT_TRUE(catalogue.songKinds.empty());
    EXPECT_EQ(catalogue.firstInstruments[0].sampleName, "bass01c");
    EXPECT_EQ(catalogue.banks.size(), 3u);
}

TEST(SoundCatalogue, MissingBankAnchorsGiveFalseAndLeaveTheCatalogueAlone)
{
    // Starting from a filled catalogue shows that these failures neither clear nor partly
    // overwrite what the caller had.
    SoundCatalogue before;
    before.banks["kept."] = {"one"};
    before.bankValues["kept."] = {1};

    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    auto noAction = typicalTables();
    noAction.sampleTables[0][0].name = "b_action";
    auto noDocplate = typicalTables();
    // Without the final dot the key is a different string, so the anchor is not found; a shared
    // beginning is not enough.
    noDocplate.banks[0].key = "book\\docplate";
    auto small = executableWith(typicalTables());
    auto notImage = executableWith(typicalTables());
    // Spoils the PE header's first byte and leaves the tables intact, so the rejection comes from
    // the header and not from a missing anchor.
    notImage[PeWriter::kPeHeaderOffset] = 'Q';
    const std::vector<Case> cases{
        {"no a_action", executableWith(noAction)},
        {"no book\\docplate.", executableWith(noDocplate)},
        {"not a program image", notImage},
        {"8 bytes", std::vector<std::uint8_t>(small.begin(), small.begin() + 8)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SoundCatalogue catalogue = before;
        EXPECT_FALSE(readSoundCatalogue(ExecutableImage(c.file), catalogue)) << c.name;
        EXPECT_EQ(catalogue, before) << c.name;
    }
}

// Here both bank anchors exist but the first row is unusable. The music has been filled in
// although the result is false, so a caller cannot take false to mean an unchanged catalogue.
TEST(SoundCatalogue, BrokenFirstBankRowReadsTheMusicButGivesFalse)
{
    auto tables = typicalTables();
    PeWriter pe;
    pe.section();
    pe.string("program");
    kit::writeSoundTables(pe, tables);
    auto file = pe.build();
    const ExecutableImage image(file);
    // Point the first bank row's entry list nowhere.
    const auto row = image.findAnchorWord("book\\docplate.");
    ASSERT_TRUE(row);
    file[*row + 4] = file[*row + 5] = file[*row + 6] = file[*row + 7] = 0;
    SoundCatalogue catalogue;
    EXPECT_FALSE(readSoundCatalogue(ExecutableImage(file), catalogue));
    EXPECT_TRUE(catalogue.banks.empty());
    EXPECT_EQ(catalogue.firstInstruments[0].sampleName, "bass01c");
}

// The folder overload reads gloam4.exe inside the folder. Without that file it returns false and
// keeps the caller's banks; with it, the result equals reading the same bytes directly.
TEST(SoundCatalogue, ReadFromTheGameFolder)
{
    kit::TempGameFolder game;
    const std::string folder = pathToUtf8(game.path());
    SoundCatalogue catalogue;
    catalogue.banks["kept."] = {};
    EXPECT_FALSE(readSoundCatalogue(folder, catalogue));
    EXPECT_EQ(catalogue.banks.size(), 1u);

    const auto file = executableWith(typicalTables());
    game.write("gloam4.exe", file);
    SoundCatalogue fromFolder;
    ASSERT_TRUE(readSoundCatalogue(folder, fromFolder));
    EXPECT_EQ(fromFolder, read(file));
}

TEST(SoundCatalogue, LevelSoundGroupKey)
{
    EXPECT_EQ(levelSoundGroupKey(3, "Harrowell01"), "levels\\3\\harrowell01.");
    EXPECT_EQ(levelSoundGroupKey(-12, "MIREVA"), "levels\\-12\\mireva.");
    EXPECT_EQ(levelSoundGroupKey(0, ""), "levels\\0\\.");
    EXPECT_EQ(levelSoundGroupKey(INT32_MIN, "a"), "levels\\-2147483648\\a.");
}

// Gives sixteen names that differ by index, such as B0 to B15, so a wrong block or slot shows up
// in the comparison.
std::array<std::string, 16> archive(const std::string& prefix)
{
    std::array<std::string, 16> names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = prefix + std::to_string(i);
    return names;
}

// HA_ING_12 must be the first name of the first block, as the list is found from there. An address
// of 0 gives an empty name and keeps its slot, so the names after it do not move up.
TEST(VoiceArchiveTable, BlocksOfSixteenNamesPerArchive)
{
    auto first = archive("HA_");
    first[0] = "HA_ING_12";
    auto second = archive("CY_");
    second[5] = ""; // no name: the address 0
    const std::vector<std::array<std::string, 16>> archives{first, second, archive("DA_")};
    PeWriter pe;
    pe.section();
    kit::writeVoiceArchives(pe, archives);
    const auto file = pe.build();
    EXPECT_EQ(readVoiceArchiveTable(ExecutableImage(file)), archives);
}

// A block is 16 addresses of 4 bytes, so word k of the list must be the first block plus 64 * k.
// In the first case +192 stands where +128 is due; the list stops at two archives, and the valid
// +128 after it is not picked up.
TEST(VoiceArchiveTable, ListEndsAtTheFirstWordOutOfStep)
{
    auto first = archive("HA_");
    first[0] = "HA_ING_12";
    PeWriter pe;
    pe.section();
    const std::uint32_t list = kit::writeVoiceArchives(pe, std::vector<std::array<std::string, 16>>{first, archive("B"), archive("C"), archive("D")});
    const auto file = pe.build();
    const ExecutableImage image(file);
    const std::uint32_t block0 = image.wordAt(*pe.fileOffsetOf(list));

    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        std::size_t archives;
    };
    const std::vector<Case> cases{
        {"first, +64, +192", {block0, block0 + 64, block0 + 192, block0 + 128}, 2},
        {"a word below the first block", {block0, block0 - 64}, 1},
        {"not a multiple of 64", {block0, block0 + 60}, 1},
        {"the first block again", {block0, block0}, 1},
        {"all four", {block0, block0 + 64, block0 + 128, block0 + 192}, 4},
    };
    for (const auto& c : cases) {
        auto patched = file;
        const std::uint64_t at = *pe.fileOffsetOf(list);
        // Five words cover the four archives and the word that ends the list. Short cases are
        // filled with 0, so none of the original addresses remain behind the patched ones.
        for (std::size_t w = 0; w < 5; ++w) {
            const std::uint32_t value = w < c.words.size() ? c.words[w] : 0;
            for (int i = 0; i < 4; ++i)
                patched[at + 4 * w + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        const auto names = readVoiceArchiveTable(ExecutableImage(patched));
        ASSERT_EQ(names.size(), c.archives) << c.name;
        EXPECT_EQ(names[0][0], "HA_ING_12") << c.name;
        if (c.archives > 1) {
            EXPECT_EQ(names[1][3], "B3") << c.name;
        }
    }
}

// The second list word is in step, at +64, yet there are no file bytes behind it. That archive is
// left out altogether instead of being added with sixteen empty names.
TEST(VoiceArchiveTable, BlockThatDoesNotMapEndsTheList)
{
    PeWriter pe;
    const std::size_t blocks = pe.section();
    const std::uint32_t name = pe.string("HA_ING_12");
    pe.align(4);
    const std::uint32_t block0 = pe.words({name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The next block's addresses lie in the section's virtual span but beyond its raw data.
    pe.setVirtualSize(blocks, 0x1000);
    // The list goes into a new section so that block0 stays the last raw data of the first one;
    // written there, it would supply bytes for the second block.
    pe.section();
    const std::uint32_t list[] = {block0, block0 + 64};
    kit::writeWordList(pe, list);
    const auto file = pe.build();
    const auto names = readVoiceArchiveTable(ExecutableImage(file));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0][0], "HA_ING_12");
    EXPECT_EQ(names[0][1], "");
}

// Each step of the search can fail by itself: no anchor string, an anchor without a list pointing
// to its block, and text that merely ends in the anchor. The result is an empty table each time.
TEST(VoiceArchiveTable, MissingAnchorOrListGivesNone)
{
    {
        PeWriter pe;
        pe.section();
        kit::writeVoiceArchives(pe, std::vector<std::array<std::string, 16>>{archive("HB_ING_")});
        const auto file = pe.build();
        EXPECT_TRUE(readVoiceArchiveTable(ExecutableImage(file)).empty()) << "no HA_ING_12";
    }
    {
        PeWriter pe;
        pe.section();
        const std::uint32_t name = pe.string("HA_ING_12");
        pe.align(4);
        pe.words({name, 0, 0, 0}); // a block, but no list pointing to it
        const auto file = pe.build();
        EXPECT_TRUE(readVoiceArchiveTable(ExecutableImage(file)).empty()) << "no list";
    }
    {
        PeWriter pe;
        pe.section();
        pe.cstr("xHA_ING_12"); // not the start of a string
        const auto file = pe.build();
        EXPECT_TRUE(readVoiceArchiveTable(ExecutableImage(file)).empty()) << "anchor inside another string";
    }
}

} // namespace
} // namespace duskward
