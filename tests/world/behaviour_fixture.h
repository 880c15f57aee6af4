#pragma once
// Creatures of kinds 1-15 for the tests and the benchmark of their behaviours and routes: path
// node graphs, a room's grid with a wall, models whose animations play through within one update
// of a frame, and the inputs of one update.
#include "data/collision_grid.h"
#include "data/level_file.h"
#include "data/model.h"
#include "kit/level_writer.h"
#include "world/creatures.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace duskward::worldtest {

using Place = std::array<float, 3>;

// Path nodes at the places given, linked by the directed links given (from, to).
std::vector<PathNode> pathGraph(const std::vector<Place>& places,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& links);
// Links both ways between each node and the next in a chain of nodes `from` .. `to`.
std::vector<std::pair<std::int32_t, std::int32_t>> chainLinks(std::int32_t from, std::int32_t to);

// A lattice of side x side nodes `spacing` apart whose first node stands at `corner` on the
// floor, each linked both ways with its neighbours along x and y (four links inside).
std::vector<PathNode> latticeGraph(std::int32_t side, float spacing, const Place& corner);

// A wall of the grid: the vertical plane across y = `y` from x = `fromX` to x = `toX`, solid from
// both sides, at every height.
struct GridWall {
    float y = 0.0f;
    float fromX = 0.0f;
    float toX = 0.0f;
};

// A collision grid over -2000 .. 2000 in x and y: a flat floor at height 0 and the walls given.
kit::FileCollisionGrid wallGridFile(const std::vector<GridWall>& walls);
CollisionGrid wallGrid(const std::vector<GridWall>& walls);

// Frames of an animation of the behaviour models: with one frame a millisecond and an update of
// kBehaviourFrameMs, each plays through within one update.
inline constexpr std::uint32_t kShortFrames = 3;
inline constexpr float kBehaviourFrameMs = 33.33f;

// A creature model whose animation numbers name short animations that do not move it: number 1
// loops, the others are played once. Numbers in `walks` loop and carry the creature forward.
Model behaviourModel(const std::vector<std::int32_t>& numbers, const std::vector<std::int32_t>& walks = {});

// The inputs of an update with the hero at the origin facing +y.
ActorAiInputs heroAtOrigin(bool attackable = true, float elapsedMs = kBehaviourFrameMs);

} // namespace duskward::worldtest
