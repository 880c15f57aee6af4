/*
 * Builds the nodes, grids, models and inputs that the behaviour tests run on. Places and index
 * pairs become a graph in pathGraph, which latticeGraph also goes through, and walls become a grid
 * file that wallGrid turns into a CollisionGrid. Links are directed, so a link that works both
 * ways takes two pairs, as chainLinks and latticeGraph make them. No state is kept between calls.
 */
#include "behaviour_fixture.h"

#include "creature_fixture.h"

#include "tests/data/collision_checks.h"

namespace duskward::worldtest {

std::vector<PathNode> pathGraph(const std::vector<Place>& places,
                                const std::vector<std::pair<std::int32_t, std::int32_t>>& links)
{
    std::vector<PathNode> nodes;
    for (const Place& place : places)
        nodes.push_back({place[0], place[1], place[2], {}});
    // `from` is used as an index without a check, so it must name one of `places`; `to` is only
    // stored.
    for (const auto& [from, to] : links)
        nodes[static_cast<std::size_t>(from)].neighbours.push_back(to);
    return nodes;
}

std::vector<std::pair<std::int32_t, std::int32_t>> chainLinks(std::int32_t from, std::int32_t to)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    // From 0 to 2 this gives 0-1, 1-0, 1-2 and 2-1; there are no links when `from` is not below
    // `to`.
    for (std::int32_t i = from; i < to; ++i) {
        links.emplace_back(i, i + 1);
        links.emplace_back(i + 1, i);
    }
    return links;
}

std::vector<PathNode> latticeGraph(std::int32_t side, float spacing, const Place& corner)
{
    std::vector<Place> places;
    std::vector<std::pair<std::int32_t, std::int32_t>> links;
    for (std::int32_t row = 0; row < side; ++row) {
        for (std::int32_t column = 0; column < side; ++column) {
            const std::int32_t at = row * side + column;
            places.push_back({corner[0] + spacing * static_cast<float>(column),
                              corner[1] + spacing * static_cast<float>(row), corner[2]});
            // Each node links only onward, to the next column and the next row, so no pair is made
            // twice: with side 4, node 5 adds its links with 6 and 9, while 1 and 4 have already
            // added theirs with it.
            if (column + 1 < side) {
                links.emplace_back(at, at + 1);
                links.emplace_back(at + 1, at);
            }
            if (row + 1 < side) {
                links.emplace_back(at, at + side);
                links.emplace_back(at + side, at);
            }
        }
    }
    return pathGraph(places, links);
}

kit::FileCollisionGrid wallGridFile(const std::vector<GridWall>& walls)
{
    using collision_test::filePlane;
    kit::FileCollisionGrid file;
    file.originX = -2000.0f;
    file.originY = -2000.0f;
    file.cellWidth = 250.0f;
    file.cellHeight = 250.0f;
    file.faces = {{-1, 2, 0, filePlane(0, 0, 1, 0, 2), 0, {}}};
    for (const GridWall& wall : walls) {
        const std::vector<kit::FilePlane> ends = {filePlane(1, 0, 0, wall.fromX), filePlane(-1, 0, 0, -wall.toX)};
        // Two faces with opposite normals stop movement from either side; `ends` bounds both to
        // fromX .. toX.
        file.faces.push_back({-1, 0, 0, filePlane(0, -1, 0, -wall.y), 2, ends});
        file.faces.push_back({-1, 0, 0, filePlane(0, 1, 0, wall.y), 2, ends});
    }
    std::vector<std::uint16_t> all;
    // Each cell lists each face, so a wall is found from any cell without working out which cells
    // it crosses.
    for (std::size_t i = 0; i < file.faces.size(); ++i)
        all.push_back(static_cast<std::uint16_t>(i));
    for (auto& cell : file.cellLists)
        cell = all;
    return file;
}

CollisionGrid wallGrid(const std::vector<GridWall>& walls)
{
    return collision_test::gridOf(wallGridFile(walls));
}

Model behaviourModel(const std::vector<std::int32_t>& numbers, const std::vector<std::int32_t>& walks)
{
    std::vector<CreatureAnimation> animations;
    for (const std::int32_t number : numbers)
        animations.push_back({number, kShortFrames, number == 1 ? kAnimationFlagLoop : 0u, 0.0f, {}});
    for (const std::int32_t number : walks)
        animations.push_back(
            {number, 100, kAnimationFlagLoop | kAnimationFlagMoveSpeed, kCreatureWalkSpeed, {}});
    return creatureModel(animations);
}

ActorAiInputs heroAtOrigin(bool attackable, float elapsedMs)
{
    ActorAiInputs inputs;
    inputs.heroPoint = {0.0f, 0.0f, 0.0f};
    inputs.heroAttackable = attackable;
    inputs.elapsedMs = elapsedMs;
    return inputs;
}

} // namespace duskward::worldtest
