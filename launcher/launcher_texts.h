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

// Text ids run from 0 to 39; id 10 is not used and reads as "".
inline constexpr int kLauncherTextCount = 40;

// The text `id` in `language`; both are trusted (language 0..2, an id of the table).
const char* launcherText(int language, int id);

// "Español" for 1, "Français" for 2, "English" for anything else.
const char* languageName(int language);

// Spanish or French when the first of the user's preferred locales has exactly the language code
// "es" or "fr"; English otherwise, also when there is no preferred locale.
int defaultUiLanguage();

} // namespace duskward
