// The map screen drawn by the renderer on Vulkan (Mesa's software renderer on Xvfb), read back
// through a screenshot. The map's screen file is written with the kit (two header bitmaps and a
// door entry), the in-game menu's file with a block font, and a small plan as a map file: a
// visited room at the centre and an open door beside it. The map's atlas is packed from the two
// files, and its two lists go through `setScreenPrimitives`, `setOverlayAtlas` and
// `setOverlayQuads` as the map screen's frame hands them over. Each pixel must be within 2/255 of
// what the drawing's rules give.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/map_data.h"
#include "data/screen_file.h"
#include "kit/front_end_writer.h"
#include "kit/map_writer.h"
#include "kit/screen_writer.h"
#include "map_fixture.h"
#include "pixel_checks.h"
#include "render/frame_fixture.h"
#include "render/renderer.h"
#include "screens/map_screen.h"

namespace duskward {
namespace {

using screenstest::Rgb;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::int32_t kLevel = 5;
constexpr std::int32_t kOtherRoom = 6;
// The door entry's bits: byte 0 bit 1 and byte 1 bit 2 of the scripts' shared memory.
constexpr std::uint16_t kFirstBit = 0x1000;
constexpr std::uint16_t kSecondBit = 0x2001;

Rgb panel(int x, int y)
{
    return maptest::panelColour(x, y);
}

ScreenFile readScreen(const kit::ScreenWriter& writer)
{
    ScreenFile screen;
    EXPECT_TRUE(readScreenBytes(writer.file(), screen));
    return screen;
}

// The map's screen file: its two header bitmaps and the door entry of rooms 5 and 6.
ScreenFile mapScreenFile()
{
    kit::ScreenWriter writer;
    writer.bitmap(kit::flatBitmap("Layer1", 40, 6, 38, 5, kit::pixel1555(31, 16, 8, true)));
    writer.bitmap(kit::flatBitmap("Layer1bis", 20, 6, 20, 6, kit::pixel1555(8, 24, 31, true)));
    const std::array<std::array<std::uint16_t, 3>, 1> doors{{{kFirstBit, kSecondBit, kOtherRoom << 8 | kLevel}}};
    writer.dataText(kit::mapDoorText(doors));
    return readScreen(writer);
}

// The plan: room 5 a square of 800 units at the centre (picture 270..370, 190..290), and the door
// of rooms 5 and 6 a triangle left of it whose corners lie 100 pixels from the centre.
std::vector<MapMesh> plan()
{
    kit::MapFileRecord file;
    kit::MapMeshRecord room;
    room.kind = 8;
    room.rooms = kLevel;
    room.vertices = {{-400, -400}, {400, -400}, {400, 400}, {-400, 400}};
    room.faces = {{0, 1, 2, 3, 7}, {0, 2, 3, 3, 7}};
    kit::MapMeshRecord door;
    door.kind = 2;
    door.rooms = kOtherRoom << 8 | kLevel;
    door.vertices = {{-800, 0}, {-640, 480}, {-640, -480}};
    door.faces = {{0, 1, 2, 3, 0}};
    file.meshes = {room, door};
    std::vector<MapMesh> meshes;
    EXPECT_TRUE(readMapBytes(kit::mapFile(file), meshes));
    return meshes;
}

class MapDrawingPixels : public screenstest::ScreenPixelTest {};

TEST_F(MapDrawingPixels, FrameDoorRoomHeaderAndCounterAsTheRulesGive)
{
    const ScreenFile mapFile = mapScreenFile();
    kit::ScreenWriter inGameWriter;
    kit::addBlockFont(inGameWriter, "BMP_C7_ING", kit::kInGameFontHeight);
    const ScreenFile inGame = readScreen(inGameWriter);
    ASSERT_EQ(mapFile.bitmaps.size(), 2u);
    ASSERT_EQ(inGame.fonts.size(), 1u);

    MapScreen map;
    for (const ScreenBitmap& bitmap : mapFile.bitmaps)
        ASSERT_TRUE(map.addToAtlas(bitmap)) << bitmap.name;
    ASSERT_TRUE(map.addToAtlas(*inGame.findBitmap("BMP_C7_ING")));
    map.info = readMapScreenInfo(mapFile);
    ASSERT_EQ(map.info.doorFlags.size(), 1u);
    map.font = inGame.fonts[0];
    map.meshes = plan();
    ASSERT_EQ(map.meshes.size(), 2u);
    map.open = true;
    map.level = kLevel;
    map.plans = {kLevel, 50, 51};
    map.planIndex = 0;
    map.title = "3";
    map.titleX = 100;
    map.fade = 255;
    map.zoom = 16;
    map.minX = map.minY = -400;
    map.maxX = map.maxY = 400;

    std::array<std::uint8_t, 256> levels{};
    levels[kLevel] = levels[kOtherRoom] = 0x40;
    std::vector<std::uint8_t> variables(1048);
    variables[0] = 1 << 1;
    variables[1] = 1 << 2;

    ASSERT_TRUE(start(kWidth, kHeight)) << "the renderer did not start";
    rendertest::setPlainPicture(rendertest::rgba(200, 0, 200), rendertest::rgba(200, 0, 200));
    setOverlayAtlas(map.atlas.width, map.atlas.height, map.atlas.pixels, true);
    setScreenPrimitives(map.buildDrawList(levels, variables));
    setOverlayQuads(map.drawTexts());
    ASSERT_TRUE(capture(shot)) << "no screenshot arrived";
    ASSERT_EQ(shot.width, std::uint32_t(kWidth));

    // The frame over everything before it; the grid crosses only its top strip.
    const Rgb black{0, 0, 0};
    for (const auto& [x, y] : {std::pair{30, 300}, std::pair{5, 5}, std::pair{300, 5}, std::pair{300, 470},
                               std::pair{630, 470}, std::pair{59, 440}})
        expectPixel(x, y, black, "the frame");
    expectPixel(61, 300, panel(61, 300), "the panel beside the frame");
    expectPixel(500, 300, panel(500, 300), "the panel");
    expectPixel(200, 420, panel(200, 420), "the panel below its diagonal");

    // The open door: (20, 255, 20) at fade 255 is (19, 254, 19); at brightness (512 - 100) / 4 =
    // 103 it is (7, 102, 7), doubled.
    expectPixel(233, 240, {14, 204, 14}, "the open door");

    // The room: brown (108, 61, 19) at brightness (512 - 70) / 4 = 110 is (46, 26, 8), doubled,
    // half blended over the panel.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{280, 200}, std::pair{360, 280}}) {
        const Rgb under = panel(x, y);
        const double half = 127.0 / 255.0;
        expectPixel(x, y, {half * (92 + under[0]), half * (52 + under[1]), half * (16 + under[2])}, "the room");
    }

    // The header bitmap at its display size, drawn with grey 128: half its colour.
    const std::uint32_t texel = mapFile.bitmaps[0].pixels[0];
    const Rgb layer{(texel & 0xFF) * 128.0 / 255, (texel >> 8 & 0xFF) * 128.0 / 255, (texel >> 16 & 0xFF) * 128.0 / 255};
    expectBlock(60, 12, 38, 5, layer, "Layer1");
    expectPixel(70, 17, black, "below Layer1");

    // "1 / 3" from (20, 20): 8-pixel blocks at 20, 32.2 and 44.4, the blanks 0.3 x 14 wide; the
    // text at (254, 254, 254) at full fade. The title "3" at (100, 440).
    const Rgb text{254, 254, 254};
    expectBlock(20, 20, 8, kit::kInGameFontHeight, text, "'1'");
    expectBlock(32, 20, 8, kit::kInGameFontHeight, text, "'/'");
    expectBlock(44, 20, 8, kit::kInGameFontHeight, text, "'3'");
    expectBlock(100, 440, 8, kit::kInGameFontHeight, text, "the title");
}

} // namespace
} // namespace duskward
