#pragma once
// The hero's movement states.
//
// Once per frame the held keys become the hero's action bits (`HeroInputTracker`, or a script
// gives the bits itself), and `updateHero` plays the movement state chosen at the previous
// update: it picks the state's animation from the held weapon's animation rows, advances it
// (turning with the turn keys, moving by the animation's root motion and standing on the floor),
// and lets `heroStateTransition` choose the next state from the bits and from whether the
// animation ended. A state change therefore takes effect one update late; the hurt and held
// states (`AnimationState::startHurt`, `startHeld`) are entered at once.
//
// The back key: a short tap never walks back; a second press within 300 ms of the first makes a
// half-turn; holding it walks back from 300 ms after the press.
#include "app/key_bindings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace duskward {

struct AnimationState;
struct CollisionGrid;
struct Model;
struct WeaponAnimationRow;

// Movement states (the `state` and `nextState` of the hero's `AnimationState`).
enum HeroMovementState : std::int32_t {
    kHeroIdle = 0,
    kHeroWalk = 1,
    kHeroShootWalking = 2,
    kHeroWalkAiming = 3,
    kHeroWalkBack = 4,
    kHeroShootWalkingBack = 5,
    kHeroWalkBackAiming = 6,
    kHeroTurn = 7,
    kHeroRun = 8,
    kHeroAim = 9,
    kHeroShoot = 10,
    kHeroReload = 11,
    kHeroDead = 16,
    kHeroHurt = 17,
    kHeroHeld = 18,
    kHeroHalfTurn = 19,
    kHeroHalfTurnAiming = 20,
};

// Action bits of the hero's movement.
struct HeroAction {
    enum : std::uint32_t {
        Forward = 1,
        Back = 2,
        Run = 4,
        TurnLeft = 8,
        TurnRight = 16,
        HalfTurn = 32,
        Aim = 64,
        Use = 256, // fire
    };
};

// The back key's tap and hold timing.
struct HeroInputTracker {
    bool backHeld = false;    // the back key as last seen
    bool timingPress = false; // a press of back is being timed
    bool tapArmed = false;    // a short tap happened: a second press soon makes a half-turn
    bool backHeldOff = false; // the back bit is held off until the press has lasted 300 ms
    float elapsedMs = 0.0f;   // since the last timed press

    // The action bits of the held flags after `elapsedMs` more milliseconds.
    std::uint32_t update(const HeldActions& held, float elapsedMs);
};

// The next movement state from the current one, the action bits, the animation's end (not 0:
// ended or looped), whether the hero can aim (holds a weapon), whether a transition runs, whether
// the weapon fires while use is held, and whether it is fired now.
std::int32_t heroStateTransition(std::int32_t state, std::uint32_t bits, std::int32_t ended, bool canAim,
                                 bool inTransition, bool holdToFire, bool fireHeld);

// States 2, 3, 5, 6, 9, 10 and 20.
bool isAimingState(std::int32_t state);

// "idle", "walk", ... for the states above; "?" for any other value.
std::string_view heroStateName(std::int32_t state);

// The row of the weapon's animation rows that a state plays; row 0 for states without their own.
std::size_t heroAnimationRow(std::int32_t state);

// The hero's movement step of one frame with the held weapon's animation rows (see the top of
// this file); `column` picks the rows' column. It moves the hero with `advance`
// (world/animation_movement.h), standing it on the grid's floor.
void updateHero(AnimationState& hero, const Model& model, std::span<const WeaponAnimationRow> rows,
                std::int32_t column, std::uint32_t bits, float elapsedMs, const CollisionGrid* grid);

} // namespace duskward
