// The screen file and map readers against damaged files: every prefix of a well-formed file and
// copies with single words overwritten by hostile values must be refused or read into records that
// keep the readers' promises, the same on a second read. Run under the sanitizers, this also shows
// that no read leaves the file's bytes.
#include "data/map_data.h"
#include "data/screen_file.h"

#include "kit/corruption.h"
#include "kit/map_writer.h"
#include "kit/screen_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// A damaged file may read or fail, and the size bounds below must hold either way. They tie what
// was read to the bytes that could have supplied it, so a hostile count cannot make the record
// grow past the file.
void checkScreen(std::span<const std::uint8_t> file, const std::string& what)
{
    SCOPED_TRACE(what);
    ScreenFile screen;
    const bool read = readScreenBytes(file, screen);
    // A failed read may still hold a payload, because a broken bitmap leaves the DRAM part in
    // place. With no payload kept, nothing taken from it may be left either.
    if (!read && screen.payload.empty()) {
        EXPECT_TRUE(screen.texts.empty() && screen.dataTexts.empty() && screen.fonts.empty() && screen.bitmaps.empty());
    }
    EXPECT_LE(screen.payload.size(), file.size());
    for (const ScreenBitmap& bitmap : screen.bitmaps) {
        EXPECT_EQ(bitmap.pixels.size(), std::size_t(bitmap.width) * std::size_t(bitmap.height));
        EXPECT_GE(bitmap.usedWidth, 0);
        EXPECT_LE(bitmap.usedWidth, bitmap.width);
        EXPECT_GE(bitmap.usedHeight, 0);
        EXPECT_LE(bitmap.usedHeight, bitmap.height);
        // A stored pixel takes two bytes, so one bitmap cannot have more pixels than half the
        // file's size.
        EXPECT_LE(2 * bitmap.pixels.size(), file.size());
        for (const std::uint32_t pixel : bitmap.pixels) {
            const std::uint32_t alpha = pixel >> 24;
            EXPECT_TRUE(alpha == 0 || alpha == 255);
        }
    }
    for (const ScreenFont& font : screen.fonts) {
        EXPECT_LE(font.name.size(), 32u);
        EXPECT_GE(font.maxHeight, 0);
    }
    std::uint64_t textBytes = 0;
    for (const auto& text : screen.texts)
        textBytes += text.size();
    // Several offsets may name the same bytes, so the sum can pass the payload's size; one text
    // alone cannot.
    EXPECT_LE(textBytes, screen.payload.size() * screen.texts.size());
    // A text or data text needs a four-byte table entry inside the payload, which limits their
    // number.
    EXPECT_LE(screen.texts.size(), screen.payload.size() / 4);
    EXPECT_LE(screen.dataTexts.size(), screen.payload.size() / 4);

    ScreenFile again;
    EXPECT_EQ(readScreenBytes(file, again), read);
    EXPECT_EQ(again, screen);

    // What the screens derive from a screen file.
    const MapScreenInfo info = readMapScreenInfo(screen);
    EXPECT_LE(info.doorFlags.size() * 6, screen.payload.size());
    const ScreenCsvSections sections = readScreenCsvSections(screen.dataTexts);
    EXPECT_EQ(readScreenCsvSections(screen.dataTexts), sections);
}

void checkMap(std::span<const std::uint8_t> file, const std::string& what)
{
    SCOPED_TRACE(what);
    // The list starts with one mesh so that a refused file has to clear it, not just leave it
    // alone.
    std::vector<MapMesh> meshes{MapMesh{}};
    const bool read = readMapBytes(file, meshes);
    if (!read) {
        EXPECT_TRUE(meshes.empty());
        return;
    }
    EXPECT_LE(meshes.size() * 16, file.size());
    for (const MapMesh& mesh : meshes) {
        EXPECT_LE(mesh.vertices.size(), 0xFFFFu);
        EXPECT_LE(mesh.triangles.size(), 0xFFFFu);
        for (const MapTriangle& t : mesh.triangles) {
            // Triangle corners index the vertices of their own mesh, so a user of the mesh may
            // look them up without a check.
            EXPECT_LT(t.a, mesh.vertices.size());
            EXPECT_LT(t.b, mesh.vertices.size());
            EXPECT_LT(t.c, mesh.vertices.size());
        }
    }
    std::vector<MapMesh> again;
    EXPECT_TRUE(readMapBytes(file, again));
    EXPECT_EQ(again, meshes);
}

TEST(ScreenFileCorruption, ScreenWithFontsTextsDataTextsAndBitmaps)
{
    kit::ScreenWriter w;
    w.font("BMP_A", std::vector<kit::GlyphRow>{{10, 8, 20, 8}, {12, 15, 20, 0}, {30, 9, 40, 9}});
    w.element("PLAIN", {1, 2, 3, 4, 5, 6, 7, 8});
    w.font("BMP_B", std::vector<kit::GlyphRow>{{0, 4, 6, 0}});
    w.text("Start").text("").text("Options");
    // The explicit length of 12 is needed: built from the bare literal, the string would end at
    // its first zero byte, after two bytes.
    w.dataText(std::string("\x04\x10\x00\x00\x02\x01\x00\x00\x00\x00\x00\x00", 12)).dataText("1,2,3\n4,5,6,7\n").dataText("9,Book,1\n");
    w.bitmap({"BMP_A", 3, 2, 3, 2, {0x8000, 0x7FFF, 0x4210, 1, 2, 3}});
    w.bitmap({"BMP_B", 2, 1, 2, 1, {0xFFFF, 0x0000}});
    const auto file = w.file(2);
    ScreenFile screen;
    // The undamaged file must fill each part first; otherwise the damaged copies would exercise
    // empty lists and show nothing.
    ASSERT_TRUE(readScreenBytes(file, screen));
    ASSERT_EQ(screen.fonts.size(), 2u);
    ASSERT_EQ(screen.texts.size(), 3u);
    ASSERT_EQ(screen.dataTexts.size(), 3u);
    ASSERT_EQ(screen.bitmaps.size(), 2u);
    ASSERT_EQ(readMapScreenInfo(screen).doorFlags.size(), 1u);
    kit::forEachCorruption(file, file.size() / 4, checkScreen);
}

TEST(ScreenFileCorruption, FontsSharingTheirGlyphRowsStopAtTheRowBudget)
{
    // Every element points at the glyph rows of the first font. The rows read are paid from one
    // budget (the rows the payload can hold), so the fonts after it is spent are skipped rather
    // than reading the same rows again for each element.
    constexpr std::size_t kRows = 1000;
    constexpr std::size_t kElements = 2000;
    kit::ScreenWriter w;
    w.font("BIG", std::vector<kit::GlyphRow>(kRows, kit::GlyphRow{1, 2, 3, 4}));
    for (std::size_t k = 1; k < kElements; ++k)
        w.element("E" + std::to_string(k), {0});
    kit::ScreenLayout layout;
    auto payload = w.payload(&layout);
    ASSERT_EQ(layout.elementData.size(), kElements);
    for (std::size_t k = 0; k < kElements; ++k) {
        // A table entry takes 40 bytes and begins with its data offset, stored low byte first.
        // Writing the first font's offset into each entry makes all of them read the same rows.
        const std::size_t at = layout.elementTable + 40 * k;
        for (std::size_t b = 0; b < 4; ++b)
            payload[at + b] = static_cast<std::uint8_t>(layout.elementData[0] >> (8 * b));
    }
    ScreenFile screen;
    ASSERT_TRUE(readScreenBytes(kit::screenFile(payload, {}), screen));

    // A glyph row takes 8 bytes. The element table alone is 2000 * 40 = 80000 bytes, worth 10000
    // rows, so at least ten fonts of 1000 rows are paid for and far fewer than 2000.
    const std::size_t budgetRows = payload.size() / 8;
    ASSERT_GT(budgetRows / kRows, 1u);
    ASSERT_LT(budgetRows / kRows, kElements);
    EXPECT_EQ(screen.fonts.size(), budgetRows / kRows);
    for (std::size_t k = 0; k < screen.fonts.size(); ++k) {
        const ScreenFont& font = screen.fonts[k];
        EXPECT_EQ(font.name, k == 0 ? "BIG" : "E" + std::to_string(k));
        EXPECT_EQ(font.glyphs['!'], (GlyphRect{0, 1, 2, 3, 1})) << k;
        // The left edge comes from the fourth value of the row before, here 4; the first glyph of
        // a bitmap row starts at 0.
        EXPECT_EQ(font.glyphs['"'], (GlyphRect{4, 1, 2, 3, 1})) << k;
        EXPECT_EQ(font.maxHeight, 2) << k;
    }
}

TEST(ScreenFileCorruption, MapFile)
{
    kit::MapFileRecord map;
    kit::MapMeshRecord mesh;
    mesh.kind = 22;
    mesh.rooms = 0x0102;
    mesh.vertices = {{0, 0}, {5, 0}, {5, 5}};
    mesh.faces = {{0, 1, 2, 3, 7}, {2, 1, 0, 3, 1}};
    map.meshes = {mesh, mesh, mesh};
    // Corner 3 does not exist in a mesh of three vertices, so this face is dropped: three faces
    // are written and two triangles read.
    map.meshes[1].faces.push_back({0, 1, 3, 3, 0});
    map.trailingCount = 1;
    const auto file = kit::mapFile(map);
    std::vector<MapMesh> meshes;
    ASSERT_TRUE(readMapBytes(file, meshes));
    ASSERT_EQ(meshes.size(), 3u);
    ASSERT_EQ(meshes[1].triangles.size(), 2u);
    kit::forEachCorruption(file, file.size() / 4, checkMap);
}

} // namespace
} // namespace duskward
