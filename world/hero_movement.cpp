/*
 * Moves a hero through its movement states, one step per update. `HeroInputTracker` turns held
 * keys into action bits, adding the half-turn that a double tap of back asks for. `updateHero`
 * takes those bits, enters the state chosen by the previous update, picks and advances its
 * animation, and finally asks `heroStateTransition` for the next state. A choice therefore shows
 * one update later. All lasting data sits in the tracker and in `AnimationState`, whose gates (may
 * aim, clip empty, may reload, hold to fire) must be set before the update that reads them.
 */
#include "world/hero_movement.h"

#include "data/animation_state.h"
#include "data/model.h"
#include "data/weapon_files.h"
#include "world/animation_movement.h"

#include <array>
#include <cstdint>
#include <span>

namespace duskward {
namespace {

// A press of back shorter than this is a tap; a second press this soon after the first makes a
// half-turn.
constexpr float kBackTapMs = 300.0f;

// Pairs a movement state with its index in the weapon's animation rows; the two numberings differ,
// so a state must not be used as a row directly.
struct StateRow {
    std::int32_t state;
    std::size_t row;
};

// Rows of the weapon's animation rows by movement state; every other state plays row 0.
constexpr std::array<StateRow, 13> kStateRows{{
    {kHeroWalk, 1},
    {kHeroRun, 2},
    {kHeroAim, 4},
    {kHeroShoot, 5},
    {kHeroTurn, 6},
    {kHeroWalkAiming, 7},
    {kHeroShootWalking, 8},
    {kHeroWalkBack, 9},
    {kHeroWalkBackAiming, 10},
    {kHeroShootWalkingBack, 11},
    {kHeroHalfTurn, 12},
    {kHeroHalfTurnAiming, 13},
    {kHeroReload, 15},
}};

// Indexed by state number, with "?" filling the unused numbers 12 to 15. The assertion below
// checks the length but not the order, so a new state needs its name at the matching place.
constexpr std::array<std::string_view, 21> kStateNames{
    "idle",      "walk",        "shoot walking", "walk aiming", "walk back", "shoot walking back",
    "walk back aiming", "turn", "run",           "aim",         "shoot",     "reload",
    "?",         "?",           "?",             "?",           "dead",      "hurt",
    "held",      "half-turn",   "half-turn aiming",
};
static_assert(kStateNames.size() == kHeroHalfTurnAiming + 1);

// Radians per millisecond that the turn keys turn the hero.
constexpr float kTurnRate = 0.003173326f;
// The death animations: playing, then lying.
constexpr std::int32_t kDyingAnimation = 140;
constexpr std::int32_t kDeadAnimation = 141;
// The held animations: grabbed, bitten (repeated), let go.
constexpr std::int32_t kHeldGrabbed = 0;
// The phase numbers are also offsets from `heldBase` to the animation to play, so renumbering them
// would change which animations are shown.
constexpr std::int32_t kHeldBitten = 1;
constexpr std::int32_t kHeldLetGo = 2;

bool isShotState(std::int32_t state)
{
    return state == kHeroShootWalking || state == kHeroShootWalkingBack || state == kHeroShoot;
}

// The animation number of a state: the rows' entry at the column when the model has it, else the
// row's first entry; -1 without a row.
std::int32_t rowAnimation(const Model& model, std::span<const WeaponAnimationRow> rows, std::int32_t state,
                          std::int32_t column)
{
    // The column chooses an alternative within the row. If it is out of range or the model lacks
    // that animation, the first entry is returned without checking that the model has it.
    const std::size_t row = heroAnimationRow(state);
    if (row >= rows.size())
        return -1;
    const auto& entries = rows[row].animations;
    if (column >= 0 && static_cast<std::size_t>(column) < entries.size() &&
        model.animationIndex(entries[static_cast<std::size_t>(column)]) >= 0)
        return entries[static_cast<std::size_t>(column)];
    return entries[0];
}

// The sum is made in 64 bits so that an extreme base cannot overflow; a result outside 32 bits
// becomes -1. A base of 200 in phase 1 gives 201.
std::int32_t heldAnimation(std::int32_t base, std::int32_t phase)
{
    const std::int64_t number = std::int64_t{base} + phase;
    return number >= INT32_MIN && number <= INT32_MAX ? static_cast<std::int32_t>(number) : -1;
}

} // namespace

// Call it once per update, since presses and releases are found by comparing with the previous
// call. Back is withheld at first because a press may turn out to be a tap: pressing at 0 ms,
// releasing at 120 and pressing again at 250 gives a half-turn, while a press held past 300 ms
// starts walking back.
std::uint32_t HeroInputTracker::update(const HeldActions& held, float elapsed)
{
    // The clock restarts when a press begins to be timed and not on release, so the double-tap
    // window runs from the start of the first press.
    elapsedMs += elapsed;
    const bool pressed = held.back && !backHeld;
    const bool released = !held.back && backHeld;
    backHeld = held.back;

    std::uint32_t bits = 0;
    if (!timingPress) {
        if (pressed) {
            // The half-turn bit is set for this one call. Timing does not start and `backHeldOff`
            // stays set, so keeping the second press down does not also walk the hero back.
            if (tapArmed && elapsedMs < kBackTapMs) {
                bits |= HeroAction::HalfTurn;
                tapArmed = false;
            } else if (tapArmed) {
                // The second press came too late and counts as a new first press. `backHeldOff` is
                // still set from the earlier tap, which was too short to clear it.
                tapArmed = false;
                timingPress = true;
                elapsedMs = 0.0f;
            } else {
                backHeldOff = true;
                timingPress = true;
                elapsedMs = 0.0f;
            }
        }
    } else {
        // The hold ends here, and from this same call on the Back bit is sent while the key stays
        // down.
        if (elapsedMs > kBackTapMs)
            backHeldOff = false;
        if (released) {
            if (elapsedMs < kBackTapMs)
                tapArmed = true;
            // Any release stops the timing, but only one before 300 ms arms the double tap.
            timingPress = false;
        }
    }

    if (held.forward)
        bits |= HeroAction::Forward;
    if (held.back && !backHeldOff)
        bits |= HeroAction::Back;
    if (held.run)
        bits |= HeroAction::Run;
    if (held.left)
        bits |= HeroAction::TurnLeft;
    if (held.right)
        bits |= HeroAction::TurnRight;
    if (held.aim)
        bits |= HeroAction::Aim;
    if (held.use)
        bits |= HeroAction::Use;
    return bits;
}

// Chooses the following state without side effects. Within each case the order of tests is the
// priority: from idle, aiming beats forward, then half-turn, back and turning. `ended` matters to
// the shooting, reloading, hurt and half-turn states alone.
std::int32_t heroStateTransition(std::int32_t state, std::uint32_t bits, std::int32_t ended, bool canAim,
                                 bool inTransition, bool holdToFire, bool fireHeld)
{
    const bool forward = (bits & HeroAction::Forward) != 0;
    const bool back = (bits & HeroAction::Back) != 0;
    const bool run = (bits & HeroAction::Run) != 0;
    const bool turn = (bits & (HeroAction::TurnLeft | HeroAction::TurnRight)) != 0;
    const bool halfTurn = (bits & HeroAction::HalfTurn) != 0;
    const bool use = (bits & HeroAction::Use) != 0;
    const bool end = ended != 0;
    // A hero that cannot aim is treated as if the key were up, so it also leaves the aiming states
    // it is in.
    const bool aim = (bits & HeroAction::Aim) != 0 && canAim;

    // A weapon that fires while use is held leaves its shooting states as soon as use is let go.
    if (holdToFire && (state == kHeroShootWalking || state == kHeroShootWalkingBack || state == kHeroShoot)) {
        // The shooting states swap directly while fire is held: from a standing shot, pressing
        // back gives the shot walking back without waiting for an animation to end. Forward wins
        // over back.
        if (fireHeld && aim)
            return forward ? kHeroShootWalking : back ? kHeroShootWalkingBack : kHeroShoot;
        return state == kHeroShootWalking ? kHeroWalkAiming : state == kHeroShootWalkingBack ? kHeroWalkBackAiming
                                                                                              : kHeroAim;
    }

    const std::int32_t stopped = aim ? kHeroAim : kHeroIdle;
    switch (state) {
    case kHeroIdle:
        if (aim)
            return kHeroAim;
        if (forward)
            return run ? kHeroRun : kHeroWalk;
        if (halfTurn)
            return kHeroHalfTurn;
        if (back)
            return kHeroWalkBack;
        if (turn)
            return kHeroTurn;
        return kHeroIdle;
    case kHeroWalk:
        if (!forward)
            return kHeroIdle;
        // Run is tested before aim, so a running hero does not begin to aim until it has dropped
        // back to a walk.
        if (run)
            return kHeroRun;
        return aim ? kHeroWalkAiming : kHeroWalk;
    case kHeroShootWalking:
        if (!forward)
            return stopped;
        if (end)
            return aim ? kHeroWalkAiming : kHeroWalk;
        return aim ? kHeroShootWalking : kHeroWalk;
    case kHeroWalkAiming:
        if (!forward)
            return stopped;
        if (!aim)
            return kHeroWalk;
        return use ? kHeroShootWalking : kHeroWalkAiming;
    case kHeroWalkBack:
        if (back)
            return aim ? kHeroWalkBackAiming : kHeroWalkBack;
        return kHeroIdle;
    case kHeroShootWalkingBack:
        if (!back)
            return stopped;
        if (end)
            return aim ? kHeroWalkBackAiming : kHeroWalkBack;
        return aim ? kHeroShootWalkingBack : kHeroWalkBack;
    case kHeroWalkBackAiming:
        if (!back)
            return stopped;
        if (!aim)
            return kHeroWalkBack;
        return use ? kHeroShootWalkingBack : kHeroWalkBackAiming;
    case kHeroTurn:
        if (forward)
            return kHeroWalk;
        return turn ? kHeroTurn : kHeroIdle;
    case kHeroRun:
        if (!forward)
            return kHeroIdle;
        return run ? kHeroRun : kHeroWalk;
    case kHeroAim:
        // Raising the weapon is not interrupted: until the blend is over, releasing aim, moving
        // and shooting are all ignored.
        if (inTransition)
            return kHeroAim;
        if (!aim)
            return kHeroIdle;
        if (forward)
            return kHeroWalkAiming;
        if (halfTurn)
            return kHeroHalfTurnAiming;
        if (back)
            return kHeroWalkBackAiming;
        return use ? kHeroShoot : kHeroAim;
    case kHeroShoot:
    case kHeroReload:
        // A standing shot or a reload plays to its end whatever the keys say. It then goes to aim
        // even if the aim key is up, and the next step leaves from there.
        return end ? kHeroAim : state;
    case kHeroDead:
    case kHeroHeld:
        // These states do not end by input. A held hero is released in `updateHero`, which sets
        // the next state itself.
        return state;
    case kHeroHurt:
        return end ? kHeroIdle : kHeroHurt;
    case kHeroHalfTurn:
    case kHeroHalfTurnAiming:
        return end ? stopped : state;
    default: // 12-15, above 20 and below 0
        return kHeroIdle;
    }
}

// Reloading is not counted as aiming, although it leads back to the aim state.
bool isAimingState(std::int32_t state)
{
    switch (state) {
    case kHeroShootWalking:
    case kHeroWalkAiming:
    case kHeroShootWalkingBack:
    case kHeroWalkBackAiming:
    case kHeroAim:
    case kHeroShoot:
    case kHeroHalfTurnAiming:
        return true;
    default:
        return false;
    }
}

std::string_view heroStateName(std::int32_t state)
{
    if (state < 0 || static_cast<std::size_t>(state) >= kStateNames.size())
        return "?";
    return kStateNames[static_cast<std::size_t>(state)];
}

// Idle, dead, hurt and held have no entry and get row 0; for the last three `updateHero` replaces
// the resulting animation number.
std::size_t heroAnimationRow(std::int32_t state)
{
    for (const StateRow& row : kStateRows)
        if (row.state == state)
            return row.row;
    return 0;
}

void updateHero(AnimationState& hero, const Model& model, std::span<const WeaponAnimationRow> rows,
                std::int32_t column, std::uint32_t bits, float elapsedMs, const CollisionGrid* grid)
{
    const std::int32_t previous = hero.state;
    hero.state = hero.nextState;
    // Set for the single update in which a shooting state is entered, including a change from one
    // shooting state to another, so a shot that goes on does not raise it again.
    hero.stateGates[AnimationState::enteredShot] = hero.state != previous && isShotState(hero.state);

    std::int32_t number = rowAnimation(model, rows, hero.state, column);
    if (hero.state == kHeroHurt)
        number = hero.fixedAnimation;
    else if (hero.state == kHeroHeld)
        number = heldAnimation(hero.heldBase, hero.heldPhase);
    else if (hero.state == kHeroDead)
        number = hero.deathDone ? kDeadAnimation : kDyingAnimation;
    const std::int32_t wanted = model.animationIndex(number);

    // These two report what happened in this update, so they are cleared even when the hero is not
    // held.
    hero.heldLoops = 0;
    hero.heldReleased = false;
    const bool use = (bits & HeroAction::Use) != 0;
    if (hero.state == kHeroHeld) {
        // A tap is a fresh press during the bitten phase. `heldInput` is kept up to date in every
        // phase, so a key already down when the bite begins does not count. The limit test keeps
        // the decrement from overflowing.
        if (hero.heldPhase == kHeldBitten && use && !hero.heldInput && hero.heldTapsLeft > INT32_MIN)
            --hero.heldTapsLeft;
        hero.heldInput = use;
    }

    // Left and right together cancel out. At 16 ms one key turns the hero by about 0.051 radians;
    // the dead, hurt and held states do not turn.
    float turn = 0.0f;
    if (hero.state != kHeroDead && hero.state != kHeroHurt && hero.state != kHeroHeld) {
        if (bits & HeroAction::TurnLeft)
            turn += elapsedMs * kTurnRate;
        if (bits & HeroAction::TurnRight)
            turn -= elapsedMs * kTurnRate;
    }

    std::int32_t ended = advance(hero, model, wanted, elapsedMs, turn, grid, true);

    if (hero.state == kHeroDead) {
        // `deathDone` was read above when the animation was chosen, so the lying animation is
        // requested from the next update on, while `deadTime` starts counting in this one.
        if (ended != 0)
            hero.deathDone = true;
        if (hero.deathDone)
            hero.deadTime += elapsedMs;
    }

    if (hero.state == kHeroHeld) {
        // An end counts only when the wanted animation is the one playing and no blend is under
        // way, so the end of an earlier animation is not mistaken for it. A missing animation
        // counts as done at once, which keeps the hero from being stuck in a phase.
        const bool cycleDone = wanted < 0 || (wanted == hero.animation && !hero.inTransition && ended != 0);
        if (hero.heldPhase == kHeldGrabbed) {
            if (cycleDone)
                hero.heldPhase = kHeldBitten;
        } else if (hero.heldPhase == kHeldBitten) {
            if (cycleDone) {
                ++hero.heldLoops;
                if (hero.heldCountdown > INT32_MIN)
                    --hero.heldCountdown;
            }
            // Either enough taps or enough finished bites frees the hero. With `heldTapsLeft` at
            // 3, the third press brings it to 0 and the phase changes in the same update.
            if (hero.heldTapsLeft < 1 || hero.heldCountdown < 1) {
                hero.heldReleased = true;
                hero.heldPhase = kHeldLetGo;
            }
        } else if (cycleDone) {
            hero.nextState = kHeroIdle;
        }
        hero.stateEnded = false;
        // Returning here skips the transition below, so keys cannot change the state of a held
        // hero.
        return;
    }

    hero.stateEnded = hero.state == kHeroReload && ended != 0;
    // The first update of a state reads 0, not the elapsed time.
    hero.stateTime = hero.state == previous ? hero.stateTime + elapsedMs : 0.0f;

    // A shot fired while walking ends by time in the state, measured against the length of the
    // animation's first weighted group. With a length of 400 it is running at 399 ms and ended at
    // 400. Without groups, or with length 0, the result of `advance` stands.
    if ((hero.state == kHeroShootWalking || hero.state == kHeroShootWalkingBack) && hero.animation >= 0 &&
        static_cast<std::size_t>(hero.animation) < model.animations.size()) {
        const auto& groups = model.animations[static_cast<std::size_t>(hero.animation)].weightedGroups;
        if (!groups.empty() && groups.front().length != 0)
            ended = hero.stateTime >= static_cast<float>(groups.front().length) ? kAnimationEnded : kAnimationRunning;
    }

    const auto& gates = hero.stateGates;
    // An empty clip counts as letting go of the trigger, so a hold-to-fire weapon drops out of its
    // shooting state.
    const bool fireHeld = gates[AnimationState::holdToFire] && use && !gates[AnimationState::clipEmpty];
    hero.nextState = heroStateTransition(hero.state, bits, ended, gates[AnimationState::canAim], hero.inTransition,
                                         gates[AnimationState::holdToFire], fireHeld);
    // Starting a shot with an empty clip becomes a reload when one is possible. A shot already in
    // progress is left to finish, because its next state equals its current one.
    if (isShotState(hero.nextState) && hero.nextState != hero.state && gates[AnimationState::clipEmpty] &&
        gates[AnimationState::canReload])
        hero.nextState = kHeroReload;
}

} // namespace duskward
