// The map screen's drawing over hand-built records and plans: the atlas, the projection and the
// colour rules at chosen values, the mesh rule (brightness, culling, edges and fill), the glow
// disc and the frame, and each pass of the draw list with its visibility rules.
#include "screens/map_screen.h"

#include "map_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace duskward {
namespace {

using maptest::mesh;
using maptest::openMap;
using maptest::square;
using maptest::visitedRooms;

// Opaque black: alpha 255 over three zero channels. A corner darkened to nothing must equal this
// word, not 0, which would have no alpha.
constexpr std::uint32_t kBlackWord = 0xFF000000u;

// Colour words as the renderer takes them: red in the low byte, alpha 255.
constexpr std::uint32_t word(int r, int g, int b)
{
    // The arguments are screen values, after the doubling that `mapColourWord` does. The plan
    // colour (40, 20, 10) is therefore expected as word(80, 40, 20).
    return colourWord(255, static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(g), static_cast<std::uint32_t>(b));
}

// `buildDrawList` hands out a view of the screen's own storage, which the next call fills again. A
// test that looks at one frame after building another has to take this copy first.
std::vector<ScreenPrimitive> copy(std::span<const ScreenPrimitive> list)
{
    return {list.begin(), list.end()};
}

// The primitives of the plan's passes (overview to kinds 13 and 15): after the background, the
// panel and `symbol` primitives of the hero symbol, before the frame's six triangles and the grid's
// lines.
std::vector<ScreenPrimitive> planPasses(std::span<const ScreenPrimitive> list, std::size_t symbol = 0)
{
    // The number of grid lines depends on the scroll area, so the list is measured from its end:
    // the trailing lines go first. The frame's triangles stop the loop, so outlines drawn by the
    // passes are not taken for grid lines.
    std::size_t end = list.size();
    while (end > 0 && list[end - 1].isLine == 1)
        --end;
    // Ten is the four triangles of background and panel plus the six of the frame. A fatal
    // assertion can't be used in a function that returns a value, so the check is repeated below
    // to keep the iterators inside the list.
    EXPECT_GE(end, 10 + symbol) << "no frame at the list's end";
    if (end < 10 + symbol)
        return {};
    // For example, 17 primitives with five grid lines and no symbol give end 12, and the result is
    // entries 4 and 5.
    return {list.begin() + static_cast<std::ptrdiff_t>(4 + symbol), list.begin() + static_cast<std::ptrdiff_t>(end - 6)};
}

// Whatever this doesn't count is a triangle, which is how the fill test gets its number of faces.
std::size_t countLines(std::span<const ScreenPrimitive> list)
{
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const ScreenPrimitive& p) { return p.isLine == 1; }));
}

// The six triangles of the frame.
std::vector<ScreenPrimitive> frame()
{
    // A fresh record has fade 0. Comparing its frame with that of an open map therefore also shows
    // that the frame doesn't depend on the fade.
    MapScreen map;
    map.drawFrame();
    return map.primitives;
}

// Coordinates are compared without a tolerance. The expected ones are whole pixels or come from
// `project` itself, so a difference of one pixel is a real change in rounding.
void expectPoint(const ScreenPoint& point, float x, float y, std::uint32_t colour, const std::string& what)
{
    EXPECT_EQ(point.x, x) << what;
    EXPECT_EQ(point.y, y) << what;
    EXPECT_EQ(point.colour, colour) << what;
}

// A mesh far left of the picture for room `room`: visited, it lets the passes run, and draws nothing.
MapMesh hiddenRoom(std::int32_t room)
{
    // With the centre at 0 and zoom 16 a pixel is 8 units, so the square lies some 2,170 pixels or
    // more left of the picture and both faces are culled. The coordinate must still fit the 16
    // bits of a plan vertex.
    return square(8, room, -20000, 0, 100);
}

// The form of `std::equal` with both ends given returns false for lists of different lengths, so
// callers needn't compare the sizes first.
bool equalPrimitives(std::span<const ScreenPrimitive> a, std::span<const ScreenPrimitive> b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScreenPrimitive& p, const ScreenPrimitive& q) {
        // All three points are compared even for a line, which uses two. The third point of a line
        // must therefore repeat from frame to frame as well.
        for (std::size_t i = 0; i < 3; ++i)
            if (p.points[i].x != q.points[i].x || p.points[i].y != q.points[i].y ||
                p.points[i].colour != q.points[i].colour)
                return false;
        return p.isLine == q.isLine && p.mode == q.mode;
    });
}

// ---- the record and its atlas ----------------------------------------------------------------

TEST(MapScreenRecord, IsBuiltWithItsConstructionValues)
{
    // Built directly and not through `openMap`, so that the values are those of the record alone
    // and not of the fixture.
    const MapScreen map;
    EXPECT_FALSE(map.loaded);
    EXPECT_EQ(map.mapSet, -1);
    EXPECT_FALSE(map.open);
    EXPECT_EQ(map.titleX, 640.0f);
    EXPECT_EQ(map.centreX, 0);
    EXPECT_EQ(map.centreY, 0);
    EXPECT_EQ(map.zoom, 16);
    EXPECT_EQ(map.zoomLimit, 60);
    EXPECT_EQ(map.fitZoom, 16);
    EXPECT_EQ(map.highlightCountdown, 0);
    EXPECT_EQ(map.blink, 64.0f);
    EXPECT_EQ(map.phase, 0.0f);
    EXPECT_EQ(map.pulse, 200.0f);
    EXPECT_EQ(map.pulseRate, 16.0f);
    EXPECT_EQ(map.fade, 0.0f);
    EXPECT_FALSE(map.closing);
    EXPECT_EQ(map.lastElapsed, 0.0f);
    EXPECT_EQ(map.atlas.width, 1024);
    EXPECT_EQ(map.atlas.height, 1024);
    // One 32-bit word for each pixel. The packing test indexes this array as row x 1024 + column.
    EXPECT_EQ(map.atlas.pixels.size(), 1024u * 1024u);
    EXPECT_TRUE(map.atlas.entries.empty());
    // The packing test relies on this zero fill: a pixel that no bitmap covers must still read 0.
    EXPECT_TRUE(std::all_of(map.atlas.pixels.begin(), map.atlas.pixels.end(), [](std::uint32_t p) { return p == 0; }));
}

// The stored size and the shown size are given apart because the atlas copies by the first and
// draws by the second. With `pixels` left at SIZE_MAX the count is width x height; any other
// number makes a bitmap whose data doesn't match its size.
ScreenBitmap flat(const std::string& name, std::int32_t width, std::int32_t height, std::int32_t shownWidth,
                  std::int32_t shownHeight, std::uint32_t colour, std::size_t pixels = SIZE_MAX)
{
    ScreenBitmap bitmap;
    bitmap.name = name;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.usedWidth = shownWidth;
    bitmap.usedHeight = shownHeight;
    bitmap.pixels.assign(pixels == SIZE_MAX ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : pixels,
                         colour);
    return bitmap;
}

// Bitmaps go side by side with one free column: the first is 10 wide, so the second starts at 11,
// and that one is 5 wide, so the third starts at 17. An entry records the display size while the
// pixels are copied at the stored size.
TEST(MapScreenAtlas, PacksBitmapsOnePixelApartWithTheirDisplaySizes)
{
    MapScreen map;
    ASSERT_TRUE(map.addToAtlas(flat("Layer1", 10, 4, 8, 3, 0xFF0000FFu)));
    ASSERT_TRUE(map.addToAtlas(flat("Layer1bis", 5, 6, 5, 5, 0xFF00FF00u)));
    // A second bitmap of the same name is still packed and gets its own entry, but a lookup by
    // name goes on finding the first.
    ASSERT_TRUE(map.addToAtlas(flat("Layer1", 2, 2, 2, 2, 0xFFFF0000u)));
    // Too wide for a row, too tall, and fewer pixels than its size: left out, as the game's copy
    // would have run past the atlas's rows.
    EXPECT_FALSE(map.addToAtlas(flat("WIDE", 1025, 1, 1025, 1, 0xFFFFFFFFu)));
    EXPECT_FALSE(map.addToAtlas(flat("TALL", 1, 1025, 1, 1025, 0xFFFFFFFFu)));
    // A 4 x 4 bitmap needs 16 pixels and this one holds 15, so copying it by its size would read
    // past its data.
    EXPECT_FALSE(map.addToAtlas(flat("SHORT", 4, 4, 4, 4, 0xFFFFFFFFu, 15)));
    // A refused bitmap must leave no entry behind, so three calls out of six count.
    ASSERT_EQ(map.atlas.entries.size(), 3u);

    const AtlasEntry* first = map.findAtlasEntry("Layer1");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, (AtlasEntry{"Layer1", 0, 0, 8, 3})) << "the first of a name, shown at its display size";
    EXPECT_EQ(*map.findAtlasEntry("Layer1bis"), (AtlasEntry{"Layer1bis", 11, 0, 5, 5}));
    EXPECT_EQ(map.findAtlasEntry("layer1"), nullptr) << "names match exactly";
    EXPECT_EQ(map.findAtlasEntry("WIDE"), nullptr);
    // Column 9 of row 3 is the last pixel of the stored 10 x 4 bitmap and lies outside its 8 x 3
    // display size, so it is set only if the whole bitmap was copied.
    EXPECT_EQ(map.atlas.pixels[3 * 1024 + 9], 0xFF0000FFu) << "the whole stored bitmap is copied";
    // Column 15 is 11 + 5 - 1 and row 5 is the last of six: the far corner of the second bitmap,
    // again below its display height of 5.
    EXPECT_EQ(map.atlas.pixels[5 * 1024 + 15], 0xFF00FF00u);
    EXPECT_EQ(map.atlas.pixels[17], 0xFFFF0000u);
    // The first bitmap fills columns 0 to 9 and the second starts at 11, so column 10 must keep
    // its zero.
    EXPECT_EQ(map.atlas.pixels[10], 0u) << "the free pixel between neighbours";
}

// ---- projection and colours ------------------------------------------------------------------

struct ProjectionCase {
    const char* name;
    std::int32_t zoom;
    std::int32_t centreX;
    std::int32_t centreY;
    // Plan coordinates are passed in 64 bits because the products outgrow 32: 65,534 x 81,920 is
    // about 5.4 thousand million.
    std::int64_t x;
    std::int64_t y;
    double px;
    double py;
};

// The rows fit x = 320 + ((x + centreX) x zoom >> 7) and y = 240 - ((y + centreY) x zoom >> 7).
// The centre is added, so it holds the negated plan point in view, and plan y grows upward. At
// zoom 16 the point -1 gives -16 >> 7 = -1, hence 319 and 241, where a division would give 320 and
// 240.
TEST(MapProjection, TakesPlanCoordinatesToThePicture)
{
    const std::vector<ProjectionCase> cases{
        {"the centre", 16, 0, 0, 0, 0, 320, 240},
        {"any centre shows at the picture's centre", 60, -100, 50, 100, -50, 320, 240},
        {"eight units a pixel at zoom 16", 16, 0, 0, 8, 8, 321, 239},
        {"shifts round toward minus infinity", 16, 0, 0, -1, -1, 319, 241},
        {"zoom 81920 at the largest coordinates", 81920, 0, 0, 32767, -32768, 320 + 640.0 * 32767, 240 + 640.0 * 32768},
        {"zoom 81920 with the centre added", 81920, 32767, 0, 32767, 0, 320 + 640.0 * 65534, 240},
        {"zoom 81920 at the centre", 81920, -32767, 32767, 32767, -32767, 320, 240},
    };
    for (const ProjectionCase& c : cases) {
        MapScreen map;
        map.zoom = c.zoom;
        map.centreX = c.centreX;
        map.centreY = c.centreY;
        const MapScreenPoint p = map.project(c.x, c.y);
        // The comparison can be exact even at the far end: 320 + 640 x 65,534 = 41,942,080 is a
        // multiple of 4, which is the step of a float at that size.
        EXPECT_EQ(static_cast<double>(p.x), c.px) << c.name;
        EXPECT_EQ(static_cast<double>(p.y), c.py) << c.name;
    }
}

// A factor of 256 stands for one and fractions are dropped: 109 x 255 >> 8 = 108. Full fade is
// 255, so even a fully faded-in colour loses a little, and many expected values further down are
// lower by one for that reason.
TEST(MapColours, ScaleGreyAndTheDoublingForTheRenderer)
{
    EXPECT_EQ(scaleColour({109, 62, 20}, 255), (MapColour{108, 61, 19}));
    EXPECT_EQ(scaleColour({109, 62, 20}, 256), (MapColour{109, 62, 20}));
    // 255 x 300 >> 8 is 298, which has to be capped. Without the cap it would spill into the next
    // channel of the colour word.
    EXPECT_EQ(scaleColour({255, 255, 255}, 300), (MapColour{255, 255, 255})) << "each channel at most 255";
    EXPECT_EQ(scaleColour({109, 62, 20}, -5), (MapColour{0, 0, 0})) << "a negative factor counts as 0";
    // The grey rows fit the usual luma weights 0.299, 0.587 and 0.114 with the fraction dropped:
    // (20, 255, 20) gives 5.98 + 149.69 + 2.28 = 157.95, so 157.
    EXPECT_EQ(greyColour({255, 0, 0}), (MapColour{76, 76, 76}));
    EXPECT_EQ(greyColour({255, 255, 255}), (MapColour{255, 255, 255}));
    EXPECT_EQ(greyColour({20, 255, 20}), (MapColour{157, 157, 157}));
    // Channels are doubled and capped at 255, so 128 already gives full white and the 255 in the
    // next row stays 255 instead of becoming 510.
    EXPECT_EQ(mapColourWord({128, 128, 128}), 0xFFFFFFFFu) << "(128, 128, 128) is white on the screen";
    EXPECT_EQ(mapColourWord({20, 255, 20}), word(40, 255, 40));
    EXPECT_EQ(mapColourWord({40, 20, 10}), word(80, 40, 20));
    EXPECT_EQ(mapColourWord({0, 0, 0}), kBlackWord);

    std::vector<ScreenPrimitive> list;
    // Each corner gets a different position and colour, so a swapped point or a colour given to
    // the wrong corner shows up. The mode is passed through as it is.
    addScreenTriangle(list, {1, 2}, {3, 4}, {5, 6}, {128, 0, 0}, {0, 64, 0}, {0, 0, 10}, 2);
    addScreenLine(list, {7, 8}, {9, 10}, {1, 2, 3}, {100, 100, 100}, 3);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].isLine, 0);
    EXPECT_EQ(list[0].mode, 2);
    expectPoint(list[0].points[0], 1, 2, word(255, 0, 0), "triangle corner 0");
    expectPoint(list[0].points[1], 3, 4, word(0, 128, 0), "triangle corner 1");
    expectPoint(list[0].points[2], 5, 6, word(0, 0, 20), "triangle corner 2");
    EXPECT_EQ(list[1].isLine, 1);
    EXPECT_EQ(list[1].mode, 3);
    expectPoint(list[1].points[0], 7, 8, word(2, 4, 6), "line start");
    expectPoint(list[1].points[1], 9, 10, word(200, 200, 200), "line end");
}

// ---- meshes ------------------------------------------------------------------------------------

struct BrightnessCase {
    const char* name;
    std::int32_t kind;
    // Position of the vertex in its mesh. It matters to the ripple of kind 9 and to kind 11, while
    // the vignette rows go by the picture position.
    std::size_t index;
    std::size_t count;
    MapScreenPoint at;
    float phase;
    // Expected factor for `scaleColour`, where 256 leaves a colour unchanged and 0 makes it black.
    std::int32_t k;
};

// The vignette is (512 - distance) / 4 with the distance taken from the picture's centre: at (323,
// 244) the distance is 5 and 507 / 4 gives 126. From 448 on it drops to 0 at once, so 447.5 still
// gives 16, and (300, 400), at distance 500, gives 0 and not 3.
TEST(MapMeshDrawing, VertexBrightnessByKind)
{
    const std::vector<BrightnessCase> cases{
        {"vignette at the centre", 0, 0, 3, {320, 240}, 0, 128},
        {"vignette at distance 5", 8, 0, 3, {323, 244}, 0, 126},
        {"vignette just inside 448", 0, 0, 3, {320 + 447.5f, 240}, 0, 16},
        {"vignette from 448", 0, 0, 3, {320 + 448, 240}, 0, 0},
        {"vignette far away", 12, 0, 3, {320 + 300, 240 + 400}, 0, 0},
        {"kind 19 at full", 19, 0, 3, {2000, 2000}, 0, 255},
        {"kind 7 unscaled", 7, 0, 3, {2000, 2000}, 0, 256},
        {"kind 11 dark", 11, 5, 7, {320, 240}, 0, 0},
        {"kind 11 lit at vertex 6", 11, 6, 7, {2000, 2000}, 0, 255},
        {"ripple low", 9, 0, 3, {320, 240}, 0, 112},
        {"ripple high by phase", 9, 0, 3, {320, 240}, 1024, 176},
        {"ripple high by index", 9, 8, 9, {320, 240}, 0, 176},
    };
    for (const BrightnessCase& c : cases) {
        MapScreen map;
        map.phase = c.phase;
        EXPECT_EQ(map.vertexBrightness(c.kind, c.index, c.count, c.at), c.k) << c.name;
    }
    // The two extremes start at the opposite ends of the range so that the samples set both.
    std::int32_t lowest = 255;
    std::int32_t highest = 0;
    MapScreen map;
    // A step of 7.25 gives 565 phases, many of them fractional, and with 40 vertices each about
    // 22,600 samples of the ripple.
    for (float phase = 0; phase < 4096; phase += 7.25f) {
        map.phase = phase;
        for (std::size_t i = 0; i < 40; ++i) {
            const std::int32_t k = map.vertexBrightness(9, i, 40, {320, 240});
            lowest = std::min(lowest, k);
            highest = std::max(highest, k);
        }
    }
    EXPECT_GE(lowest, 112);
    EXPECT_LE(highest, 176);
    // The ripple must also come close to both limits. Otherwise a constant brightness of 144 would
    // pass the two range checks above.
    EXPECT_LT(lowest, 114);
    EXPECT_GT(highest, 174);
}

// A triangle of a mesh of `kind` near the picture's centre (plan (-80, 80), (80, 80), (0, -80):
// picture (310, 230), (330, 230), (320, 250)).
MapMesh centreTriangle(std::int32_t kind, std::uint16_t edgeFlags)
{
    // All three corners lie within 15 pixels of the centre, so no face is culled and the vignette
    // stays well above 0. The tests that use it see only the edge and fill rules.
    return mesh(kind, 1, {{-80, 80}, {80, 80}, {0, -80}}, {{0, 1, 2, edgeFlags}});
}

// The edges are listed in the order in which the lines must be added, since the test compares them
// by position.
struct EdgeCase {
    std::uint16_t flags;
    std::vector<std::pair<std::size_t, std::size_t>> edges; // corner to corner
};

// Bit 0 outlines corner 0 to 1, bit 1 corner 1 to 2 and bit 2 corner 2 to 0, so flags 5 give the
// first and the last edge. Higher bits have no effect: 0xFFF8 sets all of them and draws nothing.
TEST(MapMeshDrawing, EachEdgeFlagOutlinesOneEdge)
{
    const std::array<MapScreenPoint, 3> corners{{{310, 230}, {330, 230}, {320, 250}}};
    const std::vector<EdgeCase> cases{
        {0, {}},
        {1, {{0, 1}}},
        {2, {{1, 2}}},
        {4, {{2, 0}}},
        {8, {}},
        {0xFFF8, {}},
        {7, {{0, 1}, {1, 2}, {2, 0}}},
        {5, {{0, 1}, {2, 0}}},
    };
    for (const EdgeCase& c : cases) {
        MapScreen map = openMap(1);
        // Kind 0 unfilled gives lines only, so the list can be matched one to one with the
        // expected edges. Mode 2 is passed to show that the edges don't take it over.
        map.drawMesh(centreTriangle(0, c.flags), {50, 50, 50}, {100, 0, 0}, false, 2);
        // Fatal, because the loop below indexes the primitives by the expected count.
        ASSERT_EQ(map.primitives.size(), c.edges.size()) << "flags " << c.flags;
        for (std::size_t i = 0; i < c.edges.size(); ++i) {
            const ScreenPrimitive& line = map.primitives[i];
            EXPECT_EQ(line.isLine, 1);
            EXPECT_EQ(line.mode, 1) << "edges are opaque whatever the mesh's mode";
            const MapScreenPoint from = corners[c.edges[i].first];
            const MapScreenPoint to = corners[c.edges[i].second];
            EXPECT_EQ(line.points[0].x, from.x) << "flags " << c.flags;
            EXPECT_EQ(line.points[0].y, from.y) << "flags " << c.flags;
            EXPECT_EQ(line.points[1].x, to.x) << "flags " << c.flags;
            EXPECT_EQ(line.points[1].y, to.y) << "flags " << c.flags;
        }
    }
}

struct FillCase {
    const char* name;
    std::int32_t kind;
    // Passed to `drawMesh` as its fill switch; without it a kind that is not outlined has nothing
    // left to draw.
    bool filled;
    bool sameColours;
    bool lit;
    // The test triangle has all three edges flagged, so the outline comes whole or not at all: 3
    // or 0.
    std::size_t lines;
    std::size_t triangles;
};

// Three things suppress the outline: a fill in the same colour, a filled mesh on a lit plan, and
// kinds such as 7, 8, 10, 19 and 20 that have none. An unfilled mesh of such a kind therefore adds
// nothing, while an unfilled kind 0 keeps its outline even on a lit plan.
TEST(MapMeshDrawing, FillAndOutlineRules)
{
    const std::vector<FillCase> cases{
        {"an outline", 0, false, false, false, 3, 0},
        {"an outline in one colour", 0, false, true, false, 3, 0},
        {"filled in two colours", 0, true, false, false, 3, 1},
        {"filled in one colour", 0, true, true, false, 0, 1},
        {"a lit plan's filled mesh is never outlined", 1, true, false, true, 0, 1},
        {"a lit plan's outline", 0, false, false, true, 3, 0},
        {"kind 8 unfilled draws nothing", 8, false, false, false, 0, 0},
        {"kind 8 filled is never outlined", 8, true, false, false, 0, 1},
        {"kind 7 unfilled", 7, false, false, false, 0, 0},
        {"kind 10 filled", 10, true, false, false, 0, 1},
        {"kind 19 unfilled", 19, false, false, false, 0, 0},
        {"kind 20 filled", 20, true, false, false, 0, 1},
        {"kind 20 on a lit plan", 20, true, false, true, 0, 1},
        {"kind 11 filled in two colours", 11, true, false, false, 3, 1},
        {"kind 6 outline", 6, false, false, false, 3, 0},
    };
    for (const FillCase& c : cases) {
        MapScreen map = openMap(1);
        map.lit = c.lit;
        const MapColour fill{50, 50, 50};
        const MapColour edge = c.sameColours ? fill : MapColour{100, 0, 0};
        map.drawMesh(centreTriangle(c.kind, 7), fill, edge, c.filled, 2);
        EXPECT_EQ(countLines(map.primitives), c.lines) << c.name;
        EXPECT_EQ(map.primitives.size() - countLines(map.primitives), c.triangles) << c.name;
        if (c.triangles == 1) {
            // The face has to come last: primitives are drawn in list order, so a face in half
            // blend is laid over its own edges.
            EXPECT_EQ(map.primitives.back().isLine, 0) << c.name << ": the face after its edges";
            EXPECT_EQ(map.primitives.back().mode, 2) << c.name;
        }
    }
}

// Brightness is worked out for each corner, so one face runs from lit to black. Edge flag 1 gives
// a single line, which leaves the list at one line and one face.
TEST(MapMeshDrawing, ColoursFollowEachVertexsBrightness)
{
    MapScreen map = openMap(1);
    // Corners at the centre (128), 64 pixels right (112) and 448 below (0).
    map.drawMesh(mesh(0, 1, {{0, 0}, {512, 0}, {0, -3584}}, {{0, 1, 2, 1}}), {200, 100, 50}, {100, 200, 0}, true, 1);
    ASSERT_EQ(map.primitives.size(), 2u);
    const ScreenPrimitive& line = map.primitives[0];
    EXPECT_EQ(line.points[0].colour, mapColourWord(scaleColour({100, 200, 0}, 128)));
    EXPECT_EQ(line.points[1].colour, mapColourWord(scaleColour({100, 200, 0}, 112)));
    const ScreenPrimitive& face = map.primitives[1];
    // The fill at 128 is (100, 50, 25), and the doubling brings it back to (200, 100, 50).
    EXPECT_EQ(face.points[0].colour, word(200, 100, 50));
    // 200 x 112 >> 8 = 87, and 100 and 50 give 43 and 21 in the same way.
    EXPECT_EQ(face.points[1].colour, mapColourWord({87, 43, 21}));
    EXPECT_EQ(face.points[2].colour, kBlackWord);
    // This corner is at y 688, below the picture. The face is kept because its other corners are
    // inside, and the corner isn't moved to the picture's edge.
    EXPECT_EQ(face.points[2].y, 240.0f + 448.0f);
}

// Ties `drawMesh` to `vertexBrightness` and `scaleColour`, which have tests of their own: whatever
// way the mesh code reaches a corner's colour, it must equal the one the three functions give for
// that corner.
TEST(MapMeshDrawing, EveryCornerIsItsColourScaledByItsBrightness)
{
    // A fan of thin triangles from the centre out to 460 pixels, so that the corners take every
    // vignette value; each kind's brightness rule, and colours inside and outside 0..255.
    std::vector<MapVertex> points{{0, 0}};
    std::vector<MapTriangle> faces;
    // A step of 16 units is two pixels at zoom 16, so the last point is 460 pixels out, past the
    // cut at 448. The y values cycle through 0 to 80 units, which keeps neighbouring points off
    // one line through the centre.
    for (std::int16_t i = 1; i <= 230; ++i) {
        points.push_back({static_cast<std::int16_t>(16 * i), static_cast<std::int16_t>(16 * i % 96)});
        if (i > 1)
            faces.push_back({0, static_cast<std::uint16_t>(i - 1), static_cast<std::uint16_t>(i), 1});
    }
    // The last pair has channels of -5, 256, 300 and 511. Such values must be scaled first and
    // limited afterwards: 300 at brightness 128 is 150, not 127.
    const std::vector<std::pair<MapColour, MapColour>> colours{
        {{109, 62, 20}, {193, 201, 168}}, {{255, 255, 255}, {0, 1, 2}}, {{300, 100, -5}, {511, 256, 128}}};
    for (const std::int32_t kind : {0, 7, 9, 11, 19}) {
        for (const auto& [fill, edge] : colours) {
            MapScreen map = openMap(1);
            // A phase away from 0, so that kind 9 isn't tested only where its ripple starts.
            map.phase = 777;
            const MapMesh fan = mesh(kind, 1, points, faces);
            map.drawMesh(fan, fill, edge, true, 1);
            std::size_t checked = 0;
            for (const ScreenPrimitive& p : map.primitives) {
                // Turns the running count of primitives back into a face. Kinds 7, 9 and 19 give
                // one primitive per face; kinds 0 and 11 give an edge and then the face, so the
                // count is halved. This holds only while no face is culled, and each shares the
                // centre vertex, so none is.
                const MapTriangle& face = fan.triangles[checked / (kind == 7 || kind == 9 || kind == 19 ? 1 : 2)];
                const std::array<std::uint16_t, 3> corners{face.a, face.b, face.c};
                const MapColour& colour = p.isLine == 1 ? edge : fill;
                // The flagged edge runs from a to b, so the first two corners serve for the line
                // and all three for the face.
                for (std::size_t i = 0; i < (p.isLine == 1 ? 2u : 3u); ++i) {
                    const std::size_t index = corners[i];
                    const MapScreenPoint at{p.points[i].x, p.points[i].y};
                    // The brightness is taken at the position stored in the primitive, so the
                    // corner's place and its colour must belong together.
                    const std::int32_t k = map.vertexBrightness(kind, index, points.size(), at);
                    EXPECT_EQ(p.points[i].colour, mapColourWord(scaleColour(colour, k)))
                        << "kind " << kind << " vertex " << index;
                }
                ++checked;
            }
            // The fan has 229 faces. Without this check an empty list would pass, as the loop
            // would compare nothing.
            EXPECT_GT(checked, 200u) << "kind " << kind;
        }
    }
}

struct CullCase {
    const char* name;
    std::vector<MapVertex> points; // plan coordinates; 8 units a pixel from the centre
    bool drawn;
};

// The plan area is x 10 to 630 and y 10 to 470, and a face is dropped only when all its corners
// lie beyond the same side. -2488 units are 311 pixels left of the centre, so x 9 is out, while
// -2480 gives x 10 and stays. In the last row no single side has all three corners beyond it, so
// the face is drawn.
TEST(MapMeshDrawing, FacesBeyondThePlanAreaAreSkipped)
{
    const std::vector<CullCase> cases{
        {"all left of x 10", {{-2488, 0}, {-2500, 80}, {-3000, -80}}, false},
        {"all above y 10", {{0, 1848}, {80, 1900}, {-80, 2000}}, false},
        {"all right of x 630", {{2488, 0}, {2500, 80}, {3000, -80}}, false},
        {"all below y 470", {{0, -1848}, {80, -1900}, {-80, -2000}}, false},
        {"one corner inside", {{-2488, 0}, {-2500, 80}, {0, 0}}, true},
        {"at x 10 exactly", {{-2480, 0}, {-2500, 80}, {-3000, -80}}, true},
        {"left and above, but not all of either", {{-3000, 0}, {0, 2000}, {-3000, 2000}}, true},
    };
    for (const CullCase& c : cases) {
        MapScreen map = openMap(1);
        map.drawMesh(mesh(0, 1, c.points, {{0, 1, 2, 7}}), {50, 50, 50}, {100, 0, 0}, true, 2);
        // The two colours differ and all edges are flagged, so a kept face gives four primitives.
        // A count of 0 shows that the outline goes with the face.
        EXPECT_EQ(map.primitives.size(), c.drawn ? 4u : 0u) << c.name << ": the face and its three edges, or nothing";
    }
}

TEST(MapMeshDrawing, DamagedMeshesDrawOnlyWhatTheyHold)
{
    MapScreen map = openMap(1);
    // The face names vertices 0 to 2 of an empty array, so the indices must be checked before a
    // vertex is read.
    map.drawMesh(mesh(0, 1, {}, {{0, 1, 2, 7}}), {50, 50, 50}, {100, 0, 0}, true, 2);
    EXPECT_TRUE(map.primitives.empty()) << "a mesh without vertices";
    map.drawMesh(mesh(0, 1, {{0, 0}, {80, 0}, {0, 80}}, {{0, 1, 3, 7}, {3, 0, 1, 7}, {0, 1, 2, 0}}), {50, 50, 50},
                 {50, 50, 50}, true, 2);
    // Three vertices make index 3 the first invalid one; it is tried as the last and as the first
    // corner. The list still held nothing from the call before, so the one primitive is the intact
    // face.
    EXPECT_EQ(map.primitives.size(), 1u) << "faces that name a missing vertex are skipped";
}

// ---- the glow disc and the frame --------------------------------------------------------------

struct DiscCase {
    std::int32_t zoom;
    // In plan units; the number of segments follows the radius as it appears on the picture.
    std::int64_t radius;
    std::size_t segments;
};

// At zoom 16 a radius of 1023 units is just under 128 pixels and keeps 16 segments, 1024 is
// exactly 128 and gives 18, 2048 is 256 pixels and gives 20, and more pixels add no more. Radius 0
// still gives 16 triangles, which is why the hero symbol always counts a whole disc in the tests
// below.
TEST(MapGlowDisc, HasSixteenToTwentyAdditiveSegments)
{
    const std::vector<DiscCase> cases{
        {16, 0, 16}, {16, 1023, 16}, {16, 1024, 18}, {16, 2048, 20}, {16, 4096, 20}, {81920, 256, 20}, {60, 256, 16},
    };
    for (const DiscCase& c : cases) {
        MapScreen map = openMap(1);
        map.zoom = c.zoom;
        map.drawGlowDisc(80, -80, c.radius, {100, 50, 10});
        ASSERT_EQ(map.primitives.size(), c.segments) << "zoom " << c.zoom << " radius " << c.radius;
        const MapScreenPoint centre = map.project(80, -80);
        const MapScreenPoint start = map.project(80 + c.radius, -80);
        for (const ScreenPrimitive& p : map.primitives) {
            // Mode 3 adds to what is already drawn. The black rim adds nothing, so the disc fades
            // out toward its edge.
            EXPECT_EQ(p.mode, 3);
            EXPECT_EQ(p.isLine, 0);
            expectPoint(p.points[0], centre.x, centre.y, word(200, 100, 20), "the disc's centre");
            EXPECT_EQ(p.points[1].colour, kBlackWord);
            EXPECT_EQ(p.points[2].colour, kBlackWord);
        }
        // Closing exactly on the starting point matters: a last rim point that came out a pixel
        // off would leave a gap or a doubled wedge.
        EXPECT_EQ(map.primitives.front().points[1].x, start.x) << "the rim starts at angle 0";
        EXPECT_EQ(map.primitives.back().points[2].x, start.x) << "and closes there";
        EXPECT_EQ(map.primitives.back().points[2].y, start.y);
        for (std::size_t i = 1; i < map.primitives.size(); ++i)
            EXPECT_EQ(map.primitives[i].points[1].x, map.primitives[i - 1].points[2].x);
    }
}

// A left strip 60 wide, a top strip 20 high and a bottom strip from 456 down; the right side has
// none. The left strip ends at 460, so it overlaps the bottom one by four rows and no seam is left
// between them.
TEST(MapFrame, IsThreeBlackRectangles)
{
    const std::vector<ScreenPrimitive> triangles = frame();
    ASSERT_EQ(triangles.size(), 6u);
    const std::array<std::array<float, 4>, 3> rectangles{{{0, 0, 60, 460}, {0, 0, 640, 20}, {0, 456, 640, 480}}};
    for (std::size_t r = 0; r < 3; ++r) {
        const auto [x0, y0, x1, y1] = rectangles[r];
        // Each rectangle is two triangles in a row, both starting at its top left corner and
        // sharing the diagonal to the bottom right one.
        const ScreenPrimitive& a = triangles[2 * r];
        const ScreenPrimitive& b = triangles[2 * r + 1];
        expectPoint(a.points[0], x0, y0, kBlackWord, "first triangle");
        expectPoint(a.points[1], x0, y1, kBlackWord, "first triangle");
        expectPoint(a.points[2], x1, y1, kBlackWord, "first triangle");
        expectPoint(b.points[0], x0, y0, kBlackWord, "second triangle");
        expectPoint(b.points[1], x1, y1, kBlackWord, "second triangle");
        expectPoint(b.points[2], x1, y0, kBlackWord, "second triangle");
        EXPECT_EQ(a.mode, 1);
        EXPECT_EQ(b.mode, 1);
    }
}

// ---- the draw list ---------------------------------------------------------------------------

// Every kind the passes draw, each a square near the centre, and the overview.
std::vector<MapMesh> everyKind(std::int32_t room)
{
    std::vector<MapMesh> meshes;
    for (const std::int32_t kind : {0, 1, 8, 2, 22, 222, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                    23, 30, 49, 200}) {
        // Door kinds pack two rooms into one value, one in each byte. Using the same room twice
        // makes the door known as soon as that single room is visited: room 5 gives 0x0505.
        const std::int32_t value = kind == 2 || kind == 22 || kind == 222 ? room | room << 8 : room;
        // The kinds lie side by side, from x -300 for kind 0 to x 300 for kind 200, so they stay
        // near the centre and fit 16 bits.
        meshes.push_back(square(kind, value, static_cast<std::int16_t>(kind * 3 - 300), 40, 200, 7));
    }
    // Kind 3 is drawn only when its value is 0, so it can't be made in the loop, which gives each
    // mesh a room.
    meshes.push_back(square(3, 0, 100, 100, 100, 7));
    return meshes;
}

// Rooms 6 and 7 are visited but the plan has meshes of room 5 only, so none of the passes runs and
// no grid is drawn. What remains is two background triangles, two of the panel and six of the
// frame.
TEST(MapDrawList, AnUnvisitedPlanShowsBackgroundPanelHeroSymbolAndFrameOnly)
{
    MapScreen map = openMap(5);
    map.meshes = everyKind(5);
    const auto levels = visitedRooms({6, 7});
    const auto list = copy(map.buildDrawList(levels, {}));
    ASSERT_EQ(list.size(), 10u);
    expectPoint(list[0].points[0], 0, 0, kBlackWord, "background");
    expectPoint(list[0].points[2], 640, 480, kBlackWord, "background");
    expectPoint(list[1].points[2], 640, 0, kBlackWord, "background");
    // Only the panel's top left corner is black; the other three are the full brown, which makes
    // the shading run from that corner.
    expectPoint(list[2].points[0], 60, 70, kBlackWord, "panel");
    expectPoint(list[2].points[1], 60, 460, word(80, 40, 20), "panel");
    expectPoint(list[2].points[2], 640, 460, word(80, 40, 20), "panel");
    expectPoint(list[3].points[0], 60, 70, kBlackWord, "panel");
    expectPoint(list[3].points[1], 640, 460, word(80, 40, 20), "panel");
    expectPoint(list[3].points[2], 640, 70, word(80, 40, 20), "panel");
    EXPECT_TRUE(equalPrimitives(std::span(list).subspan(4), frame()));

    map.heroShown = true;
    // The symbol needs both the shown flag and a match between the plan in view and the hero's own
    // plan.
    map.planIndex = map.homeIndex = 1;
    const auto withHero = copy(map.buildDrawList(levels, {}));
    ASSERT_EQ(withHero.size(), 10u + 2 + 16) << "the dart and a disc of radius 0";
    // The symbol takes entries 4 to 21, two for the dart and 16 for the disc, so the frame starts
    // at 22.
    EXPECT_TRUE(equalPrimitives(std::span(withHero).subspan(22), frame()));
    map.planIndex = 0;
    EXPECT_EQ(map.buildDrawList(levels, {}).size(), 10u) << "the hero shows on his own plan only";

    // Room 6 was visited from the start but had no mesh on this plan. Its own mesh lies outside
    // the picture, so the additional primitives come from the other meshes and the grid.
    map.meshes.push_back(hiddenRoom(6));
    EXPECT_GT(map.buildDrawList(levels, {}).size(), 10u) << "one visited room mesh is enough";
}

// The dart is two triangles that share the line from the tip to the hero, and each adds one base
// corner. It is drawn although no room has been visited.
TEST(MapDrawList, TheHerosDartPointsAlongTheHeading)
{
    MapScreen map = openMap(5);
    maptest::showHero(map, 800, -400, 0, 128);
    const auto list = copy(map.buildDrawList(visitedRooms({}), {}));
    ASSERT_GE(list.size(), 6u);
    // Tip (800, -346), base corners (774, -426) and (826, -426): 80 x 128 / 128 - 26, and 26
    // = 128 x 80 / 384 truncated; a pixel is 8 units, the shifts round down.
    const std::uint32_t c = word(255, 38, 38);
    for (const std::size_t i : {std::size_t{4}, std::size_t{5}}) {
        EXPECT_EQ(list[i].mode, 2);
        expectPoint(list[i].points[0], 320, 234, c, "tip");
        expectPoint(list[i].points[1], 320, 240, c, "hero");
    }
    // Both base corners are 26 units from the hero, yet they land at 316 and 323: -26 / 8 rounds
    // down to -4 and 26 / 8 to 3. The y offset of -26 becomes 244 in the same way.
    expectPoint(list[4].points[2], 316, 244, c, "left base corner");
    expectPoint(list[5].points[2], 323, 244, c, "right base corner");

    // At the end of the blink the dart is dim and the ring has grown to (64 - 0) x 128 >> 6.
    map.blink = 0;
    // Entries 4 and 5 are the dart and the disc starts at 6, so point 1 of entry 6 is its rim at
    // angle 0, one radius to the right of the hero.
    const auto late = copy(map.buildDrawList(visitedRooms({}), {}));
    ASSERT_EQ(late.size(), 10u + 2 + 16);
    EXPECT_EQ(late[4].points[0].colour, word(38, 38, 38)) << "w is 0 at the end of the blink";
    EXPECT_EQ(late[6].points[1].x, map.project(800 + 128, -400).x) << "radius (64 - 0) x 128 >> 6";
}

// The highlight is a box around the hero at (320, 240), here 304 to 336 by 224 to 256. Its corners
// are eight short lines, two for each, and four ticks point outward from the middles of its sides.
// The twelve follow the symbol, so they start at entry 22.
TEST(MapDrawList, TheCentreKeysHighlightClosesInOnTheHero)
{
    MapScreen map = openMap(5);
    maptest::showHero(map, 1000, 2000, 128, 0);
    map.zoom = 512;
    map.highlightCountdown = 2;
    const auto list = copy(map.buildDrawList(visitedRooms({}), {}));
    ASSERT_EQ(list.size(), 10u + 2 + 16 + 12);
    // f = 2: e = 4 units, 16 pixels at zoom 512; m = 1 x 512 x 2 >> 8 = 4; z = 255, grey 127.
    const std::array<std::array<float, 4>, 12> lines{{
        {304, 256, 308, 256},
        {304, 256, 304, 252},
        {304, 224, 308, 224},
        {304, 224, 304, 228},
        {336, 256, 332, 256},
        {336, 256, 336, 252},
        {336, 224, 332, 224},
        {336, 224, 336, 228},
        {320, 256, 320, 260},
        {320, 224, 320, 220},
        {304, 240, 300, 240},
        {336, 240, 340, 240},
    }};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ScreenPrimitive& line = list[22 + i];
        EXPECT_EQ(line.isLine, 1);
        EXPECT_EQ(line.mode, 3);
        // The grey 127 is first scaled by 255 to 126 and then doubled, which gives 252 and not
        // 254.
        expectPoint(line.points[0], lines[i][0], lines[i][1], word(252, 252, 252), "line " + std::to_string(i));
        expectPoint(line.points[1], lines[i][2], lines[i][3], word(252, 252, 252), "line " + std::to_string(i));
    }
    // A countdown of 0 or less, or of 511 and more, shows no highlight, and the list is back to
    // the 28 primitives of panel, symbol and frame.
    for (const std::int32_t countdown : {0, -5, 511, 600}) {
        map.highlightCountdown = countdown;
        EXPECT_EQ(map.buildDrawList(visitedRooms({}), {}).size(), 28u) << "countdown " << countdown;
    }
}

struct DoorCase {
    const char* name;
    std::int32_t kind;
    std::vector<int> visited;
    // Number of the current room. A door with only one visited room is shown only if that room is
    // this one.
    std::int32_t level;
    // Each entry holds the first bit, the second bit and the door's two rooms, one in each byte.
    std::vector<std::array<std::uint16_t, 3>> entries;
    std::vector<std::pair<std::size_t, std::uint8_t>> setBits; // byte, bit of the shared memory
    std::optional<MapColour> colour;                           // none: not drawn
};

// A door between two visited rooms takes its colour from the first entry that names both, in
// either order. With no second bit named it is green. If the second bit is clear it is red, or
// hidden for kind 22; if it is set, a first bit that is named but clear still makes it red. Kind
// 222 is orange in either state, and a door with only the current room visited is grey.
TEST(MapDrawList, DoorsShowAndColourByTheirRoomsAndEntries)
{
    const MapColour green{20, 255, 20};
    const MapColour red{255, 69, 28};
    const MapColour grey{185, 209, 201};
    const MapColour orange{255, 148, 20};
    // Byte 16 bit 3, and byte 32 bit 5.
    constexpr std::uint16_t kSecond = 0x3010;
    // The top hex digit is the bit and the other three are the byte: 0x5020 is bit 5 of byte 0x20,
    // which is 32. In the same way 0x1FFF names byte 4095, past the 1048 bytes the test supplies.
    constexpr std::uint16_t kFirst = 0x5020;
    const std::vector<DoorCase> cases{
        {"both rooms visited, no entry", 2, {3, 4}, 9, {}, {}, green},
        {"one room visited and the level", 2, {3}, 3, {}, {}, grey},
        {"the other room visited and the level", 2, {4}, 4, {}, {}, grey},
        {"one room visited, not the level", 2, {3}, 9, {}, {}, std::nullopt},
        {"the level not visited", 2, {4}, 3, {}, {}, std::nullopt},
        {"an entry without a second bit counts as none", 2, {3, 4}, 9, {{kFirst, 0, 0x0403}}, {}, green},
        {"second bit clear", 2, {3, 4}, 9, {{0, kSecond, 0x0403}}, {}, red},
        {"second bit clear on kind 22", 22, {3, 4}, 9, {{0, kSecond, 0x0403}}, {}, std::nullopt},
        {"second bit set, no first", 2, {3, 4}, 9, {{0, kSecond, 0x0403}}, {{16, 3}}, green},
        {"both bits set", 22, {3, 4}, 9, {{kFirst, kSecond, 0x0403}}, {{16, 3}, {32, 5}}, green},
        {"second bit set, first clear", 2, {3, 4}, 9, {{kFirst, kSecond, 0x0403}}, {{16, 3}}, red},
        {"rooms either way round", 2, {3, 4}, 9, {{0, kSecond, 0x0304}}, {}, red},
        {"the first matching entry", 2, {3, 4}, 9, {{0, kSecond, 0x0304}, {0, 0x1001, 0x0403}}, {{1, 1}}, red},
        {"an entry of other rooms", 2, {3, 4}, 9, {{0, kSecond, 0x0503}}, {}, green},
        {"a bit past the shared memory reads clear", 2, {3, 4}, 9, {{0, 0x1FFF, 0x0403}}, {}, red},
        {"kind 222 locked", 222, {3, 4}, 9, {{0, kSecond, 0x0403}}, {}, orange},
        {"kind 222 open", 222, {3, 4}, 9, {}, {}, orange},
        {"kind 222 unknown", 222, {3}, 3, {}, {}, grey},
    };
    for (const DoorCase& c : cases) {
        MapScreen map = openMap(c.level);
        for (const auto& e : c.entries)
            map.info.doorFlags.push_back({e[0], e[1], e[2]});
        // Room 7 is visited in each case and its mesh draws nothing. It lets the passes run, so an
        // empty result is due to the door's own rule.
        map.meshes = {hiddenRoom(7), square(c.kind, 0x0403, 0, 0, 8)};
        std::vector<std::uint8_t> variables(1048);
        for (const auto& [byte, bit] : c.setBits)
            variables[byte] |= static_cast<std::uint8_t>(1u << bit);
        std::vector<int> rooms = c.visited;
        rooms.push_back(7);
        auto levels = visitedRooms({});
        for (const int room : rooms)
            levels[static_cast<std::size_t>(room)] |= 0x40;
        const auto door = planPasses(map.buildDrawList(levels, variables));
        // No colour means that the door must add nothing at all, not that it is drawn black.
        if (!c.colour) {
            EXPECT_TRUE(door.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(door.size(), 2u) << c.name << ": the door's two faces, without edges";
        // Scaled by the fade, then by its corners' brightness: a pixel from the centre each way,
        // (512 - 1) / 4.
        const std::uint32_t expected = mapColourWord(scaleColour(scaleColour(*c.colour, 255), 127));
        for (const ScreenPrimitive& p : door) {
            EXPECT_EQ(p.mode, 1) << c.name;
            for (const ScreenPoint& point : p.points)
                EXPECT_EQ(point.colour, expected) << c.name;
        }
    }
}

// The overview has its own fixed projection: 256 units are 24 pixels, from (560, 100). The point
// -100 gives -9.375, rounded down to -10, hence 550 and 110. Three very different views must
// therefore give the same list.
TEST(MapDrawList, TheOverviewIgnoresZoomAndScrolling)
{
    const auto levels = visitedRooms({7});
    std::vector<std::vector<ScreenPrimitive>> overviews;
    for (const auto& [zoom, x, y] : {std::array<std::int32_t, 3>{16, 0, 0}, std::array<std::int32_t, 3>{60, 1000, -2000},
                                     std::array<std::int32_t, 3>{81920, -32000, 5}}) {
        MapScreen map = openMap(7);
        map.zoom = zoom;
        map.centreX = x;
        map.centreY = y;
        // The first face has all its edges flagged, yet two meshes must give two primitives, since
        // the overview isn't outlined. 65535 is the largest 16-bit value and tests that the
        // palette index wraps.
        map.meshes = {mesh(200, 65535, {{256, 512}, {-100, -100}, {0, 0}}, {{0, 1, 2, 7}}),
                      mesh(200, 7, {{0, 0}, {256, 0}, {0, 256}}, {{0, 1, 2, 0}}), hiddenRoom(7)};
        overviews.push_back(planPasses(map.buildDrawList(levels, {})));
    }
    ASSERT_EQ(overviews[0].size(), 2u);
    for (std::size_t i = 1; i < overviews.size(); ++i)
        EXPECT_TRUE(equalPrimitives(overviews[i], overviews[0])) << "view " << i;
    // Palette entry 65535 mod 7 = 1, (31, 5, 0), and 20 added, at half the fade; entry 0 is black.
    const ScreenPrimitive& first = overviews[0][0];
    EXPECT_EQ(first.mode, 1);
    // (31, 5, 0) with 20 added is (51, 25, 20). Half the fade is 127, which scales it to (25, 12,
    // 9), and the doubling gives (50, 24, 18).
    expectPoint(first.points[0], 584, 52, word(50, 24, 18), "overview");
    expectPoint(first.points[1], 550, 110, word(50, 24, 18), "overview, shifts round down");
    expectPoint(first.points[2], 560, 100, word(50, 24, 18), "overview");
    // The value 7 wraps to palette entry 0. The 20 added to each channel keep even a black entry
    // visible: 20 x 127 >> 8 = 9, doubled 18.
    expectPoint(overviews[0][1].points[1], 584, 100, word(18, 18, 18), "entry 0");
}

TEST(MapDrawList, ARoomLeftOfTheTenthColumnGivesNoTriangle)
{
    MapScreen map = openMap(5);
    map.meshes = {square(8, 5, 0, 0, 400)};
    const auto levels = visitedRooms({5, 6});
    // The count with room 5 alone is the baseline: the two faces of its square.
    const std::size_t alone = planPasses(map.buildDrawList(levels, {})).size();
    ASSERT_EQ(alone, 2u);
    map.meshes.push_back(square(8, 6, -2700, 0, 200)); // picture x -42 to 8
    EXPECT_EQ(planPasses(map.buildDrawList(levels, {})).size(), alone);
    // The right edge at -2450 units is 306.25 pixels left of the centre, rounded down to x 13.
    // Either face of a square has a corner on that edge, so both are now kept.
    map.meshes.back() = square(8, 6, -2700, 0, 250); // its right edge at x 13
    EXPECT_EQ(planPasses(map.buildDrawList(levels, {})).size(), alone + 2);
}

// Everything that can be drawn is switched on, and then each colour is checked. Besides black only
// two may remain: the panel's brown and the outline of the kind-1 room, neither of which is scaled
// by the fade.
TEST(MapDrawList, AtFadeZeroEveryFadedColourIsBlack)
{
    MapScreen map = openMap(5);
    map.fade = 0;
    map.heroShown = true;
    map.highlightCountdown = 40;
    map.pulse = 256;
    map.meshes = everyKind(5);
    // Only a kind-11 mesh with at least seven points has a glow disc, and the squares have four,
    // so this one is added to bring the disc into the list.
    map.meshes.push_back(mesh(11, 5, {{0, 0}, {80, 0}, {0, 80}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, {{0, 1, 2, 7}}));
    map.minX = map.minY = -800;
    map.maxX = map.maxY = 800;
    // Room 0 is visited as well because the kind-1 mesh is shown by it and not by its value 5.
    // Without it the outline ends counted below would be missing.
    const auto list = copy(map.buildDrawList(visitedRooms({0, 5}), {}));
    // Guards against a list that is black only because hardly anything was drawn.
    ASSERT_GT(list.size(), 100u);
    std::size_t panelCorners = 0;
    std::size_t outlineEnds = 0;
    for (const ScreenPrimitive& p : list) {
        // Only the points in use are checked, as a line has two.
        for (std::size_t i = 0; i < (p.isLine == 1 ? 2u : 3u); ++i) {
            const std::uint32_t colour = p.points[i].colour;
            if (colour == word(80, 40, 20)) {
                ++panelCorners;
            } else if (colour != kBlackWord) {
                // The kind-1 room's outline is the one colour that does not follow the fade.
                EXPECT_TRUE(p.isLine == 1 && p.mode == 1);
                ++outlineEnds;
            }
        }
    }
    EXPECT_EQ(panelCorners, 4u);
    EXPECT_EQ(outlineEnds, 2u * 6) << "the kind-1 square's six flagged edges";
    // The frame stays black whatever the fade.
    std::size_t end = list.size();
    // The grid's lines follow the frame, so they are passed over to find its six triangles, as in
    // `planPasses`.
    while (list[end - 1].isLine == 1)
        --end;
    EXPECT_TRUE(equalPrimitives(std::span(list).subspan(end - 6, 6), frame()));
}

// The greying needs a blink below 32 and at least two other visited rooms with meshes on the plan.
// It affects the current room, and each door too.
TEST(MapDrawList, FlashGreysTheLevelsRoomWhileOtherRoomsWereVisited)
{
    struct Case {
        const char* name;
        float blink;
        std::vector<int> others;
        bool grey;
    };
    const std::vector<Case> cases{
        {"two other rooms, blink 20", 20, {6, 7}, true},
        {"two other rooms, blink 31.9", 31.9f, {6, 7}, true},
        {"two other rooms, blink 32", 32, {6, 7}, false},
        {"one other room", 20, {6}, false},
        {"none", 20, {}, false},
    };
    // The room's brown as it stands after the full fade. The expected grey is made from this
    // value, while for the door the grey is made first and then faded.
    const MapColour brown = scaleColour({109, 62, 20}, 255);
    for (const Case& c : cases) {
        MapScreen map = openMap(5);
        map.blink = c.blink;
        // The door joins rooms 6 and 7 while the current room is 5, so it appears only in the
        // cases where both are visited.
        map.meshes = {square(8, 5, 0, 0, 8), square(2, 0x0706, 0, 0, 8)};
        auto levels = visitedRooms({5});
        for (const int room : c.others) {
            map.meshes.push_back(hiddenRoom(room));
            levels[static_cast<std::size_t>(room)] |= 0x40;
        }
        const auto passes = planPasses(map.buildDrawList(levels, {}));
        // Doors are drawn before rooms, so this count is also the index of the room's first face.
        const std::size_t doorFaces = c.others.size() == 2 ? 2 : 0;
        ASSERT_EQ(passes.size(), doorFaces + 2) << c.name;
        const std::uint32_t room = mapColourWord(scaleColour(c.grey ? greyColour(brown) : brown, 127));
        EXPECT_EQ(passes[doorFaces].points[0].colour, room) << c.name;
        if (doorFaces != 0) {
            const MapColour green{20, 255, 20};
            const std::uint32_t door =
                mapColourWord(scaleColour(scaleColour(c.grey ? greyColour(green) : green, 255), 127));
            EXPECT_EQ(passes[0].points[0].colour, door) << c.name << ": every door greys while flashing";
        }
    }
}

// Kind 1 is shown here with only room 0 visited. Its outline (193, 201, 168) is expected without
// the fade, while kind 0 has a darker outline and a half-blended fill.
TEST(MapDrawList, RoomsAreOutlinedLightOrDarkAndLitPlansOnlyFilled)
{
    MapScreen map = openMap(5);
    map.meshes = {square(1, 5, 0, 0, 8, 1)};
    const auto levels = visitedRooms({0});
    const auto unlit = planPasses(map.buildDrawList(levels, {}));
    // Flag 1 marks one edge on each of the square's two faces, and each face follows its own edge,
    // so the order is line, face, line, face.
    ASSERT_EQ(unlit.size(), 4u) << "an edge and the face, twice";
    EXPECT_EQ(unlit[0].isLine, 1);
    EXPECT_EQ(unlit[0].points[0].colour, mapColourWord(scaleColour({193, 201, 168}, 127)));
    EXPECT_EQ(unlit[1].mode, 1) << "kind 1 is opaque";
    EXPECT_EQ(unlit[1].points[0].colour, mapColourWord(scaleColour({108, 61, 19}, 127)));

    map.meshes = {square(0, 5, 0, 0, 8, 1)};
    const auto kind0 = planPasses(map.buildDrawList(visitedRooms({5}), {}));
    ASSERT_EQ(kind0.size(), 4u);
    EXPECT_EQ(kind0[0].points[0].colour, mapColourWord(scaleColour({83, 86, 74}, 127)));
    EXPECT_EQ(kind0[1].mode, 2) << "kind 0 in half blend";

    // A lit plan's rooms are filled without any outline, so their dark outline colour (61, 61,
    // 62) never shows.
    map.lit = true;
    map.meshes = {square(1, 5, 0, 0, 8, 1)};
    // The same mesh with the same flags gave four primitives before; on a lit plan the two lines
    // drop out.
    const auto lit = planPasses(map.buildDrawList(levels, {}));
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(countLines(lit), 0u);
}

TEST(MapDrawList, EachKindInItsPassWithItsRule)
{
    struct Case {
        const char* name;
        MapMesh mesh;
        std::vector<int> visited;
        // A square has two faces, so a kind without an outline gives 2, one flagged edge on each
        // face gives 4 and all three edges give 8.
        std::size_t primitives; // of the plan's passes
        std::int32_t mode;      // of the last one
        MapColour colour;       // of the last one's first corner, before its brightness
        std::int32_t k;         // that corner's brightness
    };
    // At fade 255: brown (108, 61, 19), deep brown (63, 40, 19), the plain edge (83, 86, 74). The
    // squares' corners lie a pixel from the centre each way: vignette (512 - 1) / 4.
    const MapColour brown{108, 61, 19};
    const MapColour plain{83, 86, 74};
    // The rows show which kinds need their room visited: 5, 7, 9 and 19 do, while 4, 13, 17 and 21
    // are drawn without it. A value above 151 on kind 8 counts as room 0, so 200 is drawn once
    // room 0 is visited. The kind-11 square has no seventh point, so it stays black and gets no
    // disc.
    const std::vector<Case> cases{
        {"kind 7 visited, unscaled", square(7, 5, 0, 0, 8), {5}, 2, 2, {5, 22, 12}, 256},
        {"kind 9 visited, rippling", square(9, 5, 0, 0, 8), {5}, 2, 2, {74, 112, 108}, 112},
        {"kind 19 visited, full", square(19, 5, 0, 0, 8), {5}, 2, 2, {254, 95, 27}, 255},
        {"kind 19 not visited", square(19, 6, 0, 0, 8), {5}, 0, 0, {}, 0},
        {"kind 20, never outlined", square(20, 5, 0, 0, 8, 7), {5}, 2, 2, {60, 60, 61}, 127},
        {"kind 17 not visited, outlined deep brown", square(17, 6, 0, 0, 8, 7), {5}, 8, 1, brown, 127},
        {"kind 21", square(21, 6, 0, 0, 8), {5}, 2, 1, {63, 40, 19}, 127},
        {"kind 13 not visited", square(13, 6, 0, 0, 8), {5}, 2, 1, {54, 30, 9}, 127},
        {"kind 15", square(15, 6, 0, 0, 8), {5}, 2, 1, {30, 30, 30}, 127},
        {"kind 4 without its room, filled in its edge colour", square(4, 6, 0, 0, 8, 1), {5}, 2, 1, plain, 127},
        {"kind 5 not visited", square(5, 6, 0, 0, 8, 1), {5}, 0, 0, {}, 0},
        {"kind 5 visited, an outline", square(5, 6, 0, 0, 8, 1), {5, 6}, 2, 1, plain, 127},
        {"kind 3 without a value", square(3, 0, 0, 0, 8, 1), {5}, 2, 2, plain, 127},
        {"kind 3 with a value", square(3, 5, 0, 0, 8, 1), {5}, 0, 0, {}, 0},
        {"kind 2 without a value, an outline too", square(2, 0, 0, 0, 8, 1), {5}, 2, 1, {83, 83, 83}, 127},
        {"kind 12 filled brown", square(12, 5, 0, 0, 8, 1), {5}, 4, 2, brown, 127},
        {"kind 16", square(16, 5, 0, 0, 8), {5}, 2, 2, brown, 127},
        {"kind 16 outlined", square(16, 5, 0, 0, 8, 1), {5}, 4, 2, brown, 127},
        {"kind 10 opaque, never outlined", square(10, 5, 0, 0, 8, 1), {5}, 2, 1, plain, 127},
        {"kind 49", square(49, 5, 0, 0, 8, 1), {5}, 2, 1, plain, 127},
        {"kind 8 with value 0 is not drawn", square(8, 0, 0, 0, 8, 1), {5}, 0, 0, {}, 0},
        {"kind 8 above 151 is room 0", square(8, 200, 0, 0, 8, 1), {0, 5}, 2, 2, brown, 127},
        {"kind 11 of four points: no disc", square(11, 5, 0, 0, 8), {5}, 2, 3, {126, 126, 39}, 0},
    };
    for (const Case& c : cases) {
        MapScreen map = openMap(5);
        // Room 5 is visited in each row, and its hidden mesh keeps the passes running without
        // adding to the count.
        map.meshes = {hiddenRoom(5), c.mesh};
        auto levels = visitedRooms({});
        for (const int room : c.visited)
            levels[static_cast<std::size_t>(room)] |= 0x40;
        const auto passes = planPasses(map.buildDrawList(levels, {}));
        ASSERT_EQ(passes.size(), c.primitives) << c.name;
        // A row that expects nothing ends here, since `back` on an empty list is undefined.
        if (passes.empty())
            continue;
        EXPECT_EQ(passes.back().mode, c.mode) << c.name;
        // A face follows its edges, so when a face was drawn the last primitive is one, and its
        // first corner carries the fill colour.
        EXPECT_EQ(passes.back().points[0].colour, mapColourWord(scaleColour(c.colour, c.k))) << c.name;
    }
}

// The face uses vertices 0, 1 and 6, and only the last of them is lit. The mesh is therefore black
// at two corners and bright at the third, with the disc centred on that same point.
TEST(MapDrawList, KindElevenGlowsAtItsSeventhPoint)
{
    MapScreen map = openMap(5);
    map.pulse = 256;
    map.meshes = {hiddenRoom(5),
                  mesh(11, 5, {{0, 0}, {80, 0}, {0, 80}, {1, 1}, {2, 2}, {3, 3}, {160, -80}}, {{0, 1, 6, 0}})};
    const auto passes = planPasses(map.buildDrawList(visitedRooms({5}), {}));
    // One face without edges and a disc of 16 segments.
    ASSERT_EQ(passes.size(), 1u + 16);
    EXPECT_EQ(passes[0].mode, 3);
    EXPECT_EQ(passes[0].points[0].colour, kBlackWord);
    EXPECT_EQ(passes[0].points[2].colour, word(250, 250, 76)) << "(126, 126, 39) at 255 on vertex 6";
    // q = 255 x 256 >> 10 = 63.
    const MapScreenPoint centre = map.project(160, -80);
    expectPoint(passes[1].points[0], centre.x, centre.y, mapColourWord({62, 62, 19}), "the glow");
}

// The list takes in the direct neighbours of the drawn kinds 49, 200 and 222, a negative kind and
// the largest 16-bit one. The hidden visited room makes sure the passes do run.
TEST(MapDrawList, KindsNoPassNamesAreNotDrawn)
{
    MapScreen map = openMap(5);
    map.meshes = {hiddenRoom(5)};
    for (const std::int32_t kind : {-1, 50, 51, 52, 100, 199, 201, 221, 223, 1000, 65535})
        map.meshes.push_back(square(kind, 5, 0, 0, 80, 7));
    EXPECT_TRUE(planPasses(map.buildDrawList(visitedRooms({5}), {})).empty());
}

// Lines are 100 pixels apart, which is 800 units at zoom 16. Columns come first, from left to
// right, and run from y 16 to 440; rows follow from the bottom up and run from x 60 to 636.
TEST(MapDrawList, TheGridRunsOverTheScrollAreaInsideThePlanArea)
{
    MapScreen map = openMap(5);
    map.meshes = {hiddenRoom(5)};
    map.minX = map.minY = -800;
    map.maxX = map.maxY = 800;
    const auto list = copy(map.buildDrawList(visitedRooms({5}), {}));
    // Fatal, because the next line steps back ten entries from the end of the list.
    ASSERT_EQ(countLines(list), 10u);
    const std::vector<ScreenPrimitive> grid(list.end() - 10, list.end());
    const std::array<float, 6> columns{95, 195, 295, 395, 495, 595};
    const std::array<float, 4> rows{365, 265, 165, 65};
    const std::uint32_t colour = word(64, 60, 42);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        expectPoint(grid[i].points[0], columns[i], 16, colour, "column " + std::to_string(i));
        expectPoint(grid[i].points[1], columns[i], 440, colour, "column " + std::to_string(i));
        EXPECT_EQ(grid[i].mode, 1);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        expectPoint(grid[6 + i].points[0], 60, rows[i], colour, "row " + std::to_string(i));
        expectPoint(grid[6 + i].points[1], 636, rows[i], colour, "row " + std::to_string(i));
    }
}

// A second frame must reuse the buffer of the first and start it afresh: the same address shows
// that nothing was reallocated, and equal contents show that the new frame wasn't added behind the
// old one.
TEST(MapDrawList, TheListsKeepTheirStorageFromFrameToFrame)
{
    MapScreen map = openMap(5);
    map.meshes = everyKind(5);
    const auto levels = visitedRooms({5});
    const auto first = map.buildDrawList(levels, {});
    const ScreenPrimitive* storage = first.data();
    // Taken before the second call, which writes over the storage that `first` looks at. Comparing
    // the two views directly would compare the buffer with itself.
    const std::vector<ScreenPrimitive> firstCopy(first.begin(), first.end());
    const auto second = map.buildDrawList(levels, {});
    EXPECT_EQ(second.data(), storage);
    EXPECT_TRUE(equalPrimitives(second, firstCopy));
}

} // namespace
} // namespace duskward
