// The one translation unit that compiles the stb picture libraries used by both programs. The
// decoder is compiled with internal names and offered through common/picture_decoding.h (bgfx's
// image library exports a copy of its own); the encoder and the resizer keep their names.
//
// The decoder reads what the user drops in, so it knows only the four formats that the programs
// take (PNG, JPEG, BMP, TGA): the others it could tell by content (GIF, PSD, HDR, PIC, PNM) are
// left out rather than exposed.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include "common/picture_decoding.h"

#include <climits>

namespace duskward {

void DecodedPixelsFree::operator()(std::uint8_t* pixels) const
{
    stbi_image_free(pixels);
}

bool readPictureHeader(std::span<const std::uint8_t> file, int& width, int& height, int& channels)
{
    if (file.empty() || file.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return stbi_info_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels) != 0;
}

DecodedPixels decodePicture(std::span<const std::uint8_t> file, int channelsWanted, int& width, int& height,
                            int& channelsInFile)
{
    if (file.empty() || file.size() > static_cast<std::size_t>(INT_MAX) || channelsWanted < 1 || channelsWanted > 4)
        return {};
    return DecodedPixels(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height,
                                               &channelsInFile, channelsWanted));
}

} // namespace duskward
