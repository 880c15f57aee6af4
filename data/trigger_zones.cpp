#include "data/trigger_zones.h"

#include <utility>

namespace duskward {

namespace {

constexpr std::uint64_t kHeaderSize = 24;
constexpr std::uint64_t kTriggerPlaneSize = 104;
constexpr std::uint64_t kZoneSize = 8;
constexpr std::uint64_t kPlaneSize = 20;

} // namespace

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
