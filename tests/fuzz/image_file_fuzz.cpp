// The user's own picture files (PNG, JPEG, BMP, TGA: HD backgrounds and their masks), decoded
// within limits and brought to another size as entering a view does. The first input byte says
// grey (odd) or RGBA (even) and the size the picture is resized to.
#include "render/image_files.h"

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace duskward;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    // Limits below the game's (sides of 4096, 2^20 pixels) keep a run within the fuzzer's memory.
    const ImageLimits limits{4096, kMaxImagePixels / 64, kMaxImageFileBytes};
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (data[0] & 1) {
        std::vector<std::uint8_t> grey;
        if (!decodeImageGrey(file, width, height, grey, limits)) {
            FUZZ_CHECK(grey.empty());
            return 0;
        }
        FUZZ_CHECK(grey.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return 0;
    }
    std::vector<std::uint32_t> pixels;
    if (!decodeImageRgba(file, width, height, pixels, limits)) {
        FUZZ_CHECK(pixels.empty());
        FUZZ_CHECK((width == 0) == (height == 0));
        FUZZ_CHECK(width == 0 || !imageSizeFits(width, height, limits));
        return 0;
    }
    FUZZ_CHECK(imageSizeFits(width, height, limits));
    FUZZ_CHECK(pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (const std::uint32_t pixel : pixels)
        FUZZ_CHECK(pixel >> 24 == 0xFF);
    // Brought to a size of its own: a few times larger or smaller along each axis.
    const std::int32_t newWidth = 1 + width * (1 + (data[0] >> 1 & 3)) / 3;
    const std::int32_t newHeight = 1 + height * (1 + (data[0] >> 3 & 3)) / 3;
    if (static_cast<std::uint64_t>(newWidth) * static_cast<std::uint64_t>(newHeight) <= limits.maxPixels) {
        const std::vector<std::uint32_t> resized = resizeImageRgba(pixels, width, height, newWidth, newHeight);
        FUZZ_CHECK(resized.size() == static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight));
    }
    return 0;
}
