#pragma once
// Writers of the tables that the game keeps inside its executable, on top of kit::PeWriter, and
// of its "Provider\locale" string file. Every writer puts its strings first (each right after a
// NUL, so the anchor searches find them), then its table, into the writer's current section, and
// returns the address of the table's first row.
#include "kit/pe_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// "\MENU\MENU2" and then each text with its NUL. Returns the anchor's address.
std::uint32_t writeMenuTexts(PeWriter& pe, std::span<const std::string> texts);

// A document map: name strings, index lists (each ended by -1 unless `endLists` is false), then
// the rows {name address, list address} and a row of zeros.
struct DocumentRow {
    std::string name;
    std::vector<std::int32_t> indices;
};
std::uint32_t writeDocumentMap(PeWriter& pe, std::span<const DocumentRow> rows, bool endLists = true);

// A 20-byte sample record {kind, name address, 0, base rate bits, 0}; an empty name is written as
// the address 0.
struct SampleRecord {
    std::uint32_t kind = 0;
    std::string name;
    std::uint32_t baseRate = 0;
};
// The names, then the records one after another.
std::uint32_t writeSampleTable(PeWriter& pe, std::span<const SampleRecord> records);
// Words, then a 0 word. Returns the address of the first.
std::uint32_t writeWordList(PeWriter& pe, std::span<const std::uint32_t> words);

// A bank: its key and entries {table, row}; the entry list is ended by {-1, -1}.
struct BankRow {
    std::string key;
    std::vector<std::pair<std::int32_t, std::int32_t>> entries;
};
std::uint32_t writeBanks(PeWriter& pe, std::span<const BankRow> banks);

// A song row: the name and its program kinds (written as they are: normally 128 bytes).
struct SongRow {
    std::string name;
    std::vector<std::uint8_t> kinds;
};
std::uint32_t writeSongs(PeWriter& pe, std::span<const SongRow> songs);

// The voice-archive names: the names, the blocks of 16 name addresses (an empty name is the
// address 0), then the list of block addresses ended by 0. Returns the address of the list.
std::uint32_t writeVoiceArchives(PeWriter& pe, std::span<const std::array<std::string, 16>> archives);

// A whole sound catalogue as the game stores it: sample tables (table 0 starting with "a_action"),
// their list, the banks (the first "book\docplate."), both instrument tables ("bass01c" as
// instrument 0 of the first, "avion01" as instrument 70 of the second) and the songs (the first
// "act_b12."). Records past the given ones of an instrument table are zeros.
struct SoundTables {
    std::vector<std::vector<SampleRecord>> sampleTables;
    std::vector<BankRow> banks;
    std::vector<SampleRecord> firstInstruments;
    std::vector<SampleRecord> secondInstruments;
    std::vector<SongRow> songs;
    // The voice-archive names, written after the songs when there are any (the first name of the
    // first archive should be "HA_ING_12", the anchor the reader looks for).
    std::vector<std::array<std::string, 16>> voiceArchives;
};
void writeSoundTables(PeWriter& pe, const SoundTables& tables);

// Sound tables that hold only what the catalogue reader looks for: "a_action" as record 0 of the
// one sample table, the bank "book\docplate." (without entries), "bass01c" as instrument 0 of the
// first instrument table (base rate 0), "avion01" as instrument 70 of the second and the song
// "act_b12.". A test appends its samples to the table (entry {0, r} of a bank names record r + 1)
// and its banks after the first.
SoundTables anchorSoundTables();
// A whole game executable ("gloam4.exe") holding the tables.
std::vector<std::uint8_t> soundExecutable(const SoundTables& tables);

// "Provider\locale": 8 unread bytes, the count, the start of each string in 16-bit units, and the
// strings as UTF-16 units each ended by a 0 unit.
std::vector<std::uint8_t> localeFile(std::span<const std::u16string> strings);

} // namespace kit
