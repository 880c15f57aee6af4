#pragma once
// The renderer: one module on bgfx with its state alive from `initRenderer` to `shutdownRenderer`.
//
// Game code never talks to bgfx. The world step, the HUD, the screens and the tools panel hand the
// renderer plain records and lists through the setters below; every setter only copies its data
// and, for data that lives on the GPU as a texture, marks it changed. `drawFrame`, called once per
// iteration of the main loop, uploads what changed and draws. Setters work in any state: before
// the first start, while running and across a switch of back end, whose restart uploads every
// texture again from the copies kept here. Everything runs on the main thread; bgfx runs in its
// single-threaded mode.
//
// Coordinates. Pictures and 2D screens use the 640 x 480 picture space: x to the right, y down,
// origin at the top left. 3D data is in view space: x to the right, y the depth in front of the
// camera, z up; a view-space point (X, Y, Z) lands on the picture at 320 + focal X / Y,
// 240 - focal Z / Y. Colours packed in 32 bits hold red in the lowest byte, then green, blue and
// alpha in the top byte.
#include "data/background_vertex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

// The bgfx views of one frame, in drawing order.
enum class RenderView : std::uint16_t {
    Beam = 0,        // light map: 640 x 480 target, 2560 x 1920 with a smooth mask
    ShadowMask = 1,  // half-size shadow target with depth and stencil (soft shadows only)
    ShadowBlurX = 2, // first half-size blur target
    ShadowBlurY = 3, // second half-size blur target
    Picture = 4,     // scene target or back buffer, cleared to opaque black, depth 1, stencil 0
    Scene = 5,       // same target as Picture; clears depth only, keeps Picture's stencil
    Present = 6,     // back buffer; only with a scene target
    Gui = 7,         // back buffer at window size
};

// Blending of model parts, sprites and screen primitives (values as stored in the records).
enum class BlendMode : std::int32_t {
    Opaque = -1,    // no blending, depth written; alpha 1
    Average = 0,    // source alpha / source alpha; alpha 127/255
    Add = 1,        // one / one; alpha 1
    Subtract = 2,   // zero / inverse source colour; alpha 1
    AddQuarter = 3, // source alpha / one; alpha 63/255
};

struct Float3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

// A 2D quad in picture space. The colour runs from the left edge (colour) to the right edge
// (rightColour, 0 = the same), which gives horizontal gradients.
struct OverlayQuad {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float uLeft = 0;   // texture coordinates 0..1 in the bound atlas
    float vTop = 0;
    float uRight = 0;
    float vBottom = 0;
    std::uint32_t colour = 0;
    std::uint8_t textured = 0;     // 1 sampled from the overlay atlas, 0 plain colour
    std::uint8_t underSprites = 0; // 1 drawn before the sprites, 0 after them
    std::uint32_t rightColour = 0;
    std::uint8_t additive = 0;
    std::uint8_t onePixelWide = 0; // the width becomes one render-target pixel
};

// A textured quad of one colour, over the sprites, blended as the list it goes to blends: the
// screens' pictures and glyphs and the flashlight's halo.
inline OverlayQuad texturedQuad(float x, float y, float width, float height, float uLeft, float vTop, float uRight,
                                float vBottom, std::uint32_t colour)
{
    OverlayQuad quad;
    quad.x = x;
    quad.y = y;
    quad.width = width;
    quad.height = height;
    quad.uLeft = uLeft;
    quad.vTop = vTop;
    quad.uRight = uRight;
    quad.vBottom = vBottom;
    quad.colour = colour;
    quad.textured = 1;
    return quad;
}

// A projected sprite or particle. Corners 0, 1, 2, 3 form the triangles (0, 1, 2) and (2, 1, 3).
struct SpriteQuad {
    std::array<float, 4> x{}; // picture space
    std::array<float, 4> y{};
    std::array<float, 4> u{};
    std::array<float, 4> v{};
    std::uint32_t colour = 0;
    float z = 0;                    // view depth of the whole sprite
    std::array<float, 4> cornerZ{}; // depth of each corner, 0 = use z
    std::int32_t blend = 0;         // a BlendMode, clamped to 0..3 when drawn
};

struct ScreenPoint {
    float x = 0; // picture space
    float y = 0;
    std::uint32_t colour = 0;
};

// A 2D triangle, or a line through the first two points.
struct ScreenPrimitive {
    std::array<ScreenPoint, 3> points{};
    std::uint8_t isLine = 0;
    std::int32_t mode = 0; // 0 not drawn, 1 opaque, 2 half blend (alpha 127), 3 and 4 additive
};

// One vertex of the frame's models, in view space, with the light colour the caller computed.
struct ModelVertex {
    float x = 0, y = 0, z = 0;
    float normalX = 0, normalY = 0, normalZ = 0;
    float u = 0, v = 0;
    float lightR = 0, lightG = 0, lightB = 0;
};
static_assert(sizeof(ModelVertex) == 44, "ModelVertex is uploaded as it stands");

// One draw of the frame's models.
struct ModelPart {
    std::int32_t texture = 0; // index into the ModelTexture list; out of range draws grey
    std::vector<std::uint32_t> indices; // triangles, into the ModelVertex list
    std::uint8_t additive = 0;
    std::uint8_t fixedColour = 0;
    std::int32_t blend = -1; // a BlendMode
    std::uint8_t glass = 0;  // drawn only while glass is enabled, clipped to the glass rectangle
};

// A square RGBA texture of side x side pixels.
struct ModelTexture {
    std::uint16_t side = 0;
    std::vector<std::uint32_t> pixels;
};

struct PointLight {
    float x = 0, y = 0, z = 0; // view space
    float radius = 0;          // 0 or less = absent
    float r = 0, g = 0, b = 0;
};

// A vertex of the GUI layer, as the GUI library emits it.
struct GuiVertex {
    float x = 0, y = 0; // window pixels
    float u = 0, v = 0;
    std::uint32_t colour = 0;
};
static_assert(sizeof(GuiVertex) == 20, "GuiVertex is converted from the GUI library's vertex");

struct GuiDrawCommand {
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    float clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0; // window pixels
};

// The 2D vertex the renderer builds for all 2D drawing: clip-space position, texture coordinate
// and the colour bytes R, G, B, A in memory order (red in the low byte of the word).
struct OverlayVertex {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;
    std::uint32_t colour = 0;
};
static_assert(sizeof(OverlayVertex) == 24, "OverlayVertex is uploaded as it stands");

// The flashlight's reach along its axis and the width factor of its cone.
struct BeamShape {
    float range = 0;
    float cone = 0;
};

// Lifecycle and queries ---------------------------------------------------------------------------

// Renderer choices: 0 the default (Direct3D 11), 1 Direct3D 11, 2 Direct3D 12, 3 Vulkan; any other
// value starts Direct3D 11. Where Direct3D does not exist (Linux), every choice starts Vulkan.

// Starts bgfx on the game window (`getNativeWindowHandle`) at width x height pixels and builds the
// module's resources. False when the back end cannot be started or a required shader program is
// missing; nothing is left running then.
bool initRenderer(int choice, int width, int height);

// Destroys every GPU resource of the module and shuts bgfx down; nothing when not running. The
// copies of every list and picture stay for a later start.
void shutdownRenderer();

// Draws one frame at the window's pixel size (frame drawing).
void drawFrame(int windowWidth, int windowHeight);

// The next choice of the cycle Direct3D 11 -> Direct3D 12 -> Vulkan -> Direct3D 11: 0 or 1 give 2,
// 2 gives 3, anything else 1.
int nextRendererChoice(int choice);

// The value of the `--renderer` option: exactly "d3d11" 1, "d3d12" 2, "vulkan" 3; anything else,
// the empty text among them, 0.
int parseRendererName(std::string_view text);

// "none" while not running, else bgfx's name of the running back end.
const char* rendererName();

// The longest side of a texture that the running back end takes, for code that must judge a
// picture's size before handing it over; kDefaultTextureSideLimit while the renderer is not
// running. Main thread only, like the rest of the module.
inline constexpr int kDefaultTextureSideLimit = 16384;
int textureSideLimit();

// Maps a point of the window (pixels) into the letterboxed 4:3 picture, 0..1 on both axes, with
// the window size of the last start or frame. True when both lie in 0..1 inclusive; the values are
// written either way. False without a window size.
bool windowToPicture(float windowX, float windowY, float& pictureX, float& pictureY);

// Asks bgfx for a screenshot of the back buffer of the next frame, written to `path` as a BMP
// file; nothing while not running.
void requestScreenshot(const std::string& path);

// Range and cone of the flashlight for the mode bits of the held hand light: range 1875 with bit 1
// (value 2), else 625; cone 1250 with bit 0 (value 1), else 10000.
BeamShape flashlightBeamShape(std::uint8_t modeBits);

// How strongly the flashlight at `place`, aimed along the unit vector `direction`, lights `point`:
// 0..1; 0 when the point lies 25 units or less along the axis, behind the lamp, or at or beyond the
// range.
float spotFactor(const Float3& place, const Float3& direction, const Float3& point, const BeamShape& shape);

// Switch of back end, run by the main loop on the user's renderer-change command ------------------

inline constexpr const char* kRendererMessageTitle = "Duskward: Rekindled";
inline constexpr const char* kRendererFallbackMessage = "That renderer could not be started; back to Direct3D 11.";
inline constexpr const char* kRendererStartFailedMessage = "The renderer could not be started.";

enum class RendererSwitchResult {
    Switched, // the next back end runs
    FellBack, // it could not be started; Direct3D 11 (choice 1) runs instead
    Failed,   // neither started: the program must end with exit code 1
};

// Shows a message box (title, text); the main loop passes `showErrorBox`.
using RendererMessageFn = std::function<void(const std::string& title, const std::string& text)>;

// Shuts the renderer down and starts the next choice of the cycle at width x height, updating
// `choice`. When that fails, shows kRendererFallbackMessage and starts choice 1; when that fails too,
// shows kRendererStartFailedMessage. After Switched and FellBack the caller enters the current
// camera view again so that its background, mask and geometry are handed over anew.
RendererSwitchResult switchRenderer(int& choice, int width, int height, const RendererMessageFn& showMessage);

// Settings ---------------------------------------------------------------------------------------

void setVsync(bool on);                // applied by the next frame
void setMultisampling(int samples);    // negative stored as 0
void setRenderHeight(int lines);       // negative stored as 0 (0 = the window's height)
void setSoftShadows(bool on);
void setFrameRateSetting(int value);   // negative stored as 0; kept only

// Frame values -----------------------------------------------------------------------------------

void setFocalLength(float focal);      // picture pixels; 0 or less switches every 3D pass off
void setLightLevel(float level);
void setHighlight(bool on);
void setCinemaBars(float height);      // 480-line units; 0 none
void setShake(float x, float y);       // picture units
void setFades(float black, float white); // each clamped to 0..1

// Lights -----------------------------------------------------------------------------------------

// The flashlight; `colour` null means white.
void setSpotLight(bool on, const Float3& place, const Float3& direction, float range, float cone,
                  const Float3* colour = nullptr);
// The first four lights; a light is present when its radius is above 0.
void setPointLights(std::span<const PointLight> lights);
void setAmbientColour(float r, float g, float b);
void setGlass(bool enabled, float x, float y, float width, float height, const Float3& lampPlace,
              const Float3& lampDirection);
// Copied when both sizes are above 0 and `bytes` holds width x height of them; else cleared.
void setGlassMask(std::span<const std::uint8_t> bytes, int width, int height);

// Background -------------------------------------------------------------------------------------

// The background's depth mesh: the whole index list, of which the first min(firstGroupCount, size)
// indices form the first group and the rest the second; and the mask, kept when both sizes are
// above 0 and `maskBytes` holds width x height of them, else cleared.
void setBackgroundGeometry(std::span<const BackgroundVertex> vertices, std::span<const std::uint32_t> indices,
                           std::size_t firstGroupCount, int maskWidth, int maskHeight,
                           std::span<const std::uint8_t> maskBytes, bool smoothMask);
// The two layers of the background: ignored when a size is below 1 or either list holds fewer
// than width x height pixels.
void setPicturePair(int width, int height, std::span<const std::uint32_t> basePixels,
                    std::span<const std::uint32_t> flashlightPixels);

// Models -----------------------------------------------------------------------------------------

void setModelGeometry(std::span<const ModelVertex> vertices, std::span<const ModelPart> parts);
// As setModelGeometry, but nothing is copied: the renderer takes `vertices` and the first
// `partCount` of `parts` and gives back its former lists in their place, with the parts past
// `partCount` moved after its former parts. Their content is of no further use; a caller that
// fills them again at the same sizes writes over them without growing or clearing them.
void takeModelGeometry(std::vector<ModelVertex>& vertices, std::vector<ModelPart>& parts, std::size_t partCount);
// Trades the renderer's model vertices for `vertices`. A caller that hands its list over each frame
// (takeModelGeometry) and takes it back this way before it makes the next frame writes the same
// memory frame after frame, which the processor's cache is more likely to hold than the list it
// would otherwise get in trade. Until the next takeModelGeometry the renderer holds `vertices`.
void takeBackModelVertices(std::vector<ModelVertex>& vertices);
void setModelTextures(std::span<const ModelTexture> textures);

// 2D and effects ---------------------------------------------------------------------------------

void setOverlayQuads(std::span<const OverlayQuad> quads);
// The atlases are kept when both sizes are above 0 and `pixels` holds width x height of them; else
// the atlas is cleared and drawn as absent.
void setOverlayAtlas(int width, int height, std::span<const std::uint32_t> pixels, bool smooth);
void setEffectQuads(std::span<const OverlayQuad> quads);
void setEffectAtlas(int width, int height, std::span<const std::uint32_t> pixels);
// setEffectAtlas keeping the vector itself rather than a copy of it (the atlas is 4 MB and rebuilt
// whenever the held light changes); `pixels` is left empty.
void handOverEffectAtlas(int width, int height, std::vector<std::uint32_t>&& pixels);
void setSprites(std::span<const SpriteQuad> sprites);
void setScreenPrimitives(std::span<const ScreenPrimitive> primitives);
// Triangles in view space: x, y, z per vertex, three vertices per triangle.
void setShadowVolumes(std::span<const float> triangles);
// Triangles in picture space: x, y per vertex, three vertices per triangle; strength 0..1.
void setShadowPolygons(std::span<const float> triangles, float strength);
// As the two above, taking the list and giving back the former one as it was.
void takeShadowVolumes(std::vector<float>& triangles);
void takeShadowPolygons(std::vector<float>& triangles, float strength);
// Trade the renderer's shadow lists for `triangles`, as takeBackModelVertices does its vertices.
void takeBackShadowVolumes(std::vector<float>& triangles);
void takeBackShadowPolygons(std::vector<float>& triangles);

// GUI layer --------------------------------------------------------------------------------------

void setGuiDrawLists(std::span<const GuiVertex> vertices, std::span<const std::uint32_t> indices,
                     std::span<const GuiDrawCommand> commands);
void setGuiAtlas(int width, int height, std::span<const std::uint32_t> pixels);

} // namespace duskward
