#pragma once
// Writers of the effect and property animation tables of a G3DB body, and of the level and
// model files that carry such a body.
//
// Records are written one after the other at the body's end, followed by each record's track
// table, its keys and (for effects) its sprite texels; the body table's count and offset point at
// the records. Keys are written in the layout of their kind, so a test gives floats for every
// kind and the writer narrows them to 16 bits where the file does.
#include "kit/chunk_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kit {

struct FileTrackKey {
    std::array<float, 3> values{};
    std::int32_t time = 0;
};

struct FileTrack {
    std::int32_t kind = 0;
    std::vector<FileTrackKey> keys;
    // Written in place of the key count and the keys offset when set (keys are then not written).
    std::optional<std::uint32_t> keyCount;
    std::optional<std::uint32_t> keysOffset;
};

inline FileTrack fileTrack(std::int32_t kind, std::vector<FileTrackKey> keys)
{
    FileTrack track;
    track.kind = kind;
    track.keys = std::move(keys);
    return track;
}

struct FileEffect {
    std::int32_t particleCount = 8;
    std::int32_t particleLife = 100;
    std::int32_t emissionPeriod = 10;
    std::int32_t expires = 1;
    std::int32_t followsSource = 0;
    std::int32_t randomStartAngle = 0;
    std::int32_t emissionDuration = 1000;
    std::int32_t startValue = 256;
    std::int8_t spareByte = 0;
    std::int32_t drawStyle = 0;
    // The sprite: its header always; its stored (twiddled) texels after the tables when given.
    std::uint16_t spriteWidth = 0;
    std::uint16_t spriteHeight = 0;
    std::uint8_t spriteFlags = 0;
    std::vector<std::uint16_t> spriteStored;
    std::vector<FileTrack> tracks;
    // Written in place of the track count and the track table offset when set.
    std::optional<std::uint32_t> trackCount;
    std::optional<std::uint32_t> trackTableOffset;
};

struct FilePropertyAnimation {
    std::int32_t length = 1000;
    std::int32_t startValue = -1;
    std::vector<FileTrack> tracks;
    std::optional<std::uint32_t> trackCount;
    std::optional<std::uint32_t> trackTableOffset;
};

// Appends the records, tables, keys and texels, and sets the body table's effect count (or
// `count` when given) and table offset. Returns the body offset of the first record.
std::uint32_t addEffects(G3dbBodyWriter& body, std::span<const FileEffect> effects,
                         std::optional<std::uint32_t> count = std::nullopt);
std::uint32_t addPropertyAnimations(G3dbBodyWriter& body, std::span<const FilePropertyAnimation> animations,
                                    std::optional<std::uint32_t> count = std::nullopt);

// The size of an effect key of `kind` in the file, and of a property animation key.
std::uint32_t effectKeyBytes(std::int32_t kind);
std::uint32_t propertyKeyBytes(std::int32_t kind);

// A level file: a "DRAM" chunk with `dramPayloadBytes` bytes (its trailing count 0), then the
// G3DB chunk with the body.
std::vector<std::uint8_t> levelFileWithBody(std::span<const std::uint8_t> body, std::uint32_t dramPayloadBytes = 24);
// A model file: a "WEAP" chunk with two trailing words, a "DRAM" chunk, then the G3DB chunk.
std::vector<std::uint8_t> modelFileWithBody(std::span<const std::uint8_t> body);

} // namespace kit
