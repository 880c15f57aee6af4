/*
 * Loads trigger polygons and zone volumes from a level payload and answers point and move queries
 * on them. The reader checks that each table lies inside the payload before it reserves or reads
 * records, takes the planes before the zones and stops at the first bad record. The queries only
 * read the stored geometry: a move is reduced to the point where it meets a plane, and that point
 * goes through the same edge test as a point in a zone.
 */
#include "data/trigger_zones.h"

#include <utility>

namespace duskward {

namespace {

constexpr std::uint64_t kHeaderSize = 24;
constexpr std::uint64_t kTriggerPlaneSize = 104;
constexpr std::uint64_t kZoneSize = 8;
constexpr std::uint64_t kPlaneSize = 20;

} // namespace

void TriggerZones::collectCrossings(const std::array<float, 3>& from, const std::array<float, 3>& to,
                                    std::vector<TriggerCrossing>& out) const
{
    out.clear();
    if (out.capacity() < planes.size())
        out.reserve(planes.size());
    for (std::size_t i = 0; i < planes.size(); ++i) {
        const TriggerPlane& trigger = planes[i];
        const float a = trigger.plane.distance(from);
        const float b = trigger.plane.distance(to);
        // Past this test one distance is above 0 and the other is not, so a - b below cannot be
        // zero. With a = 2 and b = -1 the crossing lies 2/3 of the way along the move; with a = 0
        // and b = 1 it is the start itself.
        if ((a > 0.0f) == (b > 0.0f))
            continue;
        if (insideEdges(trigger.edges, pointAlong(from, to, a / (a - b))))
            out.push_back({static_cast<std::int32_t>(i), a >= 0.0f});
    }
}

bool TriggerZones::volumeContains(const ZoneVolume& zone, const std::array<float, 3>& point)
{
    // The same test as a polygon's edges: on or in front of every plane.
    return insideEdges(zone.planes, point);
}

bool readTriggerZones(std::span<const std::uint8_t> payload, std::uint64_t s, TriggerZones& out)
{
    out.planes.clear();
    out.zones.clear();
    ByteReader reader(payload);
    if (s == 0 || !reader.fits(s, kHeaderSize))
        return false;
    const std::int16_t planeCount = reader.readI16At(s + 4);
    const std::int16_t zoneCount = reader.readI16At(s + 6);
    const std::uint64_t planeTable = reader.readU32At(s + 16);
    const std::uint64_t zoneTable = reader.readU32At(s + 20);

    // The sign is tested first because a negative count would turn into a huge one in the unsigned
    // cast.
    if (planeCount < 0 || !reader.fitsArray(planeTable, static_cast<std::uint64_t>(planeCount), kTriggerPlaneSize))
        return false;
    out.planes.reserve(static_cast<std::size_t>(planeCount));
    for (std::int32_t i = 0; i < planeCount; ++i) {
        const std::uint64_t record = planeTable + kTriggerPlaneSize * static_cast<std::uint64_t>(i);
        TriggerPlane plane;
        if (!readPolygon(reader, record, plane.plane, plane.edges))
            return false;
        out.planes.push_back(std::move(plane));
    }

    if (zoneCount < 0 || !reader.fitsArray(zoneTable, static_cast<std::uint64_t>(zoneCount), kZoneSize))
        return false;
    out.zones.reserve(static_cast<std::size_t>(zoneCount));
    for (std::int32_t i = 0; i < zoneCount; ++i) {
        const std::uint64_t record = zoneTable + kZoneSize * static_cast<std::uint64_t>(i);
        const std::uint32_t count = reader.readU32At(record);
        const std::uint64_t planes = reader.readU32At(record + 4);
        // Has to come before the resize, so that a large stored count allocates nothing.
        if (count > kZoneMaxPlanes)
            return false;
        ZoneVolume zone;
        zone.planes.resize(count);
        for (std::uint32_t j = 0; j < count; ++j) {
            if (!readPlane(reader, planes + kPlaneSize * j, zone.planes[j]))
                return false;
        }
        out.zones.push_back(std::move(zone));
    }
    return true;
}

} // namespace duskward
