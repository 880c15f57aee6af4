// Sampling animations into poses, blending poses, bone matrices, root motion and the animation
// clock. These run for every animated character in every frame: they write into the caller's
// vectors, which keep their size from frame to frame, and allocate nothing else.
#include "data/animation.h"

#include "data/model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(DUSKWARD_SCENE_SCALAR)
#include <emmintrin.h>
#define DUSKWARD_ANIMATION_SSE2 1
#endif

namespace duskward {

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The difference closest to zero that equals `angle` modulo a full turn, in [-pi, pi].
float shortestAngle(float angle)
{
    return std::remainder(angle, kTwoPi);
}

// The clock of a channel group or blend group: the animation's time when the group has no length
// of its own, else that time wrapped (looping) or held at the group's end.
float groupTime(std::uint32_t length, std::uint32_t flags, float time)
{
    if (length == 0)
        return time;
    const auto end = static_cast<float>(length);
    return (flags & kAnimationFlagLoop) != 0 ? std::fmod(time, end) : std::min(end, time);
}

// Whether a channel's bone is one that sampling may pose (never the root).
bool posableBone(std::int32_t bone, std::size_t boneCount)
{
    return bone > 0 && static_cast<std::size_t>(bone) < boneCount;
}

// The channels of `list` sampled at `time` into their bones' entries of `pose`. Indices are
// checked against the channels here too: a model's animations may be handed to another model.
void sampleChannels(const Model& model, std::span<const std::uint32_t> list, float time, Pose& pose)
{
    for (const std::uint32_t index : list) {
        if (index >= model.channels.size())
            continue;
        const AnimationChannel& channel = model.channels[index];
        if (!posableBone(channel.bone, pose.translations.size()))
            continue;
        const auto b = static_cast<std::size_t>(channel.bone);
        sampleKeyTrack(channel.translationKeys, time, false, pose.translations[b]);
        sampleKeyTrack(channel.rotationKeys, time, true, pose.rotations[b]);
        sampleKeyTrack(channel.scaleKeys, time, false, pose.scales[b]);
    }
}

void addWeighted(std::array<float, 3>& sum, const std::array<float, 3>& value, float weight)
{
    for (std::size_t k = 0; k < 3; ++k)
        sum[k] += weight * value[k];
}

// For each position i of the first entry's channels, the bone of that channel gets the weighted
// sums of the i-th channels of all entries. A channel without translation keys gives the bone's
// rest translation, without rotation keys nothing, without scale keys (1, 1, 1). Angles are
// summed as numbers.
void sampleBlendGroup(const Model& model, const BlendGroup& group, float time, const AnimationWeights& weights,
                      Pose& pose)
{
    if (group.entries.empty())
        return;
    const std::size_t channelCount = group.entries.front().channelList.size();
    for (std::size_t i = 0; i < channelCount; ++i) {
        const std::uint32_t first = group.entries.front().channelList[i];
        if (first >= model.channels.size() || !posableBone(model.channels[first].bone, pose.translations.size()))
            continue;
        const auto b = static_cast<std::size_t>(model.channels[first].bone);
        const std::array<float, 3> rest = model.bones[b].translation;
        std::array<float, 3> translation{}, rotation{}, scale{};
        for (const BlendEntry& entry : group.entries) {
            if (i >= entry.channelList.size() || entry.channelList[i] >= model.channels.size())
                continue;
            const float weight = entry.weightIndex < kAnimationWeightCount ? weights[entry.weightIndex] : 0.0f;
            const AnimationChannel& channel = model.channels[entry.channelList[i]];
            std::array<float, 3> value = rest;
            sampleKeyTrack(channel.translationKeys, time, false, value);
            addWeighted(translation, value, weight);
            if (sampleKeyTrack(channel.rotationKeys, time, true, value))
                addWeighted(rotation, value, weight);
            value = {1.0f, 1.0f, 1.0f};
            sampleKeyTrack(channel.scaleKeys, time, false, value);
            addWeighted(scale, value, weight);
        }
        pose.translations[b] = translation;
        pose.rotations[b] = rotation;
        pose.scales[b] = scale;
    }
}

} // namespace

bool sampleKeyTrack(std::span<const AnimationKey> keys, float t, bool angles, std::array<float, 3>& out)
{
    if (keys.empty())
        return false;
    std::size_t later = 0;
    while (later < keys.size() && !(keys[later].time > t)) {
        if (angles && keys[later].time == t) {
            out = keys[later].value;
            return true;
        }
        ++later;
    }
    if (later == keys.size()) {
        out = keys.back().value;
        return true;
    }
    if (later == 0) {
        out = keys.front().value;
        return true;
    }
    const AnimationKey& a = keys[later - 1];
    const AnimationKey& b = keys[later];
    const float f = (t - a.time) / (b.time - a.time);
    for (std::size_t k = 0; k < 3; ++k) {
        const float difference = b.value[k] - a.value[k];
        out[k] = a.value[k] + (angles ? shortestAngle(difference) : difference) * f;
    }
    return true;
}

void Pose::blend(const Pose& other, float weight, Pose& out) const
{
    const std::size_t n = std::min({translations.size(), rotations.size(), scales.size(), other.translations.size(),
                                    other.rotations.size(), other.scales.size()});
    // Each entry is read before it is written, so `out` may be this pose or the other.
    out.translations.resize(n);
    out.rotations.resize(n);
    out.scales.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            const float t = translations[i][k], tOther = other.translations[i][k];
            const float r = rotations[i][k], rOther = other.rotations[i][k];
            const float s = scales[i][k], sOther = other.scales[i][k];
            out.translations[i][k] = t + (tOther - t) * weight;
            out.rotations[i][k] = shortestAngle(r + shortestAngle(rOther - r) * weight);
            out.scales[i][k] = s + (sOther - s) * weight;
        }
    }
}

AdvanceResult Animation::advanceTime(float& time, float step) const
{
    const auto end = static_cast<float>(length);
    const bool loops = (flags & kAnimationFlagLoop) != 0 && end > 0.0f;
    if ((flags & kAnimationFlagBackwards) != 0) {
        time -= step;
        if (time > 0.0f)
            return AdvanceResult::Running;
        if (loops) {
            time = std::fmod(time, end) + end;
            return AdvanceResult::Wrapped;
        }
        time = 0.0f;
        return AdvanceResult::Ended;
    }
    time += step;
    if (time < end)
        return AdvanceResult::Running;
    if (loops) {
        time = std::fmod(time, end);
        return AdvanceResult::Wrapped;
    }
    time = end;
    return AdvanceResult::Ended;
}

std::int32_t Model::animationIndex(std::int32_t number) const
{
    if (number < 0)
        return -1;
    const auto row = static_cast<std::size_t>(number / 10);
    if (row >= animationTable.size())
        return -1;
    const std::int32_t index = animationTable[row][static_cast<std::size_t>(number % 10)];
    if (index < 0 || static_cast<std::size_t>(index) >= animations.size())
        return -1;
    return index;
}

void Model::samplePose(std::int32_t index, float time, const AnimationWeights& weights, Pose& pose,
                       float secondTime) const
{
    const std::size_t boneCount = bones.size();
    pose.translations.resize(boneCount);
    pose.rotations.resize(boneCount);
    pose.scales.resize(boneCount);
    for (std::size_t b = 0; b < boneCount; ++b) {
        pose.translations[b] = bones[b].translation;
        pose.rotations[b] = {0.0f, 0.0f, 0.0f};
        pose.scales[b] = {1.0f, 1.0f, 1.0f};
    }
    if (index < 0 || static_cast<std::size_t>(index) >= animations.size())
        return;
    const Animation& animation = animations[static_cast<std::size_t>(index)];
    sampleChannels(*this, animation.channelList, time, pose);
    for (const ChannelGroup& group : animation.channelGroups)
        sampleChannels(*this, group.channelList, groupTime(group.length, group.flags, time), pose);
    for (const BlendGroup& group : animation.blendGroups)
        sampleBlendGroup(*this, group, groupTime(group.length, group.flags, time), weights, pose);
    for (const ChannelGroup& group : animation.weightedGroups) {
        const bool on = group.weightIndex < kAnimationWeightCount && weights[group.weightIndex] != 0.0f;
        const float groupClock = on ? std::min(static_cast<float>(group.length), secondTime) : 0.0f;
        sampleChannels(*this, group.channelList, groupClock, pose);
    }
}

namespace {

#if defined(DUSKWARD_ANIMATION_SSE2)

// The bone matrices with SSE2 (every 64-bit x86), worked in registers: the local matrix is built
// as its four columns (rows 0 to 3 in the lanes), each turn working on two whole columns, and a
// product's row r is summed from zero over the parent's rows, each times the local matrix's
// element in row r of that column. Every element takes the same operations in the same order as
// localMatrix and multiply (the way without SSE2, below), so the matrices are the same to the bit.
template <int lane>
__m128 splat(__m128 a)
{
    return _mm_shuffle_ps(a, a, _MM_SHUFFLE(lane, lane, lane, lane));
}

// The columns (u, v) of rows 0 to 2 become (c u - s v, s u + c v); row 3 is put right afterwards.
void turnColumns(__m128& u, __m128& v, float cosine, float sine)
{
    const __m128 c = _mm_set1_ps(cosine);
    const __m128 s = _mm_set1_ps(sine);
    const __m128 x = u;
    u = _mm_sub_ps(_mm_mul_ps(c, x), _mm_mul_ps(s, v));
    v = _mm_add_ps(_mm_mul_ps(s, x), _mm_mul_ps(c, v));
}

struct Columns {
    __m128 c[4];
};

Columns localColumns(const std::array<float, 3>& translation, const std::array<float, 3>& angles,
                     const std::array<float, 3>& scale)
{
    // The sines and cosines first: no vector register then lives across the calls.
    const float cz = std::cos(angles[2]), sz = std::sin(angles[2]);
    const float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
    const float cx = std::cos(angles[0]), sx = std::sin(angles[0]);
    Columns m{{_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(0, 0, 1, 0), _mm_setr_ps(0, 0, 0, 1)}};
    turnColumns(m.c[0], m.c[1], cz, sz);
    turnColumns(m.c[2], m.c[0], cy, sy);
    turnColumns(m.c[1], m.c[2], cx, sx);
    // Rows 0 to 2 scaled; row 3 is the identity's 0 plus the translation, whatever the turns and
    // the scale did to the lane.
    const __m128 rows012 = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const auto finish = [rows012](__m128 column, float scale, float translation) {
        const __m128 scaled = _mm_and_ps(rows012, _mm_mul_ps(column, _mm_set1_ps(scale)));
        return _mm_or_ps(scaled, _mm_andnot_ps(rows012, _mm_set1_ps(0.0f + translation)));
    };
    m.c[0] = finish(m.c[0], scale[0], translation[0]);
    m.c[1] = finish(m.c[1], scale[1], translation[1]);
    m.c[2] = finish(m.c[2], scale[2], translation[2]);
    return m;
}

// Row r of the local matrix times the parent's rows.
template <int r>
__m128 productRow(const Columns& local, const __m128 parent[4])
{
    __m128 sum = _mm_setzero_ps();
    sum = _mm_add_ps(sum, _mm_mul_ps(splat<r>(local.c[0]), parent[0]));
    sum = _mm_add_ps(sum, _mm_mul_ps(splat<r>(local.c[1]), parent[1]));
    sum = _mm_add_ps(sum, _mm_mul_ps(splat<r>(local.c[2]), parent[2]));
    return _mm_add_ps(sum, _mm_mul_ps(splat<r>(local.c[3]), parent[3]));
}

void computeMatrices(const Model& model, const Pose& pose, std::size_t n, Matrix4* out)
{
    for (std::size_t j = 0; j < n; ++j) {
        Columns local = localColumns(pose.translations[j], pose.rotations[j], pose.scales[j]);
        float* to = out[j].data();
        const std::int32_t parent = model.bones[j].parent;
        if (parent >= 0 && static_cast<std::size_t>(parent) < j) {
            const float* from = out[static_cast<std::size_t>(parent)].data();
            const __m128 rows[4] = {_mm_loadu_ps(from), _mm_loadu_ps(from + 4), _mm_loadu_ps(from + 8),
                                    _mm_loadu_ps(from + 12)};
            _mm_storeu_ps(to, productRow<0>(local, rows));
            _mm_storeu_ps(to + 4, productRow<1>(local, rows));
            _mm_storeu_ps(to + 8, productRow<2>(local, rows));
            _mm_storeu_ps(to + 12, productRow<3>(local, rows));
            continue;
        }
        _MM_TRANSPOSE4_PS(local.c[0], local.c[1], local.c[2], local.c[3]);
        _mm_storeu_ps(to, local.c[0]);
        _mm_storeu_ps(to + 4, local.c[1]);
        _mm_storeu_ps(to + 8, local.c[2]);
        _mm_storeu_ps(to + 12, local.c[3]);
    }
}

#else

Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    // Each element summed from 0 over k in order, a whole row of four at a time (which the
    // compiler can keep in one vector register).
    Matrix4 c{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t col = 0; col < 4; ++col)
                c[4 * r + col] += a[4 * r + k] * b[4 * k + col];
    return c;
}

// Turns the columns `u` and `v` of rows 0 to 2 by the angle: each row's (u, v) becomes
// (c u - s v, s u + c v).
template <std::size_t u, std::size_t v>
void turnColumns(Matrix4& m, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (std::size_t r = 0; r < 3; ++r) {
        const float x = m[4 * r + u];
        const float y = m[4 * r + v];
        m[4 * r + u] = c * x - s * y;
        m[4 * r + v] = s * x + c * y;
    }
}

// The bone's own matrix: rotation about z, then y, then x, then the scale of each column, then
// the translation in row 3.
Matrix4 localMatrix(const std::array<float, 3>& translation, const std::array<float, 3>& angles,
                    const std::array<float, 3>& scale)
{
    Matrix4 m = kIdentityMatrix;
    turnColumns<0, 1>(m, angles[2]);
    // About y the turn goes from z toward x: (x, z) becomes (c x + s z, c z - s x).
    turnColumns<2, 0>(m, angles[1]);
    turnColumns<1, 2>(m, angles[0]);
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t col = 0; col < 3; ++col)
            m[4 * r + col] *= scale[col];
    }
    for (std::size_t col = 0; col < 3; ++col)
        m[12 + col] += translation[col];
    return m;
}

void computeMatrices(const Model& model, const Pose& pose, std::size_t n, Matrix4* out)
{
    for (std::size_t j = 0; j < n; ++j) {
        const Matrix4 local = localMatrix(pose.translations[j], pose.rotations[j], pose.scales[j]);
        const std::int32_t parent = model.bones[j].parent;
        out[j] = parent >= 0 && static_cast<std::size_t>(parent) < j
                     ? multiply(local, out[static_cast<std::size_t>(parent)])
                     : local;
    }
}

#endif

} // namespace

void Model::computeBoneMatrices(const Pose& pose, std::vector<Matrix4>& out) const
{
    const std::size_t n =
        std::min({bones.size(), pose.translations.size(), pose.rotations.size(), pose.scales.size()});
    out.resize(n);
    computeMatrices(*this, pose, n, out.data());
}

void Model::poseMatrices(std::int32_t index, float time, std::vector<Matrix4>& out) const
{
    static constexpr AnimationWeights kWeights{0.25f, 0.25f, 0.25f, 0.25f};
    thread_local Pose scratch;
    samplePose(index, time, kWeights, scratch, 0.0f);
    computeBoneMatrices(scratch, out);
}

bool Model::rootMotion(std::int32_t index, float t, std::array<float, 3>& translation,
                       std::array<float, 3>& rotation) const
{
    translation = {0.0f, 0.0f, 0.0f};
    rotation = {0.0f, 0.0f, 0.0f};
    if (index < 0 || static_cast<std::size_t>(index) >= animations.size())
        return false;
    const auto& list = animations[static_cast<std::size_t>(index)].channelList;
    if (list.empty() || list.front() >= channels.size() || channels[list.front()].bone != 0)
        return false;
    const AnimationChannel& root = channels[list.front()];
    sampleKeyTrack(root.translationKeys, t, false, translation);
    sampleKeyTrack(root.rotationKeys, t, true, rotation);
    return true;
}

const AnimationTransition* Model::findTransition(std::int32_t index, std::int32_t target) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= animations.size())
        return nullptr;
    for (const AnimationTransition& transition : animations[static_cast<std::size_t>(index)].transitions) {
        if (transition.target >= 0 && transition.target == target)
            return &transition;
    }
    return nullptr;
}

} // namespace duskward
