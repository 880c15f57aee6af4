#pragma once
// The twelve behaviours of the creatures of kinds 1-15 (world/creatures.h has the kind-to-
// behaviour table). A behaviour is a state machine over the creature's `aiState`: each update its
// step picks the animation number to play, a turn and sometimes a distance at which the creature
// snaps to the hero (to grab him), and changes the state on distances, facing tests, line of
// sight and the completion of animations. `runActorBehaviour` hosts the steps: it plays the
// appearing, leaving and dying animations, runs the step, moves the creature by its animation
// and gathers the frame's hits, grabs and sounds.
//
// An animation is done when the number the step asked for at the last update (`lastAnimation`)
// played through a cycle then (`animationDone`): looping ones when they wrap, the others when they
// end, and an animation the model lacks whenever what was played in its place did. A state that
// reads `newState` runs its entry branch while it is set and usually clears it; whoever changes
// the state sets it.
//
// The creatures walk the level's path nodes (world/path_finding.h): a goal gets a route from the
// node nearest to the creature to the node nearest to the goal, and the creature turns toward the
// route's nodes one after the other, cutting a corner whenever the way to the next node is free.
// Its walk carries it forward.
#include "world/creatures.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

struct CollisionGrid;
struct LevelActor;
struct Model;
struct PathNode;
struct PathSearch;

// One update of a creature of kinds 1-15 in mode 1, 4 or 5: appearing, leaving and dying, its
// behaviour's step, the snap to the hero, the move by the animation (through walls while
// `noCollision` is set), stillness and `stuck`, the hero kept at arm's length and the frame's
// animation events (`hitLanded` tells whether the last hit reached the hero). Sounds are appended
// to `sounds`. Returns the damage of the hits that reached an attackable hero.
std::int32_t runActorBehaviour(LevelActor& actor, const Model& model, const ActorAiInputs& inputs,
                               std::vector<std::int32_t>& sounds);

// The inputs, derived values and outputs of one behaviour step, and the tests and handlers the
// behaviours share.
struct BehaviourContext {
    BehaviourContext(LevelActor& actor, const ActorAiInputs& inputs, PathSearch& search);

    LevelActor& actor;
    // Inputs.
    std::array<float, 3> heroPoint{};
    float heroHeading = 0.0f;
    bool attackable = false;
    bool otherEngaging = false;
    std::span<const PathNode> pathNodes;
    const CollisionGrid* grid = nullptr;
    float dt = 0.0f;
    PathSearch& search;
    // Derived.
    std::int32_t behaviour = 0;
    float d = 0.0f;          // 3D distance from the creature to the hero point
    float alertRange = 0.0f; // R: the creature's own range when set, else its behaviour's
    float turnRate = 0.0f;   // 4096ths of the remaining angle per tick
    // Outputs.
    std::int32_t animation = 1; // an animation number
    float turn = 0.0f;          // radians
    float snap = 0.0f;          // put the creature this far from the hero; 0: stay

    // Route planning and following (world/path_finding.cpp).
    // A new goal: the route from the node nearest to the creature to the node nearest to the
    // point; none (the goal straight ahead) without nodes or when both are the same node.
    void setGoal(const std::array<float, 3>& point);
    // A goal at a node picked with `gameRand`; without nodes, the hero point.
    void setRandomGoal();
    // Follows the route; true (and the route emptied) when there is nothing more to follow.
    bool followPath();
    // Turns toward the route's node being walked to, moving on to the next when near enough and
    // the way to it is free; true when the creature has come to the last node.
    bool followPathStep();
    // Whether a body 20 wide, 60 above the feet, could go straight from one place to the other
    // without meeting a wall; true without a grid.
    bool isPathClear(const std::array<float, 3>& from, const std::array<float, 3>& to) const;

    // Shared tests.
    bool canReachHero() const;
    bool heroInFront() const;
    // The hero faces the creature (within 3500/4096) and it faces him (within 4031/4096).
    bool faceToFace() const;
    // The turn toward a point at this behaviour's rate.
    float turnToward(const std::array<float, 3>& point) const;

    // Shared handlers.
    void wander(std::int32_t walk);
    void approach(std::int32_t walk);
    void walkToScriptTarget(std::int32_t walk);
    // Back to waiting (1) when another creature engages or the hero cannot be attacked, else to
    // engaging (2).
    void resume();
    void chooseAttack();
    // Puts the creature `distance` behind the hero, facing as he does; with `testLine`, only when
    // nothing stands between him and that place. True when it was put there.
    bool placeBehindHero(float distance, bool testLine);
    void startFall();
    // True when the fall landed.
    bool fallStep();

    // Notation of the behaviours.
    bool done(std::int32_t number) const;
    bool entering() const;
    void clear();
    void go(std::int32_t state);
    void turnToHero();
    // Dying (mode 5) when active.
    void die();
};

// One behaviour step: the state machine of the creature's behaviour, the rule that sends an
// engaging creature wandering while the hero cannot be attacked, and behaviour 5's second set of
// emitters.
void runBehaviourStep(BehaviourContext& context);

// Behaviour 5's show-up timer after `elapsedMs` more of attackable time: the elapsed time cut to
// whole milliseconds (nothing for NaN or less than 0), added in 32 bits and kept at most 30000.
std::int16_t showUpTimerAfter(std::int16_t timer, float elapsedMs);

} // namespace duskward
