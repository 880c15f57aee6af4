// The generic machine of kind 0 and the fallback machine of kinds without a row of their own.
//
// The generic creature idles until the hero comes within its alert range, rears up (animation 16)
// and chases. Close to the hero it engages: it lunges from 220-250 units away, strikes from
// 80-100, and backs off 200 units when it got nearer than 80, coming back after 2.5 s at the
// latest. Caught in the flashlight it is startled (one of three recoils, then one of two
// recoveries) and from then on walks with its second walk (animation 3) and lunges from closer.
// The fallback creature only waits, chases, attacks from 120 units and walks where a script sends
// it.
#include "world/creature_machines.h"

#include "common/game_random.h"
#include "data/animation_state.h"
#include "data/level_file.h"
#include "data/model.h"
#include "world/animation_movement.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace duskward {
namespace {

// Animation numbers of the generic machine.
constexpr std::int32_t kIdleAnimation = 1;
constexpr std::int32_t kRearAnimation = 16; // played once when the hero comes into range
constexpr std::int32_t kWalkAnimation = 2;  // plus `variant`: 3 once startled
constexpr std::int32_t kLungeAnimation = 4;
constexpr std::int32_t kStrikeAnimation = 6;
constexpr std::int32_t kHitAnimation = 8;
constexpr std::int32_t kCloseLungeAnimation = 10; // the startled creature within 250 units
constexpr std::int32_t kFarLungeAnimation = 3;
constexpr std::int32_t kRecoveryAnimations[] = {11, 10}; // states 21 and 22
// The recoils of the startled states 13-16, and the states the flashlight picks from (by
// gameRand() & 3: 13 is twice as likely).
constexpr std::array<std::int32_t, 4> kRecoilAnimations{17, 19, 18, 20};
constexpr std::array<std::int32_t, 4> kStartledStates{13, 14, 15, 13};

// Animation numbers of the fallback machine.
constexpr std::int32_t kFallbackAttackAnimation = 3;
constexpr std::int32_t kFallbackHitAnimation = 4;

// States.
constexpr std::int32_t kStateArrived = 0;
constexpr std::int32_t kStateIdle = 1;
constexpr std::int32_t kStateEngage = 2;
constexpr std::int32_t kStateChase = 4;
constexpr std::int32_t kStateGoToGoal = 5;
constexpr std::int32_t kStateHit = 7;
constexpr std::int32_t kStateHitHard = 8;
constexpr std::int32_t kStateStartledEngage = 12;
constexpr std::int32_t kStateBackAway = 17;
constexpr std::int32_t kStateLunge = 18;
constexpr std::int32_t kStateStrike = 19;
constexpr std::int32_t kStateRecover = 21; // 22 is the other recovery

// Engaging: the bands of distance in which the generic creature lunges and strikes, the distance
// below which it backs away, and how far and how long for.
constexpr float kLungeNear = 220.0f;
constexpr float kLungeFar = 250.0f;
constexpr float kStrikeNear = 80.0f;
constexpr float kStrikeFar = 100.0f;
constexpr float kBackAwayDistance = 200.0f;
constexpr float kBackAwayArrivedSquared = 1600.0f; // 40 units
constexpr float kBackAwayLongestMs = 2500.0f;
// The fallback creature has reached its goal within this many units.
constexpr float kGoalReached = 50.0f;

bool isWaitingState(std::int32_t state)
{
    return state == 3 || state == 9 || (state >= 128 && state <= 131);
}

// The walk animation number of the creature's variant; the sum wraps rather than overflows.
std::int32_t walkOf(const LevelActor& actor)
{
    return static_cast<std::int32_t>(static_cast<std::int64_t>(actor.variant) + kWalkAnimation);
}

float horizontalDistanceSquared(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return dx * dx + dy * dy;
}

// Caught in the flashlight: startled for good, and one of the three recoils.
void startle(LevelActor& actor)
{
    actor.variant = 1;
    setActorState(actor, kStartledStates[static_cast<std::size_t>(gameRand() & 3)]);
}

void engage(LevelActor& actor, const ActorAiInputs& inputs, float d, bool inRange)
{
    if (inputs.lit) {
        startle(actor);
        return;
    }
    if (!inputs.heroAttackable) {
        setActorState(actor, kStateIdle);
        return;
    }
    if (!inRange) {
        setActorState(actor, kStateChase);
        return;
    }
    if (!facesPoint(actor.anim, inputs.heroPoint))
        return;
    if (d > kLungeNear && d < kLungeFar) {
        setActorState(actor, kStateLunge);
    } else if (d > kStrikeNear && d < kStrikeFar) {
        setActorState(actor, kStateStrike);
    } else if (d <= kStrikeNear) {
        const std::array<float, 3>& place = actor.anim.position;
        const float heading = actor.anim.heading;
        actor.goal = {place[0] + kBackAwayDistance * std::sin(heading), place[1] - kBackAwayDistance * std::cos(heading),
                      place[2]};
        actor.goalTimer = 0.0f;
        setActorState(actor, kStateBackAway);
    }
}

// This update's turn toward the hero.
float towardHero(const LevelActor& actor, const ActorAiInputs& inputs)
{
    return turnToward(actor.anim, inputs.heroPoint, kCreatureTurnRate, inputs.elapsedMs);
}

} // namespace

void setActorState(LevelActor& actor, std::int32_t state)
{
    actor.aiState = state;
    actor.newState = true;
}

float alertRange(const LevelActor& actor, float fallback)
{
    return actor.range < 0.0f ? fallback : actor.range;
}

CreatureChoice runGenericMachine(LevelActor& actor, const ActorAiInputs& inputs, float d)
{
    const bool entering = actor.newState;
    actor.newState = false;
    const float range = alertRange(actor, kGenericAlertRange);
    const bool inRange = d <= range;

    CreatureChoice choice;
    const std::int32_t state = actor.aiState;
    switch (state) {
    case kStateIdle:
        // Out of range it waits in its entry step; once the hero came near, it rears and then
        // chases (the post-step).
        choice.animation = entering ? kIdleAnimation : kRearAnimation;
        if (entering && d > range)
            actor.newState = true;
        break;
    case kStateChase:
        choice.animation = walkOf(actor);
        choice.turn = towardHero(actor, inputs);
        if (inputs.heroAttackable && inRange)
            setActorState(actor, kStateEngage);
        break;
    case kStateEngage:
    case kStateStartledEngage:
        choice.animation = walkOf(actor);
        if (state == kStateStartledEngage && actor.variant != 0)
            choice.animation = d < kLungeFar ? kCloseLungeAnimation : kFarLungeAnimation;
        choice.turn = towardHero(actor, inputs);
        engage(actor, inputs, d, inRange);
        break;
    case kStateHit:
    case kStateHitHard:
        choice.animation = kHitAnimation;
        break;
    case 13:
    case 14:
    case 15:
    case 16:
        choice.animation = kRecoilAnimations[static_cast<std::size_t>(state - 13)];
        break;
    case kStateBackAway:
        choice.animation = walkOf(actor);
        choice.turn = turnToward(actor.anim, actor.goal, kCreatureTurnRate, inputs.elapsedMs);
        actor.goalTimer += inputs.elapsedMs;
        if (horizontalDistanceSquared(actor.anim.position, actor.goal) < kBackAwayArrivedSquared ||
            actor.goalTimer > kBackAwayLongestMs)
            setActorState(actor, actor.variant != 0 ? kStateStartledEngage : kStateEngage);
        break;
    case kStateLunge:
        choice.animation = kLungeAnimation;
        choice.turn = towardHero(actor, inputs);
        if (inputs.lit)
            startle(actor);
        break;
    case kStateStrike:
        choice.animation = kStrikeAnimation;
        choice.turn = towardHero(actor, inputs);
        break;
    case kStateRecover:
    case kStateRecover + 1:
        choice.animation = kRecoveryAnimations[state - kStateRecover];
        choice.turn = towardHero(actor, inputs);
        break;
    default:
        if (isWaitingState(state))
            setActorState(actor, kStateIdle);
        break;
    }
    return choice;
}

void genericPostStep(LevelActor& actor, std::int32_t result)
{
    if (result == kAnimationRunning || actor.newState)
        return;
    switch (actor.aiState) {
    case kStateIdle:
        setActorState(actor, kStateChase);
        break;
    case kStateHit:
    case kStateHitHard:
        if (actor.life > 0)
            setActorState(actor, kStateEngage);
        else
            actor.mode = kActorDying;
        break;
    case 13:
    case 14:
    case 15:
    case 16:
    case kStateLunge:
    case kStateStrike:
        setActorState(actor, (gameRand() & 1) != 0 ? kStateRecover + 1 : kStateRecover);
        break;
    case kStateRecover:
    case kStateRecover + 1:
        setActorState(actor, actor.variant != 0 ? kStateStartledEngage : kStateEngage);
        break;
    default:
        break;
    }
}

CreatureChoice runFallbackMachine(LevelActor& actor, const Model& model, const ActorAiInputs& inputs, float d)
{
    const bool entering = actor.newState;
    actor.newState = false;

    CreatureChoice choice;
    const std::int32_t state = actor.aiState;
    switch (state) {
    case kStateIdle:
        if (!entering)
            setActorState(actor, kStateChase);
        else if (d > alertRange(actor, kFallbackAlertRange))
            actor.newState = true; // waits
        break;
    case kStateEngage:
        choice.animation = kFallbackAttackAnimation;
        choice.turn = towardHero(actor, inputs);
        break;
    case kStateChase:
        choice.animation = walkOf(actor);
        if (model.animationIndex(choice.animation) < 0)
            choice.animation = kWalkAnimation;
        choice.turn = towardHero(actor, inputs);
        if (inputs.heroAttackable && d <= kFallbackAttackDistance)
            setActorState(actor, kStateEngage);
        break;
    case kStateGoToGoal:
        choice.animation = kWalkAnimation;
        choice.turn = turnToward(actor.anim, actor.goal, kCreatureTurnRate, inputs.elapsedMs);
        if (horizontalDistanceSquared(actor.anim.position, actor.goal) < kGoalReached * kGoalReached) {
            actor.arrived = true;
            setActorState(actor, kStateArrived);
            actor.scriptTarget = -1;
            if (actor.mode == kActorActive) {
                actor.mode = kActorOff;
                actor.active = false;
            }
        }
        break;
    case kStateHit:
    case kStateHitHard:
        choice.animation = kFallbackHitAnimation;
        break;
    default:
        if (isWaitingState(state))
            setActorState(actor, kStateIdle);
        break;
    }
    return choice;
}

void fallbackPostStep(LevelActor& actor, std::int32_t result, float d, bool heroAttackable)
{
    if (result != kAnimationRunning) {
        if (actor.aiState == kStateEngage) {
            if (d > kFallbackAttackDistance)
                setActorState(actor, kStateChase);
            else
                actor.anim.animation = -1; // the next update starts the attack afresh
        } else if (actor.aiState == kStateHit || actor.aiState == kStateHitHard) {
            if (actor.life >= 1)
                setActorState(actor, kStateChase);
            else
                actor.mode = kActorDying;
        }
    }
    if (!heroAttackable && actor.aiState == kStateEngage)
        setActorState(actor, kStateIdle);
}

} // namespace duskward
