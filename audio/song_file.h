#pragma once
// Song files: the game's music.
//
// A song file is a "MIDB" container: the magic, a song id byte, a count of sequence entries and a
// count of 128-byte blocks (kept as raw bytes, nothing reads them), the blocks, then the entries
// one after another. An entry is {u16 data length n (little-endian), 2 unread bytes, an 8-byte
// NUL-padded name, n bytes of data}; the next entry follows its data. Data that begins with
// "DSEQ" and holds at least 16 bytes is a sequence, anything else is skipped.
//
// A "DSEQ" chunk (big-endian numbers): the magic, an unread byte, a kind byte, the initial tempo
// (u32, the reference of tempo changes), the rate (u32, delta units x 1000 per second), a u16
// count N of section table entries, N u32 offsets from the chunk's start (entry 2s is where
// section s starts, entry 2s + 1 where it loops back to), then the events up to the chunk's end.
// The events are a MIDI-like stream without running status; `SequencePlayer` (audio/sequencer.h)
// decodes them in place.
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {

struct SongSequence {
    std::string name;               // up to 8 characters
    std::vector<std::uint8_t> data; // the whole "DSEQ" chunk
    std::int32_t kind = 0;          // chunk byte 5, not used in playback
    std::uint32_t rate = 0;
    // The section table as far as the chunk holds it: an entry that lies partly past the chunk's
    // end has its missing bytes read as 0, and the entries wholly past it are left out (they read
    // as 0; `sectionEntryCount` counts them), so a short chunk cannot claim a large table.
    std::vector<std::uint32_t> sectionTable;
    std::uint32_t sectionEntryCount = 0; // N as the chunk states it
    std::int64_t eventsStart = 0;        // 16 + 4N

    // Entry e of the section table (0 past the stored ones); e must be below `sectionEntryCount`.
    std::uint32_t sectionEntry(std::uint64_t e) const { return e < sectionTable.size() ? sectionTable[e] : 0; }
    // N / 2.
    std::int64_t sectionCount() const { return sectionEntryCount / 2; }
};

struct Song {
    std::string name; // the file's base name in lower case followed by "." ("intro_b1.")
    std::int32_t id = 0;
    std::vector<std::vector<std::uint8_t>> blocks; // 128 bytes each
    std::vector<SongSequence> sequences;           // in file order
};

// Why a song file was not read.
enum class SongFileError : std::int32_t {
    None = 0,
    RefusedName, // empty, absolute, a drive or a ".." component once normalised
    Missing,     // the file cannot be read
    NotASong,    // 6 bytes or fewer, or no "MIDB" magic
    EntryPastEnd, // a sequence entry's data runs past the end of the file
};

// The words of the play log for each reason: "refused name", "missing", "not a song", "entry
// past the end"; empty for None.
const char* songFileErrorText(SongFileError error);

// The relative name as the reader uses it: characters 0..31 dropped, '\' turned into '/',
// leading '/' dropped ("\midi\harrowell\intro_b1" gives "midi/harrowell/intro_b1").
std::string normaliseSongName(const std::string& relativeName);

// Reads the song file that `relativeName` names in the data folder (no extension is added; a
// gzip file is unpacked). `out` is emptied first. False, with the reason in `error` when given,
// for a refused name, a file that cannot be read, one of 6 bytes or fewer or without the magic,
// and a sequence entry whose data runs past the end (the partly read song is then left in `out`
// for the caller to discard).
bool readSongFile(const std::string& dataFolder, const std::string& relativeName, Song& out,
                  SongFileError* error = nullptr);

// The same over a file's bytes; `name` is the song's name as `readSongFile` makes it.
bool parseSongFile(const std::vector<std::uint8_t>& bytes, const std::string& name, Song& out,
                   SongFileError* error = nullptr);

} // namespace duskward
