/*
 * Builds map files in memory and writes a small set of them to a test folder. A map record becomes
 * a payload of header, mesh data and mesh table, which is then wrapped in a "DRAM" chunk. The
 * set's plans are made of rectangles and a door triangle, and are written beside a screen file
 * whose texts refer to the same level and plan numbers.
 */
#include "kit/map_writer.h"

#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/front_end_writer.h"
#include "kit/screen_writer.h"

namespace kit {

// Offsets count from the start of the payload, not of the chunk around it. One mesh with 4
// vertices and 2 faces puts its vertices at 12, its faces at 12 + 16 = 28 and the table at 28 + 24
// = 52.
std::vector<std::uint8_t> mapPayload(const MapFileRecord& map, std::uint32_t* tableOffset)
{
    ByteWriter out;
    // A count given in the record replaces the real one, so a test can write a header that
    // disagrees with its meshes. The last word is held at 0 until the table's place is known.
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
        // The counts can be overridden here too; the offsets still point at the data really
        // written.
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

// Six bytes per entry. The string is built from a byte range, so zero bytes stay in it and do not
// end it.
std::string mapDoorText(std::span<const std::array<std::uint16_t, 3>> entries)
{
    ByteWriter out;
    for (const std::array<std::uint16_t, 3>& entry : entries)
        out.u16(entry[0]).u16(entry[1]).u16(entry[2]);
    return {out.data().begin(), out.data().end()};
}

namespace {

MapMeshRecord rectangle(std::uint16_t kind, std::uint16_t rooms, std::int16_t x0, std::int16_t y0, std::int16_t x1,
                        std::int16_t y1)
{
    MapMeshRecord mesh;
    mesh.kind = kind;
    mesh.rooms = rooms;
    mesh.vertices = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Two triangles sharing the diagonal from corner 0 to corner 2, both of type 3.
    mesh.faces = {{0, 1, 2, 3, 0}, {0, 2, 3, 3, 0}};
    return mesh;
}

} // namespace

MapFileRecord mapSetPlan(std::int32_t plan)
{
    // Widths repeat when there are more plans than widths.
    const auto halfX = kMapSetRoomHalfX[static_cast<std::size_t>(plan - kMapSetPlans[0]) % kMapSetRoomHalfX.size()];
    const auto halfY = kMapSetRoomHalfY;
    const auto neg = [](int v) { return static_cast<std::int16_t>(-v); };
    MapFileRecord file;
    file.meshes.push_back(rectangle(50, 0, neg(kMapSetBox1), neg(kMapSetBox1), kMapSetBox1, kMapSetBox1));
    file.meshes.push_back(rectangle(51, 0, neg(kMapSetBox2), neg(kMapSetBox2), kMapSetBox2, kMapSetBox2));
    file.meshes.push_back(rectangle(8, kMapSetLevel, neg(halfX), neg(halfY), halfX, halfY));
    MapMeshRecord door;
    door.kind = 2;
    // Two room numbers in one word: the level in the low byte, the next number in the high byte.
    door.rooms = static_cast<std::uint16_t>((kMapSetLevel + 1) << 8 | kMapSetLevel);
    // The tip lies 200 outside the room's low-x edge; the base is on that edge.
    door.vertices = {{neg(halfX + 200), 0}, {neg(halfX), 100}, {neg(halfX), -100}};
    door.faces = {{0, 1, 2, 3, 0}};
    file.meshes.push_back(door);
    return file;
}

void writeMapSet(const TempFolder& folder, const std::string& gameFolder)
{
    const std::string root = gameFolder.empty() ? "" : gameFolder + "/";
    ScreenWriter screen;
    screen.bitmap(flatBitmap("Layer1", 40, 6, 38, 5, kMapSetLayer1));
    screen.bitmap(flatBitmap("Layer1bis", 20, 6, 20, 6, kMapSetLayer1bis));
    screen.text(kMapSetTitle);
    const std::array<std::array<std::uint16_t, 3>, 1> doors{}; // the entry of rooms 0 that ends the list
    screen.dataText(mapDoorText(doors));
    std::string pairs;
    for (const std::int32_t plan : kMapSetPlans)
        pairs += std::to_string(kMapSetLevel) + "," + std::to_string(plan) + "\n";
    screen.dataText(pairs);
    screen.dataText(std::to_string(kMapSetLevel) + ",0," + std::to_string(kMapSetCameraPlan));
    screen.dataText("");
    screen.dataText(std::to_string(kMapSetCameraPlan));
    folder.write(root + "INT/MAP2", screen.file());
    for (const std::int32_t plan : kMapSetPlans)
        folder.write(root + "MAPC/" + std::to_string(plan), mapFile(mapSetPlan(plan)));
}

} // namespace kit
