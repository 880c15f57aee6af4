#pragma once
// Writer of map files: a "DRAM" chunk whose payload holds the magic, the mesh count and the
// offset of the mesh table, then each mesh's vertices and faces, and the mesh table last (so that
// cutting the payload cuts the table first).
#include "kit/temp_folder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

struct MapPoint {
    std::int16_t x = 0;
    std::int16_t y = 0;
};

struct MapFace {
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
    std::int16_t type = 3;
    std::uint16_t extra = 0;
};

struct MapMeshRecord {
    std::uint16_t kind = 0;
    std::uint16_t rooms = 0;
    std::vector<MapPoint> vertices;
    std::vector<MapFace> faces;
    // Counts written in the table in place of the real ones.
    std::optional<std::uint16_t> vertexCount;
    std::optional<std::uint16_t> faceCount;
};

struct MapFileRecord {
    std::uint32_t magic = 0x0110010C;
    std::vector<MapMeshRecord> meshes;
    std::optional<std::int32_t> meshCount; // written in place of the number of meshes
    std::uint32_t trailingCount = 0;
};

// The payload and where its mesh table went.
std::vector<std::uint8_t> mapPayload(const MapFileRecord& map, std::uint32_t* tableOffset = nullptr);
std::vector<std::uint8_t> mapFile(const MapFileRecord& map);

// Data text 0 of a map screen file ("INT/MAP1", "INT/MAP2"): 6-byte door entries {first bit
// address, second bit address, rooms (a room in each byte)} as given; the reader stops at an
// entry whose rooms are 0.
std::string mapDoorText(std::span<const std::array<std::uint16_t, 3>> entries);

// The first hero's map set (`writeMapSet`): "INT/MAP2" with the header bitmaps "Layer1" and
// "Layer1bis" (flat colours kMapSetLayer1 and kMapSetLayer1bis), the plans kMapSetPlans of level
// kMapSetLevel, camera 0 of that level opening on plan kMapSetCameraPlan, whose title is
// kMapSetTitle; and the plan files "MAPC/10", "MAPC/11" and "MAPC/12". Each plan holds box 1
// (kind 50, kMapSetBox1 units each way of the origin: the fit zoom is 81920 / (2 x kMapSetBox1),
// 32, a quarter of a picture pixel to a unit), box 2 (kind 51, kMapSetBox2 each way: the zoom
// limit 81920 / (2 x kMapSetBox2), 102), a room of value kMapSetLevel (kind 8) centred on the
// origin, kMapSetRoomHalfX[plan - 10] by kMapSetRoomHalfY units each way, and a door of kind 2
// between the room and room kMapSetLevel + 1, left of it.
inline constexpr std::int32_t kMapSetLevel = 1;
inline constexpr std::array<std::int32_t, 3> kMapSetPlans{10, 11, 12};
inline constexpr std::int32_t kMapSetCameraPlan = 11;
inline constexpr const char* kMapSetTitle = "Ward";
inline constexpr std::int16_t kMapSetBox1 = 1280;
inline constexpr std::int16_t kMapSetBox2 = 400;
inline constexpr std::array<std::int16_t, 3> kMapSetRoomHalfX{400, 200, 300};
inline constexpr std::int16_t kMapSetRoomHalfY = 200;
inline constexpr std::uint16_t kMapSetLayer1 = 0xFE08;    // 1555: red 31, green 16, blue 8
inline constexpr std::uint16_t kMapSetLayer1bis = 0xA31F; // 1555: red 8, green 24, blue 31

// The plan file of plan `plan` as described above.
MapFileRecord mapSetPlan(std::int32_t plan);

// Writes the set into the game folder `gameFolder` of `folder` (relative to it; empty: `folder`
// itself).
void writeMapSet(const TempFolder& folder, const std::string& gameFolder = "");

} // namespace kit
