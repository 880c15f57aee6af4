#pragma once
// Routes over a level's path nodes (the `PathNode`s of its level file): a graph of places whose
// neighbour lists are directed links, each costing the 3D distance between its two nodes.
// Creatures that cannot walk straight to a place, or that wander, plan a route over it with a
// shortest-path search and walk it node by node (world/creature_behaviours.h).
//
// A route keeps at most kMostRouteNodes nodes: a longer one keeps its end at the goal, and the
// creature heads for the first node it kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

struct PathNode;

inline constexpr std::size_t kMostRouteNodes = 50;

// One entry of the search's heap: a node and the distance it was reached at.
struct PathHeapEntry {
    float distance = 0.0f;
    std::int32_t node = 0;
};

// What a search keeps between searches, so that searching over a graph it has seen allocates
// nothing: the distance and previous node of every node and the heap's storage.
struct PathSearch {
    std::vector<float> distance;
    std::vector<std::int32_t> previous;
    std::vector<PathHeapEntry> heap;
};

// The shortest route from node `start` to node `goal` into `route` (its storage is reused):
// the node indices from `start` to `goal`, at most kMostRouteNodes of them (the last ones of a
// longer route); empty when the goal cannot be reached or an index is outside the nodes. Of
// routes of equal length the one found through the node taken first wins, and nodes reached at
// equal distances are taken in index order. A link whose length is not finite (a node at NaN or
// infinity) is never taken.
void findNodePath(std::span<const PathNode> nodes, std::int32_t start, std::int32_t goal, PathSearch& search,
                  std::vector<std::int32_t>& route);

// The node nearest to a point in 3D (the first of equal distances); -1 without nodes, or when
// every distance is NaN.
std::int32_t nearestPathNode(std::span<const PathNode> nodes, const std::array<float, 3>& point);

} // namespace duskward
