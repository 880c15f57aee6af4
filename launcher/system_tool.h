#pragma once
// Running the operating system's command-line tools (curl, tar) as hidden child processes.
//
// A tool is always started from an absolute path with an argument vector, never through a shell:
// on Windows <system folder>\<tool>.exe with a command line quoted so that the C runtime splits it
// back into exactly the given arguments; on Linux /usr/bin/curl and /usr/bin/bsdtar (which reads
// zip archives) for "curl" and "tar". The updater reaches the tools through a ToolRunner so that
// tests can put their own transport in its place.
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

struct ToolRun {
    int exitCode = -1;  // -1: the process could not be created
    std::string output; // what the tool wrote to its standard output
    bool outputComplete = true; // false when the output was longer than the runner keeps
};

class ToolRunner {
public:
    virtual ~ToolRunner() = default;
    // Runs the tool ("curl" or "tar") with the arguments and waits, without time limit, for it
    // to end.
    virtual ToolRun run(std::string_view tool, const std::vector<std::string>& arguments) = 0;
};

// The runner of the real system tools.
ToolRunner& systemToolRunner();

// runSystemTool's exit code: the real tool's, or -1 when it could not be started.
int runSystemTool(std::string_view tool, const std::vector<std::string>& arguments);

enum class ToolPlatform { Windows, Linux };

// How a tool is started on a platform: the program file, the argument vector (Linux: argv, its
// first element the program path) and the command line (Windows).
struct ToolCommand {
    std::string program; // empty: no such tool on that platform
    std::vector<std::string> argv;
    std::string commandLine;
};

// systemFolder: the Windows system folder (GetSystemDirectoryW) as UTF-8; unused for Linux.
ToolCommand buildToolCommand(ToolPlatform platform, std::string_view systemFolder, std::string_view tool,
                             const std::vector<std::string>& arguments);

// One argument in double quotes, quoted by the rules by which the C runtime splits a Windows
// command line: backslashes before a double quote or the closing quote are doubled, double quotes
// are escaped.
std::string quoteWindowsArgument(std::string_view argument);

// curl's arguments for one transfer: user configuration files ignored, HTTPS only for the request
// and every redirection, fail on HTTP errors, silent but for errors, follow redirections, give up
// after maxSeconds, write to outputPath. Certificate checks stay on.
std::vector<std::string> curlArguments(std::string_view address, std::string_view outputPath, int maxSeconds);

} // namespace duskward
