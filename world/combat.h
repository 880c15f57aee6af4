#pragma once
// The records of the hero's fight that the `Viewer` keeps from frame to frame: the shots of the
// weapons fired while use is held, and the weapons the hero has thrown.
//
// A weapon's model variant says how it fires (its `weaponKind`): kind 5 charges while use is held
// and fires on release, kind 4 is a stream that reaches up to three creatures, kind 0 an
// automatic weapon whose shots hit what stands at the muzzle or where its fire lands; the other
// kinds fire one shot per press, and kind 2 on a variant with a second model throws it. A thrown
// weapon flies, a heavy one may land and lie, then it explodes, hurting every creature near it,
// and its explosion dies away before it is dropped.
//
// Fire and shot times are whole milliseconds in 64 bits: a float sum would stop growing after
// hours of fire, and the loop of shots would never catch up with it.
#include "audio/mixer.h"
#include "data/effect.h"
#include "data/property_animation.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace duskward {

struct ModelVariant;

// A creature the stream reaches, and its distance from the hero's eye.
struct StreamHit {
    std::int32_t actor = -1;
    float distance = 0.0f;
};

// The charge of a kind-5 weapon and what the frame's shots reached.
struct FireState {
    bool charging = false;
    std::int64_t chargeMs = 0;
    // The points the stream reached this frame, and the creatures it reached (its hit list);
    // emptied at the start of every fire step, their storage kept.
    std::vector<std::array<float, 3>> shotTargets;
    std::vector<StreamHit> hitActors;
};

// The fire of a weapon that fires while use is held.
struct WeaponFireState {
    bool firing = false;
    std::int64_t fireMs = 0; // how long it has fired
    std::int64_t shotMs = 0; // when the next shot is due, on the same clock
    SoundHandle loopSound = kNoSound;
};

// A thrown weapon's states.
enum ThrownWeaponState : std::int32_t {
    kThrownDone = 0,
    kThrownFlying = 1,
    kThrownLanded = 2,
    kThrownExploding = 3,
    kThrownDyingAway = 4,
};

// A weapon the hero threw, in flight, lying or exploding. `variant` is the current hero's model
// variant it was thrown from: the heroes are made once and keep their variants for the whole run,
// and the thrown weapons go with the level. Its sounds come from the variant's bank, by the second
// block's three sound indices (flight, landing, explosion); its colour player runs the variant's
// property animations.
struct ThrownWeapon {
    const ModelVariant* variant = nullptr;
    std::int32_t state = kThrownFlying;
    std::int32_t timeMs = 0; // in the state; landing and exploding set it
    std::array<float, 3> place{};
    std::array<float, 3> velocity{}; // units per ms
    bool heavy = false;              // the weapon's ammunition item is 118
    std::int32_t damage = 0;
    std::int32_t weapon = -1;
    std::int32_t hitReaction = 0;
    SoundHandle flightSound = kNoSound;
    std::vector<EffectInstance> flightEffects;
    std::vector<EffectInstance> explosionEffects;
    PropertyAnimationPlayer colourPlayer;
    ColourTarget colourTarget;
    bool colourPlaying = false;

    // With a list whose first index names one of the variant's property animations: the running
    // colour animation is finished and that one starts from its start value.
    void startColourAnimation(std::span<const std::int32_t> animationIndices);
};

// The hero's hurt animation for a blow from a creature of `kind`: by the blow's direction (0 from
// the front, 1 from a side, 2 from behind) and the kind; kinds outside 0-15 take the column of 14.
std::int32_t hurtAnimation(std::size_t direction, std::int32_t kind);

} // namespace duskward
