#pragma once
// The pre-rendered pictures of a level's camera views.
//
// Every view v of a level has three pictures in the level folder, "view_vvD", "view_vvB" and
// "view_vvS" (see level_folders.h): the base picture (variant 0), the base picture while the
// level's lights are on (variant 1, not every view has one) and the view as lit by the hero's
// flashlight (variant 2). Each is an 8-bit paletted picture of at least 640 x 480 pixels:
//
//     0    "LMVR" or "VRAM"
//     12   u16 width, u16 height
//     60   width x height palette indices, twiddled (below)
//     +    256 palette entries of four bytes: blue, green, red, one unread byte
//     +    1032 unread bytes
//
// so the file is exactly width x height + 2116 bytes. The view is the top-left 640 x 480
// pixels; a larger picture (the game's are 1024 x 512) is padding beyond them.
//
// The indices are stored in the console's twiddled order: for square power-of-two sides the
// Morton order with the row's bits in the even bit positions and the column's in the odd ones,
// the longer side's remaining high bits above them. The reader walks the order with the game's
// masked-increment tables, which also give an order (not a useful one) for sides that are not
// powers of two; an index that lands at or past width x height there reads as 0.
//
// The palette index's bit 7 marks the pixels that scenery covers: the renderer's background
// mesh takes a mask byte per pixel, 255 where the bit is clear and 0 where it is set.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// The picture part that is the view.
inline constexpr std::int32_t kViewWidth = 640;
inline constexpr std::int32_t kViewHeight = 480;

// Picture variants and their file letters.
inline constexpr std::int32_t kViewVariantBase = 0;       // 'D'
inline constexpr std::int32_t kViewVariantLightsOn = 1;   // 'B'
inline constexpr std::int32_t kViewVariantFlashlight = 2; // 'S'
inline constexpr std::array<char, 3> kViewVariantLetters{'D', 'B', 'S'};

struct ViewImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> indices;     // row by row from the top, width x height
    std::array<std::uint32_t, 256> palette{}; // 0xFF000000 | blue << 16 | green << 8 | red

    bool operator==(const ViewImage&) const = default;
};

// Reads a picture file's bytes. False, with `out` untouched, unless the file is at least 60
// bytes, starts with "LMVR" or "VRAM", is at least 640 x 480 and is exactly w x h + 2116 bytes.
bool readViewImageBytes(std::span<const std::uint8_t> file, ViewImage& out);

// Reads the picture of `variant` (0-2) of a view through `readDataFile`. False, with `out`
// untouched, for another variant and for a file that is missing or not a picture.
bool readViewImage(const std::string& dataFolder, std::int32_t level, std::int32_t view, std::int32_t variant,
                   ViewImage& out);

// The view's 640 x 480 pixels (row by row, colours as in the palette) of that picture; the rest
// of a larger picture is dropped. False, with `out` untouched, where `readViewImage` fails.
bool readViewImageRgba(const std::string& dataFolder, std::int32_t level, std::int32_t view, std::int32_t variant,
                       std::vector<std::uint32_t>& out);
// The same of a picture already read; empty for one smaller than 640 x 480 (readViewImageBytes
// gives none such).
std::vector<std::uint32_t> viewImageRgba(const ViewImage& image);

// One byte per pixel of the picture: 255 where the palette index is below 128, else 0.
std::vector<std::uint8_t> viewMaskBytes(const ViewImage& image);

} // namespace duskward
