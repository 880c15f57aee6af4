#pragma once
// The two state machines of the creatures without a behaviour of their own (world/creatures.h):
// the generic machine of kind 0 and the fallback machine of every kind outside 0-15. Private to
// the creature step (and its tests).
//
// Both machines read `newState` and clear it before they look at the state: the state's handler
// runs its entry step when it was set, and a waiting state sets it again. A machine picks an
// animation number and a turn from the creature's `aiState`, the distance d to the hero, whether
// the creature faces the hero, whether the hero can be attacked and whether the flashlight lights
// the creature; its post-step then changes the state once the animation has played through
// (the advance reported a loop or an end).
#include "world/creatures.h"

#include <cstdint>
#include <vector>

namespace duskward {

struct LevelActor;
struct Model;

// What a machine asks of this update's advance.
struct CreatureChoice {
    std::int32_t animation = 1; // an animation number (not yet resolved against the model)
    float turn = 0.0f;          // radians
};

// Parameters of the two machines.
inline constexpr float kGenericAlertRange = 5000.0f;
inline constexpr float kFallbackAlertRange = 400.0f;
inline constexpr float kFallbackAttackDistance = 120.0f;
inline constexpr float kCreatureTurnRate = 1024.0f;

// The alert range of a creature: its own `range` when set (not negative), else `fallback`.
float alertRange(const LevelActor& actor, float fallback);

// A new `aiState`, its entry step still to run (`newState` set).
void setActorState(LevelActor& actor, std::int32_t state);

// What the animation events of a creature's update did (see world/creatures.cpp): the damage of
// the hits that reached the hero (within 32 bits), whether there was a hit event and whether one
// of them reached him.
struct ActorEventOutcome {
    std::int32_t blow = 0;
    bool hitSeen = false;
    bool hitReached = false;
};

// The frame's animation events of a creature, `d` from the hero. Hits and grabs count only with
// `withHits` (a dying creature of the machines strikes no more); sounds go to `sounds`.
ActorEventOutcome handleActorEvents(LevelActor& actor, const ActorAiInputs& inputs, float d, bool withHits,
                                    std::vector<std::int32_t>& sounds);

// Kind 0. `d` is the 3D distance from the creature to the hero point.
CreatureChoice runGenericMachine(LevelActor& actor, const ActorAiInputs& inputs, float d);
// After the advance; `result` is what the advance reported.
void genericPostStep(LevelActor& actor, std::int32_t result);

// Kinds outside 0-15. The model is asked whether the walk of the creature's variant exists.
CreatureChoice runFallbackMachine(LevelActor& actor, const Model& model, const ActorAiInputs& inputs, float d);
void fallbackPostStep(LevelActor& actor, std::int32_t result, float d, bool heroAttackable);

} // namespace duskward
