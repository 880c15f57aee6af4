#pragma once
// The language of a game folder and the texts that depend on it.
//
// The user's copy of the game is English, Spanish or French. Its interface texts stand in three
// places: the 43 menu texts inside the executable, the texts of its level and screen files, and,
// in copies translated after release, a table of UTF-16 strings in "Provider\locale" together
// with a document map inside the executable that says which of those strings replace which texts
// of which file. `GameTexts` gathers these once per game folder into a process-wide cache.
//
// The cache maps the game folder string, exactly as the caller passes it, to the folder's
// `GameTexts`; an entry is built on first use (reading the executable and the locale file) and
// never changes afterwards, so changing the folder's files during a run changes nothing. One
// mutex guards the cache: `menuText`, `language` and `localise` each hold it for their whole
// call, the first build included, and give results by value or apply them to the caller's list
// before they let go. No reference into the cache escapes.
//
// Every missing or malformed input degrades quietly: to English (or the language of the store's
// info file), to the built-in English menu texts, or to the texts of the files left as they are.
#include "data/executable_image.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

enum class Language : std::int32_t { English = 0, Spanish = 1, French = 2 };

struct GameTexts {
    Language folderLanguage = Language::English;
    // From "Provider\locale"; empty when the executable does not name that file or the file is
    // missing or too short.
    std::vector<std::string> localeStrings;
    // Normalised resource name -> indices into `localeStrings`; read only when there are locale
    // strings.
    DocumentMap documentMap;
    // The executable's 43 menu texts, or none.
    std::vector<std::string> menuTexts;

    // Menu text `index`: the executable's own, else for 0..42 the built-in English text; empty
    // for any other index.
    static std::string menuText(const std::string& gameFolder, int index);
    static Language language(const std::string& gameFolder);
    // Replaces text i of `texts` by the locale string that the document map gives the resource's
    // i-th text; texts without a valid index keep their wording.
    static void localise(const std::string& gameFolder, const std::string& resourceName, std::vector<std::string>& texts);

    // How many times a folder's texts were built since the program started: one per folder.
    static std::uint64_t foldersBuilt();

    bool operator==(const GameTexts&) const = default;

private:
    // The folder's record, built on a miss. The caller holds the cache's lock.
    static const GameTexts& forFolder(const std::string& gameFolder);
};

// Builds a folder's texts from its files, without the cache.
GameTexts readGameTexts(const std::string& gameFolder);

// The language of a folder: the store's info file decides by its quoted tags "es-ES", then
// "fr-FR", then "en-US"; without one of them, Spanish for an executable of exactly 1,036,288
// bytes and English otherwise.
Language detectLanguage(const std::string& gameFolder, std::uint64_t executableSize);

// The strings of "Provider\locale" in the game folder, 8-bit (each UTF-16 unit keeps its low
// byte; carriage returns are dropped). Empty when the file is missing, shorter than 12 bytes, has
// a count of 0 or a start table that does not fit.
std::vector<std::string> readLocaleStrings(const std::string& gameFolder);
// The same from the locale file's bytes.
std::vector<std::string> parseLocaleStrings(std::span<const std::uint8_t> file);

// The most UTF-16 units that all locale strings together are read from; strings past it are
// empty.
inline constexpr std::uint64_t kLocaleMaxUnits = std::uint64_t{16} << 20;

// The document map's key of a resource name: lower case, '\' separators, no extension, a leading
// '\' ("INT/MAP1" -> "\int\map1").
std::string normaliseResourceName(const std::string& name);

// The built-in English menu text `index` (0..42), empty for any other index.
std::string builtInMenuText(int index);

inline constexpr const char* kStoreInfoFileName = "goggame-4031998275.info";
inline constexpr std::uint64_t kSpanishExecutableSize = 1036288;

} // namespace duskward
