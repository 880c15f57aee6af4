// Emission and advance of effect instances, with the game's generator seeded for fixed sequences.
#include "data/effect.h"

#include "common/game_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Pins down, to the millisecond, how an effect instance emits particles and moves them on. The
// small builders make a definition, an instance is built on a shared copy of it, and a test then
// either drives the whole pool through update and emit or hands a single particle to
// advanceParticle. Tables of cases cover the emission timer, tracks that integrate a rate, tracks
// that interpolate a colour and tracks that take a discrete key. Tests with random tracks or
// angles share the one global generator, so they seed it, record the numbers they expect to be
// drawn, and seed it again before the call under test.
constexpr std::int32_t kMaxInt = std::numeric_limits<std::int32_t>::max();

// Takes the definition by value, so a test can go on changing its own copy and share it again
// without touching instances built earlier.
std::shared_ptr<const EffectDefinition> share(EffectDefinition d)
{
    return std::make_shared<const EffectDefinition>(std::move(d));
}

// Builds an expiring definition without tracks. Its emission duration is far longer than most
// tests run, so emission stops only where a test shortens the duration or sets the emitted time
// itself.
EffectDefinition pool(std::int32_t count, std::int32_t life, std::int32_t period)
{
    EffectDefinition d;
    d.particleCount = count;
    d.particleLife = life;
    d.emissionPeriod = period;
    d.emissionDuration = 1'000'000;
    d.expires = true;
    // Becomes the size of a particle in a new instance and of each newly emitted one; a
    // default-constructed particle has size 0 instead, which lets tests tell the two apart.
    d.startValue = 256.0f;
    return d;
}

// One slot with a very long life, so that the track under test is the only thing that changes a
// particle besides its age.
EffectDefinition withTrack(std::int32_t kind, std::vector<EffectKey> keys)
{
    EffectDefinition d = pool(1, 1'000'000, 10);
    d.tracks.push_back({kind, std::move(keys)});
    return d;
}

// Slot order is kept, so a comparison checks which slot a particle went into as well as its age; 0
// marks a slot that is not started.
std::vector<std::int32_t> ages(const EffectInstance& e)
{
    std::vector<std::int32_t> out;
    for (const auto& p : e.particles())
        out.push_back(p.age);
    return out;
}

// Advances a particle of age `age` (otherwise at its initial values) by `ms`.
EffectParticle advanced(const EffectInstance& e, std::int32_t age, std::int32_t ms, EffectParticle p = {})
{
    p.age = age;
    e.advanceParticle(p, ms);
    return p;
}

TEST(EffectInstanceWithoutDefinition, IgnoresEveryCall)
{
    EffectInstance e;
    // Opens the emission window, so the later check that the time is still 0 shows that update did
    // not count the 100 ms at all.
    e.emittedTime = 0;
    e.update(100);
    e.emit(100);
    e.restart();
    EffectParticle p;
    p.age = 5;
    const EffectParticle before = p;
    e.advanceParticle(p, 10);
    EXPECT_EQ(p, before);
    EXPECT_FALSE(e.isParticleAlive(p));
    EXPECT_FALSE(e.isParticleShown(p));
    EXPECT_TRUE(e.particles().empty());
    EXPECT_EQ(e.emissionTimer, 0);
    EXPECT_EQ(e.emittedTime, 0);
    EffectInstance none(nullptr);
    EXPECT_EQ(none.definition(), nullptr);
}

TEST(EffectInstance, StartsWithAnUnstartedPoolAndNoEmission)
{
    EffectDefinition d = pool(5, 100, 1);
    d.emissionDuration = 300;
    EffectInstance e(share(d));
    ASSERT_EQ(e.particles().size(), 5u);
    // Emitted time begins at the full duration, which means the emission window is already closed.
    // The owner opens it by setting the time to 0.
    EXPECT_EQ(e.emittedTime, 300);
    EXPECT_EQ(ages(e), std::vector<std::int32_t>(5, 0));
    EXPECT_EQ(e.particles()[0].size, 256.0f);
    EXPECT_EQ(e.particles()[0].blendIndex, -1);
    e.update(50);
    EXPECT_EQ(ages(e), std::vector<std::int32_t>(5, 0)) << "a new instance does not emit";
    // Calling emit directly skips the check of the emission window that update makes. With period
    // 1, particles fall due at 0, 1 and 2 ms of the 3 ms step, hence ages 3, 2 and 1.
    e.emit(3);
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{3, 2, 1, 0, 0})) << "emit itself does";
}

struct EmissionCase {
    // Used as the suffix of the generated test name, so it must be unique in its table and hold
    // only letters, digits or underscores.
    const char* name;
    std::int32_t period;
    std::int32_t poolSize;
    // Milliseconds from the start of the step until the next particle is due. It may be negative,
    // for a particle that is overdue, or larger than the step.
    std::int32_t timer;
    // Replaces the definition's period only when above 0.
    std::int32_t periodOverride;
    std::int32_t step;
    std::vector<std::int32_t> ages; // of every slot after the step
    std::int32_t timerAfter;
};

class EffectEmission : public testing::TestWithParam<EmissionCase> {};

TEST_P(EffectEmission, AgesOfTheSlotsAndTheTimerAfterOneStep)
{
    const EmissionCase& c = GetParam();
    EffectInstance e(share(pool(c.poolSize, 1000, c.period)));
    // Opens the emission window; without this, update would emit nothing and every row would show
    // unstarted slots.
    e.emittedTime = 0;
    e.emissionTimer = c.timer;
    e.periodOverride = c.periodOverride;
    e.update(c.step);
    EXPECT_EQ(ages(e), c.ages);
    EXPECT_EQ(e.emissionTimer, c.timerAfter);
    EXPECT_EQ(e.emittedTime, c.step);
}

// A particle is due while the timer is below the step, and starts with age step minus timer; the
// timer then grows by the period, and the step is taken off at the end. For periodFour the due
// times are 0, 4 and 8, giving ages 10, 6 and 2, and the timer ends at 12 - 10 = 2. A timer equal
// to the step is not yet due and ends at 0. A timer of -5 gives age 10 + 5 = 15.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectEmission,
    testing::Values(
        // One particle per millisecond of step time, the first advanced by the whole step.
        EmissionCase{"periodOne", 1, 12, 0, 0, 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}, 0},
        EmissionCase{"periodZeroActsAsOne", 0, 12, 0, 0, 10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}, 0},
        EmissionCase{"periodOneAsLongAsSlotsRemain", 1, 4, 0, 0, 10, {10, 9, 8, 7}, 0},
        EmissionCase{"periodFour", 4, 5, 0, 0, 10, {10, 6, 2, 0, 0}, 2},
        // Due 3 ms before the end of the step: age 3 at once.
        EmissionCase{"dueThreeBeforeTheEnd", 10, 3, 7, 0, 10, {3, 0, 0}, 7},
        EmissionCase{"timerAtTheStep", 10, 3, 10, 0, 10, {0, 0, 0}, 0},
        EmissionCase{"timerPastTheStep", 10, 3, 25, 0, 10, {0, 0, 0}, 15},
        EmissionCase{"negativeTimer", 10, 3, -5, 0, 10, {15, 5, 0}, 5},
        EmissionCase{"overrideReplacesThePeriod", 10, 5, 0, 3, 10, {10, 7, 4, 1, 0}, 2},
        EmissionCase{"overrideOfZeroOrLessIsNone", 5, 5, 0, -4, 10, {10, 5, 0, 0, 0}, 0}),
    [](const testing::TestParamInfo<EmissionCase>& info) { return std::string(info.param.name); });

// The timer moves on for each due particle whether or not a slot is free, so no backlog builds up.
// Life is 25: after two steps the ages 20, 19 and 18 still block every slot, and the third step
// takes them to 30, 29 and 28. Since living particles are advanced before new ones are emitted,
// those slots are free within that same step.
TEST(EffectEmission, DueParticlesWithAllSlotsAliveAreSkippedAndNotCaughtUp)
{
    EffectInstance e(share(pool(3, 25, 1)));
    e.emittedTime = 0;
    e.update(10);
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{10, 9, 8}));
    EXPECT_EQ(e.emissionTimer, 0) << "seven skipped, the timer advanced past them";
    e.update(10);
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{20, 19, 18})) << "every slot alive: all ten skipped";
    EXPECT_EQ(e.emissionTimer, 0);
    e.update(10);
    // The slots were spent by this step's advance: only this step's first three due particles.
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{10, 9, 8}));
    EXPECT_EQ(e.emissionTimer, 0);
}

TEST(EffectEmission, TheFirstSlotThatIsNotAliveIsReused)
{
    EffectInstance e(share(pool(4, 15, 5)));
    e.emittedTime = 0;
    e.update(10); // slots 0 and 1: ages 10 and 5
    // A particle of age 15 is still alive with life 15, so 16 is the first age at which the slot
    // can be reused.
    e.particles()[0].age = 16; // spent
    e.emissionTimer = 8;
    e.update(10); // slot 1 ages to 15; one particle due at 8 goes to slot 0
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{2, 15, 0, 0}));
}

// The window is checked once, before a step, against the time emitted so far. Steps starting at 0,
// 10 and 20 all pass the limit of 25, so the last one is emitted in full and the time overshoots
// to 30. After that the time stands still until the owner resets it.
TEST(EffectEmission, RunsForTheEmissionDurationAndRestartsWhenTheOwnerClearsTheTime)
{
    EffectDefinition d = pool(10, 1000, 10);
    d.emissionDuration = 25;
    EffectInstance e(share(d));
    e.emittedTime = 0;
    const auto started = [&] {
        int n = 0;
        for (const auto& p : e.particles())
            n += p.age > 0 ? 1 : 0;
        return n;
    };
    e.update(10);
    e.update(10);
    e.update(10);
    EXPECT_EQ(started(), 3);
    EXPECT_EQ(e.emittedTime, 30);
    e.update(10);
    EXPECT_EQ(started(), 3) << "emitted time 30 is not below 25";
    EXPECT_EQ(e.emittedTime, 30);
    e.emittedTime = 0;
    e.update(10);
    EXPECT_EQ(started(), 4);
}

TEST(EffectEmission, ANewParticleStartsAtTheInstanceAndMovesForItsPartOfTheStep)
{
    EffectDefinition d = pool(2, 1000, 10);
    d.tracks.push_back({kEffectTrackVelocity, {{{0.5f, 0.0f, -1.0f}, 0}}});
    EffectInstance e(share(d));
    e.x = 1.0f;
    e.y = 2.0f;
    e.z = 3.0f;
    e.emittedTime = 0;
    // Due at 7 in a step of 10, so the new particle is advanced by 3 ms. Velocity is updated
    // first, to 0.5 * 3 = 1.5, and the place then moves by the new velocity times the same 3 ms: 1
    // + 1.5 * 3 = 5.5.
    e.emissionTimer = 7;
    e.update(10);
    const EffectParticle& p = e.particles()[0];
    EXPECT_EQ(p.age, 3);
    EXPECT_FLOAT_EQ(p.velocityX, 1.5f);
    EXPECT_FLOAT_EQ(p.velocityZ, -3.0f);
    EXPECT_FLOAT_EQ(p.x, 1.0f + 1.5f * 3.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 3.0f - 3.0f * 3.0f);
    EXPECT_FLOAT_EQ(p.angle, kEffectStartAngle);
    EXPECT_EQ(p.size, 256.0f);
}

// Two particles fall due in the 20 ms step, at 0 and 10. Checking that the next number is r3
// proves that nothing else drew from the generator, which would shift every later random value in
// a seeded sequence.
TEST(EffectEmission, ARandomStartAngleTakesOneNumberOfTheGenerator)
{
    EffectDefinition d = pool(2, 1000, 10);
    d.randomStartAngle = true;
    EffectInstance e(share(d));
    e.emittedTime = 0;
    seedGameRand(1234);
    const int r1 = gameRand();
    const int r2 = gameRand();
    const int r3 = gameRand();
    seedGameRand(1234);
    e.update(20);
    // Maps 0 to 32767 onto a full turn with both ends included, which is why the upper bound below
    // is checked with less-or-equal.
    const auto expected = [](int r) { return static_cast<float>(r) / 32767.0f * (2.0f * std::numbers::pi_v<float>); };
    EXPECT_FLOAT_EQ(e.particles()[0].angle, expected(r1));
    EXPECT_FLOAT_EQ(e.particles()[1].angle, expected(r2));
    EXPECT_EQ(gameRand(), r3);
    EXPECT_GE(e.particles()[0].angle, 0.0f);
    EXPECT_LE(e.particles()[0].angle, 2.0f * std::numbers::pi_v<float>);
}

// Code may hold pointers to particles while the instance runs. With 16 particles due in each step
// and a life of 40 ms, slots are reused many times over the 500 frames, yet the vector must keep
// both its storage and its size.
TEST(EffectEmission, ThePoolIsNeverReallocated)
{
    EffectDefinition d = pool(64, 40, 1);
    d.tracks.push_back({kEffectTrackVelocity, {{{1, 1, 1}, 0}}});
    EffectInstance e(share(d));
    const EffectParticle* storage = e.particles().data();
    for (int frame = 0; frame < 500; ++frame) {
        e.emittedTime = 0;
        e.update(16);
    }
    EXPECT_EQ(e.particles().data(), storage);
    EXPECT_EQ(e.particles().size(), 64u);
}

TEST(EffectInstance, RestartEndsTheEmissionAndClearsEveryParticle)
{
    EffectDefinition d = pool(3, 1000, 1);
    d.emissionDuration = 500;
    d.tracks.push_back({kEffectTrackVelocity, {{{1, 2, 3}, 0}}});
    EffectInstance e(share(d));
    e.x = 4.0f;
    e.emittedTime = 0;
    e.update(10);
    e.restart();
    // Restart closes the emission window rather than opening it, so the update below must leave
    // every age at 0. An owner who wants the effect to play again has to set the emitted time to 0
    // afterwards.
    EXPECT_EQ(e.emittedTime, 500);
    for (const auto& p : e.particles())
        EXPECT_EQ(p, EffectParticle{}) << "place, velocity, spin, angle, size and age 0; colour 255";
    e.update(10);
    EXPECT_EQ(ages(e), (std::vector<std::int32_t>{0, 0, 0}));
}

// One velocity track and one step; only the x value of the keys is checked.
struct RateCase {
    const char* name;
    std::vector<EffectKey> keys;
    std::int32_t age;
    std::int32_t step;
    float velocityX;
};

class EffectRateTrack : public testing::TestWithParam<RateCase> {};

// The particle starts at rest at the origin, so its final velocity is the integral of the key
// values over the step, and its place is that final velocity times the whole step, not an integral
// over the segments.
TEST_P(EffectRateTrack, IntegratesTheKeyInForceOverEachSegment)
{
    const RateCase& c = GetParam();
    EffectInstance e(share(withTrack(kEffectTrackVelocity, c.keys)));
    const EffectParticle p = advanced(e, c.age, c.step);
    EXPECT_FLOAT_EQ(p.velocityX, c.velocityX);
    EXPECT_FLOAT_EQ(p.x, c.velocityX * static_cast<float>(c.step)) << "moved with the velocity just updated";
    EXPECT_EQ(p.age, c.age + c.step);
}

// A key rules until the time of the next one, the first also before its own time and the last
// without end. In stepFromTheMiddle the step covers 3 to 8: 1 ms at 1, 2 ms at 2 and 2 ms at 3
// make 11. In keysOutOfOrder the first key rules up to 10; the second would end at 5, already
// passed, and adds nothing, so the third takes the remaining 10 ms at 3.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectRateTrack,
    testing::Values(
        RateCase{"oneKeyRulesBeforeItsTime", {{{2, 0, 0}, 5}}, 0, 10, 20.0f},
        RateCase{"twoKeys", {{{1, 0, 0}, 0}, {{10, 0, 0}, 5}}, 0, 10, 5.0f + 50.0f},
        RateCase{"firstKeyBeforeItsTime", {{{1, 0, 0}, 4}, {{10, 0, 0}, 6}}, 0, 10, 6.0f + 40.0f},
        RateCase{"stepFromTheMiddle", {{{1, 0, 0}, 0}, {{2, 0, 0}, 4}, {{3, 0, 0}, 6}}, 3, 5, 1.0f + 4.0f + 6.0f},
        RateCase{"stepInsideOneSegment", {{{1, 0, 0}, 0}, {{2, 0, 0}, 100}}, 20, 30, 30.0f},
        RateCase{"lastKeyForEver", {{{1, 0, 0}, 0}, {{-2, 0, 0}, 5}}, 50, 10, -20.0f},
        RateCase{"keysOutOfOrder", {{{1, 0, 0}, 0}, {{2, 0, 0}, 10}, {{3, 0, 0}, 5}}, 0, 20, 10.0f + 30.0f},
        RateCase{"noKeys", {}, 0, 10, 0.0f}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

TEST(EffectRateTrack, VelocityTakesAllThreeValues)
{
    EffectInstance e(share(withTrack(kEffectTrackVelocity, {{{1, 2, 3}, 0}, {{10, 0, -1}, 5}})));
    const EffectParticle p = advanced(e, 0, 10);
    EXPECT_FLOAT_EQ(p.velocityX, 55.0f);
    EXPECT_FLOAT_EQ(p.velocityY, 10.0f);
    EXPECT_FLOAT_EQ(p.velocityZ, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 100.0f);
}

// The expected random value for a generator result: 0 gives -v, 32767 gives v, and the results
// between are spread evenly.
float spread(int r, float v)
{
    return static_cast<float>(r) / 32767.0f * (2.0f * v) - v;
}

// Numbers are drawn segment by segment, and within a segment in the order x, y, z. Each segment's
// value is drawn once and held for its 5 ms. Only values above 0 draw, so the first segment uses
// one number and the second two; changing that order or count would alter every seeded sequence.
TEST(EffectRateTrack, RandomVelocitySpreadsEachPositiveValuePerSegment)
{
    EffectInstance e(share(withTrack(kEffectTrackRandomVelocity, {{{2, -3, 0}, 0}, {{4, 1, 0}, 5}})));
    seedGameRand(7);
    const int r1 = gameRand(); // segment 1, x
    const int r2 = gameRand(); // segment 2, x
    const int r3 = gameRand(); // segment 2, y
    const int after = gameRand();
    seedGameRand(7);
    const EffectParticle p = advanced(e, 0, 10);
    EXPECT_FLOAT_EQ(p.velocityX, spread(r1, 2.0f) * 5.0f + spread(r2, 4.0f) * 5.0f);
    EXPECT_FLOAT_EQ(p.velocityY, -3.0f * 5.0f + spread(r3, 1.0f) * 5.0f) << "a negative value is kept";
    EXPECT_EQ(p.velocityZ, 0.0f);
    EXPECT_EQ(gameRand(), after) << "values of 0 or below draw no number";
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        seedGameRand(seed);
        const float v = advanced(e, 0, 1).velocityX;
        EXPECT_GE(v, -2.0f);
        EXPECT_LE(v, 2.0f);
    }
}

// A counterclockwise turn of x and y, with z untouched. At a quarter turn (2, 1) becomes (-1, 2),
// and over 2 ms that adds up to (-2, 4).
TEST(EffectRateTrack, TurnedVelocityTurnsXAndYByTheInstanceAngle)
{
    EffectInstance e(share(withTrack(kEffectTrackTurnedVelocity, {{{2, 1, 5}, 0}})));
    e.angle = std::numbers::pi_v<float> / 6.0f;
    const EffectParticle p = advanced(e, 0, 1);
    const double c = std::cos(std::numbers::pi / 6.0);
    const double s = std::sin(std::numbers::pi / 6.0);
    EXPECT_NEAR(p.velocityX, c * 2.0 - s * 1.0, 1e-5);
    EXPECT_NEAR(p.velocityY, c * 1.0 + s * 2.0, 1e-5);
    EXPECT_FLOAT_EQ(p.velocityZ, 5.0f);

    e.angle = std::numbers::pi_v<float> / 2.0f;
    const EffectParticle q = advanced(e, 0, 2);
    EXPECT_NEAR(q.velocityX, -2.0, 1e-5);
    EXPECT_NEAR(q.velocityY, 4.0, 1e-5);
}

// The random spread comes before the turn: a half turn negates the drawn x. Had the turn come
// first, the value would be -3, which is not positive and would draw no number.
TEST(EffectRateTrack, RandomTurnedVelocitySpreadsThenTurns)
{
    EffectInstance e(share(withTrack(kEffectTrackRandomTurnedVelocity, {{{3, 0, 0}, 0}})));
    e.angle = std::numbers::pi_v<float>;
    seedGameRand(99);
    const int r = gameRand();
    seedGameRand(99);
    const EffectParticle p = advanced(e, 0, 1);
    EXPECT_NEAR(p.velocityX, -spread(r, 3.0f), 1e-5);
    EXPECT_NEAR(p.velocityY, 0.0, 1e-5);
}

// The angle uses the spin just updated, as the place uses the new velocity. Here the spin reaches
// 4096 * 10 = 40960 and then acts for the full 10 ms; 268435456 is 2 to the power of 28.
TEST(EffectRateTrack, SpinTurnsTheAngleBySpinTimesPiOver2To28PerMillisecond)
{
    EffectInstance e(share(withTrack(kEffectTrackSpin, {{{4096, 0, 0}, 0}})));
    const EffectParticle p = advanced(e, 0, 10);
    EXPECT_FLOAT_EQ(p.spin, 40960.0f);
    EXPECT_NEAR(p.angle, 40960.0 * std::numbers::pi * 10.0 / 268435456.0, 1e-7);

    EffectInstance random(share(withTrack(kEffectTrackRandomSpin, {{{100, 0, 0}, 0}})));
    seedGameRand(3);
    const int r = gameRand();
    seedGameRand(3);
    EXPECT_FLOAT_EQ(advanced(random, 0, 4).spin, spread(r, 100.0f) * 4.0f);
}

// Size adds up like a rate, and the result is then held at 0 or above: 100 - 30 * 10 would be -200
// and becomes 0. The clamp belongs to the track and not to its keys, so an empty size track still
// lifts -4 to 0.
TEST(EffectRateTrack, SizeIsClampedAtZeroEvenWithoutKeys)
{
    EffectInstance grow(share(withTrack(kEffectTrackSize, {{{5, 0, 0}, 0}})));
    EXPECT_FLOAT_EQ(advanced(grow, 0, 10).size, 0.0f + 50.0f) << "the particle's own size, 0";
    EffectParticle big;
    big.size = 100.0f;
    EXPECT_FLOAT_EQ(advanced(grow, 0, 10, big).size, 150.0f);
    EffectInstance shrink(share(withTrack(kEffectTrackSize, {{{-30, 0, 0}, 0}})));
    EXPECT_EQ(advanced(shrink, 0, 10, big).size, 0.0f);
    EffectInstance empty(share(withTrack(kEffectTrackSize, {})));
    EffectParticle negative;
    negative.size = -4.0f;
    EXPECT_EQ(advanced(empty, 0, 10, negative).size, 0.0f);
    EffectInstance emptyRandom(share(withTrack(kEffectTrackRandomSize, {})));
    EXPECT_EQ(advanced(emptyRandom, 0, 10, negative).size, 0.0f);
}

// Unlike the other random tracks, the rate is a whole number. A value of 3 allows 2 * 3 + 1 = 7
// results, so the remainder by 7 less 3 runs from -3 to 3, and that one rate is then multiplied by
// the milliseconds.
TEST(EffectRateTrack, RandomSizeSpreadsToAnIntegerAroundTheValue)
{
    EffectInstance e(share(withTrack(kEffectTrackRandomSize, {{{3, 0, 0}, 0}})));
    EffectParticle p;
    p.size = 100.0f;
    seedGameRand(5);
    const int r = gameRand();
    seedGameRand(5);
    const float size = advanced(e, 0, 2, p).size;
    EXPECT_FLOAT_EQ(size, 100.0f + static_cast<float>(r % 7 - 3) * 2.0f);
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        seedGameRand(seed);
        const float s = advanced(e, 0, 1, p).size - 100.0f;
        EXPECT_EQ(s, std::trunc(s));
        EXPECT_GE(s, -3.0f);
        EXPECT_LE(s, 3.0f);
    }
}

// One colour track and one step; rgb is the stored colour, after doubling and clamping.
struct ColourCase {
    const char* name;
    std::vector<EffectKey> keys;
    std::int32_t age;
    std::int32_t step;
    std::array<std::uint8_t, 3> rgb;
};

class EffectColourTrack : public testing::TestWithParam<ColourCase> {};

TEST_P(EffectColourTrack, InterpolatesAtTheEndOfTheStepDoublesAndClamps)
{
    const ColourCase& c = GetParam();
    EffectInstance e(share(withTrack(kEffectTrackColour, c.keys)));
    const EffectParticle p = advanced(e, c.age, c.step);
    EXPECT_EQ((std::array<std::uint8_t, 3>{p.red, p.green, p.blue}), c.rgb);
}

// The sample time is age plus step. Between keys the value is linear, and after the last key it is
// held. Before the first key the line through the first two is extended: 40 at 10 and 20 at 20
// give 50 at time 5, doubled to 100. Two keys at the same time give no slope, so the earlier one
// is used as it is. Doubling comes before truncation: two thirds become 1.33 and then 1, where
// truncating first would give 0. Without keys the colour stays at 255.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectColourTrack,
    testing::Values(
        ColourCase{"oneKeyAtTheStart", {{{100, 50, 200}, 0}}, 0, 1, {200, 100, 255}},
        ColourCase{"oneKeyLate", {{{100, 50, 200}, 500}}, 0, 1, {200, 100, 255}},
        ColourCase{"oneKeyAtTheEnd", {{{100, 50, 200}, 0}}, 9000, 100, {200, 100, 255}},
        ColourCase{"halfway", {{{0, 0, 0}, 0}, {{100, 50, 10}, 10}}, 0, 5, {100, 50, 10}},
        ColourCase{"pastTheLastKey", {{{0, 0, 0}, 0}, {{100, 50, 10}, 10}}, 20, 5, {200, 100, 20}},
        ColourCase{"atTheSecondKey", {{{0, 0, 0}, 0}, {{100, 50, 10}, 10}}, 5, 5, {200, 100, 20}},
        ColourCase{"beforeTheFirstKey", {{{40, 40, 40}, 10}, {{20, 20, 20}, 20}}, 0, 5, {100, 100, 100}},
        ColourCase{"equalTimesTakeTheEarlierKey", {{{10, 10, 10}, 5}, {{90, 90, 90}, 5}, {{30, 30, 30}, 8}}, 0, 4,
                   {20, 20, 20}},
        ColourCase{"truncated", {{{0, 0, 0}, 0}, {{1, 1, 1}, 3}}, 0, 2, {1, 1, 1}},
        ColourCase{"negativeIsZero", {{{-5, 0, 127}, 0}}, 0, 1, {0, 0, 254}},
        ColourCase{"noKeys", {}, 0, 1, {255, 255, 255}}),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

// One shown track and one step, starting from a particle that is shown; the first value of a key
// is 0 to hide and 1 to show.
struct StepCase {
    const char* name;
    std::vector<EffectKey> keys;
    std::int32_t age;
    std::int32_t step;
    bool shown;
};

class EffectShownTrack : public testing::TestWithParam<StepCase> {};

TEST_P(EffectShownTrack, TakesTheLastKeyMetDuringTheStep)
{
    const StepCase& c = GetParam();
    EffectInstance e(share(withTrack(kEffectTrackShown, c.keys)));
    EXPECT_EQ(advanced(e, c.age, c.step).shown, c.shown);
}

// A key counts when its time is at or after the age before the step and before the age after it.
// From age 2 with a step of 10 that is 2 to 11, so 12 waits and 1 has passed. Among the keys that
// count, the last in the list wins even if its time is earlier: 3, 7, 5 ends with the key at 5.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectShownTrack,
    testing::Values(StepCase{"keyAtZeroOnTheFirstAdvance", {{{0, 0, 0}, 0}}, 0, 1, false},
                    StepCase{"keyAtTheStartOfTheStep", {{{0, 0, 0}, 7}}, 7, 5, false},
                    StepCase{"keyJumpedOver", {{{0, 0, 0}, 5}}, 2, 10, false},
                    StepCase{"keyAtTheEndOfTheStepWaits", {{{0, 0, 0}, 12}}, 2, 10, true},
                    StepCase{"keyBeforeTheStep", {{{0, 0, 0}, 1}}, 2, 10, true},
                    StepCase{"lastSuchKeyInListOrder", {{{0, 0, 0}, 3}, {{1, 0, 0}, 7}, {{0, 0, 0}, 5}}, 0, 10, false},
                    StepCase{"lastSuchKeyShows", {{{0, 0, 0}, 3}, {{1, 0, 0}, 5}}, 0, 10, true},
                    StepCase{"laterKeysOutsideDoNotCount", {{{0, 0, 0}, 3}, {{1, 0, 0}, 30}}, 0, 10, false}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Because the range leaves out its end, consecutive steps meet without gap or overlap and a key is
// neither lost nor taken twice.
TEST(EffectShownTrack, AKeyAtTheEndOfOneStepIsTakenByTheNext)
{
    EffectInstance e(share(withTrack(kEffectTrackShown, {{{0, 0, 0}, 12}})));
    EffectParticle p = advanced(e, 2, 10);
    EXPECT_TRUE(p.shown);
    e.advanceParticle(p, 1);
    EXPECT_FALSE(p.shown);
}

TEST(EffectStepTracks, BlendIndexAndSpriteCell)
{
    EffectInstance blend(share(withTrack(kEffectTrackBlendIndex, {{{2, 0, 0}, 0}, {{-7, 0, 0}, 20}})));
    EXPECT_EQ(advanced(blend, 0, 5).blendIndex, 2);
    EXPECT_EQ(advanced(blend, 15, 10).blendIndex, -7);
    // The key at 0 was met before age 5, and this fresh particle never saw it, so the default -1
    // remains. A discrete track does not look back for the key in force as a rate track does.
    EXPECT_EQ(advanced(blend, 5, 5).blendIndex, -1) << "no key met";

    EffectDefinition d = withTrack(kEffectTrackSpriteCell, {{{8, 4, 16}, 0}});
    d.sprite = SharedImage(RgbaImage{64, 32, std::vector<std::uint32_t>(64 * 32, 0)});
    EffectInstance cell(share(d));
    const EffectParticle p = advanced(cell, 0, 1);
    // The key holds the left edge, top edge and side of a square cell in pixels. The left and top
    // edges move in by half a pixel and the right and bottom by a whole one: (8 + 16 - 1) / 64 =
    // 23 / 64.
    EXPECT_FLOAT_EQ(p.uLeft, 8.5f / 64.0f);
    EXPECT_FLOAT_EQ(p.vTop, 4.5f / 32.0f);
    EXPECT_FLOAT_EQ(p.uRight, 23.0f / 64.0f);
    EXPECT_FLOAT_EQ(p.vBottom, 19.0f / 32.0f);

    d.sprite = SharedImage();
    EffectInstance noSprite(share(d));
    const EffectParticle q = advanced(noSprite, 0, 1);
    EXPECT_EQ(q.uLeft, 0.0f);
    EXPECT_EQ(q.uRight, 1.0f) << "without a sprite the cell is left alone";
}

// Unknown track kinds are ignored, but the particle still ages by the step.
TEST(EffectStepTracks, OtherKindsChangeNothing)
{
    for (const std::int32_t kind : {12, 13, -1, 1000}) {
        EffectInstance e(share(withTrack(kind, {{{5, 5, 5}, 0}})));
        EffectParticle expected;
        expected.age = 10;
        EXPECT_EQ(advanced(e, 0, 10), expected) << kind;
    }
}

TEST(EffectInstance, ParticlesOfAFollowingEffectStayAtTheInstance)
{
    EffectDefinition d = withTrack(kEffectTrackVelocity, {{{1, 1, 1}, 0}});
    d.followsSource = true;
    EffectInstance e(share(d));
    e.x = 7.0f;
    e.y = 8.0f;
    e.z = 9.0f;
    const EffectParticle p = advanced(e, 0, 10);
    EXPECT_EQ(p.x, 7.0f);
    EXPECT_EQ(p.y, 8.0f);
    EXPECT_EQ(p.z, 9.0f);
    EXPECT_FLOAT_EQ(p.velocityX, 10.0f) << "the velocity still changes";
}

// Not even the age may change, so a negative step cannot turn a particle back.
TEST(EffectInstance, AStepBelowOneMillisecondChangesNothing)
{
    EffectInstance e(share(withTrack(kEffectTrackVelocity, {{{1, 1, 1}, 0}})));
    EffectParticle p;
    p.age = 5;
    const EffectParticle before = p;
    e.advanceParticle(p, 0);
    e.advanceParticle(p, -10);
    EXPECT_EQ(p, before);
}

// The definition's life is 100, and shownFlag is the particle's own flag, as a shown track would
// set it.
struct ShownCase {
    const char* name;
    bool expires;
    std::int32_t age;
    bool shownFlag;
    bool alive;
    bool shown;
};

class EffectParticleState : public testing::TestWithParam<ShownCase> {};

TEST_P(EffectParticleState, AliveAndShown)
{
    const ShownCase& c = GetParam();
    EffectDefinition d = pool(1, 100, 1);
    d.expires = c.expires;
    EffectInstance e(share(d));
    EffectParticle p;
    p.age = c.age;
    p.shown = c.shownFlag;
    EXPECT_EQ(e.isParticleAlive(p), c.alive);
    EXPECT_EQ(e.isParticleShown(p), c.shown);
}

// Alive means an age from 1 to the life, both included, whatever the flag says. Being shown needs
// the flag and a started particle, and with expires also a living one; without expires, a spent
// particle at age 101 stays visible.
INSTANTIATE_TEST_SUITE_P(
    Table, EffectParticleState,
    testing::Values(ShownCase{"expiringUnstarted", true, 0, true, false, false},
                    ShownCase{"expiringFirstMillisecond", true, 1, true, true, true},
                    ShownCase{"expiringLastMillisecond", true, 100, true, true, true},
                    ShownCase{"expiringSpent", true, 101, true, false, false},
                    ShownCase{"expiringHidden", true, 50, false, true, false},
                    ShownCase{"keptUnstarted", false, 0, true, false, false},
                    ShownCase{"keptAlive", false, 1, true, true, true},
                    ShownCase{"keptSpentStaysShown", false, 101, true, false, true},
                    ShownCase{"keptHidden", false, 101, false, false, false},
                    ShownCase{"negativeAge", false, -3, true, false, false}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

// The step from 15 to 25 crosses the life of 20 and is still applied in full; freezing begins with
// the next step. The colour key at 40 lies beyond that, so both place and colour would visibly
// change if the particle were advanced once more.
TEST(EffectParticleState, WithoutExpiresASpentParticleKeepsItsLastPlaceAndColour)
{
    EffectDefinition d = pool(1, 20, 1000);
    d.expires = false;
    d.tracks.push_back({kEffectTrackVelocity, {{{1, 0, 0}, 0}}});
    d.tracks.push_back({kEffectTrackColour, {{{0, 0, 0}, 0}, {{100, 100, 100}, 40}}});
    EffectInstance e(share(d));
    e.emittedTime = 0;
    e.update(15);
    e.emittedTime = d.emissionDuration; // no further emission
    e.update(10);                       // age 25: spent
    const EffectParticle last = e.particles()[0];
    EXPECT_FALSE(e.isParticleAlive(last));
    EXPECT_TRUE(e.isParticleShown(last));
    e.update(10);
    EXPECT_EQ(e.particles()[0], last) << "a spent particle is frozen";

    d.expires = true;
    EffectInstance expiring(share(d));
    expiring.emittedTime = 0;
    expiring.update(15);
    expiring.emittedTime = d.emissionDuration;
    expiring.update(10);
    EXPECT_FALSE(expiring.isParticleShown(expiring.particles()[0]));
}

// Integer results must be held at their limit, as signed overflow and converting a float that is
// out of range to an integer are both undefined in C++. The track values are chosen so that sums,
// products and differences of key times leave the 32-bit or float range.
TEST(EffectInstance, ExtremeValuesOverLongStepsStayDefined)
{
    EffectDefinition d = pool(16, kMaxInt, 1);
    d.emissionDuration = kMaxInt;
    d.tracks.push_back({kEffectTrackRandomTurnedVelocity, {{{3.0e38f, 32767, -32768}, 0}}});
    d.tracks.push_back({kEffectTrackRandomSpin, {{{32767, 0, 0}, -32768}, {{32767, 0, 0}, 32767}}});
    d.tracks.push_back({kEffectTrackRandomSize, {{{32767, 0, 0}, 0}}});
    d.tracks.push_back({kEffectTrackColour, {{{32767, -32768, 0}, 32767}, {{-32768, 32767, 0}, -32768}}});
    d.tracks.push_back({kEffectTrackBlendIndex, {{{3.0e38f, 0, 0}, 0}}});
    d.tracks.push_back({kEffectTrackSpriteCell, {{{32767, -32768, 32767}, 0}}});
    d.sprite = SharedImage(RgbaImage{1, 1, {0}});
    EffectInstance e(share(d));
    // Still 50 below the duration, so the first update emits; its 100'000 ms would then carry the
    // time past the top.
    e.emittedTime = kMaxInt - 50;
    seedGameRand(11);
    for (int i = 0; i < 4; ++i)
        e.update(100'000);
    EXPECT_EQ(e.emittedTime, kMaxInt) << "held at the top instead of wrapping";
    EXPECT_EQ(e.particles()[0].blendIndex, kMaxInt);
    EffectParticle p;
    p.age = kMaxInt - 5;
    e.advanceParticle(p, kMaxInt);
    EXPECT_EQ(p.age, kMaxInt);
    EXPECT_TRUE(e.isParticleAlive(p));

    EffectInstance slow(share(pool(2, 10, kMaxInt)));
    // The particle due at 0 moves the timer to the full period before the step of 100 is taken
    // off.
    slow.emittedTime = 0;
    slow.update(100);
    EXPECT_EQ(slow.emissionTimer, kMaxInt - 100);
    slow.periodOverride = kMaxInt;
    slow.emissionTimer = 0;
    slow.emit(kMaxInt);
    EXPECT_EQ(slow.emissionTimer, 0);

    EffectInstance late(share(pool(3, kMaxInt, kMaxInt)));
    // The first particle is due at -100 and would have age kMaxInt + 100. The second is due at
    // kMaxInt - 100, hence age 100. The timer then passes through almost twice kMaxInt before the
    // step is subtracted, so the sum needs more than 32 bits on the way although the result fits.
    late.emissionTimer = -100;
    late.emit(kMaxInt);
    EXPECT_EQ(ages(late), (std::vector<std::int32_t>{kMaxInt, 100, 0})) << "the first step is held at the top";
    EXPECT_EQ(late.emissionTimer, kMaxInt - 100);
}

} // namespace
} // namespace duskward
