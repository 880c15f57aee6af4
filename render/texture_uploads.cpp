// Uploads of the pixel copies that the renderer holds: at the next frame after a setter marked
// them, and again after every start of bgfx.
#include <bgfx/bgfx.h>

#include <cstdint>

#include "render/renderer_state.h"

namespace duskward {
namespace {

constexpr std::uint64_t kClamp = BGFX_SAMPLER_U_CLAMP | BGFX_SAMPLER_V_CLAMP;
constexpr std::uint64_t kPoint = BGFX_SAMPLER_MIN_POINT | BGFX_SAMPLER_MAG_POINT | BGFX_SAMPLER_MIP_POINT;

// Whether the running back end can hold a texture of that size.
bool textureSizeFits(int width, int height, int bytesPerPixel)
{
    const bgfx::Caps* caps = bgfx::getCaps();
    // Without caps the limit is 0, so no size fits and no texture is made.
    const int limit = caps != nullptr ? static_cast<int>(caps->limits.maxTextureSize) : 0;
    return textureSizeFitsLimit(width, height, bytesPerPixel, limit);
}

// Nothing is copied: bgfx reads the vector's memory later, so the pixels must stay in place and
// unchanged until bgfx has taken them.
template <typename Pixel>
const bgfx::Memory* referTo(const std::vector<Pixel>& pixels)
{
    return bgfx::makeRef(pixels.data(), static_cast<std::uint32_t>(pixels.size() * sizeof(Pixel)));
}

// Recreates a held texture from its pixels when it is dirty.
template <typename Pixel>
void uploadHeld(HeldTexture<Pixel>& held, bgfx::TextureFormat::Enum format, std::uint64_t flags)
{
    if (!held.dirty)
        return;
    destroyHandle(held.texture);
    // With no pixels or a size that does not fit, the old texture is gone and none replaces it;
    // the flag is still cleared, so nothing is tried again until the next marking.
    if (!held.pixels.empty() && textureSizeFits(held.width, held.height, int(sizeof(Pixel)))) {
        // bgfx makes a texture created with its pixels immutable, which is why a change recreates
        // it instead of updating it.
        held.texture = bgfx::createTexture2D(static_cast<std::uint16_t>(held.width),
                                             static_cast<std::uint16_t>(held.height), false, 1, format, flags,
                                             referTo(held.pixels));
    }
    held.dirty = false;
}

} // namespace

bool textureSizeFitsLimit(int width, int height, int bytesPerPixel, int limit)
{
    if (width < 1 || height < 1 || bytesPerPixel < 1 || width > limit || height > limit || width > UINT16_MAX ||
        height > UINT16_MAX)
        return false;
    // Taken in 64 bits because the product can pass 32: 32768 x 32768 x 4 is 4294967296, one more
    // than bgfx's 32-bit memory size can hold, and is refused.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bytesPerPixel);
    return bytes <= UINT32_MAX;
}

void uploadPicturePair(RendererState& state)
{
    PicturePair& picture = state.picture;
    // Without base pixels the flag stays set, so the upload happens once they arrive.
    if (!picture.dirty || picture.basePixels.empty())
        return;
    // At an unchanged size the textures are kept and only refilled. The uploaded size stays 0
    // until both are filled, so a failure on the way makes the next marked upload start afresh.
    if (picture.width != picture.uploadedWidth || picture.height != picture.uploadedHeight) {
        destroyHandle(picture.baseTexture);
        destroyHandle(picture.flashlightTexture);
        picture.uploadedWidth = 0;
        picture.uploadedHeight = 0;
    }
    // Cleared before the checks below, so a picture that cannot be uploaded is not tried again
    // every frame.
    picture.dirty = false;
    if (!textureSizeFits(picture.width, picture.height, 4))
        return;
    const auto width = static_cast<std::uint16_t>(picture.width);
    const auto height = static_cast<std::uint16_t>(picture.height);
    for (bgfx::TextureHandle* texture : {&picture.baseTexture, &picture.flashlightTexture}) {
        // Created without pixels, which keeps the texture open to the updates below.
        if (!bgfx::isValid(*texture))
            *texture = bgfx::createTexture2D(width, height, false, 1, bgfx::TextureFormat::RGBA8, kClamp);
    }
    if (!bgfx::isValid(picture.baseTexture) || !bgfx::isValid(picture.flashlightTexture))
        return;
    bgfx::updateTexture2D(picture.baseTexture, 0, 0, 0, 0, width, height, referTo(picture.basePixels));
    bgfx::updateTexture2D(picture.flashlightTexture, 0, 0, 0, 0, width, height, referTo(picture.flashlightPixels));
    picture.uploadedWidth = picture.width;
    picture.uploadedHeight = picture.height;
}

void uploadMask(RendererState& state)
{
    // The filter is fixed when the texture is created, so a change of `smoothMask` takes effect
    // only if the mask is marked dirty too.
    uploadHeld(state.mask, bgfx::TextureFormat::R8, state.smoothMask ? kClamp : kClamp | kPoint);
}

void uploadModelTextures(RendererState& state)
{
    if (!state.modelTexturesDirty)
        return;
    for (bgfx::TextureHandle& texture : state.modelTextureHandles)
        destroyHandle(texture);
    state.modelTextureHandles.clear();
    for (const ModelTexture& source : state.modelTextures) {
        const std::size_t side = source.side;
        bgfx::TextureHandle texture = BGFX_INVALID_HANDLE;
        // Surplus pixels are allowed but not sent: side 256 refers to exactly 256 x 256 x 4 =
        // 262144 bytes. Side 0 passes the first test and is refused by the second.
        if (source.pixels.size() >= side * side && textureSizeFits(source.side, source.side, 4)) {
            texture = bgfx::createTexture2D(source.side, source.side, false, 1, bgfx::TextureFormat::RGBA8, kClamp,
                                            bgfx::makeRef(source.pixels.data(),
                                                          static_cast<std::uint32_t>(side * side * 4)));
        }
        // An invalid handle is stored as well, so that each handle keeps the index of its source
        // texture.
        state.modelTextureHandles.push_back(texture);
    }
    state.modelTexturesDirty = false;
}

void uploadOverlayAtlas(RendererState& state)
{
    // As with the mask, the smoothing choice is read only while the atlas is dirty.
    uploadHeld(state.overlayAtlas, bgfx::TextureFormat::RGBA8,
               state.overlayAtlasSmooth ? kClamp : kClamp | kPoint);
}

void uploadEffectAtlas(RendererState& state)
{
    uploadHeld(state.effectAtlas, bgfx::TextureFormat::RGBA8, kClamp);
}

void uploadGlassMask(RendererState& state)
{
    uploadHeld(state.glassMask, bgfx::TextureFormat::R8, kClamp);
}

void uploadGuiAtlas(RendererState& state)
{
    uploadHeld(state.guiAtlas, bgfx::TextureFormat::RGBA8, kClamp);
}

} // namespace duskward
