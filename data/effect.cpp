// Emission and advance of particle effects. No allocation happens after construction: the pool
// is made once and emission reuses its slots, searching it from the start for each new particle.
#include "data/effect.h"

#include "common/game_random.h"
#include "data/key_tracks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace duskward {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::int64_t kMaxStep = std::numeric_limits<std::int32_t>::max();

// rand()/32767 x 2v - v: uniform in -v..v for a positive value, which other values skip.
float spreadEvenly(float v)
{
    if (!(v > 0.0f))
        return v;
    return static_cast<float>(gameRand()) / static_cast<float>(kGameRandMax) * (2.0f * v) - v;
}

// (rand() mod (2 trunc(v) + 1)) - v for a positive value: an integer spread around it.
float spreadToInteger(float v)
{
    if (!(v > 0.0f))
        return v;
    const std::int64_t whole = truncateClamped(v, 0, std::int64_t{1} << 40);
    return static_cast<float>(gameRand() % (2 * whole + 1)) - v;
}

std::uint8_t colourByte(float value)
{
    return static_cast<std::uint8_t>(truncateClamped(2.0f * value, 0, 255));
}

// The colour track at age t: interpolated between the first key later than t and the one before
// it (a time before the first key extends that segment backwards), the last key's values when no
// key is later.
void applyColourTrack(std::span<const EffectKey> keys, std::int64_t t, EffectParticle& p)
{
    if (keys.empty())
        return;
    std::array<float, 3> v = keys.back().values;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t < keys[i].time) {
            const EffectKey& a = keys[i - 1];
            const EffectKey& b = keys[i];
            v = a.values;
            if (b.time > a.time) {
                const auto along = static_cast<float>(t - a.time);
                const auto span = static_cast<float>(std::int64_t{b.time} - a.time);
                for (std::size_t c = 0; c < 3; ++c)
                    v[c] = a.values[c] + (b.values[c] - a.values[c]) * along / span;
            }
            break;
        }
    }
    p.red = colourByte(v[0]);
    p.green = colourByte(v[1]);
    p.blue = colourByte(v[2]);
}

// The cosine and sine of the instance's angle, computed once per advance when a turned kind needs
// them.
struct Turn {
    float angle;
    bool ready = false;
    float c = 1.0f;
    float s = 0.0f;

    void prepare()
    {
        if (!ready) {
            c = std::cos(angle);
            s = std::sin(angle);
            ready = true;
        }
    }
};

void addVelocity(const EffectKey& key, std::int64_t length, std::int32_t kind, Turn& turn, EffectParticle& p)
{
    float vx = key.values[0];
    float vy = key.values[1];
    float vz = key.values[2];
    if (kind == kEffectTrackRandomVelocity || kind == kEffectTrackRandomTurnedVelocity) {
        vx = spreadEvenly(vx);
        vy = spreadEvenly(vy);
        vz = spreadEvenly(vz);
    }
    if (kind == kEffectTrackTurnedVelocity || kind == kEffectTrackRandomTurnedVelocity) {
        turn.prepare();
        const float tx = turn.c * vx - turn.s * vy;
        const float ty = turn.c * vy + turn.s * vx;
        vx = tx;
        vy = ty;
    }
    const auto ms = static_cast<float>(length);
    p.velocityX += vx * ms;
    p.velocityY += vy * ms;
    p.velocityZ += vz * ms;
}

} // namespace

EffectInstance::EffectInstance(std::shared_ptr<const EffectDefinition> definition)
    : definition_(std::move(definition))
{
    if (!definition_)
        return;
    emittedTime = definition_->emissionDuration;
    // No random start angle here: unstarted particles are never shown, and emission draws one.
    const std::int32_t count = std::clamp(definition_->particleCount, 0, kEffectMaxParticles);
    particles_.assign(static_cast<std::size_t>(count), newParticle());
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
    // 64 bits: a period near the top of the 32-bit range must not wrap the timer.
    const std::int64_t period = std::max(periodOverride > 0 ? periodOverride : definition_->emissionPeriod, 1);
    std::int64_t t = emissionTimer;
    while (t < ms) {
        for (auto& p : particles_) {
            if (!isParticleAlive(p)) {
                p = newParticle();
                if (definition_->randomStartAngle)
                    p.angle = static_cast<float>(gameRand()) / static_cast<float>(kGameRandMax) * (2.0f * kPi);
                // A timer set below 0 by the owner can make the rest of the step exceed 32 bits.
                advanceParticle(p, static_cast<std::int32_t>(std::min<std::int64_t>(ms - t, kMaxStep)));
                break;
            }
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
    for (auto& p : particles_) {
        if (isParticleAlive(p))
            advanceParticle(p, ms);
    }
    if (emittedTime < definition_->emissionDuration) {
        emit(ms);
        emittedTime = addClamped(emittedTime, ms);
    }
}

void EffectInstance::advanceParticle(EffectParticle& p, std::int32_t ms) const
{
    if (!definition_ || ms < 1)
        return;
    const EffectDefinition& d = *definition_;
    const std::int64_t begin = p.age;
    const std::int64_t end = begin + ms;
    Turn turn{angle};
    for (const EffectTrack& track : d.tracks) {
        const std::span<const EffectKey> keys = track.keys;
        const std::int32_t kind = track.kind;
        switch (kind) {
        case kEffectTrackVelocity:
        case kEffectTrackRandomVelocity:
        case kEffectTrackTurnedVelocity:
        case kEffectTrackRandomTurnedVelocity:
            forEachRateSegment(keys, begin, end, [&](const EffectKey& key, std::int64_t length) {
                addVelocity(key, length, kind, turn, p);
            });
            break;
        case kEffectTrackSpin:
        case kEffectTrackRandomSpin:
            forEachRateSegment(keys, begin, end, [&](const EffectKey& key, std::int64_t length) {
                const float v = kind == kEffectTrackRandomSpin ? spreadEvenly(key.values[0]) : key.values[0];
                p.spin += v * static_cast<float>(length);
            });
            break;
        case kEffectTrackSize:
        case kEffectTrackRandomSize:
            forEachRateSegment(keys, begin, end, [&](const EffectKey& key, std::int64_t length) {
                const float v = kind == kEffectTrackRandomSize ? spreadToInteger(key.values[0]) : key.values[0];
                p.size += v * static_cast<float>(length);
            });
            if (p.size < 0.0f)
                p.size = 0.0f;
            break;
        case kEffectTrackColour:
            applyColourTrack(keys, end, p);
            break;
        case kEffectTrackShown:
            if (const EffectKey* key = lastStepKey(keys, begin, end))
                p.shown = key->values[0] != 0.0f;
            break;
        case kEffectTrackBlendIndex:
            if (const EffectKey* key = lastStepKey(keys, begin, end))
                p.blendIndex = static_cast<std::int32_t>(truncateClamped(
                    key->values[0], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
            break;
        case kEffectTrackSpriteCell:
            if (d.sprite->width > 0 && d.sprite->height > 0) {
                if (const EffectKey* key = lastStepKey(keys, begin, end)) {
                    const auto w = static_cast<float>(d.sprite->width);
                    const auto h = static_cast<float>(d.sprite->height);
                    const auto& v = key->values;
                    p.uLeft = (v[0] + 0.5f) / w;
                    p.vTop = (v[1] + 0.5f) / h;
                    p.uRight = (v[0] + v[2] - 1.0f) / w;
                    p.vBottom = (v[1] + v[2] - 1.0f) / h;
                }
            }
            break;
        default:
            break;
        }
    }
    const auto step = static_cast<float>(ms);
    if (d.followsSource) {
        p.x = x;
        p.y = y;
        p.z = z;
    } else {
        p.x += p.velocityX * step;
        p.y += p.velocityY * step;
        p.z += p.velocityZ * step;
    }
    p.age = addClamped(p.age, ms);
    p.angle += p.spin * kPi * step * 0x1p-16f * 0x1p-12f;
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
