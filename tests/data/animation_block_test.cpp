// Reading a model's animation block: channels and their keys, animations with their lists and
// groups, transition targets, blend entries, the animation number table, and the tables that make
// the block (and so the model) fail.
#include "data/animation.h"

#include "data/model.h"
#include "kit/model_writer.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace duskward {
namespace {

using Row = std::array<std::int16_t, 10>;
// Reads four bytes, lowest first. The last byte is made unsigned before the shift by 24, since a
// byte of 128 or more would otherwise reach the sign bit of an int. All four bytes must lie inside
// the body.
std::uint32_t wordAt(const kit::ModelBody& body, std::size_t at)
{
    const auto& b = body.body.data();
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The one model of a body, or false when it is refused.
bool readOne(const kit::ModelBody& body, Model& out)
{
    // A refused body gives an empty list, and out is then reset to a default model. A test that
    // reuses its model therefore never sees the one read before.
    std::vector<Model> models;
    const bool ok = readModels(kit::g3dbChunk(body.body.data()), 0, models);
    out = models.empty() ? Model{} : models[0];
    return ok;
}

kit::ModelObjectSpec animatedObject(const kit::AnimationBlockSpec& block)
{
    kit::ModelObjectSpec o;
    // Four bones are enough for the bone numbers used by the channels in these tests.
    o.bones.resize(4);
    o.animation = block;
    return o;
}

TEST(AnimationBlock, ReadsEveryList)
{
    // The shared fixture fills each kind of list, so the values below also record what
    // fullModelObject holds. A change to the fixture has to be repeated here.
    const auto body = kit::modelBody({fullModelObject()});
    Model m;
    ASSERT_TRUE(readOne(body, m));

    ASSERT_EQ(m.channels.size(), 5u);
    EXPECT_EQ(m.channels[0].bone, 0);
    EXPECT_EQ(m.channels[1].bone, 1);
    EXPECT_EQ(m.channels[4].bone, 3);
    EXPECT_EQ(m.channels[1].translationKeys, (std::vector<AnimationKey>{{{1, 0, 0}, 0}, {{1, 0, 2}, 10}}));
    EXPECT_EQ(m.channels[1].rotationKeys, (std::vector<AnimationKey>{{{0, 0, 3}, 0}, {{0, 0, -3}, 10}}));
    EXPECT_EQ(m.channels[1].scaleKeys, (std::vector<AnimationKey>{{{1, 1, 1}, 0}, {{2, 2, 2}, 10}}));
    EXPECT_TRUE(m.channels[2].translationKeys.empty());
    EXPECT_TRUE(m.channels[0].scaleKeys.empty());

    ASSERT_EQ(m.animations.size(), 2u);
    const Animation& walk = m.animations[0];
    EXPECT_EQ(walk.moveSpeed, 1.5f);
    EXPECT_EQ(walk.length, 10u);
    EXPECT_EQ(walk.flags, kAnimationFlagLoop);
    EXPECT_EQ(walk.rate, 2048u);
    EXPECT_EQ(walk.channelList, (std::vector<std::uint32_t>{0, 1})) << "channel 99 is dropped";
    EXPECT_EQ(walk.channelGroups, (std::vector<ChannelGroup>{{5, 1, {2}, 0, {}}}));
    EXPECT_EQ(walk.weightedGroups, (std::vector<ChannelGroup>{{8, 0, {2}, 4, {{1, 2, 3, 4}}}}));
    EXPECT_EQ(walk.blendGroups, (std::vector<BlendGroup>{{0, 0, {{{3}, 0}, {{4}, 1}}}}));
    ASSERT_EQ(walk.transitions.size(), 2u);
    EXPECT_EQ(walk.transitions[0], (AnimationTransition{1, 2.5f, 300, {{0, 5, 0, 5}}}));
    EXPECT_EQ(walk.transitions[1].target, -1) << "an offset 24 bytes into a record";
    EXPECT_EQ(walk.events, (std::vector<AnimationEvent>{{5, 100, 3, 0}, {9, 101, 1, 7}}));
    EXPECT_EQ(m.animations[1].length, 20u);
    EXPECT_EQ(m.animations[1].rate, 4096u);
    EXPECT_EQ(m.animations[1].channelList, (std::vector<std::uint32_t>{3}));

    const std::vector<Row> rows{{0, 1, -1, -1, -1, -1, -1, -1, -1, -1},
                                {1, 1, 1, 1, 1, 1, 1, 1, 1, 5},
                                {0, 1, 1, -1, -1, -1, -1, -1, -1, -1}};
    EXPECT_EQ(m.animationTable, rows) << "the partial last row is filled with -1";
}

TEST(AnimationBlock, ReadAnimationBlockThroughTheBodyReader)
{
    const auto body = kit::modelBody({fullModelObject()});
    Model viaModels;
    ASSERT_TRUE(readOne(body, viaModels));

    Model m;
    // Nine leftover channels, which the read must replace and not add to.
    m.channels.resize(9);
    ByteReader reader(body.body.data());
    // Called directly, the block reader needs the block's offset and that of the object table, and
    // has to give the same lists as the whole model reader.
    ASSERT_TRUE(readAnimationBlock(reader, body.objects[0].animation.block, body.objectTable, m));
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(m.channels, viaModels.channels);
    EXPECT_EQ(m.animations, viaModels.animations);
    EXPECT_EQ(m.animationTable, viaModels.animationTable);

    ByteReader past(body.body.data());
    // Only 15 bytes remain from this offset, while the header's last field starts at byte 12 and
    // is four bytes long. The read fails, marks the reader as failed and leaves no channels from
    // the earlier success.
    EXPECT_FALSE(readAnimationBlock(past, body.body.data().size() - 15, body.objectTable, m));
    EXPECT_FALSE(past.ok());
    EXPECT_TRUE(m.channels.empty());
}

TEST(AnimationBlock, TransitionTargets)
{
    struct Case {
        const char* name;
        std::int32_t target;
        std::uint32_t shift;
        std::uint32_t raw;
        std::int32_t expected;
    };
    // The body stores a target as a byte offset, which the reader turns into a record number.
    // Records are 48 bytes long: a shift of 48 from record 0 gives 1, while 24 hits no record
    // start and gives -1. A bad target does not fail the model.
    const std::vector<Case> cases = {
        {"the second record", 1, 0, 0, 1},
        {"the first record", 0, 0, 0, 0},
        {"24 bytes into a record", 0, 24, 0, -1},
        {"one whole record on", 0, 48, 0, 1},
        {"the record after the table", 2, 0, 0, -1},
        {"an offset before the table", -1, 0, 8, -1},
        {"offset 0", -1, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::AnimationBlockSpec block;
        // Two records, so 1 is the last valid target and 2 lies just past the table.
        block.animations.resize(2);
        kit::TransitionSpec transition;
        transition.target = c.target;
        transition.targetShift = c.shift;
        transition.rawTargetOffset = c.raw;
        block.animations[1].transitions = {transition};
        Model m;
        ASSERT_TRUE(readOne(kit::modelBody({animatedObject(block)}), m));
        ASSERT_EQ(m.animations[1].transitions.size(), 1u);
        EXPECT_EQ(m.animations[1].transitions[0].target, c.expected);
    }
}

TEST(AnimationBlock, BlendEntries)
{
    struct Case {
        const char* name;
        std::vector<kit::BlendEntrySpec> entries;
        std::optional<std::uint32_t> channelsPerEntry;
        bool ok;
        std::size_t entriesRead;
    };
    // Unlike the plain channel lists, a blend entry with a bad channel or weight index fails the
    // whole model. With 256 channels per entry the entries are not read at all, which is why
    // weight index 99 does no harm in that case.
    const std::vector<Case> cases = {
        {"two entries", {{{0, 1}, 0}, {{1, 0}, 15}}, {}, true, 2},
        {"weight index 16 fails the model", {{{0, 1}, 0}, {{1, 0}, 16}}, {}, false, 0},
        {"a channel index equal to the channel count fails the model", {{{0, 2}, 0}}, {}, false, 0},
        {"more than 255 channels per entry: no entries", {{{0, 1}, 99}}, 256, true, 0},
        {"no entries", {}, {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::AnimationBlockSpec block;
        block.channels.resize(2);
        block.animations.resize(1);
        block.animations[0].blendGroups = {{1, 7, c.entries, c.channelsPerEntry}};
        Model m;
        ASSERT_EQ(readOne(kit::modelBody({animatedObject(block)}), m), c.ok);
        // A refused model comes back as a default one without animations, so there is nothing to
        // look at.
        if (c.ok) {
            ASSERT_EQ(m.animations[0].blendGroups.size(), 1u);
            const BlendGroup& group = m.animations[0].blendGroups[0];
            // The group's own fields are kept even when its entries are not read.
            EXPECT_EQ(group.flags, 1u);
            EXPECT_EQ(group.length, 7u);
            EXPECT_EQ(group.entries.size(), c.entriesRead);
        }
    }
}

TEST(AnimationBlock, BadChannelIndicesAreDroppedFromChannelLists)
{
    kit::AnimationBlockSpec block;
    block.channels.resize(3);
    block.animations.resize(1);
    // With three channels, 3 and 65535 are out of range. The rest keep their order, and the
    // repeated 2 stays repeated.
    block.animations[0].channels = {3, 0, 65535, 2, 2};
    block.animations[0].channelGroups = {{0, 0, {1, 3}}};
    block.animations[0].weightedGroups = {{0, 0, {4, 0}, 99, {}}};
    Model m;
    ASSERT_TRUE(readOne(kit::modelBody({animatedObject(block)}), m));
    EXPECT_EQ(m.animations[0].channelList, (std::vector<std::uint32_t>{0, 2, 2}));
    EXPECT_EQ(m.animations[0].channelGroups[0].channelList, (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(m.animations[0].weightedGroups[0].channelList, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(m.animations[0].weightedGroups[0].weightIndex, 99u) << "kept as read; sampling checks it";
}

TEST(AnimationBlock, CuesAreNoneWhenTheirOffsetIsZero)
{
    kit::AnimationBlockSpec block;
    block.animations.resize(1);
    block.animations[0].weightedGroups = {{0, 0, {}, 1, {}}};
    auto body = kit::modelBody({animatedObject(block)});
    // The word at byte 36 of an animation record is the offset of its weighted groups. It is
    // looked up here because the group has to be patched in place.
    const std::uint32_t table = wordAt(body, body.objects[0].animation.animationTable + 36);
    body.body.bytes().patchU16(table + 2, 500); // cue count, offset still 0
    Model m;
    ASSERT_TRUE(readOne(body, m));
    EXPECT_TRUE(m.animations[0].weightedGroups[0].cues.empty());
}

TEST(AnimationBlock, NumberTableEnds)
{
    kit::AnimationBlockSpec block;
    block.animations.resize(3);
    block.numberRows = {{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}};
    struct Case {
        const char* name;
        bool objectTableFirst;
        std::size_t extraBytes; // zero bytes after the table
        std::vector<Row> rows;
    };
    const Row full{0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    const Row zeroFirst{0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // A row is 20 bytes, ten values of two bytes. With 23 bytes left, one whole row of zeros
    // follows, then one value from two of the last three bytes; the odd byte is ignored and the
    // other nine places become -1.
    const std::vector<Case> cases = {
        {"up to the object table", false, 0, {full}},
        {"up to the end of the body", true, 0, {full}},
        {"one byte left starts no row", true, 1, {full}},
        {"three bytes left: one value", true, 3, {full, zeroFirst}},
        {"a whole row and three bytes", true, 23, {full, Row{}, zeroFirst}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag puts the object table in front, so that the number table runs to the end of the
        // body instead.
        auto body = kit::modelBody({animatedObject(block)}, c.objectTableFirst);
        body.body.bytes().zeros(c.extraBytes);
        Model m;
        ASSERT_TRUE(readOne(body, m));
        EXPECT_EQ(m.animationTable, c.rows);
    }
}

TEST(AnimationBlock, NumberTableAtOffsetZeroRunsUpToTheObjectTable)
{
    kit::AnimationBlockSpec block;
    block.animations.resize(1);
    auto body = kit::modelBody({animatedObject(block)});
    // Byte 12 of the block header holds the number table's offset. Zero is taken as a real offset,
    // so the rows start at the first byte of the body.
    body.body.bytes().patchU32(body.objects[0].animation.block + 12, 0);
    Model m;
    ASSERT_TRUE(readOne(body, m));
    // A rest of two bytes or more holds at least one value and so starts another row. With an
    // object table at 64, for example, three whole rows and a rest of 4 bytes give 4 rows.
    const std::size_t rows = body.objectTable / 20 + (body.objectTable % 20 >= 2 ? 1 : 0);
    ASSERT_EQ(m.animationTable.size(), rows);
    EXPECT_EQ(m.animationTable[0][0], 1) << "the body's object count";

    // An offset past the body is accepted for this table, whereas the same value for the channel
    // table fails the model.
    body.body.bytes().patchU32(body.objects[0].animation.block + 12, 0xFFFFFFF0u);
    ASSERT_TRUE(readOne(body, m));
    EXPECT_TRUE(m.animationTable.empty()) << "past the body: no rows";
}

TEST(AnimationBlock, TablesThatDoNotFitFailTheModel)
{
    // Where the overwritten field lies: in the object record, the block header, the second channel
    // record or the first animation record.
    enum class In { Record, Block, Channel, Animation };
    struct Case {
        const char* name;
        In in;
        std::uint32_t offset;
        std::uint32_t value;
        bool u16;
    };
    // Each case spoils one field, either an offset that points outside the body or a 16-bit count
    // too large for the bytes that follow.
    const std::vector<Case> cases = {
        {"block header past the body", In::Record, 108, 0xFFFFFFF0u, false},
        {"channel table past the body", In::Block, 4, 0xFFFFFFF0u, false},
        {"animation table past the body", In::Block, 8, 0x7FFFFFFFu, false},
        {"a key list of 65535 keys", In::Channel, 0, 65535, true},
        {"a key list past the body", In::Channel, 12, 0xFFFFFFFFu, false},
        {"channel list past the body", In::Animation, 24, 0xFFFFFFFEu, false},
        {"65535 channel groups", In::Animation, 10, 65535, true},
        {"blend group table past the body", In::Animation, 32, 0xFFFFFFF8u, false},
        {"weighted group table past the body", In::Animation, 36, 0xFFFFFFF8u, false},
        {"transition table past the body", In::Animation, 40, 0xFFFFFFFFu, false},
        {"event table past the body", In::Animation, 44, 0x80000000u, false},
    };
    // The full fixture's animation is used so that the lists are really there before one field is
    // spoiled.
    const kit::AnimationBlockSpec block = fullModelObject().animation.value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is built anew for each case, so the patches do not add up.
        auto body = kit::modelBody({animatedObject(block)});
        const auto& layout = body.objects[0];
        // Channel records are 20 bytes long, so adding 20 reaches the second one.
        const std::uint32_t base = c.in == In::Record    ? layout.record
                                   : c.in == In::Block   ? layout.animation.block
                                   : c.in == In::Channel ? layout.animation.channelTable + 20
                                                         : layout.animation.animationTable;
        // Counts are patched as 16 bits, because a 32-bit write would also change the two bytes
        // behind them.
        if (c.u16)
            body.body.bytes().patchU16(base + c.offset, static_cast<std::uint16_t>(c.value));
        else
            body.body.bytes().patchU32(base + c.offset, c.value);
        Model m;
        EXPECT_FALSE(readOne(body, m));
    }
}

} // namespace
} // namespace duskward
