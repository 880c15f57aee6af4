#pragma once
// The level's floors and walls (section 249 of a level file).
//
// Floors and walls are flat polygons ("faces"): a plane and up to four edge planes that bound the
// polygon (a point is inside when it is in front of every edge plane). "Simple faces" have a plane
// only. The faces are sorted into a coarse grid of 16 x 16 cells starting at (originX, originY);
// each cell holds a list of u16 entries in `faceLists` ended by 0xFFFF, an entry with bit 15 set
// naming a simple face (entry & 0x7FFF) and any other a face. Faces carry an id that selects an
// enabled flag (scripts switch groups of faces off and on to open passages) and a tag (which
// selects the footstep sounds of a floor). A face is a floor when its flag bit 1 is set; its plane
// kind says how: 2 a horizontal floor at height d, -1 a sloped floor through the plane.
//
// The grid answers three questions: the floor under a point, the first wall a straight move hits,
// and where a blocked move ends when it slides along that wall. Every query is a walk of the short
// lists of the cells involved; none allocates, and a grid without cells (no section, or one that
// failed to read) finds no floor and no wall.
//
// The section's numbers are little-endian; its table offsets are level payload offsets.
#include "data/byte_reader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

// A plane: kind, unit normal and distance d; the signed distance of a point p is normal . p - d
// and a point is in front of the plane when that is 0 or more. 20 bytes in the file.
struct Plane {
    std::int32_t kind = 0;
    std::array<float, 3> normal{};
    float d = 0.0f;

    // The signed distance of a point: normal . p - d.
    float distance(const std::array<float, 3>& p) const
    {
        return normal[0] * p[0] + normal[1] * p[1] + normal[2] * p[2] - d;
    }

    bool operator==(const Plane&) const = default;
};

struct CollisionFace {
    std::int16_t id = -1; // negative: no id (always enabled, tag -1)
    std::uint8_t flags = 0;
    std::uint8_t step = 0; // added to the height of a floor found on this face
    Plane plane;
    std::vector<Plane> edges;

    bool operator==(const CollisionFace&) const = default;
};

// Whether a point lies inside a polygon bounded by these edge planes: on or in front of every one.
bool insideEdges(std::span<const Plane> edges, const std::array<float, 3>& p);

// The point at fraction t of the way from `from` to `to`.
std::array<float, 3> pointAlong(const std::array<float, 3>& from, const std::array<float, 3>& to, float t);

// The result of a wall test: the fraction t of the move at which the mover touches the wall, the
// mover's centre there and the wall's normal. t stays 2 when nothing was hit.
struct WallHit {
    float t = 2.0f;
    std::array<float, 3> point{};
    std::array<float, 3> normal{};

    bool operator==(const WallHit&) const = default;
};

struct CollisionGrid {
    float originX = 0.0f;
    float originY = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    // 256 entries, cell (cx, cy) at cx + 16 cy: 0x8000 for an empty cell, else the start of the
    // cell's list in `faceLists`. Empty when no grid was read.
    std::vector<std::uint16_t> cells;
    std::vector<std::uint16_t> faceLists;
    std::vector<CollisionFace> simpleFaces;
    std::vector<CollisionFace> faces;
    std::vector<std::uint8_t> faceEnabled; // one per face id: 1 enabled, 0 disabled
    std::vector<std::int16_t> faceTags;    // one per face id

    // The floor under a point: among the enabled floor faces of the point's cell whose floor lies
    // at or below the point (and under which the point lies inside the polygon), the highest, its
    // step added. The comparison with the point's z is made before the step, so a step may lift
    // the answer above the point; of equal heights the first in the cell's list wins. False
    // outside the 16 x 16 cells (NaN coordinates included) or with no floor; the outputs are
    // then untouched. `face` and `tag` may be null.
    bool findFloor(const std::array<float, 3>& point, float& height, const CollisionFace** face = nullptr,
                   std::int32_t* tag = nullptr) const;

    // The earliest enabled face (floors and walls alike) that a sphere of `radius` moving straight
    // from `from` to `to` runs into. A face is hit only from its front and only when the move
    // starts at least `radius` in front of it, so a mover pressed against a wall can leave it.
    // `hit` is reset first; true when something was hit (hit.t at most 1).
    bool segmentHitsWalls(const std::array<float, 3>& from, const std::array<float, 3>& to, float radius,
                          WallHit& hit) const;

    // Moves a sphere of `radius` from `from` towards `to`. Unblocked, it ends at `to` and the
    // answer is false. Blocked, the target is projected onto the plane of the wall through the
    // touching point and pushed 1.5 units out along the wall's normal; the mover ends there when
    // the move to that target is free, else it stays at `from`. The answer is then true.
    bool moveWithSlide(const std::array<float, 3>& from, const std::array<float, 3>& to, float radius,
                       std::array<float, 3>& end) const;

    // Switches the faces of an id on (value not 0) or off; ignored for a negative id or one beyond
    // the id count.
    void setFaceEnabled(std::int32_t id, std::uint8_t value);

    // A face is enabled unless its id is in range and switched off; faces without an id always are.
    bool isFaceEnabled(const CollisionFace& face) const;
    // The tag of the face's id, -1 for a face without an id or with one beyond the id count.
    std::int32_t faceTag(const CollisionFace& face) const;

    bool operator==(const CollisionGrid&) const = default;
};

inline constexpr std::uint16_t kCollisionCellEmpty = 0x8000;
inline constexpr std::uint16_t kCollisionListEnd = 0xFFFF;
inline constexpr std::uint16_t kCollisionSimpleFaceBit = 0x8000;

// Reads the five words of a plane at `offset` of the view. A word that does not fit reads as 0
// and makes the answer false.
bool readPlane(ByteReader& payload, std::uint64_t offset, Plane& out);

// Reads a polygon as faces and trigger planes store it: its plane at `offset`, an i32 edge count
// at offset + 20 and four edge-plane records from offset + 24. Edges 0 to n-1 are read, n being
// the count when it is 0 to 4 and 4 for any other value (a negative one included). False when a
// read does not fit.
bool readPolygon(ByteReader& payload, std::uint64_t offset, Plane& plane, std::vector<Plane>& edges);

// Reads the section at payload offset `sectionOffset`. False for any read beyond the payload, a
// cell size that is not above 0, a face count above 0x7FFF, an index entry that names a face that
// does not exist, or index lists of 32768 entries or more; `out` is then an empty grid.
bool readCollisionGrid(std::span<const std::uint8_t> payload, std::uint64_t sectionOffset, CollisionGrid& out);

} // namespace duskward
