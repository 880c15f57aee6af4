// Routes over the level's path nodes and the creatures' planning and following of them.
//
// The search is Dijkstra's with a binary min-heap ordered by distance, then by node index, so
// that of nodes reached at equal distances the lower index is taken first and the route found
// through it wins. A node may be pushed more than once; an entry whose distance is above the
// node's best by the time it is popped is stale and skipped. The search stops when it pops the
// goal. With at most a few hundred nodes of a few links each this is a few microseconds, and the
// storage of one search is kept for the next (`PathSearch`), so that the creature step, which may
// plan a route for a stuck creature every frame, allocates nothing.
#include "world/path_finding.h"

#include "common/game_random.h"
#include "data/collision_grid.h"
#include "data/level_file.h"
#include "world/animation_movement.h"
#include "world/creature_behaviours.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duskward {
namespace {

constexpr float kUnreached = std::numeric_limits<float>::max();

// Nodes of the route count as reached within this horizontal distance; behaviour 11 walks them
// more closely.
constexpr float kArrivalRadius = 150.0f;
constexpr float kCloseArrivalRadius = 50.0f;
constexpr std::int32_t kCloseArrivalBehaviour = 11;

// The way between two places is tested for a body of this radius this high above the feet.
constexpr float kWayHeight = 60.0f;
constexpr float kWayRadius = 20.0f;

std::array<float, 3> placeOf(const PathNode& node)
{
    return {node.x, node.y, node.z};
}

float linkLength(const PathNode& a, const PathNode& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The heap's order: true when `a` is to be taken after `b`.
bool takenAfter(const PathHeapEntry& a, const PathHeapEntry& b)
{
    if (a.distance != b.distance)
        return a.distance > b.distance;
    return a.node > b.node;
}

bool isNode(std::span<const PathNode> nodes, std::int64_t index)
{
    return index >= 0 && static_cast<std::uint64_t>(index) < nodes.size();
}

float horizontalDistance(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

void findNodePath(std::span<const PathNode> nodes, std::int32_t start, std::int32_t goal, PathSearch& search,
                  std::vector<std::int32_t>& route)
{
    route.clear();
    if (!isNode(nodes, start) || !isNode(nodes, goal) || nodes.size() > std::numeric_limits<std::int32_t>::max())
        return;
    std::vector<float>& distance = search.distance;
    std::vector<std::int32_t>& previous = search.previous;
    std::vector<PathHeapEntry>& heap = search.heap;
    distance.assign(nodes.size(), kUnreached);
    previous.assign(nodes.size(), -1);
    heap.clear();

    distance[static_cast<std::size_t>(start)] = 0.0f;
    heap.push_back({0.0f, start});
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), takenAfter);
        const PathHeapEntry top = heap.back();
        heap.pop_back();
        if (top.node == goal)
            break;
        const auto n = static_cast<std::size_t>(top.node);
        if (top.distance > distance[n])
            continue;
        for (const std::int32_t m : nodes[n].neighbours) {
            if (!isNode(nodes, m))
                continue;
            const float length = linkLength(nodes[n], nodes[static_cast<std::size_t>(m)]);
            if (!std::isfinite(length))
                continue;
            const float reached = top.distance + length;
            if (distance[static_cast<std::size_t>(m)] > reached) {
                distance[static_cast<std::size_t>(m)] = reached;
                previous[static_cast<std::size_t>(m)] = top.node;
                heap.push_back({reached, m});
                std::push_heap(heap.begin(), heap.end(), takenAfter);
            }
        }
    }

    if (distance[static_cast<std::size_t>(goal)] == kUnreached)
        return;
    // Back from the goal; the route is built backwards and turned round.
    for (std::int32_t at = goal; at >= 0 && route.size() < kMostRouteNodes; at = previous[static_cast<std::size_t>(at)])
        route.push_back(at);
    std::reverse(route.begin(), route.end());
}

std::int32_t nearestPathNode(std::span<const PathNode> nodes, const std::array<float, 3>& point)
{
    std::int32_t nearest = -1;
    float best = 0.0f;
    const std::size_t count = std::min<std::size_t>(nodes.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < count; ++i) {
        const float dx = nodes[i].x - point[0];
        const float dy = nodes[i].y - point[1];
        const float dz = nodes[i].z - point[2];
        const float squared = dx * dx + dy * dy + dz * dz;
        if (std::isnan(squared))
            continue;
        if (nearest < 0 || squared < best) {
            nearest = static_cast<std::int32_t>(i);
            best = squared;
        }
    }
    return nearest;
}

void BehaviourContext::setGoal(const std::array<float, 3>& point)
{
    actor.goal = point;
    actor.goalTimer = 0.0f;
    actor.path.clear();
    actor.pathPosition = 0;
    if (pathNodes.empty())
        return;
    const std::int32_t from = nearestPathNode(pathNodes, actor.anim.position);
    const std::int32_t to = nearestPathNode(pathNodes, point);
    if (from >= 0 && to >= 0 && from != to)
        findNodePath(pathNodes, from, to, search, actor.path);
}

void BehaviourContext::setRandomGoal()
{
    if (pathNodes.empty()) {
        setGoal(heroPoint);
        return;
    }
    const auto pick = static_cast<std::size_t>(gameRand()) % pathNodes.size();
    setGoal(placeOf(pathNodes[pick]));
}

bool BehaviourContext::followPath()
{
    if (!pathNodes.empty() && actor.path.size() >= 2 && !followPathStep())
        return false;
    actor.path.clear();
    actor.pathPosition = 0;
    return true;
}

bool BehaviourContext::followPathStep()
{
    const float radius = behaviour == kCloseArrivalBehaviour ? kCloseArrivalRadius : kArrivalRadius;
    const std::vector<std::int32_t>& path = actor.path;
    // A route that names no node of this level, or a position past its end, is at its end.
    if (path.empty() || !isNode(pathNodes, path.back()) || actor.pathPosition >= path.size())
        return true;
    const std::array<float, 3>& place = actor.anim.position;
    if (horizontalDistance(place, placeOf(pathNodes[static_cast<std::size_t>(path.back())])) < radius)
        return true;
    const auto at = static_cast<std::size_t>(actor.pathPosition);
    if (!isNode(pathNodes, path[at]))
        return true;
    if (at + 1 < path.size() && isNode(pathNodes, path[at + 1]) &&
        horizontalDistance(place, placeOf(pathNodes[static_cast<std::size_t>(path[at])])) < radius &&
        isPathClear(place, placeOf(pathNodes[static_cast<std::size_t>(path[at + 1])])))
        ++actor.pathPosition;
    turn = turnToward(placeOf(pathNodes[static_cast<std::size_t>(path[actor.pathPosition])]));
    return false;
}

bool BehaviourContext::isPathClear(const std::array<float, 3>& from, const std::array<float, 3>& to) const
{
    if (!grid)
        return true;
    std::array<float, 3> end{};
    return !grid->moveWithSlide({from[0], from[1], from[2] + kWayHeight}, {to[0], to[1], to[2] + kWayHeight},
                                kWayRadius, end);
}

} // namespace duskward
