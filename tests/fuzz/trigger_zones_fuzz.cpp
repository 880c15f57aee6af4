// The trigger geometry of a level (section 250), then the two questions the world asks of it
// every frame: which planes a move crosses and which zones hold a point. The input is a level
// payload whose first word is the section's offset.
#include "data/trigger_zones.h"

#include "fuzz_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using namespace duskward;

namespace {

constexpr std::array<std::array<float, 3>, 5> kPoints{{
    {0.0f, 0.0f, 0.0f},
    {100.0f, -50.0f, 20.0f},
    {-1000.0f, 300.0f, -5.0f},
    {1.0e6f, 1.0e6f, 1.0e6f},
    {0.5f, 0.25f, 1000.0f},
}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> payload(data, size);
    TriggerZones zones;
    // Planes and zones read before a failure stay, and the world keeps them: ask them too.
    readTriggerZones(payload, ByteReader(payload).readU32At(0), zones);
    std::vector<TriggerCrossing> crossings;
    for (const auto& from : kPoints) {
        for (const auto& to : kPoints) {
            zones.collectCrossings(from, to, crossings);
            for (const TriggerCrossing& crossing : crossings)
                FUZZ_CHECK(crossing.trigger >= 0 && static_cast<std::size_t>(crossing.trigger) < zones.planes.size());
        }
        for (const ZoneVolume& zone : zones.zones) {
            FUZZ_CHECK(zone.planes.size() <= kZoneMaxPlanes);
            TriggerZones::volumeContains(zone, from);
        }
    }
    return 0;
}
