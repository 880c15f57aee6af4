// The open puzzle screen's models on the renderer, read back from the renderer's state: what is
// drawn when, the focal length, the spaces of the placements and the camera, the light, the
// texture bases and the textures handed over once per open.
#include "render/renderer_state.h"
#include "world/viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace duskward {
namespace {

// Turning by 90 degrees goes through sine and cosine in floats, which leaves tiny remainders where
// the exact result is 0 or 1.
constexpr float kNear = 1e-5f;

SharedImage texturePicture(std::uint32_t colour)
{
    RgbaImage image;
    image.width = 2;
    image.height = 2;
    image.pixels.assign(4, colour);
    return SharedImage(std::move(image));
}

ModelPoint point(std::array<float, 3> position, std::array<float, 3> normal = {0, 0, 1}, float u = 0.0f,
                 float v = 0.0f)
{
    ModelPoint p;
    p.position = position;
    p.normal = normal;
    p.u = u;
    p.v = v;
    return p;
}

// The indices count the model's own points from 0. Drawing has to shift them by the number of
// vertices already emitted.
MeshPart part(std::int32_t texture, std::vector<std::uint32_t> indices)
{
    MeshPart p;
    p.texture = texture;
    p.indices = std::move(indices);
    return p;
}

// A model of `points` points in a row along x, one triangle part on texture 0 and `textures`
// textures of 2 x 2 whose colour tells the model and the texture.
Model rowModel(std::size_t points, std::size_t textures, std::uint32_t tag)
{
    Model model;
    // The v coordinate carries the point's number, so a test can tell from a drawn vertex which
    // point it came from. The part below uses points 0 to 2, so a model needs at least three.
    for (std::size_t i = 0; i < points; ++i)
        model.points.push_back(point({static_cast<float>(i), 0, 0}, {0, 0, 1}, 0.5f, static_cast<float>(i)));
    model.parts.push_back(part(0, {0, 1, 2}));
    // The tag goes into the second-lowest byte and the texture's number into the lowest: tag 2 and
    // texture 2 give 0xFF000202.
    for (std::size_t t = 0; t < textures; ++t)
        model.textures.push_back(texturePicture(0xFF000000u | tag << 8 | static_cast<std::uint32_t>(t)));
    return model;
}

// The angles are in degrees, about x, y and z in that order.
PuzzleModelPlacement placement(std::int32_t model, std::array<float, 3> position = {},
                               std::array<float, 3> angles = {})
{
    PuzzleModelPlacement p;
    p.model = model;
    p.position = position;
    p.angles = angles;
    return p;
}

// The default lens of 240 gives a focal length of 640. With no other arguments the camera stands
// at the origin unturned, so what it sees equals the placed coordinates.
PuzzleCamera camera(std::uint32_t lens = 240, std::array<float, 3> position = {}, std::array<float, 3> angles = {})
{
    PuzzleCamera c;
    c.position = position;
    c.angles = angles;
    c.lens = lens;
    return c;
}

void expectNear(const ModelVertex& vertex, std::array<float, 3> place, const char* what)
{
    EXPECT_NEAR(vertex.x, place[0], kNear) << what;
    EXPECT_NEAR(vertex.y, place[1], kNear) << what;
    EXPECT_NEAR(vertex.z, place[2], kNear) << what;
}

class PuzzleModels : public ::testing::Test {
protected:
    PuzzleModels()
    {
        // The renderer state is shared by the whole program. It is reset before and after each
        // test, so that vertices, textures or a set flag cannot pass from one test to another.
        rendererState() = RendererState{};
        viewer->puzzle.reset("puzzle/lock");
        // The counts of points and textures differ between the models, so an offset taken from the
        // wrong model shows. Model 0 owns textures 0 and 1 of the joint list, model 1 owns 2 to 4.
        viewer->puzzle.models = {rowModel(3, 2, 1), rowModel(4, 3, 2)};
        // Tests that draw have to add placements themselves; models and a camera are already
        // there.
        host().cameras.push_back(camera());
    }
    ~PuzzleModels() override { rendererState() = RendererState{}; }

    PuzzleScript& host() { return viewer->puzzle.script; }
    static RendererState& renderer() { return rendererState(); }

    // The renderer holds something from an earlier frame.
    static void fillRenderer()
    {
        RendererState& r = renderer();
        r.modelVertices.resize(5);
        r.modelParts.resize(2);
        r.ambient = {0.5f, 0.5f, 0.5f};
        r.focalLength = 123.0f;
    }

    std::unique_ptr<Viewer> viewer = std::make_unique<Viewer>();
};

TEST(PuzzleScreenMember, ANewViewerHasNoPuzzleScreen)
{
    const auto viewer = std::make_unique<Viewer>();
    EXPECT_TRUE(viewer->puzzle.name.empty());
    EXPECT_TRUE(viewer->puzzle.models.empty());
    EXPECT_TRUE(viewer->puzzle.script.sprites.empty());
    EXPECT_TRUE(viewer->puzzle.script.contexts.empty());
    EXPECT_TRUE(viewer->puzzle.screenFile.bitmaps.empty());
    // No list has been handed over yet. The member holds the number of the last list whose
    // textures went to the renderer, not a count of models.
    EXPECT_EQ(viewer->puzzleModelsUploaded, 0u);
}

TEST_F(PuzzleModels, WithoutPlacementsModelsOrACameraTheGeometryIsEmpty)
{
    struct Case {
        const char* what;
        bool placements;
        bool models;
        bool cameras;
    };
    // Each case leaves out exactly one of the three things drawing needs, so each has to be
    // checked for itself.
    const Case cases[] = {
        {"no placements", false, true, true},
        {"no models", true, false, true},
        {"no camera", true, true, false},
    };
    for (const Case& c : cases) {
        rendererState() = RendererState{};
        // Without leftovers the empty vertices and parts would prove nothing. Drawing must clear
        // them, or the models of an earlier frame would stay in the renderer.
        fillRenderer();
        host().placements.clear();
        if (c.placements)
            host().placements.push_back(placement(0));
        host().cameras.clear();
        if (c.cameras)
            host().cameras.push_back(camera());
        std::vector<Model> models = {rowModel(3, 2, 1)};
        if (!c.models)
            models.clear();
        viewer->puzzle.models = models;
        viewer->drawPuzzleModels();
        EXPECT_TRUE(renderer().modelVertices.empty()) << c.what;
        EXPECT_TRUE(renderer().modelParts.empty()) << c.what;
        EXPECT_FALSE(renderer().modelTexturesDirty) << c.what << ": no textures handed over";
        EXPECT_EQ(viewer->puzzleModelsUploaded, 0u) << c.what;
        EXPECT_EQ(renderer().focalLength, 123.0f) << c.what << ": nothing else changes";
    }
}

TEST_F(PuzzleModels, TheFocalLengthIsEightThirdsOfTheLensAtLeastOne)
{
    struct Case {
        std::uint32_t lens;
        float focal;
    };
    // The lens is read as signed and then raised to at least 1. Lens 3 gives 3 * 8 / 3 = 8, while
    // 0 and the two values with the top bit set are treated as 1 and give 8 / 3. Read as unsigned,
    // those two would give enormous focal lengths.
    const Case cases[] = {
        {0, 8.0f / 3.0f},
        {static_cast<std::uint32_t>(-5), 8.0f / 3.0f}, // read as signed
        {1, 8.0f / 3.0f},
        {3, 8.0f},
        {240, 640.0f},
        {0x80000000u, 8.0f / 3.0f},
    };
    host().placements.push_back(placement(0));
    for (const Case& c : cases) {
        host().cameras = {camera(c.lens)};
        viewer->drawPuzzleModels();
        EXPECT_FLOAT_EQ(renderer().focalLength, c.focal) << c.lens;
    }
}

TEST_F(PuzzleModels, PlacementsOfMissingModelsAreSkippedWithoutShiftingTheVertices)
{
    // Models 3 and -1 do not exist. Model 1 comes first with vertices 0 to 3, then model 0 with 4
    // to 6, so model 0's indices {0, 1, 2} become {4, 5, 6}. A skipped placement adds nothing to
    // that offset.
    host().placements = {placement(3), placement(1), placement(-1), placement(0)};
    viewer->drawPuzzleModels();
    const RendererState& r = renderer();
    ASSERT_EQ(r.modelVertices.size(), 4u + 3u);
    ASSERT_EQ(r.modelParts.size(), 2u);
    EXPECT_EQ(r.modelParts[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(r.modelParts[1].indices, (std::vector<std::uint32_t>{4, 5, 6}));
    EXPECT_EQ(r.modelParts[0].texture, 2) << "model 1's textures follow model 0's two";
    EXPECT_EQ(r.modelParts[1].texture, 0);
    EXPECT_EQ(r.modelVertices[3].v, 3.0f) << "model 1's last point";
    EXPECT_EQ(r.modelVertices[4].v, 0.0f) << "model 0's first point";
}

TEST_F(PuzzleModels, TwoPlacementsOfOneModelEmitItTwice)
{
    // The vertices are emitted again because each placement has its own position, so the second
    // part's indices move on by 3. The texture offset belongs to the model, not to the placement,
    // and stays 0.
    host().placements = {placement(0, {0, 0, 0}), placement(0, {0, 10, 0})};
    viewer->drawPuzzleModels();
    const RendererState& r = renderer();
    ASSERT_EQ(r.modelVertices.size(), 6u);
    ASSERT_EQ(r.modelParts.size(), 2u);
    EXPECT_EQ(r.modelParts[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(r.modelParts[1].indices, (std::vector<std::uint32_t>{3, 4, 5}));
    EXPECT_EQ(r.modelParts[0].texture, 0);
    EXPECT_EQ(r.modelParts[1].texture, 0) << "the same textures";
    expectNear(r.modelVertices[1], {1, 0, 0}, "first placement");
    expectNear(r.modelVertices[4], {1, 10, 0}, "second placement");
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r.modelVertices[i].u, 0.5f);
        EXPECT_EQ(r.modelVertices[i].v, static_cast<float>(i % 3));
    }
}

TEST_F(PuzzleModels, PartsAreOpaqueWithTheirOwnModelsTexturesOrNone)
{
    Model& second = viewer->puzzle.models[1];
    second.parts = {part(0, {0, 1, 2}), part(2, {1, 2, 3}), part(3, {0, 2, 3}), part(-1, {0, 1, 3}),
                    part(-7, {0, 1, 2})};
    // Model 0 has textures 0 and 1. Its texture 2 would be a valid entry in the joint list, namely
    // model 1's first, so the number must be checked against the model's own count before the
    // offset is added.
    viewer->puzzle.models[0].parts = {part(2, {0, 1, 2}), part(1, {0, 1, 2})};
    host().placements = {placement(0), placement(1)};
    // Sets the ambient light to 0.5, so the zeros checked at the end must have been written by
    // drawing.
    fillRenderer();
    viewer->drawPuzzleModels();
    const RendererState& r = renderer();
    struct Expected {
        std::int32_t texture;
        std::uint32_t firstIndex;
    };
    // Model 0 emits 3 vertices and 2 textures, which are the offsets for model 1: its part with
    // texture 2 and first index 1 becomes texture 4 and index 4. A texture of -1 means none,
    // whichever way the number was out of range.
    const Expected expected[] = {
        {-1, 0}, // texture 2 of a model of two: not the next model's first
        {1, 0},
        {2, 3},  // the second model's textures start at 2
        {4, 4},
        {-1, 3}, // texture 3 of a model of three
        {-1, 3},
        {-1, 3},
    };
    ASSERT_EQ(r.modelParts.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ModelPart& drawn = r.modelParts[i];
        EXPECT_EQ(drawn.texture, expected[i].texture) << i;
        EXPECT_EQ(drawn.indices.at(0), expected[i].firstIndex) << i;
        EXPECT_EQ(drawn.additive, 0) << i;
        EXPECT_EQ(drawn.fixedColour, 0) << i;
        EXPECT_EQ(drawn.blend, -1) << i;
        EXPECT_EQ(drawn.glass, 0) << i;
    }
    EXPECT_EQ(r.ambient.x, 0.0f);
    EXPECT_EQ(r.ambient.y, 0.0f);
    EXPECT_EQ(r.ambient.z, 0.0f);
}

TEST_F(PuzzleModels, PlacementsTurnAboutXThenYThenZAndTheCameraSeesThroughItsTransposedMatrix)
{
    struct Case {
        const char* what;
        std::array<float, 3> point;
        std::array<float, 3> normal;
        PuzzleModelPlacement placement;
        PuzzleCamera camera;
        std::array<float, 3> seen;
        std::array<float, 3> seenNormal;
    };
    // The camera is undone by the transposed matrix: turned 90 degrees about z, it sees (-1, 0, 0)
    // at (0, 1, 0), where the untransposed matrix would give (0, -1, 0). In the case with two
    // angles the other order would take z to (0, -1, 0). The last case adds the placement and
    // subtracts the camera, 1 + 10 - 5 = 6 for x, and leaves the normal alone because moving does
    // not turn it.
    const Case cases[] = {
        {"a point turned 90 degrees about z, camera at rest", {1, 0, 0}, {1, 0, 0}, placement(0, {}, {0, 0, 90}),
         camera(), {0, 1, 0}, {0, 1, 0}},
        {"a camera turned 90 degrees about z", {0, 0, 0}, {-1, 0, 0}, placement(0, {-1, 0, 0}),
         camera(240, {}, {0, 0, 90}), {0, 1, 0}, {0, 1, 0}},
        {"about x", {0, 1, 0}, {0, 0, 1}, placement(0, {}, {90, 0, 0}), camera(), {0, 0, 1}, {0, -1, 0}},
        {"about y", {0, 0, 1}, {1, 0, 0}, placement(0, {}, {0, 90, 0}), camera(), {1, 0, 0}, {0, 0, -1}},
        // Rx(90) Ry(90): z turns onto x by Ry, and x stays under Rx.
        {"x after y", {0, 0, 1}, {0, 1, 0}, placement(0, {}, {90, 90, 0}), camera(), {1, 0, 0}, {0, 0, 1}},
        {"placed and seen from a moved camera", {1, 2, 3}, {0, 0, 1}, placement(0, {10, 20, 30}),
         camera(240, {5, 5, 5}), {6, 17, 28}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        Model model;
        model.points = {point(c.point, c.normal)};
        // The triangle uses its one point three times, so there is a single vertex to compare. Its
        // texture is none, since the model has no textures.
        model.parts = {part(-1, {0, 0, 0})};
        viewer->puzzle.models = {model};
        host().placements = {c.placement};
        host().cameras = {c.camera};
        viewer->drawPuzzleModels();
        ASSERT_EQ(renderer().modelVertices.size(), 1u) << c.what;
        const ModelVertex& v = renderer().modelVertices[0];
        expectNear(v, c.seen, c.what);
        EXPECT_NEAR(v.normalX, c.seenNormal[0], kNear) << c.what;
        EXPECT_NEAR(v.normalY, c.seenNormal[1], kNear) << c.what;
        EXPECT_NEAR(v.normalZ, c.seenNormal[2], kNear) << c.what;
    }
}

TEST_F(PuzzleModels, PointsAreLitByTheFirstLightOrWhiteFromTheCamera)
{
    // Points at the origin facing the light at (10, 0, 0) in different directions.
    Model model;
    // The light lies toward +x, so the brightness is the x part of each normal, with values below
    // zero raised to 0. The last normal has length 2 and gives 2: normals are not brought to
    // length 1 and the result is not capped.
    model.points = {point({0, 0, 0}, {1, 0, 0}), point({0, 0, 0}, {-1, 0, 0}), point({0, 0, 0}, {0, 1, 0}),
                    point({0, 0, 0}, {0.6f, 0.8f, 0}), point({0, 0, 0}, {2, 0, 0})};
    model.parts = {part(-1, {0, 1, 2})};
    viewer->puzzle.models = {model};
    host().placements = {placement(0)};
    PuzzleLight light;
    light.position = {10, 0, 0};
    light.colour = 0x0080FF; // red 255, green 128, blue 0
    // This white light would brighten the point facing -x and add blue. The expected zeros show
    // that the second record has no effect.
    PuzzleLight second;
    second.position = {-10, 0, 0};
    second.colour = 0xFFFFFF;
    host().lights = {light, second};
    // The camera elsewhere and turned: the light is taken into its space with the points.
    host().cameras = {camera(240, {3, -4, 7}, {10, 20, 30})};
    viewer->drawPuzzleModels();
    // This refers to the renderer's own list, so after the second drawing below it shows the new
    // vertices without being fetched again.
    const std::vector<ModelVertex>& vertices = renderer().modelVertices;
    ASSERT_EQ(vertices.size(), 5u);
    // The light is 10 away and the first point still gets the full 1.0, so distance does not
    // weaken it. Green is scaled by 128 / 255: a brightness of 0.6 gives about 0.301.
    const float brightness[] = {1.0f, 0.0f, 0.0f, 0.6f, 2.0f};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(vertices[i].lightR, brightness[i], kNear) << i;
        EXPECT_NEAR(vertices[i].lightG, brightness[i] * 128.0f / 255.0f, kNear) << i;
        EXPECT_EQ(vertices[i].lightB, 0.0f) << i;
    }

    // Without a light record: white light at the camera. A point 5 in front of the camera lit
    // from behind is black; one facing the camera is fully lit.
    model.points = {point({0, 0, 5}, {0, 0, -1}), point({0, 0, 5}, {0, 0, 1}), point({0, 0, 5}, {0, 0.6f, -0.8f})};
    // The viewer holds its own copy of the model, so the changed points have to be assigned again
    // before drawing.
    viewer->puzzle.models = {model};
    host().lights.clear();
    host().cameras = {camera()};
    viewer->drawPuzzleModels();
    ASSERT_EQ(vertices.size(), 3u);
    // From (0, 0, 5) the direction to the camera is (0, 0, -1). The three normals give 1, then -1
    // raised to 0, then 0.8.
    const float lit[] = {1.0f, 0.0f, 0.8f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(vertices[i].lightR, lit[i], kNear) << i;
        EXPECT_NEAR(vertices[i].lightG, lit[i], kNear) << i;
        EXPECT_NEAR(vertices[i].lightB, lit[i], kNear) << i;
    }
}

TEST_F(PuzzleModels, TexturesAreHandedOverOncePerOpen)
{
    host().placements = {placement(0)};
    RendererState& r = renderer();
    viewer->drawPuzzleModels();
    EXPECT_TRUE(r.modelTexturesDirty);
    // Just model 0 is placed, yet the textures of both models are handed over, 2 + 3, because the
    // part texture numbers count through the joint list.
    ASSERT_EQ(r.modelTextures.size(), 5u) << "all models' textures, model by model";
    EXPECT_EQ(r.modelTextures[1].side, 2);
    EXPECT_EQ(r.modelTextures[1].pixels, std::vector<std::uint32_t>(4, 0xFF000101u));
    // Entry 4 is model 1's texture 2, after the two textures of model 0.
    EXPECT_EQ(r.modelTextures[4].pixels, std::vector<std::uint32_t>(4, 0xFF000202u));
    EXPECT_EQ(viewer->puzzleModelsUploaded, viewer->puzzle.modelListNumber);

    // Clears the flag and the list by hand, as if the renderer had taken the textures. If a later
    // drawing handed them over again, both would be filled once more.
    r.modelTexturesDirty = false;
    r.modelTextures.clear();
    viewer->drawPuzzleModels();
    viewer->drawPuzzleModels();
    EXPECT_FALSE(r.modelTexturesDirty);
    EXPECT_TRUE(r.modelTextures.empty());

    // The next open's list has a new number, even with the same models at the same address.
    viewer->puzzle.reset("puzzle/lock");
    // The screen's name is the same as before, so the new list number is what tells the two opens
    // apart. The tag 7 makes the new texture's colour differ from the earlier ones.
    viewer->puzzle.models = {rowModel(3, 1, 7)};
    host().placements = {placement(0)};
    host().cameras = {camera()};
    viewer->drawPuzzleModels();
    EXPECT_TRUE(r.modelTexturesDirty);
    ASSERT_EQ(r.modelTextures.size(), 1u);
    EXPECT_EQ(r.modelTextures[0].pixels, std::vector<std::uint32_t>(4, 0xFF000700u));
    EXPECT_EQ(viewer->puzzleModelsUploaded, viewer->puzzle.modelListNumber);
}

} // namespace
} // namespace duskward
