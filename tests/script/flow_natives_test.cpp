// The natives of flow, progress and requests, driven by level scripts. One table per group runs
// each case as a script calling the native once on a fresh player; the waiting natives are played
// across updates, the test taking the screen's side.
#include "script/level_natives.h"

#include "common/game_random.h"
#include "tests/script/level_script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string_view>

namespace duskward::scripttest {
namespace {

// Not 0, so that the current level's byte can be told from byte 0: the case of slot 34 without a
// level lights byte 0 and still has to read 0.
constexpr std::int32_t kLevelNumber = 7;
// Text 1 holds the choices for slot 108, parted by @; the others are shown as they stand.
const std::vector<std::string> kTexts = {"Open the gate?", "Yes@No", "The gate opens.", "Mind the step"};
// The entry whose block keeps its first nine start arguments in shared memory from
// kArgumentsAt on, and 1 at kStartedAt.
constexpr std::int16_t kArgumentsEntry = 50;
constexpr std::int16_t kNowhereEntry = 52; // its row's position is 0
constexpr std::uint16_t kStartedAt = 400;
// Nine words of 4 bytes follow the flag, argument 0 at 404 and argument 8 at 436. That is one more
// than the eight which slot 145 hands over, so there is a word left that must read 0.
constexpr std::uint16_t kArgumentsAt = 404;
// The level's collision grid has face ids 0-2, ids 0 and 1 switched on, id 2 off.
constexpr std::size_t kFaceIdCount = 3;

// The script entry that keeps its start arguments: slot 137 reads each of them.
std::uint32_t argumentsBlock(LevelBuilder& builder)
{
    return builder.block([](kit::ScriptAssembler& a) {
        storeShared(a, kStartedAt, 1);
        // Slot 137 gives 0 for an argument that was not passed, so the block can read all nine
        // whichever slot started it.
        for (std::int32_t i = 0; i < 9; ++i) {
            callNative(a, 137, {i}, true);
            a.op(Op::StoreSharedInt, static_cast<std::uint16_t>(kArgumentsAt + 4 * i));
        }
        a.op(Op::End);
    });
}

// A level with texts, the arguments entry, two creatures and a collision grid with face ids.
void addLevelRows(LevelBuilder& builder)
{
    builder.entry(kArgumentsEntry, static_cast<std::int32_t>(argumentsBlock(builder)));
    builder.entry(kNowhereEntry, 0);
    builder.texts(kTexts);
    builder.rows().addActors({kit::FileActor{}, kit::FileActor{}});
    kit::FileCollisionGrid grid;
    // The first number of each pair becomes the id's faceEnabled value, giving 1, 1, 0: the state
    // that the slot 36 cases compare with as asRead.
    grid.faceIds = {{1, 0}, {1, 0}, {0, 0}};
    builder.rows().addCollisionGrid(grid);
}

// The table points into the player and hands it to the natives, so it must not outlive the player.
// A slot with no native is recorded in missingNatives, which keeps it from passing for a native
// that does nothing.
NativeTable nativeTable(ScriptPlayer& player)
{
    return {player.natives.data(), player.natives.size(), &player, &ScriptPlayer::recordMissingNative};
}

// What a case's script ran on.
struct NativeRun {
    ScriptPlayer& player;
    RecordingWorld& world;
    LevelData& level;
};

// One row of a table: the call, the word it must leave and the steps around it. The functions are
// kept and run later by runCases, so what they capture by reference must still be in scope then.
struct NativeCase {
    using Step = std::function<void(NativeRun&)>;

    // The defaults let a row stop after the last value it needs. A row that needs a later one
    // passes nullptr for a step it does without. The default result, kUnwrittenWord, stands for a
    // native that writes no word after its arguments.
    NativeCase(std::string name, std::int32_t slot, std::vector<std::int32_t> arguments,
               std::int32_t result = kUnwrittenWord, Step prepare = {}, Step expect = {}, bool withLevel = true,
               bool withWorld = true, std::vector<std::int32_t> startArguments = {})
        : name(std::move(name)), slot(slot), arguments(std::move(arguments)), result(result),
          prepare(std::move(prepare)), expect(std::move(expect)), withLevel(withLevel), withWorld(withWorld),
          startArguments(std::move(startArguments))
    {
    }

    std::string name;
    std::int32_t slot;
    std::vector<std::int32_t> arguments;
    // The word after the arguments as the native left it (its result where it writes one there).
    std::int32_t result;
    // prepare runs once the level and the world are attached and before the script; expect runs
    // after it, when the frame has been checked.
    Step prepare;
    Step expect;
    // When false, only the player goes without the level. The script still runs from the built
    // level's payload, since it has a context of its own.
    bool withLevel;
    bool withWorld;
    // The start arguments of the case's own script, as slot 137 reads them; they are not the
    // arguments of the call under test.
    std::vector<std::int32_t> startArguments;
};

// Nothing of the player changed but what the script itself stored; the world was not called.
void expectNothingElse(NativeRun& run)
{
    // Compares with the values of a fresh player, so it suits only cases whose prepare step leaves
    // the player's state alone.
    const ScriptPlayer& p = run.player;
    EXPECT_EQ(p.progress, ProgressState{});
    EXPECT_EQ(p.cameraRequest, -1);
    EXPECT_EQ(p.levelRequest, -1);
    EXPECT_EQ(p.heroPlacement, -1);
    EXPECT_EQ(p.shotEntry, -1);
    EXPECT_EQ(p.scene, SceneRequest{});
    EXPECT_EQ(p.defaultRadioMessage, kDefaultRadioMessage);
    EXPECT_FALSE(p.message.pending);
    EXPECT_TRUE(p.caption.empty());
    EXPECT_FALSE(p.question.active);
    EXPECT_FALSE(p.picture.active);
    EXPECT_FALSE(p.puzzle.active);
    EXPECT_FALSE(p.movie.active);
    EXPECT_TRUE(p.givenItems.empty());
    EXPECT_TRUE(p.missingNatives.empty());
    // The case's own script is not counted, because it runs in a context outside the player. A
    // context found here was started by the native.
    EXPECT_EQ(p.runningContextCount(), 0u);
    EXPECT_TRUE(run.world.calls.empty());
}

void runCase(const NativeCase& c)
{
    SCOPED_TRACE(c.name);
    LevelBuilder builder;
    const std::uint32_t block = builder.block([&c](kit::ScriptAssembler& a) {
        // The call's frame is kept after the native returns, so that frameWord can read the
        // arguments and the word behind them further down.
        callKeepingFrame(a, static_cast<std::uint16_t>(c.slot), c.arguments);
        a.op(Op::End);
    });
    addLevelRows(builder);
    // The player gets a pointer to this object, so it is built in full before attachLevel and
    // stays in place until the case ends.
    LevelData level = builder.build();
    const auto player = std::make_unique<ScriptPlayer>();
    RecordingWorld world;
    if (c.withLevel)
        player->attachLevel(&level, kLevelNumber);
    if (c.withWorld)
        player->world = &world;
    NativeRun run{*player, world, level};
    if (c.prepare)
        c.prepare(run);

    // The script runs in a context of its own, so that it runs with no level attached too.
    ScriptContext context(kLevelScriptStackSize, player->sharedMemory);
    // The context works on the player's shared memory, so what the script stores can be read
    // through the player. A failed ASSERT returns from this call alone, and runCases goes on with
    // the next case.
    ASSERT_TRUE(context.start(level.payload, block, c.startArguments));
    context.run(nativeTable(*player), 16.0f);
    // One run has to reach the end of the script. A native that waits would leave the context
    // active and fail here, which is why those are played by FlowNativeWaits.
    EXPECT_FALSE(context.active());
    EXPECT_EQ(context.errorText(), "");
    for (std::size_t k = 0; k < c.arguments.size(); ++k)
        ASSERT_EQ(frameWord(*player, k), c.arguments[k]) << "argument " << k << " changed";
    // The word straight after the arguments is checked in every case: with two arguments it is
    // word 2, at byte 8. A native without a result must leave kUnwrittenWord there, so a stray
    // write is noticed.
    EXPECT_EQ(frameWord(*player, c.arguments.size()), c.result);
    if (c.expect)
        c.expect(run);
}

void runCases(const std::vector<NativeCase>& cases)
{
    for (const NativeCase& c : cases)
        runCase(c);
}

// Sets timers [first, first + count) running.
void runTimers(ScriptPlayer& player, std::size_t first, std::size_t count)
{
    // Both fields differ from timer to timer, so a change to the wrong one shows. Timer 3 becomes
    // {1003, 73} and timer 11 {1011, 81}, the source of the 73 and 81 expected after slots 14 and
    // 15.
    for (std::size_t i = first; i < first + count; ++i)
        player.progress.timers[i] = {1000 + static_cast<std::int32_t>(i), 70 + static_cast<std::int32_t>(i)};
}

std::int32_t startedArgument(const ScriptPlayer& player, std::int32_t i)
{
    return sharedInt(player, kArgumentsAt + 4 * static_cast<std::size_t>(i));
}

TEST(FlowNatives, FlowEntriesAndTimers)
{
    std::vector<NativeCase> cases;
    // A result of kUnwrittenWord together with expectNothingElse means that these slots are bound,
    // leave their arguments alone and touch neither the player nor the world.
    for (const std::int32_t slot : {0, 29, 41, 49, 50, 54, 55, 57, 58, 83, 114, 157, 186, 188, 200, 201})
        cases.push_back({"slot " + std::to_string(slot) + " does nothing", slot, {1, 2, 3}, kUnwrittenWord, nullptr,
                         &expectNothingElse});
    cases.push_back({"slot 28 writes 0 at byte 8", 28, {1, 2}, 0, nullptr, &expectNothingElse});
    cases.push_back({"slot 30 writes 0 at byte 8", 30, {1, 2}, 0, nullptr, &expectNothingElse});

    // Slot 20 after seedGameRand: the first number of the seed, modulo a0.
    seedGameRand(2024);
    // Drawn while the table is being built. The cases run only at the end of the test, so each one
    // seeds again in its prepare step and the native's first draw is this same number.
    const std::int32_t drawn = gameRand();
    const auto seeded = [](NativeRun&) { seedGameRand(2024); };
    cases.push_back({"slot 20 takes the number modulo a0", 20, {1000}, drawn % 1000, seeded});
    cases.push_back({"slot 20 with the largest a0 gives the number", 20, {INT_MAX}, drawn, seeded});
    // A modulo by 1 is 0 anyway. For 0 it would divide by zero, and for the negative values the
    // native gives 0 as well, not a remainder.
    for (const std::int32_t n : {1, 0, -5, INT_MIN})
        cases.push_back({"slot 20 with a0 = " + std::to_string(n) + " gives 0", 20, {n}, 0, seeded});

    // Entries: the started block keeps its arguments.
    const auto startedWith = [](std::vector<std::int32_t> expected) {
        // expected is captured by value because the row outlives this call.
        return [expected](NativeRun& run) {
            // The native only starts the entry in a context of the player. Its block has not run
            // yet, so the player needs an update before the stored arguments can be read.
            run.player.update(16.0f);
            EXPECT_EQ(sharedInt(run.player, kStartedAt), 1);
            for (std::int32_t i = 0; i < 9; ++i)
                EXPECT_EQ(startedArgument(run.player, i), i < static_cast<std::int32_t>(expected.size())
                                                              ? expected[static_cast<std::size_t>(i)]
                                                              : 0)
                    << "argument " << i;
        };
    };
    cases.push_back({"slot 90 starts the entry without arguments", 90, {kArgumentsEntry}, kUnwrittenWord, nullptr,
                     startedWith({})});
    // Slot 137 + n passes n arguments: 138 passes one and 145 eight. The values are INT_MIN, 22,
    // 33 and so on, all different, so an argument dropped or out of place shows, and the lowest
    // int must arrive unchanged.
    for (std::int32_t slot = 138; slot <= 145; ++slot) {
        std::vector<std::int32_t> values;
        for (std::int32_t k = 1; k <= slot - 137; ++k)
            values.push_back(k == 1 ? INT_MIN : 11 * k);
        cases.push_back({"slot " + std::to_string(slot) + " starts the entry with " + std::to_string(values.size()) +
                             " arguments",
                         slot, join({kArgumentsEntry}, values), kUnwrittenWord, nullptr, startedWith(values)});
    }
    const auto startsNothing = [](NativeRun& run) {
        // Checked before the update as well, since a context that was started and ended at once
        // would be gone after it.
        EXPECT_EQ(run.player.runningContextCount(), 0u);
        run.player.update(16.0f);
        EXPECT_EQ(sharedInt(run.player, kStartedAt), 0);
    };
    cases.push_back({"slot 90 with an unknown entry starts nothing", 90, {51}, kUnwrittenWord, nullptr, startsNothing});
    cases.push_back({"slot 90 with an entry at position 0 starts nothing", 90, {kNowhereEntry}, kUnwrittenWord,
                     nullptr, startsNothing});
    cases.push_back({"slot 139 without a level starts nothing", 139, {kArgumentsEntry, 1, 2}, kUnwrittenWord, nullptr,
                     startsNothing, false});
    const std::vector<std::int32_t> given = {10, 20, 30};
    // Three arguments are given, so index 2 reads 30 and index 3, the first one past them, reads
    // 0. The negative and the extreme indexes must give 0 too.
    for (const auto& [i, value] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {0, 10}, {2, 30}, {3, 0}, {16, 0}, {-1, 0}, {INT_MAX, 0}, {INT_MIN, 0}})
        cases.push_back({"slot 137 reads start argument " + std::to_string(i), 137, {i}, value, nullptr, nullptr, true,
                         true, given});

    // Timers 0-7 (slots 88, 14, 6) and 8-15 (slots 89, 15, 7).
    const auto timersAre = [](std::vector<std::pair<std::size_t, ScriptTimer>> changed,
                              std::function<void(ScriptPlayer&)> before) {
        // Builds the expected timers from a fresh player: first the same setup as the prepare
        // step, then the changed ones on top. Comparing the whole array shows that no other timer
        // moved.
        return [changed, before](NativeRun& run) {
            ScriptPlayer expected;
            before(expected);
            for (const auto& [i, timer] : changed)
                expected.progress.timers[i] = timer;
            EXPECT_EQ(run.player.progress.timers, expected.progress.timers);
        };
    };
    const auto none = [](ScriptPlayer&) {};
    const auto levelHalfRuns = [](ScriptPlayer& p) { runTimers(p, 0, 8); };
    const auto lastingHalfRuns = [](ScriptPlayer& p) { runTimers(p, 8, 8); };
    const auto firstThreeRun = [](ScriptPlayer& p) { runTimers(p, 0, 3); };
    const auto prepareWith = [](std::function<void(ScriptPlayer&)> f) { return [f](NativeRun& run) { f(run.player); }; };
    // The call's arguments are stored the other way round: a1, 1500, becomes the timer's first
    // field, the time, and a0, 60, the second. The result is the number of the timer taken.
    cases.push_back({"slot 88 takes timer 0", 88, {60, 1500}, 0, nullptr, timersAre({{0, {1500, 60}}}, none)});
    cases.push_back({"slot 88 takes the first timer that is off", 88, {60, 1500}, 3, prepareWith(firstThreeRun),
                     timersAre({{3, {1500, 60}}}, firstThreeRun)});
    cases.push_back({"slot 88 with timers 0-7 running writes -1 and changes nothing", 88, {60, 1500}, -1,
                     prepareWith(levelHalfRuns), timersAre({}, levelHalfRuns)});
    cases.push_back({"slot 88 does not look at timers 8-15", 88, {60, 1500}, 0, prepareWith(lastingHalfRuns),
                     timersAre({{0, {1500, 60}}}, lastingHalfRuns)});
    // The upper half has numbers of its own: timer 8 is reported as 0, and a script's timer 3 is
    // timer 11 of the array. Slots 7 and 15 add the 8 again.
    cases.push_back({"slot 89 takes timer 8 and names it 0", 89, {61, 900}, 0, nullptr,
                     timersAre({{8, {900, 61}}}, none)});
    cases.push_back({"slot 89 with timers 8-15 running writes -1", 89, {61, 900}, -1, prepareWith(lastingHalfRuns),
                     timersAre({}, lastingHalfRuns)});
    // Switching off puts -1 in the time and keeps the second field, here 73.
    cases.push_back({"slot 14 switches timer 3 off", 14, {3}, kUnwrittenWord, prepareWith(levelHalfRuns),
                     timersAre({{3, {-1, 73}}}, levelHalfRuns)});
    cases.push_back({"slot 15 switches timer 11 off", 15, {3}, kUnwrittenWord, prepareWith(lastingHalfRuns),
                     timersAre({{11, {-1, 81}}}, lastingHalfRuns)});
    const auto allRun = [](ScriptPlayer& p) { runTimers(p, 0, 16); };
    for (const std::int32_t slot : {14, 15})
        for (const std::int32_t i : {8, -1, INT_MIN, INT_MAX})
            cases.push_back({"slot " + std::to_string(slot) + " ignores timer " + std::to_string(i), slot, {i},
                             kUnwrittenWord, prepareWith(allRun), timersAre({}, allRun)});
    const auto timer = [](std::size_t i, std::int32_t ms) {
        return [i, ms](NativeRun& run) { run.player.progress.timers[i] = {ms, 5}; };
    };
    cases.push_back({"slot 6 reads timer 2", 6, {2}, 500, timer(2, 500)});
    cases.push_back({"slot 6 reads a timer at 0 as 0", 6, {2}, 0, timer(2, 0)});
    cases.push_back({"slot 6 reads a timer that is off as 0", 6, {2}, 0, timer(2, -40)});
    cases.push_back({"slot 6 reads no timer 8", 6, {8}, 0, timer(8, 900)});
    // Timer 15 is set because -1 cut to four bits would land there. In the same way slot 7 with 8
    // asks for timer 16, and timer 0 is the one set.
    cases.push_back({"slot 6 reads no timer -1", 6, {-1}, 0, timer(15, 900)});
    cases.push_back({"slot 7 reads timer 10", 7, {2}, 700, timer(10, 700)});
    cases.push_back({"slot 7 reads no timer 16", 7, {8}, 0, timer(0, 700)});
    cases.push_back({"slot 7 reads no timer INT_MAX", 7, {INT_MAX}, 0, timer(15, 700)});

    cases.push_back({"slot 155 sets the shot entry", 155, {0, 77}, kUnwrittenWord, nullptr,
                     [](NativeRun& run) { EXPECT_EQ(run.player.shotEntry, 77); }});
    runCases(cases);
}

TEST(FlowNatives, Progress)
{
    const auto levelByte = [](std::int32_t level, std::uint8_t value) {
        // The returned pointer is used without a check, so this helper is only for level numbers
        // that have a byte; the rows pass 0 to 255.
        return [level, value](NativeRun& run) { *run.player.levelByte(level) = value; };
    };
    // The level bytes as a fresh game has them, but for `level`, which holds `value`.
    const auto levelsAre = [](std::int32_t level, std::uint8_t value) {
        return [level, value](NativeRun& run) {
            // The whole progress is compared, so a native that also changed the story bits, the
            // queue or another level's byte would fail.
            ProgressState expected;
            expected.levels[static_cast<std::size_t>(level)] = value;
            EXPECT_EQ(run.player.progress, expected);
        };
    };
    const auto unchanged = [](NativeRun& run) { EXPECT_EQ(run.player.progress, ProgressState{}); };

    // A fresh level such as 5 or 7 starts at 0x20. Slot 67 wants 0x20 and 0x10 together. Slot 35
    // clears 0x10 when both are set, 0x31 to 0x21, and otherwise sets it. Slot 31 replaces the low
    // nibble and ORs the high one: 0x4A with 0x35 gives low nibble 5 and high nibble 4 | 3 = 7, so
    // 0x75. Slot 31 cuts 0x107 to 0x07, which turns 0x4A into 0x47.
    std::vector<NativeCase> cases = {
        {"slot 69 reads bit 0x20 of a level lit at the start", 69, {5}, 1},
        {"slot 69 reads bit 0x20 alone", 69, {9}, 1, levelByte(9, 0x2F)},
        {"slot 69 reads a level above 151 as dark", 69, {200}, 0},
        {"slot 69 with level 256 reads 0", 69, {256}, 0},
        {"slot 69 with level -1 reads 0", 69, {-1}, 0},
        {"slot 69 with level INT_MIN reads 0", 69, {INT_MIN}, 0},
        {"slot 67 reads a lit level", 67, {5}, 1, levelByte(5, 0x30)},
        {"slot 67 needs both bits", 67, {5}, 0},
        {"slot 67 with level 300 reads 0", 67, {300}, 0},
        // Slot 34 writes at byte 4: one word of nothing before it.
        {"slot 34 reads the current level lit", 34, {0}, 1, levelByte(kLevelNumber, 0x70)},
        {"slot 34 reads the current level dark", 34, {0}, 0},
        {"slot 34 without a level reads 0", 34, {0}, 0, levelByte(0, 0x30), nullptr, false},
        {"slot 35 darkens a lit level by clearing 0x10", 35, {}, kUnwrittenWord, levelByte(kLevelNumber, 0x31),
         levelsAre(kLevelNumber, 0x21)},
        {"slot 35 lights a level by setting 0x10", 35, {}, kUnwrittenWord, nullptr, levelsAre(kLevelNumber, 0x30)},
        {"slot 35 sets 0x10 on a level without 0x20", 35, {}, kUnwrittenWord, levelByte(kLevelNumber, 0x10),
         levelsAre(kLevelNumber, 0x10)},
        {"slot 35 without a level changes nothing", 35, {}, kUnwrittenWord, nullptr, unchanged, false},
        {"slot 70 sets bit 0x20", 70, {160, 1}, kUnwrittenWord, nullptr, levelsAre(160, 0x20)},
        {"slot 70 clears bit 0x20", 70, {5, 0}, kUnwrittenWord, levelByte(5, 0x3F), levelsAre(5, 0x1F)},
        {"slot 70 with level 256 changes nothing", 70, {256, 1}, kUnwrittenWord, nullptr, unchanged},
        {"slot 68 sets bit 0x10 for any a1 but 0", 68, {5, -3}, kUnwrittenWord, nullptr, levelsAre(5, 0x30)},
        {"slot 68 clears bit 0x10", 68, {255, 0}, kUnwrittenWord, levelByte(255, 0xFF), levelsAre(255, 0xEF)},
        {"slot 68 with level -1 changes nothing", 68, {-1, 1}, kUnwrittenWord, nullptr, unchanged},
        {"slot 31 with 0x35 sets the low nibble to 5 and ORs 0x30 into the high one", 31, {0, 9, 0x35},
         kUnwrittenWord, levelByte(9, 0x4A), levelsAre(9, 0x75)},
        {"slot 31 takes the low byte of a2", 31, {0, 9, 0x107}, kUnwrittenWord, levelByte(9, 0x4A),
         levelsAre(9, 0x47)},
        {"slot 31 with level INT_MAX changes nothing", 31, {0, INT_MAX, 5}, kUnwrittenWord, nullptr, unchanged},
        {"slot 32 reads the low nibble", 32, {0, 9}, 0xC, levelByte(9, 0x7C)},
        {"slot 32 with level 999 reads 0", 32, {0, 999}, 0},
        {"slot 180 sets story bit 13", 180, {0, 13}, kUnwrittenWord, nullptr,
         [](NativeRun& run) {
             // Bit 13 lies in byte 13 / 8 = 1 at position 13 modulo 8 = 5, and 1 << 5 is 0x20.
             ProgressState expected;
             expected.story[1] = 0x20;
             EXPECT_EQ(run.player.progress, expected);
         }},
        {"slot 180 sets story bit 127", 180, {0, 127}, kUnwrittenWord, nullptr,
         [](NativeRun& run) {
             // The last bit there is: byte 15, position 7. Bit 128 would need a byte 16, and the
             // next row shows it ignored.
             ProgressState expected;
             expected.story[15] = 0x80;
             EXPECT_EQ(run.player.progress, expected);
         }},
        {"slot 180 ignores story bit 128", 180, {0, 128}, kUnwrittenWord, nullptr, unchanged},
        {"slot 180 ignores story bit -1", 180, {0, -1}, kUnwrittenWord, nullptr, unchanged},
        {"slot 180 ignores story bit INT_MIN", 180, {0, INT_MIN}, kUnwrittenWord, nullptr, unchanged},
        {"slot 179 reads a set story bit", 179, {0, 13}, 1, [](NativeRun& run) { run.player.progress.story[1] = 0x20; }},
        {"slot 179 reads a clear story bit", 179, {0, 13}, 0, [](NativeRun& run) { run.player.progress.story[1] = 0xDF; }},
        {"slot 179 reads bit 128 as 0", 179, {0, 128}, 0, [](NativeRun& run) { run.player.progress.story.fill(0xFF); }},
        {"slot 179 reads bit -8 as 0", 179, {0, -8}, 0, [](NativeRun& run) { run.player.progress.story.fill(0xFF); }},
        {"slot 161 sets the script values", 161, {0, 4, -9}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.progress.scriptValues, (std::array<std::int32_t, 2>{4, -9})); }},
        {"slot 162 reads the first script value", 162, {0}, 31,
         [](NativeRun& run) { run.player.progress.scriptValues = {31, 2}; }},
        {"slot 60 reads the used item", 60, {0}, 44, [](NativeRun& run) { run.player.usedItem = 44; }},
        {"slot 87 reads the camera number", 87, {0}, 3, [](NativeRun& run) { run.player.cameraNumber = 3; }},
        {"slot 128 reads 1 with no creature hunting", 128, {0}, 1,
         [](NativeRun& run) {
             // Modes 0 and 2 do not count against the answer, so it stays 1. In the rows below a
             // single creature in mode 1 or 3 is enough for 0.
             run.level.actors[0].mode = 0;
             run.level.actors[1].mode = 2;
         }},
        {"slot 128 reads 0 with a creature in play", 128, {0}, 0, [](NativeRun& run) { run.level.actors[1].mode = 1; }},
        {"slot 128 reads 0 with a creature in mode 3", 128, {0}, 0, [](NativeRun& run) { run.level.actors[0].mode = 3; }},
        {"slot 128 reads 1 without a level", 128, {0}, 1, [](NativeRun& run) { run.level.actors[0].mode = 1; }, nullptr,
         false},
    };
    runCases(cases);
}

TEST(FlowNatives, Radio)
{
    const auto queue = [](std::vector<RadioQueueEntry> entries) {
        return [entries](NativeRun& run) { run.player.progress.radioQueue = entries; };
    };
    const auto queueIs = [](std::vector<RadioQueueEntry> entries) {
        return [entries](NativeRun& run) { EXPECT_EQ(run.player.progress.radioQueue, entries); };
    };
    // A full queue. The 17th message is offered with priority 0, which would otherwise go in front
    // of these entries of priority 1, so its absence can only come from the limit.
    std::vector<RadioQueueEntry> sixteen;
    for (std::uint8_t m = 0; m < 16; ++m)
        sixteen.push_back({m, 1});
    const auto sceneIs = [](std::string path, std::vector<Call> calls) {
        return [path, calls](NativeRun& run) {
            // A radio scene has no continuation, hence the -1.
            EXPECT_EQ(run.player.scene, (SceneRequest{path, -1}));
            EXPECT_EQ(run.world.calls, calls);
        };
    };

    // Entries are {message, priority}, lowest priority first, and a new one goes behind those of
    // its own priority: {9, 2} lands after {4, 2} and before {2, 3}. Both values are cut to a
    // byte: 0x105 is queued as 5 and 300 as 44.
    std::vector<NativeCase> cases = {
        {"slot 9 queues a message", 9, {0, 5, 2}, kUnwrittenWord, nullptr, queueIs({{5, 2}})},
        {"slot 9 keeps the low bytes", 9, {0, 0x105, 300}, kUnwrittenWord, nullptr, queueIs({{5, 44}})},
        {"slot 9 inserts before the first higher priority", 9, {0, 9, 2}, kUnwrittenWord,
         queue({{1, 1}, {4, 2}, {2, 3}}), queueIs({{1, 1}, {4, 2}, {9, 2}, {2, 3}})},
        {"slot 9 ignores a heard message", 9, {0, 5, 2}, kUnwrittenWord,
         [](NativeRun& run) { run.player.markRadioMessageHeard(5); }, queueIs({})},
        {"slot 9 refuses a 17th message", 9, {0, 20, 0}, kUnwrittenWord, queue(sixteen), queueIs(sixteen)},
        {"slot 9 ignores a message queued already", 9, {0, 4, 0}, kUnwrittenWord, queue({{4, 2}}), queueIs({{4, 2}})},
        {"slot 9 queues a message without a heard bit", 9, {0, 200, 1}, kUnwrittenWord, nullptr,
         [](NativeRun& run) {
             // Message 200 goes into the queue and nothing else in the progress changes.
             ProgressState expected;
             expected.radioQueue = {{200, 1}};
             EXPECT_EQ(run.player.progress, expected);
         }},
        {"slot 10 removes the first pair of the message", 10, {0, 5}, kUnwrittenWord, queue({{6, 1}, {5, 2}, {5, 3}}),
         queueIs({{6, 1}, {5, 3}})},
        {"slot 10 takes the low byte", 10, {0, 0x106}, kUnwrittenWord, queue({{6, 1}, {5, 2}}), queueIs({{5, 2}})},
        {"slot 10 ignores a message not queued", 10, {0, 7}, kUnwrittenWord, queue({{6, 1}}), queueIs({{6, 1}})},
        {"slot 27 empties the queue", 27, {}, kUnwrittenWord, queue({{6, 1}, {5, 2}}), queueIs({})},
        {"slot 19 sets the default message", 19, {0, 110}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.defaultRadioMessage, 110); }},
        {"slot 11 leads the hero and plays the best message", 11, {}, kUnwrittenWord, queue({{5, 2}, {7, 2}}),
         [&](NativeRun& run) {
             // Of two messages with the same priority the one further back is played, so 7 comes
             // before 5. Playing it takes it off the queue and marks it heard, after which slot 9
             // would ignore it.
             sceneIs("radio\\7", {{"setLedByGame", {1}, {}}})(run);
             EXPECT_TRUE(run.player.radioMessageHeard(7));
             EXPECT_EQ(run.player.progress.radioQueue, (std::vector<RadioQueueEntry>{{5, 2}}));
         }},
        {"slot 11 without a world still plays the radio", 11, {}, kUnwrittenWord, nullptr, sceneIs("radio\\103", {}),
         true, false},
        {"slot 11 plays the default message", 11, {}, kUnwrittenWord,
         [](NativeRun& run) { run.player.defaultRadioMessage = 110; }, sceneIs("radio\\110", {{"setLedByGame", {1}, {}}})},
        {"slot 11 ignores the level's radio handler", 11, {}, kUnwrittenWord,
         [](NativeRun& run) { run.level.scriptEntries.push_back({kRadioHandlerEntry, 0}); },
         sceneIs("radio\\103", {{"setLedByGame", {1}, {}}})},
    };
    runCases(cases);
}

TEST(FlowNatives, RequestsToTheWorld)
{
    const auto faceIds = [](std::vector<std::uint8_t> enabled) {
        return [enabled](NativeRun& run) { EXPECT_EQ(run.level.collision.faceEnabled, enabled); };
    };
    // The state after loading. The rows with a bad id expect exactly this, and so does the one
    // without a level, where the built level must stay untouched.
    const std::vector<std::uint8_t> asRead = {1, 1, 0};
    // The id for slot 36 is a1, and any a2 except 0 switches it on: 5 is stored as 1. In the slot
    // 158 rows the continuation is the word that follows the text's fixed space, whatever the
    // length of the path.
    std::vector<NativeCase> cases = {
        {"slot 3 asks for a camera", 3, {4}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeCameraRequest(), 4); }},
        {"slot 199 asks for a camera", 199, {-2}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeCameraRequest(), -2); }},
        {"slot 4 asks for a level", 4, {12}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeLevelRequest(), 12); }},
        {"slot 72 asks for a hero placement", 72, {0, 6}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeHeroPlacement(), 6); }},
        {"slot 158 asks for a scene and its continuation", 158, join(textWords("scenes\\gate"), {33}),
         kUnwrittenWord, nullptr,
         [](NativeRun& run) {
             EXPECT_EQ(run.player.takeSceneRequest(), (SceneRequest{"scenes\\gate", 33}));
             // Slot 158 only leaves the request. Slot 112 also calls setLedByGame on the world,
             // and its request carries -1 as the continuation.
             EXPECT_TRUE(run.world.calls.empty());
         }},
        {"slot 158 hands the path on as it stands", 158, join(textWords("..\\..\\x"), {-1}), kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeSceneRequest(), (SceneRequest{"..\\..\\x", -1})); }},
        {"slot 112 leads the hero into a scene", 112, textWords("scenes\\walk"), kUnwrittenWord, nullptr,
         [](NativeRun& run) {
             EXPECT_EQ(run.player.takeSceneRequest(), (SceneRequest{"scenes\\walk", -1}));
             EXPECT_EQ(run.world.calls, (std::vector<Call>{{"setLedByGame", {1}, {}}}));
         }},
        {"slot 112 without a world asks for the scene", 112, textWords("scenes\\walk"), kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.takeSceneRequest(), (SceneRequest{"scenes\\walk", -1})); }, true,
         false},
        {"slot 36 switches a face id off", 36, {0, 1, 0}, kUnwrittenWord, nullptr, faceIds({1, 0, 0})},
        {"slot 36 switches a face id on", 36, {0, 2, 5}, kUnwrittenWord, nullptr, faceIds({1, 1, 1})},
        {"slot 36 ignores an id past the ids", 36, {0, kFaceIdCount, 0}, kUnwrittenWord, nullptr, faceIds(asRead)},
        {"slot 36 ignores id -1", 36, {0, -1, 0}, kUnwrittenWord, nullptr, faceIds(asRead)},
        {"slot 36 without a level does nothing", 36, {0, 0, 0}, kUnwrittenWord, nullptr, faceIds(asRead), false},
    };
    runCases(cases);
}

TEST(FlowNatives, TextsAndDocuments)
{
    const auto captionIs = [](std::string text) {
        return [text](NativeRun& run) { EXPECT_EQ(run.player.caption, text); };
    };
    // A caption is put there first, so that a bad index or a level that is not attached is seen to
    // empty it and not merely to leave it alone.
    const auto caption = [](NativeRun& run) { run.player.caption = "left over"; };
    std::vector<NativeCase> cases = {
        {"slot 110 shows a level text as the caption", 110, {3}, kUnwrittenWord, nullptr, captionIs(kTexts[3])},
        {"slot 110 with a text past the level's shows none", 110, {99}, kUnwrittenWord, caption, captionIs("")},
        {"slot 110 with text -1 shows none", 110, {-1}, kUnwrittenWord, caption, captionIs("")},
        {"slot 110 without a level shows none", 110, {0}, kUnwrittenWord, caption, captionIs(""), false},
        {"slot 92 empties the caption", 92, {}, kUnwrittenWord, caption, captionIs("")},
        {"slot 111 opens the document", 111, textWords("book\\diary"), kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.world.calls, (std::vector<Call>{{"showDocument", {}, "book\\diary"}})); }},
        {"slot 111 without a world does nothing", 111, textWords("book\\diary"), kUnwrittenWord, nullptr,
         &expectNothingElse, true, false},
    };
    runCases(cases);
}

TEST(FlowNatives, PicturesWithoutWaitingAndTheLastSecondResult)
{
    std::vector<NativeCase> cases = {
        {"slot 63 shows a picture nobody waits for", 63, join({1, 2}, textWords("pics\\map")), kUnwrittenWord,
         nullptr,
         [](NativeRun& run) {
             // The two words in front of the text, 1 and 2, are not taken over: value stays -1 and
             // flags 0. noWait marks the picture as one that slot 8 may replace.
             const PictureRequest& p = run.player.picture;
             EXPECT_EQ(p.name, "pics\\map");
             EXPECT_EQ(p.value, -1);
             EXPECT_EQ(p.flags, 0);
             EXPECT_TRUE(p.noWait);
             EXPECT_TRUE(p.active);
             EXPECT_FALSE(p.done);
         }},
        {"slot 63 replaces a waiting picture", 63, join({1, 2}, textWords("pics\\b")), kUnwrittenWord,
         [](NativeRun& run) { run.player.picture = {"pics\\a", 4, 5, false, true, true}; },
         [](NativeRun& run) {
             // The replaced picture was one a script waits for. The new request must not inherit
             // anything from it, so noWait becomes true and done false.
             EXPECT_EQ(run.player.picture.name, "pics\\b");
             EXPECT_TRUE(run.player.picture.noWait);
             EXPECT_FALSE(run.player.picture.done);
         }},
        {"slot 125 reads the last second result", 125, {}, 9, [](NativeRun& run) { run.player.lastPuzzleSecondResult = 9; }},
    };
    runCases(cases);
}

TEST(FlowNatives, Inventory)
{
    // Static, so that the captureless lambda in the table can name it and the row outlives the
    // player that is given its address.
    static const WeaponTableRow kPistol = [] {
        WeaponTableRow row;
        row.number = 2;
        row.weaponItem = 60;
        row.ammunitionItem = 61;
        row.boxRounds = 12;
        row.clipRounds = 8;
        return row;
    }();
    const auto carry = [](std::vector<ItemCount> items) {
        return [items](NativeRun& run) { run.player.progress.inventory.items = items; };
    };
    const auto carries = [](std::vector<ItemCount> items, std::vector<ItemCount> given) {
        return [items, given](NativeRun& run) {
            // The items carried and the items announced are compared apart: slots 13, 24 and 164
            // change the first and leave the second empty, while 23 and 182 fill both.
            EXPECT_EQ(run.player.progress.inventory.items, items);
            EXPECT_EQ(run.player.givenItems, given);
        };
    };
    // One piece of ammunition item 61 counts as boxRounds, so 12 are added and not 1 or 8. Slot
    // 182 raises a count below 1 to 1. Slot 164 keeps 16 signed bits: 70000 - 65536 = 4464, and
    // 0x18000 leaves 0x8000, which is -32768. An entry with count 0 still reads as carried in slot
    // 25.
    std::vector<NativeCase> cases = {
        {"slot 13 adds an item quietly", 13, {0, 50}, kUnwrittenWord, nullptr, carries({{50, 1}}, {})},
        {"slot 13 adds ammunition by the hero's weapon rows", 13, {0, 61}, kUnwrittenWord,
         [](NativeRun& run) { run.player.setHeroWeapons({&kPistol, 1}); }, carries({{61, 12}}, {})},
        {"slot 23 adds and announces an item", 23, {0, 50}, kUnwrittenWord, carry({{50, 2}}),
         carries({{50, 3}}, {{50, 1}})},
        {"slot 182 adds and announces a count", 182, {0, 50, 3}, kUnwrittenWord, nullptr,
         carries({{50, 3}}, {{50, 3}})},
        {"slot 182 with a count of 0 adds and announces one", 182, {0, 50, 0}, kUnwrittenWord, nullptr,
         carries({{50, 1}}, {{50, 1}})},
        {"slot 182 with a count of INT_MIN adds and announces one", 182, {0, 50, INT_MIN}, kUnwrittenWord, nullptr,
         carries({{50, 1}}, {{50, 1}})},
        {"slot 24 removes the item", 24, {0, 50}, kUnwrittenWord, carry({{50, 2}, {51, 1}}), carries({{51, 1}}, {})},
        {"slot 25 reads an item carried", 25, {0, 50}, 1, carry({{50, 0}})},
        {"slot 25 reads an item not carried", 25, {0, 52}, 0, carry({{50, 2}})},
        {"slot 165 reads the count", 165, {0, 50}, 7, carry({{51, 1}, {50, 7}})},
        {"slot 165 reads 0 for an item not carried", 165, {0, 52}, 0, carry({{50, 7}})},
        {"slot 164 sets the count", 164, {0, 50, 9}, kUnwrittenWord, carry({{50, 2}}), carries({{50, 9}}, {})},
        {"slot 164 keeps 16 bits of the count", 164, {0, 50, 70000}, kUnwrittenWord, carry({{50, 2}}),
         carries({{50, 4464}}, {})},
        {"slot 164 reads the 16 bits signed", 164, {0, 50, 0x18000}, kUnwrittenWord, carry({{50, 2}}),
         carries({{50, -32768}}, {})},
        {"slot 164 makes no entry", 164, {0, 52, 5}, kUnwrittenWord, carry({{50, 2}}), carries({{50, 2}}, {})},
        {"slot 160 notes a text", 160, {0, 301}, kUnwrittenWord, nullptr,
         [](NativeRun& run) { EXPECT_EQ(run.player.progress.inventory.noted, (std::vector<std::int32_t>{301})); }},
        {"slot 160 notes a text once", 160, {0, 301}, kUnwrittenWord,
         [](NativeRun& run) { run.player.progress.inventory.noted = {7, 301}; },
         [](NativeRun& run) { EXPECT_EQ(run.player.progress.inventory.noted, (std::vector<std::int32_t>{7, 301})); }},
    };
    runCases(cases);
}

// --- Waiting natives across updates ----------------------------------------------------------

class FlowNativeWaits : public ::testing::Test {
protected:
    FlowNativeWaits()
    {
        player.world = &world;
        builder.texts(kTexts);
    }

    // A block that calls `call`, then stores `mark` at shared address `at` and ends.
    template <class Build>
    std::uint32_t block(Build call, std::uint16_t at, std::int32_t mark = 1)
    {
        // The mark is stored behind the call, so it stays unwritten as long as the native waits.
        return builder.block([&](kit::ScriptAssembler& a) {
            call(a);
            storeShared(a, at, mark);
            a.op(Op::End);
        });
    }

    // A block that calls a native with a result, keeps the result at shared address `at` and ends.
    std::uint32_t resultBlock(std::uint16_t slot, const std::vector<std::int32_t>& arguments, std::uint16_t at)
    {
        // Here the native's own result takes the place of the mark. A result of 0 looks like
        // cleared memory, so the tests that may get one fill the memory with 0xFF beforehand.
        return builder.block([&](kit::ScriptAssembler& a) {
            callNative(a, slot, arguments, true);
            a.op(Op::StoreSharedInt, at).op(Op::End);
        });
    }

    void attach()
    {
        // The player still points at the old level, so it is detached before the assignment below
        // replaces that level's data. Building again also takes in blocks that were added since
        // the last attach.
        player.attachLevel(nullptr, -1);
        level = builder.build();
        player.attachLevel(&level, kLevelNumber);
    }

    // A failed ASSERT leaves only this helper and not the test that called it; the checks after it
    // then run with no script started.
    void start(std::uint32_t position) { ASSERT_TRUE(player.startAt(position)); }

    std::int32_t shared(std::size_t at) const { return sharedInt(player, at); }

    LevelBuilder builder;
    LevelData level;
    ScriptPlayer player;
    RecordingWorld world;
};

TEST_F(FlowNativeWaits, Slot43WaitsItsMillisecondsOfWaitingTime)
{
    const std::uint32_t wait = block([](kit::ScriptAssembler& a) { callNative(a, 43, {100}); }, 0);
    attach();
    start(wait);
    // The frame in which the wait begins counts no time; then 40 ms a frame.
    const int ended[] = {0, 0, 0, 1};
    for (const int mark : ended) {
        player.update(40.0f);
        EXPECT_EQ(shared(0), mark);
    }
}

TEST_F(FlowNativeWaits, Slot43WithNoTimeGoesOnAtOnce)
{
    for (const std::int32_t ms : {0, -5, INT_MIN}) {
        const std::uint32_t wait = block([ms](kit::ScriptAssembler& a) { callNative(a, 43, {ms}); }, 0);
        attach();
        // The pass before left a 1 at address 0, which would make this pass succeed without
        // running.
        player.sharedMemory.fill(0);
        start(wait);
        // A frame of 0 ms proves that the script goes on within the same update and does not need
        // time to pass.
        player.update(0.0f);
        EXPECT_EQ(shared(0), 1) << ms;
    }
}

TEST_F(FlowNativeWaits, Slot75GoesOnInTheNextFrame)
{
    const std::uint32_t yield = builder.block([](kit::ScriptAssembler& a) {
        // One mark before the native and one behind it tell a script that has stopped in between
        // from one that never ran.
        storeShared(a, 0, 1);
        callNative(a, 75, {});
        storeShared(a, 4, 2);
        a.op(Op::End);
    });
    attach();
    start(yield);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_EQ(shared(4), 0);
    player.update(16.0f);
    EXPECT_EQ(shared(4), 2);
    EXPECT_EQ(player.runningContextCount(), 0u);
}

TEST_F(FlowNativeWaits, MessagesShowALevelTextAndWaitUntilDismissed)
{
    struct Case {
        std::uint16_t slot;
        std::int32_t mode;
    };
    // The three slots differ only in the mode they hand to the screen; the text and the way of
    // waiting are the same.
    for (const Case c : {Case{109, 0}, Case{107, 1}, Case{154, 2}}) {
        SCOPED_TRACE(c.slot);
        const std::uint32_t show = block([&c](kit::ScriptAssembler& a) { callNative(a, c.slot, {2}); }, 0);
        attach();
        player.sharedMemory.fill(0);
        start(show);
        player.update(16.0f);
        EXPECT_EQ(player.message.text, kTexts[2]);
        EXPECT_EQ(player.message.mode, c.mode);
        EXPECT_TRUE(player.message.pending);
        player.update(16.0f);
        // Checked in the second frame, because the script has to stay in the native for as long as
        // pending is set, not just for one frame.
        EXPECT_EQ(shared(0), 0) << "the message is still shown";
        player.message.pending = false; // the screen: Confirm
        player.update(16.0f);
        EXPECT_EQ(shared(0), 1);
        EXPECT_FALSE(player.message.pending);
    }
}

TEST_F(FlowNativeWaits, APendingMessageIsReplacedAndEveryScriptWaitingGoesOnOnceItIsDismissed)
{
    // A message is replaced by a later one, unlike a question, a puzzle or a movie, which keep the
    // later script waiting. Both scripts watch the same pending flag, so one dismissal releases
    // the two of them.
    const std::uint32_t first = block([](kit::ScriptAssembler& a) { callNative(a, 109, {0}); }, 0);
    const std::uint32_t second = block([](kit::ScriptAssembler& a) { callNative(a, 107, {2}); }, 4);
    const std::uint32_t outOfRange = block([](kit::ScriptAssembler& a) { callNative(a, 154, {INT_MAX}); }, 8);
    attach();
    start(first);
    player.update(16.0f);
    EXPECT_EQ(player.message.text, kTexts[0]);
    start(second);
    player.update(16.0f);
    EXPECT_EQ(player.message.text, kTexts[2]);
    EXPECT_EQ(player.message.mode, 1);
    player.update(16.0f);
    // The marks are 0 or 1, so a sum of 0 means that neither script has gone on.
    EXPECT_EQ(shared(0) + shared(4), 0);

    player.message.pending = false;
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_EQ(shared(4), 1);

    // A text index past the level's shows an empty message, which waits all the same.
    start(outOfRange);
    player.update(16.0f);
    EXPECT_EQ(player.message.text, "");
    EXPECT_EQ(player.message.mode, 2);
    EXPECT_TRUE(player.message.pending);
    player.message.pending = false;
    player.update(16.0f);
    EXPECT_EQ(shared(8), 1);
}

TEST_F(FlowNativeWaits, Slot108AsksAndWritesTheAnswer)
{
    // The first argument is the index of the question's text, the second that of its choices: text
    // 1, Yes@No, is split into two.
    const std::uint32_t ask = resultBlock(108, {0, 1}, 0);
    attach();
    // Turns each word into -1, which is no answer, so an answer of 0 can be told from nothing
    // written.
    player.sharedMemory.fill(0xFF);
    start(ask);
    player.update(16.0f);
    EXPECT_EQ(player.question.text, kTexts[0]);
    EXPECT_EQ(player.question.choices, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(player.question.waiting());
    player.update(16.0f);
    EXPECT_EQ(shared(0), -1) << "nothing written while the question waits";

    // The answer is only noted here. The script picks it up in the next update, writes it as its
    // result and closes the question.
    player.answerQuestion(1);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_FALSE(player.question.active);
    EXPECT_EQ(player.question.lastAnswer, 1);
    EXPECT_EQ(player.runningContextCount(), 0u);
}

TEST_F(FlowNativeWaits, TwoScriptsAskingTogetherShareOneQuestionAndItsAnswer)
{
    const std::uint32_t first = resultBlock(108, {0, 1}, 0);
    const std::uint32_t second = resultBlock(108, {3, 1}, 4);
    const std::uint32_t third = resultBlock(108, {2, 1}, 8);
    attach();
    player.sharedMemory.fill(0xFF);
    start(first);
    start(second);
    // Scripts run in the order they were started: the first one asks, and the second finds a
    // question open and waits for that one, so its own text 3 is never shown.
    player.update(16.0f);
    EXPECT_EQ(player.question.text, kTexts[0]) << "the second script waits for the first one's question";
    player.update(16.0f);

    player.answerQuestion(0);
    // Both scripts have to take the answer in this one update. If the first closed the question
    // before the second had looked, the second would find none open and ask its own.
    player.update(16.0f);
    EXPECT_EQ(shared(0), 0);
    EXPECT_EQ(shared(4), 0);
    EXPECT_FALSE(player.question.active) << "the answered question is not asked again";
    // One more frame, in case a script opens the question again late.
    player.update(16.0f);
    EXPECT_FALSE(player.question.active);

    // The next question is a new one.
    start(third);
    player.update(16.0f);
    EXPECT_EQ(player.question.text, kTexts[2]);
    EXPECT_TRUE(player.question.waiting());
    // The old answer was 0, a valid choice. Were it not reset to -1, the new question would
    // already seem to have one.
    EXPECT_EQ(player.question.lastAnswer, -1);
}

// The frame of slot 8: text at byte 8, value at 136, flags at 140.
std::vector<std::int32_t> pictureFrame(std::string_view name, std::int32_t value, std::int32_t flags)
{
    // Two words of 4 bytes put the text at byte 8. Its space is 128 bytes whatever the name's
    // length, which puts the value at 8 + 128 = 136 and the flags at 140.
    return join(join({0, 0}, textWords(name)), {value, flags});
}

TEST_F(FlowNativeWaits, Slot8ShowsAPictureAndWaitsUntilTheScreenDismissesIt)
{
    const std::uint32_t show =
        block([](kit::ScriptAssembler& a) { callNative(a, 8, pictureFrame("doc\\letter", 3, 0x60000010)); }, 0);
    attach();
    start(show);
    player.update(16.0f);
    // A reference to the player's own request, so the checks further down see each later change
    // without fetching it again.
    const PictureRequest& p = player.picture;
    EXPECT_EQ(p.name, "doc\\letter");
    EXPECT_EQ(p.value, 3);
    EXPECT_EQ(p.flags, 0x60000010);
    EXPECT_FALSE(p.noWait);
    EXPECT_TRUE(p.active);
    EXPECT_FALSE(p.done);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 0);

    // Dismissing only sets done. The script that waits sees it in the next update, clears active
    // and done and goes on, which leaves the request free for the next picture.
    player.pictureDismissed();
    EXPECT_TRUE(p.done);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_FALSE(p.active);
    EXPECT_FALSE(p.done);
}

TEST_F(FlowNativeWaits, Slot8ReplacesAPictureNobodyWaitsFor)
{
    const std::uint32_t glance = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, 63, join({0, 0}, textWords("pics\\glance")));
        a.op(Op::End);
    });
    const std::uint32_t show = block([](kit::ScriptAssembler& a) { callNative(a, 8, pictureFrame("pics\\a", 1, 2)); }, 0);
    attach();
    // Both start in the same update, and the picture without a wait comes first. It is active but
    // noWait, so slot 8 may put its own in its place and need not wait for it.
    start(glance);
    start(show);
    player.update(16.0f);
    EXPECT_EQ(player.picture.name, "pics\\a");
    EXPECT_FALSE(player.picture.noWait);
    player.pictureDismissed();
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
}

TEST_F(FlowNativeWaits, TwoScriptsAskingForAPictureSeeItOnce)
{
    const std::uint32_t first = block([](kit::ScriptAssembler& a) { callNative(a, 8, pictureFrame("pics\\a", 1, 0)); }, 0);
    const std::uint32_t second =
        block([](kit::ScriptAssembler& a) { callNative(a, 8, pictureFrame("pics\\b", 2, 0)); }, 4);
    attach();
    start(first);
    start(second);
    player.update(16.0f);
    // This picture has a script waiting, so here the second script must not replace it. It waits
    // along and goes on with the same dismissal, and its own picture, pics\b, is never shown.
    EXPECT_EQ(player.picture.name, "pics\\a") << "the second script waits for the first one's picture";
    player.pictureDismissed();
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_EQ(shared(4), 1);
    EXPECT_FALSE(player.picture.active) << "no picture is asked for again";
    EXPECT_EQ(player.runningContextCount(), 0u);
}

// The frames of slots 104 (a0, text at byte 4, result at 132) and 113 (a0, a1, text at byte 8,
// result at 136).
std::vector<std::int32_t> puzzleFrame(std::string_view name, std::int32_t value)
{
    // One word, then the text's 128 bytes: the result is the word at 4 + 128 = 132.
    return join({value}, textWords(name));
}

std::vector<std::int32_t> twoValuePuzzleFrame(std::string_view name, std::int32_t value, std::int32_t second)
{
    // The second value moves the text to byte 8 and with it the result to 136, which is why the
    // two slots need frames of their own.
    return join({value, second}, textWords(name));
}

TEST_F(FlowNativeWaits, Slot104OpensAPuzzleAndWritesItsResult)
{
    const std::uint32_t solve = resultBlock(104, puzzleFrame("puzzles\\lock", 12), 0);
    attach();
    // An old second result that must not survive. Slot 104 sets it to 0 when it ends, even though
    // the puzzle finishes with a second result of 9.
    player.lastPuzzleSecondResult = 77;
    player.sharedMemory.fill(0xFF);
    start(solve);
    player.update(16.0f);
    const PuzzleRequest& z = player.puzzle;
    EXPECT_EQ(z.name, "puzzles\\lock");
    EXPECT_EQ(z.value, 12);
    // Slot 104 has no second value to give, so the request carries 0.
    EXPECT_EQ(z.secondValue, 0);
    EXPECT_TRUE(z.active);
    EXPECT_FALSE(z.done);
    player.update(16.0f);
    EXPECT_EQ(shared(0), -1);

    player.finishPuzzle(5, 9);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 5);
    EXPECT_FALSE(z.active);
    EXPECT_FALSE(z.done);
    EXPECT_EQ(player.lastPuzzleSecondResult, 0);
}

TEST_F(FlowNativeWaits, Slot113KeepsTheSecondResultForSlot125)
{
    // Slot 125 follows in the same script. It runs in the update in which slot 113 ends, so the
    // second result has to be stored before slot 113 returns.
    const std::uint32_t solve = builder.block([](kit::ScriptAssembler& a) {
        callNative(a, 113, twoValuePuzzleFrame("puzzles\\dial", 3, 4), true);
        a.op(Op::StoreSharedInt, 0);
        callNative(a, 125, {}, true);
        a.op(Op::StoreSharedInt, 4).op(Op::End);
    });
    attach();
    start(solve);
    player.update(16.0f);
    EXPECT_EQ(player.puzzle.name, "puzzles\\dial");
    EXPECT_EQ(player.puzzle.value, 3);
    EXPECT_EQ(player.puzzle.secondValue, 4);
    player.finishPuzzle(6, 8);
    player.update(16.0f);
    EXPECT_EQ(shared(0), 6);
    EXPECT_EQ(shared(4), 8);
    EXPECT_EQ(player.lastPuzzleSecondResult, 8);
}

TEST_F(FlowNativeWaits, TwoScriptsAskingForAPuzzleShareItsResultAndDoNotReopenIt)
{
    const std::uint32_t first = resultBlock(104, puzzleFrame("puzzles\\lock", 1), 0);
    const std::uint32_t second = resultBlock(113, twoValuePuzzleFrame("puzzles\\dial", 2, 3), 4);
    attach();
    start(first);
    start(second);
    player.update(16.0f);
    EXPECT_EQ(player.puzzle.name, "puzzles\\lock");
    player.finishPuzzle(5, 9);
    // Both scripts write the puzzle's result, 5. The first one's slot 104 sets the second result
    // to 0 and the second one's slot 113 then sets it to 9, so the value at the end depends on
    // their order.
    player.update(16.0f);
    EXPECT_EQ(shared(0), 5);
    EXPECT_EQ(shared(4), 5);
    EXPECT_EQ(player.lastPuzzleSecondResult, 9) << "the second script's slot 113 went on last";
    EXPECT_FALSE(player.puzzle.active);
    player.update(16.0f);
    EXPECT_FALSE(player.puzzle.active);
    EXPECT_EQ(player.runningContextCount(), 0u);
}

TEST_F(FlowNativeWaits, Slot42AsksForAMovieAndWaitsUntilItIsDone)
{
    const std::uint32_t first = block([](kit::ScriptAssembler& a) { callNative(a, 42, {12}); }, 0);
    const std::uint32_t second = block([](kit::ScriptAssembler& a) { callNative(a, 42, {13}); }, 4);
    attach();
    start(first);
    player.update(16.0f);
    EXPECT_EQ(player.movie.movie, 12);
    EXPECT_TRUE(player.movie.active);
    EXPECT_FALSE(player.movie.done);
    // The second script starts a frame later, when the movie is already being waited for, and
    // still has to join that wait. Movie 13 is never asked for.
    start(second);
    player.update(16.0f);
    EXPECT_EQ(player.movie.movie, 12) << "the second script waits for the first one's movie";
    EXPECT_EQ(shared(0) + shared(4), 0);

    player.movie.done = true; // the movie side
    player.update(16.0f);
    EXPECT_EQ(shared(0), 1);
    EXPECT_EQ(shared(4), 1);
    // The request is cleared only after both scripts have seen done, so the second one does not
    // start its own movie.
    EXPECT_FALSE(player.movie.active);
    EXPECT_FALSE(player.movie.done);
}

TEST_F(FlowNativeWaits, ALevelAttachEndsTheWaitsAndKeepsThePuzzle)
{
    // Five scripts, one for each kind of wait, each with a mark at an address of its own. The
    // sixth block is built along with them because its position must belong to the level that is
    // attached.
    const std::uint32_t picture =
        block([](kit::ScriptAssembler& a) { callNative(a, 8, pictureFrame("pics\\a", 1, 0)); }, 0);
    const std::uint32_t puzzle = resultBlock(104, puzzleFrame("puzzles\\lock", 1), 4);
    const std::uint32_t movie = block([](kit::ScriptAssembler& a) { callNative(a, 42, {12}); }, 8);
    const std::uint32_t message = block([](kit::ScriptAssembler& a) { callNative(a, 109, {2}); }, 12);
    const std::uint32_t question = resultBlock(108, {0, 1}, 16);
    const std::uint32_t laterPuzzle = resultBlock(104, puzzleFrame("puzzles\\other", 2), 20);
    attach();
    for (const std::uint32_t position : {picture, puzzle, movie, message, question})
        start(position);
    player.update(16.0f);
    EXPECT_EQ(player.runningContextCount(), 5u);

    // Attaching ends the scripts and withdraws what they asked for, even when it is the same level
    // again. Only the puzzle stays open, although no script waits for it any more.
    player.attachLevel(&level, kLevelNumber);
    EXPECT_EQ(player.runningContextCount(), 0u);
    EXPECT_FALSE(player.picture.active);
    EXPECT_FALSE(player.movie.active);
    EXPECT_FALSE(player.message.pending);
    EXPECT_FALSE(player.question.active);
    EXPECT_TRUE(player.puzzle.active);

    // A script of the new level that asks for a puzzle waits for the open one and takes its end.
    player.sharedMemory.fill(0);
    // The puzzle left open counts as the one being asked for: puzzles\other is not opened, and the
    // script gets the result 4 of puzzles\lock.
    start(laterPuzzle);
    player.update(16.0f);
    EXPECT_EQ(player.puzzle.name, "puzzles\\lock");
    player.finishPuzzle(4, 0);
    player.update(16.0f);
    EXPECT_EQ(shared(20), 4);
    EXPECT_FALSE(player.puzzle.active);
    // Shared memory was cleared after the attach, so a mark at one of these addresses could only
    // come from a script that should have ended.
    for (const std::size_t at : {0, 4, 8, 12, 16})
        EXPECT_EQ(shared(at), 0) << "no script of the old level went on";
}

} // namespace
} // namespace duskward::scripttest
