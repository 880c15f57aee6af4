/*
 * Turns the bytes of a level file into a LevelData. Control runs from readLevelFile, which loads
 * the file, through readLevelBytes, which checks the chunk and magic words and copies the payload,
 * to readSections, readHeaderValues and readTexts, which fill the fields from that copy. These
 * steps share one PayloadReader over out.payload, so that vector must not be resized while they
 * run. A bad chunk or magic word refuses the file; after that, a table that does not fit stays
 * empty and an unusable script position becomes 0.
 */
#include "data/level_file.h"

#include "common/files.h"
#include "data/chunk.h"
#include "data/game_texts.h"

#include <algorithm>
#include <bitset>
#include <utility>

namespace duskward {

namespace {

constexpr std::uint32_t kMagic0 = 0xDEADBEEF;
constexpr std::uint32_t kMagic1 = 0x0131554C;

// Header offsets (payload offsets).
constexpr std::uint64_t kLevelFlagsAt = 16;
constexpr std::uint64_t kEnterScriptAt = 20;
constexpr std::uint64_t kLevelChangeScriptAt = 24;
constexpr std::uint64_t kActionScriptAt = 28;
constexpr std::uint64_t kLitAmbientAt = 36;
constexpr std::uint64_t kDarkAmbientAt = 40;
// 32 i16 values fill bytes 52 to 115, and the 16 x 24 i16 values of the next table fill 116 to
// 883, which is where the text block offset starts.
constexpr std::uint64_t kEventSoundsAt = 52;
constexpr std::uint64_t kActorSoundsAt = 116;
constexpr std::uint64_t kTextBlockAt = 884;
constexpr std::uint64_t kHeroAnimationModelAt = 908;
// One signed byte is read at each of these odd offsets; the byte before each is not used here.
constexpr std::uint64_t kLevelEffectsAt[4] = {1009, 1011, 1013, 1015};

// Sections: the offset of section n is header word n; sections 235-248 have an i16 count at
// 912 + 2 (n - 235).
enum Section : int {
    kTriggerRows = 235,
    kZoneRows = 236,
    kEntryPoints = 237,
    kActors = 238,
    kObjects = 239,
    kSceneCharacters = 240,
    kEffectEmitters = 241,
    kAnimatedLights = 242,
    kLights = 243,
    kPathNodes = 244,
    kSpots = 245,
    kWaypoints = 246,
    kFootstepTables = 247,
    kScriptEntries = 248,
    kCollisionGrid = 249,
    kTriggerGeometry = 250,
};

constexpr std::uint64_t sectionOffsetAt(int section) { return 4 * static_cast<std::uint64_t>(section); }
// Valid only for sections 235 to 248. For 249 it would give 940, which is already the offset word
// of section 235.
constexpr std::uint64_t sectionCountAt(int section) { return 912 + 2 * static_cast<std::uint64_t>(section - kTriggerRows); }
static_assert(sectionOffsetAt(kTriggerRows) == 940 && sectionOffsetAt(kTriggerGeometry) == 1000);
static_assert(sectionCountAt(kTriggerRows) == 912 && sectionCountAt(kScriptEntries) == 938);

constexpr std::uint32_t kMaxLights = 256;
constexpr std::uint32_t kMaxPathNodes = 1024;
// Spots lie 32 bytes apart, but only the three floats at the start of each are read.
constexpr std::uint64_t kSpotReadSize = 12;
constexpr std::uint64_t kCodeBlockHeaderSize = 12;

// The level payload with the operations that every section shares.
class PayloadReader {
public:
    explicit PayloadReader(std::span<const std::uint8_t> payload) : reader_(payload) {}

    ByteReader& bytes() { return reader_; }

    // The section's header count, used as 0 when negative and limited to `limit`.
    std::uint32_t count(int section, std::uint32_t limit)
    {
        // The limit is applied after the sign test, so a stored -1 gives 0 rather than a huge
        // unsigned count.
        const std::int16_t stored = reader_.readI16At(sectionCountAt(section));
        return std::min(stored < 0 ? 0u : static_cast<std::uint32_t>(stored), limit);
    }
    std::uint32_t offset(int section) { return reader_.readU32At(sectionOffsetAt(section)); }

    // The rows of a table section as one reader each, or nothing when the section is absent or
    // count x record size does not fit in the payload.
    template <typename Convert>
    void forEachRow(int section, std::uint32_t count, std::uint64_t recordSize, Convert&& convert)
    {
        // The whole table is checked once before the loop, so a table that is one byte too short
        // yields no rows at all instead of a shortened list.
        const std::uint64_t at = offset(section);
        if (at == 0 || count == 0 || !reader_.fitsArray(at, count, recordSize))
            return;
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each row gets a reader of its own, so the converters use offsets counted from the
            // start of the record, not of the payload.
            ByteReader row = reader_.sub(at + recordSize * i, recordSize);
            convert(row);
        }
    }

    // A code position as stored, or 0 when its block header does not lie in the payload.
    std::int32_t codePosition(std::int32_t stored) const
    {
        // Replacing a bad position with 0 turns it into "no script", so the row itself is kept and
        // later rows keep their index.
        return isCodePositionInside(stored, reader_.length()) ? stored : 0;
    }

private:
    ByteReader reader_;
};

std::array<float, 3> readPoint(ByteReader& row, std::uint64_t at)
{
    return {row.readF32At(at), row.readF32At(at + 4), row.readF32At(at + 8)};
}

std::array<std::uint8_t, 3> readColour(ByteReader& row, std::uint64_t at)
{
    return {row.readU8At(at), row.readU8At(at + 1), row.readU8At(at + 2)};
}

TriggerRow readTriggerRow(PayloadReader& level, ByteReader& row)
{
    TriggerRow out;
    out.camera = row.readI16At(4);
    out.enterScript = level.codePosition(row.readI32At(8));
    out.leaveScript = level.codePosition(row.readI32At(12));
    return out;
}

ZoneRow readZoneRow(PayloadReader& level, ByteReader& row)
{
    ZoneRow out;
    out.flags = row.readI32At(0);
    out.enterScript = level.codePosition(row.readI32At(4));
    out.leaveScript = level.codePosition(row.readI32At(8));
    out.actionScript = level.codePosition(row.readI32At(12));
    // The item script comes before the facing values in the file, while the struct holds it after
    // them; the offsets here follow the file.
    out.itemScript = level.codePosition(row.readI32At(16));
    out.facingDirection = row.readI16At(20);
    out.facingTolerance = row.readI16At(22);
    // Four i16 values at 24, 26, 28 and 30 end exactly at the 32-byte record size that
    // readSections passes.
    for (std::uint64_t k = 0; k < 4; ++k)
        out.acceptedItems[k] = row.readI16At(24 + 2 * k);
    return out;
}

EntryPoint readEntryPoint(PayloadReader& level, ByteReader& row)
{
    EntryPoint out;
    out.x = row.readF32At(0);
    out.y = row.readF32At(4);
    out.z = row.readF32At(8);
    out.heading = row.readF32At(20);
    out.id = row.readI16At(24);
    out.camera = row.readI16At(26);
    // Only the exact value 100 marks a default entry; another nonzero value does not.
    out.isDefault = row.readI16At(28) == 100;
    out.arrivalScript = level.codePosition(row.readI32At(32));
    return out;
}

LevelActor readActor(ByteReader& row)
{
    LevelActor out;
    out.number = row.readI16At(0);
    const std::uint16_t startMode = row.readU16At(4);
    const std::uint8_t flags = row.readU8At(6);
    out.kind = row.readI16At(8);
    const std::int16_t slot = row.readI16At(10);
    // A slot outside 0 to 255 becomes -1, so a stored 300 means the actor has no progress slot.
    out.progressSlot = slot >= 0 && slot <= 255 ? slot : -1;
    const std::int16_t activitySwitch = row.readI16At(12);
    const std::int16_t activityTenths = row.readI16At(14);
    out.position = readPoint(row, 24);
    out.angles = {row.readF32At(36), row.readF32At(40)};
    out.heading = row.readF32At(44);
    // Start modes 1 and 2 both put the actor in play and differ only in aiState: 1 gives state 1
    // and 2 gives state 2. Any other value leaves the actor off with aiState 1.
    out.mode = startMode == 1 || startMode == 2 ? 1 : 0;
    out.active = out.mode == 1;
    out.aiState = startMode == 2 ? 2 : 1;
    // The file counts in tenths of a second and the field in milliseconds, so a stored 25 becomes
    // 2500. Without flag bit 1, or with a switch below 1, the time is -1, which means no timed
    // activity.
    out.activityTime = (flags & 2) != 0 && activitySwitch >= 1 ? static_cast<float>(activityTenths) * 100.0f : -1.0f;
    for (std::uint64_t j = 0; j < 24; ++j) {
        // Kind and value bytes alternate from 160; the last pair is at 206 and 207, the end of the
        // 208-byte record.
        out.slotKinds[j] = row.readI8At(160 + 2 * j);
        out.slotValues[j] = row.readI8At(161 + 2 * j);
    }
    // Slot 7 names a colour animation only for kind 4, and only when its kind byte is nonzero;
    // otherwise colourAnimation keeps its initial -1.
    if (out.kind == 4 && out.slotKinds[7] != 0)
        out.colourAnimation = out.slotValues[7];
    // The animation state holds its own place and heading, so they must start equal to those of
    // the actor.
    out.anim.position = out.position;
    out.anim.heading = out.heading;
    return out;
}

LevelObject readObject(ByteReader& row)
{
    LevelObject out;
    out.position = readPoint(row, 0);
    out.angles = readPoint(row, 12);
    out.model = row.readI16At(24);
    out.moveAnimation = row.readI16At(28);
    const std::int16_t slot = row.readI16At(30);
    out.flags = row.readU16At(32);
    out.shown = (out.flags & 0x2) != 0;
    // The slot number in the row counts only when flag bit 0 is set; otherwise it is ignored and
    // the object has none.
    out.progressSlot = (out.flags & 0x1) != 0 ? slot : -1;
    out.pickable = (out.flags & 0x20) != 0;
    out.moving = (out.flags & 0x8) != 0;
    // Bits 2 and 7 must both be set, so flags of 0x80 alone do not pass. Without them the part
    // effects and animations stay -1 and the bones 0.
    if ((out.flags & 0x84) == 0x84) {
        for (std::uint64_t k = 0; k < 4; ++k) {
            // The blocks start at 36, 68, 100 and 132, and the animation bytes follow separately
            // at 165, 169, 173 and 177, within the 180-byte record.
            const std::uint64_t block = 36 + 32 * k;
            out.partEffect[k] = row.readI8At(block + 1);
            out.partBone[k] = row.readI16At(block + 4);
            out.partAnimation[k] = row.readI8At(165 + 4 * k);
        }
    }
    return out;
}

SceneCharacter readSceneCharacter(ByteReader& row)
{
    SceneCharacter out;
    out.position = readPoint(row, 0);
    out.angles = {row.readF32At(12), row.readF32At(16)};
    out.heading = row.readF32At(20);
    out.model = row.readI16At(24);
    out.flags = row.readU16At(28);
    // The test is for a clear bit: flags of 0 give state 5 (hidden), flags of 1 give state 0.
    out.state = (out.flags & 1) == 0 ? 5 : 0;
    out.anim.position = out.position;
    out.anim.heading = out.heading;
    return out;
}

EffectEmitter readEffectEmitter(ByteReader& row)
{
    EffectEmitter out;
    // Read as a signed byte, so 0xFF becomes -1, the value for no effect.
    out.effect = row.readI8At(1);
    out.flags = row.readU16At(2);
    out.x = row.readF32At(4);
    out.y = row.readF32At(8);
    out.z = row.readF32At(12);
    out.value = row.readF32At(24);
    return out;
}

AnimatedLight readAnimatedLight(ByteReader& row)
{
    AnimatedLight out;
    out.propertyAnimation = row.readI8At(1);
    out.flags = row.readU16At(2);
    out.x = row.readF32At(4);
    out.y = row.readF32At(8);
    out.z = row.readF32At(12);
    out.switchedOn = (out.flags & 1) != 0;
    return out;
}

LevelLight readLight(ByteReader& row)
{
    LevelLight out;
    out.x = row.readF32At(0);
    out.y = row.readF32At(4);
    out.z = row.readF32At(8);
    out.litColour = readColour(row, 12);
    out.darkColour = readColour(row, 16);
    // The radii are whole i16 numbers in the file and become floats here.
    out.innerRadius = row.readI16At(20);
    out.radius = row.readI16At(22);
    return out;
}

LevelWaypoint readWaypoint(ByteReader& row)
{
    LevelWaypoint out;
    out.x = row.readF32At(0);
    out.y = row.readF32At(4);
    out.z = row.readF32At(8);
    out.angles = {row.readF32At(12), row.readF32At(16)};
    out.heading = row.readF32At(20);
    return out;
}

FootstepTable readFootstepTable(ByteReader& row)
{
    FootstepTable out;
    // 72 columns of two bytes make up the 144-byte record, so a change to the array size must go
    // with the record size in readSections.
    for (std::uint64_t c = 0; c < out.column.size(); ++c)
        out.column[c] = row.readI16At(2 * c);
    return out;
}

ScriptEntry readScriptEntry(PayloadReader& level, ByteReader& row)
{
    ScriptEntry out;
    out.id = row.readI16At(0);
    // An entry whose position is refused stays in the list under its id with position 0.
    out.codePosition = level.codePosition(row.readI32At(4));
    return out;
}

// A node's neighbour list holds u8 node indices; those not below the node count are dropped. An
// index that already appeared is dropped too: a repeated link changes no path, and without it a
// hostile file cannot make every node hold 32767 entries.
void readNeighbours(PayloadReader& level, ByteReader& row, std::uint32_t nodeCount, PathNode& node)
{
    const std::int16_t count = row.readI16At(26);
    const std::uint64_t at = row.readU32At(28);
    if (count <= 0 || at == 0)
        return;
    // A list that does not lie wholly in the payload is dropped as a whole, which leaves the node
    // without links.
    const auto list = level.bytes().fits(at, static_cast<std::uint64_t>(count))
                          ? level.bytes().readBytesAt(at, static_cast<std::uint64_t>(count))
                          : std::span<const std::uint8_t>();
    // 256 bits cover any u8 index, so the test needs no range check even when the graph has more
    // nodes than that.
    std::bitset<256> seen;
    for (const std::uint8_t index : list) {
        // With 10 nodes, a stored list of 3, 12, 3, 5 becomes 3, 5: 12 is not a node and the
        // second 3 is a repeat. The order of first appearance is kept.
        if (index >= nodeCount || seen.test(index))
            continue;
        seen.set(index);
        node.neighbours.push_back(index);
    }
}

// Texts: the text block holds a count (1 to 4096) and the offset of a table of that many u32
// text offsets; each text runs up to the next NUL. Every entry gives one text, an empty one when
// it points outside the payload, no NUL follows, or the texts would pass `kLevelMaxTextBytes`.
// Every entry may name one long run of bytes, so the budget pays for the bytes looked at: no
// more than one byte past what is left is looked at, a kept text costs its length, and a run
// without a NUL before the payload's end or past the budget costs what was seen of it.
void readTexts(PayloadReader& level, std::vector<std::string>& texts)
{
    ByteReader& payload = level.bytes();
    const std::uint64_t block = payload.readU32At(kTextBlockAt);
    // The 12 bytes cover the count at +4 and the table offset at +8, the two words read below.
    if (block == 0 || !payload.fits(block, 12))
        return;
    const std::uint32_t count = payload.readU32At(block + 4);
    const std::uint64_t table = payload.readU32At(block + 8);
    if (count < 1 || count > kLevelMaxTexts || table == 0 || !payload.fitsArray(table, count, 4))
        return;
    texts.reserve(count);
    std::uint64_t bytesLeft = kLevelMaxTextBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = payload.readU32At(table + 4 * std::uint64_t{i});
        if (at >= payload.length()) {
            // An empty text is added instead of skipping the entry, so text i still belongs to
            // table entry i. This costs nothing from the budget.
            texts.emplace_back();
            continue;
        }
        // The one extra byte leaves room for the NUL. With 3 bytes left, "abc" and its NUL are
        // found within 4 bytes and kept, while "abcd" shows no NUL in those 4 and reads as empty.
        const std::uint64_t seen = std::min<std::uint64_t>(payload.length() - at, bytesLeft + 1);
        const auto text = ByteReader(payload.bytes() + at, static_cast<std::size_t>(seen)).cstringAt(0);
        if (text) {
            // Found within `seen`, so no longer than what is left.
            bytesLeft -= text->size();
            texts.emplace_back(*text);
        } else {
            // `seen` can be one more than what is left, so the minimum keeps the unsigned budget
            // from wrapping below zero. At 0 left, one byte is still looked at, and only an empty
            // text can be found.
            bytesLeft -= std::min(seen, bytesLeft);
            texts.emplace_back();
        }
    }
}

// The offsets are fixed and need no checks here, because readLevelBytes refuses a payload shorter
// than the header.
void readHeaderValues(ByteReader& payload, LevelData& out)
{
    out.levelFlags = payload.readI32At(kLevelFlagsAt);
    out.heroAnimationModel = payload.readI16At(kHeroAnimationModelAt);
    out.litAmbient = readColour(payload, kLitAmbientAt);
    out.darkAmbient = readColour(payload, kDarkAmbientAt);
    for (std::size_t k = 0; k < out.levelEffects.size(); ++k)
        out.levelEffects[k] = payload.readI8At(kLevelEffectsAt[k]);
    for (std::uint64_t k = 0; k < out.eventSounds.size(); ++k)
        out.eventSounds[k] = payload.readI16At(kEventSoundsAt + 2 * k);
    for (std::uint64_t kind = 0; kind < 16; ++kind) {
        // The table is stored kind by kind: kind 2, event 5 is value 2 x 24 + 5 = 53, at byte 116
        // + 106 = 222.
        for (std::uint64_t event = 0; event < 24; ++event)
            out.actorSounds[kind][event] = payload.readI16At(kActorSoundsAt + 2 * (24 * kind + event));
    }
}

template <typename Row, typename Convert>
void readRows(PayloadReader& level, int section, std::uint32_t count, std::uint64_t recordSize,
              std::vector<Row>& out, Convert&& convert)
{
    // Rows are appended in file order, so row i of the section is element i of the list. Indices
    // stored elsewhere depend on this, so a converter must not skip rows.
    level.forEachRow(section, count, recordSize, [&](ByteReader& row) { out.push_back(convert(row)); });
}

void readSections(PayloadReader& level, LevelData& out)
{
    const auto payload = level.bytes().span();
    // The largest value an i16 count can hold, so it sets no limit of its own.
    constexpr std::uint32_t kAny = 0x7FFF;

    if (const std::uint32_t at = level.offset(kCollisionGrid); at != 0)
        out.hasCollision = readCollisionGrid(payload, at, out.collision);

    // Trigger and zone rows belong to the trigger planes and zones by index: without the
    // geometry they are not read, and never more than there are planes and zones.
    if (readTriggerZones(payload, level.offset(kTriggerGeometry), out.triggers)) {
        // With 5 planes and a stored count of 8, only 5 trigger rows are read. A smaller count is
        // kept, so triggerRows can be shorter than the list of planes.
        const auto planes = static_cast<std::uint32_t>(out.triggers.planes.size());
        const auto zones = static_cast<std::uint32_t>(out.triggers.zones.size());
        readRows(level, kTriggerRows, level.count(kTriggerRows, planes), 16, out.triggerRows,
                 [&](ByteReader& row) { return readTriggerRow(level, row); });
        readRows(level, kZoneRows, level.count(kZoneRows, zones), 32, out.zoneRows,
                 [&](ByteReader& row) { return readZoneRow(level, row); });
    }

    readRows(level, kEntryPoints, level.count(kEntryPoints, kAny), 36, out.entryPoints,
             [&](ByteReader& row) { return readEntryPoint(level, row); });
    readRows(level, kActors, level.count(kActors, kAny), 208, out.actors, readActor);
    readRows(level, kObjects, level.count(kObjects, kAny), 180, out.objects, readObject);
    readRows(level, kSceneCharacters, level.count(kSceneCharacters, kAny), 64, out.sceneCharacters,
             readSceneCharacter);
    readRows(level, kEffectEmitters, level.count(kEffectEmitters, kAny), 28, out.effectEmitters, readEffectEmitter);
    readRows(level, kAnimatedLights, level.count(kAnimatedLights, kAny), 16, out.animatedLights, readAnimatedLight);
    readRows(level, kLights, level.count(kLights, kMaxLights), 24, out.lights, readLight);

    // The limited count serves both as the number of rows and as the bound for neighbour indices.
    // The table is read in full or not at all, so a kept link always points to a node in the list.
    const std::uint32_t nodeCount = level.count(kPathNodes, kMaxPathNodes);
    readRows(level, kPathNodes, nodeCount, 32, out.pathNodes, [&](ByteReader& row) {
        PathNode node;
        node.x = row.readF32At(0);
        node.y = row.readF32At(4);
        node.z = row.readF32At(8);
        readNeighbours(level, row, nodeCount, node);
        return node;
    });

    // Spots need only their first 12 bytes inside the payload; reading stops at the first that
    // does not fit.
    if (const std::uint64_t at = level.offset(kSpots); at != 0) {
        const std::uint32_t count = level.count(kSpots, kAny);
        // The last spot may be cut off after its three floats: two spots at offset 1100 need a
        // payload of 1144 bytes, not 1164. This is why forEachRow, which asks for full records, is
        // not used.
        for (std::uint32_t i = 0; i < count && level.bytes().fits(at + 32 * std::uint64_t{i}, kSpotReadSize); ++i) {
            ByteReader spot = level.bytes().sub(at + 32 * std::uint64_t{i}, kSpotReadSize);
            out.spots.push_back({spot.readF32At(0), spot.readF32At(4), spot.readF32At(8)});
        }
    }

    readRows(level, kWaypoints, level.count(kWaypoints, kAny), 28, out.waypoints, readWaypoint);
    readRows(level, kFootstepTables, level.count(kFootstepTables, kAny), 144, out.footstepTables, readFootstepTable);
    readRows(level, kScriptEntries, level.count(kScriptEntries, kAny), 8, out.scriptEntries,
             [&](ByteReader& row) { return readScriptEntry(level, row); });
}

} // namespace

bool isCodePositionInside(std::int64_t position, std::uint64_t payloadSize)
{
    // Testing the position against the size first keeps the unsigned subtraction from wrapping,
    // and subtracting avoids the overflow that position + 12 could cause. For a payload of 2000
    // bytes, 1988 is accepted and 1989 is not.
    return position > 0 && static_cast<std::uint64_t>(position) <= payloadSize &&
           payloadSize - static_cast<std::uint64_t>(position) >= kCodeBlockHeaderSize;
}

// A default entry wins even over an exact id match. With no default and ids 3, -1, 7, a request
// for -5 gives the entry -1 and a request for 9 falls back to 3. The pointer leads into
// entryPoints and is valid only while that list is unchanged.
const EntryPoint* LevelData::pickStart(std::int32_t requestedId) const
{
    if (entryPoints.empty())
        return nullptr;
    for (const EntryPoint& entry : entryPoints) {
        if (entry.isDefault)
            return &entry;
    }
    for (const EntryPoint& entry : entryPoints) {
        if (entry.id == requestedId || (requestedId < 0 && entry.id < 0))
            return &entry;
    }
    return &entryPoints.front();
}

bool readLevelBytes(std::span<const std::uint8_t> file, LevelData& out)
{
    // Clearing first means an early return leaves no data from a level read before into the same
    // object.
    out = LevelData{};
    Chunk chunk;
    // The size test covers the fixed header, so the magic words and header values below can be
    // read without checks of their own.
    if (!readChunk(file, 0, chunk) || chunk.tag != kTagDram || chunk.payloadSize < kLevelHeaderSize)
        return false;
    ByteReader whole(file);
    const auto payloadBytes = whole.readBytesAt(chunk.payloadOffset(), chunk.payloadSize);
    if (!whole.ok())
        return false;
    // The level keeps its own copy, so the caller may release the file's bytes afterwards.
    out.payload.assign(payloadBytes.begin(), payloadBytes.end());

    PayloadReader level(out.payload);
    if (level.bytes().readU32At(0) != kMagic0 || level.bytes().readU32At(4) != kMagic1) {
        // The payload is the only field filled so far, so emptying it brings `out` back to its
        // initial values.
        out.payload = {};
        return false;
    }
    out.enterScript = level.codePosition(level.bytes().readI32At(kEnterScriptAt));
    out.levelChangeScript = level.codePosition(level.bytes().readI32At(kLevelChangeScriptAt));
    out.actionScript = level.codePosition(level.bytes().readI32At(kActionScriptAt));
    readSections(level, out);
    readHeaderValues(level.bytes(), out);
    readTexts(level, out.texts);
    return true;
}

std::string levelFilePath(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName)
{
    std::string path = dataFolder;
    // A folder that already ends in either separator gets no second one, and an empty folder gives
    // a relative path. "game", 7 and "a.dat" give "game\levels\7\a.dat".
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '\\';
    path += "levels\\";
    path += std::to_string(levelNumber);
    path += '\\';
    path += fileName;
    return path;
}

bool readLevelFile(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                   LevelData& out)
{
    // The buffer can go when the call ends, because `out` holds a copy of the payload.
    std::vector<std::uint8_t> file;
    return readLevelFile(dataFolder, levelNumber, fileName, out, file);
}

bool readLevelFile(const std::string& dataFolder, std::int32_t levelNumber, const std::string& fileName,
                   LevelData& out, std::vector<std::uint8_t>& file)
{
    // Needed although readLevelBytes also resets `out`: that function is not reached when the file
    // cannot be read.
    out = LevelData{};
    file.clear();
    // When the bytes are read but then refused, `file` still holds them, although the result is
    // false.
    if (!readDataFile(levelFilePath(dataFolder, levelNumber, fileName), file) || !readLevelBytes(file, out))
        return false;
    // Runs last because it works on the texts that readLevelBytes has filled. The resource name
    // uses forward slashes, unlike the backslashes of levelFilePath, and must keep that form.
    GameTexts::localise(dataFolder, "levels/" + std::to_string(levelNumber) + "/" + fileName, out.texts);
    return true;
}

} // namespace duskward
