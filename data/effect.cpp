// Emission and advance of particle effects. No allocation happens after construction: the pool
// is made once and emission reuses its slots, each search for a free slot going on from the one
// last filled in the same call (the slots before it stay alive).
//
// A full pool is 4096 particles through up to 32 tracks every frame, so the advance is written
// for speed, with results equal bit for bit (a NaN being a NaN, whatever its sign) to the plain
// form: every key search from the first key, a call to gameRand and a division per random number,
// the angle's cosine per particle. tests/data/effect_reference_test.cpp keeps that form and
// compares against it.
// - The plan made at construction leaves out the tracks that can have no effect (no keys, unknown
//   kinds, sprite cells without a sprite, a colour track that a later one overwrites).
// - Each slot keeps a key cursor per track (key_tracks.h), so that finding the key in force
//   takes a comparison or two rather than a scan from the first key.
// - A step in which no key time of any track falls (most steps: keys are hundreds of ms apart)
//   takes the quiet path: each rate track adds its key in force, without searches, and the step
//   kinds, which could meet no key, are passed over.
// - Random numbers come from a copy of the generator's state taken for the call, drawn in the
//   same order, and are scaled without a division (gameRandFraction) or with a 32-bit remainder.
// - The instance's angle is turned into a cosine and sine once per call, and colour bytes are
//   truncated without the library's trunc.
#include "data/effect.h"

#include "common/game_random.h"
#include "data/key_tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <type_traits>

namespace duskward {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::int64_t kMaxStep = std::numeric_limits<std::int32_t>::max();
// Cursors are kept in 16 bits; a larger one is kept as this, which stays a valid start.
constexpr std::size_t kMaxCursor = 0xFFFF;

// rand()/32767 x 2v - v: uniform in -v..v for a positive value, which other values skip.
[[gnu::always_inline]] inline float spreadEvenly(float v, std::uint32_t& random)
{
    if (!(v > 0.0f))
        return v;
    return gameRandFraction(nextGameRand(random)) * (2.0f * v) - v;
}

// (rand() mod (2 trunc(v) + 1)) - v for a positive value: an integer spread around it. The whole
// part is held at 2^40; a modulus above the largest number leaves the number as it is.
[[gnu::always_inline]] inline float spreadToInteger(float v, std::uint32_t& random)
{
    if (!(v > 0.0f))
        return v;
    const std::int64_t whole = truncateClamped(v, 0, std::int64_t{1} << 40);
    const auto r = static_cast<std::uint32_t>(nextGameRand(random));
    const std::int64_t modulus = 2 * whole + 1;
    const std::uint32_t spread = modulus > kGameRandMax ? r : r % static_cast<std::uint32_t>(modulus);
    return static_cast<float>(spread) - v;
}

// truncateClamped(2 x value, 0, 255): NaN and values below 1 give 0.
std::uint8_t colourByte(float value)
{
    const float doubled = 2.0f * value;
    if (!(doubled > 0.0f))
        return 0;
    if (doubled >= 255.0f)
        return 255;
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(doubled));
}

// The cosine and sine of the instance's angle, worked out once per call when a turned kind needs
// them.
struct Turn {
    float cosine = 1.0f;
    float sine = 0.0f;

    // (vx, vy) turned by the angle.
    void apply(float& vx, float& vy) const
    {
        const float tx = cosine * vx - sine * vy;
        const float ty = cosine * vy + sine * vx;
        vx = tx;
        vy = ty;
    }
};

// One segment of a rate track of kind `Kind`: its key in force for `length` ms. Always put inline,
// so that the generator's state stays in a register from one number to the next.
template <std::int32_t Kind>
[[gnu::always_inline]] inline void addRateSegment(const EffectKey& key, float length, EffectParticle& p,
                                                  std::uint32_t& random, const Turn& turn)
{
    if constexpr (Kind == kEffectTrackSpin || Kind == kEffectTrackRandomSpin) {
        const float v = Kind == kEffectTrackRandomSpin ? spreadEvenly(key.values[0], random) : key.values[0];
        p.spin += v * length;
    } else if constexpr (Kind == kEffectTrackSize || Kind == kEffectTrackRandomSize) {
        const float v = Kind == kEffectTrackRandomSize ? spreadToInteger(key.values[0], random) : key.values[0];
        p.size += v * length;
    } else {
        float vx = key.values[0];
        float vy = key.values[1];
        float vz = key.values[2];
        if constexpr (Kind == kEffectTrackRandomVelocity || Kind == kEffectTrackRandomTurnedVelocity) {
            vx = spreadEvenly(vx, random);
            vy = spreadEvenly(vy, random);
            vz = spreadEvenly(vz, random);
        }
        if constexpr (Kind == kEffectTrackTurnedVelocity || Kind == kEffectTrackRandomTurnedVelocity)
            turn.apply(vx, vy);
        p.velocityX += vx * length;
        p.velocityY += vy * length;
        p.velocityZ += vz * length;
    }
}

// A step that crosses key times of the track: every segment in turn. Kept out of line, so that
// the common case of one segment stays small.
template <std::int32_t Kind>
[[gnu::noinline]] void addRateSegments(std::span<const EffectKey> keys, std::int64_t begin, std::int64_t end,
                                       std::size_t& cursor, EffectParticle& p, std::uint32_t& random, const Turn& turn)
{
    forEachRateSegment(
        keys, begin, end,
        [&](const EffectKey& key, std::int64_t length) {
            addRateSegment<Kind>(key, static_cast<float>(length), p, random, turn);
        },
        cursor);
}

constexpr bool isSizeKind(std::int32_t kind)
{
    return kind == kEffectTrackSize || kind == kEffectTrackRandomSize;
}

// A rate track over begin .. end (begin < end), as forEachRateSegment walks it. The size is held
// at 0 or above after a size track, even one without keys.
template <std::int32_t Kind>
void advanceRateTrack(std::span<const EffectKey> keys, std::int64_t begin, std::int64_t end, std::size_t& cursor,
                      EffectParticle& p, std::uint32_t& random, const Turn& turn)
{
    if (!keys.empty()) {
        cursor = firstKeyAfter(keys, begin, cursor);
        if (cursor < keys.size() && keys[cursor].time < end)
            addRateSegments<Kind>(keys, begin, end, cursor, p, random, turn);
        else
            addRateSegment<Kind>(keys[cursor - 1], static_cast<float>(end - begin), p, random, turn);
    }
    if (isSizeKind(Kind) && p.size < 0.0f)
        p.size = 0.0f;
}

// Calls rate(std::integral_constant<std::int32_t, kind>()) for the rate and size kinds; false for
// the others.
template <typename Rate>
bool withRateKind(std::int32_t kind, Rate&& rate)
{
    switch (kind) {
    case kEffectTrackVelocity:
        rate(std::integral_constant<std::int32_t, kEffectTrackVelocity>());
        return true;
    case kEffectTrackRandomVelocity:
        rate(std::integral_constant<std::int32_t, kEffectTrackRandomVelocity>());
        return true;
    case kEffectTrackTurnedVelocity:
        rate(std::integral_constant<std::int32_t, kEffectTrackTurnedVelocity>());
        return true;
    case kEffectTrackRandomTurnedVelocity:
        rate(std::integral_constant<std::int32_t, kEffectTrackRandomTurnedVelocity>());
        return true;
    case kEffectTrackSpin:
        rate(std::integral_constant<std::int32_t, kEffectTrackSpin>());
        return true;
    case kEffectTrackRandomSpin:
        rate(std::integral_constant<std::int32_t, kEffectTrackRandomSpin>());
        return true;
    case kEffectTrackSize:
        rate(std::integral_constant<std::int32_t, kEffectTrackSize>());
        return true;
    case kEffectTrackRandomSize:
        rate(std::integral_constant<std::int32_t, kEffectTrackRandomSize>());
        return true;
    default:
        return false;
    }
}

// The colour track at age t: interpolated between the first key later than t and the one before
// it (a time before the first key extends that segment backwards), the last key's values when no
// key is later.
void applyColourTrack(std::span<const EffectKey> keys, std::int64_t t, std::size_t& cursor, EffectParticle& p)
{
    std::array<float, 3> v = keys.back().values;
    cursor = firstKeyAfter(keys, t, cursor);
    if (cursor < keys.size()) {
        const EffectKey& a = keys[cursor - 1];
        const EffectKey& b = keys[cursor];
        v = a.values;
        if (b.time > a.time) {
            const auto along = static_cast<float>(t - a.time);
            const auto span = static_cast<float>(std::int64_t{b.time} - a.time);
            for (std::size_t c = 0; c < 3; ++c)
                v[c] = a.values[c] + (b.values[c] - a.values[c]) * along / span;
        }
    }
    p.red = colourByte(v[0]);
    p.green = colourByte(v[1]);
    p.blue = colourByte(v[2]);
}

const EffectKey* stepKey(std::span<const EffectKey> keys, bool ordered, std::int64_t begin, std::int64_t end,
                         std::size_t& cursor)
{
    return ordered ? lastOrderedStepKey(keys, begin, end, cursor) : lastStepKey(keys, begin, end);
}

// The last key of a step kind met during the step.
void applyStepKey(std::int32_t kind, const EffectKey& key, const RgbaImage& sprite, EffectParticle& p)
{
    const auto& v = key.values;
    if (kind == kEffectTrackShown) {
        p.shown = v[0] != 0.0f;
    } else if (kind == kEffectTrackBlendIndex) {
        p.blendIndex = static_cast<std::int32_t>(
            truncateClamped(v[0], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    } else {
        const auto w = static_cast<float>(sprite.width);
        const auto h = static_cast<float>(sprite.height);
        p.uLeft = (v[0] + 0.5f) / w;
        p.vTop = (v[1] + 0.5f) / h;
        p.uRight = (v[0] + v[2] - 1.0f) / w;
        p.vBottom = (v[1] + v[2] - 1.0f) / h;
    }
}

bool isRateKind(std::int32_t kind)
{
    return kind == kEffectTrackVelocity || kind == kEffectTrackRandomVelocity || kind == kEffectTrackTurnedVelocity ||
           kind == kEffectTrackRandomTurnedVelocity || kind == kEffectTrackSpin || kind == kEffectTrackRandomSpin;
}

bool isStepKind(std::int32_t kind)
{
    return kind == kEffectTrackShown || kind == kEffectTrackBlendIndex || kind == kEffectTrackSpriteCell;
}

} // namespace

struct EffectInstance::Step {
    std::uint32_t random = gameRandState();
    Turn turn;

    Step(float angle, bool turns)
    {
        if (turns)
            turn = {std::cos(angle), std::sin(angle)};
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    // The numbers drawn during the call are taken from the generator.
    ~Step() { seedGameRand(random); }
};

EffectInstance::EffectInstance(std::shared_ptr<const EffectDefinition> definition)
    : definition_(std::move(definition))
{
    if (!definition_)
        return;
    emittedTime = definition_->emissionDuration;
    // No random start angle here: unstarted particles are never shown, and emission draws one.
    const std::int32_t count = std::clamp(definition_->particleCount, 0, kEffectMaxParticles);
    particles_.assign(static_cast<std::size_t>(count), newParticle());

    const EffectDefinition& d = *definition_;
    const bool hasSprite = d.sprite->width > 0 && d.sprite->height > 0;
    for (std::size_t t = 0; t < d.tracks.size(); ++t) {
        const EffectTrack& track = d.tracks[t];
        const std::span<const EffectKey> keys = track.keys;
        // A size track holds the size at 0 even without keys; the other kinds need a key.
        bool acts = isSizeKind(track.kind);
        if (!keys.empty()) {
            acts = acts || isRateKind(track.kind) ||
                   (isStepKind(track.kind) && (hasSprite || track.kind != kEffectTrackSpriteCell));
            // A colour track with keys sets the whole colour, which a later one sets again.
            if (track.kind == kEffectTrackColour)
                acts = std::none_of(d.tracks.begin() + static_cast<std::ptrdiff_t>(t) + 1, d.tracks.end(),
                                    [](const EffectTrack& later) {
                                        return later.kind == kEffectTrackColour && !later.keys.empty();
                                    });
        }
        if (acts)
            plan_.push_back({keys, track.kind, keyTimesOrdered(keys)});
    }
    // The step kinds write fields that no other kind touches and draw no numbers, so they may
    // come after the others.
    firstStepTrack_ = static_cast<std::size_t>(
        std::stable_partition(plan_.begin(), plan_.end(), [](const TrackPlan& t) { return !isStepKind(t.kind); }) -
        plan_.begin());

    quietSteps_ =
        std::all_of(plan_.begin(), plan_.end(), [](const TrackPlan& t) { return t.keys.size() <= kMaxCursor; });
    if (quietSteps_) {
        for (const TrackPlan& track : plan_)
            for (const EffectKey& key : track.keys)
                keyTimes_.push_back(key.time);
        std::sort(keyTimes_.begin(), keyTimes_.end());
        keyTimes_.erase(std::unique(keyTimes_.begin(), keyTimes_.end()), keyTimes_.end());
    }
    turns_ = std::any_of(plan_.begin(), plan_.end(), [](const TrackPlan& t) {
        return t.kind == kEffectTrackTurnedVelocity || t.kind == kEffectTrackRandomTurnedVelocity;
    });
    cursors_.assign(particles_.size() * plan_.size(), 1);
    slots_.assign(particles_.size(), SlotState{});
}

EffectParticle EffectInstance::newParticle() const
{
    EffectParticle p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.angle = kEffectStartAngle;
    p.size = definition_->startValue;
    return p;
}

void EffectInstance::restart()
{
    if (!definition_)
        return;
    emittedTime = definition_->emissionDuration;
    for (auto& p : particles_)
        p = EffectParticle{};
}

void EffectInstance::emit(std::int32_t ms)
{
    if (!definition_ || ms <= 0)
        return;
    Step step(angle, turns_);
    emit(ms, step);
}

void EffectInstance::emit(std::int32_t ms, Step& step)
{
    // 64 bits: a period near the top of the 32-bit range must not wrap the timer.
    const std::int64_t period = std::max(periodOverride > 0 ? periodOverride : definition_->emissionPeriod, 1);
    // The slots before the one last filled stay alive for the rest of this call, so each search
    // goes on from there.
    std::size_t searchFrom = 0;
    std::int64_t t = emissionTimer;
    while (t < ms) {
        for (std::size_t i = searchFrom; i < particles_.size(); ++i) {
            EffectParticle& p = particles_[i];
            if (!isParticleAlive(p)) {
                p = newParticle();
                if (definition_->randomStartAngle)
                    p.angle = gameRandFraction(nextGameRand(step.random)) * (2.0f * kPi);
                // A timer set below 0 by the owner can make the rest of the step exceed 32 bits.
                advanceSlot(i, static_cast<std::int32_t>(std::min<std::int64_t>(ms - t, kMaxStep)), step);
                searchFrom = i;
                break;
            }
            searchFrom = i + 1;
        }
        t += period;
    }
    // t - ms lies below the period (or is the old timer less ms), so it fits.
    emissionTimer = static_cast<std::int32_t>(t - ms);
}

void EffectInstance::update(std::int32_t ms)
{
    if (!definition_ || ms <= 0)
        return;
    Step step(angle, turns_);
    const std::int32_t life = definition_->particleLife;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        if (particles_[i].age >= 1 && particles_[i].age <= life)
            advanceSlot(i, ms, step);
    }
    if (emittedTime < definition_->emissionDuration) {
        emit(ms, step);
        emittedTime = addClamped(emittedTime, ms);
    }
}

void EffectInstance::advanceParticle(EffectParticle& p, std::int32_t ms) const
{
    if (!definition_ || ms < 1)
        return;
    Step step(angle, turns_);
    advance(p, ms, nullptr, step);
}

void EffectInstance::advanceSlot(std::size_t slot, std::int32_t ms, Step& step)
{
    EffectParticle& p = particles_[slot];
    SlotState& state = slots_[slot];
    std::uint16_t* cursors = cursors_.data() + slot * plan_.size();
    if (p.age < state.age || (p.age > state.age && state.exact)) {
        // A new particle, or one that the owner changed: its cursors are no longer exact, and
        // those of a younger one no valid start either.
        if (p.age < state.age) {
            std::fill_n(cursors, plan_.size(), std::uint16_t{1});
            state.nextEvent = 0;
        }
        state.exact = false;
    }
    if (quietSteps_ && state.exact) {
        // The step is quiet when the first key time not before the age lies after its end: every
        // rate track stays on its key in force, no colour segment ends and no step key is met.
        while (state.nextEvent < keyTimes_.size() && keyTimes_[state.nextEvent] < p.age)
            ++state.nextEvent;
        if (state.nextEvent == keyTimes_.size() || keyTimes_[state.nextEvent] > std::int64_t{p.age} + ms) {
            advanceQuiet(p, ms, cursors, step);
            state.age = p.age;
            return;
        }
    }
    advance(p, ms, cursors, step);
    // Each cursor of a rate track now points past the last segment's start, and no key of the
    // track lies between that and the end; a colour cursor is exact at the end.
    state.age = p.age;
    state.exact = true;
}

void EffectInstance::advance(EffectParticle& p, std::int32_t ms, std::uint16_t* cursors, Step& step) const
{
    const EffectDefinition& d = *definition_;
    const std::int64_t begin = p.age;
    const std::int64_t end = begin + ms;
    // Kept here rather than in `step`, so that it can stay in a register through the particle.
    std::uint32_t random = step.random;
    for (std::size_t t = 0; t < plan_.size(); ++t) {
        const TrackPlan& track = plan_[t];
        const std::span<const EffectKey> keys = track.keys;
        std::size_t cursor = cursors ? cursors[t] : 1;
        const bool rate = withRateKind(track.kind, [&](auto kind) {
            advanceRateTrack<kind()>(keys, begin, end, cursor, p, random, step.turn);
        });
        if (!rate && track.kind == kEffectTrackColour)
            applyColourTrack(keys, end, cursor, p);
        else if (!rate)
            if (const EffectKey* key = stepKey(keys, track.ordered, begin, end, cursor))
                applyStepKey(track.kind, *key, *d.sprite, p);
        if (cursors)
            cursors[t] = static_cast<std::uint16_t>(std::min(cursor, kMaxCursor));
    }
    step.random = random;
    finishAdvance(p, ms);
}

void EffectInstance::advanceQuiet(EffectParticle& p, std::int32_t ms, const std::uint16_t* cursors, Step& step) const
{
    const auto length = static_cast<float>(ms);
    const std::int64_t end = std::int64_t{p.age} + ms;
    std::uint32_t random = step.random;
    for (std::size_t t = 0; t < firstStepTrack_; ++t) {
        const TrackPlan& track = plan_[t];
        std::size_t cursor = cursors[t];
        const bool rate = withRateKind(track.kind, [&](auto kind) {
            // The key in force is the one before the cursor's (or the last one).
            if (!track.keys.empty())
                addRateSegment<kind()>(track.keys[cursor - 1], length, p, random, step.turn);
            if (isSizeKind(kind()) && p.size < 0.0f)
                p.size = 0.0f;
        });
        if (!rate)
            applyColourTrack(track.keys, end, cursor, p);
    }
    step.random = random;
    finishAdvance(p, ms);
}

void EffectInstance::finishAdvance(EffectParticle& p, std::int32_t ms) const
{
    const auto stepMs = static_cast<float>(ms);
    if (definition_->followsSource) {
        p.x = x;
        p.y = y;
        p.z = z;
    } else {
        p.x += p.velocityX * stepMs;
        p.y += p.velocityY * stepMs;
        p.z += p.velocityZ * stepMs;
    }
    p.age = addClamped(p.age, ms);
    p.angle += p.spin * kPi * stepMs * 0x1p-16f * 0x1p-12f;
}

bool EffectInstance::isParticleAlive(const EffectParticle& p) const
{
    return definition_ && p.age >= 1 && p.age <= definition_->particleLife;
}

bool EffectInstance::isParticleShown(const EffectParticle& p) const
{
    if (!definition_ || !p.shown)
        return false;
    return definition_->expires ? isParticleAlive(p) : p.age > 0;
}

} // namespace duskward
