/*
 * Turns object descriptions into the bytes of a G3DB body in two passes. The first appends the
 * tables of each object and notes the offset of each table; the second writes those offsets and
 * the element counts into object records that were reserved as zeros. The records can be filled
 * only after the tables are down, because the offsets are not known before. The block and the cube
 * are ready-made descriptions that take the same path, and modelFile wraps the finished body in a
 * chunk.
 */
#include "kit/model_writer.h"

#include "kit/chunk_writer.h"
#include "kit/picture_writer.h"

#include <cstddef>
#include <utility>

namespace kit {

namespace {

constexpr std::uint32_t kUnread = 0xEEEEEEEEu;

std::uint32_t here(const ByteWriter& body)
{
    // The size before a write is the offset of what is written next, so this must be called before
    // the first byte of a table goes in.
    return static_cast<std::uint32_t>(body.size());
}

void writeFloat3(ByteWriter& body, const std::array<float, 3>& v)
{
    body.f32(v[0]).f32(v[1]).f32(v[2]);
}

// The tables of one object, appended to the body; returns where they went (not the record).
ModelObjectLayout writeObjectTables(ByteWriter& body, const ModelObjectSpec& o)
{
    ModelObjectLayout at;
    at.bones = here(body);
    for (const auto& b : o.bones) {
        writeFloat3(body, b.translation);
        writeFloat3(body, b.pivot);
        // With the six floats before them these words make a 36-byte record: parent at 24, first
        // point at 28, end point at 32.
        body.i32(b.parent).u32(b.firstPoint).u32(b.endPoint);
    }
    at.points = here(body);
    for (const auto& p : o.points) {
        writeFloat3(body, p.position);
        writeFloat3(body, p.normal);
        body.f32(p.u).f32(p.v);
    }
    at.parts = here(body);
    for (const auto& p : o.parts)
        body.u32(p.texture).u32(p.flags);
    at.strips = here(body);
    for (const auto& s : o.strips)
        body.u32(s.part).u32(s.first).u32(s.count);
    at.stripIndices = here(body);
    for (const auto i : o.stripIndices)
        body.u32(i);

    at.textures = here(body);
    // Data starts after all the headers. With two textures the first data lies 96 bytes past the
    // table's start; if it is 8 bytes long, the second lies at 104.
    std::uint32_t dataAt = at.textures + 48 * static_cast<std::uint32_t>(o.textures.size());
    for (const auto& t : o.textures) {
        writeTextureHeader(body, t.width, t.height, t.flags, dataAt, true, 48);
        dataAt += static_cast<std::uint32_t>(t.data.size());
    }
    for (const auto& t : o.textures)
        body.bytes(t.data);
    // Texture data can have any length, and the tables after it are made of 4-byte words.
    body.align(4);

    // Shadow bone records are laid out like bones; only the words at 28 and 32 are read.
    at.shadowRanges = here(body);
    for (const auto& r : o.shadow.ranges) {
        // Seven filler words cover bytes 0 to 27, so that the range falls where a bone has its
        // point range.
        for (int w = 0; w < 7; ++w)
            body.u32(kUnread);
        body.u32(r[0]).u32(r[1]);
    }
    at.shadowVertices = here(body);
    for (const auto& v : o.shadow.vertices)
        writeFloat3(body, v);
    at.shadowFaces = here(body);
    for (const auto& f : o.shadow.faces)
        body.u32(f[0]).u32(f[1]).u32(f[2]);
    at.shadowNeighbours = here(body);
    for (const auto& n : o.shadow.neighbours)
        body.i32(n[0]).i32(n[1]).i32(n[2]);

    // Without an animation, the layout's default block offset goes into the last word of the
    // record.
    if (o.animation)
        at.animation = writeAnimationBlock(body, *o.animation);
    return at;
}

// The 28 words of the object record.
std::array<std::uint32_t, 28> objectRecord(const ModelObjectSpec& o, const ModelObjectLayout& at)
{
    auto n = [](std::size_t size) { return static_cast<std::uint32_t>(size); };
    // The order is fixed by position: word 6 is the bone offset, word 19 the shadow range offset,
    // word 27 (byte 108) the animation block. Neighbours have an offset but no count of their own,
    // so they need one entry for each shadow face.
    return {n(o.bones.size()), n(o.strips.size()), n(o.stripIndices.size()), n(o.points.size()),
            n(o.parts.size()), n(o.textures.size()), at.bones, kUnread, kUnread, at.strips, at.stripIndices,
            at.points, at.parts, at.textures, n(o.shadow.ranges.size()), n(o.shadow.vertices.size()),
            n(o.shadow.faces.size()), kUnread, kUnread, at.shadowRanges, at.shadowVertices, at.shadowFaces,
            at.shadowNeighbours, kUnread, kUnread, kUnread, kUnread, at.animation.block};
}

} // namespace

ModelBody modelBody(const std::vector<ModelObjectSpec>& objects, bool objectTableFirst)
{
    ModelBody out;
    ByteWriter& body = out.body.bytes();
    const auto count = static_cast<std::uint32_t>(objects.size());
    if (objectTableFirst) {
        out.objectTable = here(body);
        body.zeros(112 * objects.size());
    }
    // Layouts are kept in the order of the objects; the loop below pairs the two by index.
    for (const auto& o : objects)
        out.objects.push_back(writeObjectTables(body, o));
    if (!objectTableFirst) {
        out.objectTable = here(body);
        body.zeros(112 * objects.size());
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records are 112 bytes (28 words) apart: object 2 has its record 224 bytes into the
        // table.
        out.objects[i].record = out.objectTable + 112 * i;
        const auto words = objectRecord(objects[i], out.objects[i]);
        for (std::size_t k = 0; k < words.size(); ++k)
            body.patchU32(out.objects[i].record + 4 * k, words[k]);
    }
    out.body.setObjects(count, out.objectTable);
    return out;
}

ModelObjectSpec blockObject(float width, float height, std::uint16_t colour565)
{
    const float r = width / 2.0f;
    ModelObjectSpec object;
    // The one bone has no parent (-1) and moves points 0 to 7; the end, 8, is exclusive.
    object.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, 8}};
    const std::array<float, 3> front{0.0f, -1.0f, 0.0f};
    const std::array<float, 3> up{0.0f, 0.0f, 1.0f};
    // Points 2 and 4 share a place, as do 3 and 5, but they stay separate because the front and
    // the top need different normals and texture coordinates.
    object.points = {{{-r, -r, 0.0f}, front, 0.0f, 1.0f}, {{r, -r, 0.0f}, front, 1.0f, 1.0f},
                     {{-r, -r, height}, front, 0.0f, 0.0f}, {{r, -r, height}, front, 1.0f, 0.0f},
                     {{-r, -r, height}, up, 0.0f, 1.0f},    {{r, -r, height}, up, 1.0f, 1.0f},
                     {{-r, r, height}, up, 0.0f, 0.0f},     {{r, r, height}, up, 1.0f, 0.0f}};
    object.parts = {{0, 0}};
    object.stripIndices = {0, 1, 2, 3, 4, 5, 6, 7};
    object.strips = {{0, 0, 4}, {0, 4, 4}};
    object.textures = {{2, 2, 1, wordBytes(std::vector<std::uint16_t>(4, colour565))}};
    object.shadow.ranges = {{0, 4}};
    object.shadow.vertices = {{-r, -r, height}, {r, -r, height}, {-r, r, height}, {r, r, height}};
    object.shadow.faces = {{0, 1, 2}, {2, 1, 3}};
    // Entry k is the face across the edge from corner k to the next corner, -1 for an open edge.
    // Face 0 (0, 1, 2) meets face 1 over edge 1-2, its entry 1; face 1 (2, 1, 3) has that edge
    // first.
    object.shadow.neighbours = {{-1, 1, -1}, {0, -1, -1}};
    return object;
}

ModelObjectSpec cubeObject(float side, std::uint16_t colour565)
{
    using Axis = std::array<float, 3>;
    struct Face {
        // The order of u and v sets the winding: swapping them would turn the face inwards.
        Axis normal, u, v; // u x v = normal
    };
    constexpr std::array<Face, 6> kFaces{{
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
    }};
    const float r = side / 2.0f;
    ModelObjectSpec object;
    // Six faces of four points make the end point 24.
    object.bones = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, -1, 0, 24}};
    object.parts = {{0, 0}};
    for (const Face& face : kFaces) {
        // Taken from the points but used below as a position in the strip indices. This works
        // because both arrays grow by one per corner, so each index equals its own position.
        const auto first = static_cast<std::uint32_t>(object.points.size());
        for (const auto& [su, sv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}}) {
            Axis place{};
            // For side 2 (r = 1), the -y face and both signs -1: (0, -1, 0) - (1, 0, 0) - (0, 0,
            // 1) gives the corner (-1, -1, -1).
            for (std::size_t k = 0; k < 3; ++k)
                place[k] = r * (face.normal[k] + su * face.u[k] + sv * face.v[k]);
            // Texture v runs against the face's v axis: the corners at sv = -1 get 1.
            object.points.push_back({place, face.normal, su < 0 ? 0.0f : 1.0f, sv < 0 ? 1.0f : 0.0f});
            object.stripIndices.push_back(static_cast<std::uint32_t>(object.stripIndices.size()));
        }
        object.strips.push_back({0, first, 4});
    }
    object.textures = {{2, 2, 1, wordBytes(std::vector<std::uint16_t>(4, colour565))}};
    return object;
}

std::vector<std::uint8_t> modelFile(const std::vector<ModelObjectSpec>& objects)
{
    return g3dbChunk(modelBody(objects).body.data());
}

} // namespace kit
