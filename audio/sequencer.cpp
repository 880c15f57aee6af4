/*
 * Decodes a sequence's bytes into events one tick at a time, keeping position, clock, levels and
 * section state between ticks. `start` resets that state and has to come before `tick` does
 * anything. `tick` moves the fades and the clock, decodes a delta and passes each due event to
 * `handleEvent`, which sets the read position past the event. A section marker goes on to
 * `sectionMarker`, which may replace that position through `jumpToEntry`. `selectSection` and
 * `startFade` only set fields that later ticks act on.
 */
#include "audio/sequencer.h"

#include <algorithm>
#include <limits>

namespace duskward {
namespace {

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
// A delta saturates here; its further bytes are still stepped over.
constexpr std::uint64_t kMaxDelta = std::uint64_t{1} << 31;
constexpr std::int32_t kLevelShift = 7;
constexpr std::int32_t kMaxLevel = 127;
constexpr std::int32_t kSectionMarkerOffset = 64;

// The high 4 bits of a status byte. `SequenceEvent` has its own NoteOn and NoteOff, numbered 0 and
// 1, so the two sets are not interchangeable.
enum Status : std::uint8_t {
    NoteOff = 0x8,
    NoteOn = 0x9,
    Controller = 0xB,
    Program = 0xC,
    PitchBend = 0xE,
    System = 0xF,
};
constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaEnd = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x33;
constexpr std::uint8_t kControllerVolume = 7;
constexpr std::uint8_t kControllerPan = 10;
constexpr std::uint8_t kControllerSection = 98;
constexpr std::uint8_t kControllerScriptMarker = 103;
constexpr std::uint8_t kControllerIgnoredLong = 105;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    // Testing against the room left keeps the sum from overflowing; the subtraction itself cannot
    // overflow because the clock is never negative.
    return b > kMaxInt64 - a ? kMaxInt64 : a + b;
}

// a x b / c, truncated, for a >= 0, 0 <= b < 2^32 and 0 < c < 2^24, without forming a x b: a
// tempo change scales the step by old tempo / new tempo, and the step and the chunk's tempo may
// each be large. With a = q c + r the result is q b + r b / c, where r b stays below 2^56; a
// result past the 64-bit range saturates.
std::int64_t scaleSaturating(std::int64_t a, std::int64_t b, std::int64_t c)
{
    const std::int64_t q = a / c;
    const std::int64_t r = a % c;
    const std::int64_t low = r * b / c;
    // Compares by division, so q x b is formed only once it is known to fit. The test for a zero b
    // keeps it out of the divisor.
    if (b != 0 && q > (kMaxInt64 - low) / b)
        return kMaxInt64;
    return q * b + low;
}

// One side's fade: toward the target by the step per tick; a zero step waits for ever.
void advanceFade(std::int32_t& level, std::int32_t& target, std::int32_t& fadeStep)
{
    if (target < 0)
        return;
    const std::int64_t next = std::int64_t{level} + fadeStep;
    // The level is compared before it moves, so it may pass the target by less than one step, and
    // the fade closes on the following tick. From 0 to 8192 with step 40 it reaches 8200 on tick
    // 205 and ends on tick 206.
    if (fadeStep > 0) {
        if (level < target) {
            level = static_cast<std::int32_t>(std::min<std::int64_t>(next, kFullChannelLevel));
            return;
        }
    } else if (fadeStep < 0) {
        // A step that would reach 0 or below is not taken. From 16256 to 0 with step -81 the level
        // is 56 after 200 ticks; the next would be -25, so the fade ends at 56, which reads as 0
        // once shifted down.
        if (target < level && next > 0) {
            level = static_cast<std::int32_t>(next);
            return;
        }
    } else {
        return;
    }
    target = -1;
    fadeStep = 0;
}

// `ticks` must not be 0; `startFade` passes at least 200. The quotient is cut toward zero, so 0 to
// 16256 over 400 ticks gives 40 rather than 40.64 and takes 407 ticks.
std::int32_t fadeStepFor(std::int32_t target, std::int32_t level, std::int64_t ticks)
{
    return static_cast<std::int32_t>((std::int64_t{target} - level) / ticks);
}

} // namespace

void SequencePlayer::start(const SongSequence* played, std::int32_t left, std::int32_t right, std::int32_t chosen,
                           std::int32_t playTimes)
{
    *this = SequencePlayer{};
    sequence = played;
    playing = true;
    if (played) {
        readPosition = played->eventsStart;
        // The rate counts clock units per second: 96000 gives 480 per tick, and a remainder is
        // dropped.
        step = played->rate / kTicksPerSecond;
        const auto& data = played->data;
        if (data.size() >= 10)
            tempo = std::int64_t{data[6]} << 24 | std::int64_t{data[7]} << 16 | std::int64_t{data[8]} << 8 | data[9];
    }
    leftLevel = (left & 255) << kLevelShift;
    rightLevel = (right & 255) << kLevelShift;
    section = chosen;
    // Equal `section` and `markerSection` mean that no switch is pending, so a `selectSection`
    // made before the first marker is taken directly instead of being queued.
    markerSection = chosen;
    times = playTimes;
}

// Clearing `playing` makes later ticks return at once, so a start yields at most one release
// event.
void SequencePlayer::endSequence(std::vector<SequenceEvent>& events)
{
    playing = false;
    events.push_back({SequenceEvent::ReleaseAll, 0, 60, 0});
}

void SequencePlayer::tick(std::vector<SequenceEvent>& events)
{
    if (!playing || !sequence)
        return;
    advanceFade(leftLevel, leftTarget, leftFadeStep);
    advanceFade(rightLevel, rightTarget, rightFadeStep);
    clock = saturatingAdd(clock, step);

    const std::vector<std::uint8_t>& data = sequence->data;
    const auto length = static_cast<std::int64_t>(data.size());
    std::int64_t deltaBytes = 0;
    // Leaving by either cap loses nothing: the position and the unspent clock stay, so events
    // still due are handled on the next tick. The byte cap is tested between events, so the last
    // delta may run past it.
    for (int handled = 0; handled < kMaxEventsPerTick && deltaBytes < kMaxDeltaBytesPerTick; ++handled) {
        if (readPosition >= length) {
            endSequence(events);
            return;
        }
        // The delta, most significant group first; a set high bit continues it while bytes remain.
        const std::int64_t eventStart = readPosition;
        std::int64_t at = readPosition;
        std::uint64_t delta = 0;
        for (;;) {
            const std::uint8_t byte = data[static_cast<std::size_t>(at++)];
            delta = std::min((delta << 7) | (byte & 0x7Fu), kMaxDelta);
            if (!(byte & 0x80) || at >= length)
                break;
        }
        deltaBytes += at - eventStart;
        // Bytes 0x81 0x48 give 1 x 128 + 72 = 200, due at 200000. With step 480 and a clock
        // starting at 0 that is met on tick 417, at 200160; the 160 left over counts toward the
        // next event, so rounding to ticks does not add up.
        const auto due = static_cast<std::int64_t>(delta) * kClockUnitsPerDelta;
        if (clock < due)
            return; // read again next tick
        clock -= due;
        readPosition = at;
        if (at >= length) {
            playing = false;
            return;
        }
        if (!handleEvent(eventStart, at, events))
            return;
    }
}

bool SequencePlayer::handleEvent(std::int64_t eventStart, std::int64_t at, std::vector<SequenceEvent>& events)
{
    const std::vector<std::uint8_t>& data = sequence->data;
    const auto length = static_cast<std::int64_t>(data.size());
    // Data bytes past the chunk's end read as 0.
    const auto byteAt = [&](std::int64_t offset) -> std::int32_t {
        return offset < length ? data[static_cast<std::size_t>(offset)] : 0;
    };
    // Read without a bounds check: `tick` has already made sure that `at` is inside the chunk.
    const std::uint8_t status = data[static_cast<std::size_t>(at)];
    const std::int32_t track = status & 0x0F;
    const auto trackIndex = static_cast<std::size_t>(track);
    switch (status >> 4) {
    case NoteOff:
        readPosition = at + 2;
        events.push_back({SequenceEvent::NoteOff, track, 60, 0});
        return true;
    case NoteOn:
        readPosition = at + 3;
        // The program is taken when the note starts, so a later program change affects only later
        // notes.
        events.push_back({SequenceEvent::NoteOn, track, byteAt(at + 1) - 12, trackProgram[trackIndex]});
        return true;
    case Controller:
        switch (byteAt(at + 1)) {
        case kControllerVolume:
            readPosition = at + 3;
            // The event names only the track; its new volume has to be read from `trackVolume`.
            // Pan works the same way.
            trackVolume[trackIndex] = byteAt(at + 2);
            events.push_back({SequenceEvent::TrackVolume, track, 60, 0});
            return true;
        case kControllerPan:
            readPosition = at + 3;
            trackPan[trackIndex] = byteAt(at + 2);
            events.push_back({SequenceEvent::TrackPan, track, 60, 0});
            return true;
        case kControllerSection:
            readPosition = at + 3;
            return sectionMarker(byteAt(at + 2), eventStart, events);
        case kControllerScriptMarker:
            readPosition = at + 4;
            events.push_back({SequenceEvent::ScriptMarker, track, byteAt(at + 2), byteAt(at + 3)});
            return true;
        case kControllerIgnoredLong:
            readPosition = at + 4;
            return true;
        default:
            readPosition = at + 3;
            return true;
        }
    case Program:
        readPosition = at + 2;
        trackProgram[trackIndex] = byteAt(at + 1);
        return true;
    case PitchBend:
        readPosition = at + 3;
        return true;
    case System:
        if (status != kMetaEvent)
            break;
        switch (byteAt(at + 1)) {
        case kMetaEnd:
            readPosition = at + 2;
            endSequence(events);
            return false;
        case kMetaTempo:
            // No length byte; cut short by the chunk's end it is a plain 1-byte meta event.
            if (length - (at + 2) >= 3) {
                readPosition = at + 5;
                const std::int64_t newTempo = byteAt(at + 2) << 16 | byteAt(at + 3) << 8 | byteAt(at + 4);
                // A tempo of 0 would become a divisor, so it is stepped over and the old tempo
                // stays.
                if (newTempo != 0) {
                    // The step goes by old tempo / new tempo: 480 at tempo 500000 becomes 960 at
                    // 250000. Both fields must change together, since the next change scales from
                    // this tempo.
                    step = scaleSaturating(step, tempo, newTempo);
                    tempo = newTempo;
                }
                return true;
            }
            readPosition = at + 2;
            return true;
        default:
            readPosition = at + 2;
            return true;
        }
    default:
        break;
    }
    // Any other status has no data bytes.
    readPosition = at + 1;
    return true;
}

// With section 2 chosen, values 2 and 66 are passed by, 3 is the end of the section, and 5 or 67
// jump to entry 4, the section's start. Values from 64 up are tested first, so they never count as
// an end.
bool SequencePlayer::sectionMarker(std::int32_t value, std::int64_t eventStart, std::vector<SequenceEvent>& events)
{
    const std::int64_t u = section;
    if (value >= kSectionMarkerOffset) {
        markerSection = section;
        if (value - kSectionMarkerOffset != u)
            jumpToEntry(2 * u, eventStart);
        return true;
    }
    if (value == u) {
        markerSection = section;
        return true;
    }
    if (value == u + 1) {
        // The end of the chosen section.
        if (queuedSection != -1) {
            section = queuedSection;
            markerSection = queuedSection;
            times = queuedTimes;
            queuedSection = -1;
            jumpToEntry(2 * std::int64_t{section}, eventStart);
            return true;
        }
        if (times != 0) {
            // With 3, the first two ends leave 2 and 1 and loop, and the third ends the sequence.
            // The unsigned subtraction lets a negative count wrap without signed overflow.
            times = static_cast<std::int32_t>(static_cast<std::uint32_t>(times) - 1u);
            if (times == 0) {
                endSequence(events);
                return false;
            }
        }
        jumpToEntry(2 * u + 1, eventStart);
        return true;
    }
    markerSection = section;
    jumpToEntry(2 * u, eventStart);
    return true;
}

void SequencePlayer::jumpToEntry(std::int64_t entry, std::int64_t eventStart)
{
    const auto length = static_cast<std::int64_t>(sequence->data.size());
    // Starting from `length` makes an entry outside the table fail the test below, just like an
    // offset past the chunk. With 4 entries only sections 0 and 1 can be reached.
    std::int64_t offset = length;
    if (entry >= 0 && entry < std::int64_t{sequence->sectionEntryCount})
        offset = sequence->sectionEntry(static_cast<std::uint64_t>(entry));
    readPosition = offset < length ? offset : eventStart;
}

void SequencePlayer::selectSection(std::int32_t chosen, std::int32_t playTimes)
{
    // Changing `section` alone leaves `markerSection` behind, which marks the switch as pending
    // until a marker is met. Going from 0 to 3, the marker 1 is neither 3 nor 4, so it jumps to
    // entry 6. Choosing the current section again renews its count and drops the queue.
    if (chosen == section || section == markerSection) {
        section = chosen;
        times = playTimes;
        queuedSection = -1;
        queuedTimes = 0;
    } else {
        queuedSection = chosen;
        queuedTimes = playTimes;
    }
}

void SequencePlayer::startFade(std::int32_t left, std::int32_t right, std::int32_t seconds)
{
    leftTarget = std::clamp(left, 0, kMaxLevel) << kLevelShift;
    rightTarget = std::clamp(right, 0, kMaxLevel) << kLevelShift;
    // At least one second, so the divisor is never 0.
    const std::int64_t ticks = std::max<std::int64_t>(seconds, 1) * kTicksPerSecond;
    leftFadeStep = fadeStepFor(leftTarget, leftLevel, ticks);
    rightFadeStep = fadeStepFor(rightTarget, rightLevel, ticks);
}

std::int32_t SequencePlayer::averageLevel() const
{
    return ((leftLevel >> kLevelShift) + (rightLevel >> kLevelShift)) / 2;
}

std::int32_t SequencePlayer::balance() const
{
    const std::int32_t l = leftLevel >> kLevelShift;
    const std::int32_t r = rightLevel >> kLevelShift;
    if (l + r == 0)
        return 64;
    // The -1 and the truncation shape the scale: levels 100 and 100 give 12799 / 200 = 63, right
    // only gives 127, and left only gives 0, where the clamp catches the -1 of a left level of 1.
    return std::clamp((128 * r - 1) / (l + r), 0, kMaxLevel);
}

} // namespace duskward
