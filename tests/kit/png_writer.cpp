/*
 * Produces encoded picture files in memory, and the pixel patterns to fill them with. Ordinary
 * files go through `pictureFile`, where stb_image_write hands its output to `append`; `pngFile`
 * first spreads its words into bytes for it. `forgedPngHeader` assembles its chunks by hand
 * instead, because its stated size and its data are meant to disagree. `gridPicture` yields words
 * that suit `pngFile` directly, or `rgbBytes` when three channels are wanted.
 */
#include "kit/png_writer.h"

#include <stb_image_write.h>
#include <zlib.h>

#include <array>
#include <string_view>

namespace kit {
namespace {

// Callback for stb_image_write, with the output vector as its context. An encoder may deliver one
// file in several pieces, so each is added at the end.
void append(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* from = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), from, from + size);
}

// A PNG chunk: length and tag big-endian, the data, the CRC-32 of tag and data.
void chunk(std::vector<std::uint8_t>& file, std::string_view tag, std::span<const std::uint8_t> data)
{
    // Tag and data are joined because the check sum runs over both, while the length written below
    // counts the data alone.
    std::vector<std::uint8_t> body(tag.begin(), tag.end());
    body.insert(body.end(), data.begin(), data.end());
    const auto bigEndian = [&file](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    bigEndian(static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), body.begin(), body.end());
    bigEndian(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

} // namespace

std::vector<std::uint8_t> pictureFile(PictureFormat format, int width, int height, int channels,
                                      std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> file;
    switch (format) {
    case PictureFormat::Png:
        // The last argument is the distance between rows in bytes: they are packed without
        // padding, so `bytes` must hold width * height * channels values.
        stbi_write_png_to_func(append, &file, width, height, channels, bytes.data(), width * channels);
        break;
    case PictureFormat::Jpeg:
        // 95 is the JPEG quality. The format is lossy, so decoded pixels can differ slightly from
        // those given, and stb_image_write ignores an alpha channel here.
        stbi_write_jpg_to_func(append, &file, width, height, channels, bytes.data(), 95);
        break;
    case PictureFormat::Bmp:
        stbi_write_bmp_to_func(append, &file, width, height, channels, bytes.data());
        break;
    case PictureFormat::Tga:
        stbi_write_tga_to_func(append, &file, width, height, channels, bytes.data());
        break;
    }
    return file;
}

std::vector<std::uint8_t> rgbBytes(std::span<const std::uint32_t> pixels)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    // 0xFF332211 becomes 0x11, 0x22, 0x33.
    for (const std::uint32_t p : pixels)
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                   static_cast<std::uint8_t>(p >> 16)});
    return bytes;
}

std::vector<std::uint8_t> pngFile(int width, int height, std::span<const std::uint32_t> pixels)
{
    std::vector<std::uint8_t> bytes(pixels.size() * 4);
    // Shifting takes the bytes from red upwards whatever the byte order of the machine.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            bytes[4 * i + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(pixels[i] >> (8 * c));
    return pictureFile(PictureFormat::Png, width, height, 4, bytes);
}

std::vector<std::uint8_t> forgedPngHeader(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(v >> shift));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter change, not interlaced
    // `chunk` computes a matching check sum for every chunk, so the stated size is not
    // contradicted by a bad CRC.
    chunk(file, "IHDR", header);
    const std::array<std::uint8_t, 8> data{0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x01};
    chunk(file, "IDAT", data);
    chunk(file, "IEND", {});
    return file;
}

std::uint32_t gridColour(int column, int row)
{
    // Far apart from each other and from the game folders' colours, none near black.
    const auto red = static_cast<std::uint32_t>(40 + (column * 53 + row * 17) % 200);
    const auto green = static_cast<std::uint32_t>(40 + (row * 71 + column * 29) % 200);
    const auto blue = static_cast<std::uint32_t>(255 - (column * 37 + row * 91) % 160);
    return 0xFF000000u | blue << 16 | green << 8 | red;
}

// `block` must not be 0. Sides need not be multiples of it: width 10 with blocks of 4 has columns
// 0, 1 and a cut column 2 that is two pixels wide.
std::vector<std::uint32_t> gridPicture(int width, int height, int block)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                gridColour(x / block, y / block);
    return pixels;
}

} // namespace kit
