/*
 * Builds a scene file in two stages: the command methods append encoded words to the most recently
 * begun sequence, and file() later puts the header, the sequences and their table together. The
 * stored sequences hold no end word of their own; file() adds it, which is why both size
 * calculations count 2 bytes more per sequence. sequence() has to come before the first command,
 * or the command methods throw std::logic_error. The table is filled from sequenceOffset(), so its
 * entries agree with the positions a test asks for.
 */
#include "kit/scene_writer.h"

#include "kit/byte_writer.h"

#include <stdexcept>

namespace kit {
namespace {

constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint16_t kEndOfSequence = 0xFFFF;
// The header's two unread words hold this, so that a reader that took them would go wrong.
constexpr std::uint32_t kUnread = 0xA5A5A5A5;

void appendWord(std::vector<std::uint8_t>& out, std::uint16_t word)
{
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
}

void appendArguments(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& arguments)
{
    // The count is in bytes, not in arguments: two arguments store 8 here.
    appendWord(out, static_cast<std::uint16_t>(arguments.size() * 4));
    for (const std::uint32_t value : arguments)
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

std::uint16_t SceneWriter::sequence()
{
    sequences_.emplace_back();
    return static_cast<std::uint16_t>(sequences_.size() - 1);
}

SceneWriter& SceneWriter::command(std::uint16_t type, const std::vector<std::uint32_t>& arguments)
{
    if (sequences_.empty())
        throw std::logic_error("a scene command needs a sequence");
    appendWord(sequences_.back(), type);
    appendArguments(sequences_.back(), arguments);
    return *this;
}

SceneWriter& SceneWriter::latent(std::uint16_t type, std::uint16_t continuation,
                                 const std::vector<std::uint32_t>& arguments)
{
    if (sequences_.empty())
        throw std::logic_error("a scene command needs a sequence");
    appendWord(sequences_.back(), static_cast<std::uint16_t>(type | kSceneLatent));
    // The index is stored unchecked, so it may name a sequence that is begun later.
    appendWord(sequences_.back(), continuation);
    appendArguments(sequences_.back(), arguments);
    return *this;
}

SceneWriter& SceneWriter::raw(std::initializer_list<std::uint16_t> words)
{
    if (sequences_.empty())
        throw std::logic_error("scene words need a sequence");
    for (const std::uint16_t word : words)
        appendWord(sequences_.back(), word);
    return *this;
}

std::uint32_t SceneWriter::sequenceOffset(std::uint16_t index, bool tableFirst) const
{
    std::uint32_t at = kHeaderSize + (tableFirst ? static_cast<std::uint32_t>(sequences_.size() * 4) : 0u);
    // With sequences of 4 and 8 bytes the second starts at 16 + 4 + 2 = 22, or at 30 when the
    // 8-byte table comes first. An index past the last one gives the end of the sequences.
    for (std::size_t i = 0; i < index && i < sequences_.size(); ++i)
        at += static_cast<std::uint32_t>(sequences_[i].size() + 2);
    return at;
}

std::vector<std::uint8_t> SceneWriter::file(bool tableFirst) const
{
    const auto count = static_cast<std::uint32_t>(sequences_.size());
    std::uint32_t sequencesSize = 0;
    for (const auto& sequence : sequences_)
        sequencesSize += static_cast<std::uint32_t>(sequence.size() + 2);
    ByteWriter w;
    w.u32(kUnread).u32(tableFirst ? 0 : sequencesSize).u32(count).u32(kUnread);
    const auto writeTable = [&] {
        for (std::uint16_t i = 0; i < count; ++i)
            w.u32(sequenceOffset(i, tableFirst) - kHeaderSize);
    };
    if (tableFirst)
        writeTable();
    for (const auto& sequence : sequences_)
        w.bytes(sequence).u16(kEndOfSequence);
    if (!tableFirst)
        writeTable();
    return w.take();
}

} // namespace kit
