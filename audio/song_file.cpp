/*
 * Turns the bytes of a song file into a `Song` that owns copies of its blocks and sequences.
 * `readSongFile` normalises and checks the name, loads the file and hands the bytes to
 * `parseSongFile`, which walks the container with one running offset. Each entry recognised as a
 * sequence goes to `readSequence`, which reads the chunk's header and section table but leaves the
 * events undecoded. Failures go through `fail`, which records the reason and returns false.
 */
#include "audio/song_file.h"

#include "common/files.h"
#include "data/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace duskward {
namespace {

constexpr std::size_t kHeaderSize = 7; // magic, id, entry count, block count
constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kEntryHeaderSize = 12;
constexpr std::size_t kEntryNameSize = 8;
constexpr std::size_t kSequenceHeaderSize = 16;

// The array of 5 is a four-letter literal with its NUL, which is not compared. The size is tested
// first, so short data is never read past its end.
bool startsWith(std::span<const std::uint8_t> bytes, const char (&magic)[5])
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), magic, 4) == 0;
}

// A big-endian number of `width` bytes at `offset` of the chunk; bytes past its end read as 0.
std::uint32_t bigEndianAt(std::span<const std::uint8_t> chunk, std::uint64_t offset, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint64_t at = offset + static_cast<std::uint64_t>(i);
        // Missing low bytes still shift the value: with only 0x01 0x02 left, a width of 4 gives
        // 0x01020000.
        value = (value << 8) | (at < chunk.size() ? chunk[at] : 0u);
    }
    return value;
}

// The chunk must hold at least 16 bytes, as `parseSongFile` checks: byte 5 is read directly, and
// the unsigned size - 16 below would wrap.
SongSequence readSequence(std::string name, std::span<const std::uint8_t> chunk)
{
    SongSequence sequence;
    sequence.name = std::move(name);
    sequence.data.assign(chunk.begin(), chunk.end());
    sequence.kind = chunk[5];
    sequence.rate = bigEndianAt(chunk, 10, 4);
    sequence.sectionEntryCount = bigEndianAt(chunk, 14, 2);
    // With 4 entries the events start at 32. The value may lie past the end of a short chunk; the
    // player then ends the sequence on its first tick.
    sequence.eventsStart = static_cast<std::int64_t>(kSequenceHeaderSize) + 4 * std::int64_t{sequence.sectionEntryCount};
    // Only the entries that start inside the chunk are stored; the rest read as 0.
    const std::uint64_t inside = (chunk.size() - kSequenceHeaderSize + 3) / 4;
    const auto stored = static_cast<std::size_t>(std::min<std::uint64_t>(sequence.sectionEntryCount, inside));
    sequence.sectionTable.resize(stored);
    for (std::size_t e = 0; e < stored; ++e)
        sequence.sectionTable[e] = bigEndianAt(chunk, kSequenceHeaderSize + 4 * std::uint64_t{e}, 4);
    return sequence;
}

bool fail(SongFileError reason, SongFileError* error)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

const char* songFileErrorText(SongFileError error)
{
    switch (error) {
    case SongFileError::None:
        return "";
    case SongFileError::RefusedName:
        return "refused name";
    case SongFileError::Missing:
        return "missing";
    case SongFileError::NotASong:
        return "not a song";
    case SongFileError::EntryPastEnd:
        return "entry past the end";
    }
    return "";
}

std::string normaliseSongName(const std::string& relativeName)
{
    std::string name;
    name.reserve(relativeName.size());
    for (const char c : relativeName) {
        // The cast matters where char is signed: bytes from 128 up would be negative and dropped
        // as control characters.
        if (static_cast<unsigned char>(c) < 32)
            continue;
        name += c == '\\' ? '/' : c;
    }
    // Runs after the conversion, so leading backslashes go too. A name of slashes alone finds no
    // position and is erased whole.
    name.erase(0, name.find_first_not_of('/'));
    return name;
}

bool parseSongFile(const std::vector<std::uint8_t>& bytes, const std::string& name, Song& out, SongFileError* error)
{
    out = Song{};
    if (error)
        *error = SongFileError::None;
    ByteReader file(bytes);
    if (bytes.size() <= 6 || !startsWith(file.span(), "MIDB"))
        return fail(SongFileError::NotASong, error);
    out.name = name;
    out.id = file.readU8At(4);
    const std::size_t entryCount = file.readU8At(5);
    const std::size_t blockCount = file.readU8At(6);

    std::uint64_t at = kHeaderSize;
    // Stops at the first block that does not fit; a short block list is not an error.
    while (out.blocks.size() < blockCount && file.fits(at, kBlockSize)) {
        const auto block = file.readBytesAt(at, kBlockSize);
        out.blocks.emplace_back(block.begin(), block.end());
        at += kBlockSize;
    }

    for (std::size_t entry = 0; entry < entryCount; ++entry) {
        // A cut-off entry header ends the list and the read still succeeds, unlike entry data that
        // runs past the end.
        if (!file.fits(at, kEntryHeaderSize))
            break;
        const std::uint16_t length = file.readU16At(at);
        const auto nameBytes = file.readBytesAt(at + 4, kEntryNameSize);
        const std::string sequenceName(reinterpret_cast<const char*>(nameBytes.data()),
                                       std::find(nameBytes.begin(), nameBytes.end(), 0) - nameBytes.begin());
        if (!file.fits(at + kEntryHeaderSize, length))
            return fail(SongFileError::EntryPastEnd, error);
        const auto data = file.readBytesAt(at + kEntryHeaderSize, length);
        if (data.size() >= kSequenceHeaderSize && startsWith(data, "DSEQ"))
            out.sequences.push_back(readSequence(sequenceName, data));
        // Skipped entries advance too. From offset 7, an entry with 100 bytes of data puts the
        // next one at 119.
        at += kEntryHeaderSize + length;
    }
    return true;
}

bool readSongFile(const std::string& dataFolder, const std::string& relativeName, Song& out, SongFileError* error)
{
    out = Song{};
    const std::string name = normaliseSongName(relativeName);
    // Checks the normalised name, the same string that is joined to the path: dropping a control
    // character between two dots, for example, forms a ".." that the given name did not show.
    if (!isSafeGameName(name))
        return fail(SongFileError::RefusedName, error);
    std::string path = dataFolder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(path, bytes))
        return fail(SongFileError::Missing, error);

    // Without a '/' the search returns npos, and npos + 1 wraps to 0, so the whole name is kept.
    std::string songName = name.substr(name.find_last_of('/') + 1);
    // Only A to Z are lowered, by range, so the result does not depend on the locale.
    std::transform(songName.begin(), songName.end(), songName.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    songName += '.';
    return parseSongFile(bytes, songName, out, error);
}

} // namespace duskward
