/*
 * Runs the launcher's file check on temporary game folders and compares its snapshots with what
 * was put there. A test adds table rows, writes or leaves out files, may write the info file that
 * names the edition, then lets the check run on its own thread and reads the snapshot. The third
 * argument of `row` is a bit set of editions (1 English, 2 Spanish, 3 both) and the fourth says
 * whether the file is written too. Runs share the cache in user data, so a second run in one test
 * sees the CRCs of the first.
 */
#include "launcher/file_check.h"

#include "launcher/crc_cache.h"
#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace duskward {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

const std::string kEnglishVoice = "english voice line";
const std::string kSpanishVoice = "spanish voice line, longer";

// A small copy with rows of both editions: "a.txt" and "levels/b.lvl" are the same in every
// edition, "Dialog/x.wav" differs between them, "movies/e.bik" exists in the Spanish copy only.
class EditionTest : public FileCheckTest {
protected:
    // The voice line and the movie are rows without files, so each test writes what its copy
    // should have. The totals follow from the bits: 3 rows apply to an English copy and 4 to a
    // Spanish one, while any other edition has 2 full rows and 2 paths to look for, also 4.
    void SetUp() override
    {
        FileCheckTest::SetUp();
        row("a.txt", "alpha");
        row("Dialog/x.wav", kEnglishVoice, 1, false);
        row("Dialog/x.wav", kSpanishVoice, 2, false);
        row("levels/b.lvl", "level bytes");
        row("movies/e.bik", "spanish movie", 2, false);
    }
};

// The movie's row has the Spanish bit only, so its absence isn't reported and the total stays at
// 3.
TEST_F(EditionTest, AnEnglishCopyWithItsInfoFileChecksEveryEnglishRowFully)
{
    infoFile(R"({"gameId": "4031998275", "languages": ["en-US"]})");
    game.write("Dialog/x.wav", kEnglishVoice);
    const FileCheckSnapshot s = runCheck();
    EXPECT_TRUE(s.done);
    EXPECT_TRUE(s.infoFileRead);
    EXPECT_EQ(s.edition, GameEdition::English);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.checked, 3);
    EXPECT_EQ(s.missing, Paths{});
    EXPECT_EQ(s.differ, Paths{});
    EXPECT_FALSE(s.noTable);
}

// Both rows with the Spanish bit are checked in full here, so the contents have to be right as
// well as the paths.
TEST_F(EditionTest, ASpanishCopyChecksTheSpanishVariants)
{
    infoFile(R"({"languages": ["es-ES"]})");
    game.write("Dialog/x.wav", kSpanishVoice);
    game.write("movies/e.bik", "spanish movie");
    const FileCheckSnapshot s = runCheck();
    EXPECT_EQ(s.edition, GameEdition::Spanish);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.checked, 4);
    EXPECT_EQ(s.missing, Paths{});
    EXPECT_EQ(s.differ, Paths{});
}

// The info file is only the quoted tag here, so the tag is looked for as text and no JSON around
// it is needed. The two voice lines are 18 and 26 bytes long, so the size alone tells them apart;
// the movie was not written and is missing.
TEST_F(EditionTest, TheEnglishVariantInASpanishCopyDiffers)
{
    infoFile(R"("es-ES")");
    game.write("Dialog/x.wav", kEnglishVoice);
    const FileCheckSnapshot s = runCheck();
    EXPECT_EQ(s.missing, Paths{"movies/e.bik"});
    EXPECT_EQ(s.differ, Paths{"Dialog/x.wav"});
}

// No row carries a French bit, so the right contents of the edition files are unknown and only
// their presence is tested: the voice line passes with any text, and its two rows count as one
// path.
TEST_F(EditionTest, AFrenchCopyOnlyLooksForTheEditionSpecificFiles)
{
    infoFile(R"("fr-FR")");
    game.write("Dialog/x.wav", "a French voice line of any contents");
    const FileCheckSnapshot s = runCheck();
    EXPECT_TRUE(s.infoFileRead);
    EXPECT_EQ(s.edition, GameEdition::French);
    // Two full rows, and the two edition paths once each.
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.checked, 4);
    EXPECT_EQ(s.missing, Paths{"movies/e.bik"});
    EXPECT_EQ(s.differ, Paths{});
}

// Only the exact size names an edition: 1007616 is English and one byte more is unknown. An
// unknown edition is treated like the French one, hence a total of 4.
TEST_F(EditionTest, WithoutTheInfoFileTheExecutablesSizeDecides)
{
    struct Case {
        std::size_t executableSize; // 0: no executable
        GameEdition edition;
        int total;
    };
    const Case cases[] = {
        {1036288, GameEdition::Spanish, 4},
        {1007616, GameEdition::English, 3},
        {1007617, GameEdition::Unknown, 4},
        {0, GameEdition::Unknown, 4},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Clears the executable of the case before; the form with an error code doesn't throw when
        // there is none.
        fs::remove(game.path() / "gloam4.exe", ec);
        if (c.executableSize != 0)
            game.write("gloam4.exe", std::string(c.executableSize, 'x'));
        const FileCheckSnapshot s = runCheck();
        EXPECT_FALSE(s.infoFileRead) << c.executableSize;
        EXPECT_EQ(s.edition, c.edition) << c.executableSize;
        EXPECT_EQ(s.total, c.total) << c.executableSize;
    }
}

// The three tags stand inside one longer string, so none of them has a quote on both sides and the
// text names no edition. Having read the file and having found an edition are separate results.
TEST_F(EditionTest, AnInfoFileWithoutATagLeavesTheEditionToTheExecutable)
{
    infoFile(R"({"languages": ["de-DE"], "note": "en-US es-ES fr-FR"})");
    game.write("gloam4.exe", std::string(1036288, 'x'));
    const FileCheckSnapshot s = runCheck();
    EXPECT_TRUE(s.infoFileRead);
    EXPECT_EQ(s.edition, GameEdition::Spanish);
}

// The order of the search decides, not the place in the text: with all three tags present English
// wins although it comes last. Both quotes and the exact letter case are needed.
TEST(ReadGameEdition, TakesTheFirstQuotedTagInTheOrderEnglishSpanishFrench)
{
    struct Case {
        const char* text;
        GameEdition edition;
    };
    const Case cases[] = {
        {R"("en-US")", GameEdition::English},
        {R"(["es-ES"])", GameEdition::Spanish},
        {R"({"language": "fr-FR"})", GameEdition::French},
        {R"("fr-FR", "es-ES", "en-US")", GameEdition::English},
        {R"("fr-FR","es-ES")", GameEdition::Spanish},
        {"en-US es-ES fr-FR", GameEdition::Unknown},
        {"'en-US'", GameEdition::Unknown},
        {R"("en-us")", GameEdition::Unknown},
        {R"("en-US )", GameEdition::Unknown},
        {"", GameEdition::Unknown},
    };
    for (const Case& c : cases) {
        kit::TempFolder folder;
        folder.write("goggame-4031998275.info", c.text);
        // Starts as a real edition, so that an expected Unknown has to be written by the call.
        GameEdition edition = GameEdition::French;
        EXPECT_TRUE(readGameEdition(pathToUtf8(folder.path()), edition)) << c.text;
        EXPECT_EQ(edition, c.edition) << c.text;
    }
}

TEST(ReadGameEdition, AnInfoFileThatCannotBeReadLeavesTheEditionAlone)
{
    kit::TempFolder folder;
    GameEdition edition = GameEdition::Spanish;
    EXPECT_FALSE(readGameEdition(pathToUtf8(folder.path()), edition));
    EXPECT_EQ(edition, GameEdition::Spanish);
    // A folder under the file's name exists but can't be read as a file, and this too must leave
    // the caller's value as it was.
    folder.makeFolder("goggame-4031998275.info");
    EXPECT_FALSE(readGameEdition(pathToUtf8(folder.path()), edition));
    EXPECT_EQ(edition, GameEdition::Spanish);
}

TEST(Crc32OfFile, HashesTheWholeFileInBlocks)
{
    kit::TempFolder folder;
    // Two blocks of 1048576 bytes and a rest of 12345, next to the case of exactly one block,
    // cover the ends of a read loop.
    std::string big(2 * 1048576 + 12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"check", "123456789"},
        {"empty", ""},
        {"block", std::string(1048576, 'z')},
        {"big", big},
    };
    for (const Case& c : cases) {
        // Starting at 1 shows that the empty file's results, both 0, are really written.
        std::uint32_t crc = 1;
        std::uint64_t bytes = 1;
        EXPECT_TRUE(crc32OfFile(pathToUtf8(folder.write(c.name, c.bytes)), crc, bytes)) << c.name;
        EXPECT_EQ(crc, crcOf(c.bytes)) << c.name;
        EXPECT_EQ(bytes, c.bytes.size()) << c.name;
    }
    std::uint32_t crc = 0;
    std::uint64_t bytes = 0;
    ASSERT_TRUE(crc32OfFile(pathToUtf8(folder.path() / "check"), crc, bytes));
    // The well-known check value of CRC-32 for these nine digits, which doesn't depend on the
    // helper `crcOf`.
    EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(Crc32OfFile, FailsForWhatCannotBeRead)
{
    kit::TempFolder folder;
    folder.makeFolder("sub");
    std::uint32_t crc = 0;
    std::uint64_t bytes = 0;
    EXPECT_FALSE(crc32OfFile(pathToUtf8(folder.path() / "missing"), crc, bytes));
    EXPECT_FALSE(crc32OfFile(pathToUtf8(folder.path() / "sub"), crc, bytes));
}

TEST_F(FileCheckTest, MissingAndDifferingFilesAreListedFullRowsFirstThenPresencePathsInByteOrder)
{
    // No info file and no executable: the edition is unknown and the edition rows are presence
    // paths.
    row("B/one", "one", 3, false);             // missing
    row("a/two", "two", 3);                    // right
    row("c/three", "three");                   // size differs
    game.write("c/three", "three!");
    row("d/four", "four");                     // same size, other contents
    game.write("d/four", "FOUR");
    row("e/five", "five", 3, false);           // a folder where a file should be
    game.makeFolder("e/five");
    row("y", "y1", 1, false);                  // missing presence path
    row("y", "y2", 2, false);
    row("Z", "z", 2, false);                   // present as a folder
    game.makeFolder("Z");
    row("X", "x", 1, false);                   // missing presence path
    row("w", "w", 1);                          // present, any contents
    game.write("w", "other contents entirely");

    const FileCheckSnapshot s = runCheck();
    EXPECT_EQ(s.edition, GameEdition::Unknown);
    // Five rows carry both bits and are checked in full; "y", "Z", "X" and "w" are the presence
    // paths, with the two rows of "y" counted once.
    EXPECT_EQ(s.total, 5 + 4);
    EXPECT_EQ(s.checked, 9);
    // Full rows keep the table's order. The paths are sorted by byte value, so "X" comes before
    // "y" although its row is later. A folder doesn't count as the file of a full row, but it is
    // enough for a path: "e/five" is missing and "Z" isn't.
    EXPECT_EQ(s.missing, (Paths{"B/one", "e/five", "X", "y"}));
    EXPECT_EQ(s.differ, (Paths{"c/three", "d/four"}));
}

TEST_F(FileCheckTest, ASecondRunOverUnchangedFilesReadsNoFile)
{
    row("a", "first file");
    row("b", "second file");
    row("c", "third file, which will be missing", 3, false);
    row("d", "fourth file");
    // Also 11 bytes, like "fourth file", so the size can't show the difference and the file has to
    // be hashed; the second run then finds it from the cached CRC.
    game.write("d", "4th file   ");

    const FileCheckSnapshot first = runCheck();
    EXPECT_TRUE(first.hashing);
    const FileCheckSnapshot second = runCheck();
    EXPECT_FALSE(second.hashing);
    EXPECT_EQ(second.missing, Paths{"c"});
    EXPECT_EQ(second.differ, Paths{"d"});
    EXPECT_EQ(second.missing, first.missing);
    EXPECT_EQ(second.differ, first.differ);
}

// A cache entry counts as valid while size and time of the file are the same, and then the stored
// CRC stands for the contents. Both texts have 8 bytes, so putting the time back hides the change
// and moving it by 5 seconds brings it out.
TEST_F(FileCheckTest, AMatchingCacheEntryHidesAChangeOfContents)
{
    row("a", "original");
    const fs::path file = game.path() / "a";
    // A time in whole seconds: the standard library of some systems (mingw-w64's) sets file
    // times to the second only.
    const fs::file_time_type time = std::chrono::floor<std::chrono::seconds>(fs::last_write_time(file));
    // Set before the first run, so that the cache holds this very time.
    fs::last_write_time(file, time);
    ASSERT_TRUE(runCheck().differ.empty());

    game.write("a", "ORIGINAL");
    fs::last_write_time(file, time);
    const FileCheckSnapshot hidden = runCheck();
    EXPECT_FALSE(hidden.hashing);
    EXPECT_EQ(hidden.differ, Paths{});

    fs::last_write_time(file, time + std::chrono::seconds(5));
    const FileCheckSnapshot seen = runCheck();
    EXPECT_TRUE(seen.hashing);
    EXPECT_EQ(seen.differ, Paths{"a"});
}

TEST_F(FileCheckTest, TheCacheFileHoldsEveryHashedFileSortedByteByByte)
{
    row("a.txt", "123456789");
    row("B.txt", "bee");
    row("short", "right size?");
    game.write("short", "no");
    runCheck();

    const std::string text = cacheText();
    const CrcCache cache = readCrcCache(gameFolder);
    ASSERT_EQ(cache.size(), 2u); // a file of the wrong size is never read
    EXPECT_EQ(formatCrcCache(gameFolder, cache), text);
    // Searching backwards from position 0 matches only at the start of the text. "B.txt" follows
    // the folder line at once because B sorts before a.
    EXPECT_EQ(text.rfind("folder=" + gameFolder + "\nB.txt|3|", 0), 0u) << text;
    EXPECT_NE(text.find("\na.txt|9|"), std::string::npos) << text;
    EXPECT_NE(text.find("|CBF43926\n"), std::string::npos) << text;
    EXPECT_EQ(cache.at("a.txt").crc32, 0xCBF43926u);
    EXPECT_EQ(cache.at("B.txt").size, 3u);
    EXPECT_NE(cache.at("B.txt").lastWriteTime, INT64_MIN);
}

TEST_F(FileCheckTest, LastWriteTimesAreWindowsFileTimes)
{
    row("a", "a");
    const fs::path file = game.path() / "a";
    // 2001-09-09 01:46:40 UTC: 1e9 seconds after 1970, 11644473600 seconds after 1601.
    fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000))));
    runCheck();
    // Windows counts in steps of 100 ns, 10000000 to the second, so the expected value is
    // 12644473600 x 10000000 = 126444736000000000.
    EXPECT_EQ(readCrcCache(gameFolder).at("a").lastWriteTime, (INT64_C(1000000000) + INT64_C(11644473600)) * 10000000);
}

TEST_F(FileCheckTest, EntriesOfRowsNoLongerCheckedStayInTheCache)
{
    row("a", "common");
    row("voice", "english", 1);
    row("voice", "spanish", 2, false);
    infoFile(R"("en-US")");
    runCheck();
    ASSERT_EQ(readCrcCache(gameFolder).count("voice"), 1u);

    // For a French copy "voice" is only looked for and not hashed, so its entry survives only if
    // the run writes back what it loaded besides what it checked.
    infoFile(R"("fr-FR")");
    const FileCheckSnapshot french = runCheck();
    EXPECT_EQ(french.total, 2);
    EXPECT_EQ(readCrcCache(gameFolder).count("voice"), 1u);
}

TEST_F(FileCheckTest, AnotherFoldersCacheIsIgnoredAndReplaced)
{
    row("a", "contents");
    runCheck();
    // Everything from the first line feed on, so that another first line can be put before it.
    const std::string entries = cacheText().substr(cacheText().find('\n'));
    std::string upper = gameFolder;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Entries that would match, under a first line that names another folder.
    const std::string firstLines[] = {"folder=" + gameFolder + "/", "folder=" + upper, "folder=" + gameFolder + "\r",
                                      "folder=/elsewhere", "folder=", "", "game=" + gameFolder};
    for (const std::string& first : firstLines) {
        // The added entry for "other" shows that the file is written anew: had the old entries
        // been taken over, it would still be in the text compared below.
        writeUserDataFile("fileCheck.cfg", first + entries + "other|1|2|00000003\n");
        EXPECT_TRUE(runCheck().hashing) << first;
        EXPECT_EQ(cacheText(), "folder=" + gameFolder + entries) << first;
    }
}

// Runs a check that is cancelled when it reaches `cancelRow`, as if the main thread had asked
// then, and stops it once the check thread has seen the cancel.
void cancelAtRow(const std::string& gameFolder, std::span<const GameFileEntry> table, int cancelRow)
{
    // `cancelRow` has to be a row the run reaches, or the wait below doesn't end. The hook is
    // called before a row is checked, so `cancelRow` rows are finished when it asks for the
    // cancel. Returning true ends the run, which also keeps set_value, allowed once per promise,
    // from being called again.
    std::promise<void> cancelled;
    setFileCheckRowHook([&cancelled, cancelRow](int row) {
        if (row != cancelRow)
            return false;
        cancelled.set_value();
        return true;
    });
    startFileCheck(gameFolder, table);
    // Waits for the hook before stopping; a stop sent at once could end the run at an earlier row.
    cancelled.get_future().wait();
    stopFileCheck();
    // The hook refers to the local promise, so it has to go before the function returns.
    setFileCheckRowHook({});
}

TEST_F(FileCheckTest, CancellingDuringTheFullRowsKeepsEveryCrcComputedSoFar)
{
    for (const char* name : {"r0", "r1", "r2", "r3"})
        row(name, std::string("contents of ") + name);
    // Rows 0 and 1 are finished when row 2 asks for the cancel. The run then counts as done, but
    // `checked` stays short of `total`, which tells it from a complete one.
    cancelAtRow(gameFolder, table, 2);
    const FileCheckSnapshot s = getFileCheckSnapshot();
    EXPECT_TRUE(s.done);
    EXPECT_EQ(s.checked, 2);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.missing, Paths{});
    EXPECT_EQ(s.differ, Paths{});
    EXPECT_EQ(s.edition, GameEdition::Unknown);
    const CrcCache cache = readCrcCache(gameFolder);
    ASSERT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.count("r0"), 1u);
    EXPECT_EQ(cache.count("r1"), 1u);
}

TEST_F(FileCheckTest, CancellingDuringThePresencePathsKeepsNoneOfThisRunsCrcs)
{
    row("full0", "zero");
    row("full1", "one");
    row("edition", "english", 1);
    row("other", "spanish", 2);
    // The first run leaves a cache of "full0" only.
    cancelAtRow(gameFolder, table, 1);
    const std::string before = cacheText();
    ASSERT_NE(before.find("\nfull0|"), std::string::npos);

    // Rows 0 and 1 are the full ones, so row 2 is the first presence path. "full1" has been hashed
    // by then, yet the cache text stays as the first run left it: a cancel in this stage drops the
    // new CRCs.
    cancelAtRow(gameFolder, table, 2);
    EXPECT_EQ(getFileCheckSnapshot().checked, 2);
    EXPECT_EQ(cacheText(), before);
}

TEST_F(FileCheckTest, ASnapshotDuringARunHasEmptyListsWhateverWasFound)
{
    row("gone0", "x", 3, false);
    row("gone1", "y", 3, false);
    row("here", "z");
    // Two promises hold the check thread still at row 2: it sets `reached` and then waits for
    // `released`. A shared future can be copied into the hook, which a plain future can't.
    std::promise<void> reached, release;
    std::shared_future<void> released = release.get_future().share();
    setFileCheckRowHook([&reached, released](int row) {
        if (row == 2) {
            reached.set_value();
            released.wait();
        }
        return false;
    });
    startFileCheck(gameFolder, table);
    reached.get_future().wait();
    const FileCheckSnapshot during = getFileCheckSnapshot();
    EXPECT_FALSE(during.done);
    EXPECT_EQ(during.checked, 2);
    EXPECT_EQ(during.total, 3);
    EXPECT_EQ(during.missing, Paths{});
    EXPECT_EQ(during.edition, GameEdition::Unknown);
    // Has to come before the wait for the end, or both threads would wait for each other.
    release.set_value();
    const FileCheckSnapshot after = waitForCheck();
    EXPECT_EQ(after.missing, (Paths{"gone0", "gone1"}));
    EXPECT_EQ(after.checked, 3);
}

TEST_F(FileCheckTest, AnEmptyTableChecksNothingAndNeverReadsAsAllFilesOk)
{
    // The snapshot is taken without waiting: with an empty table the run is done when the start
    // returns, and no cache is written.
    const FileCheckSnapshot s = [&] {
        startFileCheck(gameFolder, {});
        return getFileCheckSnapshot();
    }();
    EXPECT_TRUE(s.done);
    EXPECT_TRUE(s.noTable);
    EXPECT_EQ(s.total, 0);
    EXPECT_EQ(cacheText(), "");
    // A table again: the flag goes.
    row("a", "a");
    EXPECT_FALSE(runCheck().noTable);
}

TEST_F(FileCheckTest, TheBuiltInTableIsUsedByDefault)
{
    int count = -1;
    const GameFileEntry* rows = gameFileTable(count);
    ASSERT_GE(count, 0);
    startFileCheck(gameFolder);
    const FileCheckSnapshot s = waitForCheck();
    // The built-in table may have no rows, so the test holds for both cases and asks first that
    // the flag agrees with the count.
    EXPECT_EQ(s.noTable, count == 0);
    if (count > 0) {
        EXPECT_NE(rows, nullptr);
        EXPECT_GT(s.total, 0);
    }
}

#if defined(__linux__)
// Files whose size reads as 0 but whose contents cannot be read (or read as more than 0 bytes)
// stand for a file that fails while it is hashed.
TEST_F(FileCheckTest, AFileThatCannotBeReadWholeDiffersAndIsNotCached)
{
    // All three rows expect 0 bytes, so the size check passes and each file goes on to be hashed.
    // Only the really empty file gets a cache entry.
    row("empty", "");
    row("unreadable", "", 3, false);
    row("growing", "", 3, false);
    fs::create_symlink("/proc/self/mem", game.path() / "unreadable");
    fs::create_symlink("/proc/self/status", game.path() / "growing");
    const FileCheckSnapshot s = runCheck();
    EXPECT_EQ(s.missing, Paths{});
    EXPECT_EQ(s.differ, (Paths{"unreadable", "growing"}));
    const CrcCache cache = readCrcCache(gameFolder);
    EXPECT_EQ(cache.count("empty"), 1u);
    EXPECT_EQ(cache.count("unreadable"), 0u);
    EXPECT_EQ(cache.count("growing"), 0u);
    // And so the next run reads them again.
    EXPECT_TRUE(runCheck().hashing);
}
#endif

TEST_F(FileCheckTest, PathsWithNonAsciiFoldersWork)
{
    kit::TempFolder parent;
    // The u8 literal is UTF-8 whatever the system's narrow encoding is, and the path converts it
    // to the native form.
    const fs::path odd = parent.path() / fs::path(u8"Jeu \u00e9t\u00e9");
    fs::create_directories(odd / "levels");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // check starts.
    std::ofstream(odd / "a") << "abc";
    row("a", "abc", 3, false);
    startFileCheck(pathToUtf8(odd), table);
    const FileCheckSnapshot s = waitForCheck();
    EXPECT_EQ(s.missing, Paths{});
    EXPECT_EQ(s.differ, Paths{});
    EXPECT_EQ(cacheText().rfind("folder=" + pathToUtf8(odd) + "\n", 0), 0u);
}

} // namespace
} // namespace duskward

namespace duskward {
namespace {

// Two copies of one table: "good" matches it, "bad" misses one file and has another changed.
class ConcurrentFileCheck : public FileCheckTest {
protected:
    // 150 files of 32768 bytes make about 4.9 million bytes per copy, which gives a run some
    // length, so that the tests can meet it midway.
    void SetUp() override
    {
        FileCheckTest::SetUp();
        for (int i = 0; i < 150; ++i) {
            const std::string name = "levels/file" + std::to_string(1000 + i) + ".dat";
            const std::string contents(32768, static_cast<char>('a' + i % 26));
            row(name, contents);
            bad.write(name, contents);
        }
        std::error_code ec;
        fs::remove(bad.path() / "levels/file1010.dat", ec);
        // The size stays 32768, so this change shows only in the CRC.
        bad.write("levels/file1100.dat", std::string(32768, '?'));
    }

    void expectBadResult(const FileCheckSnapshot& s)
    {
        EXPECT_TRUE(s.done);
        EXPECT_EQ(s.checked, 150);
        EXPECT_EQ(s.total, 150);
        EXPECT_EQ(s.missing, Paths{"levels/file1010.dat"});
        EXPECT_EQ(s.differ, Paths{"levels/file1100.dat"});
    }

    // Declared before `badFolder`, which is initialised from it.
    kit::TempGameFolder bad;
    std::string badFolder = pathToUtf8(bad.path());
};

TEST_F(ConcurrentFileCheck, RestartingWhileRunningFinishesOnlyTheLastRun)
{
    for (int i = 0; i < 25; ++i) {
        // A start replaces the run still going, and the folder changes each time, so anything left
        // over from an older run would show in the final lists.
        startFileCheck(i % 2 == 0 ? gameFolder : badFolder, table);
        const FileCheckSnapshot s = getFileCheckSnapshot();
        // The run may have ended already, and then filled lists are right.
        if (!s.done) {
            EXPECT_TRUE(s.missing.empty() && s.differ.empty());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 4)));
    }
    startFileCheck(badFolder, table);
    expectBadResult(waitForCheck());
    EXPECT_EQ(cacheText().rfind("folder=" + badFolder + "\n", 0), 0u);
}

TEST_F(ConcurrentFileCheck, SnapshotsDuringARunShowSteadyProgressAndNoLists)
{
    startFileCheck(badFolder, table);
    int previous = 0;
    int polls = 0;
    for (;;) {
        const FileCheckSnapshot s = getFileCheckSnapshot();
        ++polls;
        EXPECT_GE(s.checked, previous);
        EXPECT_LE(s.checked, 150);
        // Early in a run the total may still be 0, so that is accepted too.
        if (s.total != 0) {
            EXPECT_EQ(s.total, 150);
        }
        previous = s.checked;
        if (s.done) {
            expectBadResult(s);
            break;
        }
        EXPECT_TRUE(s.missing.empty());
        EXPECT_TRUE(s.differ.empty());
        EXPECT_EQ(s.edition, GameEdition::Unknown);
    }
    EXPECT_GT(polls, 0);
}

TEST_F(ConcurrentFileCheck, StoppingAtAnyMomentLeavesNoListsOrTheWholeResult)
{
    for (int i = 0; i < 30; ++i) {
        startFileCheck(badFolder, table);
        // From 0 to 1800 microseconds, so that the stops can fall at different stages of a run.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * (i % 7)));
        stopFileCheck();
        const FileCheckSnapshot s = getFileCheckSnapshot();
        EXPECT_TRUE(s.done);
        // Two empty lists stand for a cancelled run with any progress. As soon as one list has an
        // entry the complete result is asked for, so a half result fails.
        if (s.missing.empty() && s.differ.empty()) {
            EXPECT_LE(s.checked, 150);
        } else {
            expectBadResult(s);
        }
        // The cache always stays readable and belongs to this folder.
        const std::string text = cacheText();
        // A run stopped early may leave no cache at all.
        if (!text.empty()) {
            EXPECT_EQ(text.rfind("folder=" + badFolder + "\n", 0), 0u);
        }
    }
}

TEST_F(ConcurrentFileCheck, ASecondRunAfterAnyCancelGivesTheSameResult)
{
    for (int i = 0; i < 10; ++i) {
        startFileCheck(badFolder, table);
        std::this_thread::sleep_for(std::chrono::microseconds(500 * i));
        // Cuts off the first run after 0 to 4500 microseconds; whatever CRCs that run saved must
        // not change the outcome.
        startFileCheck(badFolder, table);
        expectBadResult(waitForCheck());
    }
    // Everything readable was hashed once and is now known.
    startFileCheck(badFolder, table);
    EXPECT_FALSE(waitForCheck().hashing);
}

} // namespace
} // namespace duskward
