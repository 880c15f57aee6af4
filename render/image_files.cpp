#include "render/image_files.h"

#include "common/files.h"
#include "common/picture_decoding.h"

#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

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

// A picture file's bytes and the size and channel count that its header states.
struct PictureFile {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    int channels = 0;
};

// The size a PNG's header states: the signature, then the IHDR chunk with width and height
// big-endian. The decoder's own header reader gives up without a size on pictures past 2^30 bytes,
// which lie far beyond any limit here; this one lets the refusal say what the file claimed.
bool readPngSize(const std::vector<std::uint8_t>& bytes, int& width, int& height)
{
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                                  'I',  'H', 'D', 'R'};
    if (bytes.size() < sizeof kSignature + 8 ||
        !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
        return false;
    const auto bigEndian = [&bytes](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    };
    const std::uint32_t w = bigEndian(16);
    const std::uint32_t h = bigEndian(20);
    if (w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Reads a picture file for decoding. False for a file that is not to be decoded; `refused` is
// set when that is for the size its header states.
bool readPictureFile(const std::string& path, const ImageLimits& limits, PictureFile& file, bool& refused)
{
    refused = false;
    if (!readFileBytes(path, file.bytes, limits.maxFileBytes) || file.bytes.empty())
        return false;
    if (!readPictureHeader(file.bytes, file.width, file.height, file.channels)) {
        // Only a size beyond the limits counts; anything else that the decoder refuses is damage.
        refused = readPngSize(file.bytes, file.width, file.height) && !imageSizeFits(file.width, file.height, limits);
        return false;
    }
    refused = !imageSizeFits(file.width, file.height, limits);
    return !refused;
}

// Decodes into `channelsOut` bytes per pixel and hands the decoder's buffer to `take`. The sizes
// are the header's when the picture was refused for them, else 0 on failure.
template <typename Take>
bool decodeImageFile(const std::string& path, const ImageLimits& limits, int channelsOut, std::int32_t& width,
                     std::int32_t& height, Take take)
{
    PictureFile file;
    bool refused = false;
    if (!readPictureFile(path, limits, file, refused)) {
        width = refused ? file.width : 0;
        height = refused ? file.height : 0;
        return false;
    }
    int w = 0;
    int h = 0;
    int channelsInFile = 0;
    const DecodedPixels decoded = decodePicture(file.bytes, channelsOut, w, h, channelsInFile);
    // The decoder's size must be the one judged above; anything else counts as damage.
    bool ok = decoded && w == file.width && h == file.height;
    if (ok) {
        try {
            take(decoded.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), channelsInFile);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    width = ok ? w : 0;
    height = ok ? h : 0;
    return ok;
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

bool loadImageGrey(const std::string& path, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint8_t>& bytes, const ImageLimits& limits)
{
    return decodeImageFile(path, limits, 1, width, height, [&](const std::uint8_t* decoded, std::size_t count, int) {
        bytes.assign(decoded, decoded + count);
    });
}

bool loadImageRgba(const std::string& path, std::int32_t& width, std::int32_t& height,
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
    return decodeImageFile(path, limits, 4, width, height, take);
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
