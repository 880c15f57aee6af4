#include "launcher/system_tool.h"

#include "kit/temp_folder.h"
#include "kit/wine.h"
#include "kit/zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace duskward {
namespace {

namespace fs = std::filesystem;

// How the Microsoft C runtime splits a command line into argv (the documented rules): the
// program name runs to the next double quote when it starts with one; elsewhere 2n backslashes
// before a quote give n backslashes and the quote opens or closes a quoted part, 2n+1 give n and
// a literal quote, backslashes before anything else are literal, and inside a quoted part two
// quotes give one literal quote.
std::vector<std::string> splitWindowsCommandLine(std::string_view line)
{
    std::vector<std::string> argv;
    std::size_t at = 0;
    std::string program;
    if (!line.empty() && line[0] == '"') {
        const std::size_t close = line.find('"', 1);
        program = std::string(line.substr(1, close - 1));
        at = close == std::string_view::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && line[at] != ' ' && line[at] != '\t')
            program.push_back(line[at++]);
    }
    argv.push_back(program);
    for (;;) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at >= line.size())
            break;
        std::string arg;
        bool quoted = false;
        while (at < line.size()) {
            const char c = line[at];
            if (!quoted && (c == ' ' || c == '\t'))
                break;
            if (c == '\\') {
                std::size_t n = 0;
                while (at < line.size() && line[at] == '\\') {
                    ++n;
                    ++at;
                }
                if (at < line.size() && line[at] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2 == 1) {
                        arg.push_back('"');
                        ++at;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    arg.push_back('"');
                    at += 2;
                    continue;
                }
                quoted = !quoted;
                ++at;
                continue;
            }
            arg.push_back(c);
            ++at;
        }
        argv.push_back(arg);
    }
    return argv;
}

const std::vector<std::string> awkwardArguments = {
    "",
    "plain",
    "with space",
    "tab\there",
    "quote\"inside",
    "\"",
    "\"\"",
    "trailing\\",
    "trailing\\\\",
    "back\\\"quote",
    "back\\\\\"quote",
    "C:\\Program Files\\Duskward\\Update\\",
    "\\\\server\\share\\file.zip",
    "& | < > ^ %PATH% !x! $(echo) `id` ;",
    "\xc3\xbcmlaut \xe2\x80\x93 dash",
    "-o",
};

TEST(QuoteWindowsArgument, SplitsBackIntoTheSameArgument)
{
    for (const std::string& argument : awkwardArguments) {
        const std::string quoted = quoteWindowsArgument(argument);
        ASSERT_GE(quoted.size(), 2u);
        EXPECT_EQ(quoted.front(), '"');
        EXPECT_EQ(quoted.back(), '"');
        const std::vector<std::string> argv = splitWindowsCommandLine("\"x.exe\" " + quoted);
        ASSERT_EQ(argv.size(), 2u) << quoted;
        EXPECT_EQ(argv[1], argument) << quoted;
    }
    EXPECT_EQ(quoteWindowsArgument("a\\b"), "\"a\\b\"");     // backslashes before letters stay single
    EXPECT_EQ(quoteWindowsArgument("a\\"), "\"a\\\\\"");      // and are doubled before the closing quote
    EXPECT_EQ(quoteWindowsArgument("a\"b"), "\"a\\\"b\"");
}

TEST(BuildToolCommand, WindowsRunsTheSystemFoldersProgramWithAQuotedCommandLine)
{
    const std::vector<std::string> arguments = awkwardArguments;
    for (const char* tool : {"curl", "tar"}) {
        const ToolCommand command =
            buildToolCommand(ToolPlatform::Windows, "C:\\Windows\\system32", tool, arguments);
        EXPECT_EQ(command.program, std::string("C:\\Windows\\system32\\") + tool + ".exe");
        EXPECT_EQ(command.commandLine.rfind("\"" + command.program + "\" ", 0), 0u) << command.commandLine;
        const std::vector<std::string> argv = splitWindowsCommandLine(command.commandLine);
        ASSERT_EQ(argv.size(), arguments.size() + 1);
        EXPECT_EQ(argv[0], command.program);
        EXPECT_TRUE(std::equal(arguments.begin(), arguments.end(), argv.begin() + 1));
    }
    // A trailing separator of the system folder is not doubled.
    EXPECT_EQ(buildToolCommand(ToolPlatform::Windows, "D:\\Win\\System32\\", "curl", {}).program,
              "D:\\Win\\System32\\curl.exe");
}

TEST(BuildToolCommand, RefusesToolNamesThatAreNotPlainNamesAndUnknownLinuxTools)
{
    for (const char* tool : {"", "..\\cmd", "sub/curl", "C:curl", "cu\"rl"})
        EXPECT_TRUE(buildToolCommand(ToolPlatform::Windows, "C:\\Windows\\system32", tool, {"x"}).program.empty())
            << tool;
    EXPECT_TRUE(buildToolCommand(ToolPlatform::Windows, "", "curl", {"x"}).program.empty());
    for (const char* tool : {"sh", "bash", "cmd", "", "curl ", "/usr/bin/curl"})
        EXPECT_TRUE(buildToolCommand(ToolPlatform::Linux, {}, tool, {"x"}).program.empty()) << tool;
}

TEST(BuildToolCommand, LinuxRunsCurlAndBsdtarFromUsrBinWithTheArgumentsAsGiven)
{
    const std::vector<std::string> arguments = awkwardArguments;
    const std::pair<const char*, const char*> tools[] = {{"curl", "/usr/bin/curl"}, {"tar", "/usr/bin/bsdtar"}};
    for (const auto& [tool, program] : tools) {
        const ToolCommand command = buildToolCommand(ToolPlatform::Linux, {}, tool, arguments);
        EXPECT_EQ(command.program, program);
        ASSERT_EQ(command.argv.size(), arguments.size() + 1);
        EXPECT_EQ(command.argv[0], program);
        EXPECT_TRUE(std::equal(arguments.begin(), arguments.end(), command.argv.begin() + 1));
    }
}

bool hasPair(const std::vector<std::string>& args, std::string_view option, std::string_view value)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == option && args[i + 1] == value)
            return true;
    return false;
}

TEST(CurlArguments, IgnoreUserConfigurationAndAllowOnlyHttpsForTheRequestAndRedirections)
{
    const std::string address = "https://example.invalid/list?per_page=1";
    const std::string output = "C:\\Program Files\\Duskward\\Update\\latest.json";
    const std::vector<std::string> args = curlArguments(address, output, 30);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.front(), "-q"); // only read as "no .curlrc" when it comes first
    EXPECT_TRUE(hasPair(args, "--proto", "=https"));
    EXPECT_TRUE(hasPair(args, "--proto-redir", "=https"));
    EXPECT_TRUE(hasPair(args, "--max-time", "30"));
    EXPECT_TRUE(hasPair(args, "-o", output));
    EXPECT_NE(std::find(args.begin(), args.end(), "-fsSL"), args.end());
    // The address comes last, after the end of the options.
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[args.size() - 2], "--");
    EXPECT_EQ(args.back(), address);
    for (const char* weakening : {"-k", "--insecure", "-K", "--config", "--proto-default", "--ssl-no-revoke"})
        EXPECT_EQ(std::find(args.begin(), args.end(), weakening), args.end()) << weakening;
    EXPECT_TRUE(hasPair(curlArguments(address, output, 600), "--max-time", "600"));

    // As each platform starts it: the tool itself, never a shell, with the options intact.
    const ToolCommand linux = buildToolCommand(ToolPlatform::Linux, {}, "curl", args);
    EXPECT_EQ(linux.argv, [&] {
        std::vector<std::string> expected{"/usr/bin/curl"};
        expected.insert(expected.end(), args.begin(), args.end());
        return expected;
    }());
    const ToolCommand windows = buildToolCommand(ToolPlatform::Windows, "C:\\Windows\\System32", "curl", args);
    EXPECT_EQ(windows.program, "C:\\Windows\\System32\\curl.exe");
    const std::vector<std::string> split = splitWindowsCommandLine(windows.commandLine);
    ASSERT_EQ(split.size(), args.size() + 1);
    EXPECT_EQ(split[1], "-q");
    EXPECT_TRUE(std::equal(args.begin(), args.end(), split.begin() + 1));
}

// The real tools of this machine.

TEST(SystemToolRunner, RunsBsdtarAndGivesBackItsOutputAndExitCode)
{
    const ToolRun version = systemToolRunner().run("tar", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.output.find("bsdtar"), std::string::npos) << version.output;
    EXPECT_TRUE(version.outputComplete);
    EXPECT_EQ(runSystemTool("tar", {"--version"}), 0);

    kit::TempFolder folder;
    const auto zip = kit::zipArchive({{"Launcher.exe", "l"}, {"sub/", "", 040755}, {"sub/a b.txt", "x"}});
    const fs::path archive = folder.write("release.zip", std::span<const std::uint8_t>(zip));
    const ToolRun listing = systemToolRunner().run("tar", {"-tf", archive.string()});
    EXPECT_EQ(listing.exitCode, 0);
#ifdef _WIN32
    // The tar of Windows writes its listing with text-mode line ends.
    EXPECT_EQ(listing.output, "Launcher.exe\r\nsub/\r\nsub/a b.txt\r\n");
#else
    EXPECT_EQ(listing.output, "Launcher.exe\nsub/\nsub/a b.txt\n");
#endif

    const fs::path notAnArchive = folder.write("notes.txt", "not a zip");
    EXPECT_NE(runSystemTool("tar", {"-xf", notAnArchive.string(), "-C", folder.path().string()}), 0);
}

TEST(SystemToolRunner, NeverUsesAShell)
{
    kit::TempFolder folder;
    const fs::path marker = folder.path() / "ran";
    // Unknown tools are not run at all, shells among them.
    EXPECT_EQ(systemToolRunner().run("sh", {"-c", "touch '" + marker.string() + "'"}).exitCode, -1);
    // Shell syntax in an argument reaches the tool as it stands.
    const std::string injected = folder.path().string() + "/none.zip; touch '" + marker.string() + "'";
    EXPECT_NE(runSystemTool("tar", {"-tf", injected}), 0);
    EXPECT_FALSE(fs::exists(marker));
    // An argument that would be cut at a NUL byte is refused.
    EXPECT_EQ(runSystemTool("tar", {"-tf", std::string("a\0b", 3)}), -1);
}

#ifdef _WIN32
// The real thing: a program in the system folder started with CreateProcessW, whose C runtime
// splits the command line back into argv and echoes it. The stand-in goes into Wine's system folder
// for the test's time, so the test runs only there.
class SystemFolderProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kit::runningUnderWine())
            GTEST_SKIP() << "puts a program into the system folder: only in Wine's";
        wchar_t folder[MAX_PATH + 1] = {};
        const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
        ASSERT_GT(length, 0u);
        name = "duskward-test-recorder-" + std::to_string(GetCurrentProcessId());
        program = fs::path(std::wstring(folder, length)) / (name + ".exe");
        fs::copy_file(DUSKWARD_ARGUMENT_RECORDER, program, fs::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!program.empty())
            fs::remove(program, ec);
    }

    std::string name;
    fs::path program;
};

std::vector<std::string> splitAtZeros(const std::string& bytes)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t zero; (zero = bytes.find('\0', start)) != std::string::npos; start = zero + 1)
        parts.push_back(bytes.substr(start, zero - start));
    return parts;
}

TEST_F(SystemFolderProgram, EveryArgumentArrivesAsItWasGiven)
{
    for (const std::string& argument : awkwardArguments) {
        const std::vector<std::string> arguments = {"first", argument, "last"};
        const ToolRun run = systemToolRunner().run(name, arguments);
        EXPECT_EQ(run.exitCode, 3) << argument;
        const std::vector<std::string> argv = splitAtZeros(run.output);
        ASSERT_EQ(argv.size(), 4u) << argument;
        EXPECT_EQ(fs::path(argv[0]).filename(), name + ".exe");
        EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), arguments) << argument;
    }
    // All of them in one command line.
    const ToolRun run = systemToolRunner().run(name, awkwardArguments);
    EXPECT_EQ(run.exitCode, static_cast<int>(awkwardArguments.size()));
    const std::vector<std::string> argv = splitAtZeros(run.output);
    ASSERT_FALSE(argv.empty());
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.end()), awkwardArguments);
}

TEST_F(SystemFolderProgram, AToolMissingFromTheSystemFolderCannotBeStarted)
{
    const ToolRun run = systemToolRunner().run(name + "-missing", {"x"});
    EXPECT_EQ(run.exitCode, -1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(runSystemTool(name + "-missing", {}), -1);
}
#endif

TEST(SystemToolRunner, CurlRefusesEverythingButHttps)
{
#ifdef _WIN32
    wchar_t systemFolder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(systemFolder, MAX_PATH);
    if (!fs::exists(fs::path(std::wstring(systemFolder, length)) / "curl.exe"))
        GTEST_SKIP() << "this system folder has no curl.exe (Windows has one since 2018, Wine none)";
#endif
    kit::TempFolder folder;
    const fs::path source = folder.write("source.txt", "local bytes");
    const fs::path output = folder.path() / "out.txt";
    // Without the updater's options curl would copy a local file...
    ASSERT_EQ(runSystemTool("curl", {"-q", "-fsS", "-o", output.string(), "file://" + source.string()}), 0);
    ASSERT_TRUE(fs::exists(output));
    fs::remove(output);
    // ...with them it refuses the protocol (exit code 1) before any transfer; no network is needed.
    for (const std::string& address : {"file://" + source.string(), std::string("http://127.0.0.1:9/x"),
                                       std::string("ftp://127.0.0.1:9/x")}) {
        EXPECT_EQ(runSystemTool("curl", curlArguments(address, output.string(), 5)), 1) << address;
        EXPECT_FALSE(fs::exists(output)) << address;
    }
}

} // namespace
} // namespace duskward
