// The creature behaviours over many updates: a creature behind a wall walks the path nodes round
// it and engages once it sees the hero; creatures wander between random nodes while the hero is
// dead or held; behaviour 9 cannot be killed; behaviour 10 turns in place; behaviour 5 shows up
// behind the hero; a script sends a creature to a node; creatures with few animations; and a level
// of such creatures with hostile places and node graphs run by the world frame for 200 frames.
#include "behaviour_fixture.h"
#include "creature_fixture.h"
#include "world_frame_fixture.h"

#include "common/game_random.h"
#include "data/animation_state.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

namespace duskward::worldtest {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Holds what one creature's updates share. The tests set `nodes`, `inputs` and a model, then call
// update() once a frame; `inputs` keeps its values between updates, so a field that a test changes
// stays changed until it is set again.
class BehaviourScenario : public ::testing::Test {
protected:
    BehaviourScenario()
    {
        // A fixed seed, so that random choices come out the same on each run.
        seedGameRand(11);
        inputs.pathSearch = &search;
    }

    std::int32_t update(LevelActor& actor, const Model& model)
    {
        sounds.clear();
        // Set again before each step, so a test may fill or replace `nodes` after the fixture is
        // built.
        inputs.pathNodes = nodes;
        return runActorBehaviour(actor, model, inputs, sounds);
    }

    ActorAiInputs inputs = heroAtOrigin();
    std::vector<PathNode> nodes;
    PathSearch search;
    std::vector<std::int32_t> sounds;
};

// Creature and hero stand 600 apart with the wall halfway, so at first it cannot get straight to
// him. Its route must begin at node 0, 50 from the creature, and end at node 3, where the hero
// stands: 0, 1, 2, 3.
TEST_F(BehaviourScenario, BehaviourTwoBehindAWallWalksTheNodesRoundItAndEngagesOnceItSeesTheHero)
{
    // A wall across y = 300 from x = -400 to 400 between the creature at (0, 600) and the hero; the
    // nodes lead round its east end.
    const CollisionGrid grid = wallGrid({{300.0f, -400.0f, 400.0f}});
    inputs.grid = &grid;
    nodes = pathGraph({{0, 650, 0}, {650, 650, 0}, {650, 0, 0}, {0, 0, 0}}, chainLinks(0, 3));
    const Model model = behaviourModel({1}, {2});
    LevelActor actor = creatureAt(2, {0.0f, 600.0f, 0.0f}, kPi);

    bool walkedTheNodes = false;
    std::int32_t previous = actor.aiState;
    // `previous` is the state before the update, so the loop ends at the step from 4 to 2. A state
    // 2 that comes straight from 1 does not end it, since the creature has not walked round the
    // wall by then.
    for (int frame = 0; frame < 600 && !(previous == 4 && actor.aiState == 2); ++frame) {
        previous = actor.aiState;
        update(actor, model);
        if (actor.aiState == 4 && actor.path.size() >= 2) {
            walkedTheNodes = true;
            EXPECT_EQ(actor.path.front(), 0);
            EXPECT_EQ(actor.path.back(), 3);
        }
        ASSERT_TRUE(actor.aiState == 1 || actor.aiState == 2 || actor.aiState == 4) << actor.aiState;
    }
    EXPECT_TRUE(walkedTheNodes);
    ASSERT_EQ(actor.aiState, 2) << "it engages";
    EXPECT_GT(actor.anim.position[0], 400.0f) << "round the wall's end";
    PathSearch own;
    EXPECT_TRUE(BehaviourContext(actor, inputs, own).canReachHero());

    // Then it makes for the hero and stays engaged.
    for (int frame = 0; frame < 200; ++frame)
        update(actor, model);
    EXPECT_LT(std::hypot(actor.anim.position[0], actor.anim.position[1]), 200.0f);
}

// In state 2 with the hero not attackable, these kinds must go to state 3 at the first update and
// still be there at the last. Behaviour 4 is not among them, since it goes back to state 1 in that
// case. The lattice has nodes at -600, -200, 200 and 600 in x and y.
TEST_F(BehaviourScenario, WhileTheHeroIsDeadOrHeldEngagingCreaturesWanderBetweenRandomNodes)
{
    nodes = latticeGraph(4, 400.0f, {-600.0f, -600.0f, 0.0f});
    const Model model = behaviourModel({1, 4, 6}, {2, 20, 41});
    for (const std::int32_t kind : {1, 2, 3, 8, 9, 10}) {
        LevelActor actor = creatureAt(kind, {100.0f, 300.0f, 0.0f}, kPi);
        actor.aiState = 2;
        actor.newState = false;
        actor.initDone = true;
        inputs.heroAttackable = false;
        std::set<std::pair<float, float>> goals;
        for (int frame = 0; frame < 900; ++frame) {
            update(actor, model);
            if (frame == 0)
                EXPECT_EQ(actor.aiState, 3) << kind;
            // While newState is set the entry step has not yet picked the new goal, so the old one
            // is still in place and is not counted.
            if (actor.aiState == 3 && !actor.newState)
                goals.insert({actor.goal[0], actor.goal[1]});
        }
        EXPECT_EQ(actor.aiState, 3) << kind;
        EXPECT_GE(goals.size(), 2u) << kind << ": it moves on to new goals";
        for (const auto& [x, y] : goals) {
            const bool atNode = std::any_of(nodes.begin(), nodes.end(),
                                            [&](const PathNode& n) { return n.x == x && n.y == y; });
            EXPECT_TRUE(atNode) << kind << ": goal " << x << "," << y;
        }
    }
}

// The life of -60 is the kind's 40 less the hit of 100. The creature goes down in state 17 instead
// of dying, then passes through 15 and 16 as the animations 13, 14 and 15 play through in turn.
// Life becomes 1 when state 15 ends, while mode stays 1 all the way.
TEST_F(BehaviourScenario, BehaviourNineIsNeverKilledAndGetsUpWithOneLife)
{
    NpcCaracEntry entry;
    entry.name = "Revenant";
    entry.values[kKindStartingLife] = 40;
    const Model model = behaviourModel({1, 4, 13, 14, 15});
    LevelActor actor = creatureAt(9, {0.0f, 500.0f, 0.0f}, kPi);
    actor.aiState = 2;
    actor.newState = false;
    ASSERT_TRUE(takeHit(actor, 100, &entry, 500.0f, 0));
    EXPECT_EQ(actor.aiState, 17);
    EXPECT_EQ(actor.life, -60);
    std::vector<std::int32_t> states;
    for (int frame = 0; frame < 20 && actor.aiState != 2; ++frame) {
        update(actor, model);
        // Only changes are recorded, so a state that lasts several updates shows up once.
        if (states.empty() || states.back() != actor.aiState)
            states.push_back(actor.aiState);
        ASSERT_EQ(actor.mode, 1);
        if (actor.aiState == 17)
            EXPECT_TRUE(actor.untargetable) << "down: no target";
    }
    EXPECT_EQ(states, (std::vector<std::int32_t>{17, 15, 16, 2}));
    EXPECT_EQ(actor.life, 1);
    EXPECT_FALSE(actor.untargetable);
}

TEST_F(BehaviourScenario, BehaviourTenTurnsInPlaceSlowlyAndEngagesAgainFacingTheHero)
{
    // The walk is not in the model, so number 1, which does not move the creature, plays in its
    // place.
    const Model model = behaviourModel({1, 30});
    for (const float start : {0.2f, -0.2f, 1.0f}) {
        // Facing away from the hero, `start` off the straight way from him.
        LevelActor actor = creatureAt(10, {0.0f, 500.0f, 0.0f}, start);
        actor.aiState = 2;
        actor.newState = false;
        actor.initDone = true;
        inputs.elapsedMs = 20.0f;
        update(actor, model);
        ASSERT_TRUE(actor.aiState == 28 || actor.aiState == 29) << start;
        EXPECT_EQ(actor.aiState, start > 0.0f ? 29 : 28);
        const float away = std::fabs(std::remainder(kPi - actor.anim.heading, 2.0f * kPi));
        int updates = 0;
        while (actor.aiState != 2 && updates < 5000) {
            const float before = actor.anim.heading;
            update(actor, model);
            ++updates;
            // remainder folds the change into -pi .. pi, so a heading that wraps round does not
            // look like a turn of nearly 2 pi.
            EXPECT_LE(std::fabs(std::remainder(actor.anim.heading - before, 2.0f * kPi)), 20.0f * 0.00151864f + 1e-6f);
            EXPECT_EQ(actor.anim.position[1], 500.0f) << "in place";
        }
        ASSERT_EQ(actor.aiState, 2) << start;
        const float off = std::remainder(kPi - actor.anim.heading, 2.0f * kPi);
        EXPECT_LE(std::fabs(off), 0.1f + 20.0f * 0.00151864f);
        // The angle it was away, at most 0.0304 a step, less the last 0.1.
        EXPECT_GE(updates, static_cast<int>((away - 0.1f) / (20.0f * 0.00151864f)));
    }
}

// The timer starts full, so the first show comes within 300 ms, and later ones follow after 5000
// ms plus the few updates the creature stays. With the hero held from frame 100 to 129 the clock
// goes on but the timer does not, so the gap across 10000 ms is 3000 longer: 8000 to 8900.
TEST_F(BehaviourScenario, BehaviourFiveShowsUpBehindTheHeroEvery5000MsOfAttackableTime)
{
    const Model model = behaviourModel({1, 2, 4});
    LevelActor actor = creatureAt(5, {900.0f, 900.0f, 0.0f});
    actor.position[2] = 15.0f; // the height of its place in the level file
    inputs.heroHeading = kPi / 2.0f; // facing -x: behind him is +x
    inputs.elapsedMs = 100.0f;
    std::vector<float> shows; // times of the updates that put it behind the hero
    float now = 0.0f;
    for (int frame = 0; frame < 250; ++frame) {
        // 3000 ms of the 25 s the hero is held: the timer waits.
        inputs.heroAttackable = !(frame >= 100 && frame < 130);
        const bool wasShown = actor.active;
        update(actor, model);
        now += inputs.elapsedMs;
        if (!wasShown && actor.active) {
            shows.push_back(now);
            EXPECT_NEAR(actor.anim.position[0], 200.0f, 1e-3f);
            EXPECT_NEAR(actor.anim.position[1], 0.0f, 1e-3f);
            EXPECT_EQ(actor.anim.position[2], 15.0f);
            EXPECT_EQ(actor.anim.heading, inputs.heroHeading);
        }
    }
    ASSERT_GE(shows.size(), 3u);
    EXPECT_LE(shows[0], 300.0f) << "its timer starts at 5000";
    // Shown, it stays a few updates (its animations end in two each), then hides and counts
    // 5000 ms again; the 3000 ms of the held hero do not count.
    for (std::size_t i = 1; i < shows.size(); ++i) {
        const float gap = shows[i] - shows[i - 1];
        const bool held = shows[i - 1] < 10000.0f && shows[i] > 10000.0f;
        EXPECT_GE(gap, held ? 8000.0f : 5000.0f) << i;
        EXPECT_LE(gap, held ? 8900.0f : 5900.0f) << i;
    }
    EXPECT_TRUE(actor.noCollision);

    // An update far longer than the timer's limit counts no more than 30000 ms.
    actor.aiState = 1;
    actor.newState = false;
    actor.sharedField = 0;
    inputs.heroAttackable = true;
    // One update of 1e9 ms takes the timer from 0 past 5000, so the creature goes to state 11 and
    // the timer is back at 0.
    inputs.elapsedMs = 1e9f;
    update(actor, model);
    EXPECT_EQ(actor.aiState, 11);
    EXPECT_EQ(actor.sharedField, 0);
}

// The creature stands 100 from node 0 and is told to go to node 2, so the route is 0, 1, 2. While
// it walks it stays in state 5 and cannot be targeted. On arrival the target is back at -1,
// `arrived` is set, and mode 0 with `active` false switches it off.
TEST_F(BehaviourScenario, AScriptSendsACreatureAlongTheNodesToItsTargetWhereItIsSwitchedOff)
{
    nodes = pathGraph({{0, 1000, 0}, {1000, 1000, 0}, {1000, 2000, 0}}, chainLinks(0, 2));
    const Model model = behaviourModel({1}, {20});
    LevelActor actor = creatureAt(1, {0.0f, 900.0f, 0.0f}, -kPi / 2.0f);
    actor.aiState = 5;
    actor.scriptTarget = 2;
    update(actor, model);
    EXPECT_EQ(actor.path, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_TRUE(actor.untargetable);
    EXPECT_EQ(actor.aiState, 5);
    int frames = 1;
    while (actor.aiState == 5 && frames < 1000) {
        update(actor, model);
        ++frames;
    }
    EXPECT_EQ(actor.aiState, 0);
    EXPECT_TRUE(actor.arrived);
    EXPECT_EQ(actor.scriptTarget, -1);
    EXPECT_FALSE(actor.untargetable);
    EXPECT_EQ(actor.mode, 0);
    EXPECT_FALSE(actor.active);
    EXPECT_LT(std::hypot(actor.anim.position[0] - 1000.0f, actor.anim.position[1] - 2000.0f), 150.0f);

    // A target outside the nodes, or the node it stands at: it arrives at once.
    for (const std::int32_t target : {3, -1, 1 << 30, 2}) {
        // None of these leaves a route to walk: 3 is one past the last node, -1 and 1 << 30 name
        // no node, and node 2 is only 10 away, so one update ends in state 0 with an empty path.
        LevelActor there = creatureAt(1, {1000.0f, 1990.0f, 0.0f});
        there.aiState = 5;
        there.scriptTarget = target;
        update(there, model);
        EXPECT_EQ(there.aiState, 0) << target;
        EXPECT_TRUE(there.arrived) << target;
        EXPECT_TRUE(there.path.empty()) << target;
    }
}

// The index is the place in the model's list: number 1 stands second in {7, 1}, so 1; {7, 9} has
// no number 1, so the first is used, 0; an empty model gives -1. The creatures are also hit now
// and then, which takes them through more states than waiting and walking.
TEST_F(BehaviourScenario, ACreatureWithFewAnimationsPlaysNumberOneThenTheFirstThenNone)
{
    struct Case {
        const char* name;
        Model model;
        std::int32_t index;
    };
    const Case cases[] = {
        {"number 1 in place of the rest", behaviourModel({7, 1}), 1},
        {"the first in place of number 1", behaviourModel({7, 9}), 0},
        {"none", Model{}, -1},
    };
    for (const Case& c : cases) {
        for (const std::int32_t kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13}) {
            LevelActor actor = creatureAt(kind, {0.0f, 300.0f, 0.0f}, kPi);
            actor.life = 5;
            for (int frame = 0; frame < 40 && (actor.mode == 1 || actor.mode == 4 || actor.mode == 5); ++frame) {
                update(actor, c.model);
                // Frames 8, 17, 26 and 35: three hits of 2 that land take a life of 5 to -1.
                if (frame % 9 == 8)
                    takeHit(actor, 2, nullptr, 100.0f, 1);
                // A creature may ask for number 7 or 9, which the models can hold, so those
                // updates are left out of the check.
                if (actor.mode == 1 && actor.anim.animation != c.index && actor.lastAnimation != 7 &&
                    actor.lastAnimation != 9)
                    ADD_FAILURE() << c.name << " kind " << kind << " plays " << actor.anim.animation;
            }
        }
    }
}

// Each pair is a kind and the number of its appearing animation. The creature is no target for two
// updates, and at the third nearestTarget gives its index 0 instead of -1. The hero faces -y, and
// it stands 500 ahead of him.
TEST_F(BehaviourScenario, BehavioursTwoFourAndEightAreNoTargetsWhileTheyAppear)
{
    AnimationState hero;
    hero.heading = kPi; // facing -y
    inputs.heroHeading = kPi;
    for (const auto& [kind, appearing] : {std::pair{2, 12}, std::pair{4, 2}, std::pair{8, 7}}) {
        const Model model = behaviourModel({1, appearing});
        std::vector<LevelActor> actors = {creatureAt(kind, {0.0f, -500.0f, 0.0f})};
        actors[0].life = 10;
        actors[0].range = 10.0f;
        update(actors[0], model);
        EXPECT_EQ(nearestTarget(actors, hero, nullptr), -1) << kind;
        update(actors[0], model);
        EXPECT_EQ(nearestTarget(actors, hero, nullptr), -1) << kind;
        update(actors[0], model);
        EXPECT_EQ(nearestTarget(actors, hero, nullptr), 0) << kind << ": appeared";
    }
}

// A level of creatures of every behaviour at places nobody would make, over path nodes at NaN,
// infinity and huge places, linked to themselves and to nodes that are not there, run by the
// world frame.
class HostileBehaviours : public WorldFrame {};

// The aim is that 200 frames run to the end on broken input: the checks after the loop look at
// modes and route lengths, not at where the creatures go.
TEST_F(HostileBehaviours, ALevelOfBehaviourCreaturesRuns200FramesWithoutHarm)
{
    constexpr float kHuge = std::numeric_limits<float>::max();
    std::vector<kit::FilePathNode> fileNodes;
    for (int i = 0; i < 40; ++i) {
        kit::FilePathNode node;
        node.position = {static_cast<float>(i % 7) * 300.0f - 900.0f, static_cast<float>(i / 7) * 300.0f, 0.0f};
        // Each node links to itself, to the next one (39 wraps to 0), to the one at seven times
        // its index, and to 200 and 255, which name none of the 40 nodes.
        node.neighbours = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>((i + 1) % 40),
                           static_cast<std::uint8_t>((i * 7) % 40), 200, 255};
        fileNodes.push_back(node);
    }
    fileNodes[3].position = {kNaN, 0.0f, 0.0f};
    fileNodes[4].position = {std::numeric_limits<float>::infinity(), 0.0f, -kHuge};
    fileNodes[5].position = {kHuge, -kHuge, kHuge};
    writer.addPathNodes(fileNodes);
    std::vector<kit::FileActor> actors;
    const kit::Point3 places[] = {{0, 400, 0}, {kNaN, 300, 0}, {1e30f, -1e30f, 1e30f}, {-kHuge, kHuge, 0},
                                  {0, 100, 0}, {0, 100.004f, 0}, {kNaN, kNaN, kNaN}, {300, -200, 900}};
    for (std::int16_t kind = 1; kind <= 15; ++kind) {
        // p takes 0, 3 and 6, so there are three creatures of each of 15 kinds, 45 in all. Adding
        // the kind to p shifts the places from kind to kind, so that all eight are used.
        for (std::size_t p = 0; p < std::size(places); p += 3) {
            kit::FileActor actor;
            actor.kind = kind;
            actor.startMode = static_cast<std::uint16_t>(1 + (kind + p) % 2);
            actor.position = places[(p + static_cast<std::size_t>(kind)) % std::size(places)];
            actors.push_back(actor);
        }
    }
    writer.addActors(actors);
    enterRoom();
    newMessages();
    ASSERT_EQ(viewer.level.pathNodes.size(), 40u);
    // Links the reader would never give: to nodes that are not there.
    viewer.level.pathNodes[7].neighbours.push_back(1000);
    viewer.level.pathNodes[8].neighbours.push_back(-5);

    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 1; n < 200; n += 3)
        numbers.push_back(n);
    std::vector<CreatureAnimation> animations;
    for (const std::int32_t n : numbers)
        animations.push_back({n, 5, n % 2 == 1 ? kAnimationFlagLoop | kAnimationFlagMoveSpeed : 0u,
                              kCreatureWalkSpeed, {{1, 1, 65535, 0}, {2, 2, 130, 0}, {3, 666, 1, 0}, {4, 666, 0, 0}}});
    viewer.levelModels = {creatureModel(animations)};

    // Values that make no sense in play: a range of NaN or -1, a target past the nodes, states
    // spread over 0 to 139, and a route with the indices 9999 and -1. A pathPosition of 1 points
    // at 9999; the largest 64-bit number points past the end.
    for (std::size_t i = 0; i < viewer.level.actors.size(); ++i) {
        LevelActor& a = viewer.level.actors[i];
        a.life = i % 3 == 0 ? std::numeric_limits<std::int32_t>::max() : 3;
        a.range = i % 4 == 0 ? kNaN : -1.0f;
        a.scriptTarget = i % 5 == 0 ? 1000 : static_cast<std::int32_t>(i % 40);
        a.aiState = static_cast<std::int32_t>((i * 37) % 140);
        a.position[2] = i % 2 == 0 ? kNaN : a.position[2];
        a.path = {static_cast<std::int32_t>(i), 9999, -1};
        a.pathPosition = i % 2 == 0 ? 1 : std::numeric_limits<std::uint64_t>::max();
    }
    for (int frame = 0; frame < 200; ++frame) {
        viewer.stepFrame(frame % 3 == 0 ? std::uint32_t{HeroAction::Forward} : 0u, frame % 7 == 0 ? 100.0f : 16.0f);
        for (LevelActor& a : viewer.level.actors) {
            if (frame % 25 == 0)
                takeHit(a, 1 << 30, &viewer.actorKinds[static_cast<std::size_t>(a.kind)], 10.0f, frame % 12);
            if (frame == 120 && a.mode == 1)
                a.mode = 4;
            if (frame == 140 && a.mode == 0)
                a.mode = 1;
        }
        // Takes effect from the next frame: held is set at frames 0 and 100 and cleared at 50 and
        // 150.
        if (frame % 50 == 0)
            viewer.heroState.state = frame % 100 == 0 ? kHeroHeld : 0;
    }
    for (const LevelActor& a : viewer.level.actors) {
        EXPECT_TRUE(a.mode == 0 || a.mode == 1 || a.mode == 2 || a.mode == 4 || a.mode == 5) << a.mode;
        EXPECT_LE(a.path.size(), kMostRouteNodes);
    }
    EXPECT_TRUE(viewer.levelLoaded);
    EXPECT_FALSE(newMessages().empty());
}

} // namespace
} // namespace duskward::worldtest
