// The game program with a front end, run with the scripted test driver on the kit's start folder
// and front end: the run begins on the main menu, where Escape asks before quitting, the options
// change the stereo mode in settings.ini, and confirming the quit ends the run by itself.
#include "program_fixture.h"

#include "kit/front_end_writer.h"
#include "kit/start_folder_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunTimeout = 120s;

// Runs the copy on its "Game" folder with the commands; the exit code, or none when the program
// did not end within the time. No sanitizer may report.
std::optional<int> runWithCommands(const ProgramCopy& copy, const std::string& commands)
{
    const auto script = copy.temp().write("script.txt", commands);
    // Mesa's driver leaves what it keeps at shut-down without a module name: no leak report.
    ProgramRun run = startProgram(copy, {"--data", (copy.folder() / "Game").string()},
                                  {{"DUSKWARD_TEST_SCRIPT", script.string()},
                                   {"DUSKWARD_TEST_SHOTS", (copy.folder() / "shot-").string()},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}});
    const std::optional<int> code = waitForExit(run, kRunTimeout);
    const std::string err = readText(run.err);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    return code;
}

// The copy with the start folder and the front end in "Game".
void writeGame(const ProgramCopy& copy)
{
    kit::writeStartFolder(copy.temp(), "Game");
    kit::writeFrontEnd(copy.temp(), "Game");
}

// The driver's lines of the play log, in order.
std::vector<std::string> driverLines(const ProgramCopy& copy)
{
    std::vector<std::string> lines;
    for (const std::string& line : readLines(copy.userData() / "play.log"))
        if (line.rfind("test: ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The world's state lines: the level's first frame writes one.
bool worldFrameRan(const ProgramCopy& copy)
{
    const auto log = readLines(copy.userData() / "play.log");
    return std::any_of(log.begin(), log.end(),
                       [](const std::string& line) { return line.find(" s  level ") != std::string::npos; });
}

TEST(FrontEndProgram, EscapeOnTheMainMenuAsksAndDoesNotEndTheRun)
{
    ProgramCopy copy;
    writeGame(copy);
    EXPECT_EQ(runWithCommands(copy, "W 1500\nP Escape\nW 600\nS asked\nP Return\nW 600\nQ\n"), 0);

    EXPECT_EQ(driverLines(copy),
              (std::vector<std::string>{"test: P Escape (code 1)", "test: P Return (code 28)"}))
        << readText(copy.userData() / "play.log");
    // The screenshot after Escape was taken: the program was still drawing.
    EXPECT_TRUE(std::filesystem::exists(copy.folder() / "shot-asked.bmp"));
    // The run stayed on the menus: no world frame ran.
    EXPECT_FALSE(worldFrameRan(copy)) << readText(copy.userData() / "play.log");
}

TEST(FrontEndProgram, TheOptionsWriteTheNextStereoModeToTheSettings)
{
    ProgramCopy copy;
    writeGame(copy);
    // Down twice to Options, in; down three times from Effects Volume to the stereo mode, turn it,
    // and back out (which writes the settings once more).
    const std::string script = "W 1500\nP Down\nW 300\nP Down\nW 300\nP Return\nW 300\n"
                               "P Down\nW 300\nP Down\nW 300\nP Down\nW 300\nP Return\nW 300\nP Escape\nW 600\nQ\n";
    EXPECT_EQ(runWithCommands(copy, script), 0);

    const std::string settings = readText(copy.userData() / "settings.ini");
    EXPECT_NE(settings.find("stereo=2\n"), std::string::npos) << settings;
    EXPECT_EQ(driverLines(copy).size(), 8u) << readText(copy.userData() / "play.log");
}

TEST(FrontEndProgram, ConfirmingTheQuitEndsTheRunWithoutTheDriversQuit)
{
    ProgramCopy copy;
    writeGame(copy);
    // No Q: only the menus can end the run before the time runs out.
    EXPECT_EQ(runWithCommands(copy, "W 1500\nP Escape\nW 400\nP Up\nW 400\nP Return\n"), 0);
    EXPECT_EQ(driverLines(copy), (std::vector<std::string>{"test: P Escape (code 1)", "test: P Up (code 200)",
                                                           "test: P Return (code 28)"}))
        << readText(copy.userData() / "play.log");
    EXPECT_FALSE(worldFrameRan(copy));
}

} // namespace
} // namespace duskward::test
