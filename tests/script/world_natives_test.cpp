// The level natives of the world, the hero and the level's things, one table per group, each row
// a script calling the native on a level of the test's making.
#include <gtest/gtest.h>

#include "kit/level_writer.h"
#include "script/level_natives.h"
#include "tests/script/level_native_groups.h"
#include "tests/script/level_script_fixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace duskward::scripttest {
namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

// The level's points: 0 a plain one, 1 another, and one with values no level should hold, which
// only the test of such values adds as point 2 (a NaN makes rows compare unequal).
const kit::FileWaypoint kPoint0{{10.0f, 20.0f, 30.0f}, {0.25f, 0.5f}, 1.5f};
// A point holds a position, two angles and a heading. A creature keeps the heading in a field of
// its own, an object takes it as its third angle.
const kit::FileWaypoint kPoint1{{-400.0f, 900.0f, 80.0f}, {-1.0f, 2.0f}, -3.0f};
const kit::FileWaypoint kOddPoint{{std::numeric_limits<float>::quiet_NaN(), 1e30f, -std::numeric_limits<float>::infinity()},
                                  {std::numeric_limits<float>::quiet_NaN(), 7.0f},
                                  3e38f};

// The level's path nodes, the creatures' targets.
const kit::Point3 kNode0{100.0f, 200.0f, 300.0f};
const kit::Point3 kNode1{-5.0f, 6.0f, 7.0f};

// The level of every test: two creatures (0 in play, 1 out of play), three objects (0 and 2
// shown), two scene characters (0 visible, 1 hidden), two animated parts, two effect emitters,
// two points (three with `oddPoint`), two path nodes and two height points.
void addLevelRows(kit::LevelWriter& w, bool oddPoint = false)
{
    // The start mode becomes the creature's mode when the level is read: this one begins in mode
    // 1, the next keeps the default and is out of play.
    kit::FileActor inPlay;
    inPlay.startMode = 1;
    inPlay.position = {1.0f, 2.0f, 3.0f};
    kit::FileActor outOfPlay;
    outOfPlay.position = {4.0f, 5.0f, 6.0f};
    w.addActors({inPlay, outOfPlay});
    kit::FileObject shown;
    // This bit makes the object shown. The hidden one below leaves the flags at their default and
    // has angles instead, so that the rows differ.
    shown.flags = 0x2;
    shown.position = {7.0f, 8.0f, 9.0f};
    kit::FileObject hidden;
    hidden.angles = {0.1f, 0.2f, 0.3f};
    // The list has three objects where the others have two, so index 2 is a good object but lies
    // past the end of the creatures.
    w.addObjects({shown, hidden, shown});
    kit::FileSceneCharacter visible;
    visible.flags = 1;
    w.addSceneCharacters({visible, {}});
    w.addEffectEmitters({{}, {}});
    w.addAnimatedLights({{}, {}});
    if (oddPoint)
        w.addWaypoints({kPoint0, kPoint1, kOddPoint});
    else
        w.addWaypoints({kPoint0, kPoint1});
    // Each node names the other by its index. The order matters: the walking cases expect node 0
    // and node 1 at these places as the creature's goal.
    w.addPathNodes({{kNode0, {1}}, {kNode1, {0}}});
    w.addSpots({{0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 20.0f}});
}

// One player and one recording world serve all runs of a test. A run rebuilds the level, keeps a
// copy of it in `before`, runs the script for one update and leaves the results in the members, so
// a test can compare `level` with `before` to find what the script changed. A table test calls
// this once for each row.
class WorldNatives : public ::testing::Test {
protected:
    WorldNatives()
    {
        // The rows go into the builder and not into a level, so a test can still change them
        // before its first run.
        addLevelRows(builder.rows());
        player.world = &world;
    }

    // Runs the script that `build` writes on a fresh copy of the level, after `prepare` had it,
    // for one update of 16 ms.
    template <class Build, class Prepare>
    void run(Build build, Prepare prepare)
    {
        // The builder is kept between runs, so each run adds its block to those already there and
        // starts at the position it gets back.
        const std::uint32_t position = builder.block(build);
        // The player may still hold the address of `level` from the last run, so it is detached
        // before the level is overwritten.
        player.attachLevel(nullptr, -1);
        level = builder.build();
        // Has to come before the copy below: what it sets then counts as the level's starting
        // state, and only the script's own changes tell `level` from `before`.
        prepare(level);
        before = level;
        player.attachLevel(&level, 7);
        // The player and the world carry over from the last run. Without these resets a row would
        // see the commands, results and calls of the rows before it.
        player.worldCommands.clear();
        player.sharedMemory.fill(0);
        world.calls.clear();
        // A failed ASSERT leaves only this function, and the test that called it goes on to its
        // own checks.
        ASSERT_TRUE(player.startAt(position));
        player.update(16.0f);
        ASSERT_TRUE(player.context(0).errorText().empty()) << player.context(0).errorText();
    }

    // Kept out of `run`, because a script may rightly still be waiting after its one update, as
    // with slot 16.
    void expectEnded() const { EXPECT_EQ(player.runningContextCount(), 0u) << "the script ended"; }

    template <class Build>
    void run(Build build)
    {
        run(build, [](LevelData&) {});
    }

    // Calls the native once with the arguments, keeping its frame (`frameWord`).
    void call(std::int32_t slot, const std::vector<std::int32_t>& arguments)
    {
        run([&](kit::ScriptAssembler& a) {
            // The frame is kept after the native returns, so word k is argument k and the word at
            // the number of arguments is the result.
            callKeepingFrame(a, static_cast<std::uint16_t>(slot), arguments);
            a.op(Op::End);
        });
        expectEnded();
    }

    // Changes to the builder's rows hold for all later runs of the same test. A test that needs
    // other rows from the start assigns a new builder.
    LevelBuilder builder;
    RecordingWorld world;
    LevelData level;
    LevelData before; // the level as the script found it
    ScriptPlayer player;
};

// The hero and the screen, through the world: what the world is asked and what the script reads.

struct WorldCallCase {
    std::int32_t slot;
    std::vector<std::int32_t> arguments;
    Call call;
    // The default means that the native must leave the word alone, so a native that wrote an
    // answer nobody expects would fail its row.
    std::int32_t result = kUnwrittenWord; // the word after the arguments
};

// Shared by two tests. With a world a row's call and result are expected as written; without one,
// only whether the result is kUnwrittenWord matters.
std::vector<WorldCallCase> worldCallCases()
{
    // Slot 1 leaves out a0 and makes one bit of each other argument that is not 0: 1, 0, 7 gives 1
    // + 4 = 5, and 0, -1, 0 gives 2. Slot 126 sets both of its flags from one argument, slot 149
    // each from its own. Slot 79 asks with the opposite of its argument, so 0 asks with 1 and 3
    // asks with 0. Slot 177 doubles its first value and stops at the limits: 30 gives 60, the
    // largest int stays as it is.
    return {
        {124, {}, {"setLedByGame", {1}, {}}},
        {77, {}, {"setLedByGame", {0}, {}}},
        {1, {0, 1, 0, 7}, {"setControl", {5}, {}}},
        {1, {9, 0, -1, 0}, {"setControl", {2}, {}}},
        {126, {0, 12, 0}, {"playHeroAnimation", {12, 0, 0}, {}}},
        {126, {0, 12, 3}, {"playHeroAnimation", {12, 1, 1}, {}}},
        {149, {0, 12, 1, 0}, {"playHeroAnimation", {12, 1, 0}, {}}},
        {149, {0, 12, 0, -5}, {"playHeroAnimation", {12, 0, 1}, {}}},
        {127, {0}, {"isHeroAnimating", {}, {}}, 1},
        {163, {0, 4, 250}, {"turnTo", {4, 250, 0}, {}}},
        {185, {0, 4, 250, 2}, {"turnTo", {4, 250, 1}, {}}},
        {185, {0, 4, 250, 0}, {"turnTo", {4, 250, 0}, {}}},
        {76, {0, 1, 2, 10, 11, 12, 13, 14, 6144}, {"walkPath", {1, 2, 10, 11, 12, 13, 14, 6144}, {}}},
        {78, {}, {"endPath", {}, {}}},
        {156, {0, 3, 45}, {"isFacing", {3, 45}, {}}, 1},
        {21, {0}, {"getFacing", {}, {}}, 271},
        {202, {0}, {"getHandPose", {}, {}}, 3},
        {74, {0, 2}, {"isPointInBeam", {2}, {}}, 1},
        {17, {5}, {"setStateWord", {5}, {}}},
        {79, {0}, {"getStateWord", {1}, {}}, 41},
        {79, {3}, {"getStateWord", {0}, {}}, 41},
        {84, {1204}, {"playVoice", {1204}, {}}},
        {85, {}, {"isSpeaking", {}, {}}, 1},
        {181, {1, 1, 700}, {"startFade", {1, 0, 255, 700}, {}}},
        {181, {0, 0, 700}, {"startFade", {0, 255, 0, 700}, {}}},
        {177, {30, 900}, {"shakeScreen", {60, 900}, {}}},
        {177, {kIntMax, 1}, {"shakeScreen", {kIntMax, 1}, {}}},
        {177, {kIntMin, 1}, {"shakeScreen", {kIntMin, 1}, {}}},
        {61, {0, 1}, {"setBands", {1}, {}}},
        {61, {1, 0}, {"setBands", {0}, {}}},
        {86, {0, 200, 0, 300}, {"rumble", {200, 300}, {}}},
    };
}

TEST_F(WorldNatives, HeroAndScreenSlotsCallTheWorldAndWriteItsAnswers)
{
    // The answers are all other than zero, so that an answer copied from the world cannot be
    // mistaken for the zero written without one.
    world.speaking = true;
    world.heroAnimating = true;
    world.pointInBeam = true;
    world.facingPoint = true;
    world.facing = 271;
    world.handPose = 3;
    world.stateWord = 41;
    for (const WorldCallCase& c : worldCallCases()) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << ", call " << c.call);
        call(c.slot, c.arguments);
        // Compares the whole list, so a second call to the world fails as well as a wrong one.
        EXPECT_EQ(world.calls, std::vector<Call>{c.call});
        EXPECT_EQ(frameWord(player, c.arguments.size()), c.result);
        for (std::size_t k = 0; k < c.arguments.size(); ++k)
            EXPECT_EQ(frameWord(player, k), c.arguments[k]) << "the arguments stay";
        EXPECT_EQ(level, before);
    }
}

TEST_F(WorldNatives, WithoutAWorldEveryWorldSlotDoesNothingAndWritesZero)
{
    player.world = nullptr;
    for (const WorldCallCase& c : worldCallCases()) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot);
        call(c.slot, c.arguments);
        EXPECT_TRUE(world.calls.empty());
        // A native that answers must still write its word, as 0, so that the script reads no
        // leftover. One that answers nothing leaves the word as it was, here too.
        EXPECT_EQ(frameWord(player, c.arguments.size()), c.result == kUnwrittenWord ? kUnwrittenWord : 0);
    }
}

TEST_F(WorldNatives, Slot16FadesOverHalfTheTimeAndLetsTheScriptGoOnInTheNextFrame)
{
    // The store comes right after the native, so shared word 0 turns to 1 only once the script has
    // gone on past the wait.
    const auto script = [](kit::ScriptAssembler& a) {
        callNative(a, 16, {1001});
        storeShared(a, 0, 1);
        a.op(Op::End);
    };
    run(script);
    // Half of 1001 in whole numbers is 500.
    EXPECT_EQ(world.calls, (std::vector<Call>{{"fadeOut", {500}, {}}}));
    EXPECT_EQ(sharedInt(player, 0), 0);
    player.update(0.0f); // no time has passed: it still waits
    EXPECT_EQ(sharedInt(player, 0), 0);
    // The first update in which time passes ends the wait, however long the fade itself takes: 16
    // ms are enough here against the 500 asked for.
    player.update(16.0f);
    EXPECT_EQ(sharedInt(player, 0), 1);
    // Going on resumes after the native and does not run it again.
    EXPECT_EQ(world.calls.size(), 1u) << "one fade";

    // An odd negative time rounds toward zero.
    run([](kit::ScriptAssembler& a) { callNative(a, 16, {-7}); });
    EXPECT_EQ(world.calls, (std::vector<Call>{{"fadeOut", {-3}, {}}}));

    player.world = nullptr;
    run(script);
    // The store is reached within the single update of `run`, where the same script above needed
    // another.
    EXPECT_EQ(sharedInt(player, 0), 1) << "without a world nothing waits";
    EXPECT_TRUE(world.calls.empty());
}

// World commands.

struct CommandCase {
    std::int32_t slot;
    std::vector<std::int32_t> arguments;
    // Empty when the call must be dropped, as with a handle of another kind.
    std::vector<WorldCommand> commands;
};

TEST_F(WorldNatives, WorldCommandsAreAppendedInTheirKindsWithClampedValues)
{
    const std::int32_t part1 = levelHandle(kAnimatedPartHandleKind, 1);
    // A handle counts only if its kind is that of the animated parts and its index lies in the
    // list: with two parts, index 2 queues nothing. The state of slot 117 passes unclamped, as 300
    // and -4 show. Slot 174 doubles its value and clamps it to 0 to 255: 100 gives 200, and 200
    // gives 400, cut to 255. The largest int must give 255 as well, where a doubling that wrapped
    // round would give -2 and so 0.
    const CommandCase cases[] = {
        {117, {part1, 300}, {{WorldCommand::AnimatedPartState, 1, 300}}},
        {117, {levelHandle(kAnimatedPartHandleKind, 0), -4}, {{WorldCommand::AnimatedPartState, 0, -4}}},
        {117, {levelHandle(kEffectEmitterHandleKind, 1), 300}, {}},
        {117, {levelHandle(kAnimatedPartHandleKind, 2), 300}, {}},
        {118, {part1}, {{WorldCommand::AnimatedPartState, 1, 0}}},
        {118, {levelHandle(kObjectHandleKind, 0)}, {}},
        {105, {0, 5}, {{WorldCommand::FallingParticles, 1, 0}}},
        {105, {1, 0}, {{WorldCommand::FallingParticles, 0, 0}}},
        {174, {100}, {{WorldCommand::LightLevel, 200, 0}}},
        {174, {200}, {{WorldCommand::LightLevel, 255, 0}}},
        {174, {-5}, {{WorldCommand::LightLevel, 0, 0}}},
        {174, {kIntMax}, {{WorldCommand::LightLevel, 255, 0}}},
        {174, {kIntMin}, {{WorldCommand::LightLevel, 0, 0}}},
        {44, {0, 1}, {{WorldCommand::ReferenceHeight, 1, 0}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " with " << testing::PrintToString(c.arguments));
        call(c.slot, c.arguments);
        EXPECT_EQ(player.worldCommands, c.commands);
        EXPECT_EQ(level, before);
        EXPECT_TRUE(world.calls.empty());
    }
}

TEST_F(WorldNatives, WorldCommandsKeepTheirOrder)
{
    run([](kit::ScriptAssembler& a) {
        callNative(a, 174, {20});
        callNative(a, 105, {0, 1});
        callNative(a, 118, {levelHandle(kAnimatedPartHandleKind, 0)});
        a.op(Op::End);
    });
    // Three kinds in one script, listed as the calls were made and not grouped by kind. The light
    // level is 2 x 20 = 40.
    EXPECT_EQ(player.takeWorldCommands(), (std::vector<WorldCommand>{{WorldCommand::LightLevel, 40, 0},
                                                                      {WorldCommand::FallingParticles, 1, 0},
                                                                      {WorldCommand::AnimatedPartState, 0, 0}}));
}

// Handles.

struct HandleCase {
    std::int32_t slot;
    std::int32_t index;
    std::int32_t handle;
};

TEST_F(WorldNatives, HandlesNameRowsOfTheirListsAndZeroOutsideThem)
{
    // A handle has its kind in the top byte and the row's index in the 24 bits below, so creature
    // 1 is 0x08000000 + 1. The first index past each list gives 0, which no row can have because
    // its kind is never 0. The index 0xFFFFFF would still fit in the 24 bits, so it shows that the
    // list's size is the limit and not the room in the handle.
    const HandleCase cases[] = {
        {65, 0, 0x08000000},  {65, 1, 0x08000001}, {65, 2, 0}, {65, -1, 0}, {65, 0xFFFFFF, 0}, {65, kIntMin, 0},
        {37, 2, 0x09000002},  {37, 3, 0},          {166, 1, 0x0A000001},    {166, 2, 0},
        {116, 1, 0x0B000001}, {116, 2, 0},         {129, 1, 0x0C000001},    {129, 2, 0},
        {129, kIntMax, 0},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " index " << c.index);
        call(c.slot, {c.index});
        EXPECT_EQ(frameWord(player, 1), c.handle);
        EXPECT_EQ(level, before);
    }
    // These slots take no argument, so their result is word 0 of the frame. They give the same
    // handle whatever the level holds.
    for (const auto& [slot, handle] : {std::pair{26, 0x1000000}, {22, 0x2000000}, {33, 0x3000000}, {71, 0x4000000}}) {
        call(slot, {});
        EXPECT_EQ(frameWord(player, 0), handle) << "slot " << slot;
    }
}

TEST_F(WorldNatives, WithoutALevelTheLevelSlotsWriteZeroAndQueueNothing)
{
    for (const ResultSlot& result : kWorldLevelResultSlots) {
        const std::int32_t slot = result.slot;
        SCOPED_TRACE(testing::Message() << "slot " << slot);
        // The handle makers take an index, the others a handle that names a row on a level.
        const bool maker = slot == 65 || slot == 37 || slot == 166 || slot == 116 || slot == 129;
        const bool object = slot == 39 || slot == 173;
        // The argument would be good on the level of the other tests, so a zero below comes from
        // the lack of a level and not from a bad handle.
        const std::int32_t a0 = maker ? 0 : levelHandle(object ? kObjectHandleKind : kActorHandleKind, 0);
        // Gives back the script's error text: with no level the natives must answer without ending
        // the script in an error.
        EXPECT_EQ(runWithoutLevel(player, [&](kit::ScriptAssembler& a) {
                      callKeepingFrame(a, static_cast<std::uint16_t>(slot), {a0});
                      a.op(Op::End);
                  }),
                  "");
        // The table gives the result's place in bytes, the frame is read in words of four.
        EXPECT_EQ(frameWord(player, static_cast<std::size_t>(result.offset / 4)), 0);
    }
    runWithoutLevel(player, [](kit::ScriptAssembler& a) {
        callNative(a, 117, {levelHandle(kAnimatedPartHandleKind, 0), 5});
        callNative(a, 118, {levelHandle(kAnimatedPartHandleKind, 0)});
        callKeepingFrame(a, 26, {});
        a.op(Op::End);
    });
    EXPECT_TRUE(player.worldCommands.empty());
    EXPECT_EQ(frameWord(player, 0), 0x1000000) << "the fixed handles need no level";
}

TEST_F(WorldNatives, HandlesFollowTheRowsReadNotTheCountsTheFileNames)
{
    // The file names 30000 creatures where it holds two: the reader keeps none.
    builder.rows().setSectionCount(kit::kSectionActors, 30000);
    run([](kit::ScriptAssembler& a) {
        callKeepingFrame(a, 65, {0});
        a.op(Op::End);
    });
    // The ground for both checks: with no creature read, even index 0 lies outside the list.
    ASSERT_TRUE(level.actors.empty());
    EXPECT_EQ(frameWord(player, 1), 0);
    run([](kit::ScriptAssembler& a) {
        // The handle is made here and not by slot 65, which would give 0. Slot 196 therefore has
        // to look for the row itself and cannot rely on a handle having been good when it was
        // made.
        callKeepingFrame(a, 196, {levelHandle(kActorHandleKind, 0)});
        a.op(Op::End);
    });
    EXPECT_EQ(frameWord(player, 1), 0);
}

TEST_F(WorldNatives, Slot196OnTheZeroHandleOfSlot65WritesZero)
{
    run([](kit::ScriptAssembler& a) {
        callNative(a, 65, {2}, true); // the creature count: handle 0
        a.op(Op::StoreSharedInt, 0);
        // Builds the frame by hand: a reserved word for the result, then the handle kept in shared
        // memory as the argument on top. Dropping the four bytes of the argument leaves the result
        // for the store.
        a.op(Op::Reserve, 4).op(Op::LoadSharedInt, 0).callNative(196).op(Op::Drop, 4).op(Op::StoreSharedInt, 4);
        // The same steps with a creature that exists, so that the zero above is known to come from
        // the handle and not from the way the frame was built.
        callNative(a, 65, {0}, true);
        a.op(Op::StoreSharedInt, 8);
        a.op(Op::Reserve, 4).op(Op::LoadSharedInt, 8).callNative(196).op(Op::Drop, 4).op(Op::StoreSharedInt, 12);
        a.op(Op::End);
    });
    EXPECT_EQ(sharedInt(player, 0), 0);
    EXPECT_EQ(sharedInt(player, 4), 0);
    EXPECT_EQ(sharedInt(player, 8), 0x08000000);
    EXPECT_EQ(sharedInt(player, 12), 1) << "creature 0 is in play";
}

// The rows behind handles: each case runs on row 0 of its list, prepared by `prepare`; `change`
// turns the prepared row into what the native leaves. The other rows stay as they were.

template <class Row>
struct RowCase {
    const char* what;
    std::int32_t slot;
    std::vector<std::int32_t> arguments; // after the handle
    // Plain function pointers, so the lambdas of the tables cannot capture anything.
    void (*prepare)(Row&);
    void (*change)(Row&);
    std::int32_t result = kUnwrittenWord; // the word after the arguments
};

// Fills the prepare or change column of a case that needs none. A change of nothing demands that
// the row stay exactly as it was.
template <class Row>
void nothing(Row&)
{
}

class WorldNativeRows : public WorldNatives {
protected:
    // The member pointer picks the list of the level and `kind` makes the handle. The two must
    // belong together, or the native would look in another list than the one checked here.
    template <class Row>
    void check(const std::vector<RowCase<Row>>& cases, std::vector<Row> LevelData::*list, std::uint32_t kind)
    {
        for (const RowCase<Row>& c : cases) {
            SCOPED_TRACE(testing::Message() << "slot " << c.slot << ": " << c.what);
            // The handle is argument 0 and is counted with the rest, so a case with no further
            // arguments has its result at word 1.
            std::vector<std::int32_t> arguments = {levelHandle(kind, 0)};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            run(
                [&](kit::ScriptAssembler& a) {
                    callKeepingFrame(a, static_cast<std::uint16_t>(c.slot), arguments);
                    a.op(Op::End);
                },
                [&](LevelData& l) { c.prepare((l.*list)[0]); });
            expectEnded();
            // Starts from the copy taken after `prepare`, so a case states only what the native
            // itself changes.
            Row expected = (before.*list)[0];
            c.change(expected);
            EXPECT_TRUE((level.*list)[0] == expected);
            (before.*list)[0] = expected;
            // The copy has just received the expected row, so comparing the whole levels now
            // covers the other rows and the other lists at once.
            EXPECT_TRUE(level == before) << "nothing else changes";
            EXPECT_EQ(frameWord(player, arguments.size()), c.result);
        }
    }
};

TEST_F(WorldNativeRows, Creatures)
{
    using A = LevelActor;
    // A walk order sets target, behaviour 5 and newState even for a target that is no node; only
    // the goal then stays as it was. The sight range is degrees x 4096 / 360, rounded toward zero
    // and cut to 16 signed bits: 90 gives 1024, 1 gives 11, and 2880 gives 32768, which becomes
    // -32768. The product needs more than 32 bits: the largest int gives 24433591716, whose low 16
    // bits are 1444, while a product wrapped to 32 bits would end at -11. The same cut turns
    // -70000 into -4464.
    const std::vector<RowCase<A>> cases = {
        {"mode 0 is out of play", 197, {}, [](A& a) { a.mode = 0; }, nothing<A>, 1},
        {"mode 1 is not", 197, {}, [](A& a) { a.mode = 1; }, nothing<A>, 0},
        {"mode 1 is in play", 196, {}, [](A& a) { a.mode = 1; }, nothing<A>, 1},
        {"mode 0 is not", 196, {}, [](A& a) { a.mode = 0; }, nothing<A>, 0},
        {"mode 2 is down", 198, {}, [](A& a) { a.mode = 2; }, nothing<A>, 1},
        {"mode 5 is not yet", 198, {}, [](A& a) { a.mode = 5; }, nothing<A>, 0},
        {"behaviour", 96, {}, [](A& a) { a.aiState = 7; }, nothing<A>, 7},
        {"behaviour set",
         66,
         {9},
         [](A& a) { a.newState = false; },
         [](A& a) {
             a.aiState = 9;
             a.newState = true;
         }},
        {"life", 81, {}, [](A& a) { a.life = 55; }, nothing<A>, 55},
        {"go to node 1",
         82,
         {1},
         nothing<A>,
         [](A& a) {
             a.scriptTarget = 1;
             a.arrivalEntry = -1;
             a.goal = {kNode1[0], kNode1[1], kNode1[2]};
             a.aiState = 5;
             a.newState = true;
         }},
        {"go to a target that is no node keeps the goal",
         82,
         {-1},
         [](A& a) {
             a.goal = {1.0f, 1.0f, 1.0f};
             a.newState = false;
         },
         [](A& a) {
             a.scriptTarget = -1;
             a.arrivalEntry = -1;
             a.aiState = 5;
             a.newState = true;
         }},
        {"go to node 0 with a second target",
         115,
         {0, 12},
         nothing<A>,
         [](A& a) {
             a.scriptTarget = 0;
             a.arrivalEntry = 12;
             a.goal = {kNode0[0], kNode0[1], kNode0[2]};
             a.aiState = 5;
             a.newState = true;
         }},
        {"go to node 2, past the list",
         115,
         {2, kIntMin},
         nothing<A>,
         [](A& a) {
             a.scriptTarget = 2;
             a.arrivalEntry = kIntMin;
             a.aiState = 5;
             a.newState = true;
         }},
        {"put on point 0: start place and current place",
         148,
         {0},
         nothing<A>,
         [](A& a) {
             // Both places have to be set: the row's own and the one in `anim`. The two angles go
             // only into the row, the heading into both.
             a.position = {10.0f, 20.0f, 30.0f};
             a.angles = {0.25f, 0.5f};
             a.heading = 1.5f;
             a.anim.position = {10.0f, 20.0f, 30.0f};
             a.anim.heading = 1.5f;
         }},
        {"point 2 is past the list", 148, {2}, nothing<A>, nothing<A>},
        {"point -1", 148, {-1}, nothing<A>, nothing<A>},
        {"down entry", 121, {12}, nothing<A>, [](A& a) { a.deathEntry = 12; }},
        {"down entry in 16 bits", 121, {0x18000}, nothing<A>, [](A& a) { a.deathEntry = -32768; }},
        {"sight range of 90 degrees", 102, {90}, nothing<A>, [](A& a) { a.range = 1024.0f; }},
        {"sight range of -90 degrees", 102, {-90}, nothing<A>, [](A& a) { a.range = -1024.0f; }},
        {"sight range of 1 degree rounds toward zero", 102, {1}, nothing<A>, [](A& a) { a.range = 11.0f; }},
        {"sight range cut to 16 bits", 102, {2880}, nothing<A>, [](A& a) { a.range = -32768.0f; }},
        {"sight range of the largest int", 102, {kIntMax}, nothing<A>, [](A& a) { a.range = 1444.0f; }},
        {"sight range of the smallest int", 102, {kIntMin}, nothing<A>, [](A& a) { a.range = -1456.0f; }},
        {"script value", 98, {300}, nothing<A>, [](A& a) { a.behaviourValue = 300; }},
        {"script value in 16 bits", 98, {-70000}, nothing<A>, [](A& a) { a.behaviourValue = -4464; }},
        {"script flag on", 184, {5}, nothing<A>, [](A& a) { a.scriptFlag = true; }},
        {"script flag off", 184, {0}, [](A& a) { a.scriptFlag = true; }, [](A& a) { a.scriptFlag = false; }},
    };
    check(cases, &LevelData::actors, kActorHandleKind);
}

TEST_F(WorldNativeRows, Objects)
{
    using O = LevelObject;
    // Row 0 starts out shown, still and not pickable, so cases that begin there need no
    // preparation. An object has four parts, 0 to 3, and an index outside them changes nothing.
    // The requests are withdrawn from a row where all four are set, which shows that only the
    // named one is cleared.
    const std::vector<RowCase<O>> cases = {
        {"shown", 39, {}, nothing<O>, nothing<O>, 1},
        {"hidden", 39, {}, [](O& o) { o.shown = false; }, nothing<O>, 0},
        {"hide", 38, {0}, nothing<O>, [](O& o) { o.shown = false; }},
        {"show", 38, {-1}, [](O& o) { o.shown = false; }, [](O& o) { o.shown = true; }},
        {"highlight", 97, {1}, nothing<O>, [](O& o) { o.pickable = true; }},
        {"no highlight", 97, {0}, [](O& o) { o.pickable = true; }, [](O& o) { o.pickable = false; }},
        {"animation 3",
         40,
         {3},
         nothing<O>,
         [](O& o) {
             o.moveAnimation = 3;
             o.moving = true;
         }},
        {"animating", 173, {}, [](O& o) { o.moving = true; }, nothing<O>, 1},
        {"still", 173, {}, nothing<O>, nothing<O>, 0},
        {"put on point 0: all six values",
         2,
         {0},
         nothing<O>,
         [](O& o) {
             // The object has no separate heading, so the point's two angles and its heading fill
             // the three angles in that order.
             o.position = {10.0f, 20.0f, 30.0f};
             o.angles = {0.25f, 0.5f, 1.5f};
         }},
        {"point 2 is past the list", 2, {2}, nothing<O>, nothing<O>},
        {"point of the smallest int", 2, {kIntMin}, nothing<O>, nothing<O>},
        {"part 2 asked for", 133, {2}, nothing<O>, [](O& o) { o.partPending[2] = true; }},
        {"part 4 is none", 133, {4}, nothing<O>, nothing<O>},
        {"part -1 is none", 133, {-1}, nothing<O>, nothing<O>},
        {"part 1 request withdrawn",
         135,
         {1},
         [](O& o) { o.partPending = {true, true, true, true}; },
         [](O& o) { o.partPending[1] = false; }},
        {"part of the largest int", 135, {kIntMax}, [](O& o) { o.partPending = {true, true, true, true}; },
         nothing<O>},
        {"part 3 countdown", 132, {3, 750}, nothing<O>, [](O& o) { o.partCountdowns[3] = 750; }},
        {"part 0 countdown", 132, {0, -1}, nothing<O>, [](O& o) { o.partCountdowns[0] = -1; }},
        {"part 4 countdown is none", 132, {4, 750}, nothing<O>, nothing<O>},
        {"script value", 190, {77}, nothing<O>, [](O& o) { o.scriptValue = 77; }},
    };
    check(cases, &LevelData::objects, kObjectHandleKind);
}

TEST_F(WorldNativeRows, SceneCharactersAndEmitters)
{
    using S = SceneCharacter;
    // The two slots read their argument in opposite ways. Slot 175 gives state 6 for 1 and state 0
    // for 0; slot 168 gives state 0 for any value but 0, as 2 shows, and state 5 for 0.
    check(std::vector<RowCase<S>>{
              {"follows", 175, {1}, nothing<S>, [](S& s) { s.state = 6; }},
              {"stands", 175, {0}, [](S& s) { s.state = 6; }, [](S& s) { s.state = 0; }},
              {"shown", 168, {2}, [](S& s) { s.state = 5; }, [](S& s) { s.state = 0; }},
              {"hidden", 168, {0}, nothing<S>, [](S& s) { s.state = 5; }},
              {"put on point 1 of a level without collision",
               171,
               {1},
               nothing<S>,
               [](S& s) {
                   // With no collision to find a floor in, the height stays the point's own 80.
                   // Only the place in `anim` changes.
                   s.anim.position = {-400.0f, 900.0f, 80.0f};
                   s.anim.heading = -3.0f;
               }},
              {"point 2 is past the list", 171, {2}, nothing<S>, nothing<S>},
          },
          &LevelData::sceneCharacters, kSceneCharacterHandleKind);

    using E = AnimatedLight;
    // Slot 130 adds to the counter each time, even when called again, and slot 131 clears only the
    // switch, so the counter is never taken back by a stop. At the largest int the step must wrap
    // to the smallest.
    check(std::vector<RowCase<E>>{
              {"start", 130, {}, nothing<E>,
               [](E& e) {
                   e.switchOnCount = 1;
                   e.switchedOn = true;
               }},
              {"start again", 130, {}, [](E& e) { e.switchOnCount = 4; },
               [](E& e) {
                   e.switchOnCount = 5;
                   e.switchedOn = true;
               }},
              {"the counter wraps", 130, {}, [](E& e) { e.switchOnCount = kIntMax; },
               [](E& e) {
                   e.switchOnCount = kIntMin;
                   e.switchedOn = true;
               }},
              {"stop", 131, {}, [](E& e) { e.switchedOn = true; }, [](E& e) { e.switchedOn = false; }},
          },
          &LevelData::animatedLights, kEffectEmitterHandleKind);
}

TEST_F(WorldNatives, ASceneCharacterPutOnAPointStandsOnTheFloorOfALevelWithCollision)
{
    // The only change to the level of the other tests. With it the native finds a floor at height
    // 0 below the point.
    builder.rows().addCollisionGrid(kit::flatFloorGrid());
    run([](kit::ScriptAssembler& a) {
        callNative(a, 171, {levelHandle(kSceneCharacterHandleKind, 1), 1});
        a.op(Op::End);
    });
    // Makes sure the grid was read; without it the native would keep the point's height and the
    // check below would fail for another reason.
    ASSERT_TRUE(level.hasCollision);
    const SceneCharacter& character = level.sceneCharacters[1];
    // The first two coordinates are the point's, the third is the floor's: 80 has become 0.
    EXPECT_EQ(character.anim.position, (std::array<float, 3>{-400.0f, 900.0f, 0.0f}));
    EXPECT_EQ(character.anim.heading, -3.0f);
    EXPECT_EQ(character.anim.floorFlags, 2);
    EXPECT_EQ(character.position, before.sceneCharacters[1].position) << "the stored place stays";
}

TEST_F(WorldNatives, PointValuesAreCopiedAsTheyAre)
{
    // Point 2 exists only in these rows, and the fixture's constructor has already filled the
    // first builder without it.
    builder = LevelBuilder();
    addLevelRows(builder.rows(), true);
    run([](kit::ScriptAssembler& a) {
        callNative(a, 2, {levelHandle(kObjectHandleKind, 1), 2});
        callNative(a, 148, {levelHandle(kActorHandleKind, 1), 2});
        a.op(Op::End);
    });
    const LevelObject& object = level.objects[1];
    // Checked field by field, since NaN is equal to nothing, itself included, and comparing whole
    // rows would fail even on a perfect copy.
    EXPECT_TRUE(std::isnan(object.position[0]));
    EXPECT_EQ(object.position[1], 1e30f);
    EXPECT_EQ(object.position[2], -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(object.angles[0]));
    EXPECT_EQ(object.angles[1], 7.0f);
    // Close to the largest float and still unchanged, so nothing on the way clamps the value or
    // does arithmetic on it.
    EXPECT_EQ(object.angles[2], 3e38f);
    const LevelActor& actor = level.actors[1];
    EXPECT_TRUE(std::isnan(actor.anim.position[0]));
    EXPECT_EQ(actor.anim.heading, 3e38f);
    EXPECT_EQ(actor.heading, 3e38f);
    EXPECT_EQ(actor.angles[1], 7.0f);
}

// The actor command: slots 192-195 on creatures in each mode.

struct CommandOnMode {
    std::int32_t slot;
    std::int32_t a1;
    // For modes 0, 1, 2, 4 and 5: the mode after, active after, pending effect start after.
    std::array<std::array<std::int32_t, 3>, 5> after;
};

TEST_F(WorldNatives, ActorCommandsChangeOnlyTheModeTheyApplyTo)
{
    // In the order of the columns of `after`, so the two lists have to be changed together. Slot
    // 192 brings mode 0 to 1 and, with a1 set, starts effect 8. Slot 193 ends modes 0 and 1 in 0,
    // but with a1 set it moves mode 1 to 4, still active, with effect 12, and leaves mode 0 alone.
    // Slot 195 moves only mode 1, to 5, and slot 194 only mode 2, to 0.
    constexpr std::array<std::int32_t, 5> kModes = {0, 1, 2, 4, 5};
    // Unchanged: the mode, active only in mode 1, no effect start.
    const CommandOnMode table[] = {
        {192, 0, {{{1, 1, -1}, {1, 1, -1}, {2, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
        {192, 1, {{{1, 1, 8}, {1, 1, -1}, {2, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
        {193, 0, {{{0, 0, -1}, {0, 0, -1}, {2, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
        {193, 1, {{{0, 0, -1}, {4, 1, 12}, {2, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
        {195, 0, {{{0, 0, -1}, {5, 1, -1}, {2, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
        {194, 0, {{{0, 0, -1}, {1, 1, -1}, {0, 0, -1}, {4, 0, -1}, {5, 0, -1}}}},
    };
    for (const CommandOnMode& row : table) {
        for (std::size_t m = 0; m < kModes.size(); ++m) {
            SCOPED_TRACE(testing::Message() << "slot " << row.slot << " a1 " << row.a1 << " on mode " << kModes[m]);
            run(
                [&](kit::ScriptAssembler& a) {
                    callNative(a, static_cast<std::uint16_t>(row.slot), {levelHandle(kActorHandleKind, 0), row.a1});
                    a.op(Op::End);
                },
                [&](LevelData& l) {
                    l.actors[0].mode = kModes[m];
                    // Kept in step with the mode, because the table's unchanged entries expect a
                    // creature to be active in mode 1 alone.
                    l.actors[0].active = kModes[m] == 1;
                });
            // Three fields are replaced and the rest must match the row from before. For slot 194
            // this also means that the behaviour stays, although its script passes 0 as a1.
            LevelActor expected = before.actors[0];
            expected.mode = row.after[m][0];
            expected.active = row.after[m][1] != 0;
            expected.slotTrigger = row.after[m][2];
            EXPECT_TRUE(level.actors[0] == expected)
                << "mode " << level.actors[0].mode << " active " << level.actors[0].active << " effects "
                << level.actors[0].slotTrigger;
            EXPECT_TRUE(level.actors[1] == before.actors[1]);
        }
    }
}

TEST(ActorCommand, ReviveSetsTheBehaviourOnlyForAValueOfZeroOrMore)
{
    // Calls the function directly, because the value given with a revive is not among what the
    // scripts above can set. The steps build on one another: each starts from the state the last
    // one left.
    LevelActor actor;
    actor.mode = kActorDead;
    actor.aiState = 3;
    applyActorCommand(actor, ActorCommand::Revive, 7);
    EXPECT_EQ(actor.mode, kActorOff);
    EXPECT_EQ(actor.aiState, 7);
    actor.mode = kActorDead;
    // Without a value the command must not touch the behaviour, so the 7 of the first revive is
    // still there.
    applyActorCommand(actor, ActorCommand::Revive);
    EXPECT_EQ(actor.mode, kActorOff);
    EXPECT_EQ(actor.aiState, 7);
    // The creature is no longer dead at this point, so the whole command is passed over, its value
    // included.
    applyActorCommand(actor, ActorCommand::Revive, 9);
    EXPECT_EQ(actor.aiState, 7) << "not down";
    // Numbers that match none of the commands, cast on purpose: they must fall through without
    // changing the mode.
    applyActorCommand(actor, static_cast<ActorCommand>(7));
    applyActorCommand(actor, static_cast<ActorCommand>(0));
    EXPECT_EQ(actor.mode, kActorOff) << "other types do nothing";
}

} // namespace
} // namespace duskward::scripttest
