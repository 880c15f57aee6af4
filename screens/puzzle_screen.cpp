/*
 * Turns a puzzle screen's placed models into one lit vertex list in the first camera's view space,
 * with parts whose indices point into that list. The build takes the camera, the first light and
 * each model's texture base once, then walks the placements in order, appending every model's
 * points before its parts so that indices can be shifted by where those points begin. The output
 * object is meant to be passed in again: its counts, not its vector sizes, say how many parts are
 * current. Resetting a screen empties its data and gives its model list a new number.
 */
#include "screens/puzzle_screen.h"

#include "data/rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;

// Light falling on a point closer than this to the light is measured at this distance.
constexpr float kNearestLightDistance = 0.001f;

Vec3 minus(const Vec3& p, const Vec3& q)
{
    return {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
}

// M^T v: coordinate j is the sum over i of v_i M[i][j].
Vec3 intoView(const Matrix3& m, const Vec3& v)
{
    // Multiplying by the transpose undoes a rotation, so the camera's own rotation matrix serves
    // here without being inverted.
    return {v[0] * m[0] + v[1] * m[3] + v[2] * m[6], v[0] * m[1] + v[1] * m[4] + v[2] * m[7],
            v[0] * m[2] + v[1] * m[5] + v[2] * m[8]};
}

// R v, R row-major.
Vec3 turn(const Matrix3& r, const Vec3& v)
{
    return {r[0] * v[0] + r[1] * v[1] + r[2] * v[2], r[3] * v[0] + r[4] * v[1] + r[5] * v[2],
            r[6] * v[0] + r[7] * v[1] + r[8] * v[2]};
}

// A placement's turn Rx(a) Ry(b) Rz(c) from its angles in degrees. (The world's placements turn
// the other way round, Rz Ry Rx: data/rotation.h.)
Matrix3 placementRotation(const std::array<float, 3>& degrees)
{
    // The turn about z reaches a point first. With angles (0, 0, 90), cc is 0 and sc is 1, so the
    // point (1, 0, 0) goes to (0, 1, 0).
    const float a = degrees[0] * kPuzzleRadiansPerDegree;
    const float b = degrees[1] * kPuzzleRadiansPerDegree;
    const float c = degrees[2] * kPuzzleRadiansPerDegree;
    const float ca = std::cos(a);
    const float sa = std::sin(a);
    const float cb = std::cos(b);
    const float sb = std::sin(b);
    const float cc = std::cos(c);
    const float sc = std::sin(c);
    return {cb * cc,                -cb * sc,               sb,       //
            ca * sc + sa * sb * cc, ca * cc - sa * sb * sc, -sa * cb, //
            sa * sc - ca * sb * cc, sa * cc + ca * sb * sc, ca * cb};
}

Matrix3 cameraRotation(const PuzzleCamera& camera)
{
    return rotationFromAngles(camera.angles[0] * kPuzzleRadiansPerDegree,
                              camera.angles[1] * kPuzzleRadiansPerDegree,
                              camera.angles[2] * kPuzzleRadiansPerDegree);
}

std::uint64_t indexCountOf(const Model& model)
{
    // Summed in 64 bits so that many large parts cannot wrap the total before it is compared with
    // the limit.
    std::uint64_t count = 0;
    for (const MeshPart& part : model.parts)
        count += part.indices.size();
    return count;
}

void clearGeometry(PuzzleModelGeometry& out)
{
    // The parts vector is left alone: only its count returns to zero, which keeps each part's
    // index storage for the next build.
    out.vertices.clear();
    out.partCount = 0;
    out.indexCount = 0;
}

// The next part of the frame, reusing a kept part's room.
ModelPart& appendPart(PuzzleModelGeometry& out)
{
    // A reused part still holds its values from an earlier build, so the caller must set its
    // fields again. The reference lasts until the next append, which may move the vector.
    if (out.partCount == out.parts.size())
        out.parts.emplace_back();
    return out.parts[out.partCount++];
}

std::int32_t partTexture(const MeshPart& part, const Model& model, std::uint64_t textureBase)
{
    // The index is checked against its own model's textures, since one past them would land on the
    // next model's. A base of 3 and a part texture of 1 give 4; -1 stands for no usable texture.
    if (part.texture < 0 || static_cast<std::uint64_t>(part.texture) >= model.textures.size())
        return -1;
    const std::uint64_t texture = textureBase + static_cast<std::uint64_t>(part.texture);
    return texture <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
               ? static_cast<std::int32_t>(texture)
               : -1;
}

} // namespace

void PuzzleScreen::reset(std::string newName)
{
    name = std::move(newName);
    screenFile = ScreenFile{};
    script.clear();
    models.clear();
    // The number changes on each reset, and a wrap past the largest value skips 0, so no reset
    // leaves the list numbered 0.
    ++modelListNumber;
    if (modelListNumber == 0)
        modelListNumber = 1;
}

float puzzleFocalLength(std::uint32_t lens)
{
    // A lens with its top bit set turns negative here and is then raised to 1, as 0 is, so the
    // result never falls below 8/3. A lens of 24 gives 64.
    const std::int32_t signedLens = static_cast<std::int32_t>(lens);
    return 8.0f * static_cast<float>(std::max(1, signedLens)) / 3.0f;
}

bool buildPuzzleModelGeometry(const PuzzleScript& host, std::span<const Model> models, PuzzleModelGeometry& out)
{
    clearGeometry(out);
    if (host.placements.empty() || models.empty() || host.cameras.empty()) {
        out.focalLength = 0.0f;
        return false;
    }
    const PuzzleCamera& camera = host.cameras.front();
    out.focalLength = puzzleFocalLength(camera.lens);
    const Matrix3 view = cameraRotation(camera);

    // With no light in the script, these values stand: a white light at the view's origin, which
    // is the camera's place.
    Vec3 lightPlace{};
    Vec3 lightColour{1.0f, 1.0f, 1.0f};
    if (!host.lights.empty()) {
        const PuzzleLight& light = host.lights.front();
        lightPlace = intoView(view, minus(light.position, camera.position));
        lightColour = {static_cast<float>(light.colour & 0xFFu) / 255.0f,
                       static_cast<float>(light.colour >> 8 & 0xFFu) / 255.0f,
                       static_cast<float>(light.colour >> 16 & 0xFFu) / 255.0f};
    }

    // Running totals over all models, placed or not: models with 3, 0 and 2 textures get the bases
    // 0, 3 and 3.
    out.textureBases.clear();
    std::uint64_t textureCount = 0;
    for (const Model& model : models) {
        out.textureBases.push_back(textureCount);
        textureCount += model.textures.size();
    }

    for (const PuzzleModelPlacement& placement : host.placements) {
        // A placement with a bad model index is passed over, but one that would exceed a limit
        // ends the loop, dropping later placements even if they are smaller. Checking before
        // anything is appended keeps models whole and the subtractions from going below zero.
        if (placement.model < 0 || static_cast<std::size_t>(placement.model) >= models.size())
            continue;
        const auto modelIndex = static_cast<std::size_t>(placement.model);
        const Model& model = models[modelIndex];
        if (model.points.size() > kPuzzleModelVertexLimit - out.vertices.size() ||
            indexCountOf(model) > kPuzzleModelIndexLimit - out.indexCount)
            break;

        // Must be read before this model's points are appended. If 100 vertices are already there,
        // the model's index 5 becomes 105.
        const auto vertexBase = static_cast<std::uint32_t>(out.vertices.size());
        const Matrix3 turnBy = placementRotation(placement.angles);
        const Vec3 offset = minus(placement.position, camera.position);
        for (const ModelPoint& point : model.points) {
            const Vec3 turned = turn(turnBy, point.position);
            const Vec3 place = intoView(view, {turned[0] + offset[0], turned[1] + offset[1], turned[2] + offset[2]});
            // Normals are turned like the points but not shifted, being directions.
            const Vec3 normal = intoView(view, turn(turnBy, point.normal));
            const Vec3 toLight = minus(lightPlace, place);
            const float distance =
                std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
            const float facing = toLight[0] * normal[0] + toLight[1] * normal[1] + toLight[2] * normal[2];
            // Dividing by the distance leaves the cosine of the angle for a unit normal, so light
            // does not fade with distance. A light 2 units straight ahead of the surface gives 2 /
            // 2 = 1, one behind it gives 0, and the minimum distance avoids 0 / 0 when the light
            // sits on the point.
            const float brightness = std::max(0.0f, facing / std::max(kNearestLightDistance, distance));
            out.vertices.push_back({place[0], place[1], place[2], normal[0], normal[1], normal[2], point.u, point.v,
                                    brightness * lightColour[0], brightness * lightColour[1],
                                    brightness * lightColour[2]});
        }
        for (const MeshPart& part : model.parts) {
            ModelPart& drawn = appendPart(out);
            drawn.texture = partTexture(part, model, out.textureBases[modelIndex]);
            drawn.indices.resize(part.indices.size());
            std::transform(part.indices.begin(), part.indices.end(), drawn.indices.begin(),
                           [vertexBase](std::uint32_t index) { return index + vertexBase; });
            drawn.additive = 0;
            drawn.fixedColour = 0;
            drawn.blend = -1;
            drawn.glass = 0;
            out.indexCount += part.indices.size();
        }
    }
    // True even when every placement was skipped, so the vertex list may still be empty.
    return true;
}

} // namespace duskward
