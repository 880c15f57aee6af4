/*
 * Checks the interface texts through their two readers: uiText gives a row's Latin-1 bytes, and
 * appendUiTextUtf8 gives the same text converted to UTF-8. The id picks the row and the language
 * the column: 0 English, 1 Spanish, 2 French. An id outside the table gives an empty text, while
 * another language value falls back to English. upperCaseLatin1 works on single Latin-1 bytes, so
 * it takes uiText's result and not the UTF-8 form.
 */
#include "screens/ui_text.h"

#include "common/embedded_files.h"

#include <gtest/gtest.h>

#include <string>

namespace duskward {
namespace {

TEST(UiText, RowsReadInTheirLanguagesAsUtf8)
{
    struct Case {
        int id;
        const char* english;
        const char* spanish;
        const char* french;
    };
    // Written here in UTF-8, compared after the table's Latin-1 is converted.
    const Case cases[] = {
        {0, "Resume Game", "Continuar la partida", "Reprendre la partie"},
        {1, "Video", "Vídeo", "Vidéo"},
        {4, "Window", "Ventana", "Fenêtre"},
        {6, "Screen", "Pantalla", "Écran"},
        {9, "On", "Sí", "Oui"},
        {11, "Unlimited", "Sin límite", "Illimité"},
        {15, "Original", "Originales", "Originales"},
        {19, "Export backgrounds and masks", "Exportar fondos y máscaras", "Exporter décors et masques"},
        {24, "Own pictures in", "Imágenes propias en", "Images personnelles dans"},
        {27, "Up/Down: choose     Enter or Use: accept     F1 or Esc: close",
         "Arriba/Abajo: elegir     Intro o Usar: aceptar     F1 o Esc: cerrar",
         "Haut/Bas : choisir     Entrée ou Utiliser : valider     F1 ou Échap : fermer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(appendUiTextUtf8(0, c.id), c.english) << c.id;
        EXPECT_EQ(appendUiTextUtf8(1, c.id), c.spanish) << c.id;
        EXPECT_EQ(appendUiTextUtf8(2, c.id), c.french) << c.id;
    }
}

TEST(UiText, TheTableHoldsLatin1BytesOneByteACharacter)
{
    // The literal is split because c is a hex digit and would otherwise continue the escape \xC9.
    EXPECT_EQ(uiText(2, 6), "\xC9" "cran");
    EXPECT_EQ(uiText(1, 9), "S\xED");
    // The comparison text has plain letters for the two accented ones, so its size is the number
    // of characters. A table in UTF-8 would be two bytes longer.
    EXPECT_EQ(uiText(2, 27).size(), std::string("Haut/Bas : choisir     Entree ou Utiliser : valider     F1 ou Echap : fermer").size());
}

TEST(UiText, EveryRowHasThreeNonEmptyTexts)
{
    for (int id = 0; id < kUiTextCount; ++id)
        for (int language = 0; language < 3; ++language)
            EXPECT_FALSE(uiText(language, id).empty()) << id << " " << language;
    EXPECT_EQ(uiText(0, 26).rfind("Saves every background", 0), 0u);
    EXPECT_EQ(uiText(1, 26).rfind("Guarda todos los fondos", 0), 0u);
    EXPECT_EQ(uiText(2, 26).rfind("Enregistre tous les d\xE9" "cors", 0), 0u);
}

TEST(UiText, IdsOutsideTheTableAreEmptyInEveryLanguage)
{
    // 28 is the first id past the last row, 27. The other languages are crossed with the bad ids
    // to show that the fall back to English does not bring a text with it.
    for (int language : {0, 1, 2, 3, -1})
        for (int id : {28, -1, 1000, INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(uiText(language, id), "") << language << " " << id;
            EXPECT_EQ(appendUiTextUtf8(language, id), "") << language << " " << id;
        }
}

TEST(UiText, OtherLanguageValuesReadTheEnglishColumn)
{
    for (int language : {3, -1, 100, INT32_MIN})
        for (int id = 0; id < kUiTextCount; ++id)
            EXPECT_EQ(uiText(language, id), uiText(0, id)) << language << " " << id;
    EXPECT_EQ(uiText(3, 2), "Display");
}

TEST(UiText, AppendUtf8ReadsTheLanguageThroughTheReference)
{
    // The same variable is changed between the calls, so a language remembered from the first call
    // would show.
    int language = 1;
    EXPECT_EQ(appendUiTextUtf8(language, 9), "S\xC3\xAD");
    language = 2;
    EXPECT_EQ(appendUiTextUtf8(language, 9), "Oui");
}

TEST(UpperCaseLatin1, RaisesOnlyTheLatin1SmallLetters)
{
    struct Case {
        std::string in, out;
    };
    // Small letters lose 0x20: \xE9 becomes \xC9. The signs next to a-z and A-Z stay, and so does
    // \xF7, the division sign, which would turn into the multiplication sign \xD7. \xFF stays
    // because its capital is not in Latin-1, and \xDF lies below the range.
    const Case cases[] = {
        {"\xC9" "cran", "\xC9" "CRAN"},
        {"abcxyz", "ABCXYZ"},
        {"ABC 123 `{@[", "ABC 123 `{@["},
        {"\xE0\xE9\xFE", "\xC0\xC9\xDE"},
        {"\xF7\xFF", "\xF7\xFF"},
        {"\xDF\xD7\xC0", "\xDF\xD7\xC0"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upperCaseLatin1(c.in), c.out) << c.in;
    EXPECT_EQ(upperCaseLatin1(uiText(2, 6)), "\xC9" "CRAN");
    EXPECT_EQ(upperCaseLatin1(uiText(1, 5)), "RESOLUCI\xD3N");
}

} // namespace
} // namespace duskward
