/*
 * Assembles script blocks one after another in a single byte buffer, checking each opcode's
 * operand shape before writing it. An operand given as a label goes out as 0 and is recorded as a
 * fixup; endBlock() appends the pooled texts, then patches each fixup with its label's offset.
 * Labels, fixups and pooled texts belong to the open block and are dropped when it ends, so the
 * next block can use the same names. block() has to come before any code, and another block() or
 * finish() closes it.
 */
#include "kit/script_assembler.h"

#include <algorithm>
#include <stdexcept>

namespace kit {
namespace {

// Operand shapes of the instruction set, written out here independently of the machine.
constexpr int kNone = 0;
constexpr int kWord = 1;
constexpr int kInt = 2;
constexpr int kWordByte = 3;
constexpr int kUnknown = -1;

int shapeOf(ScriptOpcode code)
{
    using enum ScriptOpcode;
    switch (code) {
    case DeclareLocals:
    case PushLiteral:
    case LoadFrameInt:
    case LoadFrameText:
    case LoadVarInt:
    case LoadVarText:
    case StoreVarInt:
    case StoreFrameInt:
    case StoreVarText:
    case StoreFrameText:
    case Drop:
    case Reserve:
    case Call:
    case CallNative:
    case JumpIfTrue:
    case JumpIfFalse:
    case Jump:
    case ClearTop:
    case StoreSharedInt:
    case StoreSharedText:
    case LoadSharedInt:
    case LoadSharedText:
        return kWord;
    case PushInt:
        return kInt;
    case StoreSharedBit:
    case LoadSharedBit:
        return kWordByte;
    case Nop:
    case PushFrame:
    case PopFrame:
    case SetFrame:
    case Return:
    case End:
    case Equal:
    case NotEqual:
    case Less:
    case Greater:
    case LessEqual:
    case GreaterEqual:
    case And:
    case Or:
    case Not:
    case Multiply:
    case Divide:
    case Modulo:
    case Add:
    case Concat:
    case Subtract:
    case Negate:
    case LogicalSame:
    case TextEqual:
    case NopAlternate:
    case LogicalXor:
    case TextDiffer:
    case BitAnd:
    case BitOr:
    case BitXor:
        return kNone;
    }
    // Reached for a value outside the enumerators above. No caller asks for kUnknown, so opcode()
    // rejects such a value.
    return kUnknown;
}

std::uint16_t checkedOffset(std::size_t offset)
{
    // 0xFFFF itself still fits; a larger offset would be cut to its low 16 bits and point
    // elsewhere in the block.
    if (offset > 0xFFFF)
        throw std::logic_error("script assembler: offset past 16 bits");
    return static_cast<std::uint16_t>(offset);
}

} // namespace

ScriptAssembler::ScriptAssembler(std::size_t leadingBytes)
{
    out_.zeros(leadingBytes);
}

std::uint32_t ScriptAssembler::block(std::uint16_t localSize, std::uint16_t startWord,
                                     std::uint32_t tag, std::uint32_t unused)
{
    endBlock();
    // Counted from the start of the buffer, leading bytes included, and marks the block's header.
    // Label offsets count from codeStart_, 12 bytes further on.
    const auto position = static_cast<std::uint32_t>(out_.size());
    out_.u32(tag).u16(localSize).u16(startWord).u32(unused);
    codeStart_ = out_.size();
    open_ = true;
    return position;
}

void ScriptAssembler::requireBlock() const
{
    if (!open_)
        throw std::logic_error("script assembler: no block is open");
}

void ScriptAssembler::opcode(ScriptOpcode code, int shape)
{
    requireBlock();
    // A wrong operand width would shift the reading of the instructions after it, so a mismatch
    // throws before anything is written.
    if (shapeOf(code) != shape)
        throw std::logic_error("script assembler: operands do not fit opcode " +
                               std::to_string(static_cast<int>(code)));
    out_.u8(static_cast<std::uint8_t>(code));
}

ScriptAssembler& ScriptAssembler::op(ScriptOpcode code)
{
    opcode(code, kNone);
    return *this;
}

ScriptAssembler& ScriptAssembler::op(ScriptOpcode code, std::uint16_t w)
{
    opcode(code, kWord);
    out_.u16(w);
    return *this;
}

ScriptAssembler& ScriptAssembler::op(ScriptOpcode code, std::uint16_t w, std::uint8_t b)
{
    opcode(code, kWordByte);
    out_.u16(w).u8(b);
    return *this;
}

ScriptAssembler& ScriptAssembler::pushInt(std::int32_t value)
{
    opcode(ScriptOpcode::PushInt, kInt);
    out_.i32(value);
    return *this;
}

ScriptAssembler& ScriptAssembler::callNative(std::uint16_t number)
{
    return op(ScriptOpcode::CallNative, number);
}

ScriptAssembler& ScriptAssembler::opTo(ScriptOpcode code, std::string_view label)
{
    opcode(code, kWord);
    // The fixup keeps a position in the whole buffer, while the value patched in later counts from
    // the block's code start. The label may be defined further on in the block.
    fixups_.push_back({out_.size(), std::string(label)});
    out_.u16(0);
    return *this;
}

ScriptAssembler& ScriptAssembler::pushText(std::string_view characters)
{
    if (characters.size() > duskward::ScriptText::kMaxCount)
        throw std::logic_error("script assembler: text longer than 127 characters");
    // The pool index makes the name unique within the block, and the leading byte 1 keeps it apart
    // from ordinary label names. Equal texts are stored once per push.
    const std::string name = "\x01text" + std::to_string(pool_.size());
    pool_.push_back({name, std::string(characters)});
    return opTo(ScriptOpcode::PushLiteral, name);
}

ScriptAssembler& ScriptAssembler::label(std::string_view name)
{
    requireBlock();
    for (const Label& l : labels_) {
        if (l.name == name)
            throw std::logic_error("script assembler: label defined twice: " + std::string(name));
    }
    labels_.push_back({std::string(name), here()});
    return *this;
}

ScriptAssembler& ScriptAssembler::literal(std::string_view name, std::string_view characters)
{
    // The label lands on the length byte, so an operand naming it addresses the count and not the
    // first character.
    label(name);
    return bytes(scriptText(characters));
}

ScriptAssembler& ScriptAssembler::u8(std::uint8_t v)
{
    requireBlock();
    out_.u8(v);
    return *this;
}

ScriptAssembler& ScriptAssembler::u16(std::uint16_t v)
{
    requireBlock();
    out_.u16(v);
    return *this;
}

ScriptAssembler& ScriptAssembler::u32(std::uint32_t v)
{
    requireBlock();
    out_.u32(v);
    return *this;
}

ScriptAssembler& ScriptAssembler::bytes(const std::vector<std::uint8_t>& b)
{
    requireBlock();
    out_.bytes(b);
    return *this;
}

std::uint32_t ScriptAssembler::here() const
{
    requireBlock();
    return static_cast<std::uint32_t>(out_.size() - codeStart_);
}

std::uint32_t ScriptAssembler::offsetOf(std::string_view label) const
{
    for (const Label& l : labels_) {
        if (l.name == label)
            return l.offset;
    }
    throw std::logic_error("script assembler: unknown label: " + std::string(label));
}

void ScriptAssembler::endBlock()
{
    if (!open_)
        return;
    // Has to run before the patching, which needs these labels, and while open_ is still true,
    // which label() and bytes() require. In a block at 0 holding just a pushText of "hi", the
    // opcode is at 12 and its operand at 13; the text gets offset 3, which is patched in at 13.
    for (const PooledText& text : pool_)
        literal(text.name, text.characters);
    for (const Fixup& fixup : fixups_)
        out_.patchU16(fixup.at, checkedOffset(offsetOf(fixup.label)));
    labels_.clear();
    fixups_.clear();
    pool_.clear();
    open_ = false;
}

std::vector<std::uint8_t> ScriptAssembler::finish()
{
    endBlock();
    return out_.take();
}

std::vector<std::uint8_t> scriptText(std::string_view characters)
{
    if (characters.size() > duskward::ScriptText::kMaxCount)
        throw std::logic_error("script text longer than 127 characters");
    std::vector<std::uint8_t> text;
    text.push_back(static_cast<std::uint8_t>(characters.size()));
    text.insert(text.end(), characters.begin(), characters.end());
    return text;
}

std::vector<std::int32_t> scriptTextWords(std::string_view characters)
{
    std::vector<std::uint8_t> slot = scriptText(characters);
    // The rest of the slot is filled with zeros, then read as little-endian words: "AB" begins 02
    // 41 42 00, so the first word is 0x00424102.
    slot.resize(duskward::ScriptText::kSlotSize);
    std::vector<std::int32_t> words(slot.size() / 4);
    for (std::size_t w = 0; w < words.size(); ++w)
        words[w] = static_cast<std::int32_t>(std::uint32_t{slot[4 * w]} | std::uint32_t{slot[4 * w + 1]} << 8 |
                                             std::uint32_t{slot[4 * w + 2]} << 16 |
                                             std::uint32_t{slot[4 * w + 3]} << 24);
    return words;
}

void callNative(ScriptAssembler& a, std::uint16_t slot, const std::vector<std::int32_t>& arguments, bool result)
{
    // Room for the result is made before the arguments are pushed, so that dropping them
    // afterwards leaves it on top of the stack.
    if (result)
        a.op(ScriptOpcode::Reserve, 4);
    // Pushed from last to first, so the first argument ends on top.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        a.pushInt(*it);
    a.callNative(slot);
    // The calling script removes the arguments itself, 4 bytes each: three of them give Drop 12.
    if (!arguments.empty())
        a.op(ScriptOpcode::Drop, static_cast<std::uint16_t>(4 * arguments.size()));
}

} // namespace kit
