// The readers of the game's executable and locale file on damaged and hostile bytes: every prefix,
// single words overwritten, and tables whose rows would repeat forever past the end of the file.
#include "data/executable_image.h"
#include "data/game_texts.h"
#include "data/sound_catalogue.h"

#include "kit/byte_writer.h"
#include "kit/corruption.h"
#include "kit/deadline.h"
#include "kit/game_tables.h"
#include "kit/pe_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <chrono>
#include <map>
#include <span>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using namespace std::chrono_literals;
using kit::PeWriter;

// The address that every row past the end of the file reads: a section holds it so that the
// readers would take such a row as a valid one.
constexpr std::uint32_t kLoopImageBase = 0x400000;
// Unsigned arithmetic makes this 0xFFC00000; added to the image base 0x400000 it wraps to address
// 0, the value that a word read past the end of the file gives.
constexpr std::uint32_t kZeroAddressSection = 0u - kLoopImageBase;

// An executable whose address 0 names `name`, then whatever `rest` writes in a second section.
template <typename Rest>
std::vector<std::uint8_t> loopingExecutable(const std::string& name, Rest rest)
{
    PeWriter pe(kLoopImageBase);
    pe.section(kZeroAddressSection);
    // The name has to be the first thing in its section, because only the section's first byte has
    // address 0. The check stops a change in layout from quietly making the tests below
    // meaningless.
    EXPECT_EQ(pe.cstr(name), 0u);
    pe.zeros(16);
    pe.section(0x1000);
    pe.string("program");
    // The caller writes last, so the words it ends with are the last bytes of the file and the
    // next row would start past the end.
    rest(pe);
    return pe.build();
}

TEST(ExecutableRows, DocumentRowsStopAtTheEndOfTheFile)
{
    // A row read as {0, 0} names a valid string here, so a reader that looks only at names would
    // go on finding rows. The time limit is for that case.
    const kit::Deadline deadline(20s, "document rows past the end of the file");
    const auto file = loopingExecutable("\\loop", [](PeWriter& pe) {
        const std::uint32_t name = pe.string("\\book\\docplate");
        pe.align(4);
        const std::uint32_t list = pe.words({4, 0xFFFFFFFF});
        pe.words({name, list}); // the file's last row: no row of zeros after it
    });
    const ExecutableImage image(file);
    // The precondition of the test: address 0 must give a name with a leading backslash, since a
    // name without one ends the map and would hide a missing check for the end of the file.
    ASSERT_EQ(image.stringAt(0), "\\loop");
    const DocumentMap expected{{"\\book\\docplate", {4}}};
    EXPECT_EQ(readDocplateMap(image), expected);
}

TEST(ExecutableRows, BankRowsStopAtTheEndOfTheFile)
{
    const kit::Deadline deadline(20s, "bank rows past the end of the file");
    const auto file = loopingExecutable("loop.", [](PeWriter& pe) {
        const std::vector<kit::SampleRecord> records{{0, "a_action", 1}, {0, "door", 2}};
        const std::uint32_t t = kit::writeSampleTable(pe, records);
        const std::uint32_t list[] = {t};
        kit::writeWordList(pe, list);
        const std::uint32_t key = pe.string("book\\docplate.");
        pe.align(4);
        // An entry is a pair of words, table and sample, and a pair of 0xFFFFFFFF ends the list.
        // Sample 0 is the record after the table's first one, so {0, 0} gives "door" and not
        // "a_action".
        const std::uint32_t entries = pe.words({0, 0, 0xFFFFFFFF, 0xFFFFFFFF});
        pe.words({key, entries});
    });
    const ExecutableImage image(file);
    ASSERT_EQ(image.stringAt(0), "loop.");
    SoundCatalogue catalogue;
    ASSERT_TRUE(readSoundCatalogue(image, catalogue));
    const std::map<std::string, std::vector<std::string>> banks{{"book\\docplate.", {"door"}}};
    EXPECT_EQ(catalogue.banks, banks);
}

TEST(ExecutableRows, SongRowsStopAtTheEndOfTheFile)
{
    const kit::Deadline deadline(20s, "song rows past the end of the file");
    const auto file = loopingExecutable("loop.", [](PeWriter& pe) {
        kit::SoundTables tables;
        tables.sampleTables = {{{0, "a_action", 1}, {0, "door", 2}}};
        // The catalogue counts as read only when it has a bank, so a song test needs one too. The
        // tables are written without songs; the song row follows by hand to make it the last of
        // the file.
        tables.banks = {{"book\\docplate.", {{0, 0}}}};
        kit::writeSoundTables(pe, tables);
        const std::uint32_t name = pe.string("act_b12.");
        pe.align(4);
        const std::uint32_t kinds = pe.bytes(std::vector<std::uint8_t>(128, 2));
        pe.words({name, kinds});
    });
    SoundCatalogue catalogue;
    ASSERT_TRUE(readSoundCatalogue(ExecutableImage(file), catalogue));
    // One song with its 128 kinds is expected. A zero row taken as valid would add a song named
    // "loop." or keep the reader busy until the deadline.
    const std::map<std::string, std::vector<std::uint8_t>> songs{{"act_b12.", std::vector<std::uint8_t>(128, 2)}};
    EXPECT_EQ(catalogue.songKinds, songs);
}

TEST(ExecutableLimits, DocumentMapStopsAtItsTotalOfValues)
{
    // 1100 names sharing one list of 4096 values: 4.5 million values in all.
    PeWriter pe;
    pe.section();
    // The anchor name comes first because the map is read from the row that holds its address;
    // rows before that one would not be seen.
    std::vector<std::uint32_t> names{pe.string("\\book\\docplate")};
    // The names must differ: a repeated name adds to its earlier list, which is itself capped, and
    // the total over the whole map would then not be reached.
    for (int i = 1; i < 1100; ++i)
        names.push_back(pe.string("\\n" + std::to_string(i)));
    pe.align(4);
    const std::uint32_t list = pe.words(std::vector<std::uint32_t>(kDocumentListMax, 5));
    // The end mark stands right after kDocumentListMax values, so the lists are full without
    // running on into the rows.
    pe.u32(0xFFFFFFFF);
    for (std::uint32_t name : names)
        pe.words({name, list});
    pe.words({0, 0});
    const auto file = pe.build();
    const auto map = readDocplateMap(ExecutableImage(file));
    // The reader stops between rows: the names kept are as many as have room for a full list, and
    // no last list is cut short.
    ASSERT_EQ(map.size(), kDocumentMapMaxValues / kDocumentListMax);
    for (const auto& [name, values] : map)
        ASSERT_EQ(values.size(), kDocumentListMax) << name;
}

TEST(ExecutableLimits, BanksStopAtTheirTotalOfSampleNames)
{
    // 300 banks sharing one list of 512 entries: 153,600 names in all.
    PeWriter pe;
    pe.section();
    const std::vector<kit::SampleRecord> records{{0, "a_action", 1}, {0, "door", 2}};
    const std::uint32_t table = kit::writeSampleTable(pe, records);
    const std::uint32_t tables[] = {table};
    kit::writeWordList(pe, tables);
    std::vector<std::uint32_t> keys{pe.string("book\\docplate.")};
    for (int i = 1; i < 300; ++i)
        keys.push_back(pe.string("bank" + std::to_string(i) + "."));
    pe.align(4);
    // Two words an entry, so 2 * kBankSampleMax zeros are kBankSampleMax pairs of {0, 0}, which
    // all resolve to "door".
    const std::uint32_t entries = pe.words(std::vector<std::uint32_t>(2 * kBankSampleMax, 0));
    pe.words({0xFFFFFFFF, 0xFFFFFFFF});
    for (std::uint32_t key : keys)
        pe.words({key, entries});
    pe.words({0, 0});
    const auto file = pe.build();
    SoundCatalogue catalogue;
    ASSERT_TRUE(readSoundCatalogue(ExecutableImage(file), catalogue));
    // As with the documents, the total cuts off whole banks. The read still succeeds, and the
    // banks before the limit keep their full lists.
    ASSERT_EQ(catalogue.banks.size(), kCatalogueSampleMax / kBankSampleMax);
    for (const auto& [key, names] : catalogue.banks) {
        ASSERT_EQ(names.size(), kBankSampleMax) << key;
        ASSERT_EQ(names.front(), "door") << key;
    }
}

// An executable holding every table the readers look for.
std::vector<std::uint8_t> everyTable()
{
    PeWriter pe;
    // Raw data starts directly behind the single section row. Without the padding the file is
    // shorter, and the corruption runs below read the tables once or more for each prefix and word
    // of it.
    pe.setFirstRawOffset(PeWriter::kSectionTableOffset + PeWriter::kSectionHeaderSize);
    pe.section();
    std::vector<std::string> menu(43, "m");
    menu[37] = "\\MENU\\MIRE";
    kit::writeMenuTexts(pe, menu);
    const std::vector<kit::DocumentRow> documents{{"\\book\\docplate", {0, 1}}, {"\\int\\map1", {2}}};
    kit::writeDocumentMap(pe, documents);
    kit::SoundTables tables;
    tables.sampleTables = {{{0, "a_action", 1}, {3, "door", 2}, {0, "x\\step", 3}}, {{0, "t", 4}, {0, "u", 5}}};
    // Pairs are {table, sample}, with samples counted from a table's second record. {5, 5} points
    // at a table that is not there, as only tables 0 and 1 are written.
    tables.banks = {{"book\\docplate.", {{0, 0}, {1, 0}, {0, 1}}}, {"menu\\menu2.", {{5, 5}}}};
    tables.firstInstruments = {{3, "bass01c", 0x40000000}};
    // Only the last of the 71 records is filled, so finding "avion01" at index 70 shows that the
    // reader gets to the end of the table.
    std::vector<kit::SampleRecord> second(71);
    second[70] = {0, "avion01", 0x3F800000};
    tables.secondInstruments = second;
    tables.songs = {{"act_b12.", std::vector<std::uint8_t>(128, 2)}};
    kit::writeSoundTables(pe, tables);
    std::array<std::string, 16> voices;
    voices[0] = "HA_ING_12";
    voices[1] = "HA_ING_13";
    kit::writeVoiceArchives(pe, std::vector<std::array<std::string, 16>>{voices, voices});
    // This string comes before the fourteen captions C0 to C13. The messages are the fourteen
    // strings nearest to the pattern, so it must not appear among them.
    pe.string("Caption");
    for (int i = 0; i < 14; ++i)
        pe.cstr("C" + std::to_string(i));
    // The 15 bytes of the caption pattern and one NUL. They must directly follow the captions,
    // which are counted backwards from here.
    pe.bytes(std::vector<std::uint8_t>{'%', 's', ',', '%', 's', 0, 0, 0, '%', 's', 0, 0, '?', '?', '?', 0});
    // The anchor of the save texts, two strings with one NUL between them. "Saved" comes last in
    // the file, so its final NUL leaves room for one more, empty text.
    pe.bytes(std::vector<std::uint8_t>{'S', 'a', 'v', 'e', 'd', ' ', 'd', 'a', 't', 'a', '\n', 0, 'q', 'u', 'i', 'c', 'k', 0});
    pe.cstr("Saved");
    return pe.build();
}

// What one pass of the readers gives for one input, kept together so that two passes over the same
// bytes can be compared.
struct Results {
    std::vector<std::string> menu;
    DocumentMap documents;
    std::vector<std::string> messages;
    std::vector<std::string> saveTexts;
    bool catalogueRead = false;
    SoundCatalogue catalogue;
    std::vector<VoiceArchiveNames> voices;
};

// Base rates compare bit for bit: an overwritten word may make a NaN of them.
bool sameInstruments(const InstrumentTable& a, const InstrumentTable& b)
{
    // The loop takes its length from a and uses it to index b, so both tables must have the same
    // size. A plain comparison of rates would call two equal reads different when a rate is a NaN.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].sampleName != b[i].sampleName || a[i].looped != b[i].looped ||
            std::bit_cast<std::uint32_t>(a[i].baseRate) != std::bit_cast<std::uint32_t>(b[i].baseRate))
            return false;
    }
    return true;
}

bool same(const Results& a, const Results& b)
{
    // The catalogue is compared member by member so that its two instrument tables go through the
    // bitwise comparison.
    return a.menu == b.menu && a.documents == b.documents && a.messages == b.messages && a.saveTexts == b.saveTexts &&
           a.catalogueRead == b.catalogueRead && a.catalogue.banks == b.catalogue.banks &&
           a.catalogue.bankValues == b.catalogue.bankValues && a.catalogue.songKinds == b.catalogue.songKinds &&
           sameInstruments(a.catalogue.firstInstruments, b.catalogue.firstInstruments) &&
           sameInstruments(a.catalogue.secondInstruments, b.catalogue.secondInstruments) && a.voices == b.voices;
}

Results readEverything(std::span<const std::uint8_t> bytes)
{
    // Messages and save texts are searched in the raw bytes, the other tables through the image. A
    // damaged header can therefore empty the second group and leave the first as it was.
    Results r;
    const ExecutableImage image(bytes);
    r.menu = readMenuTexts(image);
    r.documents = readDocplateMap(image);
    r.messages = readGameMessages(bytes);
    r.saveTexts = readGameSaveTexts(bytes);
    r.catalogueRead = readSoundCatalogue(image, r.catalogue);
    r.voices = readVoiceArchiveTable(image);
    return r;
}

void checkBounds(const Results& r, const std::string& what)
{
    // These checks hold for damaged input as well, so they test limits and not contents. Menu
    // texts come complete or not at all, and the same goes for the messages further down.
    EXPECT_TRUE(r.menu.empty() || r.menu.size() == kMenuTextCount) << what;
    for (const auto& text : r.menu)
        EXPECT_LE(text.size(), kExecutableMaxString) << what;
    for (const auto& [name, list] : r.documents) {
        EXPECT_TRUE(!name.empty() && name[0] == '\\') << what;
        EXPECT_LE(list.size(), kDocumentListMax) << what;
    }
    EXPECT_TRUE(r.messages.empty() || r.messages.size() == kGameMessageCount) << what;
    EXPECT_LE(r.saveTexts.size(), kGameSaveTextMax) << what;
    EXPECT_LE(r.catalogue.banks.size(), kBankMax) << what;
    // The return value and the banks must agree: a read that reports success has at least one
    // bank, a failed one leaves none behind.
    EXPECT_EQ(r.catalogueRead, !r.catalogue.banks.empty()) << what;
    for (const auto& [key, names] : r.catalogue.banks) {
        EXPECT_LE(names.size(), kBankSampleMax) << what;
        // Values run parallel to the sample names of the same key. A bank without values makes
        // at() throw, which also fails the test.
        EXPECT_EQ(r.catalogue.bankValues.at(key).size(), names.size()) << what;
    }
    EXPECT_LE(r.catalogue.songKinds.size(), kSongMax) << what;
    for (const auto& [song, kinds] : r.catalogue.songKinds)
        EXPECT_EQ(kinds.size() % kProgramKindsPerRow, 0u) << what;
    EXPECT_LE(r.voices.size(), kVoiceArchiveMax) << what;
}

TEST(ExecutableCorruption, WholeImageReadsEveryTable)
{
    const auto file = everyTable();
    // Shows that the undamaged file fills the tables. Without this the corruption tests could pass
    // on empty results, since empty results satisfy the bounds.
    const Results r = readEverything(file);
    EXPECT_EQ(r.menu.size(), 43u);
    EXPECT_EQ(r.documents.size(), 2u);
    EXPECT_EQ(r.saveTexts, (std::vector<std::string>{"Saved", ""}));
    EXPECT_TRUE(r.catalogueRead);
    // The pairs traced: {0, 0} is "door", {1, 0} is "u" in the second table, {0, 1} is "x\\step",
    // whose folder part is dropped.
    EXPECT_EQ(r.catalogue.banks.at("book\\docplate."), (std::vector<std::string>{"door", "u", "step"}));
    EXPECT_EQ(r.catalogue.firstInstruments[0].sampleName, "bass01c");
    EXPECT_EQ(r.catalogue.secondInstruments[70].sampleName, "avion01");
    EXPECT_EQ(r.catalogue.songKinds.size(), 1u);
    EXPECT_EQ(r.voices.size(), 2u);
    ASSERT_EQ(r.messages.size(), 14u);
    EXPECT_EQ(r.messages.front(), "C0");
    EXPECT_EQ(r.messages.back(), "C13");
}

TEST(ExecutableCorruption, EveryPrefixAndOverwrittenWord)
{
    const kit::Deadline deadline(240s, "robustness runs over the executable's tables");
    const auto file = everyTable();
    const auto check = [](std::span<const std::uint8_t> bytes, const std::string& what) {
        // The bytes are read twice and must give the same result. A reader that used memory
        // outside the span or a value it never set could differ from one pass to the next.
        const Results first = readEverything(bytes);
        checkBounds(first, what);
        EXPECT_TRUE(same(readEverything(bytes), first)) << what;
    };
    kit::forEachPrefix(file, check);
    kit::forEachOverwrittenWord(file, file.size() / 4, check);
}

TEST(LocaleCorruption, EveryPrefixAndOverwrittenWord)
{
    const auto file = kit::localeFile(std::vector<std::u16string>{u"One", u"", u"Three\r\n", u"\u0142"});
    // Two conversions to note: the carriage return is dropped, and U+0142 keeps only its low byte,
    // 0x42, which is "B".
    ASSERT_EQ(parseLocaleStrings(file), (std::vector<std::string>{"One", "", "Three\n", "B"}));
    const auto check = [](std::span<const std::uint8_t> bytes, const std::string& what) {
        const auto strings = parseLocaleStrings(bytes);
        if (!strings.empty()) {
            // A file holds 12 bytes up to and including the count, then a 4-byte offset for each
            // string. A damaged count must not yield more strings than there are offsets in the
            // file.
            EXPECT_GE(bytes.size(), 12u + 4u * strings.size()) << what;
            // A character comes from a two-byte unit, so no string can be longer than half the
            // file.
            for (const auto& s : strings)
                EXPECT_LE(s.size(), bytes.size() / 2) << what;
        }
        EXPECT_EQ(parseLocaleStrings(bytes), strings) << what;
    };
    kit::forEachCorruption(file, file.size() / 4, check);
}

TEST(LocaleCorruption, SharedLongStringsStopAtTheUnitBudget)
{
    // 100 strings that all start at one string of 200,000 units: 20 million units to read.
    constexpr std::uint32_t kCount = 100;
    constexpr std::size_t kLength = 200000;
    kit::ByteWriter w;
    // Eight bytes, the count, then the offsets. Offset 0 is the first unit after the offset table,
    // so the strings all share the text written below.
    w.zeros(8).u32(kCount);
    for (std::uint32_t i = 0; i < kCount; ++i)
        w.u32(0);
    for (std::size_t i = 0; i < kLength; ++i)
        w.u16(i % 7 == 0 ? 13 : 'a');
    w.u16(0);
    const auto strings = parseLocaleStrings(w.data());
    ASSERT_EQ(strings.size(), kCount);
    // Units 0, 7, 14 and so on are carriage returns: (200000 + 6) / 7 = 28572 of them, which
    // leaves 171428 characters.
    const std::size_t kept = kLength - (kLength + 6) / 7; // carriage returns are dropped
    const std::uint64_t perString = kLength + 1;
    // The budget counts units read, including the dropped carriage returns and the closing zero.
    // This is the number of strings that fit into it completely.
    const std::uint64_t whole = kLocaleMaxUnits / perString;
    for (std::size_t i = 0; i < whole; ++i)
        ASSERT_EQ(strings[i].size(), kept) << i;
    // The string during which the budget runs out keeps the part read so far. The later ones are
    // empty but still present, so string numbers do not shift.
    EXPECT_GT(strings[whole].size(), 0u);
    EXPECT_LT(strings[whole].size(), kept);
    for (std::size_t i = whole + 1; i < kCount; ++i)
        EXPECT_TRUE(strings[i].empty()) << i;
}

} // namespace
} // namespace duskward
