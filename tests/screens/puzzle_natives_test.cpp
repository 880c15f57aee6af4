// The puzzle natives, slot by slot, each called by a script of the example puzzle's entry 0 and
// checked through the host and the shared memory where the script keeps what natives answer.
#include "tests/screens/puzzle_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace duskward::puzzletest {
namespace {

// Checks the puzzle natives by running small scripts in a real host. For the table test, a row
// gives a native's slot, a script that calls it and a check on the host afterwards; the test loads
// a fresh host per row, runs the script as entry 0 and hands the host to the check. Scripts can't
// assert, so they store what natives answer as 4-byte integers in shared memory, where the check
// reads them. The other tests build their own puzzles, mostly to follow waiting and started
// entries across contexts and frames. These depend on the order in which a pass visits the
// contexts, so the sequence of updates matters.
struct NativeCase {
    int slot;
    const char* what;
    // Runs as entry 0. The fixture appends End after this code, so a row needn't end its own
    // script.
    Script script;
    // Takes the host non-const because many effects show only after more frames: a check may call
    // update itself or set fields that the screen would set.
    std::function<void(PuzzleScript&)> check;
    // More entries of the puzzle, written before entry 0.
    MoreEntries more = {};
};

// Entry 0 runs when the host starts with the level script's values 11 and 22.
constexpr std::int32_t kValue1 = 11;
// Differs from kValue1 and from 0, so results that were swapped or never set would fail a check.
constexpr std::int32_t kValue2 = 22;

// Fixes the two start values, so a check can expect kValue1 and kValue2 wherever its script leaves
// the results alone. False means the host refused the puzzle, and then nothing was started.
bool startPuzzle(PuzzleScript& host, const Script& script, const MoreEntries& more = {})
{
    return startExample(host, script, more, kValue1, kValue2);
}

// The example puzzle's host after an entry 0 that does nothing.
const PuzzleScript& untouched()
{
    // Built on the first call and kept for the whole run. The host is never deleted, so the
    // returned reference stays valid in whichever test asks for it.
    static const PuzzleScript* host = [] {
        auto* h = new PuzzleScript;
        const bool started = startPuzzle(*h, [](ScriptAssembler&) {});
        // EXPECT and not ASSERT: the lambda returns a pointer, and a failing ASSERT would need a
        // plain return.
        EXPECT_TRUE(started);
        return h;
    }();
    return *host;
}

// Compares whole object lists with the baseline host, so a write to a wrong index or field shows
// up as well as one to the intended object.
void expectObjectsUntouched(const PuzzleScript& host)
{
    const PuzzleScript& before = untouched();
    EXPECT_EQ(host.sprites, before.sprites);
    EXPECT_EQ(host.texts, before.texts);
    EXPECT_EQ(host.quads, before.quads);
    EXPECT_EQ(host.placements, before.placements);
}

// For scripts that have ended and whose natives should leave no trace. It needs a host started
// through startPuzzle, because it expects kValue1 and kValue2 as results. Shared memory is not
// compared, so a script may still keep notes there.
void expectNothingChanged(const PuzzleScript& host)
{
    expectObjectsUntouched(host);
    EXPECT_TRUE(host.soundRequests.empty());
    EXPECT_EQ(host.voiceRequest, -1);
    EXPECT_FALSE(host.stopVoiceRequest);
    EXPECT_FALSE(host.voicePlaying);
    EXPECT_TRUE(host.notDone.empty());
    EXPECT_TRUE(host.keyHandlers.empty());
    EXPECT_EQ(takenRegistrations(host), 0u);
    EXPECT_EQ(host.timers[0].remainingMs, 0);
    EXPECT_EQ(host.result1, kValue1);
    EXPECT_EQ(host.result2, kValue2);
    EXPECT_FALSE(host.finished);
    EXPECT_EQ(activeContexts(host), 0u);
}

// Addresses are byte offsets, so neighbouring integers lie 4 apart: 0, 4, 8 and so on.
std::int32_t at(const PuzzleScript& host, std::size_t address)
{
    return sharedInt(host, address);
}

// A call, unlike a braced list, keeps its commas inside parentheses, so it can stand directly in
// an EXPECT_EQ argument without the macro splitting it.
std::array<float, 3> floats(float x, float y, float z)
{
    return {x, y, z};
}

// Builds the table in two steps: the hand-written rows first, then generated rows for the slots
// that share one behaviour. TableOfSlots fails for a slot that has no row, so a new native needs
// one here.
std::vector<NativeCase> nativeCases()
{
    std::vector<NativeCase> cases = {
        // Entries, keys and timers.
        {0, "registers the id cut to 16 bits for the entry",
         [](ScriptAssembler& a) { callNative(a, 0, {0x1FFFF, kCountingEntry}); },
         [](PuzzleScript& h) {
             // 0x1FFFF keeps its low 16 bits, 0xFFFF, and these are read as a signed number,
             // giving -1.
             EXPECT_EQ(h.registrations[0].id, -1);
             EXPECT_EQ(h.registrations[0].codePosition, h.findEntry(kCountingEntry));
             EXPECT_EQ(takenRegistrations(h), 1u);
         }},
        {0, "a missing entry takes no registration", [](ScriptAssembler& a) { callNative(a, 0, {5, 77}); },
         [](PuzzleScript& h) { EXPECT_EQ(takenRegistrations(h), 0u); }},
        {0, "a 33rd registration is dropped",
         [](ScriptAssembler& a) {
             // The ids run from 0 to 32 and name the same entry. Registrations fill in order, so
             // id 31 lands in the last place and id 32 finds none; sharing an entry doesn't merge
             // them.
             for (std::int32_t k = 0; k < 33; ++k)
                 callNative(a, 0, {k, kCountingEntry});
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(takenRegistrations(h), 32u);
             EXPECT_EQ(h.registrations[31].id, 31);
             EXPECT_FALSE(registered(h, 32));
         }},
        {1, "adds a press handler with its mask cut to 16 bits and registers its entry",
         [](ScriptAssembler& a) { callNative(a, 1, {kCountingEntry, 0x18001}); },
         [](PuzzleScript& h) {
             // A failing ASSERT returns from this lambda only. It guards the indexing below, while
             // the table test goes on with its next row.
             ASSERT_EQ(h.keyHandlers.size(), 1u);
             EXPECT_EQ(h.keyHandlers[0].entry, kCountingEntry);
             // 0x18001 loses its bit 16 and leaves 0x8001, which as a signed 16-bit number is
             // 32769 - 65536 = -32767.
             EXPECT_EQ(h.keyHandlers[0].mask, -32767);
             EXPECT_FALSE(h.keyHandlers[0].onHold);
             EXPECT_TRUE(registered(h, kCountingEntry));
             // The sign-extended mask reaches bit 31.
             h.update(0x80000000u, 0x80000000u, 16);
             EXPECT_EQ(at(h, kCountingEntryRuns), 1);
         }},
        {1, "a 17th handler is dropped, its entry still registered",
         [](ScriptAssembler& a) {
             // The same entry and mask are added 17 times and are not merged: 16 handlers are
             // kept, yet 17 registrations are taken, because the entry is registered even when the
             // handler finds no room.
             for (int k = 0; k < 17; ++k)
                 callNative(a, 1, {kCountingEntry, 1});
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.keyHandlers.size(), 16u);
             EXPECT_EQ(takenRegistrations(h), 17u);
         }},
        {2, "an entry that ends in its first run: the script goes on at once",
         [](ScriptAssembler& a) {
             callNative(a, 2, {kCountingEntry});
             // Copies the run counter right after the call. The copy is 1 only if the called entry
             // ran to its end before the script went on; otherwise it would hold 0.
             a.op(Op::LoadSharedInt, kCountingEntryRuns).op(Op::StoreSharedInt, 0);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 1);
             EXPECT_EQ(activeContexts(h), 0u);
             // A call that has finished must give back the context it reserved, or later calls
             // would run out of contexts.
             for (const PuzzleContextSlot& slot : h.contexts)
                 EXPECT_FALSE(slot.reserved);
         }},
        {2, "a missing entry: the script goes on at once",
         [](ScriptAssembler& a) {
             callNative(a, 2, {77});
             // A mark that is reached only if the call with the missing entry returns instead of
             // waiting.
             storeShared(a, 0, 1);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 1);
             EXPECT_EQ(activeContexts(h), 0u);
         }},
        {3, "starts the entry in a free context", [](ScriptAssembler& a) { callNative(a, 3, {kCountingEntry}); },
         [](PuzzleScript& h) { EXPECT_EQ(at(h, kCountingEntryRuns), 1); }},
        {3, "a missing entry starts nothing", [](ScriptAssembler& a) { callNative(a, 3, {77}); },
         [](PuzzleScript& h) { expectNothingChanged(h); }},
        {51, "sets a timer that registers its entry",
         [](ScriptAssembler& a) { callNative(a, 51, {kCountingEntry, 50}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.timers[0].entry, kCountingEntry);
             EXPECT_EQ(h.timers[0].remainingMs, 50);
             EXPECT_EQ(h.timers[0].registration, 0);
             EXPECT_TRUE(registered(h, kCountingEntry));
             // 49 ms leave 1 ms of the 50, so nothing fires yet. The next update takes that last
             // millisecond, and the entry runs within the same update.
             h.update(0, 0, 49);
             EXPECT_EQ(at(h, kCountingEntryRuns), 0);
             h.update(0, 0, 1);
             EXPECT_EQ(at(h, kCountingEntryRuns), 1);
         }},
        {61, "adds a hold handler", [](ScriptAssembler& a) { callNative(a, 61, {kCountingEntry, 0x20002}); },
         [](PuzzleScript& h) {
             ASSERT_EQ(h.keyHandlers.size(), 1u);
             // 0x20002 cut to 16 bits is 2.
             EXPECT_EQ(h.keyHandlers[0].mask, 2);
             EXPECT_TRUE(h.keyHandlers[0].onHold);
             EXPECT_TRUE(registered(h, kCountingEntry));
             // The first argument of update holds the pressed bits and the second the held bits.
             // Bit 2 is only pressed here, which must not fire a hold handler; the two updates
             // after it hold the bit and fire once each, making 2 runs.
             h.update(2, 0, 16);
             h.update(0, 2, 16);
             h.update(0, 2, 16);
             EXPECT_EQ(at(h, kCountingEntryRuns), 2);
         }},
        {70, "the pressed bits that last fired a press handler",
         [](ScriptAssembler& a) {
             // Entry 12 asks native 70 again when its handler fires. The script's own call comes
             // before any key and must answer 0.
             callNative(a, 1, {12, 1});
             storeResult(a, 70, {}, 0);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 0);
             // The handler's mask is 1, the pressed bits are 5 and the held bits 7. The answer 5
             // shows that native 70 gives the whole pressed set, neither cut to the mask nor taken
             // from the held bits.
             h.update(5, 7, 16);
             EXPECT_EQ(at(h, 0), 5);
         },
         [](kit::PuzzleWriter& w) { addEntry(w, 12, [](ScriptAssembler& a) { storeResult(a, 70, {}, 0); }); }},
        {71, "the held bits that last fired a hold handler",
         [](ScriptAssembler& a) { callNative(a, 61, {12, 1}); },
         [](PuzzleScript& h) {
             // Mask 1 matches held bits 9, and native 71 answers with the full 9 rather than the
             // matching bit alone.
             h.update(0, 9, 16);
             EXPECT_EQ(at(h, 0), 9);
         },
         [](kit::PuzzleWriter& w) { addEntry(w, 12, [](ScriptAssembler& a) { storeResult(a, 71, {}, 0); }); }},

        // Results and requests.
        {4, "ends the puzzle with result 1", [](ScriptAssembler& a) { callNative(a, 4, {9}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.result1, 9);
             EXPECT_EQ(h.result2, kValue2);
             EXPECT_TRUE(h.finished);
         }},
        {65, "ends the puzzle with both results", [](ScriptAssembler& a) { callNative(a, 65, {-3, 4}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.result1, -3);
             EXPECT_EQ(h.result2, 4);
             EXPECT_TRUE(h.finished);
         }},
        {53, "result 1, first the level script's value 1",
         [](ScriptAssembler& a) {
             storeResult(a, 53, {}, 0);
             // Ending the puzzle doesn't stop the running script: the next line still runs and
             // reads the new result 9.
             callNative(a, 4, {9});
             storeResult(a, 53, {}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), kValue1);
             EXPECT_EQ(at(h, 4), 9);
         }},
        {66, "result 2, first the level script's value 2",
         [](ScriptAssembler& a) {
             storeResult(a, 66, {}, 0);
             callNative(a, 65, {1, 8});
             storeResult(a, 66, {}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), kValue2);
             EXPECT_EQ(at(h, 4), 8);
         }},
        {52, "asks for the sound's low byte",
         [](ScriptAssembler& a) {
             // 300 is 256 + 44, so 44 is asked for; -1 has the low byte 255.
             callNative(a, 52, {300});
             callNative(a, 52, {-1});
         },
         [](PuzzleScript& h) { EXPECT_EQ(h.soundRequests, (std::vector<std::int32_t>{44, 255})); }},
        {52, "keeps at most 256 requests until they are taken",
         [](ScriptAssembler& a) {
             for (int k = 0; k < 260; ++k)
                 callNative(a, 52, {k});
         },
         [](PuzzleScript& h) {
             // Requests 0 to 255 fill the list and the last four are dropped. Had the oldest been
             // dropped instead, the list would end with 259 cut to 3.
             ASSERT_EQ(h.soundRequests.size(), 256u);
             EXPECT_EQ(h.soundRequests.back(), 255);
         }},
        {67, "asks for a voice line, which native 68 sees playing in the same frame",
         [](ScriptAssembler& a) {
             // Asked before and after the request, so the check sees the answer change from 0 to 1
             // inside one run of the script.
             storeResult(a, 68, {}, 0);
             callNative(a, 67, {1204});
             storeResult(a, 68, {}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.voiceRequest, 1204);
             EXPECT_TRUE(h.voicePlaying);
             EXPECT_EQ(at(h, 0), 0);
             EXPECT_EQ(at(h, 4), 1);
         }},
        {68, "whether the voice line plays, as the screen says before each frame",
         [](ScriptAssembler& a) { callNative(a, 1, {12, 1}); },
         [](PuzzleScript& h) {
             // Stands in for the screen, which sets this flag before a frame. The key press then
             // makes entry 12 store what native 68 answers.
             h.voicePlaying = true;
             h.update(1, 1, 16);
             EXPECT_EQ(at(h, 0), 1);
             h.voicePlaying = false;
             h.update(1, 1, 16);
             EXPECT_EQ(at(h, 0), 0);
         },
         [](kit::PuzzleWriter& w) { addEntry(w, 12, [](ScriptAssembler& a) { storeResult(a, 68, {}, 0); }); }},
        {69, "asks for the voice line to stop", [](ScriptAssembler& a) { callNative(a, 69, {}); },
         [](PuzzleScript& h) {
             EXPECT_TRUE(h.stopVoiceRequest);
             // Stopping is a request of its own: the voice line request keeps -1, the value it has
             // when nothing was asked for.
             EXPECT_EQ(h.voiceRequest, -1);
         }},

        // Texts.
        {13, "a text's handle",
         [](ScriptAssembler& a) {
             storeResult(a, 13, {1}, 0);
             storeResult(a, 13, {-1}, 4);
             storeResult(a, 13, {2}, 8);
         },
         [](PuzzleScript& h) {
             // The object kind sits above the low 24 bits and the index within them, so text 1 is
             // 0x2000000 + 1. With two texts, the indices -1 and 2 both lie outside the range and
             // give 0, which is no handle.
             EXPECT_EQ(at(h, 0), 0x2000001);
             EXPECT_EQ(at(h, 4), 0);
             EXPECT_EQ(at(h, 8), 0);
         }},
        {14, "a text's colour from three bytes",
         [](ScriptAssembler& a) { callNative(a, 14, {arg(textHandle(1)), 0x1FF, 0x102, -1}); },
         [](PuzzleScript& h) {
             // Each argument gives its low byte: 0x1FF gives FF, 0x102 gives 02 and -1 gives FF.
             EXPECT_EQ(h.texts[1].colour, 0xFF02FFu);
             EXPECT_EQ(h.texts[0], untouched().texts[0]);
         }},
        {14, "a sprite's handle names no text",
         [](ScriptAssembler& a) { callNative(a, 14, {arg(spriteHandle(0)), 1, 2, 3}); },
         [](PuzzleScript& h) { expectObjectsUntouched(h); }},
        {16, "a text's position", [](ScriptAssembler& a) { callNative(a, 16, {arg(textHandle(0)), -3, 700}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.texts[0].x, -3);
             EXPECT_EQ(h.texts[0].y, 700);
         }},
        {16, "an index past the texts", [](ScriptAssembler& a) { callNative(a, 16, {arg(textHandle(2)), 1, 1}); },
         [](PuzzleScript& h) { expectObjectsUntouched(h); }},
        {17, "a text's text", [](ScriptAssembler& a) { callNative(a, 17, {arg(textHandle(0)), 9}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.texts[0].text, 9); }},
        {18, "a text shown or hidden",
         [](ScriptAssembler& a) {
             callNative(a, 18, {arg(textHandle(1)), 0});
             // Text 0 is hidden first, so that its being visible at the end can only come from the
             // 5, which counts as shown.
             callNative(a, 18, {arg(textHandle(0)), 0});
             callNative(a, 18, {arg(textHandle(0)), 5});
         },
         [](PuzzleScript& h) {
             EXPECT_TRUE(h.texts[0].visible);
             EXPECT_FALSE(h.texts[1].visible);
         }},
        {19, "a text's x; 0 for a bad handle",
         [](ScriptAssembler& a) {
             storeResult(a, 19, {arg(textHandle(1))}, 0);
             // A quad's handle with an index that is valid for texts too: the kind must be checked
             // as well as the index. The 0 read back, instead of kUnwritten, shows that the native
             // does write an answer for a bad handle.
             storeResult(a, 19, {arg(quadHandle(1))}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), -5);
             EXPECT_EQ(at(h, 4), 0);
         }},
        {20, "a text's y; 0 for a bad handle",
         [](ScriptAssembler& a) {
             storeResult(a, 20, {arg(textHandle(1))}, 0);
             storeResult(a, 20, {0}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 6);
             EXPECT_EQ(at(h, 4), 0);
         }},

        // Sprites.
        {21, "a sprite's handle; 0 for index -1 and for the sprite count",
         [](ScriptAssembler& a) {
             storeResult(a, 21, {0}, 0);
             storeResult(a, 21, {1}, 4);
             storeResult(a, 21, {-1}, 8);
             storeResult(a, 21, {2}, 12);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 0x1000000);
             EXPECT_EQ(at(h, 4), 0x1000001);
             EXPECT_EQ(at(h, 8), 0);
             EXPECT_EQ(at(h, 12), 0);
         }},
        {22, "a sprite's colour", [](ScriptAssembler& a) { callNative(a, 22, {arg(spriteHandle(0)), 1, 2, 3}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.sprites[0].colour, 0x030201u); }},
        {24, "a sprite's position", [](ScriptAssembler& a) { callNative(a, 24, {arg(spriteHandle(1)), 64, -8}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.sprites[1].x, 64);
             EXPECT_EQ(h.sprites[1].y, -8);
         }},
        {24, "a handle of another kind with a sprite's index",
         [](ScriptAssembler& a) { callNative(a, 24, {arg(placementHandle(0)), 64, -8}); },
         [](PuzzleScript& h) { expectObjectsUntouched(h); }},
        {26, "a sprite's bitmap", [](ScriptAssembler& a) { callNative(a, 26, {arg(spriteHandle(1)), 12}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.sprites[1].bitmap, 12); }},
        {27, "a sprite shown or hidden", [](ScriptAssembler& a) { callNative(a, 27, {arg(spriteHandle(1)), 0}); },
         [](PuzzleScript& h) {
             EXPECT_TRUE(h.sprites[0].visible);
             EXPECT_FALSE(h.sprites[1].visible);
         }},
        {28, "a sprite's x; 0 for handle 0",
         [](ScriptAssembler& a) {
             storeResult(a, 28, {arg(spriteHandle(1))}, 0);
             storeResult(a, 28, {0}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), -7);
             EXPECT_EQ(at(h, 4), 0);
         }},
        {29, "a sprite's y; 0 for an index past the sprites",
         [](ScriptAssembler& a) {
             storeResult(a, 29, {arg(spriteHandle(1))}, 0);
             // The right kind, but index 2 equals the number of sprites and so is the first one
             // out of range.
             storeResult(a, 29, {arg(spriteHandle(2))}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 99);
             EXPECT_EQ(at(h, 4), 0);
         }},

        // Quads.
        {44, "a quad's handle",
         [](ScriptAssembler& a) {
             storeResult(a, 44, {1}, 0);
             storeResult(a, 44, {2}, 4);
             // The low 24 bits of INT32_MIN are all 0, so an index cut to them would pass for quad
             // 0. The answer must be 0 instead.
             storeResult(a, 44, {INT32_MIN}, 8);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 0x3000001);
             EXPECT_EQ(at(h, 4), 0);
             EXPECT_EQ(at(h, 8), 0);
         }},
        {45, "vertex -1 with colour 0 clears all four",
         [](ScriptAssembler& a) { callNative(a, 45, {arg(quadHandle(0)), -1, 0, 0, 0}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.quads[0].colours, (std::array<std::uint32_t, 4>{0, 0, 0, 0})); }},
        {45, "vertex 2 alone", [](ScriptAssembler& a) { callNative(a, 45, {arg(quadHandle(0)), 2, 9, 8, 7}); },
         [](PuzzleScript& h) {
             // Only vertex 2 changes from 1, 2, 3, 4. The arguments 9, 8, 7 fill the colour from
             // its lowest byte upwards, giving 0x070809.
             EXPECT_EQ(h.quads[0].colours, (std::array<std::uint32_t, 4>{1, 2, 0x070809, 4}));
         }},
        {45, "vertex 4 changes nothing",
         [](ScriptAssembler& a) { callNative(a, 45, {arg(quadHandle(0)), 4, 9, 8, 7}); },
         [](PuzzleScript& h) { expectObjectsUntouched(h); }},
        {47, "vertex -1 moves the quad by its vertex 0",
         [](ScriptAssembler& a) { callNative(a, 47, {arg(quadHandle(0)), -1, 100, 200}); },
         [](PuzzleScript& h) {
             // Vertex 0 lands on the given point and the others keep their distance from it. The x
             // values 10, 30, 30, 10 have offsets 0, 20, 20, 0 from vertex 0, which gives 100,
             // 120, 120, 100.
             EXPECT_EQ(h.quads[0].x, (std::array<std::int32_t, 4>{100, 120, 120, 100}));
             EXPECT_EQ(h.quads[0].y, (std::array<std::int32_t, 4>{200, 200, 230, 230}));
         }},
        {47, "vertex -1 keeps 16-bit offsets",
         [](ScriptAssembler& a) {
             // Puts vertex 1 further from vertex 0 than 16 signed bits can hold. The move then
             // uses 70000 - 65536 = 4464 and -70000 + 65536 = -4464 as its offsets.
             callNative(a, 47, {arg(quadHandle(1)), 1, 70000, -70000});
             callNative(a, 47, {arg(quadHandle(1)), -1, 10, 10});
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.quads[1].x, (std::array<std::int32_t, 4>{10, 10 + 4464, 15, 10}));
             EXPECT_EQ(h.quads[1].y, (std::array<std::int32_t, 4>{10, 10 - 4464, 15, 15}));
         }},
        {47, "vertex -1 wraps in 32 bits",
         [](ScriptAssembler& a) { callNative(a, 47, {arg(quadHandle(1)), -1, INT32_MAX, INT32_MIN}); },
         [](PuzzleScript& h) {
             // Offset 5 added to INT32_MAX passes the end of the range and comes out as INT32_MIN
             // + 4. The y values start from INT32_MIN and only go up, so they don't wrap.
             EXPECT_EQ(h.quads[1].x, (std::array<std::int32_t, 4>{INT32_MAX, INT32_MIN + 4, INT32_MIN + 4, INT32_MAX}));
             EXPECT_EQ(h.quads[1].y, (std::array<std::int32_t, 4>{INT32_MIN, INT32_MIN, INT32_MIN + 5, INT32_MIN + 5}));
         }},
        {47, "vertex 3 alone; vertex 4 nothing",
         [](ScriptAssembler& a) {
             callNative(a, 47, {arg(quadHandle(0)), 3, -1, -2});
             // Index 4 is one past the last vertex, and the call must leave all four points as the
             // first call left them.
             callNative(a, 47, {arg(quadHandle(0)), 4, 50, 50});
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.quads[0].x, (std::array<std::int32_t, 4>{10, 30, 30, -1}));
             EXPECT_EQ(h.quads[0].y, (std::array<std::int32_t, 4>{10, 10, 40, -2}));
         }},
        {48, "a quad shown or hidden", [](ScriptAssembler& a) { callNative(a, 48, {arg(quadHandle(0)), 0}); },
         [](PuzzleScript& h) {
             EXPECT_FALSE(h.quads[0].visible);
             EXPECT_TRUE(h.quads[1].visible);
         }},
        {49, "a vertex's x; 0 for vertex 4 and -1",
         [](ScriptAssembler& a) {
             storeResult(a, 49, {arg(quadHandle(0)), 1}, 0);
             storeResult(a, 49, {arg(quadHandle(0)), 4}, 4);
             // Vertex -1 means the whole quad to the natives that write, but it names no single
             // point to read, so the answer is 0.
             storeResult(a, 49, {arg(quadHandle(0)), -1}, 8);
             storeResult(a, 49, {arg(quadHandle(2)), 0}, 12);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 30);
             EXPECT_EQ(at(h, 4), 0);
             EXPECT_EQ(at(h, 8), 0);
             EXPECT_EQ(at(h, 12), 0);
         }},
        {50, "a vertex's y",
         [](ScriptAssembler& a) {
             storeResult(a, 50, {arg(quadHandle(0)), 2}, 0);
             storeResult(a, 50, {arg(textHandle(0)), 2}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 40);
             EXPECT_EQ(at(h, 4), 0);
         }},

        // Model placements.
        {54, "a model placement's handle",
         [](ScriptAssembler& a) {
             storeResult(a, 54, {1}, 0);
             storeResult(a, 54, {2}, 4);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 0x4000001);
             EXPECT_EQ(at(h, 4), 0);
         }},
        {55, "the position on each axis of the bits",
         [](ScriptAssembler& a) { callNative(a, 55, {arg(placementHandle(0)), 5, 77}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.placements[0].position, floats(77, 2, 77)); }},
        {55, "a 32-bit float: 16777217 reads back 16777216",
         [](ScriptAssembler& a) {
             // Axis bits 1, 2 and 4 stand for x, y and z, so this sets y. 16777217 is 2^24 + 1,
             // which a 32-bit float can't hold, and it rounds to 16777216.
             callNative(a, 55, {arg(placementHandle(0)), 2, 16777217});
             storeResult(a, 56, {arg(placementHandle(0)), 2}, 0);
         },
         [](PuzzleScript& h) { EXPECT_EQ(at(h, 0), 16777216); }},
        {56, "the later axis bit decides; no bit gives 0",
         [](ScriptAssembler& a) {
             // Placement 1 stands at 4, 5, 6. Bits 3 name x and y, and y decides with 5; bits 7
             // add z, which decides with 6. Bit 8 is no axis and gives 0, as does the placement
             // index past the end.
             storeResult(a, 56, {arg(placementHandle(1)), 3}, 0);
             storeResult(a, 56, {arg(placementHandle(1)), 7}, 4);
             storeResult(a, 56, {arg(placementHandle(1)), 1}, 8);
             storeResult(a, 56, {arg(placementHandle(1)), 8}, 12);
             storeResult(a, 56, {arg(placementHandle(2)), 1}, 16);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 5);
             EXPECT_EQ(at(h, 4), 6);
             EXPECT_EQ(at(h, 8), 4);
             EXPECT_EQ(at(h, 12), 0);
             EXPECT_EQ(at(h, 16), 0);
         }},
        {56, "saturates at the ends of the 32-bit range",
         [](ScriptAssembler& a) {
             // As a float, INT32_MAX becomes 2147483648, one more than the 32-bit range holds, so
             // reading it back must stop at INT32_MAX instead of converting out of range.
             callNative(a, 55, {arg(placementHandle(0)), 1, INT32_MAX});
             callNative(a, 55, {arg(placementHandle(0)), 2, INT32_MIN});
             storeResult(a, 56, {arg(placementHandle(0)), 1}, 0);
             storeResult(a, 56, {arg(placementHandle(0)), 2}, 4);
             // INT32_MIN is exact as a float. Adding it a second time makes -2^32, below the
             // range, so the answer stays at INT32_MIN.
             callNative(a, 59, {arg(placementHandle(0)), 2, INT32_MIN});
             storeResult(a, 56, {arg(placementHandle(0)), 2}, 8);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), INT32_MAX);
             EXPECT_EQ(at(h, 4), INT32_MIN);
             EXPECT_EQ(at(h, 8), INT32_MIN);
         }},
        {57, "the angles on each axis of the bits",
         [](ScriptAssembler& a) { callNative(a, 57, {arg(placementHandle(1)), 6, -90}); },
         [](PuzzleScript& h) {
             // Bits 6 are y and z: the angles 40, 50, 60 keep their x.
             EXPECT_EQ(h.placements[1].angles, floats(40, -90, -90));
             EXPECT_EQ(h.placements[1].position, untouched().placements[1].position);
         }},
        {58, "an angle",
         [](ScriptAssembler& a) {
             storeResult(a, 58, {arg(placementHandle(0)), 4}, 0);
             // No axis bit at all gives 0, as it does for a position.
             storeResult(a, 58, {arg(placementHandle(0)), 0}, 4);
             callNative(a, 57, {arg(placementHandle(0)), 1, INT32_MAX});
             storeResult(a, 58, {arg(placementHandle(0)), 1}, 8);
         },
         [](PuzzleScript& h) {
             EXPECT_EQ(at(h, 0), 30);
             EXPECT_EQ(at(h, 4), 0);
             EXPECT_EQ(at(h, 8), INT32_MAX);
         }},
        {59, "moves the position on each axis of the bits",
         [](ScriptAssembler& a) { callNative(a, 59, {arg(placementHandle(0)), 7, -10}); },
         [](PuzzleScript& h) { EXPECT_EQ(h.placements[0].position, floats(-9, -8, -7)); }},
        {60, "turns the angles on each axis of the bits",
         [](ScriptAssembler& a) { callNative(a, 60, {arg(placementHandle(0)), 2, 15}); },
         [](PuzzleScript& h) {
             EXPECT_EQ(h.placements[0].angles, floats(10, 35, 30));
             EXPECT_EQ(h.placements[1], untouched().placements[1]);
         }},
        {60, "a bad handle turns nothing",
         [](ScriptAssembler& a) { callNative(a, 60, {arg(placementHandle(2)), 7, 15}); },
         [](PuzzleScript& h) { expectObjectsUntouched(h); }},
    };

    // Natives the game's scripts know that have no effect.
    for (const int slot : {15, 23, 25, 46, 62, 63, 64})
        cases.push_back({slot, "does nothing",
                         [slot](ScriptAssembler& a) {
                             // The slot is captured by value, because the script runs long after
                             // this loop has ended. Handles of real objects are passed, so that a
                             // native that did act on them would have something to change.
                             callNative(a, static_cast<std::uint16_t>(slot), {arg(spriteHandle(0)), 1, 2, 3, 4});
                             callNative(a, static_cast<std::uint16_t>(slot), {arg(quadHandle(0)), -1, 2, 3, 4});
                         },
                         [](PuzzleScript& h) { expectNothingChanged(h); }});
    // Empty slots: the fallback notes them and the script goes on.
    for (int slot = 5; slot <= 43; ++slot) {
        // Slots 13 to 29 all have rows above, which leaves 5 to 12 and 30 to 43 as the empty ones.
        // EmptySlotsAreThoseTheGameLeftEmpty holds the same ranges, so the two must change
        // together.
        if (slot > 12 && slot < 30)
            continue;
        cases.push_back({slot, "is empty",
                         [slot](ScriptAssembler& a) {
                             callNative(a, static_cast<std::uint16_t>(slot), {1, 2});
                             storeShared(a, 0, 1);
                         },
                         [slot](PuzzleScript& h) {
                             // The slot is noted exactly once, and the mark at 0 shows that the
                             // script went on past the call.
                             EXPECT_EQ(h.notDone, (std::vector<std::int32_t>{slot}));
                             EXPECT_EQ(at(h, 0), 1);
                         }});
    }
    return cases;
}

TEST(PuzzleNatives, TableOfSlots)
{
    std::set<int> covered;
    for (const NativeCase& c : nativeCases()) {
        SCOPED_TRACE("native " + std::to_string(c.slot) + ": " + c.what);
        covered.insert(c.slot);
        PuzzleScript host;
        // A refused puzzle ends the whole table test here, since a check on an unstarted host
        // would mean nothing. The trace names the row that failed.
        ASSERT_TRUE(startPuzzle(host, c.script, c.more));
        c.check(host);
        // Looked at after the check, so errors from frames that the check itself ran are caught
        // too.
        for (const PuzzleContextSlot& slot : host.contexts)
            EXPECT_EQ(slot.context->errorText(), "");
    }
    // A slot below the count without a row fails here, so the table can't fall behind when a
    // native is added.
    for (int slot = 0; slot < static_cast<int>(kPuzzleNativeSlotCount); ++slot)
        EXPECT_TRUE(covered.count(slot) == 1) << "no case for native " << slot;
}

TEST(PuzzleNatives, EmptySlotsAreThoseTheGameLeftEmpty)
{
    // Reads the table itself and runs no script: an empty slot must be null, and a slot with a
    // native, even one without effect, must not be.
    const auto table = puzzleNativeTable();
    for (std::size_t slot = 0; slot < table.size(); ++slot) {
        const bool empty = (slot >= 5 && slot <= 12) || (slot >= 30 && slot <= 43);
        EXPECT_EQ(table[slot] == nullptr, empty) << "native " << slot;
    }
}

TEST(PuzzleNatives, EachMissingNativeIsReportedOncePerLoad)
{
    kit::PuzzleWriter w = examplePuzzle();
    addEntry(w, 0, [](ScriptAssembler& a) {
        callNative(a, 7, {});
        // 300 and 72 lie past the table's slots. The script goes on after them, but unlike the
        // empty slots 7 and 40 they are not put on the list.
        callNative(a, 300, {});
        callNative(a, 72, {});
        callNative(a, 40, {});
        callNative(a, 7, {});
    });
    // Calls native 40 from another entry as well; it still counts as reported, since the record
    // belongs to the load and not to the script.
    addEntry(w, 2, [](ScriptAssembler& a) { callNative(a, 40, {}); });
    // Kept so that the second load gets the very same bytes, and a new report can come only from
    // loading again.
    const std::vector<std::uint8_t> payload = w.payload();
    PuzzleScript host;
    ASSERT_TRUE(host.load(payload));
    host.start(0, 0);
    host.update(0, 0, 16);
    EXPECT_EQ(host.notDone, (std::vector<std::int32_t>{7, 40}));
    // The screen empties the list after each frame; reported natives stay quiet.
    host.notDone.clear();
    host.update(0, 0, 16);
    EXPECT_TRUE(host.notDone.empty());
    // A new load reports them again.
    ASSERT_TRUE(host.load(payload));
    host.start(0, 0);
    // No update has run since this load, so entry 0 made both reports during start.
    EXPECT_EQ(host.notDone, (std::vector<std::int32_t>{7, 40}));
}

TEST(PuzzleNatives, CallAndWaitNeverStartsItsEntryTwice)
{
    // Entry 0 calls entry 30 and waits; entry 30 counts its starts, then calls the stuck entry,
    // whose copies take the four other contexts and wait for ever.
    PuzzleScript host;
    ASSERT_TRUE(startExample(
        host,
        [](ScriptAssembler& a) {
            callNative(a, 2, {30});
            storeShared(a, 4, 1);
        },
        [](kit::PuzzleWriter& w) {
            addEntry(w, 30, [](ScriptAssembler& a) {
                countIn(a, 0);
                callNative(a, 2, {kStuckEntry});
            });
        }));
    // Entry 0 has context 0, entry 30 has context 1 and the stuck copies have contexts 2 to 5. No
    // context is left, so a repeated start of entry 30 would have to disturb one of these.
    ASSERT_EQ(activeContexts(host), 6u);
    for (int frame = 0; frame < 5; ++frame)
        host.update(0, 0, 16);
    // After five more frames of waiting entry 30 has still started only once, and entry 0 has not
    // got past its call.
    EXPECT_EQ(sharedInt(host, 0), 1);
    EXPECT_EQ(sharedInt(host, 4), 0);
    EXPECT_GT(host.contexts[0].context->waitCount(), 0);
    // The reservation ties context 1 to entry 30 for as long as entry 0 waits on it.
    ASSERT_TRUE(host.contexts[1].reserved);
    EXPECT_EQ(host.contexts[1].reservedEntry, 30);

    // Stop the stuck copies from outside: entry 30 sees its wait end in the next frame, and
    // entry 0 (earlier in the list) sees entry 30 idle in the frame after.
    for (std::size_t i = 2; i < 6; ++i)
        host.contexts[i].context->start({}, 0);
    host.update(0, 0, 16);
    EXPECT_FALSE(host.contexts[1].context->active());
    // Context 0 had its turn in this pass before context 1 ended, so entry 0 still saw entry 30
    // running.
    EXPECT_EQ(sharedInt(host, 4), 0);
    host.update(0, 0, 16);
    EXPECT_EQ(sharedInt(host, 4), 1);
    EXPECT_EQ(sharedInt(host, 0), 1);
    // The reservation lasts until the waiting entry has seen the end, not merely until entry 30
    // stops.
    EXPECT_FALSE(host.contexts[1].reserved);
    EXPECT_EQ(activeContexts(host), 0u);
}

TEST(PuzzleNatives, StartEntryRunsALaterContextInThisPassAndAnEarlierOneInTheNext)
{
    // Entry 0 (context 0) starts entry 31 (context 1, later: it runs in the same pass); entry
    // 31 starts the counting entry, which lands in context 0 (earlier: the next pass).
    PuzzleScript host;
    ASSERT_TRUE(
        startExample(host, [](ScriptAssembler& a) { callNative(a, 3, {31}); }, [](kit::PuzzleWriter& w) {
            addEntry(w, 31, [](ScriptAssembler& a) {
                // Native 3 doesn't wait, so entry 0 has already ended and context 0 is the first
                // free one.
                callNative(a, 3, {kCountingEntry});
                storeShared(a, 0, 1);
            });
        }));
    EXPECT_EQ(sharedInt(host, 0), 1);
    // The counting entry is started but has not run: the pass had already gone by context 0 when
    // it was placed there.
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 0);
    EXPECT_TRUE(host.contexts[0].context->active());
    host.update(0, 0, 16);
    EXPECT_EQ(sharedInt(host, kCountingEntryRuns), 1);
}

TEST(PuzzleNatives, CallAndWaitRunsOnlySoManyEntriesAtOnceInAPass)
{
    // Entry 0 calls entry 32 in a loop; entry 32 counts its starts and spins until the
    // machine's budget stops it. Past the limit, the started entry is not run at once: entry 0
    // waits for it, and it runs when the pass reaches it.
    PuzzleScript host;
    ASSERT_TRUE(startExample(
        host,
        [](ScriptAssembler& a) {
            // Entry 0 never leaves this loop, so only the limit on immediate runs ends its turn in
            // a pass.
            a.label("loop");
            callNative(a, 2, {32});
            a.opTo(Op::Jump, "loop");
        },
        [](kit::PuzzleWriter& w) {
            addEntry(w, 32, [](ScriptAssembler& a) {
                // Counted before the spin, so a run is recorded even though the budget stops it
                // and it never reaches End.
                countIn(a, 0);
                a.label("spin").opTo(Op::Jump, "spin");
            });
        }));
    // The limit's runs, and the last start, which runs in context 1 when the pass reaches it.
    EXPECT_EQ(sharedInt(host, 0), static_cast<std::int32_t>(kPuzzleImmediateRunLimit) + 1);
    EXPECT_TRUE(host.contexts[0].context->active());
    // Context 1 keeps the error of its stopped run. The table test demands empty error texts, so
    // this case needs a test of its own.
    EXPECT_EQ(host.contexts[1].context->errorText(), "too many instructions in one frame");
    host.update(0, 0, 16);
    // The limit counts per pass: in the next frame entry 0 finds its wait over, makes the limit's
    // runs again and leaves one more for context 1, adding limit + 1 to the first frame's limit +
    // 1.
    EXPECT_EQ(sharedInt(host, 0), 2 * static_cast<std::int32_t>(kPuzzleImmediateRunLimit) + 2);
}

} // namespace
} // namespace duskward::puzzletest
