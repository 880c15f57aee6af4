// The puzzle screen in the game: a level script's request opens it from the game folder, its
// frames run with a clock, a held mask and sounds of the test's own, its results go back to the
// request, and closing it gives the world its textures and view back. The renderer is read back
// through its state; the mixer is open with its device paused.
#include "world_frame_fixture.h"

#include "audio/mixer.h"
#include "kit/mixer_fixture.h"
#include "kit/model_writer.h"
#include "kit/puzzle_writer.h"
#include "render/renderer_state.h"
#include "screens/puzzle_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace duskward::worldtest {
namespace {

using puzzletest::addEntry;
using puzzletest::countIn;
using puzzletest::sharedInt;
using Op = ScriptOpcode;
using kit::callNative;
using kit::ScriptAssembler;

// The puzzle scripts count their entries' runs here in their shared memory.
constexpr std::uint16_t kPressRuns = 100;
// The counters stand four apart because `runs` reads each as a 32-bit value; a closer offset would
// let one count spill into the next.
constexpr std::uint16_t kFinishRuns = 104;
constexpr std::uint16_t kTimerRuns = 108;
// Entries 0 and 1 are taken by `puzzleWith` itself, and the last test adds 22, so a new entry
// needs a number outside these.
constexpr std::int32_t kPressEntry = 20;
constexpr std::int32_t kTimerEntry = 21;
// The same bit goes to the press handler in the script and into `g_held`, which is how a test
// presses the key that the script waits for.
constexpr std::int32_t kRightMask = 1;

// The natives of the puzzle scripts that these tests call.
constexpr std::uint16_t kPressHandler = 1;
constexpr std::uint16_t kFinish = 65;
constexpr std::uint16_t kTimer = 51;
constexpr std::uint16_t kSound = 52;
constexpr std::uint16_t kVoice = 67;
constexpr std::uint16_t kStopVoice = 69;
// Two native numbers that the runner reports as not done. Having two shows that the report is kept
// per number and is not one flag for the whole puzzle.
constexpr std::uint16_t kEmptySlot = 7;
constexpr std::uint16_t kOtherEmptySlot = 9;

// Milliseconds. Both globals outlive a test, so the fixture's constructor sets them again;
// otherwise a key held at the end of one test would still be held in the next.
std::uint64_t g_now = 0;
std::uint32_t g_held = 0;

std::uint64_t fakeClock()
{
    return g_now;
}

// The bindings are ignored: the mask in `g_held` reaches the screen as it is, whatever keys are
// configured.
std::uint32_t fakeHeld(const KeyBindings&)
{
    return g_held;
}

// A puzzle with a sprite, a placement of the cube before a camera, the press handler's entry and
// entry 1, which count their runs, and entry 0 from `start` (which ends by handing Right to the
// press entry).
kit::PuzzleWriter puzzleWith(const puzzletest::Script& start)
{
    kit::PuzzleWriter w;
    // Sixteen texels of 0xFFFF. Drawn at (10, 10) they cover x and y from 10 to 13, which the
    // picture test relies on when it reads the pixel at (11, 11).
    w.screen().bitmap({"SPRITE", 4, 4, 4, 4, std::vector<std::uint16_t>(16, 0xFFFF)});
    w.sprite({10, 10, 0x808080, 1, 0, 0});
    w.placement({{0, 400, 0}, {0, 0, 0}, 0});
    w.camera({{0, 0, 0}, {0, 0, 0}, 240});
    addEntry(w, kPressEntry, [](ScriptAssembler& a) { countIn(a, kPressRuns); });
    // The screen runs entry 1 when a puzzle finishes. Its count tells a solved puzzle, 1, from one
    // that was merely closed, 0.
    addEntry(w, 1, [](ScriptAssembler& a) { countIn(a, kFinishRuns); });
    addEntry(w, kTimerEntry, [](ScriptAssembler& a) { countIn(a, kTimerRuns); });
    // The test's own code comes before the Right handler's registration, so a handler that `start`
    // sets up is registered first and both are in place when entry 0 ends.
    addEntry(w, 0, [&start](ScriptAssembler& a) {
        start(a);
        callNative(a, kPressHandler, {kPressEntry, kRightMask});
    });
    return w;
}

// Drives the screen through `viewer.updatePuzzleScreen` alone. A test writes a puzzle, makes a
// request and steps frames; it then reads the request, the script's shared memory and the
// renderer's state.
class PuzzleScreenInGame : public WorldFrame {
protected:
    PuzzleScreenInGame()
    {
        g_now = 1000;
        g_held = 0;
        viewer.clock = fakeClock;
        viewer.heldInputSource = fakeHeld;
        // Records the bank and index of each bank sound in order, so a test can compare the whole
        // list.
        viewer.bankSoundHook = [this](const std::string& bank, std::int32_t index) {
            bankSounds.emplace_back(bank, index);
        };
    }

    void SetUp() override
    {
        ASSERT_TRUE(audio.isOpen());
        // The world has to be shown first: several tests compare the renderer with what the room
        // left there, and an empty renderer would make those comparisons pass for nothing.
        enterRoom();
    }

    // `name` is the path inside the game folder, without the leading separators that requests
    // carry. With `withModels` false the object list is empty, and the puzzle then opens without
    // models.
    void writePuzzle(const kit::PuzzleWriter& w, const std::string& name = "puzzle/lock", bool withModels = true)
    {
        game.write(name, w.file(withModels ? std::vector<kit::ModelObjectSpec>{kit::cubeObject(100.0f, 0x07E0)}
                                           : std::vector<kit::ModelObjectSpec>{}));
    }

    // What a level script's native 113 leaves.
    void request(const std::string& name, std::int32_t value1 = 5, std::int32_t value2 = 7)
    {
        // The two values are also the answer when the puzzle cannot be read, so they differ from
        // the results that the finishing scripts give.
        PuzzleRequest& r = viewer.scripts.puzzle;
        r.name = name;
        r.value = value1;
        r.secondValue = value2;
        r.active = true;
        r.done = false;
    }

    // One puzzle frame `ms` after the previous one; its standard error goes to `errors`.
    bool frame(std::uint64_t ms = 16)
    {
        // The clock moves before the update, so this frame is the one that sees `ms` as elapsed
        // time.
        g_now += ms;
        ::testing::internal::CaptureStderr();
        // True means the puzzle took the frame, false that the world's frame is to run. `errors`
        // grows over several frames until a test clears it.
        const bool taken = viewer.updatePuzzleScreen();
        errors += ::testing::internal::GetCapturedStderr();
        return taken;
    }

    // Works after the screen has closed too, because the puzzle's records stay until the next
    // open.
    std::int32_t runs(std::uint16_t at) const { return sharedInt(viewer.puzzle.script, at); }
    const PuzzleRequest& requested() const { return viewer.scripts.puzzle; }

    PausedAudio audio;
    std::string errors;
    std::vector<std::pair<std::string, std::int32_t>> bankSounds;
};

// Continues behind each match, so overlapping ones count once: "aa" is found once in "aaa". `what`
// must not be empty, since the search would then stay at the same place for ever.
std::size_t occurrences(const std::string& text, const std::string& what)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

TEST_F(PuzzleScreenInGame, ANameWithLeadingSeparatorsIsReadWithoutThemAndShownWithThem)
{
    writePuzzle(puzzleWith([](ScriptAssembler& a) { callNative(a, kEmptySlot, {}); }));
    // The literal stands for \/\puzzle\lock, a mix of both separators before the path. The file is
    // found as puzzle/lock, while the messages and the screen's name keep the request's spelling.
    request("\\/\\puzzle\\lock");
    EXPECT_TRUE(frame());
    EXPECT_TRUE(viewer.puzzleOpen);
    EXPECT_EQ(viewer.puzzle.name, "\\/\\puzzle\\lock");
    EXPECT_EQ(errors, "Puzzle screen \\/\\puzzle\\lock: function 7 not done\n");
    EXPECT_EQ(viewer.puzzle.models.size(), 1u) << "the models come from the same file";

    errors.clear();
    // An empty request is not active, so this frame closes the open puzzle and the next request
    // starts from a closed screen.
    viewer.scripts.puzzle = {};
    EXPECT_FALSE(frame());
    request("\\puzzle\\gone", 11, 12);
    EXPECT_FALSE(frame()) << "the world frame runs";
    EXPECT_EQ(errors, "Puzzle screen \\puzzle\\gone could not be read\n");
    EXPECT_FALSE(viewer.puzzleOpen);
    EXPECT_TRUE(requested().done);
    EXPECT_EQ(requested().result, 11) << "the level script gets its own values back";
    EXPECT_EQ(requested().secondResult, 12);
}

TEST_F(PuzzleScreenInGame, NamesThatTheNameCheckRefusesOrDamagedFilesCannotBeRead)
{
    writePuzzle(puzzleWith([](ScriptAssembler&) {}));
    // A valid puzzle cut to 40 bytes. This file and the one without entry 0 do exist under their
    // names, so their refusal comes from their content and not from a failed lookup.
    std::vector<std::uint8_t> damaged = puzzleWith([](ScriptAssembler&) {}).file();
    damaged.resize(40);
    game.write("puzzle/damaged", damaged);
    kit::PuzzleWriter noStart;
    noStart.sprite({});
    game.write("puzzle/nostart", noStart.file());
    // The first two names would lead back to the good puzzle/lock if the dots were followed, so
    // only the name check can account for their refusal.
    for (const std::string name :
         {"\\puzzle\\..\\puzzle\\lock", "puzzle/../puzzle/lock", "\\C:\\puzzle\\lock", "\\", "", "\\puzzle\\damaged",
          "\\puzzle\\nostart"}) {
        errors.clear();
        request(name, 3, 4);
        EXPECT_FALSE(frame()) << name;
        EXPECT_EQ(errors, "Puzzle screen " + name + " could not be read\n");
        EXPECT_FALSE(viewer.puzzleOpen) << name;
        EXPECT_TRUE(requested().done) << name;
        EXPECT_EQ(requested().result, 3) << name;
        EXPECT_EQ(requested().secondResult, 4) << name;
    }
}

TEST_F(PuzzleScreenInGame, UnreadableModelsLeaveThePuzzleRunningWithoutThem)
{
    writePuzzle(puzzleWith([](ScriptAssembler&) {}), "puzzle/lock", false);
    request("\\puzzle\\lock");
    EXPECT_TRUE(frame());
    EXPECT_TRUE(viewer.puzzleOpen);
    EXPECT_TRUE(viewer.puzzle.models.empty());
    EXPECT_TRUE(errors.empty()) << errors;
    EXPECT_TRUE(rendererState().modelVertices.empty());
}

TEST_F(PuzzleScreenInGame, OpeningEmptiesTheWorldsLayersAndShowsThePuzzlesPicture)
{
    writePuzzle(puzzleWith([](ScriptAssembler&) {}));
    // A reference to the live state, not a copy: the same `r` is filled here and read again after
    // the frame.
    RendererState& r = rendererState();
    // What a world frame leaves.
    r.backgroundVertices.resize(3);
    r.backgroundIndices = {0, 1, 2};
    r.mask.pixels.assign(4, 1);
    r.shadowPolygons.assign(6, 1.0f);
    r.shadowVolumes.assign(9, 1.0f);
    r.sprites.resize(2);
    r.overlayQuads.resize(2);
    r.effectQuads.resize(2);
    // The light and spot values differ from the ones expected below, so a reset that was left out
    // would show.
    r.lightLevel = 0.25f;
    r.spotPlace = {1, 2, 3, 1};
    r.spotAim = {0, 1, 0, 300};
    r.spotColour = {0.5f, 0.5f, 0.5f, 20};
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());

    EXPECT_TRUE(r.backgroundVertices.empty());
    EXPECT_TRUE(r.backgroundIndices.empty());
    EXPECT_TRUE(r.mask.pixels.empty());
    EXPECT_TRUE(r.shadowPolygons.empty());
    EXPECT_TRUE(r.shadowVolumes.empty());
    EXPECT_TRUE(r.sprites.empty());
    EXPECT_TRUE(r.overlayQuads.empty());
    EXPECT_TRUE(r.effectQuads.empty()) << "the flashlight's flare does not stay over the puzzle";
    EXPECT_EQ(r.lightLevel, 1.0f);
    EXPECT_EQ(r.spotPlace, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(r.spotAim, (Float4{0, 0, 0, 625}));
    EXPECT_EQ(r.spotColour, (Float4{1, 1, 1, 10000}));

    // The picture: black with the white sprite at (10, 10); the cube over it.
    EXPECT_EQ(r.picture.width, 640);
    EXPECT_EQ(r.picture.height, 480);
    ASSERT_EQ(r.picture.basePixels.size(), kPuzzlePixelCount);
    EXPECT_EQ(r.picture.flashlightPixels, r.picture.basePixels);
    EXPECT_EQ(r.picture.basePixels[0], kPuzzleOpaqueBlack);
    // Rows of 640 pixels: 11 * 640 + 11 = 7051 is the pixel at (11, 11), one in from the sprite's
    // corner.
    EXPECT_EQ(r.picture.basePixels[11 * 640 + 11], 0xFFFFFFFFu);
    EXPECT_EQ(r.modelVertices.size(), 24u);
    EXPECT_EQ(r.modelTextures.size(), 1u);
    EXPECT_FLOAT_EQ(r.focalLength, 640.0f);
}

TEST_F(PuzzleScreenInGame, AKeyHeldAtTheOpeningIsPressedOnlyAfterItWasLetGo)
{
    writePuzzle(puzzleWith([](ScriptAssembler&) {}));
    g_held = kRightMask;
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());
    // The second frame matters: a screen that took its opening mask as "nothing held" could report
    // the press here instead of in the first frame.
    ASSERT_TRUE(frame());
    EXPECT_EQ(runs(kPressRuns), 0) << "held since the opening";
    g_held = 0;
    ASSERT_TRUE(frame());
    EXPECT_EQ(runs(kPressRuns), 0);
    // The rise from 0 to the mask is what counts as a press. The frame after it holds the same
    // mask and adds nothing.
    g_held = kRightMask;
    ASSERT_TRUE(frame());
    EXPECT_EQ(runs(kPressRuns), 1);
    ASSERT_TRUE(frame());
    EXPECT_EQ(runs(kPressRuns), 1) << "a press counts once";
}

TEST_F(PuzzleScreenInGame, APuzzleThatFinishesInEntryZeroHandsItsResultsOverInItsFirstFrame)
{
    writePuzzle(puzzleWith([](ScriptAssembler& a) { callNative(a, kFinish, {8, 9}); }));
    // A copy, because the renderer's own picture would change along with the state it is compared
    // with.
    const std::vector<std::uint32_t> world = rendererState().picture.basePixels;
    ASSERT_FALSE(world.empty());
    // Cleared so that a latch found set afterwards can only come from the puzzle's frame.
    viewer.inputEdges.useLatch = false;
    request("\\puzzle\\lock");
    EXPECT_TRUE(frame()) << "the frame is the puzzle's";
    EXPECT_TRUE(requested().done);
    EXPECT_EQ(requested().result, 8);
    EXPECT_EQ(requested().secondResult, 9);
    EXPECT_EQ(runs(kFinishRuns), 1) << "entry 1 ran";
    EXPECT_TRUE(viewer.inputEdges.useLatch) << "the key that solved it does not act in the world";
    EXPECT_EQ(rendererState().picture.basePixels, world) << "the puzzle's picture never reached the renderer";
    EXPECT_TRUE(rendererState().modelVertices.empty());

    // The next frame closes it, and the world's frame runs.
    EXPECT_FALSE(frame());
    EXPECT_FALSE(viewer.puzzleOpen);
    // Closing a finished puzzle does not run entry 1 a second time.
    EXPECT_EQ(runs(kFinishRuns), 1);
}

TEST_F(PuzzleScreenInGame, AVoiceLineAndItsStopInOneFrameStartTheLineAndStopItAtOnce)
{
    const std::vector<float> samples(44100, 0.25f);
    // The index 4 is the number that the script hands to the voice native.
    viewer.voiceSounds[4] = addFloatClip(samples);
    writePuzzle(puzzleWith([](ScriptAssembler& a) {
        callNative(a, kVoice, {4});
        callNative(a, kStopVoice, {});
    }));
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());
    EXPECT_EQ(newMessages(), std::vector<std::string>{"voice 4 (xa)"});
    // A valid handle that is not playing shows the order: the line was started first and then
    // stopped. Done the other way round, the stop would find nothing and the line would play on.
    ASSERT_NE(viewer.voiceHandle, kNoSound);
    EXPECT_FALSE(isSoundPlaying(viewer.voiceHandle));
    // Both requests are used up by the frame; left standing, they would start and stop the line
    // again in the next one.
    EXPECT_EQ(viewer.puzzle.script.voiceRequest, -1);
    EXPECT_FALSE(viewer.puzzle.script.stopVoiceRequest);

    // A line said alone plays on, and the scripts see it playing in the next frame.
    viewer.playVoiceLine(4);
    ASSERT_TRUE(frame());
    EXPECT_TRUE(isSoundPlaying(viewer.voiceHandle));
    EXPECT_TRUE(viewer.puzzle.script.voicePlaying);
}

TEST_F(PuzzleScreenInGame, AStallCountsAsOneHundredMilliseconds)
{
    writePuzzle(puzzleWith([](ScriptAssembler& a) { callNative(a, kTimer, {kTimerEntry, 150}); }));
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());
    // The timer is set to 150 in the opening frame. The 3000 ms count as 100 and leave 50, the
    // next 49 leave 1, and the last millisecond runs the entry.
    ASSERT_TRUE(frame(3000));
    EXPECT_EQ(runs(kTimerRuns), 0) << "100 of its 150 ms have passed";
    ASSERT_TRUE(frame(49));
    EXPECT_EQ(runs(kTimerRuns), 0);
    ASSERT_TRUE(frame(1));
    EXPECT_EQ(runs(kTimerRuns), 1);
}

TEST_F(PuzzleScreenInGame, AWithdrawnRequestClosesTheScreenWithoutItsFinishingEntry)
{
    writePuzzle(puzzleWith([](ScriptAssembler&) {}));
    // A full copy from before the opening, against which the state after closing is compared.
    const RendererState world = rendererState();
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
    EXPECT_NE(rendererState().picture.basePixels, world.picture.basePixels);
    ASSERT_EQ(rendererState().modelTextures.size(), 1u) << "the cube's";
    ASSERT_NE(world.modelTextures.size(), 1u) << "the world's texture list tells itself apart";

    // Clears the flag alone and keeps the name and `done`, as opposed to the tests that replace
    // the whole request.
    viewer.scripts.puzzle.active = false;
    EXPECT_FALSE(frame());
    EXPECT_FALSE(viewer.puzzleOpen);
    EXPECT_EQ(runs(kFinishRuns), 0);
    EXPECT_TRUE(viewer.puzzle.models.empty());
    EXPECT_EQ(viewer.puzzleModelsUploaded, 0u);
    // The world's textures and view are back.
    const RendererState& r = rendererState();
    EXPECT_EQ(r.picture.width, world.picture.width);
    EXPECT_EQ(r.picture.basePixels, world.picture.basePixels);
    EXPECT_EQ(r.backgroundIndices, world.backgroundIndices);
    EXPECT_EQ(r.focalLength, world.focalLength);
    EXPECT_EQ(r.modelTextures.size(), world.modelTextures.size()) << "the world's textures again";
    EXPECT_EQ(viewer.puzzle.name, "\\puzzle\\lock") << "the screen's records stay until the next open";
    // With the request still inactive, a further frame must not open the puzzle again.
    EXPECT_FALSE(frame());
}

TEST_F(PuzzleScreenInGame, EachMissingNativeIsReportedOncePerOpen)
{
    kit::PuzzleWriter w = puzzleWith([](ScriptAssembler& a) {
        callNative(a, kEmptySlot, {});
        callNative(a, kEmptySlot, {});
    });
    // Slot 7 is called twice in entry 0 and again from this entry, so one message for it means
    // that the record spans calls, entries and frames.
    addEntry(w, kPuzzleFrameEntry, [](ScriptAssembler& a) {
        callNative(a, kEmptySlot, {});
        callNative(a, kOtherEmptySlot, {});
    });
    writePuzzle(w);
    request("\\puzzle\\lock");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(frame());
    EXPECT_EQ(errors, "Puzzle screen \\puzzle\\lock: function 7 not done\n"
                      "Puzzle screen \\puzzle\\lock: function 9 not done\n");

    viewer.scripts.puzzle = {};
    EXPECT_FALSE(frame());
    // From here on `errors` holds the second open's messages alone: one for each number again,
    // because opening starts a new record.
    errors.clear();
    request("\\puzzle\\lock");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(frame());
    EXPECT_EQ(occurrences(errors, "function 7 not done"), 1u) << errors;
    EXPECT_EQ(occurrences(errors, "function 9 not done"), 1u) << errors;
}

TEST_F(PuzzleScreenInGame, ThePuzzlesSoundsComeFromTheBankOfTheInventorysHero)
{
    writePuzzle(puzzleWith([](ScriptAssembler& a) {
        callNative(a, kSound, {3});
        // 0x105 is 261, and the sound expected from it is 5: the low byte picks the sound in the
        // bank.
        callNative(a, kSound, {0x105});
    }));
    struct Case {
        std::int32_t hero;
        const char* bank;
    };
    for (const Case c : {Case{1, "int\\invent1."}, Case{0, "int\\invent2."}, Case{-1, "int\\invent2."}}) {
        bankSounds.clear();
        viewer.inventoryScreen.hero = c.hero;
        // Closes the puzzle of the case before, so that each hero gets a new opening and entry 0
        // asks for its sounds again. In the first case nothing is open and the frame is the
        // world's all the same.
        viewer.scripts.puzzle = {};
        EXPECT_FALSE(frame());
        request("\\puzzle\\lock");
        ASSERT_TRUE(frame());
        using Sound = std::pair<std::string, std::int32_t>;
        EXPECT_EQ(bankSounds, (std::vector<Sound>{{c.bank, 3}, {c.bank, 5}})) << c.hero;
        // The queue is emptied once played, otherwise the same sounds would come again in the next
        // frame.
        EXPECT_TRUE(viewer.puzzle.script.soundRequests.empty());
    }
}

TEST_F(PuzzleScreenInGame, ThePressThatSolvesThePuzzleHandsTheResultsOverAndSetsTheUseLatch)
{
    kit::PuzzleWriter w = puzzleWith([](ScriptAssembler& a) {
        callNative(a, kPressHandler, {22, static_cast<std::int32_t>(HeldInput::Use)});
    });
    addEntry(w, 22, [](ScriptAssembler& a) { callNative(a, kFinish, {1, 2}); });
    writePuzzle(w);
    request("\\puzzle\\lock");
    ASSERT_TRUE(frame());
    EXPECT_FALSE(viewer.inputEdges.useLatch);
    // The handler waits for Use alone; the Accept bit held with it must not keep the press from
    // matching.
    g_held = HeldInput::Use | HeldInput::Accept;
    EXPECT_TRUE(frame());
    EXPECT_TRUE(requested().done);
    EXPECT_EQ(requested().result, 1);
    EXPECT_EQ(requested().secondResult, 2);
    // The latch was still off after the opening frame, so it is the solving press that sets it.
    EXPECT_TRUE(viewer.inputEdges.useLatch);
}

} // namespace
} // namespace duskward::worldtest
