// The model reader against damaged files: every prefix of a well-formed model file and copies with
// single words overwritten by hostile values must be refused or read into models that keep the
// reader's promises (every index in range, every texture square), the same on a second read; and
// whatever the reader leaves, even a partly read model, must be safe to sample, pose and place.
// Run under the sanitizers, this also shows that no read leaves the file's bytes.
#include "data/model.h"

#include "data/chunk.h"
#include "kit/corruption.h"
#include "kit/model_writer.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace duskward {
namespace {

// Equality that takes floats bit for bit, so that two reads of NaN words compare equal.
template <typename T>
bool sameBits(const T& a, const T& b)
    requires std::is_trivially_copyable_v<T>
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Declared ahead of their bodies because the channel and animation comparisons below already use
// the vector form, and the body of the vector form has to see the Model form to compare lists of
// models.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b);
bool sameBits(const Model& a, const Model& b);

bool sameBits(const MeshPart& a, const MeshPart& b)
{
    // The index list lives outside the struct, so its bytes cannot be compared directly; the
    // members are whole numbers, for which plain equality is exact.
    return a.texture == b.texture && a.flags == b.flags && a.indices == b.indices;
}

bool sameBits(const SharedImage& a, const SharedImage& b)
{
    // Two reads decode their pictures separately, so the comparison is left to the image's own
    // equality instead of the bytes of its handle.
    return a == b;
}

bool sameBits(const AnimationChannel& a, const AnimationChannel& b)
{
    return a.bone == b.bone && sameBits(a.translationKeys, b.translationKeys) &&
           sameBits(a.rotationKeys, b.rotationKeys) && sameBits(a.scaleKeys, b.scaleKeys);
}

bool sameBits(const AnimationTransition& a, const AnimationTransition& b)
{
    // Only the blend speed is a float that could be NaN, so it alone goes through the bitwise
    // comparison.
    return a.target == b.target && sameBits(a.blendSpeed, b.blendSpeed) && a.blendDuration == b.blendDuration &&
           a.ranges == b.ranges;
}

bool sameBits(const Animation& a, const Animation& b)
{
    return a.length == b.length && a.flags == b.flags && sameBits(a.moveSpeed, b.moveSpeed) && a.rate == b.rate &&
           a.channelList == b.channelList && a.channelGroups == b.channelGroups &&
           a.weightedGroups == b.weightedGroups && a.blendGroups == b.blendGroups &&
           sameBits(a.transitions, b.transitions) && a.events == b.events;
}

template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    // Equal sizes are settled first, which keeps a[i] and b[i] both in range. Two empty lists are
    // equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Overload resolution picks the comparison by element type: raw bytes for plain structs,
        // the member-wise forms above for those that own lists.
        if (!sameBits(a[i], b[i]))
            return false;
    }
    return true;
}

bool sameBits(const Model& a, const Model& b)
{
    // Faces, neighbours and the animation table hold whole numbers and use ==; the other tables
    // can hold floats taken straight from damaged words.
    return sameBits(a.bones, b.bones) && sameBits(a.vertexRanges, b.vertexRanges) &&
           sameBits(a.vertices, b.vertices) && a.faces == b.faces && a.faceNeighbours == b.faceNeighbours &&
           sameBits(a.points, b.points) && sameBits(a.parts, b.parts) && sameBits(a.textures, b.textures) &&
           sameBits(a.channels, b.channels) && sameBits(a.animations, b.animations) &&
           a.animationTable == b.animationTable;
}

bool listInRange(const std::vector<std::uint32_t>& list, std::size_t count)
{
    // An empty list passes whatever the count, even a count of 0.
    for (const auto index : list) {
        if (index >= count)
            return false;
    }
    return true;
}

// The first promise that a model read with success breaks, or an empty text.
std::string brokenPromise(const Model& m)
{
    if (m.bones.size() > kModelMaxBones || m.parts.size() > kModelMaxParts || m.textures.size() > kModelMaxTextures)
        return "a count over its limit";
    for (const MeshPart& part : m.parts) {
        // Indices come in threes, one triple for each triangle, so a remainder would leave a
        // triangle unfinished.
        if (part.indices.size() % 3 != 0 || !listInRange(part.indices, m.points.size()))
            return "a triangle index past the points";
    }
    for (const SharedImage& shared : m.textures) {
        const RgbaImage& texture = *shared;
        // Sides run from 2 to 1024, and one pixel entry is expected for each texel. The width is
        // widened before multiplying so that the product is taken in std::size_t.
        if (texture.width != texture.height || texture.width < 2 || texture.width > 1024 ||
            texture.pixels.size() != static_cast<std::size_t>(texture.width) * texture.height)
            return "a texture that is not square";
    }
    // Each face needs its own neighbour triple, because the loop below indexes both lists with f.
    // The vertex limit moves with the number of points.
    if (m.vertexRanges.size() > kShadowMaxBones || m.faces.size() > kShadowMaxFaces ||
        m.faceNeighbours.size() != m.faces.size() || m.vertices.size() > m.points.size() + kShadowExtraVertices)
        return "a shadow count over its limit";
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        for (std::size_t e = 0; e < 3; ++e) {
            // The sign is tested before the cast; a negative index turned into std::size_t would
            // be huge and hide which check it failed.
            if (m.faces[f][e] < 0 || static_cast<std::size_t>(m.faces[f][e]) >= m.vertices.size())
                return "a face vertex out of range";
            // -1 is allowed and marks an edge with no neighbour. The face count is cast to signed,
            // since an unsigned comparison would turn that -1 into the largest value.
            if (m.faceNeighbours[f][e] < -1 || m.faceNeighbours[f][e] >= static_cast<std::int32_t>(m.faces.size()))
                return "a neighbour out of range";
        }
    }
    for (const Animation& a : m.animations) {
        if (!listInRange(a.channelList, m.channels.size()))
            return "a channel index out of range";
        for (const auto& groups : {a.channelGroups, a.weightedGroups}) {
            for (const ChannelGroup& g : groups) {
                if (!listInRange(g.channelList, m.channels.size()))
                    return "a group channel index out of range";
            }
        }
        for (const BlendGroup& g : a.blendGroups) {
            for (const BlendEntry& e : g.entries) {
                // Besides valid channels and a valid weight, every entry of a blend group must
                // list as many channels as the first. front() is valid here because the loop is
                // already inside a non-empty list.
                if (!listInRange(e.channelList, m.channels.size()) || e.weightIndex >= kAnimationWeightCount ||
                    e.channelList.size() != g.entries.front().channelList.size())
                    return "a bad blend entry";
            }
        }
        for (const AnimationTransition& t : a.transitions) {
            // -1 stands for a transition without a target and is accepted.
            if (t.target < -1 || t.target >= static_cast<std::int32_t>(m.animations.size()))
                return "a bad transition target";
        }
    }
    return {};
}

// Everything the world and the renderer do with a model each frame, on whatever was read.
void exerciseModel(const Model& m)
{
    // The buffers are reused through all the calls, so each call starts from whatever size the one
    // before left behind.
    Pose pose, other, blended;
    std::vector<Matrix4> matrices;
    std::vector<ModelPoint> points;
    std::vector<float> vertices;
    AnimationWeights weights;
    weights.fill(1.0f);
    const auto count = static_cast<std::int32_t>(m.animations.size());
    // Runs one past either end: -1 and count are both indices without an animation, and the calls
    // that take an index must cope with them.
    for (std::int32_t index = -1; index <= count; ++index) {
        // Before the start, at the start, within the keys and far past any length.
        for (const float t : {-5.0f, 0.0f, 3.5f, 1e9f}) {
            m.samplePose(index, t, weights, pose, t);
            // Counts down while index counts up, so the blend pairs different animations, and
            // pairs count with -1 at the ends.
            m.samplePose(count - 1 - index, t, weights, other, 0);
            pose.blend(other, 0.5f, blended);
            m.computeBoneMatrices(blended, matrices);
            m.transformBonePoints(matrices, points);
            m.transformVertices(matrices, vertices);
            std::array<float, 3> translation, rotation;
            m.rootMotion(index, t, translation, rotation);
            float time = t;
            // advanceTime belongs to the animation itself, so unlike the calls on the model it
            // needs an index that exists.
            if (index >= 0 && index < count)
                m.animations[static_cast<std::size_t>(index)].advanceTime(time, 2.5f);
        }
        m.findTransition(index, 0);
        m.poseMatrices(index, 1.0f, matrices);
        // One matrix for each bone, even when the index names no animation.
        EXPECT_EQ(matrices.size(), m.bones.size());
    }
    // Each table row covers ten numbers, so this is the first number past the table; the loop
    // tries it and -1 as well.
    const auto numbers = static_cast<std::int32_t>(10 * m.animationTable.size());
    for (std::int32_t number = -1; number <= numbers; ++number) {
        const std::int32_t index = m.animationIndex(number);
        EXPECT_TRUE(index >= -1 && index < count);
    }
    m.findSideBone(true);
    // A model without bones gives no matrices, and front() needs one.
    if (!matrices.empty())
        m.transformPoints(matrices.front(), points);
}

void checkModelFile(std::span<const std::uint8_t> file, const std::string& what)
{
    SCOPED_TRACE(what);
    std::vector<Model> models;
    const bool ok = readModels(file, 0, models);
    EXPECT_LE(models.size(), kG3dbMaxObjects);
    for (const Model& m : models) {
        // The promises hold for a successful read only. The exercise below is run on any model
        // left in the list.
        if (ok) {
            EXPECT_EQ(brokenPromise(m), "");
        }
        exerciseModel(m);
    }
    // A new list, so that equal results cannot come from leftovers of the first read. A result
    // that depended on anything but the file's bytes would differ here.
    std::vector<Model> again;
    EXPECT_EQ(readModels(file, 0, again), ok);
    EXPECT_TRUE(sameBits(again, models)) << "a second read gives the same models";
}

std::vector<std::uint8_t> wellFormedFile()
{
    // The first object brings every kind of table, the second a chain of six bones with 2 points
    // each and 3 keys per list.
    return kit::modelFile({fullModelObject(), riggedModelObject(6, 2, 3)});
}

TEST(ModelCorruption, TheWellFormedFileReads)
{
    std::vector<Model> models;
    // If this file did not read, the corruption test below would meet nothing but refusals and
    // still pass.
    ASSERT_TRUE(readModels(wellFormedFile(), 0, models));
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(brokenPromise(models[0]), "");
    EXPECT_EQ(models[0].animations.size(), 2u);
    EXPECT_EQ(models[1].bones.size(), 6u);
    // One channel for every bone of the chain except the root.
    EXPECT_EQ(models[1].channels.size(), 5u);
}

TEST(ModelCorruption, EveryPrefixAndOverwrittenWord)
{
    const auto file = wellFormedFile();
    // The file size divided by 4 is the number of whole 32-bit words it holds.
    kit::forEachCorruption(file, file.size() / 4, checkModelFile);
}

} // namespace
} // namespace duskward
