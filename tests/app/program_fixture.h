// Runs the built game program as a user would: a copy of the executable in a temporary folder of
// its own (so that its UserData folder, beside it, belongs to the test; on Windows with SDL3.dll
// beside it), started as a child process with its output caught in files.
#pragma once

#include "kit/temp_folder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>

struct _XDisplay; // Xlib's Display, whose header would bring its macros into every test
#endif

namespace duskward::test {

#ifndef _WIN32
// The process id that an X window names in its _NET_WM_PID property; empty when it names none.
std::optional<unsigned long> windowPid(_XDisplay* display, unsigned long window);
#endif

class ProgramCopy {
public:
    // The copy lies in the temporary folder itself, or in its sub-folder `subfolder` (UTF-8).
    explicit ProgramCopy(std::string_view subfolder = {});

    const std::filesystem::path& folder() const { return folder_; }
#ifdef _WIN32
    std::filesystem::path executable() const { return folder() / "Duskward.exe"; }
#else
    std::filesystem::path executable() const { return folder() / "Duskward"; }
#endif
    std::filesystem::path userData() const { return folder() / "UserData"; }
    const kit::TempFolder& temp() const { return temp_; }

private:
    kit::TempFolder temp_;
    std::filesystem::path folder_;
};

struct ProgramRun {
#ifdef _WIN32
    void* process = nullptr; // the process handle, closed by waitForExit
    unsigned long pid = 0;
#else
    pid_t pid = -1;
#endif
    std::filesystem::path out;
    std::filesystem::path err;
};

#ifndef _WIN32
// Starts a program (the first argument) in `folder`, its standard output and error caught in files
// there; `environment` sets variables for the child on top of this process's own (an empty value
// removes one; a later entry wins). For the start-up timing program, which runs only on Linux.
ProgramRun startExecutable(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment);
#endif

// Starts the copy with the arguments; `environment` sets variables for the child on top of the
// test's own (an empty value removes one). Leak reports of system libraries are suppressed.
ProgramRun startProgram(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment);

// The exit code once the program has ended; empty when it was ended by a signal or did not end
// within the time (it is killed then).
std::optional<int> waitForExit(ProgramRun& run, std::chrono::milliseconds timeout);

// Whether the program has already ended (its exit is not collected).
bool hasEnded(const ProgramRun& run);

// Waits until the X server (on Windows: the desktop) shows a window of the process with this
// title; false after the time or when the process has ended.
bool waitForShownWindow(const ProgramRun& run, const std::string& title, std::chrono::milliseconds timeout);

// The titles of the process's windows that the X server shows now, as it has them (their WM_NAME;
// on Windows the desktop's shown top-level windows and their text); empty when it shows none or
// the display cannot be opened.
std::vector<std::string> shownWindowTitles(const ProgramRun& run);

// Asks the program to end as the system does when it shuts down: SIGTERM; on Windows, which has
// none, every top-level window of the process is asked to close, as its close button does. False
// when the request cannot be made (on Windows: the process has no window).
bool askProgramToEnd(const ProgramRun& run);

#ifdef _WIN32
// The 32-bit value that the built program exports under the name, as a driver that looks it up
// finds it; empty when it exports no such name.
std::optional<std::uint32_t> programExport(const char* name);
#endif

std::string readText(const std::filesystem::path& path);
// What the program wrote to its standard output or error: the text with "\n" line ends (the C
// runtime of Windows writes "\r\n" for them).
std::string readOutput(const std::filesystem::path& path);
// The lines of a text file without their line feeds.
std::vector<std::string> readLines(const std::filesystem::path& path);

} // namespace duskward::test
