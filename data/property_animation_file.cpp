// The property animation table of a G3DB body: 20-byte records (offsets from the body start):
//   0 length (i32), 4 start value (i32), 8 four bytes nothing reads, 12 track count (u32),
//   16 track table (u32).
// Keys of colour tracks are 8 bytes {i16 red, green, blue, time}; of every other kind 4 bytes
// {i16 value, i16 time}.
#include "data/property_animation.h"

#include "data/chunk.h"
#include "data/data_path.h"
#include "data/key_tracks.h"
#include "data/level_file.h"

namespace duskward {
namespace {

constexpr std::uint64_t kPropertyTrackCountAt = 12;
constexpr std::uint64_t kPropertyTrackTableAt = 16;

std::uint64_t propertyKeySize(std::int32_t kind)
{
    return kind == kPropertyTrackColour ? 8 : 4;
}

PropertyKey readPropertyKey(ByteReader& file, std::int32_t kind, std::uint64_t at)
{
    PropertyKey key;
    if (kind == kPropertyTrackColour) {
        key.values = {file.readI16At(at), file.readI16At(at + 2), file.readI16At(at + 4)};
        key.time = file.readI16At(at + 6);
    } else {
        key.values[0] = file.readI16At(at);
        key.time = file.readI16At(at + 2);
    }
    return key;
}

} // namespace

bool readPropertyAnimations(std::span<const std::uint8_t> bytes, std::uint64_t bodyOffset,
                            std::vector<PropertyAnimation>& out)
{
    ByteReader file(bytes);
    const std::uint32_t count = file.readU32At(bodyOffset + kG3dbPropertyAnimationCountAt);
    const std::uint64_t table = bodyOffset + file.readU32At(bodyOffset + kG3dbPropertyAnimationTableAt);
    for (std::uint32_t i = 0; i < count && i < kPropertyAnimationMaxCount; ++i) {
        const std::uint64_t at = table + kPropertyAnimationRecordSize * i;
        if (!file.fits(at, kPropertyAnimationRecordSize))
            return false;
        PropertyAnimation& a = out.emplace_back();
        a.length = file.readI32At(at);
        a.startValue = file.readI32At(at + 4);
        a.tracks = readKeyTracks<std::int32_t>(file, bodyOffset, file.readU32At(at + kPropertyTrackCountAt),
                                               file.readU32At(at + kPropertyTrackTableAt), propertyKeySize,
                                               readPropertyKey);
    }
    return true;
}

bool readLevelPropertyAnimations(std::span<const std::uint8_t> file, std::vector<PropertyAnimation>& out)
{
    return readHostedTable(file, KeyTrackHost::LevelFile, out, readPropertyAnimations);
}

bool readLevelPropertyAnimations(const std::string& gameFolder, std::int32_t levelNumber, const std::string& fileName,
                                 std::vector<PropertyAnimation>& out)
{
    return readHostedTable(levelFilePath(gameFolder, levelNumber, fileName), KeyTrackHost::LevelFile, out,
                           readPropertyAnimations);
}

bool readModelPropertyAnimations(std::span<const std::uint8_t> file, std::vector<PropertyAnimation>& out)
{
    return readHostedTable(file, KeyTrackHost::ModelFile, out, readPropertyAnimations);
}

bool readModelPropertyAnimations(const std::string& gameFolder, const std::string& path,
                                 std::vector<PropertyAnimation>& out)
{
    return readHostedTable(joinDataPath(gameFolder, path), KeyTrackHost::ModelFile, out, readPropertyAnimations);
}

} // namespace duskward
