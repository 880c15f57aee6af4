#pragma once
// The puzzle screens' picture, drawn on the processor.
//
// Every frame of an open puzzle screen, the picture is built again from nothing in a 640 x 480
// array of RGBA words (red in the low byte, alpha in the high byte, rows of 640 pixels): opaque
// black first; then the host's sprites and Gouraud-shaded quads in the order of their signed
// layers, equal layers keeping the list order (every sprite before every quad, each kind in table
// order); then the visible texts in table order, in the screen file's bitmap fonts. The rules are
// the game's and the puzzles rely on them to the pixel: colours are modulated in integers
// (`modulateColour`), sprites blend in one of a few integer modes, the quads' weights are taken
// per pixel centre in single-precision floats divided by the triangle's area, and texts overwrite
// their pixels whatever the alpha of the font's pixel. Every pixel written has alpha 255.
//
// Puzzle data is untrusted: every loop is clipped to the picture (and a glyph's loop to its font
// bitmap) before it runs, a source pixel is never read outside its bitmap's array, positions are
// widened to 64 bits or clamped before they become integers, and a frame does at most
// kPuzzleFrameWorkLimit steps of work (a pixel visited by a drawing loop, or a character of a
// text, is one step). When that runs out, the rest of the frame is not drawn; real puzzles stay
// far below it. A text also stops once its pen is past the picture's right edge.
//
// `PuzzlePicture` is kept by the caller from frame to frame with its pixels and its draw list, so
// that a frame allocates nothing once they have held the largest one.
#include "data/screen_file.h"
#include "screens/puzzle_script.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace duskward {

inline constexpr std::int32_t kPuzzlePictureWidth = 640;
inline constexpr std::int32_t kPuzzlePictureHeight = 480;
inline constexpr std::size_t kPuzzlePixelCount = std::size_t{640} * 480;
inline constexpr std::uint32_t kPuzzleOpaqueBlack = 0xFF000000u;
// The work of one frame: 64 pictures' worth of pixel and character steps.
inline constexpr std::uint64_t kPuzzleFrameWorkLimit = std::uint64_t{64} * kPuzzlePixelCount;

// One entry of the frame's sort list: a sprite (sequence = its index) or a quad (sequence = the
// sprite count + its index).
struct PuzzleDrawItem {
    std::int32_t layer = 0;
    std::uint32_t sequence = 0;

    bool operator==(const PuzzleDrawItem&) const = default;
};

struct PuzzlePicture {
    // kPuzzlePixelCount RGBA words once a frame has been drawn. The drawing functions below draw
    // nothing into a picture of another size.
    std::vector<std::uint32_t> pixels;
    // The frame's items, sorted on (layer, sequence); rebuilt every frame, its room kept.
    std::vector<PuzzleDrawItem> drawList;
    // The steps of work done since the frame began; it never passes kPuzzleFrameWorkLimit, and
    // once it has reached it nothing more is drawn until the next frame begins.
    std::uint64_t work = 0;
};

// The frame: the picture's pixels become opaque black, then the sprites and quads are drawn in
// (layer, sequence) order (a sprite when visible with a bitmap index of the screen file, a quad
// when visible as the triangles of vertices 0, 3, 1 and then 3, 1, 2), then the visible texts in
// table order. Returns the work the frame took (also left in `picture.work`).
std::uint64_t renderPuzzleScreen(const PuzzleScript& host, const ScreenFile& screen, PuzzlePicture& picture);

// Each of red, green and blue becomes p x f / 255, f being 255 where the colour's channel c is at
// least 128 and 2 c below; alpha stays. 0x808080 leaves a pixel as it is.
std::uint32_t modulateColour(std::uint32_t pixel, std::uint32_t colour);

// Draws the bitmap's display size (its pixel size where the display size is not above 0) with its
// top left at (x, y): the source of row i, column j is element i x width + j of the pixel array
// (so a display width above the pixel width reads on into the next row; positions past the array
// draw nothing), modulated by `colour`. With h = a x k / 255 (a the source alpha, k 127 in mode 2
// and 255 otherwise), each channel becomes, from the source s and the target d: mode 3
// min(255, d + s h / 255); mode 4 (255 - s) d / 255; mode 0 draws nothing; any other mode
// (s h + (255 - h) d) / 255.
void blitPuzzleSprite(PuzzlePicture& picture, const ScreenBitmap& bitmap, std::int32_t x, std::int32_t y,
                      std::uint32_t colour, std::int32_t mode);

// One triangle of a quad, its vertices named by their indices 0-3 (any other index draws
// nothing). Every pixel of the triangle's bounding box whose centre has no negative weight is
// overwritten with the weighted colours of the vertices; centres on an edge count as inside, and
// a triangle of area 0 draws nothing.
void drawPuzzleTriangle(PuzzlePicture& picture, const PuzzleQuad& quad, int a, int b, int c);

// One text, in the font it names, whose glyphs lie in the bitmap of the font's name; nothing when
// the font, the text or that bitmap is missing. Characters are bytes 0-255; a glyph without width
// advances by 0.3 of the font's height. Bit 0 of the flags centres the text across the picture,
// bit 1 centres the font's height down it. Font pixels with alpha 0 are skipped; the others
// overwrite the target, modulated by the text's colour.
void drawPuzzleText(PuzzlePicture& picture, const ScreenFile& screen, const PuzzleText& text);

} // namespace duskward
