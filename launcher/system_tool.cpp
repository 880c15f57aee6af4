#include "launcher/system_tool.h"

#include "common/files.h"

#include <algorithm>
#include <array>
#include <cstddef>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace duskward {
namespace {

// More output than this is drained and dropped; the listings the updater reads are far smaller.
constexpr std::size_t maxKeptOutput = 16u << 20;

struct LinuxTool {
    std::string_view name;
    std::string_view program;
};

// Debian's bsdtar (libarchive-tools) unpacks zip archives, as the tar of Windows does; GNU tar
// cannot.
constexpr std::array<LinuxTool, 2> linuxTools{{
    {"curl", "/usr/bin/curl"},
    {"tar", "/usr/bin/bsdtar"},
}};

bool hasNul(const std::vector<std::string>& arguments)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [](const std::string& a) { return a.find('\0') != std::string::npos; });
}

void keepOutput(ToolRun& run, const char* bytes, std::size_t count)
{
    const std::size_t room = maxKeptOutput - std::min(maxKeptOutput, run.output.size());
    if (count > room)
        run.outputComplete = false;
    run.output.append(bytes, std::min(count, room));
}

#ifdef _WIN32

std::string systemFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return {};
    return wideToUtf8(std::wstring_view(buffer, length));
}

// The child gets the write end of the output pipe and the null device as its standard handles,
// and inherits no other handle: the attribute list names the only two it may inherit.
ToolRun runCommand(const ToolCommand& command)
{
    ToolRun run;
    const std::wstring program = utf8ToWide(command.program);
    std::wstring line = utf8ToWide(command.commandLine);
    if (program.empty() || line.empty())
        return run;

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                             OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return run;
    }

    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBytes(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBytes.data());
    HANDLE inherited[2] = {writeEnd, nul};
    bool ready = listSize > 0 && InitializeProcThreadAttributeList(list, 1, 0, &listSize);
    const bool listMade = ready;
    ready = ready && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                               sizeof(inherited), nullptr, nullptr);

    PROCESS_INFORMATION process{};
    BOOL created = FALSE;
    if (ready) {
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof(startup);
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
        startup.StartupInfo.hStdInput = nul;
        startup.StartupInfo.hStdOutput = writeEnd;
        startup.StartupInfo.hStdError = nul;
        startup.lpAttributeList = list;
        created = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                 &startup.StartupInfo, &process);
    }
    if (listMade)
        DeleteProcThreadAttributeList(list);
    CloseHandle(writeEnd);
    CloseHandle(nul);
    if (!created) {
        CloseHandle(readEnd);
        return run;
    }

    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        keepOutput(run, buffer, got);
    CloseHandle(readEnd);

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.hProcess, &exitCode))
        run.exitCode = static_cast<int>(exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

#else

// posix_spawn with the program's absolute path: no shell, no search of PATH. Standard input and
// error go to /dev/null, standard output into a pipe, and every other descriptor is closed in
// the child.
ToolRun runCommand(const ToolCommand& command)
{
    ToolRun run;
    if (command.program.empty() || command.argv.empty())
        return run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // A SIGPIPE the launcher ignores must not be ignored by the tool.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.reserve(command.argv.size() + 1);
    for (const std::string& a : command.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    const int spawned = posix_spawn(&child, command.program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }

    char buffer[16384];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], buffer, sizeof(buffer));
        if (got > 0)
            keepOutput(run, buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);

    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited != child)
        return run;
    // A tool killed by a signal did not finish: a failure like any non-zero exit code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return run;
}

#endif

class SystemToolRunner final : public ToolRunner {
public:
    ToolRun run(std::string_view tool, const std::vector<std::string>& arguments) override
    {
        // An argument holding a NUL byte would be cut short on its way to the tool.
        if (hasNul(arguments))
            return {};
#ifdef _WIN32
        const std::string folder = systemFolder();
        if (folder.empty())
            return {};
        return runCommand(buildToolCommand(ToolPlatform::Windows, folder, tool, arguments));
#else
        return runCommand(buildToolCommand(ToolPlatform::Linux, {}, tool, arguments));
#endif
    }
};

} // namespace

ToolRunner& systemToolRunner()
{
    static SystemToolRunner runner;
    return runner;
}

int runSystemTool(std::string_view tool, const std::vector<std::string>& arguments)
{
    return systemToolRunner().run(tool, arguments).exitCode;
}

std::string quoteWindowsArgument(std::string_view argument)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a double quote.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

ToolCommand buildToolCommand(ToolPlatform platform, std::string_view systemFolder, std::string_view tool,
                             const std::vector<std::string>& arguments)
{
    ToolCommand command;
    if (platform == ToolPlatform::Windows) {
        // The tool's name is ours, never read from outside; it must stay a plain file name.
        if (systemFolder.empty() || tool.empty() || tool.find_first_of("\\/:\"") != std::string_view::npos)
            return command;
        command.program = std::string(systemFolder);
        if (command.program.back() != '\\')
            command.program += '\\';
        command.program += std::string(tool) + ".exe";
        // The program's own path is read up to the next double quote, without escapes.
        command.commandLine = "\"" + command.program + "\"";
        for (const std::string& a : arguments)
            command.commandLine += " " + quoteWindowsArgument(a);
    } else {
        for (const LinuxTool& known : linuxTools)
            if (known.name == tool)
                command.program = std::string(known.program);
        if (command.program.empty())
            return command;
    }
    command.argv.push_back(command.program);
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> curlArguments(std::string_view address, std::string_view outputPath, int maxSeconds)
{
    // "-q" must come first to keep curl from reading the user's .curlrc.
    return {"-q",
            "--proto",
            "=https",
            "--proto-redir",
            "=https",
            "-fsSL",
            "--max-time",
            std::to_string(maxSeconds),
            "-o",
            std::string(outputPath),
            "--",
            std::string(address)};
}

} // namespace duskward
