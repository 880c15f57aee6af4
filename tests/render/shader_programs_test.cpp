// The six embedded shader programs: their binaries, their creation by name, and their maths, read
// back from pictures drawn on Vulkan.
#include <bgfx/bgfx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/temp_folder.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render/shader_programs.h"
#include "render_fixture.h"

namespace {

using namespace duskward;

// findShaderProgram has to return the address of the table's own entry, so a caller can compare or
// keep pointers instead of getting a copy.
TEST(ShaderProgramTable, HoldsTheSixProgramsInOrder)
{
    const auto table = shaderProgramTable();
    // A fatal assertion, because the loop below indexes `names` by the table's size and would read
    // past its six entries if the table were longer.
    ASSERT_EQ(table.size(), 6u);
    const char* names[] = {"picture", "foreground", "model", "overlay", "beam", "shadow"};
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_STREQ(table[i].name, names[i]);
        EXPECT_EQ(findShaderProgram(names[i]), &table[i]);
    }
}

// A blob opens with three letters for the shader stage, VSH or FSH, followed by one version byte,
// which has to be 11. A toolchain that writes another version needs this number changed along with
// the blobs.
TEST(ShaderProgramTable, BlobsAreBgfxShadersOfFormatEleven)
{
    // The fatal assertions leave just this lambda, so a null or tiny blob skips the reads of its
    // first four bytes while the loop goes on to the next blob. `what` carries the program name
    // into the failure text.
    auto check = [](const ShaderBlob& blob, const char* magic, const char* what) {
        ASSERT_NE(blob.data, nullptr) << what;
        ASSERT_GT(blob.size, 4u) << what;
        EXPECT_EQ(std::memcmp(blob.data, magic, 3), 0) << what;
        EXPECT_EQ(blob.data[3], 11) << what;
    };
    for (const ShaderProgramEntry& entry : shaderProgramTable()) {
        check(entry.spirvVertex, "VSH", entry.name);
        check(entry.spirvFragment, "FSH", entry.name);
#if DUSKWARD_HAS_DX_SHADERS
        check(entry.dxVertex, "VSH", entry.name);
        check(entry.dxFragment, "FSH", entry.name);
#else
        // Built without DirectX shaders, the entries must still exist but stay empty, so code that
        // picks a blob can tell from the null pointer or zero size that there is none.
        EXPECT_EQ(entry.dxVertex.data, nullptr) << entry.name;
        EXPECT_EQ(entry.dxFragment.size, 0u) << entry.name;
#endif
    }
}

// Near misses of a real name: other letter case, one letter more or less, and a stray space at
// either end. The lookup must neither fold case, trim, nor match a prefix.
TEST(ShaderProgramTable, NamesMatchExactly)
{
    for (const char* name : {"Picture", "PICTURE", "pictures", "pictur", "", " picture", "picture "})
        EXPECT_EQ(findShaderProgram(name), nullptr) << '"' << name << '"';
    // Creation goes by the same exact names and reports an unknown one with an invalid handle.
    // This test starts no renderer itself.
    EXPECT_FALSE(bgfx::isValid(createProgramByName("Picture")));
}

// Colours -------------------------------------------------------------------------------------

using Rgba = std::array<std::uint8_t, 4>;
using Rgb = std::array<int, 3>;

// Must stay equal to the clear colour given to setViewClear in `drawn`. Tests read "nothing was
// drawn here" from a pixel that still holds this colour.
constexpr Rgba kClear = {0x20, 0x40, 0x60, 0xFF};

float unit(std::uint8_t byte)
{
    return byte / 255.0f;
}

// Clamps and rounds as a write to an 8-bit colour target does, so expected values may exceed 1:
// 1.2 becomes 255, and 0.5 becomes 127.5, rounded to 128.
int toByte(float value)
{
    return int(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Rgb rgbOf(const Rgba& c)
{
    return {c[0], c[1], c[2]};
}

// Red goes into the lowest byte, so on a little-endian machine the bytes lie in memory as r, g, b,
// a. {128, 255, 0, 255} becomes 0xFF00FF80. setViewClear takes the opposite order, with red on
// top.
std::uint32_t packed(const Rgba& c)
{
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 | std::uint32_t(c[3]) << 24;
}

// Two steps of slack per channel take up the rounding in textures, interpolation and the colour
// target. Alpha is not compared.
void expectNear(const Rgb& actual, const Rgb& expected, const std::string& what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], 2) << what << ", channel " << i;
}

// Draws on Vulkan and reads the middle of the picture back through a screenshot.
class ShaderMaths : public rendertest::VulkanRendererTest {
protected:
    // When Vulkan does not start, the fatal failure here makes gtest skip the test body but still
    // run TearDown, which then finds no textures to destroy.
    void SetUp() override
    {
        VulkanRendererTest::SetUp();
        ASSERT_TRUE(startVulkan());
    }

    // Destroying a texture needs a running bgfx, so the textures go before the base class gets its
    // turn.
    void TearDown() override
    {
        for (bgfx::TextureHandle texture : textures_)
            bgfx::destroy(texture);
        VulkanRendererTest::TearDown();
    }

    // With a single texel and point sampling, whatever texture coordinate the shader uses reads
    // this colour. bgfx::copy takes its own copy of the bytes, so `c` may be a temporary.
    bgfx::TextureHandle texture(const Rgba& c)
    {
        return keep(bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::RGBA8, BGFX_SAMPLER_POINT,
                                          bgfx::copy(c.data(), 4)));
    }

    // A one-texel texture holding exactly `value` in red (the shaders do not care about the format).
    bgfx::TextureHandle exactValue(float value)
    {
        // A float format keeps thresholds exact. In eight bits one half does not exist: 127 gives
        // 0.498 and 128 gives 0.502, so "exactly one half" could not be tested.
        return keep(bgfx::createTexture2D(1, 1, false, 1, bgfx::TextureFormat::R32F, BGFX_SAMPLER_POINT,
                                          bgfx::copy(&value, sizeof(value))));
    }

    static void uniform(bgfx::UniformHandle handle, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        bgfx::setUniform(handle, v);
    }

    // The projection that maps the view-space square x, z in -100..100 at depth 100 onto the view.
    void cameraUniforms() const
    {
        // With both scales at 1, x = 100 at depth 100 divides to 1, the edge of the view. Geometry
        // at another depth no longer fills the view exactly.
        uniform(s().uniforms.u_camera, 1, 1, 1.0001f, -10.001f);
        uniform(s().uniforms.u_shake, 0, 0, 0, 0);
    }

    static RendererState& s() { return rendererState(); }

    // Runs `submit` each frame on the Picture view and returns the middle pixel.
    Rgb drawn(const std::function<void()>& submit)
    {
        const auto view = static_cast<bgfx::ViewId>(RenderView::Picture);
        rendertest::Picture picture;
        const bool captured = rendertest::captureFrames(
            folder_.path() / "shot.bmp",
            [&] {
                // This is kClear again, written with red in the highest byte. Clearing depth to 1
                // also lets the opaque blend case, which tests for less, pass on each frame.
                bgfx::setViewClear(view, BGFX_CLEAR_COLOR | BGFX_CLEAR_DEPTH | BGFX_CLEAR_STENCIL, 0x204060FF, 1.0f, 0);
                bgfx::setViewRect(view, 0, 0, kWidth, kHeight);
                // An empty submit, so the view is cleared even if the callback ends up drawing
                // nothing.
                bgfx::touch(view);
                submit();
            },
            picture);
        EXPECT_TRUE(captured);
        // The failure is already recorded; -1 in each channel is a value no real pixel can have.
        if (!captured)
            return {-1, -1, -1};
        return picture.rgb(kWidth / 2, kHeight / 2);
    }

    // A quad over the whole view in clip space.
    void clipQuad(bgfx::ProgramHandle program, std::uint64_t state)
    {
        // Corners run top left, top right, bottom left, bottom right, the order submitQuad
        // expects. Clip space has y up here, so v = 0 belongs to the corners at y = 1.
        const BackgroundVertex corners[4] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
        submitQuad(corners, s().backgroundLayout, program, state);
    }

    // The view-space square at depth 100 that `cameraUniforms` maps onto the view.
    void viewSquare(bgfx::ProgramHandle program, std::uint64_t state)
    {
        // In view space y is the depth and z points up, hence the fixed 100 in the middle of each
        // position.
        const BackgroundVertex corners[4] = {
            {-100, 100, 100, 0, 0}, {100, 100, 100, 1, 0}, {-100, 100, -100, 0, 1}, {100, 100, -100, 1, 1}};
        submitQuad(corners, s().backgroundLayout, program, state);
    }

    void overlayQuad(bgfx::ProgramHandle program, std::uint64_t state, const Rgba& colour)
    {
        const std::uint32_t c = packed(colour);
        const OverlayVertex corners[4] = {
            {-1, 1, 0, 0, 0, c}, {1, 1, 0, 1, 0, c}, {-1, -1, 0, 0, 1, c}, {1, -1, 0, 1, 1, c}};
        submitQuad(corners, s().overlayLayout, program, state);
    }

    // The uniforms and textures of one model part; the spot light is off unless set.
    struct ModelLook {
        // Has no usable default: each test must set it before calling modelUniforms.
        bgfx::TextureHandle texture = BGFX_INVALID_HANDLE;
        bgfx::TextureHandle glassMask = BGFX_INVALID_HANDLE; // white when invalid
        Float4 glass{0, 0, 0, 0};
        float lightLevel = 0;
        // The first three are the ambient colour; the fourth is 1 for an additive part, which
        // shows its texel unlit.
        Float4 ambient{0, 0, 0, 0};
        // x is 1 for a part of fixed colour, y is the alpha handed to the program.
        Float4 look{0, 1, 0, 0};
        // The first three are the lamp's position; the fourth switches it on, so the default of 0
        // leaves the part without a flashlight.
        Float4 spotPlace{0, 0, 0, 0};
        // Direction of the lamp, then its range. A lamp on the axis fades with depth divided by
        // this range.
        Float4 spotAim{0, 1, 0, 625};
        Float4 spotColour{1, 1, 1, 10000};
    };

    // Sets the whole list for each draw, because bgfx keeps a uniform's last value and a setting
    // from an earlier draw would otherwise leak into the next.
    void modelUniforms(const ModelLook& m)
    {
        bgfx::setTexture(0, s().uniforms.s_texture, m.texture);
        // A white mask lets the part through everywhere, so tests that are not about glass need no
        // mask of their own.
        bgfx::setTexture(1, s().uniforms.s_glass, bgfx::isValid(m.glassMask) ? m.glassMask : s().whiteTexture);
        cameraUniforms();
        uniform(s().uniforms.u_light, 0, 0, 0, m.lightLevel);
        bgfx::setUniform(s().uniforms.u_glass, m.glass.data());
        bgfx::setUniform(s().uniforms.u_ambient, m.ambient.data());
        bgfx::setUniform(s().uniforms.u_look, m.look.data());
        bgfx::setUniform(s().uniforms.u_spotPlace, m.spotPlace.data());
        bgfx::setUniform(s().uniforms.u_spotAim, m.spotAim.data());
        bgfx::setUniform(s().uniforms.u_spotColour, m.spotColour.data());
    }

    // Normal and vertex light are the same at all four corners, so interpolation changes neither
    // and the middle pixel can be worked out from a single vertex.
    void modelSquare(std::uint64_t state, Float3 normal, Float3 light)
    {
        ModelVertex corners[4];
        const float xz[4][2] = {{-100, 100}, {100, 100}, {-100, -100}, {100, -100}};
        for (int i = 0; i < 4; ++i) {
            corners[i] = {xz[i][0], 100, xz[i][1], normal.x, normal.y, normal.z, 0.5f, 0.5f, light.x, light.y, light.z};
        }
        submitQuad(corners, s().modelLayout, s().programs.model, state);
    }

    // Writes the four corners out as two triangles, with no index buffer. `Vertex` must match
    // `layout` byte for byte, since the vertices are written straight into bgfx's buffer.
    template <typename Vertex>
    void submitQuad(const Vertex (&corners)[4], const bgfx::VertexLayout& layout, bgfx::ProgramHandle program,
                    std::uint64_t state)
    {
        // On failure this leaves submitQuad alone, with nothing submitted; the frame then goes on
        // showing the clear colour.
        ASSERT_EQ(bgfx::getAvailTransientVertexBuffer(6, layout), 6u);
        bgfx::TransientVertexBuffer buffer;
        bgfx::allocTransientVertexBuffer(&buffer, 6, layout);
        auto* out = reinterpret_cast<Vertex*>(buffer.data);
        // Both triangles share the edge from corner 1 to corner 2 and wind the same way, so a cull
        // flag in the state would keep or drop the whole quad, never half of it.
        const int order[6] = {0, 1, 2, 2, 1, 3};
        for (int i = 0; i < 6; ++i)
            out[i] = corners[order[i]];
        bgfx::setVertexBuffer(0, &buffer);
        bgfx::setState(state);
        bgfx::submit(static_cast<bgfx::ViewId>(RenderView::Picture), program);
    }

private:
    // Takes ownership until TearDown. The textures must outlive the captured frames that use them,
    // so tests never destroy them themselves.
    bgfx::TextureHandle keep(bgfx::TextureHandle texture)
    {
        EXPECT_TRUE(bgfx::isValid(texture));
        textures_.push_back(texture);
        return texture;
    }

    kit::TempFolder folder_;
    std::vector<bgfx::TextureHandle> textures_;
};

// No blending, depth test or culling: the pixel read back is the fragment program's own output.
constexpr std::uint64_t kWrite = BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A;

TEST_F(ShaderMaths, AllSixProgramsAreCreatedOnVulkan)
{
    for (const ShaderProgramEntry& entry : shaderProgramTable()) {
        const bgfx::ProgramHandle program = createProgramByName(entry.name);
        EXPECT_TRUE(bgfx::isValid(program)) << entry.name;
        // The caller owns a program made by name, so it is destroyed here.
        if (bgfx::isValid(program))
            bgfx::destroy(program);
    }
    EXPECT_FALSE(bgfx::isValid(createProgramByName("Picture")));
    EXPECT_FALSE(bgfx::isValid(createProgramByName("sky")));
}

// picture: c = min(base + lit x beam, 1); colour = mix((c, base.a), lit, light level).
TEST_F(ShaderMaths, PictureBrightensByTheLightMapAndBlendsByTheLightLevel)
{
    // Red at light level 0: 40/255 + 200/255 x 128/255 = 0.551, or 140. At level 0.5 it lies
    // halfway to 200, at 170. Blue has a dark light map, so it keeps its base of 120 at level 0.
    const Rgba base = {40, 80, 120, 255};
    const Rgba lit = {200, 100, 50, 255};
    const Rgba beam = {128, 255, 0, 255};
    const bgfx::TextureHandle dark = texture(base), bright = texture(lit), map = texture(beam);
    for (float level : {0.0f, 0.5f, 1.0f}) {
        Rgb expected;
        for (int i = 0; i < 3; ++i) {
            const float c = std::min(unit(base[i]) + unit(lit[i]) * unit(beam[i]), 1.0f);
            expected[i] = toByte(c + (unit(lit[i]) - c) * level);
        }
        const Rgb actual = drawn([&] {
            bgfx::setTexture(0, s().uniforms.s_dark, dark);
            bgfx::setTexture(1, s().uniforms.s_lit, bright);
            bgfx::setTexture(2, s().uniforms.s_beam, map);
            uniform(s().uniforms.u_light, 0, 0, 0, level);
            clipQuad(s().programs.picture, kWrite);
        });
        expectNear(actual, expected, "light level " + std::to_string(level));
    }
}

TEST_F(ShaderMaths, ForegroundDrawsWhereTheMaskCoversTheModels)
{
    const Rgba base = {200, 150, 100, 255};
    const bgfx::TextureHandle picture = texture(base);
    struct Case {
        const char* what;
        float mask;
        float smooth;
        float tint;
        std::uint64_t blend;
        Rgb expected;
    };
    // The tint mixes the texel half and half with (1, 0.1, 0.1). Green: 0.5 x 150 + 0.05 x 255 =
    // 87.75, or 88.
    const Rgb tinted = {toByte(0.5f * unit(base[0]) + 0.5f), toByte(0.5f * unit(base[1]) + 0.05f),
                        toByte(0.5f * unit(base[2]) + 0.05f)};
    // Alpha one half averages the texel with the clear colour; the added 1 rounds halves up. Red:
    // (200 + 32 + 1) / 2 = 116.
    const Rgb halfway = {(base[0] + kClear[0] + 1) / 2, (base[1] + kClear[1] + 1) / 2, (base[2] + kClear[2] + 1) / 2};
    const Case cases[] = {
        {"hard mask at exactly one half is drawn", 0.5f, 0, 0, 0, rgbOf(base)},
        {"hard mask below one half is cut", 0.49f, 0, 0, 0, rgbOf(kClear)},
        {"hard mask at zero is cut", 0.0f, 0, 0, 0, rgbOf(kClear)},
        {"debug tint", 1.0f, 0, 1, 0, tinted},
        {"smooth mask at 0.25 gives alpha one half", 0.25f, 1, 0, BGFX_STATE_BLEND_ALPHA, halfway},
        {"smooth mask at one is opaque", 1.0f, 1, 0, BGFX_STATE_BLEND_ALPHA, rgbOf(base)},
        {"smooth mask at zero is cut", 0.0f, 1, 0, BGFX_STATE_BLEND_ALPHA, rgbOf(kClear)},
    };
    for (const Case& c : cases) {
        const bgfx::TextureHandle mask = exactValue(c.mask);
        const Rgb actual = drawn([&] {
            bgfx::setTexture(0, s().uniforms.s_dark, picture);
            bgfx::setTexture(1, s().uniforms.s_lit, picture);
            bgfx::setTexture(2, s().uniforms.s_mask, mask);
            // A black light map and light level 0 leave the base texel unchanged, so the result
            // depends on the mask and tint alone.
            bgfx::setTexture(3, s().uniforms.s_beam, s().blackTexture);
            cameraUniforms();
            uniform(s().uniforms.u_light, 0, 0, 0, 0);
            uniform(s().uniforms.u_frame, 0, 0, kWidth, kHeight);
            // x turns on the debug tint and y the smooth mask. A hard mask cuts below one half,
            // while a smooth one gives an alpha that needs the blend state to show.
            uniform(s().uniforms.u_highlight, c.tint, c.smooth, 0, 0);
            viewSquare(s().programs.foreground, kWrite | c.blend);
        });
        expectNear(actual, c.expected, c.what);
    }
}

// The five blend modes of model parts, as render states with the alpha the model program gets.
struct BlendCase {
    const char* name;
    std::uint64_t state;
    float alpha;
};
// Average weighs both the part and the picture behind it by the part's alpha; subtract scales the
// picture by one minus the part's colour. Each mode changes the clear colour visibly with the red
// texel used below, which that test relies on.
const BlendCase kBlends[] = {
    {"opaque", BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_Z | BGFX_STATE_DEPTH_TEST_LESS, 1.0f},
    {"average", BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_SRC_ALPHA),
     127.0f / 255},
    {"add", BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ONE, BGFX_STATE_BLEND_ONE), 1.0f},
    {"subtract", BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_ZERO, BGFX_STATE_BLEND_INV_SRC_COLOR),
     1.0f},
    {"add quarter", BGFX_STATE_WRITE_RGB | BGFX_STATE_BLEND_FUNC(BGFX_STATE_BLEND_SRC_ALPHA, BGFX_STATE_BLEND_ONE),
     63.0f / 255},
};

// The cut goes by the texel's own alpha, not the alpha of the blend mode. "Add quarter" puts out
// 63/255, well below one half, and its solid texel must still appear.
TEST_F(ShaderMaths, ModelTexelBelowHalfAlphaIsNeverDrawn)
{
    // 127/255 = 0.498 and 128/255 = 0.502 are the two byte values on either side of one half.
    const bgfx::TextureHandle seeThrough = texture({250, 10, 10, 127});
    const bgfx::TextureHandle solid = texture({250, 10, 10, 128});
    for (const BlendCase& blend : kBlends) {
        for (bool drawnTexel : {false, true}) {
            const Rgb actual = drawn([&] {
                ModelLook look;
                look.texture = drawnTexel ? solid : seeThrough;
                look.lightLevel = 1;
                look.look = {0, blend.alpha, 0, 0};
                modelUniforms(look);
                modelSquare(blend.state, {0, 1, 0}, {0, 0, 0});
            });
            // A cut texel leaves the clear colour untouched, so it is compared exactly and without
            // slack.
            if (drawnTexel)
                EXPECT_NE(actual, rgbOf(kClear)) << blend.name << ": a texel of alpha 128 is drawn";
            else
                EXPECT_EQ(actual, rgbOf(kClear)) << blend.name << ": a texel of alpha 127 is not drawn";
        }
    }
}

TEST_F(ShaderMaths, ModelColourFollowsItsKindOfPart)
{
    const Rgba t = {100, 160, 40, 255};
    const bgfx::TextureHandle tex = texture(t);
    struct Case {
        const char* what;
        float lightLevel;
        Float3 normal;
        Float3 ambient;
        float additive;
        float fixedColour;
        Float3 vertexLight;
        Float3 factor; // expected colour = texel x factor
    };
    // At level 1 the normal's share along the depth axis adds up to 0.85 to a floor of 0.35; green
    // 160 x 1.2 = 192, still short of the clamp. At level 0 the normal plays no part: red is 100 x
    // (0.25 + 0.25) = 50.
    const Case cases[] = {
        {"lit level 1 faces the camera axis: 0.35 + 0.85", 1, {0, 1, 0}, {0, 0, 0}, 0, 0, {0, 0, 0}, {1.2f, 1.2f, 1.2f}},
        {"lit level 1 faces up: 0.35", 1, {0, 0, 1}, {0, 0, 0}, 0, 0, {0, 0, 0}, {0.35f, 0.35f, 0.35f}},
        {"lit level 0: ambient plus vertex light", 0, {0, 0, 1}, {0.25f, 0.5f, 0.125f}, 0, 0, {0.25f, 0.125f, 0.5f},
         {0.5f, 0.625f, 0.625f}},
        {"additive part shows the texel", 0, {0, 0, 1}, {0, 0, 0}, 1, 0, {0, 0, 0}, {1, 1, 1}},
        {"fixed colour takes the vertex light", 1, {0, 0, 1}, {0, 0, 0}, 0, 1, {0.5f, 0.25f, 1}, {0.5f, 0.25f, 1}},
    };
    for (const Case& c : cases) {
        const Rgb actual = drawn([&] {
            ModelLook look;
            look.texture = tex;
            look.lightLevel = c.lightLevel;
            look.ambient = {c.ambient.x, c.ambient.y, c.ambient.z, c.additive};
            look.look = {c.fixedColour, 1, 0, 0};
            modelUniforms(look);
            modelSquare(kWrite, c.normal, c.vertexLight);
        });
        const Rgb expected = {toByte(unit(t[0]) * c.factor.x), toByte(unit(t[1]) * c.factor.y),
                              toByte(unit(t[2]) * c.factor.z)};
        expectNear(actual, expected, c.what);
    }
}

TEST_F(ShaderMaths, ModelIsLitByTheFlashlightOnItsAxis)
{
    const Rgba t = {50, 100, 20, 255};
    const bgfx::TextureHandle tex = texture(t);
    // Lamp at the eye, aimed along the view axis; the middle of the square lies on the axis at
    // h = 100, well inside the range, so the factor (1.8) is clamped to 1. The square faces the lamp.
    const Rgb actual = drawn([&] {
        // Light level and ambient stay at 0, so whatever colour arrives comes from the flashlight.
        ModelLook look;
        look.texture = tex;
        look.spotPlace = {0, 0, 0, 1};
        // With a range of 1000 the unclamped factor is 2 x (1 - 100/1000) = 1.8. A much shorter
        // range would bring it below 1 and break the expected values.
        look.spotAim = {0, 1, 0, 1000};
        look.spotColour = {1, 0.5f, 0.25f, 10000};
        modelUniforms(look);
        modelSquare(kWrite, {0, -1, 0}, {0, 0, 0});
    });
    // colour = t x 0.9 x spot colour x 1 x 2 x dot(n, L) with dot = 1.
    const Rgb expected = {toByte(unit(t[0]) * 1.8f), toByte(unit(t[1]) * 0.9f), toByte(unit(t[2]) * 0.45f)};
    expectNear(actual, expected, "on the axis");
}

TEST_F(ShaderMaths, ModelGlassMaskCutsWhereItIsDark)
{
    const bgfx::TextureHandle tex = texture({200, 200, 200, 255});
    for (float glass : {0.0f, 1.0f}) {
        const bgfx::TextureHandle mask = exactValue(glass);
        const Rgb actual = drawn([&] {
            ModelLook look;
            look.texture = tex;
            look.glassMask = mask;
            // One over the view's size turns a pixel position into a 0 to 1 mask coordinate.
            look.glass = {0, 0, 1.0f / kWidth, 1.0f / kHeight};
            // Marks the part as additive, so the texel shows unlit and 200 is expected as it
            // stands.
            look.ambient = {0, 0, 0, 1};
            modelUniforms(look);
            modelSquare(kWrite, {0, 1, 0}, {0, 0, 0});
        });
        if (glass > 0.5f)
            expectNear(actual, {200, 200, 200}, "inside the glass mask");
        else
            EXPECT_EQ(actual, rgbOf(kClear)) << "outside the glass mask";
    }
}

TEST_F(ShaderMaths, OverlayMultipliesTexelAndColour)
{
    // Red gives 200 x 128/255 = 100, green keeps its 100, and blue is wiped out by the zero in the
    // colour.
    const Rgba texel = {200, 100, 50, 255};
    const Rgba colour = {128, 255, 0, 255};
    const bgfx::TextureHandle tex = texture(texel);
    const Rgb actual = drawn([&] {
        bgfx::setTexture(0, s().uniforms.s_overlay, tex);
        overlayQuad(s().programs.overlay, kWrite, colour);
    });
    expectNear(actual,
               {toByte(unit(texel[0]) * unit(colour[0])), toByte(unit(texel[1]) * unit(colour[1])),
                toByte(unit(texel[2]) * unit(colour[2]))},
               "overlay");
}

TEST_F(ShaderMaths, BeamAddsTheSpotAndThePointLights)
{
    const bgfx::TextureHandle open = exactValue(1.0f);
    // Every corner of the square lies 100 along the axis and 141.42 off it, and 141.42 from the
    // point light in the middle of the square, so the light is the same over the whole square.
    const float h = 100, r = std::sqrt(2.0f) * 100, range = 1000, cone = 1.0e7f;
    // q = 128 x 1.4142 = 181.02 and q x q = 32768, so spot = 2 x (1 - 0.0033 - 0.1) = 1.793. The
    // point light gives 2 x (1000000 - 20000) / 1000000 = 1.96.
    const float q = 128 * r / h;
    const float spot = 2 * (1 - q * q / cone - h / range);
    const float radiusSquared = 1.0e6f;
    const float point = 2 * (radiusSquared - r * r) / radiusSquared;
    struct Case {
        const char* what;
        float spotOn;
        float pointPresent;
        Rgb expected;
    };
    const Float3 spotColour{0.25f, 0.5f, 0.1f};
    const Float3 pointColour{0.25f, 0.125f, 0.3f};
    // "No light" expects black rather than the clear colour, which shows that the square was
    // drawn. With both lights, green reaches 0.897 + 0.245 = 1.14 and is the one channel that
    // clamps.
    const Case cases[] = {
        {"no light", 0, 0, {0, 0, 0}},
        {"spot only", 1, 0, {toByte(0.25f * spot), toByte(0.5f * spot), toByte(0.1f * spot)}},
        {"point only", 0, 1, {toByte(0.25f * point), toByte(0.125f * point), toByte(0.3f * point)}},
        {"both, clamped to 1",
         1,
         1,
         {toByte(0.25f * spot + 0.25f * point), toByte(0.5f * spot + 0.125f * point),
          toByte(0.1f * spot + 0.3f * point)}},
    };
    for (const Case& c : cases) {
        const Rgb actual = drawn([&] {
            bgfx::setTexture(2, s().uniforms.s_mask, open);
            cameraUniforms();
            uniform(s().uniforms.u_spotPlace, 0, 0, 0, c.spotOn);
            uniform(s().uniforms.u_spotAim, 0, 1, 0, range);
            uniform(s().uniforms.u_spotColour, spotColour.x, spotColour.y, spotColour.z, cone);
            // Slots 1 to 3 would light the square brightly, but none counts as present.
            const float places[16] = {0, 100, 0, radiusSquared, 0, 100, 0, radiusSquared,
                                      0, 100, 0, radiusSquared, 0, 100, 0, radiusSquared};
            // The fourth value of each slot says whether the light is present; 0.49 in slot 1 must
            // still count as absent.
            const float colours[16] = {pointColour.x, pointColour.y, pointColour.z, c.pointPresent, 1, 1, 1, 0.49f,
                                       1, 1, 1, 0, 1, 1, 1, 0};
            // The count of 4 uploads all slots; left out, bgfx would set the first element alone.
            bgfx::setUniform(s().uniforms.u_pointPlace, places, 4);
            bgfx::setUniform(s().uniforms.u_pointColour, colours, 4);
            uniform(s().uniforms.u_highlight, 0, 1, 0, 0);
            viewSquare(s().programs.beam, kWrite);
        });
        expectNear(actual, c.expected, c.what);
    }
}

TEST_F(ShaderMaths, BeamIsCutByTheMaskOutsideTheFirstGroupOfASmoothMask)
{
    struct Case {
        const char* what;
        float smooth, secondGroup, mask;
        bool drawnHere;
    };
    const Case cases[] = {
        {"hard mask, dark", 0, 0, 0.0f, false},
        {"hard mask, at one half", 0, 0, 0.5f, true},
        {"smooth mask, first group, dark", 1, 0, 0.0f, true},
        {"smooth mask, second group, dark", 1, 1, 0.0f, false},
        {"smooth mask, second group, open", 1, 1, 1.0f, true},
    };
    for (const Case& c : cases) {
        const bgfx::TextureHandle mask = exactValue(c.mask);
        const Rgb actual = drawn([&] {
            bgfx::setTexture(2, s().uniforms.s_mask, mask);
            cameraUniforms();
            uniform(s().uniforms.u_spotPlace, 0, 0, 0, 0);
            // The first light sits in the middle of the square and gives 1.96 at the corners,
            // which clamps to pure white. That is why the result can be compared exactly.
            const float places[16] = {0, 100, 0, 1.0e6f, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
            const float colours[16] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            bgfx::setUniform(s().uniforms.u_pointPlace, places, 4);
            bgfx::setUniform(s().uniforms.u_pointColour, colours, 4);
            // y selects the smooth mask and z the second group. With a smooth mask, the first
            // group is drawn even where the mask is dark.
            uniform(s().uniforms.u_highlight, 0, c.smooth, c.secondGroup, 0);
            viewSquare(s().programs.beam, kWrite);
        });
        const Rgb expected = c.drawnHere ? Rgb{255, 255, 255} : rgbOf(kClear);
        EXPECT_EQ(actual, expected) << c.what;
    }
}

TEST_F(ShaderMaths, ShadowCompositeDarkensByTheMaskChannels)
{
    struct Case {
        Rgba mask;
        float volumeDark, flatDark;
    };
    // Red marks volume shadows and green flat ones, and red takes precedence. For {64, 200}: r =
    // 0.503 and g = 1, so v = 0.503 x 0.4 + 0.497 x 0.9 = 0.649 and the shade is 90.
    const Case cases[] = {
        {{255, 0, 0, 255}, 0.4013725f, 0.5f},
        {{0, 255, 0, 255}, 0.4013725f, 0.5f},
        {{64, 200, 0, 255}, 0.4f, 0.9f},
        {{0, 0, 0, 255}, 0.4f, 0.9f},
    };
    // A smooth step from 0 to one half: mask values from 0.5 upwards count as full shadow, and
    // 0.25 gives one half.
    auto smooth = [](float x) {
        const float t = std::clamp(x / 0.5f, 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    for (const Case& c : cases) {
        const bgfx::TextureHandle mask = texture(c.mask);
        const Rgb actual = drawn([&] {
            bgfx::setTexture(0, s().uniforms.s_shadow, mask);
            // z = 1 chooses the composite; the blur test below passes 0 there and puts its step in
            // x and y.
            uniform(s().uniforms.u_shadow, 0, 0, 1, 0);
            uniform(s().uniforms.u_shadowDark, c.volumeDark, c.flatDark, 0, 0);
            overlayQuad(s().programs.shadow, kWrite, {255, 255, 255, 255});
        });
        const float r = smooth(unit(c.mask[0])), g = smooth(unit(c.mask[1]));
        const float v = std::clamp(r * c.volumeDark + (1 - r) * g * c.flatDark, 0.0f, 1.0f);
        const int shade = toByte(1 - v);
        expectNear(actual, {shade, shade, shade}, "mask " + std::to_string(c.mask[0]) + "," + std::to_string(c.mask[1]));
    }
}

TEST_F(ShaderMaths, ShadowBlurKeepsAnEvenPicture)
{
    // The five weights sum to one, so blurring a picture of one colour gives that colour.
    const Rgba even = {200, 100, 50, 255};
    // All five samples read the one texel, so just the sum of the weights can change the colour. A
    // sum of 0.97 would turn 200 into 194, beyond the slack of 2.
    const bgfx::TextureHandle tex = texture(even);
    // One step along each axis, since the blur takes its direction from x and y.
    for (Float3 step : {Float3{0.01f, 0, 0}, Float3{0, 0.02f, 0}}) {
        const Rgb actual = drawn([&] {
            bgfx::setTexture(0, s().uniforms.s_shadow, tex);
            uniform(s().uniforms.u_shadow, step.x, step.y, 0, 0);
            uniform(s().uniforms.u_shadowDark, 0, 0, 0, 0);
            overlayQuad(s().programs.shadow, kWrite, {255, 255, 255, 255});
        });
        expectNear(actual, rgbOf(even), "blur");
    }
}

} // namespace
