#pragma once
// The interface texts that the game's own data lacks: the video options, "Resume Game" and the
// tools panel, in English, Spanish and French. The table holds Latin-1 bytes, as the bitmap-font
// screens draw them; the GUI library gets UTF-8 through appendUiTextUtf8.
#include <string>
#include <string_view>

namespace duskward {

// A row of the table, 0..27, e.g. UiText 6 is "Screen".
using UiText = int;
inline constexpr int kUiTextCount = 28;

// The row's text in the language's column (1 Spanish, 2 French, any other value English); empty
// for an id outside 0..27.
std::string uiText(int language, UiText id);
// The same text as a view of the built-in table, for the screens that draw it every frame.
std::string_view uiTextView(int language, UiText id);

// The text with the Latin-1 small letters (a-z and 0xE0..0xFE but 0xF7) turned into capitals.
std::string upperCaseLatin1(std::string text);
// The same, in place.
void upperCaseLatin1InPlace(std::string& text);

// uiText for the language the reference points to, converted to UTF-8.
std::string appendUiTextUtf8(const int& language, UiText id);
// The same text appended to `out`, which keeps its storage (the tools panel builds its texts
// every frame).
void appendUiTextUtf8(std::string& out, int language, UiText id);

} // namespace duskward
