// The game program's error box outside test mode: a signal while the box is up ends the program
// with the exit code of the error the box reports, and takes the box with it. Signals are POSIX's:
// on Windows nothing sends a program one.
#ifndef _WIN32
#include "program_fixture.h"

#include "app/platform.h"
#include "app/start_up.h"
#include "kit/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace duskward::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 120s;
constexpr auto kEndTimeout = 20s;
constexpr auto kPollInterval = 50ms;

// The parent and the state letter of a process from /proc; none when it is gone.
struct ProcessState {
    pid_t parent = 0;
    char state = 0;
};

std::optional<ProcessState> processState(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(file, text))
        return std::nullopt;
    // pid (name) state ppid ...: the name may hold spaces and parentheses, the last ')' ends it.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    ProcessState state;
    rest >> state.state >> state.parent;
    return state;
}

bool isRunning(pid_t pid)
{
    const auto state = processState(pid);
    return state && state->state != 'Z' && state->state != 'X';
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(name);
        const auto state = processState(pid);
        if (state && state->parent == parent)
            children.push_back(pid);
    }
    return children;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ErrorBoxSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(ErrorBoxSignal, EndsTheProgramWithTheErrorsExitCodeAndTakesTheBox)
{
    ProgramCopy copy;
    // A game folder given on the command line that does not exist: no folder dialog, straight to
    // the "not found" box.
    const auto missing = copy.folder() / "NoSuchGame";
    const std::string message = std::string(kProductTitle) + ": " + gameNotFoundMessage(missing.string());
    ProgramRun run = startProgram(copy, {"--data", missing.string()},
                                  {{"DUSKWARD_TEST_SCRIPT", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}});

    // The message reaches standard error as the box goes up; on X11 SDL shows the box from a child
    // process, which stays while the box is on the screen.
    std::vector<pid_t> box;
    const bool up = kit::waitUntil(kStartTimeout, [&] {
        if (hasEnded(run))
            return true;
        box = childrenOf(run.pid);
        return readText(run.err).find(message) != std::string::npos && !box.empty();
    }, kPollInterval);
    ASSERT_TRUE(up) << readText(run.err);
    ASSERT_FALSE(hasEnded(run)) << "the box waits for its button: " << readText(run.err);

    ASSERT_EQ(kill(run.pid, GetParam().signal), 0);
    EXPECT_EQ(waitForExit(run, kEndTimeout), kStartFailedExitCode) << readText(run.err);

    for (const pid_t child : box) {
        EXPECT_TRUE(kit::waitUntil(kEndTimeout, [&] { return !isRunning(child); }, kPollInterval))
            << "the box's process " << child;
        if (isRunning(child))
            kill(child, SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ErrorBoxSignal,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM}, SignalCase{"Interrupt", SIGINT}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

} // namespace
} // namespace duskward::test

#endif
