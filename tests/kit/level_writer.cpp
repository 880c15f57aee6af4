/*
 * Assembles a level payload in one growing byte buffer and wraps it as a chunk. The constructor
 * reserves a zeroed header; setters patch fixed positions in it, while the add methods append data
 * at the end and, for tables, also patch the table's offset into the header. Rows go through
 * Record, which fills a zeroed block field by field. Offsets count from the payload's start, and
 * data that a row refers to is appended before that row, so that its offset is known by then.
 */
#include "kit/level_writer.h"

#include "kit/chunk_writer.h"

#include <cassert>

namespace kit {

namespace {

constexpr std::uint32_t kTextBlockWord = 884;

// A section's number is also the index of its 32-bit offset word in the header.
std::uint32_t sectionOffsetAt(int section) { return 4u * static_cast<std::uint32_t>(section); }
// Counts are 16-bit and packed from byte 912 on in section order, so the section after
// kSectionTriggerRows has its count at 914.
std::uint32_t sectionCountAt(int section) { return 912u + 2u * static_cast<std::uint32_t>(section - kSectionTriggerRows); }

// One fixed-size record written field by field at its offsets; unnamed bytes stay zero.
class Record {
public:
    // start_ is taken before zeros() grows the buffer, so it marks the new record's first byte.
    // Aligning the buffer beforehand is up to the caller.
    Record(ByteWriter& out, std::size_t size) : out_(out), start_(out.size()), size_(size) { out.zeros(size); }
    // A record over bytes already written (zeros reserved earlier).
    Record(ByteWriter& out, std::size_t start, std::size_t size) : out_(out), start_(start), size_(size)
    {
        assert(start + size <= out.size());
    }
    // put checks the bounds, then the value is patched over the reserved zeros. Returning the
    // record lets calls be chained, with the fields in any order.
    Record& u8(std::size_t at, std::uint8_t v) { return put(at, 1), out_.patchU8(start_ + at, v), *this; }
    Record& i8(std::size_t at, std::int8_t v) { return u8(at, static_cast<std::uint8_t>(v)); }
    Record& u16(std::size_t at, std::uint16_t v) { return put(at, 2), out_.patchU16(start_ + at, v), *this; }
    Record& i16(std::size_t at, std::int16_t v) { return u16(at, static_cast<std::uint16_t>(v)); }
    Record& u32(std::size_t at, std::uint32_t v) { return put(at, 4), out_.patchU32(start_ + at, v), *this; }
    Record& i32(std::size_t at, std::int32_t v) { return u32(at, static_cast<std::uint32_t>(v)); }
    Record& f32(std::size_t at, float v) { return put(at, 4), out_.patchF32(start_ + at, v), *this; }
    Record& point(std::size_t at, const Point3& p) { return f32(at, p[0]).f32(at + 4, p[1]).f32(at + 8, p[2]); }
    Record& plane(std::size_t at, const FilePlane& p)
    {
        // A plane takes 20 bytes: the kind at 0, the normal at 4 to 15 and d at 16.
        return i32(at, p.kind).point(at + 4, p.normal).f32(at + 16, p.d);
    }
    Record& rgb(std::size_t at, const Rgb& c) { return u8(at, c[0]).u8(at + 1, c[1]).u8(at + 2, c[2]); }

private:
    void put(std::size_t at, std::size_t width) const
    {
        // The check exists only in builds with asserts; the casts keep the parameters used when
        // NDEBUG removes it.
        assert(at + width <= size_);
        (void)at, (void)width;
    }

    // The record keeps the buffer and an offset, not a pointer to its bytes, so it stays usable
    // when the buffer grows. It must not outlive the buffer.
    ByteWriter& out_;
    std::size_t start_;
    std::size_t size_;
};

// A plane, an edge count and four edge records, as faces and trigger planes store them.
void writePolygon(Record& r, std::size_t at, const FilePlane& plane, std::int32_t edgeCount,
                  const std::vector<FilePlane>& edges)
{
    // edgeCount is stored as given and not taken from edges, so the two can differ. The plane and
    // the count take 24 bytes and the four edge slots 20 each, 104 in all; slots without an edge
    // stay zero.
    assert(edges.size() <= 4);
    r.plane(at, plane).i32(at + 20, edgeCount);
    for (std::size_t e = 0; e < edges.size(); ++e)
        r.plane(at + 24 + 20 * e, edges[e]);
}

} // namespace

LevelWriter::LevelWriter()
{
    // The header has to come first: the setters patch absolute positions in it, and appended data
    // must lie behind it.
    payload_.zeros(kLevelHeaderBytes);
    setMagic(0xDEADBEEF, 0x0131554C);
}

void LevelWriter::setMagic(std::uint32_t first, std::uint32_t second)
{
    payload_.patchU32(0, first);
    payload_.patchU32(4, second);
}

void LevelWriter::setLevelFlags(std::int32_t flags)
{
    payload_.patchU32(16, static_cast<std::uint32_t>(flags));
}

void LevelWriter::setScripts(std::int32_t enter, std::int32_t levelChange, std::int32_t action)
{
    payload_.patchU32(20, static_cast<std::uint32_t>(enter));
    payload_.patchU32(24, static_cast<std::uint32_t>(levelChange));
    payload_.patchU32(28, static_cast<std::uint32_t>(action));
}

void LevelWriter::setAmbient(Rgb lit, Rgb dark)
{
    // lit fills bytes 36 to 38 and dark 40 to 42; the bytes at 39 and 43 are left alone.
    for (std::size_t i = 0; i < 3; ++i) {
        payload_.patchU8(36 + i, lit[i]);
        payload_.patchU8(40 + i, dark[i]);
    }
}

void LevelWriter::setEventSound(int index, std::int16_t sound)
{
    // 32 sounds of 2 bytes fill 52 to 115, right up to the actor sounds at 116.
    assert(index >= 0 && index < 32);
    payload_.patchU16(52 + 2 * static_cast<std::size_t>(index), static_cast<std::uint16_t>(sound));
}

void LevelWriter::setActorSound(int kind, int event, std::int16_t sound)
{
    // The sounds form 16 rows of 24 events. Kind 2, event 3 is entry 51, at byte 116 + 102 = 218.
    // The last entry ends at byte 883, just before the text block's word.
    assert(kind >= 0 && kind < 16 && event >= 0 && event < 24);
    payload_.patchU16(116 + 2 * static_cast<std::size_t>(24 * kind + event), static_cast<std::uint16_t>(sound));
}

void LevelWriter::setHeroAnimationModel(std::int16_t model)
{
    payload_.patchU16(908, static_cast<std::uint16_t>(model));
}

void LevelWriter::setLevelEffect(int index, std::int8_t effect)
{
    // The four effects lie on every second byte: 1009, 1011, 1013 and 1015.
    assert(index >= 0 && index < 4);
    payload_.patchU8(1009 + 2 * static_cast<std::size_t>(index), static_cast<std::uint8_t>(effect));
}

void LevelWriter::setSectionOffset(int section, std::uint32_t offset)
{
    assert(section >= kSectionTriggerRows && section <= kSectionTriggerGeometry);
    payload_.patchU32(sectionOffsetAt(section), offset);
}

void LevelWriter::setSectionCount(int section, std::int16_t count)
{
    // The upper limit differs from the one for offsets: sections past kSectionScriptEntries have
    // an offset in the header but no count.
    assert(section >= kSectionTriggerRows && section <= kSectionScriptEntries);
    payload_.patchU16(sectionCountAt(section), static_cast<std::uint16_t>(count));
}

void LevelWriter::setTextBlockOffset(std::uint32_t offset)
{
    payload_.patchU32(kTextBlockWord, offset);
}

std::uint32_t LevelWriter::append(std::span<const std::uint8_t> bytes)
{
    // Pads first, so that the returned offset is the aligned start of the bytes. No header field
    // is set; storing the offset is up to the caller.
    payload_.align(4);
    const std::uint32_t at = here();
    payload_.bytes(bytes);
    return at;
}

FileCollisionGrid flatFloorGrid()
{
    FileCollisionGrid grid;
    grid.originX = -2000.0f;
    grid.originY = 0.0f;
    grid.cellWidth = 250.0f;
    grid.cellHeight = 250.0f;
    // The one face is horizontal, at height 0 and without edges.
    grid.faces = {{-1, 2, 0, {2, {0.0f, 0.0f, 1.0f}, 0.0f}, 0, {}}};
    // Each cell's list holds the single entry 0; addCollisionGrid would write an empty list as a
    // mark instead.
    for (auto& cell : grid.cellLists)
        cell = {0};
    return grid;
}

std::uint32_t LevelWriter::addScript(std::span<const std::uint8_t> code, std::uint16_t contextSize)
{
    payload_.align(4);
    const std::uint32_t at = here();
    // Twelve bytes precede the code (4 + 2 + 2 + 4). The returned offset is that of these bytes,
    // so the code itself starts at offset + 12.
    payload_.u32(2).u16(contextSize).u16(1).zeros(4).bytes(code);
    return at;
}

std::uint32_t LevelWriter::addTable(int section, std::size_t count, std::uint32_t offset)
{
    setSectionOffset(section, offset);
    // The count is narrowed to 16 bits, so a table has to stay within 32767 rows. Adding the same
    // section again points the header at the newer table, while the earlier rows stay in the
    // payload.
    if (section <= kSectionScriptEntries)
        setSectionCount(section, static_cast<std::int16_t>(count));
    return offset;
}

std::uint32_t LevelWriter::addTriggerRows(const std::vector<FileTriggerRow>& rows)
{
    // The table methods share this pattern: align, note the position, append one record per row,
    // then register the table. An empty list still sets an offset, with the count 0.
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows)
        Record(payload_, 16).i16(4, row.camera).i32(8, row.enterScript).i32(12, row.leaveScript);
    return addTable(kSectionTriggerRows, rows.size(), at);
}

std::uint32_t LevelWriter::addZoneRows(const std::vector<FileZoneRow>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        Record r(payload_, 32);
        r.i32(0, row.flags).i32(4, row.enterScript).i32(8, row.leaveScript).i32(12, row.actionScript);
        r.i32(16, row.itemScript).i16(20, row.facingDirection).i16(22, row.facingTolerance);
        // The four item words take bytes 24 to 31, the end of the record.
        for (std::size_t k = 0; k < 4; ++k)
            r.i16(24 + 2 * k, row.items[k]);
    }
    return addTable(kSectionZoneRows, rows.size(), at);
}

std::uint32_t LevelWriter::addEntryPoints(const std::vector<FileEntryPoint>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        // Bytes 12 to 19 and 30 to 31 have no field here and stay zero.
        Record(payload_, 36)
            .point(0, row.position)
            .f32(20, row.heading)
            .i16(24, row.id)
            .i16(26, row.camera)
            .i16(28, row.defaultTag)
            .i32(32, row.arrivalScript);
    }
    return addTable(kSectionEntryPoints, rows.size(), at);
}

std::uint32_t LevelWriter::addActors(const std::vector<FileActor>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        Record r(payload_, 208);
        r.i16(0, row.number).u16(4, row.startMode).u8(6, row.flags).i16(8, row.kind).i16(10, row.progressSlot);
        r.i16(12, row.activitySwitch).i16(14, row.activityTenths).point(24, row.position);
        r.f32(36, row.angles[0]).f32(40, row.angles[1]).f32(44, row.heading);
        // 24 pairs of single bytes fill 160 to 207, up to the record's last byte.
        for (std::size_t j = 0; j < 24; ++j)
            r.i8(160 + 2 * j, row.pairs[j].first).i8(161 + 2 * j, row.pairs[j].second);
    }
    return addTable(kSectionActors, rows.size(), at);
}

std::uint32_t LevelWriter::addObjects(const std::vector<FileObject>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        Record r(payload_, 180);
        r.point(0, row.position).point(12, row.angles).i16(24, row.model).i16(28, row.moveAnimation);
        r.i16(30, row.progressSlot).u16(32, row.flags);
        // Each part has a 32-byte block from 36 on, so part 3 has its effect at 133 and its bone
        // at 136. The animations lie behind these blocks, one in every 4 bytes: 165, 169, 173 and
        // 177.
        for (std::size_t k = 0; k < 4; ++k) {
            r.i8(36 + 32 * k + 1, row.partEffect[k]).i16(36 + 32 * k + 4, row.partBone[k]);
            r.i8(165 + 4 * k, row.partAnimation[k]);
        }
    }
    return addTable(kSectionObjects, rows.size(), at);
}

std::uint32_t LevelWriter::addSceneCharacters(const std::vector<FileSceneCharacter>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        // The last field ends at byte 29, so the remaining 34 bytes of the record are zeros.
        Record(payload_, 64)
            .point(0, row.position)
            .f32(12, row.angles[0])
            .f32(16, row.angles[1])
            .f32(20, row.heading)
            .i16(24, row.model)
            .u16(28, row.flags);
    }
    return addTable(kSectionSceneCharacters, rows.size(), at);
}

std::uint32_t LevelWriter::addEffectEmitters(const std::vector<FileEffectEmitter>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        // The effect is a single byte at 1; byte 0 stays zero.
        Record(payload_, 28)
            .i8(1, row.effect)
            .u16(2, row.flags)
            .point(4, row.position)
            .f32(16, row.unread[0])
            .f32(20, row.unread[1])
            .f32(24, row.value);
    }
    return addTable(kSectionEffectEmitters, rows.size(), at);
}

std::uint32_t LevelWriter::addAnimatedLights(const std::vector<FileAnimatedLight>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows)
        Record(payload_, 16).i8(1, row.propertyAnimation).u16(2, row.flags).point(4, row.position);
    return addTable(kSectionAnimatedLights, rows.size(), at);
}

std::uint32_t LevelWriter::addLights(const std::vector<FileLight>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        // Each colour uses 3 of its 4 bytes, so bytes 15 and 19 stay zero and the radii start at
        // 20.
        Record(payload_, 24)
            .point(0, row.position)
            .rgb(12, row.lit)
            .rgb(16, row.dark)
            .i16(20, row.innerRadius)
            .i16(22, row.radius);
    }
    return addTable(kSectionLights, rows.size(), at);
}

std::uint32_t LevelWriter::addPathNodes(const std::vector<FilePathNode>& rows)
{
    std::vector<std::uint32_t> lists;
    // The lists go in before the rows, because each row needs its list's offset and the rows must
    // lie back to back. A node without neighbours gets the offset 0, which no real list can have,
    // since the header lies there.
    for (const auto& row : rows)
        lists.push_back(row.neighbours.empty() ? 0 : append(row.neighbours));
    // A list holds one byte per neighbour, so the last one may end off a 4-byte boundary.
    payload_.align(4);
    const std::uint32_t at = here();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Record(payload_, 32)
            .point(0, rows[i].position)
            .i16(26, static_cast<std::int16_t>(rows[i].neighbours.size()))
            .u32(28, lists[i]);
    }
    return addTable(kSectionPathNodes, rows.size(), at);
}

std::uint32_t LevelWriter::addSpots(const std::vector<Point3>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    // The position takes the first 12 bytes of a spot; the other 20 stay zero.
    for (const auto& row : rows)
        Record(payload_, 32).point(0, row);
    return addTable(kSectionSpots, rows.size(), at);
}

std::uint32_t LevelWriter::addWaypoints(const std::vector<FileWaypoint>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        Record(payload_, 28)
            .point(0, row.position)
            .f32(12, row.angles[0])
            .f32(16, row.angles[1])
            .f32(20, row.heading);
    }
    return addTable(kSectionWaypoints, rows.size(), at);
}

std::uint32_t LevelWriter::addFootstepTables(const std::vector<FileFootstepTable>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows) {
        Record r(payload_, 144);
        // 72 words of 2 bytes fill the 144 bytes exactly.
        for (std::size_t c = 0; c < 72; ++c)
            r.i16(2 * c, row.column[c]);
    }
    return addTable(kSectionFootstepTables, rows.size(), at);
}

std::uint32_t LevelWriter::addScriptEntries(const std::vector<FileScriptEntry>& rows)
{
    payload_.align(4);
    const std::uint32_t at = here();
    for (const auto& row : rows)
        Record(payload_, 8).i16(0, row.id).i32(4, row.codePosition);
    return addTable(kSectionScriptEntries, rows.size(), at);
}

// With beforeTables the space is taken now and filled in once the tables behind it are placed.
// Otherwise no header bytes are written, and the returned position is merely where the tables
// begin, which placeSectionHeader then ignores.
std::uint32_t LevelWriter::reserveSectionHeader(SectionHeader header, std::size_t size)
{
    payload_.align(4);
    const std::uint32_t at = here();
    if (header == SectionHeader::beforeTables)
        payload_.zeros(size);
    return at;
}

// To be called after the tables, with the same header choice and size as reserveSectionHeader. It
// does not align, so when the header follows the tables, they have to end on a multiple of 4.
std::uint32_t LevelWriter::placeSectionHeader(SectionHeader header, std::uint32_t reserved, std::size_t size)
{
    if (header == SectionHeader::beforeTables)
        return reserved;
    const std::uint32_t at = here();
    payload_.zeros(size);
    return at;
}

// Appends the faces, the face ids, the cell lists and the cell table, noting where each begins,
// and then fills the header that ties them together. No alignment is needed between the first
// three tables, as their records of 24, 108 and 20 bytes are multiples of 4.
std::uint32_t LevelWriter::addCollisionGrid(const FileCollisionGrid& grid, SectionHeader header)
{
    const std::uint32_t reserved = reserveSectionHeader(header, 64);
    const std::uint32_t simpleFaces = here();
    for (const auto& face : grid.simpleFaces)
        Record(payload_, 24).i16(0, face.id).u8(2, face.flags).u8(3, face.step).plane(4, face.plane);
    const std::uint32_t faces = here();
    for (const auto& face : grid.faces) {
        Record r(payload_, 108);
        r.i16(0, face.id).u8(2, face.flags).u8(3, face.step);
        writePolygon(r, 4, face.plane, face.edgeCount, face.edges);
    }
    const std::uint32_t faceIds = here();
    for (const auto& [state, tag] : grid.faceIds)
        Record(payload_, 20).i16(0, state).i16(2, tag);
    const std::uint32_t indexTable = here();
    // Starts count 16-bit entries from the beginning of the index table, not bytes. Lists {5, 6},
    // {} and {7} in the first three cells give 0, 0x8000 and 3, since the first list takes three
    // entries with its closing 0xFFFF.
    std::array<std::uint16_t, 256> firstEntry{};
    std::uint16_t entries = 0;
    for (std::size_t cell = 0; cell < 256; ++cell) {
        if (grid.cellLists[cell].empty()) {
            // An empty cell gets this mark and adds nothing to the index table. Real starts have
            // to stay below 0x8000 to be told from it.
            firstEntry[cell] = 0x8000;
            continue;
        }
        firstEntry[cell] = entries;
        for (const std::uint16_t entry : grid.cellLists[cell])
            payload_.u16(entry);
        payload_.u16(0xFFFF);
        entries = static_cast<std::uint16_t>(entries + grid.cellLists[cell].size() + 1);
    }
    // An odd number of entries would leave the cell table, and a header placed after it, off a
    // 4-byte boundary.
    payload_.align(4);
    const std::uint32_t cellTable = here();
    for (const std::uint16_t first : firstEntry)
        payload_.u16(first);

    const std::uint32_t at = placeSectionHeader(header, reserved, 64);
    // Filled last wherever the header lies, because the offsets it holds are known only now.
    Record r(payload_, at, 64);
    r.f32(0, grid.originX).f32(4, grid.originY);
    for (std::size_t i = 0; i < 4; ++i)
        r.f32(8 + 4 * i, grid.unread[i]);
    r.f32(24, grid.cellWidth).f32(28, grid.cellHeight).u32(32, cellTable).u32(36, indexTable);
    r.u32(40, static_cast<std::uint32_t>(grid.simpleFaces.size())).u32(44, simpleFaces);
    r.u32(48, static_cast<std::uint32_t>(grid.faces.size())).u32(52, faces);
    r.u32(56, static_cast<std::uint32_t>(grid.faceIds.size())).u32(60, faceIds);
    // The 0 passed as the count says nothing about the faces; their numbers are in the section
    // header just written.
    return addTable(kSectionCollisionGrid, 0, at);
}

std::uint32_t LevelWriter::addTriggerGeometry(const FileTriggerGeometry& geometry, SectionHeader header)
{
    const std::uint32_t reserved = reserveSectionHeader(header, 24);
    const std::uint32_t planes = here();
    for (const auto& plane : geometry.planes) {
        Record r(payload_, 104);
        writePolygon(r, 0, plane.plane, plane.edgeCount, plane.edges);
    }
    std::vector<std::uint32_t> zonePlanes;
    for (const auto& zone : geometry.zones) {
        // The planes of all zones form one run, so each zone's start is noted before its planes
        // are appended. The zone rows written afterwards pair that offset with the zone's plane
        // count.
        zonePlanes.push_back(here());
        for (const auto& plane : zone)
            Record(payload_, 20).plane(0, plane);
    }
    const std::uint32_t zones = here();
    for (std::size_t i = 0; i < geometry.zones.size(); ++i)
        Record(payload_, 8).u32(0, static_cast<std::uint32_t>(geometry.zones[i].size())).u32(4, zonePlanes[i]);

    const std::uint32_t at = placeSectionHeader(header, reserved, 24);
    // Both counts are narrowed to 16 bits. Bytes 0 to 3 and 8 to 15 stay zero.
    Record(payload_, at, 24)
        .i16(4, static_cast<std::int16_t>(geometry.planes.size()))
        .i16(6, static_cast<std::int16_t>(geometry.zones.size()))
        .u32(16, planes)
        .u32(20, zones);
    return addTable(kSectionTriggerGeometry, 0, at);
}

std::uint32_t LevelWriter::addTexts(const std::vector<std::string>& texts)
{
    std::vector<std::uint32_t> offsets;
    for (const auto& text : texts) {
        // Offsets are gathered as the strings go in, so the table gets one entry per text in the
        // given order, even for equal texts.
        offsets.push_back(here());
        payload_.cstr(text);
    }
    // The strings can end at any byte, so the table needs aligning. The block after it does not,
    // as the table's entries are 4 bytes each.
    payload_.align(4);
    const std::uint32_t table = here();
    for (const std::uint32_t offset : offsets)
        payload_.u32(offset);
    const std::uint32_t at = here();
    // The block: 4 bytes not read, the count, the table offset.
    payload_.u32(0).u32(static_cast<std::uint32_t>(texts.size())).u32(table);
    // The header points at this block, not at the offset table. A second call moves the word to
    // its own block, so the texts of a level have to go in together.
    setTextBlockOffset(at);
    return at;
}

std::vector<std::uint8_t> LevelWriter::file(std::uint32_t trailingCount) const
{
    // The writer is left unchanged, so a test can go on adding to it and build the file again.
    return chunk("DRAM", payload_.data(), trailingCount);
}

} // namespace kit
