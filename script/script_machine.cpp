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

void ScriptContext::run(const NativeTable& table, float elapsedMs)
{
    if (waitCount_ > 0)
        elapsed_ += elapsedMs;
    for (std::uint32_t executed = 0; code_ != nullptr; ++executed) {
        if (executed == kScriptInstructionBudget) {
            fail(kTooManyInstructions);
            return;
        }
        if (!step(table))
            return;
    }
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

// Takes `width` bytes of code at pc (the opcode or an operand) and advances pc past them.
bool ScriptContext::fetch(std::uint64_t width, std::uint64_t& position)
{
    position = codeStart_ + pc_;
    if (position + width > codeLength_)
        return fail(kCodeBeyondBlock);
    pc_ += static_cast<std::uint32_t>(width);
    return true;
}

bool ScriptContext::readWord(std::uint32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(2, at))
        return false;
    value = loadU16(code_ + at);
    return true;
}

bool ScriptContext::readByte(std::uint32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(1, at))
        return false;
    value = code_[at];
    return true;
}

bool ScriptContext::readInt(std::int32_t& value)
{
    std::uint64_t at = 0;
    if (!fetch(4, at))
        return false;
    value = wrap(loadU32(code_ + at));
    return true;
}

bool ScriptContext::pushInt(std::int32_t value)
{
    if (sp_ < 4)
        return fail(kStackFull);
    sp_ -= 4;
    storeU32(stack_.data() + sp_, bits(value));
    return true;
}

bool ScriptContext::popInt(std::int32_t& value)
{
    if (std::uint64_t{sp_} + 4 > stack_.size())
        return fail(kStackEmpty);
    value = wrap(loadU32(stack_.data() + sp_));
    sp_ += 4;
    return true;
}

bool ScriptContext::pushText(const ScriptText& text)
{
    if (sp_ < ScriptText::kSlotSize)
        return fail(kStackFull);
    sp_ -= static_cast<std::uint32_t>(ScriptText::kSlotSize);
    std::memcpy(stack_.data() + sp_, text.bytes.data(), text.byteSize());
    return true;
}

bool ScriptContext::popText(ScriptText& text)
{
    if (std::uint64_t{sp_} + ScriptText::kSlotSize > stack_.size())
        return fail(kStackEmpty);
    const std::uint8_t* p = stack_.data() + sp_;
    std::memcpy(text.bytes.data(), p, (p[0] & ScriptText::kCountMask) + 1u);
    sp_ += static_cast<std::uint32_t>(ScriptText::kSlotSize);
    return true;
}

// The operands of a two-operand operation: A on top, B beneath it.
bool ScriptContext::popTwo(std::int32_t& a, std::int32_t& b)
{
    return popInt(a) && popInt(b);
}

bool ScriptContext::loadInt(std::span<const std::uint8_t> memory, std::uint64_t address,
                            std::int32_t& value)
{
    if (address + 4 > memory.size())
        return fail(kVariableOutOfMemory);
    value = wrap(loadU32(memory.data() + address));
    return true;
}

bool ScriptContext::storeInt(std::span<std::uint8_t> memory, std::uint64_t address, std::int32_t value)
{
    if (address + 4 > memory.size())
        return fail(kVariableOutOfMemory);
    storeU32(memory.data() + address, bits(value));
    return true;
}

bool ScriptContext::loadText(std::span<const std::uint8_t> memory, std::uint64_t address,
                             ScriptText& text)
{
    if (address >= memory.size())
        return fail(kTextOutOfMemory);
    const std::uint64_t size = (memory[address] & ScriptText::kCountMask) + 1u;
    if (address + size > memory.size())
        return fail(kTextOutOfMemory);
    std::memcpy(text.bytes.data(), memory.data() + address, size);
    return true;
}

bool ScriptContext::storeText(std::span<std::uint8_t> memory, std::uint64_t address,
                              const ScriptText& text)
{
    if (address >= memory.size() || address + text.byteSize() > memory.size())
        return fail(kTextOutOfMemory);
    std::memcpy(memory.data() + address, text.bytes.data(), text.byteSize());
    return true;
}

bool ScriptContext::pushLiteral(std::uint32_t offset)
{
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
bool ScriptContext::callNative(const NativeTable& table, std::uint32_t opcodePc)
{
    const std::uint32_t callerFrame = frame_;
    frame_ = sp_;
    std::uint32_t number = 0;
    if (!readWord(number))
        return false;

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

bool ScriptContext::step(const NativeTable& table)
{
    if (code_ == nullptr)
        return false;
    const std::uint32_t opcodePc = pc_;
    std::uint64_t at = 0;
    if (!fetch(1, at))
        return false;

    // Text buffers are declared only where a text moves: a 128-byte slot is not cleared for
    // integer instructions.
    const auto op = static_cast<ScriptOpcode>(code_[at]);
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
        localSize_ = w;
        return true;
    case ScriptOpcode::PushFrame:
        return pushInt(wrap(frame_));
    case ScriptOpcode::PopFrame:
        if (!popInt(x))
            return false;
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
        const bool same = text.bytes[0] == other.bytes[0] &&
                          std::memcmp(text.bytes.data() + 1, other.bytes.data() + 1, text.count()) == 0;
        return pushInt(truth(same == (op == ScriptOpcode::TextEqual)));
    }
    case ScriptOpcode::ClearTop:
        if (!readWord(w))
            return false;
        if (std::uint64_t{sp_} + w > stack_.size())
            return fail(kStackEmpty);
        std::memset(stack_.data() + sp_, 0, w);
        return true;
    case ScriptOpcode::LogicalXor:
        return popTwo(x, y) && pushInt(truth((x != 0) != (y != 0)));
    case ScriptOpcode::StoreSharedInt:
        return readWord(w) && popInt(x) && storeInt(shared_, w, x);
    case ScriptOpcode::StoreSharedBit: {
        if (!readWord(w) || !readByte(b) || !popInt(x) || !loadInt(shared_, w, y))
            return false;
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
    return fail(kUnknownInstruction);
}

} // namespace duskward
