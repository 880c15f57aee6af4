#pragma once
// Picture files of the formats users drop in as their own backgrounds, for tests: PNG, JPEG, BMP
// and TGA files of given pixels (encoded with stb_image_write), and PNG files whose header states
// a size that nothing behind it holds.
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

enum class PictureFormat { Png, Jpeg, Bmp, Tga };

// A picture file of width x height pixels of `channels` (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA)
// bytes each, rows from the top.
std::vector<std::uint8_t> pictureFile(PictureFormat format, int width, int height, int channels,
                                      std::span<const std::uint8_t> bytes);
// The red, green and blue bytes of RGBA words (red in the lowest byte), alpha dropped.
std::vector<std::uint8_t> rgbBytes(std::span<const std::uint32_t> pixels);
// A four-channel PNG of RGBA words (red in the lowest byte), alpha as given.
std::vector<std::uint8_t> pngFile(int width, int height, std::span<const std::uint32_t> pixels);

// A PNG whose header (IHDR, 8-bit RGB, its check sum right) states width x height, followed by a
// few bytes of image data and the end chunk: a decoder that reads only the header sees a picture
// of that size, one that decodes it finds too little data.
std::vector<std::uint8_t> forgedPngHeader(std::uint32_t width, std::uint32_t height);

// width x height RGBA words of square blocks of side `block`, each block of its own opaque colour
// (`gridColour` of its column and row of blocks); a grid unlike the game folders' pictures.
std::uint32_t gridColour(int column, int row);
std::vector<std::uint32_t> gridPicture(int width, int height, int block);

} // namespace kit
