#pragma once
// Helpers of the puzzle host's tests and benchmark: a puzzle of two objects of each kind written
// with kit::PuzzleWriter, and script fragments that call natives and keep what they learn in
// the puzzle's shared memory, where the tests read it.
#include "kit/puzzle_writer.h"
#include "kit/script_assembler.h"
#include "screens/puzzle_script.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace duskward::puzzletest {

using Op = ScriptOpcode;
using kit::callNative;
using kit::ScriptAssembler;

// Entries of the example puzzle that count their runs in shared memory.
inline constexpr std::int32_t kCountingEntry = 10;     // counts at kCountingEntryRuns
inline constexpr std::int32_t kOtherCountingEntry = 11; // counts at kOtherCountingEntryRuns
inline constexpr std::uint16_t kCountingEntryRuns = 400;
inline constexpr std::uint16_t kOtherCountingEntryRuns = 404;
// An entry that calls native 2 on itself: its copies fill every free context and then wait for
// the first of them for ever.
inline constexpr std::int32_t kStuckEntry = 19;

// What a result slot holds before a native writes it.
inline constexpr std::int32_t kUnwritten = -99;

// Calls the native and pops its result into the shared integer at `at`; kUnwritten stays there
// when the native writes nothing.
inline void storeResult(ScriptAssembler& a, std::uint16_t slot, const std::vector<std::int32_t>& arguments,
                        std::uint16_t at)
{
    a.pushInt(kUnwritten);
    callNative(a, slot, arguments);
    a.op(Op::StoreSharedInt, at);
}

inline void storeShared(ScriptAssembler& a, std::uint16_t at, std::int32_t value)
{
    a.pushInt(value).op(Op::StoreSharedInt, at);
}

// Adds 1 to the shared integer at `at`.
inline void countIn(ScriptAssembler& a, std::uint16_t at)
{
    a.op(Op::LoadSharedInt, at).pushInt(1).op(Op::Add).op(Op::StoreSharedInt, at);
}

inline std::int32_t sharedInt(const PuzzleScript& host, std::size_t at)
{
    const auto& m = host.sharedMemory;
    return static_cast<std::int32_t>(std::uint32_t{m.at(at)} | std::uint32_t{m.at(at + 1)} << 8 |
                                     std::uint32_t{m.at(at + 2)} << 16 | std::uint32_t{m.at(at + 3)} << 24);
}

constexpr PuzzleHandle spriteHandle(std::uint32_t index)
{
    return makePuzzleHandle(PuzzleObjectKind::Sprite, index);
}
constexpr PuzzleHandle textHandle(std::uint32_t index)
{
    return makePuzzleHandle(PuzzleObjectKind::Text, index);
}
constexpr PuzzleHandle quadHandle(std::uint32_t index)
{
    return makePuzzleHandle(PuzzleObjectKind::Quad, index);
}
constexpr PuzzleHandle placementHandle(std::uint32_t index)
{
    return makePuzzleHandle(PuzzleObjectKind::ModelPlacement, index);
}

// As a script argument.
constexpr std::int32_t arg(PuzzleHandle handle)
{
    return static_cast<std::int32_t>(handle);
}

// Two sprites, texts, quads and model placements, a light and a camera, and the counting and
// stuck entries; entry 0 is the test's to add.
inline kit::PuzzleWriter examplePuzzle()
{
    kit::PuzzleWriter w;
    w.sprite({10, 20, 0x0A0B0C, 1, 3, 5}).sprite({-7, 99, 0x112233, 2, 4, 6});
    w.text({1, 30, 40, 0x445566, 2, 1}).text({2, -5, 6, 0x778899, 3, 0});
    w.quad({{10, 30, 30, 10}, {10, 10, 40, 40}, {1, 2, 3, 4}, 0, 7});
    w.quad({{0, 5, 5, 0}, {0, 0, 5, 5}, {5, 6, 7, 8}, 0, 8});
    w.placement({{1, 2, 3}, {10, 20, 30}, 0}).placement({{4, 5, 6}, {40, 50, 60}, 1});
    w.light({{7, 8, 9}, 0xFFFFFF, 0, 0});
    w.camera({{0, 0, -100}, {0, 0, 0}, 240});
    w.entry(kCountingEntry, [](ScriptAssembler& a) { countIn(a, kCountingEntryRuns); a.op(Op::End); });
    w.entry(kOtherCountingEntry, [](ScriptAssembler& a) { countIn(a, kOtherCountingEntryRuns); a.op(Op::End); });
    w.entry(kStuckEntry, [](ScriptAssembler& a) { callNative(a, 2, {kStuckEntry}); a.op(Op::End); });
    return w;
}

// Adds entry `id` with the code of `build`, then End.
template <class Build>
kit::PuzzleWriter& addEntry(kit::PuzzleWriter& w, std::int32_t id, Build build)
{
    return w.entry(static_cast<std::uint32_t>(id), [&](ScriptAssembler& a) {
        build(a);
        a.op(Op::End);
    });
}

using Script = std::function<void(ScriptAssembler&)>;
using MoreEntries = std::function<void(kit::PuzzleWriter&)>;

// Loads the example puzzle with `start` as entry 0 and the entries that `more` adds before it,
// and starts it with the level script's two values; false when the host refused the puzzle.
[[nodiscard]] inline bool startExample(PuzzleScript& host, const Script& start, const MoreEntries& more = {},
                                       std::int32_t value1 = 0, std::int32_t value2 = 0)
{
    kit::PuzzleWriter w = examplePuzzle();
    if (more)
        more(w);
    addEntry(w, 0, start);
    if (!host.load(w.payload()))
        return false;
    host.start(value1, value2);
    return true;
}

// How many contexts of the host run.
inline std::size_t activeContexts(const PuzzleScript& host)
{
    std::size_t count = 0;
    for (const PuzzleContextSlot& slot : host.contexts)
        count += slot.context->active() ? 1 : 0;
    return count;
}

// Whether a registration holding that id is taken.
inline bool registered(const PuzzleScript& host, std::int32_t id)
{
    for (const PuzzleRegistration& r : host.registrations)
        if (r.codePosition != 0 && r.id == id)
            return true;
    return false;
}

inline std::size_t takenRegistrations(const PuzzleScript& host)
{
    std::size_t count = 0;
    for (const PuzzleRegistration& r : host.registrations)
        count += r.codePosition != 0 ? 1 : 0;
    return count;
}

// The typical puzzle frame of the benchmarks: entry 2 moves kTypicalSpriteCount sprites through
// natives 28 and 24, counting them in the shared integer at 0, with two key handlers (bit 1
// pressed, bit 2 held) and four timers that set themselves again when they fire.
inline constexpr std::int32_t kTypicalSpriteCount = 50;

inline kit::PuzzleWriter typicalPuzzle()
{
    kit::PuzzleWriter w;
    for (std::int32_t i = 0; i < kTypicalSpriteCount; ++i)
        w.sprite({i * 10, i * 5, 0xFFFFFF, 1, 0, static_cast<std::uint32_t>(i)});
    w.entry(2, [](ScriptAssembler& a) {
        // for i = 0 .. 49: x = native 28 (sprite i) + 1, wrapped at 640; native 24 (sprite i, x, y)
        storeShared(a, 0, 0);
        a.label("loop");
        a.pushInt(kTypicalSpriteCount).op(Op::LoadSharedInt, 0).op(Op::Less).opTo(Op::JumpIfFalse, "done");
        a.pushInt(kUnwritten).op(Op::LoadSharedInt, 0).pushInt(arg(spriteHandle(0))).op(Op::Add);
        a.callNative(28).op(Op::Drop, 4).op(Op::StoreSharedInt, 4);
        a.pushInt(640).op(Op::LoadSharedInt, 4).pushInt(1).op(Op::Add).op(Op::Modulo).op(Op::StoreSharedInt, 4);
        a.pushInt(100).op(Op::LoadSharedInt, 4);
        a.op(Op::LoadSharedInt, 0).pushInt(arg(spriteHandle(0))).op(Op::Add);
        a.callNative(24).op(Op::Drop, 12);
        countIn(a, 0);
        a.opTo(Op::Jump, "loop");
        a.label("done").op(Op::End);
    });
    // Handlers and timers set the colours of the first sprites; a timer's entry sets it again.
    for (std::int32_t k = 0; k < 6; ++k)
        addEntry(w, 20 + k, [k](ScriptAssembler& a) {
            callNative(a, 22, {arg(spriteHandle(static_cast<std::uint32_t>(k))), k * 40, 255 - k * 40, 128});
            if (k >= 2)
                callNative(a, 51, {20 + k, 30 + 10 * k});
        });
    addEntry(w, 0, [](ScriptAssembler& a) {
        callNative(a, 1, {20, 1});
        callNative(a, 61, {21, 2});
        for (std::int32_t k = 2; k < 6; ++k)
            callNative(a, 51, {20 + k, 30 + 10 * k});
    });
    return w;
}

} // namespace duskward::puzzletest
