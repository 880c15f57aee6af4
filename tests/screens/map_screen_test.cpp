// The map screen's choice of plans and its input, on records built by hand: the plan files' names
// by the scripts' shared memory, the bounds of a plan's boxes and rooms, the hero's place and
// heading, and a frame's scrolling, zoom, beep, pulse, highlight and title.
#include "map_fixture.h"

#include "kit/map_writer.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using maptest::square;

// Every byte starts at zero and the one at `byte` is set if it lies inside the vector. The size
// matters as much as the value: variablesWith(108, 0, 0xFF) ends at byte 107, so a lookup of byte
// 108 has nothing to read, while a size of 109 is the smallest that holds it.
std::vector<std::uint8_t> variablesWith(std::size_t size, std::size_t byte, std::uint8_t value)
{
    std::vector<std::uint8_t> v(size);
    if (byte < size)
        v[byte] = value;
    return v;
}

// Plan 102 loses its "b" once bit 3 of a byte is set, byte 108 in set 1 and byte 140 in set 0.
// Plan 145 works the other way round and in set 0 alone: it gains the "b" while byte 157, taken as
// signed, is negative. A byte beyond the end of the memory counts as zero, which gives "102b" but
// plain "145".
TEST(MapScreenPlans, ThePlansWithASecondStateAreReadFromTheirBFileUntilTheScriptsReachIt)
{
    struct Row {
        const char* what;
        std::int32_t set;
        std::int32_t plan;
        std::vector<std::uint8_t> variables;
        std::string name;
    };
    // The values sit on the edges of the rules. 0xF7 has every bit but bit 3, so a test for a
    // nonzero byte would fail here; 0x80 is -128 as a signed byte and 0x7F is 127, the two sides
    // of the sign.
    const Row rows[] = {
        {"set 1, plan 102, byte 108 clear", 1, 102, variablesWith(1048, 108, 0xF7), "102b"},
        {"set 1, plan 102, bit 3 of byte 108", 1, 102, variablesWith(1048, 108, 0x08), "102"},
        {"set 1, plan 102, memory of 108 bytes", 1, 102, variablesWith(108, 0, 0xFF), "102b"},
        {"set 1, plan 102, memory of 109 bytes", 1, 102, variablesWith(109, 108, 0x08), "102"},
        {"set 1, plan 145 is plain", 1, 145, variablesWith(1048, 157, 0x80), "145"},
        {"set 0, plan 145, byte 157 negative", 0, 145, variablesWith(1048, 157, 0x80), "145b"},
        {"set 0, plan 145, byte 157 at 127", 0, 145, variablesWith(1048, 157, 0x7F), "145"},
        {"set 0, plan 145, memory of 157 bytes", 0, 145, variablesWith(157, 0, 0xFF), "145"},
        {"set 0, plan 102, byte 140 clear", 0, 102, variablesWith(1048, 140, 0x00), "102b"},
        {"set 0, plan 102, bit 3 of byte 140", 0, 102, variablesWith(1048, 140, 0x08), "102"},
        {"set 0, plan 102, bit 3 of byte 108 only", 0, 102, variablesWith(1048, 108, 0x08), "102b"},
        {"set 0, plan 102, no memory", 0, 102, {}, "102b"},
        {"set 0, another plan", 0, 11, {}, "11"},
        {"a negative plan", 0, -3, {}, "-3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MapScreen map;
        map.mapSet = row.set;
        map.plan = row.plan;
        EXPECT_EQ(map.planFileName(row.variables), row.name);
    }
}

// The expected zooms are 81920 divided by the smaller side of a box, rounded down: kind 50 gives
// the fit zoom (2560 gives 32, 2000 gives 40) and kind 51 the limit (800 gives 102). A missing
// box, or one with a side of zero, leaves the defaults 16 and 60. The scroll limits are the kind
// 50 box widened by 80 in x and 60 in y, so 1280 becomes 1360 and 1340.
TEST(MapScreenPlans, BoundsComeFromTheBoxesAndTheRoomsOfTheLevel)
{
    struct Row {
        const char* what;
        std::vector<MapMesh> meshes;
        std::int32_t zoomLimit, fitZoom;
        std::array<std::int32_t, 4> scroll; // min x, max x, min y, max y
        std::array<std::int32_t, 4> rooms;  // min x, min y, max x, max y
    };
    const std::int32_t level = 5;
    // In the rooms row just the two kind 8 squares of level 5 count: x runs from -300 - 10 to 100
    // + 50, y from 0 - 10 to 200 + 50. The squares of level 6 and of kind 9 lie far outside, so
    // taking either in would show. Where no room matches, the room bounds equal the scroll limits.
    // The value 0x0105 has 5 as its low byte and would match level 5 if it were cut to a byte.
    const Row rows[] = {
        {"no meshes", {}, 60, 16, {-80, 80, -60, 60}, {-80, -60, 80, 60}},
        {"box 1 of 2560 and box 2 of 800", {square(50, 0, 0, 0, 1280), square(51, 0, 0, 0, 400)}, 102, 32,
         {-1360, 1360, -1340, 1340}, {-1360, -1340, 1360, 1340}},
        {"the smaller side counts",
         {maptest::mesh(50, 0, {{-100, -40}, {300, 60}}, {}), maptest::mesh(51, 0, {{0, 0}, {10, 40}}, {})}, 8192,
         819, {-180, 380, -100, 120}, {-180, -100, 380, 120}},
        {"a flat box keeps the default", {maptest::mesh(50, 0, {{-100, 7}, {300, 7}}, {})}, 60, 16,
         {-180, 380, -53, 67}, {-180, -53, 380, 67}},
        {"the level's rooms",
         {square(50, 0, 0, 0, 1000), square(8, level, 100, 200, 50), square(8, level, -300, 0, 10),
          square(8, 6, 900, 900, 10), square(9, level, 800, 800, 10)},
         60, 40, {-1080, 1080, -1060, 1060}, {-310, -10, 150, 250}},
        {"a room value above 151 counts as room 0",
         {square(8, 152, 10, 10, 5), square(8, 0x0105, 100, 100, 5)}, 60, 16, {-80, 80, -60, 60}, {-80, -60, 80, 60}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MapScreen map;
        map.level = level;
        map.meshes = row.meshes;
        map.computeBounds();
        EXPECT_EQ(map.zoomLimit, row.zoomLimit);
        EXPECT_EQ(map.fitZoom, row.fitZoom);
        EXPECT_EQ((std::array<std::int32_t, 4>{map.minX, map.maxX, map.minY, map.maxY}), row.scroll);
        EXPECT_EQ((std::array<std::int32_t, 4>{map.roomMinX, map.roomMinY, map.roomMaxX, map.roomMaxY}), row.rooms);
    }
    // Room 0: a level of 0 takes the rooms of values above 151.
    MapScreen map;
    map.level = 0;
    map.meshes = {square(8, 152, 10, 10, 5)};
    map.computeBounds();
    // Rooms get no margin, unlike the box: centre 10 and half 5 give exactly 5 to 15.
    EXPECT_EQ((std::array<std::int32_t, 4>{map.roomMinX, map.roomMinY, map.roomMaxX, map.roomMaxY}),
              (std::array<std::int32_t, 4>{5, 5, 15, 15}));
}

// The heading vector is (-sin, cos) times 128, cut toward zero: a sixth of pi gives -64 and 110
// (from 110.85). Places are cut the same way, so -800.9 becomes -800 and not -801. NaN, the
// infinities and values beyond 32 bits become 0 before the conversion, since casting such a float
// to an integer is undefined in C++.
TEST(MapScreenPlans, TheHerosPlaceAndHeadingBecomeWholeNumbersAndWhatIsNotANumberIsZero)
{
    kit::TempGameFolder game;
    // selectPlan is given the folder's path and has to succeed for the row's numbers to mean
    // anything, so a plan file is written once and serves all rows.
    game.write("MAPC/3", kit::mapFile(kit::mapSetPlan(11)));
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Row {
        float x, y, heading;
        std::array<std::int32_t, 4> want; // hero x, hero y, heading x, heading y
    };
    // The last row holds the extremes that still fit: -2147483648 is exact as a float, and
    // 2147483520 is the largest float below 2 to the 31st. The 3e9 above it is finite but too
    // large, so it gives 0.
    const Row rows[] = {
        {100.9f, -800.9f, 0.0f, {100, -800, 0, 128}},
        // A float's quarter turn lies just past it: sin x 128 is a hair below 128 and truncates to 127.
        {0.0f, 0.0f, static_cast<float>(std::numbers::pi / 2), {0, 0, -127, 0}},
        {0.0f, 0.0f, static_cast<float>(std::numbers::pi / 6), {0, 0, -64, 110}},
        {kNaN, kInf, kNaN, {0, 0, 0, 128}},
        {-kInf, 3e9f, kInf, {0, 0, 0, 128}},
        {-2147483648.0f, 2147483520.0f, 0.0f, {-2147483647 - 1, 2147483520, 0, 128}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + " " + std::to_string(row.y) + " " + std::to_string(row.heading));
        MapScreen map;
        map.mapSet = kFirstHeroMapSet;
        map.info.planRooms = {{3, 3}};
        EXPECT_TRUE(map.selectPlan(game.path().string(), 3, 0, row.x, row.y, row.heading, {}));
        EXPECT_EQ((std::array<std::int32_t, 4>{map.heroX, map.heroY, map.headingX, map.headingY}), row.want);
        EXPECT_TRUE(map.open);
        // A newly selected plan starts at the zoom that fits it, whatever the hero's place.
        EXPECT_EQ(map.zoom, map.fitZoom);
    }
}

// An open map on a plan of `plans` (the hero's home the first), at zoom `zoom` between fit 32 and
// limit 102, the scroll limits wide.
MapScreen openMap(std::int32_t zoom = 32)
{
    MapScreen map = maptest::openMap(1);
    // Two plans are needed so that a test can set planIndex to 1 and stand on a plan that isn't
    // the hero's.
    map.plans = {10, 11};
    map.fitZoom = 32;
    map.zoomLimit = 102;
    map.zoom = zoom;
    map.minX = map.minY = -5000;
    map.maxX = map.maxY = 5000;
    map.heroShown = true;
    return map;
}

// Takes a pointer to member so that a table row can name its key; every other field keeps its
// default. Tests that need two keys set the second on the returned copy.
MapInput input(bool MapInput::*flag)
{
    MapInput in;
    in.*flag = true;
    return in;
}

// A step is 33 ms. Its length falls evenly from 130 at the fit zoom to 66 at the limit: zoom 67 is
// 35 of the 70 between 32 and 102, so 130 - 64 / 2 = 98. With fit equal to limit that share would
// divide by zero, and 130 is expected. Ten ms give 130 * 10 / 33 = 39.4, cut to 39.
TEST(MapScreenInput, ScrollingIsFasterTheFurtherOutTheZoomAndStopsAtTheLimits)
{
    struct Row {
        const char* what;
        std::int32_t fit, limit, zoom;
        MapInput in;
        float elapsed;
        std::int32_t centreX, centreY;
    };
    MapInput leftAndRight = input(&MapInput::left);
    leftAndRight.right = true;
    MapInput upAndDown = input(&MapInput::up);
    upAndDown.down = true;
    const Row rows[] = {
        {"fit equals the limit: 130 a step", 50, 50, 50, input(&MapInput::left), 33, 130, 0},
        {"at the fit zoom: 130", 32, 102, 32, input(&MapInput::right), 33, -130, 0},
        {"at the limit: 66", 32, 102, 102, input(&MapInput::up), 33, 0, -66},
        {"half way: 98", 32, 102, 67, input(&MapInput::down), 33, 0, 98},
        {"right wins over left", 32, 102, 32, leftAndRight, 33, -130, 0},
        {"up wins over down", 32, 102, 32, upAndDown, 33, 0, -130},
        {"a part of a step truncates", 32, 102, 32, input(&MapInput::left), 10, 39, 0},
        {"held against the limit", 32, 102, 32, input(&MapInput::left), 100, 300, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MapScreen map = openMap();
        map.fitZoom = row.fit;
        map.zoomLimit = row.limit;
        map.zoom = row.zoom;
        // The centre is stored as minus the plan position, so a minimum x of -300 stops centreX at
        // +300. The 100 ms row would otherwise reach 393; the other rows stay well inside.
        map.minX = -300;
        const MapFrameResult result = map.handleInput("", row.in, row.elapsed, {});
        EXPECT_TRUE(result.moving);
        EXPECT_EQ(map.centreX, row.centreX);
        EXPECT_EQ(map.centreY, row.centreY);
    }
    MapScreen still = openMap();
    EXPECT_FALSE(still.handleInput("", {}, 33, {}).moving);
}

// Zoom changes by 2 a step, cut to a whole number: 100 ms give 6.06, so 6, and 10 ms give 0.6, so
// nothing. The order shows at the ends: at 32, out is held at 32 and in makes 34, whereas in first
// would end at 32. At 102, in first would be held at 102 and end at 100.
TEST(MapScreenInput, ZoomOutIsTakenBeforeZoomInInTheSameFrame)
{
    struct Row {
        const char* what;
        bool in, out;
        std::int32_t zoom;
        float elapsed;
        std::int32_t want;
    };
    const Row rows[] = {
        {"both at the fit: out stops at the fit, then in", true, true, 32, 33, 34},
        {"both at the limit: out, then in back to the limit", true, true, 102, 33, 102},
        {"in alone", true, false, 40, 33, 42},
        {"out alone", false, true, 40, 33, 38},
        {"in over 100 ms: 6 a frame", true, false, 40, 100, 46},
        {"in over 10 ms: nothing", true, false, 40, 10, 40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MapScreen map = openMap(row.zoom);
        MapInput in;
        in.zoomIn = row.in;
        in.zoomOut = row.out;
        map.handleInput("", in, row.elapsed, {});
        EXPECT_EQ(map.zoom, row.want);
    }
}

// The blink falls by 64 in 1024 ms, 6.25 in a frame of 100 ms. From 64 it stands at 1.5 after ten
// frames and drops below 0 in the eleventh, so 22 frames hold two beeps.
TEST(MapScreenInput, TheHeroBeepsEach1024MsOnlyOnHisOwnPlanAndWhenShown)
{
    struct Row {
        const char* what;
        bool heroShown;
        std::int32_t planIndex;
        std::int32_t beeps;
    };
    const Row rows[] = {
        {"his own plan", true, 0, 2},
        {"another plan", true, 1, 0},
        {"the hero not shown", false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MapScreen map = openMap();
        map.heroShown = row.heroShown;
        map.planIndex = row.planIndex;
        std::int32_t beeps = 0;
        for (int frame = 0; frame < 22; ++frame) {
            const MapFrameResult result = map.handleInput("", {}, 100, {});
            beeps += static_cast<std::int32_t>(std::count(result.sounds.begin(), result.sounds.end(), 5));
        }
        EXPECT_EQ(beeps, row.beeps);
        // The overrun of -4.75 is dropped, not carried, or the value would be 59.25 after the
        // first restart. The blink runs in the silent rows too, so only the sound depends on the
        // hero.
        EXPECT_FLOAT_EQ(map.blink, 64.0f); // each time below 0 it starts again at 64
    }
}

// The hero's place is negated for the centre, (300, -200) becoming (-300, 200). Otherwise the
// middle of the room bounds is used: 0 to 101 gives 50.5, cut to -50 once negated. A countdown at
// or below 0 starts at 256 and loses its first 16 in the same frame; a running one isn't
// restarted, so 100 becomes 84.
TEST(MapScreenInput, TheCentreKeyCentresHighlightsAndZooms)
{
    struct Row {
        const char* what;
        bool heroShown;
        std::int32_t planIndex;
        std::int32_t countdown; // before
        std::array<std::int32_t, 4> want; // centre x, centre y, zoom, countdown after
    };
    const Row rows[] = {
        {"on the hero's plan: on him at the limit", true, 0, 0, {-300, 200, 102, 256 - 16}},
        {"on another plan: on the rooms at the fit", true, 1, 0, {-50, -20, 32, 256 - 16}},
        {"a running highlight goes on", true, 0, 100, {-300, 200, 102, 100 - 16}},
        {"the hero hidden", false, 0, -3, {-50, -20, 32, 256 - 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Zoom 50 differs from both the fit 32 and the limit 102, so either outcome is a visible
        // change.
        MapScreen map = openMap(50);
        map.heroShown = row.heroShown;
        map.planIndex = row.planIndex;
        map.heroX = 300;
        map.heroY = -200;
        map.roomMinX = 0;
        map.roomMaxX = 101;
        map.roomMinY = 30;
        map.roomMaxY = 10;
        map.highlightCountdown = row.countdown;
        const MapFrameResult result = map.handleInput("", input(&MapInput::centre), 33, {});
        EXPECT_EQ(result.sounds, std::vector<std::int32_t>{0});
        EXPECT_EQ((std::array<std::int32_t, 4>{map.centreX, map.centreY, map.zoom, map.highlightCountdown}), row.want);
    }
}

// An empty list has no plan to step to, so the index, the plan number and the sounds must stay as
// they were. Both keys are held to cover both directions in one frame.
TEST(MapScreenInput, WithoutPlansThePlanKeysDoNothing)
{
    MapScreen map = openMap();
    map.plans.clear();
    map.plan = 7;
    MapInput both = input(&MapInput::nextPlan);
    both.previousPlan = true;
    const MapFrameResult result = map.handleInput("", both, 33, {});
    EXPECT_TRUE(result.sounds.empty());
    EXPECT_EQ(map.plan, 7);
    EXPECT_EQ(map.planIndex, 0);
}

// The title's resting place is 620 less its width, 620 - 4 * 3 = 608. Each frame moves it a
// quarter of the way there, so the first goes from 640 to (608 + 3 * 640) / 4 = 632.
TEST(MapScreenInput, FadePulseAndTitleEaseFrameByFrame)
{
    MapScreen map = openMap();
    map.font.maxHeight = 10; // no glyphs: each character advances 3
    map.title = "abcd";
    map.titleX = 640;
    map.pulse = 250;
    map.handleInput("", {}, 33, {});
    EXPECT_FLOAT_EQ(map.fade, 255.0f); // the map of the fixture stood at full fade
    EXPECT_FLOAT_EQ(map.titleX, ((620.0f - 12.0f) + 3 * 640.0f) * 0.25f);
    EXPECT_FLOAT_EQ(map.phase, 33.0f * 32 / 200);
    EXPECT_FLOAT_EQ(map.pulse, 250.0f + 33.0f * 16 / 200);
    // Two hundred frames shrink the title's distance by 0.75 each time, far below the tolerance.
    // At 2.64 a frame the pulse would cover 528, many times the width of 200 to 256, so the bounds
    // prove that it is kept in range.
    for (int i = 0; i < 200; ++i)
        map.handleInput("", {}, 33, {});
    EXPECT_NEAR(map.titleX, 608.0f, 0.01f);
    EXPECT_GE(map.pulse, 200.0f);
    EXPECT_LE(map.pulse, 256.0f);

    // Fading in from 0: 16 a step, at most 255.
    map.fade = 0;
    map.handleInput("", {}, 66, {});
    EXPECT_FLOAT_EQ(map.fade, 32.0f);
    // The fade keeps its fraction, unlike scrolling and zoom: 100 ms add 48.48, not 48.
    map.handleInput("", {}, 100, {});
    EXPECT_NEAR(map.fade, 32.0f + 1600.0f / 33, 1e-4);
}

// The close key is held for one frame, and closing then goes on by itself. That first frame does
// not fade yet: the loop needs the full 8 frames, 7 * 32 = 224 leaving 31 for the last, which ends
// at exactly 0 rather than -1.
TEST(MapScreenInput, ClosingFadesOutAndNothingElseMoves)
{
    MapScreen map = openMap();
    map.handleInput("", input(&MapInput::close), 33, {});
    EXPECT_TRUE(map.closing);
    EXPECT_EQ(map.centreX, 0);
    int frames = 0;
    MapFrameResult result;
    // The cap of 20 frames makes a map that fails to close fail the test instead of looping
    // forever. Left is held throughout to show that input is ignored while closing.
    while (!result.closed && frames < 20) {
        result = map.handleInput("", input(&MapInput::left), 33, {});
        ++frames;
        EXPECT_FALSE(result.moving);
        EXPECT_EQ(map.centreX, 0);
    }
    EXPECT_TRUE(result.closed);
    EXPECT_EQ(frames, 8); // 255 down by 32 a step
    EXPECT_FALSE(map.open);
    EXPECT_EQ(map.fade, 0.0f);
}

} // namespace
} // namespace duskward
