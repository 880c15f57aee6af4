/*
 * Checks where the program looks for its own files and for the game, using real folders on disk.
 * The program folder override is shared state from which the UserData functions derive their
 * paths, so the fixture points it into a temporary folder and clears it afterwards. Writes go
 * through a temporary file beside the target, and the tests put obstacles at both names to see
 * what survives. The order of the store's registry keys is tested with a map in place of the
 * registry, and on Windows the reader is also run against real keys.
 */
#include "common/paths.h"

#include "common/files.h"
#include "common/store_path.h"

#include "kit/temp_folder.h"
#include "kit/wine.h"

#include <SDL3/SDL_filesystem.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace duskward {
namespace {

// Every test runs with the program folder moved into a temporary folder of its own.
class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The closing slash is part of the value: userDataPath and the expected paths in the tests
        // append names directly to it.
        program = pathToUtf8(folder.path()) + "/";
        setProgramFolderOverride(program);
    }
    // An empty override brings back the platform's base path. Without this, later tests would
    // still be using this test's folder.
    void TearDown() override { setProgramFolderOverride(""); }

    std::string userDataPath(const std::string& name) const { return program + "UserData/" + name; }
    // Goes around readUserDataFile, so that a write is checked without relying on the matching
    // reader. The marker text keeps an unreadable file apart from an empty one.
    std::string readBack(const std::string& name) const
    {
        std::vector<std::uint8_t> bytes;
        if (!readFileBytes(userDataPath(name), bytes))
            return "<unreadable>";
        return std::string(bytes.begin(), bytes.end());
    }

    kit::TempFolder folder;
    std::string program;
};

// ---- program folder and UserData ------------------------------------------------------------

TEST(ProgramFolder, IsThePlatformsBasePathUnlessOverridden)
{
    const char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(getProgramFolder(), std::string(base));
#ifdef _WIN32
    EXPECT_EQ(getProgramFolder().back(), '\\');
#else
    EXPECT_EQ(getProgramFolder().back(), '/');
#endif

    // A slash is added only when the override lacks one, so both spellings give the same folder
    // and callers can append a name directly.
    setProgramFolderOverride("/some/where");
    EXPECT_EQ(getProgramFolder(), "/some/where/");
    setProgramFolderOverride("/some/where/");
    EXPECT_EQ(getProgramFolder(), "/some/where/");
    setProgramFolderOverride("");
    EXPECT_EQ(getProgramFolder(), std::string(base));
}

TEST_F(UserDataTest, UserDataFolderIsCreatedBesideTheProgram)
{
    const std::string userData = getUserDataFolder();
    EXPECT_EQ(userData, program + "UserData/");
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(userData)));

    // Removed while running: the next call makes it again.
    std::filesystem::remove_all(utf8Path(userData));
    EXPECT_EQ(getUserDataFolder(), userData);
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(userData)));
}

TEST_F(UserDataTest, MissingParentsOfUserDataAreCreated)
{
    // None of a, b and c exists yet, and the override has no closing slash, so both the creation
    // of parents and the joining of the path are covered.
    const std::string deep = program + "a/b/c";
    setProgramFolderOverride(deep);
    EXPECT_EQ(getUserDataFolder(), deep + "/UserData/");
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(deep + "/UserData")));
}

TEST_F(UserDataTest, DefaultGameFolderHasASlashBeforeGameAndNoneAfter)
{
    // Only the text of the path is checked; the test makes no Game folder.
    EXPECT_EQ(getDefaultGameFolder(), program + "UserData/Game");
}

TEST_F(UserDataTest, AFileInThePlaceOfUserDataMakesEverythingUnavailable)
{
    // The name is taken by a file, so the folder cannot be made. The failure comes back as empty
    // strings and false, and the file in the way must keep its content.
    folder.write("UserData", std::string_view("not a folder"));
    EXPECT_EQ(getUserDataFolder(), "");
    EXPECT_EQ(getDefaultGameFolder(), "");
    EXPECT_EQ(readUserDataFile("settings.ini"), "");
    EXPECT_FALSE(writeUserDataFile("settings.ini", "x=1\n"));
    EXPECT_EQ(kit::readWholeFile(folder.path() / "UserData"), (std::vector<std::uint8_t>{
                                                                 'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}));
}

TEST_F(UserDataTest, NonAsciiProgramFolderWorks)
{
    // The name mixes spaces with UTF-8 characters of two and three bytes, which would be damaged
    // by a conversion through a narrow system code page.
    const std::string odd = program + "Programme \xC3\xA9t\xC3\xA9 \xE2\x80\x93 x";
    setProgramFolderOverride(odd);
    EXPECT_EQ(getUserDataFolder(), odd + "/UserData/");
    ASSERT_TRUE(writeUserDataFile("settings.ini", "a=1\n"));
    EXPECT_EQ(readUserDataFile("settings.ini"), "a=1\n");
}

// ---- readUserDataFile / writeUserDataFile ---------------------------------------------------

TEST_F(UserDataTest, ReadingMissingOrEmptyFilesGivesEmptyText)
{
    // A missing file, an empty file and a folder all read as empty text, so a caller cannot tell
    // them apart by the result.
    EXPECT_EQ(readUserDataFile("missing.ini"), "");
    folder.write("UserData/empty.ini", std::string_view(""));
    EXPECT_EQ(readUserDataFile("empty.ini"), "");
    folder.makeFolder("UserData/afolder");
    EXPECT_EQ(readUserDataFile("afolder"), "");
}

TEST_F(UserDataTest, ReadingGivesEveryByteAsItIs)
{
    // The length is given because the text holds a zero: 16 bytes up to the last carriage return,
    // the zero, six letters and one 0xFF make 24. Without it the string would end after 16 bytes.
    const std::string text("line\r\nnext\nlast\r\0binary\xFF", 24);
    folder.write("UserData/raw.bin", text);
    EXPECT_EQ(readUserDataFile("raw.bin"), text);
}

TEST_F(UserDataTest, WritingReplacesTheWholeFileAndKeepsLineEnds)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // The order matters, since the cases write the same file in turn. The first leaves 5001 bytes,
    // so the four bytes of the second would be followed by old ones if the file were not replaced
    // whole.
    const Case cases[] = {
        {"long first", std::string(5000, 'x') + "\n"},
        {"shorter replaces longer", "a=1\n"},
        {"crlf kept", "a=1\r\nb=2\r\n"},
        {"lone cr kept", "a\rb\r"},
        {"zero bytes kept", std::string("a\0b\n", 4)},
        {"empty", ""},
        {"no final line end", "game=C:\\Games\\Gloamfen"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeUserDataFile("settings.ini", c.text)) << c.what;
        // The raw bytes are compared as well as the program's own reading: a line end translated
        // on writing and translated back on reading would pass the second check alone.
        EXPECT_EQ(readBack("settings.ini"), c.text) << c.what;
        EXPECT_EQ(readUserDataFile("settings.ini"), c.text) << c.what;
    }
    // Nothing is left beside the file.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(utf8Path(program + "UserData")))
        names.push_back(pathToUtf8(e.path().filename()));
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});
}

TEST_F(UserDataTest, WritingIntoASubfolderThatExists)
{
    // UserData is made on demand, but a subfolder in the name is not: the caller must create it
    // first, as the failing write into NoSuchFolder shows.
    folder.makeFolder("UserData/Saves");
    ASSERT_TRUE(writeUserDataFile("Saves/slot1.sav", "save"));
    EXPECT_EQ(readBack("Saves/slot1.sav"), "save");
    EXPECT_FALSE(writeUserDataFile("NoSuchFolder/slot1.sav", "save"));
}

TEST_F(UserDataTest, AFailedWriteLeavesTheOldFileIntact)
{
    const std::string old = "the old save\r\nwith two lines\n";
    ASSERT_TRUE(writeUserDataFile("slot1.sav", old));

    // A folder where the temporary file would go.
    folder.makeFolder("UserData/slot1.sav.tmp");
    EXPECT_FALSE(writeUserDataFile("slot1.sav", "new"));
    EXPECT_EQ(readBack("slot1.sav"), old);
    // Cleaning up after the failed write must not remove a folder that was there before it.
    EXPECT_TRUE(std::filesystem::is_directory(utf8Path(userDataPath("slot1.sav.tmp"))));
    std::filesystem::remove(utf8Path(userDataPath("slot1.sav.tmp")));

    // The file itself replaced by a non-empty folder: the rename fails and no temporary remains.
    folder.write("UserData/taken/inside", std::string_view("keep"));
    EXPECT_FALSE(writeUserDataFile("taken", "new"));
    // The folder at the target name is neither emptied nor replaced, so a failed rename costs the
    // user nothing.
    EXPECT_EQ(readBack("taken/inside"), "keep");
    EXPECT_FALSE(std::filesystem::exists(utf8Path(userDataPath("taken.tmp"))));

    // After the obstacle is gone, writing works again.
    EXPECT_TRUE(writeUserDataFile("slot1.sav", "new"));
    EXPECT_EQ(readBack("slot1.sav"), "new");
}

TEST_F(UserDataTest, AStaleTemporaryFileIsOverwritten)
{
    // The leftover is far longer than the 12 bytes written next, so a temporary opened without
    // being cut to zero length would leave a tail of old bytes in the result.
    folder.write("UserData/launcher.ini.tmp", std::string(10000, 'z'));
    ASSERT_TRUE(writeUserDataFile("launcher.ini", "language=en\n"));
    EXPECT_EQ(readBack("launcher.ini"), "language=en\n");
    EXPECT_FALSE(std::filesystem::exists(utf8Path(userDataPath("launcher.ini.tmp"))));
}

// ---- isGameFolder ---------------------------------------------------------------------------

TEST(IsGameFolder, OnlyAFolderHoldingALevelsFolderCounts)
{
    kit::TempFolder root;
    root.makeFolder("game/levels");
    root.makeFolder("full/levels/1");
    // Here levels is a plain file, so the name alone is not enough to pass.
    root.write("file/levels", std::string_view("a file"));
    root.makeFolder("none/other");
    root.makeFolder("upper/LEVELS");
    root.makeFolder("nested/x/levels");
    root.makeFolder("jeu \xC3\xA9t\xC3\xA9/levels");
    const std::string base = pathToUtf8(root.path()) + "/";
    struct Case {
        std::string path;
        bool game;
    };
    // Only a direct child counts: nested has its levels folder one step too deep, and game/levels
    // is the levels folder itself, with none inside it. An empty path is refused too.
    const Case cases[] = {
        {"", false},
        {base + "game", true},
        {base + "game/", true},
        {base + "full", true},
        {base + "file", false},
        {base + "none", false},
        {base + "nested", false},
        {base + "missing", false},
        {base + "game/levels", false},
        {base + "jeu \xC3\xA9t\xC3\xA9", true},
#ifndef _WIN32
        {base + "upper", true}, // the letter case of "levels" does not matter, as on Windows
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(isGameFolder(c.path), c.game) << c.path;

    kit::TempGameFolder game;
    EXPECT_TRUE(isGameFolder(pathToUtf8(game.path())));
}

#ifndef _WIN32
TEST(IsGameFolder, LinksAreFollowed)
{
    kit::TempFolder root;
    root.makeFolder("real/levels");
    root.makeFolder("linked");
    root.makeFolder("dangling");
    std::filesystem::create_directory_symlink(root.path() / "real/levels", root.path() / "linked/levels");
    // The target is never created. Making the link still succeeds, but following it leads to
    // nothing, so the folder does not count.
    std::filesystem::create_directory_symlink(root.path() / "gone", root.path() / "dangling/levels");
    // Here the game folder itself is the link, while in linked only its levels folder is one.
    std::filesystem::create_directory_symlink(root.path() / "real", root.path() / "whole");
    const std::string base = pathToUtf8(root.path()) + "/";
    EXPECT_TRUE(isGameFolder(base + "linked"));
    EXPECT_FALSE(isGameFolder(base + "dangling"));
    EXPECT_TRUE(isGameFolder(base + "whole"));
}
#endif

// ---- the store's registry value -------------------------------------------------------------

TEST(StoreInstallPath, KeysAreTriedThirtyTwoBitViewFirst)
{
    EXPECT_EQ(storeKeyPath(true), std::string("SOFTWARE\\WOW6432Node\\") + kStoreRegistryKey + "\\Games\\4031998275");
    EXPECT_EQ(storeKeyPath(false), std::string("SOFTWARE\\") + kStoreRegistryKey + "\\Games\\4031998275");

    using Registry = std::map<std::string, std::string>;
    const std::string wow = storeKeyPath(true);
    const std::string plain = storeKeyPath(false);
    struct Case {
        const char* what;
        Registry registry;
        std::string expected;
        // The keys looked up, in order. They show that the search stops at the first key with a
        // value, and not just that the right value wins.
        std::vector<std::string> asked;
    };
    // In the case with a zero, the length 12 covers seven characters of path, the zero and four
    // characters of junk; only the first seven may come back.
    const Case cases[] = {
        {"only the plain key", {{plain, "D:\\Plain"}}, "D:\\Plain", {wow, plain}},
        {"both keys: the 32-bit view wins", {{wow, "C:\\Wow"}, {plain, "D:\\Plain"}}, "C:\\Wow", {wow}},
        {"only the 32-bit view", {{wow, "C:\\Wow"}}, "C:\\Wow", {wow}},
        {"neither", {}, "", {wow, plain}},
        {"cut at the first zero", {{wow, std::string("C:\\Game\0junk", 12)}}, "C:\\Game", {wow}},
        {"an empty value is still a value", {{wow, ""}, {plain, "D:\\Plain"}}, "", {wow}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        // The lookup answers nullopt for an absent key, which sends the search on to the next one.
        // An empty string is a value and ends the search, so the two must not be merged. The key
        // is noted before the lookup so that misses are recorded as well.
        const std::string got = firstStoreInstallPath([&](const std::string& key) -> std::optional<std::string> {
            asked.push_back(key);
            const auto it = c.registry.find(key);
            if (it == c.registry.end())
                return std::nullopt;
            return it->second;
        });
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

#ifndef _WIN32
TEST(StoreInstallPath, IsEmptyWithoutARegistry)
{
    EXPECT_EQ(readStoreInstallPath(), "");
}
#else
// The store's installer is a 32-bit program: what it writes under SOFTWARE lands in the 32-bit
// view (WOW6432Node for a 64-bit program such as this one). The test writes the game's key into
// both views itself and takes it out again, so it runs only in Wine's registry, never in that of
// a computer where the game may be installed.
class StoreRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kit::runningUnderWine())
            GTEST_SKIP() << "writes the store's key for the game: only in Wine's registry";
        clear();
    }
    void TearDown() override { clear(); }

    // WOW6432Node is left out, unlike in storeKeyPath(true), because the view flag given when the
    // key is opened selects the node.
    static std::wstring gamesKey() { return utf8ToWide(std::string("SOFTWARE\\") + kStoreRegistryKey + "\\Games"); }
    static std::wstring subKey() { return gamesKey() + L"\\" + utf8ToWide(kStoreGameId); }

    static void clear()
    {
        // The two views keep separate copies of the key, so both have to be visited. A view in
        // which the Games key cannot be opened is passed by.
        for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, gamesKey().c_str(), 0, KEY_ALL_ACCESS | view, &key) == ERROR_SUCCESS) {
                RegDeleteTreeW(key, utf8ToWide(kStoreGameId).c_str());
                RegCloseKey(key);
            }
        }
    }

    // Writes the value "path" into the view, of the type, with the bytes (a wide text with its
    // closing zero unless told otherwise).
    static void write(REGSAM view, DWORD type, const void* bytes, DWORD size)
    {
        HKEY key = nullptr;
        // Creates missing parent keys along the way and opens the key if it exists, so a second
        // write within one test replaces the value, its type included.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey().c_str(), 0, nullptr, 0, KEY_WRITE | view, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, L"path", 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void writeText(REGSAM view, const std::wstring& text)
    {
        // The registry counts bytes, not characters: 511 characters and the closing zero make 512
        // * 2 = 1024 bytes.
        write(view, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

TEST_F(StoreRegistry, NeitherViewHoldsTheGame)
{
    EXPECT_EQ(readStoreInstallPath(), "");
}

TEST_F(StoreRegistry, TheSixtyFourBitViewAloneIsReadAsUtf8)
{
    // With nothing in the 32-bit view, the search falls through to this one. The last character is
    // a single wide unit here and must come back as two UTF-8 bytes.
    writeText(KEY_WOW64_64KEY, L"D:\\Jeux\\Jeu d'essai \u00F1");
    EXPECT_EQ(readStoreInstallPath(), "D:\\Jeux\\Jeu d'essai \xC3\xB1");
}

TEST_F(StoreRegistry, TheThirtyTwoBitViewWinsOverTheOther)
{
    writeText(KEY_WOW64_32KEY, L"C:\\GOG Games\\Gloamfen");
    writeText(KEY_WOW64_64KEY, L"D:\\Other");
    EXPECT_EQ(readStoreInstallPath(), "C:\\GOG Games\\Gloamfen");
}

TEST_F(StoreRegistry, AValueOfAnotherTypeOrTooLongIsPassedOver)
{
    // A number under the right name counts as no value, so the other view is asked, whereas an
    // empty text would have ended the search.
    const DWORD number = 7;
    write(KEY_WOW64_32KEY, REG_DWORD, &number, sizeof(number));
    writeText(KEY_WOW64_64KEY, L"D:\\Plain");
    EXPECT_EQ(readStoreInstallPath(), "D:\\Plain");

    // 1024 bytes hold 511 characters and the closing zero; 600 do not fit.
    writeText(KEY_WOW64_32KEY, std::wstring(600, L'x'));
    EXPECT_EQ(readStoreInstallPath(), "D:\\Plain");
    // Exactly at the limit: this fits, so the 32-bit view wins again over the plain path that is
    // still in the other view.
    writeText(KEY_WOW64_32KEY, std::wstring(511, L'y'));
    EXPECT_EQ(readStoreInstallPath(), std::string(511, 'y'));
}

TEST_F(StoreRegistry, TheTextEndsAtItsFirstZero)
{
    const wchar_t text[] = L"C:\\Game\0junk";
    // sizeof covers the whole array, 13 wide characters or 26 bytes, so the junk behind the inner
    // zero really reaches the registry.
    write(KEY_WOW64_32KEY, REG_SZ, text, sizeof(text));
    EXPECT_EQ(readStoreInstallPath(), "C:\\Game");
}
#endif

} // namespace
} // namespace duskward
