// The state machines of the twelve creature behaviours, one function per behaviour (behaviours 1
// and 7 share theirs), each case one row of the behaviour's table: the animation number it plays,
// its turn, and the changes of state it makes. The numbers are the game data's animation numbers;
// what they show does not matter here, only whether they have played through (`done`).
//
// The states 3 (wander), 4 (approach), 5 (walk to the node a script named) and the states above
// 127 are entered by the level scripts as well as by the machines. A grab runs in two states: the
// grab state snaps the creature to the hero and plays an animation whose grab event holds him; the
// holding state plays its first animation while `newState` stays set, and the hero's release
// clears it, which lets the creature play its release animation and fight on.
#include "common/game_random.h"
#include "data/level_file.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace duskward {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;

// Behaviour 3's landed flag and behaviour 5's show-up timer share one field (`sharedField`), as
// does behaviour 6's choice of death animation (set: struck down while striking).
constexpr std::int16_t kLanded = 1;
// Behaviour 6 passes this on when state 19 ends its run; its other deaths pass 0.
constexpr std::int16_t kDeathWhileStriking = 1;

// Behaviour 5 shows up once its timer passes this many milliseconds of attackable time, this far
// behind the hero.
constexpr std::int16_t kShowUpMs = 5000;
constexpr float kShowUpDistance = 200.0f;

// Behaviour 10's second walk: its walk numbers 25 further on.
constexpr std::int16_t kSecondWalkOffset = 25;
// Behaviour 10 turns in place by at most this many radians per millisecond.
constexpr float kTurnInPlacePerMs = 0.050621368f * 0.03f;
// Turning in place ends within this many radians, about 5.7 degrees, but starts beyond a quarter
// turn. The wide gap keeps behaviour 10 from flicking between walking and turning.
constexpr float kFacesAgain = 0.1f;

// Leaves height out, so a creature hanging right above the hero counts as near; behaviour 3 relies
// on this to choose when to drop.
float horizontalDistance(const BehaviourContext& c)
{
    const float dx = c.actor.anim.position[0] - c.heroPoint[0];
    const float dy = c.actor.anim.position[1] - c.heroPoint[1];
    return std::sqrt(dx * dx + dy * dy);
}

// The angle from the creature's facing to the hero, -pi .. pi.
float angleToHero(const BehaviourContext& c)
{
    // The signs match a facing of (-sin, cos): at heading 0, a hero at offset (-1, 0) gives
    // atan2(1, 0), a positive quarter turn. `std::remainder` picks the short way round, so a
    // bearing of 3 against a heading of -3 gives about -0.28 and not 6.
    const float dx = c.heroPoint[0] - c.actor.anim.position[0];
    const float dy = c.heroPoint[1] - c.actor.anim.position[1];
    return std::remainder(std::atan2(-dx, dy) - c.actor.anim.heading, kTwoPi);
}

// A state that only plays `number` and goes to `next` once it has played through.
void playThen(BehaviourContext& c, std::int32_t number, std::int32_t next)
{
    // The number is requested before the test, so it is still the step's animation when the state
    // changes. The caller's switch has already picked its case; the next state's case runs at a
    // later step.
    c.animation = number;
    if (c.done(number))
        c.go(next);
}

// A state that only plays `number` and resumes once it has played through.
void playThenResume(BehaviourContext& c, std::int32_t number)
{
    // Unlike `playThen`, this names no next state and leaves the choice to `resume`.
    c.animation = number;
    if (c.done(number))
        c.resume();
}

// Goes to `next` while the creature has life left; otherwise it dies.
void goOrDie(BehaviourContext& c, std::int32_t next)
{
    if (c.actor.life > 0)
        c.go(next);
    else
        c.die();
}

// A blow taken (states 7 and 8): plays `number` and, once it has played through, goes to `next`
// or dies.
void recoverThen(BehaviourContext& c, std::int32_t number, std::int32_t next)
{
    // Life is looked at once the animation has played through, so even a deadly blow is shown to
    // its end. Behaviours 2, 4 and 6 test life at each update of these states and so don't use
    // this.
    c.animation = number;
    if (c.entering())
        c.clear();
    if (c.done(number))
        goOrDie(c, next);
}

// Knocked down (state 9): lies with `lying` while `newState` stays set, then gets up with
// `rising`; true at the update it has got up, when it can be targeted again.
bool gotUp(BehaviourContext& c, std::int32_t lying, std::int32_t rising)
{
    // `newState` isn't cleared here: while it stays set the creature lies, and the change has to
    // come from outside this function. Callers must not clear it on entry, or the creature would
    // get up at once.
    if (c.actor.newState) {
        c.animation = lying;
        return false;
    }
    c.animation = rising;
    if (!c.done(rising))
        return false;
    // The states that lead here may have set `untargetable`; leaving it set would keep the
    // creature out of reach after the fight goes on.
    c.actor.untargetable = false;
    return true;
}

// Behaviours 1 and 7: walks `far` and `near` (the latter within 280 of the hero).
void behaviourOneOrSeven(BehaviourContext& c, std::int32_t far, std::int32_t near)
{
    // `runBehaviourStep` passes 20 for both walks of behaviour 1, and 2 and 3 for behaviour 7, so
    // the two differ here just in how they walk.
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.done(1) && c.alertRange > c.d)
            c.go(2);
        break;
    case 2:
        c.turnToHero();
        c.animation = c.d <= 280.0f ? near : far;
        // Losing the way or the alert range comes before the two moves. After that a `d` between
        // 280 and 300 leads to state 12 and one below 140 to state 11, both with the hero in
        // front; from 140 to 280 it walks on.
        if (!c.canReachHero() || c.d >= c.alertRange)
            c.go(4);
        else if (c.d > 280.0f && c.d < 300.0f && c.heroInFront())
            c.go(12);
        else if (c.heroInFront() && c.d < 140.0f)
            c.go(11);
        break;
    case 3: c.wander(far); break;
    case 4: c.approach(near); break;
    case 5: c.walkToScriptTarget(near); break;
    case 7:
    case 8:
        c.animation = 5;
        if (c.entering())
            c.clear();
        // Waits for the animation before looking at life, and then picks the next move with
        // `chooseAttack` instead of walking first.
        if (c.done(5)) {
            if (a.life > 0)
                c.chooseAttack();
            else
                c.die();
        }
        break;
    case 11:
        c.turnToHero();
        c.animation = 9;
        // Can't be targeted while animation 9 runs; the flag comes off in the same update that
        // chooses what follows, so no later state inherits it. State 14 does the same with
        // animation 10.
        if (!c.done(9)) {
            a.untargetable = true;
        } else {
            a.untargetable = false;
            if (c.heroInFront() && c.d <= 140.0f)
                c.go(13);
            else
                c.chooseAttack();
        }
        break;
    case 12:
        // An opening from further off: if the hero is in front and close enough once 13 has
        // played, state 13 follows, otherwise the walk.
        c.turnToHero();
        c.animation = 13;
        if (c.done(13))
            c.go(c.heroInFront() && c.d <= 140.0f ? 13 : 2);
        break;
    case 13:
        c.turnToHero();
        c.animation = 12;
        if (c.done(12))
            c.chooseAttack();
        break;
    case 14:
        c.animation = 10;
        if (!c.done(10)) {
            a.untargetable = true;
        } else {
            a.untargetable = false;
            c.chooseAttack();
        }
        break;
    case 15: playThen(c, 16, 2); break;
    case 16: playThen(c, 17, 2); break;
    case 17: playThen(c, 6, 2); break;
    case 18: playThen(c, 19, 2); break;
    case 128: playThen(c, 15, 2); break;
    case 129: playThen(c, 21, 2); break;
    default: break;
    }
}

// Its state 14 is the grab: it leads to state 9, where the creature waits on `newState` and then
// gets up.
void behaviourTwo(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.done(1) && c.alertRange > c.d)
            c.go(2);
        break;
    case 2: {
        c.animation = 2;
        c.turnToHero();
        if (!c.canReachHero() || a.stuck) {
            c.go(4);
            break;
        }
        // The order of these tests matters because the ranges overlap. With `d` at 160, a hero
        // face to face leads to state 14, one merely in front to 13. At 140 neither range fits and
        // it walks on, and with neither condition true it keeps turning.
        const bool faceToFace = c.faceToFace();
        if (faceToFace && c.d > 148.0f && c.d < 168.0f) {
            c.go(14);
        } else if (!faceToFace && !c.heroInFront()) {
            // stays
        } else if (!faceToFace && c.d > 205.0f && c.d < 225.0f) {
            c.go(11);
        } else if (c.d > 156.0f && c.d < 176.0f) {
            c.go(13);
        } else if (c.d < 129.0f) {
            c.go(12);
        }
        break;
    }
    case 3:
        c.animation = 2;
        // A goal is picked on entry. Setting `newState` again when the path ends or the creature
        // is stuck brings the next update back here for a new goal, so it roams until the hero is
        // attackable.
        if (c.entering()) {
            c.setRandomGoal();
            c.clear();
        } else if (c.attackable) {
            c.go(4);
        } else if (c.followPath() || a.stuck) {
            a.newState = true;
        }
        break;
    case 4: {
        c.animation = 2;
        // Asked once and kept, so both branches below decide on the same answer within an update.
        const bool reachable = c.canReachHero();
        if (c.entering()) {
            if (reachable) {
                c.go(2);
            } else {
                c.setGoal(c.heroPoint);
                c.clear();
            }
        } else if (reachable) {
            c.go(2);
        } else if (a.stuck) {
            a.newState = true;
        } else if (c.followPath()) {
            a.newState = true; // not reachable: a new route at the next update
        }
        break;
    }
    case 5: c.walkToScriptTarget(2); break;
    case 7:
    case 8: {
        const std::int32_t number = a.aiState == 7 ? 3 : 4;
        c.animation = number;
        if (c.entering())
            c.clear();
        if (c.done(number))
            c.go(2);
        // Tested at each update and after the change to state 2, so a creature without life dies
        // at once and the death replaces that change.
        if (a.life <= 0)
            c.die();
        break;
    }
    case 9:
        if (gotUp(c, 10, 11))
            goOrDie(c, 2);
        break;
    case 11:
    case 128:
        c.turnToHero();
        playThen(c, 7, 2);
        break;
    case 12:
        c.turnToHero();
        playThen(c, 8, 2);
        break;
    case 13:
        c.turnToHero();
        playThen(c, 6, 2);
        break;
    case 14:
        // The hero may have become unattackable since state 2 chose this, so it is tested again
        // before anything is set. If the test fails, the creature walks on and keeps its flags.
        if (c.entering()) {
            if (c.attackable) {
                c.clear();
                a.untargetable = true;
                // Holds for this update alone, as `runBehaviourStep` resets `snap` each time.
                c.snap = 180.0f;
                c.animation = 9;
            } else {
                c.animation = 2;
                c.go(2);
            }
        } else {
            // Animation 9 leads to the holding state 9. `untargetable` stays set through both and
            // is taken off by `gotUp`.
            playThen(c, 9, 9);
        }
        break;
    case 15:
        c.animation = 2;
        // Sets no goal of its own: it follows whatever goal was set before the state was entered.
        if (c.entering())
            c.clear();
        if (c.followPath())
            c.go(2);
        break;
    default: break;
    }
}

// Waits above the hero, falls when he comes beneath, and seizes him on the way down or lands and
// fights on foot. `noCollision` and the landed flag in `sharedField` must change with it: waiting
// has collision off and the flag at 0, the grab in state 16 turns both round.
void behaviourThree(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    if (!a.initDone) {
        a.initDone = true;
        a.sharedField = 0;
        a.noCollision = true;
    }
    const float b = horizontalDistance(c);
    // After a blow or a fall it fights on, or dies with its first death animation.
    const auto fightOnOrDie = [&c, &a] {
        // `deathVariant` must be set before `die`. The fall in state 14 uses 1 instead.
        if (a.life < 1) {
            a.deathVariant = 0;
            c.die();
        } else {
            c.go(2);
        }
    };
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.entering()) {
            a.noCollision = true;
            a.sharedField = 0;
            c.clear();
        } else if (c.attackable && b <= 40.0f) {
            c.go(13);
        }
        break;
    case 2:
        c.animation = 4;
        c.turnToHero();
        if (!c.canReachHero() || c.d >= c.alertRange)
            c.go(4);
        else if (c.heroInFront() && c.d < 60.0f)
            c.go(11);
        break;
    case 3: c.wander(4); break;
    case 4: c.approach(4); break;
    case 5: c.walkToScriptTarget(4); break;
    case 7:
    case 8:
        c.animation = 12;
        if (c.entering()) {
            // A creature without life can't be targeted from the first update of the blow, though
            // it dies once animation 12 has played through.
            if (a.life < 1)
                a.untargetable = true;
            c.clear();
        }
        if (c.done(12))
            fightOnOrDie();
        break;
    case 9:
        if (gotUp(c, 7, 8))
            fightOnOrDie();
        break;
    case 11:
        c.animation = 15;
        // Follows up with state 12 if the blow landed, otherwise goes back to the walk.
        if (c.done(15))
            c.go(a.hitLanded ? 12 : 2);
        break;
    case 12: playThen(c, 2, 2); break;
    case 13:
    case 129:
        // State 129 shares the fall but can't seize the hero; it can just land. In state 13 the
        // seizing test comes before `fallStep`, so it wins when both would apply in one update.
        // The height difference is signed, so a creature already below the hero's point passes it
        // too.
        c.animation = 3;
        if (c.entering())
            c.startFall();
        else if (a.aiState == 13 && b <= 30.0f && a.anim.position[2] - c.heroPoint[2] <= 200.0f)
            c.go(16);
        else if (c.fallStep())
            c.go(17);
        break;
    case 14:
        c.animation = 3;
        // A fall that ends in death when no life is left, and otherwise puts the creature back in
        // its waiting state 1.
        if (c.entering()) {
            c.startFall();
        } else if (c.fallStep()) {
            if (a.life < 1) {
                a.deathVariant = 1;
                c.die();
            } else {
                c.go(1);
            }
        }
        break;
    case 16:
        c.animation = 6;
        if (c.entering()) {
            c.clear();
            a.untargetable = true;
            c.snap = 170.0f;
            // The grab breaks off the fall before it is over, so the height is put on the floor
            // here by hand; without this the creature would hold the hero from mid-air.
            a.anim.position[2] = a.floorHeight;
            a.sharedField = kLanded;
            a.noCollision = false;
        }
        if (c.done(6))
            c.go(9);
        break;
    case 17: playThen(c, 5, 2); break;
    case 18:
        c.animation = 4;
        if (c.entering())
            c.clear();
        if (c.followPath())
            c.go(2);
        break;
    case 128:
        // Puts it back as it was while waiting above, but with no test for the hero, so it stays
        // until something outside this case changes the state.
        if (c.entering()) {
            a.noCollision = true;
            a.sharedField = 0;
            c.clear();
        }
        c.animation = 1;
        break;
    default: break;
    }
}

// Takes turns with other creatures: while `otherEngaging` is set it falls back to state 1 and
// waits there instead of closing in.
void behaviourFour(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.turnToHero();
        c.animation = 51;
        // With nobody else engaging it moves on at once; otherwise it waits for animation 51 to
        // play through and then tries state 2, which sends it back here if the other one is still
        // busy.
        if (c.attackable && (c.done(51) || !c.otherEngaging))
            c.go(2);
        break;
    case 2: {
        c.animation = 41;
        c.turnToHero();
        const bool open = c.canReachHero() && !a.stuck && c.d < c.alertRange;
        if (!open) {
            c.go(4);
            break;
        }
        if (c.otherEngaging || !c.attackable) {
            c.go(1);
            break;
        }
        // Face to face with `d` between 100 and 150 takes the grab, so state 19, for 100 to 120,
        // is left to a hero who is merely in front. Gaps such as 150 to 390 are walked through.
        const bool faceToFace = c.faceToFace();
        if (faceToFace && c.d > 100.0f && c.d < 150.0f)
            c.go(11);
        else if (!faceToFace && !c.heroInFront())
            break; // stays
        else if (c.d > 390.0f && c.d < 410.0f)
            c.go(16);
        else if (c.d > 100.0f && c.d < 120.0f)
            c.go(19);
        else if (c.d < 65.0f)
            c.go(18);
        break;
    }
    case 3: c.wander(41); break;
    case 4: {
        c.animation = 41;
        // One reading for the whole case. Each part has to hold before it goes to state 2, which
        // would otherwise send it straight back.
        const bool ready = c.d <= 200.0f && c.d < c.alertRange && c.canReachHero() && !c.otherEngaging && c.attackable;
        if (c.entering()) {
            if (ready) {
                c.go(2);
            } else {
                c.setGoal(c.heroPoint);
                c.clear();
            }
        } else if (ready) {
            c.go(2);
        } else if (c.d <= 200.0f) {
            c.go(1);
        } else if (a.stuck) {
            a.newState = true;
        } else if (c.followPath()) {
            c.turnToHero();
            a.newState = true; // not ready: a new route at the next update
        }
        break;
    }
    case 5: c.walkToScriptTarget(41); break;
    case 7:
    case 8: {
        const std::int32_t number = a.aiState == 7 ? 142 : 143;
        c.animation = number;
        if (c.entering())
            c.clear();
        if (c.done(number))
            c.resume();
        // Comes after `resume` and is tested at each update, so death replaces the resumed state
        // and doesn't wait for the animation.
        if (a.life <= 0)
            c.die();
        break;
    }
    case 9:
        if (gotUp(c, 92, 93))
            goOrDie(c, 2);
        break;
    case 11:
        // The grab is tested twice: on entry, and again after animation 90, when the hero may have
        // turned away or moved off. Both failures resume with the walk; success goes on to state
        // 13, which snaps, and from there to the holding state 9.
        if (c.entering()) {
            if (c.faceToFace() && c.attackable) {
                c.animation = 90;
                c.clear();
            } else {
                c.animation = 41;
                c.resume();
            }
        } else {
            c.animation = 90;
            if (c.done(90)) {
                if (c.faceToFace() && c.attackable && c.d < 150.0f) {
                    // Set before the grab itself and taken off by `gotUp` in state 9.
                    a.untargetable = true;
                    c.go(13);
                } else {
                    c.animation = 41;
                    c.resume();
                }
            }
        }
        break;
    case 12:
        c.animation = 5;
        if (c.entering()) {
            a.untargetable = true;
            c.clear();
        }
        if (c.done(5)) {
            a.untargetable = false;
            c.resume();
        }
        break;
    case 13:
        c.animation = 91;
        if (c.entering()) {
            c.snap = 125.0f;
            c.clear();
        }
        if (c.done(91))
            c.go(9);
        break;
    case 14:
        c.animation = 41;
        if (c.entering())
            c.clear();
        if (c.followPath())
            c.go(2);
        break;
    // Nothing in this case leaves the state; a change has to come from elsewhere.
    case 15: c.animation = 151; break;
    case 16:
        // Uses the entering flag to split one state into two animations. The flag stays set while
        // 172 plays and is cleared just if the hero is still in front and near, which lets 173
        // follow; otherwise state 17 plays 174.
        if (c.entering()) {
            c.animation = 172;
            if (c.done(172)) {
                if (c.heroInFront() && c.d < 180.0f)
                    c.clear();
                else
                    c.go(17);
            }
        } else {
            playThenResume(c, 173);
        }
        break;
    case 17:
        c.turnToHero();
        playThenResume(c, 174);
        break;
    case 18:
        if (c.entering()) {
            c.animation = 82;
            if (c.done(82)) {
                // A random result of exactly 0 skips the second half. Any other value clears the
                // entering flag, and 51 is played before the return to state 1.
                if (gameRand() == 0)
                    c.go(1);
                else
                    c.clear();
            }
        } else {
            c.turnToHero();
            playThen(c, 51, 1);
        }
        break;
    case 19: playThenResume(c, 171); break;
    case 129: playThenResume(c, 170); break;
    case 128:
        // Set with no matching reset in this case, so whatever ends the state must also make the
        // creature targetable again.
        a.untargetable = true;
        c.animation = 151;
        break;
    case 130:
        // The same split as state 16, but without a test of where the hero is: 174 follows 172 in
        // any case.
        if (c.entering()) {
            c.animation = 172;
            if (c.done(172))
                c.clear();
        } else {
            playThenResume(c, 174);
        }
        break;
    default: break;
    }
}

// Stays out of the way until its timer runs out, appears behind the hero, strikes once and goes
// back to waiting. State 11 finds the place and state 12 does the rest.
void behaviourFive(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    if (!a.initDone) {
        // Starts at the limit itself, so the first appearance doesn't wait the full five seconds;
        // later ones do, as the timer is set to 0 each time.
        a.sharedField = kShowUpMs;
        // At the height of its place in the level file, unless that is no number.
        if (std::isfinite(a.position[2]))
            a.anim.position[2] = a.position[2];
        a.initDone = true;
        a.noCollision = true;
    }
    switch (a.aiState) {
    case 1:
    case 2:
        c.animation = 1;
        // While the hero can't be attacked nothing below runs, so the timer stands still and keeps
        // its value.
        if (!c.attackable)
            break;
        if (c.entering()) {
            a.active = false;
            c.clear();
        } else {
            a.sharedField = showUpTimerAfter(a.sharedField, c.dt);
            if (a.sharedField > kShowUpMs) {
                a.sharedField = 0;
                c.go(11);
            }
        }
        break;
    case 5: c.walkToScriptTarget(5); break;
    case 7:
    case 8: recoverThen(c, 2, 1); break;
    case 11:
        c.animation = 1;
        if (c.entering()) {
            // Tried again at each update until a place is found; until then the entering flag
            // stays set and the state doesn't move on.
            if (c.placeBehindHero(kShowUpDistance, true))
                c.clear();
        } else {
            c.turnToHero();
            c.go(12);
        }
        break;
    case 12:
        c.turnToHero();
        if (c.entering()) {
            c.animation = 1;
            // Waits for animation 1 to play through before the strike, so the creature has turned
            // to the hero for a while by then. It can't be targeted from here until animation 4 is
            // over.
            if (c.done(1)) {
                a.untargetable = true;
                c.clear();
            }
        } else {
            c.animation = 4;
            if (c.done(4)) {
                a.untargetable = false;
                c.go(1);
            }
        }
        break;
    case 128:
        c.turnToHero();
        if (c.entering()) {
            // The result isn't looked at: unlike state 11, this strikes in the same update whether
            // or not the creature was moved.
            c.placeBehindHero(kShowUpDistance, false);
            a.untargetable = true;
            c.animation = 4;
            c.clear();
        } else {
            c.animation = 4;
            if (c.done(4)) {
                a.untargetable = false;
                c.go(1);
            }
        }
        break;
    default: break;
    }
}

// Behaviour 6 dies with the death animation its shared field chooses.
void dieStruck(BehaviourContext& c, std::int16_t choice)
{
    // The choice must be stored before `die` is called, since it is meant to be read for the death
    // animation.
    c.actor.sharedField = choice;
    c.die();
}

void behaviourSix(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.turnToHero();
        if (c.entering()) {
            c.animation = 1;
            // The first half waits for the alert range. The second plays 51 and then either goes
            // to state 2 or, while another creature engages or the hero can't be attacked, sets
            // `newState` and starts over with the first half.
            if (c.d < c.alertRange)
                c.clear();
        } else {
            c.animation = 51;
            if (c.done(51)) {
                if (c.otherEngaging || !c.attackable)
                    a.newState = true;
                else
                    c.go(2);
            }
        }
        break;
    case 2: {
        c.animation = 41;
        c.turnToHero();
        const bool open = c.canReachHero() && !a.stuck && c.d < c.alertRange;
        if (!open) {
            c.go(4);
            break;
        }
        if (c.otherEngaging || !c.attackable) {
            c.go(1);
            break;
        }
        // Face to face with `d` between 160 and 182 starts the grab. The nearer ranges accept
        // either condition and lead to states 14, 15 and 16; a `d` of exactly 100 fits none of
        // them, and the walk goes on.
        const bool faceToFace = c.faceToFace();
        if (faceToFace && c.d > 160.0f && c.d < 182.0f) {
            c.go(11);
        } else if (faceToFace || c.heroInFront()) {
            if (c.d > 100.0f && c.d < 120.0f)
                c.go(14);
            else if (c.d > 50.0f && c.d < 100.0f)
                c.go(15);
            else if (c.d <= 50.0f)
                c.go(16);
        }
        break;
    }
    case 3:
        c.animation = 41;
        if (c.entering()) {
            c.setRandomGoal();
            c.clear();
        } else if (c.d < c.alertRange && c.attackable) {
            c.go(4);
        } else if (c.followPath() || a.stuck) {
            a.newState = true;
        }
        break;
    case 4: {
        c.animation = 41;
        const bool ready = c.d < c.alertRange && c.canReachHero() && !c.otherEngaging && c.attackable;
        if (c.entering()) {
            // On entry being stuck also rules out state 2, because state 2 itself sends a stuck
            // creature back here.
            if (ready && !a.stuck) {
                c.go(2);
            } else {
                c.setGoal(c.heroPoint);
                c.clear();
            }
        } else if (ready) {
            c.go(2);
        } else if (a.stuck) {
            a.newState = true;
        } else if (c.followPath()) {
            c.go(ready ? 2 : 3);
        }
        break;
    }
    case 5: c.walkToScriptTarget(41); break;
    case 7:
    case 8:
        c.animation = 142;
        if (c.entering())
            c.clear();
        if (c.done(142))
            c.go(a.life < 2 ? 18 : 17);
        // Overrides the change just above. With 2 or more life left it goes on to state 17; at 1
        // it goes to 18, which leads to a last run in 19 and death there; at 0 or less it dies at
        // once.
        if (a.life <= 0)
            dieStruck(c, 0);
        break;
    case 9:
        if (gotUp(c, 92, 93)) {
            if (a.life < 1)
                dieStruck(c, 0);
            else
                c.go(21);
        }
        break;
    case 11:
        if (c.entering()) {
            if (c.faceToFace() && c.attackable) {
                c.animation = 91;
                c.clear();
                a.untargetable = true;
            } else {
                c.animation = 41;
                c.resume();
            }
        } else {
            c.animation = 91;
            if (c.done(91)) {
                // The snap comes with the last update of animation 91, not on entry as in the
                // other grabs, just before the holding state 9 takes over.
                c.snap = 67.0f;
                c.go(9);
            }
        }
        break;
    case 12:
        c.animation = 41;
        if (c.entering())
            c.clear();
        if (c.followPath())
            c.go(21);
        break;
    case 13: c.animation = 151; break;
    case 14:
        c.animation = 183;
        if (c.done(183)) {
            // Off to a place 200 ahead, or the path node nearest to it.
            const float heading = a.anim.heading;
            // Follows the facing (-sin, cos): at heading 0 the goal lies 200 further along y. If a
            // path node is found, the goal moves onto it; with none, the index is negative and the
            // plain point stays.
            std::array<float, 3> goal{a.anim.position[0] - 200.0f * std::sin(heading),
                                      a.anim.position[1] + 200.0f * std::cos(heading), a.anim.position[2]};
            if (const std::int32_t node = nearestPathNode(c.pathNodes, goal); node >= 0) {
                const PathNode& nearest = c.pathNodes[static_cast<std::size_t>(node)];
                goal = {nearest.x, nearest.y, nearest.z};
            }
            // Has to come before the change of state, since state 12 follows the path without
            // setting a goal.
            c.setGoal(goal);
            c.go(12);
        }
        break;
    case 15:
        c.turnToHero();
        playThenResume(c, 82);
        break;
    case 16: playThenResume(c, 178); break;
    case 17: playThenResume(c, 171); break;
    case 18: playThen(c, 5, 19); break;
    case 19:
        c.animation = 172;
        if (c.entering()) {
            c.setRandomGoal();
            c.clear();
        }
        // It dies on reaching the random goal, whatever life it still has.
        if (c.followPath())
            dieStruck(c, kDeathWhileStriking);
        break;
    case 21: playThen(c, 181, 2); break;
    case 129: playThen(c, 176, 2); break;
    case 131: playThen(c, 177, 2); break;
    case 128:
        // Plays 61 with the entering flag still set, then clears it so that 62 can follow.
        if (c.entering()) {
            c.animation = 61;
            if (c.done(61))
                c.clear();
        } else {
            playThen(c, 62, 2);
        }
        break;
    default: break;
    }
}

void behaviourEight(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.alertRange > c.d)
            c.go(2);
        break;
    case 2:
        c.animation = 6;
        c.turnToHero();
        if (c.canReachHero() && c.d < c.alertRange) {
            // A hero who isn't in front is left to the turn above. Otherwise a `d` of 45 to 65
            // leads to state 11 and a smaller one to 12; exactly 45 fits neither.
            if (!c.heroInFront())
                break; // stays
            if (c.d > 45.0f && c.d < 65.0f)
                c.go(11);
            else if (c.d < 45.0f)
                c.go(12);
        } else {
            c.go(4);
        }
        break;
    case 3: c.wander(2); break;
    case 4: c.approach(6); break;
    case 5: c.walkToScriptTarget(6); break;
    case 7:
    case 8: recoverThen(c, 4, 2); break;
    case 11:
        c.animation = 3;
        // After the move it doesn't go back to the fight directly: state 12 first runs to a random
        // goal, which gives the hero some distance.
        if (c.done(3)) {
            a.untargetable = false;
            c.go(12);
        }
        break;
    case 12:
        c.animation = 6;
        if (c.entering()) {
            c.setRandomGoal();
            c.clear();
        }
        if (c.followPath())
            c.go(2);
        break;
    default: break;
    }
}

void behaviourNine(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.alertRange > c.d)
            c.go(2);
        break;
    case 2:
        c.animation = 4;
        c.turnToHero();
        // State 12 is tested before 11, so a hero face to face gets it below 120 and the grab from
        // 120 to 140.
        if (!c.canReachHero() || a.stuck || c.d >= c.alertRange)
            c.go(4);
        else if (c.faceToFace() && c.d < 120.0f)
            c.go(12);
        else if (c.heroInFront() && c.d < 140.0f)
            c.go(11);
        break;
    case 3: c.wander(4); break;
    case 4: c.approach(4); break;
    case 5: c.walkToScriptTarget(4); break;
    case 9:
        // Held as in `gotUp`, but `untargetable` isn't cleared here: animation 10 leads to state
        // 13, which clears it and plays 7 before the walk.
        if (a.newState) {
            c.animation = 9;
            break;
        }
        playThen(c, 10, 13);
        break;
    case 11:
        if (c.entering()) {
            // State 2 asks merely for a hero in front; the grab also needs him face to face and
            // attackable, or the creature goes back to walking.
            if (c.faceToFace() && c.attackable) {
                c.clear();
                c.snap = 60.0f;
                c.animation = 8;
            } else {
                c.animation = 4;
                c.go(2);
            }
        } else {
            playThen(c, 8, 9);
        }
        break;
    case 12: playThen(c, 5, 2); break;
    case 128: playThen(c, 7, 2); break;
    case 13:
        a.untargetable = false;
        playThen(c, 7, 2);
        break;
    case 14:
        c.animation = 4;
        if (c.entering())
            c.clear();
        if (c.followPath())
            c.go(2);
        break;
    case 15:
        c.animation = 14;
        if (c.done(14)) {
            // Brings the creature back with a single point of life. The chain runs from state 17
            // through 15 to 16, where it can be targeted again, and then to the walk.
            a.life = 1;
            c.go(16);
        }
        break;
    case 16:
        a.untargetable = false;
        playThen(c, 15, 2);
        break;
    case 17:
        a.untargetable = true;
        playThen(c, 13, 15);
        break;
    default: break;
    }
}

void behaviourTen(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    if (!a.initDone) {
        a.initDone = true;
        // Drawn once per creature and kept, so each one walks with either 2 or 27 for good. Other
        // behaviours use `walkToggle` with other values.
        a.walkToggle = (gameRand() & 1) != 0 ? kSecondWalkOffset : 0;
    }
    const std::int32_t walk = a.walkToggle + 2;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.alertRange > c.d)
            c.go(2);
        break;
    case 2: {
        c.animation = walk;
        c.turnToHero();
        const float angle = angleToHero(c);
        // A hero more than a quarter turn aside is dealt with first: the creature stops to turn,
        // in state 29 for a positive angle and 28 for a negative one. Both run the same code,
        // which takes the direction from the angle itself.
        if (std::fabs(angle) > kPi / 2.0f) {
            c.go(angle > 0.0f ? 29 : 28);
        } else if (c.canReachHero()) {
            if (c.attackable && c.heroInFront()) {
                // Below 70 leads to state 30, and from 70 up to 100 to the grab in state 11.
                if (c.d < 70.0f)
                    c.go(30);
                else if (c.d < 100.0f)
                    c.go(11);
            }
        } else {
            c.go(4);
        }
        break;
    }
    case 3: c.wander(walk); break;
    case 4: c.approach(walk); break;
    case 5: c.walkToScriptTarget(walk); break;
    case 11:
        c.turnToHero();
        if (c.entering()) {
            if (c.attackable) {
                c.animation = 6;
                c.clear();
            } else {
                c.animation = walk;
                c.go(2);
            }
        } else {
            c.animation = 6;
            if (c.done(6)) {
                // Set as the grab closes and kept through states 12 and 13; state 14 takes it off
                // once the release has played.
                a.untargetable = true;
                c.go(12);
            }
        }
        break;
    case 12:
        c.animation = 4;
        if (c.entering()) {
            c.snap = 13.0f;
            c.clear();
        }
        if (c.done(4))
            c.go(13);
        break;
    case 13:
        // The holding state: 7 is played while `newState` stays set. Once it is cleared from
        // outside, 8 starts in this same update and state 14 plays it to the end.
        if (a.newState) {
            c.animation = 7;
        } else {
            c.animation = 8;
            c.go(14);
        }
        break;
    case 14:
        c.animation = 8;
        if (c.done(8)) {
            a.untargetable = false;
            if (a.life >= 1)
                c.go(2);
            else
                c.die();
        }
        break;
    case 20:
    case 21: {
        if (c.entering()) {
            c.clear();
            // Drawn on entry and stored, because the number must stay the same until it has played
            // through: 17 or 18 for state 20, 19 or 20 for state 21.
            a.sideChoice = static_cast<std::int16_t>(gameRand() & 1);
        }
        playThen(c, (a.aiState == 20 ? 17 : 19) + a.sideChoice, 2);
        break;
    }
    case 22:
    case 23:
    case 24:
    case 25: {
        constexpr std::int32_t kNumbers[] = {11, 25, 12, 26};
        // The table is indexed by state, so state 23 plays 25. A case label added above needs an
        // entry in the same place, or the index runs past the end.
        const std::int32_t number = kNumbers[a.aiState - 22];
        c.animation = number;
        if (c.entering())
            c.clear();
        if (c.done(number)) {
            if (a.life >= 1)
                c.go(2);
            else
                c.die();
        }
        break;
    }
    case 28:
    case 29: {
        c.animation = 30;
        const float angle = angleToHero(c);
        // The most it may turn in this step: about 0.05 radians for a `dt` of 33. A negative `dt`
        // counts as 0, so the limits given to `clamp` stay in order.
        const float most = std::max(c.dt, 0.0f) * kTurnInPlacePerMs;
        c.turn = std::isfinite(angle) && std::isfinite(most) ? std::clamp(angle, -most, most) : 0.0f;
        // Measured before this step's turn is applied, so it leaves at the update after it has
        // come within the limit. An angle that is no number fails the test and keeps the state.
        if (std::fabs(angle) <= kFacesAgain)
            c.go(2);
        break;
    }
    case 30:
        c.turnToHero();
        playThen(c, 10, 2);
        break;
    default: break;
    }
}

void behaviourEleven(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    // Two walks taking turns, each played through once.
    const auto walk = [&a, &c] {
        // Once the current walk has played through, the toggle flips between 0 and 1, so the
        // result alternates between 2 and 3. The new number is returned in the same update, which
        // leaves no gap between them.
        if (c.done(a.walkToggle + 2))
            a.walkToggle = a.walkToggle == 0 ? 1 : 0;
        return a.walkToggle + 2;
    };
    switch (a.aiState) {
    case 1:
        a.untargetable = false;
        c.animation = 1;
        if (c.done(1) && c.d < c.alertRange)
            c.go(c.d < 200.0f ? 11 : 2);
        break;
    case 2:
    case 3:
    case 4:
        // Wandering and approaching are the same as walking here: it turns to the hero and walks
        // on, with no path and no test whether he can be reached.
        c.animation = walk();
        c.turnToHero();
        if (c.heroInFront() && c.d < 200.0f)
            c.go(11);
        break;
    case 5: c.walkToScriptTarget(walk()); break;
    case 7:
        c.animation = 7;
        if (c.done(7)) {
            if (a.life > 0)
                c.go(c.d < 200.0f ? 11 : 2);
            else
                c.die();
        }
        break;
    case 11:
        // Cleared again on entry to the strike, since states 13 and 14 set the flag and can lead
        // straight here.
        a.untargetable = false;
        c.turnToHero();
        playThen(c, 4, 1);
        break;
    case 13:
    case 14: {
        a.untargetable = true;
        const std::int32_t number = a.aiState == 13 ? 11 : 10;
        c.animation = number;
        if (c.done(number))
            c.go(c.d < 200.0f ? 11 : 2);
        break;
    }
    default: break;
    }
}

void behaviourTwelve(BehaviourContext& c)
{
    LevelActor& a = c.actor;
    switch (a.aiState) {
    case 1:
        c.animation = 1;
        if (c.alertRange > c.d)
            c.go(2);
        break;
    case 2:
        c.animation = 1;
        c.turnToHero();
        // Decides at once and stays a single update: from 100 on it walks in state 4, which
        // returns here when `d` falls below 100, and nearer than that it strikes.
        c.go(c.d >= 100.0f ? 4 : 11);
        break;
    case 3: c.wander(2); break;
    case 5: c.walkToScriptTarget(2); break;
    case 4:
        c.animation = 2;
        c.turnToHero();
        if (c.d < 100.0f)
            c.go(2);
        break;
    case 7:
    case 8: recoverThen(c, 4, 2); break;
    case 11:
        c.turnToHero();
        playThen(c, 3, 2);
        break;
    case 12:
        // Set at each update while 8 plays and cleared at the one where it is done, so the walk
        // starts targetable. State 13 does the same with 6.
        a.untargetable = true;
        c.turnToHero();
        c.animation = 8;
        if (c.done(8)) {
            a.untargetable = false;
            c.go(2);
        }
        break;
    case 13:
        a.untargetable = true;
        c.animation = 6;
        if (c.done(6)) {
            a.untargetable = false;
            c.go(14);
        }
        break;
    case 14: playThen(c, 7, 2); break;
    default: break;
    }
}

} // namespace

// Runs one update of the creature's machine. The three outputs are reset first, so a state that
// sets no animation, or a behaviour number not listed, leaves animation 1 with no turn and no
// snap; a state that needs one of them for longer must set it each time.
void runBehaviourStep(BehaviourContext& c)
{
    c.animation = 1;
    c.turn = 0.0f;
    c.snap = 0.0f;
    switch (c.behaviour) {
    case 1: behaviourOneOrSeven(c, 20, 20); break;
    case 2: behaviourTwo(c); break;
    case 3: behaviourThree(c); break;
    case 4: behaviourFour(c); break;
    case 5: behaviourFive(c); break;
    case 6: behaviourSix(c); break;
    case 7: behaviourOneOrSeven(c, 2, 3); break;
    case 8: behaviourEight(c); break;
    case 9: behaviourNine(c); break;
    case 10: behaviourTen(c); break;
    case 11: behaviourEleven(c); break;
    case 12: behaviourTwelve(c); break;
    default: break;
    }
    // What follows sees the state as the machine left it, so a change to state 2 made in this very
    // step is also turned into wandering when the hero can't be attacked.
    LevelActor& a = c.actor;
    // While the hero is dead or held, nobody engages him.
    if (!c.attackable && a.aiState == 2)
        c.go(3);
    if (c.behaviour == 5) {
        // Read after the changes above, so the emitters follow the new state: on during a blow, in
        // state 128, and in state 12 once its entering part is over.
        const std::int32_t s = a.aiState;
        a.secondEmitters = s == 7 || s == 8 || s == 128 || (s == 12 && !a.newState);
    }
}

} // namespace duskward
