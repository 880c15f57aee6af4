// The lights of the scene and the flashlight's halo (render/scene_lights.h).
#include "render/scene_lights.h"

#include "render/effect_atlas.h"

#include <algorithm>
#include <cmath>

namespace duskward {
namespace {

// The streak grows from nothing at its facing threshold to full strength head-on (128/13).
constexpr float kStreakGain = 9.846154f;
// Facing is at most 1, so the flare reaches no more than half of the lamp's colour.
constexpr float kFlareGain = 0.5f;

std::uint8_t channel(std::uint32_t colour, unsigned shift)
{
    return static_cast<std::uint8_t>(colour >> shift & 0xFFu);
}

std::uint32_t scaleWord(std::uint32_t colour, float factor)
{
    return scaleColour(channel(colour, 0), channel(colour, 8), channel(colour, 16), factor);
}

} // namespace

void pushLightSource(std::vector<LightSource>& list, const ColourTarget& light, const std::array<float, 3>& place)
{
    const bool black = light.colour[0] == 0 && light.colour[1] == 0 && light.colour[2] == 0;
    // Written as a negated comparison so that a radius that is not a number is refused too.
    if (!light.visible || !(light.value > 0.0f) || black)
        return;
    list.push_back({&light, place});
}

std::uint32_t scaleColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, float factor)
{
    const auto scale = [factor](std::uint8_t c) {
        // Clamped before the conversion, which drops the fraction: 200 x 1.5 gives 255, 101 x 0.5
        // gives 50.
        const float v = static_cast<float>(c) * factor;
        // A factor that is not a number gives black rather than an undefined conversion.
        return static_cast<std::uint32_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
    };
    return scale(red) | scale(green) << 8 | scale(blue) << 16 | 0xFF000000u;
}

bool cutQuadToRectangle(OverlayQuad& quad, const std::array<float, 4>& rectangle)
{
    const float left = std::max(quad.x, rectangle[0]);
    const float top = std::max(quad.y, rectangle[1]);
    const float right = std::min(quad.x + quad.width, rectangle[0] + rectangle[2]);
    const float bottom = std::min(quad.y + quad.height, rectangle[1] + rectangle[3]);
    // The quad is still untouched here, so a refusal leaves it as it was. The size tests also keep
    // the divisions below from dividing by zero.
    if (!(right > left) || !(bottom > top) || !(quad.width > 0.0f) || !(quad.height > 0.0f))
        return false;
    // Texture step per picture unit, negative for a mirrored quad. A quad at x 10, 20 wide, with u
    // 0 to 1, cut at left 15 has a step of 0.05 and starts at u 0.25.
    const float du = (quad.uRight - quad.uLeft) / quad.width;
    const float dv = (quad.vBottom - quad.vTop) / quad.height;
    const float u0 = quad.uLeft + (left - quad.x) * du;
    const float u1 = quad.uLeft + (right - quad.x) * du;
    const float v0 = quad.vTop + (top - quad.y) * dv;
    const float v1 = quad.vTop + (bottom - quad.y) * dv;
    // The edges are overwritten only now, because the texture coordinates above are measured from
    // the old ones.
    quad.x = left;
    quad.y = top;
    quad.width = right - left;
    quad.height = bottom - top;
    quad.uLeft = u0;
    quad.uRight = u1;
    quad.vTop = v0;
    quad.vBottom = v1;
    return true;
}

void addLampHalo(std::vector<OverlayQuad>& quads, const HandLight& light, const CameraView& view,
                 const std::array<float, 3>& place, const std::array<float, 3>& direction,
                 const std::array<float, 4>* clip)
{
    std::array<float, 3> p{};
    std::array<float, 3> d{};
    view.worldToCamera(place, p);
    view.worldDirectionToCamera(direction, d);
    if (!(p[1] > 1.0f))
        return;
    // Camera y is depth, so a lamp aimed at the viewer has a negative y; facing is 1 head-on and 0
    // side-on. The cap absorbs rounding in the direction.
    const float facing = std::min(1.0f, -d[1]);
    if (!(facing > 0.0f))
        return;
    float sx = 0.0f;
    float sy = 0.0f;
    view.project(p, sx, sy);

    // Marks where this call's quads begin, so that the clipping leaves earlier ones alone.
    const std::size_t first = quads.size();
    if (facing > kHaloStreakFacing && isWholePicture(light.line)) {
        // Strength counts from the threshold: facing 0.95 gives about 0.51, and 1 gives full
        // strength.
        const std::uint32_t c =
            scaleColour(light.values[0], light.values[1], light.values[2], (facing - kHaloStreakFacing) * kStreakGain);
        const float top = sy - kStreakHeight / 2.0f;
        quads.push_back(texturedQuad(sx, top, kStreakWidth, kStreakHeight, 0.0f, kHaloStreakTop, kHaloFlareRight,
                                 kHaloStreakBottom, c));
        // The left half swaps its u edges, so both halves meet at the lamp with u 0.
        quads.push_back(texturedQuad(sx - kStreakWidth, top, kStreakWidth, kStreakHeight, kHaloFlareRight,
                                 kHaloStreakTop, 0.0f, kHaloStreakBottom, c));
    }
    const float x = sx - kHaloSide / 2.0f;
    const float y = sy - kHaloSide / 2.0f;
    quads.push_back(texturedQuad(x, y, kHaloSide, kHaloSide, 0.0f, 0.0f, kHaloFlareRight, kHaloFlareRight,
                             scaleWord(light.colour, std::min(1.0f, facing * kFlareGain))));
    // The glow fades with the square of facing, the flare in proportion: at 0.2 the glow has 0.04
    // and the flare 0.1.
    quads.push_back(texturedQuad(x, y, kHaloSide, kHaloSide, kHaloGlowLeft, 0.0f, kHaloGlowRight, kHaloFlareRight,
                             scaleWord(light.colour, facing * facing)));

    if (clip == nullptr)
        return;
    // Runs from the back so that an erase moves only quads already cut. The test comes before the
    // decrement, so the loop ends properly even when `first` is 0.
    for (std::size_t i = quads.size(); i-- > first;)
        if (!cutQuadToRectangle(quads[i], *clip))
            quads.erase(quads.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace duskward
