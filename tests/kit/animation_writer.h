#pragma once
// Writer of a model's animation block inside a G3DB body: channels with their key lists,
// animations with their channel lists, groups, transitions and events, and the animation number
// table. Everything is appended to the body; stored offsets are body offsets (positions in the
// body writer, which starts at body offset 0).
#include "kit/byte_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct AnimationKeySpec {
    float x = 0.0f, y = 0.0f, z = 0.0f, time = 0.0f;
};

struct ChannelSpec {
    std::uint16_t bone = 0;
    std::vector<AnimationKeySpec> translation;
    std::vector<AnimationKeySpec> rotation;
    std::vector<AnimationKeySpec> scale;
};

struct ChannelGroupSpec {
    std::uint16_t flags = 0;
    std::uint16_t length = 0;
    std::vector<std::uint16_t> channels;
};

struct WeightedGroupSpec {
    std::uint16_t flags = 0;
    std::uint16_t length = 0;
    std::vector<std::uint16_t> channels;
    std::uint32_t weightIndex = 0;
    std::vector<std::array<std::uint16_t, 4>> cues; // none: the cues offset is written as 0
};

struct BlendEntrySpec {
    std::vector<std::uint16_t> channels;
    std::uint32_t weightIndex = 0;
};

struct BlendGroupSpec {
    std::uint16_t flags = 0;
    std::uint16_t length = 0;
    std::vector<BlendEntrySpec> entries;
    // The number of channels per entry written at the head of the entry table; by default the
    // size of the first entry's list. Each entry's list is written as given.
    std::optional<std::uint32_t> channelsPerEntry;
};

struct TransitionSpec {
    float blendSpeed = 0.0f;
    std::uint16_t blendDuration = 0;
    // The target animation: its record offset is written, plus `targetShift` bytes. With a
    // negative target, `rawTargetOffset` is written instead.
    std::int32_t target = -1;
    std::uint32_t targetShift = 0;
    std::uint32_t rawTargetOffset = 0;
    std::vector<std::array<std::uint16_t, 4>> ranges; // from, to, target from, target to
};

struct EventSpec {
    std::uint16_t frame = 0;
    std::int16_t kind = 0;
    std::uint16_t value = 0;
    std::uint16_t extra = 0;
};

struct AnimationSpec {
    float moveSpeed = 0.0f;
    std::uint16_t length = 0;
    std::uint16_t flags = 0;
    std::uint16_t rate = 4096;
    std::vector<std::uint16_t> channels;
    std::vector<ChannelGroupSpec> channelGroups;
    std::vector<BlendGroupSpec> blendGroups;
    std::vector<WeightedGroupSpec> weightedGroups;
    std::vector<TransitionSpec> transitions;
    std::vector<EventSpec> events;
};

struct AnimationBlockSpec {
    std::vector<ChannelSpec> channels;
    std::vector<AnimationSpec> animations;
    std::vector<std::array<std::int16_t, 10>> numberRows;
    // Values written after the rows (a partial last row).
    std::vector<std::int16_t> numberTail;
};

// Body offsets of the parts of a written block.
struct AnimationBlockLayout {
    std::uint32_t block = 0; // 0: no block
    std::uint32_t channelTable = 0;
    std::uint32_t animationTable = 0;
    std::uint32_t numberTable = 0; // written last in the block
};

// Appends the block to `body` and returns where its parts went.
AnimationBlockLayout writeAnimationBlock(ByteWriter& body, const AnimationBlockSpec& block);

} // namespace kit
