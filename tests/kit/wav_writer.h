#pragma once
// RIFF WAVE files for tests: the game's sound files, voice-line overrides and test tones.
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

inline constexpr std::uint16_t kWavPcm = 1;
inline constexpr std::uint16_t kWavFloat = 3;

// A whole WAVE file: "RIFF" header, a 16-byte "fmt " chunk and a "data" chunk holding the bytes
// as given (interleaved frames, little-endian samples).
std::vector<std::uint8_t> wavFile(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
                                  std::uint16_t bitsPerSample, std::span<const std::uint8_t> data);

// Interleaved 16-bit signed samples as a PCM file.
std::vector<std::uint8_t> pcm16Wav(std::span<const std::int16_t> samples, std::uint16_t channels,
                                   std::uint32_t sampleRate);

// Interleaved 32-bit float samples as an IEEE float file.
std::vector<std::uint8_t> float32Wav(std::span<const float> samples, std::uint16_t channels, std::uint32_t sampleRate);

} // namespace kit
