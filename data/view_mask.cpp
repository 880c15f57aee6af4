// The view mask of a camera view: the part of its glass rectangle that the depth mesh leaves
// uncovered, found on a grid of four cells per picture pixel.
//
// The mesh's triangles, widened by 0.7 cell, cover grid cells; the largest 4-connected region of
// uncovered cells is the mask when it holds at least a fifth of the grid. A triangle covers the
// cells whose centres pass its three edge tests. Each test is a monotone function of the column
// within a row, so the covered cells of a row form one run whose ends a search finds with the
// very same tests (starting from the ends found in the row above); the runs go into a difference
// array, so that overlapping triangles cost nothing per cell. Regions are filled with a queue.
#include "data/camera_view.h"

#include <algorithm>
#include <cmath>

namespace duskward {
namespace {

// Views of level 3 whose mask loses rows (in picture pixels) from the top of every column.
struct MaskException {
    std::int32_t level;
    std::int32_t view;
    std::int32_t rows;
};
constexpr MaskException kMaskExceptions[] = {{3, 1, 22}, {3, 19, 4}};

constexpr int kCellsPerPixel = 4;
constexpr double kWidening = 0.7;
constexpr double kMinDoubleArea = 1e-6;

std::int32_t exceptionRows(std::int32_t level, std::int32_t view)
{
    for (const auto& e : kMaskExceptions)
        if (e.level == level && e.view == view)
            return e.rows;
    return 0;
}

struct GridPoint {
    double x = 0.0;
    double y = 0.0;
};

// One edge test of a triangle: a cell centre c passes when
// ((q.x - p.x)(c.y - p.y) - (q.y - p.y)(c.x - p.x)) s >= -0.7 |q - p|.
struct EdgeTest {
    GridPoint p, q;
    double sign = 1.0;
    double limit = 0.0;

    bool passes(double cx, double cy) const
    {
        return ((q.x - p.x) * (cy - p.y) - (q.y - p.y) * (cx - p.x)) * sign >= limit;
    }
};

// The first column of a .. b where a predicate that only turns from false to true along the
// columns holds, b + 1 when it nowhere does. The search starts at `hint` (the answer of the row
// above, usually a cell or two away) and gallops outwards before it halves.
template <typename Predicate>
int firstPassing(int a, int b, int hint, const Predicate& holds)
{
    hint = std::clamp(hint, a, b);
    int lo = a;
    int hi = b + 1; // holds at hi, or hi is b + 1
    if (holds(hint)) {
        hi = hint;
        for (int step = 1;; step *= 2) {
            const int probe = hi - step;
            if (probe < a)
                break;
            if (!holds(probe)) {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    } else {
        lo = hint + 1;
        for (int step = 1;; step *= 2) {
            const int probe = lo + step - 1;
            if (probe > b)
                break;
            if (holds(probe)) {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    }
    while (lo < hi) {
        const int m = lo + (hi - lo) / 2;
        if (holds(m))
            hi = m;
        else
            lo = m + 1;
    }
    return lo;
}

// Narrows lo .. hi (inclusive) to the columns of `row` that pass the edge test: a run at one end
// of the range. False when none passes. `hint` carries the boundary from row to row.
bool narrowRun(const EdgeTest& edge, int row, int& lo, int& hi, int& hint)
{
    const double cy = row + 0.5;
    const auto passes = [&](int column) { return edge.passes(column + 0.5, cy); };
    // The test grows with the column when -(q.y - p.y) s is positive.
    const double slope = -(edge.q.y - edge.p.y) * edge.sign;
    if (slope == 0.0)
        return passes(lo);
    if (slope > 0.0) {
        hint = firstPassing(lo, hi, hint, passes);
        lo = hint;
        return lo <= hi;
    }
    hint = firstPassing(lo, hi, hint, [&](int column) { return !passes(column); });
    hi = hint - 1;
    return lo <= hi;
}

class CoverageGrid {
public:
    CoverageGrid(int width, int height)
        : width_(width), height_(height), runs_(static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height), 0)
    {
    }

    // Covers the cells whose centres lie within 0.7 cell of the triangle.
    void cover(const GridPoint (&corner)[3])
    {
        const double area2 = (corner[2].y - corner[0].y) * (corner[1].x - corner[0].x) -
                             (corner[1].y - corner[0].y) * (corner[2].x - corner[0].x);
        if (!std::isfinite(area2) || std::fabs(area2) < kMinDoubleArea)
            return;
        const double sign = area2 > 0.0 ? 1.0 : -1.0;
        EdgeTest edges[3];
        for (int e = 0; e < 3; ++e) {
            const GridPoint& p = corner[e];
            const GridPoint& q = corner[(e + 1) % 3];
            edges[e] = {p, q, sign, -kWidening * std::hypot(q.x - p.x, q.y - p.y)};
            if (!std::isfinite(edges[e].limit))
                return;
        }
        double minX = corner[0].x, maxX = corner[0].x, minY = corner[0].y, maxY = corner[0].y;
        for (const auto& c : corner) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        // The cell range, clamped to the grid while still in floating point.
        const int x0 = clampedCell(std::floor(minX) - 1.0, width_);
        const int x1 = clampedCell(std::ceil(maxX) + 1.0, width_);
        const int y0 = clampedCell(std::floor(minY) - 1.0, height_);
        const int y1 = clampedCell(std::ceil(maxY) + 1.0, height_);
        if (std::floor(minX) - 1.0 > width_ - 1 || std::ceil(maxX) + 1.0 < 0.0 ||
            std::floor(minY) - 1.0 > height_ - 1 || std::ceil(maxY) + 1.0 < 0.0)
            return;
        int hints[3] = {x0, x0, x0};
        for (int row = y0; row <= y1; ++row) {
            int lo = x0, hi = x1;
            bool any = true;
            for (int e = 0; e < 3 && any; ++e)
                any = narrowRun(edges[e], row, lo, hi, hints[e]);
            if (!any)
                continue;
            std::int32_t* line = runs_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_ + 1);
            ++line[lo];
            --line[hi + 1];
        }
    }

    // One byte per cell: 1 covered, 0 not.
    std::vector<std::uint8_t> covered()
    {
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        for (int row = 0; row < height_; ++row) {
            const std::int32_t* line = runs_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_ + 1);
            std::uint8_t* out = cells.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_);
            std::int64_t depth = 0;
            for (int column = 0; column < width_; ++column) {
                depth += line[column];
                out[column] = depth > 0 ? 1 : 0;
            }
        }
        runs_.clear();
        runs_.shrink_to_fit();
        return cells;
    }

private:
    static int clampedCell(double cell, int size) { return static_cast<int>(std::clamp(cell, 0.0, double(size - 1))); }

    int width_;
    int height_;
    std::vector<std::int32_t> runs_; // per row, width + 1 counts: +1 where a run starts, -1 after it ends
};

// Cell states during the search for regions.
constexpr std::uint8_t kUncovered = 0;
constexpr std::uint8_t kVisited = 2;
constexpr std::uint8_t kInMask = 3;

// Fills the 4-connected region of `from` cells around `start`, turning them into `to`; returns its
// size. `queue` is working space.
std::size_t fillRegion(std::vector<std::uint8_t>& cells, int width, int height, std::size_t start, std::uint8_t from,
                       std::uint8_t to, std::vector<std::uint32_t>& queue)
{
    queue.clear();
    queue.push_back(static_cast<std::uint32_t>(start));
    cells[start] = to;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t cell = queue[head];
        const int x = static_cast<int>(cell % static_cast<std::uint32_t>(width));
        const int y = static_cast<int>(cell / static_cast<std::uint32_t>(width));
        const auto visit = [&](std::uint32_t next) {
            if (cells[next] == from) {
                cells[next] = to;
                queue.push_back(next);
            }
        };
        if (x > 0)
            visit(cell - 1);
        if (x + 1 < width)
            visit(cell + 1);
        if (y > 0)
            visit(cell - static_cast<std::uint32_t>(width));
        if (y + 1 < height)
            visit(cell + static_cast<std::uint32_t>(width));
    }
    return queue.size();
}

// Where a vertex of the mesh lands on the grid of the glass rectangle; false for a vertex number
// beyond the vertices, a depth below 1 and a place that is not finite.
bool gridCorner(const CameraView& view, std::uint32_t number, double left, double top, GridPoint& out)
{
    if (number >= view.maskVertices.size())
        return false;
    const BackgroundVertex& v = view.maskVertices[number];
    if (!(v.y >= 1.0f))
        return false;
    const double focal = view.focalLength;
    out.x = kCellsPerPixel * (focal * v.x / v.y + 320.0 - left);
    out.y = kCellsPerPixel * (240.0 - focal * v.z / v.y - top);
    return std::isfinite(out.x) && std::isfinite(out.y);
}

} // namespace

ViewMask buildViewMask(const CameraView& view, std::int32_t level, std::int32_t viewNumber)
{
    const std::int32_t rows = exceptionRows(level, viewNumber);
    const auto [left, top, rectWidth, rectHeight] = view.glassRect;
    if (!view.hasGlass || !(view.focalLength > 0.0f))
        return {};
    if (!std::isfinite(left) || !std::isfinite(top) || !(rectWidth >= 1.0f) || !(rectHeight >= 1.0f) ||
        rectWidth > 640.0f || rectHeight > 480.0f)
        return {};
    const int width = kCellsPerPixel * static_cast<int>(std::ceil(rectWidth));
    const int height = kCellsPerPixel * static_cast<int>(std::ceil(rectHeight));

    CoverageGrid grid(width, height);
    const auto triangles = view.maskTriangles();
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        GridPoint corner[3];
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k)
            usable = gridCorner(view, triangles[t + static_cast<std::size_t>(k)], left, top, corner[k]);
        if (usable)
            grid.cover(corner);
    }

    std::vector<std::uint8_t> cells = grid.covered();
    std::vector<std::uint32_t> queue;
    std::size_t bestSize = 0;
    std::size_t bestStart = 0;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        if (cells[cell] != kUncovered)
            continue;
        const std::size_t size = fillRegion(cells, width, height, cell, kUncovered, kVisited, queue);
        if (size > bestSize) {
            bestSize = size;
            bestStart = cell;
        }
    }
    if (bestSize == 0 || bestSize < cells.size() / 5)
        return {};

    fillRegion(cells, width, height, bestStart, kVisited, kInMask, queue);
    ViewMask mask;
    mask.width = width;
    mask.height = height;
    mask.bytes.resize(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i)
        mask.bytes[i] = cells[i] == kInMask ? 255 : 0;

    if (rows > 0) {
        const int cut = kCellsPerPixel * rows;
        for (int x = 0; x < width; ++x) {
            int y = 0;
            while (y < height && mask.bytes[static_cast<std::size_t>(y) * width + x] != 255)
                ++y;
            for (const int end = std::min(height, y + cut); y < end; ++y)
                mask.bytes[static_cast<std::size_t>(y) * width + x] = 0;
        }
    }
    return mask;
}

} // namespace duskward
