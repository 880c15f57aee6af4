#include "kit/text_scramble.h"

namespace kit {

void scrambleText(std::vector<std::uint8_t>& data)
{
    // Unscrambling XORs with the low index byte and then swaps bits 0-1 with bits 6-7; the swap is
    // its own inverse, so scrambling swaps first and XORs after.
    for (std::size_t i = 0; i < data.size(); ++i) {
        const unsigned b = data[i];
        const unsigned swapped = (b & 0x3C) | (b >> 6) | ((b << 6) & 0xFF);
        data[i] = static_cast<std::uint8_t>(swapped ^ (i & 0xFF));
    }
}

std::vector<std::uint8_t> scrambleText(std::string_view text)
{
    std::vector<std::uint8_t> data(text.begin(), text.end());
    scrambleText(data);
    return data;
}

} // namespace kit
