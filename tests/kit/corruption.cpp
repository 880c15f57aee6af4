/*
 * Derives damaged images from a valid one and hands each to the callback with a label. Prefixes
 * are fresh copies, while overwritten words share one working copy that is restored after each
 * word. The bytes are therefore only good during the call, and a callback must not keep the span.
 */
#include "kit/corruption.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kit {

void forEachPrefix(std::span<const std::uint8_t> image, const CorruptionCheck& check)
{
    for (std::size_t length = 0; length < image.size(); ++length) {
        // A copy of exactly `length` bytes, so that the sanitizer catches a read past it.
        const std::vector<std::uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        check(prefix, "prefix " + std::to_string(length));
    }
}

void forEachPrefixSampled(std::span<const std::uint8_t> image, std::size_t head, std::size_t tail,
                          std::size_t stride, const CorruptionCheck& check)
{
    const std::size_t tailStart = image.size() > tail ? image.size() - tail : 0;
    for (std::size_t length = 0; length < image.size();) {
        const std::vector<std::uint8_t> prefix(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        check(prefix, "prefix " + std::to_string(length));
        // For 100 bytes with head 10, tail 5 and stride 20, the lengths are 0 to 9, 29, 49, 69,
        // 89, then 95 to 99. The minimum stops a stride from jumping into the tail, and a stride
        // of 0 steps by one instead of looping forever.
        length = (length + 1 < head || length + 1 >= tailStart || stride <= 1)
                     ? length + 1
                     : std::min(length + stride, tailStart);
    }
}

void forEachOverwrittenWord(std::span<const std::uint8_t> image, std::size_t wordCount, const CorruptionCheck& check,
                            std::size_t firstWord)
{
    std::vector<std::uint8_t> copy(image.begin(), image.end());
    // A partial last word is left out: 10 bytes give words 0 and 1.
    for (std::size_t word = firstWord; word < firstWord + wordCount && 4 * word + 4 <= image.size(); ++word) {
        const std::size_t at = 4 * word;
        for (const std::uint32_t value : kHostileWords) {
            for (std::size_t b = 0; b < 4; ++b)
                copy[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
            char what[64];
            std::snprintf(what, sizeof what, "word %zu = 0x%08x", word, static_cast<unsigned>(value));
            // If the word already held this value the image is still the valid one, so the check
            // has to accept a successful read.
            check(copy, what);
        }
        // Restoring the word ensures that each image differs from the original in one word at
        // most.
        for (std::size_t b = 0; b < 4; ++b)
            copy[at + b] = image[at + b];
    }
}

void forEachCorruption(std::span<const std::uint8_t> image, std::size_t wordCount, const CorruptionCheck& check)
{
    forEachPrefix(image, check);
    forEachOverwrittenWord(image, wordCount, check);
}

} // namespace kit
