#pragma once
// The playing state of an animated character: the hero, each creature, each scene character and
// each moving object of a level carries one. It holds the movement state, the playing animation
// with its clock, the last root-motion sample, the place and heading, the current pose and a
// running transition between two animations, the hero's movement-state gates, the animation
// events of the last update, the state of being held by a creature, and the floor under the
// character. The level rows embed it; the world's animation code drives it.
//
// `play` is the one operation that plays an animation on it, once per frame: it runs a blend
// between two animations (a model's transition entries say when a change may start and how long
// its blend lasts), steps the clock and reports the animation events it passes, samples the pose,
// and tells how far the animation's root motion (or its constant speed) carries the owner and
// turns it. Time steps are milliseconds; an animation's clock moves by elapsed x its rate / 4096
// frames, and a frame of travel at speed s is s x 0.030003 units. Moving the owner by that much
// through the level (walls, floors, keeping away from others) is the world's: `advance` in
// world/animation_movement.h, and the hero's movement states `updateHero` in
// world/hero_movement.h.
#include "data/animation.h"

#include <array>
#include <cstdint>
#include <vector>

namespace duskward {

struct Animation;
struct AnimationTransition;
struct CollisionGrid;
struct Model;

// What `AnimationState::play` (and so the world's `advance`) reports.
inline constexpr std::int32_t kAnimationRunning = 0;
inline constexpr std::int32_t kAnimationLooped = 1;
inline constexpr std::int32_t kAnimationEnded = 2;

// One `play` step: what the clock reported, and how far the animation carries its owner in the
// owner's own frame (x to its side, y ahead, z up, before turning) and turns it, in radians.
struct AnimationMotion {
    std::int32_t result = kAnimationRunning;
    std::array<float, 3> travel{};
    float turn = 0.0f;
};

struct AnimationState {
    std::int32_t state = 0;      // movement state
    std::int32_t nextState = 0;  // state requested for the next update
    std::int32_t animation = -1; // index of the playing animation of the model, -1 none
    float time = 0.0f;           // position in the playing animation, in frames
    std::array<float, 3> rootTranslation{}; // last root-motion translation sample
    std::array<float, 3> rootRotation{};    // last root-motion rotation sample
    std::array<float, 3> position{};        // world position x, y, z
    float heading = 0.0f;                   // radians, kept in -pi .. pi after each move
    // Places of other characters that a move keeps 40 units away from.
    std::vector<std::array<float, 3>> keepAway;
    Pose pose;
    std::array<float, 4> blendWeights{0.25f, 0.25f, 0.25f, 0.25f}; // the four blend groups
    float stateWeight = 0.0f; // 1.0 while the state is 2 or 5, else 0
    bool inTransition = false;
    Pose transitionFrom;             // pose at the start of the transition
    Pose transitionTo;               // pose of the target animation at its start time
    std::int32_t transitionAnimation = -1; // animation that follows the transition
    float transitionStartTime = 0.0f;
    float transitionElapsed = 0.0f;
    float transitionLength = 0.0f;
    float transitionSpeed = 0.0f; // speed factor of the root motion during the transition
    // The hero's movement-state gates, in the order of `StateGate`.
    std::array<bool, 5> stateGates{};
    float stateTime = 0.0f;  // time spent in the current state
    bool stateEnded = false; // the current state's animation ended in this update
    std::vector<AnimationEvent> events; // events whose frame the last update crossed
    std::int32_t fixedAnimation = 14;   // played in movement state 17 (hurt)
    bool deathDone = false;
    std::int32_t heldBase = 0;      // first animation number of the held animations
    std::int32_t heldPhase = 0;     // 0, 1, 2
    std::int32_t heldCountdown = 0; // bite cycles left while held
    std::int32_t heldTapsLeft = 0;  // use-key presses still needed to break free
    bool heldInput = false;         // the input of the previous update
    std::int32_t heldLoops = 0;     // held-animation loops counted in the last update
    bool heldReleased = false;      // the hold ended in the last update
    float deadTime = 0.0f;          // milliseconds since death
    std::int32_t floorTag = -1;     // tag of the floor face under the position, -1 none
    std::uint8_t floorFlags = 0;    // flag byte of that face
    std::array<float, 3> floorNormal{0.0f, 0.0f, 1.0f};

    enum StateGate { canAim, enteredShot, clipEmpty, canReload, holdToFire, kStateGateCount };

    // Back to the values above; every vector becomes empty.
    void reset() { *this = AnimationState{}; }

    // Plays animation index `wanted` of `model` for `elapsedMs` (see the top of this file) and
    // answers the step's motion, whose result is kAnimationRunning, kAnimationLooped or
    // kAnimationEnded (also when no animation plays and no blend runs). An index outside the
    // model's animations counts as no animation. Leaves the place and the heading alone.
    // Allocates nothing once the pose and the event list have held this model's sizes.
    AnimationMotion play(const Model& model, std::int32_t wanted, float elapsedMs);
    // Moves the clock by `step` frames and appends the events whose frames it passed; returns
    // what the animation's clock reported.
    std::int32_t advanceClock(const Animation& animation, float step);
    // Starts the blend of a transition entry into its target at frame `start`.
    void startTransition(const Model& model, const AnimationTransition& entry, float start);
    // The column offset of the floor for the hero's animation rows: 2 on stairs, 4 or 6 on a slope
    // going down or up along the facing, else 0.
    std::int32_t floorColumn() const;
    // A creature grabs the owner (nothing while it is dead, state 16): the held state 18 at once.
    void startHeld(std::int32_t heldAnimationBase, std::int32_t biteCycles, std::int32_t presses);
    // A blow: the hurt state 17 or, when `dead`, the dead state 16, at once with animation number
    // `hurtAnimation`; nothing while already dead.
    void startHurt(std::int32_t hurtAnimation, bool dead);

    bool operator==(const AnimationState&) const = default;
};

static_assert(AnimationState::kStateGateCount == 5);

// Stands the character on the grid's floor under it (from 60 units above its feet) and notes the
// floor's tag, flags and normal; without a floor keeps the height, clears `floorFlags` and
// answers false. The world's moves end with it, and the scripts' natives use it to set a
// character down on a point.
bool dropToFloor(AnimationState& character, const CollisionGrid& grid);

} // namespace duskward
