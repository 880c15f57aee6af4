/*
 * Decodes the fields of WEAP and HAND chunk files. Each reader has a form that takes the bytes and
 * one that loads a named file from a folder and hands its bytes to the first. The byte forms check
 * the tag and a minimum size before they read at fixed offsets; the second block and the animation
 * rows are also checked against the payload size stored in the file. Failure is not reported
 * alike: some readers reset their output first, while others leave it as it was, and the path
 * forms keep to the same behaviour when the file cannot be loaded.
 */
#include "data/weapon_files.h"

#include "common/files.h"
#include "data/byte_reader.h"
#include "data/chunk.h"
#include "data/data_path.h"
#include "data/texture.h"

namespace duskward {
namespace {

// WEAP layout (file offsets).
constexpr std::uint64_t kWeapPayloadSizeAt = 4;
constexpr std::uint64_t kWeapModelIndexAt = 16;
constexpr std::uint64_t kWeapKindAt = 20;
constexpr std::uint64_t kWeapByteIndicesAt = 24;
constexpr std::uint64_t kWeapSlotPairsAt = 32;
constexpr std::uint64_t kWeapSecondBlockAt = 48;
constexpr std::uint64_t kWeapRowsAt = 52;
constexpr std::uint64_t kWeapRowSize = 20;
// The shortest files that the readers take.
constexpr std::uint64_t kWeapSlotsMinSize = 48;
// Long enough to hold the 32-bit second block offset at 48.
constexpr std::uint64_t kWeapMinSize = 52;
// Rows are read only from payloads of at least this size.
constexpr std::uint64_t kWeapRowsMinPayload = 60;

// The second block (block offsets).
constexpr std::uint64_t kSecondBlockSize = 32;
constexpr std::uint64_t kSecondByteIndicesAt = 8;
constexpr std::uint64_t kSecondSlotPairsAt = 16;

constexpr std::size_t kSlotPairCount = 8;
constexpr std::size_t kSlotPairsPerHalf = 4;
constexpr std::uint8_t kSlotKindEffect = 1;
constexpr std::uint8_t kSlotKindPropertyAnimation = 3;
constexpr std::uint8_t kByteIndexNone = 255;

// HAND layout (file offsets).
constexpr std::uint64_t kHandMinSize = 36;
constexpr std::uint64_t kHandColourAt = 16;
constexpr std::uint64_t kHandBeamColourAt = 20;
constexpr std::uint64_t kHandValuesAt = 28;
constexpr std::uint64_t kHandOnAt = 32;
constexpr std::uint64_t kHandBeamModeAt = 33;

// The size test comes first, so a caller may read any fixed offset below `minSize` once this
// returns true. Offsets taken from the file itself need their own checks.
bool isChunkFile(std::span<const std::uint8_t> file, std::uint32_t tag, std::uint64_t minSize)
{
    ByteReader reader(file);
    return file.size() >= minSize && reader.fits(0, 4) && reader.readU32At(0) == tag;
}

// Maps 255 to -1 and keeps 0 to 254 as they are.
std::int32_t byteIndex(std::uint8_t value)
{
    return value == kByteIndexNone ? -1 : value;
}

// A 7-bit colour channel of a hand file widened to 8 bits; a byte with its top bit set is full.
std::uint32_t handChannel(std::uint8_t value)
{
    // 0x40 becomes 128 and 0x7F becomes 254, so only a byte of 0x80 or more reaches 255.
    return (value & 0x80) ? 255u : std::uint32_t{value} * 2;
}

bool readFile(const std::string& folder, const std::string& name, std::vector<std::uint8_t>& out)
{
    return readDataFile(joinDataPath(folder, name), out);
}

} // namespace

// The model index and effect list are reset even on failure, but the optional outputs are not: the
// effect count is written only once the tag and size pass, and the two animation lists are
// appended to, so entries they already hold stay in front. Pairs of other kinds are skipped.
bool readWeaponSlots(std::span<const std::uint8_t> file, std::int32_t& modelIndex,
                     std::vector<std::int32_t>& effectIndices, std::int32_t* firstHalfEffectCount,
                     std::vector<std::int32_t>* propertyAnimationsLow, std::vector<std::int32_t>* propertyAnimationsHigh)
{
    modelIndex = -1;
    effectIndices.clear();
    if (!isChunkFile(file, kTagWeap, kWeapSlotsMinSize))
        return false;
    ByteReader reader(file);
    modelIndex = reader.readI16At(kWeapModelIndexAt);
    for (std::size_t pair = 0; pair < kSlotPairCount; ++pair) {
        // Taken before pair 4 is looked at, so it counts the effects of pairs 0 to 3. With kinds
        // 1, 3, 1, 0 in the first half the count is 2, and effects from the second half follow
        // from position 2 of the list.
        if (pair == kSlotPairsPerHalf && firstHalfEffectCount)
            *firstHalfEffectCount = static_cast<std::int32_t>(effectIndices.size());
        const std::uint8_t kind = reader.readU8At(kWeapSlotPairsAt + 2 * pair);
        const std::int32_t index = reader.readU8At(kWeapSlotPairsAt + 2 * pair + 1);
        if (kind == kSlotKindEffect) {
            effectIndices.push_back(index);
        } else if (kind == kSlotKindPropertyAnimation) {
            std::vector<std::int32_t>* list = pair < kSlotPairsPerHalf ? propertyAnimationsLow : propertyAnimationsHigh;
            if (list)
                list->push_back(index);
        }
    }
    return true;
}

bool readWeaponSlots(const std::string& folder, const std::string& file, std::int32_t& modelIndex,
                     std::vector<std::int32_t>& effectIndices, std::int32_t* firstHalfEffectCount,
                     std::vector<std::int32_t>* propertyAnimationsLow, std::vector<std::int32_t>* propertyAnimationsHigh)
{
    std::vector<std::uint8_t> bytes;
    // A load failure leaves the same reset values as a file with the wrong tag; the optional
    // outputs stay as they were.
    if (!readFile(folder, file, bytes)) {
        modelIndex = -1;
        effectIndices.clear();
        return false;
    }
    return readWeaponSlots(bytes, modelIndex, effectIndices, firstHalfEffectCount, propertyAnimationsLow,
                           propertyAnimationsHigh);
}

// False does not mean that `out` is empty: a block whose model index is 0 or negative is still
// decoded in full, and only the result tells it apart. A missing or out-of-range block leaves the
// default values.
bool readWeaponSecondSlots(std::span<const std::uint8_t> file, WeaponSecondBlock& out)
{
    out = WeaponSecondBlock{};
    if (!isChunkFile(file, kTagWeap, kWeapMinSize))
        return false;
    ByteReader reader(file);
    const std::uint64_t payloadSize = reader.readU32At(kWeapPayloadSizeAt);
    const std::uint64_t blockOffset = reader.readU32At(kWeapSecondBlockAt);
    // Held in 64 bits, so an offset near 2^32 cannot wrap past the size check.
    if (blockOffset == 0 || payloadSize < blockOffset + kSecondBlockSize ||
        file.size() < kChunkHeaderSize + payloadSize)
        return false;

    // The stored offset counts from the payload's start, hence the added chunk header. The
    // sub-reader then takes offsets within the block, whose last slot pair ends exactly at byte
    // 32.
    ByteReader block = reader.sub(kChunkHeaderSize + blockOffset, kSecondBlockSize);
    out.modelIndex = block.readI16At(0);
    for (std::size_t k = 0; k < out.byteIndices.size(); ++k)
        out.byteIndices[k] = byteIndex(block.readU8At(kSecondByteIndicesAt + k));
    for (std::size_t pair = 0; pair < kSlotPairCount; ++pair) {
        const std::uint8_t kind = block.readU8At(kSecondSlotPairsAt + 2 * pair);
        const std::int32_t index = block.readU8At(kSecondSlotPairsAt + 2 * pair + 1);
        const bool low = pair < kSlotPairsPerHalf;
        if (kind == kSlotKindEffect)
            (low ? out.effectsLow : out.effectsHigh).push_back(index);
        else if (kind == kSlotKindPropertyAnimation)
            (low ? out.propertyAnimationsLow : out.propertyAnimationsHigh).push_back(index);
    }
    return out.modelIndex > 0;
}

bool readWeaponSecondSlots(const std::string& folder, const std::string& file, WeaponSecondBlock& out)
{
    std::vector<std::uint8_t> bytes;
    if (!readFile(folder, file, bytes)) {
        out = WeaponSecondBlock{};
        return false;
    }
    return readWeaponSecondSlots(bytes, out);
}

bool readWeaponRecords(std::span<const std::uint8_t> file, std::vector<WeaponAnimationRow>& out)
{
    // On failure `out` keeps its earlier rows; it is cleared only after the tag and the payload's
    // extent have been checked.
    if (!isChunkFile(file, kTagWeap, kChunkHeaderSize))
        return false;
    ByteReader reader(file);
    const std::uint64_t payloadEnd = kChunkHeaderSize + reader.readU32At(kWeapPayloadSizeAt);
    if (file.size() < payloadEnd)
        return false;

    out.clear();
    // A short payload is a valid file without rows. The test also keeps the unsigned subtraction
    // in the reserve from going below zero.
    if (payloadEnd - kChunkHeaderSize < kWeapRowsMinPayload)
        return true;
    // The payload lies inside the file, so the count is bounded by the file's size.
    out.reserve((payloadEnd - kWeapRowsAt) / kWeapRowSize);
    // Only whole rows are taken. With a payload end of 200 there are seven, at 52 to 172, and the
    // 8 bytes from 192 on are left unread.
    for (std::uint64_t at = kWeapRowsAt; at + kWeapRowSize <= payloadEnd; at += kWeapRowSize) {
        WeaponAnimationRow row;
        for (std::size_t k = 0; k < row.animations.size(); ++k)
            row.animations[k] = reader.readI16At(at + 2 * k);
        out.push_back(row);
    }
    return true;
}

bool readWeaponRecords(const std::string& folder, const std::string& file, std::vector<WeaponAnimationRow>& out)
{
    std::vector<std::uint8_t> bytes;
    return readFile(folder, file, bytes) && readWeaponRecords(bytes, out);
}

std::int16_t readWeaponWord(std::span<const std::uint8_t> file)
{
    // The -1 for a rejected file cannot be told from a stored word of -1.
    if (!isChunkFile(file, kTagWeap, kWeapMinSize))
        return -1;
    return ByteReader(file).readI16At(kWeapKindAt);
}

std::int16_t readWeaponWord(const std::string& folder, const std::string& file)
{
    std::vector<std::uint8_t> bytes;
    return readFile(folder, file, bytes) ? readWeaponWord(bytes) : std::int16_t{-1};
}

bool readWeaponByteIndices(std::span<const std::uint8_t> file, std::array<std::int32_t, 7>& out)
{
    // On failure `out` is left as it was, unlike in the slot readers.
    if (!isChunkFile(file, kTagWeap, kWeapMinSize))
        return false;
    ByteReader reader(file);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = byteIndex(reader.readU8At(kWeapByteIndicesAt + k));
    return true;
}

bool readWeaponByteIndices(const std::string& folder, const std::string& file, std::array<std::int32_t, 7>& out)
{
    std::vector<std::uint8_t> bytes;
    return readFile(folder, file, bytes) && readWeaponByteIndices(bytes, out);
}

bool readHandLight(std::span<const std::uint8_t> file, HandLight& out)
{
    out = HandLight{};
    if (!isChunkFile(file, kTagHand, kHandMinSize))
        return false;
    ByteReader reader(file);
    // The first byte lands in the low bits: 0x10, 0x20, 0x80 widen to 0x20, 0x40, 0xFF and give
    // 0xFF4020. The beam colour is not widened; it only loses its top byte.
    out.colour = handChannel(reader.readU8At(kHandColourAt)) | (handChannel(reader.readU8At(kHandColourAt + 1)) << 8) |
                 (handChannel(reader.readU8At(kHandColourAt + 2)) << 16);
    out.beamColour = reader.readU32At(kHandBeamColourAt) & 0x00FFFFFFu;
    for (std::size_t k = 0; k < out.values.size(); ++k)
        out.values[k] = reader.readU8At(kHandValuesAt + k);
    out.on = reader.readU8At(kHandOnAt) != 0;
    out.beamMode = reader.readU8At(kHandBeamModeAt);
    // A light that is off still counts as read, with its colours and values set and its sprites
    // left at their defaults.
    if (!out.on)
        return true;

    // The G3DB chunk is taken right after the HAND payload; the sprites are searched from there
    // and decoded with its body start. A search that would start past the file finds nothing.
    const auto g3db = handFileG3dbOffset(file);
    if (!g3db)
        return true;
    // A sprite that is not found does not make the read fail, so true says nothing about whether
    // the three textures are there.
    findTextureByName(file, *g3db, "FLARE", out.flare);
    findTextureByName(file, *g3db, "GLOW", out.glow);
    findTextureByName(file, *g3db, "LINE", out.line);
    return true;
}

bool readHandLight(const std::string& folder, const std::string& file, HandLight& out)
{
    std::vector<std::uint8_t> bytes;
    // Resets the light as the byte form does, so no values of an earlier file remain after a
    // failed load.
    if (!readFile(folder, file, bytes)) {
        out = HandLight{};
        return false;
    }
    return readHandLight(bytes, out);
}

} // namespace duskward
