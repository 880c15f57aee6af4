// The effect and property animation readers against damaged files: every prefix of a well-formed
// level or model file and copies with single words overwritten by hostile values must be refused
// or read into records that keep the readers' limits, the same on a second read. What was read is
// then played for a few frames and finished, so that hostile counts, times and values also pass
// through the instances and players. Run under the sanitizers, this shows that no read leaves the
// file's bytes and no arithmetic overflows.
#include "data/effect.h"
#include "data/property_animation.h"

#include "common/game_random.h"
#include "kit/chunk_writer.h"
#include "kit/corruption.h"
#include "kit/effect_writer.h"
#include "kit/picture_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace duskward {
namespace {

// Effects and property animations both keep their tracks as KeyTrack, differing in the value type,
// so one check of the limits serves both.
template <typename Value>
void checkTracks(const std::vector<KeyTrack<Value>>& tracks)
{
    EXPECT_LE(tracks.size(), kKeyTrackMaxTracks);
    for (const auto& t : tracks)
        EXPECT_LE(t.keys.size(), kKeyTrackMaxKeys);
}

// Floats read from a damaged file may be NaN, which == does not find equal to itself: keys are
// compared bit for bit.
bool sameBits(const std::vector<EffectDefinition>& a, const std::vector<EffectDefinition>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Copies, because the keys are emptied below once their values have been compared.
        EffectDefinition x = a[i];
        EffectDefinition y = b[i];
        if (x.tracks.size() != y.tracks.size())
            return false;
        for (std::size_t t = 0; t < x.tracks.size(); ++t) {
            if (x.tracks[t].keys.size() != y.tracks[t].keys.size())
                return false;
            for (std::size_t k = 0; k < x.tracks[t].keys.size(); ++k) {
                for (std::size_t c = 0; c < 3; ++c) {
                    if (std::bit_cast<std::uint32_t>(x.tracks[t].keys[k].values[c]) !=
                        std::bit_cast<std::uint32_t>(y.tracks[t].keys[k].values[c]))
                        return false;
                }
            }
            // With the keys gone from both copies, the == below cannot fail on a NaN inside them
            // and compares what remains of the records.
            x.tracks[t].keys.clear();
            y.tracks[t].keys.clear();
        }
        if (!(x == y))
            return false;
    }
    return true;
}

// These limits must hold for any record the reader hands out, including those kept from a file
// whose reading ended in failure.
void checkDefinition(const EffectDefinition& d)
{
    EXPECT_GE(d.particleCount, 0);
    EXPECT_LE(d.particleCount, kEffectMaxParticles);
    EXPECT_GE(d.emissionPeriod, 1);
    EXPECT_GE(d.drawStyle, 0);
    EXPECT_LE(d.drawStyle, 2);
    EXPECT_GE(d.spareByte, -128);
    EXPECT_LE(d.spareByte, 127);
    // An empty sprite is allowed: a sprite that cannot be decoded leaves the effect in place
    // without a picture.
    if (!d.sprite->empty()) {
        EXPECT_GT(d.sprite->width, 0);
        EXPECT_GT(d.sprite->height, 0);
        // Both sides are widened before the multiplication, so large sides from a damaged file
        // cannot overflow an int in the test itself.
        EXPECT_EQ(d.sprite->pixels.size(), std::size_t(d.sprite->width) * std::size_t(d.sprite->height));
    }
    checkTracks(d.tracks);
}

void playEffect(const EffectDefinition& d)
{
    EffectInstance e(std::make_shared<const EffectDefinition>(d));
    e.angle = 0.5f;
    for (const std::int32_t ms : {16, 16, 100, 33}) {
        // Put back before each frame, so that the time emitted so far does not add up and end the
        // emission between frames.
        e.emittedTime = 0;
        e.update(ms);
    }
    // The pool has its full size from the start, whether or not particles have been emitted. A
    // failed ASSERT leaves this helper only, and checkFile goes on.
    ASSERT_EQ(e.particles().size(), static_cast<std::size_t>(d.particleCount));
    for (const auto& p : e.particles()) {
        EXPECT_GE(p.age, 0);
        // No particle can be older than the 165 ms played.
        EXPECT_LE(p.age, 16 + 16 + 100 + 33);
    }
}

void playAnimation(const PropertyAnimation& a)
{
    const auto shared = std::make_shared<const PropertyAnimation>(a);
    PropertyAnimationPlayer light;
    ColourTarget colour;
    light.startWithValue(shared, colour);
    light.advanceColour(colour, 16);
    light.advanceColour(colour, 100);
    light.finishColour(colour);
    EXPECT_GE(colour.value, 0.0f);
    // A damaged file may hold a negative length, in which case finishing is only required to leave
    // the elapsed time at 0 or above.
    EXPECT_GE(light.elapsed, std::max(a.length, 0)) << "finished";

    // A second player takes the same animation through the part functions, so both kinds of target
    // meet the damaged tracks.
    PropertyAnimationPlayer part;
    PartTarget target;
    part.start(shared);
    part.advancePart(target, 16);
    part.finishPart(target);
    EXPECT_GE(target.blendMode, 0);
    EXPECT_LE(target.blendMode, 3);
}

using ReadEffects = bool (*)(std::span<const std::uint8_t>, std::vector<EffectDefinition>&);
using ReadAnimations = bool (*)(std::span<const std::uint8_t>, std::vector<PropertyAnimation>&);

// The readers come in as function pointers, so level and model files go through the same checks.
void checkFile(std::span<const std::uint8_t> file, const std::string& what, ReadEffects readEffects,
               ReadAnimations readAnimations)
{
    SCOPED_TRACE(what);
    // Seeded anew for each file, so a failure does not depend on how many random numbers the
    // earlier files used.
    seedGameRand(1);
    // This list starts with one record and the one for the second read starts empty. If a refused
    // read left the caller's list as it was, the two would differ below.
    std::vector<EffectDefinition> effects(1);
    const bool effectsRead = readEffects(file, effects);
    EXPECT_LE(effects.size(), kEffectMaxDefinitions);
    // Runs even when the read returned false, since the records before the damage are kept.
    for (const auto& d : effects) {
        checkDefinition(d);
        playEffect(d);
    }
    std::vector<EffectDefinition> effectsAgain;
    EXPECT_EQ(readEffects(file, effectsAgain), effectsRead);
    EXPECT_TRUE(sameBits(effectsAgain, effects));

    std::vector<PropertyAnimation> animations(1);
    const bool animationsRead = readAnimations(file, animations);
    EXPECT_LE(animations.size(), kPropertyAnimationMaxCount);
    for (const auto& a : animations) {
        checkTracks(a.tracks);
        playAnimation(a);
    }
    std::vector<PropertyAnimation> animationsAgain;
    EXPECT_EQ(readAnimations(file, animationsAgain), animationsRead);
    EXPECT_EQ(animationsAgain, animations);
}

std::vector<std::uint8_t> bodyOfEveryKind()
{
    kit::FileEffect sparks;
    sparks.particleCount = 6;
    sparks.particleLife = 60;
    sparks.emissionPeriod = 8;
    sparks.randomStartAngle = 1;
    sparks.spriteWidth = 4;
    sparks.spriteHeight = 4;
    sparks.spriteFlags = 1;
    sparks.spriteStored.assign(16, kit::rgb565(31, 20, 3));
    // The kinds differ in key layout, some with floats and some with one or three shorts, so
    // damage reaches the reading of each layout.
    for (std::int32_t kind = 0; kind <= 12; ++kind)
        sparks.tracks.push_back(kit::fileTrack(kind, {{{2.0f, -1.0f, 3.0f}, 0}, {{-4.0f, 5.0f, 1.0f}, 30}}));
    // The second effect has no sprite and the opposite flags, so records with and without a
    // picture lie side by side.
    kit::FileEffect smoke;
    smoke.particleCount = 3;
    smoke.expires = 0;
    smoke.followsSource = 1;
    smoke.drawStyle = 1;
    smoke.tracks = {kit::fileTrack(6, {{{10, 20, 30}, 0}}), kit::fileTrack(8, {{{1, 0, 0}, 5}})};
    const std::vector<kit::FileEffect> effects{sparks, smoke};

    kit::FilePropertyAnimation flicker;
    flicker.length = 400;
    flicker.startValue = 8192;
    for (const std::int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8})
        flicker.tracks.push_back(kit::fileTrack(kind, {{{100, 50, 25}, 0}, {{-3, 200, 7}, 150}}));
    kit::FilePropertyAnimation blink;
    blink.length = 50;
    blink.tracks = {kit::fileTrack(0, {{{0, 0, 0}, 10}})};
    const std::vector<kit::FilePropertyAnimation> animations{flicker, blink};

    // Effects and animations share one body, because checkFile runs both readers over the same
    // bytes.
    kit::G3dbBodyWriter body;
    kit::addEffects(body, effects);
    kit::addPropertyAnimations(body, animations);
    return body.data();
}

TEST(EffectFileCorruption, LevelFile)
{
    const auto file = kit::levelFileWithBody(bodyOfEveryKind());
    std::vector<EffectDefinition> effects;
    // The undamaged file has to read in full first. Otherwise the damaged copies could all be
    // refused for some other reason and the test would still pass.
    ASSERT_TRUE(readLevelEffects(file, effects));
    ASSERT_EQ(effects.size(), 2u);
    ASSERT_FALSE(effects[0].sprite->empty());
    std::vector<PropertyAnimation> animations;
    ASSERT_TRUE(readLevelPropertyAnimations(file, animations));
    ASSERT_EQ(animations.size(), 2u);
    kit::forEachCorruption(file, file.size() / 4, [](std::span<const std::uint8_t> bytes, const std::string& what) {
        checkFile(bytes, what, readLevelEffects, readLevelPropertyAnimations);
    });
}

TEST(EffectFileCorruption, ModelFile)
{
    const auto file = kit::modelFileWithBody(bodyOfEveryKind());
    std::vector<EffectDefinition> effects;
    ASSERT_TRUE(readModelEffects(file, effects));
    ASSERT_EQ(effects.size(), 2u);
    // The chunk headers and the body table: the records behind them are those of the level file.
    kit::forEachCorruption(file, 40, [](std::span<const std::uint8_t> bytes, const std::string& what) {
        checkFile(bytes, what, readModelEffects, readModelPropertyAnimations);
    });
}

} // namespace
} // namespace duskward
