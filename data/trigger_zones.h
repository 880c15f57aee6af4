#pragma once
// The level's trigger geometry (section 250 of a level file).
//
// Trigger planes are flat polygons (a plane and up to four edge planes) that fire a level script
// when the hero's move crosses them; zones are convex volumes (up to 64 bounding planes) that fire
// scripts when the hero enters or leaves them and take the action key and items. Index i of
// `planes` is trigger number i and index i of `zones` zone number i; which scripts they start is
// held by the level's trigger rows and zone rows of the same index.
//
// The world asks two things of them every frame: which trigger planes the hero's move crossed, and
// which zones hold the hero. Neither allocates once the caller's crossing list has grown to the
// number of trigger planes.
//
// The section's numbers are little-endian; its table offsets are level payload offsets.
#include "data/collision_grid.h"

#include <array>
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

// A trigger plane crossed by a move: its number, and whether the move started on its front side
// (entering) rather than behind it (leaving).
struct TriggerCrossing {
    std::int32_t trigger = -1;
    bool startedInFront = false;

    bool operator==(const TriggerCrossing&) const = default;
};

struct TriggerZones {
    std::vector<TriggerPlane> planes;
    std::vector<ZoneVolume> zones;

    // Replaces `out` with the trigger planes whose polygon the straight move from `from` to `to`
    // crosses, in trigger order. A move crosses a plane when exactly one of its ends lies above
    // it (distance above 0), so a move that ends on the plane crosses it and one that starts on it
    // crosses only when it goes to the front; a start on the plane counts as in front. Keep `out`
    // from call to call: it is reserved for every plane on the first call and never grows after.
    void collectCrossings(const std::array<float, 3>& from, const std::array<float, 3>& to,
                          std::vector<TriggerCrossing>& out) const;

    // Whether no bounding plane of the zone has the point behind it; a point on a bounding plane is
    // inside and a zone without planes holds every point.
    static bool volumeContains(const ZoneVolume& zone, const std::array<float, 3>& point);

    bool operator==(const TriggerZones&) const = default;
};

// The most bounding planes of one zone.
inline constexpr std::uint32_t kZoneMaxPlanes = 64;

// Reads the section at payload offset `sectionOffset`. False for an offset of 0, a missing or
// truncated section, negative counts, a zone with more than 64 planes, or any plane outside the
// payload; the planes and zones read before the failure then stay in `out`.
bool readTriggerZones(std::span<const std::uint8_t> payload, std::uint64_t sectionOffset, TriggerZones& out);

} // namespace duskward
