/*
 * Turns the bytes of a plan file into triangle meshes, and an already read screen file into lookup
 * tables. For a plan, the first chunk and its magic are checked first, then the mesh table is
 * walked and each entry's offsets followed to its vertices and faces. Counts and offsets from the
 * file are only claims: each record is tested against the payload before it is read, so a cut file
 * gives fewer meshes, not a failure. For a screen file, the door entries come from the payload and
 * the other tables from number lists regrouped into pairs and triples.
 */
#include "data/map_data.h"

#include "common/decimal_text.h"
#include "common/files.h"
#include "data/byte_reader.h"
#include "data/chunk.h"
#include "data/data_path.h"

namespace duskward {

namespace {

// Map payload offsets.
constexpr std::uint64_t kMeshCountAt = 4;
constexpr std::uint64_t kMeshTableAt = 8;
constexpr std::uint64_t kMeshEntrySize = 16;
constexpr std::uint64_t kVertexSize = 4;
constexpr std::uint64_t kFaceSize = 12;
constexpr std::uint64_t kFaceTypeAt = 8;
constexpr std::uint64_t kFaceExtraAt = 10;
constexpr std::int16_t kTriangleFace = 3;

// The map screen's door entries: the data-text table's offset in the screen payload, and the
// entry size.
constexpr std::uint64_t kDataTextTableAt = 88;
constexpr std::uint64_t kDoorEntrySize = 6;

// Data texts of a map screen file.
enum MapDataText : std::size_t {
    // The values index `dataTexts` directly. Text 0 has no name here because `readDoorEntries`
    // finds it through the payload.
    kPlanRoomsText = 1,
    kViewPlansText = 2,
    kHiddenRoomsText = 3,
    kPlanNumbersText = 4,
    kExtraNumbersText = 5,
};

// The caller has checked that the 16 bytes at `entry` fit.
MapMesh readMesh(ByteReader& payload, std::uint64_t entry)
{
    const std::uint32_t faceCount = payload.readU16At(entry);
    const std::uint32_t vertexCount = payload.readU16At(entry + 2);
    MapMesh mesh;
    mesh.kind = payload.readU16At(entry + 4);
    mesh.rooms = payload.readU16At(entry + 6);
    const std::uint64_t vertices = payload.readU32At(entry + 8);
    const std::uint64_t faces = payload.readU32At(entry + 12);

    // Stops at the first vertex that does not fit rather than skipping it, so a vertex's position
    // in the list stays the index that faces use.
    for (std::uint64_t i = 0; i < vertexCount && payload.fits(vertices + kVertexSize * i, kVertexSize); ++i) {
        const std::uint64_t at = vertices + kVertexSize * i;
        mesh.vertices.push_back({payload.readI16At(at), payload.readI16At(at + 2)});
    }
    for (std::uint64_t f = 0; f < faceCount && payload.fits(faces + kFaceSize * f, kFaceSize); ++f) {
        const std::uint64_t at = faces + kFaceSize * f;
        const MapTriangle triangle{payload.readU16At(at), payload.readU16At(at + 2), payload.readU16At(at + 4),
                                   payload.readU16At(at + kFaceExtraAt)};
        // The vertices actually read, not the count in the entry: with 10 claimed and 6 read, a
        // face naming vertex 6 is dropped.
        const std::size_t vertexTotal = mesh.vertices.size();
        if (payload.readI16At(at + kFaceTypeAt) == kTriangleFace && triangle.a < vertexTotal &&
            triangle.b < vertexTotal && triangle.c < vertexTotal)
            mesh.triangles.push_back(triangle);
    }
    return mesh;
}

// The numbers of data text `index`, none when the screen has no such text.
std::vector<std::int32_t> numbersOf(const ScreenFile& screen, std::size_t index)
{
    return index < screen.dataTexts.size() ? splitNumberList(screen.dataTexts[index]) : std::vector<std::int32_t>{};
}

// Follows two offsets: the word at 88 leads to the data-text table, whose first word leads to text
// 0. A zero in either means no entries.
std::vector<MapDoorEntry> readDoorEntries(const std::vector<std::uint8_t>& payloadBytes)
{
    std::vector<MapDoorEntry> doors;
    ByteReader payload(payloadBytes);
    if (!payload.fits(0, kDataTextTableAt + 4))
        return doors;
    const std::uint64_t table = payload.readU32At(kDataTextTableAt);
    if (table == 0 || !payload.fits(table, 4))
        return doors;
    const std::uint64_t start = payload.readU32At(table);
    if (start == 0)
        return doors;
    // No count is stored; an entry with `rooms` 0 or the payload's end closes the list.
    for (std::uint64_t at = start; payload.fits(at, kDoorEntrySize); at += kDoorEntrySize) {
        const MapDoorEntry door{payload.readU16At(at), payload.readU16At(at + 2), payload.readU16At(at + 4)};
        if (door.rooms == 0)
            break;
        doors.push_back(door);
    }
    return doors;
}

bool isListBlank(char c)
{
    return c == ' ' || c == '\r' || c == '\t';
}

} // namespace

bool readMapBytes(std::span<const std::uint8_t> file, std::vector<MapMesh>& meshes)
{
    meshes.clear();
    Chunk dram;
    if (!readChunk(file, 0, dram) || dram.tag != kTagDram)
        return false;
    ByteReader payload = chunkPayload(file, dram);
    if (!payload.ok() || !payload.fits(0, 4) || payload.readU32At(0) != kMapMagic)
        return false;
    // A payload that ends before this word counts as zero meshes, and the read still succeeds.
    const std::int32_t count = payload.fits(kMeshCountAt, 4) ? payload.readI32At(kMeshCountAt) : 0;
    const std::uint64_t table = payload.fits(kMeshTableAt, 4) ? payload.readU32At(kMeshTableAt) : 0;

    std::uint64_t elements = 0;
    // A negative count fails the first test, so `w` is never negative when cast.
    for (std::int64_t w = 0; w < count && payload.fits(table + kMeshEntrySize * static_cast<std::uint64_t>(w), kMeshEntrySize);
         ++w) {
        MapMesh mesh = readMesh(payload, table + kMeshEntrySize * static_cast<std::uint64_t>(w));
        // Entries may point at the same vertices and faces, so the file's size does not bound the
        // total. A full mesh holds 65535 + 65535 = 131070 elements; 32 of them make 4194240, under
        // the limit of 4194304, and a 33rd full one ends the read.
        elements += mesh.vertices.size() + mesh.triangles.size();
        if (elements > kMapMaxElements)
            break;
        meshes.push_back(std::move(mesh));
    }
    return true;
}

bool readMapMeshes(const std::string& gameFolder, bool firstHero, const std::string& mapName,
                   std::vector<MapMesh>& meshes)
{
    // Needed here too, as a failed file read never reaches `readMapBytes`.
    meshes.clear();
    std::vector<std::uint8_t> file;
    const std::string folder = joinDataPath(gameFolder, firstHero ? "MAPC" : "MAPA");
    return readDataFile(joinDataPath(folder, mapName), file) && readMapBytes(file, meshes);
}

MapScreenInfo readMapScreenInfo(const ScreenFile& screen)
{
    MapScreenInfo info;
    info.doorFlags = readDoorEntries(screen.payload);
    const auto planRooms = numbersOf(screen, kPlanRoomsText);
    // An incomplete last group is dropped: five numbers give two pairs.
    for (std::size_t i = 0; i + 2 <= planRooms.size(); i += 2)
        info.planRooms.push_back({planRooms[i], planRooms[i + 1]});
    const auto viewPlans = numbersOf(screen, kViewPlansText);
    for (std::size_t i = 0; i + 3 <= viewPlans.size(); i += 3)
        info.viewPlans.push_back({viewPlans[i], viewPlans[i + 1], viewPlans[i + 2]});
    info.hiddenRooms = numbersOf(screen, kHiddenRoomsText);
    info.planNumbers = numbersOf(screen, kPlanNumbersText);
    info.extraNumbers = numbersOf(screen, kExtraNumbersText);
    return info;
}

std::vector<std::int32_t> splitNumberList(std::string_view text)
{
    std::vector<std::int32_t> numbers;
    std::size_t from = 0;
    // `from` may equal the size after a closing separator: "1,2;" ends with an empty piece, which
    // is skipped.
    while (from <= text.size()) {
        const std::size_t cut = text.find_first_of(",;\n", from);
        const std::string_view piece = text.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
        // An empty piece stays blank and leaves no gap: "5,,7" gives 5 and 7, which a table of
        // pairs takes as one pair.
        bool blank = true;
        for (const char c : piece)
            blank = blank && isListBlank(c);
        if (!blank)
            numbers.push_back(parseDecimal32(piece));
        if (cut == std::string_view::npos)
            break;
        from = cut + 1;
    }
    return numbers;
}

} // namespace duskward
