#pragma once
// Writers of the game's song files: "MIDB" containers with their blocks and sequence entries, and
// "DSEQ" chunks built from lists of events.
//
// A DSEQ chunk (big-endian numbers): "DSEQ", an unread byte, the kind byte, the initial tempo
// (u32), the rate (u32, delta units x 1000 per second), the section entry count N (u16), N u32
// offsets from the chunk's start, then the events: a variable-length delta, a status byte and its
// data bytes, with no running status.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kit {

// The variable-length form of a delta: 7 bits per byte, the most significant group first, a set
// high bit on every byte but the last.
std::vector<std::uint8_t> encodeDelta(std::uint32_t delta);

class SequenceWriter {
public:
    explicit SequenceWriter(std::uint32_t rate, std::size_t sectionEntries = 0, std::uint32_t tempo = 500000,
                            std::uint8_t kind = 0);

    // The offset in the chunk of the next event written (where a section may start).
    std::uint32_t here() const;
    // Sets section table entry `entry` (entries are 0 until set).
    SequenceWriter& section(std::size_t entry, std::uint32_t offset);

    // One event: the delta, then the status and data bytes as given.
    SequenceWriter& event(std::uint32_t delta, std::initializer_list<std::uint8_t> statusAndData);
    SequenceWriter& noteOn(std::uint32_t delta, int track, int note, int velocity = 100);
    SequenceWriter& noteOff(std::uint32_t delta, int track, int note = 0);
    SequenceWriter& controller(std::uint32_t delta, int track, int number, int value);
    SequenceWriter& volume(std::uint32_t delta, int track, int value) { return controller(delta, track, 7, value); }
    SequenceWriter& pan(std::uint32_t delta, int track, int value) { return controller(delta, track, 10, value); }
    SequenceWriter& sectionMarker(std::uint32_t delta, int value, int track = 0)
    {
        return controller(delta, track, 98, value);
    }
    // Controller 103: three data bytes.
    SequenceWriter& scriptMarker(std::uint32_t delta, int number, int value, int track = 0);
    SequenceWriter& program(std::uint32_t delta, int track, int program);
    // FF 33 and a 24-bit tempo, no length byte.
    SequenceWriter& tempo(std::uint32_t delta, std::uint32_t tempo);
    // FF 2F.
    SequenceWriter& end(std::uint32_t delta = 0);
    // Bytes as they are, without a delta (a cut event, a long delta).
    SequenceWriter& raw(std::span<const std::uint8_t> bytes);
    SequenceWriter& raw(std::initializer_list<std::uint8_t> bytes);

    std::vector<std::uint8_t> chunk() const;

private:
    std::uint32_t rate_;
    std::uint32_t tempo_;
    std::uint8_t kind_;
    std::vector<std::uint32_t> sections_;
    std::vector<std::uint8_t> events_;
};

// One sequence entry of a song file: {u16 length, 2 unread bytes, 8-byte name, data}.
struct SongEntry {
    std::string name; // cut or padded with NUL to 8 bytes
    std::vector<std::uint8_t> data;
    std::optional<std::uint16_t> lengthField; // the data's size unless set
};

struct SongFileLayout {
    std::uint8_t id = 1;
    std::vector<std::vector<std::uint8_t>> blocks; // each written as given (normally 128 bytes)
    std::vector<SongEntry> entries;
    std::optional<std::uint8_t> blockCount; // the number of blocks unless set
    std::optional<std::uint8_t> entryCount; // the number of entries unless set
};

// "MIDB", the id, the entry count, the block count, the blocks, the entries.
std::vector<std::uint8_t> songFile(const SongFileLayout& layout);

// A song of one entry holding the chunk.
std::vector<std::uint8_t> songFile(std::uint8_t id, const std::string& sequenceName, std::span<const std::uint8_t> chunk);

} // namespace kit
