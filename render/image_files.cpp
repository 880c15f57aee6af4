#include "render/image_files.h"

#include "common/files.h"
#include "common/picture_decoding.h"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

namespace duskward {
namespace {

// Sizes that the encoder and the resizer, which count in int, can take whatever the caller's
// limits: every byte count below stays far from INT_MAX.
const ImageLimits kCodecLimits{kMaxImageSide, kMaxImagePixels, kMaxImageFileBytes};

bool holdsPicture(std::size_t have, std::int32_t width, std::int32_t height)
{
    return imageSizeFits(width, height, kCodecLimits) &&
           have >= static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// PNG files: the signature, then chunks of a big-endian length, a four-letter type, the data and
// a check sum; the first chunk is IHDR, whose data starts with the width and height.
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool isPng(std::span<const std::uint8_t> file)
{
    return file.size() >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin());
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> file, std::size_t at)
{
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
}

// The size a PNG's header states. The decoder's own header reader gives up without a size on
// pictures past 2^30 bytes, which lie far beyond any limit here; this one lets the refusal say
// what the file claimed.
bool readPngSize(std::span<const std::uint8_t> file, int& width, int& height)
{
    constexpr std::string_view kHeader("\0\0\0\x0DIHDR", 8);
    if (!isPng(file) || file.size() < 24 || !std::equal(kHeader.begin(), kHeader.end(), file.begin() + 8))
        return false;
    const std::uint32_t w = bigEndian32(file, 16);
    const std::uint32_t h = bigEndian32(file, 20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Whether every chunk of a PNG file lies within the file. The decoder sizes its buffer for the
// image data from the chunks' stated lengths before it reads them, so a file of a hundred bytes
// could make it ask for gigabytes; a PNG whose chunks run past its end is damaged anyway. Other
// formats pass.
bool pngChunksFit(std::span<const std::uint8_t> file)
{
    if (!isPng(file))
        return true;
    std::uint64_t at = kPngSignature.size();
    while (at + 8 <= file.size()) {
        const std::uint64_t length = bigEndian32(file, static_cast<std::size_t>(at));
        const bool end = std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                    file.begin() + static_cast<std::ptrdiff_t>(at + 8), "IEND");
        at += 12 + length;
        if (at > file.size())
            return false;
        if (end)
            break;
    }
    return true;
}

// Decodes a picture file's bytes into `channelsOut` bytes per pixel and hands the decoder's
// buffer to `take`, once the size that its header states is judged. On failure the sizes are the
// header's when the picture was refused for them, else 0.
template <typename Take>
bool decodeWithin(std::span<const std::uint8_t> file, const ImageLimits& limits, int channelsOut,
                  std::int32_t& width, std::int32_t& height, Take take)
{
    width = 0;
    height = 0;
    if (file.empty() || file.size() > limits.maxFileBytes)
        return false;
    // Only a picture of a size beyond the limits is refused; anything else that cannot be decoded,
    // a side of 0 among it, is damage.
    int stated[2] = {0, 0};
    int channels = 0;
    const bool known =
        readPictureHeader(file, stated[0], stated[1], channels) || readPngSize(file, stated[0], stated[1]);
    if (!known || !imageSizeFits(stated[0], stated[1], limits)) {
        if (known && stated[0] > 0 && stated[1] > 0) {
            width = stated[0];
            height = stated[1];
        }
        return false;
    }
    if (!pngChunksFit(file))
        return false;
    int w = 0;
    int h = 0;
    int channelsInFile = 0;
    const DecodedPixels decoded = decodePicture(file, channelsOut, w, h, channelsInFile);
    // The decoder's size must be the one judged above; anything else counts as damage.
    if (!decoded || w != stated[0] || h != stated[1])
        return false;
    try {
        take(decoded.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), channelsInFile);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width = w;
    height = h;
    return true;
}

// Reads a picture file whole for decoding; false (and 0 x 0) when it cannot be read, is empty or
// is larger than the limit.
bool readPictureFile(const std::string& path, const ImageLimits& limits, std::vector<std::uint8_t>& bytes,
                     std::int32_t& width, std::int32_t& height)
{
    width = 0;
    height = 0;
    return readFileBytes(path, bytes, limits.maxFileBytes) && !bytes.empty();
}

// Collects the encoder's output; the encoder hands the whole file in one call.
struct EncodedPng {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};

void appendEncoded(void* context, void* data, int size)
{
    auto* out = static_cast<EncodedPng*>(context);
    if (size < 0 || out->failed)
        return;
    try {
        const auto* from = static_cast<const std::uint8_t*>(data);
        out->bytes.insert(out->bytes.end(), from, from + size);
    } catch (const std::bad_alloc&) {
        out->failed = true;
    }
}

bool writePng(std::int32_t width, std::int32_t height, int channels, const std::uint8_t* rows,
              const std::string& path)
{
    EncodedPng png;
    if (!stbi_write_png_to_func(appendEncoded, &png, width, height, channels, rows, width * channels) || png.failed ||
        png.bytes.empty())
        return false;
    return writeFileBytes(path, png.bytes);
}

} // namespace

bool imageSizeFits(std::int64_t width, std::int64_t height, const ImageLimits& limits)
{
    const std::int64_t side = std::min<std::int64_t>(limits.maxSide, kMaxImageSide);
    if (width < 1 || height < 1 || width > side || height > side)
        return false;
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= limits.maxPixels;
}

bool decodeImageGrey(std::span<const std::uint8_t> file, std::int32_t& width, std::int32_t& height,
                     std::vector<std::uint8_t>& bytes, const ImageLimits& limits)
{
    return decodeWithin(file, limits, 1, width, height, [&](const std::uint8_t* decoded, std::size_t count, int) {
        bytes.assign(decoded, decoded + count);
    });
}

bool decodeImageRgba(std::span<const std::uint8_t> file, std::int32_t& width, std::int32_t& height,
                     std::vector<std::uint32_t>& pixels, const ImageLimits& limits)
{
    const auto take = [&](const std::uint8_t* decoded, std::size_t count, int channels) {
        std::vector<std::uint32_t> out(count);
        std::memcpy(out.data(), decoded, count * 4);
        // Grey with alpha and RGBA files: the picture is drawn opaque whatever the file says.
        if (channels == 2 || channels == 4)
            for (std::uint32_t& pixel : out)
                pixel |= 0xFF000000u;
        pixels = std::move(out);
    };
    return decodeWithin(file, limits, 4, width, height, take);
}

bool loadImageGrey(const std::string& path, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint8_t>& bytes, const ImageLimits& limits)
{
    std::vector<std::uint8_t> file;
    return readPictureFile(path, limits, file, width, height) && decodeImageGrey(file, width, height, bytes, limits);
}

bool loadImageRgba(const std::string& path, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint32_t>& pixels, const ImageLimits& limits)
{
    std::vector<std::uint8_t> file;
    return readPictureFile(path, limits, file, width, height) && decodeImageRgba(file, width, height, pixels, limits);
}

std::vector<std::uint32_t> resizeImageRgba(std::span<const std::uint32_t> pixels, std::int32_t width,
                                           std::int32_t height, std::int32_t newWidth, std::int32_t newHeight)
{
    if (!holdsPicture(pixels.size(), width, height) || !imageSizeFits(newWidth, newHeight, kCodecLimits))
        return {};
    std::vector<std::uint32_t> out;
    try {
        out.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    const int done = stbir_resize_uint8_generic(
        reinterpret_cast<const unsigned char*>(pixels.data()), width, height, width * 4,
        reinterpret_cast<unsigned char*>(out.data()), newWidth, newHeight, newWidth * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
        STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
    if (!done)
        return {};
    return out;
}

bool savePngGrey(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> bytes,
                 const std::string& path)
{
    if (!holdsPicture(bytes.size(), width, height))
        return false;
    return writePng(width, height, 1, bytes.data(), path);
}

bool savePngRgb(std::int32_t width, std::int32_t height, std::span<const std::uint32_t> pixels,
                const std::string& path)
{
    if (!holdsPicture(pixels.size(), width, height))
        return false;
    std::vector<std::uint8_t> rgb;
    try {
        rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0, n = rgb.size() / 3; i < n; ++i) {
        const std::uint32_t pixel = pixels[i];
        rgb[3 * i] = static_cast<std::uint8_t>(pixel);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(pixel >> 16);
    }
    return writePng(width, height, 3, rgb.data(), path);
}

} // namespace duskward
