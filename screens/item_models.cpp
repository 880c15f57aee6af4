// The inventory's item models projected without a scene (see screens/item_models.h).
#include "screens/item_models.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

// Turns a model's points into lit, view-space vertices ready for the renderer. A placement
// supplies picture point, turn and size; buildItemModelGeometry asks itemModelBounds for the
// model's middle and radius, derives one scale from them, then turns, offsets and lights each
// point and copies the parts. turnExaminedItem stands apart: it only advances the caller's yaw,
// pitch and zoom, the three values examinePlacement takes. No state is kept here; everything lives
// in the arguments.
constexpr float kExamineX = 220;
constexpr float kExamineY = 140;
constexpr float kExamineSizePerZoom = 150;
constexpr float kPreviewX = 520;
constexpr float kPreviewY = 156;
constexpr float kPreviewPitch = 0.35f;
constexpr float kPreviewSize = 44;

// The model is pushed this far from the eye; its radius spans `size` pixels at that depth.
constexpr float kItemDepth = 1000;
constexpr float kPictureCentreX = 320;
constexpr float kPictureCentreY = 240;
constexpr float kShortestEyeRay = 0.001f;

} // namespace

ItemModelPlacement examinePlacement(float yaw, float pitch, float zoom)
{
    // With zoom kept within 0.4 to 2.5, the radius spans 60 to 375 pixels.
    return {kExamineX, kExamineY, yaw, pitch, zoom * kExamineSizePerZoom};
}

ItemModelPlacement previewPlacement(float angle)
{
    return {kPreviewX, kPreviewY, angle, kPreviewPitch, kPreviewSize};
}

void itemModelBounds(const Model& model, std::array<float, 3>& centre, float& radius)
{
    centre = {};
    radius = 1.0f;
    if (model.points.empty())
        return;
    std::array<float, 3> low;
    std::array<float, 3> high;
    // Starting from infinities lets the first point set both ends. A not-a-number coordinate loses
    // both comparisons and is skipped; if an axis has no usable value, its ends stay infinite and
    // its centre falls back to 0.
    low.fill(std::numeric_limits<float>::infinity());
    high.fill(-std::numeric_limits<float>::infinity());
    for (const ModelPoint& point : model.points) {
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], point.position[k]);
            high[k] = std::max(high[k], point.position[k]);
        }
    }
    for (std::size_t k = 0; k < 3; ++k)
        centre[k] = std::isfinite(low[k]) && std::isfinite(high[k]) ? (low[k] + high[k]) / 2 : 0.0f;
    // A second pass is needed because distances count from the finished centre.
    for (const ModelPoint& point : model.points) {
        const float dx = point.position[0] - centre[0];
        const float dy = point.position[1] - centre[1];
        const float dz = point.position[2] - centre[2];
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Not-a-number distances fail the test and leave the radius alone.
        if (distance > radius && std::isfinite(distance))
            radius = distance;
    }
}

bool buildItemModelGeometry(const Model& model, const ItemModelPlacement& placement, ItemModelGeometry& out)
{
    out.clear();
    if (model.points.empty())
        return false;
    std::array<float, 3> centre{};
    float radius = 1.0f;
    itemModelBounds(model, centre, radius);

    // Size 150 and radius 50 give 150 * 1000 / (50 * 600) = 5: the radius becomes 250 units, which
    // projects to 250 * 600 / 1000 = 150 pixels.
    const float scale = placement.size * kItemDepth / (radius * kItemModelFocalLength);
    const float sinYaw = std::sin(placement.yaw);
    const float cosYaw = std::cos(placement.yaw);
    const float sinPitch = std::sin(placement.pitch);
    const float cosPitch = std::cos(placement.pitch);
    // The turns, about z by the yaw and then about the picture's horizontal by the pitch.
    const auto turn = [&](float x, float y, float z, float& outX, float& outY, float& outZ) {
        const float a = x * sinYaw + y * cosYaw;
        outX = x * cosYaw - y * sinYaw;
        outY = a * cosPitch - z * sinPitch;
        outZ = a * sinPitch + z * cosPitch;
    };

    out.vertices.resize(model.points.size());
    for (std::size_t i = 0; i < model.points.size(); ++i) {
        const ModelPoint& point = model.points[i];
        ModelVertex& v = out.vertices[i];
        turn((point.position[0] - centre[0]) * scale, (point.position[1] - centre[1]) * scale,
             (point.position[2] - centre[2]) * scale, v.x, v.y, v.z);
        // Off the picture's centre by the depth, so that the projection puts the middle on the
        // chosen point.
        v.y += kItemDepth;
        // Uses the depth just completed above, so the order matters. Scaling by each point's own
        // depth shifts the whole picture evenly: for pointX 520, a point at depth 1000 moves 333.3
        // units, or 200 pixels.
        v.x += (placement.pointX - kPictureCentreX) * v.y / kItemModelFocalLength;
        // Subtracted because z points up while picture y grows downward.
        v.z -= (placement.pointY - kPictureCentreY) * v.y / kItemModelFocalLength;
        turn(point.normal[0], point.normal[1], point.normal[2], v.normalX, v.normalY, v.normalZ);
        const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // The eye is the origin, so the vertex position is also the ray to it. The lower limit on
        // the length avoids dividing by zero for a point at the eye.
        const float facing = -(v.x * v.normalX + v.y * v.normalY + v.z * v.normalZ) / std::max(length, kShortestEyeRay);
        const float light = std::max(0.0f, facing) * kItemModelLight;
        v.lightR = light;
        v.lightG = light;
        v.lightB = light;
        v.u = point.u;
        v.v = point.v;
    }

    // Only ever grown: shrinking would free the index lists that later, larger models reuse.
    if (out.parts.size() < model.parts.size())
        out.parts.resize(model.parts.size());
    for (std::size_t i = 0; i < model.parts.size(); ++i) {
        const MeshPart& source = model.parts[i];
        ModelPart& part = out.parts[i];
        part.texture = source.texture;
        part.indices.assign(source.indices.begin(), source.indices.end());
        part.additive = 0;
        part.fixedColour = 0;
        part.blend = static_cast<std::int32_t>(BlendMode::Opaque);
        part.glass = 0;
    }
    out.partCount = model.parts.size();
    return true;
}

void turnExaminedItem(float& yaw, float& pitch, float& zoom, const ExamineKeys& keys, float elapsedMs)
{
    const float step = elapsedMs * kExamineTurnPerMs;
    if (keys.right)
        yaw += step;
    if (keys.left)
        yaw -= step;
    if (keys.back)
        pitch += step;
    if (keys.forward)
        pitch -= step;
    // Holding both zoom keys gives exponent 0 and leaves the zoom unchanged, just as opposite turn
    // keys cancel.
    const float msIn = keys.zoomIn ? elapsedMs : 0.0f;
    const float msOut = keys.zoomOut ? elapsedMs : 0.0f;
    const float next = zoom * std::pow(kExamineZoomPerMs, msIn - msOut);
    // Tested first because clamp would let not-a-number through, and the zoom would then never
    // recover.
    zoom = std::isnan(next) ? 1.0f : std::clamp(next, kExamineMinZoom, kExamineMaxZoom);
}

} // namespace duskward
