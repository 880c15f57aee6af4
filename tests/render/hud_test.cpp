/*
 * Checks the arithmetic behind the health bar, the ammunition row and the debug text by reading
 * the quads appended to a list, with no window or renderer. A life value picks a band of colour
 * and speed, the speed drives the sweep clock, and the clock with the band's colour decides which
 * bar segments are appended and how bright they are. The ammunition tests go from a bitmap's name
 * to its row of quads. Expected positions and colours are written out as numbers, so a change of
 * layout or band limits has to be made here too.
 */
#include "render/hud.h"

#include "data/picture.h"
#include "kit/allocation_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace duskward {
namespace {

// Red sits in the lowest byte and alpha in the highest: opaque(33, 182, 208) is 0xFFD0B621.
std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return r | g << 8 | b << 16 | 0xFF000000u;
}

TEST(HudBands, TheHealthBandsColourAndSpeed)
{
    struct Case {
        std::int32_t life;
        std::array<std::uint8_t, 3> colour;
        std::int32_t speed;
    };
    // The cases sit on both sides of each limit: 100 and 99, 76 and 75, 26 and 25. Life above 100
    // keeps the top band and life below 0 the lowest, so the function needs no clamped input.
    const Case cases[] = {
        {150, {35, 188, 215}, 2}, {100, {35, 188, 215}, 2}, {99, {0, 255, 0}, 2}, {76, {0, 255, 0}, 2},
        {75, {255, 128, 0}, 3},   {26, {255, 128, 0}, 3},   {25, {255, 0, 0}, 4}, {0, {255, 0, 0}, 4},
        {-10, {255, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        const HudBand band = hudBand(c.life);
        EXPECT_EQ(band.colour, c.colour) << c.life;
        EXPECT_EQ(band.speed, c.speed) << c.life;
    }
}

TEST(HudSweep, TheClockGrowsByTimeTimesSpeedModulo9636)
{
    struct Case {
        std::int32_t sweep;
        std::int32_t speed;
        std::int32_t elapsed;
        std::int32_t expected;
    };
    // 9636 is 33 x 292, one full pass of the bar. 9630 + 2 x 10 is 9650, which wraps to 14, and 4
    // x 2409 lands exactly on 9636 and gives 0. A negative elapsed time leaves the clock where it
    // was. The last product, 8,000,000,000, does not fit 32 bits, so the multiplication has to be
    // done in 64.
    const Case cases[] = {
        {0, 2, 16, 32},          {100, 4, 100, 500},   {9630, 2, 10, 14},        {9635, 3, 0, 9635},
        {0, 4, 9636 / 4, 0},     {50, 2, -40, 50},     {9000, 4, 2'000'000'000, (9000 + 8'000'000'000LL) % 9636},
    };
    for (const Case& c : cases)
        EXPECT_EQ(advanceHudSweep(c.sweep, c.speed, c.elapsed), c.expected) << c.sweep << " " << c.elapsed;
}

TEST(HudAmmunition, TheBitmapNameIsBallesTheHeroWordAndTheWeaponNumber)
{
    struct Case {
        const char* name;
        const char* word;
        std::int32_t weapon;
        bool matches;
    };
    // The whole name must match, case included. BALLES_mireva31 is the trap for a prefix
    // comparison: it begins like weapon 3's bitmap but belongs to weapon 31.
    const Case cases[] = {
        {"BALLES_mireva3", "mireva", 3, true},        {"BALLES_harrowell0", "harrowell", 0, true},
        {"BALLES_mireva12", "mireva", 12, true},      {"BALLES_mireva3", "mireva", 4, false},
        {"BALLES_mireva3", "harrowell", 3, false},    {"BALLES_mireva31", "mireva", 3, false},
        {"BALLES_mireva", "mireva", 3, false},        {"balles_mireva3", "mireva", 3, false},
        {"BALLESmireva3", "mireva", 3, false},        {"BALLES_Mireva3", "mireva", 3, false},
        {"BALLES_mireva-1", "mireva", -1, true},      {"", "mireva", 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAmmunitionBitmapName(c.name, c.word, c.weapon), c.matches) << c.name;
}

TEST(HudAmmunition, CartridgesBecomeBitmapsInARowUpTo40)
{
    struct Case {
        std::int32_t cartridges;
        std::size_t quads;
    };
    const HudBitmap bitmap{1600, 640, 12, 20};
    // Counts on both sides of the cap of 40, and a negative count, which must act as 0 and not
    // turn into a huge unsigned one.
    for (const Case c : {Case{50, 40}, Case{40, 40}, Case{7, 7}, Case{1, 1}, Case{0, 0}, Case{-3, 0}}) {
        std::vector<OverlayQuad> list;
        appendAmmunitionQuads(list, bitmap, 2048, 1024, c.cartridges);
        ASSERT_EQ(list.size(), c.quads) << c.cartridges;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const OverlayQuad& q = list[i];
            EXPECT_EQ(q.x, 32.0f + 12.0f * static_cast<float>(i));
            EXPECT_EQ(q.y, 421.0f);
            EXPECT_EQ(q.width, 12.0f);
            EXPECT_EQ(q.height, 20.0f);
            // Texture coordinates are atlas pixels divided by the atlas size, so the left edge is
            // 1600 / 2048 = 0.78125 and the right edge lies 12 pixels further.
            EXPECT_FLOAT_EQ(q.uLeft, 1600.0f / 2048.0f);
            EXPECT_FLOAT_EQ(q.uRight, 1612.0f / 2048.0f);
            EXPECT_FLOAT_EQ(q.vTop, 640.0f / 1024.0f);
            EXPECT_FLOAT_EQ(q.vBottom, 660.0f / 1024.0f);
            EXPECT_EQ(q.colour, 0xFFFFFFFFu);
            EXPECT_EQ(q.textured, 1);
        }
    }
}

TEST(HudAmmunition, AnAtlasWithoutSizeOrABitmapOutsideItGivesNoBitmaps)
{
    struct Case {
        const char* name;
        HudBitmap bitmap;
        std::int32_t width;
        std::int32_t height;
        std::size_t quads;
    };
    // A bitmap may touch the atlas edge, as 2036 + 12 = 2048 does, but not cross it, as 2040 + 12
    // = 2052 does. In the overflow case the right edge would be 4,000,000,000; a 32-bit sum could
    // wrap to a negative number and pass for a bitmap inside the atlas.
    const Case cases[] = {
        {"inside, at the corner", {2036, 1004, 12, 20}, 2048, 1024, 5},
        {"no width", {0, 0, 12, 20}, 0, 1024, 0},
        {"no height", {0, 0, 12, 20}, 2048, 0, 0},
        {"negative size", {0, 0, 12, 20}, -2048, -1024, 0},
        {"past the right", {2040, 0, 12, 20}, 2048, 1024, 0},
        {"past the bottom", {0, 1010, 12, 20}, 2048, 1024, 0},
        {"left of the atlas", {-4, 0, 12, 20}, 2048, 1024, 0},
        {"above the atlas", {0, -4, 12, 20}, 2048, 1024, 0},
        {"empty bitmap", {10, 10, 0, 20}, 2048, 1024, 0},
        {"a size that would overflow", {2'000'000'000, 0, 2'000'000'000, 20}, 2048, 1024, 0},
    };
    for (const Case& c : cases) {
        std::vector<OverlayQuad> list;
        appendAmmunitionQuads(list, c.bitmap, c.width, c.height, 5);
        EXPECT_EQ(list.size(), c.quads) << c.name;
    }
}

TEST(HudHealthBar, TheSegmentsEdgesFollowTheSweepAcrossTheTrackAndTheWrap)
{
    // P = (sweep / 33 mod 292) - 109; segment A spans P + 109 A / 16 .. P + 109 (A + 1) / 16,
    // cut to the track 0..146.
    struct Case {
        const char* name;
        std::int32_t sweep;
        std::int32_t firstSegment;
        std::size_t segments;
        float firstLeft;
        float firstRight;
        float lastLeft;
        float lastRight;
    };
    // For the head leaving, P is 200 - 109 = 91. Segment 8 spans 145.5 to 152.3125 and is cut at
    // 146, and segment 9 would start beyond the track, so 9 segments remain. For the head
    // entering, P is -59, segment 7 ends at -4.5 and is dropped, and segment 8 is cut to start at
    // 0. The extra 32 in the next case changes nothing because the division by 33 truncates.
    const Case cases[] = {
        {"the gradient still left of the track", 0, 0, 0, 0, 0, 0, 0},
        {"its head just on the track", 33 * 110, 0, 16, 1.0f, 7.8125f, 103.1875f, 110.0f},
        {"the head entering", 33 * 50, 8, 8, 0.0f, 2.3125f, 43.1875f, 50.0f},
        {"a clock between units", 33 * 50 + 32, 8, 8, 0.0f, 2.3125f, 43.1875f, 50.0f},
        {"whole on the track", 33 * 109, 0, 16, 0.0f, 6.8125f, 102.1875f, 109.0f},
        {"the head leaving", 33 * 200, 0, 9, 91.0f, 97.8125f, 145.5f, 146.0f},
        {"gone past the end", 33 * 291, 0, 0, 0, 0, 0, 0},
        {"back at the start after the wrap", 33 * 292 + 33 * 50, 8, 8, 0.0f, 2.3125f, 43.1875f, 50.0f},
    };
    for (const Case& c : cases) {
        std::vector<OverlayQuad> list;
        appendHealthBar(list, c.sweep, hudBand(100));
        ASSERT_EQ(list.size(), c.segments) << c.name;
        // front() and back() need an element, so the cases with no segment end here.
        if (list.empty())
            continue;
        EXPECT_FLOAT_EQ(list.front().x, 442.0f + c.firstLeft) << c.name;
        EXPECT_FLOAT_EQ(list.front().width, c.firstRight - c.firstLeft) << c.name;
        EXPECT_FLOAT_EQ(list.back().x, 442.0f + c.lastLeft) << c.name;
        EXPECT_FLOAT_EQ(list.back().width, c.lastRight - c.lastLeft) << c.name;
        for (const OverlayQuad& q : list) {
            EXPECT_EQ(q.y, 438.0f);
            EXPECT_EQ(q.height, 8.0f);
            EXPECT_EQ(q.textured, 0);
            EXPECT_GE(q.x, 442.0f);
            EXPECT_LE(q.x + q.width, 588.0f);
        }
        // Each segment is brighter than the one before: its colour says which segment it is.
        const std::int32_t first = c.firstSegment;
        // (2A + 1) / 32 is (A + 0.5) / 16 in whole numbers. With segment 8 first, red is 35 x 17 /
        // 32 = 18 after truncation.
        EXPECT_EQ(list.front().colour, opaque(35 * (2 * first + 1) / 32, 188 * (2 * first + 1) / 32,
                                              215 * (2 * first + 1) / 32))
            << c.name;
    }
    // The wrap of the sweep clock itself leaves the bar where it was.
    std::vector<OverlayQuad> before;
    std::vector<OverlayQuad> after;
    appendHealthBar(before, 33 * 120, hudBand(50));
    // The clock starts 30 short of a full turn past 33 x 120, and speed 3 for 10 adds those 30.
    // The sum 13596 wraps to 3960, which is 33 x 120 again.
    appendHealthBar(after, advanceHudSweep(33 * 120 + 9636 - 30, 3, 10), hudBand(50));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].x, after[i].x);
        EXPECT_EQ(before[i].width, after[i].width);
    }
}

TEST(HudHealthBar, EachSegmentTakesItsShareOfTheBandColour)
{
    struct Case {
        std::int32_t life;
        std::uint32_t dimmest;
        std::uint32_t brightest;
    };
    // Channel x (A + 0.5) / 16, truncated: A 0 takes 1/32, A 15 takes 31/32.
    const Case cases[] = {
        {100, opaque(1, 5, 6), opaque(33, 182, 208)},
        {99, opaque(0, 7, 0), opaque(0, 247, 0)},
        {75, opaque(7, 4, 0), opaque(247, 124, 0)},
        {25, opaque(7, 0, 0), opaque(247, 0, 0)},
    };
    for (const Case& c : cases) {
        std::vector<OverlayQuad> list;
        // At 33 x 109 P is 0, so all 16 segments lie whole on the track and front and back are
        // segments 0 and 15.
        appendHealthBar(list, 33 * 109, hudBand(c.life));
        ASSERT_EQ(list.size(), 16u);
        EXPECT_EQ(list.front().colour, c.dimmest) << c.life;
        EXPECT_EQ(list.back().colour, c.brightest) << c.life;
        EXPECT_EQ(list.front().rightColour, 0u);
    }
}

TEST(DebugText, EachByteWithAGlyphIsACellOfTheFontAndEveryByteMovesOn)
{
    RgbaImage font;
    font.width = 128;
    font.height = 64;
    font.pixels.assign(128 * 64, 0xFFFFFFFFu);
    // The list starts with one quad, so the test also shows that text is appended after what is
    // there. That is why the glyphs are read from index 1.
    std::vector<OverlayQuad> list(1);
    drawDebugText(list, font, std::string("Ab\x01 c\x80!", 7), 10.0f, 20.0f, 2.0f, 0xFF00FFFFu);
    // 'A', 'b', ' ', 'c', '!' have cells; 0x01 and 0x80 have none but still take their place.
    ASSERT_EQ(list.size(), 6u);
    const std::array<char, 5> glyphs{'A', 'b', ' ', 'c', '!'};
    // A cell is 8 units times the scale of 2, so the step is 16. The gaps at 42 and 90 are the
    // places of the two bytes without a glyph.
    const std::array<float, 5> xs{10.0f, 26.0f, 58.0f, 74.0f, 106.0f};
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const OverlayQuad& q = list[i + 1];
        float left = 0;
        float top = 0;
        float right = 0;
        float bottom = 0;
        ASSERT_TRUE(fontGlyphRect(font, glyphs[i], left, top, right, bottom));
        EXPECT_EQ(q.x, xs[i]) << glyphs[i];
        EXPECT_EQ(q.y, 20.0f);
        EXPECT_EQ(q.width, 16.0f);
        EXPECT_EQ(q.height, 16.0f);
        EXPECT_EQ(q.uLeft, left);
        EXPECT_EQ(q.vTop, top);
        EXPECT_EQ(q.uRight, right);
        EXPECT_EQ(q.vBottom, bottom);
        EXPECT_EQ(q.colour, 0xFF00FFFFu);
        EXPECT_EQ(q.textured, 1);
    }
    // A font without a width has no cells: nothing is drawn.
    std::vector<OverlayQuad> none;
    drawDebugText(none, RgbaImage{}, "text", 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu);
    EXPECT_TRUE(none.empty());
}

TEST(HudQuads, AListThatHasHeldTheHudTakesItAgainWithoutAllocating)
{
    std::vector<OverlayQuad> list;
    // Room for 64 covers the 40 cartridges and 16 segments. The counter is made after this, so
    // that the reservation itself is not counted.
    list.reserve(64);
    const kit::AllocationCount count;
    appendAmmunitionQuads(list, {0, 0, 8, 8}, 64, 64, 40);
    appendHealthBar(list, 33 * 109, hudBand(100));
    EXPECT_EQ(isAmmunitionBitmapName("BALLES_harrowell7", "harrowell", 7), true);
    EXPECT_EQ(count.count(), 0u);
    EXPECT_EQ(list.size(), 56u);
}

} // namespace
} // namespace duskward
