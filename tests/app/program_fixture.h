// Runs the built game program as a user would: a copy of the executable in a temporary folder of
// its own (so that its UserData folder, beside it, belongs to the test), started as a child
// process with its output caught in files.
#pragma once

#include "kit/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct _XDisplay; // Xlib's Display, whose header would bring its macros into every test

namespace duskward::test {

// The process id that an X window names in its _NET_WM_PID property; empty when it names none.
std::optional<unsigned long> windowPid(_XDisplay* display, unsigned long window);

class ProgramCopy {
public:
    ProgramCopy();

    const std::filesystem::path& folder() const { return temp_.path(); }
    std::filesystem::path executable() const { return folder() / "Duskward"; }
    std::filesystem::path userData() const { return folder() / "UserData"; }
    const kit::TempFolder& temp() const { return temp_; }

private:
    kit::TempFolder temp_;
};

struct ProgramRun {
    pid_t pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};

// Starts a program (the first argument) in `folder`, its standard output and error caught in files
// there; `environment` sets variables for the child on top of this process's own (an empty value
// removes one; a later entry wins).
ProgramRun startExecutable(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment);

// Starts the copy with the arguments; `environment` sets variables for the child on top of the
// test's own (an empty value removes one). Leak reports of system libraries are suppressed.
ProgramRun startProgram(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment);

// The exit code once the program has ended; empty when it was ended by a signal or did not end
// within the time (it is killed then).
std::optional<int> waitForExit(ProgramRun& run, std::chrono::milliseconds timeout);

// Whether the program has already ended (its exit is not collected).
bool hasEnded(const ProgramRun& run);

// Waits until the X server shows a window of the process with this title; false after the time
// or when the process has ended.
bool waitForShownWindow(const ProgramRun& run, const std::string& title, std::chrono::milliseconds timeout);

// The titles of the process's windows that the X server shows now, as it has them (their WM_NAME);
// empty when it shows none or the display cannot be opened.
std::vector<std::string> shownWindowTitles(const ProgramRun& run);

std::string readText(const std::filesystem::path& path);
// The lines of a text file without their line feeds.
std::vector<std::string> readLines(const std::filesystem::path& path);

} // namespace duskward::test
