#pragma once
// Picture files: the user's PNG, JPEG, BMP and TGA files decoded into pixel buffers, RGBA
// pictures brought to another size, and PNG files written.
//
// RGBA pixels are u32 words with red in the lowest byte (the bytes R, G, B, A in memory), rows
// from the top with nothing between them; grey pixels are one byte each, laid out the same way.
// Paths are UTF-8. The decoder (stb_image) knows PNG, JPEG, BMP and TGA and tells them apart by
// the file's content, so a file's extension only decides whether it is looked at, not how it is
// read.
//
// A picture file comes from outside and is judged before it costs memory: the file's size is
// checked before it is read, and the picture's size is taken from its header before it is
// decoded (a PNG header of a few bytes can claim 100000 x 100000 pixels). A picture beyond the
// limits is refused undecoded. Loaded pictures are always opaque: a file with an alpha channel
// gets alpha FF everywhere, since the renderer draws backgrounds without blending.
//
// Everything here may run on any thread at once; nothing is logged.
#include "render/renderer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// The largest picture file that is read at all.
inline constexpr std::uint64_t kMaxImageFileBytes = std::uint64_t{256} << 20;
// The most pixels a decoded or resized picture may have (256 MiB of RGBA).
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;
// The longest side any picture may have: no texture is larger.
inline constexpr std::int32_t kMaxImageSide = 65535;

struct ImageLimits {
    std::int32_t maxSide = kDefaultTextureSideLimit; // the renderer's `textureSideLimit` where it matters
    std::uint64_t maxPixels = kMaxImagePixels;
    std::uint64_t maxFileBytes = kMaxImageFileBytes;
};

// Whether a picture of width x height lies within the limits: both sides 1 or more and at most
// min(maxSide, kMaxImageSide), and at most maxPixels pixels (in 64 bits).
bool imageSizeFits(std::int64_t width, std::int64_t height, const ImageLimits& limits);

// Decode a picture file into one byte per pixel (colour files are turned grey by the decoder) or
// into RGBA. True when loaded, with `width`, `height` and the pixels set. False leaves the pixels
// untouched and tells why through the size: the size the header states when the picture was
// refused for it, 0 x 0 when the file is missing, empty, larger than limits.maxFileBytes, not a
// regular file, or cannot be decoded.
bool loadImageGrey(const std::string& path, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint8_t>& bytes, const ImageLimits& limits = {});
bool loadImageRgba(const std::string& path, std::int32_t& width, std::int32_t& height,
                   std::vector<std::uint32_t>& pixels, const ImageLimits& limits = {});

// The same for the bytes of a picture file already in memory (a file above limits.maxFileBytes
// counts as unreadable).
bool decodeImageGrey(std::span<const std::uint8_t> file, std::int32_t& width, std::int32_t& height,
                     std::vector<std::uint8_t>& bytes, const ImageLimits& limits = {});
bool decodeImageRgba(std::span<const std::uint8_t> file, std::int32_t& width, std::int32_t& height,
                     std::vector<std::uint32_t>& pixels, const ImageLimits& limits = {});

// The picture brought to newWidth x newHeight: four channels, no alpha channel treated apart,
// clamped edges, linear colour space and the resizer's default filters (Catmull-Rom along an axis
// that grows, Mitchell along one that shrinks). Empty when `pixels` holds fewer than
// width x height, when a size is below 1, above kMaxImageSide or beyond kMaxImagePixels, or when
// the memory cannot be had: a caller that gets nothing keeps its picture rather than show black.
std::vector<std::uint32_t> resizeImageRgba(std::span<const std::uint32_t> pixels, std::int32_t width,
                                           std::int32_t height, std::int32_t newWidth, std::int32_t newHeight);

// Write a one-channel PNG of grey bytes, or a three-channel PNG of the red, green and blue of
// RGBA pixels (alpha dropped: the file is opaque), through `writeFileBytes`, so that the file is
// replaced whole or not at all. False when the input holds fewer than width x height pixels, a
// size is below 1 or beyond the limits of `resizeImageRgba`, or encoding or writing fails.
bool savePngGrey(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> bytes,
                 const std::string& path);
bool savePngRgb(std::int32_t width, std::int32_t height, std::span<const std::uint32_t> pixels,
                const std::string& path);

} // namespace duskward
