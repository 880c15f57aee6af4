#pragma once
// Private to the effect and property-animation code: where their G3DB body lies in a level or
// model file, the reading of a record's track table, and the two walks over a track's keys that
// both players share (rate segments and step keys).
//
// Times inside a step are 64-bit: an age or an elapsed time near the top of the 32-bit range
// plus a step does not wrap.
#include "common/files.h"
#include "data/byte_reader.h"
#include "data/effect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace duskward {

enum class KeyTrackHost {
    LevelFile, // the G3DB chunk right after the first chunk, which must be "DRAM"
    ModelFile, // the first G3DB chunk, after "DRAM", "WEAP" and "HAND" chunks only
};

// The file offset of the G3DB body that holds a file's effects and property animations; none
// when the file is too short or not of the host's form.
std::optional<std::uint64_t> keyTrackBodyStart(std::span<const std::uint8_t> file, KeyTrackHost host);

// Empties `out`, finds the body of the file's G3DB chunk and reads the records of one table from
// it with `readTable(file, bodyStart, out)`.
template <typename Record, typename ReadTable>
bool readHostedTable(std::span<const std::uint8_t> file, KeyTrackHost host, std::vector<Record>& out,
                     ReadTable readTable)
{
    out.clear();
    const auto body = keyTrackBodyStart(file, host);
    return body && readTable(file, *body, out);
}

// The same from the file at a game path, read with readDataFile.
template <typename Record, typename ReadTable>
bool readHostedTable(const std::string& path, KeyTrackHost host, std::vector<Record>& out, ReadTable readTable)
{
    out.clear();
    std::vector<std::uint8_t> file;
    return readDataFile(path, file) && readHostedTable(std::span<const std::uint8_t>(file), host, out, readTable);
}

// Reads min(count, 32) track entries of 12 bytes (kind, key count, keys offset) from body offset
// `tableOffset`, each with min(key count, 256) keys of `keySize(kind)` bytes read by
// `readKey(file, kind, fileOffset)`. Entries and keys past the end of the file read as zeros.
template <typename Value, typename KeySize, typename ReadKey>
std::vector<KeyTrack<Value>> readKeyTracks(ByteReader& file, std::uint64_t bodyStart, std::uint32_t count,
                                           std::uint32_t tableOffset, KeySize keySize, ReadKey readKey)
{
    std::vector<KeyTrack<Value>> tracks(std::min(count, kKeyTrackMaxTracks));
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const std::uint64_t entry = bodyStart + tableOffset + kKeyTrackEntrySize * t;
        KeyTrack<Value>& track = tracks[t];
        track.kind = file.readI32At(entry);
        const std::uint32_t keyCount = std::min(file.readU32At(entry + 4), kKeyTrackMaxKeys);
        const std::uint64_t keysAt = bodyStart + file.readU32At(entry + 8);
        const std::uint64_t size = keySize(track.kind);
        track.keys.resize(keyCount);
        for (std::uint32_t k = 0; k < keyCount; ++k)
            track.keys[k] = readKey(file, track.kind, keysAt + size * k);
    }
    return tracks;
}

// The key searches below take a cursor: an index (1 or more) from which a search may start
// because every key between it and the key sought lies at or before the searched time (before
// it, for lastOrderedStepKey). A search leaves
// in it the key it found, which stays a valid start for every later time, so a player that keeps
// the cursor of a track from one step to the next (ages and elapsed times only grow) finds the
// next key in a comparison or two instead of scanning the track each step. For an earlier time
// than the one a cursor was left at, start again from 1.

// The first key from index `next` (1 or a cursor) whose time is after t; keys.size() when none.
template <typename Value>
std::size_t firstKeyAfter(std::span<const TrackKey<Value>> keys, std::int64_t t, std::size_t next = 1)
{
    while (next < keys.size() && keys[next].time <= t)
        ++next;
    return next;
}

// Walks a rate track over begin .. end (nothing unless begin < end): at a moment c the key in
// force is the one before the first key (from index 1) whose time is after c, or the last key when
// there is none; it rules until that key's time or the end, whichever comes first. `add(key,
// length)` is called per segment. Nothing for a track without keys. Each segment ends at a key
// time above its start, so a walk has at most one segment more than the track has keys; the
// search for the next key goes on from the last one found, as every key before it lies at or
// before the new moment too. `next` is the cursor (see above).
template <typename Value, typename Add>
void forEachRateSegment(std::span<const TrackKey<Value>> keys, std::int64_t begin, std::int64_t end, Add&& add,
                        std::size_t& next)
{
    if (keys.empty() || begin >= end)
        return;
    for (std::int64_t c = begin;;) {
        next = firstKeyAfter(keys, c, next);
        // The key before the first later one; the last key when none is later.
        const TrackKey<Value>& inForce = keys[next - 1];
        const bool more = next < keys.size() && keys[next].time < end;
        const std::int64_t segmentEnd = more ? keys[next].time : end;
        add(inForce, segmentEnd - c);
        if (!more)
            return;
        c = segmentEnd;
    }
}

template <typename Value, typename Add>
void forEachRateSegment(std::span<const TrackKey<Value>> keys, std::int64_t begin, std::int64_t end, Add&& add)
{
    std::size_t next = 1;
    forEachRateSegment(keys, begin, end, std::forward<Add>(add), next);
}

// The last key (searching from the end) whose time lies in begin .. end - 1; null when none.
template <typename Value>
const TrackKey<Value>* lastStepKey(std::span<const TrackKey<Value>> keys, std::int64_t begin, std::int64_t end)
{
    for (std::size_t k = keys.size(); k-- > 0;) {
        if (keys[k].time >= begin && keys[k].time < end)
            return &keys[k];
    }
    return nullptr;
}

// Whether the key times from the second key on never fall (the first key's time does not matter
// to the searches, which start at the second key).
template <typename Value>
bool keyTimesOrdered(std::span<const TrackKey<Value>> keys)
{
    for (std::size_t k = 2; k < keys.size(); ++k)
        if (keys[k].time < keys[k - 1].time)
            return false;
    return true;
}

// lastStepKey for a track whose key times are ordered (keyTimesOrdered): the last key from index
// 1 whose time is before the end is the only candidate there, and the first key comes after it.
// `next` is a cursor of the first key from index 1 whose time is not before a time.
template <typename Value>
const TrackKey<Value>* lastOrderedStepKey(std::span<const TrackKey<Value>> keys, std::int64_t begin,
                                          std::int64_t end, std::size_t& next)
{
    while (next < keys.size() && keys[next].time < end)
        ++next;
    if (next > 1 && keys[next - 1].time >= begin)
        return &keys[next - 1];
    return !keys.empty() && keys[0].time >= begin && keys[0].time < end ? &keys[0] : nullptr;
}

// a + b, held at the top of the 32-bit range (ages, elapsed and emitted times only grow).
inline std::int32_t addClamped(std::int32_t a, std::int64_t b)
{
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A float truncated toward zero into lo..hi (NaN gives 0), without the undefined conversion of
// a value out of range.
inline std::int64_t truncateClamped(float v, std::int64_t lo, std::int64_t hi)
{
    if (std::isnan(v))
        return std::clamp<std::int64_t>(0, lo, hi);
    const double t = std::trunc(static_cast<double>(v));
    if (t <= static_cast<double>(lo))
        return lo;
    if (t >= static_cast<double>(hi))
        return hi;
    return static_cast<std::int64_t>(t);
}

} // namespace duskward
