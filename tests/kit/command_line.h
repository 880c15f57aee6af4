#pragma once
// Command lines for the child processes that Windows tests start: Windows hands a program one
// string, which the child's C runtime splits back into its arguments.
#ifdef _WIN32
#include <string>

namespace kit {

// One UTF-8 argument as the C runtime splits it back: in double quotes, backslashes doubled
// before a double quote and before the closing quote, double quotes escaped.
std::wstring quotedArgument(const std::string& argument);

} // namespace kit
#endif
