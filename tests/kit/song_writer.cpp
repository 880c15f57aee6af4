/*
 * Builds song data in memory: a sequence chunk from chained event calls, and the container file
 * that holds such chunks. The event methods funnel through `event`, which appends a delta and the
 * given bytes to one event buffer, while `section` fills a table kept apart from it. `chunk` joins
 * header, table and events only when asked, so a section can be set before or after the events it
 * points to. `songFile` then wraps finished chunks and does not inspect them.
 */
#include "kit/song_writer.h"

#include "kit/byte_writer.h"

#include <cassert>

namespace kit {
namespace {

void bigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int width)
{
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint8_t byte(int value)
{
    return static_cast<std::uint8_t>(value);
}

} // namespace

std::vector<std::uint8_t> encodeDelta(std::uint32_t delta)
{
    // The lowest group goes in first and stays last, without the high bit; higher groups are put
    // in front. A delta of 0 still gives one byte, and 200 gives 81 48 in hex.
    std::vector<std::uint8_t> groups{static_cast<std::uint8_t>(delta & 0x7F)};
    for (delta >>= 7; delta != 0; delta >>= 7)
        groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (delta & 0x7F)));
    return groups;
}

SequenceWriter::SequenceWriter(std::uint32_t rate, std::size_t sectionEntries, std::uint32_t tempo, std::uint8_t kind)
    : rate_(rate), tempo_(tempo), kind_(kind), sections_(sectionEntries, 0)
{
}

std::uint32_t SequenceWriter::here() const
{
    // The fixed header takes 16 bytes (4 + 1 + 1 + 4 + 4 + 2) and each section entry 4, so with
    // four entries the first event is at 32. The table's size is set at construction, so offsets
    // taken earlier stay valid.
    return static_cast<std::uint32_t>(16 + 4 * sections_.size() + events_.size());
}

SequenceWriter& SequenceWriter::section(std::size_t entry, std::uint32_t offset)
{
    assert(entry < sections_.size());
    sections_[entry] = offset;
    return *this;
}

SequenceWriter& SequenceWriter::event(std::uint32_t delta, std::initializer_list<std::uint8_t> statusAndData)
{
    const std::vector<std::uint8_t> encoded = encodeDelta(delta);
    events_.insert(events_.end(), encoded.begin(), encoded.end());
    events_.insert(events_.end(), statusAndData.begin(), statusAndData.end());
    return *this;
}

SequenceWriter& SequenceWriter::noteOn(std::uint32_t delta, int track, int note, int velocity)
{
    // The track is ORed into the status byte, so it must fit in 4 bits: 32 would turn 0x90 into
    // 0xB0, a controller event.
    return event(delta, {byte(0x90 | track), byte(note), byte(velocity)});
}

SequenceWriter& SequenceWriter::noteOff(std::uint32_t delta, int track, int note)
{
    // One data byte only: a note-off carries no velocity here.
    return event(delta, {byte(0x80 | track), byte(note)});
}

SequenceWriter& SequenceWriter::controller(std::uint32_t delta, int track, int number, int value)
{
    return event(delta, {byte(0xB0 | track), byte(number), byte(value)});
}

SequenceWriter& SequenceWriter::scriptMarker(std::uint32_t delta, int number, int value, int track)
{
    return event(delta, {byte(0xB0 | track), 103, byte(number), byte(value)});
}

SequenceWriter& SequenceWriter::program(std::uint32_t delta, int track, int program)
{
    return event(delta, {byte(0xC0 | track), byte(program)});
}

SequenceWriter& SequenceWriter::tempo(std::uint32_t delta, std::uint32_t tempo)
{
    // Only the low 24 bits are written: 500000 becomes 07 A1 20 in hex.
    return event(delta, {0xFF, 0x33, byte(tempo >> 16), byte(tempo >> 8), byte(tempo)});
}

SequenceWriter& SequenceWriter::end(std::uint32_t delta)
{
    return event(delta, {0xFF, 0x2F});
}

SequenceWriter& SequenceWriter::raw(std::span<const std::uint8_t> bytes)
{
    events_.insert(events_.end(), bytes.begin(), bytes.end());
    return *this;
}

SequenceWriter& SequenceWriter::raw(std::initializer_list<std::uint8_t> bytes)
{
    return raw(std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::vector<std::uint8_t> SequenceWriter::chunk() const
{
    // No end event is added; the caller writes it with `end` if the sequence needs one.
    std::vector<std::uint8_t> out{'D', 'S', 'E', 'Q', 0, kind_};
    bigEndian(out, tempo_, 4);
    bigEndian(out, rate_, 4);
    bigEndian(out, static_cast<std::uint32_t>(sections_.size()), 2);
    for (const std::uint32_t offset : sections_)
        bigEndian(out, offset, 4);
    out.insert(out.end(), events_.begin(), events_.end());
    return out;
}

std::vector<std::uint8_t> songFile(const SongFileLayout& layout)
{
    ByteWriter out;
    out.text("MIDB").u8(layout.id);
    // An override lets a test write a count that disagrees with the contents. Without one the size
    // is cut to 8 bits, so 256 entries would be written as 0.
    out.u8(layout.entryCount.value_or(static_cast<std::uint8_t>(layout.entries.size())));
    out.u8(layout.blockCount.value_or(static_cast<std::uint8_t>(layout.blocks.size())));
    for (const auto& block : layout.blocks)
        out.bytes(block);
    for (const SongEntry& entry : layout.entries) {
        out.u16(entry.lengthField.value_or(static_cast<std::uint16_t>(entry.data.size())));
        out.u16(0xEEEE);
        out.fixedText(entry.name, 8);
        out.bytes(entry.data);
    }
    return out.take();
}

std::vector<std::uint8_t> songFile(std::uint8_t id, const std::string& sequenceName, std::span<const std::uint8_t> chunk)
{
    SongFileLayout layout;
    layout.id = id;
    layout.entries.push_back({sequenceName, {chunk.begin(), chunk.end()}, std::nullopt});
    return songFile(layout);
}

} // namespace kit
