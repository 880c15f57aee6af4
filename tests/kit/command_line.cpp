/*
 * Quotes one argument by holding back each run of backslashes until the character after it shows
 * whether the run must be doubled.
 */
#include "kit/command_line.h"

#ifdef _WIN32
#include "common/files.h"

namespace kit {

std::wstring quotedArgument(const std::string& argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : duskward::utf8ToWide(argument)) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two for itself and one to escape the quote.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Doubling keeps a trailing backslash from escaping the closing quote.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

} // namespace kit
#endif
