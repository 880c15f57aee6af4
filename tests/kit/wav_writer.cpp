/*
 * Lays out a WAVE file in memory; the two sample helpers first turn their samples into bytes and
 * then pass them on with the matching format tag and bit width.
 */
#include "kit/wav_writer.h"

#include "kit/byte_writer.h"

namespace kit {

std::vector<std::uint8_t> wavFile(std::uint16_t formatTag, std::uint16_t channels, std::uint32_t sampleRate,
                                  std::uint16_t bitsPerSample, std::span<const std::uint8_t> data)
{
    // Whole bytes per frame: 2 channels of 16 bits give 4.
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(channels * (bitsPerSample / 8));
    const auto dataSize = static_cast<std::uint32_t>(data.size());
    ByteWriter w;
    // The size leaves out the 8 bytes of the RIFF header itself but counts the padding byte: 3
    // data bytes give 4 + 24 + 12 = 40, while the data chunk still says 3.
    w.text("RIFF").u32(4 + (8 + 16) + (8 + dataSize + (dataSize & 1))).text("WAVE");
    w.text("fmt ").u32(16).u16(formatTag).u16(channels).u32(sampleRate).u32(sampleRate * blockAlign)
        .u16(blockAlign).u16(bitsPerSample);
    w.text("data").u32(dataSize).bytes(data);
    if (dataSize & 1)
        w.u8(0); // chunks are padded to an even size
    return w.take();
}

std::vector<std::uint8_t> pcm16Wav(std::span<const std::int16_t> samples, std::uint16_t channels,
                                   std::uint32_t sampleRate)
{
    ByteWriter data;
    for (std::int16_t s : samples)
        data.i16(s);
    return wavFile(kWavPcm, channels, sampleRate, 16, data.data());
}

std::vector<std::uint8_t> float32Wav(std::span<const float> samples, std::uint16_t channels, std::uint32_t sampleRate)
{
    ByteWriter data;
    for (float s : samples)
        data.f32(s);
    return wavFile(kWavFloat, channels, sampleRate, 32, data.data());
}

} // namespace kit
