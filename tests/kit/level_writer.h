#pragma once
// Writer of level files: a "DRAM" chunk whose payload is the 1072-byte level header followed by
// whatever sections, script blocks and texts a test adds. Rows are given in the file's own
// layout (the File* records below, every field the file has); `LevelWriter` places them after
// the header, sets the section's offset and count, and returns the payload offset it used, so
// a test can also point other fields at them or overwrite counts and offsets by hand.
#include "kit/byte_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kit {

using Point3 = std::array<float, 3>;
using Rgb = std::array<std::uint8_t, 3>;

// Section numbers: the offset of section n is header word n (payload offset 4n); sections
// 235-248 have an i16 count at payload offset 912 + 2 (n - 235).
enum LevelSection : int {
    kSectionTriggerRows = 235,
    kSectionZoneRows = 236,
    kSectionEntryPoints = 237,
    kSectionActors = 238,
    kSectionObjects = 239,
    kSectionSceneCharacters = 240,
    kSectionEffectEmitters = 241,
    kSectionAnimatedLights = 242,
    kSectionLights = 243,
    kSectionPathNodes = 244,
    kSectionSpots = 245,
    kSectionWaypoints = 246,
    kSectionFootstepTables = 247,
    kSectionScriptEntries = 248,
    kSectionCollisionGrid = 249,
    kSectionTriggerGeometry = 250,
};

struct FileTriggerRow { // 16 bytes
    std::int16_t camera = -1;
    std::int32_t enterScript = 0;
    std::int32_t leaveScript = 0;
};

struct FileZoneRow { // 32 bytes
    std::int32_t flags = 0;
    std::int32_t enterScript = 0;
    std::int32_t leaveScript = 0;
    std::int32_t actionScript = 0;
    std::int32_t itemScript = 0;
    std::int16_t facingDirection = 0;
    std::int16_t facingTolerance = 0;
    std::array<std::int16_t, 4> items{-1, -1, -1, -1};
};

struct FileEntryPoint { // 36 bytes
    Point3 position{};
    float heading = 0.0f;
    std::int16_t id = 0;
    std::int16_t camera = 0;
    std::int16_t defaultTag = 0; // 100 makes the entry the default one
    std::int32_t arrivalScript = 0;
};

struct FileActor { // 208 bytes
    std::int16_t number = 0;
    std::uint16_t startMode = 0;
    std::uint8_t flags = 0;
    std::int16_t kind = 0;
    std::int16_t progressSlot = -1;
    std::int16_t activitySwitch = 0;
    std::int16_t activityTenths = 0;
    Point3 position{};
    std::array<float, 2> angles{};
    float heading = 0.0f;
    std::array<std::pair<std::int8_t, std::int8_t>, 24> pairs{};
};

struct FileObject { // 180 bytes
    Point3 position{};
    Point3 angles{};
    std::int16_t model = 0;
    std::int16_t moveAnimation = 0;
    std::int16_t progressSlot = 0;
    std::uint16_t flags = 0;
    // The four part blocks (read when flags & 0x84 == 0x84; always written).
    std::array<std::int8_t, 4> partEffect{};
    std::array<std::int16_t, 4> partBone{};
    std::array<std::int8_t, 4> partAnimation{};
};

struct FileSceneCharacter { // 64 bytes
    Point3 position{};
    std::array<float, 2> angles{};
    float heading = 0.0f;
    std::int16_t model = 0;
    std::uint16_t flags = 0;
};

struct FileEffectEmitter { // 28 bytes
    std::int8_t effect = -1;
    std::uint16_t flags = 0;
    Point3 position{};
    std::array<float, 2> unread{};
    float value = 0.0f;
};

struct FileAnimatedLight { // 16 bytes
    std::int8_t propertyAnimation = -1;
    std::uint16_t flags = 0;
    Point3 position{};
};

struct FileLight { // 24 bytes
    Point3 position{};
    Rgb lit{};
    Rgb dark{};
    std::int16_t innerRadius = 0;
    std::int16_t radius = 0;
};

struct FilePathNode { // 32 bytes, plus its neighbour list written elsewhere
    Point3 position{};
    std::vector<std::uint8_t> neighbours;
};

struct FileWaypoint { // 28 bytes
    Point3 position{};
    std::array<float, 2> angles{}; // at 12 and 16: an object's or creature's first two angles
    float heading = 0.0f;
};

struct FileFootstepTable { // 144 bytes
    std::array<std::int16_t, 72> column{};
};

struct FileScriptEntry { // 8 bytes
    std::int16_t id = 0;
    std::int32_t codePosition = 0;
};

struct FilePlane { // 20 bytes
    std::int32_t kind = 0;
    Point3 normal{};
    float d = 0.0f;
};

// A collision face: 24 bytes for a simple face (id, flags, step, plane), 108 for a face, which
// adds the edge count and four edge records (those not given are written as zeros).
struct FileFace {
    std::int16_t id = -1;
    std::uint8_t flags = 0;
    std::uint8_t step = 0;
    FilePlane plane;
    std::int32_t edgeCount = 0;
    std::vector<FilePlane> edges;
};

struct FileCollisionGrid {
    float originX = 0.0f;
    float originY = 0.0f;
    std::array<float, 4> unread{};
    float cellWidth = 100.0f;
    float cellHeight = 100.0f;
    std::vector<FileFace> simpleFaces;
    std::vector<FileFace> faces;
    std::vector<std::pair<std::int16_t, std::int16_t>> faceIds; // (state word, tag)
    // The index entries of each cell (cx + 16 cy); an empty list gives an empty cell.
    std::array<std::vector<std::uint16_t>, 256> cellLists;
};

// A flat floor at height 0 over -2000 .. 2000 in x and 0 .. 4000 in y: one face in every cell.
FileCollisionGrid flatFloorGrid();

struct FileTriggerPlane { // 104 bytes
    FilePlane plane;
    std::int32_t edgeCount = 0;
    std::vector<FilePlane> edges;
};

struct FileTriggerGeometry {
    std::vector<FileTriggerPlane> planes;
    std::vector<std::vector<FilePlane>> zones; // each zone's bounding planes
};

class LevelWriter {
public:
    // The header with its magic words, every count and offset 0.
    LevelWriter();

    // Header values.
    void setMagic(std::uint32_t first, std::uint32_t second);
    void setLevelFlags(std::int32_t flags);
    void setScripts(std::int32_t enter, std::int32_t levelChange, std::int32_t action);
    void setAmbient(Rgb lit, Rgb dark);
    void setEventSound(int index, std::int16_t sound);
    void setActorSound(int kind, int event, std::int16_t sound);
    void setHeroAnimationModel(std::int16_t model);
    void setLevelEffect(int index, std::int8_t effect);
    void setSectionOffset(int section, std::uint32_t offset);
    void setSectionCount(int section, std::int16_t count);
    void setTextBlockOffset(std::uint32_t offset);

    // The payload offset where the next appended byte goes.
    std::uint32_t here() const { return static_cast<std::uint32_t>(payload_.size()); }
    // Appends bytes at the next multiple of 4 and returns their payload offset.
    std::uint32_t append(std::span<const std::uint8_t> bytes);
    // Appends a script block (tag 2, context size, a non-zero word, 4 zero bytes, the code) and
    // returns its code position.
    std::uint32_t addScript(std::span<const std::uint8_t> code, std::uint16_t contextSize = 0);

    // Each appends its rows, sets the section's offset and count, and returns the offset.
    std::uint32_t addTriggerRows(const std::vector<FileTriggerRow>& rows);
    std::uint32_t addZoneRows(const std::vector<FileZoneRow>& rows);
    std::uint32_t addEntryPoints(const std::vector<FileEntryPoint>& rows);
    std::uint32_t addActors(const std::vector<FileActor>& rows);
    std::uint32_t addObjects(const std::vector<FileObject>& rows);
    std::uint32_t addSceneCharacters(const std::vector<FileSceneCharacter>& rows);
    std::uint32_t addEffectEmitters(const std::vector<FileEffectEmitter>& rows);
    std::uint32_t addAnimatedLights(const std::vector<FileAnimatedLight>& rows);
    std::uint32_t addLights(const std::vector<FileLight>& rows);
    // The neighbour lists go before the node table; a node without neighbours gets count 0 and
    // offset 0.
    std::uint32_t addPathNodes(const std::vector<FilePathNode>& rows);
    std::uint32_t addSpots(const std::vector<Point3>& rows);
    std::uint32_t addWaypoints(const std::vector<FileWaypoint>& rows);
    std::uint32_t addFootstepTables(const std::vector<FileFootstepTable>& rows);
    std::uint32_t addScriptEntries(const std::vector<FileScriptEntry>& rows);
    // Section 249 and 250: their tables, then the section header (or the header first, with
    // SectionHeader::beforeTables: then a prefix of the file cuts the tables one by one); sets the
    // section offset and returns the header's offset.
    enum class SectionHeader { afterTables, beforeTables };
    std::uint32_t addCollisionGrid(const FileCollisionGrid& grid, SectionHeader header = SectionHeader::afterTables);
    std::uint32_t addTriggerGeometry(const FileTriggerGeometry& geometry,
                                     SectionHeader header = SectionHeader::afterTables);
    // The text block (count, table offset) with its table and NUL-ended texts; sets word 884.
    std::uint32_t addTexts(const std::vector<std::string>& texts);

    // Raw access for patching any payload byte.
    ByteWriter& payload() { return payload_; }
    const std::vector<std::uint8_t>& payloadBytes() const { return payload_.data(); }

    // The level file: one "DRAM" chunk holding the payload, with `trailingCount` trailing words.
    std::vector<std::uint8_t> file(std::uint32_t trailingCount = 0) const;

private:
    std::uint32_t addTable(int section, std::size_t count, std::uint32_t offset);
    // The offset of a section header of `size` bytes: reserved before the tables, or placed after.
    std::uint32_t reserveSectionHeader(SectionHeader header, std::size_t size);
    std::uint32_t placeSectionHeader(SectionHeader header, std::uint32_t reserved, std::size_t size);

    ByteWriter payload_;
};

// Payload offset of the header fields the writer sets.
inline constexpr std::size_t kLevelHeaderBytes = 1072;

} // namespace kit
