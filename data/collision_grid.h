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
// The section's numbers are little-endian; its table offsets are level payload offsets.
#include "data/byte_reader.h"

#include <array>
#include <cstdint>
#include <vector>

namespace duskward {

// A plane: kind, unit normal and distance d; the signed distance of a point p is normal . p - d
// and a point is in front of the plane when that is 0 or more. 20 bytes in the file.
struct Plane {
    std::int32_t kind = 0;
    std::array<float, 3> normal{};
    float d = 0.0f;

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
