/*
 * Checks the scripted test driver: how a script is split into commands, when each command runs,
 * and which key events, screenshots and log lines come out. The timing tests hand their own
 * millisecond times to step, so no real clock is involved, and then compare what RecordingDriver
 * collected with the driver's nextCommand, nextRunTime and pendingReleases. Within a step, due key
 * releases come before new commands, and commands go on until a wait or screenshot sets a later
 * run time, the script ends or Q stops it. The last tests build a driver from environment
 * variables and a script file; those variables belong to the whole process, so a fixture clears
 * them around each test.
 */
#include "app/test_driver.h"

#include "app/platform.h"
#include "common/files.h"
#include "common/paths.h"
#include "kit/environment.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace duskward {
namespace {

// The codes that the platform's table gives for Tab and Left_Shift. The expected log lines spell
// the number out, so a change here has to be made there too.
constexpr std::int32_t kTab = 15;
constexpr std::int32_t kLeftShift = 42;

// Comparable as a whole, so that one vector comparison checks the order and the number of key
// events as well as their values.
struct Injection {
    std::int32_t code;
    bool pressed;
    bool operator==(const Injection&) const = default;
};

// A driver whose actions are recorded instead of reaching the platform, the renderer and the log.
// Key names resolve through the platform's real table.
struct RecordingDriver {
    TestDriver driver;
    std::vector<Injection> injections;
    std::vector<std::string> screenshots;
    std::vector<std::string> log;

    explicit RecordingDriver(std::vector<std::string> commands, std::string prefix = "shots/run-")
    {
        driver.commands = std::move(commands);
        driver.screenshotPrefix = std::move(prefix);
        driver.active = true;
        // The three callbacks capture this and write into the vectors of this very object. A
        // copied or moved RecordingDriver would go on recording into the old one, so each test
        // uses it where it was constructed.
        driver.actions.injectKey = [this](std::int32_t code, bool pressed) { injections.push_back({code, pressed}); };
        driver.actions.requestScreenshot = [this](const std::string& path) { screenshots.push_back(path); };
        driver.actions.writeLog = [this](const std::string& line) { log.push_back(line); };
    }

    // False means that the script has quit; running out of commands still gives true.
    bool step(std::uint64_t now, bool ready = true) { return driver.step(now, ready); }
};

TEST(TestDriver, AnInactiveDriverDoesNothing)
{
    RecordingDriver rec({"P Tab", "Q"});
    rec.driver.active = false;
    EXPECT_TRUE(rec.step(1000));
    EXPECT_TRUE(rec.step(5000));
    EXPECT_TRUE(rec.injections.empty());
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(rec.driver.nextCommand, 0u);
    EXPECT_FALSE(rec.driver.started);
}

TEST(TestDriver, ATappedKeyIsReleasedByTheFirstStepAtOrAfter80MsAndTheWaitCountsFromThePress)
{
    RecordingDriver rec({"P Tab", "W 10", "D Left_Shift"});
    EXPECT_TRUE(rec.step(1000));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}}));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"test: P Tab (code 15)"}));
    // Pressed at 1000, so due at 1000 + 80 = 1080. The step at 1079 below is one millisecond
    // short, and the one at 1085 is the first to release the key.
    EXPECT_EQ(rec.driver.pendingReleases, (std::vector<PendingRelease>{{kTab, 1080}}));
    EXPECT_EQ(rec.driver.nextRunTime, 1010u);

    EXPECT_TRUE(rec.step(1009));
    EXPECT_EQ(rec.injections.size(), 1u);

    // The wait of 10 ms counts from the step that ran it, the same step as the press.
    EXPECT_TRUE(rec.step(1010));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}, {kLeftShift, true}}));

    EXPECT_TRUE(rec.step(1079));
    EXPECT_EQ(rec.injections.size(), 2u);
    EXPECT_TRUE(rec.step(1085));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}, {kLeftShift, true}, {kTab, false}}));
    EXPECT_TRUE(rec.driver.pendingReleases.empty());
}

TEST(TestDriver, UnknownKeyNamesAreLoggedAndSkipped)
{
    RecordingDriver rec({"D No_Such_Key", "U Nor_This", "P Tab"});
    EXPECT_TRUE(rec.step(50));
    // All three commands run in the one step: an unknown name costs no time and does not end the
    // script.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"test: unknown key No_Such_Key", "test: unknown key Nor_This",
                                                 "test: P Tab (code 15)"}));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}}));
}

TEST(TestDriver, DownAndUpPressAndReleaseWithoutATimer)
{
    RecordingDriver rec({"D Tab", "U Tab"});
    EXPECT_TRUE(rec.step(7));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}, {kTab, false}}));
    EXPECT_EQ(rec.log, (std::vector<std::string>{"test: D Tab (code 15)", "test: U Tab (code 15)"}));
    EXPECT_TRUE(rec.driver.pendingReleases.empty());
}

TEST(TestDriver, AFirstQuitEndsTheRunAtTheFirstReadyStep)
{
    RecordingDriver rec({"Q", "P Tab"});
    EXPECT_TRUE(rec.step(100, false));
    EXPECT_TRUE(rec.step(200, false));
    EXPECT_FALSE(rec.driver.started);
    EXPECT_FALSE(rec.step(300, true));
    EXPECT_TRUE(rec.injections.empty());
    // The quit command itself counts as consumed, so the index stands on the "P Tab" that was not
    // run.
    EXPECT_EQ(rec.driver.nextCommand, 1u);
}

TEST(TestDriver, ANegativeWaitLetsTheNextCommandRunInTheSameStep)
{
    RecordingDriver rec({"W -5", "P Tab"});
    EXPECT_TRUE(rec.step(40));
    // The wait is taken as 0, giving 40 + 0 = 40, and a command may run as soon as the time equals
    // nextRunTime.
    EXPECT_EQ(rec.driver.nextRunTime, 40u);
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}}));
}

TEST(TestDriver, NothingRunsBeforeReadyAndALaterLevelChangeDoesNotPause)
{
    RecordingDriver rec({"P Tab", "W 100", "P Tab"});
    EXPECT_TRUE(rec.step(10, false));
    EXPECT_TRUE(rec.injections.empty());
    EXPECT_TRUE(rec.step(20, true));
    EXPECT_TRUE(rec.driver.started);
    EXPECT_EQ(rec.injections.size(), 1u);
    // Not ready again (a level change): the driver goes on all the same.
    EXPECT_TRUE(rec.step(120, false));
    // The first Tab was due for release at 20 + 80 = 100 and the second press at 20 + 100 = 120.
    // Both fall into this step, and the release has to come first, or the second press would be
    // undone at once.
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}, {kTab, false}, {kTab, true}}));
}

TEST(TestDriver, AScreenshotGoesToThePrefixedBmpAndWaits150Ms)
{
    RecordingDriver rec({"S first", "S second"}, "/tmp/shots/run-");
    EXPECT_TRUE(rec.step(500));
    EXPECT_EQ(rec.screenshots, (std::vector<std::string>{"/tmp/shots/run-first.bmp"}));
    // 500 + 150 = 650: the second screenshot is held back until exactly that time.
    EXPECT_EQ(rec.driver.nextRunTime, 650u);
    EXPECT_TRUE(rec.step(649));
    EXPECT_EQ(rec.screenshots.size(), 1u);
    EXPECT_TRUE(rec.step(650));
    EXPECT_EQ(rec.screenshots, (std::vector<std::string>{"/tmp/shots/run-first.bmp", "/tmp/shots/run-second.bmp"}));
}

TEST(TestDriver, OtherLettersAndEmptyCommandsAreSkipped)
{
    // Letters are case-sensitive. If "w 1000" were read as a wait, the next run time would be 1003
    // and Tab would not be pressed in this step.
    RecordingDriver rec({"X whatever", "", "# a note", "w 1000", "P Tab"});
    EXPECT_TRUE(rec.step(3));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}}));
    EXPECT_EQ(rec.driver.nextCommand, 5u);
    EXPECT_EQ(rec.driver.nextRunTime, 0u);
}

TEST(TestDriver, ReleasesKeepComingDueAfterTheLastCommandInTheirOrder)
{
    RecordingDriver rec({"P Tab", "W 30", "P Left_Shift"});
    EXPECT_TRUE(rec.step(0));
    EXPECT_TRUE(rec.step(30));
    EXPECT_EQ(rec.driver.nextCommand, 3u);
    EXPECT_EQ(rec.driver.pendingReleases, (std::vector<PendingRelease>{{kTab, 80}, {kLeftShift, 110}}));
    EXPECT_TRUE(rec.step(200));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}, {kLeftShift, true}, {kTab, false},
                                                     {kLeftShift, false}}));
    // Both releases were handed out at 200 and removed from the list, so a further step must not
    // repeat them.
    EXPECT_TRUE(rec.step(300));
    EXPECT_EQ(rec.injections.size(), 4u);
}

TEST(TestDriver, ALaterReleaseStaysWhileAnEarlierOneComesDue)
{
    RecordingDriver rec({"P Left_Shift", "W 50", "P Tab"});
    EXPECT_TRUE(rec.step(0));
    EXPECT_TRUE(rec.step(50));
    EXPECT_TRUE(rec.step(90));
    // Left_Shift was due at 0 + 80 = 80 and Tab is due at 50 + 80 = 130, so the step at 90 may
    // take only the first out of the list.
    EXPECT_EQ(rec.driver.pendingReleases, (std::vector<PendingRelease>{{kTab, 130}}));
    EXPECT_EQ(rec.injections.back(), (Injection{kLeftShift, false}));
}

TEST(TestDriver, QuitStopsTheRestOfTheStep)
{
    RecordingDriver rec({"P Tab", "Q", "P Left_Shift"});
    EXPECT_FALSE(rec.step(10));
    EXPECT_EQ(rec.injections, (std::vector<Injection>{{kTab, true}}));
    // The press and the quit are consumed; the Left_Shift after them is never reached.
    EXPECT_EQ(rec.driver.nextCommand, 2u);
}

struct WaitCase {
    const char* argument;
    std::int32_t milliseconds;
};

TEST(TestDriver, WaitArgumentsReadAsDecimal32BitIntegers)
{
    // Leading blanks and a plus sign are accepted and reading stops at the first character that is
    // not a digit, so "12ab" gives 12. No digits, as in "abc" or "- 5", gives 0. Values too large
    // stop at 2147483647, and negative ones become 0.
    const WaitCase cases[] = {
        {"10", 10},          {"0", 0},
        {"-5", 0},           {"abc", 0},
        {"", 0},             {"  25", 25},
        {"+7", 7},           {"12ab", 12},
        {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647}, {"-99999999999", 0},
        {"- 5", 0},
    };
    for (const WaitCase& c : cases)
        EXPECT_EQ(testWaitMilliseconds(c.argument), c.milliseconds) << '"' << c.argument << '"';
}

TEST(TestDriver, ScriptsSplitIntoCommandsWithoutLineEndsOrEmptyLines)
{
    // Blanks and tabs at the end of a line go along with the carriage return, while the tab inside
    // "shot\tone" stays part of the argument.
    EXPECT_EQ(parseTestScript("W 100\r\nP Tab  \n\n\r\nS shot\tone\t\nQ"),
              (std::vector<std::string>{"W 100", "P Tab", "S shot\tone", "Q"}));
    EXPECT_EQ(parseTestScript(""), std::vector<std::string>{});
    EXPECT_EQ(parseTestScript("\n\n"), std::vector<std::string>{});
}

class TestDriverEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Variables already set in the shell that runs the tests would otherwise decide the
        // outcome.
        kit::removeVariable(kTestScriptVariable);
        kit::removeVariable(kTestShotsVariable);
        setProgramFolderOverride(folder.path().string());
    }
    void TearDown() override
    {
        kit::removeVariable(kTestScriptVariable);
        kit::removeVariable(kTestShotsVariable);
        setProgramFolderOverride("");
    }

    // As a fixture member it exists before SetUp and outlives TearDown, so the override does not
    // point at a deleted folder during a test.
    kit::TempFolder folder;
};

TEST_F(TestDriverEnvironment, WithoutTheScriptVariableTheDriverStaysInactive)
{
    TestDriver driver;
    EXPECT_FALSE(setUpTestDriverFromEnvironment(driver));
    EXPECT_FALSE(driver.active);
    kit::setVariable(kTestScriptVariable, "");
    EXPECT_FALSE(setUpTestDriverFromEnvironment(driver));
    EXPECT_FALSE(driver.active);
    EXPECT_TRUE(driver.commands.empty());
}

TEST_F(TestDriverEnvironment, TheScriptFileGivesTheCommandsAndTheShotsVariableThePrefix)
{
    const auto script = folder.write("run.txt", "W 500\r\nS title\nQ\n");
    kit::setVariable(kTestScriptVariable, script.string().c_str());
    kit::setVariable(kTestShotsVariable, "/tmp/pictures/case-");
    TestDriver driver;
    EXPECT_TRUE(setUpTestDriverFromEnvironment(driver));
    EXPECT_TRUE(driver.active);
    // Set-up only loads the script; started turns true in the first step that is ready.
    EXPECT_FALSE(driver.started);
    EXPECT_EQ(driver.commands, (std::vector<std::string>{"W 500", "S title", "Q"}));
    EXPECT_EQ(driver.screenshotPrefix, "/tmp/pictures/case-");
}

TEST_F(TestDriverEnvironment, ScreenshotsGoToUserDataByDefault)
{
    const auto script = folder.write("run.txt", "Q\n");
    kit::setVariable(kTestScriptVariable, script.string().c_str());
    TestDriver driver;
    EXPECT_TRUE(setUpTestDriverFromEnvironment(driver));
    EXPECT_EQ(driver.screenshotPrefix, getUserDataFolder());
    // The prefix ends in a slash because the screenshot's name is simply appended to it: "S title"
    // would give UserData/title.bmp.
    EXPECT_EQ(driver.screenshotPrefix, pathToUtf8(folder.path()) + "/UserData/");
}

TEST_F(TestDriverEnvironment, AnUnreadableScriptLeavesTheDriverActiveWithoutCommands)
{
    kit::setVariable(kTestScriptVariable, (folder.path() / "missing.txt").string().c_str());
    TestDriver driver;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(setUpTestDriverFromEnvironment(driver));
    // Fetching the text also ends the capture, so it comes before the checks, whose own messages
    // then reach the real stderr.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(driver.active);
    EXPECT_TRUE(driver.commands.empty());
    EXPECT_NE(err.find("missing.txt"), std::string::npos) << err;
}

} // namespace
} // namespace duskward
