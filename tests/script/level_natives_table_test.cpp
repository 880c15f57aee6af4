// The level scripts' native table as a whole: the groups of slots cover the table once, the
// groups that have landed fill their slots, and every slot 0-255 called with hostile arguments
// (and with none) stays within what its group may change, with and without a level and a world.
#include <gtest/gtest.h>

#include "script/level_natives.h"
#include "tests/script/level_native_groups.h"
#include "tests/script/level_script_fixture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace duskward::scripttest {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

TEST(LevelNativeTable, TheGroupsAndTheEmptySlotsCoverEverySlotOnce)
{
    std::array<int, kLevelNativeSlotCount> seen{};
    const std::span<const std::int32_t> lists[] = {kFlowNativeSlots, kWorldNativeSlots, kSoundNativeSlots,
                                                   kEmptyLevelNativeSlots};
    for (const auto list : lists)
        for (const std::int32_t slot : list) {
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, static_cast<std::int32_t>(kLevelNativeSlotCount));
            ++seen[static_cast<std::size_t>(slot)];
        }
    for (std::size_t slot = 0; slot < seen.size(); ++slot)
        EXPECT_EQ(seen[slot], 1) << "slot " << slot;
}

TEST(LevelNativeTable, TheLandedGroupsFillTheirSlotsAndNoOthers)
{
    const auto& slots = levelNativeSlots();
    std::set<std::int32_t> landed;
    for (const auto group : kLandedNativeGroups)
        for (const std::int32_t slot : group) {
            landed.insert(slot);
            EXPECT_NE(slots[static_cast<std::size_t>(slot)], nullptr) << "slot " << slot;
        }
    // A group's slots stay empty until the group joins the landed list.
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(slots.size()); ++slot) {
        if (!landed.contains(slot)) {
            EXPECT_EQ(slots[static_cast<std::size_t>(slot)], nullptr) << "slot " << slot;
        }
    }
}

TEST(LevelNativeTable, TheWorldsRowsAreItsSlotsEachOnce)
{
    std::vector<std::int32_t> rows;
    for (const LevelNativeRow& row : worldNativeRows()) {
        rows.push_back(row.slot);
        EXPECT_NE(row.function, nullptr) << "slot " << row.slot;
    }
    std::vector<std::int32_t> expected(kWorldNativeSlots.begin(), kWorldNativeSlots.end());
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rows, expected);
}

// The hostile sweep.

// The sweep's level: two rows in each list that handles name, two points, two path nodes, two
// height points and a floor.
void addSweepRows(kit::LevelWriter& w)
{
    kit::FileActor inPlay;
    inPlay.startMode = 1;
    w.addActors({inPlay, {}});
    kit::FileObject shown;
    shown.flags = 0x2;
    w.addObjects({shown, {}});
    w.addSceneCharacters({{}, {}});
    w.addEffectEmitters({{}, {}});
    w.addAnimatedLights({{}, {}});
    w.addWaypoints({{{1.0f, 2.0f, 3.0f}, {0.5f, 0.25f}, 1.0f}, {{-1.0f, -2.0f, 30.0f}, {}, -1.0f}});
    w.addPathNodes({{{10.0f, 20.0f, 30.0f}, {1}}, {{-10.0f, -20.0f, -30.0f}, {0}}});
    w.addSpots({{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 2.0f}});
    w.addCollisionGrid(kit::flatFloorGrid());
}
constexpr std::uint32_t kSweepRows = 2;

// One set of arguments of the sweep. `named` is the kind whose row 0 a0 names, 0 when a0 names no
// row of the level.
struct ArgumentSet {
    std::vector<std::int32_t> arguments;
    bool pushed = true; // false: the native is called with nothing on the stack
    std::uint32_t named = 0;
};

std::vector<ArgumentSet> hostileArgumentSets()
{
    std::vector<ArgumentSet> sets;
    sets.push_back({{}, false});
    for (const std::int32_t value : {-1, kIntMin, kIntMax})
        sets.push_back({std::vector<std::int32_t>(10, value)});
    // The other arguments: out of every range a point, part, target or state has.
    const std::vector<std::int32_t> rest = {-1, kIntMax, kIntMin, static_cast<std::int32_t>(kSweepRows), 4,
                                            0xFFFFFF, -1, kIntMax, kIntMin};
    const std::uint32_t kinds[] = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 0xFF};
    for (const std::uint32_t kind : kinds) {
        for (const std::uint32_t index : {0u, kSweepRows, 0xFFFFFFu}) {
            // Kind 0 with index 0 is the index 0, which names a row to the slots that make handles.
            if (kind == 0 && index == 0)
                continue;
            ArgumentSet set;
            set.arguments = {levelHandle(kind, index)};
            set.arguments.insert(set.arguments.end(), rest.begin(), rest.end());
            set.named = kind >= kActorHandleKind && kind <= kEffectEmitterHandleKind && index == 0 ? kind : 0;
            sets.push_back(set);
        }
    }
    return sets;
}

// The call of one slot with one set: nothing pushed, or the arguments over one more word, the frame
// kept in shared memory (callKeepingFrame).
void writeCall(kit::ScriptAssembler& a, std::uint16_t slot, const ArgumentSet& set)
{
    if (set.pushed)
        callKeepingFrame(a, slot, set.arguments);
    else
        a.callNative(slot);
    a.op(Op::End);
}

// What one sweep run left.
struct SweepRun {
    std::int32_t slot = 0;
    const ArgumentSet* set = nullptr;
    bool level = false;
    bool world = false;
    const LevelData* before = nullptr; // the level as the script found it
    const LevelData* after = nullptr;
    const ScriptPlayer* player = nullptr;

    // The frame word at a byte offset, when the arguments were pushed.
    std::int32_t word(int offset) const { return frameWord(*player, static_cast<std::size_t>(offset / 4)); }
};

bool isOneOf(std::int32_t slot, std::span<const std::int32_t> slots)
{
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

// The level as it was but for row 0 of the list of the named kind, taken from `after`.
LevelData withNamedRow(const LevelData& before, const LevelData& after, std::uint32_t kind)
{
    LevelData level = before;
    switch (kind) {
    case kActorHandleKind:
        level.actors[0] = after.actors[0];
        break;
    case kObjectHandleKind:
        level.objects[0] = after.objects[0];
        break;
    case kSceneCharacterHandleKind:
        level.sceneCharacters[0] = after.sceneCharacters[0];
        break;
    case kAnimatedPartHandleKind:
        level.effectEmitters[0] = after.effectEmitters[0];
        break;
    case kEffectEmitterHandleKind:
        level.animatedLights[0] = after.animatedLights[0];
        break;
    default:
        break;
    }
    return level;
}

// The world's group: a handle or index that names no row changes nothing and reads 0; with a
// named row only that row changes; without a world its answers are 0; every world command holds
// a value its kind allows.
void checkWorldGroup(const SweepRun& run)
{
    if (!isOneOf(run.slot, kWorldNativeSlots))
        return;
    if (run.level && run.after != nullptr) {
        const bool named = run.set->pushed && run.set->named != 0;
        EXPECT_TRUE(*run.after == (named ? withNamedRow(*run.before, *run.after, run.set->named) : *run.before))
            << "the level changed beyond the named row";
    }
    if (run.set->pushed) {
        for (const auto [slot, offset] : kWorldLevelResultSlots) {
            if (slot == run.slot && (!run.level || run.set->named == 0)) {
                EXPECT_EQ(run.word(offset), 0) << "a result of no row";
            }
        }
        for (const auto [slot, offset] : kWorldAnswerSlots) {
            if (slot == run.slot && !run.world) {
                EXPECT_EQ(run.word(offset), 0) << "an answer without a world";
            }
        }
    }
    for (const WorldCommand& command : run.player->worldCommands) {
        switch (command.kind) {
        case WorldCommand::AnimatedPartState:
            EXPECT_TRUE(run.level);
            EXPECT_EQ(run.set->named, kAnimatedPartHandleKind);
            EXPECT_EQ(command.value, 0);
            break;
        case WorldCommand::FallingParticles:
            EXPECT_TRUE(command.value == 0 || command.value == 1);
            break;
        case WorldCommand::LightLevel:
            EXPECT_GE(command.value, 0);
            EXPECT_LE(command.value, 255);
            break;
        case WorldCommand::ReferenceHeight:
            break;
        default:
            ADD_FAILURE() << "world command of kind " << command.kind;
        }
    }
}

// The checks of the groups that have landed; each group adds its own.
const std::function<void(const SweepRun&)> kGroupChecks[] = {checkWorldGroup};

void checkRun(const SweepRun& run)
{
    SCOPED_TRACE(testing::Message() << "slot " << run.slot << " with "
                                    << (run.set->pushed ? testing::PrintToString(run.set->arguments) : "nothing")
                                    << (run.level ? ", a level" : ", no level") << (run.world ? ", a world" : ", no world"));
    // Only slots outside the landed groups reach the fallback.
    bool landed = false;
    for (const auto group : kLandedNativeGroups)
        landed = landed || isOneOf(run.slot, group);
    if (landed) {
        EXPECT_TRUE(run.player->missingNatives.empty());
    } else {
        EXPECT_EQ(run.player->missingNatives, std::vector<std::int32_t>{run.slot});
    }
    for (const auto& check : kGroupChecks)
        check(run);
}

TEST(LevelNativeSweep, EverySlotTakesHostileArgumentsWithAndWithoutALevelAndAWorld)
{
    constexpr int kSweepSlots = 256;
    const float frames[] = {16.0f, 0.0f, 16.0f};
    RecordingWorld world;
    for (const ArgumentSet& set : hostileArgumentSets()) {
        LevelBuilder builder;
        addSweepRows(builder.rows());
        std::array<std::uint32_t, kSweepSlots> blocks{};
        for (int slot = 0; slot < kSweepSlots; ++slot)
            blocks[static_cast<std::size_t>(slot)] = builder.block(
                [&](kit::ScriptAssembler& a) { writeCall(a, static_cast<std::uint16_t>(slot), set); });
        const LevelData base = builder.build();
        ASSERT_EQ(base.actors.size(), kSweepRows);
        ASSERT_TRUE(base.hasCollision);

        for (int slot = 0; slot < kSweepSlots; ++slot) {
            for (const bool withWorld : {true, false}) {
                SweepRun run{slot, &set, true, withWorld};
                {
                    ScriptPlayer player;
                    player.world = withWorld ? &world : nullptr;
                    LevelData level = base;
                    player.attachLevel(&level, 3);
                    ASSERT_TRUE(player.startAt(blocks[static_cast<std::size_t>(slot)]));
                    for (const float ms : frames)
                        player.update(ms);
                    run.before = &base;
                    run.after = &level;
                    run.player = &player;
                    checkRun(run);
                }
                {
                    ScriptPlayer player;
                    player.world = withWorld ? &world : nullptr;
                    runWithoutLevel(
                        player, [&](kit::ScriptAssembler& a) { writeCall(a, static_cast<std::uint16_t>(slot), set); },
                        3);
                    run.level = false;
                    run.before = run.after = nullptr;
                    run.player = &player;
                    checkRun(run);
                }
                world.calls.clear();
            }
        }
    }
}

} // namespace
} // namespace duskward::scripttest
