/*
 * Reads a level's collision section into a 16 x 16 grid of face lists and answers floor, wall and
 * slide queries on it. Reading fills both face tables first, because each list entry is checked
 * against them, then the flags and tags per id, then copies the cells' lists one after another
 * into a single vector. Queries turn coordinates into cells, walk the lists of those cells and
 * pass over faces whose id is switched off, so a call to setFaceEnabled shows in the next query.
 * The slide query is made of two wall tests.
 */
#include "data/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace duskward {

namespace {

constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kSimpleFaceSize = 24;
constexpr std::uint64_t kFaceSize = 108;
constexpr std::uint64_t kFaceIdSize = 20;
constexpr std::uint64_t kPlaneSize = 20;
// An entry names its face in the low 15 bits. With at most 0x7FFF faces the highest index is
// 0x7FFE, so the highest simple-face entry is 0xFFFE and cannot be mistaken for the 0xFFFF that
// ends a list.
constexpr std::uint32_t kMaxFaces = 0x7FFF;
constexpr std::uint32_t kMaxFaceIds = 65536;
// A cell stores the start of its list in 16 bits, with bit 15 meaning empty. Keeping the lists
// below 32768 entries keeps that bit clear in every start.
constexpr std::size_t kMaxListEntries = 32768;
constexpr int kMaxEdges = 4;
constexpr int kGridSide = 16;
constexpr std::size_t kCellCount = 256;
// How far a slide target is pushed out of the wall it slides along.
constexpr float kSlidePush = 1.5f;

using Point = std::array<float, 3>;

// Calls `visit` for each face in the list of `cell`. The reader only builds lists whose entries
// name existing faces and which end in 0xFFFF; the bounds are checked anyway, as the walk costs
// the same and a hand-made grid cannot take it outside its vectors.
template <typename Visit>
void forEachCellFace(const CollisionGrid& grid, std::size_t cell, Visit&& visit)
{
    const std::uint16_t first = grid.cells[cell];
    if (first & kCollisionCellEmpty)
        return;
    for (std::size_t i = first; i < grid.faceLists.size(); ++i) {
        const std::uint16_t entry = grid.faceLists[i];
        if (entry == kCollisionListEnd)
            return;
        const std::size_t index = entry & 0x7FFFu;
        const auto& table = (entry & kCollisionSimpleFaceBit) ? grid.simpleFaces : grid.faces;
        if (index < table.size())
            visit(table[index]);
    }
}

// The cells from floor((lo - origin) / size) to floor((hi - origin) / size), both clamped to
// 0-15. The clamping is done on the float, so that a huge coordinate converts safely; false when
// the range is empty or not a number.
bool cellSpan(float lo, float hi, float origin, float size, int& first, int& last)
{
    // With origin 0 and cell size 10, lo 25 and hi 47 give cells 2 to 4. A range wholly outside
    // the grid is clamped to the border cells and still counts as a span, so their faces are
    // tested for it.
    const float a = std::floor((lo - origin) / size);
    const float b = std::floor((hi - origin) / size);
    if (!(a <= b))
        return false;
    constexpr float kLastCell = static_cast<float>(kGridSide - 1);
    first = static_cast<int>(std::clamp(a, 0.0f, kLastCell));
    last = static_cast<int>(std::clamp(b, 0.0f, kLastCell));
    return true;
}

// The floor height of a floor face under the point before its step, or none: a flat floor (kind
// 2) at d when that is not above the point, a sloped one (kind -1) where the vertical through the
// point meets its plane when the point is not below it.
bool floorHeightOf(const CollisionFace& face, const Point& p, float& h)
{
    // A flat floor is decided by d alone; its normal is not consulted.
    if (face.plane.kind == 2) {
        if (face.plane.d > p[2])
            return false;
        h = face.plane.d;
        return true;
    }
    if (face.plane.kind == -1) {
        const float nz = face.plane.normal[2];
        // Only a plane that faces upward can be stood on. The test also keeps the division below
        // away from zero and refuses a NaN.
        if (!(nz > 0.0f))
            return false;
        const float g = face.plane.distance(p);
        if (g < 0.0f)
            return false;
        // Going straight down by x lowers the signed distance by nz * x, so the plane is met g /
        // nz below the point. With g = 4 and nz = 0.8 the floor lies 5 units down.
        h = p[2] - g / nz;
        return true;
    }
    return false;
}

// One face record at `offset`; `withEdges` for the 108-byte faces, false for the 24-byte simple
// faces. Every read must fit.
bool readFace(ByteReader& payload, std::uint64_t offset, bool withEdges, CollisionFace& out)
{
    // Id, flags and step take 4 bytes and the plane 20, which makes the 24-byte simple record. The
    // edge count and room for four edge planes add 4 + 80 bytes for the 108-byte one.
    out.id = payload.readI16At(offset);
    out.flags = payload.readU8At(offset + 2);
    out.step = payload.readU8At(offset + 3);
    const bool ok = withEdges ? readPolygon(payload, offset + 4, out.plane, out.edges)
                              : readPlane(payload, offset + 4, out.plane);
    // The reader's own flag is checked as well, because `ok` does not cover the id, flags and step
    // reads.
    return ok && payload.ok();
}

bool readFaceTable(ByteReader& payload, std::uint64_t tableOffset, std::uint32_t count, bool withEdges,
                   std::vector<CollisionFace>& out)
{
    const std::uint64_t recordSize = withEdges ? kFaceSize : kSimpleFaceSize;
    out.clear();
    // The count comes from the file, so memory is reserved only when the whole table fits.
    // Otherwise the loop below stops at the first record that does not.
    out.reserve(payload.fitsArray(tableOffset, count, recordSize) ? count : 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        CollisionFace face;
        if (!readFace(payload, tableOffset + recordSize * i, withEdges, face))
            return false;
        out.push_back(std::move(face));
    }
    return true;
}

bool readGrid(ByteReader& payload, std::uint64_t s, CollisionGrid& grid)
{
    if (!payload.fits(s, kHeaderSize))
        return false;
    grid.originX = payload.readF32At(s + 0);
    grid.originY = payload.readF32At(s + 4);
    grid.cellWidth = payload.readF32At(s + 24);
    grid.cellHeight = payload.readF32At(s + 28);
    const std::uint64_t cellTable = payload.readU32At(s + 32);
    const std::uint64_t indexTable = payload.readU32At(s + 36);
    const std::uint32_t simpleFaceCount = payload.readU32At(s + 40);
    const std::uint64_t simpleFaceTable = payload.readU32At(s + 44);
    const std::uint32_t faceCount = payload.readU32At(s + 48);
    const std::uint64_t faceTable = payload.readU32At(s + 52);
    const std::uint32_t faceIdCount = payload.readU32At(s + 56);
    const std::uint64_t faceIdTable = payload.readU32At(s + 60);
    // Written so that a NaN size is refused too.
    if (!(grid.cellWidth > 0.0f) || !(grid.cellHeight > 0.0f))
        return false;
    // Checked before the tables are read, so that every index fits the 15 bits of a list entry.
    if (simpleFaceCount > kMaxFaces || faceCount > kMaxFaces)
        return false;

    if (!readFaceTable(payload, simpleFaceTable, simpleFaceCount, false, grid.simpleFaces) ||
        !readFaceTable(payload, faceTable, faceCount, true, grid.faces))
        return false;

    // Only the first four bytes of each id record are read.
    const std::uint32_t ids = faceIdCount < kMaxFaceIds ? faceIdCount : kMaxFaceIds;
    for (std::uint32_t i = 0; i < ids; ++i) {
        const std::uint64_t record = faceIdTable + kFaceIdSize * i;
        const std::int16_t state = payload.readI16At(record);
        const std::int16_t tag = payload.readI16At(record + 2);
        if (!payload.ok())
            return false;
        // Bit 0 of the state word alone decides whether the faces of this id start enabled. The
        // record's position in the table is the id that faces refer to.
        grid.faceEnabled.push_back(static_cast<std::uint8_t>(state & 1));
        grid.faceTags.push_back(tag);
    }

    // Every cell starts as empty, so a cell whose word has bit 15 set can simply be skipped below.
    grid.cells.assign(256, kCollisionCellEmpty);
    for (std::uint64_t cell = 0; cell < 256; ++cell) {
        const std::uint16_t first = payload.readU16At(cellTable + 2 * cell);
        if (!payload.ok())
            return false;
        if (first & 0x8000)
            continue;
        // The list is copied, so the cell gets its start in `faceLists` and not the file's index.
        // After lists of 3 and 2 entries, which take 4 and 3 slots with their end marks, the next
        // one starts at 7. Cells that share a list in the file each get their own copy.
        grid.cells[cell] = static_cast<std::uint16_t>(grid.faceLists.size());
        // The loop has no end condition of its own: it stops at the end mark, at a read past the
        // payload, at an entry naming no face, or at the size limit.
        for (std::uint64_t entryAt = indexTable + 2 * std::uint64_t{first};; entryAt += 2) {
            const std::uint16_t entry = payload.readU16At(entryAt);
            if (!payload.ok())
                return false;
            if (entry == kCollisionListEnd)
                break;
            const bool simple = (entry & kCollisionSimpleFaceBit) != 0;
            const std::size_t index = entry & 0x7FFF;
            // Entries are checked against the tables as loaded, which is why the faces must be
            // read before the cells.
            if (index >= (simple ? grid.simpleFaces.size() : grid.faces.size()))
                return false;
            grid.faceLists.push_back(entry);
            if (grid.faceLists.size() >= kMaxListEntries)
                return false;
        }
        grid.faceLists.push_back(kCollisionListEnd);
        if (grid.faceLists.size() >= kMaxListEntries)
            return false;
    }
    return payload.ok();
}

} // namespace

bool readPlane(ByteReader& payload, std::uint64_t offset, Plane& out)
{
    // All 20 bytes are tested at once, and the reads go ahead either way, so `out` is always
    // overwritten.
    const bool fits = payload.fits(offset, kPlaneSize);
    out.kind = payload.readI32At(offset);
    out.normal[0] = payload.readF32At(offset + 4);
    out.normal[1] = payload.readF32At(offset + 8);
    out.normal[2] = payload.readF32At(offset + 12);
    out.d = payload.readF32At(offset + 16);
    return fits;
}

bool readPolygon(ByteReader& payload, std::uint64_t offset, Plane& plane, std::vector<Plane>& edges)
{
    bool ok = readPlane(payload, offset, plane);
    const std::int32_t stored = payload.readI32At(offset + 20);
    const int edgeCount = stored >= 0 && stored <= kMaxEdges ? stored : kMaxEdges;
    edges.resize(static_cast<std::size_t>(edgeCount));
    // The read stands before `&& ok`, so each edge is still read after an earlier one has failed.
    for (int e = 0; e < edgeCount; ++e)
        ok = readPlane(payload, offset + 24 + kPlaneSize * static_cast<std::uint64_t>(e), edges[e]) && ok;
    // A count that does not fit reads as 0 and would look like a polygon without edges, so its
    // four bytes are checked here.
    return ok && payload.fits(offset + 20, 4);
}

bool insideEdges(std::span<const Plane> edges, const Point& p)
{
    // Without edges the answer is true. Simple faces keep an empty edge list, so they reach across
    // their whole plane in the cells that list them.
    for (const Plane& edge : edges) {
        if (edge.distance(p) < 0.0f)
            return false;
    }
    return true;
}

Point pointAlong(const Point& from, const Point& to, float t)
{
    return {from[0] + t * (to[0] - from[0]), from[1] + t * (to[1] - from[1]), from[2] + t * (to[2] - from[2])};
}

bool CollisionGrid::isFaceEnabled(const CollisionFace& face) const
{
    return face.id < 0 || static_cast<std::size_t>(face.id) >= faceEnabled.size() || faceEnabled[face.id] != 0;
}

std::int32_t CollisionGrid::faceTag(const CollisionFace& face) const
{
    if (face.id < 0 || static_cast<std::size_t>(face.id) >= faceTags.size())
        return -1;
    return faceTags[face.id];
}

void CollisionGrid::setFaceEnabled(std::int32_t id, std::uint8_t value)
{
    // Any value other than 0 is stored as 1, the same form the reader writes.
    if (id >= 0 && static_cast<std::size_t>(id) < faceEnabled.size())
        faceEnabled[static_cast<std::size_t>(id)] = value != 0 ? 1 : 0;
}

bool CollisionGrid::findFloor(const Point& point, float& height, const CollisionFace** face, std::int32_t* tag) const
{
    // A grid that was not read has cell sizes of 0, so it must be turned away before the divisions
    // below.
    if (cells.size() != kCellCount)
        return false;
    // Tested as floats before converting: a NaN or huge coordinate fails here.
    const float fx = (point[0] - originX) / cellWidth;
    const float fy = (point[1] - originY) / cellHeight;
    constexpr float kSide = static_cast<float>(kGridSide);
    if (!(fx >= 0.0f && fx < kSide && fy >= 0.0f && fy < kSide))
        return false;
    // Both quotients are 0 or more here, so the conversion rounds down. With cells of 10 x 10 from
    // origin 0, the point (25, 31) lies in column 2, row 3, which is cell 2 + 16 * 3 = 50.
    const std::size_t cell = static_cast<std::size_t>(fx) + kGridSide * static_cast<std::size_t>(fy);

    const CollisionFace* best = nullptr;
    float bestHeight = 0.0f;
    forEachCellFace(*this, cell, [&](const CollisionFace& candidate) {
        if (!(candidate.flags & 2) || !isFaceEnabled(candidate))
            return;
        float h = 0.0f;
        // The edges are tested at the floor's height below the point, not at the point itself, so
        // leaning edge planes are judged where the floor is.
        if (!floorHeightOf(candidate, point, h) || !insideEdges(candidate.edges, {point[0], point[1], h}))
            return;
        // The step is added before the heights are compared, so it can decide the winner: a floor
        // at 8 with step 4 beats one at 10 with step 0, and the answer is 12.
        h += static_cast<float>(candidate.step);
        if (!best || h > bestHeight) {
            best = &candidate;
            bestHeight = h;
        }
    });
    if (!best)
        return false;
    height = bestHeight;
    if (face)
        *face = best;
    if (tag)
        *tag = faceTag(*best);
    return true;
}

bool CollisionGrid::segmentHitsWalls(const Point& from, const Point& to, float radius, WallHit& hit) const
{
    hit = WallHit{};
    if (cells.size() != kCellCount)
        return false;
    int firstX = 0, lastX = 0, firstY = 0, lastY = 0;
    // The box around the move is widened by the radius, so that walls listed only in a
    // neighbouring cell are found when the sphere's side reaches them. Height plays no part, as
    // the cells divide x and y only.
    if (!cellSpan(std::min(from[0], to[0]) - radius, std::max(from[0], to[0]) + radius, originX, cellWidth, firstX,
                  lastX) ||
        !cellSpan(std::min(from[1], to[1]) - radius, std::max(from[1], to[1]) + radius, originY, cellHeight, firstY,
                  lastY))
        return false;

    for (int cy = firstY; cy <= lastY; ++cy) {
        for (int cx = firstX; cx <= lastX; ++cx) {
            forEachCellFace(*this, static_cast<std::size_t>(cx + kGridSide * cy), [&](const CollisionFace& face) {
                if (!isFaceEnabled(face))
                    return;
                // Taking the radius off both distances lets the sphere's centre be tested as a
                // point against a plane moved out by the radius.
                const float a = face.plane.distance(from) - radius;
                if (a < 0.0f)
                    return;
                const float b = face.plane.distance(to) - radius;
                if (b >= 0.0f)
                    return;
                // Here a is at least 0 and b is below 0, so the divisor is positive and t lies
                // from 0 to 1. Starting 6 units in front with radius 1 gives a = 5, ending 4
                // behind gives b = -5, and the touch comes at t = 0.5.
                const float t = a / (a - b);
                // Cells are visited in grid order, not along the move, so the earliest hit must be
                // kept by comparison. A face listed in several cells may come up again, but an
                // equal t changes nothing.
                if (!(t < hit.t))
                    return;
                // This is the sphere's centre at the touch, and the edges are tested against it,
                // so the radius does not widen the polygon.
                const Point p = pointAlong(from, to, t);
                if (!insideEdges(face.edges, p))
                    return;
                hit.t = t;
                hit.point = p;
                hit.normal = face.plane.normal;
            });
        }
    }
    return hit.t <= 1.0f;
}

bool CollisionGrid::moveWithSlide(const Point& from, const Point& to, float radius, Point& end) const
{
    WallHit hit;
    if (!segmentHitsWalls(from, to, radius, hit)) {
        end = to;
        return false;
    }
    const Point& n = hit.normal;
    // m is the target's distance from the touching point along the normal, and taking n * m away
    // leaves the movement along the wall. With normal (1, 0, 0), a touch at x = 5 and a target of
    // (2, 9, 0), m is -3 and the slide target is (6.5, 9, 0).
    const float m = (to[0] - hit.point[0]) * n[0] + (to[1] - hit.point[1]) * n[1] + (to[2] - hit.point[2]) * n[2];
    const Point target{to[0] - n[0] * m + kSlidePush * n[0], to[1] - n[1] * m + kSlidePush * n[1],
                       to[2] - n[2] * m + kSlidePush * n[2]};
    WallHit second;
    // The second move starts again at `from`, not at the touching point. There is no third try, so
    // a corner where the slide is blocked too holds the mover in place.
    end = segmentHitsWalls(from, target, radius, second) ? from : target;
    return true;
}

bool readCollisionGrid(std::span<const std::uint8_t> payload, std::uint64_t sectionOffset, CollisionGrid& out)
{
    out = CollisionGrid{};
    ByteReader reader(payload);
    // readGrid fills `out` as it goes and can stop halfway. The reset after a failure leaves
    // `cells` empty, which is what the queries test before they look up anything.
    if (readGrid(reader, sectionOffset, out))
        return true;
    out = CollisionGrid{};
    return false;
}

} // namespace duskward
