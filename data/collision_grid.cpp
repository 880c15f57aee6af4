#include "data/collision_grid.h"

#include <utility>

namespace duskward {

namespace {

constexpr std::uint64_t kHeaderSize = 64;
constexpr std::uint64_t kSimpleFaceSize = 24;
constexpr std::uint64_t kFaceSize = 108;
constexpr std::uint64_t kFaceIdSize = 20;
constexpr std::uint64_t kPlaneSize = 20;
constexpr std::uint32_t kMaxFaces = 0x7FFF;
constexpr std::uint32_t kMaxFaceIds = 65536;
constexpr std::size_t kMaxListEntries = 32768;
constexpr int kMaxEdges = 4;

// One face record at `offset`; `withEdges` for the 108-byte faces, false for the 24-byte simple
// faces. Every read must fit.
bool readFace(ByteReader& payload, std::uint64_t offset, bool withEdges, CollisionFace& out)
{
    out.id = payload.readI16At(offset);
    out.flags = payload.readU8At(offset + 2);
    out.step = payload.readU8At(offset + 3);
    const bool ok = withEdges ? readPolygon(payload, offset + 4, out.plane, out.edges)
                              : readPlane(payload, offset + 4, out.plane);
    return ok && payload.ok();
}

bool readFaceTable(ByteReader& payload, std::uint64_t tableOffset, std::uint32_t count, bool withEdges,
                   std::vector<CollisionFace>& out)
{
    const std::uint64_t recordSize = withEdges ? kFaceSize : kSimpleFaceSize;
    out.clear();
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
        grid.faceEnabled.push_back(static_cast<std::uint8_t>(state & 1));
        grid.faceTags.push_back(tag);
    }

    grid.cells.assign(256, kCollisionCellEmpty);
    for (std::uint64_t cell = 0; cell < 256; ++cell) {
        const std::uint16_t first = payload.readU16At(cellTable + 2 * cell);
        if (!payload.ok())
            return false;
        if (first & 0x8000)
            continue;
        grid.cells[cell] = static_cast<std::uint16_t>(grid.faceLists.size());
        for (std::uint64_t entryAt = indexTable + 2 * std::uint64_t{first};; entryAt += 2) {
            const std::uint16_t entry = payload.readU16At(entryAt);
            if (!payload.ok())
                return false;
            if (entry == kCollisionListEnd)
                break;
            const bool simple = (entry & kCollisionSimpleFaceBit) != 0;
            const std::size_t index = entry & 0x7FFF;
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
    for (int e = 0; e < edgeCount; ++e)
        ok = readPlane(payload, offset + 24 + kPlaneSize * static_cast<std::uint64_t>(e), edges[e]) && ok;
    return ok && payload.fits(offset + 20, 4);
}

bool readCollisionGrid(std::span<const std::uint8_t> payload, std::uint64_t sectionOffset, CollisionGrid& out)
{
    out = CollisionGrid{};
    ByteReader reader(payload);
    if (readGrid(reader, sectionOffset, out))
        return true;
    out = CollisionGrid{};
    return false;
}

} // namespace duskward
