// Sampling animations: key lists, poses with their groups, blending, bone matrices, root motion,
// the clock, the number table and transitions; and that the per-frame operations allocate nothing
// once their vectors have grown.
#include "data/animation.h"

#include "data/model.h"
#include "kit/allocation_count.h"
#include "kit/model_writer.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace duskward {
namespace {

using Vec3 = std::array<float, 3>;
constexpr float kPi = std::numbers::pi_v<float>;
// The first four weights are 0.25 and the rest are 0. These are the weights poseMatrices is
// expected to use by itself.
constexpr AnimationWeights kQuarterWeights{0.25f, 0.25f, 0.25f, 0.25f};

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// Takes the time first, although the key itself holds it last, so that the key lists below read in
// order of time.
AnimationKey key(float time, float x, float y = 0, float z = 0)
{
    return {{x, y, z}, time};
}

TEST(SampleKeyTrack, Table)
{
    struct Case {
        const char* name;
        std::vector<AnimationKey> keys;
        float t;
        bool angles;
        Vec3 expected;
    };
    // Between two keys the value moves in a straight line: from 0 to 8 over 4 units, time 1 gives
    // 2. Angles 3 and -3 differ by -6, more than half a turn, so 2 pi is added and the step is
    // about 0.283. At 7.5 of 10 that gives about 3.212, which is above pi and stays so.
    const std::vector<Case> cases = {
        {"after the last key: the last key's value", {key(0, 1), key(10, 2)}, 15, false, {2, 0, 0}},
        {"before the first key: the first key's value", {key(0, 1), key(10, 2)}, -1, false, {1, 0, 0}},
        {"halfway", {key(0, 1, 10, -4), key(10, 2, 20, 4)}, 5, false, {1.5f, 15, 0}},
        {"a quarter of the way", {key(0, 0), key(4, 8)}, 1, false, {2, 0, 0}},
        {"at the first key", {key(0, 1), key(10, 2)}, 0, false, {1, 0, 0}},
        {"at the last key", {key(0, 1), key(10, 2)}, 10, false, {2, 0, 0}},
        {"one key", {key(3, 7, 8, 9)}, 100, false, {7, 8, 9}},
        {"between the second and third keys", {key(0, 0), key(10, 10), key(20, 30)}, 15, false, {20, 0, 0}},
        {"angles halfway across pi go the short way", {key(0, 3), key(10, -3)}, 5, true, {kPi, 0, 0}},
        {"angles are not wrapped afterwards", {key(0, 3), key(10, -3)}, 7.5f, true,
         {3 + 0.75f * (2 * kPi - 6), 0, 0}},
        {"angles within half a turn go straight", {key(0, 1), key(10, 2)}, 5, true, {1.5f, 0, 0}},
        {"plain values never take the short way", {key(0, 3), key(10, -3)}, 5, false, {0, 0, 0}},
        // Two keys at the same time: angles take the first met; plain values run on to the first
        // key that is later and interpolate from the one before it.
        {"angles stop at a key at the time", {key(0, 0), key(10, 1), key(10, 2), key(20, 3)}, 10, true,
         {1, 0, 0}},
        {"plain values pass keys at the time", {key(0, 0), key(10, 1), key(10, 2), key(20, 3)}, 10, false,
         {2, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A start value that no case expects, so a component left unwritten is noticed.
        Vec3 out{-9, -9, -9};
        ASSERT_TRUE(sampleKeyTrack(c.keys, c.t, c.angles, out));
        expectNear(out, c.expected);
    }
}

TEST(SampleKeyTrack, NoKeysLeavesTheOutputAlone)
{
    Vec3 out{4, 5, 6};
    // Both ways of sampling are tried. The false return tells the caller that its own value still
    // stands, which is how a channel without keys of one sort leaves that part of a bone alone.
    EXPECT_FALSE(sampleKeyTrack({}, 1, false, out));
    EXPECT_FALSE(sampleKeyTrack({}, 1, true, out));
    EXPECT_EQ(out, (Vec3{4, 5, 6}));
}

// A pose of a single bone.
Pose onePose(Vec3 translation, Vec3 rotation, Vec3 scale)
{
    return {{translation}, {rotation}, {scale}};
}

TEST(PoseBlend, Table)
{
    struct Case {
        const char* name;
        Vec3 a, b;
        float weight;
        Vec3 rotation; // expected angles
    };
    // Blended angles take the short way and are then brought back into one turn, unlike those of
    // sampleKeyTrack. So 10 becomes 10 - 4 pi, about -2.566, even at weight 0.
    const std::vector<Case> cases = {
        {"weight 0 keeps this pose", {1, -1, 0.5f}, {2, 1, -0.5f}, 0, {1, -1, 0.5f}},
        {"weight 1 gives the other", {1, -1, 0.5f}, {2, 1, -0.5f}, 1, {2, 1, -0.5f}},
        {"halfway", {0, 0, 0}, {1, -2, 0.5f}, 0.5f, {0.5f, -1, 0.25f}},
        {"across pi", {3, 0, 0}, {-3, 0, 0}, 0.5f, {kPi, 0, 0}},
        {"ends in [-pi, pi]", {10, 0, 0}, {10, 0, 0}, 0, {10 - 4 * kPi, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same numbers serve as translation, rotation and scale, so one case shows the
        // straight line and the short way side by side.
        const Pose a = onePose(c.a, c.a, c.a);
        const Pose b = onePose(c.b, c.b, c.b);
        Pose out;
        a.blend(b, c.weight, out);
        ASSERT_EQ(out.rotations.size(), 1u);
        // Translations and scales follow this plain line also across pi: halfway between 3 and -3
        // they are 0, while the angle is pi.
        const Vec3 line{c.a[0] + (c.b[0] - c.a[0]) * c.weight, c.a[1] + (c.b[1] - c.a[1]) * c.weight,
                        c.a[2] + (c.b[2] - c.a[2]) * c.weight};
        expectNear(out.translations[0], line);
        expectNear(out.scales[0], line);
        // Half a turn may come out as pi or -pi depending on rounding, and both mean the same
        // rotation, so only the size is compared.
        if (c.rotation[0] == kPi) {
            EXPECT_NEAR(std::fabs(out.rotations[0][0]), kPi, 1e-5f);
        } else {
            expectNear(out.rotations[0], c.rotation);
        }
        for (const float angle : out.rotations[0]) {
            // The small margin allows for rounding at the limit itself.
            EXPECT_LE(std::fabs(angle), kPi + 1e-6f);
        }
    }
}

TEST(PoseBlend, TakesTheShorterPoseAndMayWriteIntoEither)
{
    // Three bones against two in the other pose: the result has two, and the scale of bone 1 is
    // halfway between 1 and 3.
    Pose a{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    const Pose b{{{4, 4, 4}, {5, 5, 5}}, {{1, 1, 1}, {2, 2, 2}}, {{3, 3, 3}, {3, 3, 3}}};
    Pose out;
    a.blend(b, 0.5f, out);
    EXPECT_EQ(out.translations.size(), 2u);
    EXPECT_EQ(out.scales[1], (Vec3{2, 2, 2}));
    // Writing into the first operand must give the same result as a separate output. It also
    // shortens that pose from three bones to two.
    a.blend(b, 0.5f, a);
    EXPECT_EQ(a, out);
    Pose c = b;
    // The second operand is the output here. At weight 1 the result equals that operand, so it
    // must come through unchanged.
    out.blend(c, 1.0f, c);
    EXPECT_EQ(c, b);
}

TEST(AdvanceTime, Table)
{
    struct Case {
        const char* name;
        std::uint32_t flags, length;
        float time, step;
        float expectedTime;
        AdvanceResult result;
    };
    const std::uint32_t loop = kAnimationFlagLoop, back = kAnimationFlagBackwards;
    // Looping takes the remainder: 10 + 75 = 85 leaves 25 after two lengths of 30, reported as one
    // wrap. Forwards, reaching the end exactly gives 0; backwards, reaching 0 exactly gives the
    // end. A length of 0 ends even with the loop flag set.
    const std::vector<Case> cases = {
        {"running", 0, 30, 10, 2, 12, AdvanceResult::Running},
        {"looping wraps", loop, 30, 29, 2, 1, AdvanceResult::Wrapped},
        {"not looping stops at the end", 0, 30, 29, 2, 30, AdvanceResult::Ended},
        {"reaching the end exactly wraps", loop, 30, 28, 2, 0, AdvanceResult::Wrapped},
        {"a long step wraps once", loop, 30, 10, 75, 25, AdvanceResult::Wrapped},
        {"looping with length 0 ends", loop, 0, 0, 1, 0, AdvanceResult::Ended},
        {"backwards running", back, 30, 5, 2, 3, AdvanceResult::Running},
        {"backwards looping wraps", back | loop, 30, 1, 2, 29, AdvanceResult::Wrapped},
        {"backwards to exactly 0 wraps to the end", back | loop, 30, 2, 2, 30, AdvanceResult::Wrapped},
        {"backwards not looping stops at 0", back, 30, 1, 2, 0, AdvanceResult::Ended},
        {"backwards with length 0 ends", back | loop, 0, 1, 2, 0, AdvanceResult::Ended},
        {"the move-speed flag changes nothing", kAnimationFlagMoveSpeed, 30, 29, 2, 30, AdvanceResult::Ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Animation a;
        a.flags = c.flags;
        a.length = c.length;
        // advanceTime changes its first argument, so each case works on a copy.
        float time = c.time;
        EXPECT_EQ(a.advanceTime(time, c.step), c.result);
        EXPECT_FLOAT_EQ(time, c.expectedTime);
    }
}

TEST(AnimationIndex, RowAndColumnOfTheNumberTable)
{
    Model m;
    m.animations.resize(6);
    // Ten columns to a row, so number 15 is row 1, column 5. With six animations, the stored 6 is
    // just out of range, and it gives -1 like the stored -1 and -7.
    m.animationTable = {{0, 1, 2, 3, 4, 5, -1, 6, -7, 0}, {5, 4, 3, 2, 1, 0, 1, 2, 3, 4}};
    struct Case {
        std::int32_t number, index;
    };
    // Numbers from 20 on need a third row that is not there yet, and negative numbers have no row.
    const std::vector<Case> cases = {{0, 0},  {5, 5},   {6, -1}, {7, -1}, {8, -1}, {9, 0},  {10, 5},
                                     {15, 0}, {19, 4},  {20, -1}, {25, -1}, {-1, -1}, {-10, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(m.animationIndex(c.number), c.index) << c.number;

    // The third row makes number 25 valid. Its other entries are 9, beyond the six animations, so
    // only column 5 gives a result.
    m.animationTable.resize(3);
    m.animationTable[2] = {9, 9, 9, 9, 9, 3, 9, 9, 9, 9};
    EXPECT_EQ(m.animationIndex(25), 3) << "row 2, column 5";
}

// A model of four bones (rest translations (0, 0, b)) for sampling, with channels:
// 0: bone 0; 1: bone 1, translation and rotation keys; 2: bone 2, all three lists;
// 3: bone 2, translation only; 4: bone 9 (no such bone); 5: bone 3, rotation only (its y angle
// is the time / 100); 6: bone 3, no keys at all.
Model samplingModel()
{
    Model m;
    // Each bone's parent is the one before it, and bone 0 gets -1, which makes it the root.
    for (int b = 0; b < 4; ++b)
        m.bones.push_back({{0, 0, static_cast<float>(b)}, {0, 0, 0}, b - 1, 0, 0});
    m.channels = {
        {0, {key(0, 5, 5, 5)}, {key(0, 1, 1, 1)}, {key(0, 3, 3, 3)}},
        {1, {key(0, 0, 0, 0), key(10, 10, 0, 0)}, {key(0, 0, 0, 0), key(10, 0, 0, 1)}, {}},
        {2, {key(0, 1, 2, 3)}, {key(0, 0.5f, 0, 0)}, {key(0, 2, 2, 2)}},
        {2, {key(0, -1, -2, -3)}, {}, {}},
        {9, {key(0, 1, 1, 1)}, {}, {}},
        {3, {}, {key(0, 0, 0, 0), key(100, 0, 1, 0)}, {}},
        {3, {}, {}, {}},
    };
    m.animations.resize(1);
    m.animations[0].length = 10;
    return m;
}

TEST(SamplePose, OutOfRangeIndexGivesTheRestPose)
{
    const Model m = samplingModel();
    // The pose starts with one bone and wrong values, so the call has to resize it and fill in all
    // four bones.
    Pose pose{{{9, 9, 9}}, {}, {}};
    // Index 1 equals the number of animations and is the first one out of range.
    for (const std::int32_t index : {-1, 1, 1000}) {
        m.samplePose(index, 5, kQuarterWeights, pose, 0);
        ASSERT_EQ(pose.translations.size(), 4u);
        for (std::size_t b = 0; b < 4; ++b) {
            EXPECT_EQ(pose.translations[b], (Vec3{0, 0, static_cast<float>(b)}));
            EXPECT_EQ(pose.rotations[b], (Vec3{0, 0, 0}));
            EXPECT_EQ(pose.scales[b], (Vec3{1, 1, 1}));
        }
    }
}

TEST(SamplePose, OwnChannelsPoseTheirBonesButNeverTheRoot)
{
    Model m = samplingModel();
    // Four of these must leave no trace: 0 moves the root, 4 names a bone that does not exist, 6
    // has no keys and 77 is no channel. At time 5, channel 1 is halfway, at 5 and 0.5.
    m.animations[0].channelList = {0, 1, 2, 4, 6, 77};
    Pose pose;
    m.samplePose(0, 5, kQuarterWeights, pose, 0);
    EXPECT_EQ(pose.translations[0], (Vec3{0, 0, 0})) << "bone 0 keeps its rest values";
    EXPECT_EQ(pose.rotations[0], (Vec3{0, 0, 0}));
    EXPECT_EQ(pose.scales[0], (Vec3{1, 1, 1}));
    expectNear(pose.translations[1], {5, 0, 0});
    expectNear(pose.rotations[1], {0, 0, 0.5f});
    EXPECT_EQ(pose.scales[1], (Vec3{1, 1, 1})) << "no scale keys: unchanged";
    EXPECT_EQ(pose.translations[2], (Vec3{1, 2, 3}));
    EXPECT_EQ(pose.rotations[2], (Vec3{0.5f, 0, 0}));
    EXPECT_EQ(pose.scales[2], (Vec3{2, 2, 2}));
    EXPECT_EQ(pose.translations[3], (Vec3{0, 0, 3})) << "a channel without keys changes nothing";
}

TEST(SamplePose, LaterListsOverwriteEarlierOnes)
{
    Model m = samplingModel();
    // Both channels move bone 2, and the later one wins, but only for the kinds of key it has.
    m.animations[0].channelList = {2, 3};
    Pose pose;
    m.samplePose(0, 0, kQuarterWeights, pose, 0);
    EXPECT_EQ(pose.translations[2], (Vec3{-1, -2, -3}));
    EXPECT_EQ(pose.rotations[2], (Vec3{0.5f, 0, 0})) << "channel 3 has no rotation keys";

    m.animations[0].channelList = {3};
    // The own list now holds channel 3 and the group channel 2, the reverse of the order above, so
    // the group's values are the ones left.
    m.animations[0].channelGroups = {{0, 0, {2}, 0, {}}};
    m.samplePose(0, 0, kQuarterWeights, pose, 0);
    EXPECT_EQ(pose.translations[2], (Vec3{1, 2, 3})) << "a channel group comes after the own channels";
}

TEST(SamplePose, ChannelGroupsRunOnTheirOwnClock)
{
    struct Case {
        const char* name;
        std::uint32_t length, flags;
        float time;
        float groupTime; // where bone 3's rotation keys are sampled
    };
    // Looping takes the remainder, 75 - 2 x 30 = 15. The first case also shows that samplePose
    // does not limit the time to the animation's own length, which is 10 in this model.
    const std::vector<Case> cases = {
        {"no length: the animation's time", 0, 0, 37, 37},
        {"looping: wrapped", 30, kAnimationFlagLoop, 75, 15},
        {"not looping: held at the end", 30, 0, 75, 30},
        {"not looping, before the end", 30, 0, 12, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = samplingModel();
        m.animations[0].channelGroups = {{c.length, c.flags, {5}, 0, {}}};
        Pose pose;
        m.samplePose(0, c.time, kQuarterWeights, pose, 0);
        // The y angle of channel 5 is the time divided by 100, so the angle shows which time the
        // group was sampled at.
        expectNear(pose.rotations[3], {0, c.groupTime / 100, 0});
    }
}

TEST(SamplePose, BlendGroupsSumWeightedChannels)
{
    Model m = samplingModel();
    m.channels.push_back({2, {}, {}, {}});                    // 7: bone 2, no keys
    m.channels.push_back({1, {key(0, 0, 0, 9)}, {}, {}});      // 8: bone 1
    BlendGroup group;
    // Each entry lists one channel per position and has one weight index, and the channels at the
    // same position are summed. Channel 2 belongs to bone 2, but at position 1 its values go to
    // bone 1, the bone of the first entry's channel.
    group.entries = {{{2, 1}, 0}, {{7, 8}, 5}, {{3, 2}, 15}};
    m.animations[0].blendGroups = {group};
    // The three weights add up to 2.75 and are used as they are; the sums are not divided by their
    // total.
    AnimationWeights weights{};
    weights[0] = 0.5f;
    weights[5] = 0.25f;
    weights[15] = 2.0f;
    Pose pose;
    m.samplePose(0, 10, weights, pose, 0);
    // Bone 2 (position 0): channel 2 x 0.5 + channel 7 (rest translation (0, 0, 2), no rotation,
    // scale 1) x 0.25 + channel 3 (no rotation, scale 1) x 2.
    expectNear(pose.translations[2], {0.5f - 2, 1 - 4, 1.5f + 0.5f - 6});
    // Only channel 2 has rotation keys here, so the sum is 0.5 x 0.5.
    expectNear(pose.rotations[2], {0.25f, 0, 0});
    // Scales are summed as well: channel 2 gives 2 x 0.5 = 1, and the two without scale keys add
    // their weights 0.25 and 2, which makes 3.25.
    expectNear(pose.scales[2], {1 + 0.25f + 2, 1 + 0.25f + 2, 1 + 0.25f + 2});
    // Bone 1 (position 1): channel 1 at 10 x 0.5 + channel 8 x 0.25 + channel 2 x 2.
    expectNear(pose.translations[1], {5 + 0 + 2, 0 + 0 + 4, 0 + 2.25f + 6});
    expectNear(pose.rotations[1], {0 + 0 + 1, 0, 0.5f});
    expectNear(pose.scales[1], {0.5f + 0.25f + 4, 0.5f + 0.25f + 4, 0.5f + 0.25f + 4});
}

TEST(SamplePose, BlendGroupAtTheRootOrABadBoneIsSkipped)
{
    Model m = samplingModel();
    BlendGroup group;
    // Channel 0 moves the root and channel 4 a bone that does not exist. At full weight both would
    // show if they were applied.
    group.entries = {{{0, 4}, 0}};
    m.animations[0].blendGroups = {group};
    AnimationWeights weights{};
    weights[0] = 1;
    Pose pose, rest;
    m.samplePose(0, 0, weights, pose, 0);
    // An index of -1 gives the rest pose to compare with.
    m.samplePose(-1, 0, weights, rest, 0);
    EXPECT_EQ(pose, rest);
}

TEST(SamplePose, WeightedGroupPlaysOnTheSecondClockWhileItsWeightIsSet)
{
    struct Case {
        const char* name;
        std::uint32_t weightIndex;
        float weight;
        float secondTime;
        float groupTime;
    };
    // With a weight set, the group follows the second time, held at its length of 50. Otherwise it
    // is still applied, but at time 0.
    const std::vector<Case> cases = {
        {"weight 4 at 1.0", 4, 1.0f, 12, 12},
        {"held at the group's length", 4, 1.0f, 70, 50},
        {"weight 4 at 0: frame 0", 4, 0.0f, 12, 0},
        {"any non-zero weight", 4, -0.5f, 12, 12},
        {"weight index 16: frame 0", 16, 1.0f, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = samplingModel();
        m.animations[0].weightedGroups = {{50, 0, {5}, c.weightIndex, {}}};
        AnimationWeights weights{};
        // Index 16 is one past the last weight, so it must not be written. The case relies on
        // samplePose treating such an index as a weight of 0.
        if (c.weightIndex < 16)
            weights[c.weightIndex] = c.weight;
        Pose pose;
        // The animation's own time is 33, a value no case expects, so using the wrong clock would
        // be noticed.
        m.samplePose(0, 33, weights, pose, c.secondTime);
        expectNear(pose.rotations[3], {0, c.groupTime / 100, 0});
    }
}

TEST(SamplePose, ChannelIndicesPastTheChannelsAreSkipped)
{
    // A model may be handed another model's animations; their lists are checked again.
    Model m = samplingModel();
    m.animations[0].channelList = {100};
    m.animations[0].channelGroups = {{0, 0, {100}, 0, {}}};
    m.animations[0].weightedGroups = {{0, 0, {100}, 0, {}}};
    m.animations[0].blendGroups = {{0, 0, {{{100}, 0}, {{1}, 1}}}, {0, 0, {{{1}, 0}, {{100}, 99}}}};
    Pose pose, rest;
    // At time 3, channel 1 has moved 3 of its 10 units, and its weight is 1. The call must also
    // pass over weight index 99 without reading it.
    m.samplePose(0, 3, AnimationWeights{1, 1}, pose, 1);
    m.samplePose(-1, 3, AnimationWeights{}, rest, 1);
    EXPECT_EQ(pose.translations[2], rest.translations[2]);
    // The second group's first entry counts alone.
    expectNear(pose.translations[1], {3, 0, 0});
}

// Matrices are stored row by row and points are row vectors, so the left factor acts first: a
// bone's local matrix stands left of its parent's. The bit-exact test below uses this too, so the
// order of the additions matters.
Matrix4 mul(const Matrix4& a, const Matrix4& b)
{
    Matrix4 c{};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k)
                c[4 * r + col] += a[4 * r + k] * b[4 * k + col];
    return c;
}

// The local matrix of one bone made independently: R = Rz Ry Rx as row-vector matrices, then the
// scale of each column, then the translation.
Matrix4 expectedLocal(Vec3 t, Vec3 angles, Vec3 s)
{
    const float cx = std::cos(angles[0]), sx = std::sin(angles[0]);
    const float cy = std::cos(angles[1]), sy = std::sin(angles[1]);
    const float cz = std::cos(angles[2]), sz = std::sin(angles[2]);
    // Row 0 is where the x axis goes. For a quarter turn it is (0, 1, 0), so x turns towards y.
    const Matrix4 rz{cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Matrix4 ry{cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    const Matrix4 rx{1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    // The translation sits in the last row of the last factor, so it is added after scaling and is
    // not scaled itself.
    const Matrix4 scale{s[0], 0, 0, 0, 0, s[1], 0, 0, 0, 0, s[2], 0, t[0], t[1], t[2], 1};
    return mul(mul(mul(rz, ry), rx), scale);
}

void expectMatrixNear(const Matrix4& actual, const Matrix4& expected)
{
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "element " << i;
}

// Moves a point through a matrix and keeps only the resulting position.
Vec3 place(const Matrix4& m, Vec3 p)
{
    ModelPoint out;
    transformPoint(m, p, {0, 0, 0}, out);
    return out.position;
}

TEST(BoneMatrices, QuarterTurnsAboutEachAxis)
{
    struct Case {
        const char* name;
        Vec3 angles;
        Vec3 x, y, z; // where the unit axes go
    };
    const float q = kPi / 2;
    // These cases fix the sense of each turn, which a test comparing two formulas with the same
    // sign error would miss.
    const std::vector<Case> cases = {
        {"about z: x goes to y", {0, 0, q}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {"about y: z goes to x", {0, q, 0}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"about x: y goes to z", {q, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.bones.resize(1);
        std::vector<Matrix4> out;
        m.computeBoneMatrices(onePose({0, 0, 0}, c.angles, {1, 1, 1}), out);
        ASSERT_EQ(out.size(), 1u);
        expectNear(place(out[0], {1, 0, 0}), c.x);
        expectNear(place(out[0], {0, 1, 0}), c.y);
        expectNear(place(out[0], {0, 0, 1}), c.z);
    }
}

TEST(BoneMatrices, RotationOrderScaleTranslationAndParents)
{
    Model m;
    // The parents are none, 0, the bone itself, an index beyond the list, and 1. Only bones 1 and
    // 4 have a parent that comes earlier and so can be used.
    m.bones = {{{}, {}, -1, 0, 0}, {{}, {}, 0, 0, 0}, {{}, {}, 2, 0, 0}, {{}, {}, 7, 0, 0}, {{}, {}, 1, 0, 0}};
    Pose pose;
    // Each bone gets different values, so a matrix taken from the wrong bone does not match.
    for (int b = 0; b < 5; ++b) {
        const auto f = static_cast<float>(b);
        pose.translations.push_back({f, 2 * f, -f});
        pose.rotations.push_back({0.3f + f, -0.7f * f, 1.1f - f});
        pose.scales.push_back({1 + f, 2 - f / 4, 0.5f});
    }
    std::vector<Matrix4> out;
    m.computeBoneMatrices(pose, out);
    ASSERT_EQ(out.size(), 5u);
    Matrix4 local[5];
    for (std::size_t b = 0; b < 5; ++b)
        local[b] = expectedLocal(pose.translations[b], pose.rotations[b], pose.scales[b]);
    expectMatrixNear(out[0], local[0]);
    // A child's matrix is its local one times the finished matrix of its parent. This is why
    // parents have to come first in the list.
    expectMatrixNear(out[1], mul(local[1], local[0]));
    // A parent that is the bone's own index or comes after it: the bone is a root.
    expectMatrixNear(out[2], local[2]);
    expectMatrixNear(out[3], local[3]);
    expectMatrixNear(out[4], mul(local[4], mul(local[1], local[0])));
}

// The local matrix worked one float operation at a time, as the bone matrices are documented:
// the identity turned about z, then y, then x (each turn taking two columns of rows 0 to 2), each
// column scaled, the translation added to row 3.
Matrix4 turnedLocal(Vec3 t, Vec3 angles, Vec3 s)
{
    Matrix4 m = kIdentityMatrix;
    // Turns columns u and v of the three upper rows. Both old values are read before either is
    // written, since each new value needs both. Row 3 is left out, so an angle that is not a
    // number cannot reach the translation.
    const auto turn = [&m](std::size_t u, std::size_t v, float angle) {
        const float c = std::cos(angle);
        const float sine = std::sin(angle);
        for (std::size_t r = 0; r < 3; ++r) {
            const float x = m[4 * r + u];
            const float y = m[4 * r + v];
            m[4 * r + u] = c * x - sine * y;
            m[4 * r + v] = sine * x + c * y;
        }
    };
    // The y turn takes its columns as 2 and 0, so that a positive angle moves z towards x.
    // Changing the order of the three turns gives a different matrix.
    turn(0, 1, angles[2]);
    turn(2, 0, angles[1]);
    turn(1, 2, angles[0]);
    // Scaling comes before the translation is added and leaves out row 3.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t col = 0; col < 3; ++col)
            m[4 * r + col] *= s[col];
    for (std::size_t col = 0; col < 3; ++col)
        m[12 + col] += t[col];
    return m;
}

// Equal bits, or both not a number.
bool sameFloat(float a, float b)
{
    // Comparing bytes tells 0 from -0, which the operator would not. Values that are not numbers
    // never compare equal, so they are accepted whatever their bits.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(BoneMatrices, SameToTheBitAsWorkedOneOperationAtATimeHostileValuesToo)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bone {
        std::int32_t parent;
        Vec3 translation, angles, scale;
    };
    // Several chains start at different roots, so odd values also pass from parent to child. Each
    // parent stands before its children, which the loop building the expected matrices depends on.
    const Bone bones[] = {
        {-1, {1, 2, 3}, {0.3f, -0.7f, 1.1f}, {1, 2, 0.5f}},
        {0, {-4, 0.5f, 8}, {2.5f, 0.25f, -3}, {0.75f, 1, 1.5f}},
        {1, {0, 0, 0}, {-0.0f, 0, -0.0f}, {1, 1, 1}},
        {2, {3, -3, 1e-3f}, {1e30f, -1e20f, 40000}, {1, -1, 2}},
        {-1, {5, 6, 7}, {nan, 0, 0}, {1, 1, 1}}, // a root turned by no number keeps its place
        {4, {1, 1, 1}, {0.1f, 0.2f, 0.3f}, {1, 1, 1}},
        {-1, {inf, 0, -inf}, {0, 0, 0}, {inf, 1, 0}},
        {6, {1, 2, 3}, {0.5f, 0.5f, 0.5f}, {2, 2, 2}},
        {3, {-1e30f, 1e30f, 0}, {0.7f, 0, 0}, {1e30f, 1e-30f, 1}},
        {8, {0.125f, 0.25f, 0.5f}, {-2, 3, -4}, {1, 1, 1}},
    };
    Model m;
    Pose pose;
    for (const Bone& b : bones) {
        ModelBone bone;
        bone.parent = b.parent;
        m.bones.push_back(bone);
        pose.translations.push_back(b.translation);
        pose.rotations.push_back(b.angles);
        pose.scales.push_back(b.scale);
    }
    std::vector<Matrix4> out;
    m.computeBoneMatrices(pose, out);
    ASSERT_EQ(out.size(), std::size(bones));
    std::vector<Matrix4> expected;
    for (const Bone& b : bones) {
        const Matrix4 local = turnedLocal(b.translation, b.angles, b.scale);
        // The parent's expected matrix is already in the list at this point.
        expected.push_back(b.parent >= 0 ? mul(local, expected[static_cast<std::size_t>(b.parent)]) : local);
    }
    for (std::size_t b = 0; b < out.size(); ++b)
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_TRUE(sameFloat(out[b][i], expected[b][i]))
                << "bone " << b << " element " << i << ": " << out[b][i] << " not " << expected[b][i];
    EXPECT_EQ(out[4][12], 5.0f) << "no number in the turn stays out of the translation";
    EXPECT_EQ(out[4][14], 7.0f);
    // Only the three upper rows are checked, because the translation grows with the inputs.
    for (std::size_t i = 0; i < 12; ++i)
        EXPECT_LE(std::fabs(out[3][i]), 4.0f) << "a huge angle still turns: element " << i;
}

// How many floats apart two floats are (0 when equal, both zeros counted equal).
std::int64_t ulpsApart(float a, float b)
{
    // Float bits read as an integer rise with the value for positive numbers but fall for negative
    // ones, so the negative side is mirrored. Both zeros become 0, and the smallest float above
    // zero is 2 away from the smallest below. The 64-bit result leaves room for the difference.
    const auto ordered = [](float f) {
        std::int32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - bits : std::int64_t{bits};
    };
    return std::llabs(ordered(a) - ordered(b));
}

// A bone turned about z alone holds cos a and sin a in elements 0 and 1. Over the whole range of
// angles a pose may hold, hostile ones too, they are within one float of the true values
// (worked in double and rounded); an angle that is no number or endless turns to no number but
// leaves the translation alone.
TEST(BoneMatrices, SinesAndCosinesAreWithinOneFloatOfTheTrueValuesAtEveryAngle)
{
    // Both zeros, tiny values, sizes just under and over a quarter of pi, the first few quarter
    // turns, both sides of 65536 and values near the largest float.
    std::vector<float> angles = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-45f, 1e-8f, 0.5f, -0.785398f, 0.785399f,
                                 1.5707964f, -1.5707964f, 3.1415927f, -3.1415927f, 4.712389f, 6.2831855f,
                                 65535.99f, -65535.99f, 65536.0f, -65536.0f, 1e5f, 12345678.0f, -1e10f, 1e30f,
                                 3.4e38f, -3.4e38f};
    // The step is odd, so all four positions within a full turn come up. The angles reach about
    // 94248 on either side of zero.
    for (int k = -60000; k <= 60000; k += 7) {
        // Near every few quarter turns, where sine or cosine is nearly zero, and between them.
        const double quarter = static_cast<double>(k) * std::numbers::pi / 2;
        const float near = static_cast<float>(quarter);
        angles.push_back(near);
        // The two neighbouring floats are added as well, so the sine or cosine is tested on both
        // sides of its zero.
        angles.push_back(std::nextafter(near, 1e9f));
        angles.push_back(std::nextafter(near, -1e9f));
        angles.push_back(static_cast<float>(quarter + 0.3 * k / 60000.0));
    }
    for (float a = -70000.0f; a < 70000.0f; a += 13.37f)
        angles.push_back(a);
    Model m;
    m.bones.resize(1);
    std::vector<Matrix4> out;
    for (const float a : angles) {
        m.computeBoneMatrices(onePose({0, 0, 0}, {0, 0, a}, {1, 1, 1}), out);
        ASSERT_EQ(out.size(), 1u);
        // One float apart is a strict limit near a zero. The cosine of 1.5707964 is about -4.4e-8,
        // where neighbouring floats differ by only about 3.6e-15.
        const auto trueCos = static_cast<float>(std::cos(static_cast<double>(a)));
        const auto trueSin = static_cast<float>(std::sin(static_cast<double>(a)));
        EXPECT_LE(ulpsApart(out[0][0], trueCos), 1) << "cos " << a << ": " << out[0][0] << " not " << trueCos;
        EXPECT_LE(ulpsApart(out[0][1], trueSin), 1) << "sin " << a << ": " << out[0][1] << " not " << trueSin;
        EXPECT_EQ(out[0][12], 0.0f);
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (const float a : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
        m.computeBoneMatrices(onePose({1, 2, 3}, {a, a, a}, {1, 1, 1}), out);
        ASSERT_EQ(out.size(), 1u);
        for (std::size_t i = 0; i < 12; ++i) {
            // The fourth column takes no part in the turns, so it does not have to be NaN.
            if (i % 4 != 3) {
                EXPECT_TRUE(std::isnan(out[0][i])) << a << " element " << i;
            }
        }
        EXPECT_EQ(out[0][12], 1.0f) << "the translation stays";
        EXPECT_EQ(out[0][14], 3.0f);
    }
}

TEST(BoneMatrices, AsManyAsTheSmallerOfBonesAndPose)
{
    Model m;
    m.bones.resize(3);
    // Nine matrices to begin with, so the call must also be able to shrink its output.
    std::vector<Matrix4> out(9);
    m.computeBoneMatrices(Pose{{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}, {1, 1, 1}}}, out);
    EXPECT_EQ(out.size(), 2u);
    // Now the pose is the longer one, and its second bone is ignored.
    m.bones.resize(1);
    m.computeBoneMatrices(Pose{{{0, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {0, 0, 0}}, {{1, 1, 1}, {1, 1, 1}}}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], kIdentityMatrix);
}

TEST(BoneMatrices, PoseMatricesSampleWithQuarterWeights)
{
    Model m = samplingModel();
    m.channels.push_back({1, {key(0, 8, 0, 0)}, {}, {}});
    m.channels.push_back({1, {key(0, 0, 8, 0)}, {}, {}});
    m.animations[0].channelList = {1, 2};
    // Weight indices 0 and 3 are both 0.25 here, so channels 7 and 8 give 8 x 0.25 = 2 on x and on
    // y. The blend group replaces the x of 4 that channel 1 had set at this time.
    m.animations[0].blendGroups = {{0, 0, {{{7}, 0}, {{8}, 3}}}};
    m.animations[0].weightedGroups = {{0, 0, {5}, 0, {}}};
    std::vector<Matrix4> viaPose, direct;
    m.poseMatrices(0, 4, direct);
    Pose pose;
    // The pose is sampled with a second time of 0, which poseMatrices must match since it takes no
    // such argument.
    m.samplePose(0, 4, kQuarterWeights, pose, 0);
    m.computeBoneMatrices(pose, viaPose);
    EXPECT_EQ(direct, viaPose);
    expectNear(pose.translations[1], {2, 2, 0});
    // Element 13 is the y translation. Bone 0 rests at the origin without a turn, so the child's
    // place is unchanged by it.
    EXPECT_EQ(direct[1][13], 2.0f);

    m.poseMatrices(static_cast<std::int32_t>(m.animations.size()), 0, direct);
    Pose rest;
    m.samplePose(-1, 0, kQuarterWeights, rest, 0);
    m.computeBoneMatrices(rest, viaPose);
    EXPECT_EQ(direct, viaPose) << "the animation count gives the rest pose";
}

TEST(RootMotion, TheFirstChannelWhenItMovesTheRoot)
{
    Model m = samplingModel();
    // Channel 0 gets keys that move the root: y from 0 to 20, and a z angle that crosses pi.
    // samplePose skips such a channel, and rootMotion is the way to read it.
    m.channels[0] = {0, {key(0, 0, 0, 0), key(10, 0, 20, 0)}, {key(0, 0, 0, 3), key(10, 0, 0, -3)}, {}};
    m.animations.resize(4);
    m.animations[0].channelList = {0, 1};
    // Channel 0 is in this list too, but second, so it does not count as root motion.
    m.animations[1].channelList = {1, 0};
    m.animations[3].channelList = {6};
    m.channels[6].bone = 0; // no keys at all
    Vec3 translation{9, 9, 9}, rotation{9, 9, 9};

    ASSERT_TRUE(m.rootMotion(0, 5, translation, rotation));
    expectNear(translation, {0, 10, 0});
    EXPECT_NEAR(std::fabs(rotation[2]), kPi, 1e-5f) << "angles go the short way";

    EXPECT_FALSE(m.rootMotion(1, 5, translation, rotation)) << "first channel moves bone 1";
    // The values of the call before are gone: without root motion both outputs are set to 0.
    EXPECT_EQ(translation, (Vec3{0, 0, 0}));
    EXPECT_EQ(rotation, (Vec3{0, 0, 0}));
    EXPECT_FALSE(m.rootMotion(2, 5, translation, rotation)) << "no channels";
    EXPECT_FALSE(m.rootMotion(4, 5, translation, rotation));
    EXPECT_FALSE(m.rootMotion(-1, 5, translation, rotation));

    // Filled again, because the next call succeeds and has to write the zeros itself. A first
    // channel on the root counts as root motion even without keys.
    translation = rotation = {9, 9, 9};
    ASSERT_TRUE(m.rootMotion(3, 5, translation, rotation));
    EXPECT_EQ(translation, (Vec3{0, 0, 0}));
    EXPECT_EQ(rotation, (Vec3{0, 0, 0}));
}

TEST(FindTransition, FirstTransitionToTheTarget)
{
    Model m;
    m.animations.resize(3);
    // Target, blend speed and blend duration come first in each. Two lead to animation 2, and the
    // earlier one, with duration 20, must be found.
    m.animations[0].transitions = {{-1, 1, 10, {}}, {2, 2, 20, {}}, {1, 3, 30, {}}, {2, 4, 40, {}}};
    const AnimationTransition* found = m.findTransition(0, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->blendDuration, 20u);
    ASSERT_NE(m.findTransition(0, 1), nullptr);
    EXPECT_EQ(m.findTransition(0, 1)->blendSpeed, 3.0f);
    // -1 marks a target that could not be resolved when the model was read, so it must not match a
    // search for -1.
    EXPECT_EQ(m.findTransition(0, -1), nullptr) << "a target of -1 is never found";
    EXPECT_EQ(m.findTransition(0, 0), nullptr);
    EXPECT_EQ(m.findTransition(1, 2), nullptr);
    // Index 3 equals the number of animations and, like -1, gives no transition.
    EXPECT_EQ(m.findTransition(3, 2), nullptr);
    EXPECT_EQ(m.findTransition(-1, 2), nullptr);
}

TEST(AnimationAllocations, PerFrameOperationsAllocateNothingOnceWarm)
{
    std::vector<Model> models;
    ASSERT_TRUE(readModels(kit::modelFile({riggedModelObject(40, 8, 12), fullModelObject()}), 0, models));
    for (const Model& m : models) {
        Pose pose, other, blended;
        std::vector<Matrix4> matrices;
        std::vector<ModelPoint> points;
        std::vector<float> vertices;
        AnimationWeights weights{0.25f, 0.5f, 0.25f, 0, 1};
        // The lambda works on the vectors outside it, so their memory is kept from one frame to
        // the next. Moving them inside would allocate on each call.
        auto frame = [&](float t) {
            m.samplePose(0, t, weights, pose, t / 2);
            m.samplePose(1, t + 3, weights, other, 0);
            pose.blend(other, 0.3f, blended);
            m.computeBoneMatrices(blended, matrices);
            m.poseMatrices(0, t, matrices);
            m.transformBonePoints(matrices, points);
            m.transformVertices(matrices, vertices);
            // The same points vector serves bone points and model points, so after one frame it
            // has room for the larger of the two.
            m.transformPoints(matrices.front(), points);
            std::array<float, 3> translation, rotation;
            m.rootMotion(0, t, translation, rotation);
        };
        // The first frame may allocate, since the vectors are still empty. Counting has to start
        // after it.
        frame(0);
        kit::AllocationCount count;
        // The times run well past the first frame, so wrapped and held groups are sampled as well;
        // the sizes stay the same throughout.
        for (float t = 0; t < 120; t += 0.7f)
            frame(t);
        EXPECT_EQ(count.count(), 0u);
        // Shows that the frames did produce matrices, so the count of 0 does not come from calls
        // that did nothing.
        EXPECT_EQ(matrices.size(), m.bones.size());
    }
}

} // namespace
} // namespace duskward
