#pragma once
// Robustness runs for readers of the game's files: a reader is handed every prefix of a valid
// byte image and copies of it with single 32-bit words overwritten by hostile values. It must
// answer false or give a valid record every time, without a sanitizer report, a hang or a huge
// allocation. The callback runs the reader and checks what it gave.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace kit {

// The values written over a word: zero, the largest and smallest signed 32-bit values, all bits.
inline constexpr std::array<std::uint32_t, 4> kHostileWords{0x00000000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};

// `what` says which image the callback got ("prefix 17", "word 3 = 0x7fffffff"), for messages.
using CorruptionCheck = std::function<void(std::span<const std::uint8_t> bytes, const std::string& what)>;

// Every prefix of the image, from 0 bytes up to one byte short of the whole.
void forEachPrefix(std::span<const std::uint8_t> image, const CorruptionCheck& check);

// Like forEachPrefix, for images too large to try every length: every prefix shorter than
// `head` bytes, every prefix within `tail` bytes of the whole, and every `stride`-th length in
// between.
void forEachPrefixSampled(std::span<const std::uint8_t> image, std::size_t head, std::size_t tail,
                          std::size_t stride, const CorruptionCheck& check);

// For word i from `firstWord` while i < firstWord + wordCount and the word lies inside the image
// (word i covers bytes 4i to 4i + 3): a copy with that word overwritten by each of kHostileWords.
void forEachOverwrittenWord(std::span<const std::uint8_t> image, std::size_t wordCount, const CorruptionCheck& check,
                            std::size_t firstWord = 0);

// Both of the above: every prefix, then the first `wordCount` words overwritten.
void forEachCorruption(std::span<const std::uint8_t> image, std::size_t wordCount, const CorruptionCheck& check);

} // namespace kit
