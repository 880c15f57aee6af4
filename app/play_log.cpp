#include "app/play_log.h"

#include "common/files.h"
#include "common/paths.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace duskward {
namespace {

struct PlayLog {
    bool on = false;
};

PlayLog& playLog()
{
    static PlayLog state;
    return state;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

} // namespace

void startPlayLog()
{
    const std::string folder = getUserDataFolder();
    if (folder.empty())
        return;
    // A missing play.log (the first run) is no error: the old one is simply not there to keep.
    // One that another program holds open without letting it be renamed (a log viewer on Windows)
    // is copied instead and emptied, so that this run still starts a log of its own.
    const std::string log = folder + "play.log";
    const std::string previous = folder + "play.prev.log";
    if (!replaceFile(log, previous)) {
        std::error_code ec;
        if (std::filesystem::copy_file(utf8Path(log), utf8Path(previous),
                                       std::filesystem::copy_options::overwrite_existing, ec)) {
            if (std::FILE* f = openFile(log, "wb"))
                std::fclose(f);
        }
    }
    playLog().on = true;
    writeLogLine("==== play log started " + localTimeNow());
}

void writeLogLine(const std::string& text)
{
    if (!playLog().on)
        return;
    const std::string folder = getUserDataFolder();
    if (folder.empty())
        return;
    std::FILE* f = openFile(folder + "play.log", "ab");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

std::string formatGameLogPrefix(double seconds, int levelNumber, int cameraNumber, double heroX, double heroY,
                                double heroZ)
{
    static constexpr const char* kFormat = "%8.1f s  level %d camera %d  hero %.0f,%.0f,%.0f  ";
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof(buffer), kFormat, seconds, levelNumber, cameraNumber, heroX, heroY,
                                heroZ);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof(buffer))
        return std::string(buffer, static_cast<std::size_t>(n));
    // Far-off coordinates print long; the whole prefix is kept rather than cut.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), kFormat, seconds, levelNumber, cameraNumber, heroX, heroY, heroZ);
    return std::string(big.data(), static_cast<std::size_t>(n));
}

bool isPlayLogOn()
{
    return playLog().on;
}

void stopPlayLog()
{
    playLog().on = false;
}

} // namespace duskward
