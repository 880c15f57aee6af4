/*
 * Serialises an animation block children first: key arrays and index lists are appended before the
 * records that point at them, and their offsets wait in local vectors until the records are
 * written in the same order. Where a record has to precede its data, as the block header and the
 * 48-byte animation records do, its offset words are reserved as zeros and patched later.
 * writeAnimationBlock drives the sequence and calls writeAnimationTables once per animation to
 * fill that record's six offsets. All offsets come from the body's current size, so the order of
 * the appends decides the layout.
 */
#include "kit/animation_writer.h"

#include <cstddef>

namespace kit {

namespace {

std::uint32_t here(const ByteWriter& body)
{
    return static_cast<std::uint32_t>(body.size());
}

// Counts are stored in 16 bits and the cast keeps the low ones, so a list of 65536 items would be
// counted as 0.
std::uint16_t count16(std::size_t n)
{
    return static_cast<std::uint16_t>(n);
}

std::uint32_t writeKeys(ByteWriter& body, const std::vector<AnimationKeySpec>& keys)
{
    const std::uint32_t at = here(body);
    for (const auto& k : keys)
        body.f32(k.x).f32(k.y).f32(k.z).f32(k.time);
    return at;
}

// Three values take 6 bytes and get 2 bytes of padding, which keeps the next record on a multiple
// of 4. An empty list writes nothing and still returns the current offset, not 0.
std::uint32_t writeList(ByteWriter& body, const std::vector<std::uint16_t>& list)
{
    const std::uint32_t at = here(body);
    for (const auto v : list)
        body.u16(v);
    body.align(4);
    return at;
}

std::uint32_t writeQuads(ByteWriter& body, const std::vector<std::array<std::uint16_t, 4>>& quads)
{
    const std::uint32_t at = here(body);
    for (const auto& q : quads)
        body.u16(q[0]).u16(q[1]).u16(q[2]).u16(q[3]);
    return at;
}

// The tables of one animation, each record patched into `record` (the animation's 48 bytes).
void writeAnimationTables(ByteWriter& body, std::uint32_t record, std::uint32_t animationTable,
                          const AnimationSpec& a)
{
    // Bytes 24 to 47 of the record are six offsets in the same order as the six counts before
    // them: channels, channel groups, blend groups, weighted groups, transitions, events.
    body.patchU32(record + 24, writeList(body, a.channels));

    // All lists go out before the first group record, because the 16-byte records must follow each
    // other without gaps.
    std::vector<std::uint32_t> lists;
    for (const auto& g : a.channelGroups)
        lists.push_back(writeList(body, g.channels));
    const std::uint32_t groups = here(body);
    for (std::size_t i = 0; i < a.channelGroups.size(); ++i) {
        const auto& g = a.channelGroups[i];
        body.u16(count16(g.channels.size())).u16(0xEEEE).u16(g.flags).u16(g.length).u32(lists[i]).u32(0xEEEEEEEE);
    }
    body.patchU32(record + 28, groups);

    // Blend groups nest one level deeper: the channel lists of a group's entries, then its entry
    // table (one count word and 12 bytes per entry), and after all groups the 16-byte group
    // records.
    std::vector<std::uint32_t> entryTables;
    for (const auto& g : a.blendGroups) {
        std::vector<std::uint32_t> entryLists;
        for (const auto& e : g.entries)
            entryLists.push_back(writeList(body, e.channels));
        entryTables.push_back(here(body));
        // The emptiness test protects front(), since the argument of value_or is evaluated even
        // when channelsPerEntry is set.
        const std::uint32_t perEntry = g.channelsPerEntry.value_or(
            g.entries.empty() ? 0u : static_cast<std::uint32_t>(g.entries.front().channels.size()));
        body.u32(perEntry);
        for (std::size_t k = 0; k < g.entries.size(); ++k)
            body.u32(entryLists[k]).u32(g.entries[k].weightIndex).u32(0xEEEEEEEE);
    }
    const std::uint32_t blends = here(body);
    for (std::size_t i = 0; i < a.blendGroups.size(); ++i) {
        const auto& g = a.blendGroups[i];
        body.u16(count16(g.entries.size())).u16(0xEEEE).u16(g.flags).u16(g.length).u32(entryTables[i]).u32(0xEEEEEEEE);
    }
    body.patchU32(record + 32, blends);

    std::vector<std::uint32_t> weightedLists, cueTables;
    for (const auto& g : a.weightedGroups) {
        weightedLists.push_back(writeList(body, g.channels));
        cueTables.push_back(g.cues.empty() ? 0u : writeQuads(body, g.cues));
    }
    const std::uint32_t weighted = here(body);
    for (std::size_t i = 0; i < a.weightedGroups.size(); ++i) {
        const auto& g = a.weightedGroups[i];
        body.u16(count16(g.channels.size())).u16(count16(g.cues.size())).u16(g.flags).u16(g.length);
        body.u32(weightedLists[i]).u32(g.weightIndex).u32(cueTables[i]);
    }
    body.patchU32(record + 36, weighted);

    std::vector<std::uint32_t> rangeTables;
    for (const auto& t : a.transitions)
        rangeTables.push_back(writeQuads(body, t.ranges));
    const std::uint32_t transitions = here(body);
    for (std::size_t i = 0; i < a.transitions.size(); ++i) {
        const auto& t = a.transitions[i];
        // With the animation table at 200, target 2 and shift 4 this gives 200 + 96 + 4 = 300.
        // Records have a fixed size, so a transition can point at a later animation as easily as
        // an earlier one.
        const std::uint32_t target = t.target >= 0
                                         ? animationTable + 48 * static_cast<std::uint32_t>(t.target) + t.targetShift
                                         : t.rawTargetOffset;
        body.f32(t.blendSpeed).u16(t.blendDuration).u16(count16(t.ranges.size())).u32(target).u32(rangeTables[i]);
    }
    body.patchU32(record + 40, transitions);

    const std::uint32_t events = here(body);
    for (const auto& e : a.events)
        body.u16(e.frame).i16(e.kind).u16(e.value).u16(e.extra);
    body.patchU32(record + 44, events);
}

} // namespace

AnimationBlockLayout writeAnimationBlock(ByteWriter& body, const AnimationBlockSpec& block)
{
    body.align(4);
    AnimationBlockLayout layout;
    layout.block = here(body);
    body.u16(count16(block.channels.size())).u16(count16(block.animations.size())).zeros(12);

    std::vector<std::array<std::uint32_t, 3>> keyLists;
    // Braced initialisers are evaluated left to right, so the key arrays land in the body as
    // translation, rotation, scale.
    for (const auto& c : block.channels)
        keyLists.push_back({writeKeys(body, c.translation), writeKeys(body, c.rotation), writeKeys(body, c.scale)});
    layout.channelTable = here(body);
    for (std::size_t i = 0; i < block.channels.size(); ++i) {
        const auto& c = block.channels[i];
        body.u16(count16(c.translation.size())).u16(count16(c.rotation.size())).u16(count16(c.scale.size()));
        body.u16(c.bone);
        body.u32(keyLists[i][0]).u32(keyLists[i][1]).u32(keyLists[i][2]);
    }

    layout.animationTable = here(body);
    // The fields up to the filler take 24 bytes and the reserved offsets another 24. The total
    // must stay equal to the 48 used for the record stride below and for transition targets.
    for (const auto& a : block.animations) {
        body.f32(a.moveSpeed).u16(a.length).u16(a.flags).u16(count16(a.channels.size()));
        body.u16(count16(a.channelGroups.size())).u16(count16(a.blendGroups.size()));
        body.u16(count16(a.weightedGroups.size())).u16(count16(a.transitions.size())).u16(count16(a.events.size()));
        body.u16(a.rate).u16(0xEEEE).zeros(24);
    }
    // The tables vary in size, so they are written in a second pass, once all records stand side
    // by side.
    for (std::size_t i = 0; i < block.animations.size(); ++i)
        writeAnimationTables(body, layout.animationTable + 48 * static_cast<std::uint32_t>(i), layout.animationTable,
                             block.animations[i]);

    // A row takes 20 bytes. No padding follows the tail, so an odd number of tail values leaves
    // the body off a multiple of 4.
    layout.numberTable = here(body);
    for (const auto& row : block.numberRows) {
        for (const auto v : row)
            body.i16(v);
    }
    for (const auto v : block.numberTail)
        body.i16(v);

    body.patchU32(layout.block + 4, layout.channelTable);
    body.patchU32(layout.block + 8, layout.animationTable);
    body.patchU32(layout.block + 12, layout.numberTable);
    return layout;
}

} // namespace kit
