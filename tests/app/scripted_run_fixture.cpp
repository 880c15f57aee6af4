/*
 * Runs the game program under a command script handed over in environment variables, then waits
 * for it to end and checks its error output. The finishing call works on the run that the starting
 * call returns.
 */
#include "scripted_run_fixture.h"

#include <gtest/gtest.h>

namespace duskward::test {

ProgramRun startScriptedGame(const ProgramCopy& copy, const std::string& commands,
                             const std::filesystem::path& game)
{
    const auto script = copy.temp().write("script.txt", commands);
    const auto folder = game.empty() ? copy.folder() / "Game" : game;
    return startProgram(copy, {"--data", folder.string()},
                        {{"DUSKWARD_TEST_SCRIPT", script.string()},
                         {"DUSKWARD_TEST_SHOTS", (copy.folder() / "shot-").string()},
                         {"ASAN_OPTIONS", "detect_leaks=0"}});
}

std::optional<int> finishScriptedRun(ProgramRun& run, std::chrono::milliseconds timeout)
{
    const std::optional<int> code = waitForExit(run, timeout);
    // Read after the wait, so reports written while the program exits are included.
    const std::string err = readOutput(run.err);
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    return code;
}

} // namespace duskward::test
