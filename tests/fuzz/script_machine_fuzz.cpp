// The script machine on hostile script data, as a level or puzzle host runs it: a context started
// on a block and run for a few frames, each frame bounded by a number of instructions (or, when
// the input asks, by the machine's own budget of one run), against natives that read and write
// the frame where the script points them, yield, wait, stop, fall back for empty slots, and start
// a second context on the same block.
//
// Input: a control byte, then the script data. The control byte's bits 0-3 are the block's
// position in the data, bit 4 chooses the puzzle host's stack over the level host's, bits 5 and 6
// the number of start arguments (0, 1, 4 or 16), bit 7 whole runs under the machine's budget.
#include "script/script_machine.h"

#include "fuzz_check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

using namespace duskward;

namespace {

constexpr std::size_t kSharedMemorySize = 1048;
constexpr int kFrames = 4;
// The instructions a frame may run when it is not a whole run.
constexpr int kInstructionsPerFrame = 4096;
constexpr std::array<std::int32_t, kMaxScriptArguments> kArguments{
    7, -1, 0, 2147483647, -2147483647 - 1, 128, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr std::array<std::size_t, 4> kArgumentCounts{0, 1, 4, kMaxScriptArguments};

struct Host {
    ScriptContext* spare = nullptr;
    std::span<const std::uint8_t> data;
    std::uint64_t position = 0;
    std::uint64_t fallbacks = 0;

    static Host& of(void* user) { return *static_cast<Host*>(user); }

    // Reads and writes the frame at offsets the script chose (the first two arguments).
    static NativeResult probe(ScriptContext& c, void*)
    {
        const std::int32_t offset = c.frameInt(0);
        const std::int32_t value = c.frameInt(offset) ^ static_cast<std::int32_t>(c.frameText(offset).size());
        c.setFrameInt(c.frameInt(4), value);
        c.setFrameInt(8, c.argument(c.frameInt(12)));
        return NativeResult::Continue;
    }
    static NativeResult yield(ScriptContext&, void*) { return NativeResult::Yield; }
    static NativeResult retryTwice(ScriptContext& c, void*)
    {
        return c.waitCount() < 2 ? NativeResult::Retry : NativeResult::Continue;
    }
    static NativeResult stop(ScriptContext&, void*) { return NativeResult::Stop; }
    static NativeResult startSpare(ScriptContext& c, void* user)
    {
        Host& host = of(user);
        if (host.spare == &c || !host.spare->start(host.data, host.position))
            return NativeResult::Continue;
        const NativeTable table = host.table();
        for (int i = 0; i < 64 && host.spare->step(table); ++i) {
        }
        return NativeResult::Continue;
    }
    // Whatever the script's top argument says.
    static NativeResult chosen(ScriptContext& c, void*)
    {
        return static_cast<NativeResult>(static_cast<std::uint32_t>(c.frameInt(0)) % 4);
    }
    static void fallback(int, void* user) { ++of(user).fallbacks; }

    static constexpr NativeFunction kSlots[] = {&probe, &yield, &retryTwice, &stop, nullptr, &startSpare, &chosen};
    NativeTable table() { return {kSlots, std::size(kSlots), this, &fallback}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t control = input[0];
    const std::span<const std::uint8_t> data(input + 1, size - 1);
    const std::uint32_t stackSize = (control & 0x10) ? kPuzzleScriptStackSize : kLevelScriptStackSize;
    const bool wholeRuns = (control & 0x80) != 0;

    std::vector<std::uint8_t> shared(kSharedMemorySize, 0);
    ScriptContext context(stackSize, shared);
    ScriptContext spare(stackSize, shared);
    Host host{&spare, data, control & 0x0Fu};
    const std::size_t argumentCount = kArgumentCounts[(control >> 5) & 3];
    if (!context.start(data, host.position, std::span(kArguments).first(argumentCount))) {
        FUZZ_CHECK(!context.active());
        return 0;
    }
    const NativeTable table = host.table();
    for (int frame = 0; frame < kFrames && context.active(); ++frame) {
        if (wholeRuns) {
            context.run(table, 16.0f);
        } else {
            for (int i = 0; i < kInstructionsPerFrame && context.step(table); ++i) {
            }
        }
        FUZZ_CHECK(context.sp() <= context.stackSize());
    }
    return 0;
}
