/*
 * Keeps the interface language and game folder between runs as key=value lines in launcher.ini.
 * Reading sets the system's default language first and then lets the file's lines overwrite it, so
 * a missing key leaves a usable value.
 */
#include "launcher/launcher_state.h"

#include "common/paths.h"
#include "launcher/launcher_texts.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace duskward {
namespace {

const char kIniName[] = "launcher.ini";

} // namespace

void parseLauncherIni(const std::string& text, LauncherState& state)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(begin, end - begin);
        // Steps over the line feed; after a last line without one this lands past the end and
        // stops the loop.
        begin = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        // "language=" alone is 9 characters, so it passes and reads as 0. "language=7" is clamped
        // to 2 and "language=-3" to 0.
        if (line.size() > 8 && line.rfind("language=", 0) == 0) {
            // The number as the C library reads it (leading blanks, sign, digits; none gives 0),
            // saturated rather than overflowing, then kept to the three languages.
            const long long value = std::strtoll(line.c_str() + 9, nullptr, 10);
            state.language = static_cast<std::int32_t>(std::clamp<long long>(value, kLauncherEnglish, kLauncherFrench));
        } else if (line.size() >= 5 && line.rfind("game=", 0) == 0) {
            state.gameFolder = line.substr(5);
        }
    }
}

std::string formatLauncherIni(const LauncherState& state)
{
    return "language=" + std::to_string(state.language) + "\ngame=" + state.gameFolder + "\n";
}

void readLauncherIni(LauncherState& state)
{
    state.language = defaultUiLanguage();
    parseLauncherIni(readUserDataFile(kIniName), state);
}

void writeLauncherIni(const LauncherState& state)
{
    writeUserDataFile(kIniName, formatLauncherIni(state));
}

} // namespace duskward
