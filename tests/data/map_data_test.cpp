/*
 * Feeds map files, built in memory or in a temporary game folder, to the mesh reader, and screen
 * files to the reader of the map screen's lists, then compares the results with values written out
 * by hand. The mesh tests start from square(), stretch or damage its bytes, and mostly go through
 * readMap, which also checks whether the read had to succeed. The screen tests go through
 * mapScreen, where the position of a data text decides which list it fills. A bad chunk or magic
 * makes a mesh read fail, while tables that are cut or point outside the payload only shorten the
 * result.
 */
#include "data/map_data.h"

#include "common/files.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/map_writer.h"
#include "kit/screen_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Numbers = std::vector<std::int32_t>;

// A square of two triangles joining rooms 3 and 5.
kit::MapMeshRecord square(std::uint16_t kind)
{
    kit::MapMeshRecord mesh;
    mesh.kind = kind;
    mesh.rooms = 0x0503;
    mesh.vertices = {{0, 0}, {10, 0}, {10, -10}, {0, -10}};
    // A face is three vertex indices, its type, then a value that the read triangle keeps: {0, 1,
    // 2, 3, 0x0007} comes back as {0, 1, 2, 7}. Type 3 is the one the reader keeps.
    mesh.faces = {{0, 1, 2, 3, 0x0007}, {0, 2, 3, 3, 0x0001}};
    return mesh;
}

MapMesh squareRead(std::int32_t kind)
{
    // Must stay in step with square(): the same numbers, less the face type, which the reader
    // checks and does not store.
    return {kind, 0x0503, {{0, 0}, {10, 0}, {10, -10}, {0, -10}}, {{0, 1, 2, 7}, {0, 2, 3, 1}}};
}

std::vector<MapMesh> readMap(std::span<const std::uint8_t> file, bool expected = true)
{
    // The list starts with one mesh in it, so a caller that expects an empty result also proves
    // that the reader cleared what was there.
    std::vector<MapMesh> meshes{MapMesh{}};
    EXPECT_EQ(readMapBytes(file, meshes), expected);
    return meshes;
}

TEST(MapMeshes, ReadsEveryMeshWithItsVerticesAndTriangles)
{
    kit::MapFileRecord map;
    map.meshes = {square(2), square(22), square(0)};
    // The two ends of the signed 16-bit range: read as unsigned, or swapped, they would not come
    // back as -32768 and 32767. The fifth vertex is also why this mesh is not compared with
    // squareRead(0) as a whole.
    map.meshes[2].vertices.push_back({-32768, 32767});
    map.trailingCount = 2;
    const auto meshes = readMap(kit::mapFile(map));
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[0], squareRead(2));
    EXPECT_EQ(meshes[1], squareRead(22));
    EXPECT_EQ(meshes[2].vertices.back(), (MapVertex{-32768, 32767}));
}

TEST(MapMeshes, ComeFromTheFolderOfTheHero)
{
    kit::TempGameFolder game;
    kit::MapFileRecord first;
    first.meshes = {square(2)};
    kit::MapFileRecord second;
    second.meshes = {square(222), square(222)};
    game.write("MAPC/12", kit::mapFile(first));
    game.write("MAPA/12", kit::mapFile(second));
    const std::string folder = pathToUtf8(game.path());
    std::vector<MapMesh> meshes;
    // True selects MAPC and false MAPA. The two files hold one and two meshes, so a read from the
    // other folder shows in the count.
    ASSERT_TRUE(readMapMeshes(folder, true, "12", meshes));
    EXPECT_EQ(meshes, std::vector<MapMesh>{squareRead(2)});
    ASSERT_TRUE(readMapMeshes(folder, false, "12", meshes));
    EXPECT_EQ(meshes.size(), 2u);
    // No file was written under this name. The list still holds the two meshes of the read before,
    // which is what makes the check for an empty list below mean something.
    EXPECT_FALSE(readMapMeshes(folder, false, "12b", meshes));
    EXPECT_TRUE(meshes.empty()) << "the list is emptied on failure";
}

TEST(MapMeshes, RefusesShortForeignAndWrongMagicFiles)
{
    kit::MapFileRecord map;
    map.meshes = {square(2)};
    const auto good = kit::mapFile(map);
    kit::MapFileRecord wrongMagic = map;
    wrongMagic.magic = 0x0110010D;
    auto foreign = good;
    // The tag becomes "DRAN"; the rest of the file is unchanged, so the tag alone has to cause the
    // refusal.
    foreign[3] = 'N';
    auto longPayload = good;
    // Raises the length that the chunk header claims, without adding any bytes behind it.
    longPayload[6] = 1;
    // One byte fewer than the four that the magic takes.
    const std::vector<std::uint8_t> threeBytePayload = kit::chunk("DRAM", std::vector<std::uint8_t>{0x0C, 0x01, 0x10});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
    };
    const std::vector<Case> cases{
        {"another magic", kit::mapFile(wrongMagic)},
        {"not DRAM", foreign},
        {"11 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"payload past the file", longPayload},
        {"payload of 3 bytes", threeBytePayload},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(readMap(c.file, false).empty()) << c.name;
    }
}

TEST(MapMeshes, TheMagicAloneOrACountOfZeroGivesNoMeshes)
{
    kit::MapFileRecord none;
    none.meshes = {square(2)};
    // Overrides the count in the header while the square's own data stays in the file, so an empty
    // result comes from the count. Zero and negative counts are both a successful read.
    none.meshCount = 0;
    EXPECT_TRUE(readMap(kit::mapFile(none)).empty());
    none.meshCount = -5;
    EXPECT_TRUE(readMap(kit::mapFile(none)).empty());
    kit::ByteWriter magicOnly;
    magicOnly.u32(kMapMagic);
    EXPECT_TRUE(readMap(kit::chunk("DRAM", magicOnly.data())).empty());
    // The same writer goes on, so the payload is now 10 bytes: magic, a count of 1 and half of a
    // table offset. The full header would take 12.
    magicOnly.u32(1).u16(12); // a count, and a table offset cut short: no table
    EXPECT_TRUE(readMap(kit::chunk("DRAM", magicOnly.data())).empty());
}

TEST(MapMeshes, ACutMeshTableGivesTheWholeEntriesWhateverTheCount)
{
    kit::MapFileRecord map;
    map.meshes = {square(1), square(2), square(3), square(4), square(5)};
    map.meshCount = 100;
    std::uint32_t table = 0;
    auto payload = kit::mapPayload(map, &table);
    // Table entries are 16 bytes. Bytes 0 to 47 of the table hold three whole entries and the cut
    // leaves 8 bytes of the fourth, so three meshes are read although the header claims 100.
    payload.resize(table + 16 * 3 + 8); // ends in the middle of the fourth entry
    const auto meshes = readMap(kit::chunk("DRAM", payload, 1));
    ASSERT_EQ(meshes.size(), 3u);
    EXPECT_EQ(meshes[2], squareRead(3));
}

TEST(MapMeshes, TrianglesNeedTypeThreeAndVerticesThatWereRead)
{
    struct Case {
        const char* name;
        kit::MapFace face;
        bool kept;
    };
    // The square has vertices 0 to 3, so 4 is the first index out of range and 0xFFFF is 65535,
    // not -1. Only the range and the type count: a triangle that names vertex 3 three times is
    // kept.
    const std::vector<Case> cases{
        {"a triangle", {0, 1, 2, 3, 9}, true},
        {"third index equals the vertex count", {0, 1, 4, 3, 0}, false},
        {"first index past the vertices", {0xFFFF, 1, 2, 3, 0}, false},
        {"type 4", {0, 1, 2, 4, 0}, false},
        {"type -1", {0, 1, 2, -1, 0}, false},
        {"the last vertex", {3, 3, 3, 3, 0}, true},
    };
    for (const auto& c : cases) {
        kit::MapFileRecord map;
        map.meshes = {square(2)};
        map.meshes[0].faces = {c.face};
        const auto meshes = readMap(kit::mapFile(map));
        // A refused face costs only itself; its mesh is still in the list.
        ASSERT_EQ(meshes.size(), 1u) << c.name;
        EXPECT_EQ(meshes[0].triangles.size(), c.kept ? 1u : 0u) << c.name;
    }
}

TEST(MapMeshes, VerticesAndFacesOutsideThePayloadAreDropped)
{
    kit::MapFileRecord map;
    map.meshes = {square(2)};
    map.meshes[0].vertexCount = 0xFFFF; // runs on over the faces and the table
    map.meshes[0].faceCount = 0xFFFF;   // runs on over the table
    std::uint32_t table = 0;
    const auto payload = kit::mapPayload(map, &table);
    const auto meshes = readMap(kit::chunk("DRAM", payload));
    ASSERT_EQ(meshes.size(), 1u);
    // The vertices start right behind the 12-byte header and take 4 bytes each, so the claimed
    // 65535 are cut to the whole ones that fit before the payload ends.
    EXPECT_EQ(meshes[0].vertices.size(), (payload.size() - 12) / 4);
    EXPECT_EQ(meshes[0].vertices[3], (MapVertex{0, -10}));
    // The faces run from 28 to the end: the two faces, then 16 bytes of table give one more face
    // whose type is the table's vertex offset (12), so it is skipped.
    EXPECT_EQ(meshes[0].triangles, (std::vector<MapTriangle>{{0, 1, 2, 7}, {0, 2, 3, 1}}));

    kit::MapFileRecord far = map;
    // Without an override the counts follow the lists again, which leaves the offsets patched
    // below as the only damage.
    far.meshes[0].vertexCount.reset();
    far.meshes[0].faceCount.reset();
    auto farPayload = kit::mapPayload(far, &table);
    // 0xFFFFFFFF is the offset where a sum in 32 bits would wrap: adding 4 gives 3, which looks
    // like a place inside the payload.
    for (std::size_t b = 0; b < 4; ++b) {
        farPayload[table + 8 + b] = 0xFF;  // vertices at 0xFFFFFFFF
        farPayload[table + 12 + b] = 0xFF; // faces at 0xFFFFFFFF
    }
    const auto farMeshes = readMap(kit::chunk("DRAM", farPayload));
    ASSERT_EQ(farMeshes.size(), 1u);
    EXPECT_TRUE(farMeshes[0].vertices.empty());
    EXPECT_TRUE(farMeshes[0].triangles.empty());
    // The mesh outlives the loss of both its lists, with its kind intact.
    EXPECT_EQ(farMeshes[0].kind, 2);
}

TEST(MapMeshes, MeshesSharingOneVertexArrayStopAtTheElementBudget)
{
    // 65 entries that all name the same 65535 vertices: 64 of them fit in the budget.
    kit::MapFileRecord map;
    map.meshes = {kit::MapMeshRecord{}};
    map.meshes[0].vertices.resize(0xFFFF, {1, 2});
    std::uint32_t table = 0;
    auto payload = kit::mapPayload(map, &table);
    // The mesh table is the last thing in the payload, so copies of its single entry appended at
    // the end simply lengthen it, and each copy names the same vertices.
    const std::vector<std::uint8_t> entry(payload.begin() + table, payload.begin() + table + 16);
    for (int w = 1; w < 65; ++w)
        payload.insert(payload.end(), entry.begin(), entry.end());
    // The count follows the 4-byte magic, low byte first; 65 fits in that byte, so the other three
    // stay zero.
    payload[4] = 65;
    // 64 x 65535 is 4194240 elements and 65 x 65535 is 4259775. If the budget moves out of that
    // span, this stops the build instead of letting the test lose its point.
    static_assert(64 * 0xFFFF <= kMapMaxElements && 65 * 0xFFFF > kMapMaxElements);
    const auto meshes = readMap(kit::chunk("DRAM", payload));
    ASSERT_EQ(meshes.size(), 64u);
    EXPECT_EQ(meshes[63].vertices.size(), 0xFFFFu);
}

// ---- the map screen file -----------------------------------------------------------------------

std::string doorBytes(const std::vector<std::array<std::uint16_t, 3>>& entries)
{
    return kit::mapDoorText(entries);
}

ScreenFile mapScreen(const std::vector<std::string>& dataTexts)
{
    // Going through the writer and readScreenBytes gives a ScreenFile with both its texts and its
    // raw payload, and the door entries need the payload.
    kit::ScreenWriter w;
    w.text("Plan one");
    for (const auto& text : dataTexts)
        w.dataText(text);
    ScreenFile screen;
    EXPECT_TRUE(readScreenBytes(w.file(), screen));
    return screen;
}

TEST(MapScreenInfo, TablesComeFromTheDataTexts)
{
    // In order: door entries, room pairs, view triples, hidden rooms, plan numbers, extra numbers.
    // A third number of 0 ends the door entries, so {3, 4, 0x0405} is not read, and the lone 12 is
    // too short for a triple.
    const auto screen = mapScreen({
        doorBytes({{0x1004, 0, 0x0102}, {0x2005, 0x7FFF, 0x0203}, {1, 2, 0}, {3, 4, 0x0405}}),
        "1,2\n3,4\n5",
        "10,1,100;11,2,101;12",
        "7; 8",
        "4,5,6",
        "99",
    });
    const auto info = readMapScreenInfo(screen);
    EXPECT_EQ(info.doorFlags, (std::vector<MapDoorEntry>{{0x1004, 0, 0x0102}, {0x2005, 0x7FFF, 0x0203}}));
    EXPECT_EQ(info.planRooms, (std::vector<MapPlanRoom>{{1, 2}, {3, 4}})) << "five numbers give two pairs";
    EXPECT_EQ(info.viewPlans, (std::vector<MapViewPlan>{{10, 1, 100}, {11, 2, 101}}));
    EXPECT_EQ(info.hiddenRooms, (Numbers{7, 8}));
    EXPECT_EQ(info.planNumbers, (Numbers{4, 5, 6}));
    EXPECT_EQ(info.extraNumbers, (Numbers{99}));
}

TEST(MapScreenInfo, MissingDataTextsGiveEmptyLists)
{
    EXPECT_EQ(readMapScreenInfo(ScreenFile{}), MapScreenInfo{});
    const auto info = readMapScreenInfo(mapScreen({doorBytes({{1, 2, 3}}), "1,2"}));
    EXPECT_EQ(info.doorFlags.size(), 1u) << "the entries run on to the payload's end without a 0 rooms entry";
    EXPECT_EQ(info.planRooms, (std::vector<MapPlanRoom>{{1, 2}}));
    EXPECT_TRUE(info.viewPlans.empty());
    EXPECT_TRUE(info.hiddenRooms.empty() && info.planNumbers.empty() && info.extraNumbers.empty());
}

TEST(MapScreenInfo, DoorEntriesNeedTheDataTextTableInThePayload)
{
    const auto screen = mapScreen({doorBytes({{1, 2, 3}, {4, 5, 0}})});
    ASSERT_EQ(readMapScreenInfo(screen).doorFlags, (std::vector<MapDoorEntry>{{1, 2, 3}}));
    // The cases below overwrite bytes 88 to 91, the offset of the data text table, so the payload
    // has to reach that far.
    ASSERT_GE(screen.payload.size(), 92u);

    struct Case {
        const char* name;
        std::function<void(ScreenFile&)> change;
    };
    const std::vector<Case> cases{
        {"a payload of 91 bytes", [](ScreenFile& s) { s.payload.resize(91); }},
        {"table offset 0", [](ScreenFile& s) { std::fill_n(s.payload.begin() + 88, 4, 0); }},
        {"table past the payload", [](ScreenFile& s) { std::fill_n(s.payload.begin() + 88, 4, 0xFF); }},
        {"first data text at 0",
         [](ScreenFile& s) {
             // Two bytes of the offset are enough for a payload this small. The first four bytes
             // of the table are the offset of the first data text, which the next line clears.
             const std::size_t table = s.payload[88] | s.payload[89] << 8;
             std::fill_n(s.payload.begin() + static_cast<std::ptrdiff_t>(table), 4, 0);
         }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one case's damage out of the next.
        ScreenFile changed = screen;
        c.change(changed);
        EXPECT_TRUE(readMapScreenInfo(changed).doorFlags.empty()) << c.name;
    }
}

TEST(MapScreenInfo, NumberListsSkipBlankPieces)
{
    struct Case {
        std::string text;
        Numbers expected;
    };
    // Commas, semicolons and line breaks separate. A piece of spaces, tabs or carriage returns is
    // skipped, but "x" and a vertical tab count as pieces and give 0. "7x" gives 7, and numbers
    // too large for 32 bits stop at the nearest end of the range.
    const std::vector<Case> cases{
        {"1,,2; \n3\r", {1, 2, 3}},
        {"x", {0}},
        {"", {}},
        {" \t\r", {}},
        {",;\n", {}},
        {"-4;+5\n 6 ", {-4, 5, 6}},
        {"7x,\v", {7, 0}},
        {"99999999999,-99999999999", {2147483647, -2147483647 - 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitNumberList(c.text), c.expected) << c.text;
}

} // namespace
} // namespace duskward
