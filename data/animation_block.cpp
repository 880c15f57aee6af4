// The animation block of a model object: channels with their key lists, animations with their
// groups, transitions and events, and the animation number table.
//
// Block header (body offsets; little-endian): u16 channel count, u16 animation count, u32 offset
// of the channel table (20-byte records), u32 offset of the animation table (48-byte records),
// u32 offset of the number table (rows of ten i16). Lists of channel indices are u16 each.
#include "data/animation.h"
#include "data/decode_budget.h"
#include "data/model.h"

#include <array>

namespace duskward {

namespace {

constexpr std::uint64_t kBlockHeaderSize = 16;

constexpr std::uint64_t kChannelRecordSize = 20;
constexpr std::uint64_t kKeySize = 16;

constexpr std::uint64_t kAnimationRecordSize = 48;
constexpr std::uint64_t kMoveSpeedAt = 0;
constexpr std::uint64_t kLengthAt = 4;
constexpr std::uint64_t kFlagsAt = 6;
constexpr std::uint64_t kChannelListCountAt = 8;
constexpr std::uint64_t kChannelGroupCountAt = 10;
constexpr std::uint64_t kBlendGroupCountAt = 12;
constexpr std::uint64_t kWeightedGroupCountAt = 14;
constexpr std::uint64_t kTransitionCountAt = 16;
constexpr std::uint64_t kEventCountAt = 18;
constexpr std::uint64_t kRateAt = 20;
constexpr std::uint64_t kChannelListAt = 24;
constexpr std::uint64_t kChannelGroupTableAt = 28;
constexpr std::uint64_t kBlendGroupTableAt = 32;
constexpr std::uint64_t kWeightedGroupTableAt = 36;
constexpr std::uint64_t kTransitionTableAt = 40;
constexpr std::uint64_t kEventTableAt = 44;

constexpr std::uint64_t kChannelGroupRecordSize = 16;
constexpr std::uint64_t kWeightedGroupRecordSize = 20;
constexpr std::uint64_t kBlendGroupRecordSize = 16;
constexpr std::uint64_t kBlendEntrySize = 12;
constexpr std::uint64_t kTransitionRecordSize = 16;
constexpr std::uint64_t kRangeSize = 8;
constexpr std::uint64_t kEventSize = 8;
constexpr std::uint64_t kCueSize = 8;
constexpr std::uint64_t kNumberRowSize = 20;
// A blend group whose entries claim more channels than this has no entries.
constexpr std::uint32_t kMaxChannelsPerBlendEntry = 255;

// `sizeForTable`, clearing the body's flag when the table does not fit.
template <typename T>
bool sizeList(ByteReader& body, std::uint64_t offset, std::uint64_t count, std::uint64_t recordSize,
              DecodeBudget& budget, std::vector<T>& list)
{
    if (sizeForTable(body, offset, count, recordSize, budget, list))
        return true;
    body.fail();
    return false;
}

// Four u16 at `at`: a cue, or a transition range (from, to, target from, target to).
std::array<std::uint16_t, 4> readQuad(ByteReader& body, std::uint64_t at)
{
    return {body.readU16At(at), body.readU16At(at + 2), body.readU16At(at + 4), body.readU16At(at + 6)};
}

bool readKeys(ByteReader& body, std::uint64_t offset, std::uint64_t count, DecodeBudget& budget,
              std::vector<AnimationKey>& keys)
{
    if (!sizeList(body, offset, count, kKeySize, budget, keys))
        return false;
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t at = offset + kKeySize * k;
        keys[k] = {{body.readF32At(at), body.readF32At(at + 4), body.readF32At(at + 8)}, body.readF32At(at + 12)};
    }
    return body.ok();
}

// A list of u16 channel indices; the indices below `channelCount` are kept, others dropped. Every
// stored index is paid for, kept or not, so that the reading itself stays bounded.
bool readChannelList(ByteReader& body, std::uint64_t offset, std::uint64_t count, std::uint64_t channelCount,
                     DecodeBudget& budget, std::vector<std::uint32_t>& list)
{
    list.clear();
    if (!body.fitsArray(offset, count, 2) || !budget.take(count, sizeof(std::uint32_t))) {
        body.fail();
        return false;
    }
    list.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint32_t channel = body.readU16At(offset + 2 * k);
        if (channel < channelCount)
            list.push_back(channel);
    }
    return body.ok();
}

bool readChannels(ByteReader& body, std::uint64_t table, std::uint64_t count, DecodeBudget& budget, Model& out)
{
    if (!sizeList(body, table, count, kChannelRecordSize, budget, out.channels))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + kChannelRecordSize * i;
        AnimationChannel& channel = out.channels[i];
        channel.bone = body.readU16At(at + 6);
        if (!readKeys(body, body.readU32At(at + 8), body.readU16At(at), budget, channel.translationKeys) ||
            !readKeys(body, body.readU32At(at + 12), body.readU16At(at + 2), budget, channel.rotationKeys) ||
            !readKeys(body, body.readU32At(at + 16), body.readU16At(at + 4), budget, channel.scaleKeys))
            return false;
    }
    return true;
}

// The animation index that a transition's stored record offset names, or -1.
std::int32_t transitionTarget(std::uint64_t recordOffset, std::uint64_t animationTable, std::uint64_t animationCount)
{
    if (recordOffset < animationTable)
        return -1;
    const std::uint64_t difference = recordOffset - animationTable;
    if (difference % kAnimationRecordSize != 0 || difference / kAnimationRecordSize >= animationCount)
        return -1;
    return static_cast<std::int32_t>(difference / kAnimationRecordSize);
}

bool readTransitions(ByteReader& body, std::uint64_t record, std::uint64_t animationTable,
                     std::uint64_t animationCount, DecodeBudget& budget, Animation& out)
{
    const std::uint64_t table = body.readU32At(record + kTransitionTableAt);
    const std::uint64_t count = body.readU16At(record + kTransitionCountAt);
    if (!sizeList(body, table, count, kTransitionRecordSize, budget, out.transitions))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + kTransitionRecordSize * i;
        AnimationTransition& transition = out.transitions[i];
        transition.blendSpeed = body.readF32At(at);
        transition.blendDuration = body.readU16At(at + 4);
        transition.target = transitionTarget(body.readU32At(at + 8), animationTable, animationCount);
        const std::uint64_t rangeTable = body.readU32At(at + 12);
        const std::uint64_t rangeCount = body.readU16At(at + 6);
        if (!sizeList(body, rangeTable, rangeCount, kRangeSize, budget, transition.ranges))
            return false;
        for (std::uint64_t r = 0; r < rangeCount; ++r) {
            const auto range = readQuad(body, rangeTable + kRangeSize * r);
            transition.ranges[r] = {range[0], range[1], range[2], range[3]};
        }
    }
    return body.ok();
}

bool readEvents(ByteReader& body, std::uint64_t record, DecodeBudget& budget, Animation& out)
{
    const std::uint64_t table = body.readU32At(record + kEventTableAt);
    const std::uint64_t count = body.readU16At(record + kEventCountAt);
    if (!sizeList(body, table, count, kEventSize, budget, out.events))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + kEventSize * i;
        out.events[i] = {body.readU16At(at), body.readI16At(at + 2), body.readU16At(at + 4), body.readU16At(at + 6)};
    }
    return body.ok();
}

// Channel groups (16-byte records) and weighted groups (20-byte records) share their first 12
// bytes: u16 channel count, u16 cue count (weighted groups; channel groups leave it unread), u16
// flags, u16 length, u32 offset of the channel list. Weighted groups add a u32 weight index and
// a u32 offset of their cues (0 = none).
bool readGroups(ByteReader& body, std::uint64_t table, std::uint64_t count, bool weighted, std::uint64_t channelCount,
                DecodeBudget& budget, std::vector<ChannelGroup>& out)
{
    const std::uint64_t recordSize = weighted ? kWeightedGroupRecordSize : kChannelGroupRecordSize;
    if (!sizeList(body, table, count, recordSize, budget, out))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + recordSize * i;
        ChannelGroup& group = out[i];
        group.flags = body.readU16At(at + 4);
        group.length = body.readU16At(at + 6);
        if (!readChannelList(body, body.readU32At(at + 8), body.readU16At(at), channelCount, budget,
                             group.channelList))
            return false;
        if (!weighted)
            continue;
        group.weightIndex = body.readU32At(at + 12);
        const std::uint64_t cues = body.readU32At(at + 16);
        const std::uint64_t cueCount = cues == 0 ? 0 : body.readU16At(at + 2);
        if (!sizeList(body, cues, cueCount, kCueSize, budget, group.cues))
            return false;
        for (std::uint64_t k = 0; k < cueCount; ++k)
            group.cues[k] = readQuad(body, cues + kCueSize * k);
    }
    return body.ok();
}

// Blend groups: the entry table starts with the number of channels of every entry; then 12-byte
// entries (u32 offset of the entry's channel list, u32 weight index, a word nothing reads).
bool readBlendGroups(ByteReader& body, std::uint64_t record, std::uint64_t channelCount, DecodeBudget& budget,
                     Animation& out)
{
    const std::uint64_t table = body.readU32At(record + kBlendGroupTableAt);
    const std::uint64_t count = body.readU16At(record + kBlendGroupCountAt);
    if (!sizeList(body, table, count, kBlendGroupRecordSize, budget, out.blendGroups))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = table + kBlendGroupRecordSize * i;
        BlendGroup& group = out.blendGroups[i];
        group.flags = body.readU16At(at + 4);
        group.length = body.readU16At(at + 6);
        const std::uint64_t entryCount = body.readU16At(at);
        if (entryCount == 0)
            continue;
        const std::uint64_t entryTable = body.readU32At(at + 8);
        const std::uint64_t channelsPerEntry = body.readU32At(entryTable);
        if (!body.ok())
            return false;
        if (channelsPerEntry > kMaxChannelsPerBlendEntry)
            continue;
        if (!sizeList(body, entryTable + 4, entryCount, kBlendEntrySize, budget, group.entries))
            return false;
        for (std::uint64_t e = 0; e < entryCount; ++e) {
            const std::uint64_t entryAt = entryTable + 4 + kBlendEntrySize * e;
            BlendEntry& entry = group.entries[e];
            entry.weightIndex = body.readU32At(entryAt + 4);
            if (!readChannelList(body, body.readU32At(entryAt), channelsPerEntry, channelCount, budget,
                                 entry.channelList))
                return false;
            // A dropped index would shift the entry's channels against the other entries'.
            if (entry.channelList.size() != channelsPerEntry || entry.weightIndex >= kAnimationWeightCount) {
                body.fail();
                return false;
            }
        }
    }
    return body.ok();
}

bool readAnimations(ByteReader& body, std::uint64_t table, std::uint64_t count, std::uint64_t channelCount,
                    DecodeBudget& budget, Model& out)
{
    if (!sizeList(body, table, count, kAnimationRecordSize, budget, out.animations))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = table + kAnimationRecordSize * i;
        Animation& animation = out.animations[i];
        animation.moveSpeed = body.readF32At(record + kMoveSpeedAt);
        animation.length = body.readU16At(record + kLengthAt);
        animation.flags = body.readU16At(record + kFlagsAt);
        animation.rate = body.readU16At(record + kRateAt);
        const auto tableAt = [&](std::uint64_t offsetAt) { return body.readU32At(record + offsetAt); };
        const auto countAt = [&](std::uint64_t countOffset) { return body.readU16At(record + countOffset); };
        if (!readTransitions(body, record, table, count, budget, animation) ||
            !readEvents(body, record, budget, animation) ||
            !readChannelList(body, tableAt(kChannelListAt), countAt(kChannelListCountAt), channelCount, budget,
                             animation.channelList) ||
            !readGroups(body, tableAt(kChannelGroupTableAt), countAt(kChannelGroupCountAt), false, channelCount,
                        budget, animation.channelGroups) ||
            !readGroups(body, tableAt(kWeightedGroupTableAt), countAt(kWeightedGroupCountAt), true, channelCount,
                        budget, animation.weightedGroups) ||
            !readBlendGroups(body, record, channelCount, budget, animation))
            return false;
    }
    return true;
}

// Rows of ten i16 from `offset` up to `end`: a row is started while at least two bytes remain; a
// value that does not end by `end` stays -1, so a last partial row is filled with -1.
bool readNumberTable(ByteReader& body, std::uint64_t offset, std::uint64_t end, DecodeBudget& budget, Model& out)
{
    for (std::uint64_t at = offset; at < end && end - at >= 2 && body.ok(); at += kNumberRowSize) {
        if (!budget.take(1, sizeof(out.animationTable.front()))) {
            body.fail();
            return false;
        }
        auto& row = out.animationTable.emplace_back();
        row.fill(-1);
        for (std::uint64_t k = 0; k < row.size() && end - at >= 2 * k + 2; ++k)
            row[k] = body.readI16At(at + 2 * k);
    }
    return body.ok();
}

} // namespace

bool readAnimationBlock(ByteReader& body, std::uint64_t blockOffset, std::uint64_t objectTableOffset, Model& model,
                        DecodeBudget& budget)
{
    model.channels.clear();
    model.animations.clear();
    model.animationTable.clear();
    if (!body.fits(blockOffset, kBlockHeaderSize)) {
        body.fail();
        return false;
    }
    const std::uint64_t channelCount = body.readU16At(blockOffset);
    const std::uint64_t animationCount = body.readU16At(blockOffset + 2);
    const std::uint64_t channelTable = body.readU32At(blockOffset + 4);
    const std::uint64_t animationTable = body.readU32At(blockOffset + 8);
    const std::uint64_t numberTable = body.readU32At(blockOffset + 12);
    if (!readChannels(body, channelTable, channelCount, budget, model) ||
        !readAnimations(body, animationTable, animationCount, channelCount, budget, model))
        return false;
    const std::uint64_t numberTableEnd = numberTable < objectTableOffset ? objectTableOffset : body.length();
    return readNumberTable(body, numberTable, numberTableEnd, budget, model);
}

bool readAnimationBlock(ByteReader& body, std::uint64_t blockOffset, std::uint64_t objectTableOffset, Model& model)
{
    DecodeBudget budget(modelDecodeLimit(body.length()));
    return readAnimationBlock(body, blockOffset, objectTableOffset, model, budget);
}

} // namespace duskward
