/*
 * Converts the digits at a position in a text to a 32-bit number that saturates: readDecimal32
 * scans with its own copy of the position and stores its results only once a digit was found, and
 * parseDecimal32 wraps it for callers that take 0 for no number.
 */
#include "common/decimal_text.h"

#include <limits>

namespace duskward {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool readDecimal32(std::string_view text, std::size_t& pos, std::int32_t& value)
{
    std::size_t at = pos;
    while (at < text.size() && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || text[at] < '0' || text[at] > '9')
        return false;
    // The magnitude stops growing once it is past the 32-bit range, so it cannot wrap however
    // many digits follow.
    constexpr std::uint64_t kPastRange = std::uint64_t{1} << 32;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // The value before a step is below 2^32, so the step gives less than 43 billion, which
        // fits easily.
        if (magnitude < kPastRange)
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(text[at] - '0');
    }
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Negating in 64 bits lets "-2147483648" come out exactly, though its magnitude is above the
    // largest positive result.
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    value = static_cast<std::int32_t>(signedValue < kMin ? kMin : signedValue > kMax ? kMax : signedValue);
    pos = at;
    return true;
}

std::int32_t parseDecimal32(std::string_view text)
{
    std::size_t pos = 0;
    std::int32_t value = 0;
    return readDecimal32(text, pos, value) ? value : 0;
}

} // namespace duskward
