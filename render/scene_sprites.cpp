#include "render/scene_sprites.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

constexpr float kAtlasSide = static_cast<float>(kEffectAtlasSide);
constexpr float kNearDepth = 1.0f; // nothing at this depth or nearer is drawn
constexpr float kBillboardScale = 1.0f / 8192.0f; // 2^-13: particle size to picture units at depth 1
constexpr float kLyingScale = 0.05f / 256.0f;     // particle size to world units of the lying square
constexpr float kStreakScale = 1.0f / 4096.0f;    // the streak's length: velocity x size x this
constexpr float kStreakWidth = 1.0f;
constexpr float kStreakColourFactor = 0.5f;
constexpr std::int32_t kStreakBlend = static_cast<std::int32_t>(BlendMode::AddQuarter);
constexpr std::int32_t kGlintBlend = static_cast<std::int32_t>(BlendMode::Add);
constexpr std::int32_t kGlintTurnPerMs = 5;
constexpr std::int32_t kPulseStepShift = 5; // 32 ms a step
constexpr std::int32_t kPulseSteps = 50;
constexpr std::int32_t kPulseTop = 512; // the brightness climbs to half of this, then back
constexpr std::int32_t kDegreesPerTurn = 360;
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

std::uint32_t channel(std::uint8_t byte, float factor)
{
    const float value = static_cast<float>(byte) * factor;
    return static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f));
}

bool isFinite(const Vec3& v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The camera-space point of a world point, when it lies beyond the near depth; false for one at
// a depth of 1 or less or not a number.
bool toCamera(const CameraView& view, const Vec3& world, Vec3& camera)
{
    view.worldToCamera(world, camera);
    return isFinite(camera) && camera[1] > kNearDepth;
}

// Every corner and depth of a quad is a number: a particle whose size, angle or velocity is not
// (or overflows) is dropped.
bool isWholeQuad(const SpriteQuad& quad)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (!std::isfinite(quad.x[i]) || !std::isfinite(quad.y[i]) || !std::isfinite(quad.cornerZ[i]))
            return false;
    return std::isfinite(quad.z);
}

// The corners of a square of half side `half` about (sx, sy), turned by the angle whose sine and
// cosine are s and c.
void turnedSquare(SpriteQuad& quad, float sx, float sy, float s, float c, float half)
{
    const float x = s * half;
    const float w = c * half;
    quad.x = {sx + x - w, sx + x + w, sx - x - w, sx + w - x};
    quad.y = {sy - x - w, sy + x - w, sy + w - x, sy + x + w};
}

// Corners 0 and 2 take the left edge, 1 and 3 the right; 0 and 1 the top, 2 and 3 the bottom.
void setTexture(SpriteQuad& quad, float left, float top, float right, float bottom)
{
    quad.u = {left, right, left, right};
    quad.v = {top, top, bottom, bottom};
}

// One particle's quad by the definition's draw mode; false when it is dropped.
bool placeParticle(const CameraView& view, std::int32_t drawMode, const EffectParticle& p, SpriteQuad& quad)
{
    const float focal = view.focalLength;
    const Vec3 place{p.x, p.y, p.z};
    switch (drawMode) {
    case kEffectDrawLyingQuad: {
        const float m = p.size * kLyingScale;
        const float c = std::cos(p.angle) * m;
        const float s = std::sin(p.angle) * m;
        const std::array<std::array<float, 2>, 4> corners{{{p.x + s - c, p.y - c - s},
                                                           {p.x + s + c, p.y + s - c},
                                                           {p.x - c - s, p.y + c - s},
                                                           {p.x + c - s, p.y + s + c}}};
        for (std::size_t i = 0; i < 4; ++i) {
            Vec3 camera{};
            if (!toCamera(view, {corners[i][0], corners[i][1], p.z}, camera))
                return false;
            view.project(camera, quad.x[i], quad.y[i]);
            quad.cornerZ[i] = camera[1];
        }
        quad.z = quad.cornerZ[3];
        return true;
    }
    case kEffectDrawStreak: {
        const float length = p.size * kStreakScale;
        const Vec3 tailPlace{p.x - p.velocityX * length, p.y - p.velocityY * length, p.z - p.velocityZ * length};
        Vec3 head{};
        Vec3 tail{};
        if (!toCamera(view, place, head) || !toCamera(view, tailPlace, tail))
            return false;
        float hx = 0.0f;
        float hy = 0.0f;
        float tx = 0.0f;
        float ty = 0.0f;
        view.project(head, hx, hy);
        view.project(tail, tx, ty);
        quad.x = {hx, hx + kStreakWidth, tx, tx + kStreakWidth};
        quad.y = {hy, hy, ty, ty};
        quad.z = tail[1];
        return true;
    }
    default: {
        // Draw mode 0, and any other: a square turned in the picture plane.
        Vec3 camera{};
        if (!toCamera(view, place, camera))
            return false;
        const float d = camera[1];
        float sx = 0.0f;
        float sy = 0.0f;
        view.project(camera, sx, sy);
        const float half = focal * p.size * kBillboardScale / d;
        turnedSquare(quad, sx, sy, std::sin(p.angle), std::cos(p.angle), half);
        quad.z = d;
        return true;
    }
    }
}

} // namespace

void SpriteRectTable::build(std::span<const std::shared_ptr<const EffectDefinition>> spriteSet,
                            std::span<const AtlasRect> rects)
{
    entries.clear();
    const std::size_t count = std::min(spriteSet.size(), rects.size());
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        if (spriteSet[i])
            entries.push_back({spriteSet[i], rects[i]});
    // Stable, so that of a definition named twice the first rect stays first and is kept.
    const auto before = [](const Entry& a, const Entry& b) {
        return std::less<const EffectDefinition*>()(a.definition.get(), b.definition.get());
    };
    std::stable_sort(entries.begin(), entries.end(), before);
    const auto same = [](const Entry& a, const Entry& b) { return a.definition == b.definition; };
    entries.erase(std::unique(entries.begin(), entries.end(), same), entries.end());
}

const AtlasRect* SpriteRectTable::find(const EffectDefinition* definition) const
{
    if (definition == nullptr)
        return nullptr;
    const auto at = std::lower_bound(entries.begin(), entries.end(), definition,
                                     [](const Entry& e, const EffectDefinition* d) {
                                         return std::less<const EffectDefinition*>()(e.definition.get(), d);
                                     });
    return at != entries.end() && at->definition.get() == definition ? &at->rect : nullptr;
}

void projectLevelSprites(const SpriteProjection& projection, const EffectInstance& instance)
{
    const EffectDefinition* definition = instance.definition();
    const AtlasRect* rect = projection.rects.find(definition);
    if (rect == nullptr || !rect->placed())
        return;
    const float x0 = static_cast<float>(rect->x);
    const float y0 = static_cast<float>(rect->y);
    const float w = static_cast<float>(definition->sprite->width);
    const float h = static_cast<float>(definition->sprite->height);
    const std::int32_t drawMode = definition->drawStyle;
    const bool streak = drawMode == kEffectDrawStreak;

    for (const EffectParticle& p : instance.particles()) {
        if (!instance.isParticleShown(p))
            continue;
        SpriteQuad quad;
        if (!placeParticle(projection.view, drawMode, p, quad) || !isWholeQuad(quad))
            continue;
        quad.blend = streak ? kStreakBlend : std::clamp<std::int32_t>(p.blendIndex, 0, 3);
        const float k = streak ? kStreakColourFactor : 1.0f;
        quad.colour = channel(p.red, k) | channel(p.green, k) << 8 | channel(p.blue, k) << 16 |
                      kSpriteBlendAlpha[static_cast<std::size_t>(quad.blend)] << 24;
        setTexture(quad, (x0 + p.uLeft * w) / kAtlasSide, (y0 + p.vTop * h) / kAtlasSide,
                   (x0 + p.uRight * w) / kAtlasSide, (y0 + p.vBottom * h) / kAtlasSide);
        projection.out.push_back(quad);
    }
}

GlintPulse glintPulse(float glintTime)
{
    const float clock = std::fmod(glintTime, kGlintPeriodMs);
    // fmod keeps the sign: a negative clock is taken forward into the period; NaN counts as 0.
    const float wrapped = clock < 0.0f ? clock + kGlintPeriodMs : clock;
    const auto t = std::isfinite(wrapped) ? static_cast<std::int32_t>(wrapped) : 0;
    GlintPulse pulse;
    pulse.degrees = t * kGlintTurnPerMs % kDegreesPerTurn;
    std::int32_t p = (t >> kPulseStepShift) % kPulseSteps * kPulseTop / kPulseSteps;
    if (p > kPulseTop / 2)
        p = kPulseTop - p;
    pulse.brightness = std::min(p, 255);
    return pulse;
}

void appendGlint(std::vector<SpriteQuad>& out, const CameraView& view, const AtlasRect& glintRect,
                 const GlintPulse& pulse, const std::array<float, 3>& place, float level)
{
    Vec3 camera{};
    if (!glintRect.placed() || !toCamera(view, place, camera))
        return;
    const float d = camera[1];
    SpriteQuad quad;
    float sx = 0.0f;
    float sy = 0.0f;
    view.project(camera, sx, sy);
    const float grey = std::clamp(static_cast<float>(pulse.brightness) * level / 256.0f, 0.0f, 255.0f);
    const auto q = static_cast<std::uint32_t>(grey);
    quad.colour = q | q << 8 | q << 16 | 0xFFu << 24;
    const float half = std::min(kGlintHalfSize, view.focalLength * kGlintSizeScale / d);
    const float a = static_cast<float>(pulse.degrees) * kRadiansPerDegree;
    turnedSquare(quad, sx, sy, std::sin(a), std::cos(a), half);
    setTexture(quad, static_cast<float>(glintRect.x) / kAtlasSide, static_cast<float>(glintRect.y) / kAtlasSide,
               static_cast<float>(glintRect.x + glintRect.width) / kAtlasSide,
               static_cast<float>(glintRect.y + glintRect.height) / kAtlasSide);
    quad.z = d;
    quad.blend = kGlintBlend;
    if (isWholeQuad(quad))
        out.push_back(quad);
}

std::size_t findPartsNearFloor(const Model& model, std::span<const Matrix4> bones, float heading,
                               const std::array<float, 3>& place, float floor,
                               std::span<std::array<float, 3>> out)
{
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    const std::size_t bonesToTest = std::min(model.vertexRanges.size(), bones.size());
    std::size_t found = 0;
    for (std::size_t i = 0; i < bonesToTest && found < out.size(); ++i) {
        // The bone's size: the largest extent of its rest vertices (a range past the mesh is cut).
        const VertexRange& range = model.vertexRanges[i];
        const std::size_t end = std::min<std::size_t>(range.end, model.vertices.size());
        if (range.first >= end)
            continue;
        Vec3 low = model.vertices[range.first];
        Vec3 high = low;
        for (std::size_t v = range.first + 1; v < end; ++v)
            for (std::size_t k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], model.vertices[v][k]);
                high[k] = std::max(high[k], model.vertices[v][k]);
            }
        const float extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        const Matrix4& m = bones[i];
        const float z = m[14] + place[2];
        if (!(std::abs(z - floor) < extent / 2.0f))
            continue;
        out[found++] = {place[0] + c * m[12] - s * m[13], place[1] + s * m[12] + c * m[13], floor};
    }
    return found;
}

} // namespace duskward
