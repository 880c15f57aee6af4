// Reading the release list and comparing versions.
#include "launcher/updater.h"
#include "launcher/updater_private.h"

#include <algorithm>
#include <cstdint>

namespace duskward {
namespace {

bool isDigits(std::string_view piece)
{
    return !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two runs of decimal digits compared by value, however long: leading zeros dropped, then the
// longer is larger, then digit by digit.
int compareDecimal(std::string_view a, std::string_view b)
{
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int order = a.compare(b); // char_traits<char> compares as unsigned bytes
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "sha256:" and 64 hex digits, given back as the digits in lower case; empty otherwise.
std::string sha256FromDigestField(std::string_view field)
{
    constexpr std::string_view prefix = "sha256:";
    if (field.size() != prefix.size() + 64 || field.substr(0, prefix.size()) != prefix)
        return {};
    std::string hex(field.substr(prefix.size()));
    if (!std::all_of(hex.begin(), hex.end(), isHexDigit))
        return {};
    for (char& c : hex)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return hex;
}

} // namespace

std::string releaseAssetName(std::string_view version)
{
    return "DuskwardRekindled-" + std::string(version) + "-windows-x64.zip";
}

bool isUsableVersion(std::string_view version)
{
    return !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '+';
    });
}

std::string readJsonString(std::string_view text, std::string_view key)
{
    const std::string quotedKey = "\"" + std::string(key) + "\"";
    const std::size_t keyAt = text.find(quotedKey);
    if (keyAt == std::string_view::npos)
        return {};
    const std::size_t colon = text.find(':', keyAt + quotedKey.size());
    if (colon == std::string_view::npos)
        return {};
    const std::size_t open = text.find('"', colon);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(text.substr(open + 1, close - open - 1));
}

std::vector<std::string> splitVersion(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

int compareVersionParts(std::string_view a, std::string_view b)
{
    const std::vector<std::string> left = splitVersion(a);
    const std::vector<std::string> right = splitVersion(b);
    const std::size_t shared = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < shared; ++i) {
        const int order = isDigits(left[i]) && isDigits(right[i]) ? compareDecimal(left[i], right[i])
                                                                  : compareBytes(left[i], right[i]);
        if (order != 0)
            return order;
    }
    // Piece counts are bounded by the text sizes; keep the difference inside int all the same.
    const auto difference = static_cast<std::int64_t>(left.size()) - static_cast<std::int64_t>(right.size());
    return static_cast<int>(std::clamp<std::int64_t>(difference, -1'000'000, 1'000'000));
}

int compareVersions(std::string_view a, std::string_view b)
{
    const std::size_t dashA = a.find('-');
    const std::size_t dashB = b.find('-');
    const int cores = compareVersionParts(a.substr(0, dashA), b.substr(0, dashB));
    if (cores != 0)
        return cores;
    const bool suffixA = dashA != std::string_view::npos;
    const bool suffixB = dashB != std::string_view::npos;
    if (!suffixA && !suffixB)
        return 0;
    if (!suffixA)
        return 1;
    if (!suffixB)
        return -1;
    return compareVersionParts(a.substr(dashA + 1), b.substr(dashB + 1));
}

std::string findAssetDigest(std::string_view releaseList, std::string_view assetName)
{
    // A small walk over the JSON text: strings (with their escapes skipped), and the nesting of
    // objects and arrays. For every open object it remembers whether its own "name" member is the
    // asset's name and what its own "digest" member holds.
    struct Level {
        bool isObject = false;
        std::string key;  // the member whose value comes next (objects)
        bool named = false;
        std::string digest;
        bool hasDigest = false;
    };
    // The release list nests a few levels deep; a text nested far deeper is no release list, and
    // following it would take memory in proportion to the whole text.
    constexpr std::size_t maxDepth = 64;
    std::vector<Level> levels;
    std::string found;
    bool conflict = false;

    const auto skipSpace = [&](std::size_t at) {
        while (at < releaseList.size() && (releaseList[at] == ' ' || releaseList[at] == '\t' ||
                                           releaseList[at] == '\n' || releaseList[at] == '\r'))
            ++at;
        return at;
    };

    std::size_t at = 0;
    while (at < releaseList.size()) {
        const char c = releaseList[at];
        if (c == '"') {
            const std::size_t start = at + 1;
            std::size_t end = start;
            while (end < releaseList.size() && releaseList[end] != '"')
                end += releaseList[end] == '\\' ? 2 : 1;
            if (end >= releaseList.size())
                break; // an unterminated string ends the text
            const std::string_view value = releaseList.substr(start, end - start);
            at = end + 1;
            if (levels.empty() || !levels.back().isObject)
                continue;
            Level& level = levels.back();
            const std::size_t next = skipSpace(at);
            if (level.key.empty() && next < releaseList.size() && releaseList[next] == ':') {
                level.key = std::string(value);
                at = next + 1;
                continue;
            }
            if (level.key == "name" && value == assetName)
                level.named = true;
            if (level.key == "digest") {
                level.digest = std::string(value);
                level.hasDigest = true;
            }
            level.key.clear();
            continue;
        }
        if (c == '{' || c == '[') {
            if (levels.size() >= maxDepth)
                return {};
            if (!levels.empty())
                levels.back().key.clear(); // a nested value is no string member
            Level level;
            level.isObject = c == '{';
            levels.push_back(std::move(level));
        } else if (c == '}' || c == ']') {
            if (levels.empty())
                break;
            const Level level = std::move(levels.back());
            levels.pop_back();
            if (level.isObject && level.named) {
                const std::string digest = level.hasDigest ? sha256FromDigestField(level.digest) : std::string();
                if (digest.empty() || (!found.empty() && digest != found))
                    conflict = true;
                else
                    found = digest;
            }
        } else if (c == ',') {
            if (!levels.empty())
                levels.back().key.clear();
        }
        ++at;
    }
    return conflict ? std::string() : found;
}

} // namespace duskward
