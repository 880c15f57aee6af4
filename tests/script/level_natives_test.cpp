// The level scripts' native table as a whole: the groups and the empty slots cover the 203 slots
// once each, the landed groups fill theirs, and every slot 0-255 survives hostile arguments.
#include "script/level_natives.h"

#include "tests/script/level_native_groups.h"
#include "tests/script/level_script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(LevelNativeTable, TheFlowGroupFillsExactlyItsSlots)
{
    std::set<std::int32_t> rows;
    for (const LevelNativeRow& row : flowNativeRows()) {
        EXPECT_TRUE(rows.insert(row.slot).second) << "slot " << row.slot << " twice";
        EXPECT_NE(row.function, nullptr) << "slot " << row.slot;
    }
    EXPECT_EQ(rows, std::set<std::int32_t>(kFlowNativeSlots.begin(), kFlowNativeSlots.end()));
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

} // namespace
} // namespace duskward::scripttest
