// The puzzle screen's record and the frame's model geometry on its own: a new open empties the
// screen and numbers its model list anew; the geometry's limits hold against placements that
// would emit more than a frame may; its lists keep their storage.
#include "screens/puzzle_screen.h"

#include "tests/screens/puzzle_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace duskward::puzzletest {
namespace {

// A model of `points` points and one part of `indices` indices, all naming point 0.
Model modelOf(std::size_t points, std::size_t indices)
{
    Model model;
    model.points.resize(points);
    MeshPart part;
    part.indices.assign(indices, 0);
    model.parts.push_back(part);
    return model;
}

PuzzleModelPlacement placementOf(std::int32_t model)
{
    PuzzleModelPlacement p;
    p.model = model;
    return p;
}

TEST(PuzzleScreenRecord, ANewOpenEmptiesTheScreenAndNumbersItsModelListAnew)
{
    PuzzleScreen screen;
    EXPECT_NE(screen.modelListNumber, 0u) << "0 names no list";
    ASSERT_TRUE(startExample(screen.script, [](ScriptAssembler&) {}));
    screen.name = "\\puzzle/old";
    screen.screenFile.texts = {"old"};
    screen.models.resize(2);
    const std::uint64_t before = screen.modelListNumber;

    screen.reset("puzzle/new");
    EXPECT_EQ(screen.name, "puzzle/new");
    EXPECT_EQ(screen.screenFile, ScreenFile{});
    EXPECT_TRUE(screen.models.empty());
    EXPECT_TRUE(screen.script.sprites.empty());
    EXPECT_TRUE(screen.script.contexts.empty());
    EXPECT_NE(screen.modelListNumber, before);
    EXPECT_NE(screen.modelListNumber, 0u);

    // The number never comes back to 0, even when it wraps.
    screen.modelListNumber = ~std::uint64_t{0};
    screen.reset("again");
    EXPECT_EQ(screen.modelListNumber, 1u);
}

TEST(PuzzleModelGeometry, AFrameEmitsNoMoreThanItsVertexAndIndexLimits)
{
    struct Case {
        const char* what;
        std::vector<Model> models;
        std::vector<std::int32_t> placements;
        std::size_t vertices;
        std::size_t indices;
    };
    // Three placements of 300,000 points fit in 2^20 vertices, a fourth does not; it is left out
    // with every placement after it, however small.
    const std::size_t many = 300000;
    const Case cases[] = {
        {"vertices", {modelOf(many, 3), modelOf(3, 3)}, {0, 1, 0, 0, 0, 1}, 3 * many + 3, 4 * 3},
        {"vertices to the last one", {modelOf(kPuzzleModelVertexLimit / 2, 3)}, {0, 0, 0}, kPuzzleModelVertexLimit,
         2 * 3},
        {"indices", {modelOf(3, 1500000), modelOf(3, 3)}, {0, 1, 0, 0, 1}, 3 * 3, 2 * 1500000 + 3},
        {"indices to the last one", {modelOf(3, kPuzzleModelIndexLimit / 4)}, {0, 0, 0, 0, 0}, 4 * 3,
         kPuzzleModelIndexLimit},
    };
    for (const Case& c : cases) {
        PuzzleScript host;
        host.cameras.resize(1);
        for (const std::int32_t model : c.placements)
            host.placements.push_back(placementOf(model));
        PuzzleModelGeometry geometry;
        EXPECT_TRUE(buildPuzzleModelGeometry(host, c.models, geometry)) << c.what;
        EXPECT_EQ(geometry.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(geometry.indexCount, c.indices) << c.what;
        std::size_t indices = 0;
        for (const ModelPart& part : geometry.usedParts())
            indices += part.indices.size();
        EXPECT_EQ(indices, c.indices) << c.what;
    }
}

TEST(PuzzleModelGeometry, TheListsKeepTheirRoomAcrossFrames)
{
    PuzzleScript host;
    host.cameras.resize(1);
    host.placements = {placementOf(0), placementOf(1), placementOf(0)};
    const std::vector<Model> models = {modelOf(5, 6), modelOf(4, 9)};
    PuzzleModelGeometry geometry;
    ASSERT_TRUE(buildPuzzleModelGeometry(host, models, geometry));
    ASSERT_EQ(geometry.partCount, 3u);
    const ModelVertex* vertices = geometry.vertices.data();
    const std::uint32_t* indices = geometry.parts[1].indices.data();

    // A smaller frame, then the same again: the parts past the frame's stay, with their room.
    host.placements.pop_back();
    ASSERT_TRUE(buildPuzzleModelGeometry(host, models, geometry));
    EXPECT_EQ(geometry.partCount, 2u);
    EXPECT_EQ(geometry.usedParts().size(), 2u);
    EXPECT_EQ(geometry.parts.size(), 3u);
    EXPECT_EQ(geometry.vertices.size(), 9u);
    EXPECT_EQ(geometry.parts[1].indices, std::vector<std::uint32_t>(9, 5)) << "counted from the placement's base";
    EXPECT_EQ(geometry.vertices.data(), vertices);
    EXPECT_EQ(geometry.parts[1].indices.data(), indices);

    // Nothing to draw: empty lists.
    host.cameras.clear();
    EXPECT_FALSE(buildPuzzleModelGeometry(host, models, geometry));
    EXPECT_TRUE(geometry.vertices.empty());
    EXPECT_TRUE(geometry.usedParts().empty());
    EXPECT_EQ(geometry.indexCount, 0u);
}

} // namespace
} // namespace duskward::puzzletest
