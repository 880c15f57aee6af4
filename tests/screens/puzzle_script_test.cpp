/*
 * Builds puzzle blocks in memory with kit::PuzzleWriter, loads them into a PuzzleScript and
 * compares the host's public state with expected values. The load tests patch or extend a written
 * payload and look at which tables survive; the later tests run entries through start, update,
 * finish or runContexts. Entries report back through shared memory, often as run counters read by
 * sharedInt, so a test can tell code that ran from code that was merely started. The usual order
 * is load, then start, which runs entry 0 so that it can register handlers and timers, then update
 * once per frame.
 */
#include "tests/screens/puzzle_fixture.h"

#include "data/model.h"
#include "data/screen_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace duskward::puzzletest {
namespace {

// Stores the low byte first. at() throws when a patch position lies past the end, so a wrong
// offset stops the test instead of writing outside the vector.
void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes.at(at) = static_cast<std::uint8_t>(value);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Low half first: 0x12345678 becomes the bytes 78 56 34 12.
void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    putU16(bytes, at, static_cast<std::uint16_t>(value));
    putU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The state that a refused load and clear() must both leave behind. Registrations and timers keep
// their slots, so those two are judged by what the slots hold and not by a size.
void expectEmpty(const PuzzleScript& host)
{
    EXPECT_TRUE(host.sprites.empty());
    EXPECT_TRUE(host.texts.empty());
    EXPECT_TRUE(host.quads.empty());
    EXPECT_TRUE(host.placements.empty());
    EXPECT_TRUE(host.lights.empty());
    EXPECT_TRUE(host.cameras.empty());
    EXPECT_TRUE(host.soundRequests.empty());
    // The idle voice request is -1, while the other numbers checked here go back to 0.
    EXPECT_EQ(host.voiceRequest, -1);
    EXPECT_FALSE(host.stopVoiceRequest);
    EXPECT_FALSE(host.voicePlaying);
    EXPECT_TRUE(host.notDone.empty());
    EXPECT_TRUE(host.block.empty());
    EXPECT_TRUE(host.sharedMemory.empty());
    EXPECT_TRUE(host.contexts.empty());
    EXPECT_EQ(takenRegistrations(host), 0u);
    EXPECT_TRUE(host.keyHandlers.empty());
    for (const PuzzleTimer& timer : host.timers)
        EXPECT_EQ(timer.remainingMs, 0);
    EXPECT_EQ(host.lastPressed, 0u);
    EXPECT_EQ(host.lastHeld, 0u);
    EXPECT_EQ(host.result1, 0);
    EXPECT_EQ(host.result2, 0);
    EXPECT_FALSE(host.finished);
    // findEntry answers 0 for an id it cannot find, so 0 cannot serve as the position of a real
    // entry.
    EXPECT_EQ(host.findEntry(0), 0u);
}

// The example puzzle with an entry 0 that ends at once, as its last entry row.
kit::PuzzleWriter puzzleWithStart()
{
    kit::PuzzleWriter w = examplePuzzle();
    addEntry(w, 0, [](ScriptAssembler&) {});
    return w;
}

// Each case damages a fresh copy of one valid payload in one place. The rule under test: a bad
// object table is dropped alone and the load goes on, while a bad entry table or a bad entry 0
// refuses the whole block.
TEST(PuzzleLoad, TableOfBlocks)
{
    kit::PuzzleLayout layout;
    const std::vector<std::uint8_t> payload = puzzleWithStart().payload(&layout);
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    // Entry 0 was added last, so its code position is the last one and its row is the fourth, at
    // layout.entries + 3 * 8.
    const std::uint32_t start = layout.entryPositions.back();
    using Change = std::function<void(std::vector<std::uint8_t>&)>;
    // The defaults are what the unpatched payload gives, so a row states just the sizes that its
    // change alters.
    struct Case {
        const char* name;
        Change change;
        bool loads;
        std::size_t sprites = 2;
        std::size_t quads = 2;
        std::size_t sharedSize = 1024;
    };
    // Counts are read as signed 16-bit numbers, so 0xFFFF is -1 and empties the table. A sprite
    // record takes 28 bytes: two of them at size - 56 end exactly at the block's end and load, and
    // at size - 55 they pass it by one byte and are dropped. An entry row is a 32-bit position
    // followed by a 32-bit id. An entry's code begins with a 32-bit tag, then the variable size at
    // offset 4 and the start word at offset 6; a position of size - 11 leaves too few bytes for
    // that header.
    const Case cases[] = {
        {"as written", [](auto&) {}, true},
        {"95 bytes", [](auto& p) { p.resize(95); }, false},
        {"96 bytes: the entry table lies past them", [](auto& p) { p.resize(96); }, false},
        {"all object counts 0", [](auto& p) {
             // Clears the six object counts together; the entry count stays, because without entry
             // 0 the block would be refused.
             for (const std::size_t at : {kit::kPuzzleSpriteCountAt, kit::kPuzzleTextCountAt,
                                          kit::kPuzzlePlacementCountAt, kit::kPuzzleQuadCountAt,
                                          kit::kPuzzleLightCountAt, kit::kPuzzleCameraCountAt})
                 putU16(p, at, 0);
         }, true, 0, 0},
        {"shared memory 64 bytes", [](auto& p) { putU16(p, kit::kPuzzleSharedMemorySizeAt, 64); }, true, 2, 2, 64},
        {"shared memory 65535 bytes", [](auto& p) { putU16(p, kit::kPuzzleSharedMemorySizeAt, 0xFFFF); }, true, 2, 2,
         0xFFFF},
        {"the sprite table ends at the end of the block",
         [&](auto& p) { putU32(p, kit::kPuzzleSpriteTableAt, size - 2 * 28); }, true},
        {"the sprite table ends one byte past the block",
         [&](auto& p) { putU32(p, kit::kPuzzleSpriteTableAt, size - 2 * 28 + 1); }, true, 0},
        {"sprite count -1", [](auto& p) { putU16(p, kit::kPuzzleSpriteCountAt, 0xFFFF); }, true, 0},
        {"sprite count -32768", [](auto& p) { putU16(p, kit::kPuzzleSpriteCountAt, 0x8000); }, true, 0},
        {"sprite table offset 0", [](auto& p) { putU32(p, kit::kPuzzleSpriteTableAt, 0); }, true, 0},
        // 0xFFFFFFF0 + 2 x 28 wraps to 40 in 32 bits, inside the block.
        {"sprite table offset near 2^32", [](auto& p) { putU32(p, kit::kPuzzleSpriteTableAt, 0xFFFFFFF0u); }, true, 0},
        {"quad count past the block", [](auto& p) { putU16(p, kit::kPuzzleQuadCountAt, 32767); }, true, 2, 0},
        {"entry table offset 0", [](auto& p) { putU32(p, kit::kPuzzleEntryTableAt, 0); }, false},
        {"entry count 0", [](auto& p) { putU16(p, kit::kPuzzleEntryCountAt, 0); }, false},
        {"entry count -1", [](auto& p) { putU16(p, kit::kPuzzleEntryCountAt, 0xFFFF); }, false},
        {"entry count 3 leaves out entry 0's row", [](auto& p) { putU16(p, kit::kPuzzleEntryCountAt, 3); }, false},
        // The rows after the written ones are read from the code up to the block's end.
        {"entry count 32767", [](auto& p) { putU16(p, kit::kPuzzleEntryCountAt, 32767); }, true},
        {"entry table offset near 2^32", [](auto& p) { putU32(p, kit::kPuzzleEntryTableAt, 0xFFFFFFF8u); }, false},
        {"entry 0 at position 0", [&](auto& p) { putU32(p, layout.entries + 3 * 8, 0); }, false},
        {"entry 0 past the block", [&](auto& p) { putU32(p, layout.entries + 3 * 8, 0xFFFFFFF0u); }, false},
        {"entry 0's header cut by the end", [&](auto& p) { putU32(p, layout.entries + 3 * 8, size - 11); }, false},
        {"entry 0's tag 3", [&](auto& p) { putU32(p, start, 3); }, false},
        {"entry 0's start word 0", [&](auto& p) { putU16(p, start + 6, 0); }, false},
        {"entry 0 with 4096 bytes of variables", [&](auto& p) { putU16(p, start + 4, 4096); }, true},
        {"entry 0 with 4097 bytes of variables", [&](auto& p) { putU16(p, start + 4, 4097); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case, so that one patch cannot carry over into the next.
        std::vector<std::uint8_t> bytes = payload;
        c.change(bytes);
        PuzzleScript host;
        ASSERT_EQ(host.load(bytes), c.loads);
        if (!c.loads) {
            // A refusal may come after some tables were already parsed, so the host is checked to
            // hold nothing of the rejected block.
            expectEmpty(host);
            continue;
        }
        // The host keeps the patched bytes as they came, including counts and offsets it refused
        // to use.
        EXPECT_EQ(host.block, bytes);
        EXPECT_EQ(host.sprites.size(), c.sprites);
        EXPECT_EQ(host.quads.size(), c.quads);
        EXPECT_EQ(host.sharedMemory.size(), c.sharedSize);
        EXPECT_EQ(host.contexts.size(), kPuzzleContextCount);
        EXPECT_EQ(host.findEntry(0), start);
    }
}

// With no objects written and no shared memory size given, the host falls back to 1024 zeroed
// bytes and still sets up its six contexts, idle and unreserved.
TEST(PuzzleLoad, ZeroCountsAndSharedSizeGiveEmptyTablesAndTheDefaultMemory)
{
    kit::PuzzleWriter w;
    addEntry(w, 0, [](ScriptAssembler&) {});
    PuzzleScript host;
    ASSERT_TRUE(host.load(w.payload()));
    EXPECT_TRUE(host.sprites.empty());
    EXPECT_TRUE(host.texts.empty());
    EXPECT_TRUE(host.quads.empty());
    EXPECT_TRUE(host.placements.empty());
    EXPECT_TRUE(host.lights.empty());
    EXPECT_TRUE(host.cameras.empty());
    EXPECT_EQ(host.sharedMemory, std::vector<std::uint8_t>(1024, 0));
    ASSERT_EQ(host.contexts.size(), 6u);
    for (const PuzzleContextSlot& slot : host.contexts) {
        EXPECT_EQ(slot.context->stackSize(), kPuzzleScriptStackSize);
        EXPECT_FALSE(slot.context->active());
        EXPECT_FALSE(slot.reserved);
    }
}

// Distinct values make a swapped or shifted field show up as a wrong number. Negative ones check
// that the sign is kept.
TEST(PuzzleLoad, EachFieldOfEachRecordIsReadAtItsOffset)
{
    // Every field distinct, every byte the host skips 0xAA, colours with high bytes set.
    kit::PuzzleWriter w;
    // Marks the bytes that no field of the writer covers, so a read at a wrong offset brings in
    // 0xAA instead of a harmless zero.
    w.unreadFill(0xAA);
    w.sprite({101, -102, 0xAB000103, 104, -105, 0x80000106});
    w.text({201, 202, -203, 0xCD0000CC, 205, -206});
    w.quad({{301, 302, 303, 304}, {311, -312, 313, 314}, {0xFF000321, 0xFF000322, 0x00000323, 0x01000324}, 330, 331});
    w.placement({{401, -402, 403}, {404, 405, -406}, 407});
    w.light({{501, 502, -503}, 0xEE000504, 505, 506});
    w.camera({{601, 602, 603}, {-604, 605, 606}, 0xFFFFFFF7u});
    addEntry(w, 0, [](ScriptAssembler&) {});
    const std::vector<std::uint8_t> payload = w.payload();
    PuzzleScript host;
    ASSERT_TRUE(host.load(payload));

    // The host orders the fields differently from the file: -105 moves up to third place and 104
    // goes behind the last word. The colour loses its high byte, 0xAB000103 giving 0x000103, while
    // 0x80000106 is kept whole as the signed number -2147483386.
    EXPECT_EQ(host.sprites, (std::vector<PuzzleSprite>{{101, -102, -105, 0x000103, -2147483386, 104, true}}));
    EXPECT_EQ(host.texts, (std::vector<PuzzleText>{{201, 202, -203, 0x0000CC, 205, -206, true}}));
    // Of the quad's last two words, 330 is absent from the result and 331 is kept. Each of the
    // four corner colours loses its high byte.
    EXPECT_EQ(host.quads, (std::vector<PuzzleQuad>{{{301, 302, 303, 304},
                                                    {311, -312, 313, 314},
                                                    {0x000321, 0x000322, 0x000323, 0x000324},
                                                    331,
                                                    true}}));
    EXPECT_EQ(host.placements, (std::vector<PuzzleModelPlacement>{{{401, -402, 403}, {404, 405, -406}, 407}}));
    // The light's two words at 20 and 24 are not read.
    EXPECT_EQ(host.lights, (std::vector<PuzzleLight>{{{501, 502, -503}, 0x000504, 0, 0}}));
    // The camera's last word keeps its high byte, unlike the colours above.
    EXPECT_EQ(host.cameras, (std::vector<PuzzleCamera>{{{601, 602, 603}, {-604, 605, 606}, 0xFFFFFFF7u}}));
    // The 0xAA header bytes are not read either: 0xAAAA would be a shared memory size.
    EXPECT_EQ(payload[4], 0xAA);
    // 1024 is the default, which shows that the filler was not taken for a size.
    EXPECT_EQ(host.sharedMemory.size(), 1024u);
}

// Both rows carry id 5 but their code stores different numbers, 1 and 2, at the same shared
// offset, so the value found there tells which row was started.
TEST(PuzzleLoad, TheFirstRowOfAnIdWins)
{
    kit::PuzzleWriter w;
    addEntry(w, 0, [](ScriptAssembler&) {});
    addEntry(w, 5, [](ScriptAssembler& a) { storeShared(a, 0, 1); });
    addEntry(w, 5, [](ScriptAssembler& a) { storeShared(a, 0, 2); });
    kit::PuzzleLayout layout;
    PuzzleScript host;
    ASSERT_TRUE(host.load(w.payload(&layout)));
    // Index 0 is entry 0, so index 1 is the earlier of the two rows with id 5.
    EXPECT_EQ(host.findEntry(5), layout.entryPositions[1]);
    // The result is the index of the context taken. start was not called, so context 0 is still
    // idle.
    ASSERT_EQ(host.startEntry(5, false), 0);
    // startEntry just prepares a context; the code runs in this pass.
    host.runContexts(0.0f);
    EXPECT_EQ(sharedInt(host, 0), 1);
}

// The count promises three rows but the block holds two and a half. The search has to stop at the
// last whole row instead of reading past the end or refusing the block.
TEST(PuzzleLoad, EntryRowsAreSearchedOnlyWhileWhollyInsideTheBlock)
{
    // The payload gains a new entry table at its end: entry 0's row, entry 10's row, and the
    // first four bytes of a third row; the count says 3.
    kit::PuzzleLayout layout;
    std::vector<std::uint8_t> payload = puzzleWithStart().payload(&layout);
    const std::uint32_t table = static_cast<std::uint32_t>(payload.size());
    // Two rows of 8 bytes and 4 bytes of a third make 20.
    payload.resize(payload.size() + 20);
    putU32(payload, table, layout.entryPositions[3]);
    putU32(payload, table + 4, 0);
    putU32(payload, table + 8, layout.entryPositions[0]);
    putU32(payload, table + 12, kCountingEntry);
    // The cut row has its position but no id, as the block ends here.
    putU32(payload, table + 16, layout.entryPositions[1]);
    putU32(payload, kit::kPuzzleEntryTableAt, table);
    putU16(payload, kit::kPuzzleEntryCountAt, 3);
    PuzzleScript host;
    ASSERT_TRUE(host.load(payload));
    EXPECT_EQ(host.findEntry(0), layout.entryPositions[3]);
    EXPECT_EQ(host.findEntry(kCountingEntry), layout.entryPositions[0]);
    EXPECT_EQ(host.findEntry(kOtherCountingEntry), 0u);
    // The word that is present in the cut row is a position and must not be matched as an id.
    EXPECT_EQ(host.findEntry(static_cast<std::int32_t>(layout.entryPositions[1])), 0u);
}

// The first puzzle fills the host with a handler, a timer, requests and busy contexts. The second
// has just an empty entry 0, so anything found after its load would be left over from the first.
TEST(PuzzleLoad, ALoadReplacesTheWholeHost)
{
    PuzzleScript host;
    kit::PuzzleWriter w = examplePuzzle();
    addEntry(w, 0, [](ScriptAssembler& a) {
        callNative(a, 1, {kCountingEntry, 1});
        callNative(a, 51, {kOtherCountingEntry, 100});
        callNative(a, 52, {9});
        callNative(a, 5, {});
        callNative(a, 3, {kStuckEntry});
    });
    ASSERT_TRUE(host.load(w.payload()));
    host.start(1, 2);
    // These two checks make sure there was something to lose; without them the test could pass on
    // a host that had stayed empty.
    ASSERT_FALSE(host.keyHandlers.empty());
    ASSERT_EQ(activeContexts(host), 6u);

    kit::PuzzleWriter plain;
    addEntry(plain, 0, [](ScriptAssembler&) {});
    ASSERT_TRUE(host.load(plain.payload()));
    EXPECT_TRUE(host.sprites.empty());
    EXPECT_TRUE(host.keyHandlers.empty());
    EXPECT_EQ(takenRegistrations(host), 0u);
    EXPECT_EQ(host.timers[0].remainingMs, 0);
    EXPECT_TRUE(host.soundRequests.empty());
    EXPECT_TRUE(host.notDone.empty());
    EXPECT_EQ(activeContexts(host), 0u);
    for (const PuzzleContextSlot& slot : host.contexts)
        EXPECT_FALSE(slot.reserved);

    // Clearing after a successful load must reach the same state as a refused load, down to the
    // default memory and the contexts being gone.
    host.clear();
    expectEmpty(host);
}

// One file serves two readers: the screen reader takes the puzzle block, texts and bitmaps, and
// the model reader takes the models from the same bytes.
TEST(PuzzleLoad, AScreenFileCarriesTheBlockItsModelsAndItsBitmaps)
{
    kit::PuzzleWriter w = puzzleWithStart();
    w.screen().text("Turn the dials").bitmap({"DIAL", 2, 1, 2, 1, {kit::pixel1555(31, 0, 0, true), 0}});
    kit::ModelObjectSpec model;
    model.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, 1}};
    model.points = {kit::PointSpec{{7.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f, 0.0f}};
    const std::vector<std::uint8_t> file = w.file({model});

    ScreenFile screen;
    ASSERT_TRUE(readScreenBytes(file, screen));
    // The block comes out of the file exactly as the writer makes it on its own, so the other
    // tests can load payloads without wrapping them in a file.
    EXPECT_EQ(screen.payload, w.payload());
    EXPECT_EQ(screen.texts, (std::vector<std::string>{"Turn the dials"}));
    ASSERT_EQ(screen.bitmaps.size(), 1u);
    EXPECT_EQ(screen.bitmaps[0].name, "DIAL");
    std::vector<Model> models;
    ASSERT_TRUE(readModelBytes(file, models));
    ASSERT_EQ(models.size(), 1u);
    ASSERT_EQ(models[0].points.size(), 1u);
    EXPECT_EQ(models[0].points[0].position[0], 7.0f);

    PuzzleScript host;
    ASSERT_TRUE(host.load(screen.payload));
    EXPECT_EQ(host.sprites.size(), 2u);
    EXPECT_EQ(host.placements.size(), 2u);
}

// Natives 53 and 66 return the two values given to start. Entry 0 copies them to shared offsets 0
// and 4, which proves they were set before it ran.
TEST(PuzzleScript, StartHandsTheLevelScriptsValuesBack)
{
    kit::PuzzleWriter w;
    addEntry(w, 0, [](ScriptAssembler& a) {
        storeResult(a, 53, {}, 0);
        storeResult(a, 66, {}, 4);
    });
    PuzzleScript host;
    ASSERT_TRUE(host.load(w.payload()));
    // Set by hand, as if left from an earlier run, to show that start resets it.
    host.finished = true;
    host.start(5, 7);
    EXPECT_EQ(host.result1, 5);
    EXPECT_EQ(host.result2, 7);
    EXPECT_FALSE(host.finished);
    // Entry 0 has run, and saw the values.
    EXPECT_EQ(sharedInt(host, 0), 5);
    EXPECT_EQ(sharedInt(host, 4), 7);
}

// Native 65 sets both results and the finished flag, but does not run entry 1; the counter stays 0
// until finish is called.
TEST(PuzzleScript, FinishRunsEntryOneAtOnce)
{
    kit::PuzzleWriter w;
    addEntry(w, 0, [](ScriptAssembler& a) { callNative(a, 65, {3, 4}); });
    addEntry(w, 1, [](ScriptAssembler& a) { countIn(a, 0); });
    PuzzleScript host;
    ASSERT_TRUE(host.load(w.payload()));
    host.start(1, 2);
    EXPECT_TRUE(host.finished);
    EXPECT_EQ(sharedInt(host, 0), 0);
    host.finish();
    EXPECT_EQ(sharedInt(host, 0), 1);
    // The native's 3 and 4 have replaced the 1 and 2 passed to start, and finish leaves them
    // alone.
    EXPECT_EQ(host.result1, 3);
    EXPECT_EQ(host.result2, 4);
    EXPECT_TRUE(host.finished);
}

// No block was loaded, so there are no contexts and no entries. The calls must return their
// failure values, -1 for no context and 32 for no registration, without touching a missing slot.
TEST(PuzzleScript, AnEmptyHostDoesNothing)
{
    PuzzleScript host;
    host.start(5, 7);
    host.update(1, 1, 16);
    host.finish();
    EXPECT_EQ(host.result1, 5);
    EXPECT_EQ(host.startEntry(0, true), -1);
    EXPECT_EQ(host.registerEntry(0), 32);
    host.setTimer(0, 10);
    host.addKeyHandler(0, 1, false);
    // The handler is stored even though its entry does not exist, so a stored handler is no proof
    // of a registration.
    EXPECT_EQ(host.keyHandlers.size(), 1u);
    EXPECT_TRUE(host.contexts.empty());
}

// The first argument is the id to register under and the second the entry whose code is looked up.
// 0x18000 cut to 16 bits is 0x8000, which is -32768 as a signed number, and 0x1000A becomes 10.
TEST(PuzzleRegistrations, IdsAreCutTo16BitsAndMissingEntriesTakeNothing)
{
    PuzzleScript host;
    ASSERT_TRUE(host.load(puzzleWithStart().payload()));
    EXPECT_EQ(host.registerEntry(0x18000, kCountingEntry), 0);
    EXPECT_EQ(host.registrations[0].id, -32768);
    EXPECT_EQ(host.registrations[0].codePosition, host.findEntry(kCountingEntry));
    EXPECT_EQ(host.registerEntry(0x1000A, kCountingEntry), 1);
    EXPECT_EQ(host.registrations[1].id, 10);
    // A registration of a missing entry would stay free: nothing is taken and no index given.
    EXPECT_EQ(host.registerEntry(77), 32);
    EXPECT_EQ(takenRegistrations(host), 2u);
    // Indices 0 and 1 are taken, so thirty more calls fill the table. The same id may take many
    // slots; duplicates are not merged.
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(host.registerEntry(kOtherCountingEntry), i);
    // The result 32 is one past the last index and covers a full table as well as a missing entry.
    EXPECT_EQ(host.registerEntry(kOtherCountingEntry), 32);
    EXPECT_EQ(takenRegistrations(host), 32u);
}

TEST(PuzzleRegistrations, OnlyARegisteredIdStartsItsEntryWhichRunsInTheNextPass)
{
    PuzzleScript host;
    ASSERT_TRUE(host.load(puzzleWithStart().payload()));
    // The block has this entry, but without a registration the call is ignored.
    host.runRegisteredEntry(kCountingEntry);
    EXPECT_EQ(activeContexts(host), 0u);
    // Registered under its 16-bit id, entry 10 starts.
    host.registerEntry(0x1000A, kCountingEntry);
    host.runRegisteredEntry(kCountingEntry);
    EXPECT_EQ(activeContexts(host), 1u);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 0);
    host.runContexts(0.0f);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
    // Reserved slots are passed over even when idle.
    for (std::size_t i = 0; i < 6; ++i)
        host.contexts[i].reserved = true;
    // The contexts are idle here, so the reservation alone is what keeps the entry from starting.
    host.runRegisteredEntry(kCountingEntry);
    EXPECT_EQ(activeContexts(host), 0u);
    EXPECT_EQ(host.startEntry(kCountingEntry, false), -1);
    host.contexts[4].reserved = false;
    // Slot 4 is the one left unreserved. Passing true reserves it again and records which entry
    // holds it.
    EXPECT_EQ(host.startEntry(kCountingEntry, true), 4);
    EXPECT_TRUE(host.contexts[4].reserved);
    EXPECT_EQ(host.contexts[4].reservedEntry, kCountingEntry);
}

// A handler fires when the pressed bits and its mask share a bit. Press 1 meets masks 1 and 3;
// press 2 meets mask 3 alone, since 2 & 1 is 0.
TEST(PuzzleUpdate, OnePressStartsEveryHandlerItMatches)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler& a) {
        callNative(a, 1, {kCountingEntry, 1});
        callNative(a, 1, {kOtherCountingEntry, 3});
    }));
    host.update(1, 1, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 1);
    EXPECT_EQ(host.lastPressed, 1u);
    // Held without a new press: nothing.
    host.update(0, 1, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 1);
    host.update(2, 3, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 2);
    EXPECT_EQ(host.lastPressed, 2u);
    // Bits were held in these frames, yet lastHeld stays 0: no hold handler was registered.
    EXPECT_EQ(host.lastHeld, 0u);
}

// Native 61 looks at the held bits and not at the pressed ones, so a press without a hold adds no
// run.
TEST(PuzzleUpdate, AHoldHandlerFiresEveryFrameTheKeyIsHeld)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler& a) { callNative(a, 61, {kCountingEntry, 4}); }));
    for (int frame = 0; frame < 3; ++frame)
        host.update(frame == 0 ? 4 : 0, 4, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 3);
    EXPECT_EQ(host.lastHeld, 4u);
    host.update(4, 0, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 3);
    host.update(0, 5, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 4);
    // The whole held word is kept, 5, and not just the bit 4 that matched the mask.
    EXPECT_EQ(host.lastHeld, 5u);
    EXPECT_EQ(host.lastPressed, 0u);
}

// The stuck entry keeps the contexts occupied. A press that finds none free is dropped and not
// queued for a later frame.
TEST(PuzzleUpdate, WithEveryContextBusyAPressStartsNothingAndIsNotRemembered)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler& a) {
        callNative(a, 1, {kCountingEntry, 1});
        callNative(a, 3, {kStuckEntry});
    }));
    ASSERT_EQ(activeContexts(host), 6u);
    host.update(1, 1, 16);
    host.update(0, 1, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 0);

    // Stopped from outside, the contexts become free; the press is gone. Context 1, the
    // stuck entry's first, is the one not reserved.
    for (PuzzleContextSlot& slot : host.contexts)
        slot.context->start({}, 0);
    // Two frames without a press give a queued start time to show itself; the counter must stay at
    // 0.
    host.update(0, 0, 16);
    host.update(0, 0, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 0);
    host.update(1, 1, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
}

// The press, the timer's 16 ms running out and the frame's own entry 2 all come due in one update,
// and each must have run by the time it returns.
TEST(PuzzleUpdate, EntriesStartedInAFrameRunInThatFrame)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(
        host,
        [](ScriptAssembler& a) {
            callNative(a, 1, {kCountingEntry, 1});
            callNative(a, 51, {kOtherCountingEntry, 16});
        },
        [](kit::PuzzleWriter& w) { addEntry(w, 2, [](ScriptAssembler& a) { countIn(a, 0); }); }));
    // start runs entry 0 but not entry 2, which belongs to update.
    EXPECT_EQ(sharedInt(host, 0), 0);
    host.update(1, 1, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 1);
    EXPECT_EQ(sharedInt(host, 0), 1);
    EXPECT_EQ(activeContexts(host), 0u);
}

TEST(PuzzleUpdate, EntryTwoWaitsForAFreeContext)
{
    // Entry 2 waits for the stuck entry, which takes every other context: the next frame's
    // entry 2 finds none free and is not started.
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler&) {}, [](kit::PuzzleWriter& w) {
        addEntry(w, 2, [](ScriptAssembler& a) {
            countIn(a, 0);
            callNative(a, 2, {kStuckEntry});
        });
    }));
    host.update(0, 0, 16);
    EXPECT_EQ(activeContexts(host), 6u);
    EXPECT_EQ(sharedInt(host, 0), 1);
    host.update(0, 0, 16);
    // A count still at 1 shows that the second frame's copy did not run even its first
    // instruction.
    EXPECT_EQ(sharedInt(host, 0), 1);
}

// Eight timer slots exist. Setting a ninth timer fires the one closest to its end early, the
// lowest slot winning a tie, and reuses that slot.
TEST(PuzzleTimers, ANinthTimerFiresTheOneWithTheLeastTimeLeft)
{
    const std::int32_t times[] = {500, 300, 700, 300, 900, 800, 600, 400};
    PuzzleScript host;
    ASSERT_TRUE(startExample(
        host,
        [&](ScriptAssembler& a) {
            for (std::int32_t k = 0; k < 8; ++k)
                callNative(a, 51, {40 + k, times[k]});
            callNative(a, 51, {48, 1000});
        },
        [](kit::PuzzleWriter& w) {
            // Entry 40 + k counts at shared offset 4 * k, so offset 4 belongs to entry 41, 12 to
            // entry 43 and 28 to entry 47.
            for (std::int32_t k = 0; k < 9; ++k)
                addEntry(w, 40 + k, [&](ScriptAssembler& a) { countIn(a, static_cast<std::uint16_t>(4 * k)); });
        }));
    // Timer 1 (entry 41, the first of the two with 300 ms) fired at once and gave its slot.
    EXPECT_EQ(sharedInt(host, 4), 1);
    EXPECT_EQ(sharedInt(host, 12), 0);
    EXPECT_EQ(host.timers[1].entry, 48);
    EXPECT_EQ(host.timers[1].remainingMs, 1000);
    EXPECT_FALSE(registered(host, 41));
    EXPECT_TRUE(registered(host, 43));
    EXPECT_TRUE(registered(host, 48));
    // A timer stores the index of its registration, so the reused slot must point at the new id
    // and not at the one freed with entry 41.
    EXPECT_EQ(host.registrations[static_cast<std::size_t>(host.timers[1].registration)].id, 48);

    host.update(0, 0, 300);
    EXPECT_EQ(sharedInt(host, 12), 1); // entry 43
    EXPECT_EQ(sharedInt(host, 0), 0);  // entry 40 has 200 ms left
    EXPECT_EQ(host.timers[0].remainingMs, 200);
    host.update(0, 0, 200);
    EXPECT_EQ(sharedInt(host, 0), 1);
    EXPECT_EQ(sharedInt(host, 28), 1); // entry 47
    // Five timers are left, those of entries 42, 44, 45, 46 and 48. They come due together and fit
    // into the six contexts.
    host.update(0, 0, 10000);
    for (std::int32_t k = 0; k < 9; ++k)
        EXPECT_EQ(sharedInt(host, static_cast<std::size_t>(4 * k)), 1) << "entry " << 40 + k;
    EXPECT_EQ(takenRegistrations(host), 0u);
}

// Slots without a running timer hold 0 ms, so a time of 0 or less cannot count down to a firing.
TEST(PuzzleTimers, ATimerOfZeroOrLessNeverFires)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler& a) {
        callNative(a, 51, {kCountingEntry, 0});
        callNative(a, 51, {kOtherCountingEntry, -5});
    }));
    for (int frame = 0; frame < 10; ++frame)
        host.update(0, 0, 100);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 0);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 0);
}

TEST(PuzzleTimers, ATimersRegistrationIsFreedAndAHandlersIsNot)
{
    PuzzleScript host;
    ASSERT_TRUE(startExample(host, [](ScriptAssembler& a) {
        callNative(a, 1, {kCountingEntry, 1});
        callNative(a, 51, {kOtherCountingEntry, 10});
    }));
    EXPECT_TRUE(registered(host, kCountingEntry));
    EXPECT_TRUE(registered(host, kOtherCountingEntry));
    // 9 ms and then 1 ms add up to exactly the 10 set: a timer fires on reaching 0, not after
    // passing it.
    host.update(0, 0, 9);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 0);
    host.update(0, 0, 1);
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 1);
    EXPECT_FALSE(registered(host, kOtherCountingEntry));
    for (int press = 0; press < 3; ++press)
        host.update(1, 1, 100);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 3);
    EXPECT_TRUE(registered(host, kCountingEntry));
    // The three presses also passed 300 ms, which did not fire the spent timer again.
    EXPECT_EQ(sharedInt(host, kOtherCountingEntryRuns), 1);
}

// Subtracting INT32_MIN from the time left would overflow, so a negative frame time must change
// nothing. INT32_MAX then takes the timer from 0x7FFFFFFF to exactly 0, and it fires.
TEST(PuzzleTimers, ANegativeFrameTimeCountsAsNone)
{
    PuzzleScript host;
    ASSERT_TRUE(
        startExample(host, [](ScriptAssembler& a) { callNative(a, 51, {kCountingEntry, 0x7FFFFFFF}); }));
    host.update(0, 0, INT32_MIN);
    EXPECT_EQ(host.timers[0].remainingMs, 0x7FFFFFFF);
    host.update(0, 0, INT32_MAX);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
}

} // namespace
} // namespace duskward::puzzletest
