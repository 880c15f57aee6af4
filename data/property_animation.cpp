// Playing property animations against their targets. Colour tracks and rate tracks compute in
// 64 bits and wrap the results to 32 bits; nothing here allocates.
#include "data/property_animation.h"

#include "common/game_random.h"
#include "data/key_tracks.h"

#include <algorithm>

namespace duskward {
namespace {

// Two's-complement arithmetic on 64 bits: defined for every operand, exact whenever the true
// result fits (as it does for everything a file can hold).
std::int64_t wrapMul(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}

std::int64_t wrapSub(std::int64_t a, std::int64_t b)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

std::int32_t wrap32(std::int64_t v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// A light's colour value as a byte: clamped.
std::uint8_t lightColourByte(std::int32_t v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A part's colour value as a byte: doubled, 255 from 128 up, 0 below 0.
std::uint8_t partColourByte(std::int32_t v)
{
    if (v >= 128)
        return 255;
    if (v < 0)
        return 0;
    return static_cast<std::uint8_t>(2 * v);
}

// A colour track with keys sets `colour` from its sample at `time`, each value made a byte by
// `toByte`; false for any other track.
bool takeColour(const PropertyTrack& track, std::int64_t time, std::array<std::uint8_t, 3>& colour,
                std::uint8_t (*toByte)(std::int32_t))
{
    if (track.kind != kPropertyTrackColour || track.keys.empty())
        return false;
    std::array<std::int32_t, 3> sample{};
    sampleColourTrack(track.keys, time, sample);
    for (std::size_t c = 0; c < 3; ++c)
        colour[c] = toByte(sample[c]);
    return true;
}

// Sums value x segment length of a rate track over begin .. end; a random rate track replaces
// each positive value v by (rand() mod (2v + 1)) - v per segment.
std::int64_t integrateRate(const PropertyTrack& track, std::int64_t begin, std::int64_t end)
{
    std::int64_t sum = 0;
    forEachRateSegment(std::span<const PropertyKey>(track.keys), begin, end,
                       [&](const PropertyKey& key, std::int64_t length) {
                           std::int64_t v = key.values[0];
                           if (track.kind == kPropertyTrackRandomRate && v > 0)
                               v = gameRand() % (2 * v + 1) - v;
                           sum = static_cast<std::int64_t>(static_cast<std::uint64_t>(sum) +
                                                           static_cast<std::uint64_t>(wrapMul(v, length)));
                       });
    return sum;
}

} // namespace

void sampleColourTrack(std::span<const PropertyKey> keys, std::int64_t time, std::array<std::int32_t, 3>& out)
{
    if (keys.empty())
        return;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (time < keys[i].time) {
            const PropertyKey& a = keys[i - 1];
            const PropertyKey& b = keys[i];
            const std::int64_t d = std::max<std::int64_t>(std::int64_t{b.time} - a.time, 1);
            const std::int64_t f = wrapMul(wrapSub(time, a.time), 256) / d;
            for (std::size_t c = 0; c < 3; ++c) {
                const std::int64_t change = std::int64_t{b.values[c]} - a.values[c];
                out[c] = wrap32(a.values[c] + wrapMul(change, f) / 256);
            }
            return;
        }
    }
    out = keys.back().values;
}

void PropertyAnimationPlayer::start(std::shared_ptr<const PropertyAnimation> definition)
{
    definition_ = std::move(definition);
    elapsed = 0;
}

void PropertyAnimationPlayer::startWithValue(std::shared_ptr<const PropertyAnimation> definition,
                                             ColourTarget& target)
{
    start(std::move(definition));
    if (definition_ && definition_->startValue >= 0) {
        accumulator = definition_->startValue;
        target.value = static_cast<float>(accumulator >> 12);
    }
}

bool PropertyAnimationPlayer::runs(std::int64_t ms) const
{
    return definition_ && elapsed < definition_->length && ms >= 1;
}

void PropertyAnimationPlayer::advanceColour(ColourTarget& target, std::int32_t ms)
{
    if (runs(ms))
        stepColour(target, ms);
}

void PropertyAnimationPlayer::advancePart(PartTarget& target, std::int32_t ms)
{
    if (runs(ms))
        stepPart(target, ms);
}

void PropertyAnimationPlayer::finishColour(ColourTarget& target)
{
    if (definition_ && elapsed < definition_->length)
        stepColour(target, std::int64_t{definition_->length} - elapsed);
}

void PropertyAnimationPlayer::finishPart(PartTarget& target)
{
    if (definition_ && elapsed < definition_->length)
        stepPart(target, std::int64_t{definition_->length} - elapsed);
}

void PropertyAnimationPlayer::stepColour(ColourTarget& target, std::int64_t ms)
{
    const std::int64_t begin = elapsed;
    const std::int64_t end = begin + ms;
    for (const PropertyTrack& track : definition_->tracks) {
        if (takeColour(track, end, target.colour, lightColourByte))
            continue;
        if (track.kind == kPropertyTrackRate || track.kind == kPropertyTrackRandomRate) {
            accumulator = wrap32(std::int64_t{accumulator} + integrateRate(track, begin, end));
            target.value = static_cast<float>(std::max(accumulator, 0) >> 12);
        } else if (const PropertyKey* key = lastStepKey(std::span<const PropertyKey>(track.keys), begin, end)) {
            if (track.kind == kPropertyTrackShown)
                target.visible = key->values[0] != 0;
            else if (track.kind == kPropertyTrackSecondFlag)
                target.secondFlag = key->values[0] == 0;
        }
    }
    elapsed = addClamped(elapsed, ms);
}

void PropertyAnimationPlayer::stepPart(PartTarget& target, std::int64_t ms)
{
    const std::int64_t begin = elapsed;
    const std::int64_t end = begin + ms;
    for (const PropertyTrack& track : definition_->tracks) {
        if (takeColour(track, end, target.colour, partColourByte))
            continue;
        if (const PropertyKey* key = lastStepKey(std::span<const PropertyKey>(track.keys), begin, end)) {
            const std::int32_t v = key->values[0];
            if (track.kind == kPropertyTrackShown)
                target.seen = v != 0;
            else if (track.kind == kPropertyTrackBlended)
                target.blended = v != 0;
            else if (track.kind == kPropertyTrackBlendMode)
                target.blendMode = std::clamp(v, 0, 3);
            else if (track.kind == kPropertyTrackFlat)
                target.flat = v != 0;
        }
    }
    elapsed = addClamped(elapsed, ms);
}

} // namespace duskward
