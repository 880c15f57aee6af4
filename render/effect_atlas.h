#pragma once
// The effect atlas: one 1024 x 1024 texture from which the renderer draws every particle, object
// glint and the flashlight's halo, so that they go in few batches.
//
// Its layout: the held light's three halo pictures at fixed places (FLARE at (0, 0), GLOW at
// (72, 0), LINE at (0, 72)); the front end's swaying mesh texture at (144, 0); below them, from
// row 136, the level's sprite pictures on shelves, left to right with 8 texels between
// neighbours, a new shelf under the tallest picture of the last one whenever a picture does not
// fit the row; the object glint picture after the sprites. Whatever is not covered is opaque
// black, which adds nothing to the scene. A picture that does not fit below the last shelf stays
// out (its place is (-1, -1)) and so does every picture after it.
//
// The atlas is built on the processor; the world hands it to the renderer only when what it is
// made from changes (world/scene_lights.cpp).
#include "data/effect.h"
#include "data/rgba_image.h"
#include "data/weapon_files.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kEffectAtlasSide = 1024;
inline constexpr std::uint32_t kEffectAtlasBlack = 0xFF000000u;
inline constexpr std::array<std::int32_t, 2> kAtlasFlarePlace{0, 0};
inline constexpr std::array<std::int32_t, 2> kAtlasGlowPlace{72, 0};
inline constexpr std::array<std::int32_t, 2> kAtlasLinePlace{0, 72};
inline constexpr std::array<std::int32_t, 2> kAtlasMenuPlace{144, 0};
inline constexpr std::int32_t kAtlasShelfTop = 136;
inline constexpr std::int32_t kAtlasGap = 8;

// Where a picture lies in the atlas and how much of it was copied (a picture wider than the atlas
// is cut at its edge). x and y are -1 for a picture that is not in it.
struct AtlasRect {
    std::int32_t x = -1;
    std::int32_t y = -1;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool placed() const { return x >= 0; }
    bool operator==(const AtlasRect&) const = default;
};

// Whether a picture has pixels: a size above 0 and exactly width x height of them. Any other
// picture counts as empty.
bool isWholePicture(const RgbaImage& picture);

// Copies a whole picture into the atlas with its top left at (x, y), cut at the atlas's edges;
// the part copied (0 x 0 for an empty picture or a place outside).
AtlasRect copyIntoEffectAtlas(std::vector<std::uint32_t>& atlas, const RgbaImage& picture, std::int32_t x,
                              std::int32_t y);

// The shelf packing: where the next picture goes, from the top left of the sprites' area.
struct AtlasShelves {
    std::int32_t x = 0;
    std::int32_t y = kAtlasShelfTop;
    std::int32_t tallest = 0; // of the current shelf
    bool full = false;        // a picture did not fit below: nothing more is placed

    // The place of a picture of this size, or (-1, -1) when it does not fit below the last shelf
    // (and from then on for every picture). A picture wider than the atlas starts a shelf of its
    // own and is cut at the edge.
    std::array<std::int32_t, 2> place(std::int32_t width, std::int32_t height);
};

// What the atlas is made of. Pictures that count as empty leave their places black; a sprite set
// entry that is null or has no picture stays out.
struct EffectAtlasSources {
    const HandLight* light = nullptr;
    const RgbaImage* menuTexture = nullptr; // the front end's mesh texture; null when none
    std::span<const std::shared_ptr<const EffectDefinition>> sprites;
    const RgbaImage* glint = nullptr;
};

// Builds the atlas's pixels (kEffectAtlasSide squared, row by row) with one rect per sprite set
// entry and the glint's.
void buildEffectAtlasPixels(const EffectAtlasSources& sources, std::vector<std::uint32_t>& pixels,
                            std::vector<AtlasRect>& spriteRects, AtlasRect& glintRect);

} // namespace duskward
