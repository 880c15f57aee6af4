#pragma once
// The fixed cameras of a level's views.
//
// Every view of a level is seen from one fixed camera whose pictures were rendered in advance
// (view_image.h). Its camera file "view_vv" in the level folder is one bare G3DB chunk (exactly
// 16 + body size + 4 x trailing count bytes). Body word 16 is the offset R of a 164-byte camera
// record (body offsets throughout):
//
//     R + 4    3 x f32 position (world)
//     R + 16   f32 angles a1 (about x), a2 (about y), a3 (about z), radians
//     R + 28   f32 field of view, radians
//     R + 32   10 x f32: two shadow lights of five values (x, y, z, unused, floor offset),
//              the first for the level with its lights off, the second with them on
//     R + 72   u32 polygon count, index count, vertex count
//     R + 148  u32 offsets of the polygon, index and vertex tables, and of the glass block (0: none)
//
// The tables hold the view's depth mesh: polygons of 12 bytes {kind, first index, index count},
// each a triangle strip over the index table; indices of 4 bytes naming vertices; vertices of 36
// bytes (camera-space x, y, z at 0; the texture u, v on the picture at 24). The triangles of the
// kind 0 polygons make the first index group of the renderer's depth mesh. The optional 116-byte
// glass block holds, at 12, ten f32 of which the last four are the glass rectangle on the picture
// (left, top, width, height), and at 52 the glass matrix (16 f32, row-major, for row vectors:
// p' = (x, y, z, 1) M).
//
// Spaces: world space is the game's (z up). Camera space has x to the right, y forward (the
// depth) and z up. The picture is 640 x 480 with (0, 0) at the top left; the camera's axis meets
// it at (320, 240): a camera point (x, y, z) lands at (320 + f x / y, 240 - f z / y), f being the
// focal length. `rotation` turns camera space into world space: it is Rx(a1) Rz(a3) Ry(a2).
//
// From the mesh the reader estimates the floor plane of the view, and `buildViewMask` finds the
// part of the glass rectangle that the mesh leaves uncovered.
#include "data/background_vertex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace duskward {

// A polygon of the depth mesh: a triangle strip over maskIndices[first .. first + count - 1].
struct MaskPolygon {
    std::uint32_t kind = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    bool operator==(const MaskPolygon&) const = default;
};

// A light that the view's shadows are cast from (world space).
struct CameraShadowLight {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float unused = 0.0f;
    float floorOffset = 0.0f; // added to the floor height for the length of shadow volumes

    bool operator==(const CameraShadowLight&) const = default;
};

// The most triangles that the strips of one camera file may make. A picture of 640 x 480 pixels
// comes nowhere near; the limit keeps overlapping strips of a damaged file from making a list
// that grows with the square of the file.
inline constexpr std::uint64_t kMaxCameraTriangles = 65536;

struct CameraView {
    std::array<float, 3> position{};
    std::array<float, 3> angles{}; // a1, a2, a3
    float fieldOfView = 0.0f;
    float focalLength = 0.0f;         // 320 / tan(fieldOfView / 2): picture pixels per unit of x / y
    std::array<float, 3> floorNormal{}; // the world's up axis in camera space: rotation's third row
    std::array<float, 9> rotation{};    // row-major, camera space to world space
    // The floor plane in camera space: the points p with floorNormal . p = floorDistance.
    float floorDistance = 0.0f;
    bool hasGlass = false;
    std::array<float, 16> glassMatrix{};
    std::array<float, 4> glassRect{}; // left, top, width, height in picture pixels
    std::array<CameraShadowLight, 2> shadowLights{}; // lights off, lights on
    std::vector<MaskPolygon> maskPolygons;
    std::vector<std::uint32_t> maskIndices;
    std::vector<BackgroundVertex> maskVertices;

    // rotation p + position.
    void cameraToWorld(const std::array<float, 3>& point, std::array<float, 3>& out) const;
    // rotation transposed (p - position).
    void worldToCamera(const std::array<float, 3>& point, std::array<float, 3>& out) const;
    // rotation transposed v.
    void worldDirectionToCamera(const std::array<float, 3>& direction, std::array<float, 3>& out) const;
    // The picture point of a camera point. Nothing is tested: for a depth at or below 0 the
    // result means nothing.
    void project(const std::array<float, 3>& point, float& x, float& y) const;
    // The point of the floor plane seen at a picture point, in camera space; false when the ray
    // through the pixel does not go down towards the floor.
    bool screenToFloor(float x, float y, std::array<float, 3>& out) const;
    // (x, y, z, 1) glassMatrix.
    void applyViewMatrix(const std::array<float, 3>& point, std::array<float, 3>& out) const;
    // (x, y, z) times the upper 3 x 3 of glassMatrix.
    void rotateByViewMatrix(const std::array<float, 3>& direction, std::array<float, 3>& out) const;

    // The strips as triangles, three vertex numbers each: first those of the kind 0 polygons,
    // then those of the others, each group in polygon order. Strip j (from 2) gives
    // (i[j-2], i[j-1], i[j]) when j is even and (i[j-2], i[j], i[j-1]) when odd. A polygon whose
    // indices do not all lie in maskIndices gives nothing. `firstGroupCount`, when given,
    // receives the number of vertex numbers of the first group.
    std::vector<std::uint32_t> maskTriangles(std::size_t* firstGroupCount = nullptr) const;

    // The estimated distance of the floor plane along floorNormal: the mean height of the mesh's
    // floor-facing triangles (within about 37 degrees of floorNormal), weighted by area, in the
    // 10-unit band that holds the most area (the lower band on a tie); 0 without any.
    float estimateFloorDistance() const;

    bool operator==(const CameraView&) const = default;
};

// Reads a camera file's bytes (see the top of this file) into `out`. False for a wrong tag or
// length, a record or table outside the body, an index naming a missing vertex, a polygon running
// past the index table, or strips making more than kMaxCameraTriangles triangles; `out` is then
// partly filled and the caller treats the view as not ready.
bool readCameraViewBytes(std::span<const std::uint8_t> file, CameraView& out);

// Reads the camera file of a level's view through `readDataFile`; false also for a missing file.
bool readCameraView(const std::string& dataFolder, std::int32_t level, std::int32_t view, CameraView& out);

// The part of the glass rectangle that the depth mesh leaves uncovered, at four times the
// picture's resolution: 255 inside, 0 outside, row by row; width 0 for no mask.
struct ViewMask {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> bytes;

    bool operator==(const ViewMask&) const = default;
};

// The view mask of a camera view of a level (a few views of level 3 have rows cut off its top).
// No mask without glass, without a positive focal length, for a rectangle that is not finite, is
// narrower or lower than 1 pixel or larger than the picture, and when the largest uncovered
// region is smaller than a fifth of the rectangle.
ViewMask buildViewMask(const CameraView& view, std::int32_t level, std::int32_t viewNumber);

} // namespace duskward
