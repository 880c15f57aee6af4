#pragma once
// The running effects of the current level that the `Viewer` builds with the level
// (`Viewer::loadLevelModels`): the property-animation players of the level's animated lights, and
// per object and per creature their particle effects and the players of their parts' and colours'
// property animations; and the lights of the hero's weapon fire. The world frame advances them
// (world/level_entities.cpp).
//
// Effects and property animations are shared with the level's lists (data/effect.h,
// data/property_animation.h), so these records stay valid when the lists are replaced. An effect
// instance without a definition does nothing; restarting one means setting its emission time to 0.
#include "data/effect.h"
#include "data/property_animation.h"

#include <memory>
#include <span>

#include <array>
#include <cstddef>
#include <cstdint>

namespace duskward {

struct LevelActor;

// The player of one animated light. It starts stopped; the world restarts the light's property
// animation whenever the light's count of switch-ons differs from the one the player last saw.
struct LightPlayState {
    PropertyAnimationPlayer player;
    ColourTarget target;
    bool startsOn = false;          // the light's flag bit 0
    std::int32_t switchOnCount = 0; // the light's count of switch-ons, as the player last saw it
    bool showing = false;
};

// A model part's property animation and the display state it drives.
struct PartPlayer {
    PropertyAnimationPlayer player;
    PartTarget target;
};

// A light of the hero's weapon fire: the fire light at the weapon's point (the first) and three
// more that the weapons place. It shows from the start of its colour animation until the
// animation has reached its length.
struct FirePlayer {
    PropertyAnimationPlayer player;
    ColourTarget target;
    bool showing = false;
    std::array<float, 3> place{};
};
inline constexpr std::size_t kFirePlayerCount = 4;

inline constexpr std::size_t kObjectPartCount = 4;

// The look of an object, a creature or a death effect before any animation touched it: shown,
// blending mode 1 (used only once an animation sets `blended`), no flat colour.
inline constexpr PartTarget kNewObjectLook{true, false, 1, false, {0, 0, 0}};

// An object's display state as the play log follows it: 7 for a look that is seen, blended and
// flat, each of them missing taking away its bit (1, 2 and 4).
constexpr std::int32_t objectDisplayState(const PartTarget& look)
{
    return 7 - (look.seen ? 0 : 1) - (look.blended ? 0 : 2) - (look.flat ? 0 : 4);
}

// Per level object: one emitter and one part-animation player per part, the one look that all of
// its part players write and the draw list reads, and the display state the world last logged
// (that of the look it starts with, so that only a change by its animations is logged).
struct ObjectEffects {
    std::array<EffectInstance, kObjectPartCount> effects;
    std::array<PropertyAnimationPlayer, kObjectPartCount> partPlayers;
    PartTarget look = kNewObjectLook;
    std::int32_t displayState = objectDisplayState(kNewObjectLook);
};

inline constexpr std::size_t kActorSlotCount = 24;
inline constexpr std::size_t kActorFootEffectCount = 3;

// What shows where a creature dies: level model 5 playing its first animation once, at the
// creature's effect place and heading, with a look of its own that a property animation drives.
inline constexpr std::size_t kDeathEffectModel = 5;
struct DeathEffect {
    bool running = false;
    float elapsedMs = 0.0f;
    std::array<float, 3> place{};
    float heading = 0.0f;
    PartPlayer part{PropertyAnimationPlayer{}, kNewObjectLook};
};

// Per level creature: the particle effect of each of its 24 animation slots (none where the slot
// names no effect), the players of its part and colour animations, two sets of three effects fed
// near its feet, its death effect, and its mode as of the last frame (a creature that has just
// begun to die starts its slots from slot 4 and its death effect once).
struct ActorEffects {
    std::array<EffectInstance, kActorSlotCount> slotEffects;
    PartPlayer part{PropertyAnimationPlayer{}, kNewObjectLook}; // shown until an animation hides it
    PropertyAnimationPlayer colourPlayer;
    ColourTarget colourTarget;
    bool colourRunning = false;
    std::array<std::array<EffectInstance, kActorFootEffectCount>, 2> footEffects;
    DeathEffect death;
    std::int32_t previousMode = 0;
};

// A creature's animation slot: a kind (1 effect, 2 part animation, 3 colour animation, 4 the same
// as another slot) and a value.
struct ActorSlot {
    std::int32_t kind = 0;
    std::int32_t value = 0;
};

// The creature's slot `slot` (0-23), a kind 4 that names slot 0-23 replaced, one step only, by
// that slot's kind and value.
ActorSlot actorSlot(const LevelActor& actor, std::size_t slot);

// The frame's time as the level's effects, property animations and weapons count it, in whole
// ms: the fraction is dropped. A step that is not a number counts as none; one beyond a minute as
// a minute.
std::int32_t wholeMilliseconds(float elapsedMs);

// An instance of definition `index` of the list, or one without a definition when the index lies
// outside it.
EffectInstance makeEffect(std::span<const std::shared_ptr<const EffectDefinition>> definitions,
                          std::int32_t index);

} // namespace duskward
