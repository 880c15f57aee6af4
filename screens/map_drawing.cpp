// The map screen's picture: its atlas, and the two lists rebuilt every frame.
//
// The screen primitives are a fixed sequence of passes over the plan's meshes, each kind with its
// own rule for when it shows, its colours, blend and fill or outline:
//   1 background, 2 panel, 3 hero symbol (dart, glow ring, the centre key's brackets),
//   4 the visited test (a plan none of whose rooms was visited ends here, with the frame),
//   5 overview, 6 doors, 7 kinds 11, 17 and 21, 8 kind 20, 9 the plain kinds, 10 rooms,
//   11 kinds 7, 9 and 19, 12 kinds 13 and 15, 13 frame, 14 grid.
// While the blink is in its first half and more than one visited room mesh lies outside the
// map's level, the level's own meshes are drawn grey: the hero's room blinks ("flash").
//
// Every mesh is projected vertex by vertex into storage the record keeps, and every colour is
// worked out in integers as the game does, so a frame allocates nothing once the lists have
// held the largest plan.
#include "screens/map_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace duskward {
namespace {

constexpr std::int32_t kOpaque = 1;
constexpr std::int32_t kHalfBlend = 2;
constexpr std::int32_t kAdditive = 3;

constexpr std::int32_t kLastRoom = 151;
constexpr std::uint8_t kVisited = 0x40;

constexpr MapColour kBlack{};
constexpr MapColour kPanelCorner{40, 20, 10};
constexpr MapColour kBrownBase{109, 62, 20};
constexpr MapColour kRoomOutline{193, 201, 168};
constexpr MapColour kLitRoomOutline{61, 61, 62};
constexpr MapColour kPlainOutline{84, 87, 75};
constexpr MapColour kDoorOpen{20, 255, 20};
constexpr MapColour kDoorLocked{255, 69, 28};
constexpr MapColour kDoorUnknown{185, 209, 201};
constexpr MapColour kDoorSide{255, 148, 20}; // kind 222, open or locked

// The overview's colours by value mod 7; 20 is added to each channel.
constexpr std::array<MapColour, 7> kOverviewPalette{{
    {0, 0, 0},
    {31, 5, 0},
    {60, 4, 0},
    {63, 46, 21},
    {128, 10, 0},
    {83, 76, 59},
    {128, 128, 128},
}};

// The picture's plan area: a face all of whose corners lie beyond one of these is not drawn.
constexpr float kCullLeft = 10;
constexpr float kCullTop = 10;
constexpr float kCullRight = 630;
constexpr float kCullBottom = 470;

// Plan coordinates are 16-bit, so the scroll limits lie within these and the grid draws at most
// about a hundred lines; a damaged record cannot make it run on.
constexpr std::int64_t kGridLow = -32768 - 80 - 5000;
constexpr std::int64_t kGridHigh = 32767 + 80 + 5000;
constexpr std::int64_t kGridStep = 800;

// A value truncated toward zero without the undefined conversion of one out of range; NaN is 0.
std::int64_t truncated(double v)
{
    constexpr double kLimit = 4611686018427387904.0; // 2^62
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

std::int32_t byteChannel(std::int64_t v)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, 255));
}

// The fade level as an integer 0-255.
std::int32_t fadeLevel(float fade)
{
    return byteChannel(truncated(fade));
}

// (v x factor) >> 8 for each of three factors: most of the screen's colours are written so.
MapColour shares(std::int64_t v, std::int32_t r, std::int32_t g, std::int32_t b)
{
    return {byteChannel(v * r >> 8), byteChannel(v * g >> 8), byteChannel(v * b >> 8)};
}

// A mesh's room: its value, or 0 when the value is above 151 (read as unsigned).
std::int32_t roomOf(std::uint32_t value)
{
    return value > kLastRoom ? 0 : static_cast<std::int32_t>(value);
}

std::int32_t meshRoom(const MapMesh& mesh)
{
    return roomOf(static_cast<std::uint32_t>(mesh.rooms));
}

bool visited(std::span<const std::uint8_t> levelBytes, std::int32_t room)
{
    return room >= 0 && room <= kLastRoom && static_cast<std::size_t>(room) < levelBytes.size() &&
           (levelBytes[static_cast<std::size_t>(room)] & kVisited) != 0;
}

// A door entry's bit address: byte (address AND 0xFFF) of the shared memory, bit (address >> 12)
// AND 7 of it; a byte past the memory reads clear.
bool addressBitSet(std::span<const std::uint8_t> variables, std::uint16_t address)
{
    const std::size_t byte = address & 0xFFFu;
    const unsigned bit = (address >> 12) & 7u;
    return byte < variables.size() && ((variables[byte] >> bit) & 1u) != 0;
}

// Picture x and y of plan coordinates: the game's (zoom x (v + centre) x 2) >> 8, written as one
// shift by 7. The sum is held within 2^32 so that the product fits 64 bits whatever the record
// holds; plan coordinates are 16-bit and never come near it.
std::int64_t pictureOffset(std::int32_t zoom, std::int64_t v, std::int32_t centre)
{
    constexpr std::int64_t kSumLimit = (std::int64_t{1} << 32) - 1;
    const std::int64_t sum = std::clamp<std::int64_t>(v + centre, -kSumLimit, kSumLimit);
    return std::int64_t{zoom} * sum >> 7;
}

std::int64_t pictureX(const MapScreen& map, std::int64_t x)
{
    return pictureOffset(map.zoom, x, map.centreX) + 320;
}

std::int64_t pictureY(const MapScreen& map, std::int64_t y)
{
    return 240 - pictureOffset(map.zoom, y, map.centreY);
}

MapScreenPoint point(std::int64_t x, std::int64_t y)
{
    return {static_cast<float>(x), static_cast<float>(y)};
}

// A triangle or line of colours already doubled for the renderer.
void appendTriangle(std::vector<ScreenPrimitive>& list, const std::array<MapScreenPoint, 3>& points,
                    const std::array<std::uint32_t, 3>& colours, std::int32_t mode)
{
    ScreenPrimitive primitive;
    for (std::size_t i = 0; i < 3; ++i)
        primitive.points[i] = {points[i].x, points[i].y, colours[i]};
    primitive.mode = mode;
    list.push_back(primitive);
}

void appendLine(std::vector<ScreenPrimitive>& list, MapScreenPoint p0, MapScreenPoint p1, std::uint32_t c0,
                std::uint32_t c1, std::int32_t mode)
{
    ScreenPrimitive primitive;
    primitive.points[0] = {p0.x, p0.y, c0};
    primitive.points[1] = {p1.x, p1.y, c1};
    primitive.isLine = 1;
    primitive.mode = mode;
    list.push_back(primitive);
}

bool isByteColour(MapColour c)
{
    return c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255;
}

// mapColourWord(scaleColour(c; k)) for channels of 0-255 and a brightness of 0-256, which need
// none of the general form's clamps: what every pass hands a mesh.
std::uint32_t shadedWord(MapColour c, std::int32_t k)
{
    const auto channel = [k](std::int32_t v) { return static_cast<std::uint32_t>(std::min(255, (v * k >> 8) * 2)); };
    return 0xFF000000u | channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16;
}

// Two triangles over a rectangle: (x0, y0)(x0, y1)(x1, y1) and (x0, y0)(x1, y1)(x1, y0).
void addRectangle(std::vector<ScreenPrimitive>& list, float x0, float y0, float x1, float y1, MapColour colour)
{
    addScreenTriangle(list, {x0, y0}, {x0, y1}, {x1, y1}, colour, colour, colour, kOpaque);
    addScreenTriangle(list, {x0, y0}, {x1, y1}, {x1, y0}, colour, colour, colour, kOpaque);
}

bool isDoor(std::int32_t kind)
{
    return kind == 2 || kind == 22 || kind == 222;
}

// The meshes that pass 9 draws: kinds 0 to 3 without a value, kinds 4, 5, 6, 10, 12, 14, 16,
// 18 and 23 to 49.
bool isPlainKind(const MapMesh& mesh)
{
    switch (mesh.kind) {
    case 0:
    case 1:
    case 2:
    case 3:
        return mesh.rooms == 0;
    case 4:
    case 5:
    case 6:
    case 10:
    case 12:
    case 14:
    case 16:
    case 18:
        return true;
    default:
        return mesh.kind >= 23 && mesh.kind <= 49;
    }
}

// The room meshes: kinds 0, 1 and 8 with a value; kind 1 belongs to room 0.
bool isRoomMesh(const MapMesh& mesh)
{
    return (mesh.kind == 0 || mesh.kind == 1 || mesh.kind == 8) && mesh.rooms != 0;
}

std::int32_t roomMeshRoom(const MapMesh& mesh)
{
    return mesh.kind == 1 ? 0 : meshRoom(mesh);
}

// What one frame's passes share.
struct Pass {
    MapScreen& map;
    std::span<const std::uint8_t> levelBytes;
    std::span<const std::uint8_t> variables;
    std::int32_t a = 0;  // the fade level
    std::int32_t a2 = 0; // half of it
    MapColour brown;
    MapColour deepBrown;
    bool flash = false;

    bool seen(std::int32_t room) const { return visited(levelBytes, room); }
    // The colour, grey while the map's level blinks and the room is that level.
    MapColour shade(MapColour colour, std::int32_t room) const
    {
        return flash && room == map.level ? greyColour(colour) : colour;
    }
};

// A corner bracket or tick of the centre key's highlight: from one of the three x and three y
// places, along x or y by m in the given direction.
struct HighlightLine {
    std::uint8_t x; // 0 t, 1 o, 2 their middle
    std::uint8_t y; // 0 l, 1 h, 2 their middle
    std::int8_t dx;
    std::int8_t dy;
};
constexpr std::array<HighlightLine, 12> kHighlightLines{{
    {0, 0, 1, 0},
    {0, 0, 0, -1},
    {0, 1, 1, 0},
    {0, 1, 0, 1},
    {1, 0, -1, 0},
    {1, 0, 0, -1},
    {1, 1, -1, 0},
    {1, 1, 0, 1},
    {2, 0, 0, 1},
    {2, 1, 0, -1},
    {0, 2, -1, 0},
    {1, 2, 1, 0},
}};

void drawHighlight(MapScreen& map, std::int32_t a)
{
    const std::int64_t f = map.highlightCountdown;
    if (f <= 0)
        return;
    const std::int64_t z = 256 - (f - (f >> 1));
    if (z <= 0)
        return;
    const std::int64_t g = std::min<std::int64_t>(z, 255) / 2;
    const MapColour colour = scaleColour({byteChannel(g), byteChannel(g), byteChannel(g)}, a);
    const std::int64_t e = (f >> 1) * 4;
    const std::int64_t t = pictureX(map, std::int64_t{map.heroX} - e);
    const std::int64_t o = pictureX(map, std::int64_t{map.heroX} + e);
    const std::int64_t l = pictureY(map, std::int64_t{map.heroY} - e);
    const std::int64_t h = pictureY(map, std::int64_t{map.heroY} + e);
    const std::int64_t m = (f >> 1) * map.zoom * 2 >> 8;
    const std::array<std::int64_t, 3> xs{t, o, (t + o) / 2};
    const std::array<std::int64_t, 3> ys{l, h, (h + l) / 2};
    for (const HighlightLine& line : kHighlightLines) {
        const std::int64_t x = xs[line.x];
        const std::int64_t y = ys[line.y];
        addScreenLine(map.primitives, point(x, y), point(x + line.dx * m, y + line.dy * m), colour, colour, kAdditive);
    }
}

// The hero's dart, pointing along the heading, a ring growing out of the hero once per blink,
// and the highlight after the centre key.
void drawHeroSymbol(MapScreen& map, std::int32_t a)
{
    const std::int64_t w = std::max<std::int64_t>(0, truncated(static_cast<double>(map.blink) * 255) >> 6);
    const MapColour c = scaleColour({byteChannel(std::min<std::int64_t>(255, (w * 255 >> 8) + 20)), 20, 20}, a);
    const std::int64_t hx = map.heroX;
    const std::int64_t hy = map.heroY;
    const std::int64_t ux = map.headingX;
    const std::int64_t uy = map.headingY;
    // Each term divided on its own, truncating toward zero, as the game does: the tip 80 units
    // ahead less a third, the base a third behind and a third to either side.
    const std::int64_t backX = hx - ux * 80 / 384;
    const std::int64_t backY = hy - uy * 80 / 384;
    const std::int64_t sideX = -uy * 80 / 384;
    const std::int64_t sideY = ux * 80 / 384;
    const MapScreenPoint tip = map.project(hx + ux * 80 / 128 - ux * 80 / 384, hy + uy * 80 / 128 - uy * 80 / 384);
    const MapScreenPoint hero = map.project(hx, hy);
    const MapScreenPoint left = map.project(backX + sideX, backY + sideY);
    const MapScreenPoint right = map.project(backX - sideX, backY - sideY);
    addScreenTriangle(map.primitives, tip, hero, left, c, c, c, kHalfBlend);
    addScreenTriangle(map.primitives, tip, hero, right, c, c, c, kHalfBlend);
    map.drawGlowDisc(hx, hy, truncated((64.0 - static_cast<double>(map.blink)) * 128) >> 6, c);
    drawHighlight(map, a);
}

// Pass 5: the small overview of the whole set at a fixed place and scale, whatever the zoom.
void drawOverview(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (mesh.kind != 200)
            continue;
        const MapColour base = kOverviewPalette[static_cast<std::uint16_t>(mesh.rooms) % kOverviewPalette.size()];
        const MapColour colour =
            scaleColour({std::min(255, base.r + 20), std::min(255, base.g + 20), std::min(255, base.b + 20)}, pass.a2);
        const auto at = [&mesh](std::uint16_t index) {
            const MapVertex& v = mesh.vertices[index];
            return point(560 + (v.x * 24 >> 8), 100 - (v.y * 24 >> 8));
        };
        for (const MapTriangle& face : mesh.triangles) {
            const std::size_t n = mesh.vertices.size();
            if (face.a >= n || face.b >= n || face.c >= n)
                continue;
            addScreenTriangle(pass.map.primitives, at(face.a), at(face.b), at(face.c), colour, colour, colour,
                              kOpaque);
        }
    }
}

// The door entry of two rooms (either order) that has a second bit; null when none.
const MapDoorEntry* findDoorEntry(const MapScreenInfo& info, std::int32_t roomA, std::int32_t roomB)
{
    for (const MapDoorEntry& entry : info.doorFlags) {
        const std::int32_t first = roomOf(entry.rooms & 0xFFu);
        const std::int32_t second = roomOf(entry.rooms >> 8);
        if (entry.secondFlag != 0 && ((first == roomA && second == roomB) || (first == roomB && second == roomA)))
            return &entry;
    }
    return nullptr;
}

// Pass 6: a door shows once both its rooms were visited, or one of them is visited and is the
// level the map was opened in. Its colour tells its state from the door entries' bits in the
// scripts' memory; a door whose entry's second bit is clear is locked, and a kind-22 door in
// that state is not drawn at all.
void drawDoors(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (!isDoor(mesh.kind))
            continue;
        const auto value = static_cast<std::uint32_t>(mesh.rooms);
        const std::int32_t roomA = roomOf(value & 0xFFu);
        const std::int32_t roomB = roomOf((value >> 8) & 0xFFu);
        const bool seenA = pass.seen(roomA);
        const bool seenB = pass.seen(roomB);
        const std::int32_t level = pass.map.level;
        if (!((seenA && seenB) || (seenA && roomA == level) || (seenB && roomB == level)))
            continue;
        // Without an entry a door is open once both rooms were seen, else of unknown state.
        MapColour colour = seenA && seenB ? kDoorOpen : kDoorUnknown;
        if (const MapDoorEntry* entry = findDoorEntry(pass.map.info, roomA, roomB)) {
            const bool secondSet = addressBitSet(pass.variables, entry->secondFlag);
            if (!secondSet && mesh.kind == 22)
                continue;
            const bool open = secondSet && (entry->firstFlag == 0 || addressBitSet(pass.variables, entry->firstFlag));
            colour = mesh.kind == 222 ? kDoorSide : open ? kDoorOpen : kDoorLocked;
        } else if (mesh.kind == 222 && colour == kDoorOpen) {
            colour = kDoorSide;
        }
        if (pass.flash)
            colour = greyColour(colour);
        const MapColour scaled = scaleColour(colour, pass.a);
        pass.map.drawMesh(mesh, scaled, scaled, true, kOpaque);
    }
}

// Pass 7: kind 11 (a lit spot with a pulsing glow at its vertex 6) and the brown kinds 17 and 21.
void drawSpotsAndBrowns(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (mesh.kind == 11) {
            const std::int32_t room = meshRoom(mesh);
            if (!pass.seen(room))
                continue;
            const MapColour y = pass.shade(shares(pass.a2, 255, 255, 80), room);
            pass.map.drawMesh(mesh, y, y, true, kAdditive);
            if (mesh.vertices.size() >= 7) {
                const std::int64_t q =
                    std::max<std::int64_t>(0, truncated(static_cast<double>(pass.a) * pass.map.pulse) >> 10);
                const MapVertex& centre = mesh.vertices[6];
                pass.map.drawGlowDisc(centre.x, centre.y, 256, shares(q, 255, 255, 80));
            }
        } else if (mesh.kind == 17) {
            pass.map.drawMesh(mesh, pass.brown, pass.deepBrown, true, kOpaque);
        } else if (mesh.kind == 21) {
            pass.map.drawMesh(mesh, pass.deepBrown, pass.brown, true, kOpaque);
        }
    }
}

// Pass 8: kind 20.
void drawKind20(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        const std::int32_t room = meshRoom(mesh);
        if (mesh.kind != 20 || !pass.seen(room))
            continue;
        pass.map.drawMesh(mesh, pass.shade(shares(pass.a, 61, 61, 62), room), pass.brown, true, kHalfBlend);
    }
}

// Pass 9: the plain kinds, outlines or filled. Kinds 0 to 4 always show and count as room 0.
void drawPlainKinds(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (!isPlainKind(mesh))
            continue;
        const std::int32_t kind = mesh.kind;
        const std::int32_t room = kind <= 4 ? 0 : meshRoom(mesh);
        if (kind >= 5 && !pass.seen(room))
            continue;
        MapColour edge;
        if (kind == 16)
            edge = shares(pass.a / 3, 255, 156, 72);
        else if (kind <= 2)
            edge = shares(pass.a, 84, 84, 84);
        else
            edge = shares(pass.a, 84, 87, 75);
        edge = pass.shade(edge, room);
        const bool filled = kind == 3 || kind == 4 || kind == 6 || kind == 10 || kind == 12 || kind == 16;
        const MapColour fill = kind == 12 || kind == 16 ? pass.brown : edge;
        const std::int32_t mode = kind == 4 || kind == 6 || kind == 10 ? kOpaque : kHalfBlend;
        pass.map.drawMesh(mesh, fill, edge, filled, mode);
    }
}

// Pass 10: the visited rooms, brown with their outlines; a lit plan's outlines are dark.
void drawRooms(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (!isRoomMesh(mesh))
            continue;
        const std::int32_t room = roomMeshRoom(mesh);
        if (!pass.seen(room))
            continue;
        MapColour edge = kRoomOutline;
        if (mesh.kind == 0)
            edge = scaleColour(kPlainOutline, pass.a);
        else if (pass.map.lit)
            edge = kLitRoomOutline;
        pass.map.drawMesh(mesh, pass.shade(pass.brown, room), pass.shade(edge, room), true,
                          mesh.kind == 1 ? kOpaque : kHalfBlend);
    }
}

// Pass 11: kinds 7, 9 (rippling) and 19 (full brightness).
void drawGlowingKinds(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        const std::int32_t kind = mesh.kind;
        if (kind != 7 && kind != 9 && kind != 19)
            continue;
        const std::int32_t room = meshRoom(mesh);
        if (!pass.seen(room))
            continue;
        MapColour colour;
        if (kind == 7)
            colour = shares(pass.a >> 3, 48, 188, 103);
        else if (kind == 9)
            colour = shares(3 * pass.a >> 2, 100, 151, 145);
        else
            colour = shares(pass.a, 255, 96, 28);
        colour = pass.shade(colour, room);
        pass.map.drawMesh(mesh, colour, colour, true, kHalfBlend);
    }
}

// Pass 12: kinds 13 and 15, visited or not.
void drawKinds13And15(const Pass& pass)
{
    for (const MapMesh& mesh : pass.map.meshes) {
        if (mesh.kind == 13) {
            const MapColour colour = shares(pass.a2, 109, 62, 20);
            pass.map.drawMesh(mesh, colour, colour, true, kOpaque);
        } else if (mesh.kind == 15) {
            const MapColour colour = shares(pass.a2, 61, 61, 62);
            pass.map.drawMesh(mesh, colour, colour, true, kOpaque);
        }
    }
}

// Pass 14: a line every 800 plan units over the scroll area and well beyond, where it falls
// inside the plan area of the picture.
void drawGrid(const Pass& pass)
{
    MapScreen& map = pass.map;
    const MapColour colour = shares(pass.a2, 66, 61, 43);
    const std::int64_t xEnd = std::min<std::int64_t>(std::int64_t{map.maxX} + 5000, kGridHigh);
    for (std::int64_t v = std::max<std::int64_t>(std::int64_t{map.minX} - 5000, kGridLow); v < xEnd; v += kGridStep) {
        const std::int64_t x = pictureX(map, v);
        if (x > 60 && x < 636)
            addScreenLine(map.primitives, point(x, 16), point(x, 440), colour, colour, kOpaque);
    }
    const std::int64_t yEnd = std::min<std::int64_t>(std::int64_t{map.maxY} + 5000, kGridHigh);
    for (std::int64_t v = std::max<std::int64_t>(std::int64_t{map.minY} - 5000, kGridLow); v < yEnd; v += kGridStep) {
        const std::int64_t y = pictureY(map, v);
        if (y > 16 && y < 440)
            addScreenLine(map.primitives, point(60, y), point(636, y), colour, colour, kOpaque);
    }
}

} // namespace

MapColour scaleColour(MapColour colour, std::int64_t k)
{
    const std::int64_t factor = std::max<std::int64_t>(k, 0);
    const auto channel = [factor](std::int32_t c) {
        return byteChannel(std::max<std::int64_t>(c, 0) * factor >> 8);
    };
    return {channel(colour.r), channel(colour.g), channel(colour.b)};
}

MapColour greyColour(MapColour colour)
{
    const std::int32_t grey = byteChannel((std::int64_t{77} * colour.r + 150 * std::int64_t{colour.g} +
                                           29 * std::int64_t{colour.b}) >>
                                          8);
    return {grey, grey, grey};
}

std::uint32_t mapColourWord(MapColour colour)
{
    const auto doubled = [](std::int32_t c) { return static_cast<std::uint32_t>(byteChannel(2 * std::int64_t{c})); };
    return colourWord(255, doubled(colour.r), doubled(colour.g), doubled(colour.b));
}

void addScreenTriangle(std::vector<ScreenPrimitive>& list, MapScreenPoint p0, MapScreenPoint p1, MapScreenPoint p2,
                       MapColour c0, MapColour c1, MapColour c2, std::int32_t mode)
{
    appendTriangle(list, {p0, p1, p2}, {mapColourWord(c0), mapColourWord(c1), mapColourWord(c2)}, mode);
}

void addScreenLine(std::vector<ScreenPrimitive>& list, MapScreenPoint p0, MapScreenPoint p1, MapColour c0,
                   MapColour c1, std::int32_t mode)
{
    appendLine(list, p0, p1, mapColourWord(c0), mapColourWord(c1), mode);
}

bool MapScreen::addToAtlas(const ScreenBitmap& bitmap)
{
    return duskward::addToAtlas(atlas, bitmap);
}

const AtlasEntry* MapScreen::findAtlasEntry(std::string_view name) const
{
    return findEntry(atlas.entries, name);
}

MapScreenPoint MapScreen::project(std::int64_t x, std::int64_t y) const
{
    return point(pictureX(*this, x), pictureY(*this, y));
}

std::int32_t MapScreen::vertexBrightness(std::int32_t kind, std::size_t index, std::size_t vertexCount,
                                         MapScreenPoint at) const
{
    switch (kind) {
    case 19:
        return 255;
    case 9: {
        // A slow ripple along the mesh: each vertex a little further on a sine of period 4096.
        const double angle =
            (static_cast<double>(index) * 128 + static_cast<double>(phase)) * 2 * std::numbers::pi / 4096;
        return static_cast<std::int32_t>((224 + truncated(std::fabs(std::sin(angle)) * 128)) >> 1);
    }
    case 7:
        return 256; // scale(c; 256) is c: kind 7 keeps its colours
    case 11:
        return index == 6 && vertexCount >= 7 ? 255 : 0;
    default: {
        const double dx = static_cast<double>(at.x) - 320;
        const double dy = static_cast<double>(at.y) - 240;
        const double d = std::sqrt(dx * dx + dy * dy);
        return d < 448 ? static_cast<std::int32_t>((512 - truncated(d)) / 4) : 0;
    }
    }
}

void MapScreen::drawMesh(const MapMesh& mesh, MapColour fill, MapColour edge, bool filled, std::int32_t mode)
{
    // Kinds 7 to 10, 19 and 20 are never outlined; a lit plan's filled meshes are not either.
    const bool neverOutlined = (mesh.kind >= 7 && mesh.kind <= 10) || mesh.kind == 19 || mesh.kind == 20;
    if (neverOutlined && !filled)
        return;
    const bool outlined = !(lit && filled) && !neverOutlined && (!filled || fill != edge);
    const std::size_t n = mesh.vertices.size();
    projected_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        projected_[i].point = project(mesh.vertices[i].x, mesh.vertices[i].y);
        projected_[i].shaded = false;
    }
    // Most of a zoomed-in plan lies outside the picture: a vertex's brightness and colours are
    // worked out only once a face that shows it needs them.
    const bool plain = isByteColour(fill) && isByteColour(edge);
    const auto shaded = [&](ProjectedVertex& v) -> const ProjectedVertex& {
        if (!v.shaded) {
            const std::int32_t k =
                vertexBrightness(mesh.kind, static_cast<std::size_t>(&v - projected_.data()), n, v.point);
            v.fill = plain ? shadedWord(fill, k) : mapColourWord(scaleColour(fill, k));
            v.edge = plain ? shadedWord(edge, k) : mapColourWord(scaleColour(edge, k));
            v.shaded = true;
        }
        return v;
    };
    for (const MapTriangle& face : mesh.triangles) {
        if (face.a >= n || face.b >= n || face.c >= n)
            continue;
        const std::array<ProjectedVertex*, 3> corner{&projected_[face.a], &projected_[face.b], &projected_[face.c]};
        const auto all = [&corner](auto beyond) {
            return beyond(corner[0]->point) && beyond(corner[1]->point) && beyond(corner[2]->point);
        };
        if (all([](MapScreenPoint p) { return p.x < kCullLeft; }) || all([](MapScreenPoint p) { return p.y < kCullTop; }) ||
            all([](MapScreenPoint p) { return p.x > kCullRight; }) ||
            all([](MapScreenPoint p) { return p.y > kCullBottom; }))
            continue;
        const ProjectedVertex& v0 = shaded(*corner[0]);
        const ProjectedVertex& v1 = shaded(*corner[1]);
        const ProjectedVertex& v2 = shaded(*corner[2]);
        if (outlined) {
            // Bit j of the face's flags outlines the edge from corner j to corner j + 1; higher
            // bits mean nothing.
            if ((face.extra & 1u) != 0)
                appendLine(primitives, v0.point, v1.point, v0.edge, v1.edge, kOpaque);
            if ((face.extra & 2u) != 0)
                appendLine(primitives, v1.point, v2.point, v1.edge, v2.edge, kOpaque);
            if ((face.extra & 4u) != 0)
                appendLine(primitives, v2.point, v0.point, v2.edge, v0.edge, kOpaque);
        }
        if (filled)
            appendTriangle(primitives, {v0.point, v1.point, v2.point}, {v0.fill, v1.fill, v2.fill}, mode);
    }
}

void MapScreen::drawGlowDisc(std::int64_t x, std::int64_t y, std::int64_t radius, MapColour colour)
{
    constexpr std::int64_t kRadiusLimit = std::int64_t{1} << 31; // keeps zoom x radius within 64 bits
    const std::int64_t r = std::clamp(radius, -kRadiusLimit, kRadiusLimit);
    const std::int64_t n = std::min<std::int64_t>((std::int64_t{zoom} * r >> 14) * 2 + 16, 20);
    if (n < 1)
        return;
    const MapScreenPoint centre = project(x, y);
    MapScreenPoint previous = project(x + r, y);
    for (std::int64_t i = 1; i <= n; ++i) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
        const MapScreenPoint next = project(x + truncated(std::cos(angle) * static_cast<double>(r)),
                                            y + truncated(std::sin(angle) * static_cast<double>(r)));
        addScreenTriangle(primitives, centre, previous, next, colour, kBlack, kBlack, kAdditive);
        previous = next;
    }
}

void MapScreen::drawFrame()
{
    addRectangle(primitives, 0, 0, 60, 460, kBlack);
    addRectangle(primitives, 0, 0, 640, 20, kBlack);
    addRectangle(primitives, 0, 456, 640, 480, kBlack);
}

void MapScreen::addGlyphQuads(std::string_view text, float x, float y, std::uint32_t colour)
{
    addTextQuads(quads, atlas, font, text, x, y, colour);
}

std::span<const ScreenPrimitive> MapScreen::buildDrawList(std::span<const std::uint8_t> levelBytes,
                                                          std::span<const std::uint8_t> variables)
{
    primitives.clear();
    const std::int32_t a = fadeLevel(fade);
    Pass pass{.map = *this,
              .levelBytes = levelBytes,
              .variables = variables,
              .a = a,
              .a2 = a / 2,
              .brown = scaleColour(kBrownBase, a),
              .deepBrown = {a >> 2, a * 41 >> 8, a * 20 >> 8},
              .flash = false};

    addRectangle(primitives, 0, 0, 640, 480, kBlack);
    addScreenTriangle(primitives, {60, 70}, {60, 460}, {640, 460}, kBlack, kPanelCorner, kPanelCorner, kOpaque);
    addScreenTriangle(primitives, {60, 70}, {640, 460}, {640, 70}, kBlack, kPanelCorner, kPanelCorner, kOpaque);
    if (heroShown && planIndex == homeIndex)
        drawHeroSymbol(*this, pass.a);

    bool anyVisited = false;
    std::int32_t visitedElsewhere = 0;
    for (const MapMesh& mesh : meshes) {
        if (!isRoomMesh(mesh))
            continue;
        const std::int32_t room = roomMeshRoom(mesh);
        if (!pass.seen(room))
            continue;
        anyVisited = true;
        if (room != level)
            ++visitedElsewhere;
    }
    if (!anyVisited) {
        drawFrame();
        return primitives;
    }
    pass.flash = blink < 32 && visitedElsewhere > 1;

    drawOverview(pass);
    drawDoors(pass);
    drawSpotsAndBrowns(pass);
    drawKind20(pass);
    drawPlainKinds(pass);
    drawRooms(pass);
    drawGlowingKinds(pass);
    drawKinds13And15(pass);
    drawFrame();
    drawGrid(pass);
    return primitives;
}

std::span<const OverlayQuad> MapScreen::drawTexts()
{
    quads.clear();
    const std::uint32_t header = colourWord(255, 128, 128, 128);
    addAtlasQuad(quads, atlas, "Layer1", 60, 12, header);
    addAtlasQuad(quads, atlas, "Layer1bis", 512, 12, header);
    const std::int32_t a = fadeLevel(fade);
    const auto t = static_cast<std::uint32_t>(std::min(255, 2 * (a >> 1)));
    const std::uint32_t colour = colourWord(255, t, t, t);
    if (!title.empty())
        addGlyphQuads(title, titleX, 440, colour);
    if (!plans.empty()) {
        char counter[48];
        const int length = std::snprintf(counter, sizeof counter, "%lld / %lld", static_cast<long long>(planIndex) + 1,
                                         static_cast<long long>(plans.size()));
        if (length > 0)
            addGlyphQuads({counter, std::min(static_cast<std::size_t>(length), sizeof counter - 1)}, 20, 20, colour);
    }
    return quads;
}

} // namespace duskward
