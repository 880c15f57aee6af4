/*
 * Checks how song files become a Song, on files that the test kit builds in memory. Many cases
 * start from sampleLayout(), change a count, a length or some bytes, and let kit::songFile turn
 * the layout into bytes. The readSongFile tests write those bytes into a temporary folder, since
 * they are about names, lookup, gzip and the reason of a failure; the parseSongFile tests pass
 * them straight in under the name "x.". The last test damages the sample file and plays whatever
 * still parses through SequencePlayer, with bounds on memory and ticks.
 */
#include "audio/song_file.h"

#include "audio/sequencer.h"
#include "common/files.h"
#include "kit/corruption.h"
#include "kit/deadline.h"
#include "kit/gzip.h"
#include "kit/song_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace duskward {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// One repeated value fills a block, so a read that starts a byte early or late would mix two
// values and fail the comparison.
Bytes block(std::uint8_t fill)
{
    // The parentheses matter: Bytes{128, fill} would be a vector of two bytes.
    return Bytes(128, fill);
}

// Two blocks, a sequence "intro_b1" with two sections, an entry that is not a sequence, a
// "DSEQ" too short to be one, and a second sequence "loop".
kit::SongFileLayout sampleLayout()
{
    // The second argument is the number of section table entries, two for a section: 4 entries
    // make the 2 sections that the first test expects.
    kit::SequenceWriter intro(200000, 4, 500000, 3);
    intro.program(0, 1, 12).noteOn(1, 1, 72);
    // here() is the offset reached so far, counted from the start of the chunk, so section() has
    // to come before the events its entry should point to.
    intro.section(0, intro.here()).sectionMarker(1, 0);
    intro.section(1, intro.here()).noteOn(1, 2, 60).volume(0, 2, 90).pan(0, 2, 30).noteOff(4, 2);
    intro.section(2, intro.here()).sectionMarker(1, 1);
    intro.section(3, intro.here()).scriptMarker(1, 4, 9).tempo(0, 250000);
    intro.sectionMarker(1, 2).end(1);

    kit::SequenceWriter loop(100000, 2);
    loop.section(0, loop.here()).noteOn(2, 0, 48).noteOff(2, 0);
    loop.section(1, loop.here()).sectionMarker(0, 1 + 64).event(0, {0xE0, 1, 2}).event(1, {0xB0, 105, 1, 2});

    kit::SongFileLayout layout;
    layout.id = 42;
    layout.blocks = {block(0xA1), block(0xB2)};
    // "notes" has 17 bytes, enough for a sequence header, so only its magic rules it out; "short"
    // has the magic but 15 bytes, one too few. "loop" stands behind both and is found only if
    // skipped entries still move the reader on by their length.
    layout.entries = {
        {"intro_b1", intro.chunk(), std::nullopt},
        {"notes", {'T', 'E', 'X', 'T', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, std::nullopt},
        {"short", {'D', 'S', 'E', 'Q', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"loop", loop.chunk(), std::nullopt},
    };
    return layout;
}

TEST(ReadSongFile, ReadsTheBlocksAndTheSequencesOfAFile)
{
    kit::TempGameFolder game;
    const kit::SongFileLayout layout = sampleLayout();
    // Written with capitals and asked for in lower case with backslashes, so the lookup has to
    // ignore case and accept either separator.
    game.write("MIDI/Harrowell/INTRO_B1", kit::songFile(layout));
    Song song;
    // Starts with a wrong value, so None below proves that success writes the error too.
    SongFileError error = SongFileError::NotASong;
    ASSERT_TRUE(readSongFile(pathToUtf8(game.path()), "\\midi\\harrowell\\intro_b1", song, &error));
    EXPECT_EQ(error, SongFileError::None);
    EXPECT_EQ(song.name, "intro_b1.");
    EXPECT_EQ(song.id, 42);
    EXPECT_EQ(song.blocks, (std::vector<Bytes>{block(0xA1), block(0xB2)}));
    ASSERT_EQ(song.sequences.size(), 2u);

    const SongSequence& intro = song.sequences[0];
    EXPECT_EQ(intro.name, "intro_b1");
    EXPECT_EQ(intro.data, layout.entries[0].data);
    EXPECT_EQ(intro.kind, 3);
    EXPECT_EQ(intro.rate, 200000u);
    EXPECT_EQ(intro.sectionEntryCount, 4u);
    EXPECT_EQ(intro.sectionCount(), 2);
    // The header takes 16 bytes and a table entry 4: 16 + 4 x 4 = 32.
    EXPECT_EQ(intro.eventsStart, 32);
    ASSERT_EQ(intro.sectionTable.size(), 4u);
    EXPECT_EQ(intro.sectionTable[0], 32u + 7u); // after the program change and the first note

    const SongSequence& loop = song.sequences[1];
    EXPECT_EQ(loop.name, "loop");
    EXPECT_EQ(loop.rate, 100000u);
    // Two entries put the first event at 16 + 4 x 2 = 24; the note on and note off before section
    // entry 1 take 7 bytes, which gives 31.
    EXPECT_EQ(loop.sectionTable, (std::vector<std::uint32_t>{24, 31}));
    EXPECT_EQ(loop.eventsStart, 24);
}

TEST(ReadSongFile, TheNameIsTheBaseNameInLowerCaseWithADot)
{
    struct Case {
        std::string onDisk;
        std::string asked;
        std::string name;
    };
    const Case cases[] = {
        {"midi/harrowell/intro_b1", "\\midi\\harrowell\\intro_b1", "intro_b1."},
        {"midi/ACT_B12", "/MIDI/Act_B12", "act_b12."},
        {"song.mid", "song.mid", "song.mid."},
        {"midi/tune", "\\\\midi\\tu\tne\x01", "tune."}, // control characters are dropped
    };
    for (const Case& c : cases) {
        kit::TempGameFolder game;
        game.write(c.onDisk, kit::songFile(sampleLayout()));
        Song song;
        ASSERT_TRUE(readSongFile(pathToUtf8(game.path()), c.asked, song)) << c.asked;
        EXPECT_EQ(song.name, c.name) << c.asked;
    }
}

TEST(ReadSongFile, NormalisingDropsControlCharactersLeadingSlashesAndTurnsBackslashes)
{
    EXPECT_EQ(normaliseSongName("\\midi\\harrowell\\intro_b1"), "midi/harrowell/intro_b1");
    // Only the leading run of separators goes, whichever way they lean; the doubled one inside and
    // the one at the end stay.
    EXPECT_EQ(normaliseSongName("//\\a\\\\b/"), "a//b/");
    // The length is given because a plain literal would end at the zero byte. 0x1F is dropped,
    // which makes the backslash behind it a leading one, so that goes too.
    EXPECT_EQ(normaliseSongName(std::string("\x1F\\a\nb\0c", 7)), "abc");
    // Bytes from 0x7F up are kept, so UTF-8 names survive. Compared as signed char, 0xC3 would be
    // negative and pass for a control character.
    EXPECT_EQ(normaliseSongName("\x7F\xC3\xA9"), "\x7F\xC3\xA9");
    EXPECT_EQ(normaliseSongName(""), "");
}

TEST(ReadSongFile, AGzipFileIsUnpacked)
{
    kit::TempGameFolder game;
    const Bytes plain = kit::songFile(sampleLayout());
    game.write("midi/packed", kit::gzip(plain));
    Song song;
    ASSERT_TRUE(readSongFile(pathToUtf8(game.path()), "midi\\packed", song));
    EXPECT_EQ(song.sequences.size(), 2u);
}

struct FailureCase {
    std::string what;
    std::string asked;
    Bytes file; // written as "midi/bad" unless empty
    SongFileError error;
};

TEST(ReadSongFile, FilesThatAreNotSongsFailWithTheirReason)
{
    kit::SongFileLayout pastEnd = sampleLayout();
    // The last entry claims one byte more than it has, the smallest overrun; the "cut entry" case
    // reaches the same mismatch by removing the file's last byte.
    pastEnd.entries[3].lengthField = static_cast<std::uint16_t>(pastEnd.entries[3].data.size() + 1);
    const Bytes whole = kit::songFile(sampleLayout());
    // An empty vector means that no file is written, so the smallest bad file here has one byte.
    // Refused names are told apart from missing ones: "midi\.." names a folder that exists, yet
    // the reason is RefusedName.
    const FailureCase cases[] = {
        {"missing", "midi\\none", {}, SongFileError::Missing},
        {"a folder", "midi", {}, SongFileError::Missing},
        {"empty", "midi\\bad", {'M'}, SongFileError::NotASong},
        {"6 bytes", "midi\\bad", {'M', 'I', 'D', 'B', 1, 0}, SongFileError::NotASong},
        {"another magic", "midi\\bad", {'M', 'I', 'D', 'X', 1, 0, 0, 0}, SongFileError::NotASong},
        {"an entry past the end", "midi\\bad", kit::songFile(pastEnd), SongFileError::EntryPastEnd},
        {"a cut entry", "midi\\bad", Bytes(whole.begin(), whole.end() - 1), SongFileError::EntryPastEnd},
        {"an empty name", "", {}, SongFileError::RefusedName},
        {"only separators", "\\\\/", {}, SongFileError::RefusedName},
        {"a parent folder", "\\..\\secret", {}, SongFileError::RefusedName},
        {"a parent folder further in", "\\midi\\..\\..\\secret", {}, SongFileError::RefusedName},
        {"a parent folder at the end", "midi\\..", {}, SongFileError::RefusedName},
        {"a drive", "C:\\midi\\bad", {}, SongFileError::RefusedName},
    };
    for (const FailureCase& c : cases) {
        // The data folder is "data"; a song beside it must stay out of reach.
        kit::TempFolder folder;
        // A valid song, so a name that got out of "data" would read successfully instead of
        // failing by chance.
        folder.write("secret", kit::songFile(sampleLayout()));
        folder.makeFolder("data/midi");
        if (!c.file.empty())
            folder.write("data/midi/bad", c.file);
        Song song;
        song.name = "left over";
        SongFileError error = SongFileError::None;
        EXPECT_FALSE(readSongFile(pathToUtf8(folder.path() / "data"), c.asked, song, &error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_NE(song.name, "left over") << c.what; // emptied first
    }
}

TEST(ReadSongFile, TheReasonsHaveTheirPlayLogWords)
{
    EXPECT_STREQ(songFileErrorText(SongFileError::None), "");
    EXPECT_STREQ(songFileErrorText(SongFileError::RefusedName), "refused name");
    EXPECT_STREQ(songFileErrorText(SongFileError::Missing), "missing");
    EXPECT_STREQ(songFileErrorText(SongFileError::NotASong), "not a song");
    EXPECT_STREQ(songFileErrorText(SongFileError::EntryPastEnd), "entry past the end");
}

// An entry's header takes 12 bytes, so the 11 extra bytes end the list. A count larger than the
// file holds is no error: the sequences found so far are kept.
TEST(ParseSongFile, EntriesStopWhenFewerThan12BytesRemain)
{
    kit::SongFileLayout layout = sampleLayout();
    layout.entryCount = 200; // more than the file holds
    Bytes file = kit::songFile(layout);
    file.insert(file.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); // 11 bytes: no entry
    Song song;
    ASSERT_TRUE(parseSongFile(file, "x.", song));
    EXPECT_EQ(song.sequences.size(), 2u);
}

TEST(ParseSongFile, OnlyTheCountedEntriesAreRead)
{
    kit::SongFileLayout layout = sampleLayout();
    layout.entryCount = 1;
    Song song;
    ASSERT_TRUE(parseSongFile(kit::songFile(layout), "x.", song));
    ASSERT_EQ(song.sequences.size(), 1u);
    EXPECT_EQ(song.sequences[0].name, "intro_b1");
}

TEST(ParseSongFile, BlocksAreReadWhile128BytesRemain)
{
    kit::SongFileLayout layout;
    layout.blocks = {block(1), block(2)};
    layout.blockCount = 5;
    Song song;
    ASSERT_TRUE(parseSongFile(kit::songFile(layout), "x.", song));
    EXPECT_EQ(song.blocks.size(), 2u);

    // The entries start after the blocks that were read.
    layout.blockCount = 1;
    layout.entries = {{"after", kit::SequenceWriter(1000).chunk(), std::nullopt}};
    // The second block is read as the entry: its length 0x0202 runs past the end.
    SongFileError error = SongFileError::None;
    EXPECT_FALSE(parseSongFile(kit::songFile(layout), "x.", song, &error));
    EXPECT_EQ(error, SongFileError::EntryPastEnd);
    // The same song held two blocks after the first parse. One block now means that the parse
    // began afresh and that a failure leaves what was read before it.
    EXPECT_EQ(song.blocks.size(), 1u);
}

// A name that fills its field has no zero byte to stop at, so the reader must stop at the field's
// end. The entry behind it shows that reading goes on at the right place.
TEST(ParseSongFile, ANameOfEightCharactersHasNoTerminator)
{
    kit::SongFileLayout layout;
    layout.entries = {{"abcdefgh", kit::SequenceWriter(1000).chunk(), std::nullopt},
                    {"ab", kit::SequenceWriter(2000).chunk(), std::nullopt}};
    Song song;
    ASSERT_TRUE(parseSongFile(kit::songFile(layout), "x.", song));
    ASSERT_EQ(song.sequences.size(), 2u);
    EXPECT_EQ(song.sequences[0].name, "abcdefgh");
    EXPECT_EQ(song.sequences[1].name, "ab");
    EXPECT_EQ(song.sequences[1].rate, 2000u);
}

struct SectionTableCase {
    std::string what;
    Bytes chunk;
    std::uint32_t entryCount;
    // The entries the chunk has bytes for, a cut one included: 0x12, 0x34 and two missing bytes
    // are read high byte first as 0x12340000.
    std::vector<std::uint32_t> stored;
    // Comes from the count in the header, not from the chunk's size, so it can lie past the end:
    // 32 for a chunk of 22 bytes.
    std::int64_t eventsStart;
};

TEST(ParseSongFile, SectionEntriesPastTheChunkReadAsZeroAndAreNotStored)
{
    const SectionTableCase cases[] = {
        // Entry 0 whole, entry 1 with two of its bytes, entries 2 and 3 past the end.
        {"a table cut inside its second entry",
         {'D', 'S', 'E', 'Q', 0, 0, 0, 0, 0, 1, 0, 0x03, 0x0D, 0x40, 0, 4, 0, 0, 0, 0x11, 0x12, 0x34},
         4,
         {0x11, 0x12340000},
         32},
        // A count of 65535 in a chunk of one entry: 256 KiB of table would come from 20 bytes.
        {"a huge count in a short chunk",
         {'D', 'S', 'E', 'Q', 0, 0, 0, 0, 0, 1, 0, 0, 0x03, 0xE8, 0xFF, 0xFF, 0, 0, 0, 20},
         65535,
         {20},
         16 + 4 * 65535},
    };
    for (const SectionTableCase& c : cases) {
        Song song;
        ASSERT_TRUE(parseSongFile(kit::songFile(1, "cut", c.chunk), "x.", song)) << c.what;
        ASSERT_EQ(song.sequences.size(), 1u) << c.what;
        const SongSequence& sequence = song.sequences[0];
        EXPECT_EQ(sequence.sectionEntryCount, c.entryCount) << c.what;
        EXPECT_EQ(sequence.sectionCount(), c.entryCount / 2) << c.what;
        EXPECT_EQ(sequence.eventsStart, c.eventsStart) << c.what;
        EXPECT_EQ(sequence.sectionTable, c.stored) << c.what;
        for (std::uint32_t e = static_cast<std::uint32_t>(c.stored.size()); e < c.entryCount; e += 997)
            EXPECT_EQ(sequence.sectionEntry(e), 0u) << c.what << " entry " << e;
    }
}

// Every prefix and overwritten word of a song: the reader gives false or a song within the
// file's bounds, and its sequences play for a while without a sanitizer report or a hang.
TEST(ParseSongFile, DamagedFilesAreRefusedOrReadSafely)
{
    const kit::Deadline deadline(120s, "robustness runs over a song file");
    const Bytes file = kit::songFile(sampleLayout());
    kit::forEachCorruption(file, file.size() / 4, [](std::span<const std::uint8_t> bytes, const std::string& what) {
        // A copy of exactly this size lets a sanitizer notice a read one byte past the end; a span
        // may look into a larger buffer.
        const Bytes copy(bytes.begin(), bytes.end());
        Song song;
        if (!parseSongFile(copy, "x.", song))
            return;
        std::size_t total = 0;
        for (const SongSequence& sequence : song.sequences) {
            total += sequence.data.size();
            ASSERT_GE(sequence.data.size(), 16u) << what;
            // This is the table's bytes divided by 4 and rounded up: 22 bytes allow (22 - 13) / 4
            // = 2 entries. The check for 16 bytes comes first because the unsigned subtraction
            // would wrap below 13.
            ASSERT_LE(sequence.sectionTable.size(), (sequence.data.size() - 13) / 4) << what;
            // Section 2 has no table entries in the intact file: its markers are met again and
            // again up to the tick limit.
            for (const std::int32_t section : {0, 1, 2}) {
                SequencePlayer player;
                player.start(&sequence, 127, 127, section, 2);
                std::vector<SequenceEvent> events;
                for (int tick = 0; tick < 40 && player.playing; ++tick) {
                    events.clear();
                    player.tick(events);
                }
            }
        }
        // Sequences hold their own data, so entries that overlapped or ran past the end could push
        // the sum above the file's size.
        EXPECT_LE(total, copy.size()) << what;
        EXPECT_LE(song.blocks.size() * 128, copy.size()) << what;
    });
}

} // namespace
} // namespace duskward
