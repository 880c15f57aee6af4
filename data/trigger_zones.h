#pragma once
// The level's trigger geometry (section 250 of a level file).
//
// Trigger planes are flat polygons (a plane and up to four edge planes) that fire a level script
// when the hero's move crosses them; zones are convex volumes (up to 64 bounding planes) that fire
// scripts when the hero enters or leaves them and take the action key and items. Index i of
// `planes` is trigger number i and index i of `zones` zone number i; which scripts they start is
// held by the level's trigger rows and zone rows of the same index.
//
// The section's numbers are little-endian; its table offsets are level payload offsets.
#include "data/collision_grid.h"

#include <cstdint>
#include <span>
#include <vector>

namespace duskward {

struct TriggerPlane {
    Plane plane;
    std::vector<Plane> edges;

    bool operator==(const TriggerPlane&) const = default;
};

struct ZoneVolume {
    std::vector<Plane> planes; // bounding planes; a zone without planes holds every point

    bool operator==(const ZoneVolume&) const = default;
};

struct TriggerZones {
    std::vector<TriggerPlane> planes;
    std::vector<ZoneVolume> zones;

    bool operator==(const TriggerZones&) const = default;
};

// The most bounding planes of one zone.
inline constexpr std::uint32_t kZoneMaxPlanes = 64;

// Reads the section at payload offset `sectionOffset`. False for an offset of 0, a missing or
// truncated section, negative counts, a zone with more than 64 planes, or any plane outside the
// payload; the planes and zones read before the failure then stay in `out`.
bool readTriggerZones(std::span<const std::uint8_t> payload, std::uint64_t sectionOffset, TriggerZones& out);

} // namespace duskward
