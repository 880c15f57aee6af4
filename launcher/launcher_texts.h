#pragma once
// The launcher's own texts in its three interface languages (it uses neither the game's texts nor
// the game program's interface table), the languages' names, and the language a first start
// picks from the user's preferred locales. Texts are UTF-8; "%d" and "%s" are printf places.
#include <string>

namespace duskward {

// Interface languages of the launcher (LauncherState::language).
inline constexpr int kLauncherEnglish = 0;
inline constexpr int kLauncherSpanish = 1;
inline constexpr int kLauncherFrench = 2;

// The launcher's texts, in the order of their ids 0 to 39.
enum class LauncherTextId : int {
    Interface,           // "Interface": the label of the language choice
    SceneSentence,       // the one sentence under the title that sets the game's scene
    Play,                // "PLAY"
    OptionsHint,         // where video, sound and controls are set
    GameData,            // "Game data": the folder label and the folder dialog's title
    Browse,              // "Browse..."
    About,               // "About"
    Exit,                // "Exit"
    GameNotFound,        // the status line without a game folder
    NotAGameFolder,      // the warning for a chosen folder without the game
    Unassigned,          // id 10 is not used and reads as ""
    CheckingFiles,       // "Checking the game files..."
    FilesChecked,        // "%d of %d files"
    AllFilesOk,          // "all files OK"
    FilesMissing,        // "%d files missing"
    FilesDiffer,         // "%d files differ from GOG's"
    SourceStore,         // "GOG": the store's info file was read
    SourceCopy,          // "Copy": it was not
    EditionEnglish,      // the game's edition: "English"
    EditionSpanish,      // "Spanish"
    EditionFrench,       // "French"
    EditionUnknown,      // "language not known"
    FilesProblemTitle,   // the FilesProblem dialog's heading
    FilesProblemText,    // what missing or differing files can do, and the cure
    PlayAnyway,          // "Play anyway"
    Cancel,              // "Cancel"
    AboutText,           // the About dialog's three paragraphs
    Close,               // "Close"
    GameStartFailed,     // "Duskward.exe could not be started"
    Update,              // "Update": the bar button
    Updates,             // "Updates": the dialog's heading
    LookingForUpdate,    // "Looking for a new version..."
    UpToDate,            // "You have the latest version (%s)."
    UpdateCheckFailed,   // "Could not look for updates (no connection?)."
    UpdateAvailable,     // "A new version is available: %s (you have %s). ..."
    Install,             // "Install"
    NotNow,              // "Not now"
    Installing,          // "Downloading and installing %s..."
    Installed,           // "Updated to %s. The launcher will close: open it again."
    InstallFailed,       // "The update could not be installed; nothing was changed."
    Count
};
inline constexpr int kLauncherTextCount = static_cast<int>(LauncherTextId::Count);

// The text `id` in `language`; both are trusted (language 0..2, an id of the table).
const char* launcherText(int language, LauncherTextId id);

// "Español" for 1, "Français" for 2, "English" for anything else.
const char* languageName(int language);

// Spanish or French when the first of the user's preferred locales has exactly the language code
// "es" or "fr"; English otherwise, also when there is no preferred locale.
int defaultUiLanguage();

} // namespace duskward
