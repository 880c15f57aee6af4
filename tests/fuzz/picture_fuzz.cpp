// Loose pictures: the ".VRM" pictures of books and full-screen pictures, and the font texture
// "font8.pvr" with the glyph rectangles cut from it. The first input byte says which reader gets
// the rest.
#include "data/picture.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    RgbaImage image;
    if (data[0] & 1) {
        if (!readFontBytes(file, image))
            return 0;
        for (int code = 0; code < 256; ++code) {
            float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
            fontGlyphRect(image, static_cast<char>(code), left, top, right, bottom);
        }
    } else if (!readVrmBytes(file, image)) {
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    FUZZ_CHECK(image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    return 0;
}
