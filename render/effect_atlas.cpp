// The effect atlas's layout and pixels (render/effect_atlas.h).
#include "render/effect_atlas.h"

#include <algorithm>
#include <cstddef>

namespace duskward {

// Packs separate pictures into one square pixel buffer and reports where each landed.
// buildEffectAtlasPixels clears the buffer, copies the fixed pictures, then asks one AtlasShelves
// for a place for each sprite and finally the glint. Every copy goes through copyIntoEffectAtlas,
// which clips. The shelves carry their position from call to call, so the order of the sprites
// decides the layout.
bool isWholePicture(const RgbaImage& picture)
{
    return picture.width > 0 && picture.height > 0 &&
           static_cast<std::uint64_t>(picture.width) * static_cast<std::uint64_t>(picture.height) ==
               picture.pixels.size();
}

AtlasRect copyIntoEffectAtlas(std::vector<std::uint32_t>& atlas, const RgbaImage& picture, std::int32_t x,
                              std::int32_t y)
{
    // A refused picture returns this 0 x 0 rect with the requested x and y, so placed() can still
    // be true for it.
    AtlasRect rect{x, y, 0, 0};
    if (!isWholePicture(picture) || x < 0 || y < 0 || x >= kEffectAtlasSide || y >= kEffectAtlasSide)
        return rect;
    // A picture 64 wide at x = 1000 keeps 24 columns.
    rect.width = std::min(picture.width, kEffectAtlasSide - x);
    rect.height = std::min(picture.height, kEffectAtlasSide - y);
    const auto side = static_cast<std::size_t>(kEffectAtlasSide);
    const auto pictureWidth = static_cast<std::size_t>(picture.width);
    for (std::int32_t row = 0; row < rect.height; ++row) {
        // Source rows advance by the picture's full width, not the clipped one, so a cut picture
        // stays aligned.
        const auto from = picture.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row) * pictureWidth);
        const std::size_t to = static_cast<std::size_t>(y + row) * side + static_cast<std::size_t>(x);
        std::copy(from, from + rect.width, atlas.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return rect;
}

std::array<std::int32_t, 2> AtlasShelves::place(std::int32_t width, std::int32_t height)
{
    if (full)
        return {-1, -1};
    // A picture too wide for the rest of the row starts a new shelf; one wider than the whole
    // atlas stays on the shelf it starts and is cut.
    if (x > 0 && static_cast<std::int64_t>(x) + width > kEffectAtlasSide) {
        x = 0;
        y += tallest + kAtlasGap;
        tallest = 0;
    }
    // Ending exactly at the edge still fits: at y = 136 a height of 888 is accepted, 889 is not.
    if (static_cast<std::int64_t>(y) + height > kEffectAtlasSide) {
        full = true;
        return {-1, -1};
    }
    const std::array<std::int32_t, 2> at{x, y};
    // The cap keeps x within 32 bits yet past the edge, so the next picture starts a new shelf:
    // width 1020 at x = 0 gives 1028, stored as 1025.
    x = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(x) + width + kAtlasGap, kEffectAtlasSide + 1));
    tallest = std::max(tallest, height);
    return at;
}

void buildEffectAtlasPixels(const EffectAtlasSources& sources, std::vector<std::uint32_t>& pixels,
                            std::vector<AtlasRect>& spriteRects, AtlasRect& glintRect)
{
    const auto side = static_cast<std::size_t>(kEffectAtlasSide);
    pixels.assign(side * side, kEffectAtlasBlack);
    if (sources.light != nullptr) {
        copyIntoEffectAtlas(pixels, sources.light->flare, kAtlasFlarePlace[0], kAtlasFlarePlace[1]);
        copyIntoEffectAtlas(pixels, sources.light->glow, kAtlasGlowPlace[0], kAtlasGlowPlace[1]);
        copyIntoEffectAtlas(pixels, sources.light->line, kAtlasLinePlace[0], kAtlasLinePlace[1]);
    }
    if (sources.menuTexture != nullptr)
        copyIntoEffectAtlas(pixels, *sources.menuTexture, kAtlasMenuPlace[0], kAtlasMenuPlace[1]);

    AtlasShelves shelves;
    const auto placeOne = [&](const RgbaImage& picture) {
        const auto at = shelves.place(picture.width, picture.height);
        return at[0] < 0 ? AtlasRect{} : copyIntoEffectAtlas(pixels, picture, at[0], at[1]);
    };
    // Rects keep the index of their sprite; skipped entries stay at (-1, -1).
    spriteRects.assign(sources.sprites.size(), AtlasRect{});
    for (std::size_t i = 0; i < sources.sprites.size(); ++i) {
        const auto& definition = sources.sprites[i];
        // Empty pictures are dropped before placing, as they would otherwise use up a gap and get
        // a rect that counts as placed.
        if (definition && isWholePicture(*definition->sprite))
            spriteRects[i] = placeOne(*definition->sprite);
    }
    glintRect = AtlasRect{};
    if (sources.glint != nullptr && isWholePicture(*sources.glint))
        glintRect = placeOne(*sources.glint);
}

} // namespace duskward
