/*
 * Digs the sound tables out of the executable by following 32-bit words: an anchor string leads to
 * the word that points to it, and the place of that word gives the start of the table. The sample
 * tables are read before the banks, because a bank entry is only a pair of numbers that needs them
 * to become a name; the music tables and voice archives don't depend on them. A table address is
 * turned into a file offset before the walk, and an offset of 0 means that there is nothing to
 * read. Nothing here empties `out`: bank and song lists already in it grow.
 */
#include "data/sound_catalogue.h"

#include "common/files.h"

#include <bit>
#include <optional>

namespace duskward {
namespace {

// The name of the first record of the first sample table.
constexpr std::string_view kSampleTableAnchor = "a_action";
// The key of the first bank row.
constexpr std::string_view kBankAnchor = "book\\docplate.";
// The sample of the first instrument table's instrument 0.
constexpr std::string_view kFirstInstrumentAnchor = "bass01c";
// The sample of the second instrument table's instrument 70, whose name word lies 70 x 20 + 4
// bytes into the table.
constexpr std::string_view kSecondInstrumentAnchor = "avion01";
constexpr std::uint64_t kSecondInstrumentAnchorAt = 70 * kSampleRecordSize + 4;
// The name of the first song row.
constexpr std::string_view kSongAnchor = "act_b12.";
// Entry 0 of voice archive 0.
constexpr std::string_view kVoiceAnchor = "HA_ING_12";

constexpr std::uint32_t kLoopedKind = 3;
// One size serves bank rows, the pairs of a bank's entry list and song rows, since each is two
// 32-bit words.
constexpr std::uint64_t kRowSize = 8;
constexpr std::uint64_t kVoiceBlockSize = 4 * kVoiceNamesPerArchive;

// The string at an address; an address of 0 names nothing.
std::string nameAt(const ExecutableImage& image, std::uint32_t address)
{
    return address == 0 ? std::string() : image.stringAt(address);
}

// A u32 at a signed file offset; 0 outside the file.
std::uint32_t wordAtSigned(const ExecutableImage& image, std::int64_t offset)
{
    // A bank entry with a negative row can put its record before the start of the file. The sign
    // is tested before the cast, which would turn such an offset into a huge one.
    return offset < 0 ? 0 : image.wordAt(static_cast<std::uint64_t>(offset));
}

// The file offsets of the sample tables, from the list that points to the table holding
// "a_action"; none when an anchor is missing.
std::optional<std::vector<std::uint32_t>> readSampleTables(const ExecutableImage& image)
{
    const auto nameWord = image.findAnchorWord(kSampleTableAnchor);
    // The name address is the second word of a record, so the table starts 4 bytes before it. A
    // smaller offset would wrap in the subtraction.
    if (!nameWord || *nameWord < 4)
        return std::nullopt;
    const std::uint32_t firstTable = image.addressOf(*nameWord - 4);
    const auto list = firstTable == 0 ? std::nullopt : image.findAddressWord(firstTable);
    if (!list || *list == 0)
        return std::nullopt;
    std::vector<std::uint32_t> tables;
    // The list carries no count, so a word that is 0 or leads nowhere ends it. Such a word must
    // not be skipped: the position in `tables` is the table number that bank entries use, and all
    // later numbers would shift.
    for (std::uint64_t at = *list; tables.size() < kSampleTableMax; at += 4) {
        const std::uint32_t word = image.wordAt(at);
        const std::uint32_t offset = word == 0 ? 0 : image.fileOffsetOf(word);
        if (offset == 0)
            break;
        tables.push_back(offset);
    }
    return tables;
}

struct BankSample {
    std::string name;
    std::uint32_t value = 0;
};

// Bank entry {table, row}: record row + 1 of the table, its name without folders.
BankSample bankSample(const ExecutableImage& image, const std::vector<std::uint32_t>& tables, std::int32_t table,
                      std::int32_t row)
{
    // The empty result is still stored by `readBanks`, so the samples after a broken entry keep
    // their positions.
    if (table < 0 || static_cast<std::size_t>(table) >= tables.size())
        return {};
    // With a table at offset 1000, row 0 gives record 1020, its name word at 1024 and its rate
    // word at 1032. The sum is made in signed 64 bits, so the largest row can't overflow when 1 is
    // added.
    const std::int64_t record = std::int64_t{tables[static_cast<std::size_t>(table)]} +
                                static_cast<std::int64_t>(kSampleRecordSize) * (std::int64_t{row} + 1);
    std::string name = image.stringAt(wordAtSigned(image, record + 4));
    const std::size_t separator = name.find_last_of("\\/");
    if (separator != std::string::npos)
        name.erase(0, separator + 1);
    return {std::move(name), wordAtSigned(image, record + 12)};
}

void readBanks(const ExecutableImage& image, const std::vector<std::uint32_t>& tables, std::uint64_t firstRow,
               SoundCatalogue& out)
{
    // Counts over all banks together. The limits per bank and on banks alone would allow 4096 x
    // 512 = 2097152 names; this counter stops at 131072.
    std::size_t samples = 0;
    for (std::uint64_t row = firstRow; image.holds(row, kRowSize) && out.banks.size() < kBankMax &&
                                       samples < kCatalogueSampleMax;
         row += kRowSize) {
        std::string key = image.stringAt(image.wordAt(row));
        const std::uint32_t list = image.fileOffsetOf(image.wordAt(row + 4));
        if (key.empty() || list == 0)
            break;
        key = lowerCaseAscii(std::move(key));
        // The bank exists from here on, even if its list turns out empty. A key that occurs again
        // continues the same list, and both rows share the limit of 512 names.
        auto& names = out.banks[key];
        auto& values = out.bankValues[key];
        // Words past the end of the file read as 0, which is no end mark, so a list without its -1
        // is stopped by the limits.
        for (std::uint64_t at = list; names.size() < kBankSampleMax && samples < kCatalogueSampleMax; at += kRowSize) {
            const auto table = static_cast<std::int32_t>(image.wordAt(at));
            const auto entry = static_cast<std::int32_t>(image.wordAt(at + 4));
            if (table == -1 || entry == -1)
                break;
            BankSample sample = bankSample(image, tables, table, entry);
            // Name and value are pushed together, which keeps the two lists parallel: index i
            // means the same sample in both.
            names.push_back(std::move(sample.name));
            values.push_back(sample.value);
            ++samples;
        }
    }
}

void readSongKinds(const ExecutableImage& image, SoundCatalogue& out)
{
    const auto first = image.findAnchorWord(kSongAnchor);
    if (!first)
        return;
    for (std::uint64_t row = *first; image.holds(row, kRowSize) && out.songKinds.size() < kSongMax; row += kRowSize) {
        std::string name = image.stringAt(image.wordAt(row));
        const std::uint32_t kinds = image.fileOffsetOf(image.wordAt(row + 4));
        if (name.empty() || kinds == 0)
            break;
        // A song name that occurs again appends another 128 bytes to its list and doesn't count
        // again towards `kSongMax`.
        auto& list = out.songKinds[lowerCaseAscii(std::move(name))];
        for (std::uint64_t at = kinds; at < std::uint64_t{kinds} + kProgramKindsPerRow; ++at) {
            // The game takes the bytes four at a time: a byte without four bytes of the file
            // from it on reads as 0.
            list.push_back(image.holds(at, 4) ? image.bytes[at] : 0);
        }
    }
}

} // namespace

void readInstrumentTable(const ExecutableImage& image, std::uint64_t fileOffset, InstrumentTable& table)
{
    // Every slot is overwritten, so no earlier content survives. A record past the end of the file
    // becomes an unlooped instrument without a name and with rate 0.
    for (std::size_t i = 0; i < kInstrumentCount; ++i) {
        const std::uint64_t record = fileOffset + kSampleRecordSize * i;
        InstrumentEntry& entry = table[i];
        entry.looped = image.wordAt(record) == kLoopedKind;
        entry.sampleName = nameAt(image, image.wordAt(record + 4));
        // The word holds the bits of a float and must not be converted as a number: 0x461C4000
        // becomes 10000.0.
        entry.baseRate = std::bit_cast<float>(image.wordAt(record + 12));
    }
}

void readMusicTables(const ExecutableImage& image, SoundCatalogue& out)
{
    if (const auto first = image.findAnchorWord(kFirstInstrumentAnchor); first && *first >= 4)
        readInstrumentTable(image, *first - 4, out.firstInstruments);
    // The anchor is the name word of instrument 70, so the way back to record 0 is 1404 bytes: a
    // word at 5000 puts the table at 3596.
    if (const auto second = image.findAnchorWord(kSecondInstrumentAnchor); second && *second >= kSecondInstrumentAnchorAt)
        readInstrumentTable(image, *second - kSecondInstrumentAnchorAt, out.secondInstruments);
    readSongKinds(image, out);
}

bool readSoundCatalogue(const ExecutableImage& image, SoundCatalogue& out)
{
    if (!image.valid || image.bytes.size() <= 8)
        return false;
    const auto tables = readSampleTables(image);
    if (!tables)
        return false;
    const auto firstBank = image.findAnchorWord(kBankAnchor);
    if (!firstBank)
        return false;
    // The bank anchor is the key, the first word of its row, so its offset is the row's start
    // without any subtraction.
    readBanks(image, *tables, *firstBank, out);
    readMusicTables(image, out);
    // The music tables have been read by now whether or not a bank was found, so a false from here
    // can leave them filled.
    return !out.banks.empty();
}

bool readSoundCatalogue(const std::string& gameFolder, SoundCatalogue& out)
{
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(executablePath(gameFolder), bytes))
        return false;
    return readSoundCatalogue(ExecutableImage(bytes), out);
}

std::string levelSoundGroupKey(std::int32_t levelNumber, const std::string& fileName)
{
    // Must give the form in which `readBanks` stores its keys, since the map compares them
    // exactly: level 3 and "Hero" give "levels\3\hero.".
    return lowerCaseAscii("levels\\" + std::to_string(levelNumber) + "\\" + fileName + ".");
}

std::vector<VoiceArchiveNames> readVoiceArchiveTable(const ExecutableImage& image)
{
    std::vector<VoiceArchiveNames> archives;
    const auto firstBlockAt = image.findAnchorWord(kVoiceAnchor);
    // The anchor is the first name of the first block, so the address of the word pointing to it
    // is the address of the block itself, which the list then holds as its first entry.
    const std::uint32_t firstBlock = firstBlockAt ? image.addressOf(*firstBlockAt) : 0;
    const auto list = firstBlock == 0 ? std::nullopt : image.findAddressWord(firstBlock);
    if (!list || *list == 0)
        return archives;
    for (std::uint64_t at = *list; image.holds(at, 4) && archives.size() < kVoiceArchiveMax; at += 4) {
        const std::uint32_t block = image.wordAt(at);
        // The list has no end mark; it ends at the first address that is not exactly in sequence.
        // With the first block at 0x500000, archive 2 must be at 0x500080. The lower bound is
        // tested first because the unsigned difference would wrap.
        if (block < firstBlock || (block - firstBlock) % kVoiceBlockSize != 0 ||
            (block - firstBlock) / kVoiceBlockSize != archives.size())
            break;
        const std::uint32_t offset = image.fileOffsetOf(block);
        if (offset == 0)
            break;
        VoiceArchiveNames& names = archives.emplace_back();
        for (std::size_t i = 0; i < kVoiceNamesPerArchive; ++i)
            names[i] = nameAt(image, image.wordAt(offset + std::uint64_t{4} * i));
    }
    return archives;
}

} // namespace duskward
