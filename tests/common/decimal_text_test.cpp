// Decimal numbers read as the game's C library reads them into a 32-bit `long`.
#include "common/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace duskward {
namespace {

// One text with what a read from position 0 must leave behind. The rows without a number expect
// value 0 and end 0 because the loop starts both variables at 0 and a failed read leaves them so.
struct DecimalCase {
    std::string_view text;
    bool found;
    std::int32_t value;
    std::size_t end; // where reading stopped
};

TEST(DecimalText, ReadsBlanksASignAndDigitsSaturatingAtThe32BitEnds)
{
    // In the second row six blanks, the sign and two digits make 9 characters, so reading stops at
    // the x. A number out of range still has its digits consumed: the 26 nines end at 26, not
    // where the value saturated.
    const DecimalCase cases[] = {
        {"42", true, 42, 2},
        {" \t\n\v\f\r-17x", true, -17, 9},
        {"+7,8", true, 7, 2},
        {"007", true, 7, 3},
        {"2147483647", true, 2147483647, 10},
        {"2147483648", true, 2147483647, 10},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"-2147483649", true, -2147483647 - 1, 11},
        {"99999999999999999999999999", true, 2147483647, 26},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"-", false, 0, 0},
        {"- 5", false, 0, 0},
        {"x12", false, 0, 0},
    };
    for (const DecimalCase& c : cases) {
        std::size_t pos = 0;
        std::int32_t value = 0;
        EXPECT_EQ(readDecimal32(c.text, pos, value), c.found) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(pos, c.end) << '"' << c.text << '"';
        // The one-argument form has no way to report failure, so text without a number must give
        // 0.
        EXPECT_EQ(parseDecimal32(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(DecimalText, ReadingGoesOnFromTheGivenPlaceAndAFailureChangesNothing)
{
    const std::string_view text = "12, -3 ,";
    std::size_t pos = 0;
    std::int32_t value = 0;
    ASSERT_TRUE(readDecimal32(text, pos, value));
    EXPECT_EQ(value, 12);
    ++pos; // the comma
    ASSERT_TRUE(readDecimal32(text, pos, value));
    EXPECT_EQ(value, -3);
    // The blank at 6 and the comma at 7 are still unread. The next read passes the blank, finds no
    // digit and must put the position back to 6.
    EXPECT_EQ(pos, 6u);
    value = 99;
    EXPECT_FALSE(readDecimal32(text, pos, value));
    EXPECT_EQ(value, 99);
    EXPECT_EQ(pos, 6u);
}

TEST(DecimalText, BlanksAreTheCLibrarysWhiteSpace)
{
    // Going through all 256 byte values covers those that are negative where char is signed.
    for (int c = 0; c < 256; ++c) {
        const bool blank = c == ' ' || (c >= '\t' && c <= '\r');
        EXPECT_EQ(isBlank(static_cast<char>(c)), blank) << c;
    }
}

} // namespace
} // namespace duskward
