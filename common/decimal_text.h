#pragma once
// Decimal numbers in text, read the way the game reads them: with the C library's decimal
// conversion into a 32-bit `long`. Leading white space, one optional sign, then digits up to the
// first character that is not one; a value beyond the 32-bit range comes out as the nearest end
// of it. These give the same results on every system (a `long` of 64 bits would not saturate
// where the game's does). The game's text tables, the settings file and the test driver's
// scripts all read their numbers this way.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace duskward {

// White space as the C library sees it: space, tab, line feed, vertical tab, form feed, return.
bool isBlank(char c);

// Reads the number that starts at `pos` (white space and a sign first) and moves `pos` past its
// last digit. False, with `pos` and `value` untouched, when no digit follows.
bool readDecimal32(std::string_view text, std::size_t& pos, std::int32_t& value);

// The number at the start of `text`; 0 when there is none.
std::int32_t parseDecimal32(std::string_view text);

} // namespace duskward
