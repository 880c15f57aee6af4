// The script machine checked against the form it was first written in, kept below as the
// reference: random programs heavy in text instructions (literals, loads, stores, concatenation,
// comparison) and the integer instructions around them, with natives that read and write the
// frame, yield, wait and stop. After every step and every run, both machines must hold the same
// stack and shared memory bytes, registers, wait state and error text.
#include "tests/script/script_machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace duskward::vmtest {
namespace {

// ---- The reference: the machine as first written, each text moved through a zero-filled 128-byte
// buffer, every register a member. Kept verbatim but for its names.
namespace reference {

// Natives take a Context and Context takes a Table of natives, so the class is declared before it
// is defined. The result and fallback types are the ones the tested machine uses, which lets one
// native body serve both machines.
class Context;
using Function = NativeResult (*)(Context& context, void* user);
// A native is found by using its number as an index into `slots`. A null `slots`, a number at or
// past `slotCount` and a null entry are treated alike as a missing native. `fallback` may be null
// too, and `user` is passed through without being looked at.
struct Table {
    const Function* slots = nullptr;
    std::size_t slotCount = 0;
    void* user = nullptr;
    NativeFallback fallback = nullptr;
};

// The error texts a context keeps until its next start.
constexpr std::string_view kStackFull = "stack full";
constexpr std::string_view kStackEmpty = "stack empty";
constexpr std::string_view kCodeBeyondBlock = "code beyond its block";
constexpr std::string_view kTextBeyondBlock = "text beyond its block";
constexpr std::string_view kVariableOutOfMemory = "variable out of its memory";
constexpr std::string_view kTextOutOfMemory = "text out of its memory";
constexpr std::string_view kDivisionByZero = "division by zero";
constexpr std::string_view kUnknownInstruction = "unknown instruction";
constexpr std::string_view kTooManyInstructions = "too many instructions in one frame";

// Operands are low byte first and can start at an odd offset, so they are put together byte by
// byte: 0x34, 0x12 gives 0x1234 whatever the alignment or byte order of the host.
std::uint32_t loadU16(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

std::uint32_t loadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Writes in the order loadU32 reads, low byte first, so script integers have one fixed layout that
// the byte-for-byte stack comparison can rely on.
void storeU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Script arithmetic wraps in 32 bits: done on unsigned values, whose conversion back is modular.
std::int32_t wrap(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}

std::uint32_t bits(std::int32_t v)
{
    return static_cast<std::uint32_t>(v);
}

std::int32_t truth(bool v)
{
    return v ? 1 : 0;
}


// One byte array holds both variables and stack. Variables have absolute addresses from 0 upwards,
// while pushes move `sp_` down from the stack size; the push checks stop at address 0, not at
// `localSize_`. A null `code_` is the one mark of an idle context, so ending the script means
// clearing that pointer and leaving the registers as they are.
class Context {
public:
    // A zeroed stack of `stackSize` bytes on the host's shared memory (which must outlive the
    // context); idle, with an empty error text.
    Context(std::uint32_t stackSize, std::span<std::uint8_t> sharedMemory);
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Starts the block at `position` of `data` (the whole script payload, which must stay alive
    // and unchanged while the context runs). Makes the context idle first; false, leaving it
    // idle, when the position is 0, the header does not fit, the tag is not 2, the start word is
    // 0 or the local size exceeds the stack. Keeps the first 16 arguments.
    bool start(std::span<const std::uint8_t> data, std::uint64_t position,
               std::span<const std::int32_t> arguments = {});

    // Runs the context for one frame: adds the frame's time to `elapsed` while waiting, then steps
    // until the context ends, a native yields or retries, an error occurs, or the budget of
    // 200,000 instructions for this call runs out ("too many instructions in one frame").
    void run(const Table& table, float elapsedMs);

    // Executes one instruction; true when the run goes on with the next one in this frame.
    bool step(const Table& table);

    // Frame helpers for natives: offsets are bytes from the frame, where argument k sits at 4k.
    // The integer there; 0 when it does not lie wholly inside the stack.
    std::int32_t frameInt(int offset) const;
    // Writes the integer there (a native's result); ignored outside the stack.
    void setFrameInt(int offset, std::int32_t value);
    // The characters of the text there: at most its count, up to a zero character or the end of
    // the stack; empty outside the stack.
    std::string frameText(int offset) const;
    // Start argument `index`; 0 for a missing one.
    std::int32_t argument(int index) const;

    bool active() const { return code_ != nullptr; }
    std::int32_t waitCount() const { return waitCount_; }
    float elapsed() const { return elapsed_; }
    // The message of the last error; empty after a start. Points at static text.
    std::string_view errorText() const { return error_; }

    // Machine state, for hosts' diagnostics and tests.
    std::uint32_t stackSize() const { return static_cast<std::uint32_t>(stack_.size()); }
    std::span<const std::uint8_t> stack() const { return stack_; }
    std::uint64_t codeStart() const { return codeStart_; }
    std::uint32_t pc() const { return pc_; }
    std::uint32_t sp() const { return sp_; }
    std::uint32_t frame() const { return frame_; }
    std::uint32_t localSize() const { return localSize_; }
    std::size_t argumentCount() const { return argumentCount_; }

private:
    bool fail(std::string_view message);
    // The helpers from here to pushLiteral return false once they have called fail, so step can
    // chain them with && and stop at the first that fails. What earlier links did stays done: a
    // popped value is not put back and `pc_` is not rewound, and the test compares those leftovers
    // as well.
    bool fetch(std::uint64_t width, std::uint64_t& position);
    bool readWord(std::uint32_t& value);
    bool readByte(std::uint32_t& value);
    bool readInt(std::int32_t& value);
    bool pushInt(std::int32_t value);
    bool popInt(std::int32_t& value);
    bool pushText(const ScriptText& text);
    bool popText(ScriptText& text);
    bool popTwo(std::int32_t& a, std::int32_t& b);
    bool loadInt(std::span<const std::uint8_t> memory, std::uint64_t address, std::int32_t& value);
    bool storeInt(std::span<std::uint8_t> memory, std::uint64_t address, std::int32_t value);
    bool loadText(std::span<const std::uint8_t> memory, std::uint64_t address, ScriptText& text);
    bool storeText(std::span<std::uint8_t> memory, std::uint64_t address, const ScriptText& text);
    bool pushLiteral(std::uint32_t offset);
    bool callNative(const Table& table, std::uint32_t opcodePc);

    std::vector<std::uint8_t> stack_;
    std::span<std::uint8_t> shared_;
    const std::uint8_t* code_ = nullptr; // the script data; empty while idle
    std::uint64_t codeLength_ = 0;
    std::uint64_t codeStart_ = 0;
    // Counted from `codeStart_`, not from the start of the data, as are jump targets, return
    // addresses and literal offsets.
    std::uint32_t pc_ = 0;
    std::uint32_t sp_ = 0;
    std::uint32_t frame_ = 0;
    std::uint32_t localSize_ = 0;
    // Retries in a row by the native at `pc_`. Another result from a native, or a missing native,
    // sets it back to 0.
    std::int32_t waitCount_ = 0;
    // Grows in run and not in step, and only once a retry has been counted. With runs of 16 ms, a
    // native that retries twice sees 0 on its first call, 16 on its second and 32 on its third,
    // after which it is cleared.
    float elapsed_ = 0.0f;
    std::array<std::int32_t, kMaxScriptArguments> arguments_{};
    std::size_t argumentCount_ = 0;
    std::string_view error_;
};


// `sp_` equal to the stack size means an empty stack. The frame starts there too, so no frame
// offset is inside the stack until a script lowers the frame.
Context::Context(std::uint32_t stackSize, std::span<std::uint8_t> sharedMemory)
    : stack_(stackSize, 0), shared_(sharedMemory), sp_(stackSize), frame_(stackSize)
{
}

bool Context::start(std::span<const std::uint8_t> data, std::uint64_t position,
                          std::span<const std::int32_t> arguments)
{
    // Cleared before the checks, so a refused start also ends a block that was still running. The
    // other registers and the error text are changed only once the checks have passed.
    code_ = nullptr;
    ScriptBlock block;
    if (position == 0 || !readScriptBlock(data, position, block))
        return false;
    // The local size is checked here because the fill below writes that many bytes from the bottom
    // of the stack; a size equal to the whole stack is accepted.
    if (block.tag != ScriptBlock::kTag || block.startWord == 0 || block.localSize > stack_.size())
        return false;

    sp_ = stackSize();
    frame_ = stackSize();
    pc_ = 0;
    codeStart_ = position + ScriptBlock::kHeaderSize;
    waitCount_ = 0;
    elapsed_ = 0.0f;
    // Extra arguments are dropped without an error, and argument() answers 0 for indexes past this
    // count, so stale values left in the array are not seen.
    argumentCount_ = std::min(arguments.size(), kMaxScriptArguments);
    std::copy_n(arguments.begin(), argumentCount_, arguments_.begin());
    error_ = {};
    localSize_ = block.localSize;
    // Only the locals are zeroed. Bytes above them keep what an earlier block left, which a script
    // can see after Reserve unless it also uses ClearTop.
    std::fill_n(stack_.begin(), localSize_, std::uint8_t{0});
    codeLength_ = data.size();
    // Set last, because a non-null pointer is what makes the context active.
    code_ = data.data();
    return true;
}

void Context::run(const Table& table, float elapsedMs)
{
    if (waitCount_ > 0)
        elapsed_ += elapsedMs;
    // The budget is tested before each step, so exactly kScriptInstructionBudget instructions can
    // run in one call. A script that ends or yields on the last of them returns through step and
    // gets no error.
    for (std::uint32_t executed = 0; code_ != nullptr; ++executed) {
        if (executed == kScriptInstructionBudget) {
            fail(kTooManyInstructions);
            return;
        }
        if (!step(table))
            return;
    }
}

std::int32_t Context::frameInt(int offset) const
{
    // Negative offsets are refused before the cast: as an unsigned 64-bit value, -4 added to a
    // frame of 100 would wrap round to 96 and pass the range check below.
    if (offset < 0)
        return 0;
    // The sum is made in 64 bits because PopFrame can load any 32-bit value into `frame_`. With
    // 0xFFFFFFFC and offset 8, a 32-bit sum would wrap to 4 and look valid.
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at + 4 > stack_.size())
        return 0;
    return wrap(loadU32(stack_.data() + at));
}

void Context::setFrameInt(int offset, std::int32_t value)
{
    if (offset < 0)
        return;
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at + 4 > stack_.size())
        return;
    storeU32(stack_.data() + at, bits(value));
}

std::string Context::frameText(int offset) const
{
    std::string text;
    if (offset < 0)
        return text;
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at >= stack_.size())
        return text;
    const std::uint64_t count = stack_[at] & ScriptText::kCountMask;
    // The end is clipped rather than refused, unlike in loadText: a native gets the part that lies
    // inside the stack. If the length byte is the last byte of the stack, the loop does not run
    // and the text is empty.
    const std::uint64_t end = std::min<std::uint64_t>(at + 1 + count, stack_.size());
    for (std::uint64_t i = at + 1; i < end && stack_[i] != 0; ++i)
        text.push_back(static_cast<char>(stack_[i]));
    return text;
}

std::int32_t Context::argument(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= argumentCount_)
        return 0;
    return arguments_[static_cast<std::size_t>(index)];
}

// Returns false so that a check can report and leave in one statement. Clearing `code_` ends the
// script, while `pc_`, `sp_` and `frame_` stay where the failing instruction left them.
bool Context::fail(std::string_view message)
{
    error_ = message;
    code_ = nullptr;
    return false;
}

// Takes `width` bytes of code at pc (the opcode or an operand) and advances pc past them.
bool Context::fetch(std::uint64_t width, std::uint64_t& position)
{
    position = codeStart_ + pc_;
    // The limit is the end of the whole data, not of the block. The check comes before `pc_`
    // moves, so a cut-off operand leaves `pc_` just after the part of the instruction already
    // read. The 64-bit sum also turns away a huge `pc_` that Return took from the stack.
    if (position + width > codeLength_)
        return fail(kCodeBeyondBlock);
    pc_ += static_cast<std::uint32_t>(width);
    return true;
}

bool Context::readWord(std::uint32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(2, at))
        return false;
    value = loadU16(code_ + at);
    return true;
}

bool Context::readByte(std::uint32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(1, at))
        return false;
    value = code_[at];
    return true;
}

bool Context::readInt(std::int32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(4, at))
        return false;
    value = wrap(loadU32(code_ + at));
    return true;
}

bool Context::pushInt(std::int32_t value)
{
    if (sp_ < 4)
        return fail(kStackFull);
    sp_ -= 4;
    storeU32(stack_.data() + sp_, bits(value));
    return true;
}

bool Context::popInt(std::int32_t& value)
{
    // Widened to 64 bits to keep the addition from wrapping. A stack with 1 to 3 bytes left counts
    // as empty for this purpose, since an integer needs four.
    if (std::uint64_t{sp_} + 4 > stack_.size())
        return fail(kStackEmpty);
    value = wrap(loadU32(stack_.data() + sp_));
    sp_ += 4;
    return true;
}

bool Context::pushText(const ScriptText& text)
{
    if (sp_ < ScriptText::kSlotSize)
        return fail(kStackFull);
    // A text takes a full slot however short it is, but only its own bytes are copied. The rest of
    // the slot keeps its old contents, and since the test compares the whole stack, a machine that
    // cleared or copied the full slot would differ here.
    sp_ -= static_cast<std::uint32_t>(ScriptText::kSlotSize);
    std::memcpy(stack_.data() + sp_, text.bytes.data(), text.byteSize());
    return true;
}

bool Context::popText(ScriptText& text)
{
    // The whole slot must be on the stack even when the text in it is short, so an integer left on
    // top of an otherwise empty stack cannot be popped as a text.
    if (std::uint64_t{sp_} + ScriptText::kSlotSize > stack_.size())
        return fail(kStackEmpty);
    const std::uint8_t* p = stack_.data() + sp_;
    std::memcpy(text.bytes.data(), p, (p[0] & ScriptText::kCountMask) + 1u);
    sp_ += static_cast<std::uint32_t>(ScriptText::kSlotSize);
    return true;
}

// The operands of a two-operand operation: A on top, B beneath it.
bool Context::popTwo(std::int32_t& a, std::int32_t& b)
{
    // The order decides which operand is which: after pushing 2 and then 10, x is 10 and y is 2,
    // so Divide gives 5 and Less gives 0. With a single value on the stack, A is popped before B
    // fails, and `sp_` stays moved.
    return popInt(a) && popInt(b);
}

bool Context::loadInt(std::span<const std::uint8_t> memory, std::uint64_t address,
                            std::int32_t& value)
{
    // The four bytes must fit entirely: in a memory of 1024 bytes, address 1020 is the last one
    // accepted and 1021 fails. The address is 64 bits wide so that frame plus operand arrives here
    // without wrapping.
    if (address + 4 > memory.size())
        return fail(kVariableOutOfMemory);
    value = wrap(loadU32(memory.data() + address));
    return true;
}

bool Context::storeInt(std::span<std::uint8_t> memory, std::uint64_t address, std::int32_t value)
{
    if (address + 4 > memory.size())
        return fail(kVariableOutOfMemory);
    storeU32(memory.data() + address, bits(value));
    return true;
}

bool Context::loadText(std::span<const std::uint8_t> memory, std::uint64_t address,
                             ScriptText& text)
{
    // The length byte has to be inside the memory before it can be read to find the size. With
    // 1024 bytes and address 1020, a count of 3 needs 4 bytes and fits, while a count of 4 needs 5
    // and fails. A text in memory needs no room beyond its own bytes.
    if (address >= memory.size())
        return fail(kTextOutOfMemory);
    const std::uint64_t size = (memory[address] & ScriptText::kCountMask) + 1u;
    if (address + size > memory.size())
        return fail(kTextOutOfMemory);
    std::memcpy(text.bytes.data(), memory.data() + address, size);
    return true;
}

bool Context::storeText(std::span<std::uint8_t> memory, std::uint64_t address,
                              const ScriptText& text)
{
    if (address >= memory.size() || address + text.byteSize() > memory.size())
        return fail(kTextOutOfMemory);
    std::memcpy(memory.data() + address, text.bytes.data(), text.byteSize());
    return true;
}

bool Context::pushLiteral(std::uint32_t offset)
{
    // The offset counts from the first instruction, so literals share the address range of the
    // code and can be placed after it. As in loadText, the length byte is checked before the size
    // it gives.
    const std::uint64_t at = codeStart_ + offset;
    if (at >= codeLength_)
        return fail(kTextBeyondBlock);
    const std::uint64_t size = (code_[at] & ScriptText::kCountMask) + 1u;
    if (at + size > codeLength_)
        return fail(kTextBeyondBlock);
    ScriptText text;
    std::memcpy(text.bytes.data(), code_ + at, size);
    return pushText(text);
}

// The native sees its arguments from the frame, which is the stack top during the call; the
// arguments stay on the stack for the script to remove.
bool Context::callNative(const Table& table, std::uint32_t opcodePc)
{
    const std::uint32_t callerFrame = frame_;
    // The frame moves before the operand is read, so an operand cut off by the end of the data
    // leaves `frame_` at the stack top. Stop leaves it there as well; the other results put the
    // caller's frame back. The test compares the frame after each of these endings.
    frame_ = sp_;
    std::uint32_t number = 0;
    if (!readWord(number))
        return false;

    const Function native =
        number < table.slotCount && table.slots != nullptr ? table.slots[number] : nullptr;
    if (native == nullptr) {
        if (table.fallback != nullptr)
            table.fallback(static_cast<int>(number), table.user);
        // A missing native acts like one that returned Continue: the wait is cleared and the
        // script goes on with the arguments still on the stack.
        waitCount_ = 0;
        elapsed_ = 0.0f;
        frame_ = callerFrame;
        return true;
    }

    switch (native(*this, table.user)) {
    case NativeResult::Stop:
        waitCount_ = 0;
        elapsed_ = 0.0f;
        code_ = nullptr;
        return false;
    case NativeResult::Yield:
        waitCount_ = 0;
        elapsed_ = 0.0f;
        frame_ = callerFrame;
        return false;
    case NativeResult::Retry:
        // A wait of more than 2^31 frames keeps its count at the top rather than wrapping.
        if (waitCount_ < INT32_MAX)
            ++waitCount_;
        // Going back to the opcode makes the next step or run call the same native again with the
        // same stack. That is why step keeps the opcode's position before it fetches anything.
        pc_ = opcodePc;
        frame_ = callerFrame;
        return false;
    case NativeResult::Continue:
    // A result value outside the four named ones is taken as Continue.
    default:
        waitCount_ = 0;
        elapsed_ = 0.0f;
        frame_ = callerFrame;
        return true;
    }
}

bool Context::step(const Table& table)
{
    // Stepping an idle context changes nothing and returns false, the same answer as for a script
    // that has just ended.
    if (code_ == nullptr)
        return false;
    const std::uint32_t opcodePc = pc_;
    std::uint64_t at = 0;
    if (!fetch(1, at))
        return false;

    // Text buffers are declared only where a text moves: a 128-byte slot is not cleared for
    // integer instructions.
    const auto op = static_cast<ScriptOpcode>(code_[at]);
    // Variable instructions use this span with the operand as an absolute address, and frame
    // instructions add `frame_` to it. Both can therefore reach the whole stack, pushed values
    // included.
    const std::span<std::uint8_t> stack(stack_);
    std::uint32_t w = 0;
    std::uint32_t b = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;

    switch (op) {
    case ScriptOpcode::Nop:
    case ScriptOpcode::NopAlternate:
        return true;
    case ScriptOpcode::DeclareLocals:
        if (!readWord(w))
            return false;
        // Only the recorded size changes. Nothing is cleared, `sp_` stays, and the value is not
        // compared with the stack size.
        localSize_ = w;
        return true;
    case ScriptOpcode::PushFrame:
        return pushInt(wrap(frame_));
    case ScriptOpcode::PopFrame:
        if (!popInt(x))
            return false;
        // Taken without a check, since a frame is only a base for addresses; each later access
        // tests the sum of frame and offset for itself.
        frame_ = bits(x);
        return true;
    case ScriptOpcode::PushInt:
        return readInt(x) && pushInt(x);
    case ScriptOpcode::PushLiteral:
        return readWord(w) && pushLiteral(w);
    case ScriptOpcode::LoadFrameInt:
        return readWord(w) && loadInt(stack, std::uint64_t{frame_} + w, x) && pushInt(x);
    case ScriptOpcode::LoadFrameText: {
        ScriptText text;
        return readWord(w) && loadText(stack, std::uint64_t{frame_} + w, text) && pushText(text);
    }
    case ScriptOpcode::LoadVarInt:
        return readWord(w) && loadInt(stack, w, x) && pushInt(x);
    case ScriptOpcode::LoadVarText: {
        ScriptText text;
        return readWord(w) && loadText(stack, w, text) && pushText(text);
    }
    case ScriptOpcode::StoreVarInt:
        // The value is popped before the address is checked, so a store outside the memory still
        // takes its operand off the stack. The other store instructions use the same order.
        return readWord(w) && popInt(x) && storeInt(stack, w, x);
    case ScriptOpcode::StoreFrameInt:
        return readWord(w) && popInt(x) && storeInt(stack, std::uint64_t{frame_} + w, x);
    case ScriptOpcode::StoreVarText: {
        ScriptText text;
        return readWord(w) && popText(text) && storeText(stack, w, text);
    }
    case ScriptOpcode::StoreFrameText: {
        ScriptText text;
        return readWord(w) && popText(text) && storeText(stack, std::uint64_t{frame_} + w, text);
    }
    case ScriptOpcode::SetFrame:
        frame_ = sp_;
        return true;
    case ScriptOpcode::Drop:
        if (!readWord(w))
            return false;
        if (std::uint64_t{sp_} + w > stack_.size())
            return fail(kStackEmpty);
        sp_ += w;
        return true;
    case ScriptOpcode::Reserve:
        if (!readWord(w))
            return false;
        if (sp_ < w)
            return fail(kStackFull);
        sp_ -= w;
        return true;
    case ScriptOpcode::Call:
        // The operand has to be read first, so that the pushed `pc_` is that of the next
        // instruction: a Call at offset 10 has its operand at 11 and 12 and pushes 13.
        if (!readWord(w) || !pushInt(wrap(pc_)))
            return false;
        pc_ = w;
        return true;
    case ScriptOpcode::CallNative:
        return callNative(table, opcodePc);
    case ScriptOpcode::Return:
        if (!popInt(x))
            return false;
        pc_ = bits(x);
        return true;
    case ScriptOpcode::End:
        code_ = nullptr;
        return false;
    case ScriptOpcode::JumpIfTrue:
        // The condition is popped whether or not the jump is taken, so both paths go on with the
        // same stack depth. A target is not checked here; the next fetch rejects one beyond the
        // data.
        if (!readWord(w) || !popInt(x))
            return false;
        if (x != 0)
            pc_ = w;
        return true;
    case ScriptOpcode::JumpIfFalse:
        if (!readWord(w) || !popInt(x))
            return false;
        if (x == 0)
            pc_ = w;
        return true;
    case ScriptOpcode::Jump:
        if (!readWord(w))
            return false;
        pc_ = w;
        return true;
    case ScriptOpcode::Equal:
        return popTwo(x, y) && pushInt(truth(x == y));
    case ScriptOpcode::NotEqual:
        return popTwo(x, y) && pushInt(truth(x != y));
    case ScriptOpcode::Less:
        return popTwo(x, y) && pushInt(truth(x < y));
    case ScriptOpcode::Greater:
        return popTwo(x, y) && pushInt(truth(x > y));
    case ScriptOpcode::LessEqual:
        return popTwo(x, y) && pushInt(truth(x <= y));
    case ScriptOpcode::GreaterEqual:
        return popTwo(x, y) && pushInt(truth(x >= y));
    case ScriptOpcode::And:
        return popTwo(x, y) && pushInt(truth(x != 0 && y != 0));
    case ScriptOpcode::Or:
        return popTwo(x, y) && pushInt(truth(x != 0 || y != 0));
    case ScriptOpcode::Not:
        return popInt(x) && pushInt(truth(x == 0));
    case ScriptOpcode::Multiply:
        return popTwo(x, y) && pushInt(wrap(bits(x) * bits(y)));
    case ScriptOpcode::Divide:
    case ScriptOpcode::Modulo:
        if (!popTwo(x, y))
            return false;
        // INT32_MIN / -1 does not fit in 32 bits and is undefined in C++, for the remainder too,
        // so it gets the same error as a zero divisor. Otherwise results round towards zero: -7
        // and 3 give -2, with remainder -1.
        if (y == 0 || (x == INT32_MIN && y == -1))
            return fail(kDivisionByZero);
        return pushInt(op == ScriptOpcode::Divide ? x / y : x % y);
    case ScriptOpcode::Add:
        return popTwo(x, y) && pushInt(wrap(bits(x) + bits(y)));
    case ScriptOpcode::Concat: {
        ScriptText text;
        ScriptText other;
        if (!popText(text) || !popText(other))
            return false;
        // The text on top comes first, so pushing "b" and then "a" gives "ab". The second text is
        // cut to the room left, so a long result loses its tail instead of failing. The length
        // byte is then written anew from the two counts.
        const std::size_t first = text.count();
        const std::size_t second = std::min(other.count(), ScriptText::kMaxCount - first);
        std::memcpy(text.bytes.data() + 1 + first, other.bytes.data() + 1, second);
        text.bytes[0] = static_cast<std::uint8_t>(first + second);
        return pushText(text);
    }
    case ScriptOpcode::Subtract:
        return popTwo(x, y) && pushInt(wrap(bits(x) - bits(y)));
    case ScriptOpcode::Negate:
        return popInt(x) && pushInt(wrap(0u - bits(x)));
    case ScriptOpcode::LogicalSame:
        return popTwo(x, y) && pushInt(truth((x != 0) == (y != 0)));
    case ScriptOpcode::TextEqual:
    case ScriptOpcode::TextDiffer: {
        ScriptText text;
        ScriptText other;
        if (!popText(text) || !popText(other))
            return false;
        // The whole length byte is compared, its high bit included, so two texts with the same
        // characters can still differ. memcmp also looks past zero characters, where frameText
        // would stop.
        const bool same = text.bytes[0] == other.bytes[0] &&
                          std::memcmp(text.bytes.data() + 1, other.bytes.data() + 1, text.count()) == 0;
        return pushInt(truth(same == (op == ScriptOpcode::TextEqual)));
    }
    case ScriptOpcode::ClearTop:
        if (!readWord(w))
            return false;
        if (std::uint64_t{sp_} + w > stack_.size())
            return fail(kStackEmpty);
        // Clears the bytes in place without moving `sp_`, so a script can follow Reserve with it
        // to get zeroed space.
        std::memset(stack_.data() + sp_, 0, w);
        return true;
    case ScriptOpcode::LogicalXor:
        return popTwo(x, y) && pushInt(truth((x != 0) != (y != 0)));
    case ScriptOpcode::StoreSharedInt:
        return readWord(w) && popInt(x) && storeInt(shared_, w, x);
    case ScriptOpcode::StoreSharedBit: {
        if (!readWord(w) || !readByte(b) || !popInt(x) || !loadInt(shared_, w, y))
            return false;
        // Only the low five bits of the operand count, which also keeps the shift below 32:
        // operand 35 means bit 3. The integer is loaded, changed and stored whole, so an address
        // within 3 bytes of the end of the shared memory fails even if the wanted bit lies in its
        // first byte.
        const std::uint32_t mask = 1u << (b & 31u);
        return storeInt(shared_, w, wrap(x != 0 ? bits(y) | mask : bits(y) & ~mask));
    }
    case ScriptOpcode::StoreSharedText: {
        ScriptText text;
        return readWord(w) && popText(text) && storeText(shared_, w, text);
    }
    case ScriptOpcode::LoadSharedInt:
        return readWord(w) && loadInt(shared_, w, x) && pushInt(x);
    case ScriptOpcode::LoadSharedBit:
        return readWord(w) && readByte(b) && loadInt(shared_, w, x) &&
               pushInt(wrap((bits(x) >> (b & 31u)) & 1u));
    case ScriptOpcode::LoadSharedText: {
        ScriptText text;
        return readWord(w) && loadText(shared_, w, text) && pushText(text);
    }
    case ScriptOpcode::BitAnd:
        return popTwo(x, y) && pushInt(x & y);
    case ScriptOpcode::BitOr:
        return popTwo(x, y) && pushInt(x | y);
    case ScriptOpcode::BitXor:
        return popTwo(x, y) && pushInt(x ^ y);
    }
    // The switch has no default, so an opcode byte that names no instruction ends up here, with
    // `pc_` already one past it.
    return fail(kUnknownInstruction);
}


} // namespace reference

// ---- Natives, the same for both machines.
template <class Context>
struct Natives {
    // Reads an integer and a text of the frame and writes their sum where the result goes.
    static NativeResult probe(Context& c, void*)
    {
        // The sum is unsigned so that it may wrap. The masks turn whatever the script left into
        // offsets from 0 to 4095 here and 0 to 8191 below, which fall inside and outside the
        // stack, so the range checks of the frame helpers are compared as well. With the test's
        // start arguments, argument(1) is -1 and takes one off the sum.
        const std::uint32_t sum = static_cast<std::uint32_t>(c.frameInt(0)) +
                                  static_cast<std::uint32_t>(c.frameText(4).size()) +
                                  static_cast<std::uint32_t>(c.frameText(c.frameInt(0) & 0xFFF).size()) +
                                  static_cast<std::uint32_t>(c.argument(1));
        c.setFrameInt(8, static_cast<std::int32_t>(sum));
        c.setFrameInt(c.frameInt(4) & 0x1FFF, static_cast<std::int32_t>(sum));
        return NativeResult::Continue;
    }
    static NativeResult yield(Context&, void*) { return NativeResult::Yield; }
    static NativeResult retryTwice(Context& c, void*)
    {
        // Gives Retry at counts 0 and 1 and Continue at 2, so the third call goes on and resets
        // the count.
        return c.waitCount() < 2 ? NativeResult::Retry : NativeResult::Continue;
    }
    static NativeResult stop(Context&, void*) { return NativeResult::Stop; }
};

int gFallbacks = 0;
// Both tables use it, so the missing-native path runs with a fallback set on both machines.
void countFallback(int, void*)
{
    ++gFallbacks;
}

// Must list the same natives in the same order as the reference slots, because a program's native
// number indexes both. Programs use the numbers 0 to 5: 4 finds the null entry and 5 is past the
// end, so both kinds of missing native occur.
constexpr NativeFunction kSlots[] = {&Natives<ScriptContext>::probe, &Natives<ScriptContext>::yield,
                                     &Natives<ScriptContext>::retryTwice, &Natives<ScriptContext>::stop,
                                     nullptr};
constexpr reference::Function kReferenceSlots[] = {
    &Natives<reference::Context>::probe, &Natives<reference::Context>::yield,
    &Natives<reference::Context>::retryTwice, &Natives<reference::Context>::stop, nullptr};

// ---- Random programs.
class Program {
public:
    explicit Program(std::uint32_t seed) : random_(seed) {}

    // `n` must be at least 1; with 0, `n - 1` would wrap and the result could be any 32-bit value.
    std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }
    bool oneIn(std::uint32_t n) { return below(n) == 0; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }

    // A block at position 4: a header, instructions, then literal texts. Returns the data.
    std::vector<std::uint8_t> build(std::uint32_t stackSize, std::uint32_t sharedSize)
    {
        std::vector<std::uint8_t> code;
        // These positions point into the code of one build and would patch the wrong bytes of the
        // next.
        literalAt_.clear();
        // Literal texts: any length byte (the high bit too), any characters (zeros too), now and
        // then one cut off by the end of the data.
        std::vector<std::vector<std::uint8_t>> literals(1 + below(6));
        for (auto& text : literals) {
            text.push_back(oneIn(4) ? byte() : static_cast<std::uint8_t>(below(20)));
            // The number of characters comes from the low seven bits, so a length byte of 0x85 is
            // followed by 5 characters and the literal is whole unless the data is cut below.
            const std::uint32_t count = text[0] & 0x7Fu;
            for (std::uint32_t i = 0; i < count; ++i)
                text.push_back(oneIn(8) ? 0 : static_cast<std::uint8_t>('a' + below(26)));
        }
        // Values first, so that the instructions after them have operands to take.
        const std::uint32_t pushes = 2 + below(8);
        for (std::uint32_t i = 0; i < pushes; ++i) {
            if (oneIn(3)) {
                code.insert(code.end(), {static_cast<std::uint8_t>(Op::PushInt), byte(), byte(), 0, 0});
            } else {
                code.push_back(static_cast<std::uint8_t>(Op::PushLiteral));
                // Recorded after the opcode is added, so the position is that of the operand's low
                // byte. The two zero bytes added next hold the place until the literal offsets are
                // known.
                literalAt_.push_back({code.size(), below(static_cast<std::uint32_t>(literals.size()))});
                word(code, 0);
            }
        }
        const std::uint32_t instructions = 10 + below(60);
        for (std::uint32_t i = 0; i < instructions; ++i)
            instruction(code, stackSize, sharedSize, static_cast<std::uint32_t>(literals.size()));
        // Stops a program that runs through to its end before it executes the literals as
        // instructions. A jump can still land among them.
        code.push_back(static_cast<std::uint8_t>(Op::End));
        // Literal operands name the literals by index until their offsets are known.
        std::vector<std::uint32_t> offsets;
        for (const auto& text : literals) {
            offsets.push_back(static_cast<std::uint32_t>(code.size()));
            code.insert(code.end(), text.begin(), text.end());
        }
        for (const auto& [at, index] : literalAt_) {
            // An index past the literals is used as the offset itself. There are at most 6
            // literals and the deliberate strays are 100 to 499, so the two cannot be confused,
            // and a stray may point into code, into a literal or past the data.
            const std::uint32_t offset = index < offsets.size() ? offsets[index] : index;
            code[at] = static_cast<std::uint8_t>(offset);
            code[at + 1] = static_cast<std::uint8_t>(offset >> 8);
        }
        // Removes between one byte and the whole of the last literal, length byte included, after
        // the operands were patched. Instructions that name it then meet either a missing length
        // byte or too few characters.
        if (oneIn(10) && !literals.back().empty())
            code.resize(code.size() - 1 - below(static_cast<std::uint32_t>(literals.back().size())));

        // The four leading bytes put the block at position 4, since start refuses position 0. The
        // tag 2 follows, low byte first.
        std::vector<std::uint8_t> data = {0, 0, 0, 0, 2, 0, 0, 0};
        // One program in eight may take any local size up to the full stack, the largest that
        // start accepts.
        const std::uint32_t locals = oneIn(8) ? below(stackSize + 1) : below(300);
        data.insert(data.end(), {static_cast<std::uint8_t>(locals), static_cast<std::uint8_t>(locals >> 8), 1, 0, 0,
                                 0, 0, 0});
        data.insert(data.end(), code.begin(), code.end());
        return data;
    }

    std::vector<std::uint8_t> sharedMemory(std::uint32_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        // Drawn from the same generator as the program, so for a given seed the contents depend on
        // build having been called first. Zeros are frequent and make short or empty texts common.
        for (auto& b : bytes)
            b = oneIn(3) ? 0 : byte();
        return bytes;
    }

private:
    // An address operand: mostly inside the memory an instruction uses, now and then at or past
    // its end.
    std::uint16_t address(std::uint32_t size)
    {
        switch (below(10)) {
        // Lands in the last 140 bytes, where the length byte decides whether a text fits: for a
        // size of 1024 this gives 884 to 1023. The default case stays in the low 600 bytes, so
        // that loads often meet what earlier stores wrote.
        case 0: return static_cast<std::uint16_t>(size - std::min(size, 1 + below(140)));
        case 1: return static_cast<std::uint16_t>(size + below(8));
        case 2: return static_cast<std::uint16_t>(below(65536));
        default: return static_cast<std::uint16_t>(below(std::min<std::uint32_t>(size, 600)));
        }
    }

    void word(std::vector<std::uint8_t>& code, std::uint32_t w)
    {
        code.push_back(static_cast<std::uint8_t>(w));
        code.push_back(static_cast<std::uint8_t>(w >> 8));
    }

    void instruction(std::vector<std::uint8_t>& code, std::uint32_t stackSize, std::uint32_t sharedSize,
                     std::uint32_t literals)
    {
        static constexpr Op kText[] = {Op::PushLiteral,     Op::PushLiteral,    Op::LoadVarText,    Op::LoadFrameText,
                                       Op::StoreVarText,    Op::StoreFrameText, Op::LoadSharedText, Op::StoreSharedText,
                                       Op::Concat,          Op::Concat,         Op::TextEqual,      Op::TextDiffer};
        static constexpr Op kOther[] = {Op::PushInt,  Op::PushInt,     Op::LoadVarInt,     Op::StoreVarInt,
                                        Op::LoadFrameInt, Op::StoreFrameInt, Op::LoadSharedInt, Op::StoreSharedInt,
                                        Op::LoadSharedBit, Op::StoreSharedBit, Op::Add, Op::Subtract, Op::Multiply,
                                        Op::Divide, Op::Modulo, Op::Negate, Op::Not, Op::Less, Op::Equal,
                                        Op::BitXor, Op::LogicalXor, Op::Drop, Op::Reserve, Op::ClearTop,
                                        Op::SetFrame, Op::PushFrame, Op::PopFrame, Op::CallNative, Op::Nop,
                                        Op::DeclareLocals, Op::JumpIfTrue, Op::Jump};
        // Three instructions in five come from the text list, where PushLiteral and Concat appear
        // twice so that texts are pushed and joined more often than the rest.
        const Op op = below(5) < 3 ? kText[below(std::size(kText))] : kOther[below(std::size(kOther))];
        code.push_back(static_cast<std::uint8_t>(op));
        switch (op) {
        case Op::PushLiteral:
            literalAt_.push_back({code.size(), oneIn(10) ? below(400) + 100 : below(literals)});
            word(code, 0);
            break;
        case Op::LoadVarText: case Op::StoreVarText: case Op::LoadVarInt: case Op::StoreVarInt:
        // Here the operand is an offset from the frame, which starts at the end of the stack.
        // These instructions therefore fail until SetFrame or PopFrame has lowered the frame.
        case Op::LoadFrameText: case Op::StoreFrameText: case Op::LoadFrameInt: case Op::StoreFrameInt:
            word(code, address(stackSize));
            break;
        case Op::LoadSharedText: case Op::StoreSharedText: case Op::LoadSharedInt: case Op::StoreSharedInt:
            word(code, address(sharedSize));
            break;
        case Op::LoadSharedBit: case Op::StoreSharedBit:
            word(code, address(sharedSize));
            code.push_back(byte());
            break;
        case Op::PushInt: {
            const std::uint32_t v = oneIn(2) ? below(300) : static_cast<std::uint32_t>(random_());
            for (int k = 0; k < 4; ++k)
                code.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
            break;
        }
        case Op::Drop: case Op::Reserve: case Op::ClearTop:
            // Sizes are multiples of 4 up to 156, or 0, 128 or 256, that is, whole integers or
            // whole text slots. Later pops then mostly find values where they were pushed.
            word(code, oneIn(2) ? 4 * below(40) : 128 * below(3));
            break;
        case Op::CallNative:
            word(code, below(6));
            break;
        case Op::DeclareLocals:
            // May exceed the stack by up to 9, which DeclareLocals records without complaint; both
            // machines must report the same number.
            word(code, below(stackSize + 10));
            break;
        // `code` holds only instructions so far, so its size is also the current offset. Targets
        // run from 0 to 39 bytes past the opcode just added and can fall inside an operand, which
        // then executes as an instruction.
        case Op::JumpIfTrue: case Op::Jump:
            // Forward or back a little, now and then anywhere: the budget ends loops.
            word(code, below(static_cast<std::uint32_t>(code.size()) + 40));
            break;
        default:
            break;
        }
    }

    // The choices for a program all draw from this one sequence, so adding or reordering a draw
    // changes what each seed produces.
    std::mt19937 random_;
    std::vector<std::pair<std::size_t, std::uint32_t>> literalAt_; // operand position, literal index
};

void expectSame(const ScriptContext& fast, const reference::Context& slow, std::span<const std::uint8_t> fastShared,
                std::span<const std::uint8_t> slowShared, const std::string& where)
{
    // A failed ASSERT leaves only this function, so the caller has to look at HasFatalFailure
    // itself. Activity and error text come first because they tell the most about a difference.
    ASSERT_EQ(fast.active(), slow.active()) << where;
    ASSERT_EQ(fast.errorText(), slow.errorText()) << where;
    ASSERT_EQ(fast.pc(), slow.pc()) << where;
    ASSERT_EQ(fast.sp(), slow.sp()) << where;
    ASSERT_EQ(fast.frame(), slow.frame()) << where;
    ASSERT_EQ(fast.localSize(), slow.localSize()) << where;
    ASSERT_EQ(fast.waitCount(), slow.waitCount()) << where;
    // Exact equality is right for these floats: both machines add the same values in the same
    // order.
    ASSERT_EQ(fast.elapsed(), slow.elapsed()) << where;
    ASSERT_TRUE(std::equal(fast.stack().begin(), fast.stack().end(), slow.stack().begin(), slow.stack().end()))
        << where << ": stack bytes";
    ASSERT_TRUE(std::equal(fastShared.begin(), fastShared.end(), slowShared.begin(), slowShared.end()))
        << where << ": shared bytes";
}

TEST(ScriptMachineAgainstReference, RandomTextProgramsLeaveTheSameMachineStepByStepAndRunByRun)
{
    std::uint64_t steps = 0;
    std::uint64_t textErrors = 0;
    for (std::uint32_t seed = 1; seed <= 40000; ++seed) {
        Program program(seed);
        // Every third seed uses the puzzle sizes, so both pairs of stack and shared memory are
        // covered.
        const bool puzzle = seed % 3 == 0;
        const std::uint32_t stackSize = puzzle ? kPuzzleScriptStackSize : kLevelScriptStackSize;
        const std::uint32_t sharedSize = puzzle ? 1024 : 1048;
        const std::vector<std::uint8_t> data = program.build(stackSize, sharedSize);
        std::vector<std::uint8_t> fastShared = program.sharedMemory(sharedSize);
        // A copy, because each machine writes to its own memory. The contexts keep spans of these
        // vectors, which must not be resized while the contexts are in use.
        std::vector<std::uint8_t> slowShared = fastShared;
        ScriptContext fast(stackSize, fastShared);
        reference::Context slow(stackSize, slowShared);
        const std::array<std::int32_t, 3> arguments{7, -1, 300};
        ASSERT_EQ(fast.start(data, 4, arguments), slow.start(data, 4, arguments));
        const NativeTable fastTable{kSlots, std::size(kSlots), nullptr, &countFallback};
        const reference::Table slowTable{kReferenceSlots, std::size(kReferenceSlots), nullptr, &countFallback};
        const std::string name = "seed " + std::to_string(seed);
        // A few frames of single steps, then whole runs.
        for (int frame = 0; frame < 6 && slow.active(); ++frame) {
            // Frames 0, 2 and 4 take up to 40 single steps, which show the very instruction where
            // the machines part. Frames 1, 3 and 5 use run, which adds the waiting time and the
            // budget that step does not have. A wait begun in one kind of frame can go on in the
            // other.
            if (frame % 2 == 0) {
                for (int i = 0; i < 40; ++i) {
                    const bool fastGoesOn = fast.step(fastTable);
                    // Each machine steps exactly once per pass, the fast one above and the
                    // reference inside the assertion. Their answers must agree before the states
                    // are compared, since the loop continues on the fast machine's answer alone.
                    ASSERT_EQ(fastGoesOn, slow.step(slowTable)) << name;
                    ++steps;
                    expectSame(fast, slow, fastShared, slowShared, name + ", step " + std::to_string(i));
                    if (!fastGoesOn)
                        break;
                }
            } else {
                fast.run(fastTable, 16.0f);
                slow.run(slowTable, 16.0f);
                expectSame(fast, slow, fastShared, slowShared, name + ", run in frame " + std::to_string(frame));
            }
            if (::testing::Test::HasFatalFailure())
                return;
        }
        // Reading one machine is enough, as the comparisons have shown the error texts to be
        // equal.
        const std::string_view error = slow.errorText();
        textErrors += error == "text out of its memory" || error == "text beyond its block" ? 1 : 0;
    }
    // Guards against a generator that produces programs which end too early to test much: over
    // 40,000 seeds this asks for more than 7.5 single steps each on average, not counting the
    // instructions inside run.
    EXPECT_GT(steps, 300'000u);
    EXPECT_GT(textErrors, 1000u) << "programs reach the text checks";
}

} // namespace
} // namespace duskward::vmtest
