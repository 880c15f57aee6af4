/*
 * Checks buildViewMask, which lays a grid of four cells per picture pixel over a view's glass
 * rectangle and marks with 255 the one region the mask polygons leave free. Tests take a view from
 * glassView, add polygons where needed and let differences count the cells that stray from a
 * predicate. The helpers run the projection backwards, so a test names picture or grid positions
 * while the view holds camera points. Hand-made cases pin down single rules: usable input,
 * widening by 0.7 cells, size and choice of the region, clearing of rows. Random scenes are
 * compared with referenceMask.
 */
#include "data/camera_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace duskward {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A camera of focal length 320 with a glass rectangle: a camera point at depth 320 lands on the
// picture at (320 + x, 240 - z).
CameraView glassView(float left, float top, float width, float height)
{
    CameraView view;
    view.focalLength = 320;
    view.hasGlass = true;
    view.glassRect = {left, top, width, height};
    return view;
}

// The camera point at `depth` seen at picture point (px, py).
BackgroundVertex seenAt(float px, float py, float depth = 320)
{
    // Inverts px = 320 + 320 * x / depth and py = 240 - 320 * z / depth: for px = 400 at depth 640
    // it gives x = 160, which projects back to 80 pixels right of the centre.
    return {(px - 320) * depth / 320, depth, (240 - py) * depth / 320, 0, 0};
}

// A strip of four vertices covering the picture rectangle x0 .. x1, y0 .. y1.
void addQuad(CameraView& view, float x0, float y0, float x1, float y1, std::uint32_t kind = 0, float depth = 320)
{
    const auto base = static_cast<std::uint32_t>(view.maskVertices.size());
    // The order is top left, top right, bottom left, bottom right. In a strip each later vertex
    // forms a triangle with the two before it, so going round the outline would leave part of the
    // rectangle uncovered.
    view.maskVertices.push_back(seenAt(x0, y0, depth));
    view.maskVertices.push_back(seenAt(x1, y0, depth));
    view.maskVertices.push_back(seenAt(x0, y1, depth));
    view.maskVertices.push_back(seenAt(x1, y1, depth));
    const auto first = static_cast<std::uint32_t>(view.maskIndices.size());
    view.maskIndices.insert(view.maskIndices.end(), {base, base + 1, base + 2, base + 3});
    view.maskPolygons.push_back({kind, first, 4});
}

// Grid coordinates (four cells per picture pixel, from the rectangle's corner) as picture ones.
float pictureX(const CameraView& view, float gridX)
{
    return view.glassRect[0] + gridX / 4;
}
float pictureY(const CameraView& view, float gridY)
{
    return view.glassRect[1] + gridY / 4;
}

// Adds a quad given in grid coordinates.
void addGridQuad(CameraView& view, float x0, float y0, float x1, float y1)
{
    addQuad(view, pictureX(view, x0), pictureY(view, y0), pictureX(view, x1), pictureY(view, y1));
}

// Counts the cells where the mask differs from `inside`.
std::size_t differences(const ViewMask& mask, const std::function<bool(int x, int y)>& inside)
{
    std::size_t wrong = 0;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            wrong += mask.bytes[static_cast<std::size_t>(y * mask.width + x)] != (inside(x, y) ? 255 : 0);
    return wrong;
}

void expectWholeGrid(const ViewMask& mask, int width, int height)
{
    // The sizes are asserted first, because the count below goes by the mask's own width and
    // height and finds no differences in an empty mask.
    ASSERT_EQ(mask.width, width);
    ASSERT_EQ(mask.height, height);
    ASSERT_EQ(mask.bytes.size(), static_cast<std::size_t>(width * height));
    EXPECT_EQ(differences(mask, [](int, int) { return true; }), 0u);
}

TEST(ViewMaskBuild, NeedsGlassAFocalLengthAndAUsableRectangle)
{
    struct Case {
        const char* name;
        std::function<void(CameraView&)> change;
    };
    // Each case spoils a view that would otherwise give a 40 x 40 mask. A value that is not a
    // number compares false with every limit, so a plain test such as "width < 1" would let it
    // through.
    const Case cases[] = {
        {"no glass", [](CameraView& v) { v.hasGlass = false; }},
        {"no focal length", [](CameraView& v) { v.focalLength = 0; }},
        {"negative focal length", [](CameraView& v) { v.focalLength = -320; }},
        {"focal length not a number", [](CameraView& v) { v.focalLength = kNaN; }},
        {"narrower than a pixel", [](CameraView& v) { v.glassRect[2] = 0.99f; }},
        {"lower than a pixel", [](CameraView& v) { v.glassRect[3] = 0.5f; }},
        {"negative width", [](CameraView& v) { v.glassRect[2] = -10; }},
        {"width not a number", [](CameraView& v) { v.glassRect[2] = kNaN; }},
        {"infinite height", [](CameraView& v) { v.glassRect[3] = kInf; }},
        {"wider than the picture", [](CameraView& v) { v.glassRect[2] = 640.5f; }},
        {"higher than the picture", [](CameraView& v) { v.glassRect[3] = 481; }},
        {"huge", [](CameraView& v) { v.glassRect = {0, 0, 3e38f, 3e38f}; }},
        {"left not a number", [](CameraView& v) { v.glassRect[0] = kNaN; }},
        {"infinite top", [](CameraView& v) { v.glassRect[1] = -kInf; }},
    };
    for (const auto& c : cases) {
        CameraView view = glassView(100, 100, 10, 10);
        c.change(view);
        EXPECT_EQ(buildViewMask(view, 1, 1), ViewMask{}) << c.name;
    }
}

TEST(ViewMaskBuild, AnUncoveredRectangleIsAllMask)
{
    expectWholeGrid(buildViewMask(glassView(100, 100, 10, 10), 1, 1), 40, 40);
    // Sides are rounded up to whole pixels.
    expectWholeGrid(buildViewMask(glassView(0, 0, 10.2f, 3.5f), 1, 1), 44, 16);
    expectWholeGrid(buildViewMask(glassView(0, 0, 1, 1), 1, 1), 4, 4);
    expectWholeGrid(buildViewMask(glassView(-50, 600, 640, 480), 1, 1), 2560, 1920);
}

TEST(ViewMaskBuild, TrianglesCoverCellsWithinSevenTenthsOfACell)
{
    CameraView view = glassView(100, 100, 10, 10);
    // The quad runs far past the grid on its other three sides, so only the edge at 20 decides
    // which cells are covered.
    addGridQuad(view, -40, -40, 20, 80); // up to the grid column boundary 20
    const ViewMask mask = buildViewMask(view, 1, 1);
    ASSERT_EQ(mask.width, 40);
    // Column 20 (centre 20.5) is within 0.7 of the quad; column 21 (21.5) is not.
    EXPECT_EQ(differences(mask, [](int x, int) { return x >= 21; }), 0u);

    view = glassView(100, 100, 10, 10);
    addGridQuad(view, 10.8f, -40, 80, 80); // column 10 (centre 10.5) lies 0.3 away
    EXPECT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x <= 9; }), 0u);

    view = glassView(100, 100, 10, 10);
    addGridQuad(view, 11.3f, -40, 80, 80); // column 10 lies 0.8 away
    EXPECT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x <= 10; }), 0u);
}

TEST(ViewMaskBuild, SlantedEdgesAreWidenedAlongTheirNormal)
{
    // One triangle over the grid's lower left half, its slanted edge the diagonal x = y.
    CameraView view = glassView(0, 0, 10, 10);
    // In grid coordinates the corners are (0, 0), (0, 200) and (200, 200), so within the 40 x 40
    // grid only the diagonal parts covered from free. The 780 cells above it are enough to be
    // kept.
    view.maskVertices = {seenAt(0, 0), seenAt(0, 50), seenAt(50, 50)};
    view.maskIndices = {0, 1, 2};
    view.maskPolygons = {{0, 0, 3}};
    const ViewMask mask = buildViewMask(view, 1, 1);
    // A centre (x + 0.5, y + 0.5) is covered when (x - y) / sqrt 2 <= 0.7, that is x - y <= 0
    // (x - y = 1 lies 0.707 away).
    EXPECT_EQ(differences(mask, [](int x, int y) { return x - y >= 1; }), 0u);
}

TEST(ViewMaskBuild, TheRegionMustHoldAFifthOfTheGrid)
{
    // 1600 cells: a region of 320 (8 columns) is enough, 280 (7) is not.
    CameraView view = glassView(100, 100, 10, 10);
    addGridQuad(view, -40, -40, 31, 80);
    EXPECT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x >= 32; }), 0u);
    view = glassView(100, 100, 10, 10);
    addGridQuad(view, -40, -40, 32, 80);
    EXPECT_EQ(buildViewMask(view, 1, 1), ViewMask{});
}

TEST(ViewMaskBuild, AFifthIsCountedInWholeCells)
{
    // 24 x 16 = 384 cells, a fifth 76 (76.8 before rounding down): a region of 19 x 4 cells.
    const auto maskWith = [](float coverFrom) {
        CameraView view = glassView(0, 0, 6, 4);
        addGridQuad(view, -8, 4.5f, 40, 40);        // rows 4 and below
        addGridQuad(view, coverFrom, -8, 40, 40); // columns from about coverFrom
        return buildViewMask(view, 1, 1);
    };
    // An edge at 19.5 covers column 19, whose centre lies on it, but not column 18, a whole cell
    // away: 19 x 4 = 76 cells remain, just enough. An edge at 18.5 leaves 18 x 4 = 72, too few.
    EXPECT_EQ(differences(maskWith(19.5f), [](int x, int y) { return x <= 18 && y <= 3; }), 0u);
    EXPECT_EQ(differences(maskWith(20.5f), [](int x, int y) { return x <= 19 && y <= 3; }), 0u);
    EXPECT_EQ(maskWith(18.5f), ViewMask{});
}

TEST(ViewMaskBuild, TheLargestRegionIsKeptTheFirstOnATie)
{
    struct Case {
        float bandFrom, bandTo;
        int firstMaskColumn, lastMaskColumn;
    };
    // A band covering columns from ceil(bandFrom - 1.2) to floor(bandTo + 0.2).
    const Case cases[] = {{14.5f, 24.5f, 25, 39}, {15.5f, 25.5f, 0, 14}, {14.5f, 25.5f, 0, 13}};
    // The first band covers columns 14 .. 24 and leaves 14 and 15 columns, so the right side wins.
    // The second covers 15 .. 25 and leaves 15 and 14. The third covers 14 .. 25 and leaves 14 on
    // both sides, a tie.
    for (const auto& c : cases) {
        CameraView view = glassView(0, 0, 10, 10);
        addGridQuad(view, c.bandFrom, -10, c.bandTo, 50);
        const ViewMask mask = buildViewMask(view, 1, 1);
        EXPECT_EQ(differences(mask, [&](int x, int) { return x >= c.firstMaskColumn && x <= c.lastMaskColumn; }), 0u)
            << c.bandFrom << " .. " << c.bandTo;
    }
}

TEST(ViewMaskBuild, RegionsAreFourConnected)
{
    // Two quads meeting corner to corner split the rest into two regions touching only diagonally.
    CameraView view = glassView(0, 0, 10, 10);
    addGridQuad(view, -10, -10, 19.5f, 19.5f); // top left: cells 0 .. 19
    addGridQuad(view, 20.5f, 20.5f, 50, 50);   // bottom right: cells 20 .. 39
    // If diagonal contact joined regions, cells (20, 19) and (19, 20) would link the two into one
    // of 800 cells. Row by row, (20, 0) is met before (0, 20).
    const ViewMask mask = buildViewMask(view, 1, 1);
    // Top right (x 20 .. 39, y 0 .. 19) and bottom left are 400 cells each: the first found stays.
    EXPECT_EQ(differences(mask, [](int x, int y) { return x >= 20 && y <= 19; }), 0u);
}

TEST(ViewMaskBuild, BothGroupsOfPolygonsCover)
{
    CameraView view = glassView(100, 100, 10, 10);
    addQuad(view, pictureX(view, -40), pictureY(view, -40), pictureX(view, 20), pictureY(view, 80), 3);
    EXPECT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x >= 21; }), 0u);
}

TEST(ViewMaskBuild, UnusableTrianglesAreSkipped)
{
    struct Case {
        const char* name;
        std::function<void(CameraView&)> spoil;
    };
    // Each entry ruins both triangles of the quad. The near limit case scales x and z with the
    // depth, so the picture points stay put and only the depth of 0.99 is at fault. With two
    // vertices left both triangles break, since each uses the third. Equal z puts all corners on
    // one picture row, which gives no area. A count of 5 exceeds the 4 stored indices and drops
    // the whole polygon.
    const Case cases[] = {
        {"behind the near limit", [](CameraView& v) { for (auto& p : v.maskVertices) { p.x *= 0.99f / 320; p.z *= 0.99f / 320; p.y = 0.99f; } }},
        {"behind the camera", [](CameraView& v) { for (auto& p : v.maskVertices) p.y = -p.y; }},
        {"depth not a number", [](CameraView& v) { for (auto& p : v.maskVertices) p.y = kNaN; }},
        {"corner not a number", [](CameraView& v) { for (auto& p : v.maskVertices) p.x = kNaN; }},
        {"corner infinite", [](CameraView& v) { for (auto& p : v.maskVertices) p.z = kInf; }},
        {"vertex missing", [](CameraView& v) { v.maskVertices.resize(2); }},
        {"flat", [](CameraView& v) { for (auto& p : v.maskVertices) p.z = 0; }},
        {"polygon past the indices", [](CameraView& v) { v.maskPolygons[0].count = 5; }},
    };
    for (const auto& c : cases) {
        CameraView view = glassView(100, 100, 10, 10);
        addGridQuad(view, -40, -40, 20, 80);
        ASSERT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x >= 21; }), 0u);
        c.spoil(view);
        const ViewMask mask = buildViewMask(view, 1, 1);
        // Skipped triangles do not fail the build: the grid keeps its size and is all mask. The
        // width tells this from an empty mask, which has no differences either.
        EXPECT_EQ(mask.width, 40) << c.name;
        EXPECT_EQ(differences(mask, [](int, int) { return true; }), 0u) << c.name;
    }
}

TEST(ViewMaskBuild, DepthOfOneIsEnough)
{
    CameraView view = glassView(100, 100, 10, 10);
    addQuad(view, pictureX(view, -40), pictureY(view, -40), pictureX(view, 20), pictureY(view, 80), 0, 1.0f);
    EXPECT_EQ(differences(buildViewMask(view, 1, 1), [](int x, int) { return x >= 21; }), 0u);
}

TEST(ViewMaskBuild, TrianglesFarAwayOrHugeStayInTheGrid)
{
    CameraView view = glassView(100, 100, 10, 10);
    addQuad(view, 5000, 5000, 6000, 6000);
    // Coordinates near 1e30 are finite floats but do not fit a 64-bit integer, so a triangle's box
    // has to be clipped to the grid before cell numbers are made from it.
    addQuad(view, -1e30f, 0, -1e29f, 1);
    expectWholeGrid(buildViewMask(view, 1, 1), 40, 40);
    // A triangle over the whole rectangle leaves nothing.
    addQuad(view, -1e30f, -1e30f, 1e30f, 1e30f);
    EXPECT_EQ(buildViewMask(view, 1, 1), ViewMask{});
}

TEST(ViewMaskBuild, LevelThreeViewsLoseRowsFromTheTop)
{
    struct Case {
        std::int32_t level, view;
        int cleared; // cells from each column's first mask cell
    };
    // Among these pairs only views 1 and 19 of level 3 lose rows; changing just the level or just
    // the view clears nothing.
    const Case cases[] = {{3, 1, 88}, {3, 19, 16}, {3, 2, 0}, {4, 1, 0}, {1, 19, 0}};
    for (const auto& c : cases) {
        const ViewMask mask = buildViewMask(glassView(0, 0, 10, 30), c.level, c.view);
        ASSERT_EQ(mask.height, 120);
        EXPECT_EQ(differences(mask, [&](int, int y) { return y >= c.cleared; }), 0u) << c.level << "/" << c.view;
    }
}

TEST(ViewMaskBuild, RowsAreClearedFromEachColumnsFirstMaskCell)
{
    // A block over columns 0 .. 20 and rows 0 .. 40: those columns start their mask at row 41.
    for (const auto& [viewNumber, cleared] : {std::pair{19, 16}, std::pair{1, 88}}) {
        CameraView view = glassView(0, 0, 10, 30);
        addGridQuad(view, -40, -40, 20.5f, 40.5f);
        const ViewMask mask = buildViewMask(view, 3, viewNumber);
        // For view 1 the left columns would start at 41 + 88 = 129, past the last row 119, and end
        // up empty. The other 19 columns keep 32 rows, 608 cells in all and less than a fifth of
        // 4800. The mask is still returned, so the size is tested before the clearing.
        ASSERT_EQ(mask.width, 40);
        // Past the bottom the clearing stops at the grid's end.
        EXPECT_EQ(differences(mask,
                              [&](int x, int y) {
                                  const int firstRow = x <= 20 ? 41 : 0;
                                  return y >= firstRow + cleared;
                              }),
                  0u)
            << viewNumber;
    }
}

// The mask worked out cell by cell, as plainly as it is defined: every cell of each triangle's
// box (one cell wider on each side) tested against the three widened edges, then a breadth-first search for regions.
ViewMask referenceMask(const CameraView& view)
{
    // Glass, focal length and rectangle are not checked here and have to be usable. Clearing of
    // rows is left out, so results can be compared only for a level and view that clear nothing.
    const auto [left, top, rw, rh] = view.glassRect;
    const int w = 4 * static_cast<int>(std::ceil(rw));
    const int h = 4 * static_cast<int>(std::ceil(rh));
    // One array serves both passes: triangles write 1, then the search puts region numbers over
    // cells that are still 0, so it never enters a covered cell or an earlier region.
    std::vector<int> cell(static_cast<std::size_t>(w * h), 0); // 0 free, 1 covered, 2+ region number
    const auto triangles = view.maskTriangles();
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        double X[3], Y[3];
        bool usable = true;
        for (int k = 0; k < 3; ++k) {
            const auto number = triangles[t + static_cast<std::size_t>(k)];
            // The negated >= also makes a depth that is not a number unusable.
            if (number >= view.maskVertices.size() || !(view.maskVertices[number].y >= 1.0f)) {
                usable = false;
                break;
            }
            const auto& v = view.maskVertices[number];
            const double f = view.focalLength;
            X[k] = 4 * (f * v.x / v.y + 320.0 - left);
            Y[k] = 4 * (240.0 - f * v.z / v.y - top);
            usable = usable && std::isfinite(X[k]) && std::isfinite(Y[k]);
        }
        const double area2 = (Y[2] - Y[0]) * (X[1] - X[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
        if (!usable || !(std::fabs(area2) >= 1e-6))
            continue;
        // The area's sign gives the winding. Multiplying by it makes the edge values positive
        // inside for either order of the corners.
        const double s = area2 > 0 ? 1.0 : -1.0;
        // The bounds stay doubles because huge corners would not fit an int. The box matters at
        // sharp corners, where the widened edges meet much further out than 0.7 cells.
        const double x0 = std::floor(std::min({X[0], X[1], X[2]})) - 1, x1 = std::ceil(std::max({X[0], X[1], X[2]})) + 1;
        const double y0 = std::floor(std::min({Y[0], Y[1], Y[2]})) - 1, y1 = std::ceil(std::max({Y[0], Y[1], Y[2]})) + 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x < x0 || x > x1 || y < y0 || y > y1)
                    continue;
                bool inside = true;
                for (int e = 0; e < 3; ++e) {
                    const int n = (e + 1) % 3;
                    // This cross product is the distance from the edge times the edge's length, so
                    // comparing it with -0.7 times that length admits centres up to 0.7 cells
                    // outside without a division.
                    const double value = ((X[n] - X[e]) * (y + 0.5 - Y[e]) - (Y[n] - Y[e]) * (x + 0.5 - X[e])) * s;
                    inside = inside && value >= -0.7 * std::hypot(X[n] - X[e], Y[n] - Y[e]);
                }
                if (inside)
                    cell[static_cast<std::size_t>(y * w + x)] = 1;
            }
    }
    int regions = 0, best = 0;
    std::size_t bestSize = 0;
    for (int start = 0; start < w * h; ++start) {
        if (cell[static_cast<std::size_t>(start)] != 0)
            continue;
        const int id = 2 + regions++;
        std::size_t size = 0;
        std::deque<int> queue{start};
        cell[static_cast<std::size_t>(start)] = id;
        while (!queue.empty()) {
            const int c = queue.front();
            queue.pop_front();
            ++size;
            const int x = c % w, y = c / w;
            const std::pair<int, int> next[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& [nx, ny] : next)
                if (nx >= 0 && nx < w && ny >= 0 && ny < h && cell[static_cast<std::size_t>(ny * w + nx)] == 0) {
                    // A cell is marked when queued, not when taken out; otherwise two neighbours
                    // could queue it twice and inflate the size.
                    cell[static_cast<std::size_t>(ny * w + nx)] = id;
                    queue.push_back(ny * w + nx);
                }
        }
        // Starting cells are tried row by row and a later region must be strictly larger to win,
        // so the first stays on a tie.
        if (size > bestSize) {
            bestSize = size;
            best = id;
        }
    }
    // Integer division rounds the fifth down: a grid of 124 x 84 = 10416 cells needs 2083.
    if (bestSize == 0 || bestSize < static_cast<std::size_t>(w * h / 5))
        return {};
    ViewMask mask{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h))};
    for (std::size_t i = 0; i < cell.size(); ++i)
        mask.bytes[i] = cell[i] == best ? 255 : 0;
    return mask;
}

TEST(ViewMaskBuild, AgreesWithTheCellByCellDefinition)
{
    std::mt19937 random(1234);
    const auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    std::size_t masks = 0;
    for (int scene = 0; scene < 100; ++scene) {
        CameraView view = glassView(50.3f, 70.6f, 30.5f, 20.2f);
        const int count = 1 + scene % 12;
        for (int t = 0; t < count; ++t) {
            // Every triangle adds three vertices and three indices, so base is both its first
            // vertex and its first index.
            const auto base = static_cast<std::uint32_t>(view.maskVertices.size());
            // Corners fall in and around the rectangle, which spans 50.3 .. 80.8 by 70.6 .. 90.8.
            // Depths from 0.5 up can fall below the limit of 1, so skipped triangles can occur
            // too.
            for (int k = 0; k < 3; ++k)
                view.maskVertices.push_back(seenAt(uniform(30, 100), uniform(50, 110), uniform(0.5f, 900)));
            view.maskIndices.insert(view.maskIndices.end(), {base, base + 1, base + 2});
            view.maskPolygons.push_back({static_cast<std::uint32_t>(t % 2), base, 3});
        }
        const ViewMask expected = referenceMask(view);
        masks += expected.width != 0;
        EXPECT_EQ(buildViewMask(view, 1, 1), expected) << "scene " << scene;
    }
    // The comparison must meet both outcomes: more than 10 scenes have to give a mask and at least
    // one has to give none.
    EXPECT_GT(masks, 10u);
    EXPECT_LT(masks, 100u);
}

} // namespace
} // namespace duskward
