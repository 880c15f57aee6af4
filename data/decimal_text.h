#pragma once
// Private to the readers of data/: the decimal numbers of the game's text tables.
//
// The game reads the numbers of its csv tables, screen data texts and number lists with the C
// library's decimal conversion into a 32-bit `long`: leading white space, one optional sign, then
// digits up to the first character that is not one; no digits give 0, and a value beyond the
// 32-bit range comes out as the nearest end of it. `parseDecimal32` gives the same results on
// every system (a `long` of 64 bits would not saturate where the game's does).
#include <cstdint>
#include <limits>
#include <string_view>

namespace duskward {

inline bool isDecimalSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline std::int32_t parseDecimal32(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && isDecimalSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // The magnitude stops growing once it is past the 32-bit range, so it cannot wrap however
    // many digits follow.
    constexpr std::uint64_t kPastRange = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        if (magnitude < kPastRange)
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

} // namespace duskward
