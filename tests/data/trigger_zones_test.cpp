/*
 * Writes small level payloads with the kit's writer, reads them back through readTriggerZones,
 * then checks the record and the crossing and containment tests made on it. The reading tests
 * damage one field of a good section at a time and expect a refusal that keeps the planes and the
 * whole zones read before the fault. The geometry tests share one convention: a point p is behind
 * a plane when the dot product of its normal with p is less than d, so a point exactly on the
 * plane is not behind it. The list of crossings comes back in trigger order, and each call
 * replaces what the list held.
 */
#include "data/trigger_zones.h"

#include "kit/level_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {

// Has to stay outside the unnamed namespace: GoogleTest finds it by argument-dependent lookup,
// which does not look into an unnamed namespace nested in duskward. Without it a failed comparison
// of crossings prints raw bytes.
void PrintTo(const TriggerCrossing& c, std::ostream* os)
{
    *os << "(" << c.trigger << (c.startedInFront ? ", in front)" : ", behind)");
}

namespace {

// Normals need not have unit length. The bound reads as normal . p >= d, so plane(-1, 0, 0, -100)
// means -x >= -100, that is x <= 100.
kit::FilePlane plane(float nx, float ny, float nz, float d)
{
    return {0, {nx, ny, nz}, d};
}

// The edge counts 2, 7 and -1 cover a plain count and two out-of-range ones, for which the tests
// expect all four edge records. The eight edges of the last two triggers have normals 1 to 8 along
// x, so a dropped or shifted record shows up as a wrong number. Zone 0 is the slab 0 <= x <= 100
// and zone 1 has no planes.
kit::FileTriggerGeometry sampleGeometry()
{
    kit::FileTriggerGeometry g;
    g.planes.push_back({plane(1, 0, 0, 10), 2, {plane(0, 1, 0, -5), plane(0, -1, 0, -5)}});
    g.planes.push_back({plane(0, 1, 0, 3), 7, {plane(1, 0, 0, 1), plane(2, 0, 0, 2), plane(3, 0, 0, 3), plane(4, 0, 0, 4)}});
    g.planes.push_back({plane(0, 0, 1, 0), -1, {plane(5, 0, 0, 5), plane(6, 0, 0, 6), plane(7, 0, 0, 7), plane(8, 0, 0, 8)}});
    g.zones.push_back({plane(1, 0, 0, 0), plane(-1, 0, 0, -100)});
    g.zones.push_back({});
    return g;
}

TEST(TriggerZonesRead, ReadsPlanesAndZones)
{
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(sampleGeometry());
    TriggerZones zones;
    ASSERT_TRUE(readTriggerZones(w.payloadBytes(), s, zones));
    ASSERT_EQ(zones.planes.size(), 3u);
    EXPECT_EQ(zones.planes[0].plane, (Plane{0, {1, 0, 0}, 10}));
    ASSERT_EQ(zones.planes[0].edges.size(), 2u);
    EXPECT_EQ(zones.planes[0].edges[1], (Plane{0, {0, -1, 0}, -5}));
    ASSERT_EQ(zones.planes[1].edges.size(), 4u) << "edge count 7";
    EXPECT_EQ(zones.planes[1].edges[3].normal[0], 4.0f);
    ASSERT_EQ(zones.planes[2].edges.size(), 4u) << "edge count -1";
    // A 5 here also shows that reading four edges for the trigger before did not shift the start
    // of this one's.
    EXPECT_EQ(zones.planes[2].edges[0].normal[0], 5.0f);
    ASSERT_EQ(zones.zones.size(), 2u);
    ASSERT_EQ(zones.zones[0].planes.size(), 2u);
    EXPECT_EQ(zones.zones[0].planes[1], (Plane{0, {-1, 0, 0}, -100}));
    EXPECT_TRUE(zones.zones[1].planes.empty());
}

TEST(TriggerZonesRead, ZonePlaneCountsUpTo64)
{
    for (const std::size_t count : {std::size_t{64}, std::size_t{65}}) {
        auto g = sampleGeometry();
        // Only the last zone grows. With 65 planes it is refused after zone 0 is already stored,
        // which is why one zone is expected then and two with 64.
        g.zones[1].assign(count, plane(0, 0, 1, 0));
        kit::LevelWriter w;
        const std::uint32_t s = w.addTriggerGeometry(g);
        TriggerZones zones;
        EXPECT_EQ(readTriggerZones(w.payloadBytes(), s, zones), count == 64) << count;
        EXPECT_EQ(zones.planes.size(), 3u);
        EXPECT_EQ(zones.zones.size(), count == 64 ? 2u : 1u) << "zones read before the failure stay";
    }
}

TEST(TriggerZonesRead, BadSectionsAreRefused)
{
    struct Patch {
        std::string name;
        std::uint32_t at; // section offset of the field
        int width;
        std::uint32_t value;
        // Planes are read before zones: damage to the zone fields must leave all 3, damage to the
        // plane fields none.
        std::size_t planesLeft;
    };
    const std::vector<Patch> patches{
        {"negative plane count", 4, 2, 0xFFFF, 0},
        {"negative zone count", 6, 2, 0x8000, 3},
        {"plane table past the payload", 16, 4, 0xFFFFFF00u, 0},
        {"plane count past the table", 4, 2, 0x7FFF, 0},
        {"zone table past the payload", 20, 4, 0x7FFFFFFFu, 3},
    };
    // A fresh writer for each patch keeps the damage of one case out of the next.
    for (const auto& p : patches) {
        kit::LevelWriter w;
        const std::uint32_t s = w.addTriggerGeometry(sampleGeometry());
        if (p.width == 2)
            w.payload().patchU16(s + p.at, static_cast<std::uint16_t>(p.value));
        else
            w.payload().patchU32(s + p.at, p.value);
        TriggerZones zones;
        EXPECT_FALSE(readTriggerZones(w.payloadBytes(), s, zones)) << p.name;
        EXPECT_EQ(zones.planes.size(), p.planesLeft) << p.name;
    }
    kit::LevelWriter w;
    w.addTriggerGeometry(sampleGeometry());
    TriggerZones zones;
    EXPECT_FALSE(readTriggerZones(w.payloadBytes(), 0, zones)) << "offset 0";
    // The section header takes 24 bytes, its last field being the four bytes at offset 20.
    // Starting 23 bytes before the end therefore leaves it one byte short.
    EXPECT_FALSE(readTriggerZones(w.payloadBytes(), w.here() - 23, zones)) << "header one byte short";
}

TEST(TriggerZonesRead, ZonePlanesPastThePayloadAreRefused)
{
    auto g = sampleGeometry();
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(g);
    // The field at offset 20 of the section holds the payload offset of the zone table, whose
    // first record belongs to zone 0.
    const std::uint32_t zoneTable = ByteReader(w.payloadBytes()).readU32At(s + 20);
    // A plane record takes 20 bytes, so the first plane fills the payload's last bytes exactly and
    // the second starts at its end. The zone with one readable plane must not be kept in part.
    w.payload().patchU32(zoneTable + 4, w.here() - 20); // zone 0: two planes, the second past the end
    TriggerZones zones;
    EXPECT_FALSE(readTriggerZones(w.payloadBytes(), s, zones));
    EXPECT_EQ(zones.planes.size(), 3u);
    EXPECT_TRUE(zones.zones.empty());
}

// Trigger 0: the plane x = 10 facing +x, for -5 <= y <= 5. Trigger 1: the plane y = 3 facing +y,
// edge count 7, so all four edges bound it: x >= 0, x <= 8, z >= -1 and, from the fourth record
// only, z <= 1. Trigger 2: the plane x = 10 again, without edges.
TriggerZones crossingScene()
{
    kit::FileTriggerGeometry g;
    g.planes.push_back({plane(1, 0, 0, 10), 2, {plane(0, 1, 0, -5), plane(0, -1, 0, -5)}});
    g.planes.push_back(
        {plane(0, 1, 0, 3), 7, {plane(1, 0, 0, 0), plane(-1, 0, 0, -8), plane(0, 0, 1, -1), plane(0, 0, -1, -1)}});
    g.planes.push_back({plane(1, 0, 0, 10), 0, {}});
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(g);
    TriggerZones zones;
    // EXPECT and not ASSERT, because a fatal assertion returns void and cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(readTriggerZones(w.payloadBytes(), s, zones));
    return zones;
}

using Point = std::array<float, 3>;

struct CrossingCase {
    std::string name;
    Point from;
    Point to;
    std::vector<TriggerCrossing> expected;
};

TEST(TriggerZonesCrossings, ReportsThePlanesAMoveCrossesInOrder)
{
    // The table pins down one rule: a plane is crossed when exactly one end lies strictly in front
    // of it, and startedInFront is true when the start is in front or on the plane. The point
    // where the move meets the plane must then satisfy the edges. From (0, -20, 0) to (20, 20, 0)
    // the move meets x = 10 at y = 0, inside trigger 0, but y = 3 at x = 11.5, beyond the limit x
    // <= 8 of trigger 1.
    const std::vector<CrossingCase> cases{
        {"from behind to the front: leaving", {0, 0, 0}, {20, 0, 0}, {{0, false}, {2, false}}},
        {"from the front to behind: entering", {20, 0, 0}, {0, 0, 0}, {{0, true}, {2, true}}},
        {"ending exactly on the plane from the front crosses it", {20, 0, 0}, {10, 0, 0}, {{0, true}, {2, true}}},
        {"starting exactly on the plane towards the front crosses it, in front", {10, 0, 0}, {20, 0, 0},
         {{0, true}, {2, true}}},
        {"starting exactly on the plane towards the back does not cross", {10, 0, 0}, {0, 0, 0}, {}},
        {"ending exactly on the plane from behind does not cross", {0, 0, 0}, {10, 0, 0}, {}},
        {"staying in front", {11, 0, 0}, {30, 0, 0}, {}},
        {"staying behind", {-30, 0, 0}, {9, 0, 0}, {}},
        {"standing still on the plane", {10, 0, 0}, {10, 0, 0}, {}},
        {"touching the plane outside the polygon crosses only the plane without edges", {0, 6, 0}, {20, 6, 0},
         {{2, false}}},
        {"on the polygon's edge is inside", {0, 5, 0}, {20, 5, 0}, {{0, false}, {2, false}}},
        {"the crossing point decides, not the ends", {0, -20, 0}, {20, 20, 0}, {{0, false}, {2, false}}},
        {"a crossing point outside the polygon misses it", {0, -20, 0}, {20, 40, 0}, {{1, false}, {2, false}}},
        {"edge count 7 uses the fourth edge: inside it", {4, 0, 0.5f}, {4, 6, 0.5f}, {{1, false}}},
        {"edge count 7 uses the fourth edge: outside it", {4, 0, 2}, {4, 6, 2}, {}},
        {"three triggers in one move, in trigger order", {0, 0, 0}, {12, 6, 0}, {{0, false}, {1, false}, {2, false}}},
    };
    const TriggerZones zones = crossingScene();
    std::vector<TriggerCrossing> out;
    for (const auto& c : cases) {
        // Stale entries go in first, so a call that appends instead of replacing fails, even in
        // the cases that expect no crossing.
        out.assign(3, TriggerCrossing{42, true});
        zones.collectCrossings(c.from, c.to, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(TriggerZonesCrossings, AKeptListDoesNotGrowAgain)
{
    const TriggerZones zones = crossingScene();
    std::vector<TriggerCrossing> out;
    zones.collectCrossings({0, 0, 0}, {1, 0, 0}, out);
    EXPECT_TRUE(out.empty());
    // The first call crosses nothing, so this room must come from a reserve by plane count and not
    // from growth while adding.
    ASSERT_GE(out.capacity(), zones.planes.size()) << "room for every plane after the first call";
    const TriggerCrossing* storage = out.data();
    for (int i = 0; i < 10; ++i) {
        // The move meets y = 3 at x = 6 and x = 10 at y = 5, right on the edge of trigger 0. An
        // end at y = 7 would meet x = 10 at about 5.8 and lose that trigger.
        zones.collectCrossings({0, 0, 0}, {12, 6, 0}, out);
        ASSERT_EQ(out.size(), 3u);
        zones.collectCrossings({12, 6, 0}, {0, 0, 0}, out);
        ASSERT_EQ(out.size(), 3u);
    }
    EXPECT_EQ(out.data(), storage);
}

TEST(TriggerZonesCrossings, NoPlanesNoCrossings)
{
    std::vector<TriggerCrossing> out{{0, true}};
    TriggerZones{}.collectCrossings({0, 0, 0}, {100, 100, 100}, out);
    EXPECT_TRUE(out.empty());
}

struct ZoneCase {
    std::string name;
    Point point;
    bool inside;
};

TEST(TriggerZonesContainment, APointIsInsideWhenNoPlaneHasItBehind)
{
    // The box 0 <= x <= 100, -50 <= y <= 50, z >= 0.
    const ZoneVolume box{{Plane{0, {1, 0, 0}, 0}, Plane{0, {-1, 0, 0}, -100}, Plane{0, {0, 1, 0}, -50},
                          Plane{0, {0, -1, 0}, -50}, Plane{0, {0, 0, 1}, 0}}};
    // The bounds are inclusive and have no tolerance: (100, 50, 0) lies on three planes at once
    // and is inside, while x = -0.001 is already outside.
    const std::vector<ZoneCase> cases{
        {"inside", {50, 0, 10}, true},
        {"on a bounding plane", {0, 0, 10}, true},
        {"on the opposite bounding plane", {100, 50, 0}, true},
        {"just outside the first plane", {-0.001f, 0, 10}, false},
        {"beyond the second plane", {101, 0, 10}, false},
        {"outside along y", {50, -51, 10}, false},
        {"below", {50, 0, -1}, false},
        {"far away", {1e9f, 0, 10}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TriggerZones::volumeContains(box, c.point), c.inside) << c.name;
}

TEST(TriggerZonesContainment, AZoneWithoutPlanesHoldsEveryPoint)
{
    // With no plane to have the point behind it, nothing can exclude it, so an empty zone is
    // unbounded and not empty space.
    const ZoneVolume none;
    for (const Point& p : {Point{0, 0, 0}, Point{-1e30f, 1e30f, 5}, Point{1, 2, -3}})
        EXPECT_TRUE(TriggerZones::volumeContains(none, p));
}

TEST(TriggerZonesContainment, ZonesReadFromTheSectionAreTested)
{
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(sampleGeometry());
    TriggerZones zones;
    ASSERT_TRUE(readTriggerZones(w.payloadBytes(), s, zones));
    EXPECT_TRUE(TriggerZones::volumeContains(zones.zones[0], {50, 7, 7}));
    EXPECT_TRUE(TriggerZones::volumeContains(zones.zones[0], {100, 7, 7}));
    // Here -100.5 is less than the second plane's -100, so the point is behind it. Zone 1 has no
    // planes and still holds the same point.
    EXPECT_FALSE(TriggerZones::volumeContains(zones.zones[0], {100.5f, 7, 7}));
    EXPECT_TRUE(TriggerZones::volumeContains(zones.zones[1], {100.5f, 7, 7}));
}

} // namespace
} // namespace duskward
