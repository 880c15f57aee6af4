#include "program_fixture.h"

#include "kit/leak_suppressions.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace duskward::test {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);

std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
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
    return 0;
}

// Appends the titles of the shown windows of the process at and under `window`.
void collectShownTitles(Display* display, Window window, pid_t pid, std::vector<std::string>& titles)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        windowPid(display, window) == static_cast<unsigned long>(pid))
        titles.push_back(windowTitle(display, window));
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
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
    ~TitleReader() { XSetErrorHandler(previous_); }
    TitleReader(const TitleReader&) = delete;
    TitleReader& operator=(const TitleReader&) = delete;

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
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return pid;
}

ProgramCopy::ProgramCopy()
{
    const std::filesystem::path source = DUSKWARD_PROGRAM_PATH;
    std::error_code error;
    std::filesystem::create_hard_link(source, executable(), error);
    if (error)
        std::filesystem::copy_file(source, executable());
}

ProgramRun startExecutable(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                           const std::vector<std::pair<std::string, std::string>>& environment)
{
    ProgramRun run;
    run.out = folder / "stdout.txt";
    run.err = folder / "stderr.txt";

    auto variables = currentEnvironment();
    for (const auto& [name, value] : environment) {
        if (value.empty())
            variables.erase(name);
        else
            variables[name] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : variables)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argText)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string workingFolder = folder.string();
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    const int result = posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0)
        throw std::runtime_error(std::string("cannot start the program: ") + std::strerror(result));
    return run;
}

ProgramRun startProgram(const ProgramCopy& copy, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& environment)
{
    const auto suppressions = copy.temp().write("lsan.supp", kit::kSystemLeakSuppressions);
    std::vector<std::pair<std::string, std::string>> variables = {
        {"LSAN_OPTIONS", "suppressions=" + suppressions.string()}};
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
        const pid_t done = waitpid(run.pid, &status, WNOHANG);
        if (done == run.pid)
            break;
        if (done < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= end) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            run.pid = -1;
            return std::nullopt;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    run.pid = -1;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return std::nullopt;
}

bool hasEnded(const ProgramRun& run)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true;
    return info.si_pid == run.pid;
}

bool waitForShownWindow(const ProgramRun& run, const std::string& title, std::chrono::milliseconds timeout)
{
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
    return reader.open() ? reader.titles(run.pid) : std::vector<std::string>{};
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::istringstream in(readText(path));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace duskward::test
