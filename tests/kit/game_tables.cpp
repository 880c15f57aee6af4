/*
 * Lays out tables in a PE image the way a compiled program holds them: strings first, then the
 * lists that belong to them, then rows of addresses pointing at both. Most writers return the
 * address of the table they wrote, which a caller may store in a further table. writeSoundTables
 * chains the sound writers, and soundExecutable wraps the result in a one-section image.
 * localeFile is separate and builds a plain byte file of UTF-16 strings.
 */
#include "kit/game_tables.h"

#include "kit/byte_writer.h"

#include <algorithm>

namespace kit {
namespace {

constexpr std::uint32_t kEndOfList = 0xFFFFFFFFu;
constexpr std::size_t kInstrumentCount = 128;

std::uint32_t stringOrNone(PeWriter& pe, const std::string& text)
{
    // An empty name becomes address 0 and no string is written for it.
    return text.empty() ? 0 : pe.string(text);
}

std::uint32_t writeRecords(PeWriter& pe, std::span<const SampleRecord> records, const std::vector<std::uint32_t>& names)
{
    // Strings can end at any byte, so the records are aligned before their address is taken.
    pe.align(4);
    const std::uint32_t first = pe.here();
    // Each record is five words, 20 bytes; names[i] must be the address belonging to records[i].
    for (std::size_t i = 0; i < records.size(); ++i)
        pe.words({records[i].kind, names[i], 0, records[i].baseRate, 0});
    return first;
}

// Rows of two addresses {first[i], second[i]}, then a row of zeros.
std::uint32_t writeAddressRows(PeWriter& pe, const std::vector<std::uint32_t>& first,
                               const std::vector<std::uint32_t>& second)
{
    const std::uint32_t at = pe.here();
    for (std::size_t i = 0; i < first.size(); ++i)
        pe.words({first[i], second[i]});
    // The zero row marks the end, since no count is stored with the table.
    pe.words({0, 0});
    return at;
}

std::uint32_t writeInstrumentTable(PeWriter& pe, const std::vector<SampleRecord>& records)
{
    std::vector<SampleRecord> all = records;
    // Pads a short list to 128 records with default ones, whose empty names become address 0. A
    // longer list keeps its length.
    all.resize(std::max(all.size(), kInstrumentCount));
    return writeSampleTable(pe, all);
}

} // namespace

std::uint32_t writeMenuTexts(PeWriter& pe, std::span<const std::string> texts)
{
    // The texts follow this string directly, so the returned address is a fixed point in front of
    // them.
    const std::uint32_t anchor = pe.string("\\MENU\\MENU2");
    for (const auto& text : texts)
        pe.cstr(text);
    return anchor;
}

std::uint32_t writeDocumentMap(PeWriter& pe, std::span<const DocumentRow> rows, bool endLists)
{
    std::vector<std::uint32_t> names;
    for (const auto& row : rows)
        names.push_back(pe.string(row.name));
    pe.align(4);
    std::vector<std::uint32_t> lists;
    for (const auto& row : rows) {
        lists.push_back(pe.here());
        for (std::int32_t index : row.indices)
            pe.i32(index);
        // Without the end mark, a list runs straight on into the next one, or into the address
        // rows after the last.
        if (endLists)
            pe.u32(kEndOfList);
    }
    return writeAddressRows(pe, names, lists);
}

std::uint32_t writeSampleTable(PeWriter& pe, std::span<const SampleRecord> records)
{
    std::vector<std::uint32_t> names;
    for (const auto& record : records)
        names.push_back(stringOrNone(pe, record.name));
    return writeRecords(pe, records, names);
}

std::uint32_t writeWordList(PeWriter& pe, std::span<const std::uint32_t> words)
{
    pe.align(4);
    const std::uint32_t first = pe.words(words);
    // Ends the list, so a zero among the words would look like its end to a reader that stops
    // there.
    pe.u32(0);
    return first;
}

std::uint32_t writeBanks(PeWriter& pe, std::span<const BankRow> banks)
{
    std::vector<std::uint32_t> keys;
    for (const auto& bank : banks)
        keys.push_back(pe.string(bank.key));
    pe.align(4);
    std::vector<std::uint32_t> lists;
    for (const auto& bank : banks) {
        lists.push_back(pe.here());
        for (const auto& [table, row] : bank.entries) {
            pe.i32(table);
            pe.i32(row);
        }
        // Entries are pairs, so the end mark is a pair too and keeps the list in steps of 8 bytes.
        pe.words({kEndOfList, kEndOfList});
    }
    return writeAddressRows(pe, keys, lists);
}

std::uint32_t writeSongs(PeWriter& pe, std::span<const SongRow> songs)
{
    std::vector<std::uint32_t> names;
    for (const auto& song : songs)
        names.push_back(pe.string(song.name));
    pe.align(4);
    std::vector<std::uint32_t> kinds;
    for (const auto& song : songs) {
        kinds.push_back(pe.bytes(song.kinds));
        // The kinds are single bytes; aligning after each block keeps the next block and the
        // address rows on 4-byte bounds.
        pe.align(4);
    }
    return writeAddressRows(pe, names, kinds);
}

std::uint32_t writeVoiceArchives(PeWriter& pe, std::span<const std::array<std::string, 16>> archives)
{
    std::vector<std::uint32_t> names;
    for (const auto& archive : archives) {
        for (const auto& name : archive)
            names.push_back(stringOrNone(pe, name));
    }
    pe.align(4);
    std::vector<std::uint32_t> blocks;
    for (std::size_t a = 0; a < archives.size(); ++a)
        blocks.push_back(pe.words(std::span(names).subspan(16 * a, 16)));
    return writeWordList(pe, blocks);
}

void writeSoundTables(PeWriter& pe, const SoundTables& tables)
{
    // Every sample table is written before the list of their addresses, which can only be filled
    // once they are known.
    std::vector<std::uint32_t> sampleTables;
    for (const auto& table : tables.sampleTables)
        sampleTables.push_back(writeSampleTable(pe, table));
    writeWordList(pe, sampleTables);
    writeBanks(pe, tables.banks);
    // An empty list leaves the table out altogether; otherwise it would be padded to 128 blank
    // records.
    if (!tables.firstInstruments.empty())
        writeInstrumentTable(pe, tables.firstInstruments);
    if (!tables.secondInstruments.empty())
        writeInstrumentTable(pe, tables.secondInstruments);
    writeSongs(pe, tables.songs);
    if (!tables.voiceArchives.empty())
        writeVoiceArchives(pe, tables.voiceArchives);
}

SoundTables anchorSoundTables()
{
    SoundTables tables;
    tables.sampleTables = {{{0, "a_action", 0}}};
    tables.banks = {{"book\\docplate.", {}}};
    tables.firstInstruments = {{0, "bass01c", 0}};
    // Makes index 70 exist, with blank records before it; writeInstrumentTable then pads the table
    // to 128.
    tables.secondInstruments.resize(71);
    tables.secondInstruments[70] = {0, "avion01", 0};
    tables.songs = {{"act_b12.", std::vector<std::uint8_t>(128, 1)}};
    return tables;
}

std::vector<std::uint8_t> soundExecutable(const SoundTables& tables)
{
    PeWriter pe;
    pe.section();
    pe.string("program");
    writeSoundTables(pe, tables);
    return pe.build();
}

std::vector<std::uint8_t> localeFile(std::span<const std::u16string> strings)
{
    ByteWriter w;
    // The header is 8 zero bytes and the string count, followed by one start per string.
    w.zeros(8).u32(static_cast<std::uint32_t>(strings.size()));
    std::uint32_t start = 0;
    for (const auto& text : strings) {
        w.u32(start);
        // Starts count 16-bit units from the first text, not bytes, and include each terminator:
        // "ab" and "c" start at 0 and 3.
        start += static_cast<std::uint32_t>(text.size() + 1);
    }
    for (const auto& text : strings) {
        for (char16_t unit : text)
            w.u16(unit);
        w.u16(0);
    }
    return w.take();
}

} // namespace kit
