// The scene player: loading, the timeline of latent commands, pauses and continuations, every
// command type's call, every latent test, and damaged or hostile files.
#include "script/scene_player.h"

#include "kit/allocation_count.h"
#include "kit/corruption.h"
#include "kit/gzip.h"
#include "kit/scene_writer.h"
#include "kit/temp_folder.h"
#include "tests/script/level_script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace duskward::scripttest {
namespace {

using Calls = std::vector<RadioCall>;
using Words = std::vector<std::uint32_t>;

constexpr std::int32_t kEntry = 7;
constexpr std::int32_t kSecondEntry = 8;
// Command types the tests use as markers: they call the radio and finish at once.
constexpr std::uint16_t kLedOn = 5;
constexpr std::uint16_t kLedOff = 6;
// Makes no call of the radio, unlike the markers: a latent one holds a wait slot until A1
// milliseconds have passed.
constexpr std::uint16_t kWait = 3;
constexpr std::uint16_t kVoice = 13;
constexpr std::uint16_t kGiveItem = 16;
// The latent form asks hasCamera first and getCamera after it; the wait ends when the level lacks
// the camera or the current one is A1.
constexpr std::uint16_t kCamera = 4;
// Fades over half of A1 and pauses its own sequence for the same half: A1 = 1000 gives a fade and
// a pause of 500 ms.
constexpr std::uint16_t kFadeAndPause = 42;

const RadioCall kLedOnCall{"setLedByGame", {1}};
const RadioCall kLedOffCall{"setLedByGame", {0}};

// Runs scenes against a recording radio. Loading already runs sequence 0 up to its end or its
// first pause, so `radio.calls` holds entries before the first update. The update that leaves no
// pause and no busy slot stops the player and returns the entry; until then updates return -1.
class ScenePlayerTest : public ::testing::Test {
protected:
    // Writes the bytes as a file of the folder and loads it with `entry`.
    bool loadFile(const std::vector<std::uint8_t>& bytes, std::int32_t entry = kEntry)
    {
        return player.load(folder.write("scene", bytes).string(), entry, radio);
    }
    bool load(const kit::SceneWriter& scene, std::int32_t entry = kEntry) { return loadFile(scene.file(), entry); }

    // Updates until the player stops, at most `limit` times: the number of the update that ended
    // the scene (1 for the first), 0 when none did.
    int updatesUntilEnd(float elapsedMs, int limit = 100)
    {
        // Counts from 1 because 0 stands for no end within the limit. `ended` is overwritten by
        // every update, so after a hit it holds what the ending update returned.
        for (int i = 1; i <= limit; ++i) {
            ended = player.update(elapsedMs, radio);
            if (!player.running)
                return i;
        }
        return 0;
    }

    kit::TempFolder folder;
    RecordingRadio radio;
    ScenePlayer player;
    std::int32_t ended = -1; // what the last update of updatesUntilEnd returned
};

// --- The edge cases of the player's timeline -----------------------------------------------

struct TimelineCase {
    const char* name;
    void (*scene)(kit::SceneWriter&);
    float frameMs;
    int endsInUpdate; // the update after the load that ends the scene; 0: it does not end
    std::int32_t entry;
    // The calls of the load count too, because the radio is not cleared before the updates.
    Calls calls; // every call of the radio until the end, or in 20 updates
    // Prepares the radio before the load.
    void (*prepare)(RecordingRadio&) = nullptr;
    // A second scene loaded right after the first, with kSecondEntry.
    void (*replacement)(kit::SceneWriter&) = nullptr;
    std::int32_t requested = kEntry; // the entry the first scene is loaded with
};

void PrintTo(const TimelineCase& c, std::ostream* out)
{
    *out << c.name;
}

// The load runs all 17 voice commands, but there are 16 wait slots, so the first update asks 16
// times: 17 playVoice calls, then 16 isSpeaking calls.
Calls seventeenLatentVoices()
{
    Calls calls;
    for (std::int32_t line = 0; line < 17; ++line)
        calls.push_back({"playVoice", {line}});
    for (int slot = 0; slot < 16; ++slot)
        calls.push_back({"isSpeaking", {}});
    return calls;
}

class SceneTimeline : public ScenePlayerTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(SceneTimeline, EndsInItsUpdateWithItsEntryAndItsCalls)
{
    const TimelineCase& c = GetParam();
    if (c.prepare)
        c.prepare(radio);
    kit::SceneWriter scene;
    c.scene(scene);
    ASSERT_TRUE(load(scene, c.requested));
    // The second load replaces the first scene while its wait is pending. Both share one radio, so
    // a call from the lost continuation would show.
    if (c.replacement) {
        kit::SceneWriter second;
        c.replacement(second);
        ASSERT_TRUE(load(second, kSecondEntry));
    }
    EXPECT_EQ(updatesUntilEnd(c.frameMs, 20), c.endsInUpdate);
    if (c.endsInUpdate > 0) {
        EXPECT_EQ(ended, c.entry);
        // This extra update comes before the comparison of the calls, so a call made after the end
        // would fail the case as well.
        EXPECT_EQ(player.update(c.frameMs, radio), -1) << "the entry is reported once";
    }
    EXPECT_EQ(radio.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    ScenePlayer, SceneTimeline,
    ::testing::Values(
        TimelineCase{"a non-latent command ends in the first update",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         s.command(kLedOn);
                     },
                     16.0f, 1, kEntry, {kLedOnCall}},
        TimelineCase{"a 1000 ms wait in 400 ms frames ends in the third update (400, 800, 1200)",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         // latent() takes the type, the sequence that follows when the wait ends,
                         // and the words A0, A1 and so on. A wait takes its time from A1, here
                         // 1000.
                         s.latent(kWait, 1, {0, 1000});
                         s.sequence();
                         s.command(kLedOn);
                     },
                     400.0f, 3, kEntry, {kLedOnCall}},
        TimelineCase{"a 1000 ms wait in 1000 ms frames ends in the first update",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         s.latent(kWait, 1, {0, 1000});
                         s.sequence();
                     },
                     1000.0f, 1, kEntry, {}},
        // The wait would end in the first update; the 500 ms pause holds it for five updates
        // of 100 ms, then the rest of the paused sequence and the wait's continuation run.
        TimelineCase{"a 500 ms pause advances no wait slot",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         s.latent(kWait, 1, {0, 100});
                         // Half of 1000 is 500 ms: updates one to four bring the pause to 400, the
                         // fifth to 500. The slot then counts its first 100 ms in that same fifth
                         // update, hence LedOff comes before LedOn.
                         s.command(kFadeAndPause, {0, 1000});
                         s.command(kLedOff);
                         s.sequence();
                         s.command(kLedOn);
                     },
                     100.0f, 5, kEntry, {{"fadeOut", {500}}, kLedOffCall, kLedOnCall}},
        TimelineCase{"a 17th latent command runs but its continuation never does",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         for (std::uint32_t line = 0; line < 16; ++line)
                             s.latent(kVoice, 1, {0, line});
                         // No slot is left for this one: the voice is played, but nothing
                         // remembers sequence 2, so item 99 is missing from the expected calls.
                         s.latent(kVoice, 2, {0, 16});
                         s.sequence();
                         s.sequence();
                         s.command(kGiveItem, {0, 99});
                     },
                     16.0f, 1, kEntry, seventeenLatentVoices()},
        TimelineCase{"a replacing request loses the first scene's continuation",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         // The 50 ms would be over in the first 100 ms update, so LedOff would
                         // appear if the slot survived the second load.
                         s.latent(kWait, 1, {0, 50});
                         s.sequence();
                         s.command(kLedOff);
                     },
                     100.0f, 1, kSecondEntry, {kLedOnCall}, nullptr,
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         s.command(kLedOn);
                     }},
        TimelineCase{"a latent camera command for a camera not in the level ends in its first update",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         // Camera 9 is not in {1, 2}: hasCamera answers false, which ends the wait
                         // without asking getCamera.
                         s.latent(kCamera, 1, {0, 9});
                         s.sequence();
                         s.command(kLedOn);
                     },
                     16.0f, 1, kEntry, {{"setCamera", {9}}, {"hasCamera", {9}}, kLedOnCall},
                     [](RecordingRadio& r) {
                         r.cameras = {1, 2};
                         r.camera = 1;
                     }},
        TimelineCase{"a latent camera command for a camera of the level waits for it",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         // Camera 2 exists but the radio stays on camera 1, so the wait does not
                         // end and its continuation, sequence 1, need not exist.
                         s.latent(kCamera, 1, {0, 2});
                     },
                     16.0f, 0, kEntry, [] {
                         // One call from the load, then two questions in each of 20 updates: 41
                         // calls.
                         Calls calls{{"setCamera", {2}}};
                         for (int i = 0; i < 20; ++i) {
                             calls.push_back({"hasCamera", {2}});
                             calls.push_back({"getCamera", {}});
                         }
                         return calls;
                     }(),
                     [](RecordingRadio& r) {
                         r.cameras = {1, 2};
                         r.camera = 1;
                     }},
        TimelineCase{"a scene without an entry ends with -1",
                     [](kit::SceneWriter& s) {
                         s.sequence();
                         // The ending update returns the entry, here -1, which is also what an
                         // update returns that ends nothing. The end shows in `running` alone.
                         s.latent(kWait, 1, {0, 10});
                         s.sequence();
                     },
                     16.0f, 1, -1, {}, nullptr, nullptr, -1}),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(ScenePlayerTest, APauseHoldsItsSequenceForHalfItsArgument)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kFadeAndPause, {0, 1000});
    scene.command(kLedOn);
    ASSERT_TRUE(load(scene));
    EXPECT_TRUE(player.paused);
    EXPECT_EQ(player.pauseMs, 500.0f);
    EXPECT_EQ(player.update(499.0f, radio), -1);
    EXPECT_EQ(radio.calls, (Calls{{"fadeOut", {500}}}));
    // 499 + 1 reaches 500 exactly. This update ends the pause, runs the rest of the sequence and,
    // as nothing is left to wait for, reports the entry.
    EXPECT_EQ(player.update(1.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{{"fadeOut", {500}}, kLedOnCall}));
}

TEST_F(ScenePlayerTest, ASlotTakenWhenAPauseEndsAdvancesInThatUpdate)
{
    // The paused sequence goes on in the update that ends the pause, and its new wait counts
    // that update's time at once.
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kFadeAndPause, {0, 100});
    scene.latent(kWait, 1, {0, 30});
    scene.sequence();
    scene.command(kLedOn);
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(player.update(40.0f, radio), -1);
    // The pause is 50 ms and 40 have passed, so the wait command behind it has not run and the
    // slot is still free.
    EXPECT_EQ(player.waitSlots[0].commandType, -1);
    // 40 + 40 passes the 50 ms; the wait is placed and its 30 ms are covered by this update.
    EXPECT_EQ(player.update(40.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{{"fadeOut", {50}}, kLedOnCall}));
}

TEST_F(ScenePlayerTest, SlotsTakenByAContinuationAreFirstTestedInTheNextUpdate)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kWait, 1, {0, 100});
    scene.sequence();
    scene.latent(kWait, 2, {0, 100});
    scene.sequence();
    scene.command(kLedOn);
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(player.update(100.0f, radio), -1);
    // Slot 0 is freed before sequence 1 runs, so the new wait takes it again. Its time is still 0:
    // the 100 ms that ended the first wait are not counted twice, and the chain needs two updates.
    EXPECT_EQ(player.waitSlots[0].commandType, kWait);
    EXPECT_EQ(player.waitSlots[0].elapsedMs, 0.0f);
    EXPECT_EQ(player.update(100.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{kLedOnCall}));
}

TEST_F(ScenePlayerTest, ContinuationsRunInSlotOrder)
{
    kit::SceneWriter scene;
    scene.sequence();
    // Slot 0 holds the longer wait and slot 1 the shorter. An update of 25 ms ends both, and slots
    // are walked by index, not by due time, so sequence 2 runs first.
    scene.latent(kWait, 2, {0, 20});
    scene.latent(kWait, 1, {0, 10});
    scene.sequence();
    scene.command(kGiveItem, {0, 1});
    scene.sequence();
    scene.command(kGiveItem, {0, 2});
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(player.update(25.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{{"giveItem", {2}}, {"giveItem", {1}}}));
}

TEST_F(ScenePlayerTest, AnElapsedTimeThatIsNegativeOrNotANumberCountsAsNone)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kWait, 1, {0, 100});
    scene.sequence();
    ASSERT_TRUE(load(scene));
    // Added as they are, a positive infinity would end the wait at once and a NaN would stay in
    // the sum for good.
    for (const float bad : {-50.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(player.update(bad, radio), -1) << bad;
        EXPECT_EQ(player.waitSlots[0].elapsedMs, 0.0f) << bad;
    }
    EXPECT_EQ(player.update(100.0f, radio), kEntry);
}

TEST_F(ScenePlayerTest, ResetFreesEverythingButKeepsTheFileBytes)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kWait, 0, {0, 100});
    scene.command(kFadeAndPause, {0, 1000});
    ASSERT_TRUE(load(scene));
    ASSERT_TRUE(player.paused);
    const std::vector<std::uint8_t> bytes = player.file;
    player.reset();
    EXPECT_FALSE(player.running);
    EXPECT_FALSE(player.paused);
    EXPECT_EQ(player.continuationEntry, -1);
    EXPECT_EQ(player.sequenceCount, 0u);
    for (const SceneWaitSlot& slot : player.waitSlots)
        EXPECT_EQ(slot, SceneWaitSlot{});
    EXPECT_EQ(player.file, bytes);
    // The entry is gone with the reset, so the abandoned scene is not reported later.
    EXPECT_EQ(player.update(100.0f, radio), -1);
}

// --- Every command type --------------------------------------------------------------------

struct TypeCase {
    std::uint16_t type;
    Words arguments;
    Calls calls;
};

void PrintTo(const TypeCase& c, std::ostream* out)
{
    *out << "type " << c.type << " with";
    for (const std::uint32_t a : c.arguments)
        *out << ' ' << a;
}

// A0 .. A5: A1's low byte is 0x34 (52), A1 >> 1 is 2330 and A1 x 2 is 9320.
const Words kArguments{3, 0x1234, 5, 6, 7, 8};
// The same word as a signed integer, 4660, since RadioCall holds signed values.
constexpr std::int32_t kA1 = 0x1234;

class SceneCommandType : public ScenePlayerTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(SceneCommandType, MakesItsCallWithItsArguments)
{
    const TypeCase& c = GetParam();
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(c.type, c.arguments);
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(radio.calls, c.calls);
}

// The words of kArguments differ, so an expected call shows which ones a type reads: type 14 takes
// the low byte of A1, then A2, A4 and A5, and skips A3. Type 7 packs flags into bits: 0 1 0 9
// gives 5 and 1 0 2 0 gives 2. Type 30 picks a state: with A1 = 0 it is 0; with A1 set, A2 and A3
// together give 3, A3 alone 2 and neither 1.
INSTANTIATE_TEST_SUITE_P(
    ScenePlayer, SceneCommandType,
    ::testing::Values(
        TypeCase{4, kArguments, {{"setCamera", {kA1}}}}, TypeCase{5, kArguments, {kLedOnCall}},
        TypeCase{6, kArguments, {kLedOffCall}}, TypeCase{7, {0, 1, 0, 9}, {{"setControl", {5}}}},
        TypeCase{7, {1, 0, 2, 0}, {{"setControl", {2}}}}, TypeCase{8, kArguments, {{"walkLine", {kA1}}}},
        TypeCase{8, {0, 0xFFFFFFFF}, {{"walkLine", {-1}}}}, TypeCase{9, kArguments, {{"turnTo", {kA1, 5}}}},
        TypeCase{10, kArguments, {{"playHeroAnimation", {kA1, 1}}}},
        TypeCase{10, {0, 4, 0}, {{"playHeroAnimation", {4, 0}}}}, TypeCase{11, kArguments, {{"setBands", {1}}}},
        TypeCase{11, {9, 0}, {{"setBands", {0}}}}, TypeCase{13, kArguments, {{"playVoice", {kA1}}}},
        TypeCase{14, kArguments, {{"queueSound", {0x34, 5, 7, 8}}}},
        TypeCase{15, kArguments, {{"addItem", {kA1}}}}, TypeCase{16, kArguments, {{"giveItem", {kA1}}}},
        TypeCase{17, kArguments, {{"playObjectAnimation", {3, kA1}}}},
        TypeCase{19, kArguments, {{"setAnim", {3, 0}}}}, TypeCase{20, kArguments, {{"setAnim", {3, kA1}}}},
        TypeCase{21, kArguments, {{"setEffect", {3, 1}}}}, TypeCase{22, kArguments, {{"setEffect", {3, 0}}}},
        TypeCase{28, kArguments, {{"setLight", {1}}}}, TypeCase{28, {1, 0}, {{"setLight", {0}}}},
        TypeCase{30, {3, 1, 1, 1}, {{"setCharState", {3, 3}}}}, TypeCase{30, {3, 1, 0, 1}, {{"setCharState", {3, 2}}}},
        TypeCase{30, {3, 1, 0, 0}, {{"setCharState", {3, 1}}}}, TypeCase{30, {3, 0, 0, 0}, {{"setCharState", {3, 0}}}},
        TypeCase{31, {3, 1}, {{"setCharState", {3, 0}}}}, TypeCase{31, {3, 0}, {{"setCharState", {3, 5}}}},
        TypeCase{32, kArguments, {{"sendCharTo", {3, kA1}}}}, TypeCase{33, kArguments, {{"walkChar", {3, kA1}}}},
        TypeCase{34, kArguments, {{"turnChar", {3, kA1, 5}}}}, TypeCase{35, kArguments, {{"placeChar", {3, kA1}}}},
        TypeCase{36, kArguments, {{"placeHero", {kA1}}}}, TypeCase{38, kArguments, {{"setActor", {3, kA1}}}},
        TypeCase{39, kArguments, {{"moveActor", {3, kA1}}}}, TypeCase{41, kArguments, {{"placeActor", {3, kA1}}}},
        TypeCase{42, kArguments, {{"fadeOut", {2330}}}}, TypeCase{43, kArguments, {{"setBrightness", {kA1}}}},
        TypeCase{44, kArguments, {{"shakeScreen", {9320, 5}}}}, TypeCase{45, {3, 1}, {{"setCharState", {3, 6}}}},
        TypeCase{45, {3, 0}, {{"setCharState", {3, 0}}}}, TypeCase{46, kArguments, {{"saveVariant", {}}}},
        TypeCase{47, kArguments, {{"restoreVariant", {}}}}, TypeCase{48, kArguments, {{"useWeapon", {kA1}}}},
        TypeCase{49, kArguments, {{"examine", {kA1}}}}, TypeCase{50, kArguments, {{"endExamine", {}}}},
        TypeCase{52, kArguments, {{"enableActor", {3}}}}, TypeCase{53, kArguments, {{"disableActor", {3}}}},
        // Types without an operation.
        TypeCase{0, kArguments, {}}, TypeCase{1, kArguments, {}}, TypeCase{2, kArguments, {}},
        TypeCase{3, kArguments, {}}, TypeCase{12, kArguments, {}}, TypeCase{18, kArguments, {}},
        TypeCase{23, kArguments, {}}, TypeCase{29, kArguments, {}}, TypeCase{37, kArguments, {}},
        TypeCase{40, kArguments, {}}, TypeCase{51, kArguments, {}}, TypeCase{54, kArguments, {}},
        TypeCase{0x7FFE, kArguments, {}}));

// --- Every latent test ---------------------------------------------------------------------

struct LatentCase {
    std::uint16_t type;
    Calls test; // the calls of one update's test (after the command's own call)
};

void PrintTo(const LatentCase& c, std::ostream* out)
{
    *out << "latent type " << c.type;
}

class SceneLatentTest : public ScenePlayerTest, public ::testing::WithParamInterface<LatentCase> {};

// The wait goes on while the radio answers that the effect is still going on, whatever time
// passes, and ends in the first update once it no longer does; its continuation runs then.
TEST_P(SceneLatentTest, EndsOnlyWhenTheRadioAnswersSo)
{
    const LatentCase& c = GetParam();
    // The camera wait looks at the current camera and not at `busy`, so a different field has to
    // end it below.
    const bool camera = c.type == kCamera;
    radio.cameras = {kA1};
    radio.camera = 0;
    radio.busy = true;
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(c.type, 1, kArguments);
    scene.sequence();
    scene.command(kGiveItem, {0, 77});
    ASSERT_TRUE(load(scene));
    ASSERT_EQ(radio.calls.size(), 1u);
    radio.calls.clear();

    for (int update = 0; update < 5; ++update) {
        // Five updates add up to 5000 ms, more than the largest word of kArguments (4660), so a
        // wait that took one of them for a time would end here and fail.
        EXPECT_EQ(player.update(1000.0f, radio), -1);
        EXPECT_EQ(radio.calls, c.test);
        radio.calls.clear();
    }
    if (camera)
        radio.camera = kA1;
    else
        radio.busy = false;
    EXPECT_EQ(player.update(1.0f, radio), kEntry);
    // The question that ends the wait is asked once more, and the continuation follows it in the
    // same update.
    Calls last = c.test;
    last.push_back({"giveItem", {77}});
    EXPECT_EQ(radio.calls, last);
}

// A0 = 3 is the number of the character, object or actor. Type 32 asks about A0 and A1 together,
// while types 33, 34 and 39 ask about A0 alone; questions such as isTurning carry no number.
INSTANTIATE_TEST_SUITE_P(
    ScenePlayer, SceneLatentTest,
    ::testing::Values(LatentCase{4, {{"hasCamera", {kA1}}, {"getCamera", {}}}}, LatentCase{8, {{"isWalkingLine", {}}}},
                      LatentCase{9, {{"isTurning", {}}}}, LatentCase{10, {{"isHeroAnimating", {}}}},
                      LatentCase{13, {{"isSpeaking", {}}}}, LatentCase{15, {{"isItemShown", {}}}},
                      LatentCase{17, {{"isObjectAnimating", {3}}}}, LatentCase{32, {{"isCharGoing", {3, kA1}}}},
                      LatentCase{33, {{"isCharMoving", {3}}}}, LatentCase{34, {{"isCharTurning", {3}}}},
                      LatentCase{39, {{"isActorMoving", {3}}}}));

TEST_F(ScenePlayerTest, LatentCommandsWithoutATestFinishInTheFirstUpdate)
{
    // With `busy` set, a type that did ask the radio would hold its slot. These finish all the
    // same, even in an update of 0 ms.
    radio.busy = true;
    for (const std::uint16_t type : std::initializer_list<std::uint16_t>{5, 12, 14, 16, 36, 46, 99}) {
        kit::SceneWriter scene;
        scene.sequence();
        scene.latent(type, 1, kArguments);
        scene.sequence();
        scene.command(kGiveItem, {0, 77});
        ASSERT_TRUE(load(scene)) << type;
        // Type 12, which makes no call, takes a slot as well, and so does 99; that is what lets
        // their continuation run.
        EXPECT_NE(player.waitSlots[0].commandType, -1) << type;
        radio.calls.clear();
        EXPECT_EQ(player.update(0.0f, radio), kEntry) << type;
        EXPECT_EQ(radio.calls, (Calls{{"giveItem", {77}}})) << type;
    }
}

TEST_F(ScenePlayerTest, ALatentPauseHoldsItsSequenceAndItsSlotFinishesAfterIt)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kFadeAndPause, 1, {0, 200});
    scene.command(kLedOff);
    scene.sequence();
    scene.command(kLedOn);
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(player.waitSlots[0].commandType, kFadeAndPause);
    EXPECT_EQ(player.update(50.0f, radio), -1);
    // 50 + 50 reaches half of 200. The paused sequence goes on first, then the slot, which asks
    // nothing, finishes and starts sequence 1.
    EXPECT_EQ(player.update(50.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{{"fadeOut", {100}}, kLedOffCall, kLedOnCall}));
}

// --- Loading --------------------------------------------------------------------------------

TEST_F(ScenePlayerTest, FilesThatCannotPlayAreRefusedAndNothingRuns)
{
    kit::SceneWriter none; // no sequences: the count is 0
    kit::SceneWriter one;
    one.sequence();
    one.command(kLedOn);
    const std::vector<std::uint8_t> whole = one.file();
    const std::vector<std::uint8_t> fifteen(whole.begin(), whole.begin() + 15);
    const struct {
        const char* name;
        std::function<std::string()> path;
    } cases[] = {
        {"a missing file", [&] { return (folder.path() / "missing").string(); }},
        {"a folder", [&] { return folder.makeFolder("a-folder").string(); }},
        {"a file of 15 bytes", [&] { return folder.write("short", fifteen).string(); }},
        {"an empty file", [&] { return folder.write("empty", std::vector<std::uint8_t>{}).string(); }},
        {"a count of 0", [&] { return folder.write("none", none.file()).string(); }},
        {"gzip data that inflates past the cap", [&] {
             // 64 MiB of zeros, which gzip packs into a far smaller file: the limit has to act on
             // the inflated size, not on the size of the file.
             return folder.write("bomb", kit::gzipZeros(std::uint64_t{64} << 20)).string();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(one)); // a scene runs when the failed load comes
        // A refused load also ends the scene that was running: its entry is dropped and the next
        // update reports nothing.
        EXPECT_FALSE(player.load(c.path(), kEntry, radio));
        EXPECT_FALSE(player.running);
        EXPECT_EQ(player.continuationEntry, -1);
        EXPECT_EQ(player.update(16.0f, radio), -1);
        radio.calls.clear();
    }
}

TEST_F(ScenePlayerTest, BytesAtHandLoadLikeTheirFile)
{
    kit::SceneWriter scene;
    scene.sequence();
    // The file has one sequence, so continuation 1 does not exist; the end of the wait simply ends
    // the scene.
    scene.latent(kWait, 1, {0, 10});
    scene.command(kGiveItem, {0, 12});
    const std::vector<std::uint8_t> bytes = scene.file();
    ASSERT_TRUE(player.loadBytes(bytes, kEntry, radio));
    EXPECT_EQ(player.file, bytes);
    EXPECT_EQ(radio.calls, (Calls{{"giveItem", {12}}}));
    EXPECT_EQ(player.update(10.0f, radio), kEntry);
    EXPECT_FALSE(player.loadBytes(std::span(bytes).first(15), kEntry, radio));
    EXPECT_FALSE(player.running);
}

TEST_F(ScenePlayerTest, AGzipFileLoadsLikeItsContent)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kGiveItem, {0, 12});
    // Written under the same plain name as other scenes, so the content alone tells that it is
    // compressed.
    ASSERT_TRUE(loadFile(kit::gzip(scene.file())));
    EXPECT_EQ(radio.calls, (Calls{{"giveItem", {12}}}));
    EXPECT_EQ(player.update(16.0f, radio), kEntry);
}

TEST_F(ScenePlayerTest, TheSequenceTableMayLieAnywhereAfterTheHeader)
{
    for (const bool tableFirst : {false, true}) {
        kit::SceneWriter scene;
        scene.sequence();
        scene.latent(kWait, 1, {0, 10});
        scene.sequence();
        scene.command(kGiveItem, {0, 1});
        ASSERT_TRUE(loadFile(scene.file(tableFirst)));
        // The two layouts put the sequence at different bytes, so the player has to take its start
        // from the table and cannot assume that sequences follow the header directly.
        EXPECT_EQ(player.sequenceStart(1), scene.sequenceOffset(1, tableFirst));
        EXPECT_EQ(player.update(10.0f, radio), kEntry);
        EXPECT_EQ(radio.calls, (Calls{{"giveItem", {1}}})) << tableFirst;
        radio.calls.clear();
    }
}

// --- Damaged files ---------------------------------------------------------------------------

std::vector<std::uint8_t> withWord(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value)
{
    // Little-endian, lowest byte first. The four bytes from `at` must exist. The vector is a copy,
    // so the caller's image stays whole.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

TEST_F(ScenePlayerTest, ATableBeyondTheFileReadsZeroAndSequenceZeroStartsAfterTheHeader)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kGiveItem, {0, 5});
    // Byte 4 holds the offset of the table, counted from the end of the header. This one plus 16
    // is 2^32, which 32-bit arithmetic would wrap to 0 and so back into the file.
    const auto bytes = withWord(scene.file(), 4, 0xFFFFFFF0u);
    ASSERT_TRUE(loadFile(bytes));
    // An entry that cannot be read counts as 0, and starts are measured from the end of the
    // header, so this is byte 16, where the writer put sequence 0.
    EXPECT_EQ(player.sequenceStart(0), kSceneHeaderSize);
    EXPECT_EQ(player.sequenceStart(0xFFFFFFFFu), kSceneHeaderSize);
    EXPECT_EQ(radio.calls, (Calls{{"giveItem", {5}}}));
}

TEST_F(ScenePlayerTest, ASequenceStartBeyondTheFileRunsNothing)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.command(kGiveItem, {0, 5});
    const std::vector<std::uint8_t> good = scene.file();
    // The table closes the file, so its last word is the start of sequence 0. Added to the header
    // size it would wrap to 0 in 32 bits as well.
    const auto bytes = withWord(good, good.size() - 4, 0xFFFFFFF0u);
    ASSERT_TRUE(loadFile(bytes));
    EXPECT_TRUE(radio.calls.empty());
    EXPECT_EQ(player.update(16.0f, radio), kEntry);
}

// Files cut or damaged inside a command: what each reads and runs.
struct DamageCase {
    const char* name;
    std::vector<std::uint8_t> bytes; // the file
    Calls calls;                     // the calls of the load
    std::int32_t continuation;       // of wait slot 0; -1 when it stays free
};

std::vector<std::uint8_t> header(std::uint32_t count = 1, std::uint32_t tableOffset = 0)
{
    // 16 bytes, zero except for the table offset at byte 4 and the count at byte 8. Offset 0 puts
    // the table right behind the header.
    return withWord(withWord(std::vector<std::uint8_t>(16, 0), 4, tableOffset), 8, count);
}

// A file of one sequence at byte 20 (its table entry 4 at byte 16), made of these bytes.
std::vector<std::uint8_t> oneSequence(std::initializer_list<std::uint8_t> bytes)
{
    std::vector<std::uint8_t> file = header();
    // The entry counts from the end of the header: 16 + 4 = 20, the byte after this entry.
    for (const std::uint8_t b : {4, 0, 0, 0})
        file.push_back(b);
    file.insert(file.end(), bytes);
    return file;
}

TEST_F(ScenePlayerTest, DamagedCommandsReadCutWordsAsFfffAndMissingArgumentsAsZero)
{
    // A command is a 16-bit type, then for a latent one (top bit set) a 16-bit continuation, then
    // a 16-bit count of argument bytes and the arguments. So 8 0 8 0 1 0 0 0 is type 8 announcing
    // 8 bytes, with A0 = 1 and no A1. A cut 16-bit word reads 0xFFFF: as a type it ends the
    // sequence, as a count it leads past the end of the file.
    const DamageCase cases[] = {
        // walkLine with 8 argument bytes of which only A0 is in the file.
        {"arguments past the end read 0", oneSequence({8, 0, 8, 0, 1, 0, 0, 0}), {{"walkLine", {0}}}, -1},
        // A1 lies beyond the count of argument bytes (4) but inside the file: it is read there.
        {"an argument past its byte count is read from what follows",
         oneSequence({8, 0, 4, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0}), {{"walkLine", {0xFFFF}}}, -1},
        {"a cut argument count reads 0xFFFF and the sequence ends", oneSequence({11, 0, 1}), {{"setBands", {0}}}, -1},
        {"a cut continuation reads 0xFFFF", oneSequence({5, 0x80, 3}), {kLedOnCall}, 0xFFFF},
        {"a lone byte ends the sequence", oneSequence({5, 0, 0, 0, 5}), {kLedOnCall}, -1},
        {"an empty sequence", oneSequence({}), {}, -1},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        radio.calls.clear();
        ASSERT_TRUE(loadFile(c.bytes));
        EXPECT_EQ(radio.calls, c.calls);
        EXPECT_EQ(player.waitSlots[0].commandType < 0 ? -1 : player.waitSlots[0].continuation, c.continuation);
        // The slot with continuation 0xFFFF ends here too: the file has one sequence, so that
        // number is skipped.
        EXPECT_EQ(player.update(16.0f, radio), kEntry);
    }
}

TEST_F(ScenePlayerTest, AContinuationAtOrPastTheCountIsSkipped)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kLedOn, 1, {});
    scene.latent(kLedOn, 0xFFFF, {});
    ASSERT_TRUE(load(scene));
    EXPECT_EQ(player.update(16.0f, radio), kEntry);
    EXPECT_EQ(radio.calls, (Calls{kLedOnCall, kLedOnCall}));
}

TEST_F(ScenePlayerTest, AContinuationBackToItsOwnSequenceRunsOncePerUpdate)
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kLedOn, 0, {});
    ASSERT_TRUE(load(scene));
    for (int update = 1; update <= 10; ++update) {
        // A slot taken by a continuation is first tested in the next update, which keeps this loop
        // from spinning inside a single call.
        ASSERT_EQ(player.update(16.0f, radio), -1);
        // The freed slot ran sequence 0 once more, whose command took the slot again.
        ASSERT_EQ(radio.calls.size(), 1u + static_cast<std::size_t>(update));
        ASSERT_EQ(std::count_if(player.waitSlots.begin(), player.waitSlots.end(),
                                [](const SceneWaitSlot& slot) { return slot.commandType >= 0; }),
                  1);
    }
    EXPECT_TRUE(player.running);
}

// Every command type the player knows, latent and not, each with the arguments its type reads.
// Sequence 0 waits, then the continuations lead forward only: 0 to 1 (every type), 1 to 2 and 3,
// 2 to 3; the scene ends once the radio lets its waits end. (A damaged file may well loop.)
kit::SceneWriter everyType()
{
    kit::SceneWriter scene;
    scene.sequence();
    scene.latent(kWait, 1, {0, 30});
    scene.sequence();
    for (std::uint16_t type = 3; type <= 53; ++type) {
        // Types 7, 14 and 30 read words past A2 and so get six.
        const Words arguments = type == 7 || type == 14 || type == 30 ? Words{1, 0, 1, 0, 4, 5} : Words{1, 2, 1};
        // Every third type is latent and goes on at sequence 2 or 3 by its parity: type 6 at 2,
        // type 9 at 3. From 3 to 51 that makes 17 commands, one more than the 16 wait slots.
        if (type % 3 == 0)
            scene.latent(type, static_cast<std::uint16_t>(2 + type % 2), arguments);
        else
            scene.command(type, arguments);
    }
    // Type 4 is no multiple of 3, so the loop placed it as a plain command; this adds its latent
    // form, as the next sequence does for type 13.
    scene.latent(kCamera, 3, {0, 2});
    scene.sequence();
    scene.latent(13, 3, {0, 1});
    scene.sequence();
    scene.command(kGiveItem, {0, 3});
    return scene;
}

TEST_F(ScenePlayerTest, EveryTruncationAndDamagedWordOfAFileOfEveryTypeLoadsAndRuns)
{
    const std::vector<std::uint8_t> image = everyType().file();
    radio.cameras = {2};
    std::size_t runs = 0;
    const auto check = [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        SCOPED_TRACE(what);
        ++runs;
        radio.calls.clear();
        const bool loaded = player.loadBytes(bytes, kEntry, radio);
        // What makes a file playable: a whole header and a nonzero count in the word at byte 8.
        // Other damage must not refuse the load.
        const bool playable = bytes.size() >= 16 && (bytes[8] | bytes[9] | bytes[10] | bytes[11]) != 0;
        EXPECT_EQ(loaded, playable);
        // A loaded scene runs until an update reports its entry, once; then nothing runs.
        bool reported = false;
        // One index in place of several expectations in each of 200 updates; it names the first
        // update that went wrong.
        int wrong = -1; // the first update that broke that, or -1
        for (int update = 0; update < 200; ++update) {
            // The answers change as the scene runs: `busy` is off in two updates of three and the
            // current camera is 2 in one of five, so the waits of the undamaged scene can end.
            radio.busy = update % 3 == 0;
            radio.camera = update % 5 == 0 ? 2 : 1;
            const std::int32_t entry = player.update(17.0f, radio);
            radio.calls.clear();
            const bool badEntry = entry != -1 && (entry != kEntry || reported);
            reported = reported || entry == kEntry;
            // A scene that loops may run through all 200 updates: then nothing was reported and
            // `running` must still be true.
            if (wrong < 0 && (badEntry || player.running != (loaded && !reported)))
                wrong = update;
        }
        EXPECT_EQ(wrong, -1);
    };
    kit::forEachPrefix(image, check);
    kit::forEachOverwrittenWord(image, image.size() / 4, check);
    // Changes the lowest bit, the highest and all eight of each byte in turn. In the high byte of
    // a type, 0x80 switches the latent bit.
    for (std::size_t at = 0; at < image.size(); ++at)
        for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            std::vector<std::uint8_t> bytes = image;
            bytes[at] ^= flip;
            check(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        }
    // The flips alone make 3 runs per byte, so a larger number shows that the helpers above called
    // the check too.
    EXPECT_GT(runs, 3 * image.size());
}

TEST_F(ScenePlayerTest, AFileClaimingFourBillionSequencesAllocatesNothingLargerThanItself)
{
    // 16 bytes of header, the table entry of sequence 0 and a latent command whose continuation
    // is nearly the last sequence the count claims; its table entry lies past the file, so it
    // starts at byte 16, where the table entry reads as a camera command.
    std::vector<std::uint8_t> file = header(0xFFFFFFFFu);
    // 5 0x80 is type 5 with the latent bit, 0xFE 0xFF its continuation 65534, and 0 0 its empty
    // argument list. The entry of that sequence would lie at 16 + 4 x 65534 = 262152, far past the
    // file.
    for (const std::uint8_t b : {4, 0, 0, 0, 5, 0x80, 0xFE, 0xFF, 0, 0})
        file.push_back(b);
    // The fill reads as type 0xFFFF, which ends the sequence, so one pass from byte 16 makes two
    // calls: the camera command and the LED command behind it.
    file.resize(40, 0xFF);
    ASSERT_EQ(file.size(), 40u);
    folder.write("c", file);

    // Loaded by a short name from the folder itself, so that no path text outgrows the file.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks;
    // leaving the test in between would strand later tests in this folder.
    std::filesystem::current_path(folder.path());
    std::size_t largest = 0;
    bool loaded = false;
    int updates = 0;
    radio.calls.reserve(1024); // the recording's own room
    {
        const kit::AllocationCount count;
        loaded = player.load("c", kEntry, radio);
        while (updates < 200 && player.running) {
            player.update(16.0f, radio);
            ++updates;
        }
        largest = count.largest();
    }
    std::filesystem::current_path(before);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(updates, 200) << "the scene loops for ever";
    // The bound is 40 bytes. A table or list sized by the claimed count would ask for billions of
    // entries and show here.
    EXPECT_LE(largest, file.size());
    // The load makes one LED call; each of the 200 updates runs the continuation from byte 16,
    // which adds setCamera and setLedByGame. That is 401 in all, within the room reserved above.
    EXPECT_EQ(radio.calls.size(), 1u + 2u * 200u);
}

} // namespace
} // namespace duskward::scripttest
