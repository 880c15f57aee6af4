/*
 * Turns the hero's life, cartridge count and sweep clock into overlay quads appended to the
 * caller's list. The life picks a band; its speed drives the clock through advanceHudSweep, and
 * its colour tints the bar that appendHealthBar places from that clock. Cartridges take their own
 * path: a name test recognises the bitmap's atlas entry, and its rectangle is repeated in a row.
 * No state is kept between calls, so the clock has to be handed in and its new value stored by the
 * caller.
 */
#include "render/hud.h"

#include "data/picture.h"

#include <algorithm>
#include <charconv>

namespace duskward {
namespace {

constexpr std::string_view kAmmunitionPrefix = "BALLES_";
constexpr float kAmmunitionLeft = 32.0f;
constexpr float kAmmunitionTop = 421.0f;
constexpr float kBarLeft = 442.0f;
constexpr float kBarTop = 438.0f;
constexpr float kBarHeight = 8.0f;
constexpr float kBarTrack = 146.0f;      // units of track
constexpr std::int32_t kGradient = 109;  // units of gradient
constexpr std::int32_t kSegments = 16;
constexpr std::int32_t kSweepPerUnit = 33;
// The tail leaves the track at unit 255 (146 + 109), so the last 37 units of each round show an
// empty bar. This must stay a factor of kHudSweepWrap, or the gradient would jump when the clock
// wraps.
constexpr std::int32_t kSweepUnits = 292;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

constexpr std::array<HudBand, 4> kBands{{
    {{35, 188, 215}, 2}, // full health
    {{0, 255, 0}, 2},    // 76..99
    {{255, 128, 0}, 3},  // 26..75
    {{255, 0, 0}, 4},    // 25 and below
}};

std::uint32_t opaqueColour(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // Each channel must be 255 or less, or its high bits spill into the next one. 35, 188, 215
    // gives 0xFFD7BC23.
    return red | green << 8 | blue << 16 | 0xFF000000u;
}

} // namespace

HudBand hudBand(std::int32_t life)
{
    // The tests run from the highest band down, so each needs only its lower bound; 0 and negative
    // lives fall through to the last band.
    if (life >= 100)
        return kBands[0];
    if (life >= 76)
        return kBands[1];
    if (life >= 26)
        return kBands[2];
    return kBands[3];
}

std::int32_t advanceHudSweep(std::int32_t sweep, std::int32_t speed, std::int32_t elapsedMs)
{
    // The product is taken in 64 bits because a long pause times the speed could overflow 32. From
    // 9600, 16 ms at speed 3 gives 9648, which wraps to 12.
    const std::int64_t step = static_cast<std::int64_t>(std::max(elapsedMs, 0)) * speed;
    const std::int64_t next = (static_cast<std::int64_t>(sweep) + step) % kHudSweepWrap;
    // The remainder keeps the sign of its left side, so a negative clock or speed is lifted back
    // into 0..9635: -5 becomes 9631.
    return static_cast<std::int32_t>(next < 0 ? next + kHudSweepWrap : next);
}

bool isAmmunitionBitmapName(std::string_view name, std::string_view heroWord, std::int32_t weapon)
{
    if (!name.starts_with(kAmmunitionPrefix))
        return false;
    name.remove_prefix(kAmmunitionPrefix.size());
    if (!name.starts_with(heroWord))
        return false;
    name.remove_prefix(heroWord.size());
    // Sixteen characters hold any 32-bit number, whose longest form with its sign takes 11.
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), weapon);
    if (error != std::errc())
        return false;
    // The whole rest of the name must match, so weapon 1 does not accept a name ending in 12 or
    // 01.
    return name == std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

void appendAmmunitionQuads(std::vector<OverlayQuad>& list, const HudBitmap& bitmap, std::int32_t atlasWidth,
                           std::int32_t atlasHeight, std::int32_t cartridges)
{
    if (atlasWidth <= 0 || atlasHeight <= 0 || bitmap.x < 0 || bitmap.y < 0 || bitmap.width <= 0 ||
        bitmap.height <= 0)
        return;
    // Summed in 64 bits so that a huge x plus width cannot wrap and slip past the bounds test. A
    // bitmap that just touches the atlas edge is accepted.
    const std::int64_t right = static_cast<std::int64_t>(bitmap.x) + bitmap.width;
    const std::int64_t bottom = static_cast<std::int64_t>(bitmap.y) + bitmap.height;
    if (right > atlasWidth || bottom > atlasHeight)
        return;
    const auto w = static_cast<float>(atlasWidth);
    const auto h = static_cast<float>(atlasHeight);
    const float uLeft = static_cast<float>(bitmap.x) / w;
    const float uRight = static_cast<float>(right) / w;
    const float vTop = static_cast<float>(bitmap.y) / h;
    const float vBottom = static_cast<float>(bottom) / h;
    const auto width = static_cast<float>(bitmap.width);
    const auto height = static_cast<float>(bitmap.height);
    // A negative cartridge count stays negative here and the loop draws nothing.
    const std::int32_t count = std::min(cartridges, kHudMaxCartridges);
    for (std::int32_t i = 0; i < count; ++i)
        list.push_back(texturedQuad(kAmmunitionLeft + static_cast<float>(i) * width, kAmmunitionTop, width, height,
                                    uLeft, vTop, uRight, vBottom, kWhite));
}

void appendHealthBar(std::vector<OverlayQuad>& list, std::int32_t sweep, const HudBand& band)
{
    // The gradient's tail, from -109 (just off the track's left) to 182 (past its right end).
    // The clock is never negative here; a negative one is taken modulo the bar like any other.
    const std::int32_t units = ((sweep / kSweepPerUnit) % kSweepUnits + kSweepUnits) % kSweepUnits;
    const auto tail = static_cast<float>(units - kGradient);
    for (std::int32_t a = 0; a < kSegments; ++a) {
        // Both edges come from the same formula, so one segment's right is the next one's left and
        // no gap opens. At unit 50 the tail is -59: segments 0 to 7 end left of the track, and
        // segment 8 is clipped to 0..2.3125.
        const float left = std::max(0.0f, tail + static_cast<float>(kGradient * a) / kSegments);
        const float right = std::min(kBarTrack, tail + static_cast<float>(kGradient * (a + 1)) / kSegments);
        if (!(left < right))
            continue;
        // Brightness is taken at the segment's middle, from 1/32 to 31/32, so a channel of 255
        // runs from 7 to 247.
        const float brightness = (static_cast<float>(a) + 0.5f) / kSegments;
        const auto channel = [brightness](std::uint8_t c) {
            return static_cast<std::uint32_t>(static_cast<float>(c) * brightness);
        };
        OverlayQuad quad;
        quad.x = kBarLeft + left;
        quad.y = kBarTop;
        quad.width = right - left;
        quad.height = kBarHeight;
        quad.colour = opaqueColour(channel(band.colour[0]), channel(band.colour[1]), channel(band.colour[2]));
        list.push_back(quad);
    }
}

void drawDebugText(std::vector<OverlayQuad>& list, const RgbaImage& font, std::string_view text, float x, float y,
                   float scale, std::uint32_t colour)
{
    const float side = 8.0f * scale;
    // Only x moves: a line break takes up a cell like any other byte and does not start a new
    // line.
    for (const char c : text) {
        float left = 0;
        float top = 0;
        float right = 0;
        float bottom = 0;
        if (fontGlyphRect(font, c, left, top, right, bottom))
            list.push_back(texturedQuad(x, y, side, side, left, top, right, bottom, colour));
        x += side;
    }
}

} // namespace duskward
