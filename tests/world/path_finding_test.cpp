// Routes over the level's path nodes (`findNodePath`, `nearestPathNode`) and how the creatures
// plan and follow them (the path helpers of `BehaviourContext`).
#include "behaviour_fixture.h"
#include "creature_fixture.h"

#include "common/game_random.h"
#include "kit/allocation_count.h"
#include "world/creature_behaviours.h"
#include "world/path_finding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace duskward::worldtest {
namespace {

using Route = std::vector<std::int32_t>;

constexpr float kPi = std::numbers::pi_v<float>;
// Each ordered comparison with NaN gives false, so a node or creature standing there drops out of
// a nearest-so-far or shortest-so-far test without a check of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Each call gets fresh search storage, so no case can lean on what an earlier one left behind. The
// route starts out filled: a search that finds no way must clear it, or 99 and 98 would show up in
// the comparison.
Route routeOf(std::span<const PathNode> nodes, std::int32_t start, std::int32_t goal)
{
    PathSearch search;
    Route route = {99, 98}; // replaced
    findNodePath(nodes, start, goal, search, route);
    return route;
}

// A chain of `count` nodes 100 apart along x, linked both ways.
std::vector<PathNode> chain(std::int32_t count)
{
    // chain(4) puts its nodes at x = 0, 100, 200 and 300, so a node's index is its x divided by
    // 100, which the nearest-node cases below rely on.
    std::vector<Place> places;
    for (std::int32_t i = 0; i < count; ++i)
        places.push_back({100.0f * static_cast<float>(i), 0.0f, 0.0f});
    return pathGraph(places, chainLinks(0, count - 1));
}

// Both ends are included: iota(20, 69) holds 50 numbers. With `from` above `to` the route is
// empty.
Route iota(std::int32_t from, std::int32_t to)
{
    Route route;
    for (std::int32_t i = from; i <= to; ++i)
        route.push_back(i);
    return route;
}

// One search and its expected result. An empty `route` means that no way was found, which is
// different from a route of one node, the result when the start is the goal.
struct RouteCase {
    const char* name;
    std::vector<PathNode> nodes;
    std::int32_t start;
    std::int32_t goal;
    Route route;
};

TEST(PathSearch, EachGraphGivesItsShortestRoute)
{
    // A diamond: 0 to 3 through 1 or 2, both 200 long; node 0 lists 2 first.
    const std::vector<Place> diamond = {{0, 0, 0}, {100, 100, 0}, {100, -100, 0}, {200, 0, 0}};
    // A pair is a one-way link from its first node to its second. Each side of the diamond is
    // about 141 long, so both ways come to about 283 and length alone cannot choose; the order of
    // the links must not choose either.
    const auto diamondLinks = std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {0, 1}, {1, 3}, {2, 3}};
    // From 0 to 3 through 2 (listed first) is about 1000 long, through 1 200.
    const std::vector<Place> detour = {{0, 0, 0}, {100, 0, 0}, {100, 500, 0}, {200, 0, 0}};
    // Both ways take two links, so counting links would not tell them apart: 0-2-3 is about 510 +
    // 510 long and 0-1-3 is 100 + 100.
    const auto detourLinks = std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 2}, {2, 3}, {0, 1}, {1, 3}};
    // Node 1 stands at NaN, node 2 at infinity: links to them are never taken.
    const std::vector<Place> broken = {{0, 0, 0}, {kNaN, 0, 0}, {kInfinity, 0, 0}, {300, 0, 0}, {150, 900, 0}};
    // The ways through 1 and 2 look more direct, but their lengths come out as NaN or infinity.
    // The way through 4 is about 912 + 912 long and is the one with a finite length.
    const auto brokenLinks =
        std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 3}, {0, 2}, {2, 3}, {0, 4}, {4, 3}};
    // Self-links and a link listed twice.
    const auto selfLinks = std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 0}, {0, 1}, {0, 1}, {1, 1}, {1, 2}};
    // Nodes so far apart that the sum of two links passes the largest float.
    const std::vector<Place> huge = {{-3e38f, 0, 0}, {3e38f, 0, 0}, {3e38f, 3e38f, 0}};

    // Unusable input and unreachable goals both expect an empty route. In the case of overlong
    // links, the first one already spans 6e38, past the largest float of about 3.4e38. Routes over
    // 50 nodes lose their beginning, not their end: of 0 to 69 the nodes 20 to 69 stay, so the
    // goal is kept while the start is gone.
    const RouteCase cases[] = {
        {"along a chain", chain(4), 0, 3, {0, 1, 2, 3}},
        {"back along a chain", chain(4), 3, 1, {3, 2, 1}},
        {"start is the goal", chain(4), 2, 2, {2}},
        {"equal lengths: the node taken first (the lower index) wins", pathGraph(diamond, diamondLinks), 0, 3,
         {0, 1, 3}},
        {"the short way, though listed last", pathGraph(detour, detourLinks), 0, 3, {0, 1, 3}},
        {"a link from A to B", chain(2), 0, 1, {0, 1}},
        {"only from A to B", pathGraph({{0, 0, 0}, {100, 0, 0}}, {{0, 1}}), 1, 0, {}},
        {"no link at all", pathGraph({{0, 0, 0}, {100, 0, 0}}, {}), 0, 1, {}},
        {"around nodes at NaN and infinity", pathGraph(broken, brokenLinks), 0, 3, {0, 4, 3}},
        {"only through a node at NaN", pathGraph(broken, {{0, 1}, {1, 3}}), 0, 3, {}},
        {"self-links and twice-listed links", pathGraph({{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, selfLinks), 0, 2,
         {0, 1, 2}},
        {"links too long for a float", pathGraph(huge, {{0, 1}, {1, 2}}), 0, 2, {}},
        {"a start outside the nodes", chain(4), -1, 3, {}},
        {"a goal outside the nodes", chain(4), 0, 4, {}},
        {"no nodes", {}, 0, 0, {}},
        {"70 nodes keep the last 50", chain(70), 0, 69, iota(20, 69)},
        {"51 nodes keep the last 50", chain(51), 0, 50, iota(1, 50)},
        {"50 nodes stay whole", chain(50), 49, 0, [] {
             // This search runs from 49 down to 0, so the expected numbers are reversed. Exactly
             // 50 nodes is the longest route that is not shortened.
             Route r = iota(0, 49);
             std::reverse(r.begin(), r.end());
             return r;
         }()},
    };
    for (const RouteCase& c : cases)
        EXPECT_EQ(routeOf(c.nodes, c.start, c.goal), c.route) << c.name;
}

TEST(PathSearch, ASearchOverAGraphItHasSeenAllocatesNothing)
{
    // Crossing the lattice from corner to corner takes 15 links one way and 15 the other, 30 in
    // all, hence the 31 nodes expected below.
    const std::vector<PathNode> nodes = latticeGraph(16, 100.0f, {0, 0, 0});
    PathSearch search;
    Route route;
    findNodePath(nodes, 0, 255, search, route);
    ASSERT_EQ(route.size(), 31u);
    EXPECT_EQ(route.front(), 0);
    EXPECT_EQ(route.back(), 255);
    // Counting begins after the first search has grown the storage and the route. The two searches
    // that follow use other starts and goals, but the same graph and routes of the same 31 nodes,
    // so what is already there has to be enough.
    const kit::AllocationCount allocations;
    findNodePath(nodes, 255, 0, search, route);
    findNodePath(nodes, 15, 240, search, route);
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(route.front(), 15);
    EXPECT_EQ(route.back(), 240);
}

TEST(PathSearch, TheNearestNodeIsTheFirstOfEqualDistancesAndNoneWithoutNodes)
{
    const std::vector<PathNode> nodes = pathGraph({{100, 0, 0}, {-100, 0, 0}, {0, 0, 99}, {kNaN, 0, 0}}, {});
    EXPECT_EQ(nearestPathNode(nodes, {0, 0, 0}), 2) << "99 up is nearer than 100 aside";
    // Ten lower, node 2 is 109 away while nodes 0 and 1 are both about 100.5 away. The tie is
    // between those two, and the lower index wins.
    EXPECT_EQ(nearestPathNode(nodes, {0, 0, -10}), 0) << "100 and 100 away: the first";
    EXPECT_EQ(nearestPathNode(nodes, {-60, 0, 0}), 1);
    // From NaN the distance to each node is NaN too, so no node can be chosen and the answer is
    // the same -1 as for an empty list.
    EXPECT_EQ(nearestPathNode(nodes, {kNaN, 0, 0}), -1);
    EXPECT_EQ(nearestPathNode({}, {0, 0, 0}), -1);
    // The nodes are 1e38 apart from the creature's side, a distance that fits a float while its
    // square does not. Node 1 must still win over the node at NaN, so a search that accepts a node
    // just when it is below an initial infinity would fail here.
    EXPECT_EQ(nearestPathNode(pathGraph({{kNaN, 0, 0}, {5e37f, 0, 0}}, {}), {-5e37f, 0, 0}), 1)
        << "an infinite distance is still a distance";
}

// A creature at a place, with the hero at the origin, for the path helpers.
class RouteFollowing : public ::testing::Test {
protected:
    // The game's random sequence is shared by the whole program, so it is seeded again for each
    // test to keep the results independent of the order they run in.
    RouteFollowing() { seedGameRand(4); }

    // Copies the fixture's current `nodes` and `grid` settings into `inputs`, so a test sets them
    // first and asks for a new context after changing `grid`. The contexts all work on the same
    // `actor`, which is where the tests read the route, position and goal.
    BehaviourContext context(std::int32_t kind = 2)
    {
        actor.kind = kind;
        inputs.pathNodes = nodes;
        inputs.grid = grid;
        return BehaviourContext(actor, inputs, search);
    }

    LevelActor actor = creatureAt(2, {0.0f, 1000.0f, 0.0f}, kPi);
    ActorAiInputs inputs = heroAtOrigin();
    std::vector<PathNode> nodes;
    // Null stands for open ground: with no grid, nothing blocks the way between nodes.
    const CollisionGrid* grid = nullptr;
    PathSearch search;
};

TEST_F(RouteFollowing, AGoalPlansFromTheNodeNearestTheCreatureToTheNodeNearestTheGoal)
{
    nodes = chain(6); // 0 .. 500 along x
    actor.anim.position = {420.0f, 30.0f, 0.0f};
    // The timer and the position are leftovers of an earlier goal. Planning has to set both to
    // zero, or the creature would enter the new route at its fourth node.
    actor.goalTimer = 700.0f;
    actor.pathPosition = 3;
    BehaviourContext c = context();
    c.setGoal({90.0f, -20.0f, 5.0f});
    // 420 is nearest to node 4 at 400, and the goal's 90 is nearest to node 1 at 100. The goal
    // itself stays the exact place asked for, not the place of node 1.
    EXPECT_EQ(actor.path, (Route{4, 3, 2, 1}));
    EXPECT_EQ(actor.pathPosition, 0u);
    EXPECT_EQ(actor.goalTimer, 0.0f);
    EXPECT_EQ(actor.goal, (Place{90.0f, -20.0f, 5.0f}));

    // Both ends at the same node: no search, the goal straight ahead.
    c.setGoal({380.0f, 0.0f, 0.0f});
    // The creature is still at 420 and the new goal is at 380, and node 4 at 400 is nearest to
    // both.
    EXPECT_TRUE(actor.path.empty());
    EXPECT_EQ(actor.goal[0], 380.0f);

    // A creature at NaN has no nearest node.
    actor.anim.position = {kNaN, 0.0f, 0.0f};
    c.setGoal({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(actor.path.empty());
}

TEST_F(RouteFollowing, WithoutNodesAGoalIsStraightAheadAndARandomGoalIsTheHero)
{
    inputs.heroPoint = {-70.0f, 40.0f, 3.0f};
    BehaviourContext c = context();
    // A leftover route, which the new goal must clear even though there are no nodes to plan over.
    actor.path = {1, 2};
    c.setRandomGoal();
    EXPECT_EQ(actor.goal, inputs.heroPoint);
    EXPECT_TRUE(actor.path.empty());
    EXPECT_TRUE(c.followPath()) << "nothing to follow";
}

TEST_F(RouteFollowing, ARandomGoalIsTheNodeGameRandPicks)
{
    nodes = latticeGraph(3, 300.0f, {0, 0, 0});
    for (int round = 0; round < 5; ++round) {
        seedGameRand(static_cast<std::uint32_t>(10 + round));
        // The test draws the number itself and then seeds again with the same value, so that
        // setRandomGoal draws that same number. This holds as long as neither building the context
        // nor setRandomGoal uses up a random number before the pick.
        const auto pick = static_cast<std::size_t>(gameRand()) % nodes.size();
        seedGameRand(static_cast<std::uint32_t>(10 + round));
        BehaviourContext c = context();
        c.setRandomGoal();
        EXPECT_EQ(actor.goal, (Place{nodes[pick].x, nodes[pick].y, nodes[pick].z})) << round;
    }
}

TEST_F(RouteFollowing, TheCreatureTurnsTowardItsNodeAndMovesOnWhenNearAndTheWayIsFree)
{
    // Nodes at (0, 1000), (0, 0), (1000, 0); the creature at (100, 1000) facing -y.
    nodes = pathGraph({{0, 1000, 0}, {0, 0, 0}, {1000, 0, 0}}, {{0, 1}, {1, 2}});
    actor.anim.position = {100.0f, 1000.0f, 0.0f};
    actor.path = {0, 1, 2};
    BehaviourContext c = context();
    // The creature is 100 from node 0 and nothing blocks the way to node 1, so one step moves on
    // and already steers for node 1.
    EXPECT_FALSE(c.followPathStep());
    EXPECT_EQ(actor.pathPosition, 1u) << "within 150 of node 0 and node 1 in the open";
    // Node 1 is 100 aside over a distance of 1000, about 0.1 radians off the heading. The step may
    // turn by up to half of that, but not by zero.
    EXPECT_NEAR(c.turn, 0.0f, 0.05f) << "node 1 lies almost straight ahead";
    EXPECT_GT(std::fabs(c.turn), 0.0f);

    // A wall across the way to node 2 holds it at node 1.
    actor.pathPosition = 1;
    // At 100 from node 1 the creature is close enough to move on, so the wall is the one thing
    // that can hold it there.
    actor.anim.position = {0.0f, 100.0f, 0.0f};
    const CollisionGrid walled = wallGrid({{50.0f, -600.0f, -300.0f}});
    // The contexts reach a grid through a pointer, so both grids are locals of the test body and
    // outlive the contexts that use them.
    const CollisionGrid across = wallGrid({{60.0f, -500.0f, 2000.0f}});
    grid = &across;
    BehaviourContext blocked = context();
    EXPECT_FALSE(blocked.followPathStep());
    EXPECT_EQ(actor.pathPosition, 1u);
    EXPECT_FALSE(blocked.isPathClear(actor.anim.position, {1000.0f, 0.0f, 0.0f}));
    grid = &walled;
    BehaviourContext aside = context();
    EXPECT_TRUE(aside.isPathClear(actor.anim.position, {1000.0f, 0.0f, 0.0f})) << "the wall stands aside";
    EXPECT_FALSE(aside.followPathStep());
    EXPECT_EQ(actor.pathPosition, 2u);
    EXPECT_GT(aside.turn, 0.0f) << "node 2 lies toward +x: a larger heading";

    // Within 150 of the last node the route is done, and followPath empties it.
    actor.anim.position = {900.0f, 100.0f, 0.0f};
    EXPECT_TRUE(aside.followPathStep());
    EXPECT_TRUE(aside.followPath());
    EXPECT_TRUE(actor.path.empty());
    EXPECT_EQ(actor.pathPosition, 0u);
}

TEST_F(RouteFollowing, Behaviour11ArrivesWithin50AndTheOthersWithin150)
{
    nodes = chain(3);
    for (const std::int32_t kind : {2, 12}) { // behaviour 2, behaviour 11
        // The position is 0 and node 0 is about 224 away, so arriving depends on the distance to
        // the last node, whichever node the creature was heading for.
        actor.path = {0, 1, 2};
        actor.pathPosition = 0;
        actor.anim.position = {200.0f, 100.0f, 0.0f}; // 100 from the last node
        BehaviourContext c = context(kind);
        EXPECT_EQ(c.followPath(), kind == 2) << kind;
        actor.anim.position = {200.0f, 49.0f, 0.0f};
        // Behaviour 2 has just emptied its route by arriving, and an empty route also counts as
        // done. Without filling it again the check at 49 would pass without measuring anything.
        actor.path = {0, 1, 2};
        EXPECT_TRUE(c.followPath()) << kind;
    }
}

TEST_F(RouteFollowing, AGoal70NodesAwayKeepsTheLast50AndTheCreatureHeadsForTheFirstOfThem)
{
    nodes = chain(70);
    actor.anim.position = {-20.0f, 500.0f, 0.0f};
    actor.anim.heading = kPi; // facing -y
    BehaviourContext c = context();
    // The nearest nodes are 0 and 69, so the full route has 70 nodes and is cut to 20 to 69. The
    // creature then heads straight for node 20, about 2080 away.
    c.setGoal({6900.0f, 0.0f, 0.0f});
    ASSERT_EQ(actor.path.size(), 50u);
    EXPECT_EQ(actor.path.front(), 20);
    EXPECT_FALSE(c.followPath());
    EXPECT_EQ(actor.pathPosition, 0u);
    // Node 20 at (2000, 0) lies toward +x of the creature facing -y: a turn to a larger heading.
    const float toward = std::remainder(std::atan2(-2020.0f, -500.0f) - kPi, 2.0f * kPi);
    // The heading to node 20 is about -1.81 and the creature's is pi. The remainder turns the
    // difference of about -4.96 into 1.33, the short way round. The product is above zero when
    // both signs agree, which leaves the size of the turn open.
    EXPECT_GT(c.turn * toward, 0.0f);
}

TEST_F(RouteFollowing, ALinkFromAToBCanBeWalkedOnlyFromA)
{
    nodes = pathGraph({{0, 0, 0}, {1000, 0, 0}}, {{0, 1}});
    actor.anim.position = {0.0f, 50.0f, 0.0f};
    BehaviourContext c = context();
    c.setGoal({1000.0f, 0.0f, 0.0f});
    EXPECT_EQ(actor.path, (Route{0, 1}));
    actor.anim.position = {1000.0f, 50.0f, 0.0f};
    // The search against the link finds nothing, and the earlier route {0, 1} must not survive
    // that, or the creature would keep following it away from the new goal.
    c.setGoal({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(actor.path.empty());
}

TEST_F(RouteFollowing, ARouteNamingNoNodeOfTheLevelOrPastItsEndIsDone)
{
    nodes = chain(3);
    BehaviourContext c = context();
    // The bad index is the last node in the first route and the current node in the other two,
    // once too large and once negative. Both places must be checked before the nodes are read.
    for (const Route& route : {Route{0, 7}, Route{9, 1}, Route{-3, 2}}) {
        actor.path = route;
        actor.pathPosition = 0;
        EXPECT_TRUE(c.followPath()) << route[0] << " " << route[1];
        EXPECT_TRUE(actor.path.empty());
    }
    actor.path = {0, 1, 2};
    actor.pathPosition = 9;
    EXPECT_TRUE(c.followPath());
    actor.path = {0, 1, 2};
    // Adding 1 to this position wraps to 0, so a check written as position + 1 against the size
    // would take it for valid.
    actor.pathPosition = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(c.followPathStep());
}

} // namespace
} // namespace duskward::worldtest
