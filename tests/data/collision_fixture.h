#pragma once
// Helpers of the collision grid and trigger geometry tests: plane records, sections written and
// read back, and the promises every grid or trigger geometry that was read must keep (the
// robustness runs check them on whatever a damaged section gave).
#include "data/collision_grid.h"
#include "data/trigger_zones.h"

#include "kit/level_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace duskward::collision_test {

using Point = std::array<float, 3>;

inline kit::FilePlane filePlane(float nx, float ny, float nz, float d, std::int32_t kind = 0)
{
    return {kind, {nx, ny, nz}, d};
}

// The grid written as a level's section 249 and read back; a failed read is a test failure.
CollisionGrid gridOf(const kit::FileCollisionGrid& file);

// The structure a successful read promises: 256 cells, counts within their limits, every list
// inside `faceLists`, naming existing faces and ended by 0xFFFF.
void expectValidGrid(const CollisionGrid& grid);

// Runs the floor query, the wall test and the slide over points in and around the grid (NaN and
// infinite ones too) and checks that their answers agree with each other and with the grid.
// Returns how many floors were found and how many moves were blocked.
struct QueryCounts {
    std::size_t floors = 0;
    std::size_t blocked = 0;
};
QueryCounts expectQueriesKeepTheirPromises(const CollisionGrid& grid);

// The limits a trigger geometry keeps even when its read failed halfway.
void expectValidTriggers(const TriggerZones& triggers);

// Runs the crossing and containment tests over moves and points around the trigger geometry.
void expectTriggerQueriesKeepTheirPromises(const TriggerZones& triggers);

} // namespace duskward::collision_test
