/*
 * Runs a copy of the built program as a child process in a temporary folder and watches it from
 * outside, through its exit code, output files and windows. ProgramCopy provides the folder,
 * startProgram sends standard output and error to files there and returns a ProgramRun, and the
 * window functions poll that run by process id. waitForExit comes last, since it uses up the run's
 * process; the readers then turn the files into text. The functions that handle a run exist twice,
 * with Win32 calls for Windows and with POSIX and Xlib calls elsewhere.
 */
#include "program_fixture.h"

#include "common/files.h"
#include "kit/command_line.h"
#include "kit/leak_suppressions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;
#endif

namespace duskward::test {
namespace {

// The pause between two looks at a process or its windows, and so roughly how late a change may be
// noticed.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

} // namespace

// folder_ is made from temp_, so temp_ has to be declared before it in the class. Without a
// subfolder the program lies in the temporary folder itself.
ProgramCopy::ProgramCopy(std::string_view subfolder)
    : folder_(subfolder.empty() ? temp_.path() : temp_.makeFolder(subfolder))
{
    const std::filesystem::path source = DUSKWARD_PROGRAM_PATH;
    std::error_code error;
    // A link costs no copying but cannot cross file systems. The error code keeps that case from
    // throwing, and a real copy is made instead; if that fails too, it throws.
    std::filesystem::create_hard_link(source, executable(), error);
    if (error)
        std::filesystem::copy_file(source, executable());
#ifdef _WIN32
    // The one DLL that the program needs lies beside it, as it is delivered.
    std::filesystem::copy_file(source.parent_path() / "SDL3.dll", folder() / "SDL3.dll");
#endif
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string readOutput(const std::filesystem::path& path)
{
    std::string text = readText(path);
#ifdef _WIN32
    std::string out;
    // Drops a carriage return only when a line feed follows: "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    text = std::move(out);
#endif
    return text;
}

std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readText(path));
    // A line feed at the end does not add an empty line: "a\nb\n" gives two lines, while "a\n\nb"
    // gives three.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

#ifdef _WIN32

namespace {

// The process's environment with the changes; names compare without regard to case, as Windows
// compares them.
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& changes)
{
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
    };
    std::map<std::wstring, std::wstring, NoCase> variables;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        // The block is a row of terminated strings, ended by an empty one.
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text = entry;
            // The search starts at 1 so that "=C:=C:\\dir" splits into the name "=C:" and the
            // value "C:\\dir", and not at its first character.
            const auto equals = text.find(L'=', 1); // names of drive folders start with '='
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        // An empty value means removal, so a test cannot set a variable to nothing. A change to
        // "path" finds an existing "Path" and keeps that spelling.
        if (value.empty())
            variables.erase(utf8ToWide(name));
        else
            variables[utf8ToWide(name)] = utf8ToWide(value);
    }
    std::wstring out;
    for (const auto& [name, value] : variables)
        out += name + L"=" + value + L'\0';
    // Each entry has brought its own terminator; this one more marks the end of the block.
    out += L'\0';
    return out;
}

HANDLE createOutputFile(const std::filesystem::path& path)
{
    // The child can use the handle only if it is inheritable. Sharing lets a test read the file
    // while the program still writes, and CREATE_ALWAYS empties what an earlier run left.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Carries the conditions into the callback and the matches out of it, through the one parameter
// that EnumWindows passes on.
struct WindowSearch {
    DWORD pid = 0;
    std::wstring title; // empty: any title
    bool visibleOnly = true;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // TRUE goes on to the next window, also for one that does not match; FALSE would end the
    // enumeration.
    if (pid != search.pid || (search.visibleOnly && !IsWindowVisible(window)))
        return TRUE;
    if (!search.title.empty()) {
        wchar_t text[512] = {};
        GetWindowTextW(window, text, 512);
        if (search.title != text)
            return TRUE;
    }
    search.found.push_back(window);
    return TRUE;
}

std::vector<HWND> programWindows(const ProgramRun& run, const std::string& title, bool visibleOnly)
{
    WindowSearch search{static_cast<DWORD>(run.pid), utf8ToWide(title), visibleOnly, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

ProgramRun startProgram(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment)
{
    ProgramRun run;
    run.out = copy.folder() / "stdout.txt";
    run.err = copy.folder() / "stderr.txt";

    // The command line begins with the program itself, because a program takes the first item as
    // its own name. Quoting keeps paths and arguments with blanks in one piece.
    std::wstring commandLine = kit::quotedArgument(pathToUtf8(copy.executable()));
    for (const std::string& argument : arguments)
        commandLine += L" " + kit::quotedArgument(argument);
    std::wstring variables = environmentBlock(environment);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Reading from NUL ends at once, so a program that reads its input does not wait for a
    // keyboard.
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                            nullptr);
    HANDLE out = createOutputFile(run.out);
    HANDLE err = createOutputFile(run.err);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // The process is created only if all three files opened. CreateProcessW may write into the
    // command line, hence the modifiable buffer.
    const bool created = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(copy.executable().c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT, variables.data(), copy.folder().c_str(), &startup,
                                        &process);
    // The child has its own inherited handles, so these are closed whether or not it started.
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    if (!created)
        throw std::runtime_error("cannot start the program: error " + std::to_string(GetLastError()));
    // The process handle is kept in the run; waitForExit closes it.
    CloseHandle(process.hThread);
    run.process = process.hProcess;
    run.pid = process.dwProcessId;
    return run;
}

std::optional<int> waitForExit(ProgramRun& run, std::chrono::milliseconds timeout)
{
    HANDLE process = static_cast<HANDLE>(run.process);
    if (!process)
        return std::nullopt;
    // The run gives up its handle before the wait, so a second call finds none and returns no
    // code.
    run.process = nullptr;
    std::optional<int> code;
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process, &exitCode))
            code = static_cast<int>(exitCode);
    } else {
        // A program that outlasts the timeout is ended by force, and its code 255 is not reported:
        // the caller gets no value. The second wait is needed because termination is not finished
        // when the call returns.
        TerminateProcess(process, 255);
        WaitForSingleObject(process, INFINITE);
    }
    CloseHandle(process);
    return code;
}

bool hasEnded(const ProgramRun& run)
{
    // A timeout of 0 only looks and does not wait. A run whose handle was given up counts as
    // ended.
    return !run.process || WaitForSingleObject(static_cast<HANDLE>(run.process), 0) == WAIT_OBJECT_0;
}

bool waitForShownWindow(const ProgramRun& run, const std::string& title, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        // Ends the wait early when the program has died, instead of using up the whole timeout.
        if (hasEnded(run))
            return false;
        if (!programWindows(run, title, true).empty())
            return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

std::vector<std::string> shownWindowTitles(const ProgramRun& run)
{
    std::vector<std::string> titles;
    for (HWND window : programWindows(run, {}, true)) {
        wchar_t text[512] = {};
        const int length = GetWindowTextW(window, text, 512);
        titles.push_back(wideToUtf8(std::wstring_view(text, static_cast<std::size_t>(std::max(length, 0)))));
    }
    return titles;
}

bool askProgramToEnd(const ProgramRun& run)
{
    // Hidden windows are asked too, since a program may not show one yet. The messages are posted,
    // so this does not wait for the program to handle them; false means that it had no window to
    // ask.
    const std::vector<HWND> windows = programWindows(run, {}, false);
    for (HWND window : windows)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return !windows.empty();
}

std::optional<std::uint32_t> programExport(const char* name)
{
    // Mapped as an image without running or linking it.
    const std::filesystem::path path = DUSKWARD_PROGRAM_PATH;
    // With this flag Windows neither runs the program's start code nor loads the DLLs it imports.
    const HMODULE program = LoadLibraryExW(path.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!program)
        throw std::runtime_error("cannot map the program: error " + std::to_string(GetLastError()));
    std::optional<std::uint32_t> value;
    // The export is read as a 32-bit variable, so the name must belong to data of that size and
    // not to a function. The value is copied before FreeLibrary takes its address away.
    if (const auto* address = reinterpret_cast<const std::uint32_t*>(GetProcAddress(program, name)))
        value = *address;
    FreeLibrary(program);
    return value;
}

#else

namespace {

std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::string windowTitle(Display* display, Window window)
{
    // Xlib allocates the name, so it has to go back through XFree. A window without a name gives
    // an empty title.
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// Windows of other programs on the shared test display can vanish between listing and asking
// about them; Xlib's default handler would end the test process on the resulting BadWindow.
int ignoreXError(Display*, XErrorEvent*)
{
    // Xlib takes no notice of the value; returning at all is what lets the program go on.
    return 0;
}

// Appends the titles of the shown windows of the process at and under `window`.
void collectShownTitles(Display* display, Window window, pid_t pid, std::vector<std::string>& titles)
{
    XWindowAttributes attributes{};
    // IsViewable asks that all parents are mapped too. A window without a process id gives an
    // empty optional, which equals no number.
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowPid(display, window) == static_cast<unsigned long>(pid))
        titles.push_back(windowTitle(display, window));
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    // Goes down the whole tree, because a window manager may put a program's window inside a frame
    // of its own, and it is then no direct child of the root.
    for (unsigned int i = 0; i < count; ++i)
        collectShownTitles(display, children[i], pid, titles);
    if (children)
        XFree(children);
}

// The X server's connection of a title reader, with an error handler that ignores the windows
// that vanish while they are looked at.
class TitleReader {
public:
    TitleReader() : display_(XOpenDisplay(nullptr)), previous_(XSetErrorHandler(ignoreXError)) {}
    // The handler belongs to the whole process, so the previous one is put back. This runs before
    // display_ is destroyed, so the connection closes under the previous handler.
    ~TitleReader() { XSetErrorHandler(previous_); }
    TitleReader(const TitleReader&) = delete;
    TitleReader& operator=(const TitleReader&) = delete;

    // Has to be true before titles is called, which takes the root window from the connection.
    bool open() const { return display_ != nullptr; }
    std::vector<std::string> titles(pid_t pid) const
    {
        std::vector<std::string> found;
        collectShownTitles(display_.get(), DefaultRootWindow(display_.get()), pid, found);
        return found;
    }

private:
    std::unique_ptr<Display, DisplayCloser> display_;
    XErrorHandler previous_;
};

} // namespace

std::optional<unsigned long> windowPid(Display* display, unsigned long window)
{
    // True asks for the atom without creating it. If it does not exist, no window can carry the
    // property.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    // Success alone is not enough: a property that is absent or of another type also returns it,
    // with a count of 0. Xlib hands out values of format 32 as unsigned long even where that has
    // 64 bits, which is why the data is read as that type.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

ProgramRun startExecutable(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment)
{
    ProgramRun run;
    run.out = folder / "stdout.txt";
    run.err = folder / "stderr.txt";

    auto variables = currentEnvironment();
    for (const auto& [name, value] : environment) {
        // As on Windows, an empty value removes the variable.
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);
    // Pointers are taken only once envText is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling. Both vectors must live until the spawn.
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    // A copy, because the spawn takes pointers to modifiable text. The first argument is also the
    // path that is run, so the list must not be empty.
    std::vector<std::string> argText = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these out in order before it runs the program: input from /dev/null, then
    // the two output files, then the change of folder.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string workingFolder = folder.string();
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // Returns the error number itself instead of setting errno, so the message below is made from
    // the result.
    const int result = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(result));
    return run;
}

ProgramRun startProgram(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment)
{
    // Tells LeakSanitizer which leaks of system libraries to pass over, if the program was built
    // with it.
    const auto suppressions = copy.temp().write("lsan.supp", kit::kSystemLeakSuppressions);
    std::vector<std::pair<std::string, std::string>> variables = {
        {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}};
    // The caller's variables come after this one and are applied in order, so a test can set its
    // own LSAN_OPTIONS.
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<std::string> argText = {copy.executable().string()};
    argText.insert(argText.end(), arguments.begin(), arguments.end());
    return startExecutable(argText, copy.folder(), variables);
}

std::optional<int> waitForExit(ProgramRun& run, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the program still runs. Looking before the clock is checked
        // means that a program that has already ended gives its code even with a timeout of 0.
        const pid_t done = waitpid(run.pid, &status, WNOHANG);
        if (done == run.pid)
            break;
        // An interrupted call is tried again; another error means that there is no such child to
        // wait for.
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= end) {
            kill(run.pid, SIGKILL);
            // Collects the killed process, which would otherwise stay behind as a zombie.
            waitpid(run.pid, &status, 0);
            run.pid = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    run.pid = -1;
    // A program ended by a signal has no exit code, so it gives no value, just as a timeout does.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

bool askProgramToEnd(const ProgramRun& run)
{
    // True means that the signal was sent, not that the program has ended; waitForExit tells that.
    return kill(run.pid, SIGTERM) == 0;
}

bool hasEnded(const ProgramRun& run)
{
    siginfo_t info{};
    // WNOWAIT leaves the ended process uncollected, so waitForExit can still fetch its code. An
    // error, as for a run already waited for, counts as ended.
    if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true;
    // waitid also succeeds when nothing has ended and then leaves the process id at 0.
    return info.si_pid == run.pid;
}

bool waitForShownWindow(const ProgramRun& run, const std::string& title, std::chrono::milliseconds timeout)
{
    // One connection serves the whole wait, and the handler for vanished windows stays in place
    // between the looks.
    const TitleReader reader;
    if (!reader.open())
        return false;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (hasEnded(run))
            return false;
        const std::vector<std::string> titles = reader.titles(run.pid);
        if (std::find(titles.begin(), titles.end(), title) != titles.end())
            return true;
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

std::vector<std::string> shownWindowTitles(const ProgramRun& run)
{
    const TitleReader reader;
    // Without a connection to the display the list is empty, as for a program that shows no
    // window.
    return reader.open() ? reader.titles(run.pid) : std::vector<std::string>{};
}

#endif

} // namespace duskward::test
