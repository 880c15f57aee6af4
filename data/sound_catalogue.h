#pragma once
// The game's sound tables, read from its executable.
//
// The game names its sounds in tables inside "gloam4.exe", not in data files:
// - sample tables of 20-byte sample records {u32 kind (3 = looped), u32 name address, u32 -,
//   u32 base rate (float bits), u32 -}, reached through a list of table addresses;
// - sound banks: rows {key address, entry-list address}; an entry list holds pairs {table, row}
//   ended by a -1, and entry {t, r} names record r + 1 of sample table t. A bank key is a game
//   path in lower case with a trailing '.', such as "book\docplate." or "levels\3\hero.";
// - two instrument tables of 128 sample records each, for the music;
// - song rows {song name address, address of 128 program-kind bytes}: a kind of 2 makes that
//   program of the song play from the second instrument table;
// - the voice-archive name table: an array of block addresses, one per archive, each block 16
//   addresses of entry names; archive a's block lies 64 x a bytes after the first.
// Every table is found by an anchor: a name that the game always stores, whose address is looked
// for among the executable's 32-bit words to find the table that points to it.
//
// `SoundCatalogue` is filled once at start-up and only read afterwards.
#include "data/executable_image.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duskward {

// One music instrument; an empty `sampleName` means none.
struct InstrumentEntry {
    std::string sampleName;
    bool looped = false;
    float baseRate = 0.0f; // 100 times the sample's own frequency in hertz, bit for bit from the file

    bool operator==(const InstrumentEntry&) const = default;
};

inline constexpr std::size_t kInstrumentCount = 128;
using InstrumentTable = std::array<InstrumentEntry, kInstrumentCount>;

struct SoundCatalogue {
    // Bank key -> the bank's sample names (file names without folder; empty where the table's
    // entry is broken), and the base-rate word beside each of them.
    std::map<std::string, std::vector<std::string>> banks;
    std::map<std::string, std::vector<std::uint32_t>> bankValues;
    InstrumentTable firstInstruments;  // found through "bass01c"
    InstrumentTable secondInstruments; // found through "avion01"
    // Lower-case song name ("act_b12.") -> program kinds, 128 per song row read.
    std::map<std::string, std::vector<std::uint8_t>> songKinds;

    bool operator==(const SoundCatalogue&) const = default;
};

// Limits of the tables read from the executable.
inline constexpr std::size_t kSampleTableMax = 256;
inline constexpr std::size_t kBankMax = 4096;
inline constexpr std::size_t kBankSampleMax = 512;
// The most sample names of all banks together.
inline constexpr std::size_t kCatalogueSampleMax = std::size_t{1} << 17;
inline constexpr std::size_t kSongMax = 256;
inline constexpr std::size_t kProgramKindsPerRow = 128;
inline constexpr std::size_t kSampleRecordSize = 20;
inline constexpr std::size_t kVoiceNamesPerArchive = 16;
inline constexpr std::size_t kVoiceArchiveMax = 4096;

// Reads the folder's executable and fills `out`. True when at least one bank was read. A file
// that cannot be read, is not a program image or has 8 bytes or fewer gives false with `out`
// unchanged; so does a missing "a_action" or "book\docplate." anchor.
bool readSoundCatalogue(const std::string& gameFolder, SoundCatalogue& out);
bool readSoundCatalogue(const ExecutableImage& image, SoundCatalogue& out);

// Reads 128 sample records from the file offset on into `table`.
void readInstrumentTable(const ExecutableImage& image, std::uint64_t fileOffset, InstrumentTable& table);

// Fills the two instrument tables and the song kinds; a missing anchor leaves its table empty.
void readMusicTables(const ExecutableImage& image, SoundCatalogue& out);

// The bank key of a level's model sounds: "levels\<level>\<file name>." in lower case.
std::string levelSoundGroupKey(std::int32_t levelNumber, const std::string& fileName);

// The 16 entry names of each voice archive, in archive order (an empty name where the
// executable has none); none when the "HA_ING_12" anchor or its table is missing.
using VoiceArchiveNames = std::array<std::string, kVoiceNamesPerArchive>;
std::vector<VoiceArchiveNames> readVoiceArchiveTable(const ExecutableImage& image);

} // namespace duskward
