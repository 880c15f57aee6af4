#pragma once
// The HUD of the game view while the hero aims, and text in the 8 x 8 font, as overlay quads.
//
// The HUD sits in the lower part of the 640 x 480 picture: one bitmap per cartridge loaded in the
// weapon in a row from x 32 (y 421), and on the right a health bar in which a bright gradient
// sweeps from left to right over a 146-unit track at x 442, y 438. Its colour and speed tell the
// hero's health. The gradient is 109 units long, cut in 16 segments from dim (its tail) to bright
// (its head); it moves one unit every 33 units of the sweep clock and starts again after 292.
//
// Everything here only appends to a quad list; the world decides whether the HUD shows.
#include "data/rgba_image.h"
#include "render/renderer.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace duskward {

// The health bar's colour and sweep speed for a band of life.
struct HudBand {
    std::array<std::uint8_t, 3> colour{}; // red, green, blue
    std::int32_t speed = 0;               // sweep clock units per millisecond
};

// The band of a life (0..100): 100 and above light blue at speed 2, 76..99 green at 2, 26..75
// orange at 3, 25 and below red at 4.
HudBand hudBand(std::int32_t life);

// The sweep clock runs modulo 9636 (33 x 292): the bar wraps there anyway, and a clock that only
// grew would overflow after long play.
inline constexpr std::int32_t kHudSweepWrap = 33 * 292;

// The clock after `elapsedMs` more at the band's speed; a negative time counts as 0.
std::int32_t advanceHudSweep(std::int32_t sweep, std::int32_t speed, std::int32_t elapsedMs);

// The HUD's cartridge bitmaps: at most 40 are drawn.
inline constexpr std::int32_t kHudMaxCartridges = 40;

// Where an ammunition bitmap lies in the menu atlas.
struct HudBitmap {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Whether an atlas entry's name is that of the ammunition bitmap of this hero's weapon: "BALLES_",
// the hero's word and the weapon's number in decimal. Allocates nothing.
bool isAmmunitionBitmapName(std::string_view name, std::string_view heroWord, std::int32_t weapon);

// Appends min(cartridges, 40) quads of the bitmap in a row from (32, 421), textured from the atlas
// of `atlasWidth` x `atlasHeight` without a half-texel inset, white. Nothing for an atlas without
// size or a bitmap that is empty or reaches outside it.
void appendAmmunitionQuads(std::vector<OverlayQuad>& list, const HudBitmap& bitmap, std::int32_t atlasWidth,
                           std::int32_t atlasHeight, std::int32_t cartridges);

// Appends the health bar's visible segments (at most 16 untextured quads) at this sweep clock.
void appendHealthBar(std::vector<OverlayQuad>& list, std::int32_t sweep, const HudBand& band);

// Text in the 8 x 8 font: each byte that has a glyph (`fontGlyphRect`) becomes a textured quad at
// (x, y), 8 x scale wide and high, of this colour; x moves on by 8 x scale after every byte,
// also after those without a glyph.
void drawDebugText(std::vector<OverlayQuad>& list, const RgbaImage& font, std::string_view text, float x, float y,
                   float scale, std::uint32_t colour);

} // namespace duskward
