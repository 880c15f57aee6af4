#pragma once
// Pictures and hand lights made in memory, for the tests of the scene's lights and the effect
// atlas. Header only, so that the kit needs no engine library.
#include "data/rgba_image.h"
#include "data/weapon_files.h"

#include <cstddef>
#include <cstdint>

namespace kit {

// A picture of width x height pixels of one colour word (red in the low byte).
inline duskward::RgbaImage plainImage(std::int32_t width, std::int32_t height, std::uint32_t colour)
{
    duskward::RgbaImage picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour);
    return picture;
}

// A lit hand light with a halo: halo colour red 50, green 100, blue 200; streak colour 40, 80, 255;
// a spot of colour 0x99, 0x66, 0x33 in beam mode 3; a blue FLARE and a green GLOW of 4 x 4 and a red
// LINE of 4 x 1.
inline duskward::HandLight haloHandLight()
{
    duskward::HandLight light;
    light.on = true;
    light.beamMode = 3;
    light.colour = 0x00C86432;
    light.beamColour = 0x00336699;
    light.values = {40, 80, 255};
    light.flare = plainImage(4, 4, 0xFF0000FFu);
    light.glow = plainImage(4, 4, 0xFF00FF00u);
    light.line = plainImage(4, 1, 0xFFFF0000u);
    return light;
}

} // namespace kit
