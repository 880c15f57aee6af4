// The renderer's setters. Each copies its arguments into the module state and, for data that
// becomes a texture, marks it for upload at the next frame; none touches bgfx. Lists are replaced
// whole, reusing the capacity of the previous list, so that a caller handing in its lists every
// frame causes no allocation once they stop growing.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "render/renderer.h"
#include "render/renderer_state.h"

namespace duskward {
namespace {

// The list keeps its storage. One longer than it has ever held gets room for half as much again,
// so that a list whose length wavers from frame to frame (the sprites of the particles) does not
// allocate each time it reaches a new length.
template <typename T>
void replaceList(std::vector<T>& target, std::span<const T> source)
{
    // Reserving first sets the growth, which `assign` alone could keep to the exact size. With
    // room for 100, a list of 120 reserves at least 180, so a later one of 150 fits. `source` must
    // not point into `target`, whose storage may move here.
    if (source.size() > target.capacity())
        target.reserve(source.size() + source.size() / 2);
    target.assign(source.begin(), source.end());
}

// Whether `count` items hold a width x height picture; false for sizes below 1.
bool holdsPicture(std::size_t count, int width, int height)
{
    // Sizes below 1 must be refused before the unsigned casts, which would turn -1 into
    // 4294967295. The product is taken in 64 bits, since 65536 x 65536 would wrap to 0 in 32 and
    // pass for any list.
    if (width < 1 || height < 1)
        return false;
    return std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height) <= count;
}

// Keeps width x height pixels when the list holds them, else clears the copy; marks it for upload.
template <typename Pixel>
void holdPixels(HeldTexture<Pixel>& held, std::span<const Pixel> pixels, int width, int height)
{
    if (holdsPicture(pixels.size(), width, height)) {
        const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        // Pixels past width x height are left out, so the held list has exactly the length its
        // size implies.
        held.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(count));
        held.width = width;
        held.height = height;
    } else {
        held.pixels.clear();
        held.width = 0;
        held.height = 0;
    }
    // Set for a cleared copy too, so that the next upload removes the old texture instead of
    // leaving it in use.
    held.dirty = true;
}

int notNegative(int value)
{
    return std::max(value, 0);
}

} // namespace

void setVsync(bool on)
{
    // Only the wish is recorded; `vsyncInForce` holds what bgfx runs with, and the two may differ
    // until a frame applies the change.
    rendererState().vsync = on;
}

void setMultisampling(int samples)
{
    rendererState().multisampleCount = notNegative(samples);
}

void setRenderHeight(int lines)
{
    // A negative height becomes 0, which stands for the window's height.
    rendererState().renderHeightSetting = notNegative(lines);
}

void setSoftShadows(bool on)
{
    rendererState().softShadows = on;
}

void setFrameRateSetting(int value)
{
    rendererState().frameRateSetting = notNegative(value);
}

void setFocalLength(float focal)
{
    rendererState().focalLength = focal;
}

void setLightLevel(float level)
{
    rendererState().lightLevel = level;
}

void setHighlight(bool on)
{
    rendererState().highlight = on;
}

void setCinemaBars(float height)
{
    rendererState().cinemaBars = height;
}

void setShake(float x, float y)
{
    RendererState& s = rendererState();
    s.shakeX = x;
    s.shakeY = y;
}

void setFades(float black, float white)
{
    RendererState& s = rendererState();
    // Fades are limited to 0 to 1, so 1.5 is held as 1; the shake, light level and cinema bars are
    // held as given.
    s.blackFade = std::clamp(black, 0.0f, 1.0f);
    s.whiteFade = std::clamp(white, 0.0f, 1.0f);
}

void setSpotLight(bool on, const Float3& place, const Float3& direction, float range, float cone, const Float3* colour)
{
    RendererState& s = rendererState();
    // A null colour means white. The colour is copied, so the pointer need only be valid during
    // the call.
    const Float3 c = colour != nullptr ? *colour : Float3{1, 1, 1};
    // The fourth component of each vector carries a scalar: the on flag, the range and the cone.
    // Switching the light off changes only the flag's value; the other arguments are still stored.
    s.spotPlace = {place.x, place.y, place.z, on ? 1.0f : 0.0f};
    s.spotAim = {direction.x, direction.y, direction.z, range};
    s.spotColour = {c.x, c.y, c.z, cone};
}

void setPointLights(std::span<const PointLight> lights)
{
    RendererState& s = rendererState();
    s.anyPointLight = false;
    // Every slot is rewritten on each call, so an empty list switches all point lights off and
    // lights past the last slot are ignored. Lights keep their index: with radii 0 and 5, slot 0
    // is empty and slot 1 holds the squared radius 25.
    for (std::size_t i = 0; i < s.pointPlace.size(); ++i) {
        if (i < lights.size() && lights[i].radius > 0) {
            const PointLight& light = lights[i];
            s.pointPlace[i] = {light.x, light.y, light.z, light.radius * light.radius};
            s.pointColour[i] = {light.r, light.g, light.b, 1};
            s.anyPointLight = true;
        } else {
            // An empty slot gets the values that `RendererState` starts with; the 0 in the
            // colour's fourth component marks it as absent.
            s.pointPlace[i] = {0, 0, 0, 1};
            s.pointColour[i] = {0, 0, 0, 0};
        }
    }
}

void setAmbientColour(float r, float g, float b)
{
    rendererState().ambient = {r, g, b};
}

void setGlass(bool enabled, float x, float y, float width, float height, const Float3& lampPlace,
              const Float3& lampDirection)
{
    RendererState& s = rendererState();
    // The rectangle and the lamp are stored even when the glass is off. The mask is separate and
    // comes through `setGlassMask`.
    s.glassEnabled = enabled;
    s.glassRect = {x, y, width, height};
    s.glassLampPlace = lampPlace;
    s.glassLampDirection = lampDirection;
}

void setGlassMask(std::span<const std::uint8_t> bytes, int width, int height)
{
    holdPixels(rendererState().glassMask, bytes, width, height);
}

void setBackgroundGeometry(std::span<const BackgroundVertex> vertices, std::span<const std::uint32_t> indices,
                           std::size_t firstGroupCount, int maskWidth, int maskHeight,
                           std::span<const std::uint8_t> maskBytes, bool smoothMask)
{
    RendererState& s = rendererState();
    replaceList(s.backgroundVertices, vertices);
    replaceList(s.backgroundIndices, indices);
    // `first` and `subspan` require a split within the list, hence the limit. With 10 indices, a
    // count of 6 gives groups of 6 and 4, and a count of 12 gives 10 and 0. The two groups joined
    // always equal the whole list.
    const std::size_t split = std::min(firstGroupCount, indices.size());
    replaceList(s.firstIndexGroup, indices.first(split));
    replaceList(s.secondIndexGroup, indices.subspan(split));
    holdPixels(s.mask, maskBytes, maskWidth, maskHeight);
    s.smoothMask = smoothMask;
}

void setPicturePair(int width, int height, std::span<const std::uint32_t> basePixels,
                    std::span<const std::uint32_t> flashlightPixels)
{
    // Unlike `holdPixels`, a picture that does not fit leaves the previous pair and its flag
    // untouched. Both layers are checked before either changes, because they share one width and
    // height.
    if (!holdsPicture(basePixels.size(), width, height) || !holdsPicture(flashlightPixels.size(), width, height))
        return;
    PicturePair& picture = rendererState().picture;
    const auto count = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    picture.basePixels.assign(basePixels.begin(), basePixels.begin() + count);
    picture.flashlightPixels.assign(flashlightPixels.begin(), flashlightPixels.begin() + count);
    picture.width = width;
    picture.height = height;
    picture.dirty = true;
}

void setModelGeometry(std::span<const ModelVertex> vertices, std::span<const ModelPart> parts)
{
    RendererState& s = rendererState();
    replaceList(s.modelVertices, vertices);
    replaceList(s.modelParts, parts);
}

// Exchanges storage instead of copying: the caller gets the previously held vertices and parts
// back as room to refill, and must not expect its own data in them.
void takeModelGeometry(std::vector<ModelVertex>& vertices, std::vector<ModelPart>& parts, std::size_t partCount)
{
    RendererState& s = rendererState();
    s.modelVertices.swap(vertices);
    // Must come before the swap, after which `parts` is the old held list with a different length.
    // For 5 parts, a count of 3 and 2 held before, the caller ends with 2 + 2 = 4 and the renderer
    // with 3, still 7 together.
    partCount = std::min(partCount, parts.size());
    s.modelParts.swap(parts);
    // The caller's parts past the count are its room for later frames: they go back to it, so
    // that the parts of both lists together stay the same and none is made or freed again.
    for (std::size_t i = partCount; i < s.modelParts.size(); ++i)
        parts.push_back(std::move(s.modelParts[i]));
    // Only shrinks, since the count was limited above; it drops the elements just moved from.
    s.modelParts.resize(partCount);
}

void takeBackModelVertices(std::vector<ModelVertex>& vertices)
{
    // Undoes the vertex swap of `takeModelGeometry` if the caller passes the list it got then and
    // no other call has replaced the vertices in between. The held parts stay as they are.
    rendererState().modelVertices.swap(vertices);
}

void setModelTextures(std::span<const ModelTexture> textures)
{
    RendererState& s = rendererState();
    replaceList(s.modelTextures, textures);
    // One flag covers the whole list; there is no mark for a single texture.
    s.modelTexturesDirty = true;
}

void setOverlayQuads(std::span<const OverlayQuad> quads)
{
    replaceList(rendererState().overlayQuads, quads);
}

void setOverlayAtlas(int width, int height, std::span<const std::uint32_t> pixels, bool smooth)
{
    RendererState& s = rendererState();
    // Each call marks the atlas for upload without comparing pixels, so handing in an unchanged
    // atlas still costs an upload.
    holdPixels(s.overlayAtlas, pixels, width, height);
    s.overlayAtlasSmooth = smooth;
}

void setEffectQuads(std::span<const OverlayQuad> quads)
{
    replaceList(rendererState().effectQuads, quads);
}

void setEffectAtlas(int width, int height, std::span<const std::uint32_t> pixels)
{
    holdPixels(rendererState().effectAtlas, pixels, width, height);
}

// Takes over the caller's buffer to spare the copy that `setEffectAtlas` makes. The caller's list
// is empty afterwards, whether the picture was accepted or not.
void handOverEffectAtlas(int width, int height, std::vector<std::uint32_t>&& pixels)
{
    HeldTexture<std::uint32_t>& held = rendererState().effectAtlas;
    if (!holdsPicture(pixels.size(), width, height)) {
        // An empty span holds no picture of any size, so this call always clears the held copy and
        // marks it.
        holdPixels(held, std::span<const std::uint32_t>(), width, height);
        pixels.clear();
        return;
    }
    // Cuts surplus pixels; the check above ensures that this never lengthens the list.
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    held.pixels = std::move(pixels);
    // A vector that was moved from has unspecified contents, so clearing it makes the empty result
    // certain.
    pixels.clear();
    held.width = width;
    held.height = height;
    held.dirty = true;
}

void setSprites(std::span<const SpriteQuad> sprites)
{
    replaceList(rendererState().sprites, sprites);
}

void setScreenPrimitives(std::span<const ScreenPrimitive> primitives)
{
    replaceList(rendererState().screenPrimitives, primitives);
}

void setShadowVolumes(std::span<const float> triangles)
{
    // Nine floats make one triangle here, against six in `setShadowPolygons`, whose points have no
    // depth.
    replaceList(rendererState().shadowVolumes, triangles);
}

void setShadowPolygons(std::span<const float> triangles, float strength)
{
    RendererState& s = rendererState();
    replaceList(s.shadowPolygons, triangles);
    s.shadowStrength = strength;
}

void takeShadowVolumes(std::vector<float>& triangles)
{
    // A swap, so nothing is copied: with A from the caller and B held, the renderer now holds A
    // and the caller B, whose storage it can refill.
    rendererState().shadowVolumes.swap(triangles);
}

void takeShadowPolygons(std::vector<float>& triangles, float strength)
{
    RendererState& s = rendererState();
    s.shadowPolygons.swap(triangles);
    s.shadowStrength = strength;
}

void takeBackShadowVolumes(std::vector<float>& triangles)
{
    // The same swap again: passing B returns A to the caller. This holds only if no other call has
    // replaced the held list since `takeShadowVolumes`.
    rendererState().shadowVolumes.swap(triangles);
}

void takeBackShadowPolygons(std::vector<float>& triangles)
{
    // The strength is not reset and stays with the list that returns to the renderer.
    rendererState().shadowPolygons.swap(triangles);
}

void setGuiDrawLists(std::span<const GuiVertex> vertices, std::span<const std::uint32_t> indices,
                     std::span<const GuiDrawCommand> commands)
{
    RendererState& s = rendererState();
    // All three lists change in one call, so that those of one frame are not mixed with those of
    // another.
    replaceList(s.guiVertices, vertices);
    replaceList(s.guiIndices, indices);
    replaceList(s.guiCommands, commands);
}

void setGuiAtlas(int width, int height, std::span<const std::uint32_t> pixels)
{
    // One 32-bit value per pixel: a 256 x 256 atlas needs 65536 of them, and a shorter list clears
    // the atlas.
    holdPixels(rendererState().guiAtlas, pixels, width, height);
}

} // namespace duskward
