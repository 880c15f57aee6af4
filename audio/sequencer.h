#pragma once
// The player of one song sequence on one music channel.
//
// A `SequencePlayer` advances in ticks of 5 ms. Each tick adds `step` (the chunk's rate / 200,
// scaled by tempo changes) to a clock counted in delta units x 1000, then decodes the events
// that became due straight from the chunk's bytes and hands them out as `SequenceEvent`s; it
// makes no sound itself. It also keeps the channel's left and right levels (0..127 shifted left
// by 7, so 16256 is full) with their fades, and follows the sequence's section logic:
//
// Section markers (controller 98) split the event stream into sections. A marker with the value
// of the chosen section (or that value + 64) is passed by; a marker of another section sends the
// read position to the chosen section's start (section table entry 2s); the marker at the end of
// the chosen section (its number + 1) loops to its loop point (entry 2s + 1) for ever when
// `times` is 0, ends the sequence once `times` runs out, or switches to a queued section. So a
// sequence plays from its first event until it meets a marker, then plays the chosen section.
//
// Event encoding (the chunk's events; n is the track, the status's low 4 bits): a variable-length
// delta time, then a status byte and its data bytes, every event with its own status:
//   8n note (note off)        9n note x (note on)       Bn 7 v (track volume)  Bn 10 v (track pan)
//   Bn 98 v (section marker)  Bn 103 number value (script marker)   Bn 105 x x (ignored)
//   Bn c x (other controllers, ignored)   Cn p (program)   En x x (ignored)
//   FF 2F (end)   FF 33 t t t (tempo, no length byte; with fewer than 3 bytes left a 1-byte meta)
//   FF other (ignored)   any other status: no data bytes, ignored.
// A data byte past the chunk's end reads as 0 and the read position still moves past the whole
// event; a missing status byte stops the player without a release event.
//
// Work per tick is bounded: at most 10000 events, and a cap on the delta bytes scanned, so that a
// marker met again and again over one long delta cannot stretch a tick.
#include "audio/song_file.h"

#include <array>
#include <cstdint>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kSequenceTrackCount = 16;
inline constexpr std::int32_t kFullChannelLevel = 127 << 7; // 16256
inline constexpr int kMaxEventsPerTick = 10000;
// More than 10000 events of the longest delta a sane song writes (5 bytes).
inline constexpr std::int64_t kMaxDeltaBytesPerTick = 65536;
// The sequencer's clock counts delta units x 1000.
inline constexpr std::int64_t kClockUnitsPerDelta = 1000;
inline constexpr std::int64_t kTicksPerSecond = 200;

struct SequenceEvent {
    enum Kind : std::int32_t {
        NoteOn = 0,      // value1 = note - 12 (may be negative), value2 = the track's program
        NoteOff = 1,     // value1 = 60
        TrackVolume = 2, // value1 = 60
        TrackPan = 3,    // value1 = 60
        ReleaseAll = 4,  // the sequence ended; track 0, value1 = 60
        ScriptMarker = 5, // value1 = marker number, value2 = marker value
    };

    std::int32_t kind = NoteOn;
    std::int32_t track = 0;
    std::int32_t value1 = 0;
    std::int32_t value2 = 0;

    bool operator==(const SequenceEvent&) const = default;
};

// A value for each of the 16 tracks.
using TrackValues = std::array<std::int32_t, kSequenceTrackCount>;
constexpr TrackValues trackValues(std::int32_t value)
{
    TrackValues values{};
    values.fill(value);
    return values;
}

struct SequencePlayer {
    const SongSequence* sequence = nullptr; // not owned; null before the first start
    bool playing = false;
    std::int64_t readPosition = 0; // offset in the chunk of the next event's delta
    std::int64_t clock = 0;        // delta units x 1000
    std::int64_t step = 0;         // clock increase per tick
    std::int64_t tempo = 0;
    std::int32_t leftLevel = kFullChannelLevel;
    std::int32_t rightLevel = kFullChannelLevel;
    std::int32_t leftTarget = -1; // fade targets in the same scale; -1 when not fading
    std::int32_t rightTarget = -1;
    std::int32_t leftFadeStep = 0; // change per tick
    std::int32_t rightFadeStep = 0;
    std::int32_t section = 0;
    std::int32_t times = 0; // how many more times the section plays; 0 for ever
    std::int32_t markerSection = 0; // the section whose marker was passed last
    std::int32_t queuedSection = -1; // taken at the end of the current section; -1 none
    std::int32_t queuedTimes = 0;
    TrackValues trackVolume = trackValues(127);
    TrackValues trackPan = trackValues(64);
    TrackValues trackProgram = trackValues(0);

    // Resets every field and plays the sequence from its first event. Levels keep their low 8 bits
    // (x 128).
    void start(const SongSequence* sequence, std::int32_t left, std::int32_t right, std::int32_t section,
               std::int32_t times);
    // One 5 ms tick: fades, the clock, then the events that became due, appended to `events`.
    void tick(std::vector<SequenceEvent>& events);
    // The section to play `times` times (0 for ever). Taken at the next marker when no switch is
    // pending; otherwise queued (replacing an earlier queued one) until the current section ends.
    void selectSection(std::int32_t section, std::int32_t times);
    // Fades both levels to 0..127 over `seconds` (at least 1).
    void startFade(std::int32_t left, std::int32_t right, std::int32_t seconds);
    // The average of the two levels, 0..127 (up to 255 for levels given above 127).
    std::int32_t averageLevel() const;
    // 0 (left only) .. 127 (right only); 63 for equal levels, 64 when both are 0.
    std::int32_t balance() const;

private:
    void endSequence(std::vector<SequenceEvent>& events);
    // Handles the event whose status is at `at` (its delta started at `eventStart`). False when
    // the tick ends with it.
    bool handleEvent(std::int64_t eventStart, std::int64_t at, std::vector<SequenceEvent>& events);
    bool sectionMarker(std::int32_t value, std::int64_t eventStart, std::vector<SequenceEvent>& events);
    // Reading goes on at the offset of section table entry `entry`; when there is no such entry
    // or its offset is not inside the chunk, it stays on the marker whose delta started at
    // `eventStart`.
    void jumpToEntry(std::int64_t entry, std::int64_t eventStart);
};

} // namespace duskward
