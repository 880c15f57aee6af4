#include "data/level_folders.h"

#include "common/files.h"
#include "data/data_path.h"
#include "data/level_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace duskward {
namespace {

// Calls `visit` with every entry of the game folder at `path` (a game path, mapped through
// `resolveGamePath`). A missing folder visits nothing; an error of the system ends the walk.
template <typename Visit>
void forEachFolderEntry(const std::string& path, Visit&& visit)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(utf8Path(resolveGamePath(path)), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        visit(*it);
}

template <typename Char>
bool isDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

template <typename Char>
Char asciiLower(Char c)
{
    return (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
}

// The number that a name of one or more decimal digits spells; none for any other name and for a
// number past the i32 range.
template <typename String>
std::optional<std::int32_t> decimalName(const String& name)
{
    if (name.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const auto c : name) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - decltype(c)('0'));
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// The view number of a name "view_NNs" (any letter case), none for any other name.
template <typename String>
std::optional<std::int32_t> viewPictureName(const String& name)
{
    using Char = typename String::value_type;
    constexpr char kPrefix[] = "view_";
    if (name.size() != 8)
        return std::nullopt;
    for (std::size_t i = 0; i < 5; ++i)
        if (asciiLower(name[i]) != Char(kPrefix[i]))
            return std::nullopt;
    if (!isDigit(name[5]) || !isDigit(name[6]) || asciiLower(name[7]) != Char('s'))
        return std::nullopt;
    return static_cast<std::int32_t>((name[5] - Char('0')) * 10 + (name[6] - Char('0')));
}

} // namespace

std::vector<std::int32_t> listLevels(const std::string& dataFolder)
{
    std::vector<std::int32_t> numbers;
    forEachFolderEntry(joinDataPath(dataFolder, "levels"), [&](const std::filesystem::directory_entry& entry) {
        std::error_code ec;
        // The entry's own kind: a link to a folder is not a level folder.
        if (!std::filesystem::is_directory(entry.symlink_status(ec)) || ec)
            return;
        if (const auto number = decimalName(entry.path().filename().native()))
            numbers.push_back(*number);
    });
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::vector<std::int32_t> listLevelViews(const std::string& dataFolder, std::int32_t level)
{
    std::vector<std::int32_t> views;
    forEachFolderEntry(joinDataPath(joinDataPath(dataFolder, "levels"), std::to_string(level)), [&](const std::filesystem::directory_entry& entry) {
        if (const auto view = viewPictureName(entry.path().filename().native()))
            views.push_back(*view);
    });
    std::sort(views.begin(), views.end());
    return views;
}

std::string viewFilePath(const std::string& dataFolder, std::int32_t level, std::int32_t view, char letter)
{
    char name[24];
    if (letter != 0)
        std::snprintf(name, sizeof name, "view_%02d%c", static_cast<int>(view), letter);
    else
        std::snprintf(name, sizeof name, "view_%02d", static_cast<int>(view));
    return levelFilePath(dataFolder, level, name);
}

} // namespace duskward
