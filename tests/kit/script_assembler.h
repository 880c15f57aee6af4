#pragma once
// Writes script data for the script machine, so that tests write programs rather than hex.
//
//     kit::ScriptAssembler a;
//     const std::uint32_t block = a.block(8);           // header: tag 2, 8 bytes of variables
//     a.label("loop")
//         .op(ScriptOpcode::LoadSharedInt, 0).pushInt(1).op(ScriptOpcode::Add)
//         .op(ScriptOpcode::StoreSharedInt, 0).opTo(ScriptOpcode::Jump, "loop");
//     std::vector<std::uint8_t> data = a.finish();
//
// Labels belong to their block and name code offsets (from the block's code start, as jump and
// call targets and literal operands count). Operands that name a label are filled in when the
// block ends; `pushText` literals are collected and written after the block's code then. The data
// starts with a few filler bytes so that the first block's position is not 0.
//
// Misuse (an unknown or repeated label, an operand shape that does not fit the opcode, an offset
// past 16 bits, a text longer than 127 characters) throws std::logic_error, which fails the test.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/byte_writer.h"
#include "script/script_machine.h"

namespace kit {

using duskward::ScriptOpcode;

class ScriptAssembler {
public:
    explicit ScriptAssembler(std::size_t leadingBytes = 4);

    // Ends the open block and starts another at the end of the data; returns its position.
    std::uint32_t block(std::uint16_t localSize = 0, std::uint16_t startWord = 1,
                        std::uint32_t tag = duskward::ScriptBlock::kTag, std::uint32_t unused = 0);

    // One instruction; the operands must fit the opcode's shape.
    ScriptAssembler& op(ScriptOpcode code);
    ScriptAssembler& op(ScriptOpcode code, std::uint16_t w);
    ScriptAssembler& op(ScriptOpcode code, std::uint16_t w, std::uint8_t b);
    ScriptAssembler& pushInt(std::int32_t value);
    ScriptAssembler& callNative(std::uint16_t number);
    // An instruction whose 16-bit operand is the code offset of a label of this block.
    ScriptAssembler& opTo(ScriptOpcode code, std::string_view label);
    // Pushes a text literal kept in the block's pool.
    ScriptAssembler& pushText(std::string_view characters);

    // Names the current code offset.
    ScriptAssembler& label(std::string_view name);
    // A text literal right here in the code (length byte, then the characters), under a label.
    ScriptAssembler& literal(std::string_view name, std::string_view characters);

    // Raw bytes at the current point, for code that no compiler would write.
    ScriptAssembler& u8(std::uint8_t v);
    ScriptAssembler& u16(std::uint16_t v);
    ScriptAssembler& u32(std::uint32_t v);
    ScriptAssembler& bytes(const std::vector<std::uint8_t>& b);

    // The code offset of the next byte in the open block.
    std::uint32_t here() const;
    // The code offset of a label defined so far in the open block.
    std::uint32_t offsetOf(std::string_view label) const;

    // Ends the open block and returns the script data.
    std::vector<std::uint8_t> finish();

private:
    struct Label {
        std::string name;
        std::uint32_t offset;
    };
    struct Fixup {
        std::size_t at; // position of the operand in the data
        std::string label;
    };
    struct PooledText {
        std::string name;
        std::string characters;
    };

    void endBlock();
    void requireBlock() const;
    void opcode(ScriptOpcode code, int shape);

    ByteWriter out_;
    bool open_ = false;
    std::size_t codeStart_ = 0;
    std::vector<Label> labels_;
    std::vector<Fixup> fixups_;
    std::vector<PooledText> pool_;
};

// A text value as the machine stores it: the length byte, then the characters (at most 127).
std::vector<std::uint8_t> scriptText(std::string_view characters);

// A text as a native's frame holds it: its 128-byte slot (the text value, then zeros) as 32
// little-endian words, for `callNative` arguments.
std::vector<std::int32_t> scriptTextWords(std::string_view characters);

// The code bytes of the one block that `build` (a callable taking a ScriptAssembler) writes,
// without its header: jump targets and literals count from the code start, so the bytes may be
// placed anywhere (LevelWriter::addScript puts a header in front of them).
template <class Build>
std::vector<std::uint8_t> scriptCode(Build build)
{
    ScriptAssembler a;
    const std::uint32_t block = a.block();
    build(a);
    const std::vector<std::uint8_t> data = a.finish();
    return {data.begin() + block + duskward::ScriptBlock::kHeaderSize, data.end()};
}

// Calls a native with integer arguments the way compiled scripts do: the arguments pushed last to
// first (so that argument k sits at byte 4k of the native's frame), the call, and the arguments
// dropped again. With `result`, a slot for the native's result is reserved first and stays on the
// stack after the call.
void callNative(ScriptAssembler& a, std::uint16_t slot, const std::vector<std::int32_t>& arguments,
                bool result = false);

} // namespace kit
