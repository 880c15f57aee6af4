// The host of the creature behaviours, the shared tests and the handlers several behaviours use.
//
// A creature of behaviour 2, 4 or 8 that becomes active first plays its appearing animation and
// cannot be targeted until it has played through. A leaving creature plays its behaviour's leaving
// animation and is then switched off; a dying one plays its death animation and then lies dead
// (without one it is dead at once). Only an active creature that has appeared runs its
// behaviour's step, which may ask to be put at a distance from the hero, facing him, for a grab.
// Whatever played, the creature moves by the animation (through walls while `noCollision` is
// set: behaviour 3 falls from the ceiling, behaviour 5 shows up behind the hero), counts as stuck
// once its place, cut to whole units, has not changed for a third of a second, and keeps at arm's
// length from the hero.
#include "world/creature_behaviours.h"

#include "data/animation_state.h"
#include "data/collision_grid.h"
#include "data/level_file.h"
#include "data/model.h"
#include "world/animation_movement.h"
#include "world/creature_machines.h"
#include "world/path_finding.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace duskward {
namespace {

// Per behaviour 0-12 (0 unused): the alert range when the creature has none of its own, and the
// animations that play around the behaviour's step (-1: none). The death animation of behaviours
// 3, 6 and 10 depends on a flag of theirs: `deathWithFlag` plays while it is set.
struct BehaviourRow {
    float alertRange;
    std::int32_t appearing;
    std::int32_t leaving;
    std::int32_t death;
    std::int32_t deathWithFlag;
};
constexpr BehaviourRow kBehaviours[] = {
    {0.0f, -1, -1, -1, -1},       //
    {3000.0f, -1, -1, 7, 7},      // 1
    {3000.0f, 12, 14, 5, 5},      // 2
    {2000.0f, -1, -1, 12, 13},    // 3: the variant after a fall from the ceiling
    {5000.0f, 2, 4, 161, 161},    // 4
    {2000.0f, -1, -1, -1, -1},    // 5
    {2000.0f, -1, -1, 163, 175},  // 6: struck down while striking
    {3000.0f, -1, -1, 7, 7},      // 7
    {2000.0f, 7, 9, 5, 5},        // 8
    {2000.0f, -1, -1, 5, 5},      // 9
    {2000.0f, -1, -1, 13, 5},     // 10: hit
    {3000.0f, -1, -1, -1, -1},    // 11
    {2000.0f, -1, -1, 5, 5},      // 12
};
static_assert(std::size(kBehaviours) == 13);

constexpr float kTurnRate = 1024.0f;
constexpr float kSlowTurnRate = 256.0f; // behaviour 10 turns slowly
constexpr std::int32_t kSlowTurningBehaviour = 10;

// The creature that is killed while its kind is 4 is no longer shown once it lies dead.
constexpr std::int32_t kKindHiddenWhenDead = 4;

// A creature whose place has not changed for longer than this is stuck.
constexpr float kStuckMs = 333.33334f;
// Nearer than this, directions between two places are unknown.
constexpr float kNearest = 0.01f;
// Facing tests in 4096ths of the cosine of the angle.
constexpr float kCosineScale = 4096.0f;
constexpr float kHeroFacesCreature = 3500.0f;
constexpr float kCreatureFacesHero = -4031.0f;

// chooseAttack: the band of distance of the leap and the reach of the blow.
constexpr float kLeapNear = 280.0f;
constexpr float kLeapFar = 300.0f;
constexpr float kBlowReach = 140.0f;

// States the handlers send a creature to.
constexpr std::int32_t kStateArrived = 0;
constexpr std::int32_t kStateWaiting = 1;
constexpr std::int32_t kStateEngage = 2;
constexpr std::int32_t kStateWander = 3;
constexpr std::int32_t kStateApproach = 4;
constexpr std::int32_t kStateBlow = 11;
constexpr std::int32_t kStateLeap = 12;

// A fall: the fall speed grows by kFallAcceleration every millisecond and carries the creature
// down by kFallScale times itself every millisecond; the creature lands on its floor once it is
// within kLandingHeight of it.
constexpr float kFallAcceleration = 500.0f / 1000.0f;
constexpr float kFallScale = 0.03f;
constexpr float kLandingHeight = 40.0f;

float distance3(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

const BehaviourRow& rowOf(std::int32_t behaviour)
{
    return behaviour > 0 && behaviour < static_cast<std::int32_t>(std::size(kBehaviours))
               ? kBehaviours[static_cast<std::size_t>(behaviour)]
               : kBehaviours[0];
}

bool isDone(const LevelActor& actor, std::int32_t number)
{
    return actor.lastAnimation == number && actor.animationDone;
}

// The death animation of a creature of a behaviour; -1 when it has none.
std::int32_t deathAnimation(const LevelActor& actor, std::int32_t behaviour)
{
    const BehaviourRow& row = rowOf(behaviour);
    bool flag = false;
    if (behaviour == 3)
        flag = actor.deathVariant != 0;
    else if (behaviour == 6)
        flag = actor.sharedField != 0;
    else if (behaviour == 10)
        flag = actor.hitFlag != 0;
    return flag ? row.deathWithFlag : row.death;
}

// Puts the creature `distance` from the hero on the line from him toward it (along its own
// facing when it stands on him), at its own height, facing him; the hero is to face it in turn.
void snapToHero(LevelActor& actor, const std::array<float, 3>& heroPoint, float distance)
{
    std::array<float, 3>& place = actor.anim.position;
    float ux = place[0] - heroPoint[0];
    float uy = place[1] - heroPoint[1];
    const float length = std::sqrt(ux * ux + uy * uy);
    if (length < kNearest || !std::isfinite(length)) {
        ux = -std::sin(actor.anim.heading);
        uy = std::cos(actor.anim.heading);
    } else {
        ux /= length;
        uy /= length;
    }
    place[0] = heroPoint[0] + distance * ux;
    place[1] = heroPoint[1] + distance * uy;
    actor.anim.heading = std::atan2(ux, -uy);
    actor.faceHero = true;
}

// The stillness of a creature after its move: `stuck` once its place, cut to whole units, stayed
// the same for longer than kStuckMs. A place that is not a number never stays the same.
void noteStillness(LevelActor& actor, float elapsedMs)
{
    const std::array<float, 3>& place = actor.anim.position;
    const std::array<float, 3> cut{std::trunc(place[0]), std::trunc(place[1]), std::trunc(place[2])};
    if (cut != actor.stillPosition) {
        actor.stillPosition = cut;
        actor.stillTime = 0.0f;
    } else {
        actor.stillTime += elapsedMs;
    }
    actor.stuck = actor.stillTime > kStuckMs;
}

} // namespace

BehaviourContext::BehaviourContext(LevelActor& owner, const ActorAiInputs& inputs, PathSearch& pathSearch)
    : actor(owner),
      heroPoint(inputs.heroPoint),
      heroHeading(inputs.heroHeading),
      attackable(inputs.heroAttackable),
      otherEngaging(inputs.otherEngaging),
      pathNodes(inputs.pathNodes),
      grid(inputs.grid),
      dt(inputs.elapsedMs),
      search(pathSearch),
      behaviour(actorBehaviour(owner.kind)),
      d(distance3(owner.anim.position, inputs.heroPoint)),
      alertRange(owner.range < 0.0f ? rowOf(behaviour).alertRange : owner.range),
      turnRate(behaviour == kSlowTurningBehaviour ? kSlowTurnRate : kTurnRate)
{
}

bool BehaviourContext::canReachHero() const
{
    return isPathClear(actor.anim.position, heroPoint);
}

bool BehaviourContext::heroInFront() const
{
    return facesPoint(actor.anim, heroPoint);
}

bool BehaviourContext::faceToFace() const
{
    // From the hero to the creature.
    const float dx = actor.anim.position[0] - heroPoint[0];
    const float dy = actor.anim.position[1] - heroPoint[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length >= kNearest))
        return false;
    const float ux = dx / length;
    const float uy = dy / length;
    const float heroAlong = (-std::sin(heroHeading) * ux + std::cos(heroHeading) * uy) * kCosineScale;
    const float creatureAlong =
        (-std::sin(actor.anim.heading) * ux + std::cos(actor.anim.heading) * uy) * kCosineScale;
    return heroAlong > kHeroFacesCreature && creatureAlong < kCreatureFacesHero;
}

float BehaviourContext::turnToward(const std::array<float, 3>& point) const
{
    return duskward::turnToward(actor.anim, point, turnRate, dt, kBehaviourTurnTicksPerMs);
}

bool BehaviourContext::done(std::int32_t number) const
{
    return isDone(actor, number);
}

bool BehaviourContext::entering() const
{
    return actor.newState;
}

void BehaviourContext::clear()
{
    actor.newState = false;
}

void BehaviourContext::go(std::int32_t state)
{
    setActorState(actor, state);
}

void BehaviourContext::turnToHero()
{
    turn = turnToward(heroPoint);
}

void BehaviourContext::die()
{
    if (actor.mode == kActorActive)
        actor.mode = kActorDying;
}

void BehaviourContext::wander(std::int32_t walk)
{
    animation = walk;
    if (entering()) {
        setRandomGoal();
        clear();
    } else if (d < alertRange && attackable) {
        go(kStateApproach);
    } else if (followPath() || actor.stuck) {
        actor.newState = true; // a new goal at the next update
    }
}

void BehaviourContext::approach(std::int32_t walk)
{
    animation = walk;
    const bool open = d < alertRange && canReachHero();
    if (entering()) {
        if (open) {
            go(kStateEngage);
        } else {
            setGoal(heroPoint);
            clear();
        }
    } else if (open) {
        go(kStateEngage);
    } else if (actor.stuck) {
        actor.newState = true;
    } else if (followPath()) {
        go(open ? kStateEngage : kStateWander);
    }
}

void BehaviourContext::walkToScriptTarget(std::int32_t walk)
{
    animation = walk;
    std::vector<std::int32_t>& path = actor.path;
    if (entering()) {
        actor.goalTimer = 0.0f;
        path.clear();
        actor.pathPosition = 0;
        if (!pathNodes.empty()) {
            const std::int32_t from = nearestPathNode(pathNodes, actor.anim.position);
            const std::int32_t to = actor.scriptTarget;
            if (from >= 0 && to >= 0 && static_cast<std::size_t>(to) < pathNodes.size() && from != to)
                findNodePath(pathNodes, from, to, search, path);
        }
        clear();
        actor.untargetable = true;
        if (path.size() >= 2)
            return;
    } else if (path.size() >= 2 && !followPathStep()) {
        return;
    }
    actor.arrived = true;
    actor.scriptTarget = -1;
    actor.untargetable = false;
    if (actor.mode == kActorActive) {
        actor.mode = kActorOff;
        actor.active = false;
    }
    go(kStateArrived);
}

void BehaviourContext::resume()
{
    go(otherEngaging || !attackable ? kStateWaiting : kStateEngage);
}

void BehaviourContext::chooseAttack()
{
    if (d >= alertRange)
        go(kStateEngage);
    else if (d > kLeapNear && d < kLeapFar && heroInFront())
        go(kStateLeap);
    else if (heroInFront() && d <= kBlowReach)
        go(kStateBlow);
    else
        go(kStateEngage);
}

bool BehaviourContext::placeBehindHero(float distance, bool testLine)
{
    // At the height of the creature's place in the level file; the hero's when that is no number.
    const float height = std::isfinite(actor.position[2]) ? actor.position[2] : heroPoint[2];
    const std::array<float, 3> point{heroPoint[0] + distance * std::sin(heroHeading),
                                     heroPoint[1] - distance * std::cos(heroHeading), height};
    if (testLine && !isPathClear(heroPoint, point))
        return false;
    actor.anim.position = point;
    actor.anim.heading = heroHeading;
    actor.anim.time = 0.0f;
    actor.animationDone = false;
    actor.active = true;
    turn = 0.0f;
    return true;
}

void BehaviourContext::startFall()
{
    actor.fallSpeed = 0.0f;
    actor.floorHeight = actor.anim.position[2];
    if (float floor = 0.0f; grid && grid->findFloor(actor.anim.position, floor))
        actor.floorHeight = floor;
    clear();
}

bool BehaviourContext::fallStep()
{
    float& z = actor.anim.position[2];
    z -= dt * actor.fallSpeed * kFallScale;
    actor.fallSpeed += dt * kFallAcceleration;
    if (!(z <= actor.floorHeight + kLandingHeight))
        return false;
    z = actor.floorHeight;
    actor.sharedField = 1; // landed
    actor.noCollision = false;
    return true;
}

std::int32_t runActorBehaviour(LevelActor& actor, const Model& model, const ActorAiInputs& inputs,
                               std::vector<std::int32_t>& sounds)
{
    PathSearch ownSearch;
    BehaviourContext context(actor, inputs, inputs.pathSearch ? *inputs.pathSearch : ownSearch);
    const BehaviourRow& row = rowOf(context.behaviour);

    if (row.appearing >= 0 && actor.mode == kActorActive && !actor.wasActive &&
        model.animationIndex(row.appearing) >= 0) {
        actor.appearing = true;
        actor.untargetable = true;
    }
    actor.wasActive = actor.mode == kActorActive;
    if (actor.appearing && isDone(actor, row.appearing)) {
        actor.appearing = false;
        actor.untargetable = false;
    }

    std::int32_t requested = 1;
    float turn = 0.0f;
    bool dying = false;
    if (actor.mode == kActorLeaving) {
        if (row.leaving < 0 || model.animationIndex(row.leaving) < 0 || isDone(actor, row.leaving)) {
            actor.mode = kActorOff;
            actor.active = false;
            actor.lastAnimation = -1;
            actor.animationDone = false;
            return 0;
        }
        requested = row.leaving;
    } else if (actor.appearing) {
        requested = row.appearing;
    } else if (actor.mode == kActorDying) {
        const std::int32_t death = deathAnimation(actor, context.behaviour);
        if (death < 0 || model.animationIndex(death) < 0) {
            actor.mode = kActorDead;
            actor.active = false;
            return 0;
        }
        requested = death;
        dying = true;
    } else {
        runBehaviourStep(context);
        requested = context.animation;
        turn = context.turn;
        if (context.snap > 0.0f)
            snapToHero(actor, inputs.heroPoint, context.snap);
    }

    const std::int32_t index = resolveActorAnimation(model, requested);
    const std::int32_t result = advance(actor.anim, model, index, inputs.elapsedMs, turn,
                                        actor.noCollision ? nullptr : inputs.grid, true);
    noteStillness(actor, inputs.elapsedMs);
    actor.lastAnimation = requested;
    actor.animationDone = result != kAnimationRunning && index == actor.anim.animation && !actor.anim.inTransition;

    // Only the death animation playing through ends the dying: a creature that the step sent
    // dying plays it from the next update on.
    if (dying && actor.animationDone) {
        actor.mode = kActorDead;
        if (actor.kind == kKindHiddenWhenDead)
            actor.active = false;
    }
    if (actor.mode != kActorLeaving)
        keepFromHero(actor.anim, inputs.heroPoint);

    const ActorEventOutcome events = handleActorEvents(actor, inputs, context.d, true, sounds);
    if (events.hitSeen)
        actor.hitLanded = events.hitReached;
    return inputs.heroAttackable ? events.blow : 0;
}

std::int16_t showUpTimerAfter(std::int16_t timer, float elapsedMs)
{
    constexpr std::int32_t kMostTimer = 30000;
    const std::int32_t elapsed =
        elapsedMs > 0.0f ? static_cast<std::int32_t>(std::min(elapsedMs, static_cast<float>(kMostTimer))) : 0;
    return static_cast<std::int16_t>(std::min(static_cast<std::int32_t>(timer) + elapsed, kMostTimer));
}

} // namespace duskward
