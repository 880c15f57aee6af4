#pragma once
// Writer of map files: a "DRAM" chunk whose payload holds the magic, the mesh count and the
// offset of the mesh table, then each mesh's vertices and faces, and the mesh table last (so that
// cutting the payload cuts the table first).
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

} // namespace kit
