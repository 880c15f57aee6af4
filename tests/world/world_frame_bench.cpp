// Cost of one world frame in a room built with the kit's writers: the hero walks in a circle
// (forward with a turn key held) on a flat floor, through a level with 20 trigger planes and 8
// zones (the hero inside four of them, outside the others, crossing none), while 4 level scripts
// idle in a loop that yields every frame. A frame is 16 ms.
//
// A benchmark fails when its timed loop allocated anything (kit/allocation_count.h).
#include "world_frame_fixture.h"

#include "kit/allocation_count.h"
#include "kit/script_assembler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace duskward::worldtest {
namespace {

constexpr float kFrameMs = 16.0f;
constexpr std::uint16_t kYieldingNative = 200;
constexpr int kTriggerPlanes = 20;
constexpr int kZones = 8;
constexpr int kIdleScripts = 4;

NativeResult yieldFrame(ScriptContext&, void*)
{
    return NativeResult::Yield;
}

// A script that counts its rounds and yields, for ever.
std::vector<std::uint8_t> idleCode()
{
    return kit::scriptCode([](kit::ScriptAssembler& a) {
        a.label("again")
            .op(ScriptOpcode::LoadSharedInt, 0)
            .pushInt(1)
            .op(ScriptOpcode::Add)
            .op(ScriptOpcode::StoreSharedInt, 0)
            .callNative(kYieldingNative)
            .opTo(ScriptOpcode::Jump, "again");
    });
}

void BM_WorldFrameWalkingRoom(benchmark::State& state)
{
    kit::TempGameFolder game;
    Room room;
    // Planes across x = 1000 and beyond, far from the circle the hero walks.
    for (int i = 0; i < kTriggerPlanes; ++i) {
        kit::FileTriggerPlane trigger;
        trigger.plane = plane(1.0f, 0.0f, 0.0f, 1000.0f + 10.0f * static_cast<float>(i));
        trigger.edgeCount = 1;
        trigger.edges = {plane(0.0f, 1.0f, 0.0f, -800.0f)};
        room.geometry.planes.push_back(trigger);
    }
    // Zones 0-3 hold the circle (x above -600 and y above -600), zones 4-7 lie beyond x = 600.
    for (int i = 0; i < kZones; ++i)
        room.geometry.zones.push_back(i < kZones / 2 ? std::vector<kit::FilePlane>{plane(1, 0, 0, -600.0f),
                                                                                   plane(0, 1, 0, -600.0f)}
                                                     : std::vector<kit::FilePlane>{plane(1, 0, 0, 600.0f)});
    std::vector<kit::FileTriggerRow> triggerRows(kTriggerPlanes);
    std::vector<kit::FileZoneRow> zoneRows(kZones);
    const std::int32_t counting = static_cast<std::int32_t>(room.writer.addScript(countingCode(4)));
    for (kit::FileTriggerRow& row : triggerRows)
        row.enterScript = row.leaveScript = counting;
    for (kit::FileZoneRow& row : zoneRows)
        row.enterScript = row.leaveScript = row.actionScript = counting;
    room.writer.addTriggerRows(triggerRows);
    room.writer.addZoneRows(zoneRows);
    const std::uint32_t idle = room.writer.addScript(idleCode());
    writeRoom(game, room);

    Viewer viewer;
    if (!enterRoom(viewer, game.path().string(), testHero())) {
        state.SkipWithError("the room could not be entered");
        return;
    }
    viewer.scripts.natives[kYieldingNative] = yieldFrame;
    for (int i = 0; i < kIdleScripts; ++i)
        viewer.scripts.startAt(idle);

    const std::uint32_t walkInACircle = HeroAction::Forward | HeroAction::TurnLeft;
    for (int i = 0; i < 200; ++i)
        viewer.stepFrame(walkInACircle, kFrameMs);
    const std::array<float, 3> warm = viewer.heroState.position;

    std::size_t allocated = 0;
    {
        const kit::AllocationCount allocations;
        for (auto _ : state)
            viewer.stepFrame(walkInACircle, kFrameMs);
        allocated = allocations.count();
    }
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0)
        state.SkipWithError("the frame allocated");
    if (viewer.heroState.position == warm || viewer.scripts.runningContextCount() != kIdleScripts ||
        viewer.activeZones.size() != kZones / 2)
        state.SkipWithError("the room did not run as it should");
}
BENCHMARK(BM_WorldFrameWalkingRoom);

} // namespace
} // namespace duskward::worldtest
