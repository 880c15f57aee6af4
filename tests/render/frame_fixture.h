#pragma once
// Helpers of the frame tests and the frame benchmark: scenes handed to the renderer through its
// setters, and whole frames drawn by `drawFrame` read back through a screenshot.
//
// The scenes use focal length 320, so that the view-space rectangle x in -d..d, z in -0.75 d..0.75 d
// at depth d covers the whole 640 x 480 picture.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "render_fixture.h"

namespace rendertest {

inline constexpr float kFocal = 320.0f;

// Colour words as the renderer takes them: red in the low byte, alpha in the top one.
constexpr std::uint32_t rgba(int r, int g, int b, int a = 255)
{
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16 | std::uint32_t(a) << 24;
}

// A colour as the frame tests compute it: red, green, blue 0..1.
using Rgb = std::array<float, 3>;

// The three channels of a colour word, each 0..1.
inline Rgb unitRgb(std::uint32_t colour)
{
    return {float(colour & 0xFF) / 255.0f, float(colour >> 8 & 0xFF) / 255.0f, float(colour >> 16 & 0xFF) / 255.0f};
}

// A channel 0..1 as the byte a picture holds, rounded.
inline int toByte(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// A picture pair of one colour per layer.
void setPlainPicture(std::uint32_t base, std::uint32_t lit, int width = 4, int height = 4);

// The background's depth mesh as one rectangle over the whole picture at view depth `depth`, its
// texture coordinates running over the whole mask; `firstGroup` says whether its two triangles
// are the first index group (else the second). The mask is handed over as given.
void setBackgroundRectangle(float depth, bool firstGroup, std::span<const std::uint8_t> mask, int maskWidth,
                            int maskHeight, bool smoothMask);

// The four corners of the view-space rectangle over picture x0..x1, y0..y1 (picture space) at
// view depth `depth`, with the normal and vertex light given; texture coordinates (0, 0) to (1, 1).
std::vector<duskward::ModelVertex> modelRectangle(float x0, float y0, float x1, float y1, float depth,
                                                  duskward::Float3 normal = {0, -1, 0},
                                                  duskward::Float3 light = {1, 1, 1});

// A model part over the four vertices from `first` (two triangles).
duskward::ModelPart rectanglePart(std::uint32_t first, std::int32_t texture, std::int32_t blend);

// A one-colour square model texture.
duskward::ModelTexture plainModelTexture(std::uint32_t colour, std::uint16_t side = 2);

// A window on Xvfb with the renderer started on Vulkan in it, for tests that read drawn frames.
class FramePixelTest : public RendererTest {
protected:
    // Opens a window of width x height and starts the renderer in it.
    bool start(int width, int height);

    // Draws frames at the window's size until a screenshot of one has been read (at most ten).
    bool capture(Picture& out);

    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<TestWindow> window_;
    kit::TempFolder folder_;
};

} // namespace rendertest
