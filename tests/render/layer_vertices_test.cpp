// Vertices of the 2D layers, built without a GPU.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/layer_vertices.h"

namespace {

using namespace duskward;

// Positions are compared within an absolute 1e-6 and texture coordinates within four float steps,
// because both come out of rounded arithmetic, while the packed colour must match bit for bit. The
// checks are EXPECT, so one wrong field does not hide the others, and `what` tells which vertex of
// a list failed.
void expectVertex(const OverlayVertex& v, float x, float y, float z, float u, float tv, std::uint32_t colour,
                  const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-6) << what;
    EXPECT_NEAR(v.y, y, 1e-6) << what;
    EXPECT_NEAR(v.z, z, 1e-6) << what;
    EXPECT_FLOAT_EQ(v.u, u) << what;
    EXPECT_FLOAT_EQ(v.v, tv) << what;
    EXPECT_EQ(v.colour, colour) << what;
}

// The texture rectangle is the same for every quad, and its four edges 0.25, 0.75, 0.5 and 1.0 all
// differ, so a swapped corner or axis shows in the vertices. Flags not set here keep the defaults
// of OverlayQuad; tests that need others set them afterwards.
OverlayQuad quad(float x, float y, float width, float height, std::uint32_t colour, std::uint32_t rightColour = 0)
{
    OverlayQuad q;
    q.x = x;
    q.y = y;
    q.width = width;
    q.height = height;
    q.uLeft = 0.25f;
    q.vTop = 0.5f;
    q.uRight = 0.75f;
    q.vBottom = 1.0f;
    q.colour = colour;
    q.rightColour = rightColour;
    return q;
}

TEST(OverlayQuads, CornersInClipSpaceAndTriangleOrder)
{
    std::array<OverlayVertex, 6> v;
    // Picture units of 640 x 480 become clip space with y turned upward: left 160 / 320 - 1 =
    // -0.5, right 480 / 320 - 1 = 0.5, top 1 - 120 / 240 = 0.5, bottom 1 - 360 / 240 = -0.5.
    quadVertices(quad(160, 120, 320, 240, 0xFF112233), 1, 1, 640, v.data());
    const std::uint32_t c = 0xFF112233;
    expectVertex(v[0], -0.5f, 0.5f, 0, 0.25f, 0.5f, c, "top left");
    expectVertex(v[1], 0.5f, 0.5f, 0, 0.75f, 0.5f, c, "top right");
    expectVertex(v[2], -0.5f, -0.5f, 0, 0.25f, 1.0f, c, "bottom left");
    // The second triangle repeats the shared diagonal, since the list is drawn without indices.
    // Tests below rely on this order: vertices 0, 2 and 3 are on the left edge, 1, 4 and 5 on the
    // right.
    expectVertex(v[3], -0.5f, -0.5f, 0, 0.25f, 1.0f, c, "bottom left again");
    expectVertex(v[4], 0.5f, 0.5f, 0, 0.75f, 0.5f, c, "top right again");
    expectVertex(v[5], 0.5f, -0.5f, 0, 0.75f, 1.0f, c, "bottom right");
}

TEST(OverlayQuads, LetterboxScalesTheWholePicture)
{
    std::array<OverlayVertex, 6> v;
    // The scale is applied about the centre, after the mapping to clip space: the full picture's
    // edges at -1 and 1 land on -0.75 and 0.75, leaving equal bars on both sides.
    quadVertices(quad(0, 0, 640, 480, 1), 0.75f, 1, 1920, v.data());
    EXPECT_FLOAT_EQ(v[0].x, -0.75f);
    EXPECT_FLOAT_EQ(v[5].x, 0.75f);
    quadVertices(quad(0, 0, 640, 480, 1), 1, 0.5f, 640, v.data());
    EXPECT_FLOAT_EQ(v[0].y, 0.5f);
    EXPECT_FLOAT_EQ(v[5].y, -0.5f);
}

TEST(OverlayQuads, RightColourShadesFromLeftToRight)
{
    std::array<OverlayVertex, 6> v;
    // A right colour of 0 means "none given", so a quad cannot be shaded toward the colour 0
    // itself.
    quadVertices(quad(0, 0, 10, 10, 0xFF0000FF, 0), 1, 1, 640, v.data());
    for (const OverlayVertex& vertex : v)
        EXPECT_EQ(vertex.colour, 0xFF0000FFu) << "rightColour 0 keeps one colour";
    quadVertices(quad(0, 0, 10, 10, 0xFF0000FF, 0xFFFF0000), 1, 1, 640, v.data());
    for (int i : {0, 2, 3})
        EXPECT_EQ(v[i].colour, 0xFF0000FFu) << "left vertex " << i;
    for (int i : {1, 4, 5})
        EXPECT_EQ(v[i].colour, 0xFFFF0000u) << "right vertex " << i;
}

TEST(OverlayQuads, OnePixelWideQuadIsOneRenderPixelWide)
{
    OverlayQuad q = quad(320, 0, 30, 480, 1);
    q.onePixelWide = 1;
    std::array<OverlayVertex, 6> v;
    quadVertices(q, 1, 1, 1280, v.data()); // 0.5 picture units in 1280 pixels
    // Clip space is 2 wide for 640 units, so a width in units is doubled and divided by 640. The
    // quad's own 30 units play no part while the flag is set and the render width is known.
    EXPECT_NEAR(v[1].x - v[0].x, 2 * 0.5f / 640, 1e-6);
    quadVertices(q, 0.75f, 1, 1920, v.data()); // 640 / (1920 x 0.75) units: still one pixel
    // Clip width back to pixels: 0.444 units x 0.75 x 2 / 640 is about 0.00104, and half of that
    // times 1920 is 1. Leaving the letterbox factor out of the unit width would give 0.75 of a
    // pixel.
    EXPECT_NEAR((v[1].x - v[0].x) / 2 * 1920, 1.0f, 1e-3);
    quadVertices(q, 1, 1, 0, v.data()); // render width unknown: the quad's own width
    EXPECT_NEAR(v[1].x - v[0].x, 2 * 30.0f / 640, 1e-6);
}

TEST(OverlayQuads, SelectionByGroupAndTexturedFlag)
{
    struct Case {
        const char* what;
        std::uint8_t textured, under, additive;
        QuadGroup group;
        std::uint8_t selector;
        bool selected;
    };
    // The selector must equal the textured flag exactly, which is why a flag of 2 matches neither
    // 0 nor 1. The additive flag takes a quad out of both sprite layers, whichever side it is on,
    // while Every takes quads without regard to the under and additive flags.
    const Case cases[] = {
        {"under, plain", 0, 1, 0, QuadGroup::UnderSprites, 0, true},
        {"under, textured, asked plain", 1, 1, 0, QuadGroup::UnderSprites, 0, false},
        {"under, textured", 1, 1, 0, QuadGroup::UnderSprites, 1, true},
        {"over is not under", 0, 0, 0, QuadGroup::UnderSprites, 0, false},
        {"over, plain", 0, 0, 0, QuadGroup::OverSprites, 0, true},
        {"additive quads leave the under layer", 0, 1, 1, QuadGroup::UnderSprites, 0, false},
        {"additive quads leave the over layer", 0, 0, 1, QuadGroup::OverSprites, 0, false},
        {"additive, plain", 0, 0, 1, QuadGroup::Additive, 0, true},
        {"additive under sprites too", 0, 1, 1, QuadGroup::Additive, 0, true},
        {"an additive quad whose textured flag is 1 is not drawn", 1, 0, 1, QuadGroup::Additive, 0, false},
        {"an effect quad whose textured flag is 0 is not drawn", 0, 0, 0, QuadGroup::Every, 1, false},
        {"effect quad", 1, 1, 1, QuadGroup::Every, 1, true},
        {"textured flag 2 is neither", 2, 0, 0, QuadGroup::OverSprites, 1, false},
    };
    for (const Case& c : cases) {
        OverlayQuad q;
        q.textured = c.textured;
        q.underSprites = c.under;
        q.additive = c.additive;
        EXPECT_EQ(quadSelected(q, c.group, c.selector), c.selected) << c.what;
    }
}

TEST(OverlayQuads, BuildWritesSixVerticesPerSelectedQuadInOrder)
{
    std::vector<OverlayQuad> quads = {quad(0, 0, 1, 1, 1), quad(0, 0, 1, 1, 2), quad(0, 0, 1, 1, 3)};
    quads[1].textured = 1;
    EXPECT_EQ(countSelectedQuads(quads, QuadGroup::OverSprites, 0), 2u);
    // The output has to hold six vertices per selected quad, here 2 x 6. The textured quad in the
    // middle leaves no gap, so the third quad starts at vertex 6; the colours 1 to 3 serve as
    // names for the quads.
    std::vector<OverlayVertex> out(12);
    EXPECT_EQ(buildQuadVertices(quads, QuadGroup::OverSprites, 0, 1, 1, 640, out.data()), 12u);
    EXPECT_EQ(out[0].colour, 1u);
    EXPECT_EQ(out[6].colour, 3u);
}

TEST(FadesAndBars, FadesCoverThePictureWithTheirLevel)
{
    const OverlayQuad black = blackFadeQuad(0.5f);
    EXPECT_EQ(black.colour, 0x80000000u) << "alpha = integer part of 0.5 x 255 + 0.5";
    EXPECT_EQ(black.textured, 0);
    EXPECT_EQ(black.width, 640);
    EXPECT_EQ(black.height, 480);
    // Full level gives 255.5, whose integer part is still 255, so the rounding never carries out
    // of the alpha byte. At 0.001 the sum is 0.755 and the fade vanishes.
    EXPECT_EQ(blackFadeQuad(1.0f).colour, 0xFF000000u);
    EXPECT_EQ(blackFadeQuad(0.001f).colour, 0x00000000u);
    EXPECT_EQ(whiteFadeQuad(0.25f).colour, 0xFF404040u) << "grey 64 in red, green and blue, alpha FF";
    EXPECT_EQ(whiteFadeQuad(1.0f).colour, 0xFFFFFFFFu);
}

TEST(FadesAndBars, BarsAtTopAndBottom)
{
    const auto bars = cinemaBarQuads(40);
    EXPECT_EQ(bars[0].y, 0);
    EXPECT_EQ(bars[0].height, 40);
    // The lower bar starts at 480 - 40, so that it ends on the picture's bottom edge.
    EXPECT_EQ(bars[1].y, 440);
    EXPECT_EQ(bars[1].height, 40);
    for (const OverlayQuad& bar : bars) {
        EXPECT_EQ(bar.x, 0);
        EXPECT_EQ(bar.width, 640);
        EXPECT_EQ(bar.colour, 0xFF000000u);
        EXPECT_EQ(bar.textured, 0);
    }
}

TEST(Sprites, DepthMapsViewDepthLikeTheShaders)
{
    EXPECT_EQ(spriteDepth(0), 0.0f);
    EXPECT_EQ(spriteDepth(-5), 0.0f);
    // NaN makes every ordered comparison false, so a guard of the form "depth <= 0" would let it
    // through into the vertex.
    EXPECT_EQ(spriteDepth(std::nanf("")), 0.0f);
    EXPECT_EQ(spriteDepth(9), 0.0f) << "1.0001 - 1000000 / (99990 x 9) is below 0";
    // About 0.90009 here and 0.990099 at 1000: depth grows with distance and most of the range is
    // spent close to the eye. The formula crosses 0 near a view depth of 10, which is why 9 is cut
    // off above.
    EXPECT_NEAR(spriteDepth(100), 1.0001 - 1000000.0 / 9999000.0, 1e-6);
    EXPECT_NEAR(spriteDepth(1000), 1.0001 - 1000000.0 / 99990000.0, 1e-6);
    EXPECT_FLOAT_EQ(spriteDepth(1e9f), 0.99999f) << "clamped below 1";
}

TEST(Sprites, BlendIsClampedToTheFourModes)
{
    EXPECT_EQ(spriteBlend(7), 3) << "a sprite with blend 7 adds a quarter";
    EXPECT_EQ(spriteBlend(-1), 0);
    EXPECT_EQ(spriteBlend(2), 2);
    const std::uint64_t state = spriteState(7);
    // The masks pick out one group of state bits at a time. Blend 7 gets the additive function of
    // mode 3, and the strength of the addition comes from the source alpha, not from the state.
    EXPECT_EQ(state & BGFX_STATE_BLEND_MASK, BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_ONE));
    EXPECT_EQ(state & BGFX_STATE_DEPTH_TEST_MASK, BGFX_STATE_DEPTH_TEST_LEQUAL);
    // Equality over the whole write mask also rules out writing alpha.
    EXPECT_EQ(state & BGFX_STATE_WRITE_MASK, BGFX_STATE_WRITE_RGB) << "no depth written";
}

TEST(Sprites, RunsShareTheClampedBlend)
{
    std::vector<SpriteQuad> sprites(6);
    // After clamping these read 0, 0, 3, 3, 1, 1. Comparing the raw values would split each of the
    // first two pairs, although both sprites in a pair draw with the same state. The returned end
    // is one past the run, ready to be the next start.
    const std::int32_t blends[] = {0, -3, 7, 3, 1, 1};
    for (std::size_t i = 0; i < sprites.size(); ++i)
        sprites[i].blend = blends[i];
    EXPECT_EQ(spriteRunEnd(sprites, 0), 2u) << "-3 is Average like 0";
    EXPECT_EQ(spriteRunEnd(sprites, 2), 4u) << "7 adds a quarter like 3";
    EXPECT_EQ(spriteRunEnd(sprites, 4), 6u);
}

TEST(Sprites, CornersFormTwoTrianglesMovedByTheShake)
{
    SpriteQuad sprite;
    // Corners go top left, top right, bottom left, bottom right, and the two triangles take them
    // as 0, 1, 2 and 2, 1, 3.
    sprite.x = {0, 640, 0, 640};
    sprite.y = {0, 0, 480, 480};
    sprite.u = {0, 1, 0, 1};
    sprite.v = {0, 0, 1, 1};
    sprite.colour = 0x80FFFFFF;
    sprite.z = 100;
    // A corner depth of 0 falls back to the sprite's z, so corners 0, 2 and 3 are expected at
    // depth 100 and only corner 1 at 1000.
    sprite.cornerZ = {0, 1000, 0, 0}; // corner 1 has its own depth
    std::array<OverlayVertex, 6> v;
    // The shake is added in clip space after the letterbox scale: corner 0 lands at 0.1 - 1 x 0.5
    // = -0.4. Scaling the shake as well would give -0.45.
    spriteVertices(sprite, 0.5f, 1, 0.1f, -0.2f, v.data());
    const float near = spriteDepth(100);
    const float far = spriteDepth(1000);
    expectVertex(v[0], 0.1f - 0.5f, 1 - 0.2f, near, 0, 0, 0x80FFFFFF, "corner 0");
    expectVertex(v[1], 0.1f + 0.5f, 1 - 0.2f, far, 1, 0, 0x80FFFFFF, "corner 1");
    expectVertex(v[2], 0.1f - 0.5f, -1 - 0.2f, near, 0, 1, 0x80FFFFFF, "corner 2");
    expectVertex(v[3], 0.1f - 0.5f, -1 - 0.2f, near, 0, 1, 0x80FFFFFF, "corner 2 again");
    expectVertex(v[4], 0.1f + 0.5f, 1 - 0.2f, far, 1, 0, 0x80FFFFFF, "corner 1 again");
    expectVertex(v[5], 0.1f + 0.5f, -1 - 0.2f, near, 1, 1, 0x80FFFFFF, "corner 3");
}

ScreenPrimitive primitive(std::uint8_t isLine, std::int32_t mode, std::uint32_t colour = 0x20304050)
{
    ScreenPrimitive p;
    p.isLine = isLine;
    p.mode = mode;
    // Top left, bottom right and top middle of the picture; a line uses the first two and ignores
    // the third.
    p.points = {{{0, 0, colour}, {640, 480, colour}, {320, 0, colour}}};
    return p;
}

TEST(ScreenPrimitives, LinesTakeTwoPointsAndTrianglesThree)
{
    std::array<OverlayVertex, 3> v;
    EXPECT_EQ(primitiveVertices(primitive(1, 1), 1, 1, v.data()), 2u);
    // Every point gets the texture coordinate (0.5, 0.5), whatever its place.
    expectVertex(v[0], -1, 1, 0, 0.5f, 0.5f, 0x20304050, "line start");
    expectVertex(v[1], 1, -1, 0, 0.5f, 0.5f, 0x20304050, "line end");
    EXPECT_EQ(primitiveVertices(primitive(0, 1), 0.5f, 1, v.data()), 3u);
    // The point at x 320 lies on the centre line, so the horizontal scale of 0.5 leaves it at 0.
    expectVertex(v[2], 0, 1, 0, 0.5f, 0.5f, 0x20304050, "third point under the letterbox");
    EXPECT_EQ(primitiveVertexCount(primitive(2, 1)), 3u) << "only 1 means a line";
}

TEST(ScreenPrimitives, HalfBlendReplacesTheAlpha)
{
    std::array<OverlayVertex, 3> v;
    // Alpha FF and alpha 00 both end as 7F, so the incoming alpha has no influence in mode 2; red,
    // green and blue pass through.
    primitiveVertices(primitive(0, 2, 0xFF102030), 1, 1, v.data());
    for (const OverlayVertex& vertex : v)
        EXPECT_EQ(vertex.colour, 0x7F102030u);
    primitiveVertices(primitive(0, 2, 0x00102030), 1, 1, v.data());
    EXPECT_EQ(v[0].colour, 0x7F102030u);
    primitiveVertices(primitive(0, 3, 0x00102030), 1, 1, v.data());
    EXPECT_EQ(v[0].colour, 0x00102030u) << "other modes keep the colour";
}

TEST(ScreenPrimitives, RunsShareKindAndMode)
{
    // The runs break at 2 because lines turn into triangles, at 4 and 5 because the mode changes,
    // and at 6 because the list ends.
    const std::vector<ScreenPrimitive> list = {primitive(1, 1), primitive(1, 1), primitive(0, 1),
                                               primitive(2, 1), primitive(2, 3), primitive(0, 0)};
    EXPECT_EQ(primitiveRunEnd(list, 0), 2u);
    EXPECT_EQ(primitiveRunEnd(list, 2), 4u) << "isLine 0 and 2 are both triangles";
    EXPECT_EQ(primitiveRunEnd(list, 4), 5u);
    EXPECT_EQ(primitiveRunEnd(list, 5), 6u);
}

TEST(ScreenPrimitives, StateByMode)
{
    const std::uint64_t noBlend = 0;
    // Source and destination are both weighted by the source alpha. With the 7F that mode 2 writes
    // into its vertices this is 127 / 255 each, close to an even mix, so the state and the vertex
    // alpha have to change together.
    const std::uint64_t half = BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_SRC_ALPHA);
    const std::uint64_t add = BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE);
    const std::pair<std::int32_t, std::uint64_t> cases[] = {{1, noBlend}, {2, half}, {3, add}, {4, add}, {9, add}};
    for (const auto& [mode, blend] : cases) {
        // The whole state is compared, so these primitives neither test nor write depth. Triangles
        // need no topology bits; only lines add one.
        EXPECT_EQ(primitiveState(mode, false), BGFX_STATE_WRITE_RGB | blend) << "mode " << mode;
        EXPECT_EQ(primitiveState(mode, true), BGFX_STATE_WRITE_RGB | blend | BGFX_STATE_PT_LINES) << "mode " << mode;
    }
}

TEST(FlatShadows, WholeTrianglesMovedByTheShake)
{
    FramePlan frame;
    frame.box.sx = 0.5f;
    frame.box.sy = 1;
    frame.shakeX = 0.25f;
    frame.shakeY = -0.5f;
    // Thirteen floats are two triangles of three x, y pairs and one left over. The output is sized
    // for whole triangles only, so a vertex made from the 99 would be written past its end.
    const std::vector<float> triangles = {0, 0, 640, 0, 0, 480, 320, 240, 1, 1, 2, 2, 99};
    std::vector<OverlayVertex> v(6);
    EXPECT_EQ(shadowPolygonVertices(triangles, 0xFF00FF00, frame, v.data()), 6u) << "the loose float is left out";
    expectVertex(v[0], 0.25f - 0.5f, 1 - 0.5f, 0, 0, 0, 0xFF00FF00, "first point");
    expectVertex(v[1], 0.25f + 0.5f, 1 - 0.5f, 0, 0, 0, 0xFF00FF00, "second point");
    expectVertex(v[2], 0.25f - 0.5f, -1 - 0.5f, 0, 0, 0, 0xFF00FF00, "third point");
    // The centre of the picture maps to 0, 0, which leaves just the shake.
    expectVertex(v[3], 0.25f, -0.5f, 0, 0, 0, 0xFF00FF00, "middle of the picture");
}

TEST(FullViewQuads, TextureRunsDownUnlessFlipped)
{
    std::array<OverlayVertex, 6> v;
    fullViewQuad(0xFFFFFFFF, false, v.data());
    expectVertex(v[0], -1, 1, 0, 0, 0, 0xFFFFFFFF, "top left");
    expectVertex(v[5], 1, -1, 0, 1, 1, 0xFFFFFFFF, "bottom right");
    // Flipping exchanges v between top and bottom; positions and u stay as they were.
    fullViewQuad(0xFFFFFFFF, true, v.data());
    expectVertex(v[0], -1, 1, 0, 0, 1, 0xFFFFFFFF, "top left, flipped");
    expectVertex(v[5], 1, -1, 0, 1, 0, 0xFFFFFFFF, "bottom right, flipped");
}

TEST(GuiLayer, VerticesFromWindowPixels)
{
    // GUI positions are measured against the window's own size, not the 640 x 480 picture: 200 /
    // 800 x 2 - 1 = -0.5 and 1 - 150 / 600 x 2 = 0.5.
    const OverlayVertex v = guiVertex({200, 150, 0.5f, 0.25f, 0x11223344}, 800, 600);
    expectVertex(v, -0.5f, 0.5f, 0, 0.5f, 0.25f, 0x11223344, "GUI vertex");
}

TEST(GuiLayer, ClipRectangleIsCutToTheWindow)
{
    struct Case {
        const char* what;
        GuiDrawCommand command;
        bool drawn;
        PixelRect scissor;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each command lists first index, index count, then left, top, right and bottom; the rectangle
    // holds x, y, width and height. The size is the cut-off difference of the exact edges: 60 -
    // 20.2 = 39.8 gives 39, where subtracting the whole-number top 20 would give 40.
    const Case cases[] = {
        {"inside", {0, 6, 10.7f, 20.2f, 50.9f, 60}, true, {10, 20, 40, 39}},
        {"over the edges", {0, 6, -5, -5, 900, 700}, true, {0, 0, 800, 600}},
        {"wholly outside the window", {0, 6, 810, 10, 900, 50}, false, {}},
        {"left of the window", {0, 6, -50, 10, -1, 50}, false, {}},
        {"no area", {0, 6, 10, 10, 10, 50}, false, {}},
        {"no indices", {0, 0, 10, 10, 20, 20}, false, {}},
        {"a NaN corner", {0, 6, nan, 10, 20, 20}, false, {}},
    };
    for (const Case& c : cases) {
        PixelRect scissor;
        EXPECT_EQ(guiScissor(c.command, 800, 600, scissor), c.drawn) << c.what;
        // The rectangle counts only when the command is drawn; what it holds after a refusal is
        // left open.
        if (c.drawn) {
            EXPECT_EQ(scissor, c.scissor) << c.what;
        }
    }
}

TEST(GuiLayer, RangesReachingPastTheirListsAreNotDrawn)
{
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 3};
    auto command = [](std::uint32_t first, std::uint32_t count) {
        GuiDrawCommand c;
        c.firstIndex = first;
        c.indexCount = count;
        return c;
    };
    EXPECT_TRUE(guiRangeDrawable(command(0, 6), indices, 4));
    EXPECT_TRUE(guiRangeDrawable(command(3, 3), indices, 4));
    EXPECT_FALSE(guiRangeDrawable(command(3, 4), indices, 4)) << "past the index list";
    // In 32 bits the sum wraps round to 1, which would pass a check against the six indices.
    EXPECT_FALSE(guiRangeDrawable(command(0xFFFFFFFF, 2), indices, 4)) << "first + count overflowing 32 bits";
    EXPECT_FALSE(guiRangeDrawable(command(0, 6), indices, 3)) << "index 3 past three vertices";
    EXPECT_TRUE(guiRangeDrawable(command(0, 3), indices, 3)) << "the range itself stays within three vertices";
}

} // namespace
