// The voice lines' own formats: the first byte chooses an ADX stream (0) or the voice index
// "Xa.txt" as stored, scrambled (1); the rest is the file.
#include "audio/voice_lines.h"
#include "common/files.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    if (data[0] % 2 == 0) {
        std::vector<std::int16_t> samples;
        int rate = 0;
        const bool decoded = decodeAdx(file, samples, rate);
        FUZZ_CHECK(decoded == !samples.empty());
        // A frame of m bytes gives at most 2 (m - 2) samples.
        FUZZ_CHECK(samples.size() <= 2 * file.size());
        FUZZ_CHECK(samples.capacity() <= 2 * file.size());
    } else {
        std::vector<std::uint8_t> text(file.begin(), file.end());
        descrambleText(text);
        std::vector<VoiceLineEntry> lines;
        parseVoiceLines(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), lines);
        FUZZ_CHECK(lines.size() <= kMaxVoiceLines);
    }
    return 0;
}
