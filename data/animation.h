#pragma once
// Skeletal animation: the animation data that a `Model` (data/model.h) carries, the pose that
// sampling an animation gives, and the timed events that an animation reports.
//
// A model's animation block holds key-framed channels and animations built from them. A channel
// moves one bone with three key lists (translation, rotation as Euler angles in radians about x, y
// and z, scale). An animation plays its own channel list on its clock and may add:
// - channel groups, each on a clock of its own (its own length, looping or held at its end);
// - blend groups, whose entries list the same number of channels; the i-th channels of all
//   entries move the same bone and are summed, each weighted by one of the 16 weights that the
//   caller hands to sampling;
// - weighted groups, played on a second clock while their weight is not zero.
// It also lists transitions to other animations (when the change may start and how long the
// blend lasts) and events. Time is counted in animation frames (floats).
//
// Sampling fills a `Pose`: for every bone its translation, rotation angles and scale. Bone 0, the
// root, always keeps its rest values: the travel of the whole model is taken apart as root motion
// (`Model::rootMotion`). Later steps of sampling overwrite earlier ones for the same bone.
#include "data/byte_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

struct Model;

// A sampled pose: one entry per bone of the model.
struct Pose {
    std::vector<std::array<float, 3>> translations;
    std::vector<std::array<float, 3>> rotations; // Euler angles in radians about x, y and z
    std::vector<std::array<float, 3>> scales;

    // This pose moved toward `other` by `weight` into `out` (which may be either pose). `out` gets
    // as many bones as the shorter of the two poses. Translations and scales move in a straight
    // line; each angle moves the shorter way round and ends in [-pi, pi].
    void blend(const Pose& other, float weight, Pose& out) const;

    bool operator==(const Pose&) const = default;
};

// An event of an animation, reported when the animation's clock crosses its frame. Kinds used by
// the world: 100 footstep (value: column of the level's footstep table), 101 weapon sound or
// state, 102 hand variant swap.
struct AnimationEvent {
    std::uint16_t frame = 0;
    std::int16_t kind = 0;
    std::uint16_t value = 0;
    std::uint16_t extra = 0;

    bool operator==(const AnimationEvent&) const = default;
};

// One key of a key list; the keys of a list are expected in increasing time.
struct AnimationKey {
    std::array<float, 3> value{};
    float time = 0.0f;

    bool operator==(const AnimationKey&) const = default;
};

// The keys that move one bone. Bone 0 is never posed by a channel.
struct AnimationChannel {
    std::int32_t bone = 0;
    std::vector<AnimationKey> translationKeys;
    std::vector<AnimationKey> rotationKeys; // angles
    std::vector<AnimationKey> scaleKeys;

    bool operator==(const AnimationChannel&) const = default;
};

// The number of weights that sampling takes; a weight index names one of them.
inline constexpr std::uint32_t kAnimationWeightCount = 16;
using AnimationWeights = std::array<float, kAnimationWeightCount>;

// Bit 0 of the flags of an animation or a group: the clock loops.
inline constexpr std::uint32_t kAnimationFlagLoop = 1u << 0;
// Animations only: the clock runs backwards.
inline constexpr std::uint32_t kAnimationFlagBackwards = 1u << 1;
// Animations only: the actor travels by `moveSpeed` per frame instead of by the root channel.
inline constexpr std::uint32_t kAnimationFlagMoveSpeed = 1u << 2;

// Channels on a clock of their own (channel groups), or played on the second clock while their
// weight is not zero (weighted groups).
struct ChannelGroup {
    std::uint32_t length = 0; // frames; 0 = the animation's own time
    std::uint32_t flags = 0;  // kAnimationFlagLoop (channel groups only)
    std::vector<std::uint32_t> channelList;
    std::uint32_t weightIndex = 0; // weighted groups only
    // Kept with weighted groups as read; nothing here interprets them.
    std::vector<std::array<std::uint16_t, 4>> cues;

    bool operator==(const ChannelGroup&) const = default;
};

struct BlendEntry {
    std::vector<std::uint32_t> channelList;
    std::uint32_t weightIndex = 0; // below kAnimationWeightCount

    bool operator==(const BlendEntry&) const = default;
};

// Entries whose i-th channels are summed by weight; every entry lists the same number.
struct BlendGroup {
    std::uint32_t length = 0;
    std::uint32_t flags = 0; // kAnimationFlagLoop
    std::vector<BlendEntry> entries;

    bool operator==(const BlendGroup&) const = default;
};

// Frames [from, to] of an animation during which a transition may start, and the frames of the
// target that they correspond to.
struct TransitionRange {
    std::uint16_t from = 0;
    std::uint16_t to = 0;
    std::uint16_t targetFrom = 0;
    std::uint16_t targetTo = 0;

    bool operator==(const TransitionRange&) const = default;
};

struct AnimationTransition {
    std::int32_t target = -1;      // animation index; -1 when the file named no animation
    float blendSpeed = 0.0f;       // travel rate while the blend runs
    std::uint32_t blendDuration = 0; // milliseconds
    std::vector<TransitionRange> ranges; // empty: the change may start at any frame

    bool operator==(const AnimationTransition&) const = default;
};

// What advancing an animation's clock did.
enum class AdvanceResult : std::int32_t { Running = 0, Wrapped = 1, Ended = 2 };

struct Animation {
    std::uint32_t length = 0; // frames
    std::uint32_t flags = 0;  // kAnimationFlagLoop, kAnimationFlagBackwards, kAnimationFlagMoveSpeed
    float moveSpeed = 0.0f;   // travel per frame with kAnimationFlagMoveSpeed
    // Playing rate in 1/4096 frame per millisecond.
    std::uint32_t rate = 0;
    std::vector<std::uint32_t> channelList; // played on the animation's own clock
    std::vector<ChannelGroup> channelGroups;
    std::vector<ChannelGroup> weightedGroups;
    std::vector<BlendGroup> blendGroups;
    std::vector<AnimationTransition> transitions;
    std::vector<AnimationEvent> events;

    // Moves `time` by `step` frames, forwards or backwards as the flags say. Past the end (or
    // below 0 backwards) a looping animation of non-zero length wraps and reports Wrapped; any
    // other stops at the end (at 0 backwards) and reports Ended.
    AdvanceResult advanceTime(float& time, float step) const;

    bool operator==(const Animation&) const = default;
};

// The value of a key list at time `t` into `out`. Before the first key, the first key's value;
// after the last, the last key's; between two keys, the straight line between them. With
// `angles`, each component moves the shorter way round (the result is not wrapped), and a key
// whose time equals `t` gives its value unchanged. False, with `out` unchanged, when there are no
// keys. The keys are searched from the first.
bool sampleKeyTrack(std::span<const AnimationKey> keys, float t, bool angles, std::array<float, 3>& out);

// Reads the animation block at body offset `blockOffset` of a G3DB body into `model`'s channels,
// animations and animation number table (replacing them); every read goes through `body`, whose
// flag a read that does not fit clears. The number table ends at `objectTableOffset` when it
// starts below it, else at the end of the body. Bad channel indices in channel lists are
// dropped and transition targets that name no animation become -1; the block fails on a header
// or a table that does not fit, a blend entry with a bad channel or weight index, or more data
// than a file of the body's size may decode (`modelDecodeLimit`, data/model.h).
bool readAnimationBlock(ByteReader& body, std::uint64_t blockOffset, std::uint64_t objectTableOffset, Model& model);

} // namespace duskward
