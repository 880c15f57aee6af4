#pragma once
// Writer of the objects (models) of a G3DB body: the 112-byte object records with their bones,
// points, parts, triangle strips, model textures, shadow mesh and animation block.
//
// The body starts with its 36-byte table; each object's tables follow in order, and the object
// table goes last (so an animation number table written last in its block ends where the object
// table starts) unless `objectTableFirst` puts it right after the body table. The words of an
// object record that no reader takes are filled with 0xEEEEEEEE.
#include "kit/animation_writer.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kit {

struct BoneSpec {
    std::array<float, 3> translation{};
    std::array<float, 3> pivot{};
    std::int32_t parent = -1;
    std::uint32_t firstPoint = 0;
    std::uint32_t endPoint = 0;
};

struct PointSpec {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    float u = 0.0f;
    float v = 0.0f;
};

struct PartSpec {
    std::uint32_t texture = 0xFFFFFFFFu;
    std::uint32_t flags = 0;
};

struct StripSpec {
    std::uint32_t part = 0;
    std::uint32_t first = 0; // position in the strip index array
    std::uint32_t count = 0;
};

// A model texture entry: the 48-byte header and its stored data (written after all entries).
struct ModelTextureSpec {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t flags = 0;
    std::vector<std::uint8_t> data;
};

struct ShadowMeshSpec {
    std::vector<std::array<std::uint32_t, 2>> ranges; // first, end; one per shadow bone
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<std::uint32_t, 3>> faces;
    std::vector<std::array<std::int32_t, 3>> neighbours;
};

struct ModelObjectSpec {
    std::vector<BoneSpec> bones;
    std::vector<PointSpec> points;
    std::vector<PartSpec> parts;
    std::vector<StripSpec> strips;
    std::vector<std::uint32_t> stripIndices;
    std::vector<ModelTextureSpec> textures;
    ShadowMeshSpec shadow; // no ranges: the shadow bone count is 0
    std::optional<AnimationBlockSpec> animation;
};

// Body offsets of one written object.
struct ModelObjectLayout {
    std::uint32_t record = 0;
    std::uint32_t bones = 0, points = 0, parts = 0, strips = 0, stripIndices = 0, textures = 0;
    std::uint32_t shadowRanges = 0, shadowVertices = 0, shadowFaces = 0, shadowNeighbours = 0;
    AnimationBlockLayout animation;
};

struct ModelBody {
    G3dbBodyWriter body; // patch body.bytes() to make a broken object
    std::uint32_t objectTable = 0;
    std::vector<ModelObjectLayout> objects;
};

// A G3DB body holding `objects`.
ModelBody modelBody(const std::vector<ModelObjectSpec>& objects, bool objectTableFirst = false);

// A block standing on the model's origin, `width` wide and deep and `height` tall, as scenes draw
// it: its front (facing -y, points 0-3) and its top (points 4-7), one part of two strips on one
// 2 x 2 texture of one RGB565 colour, and a shadow mesh of its top square (two triangles, wound to
// face up, sharing their diagonal) moved by its one bone.
ModelObjectSpec blockObject(float width, float height, std::uint16_t colour565);

// A cube of side `side` centred on the model's origin: six faces of four points each with the
// face's outward normal, one strip of four per face wound as `blockObject`'s front, one part on
// one 2 x 2 texture of one RGB565 colour, and no shadow mesh.
ModelObjectSpec cubeObject(float side, std::uint16_t colour565);

// A bare G3DB chunk (a whole model file) holding `objects`.
std::vector<std::uint8_t> modelFile(const std::vector<ModelObjectSpec>& objects);

} // namespace kit
