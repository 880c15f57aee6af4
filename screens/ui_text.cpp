/*
 * Holds the interface texts in a table that is converted from UTF-8 to Latin-1 while compiling,
 * and looks them up by language and row. pack lays all texts end to end in one block and records
 * where each starts; uiTextView finds a text through those offsets, and the other lookups build on
 * it, either copying the Latin-1 bytes or converting them back to UTF-8. The capitalising
 * functions work on Latin-1 bytes, so they belong before any conversion to UTF-8.
 */
#include "screens/ui_text.h"

#include "common/embedded_files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace duskward {
namespace {

// The rows as written here are UTF-8; they are turned into Latin-1 bytes when compiling, and a
// character outside Latin-1 stops the build. Columns: English, Spanish, French.
constexpr const char* kRows[][3] = {
    {"Resume Game", "Continuar la partida", "Reprendre la partie"}, // 0
    {"Video", "Vídeo", "Vidéo"}, // 1
    {"Display", "Pantalla", "Affichage"}, // 2
    {"Fullscreen", "Pantalla completa", "Plein écran"}, // 3
    {"Window", "Ventana", "Fenêtre"}, // 4
    {"Resolution", "Resolución", "Résolution"}, // 5
    {"Screen", "Pantalla", "Écran"}, // 6
    {"Antialiasing", "Antialiasing", "Anticrénelage"}, // 7
    {"Off", "No", "Non"}, // 8
    {"On", "Sí", "Oui"}, // 9
    {"Frame Rate", "Fotogramas", "Images"}, // 10
    {"Unlimited", "Sin límite", "Illimité"}, // 11
    {"Vertical Sync", "Sincronía vertical", "Synchro verticale"}, // 12
    {"Shadows", "Sombras", "Ombres"}, // 13
    {"Soft", "Suaves", "Douces"}, // 14
    {"Original", "Originales", "Originales"}, // 15
    {"Tools", "Herramientas", "Outils"}, // 16
    {"HD backgrounds", "Fondos HD", "Décors HD"}, // 17
    {"Lip sync", "Movimiento de labios", "Synchro labiale"}, // 18
    {"Export backgrounds and masks", "Exportar fondos y máscaras",
     "Exporter décors et masques"}, // 19
    {"Close", "Cerrar", "Fermer"}, // 20
    {"Exporting", "Exportando", "Exportation"}, // 21
    {"Done", "Hecho", "Terminé"}, // 22
    {"Exported to", "Exportados a", "Exportés dans"}, // 23
    {"Own pictures in", "Imágenes propias en", "Images personnelles dans"}, // 24
    {"Backgrounds", "Fondos", "Décors"}, // 25
    {"Saves every background of the game and its mask as PNG pictures. Pictures with the same name in Backgrounds and Masks are shown instead of the game's, at any size.",
     "Guarda todos los fondos del juego y sus máscaras como imágenes PNG. Las imágenes con el mismo nombre en Backgrounds y Masks se ven en lugar de las del juego, a cualquier tamaño.",
     "Enregistre tous les décors du jeu et leurs masques en images PNG. Les images de même nom dans Backgrounds et Masks remplacent celles du jeu, à n'importe quelle taille."}, // 26
    {"Up/Down: choose     Enter or Use: accept     F1 or Esc: close",
     "Arriba/Abajo: elegir     Intro o Usar: aceptar     F1 o Esc: cerrar",
     "Haut/Bas : choisir     Entrée ou Utiliser : valider     F1 ou Échap : fermer"}, // 27
};
// Checks the number of rows only. The numbers behind the rows are plain comments, so a new row
// belongs at the end unless the constants that index the table change too.
static_assert(std::size(kRows) == kUiTextCount, "one row per UiText");

// One Latin-1 character of UTF-8 text at s[i]; i moves past it.
constexpr unsigned char nextLatin1(const char* s, std::size_t& i)
{
    // Callers stop at the terminating zero and never pass it in; it would count as a character and
    // move i past the end.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // At worst this reads the terminating zero, which fails the continuation test below.
    const auto b2 = static_cast<unsigned char>(s[i + 1]);
    // Lead bytes C2 and C3 cover U+0080 to U+00FF. Anything else, such as a curly apostrophe (lead
    // byte E2), reaches the throw, which is not allowed in a constant expression and so ends the
    // compilation.
    if ((b != 0xC2 && b != 0xC3) || (b2 & 0xC0) != 0x80)
        throw std::logic_error("interface text outside Latin-1");
    i += 2;
    // The lead byte's low two bits become the top two: "é" is C3 A9, giving 0xC0 | 0x29 = 0xE9.
    return static_cast<unsigned char>(((b & 0x03) << 6) | (b2 & 0x3F));
}

// Has to count exactly what pack writes, one byte per character and one zero per text. "Vídeo" is
// 6 bytes in UTF-8 but counts 5 + 1 here.
constexpr std::size_t packedSize()
{
    std::size_t total = 0;
    for (const auto& row : kRows)
        for (const char* text : row) {
            for (std::size_t i = 0; text[i] != 0;) {
                nextLatin1(text, i);
                ++total;
            }
            ++total; // the terminating zero
        }
    return total;
}

// Every text as NUL-terminated Latin-1 bytes in one block, with the offset of each.
struct PackedTable {
    std::array<char, packedSize()> bytes{};
    std::array<std::array<std::uint16_t, 3>, kUiTextCount> offsets{};
};

constexpr PackedTable pack()
{
    PackedTable table;
    std::size_t at = 0;
    for (std::size_t row = 0; row < std::size(kRows); ++row)
        for (std::size_t column = 0; column < 3; ++column) {
            // Recorded before the text is written. "Resume Game" fills bytes 0 to 11 with its
            // zero, so the Spanish text starts at 12 and the French one at 33.
            table.offsets[row][column] = static_cast<std::uint16_t>(at);
            const char* text = kRows[row][column];
            for (std::size_t i = 0; text[i] != 0;)
                table.bytes[at++] = static_cast<char>(nextLatin1(text, i));
            table.bytes[at++] = 0;
        }
    return table;
}

constexpr PackedTable kTable = pack();
// Every offset is below the block's size, so this also proves that the narrowing cast in pack lost
// nothing.
static_assert(kTable.bytes.size() < 65536, "offsets are 16-bit");

} // namespace

std::string uiText(int language, UiText id)
{
    return std::string(uiTextView(language, id));
}

std::string_view uiTextView(int language, UiText id)
{
    // As unsigned, a negative id becomes a huge number, so one comparison rejects both ends of the
    // range. The result is then an empty view.
    if (static_cast<unsigned>(id) >= static_cast<unsigned>(kUiTextCount))
        return {};
    // Language 1 is Spanish and 2 French; every other value falls back to English.
    const int column = language == 1 ? 1 : language == 2 ? 2 : 0;
    // The length comes from the terminating zero that pack wrote. The view points into the static
    // table, so it stays valid for the whole run.
    return std::string_view(kTable.bytes.data() +
                            kTable.offsets[static_cast<std::size_t>(id)][static_cast<std::size_t>(column)]);
}

std::string upperCaseLatin1(std::string text)
{
    upperCaseLatin1InPlace(text);
    return text;
}

void upperCaseLatin1InPlace(std::string& text)
{
    for (char& ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Small letters lie 32 above their capitals: 0xE9 (é) becomes 0xC9 (É). 0xF7 is the
        // division sign and would turn into the multiplication sign; 0xFF (ÿ) has no capital in
        // Latin-1 and stays as it is.
        if ((b >= 0x61 && b <= 0x7A) || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
            ch = static_cast<char>(b - 32);
    }
}

// Returns a new string by way of a Latin-1 copy; the overload below appends to the caller's string
// straight from the table, which suits texts rebuilt each frame.
std::string appendUiTextUtf8(const int& language, UiText id)
{
    return latin1ToUtf8(uiText(language, id));
}

void appendUiTextUtf8(std::string& out, int language, UiText id)
{
    appendLatin1AsUtf8(out, uiTextView(language, id));
}

} // namespace duskward
