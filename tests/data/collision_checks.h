#pragma once
// Helpers of the collision grid and trigger geometry tests: plane records, sections written and
// read back, and the promises every grid or trigger geometry that was read must keep (the
// robustness runs check them on whatever a damaged section gave). For test programs only: the
// checks report through GoogleTest.
#include "data/collision_grid.h"
#include "data/trigger_zones.h"

#include "kit/corruption.h"
#include "kit/level_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace duskward::collision_test {

using Point = std::array<float, 3>;

inline kit::FilePlane filePlane(float nx, float ny, float nz, float d, std::int32_t kind = 0)
{
    return {kind, {nx, ny, nz}, d};
}

// How many floors the probes of expectQueriesKeepTheirPromises found, and how many moves were
// blocked.
struct QueryCounts {
    std::size_t floors = 0;
    std::size_t blocked = 0;
};

// A level payload holding one section, and the section's payload offset.
struct SectionImage {
    std::vector<std::uint8_t> payload;
    std::uint32_t section = 0;
};

// Reads a damaged copy of a section image and checks the result; true when the read succeeded.
using SectionCheck = std::function<bool(std::span<const std::uint8_t> bytes, std::uint32_t section,
                                        const std::string& what)>;

struct CorruptionCounts {
    std::size_t accepted = 0;
    std::size_t refused = 0;
};

// Runs `check` over every prefix of the image's payload.
inline CorruptionCounts checkEveryPrefix(const SectionImage& image, const SectionCheck& check)
{
    CorruptionCounts counts;
    kit::forEachPrefix(image.payload, [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        (check(bytes, image.section, what) ? counts.accepted : counts.refused) += 1;
    });
    return counts;
}

// Runs `check` over copies of the image with each word of the section (from its header to the end
// of the payload) overwritten by each hostile value.
inline CorruptionCounts checkEveryOverwrittenWord(const SectionImage& image, const SectionCheck& check)
{
    CorruptionCounts counts;
    kit::forEachOverwrittenWord(
        image.payload, image.payload.size() / 4,
        [&](std::span<const std::uint8_t> bytes, const std::string& what) {
            (check(bytes, image.section, what) ? counts.accepted : counts.refused) += 1;
        },
        image.section / 4);
    return counts;
}

namespace detail {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

inline bool belongsTo(const CollisionFace* face, const std::vector<CollisionFace>& table)
{
    return !table.empty() && face >= table.data() && face < table.data() + table.size();
}

// Points at fractions of the grid's extent (the corners, inside, on the far edges, beyond them),
// at three heights, and a few that are not numbers or not finite.
inline std::vector<Point> probePoints(const CollisionGrid& grid)
{
    std::vector<Point> points;
    const float cells[]{-1.0f, 0.0f, 0.5f, 7.25f, 15.999f, 16.0f, 40.0f};
    for (const float cy : cells) {
        for (const float cx : cells) {
            for (const float z : {-1000.0f, 0.0f, 1000.0f})
                points.push_back({grid.originX + cx * grid.cellWidth, grid.originY + cy * grid.cellHeight, z});
        }
    }
    points.push_back({kNan, 0.0f, 0.0f});
    points.push_back({0.0f, kNan, 0.0f});
    points.push_back({0.0f, 0.0f, kNan});
    points.push_back({kInf, -kInf, 0.0f});
    points.push_back({3e38f, -3e38f, 3e38f});
    return points;
}

} // namespace detail

// The grid written as a level's section 249 and read back; a failed read is a test failure.
inline CollisionGrid gridOf(const kit::FileCollisionGrid& file)
{
    kit::LevelWriter w;
    const std::uint32_t s = w.addCollisionGrid(file);
    CollisionGrid grid;
    EXPECT_TRUE(readCollisionGrid(w.payloadBytes(), s, grid)) << "the test grid must read";
    return grid;
}

// The structure a successful read promises: 256 cells, counts within their limits, every list
// inside `faceLists`, naming existing faces and ended by 0xFFFF.
inline void expectValidGrid(const CollisionGrid& grid)
{
    ASSERT_EQ(grid.cells.size(), 256u);
    EXPECT_TRUE(grid.cellWidth > 0.0f && grid.cellHeight > 0.0f);
    EXPECT_LE(grid.faces.size(), 0x7FFFu);
    EXPECT_LE(grid.simpleFaces.size(), 0x7FFFu);
    EXPECT_LT(grid.faceLists.size(), 32768u);
    EXPECT_EQ(grid.faceEnabled.size(), grid.faceTags.size());
    EXPECT_LE(grid.faceEnabled.size(), 65536u);
    for (const std::uint8_t enabled : grid.faceEnabled)
        EXPECT_LE(enabled, 1u);
    for (const auto& face : grid.simpleFaces)
        EXPECT_TRUE(face.edges.empty());
    for (const auto& face : grid.faces)
        EXPECT_LE(face.edges.size(), 4u);
    for (const std::uint16_t start : grid.cells) {
        if (start & kCollisionCellEmpty)
            continue;
        ASSERT_LT(start, grid.faceLists.size());
        std::size_t i = start;
        for (; i < grid.faceLists.size() && grid.faceLists[i] != kCollisionListEnd; ++i) {
            const std::uint16_t entry = grid.faceLists[i];
            if (entry & kCollisionSimpleFaceBit)
                EXPECT_LT(entry & 0x7FFFu, grid.simpleFaces.size());
            else
                EXPECT_LT(entry, grid.faces.size());
        }
        EXPECT_LT(i, grid.faceLists.size()) << "every list has its end";
    }
}

// Runs the floor query, the wall test and the slide over points in and around the grid (NaN and
// infinite ones too) and checks that their answers agree with each other and with the grid.
inline QueryCounts expectQueriesKeepTheirPromises(const CollisionGrid& grid)
{
    QueryCounts counts;
    const std::vector<Point> points = detail::probePoints(grid);
    for (const Point& p : points) {
        float height = -12345.0f;
        const CollisionFace* face = nullptr;
        std::int32_t tag = -7;
        if (grid.findFloor(p, height, &face, &tag)) {
            ++counts.floors;
            if (!detail::belongsTo(face, grid.faces) && !detail::belongsTo(face, grid.simpleFaces)) {
                ADD_FAILURE() << "the floor's face is not one of the grid's";
                return counts;
            }
            EXPECT_TRUE(face->flags & 2);
            EXPECT_TRUE(face->plane.kind == 2 || face->plane.kind == -1);
            EXPECT_TRUE(grid.isFaceEnabled(*face));
            EXPECT_EQ(tag, grid.faceTag(*face));
            float again = 0.0f;
            EXPECT_TRUE(grid.findFloor(p, again));
            EXPECT_TRUE(again == height || (std::isnan(again) && std::isnan(height)));
        } else {
            EXPECT_EQ(height, -12345.0f) << "no floor leaves the height alone";
            EXPECT_EQ(face, nullptr);
            EXPECT_EQ(tag, -7);
        }
    }
    // Moves between neighbouring probe points, and from every fifth one across the grid.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        for (const std::size_t j : {i + 1, i % 5 == 0 ? points.size() - 1 - i : i + 1}) {
            const Point& from = points[i];
            const Point& to = points[j];
            WallHit hit;
            hit.t = -3.0f;
            const bool blocked = grid.segmentHitsWalls(from, to, 20.0f, hit);
            if (blocked) {
                ++counts.blocked;
                EXPECT_TRUE(hit.t >= 0.0f && hit.t <= 1.0f) << hit.t;
            } else {
                EXPECT_EQ(hit, WallHit{}) << "a miss leaves the hit at its start values";
            }
            Point end{-1.0f, -2.0f, -3.0f};
            EXPECT_EQ(grid.moveWithSlide(from, to, 20.0f, end), blocked);
            if (!blocked) {
                EXPECT_TRUE(std::memcmp(end.data(), to.data(), sizeof end) == 0) << "a free move ends at its target";
            }
        }
    }
    return counts;
}

// The limits a trigger geometry keeps even when its read failed halfway.
inline void expectValidTriggers(const TriggerZones& triggers)
{
    EXPECT_LE(triggers.planes.size(), 0x7FFFu);
    EXPECT_LE(triggers.zones.size(), 0x7FFFu);
    for (const auto& p : triggers.planes)
        EXPECT_LE(p.edges.size(), 4u);
    for (const auto& z : triggers.zones)
        EXPECT_LE(z.planes.size(), kZoneMaxPlanes);
}

// Runs the crossing and containment tests over moves and points around the trigger geometry and
// checks that every crossing names a plane, in trigger order.
inline void expectTriggerQueriesKeepTheirPromises(const TriggerZones& triggers)
{
    const float values[]{-1000.0f, -10.0f, 0.0f, 0.5f, 10.0f, 1000.0f, detail::kNan};
    std::vector<Point> points;
    for (const float x : values) {
        for (const float y : values)
            points.push_back({x, y, x - y});
    }
    std::vector<TriggerCrossing> crossings{{99, true}};
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        triggers.collectCrossings(points[i], points[i + 1], crossings);
        EXPECT_LE(crossings.size(), triggers.planes.size());
        for (std::size_t k = 0; k < crossings.size(); ++k) {
            ASSERT_GE(crossings[k].trigger, 0);
            ASSERT_LT(static_cast<std::size_t>(crossings[k].trigger), triggers.planes.size());
            if (k > 0) {
                EXPECT_LT(crossings[k - 1].trigger, crossings[k].trigger) << "in trigger order";
            }
        }
        for (const ZoneVolume& zone : triggers.zones) {
            if (zone.planes.empty()) {
                EXPECT_TRUE(TriggerZones::volumeContains(zone, points[i]));
            }
        }
    }
}

} // namespace duskward::collision_test
