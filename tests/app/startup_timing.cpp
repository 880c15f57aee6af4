// How long the game takes to start and to end, against the floor that its window and graphics
// libraries set: a timing program run by hand (not a test), on an X server such as the test
// command's Xvfb:
//
//     xvfb-run -a -s "-screen 0 1600x1200x24" build/release/tests/app/app_startup_timing [rounds]
//
// Each round starts `Duskward` on a small game folder (the test kit's start folder: one level,
// no front end, so the first frame is already the level's view) and the bare program
// (bare_program.cpp, built beside it) one after the other, the order swapped every round so that
// the load of a shared machine weighs on both alike. Each program is watched from the X server
// only; neither is changed for it:
//
//   first frame    from starting the process to the map of its window: both show their window
//                  right after their first frame has been drawn into it;
//   first picture  from starting the process to the moment the window holds the picture: the
//                  view's colour at one point of the view (the bare program clears its window to
//                  that colour);
//   window gone    from the close request sent to the window (as the window manager's close
//                  button sends it) to the moment the window leaves the screen (unmapped or
//                  destroyed);
//   exit           from the same close request to the end of the process.
//
// It prints every round, then the median, the smallest and the largest value of each figure and
// the ratio of the medians. The programs run with SDL's dummy audio driver unless SDL_AUDIO_DRIVER
// is set: the game then opens and closes an audio device as it would on a machine with sound.
#include "program_fixture.h"

#include "kit/start_folder_writer.h"
#include "kit/temp_folder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using duskward::test::windowPid;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRoundTimeout = 60s;
constexpr int kDefaultRounds = 12;
// The point of the 640 x 480 view that is watched: inside one block of the start folder's pattern,
// away from the hero and the level's object.
constexpr int kWatchedX = 120;
constexpr int kWatchedY = 120;
constexpr int kColourTolerance = 6;

struct Figures {
    double firstFrameMs = 0.0;
    double firstPictureMs = 0.0;
    double windowGoneMs = 0.0;
    double exitMs = 0.0;
};

struct WatchedProgram {
    std::string name;
    std::vector<std::string> argv; // the program and its arguments
    std::string workingFolder;
};

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The window's pixel at the watched point of the view, which fills the largest 4:3 area centred in
// the window; empty while the window cannot be read.
std::optional<std::uint32_t> watchedPixel(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    const double scale = std::min(attributes.width / 640.0, attributes.height / 480.0);
    const int x = static_cast<int>((attributes.width - 640.0 * scale) / 2 + (kWatchedX + 0.5) * scale);
    const int y = static_cast<int>((attributes.height - 480.0 * scale) / 2 + (kWatchedY + 0.5) * scale);
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel & 0xFFFFFF;
}

bool closeTo(std::uint32_t pixel, std::uint32_t colour)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > kColourTolerance)
            return false;
    }
    return true;
}

void sendCloseRequest(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

pid_t spawn(const WatchedProgram& program, const std::vector<std::pair<std::string, std::string>>& environment)
{
    return duskward::test::startExecutable(program.argv, program.workingFolder, environment).pid;
}

// Runs the program once and watches it; empty when it did not show its picture or end in time.
std::optional<Figures> watchOnce(Display* display, const WatchedProgram& program, std::uint32_t colour,
                                 const std::vector<std::pair<std::string, std::string>>& environment)
{
    XSync(display, True); // forget the events of earlier rounds
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, environment);
    const auto deadline = start + kRoundTimeout;

    Window window = 0;
    std::optional<Clock::time_point> shown;
    std::optional<Clock::time_point> picture;
    while (!picture && Clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !shown &&
                windowPid(display, event.xmap.window) == static_cast<unsigned long>(pid)) {
                shown = Clock::now();
                window = event.xmap.window;
            }
        }
        if (shown) {
            const std::optional<std::uint32_t> pixel = watchedPixel(display, window);
            if (pixel && closeTo(*pixel, colour))
                picture = Clock::now();
        }
        if (!picture) {
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, shown ? 0 : 1);
            if (shown)
                usleep(250);
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its picture showed\n", program.name.c_str());
            return std::nullopt;
        }
    }
    if (!picture) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "%s showed no picture in time\n", program.name.c_str());
        return std::nullopt;
    }

    const Clock::time_point quit = Clock::now();
    sendCloseRequest(display, window);
    const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    std::optional<Clock::time_point> gone;
    bool ended = false;
    const auto exitDeadline = quit + kRoundTimeout;
    while (exitWatch >= 0 && !ended && Clock::now() < exitDeadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const bool leaves = (event.type == UnmapNotify && event.xunmap.window == window) ||
                                (event.type == DestroyNotify && event.xdestroywindow.window == window);
            if (leaves && !gone)
                gone = Clock::now();
        }
        std::array<pollfd, 2> watched{{{exitWatch, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}}};
        poll(watched.data(), watched.size(), 100);
        ended = (watched[0].revents & POLLIN) != 0;
    }
    const Clock::time_point exited = Clock::now();
    if (exitWatch >= 0)
        close(exitWatch);
    if (!ended)
        kill(pid, SIGKILL);
    // A window that was still mapped when the process ended left the screen with it.
    if (!gone)
        gone = exited;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not end cleanly on the close request\n", program.name.c_str());
        return std::nullopt;
    }
    return Figures{msBetween(start, *shown), msBetween(start, *picture), msBetween(quit, *gone), msBetween(quit, exited)};
}

// The size of the game's window once it has been shown, from one run of the game.
std::optional<std::pair<int, int>> gameWindowSize(Display* display, const WatchedProgram& game, std::uint32_t colour,
                                                  const std::vector<std::pair<std::string, std::string>>& environment)
{
    XSync(display, True);
    const pid_t pid = spawn(game, environment);
    const auto deadline = Clock::now() + kRoundTimeout;
    std::optional<std::pair<int, int>> size;
    while (!size && Clock::now() < deadline) {
        XEvent event;
        if (!XPending(display)) {
            usleep(1000);
            continue;
        }
        XNextEvent(display, &event);
        if (event.type != MapNotify || windowPid(display, event.xmap.window) != static_cast<unsigned long>(pid))
            continue;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, event.xmap.window, &attributes))
            size = std::make_pair(attributes.width, attributes.height);
        sendCloseRequest(display, event.xmap.window);
    }
    if (!size)
        kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return size;
}

struct Spread {
    double median = 0.0;
    double smallest = 0.0;
    double largest = 0.0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    Spread spread;
    spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    spread.smallest = values.front();
    spread.largest = values.back();
    return spread;
}

void printFigure(const char* name, const std::vector<Figures>& game, const std::vector<Figures>& bare,
                 double Figures::*figure)
{
    std::vector<double> gameValues;
    std::vector<double> bareValues;
    for (const Figures& f : game)
        gameValues.push_back(f.*figure);
    for (const Figures& f : bare)
        bareValues.push_back(f.*figure);
    const Spread g = spreadOf(gameValues);
    const Spread b = spreadOf(bareValues);
    std::printf("%-14s Duskward %7.1f ms (%.1f..%.1f)   bare %7.1f ms (%.1f..%.1f)   ratio %.2f\n", name, g.median,
                g.smallest, g.largest, b.median, b.smallest, b.largest, g.median / b.median);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display: run it under xvfb-run\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // The game in a folder of its own, so that its UserData folder (beside it) belongs to this run.
    duskward::test::ProgramCopy copy;
    kit::writeStartFolder(copy.temp(), "Game");
    const WatchedProgram game{"Duskward", {copy.executable().string(), "--data", (copy.folder() / "Game").string()},
                              copy.folder().string()};
    const std::array<std::uint8_t, 3> rgb = kit::startViewColour(kWatchedX, kWatchedY);
    const std::uint32_t colour = (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];

    std::vector<std::pair<std::string, std::string>> environment = {{"SDL_VIDEO_DRIVER", "x11"}};
    if (!std::getenv("SDL_AUDIO_DRIVER"))
        environment.emplace_back("SDL_AUDIO_DRIVER", "dummy");

    // One run of each before the rounds: it fills the system's caches, and the game's tells the
    // size of its window, which the bare program then takes.
    const std::optional<std::pair<int, int>> size = gameWindowSize(display, game, colour, environment);
    if (!size) {
        std::fprintf(stderr, "the game showed no window\n");
        return 1;
    }
    char colourText[16];
    std::snprintf(colourText, sizeof colourText, "0x%06X", static_cast<unsigned>(colour));
    const WatchedProgram bare{"bare program",
                              {DUSKWARD_BARE_PROGRAM_PATH, std::to_string(size->first), std::to_string(size->second),
                               colourText},
                              copy.folder().string()};
    if (!watchOnce(display, bare, colour, environment))
        return 1;

    std::printf("window %d x %d, %d rounds\n", size->first, size->second, rounds);
    std::printf("round  program        first frame  first picture  window gone   exit (ms)\n");
    std::vector<Figures> gameFigures;
    std::vector<Figures> bareFigures;
    for (int round = 0; round < rounds; ++round) {
        const bool gameFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isGame = gameFirst == (turn == 0);
            const WatchedProgram& program = isGame ? game : bare;
            const std::optional<Figures> figures = watchOnce(display, program, colour, environment);
            if (!figures)
                return 1;
            (isGame ? gameFigures : bareFigures).push_back(*figures);
            std::printf("%5d  %-13s %12.1f %14.1f %12.1f %10.1f\n", round + 1, program.name.c_str(),
                        figures->firstFrameMs, figures->firstPictureMs, figures->windowGoneMs, figures->exitMs);
            std::fflush(stdout);
        }
    }
    std::printf("\nmedian (smallest..largest) of %d rounds\n", rounds);
    printFigure("first frame", gameFigures, bareFigures, &Figures::firstFrameMs);
    printFigure("first picture", gameFigures, bareFigures, &Figures::firstPictureMs);
    printFigure("window gone", gameFigures, bareFigures, &Figures::windowGoneMs);
    printFigure("exit", gameFigures, bareFigures, &Figures::exitMs);
    XCloseDisplay(display);
    return 0;
}
