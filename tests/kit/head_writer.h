#pragma once
// Head models for lip sync: an object of two bones, a body and a head whose mesh holds a mouth
// template's lip points relative to the head bone's pivot, with a jaw below them and lips joined
// to it by triangles.
//
// Around each lip point L (relative to the pivot, y forward, z up) the head has, in this order of
// rows of one point per lip point:
//   lips   L
//   jaw    L + (0, -0.3, -1.2)   below the lips: the flood fill's seeds
//   chin   L + (0, -1.3, -2.7)   further below, joined to the jaw
//   inner  L + (0, -0.6, 0)      at the lips' height behind them: joined to the jaw and the
//                                chin, so only the flood fill reaches it
//   upper  L + (0, 0, 1.5)       above the lips
//   loose  L + (0, -0.6, 0.3)    where the jaw may reach, but joined to the upper row and the lips
//                                only: never flooded
// then the cheek point, then filler points far behind the face until the head has `headPoints`.
// Triangles, all in part 0 (texture 0): upper-lip strip (upper, lips), lower-lip strip (lips,
// jaw), jaw-chin strip, one triangle (jaw, inner, chin) and one (upper, lips, loose) per lip
// point. The lower-lip strip's lip edges are the lip row's n - 1 edges.
//
// The lip points of four templates are copied here from the game's mouth table, as the heads of
// the game hold them.
#include "kit/model_writer.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kit {

using LipPoint = std::array<float, 3>;

// Template 0 ('M', 170 Hz), 1 ('F', 290 Hz, side fall-off, upper lip, corners), 2 ('F', 245 Hz)
// and 5 ('M' without a pitch, two points).
extern const std::array<LipPoint, 11> kMouthTemplate0Lips;
extern const std::array<LipPoint, 4> kMouthTemplate1Lips;
extern const std::array<LipPoint, 5> kMouthTemplate2Lips;
extern const std::array<LipPoint, 2> kMouthTemplate5Lips;

struct HeadShape {
    std::vector<LipPoint> lips;
    std::array<float, 3> pivot{0.0f, 0.0f, 60.0f}; // the head bone's, also its rest translation
    // The head bone's point count; at least the face's (6 per lip point and the cheek).
    std::uint32_t headPoints = 67;
    // The cheek point, relative to the pivot.
    LipPoint cheek{5.0f, 3.3f, 2.9f};
    // The texture of part 0, RGB565 texels row by row (side a power of two); empty: 2 x 2 grey.
    std::vector<std::uint16_t> texels;
    std::uint32_t textureSide = 2;
    // A second head bone after the first, with the same lips at this pivot; none when empty.
    std::vector<LipPoint> secondHeadLips;
    std::array<float, 3> secondPivot{0.0f, 0.0f, 90.0f};
};

// Where the rows of the first head lie: point indices.
struct HeadLayout {
    std::uint32_t headBone = 1;
    std::uint32_t lipCount = 0;
    std::uint32_t first = 0; // the head bone's first point
    std::uint32_t end = 0;
    std::uint32_t lip(std::uint32_t i) const { return first + i; }
    std::uint32_t jaw(std::uint32_t i) const { return first + lipCount + i; }
    std::uint32_t chin(std::uint32_t i) const { return first + 2 * lipCount + i; }
    std::uint32_t inner(std::uint32_t i) const { return first + 3 * lipCount + i; }
    std::uint32_t upper(std::uint32_t i) const { return first + 4 * lipCount + i; }
    std::uint32_t loose(std::uint32_t i) const { return first + 5 * lipCount + i; }
    std::uint32_t cheek() const { return first + 6 * lipCount; }
    std::uint32_t pointCount = 0;   // of the whole model
    std::uint32_t triangleCount = 0; // the head's, in part 0 after the body's two
    std::uint32_t lowerLipFirst = 0; // the lower-lip strip's first triangle in part 0
};

// The body (bone 0: a square of 4 points at the feet, two triangles) and the head(s).
ModelObjectSpec headObject(const HeadShape& shape, HeadLayout* layout = nullptr);

} // namespace kit
