// The object reader of G3DB chunks: the tables of an object, the strips unrolled into triangles,
// the limits and index checks that refuse an object, the model files found in game folders, and
// the placement of points and shadow vertices by bone matrices.
#include "data/model.h"

#include "data/chunk.h"
#include "data/texture.h"
#include "kit/allocation_count.h"
#include "kit/byte_writer.h"
#include "kit/chunk_writer.h"
#include "kit/gzip.h"
#include "kit/model_writer.h"
#include "kit/picture_writer.h"
#include "kit/temp_folder.h"
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Triangles = std::vector<std::uint32_t>;

std::vector<std::uint8_t> fileOf(const kit::ModelBody& body)
{
    // Called after a test has patched the body, since the chunk takes the bytes as they are then.
    // The offsets kept in ModelBody count from the start of the body, not of the file.
    return kit::g3dbChunk(body.body.data());
}

// A small object without animation: two bones, five points, one part.
kit::ModelObjectSpec plainObject()
{
    kit::ModelObjectSpec o;
    // Bone 0 owns points 0 and 1, bone 1 owns points 2 to 4. No strips are given, so the single
    // part has no triangles.
    o.bones = {{{0, 0, 0}, {0, 0, 0}, -1, 0, 2}, {{0, 1, 0}, {0, 1, 0}, 0, 2, 5}};
    for (int i = 0; i < 5; ++i)
        o.points.push_back({{static_cast<float>(i), 0, 0}, {0, 1, 0}, 0.25f, 0.75f});
    o.parts = {{0xFFFFFFFFu, 0}};
    return o;
}

TEST(ReadModels, BodyOfSevenBytesFailsAndEmptyObjectCountSucceeds)
{
    // Both halves fill the list first, because an empty list after the call proves nothing if it
    // was empty before.
    std::vector<Model> models(3);
    const std::vector<std::uint8_t> seven(7, 0);
    EXPECT_FALSE(readModels(kit::g3dbChunk(seven), 0, models));
    EXPECT_TRUE(models.empty());

    models.resize(2);
    kit::G3dbBodyWriter empty;
    EXPECT_TRUE(readModels(kit::g3dbChunk(empty.data()), 0, models));
    EXPECT_TRUE(models.empty());
}

TEST(ReadModels, ObjectCountAbove256FailsBeforeReadingAnyObject)
{
    kit::G3dbBodyWriter body;
    // One more than kG3dbMaxObjects. The body holds no object records at all, so the count has to
    // be judged before any record is looked up.
    body.setObjects(257, 36);
    std::vector<Model> models;
    EXPECT_FALSE(readModels(kit::g3dbChunk(body.data()), 0, models));
    EXPECT_TRUE(models.empty());

    // 256 objects are allowed; with the first one's record past the body the read fails there
    // and leaves nothing.
    body.setObjects(256, 36);
    EXPECT_FALSE(readModels(kit::g3dbChunk(body.data()), 0, models));
    EXPECT_TRUE(models.empty());
    // An object with every count at zero is well-formed and reads as a default Model, so 256 of
    // them show that the limit itself is allowed.
    ASSERT_TRUE(readModels(kit::modelFile(std::vector<kit::ModelObjectSpec>(256)), 0, models));
    EXPECT_EQ(models.size(), 256u);
    EXPECT_EQ(models[255], Model{});
}

TEST(ReadModels, ChunkMustBeAWholeG3dbChunk)
{
    auto body = kit::modelBody({plainObject()});
    const auto file = fileOf(body);
    std::vector<Model> models;
    ASSERT_TRUE(readModels(file, 0, models));
    ASSERT_EQ(models.size(), 1u);

    auto wrongTag = file;
    wrongTag[0] = 'X';
    EXPECT_FALSE(readModels(wrongTag, 0, models));
    // The header still claims the full length, and one missing byte at the end is enough for
    // refusal.
    const std::vector<std::uint8_t> cut(file.begin(), file.end() - 1);
    EXPECT_FALSE(readModels(cut, 0, models)) << "the body must lie wholly inside the file";
    // A chunk header takes 16 bytes, and starting 15 before the end leaves one too few.
    EXPECT_FALSE(readModels(file, file.size() - 15, models)) << "a header of 15 bytes";

    // The chunk may sit anywhere in the file.
    kit::ByteWriter shifted;
    // Twenty bytes in front move the chunk but not the offsets inside it, so the read succeeds
    // only if they are counted from the chunk's body.
    shifted.zeros(20).bytes(file);
    EXPECT_TRUE(readModels(shifted.data(), 20, models));
    EXPECT_EQ(models.size(), 1u);
}

TEST(ReadModels, ReadsEveryTableOfAnObject)
{
    const kit::ModelObjectSpec spec = fullModelObject();
    const auto body = kit::modelBody({spec});
    std::vector<Model> models;
    // Only one object is written, so every value checked below can be compared with the spec it
    // came from.
    ASSERT_TRUE(readModels(fileOf(body), 0, models));
    ASSERT_EQ(models.size(), 1u);
    const Model& m = models[0];

    ASSERT_EQ(m.bones.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.bones[i].translation, spec.bones[i].translation) << i;
        EXPECT_EQ(m.bones[i].pivot, spec.bones[i].pivot) << i;
        EXPECT_EQ(m.bones[i].parent, spec.bones[i].parent) << i;
        EXPECT_EQ(m.bones[i].firstPoint, spec.bones[i].firstPoint) << i;
        EXPECT_EQ(m.bones[i].endPoint, spec.bones[i].endPoint) << i;
    }
    ASSERT_EQ(m.points.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(m.points[i].position, spec.points[i].position) << i;
        EXPECT_EQ(m.points[i].normal, spec.points[i].normal) << i;
        EXPECT_EQ(m.points[i].u, spec.points[i].u) << i;
        EXPECT_EQ(m.points[i].v, spec.points[i].v) << i;
    }
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].texture, 0);
    EXPECT_EQ(m.parts[0].flags, 2u);
    // Strip 0, 1, 2, 3, 4 gives (0, 1, 2), (2, 1, 3), (2, 3, 4): every second triangle has its
    // first two indices swapped, which keeps all of them facing the same way.
    EXPECT_EQ(m.parts[0].indices, (Triangles{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(m.parts[1].texture, -1);
    EXPECT_EQ(m.parts[1].flags, 4u);
    // Three indices of the second strip, so one triangle. The third strip adds nothing to part 0,
    // as two indices do not make a triangle.
    EXPECT_EQ(m.parts[1].indices, (Triangles{5, 6, 7}));

    ASSERT_EQ(m.textures.size(), 1u);
    RgbaImage expected;
    // The expected picture comes from the texture decoder itself, run on the same entry. This
    // checks that the reader decodes the right entry, not that the decoding is right.
    ASSERT_TRUE(decodeModelTexture(ByteReader(body.body.data()), body.objects[0].textures, expected));
    EXPECT_EQ(*m.textures[0], expected);
    EXPECT_EQ(m.textures[0]->width, 4);

    EXPECT_EQ(m.vertexRanges, (std::vector<VertexRange>{{0, 3}, {3, 4}}));
    EXPECT_EQ(m.vertices, spec.shadow.vertices);
    EXPECT_EQ(m.faces, (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}, {2, 1, 3}}));
    EXPECT_EQ(m.faceNeighbours, spec.shadow.neighbours);

    EXPECT_EQ(m.channels.size(), 5u);
    EXPECT_EQ(m.animations.size(), 2u);
    // Two full rows and the partial one.
    EXPECT_EQ(m.animationTable.size(), 3u);
}

TEST(ReadModels, StripsUnrollIntoTriangles)
{
    struct Case {
        const char* name;
        std::vector<std::uint32_t> indices;
        std::vector<kit::StripSpec> strips;
        bool ok;
        Triangles part0;
        Triangles part1;
    };
    // A strip is its part, its first index and its count, and n indices give n - 2 triangles. In
    // the case of three strips, the first and third both go to part 0, which gets 3, 4, 5 and then
    // 2, 3, 4, while the second strip goes to part 1.
    const std::vector<Case> cases = {
        {"two indices add nothing", {0, 1}, {{0, 0, 2}}, true, {}, {}},
        {"one index adds nothing", {4}, {{0, 0, 1}}, true, {}, {}},
        {"three indices, one triangle", {4, 0, 3}, {{1, 0, 3}}, true, {}, {4, 0, 3}},
        {"five indices alternate", {0, 1, 2, 3, 4}, {{0, 0, 5}}, true, {0, 1, 2, 2, 1, 3, 2, 3, 4}, {}},
        {"six indices alternate", {0, 1, 2, 3, 4, 5}, {{0, 0, 6}}, true,
         {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}, {}},
        {"strips append in table order", {0, 1, 2, 3, 4, 5}, {{0, 3, 3}, {1, 0, 3}, {0, 2, 3}}, true,
         {3, 4, 5, 2, 3, 4}, {0, 1, 2}},
        {"a strip may end at the last index", {0, 1, 2, 3}, {{0, 1, 3}}, true, {1, 2, 3}, {}},
        {"part index equal to the part count", {0, 1, 2}, {{2, 0, 3}}, false, {}, {}},
        {"strip past the index array", {0, 1, 2}, {{0, 1, 3}}, false, {}, {}},
        {"index equal to the point count", {0, 1, 6}, {{0, 0, 3}}, false, {}, {}},
        {"first index past the points", {6, 1, 2}, {{0, 0, 3}}, false, {}, {}},
        {"4 billion indices", {0, 1, 2}, {{0, 0, 0xFFFFFFFFu}}, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ModelObjectSpec o;
        // Six points and two parts make 6 the first bad point index and 2 the first bad part index
        // in the cases above.
        o.points.resize(6);
        o.parts = {{0, 0}, {1, 0}};
        o.stripIndices = c.indices;
        o.strips = c.strips;
        std::vector<Model> models;
        // The assertion ends the test on a mismatch, so models[0] below is touched only when an
        // object was read.
        ASSERT_EQ(readModels(kit::modelFile({o}), 0, models), c.ok);
        if (c.ok) {
            EXPECT_EQ(models[0].parts[0].indices, c.part0);
            EXPECT_EQ(models[0].parts[1].indices, c.part1);
        }
    }
}

TEST(ReadModels, StripThatClaimsWrappingIndicesIsRefused)
{
    // first + count overflows 32 bits; the sum is taken in 64 bits, so it does not come back in range.
    kit::ModelObjectSpec o = plainObject();
    o.stripIndices = {0, 1, 2};
    // In 32 bits 0xFFFFFFFF + 2 is 1, which would pass a check against the three indices of the
    // array.
    o.strips = {{0, 0xFFFFFFFFu, 2}};
    std::vector<Model> models;
    EXPECT_FALSE(readModels(kit::modelFile({o}), 0, models));
}

TEST(ReadModels, TablesMustLieInsideTheBody)
{
    struct Case {
        const char* name;
        std::uint32_t wordAt; // word of the object record to overwrite
        std::uint32_t value;
        bool ok;
    };
    // The numbers are byte offsets into the object record: 12 is the point count, 24 and 44 the
    // bone and point tables, 56 the shadow bone count, 80 and 88 the shadow vertex and neighbour
    // tables. A shadow bone count of 0 is no error: it turns the whole shadow mesh off, although
    // its vertices and faces are still in the file.
    const std::vector<Case> cases = {
        {"0xFFFFFFFF points", 12, 0xFFFFFFFFu, false},
        {"bone table past the body", 24, 0xFFFFFFF0u, false},
        {"point table past the body", 44, 0xFFFFFFF0u, false},
        {"shadow vertex table past the body", 80, 0xFFFFFFF0u, false},
        {"neighbour table past the body", 88, 0x7FFFFFFFu, false},
        {"no shadow bones: no shadow mesh", 56, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body is built again for each case, so exactly one word differs from an object that
        // reads.
        auto body = kit::modelBody({fullModelObject()});
        body.body.bytes().patchU32(body.objects[0].record + c.wordAt, c.value);
        std::vector<Model> models;
        ASSERT_EQ(readModels(fileOf(body), 0, models), c.ok);
        if (c.ok) {
            EXPECT_TRUE(models[0].vertexRanges.empty());
            EXPECT_TRUE(models[0].vertices.empty());
            EXPECT_TRUE(models[0].faces.empty());
        }
    }
}

TEST(ReadModels, CountLimits)
{
    struct Case {
        const char* name;
        std::size_t bones, parts, textures, shadowBones, shadowVertices, shadowFaces;
        bool ok;
    };
    // One point; the shadow vertex limit is the point count + 65536.
    const std::vector<Case> cases = {
        {"the most of everything", 256, 64, 64, 256, 65537, 65536, true},
        {"257 bones", 257, 1, 0, 0, 0, 0, false},
        {"65 parts", 1, 65, 0, 0, 0, 0, false},
        {"65 textures", 1, 1, 65, 0, 0, 0, false},
        {"257 shadow bones", 1, 1, 0, 257, 3, 1, false},
        {"one shadow vertex too many", 1, 1, 0, 1, 65538, 1, false},
        {"65537 shadow faces", 1, 1, 0, 1, 3, 65537, false},
    };
    const std::vector<std::uint16_t> texels(4, 0x8000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ModelObjectSpec o;
        o.points.resize(1);
        o.bones.resize(c.bones);
        o.parts.resize(c.parts);
        // Two texels a side is the smallest picture that decodes, which keeps 64 of them cheap.
        o.textures.assign(c.textures, kit::ModelTextureSpec{2, 2, 0, kit::wordBytes(texels)});
        o.shadow.ranges.assign(c.shadowBones, {0, 1});
        o.shadow.vertices.resize(c.shadowVertices);
        // Every face uses vertices 0 to 2 and has no neighbours. The cases with faces have at
        // least three shadow vertices, so the face contents never cause the refusal.
        o.shadow.faces.assign(c.shadowFaces, {0, 1, 2});
        o.shadow.neighbours.assign(c.shadowFaces, {-1, -1, -1});
        std::vector<Model> models;
        ASSERT_EQ(readModels(kit::modelFile({o}), 0, models), c.ok);
        if (c.ok) {
            EXPECT_EQ(models[0].bones.size(), c.bones);
            EXPECT_EQ(models[0].parts.size(), c.parts);
            EXPECT_EQ(models[0].textures.size(), c.textures);
            EXPECT_EQ(models[0].vertexRanges.size(), c.shadowBones);
            EXPECT_EQ(models[0].vertices.size(), c.shadowVertices);
            EXPECT_EQ(models[0].faces.size(), c.shadowFaces);
        }
    }
}

TEST(ReadModels, ATextureThatDoesNotDecodeRefusesTheObject)
{
    // One side below the smallest allowed, 2, and one above the largest, 1024.
    for (const std::uint16_t side : {1, 2048}) {
        kit::ModelObjectSpec o = plainObject();
        o.textures = {{side, side, 0, std::vector<std::uint8_t>(8)}};
        std::vector<Model> models;
        EXPECT_FALSE(readModels(kit::modelFile({o}), 0, models)) << side;
    }
    kit::ModelObjectSpec o = plainObject();
    // 8 x 8 texels of 2 bytes are 128 bytes, the length that the two offsets below are measured
    // against.
    o.textures = {{8, 8, 0, std::vector<std::uint8_t>(128)}};
    auto body = kit::modelBody({o});
    // Entries are 48 bytes long and keep the offset of their data at byte 40.
    const std::uint32_t dataOffsetAt = body.objects[0].textures + 40;
    // Starting 127 bytes before the end leaves the picture one byte short; starting at 128 below
    // makes it end exactly with the body. What the bytes show does not matter, only whether they
    // are all there.
    body.body.bytes().patchU32(dataOffsetAt, static_cast<std::uint32_t>(body.body.data().size()) - 127);
    std::vector<Model> models;
    EXPECT_FALSE(readModels(fileOf(body), 0, models)) << "data one byte past the body";
    body.body.bytes().patchU32(dataOffsetAt, static_cast<std::uint32_t>(body.body.data().size()) - 128);
    EXPECT_TRUE(readModels(fileOf(body), 0, models)) << "data that ends with the body";
}

TEST(ReadModels, ShadowFacesAndNeighboursAreChecked)
{
    struct Case {
        const char* name;
        std::array<std::uint32_t, 3> face;
        std::array<std::int32_t, 3> neighbours;
        bool ok;
    };
    // The mesh has two faces and four vertices, so neighbours may be -1, 0 or 1 and vertices 0 to
    // 3. Only the range is checked: with open edges on face 0 the object still reads, although
    // face 1 goes on naming face 0, and a face may even name itself. The vertex 0xFFFFFFFF is read
    // as -1.
    const std::vector<Case> cases = {
        {"open edges", {0, 1, 2}, {-1, -1, -1}, true},
        {"neighbour is the other face", {0, 1, 2}, {1, -1, 0}, true},
        {"neighbour -2", {0, 1, 2}, {-2, -1, -1}, false},
        {"neighbour equal to the face count", {0, 1, 2}, {2, -1, -1}, false},
        {"vertex equal to the vertex count", {0, 1, 4}, {-1, -1, -1}, false},
        {"negative vertex", {0, 0xFFFFFFFFu, 2}, {-1, -1, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ModelObjectSpec o = fullModelObject();
        o.shadow.faces[0] = c.face;
        o.shadow.neighbours[0] = c.neighbours;
        std::vector<Model> models;
        ASSERT_EQ(readModels(kit::modelFile({o}), 0, models), c.ok);
        if (c.ok) {
            EXPECT_EQ(models[0].faceNeighbours[0], c.neighbours);
        }
    }
}

TEST(ReadModels, ObjectWithoutAnimationBlockHasNoAnimationData)
{
    std::vector<Model> models;
    ASSERT_TRUE(readModels(kit::modelFile({plainObject()}), 0, models));
    // The block is optional: without it the three animation tables stay empty and the bones are
    // read as usual.
    EXPECT_TRUE(models[0].channels.empty());
    EXPECT_TRUE(models[0].animations.empty());
    EXPECT_TRUE(models[0].animationTable.empty());
    EXPECT_EQ(models[0].bones.size(), 2u);
}

TEST(ReadModels, ObjectRecordCutShortByTheBody)
{
    // The object table is the last thing in the body; the record loses its tail.
    struct Case {
        const char* name;
        std::size_t recordBytes;
        bool ok;
    };
    // 52 bytes stop right before the texture table's offset and 88 right before the neighbour
    // table's, both needed. 100 bytes hold everything but the animation word, and its absence is
    // treated like an object without animation.
    const std::vector<Case> cases = {
        {"main words cut", 52, false},
        {"shadow words cut", 88, false},
        {"animation word cut: read without animation", 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto body = kit::modelBody({fullModelObject()});
        auto bytes = body.body.data();
        bytes.resize(body.objects[0].record + c.recordBytes);
        std::vector<Model> models;
        ASSERT_EQ(readModels(kit::g3dbChunk(bytes), 0, models), c.ok);
        if (c.ok) {
            EXPECT_EQ(models[0].bones.size(), 4u);
            EXPECT_EQ(models[0].faces.size(), 2u);
            EXPECT_TRUE(models[0].animations.empty());
        }
    }
}

TEST(ReadModels, FirstRefusedObjectEndsTheReadAndLeavesNothing)
{
    auto body = kit::modelBody({fullModelObject(), plainObject(), plainObject()});
    // Byte 16 of the record is the part count, and 65 is one over the limit. The objects before
    // and after it are well-formed, so the second alone ends the read.
    body.body.bytes().patchU32(body.objects[1].record + 16, 65); // parts
    std::vector<Model> models(2);
    ASSERT_FALSE(readModels(fileOf(body), 0, models));
    EXPECT_TRUE(models.empty()) << "the first object, read whole, is not kept either";

    // Puts back the one part that plainObject() has, which makes the same body readable and shows
    // that nothing else was damaged.
    body.body.bytes().patchU32(body.objects[1].record + 16, 1);
    ASSERT_TRUE(readModels(fileOf(body), 0, models));
    EXPECT_EQ(models[1], models[2]) << "the same object read twice";
}

TEST(ReadModels, HugePointCountInASmallBodyIsRefusedWithoutAllocating)
{
    kit::ModelObjectSpec o;
    o.points.resize(1);
    auto body = kit::modelBody({o});
    // The point count. At any size for a point, four billion of them would be far beyond the 200
    // bytes of body.
    body.body.bytes().patchU32(body.objects[0].record + 12, 0xFFFFFFFFu);
    body.body.bytes().padTo(200);
    const auto file = fileOf(body);
    // 200 bytes of body behind a 16-byte chunk header.
    ASSERT_EQ(file.size(), 216u);
    std::vector<Model> models;
    std::size_t largest = 0;
    {
        // The braces limit the counting to the read, so the allocations made for building the file
        // stay out of the result.
        kit::AllocationCount count;
        EXPECT_FALSE(readModels(file, 0, models));
        largest = count.largest();
    }
    EXPECT_LT(largest, 4096u) << "nothing is sized from the claimed count";
}

TEST(ReadModels, StripsThatAliasTheWholeIndexArrayStopAtTheDecodeLimit)
{
    // 1000 strips, each over all 100000 indices, would unroll into 1.2 GB of triangles.
    kit::ModelObjectSpec o;
    o.points.resize(3);
    o.parts.resize(1);
    o.stripIndices.resize(100000);
    // Keeps every index within the three points, so the amount of output is the only ground for
    // refusal.
    for (std::size_t i = 0; i < o.stripIndices.size(); ++i)
        o.stripIndices[i] = static_cast<std::uint32_t>(i % 3);
    // All strips go to the same part and name the same range, so a file of modest size claims a
    // thousand times its index array.
    o.strips.assign(1000, {0, 0, 100000});
    const auto file = kit::modelFile({o});
    std::vector<Model> models;
    std::size_t largest = 0;
    {
        kit::AllocationCount count;
        EXPECT_FALSE(readModels(file, 0, models));
        largest = count.largest();
    }
    // A list for even one of these strips would take 99998 x 3 x 4 bytes, about 1.2 MB, so the
    // refusal has to come before the triangles get their memory.
    EXPECT_LT(largest, 65536u);

    // The same strips, fewer of them, read.
    o.strips.resize(3);
    ASSERT_TRUE(readModels(kit::modelFile({o}), 0, models));
    // Three strips of 99998 triangles with three indices each.
    EXPECT_EQ(models[0].parts[0].indices.size(), 3u * 3u * 99998u);
}

TEST(ReadModels, DecodeLimitCountsEverythingTheFileGives)
{
    // 64 texture entries naming the same 64 x 64 picture: 1 MiB of texels from 8 KiB of data.
    kit::ModelObjectSpec textured;
    const std::vector<std::uint8_t> data(64 * 64 * 2, 0x55);
    // All entries start without data, then the first gets the only picture; the others are pointed
    // at it by the patches below.
    textured.textures.assign(64, {64, 64, 0, {}});
    textured.textures[0].data = data;
    auto body = kit::modelBody({textured});
    for (std::uint32_t k = 1; k < 64; ++k) {
        const std::uint32_t entry = body.objects[0].textures + 48 * k;
        // The data follows the 64 entries of 48 bytes each, so it starts 48 x 64 bytes behind the
        // start of the table.
        body.body.bytes().patchU32(entry + 40, body.objects[0].textures + 48 * 64);
    }
    const auto file = fileOf(body);
    std::vector<Model> models;
    ASSERT_TRUE(readModels(file, 0, models));
    EXPECT_EQ(models[0].textures[63], models[0].textures[0]);
    EXPECT_TRUE(models[0].textures[63].sharesPicture(models[0].textures[0])) << "decoded once";
    // The last argument is the decode limit in bytes. A decoded picture takes 64 x 64 x 4 = 16384
    // and the extra 4096 leave room for the rest of the object, so a charge for each entry would
    // not fit.
    EXPECT_TRUE(readModels(file, 0, models, 64 * 64 * 4 + 4096)) << "one picture is paid for";
    // One byte less than the single picture needs.
    EXPECT_FALSE(readModels(file, 0, models, 64 * 64 * 4 - 1));

    // 64 entries with 64 pictures of their own: each is paid for.
    textured.textures.assign(64, {64, 64, 0, data});
    const auto distinct = kit::modelFile({textured});
    // The 64 pictures have equal bytes but lie at different places in the file. Sharing goes by
    // where the data is, not by what it holds, so all 64 are decoded and charged.
    EXPECT_TRUE(readModels(distinct, 0, models, 64 * 64 * 4 * 64 + 4096));
    EXPECT_FALSE(models[0].textures[63].sharesPicture(models[0].textures[0]));
    // Room for 63 of the 64 pictures.
    EXPECT_FALSE(readModels(distinct, 0, models, 64 * 64 * 4 * 63));

    // 200 channels naming one list of 1000 keys, three times each: 9.6 MB of keys.
    kit::ModelObjectSpec animated = plainObject();
    kit::AnimationBlockSpec block;
    block.channels.resize(200);
    // Only channel 0 gets keys here; the file therefore holds one list, which every other channel
    // is made to name.
    for (std::uint16_t k = 0; k < 1000; ++k)
        block.channels[0].translation.push_back({0, 0, 0, static_cast<float>(k)});
    animated.animation = block;
    auto animatedBody = kit::modelBody({animated});
    const std::uint32_t table = animatedBody.objects[0].animation.channelTable;
    // Reads back, low byte first, the offset of channel 0's translation keys. The top byte is made
    // unsigned before the shift, because shifting it as an int could run into the sign bit.
    const std::uint32_t keys = animatedBody.body.data()[table + 8] | (animatedBody.body.data()[table + 9] << 8) |
                               (animatedBody.body.data()[table + 10] << 16) |
                               (static_cast<std::uint32_t>(animatedBody.body.data()[table + 11]) << 24);
    // A channel entry is 20 bytes: three 16-bit key counts from byte 0, one for each list, and
    // three 32-bit key offsets from byte 8. After this all 600 lists have 1000 keys and the same
    // offset.
    for (std::uint32_t c = 0; c < 200; ++c) {
        for (std::uint32_t list = 0; list < 3; ++list) {
            animatedBody.body.bytes().patchU16(table + 20 * c + 2 * list, 1000);
            animatedBody.body.bytes().patchU32(table + 20 * c + 8 + 4 * list, keys);
        }
    }
    const auto animatedFile = fileOf(animatedBody);
    ASSERT_TRUE(readModels(animatedFile, 0, models));
    // Scale keys of the last channel equal the translation keys of the first, since both were read
    // from the same bytes.
    EXPECT_EQ(models[0].channels[199].scaleKeys, models[0].channels[0].translationKeys);
    // 600 lists of 1000 keys at 16 bytes are 9.6 MB, more than these 4 MiB. Unlike pictures,
    // repeated key lists are paid for each time.
    EXPECT_FALSE(readModels(animatedFile, 0, models, 4u << 20));
}

// A file of 256 objects whose records all name one table of 64 texture entries, each entry a
// 1024 x 1024 vector-quantised picture from one 264 KB block: entry k starts its data at 4 x
// (k % `sources`) bytes into the block, so the file names `sources` distinct pictures. Decoded
// entry by entry, that is 16384 pictures of 4 MiB (64 GiB) from a file under 300 KB. `padding`
// zero bytes follow the G3DB chunk (a larger file).
struct SharedBlockFile {
    std::vector<std::uint8_t> file;
    // Kept beside the file so that a test can decode an entry directly, with offsets that count
    // from the body.
    std::vector<std::uint8_t> body;
    std::uint32_t table = 0; // body offset of the texture table
};

SharedBlockFile sharedBlockModelFile(std::uint32_t sources, std::size_t padding = 0)
{
    constexpr std::uint16_t kSide = 1024;
    // The code book, one index byte for each 2 x 2 block of texels (512 x 512), and 256 spare
    // bytes. Entry 63 may start 252 bytes into the block, so it still finds all its data.
    std::vector<std::uint8_t> block(kCodeBookSize + (kSide / 2) * (kSide / 2) + 4 * 64);
    // Varied bytes, so that a start shifted by 4 bytes gives a different picture instead of the
    // same one again.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::vector<kit::ModelObjectSpec> objects(kG3dbMaxObjects);
    objects[0].textures.assign(kModelMaxTextures, {kSide, kSide, kTextureFlagVectorQuantised, {}});
    objects[0].textures[0].data = block;
    kit::ModelBody body = kit::modelBody(objects);
    const std::uint32_t table = body.objects[0].textures;
    const std::uint32_t blockAt = table + 48 * kModelMaxTextures; // the data follows the entries
    // With 20 sources entry 0 starts at the block and entry 19 at byte 76, then entry 20 is back
    // at the block. Entry 0 keeps the offset it had.
    for (std::uint32_t k = 0; k < kModelMaxTextures; ++k)
        body.body.bytes().patchU32(table + 48 * k + 40, blockAt + 4 * (k % sources));
    // The other objects are written without textures and then given object 0's count and table, so
    // 255 more objects add nothing but their records.
    for (std::size_t i = 1; i < objects.size(); ++i) {
        body.body.bytes().patchU32(body.objects[i].record + 20, kModelMaxTextures); // texture count
        body.body.bytes().patchU32(body.objects[i].record + 52, table);             // texture table
    }
    SharedBlockFile out{fileOf(body), body.body.data(), table};
    // The padding lies outside the chunk. It changes no object, only the size of the file, from
    // which the decode limit is derived.
    out.file.resize(out.file.size() + padding, 0);
    return out;
}

TEST(ReadModels, EntriesThatAllNameOneBlockDecodeItOnce)
{
    const SharedBlockFile hostile = sharedBlockModelFile(1);
    ASSERT_LT(hostile.file.size(), 300'000u);
    std::vector<Model> models;
    std::size_t taken = 0;
    {
        kit::AllocationCount count;
        ASSERT_TRUE(readModels(hostile.file, 0, models));
        // The total of all allocations, not the largest one: many pictures decoded one after the
        // other would show up here too.
        taken = count.bytes();
    }
    EXPECT_LT(taken, std::size_t{16} << 20) << "one picture of 4 MiB, not one per entry";

    RgbaImage expected;
    // Decoding the entry directly shows that the one shared picture is also the correct one.
    ASSERT_TRUE(decodeModelTexture(ByteReader(hostile.body), hostile.table, expected));
    ASSERT_EQ(models.size(), kG3dbMaxObjects);
    EXPECT_EQ(*models[0].textures[0], expected);
    for (const Model& m : models) {
        ASSERT_EQ(m.textures.size(), kModelMaxTextures);
        for (const SharedImage& texture : m.textures)
            ASSERT_TRUE(texture.sharesPicture(models[0].textures[0]));
    }
}

TEST(ReadModels, TheDecodeLimitGrowsWithTheFile)
{
    // 20 distinct pictures of 4 MiB: 80 MiB, more than a file under 300 KB may decode.
    const SharedBlockFile small = sharedBlockModelFile(20);
    // Makes sure that the small file gets the fixed minimum, so the refusal below is measured
    // against a known number.
    ASSERT_EQ(modelDecodeLimit(small.file.size()), kModelDecodeFloor);
    std::vector<Model> models(1);
    std::size_t taken = 0;
    {
        kit::AllocationCount count;
        EXPECT_FALSE(readModels(small.file, 0, models));
        taken = count.bytes();
    }
    EXPECT_TRUE(models.empty());
    // The 8 MiB on top of the limit are room for two more pictures and the tables. Without the
    // stop the read would take 80 MiB for the pictures alone.
    EXPECT_LT(taken, kModelDecodeFloor + (std::size_t{8} << 20)) << "the read stops at the limit";

    // The same objects in a file of 3 MiB may decode 96 MiB.
    const SharedBlockFile large = sharedBlockModelFile(20, std::size_t{3} << 20);
    ASSERT_GT(modelDecodeLimit(large.file.size()), kModelDecodeFloor);
    ASSERT_TRUE(readModels(large.file, 0, models));
    // 63 % 20 is 3, so the last entry of the last object names the same data as entry 3 of the
    // first.
    EXPECT_TRUE(models[255].textures[63].sharesPicture(models[0].textures[3]));
    EXPECT_FALSE(models[0].textures[1].sharesPicture(models[0].textures[0]));
}

TEST(ModelFiles, ReadModelFileFindsTheG3dbChunkAfterModelChunks)
{
    kit::TempFolder folder;
    const auto g3db = kit::modelFile({plainObject(), fullModelObject()});
    const std::vector<std::uint8_t> payload(24, 7);
    kit::ByteWriter weapon;
    // Chunks of other kinds may stand in front of the G3DB chunk and are passed over; here it is
    // one WEAP chunk.
    kit::writeChunk(weapon, "WEAP", payload, 2);
    weapon.bytes(g3db);
    kit::ByteWriter screen;
    kit::writeChunk(screen, "DRAM", payload);
    kit::writeChunk(screen, "DR2D", payload);
    screen.bytes(g3db);
    folder.write("item/IT3D_4", g3db);
    folder.write("weapons/gun", weapon.data());
    // The same bytes compressed: reading must unpack the file before looking for chunks.
    folder.write("weapons/packed", kit::gzip(weapon.data()));
    folder.write("menu/screen", screen.data());

    const std::string root = folder.path().string();
    std::vector<Model> bare, chunked, packed;
    // Game paths use backslashes, and the folders on disk may differ from them in case, as the
    // next file shows.
    ASSERT_TRUE(readModelFile(root, "item\\IT3D_4", bare));
    ASSERT_EQ(bare.size(), 2u);
    EXPECT_EQ(bare[1].animations.size(), 2u);
    ASSERT_TRUE(readModelFile(root, "WEAPONS\\GUN", chunked));
    EXPECT_EQ(chunked, bare);
    ASSERT_TRUE(readModelFile(root + "/weapons", "packed", packed));
    EXPECT_EQ(packed, bare);

    std::vector<Model> none(1);
    // This file does end in a good G3DB chunk, so it is the DR2D chunk before it that stops the
    // search.
    EXPECT_FALSE(readModelFile(root, "menu\\screen", none)) << "a DR2D chunk is not passed over";
    EXPECT_TRUE(none.empty());
    // Filled again, because the failed read before has just emptied it.
    none.resize(1);
    EXPECT_FALSE(readModelFile(root, "missing", none));
    EXPECT_TRUE(none.empty());
}

TEST(ModelFiles, LevelModelsFollowTheLevelFilesDramChunk)
{
    kit::TempGameFolder game;
    const auto g3db = kit::modelFile({fullModelObject()});
    const std::vector<std::uint8_t> payload(40, 1);
    kit::ByteWriter level;
    kit::writeChunk(level, "DRAM", payload, 3);
    level.bytes(g3db);
    kit::ByteWriter notLevel;
    // A WEAP chunk in front is fine for readModelFile, but a level file has to begin with DRAM.
    kit::writeChunk(notLevel, "WEAP", payload);
    notLevel.bytes(g3db);
    game.write("levels/3/Hero", level.data());
    // A negative level number is an ordinary folder name and must not be refused or turned
    // positive.
    game.write("levels/-2/Hero", level.data());
    game.write("levels/4/Hero", notLevel.data());

    const std::string root = game.path().string();
    std::vector<Model> models, negative;
    ASSERT_TRUE(readLevelModels(root, 3, "Hero", models));
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].bones.size(), 4u);
    // Asked for in capitals although the file is named Hero.
    ASSERT_TRUE(readLevelModels(root, -2, "HERO", negative));
    EXPECT_EQ(negative, models);
    EXPECT_FALSE(readLevelModels(root, 4, "Hero", models));
    EXPECT_TRUE(models.empty());
    // There is no folder for level 5.
    EXPECT_FALSE(readLevelModels(root, 5, "Hero", models));

    // The same from the level file's bytes, read once by the caller.
    std::vector<Model> fromBytes;
    // Must agree with the version that opens the file itself, in what it accepts as well as in
    // what it refuses.
    ASSERT_TRUE(readLevelModels(level.data(), fromBytes));
    EXPECT_EQ(fromBytes, negative);
    EXPECT_FALSE(readLevelModels(notLevel.data(), fromBytes));
    EXPECT_TRUE(fromBytes.empty());
}

// Placement -------------------------------------------------------------------------------------

// Rotation by a quarter turn about z (x goes to y), scaled by 2, moved by (10, 20, 30).
constexpr Matrix4 kTurnScaleMove{0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 20, 30, 1};

TEST(Placement, TransformPointPlacesPositionAndTurnsNormal)
{
    // The nines must all be replaced, while u and v must survive: transformPoint writes position
    // and normal only, so its caller has to set the texture coordinates.
    ModelPoint out{{9, 9, 9}, {9, 9, 9}, 0.5f, 0.25f};
    transformPoint(kTurnScaleMove, {1, 2, 3}, {1, 0, 0}, out);
    // The point is a row vector times the matrix: x is 2 x -2 + 10 = 6, y is 1 x 2 + 20 = 22 and z
    // is 3 x 2 + 30 = 36. The normal takes the same turn and scale but not the move.
    EXPECT_EQ(out.position, (std::array<float, 3>{10 - 4, 20 + 2, 30 + 6}));
    EXPECT_EQ(out.normal, (std::array<float, 3>{0, 2, 0})) << "turned and scaled, not renormalised";
    EXPECT_EQ(out.u, 0.5f);
    EXPECT_EQ(out.v, 0.25f);
}

Model placementModel()
{
    Model m;
    // Bone 2 claims points 3 to 8 of a model that has five, and point 3 also belongs to bone 1.
    // The placement tests use both: the range has to be cut, and the later bone wins the shared
    // point.
    m.bones = {{{0, 0, 0}, {0, 0, 0}, -1, 0, 2}, {{0, 0, 0}, {1, 1, 1}, 0, 2, 4}, {{0, 0, 0}, {5, 5, 5}, 1, 3, 9}};
    for (int i = 0; i < 5; ++i) {
        const auto f = static_cast<float>(i);
        m.points.push_back({{f, 1, 1}, {0, 0, 1}, f, -f});
    }
    return m;
}

TEST(Placement, TransformPointsPlacesEveryPointByOneMatrix)
{
    const Model m = placementModel();
    // Longer than the model's five points, so the call has to shrink it.
    std::vector<ModelPoint> out(17);
    m.transformPoints(kTurnScaleMove, out);
    ASSERT_EQ(out.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const float x = static_cast<float>(i);
        // No pivot is subtracted here, unlike in transformBonePoints: point (x, 1, 1) goes to (8,
        // 20 + 2x, 32).
        EXPECT_EQ(out[i].position, (std::array<float, 3>{10 - 2, 20 + 2 * x, 32})) << i;
        EXPECT_EQ(out[i].normal, (std::array<float, 3>{0, 0, 2})) << i;
        EXPECT_EQ(out[i].u, x);
    }
}

TEST(Placement, TransformBonePointsPlacesEachBonesPointsAboutItsPivot)
{
    const Model m = placementModel();
    Matrix4 move = kIdentityMatrix;
    // Elements 12 to 14 hold the move, so this shifts x by 100.
    move[12] = 100;
    const std::vector<Matrix4> matrices{kIdentityMatrix, kTurnScaleMove, move};
    std::vector<ModelPoint> out;
    m.transformBonePoints(matrices, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], m.points[0]);
    EXPECT_EQ(out[1], m.points[1]);
    // Bone 1: points 2 and 3 relative to the pivot (1, 1, 1).
    EXPECT_EQ(out[2].position, (std::array<float, 3>{10, 20 + 2, 30}));
    EXPECT_EQ(out[2].normal, (std::array<float, 3>{0, 0, 2}));
    // Bone 2 claims points 3 to 8, cut at the point count: it places the model's points 3 and 4
    // about its pivot (5, 5, 5), so point 3 is bone 2's, not bone 1's.
    EXPECT_EQ(out[3].position, (std::array<float, 3>{3 - 5 + 100, 1 - 5, 1 - 5}));
    EXPECT_EQ(out[3].normal, (std::array<float, 3>{0, 0, 1}));
    EXPECT_EQ(out[4].position, (std::array<float, 3>{4 - 5 + 100, 1 - 5, 1 - 5}));
}

TEST(Placement, TransformBonePointsWithFewerMatricesLeavesTheOtherBonesPointsAsCopied)
{
    const Model m = placementModel();
    // Only bone 0 has a matrix. Bones 1 and 2 are skipped, so their points keep the position they
    // have in the model.
    const std::vector<Matrix4> one{kTurnScaleMove};
    std::vector<ModelPoint> out;
    m.transformBonePoints(one, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].position, (std::array<float, 3>{10 - 2, 20, 32}));
    for (std::size_t i = 2; i < 5; ++i)
        EXPECT_EQ(out[i], m.points[i]) << i;
}

// Equal bits, or both not a number.
bool sameFloats(const float* a, const float* b, std::size_t n)
{
    // A NaN matches any other NaN, since its bits may depend on how it was computed. Everything
    // else is compared by bits, so 0 and -0 count as different.
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(a + i, b + i, sizeof(float)) != 0)
            return false;
    return true;
}

bool samePoint(const ModelPoint& a, const ModelPoint& b)
{
    return sameFloats(a.position.data(), b.position.data(), 3) && sameFloats(a.normal.data(), b.normal.data(), 3) &&
           sameFloats(&a.u, &b.u, 1) && sameFloats(&a.v, &b.v, 1);
}

// A point placed alone by the public rule: relative to the pivot, by the matrix.
ModelPoint placedAlone(const Matrix4& m, const ModelPoint& p, const std::array<float, 3>& pivot)
{
    // Starting from a copy keeps u and v, which transformPoint leaves alone.
    ModelPoint out = p;
    transformPoint(m, {p.position[0] - pivot[0], p.position[1] - pivot[1], p.position[2] - pivot[2]}, p.normal, out);
    return out;
}

// Bones of every run length from 0 to 21 points (runs are placed several points at a time where
// the processor can, the last few one at a time or again with the ones before them), each with
// a matrix of its own, some holding values that are no number, endless or huge: every point is
// placed to the bit as alone, whichever way the run went.
TEST(Placement, RunsOfEveryLengthArePlacedToTheBitAsPointsAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Model m;
    std::vector<Matrix4> matrices;
    std::uint32_t next = 0;
    // Lengths 0 to 21 come one after the other and give 231 points in all, each owned by exactly
    // one bone.
    for (std::uint32_t length = 0; length <= 21; ++length) {
        ModelBone bone;
        const auto f = static_cast<float>(length);
        // A pivot of its own for each length, so a point placed about a neighbouring bone's pivot
        // would be noticed.
        bone.pivot = {f, -2 * f, 0.5f};
        bone.firstPoint = next;
        bone.endPoint = next + length;
        m.bones.push_back(bone);
        next += length;
        Matrix4 matrix{};
        // The first twelve elements turn and scale with values up to 1.5; the last four, which
        // hold the move, reach 100.
        for (std::size_t i = 0; i < 16; ++i)
            matrix[i] = std::sin(f * 7 + static_cast<float>(i)) * (i >= 12 ? 100.0f : 1.5f);
        if (length == 9)
            matrix[5] = nan;
        if (length == 13)
            matrix[13] = inf;
        // Big enough that multiplying by the x of any of this bone's points, 119 or more from the
        // pivot, overflows to infinity.
        if (length == 17)
            matrix[0] = 3e38f;
        matrices.push_back(matrix);
    }
    for (std::uint32_t i = 0; i < next; ++i) {
        const auto f = static_cast<float>(i);
        m.points.push_back({{f, 0.5f * f - 3, -f}, {std::cos(f), std::sin(f), 0.25f}, f / 100, 1 - f / 100});
    }
    // The special values also have to come from the points, not just from the matrices: a negative
    // zero in a position and a NaN in a normal.
    m.points[20].position[1] = -0.0f;
    m.points[30].normal[2] = nan;

    // Three points, neither empty nor the right size, so the call has to resize before it places.
    std::vector<ModelPoint> out(3);
    m.transformBonePoints(matrices, out);
    ASSERT_EQ(out.size(), m.points.size());
    for (std::size_t b = 0; b < m.bones.size(); ++b)
        for (std::uint32_t j = m.bones[b].firstPoint; j < m.bones[b].endPoint; ++j)
            EXPECT_TRUE(samePoint(out[j], placedAlone(matrices[b], m.points[j], m.bones[b].pivot)))
                << "bone " << b << " point " << j;

    // Placed in place: the model's own points as the output give the same.
    Model own = m;
    // Input and output are the same memory. A point that is placed a second time together with its
    // neighbours must not start from its own placed position, or it would be moved twice.
    own.transformBonePoints(matrices, own.points);
    for (std::size_t j = 0; j < out.size(); ++j)
        EXPECT_TRUE(samePoint(own.points[j], out[j])) << "in place, point " << j;

    // One matrix for every point, and in place again.
    for (const std::size_t b : {std::size_t{3}, std::size_t{9}, std::size_t{20}}) {
        m.transformPoints(matrices[b], out);
        ASSERT_EQ(out.size(), m.points.size());
        for (std::size_t j = 0; j < out.size(); ++j)
            EXPECT_TRUE(samePoint(out[j], placedAlone(matrices[b], m.points[j], {0, 0, 0})))
                << "matrix " << b << " point " << j;
        Model same = m;
        same.transformPoints(matrices[b], same.points);
        for (std::size_t j = 0; j < out.size(); ++j)
            EXPECT_TRUE(samePoint(same.points[j], out[j])) << "in place, matrix " << b << " point " << j;
    }

    // Out of order and overlapping: the later bone's placement stands.
    Model crossed = m;
    // The first bone takes points 5 to 39 and the second points 0 to 20, so 5 to 20 are claimed
    // twice and the ranges run backwards.
    crossed.bones = {m.bones[21], m.bones[20]};
    crossed.bones[0].firstPoint = 5;
    crossed.bones[0].endPoint = 40;
    crossed.bones[1].firstPoint = 0;
    crossed.bones[1].endPoint = 21;
    const std::vector<Matrix4> two{matrices[21], matrices[20]};
    crossed.transformBonePoints(two, out);
    for (std::size_t j = 0; j < out.size(); ++j) {
        // The second bone is placed last and keeps all of its points, the first keeps 21 to 39,
        // and from 40 on the points are plain copies.
        const ModelPoint want = j < 21   ? placedAlone(two[1], m.points[j], crossed.bones[1].pivot)
                                : j < 40 ? placedAlone(two[0], m.points[j], crossed.bones[0].pivot)
                                         : m.points[j];
        EXPECT_TRUE(samePoint(out[j], want)) << "crossed, point " << j;
    }
}

TEST(Placement, ShadowVertexRunsOfEveryLengthArePlacedToTheBitAsVerticesAlone)
{
    Model m;
    std::vector<Matrix4> matrices;
    std::uint32_t next = 0;
    // Lengths 0 to 11 give 66 vertices, each in exactly one range.
    for (std::uint32_t length = 0; length <= 11; ++length) {
        m.vertexRanges.push_back({next, next + length});
        next += length;
        Matrix4 matrix{};
        for (std::size_t i = 0; i < 16; ++i)
            matrix[i] = std::cos(static_cast<float>(length * 5 + i)) * (i >= 12 ? 50.0f : 2.0f);
        matrices.push_back(matrix);
    }
    for (std::uint32_t i = 0; i < next + 2; ++i) // two vertices of no range, zero
        m.vertices.push_back({static_cast<float>(i), 1.5f - static_cast<float>(i), 0.25f * static_cast<float>(i)});
    // The sevens must not survive, not even at the places that no range covers.
    std::vector<float> out(5, 7.0f);
    m.transformVertices(matrices, out);
    ASSERT_EQ(out.size(), 3 * m.vertices.size());
    for (std::size_t r = 0; r < m.vertexRanges.size(); ++r) {
        const Matrix4& t = matrices[r];
        for (std::uint32_t j = m.vertexRanges[r].first; j < m.vertexRanges[r].end; ++j) {
            const std::array<float, 3>& p = m.vertices[j];
            float want[3];
            // The terms are added in this order because float addition rounds at every step:
            // another order may differ in the last bit, and the comparison is bit for bit.
            for (std::size_t k = 0; k < 3; ++k)
                want[k] = p[0] * t[k] + p[1] * t[4 + k] + p[2] * t[8 + k] + t[12 + k];
            EXPECT_TRUE(sameFloats(out.data() + 3 * j, want, 3)) << "range " << r << " vertex " << j;
        }
    }
    // The last two vertices belong to no range. Points without a bone are copied, but such
    // vertices come out as zero.
    EXPECT_EQ(std::vector<float>(out.end() - 6, out.end()), std::vector<float>(6, 0.0f));
}

TEST(Placement, TransformVerticesPlacesEachShadowBonesRange)
{
    Model m;
    m.vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    std::vector<float> out(3, 7.0f);
    m.transformVertices(std::vector<Matrix4>{kTurnScaleMove}, out);
    EXPECT_EQ(out, std::vector<float>(12, 0.0f)) << "no ranges: all zero";

    // There are four vertices and two matrices. The second range is cut to vertices 2 and 3. The
    // third would claim vertex 3 again but has no matrix, so the second range's placement stands.
    m.vertexRanges = {{0, 2}, {2, 10}, {3, 4}};
    Matrix4 move = kIdentityMatrix;
    move[14] = -1;
    m.transformVertices(std::vector<Matrix4>{kTurnScaleMove, move}, out);
    // By vertex: (1, 0, 0) goes to (10, 22, 30) and (0, 1, 0) to (8, 20, 30) by the turn; (0, 0,
    // 1) goes to (0, 0, 0) and (1, 1, 1) to (1, 1, 0) by the move of -1 in z.
    const std::vector<float> expected{10, 22, 30, 8, 20, 30, 0, 0, 0, 1, 1, 0};
    EXPECT_EQ(out, expected) << "range 1 is cut at the vertex count; range 2 has no matrix";
}

// What the placements give, written the plain way: everything copied (or zero) first, then each
// range with a matrix placed over it in bone order.
std::vector<ModelPoint> pointsCopiedThenPlaced(const Model& m, const std::vector<Matrix4>& matrices)
{
    std::vector<ModelPoint> out = m.points;
    // Bones beyond the matrices are not placed. A range that is reversed or starts past the end
    // gives the inner loop nothing to do, so neither needs a check of its own.
    for (std::size_t i = 0; i < std::min(m.bones.size(), matrices.size()); ++i)
        for (std::size_t j = m.bones[i].firstPoint; j < std::min<std::size_t>(m.bones[i].endPoint, out.size()); ++j) {
            // Read from the model and not from out, so a point claimed by two bones is placed once
            // by the later one instead of twice in a row.
            const auto& p = m.points[j].position;
            const auto& pivot = m.bones[i].pivot;
            transformPoint(matrices[i], {p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]}, m.points[j].normal,
                           out[j]);
        }
    return out;
}

std::vector<float> verticesZeroThenPlaced(const Model& m, const std::vector<Matrix4>& matrices)
{
    // Zero is the value that a vertex keeps when no range with a matrix reaches it.
    std::vector<float> out(3 * m.vertices.size(), 0.0f);
    for (std::size_t i = 0; i < std::min(m.vertexRanges.size(), matrices.size()); ++i)
        for (std::size_t j = m.vertexRanges[i].first; j < std::min<std::size_t>(m.vertexRanges[i].end, m.vertices.size());
             ++j)
            for (std::size_t k = 0; k < 3; ++k) {
                const auto& v = m.vertices[j];
                const Matrix4& x = matrices[i];
                out[3 * j + k] = v[0] * x[k] + v[1] * x[4 + k] + v[2] * x[8 + k] + x[12 + k];
            }
    return out;
}

TEST(Placement, PointsAndShadowVerticesComeOutTheSameWhateverOrderTheRangesAreIn)
{
    // Ranges one after the other are placed in one pass; any other layout takes the long way. Both
    // must give what copying first and placing over it gives, whatever the output held before.
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        std::size_t matrices;
    };
    // Each case gives the ranges and how many of them get a matrix. In the last one the second
    // range would overlap the first but has no matrix, so vertices and points 2 and 3 stay where
    // the first range put them.
    const Case cases[] = {
        {"one after the other", {{0, 3}, {3, 6}, {6, 10}, {10, 10}}, 4},
        {"with gaps before, between and after", {{1, 3}, {4, 6}, {8, 9}}, 3},
        {"empty and reversed ranges among them", {{0, 3}, {5, 2}, {3, 3}, {3, 10}}, 4},
        {"reaching and starting past the end", {{0, 4}, {4, 40}, {50, 60}}, 3},
        {"more ranges than matrices", {{0, 4}, {4, 8}, {8, 10}}, 2},
        {"overlapping", {{0, 5}, {3, 8}, {8, 10}}, 3},
        {"out of order", {{5, 10}, {0, 5}}, 2},
        {"a later range inside an earlier one", {{0, 10}, {2, 4}}, 2},
        {"overlapping only past the matrices", {{0, 6}, {2, 4}}, 1},
    };
    for (const Case& c : cases) {
        Model m;
        for (std::size_t i = 0; i < 10; ++i) {
            const auto f = static_cast<float>(i);
            m.points.push_back({{f, 2 * f, -f}, {0, f, 1}, 0.1f * f, 1 - 0.1f * f});
            m.vertices.push_back({f, -f, 3 * f});
        }
        std::vector<Matrix4> matrices;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const auto [first, end] = c.ranges[i];
            // The third pivot coordinate is the bone's index, and the matrix below moves x by 100
            // more for each bone, so a point placed by the wrong bone cannot match.
            m.bones.push_back({{0, 0, 0}, {1, 2, static_cast<float>(i)}, -1, first, end});
            m.vertexRanges.push_back({first, end});
            Matrix4 matrix = kTurnScaleMove;
            matrix[12] += 100.0f * static_cast<float>(i);
            if (i < c.matrices)
                matrices.push_back(matrix);
        }
        const std::vector<ModelPoint> points = pointsCopiedThenPlaced(m, matrices);
        const std::vector<float> vertices = verticesZeroThenPlaced(m, matrices);
        // Output that is empty, shorter than needed, exactly ten points long and longer than
        // needed. Left-over sevens in a gap would break the comparison, so gaps have to be written
        // as well.
        for (const std::size_t before : {0u, 4u, 10u, 40u}) {
            std::vector<ModelPoint> outPoints(before, ModelPoint{{7, 7, 7}, {7, 7, 7}, 7, 7});
            m.transformBonePoints(matrices, outPoints);
            EXPECT_EQ(outPoints, points) << c.what << ", " << before << " points before";
            std::vector<float> outVertices(before, 7.0f);
            m.transformVertices(matrices, outVertices);
            EXPECT_EQ(outVertices, vertices) << c.what << ", " << before << " floats before";
        }
    }
}

TEST(Placement, FindSideBone)
{
    struct Case {
        const char* name;
        std::vector<ModelBone> bones;
        std::int32_t negative;
        std::int32_t positive;
    };
    // Of the translation, the pivot and the rest, the search looks at the pivot's x, the parent
    // and whether the bone has points, so only these are given.
    auto bone = [](float x, std::int32_t parent, std::uint32_t first, std::uint32_t end) {
        return ModelBone{{0, 0, 0}, {x, 0, 0}, parent, first, end};
    };
    // The first number is the result for the negative side, the second for the positive side, and
    // -1 means none. A bone counts if its parent is not negative, its first and end points are
    // equal and its x is truly off the axis. The parent need not exist: 7 is accepted in a list of
    // one bone.
    const std::vector<Case> cases = {
        {"no bones", {}, -1, -1},
        {"one each side", {bone(0, -1, 0, 4), bone(-3, 0, 4, 4), bone(2, 0, 5, 5)}, 1, 2},
        {"the farthest wins", {bone(0, -1, 0, 4), bone(-1, 0, 4, 4), bone(-3, 0, 4, 4), bone(2, 0, 0, 0),
                               bone(5, 1, 0, 0)}, 2, 4},
        {"ties keep the lower index", {bone(-2, 0, 0, 0), bone(-2, 0, 0, 0), bone(2, 0, 0, 0), bone(2, 0, 0, 0)},
         0, 2},
        {"roots do not count", {bone(-3, -1, 0, 0), bone(3, -5, 0, 0)}, -1, -1},
        {"bones with points do not count", {bone(-3, 0, 0, 1), bone(3, 0, 2, 3), bone(-1, 0, 3, 3)}, 2, -1},
        {"a parent after the bone still counts", {bone(-3, 7, 0, 0)}, 0, -1},
        {"nothing left of the axis", {bone(0, 0, 0, 0), bone(1, 0, 0, 0)}, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model m;
        m.bones = c.bones;
        EXPECT_EQ(m.findSideBone(true), c.negative);
        EXPECT_EQ(m.findSideBone(false), c.positive);
    }
}

} // namespace
} // namespace duskward
