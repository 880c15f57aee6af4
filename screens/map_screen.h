#pragma once
// The map screen's record, the `Viewer` member `mapScreen`, and the drawing of its picture.
//
// The map shows the plans of the game's buildings as the hero has explored them. There is one
// set of plans per hero: the screen file "INT/MAP1" (the second hero) or "INT/MAP2" (the first)
// holds the set's tables (`MapScreenInfo`: door entries, the plans of each level, the plan a
// camera opens on, the levels where the hero is not shown, the plans' titles) and its header
// bitmaps, which are packed with the in-game menu's font bitmap into the map's own 1024 x 1024
// atlas. A plan is a list of flat meshes (data/map_data.h) in plan coordinates; each mesh has a
// kind, which decides how it is drawn, and a value, its room (or, for a door, its two rooms).
//
// The picture is rebuilt every frame into two lists that the record keeps, so that their storage
// is reused: the 2D triangles and lines of the renderer's screen primitives (background, panel,
// hero symbol, overview, the plan's meshes, frame and grid) and the overlay quads of the header
// bitmaps and texts. Plan coordinates reach the 640 x 480 picture through P:
//   px = ((zoom x (x + centre x) x 2) >> 8) + 320,  py = 240 - ((zoom x (y + centre y) x 2) >> 8),
// in 64-bit integers with arithmetic shifts (the zoom reaches 81920 for a tiny plan, and 81920 x
// 65000 x 2 does not fit 32 bits), then taken as floats. Most colours follow the fade level a
// (0-255); every colour goes to the renderer with each channel doubled, so (128, 128, 128) is
// white. A room r (0-151) is visited when bit 6 of byte r of the progress's level bytes is set; a
// mesh's room is its value, or 0 when the value is above 151.
//
// The record's life: not loaded -> loaded for a set (kept while the hero stays the same) -> open
// (fading in) -> closing (fading out, about 8 frames from full) -> closed. Every opening chooses
// the plan list, the plan, the scroll position and the zoom anew; the set is read again only when
// the hero's set changes. screens/map_screen.cpp loads a set, chooses and reads plans and runs
// the input; the `Viewer` opens the map, plays its sounds and hands the lists over each frame
// (world/map_screen.cpp).
#include "data/map_data.h"
#include "data/screen_file.h"
#include "render/renderer.h"
#include "screens/menu_state.h"
#include "screens/screen_atlas.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kMapAtlasSize = 1024;
// The sets of plans: the second hero's ("INT/MAP1", plans in "MAPA") and the first's ("INT/MAP2",
// plans in "MAPC").
inline constexpr std::int32_t kSecondHeroMapSet = 1;
inline constexpr std::int32_t kFirstHeroMapSet = 0;
// The in-game menu's font, whose bitmap the map's atlas packs and whose glyphs write its texts.
inline constexpr const char* kMapFontName = "BMP_C7_ING";

// The map's input of one frame: the first six held, the last four newly pressed.
struct MapInput {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;
    bool zoomIn = false;
    bool zoomOut = false;
    bool nextPlan = false;
    bool previousPlan = false;
    bool centre = false;
    bool close = false;
};

// What one frame of the map's input asks of the `Viewer`.
struct MapFrameResult {
    std::vector<std::int32_t> sounds; // indices in the map set's sound bank
    bool moving = false;
    bool closed = false;
};

// A colour of the map's drawing: channels 0-255 before the renderer's doubling.
struct MapColour {
    std::int32_t r = 0;
    std::int32_t g = 0;
    std::int32_t b = 0;

    bool operator==(const MapColour&) const = default;
};

// A point of the picture.
struct MapScreenPoint {
    float x = 0;
    float y = 0;

    bool operator==(const MapScreenPoint&) const = default;
};

// Each channel min(255, channel x k >> 8), a negative factor or channel counting as 0.
MapColour scaleColour(MapColour colour, std::int64_t k);
// Each channel min(255, (77 R + 150 G + 29 B) >> 8).
MapColour greyColour(MapColour colour);
// The word handed to the renderer: each channel doubled (at most 255), alpha 255.
std::uint32_t mapColourWord(MapColour colour);

// Appends a triangle or a line of the given mode (1 opaque, 2 half blend, 3 additive), each
// corner's colour doubled.
void addScreenTriangle(std::vector<ScreenPrimitive>& list, MapScreenPoint p0, MapScreenPoint p1, MapScreenPoint p2,
                       MapColour c0, MapColour c1, MapColour c2, std::int32_t mode);
void addScreenLine(std::vector<ScreenPrimitive>& list, MapScreenPoint p0, MapScreenPoint p1, MapColour c0,
                   MapColour c1, std::int32_t mode);

struct MapScreen {
    bool loaded = false;
    std::int32_t mapSet = -1; // 1 the second hero's plans, 0 the first's
    ScreenFile screenFile;
    MapScreenInfo info;
    // The in-game menu's font "BMP_C7_ING": its name, 256 glyphs and height.
    ScreenFont font;
    ScreenAtlas atlas = makeScreenAtlas(kMapAtlasSize, kMapAtlasSize);
    bool open = false;
    std::int32_t level = 0;          // the level the map was opened in
    std::vector<std::int32_t> plans; // the plan numbers of that level
    std::int32_t planIndex = 0;      // the shown plan's place in `plans`
    std::int32_t homeIndex = 0;      // the place of the plan chosen at opening
    std::int32_t plan = 0;
    bool heroShown = false;
    bool lit = false; // the plan's rooms are outlined darker
    std::vector<MapMesh> meshes;
    std::string title;
    float titleX = 640;
    // The negated plan coordinates shown at the picture's centre.
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t zoom = 16;
    std::int32_t zoomLimit = 60;
    std::int32_t fitZoom = 16;
    // Scroll limits.
    std::int32_t minX = 0;
    std::int32_t maxX = 0;
    std::int32_t minY = 0;
    std::int32_t maxY = 0;
    // The box of the rooms of the map's level.
    std::int32_t roomMinX = 0;
    std::int32_t roomMinY = 0;
    std::int32_t roomMaxX = 0;
    std::int32_t roomMaxY = 0;
    std::int32_t heroX = 0;
    std::int32_t heroY = 0;
    std::int32_t headingX = 0; // a unit vector times 128
    std::int32_t headingY = 0;
    std::int32_t highlightCountdown = 0;
    float blink = 64;
    float phase = 0;
    float pulse = 200;
    float pulseRate = 16;
    float fade = 0;
    bool closing = false;
    float lastElapsed = 0;

    // The frame's two lists, cleared and refilled each frame.
    std::vector<ScreenPrimitive> primitives;
    std::vector<OverlayQuad> quads;

    // Becomes a fresh record and loads the set: its screen file from the game folder, its tables,
    // the atlas packed with every bitmap of the file and then the bitmap "BMP_C7_ING" of the
    // in-game menu's screen file, and that file's last font of exactly that name as the map's
    // font. False, the record left fresh (not loaded), when the set's screen file cannot be read.
    bool load(const std::string& gameFolder, std::int32_t set, const ScreenFile& inGameScreen);
    // Opens the map on the plan of a level and camera: the level's plans in the order of the
    // pairs, the plan of the last triple of that level and camera (else the first of the level's
    // plans, or the level's number when it has none), read with `loadPlan`; the hero's place and
    // heading (radians; a value that is not finite or beyond the int range counts as 0), the
    // centre on the level's rooms, the zoom at the fit, the fade from 0. True when the plan has
    // meshes.
    bool selectPlan(const std::string& gameFolder, std::int32_t levelNumber, std::int32_t camera, float x, float y,
                    float heading, std::span<const std::uint8_t> variables);
    // Reads the plan's meshes (none when its file is missing or damaged) and its title, then the
    // bounds; the zoom becomes the fit, the title starts off the right edge. The plan's file is
    // its number, with a "b" appended for a plan whose other state the level scripts' shared
    // memory (`variables`) has not reached yet.
    void loadPlan(const std::string& gameFolder, std::span<const std::uint8_t> variables);
    // The plan file's name for the current plan and set.
    std::string planFileName(std::span<const std::uint8_t> variables) const;
    // Zoom limits, scroll limits and room box from the meshes of kinds 50, 51 and 8.
    void computeBounds();
    // The centre on the hero on his own plan when he is shown, else on the level's rooms.
    void recentre();
    // Shows the next (+1) or the previous (-1) plan, wrapping; asks for sound 0.
    void changePlan(const std::string& gameFolder, std::int32_t direction, std::span<const std::uint8_t> variables,
                    MapFrameResult& result);
    // One frame of input and animation, `elapsed` milliseconds after the previous one.
    MapFrameResult handleInput(const std::string& gameFolder, const MapInput& input, float elapsed,
                               std::span<const std::uint8_t> variables);

    // Packs one bitmap into the atlas (its pixel size packed, its display size as the entry's);
    // false when it does not fit or is damaged.
    bool addToAtlas(const ScreenBitmap& bitmap);
    // The atlas entry of exactly that name; null when none.
    const AtlasEntry* findAtlasEntry(std::string_view name) const;

    // The frame's screen primitives, from the progress's level bytes and the level scripts'
    // shared memory (the doors' bits). Valid until the next call.
    std::span<const ScreenPrimitive> buildDrawList(std::span<const std::uint8_t> levelBytes,
                                                   std::span<const std::uint8_t> variables);
    // The frame's overlay quads: the header bitmaps, the title and the page counter. Valid until
    // the next call.
    std::span<const OverlayQuad> drawTexts();

    // P: plan coordinates to the picture.
    MapScreenPoint project(std::int64_t x, std::int64_t y) const;
    // The brightness of vertex `index` of a mesh of `kind` projected at `point`: 255 for kind 19,
    // a ripple of 112-176 over time for kind 9, 256 (colours unscaled) for kind 7, 0 for kind 11
    // but its vertex 6 (255, with at least `vertexCount` 7), else a vignette of 128 at the centre
    // that reaches 0 at 448 pixels.
    std::int32_t vertexBrightness(std::int32_t kind, std::size_t index, std::size_t vertexCount,
                                  MapScreenPoint point) const;

    // Appends one mesh to `primitives`: each face not wholly beyond the plan area of the picture,
    // its flagged edges as opaque lines in `edge` (never for kinds 7 to 10, 19 and 20, nor for a
    // filled mesh of one colour, nor for a lit plan's filled meshes) and, when `filled`, the face
    // in `fill` with `mode`; each corner's colours scaled by its brightness.
    void drawMesh(const MapMesh& mesh, MapColour fill, MapColour edge, bool filled, std::int32_t mode);
    // Appends an additive disc of 16-20 segments, `colour` at its centre and black at its rim.
    void drawGlowDisc(std::int64_t x, std::int64_t y, std::int64_t radius, MapColour colour);
    // Appends the black frame around the plan.
    void drawFrame();
    // Appends a text's glyph quads in the map font; nothing without the font's atlas entry.
    void addGlyphQuads(std::string_view text, float x, float y, std::uint32_t colour);

private:
    struct ProjectedVertex {
        MapScreenPoint point;
        bool shaded = false;    // the two words below are worked out, once a face shows the vertex
        std::uint32_t fill = 0; // the mesh's colours at the vertex's brightness, as handed over
        std::uint32_t edge = 0;
    };
    std::vector<ProjectedVertex> projected_; // the mesh being drawn, kept for its storage
};

} // namespace duskward
