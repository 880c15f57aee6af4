// The particle advance and emission checked bit for bit against the plain form they were first
// written in, kept below as the reference: the same particles, timers and numbers drawn from the
// game's generator (which the whole game shares, so one draw more, less or out of order would
// change everything random after it), over many random effects, seeds and frames.
#include "data/effect.h"

#include "common/game_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace duskward {
namespace {

constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinInt = std::numeric_limits<std::int32_t>::min();

// ---- The reference: one particle at a time, every key search from the start, every number
// drawn through gameRand() and divided.
namespace reference {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::int64_t kMaxStep = kMaxInt;

// The sum is made in 64 bits and then held in the 32-bit range, so an age or timer near the top
// stays there instead of overflowing: kMaxInt - 10 plus 50 gives kMaxInt.
std::int32_t addClamped(std::int32_t a, std::int64_t b)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{a} + b, kMinInt, kMaxInt));
}

// Rounds towards zero and holds the result in [lo, hi]. A NaN counts as 0 before the clamp. The
// limits are tested while the value is still a double, because converting a float that doesn't fit
// the integer type is undefined; the same tests also catch both infinities.
std::int64_t truncateClamped(float v, std::int64_t lo, std::int64_t hi)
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

// Cuts [begin, end) at the key times and hands `add` the key in force with the length of each
// piece. With keys at 0, 100 and 200, a step from 50 to 250 gives the first key 50 ms, the second
// 100 and the third 50. The first key also covers the time before its own.
template <typename Add>
void forEachRateSegment(std::span<const EffectKey> keys, std::int64_t begin, std::int64_t end, Add&& add)
{
    if (keys.empty())
        return;
    std::int64_t c = begin;
    while (c < end) {
        // The search stops at the first key later than `c`, even if the times are out of order and
        // an earlier time follows. Since that key is later than `c`, each piece is at least 1 ms
        // long and the loop ends.
        std::size_t next = 1;
        while (next < keys.size() && keys[next].time <= c)
            ++next;
        std::int64_t segmentEnd = end;
        const EffectKey* inForce = &keys.back();
        if (next < keys.size()) {
            inForce = &keys[next - 1];
            segmentEnd = std::min<std::int64_t>(keys[next].time, end);
        }
        add(*inForce, segmentEnd - c);
        c = segmentEnd;
    }
}

// Finds the key that a step passes, or null if there is none, in which case the callers leave the
// particle's field alone. The range is half open: a step from age 10 to 26 takes a key at 25 but
// leaves one at 26 to the next step. With unordered times the last in the list wins, not the
// latest.
const EffectKey* lastStepKey(std::span<const EffectKey> keys, std::int64_t begin, std::int64_t end)
{
    for (std::size_t k = keys.size(); k-- > 0;) {
        if (keys[k].time >= begin && keys[k].time < end)
            return &keys[k];
    }
    return nullptr;
}

float spreadEvenly(float v)
{
    // Written as a negation so that a NaN also leaves here. Zero, negative and NaN values draw
    // nothing, so the number of draws depends on the key's values.
    if (!(v > 0.0f))
        return v;
    // A draw of 0 gives -v and a draw of kGameRandMax gives +v.
    return static_cast<float>(gameRand()) / static_cast<float>(kGameRandMax) * (2.0f * v) - v;
}

float spreadToInteger(float v)
{
    if (!(v > 0.0f))
        return v;
    // The limit of 2^40 keeps 2 * whole + 1 well inside 64 bits, even for an infinite v. For v =
    // 2.5, whole is 2 and a draw of 7 gives 7 % 5 - 2.5 = -0.5. For v = 0.5 the remainder is 0
    // whatever is drawn, but the draw still takes place and moves the generator on.
    const std::int64_t whole = truncateClamped(v, 0, std::int64_t{1} << 40);
    return static_cast<float>(gameRand() % (2 * whole + 1)) - v;
}

// The track's value is doubled and then held in a byte: 64.3 becomes 128, 128 becomes 255, and
// negative values and NaN become 0.
std::uint8_t colourByte(float value)
{
    return static_cast<std::uint8_t>(truncateClamped(2.0f * value, 0, 255));
}

// Sets the colour outright from the age `t` instead of adding to it, so only the end of a step
// matters. Between keys at 100 and 200 with values 10 and 30, t = 150 gives 10 + 20 * 50 / 100 =
// 20, which is stored as 40. Before the first of several ordered keys `along` is negative, and the
// line through the first two is carried backwards.
void applyColourTrack(std::span<const EffectKey> keys, std::int64_t t, EffectParticle& p)
{
    if (keys.empty())
        return;
    // The last key's values stand when no later key is found, which covers a track of one key as
    // well.
    std::array<float, 3> v = keys.back().values;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t < keys[i].time) {
            const EffectKey& a = keys[i - 1];
            const EffectKey& b = keys[i];
            v = a.values;
            // Keys with equal or falling times hold the earlier entry's values, which also avoids
            // a division by zero.
            if (b.time > a.time) {
                const auto along = static_cast<float>(t - a.time);
                // Widened before subtracting, since two key times can lie at opposite ends of the
                // 32-bit range.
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

// The sine and cosine of the emitter's angle, worked out at the first turned track that needs them
// and then shared by the other segments and tracks of the same advance.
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

// Adds one segment's change of velocity, the key's rate times the segment's length in ms. The
// random kinds draw afresh for each segment, so a step that crosses a key draws more than one that
// doesn't, and splitting a step in two can change the random sequence.
void addVelocity(const EffectKey& key, std::int64_t length, std::int32_t kind, Turn& turn, EffectParticle& p)
{
    float vx = key.values[0];
    float vy = key.values[1];
    float vz = key.values[2];
    if (kind == kEffectTrackRandomVelocity || kind == kEffectTrackRandomTurnedVelocity) {
        // The order x, y, z is part of the result, because each component above 0 takes the next
        // number from the shared generator.
        vx = spreadEvenly(vx);
        vy = spreadEvenly(vy);
        vz = spreadEvenly(vz);
    }
    if (kind == kEffectTrackTurnedVelocity || kind == kEffectTrackRandomTurnedVelocity) {
        turn.prepare();
        // The spread comes before the turn. Both new components are formed from the unturned vx
        // and vy, hence the temporaries; at a quarter turn (1, 0) becomes about (0, 1).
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

// The instance's state, as EffectInstance keeps it.
struct Effect {
    std::shared_ptr<const EffectDefinition> definition;
    std::vector<EffectParticle> particles;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    std::int32_t emittedTime = 0;
    // The time from the start of the next step to the next emission. `emit` leaves it at 0 or
    // above, but a negative value set from outside is accepted and means emissions that are
    // already due.
    std::int32_t emissionTimer = 0;
    std::int32_t periodOverride = 0;

    // There is no separate flag for a free slot: an age below 1 or past the life makes the slot
    // available to `emit`. With a life of kMaxInt a particle doesn't expire, because its age stops
    // at that same value.
    bool isParticleAlive(const EffectParticle& p) const { return p.age >= 1 && p.age <= definition->particleLife; }

    EffectParticle newParticle() const
    {
        EffectParticle p;
        p.x = x;
        p.y = y;
        p.z = z;
        p.angle = kEffectStartAngle;
        p.size = definition->startValue;
        return p;
    }

    // Moves one particle on by `ms` without asking whether it is alive; `update` makes that check.
    // Tracks run in list order, since they share the generator and may write the same fields.
    // Place and angle come last and so use the velocity and spin this step has just changed.
    void advanceParticle(EffectParticle& p, std::int32_t ms) const
    {
        if (ms < 1)
            return;
        const EffectDefinition& d = *definition;
        const std::int64_t begin = p.age;
        // Kept in 64 bits, since the end of the step can lie beyond the 32-bit range although the
        // stored age is clamped.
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
                // Tested once after the whole track, so the size may dip below zero in one segment
                // and recover in the next. A NaN fails the comparison and stays.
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
                    p.blendIndex = static_cast<std::int32_t>(truncateClamped(key->values[0], kMinInt, kMaxInt));
                break;
            case kEffectTrackSpriteCell:
                // An image without area would put a zero in the divisions below.
                if (d.sprite->width > 0 && d.sprite->height > 0) {
                    if (const EffectKey* key = lastStepKey(keys, begin, end)) {
                        const auto w = static_cast<float>(d.sprite->width);
                        const auto h = static_cast<float>(d.sprite->height);
                        const auto& v = key->values;
                        // The key holds the cell's left, top and side in pixels. In an image 64
                        // wide, a cell at 16 with side 8 runs from 16.5 / 64 to 23 / 64, so the
                        // edges lie inside the cell.
                        p.uLeft = (v[0] + 0.5f) / w;
                        p.vTop = (v[1] + 0.5f) / h;
                        p.uRight = (v[0] + v[2] - 1.0f) / w;
                        p.vBottom = (v[1] + v[2] - 1.0f) / h;
                    }
                }
                break;
            // Unknown kinds change nothing and draw nothing.
            default:
                break;
            }
        }
        const auto step = static_cast<float>(ms);
        // A particle tied to its source takes the emitter's place at each advance. Its velocity
        // still builds up but isn't used to move it.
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
        // The product is taken from left to right, and regrouping the factors could change the
        // last bit. A spin of 65536 over 16 ms turns the particle by pi / 256.
        p.angle += p.spin * kPi * step * 0x1p-16f * 0x1p-12f;
    }

    // Walks through the emission times that fall within the step and carries the remainder over.
    // With the timer at 5, a period of 10 and a step of 16, it emits at 5 and 15 and leaves 25 -
    // 16 = 9 for the next step.
    void emit(std::int32_t ms)
    {
        if (ms <= 0)
            return;
        // An override of 0 or less falls back to the definition's period. The floor of 1 makes the
        // loop below advance even if that period is zero or negative.
        const std::int64_t period = std::max(periodOverride > 0 ? periodOverride : definition->emissionPeriod, 1);
        std::int64_t t = emissionTimer;
        while (t < ms) {
            for (auto& p : particles) {
                // The first free slot is used. If the pool is full, this emission is lost and
                // draws nothing, but its time still passes.
                if (!isParticleAlive(p)) {
                    p = newParticle();
                    // This draw comes before those of the particle's tracks, and that order must
                    // be kept.
                    if (definition->randomStartAngle)
                        p.angle = static_cast<float>(gameRand()) / static_cast<float>(kGameRandMax) * (2.0f * kPi);
                    // The newborn is moved on by what is left of the step after its birth. A
                    // negative timer can make that longer than `ms`, and with `ms` near kMaxInt
                    // longer than 32 bits hold, hence the limit.
                    advanceParticle(p, static_cast<std::int32_t>(std::min<std::int64_t>(ms - t, kMaxStep)));
                    break;
                }
            }
            t += period;
        }
        emissionTimer = static_cast<std::int32_t>(t - ms);
    }

    // Living particles are advanced before emission, so those born in this step, already advanced
    // by `emit`, aren't moved twice.
    void update(std::int32_t ms)
    {
        if (ms <= 0)
            return;
        for (auto& p : particles) {
            if (isParticleAlive(p))
                advanceParticle(p, ms);
        }
        // Tested only at the start of the step: with 19990 of 20000 ms used, a step of 50 still
        // emits over all 50. A duration of 0 emits nothing.
        if (emittedTime < definition->emissionDuration) {
            emit(ms);
            emittedTime = addClamped(emittedTime, ms);
        }
    }
};

} // namespace reference

// `ms` after `time`, held at the top of the range.
std::int32_t later(std::int32_t time, std::int32_t ms)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{time} + ms, kMaxInt));
}

// ---- Random effects that reach every branch: all track kinds and some unknown ones, ordered,
// shuffled and repeated key times, times at the ends of the 32-bit range, values of every sign
// and size with now and then a NaN or an infinity.
class EffectMaker {
public:
    // The maker's generator is separate from the game's, so making choices doesn't disturb the
    // numbers being compared. One seed fixes the effect and the later choices, and a failure can
    // be repeated from it with the same standard library.
    explicit EffectMaker(std::uint32_t seed) : random_(seed) {}

    std::int32_t between(std::int32_t lo, std::int32_t hi)
    {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(random_);
    }
    bool chance(int percent) { return between(0, 99) < percent; }

    float value()
    {
        switch (between(0, 9)) {
        case 0:
            return 0.0f;
        case 1:
            return static_cast<float>(between(-5, 5));
        case 2:
            return std::uniform_real_distribution<float>(-1e6f, 1e6f)(random_);
        case 3:
            // Values at the edges of the arithmetic: 3.0e38 overflows to infinity when a spread or
            // colour doubles it, and 2^41 lies above the 2^40 limit in spreadToInteger.
            return std::array{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 3.0e38f, -0.0f, 40000.0f,
                              16383.5f, 16384.0f, 0x1p41f}[static_cast<std::size_t>(between(0, 8))];
        default:
            return std::uniform_real_distribution<float>(-2.0f, 8.0f)(random_);
        }
    }

    std::int32_t time(std::int32_t previous)
    {
        switch (between(0, 9)) {
        case 0:
            return between(kMinInt, kMaxInt);
        case 1:
            return previous; // a repeated time
        case 2:
            return between(-500, 5000); // out of order
        case 3:
            return std::array{kMinInt, kMaxInt, kMaxInt - 1, 0, -1}[static_cast<std::size_t>(between(0, 4))];
        default:
            return later(previous, between(1, 700));
        }
    }

    EffectTrack track()
    {
        EffectTrack t;
        t.kind = chance(5) ? std::array{-1, 12, 99}[static_cast<std::size_t>(between(0, 2))] : between(0, 11);
        // One time in five the upper bound is 0, which gives a track without keys; now and then a
        // track has 256.
        const std::int32_t keys = chance(3) ? 256 : between(0, chance(20) ? 0 : 12);
        std::int32_t previous = between(-100, 300);
        const bool ordered = chance(60);
        for (std::int32_t k = 0; k < keys; ++k) {
            // An ordered step may be 0, so repeated times occur in ordered tracks too.
            previous = ordered ? later(previous, between(0, 600)) : time(previous);
            t.keys.push_back({{value(), value(), value()}, previous});
        }
        return t;
    }

    std::shared_ptr<const EffectDefinition> definition()
    {
        EffectDefinition d;
        // Pools of 0 to 3 fill quickly or hold nothing, which reaches the case of an emission that
        // finds no free slot.
        d.particleCount = chance(10) ? between(0, 3) : between(4, 300);
        d.particleLife = chance(10) ? kMaxInt : between(1, 6000);
        d.emissionPeriod = chance(5) ? between(-3, 0) : between(1, 60);
        d.emissionDuration = chance(10) ? kMaxInt : between(0, 20000);
        d.expires = chance(50);
        d.followsSource = chance(15);
        d.randomStartAngle = chance(50);
        d.startValue = value();
        if (chance(70)) {
            const std::int32_t width = between(1, 64);
            const std::int32_t height = between(1, 64);
            d.sprite = SharedImage(
                RgbaImage{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0xFFFFFFFFu)});
        }
        // A definition made by hand may have more tracks than a file holds.
        const std::int32_t tracks = chance(5) ? between(33, 40) : between(0, 32);
        for (std::int32_t t = 0; t < tracks; ++t)
            d.tracks.push_back(track());
        return std::make_shared<const EffectDefinition>(std::move(d));
    }

    // A frame's step: mostly a frame's worth, now and then none, a negative one or a long one
    // (not so long that an emission with a period of 1 ms would take minutes to run).
    std::int32_t frameMs()
    {
        if (chance(3))
            return std::array{0, -7, 3000}[static_cast<std::size_t>(between(0, 2))];
        return between(1, 50);
    }

    float place() { return std::uniform_real_distribution<float>(-100.0f, 100.0f)(random_); }

private:
    std::mt19937 random_;
};

// Field by field, comparing bits: the sign of zero counts. Any NaN equals any NaN: which
// operand's NaN an addition passes on, and so the sign of the NaN, depends on the operand order
// that the compiler picks for a commutative operation, not on the source.
bool sameBits(const EffectParticle& a, const EffectParticle& b)
{
    const auto f = [](float v) {
        return std::isnan(v) ? std::uint32_t{0x7FC00000u} : std::bit_cast<std::uint32_t>(v);
    };
    return f(a.velocityX) == f(b.velocityX) && f(a.velocityY) == f(b.velocityY) && f(a.velocityZ) == f(b.velocityZ) &&
           f(a.x) == f(b.x) && f(a.y) == f(b.y) && f(a.z) == f(b.z) && f(a.spin) == f(b.spin) &&
           f(a.angle) == f(b.angle) && f(a.size) == f(b.size) && a.age == b.age && a.red == b.red &&
           a.green == b.green && a.blue == b.blue && a.colourPad == b.colourPad && a.blendIndex == b.blendIndex &&
           a.shown == b.shown && f(a.uLeft) == f(b.uLeft) && f(a.vTop) == f(b.vTop) && f(a.uRight) == f(b.uRight) &&
           f(a.vBottom) == f(b.vBottom);
}

// Every field, for the message of a failed comparison.
std::string describe(const EffectParticle& p)
{
    std::ostringstream text;
    // Hexadecimal floats show the exact value, so a difference in the last bit can be seen in the
    // message.
    text << std::hexfloat << "velocity " << p.velocityX << ' ' << p.velocityY << ' ' << p.velocityZ << ", place "
         << p.x << ' ' << p.y << ' ' << p.z << ", spin " << p.spin << ", angle " << p.angle << ", size " << p.size
         << ", age " << std::dec << p.age << ", colour " << int{p.red} << ' ' << int{p.green} << ' ' << int{p.blue}
         << ' ' << int{p.colourPad} << ", blend " << p.blendIndex << ", shown " << p.shown << ", cell "
         << std::hexfloat << p.uLeft << ' ' << p.vTop << ' ' << p.uRight << ' ' << p.vBottom;
    return text.str();
}

// The index of the first particle that differs; the pool size when all agree.
std::size_t firstDifference(std::span<const EffectParticle> a, std::span<const EffectParticle> b)
{
    if (a.size() != b.size())
        return 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameBits(a[i], b[i]))
            return i;
    return a.size();
}

// The generator's state, read without drawing from it.
std::uint32_t generatorState()
{
    return gameRandState();
}

// Runs both forms side by side through the same steps and owner's changes. They share one global
// generator, so each side's state is put back before its update and saved after it.
TEST(EffectAgainstReference, UpdatesOfRandomEffectsMatchBitForBitAndDrawTheSameNumbers)
{
    std::uint64_t comparedParticles = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        EffectMaker make(seed);
        const auto definition = make.definition();
        EffectInstance fast(definition);
        // The pool is copied from the instance, so both sides start from the same particles.
        reference::Effect slow{definition, {fast.particles().begin(), fast.particles().end()}};
        slow.emittedTime = fast.emittedTime;
        std::uint32_t fastState = seed * 2654435761u;
        std::uint32_t slowState = fastState;
        for (int frame = 0; frame < 120; ++frame) {
            // The owner moves, turns and restarts the emitter now and then.
            if (make.chance(20)) {
                // One draw of the maker is assigned to both sides; a separate call for each would
                // give them different places.
                fast.x = slow.x = make.place();
                fast.y = slow.y = make.place();
                fast.z = slow.z = make.place();
                fast.angle = slow.angle = make.place();
            }
            if (make.chance(30))
                fast.emittedTime = slow.emittedTime = 0;
            if (make.chance(5))
                fast.emissionTimer = slow.emissionTimer = make.between(-200, 200);
            if (make.chance(5))
                fast.periodOverride = slow.periodOverride = make.between(-2, 30);
            // The owner may change a particle's age (younger, older, to the top of the range) and
            // copy the instance.
            if (make.chance(8) && !slow.particles.empty()) {
                const std::int32_t last = static_cast<std::int32_t>(slow.particles.size()) - 1;
                const auto i = static_cast<std::size_t>(make.between(0, last));
                const std::int32_t age = slow.particles[i].age;
                // Ages within 40 ms of the top make a following step of up to 50 ms reach the
                // clamp, while 0 frees the slot.
                const std::array ages{0, age / 2, later(age, make.between(1, 3000)), kMaxInt - make.between(0, 40),
                                      make.between(1, 6000)};
                const std::int32_t changed = ages[static_cast<std::size_t>(make.between(0, 4))];
                fast.particles()[i].age = slow.particles[i].age = changed;
            }
            if (make.chance(3)) {
                // Going through a copy and back must not alter what later frames do, including the
                // effect of anything the instance keeps besides its particles.
                const EffectInstance copy = fast;
                fast = copy;
            }
            const std::int32_t ms = make.frameMs();

            seedGameRand(slowState);
            slow.update(ms);
            slowState = generatorState();
            seedGameRand(fastState);
            fast.update(ms);
            fastState = generatorState();

            const std::size_t differing = firstDifference(fast.particles(), slow.particles);
            // The message is built only on failure, so `differing` isn't used as an index when it
            // equals the pool size.
            ASSERT_EQ(differing, slow.particles.size())
                << "seed " << seed << ", frame " << frame << ", step " << ms << "\n  "
                << describe(fast.particles()[differing]) << "\n  " << describe(slow.particles[differing]);
            // Catches a number drawn and then thrown away, which the particles alone wouldn't
            // show.
            ASSERT_EQ(fastState, slowState) << "seed " << seed << ", frame " << frame;
            ASSERT_EQ(fast.emittedTime, slow.emittedTime);
            ASSERT_EQ(fast.emissionTimer, slow.emissionTimer);
            comparedParticles += slow.particles.size();
        }
    }
    // Guards against a run that passes because its pools were nearly empty: over 300 * 120 frames
    // this asks for about 28 particles a frame.
    EXPECT_GT(comparedParticles, 1'000'000u);
}

TEST(EffectAgainstReference, SingleAdvancesAndEmissionsMatchFromAnyAgeAndStep)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        // Seeds 1001 to 1300, so these effects differ from those of the test above.
        EffectMaker make(1000 + seed);
        const auto definition = make.definition();
        EffectInstance fast(definition);
        reference::Effect slow{definition, {fast.particles().begin(), fast.particles().end()}};
        fast.angle = slow.angle = make.place();
        for (int i = 0; i < 200; ++i) {
            EffectParticle p;
            p.age = make.chance(10) ? make.between(kMaxInt - 100, kMaxInt) : make.between(0, 8000);
            p.size = make.value();
            const std::int32_t ms = make.chance(10) ? make.between(kMaxInt - 100, kMaxInt) : make.frameMs();
            // Copied before the reference advances `p`, so both start from the same particle.
            EffectParticle q = p;
            seedGameRand(seed * 7u + static_cast<std::uint32_t>(i));
            slow.advanceParticle(p, ms);
            const std::uint32_t slowState = generatorState();
            seedGameRand(seed * 7u + static_cast<std::uint32_t>(i));
            fast.advanceParticle(q, ms);
            ASSERT_TRUE(sameBits(p, q)) << "seed " << seed << ", step " << ms << "\n  " << describe(q) << "\n  "
                                        << describe(p);
            ASSERT_EQ(generatorState(), slowState);
        }
        // emit on its own, with timers of either sign, and a step to the top of the range with a
        // period to match.
        for (int i = 0; i < 20; ++i) {
            fast.emissionTimer = slow.emissionTimer = make.between(-300, 300);
            const bool longStep = make.chance(10);
            // With this period a step of kMaxInt makes four or five emissions; a period of a few
            // ms would need hundreds of millions of turns of the loop.
            fast.periodOverride = slow.periodOverride = longStep ? kMaxInt / 4 : 0;
            const std::int32_t ms = longStep ? kMaxInt : make.frameMs();
            seedGameRand(seed);
            slow.emit(ms);
            const std::uint32_t slowState = generatorState();
            seedGameRand(seed);
            fast.emit(ms);
            ASSERT_EQ(firstDifference(fast.particles(), slow.particles), slow.particles.size()) << "seed " << seed;
            ASSERT_EQ(generatorState(), slowState);
            ASSERT_EQ(fast.emissionTimer, slow.emissionTimer);
        }
    }
}

// The benchmark's effect, a full pool of 4096 particles through 32 tracks of every kind, over a
// few hundred frames of a kept-up emission.
TEST(EffectAgainstReference, AFullPoolOfEveryTrackKindMatchesOverManyFrames)
{
    EffectDefinition d;
    d.particleCount = kEffectMaxParticles;
    d.particleLife = 4096;
    // One birth per ms and a life of 4096 ms keep the pool full once it has filled, after 256
    // frames of 16 ms. The remaining 144 frames then run with particles expiring and their slots
    // being used again.
    d.emissionPeriod = 1;
    d.emissionDuration = kMaxInt;
    d.expires = true;
    d.randomStartAngle = true;
    d.startValue = 256.0f;
    d.sprite = SharedImage(RgbaImage{64, 64, std::vector<std::uint32_t>(64 * 64, 0xFFFFFFFFu)});
    for (std::int32_t t = 0; t < 32; ++t) {
        EffectTrack track{t % 12, {}};
        for (std::int32_t k = 0; k < 8; ++k) {
            // Runs from -3 to 7, so the random kinds meet values that draw and values that don't.
            // For k = 1 and t = 2 it is 9 - 3 = 6.
            const auto v = static_cast<float>((k * 7 + t) % 11) - 3.0f;
            track.keys.push_back({{v * 0.01f, v * 0.02f, 8.0f - v}, k * 500 + t});
        }
        d.tracks.push_back(std::move(track));
    }
    const auto definition = std::make_shared<const EffectDefinition>(std::move(d));
    EffectInstance fast(definition);
    reference::Effect slow{definition, std::vector<EffectParticle>(fast.particles().begin(), fast.particles().end())};
    fast.angle = slow.angle = 0.75f;
    std::uint32_t fastState = 1;
    std::uint32_t slowState = 1;
    for (int frame = 0; frame < 400; ++frame) {
        fast.emittedTime = slow.emittedTime = 0;
        seedGameRand(slowState);
        slow.update(16);
        slowState = generatorState();
        seedGameRand(fastState);
        fast.update(16);
        fastState = generatorState();
        ASSERT_EQ(firstDifference(fast.particles(), slow.particles), slow.particles.size()) << "frame " << frame;
        ASSERT_EQ(fastState, slowState) << "frame " << frame;
    }
}

} // namespace
} // namespace duskward
