#pragma once
// Lip sync: the mouths of the game's head models, found in their meshes, and the opening of a
// mouth that follows the loudness of a voice line.
//
// The game's heads have no mouth bones. A head is recognised by a built-in table of 11 mouth
// templates: each holds up to 12 lip points (relative to the pivot of the bone that carries the
// head), a box of the head whose points may follow the jaw, the hinge about which the jaw turns,
// and how the lips taper off at the corners. From the first template that matches a bone of the
// model, `buildMouthRig` makes the model's `MouthRig`:
// - the jaw: points found by a flood fill from below the lips through the triangles, each with
//   the share of the jaw's turn it follows (`JawPoint`; the upper lip may turn a little the other
//   way, and the corners slide sideways);
// - the lip copies: three extra points per lip point, appended after the model's own points when
//   the mouth opens: the first carries the lower lip, which is cut loose from the upper one, the
//   other two (upper and lower edge) the mouth's interior in a dim texel of the head's texture;
// - a copy of the model's parts and shadow mesh in which the lower lip's triangles name the first
//   copies, with one more part holding the interior: two triangles per edge of the lower lip's
//   open border.
// A voice clip becomes a `MouthCurve` once: its loudness every sixtieth of a second, measured
// against the clip's 90th percentile and smoothed with a quick attack and a slower release. Each
// frame the curve's value at the voice's playback time opens the speaker's posed jaw
// (`applyJawOpening`); the world then draws the rig's model copy in place of the model.
//
// Everything here is plain data and functions over a `Model`; the `Viewer` keeps the rigs by
// model and the curves by sound (world/lip_sync.cpp). Head models come from game data: the
// template match passes over bones of more than kMouthMaxRangePoints points and points that are
// not finite, every index is checked, and a rig never names a point past the model's points plus
// its copies.
#include "data/model.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

// One mouth template (228 bytes, as the table was laid out); values in the model's units,
// relative to the head bone's pivot. x runs across the face; the jaw turns about the x axis.
struct MouthTemplate {
    std::int32_t voiceLetter = 'M'; // 'M' or 'F'
    float voicePitch = 0.0f;        // typical pitch of the speaker's voice in Hz; 0 not given
    float lipTaper = 1.0f;          // x distance over which the lips' share falls off at the corners
    std::array<float, 3> hingeOffset{};
    std::array<float, 3> boxMin{}; // the region whose points may follow the jaw
    std::array<float, 3> boxMax{};
    std::array<std::array<float, 3>, 12> lipPoints{}; // the first lipPointCount are used
    std::int32_t lipPointCount = 0;
    // x distances of a smooth side fall-off, used when sideOuter > sideInner; else the fall-off
    // is linear across the box.
    float sideInner = 0.0f;
    float sideOuter = 0.0f;
    float upperLipWeight = 0.0f; // how much the upper lip turns the other way
    float cornerShift = 0.0f;    // sideways move of the mouth's corners at full opening
    float maxAngle = 0.0f;       // radians at full opening; 0 means kMouthDefaultMaxAngle
    std::array<std::int32_t, 3> interiorColour{}; // all 0: the dimmest texels
};
static_assert(sizeof(MouthTemplate) == 228);

inline constexpr std::size_t kMouthTemplateCount = 11;
inline constexpr float kMouthDefaultMaxAngle = 0.13f;
// A bone carries a head only with at least this many points.
inline constexpr std::uint32_t kMouthMinRangePoints = 50;
// Bones with more points are passed over: no head comes near it, and the match costs templates
// x bones x lip points x points distance tests.
inline constexpr std::uint32_t kMouthMaxRangePoints = 65536;
// A point is at a lip point within this distance (squared: 0.0625).
inline constexpr float kMouthLipDistance = 0.25f;

// The table, in the order in which the templates are tried.
std::span<const MouthTemplate, kMouthTemplateCount> mouthTemplates();

// A point that follows the jaw: the share of the turn (negative: the other way) and of the
// corners' sideways move.
struct JawPoint {
    std::uint32_t point = 0;
    float angleWeight = 0.0f;
    float shiftWeight = 0.0f;

    bool operator==(const JawPoint&) const = default;
};

// A copy of a lip point appended while the mouth is open; `interior` copies take the interior's
// texel.
struct LipCopy {
    std::uint32_t point = 0;
    float angleWeight = 0.0f;
    float shiftWeight = 0.0f;
    std::uint8_t interior = 0;

    bool operator==(const LipCopy&) const = default;
};

struct MouthRig {
    std::int32_t headBone = -1; // -1: no template matched
    std::int32_t voiceLetter = 0;
    float voicePitch = 0.0f;
    std::array<float, 3> hinge{}; // model space
    float maxAngle = 0.0f;
    std::vector<JawPoint> jawPoints;
    std::vector<LipCopy> lipCopies; // copy i is point (model's point count + i)
    float interiorU = 0.0f;
    float interiorV = 0.0f;
    // The parts (lower lip re-linked, plus the interior part) and the shadow mesh (vertex
    // ranges, vertices, faces and their neighbours) of the model; no points, bones, animations
    // or textures: the speaker's own are used with it.
    Model model;
};

// The rig of a model: the first template, and for it the first bone, that matches. An empty rig
// (headBone -1) when none does; a matched rig without parts when the model has no lip point
// left after the match.
MouthRig buildMouthRig(const Model& model);

// The texel of a square picture whose 3 x 3 neighbourhood is dimmest (`colour` all 0) or
// nearest to `colour` at its farthest, as texture coordinates of its centre; (0, 0) for a
// picture that is not square or has a side under 3. The first texel found, rows from the top,
// wins a tie.
std::array<float, 2> findInteriorTexel(const RgbaImage& picture, const std::array<std::int32_t, 3>& colour);

// The opening of the mouth over a voice clip, one value 0..1 every `step` seconds.
struct MouthCurve {
    float step = 0.0f;
    std::vector<float> values;

    // The opening at `seconds` into the clip: the mouth leads the sound by 40 ms, the values are
    // interpolated and the mouth is closed past the end (the last value at the last step), before
    // the start and for an empty curve.
    float sampleAt(float seconds) const;
};

// The curve of a clip's loudness values (one every `step` seconds). Empty for no value or a step
// that is not above 0; values that are not finite count as silence.
MouthCurve buildMouthCurve(std::span<const float> loudness, float step);

// Opens the posed jaw of `model` by `opening` (0..1): each jaw point of the rig in `points` is
// placed again, turned about the hinge, and the lip copies are appended after the model's
// points. True when the copies were appended, the rig's model may then be drawn with `points`.
// Refused, with `points` as they were, when the rig's head bone has no matrix or no bone in the
// model, `points` does not hold exactly the model's points or a copy names no point of it.
bool applyJawOpening(const Model& model, const MouthRig& rig, std::span<const Matrix4> boneMatrices, float opening,
                     std::vector<ModelPoint>& points);

// Places rest point `point` of the model by the head bone's matrix `m` after turning it about the
// hinge's x axis by -maxAngle x `angleFactor` and moving it `shift` along x; the normal is turned
// the same way. `out`'s u and v stay. Nothing happens for a point or head bone outside the model.
void rotateJawVertex(const Model& model, const MouthRig& rig, const Matrix4& m, std::uint32_t point,
                     float angleFactor, float shift, ModelPoint& out);

} // namespace duskward
