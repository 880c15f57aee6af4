#pragma once
// The sprites of the scene: every live particle of the running effects and the glints on the
// objects that can be picked up, turned into the renderer's `SpriteQuad`s in picture space, all
// drawn from the effect atlas (render/effect_atlas.h).
//
// A particle is drawn in one of three ways, by its effect's draw mode: a square turned in the
// picture plane by the particle's angle (0), a square lying in the world's horizontal plane whose
// corners each keep their own depth (1), or a streak one picture unit wide from the particle back
// along its motion (2, always added at a quarter's weight and half colour, whatever the particle's
// own blend). A particle behind the camera's near depth of 1 is dropped whole; so is one whose
// place is not a number, which the depth test alone would let through.
//
// Glints turn 5 degrees a millisecond (once round in 72 ms) and pulse from black to white and
// back in 50 steps of 32 ms; their clock is kept modulo 14400 ms, the common period of the two.
//
// The effect emitters near the floor start where a body part of the hero or of a creature comes
// within half its size of the effects' floor height (`findPartsNearFloor`).
//
// Nothing here allocates once the output lists have held their largest frame.
#include "data/camera_view.h"
#include "data/effect.h"
#include "data/model.h"
#include "render/effect_atlas.h"
#include "render/renderer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace duskward {

// Where each effect definition's sprite lies in the atlas, looked up by the definition an
// instance holds. Built with the atlas; it keeps the definitions it was built from alive, so that
// a pointer of a definition freed since can never match a new one at the same address.
struct SpriteRectTable {
    struct Entry {
        std::shared_ptr<const EffectDefinition> definition;
        AtlasRect rect;
    };
    std::vector<Entry> entries; // ordered by definition address, each definition once

    // One entry per definition of the sprite set (the first rect where a definition comes twice),
    // `rects` paired by index with it.
    void build(std::span<const std::shared_ptr<const EffectDefinition>> spriteSet, std::span<const AtlasRect> rects);
    // The rect of a definition; null for a definition the table does not hold (or null).
    const AtlasRect* find(const EffectDefinition* definition) const;
};

// Alpha of a sprite by its blend (0..3): the renderer's constant alpha of the blend modes.
inline constexpr std::array<std::uint32_t, 4> kSpriteBlendAlpha{127, 255, 255, 63};

// What `projectLevelSprites` needs of the frame: the camera and its focal length, the rects and
// the list the quads are appended to.
struct SpriteProjection {
    const CameraView& view;
    const SpriteRectTable& rects;
    std::vector<SpriteQuad>& out;
};

// Appends one quad per shown particle of the instance; nothing when it has no definition or its
// definition's sprite is not in the atlas.
void projectLevelSprites(const SpriteProjection& projection, const EffectInstance& instance);

// The glints' clock of 14400 ms: the spin's 72 ms and the pulse's 1600 ms both divide it.
inline constexpr float kGlintPeriodMs = 14400.0f;
inline constexpr float kGlintHalfSize = 35.0f; // the largest half side, picture units
inline constexpr float kGlintSizeScale = 80.0f; // half side = focal x this / depth, up to the largest
inline constexpr float kGlintPlainLevel = 128.0f;

// The glints' turn (degrees: t x 5 mod 360 for the whole ms t of the clock) and brightness
// (0..255, 50 steps of 32 ms up and back) at the clock's time, read modulo kGlintPeriodMs; a time
// that is not a number counts as 0.
struct GlintPulse {
    std::int32_t degrees = 0;
    std::int32_t brightness = 0;
};
GlintPulse glintPulse(float glintTime);

// Appends the glint of an object at the world place `place` with level `level` (128, or the
// flashlight's strength x 255 for a glint seen only in its beam): nothing when the place lies at
// a depth of 1 or less or is not a number. Grey = brightness x level / 256, added (blend 1).
void appendGlint(std::vector<SpriteQuad>& out, const CameraView& view, const AtlasRect& glintRect,
                 const GlintPulse& pulse, const std::array<float, 3>& place, float level);

// The world places on the floor at height `floor` below the bones of a posed model that come
// within half their size of it: for each bone in order (as long as it has both a shadow vertex
// range and a matrix), the size being the largest extent of the range's rest vertices along x, y
// or z, the bone's height its matrix's translation z + place z; a place is the translation turned
// by the heading about the vertical axis plus the model's place, at height `floor`. At most
// `out.size()` places; returns how many.
std::size_t findPartsNearFloor(const Model& model, std::span<const Matrix4> bones, float heading,
                               const std::array<float, 3>& place, float floor,
                               std::span<std::array<float, 3>> out);

} // namespace duskward
