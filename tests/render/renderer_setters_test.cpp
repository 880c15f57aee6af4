// The renderer's setters: what each keeps in the module state, with no bgfx running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "render/renderer.h"
#include "kit/allocation_count.h"
#include "render/renderer_state.h"
#include "render_fixture.h"

namespace {

using namespace duskward;
using Setters = rendertest::RendererTest;

// One value goes through three setters before anything is read back, so each case shows that the
// multisample count, the render height and the frame rate follow the same rule and do not
// overwrite one another.
TEST_F(Setters, StoreNegativeCountsAsZero)
{
    struct Case {
        int value, stored;
    };
    // Only the lower end is bounded: -5 and -1 become 0, while 5000 comes back as 5000, so the
    // setters impose no upper limit at these values.
    const Case cases[] = {{-5, 0}, {-1, 0}, {0, 0}, {3, 3}, {720, 720}, {5000, 5000}};
    for (const Case& c : cases) {
        setMultisampling(c.value);
        setRenderHeight(c.value);
        setFrameRateSetting(c.value);
        EXPECT_EQ(rendererState().multisampleCount, c.stored) << c.value;
        EXPECT_EQ(rendererState().renderHeightSetting, c.stored) << c.value;
        EXPECT_EQ(rendererState().frameRateSetting, c.stored) << c.value;
    }
}

TEST_F(Setters, ClampFadesToZeroToOne)
{
    struct Case {
        float black, white, storedBlack, storedWhite;
    };
    // The two fades are clamped separately: in the first case black 1.5 drops to 1 while white -2
    // rises to 0. The last case holds the two limits themselves, which must pass unchanged.
    const Case cases[] = {{1.5f, -2, 1, 0}, {0.25f, 0.75f, 0.25f, 0.75f}, {-0.1f, 1.01f, 0, 1}, {0, 1, 0, 1}};
    for (const Case& c : cases) {
        setFades(c.black, c.white);
        // Exact comparison works here because a value inside the range is stored untouched and one
        // outside becomes exactly 0 or 1, so no rounding enters.
        EXPECT_EQ(rendererState().blackFade, c.storedBlack);
        EXPECT_EQ(rendererState().whiteFade, c.storedWhite);
    }
}

TEST_F(Setters, CopyFrameValuesAsGiven)
{
    setVsync(true);
    setSoftShadows(true);
    // Unlike the counts and the fades, a focal length is not clamped: -3 must come back as -3, and
    // so must the negative shake below.
    setFocalLength(-3);
    setLightLevel(0.25f);
    setHighlight(true);
    setCinemaBars(60);
    setShake(-4, 7);
    setAmbientColour(0.1f, 0.2f, 0.3f);
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.vsync);
    // The wish and the state in force are separate fields, so the setter may change the first but
    // must leave the second alone.
    EXPECT_FALSE(s.vsyncInForce) << "only a frame or a start puts vsync in force";
    EXPECT_TRUE(s.softShadows);
    EXPECT_EQ(s.focalLength, -3);
    EXPECT_EQ(s.lightLevel, 0.25f);
    EXPECT_TRUE(s.highlight);
    EXPECT_EQ(s.cinemaBars, 60);
    EXPECT_EQ(s.shakeX, -4);
    EXPECT_EQ(s.shakeY, 7);
    EXPECT_EQ(s.ambient.x, 0.1f);
    EXPECT_EQ(s.ambient.y, 0.2f);
    EXPECT_EQ(s.ambient.z, 0.3f);
}

TEST_F(Setters, SpotLightPacksPlaceAimAndColour)
{
    const Float3 red{1, 0, 0};
    // The spare fourth components carry the scalars: the switch becomes the place's w (1 for on),
    // 1875 the aim's w and 1250 the colour's w. The colour goes in by pointer, so that it can be
    // left out.
    setSpotLight(true, {1, 2, 3}, {0, 1, 0}, 1875, 1250, &red);
    const RendererState& s = rendererState();
    // The extra parentheses are needed because the macro would otherwise split the braced list at
    // its commas.
    EXPECT_EQ(s.spotPlace, (Float4{1, 2, 3, 1}));
    EXPECT_EQ(s.spotAim, (Float4{0, 1, 0, 1875}));
    EXPECT_EQ(s.spotColour, (Float4{1, 0, 0, 1250}));

    // Switching the light off only turns the place's w to 0; the aim's 625 and the colour's 10000
    // are still stored, so a reader must test the place's w rather than look for zeroes elsewhere.
    setSpotLight(false, {0, 0, 0}, {0, 0, 0}, 625, 10000);
    EXPECT_EQ(s.spotPlace, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(s.spotAim, (Float4{0, 0, 0, 625}));
    EXPECT_EQ(s.spotColour, (Float4{1, 1, 1, 10000})) << "no colour given means white";
}

TEST_F(Setters, PointLightsKeepTheFirstFour)
{
    std::vector<PointLight> lights;
    // Every light gets its own place, radius and blue value, so a slot filled from the wrong light
    // shows. Light 3, for example, is at (3, 30, 1) with radius 5.
    for (int i = 0; i < 5; ++i)
        lights.push_back({float(i), float(10 * i), 1, float(2 + i), 0.5f, 0.25f, float(i)});
    // Five lights go in and four slots are checked: the surplus light must neither push out an
    // earlier one nor clear the flag.
    setPointLights(lights);
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.anyPointLight);
    for (int i = 0; i < 4; ++i) {
        // The slot holds the square of the radius, not the radius: light 3 with radius 5 must give
        // a w of 25.
        const float radius = float(2 + i);
        EXPECT_EQ(s.pointPlace[i], (Float4{float(i), float(10 * i), 1, radius * radius})) << i;
        EXPECT_EQ(s.pointColour[i], (Float4{0.5f, 0.25f, float(i), 1})) << i;
    }
}

TEST_F(Setters, PointLightWithoutRadiusLeavesItsSlotAbsent)
{
    // The light with radius 0 stands in the middle on purpose: the third light must stay in slot 2
    // and not move up into the gap, so slot numbers keep matching list positions.
    const std::vector<PointLight> lights = {
        {1, 2, 3, 10, 1, 1, 1},
        {4, 5, 6, 0, 1, 1, 1},
        {7, 8, 9, 3, 0.5f, 0.5f, 0.5f},
    };
    setPointLights(lights);
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.anyPointLight);
    EXPECT_EQ(s.pointPlace[0], (Float4{1, 2, 3, 100}));
    EXPECT_EQ(s.pointColour[0][3], 1);
    // An absent slot has a fixed form: place (0, 0, 0, 1) and a colour of four zeroes. The
    // colour's w is what tells present (1) from absent (0), since the place's w is not zero in
    // either case.
    EXPECT_EQ(s.pointPlace[1], (Float4{0, 0, 0, 1}));
    EXPECT_EQ(s.pointColour[1], (Float4{0, 0, 0, 0}));
    EXPECT_EQ(s.pointPlace[2], (Float4{7, 8, 9, 9}));
    EXPECT_EQ(s.pointColour[2], (Float4{0.5f, 0.5f, 0.5f, 1}));
    // A slot past the end of the list gets the same absent form as one whose light has no radius.
    EXPECT_EQ(s.pointPlace[3], (Float4{0, 0, 0, 1}));
    EXPECT_EQ(s.pointColour[3], (Float4{0, 0, 0, 0}));
}

TEST_F(Setters, NoPresentPointLightClearsTheFlag)
{
    // A present light comes first so that the flag is set and slot 0 is filled; the next call then
    // has something to clear.
    setPointLights(std::vector<PointLight>{{1, 2, 3, 10, 1, 1, 1}});
    EXPECT_TRUE(rendererState().anyPointLight);
    // The sign has to be tested before squaring: a radius of -4 would otherwise become 16 and pass
    // for a real light.
    setPointLights(std::vector<PointLight>{{1, 2, 3, -4, 1, 1, 1}, {1, 2, 3, 0, 1, 1, 1}});
    EXPECT_FALSE(rendererState().anyPointLight);
    // Slot 0 held a present light a moment ago, so its 0 shows that old slots are overwritten and
    // not merely hidden behind the flag.
    EXPECT_EQ(rendererState().pointColour[0][3], 0);
    setPointLights({});
    EXPECT_FALSE(rendererState().anyPointLight);
}

TEST_F(Setters, GlassKeepsRectangleAndLamp)
{
    setGlass(true, 10, 20, 30, 40, {1, 2, 3}, {0, 0, 1});
    const RendererState& s = rendererState();
    EXPECT_TRUE(s.glassEnabled);
    EXPECT_EQ(s.glassRect, (Float4{10, 20, 30, 40}));
    EXPECT_EQ(s.glassLampPlace.z, 3);
    EXPECT_EQ(s.glassLampDirection.z, 1);
}

TEST_F(Setters, BackgroundGeometrySplitsTheIndexGroups)
{
    const std::vector<BackgroundVertex> vertices = {{0, 100, 0, 0, 0}, {1, 100, 0, 1, 0}, {0, 100, 1, 0, 1}};
    const std::vector<std::uint32_t> indices = {0, 1, 2, 2, 1, 0, 0, 2, 1};
    // The mask holds 4 x 3 = 12 bytes, exactly what the size passed below asks for, so it is kept
    // in every case.
    const std::vector<std::uint8_t> mask(4 * 3, 0x80);
    struct Case {
        std::size_t n;
        std::size_t first;
    };
    // The count says how many leading indices form the first group, and it is capped at the nine
    // there are: 3 gives groups of 3 and 6, while 12 gives 9 and 0. The converted -1 is the
    // largest possible count, which would overflow if the setter added to it before comparing.
    const Case cases[] = {{0, 0}, {3, 3}, {6, 6}, {9, 9}, {12, 9}, {std::size_t(-1), 9}};
    for (const Case& c : cases) {
        setBackgroundGeometry(vertices, indices, c.n, 4, 3, mask, true);
        const RendererState& s = rendererState();
        EXPECT_EQ(s.backgroundVertices.size(), 3u);
        EXPECT_EQ(s.backgroundIndices, indices);
        // This must stop the test on failure, because the comparisons below read as many indices
        // as the group claims to hold and could run past the end of the list.
        ASSERT_EQ(s.firstIndexGroup.size(), c.first) << c.n;
        EXPECT_EQ(s.secondIndexGroup.size(), indices.size() - c.first) << c.n;
        EXPECT_TRUE(std::equal(s.firstIndexGroup.begin(), s.firstIndexGroup.end(), indices.begin()));
        // The second group has to begin exactly where the first ends, so together they cover the
        // list without a gap or an overlap.
        EXPECT_TRUE(std::equal(s.secondIndexGroup.begin(), s.secondIndexGroup.end(), indices.begin() + c.first));
        EXPECT_EQ(s.mask.pixels, mask);
        EXPECT_EQ(s.mask.width, 4);
        EXPECT_EQ(s.mask.height, 3);
        EXPECT_TRUE(s.mask.dirty);
        EXPECT_TRUE(s.smoothMask);
    }
}

TEST_F(Setters, MaskThatDoesNotHoldItsSizeIsCleared)
{
    const std::vector<std::uint8_t> full(6, 0xFF);
    const std::vector<std::uint8_t> shortMask(5, 0xFF);
    struct Case {
        const char* what;
        int width, height;
        const std::vector<std::uint8_t>* bytes;
        bool kept;
    };
    // A mask is kept when both sides are positive and width x height bytes are there. 3 x 2 needs
    // 6, so five bytes are too few; 2 x 2 needs only 4, so six bytes will do.
    const Case cases[] = {
        {"whole", 3, 2, &full, true},
        {"short", 3, 2, &shortMask, false},
        {"no bytes", 3, 2, nullptr, false},
        {"zero width", 0, 2, &full, false},
        {"negative height", 3, -2, &full, false},
        {"smaller than the bytes", 2, 2, &full, true},
    };
    for (const Case& c : cases) {
        // The flag is lowered before each case, since the previous one left it raised and would
        // make the check below pass by itself.
        rendererState().mask.dirty = false;
        const std::span<const std::uint8_t> bytes = c.bytes ? std::span<const std::uint8_t>(*c.bytes) : std::span<const std::uint8_t>();
        setBackgroundGeometry({}, {}, 0, c.width, c.height, bytes, false);
        const HeldTexture<std::uint8_t>& mask = rendererState().mask;
        // Clearing the mask counts as a change too, so the flag is raised in both outcomes.
        EXPECT_TRUE(mask.dirty) << c.what;
        if (c.kept) {
            // Surplus bytes are dropped: the 2 x 2 case keeps 4 of its 6. The product is formed
            // only for kept cases, where both sides are positive.
            EXPECT_EQ(mask.pixels.size(), std::size_t(c.width * c.height)) << c.what;
            EXPECT_EQ(mask.width, c.width) << c.what;
            EXPECT_EQ(mask.height, c.height) << c.what;
        } else {
            EXPECT_TRUE(mask.pixels.empty()) << c.what;
            EXPECT_EQ(mask.width, 0) << c.what;
            EXPECT_EQ(mask.height, 0) << c.what;
        }
    }
}

TEST_F(Setters, GlassMaskIsCopiedOrCleared)
{
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    setGlassMask(bytes, 2, 3);
    EXPECT_EQ(rendererState().glassMask.pixels, bytes);
    EXPECT_EQ(rendererState().glassMask.width, 2);
    EXPECT_TRUE(rendererState().glassMask.dirty);

    rendererState().glassMask.dirty = false;
    // An empty list clears the mask even though a size of 2 x 3 comes with it; the stored size
    // must fall to 0 x 0 so that it never promises bytes that are not held.
    setGlassMask({}, 2, 3);
    EXPECT_TRUE(rendererState().glassMask.pixels.empty());
    EXPECT_EQ(rendererState().glassMask.width, 0);
    EXPECT_EQ(rendererState().glassMask.height, 0);
    EXPECT_TRUE(rendererState().glassMask.dirty);

    setGlassMask(bytes, 3, 3);
    EXPECT_TRUE(rendererState().glassMask.pixels.empty()) << "six bytes cannot hold 3 x 3";
}

TEST_F(Setters, PicturePairIgnoresUnusableInput)
{
    // The two layers have different fill values, so swapping them would be noticed.
    const std::vector<std::uint32_t> base(6, 0x11223344);
    const std::vector<std::uint32_t> lit(6, 0x55667788);
    setPicturePair(3, 2, base, lit);
    // This is a reference into the module state, so the checks in the loop further down see what
    // later calls did to it.
    const PicturePair& picture = rendererState().picture;
    EXPECT_EQ(picture.basePixels, base);
    EXPECT_EQ(picture.flashlightPixels, lit);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_TRUE(picture.dirty);

    const std::vector<std::uint32_t> other(12, 0xFFFFFFFF);
    struct Case {
        const char* what;
        int width, height;
        std::span<const std::uint32_t> base, lit;
    };
    // Both layers must hold width x height pixels: 4 x 4 needs 16 of the 12 there are, and 3 x 4
    // fits the base but not the 11 flashlight pixels. For -2 x -2 the product is a plausible 4, so
    // each side's sign has to be tested by itself.
    const Case ignored[] = {
        {"no base pixels", 2, 2, {}, other},
        {"no flashlight pixels", 2, 2, other, {}},
        {"zero width", 0, 2, other, other},
        {"zero height", 2, 0, other, other},
        {"negative size", -2, -2, other, other},
        {"base too short", 4, 4, other, other},
        {"flashlight too short", 3, 4, other, std::span<const std::uint32_t>(other).first(11)},
    };
    for (const Case& c : ignored) {
        rendererState().picture.dirty = false;
        setPicturePair(c.width, c.height, c.base, c.lit);
        // Unusable input leaves the former picture whole, whereas the masks are cleared in that
        // case. The flag was lowered just before, so it also shows that no new upload is asked
        // for.
        EXPECT_FALSE(picture.dirty) << c.what;
        EXPECT_EQ(picture.basePixels, base) << c.what;
        EXPECT_EQ(picture.width, 3) << c.what;
    }
}

TEST_F(Setters, PicturePairTakesOneListForBothLayers)
{
    // Five pixels for a 2 x 2 picture: each layer keeps the first four, and reading the same list
    // for both does not disturb either.
    const std::vector<std::uint32_t> pixels = {1, 2, 3, 4, 5};
    setPicturePair(2, 2, pixels, pixels);
    const PicturePair& picture = rendererState().picture;
    EXPECT_EQ(picture.basePixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(picture.flashlightPixels, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(Setters, AtlasesAreHeldForUpload)
{
    // Eight pixels fill 4 x 2, 2 x 4 and 8 x 1 exactly, so one list serves all three atlases.
    const std::vector<std::uint32_t> pixels(8, 0xFF00FF00);
    setOverlayAtlas(4, 2, pixels, true);
    setEffectAtlas(2, 4, pixels);
    setGuiAtlas(8, 1, pixels);
    const RendererState& s = rendererState();
    EXPECT_EQ(s.overlayAtlas.pixels, pixels);
    EXPECT_TRUE(s.overlayAtlas.dirty);
    EXPECT_TRUE(s.overlayAtlasSmooth);
    EXPECT_EQ(s.effectAtlas.width, 2);
    EXPECT_EQ(s.effectAtlas.height, 4);
    EXPECT_TRUE(s.effectAtlas.dirty);
    EXPECT_EQ(s.guiAtlas.width, 8);
    EXPECT_TRUE(s.guiAtlas.dirty);

    setOverlayAtlas(4, 4, pixels, false);
    EXPECT_TRUE(s.overlayAtlas.pixels.empty()) << "eight pixels cannot hold 4 x 4";
    // The smoothing choice is stored even when the pixels are refused, so it follows the latest
    // call and not the latest usable atlas.
    EXPECT_FALSE(s.overlayAtlasSmooth);
}

TEST_F(Setters, AnEffectAtlasHandedOverIsHeldWithoutACopy)
{
    std::vector<std::uint32_t> pixels(9, 0xFF0000FF);
    pixels[5] = 0xFFFFFFFF;
    // The address is noted before the move, as the vector no longer owns the buffer afterwards.
    const std::uint32_t* data = pixels.data();
    handOverEffectAtlas(2, 4, std::move(pixels));
    const HeldTexture<std::uint32_t>& atlas = rendererState().effectAtlas;
    // Nine pixels are cut to eight, and the address still matches: shortening a vector keeps its
    // buffer, so the trimming costs no copy.
    EXPECT_EQ(atlas.pixels.data(), data) << "the vector itself is kept";
    EXPECT_TRUE(pixels.empty());
    ASSERT_EQ(atlas.pixels.size(), 8u) << "the pixels past width x height are dropped";
    EXPECT_EQ(atlas.pixels[5], 0xFFFFFFFFu);
    EXPECT_EQ(atlas.width, 2);
    EXPECT_EQ(atlas.height, 4);
    EXPECT_TRUE(atlas.dirty);

    rendererState().effectAtlas.dirty = false;
    std::vector<std::uint32_t> tooFew(7, 0xFF00FF00);
    handOverEffectAtlas(2, 4, std::move(tooFew));
    EXPECT_TRUE(atlas.pixels.empty()) << "seven pixels cannot hold 2 x 4";
    EXPECT_EQ(atlas.width, 0);
    EXPECT_EQ(atlas.height, 0);
    EXPECT_TRUE(atlas.dirty);
    // The caller loses its list even when the pixels are too few, so it cannot count on getting a
    // refused list back.
    EXPECT_TRUE(tooFew.empty());

    std::vector<std::uint32_t> none(4, 0xFF00FF00);
    handOverEffectAtlas(0, 4, std::move(none));
    EXPECT_TRUE(atlas.pixels.empty());
}

TEST_F(Setters, ListsAreReplacedWhole)
{
    std::vector<OverlayQuad> quads(3);
    quads[2].colour = 0xFF0000FF;
    setOverlayQuads(quads);
    EXPECT_EQ(rendererState().overlayQuads.size(), 3u);
    EXPECT_EQ(rendererState().overlayQuads[2].colour, 0xFF0000FFu);
    // A shorter list must shrink the stored one; if the old quads stayed behind the new one, two
    // stale quads would still be held.
    setOverlayQuads(std::span<const OverlayQuad>(quads).first(1));
    EXPECT_EQ(rendererState().overlayQuads.size(), 1u);
    setOverlayQuads({});
    EXPECT_TRUE(rendererState().overlayQuads.empty());

    setEffectQuads(quads);
    // The temporary lists here and below are gone at the end of their statements, so the setters
    // must take over the contents before they return.
    setSprites(std::vector<SpriteQuad>(2));
    setScreenPrimitives(std::vector<ScreenPrimitive>(4));
    setShadowVolumes(std::vector<float>(9, 1.0f));
    setShadowPolygons(std::vector<float>(6, 2.0f), 0.7f);
    setGuiDrawLists(std::vector<GuiVertex>(3), std::vector<std::uint32_t>{0, 1, 2}, std::vector<GuiDrawCommand>(1));
    const RendererState& s = rendererState();
    EXPECT_EQ(s.effectQuads.size(), 3u);
    EXPECT_EQ(s.sprites.size(), 2u);
    EXPECT_EQ(s.screenPrimitives.size(), 4u);
    EXPECT_EQ(s.shadowVolumes.size(), 9u);
    EXPECT_EQ(s.shadowPolygons.size(), 6u);
    EXPECT_EQ(s.shadowStrength, 0.7f);
    EXPECT_EQ(s.guiVertices.size(), 3u);
    EXPECT_EQ(s.guiIndices.size(), 3u);
    EXPECT_EQ(s.guiCommands.size(), 1u);
}

TEST_F(Setters, ModelGeometryAndTexturesAreCopied)
{
    std::vector<ModelVertex> vertices(3);
    vertices[1].lightG = 0.5f;
    std::vector<ModelPart> parts(2);
    parts[0].indices = {0, 1, 2};
    parts[1].blend = 3;
    parts[1].glass = 1;
    setModelGeometry(vertices, parts);
    EXPECT_EQ(rendererState().modelVertices.size(), 3u);
    EXPECT_EQ(rendererState().modelVertices[1].lightG, 0.5f);
    ASSERT_EQ(rendererState().modelParts.size(), 2u);
    EXPECT_EQ(rendererState().modelParts[0].indices, parts[0].indices);
    EXPECT_EQ(rendererState().modelParts[1].blend, 3);
    // Geometry and textures are tracked apart: new geometry alone must not ask for the textures to
    // be uploaded again.
    EXPECT_FALSE(rendererState().modelTexturesDirty);

    std::vector<ModelTexture> textures(1);
    textures[0].side = 2;
    textures[0].pixels = {1, 2, 3, 4};
    setModelTextures(textures);
    EXPECT_TRUE(rendererState().modelTexturesDirty);
    ASSERT_EQ(rendererState().modelTextures.size(), 1u);
    EXPECT_EQ(rendererState().modelTextures[0].pixels, textures[0].pixels);
}

TEST_F(Setters, ModelGeometryHandedOverTradesListsAndGivesTheSpareParts)
{
    // Three parts made, two of them used; the renderer holds one part from before.
    std::vector<ModelVertex> vertices(4);
    vertices[2].lightR = 0.25f;
    const ModelVertex* vertexData = vertices.data();
    std::vector<ModelPart> parts(3);
    // Each part has its own indices, so the checks can follow where each one goes. With a count of
    // 2, the third part is the spare.
    parts[0].indices = {0, 1, 2};
    parts[1].indices = {1, 2, 3};
    parts[2].indices = {3, 3, 3};
    // The addresses of the index buffers tell a part that was moved or swapped from a copy with
    // equal contents.
    const std::uint32_t* firstIndices = parts[0].indices.data();
    const std::uint32_t* spareIndices = parts[2].indices.data();
    std::vector<ModelPart> before(1);
    before[0].indices = {7, 7, 7};
    // The renderer now holds no vertices and one part {7, 7, 7}; these are what the caller must
    // receive in exchange.
    setModelGeometry({}, before);

    takeModelGeometry(vertices, parts, 2);
    const RendererState& s = rendererState();
    EXPECT_EQ(s.modelVertices.data(), vertexData) << "the vertices themselves";
    EXPECT_EQ(s.modelVertices[2].lightR, 0.25f);
    ASSERT_EQ(s.modelParts.size(), 2u) << "only the parts in use";
    EXPECT_EQ(s.modelParts[0].indices.data(), firstIndices) << "not copied";
    EXPECT_EQ(s.modelParts[1].indices, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(vertices.empty()) << "the renderer's former vertices";
    // The caller gives three parts, of which two stay with the renderer; it ends with the one the
    // renderer held plus its own spare, 1 + 1 = 2. Their index buffers can thus be used again.
    ASSERT_EQ(parts.size(), 2u) << "the renderer's former part, then the spare one";
    EXPECT_EQ(parts[0].indices, (std::vector<std::uint32_t>{7, 7, 7}));
    EXPECT_EQ(parts[1].indices.data(), spareIndices);

    // A count past the parts takes them all.
    takeModelGeometry(vertices, parts, 9);
    // The second trade sends {7, 7, 7} and the spare part to the renderer, and the caller gets the
    // two parts of the first trade back.
    ASSERT_EQ(s.modelParts.size(), 2u);
    EXPECT_EQ(s.modelParts[1].indices.data(), spareIndices);
    EXPECT_EQ(parts.size(), 2u);
}

TEST_F(Setters, ListsHandedOverAreTakenBackForTheNextFrame)
{
    // A list handed over and taken back before the next frame is the very same memory.
    std::vector<ModelVertex> vertices(5);
    std::vector<ModelPart> parts;
    const ModelVertex* vertexData = vertices.data();
    takeModelGeometry(vertices, parts, 0);
    // After the hand-over the caller's variable holds the renderer's former list, so only this
    // call can bring the five vertices back.
    takeBackModelVertices(vertices);
    EXPECT_EQ(vertices.data(), vertexData);
    EXPECT_EQ(vertices.size(), 5u) << "as it was handed over";

    std::vector<float> volumes(9, 1.0f);
    const float* volumeData = volumes.data();
    takeShadowVolumes(volumes);
    takeBackShadowVolumes(volumes);
    EXPECT_EQ(volumes.data(), volumeData);

    std::vector<float> polygons(6, 2.0f);
    const float* polygonData = polygons.data();
    takeShadowPolygons(polygons, 0.5f);
    takeBackShadowPolygons(polygons);
    EXPECT_EQ(polygons.data(), polygonData);
}

TEST_F(Setters, SettersDoNotStartAnything)
{
    // The picture is usable, so it is stored and waits for upload; the checks below show that
    // storing it creates no texture, which is left to the separate upload step.
    setPicturePair(1, 1, std::vector<std::uint32_t>{1}, std::vector<std::uint32_t>{2});
    EXPECT_FALSE(rendererState().initialised);
    EXPECT_STREQ(rendererName(), "none");
    EXPECT_FALSE(bgfx::isValid(rendererState().picture.baseTexture));
}

TEST_F(Setters, ListsThatWaverInLengthStopAllocatingOnceTheyHaveGrown)
{
    const std::vector<SpriteQuad> sprites(900);
    // The first list is set outside the count, as it may allocate. The following lists reach 880
    // sprites, so this call must already leave room well beyond its own 600.
    setSprites(std::span(sprites).first(600));
    // The particles of the next frames: a few more or fewer than the first frame's, each time.
    std::size_t allocations = 0;
    {
        kit::AllocationCount counter;
        for (const std::size_t count : {610u, 590u, 700u, 640u, 880u, 600u})
            setSprites(std::span(sprites).first(count));
        // The count is read while the counter still exists, and checked after its scope so that
        // the test framework's own allocations stay out of it.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(rendererState().sprites.size(), 600u);
}

} // namespace
