/*
 * Checks the reading of the install journal and of archive listings. The journal tests give
 * readInstallJournal() a whole journal, every prefix of it and malformed ones: a tail cut short is
 * forgiven, a finished bad record is not. The listing tests pair a plain and a verbose listing of
 * one archive into entries, then check which entry names may be unpacked. The prefix test relies
 * on wholeJournal being journalRecords joined in order, since it works out from the record sizes
 * how much must have been read.
 */
#include "launcher/updater_private.h"

#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace duskward {
namespace {

// B names the backup folder, E names a file with 1 if it existed before and 0 if not, and A says
// that file was moved aside. The number before a name is its length in bytes, which lets a name
// contain a line break: "name with\nline" is 9 + 1 + 4 = 14.
const std::vector<std::string> journalRecords = {
    "B 10 Update/old\n",
    "E 1 12 Launcher.exe\n",
    "A 12 Launcher.exe\n",
    "E 0 8 bgfx.dll\n",
    "E 1 14 name with\nline\n",
    "A 14 name with\nline\n",
};

std::string join(const std::vector<std::string>& records)
{
    std::string text;
    for (const std::string& r : records)
        text += r;
    return text;
}

// Must stay below journalRecords: globals in one source file are initialized in order of
// definition, and join() needs the filled vector.
const std::string wholeJournal = join(journalRecords);

TEST(InstallJournal, ReadsEveryRecord)
{
    kit::TempFolder folder;
    InstallJournal journal;
    ASSERT_TRUE(readInstallJournal(folder.write("install.journal", wholeJournal), journal));
    EXPECT_EQ(journal.backupFolder, "Update/old");
    ASSERT_EQ(journal.files.size(), 3u);
    EXPECT_EQ(journal.files[0].name, "Launcher.exe");
    EXPECT_TRUE(journal.files[0].existed);
    EXPECT_TRUE(journal.files[0].movedAside);
    // Files keep the order of their E records. bgfx.dll did not exist before, so there was nothing
    // to move and no A record follows it.
    EXPECT_EQ(journal.files[1].name, "bgfx.dll");
    EXPECT_FALSE(journal.files[1].existed);
    EXPECT_FALSE(journal.files[1].movedAside);
    EXPECT_EQ(journal.files[2].name, "name with\nline");
    EXPECT_TRUE(journal.files[2].movedAside);
}

// A crash can end the journal anywhere: every record that was written whole counts, the one cut
// short does not.
TEST(InstallJournal, AJournalCutShortKeepsItsWholeRecords)
{
    // After each whole record: the files named so far, each with whether it was moved aside.
    const std::vector<std::vector<bool>> states = {
        {}, {false}, {true}, {true, false}, {true, false, false}, {true, false, true},
    };
    ASSERT_EQ(states.size(), journalRecords.size());
    kit::TempFolder folder;
    // Both ends are included, so the empty journal and the complete one are tested along with each
    // cut between them.
    for (std::size_t length = 0; length <= wholeJournal.size(); ++length) {
        std::size_t wholeRecords = 0;
        // Counts the records that end within length. The first two take 16 and 20 bytes, so a cut
        // at 35 leaves one whole record and no files, while a cut at 36 leaves two and the first
        // file.
        for (std::size_t end = 0; wholeRecords < journalRecords.size(); ++wholeRecords) {
            end += journalRecords[wholeRecords].size();
            if (end > length)
                break;
        }
        InstallJournal journal;
        const bool read = readInstallJournal(folder.write("j", wholeJournal.substr(0, length)), journal);
        if (wholeRecords == 0) {
            EXPECT_FALSE(read) << length; // not even the backup folder is known
            continue;
        }
        ASSERT_TRUE(read) << length;
        const std::vector<bool>& expected = states[wholeRecords - 1];
        ASSERT_EQ(journal.files.size(), expected.size()) << length;
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(journal.files[i].movedAside, expected[i]) << length << " file " << i;
    }
}

TEST(InstallJournal, RefusesAnythingButWellFormedRecords)
{
    // Each text ends in a line break, so none can pass as a record cut short, and one bad record
    // refuses the whole journal. In "E 1 1 ab" the length 1 covers only the a, and the b stands
    // where the line break must be.
    const char* cases[] = {
        "E 1 1 a\n",                       // no backup folder first
        "B 3 old\nB 3 old\n",              // two backup folders
        "B 0 \n",                          // an empty backup folder
        "B 3 old\nE 1 3 a/b\n",            // a path, not a file name
        "B 3 old\nE 1 3 a\\b\n",
        "B 3 old\nE 1 2 ..\n",
        "B 3 old\nE 1 1 .\n",
        "B 3 old\nE 1 2 C:\n",
        "B 3 old\nE 1 0 \n",
        "B 3 old\nA 1 a\n",                // moved aside before being named
        "B 3 old\nE 0 1 a\nA 1 a\n",       // moved aside though there was nothing to move
        "B 3 old\nE 1 1 a\nA 1 b\n",       // moved aside: another file
        "B 3 old\nE 1 1 a\nA 1 a\nA 1 a\n",
        "B 3 old\nE 1 1 a\nE 1 1 a\n",     // the same file twice
        "B 3 old\nX 1 a\n",
        "B 3 old\nE 2 1 a\n",
        "B 3 old\nE 1 1 ab\n",             // longer than its length
        "B 3 old\nE 1 1234567890 a\n",     // a length of more than nine digits
        "B 3 old\nE 1 x a\n",
        "B 3 old\nE1 1 a\n",
        "\n",
    };
    kit::TempFolder folder;
    for (const char* text : cases) {
        InstallJournal journal;
        EXPECT_FALSE(readInstallJournal(folder.write("j", text), journal)) << text;
    }
    InstallJournal journal;
    // A missing journal gives false as well, just like an empty one.
    EXPECT_FALSE(readInstallJournal(folder.path() / "missing", journal));
}

// One archive listed twice, by names alone and with details. The expected entries count only when
// parses is true.
struct ListingCase {
    const char* what;
    std::string names;
    std::string verbose;
    bool parses;
    std::vector<std::pair<std::string, char>> entries;
};

TEST(ArchiveListing, PairsNamesWithTypesAndUndoesTarsEscapes)
{
    // The type is the first character of the verbose line, and that line must also carry the name
    // from the other listing, so swapped lines are refused. Octal escapes stand for single bytes:
    // \303\274 becomes C3 BC, while \777 would be 511, more than a byte holds.
    const ListingCase cases[] = {
        {"files and folders",
         "Launcher.exe\nsub/\nsub/a b.txt\n",
         "-rw-r--r--  0 0 0 1 Jan  1  2024 Launcher.exe\n"
         "drwxr-xr-x  0 0 0 0 Jan  1  2024 sub/\n"
         "-rw-r--r--  0 0 0 1 Jan  1  2024 sub/a b.txt\n",
         true,
         {{"Launcher.exe", '-'}, {"sub/", 'd'}, {"sub/a b.txt", '-'}}},
        {"a link", "x\n", "lrwxrwxrwx  0 0 0 0 Jan  1  2024 x -> /etc/passwd\n", true, {{"x", 'l'}}},
        {"escaped backslashes", "a\\\\..\\\\b\n", "-rw-r--r--  0 0 0 1 Jan  1  2024 a\\\\..\\\\b\n", true,
         {{"a\\..\\b", '-'}}},
        {"escaped control characters and octal bytes", "n\\nl\\t\\303\\274\n",
         "-rw-r--r--  0 0 0 1 Jan  1  2024 n\\nl\\t\\303\\274\n", true, {{"n\nl\t\xc3\xbc", '-'}}},
        {"Windows line ends", "a\r\nb\r\n", "-rw 1 a\r\n-rw 1 b\r\n", true, {{"a", '-'}, {"b", '-'}}},
        {"no final line end", "a", "-rw 1 a", true, {{"a", '-'}}},
        {"an empty archive", "", "", true, {}},
        {"more names than types", "a\nb\n", "-rw 1 a\n", false, {}},
        {"more types than names", "a\n", "-rw 1 a\n-rw 1 b\n", false, {}},
        {"lines of different entries", "a\nb\n", "-rw 1 b\n-rw 1 a\n", false, {}},
        {"an unknown escape", "a\\qb\n", "-rw 1 a\\qb\n", false, {}},
        {"a cut octal escape", "a\\30\n", "-rw 1 a\\30\n", false, {}},
        {"an octal escape beyond a byte", "a\\777\n", "-rw 1 a\\777\n", false, {}},
        {"a trailing backslash", "a\\\n", "-rw 1 a\\\n", false, {}},
        {"an empty verbose line", "a\n\n", "-rw 1 a\n\n", false, {}},
    };
    for (const ListingCase& c : cases) {
        std::vector<ArchiveEntry> entries;
        // Both listings must parse as expected before the entries are looked at; for a refused
        // listing their content is left open.
        ASSERT_EQ(parseArchiveListing(c.names, c.verbose, entries), c.parses) << c.what;
        if (!c.parses)
            continue;
        ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.entries[i].first) << c.what;
            EXPECT_EQ(entries[i].type, c.entries[i].second) << c.what;
        }
    }
}

TEST(ArchiveListing, EntryNamesMayNotLeaveTheUnpackFolder)
{
    // Both slashes separate parts of a name, whatever the platform. A part that is exactly ".." is
    // refused even where the path would stay inside, as in a/../b, while "..x" and "x.." are
    // ordinary names. A leading slash of either kind or a colon is refused too.
    const std::pair<const char*, bool> cases[] = {
        {"Launcher.exe", true},  {"dir/file", true},       {"dir/", true},         {"./x", true},
        {"a/./b", true},         {"..x", true},            {"x..", true},          {"a/..b/c", true},
        {"n\nl", true},          {"dir\\file", true},
        {"", false},             {"..", false},            {"../x", false},        {"a/../b", false},
        {"a/..", false},         {"a/../../x", false},     {"/abs", false},        {"//server/share", false},
        {"\\abs", false},        {"\\\\server\\share", false}, {"C:x", false},     {"c:/x", false},
        {"file:stream", false},  {"a\\..\\b", false},      {"a\\..", false},       {"..\\x", false},
        {"a/..\\..\\x", false},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(isSafeEntryName(name), safe) << name;
    // The explicit length of 7 keeps what follows the zero byte. Built from the bare literal, the
    // string would end after "a" and the ".." would never be tested.
    EXPECT_FALSE(isSafeEntryName(std::string("a\0/../b", 7)));
}

} // namespace
} // namespace duskward
