#pragma once
// Map data: the plans that the map screen draws, and the tables of the map screen's own file.
//
// A plan is a map file of flat 2D meshes (room outlines, passages, doors) in the folder "MAPC"
// (first hero) or "MAPA" (second hero) of the game folder, named by the plan number in decimal
// and "b" for a plan's alternative state. It is a chunk container whose first chunk is "DRAM";
// its payload (payload offsets, little-endian):
//   0 u32 magic 0x0110010C; 4 i32 mesh count; 8 u32 offset of the mesh table.
//   Mesh table entry, 16 bytes: u16 face count, u16 vertex count, u16 kind, u16 rooms (a room
//   number in each byte), u32 offset of the vertices (4 bytes each: i16 x, y), u32 offset of the
//   faces (12 bytes each: u16 a, b, c, 2 bytes, i16 type, u16 extra; only type 3, a triangle,
//   is used).
// Entries, vertices and faces that do not lie in the payload are dropped, as are faces that are
// not triangles or name a vertex that was not read.
//
// The map screen's file ("INT/MAP1", "INT/MAP2") is a screen file whose data texts relate rooms,
// cameras and plans: data text 0 is binary (6-byte door entries read from the DRAM payload),
// data texts 1 to 5 are number lists.
#include "data/screen_file.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

struct MapVertex {
    std::int16_t x = 0;
    std::int16_t y = 0;

    bool operator==(const MapVertex&) const = default;
};

struct MapTriangle {
    std::uint16_t a = 0; // vertex indices, each below the mesh's vertex count
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::uint16_t extra = 0; // the face's value at +10

    bool operator==(const MapTriangle&) const = default;
};

struct MapMesh {
    // The map screen draws meshes of kinds 2, 22 and 222, which join two rooms, by whether those
    // rooms were visited and by the matching door entries.
    std::int32_t kind = 0;
    std::int32_t rooms = 0; // two room numbers: the low byte and the high byte
    std::vector<MapVertex> vertices; // plan coordinates
    std::vector<MapTriangle> triangles;

    bool operator==(const MapMesh&) const = default;
};

struct MapDoorEntry {
    // A flag value holds a byte index in bits 0-11 and a bit number in bits 12-14; 0 is none.
    std::uint16_t firstFlag = 0;
    std::uint16_t secondFlag = 0;
    std::uint16_t rooms = 0; // two room numbers as in `MapMesh`

    bool operator==(const MapDoorEntry&) const = default;
};

struct MapPlanRoom {
    std::int32_t room = 0;
    std::int32_t plan = 0;

    bool operator==(const MapPlanRoom&) const = default;
};

struct MapViewPlan {
    std::int32_t room = 0;
    std::int32_t camera = 0;
    std::int32_t plan = 0;

    bool operator==(const MapViewPlan&) const = default;
};

struct MapScreenInfo {
    std::vector<MapDoorEntry> doorFlags;   // binary data text 0
    std::vector<MapPlanRoom> planRooms;    // data text 1: the plans on which a room is drawn
    std::vector<MapViewPlan> viewPlans;    // data text 2: the plan shown first in a room and camera
    std::vector<std::int32_t> hiddenRooms; // data text 3: rooms where the hero's place is not shown
    std::vector<std::int32_t> planNumbers; // data text 4: a plan's position is its title's text number
    std::vector<std::int32_t> extraNumbers; // data text 5

    bool operator==(const MapScreenInfo&) const = default;
};

// Reads the map file `mapName` from "MAPC" of the game folder when `firstHero` is set, else
// from "MAPA", into `meshes` (emptied first; empty on failure). False when the file cannot be
// read, has fewer than 12 bytes, does not start with "DRAM", is shorter than its payload, or its
// payload is shorter than 4 bytes or has the wrong magic. True also with no meshes.
bool readMapMeshes(const std::string& gameFolder, bool firstHero, const std::string& mapName,
                   std::vector<MapMesh>& meshes);

// The same over a map file's bytes.
bool readMapBytes(std::span<const std::uint8_t> file, std::vector<MapMesh>& meshes);

// The tables of a map screen file; a missing data text gives an empty list.
MapScreenInfo readMapScreenInfo(const ScreenFile& screen);

// The numbers of a text cut at every ',', ';' and line feed; pieces that are empty or hold only
// blanks, carriage returns and tabs are skipped, a piece without digits gives 0.
std::vector<std::int32_t> splitNumberList(std::string_view text);

inline constexpr std::uint32_t kMapMagic = 0x0110010C;

// The most vertices and triangles that the meshes of one map file may hold together; a mesh that
// would pass it ends the read, as if the mesh table ended before it.
inline constexpr std::uint64_t kMapMaxElements = std::uint64_t{1} << 22;

} // namespace duskward
