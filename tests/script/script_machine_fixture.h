#pragma once
// A script context with its shared memory, script data and native table, for the machine's tests.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/script_assembler.h"
#include "script/script_machine.h"

namespace duskward::vmtest {

using Op = ScriptOpcode;

// The little-endian integer at `at`.
inline std::int32_t intAt(std::span<const std::uint8_t> bytes, std::size_t at)
{
    const std::uint32_t v = std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
                            std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
    return static_cast<std::int32_t>(v);
}

class Machine {
public:
    explicit Machine(std::uint32_t stackSize = kLevelScriptStackSize, std::size_t sharedSize = 1048)
        : shared(sharedSize, 0), context(stackSize, shared)
    {
    }

    // Keeps the data alive for the context and starts the block.
    bool start(std::vector<std::uint8_t> bytes, std::uint32_t position,
               std::vector<std::int32_t> arguments = {})
    {
        data = std::move(bytes);
        return context.start(data, position, arguments);
    }

    // Assembles one block with `build` (a callable taking a kit::ScriptAssembler) and starts it.
    template <class Build>
    bool startProgram(Build build, std::uint16_t localSize = 0)
    {
        kit::ScriptAssembler a;
        const std::uint32_t block = a.block(localSize);
        build(a);
        return start(a.finish(), block);
    }

    NativeTable table()
    {
        return {slots.data(), slots.size(), this, &Machine::recordFallback};
    }

    void run(float elapsedMs = 16.0f) { context.run(table(), elapsedMs); }

    // The integers from the stack top downward.
    std::vector<std::int32_t> topInts(std::size_t count) const
    {
        std::vector<std::int32_t> values;
        for (std::size_t i = 0; i < count; ++i)
            values.push_back(stackInt(context.sp() + 4 * i));
        return values;
    }

    std::int32_t stackInt(std::size_t at) const { return intAt(context.stack(), at); }
    std::int32_t sharedInt(std::size_t at) const { return intAt(shared, at); }
    // The bytes of the shared memory from `at`, `count` of them.
    std::vector<std::uint8_t> sharedBytes(std::size_t at, std::size_t count) const
    {
        return {shared.begin() + static_cast<std::ptrdiff_t>(at),
                shared.begin() + static_cast<std::ptrdiff_t>(at + count)};
    }

    static void recordFallback(int number, void* user)
    {
        static_cast<Machine*>(user)->fallbacks.push_back(number);
    }

    std::vector<std::uint8_t> shared;
    ScriptContext context;
    std::vector<std::uint8_t> data;
    std::vector<NativeFunction> slots;
    std::vector<int> fallbacks;
    // Free for natives of a test to record what they saw.
    std::vector<std::int32_t> seen;
    std::vector<std::string> seenTexts;
};

// The machine that runs a user record of a native.
inline Machine& machineOf(void* user)
{
    return *static_cast<Machine*>(user);
}

} // namespace duskward::vmtest
