// The collision grid's queries: the floor under a point, the wall test, the move with sliding and
// the switching of face ids, on small grids written as level sections and read back.
#include "data/collision_grid.h"

#include "collision_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using collision_test::filePlane;
using collision_test::gridOf;
using collision_test::Point;

// Each ordered comparison with NaN is false, so a range check that only refuses "too small" or
// "too large" would let it through to the conversion into a cell index. The cases with kNan pin
// that such points and moves find nothing.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The 2 after the id is the floor flag and the last 2 the plane kind of a flat floor. With no
// edges the face has no border of its own: it counts for any point in the cells that list it, so
// the cell lists alone limit where it is found.
kit::FileFace flatFloor(float height, std::int16_t id = -1, std::uint8_t step = 0)
{
    return {id, 2, step, filePlane(0, 0, 1, height, 2), 0, {}};
}

// Cells of 100 x 50 from (-800, 400): cell (cx, cy) covers x from -800 + 100 cx and y from
// 400 + 50 cy. Face ids: 0 tag 10, 1 tag 11, 2 tag 12 (all on), 3 tag 13 (off).
kit::FileCollisionGrid floorScene()
{
    kit::FileCollisionGrid g;
    g.originX = -800.0f;
    g.originY = 400.0f;
    g.cellWidth = 100.0f;
    g.cellHeight = 50.0f;
    // Each pair is the enabled value and the tag, and the position is the id. The value 3 must
    // read as on, and is kept as 1.
    g.faceIds = {{1, 10}, {1, 11}, {3, 12}, {0, 13}};
    // The positions here are used by the cell lists below and by FloorCase::face, so a new face
    // belongs at the end; inserting one earlier shifts both.
    g.faces = {
        flatFloor(100, -1, 5),                                  // 0: cell 0
        flatFloor(50, 0),                                       // 1: cell 0
        flatFloor(300),                                         // 2: cell 0
        {-1, 0, 0, filePlane(0, 0, 1, 200, 2), 0, {}},          // 3: cell 0, not flagged as a floor
        {-1, 2, 0, filePlane(0, 0, 1, 250, 0), 0, {}},          // 4: cell 0, kind 0 is never a floor
        flatFloor(20, 1),                                       // 5: cells 1 and 2
        flatFloor(20, 2),                                       // 6: cells 1 and 2
        // 7: cell 3, sloped along y: z = 0.75 y - 285, kept to heights up to 40 by its edge.
        {-1, 2, 0, filePlane(0, -0.375f, 0.5f, -142.5f, -1), 1, {filePlane(0, 0, -1, -40)}},
        // 8: cell 3, the same plane upside down: a sloped floor needs nz above 0.
        {-1, 2, 0, filePlane(0, 0.375f, -0.5f, 142.5f, -1), 0, {}},
        // 9: cell 4, the strip -380 <= x <= -350.
        {-1, 2, 0, filePlane(0, 0, 1, 0, 2), 2, {filePlane(1, 0, 0, -380), filePlane(-1, 0, 0, 350)}},
        flatFloor(0),                                           // 10: cell 15, the last column
        flatFloor(0),                                           // 11: cell 240, the last row
        flatFloor(60, 3),                                       // 12: cell 5, id switched off
        flatFloor(70, 9),                                       // 13: cell 6, an id beyond the count
    };
    // Its id 1 is looked up in the same id table as those of the other faces, so the case over
    // cell 7 expects tag 11.
    g.simpleFaces = {{1, 2, 0, filePlane(0, 0, 1, 80, 2), 0, {}}}; // cell 7
    // Cell 0 mixes real floors with two decoys. At z = 260 the decoys at 200 and 250 are both
    // below the point and higher than 105, so accepting either would change the answer.
    g.cellLists[0] = {0, 1, 2, 3, 4};
    // Cells 1 and 2 hold the same two floors of height 20 in opposite order. The tags 11 and 12
    // then show that the list order decides a tie, not the face index.
    g.cellLists[1] = {5, 6};
    g.cellLists[2] = {6, 5};
    // Face 8 has no edges and lies in the same plane as face 7. At y = 440 that plane is at 0.75 *
    // 440 - 285 = 45, which face 7's edge refuses because it is above 40; if the upside-down face
    // counted, it would answer 45 and the case would fail.
    g.cellLists[3] = {7, 8};
    g.cellLists[4] = {9};
    g.cellLists[5] = {12};
    g.cellLists[6] = {13};
    // Bit 15 marks an entry as an index into the simple faces, so 0x8000 is simple face 0, while a
    // plain 0 would be face 0.
    g.cellLists[7] = {0x8000};
    g.cellLists[15] = {10};
    // A cell's index is cx + 16 * cy, so 240 is column 0 of row 15, and 15 above is column 15 of
    // row 0.
    g.cellLists[240] = {11};
    return g;
}

// The height, face and tag are compared only when `found` is true; a miss is instead checked for
// leaving the outputs alone.
struct FloorCase {
    std::string name;
    Point point;
    bool found;
    float height = 0.0f;
    int face = -1; // index in `faces`, or simple face -2 - index
    // The default is the tag expected of a face that has no id or whose id is beyond the table.
    std::int32_t tag = -1;
};

TEST(CollisionGridFloor, AnswersTheHighestFloorAtOrBelowThePoint)
{
    // The points sit on both sides of each limit. x = 799.9 gives fx = (799.9 + 800) / 100 =
    // 15.999 and column 15, while 800 gives 16 and must not be clamped back. x = -800.01 gives fx
    // = -0.0001, which would truncate to column 0, so negative values have to be refused before
    // the conversion to an integer.
    const std::vector<FloorCase> cases{
        {"a flat floor at 100 with step 5 under z = 102 answers 105", {-750, 420, 102}, true, 105, 0},
        {"a floor exactly at the point's height counts", {-750, 420, 100}, true, 105, 0},
        {"a floor above the point is ignored for the lower one", {-750, 420, 99}, true, 50, 1, 10},
        {"faces not flagged as floors and other kinds are never floors", {-750, 420, 260}, true, 105, 0},
        {"the highest floor wins once the point is above it", {-750, 420, 300.5f}, true, 300, 2},
        {"a point below every floor has none", {-750, 420, 49}, false},
        {"of equal heights the first in the list wins", {-650, 420, 30}, true, 20, 5, 11},
        {"of equal heights the first in the list wins, other order", {-550, 420, 30}, true, 20, 6, 12},
        {"a sloped floor answers its height under the point", {-450, 420, 100}, true, 30, 7},
        {"a point on a sloped floor answers its own height", {-450, 420, 30}, true, 30, 7},
        {"a sloped floor's edges are tested at the floor's height", {-450, 440, 100}, false},
        {"a point below a sloped floor has none, and an upside-down plane is no floor", {-450, 420, 20}, false},
        {"inside a polygon", {-365, 420, 10}, true, 0, 9},
        {"on a polygon's first edge", {-380, 420, 10}, true, 0, 9},
        {"on a polygon's second edge", {-350, 420, 10}, true, 0, 9},
        {"just outside a polygon's first edge", {-381, 420, 10}, false},
        {"just outside a polygon's second edge", {-349, 420, 10}, false},
        {"a switched-off face id hides its face", {-250, 420, 100}, false},
        {"a face id beyond the count is always on, with tag -1", {-150, 420, 100}, true, 70, 13},
        {"a simple face can be a floor", {-50, 420, 100}, true, 80, -2, 11},
        {"fx = 15.999 uses column 15", {799.9f, 420, 10}, true, 0, 10},
        {"fx = 16 has no floor", {800, 420, 10}, false},
        {"fy = 15.999 uses row 15", {-750, 1199.95f, 10}, true, 0, 11},
        {"fy = 16 has no floor", {-750, 1200, 10}, false},
        {"the grid's origin is in cell 0", {-800, 400, 60}, true, 50, 1, 10},
        {"left of the grid", {-800.01f, 420, 60}, false},
        {"below the grid's first row", {-750, 399.99f, 60}, false},
        {"x not a number", {kNan, 420, 60}, false},
        {"y not a number", {-750, kNan, 60}, false},
        {"x infinite", {kInf, 420, 60}, false},
        {"y minus infinite", {-750, -kInf, 60}, false},
        {"x huge", {1e30f, 420, 60}, false},
        {"x hugely negative", {-3e38f, 420, 60}, false},
    };
    const CollisionGrid grid = gridOf(floorScene());
    for (const auto& c : cases) {
        // Start values that no case expects, so that a query which writes an output before it
        // knows it has a floor is caught on a miss.
        float height = -999.0f;
        const CollisionFace* face = nullptr;
        std::int32_t tag = -99;
        // A wrong result ends the whole test here, because the outputs compared below have no
        // meaning then; the later cases are not run.
        ASSERT_EQ(grid.findFloor(c.point, height, &face, &tag), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(height, -999.0f) << c.name;
            EXPECT_EQ(face, nullptr) << c.name;
            EXPECT_EQ(tag, -99) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(height, c.height) << c.name;
        // Undoes the encoding of FloorCase::face: -2 becomes simple face 0. The addresses are
        // compared, so the answer must point into this grid's own vectors and not at an equal
        // copy.
        const CollisionFace* expected = c.face >= 0 ? &grid.faces[c.face] : &grid.simpleFaces[-2 - c.face];
        EXPECT_EQ(face, expected) << c.name;
        EXPECT_EQ(tag, c.tag) << c.name;
        float alone = 0.0f;
        EXPECT_TRUE(grid.findFloor(c.point, alone)) << c.name << ": the face and tag outputs are optional";
        EXPECT_EQ(alone, height) << c.name;
    }
}

TEST(CollisionGridFloor, AStepMayLiftTheAnswerAboveThePoint)
{
    kit::FileCollisionGrid g;
    // The point is compared with the plane's height, and the step is added afterwards: at z = 100
    // the floor at 100 qualifies and answers 100 + 255 = 355. Read as a signed byte the step would
    // be -1 and the answer 99. At z = 400 both floors qualify, and 355 beats 300, so the highest
    // floor is chosen with the steps included.
    g.faces = {flatFloor(100, -1, 255), flatFloor(300)};
    g.cellLists[0] = {0, 1};
    const CollisionGrid grid = gridOf(g);
    float height = 0.0f;
    ASSERT_TRUE(grid.findFloor({10, 10, 100}, height));
    EXPECT_EQ(height, 355.0f) << "the step is an unsigned byte";
    ASSERT_TRUE(grid.findFloor({10, 10, 299}, height));
    EXPECT_EQ(height, 355.0f) << "the floor at 300 is above the point; 100 + 255 is taken";
    ASSERT_TRUE(grid.findFloor({10, 10, 400}, height));
    EXPECT_EQ(height, 355.0f) << "the stepped floor stays higher than the plain one at 300";
}

TEST(CollisionGridFloor, SwitchingAFaceIdShowsAndHidesItsFaces)
{
    CollisionGrid grid = gridOf(floorScene());
    // This point is in cell 5, whose only face has id 3, so the result depends on that switch
    // alone.
    const Point switched{-250, 420, 100};
    float height = 0.0f;
    EXPECT_FALSE(grid.findFloor(switched, height));
    grid.setFaceEnabled(3, 1);
    ASSERT_TRUE(grid.findFloor(switched, height));
    EXPECT_EQ(height, 60.0f);
    grid.setFaceEnabled(3, 0);
    EXPECT_FALSE(grid.findFloor(switched, height));
    grid.setFaceEnabled(3, 7);
    EXPECT_TRUE(grid.findFloor(switched, height)) << "any value but 0 switches on";
    // The switch is stored as 0 or 1, whatever was passed in; expectValidGrid holds grids to the
    // same rule.
    EXPECT_EQ(grid.faceEnabled[3], 1);

    // At z = 99 the floor at 50 is the only one in cell 0 that qualifies, since those at 100 and
    // 300 are above the point. Hiding id 0 therefore leaves no floor at all.
    grid.setFaceEnabled(0, 0);
    EXPECT_FALSE(grid.findFloor({-750, 420, 99}, height)) << "the floor at 50 has id 0";
}

TEST(CollisionGridFloor, IdsOutsideTheTableAreIgnoredWhenSwitching)
{
    CollisionGrid grid = gridOf(floorScene());
    const std::vector<std::uint8_t> before = grid.faceEnabled;
    // The table has four ids, so 4 is the first one past its end. -1 is what faces without an id
    // carry, and must not be used as an index either.
    for (const std::int32_t id : {-1, 4, 5, 1000, std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::min()})
        grid.setFaceEnabled(id, 0);
    // Comparing the whole table shows that no other id was switched by mistake.
    EXPECT_EQ(grid.faceEnabled, before);
    float height = 0.0f;
    ASSERT_TRUE(grid.findFloor({-750, 420, 102}, height)) << "faces without an id cannot be switched off";
    EXPECT_EQ(height, 105.0f);
    ASSERT_TRUE(grid.findFloor({-150, 420, 100}, height)) << "nor faces whose id is beyond the count";
    EXPECT_EQ(height, 70.0f);
}

TEST(CollisionGridFloor, AnEmptyGridHasNoFloor)
{
    // A refused read leaves a grid equal to this one, so the queries have to cope with it.
    const CollisionGrid empty;
    float height = 5.0f;
    EXPECT_FALSE(empty.findFloor({0, 0, 0}, height));
    EXPECT_FALSE(empty.findFloor({-1e9f, 1e9f, 0}, height));
    EXPECT_EQ(height, 5.0f);
}

// Cells of 100 x 100 from (0, 0). Radius 20 throughout.
// Row 0: walls facing -x at x = 150 (id 0, tag 7) and x = 170, both for 0 <= y <= 100.
// Row 2: a wall facing -x at x = 110, listed in cell (1, 2) only.
// Row 3: a wall facing -x at x = 150 for 300 <= y <= 400, and one facing -y at y = 395.
// Row 4: a wall facing -x at x = -50, left of the grid, listed in cell (0, 4).
// Row 5: a flat floor at z = 0.
kit::FileCollisionGrid wallScene()
{
    // The origin and cell size keep the defaults of FileCollisionGrid; the cell lists and all the
    // points of the wall and slide cases depend on them.
    kit::FileCollisionGrid g;
    g.faceIds = {{1, 7}};
    // The two edges keep 0 <= y <= 100: the second one reads -y >= -100.
    const std::vector<kit::FilePlane> row0{filePlane(0, 1, 0, 0), filePlane(0, -1, 0, -100)};
    g.faces = {
        {0, 0, 0, filePlane(-1, 0, 0, -150), 2, row0},                                                  // 0
        {-1, 0, 0, filePlane(-1, 0, 0, -170), 2, row0},                                                 // 1
        {-1, 0, 0, filePlane(-1, 0, 0, -150), 2, {filePlane(0, 1, 0, 300), filePlane(0, -1, 0, -400)}}, // 2
        {-1, 0, 0, filePlane(0, -1, 0, -395), 0, {}},                                                   // 3
        {-1, 0, 0, filePlane(-1, 0, 0, -110), 0, {}},                                                   // 4
        {-1, 2, 0, filePlane(0, 0, 1, 0, 2), 0, {}},                                                    // 5
        {-1, 0, 0, filePlane(-1, 0, 0, 50), 0, {}},                                                     // 6
    };
    g.cellLists[0] = {0};
    // The farther wall (x = 170) comes first, so a search that stopped at the first hit in the
    // list would report t = 0.5 instead of 0.3.
    g.cellLists[1] = {1, 0};
    // Cell (1, 1) lists the wall as well, because moves at y = 100 and y = 105 are in row 1. They
    // must find the face there for its edge to decide between a hit and a miss.
    g.cellLists[17] = {0};
    // Cell (0, 2) leaves this wall out on purpose: a move from x = 60 to 95 stays in column 0, but
    // with the radius it reaches 115, so the search has to look into column 1 to find the wall at
    // 110.
    g.cellLists[33] = {4};
    g.cellLists[48] = {2, 3};
    g.cellLists[49] = {2, 3};
    g.cellLists[64] = {6};
    g.cellLists[80] = {5};
    return g;
}

// `point` is where the mover's centre is at the hit, one radius in front of the face, not the spot
// touched on the wall. The values of t, point and normal are not compared for a miss.
struct WallCase {
    std::string name;
    Point from;
    Point to;
    bool hit;
    float t = 2.0f;
    Point point{};
    Point normal{};
    float radius = 20.0f;
};

// A fatal failure in here returns from this helper only; the calling test goes on with its next
// statement.
void expectWallCases(const CollisionGrid& grid, const std::vector<WallCase>& cases)
{
    for (const auto& c : cases) {
        WallHit hit;
        // The hit starts with values a miss must clear, which shows that the query resets its
        // output even when it finds nothing.
        hit.t = -1.0f;
        hit.point = {9, 9, 9};
        ASSERT_EQ(grid.segmentHitsWalls(c.from, c.to, c.radius, hit), c.hit) << c.name;
        if (!c.hit) {
            EXPECT_EQ(hit, WallHit{}) << c.name;
            continue;
        }
        EXPECT_FLOAT_EQ(hit.t, c.t) << c.name;
        for (int k = 0; k < 3; ++k) {
            // The point is computed along the move and gets a tolerance, while the normal must
            // equal the plane's exactly.
            EXPECT_NEAR(hit.point[k], c.point[k], 1e-3f) << c.name << " point " << k;
            EXPECT_EQ(hit.normal[k], c.normal[k]) << c.name << " normal " << k;
        }
    }
}

TEST(CollisionGridWalls, FindsTheEarliestFaceTheMoveRunsInto)
{
    const Point minusX{-1, 0, 0};
    // A face is hit when the start is at least the radius in front of it and the end is closer
    // than that, at t = (start - radius) / (start - end) in distances to the plane. From x = 100
    // to 131 the distance to the wall at 150 falls from 50 to 19, so t = 30 / 31. The move from
    // 140 to 150 starts only 10 in front of that wall and is let through; it ends exactly 20 in
    // front of the wall at 170, which is free too.
    const std::vector<WallCase> cases{
        {"the nearer of two walls, whatever the list order", {100, 50, 0}, {200, 50, 0}, true, 0.3f, {130, 50, 0}, minusX},
        {"a move starting less than the radius in front passes through", {140, 50, 0}, {150, 50, 0}, false},
        {"a mover pressed against a wall can move away", {140, 50, 0}, {100, 50, 0}, false},
        {"a move ending exactly the radius in front is free", {100, 50, 0}, {130, 50, 0}, false},
        {"a move ending just closer than the radius hits", {100, 50, 0}, {131, 50, 0}, true, 30.0f / 31.0f,
         {130, 50, 0}, minusX},
        {"a move starting exactly the radius in front hits at once", {130, 50, 0}, {200, 50, 0}, true, 0.0f,
         {130, 50, 0}, minusX},
        {"walls are not hit from behind", {200, 50, 0}, {100, 50, 0}, false},
        {"a move passing beside the polygon's edge is free", {100, 105, 0}, {200, 105, 0}, false},
        {"a move along the polygon's edge hits", {100, 100, 0}, {200, 100, 0}, true, 0.3f, {130, 100, 0}, minusX},
        {"a wall in the next cell stops a mover whose centre stays in this one", {60, 250, 0}, {95, 250, 0}, true,
         30.0f / 35.0f, {90, 250, 0}, minusX},
        {"floors stop moves too", {50, 550, 50}, {50, 550, -50}, true, 0.3f, {50, 550, 20}, {0, 0, 1}},
        {"a move left of the grid is tested against column 0", {-300, 450, 0}, {-60, 450, 0}, true, 230.0f / 240.0f,
         {-70, 450, 0}, minusX},
        {"a smaller radius lets the mover closer", {100, 50, 0}, {200, 50, 0}, true, 0.45f, {145, 50, 0}, minusX, 5.0f},
        {"a start that is not a number hits nothing", {kNan, 50, 0}, {200, 50, 0}, false},
        {"an end that is not a number hits nothing", {100, 50, 0}, {200, kNan, 0}, false},
        {"a radius that is not a number hits nothing", {100, 50, 0}, {200, 50, 0}, false, 2.0f, {}, {}, kNan},
        {"a move between infinities hits nothing", {-kInf, 50, 0}, {kInf, 50, 0}, false},
    };
    expectWallCases(gridOf(wallScene()), cases);
}

TEST(CollisionGridWalls, SwitchedOffWallsLetMovesThrough)
{
    CollisionGrid grid = gridOf(wallScene());
    grid.setFaceEnabled(0, 0);
    // Only the wall at x = 170 is left: it starts 70 away, so t = (70 - 20) / 100 = 0.5 and the
    // centre stops at 150.
    expectWallCases(grid, {{"the wall behind it is hit instead", {100, 50, 0}, {200, 50, 0}, true, 0.5f, {150, 50, 0},
                            {-1, 0, 0}}});
    grid.setFaceEnabled(0, 1);
    expectWallCases(grid, {{"switched on again", {100, 50, 0}, {200, 50, 0}, true, 0.3f, {130, 50, 0}, {-1, 0, 0}}});
}

TEST(CollisionGridWalls, AnEmptyGridHasNoWalls)
{
    expectWallCases(CollisionGrid{}, {{"empty", {0, 0, 0}, {1000, 1000, 0}, false}});
}

struct SlideCase {
    std::string name;
    Point from;
    Point to;
    bool blocked;
    Point end;
};

TEST(CollisionGridSlide, SlidesAlongTheWallOrStays)
{
    // A blocked target is moved back along the wall's normal until it is radius + 1.5 in front:
    // 150 - 21.5 = 128.5, with the other coordinates kept. In the blocked slide this gives (128.5,
    // 380), which is only 15 from the wall at y = 395, so the second wall refuses it and the mover
    // stays where it started.
    const std::vector<SlideCase> cases{
        {"a free move ends at its target", {10, 50, 0}, {60, 50, 0}, false, {60, 50, 0}},
        {"a slanted move slides along the wall, 1.5 beyond the radius", {100, 50, 0}, {200, 80, 0}, true,
         {128.5f, 80, 0}},
        {"a head-on move stops 1.5 beyond the radius", {100, 50, 0}, {200, 50, 0}, true, {128.5f, 50, 0}},
        {"a blocked slide stays at its start", {100, 350, 0}, {200, 380, 0}, true, {100, 350, 0}},
        {"a fall onto a floor ends above it", {50, 550, 50}, {60, 550, -50}, true, {60, 550, 21.5f}},
    };
    const CollisionGrid grid = gridOf(wallScene());
    for (const auto& c : cases) {
        // No case ends here, so an `end` that was never written shows up, also when the mover
        // stays at its start.
        Point end{-1, -1, -1};
        EXPECT_EQ(grid.moveWithSlide(c.from, c.to, 20.0f, end), c.blocked) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(end[k], c.end[k], 1e-3f) << c.name << " coordinate " << k;
    }
}

TEST(CollisionGridSlide, AnEmptyGridLetsEveryMoveThrough)
{
    Point end{};
    EXPECT_FALSE(CollisionGrid{}.moveWithSlide({1, 2, 3}, {4, 5, 6}, 20.0f, end));
    // Compared exactly: a free move hands back the target itself, not a position recomputed along
    // the way.
    EXPECT_EQ(end, (Point{4, 5, 6}));
}

} // namespace
} // namespace duskward
