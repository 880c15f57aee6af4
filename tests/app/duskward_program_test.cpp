// The game program run as a user runs it: start-up failures, and a run that reaches its frame loop
// and ends on SIGTERM.
#include "program_fixture.h"

#include "app/start_up.h"

#include <gtest/gtest.h>

#include <csignal>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 120s;

std::string versionLine()
{
    return std::string("version ") + kProgramVersion;
}

TEST(DuskwardProgram, AWindowThatCannotBeCreatedEndsWithTheSdlErrorAndATwoLineLog)
{
    ProgramCopy copy;
    ProgramRun run = startProgram(copy, {}, {{"SDL_VIDEO_DRIVER", "no-such-video-driver"}});
    EXPECT_EQ(waitForExit(run, kStartTimeout), 1);

    const std::string err = readText(run.err);
    EXPECT_EQ(err.rfind("SDL: ", 0), 0u) << err;
    EXPECT_NE(err.find("no-such-video-driver"), std::string::npos) << err;
    EXPECT_NE(err.find('\n'), std::string::npos);

    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("==== play log started ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], versionLine());
}

TEST(DuskwardProgram, ADataFolderWithoutLevelsEndsWithTheNotFoundMessageAndNoDialog)
{
    ProgramCopy copy;
    const auto folder = copy.temp().makeFolder("NotTheGame");
    const auto script = copy.temp().write("script.txt", "W 60000\n");
    ProgramRun run = startProgram(copy, {"--data", folder.string()}, {{"DUSKWARD_TEST_SCRIPT", script.string()}});
    // A dialog would wait for an answer; the program must end by itself.
    EXPECT_EQ(waitForExit(run, kStartTimeout), 1);

    const std::string err = readText(run.err);
    EXPECT_NE(err.find(std::string(kProductTitle) + ": " + gameNotFoundMessage(folder.string()) + "\n"),
              std::string::npos)
        << err;
    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], versionLine());
}

TEST(DuskwardProgram, ReachesItsFrameLoopAndEndsCleanlyOnSigterm)
{
    ProgramCopy copy;
    copy.temp().makeFolder("Game/levels/1");
    const auto game = copy.folder() / "Game";
    // Mesa's Vulkan driver is unloaded at shut-down and leaves what it keeps without a module
    // name, so a leak report cannot tell it from ours here: leaks are not looked for in this run.
    ProgramRun run = startProgram(copy, {"--data", game.string()}, {{"ASAN_OPTIONS", "detect_leaks=0"}});

    // The window is shown at the start of the second pass of the frame loop, after the first frame
    // was drawn into it.
    const bool shown = waitForShownWindow(run, kProductTitle, kStartTimeout);
    EXPECT_TRUE(shown) << readText(run.err);

    ASSERT_EQ(kill(run.pid, SIGTERM), 0);
    EXPECT_EQ(waitForExit(run, kStartTimeout), 0) << readText(run.err);
    const std::string err = readText(run.err);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;

    const auto log = readLines(copy.userData() / "play.log");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], versionLine());
    // A folder given with --data is never written to the settings.
    EXPECT_EQ(readText(copy.userData() / "settings.ini").find(game.string()), std::string::npos);
}

} // namespace
} // namespace duskward::test
