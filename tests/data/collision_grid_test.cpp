/*
 * Writes small collision grid sections with the kit's LevelWriter and checks what
 * readCollisionGrid makes of them, then does the same for readPlane on bare bytes. Data goes from
 * a FileCollisionGrid through addCollisionGrid, which returns the section's offset, to readFrom,
 * which parses the payload from that offset. The refusal tests start from a grid that would read
 * well and break one thing, either in the file-side struct before writing or by overwriting words
 * of the finished payload. A refused read has to leave the caller's grid empty.
 */
#include "data/collision_grid.h"

#include "kit/level_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

kit::FilePlane plane(std::int32_t kind, float nx, float ny, float nz, float d)
{
    return {kind, {nx, ny, nz}, d};
}

// A grid of one floor face with two edges, one wall simple face, three face ids and two cells.
kit::FileCollisionGrid sampleGrid()
{
    kit::FileCollisionGrid grid;
    grid.originX = -800.0f;
    grid.originY = 400.0f;
    grid.cellWidth = 100.0f;
    grid.cellHeight = 50.0f;
    grid.simpleFaces.push_back({-1, 0, 0, plane(0, 1, 0, 0, 5), 0, {}});
    grid.faces.push_back({2, 2, 5, plane(2, 0, 0, 1, 100), 2, {plane(9, 1, 0, 0, -10), plane(9, -1, 0, 0, -10)}});
    grid.faceIds = {{1, 10}, {0, 11}, {3, -1}};
    // An entry with bit 0x8000 set names a simple face by its low 15 bits, otherwise it names a
    // face. This cell therefore holds face 0 and simple face 0.
    grid.cellLists[0] = {0, 0x8000};
    grid.cellLists[17] = {0};
    return grid;
}

// The section is a byte offset into the payload. The bytes are fetched on each call, so patches
// made after the section was written are seen.
bool readFrom(const kit::LevelWriter& w, std::uint32_t section, CollisionGrid& out)
{
    return readCollisionGrid(w.payloadBytes(), section, out);
}

TEST(CollisionGridRead, ReadsTheSection)
{
    kit::LevelWriter w;
    const std::uint32_t s = w.addCollisionGrid(sampleGrid());
    CollisionGrid grid;
    ASSERT_TRUE(readFrom(w, s, grid));
    EXPECT_EQ(grid.originX, -800.0f);
    EXPECT_EQ(grid.originY, 400.0f);
    EXPECT_EQ(grid.cellWidth, 100.0f);
    EXPECT_EQ(grid.cellHeight, 50.0f);
    ASSERT_EQ(grid.simpleFaces.size(), 1u);
    EXPECT_EQ(grid.simpleFaces[0].id, -1);
    EXPECT_EQ(grid.simpleFaces[0].plane, (Plane{0, {1, 0, 0}, 5}));
    EXPECT_TRUE(grid.simpleFaces[0].edges.empty());
    ASSERT_EQ(grid.faces.size(), 1u);
    const CollisionFace& face = grid.faces[0];
    EXPECT_EQ(face.id, 2);
    EXPECT_EQ(face.flags, 2);
    EXPECT_EQ(face.step, 5);
    EXPECT_EQ(face.plane, (Plane{2, {0, 0, 1}, 100}));
    ASSERT_EQ(face.edges.size(), 2u);
    EXPECT_EQ(face.edges[1], (Plane{9, {-1, 0, 0}, -10}));
    // The third id is stored as 3 and reads as 1, so the stored number is not copied as it stands.
    EXPECT_EQ(grid.faceEnabled, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(grid.faceTags, (std::vector<std::int16_t>{10, 11, -1}));
    ASSERT_EQ(grid.cells.size(), 256u);
    EXPECT_EQ(grid.cells[0], 0);
    // A cell holds the position in faceLists where its list starts. Cell 0 takes positions 0 to 2,
    // two names and the 0xFFFF end, so the list of cell 17 starts at 3.
    EXPECT_EQ(grid.cells[17], 3);
    EXPECT_EQ(grid.cells[1], kCollisionCellEmpty);
    EXPECT_EQ(grid.faceLists, (std::vector<std::uint16_t>{0, 0x8000, 0xFFFF, 0, 0xFFFF}));
}

TEST(CollisionGridRead, EdgeCountsOutsideZeroToFourUseAllFourEdges)
{
    for (const std::int32_t stored : {0, 3, 4, 5, 7, -1, std::numeric_limits<std::int32_t>::min()}) {
        kit::FileCollisionGrid g;
        // Four planes are written whatever the count says, so a fallback to four edges finds real
        // data in the last one.
        g.faces.push_back({-1, 2, 0, plane(2, 0, 0, 1, 0), stored,
                           {plane(1, 1, 0, 0, 1), plane(2, 0, 1, 0, 2), plane(3, -1, 0, 0, 3), plane(4, 0, -1, 0, 4)}});
        kit::LevelWriter w;
        const std::uint32_t s = w.addCollisionGrid(g);
        CollisionGrid grid;
        ASSERT_TRUE(readFrom(w, s, grid)) << stored;
        // The lower bound is tested before the cast: -1 turned into size_t would be a huge count.
        // Here -1 and 5 both give 4, while 3 stays 3.
        const std::size_t expected = stored >= 0 && stored <= 4 ? static_cast<std::size_t>(stored) : 4;
        ASSERT_EQ(grid.faces[0].edges.size(), expected) << stored;
        if (expected == 4) {
            EXPECT_EQ(grid.faces[0].edges[3], (Plane{4, {0, -1, 0}, 4}));
        }
    }
}

struct BadGridCase {
    std::string name;
    std::function<void(kit::FileCollisionGrid&)> change;
};

TEST(CollisionGridRead, RefusedSectionsLeaveAnEmptyGrid)
{
    // Comparisons with NaN are false, so a check such as width <= 0 would let it through. The
    // reader has to ask for a positive width instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<BadGridCase> cases{
        {"cell width 0", [](auto& g) { g.cellWidth = 0.0f; }},
        {"cell height negative", [](auto& g) { g.cellHeight = -1.0f; }},
        {"cell width NaN", [nan](auto& g) { g.cellWidth = nan; }},
        {"index entry naming a face beyond the count", [](auto& g) { g.cellLists[5] = {1}; }},
        {"index entry naming a simple face beyond the count", [](auto& g) { g.cellLists[255] = {0x8001}; }},
        {"simple face 0x7FFF with one simple face", [](auto& g) { g.cellLists[3] = {0xFFFE}; }},
    };
    for (const auto& c : cases) {
        // A fresh sample for each case keeps the changes from adding up, so a refusal belongs to
        // the case named.
        auto g = sampleGrid();
        c.change(g);
        kit::LevelWriter w;
        const std::uint32_t s = w.addCollisionGrid(g);
        CollisionGrid grid;
        // Filled beforehand to show that a refused read clears what the caller passed in, not just
        // that it adds nothing.
        grid.cells.assign(3, 1);
        EXPECT_FALSE(readFrom(w, s, grid)) << c.name;
        EXPECT_EQ(grid, CollisionGrid{}) << c.name;
    }
}

TEST(CollisionGridRead, CountsAndOffsetsOutsideThePayloadAreRefused)
{
    struct Patch {
        std::string name;
        std::uint32_t at; // section offset of the word
        std::uint32_t value;
    };
    // With at most 0x7FFF simple faces the highest entry naming one is 0xFFFE, which keeps 0xFFFF
    // free as the end of a list. The offsets near the top of the range catch sums made in 32 bits:
    // 0xFFFFFFF0 + 16 wraps to 0 and would seem to fit.
    const std::vector<Patch> patches{
        {"simple-face count above 0x7FFF", 40, 0x8000},
        {"face count above 0x7FFF", 48, 0x8000},
        {"face count past the payload", 48, 0x7FFF},
        {"face table past the payload", 52, 0xFFFFFFF0u},
        {"cell table past the payload", 32, 0xFFFFFFFFu},
        {"index table past the payload", 36, 0x7FFFFFFFu},
        {"face-id table past the payload", 60, 0x80000000u},
        {"face-id count past the table", 56, 0x7FFFFFFFu},
    };
    for (const auto& p : patches) {
        kit::LevelWriter w;
        const std::uint32_t s = w.addCollisionGrid(sampleGrid());
        w.payload().patchU32(s + p.at, p.value);
        CollisionGrid grid;
        EXPECT_FALSE(readFrom(w, s, grid)) << p.name;
        EXPECT_TRUE(grid.cells.empty()) << p.name;
    }
    kit::LevelWriter w;
    const std::uint32_t s = w.addCollisionGrid(sampleGrid());
    CollisionGrid grid;
    EXPECT_FALSE(readFrom(w, w.here() - 63, grid)) << "the 64-byte header must fit";
    // In 32 bits this offset plus the 64-byte header wraps to 63, which would pass a careless
    // bounds check.
    EXPECT_FALSE(readFrom(w, 0xFFFFFFFFu, grid));
    EXPECT_TRUE(readFrom(w, s, grid));
}

TEST(CollisionGridRead, IndexListsOf32768EntriesAreRefused)
{
    // Every cell holds the same list; 256 lists of n entries plus their ends.
    auto withEntries = [](std::size_t n) {
        kit::FileCollisionGrid g;
        // One face makes the entries of 0 valid names, so the length of the lists is what decides.
        g.faces.push_back({-1, 0, 0, plane(0, 1, 0, 0, 0), 0, {}});
        for (auto& list : g.cellLists)
            list.assign(n, 0);
        return g;
    };
    {
        // 256 x 128 = 32768 entries, 256 x 129 with the ends.
        kit::LevelWriter w;
        const std::uint32_t s = w.addCollisionGrid(withEntries(127));
        CollisionGrid grid;
        EXPECT_FALSE(readFrom(w, s, grid)) << "256 x 128 = 32768 entries";
    }
    {
        kit::LevelWriter w;
        const std::uint32_t s = w.addCollisionGrid(withEntries(126));
        CollisionGrid grid;
        ASSERT_TRUE(readFrom(w, s, grid)) << "256 x 127 = 32512 entries";
        // The 0xFFFF ends are kept in faceLists and count towards the limit: 126 names and one end
        // make 127 for each cell.
        EXPECT_EQ(grid.faceLists.size(), 256u * 127u);
    }
}

TEST(CollisionGridRead, AListWithoutItsEndIsRefused)
{
    kit::LevelWriter w;
    kit::FileCollisionGrid g;
    g.faces.push_back({-1, 0, 0, plane(0, 1, 0, 0, 0), 0, {}});
    g.cellLists[0] = {0};
    const std::uint32_t s = w.addCollisionGrid(g);
    // Point the cell at the last two bytes of the payload: an entry 0 follows, then the payload ends.
    const std::uint32_t indexTable = ByteReader(w.payloadBytes()).readU32At(s + 36);
    const std::uint32_t cellTable = ByteReader(w.payloadBytes()).readU32At(s + 32);
    // Appended before here() is read below, so that here() - 2 is the place of this entry. It
    // names the existing face 0, which leaves the missing end as the reason to refuse.
    w.payload().u16(0);
    // Cells count in two-byte entries from the index table. With the table at 1000 and the payload
    // ending at 1102, the entry lies at 1100 and the cell gets 50.
    w.payload().patchU16(cellTable, static_cast<std::uint16_t>((w.here() - 2 - indexTable) / 2));
    CollisionGrid grid;
    EXPECT_FALSE(readFrom(w, s, grid));
}

TEST(ReadPlane, WordsPastTheViewReadAsZero)
{
    // A plane takes five words, 20 bytes. These 14 hold the kind 2, 1.0f as little-endian
    // 0x3F800000, a zero word and half of the fourth, so the last two words are not whole.
    const std::vector<std::uint8_t> bytes{2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0};
    ByteReader reader(bytes);
    Plane p;
    // The result is false, yet the plane is still filled with the words that could be read.
    EXPECT_FALSE(readPlane(reader, 0, p));
    EXPECT_EQ(p, (Plane{2, {1.0f, 0, 0}, 0}));
    const std::vector<std::uint8_t> twenty(20, 0);
    ByteReader fits(twenty);
    EXPECT_TRUE(readPlane(fits, 0, p));
}

} // namespace
} // namespace duskward
