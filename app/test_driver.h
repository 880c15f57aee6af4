#pragma once
// The scripted test driver: plays a list of commands against the running game, one step per
// frame of the main loop (its first action in every iteration). It waits, presses and releases
// keys through the platform layer's injected key queue, takes screenshots and ends the run.
//
// Each command is one letter followed by its argument (blanks after the letter are skipped):
//   W <ms>    wait: the next command runs no earlier than now + ms (negative or not a number: 0)
//   S <name>  screenshot of the next drawn frame into prefix + name + ".bmp", then wait 150 ms
//   Q         end the run
//   D <key>   press the key (it stays down)
//   P <key>   press the key and release it 80 ms later
//   U <key>   release the key
// Key names are the platform's key names with '_' for a space ("Left_Shift"). Any other letter,
// and an empty command, is skipped.
//
// `main` builds the driver inactive. A run activates it with the environment: DUSKWARD_TEST_SCRIPT
// names a text file of commands, one per line; DUSKWARD_TEST_SHOTS is the screenshot prefix (a
// folder path and the start of the file names; the `UserData` folder when unset). While the
// driver is active the platform layer runs in test mode, the sound is muted and the window stays
// out of full screen.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duskward {

inline constexpr const char* kTestScriptVariable = "DUSKWARD_TEST_SCRIPT";
inline constexpr const char* kTestShotsVariable = "DUSKWARD_TEST_SHOTS";

inline constexpr std::uint64_t kTestScreenshotWaitMs = 150;
inline constexpr std::uint64_t kTestKeyTapMs = 80;

// What the driver does to the world outside it; the platform layer, the renderer and the play
// log unless a test records them instead.
struct TestDriverActions {
    std::function<void(std::int32_t code, bool pressed)> injectKey;
    std::function<void(const std::string& path)> requestScreenshot;
    std::function<void(const std::string& line)> writeLog;
    std::function<std::int32_t(const std::string& name)> keyCode;
};

TestDriverActions platformTestDriverActions();

struct PendingRelease {
    std::int32_t code = 0;
    std::uint64_t releaseTime = 0;

    bool operator==(const PendingRelease&) const = default;
};

struct TestDriver {
    std::vector<std::string> commands;
    std::size_t nextCommand = 0;
    std::uint64_t nextRunTime = 0;
    std::vector<PendingRelease> pendingReleases; // in the order they were added
    std::string screenshotPrefix;
    bool active = false;
    bool started = false; // set by the first step that runs
    TestDriverActions actions = platformTestDriverActions();

    // One step at `now` (ms of the platform clock). Until the driver has started it waits for
    // `ready` (a level is loaded or a screen other than the game view is up); from then on ready
    // is not consulted. False ends the main loop (a Q command).
    bool step(std::uint64_t now, bool ready);
};

// The value of a W command's argument: a decimal 32-bit integer after optional blanks and sign,
// read up to the first other character; 0 when negative or not a number, the largest 32-bit value
// when larger.
std::int32_t testWaitMilliseconds(const std::string& argument);

// The commands of a test script: one per line, line ends (LF or CR LF) and trailing blanks
// removed, empty lines dropped.
std::vector<std::string> parseTestScript(const std::string& text);

// Activates the driver when DUSKWARD_TEST_SCRIPT names a file: its commands, and the screenshot
// prefix of DUSKWARD_TEST_SHOTS or else the `UserData` folder. A script that cannot be read is
// reported on standard error and leaves the driver active without commands. False (nothing
// changed) when the variable is unset or empty.
bool setUpTestDriverFromEnvironment(TestDriver& driver);

} // namespace duskward
