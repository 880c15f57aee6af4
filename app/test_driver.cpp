/*
 * Plays a script of one-letter commands as timed key events, screenshots and log lines. Setup
 * reads the environment, parses the script into the driver's command list and activates it; the
 * main loop then calls `step`, which sends due key releases first and afterwards runs commands
 * until one sets a later time. The position in the list, the next run time and the pending
 * releases stay in the driver between steps, so waiting never blocks a frame.
 */
#include "app/test_driver.h"

#include "app/platform.h"
#include "app/play_log.h"
#include "common/decimal_text.h"
#include "common/files.h"
#include "common/paths.h"
#include "render/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace duskward {
namespace {

std::string argumentOf(const std::string& command)
{
    // Index 0 is the command letter. "W 250" and "W250" both give "250", and a lone "W" gives an
    // empty argument.
    std::size_t start = 1;
    while (start < command.size() && isBlank(command[start]))
        ++start;
    return start < command.size() ? command.substr(start) : std::string();
}

} // namespace

TestDriverActions platformTestDriverActions()
{
    // `step` calls these members without testing them, so a replacement set has to fill each one:
    // an empty std::function throws when called.
    TestDriverActions actions;
    actions.injectKey = [](std::int32_t code, bool pressed) { injectKey(code, pressed); };
    actions.requestScreenshot = [](const std::string& path) { requestScreenshot(path); };
    actions.writeLog = [](const std::string& line) { writeLogLine(line); };
    actions.keyCode = [](const std::string& name) { return keyCodeFromName(name); };
    return actions;
}

std::int32_t testWaitMilliseconds(const std::string& argument)
{
    // The floor of 0 keeps the unsigned conversion in `step` from wrapping a negative wait.
    return std::max(0, parseDecimal32(argument));
}

std::vector<std::string> parseTestScript(const std::string& text)
{
    std::vector<std::string> commands;
    std::size_t start = 0;
    // A start equal to the size is allowed: after a final line end it gives one empty line, which
    // is dropped, and the start then moves past the size and ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Leading blanks stay, so an indented line has a blank as its letter and `step` skips it.
        while (!line.empty() && (line.back() == '\r' || isBlank(line.back())))
            line.pop_back();
        if (!line.empty())
            commands.push_back(std::move(line));
        start = end + 1;
    }
    return commands;
}

bool setUpTestDriverFromEnvironment(TestDriver& driver)
{
    const char* script = std::getenv(kTestScriptVariable);
    if (!script || !*script)
        return false;
    driver.active = true;
    std::vector<std::uint8_t> bytes;
    if (readFileBytes(script, bytes)) {
        driver.commands = parseTestScript(std::string(bytes.begin(), bytes.end()));
    } else {
        std::fprintf(stderr, "test: the test script %s cannot be read\n", script);
        std::fflush(stderr);
    }
    const char* shots = std::getenv(kTestShotsVariable);
    driver.screenshotPrefix = shots && *shots ? std::string(shots) : getUserDataFolder();
    return true;
}

bool TestDriver::step(std::uint64_t now, bool ready)
{
    if (!active)
        return true;
    if (!started) {
        if (!ready)
            return true;
        // `nextRunTime` is 0 in a new driver, so the first command can run in this same step.
        started = true;
    }

    // Releases come due in the order they were added; later ones keep their order.
    auto due = [now](const PendingRelease& release) { return release.releaseTime <= now; };
    for (const PendingRelease& release : pendingReleases)
        if (due(release))
            actions.injectKey(release.code, false);
    // The same test with the same `now` removes exactly the releases just sent.
    pendingReleases.erase(std::remove_if(pendingReleases.begin(), pendingReleases.end(), due),
                          pendingReleases.end());

    // Commands that set no time run together in one step. Waits count from this step's `now`: W
    // 100 at 1000 sets 1100, and if the next frame comes at 1110, the next command runs then and a
    // further wait counts from 1110.
    while (nextCommand < commands.size() && now >= nextRunTime) {
        const std::string& command = commands[nextCommand++];
        if (command.empty())
            continue;
        const std::string argument = argumentOf(command);
        switch (command[0]) {
        case 'W':
            nextRunTime = now + static_cast<std::uint64_t>(testWaitMilliseconds(argument));
            break;
        case 'S':
            // Prefix and name are joined as they stand: "shots/" and "a" give "shots/a.bmp".
            actions.requestScreenshot(screenshotPrefix + argument + ".bmp");
            nextRunTime = now + kTestScreenshotWaitMs;
            break;
        case 'Q':
            return false;
        case 'D':
        case 'P':
        case 'U': {
            const std::int32_t code = actions.keyCode(argument);
            if (code < 0) {
                actions.writeLog("test: unknown key " + argument);
                break;
            }
            actions.injectKey(code, command[0] != 'U');
            actions.writeLog("test: " + command + " (code " + std::to_string(code) + ")");
            // The tap does not delay the next command. Pressed at 1000, the key is released by the
            // first step at 1080 or later, so a script needs a W to keep two taps apart.
            if (command[0] == 'P')
                pendingReleases.push_back({code, now + kTestKeyTapMs});
            break;
        }
        default:
            break;
        }
    }
    return true;
}

} // namespace duskward
