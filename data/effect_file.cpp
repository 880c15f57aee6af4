// The effect table of a G3DB body: 96-byte records (offsets from the body start):
//   0 particle count, 4 particle life, 8 emission period, 12 expires, 16 follows source,
//   20 random start angle, 24 emission duration, 28 start value (all i32), 32 the spare byte (s8),
//   36 draw style (i32), 40 the sprite's 48-byte texture header, 88 track count, 92 track table.
// Keys of velocity kinds are 16 bytes {f32 x, y, z, i32 time}; of colour and sprite-cell kinds
// 8 bytes {i16 x, y, z, time}; of every other kind 4 bytes {i16 value, i16 time}.
#include "data/effect.h"

#include "common/files.h"
#include "data/chunk.h"
#include "data/data_path.h"
#include "data/decode_budget.h"
#include "data/key_tracks.h"
#include "data/level_file.h"
#include "data/texture.h"

#include <algorithm>
#include <compare>
#include <map>

namespace duskward {
namespace {

constexpr std::uint64_t kEffectSpriteHeaderAt = 40;
constexpr std::uint64_t kEffectTrackCountAt = 88;
constexpr std::uint64_t kEffectTrackTableAt = 92;

std::uint64_t effectKeySize(std::int32_t kind)
{
    if (kind >= kEffectTrackVelocity && kind <= kEffectTrackRandomTurnedVelocity)
        return 16;
    if (kind == kEffectTrackColour || kind == kEffectTrackSpriteCell)
        return 8;
    return 4;
}

EffectKey readEffectKey(ByteReader& file, std::int32_t kind, std::uint64_t at)
{
    EffectKey key;
    switch (effectKeySize(kind)) {
    case 16:
        key.values = {file.readF32At(at), file.readF32At(at + 4), file.readF32At(at + 8)};
        key.time = file.readI32At(at + 12);
        break;
    case 8:
        key.values = {static_cast<float>(file.readI16At(at)), static_cast<float>(file.readI16At(at + 2)),
                      static_cast<float>(file.readI16At(at + 4))};
        key.time = file.readI16At(at + 6);
        break;
    default:
        key.values[0] = static_cast<float>(file.readI16At(at));
        key.time = file.readI16At(at + 2);
        break;
    }
    return key;
}

// What a sprite is decoded from: where its texels lie in the file, its width and height and
// whether they are RGB565. Records with the same source show the same picture.
struct SpriteSource {
    std::uint64_t texels = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool rgb565 = false;

    auto operator<=>(const SpriteSource&) const = default;
};

// The sprites of one file: each source decoded once, from one budget.
struct SpriteDecoding {
    DecodeBudget budget;
    std::map<SpriteSource, SharedImage> decoded;
};

// The sprite whose texture header is at `header`, empty when it does not decode or the budget has
// run out.
SharedImage readSprite(ByteReader& file, std::uint64_t bodyStart, std::uint64_t header, SpriteDecoding& sprites)
{
    const bool rgb565 = (file.readU8At(header + kTextureFlagsAt) & kTextureFlagRgb565) != 0;
    const SpriteSource source{bodyStart + file.readU32At(header + kTextureDataOffsetAt), file.readU16At(header),
                              file.readU16At(header + 2), rgb565};
    if (const auto known = sprites.decoded.find(source); known != sprites.decoded.end())
        return known->second;
    RgbaImage picture;
    if (!sprites.budget.take(std::uint64_t{source.width} * source.height, 4) ||
        !decodeTwiddledTexture(file.span(), bodyStart, header, picture))
        return SharedImage();
    SharedImage sprite(std::move(picture));
    sprites.decoded.emplace(source, sprite);
    return sprite;
}

EffectDefinition readEffectRecord(ByteReader& file, std::uint64_t bodyStart, std::uint64_t at,
                                  SpriteDecoding& sprites)
{
    EffectDefinition d;
    d.particleCount = std::clamp(file.readI32At(at), 0, kEffectMaxParticles);
    d.particleLife = file.readI32At(at + 4);
    d.emissionPeriod = std::max(file.readI32At(at + 8), 1);
    d.expires = file.readI32At(at + 12) != 0;
    d.followsSource = file.readI32At(at + 16) != 0;
    d.randomStartAngle = file.readI32At(at + 20) != 0;
    d.emissionDuration = file.readI32At(at + 24);
    d.startValue = static_cast<float>(file.readI32At(at + 28));
    d.spareByte = file.readI8At(at + 32);
    d.drawStyle = std::clamp(file.readI32At(at + 36), kEffectDrawTurnedSprite, kEffectDrawStreak);
    // A sprite that does not decode leaves the picture empty; the effect still counts.
    d.sprite = readSprite(file, bodyStart, at + kEffectSpriteHeaderAt, sprites);
    d.tracks = readKeyTracks<float>(file, bodyStart, file.readU32At(at + kEffectTrackCountAt),
                                    file.readU32At(at + kEffectTrackTableAt), effectKeySize, readEffectKey);
    return d;
}

} // namespace

std::uint64_t effectSpriteDecodeLimit(std::uint64_t fileSize)
{
    return limitForSize(fileSize, kEffectSpriteDecodePerFileByte, kEffectSpriteDecodeFloor);
}

bool readEffectDefinitions(std::span<const std::uint8_t> bytes, std::uint64_t bodyOffset,
                           std::vector<EffectDefinition>& out)
{
    ByteReader file(bytes);
    SpriteDecoding sprites{DecodeBudget(effectSpriteDecodeLimit(bytes.size())), {}};
    const std::uint32_t count = file.readU32At(bodyOffset + kG3dbEffectCountAt);
    const std::uint64_t table = bodyOffset + file.readU32At(bodyOffset + kG3dbEffectTableAt);
    for (std::uint32_t i = 0; i < count && i < kEffectMaxDefinitions; ++i) {
        const std::uint64_t at = table + kEffectRecordSize * i;
        if (!file.fits(at, kEffectRecordSize))
            return false;
        out.push_back(readEffectRecord(file, bodyOffset, at, sprites));
    }
    return true;
}

bool readLevelEffects(std::span<const std::uint8_t> file, std::vector<EffectDefinition>& out)
{
    return readHostedTable(file, KeyTrackHost::LevelFile, out, readEffectDefinitions);
}

bool readLevelEffects(const std::string& gameFolder, std::int32_t levelNumber, const std::string& fileName,
                      std::vector<EffectDefinition>& out)
{
    return readHostedTable(levelFilePath(gameFolder, levelNumber, fileName), KeyTrackHost::LevelFile, out,
                           readEffectDefinitions);
}

bool readModelEffects(std::span<const std::uint8_t> file, std::vector<EffectDefinition>& out)
{
    return readHostedTable(file, KeyTrackHost::ModelFile, out, readEffectDefinitions);
}

bool readModelEffects(const std::string& gameFolder, const std::string& path, std::vector<EffectDefinition>& out)
{
    return readHostedTable(joinDataPath(gameFolder, path), KeyTrackHost::ModelFile, out, readEffectDefinitions);
}

} // namespace duskward
