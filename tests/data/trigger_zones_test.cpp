#include "data/trigger_zones.h"

#include "kit/level_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

kit::FilePlane plane(float nx, float ny, float nz, float d)
{
    return {0, {nx, ny, nz}, d};
}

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
        std::size_t planesLeft;
    };
    const std::vector<Patch> patches{
        {"negative plane count", 4, 2, 0xFFFF, 0},
        {"negative zone count", 6, 2, 0x8000, 3},
        {"plane table past the payload", 16, 4, 0xFFFFFF00u, 0},
        {"plane count past the table", 4, 2, 0x7FFF, 0},
        {"zone table past the payload", 20, 4, 0x7FFFFFFFu, 3},
    };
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
    EXPECT_FALSE(readTriggerZones(w.payloadBytes(), w.here() - 23, zones)) << "header one byte short";
}

TEST(TriggerZonesRead, ZonePlanesPastThePayloadAreRefused)
{
    auto g = sampleGeometry();
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(g);
    const std::uint32_t zoneTable = ByteReader(w.payloadBytes()).readU32At(s + 20);
    w.payload().patchU32(zoneTable + 4, w.here() - 20); // zone 0: two planes, the second past the end
    TriggerZones zones;
    EXPECT_FALSE(readTriggerZones(w.payloadBytes(), s, zones));
    EXPECT_EQ(zones.planes.size(), 3u);
    EXPECT_TRUE(zones.zones.empty());
}

} // namespace
} // namespace duskward
