/*
 * Supplies the launcher's wording in English, Spanish and French, and picks the language for a
 * start without a saved choice. A lookup is a plain index into a constant table, row by text id
 * and column by language number, so the enum, the rows and the kLauncher language constants must
 * stay in the same order. The language a caller passes comes from LauncherState, where it starts
 * as defaultUiLanguage's answer and may then be replaced by launcher.ini or the page's language
 * choice.
 */
#include "launcher/launcher_texts.h"

#include <SDL3/SDL_locale.h>
#include <SDL3/SDL_stdinc.h>

#include <cstring>
#include <iterator>

namespace duskward {
namespace {

// One row per LauncherTextId, in its order: English, Spanish, French.
constexpr const char* kTexts[][3] = {
    {"Interface", "Interfaz", "Interface"}, // 0
    {"Gloamfen, on a winter dusk: two heroes wade into the drowned fen to find the one who went missing there, and soon learn that the mist is not empty.",
     "Gloamfen, un anochecer de invierno: dos héroes se adentran en la ciénaga anegada para encontrar a quien desapareció allí, y pronto descubren que la niebla no está vacía.",
     "Gloamfen, un soir d'hiver : deux héros s'enfoncent dans le marais noyé pour retrouver celui qui y a disparu, et comprennent vite que la brume n'est pas vide."}, // 1
    {"PLAY", "JUGAR", "JOUER"}, // 2
    {"Video, sound and controls: Options inside the game",
     "Video, sonido y controles: Opciones dentro del juego",
     "Vidéo, son et commandes : Options dans le jeu"}, // 3
    {"Game data", "Datos del juego", "Données du jeu"}, // 4
    {"Browse...", "Examinar...", "Parcourir..."}, // 5
    {"About", "Acerca de", "À propos"}, // 6
    {"Exit", "Salir", "Quitter"}, // 7
    {"Game not found: choose its folder with Browse...",
     "Juego no encontrado: elige su carpeta con Examinar...",
     "Jeu introuvable : choisissez son dossier avec Parcourir..."}, // 8
    {"Gloamfen: The Duskward is not in that folder",
     "Gloamfen: The Duskward no está en esa carpeta",
     "Gloamfen: The Duskward n'est pas dans ce dossier"}, // 9
    {"", "", ""}, // 10
    {"Checking the game files...",
     "Comprobando los archivos del juego...",
     "Vérification des fichiers du jeu..."}, // 11
    {"%d of %d files", "%d de %d archivos", "%d sur %d fichiers"}, // 12
    {"all files OK", "todos los archivos bien", "tous les fichiers OK"}, // 13
    {"%d files missing", "faltan %d archivos", "%d fichiers manquants"}, // 14
    {"%d files differ from GOG's",
     "%d archivos distintos a los de GOG",
     "%d fichiers différents de ceux de GOG"}, // 15
    {"GOG", "GOG", "GOG"}, // 16
    {"Copy", "Copia", "Copie"}, // 17
    {"English", "Inglés", "Anglais"}, // 18
    {"Spanish", "Español", "Espagnol"}, // 19
    {"French", "Francés", "Français"}, // 20
    {"language not known", "idioma desconocido", "langue inconnue"}, // 21
    {"Some game files are missing or differ",
     "Faltan archivos del juego o son distintos",
     "Des fichiers du jeu manquent ou sont différents"}, // 22
    {"The game may not work, get stuck or close. Installing it again from GOG fixes it.",
     "El juego puede no funcionar, trabarse o cerrarse. Se arregla instalándolo de nuevo desde GOG.",
     "Le jeu peut ne pas fonctionner, se bloquer ou se fermer. Le réinstaller depuis GOG le corrige."}, // 23
    {"Play anyway", "Jugar igualmente", "Jouer quand même"}, // 24
    {"Cancel", "Cancelar", "Annuler"}, // 25
    {"Duskward is a new engine for Gloamfen: The Duskward, made to play it well on present-day computers. "
     "It needs your own copy of the game (GOG).\n\n"
     "By the Duskward developers.\n\n"
     "Built with SDL, bgfx, Dear ImGui, zlib and FFmpeg, and the Inter font (SIL Open Font License). "
     "The cover and the pictures belong to their owners.",
     "Duskward es un motor nuevo para Gloamfen: The Duskward, hecho para jugarlo bien en los ordenadores de hoy. "
     "Necesita tu propia copia del juego (GOG).\n\n"
     "Por los desarrolladores de Duskward.\n\n"
     "Hecho con SDL, bgfx, Dear ImGui, zlib y FFmpeg, y la fuente Inter (SIL Open Font License). "
     "La portada y las imágenes pertenecen a sus dueños.",
     "Duskward est un nouveau moteur pour Gloamfen: The Duskward, conçu pour bien y jouer sur les ordinateurs d'aujourd'hui. "
     "Il faut votre propre copie du jeu (GOG).\n\n"
     "Par les développeurs de Duskward.\n\n"
     "Réalisé avec SDL, bgfx, Dear ImGui, zlib et FFmpeg, et la police Inter (SIL Open Font License). "
     "La couverture et les images appartiennent à leurs propriétaires."}, // 26
    {"Close", "Cerrar", "Fermer"}, // 27
    {"Duskward.exe could not be started",
     "No se pudo abrir Duskward.exe",
     "Impossible de lancer Duskward.exe"}, // 28
    {"Update", "Actualizar", "Mettre à jour"}, // 29
    {"Updates", "Actualizaciones", "Mises à jour"}, // 30
    {"Looking for a new version...",
     "Buscando una versión nueva...",
     "Recherche d'une nouvelle version..."}, // 31
    {"You have the latest version (%s).",
     "Ya tienes la última versión (%s).",
     "Vous avez la dernière version (%s)."}, // 32
    {"Could not look for updates (no connection?).",
     "No se pudo buscar actualizaciones (¿sin conexión?).",
     "Impossible de rechercher des mises à jour (pas de connexion ?)."}, // 33
    {"A new version is available: %s (you have %s). Install it now? Your settings, saves and copy of the game are kept.",
     "Hay una versión nueva: %s (tienes la %s). ¿Instalarla ahora? Tus opciones, partidas y copia del juego se conservan.",
     "Une nouvelle version est disponible : %s (vous avez la %s). L'installer maintenant ? Vos options, sauvegardes et copie du jeu sont conservées."}, // 34
    {"Install", "Instalar", "Installer"}, // 35
    {"Not now", "Ahora no", "Plus tard"}, // 36
    {"Downloading and installing %s...",
     "Descargando e instalando la %s...",
     "Téléchargement et installation de la %s..."}, // 37
    {"Updated to %s. The launcher will close: open it again.",
     "Actualizado a la %s. El launcher se cerrará: vuelve a abrirlo.",
     "Mis à jour vers la %s. Le lanceur va se fermer : ouvrez-le à nouveau."}, // 38
    {"The update could not be installed; nothing was changed.",
     "No se pudo instalar la actualización; no se cambió nada.",
     "La mise à jour n'a pas pu être installée ; rien n'a été modifié."}, // 39
};
// Count follows the last id, so it equals the number of ids, here 40 for ids 0 to 39. The check
// compares totals only: two swapped rows still compile and show the wrong text, so a new id and
// its row must go in at the same position.
static_assert(std::size(kTexts) == static_cast<std::size_t>(LauncherTextId::Count), "one row per LauncherTextId");

} // namespace

// Neither index is checked, so a value outside the table reads past it. The result points at a
// string literal and stays valid for the whole run. Some texts are printf formats whose places
// must match in number, type and order across the three languages, because the caller passes the
// same arguments whichever one is chosen.
const char* launcherText(int language, LauncherTextId id)
{
    return kTexts[static_cast<std::size_t>(id)][language];
}

// The names are written in their own language whatever the interface language is, unlike the
// edition names in the table, which are translated.
const char* languageName(int language)
{
    if (language == kLauncherSpanish)
        return "Español";
    if (language == kLauncherFrench)
        return "Français";
    // Unlike launcherText, this accepts a number outside 0..2 and falls back to English.
    return "English";
}

// Asks SDL for the user's locales, which come in order of preference, and looks at the first one
// only: German followed by French gives English, not French.
int defaultUiLanguage()
{
    int count = 0;
    SDL_Locale** locales = SDL_GetPreferredLocales(&count);
    int language = kLauncherEnglish;
    // A failed query gives a null list, so the pointer is tested before the entry is read; English
    // then stands.
    if (locales && count > 0 && locales[0] && locales[0]->language) {
        // SDL keeps the country in a separate field, so Spanish from Spain and from Mexico both
        // compare equal to "es".
        if (std::strcmp(locales[0]->language, "es") == 0)
            language = kLauncherSpanish;
        else if (std::strcmp(locales[0]->language, "fr") == 0)
            language = kLauncherFrench;
    }
    // The caller owns the list SDL returned and frees it with one call, which also accepts null.
    // The language was already reduced to a number, so nothing points into the list afterwards.
    SDL_free(locales);
    return language;
}

} // namespace duskward
