#include "script/script_machine.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace duskward {
namespace {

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

std::uint32_t loadU16(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

std::uint32_t loadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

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

} // namespace

bool readScriptBlock(std::span<const std::uint8_t> data, std::uint64_t position, ScriptBlock& block)
{
    if (position > data.size() || data.size() - position < ScriptBlock::kHeaderSize)
        return false;
    const std::uint8_t* p = data.data() + position;
    block.tag = loadU32(p);
    block.localSize = static_cast<std::uint16_t>(loadU16(p + 4));
    block.startWord = static_cast<std::uint16_t>(loadU16(p + 6));
    block.unused = loadU32(p + 8);
    return true;
}

ScriptContext::ScriptContext(std::uint32_t stackSize, std::span<std::uint8_t> sharedMemory)
    : stack_(stackSize, 0), shared_(sharedMemory), sp_(stackSize), frame_(stackSize)
{
}

bool ScriptContext::start(std::span<const std::uint8_t> data, std::uint64_t position,
                          std::span<const std::int32_t> arguments)
{
    code_ = nullptr;
    ScriptBlock block;
    if (position == 0 || !readScriptBlock(data, position, block))
        return false;
    if (block.tag != ScriptBlock::kTag || block.startWord == 0 || block.localSize > stack_.size())
        return false;

    sp_ = stackSize();
    frame_ = stackSize();
    pc_ = 0;
    codeStart_ = position + ScriptBlock::kHeaderSize;
    waitCount_ = 0;
    elapsed_ = 0.0f;
    argumentCount_ = std::min(arguments.size(), kMaxScriptArguments);
    std::copy_n(arguments.begin(), argumentCount_, arguments_.begin());
    error_ = {};
    localSize_ = block.localSize;
    std::fill_n(stack_.begin(), localSize_, std::uint8_t{0});
    codeLength_ = data.size();
    code_ = data.data();
    return true;
}

// The registers of a running context: its code (from the block's first instruction on) and stack,
// its code position, stack top and frame, held in locals while a run steps. The stack is bytes,
// and a store to bytes may change any member, so with the registers as members every instruction
// would read them back from memory. `keep` writes them back; it is done before anything outside
// the run can see the context (an error, the end, a native call) and when a run or a step returns.
// Every operation is put inline: a register object whose address reached a called function would
// have to live in memory.
struct ScriptContext::Registers {
    ScriptContext& context;
    std::span<const std::uint8_t> code; // the script data from the block's first instruction on
    std::span<std::uint8_t> stack;
    std::uint32_t pc = 0;
    std::uint32_t sp = 0;
    std::uint32_t frame = 0;

    explicit Registers(ScriptContext& owner) : context(owner) { load(); }

    [[gnu::always_inline]] void load()
    {
        // A context started on its data has its code start inside it.
        code = context.code_ == nullptr ? std::span<const std::uint8_t>()
                                        : std::span(context.code_ + context.codeStart_,
                                                    context.codeLength_ - context.codeStart_);
        stack = context.stack_;
        pc = context.pc_;
        sp = context.sp_;
        frame = context.frame_;
    }

    [[gnu::always_inline]] void keep() const
    {
        context.pc_ = pc;
        context.sp_ = sp;
        context.frame_ = frame;
    }

    [[gnu::always_inline]] bool fail(std::string_view message)
    {
        keep();
        return context.fail(message);
    }

    // Takes `width` bytes of code at pc (the opcode or an operand) and advances pc past them.
    [[gnu::always_inline]] bool fetch(std::uint64_t width, std::uint64_t& position)
    {
        position = pc;
        if (position + width > code.size())
            return fail(kCodeBeyondBlock);
        pc += static_cast<std::uint32_t>(width);
        return true;
    }

    [[gnu::always_inline]] bool readWord(std::uint32_t& value)
    {
        std::uint64_t at = 0;
        if (!fetch(2, at))
            return false;
        value = loadU16(code.data() + at);
        return true;
    }

    [[gnu::always_inline]] bool readByte(std::uint32_t& value)
    {
        std::uint64_t at = 0;
        if (!fetch(1, at))
            return false;
        value = code[at];
        return true;
    }

    [[gnu::always_inline]] bool readInt(std::int32_t& value)
    {
        std::uint64_t at = 0;
        if (!fetch(4, at))
            return false;
        value = wrap(loadU32(code.data() + at));
        return true;
    }

    [[gnu::always_inline]] bool pushInt(std::int32_t value)
    {
        if (sp < 4)
            return fail(kStackFull);
        sp -= 4;
        storeU32(stack.data() + sp, bits(value));
        return true;
    }

    [[gnu::always_inline]] bool popInt(std::int32_t& value)
    {
        if (std::uint64_t{sp} + 4 > stack.size())
            return fail(kStackEmpty);
        value = wrap(loadU32(stack.data() + sp));
        sp += 4;
        return true;
    }

    // The operands of a two-operand operation: A on top, B beneath it.
    [[gnu::always_inline]] bool popTwo(std::int32_t& a, std::int32_t& b) { return popInt(a) && popInt(b); }

    [[gnu::always_inline]] bool loadInt(std::span<const std::uint8_t> memory, std::uint64_t address,
                                        std::int32_t& value)
    {
        if (address + 4 > memory.size())
            return fail(kVariableOutOfMemory);
        value = wrap(loadU32(memory.data() + address));
        return true;
    }

    [[gnu::always_inline]] bool storeInt(std::span<std::uint8_t> memory, std::uint64_t address, std::int32_t value)
    {
        if (address + 4 > memory.size())
            return fail(kVariableOutOfMemory);
        storeU32(memory.data() + address, bits(value));
        return true;
    }

    // Pushes the text at `address` of `memory` (the stack, the shared memory or the script data):
    // its count + 1 bytes go to the new slot, whose other bytes stay as they were. The text may lie
    // in the stack where the slot goes, so it moves as through a buffer.
    [[gnu::always_inline]] bool pushText(std::span<const std::uint8_t> memory, std::uint64_t address,
                                         std::string_view outside)
    {
        if (address >= memory.size())
            return fail(outside);
        const std::uint64_t size = (memory[address] & ScriptText::kCountMask) + 1u;
        if (address + size > memory.size())
            return fail(outside);
        if (sp < ScriptText::kSlotSize)
            return fail(kStackFull);
        sp -= static_cast<std::uint32_t>(ScriptText::kSlotSize);
        std::memmove(stack.data() + sp, memory.data() + address, size);
        return true;
    }

    // Pops the top text and stores its count + 1 bytes at `address` of `memory`. The slot is popped
    // first, and its bytes stay where they are while they move.
    [[gnu::always_inline]] bool popText(std::span<std::uint8_t> memory, std::uint64_t address)
    {
        if (std::uint64_t{sp} + ScriptText::kSlotSize > stack.size())
            return fail(kStackEmpty);
        const std::uint8_t* text = stack.data() + sp;
        const std::uint64_t size = (text[0] & ScriptText::kCountMask) + 1u;
        sp += static_cast<std::uint32_t>(ScriptText::kSlotSize);
        if (address >= memory.size() || address + size > memory.size())
            return fail(kTextOutOfMemory);
        std::memmove(memory.data() + address, text, size);
        return true;
    }

    // Pops the two top texts, A on top; the first of them (B's) becomes the result.
    [[gnu::always_inline]] bool popTwoTexts(std::uint8_t*& a, std::uint8_t*& b)
    {
        return popTextSlot(a) && popTextSlot(b);
    }

    [[gnu::always_inline]] bool popTextSlot(std::uint8_t*& text)
    {
        if (std::uint64_t{sp} + ScriptText::kSlotSize > stack.size())
            return fail(kStackEmpty);
        text = stack.data() + sp;
        sp += static_cast<std::uint32_t>(ScriptText::kSlotSize);
        return true;
    }

    // A followed by as much of B as fits in 127 characters, in B's slot, which is the new top.
    [[gnu::always_inline]] bool concat()
    {
        std::uint8_t* a = nullptr;
        std::uint8_t* b = nullptr;
        if (!popTwoTexts(a, b))
            return false;
        const std::size_t first = a[0] & ScriptText::kCountMask;
        const std::size_t second = std::min<std::size_t>(b[0] & ScriptText::kCountMask, ScriptText::kMaxCount - first);
        std::memmove(b + 1 + first, b + 1, second);
        std::memcpy(b + 1, a + 1, first);
        b[0] = static_cast<std::uint8_t>(first + second);
        sp -= static_cast<std::uint32_t>(ScriptText::kSlotSize);
        return true;
    }

    // Whether the two top texts are the same: the same length byte, high bit and all, and the
    // same characters.
    [[gnu::always_inline]] bool compareTexts(bool& same)
    {
        std::uint8_t* a = nullptr;
        std::uint8_t* b = nullptr;
        if (!popTwoTexts(a, b))
            return false;
        same = a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0] & ScriptText::kCountMask) == 0;
        return true;
    }
};

// Executes one instruction on the registers. True when the run goes on with the next one in this
// frame, the context's own registers then being stale; false with them kept. Always put inline,
// so that the registers of a run never leave their locals.
[[gnu::always_inline]] inline bool ScriptContext::execute(Registers& r, const NativeTable& table)
{
    const std::uint32_t opcodePc = r.pc;
    std::uint64_t at = 0;
    if (!r.fetch(1, at))
        return false;

    const auto op = static_cast<ScriptOpcode>(r.code[at]);
    const std::span<std::uint8_t> stack = r.stack;
    std::uint32_t w = 0;
    std::uint32_t b = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool same = false;

    switch (op) {
    case ScriptOpcode::Nop:
    case ScriptOpcode::NopAlternate:
        return true;
    case ScriptOpcode::DeclareLocals:
        if (!r.readWord(w))
            return false;
        localSize_ = w;
        return true;
    case ScriptOpcode::PushFrame:
        return r.pushInt(wrap(r.frame));
    case ScriptOpcode::PopFrame:
        if (!r.popInt(x))
            return false;
        r.frame = bits(x);
        return true;
    case ScriptOpcode::PushInt:
        return r.readInt(x) && r.pushInt(x);
    case ScriptOpcode::PushLiteral:
        return r.readWord(w) && r.pushText(r.code, w, kTextBeyondBlock);
    case ScriptOpcode::LoadFrameInt:
        return r.readWord(w) && r.loadInt(stack, std::uint64_t{r.frame} + w, x) && r.pushInt(x);
    case ScriptOpcode::LoadFrameText:
        return r.readWord(w) && r.pushText(stack, std::uint64_t{r.frame} + w, kTextOutOfMemory);
    case ScriptOpcode::LoadVarInt:
        return r.readWord(w) && r.loadInt(stack, w, x) && r.pushInt(x);
    case ScriptOpcode::LoadVarText:
        return r.readWord(w) && r.pushText(stack, w, kTextOutOfMemory);
    case ScriptOpcode::StoreVarInt:
        return r.readWord(w) && r.popInt(x) && r.storeInt(stack, w, x);
    case ScriptOpcode::StoreFrameInt:
        return r.readWord(w) && r.popInt(x) && r.storeInt(stack, std::uint64_t{r.frame} + w, x);
    case ScriptOpcode::StoreVarText:
        return r.readWord(w) && r.popText(stack, w);
    case ScriptOpcode::StoreFrameText:
        return r.readWord(w) && r.popText(stack, std::uint64_t{r.frame} + w);
    case ScriptOpcode::SetFrame:
        r.frame = r.sp;
        return true;
    case ScriptOpcode::Drop:
        if (!r.readWord(w))
            return false;
        if (std::uint64_t{r.sp} + w > stack.size())
            return r.fail(kStackEmpty);
        r.sp += w;
        return true;
    case ScriptOpcode::Reserve:
        if (!r.readWord(w))
            return false;
        if (r.sp < w)
            return r.fail(kStackFull);
        r.sp -= w;
        return true;
    case ScriptOpcode::Call:
        if (!r.readWord(w) || !r.pushInt(wrap(r.pc)))
            return false;
        r.pc = w;
        return true;
    case ScriptOpcode::CallNative: {
        const std::uint32_t callerFrame = r.frame;
        r.frame = r.sp;
        if (!r.readWord(w))
            return false;
        r.keep();
        const bool goesOn = callNative(table, w, callerFrame, opcodePc);
        r.load();
        return goesOn;
    }
    case ScriptOpcode::Return:
        if (!r.popInt(x))
            return false;
        r.pc = bits(x);
        return true;
    case ScriptOpcode::End:
        r.keep();
        code_ = nullptr;
        return false;
    case ScriptOpcode::JumpIfTrue:
        if (!r.readWord(w) || !r.popInt(x))
            return false;
        if (x != 0)
            r.pc = w;
        return true;
    case ScriptOpcode::JumpIfFalse:
        if (!r.readWord(w) || !r.popInt(x))
            return false;
        if (x == 0)
            r.pc = w;
        return true;
    case ScriptOpcode::Jump:
        if (!r.readWord(w))
            return false;
        r.pc = w;
        return true;
    case ScriptOpcode::Equal:
        return r.popTwo(x, y) && r.pushInt(truth(x == y));
    case ScriptOpcode::NotEqual:
        return r.popTwo(x, y) && r.pushInt(truth(x != y));
    case ScriptOpcode::Less:
        return r.popTwo(x, y) && r.pushInt(truth(x < y));
    case ScriptOpcode::Greater:
        return r.popTwo(x, y) && r.pushInt(truth(x > y));
    case ScriptOpcode::LessEqual:
        return r.popTwo(x, y) && r.pushInt(truth(x <= y));
    case ScriptOpcode::GreaterEqual:
        return r.popTwo(x, y) && r.pushInt(truth(x >= y));
    case ScriptOpcode::And:
        return r.popTwo(x, y) && r.pushInt(truth(x != 0 && y != 0));
    case ScriptOpcode::Or:
        return r.popTwo(x, y) && r.pushInt(truth(x != 0 || y != 0));
    case ScriptOpcode::Not:
        return r.popInt(x) && r.pushInt(truth(x == 0));
    case ScriptOpcode::Multiply:
        return r.popTwo(x, y) && r.pushInt(wrap(bits(x) * bits(y)));
    case ScriptOpcode::Divide:
    case ScriptOpcode::Modulo:
        if (!r.popTwo(x, y))
            return false;
        if (y == 0 || (x == INT32_MIN && y == -1))
            return r.fail(kDivisionByZero);
        return r.pushInt(op == ScriptOpcode::Divide ? x / y : x % y);
    case ScriptOpcode::Add:
        return r.popTwo(x, y) && r.pushInt(wrap(bits(x) + bits(y)));
    case ScriptOpcode::Concat:
        return r.concat();
    case ScriptOpcode::Subtract:
        return r.popTwo(x, y) && r.pushInt(wrap(bits(x) - bits(y)));
    case ScriptOpcode::Negate:
        return r.popInt(x) && r.pushInt(wrap(0u - bits(x)));
    case ScriptOpcode::LogicalSame:
        return r.popTwo(x, y) && r.pushInt(truth((x != 0) == (y != 0)));
    case ScriptOpcode::TextEqual:
    case ScriptOpcode::TextDiffer:
        return r.compareTexts(same) && r.pushInt(truth(same == (op == ScriptOpcode::TextEqual)));
    case ScriptOpcode::ClearTop:
        if (!r.readWord(w))
            return false;
        if (std::uint64_t{r.sp} + w > stack.size())
            return r.fail(kStackEmpty);
        std::memset(stack.data() + r.sp, 0, w);
        return true;
    case ScriptOpcode::LogicalXor:
        return r.popTwo(x, y) && r.pushInt(truth((x != 0) != (y != 0)));
    case ScriptOpcode::StoreSharedInt:
        return r.readWord(w) && r.popInt(x) && r.storeInt(shared_, w, x);
    case ScriptOpcode::StoreSharedBit: {
        if (!r.readWord(w) || !r.readByte(b) || !r.popInt(x) || !r.loadInt(shared_, w, y))
            return false;
        const std::uint32_t mask = 1u << (b & 31u);
        return r.storeInt(shared_, w, wrap(x != 0 ? bits(y) | mask : bits(y) & ~mask));
    }
    case ScriptOpcode::StoreSharedText:
        return r.readWord(w) && r.popText(shared_, w);
    case ScriptOpcode::LoadSharedInt:
        return r.readWord(w) && r.loadInt(shared_, w, x) && r.pushInt(x);
    case ScriptOpcode::LoadSharedBit:
        return r.readWord(w) && r.readByte(b) && r.loadInt(shared_, w, x) &&
               r.pushInt(wrap((bits(x) >> (b & 31u)) & 1u));
    case ScriptOpcode::LoadSharedText:
        return r.readWord(w) && r.pushText(shared_, w, kTextOutOfMemory);
    case ScriptOpcode::BitAnd:
        return r.popTwo(x, y) && r.pushInt(x & y);
    case ScriptOpcode::BitOr:
        return r.popTwo(x, y) && r.pushInt(x | y);
    case ScriptOpcode::BitXor:
        return r.popTwo(x, y) && r.pushInt(x ^ y);
    }
    return r.fail(kUnknownInstruction);
}

void ScriptContext::run(const NativeTable& table, float elapsedMs)
{
    if (waitCount_ > 0)
        elapsed_ += elapsedMs;
    if (code_ == nullptr)
        return;
    Registers r(*this);
    for (std::uint32_t executed = 0;; ++executed) {
        if (executed == kScriptInstructionBudget) {
            r.fail(kTooManyInstructions);
            return;
        }
        if (!execute(r, table))
            return;
    }
}

bool ScriptContext::step(const NativeTable& table)
{
    if (code_ == nullptr)
        return false;
    Registers r(*this);
    if (!execute(r, table))
        return false;
    r.keep();
    return true;
}

std::int32_t ScriptContext::frameInt(int offset) const
{
    if (offset < 0)
        return 0;
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at + 4 > stack_.size())
        return 0;
    return wrap(loadU32(stack_.data() + at));
}

void ScriptContext::setFrameInt(int offset, std::int32_t value)
{
    if (offset < 0)
        return;
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at + 4 > stack_.size())
        return;
    storeU32(stack_.data() + at, bits(value));
}

std::string ScriptContext::frameText(int offset) const
{
    std::string text;
    if (offset < 0)
        return text;
    const std::uint64_t at = std::uint64_t{frame_} + static_cast<std::uint64_t>(offset);
    if (at >= stack_.size())
        return text;
    const std::uint64_t count = stack_[at] & ScriptText::kCountMask;
    const std::uint64_t end = std::min<std::uint64_t>(at + 1 + count, stack_.size());
    for (std::uint64_t i = at + 1; i < end && stack_[i] != 0; ++i)
        text.push_back(static_cast<char>(stack_[i]));
    return text;
}

std::int32_t ScriptContext::argument(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= argumentCount_)
        return 0;
    return arguments_[static_cast<std::size_t>(index)];
}

bool ScriptContext::fail(std::string_view message)
{
    error_ = message;
    code_ = nullptr;
    return false;
}

// The native sees its arguments from the frame, which is the stack top during the call (and while
// its number is read); the arguments stay on the stack for the script to remove. Runs on the
// context's own registers, which the native may read.
bool ScriptContext::callNative(const NativeTable& table, std::uint32_t number, std::uint32_t callerFrame,
                               std::uint32_t opcodePc)
{
    const NativeFunction native =
        number < table.slotCount && table.slots != nullptr ? table.slots[number] : nullptr;
    if (native == nullptr) {
        if (table.fallback != nullptr)
            table.fallback(static_cast<int>(number), table.user);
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
        pc_ = opcodePc;
        frame_ = callerFrame;
        return false;
    case NativeResult::Continue:
    default:
        waitCount_ = 0;
        elapsed_ = 0.0f;
        frame_ = callerFrame;
        return true;
    }
}

} // namespace duskward
