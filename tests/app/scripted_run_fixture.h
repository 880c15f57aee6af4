// The game program run by the scripted test driver, as the program tests run it.
#pragma once

#include "program_fixture.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace duskward::test {

// Starts the copy on the game folder `game` (by default "Game" beside it) with the scripted test
// driver's commands, screenshots going to "shot-" + name + ".bmp" beside the copy. Mesa's driver
// leaves what it keeps at shut-down without a module name, so no leak report is asked for.
ProgramRun startScriptedGame(const ProgramCopy& copy, const std::string& commands,
                             const std::filesystem::path& game = {});

// Waits up to `timeout` for the run to end and expects no sanitizer report and no runtime error on
// its error output; the exit code, empty when it was ended by a signal or did not end in time.
std::optional<int> finishScriptedRun(ProgramRun& run, std::chrono::milliseconds timeout);

} // namespace duskward::test
