#pragma once
// The frame's posed models and how they reach the renderer.
//
// Every in-game frame the world poses the 3D models it shows (the hero with what he carries, the
// level's objects, ...) into one `SceneDrawList`: a list of `SceneDrawItem`s, each one model posed
// in its own model space with its placement in the world, its lighting, whether it casts a shadow,
// its look (blending and flat colour) and where its model's textures start in the renderer's
// texture list. `SceneDrawList::submitModels` then lights every posed point on the processor,
// takes the points into the camera's space and hands the renderer its model vertices and parts,
// and the frame's shadows: polygons flattened onto the floor in views that carry a view matrix
// (their models are drawn a second time through that matrix, as glass), shadow volumes for the
// stencil in all others.
//
// The list is rebuilt from nothing every frame, but its storage is not: items past `count` keep
// their vectors, and the output lists trade storage with the renderer's rather than being copied,
// so that a frame allocates nothing once both have held the largest frame. Items point at models
// that the caller keeps alive for the frame. Everything runs on the main thread.
//
// Spaces: a model's points are in model space; `rotation` (row-major, model to world) and
// `translation` place them in the world; the camera view (data/camera_view.h) takes world points
// into camera space (x right, y depth, z up) and onto the 640 x 480 picture.
#include "data/camera_view.h"
#include "data/model.h"
#include "data/rotation.h"
#include "render/renderer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

inline constexpr Matrix3 kIdentityRotation{1, 0, 0, 0, 1, 0, 0, 0, 1};

// The look of a posed model that its property animations write: shown or hidden, a blend mode
// that replaces the parts' own, and a flat colour instead of texture times light.
struct ModelLook {
    std::uint8_t shown = 1;
    std::uint8_t blended = 0;   // `mode` replaces the parts' own blending
    std::uint8_t thirdFlag = 0; // carried along; nothing here reads it
    std::int32_t mode = 1;      // a BlendMode, 0..3
    std::uint8_t flat = 0;      // drawn with the flat colour
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const ModelLook&) const = default;
};

// One posed model of the frame.
struct SceneDrawItem {
    const Model* model = nullptr; // whose parts and textures are drawn
    // One posed point per point of the model, in model space; the parts' indices index it.
    std::vector<ModelPoint> points;
    Matrix3 rotation = kIdentityRotation; // model to world
    std::array<float, 3> translation{};   // the model's origin in the world
    std::int32_t textureBase = 0;          // the model's first texture in the uploaded list
    std::uint8_t castsShadow = 0;
    float floorHeight = 0.0f; // world height of the floor the shadow falls on
    // Three floats per shadow vertex of the model, posed; only shadows use them. An item without
    // them casts no shadow.
    std::vector<float> vertices;
    std::vector<float> bonePositions; // three floats per bone: its matrix's translation
    // Below 0: lit by the frame's scene lights; 0 or more: lit from the camera with this strength.
    float lighting = -1.0f;
    // Three floats per point: where its light is measured (the place of the bone that moves it,
    // model space); empty when points are lit where they are.
    std::vector<float> pointPivots;
    ModelLook look;
    std::uint8_t additiveAllowed = 0; // parts flagged additive draw additively only with this

    // Back to a new item's values, keeping the vectors' room; but `points` and `vertices` keep
    // their size and contents too. They are the bulk of the item, and whoever fills an item writes
    // every one of them over anyway (the posing resizes them to the model's counts, which leaves
    // them as they are from frame to frame), so emptying them would only have every frame fill
    // them with zeros before they are written. So whoever appends an item sets both: an item that
    // casts no shadow empties `vertices`.
    void reset();
};

// A light of the processor's model lighting.
struct SceneLight {
    float x = 0.0f; // world place
    float y = 0.0f;
    float z = 0.0f;
    float red = 0.0f; // 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float innerRadius = 0.0f; // full strength inside it; 0 or less: none
    float radius = 0.0f;      // no light at or beyond it
};

// The projected shadows' darkness in views with a view matrix.
inline constexpr float kProjectedShadowStrength = 0.55f;

struct SceneDrawList {
    // The items of the frame are items[0, count), in the order they were appended: the order of
    // the vertices and parts handed to the renderer. Items past `count` are storage only.
    std::vector<SceneDrawItem> items;
    std::size_t count = 0;

    // Where `submitModels` builds the frame's lists. The renderer takes the vertices, the parts
    // and the shadows (takeModelGeometry, ...) and gives back its former lists, so after a
    // submission these hold nothing of use and what was handed over is in the renderer's state.
    std::vector<ModelVertex> vertices;
    std::vector<ModelPart> parts;
    std::size_t partCount = 0; // parts made so far while submitting
    std::vector<float> shadowPolygons;
    std::vector<float> shadowVolumes;

    std::span<SceneDrawItem> used() { return {items.data(), count}; }
    std::span<const SceneDrawItem> used() const { return {items.data(), count}; }

    // A new item at the end, with a new item's values but for its `points` and `vertices`, which
    // the caller sets (see SceneDrawItem::reset).
    SceneDrawItem& append();
    // Keeps the first `n` items (nothing when there are fewer).
    void truncate(std::size_t n);
    void clear() { truncate(0); }

    // The whole frame's model geometry and shadows to the renderer, in this order: the shadows
    // (flat polygons with a view matrix in `view`, else volumes cast from the view's shadow light
    // for the level's lights on or off as `lit` says), the lit vertices and parts of every item,
    // with a view matrix their glass copy, then the geometry (`takeModelGeometry`).
    void submitModels(const CameraView& view, bool lit, std::span<const SceneLight> lights);
};

// Whether the items' vertices may be made eight points at a time where the processor can (the
// default); both ways give the very same vertices. Returns whether they were before.
bool allowWideSceneVertices(bool allowed);

// Whether the shadow volumes may be built eight vertices and eight faces at a time where the
// processor can (the default); both ways give the very same floats. Returns whether they were
// before.
bool allowWideShadowVolumes(bool allowed);

// Empties the list and gives it `n` new items, their `points` and `vertices` empty too.
void makeSceneDrawItems(SceneDrawList& list, std::size_t n);

// The item's `vertices` (the model's shadow mesh posed by the bone matrices) and `bonePositions`
// (each matrix's translation).
void transformPartVertices(SceneDrawItem& item, const Model& model, std::span<const Matrix4> boneMatrices);

// A model-space point placed by a bone matrix (translation in elements 12, 13, 14). Inline: the
// loops over a model's points that call it are short and run every frame.
inline std::array<float, 3> placeByMatrix(const Matrix4& m, const std::array<float, 3>& p)
{
    std::array<float, 3> out{};
    for (std::size_t k = 0; k < 3; ++k)
        out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
    return out;
}

// For a model carried in a hand: one matrix per bone of the carried model, the hand's matrix with
// its translation replaced by the hand's matrix applied to that bone's pivot; the item's
// `vertices` posed by them and `bonePositions` their translations.
void composePartMatrix(SceneDrawItem& item, const Model& model, const Matrix4& hand);

// Appends the model's textures, in order, as the renderer takes them: a picture that is not
// square, or larger than a side of 65535, or short of its pixels, stays in the list as an empty
// texture (drawn grey), so that the texture bases after it stay right.
void appendModelTextures(const Model& model, std::vector<ModelTexture>& out);

// The flat shadows of the items that cast one, cast from the view's shadow light of the lit or
// unlit level onto each item's floor and projected onto the picture: x, y pairs, three a
// triangle. `out` is replaced.
void buildProjectedShadows(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                           std::vector<float>& out);

// The shadow volumes of the items that cast one, from the view's shadow light of the lit or unlit
// level: camera-space x, y, z triples, three a triangle (caps and the walls of the silhouette).
// `out` is replaced.
void buildShadowVolumes(std::span<const SceneDrawItem> items, const CameraView& view, bool lit,
                        std::vector<float>& out);

} // namespace duskward
