#pragma once
// Property animations: short keyframed programs in a level's or model's G3DB chunk that switch
// and colour things over time. A light uses one to switch on and off, change its colour and run a
// value; a part of an object or a weapon uses one to be seen or unseen, change how it is blended
// and tint itself.
//
// A `PropertyAnimation` is a length (ms), a start value for the player's accumulator (20.12 fixed
// point, 4096 = 1.0; negative = keep the accumulator) and tracks of integer keys (the key walks
// are those of the effect tracks, data/effect.h). A `PropertyAnimationPlayer` runs one animation
// against a target record: a `ColourTarget` (a light) or a `PartTarget` (the display state of a
// model part). A player is idle without an animation, running while its elapsed time is below
// the length and finished once it reaches it; a finished player changes nothing until it is
// started again, and targets keep whatever the last key set.
//
// The player shares ownership of its animation, so that replacing the owner's list (a level
// change) never leaves a player pointing at freed memory. Products of values and times and the
// accumulator are computed in 64 bits and then wrapped to 32, as the game's own 32-bit arithmetic
// does; the elapsed time is held at the top of the 32-bit range instead of wrapping, so that a
// finished player stays finished.
#include "data/effect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace duskward {

using PropertyTrack = KeyTrack<std::int32_t>;
using PropertyKey = TrackKey<std::int32_t>;

// Property track kinds (which target field each sets).
inline constexpr std::int32_t kPropertyTrackShown = 0;     // ColourTarget::visible, PartTarget::seen
inline constexpr std::int32_t kPropertyTrackBlended = 1;   // PartTarget::blended
inline constexpr std::int32_t kPropertyTrackBlendMode = 2; // PartTarget::blendMode
inline constexpr std::int32_t kPropertyTrackFlat = 3;      // PartTarget::flat
inline constexpr std::int32_t kPropertyTrackColour = 4;    // interpolated colour of both targets
inline constexpr std::int32_t kPropertyTrackSecondFlag = 6; // ColourTarget::secondFlag (set by 0)
inline constexpr std::int32_t kPropertyTrackRate = 7;       // ColourTarget::value through the accumulator
inline constexpr std::int32_t kPropertyTrackRandomRate = 8; // the same, each positive value spread

inline constexpr std::uint32_t kPropertyAnimationMaxCount = 256;
inline constexpr std::uint64_t kPropertyAnimationRecordSize = 20;

struct PropertyAnimation {
    std::int32_t length = 0;     // ms
    std::int32_t startValue = 0; // 20.12 fixed point; negative = keep the accumulator
    std::vector<PropertyTrack> tracks;

    bool operator==(const PropertyAnimation&) const = default;
};

// What a light's animation drives.
struct ColourTarget {
    bool visible = false;
    std::array<std::uint8_t, 3> colour{}; // red, green, blue
    bool secondFlag = false;
    float value = 0.0f; // the accumulator's integer part

    bool operator==(const ColourTarget&) const = default;
};

// What a model part's animation drives.
struct PartTarget {
    bool seen = false;
    bool blended = false;
    std::int32_t blendMode = 0; // 0..3
    bool flat = false;
    std::array<std::uint8_t, 3> colour{}; // red, green, blue

    bool operator==(const PartTarget&) const = default;
};

class PropertyAnimationPlayer {
public:
    const PropertyAnimation* definition() const { return definition_.get(); }
    const std::shared_ptr<const PropertyAnimation>& sharedDefinition() const { return definition_; }

    // Sets the animation (or none) and elapsed 0; the accumulator stays.
    void start(std::shared_ptr<const PropertyAnimation> definition);
    // As start; an animation whose startValue is 0 or more also sets the accumulator to it and
    // the target's value to its integer part.
    void startWithValue(std::shared_ptr<const PropertyAnimation> definition, ColourTarget& target);
    // Advance by `ms` while running: the tracks see elapsed .. elapsed + ms.
    void advanceColour(ColourTarget& target, std::int32_t ms);
    void advancePart(PartTarget& target, std::int32_t ms);
    // While running, advance to the length at once: every key below the length takes effect.
    void finishColour(ColourTarget& target);
    void finishPart(PartTarget& target);

    std::int32_t elapsed = 0;     // ms since the animation started
    std::int32_t accumulator = 0; // 20.12 fixed point: the running value of the rate tracks

private:
    bool runs(std::int64_t ms) const;
    void stepColour(ColourTarget& target, std::int64_t ms);
    void stepPart(PartTarget& target, std::int64_t ms);

    std::shared_ptr<const PropertyAnimation> definition_;
};

// The colour of a colour track at `time`: with the first key i (from 1) later than the time,
// d = max(time(i) - time(i - 1), 1), f = (time - time(i - 1)) x 256 / d and each value
// value(i - 1) + (value(i) - value(i - 1)) x f / 256 (divisions truncating toward zero); the last
// key's values when no key is later. Nothing is written for a track without keys. The time is
// 64-bit so that elapsed + step cannot wrap; products are formed in 64 bits and the results
// wrapped to 32.
void sampleColourTrack(std::span<const PropertyKey> keys, std::int64_t time, std::array<std::int32_t, 3>& out);

// Appends the animations of the G3DB body that starts at file offset `bodyOffset`: at most 256.
// False when a 20-byte record does not lie wholly inside the file (those before it stay
// appended); tracks and keys past the end read as 0.
bool readPropertyAnimations(std::span<const std::uint8_t> file, std::uint64_t bodyOffset,
                            std::vector<PropertyAnimation>& out);

// The animations of a level file and of a model file, their G3DB body found as for the effects
// (data/effect.h). `out` is emptied first.
bool readLevelPropertyAnimations(const std::string& gameFolder, std::int32_t levelNumber, const std::string& fileName,
                                 std::vector<PropertyAnimation>& out);
bool readLevelPropertyAnimations(std::span<const std::uint8_t> file, std::vector<PropertyAnimation>& out);
bool readModelPropertyAnimations(const std::string& gameFolder, const std::string& path,
                                 std::vector<PropertyAnimation>& out);
bool readModelPropertyAnimations(std::span<const std::uint8_t> file, std::vector<PropertyAnimation>& out);

} // namespace duskward
