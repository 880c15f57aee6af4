/*
 * Builds the texts of a game folder and serves them through a cache shared by the whole process.
 * The public queries take the cache's mutex and call `forFolder`, which runs `readGameTexts` when
 * a folder string is new. That build loads the executable once and uses it three ways: its size
 * feeds the language choice, its raw bytes are searched for the locale file's name, and its image
 * yields the menu texts and the document map.
 */
#include "data/game_texts.h"

#include "common/files.h"
#include "data/byte_reader.h"

#include <array>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>

namespace duskward {
namespace {

// The menu texts of an English copy, by number, for copies whose executable lacks them.
constexpr std::string_view kBuiltInMenuTexts[] = {
    "Quit",
    "Quit",
    "/",
    "ashcombe",
    "???",
    "visual",
    "name",
    "Confirm Quit",
    "Continue Playing",
    "%s,%s",
    "%s",
    "Configure Controls",
    "FORWARDS/UP",
    "...",
    "BACKWARDS/DOWN",
    "...",
    "LEFT",
    "...",
    "RIGHT",
    "...",
    "ACTION/FIRE",
    "...",
    "FLASHLIGHT",
    "...",
    "RUN",
    "...",
    "INVENTORY",
    "...",
    "MAP",
    "...",
    "RADIO",
    "...",
    "FREELOOK",
    "...",
    "AIM",
    "...",
    "Restore Defaults",
    "\\MENU\\MIRE",
    "\\MENU\\SELECT2",
    "No savegames were found",
    "Press ENTER to continue",
    "Select a savegame",
    "[Quicksave]",
};
static_assert(std::size(kBuiltInMenuTexts) == kMenuTextCount);

// The executable names the locale file when the copy was translated after release.
constexpr std::string_view kLocaleFileMention = "Provider\\locale";
constexpr std::uint64_t kLocaleHeaderSize = 12;
constexpr std::uint16_t kCarriageReturn = 13;

// The language tags of the store's info file, with their quotes, in the order they are tried.
struct LanguageTag {
    std::string_view tag;
    Language language;
};
constexpr std::array<LanguageTag, 3> kLanguageTags{{
    {"\"es-ES\"", Language::Spanish},
    {"\"fr-FR\"", Language::French},
    {"\"en-US\"", Language::English},
}};

struct GameTextsCache {
    std::mutex mutex;
    // A map keeps its elements in place when others are inserted, so the references from
    // `forFolder` survive later builds.
    std::map<std::string, GameTexts> folders;
    std::uint64_t built = 0;
};

GameTextsCache& cache()
{
    static GameTextsCache instance;
    return instance;
}

bool mentionsLocaleFile(const std::vector<std::uint8_t>& bytes)
{
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return all.find(kLocaleFileMention) != std::string_view::npos;
}

} // namespace

std::string builtInMenuText(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kBuiltInMenuTexts))
        return {};
    return std::string(kBuiltInMenuTexts[static_cast<std::size_t>(index)]);
}

Language detectLanguage(const std::string& gameFolder, std::uint64_t executableSize)
{
    // Serves both an unreadable info file and one without a known tag. An executable that could
    // not be read arrives as size 0, which gives English.
    const Language fallback = executableSize == kSpanishExecutableSize ? Language::Spanish : Language::English;
    std::vector<std::uint8_t> bytes;
    if (!readFileBytes(pathToUtf8(utf8Path(gameFolder) / kStoreInfoFileName), bytes))
        return fallback;
    const std::string_view info(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Table order decides, not the position in the file: with "en-US" first and "fr-FR" after it,
    // the result is French.
    for (const auto& tag : kLanguageTags) {
        if (info.find(tag.tag) != std::string_view::npos)
            return tag.language;
    }
    return fallback;
}

std::vector<std::string> readLocaleStrings(const std::string& gameFolder)
{
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(pathToUtf8(utf8Path(gameFolder) / "Provider" / "locale"), bytes))
        return {};
    return parseLocaleStrings(bytes);
}

std::vector<std::string> parseLocaleStrings(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kLocaleHeaderSize)
        return {};
    ByteReader file(bytes);
    const std::uint32_t count = file.readU32At(8);
    // Checked before the list is allocated, so a damaged count cannot ask for more strings than
    // the file has table entries for.
    if (count == 0 || !file.fitsArray(kLocaleHeaderSize, count, 4))
        return {};
    const std::uint64_t textArea = kLocaleHeaderSize + std::uint64_t{4} * count;
    std::vector<std::string> strings(count);
    // One budget for all strings: starts may overlap, so a small file could otherwise unfold into
    // far more text than it holds. Terminators and carriage returns use it up too.
    std::uint64_t unitsLeft = kLocaleMaxUnits;
    for (std::uint32_t i = 0; i < count && unitsLeft > 0; ++i) {
        const std::uint64_t start = file.readU32At(kLocaleHeaderSize + std::uint64_t{4} * i);
        std::string& text = strings[i];
        // Starts count 16-bit units from the end of the table: with 3 strings the text area begins
        // at 12 + 12 = 24, so start 5 is read from offset 34. A start beyond the file gives an
        // empty string, and a text without a terminator stops at the file's end.
        for (std::uint64_t at = textArea + 2 * start; file.fits(at, 2) && unitsLeft > 0; at += 2) {
            const std::uint16_t unit = file.readU16At(at);
            --unitsLeft;
            // Tests the whole unit, so 0x0100 does not end the string although its low byte is
            // zero.
            if (unit == 0)
                break;
            if (unit != kCarriageReturn)
                text += static_cast<char>(unit & 0xFF);
        }
    }
    return strings;
}

std::string normaliseResourceName(const std::string& name)
{
    std::string key = lowerCaseAscii(name);
    for (char& c : key) {
        if (c == '/')
            c = '\\';
    }
    const std::size_t lastSeparator = key.rfind('\\');
    // Searching from the last separator spares dots in folder names, and the first dot after it
    // cuts: "A.B/C.D.E" becomes "\a.b\c".
    const std::size_t dot = key.find('.', lastSeparator == std::string::npos ? 0 : lastSeparator);
    if (dot != std::string::npos)
        key.resize(dot);
    if (key.empty() || key[0] != '\\')
        key.insert(key.begin(), '\\');
    return key;
}

GameTexts readGameTexts(const std::string& gameFolder)
{
    GameTexts texts;
    std::vector<std::uint8_t> bytes;
    if (!readDataFile(executablePath(gameFolder), bytes))
        bytes.clear();
    // Comes before the validity check, so a folder without a usable executable still gets its
    // language.
    texts.folderLanguage = detectLanguage(gameFolder, bytes.size());
    const ExecutableImage image(bytes);
    if (!image.valid)
        return texts;
    texts.menuTexts = readMenuTexts(image);
    if (!mentionsLocaleFile(bytes))
        return texts;
    texts.localeStrings = readLocaleStrings(gameFolder);
    if (texts.localeStrings.empty())
        return texts;
    texts.documentMap = readDocplateMap(image);
    return texts;
}

const GameTexts& GameTexts::forFolder(const std::string& gameFolder)
{
    // Takes no lock itself: the callers already hold the mutex, which is not recursive.
    auto& c = cache();
    auto found = c.folders.find(gameFolder);
    if (found != c.folders.end())
        return found->second;
    ++c.built;
    // A build that found no files is stored as well, so later calls do not try the disk again.
    return c.folders.emplace(gameFolder, readGameTexts(gameFolder)).first->second;
}

std::string GameTexts::menuText(const std::string& gameFolder, int index)
{
    std::lock_guard lock(cache().mutex);
    const auto& texts = forFolder(gameFolder).menuTexts;
    if (index >= 0 && static_cast<std::size_t>(index) < texts.size())
        return texts[static_cast<std::size_t>(index)];
    return builtInMenuText(index);
}

Language GameTexts::language(const std::string& gameFolder)
{
    std::lock_guard lock(cache().mutex);
    return forFolder(gameFolder).folderLanguage;
}

void GameTexts::localise(const std::string& gameFolder, const std::string& resourceName, std::vector<std::string>& texts)
{
    std::lock_guard lock(cache().mutex);
    const GameTexts& folder = forFolder(gameFolder);
    if (folder.documentMap.empty())
        return;
    const auto found = folder.documentMap.find(normaliseResourceName(resourceName));
    if (found == folder.documentMap.end())
        return;
    const auto& indices = found->second;
    // With three texts and the indices 7 and -1, text 0 takes locale string 7 if there is one, and
    // texts 1 and 2 keep their wording. An empty locale string counts as valid and blanks the
    // text.
    for (std::size_t i = 0; i < texts.size() && i < indices.size(); ++i) {
        const std::int32_t k = indices[i];
        if (k >= 0 && static_cast<std::size_t>(k) < folder.localeStrings.size())
            texts[i] = folder.localeStrings[static_cast<std::size_t>(k)];
    }
}

std::uint64_t GameTexts::foldersBuilt()
{
    std::lock_guard lock(cache().mutex);
    return cache().built;
}

} // namespace duskward
