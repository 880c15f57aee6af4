// The collision grid reader against damaged sections: every prefix of a payload holding a section
// that uses every feature, and copies with single words of the section overwritten by hostile
// values, must be refused (leaving an empty grid) or give a grid that keeps the reader's promises
// and on which every query stays inside the grid's vectors. Run under the sanitizers.
#include "data/collision_grid.h"

#include "collision_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using collision_test::filePlane;
using collision_test::SectionImage;

// Simple faces and faces of every edge count (a sloped floor, flat floors with steps, walls),
// face ids on and off, and lists in cells of every corner of the grid, some sharing faces. The
// section header comes first, so that each prefix cuts one more table.
SectionImage richSection()
{
    kit::FileCollisionGrid g;
    g.originX = -1000.0f;
    g.originY = 200.0f;
    g.cellWidth = 125.0f;
    g.cellHeight = 80.0f;
    g.unread = {1, 2, 3, 4};
    g.simpleFaces = {
        {-1, 2, 3, filePlane(0, 0, 1, 40, 2), 0, {}},
        {1, 0, 0, filePlane(1, 0, 0, -990), 0, {}},
        {5, 2, 0, filePlane(0.6f, 0, 0.8f, -100, -1), 0, {}},
    };
    const std::vector<kit::FilePlane> four{filePlane(1, 0, 0, -1000), filePlane(-1, 0, 0, 0), filePlane(0, 1, 0, 200),
                                           filePlane(0, -1, 0, -1480)};
    g.faces = {
        {0, 2, 5, filePlane(0, 0, 1, 100, 2), 0, {}},
        {1, 2, 0, filePlane(0, -0.375f, 0.5f, -142.5f, -1), 1, {four[0]}},
        {2, 0, 0, filePlane(-1, 0, 0, 150), 2, {four[2], four[3]}},
        {3, 2, 255, filePlane(0, 0, 1, -50, 2), 3, {four[0], four[1], four[2]}},
        {-1, 0, 0, filePlane(0, 1, 0, 600), 4, four},
        {7, 2, 1, filePlane(0, 0, 1, 0, 2), 7, four},
        {-3, 0, 0, filePlane(0, -1, 0, -900), -1, four},
    };
    g.faceIds = {{1, 10}, {0, 11}, {3, 12}, {2, 13}};
    g.cellLists[0] = {0, 1, 0x8000, 2};
    g.cellLists[1] = {3, 0x8001};
    g.cellLists[15] = {4, 5, 6};
    g.cellLists[16] = {0x8002, 0};
    g.cellLists[120] = {6, 5, 4, 3, 2, 1, 0};
    g.cellLists[240] = {0x8000};
    g.cellLists[255] = {5, 0x8002, 0x8001};
    kit::LevelWriter w;
    const std::uint32_t s = w.addCollisionGrid(g, kit::LevelWriter::SectionHeader::beforeTables);
    return {w.payloadBytes(), s};
}

// Reads the image and checks the result; true when the read succeeded.
bool checkImage(std::span<const std::uint8_t> bytes, std::uint32_t section, const std::string& what)
{
    SCOPED_TRACE(what);
    CollisionGrid grid;
    grid.cells.assign(5, 1); // what a failed read must not leave behind
    const bool ok = readCollisionGrid(bytes, section, grid);
    if (!ok) {
        EXPECT_EQ(grid, CollisionGrid{});
        return false;
    }
    collision_test::expectValidGrid(grid);
    collision_test::expectQueriesKeepTheirPromises(grid);
    return true;
}

TEST(CollisionGridCorruption, TheRichSectionReadsWhole)
{
    const SectionImage image = richSection();
    CollisionGrid grid;
    ASSERT_TRUE(readCollisionGrid(image.payload, image.section, grid));
    EXPECT_EQ(grid.simpleFaces.size(), 3u);
    EXPECT_EQ(grid.faces.size(), 7u);
    EXPECT_EQ(grid.faceEnabled, (std::vector<std::uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(grid.faces[5].edges.size(), 4u);
    EXPECT_EQ(grid.faces[6].edges.size(), 4u);
    EXPECT_TRUE(checkImage(image.payload, image.section, "whole"));
    // The probes of the robustness runs do find floors and walls in the undamaged grid.
    const auto counts = collision_test::expectQueriesKeepTheirPromises(grid);
    EXPECT_GT(counts.floors, 0u);
    EXPECT_GT(counts.blocked, 0u);
}

TEST(CollisionGridCorruption, EveryPrefixIsRefused)
{
    // The cell table ends the image and is read whole, so no prefix can be read; each one fails
    // at a later table.
    const auto counts = collision_test::checkEveryPrefix(richSection(), checkImage);
    EXPECT_EQ(counts.accepted, 0u);
}

TEST(CollisionGridCorruption, EveryWordOfTheSectionOverwrittenIsRefusedOrValid)
{
    const auto counts = collision_test::checkEveryOverwrittenWord(richSection(), checkImage);
    EXPECT_GT(counts.accepted, 0u);
    EXPECT_GT(counts.refused, 0u);
}

} // namespace
} // namespace duskward
