/*
 * Steps the timed picture effects and builds the menu mesh's quads as plain numbers. The fade and
 * shake functions change the struct they are given, while the band height and sway phase come in
 * and go out by value, so the caller has to store each result for the next frame. The single-point
 * query and the whole mesh share one turn and one projection, so they agree at the same phase.
 */
#include "render/screen_effects.h"

#include "common/game_random.h"
#include "render/effect_atlas.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace duskward {
namespace {

constexpr float kMenuDepth = 420.0f;
constexpr float kMenuFocalX = 898.8f;
constexpr float kMenuFocalY = 558.6f;
constexpr float kMenuCentreX = 320.0f;
constexpr float kMenuCentreY = 147.0f;
// Added before the yaw, so the shift turns with the mesh. At phase 0 the rest point (0, 0, 0) has
// depth 420 and lands at x = 6 x 898.8 / 420 + 320 = 332.84, y = 147.
constexpr float kMenuModelShiftX = 6.0f;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The turn of the mesh at one phase: a yaw of up to 0.12 and a tilt of -0.205 +- 0.06 radians.
struct MenuMeshTurn {
    float cosYaw = 1;
    float sinYaw = 0;
    float cosTilt = 1;
    float sinTilt = 0;
};

// Sine drives the yaw and cosine the tilt, a quarter sway apart: phase 0 gives yaw 0 and tilt
// -0.145, phase 1024 yaw 0.12 and tilt -0.205.
MenuMeshTurn menuMeshTurn(float phase)
{
    const float b = phase * 2.0f * std::numbers::pi_v<float> / kMenuSwayPeriod;
    const float yaw = std::sin(b) * 0.12f;
    const float tilt = std::cos(b) * 0.06f - 0.205f;
    return {std::cos(yaw), std::sin(yaw), std::cos(tilt), std::sin(tilt)};
}

bool projectPoint(const MenuMeshTurn& turn, const std::array<float, 3>& point, float& outX, float& outY)
{
    const float x = point[0] + kMenuModelShiftX;
    const float y = point[1];
    const float z = point[2];
    const float b = y * turn.cosYaw + x * turn.sinYaw;
    const float depth = b * turn.cosTilt - z * turn.sinTilt + kMenuDepth;
    // Also refuses a depth that is not a number (a point of a hostile file).
    if (!(depth > kMenuMeshNearDepth))
        return false;
    outX = (x * turn.cosYaw - y * turn.sinYaw) * kMenuFocalX / depth + kMenuCentreX;
    outY = kMenuCentreY - (b * turn.sinTilt + z * turn.cosTilt) * kMenuFocalY / depth;
    return true;
}

// gameRand() mod s - s / 2 in integer arithmetic, clamped to +- limit.
float shakeOffset(std::int32_t strength, float limit)
{
    // The strength has to be above 0, or the remainder divides by zero; advanceShake returns early
    // otherwise. A draw of 7 at strength 10 gives 7 - 5 = 2.
    const std::int32_t offset = gameRand() % strength - strength / 2;
    return std::clamp(static_cast<float>(offset), -limit, limit);
}

} // namespace

FadeAmounts advanceFade(ScreenFade& fade, float elapsedMs)
{
    if (!fade.active)
        return {};
    fade.elapsed += elapsedMs;
    // The negated less-than also ends a fade whose time or duration is not a number.
    if (!(fade.elapsed < fade.duration)) {
        fade.active = false;
        return {};
    }
    const float span = static_cast<float>(static_cast<std::int64_t>(fade.to) - fade.from);
    // From 0 to 255 over 1000 ms, an elapsed time of 500 gives (255 x 500 / 1000 + 0) / 255 = 0.5.
    const float level = (span * fade.elapsed / std::max(1.0f, fade.duration) + static_cast<float>(fade.from)) / 255.0f;
    FadeAmounts amounts;
    (fade.mode != 0 ? amounts.black : amounts.white) = level;
    return amounts;
}

ShakeOffsets advanceShake(ScreenShake& shake, float elapsedMs)
{
    if (!(shake.remainingMs > 0.0f) || shake.amplitude <= 0)
        return {};
    // The time may fall below 0 here; this frame still shakes, and the next call returns zeros.
    shake.remainingMs -= elapsedMs;
    ShakeOffsets offsets;
    // Each offset takes its own random draw, so swapping these two lines would change both for the
    // same random sequence.
    offsets.y = shakeOffset(shake.amplitude, kShakeLimitY);
    offsets.x = shakeOffset(shake.amplitude, kShakeLimitX);
    return offsets;
}

float advanceBandHeight(float height, bool on, float elapsedMs)
{
    // 3 units per sixtieth of a second.
    const float step = elapsedMs * 3.0f * 60.0f / 1000.0f;
    const float next = on ? height + step : height - step;
    // The clamp below would pass on a value that is not a number, so the bands go straight to the
    // end they were moving to.
    if (!std::isfinite(next))
        return on ? kBandHeightMax : 0.0f;
    return std::clamp(next, 0.0f, kBandHeightMax);
}

float advanceMenuSwayPhase(float phase, std::int32_t elapsedMs)
{
    float next = phase - static_cast<float>(elapsedMs) * 20.0f / 33.0f;
    if (!std::isfinite(next))
        return 0.0f;
    // fmod keeps the sign: phase 10 after 33 ms is 10 - 20 = -10, which the next step lifts to
    // 4086.
    next = std::fmod(next, kMenuSwayPeriod);
    if (next < 0.0f)
        next += kMenuSwayPeriod;
    // fmod of a value just below 0 can round up to the period itself.
    return next >= kMenuSwayPeriod ? 0.0f : next;
}

bool projectMenuMeshPoint(const std::array<float, 3>& point, float phase, float& x, float& y)
{
    return projectPoint(menuMeshTurn(phase), point, x, y);
}

void buildMenuMesh(const Model& model, float phase, std::vector<MenuMeshPoint>& points, std::vector<SpriteQuad>& out)
{
    out.clear();
    points.clear();
    if (model.textures.empty() || !isWholePicture(*model.textures.front()))
        return;
    // The texture lies in the atlas at (144, 0) at its own size.
    const float scale = static_cast<float>(model.textures.front()->width) / static_cast<float>(kEffectAtlasSide);
    const float uShift = static_cast<float>(kAtlasMenuPlace[0]) / static_cast<float>(kEffectAtlasSide);
    const float vShift = static_cast<float>(kAtlasMenuPlace[1]) / static_cast<float>(kEffectAtlasSide);
    const MenuMeshTurn turn = menuMeshTurn(phase);
    points.resize(model.points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        MenuMeshPoint& point = points[i];
        // A refused point keeps whatever x and y it held before, so they mean something only while
        // `visible` is true.
        point.visible = projectPoint(turn, model.points[i].position, point.x, point.y);
    }

    const std::size_t pointCount = points.size();
    for (const MeshPart& part : model.parts) {
        const std::size_t triangles = part.indices.size() / 3;
        for (std::size_t t = 0; t < triangles; ++t) {
            const std::uint32_t* corners = &part.indices[3 * t];
            if (corners[0] >= pointCount || corners[1] >= pointCount || corners[2] >= pointCount)
                continue;
            if (!points[corners[0]].visible || !points[corners[1]].visible || !points[corners[2]].visible)
                continue;
            SpriteQuad& quad = out.emplace_back();
            for (std::size_t c = 0; c < 4; ++c) {
                const std::uint32_t index = corners[std::min<std::size_t>(c, 2)];
                quad.x[c] = points[index].x;
                quad.y[c] = points[index].y;
                quad.u[c] = model.points[index].u * scale + uShift;
                quad.v[c] = model.points[index].v * scale + vShift;
            }
            quad.colour = kWhite;
            quad.blend = static_cast<std::int32_t>(BlendMode::Add);
            // This push may move the list's storage, so `quad` must not be used after it.
            out.push_back(out.back());
        }
    }
}

} // namespace duskward
