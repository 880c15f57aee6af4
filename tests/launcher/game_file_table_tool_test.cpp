// tools/game_file_table, run as the build and its maintainers run it.
#include "launcher_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace duskward {
namespace {

// The tool's exit code, its error messages dropped.
int runTool(const std::string& arguments)
{
#ifdef _WIN32
    // Started directly: cmd.exe would take the quotes of the command line as its own.
    std::wstring line = utf8ToWide(std::string("\"") + DUSKWARD_GAME_FILE_TABLE_TOOL + "\" " + arguments);
    // A child process inherits only handles marked inheritable. Without the TRUE here, the NUL
    // handle in startup would mean nothing to the tool.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // With this flag all three standard handles are taken from startup, so each has to be set,
    // even output, which just stays the test's own.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = nul;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets the string's own buffer rather
    // than a constant.
    const BOOL created =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(nul);
    if (!created)
        return -1;
    // The exit code is final only once the process has ended; asked for earlier,
    // GetExitCodeProcess gives STILL_ACTIVE (259).
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
#else
    // std::system returns a wait status here, not the bare exit code, so callers should only
    // compare the result with 0.
    const std::string command = std::string("\"") + DUSKWARD_GAME_FILE_TABLE_TOOL + "\" " + arguments + " 2>/dev/null";
    return std::system(command.c_str());
#endif
}

// Keeps a path with spaces one argument. Nothing inside is escaped, so the path itself must not
// contain a quote.
std::string quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

// Builds a row as the tool should write it: for "hello" and mask 1 the path is followed by |5|,
// the CRC as eight upper-case hex digits, and |1. The path is joined outside the fixed buffer, so
// its length does not matter.
std::string tableLine(const std::string& path, const std::string& contents, int mask)
{
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "|%zu|%08X|%d\n", contents.size(), static_cast<unsigned>(crcOf(contents)), mask);
    return path + numbers;
}

std::string readText(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = kit::readWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(GameFileTableTool, ScansTwoCopiesIntoSortedRowsWithEditionMasks)
{
    kit::TempGameFolder english, spanish;
    kit::TempFolder out;
    // Equal files under one path should merge into a single row with mask 3. The goggame file and
    // UserData have no row in the expected table, so the scan has to pass over both.
    for (kit::TempGameFolder* copy : {&english, &spanish}) {
        copy->write("levels/A.lvl", "level a");
        copy->write("levels/_b.lvl", "level b");
        copy->write("goggame-4031998275.info", copy == &english ? R"("en-US")" : R"("es-ES")");
        copy->write("UserData/settings.ini", "volume=1");
    }
    // Both texts are 5 bytes long, so only the CRC tells them apart. The two programs below differ
    // in size as well, 15 against 29 bytes.
    english.write("Dialog/x.wav", "hello");
    spanish.write("Dialog/x.wav", "hola!");
    english.write("gloam4.exe", "english program");
    spanish.write("gloam4.exe", "spanish program, a bit longer");
    english.write("only/en.txt", "en");
    spanish.write("Only/es.txt", "es");

    const auto table = out.path() / "table.txt";
    ASSERT_EQ(runTool("scan " + quoted(table) + " " + quoted(english.path()) + " " + quoted(spanish.path())), 0);
    // The order ignores letter case: "_" sorts before "a" though after "A", so levels/_b.lvl
    // precedes levels/A.lvl, and only/en.txt precedes Only/es.txt because n comes before s. Where
    // a path has two rows, mask 1 comes first.
    const std::string expected = "# Game file table: path|size|CRC-32|edition mask (1 English, 2 Spanish, 3 both)\n" +
                                 tableLine("Dialog/x.wav", "hello", 1) + tableLine("Dialog/x.wav", "hola!", 2) +
                                 tableLine("gloam4.exe", "english program", 1) +
                                 tableLine("gloam4.exe", "spanish program, a bit longer", 2) +
                                 tableLine("levels/_b.lvl", "level b", 3) + tableLine("levels/A.lvl", "level a", 3) +
                                 tableLine("only/en.txt", "en", 1) + tableLine("Only/es.txt", "es", 2);
    EXPECT_EQ(readText(table), expected);

    // One copy: every row is common to all editions.
    ASSERT_EQ(runTool("scan " + quoted(table) + " " + quoted(english.path()) + " --skip only/"), 0);
    // This scan replaces the earlier table. --skip removes only/en.txt, and the rows that had mask
    // 1 now have 3.
    EXPECT_EQ(readText(table), "# Game file table: path|size|CRC-32|edition mask (1 English, 2 Spanish, 3 both)\n" +
                                   tableLine("Dialog/x.wav", "hello", 3) + tableLine("gloam4.exe", "english program", 3) +
                                   tableLine("levels/_b.lvl", "level b", 3) + tableLine("levels/A.lvl", "level a", 3));

    // A folder without levels is not a copy of the game.
    kit::TempFolder notAGame;
    EXPECT_NE(runTool("scan " + quoted(table) + " " + quoted(notAGame.path())), 0);
}

TEST(GameFileTableTool, WritesTheTablesSourceFromADataFile)
{
    kit::TempFolder out;
    // The comment and the empty line, here ending in \r\n, must not count as rows: the source is
    // expected to give a count of 3.
    const auto table = out.write("table.txt", "# comment\n" + tableLine("Dialog/x.wav", "hello", 1) +
                                                  tableLine("Dialog/x.wav", "hola!", 2) + "\r\n" +
                                                  tableLine("levels/A.lvl", "level a", 3));
    const auto source = out.path() / "rows.cpp";
    ASSERT_EQ(runTool("source " + quoted(source) + " " + quoted(table)), 0);
    const std::string text = readText(source);
    char row[96];
    std::snprintf(row, sizeof row, "{\"Dialog/x.wav\", 5u, 0x%08Xu, 1},", static_cast<unsigned>(crcOf("hello")));
    EXPECT_NE(text.find(row), std::string::npos) << text;
    std::snprintf(row, sizeof row, "{\"levels/A.lvl\", 7u, 0x%08Xu, 3},", static_cast<unsigned>(crcOf("level a")));
    EXPECT_NE(text.find(row), std::string::npos) << text;
    EXPECT_NE(text.find("kGameFileRowCount = 3;"), std::string::npos);

    // Without a data file the tool still succeeds and replaces rows.cpp with a table of no rows.
    ASSERT_EQ(runTool("source " + quoted(source)), 0);
    EXPECT_NE(readText(source).find("kGameFileRowCount = 0;"), std::string::npos);
}

TEST(GameFileTableTool, RefusesABrokenDataFile)
{
    kit::TempFolder out;
    const auto source = out.path() / "rows.cpp";
    const std::string good = "a|1|0000000A|3\n";
    // Two rows for one path are accepted as mask 1 followed by mask 2, but not in the other order
    // or with mask 3 twice. 4294967296 is 2^32, one more than a 32-bit size can hold.
    const std::string broken[] = {
        "b|1|0000000A|3\na|1|0000000A|3\n",       // out of order
        "a|1|0000000A|2\na|1|0000000A|1\n",       // mask 2 before mask 1
        good + good,                              // a path twice
        "a|1|0000000A|3\nA|1|0000000A|3\n",       // one path in two letter cases
        "a|1|0000000A|4\n",                       // no such mask
        "a|1|A|3\n",                              // CRC not 8 digits
        "a|x|0000000A|3\n",                       // size not a number
        "a|4294967296|0000000A|3\n",              // size beyond 32 bits
        "a|1|0000000A\n",                         // a field missing
        "a\\b|1|0000000A|3\n",                    // a backslash in the path
        "a \xC3\xA9|1|0000000A|3\n",              // not ASCII
        "/a|1|0000000A|3\n",                      // not relative
    };
    for (const std::string& text : broken)
        EXPECT_NE(runTool("source " + quoted(source) + " " + quoted(out.write("bad.txt", text))), 0) << text;
    // The same output path works with a well-formed file, so the refusals above come from the
    // texts themselves.
    EXPECT_EQ(runTool("source " + quoted(source) + " " + quoted(out.write("good.txt", good))), 0);
    EXPECT_NE(runTool("source " + quoted(source) + " " + quoted(out.path() / "missing.txt")), 0);
}

} // namespace
} // namespace duskward
