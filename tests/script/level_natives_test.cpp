// The level scripts' native table as a whole: the groups and the empty slots cover the 203 slots
// once each, the landed groups fill theirs, and every slot 0-255 survives hostile arguments; the
// world's slots also take handles of every kind and edge index and change no more than the row
// a handle names.
#include "script/level_natives.h"

#include "tests/script/level_native_groups.h"
#include "tests/script/level_script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <set>

namespace duskward::scripttest {
namespace {

// Every slot a script can name with a 16-bit operand that the sweep calls: the table's and past it.
constexpr std::int32_t kSweptSlots = 256;

std::array<bool, kLevelNativeSlotCount> landedSlots()
{
    std::array<bool, kLevelNativeSlotCount> landed{};
    for (const std::span<const std::int32_t> group : kLandedNativeGroups)
        for (const std::int32_t slot : group)
            landed[static_cast<std::size_t>(slot)] = true;
    return landed;
}

TEST(LevelNativeTable, TheGroupsAndTheEmptySlotsCoverEverySlotOnce)
{
    const std::span<const std::int32_t> lists[] = {kFlowNativeSlots, kWorldNativeSlots, kSoundNativeSlots,
                                                   kEmptyLevelNativeSlots};
    std::array<int, kLevelNativeSlotCount> seen{};
    for (const std::span<const std::int32_t> list : lists)
        for (const std::int32_t slot : list) {
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, static_cast<std::int32_t>(kLevelNativeSlotCount));
            ++seen[static_cast<std::size_t>(slot)];
        }
    for (std::size_t slot = 0; slot < seen.size(); ++slot)
        EXPECT_EQ(seen[slot], 1) << "slot " << slot;
}

TEST(LevelNativeTable, TheLandedGroupsFillTheirSlotsAndNothingElseIsFilled)
{
    const auto landed = landedSlots();
    const auto& slots = levelNativeSlots();
    for (std::size_t slot = 0; slot < kLevelNativeSlotCount; ++slot)
        EXPECT_EQ(slots[slot] != nullptr, landed[slot]) << "slot " << slot;
    for (const std::int32_t slot : kEmptyLevelNativeSlots)
        EXPECT_EQ(slots[static_cast<std::size_t>(slot)], nullptr) << "slot " << slot;
}

// A group's rows fill exactly its slots, each once, each with a native.
void expectRowsFillExactly(std::span<const LevelNativeRow> group, std::span<const std::int32_t> slots)
{
    std::set<std::int32_t> rows;
    for (const LevelNativeRow& row : group) {
        EXPECT_TRUE(rows.insert(row.slot).second) << "slot " << row.slot << " twice";
        EXPECT_NE(row.function, nullptr) << "slot " << row.slot;
    }
    EXPECT_EQ(rows, std::set<std::int32_t>(slots.begin(), slots.end()));
}

TEST(LevelNativeTable, TheFlowGroupFillsExactlyItsSlots)
{
    expectRowsFillExactly(flowNativeRows(), kFlowNativeSlots);
}

TEST(LevelNativeTable, TheWorldGroupFillsExactlyItsSlots)
{
    expectRowsFillExactly(worldNativeRows(), kWorldNativeSlots);
}

TEST(LevelNativeTable, TheSoundGroupFillsExactlyItsSlots)
{
    expectRowsFillExactly(soundNativeRows(), kSoundNativeSlots);
}

// --- The hostile sweep ----------------------------------------------------------------------

// One argument set of the sweep: every integer of the frame holds `value`, or nothing is pushed
// (every argument then reads 0 past the stack's end).
struct HostileFrame {
    const char* name;
    std::optional<std::int32_t> value;
};

constexpr HostileFrame kHostileFrames[] = {
    {"nothing pushed", std::nullopt},
    {"-1", -1},
    {"INT_MIN", INT_MIN},
    {"INT_MAX", INT_MAX},
    {"256", 256},  // a level, entry and item past the small ranges
    {"128", 128},  // a story bit and radio message past the heard bits
    {"8", 8},      // a timer past its half
    {"handle of kind 8 at index 0xFFFFFF", 0x08FFFFFF},
};

// Words pushed per call: reaches every argument and text slot a native reads (the last at 140).
constexpr int kHostileWords = 40;

// The level numbers a sweep attaches: none, one with a progress byte, one without.
constexpr std::int32_t kNoLevel = -1;
constexpr std::int32_t kSweepLevelNumbers[] = {kNoLevel, 7, 300};

// The level of the sweep: texts, entries named by the hostile values, creatures, objects, and a
// collision grid with face ids.
// `blocks` gets, for each slot, the block that calls it once with the frame's arguments.
LevelData sweepLevel(const std::optional<std::int32_t>& value, std::vector<std::uint32_t>& blocks)
{
    LevelBuilder builder;
    const std::uint32_t mark = builder.block([](kit::ScriptAssembler& a) {
        storeShared(a, 1000, 1);
        a.op(Op::End);
    });
    for (const std::int16_t id : {std::int16_t{-1}, std::int16_t{0}, std::int16_t{8}, std::int16_t{128},
                                  std::int16_t{256}, std::int16_t{kRadioHandlerEntry}})
        builder.entry(id, static_cast<std::int32_t>(mark));
    builder.texts({"a question", "Yes@No@", ""});
    builder.rows().addActors({kit::FileActor{}, kit::FileActor{}});
    builder.rows().addObjects({kit::FileObject{}});
    kit::FileCollisionGrid grid;
    grid.faceIds = {{1, 0}, {0, 0}};
    builder.rows().addCollisionGrid(grid);

    blocks.clear();
    for (std::int32_t slot = 0; slot < kSweptSlots; ++slot) {
        blocks.push_back(builder.block([&](kit::ScriptAssembler& a) {
            if (value)
                for (int k = 0; k < kHostileWords; ++k)
                    a.pushInt(*value);
            a.callNative(static_cast<std::uint16_t>(slot));
            if (value)
                a.op(Op::Drop, 4 * kHostileWords);
            a.op(Op::End);
        }));
    }
    return builder.build();
}

// The progress indices that a value can address.
bool addresses(const std::optional<std::int32_t>& value, std::int64_t index)
{
    return value.value_or(0) == index;
}

// What the natives may have changed in a fresh progress, given the argument value and the level
// number attached: only places that the value or the current level names.
void expectChangedOnlyInRange(const ProgressState& after, const std::optional<std::int32_t>& value,
                              std::int32_t levelNumber)
{
    const ProgressState fresh;
    const std::int32_t v = value.value_or(0);
    const std::int32_t message = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) & 0xFFu);
    // Each byte or timer that differs from a fresh progress must be one that `allowed` names.
    const auto expectOnly = [](const auto& now, const auto& was, const char* what, auto allowed) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] != was[i]) {
                EXPECT_TRUE(allowed(static_cast<std::int64_t>(i))) << what << ' ' << i;
            }
        }
    };
    expectOnly(after.levels, fresh.levels, "level byte",
               [&](std::int64_t i) { return addresses(value, i) || i == levelNumber; });
    expectOnly(after.story, fresh.story, "story byte", [&](std::int64_t i) { return v >= 0 && v < 128 && v / 8 == i; });
    expectOnly(after.done, fresh.done, "heard byte", [&](std::int64_t i) { return message < 128 && message / 8 == i; });
    // Slots 88 and 89 take the first timer of each half; slots 14 and 15 name one by the value.
    const auto half = static_cast<std::int64_t>(kLevelTimerCount);
    expectOnly(after.timers, fresh.timers, "timer", [&](std::int64_t i) {
        return i == 0 || i == half || addresses(value, i) || addresses(value, i - half);
    });
    EXPECT_LE(after.radioQueue.size(), kRadioQueueLimit);
    for (const RadioQueueEntry& entry : after.radioQueue)
        EXPECT_EQ(entry.message, message);
    for (const ItemCount& entry : after.inventory.items)
        EXPECT_EQ(entry.item, v);
    for (const std::int32_t noted : after.inventory.noted)
        EXPECT_EQ(noted, v);
    EXPECT_EQ(after.objects, fresh.objects);
    EXPECT_EQ(after.actors, fresh.actors);
    EXPECT_EQ(after.life, fresh.life);
}

// The screen's side: every request is answered, a puzzle with the value as its results. A choice
// is an index into the question's choices, never negative.
void answerEverything(ScriptPlayer& player, std::int32_t value)
{
    player.pictureDismissed();
    player.finishPuzzle(value, value);
    player.movie.done = true;
    player.message.pending = false;
    player.answerQuestion(std::max(value, 0));
}

TEST(LevelNativeSweep, EverySlotTakesHostileArgumentsWithAndWithoutALevelAndAWorld)
{
    const auto landed = landedSlots();
    std::set<std::int32_t> expectedMissing;
    for (std::int32_t slot = 0; slot < kSweptSlots; ++slot)
        if (slot >= static_cast<std::int32_t>(kLevelNativeSlotCount) || !landed[static_cast<std::size_t>(slot)])
            expectedMissing.insert(slot);

    for (const HostileFrame& frame : kHostileFrames)
        for (const std::int32_t levelNumber : kSweepLevelNumbers)
            for (const bool withWorld : {false, true}) {
                SCOPED_TRACE(std::string(frame.name) + ", level " + std::to_string(levelNumber) +
                             (withWorld ? ", with a world" : ", without a world"));
                std::vector<std::uint32_t> blocks;
                LevelData level = sweepLevel(frame.value, blocks);
                const auto player = std::make_unique<ScriptPlayer>();
                RecordingWorld world;
                if (levelNumber != kNoLevel)
                    player->attachLevel(&level, levelNumber);
                if (withWorld)
                    player->world = &world;
                const NativeTable table{player->natives.data(), player->natives.size(), player.get(),
                                        &ScriptPlayer::recordMissingNative};

                for (std::int32_t slot = 0; slot < kSweptSlots; ++slot) {
                    ScriptContext context(kLevelScriptStackSize, player->sharedMemory);
                    ASSERT_TRUE(context.start(level.payload, blocks[static_cast<std::size_t>(slot)])) << "slot " << slot;
                    for (int update = 0; update < 4 && context.active(); ++update) {
                        context.run(table, 16.0f);
                        player->update(16.0f);
                        answerEverything(*player, frame.value.value_or(0));
                    }
                    // Only a wait that nobody answers may still hold the script: the timed one
                    // of slot 43 with a huge time.
                    if (context.active()) {
                        EXPECT_EQ(slot, 43) << "slot " << slot << " still waits";
                    }
                    EXPECT_EQ(context.errorText(), "") << "slot " << slot;
                }
                expectChangedOnlyInRange(player->progress, frame.value, levelNumber);
                EXPECT_EQ(std::set<std::int32_t>(player->missingNatives.begin(), player->missingNatives.end()),
                          expectedMissing);
                EXPECT_EQ(player->missingNatives.size(), expectedMissing.size()) << "each number once";
            }
}

// --- The world's sweep: handles of every kind and edge index -------------------------------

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
    for (const std::int32_t value : {-1, INT_MIN, INT_MAX})
        sets.push_back({std::vector<std::int32_t>(10, value)});
    // The other arguments: out of every range a point, part, target or state has.
    const std::vector<std::int32_t> rest = {-1, INT_MAX, INT_MIN, static_cast<std::int32_t>(kSweepRows), 4,
                                            0xFFFFFF, -1, INT_MAX, INT_MIN};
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

void checkRun(const SweepRun& run)
{
    SCOPED_TRACE(testing::Message() << "slot " << run.slot << " with "
                                    << (run.set->pushed ? testing::PrintToString(run.set->arguments) : "nothing")
                                    << (run.level ? ", a level" : ", no level") << (run.world ? ", a world" : ", no world"));
    EXPECT_TRUE(run.player->missingNatives.empty());
    checkWorldGroup(run);
}

TEST(LevelNativeSweep, WorldSlotsTakeHandlesOfEveryKindAndEdgeIndicesWithAndWithoutALevelAndAWorld)
{
    const float frames[] = {16.0f, 0.0f, 16.0f};
    RecordingWorld world;
    for (const ArgumentSet& set : hostileArgumentSets()) {
        LevelBuilder builder;
        addSweepRows(builder.rows());
        std::array<std::uint32_t, kWorldNativeSlots.size()> blocks{};
        for (std::size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = builder.block(
                [&](kit::ScriptAssembler& a) { writeCall(a, static_cast<std::uint16_t>(kWorldNativeSlots[i]), set); });
        const LevelData base = builder.build();
        ASSERT_EQ(base.actors.size(), kSweepRows);
        ASSERT_TRUE(base.hasCollision);

        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::int32_t slot = kWorldNativeSlots[i];
            for (const bool withWorld : {true, false}) {
                SweepRun run{slot, &set, true, withWorld};
                {
                    ScriptPlayer player;
                    player.world = withWorld ? &world : nullptr;
                    LevelData level = base;
                    player.attachLevel(&level, 3);
                    ASSERT_TRUE(player.startAt(blocks[i]));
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
