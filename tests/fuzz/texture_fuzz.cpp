// Textures of G3DB chunks: the named textures the game looks up in level, weapon and hand files
// (found by name anywhere from the G3DB chunk on, a strip of twiddled tiles), and the entries of
// a model's texture table, plain or vector-quantised. The first input byte picks the reader: a
// named texture (its name by the byte's upper bits) from the rest as a file, or a model texture
// entry at body offset 0 of the rest as a G3DB body.
#include "data/texture.h"

#include "data/byte_reader.h"
#include "fuzz_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

using namespace duskward;

namespace {

// The names the game looks for.
constexpr std::array<std::string_view, 3> kNames{"BLINK", "BALLES", "FLARE"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    RgbaImage image;
    const bool read = (data[0] & 1) ? decodeModelTexture(ByteReader(rest), 0, image)
                                    : readTextureFromBytes(rest, kNames[(data[0] >> 1) % kNames.size()], image);
    if (!read) {
        FUZZ_CHECK(image.empty());
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(static_cast<std::uint32_t>(image.width) <= kTextureMaxSide &&
               static_cast<std::uint32_t>(image.height) <= kTextureMaxSide);
    FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    return 0;
}
