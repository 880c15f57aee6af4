/*
 * Builds flat test scenes for the renderer and reads drawn frames back. The rectangle helpers turn
 * picture coordinates or a depth into view-space corners, while plain pictures and textures repeat
 * one colour word over a whole buffer. The test class has to open its window before the renderer
 * can start on the window's handle; after that it draws frames until a screenshot file appears.
 */
#include "frame_fixture.h"

#include "render/renderer_state.h"

namespace rendertest {

using namespace duskward;

void setPlainPicture(std::uint32_t base, std::uint32_t lit, int width, int height)
{
    const std::size_t count = std::size_t(width) * std::size_t(height);
    const std::vector<std::uint32_t> basePixels(count, base);
    const std::vector<std::uint32_t> litPixels(count, lit);
    setPicturePair(width, height, basePixels, litPixels);
}

void setBackgroundRectangle(float depth, bool firstGroup, std::span<const std::uint8_t> mask, int maskWidth,
                            int maskHeight, bool smoothMask)
{
    const float d = depth;
    const BackgroundVertex corners[4] = {
        {-d, d, 0.75f * d, 0, 0}, {d, d, 0.75f * d, 1, 0}, {-d, d, -0.75f * d, 0, 1}, {d, d, -0.75f * d, 1, 1}};
    const std::uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    // A count of 6 puts both triangles into the first group; 0 leaves that group empty, so both
    // fall into the second.
    setBackgroundGeometry(corners, indices, firstGroup ? 6 : 0, maskWidth, maskHeight, mask, smoothMask);
}

std::vector<ModelVertex> modelRectangle(float x0, float y0, float x1, float y1, float depth, Float3 normal,
                                        Float3 light)
{
    // Picture x = 320 + focal X / depth, y = 240 - focal Z / depth.
    auto viewX = [&](float x) { return (x - 320.0f) * depth / kFocal; };
    // The sign turns because picture y grows down and view z up: y 0 at depth 200 gives 240 x 200
    // / 320 = 150.
    auto viewZ = [&](float y) { return (240.0f - y) * depth / kFocal; };
    std::vector<ModelVertex> corners;
    const float xs[4] = {x0, x1, x0, x1};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0, 1, 0, 1};
    const float vs[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        corners.push_back({viewX(xs[i]), depth, viewZ(ys[i]), normal.x, normal.y, normal.z, us[i], vs[i], light.x,
                           light.y, light.z});
    }
    return corners;
}

ModelPart rectanglePart(std::uint32_t first, std::int32_t texture, std::int32_t blend)
{
    ModelPart part;
    part.texture = texture;
    part.blend = blend;
    part.indices = {first, first + 1, first + 2, first + 2, first + 1, first + 3};
    return part;
}

ModelTexture plainModelTexture(std::uint32_t colour, std::uint16_t side)
{
    ModelTexture texture;
    texture.side = side;
    texture.pixels.assign(std::size_t(side) * side, colour);
    return texture;
}

bool FramePixelTest::start(int width, int height)
{
    width_ = width;
    height_ = height;
    window_ = std::make_unique<TestWindow>(width, height);
    if (!window_->ok())
        return false;
    return startRenderer(bgfx::RendererType::Vulkan, window_->handle(), width, height);
}

bool FramePixelTest::capture(Picture& out)
{
    const std::filesystem::path path = folder_.path() / "frame.bmp";
    // A file left by an earlier capture would otherwise pass for this one's screenshot.
    std::filesystem::remove(path);
    for (int frame = 0; frame < 10; ++frame) {
        // The request waits for the second frame. The file may turn up some frames later, so
        // drawing goes on until it exists or ten frames have passed.
        if (frame == 1)
            requestScreenshot(path.string());
        drawFrame(width_, height_);
        if (frame >= 1 && std::filesystem::exists(path))
            return readBmp(path, out) && out.width == std::uint32_t(width_) && out.height == std::uint32_t(height_);
    }
    return false;
}

} // namespace rendertest
