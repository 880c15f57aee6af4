#pragma once
// Keyframed particle effects: the definitions that a level or model file carries in its G3DB
// chunk, and the running instances that the world places, feeds and advances every frame.
//
// An `EffectDefinition` says how many particles an emitter keeps, how often and for how long it
// emits, how long a particle lives and which sprite it shows; its `tracks` say how each
// particle's velocity, spin, colour, size, visibility, blend index and sprite cell change over the
// particle's life. A track is a list of keys, each holding three values and the time (ms of the
// particle's age) from which it rules. Three families of track kinds:
// - rate tracks (velocity, spin, size) add the value in force times the time it was in force;
//   the key in force at a moment is the one before the first later key, so the first key also
//   rules before its own time and the last one rules for ever;
// - the colour track interpolates between the keys around the particle's age;
// - step tracks (shown, blend index, sprite cell) take the last key met during a step.
//
// An `EffectInstance` is one emitter in the world: its place, its angle (which turns the velocity
// of the turned kinds), a fixed pool of `particleCount` particles allocated when it is made, and
// the emission clock. A slot is unstarted (age 0), alive (1..life) or spent (frozen at its last
// place until the next emission reuses it). An instance is emitting while its `emittedTime` is
// below the definition's `emissionDuration`; the owner starts a new emission by setting
// `emittedTime` to 0 (and keeps an emitter going for ever by doing so every frame).
//
// The instance shares ownership of its definition, so that replacing or growing the owner's list
// of definitions (a level change, a new hero variant) never leaves an instance pointing at freed
// memory. Advancing and emitting allocate nothing: the instance works out at construction which
// tracks can have an effect and how their keys may be searched, and a call draws its random
// numbers from a copy of the generator's state that it puts back at its end.
//
// Times are milliseconds of game time. Random numbers come from the game's one generator
// (common/game_random.h).
#include "data/rgba_image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// One key of a keyframed track.
template <typename Value>
struct TrackKey {
    std::array<Value, 3> values{};
    std::int32_t time = 0; // ms

    bool operator==(const TrackKey&) const = default;
};

// A keyframed track, shared by effects (float values) and property animations (integer values).
template <typename Value>
struct KeyTrack {
    std::int32_t kind = 0;
    std::vector<TrackKey<Value>> keys; // in file order

    bool operator==(const KeyTrack&) const = default;
};

using EffectTrack = KeyTrack<float>;
using EffectKey = TrackKey<float>;

// Effect track kinds.
inline constexpr std::int32_t kEffectTrackVelocity = 0;
inline constexpr std::int32_t kEffectTrackRandomVelocity = 1;       // each positive value spread to -v..v
inline constexpr std::int32_t kEffectTrackTurnedVelocity = 2;       // x and y turned by the instance's angle
inline constexpr std::int32_t kEffectTrackRandomTurnedVelocity = 3; // spread, then turned
inline constexpr std::int32_t kEffectTrackSpin = 4;
inline constexpr std::int32_t kEffectTrackRandomSpin = 5;
inline constexpr std::int32_t kEffectTrackColour = 6;
inline constexpr std::int32_t kEffectTrackSize = 7;
inline constexpr std::int32_t kEffectTrackShown = 8;
inline constexpr std::int32_t kEffectTrackBlendIndex = 9;
inline constexpr std::int32_t kEffectTrackRandomSize = 10; // positive value spread to an integer
inline constexpr std::int32_t kEffectTrackSpriteCell = 11;

// The most bytes of sprite pixels that the effects of one file may decode:
// kEffectSpriteDecodePerFileByte for each byte of the file, and never less than
// kEffectSpriteDecodeFloor. A sprite's pixels take twice the bytes of its texels, and real level
// files hold a few small sprites.
inline constexpr std::uint64_t kEffectSpriteDecodePerFileByte = 4;
inline constexpr std::uint64_t kEffectSpriteDecodeFloor = std::uint64_t{32} << 20;
std::uint64_t effectSpriteDecodeLimit(std::uint64_t fileSize);

// Limits of the effect table.
inline constexpr std::int32_t kEffectMaxParticles = 4096;
inline constexpr std::uint32_t kEffectMaxDefinitions = 256;
inline constexpr std::uint32_t kKeyTrackMaxTracks = 32;
inline constexpr std::uint32_t kKeyTrackMaxKeys = 256;
inline constexpr std::uint64_t kEffectRecordSize = 96;
inline constexpr std::uint64_t kKeyTrackEntrySize = 12;

// How the renderer draws a particle.
inline constexpr std::int32_t kEffectDrawTurnedSprite = 0; // a sprite turned by the particle's angle
inline constexpr std::int32_t kEffectDrawLyingQuad = 1;    // a quad lying in the world
inline constexpr std::int32_t kEffectDrawStreak = 2;       // a streak along the velocity

// The angle of a new particle when the definition does not ask for a random one.
inline constexpr float kEffectStartAngle = -0.7853982f;

struct EffectDefinition {
    std::int32_t particleCount = 0;  // 0..4096: the pool of every instance
    std::int32_t particleLife = 0;   // ms
    std::int32_t emissionPeriod = 1; // at least 1: ms between two emitted particles
    bool expires = false;            // a spent particle is no longer shown
    bool followsSource = false;      // particles stay at the instance's place
    bool randomStartAngle = false;   // 0..2 pi instead of kEffectStartAngle
    std::int32_t emissionDuration = 0; // ms that an emission lasts
    float startValue = 0.0f;         // a new particle's size
    std::int32_t spareByte = 0;      // read, used by nothing
    std::int32_t drawStyle = 0;      // kEffectDraw...
    SharedImage sprite;              // empty when its texture cannot be decoded; shared by the
                                     // effects of a file that name the same sprite
    std::vector<EffectTrack> tracks;

    bool operator==(const EffectDefinition&) const = default;
};

struct EffectParticle {
    float velocityX = 0.0f; // world units per ms
    float velocityY = 0.0f;
    float velocityZ = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float spin = 0.0f;  // the angle grows by spin x pi / 2^28 radians per ms
    float angle = 0.0f; // radians
    float size = 0.0f;
    std::int32_t age = 0; // ms; 0 = not started
    std::uint8_t red = 255;
    std::uint8_t green = 255;
    std::uint8_t blue = 255;
    std::uint8_t colourPad = 0; // stays 0
    std::int32_t blendIndex = -1; // the renderer clamps it to 0..3
    bool shown = true;
    // The sprite cell: texture coordinates of its top-left and bottom-right corners.
    float uLeft = 0.0f;
    float vTop = 0.0f;
    float uRight = 1.0f;
    float vBottom = 1.0f;

    bool operator==(const EffectParticle&) const = default;
};

class EffectInstance {
public:
    // An instance without a definition: every operation does nothing.
    EffectInstance() = default;
    // `particleCount` unstarted particles; the emission is over (emittedTime = emissionDuration)
    // until the owner sets emittedTime to 0 or calls emit itself. No random number is drawn.
    explicit EffectInstance(std::shared_ptr<const EffectDefinition> definition);

    const EffectDefinition* definition() const { return definition_.get(); }
    const std::shared_ptr<const EffectDefinition>& sharedDefinition() const { return definition_; }
    // The pool: its size never changes after construction.
    std::span<const EffectParticle> particles() const { return particles_; }
    std::span<EffectParticle> particles() { return particles_; }

    // Ends the emission and resets every particle, with place, velocity, spin, angle and size 0.
    void restart();
    // Starts the particles due within the next `ms` and carries the timer over.
    void emit(std::int32_t ms);
    // Advances every alive particle by `ms`, then emits while the emission runs.
    void update(std::int32_t ms);
    // Runs the definition's tracks over the particle's age .. age + ms, moves it and ages it.
    // Nothing for ms below 1.
    void advanceParticle(EffectParticle& particle, std::int32_t ms) const;
    bool isParticleAlive(const EffectParticle& particle) const;
    // The renderer's test for drawing a particle.
    bool isParticleShown(const EffectParticle& particle) const;

    // Where new particles start, and the angle of the turned velocity kinds; set by the owner.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float angle = 0.0f;
    std::int32_t emittedTime = 0;    // ms of the current emission
    std::int32_t emissionTimer = 0;  // ms left until the next particle is due
    std::int32_t periodOverride = 0; // above 0: replaces the definition's emissionPeriod

private:
    // What the advance needs of one track, worked out once from the definition (which never
    // changes): the tracks that can have an effect, those of the step kinds last.
    struct TrackPlan {
        std::span<const EffectKey> keys;
        std::int32_t kind = 0;
        bool ordered = false; // keyTimesOrdered, for the step kinds
    };
    // What the instance knows of a slot's particle from its last advance: the age it was left
    // at (its key cursors are valid starts from that age on) and the first of the key times that
    // was not before it.
    struct SlotState {
        std::int32_t age = 0;
        std::uint32_t nextEvent = 0;
        bool exact = false; // the cursors are exact at `age`, as an advance leaves them
    };
    // The generator's state and the turn of the instance's angle during one call.
    struct Step;

    EffectParticle newParticle() const;
    void emit(std::int32_t ms, Step& step);
    // Advances the particle of a slot, by the quiet path where it can.
    void advanceSlot(std::size_t slot, std::int32_t ms, Step& step);
    // `cursors`: the particle's row of key cursors, or null to search every track from its start.
    void advance(EffectParticle& particle, std::int32_t ms, std::uint16_t* cursors, Step& step) const;
    // A step in which no key time of any track falls, with exact cursors: no key searches and no
    // step kinds.
    void advanceQuiet(EffectParticle& particle, std::int32_t ms, const std::uint16_t* cursors, Step& step) const;
    void finishAdvance(EffectParticle& particle, std::int32_t ms) const;

    std::shared_ptr<const EffectDefinition> definition_;
    std::vector<EffectParticle> particles_;
    std::vector<TrackPlan> plan_;
    std::size_t firstStepTrack_ = 0;
    bool turns_ = false; // a track turns the velocity by the instance's angle
    // Every key time of the plan's tracks, ascending, once each; empty when a track has more keys
    // than a 16-bit cursor can hold, which leaves every step to the full advance.
    std::vector<std::int32_t> keyTimes_;
    bool quietSteps_ = false;
    // Per slot, a row of one key cursor per plan entry (key_tracks.h), and its state.
    std::vector<std::uint16_t> cursors_;
    std::vector<SlotState> slots_;
};

// Appends the effects of the G3DB body that starts at file offset `bodyOffset`: at most 256, from
// the count and table offset of the body's table. False when a record does not lie wholly inside
// the file (the effects before it stay appended). Tracks, keys and fields past the end read as 0;
// a sprite that cannot be decoded stays empty. Records that name the same sprite share one decoded
// picture, and the sprites of one call decode at most `effectSpriteDecodeLimit` of the file's
// size: a sprite past that stays empty too.
bool readEffectDefinitions(std::span<const std::uint8_t> file, std::uint64_t bodyOffset,
                           std::vector<EffectDefinition>& out);

// The effects of a level file: its G3DB chunk right after its first chunk, which must be "DRAM".
// `out` is emptied first.
bool readLevelEffects(const std::string& gameFolder, std::int32_t levelNumber, const std::string& fileName,
                      std::vector<EffectDefinition>& out);
bool readLevelEffects(std::span<const std::uint8_t> file, std::vector<EffectDefinition>& out);

// The effects of a model file: its first G3DB chunk after "DRAM", "WEAP" and "HAND" chunks.
// `out` is emptied first.
bool readModelEffects(const std::string& gameFolder, const std::string& path, std::vector<EffectDefinition>& out);
bool readModelEffects(std::span<const std::uint8_t> file, std::vector<EffectDefinition>& out);

// Records read into a list (effect definitions, property animations) moved into shared
// ownership, as instances and players take them.
template <typename Record>
std::vector<std::shared_ptr<const Record>> shareRecords(std::vector<Record>&& records)
{
    std::vector<std::shared_ptr<const Record>> shared;
    shared.reserve(records.size());
    for (auto& r : records)
        shared.push_back(std::make_shared<const Record>(std::move(r)));
    records.clear();
    return shared;
}

} // namespace duskward
