#pragma once
// Plans built by hand for the tests and the benchmark of the map screen's drawing: meshes from
// points and faces, the progress's level bytes with chosen rooms visited, and a map record ready
// to draw at zoom 16 (8 plan units to a picture pixel) centred on the plan's origin.
#include "screens/map_screen.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace maptest {

using duskward::MapMesh;
using duskward::MapScreen;
using duskward::MapTriangle;
using duskward::MapVertex;

inline MapMesh mesh(std::int32_t kind, std::int32_t value, std::vector<MapVertex> vertices,
                    std::vector<MapTriangle> faces)
{
    MapMesh m;
    m.kind = kind;
    m.rooms = value;
    m.vertices = std::move(vertices);
    m.triangles = std::move(faces);
    return m;
}

// A square of side 2 x `half` plan units centred on (x, y): corners (x - h, y - h), (x + h, y - h),
// (x + h, y + h), (x - h, y + h), faces (0, 1, 2) and (0, 2, 3) with the edge flags given.
inline MapMesh square(std::int32_t kind, std::int32_t value, std::int16_t x, std::int16_t y, std::int16_t half,
                      std::uint16_t edgeFlags = 0)
{
    const auto at = [](int v) { return static_cast<std::int16_t>(v); };
    return mesh(kind, value,
                {{at(x - half), at(y - half)}, {at(x + half), at(y - half)}, {at(x + half), at(y + half)},
                 {at(x - half), at(y + half)}},
                {{0, 1, 2, edgeFlags}, {0, 2, 3, edgeFlags}});
}

// The progress's level bytes with these rooms visited (bit 6 set), and the lights bit of a fresh
// progress on every level.
inline std::array<std::uint8_t, 256> visitedRooms(std::initializer_list<int> rooms)
{
    std::array<std::uint8_t, 256> levels{};
    levels.fill(0x20);
    for (const int room : rooms)
        levels[static_cast<std::size_t>(room)] |= 0x40;
    return levels;
}

// An open map of `level` at full fade, the blink in its second half (no flash), zoom 16, the
// plan's origin at the picture's centre, the hero not shown.
inline MapScreen openMap(std::int32_t level)
{
    MapScreen map;
    map.open = true;
    map.level = level;
    map.fade = 255;
    map.blink = 64;
    map.zoom = 16;
    map.heroShown = false;
    return map;
}

// The panel's gradient at the centre of picture pixel (x, y), as the renderer blends it: black at
// (60, 70), (80, 40, 20) (doubled from (40, 20, 10)) at its other corners, over the triangles
// (60,70)(60,460)(640,460) and (60,70)(640,460)(640,70).
inline std::array<double, 3> panelColour(double x, double y)
{
    const double px = x + 0.5;
    const double py = y + 0.5;
    const bool lower = py - 70 > (px - 60) * 390.0 / 580.0;
    const double weight = lower ? (460 - py) / 390.0 : (640 - px) / 580.0;
    return {80 * (1 - weight), 40 * (1 - weight), 20 * (1 - weight)};
}

// Shows the hero at (x, y) heading along (headingX, headingY) (a unit vector times 128), on his
// own plan and at the picture's centre.
inline void showHero(MapScreen& map, std::int32_t x, std::int32_t y, std::int32_t headingX, std::int32_t headingY)
{
    map.heroShown = true;
    map.planIndex = map.homeIndex;
    map.heroX = x;
    map.heroY = y;
    map.headingX = headingX;
    map.headingY = headingY;
    map.centreX = -x;
    map.centreY = -y;
}

} // namespace maptest
