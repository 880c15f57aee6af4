/*
 * Builds the two descriptions of model objects from which the tests write their files. The first
 * is fixed, with numbers picked so that each table has an ordinary entry and an edge case; tests
 * elsewhere rely on those exact values. The second is computed from three counts and grows a chain
 * of bones, adding points, shadow vertices and keys for each bone in one loop.
 */
#include "model_fixture.h"

#include "kit/picture_writer.h"

#include <vector>

namespace duskward {

kit::ModelObjectSpec fullModelObject()
{
    kit::ModelObjectSpec o;
    // Translation, pivot, parent, first point and end point. Bones 2 and 3 have equal first and
    // end points, so they own none, with pivots at x -2 and 2.
    o.bones = {
        {{0, 0, 1}, {0, 0, 0}, -1, 0, 4},
        {{1, 0, 0}, {1, 0, 0}, 0, 4, 8},
        {{-2, 0, 1}, {-2, 0, 1}, 1, 4, 4},
        {{2, 0, 1}, {2, 0, 1}, 0, 8, 8},
    };
    for (int i = 0; i < 8; ++i) {
        const auto f = static_cast<float>(i);
        o.points.push_back({{f, f + 0.5f, -f}, {0, 0, 1}, f / 8, 1 - f / 8});
    }
    // The texture 0xFFFFFFFF means none and is read as -1.
    o.parts = {{0, 2}, {0xFFFFFFFFu, 4}};
    o.stripIndices = {0, 1, 2, 3, 4, 5, 6, 7, 1, 2};
    // Part, first index, count. The first strip gives part 0 three triangles, the second gives
    // part 1 one, and the last has two indices and gives none.
    o.strips = {{0, 0, 5}, {1, 5, 3}, {0, 8, 2}};
    std::vector<std::uint16_t> texels(16);
    for (std::uint16_t i = 0; i < 16; ++i)
        texels[i] = kit::rgb565(i, 4 * i, 31 - i);
    o.textures = {{4, 4, 1, kit::wordBytes(kit::twiddle(texels, 4))}};
    o.shadow.ranges = {{0, 3}, {3, 4}};
    o.shadow.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    o.shadow.faces = {{0, 1, 2}, {2, 1, 3}};
    // The faces share the edge between vertices 1 and 2: the second edge of face 0 and the first
    // of face 1.
    o.shadow.neighbours = {{-1, 1, -1}, {0, -1, -1}};

    kit::AnimationBlockSpec block;
    block.channels = {
        {0, {{0, 0, 0, 0}, {0, 5, 0, 10}}, {{0, 0, 0, 0}, {0, 0, 1, 10}}, {}},
        {1, {{1, 0, 0, 0}, {1, 0, 2, 10}}, {{0, 0, 3, 0}, {0, 0, -3, 10}}, {{1, 1, 1, 0}, {2, 2, 2, 10}}},
        {2, {}, {{0.5f, 0, 0, 0}}, {}},
        {3, {{2, 0, 1, 0}, {4, 0, 1, 20}}, {}, {}},
        {3, {{3, 0, 0, 0}}, {}, {{2, 2, 2, 0}}},
    };
    kit::AnimationSpec walk;
    walk.moveSpeed = 1.5f;
    walk.length = 10;
    walk.flags = 1;
    walk.rate = 2048;
    // There are five channels, so 99 names none.
    walk.channels = {0, 1, 99};
    walk.channelGroups = {{1, 5, {2}}};
    walk.blendGroups = {{0, 0, {{{3}, 0}, {{4}, 1}}, {}}};
    walk.weightedGroups = {{0, 8, {2}, 4, {{{1, 2, 3, 4}}}}};
    kit::TransitionSpec toStand;
    toStand.blendSpeed = 2.5f;
    toStand.blendDuration = 300;
    toStand.target = 1;
    toStand.ranges = {{0, 5, 0, 5}};
    kit::TransitionSpec broken;
    broken.target = 0;
    broken.targetShift = 24;
    walk.transitions = {toStand, broken};
    walk.events = {{5, 100, 3, 0}, {9, 101, 1, 7}};
    kit::AnimationSpec stand;
    stand.length = 20;
    stand.channels = {3};
    block.animations = {walk, stand};
    // Ten animation numbers a row. The 5 names no animation, since there are two.
    block.numberRows = {{0, 1, -1, -1, -1, -1, -1, -1, -1, -1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 5}};
    block.numberTail = {0, 1, 1};
    o.animation = block;
    return o;
}

kit::ModelObjectSpec riggedModelObject(std::uint32_t boneCount, std::uint32_t pointsPerBone, std::uint32_t keysPerList)
{
    kit::ModelObjectSpec o;
    kit::AnimationBlockSpec block;
    kit::AnimationSpec animation;
    animation.length = 100;
    animation.flags = 1;
    for (std::uint32_t b = 0; b < boneCount; ++b) {
        const auto f = static_cast<float>(b);
        // The cast comes before the subtraction, so bone 0 gets the parent -1.
        o.bones.push_back({{0, 1, 0}, {0, f, 0}, static_cast<std::int32_t>(b) - 1, b * pointsPerBone,
                           (b + 1) * pointsPerBone});
        for (std::uint32_t p = 0; p < pointsPerBone; ++p) {
            const auto g = static_cast<float>(p);
            o.points.push_back({{g * 0.1f, f, g * 0.2f}, {0, 0, 1}, g, f});
            o.shadow.vertices.push_back({g * 0.1f, f, g * 0.2f});
        }
        o.shadow.ranges.push_back({b * pointsPerBone, (b + 1) * pointsPerBone});
        if (b == 0)
            continue;
        kit::ChannelSpec channel;
        channel.bone = static_cast<std::uint16_t>(b);
        for (std::uint32_t k = 0; k < keysPerList; ++k) {
            // With 16 keys the times run from 0 to 93.75, short of the loop's end at 100.
            const float t = 100.0f * static_cast<float>(k) / static_cast<float>(keysPerList);
            const float s = 0.1f * static_cast<float>(k % 5);
            channel.translation.push_back({s, 1, 0, t});
            channel.rotation.push_back({s, -s, 3 * s, t});
            channel.scale.push_back({1 + s, 1, 1 - s / 2, t});
        }
        // The size before the push is the index the channel is about to get, so these two lines
        // keep their order.
        animation.channels.push_back(static_cast<std::uint16_t>(block.channels.size()));
        block.channels.push_back(channel);
    }
    // The groups name channels 0 to 3; a shorter chain would leave them out of range.
    if (block.channels.size() >= 4) {
        animation.channelGroups = {{1, 30, {0}}};
        animation.blendGroups = {{1, 50, {{{1, 2}, 0}, {{2, 1}, 1}}, {}}};
        animation.weightedGroups = {{0, 20, {3}, 4, {}}};
    }
    block.animations = {animation};
    block.numberRows = {{0, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
    o.animation = block;
    return o;
}

} // namespace duskward
