/*
 * Builds the two animation tables in memory and appends them to a body. Each table goes through
 * two buffers: fixed-size records in one, and everything they point at (keys, track tables,
 * texels) in the other. The length of the record block follows from the number of entries, so the
 * body offset of the second buffer is known before a byte is written, and every record can hold
 * final offsets. The file functions at the end wrap a finished body in chunks.
 */
#include "kit/effect_writer.h"

#include "kit/picture_writer.h"

namespace kit {
namespace {

// Must equal the bytes addEffects writes per record: 40 before the texture header, 48 for the
// header and 8 for the track count and offset. All offsets are computed from it.
constexpr std::uint32_t kEffectRecordBytes = 96;
constexpr std::uint32_t kPropertyRecordBytes = 20;

std::int16_t narrow(float v)
{
    // The cast drops the fraction, so 2.9 becomes 2 and -2.9 becomes -2. The truncated value must
    // fit 16 bits.
    return static_cast<std::int16_t>(v);
}

void writeEffectKey(ByteWriter& out, std::int32_t kind, const FileTrackKey& key)
{
    // The size picks the layout: 16 is three floats and a 32-bit time, 8 is three shorts and a
    // short time, 4 is one short and a short time. The smallest layout ignores values[1] and
    // values[2].
    const std::uint32_t size = effectKeyBytes(kind);
    if (size == 16) {
        out.f32(key.values[0]).f32(key.values[1]).f32(key.values[2]).i32(key.time);
    } else if (size == 8) {
        out.i16(narrow(key.values[0])).i16(narrow(key.values[1])).i16(narrow(key.values[2]));
        out.i16(static_cast<std::int16_t>(key.time));
    } else {
        out.i16(narrow(key.values[0])).i16(static_cast<std::int16_t>(key.time));
    }
}

void writePropertyKey(ByteWriter& out, std::int32_t kind, const FileTrackKey& key)
{
    if (propertyKeyBytes(kind) == 8)
        out.i16(narrow(key.values[0])).i16(narrow(key.values[1])).i16(narrow(key.values[2]));
    else
        out.i16(narrow(key.values[0]));
    out.i16(static_cast<std::int16_t>(key.time));
}

// Writes the keys of every track, then the track table, into `extra` (whose first byte lies at
// body offset `base`). Returns the body offset of the table.
template <typename WriteKey>
std::uint32_t writeTracks(ByteWriter& extra, std::uint32_t base, const std::vector<FileTrack>& tracks,
                          WriteKey writeKey)
{
    std::vector<std::uint32_t> keysAt;
    for (const FileTrack& track : tracks) {
        // Recorded even for a track whose keys are skipped, so that keysAt[t] stays in step with
        // tracks[t].
        keysAt.push_back(base + static_cast<std::uint32_t>(extra.size()));
        if (!track.keyCount && !track.keysOffset) {
            for (const FileTrackKey& key : track.keys)
                writeKey(extra, track.kind, key);
        }
    }
    // With base 292 and an empty buffer, one effect track of kind 4 with two keys puts the keys at
    // 292 and the table at 300.
    const auto tableAt = base + static_cast<std::uint32_t>(extra.size());
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const FileTrack& track = tracks[t];
        extra.i32(track.kind);
        extra.u32(track.keyCount.value_or(static_cast<std::uint32_t>(track.keys.size())));
        extra.u32(track.keysOffset.value_or(keysAt[t]));
    }
    return tableAt;
}

} // namespace

std::uint32_t effectKeyBytes(std::int32_t kind)
{
    if (kind >= 0 && kind <= 3)
        return 16;
    return kind == 6 || kind == 11 ? 8 : 4;
}

std::uint32_t propertyKeyBytes(std::int32_t kind)
{
    return kind == 4 ? 8 : 4;
}

std::uint32_t addEffects(G3dbBodyWriter& body, std::span<const FileEffect> effects, std::optional<std::uint32_t> count)
{
    const std::uint32_t recordsAt = body.here();
    // Two effects at body offset 100 fill 100 to 291, so the second buffer starts at 292.
    const auto base = recordsAt + kEffectRecordBytes * static_cast<std::uint32_t>(effects.size());
    ByteWriter records;
    ByteWriter extra;
    for (const FileEffect& e : effects) {
        const std::uint32_t tableAt = writeTracks(extra, base, e.tracks, writeEffectKey);
        // Taken after the track table and before the texels go in, so it is the offset of the
        // first texel.
        const auto texelsAt = base + static_cast<std::uint32_t>(extra.size());
        extra.bytes(wordBytes(e.spriteStored));

        records.i32(e.particleCount).i32(e.particleLife).i32(e.emissionPeriod).i32(e.expires);
        records.i32(e.followsSource).i32(e.randomStartAngle).i32(e.emissionDuration).i32(e.startValue);
        records.i8(e.spareByte).u8(0xCC).u8(0xCC).u8(0xCC).i32(e.drawStyle);
        writeTextureHeader(records, e.spriteWidth, e.spriteHeight, e.spriteFlags, texelsAt, false, 48);
        records.u32(e.trackCount.value_or(static_cast<std::uint32_t>(e.tracks.size())));
        records.u32(e.trackTableOffset.value_or(tableAt));
    }
    // The records must go first, since base counts on the second buffer following them directly.
    body.bytes().bytes(records.data()).bytes(extra.data());
    body.setEffects(count.value_or(static_cast<std::uint32_t>(effects.size())), recordsAt);
    return recordsAt;
}

std::uint32_t addPropertyAnimations(G3dbBodyWriter& body, std::span<const FilePropertyAnimation> animations,
                                    std::optional<std::uint32_t> count)
{
    const std::uint32_t recordsAt = body.here();
    const auto base = recordsAt + kPropertyRecordBytes * static_cast<std::uint32_t>(animations.size());
    ByteWriter records;
    ByteWriter extra;
    for (const FilePropertyAnimation& a : animations) {
        // Property keys share the track code with effects but pass their own key writer, because
        // the same kind number can have another size here: kind 6 takes 4 bytes, not 8.
        const std::uint32_t tableAt = writeTracks(extra, base, a.tracks, writePropertyKey);
        records.i32(a.length).i32(a.startValue).u32(0xCCCCCCCC);
        records.u32(a.trackCount.value_or(static_cast<std::uint32_t>(a.tracks.size())));
        records.u32(a.trackTableOffset.value_or(tableAt));
    }
    body.bytes().bytes(records.data()).bytes(extra.data());
    body.setPropertyAnimations(count.value_or(static_cast<std::uint32_t>(animations.size())), recordsAt);
    return recordsAt;
}

std::vector<std::uint8_t> levelFileWithBody(std::span<const std::uint8_t> body, std::uint32_t dramPayloadBytes)
{
    ByteWriter out;
    writeChunk(out, "DRAM", std::vector<std::uint8_t>(dramPayloadBytes, 0x5A));
    writeG3dbChunk(out, body);
    return out.take();
}

std::vector<std::uint8_t> modelFileWithBody(std::span<const std::uint8_t> body)
{
    ByteWriter out;
    writeChunk(out, "WEAP", std::vector<std::uint8_t>(40, 0x11), 2);
    writeChunk(out, "DRAM", std::vector<std::uint8_t>(8, 0x22));
    writeG3dbChunk(out, body);
    return out.take();
}

} // namespace kit
