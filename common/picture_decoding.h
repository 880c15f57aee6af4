#pragma once
// The picture decoder (stb_image: PNG, JPEG, BMP and TGA, told apart by their content) under
// names of this program.
//
// bgfx's image library carries a copy of stb_image of its own whose names are exported, so a
// second exported copy cannot be linked into the game program beside it. Ours is compiled with
// internal names in common/stb_impl.cpp and reached only through these two calls, whichever
// copy bgfx brings.
#include <cstdint>
#include <memory>
#include <span>

namespace duskward {

struct DecodedPixelsFree {
    void operator()(std::uint8_t* pixels) const;
};
// The decoder's own buffer of width x height x channels bytes, rows from the top.
using DecodedPixels = std::unique_ptr<std::uint8_t[], DecodedPixelsFree>;

// The size and channel count that a picture file's header states, without decoding it. False
// when the decoder does not recognise the file, and for a file of more than INT_MAX bytes.
bool readPictureHeader(std::span<const std::uint8_t> file, int& width, int& height, int& channels);

// Decodes a picture file into `channelsWanted` (1 to 4) bytes per pixel; `channelsInFile` is what
// the file itself holds. Empty when the file cannot be decoded or is more than INT_MAX bytes.
DecodedPixels decodePicture(std::span<const std::uint8_t> file, int channelsWanted, int& width, int& height,
                            int& channelsInFile);

} // namespace duskward
