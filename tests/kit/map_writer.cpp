#include "kit/map_writer.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"

namespace kit {

std::vector<std::uint8_t> mapPayload(const MapFileRecord& map, std::uint32_t* tableOffset)
{
    ByteWriter out;
    out.u32(map.magic).i32(map.meshCount.value_or(static_cast<std::int32_t>(map.meshes.size()))).u32(0);
    std::vector<std::uint32_t> vertexOffsets;
    std::vector<std::uint32_t> faceOffsets;
    for (const MapMeshRecord& mesh : map.meshes) {
        vertexOffsets.push_back(static_cast<std::uint32_t>(out.size()));
        for (const MapPoint& v : mesh.vertices)
            out.i16(v.x).i16(v.y);
        faceOffsets.push_back(static_cast<std::uint32_t>(out.size()));
        for (const MapFace& f : mesh.faces)
            out.u16(f.a).u16(f.b).u16(f.c).u16(0).i16(f.type).u16(f.extra);
    }
    const auto table = static_cast<std::uint32_t>(out.size());
    out.patchU32(8, table);
    for (std::size_t w = 0; w < map.meshes.size(); ++w) {
        const MapMeshRecord& mesh = map.meshes[w];
        out.u16(mesh.faceCount.value_or(static_cast<std::uint16_t>(mesh.faces.size())))
            .u16(mesh.vertexCount.value_or(static_cast<std::uint16_t>(mesh.vertices.size())))
            .u16(mesh.kind)
            .u16(mesh.rooms)
            .u32(vertexOffsets[w])
            .u32(faceOffsets[w]);
    }
    if (tableOffset)
        *tableOffset = table;
    return out.take();
}

std::vector<std::uint8_t> mapFile(const MapFileRecord& map)
{
    return chunk("DRAM", mapPayload(map), map.trailingCount);
}

std::string mapDoorText(std::span<const std::array<std::uint16_t, 3>> entries)
{
    ByteWriter out;
    for (const std::array<std::uint16_t, 3>& entry : entries)
        out.u16(entry[0]).u16(entry[1]).u16(entry[2]);
    return {out.data().begin(), out.data().end()};
}

} // namespace kit
