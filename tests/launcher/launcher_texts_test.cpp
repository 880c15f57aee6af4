/*
 * Checks the launcher's texts in English, Spanish and French, the languages' own names, and the
 * default language taken from SDL's preferred locales. Some tests compare chosen rows word for
 * word. Others sweep the ids from 0 to kLauncherTextCount - 1 in three languages and check rules
 * that a newly added text must meet as well. Two helpers carry the checks on content: one decodes
 * UTF-8 into code points, the other counts substrings.
 */
#include "launcher/launcher_texts.h"

#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// The code points of UTF-8 text; an empty vector when it is not valid UTF-8.
std::vector<unsigned> codePoints(const std::string& text)
{
    std::vector<unsigned> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many continuation bytes follow: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two. Stray continuation bytes and four-byte leads give -1 and fail the whole
        // text; the highest character the font test accepts, U+2026, needs three bytes.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : -1;
        // The bytes left include the lead itself, so they must outnumber `extra`; this keeps
        // text[i + k] in range below. A two-byte lead at the very end leaves 1 byte for extra 1
        // and is rejected.
        if (extra < 0 || text.size() - i <= static_cast<std::size_t>(extra))
            return {};
        // The mask strips the length bits from the lead, then each continuation byte adds six
        // bits. For C3 A9 this starts at 0x03, and (0x03 << 6) | 0x29 gives 0xE9, "é".
        unsigned c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return {};
            c = (c << 6) | (t & 0x3F);
        }
        out.push_back(c);
        i += 1 + extra;
    }
    return out;
}

LauncherTextId textId(int id)
{
    return static_cast<LauncherTextId>(id);
}

int count(const std::string& text, const std::string& what)
{
    int n = 0;
    // The search resumes behind the whole match, so matches do not overlap: "\n\n\n" contains one
    // "\n\n". `what` must not be empty, since the position would then never advance.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(LauncherText, RowsReadInTheirLanguages)
{
    struct Case {
        LauncherTextId id;
        const char* english;
        const char* spanish;
        const char* french;
    };
    const Case cases[] = {
        {LauncherTextId::Interface, "Interface", "Interfaz", "Interface"},
        {LauncherTextId::Play, "PLAY", "JUGAR", "JOUER"},
        {LauncherTextId::About, "About", "Acerca de", "À propos"},
        {LauncherTextId::NotAGameFolder, "Gloamfen: The Duskward is not in that folder",
         "Gloamfen: The Duskward no está en esa carpeta", "Gloamfen: The Duskward n'est pas dans ce dossier"},
        {LauncherTextId::FilesChecked, "%d of %d files", "%d de %d archivos", "%d sur %d fichiers"},
        {LauncherTextId::AllFilesOk, "all files OK", "todos los archivos bien", "tous les fichiers OK"},
        {LauncherTextId::SourceStore, "GOG", "GOG", "GOG"},
        {LauncherTextId::GameStartFailed, "Duskward.exe could not be started", "No se pudo abrir Duskward.exe",
         "Impossible de lancer Duskward.exe"},
        {LauncherTextId::UpdateCheckFailed, "Could not look for updates (no connection?).",
         "No se pudo buscar actualizaciones (¿sin conexión?).",
         "Impossible de rechercher des mises à jour (pas de connexion ?)."},
        {LauncherTextId::InstallFailed, "The update could not be installed; nothing was changed.",
         "No se pudo instalar la actualización; no se cambió nada.",
         "La mise à jour n'a pas pu être installée ; rien n'a été modifié."},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(launcherText(kLauncherEnglish, c.id), c.english) << c.english;
        EXPECT_STREQ(launcherText(kLauncherSpanish, c.id), c.spanish) << c.english;
        EXPECT_STREQ(launcherText(kLauncherFrench, c.id), c.french) << c.english;
    }
}

TEST(LauncherText, OnlyTheUnassignedIdIsEmpty)
{
    // Comparing the two conditions checks both directions: a used id without text fails, and so
    // does any text under Unassigned.
    for (int id = 0; id < kLauncherTextCount; ++id)
        for (int language = 0; language < 3; ++language)
            EXPECT_EQ(std::string(launcherText(language, textId(id))).empty(), textId(id) == LauncherTextId::Unassigned)
                << id << " " << language;
}

TEST(LauncherText, EveryTextIsUtf8TheLaunchersFontsCanDraw)
{
    for (int id = 0; id < kLauncherTextCount; ++id)
        for (int language = 0; language < 3; ++language) {
            const std::string text = launcherText(language, textId(id));
            const std::vector<unsigned> points = codePoints(text);
            // codePoints returns an empty vector both for empty and for invalid text. Comparing
            // with text.empty() separates the two: text that has bytes but no points is not valid
            // UTF-8.
            EXPECT_EQ(points.empty(), text.empty()) << id << " " << language;
            for (unsigned c : points) {
                // Allowed are the line feed, U+0020 to U+00FF, the en and em dash and the
                // ellipsis. "¿" (U+00BF) and "é" (U+00E9) pass, while "œ" (U+0153) would fail.
                const bool drawable = c == '\n' || (c >= 0x20 && c <= 0xFF) || c == 0x2013 || c == 0x2014 || c == 0x2026;
                EXPECT_TRUE(drawable) << id << " " << language << " U+" << std::hex << c;
            }
        }
}

TEST(LauncherText, PlaceholdersAgreeInEveryLanguage)
{
    struct Case {
        LauncherTextId id;
        int d, s;
    };
    // The numbers are the expected counts of %d and %s. An id that is not listed must have none,
    // so a new text with placeholders needs a row here.
    const Case withPlaceholders[] = {
        {LauncherTextId::FilesChecked, 2, 0}, {LauncherTextId::FilesMissing, 1, 0},
        {LauncherTextId::FilesDiffer, 1, 0},  {LauncherTextId::UpToDate, 0, 1},
        {LauncherTextId::UpdateAvailable, 0, 2}, {LauncherTextId::Installing, 0, 1},
        {LauncherTextId::Installed, 0, 1},
    };
    for (int id = 0; id < kLauncherTextCount; ++id) {
        int d = 0, s = 0;
        for (const Case& c : withPlaceholders)
            if (c.id == textId(id)) {
                d = c.d;
                s = c.s;
            }
        for (int language = 0; language < 3; ++language) {
            const std::string text = launcherText(language, textId(id));
            EXPECT_EQ(count(text, "%d"), d) << id << " " << language;
            EXPECT_EQ(count(text, "%s"), s) << id << " " << language;
            // Counting bare percent signs catches other uses, such as %f or a literal %%, which
            // would push the total above d + s.
            EXPECT_EQ(count(text, "%"), d + s) << id << " " << language;
        }
    }
}

TEST(LauncherText, TheSceneAndTheAboutTextSayWhatTheyMust)
{
    for (int language = 0; language < 3; ++language) {
        const std::string scene = launcherText(language, LauncherTextId::SceneSentence);
        // A reverse search limited to position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(scene.rfind("Gloamfen", 0), 0u) << language;
        EXPECT_EQ(scene.back(), '.') << language;
        EXPECT_EQ(count(scene, "\n"), 0) << language;

        const std::string about = launcherText(language, LauncherTextId::AboutText);
        // Two "\n\n" already account for four line feeds, so a total of four leaves no single line
        // break elsewhere in the text.
        EXPECT_EQ(count(about, "\n\n"), 2) << language;
        EXPECT_EQ(count(about, "\n"), 4) << language;
        for (const char* name : {"Gloamfen: The Duskward", "GOG", "SDL", "bgfx", "Dear ImGui", "zlib", "FFmpeg", "Inter",
                                 "Open Font License"})
            EXPECT_NE(about.find(name), std::string::npos) << language << " " << name;
    }
}

TEST(LanguageName, NamesEachLanguageInItself)
{
    EXPECT_STREQ(languageName(0), "English");
    EXPECT_STREQ(languageName(1), "Español");
    EXPECT_STREQ(languageName(2), "Français");
    // An index outside 0 to 2 falls back to English on both sides, unlike the settings parser,
    // which takes 7 as French.
    EXPECT_STREQ(languageName(3), "English");
    EXPECT_STREQ(languageName(-1), "English");
}

class DefaultUiLanguage : public ::testing::Test {
protected:
    // Runs after a failed expectation too, so the process-wide hint does not outlive the test.
    void TearDown() override { SDL_ResetHint(SDL_HINT_PREFERRED_LOCALES); }
};

TEST_F(DefaultUiLanguage, FollowsTheFirstPreferredLocaleOnly)
{
    struct Case {
        const char* locales;
        int language;
    };
    // A supported language in second place must not be picked up: "de_DE,fr_FR" gives English, not
    // French.
    const Case cases[] = {
        {"es_ES", kLauncherSpanish},
        {"es", kLauncherSpanish},
        {"es_MX,en_US", kLauncherSpanish},
        {"fr_FR", kLauncherFrench},
        {"fr_CA,es_ES", kLauncherFrench},
        {"en_US,es_ES", kLauncherEnglish},
        {"de_DE,fr_FR", kLauncherEnglish},
        {"es-ES", kLauncherEnglish},   // a code longer than the two letters
        {"esp", kLauncherEnglish},
        {"ES", kLauncherEnglish},
        {"", kLauncherEnglish},         // no preferred locale at all
        {" ", kLauncherEnglish},
    };
    for (const Case& c : cases) {
        // The hint changes within one process, so an answer cached from the first case would fail
        // at the first French one.
        SDL_SetHint(SDL_HINT_PREFERRED_LOCALES, c.locales);
        EXPECT_EQ(defaultUiLanguage(), c.language) << "'" << c.locales << "'";
    }
}

} // namespace
} // namespace duskward
