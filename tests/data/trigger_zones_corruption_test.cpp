// The trigger geometry reader against damaged sections: every prefix of a payload holding a
// section with trigger planes of every edge count and zones of several sizes, and copies with
// single words of the section overwritten by hostile values, must give either a complete read or
// a refusal that keeps what was read before it, within the reader's limits, and the crossing and
// zone tests must stay inside whatever was read. Run under the sanitizers.
#include "data/trigger_zones.h"

#include "collision_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

using collision_test::filePlane;
using collision_test::SectionImage;

kit::FileTriggerGeometry richGeometry()
{
    kit::FileTriggerGeometry g;
    const std::vector<kit::FilePlane> box{filePlane(1, 0, 0, 0), filePlane(-1, 0, 0, -10), filePlane(0, 1, 0, -5),
                                          filePlane(0, -1, 0, -5)};
    g.planes.push_back({filePlane(1, 0, 0, 10), 2, {box[2], box[3]}});
    g.planes.push_back({filePlane(0, 1, 0, 0), 0, {}});
    g.planes.push_back({filePlane(0, 0, 1, 0.5f), 7, box});
    g.planes.push_back({filePlane(0.6f, 0.8f, 0, 1), -1, box});
    g.planes.push_back({filePlane(-1, 0, 0, -1), 4, box});
    g.zones.push_back(box);
    g.zones.push_back({});
    g.zones.push_back({filePlane(0, 0, 1, -1000), filePlane(0, 0, -1, -1000)});
    return g;
}

SectionImage richSection()
{
    kit::LevelWriter w;
    const std::uint32_t s = w.addTriggerGeometry(richGeometry(), kit::LevelWriter::SectionHeader::beforeTables);
    return {w.payloadBytes(), s};
}

bool checkImage(std::span<const std::uint8_t> bytes, std::uint32_t section, const std::string& what)
{
    SCOPED_TRACE(what);
    TriggerZones triggers;
    triggers.planes.resize(9); // a read starts by emptying the record
    const bool ok = readTriggerZones(bytes, section, triggers);
    collision_test::expectValidTriggers(triggers);
    collision_test::expectTriggerQueriesKeepTheirPromises(triggers);
    EXPECT_LE(triggers.planes.size(), 5u) << "never more planes than the count in the file";
    return ok;
}

TEST(TriggerZonesCorruption, TheRichSectionReadsWhole)
{
    const SectionImage image = richSection();
    TriggerZones triggers;
    ASSERT_TRUE(readTriggerZones(image.payload, image.section, triggers));
    EXPECT_EQ(triggers.planes.size(), 5u);
    EXPECT_EQ(triggers.zones.size(), 3u);
    EXPECT_TRUE(checkImage(image.payload, image.section, "whole"));
}

TEST(TriggerZonesCorruption, EveryPrefixIsRefusedKeepingWhatWasRead)
{
    // The zone records end the image and are read whole; prefixes that cut only the zones keep
    // every trigger plane.
    std::size_t withPlanes = 0;
    const auto counts = collision_test::checkEveryPrefix(
        richSection(), [&](std::span<const std::uint8_t> bytes, std::uint32_t section, const std::string& what) {
            const bool ok = checkImage(bytes, section, what);
            TriggerZones triggers;
            readTriggerZones(bytes, section, triggers);
            withPlanes += triggers.planes.size() == 5 ? 1 : 0;
            return ok;
        });
    EXPECT_EQ(counts.accepted, 0u);
    EXPECT_GT(withPlanes, 0u);
}

TEST(TriggerZonesCorruption, EveryWordOfTheSectionOverwrittenIsRefusedOrValid)
{
    const auto counts = collision_test::checkEveryOverwrittenWord(richSection(), checkImage);
    EXPECT_GT(counts.accepted, 0u);
    EXPECT_GT(counts.refused, 0u);
}

} // namespace
} // namespace duskward
