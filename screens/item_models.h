#pragma once
// The items' own 3D models on the inventory screen, drawn without a scene.
//
// The game keeps a model per item ("item/IT3D_" and the item number). The inventory screen shows
// the held weapon's model small at the upper right, turning by itself, and an examined item's
// model large at the left, turned and zoomed by the player. Neither has a camera: the model is
// centred on the middle of its points' bounding box, scaled so that its radius (the farthest
// point from that middle, at least 1) covers `size` picture pixels, turned by a yaw about its
// vertical axis and a pitch about the picture's horizontal, and pushed 1000 units away from the
// eye, off the picture's centre so that the renderer's projection with a focal length of 600
// lands its middle on the chosen picture point. The view space handed over has x to the right,
// y away from the eye and z up; every point is lit on the processor by a light at the eye.
//
// The geometry is rebuilt each frame into storage that the caller keeps, so a frame allocates
// nothing once the lists have held the largest model.
#include "data/model.h"
#include "render/renderer.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace duskward {

inline constexpr float kItemModelFocalLength = 600.0f;
// The light of the points facing the eye, and the screen's ambient light.
inline constexpr float kItemModelLight = 128.0f / 255.0f;
inline constexpr float kItemModelAmbient = 32.0f / 255.0f;

// Where and how a model is shown: the picture point its middle lands on, its turn in radians and
// its radius in picture pixels.
struct ItemModelPlacement {
    float pointX = 0;
    float pointY = 0;
    float yaw = 0;
    float pitch = 0;
    float size = 0;
};

// The examined item at (220, 140), 150 pixels at zoom 1.
ItemModelPlacement examinePlacement(float yaw, float pitch, float zoom);
// The weapon preview at (520, 156), 44 pixels, tipped by 0.35.
ItemModelPlacement previewPlacement(float angle);

// How far the weapon preview turns in a frame.
inline constexpr float kPreviewTurnPerMs = 0.0015f;

// The frame's model geometry, in storage that is kept.
struct ItemModelGeometry {
    std::vector<ModelVertex> vertices;
    // parts[0, partCount) are the frame's; the parts after them keep their index lists' room.
    std::vector<ModelPart> parts;
    std::size_t partCount = 0;

    std::span<const ModelPart> usedParts() const { return {parts.data(), partCount}; }
    void clear()
    {
        vertices.clear();
        partCount = 0;
    }
};

// The middle of the box around the model's points and the farthest point's distance from it, at
// least 1 (also for points that all coincide, and for points that are not numbers).
void itemModelBounds(const Model& model, std::array<float, 3>& centre, float& radius);

// The model's points placed, turned and lit, and its parts, opaque, each with its own texture
// index. False, with both lists empty, for a model without points.
bool buildItemModelGeometry(const Model& model, const ItemModelPlacement& placement, ItemModelGeometry& out);

// The keys held in a frame while an item is examined.
struct ExamineKeys {
    bool right = false;
    bool left = false;
    bool back = false;
    bool forward = false;
    bool zoomIn = false;  // Aim or the left trigger
    bool zoomOut = false; // Run or the East button
};

inline constexpr float kExamineTurnPerMs = 0.002f;
inline constexpr float kExamineZoomPerMs = 1.0015f;
inline constexpr float kExamineMinZoom = 0.4f;
inline constexpr float kExamineMaxZoom = 2.5f;
// Where Examine starts the view.
inline constexpr float kExamineStartPitch = 1.4f;

// Turns the examined item by the held keys for `elapsedMs`: Right and Left the yaw, Back and
// Forward the pitch; zoom in and out multiply the zoom by 1.0015 per ms, kept within 0.4..2.5.
void turnExaminedItem(float& yaw, float& pitch, float& zoom, const ExamineKeys& keys, float elapsedMs);

} // namespace duskward
