// Model submission: the processor's vertex lighting, the parts handed to the renderer, the glass
// copy in views with a view matrix, and the flat and volume shadows. The camera of most tests sits
// at the world's origin looking along +y, so that camera space is world space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/allocation_count.h"
#include "render/renderer.h"
#include "render/renderer_state.h"
#include "render/scene_draw_list.h"
#include "render_fixture.h"

namespace {

using namespace duskward;
using Vec3 = std::array<float, 3>;
using Submission = rendertest::RendererTest;

constexpr float kCameraFloor = 32.0f / 255.0f;

CameraView cameraAt(const Vec3& position)
{
    CameraView view;
    view.position = position;
    view.rotation = kIdentityRotation;
    view.focalLength = 320.0f;
    return view;
}

ModelPoint point(const Vec3& position, const Vec3& normal = {0, 0, 1}, float u = 0, float v = 0)
{
    ModelPoint p;
    p.position = position;
    p.normal = normal;
    p.u = u;
    p.v = v;
    return p;
}

// A model of the given points and no parts.
Model pointModel(const std::vector<ModelPoint>& points)
{
    Model model;
    model.points = points;
    return model;
}

SceneDrawItem& itemOf(SceneDrawList& list, const Model& model)
{
    SceneDrawItem& item = list.append();
    item.model = &model;
    item.points = model.points;
    return item;
}

// The vertices the last submission handed to the renderer.
const std::vector<ModelVertex>& drawn()
{
    return rendererState().modelVertices;
}

// And its parts.
const std::vector<ModelPart>& drawnParts()
{
    return rendererState().modelParts;
}

Vec3 colourOf(const ModelVertex& v)
{
    return {v.lightR, v.lightG, v.lightB};
}

void expectColour(const Vec3& got, const Vec3& expected, const std::string& what, float tolerance = 1e-6f)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], expected[k], tolerance) << what << " channel " << k;
}

TEST_F(Submission, FlatItemIgnoresItsLightingAndEveryLight)
{
    const Model model = pointModel({point({0, 100, 0}, {0, -1, 0})});
    const SceneLight bright{0, 99, 0, 1, 1, 1, 0, 500};
    for (float lighting : {-1.0f, 0.0f, 0.7f}) {
        SceneDrawList list;
        SceneDrawItem& item = itemOf(list, model);
        item.lighting = lighting;
        item.look.flat = 1;
        item.look.red = 51;
        item.look.green = 102;
        item.look.blue = 204;
        list.submitModels(cameraAt({0, 0, 0}), false, {&bright, 1});
        ASSERT_EQ(drawn().size(), 1u);
        expectColour(colourOf(drawn()[0]), {0.2f, 0.4f, 0.8f}, "lighting " + std::to_string(lighting));
    }
}

TEST_F(Submission, CameraLightIsBrightestFacingTheEyeOverAFloorOf32)
{
    struct Case {
        const char* what;
        float lighting;
        Vec3 normal;
        float grey;
    };
    const float half = std::sqrt(0.5f);
    const Case cases[] = {
        {"strength 0 facing the eye", 0.0f, {0, -1, 0}, kCameraFloor},
        {"strength 0 edge-on", 0.0f, {1, 0, 0}, kCameraFloor},
        {"strength 1 edge-on", 1.0f, {0, 0, 1}, kCameraFloor},
        {"strength 1 facing away", 1.0f, {0, 1, 0}, kCameraFloor},
        {"strength 0.5 facing the eye", 0.5f, {0, -1, 0}, 0.5f + kCameraFloor},
        {"strength 1 at 45 degrees", 1.0f, {half, -half, 0}, half + kCameraFloor},
    };
    const SceneLight ignored{0, 99, 0, 1, 1, 1, 0, 500};
    for (const Case& c : cases) {
        const Model model = pointModel({point({0, 100, 0}, c.normal)});
        SceneDrawList list;
        itemOf(list, model).lighting = c.lighting;
        list.submitModels(cameraAt({0, 0, 0}), false, {&ignored, 1});
        ASSERT_EQ(drawn().size(), 1u);
        expectColour(colourOf(drawn()[0]), {c.grey, c.grey, c.grey}, c.what);
    }
    // Exactly 32/255 with strength 0, whatever the angle.
    const Model model = pointModel({point({0, 100, 0}, {0.3f, -0.2f, 0.9f})});
    SceneDrawList list;
    itemOf(list, model).lighting = 0.0f;
    list.submitModels(cameraAt({0, 0, 0}), false, {});
    EXPECT_EQ(drawn()[0].lightR, kCameraFloor);
    EXPECT_EQ(drawn()[0].lightB, kCameraFloor);
}

TEST_F(Submission, SceneLightsAddTheirColourByWeightAndAngle)
{
    struct Case {
        const char* what;
        std::vector<SceneLight> lights;
        Vec3 colour;
    };
    // The point sits at (0, 100, 0) facing up (+z).
    const Case cases[] = {
        {"no light", {}, {0, 0, 0}},
        {"radius 0", {{0, 100, 50, 1, 1, 1, 0, 0}}, {0, 0, 0}},
        {"at the radius", {{0, 100, 100, 1, 1, 1, 0, 100}}, {0, 0, 0}},
        {"beyond the radius", {{0, 100, 120, 1, 1, 1, 0, 100}}, {0, 0, 0}},
        {"halfway, no inner radius", {{0, 100, 50, 1, 0.5f, 0.25f, 0, 100}}, {1.5f, 0.75f, 0.375f}},
        {"at the light, no inner radius", {{0, 100, 0.001f, 1, 1, 1, 0, 100}}, {2, 2, 2}},
        {"inside the inner radius", {{0, 100, 50, 1, 1, 1, 60, 100}}, {1, 1, 1}},
        {"between the radii", {{0, 100, 50, 1, 1, 1, 20, 100}}, {0.78125f, 0.78125f, 0.78125f}},
        {"beside the surface", {{50, 100, 0, 1, 1, 1, 0, 100}}, {0, 0, 0}},
        {"below the surface", {{0, 100, -50, 1, 1, 1, 0, 100}}, {0, 0, 0}},
        {"at 45 degrees", {{30, 100, 30, 1, 1, 1, 60, 100}}, {std::sqrt(0.5f), std::sqrt(0.5f), std::sqrt(0.5f)}},
        {"two lights, not clamped",
         {{0, 100, 0.001f, 1, 0, 0, 0, 100}, {0, 100, 0.001f, 1, 1, 0, 0, 100}},
         {4, 2, 0}},
    };
    const Model model = pointModel({point({0, 100, 0}, {0, 0, 1})});
    for (const Case& c : cases) {
        SceneDrawList list;
        itemOf(list, model);
        list.submitModels(cameraAt({0, 0, 0}), false, c.lights);
        ASSERT_EQ(drawn().size(), 1u);
        expectColour(colourOf(drawn()[0]), c.colour, c.what, 1e-4f);
    }
}

TEST_F(Submission, ScenePointLightIsMeasuredAtThePivotPlacedLikeThePoint)
{
    // The point at model (0, 0, 0) facing up; its pivot at model (0, 300, 0). The item is turned a
    // quarter about z and moved to (0, 100, 0): the pivot lands at (-300, 100, 0) in the world.
    const Model model = pointModel({point({0, 0, 0}, {0, 0, 1})});
    const SceneLight nearPivot{-300, 100, 50, 1, 0, 0, 0, 100};
    const SceneLight nearPoint{0, 100, 50, 0, 1, 0, 0, 100};
    for (const bool pivots : {false, true}) {
        SceneDrawList list;
        SceneDrawItem& item = itemOf(list, model);
        item.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
        item.translation = {0, 100, 0};
        if (pivots)
            item.pointPivots = {0, 300, 0};
        const std::vector<SceneLight> lights{nearPivot, nearPoint};
        list.submitModels(cameraAt({0, 0, 0}), false, lights);
        // The red light reaches the pivot from 50 straight above (weight 1.5); the green one is
        // then 300 units away and adds nothing; without pivots it is the other way round.
        ASSERT_EQ(drawn().size(), 1u);
        const Vec3 expected = pivots ? Vec3{1.5f, 0, 0} : Vec3{0, 1.5f, 0};
        expectColour(colourOf(drawn()[0]), expected, pivots ? "pivots" : "no pivots", 1e-4f);
    }
}

// The colour the lights give a point lit at `at` (world) with world normal `n`, worked out in
// double straight from the rule: each light adds max(0, (D . n) / |D| k) times its colour.
Vec3 expectedLight(const std::vector<SceneLight>& lights, const std::array<double, 3>& at,
                   const std::array<double, 3>& n)
{
    std::array<double, 3> sum{};
    for (const SceneLight& light : lights) {
        const double r2 = double(light.radius) * light.radius;
        const std::array<double, 3> d{light.x - at[0], light.y - at[1], light.z - at[2]};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (r2 <= 0 || d2 >= r2 + 900)
            continue;
        const double inner2 = double(light.innerRadius) * light.innerRadius;
        const double k = light.innerRadius <= 0 ? (r2 - d2) * 2 / r2
                         : d2 < inner2          ? 1.0
                                                : (r2 - d2) / std::max(1.0, r2 - inner2);
        if (k <= 0)
            continue;
        const double s = (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) / std::sqrt(d2);
        const double amount = std::max(0.0, s * k);
        sum[0] += amount * light.red;
        sum[1] += amount * light.green;
        sum[2] += amount * light.blue;
    }
    return {float(sum[0]), float(sum[1]), float(sum[2])};
}

// Restores the default way of summing the scene lights when the test ends.
struct WideLighting {
    explicit WideLighting(bool allowed) { allowWideSceneVertices(allowed); }
    ~WideLighting() { allowWideSceneVertices(true); }
};

TEST_F(Submission, EveryPointOfALargeItemIsPlacedAndLitOnItsOwnTheSameWayWideOrNarrow)
{
    // 13 points (eight, four and one at a time) in a turned and moved item, the first six with
    // pivots; a tilted camera; lights with and without an inner radius, and one out of reach.
    std::vector<ModelPoint> points;
    for (int i = 0; i < 13; ++i) {
        const float a = 0.7f * float(i);
        points.push_back(point({float(i * 7 - 40), float(i % 5) * 9.0f, float(i % 3) * 11.0f},
                               {std::cos(a), std::sin(a) * 0.6f, 0.8f * ((i % 2) ? 1.0f : -1.0f)}, 0.01f * float(i),
                               1.0f - 0.02f * float(i)));
    }
    const Model model = pointModel(points);
    const std::vector<SceneLight> lights{{-20, 180, 40, 1.0f, 0.5f, 0.25f, 0, 150},
                                         {30, 140, -10, 0.2f, 0.9f, 0.4f, 35, 120},
                                         {10, 160, 90, 0.3f, 0.3f, 1.0f, 0, 80},
                                         {5000, 0, 0, 1, 1, 1, 0, 100}};
    const Matrix3 rotation{0, -1, 0, 1, 0, 0, 0, 0, 1};
    const Vec3 translation{0, 150, 20};
    const std::vector<float> pivots{0, 0, 0, 0, 0, 0, 10, 5, 0, 10, 5, 0, -30, 20, 10, -30, 20, 10};
    CameraView view = cameraAt({5, -50, 80});
    const float tilt = 0.3f;
    view.rotation = {1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt)};

    std::vector<std::vector<ModelVertex>> runs;
    for (const bool wide : {true, false}) {
        const WideLighting way(wide);
        SceneDrawList list;
        SceneDrawItem& item = itemOf(list, model);
        item.rotation = rotation;
        item.translation = translation;
        item.pointPivots = pivots;
        list.submitModels(view, false, lights);
        runs.push_back(drawn());
    }
    ASSERT_EQ(runs[0].size(), points.size());
    ASSERT_EQ(runs[1].size(), points.size());
    const auto turned = [&](const Vec3& v) {
        std::array<double, 3> out{};
        for (std::size_t r = 0; r < 3; ++r)
            out[r] = double(rotation[3 * r]) * v[0] + double(rotation[3 * r + 1]) * v[1] +
                     double(rotation[3 * r + 2]) * v[2];
        return out;
    };
    for (std::size_t j = 0; j < points.size(); ++j) {
        const std::string what = "point " + std::to_string(j);
        const ModelVertex& v = runs[0][j];
        // Both ways give the very same vertex.
        EXPECT_EQ(std::memcmp(&v, &runs[1][j], sizeof v), 0) << what;
        std::array<double, 3> world = turned(points[j].position);
        for (std::size_t k = 0; k < 3; ++k)
            world[k] += translation[k];
        // Camera space: the world point less the camera's place, through the camera's rotation.
        std::array<double, 3> eye{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t r = 0; r < 3; ++r)
                eye[k] += double(view.rotation[3 * r + k]) * (world[r] - view.position[r]);
        EXPECT_NEAR(v.x, eye[0], 1e-3) << what;
        EXPECT_NEAR(v.y, eye[1], 1e-3) << what;
        EXPECT_NEAR(v.z, eye[2], 1e-3) << what;
        EXPECT_EQ(v.u, points[j].u) << what;
        EXPECT_EQ(v.v, points[j].v) << what;
        std::array<double, 3> at = world;
        if (3 * j + 2 < pivots.size()) {
            at = turned({pivots[3 * j], pivots[3 * j + 1], pivots[3 * j + 2]});
            for (std::size_t k = 0; k < 3; ++k)
                at[k] += translation[k];
        }
        expectColour(colourOf(v), expectedLight(lights, at, turned(points[j].normal)), what, 1e-4f);
    }
}

TEST_F(Submission, VerticesAreTheItemsPointsPlacedInCameraSpace)
{
    const Model model = pointModel({point({10, 0, 0}, {1, 0, 0}, 0.25f, 0.75f), point({0, 0, 5}, {0, 0, 1})});
    SceneDrawList list;
    SceneDrawItem& item = itemOf(list, model);
    item.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1}; // a quarter turn about z
    item.translation = {1, 200, 3};
    list.submitModels(cameraAt({0, -100, 0}), false, {});
    ASSERT_EQ(drawn().size(), 2u);
    const ModelVertex& v = drawn()[0];
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 310.0f);
    EXPECT_FLOAT_EQ(v.z, 3.0f);
    EXPECT_FLOAT_EQ(v.normalX, 0.0f);
    EXPECT_FLOAT_EQ(v.normalY, 1.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 0.75f);
    EXPECT_FLOAT_EQ(drawn()[1].z, 8.0f);
    EXPECT_EQ(rendererState().modelVertices.size(), 2u) << "handed to the renderer";
}

// A model of `count` points whose one part has these flags, texture and indices.
Model partModel(std::size_t count, std::int32_t texture, std::uint32_t flags, std::vector<std::uint32_t> indices)
{
    Model model;
    for (std::size_t i = 0; i < count; ++i)
        model.points.push_back(point({float(i), 100, 0}));
    MeshPart part;
    part.texture = texture;
    part.flags = flags;
    part.indices = std::move(indices);
    model.parts.push_back(part);
    return model;
}

TEST_F(Submission, PartsTakeTheirBlendingFromTheLookTheirFlagsAndTheItem)
{
    struct Case {
        std::uint32_t flags;
        std::uint8_t additiveAllowed;
        std::uint8_t blended;
        std::int32_t mode;
        std::uint8_t additive;
        std::int32_t blend;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, -1}, {2, 0, 0, 1, 0, 0},  {4, 0, 0, 1, 0, 1},  {4, 1, 0, 1, 1, -1},
        {6, 0, 0, 1, 0, 0},  {6, 1, 0, 1, 1, -1}, {2, 1, 0, 1, 0, 0},  {0, 1, 0, 1, 0, -1},
        {0, 0, 1, 2, 0, 2},  {4, 1, 1, 3, 1, 3},  {2, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Model model = partModel(3, 0, c.flags, {0, 1, 2});
        SceneDrawList list;
        SceneDrawItem& item = itemOf(list, model);
        item.additiveAllowed = c.additiveAllowed;
        item.look.blended = c.blended;
        item.look.mode = c.mode;
        list.submitModels(cameraAt({0, 0, 0}), false, {});
        ASSERT_EQ(drawnParts().size(), 1u);
        const ModelPart& part = drawnParts()[0];
        const std::string what = "flags " + std::to_string(c.flags) + " allowed " +
                                 std::to_string(c.additiveAllowed) + " blended " + std::to_string(c.blended);
        EXPECT_EQ(part.additive, c.additive) << what;
        EXPECT_EQ(part.blend, c.blend) << what;
        EXPECT_EQ(part.glass, 0) << what;
        EXPECT_EQ(part.fixedColour, 0) << what;
    }
}

TEST_F(Submission, PartsNameTexturesFromTheItemsBaseAndVerticesFromItsOwn)
{
    const Model first = partModel(4, 2, 0, {0, 1, 2, 2, 1, 3});
    const Model second = partModel(3, -1, 0, {2, 1, 0});
    SceneDrawList list;
    itemOf(list, first).textureBase = 5;
    SceneDrawItem& flat = itemOf(list, second);
    flat.textureBase = 9;
    flat.look.flat = 1;
    list.submitModels(cameraAt({0, 0, 0}), false, {});
    ASSERT_EQ(drawnParts().size(), 2u);
    EXPECT_EQ(drawnParts()[0].texture, 7);
    EXPECT_EQ(drawnParts()[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(drawnParts()[1].texture, -1) << "a part without a texture keeps none";
    EXPECT_EQ(drawnParts()[1].indices, (std::vector<std::uint32_t>{6, 5, 4}));
    EXPECT_EQ(drawnParts()[1].fixedColour, 1);
}

TEST_F(Submission, APartReachingPastItsItemsPointsIsNotHandedOver)
{
    // The first item's part names point 3 of 3: that would be the second item's first vertex.
    Model model = partModel(3, 0, 0, {0, 1, 3});
    MeshPart fits;
    fits.indices = {0, 1, 2};
    model.parts.push_back(fits);
    const Model other = partModel(3, 0, 0, {0, 1, 2});
    SceneDrawList list;
    itemOf(list, model);
    itemOf(list, other);
    // An item without a model gives its vertices and no parts.
    SceneDrawItem& bare = list.append();
    bare.points = other.points;
    list.submitModels(cameraAt({0, 0, 0}), false, {});
    EXPECT_EQ(drawn().size(), 9u);
    ASSERT_EQ(drawnParts().size(), 2u);
    EXPECT_EQ(drawnParts()[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(drawnParts()[1].indices, (std::vector<std::uint32_t>{3, 4, 5}));
}

TEST_F(Submission, EveryIndexOfAPartIsCheckedWhereverItStands)
{
    // 15 indices are moved four at a time and the last three one by one; one index is changed
    // in each row.
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t index;
        bool handedOver;
    };
    const Case cases[] = {
        {"the last point, among the fours", 5, 39, true},
        {"the last point, among the last three", 13, 39, true},
        {"one past the points, first of the fours", 0, 40, false},
        {"one past the points, last of the fours", 11, 40, false},
        {"one past the points, among the last three", 14, 40, false},
        {"the top bit set", 6, 0x80000000u, false},
        {"the largest index", 2, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> indices(15);
        for (std::size_t k = 0; k < indices.size(); ++k)
            indices[k] = static_cast<std::uint32_t>(2 * k);
        indices[c.at] = c.index;
        const Model model = partModel(40, 0, 0, indices);
        const Model before = partModel(2, 0, 0, {0, 1, 1});
        SceneDrawList list;
        itemOf(list, before);
        itemOf(list, model);
        list.submitModels(cameraAt({0, 0, 0}), false, {});
        ASSERT_EQ(drawnParts().size(), c.handedOver ? 2u : 1u) << c.what;
        if (!c.handedOver)
            continue;
        std::vector<std::uint32_t> moved = indices;
        for (std::uint32_t& index : moved)
            index += 2;
        EXPECT_EQ(drawnParts()[1].indices, moved) << c.what;
    }
}

TEST_F(Submission, PartsOfOtherSizesAndCountsThanTheFrameBeforeKeepOnlyTheirOwnIndices)
{
    // The renderer and the list trade their parts every frame; a frame with fewer parts keeps the
    // others as room, and later frames with more or larger parts fill them again.
    const Model large = partModel(9, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    const Model small = partModel(3, 0, 0, {2, 1, 0});
    const std::vector<std::vector<const Model*>> frames = {
        {&large, &small}, {&small}, {&large, &small, &large}, {&small, &small}, {}, {&large, &large, &small, &small}};
    SceneDrawList list;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        list.clear();
        for (const Model* model : frames[f])
            itemOf(list, *model);
        list.submitModels(cameraAt({0, 0, 0}), false, {});
        ASSERT_EQ(drawnParts().size(), frames[f].size()) << "frame " << f;
        std::uint32_t base = 0;
        for (std::size_t i = 0; i < frames[f].size(); ++i) {
            std::vector<std::uint32_t> expected = frames[f][i]->parts[0].indices;
            for (std::uint32_t& index : expected)
                index += base;
            EXPECT_EQ(drawnParts()[i].indices, expected) << "frame " << f << " part " << i;
            base += static_cast<std::uint32_t>(frames[f][i]->points.size());
        }
    }
}

// A camera view with a view matrix: a quarter turn about z, then a move by (10, 20, 30).
CameraView glassView()
{
    CameraView view = cameraAt({0, -100, 0});
    view.hasGlass = true;
    view.glassMatrix = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    return view;
}

TEST_F(Submission, AViewMatrixDrawsEveryVertexAndPartAgainAsGlass)
{
    const Model first = partModel(3, 0, 4, {0, 1, 2});
    const Model second = partModel(4, 1, 2, {0, 1, 2, 3, 2, 1});
    SceneDrawList list;
    itemOf(list, first).additiveAllowed = 1;
    itemOf(list, second);
    list.items[1].points[0].normal = {1, 0, 0};
    const CameraView view = glassView();
    list.submitModels(view, false, {});

    ASSERT_EQ(drawn().size(), 14u) << "twice the points of all items";
    ASSERT_EQ(drawnParts().size(), 4u);
    for (std::size_t i = 0; i < 7; ++i) {
        const ModelVertex& a = drawn()[i];
        const ModelVertex& b = drawn()[i + 7];
        // Camera space is world space moved by 100 along y: (x, y, z) -> (-y, x, z) + (10, 20, 30).
        const float wx = a.x, wy = a.y - 100.0f, wz = a.z;
        EXPECT_FLOAT_EQ(b.x, -wy + 10.0f) << i;
        EXPECT_FLOAT_EQ(b.y, wx + 20.0f + 100.0f) << i;
        EXPECT_FLOAT_EQ(b.z, wz + 30.0f) << i;
        EXPECT_FLOAT_EQ(b.normalX, -a.normalY) << i;
        EXPECT_FLOAT_EQ(b.normalY, a.normalX) << i;
        EXPECT_FLOAT_EQ(b.normalZ, a.normalZ) << i;
        EXPECT_EQ(b.u, a.u);
        EXPECT_EQ(colourOf(b), colourOf(a));
    }
    for (std::size_t p = 0; p < 2; ++p) {
        const ModelPart& a = drawnParts()[p];
        const ModelPart& b = drawnParts()[p + 2];
        EXPECT_EQ(a.glass, 0);
        EXPECT_EQ(b.glass, 1);
        EXPECT_EQ(b.texture, a.texture);
        EXPECT_EQ(b.blend, a.blend);
        EXPECT_EQ(b.additive, a.additive);
        ASSERT_EQ(b.indices.size(), a.indices.size());
        for (std::size_t k = 0; k < a.indices.size(); ++k)
            EXPECT_EQ(b.indices[k], a.indices[k] + 7);
    }
    EXPECT_EQ(rendererState().modelParts.size(), 4u);
}

// A triangle of three points at height z, wound counter-clockwise seen from above, with its shadow
// mesh the same triangle on one shadow bone.
Model shadowTriangle(float z)
{
    Model model;
    model.points = {point({0, 200, z}), point({100, 200, z}), point({0, 300, z})};
    MeshPart part;
    part.indices = {0, 1, 2};
    model.parts.push_back(part);
    model.vertices = {{0, 200, z}, {100, 200, z}, {0, 300, z}};
    model.vertexRanges = {{0, 3}};
    model.faces = {{0, 1, 2}};
    model.faceNeighbours = {{-1, -1, -1}};
    model.bones.resize(1);
    return model;
}

SceneDrawItem& shadowItem(SceneDrawList& list, const Model& model)
{
    SceneDrawItem& item = itemOf(list, model);
    const Matrix4 rest = kIdentityMatrix;
    transformPartVertices(item, model, {&rest, 1});
    item.castsShadow = 1;
    return item;
}

TEST_F(Submission, TheGlassCopyOfItemsOfEveryLengthIsTheSameWideOrNarrow)
{
    // Items of 13, 6 and 1 points (full eights and fours, and the rest), lit by the scene, from
    // the camera and flat; each copy's vertices follow one another without a gap.
    std::vector<ModelPoint> points;
    for (int i = 0; i < 13; ++i) {
        const float a = 0.5f * float(i);
        points.push_back(point({float(i * 3 - 20), 120.0f + float(i % 4), float(i % 3) * 5.0f},
                               {std::cos(a), std::sin(a), 0.0f}, 0.05f * float(i), 0.5f));
    }
    const Model thirteen = pointModel(points);
    const Model six = pointModel({points.begin(), points.begin() + 6});
    const Model one = pointModel({points.back()});
    const std::vector<SceneLight> lights{{0, 150, 20, 1.0f, 0.6f, 0.3f, 0, 200}};
    std::vector<std::vector<ModelVertex>> runs;
    for (const bool wide : {true, false}) {
        const WideLighting way(wide);
        SceneDrawList list;
        itemOf(list, thirteen);
        itemOf(list, six).lighting = 0.5f;
        itemOf(list, one).look.flat = 1;
        list.items[2].look.red = 200;
        list.submitModels(glassView(), false, lights);
        runs.push_back(drawn());
    }
    ASSERT_EQ(runs[0].size(), 40u);
    ASSERT_EQ(runs[1].size(), 40u);
    for (std::size_t i = 0; i < 40; ++i)
        EXPECT_EQ(std::memcmp(&runs[0][i], &runs[1][i], sizeof(ModelVertex)), 0) << "vertex " << i;
    for (std::size_t i = 0; i < 20; ++i) {
        const ModelVertex& a = runs[0][i];
        const ModelVertex& b = runs[0][i + 20];
        // glassView: camera space is world space moved by 100 along y; (x, y, z) -> (-y, x, z) +
        // (10, 20, 30) in the world.
        EXPECT_NEAR(b.x, -(a.y - 100.0f) + 10.0f, 1e-3f) << i;
        EXPECT_NEAR(b.y, a.x + 20.0f + 100.0f, 1e-3f) << i;
        EXPECT_NEAR(b.z, a.z + 30.0f, 1e-3f) << i;
        EXPECT_NEAR(b.normalX, -a.normalY, 1e-6f) << i;
        EXPECT_NEAR(b.normalY, a.normalX, 1e-6f) << i;
        EXPECT_EQ(b.u, a.u) << i;
        EXPECT_EQ(b.v, a.v) << i;
        EXPECT_EQ(colourOf(b), colourOf(a)) << i;
    }
    EXPECT_EQ(colourOf(runs[0][39]), (Vec3{200 / 255.0f, 0, 0})) << "the flat item closes both copies";
}

TEST_F(Submission, ViewsWithAViewMatrixCastFlatShadowsAndTheOthersVolumes)
{
    const Model model = shadowTriangle(50);
    CameraView view = cameraAt({0, 0, 300});
    view.shadowLights[0] = {0, 250, 1000, 0, 0};
    for (const bool glass : {false, true}) {
        view.hasGlass = glass;
        view.glassMatrix = kIdentityMatrix;
        SceneDrawList list;
        shadowItem(list, model);
        list.submitModels(view, false, {});
        const RendererState& s = rendererState();
        if (glass) {
            EXPECT_EQ(s.shadowPolygons.size(), 6u);
            EXPECT_EQ(s.shadowStrength, 0.55f);
            EXPECT_TRUE(s.shadowVolumes.empty());
        } else {
            EXPECT_TRUE(s.shadowPolygons.empty());
            EXPECT_EQ(s.shadowStrength, 0.0f);
            EXPECT_EQ(s.shadowVolumes.size(), 72u);
        }
    }
}

TEST_F(Submission, FlatShadowsFallFromTheLightOntoTheItemsFloor)
{
    // Camera 300 above the origin looking along +y; light 0 at (0, 250, 200), light 1 elsewhere.
    CameraView view = cameraAt({0, 0, 300});
    view.shadowLights[0] = {0, 250, 200, 0, 0};
    view.shadowLights[1] = {500, 250, 900, 0, 0};
    const Model model = shadowTriangle(50);
    SceneDrawList list;
    SceneDrawItem& item = shadowItem(list, model);
    item.floorHeight = 0;
    std::vector<float> out;
    buildProjectedShadows(list.used(), view, false, out);
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t k = 0; k < 3; ++k) {
        // t = (200 - 0) / (200 - 50): the point moves 4/3 of its way from the light, to height 0.5.
        const Vec3& w = model.points[k].position;
        const float t = 200.0f / 150.0f;
        const Vec3 shadow{0 + (w[0] - 0) * t, 250 + (w[1] - 250) * t, 0.5f};
        Vec3 camera{};
        view.worldToCamera(shadow, camera);
        float x = 0, y = 0;
        view.project(camera, x, y);
        EXPECT_FLOAT_EQ(out[2 * k], x) << k;
        EXPECT_FLOAT_EQ(out[2 * k + 1], y) << k;
    }
    std::vector<float> lit;
    buildProjectedShadows(list.used(), view, true, lit);
    ASSERT_EQ(lit.size(), 6u);
    EXPECT_NE(lit, out) << "the lit level's light casts its own shadow";
}

TEST_F(Submission, EveryPointOfATurnedItemCastsItsFlatShadowWhereverItStandsInTheList)
{
    // Eleven points (the processor may take them four at a time, the last three one by one), the
    // item and the camera turned. Point 4 is less than 1 below the light and casts nothing, so its
    // triangle is left out; the others land where the light, the floor and the picture put them.
    Model model;
    for (std::size_t i = 0; i < 11; ++i) {
        const auto f = static_cast<float>(i);
        model.points.push_back(point({10 * f - 50, 200 + 7 * f, i == 4 ? 199.5f : 20 + 3 * f}));
    }
    MeshPart part;
    part.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 1, 5, 9};
    model.parts.push_back(part);
    model.vertices = {{0, 0, 0}};
    model.vertexRanges = {{0, 1}};
    model.bones.resize(1);
    CameraView view = cameraAt({20, -100, 300});
    view.rotation = rotationFromAngles(-0.3f, 0.05f, 0.1f);
    view.shadowLights[0] = {30, 250, 200, 0, 0};
    SceneDrawList list;
    SceneDrawItem& item = shadowItem(list, model);
    item.rotation = rotationFromAngles(0, 0, 0.25f);
    item.translation = {5, 15, 0};
    item.floorHeight = -4;
    std::vector<float> out;
    buildProjectedShadows(list.used(), view, false, out);

    std::vector<float> expected;
    for (const std::uint32_t i : {0u, 1u, 2u, 6u, 7u, 8u, 8u, 9u, 10u, 1u, 5u, 9u}) {
        const Vec3& p = model.points[i].position;
        const Matrix3& r = item.rotation;
        Vec3 w{};
        for (std::size_t k = 0; k < 3; ++k)
            w[k] = r[3 * k] * p[0] + r[3 * k + 1] * p[1] + r[3 * k + 2] * p[2] + item.translation[k];
        const float t = (200.0f - -4.0f) / (200.0f - w[2]);
        const Vec3 shadow{30 + (w[0] - 30) * t, 250 + (w[1] - 250) * t, -4 + 0.5f};
        Vec3 camera{};
        view.worldToCamera(shadow, camera);
        float x = 0;
        float y = 0;
        view.project(camera, x, y);
        expected.insert(expected.end(), {x, y});
    }
    ASSERT_EQ(out.size(), expected.size()) << "four triangles; the one with point 4 left out";
    for (std::size_t k = 0; k < out.size(); ++k)
        EXPECT_FLOAT_EQ(out[k], expected[k]) << "corner " << k / 2;
}

TEST_F(Submission, APointTheLightIsNotClearlyAboveCastsNoFlatShadow)
{
    struct Case {
        float lightZ;
        std::size_t floats;
    };
    // The triangle lies at height 50.
    const Case cases[] = {{52.0f, 6}, {51.0f, 0}, {50.5f, 0}, {50.0f, 0}, {10.0f, 0}};
    const Model model = shadowTriangle(50);
    for (const Case& c : cases) {
        // Far back, so that even the long shadows of a low light lie in front of the eye.
        CameraView view = cameraAt({0, -5000, 300});
        view.shadowLights[0] = {0, 250, c.lightZ, 0, 0};
        SceneDrawList list;
        shadowItem(list, model);
        std::vector<float> out;
        buildProjectedShadows(list.used(), view, false, out);
        EXPECT_EQ(out.size(), c.floats) << c.lightZ;
        EXPECT_EQ(out.size() % 6, 0u);
    }
}

TEST_F(Submission, OnlyItemsWithShadowVerticesThatCastOneShadow)
{
    const Model model = shadowTriangle(50);
    CameraView view = cameraAt({0, 0, 300});
    view.shadowLights[0] = {0, 250, 1000, 0, 0};
    struct Case {
        const char* what;
        bool casts;
        bool vertices;
        bool hasModel;
        std::size_t flatFloats;
        std::size_t volumeFloats;
    };
    const Case cases[] = {
        {"casting with vertices", true, true, true, 6, 72},
        {"not casting", false, true, true, 0, 0},
        {"casting without vertices", true, false, true, 0, 0},
        {"casting without a model", true, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SceneDrawList list;
        SceneDrawItem& item = shadowItem(list, model);
        item.castsShadow = c.casts ? 1 : 0;
        if (!c.vertices)
            item.vertices.clear();
        if (!c.hasModel)
            item.model = nullptr;
        std::vector<float> flat;
        std::vector<float> volumes;
        buildProjectedShadows(list.used(), view, false, flat);
        buildShadowVolumes(list.used(), view, false, volumes);
        EXPECT_EQ(flat.size(), c.flatFloats) << c.what;
        EXPECT_EQ(volumes.size(), c.volumeFloats) << c.what;
    }
}

// The triangles of a volume list.
using Triangle = std::array<Vec3, 3>;
std::vector<Triangle> trianglesOf(const std::vector<float>& floats)
{
    std::vector<Triangle> out(floats.size() / 9);
    for (std::size_t t = 0; t < out.size(); ++t)
        for (std::size_t k = 0; k < 3; ++k)
            out[t][k] = {floats[9 * t + 3 * k], floats[9 * t + 3 * k + 1], floats[9 * t + 3 * k + 2]};
    return out;
}

void expectPoint(const Vec3& got, const Vec3& expected, const std::string& what)
{
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], expected[k], 1e-3f) << what << " coordinate " << k;
}

TEST_F(Submission, AnOpenTriangleFacingTheLightGetsCapsAndWallsOnEveryEdge)
{
    // Shadow bone at the origin; the rest vertices' largest extent is 100, so the top is at 100;
    // the light is straight above the bone at 1000 and the floor offset 20: the length is
    // (100 - 0 + 20) / ((1000 - 100) / 900) = 120.
    const Model model = shadowTriangle(10);
    CameraView view = cameraAt({0, 0, 300});
    const Vec3 light{0, 0, 1000};
    view.shadowLights[0] = {light[0], light[1], light[2], 0, 20};
    SceneDrawList list;
    shadowItem(list, model);
    std::vector<float> out;
    buildShadowVolumes(list.used(), view, false, out);
    const std::vector<Triangle> triangles = trianglesOf(out);
    ASSERT_EQ(out.size() % 9, 0u);
    ASSERT_EQ(triangles.size(), 8u) << "near cap, far cap and two triangles on each of three edges";

    std::array<Vec3, 3> nearPoints{};
    std::array<Vec3, 3> farPoints{};
    for (std::size_t k = 0; k < 3; ++k) {
        const Vec3& v = model.vertices[k];
        Vec3 u{v[0] - light[0], v[1] - light[1], v[2] - light[2]};
        const float length = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const Vec3 far{v[0] + u[0] / length * 120, v[1] + u[1] / length * 120, v[2] + u[2] / length * 120};
        view.worldToCamera(v, nearPoints[k]);
        view.worldToCamera(far, farPoints[k]);
    }
    for (std::size_t k = 0; k < 3; ++k)
        expectPoint(triangles[0][k], nearPoints[k], "near cap");
    expectPoint(triangles[1][0], farPoints[0], "far cap");
    expectPoint(triangles[1][1], farPoints[2], "far cap");
    expectPoint(triangles[1][2], farPoints[1], "far cap");
    for (std::size_t j = 0; j < 3; ++j) {
        const std::size_t n = (j + 1) % 3;
        const Triangle& a = triangles[2 + 2 * j];
        const Triangle& b = triangles[3 + 2 * j];
        expectPoint(a[0], nearPoints[j], "wall");
        expectPoint(a[1], farPoints[j], "wall");
        expectPoint(a[2], farPoints[n], "wall");
        expectPoint(b[0], nearPoints[j], "wall");
        expectPoint(b[1], farPoints[n], "wall");
        expectPoint(b[2], nearPoints[n], "wall");
    }

    // Wound the other way it faces away from the light and casts nothing.
    Model reversed = model;
    reversed.faces = {{0, 2, 1}};
    SceneDrawList away;
    shadowItem(away, reversed);
    buildShadowVolumes(away.used(), view, false, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(Submission, ShadowLengthReachesTheFloorAndNeverPasses1000)
{
    struct Case {
        const char* what;
        Vec3 light;
        float length;
    };
    // Top of the bone at 100 (see above), floor 0, no offset.
    const Case cases[] = {
        {"light straight above the bone", {0, 0, 1000}, 100.0f},
        {"light below the top", {0, 200, 90}, 1000.0f},
        {"light at the top", {0, 200, 100}, 1000.0f},
        {"light low and far", {20000, 200, 101}, 1000.0f},
    };
    const Model model = shadowTriangle(10);
    for (const Case& c : cases) {
        CameraView view = cameraAt({0, 0, 300});
        view.shadowLights[1] = {c.light[0], c.light[1], c.light[2], 0, 0};
        SceneDrawList list;
        shadowItem(list, model);
        std::vector<float> out;
        buildShadowVolumes(list.used(), view, true, out);
        const std::vector<Triangle> triangles = trianglesOf(out);
        if (triangles.size() < 2) {
            ADD_FAILURE() << c.what << ": no caps";
            continue;
        }
        // Far point of vertex 0: the far cap's first corner, back in the world.
        Vec3 far{};
        view.cameraToWorld(triangles[1][0], far);
        const Vec3& v = model.vertices[0];
        const float moved = std::sqrt((far[0] - v[0]) * (far[0] - v[0]) + (far[1] - v[1]) * (far[1] - v[1]) +
                                      (far[2] - v[2]) * (far[2] - v[2]));
        EXPECT_NEAR(moved, c.length, 0.05f) << c.what;
    }
}

TEST_F(Submission, FarPointsBehindTheEyeArePulledBackToDepthOne)
{
    // The camera at the origin looking along +y; the light ahead of the triangle pushes its far
    // points 1000 units back toward and past the eye.
    Model model;
    model.vertices = {{0, 50, 10}, {10, 50, 10}, {0, 50, 20}};
    model.vertexRanges = {{0, 3}};
    model.faces = {{0, 2, 1}};
    model.faceNeighbours = {{-1, -1, -1}};
    model.bones.resize(1);
    const Vec3 light{3, 400, 12};
    CameraView view = cameraAt({0, 0, 0});
    view.shadowLights[0] = {light[0], light[1], light[2], 0, 0};
    SceneDrawList list;
    shadowItem(list, model);
    std::vector<float> out;
    buildShadowVolumes(list.used(), view, false, out);
    const std::vector<Triangle> triangles = trianglesOf(out);
    ASSERT_GE(triangles.size(), 2u);
    for (const Vec3& far : triangles[1]) {
        EXPECT_NEAR(far[1], 1.0f, 1e-3f) << "far cap on depth 1";
        // Still on the ray from the light through its vertex.
        EXPECT_LT(far[1], 50.0f);
    }
}

// A tetrahedron A (0,0,0), B (100,0,0), C (0,100,0), D (0,0,100) moved 500 along y, its faces
// wound outward, each with the faces across its edges.
Model tetrahedron(bool neighbours)
{
    Model model;
    model.vertices = {{0, 500, 0}, {100, 500, 0}, {0, 600, 0}, {0, 500, 100}};
    model.vertexRanges = {{0, 4}};
    model.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    if (neighbours)
        model.faceNeighbours = {{2, 3, 1}, {0, 3, 2}, {1, 3, 0}, {0, 2, 1}};
    else
        model.faceNeighbours.assign(4, {-1, -1, -1});
    model.bones.resize(1);
    return model;
}

TEST_F(Submission, AClosedMeshGetsWallsOnlyOnItsSilhouette)
{
    // The light faces the -x face (A, D, C) and the slanted face (B, C, D), which share the edge
    // C-D: two faces, four silhouette edges.
    CameraView view = cameraAt({0, 0, 300});
    view.shadowLights[0] = {-300, 800, 1000, 0, 0};
    for (const bool closed : {true, false}) {
        const Model model = tetrahedron(closed);
        SceneDrawList list;
        shadowItem(list, model);
        std::vector<float> out;
        buildShadowVolumes(list.used(), view, false, out);
        EXPECT_EQ(out.size() % 9, 0u);
        // Closed: 2 faces x 2 caps + 4 edges x 2 walls; open: 2 x 2 + 6 x 2.
        EXPECT_EQ(out.size() / 9, closed ? 12u : 16u) << (closed ? "closed" : "open");
    }
}

TEST_F(Submission, AVolumeIsTheSameInTheWorldWhicheverWayTheCameraAndTheItemAreTurned)
{
    // The tetrahedron turned and moved, its light behind the camera so that no far point comes
    // near the eye: the volume seen by a camera looking straight along y and by one turned every
    // way are the same triangles in the world, and the near cap lies on the placed vertices.
    const Model model = tetrahedron(true);
    const Matrix3 turn = rotationFromAngles(0.4f, -0.3f, 0.7f);
    const Vec3 move{40, 30, 20};
    CameraView straight = cameraAt({0, -200, 300});
    straight.shadowLights[0] = {-300, -400, 1000, 0, 20};
    CameraView turned = straight;
    turned.rotation = rotationFromAngles(-0.2f, 0.1f, 0.15f);
    std::vector<float> seen[2];
    for (std::size_t c = 0; c < 2; ++c) {
        SceneDrawList list;
        SceneDrawItem& item = shadowItem(list, model);
        item.rotation = turn;
        item.translation = move;
        buildShadowVolumes(list.used(), c == 0 ? straight : turned, false, seen[c]);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    ASSERT_GT(seen[0].size(), 18u) << "caps and walls";
    for (std::size_t i = 0; i < seen[0].size(); i += 3) {
        Vec3 a{};
        Vec3 b{};
        straight.cameraToWorld({seen[0][i], seen[0][i + 1], seen[0][i + 2]}, a);
        turned.cameraToWorld({seen[1][i], seen[1][i + 1], seen[1][i + 2]}, b);
        expectPoint(b, a, "corner " + std::to_string(i / 3));
    }
    // The first facing face's near cap: the placed vertices.
    std::size_t first = 0;
    while (first < model.faces.size()) {
        const auto& f = model.faces[first];
        Vec3 w[3];
        for (std::size_t k = 0; k < 3; ++k) {
            const Vec3& v = model.vertices[static_cast<std::size_t>(f[k])];
            for (std::size_t r = 0; r < 3; ++r)
                w[k][r] = turn[3 * r] * v[0] + turn[3 * r + 1] * v[1] + turn[3 * r + 2] * v[2] + move[r];
        }
        const Vec3& light = {-300, -400, 1000};
        const Vec3 e1{w[1][0] - w[0][0], w[1][1] - w[0][1], w[1][2] - w[0][2]};
        const Vec3 e2{w[2][0] - w[0][0], w[2][1] - w[0][1], w[2][2] - w[0][2]};
        const Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const Vec3 l{light[0] - w[0][0], light[1] - w[0][1], light[2] - w[0][2]};
        if (n[0] * l[0] + n[1] * l[1] + n[2] * l[2] > 0) {
            for (std::size_t k = 0; k < 3; ++k) {
                Vec3 near{};
                turned.worldToCamera(w[k], near);
                expectPoint({seen[1][3 * k], seen[1][3 * k + 1], seen[1][3 * k + 2]}, near, "near cap");
            }
            break;
        }
        ++first;
    }
    EXPECT_LT(first, model.faces.size()) << "a face facing the light";
}

TEST_F(Submission, ATriangleWithAVertexWithoutAFarPointIsLeftOut)
{
    struct Case {
        const char* what;
        std::vector<VertexRange> ranges;
        std::size_t bonePositions;
    };
    const Case cases[] = {
        {"every vertex in a range", {{0, 3}}, 1},
        {"vertex 2 in no range", {{0, 2}}, 1},
        {"vertex 2 in the range of a bone past the bone positions", {{0, 2}, {2, 3}}, 1},
        {"ranges reaching past the vertices", {{0, 2}, {2, 9}}, 2},
    };
    for (const Case& c : cases) {
        Model model = shadowTriangle(10);
        model.vertexRanges = c.ranges;
        CameraView view = cameraAt({0, 0, 300});
        view.shadowLights[0] = {0, 200, 1000, 0, 0};
        SceneDrawList list;
        SceneDrawItem& item = shadowItem(list, model);
        item.bonePositions.assign(3 * c.bonePositions, 0.0f);
        item.vertices = {0, 200, 10, 100, 200, 10, 0, 300, 10};
        std::vector<float> out;
        buildShadowVolumes(list.used(), view, false, out);
        const bool whole = std::string(c.what) == "every vertex in a range" ||
                           std::string(c.what) == "ranges reaching past the vertices";
        EXPECT_EQ(out.size(), whole ? 72u : 0u) << c.what;
    }
}

TEST_F(Submission, FaceIndicesOutsideTheVerticesAreSkipped)
{
    Model model = shadowTriangle(10);
    model.faces = {{0, 1, 7}, {0, 1, -1}, {0, 1, 2}};
    model.faceNeighbours = {{-1, -1, -1}, {5, 9, -4}}; // the third face has no neighbour entry
    CameraView view = cameraAt({0, 0, 300});
    view.shadowLights[0] = {0, 200, 1000, 0, 0};
    SceneDrawList list;
    shadowItem(list, model);
    std::vector<float> out;
    buildShadowVolumes(list.used(), view, false, out);
    EXPECT_EQ(out.size(), 72u) << "only the whole face casts, with walls on all its edges";
}

// A bent tube of hexagonal rings round the z axis, closed at the bottom, open at the top: 24
// vertices (four rings of six, one shadow bone per ring), 4 + 36 faces, and after them two faces
// with a corner past the vertices; each face with the faces across its edges, but the last face
// with none.
Model tube()
{
    Model model;
    for (std::size_t r = 0; r < 4; ++r) {
        model.vertexRanges.push_back({static_cast<std::uint32_t>(6 * r), static_cast<std::uint32_t>(6 * r + 6)});
        for (std::size_t v = 0; v < 6; ++v) {
            const float a = 1.0471976f * static_cast<float>(v);
            model.vertices.push_back({20.0f * std::cos(a), 20.0f * std::sin(a), 25.0f * static_cast<float>(r)});
        }
    }
    const auto ring = [](std::size_t r, std::size_t v) { return static_cast<std::int32_t>(6 * r + v % 6); };
    model.faces = {{ring(0, 0), ring(0, 2), ring(0, 1)},
                   {ring(0, 0), ring(0, 3), ring(0, 2)},
                   {ring(0, 0), ring(0, 4), ring(0, 3)},
                   {ring(0, 0), ring(0, 5), ring(0, 4)}};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t v = 0; v < 6; ++v) {
            model.faces.push_back({ring(r, v), ring(r, v + 1), ring(r + 1, v + 1)});
            model.faces.push_back({ring(r, v), ring(r + 1, v + 1), ring(r + 1, v)});
        }
    model.faceNeighbours.assign(model.faces.size(), {-1, -1, -1});
    for (std::size_t f = 0; f < model.faces.size(); ++f)
        for (std::size_t j = 0; j < 3; ++j)
            for (std::size_t g = 0; g < model.faces.size(); ++g)
                for (std::size_t i = 0; i < 3; ++i)
                    if (model.faces[g][i] == model.faces[f][(j + 1) % 3] &&
                        model.faces[g][(i + 1) % 3] == model.faces[f][j])
                        model.faceNeighbours[f][j] = static_cast<std::int32_t>(g);
    model.faces.push_back({ring(3, 0), 24, ring(3, 1)});
    model.faces.push_back({ring(3, 2), -3, ring(3, 1)});
    model.faceNeighbours.push_back({0, 1, 2});
    model.bones.resize(4);
    return model;
}

using DoubleVec = std::array<double, 3>;

DoubleVec minusD(const DoubleVec& a, const DoubleVec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double dotD(const DoubleVec& a, const DoubleVec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// An item's shadow volume worked out in double from the rules, face by face: the near points in
// camera space, the far points pushed from the light by their bone's length and pulled back onto
// depth 1, caps for every face facing the light, walls on its edges whose face across does not.
std::vector<float> volumeByTheRules(const Model& model, const SceneDrawItem& item, const CameraView& view,
                                    const CameraShadowLight& light)
{
    const auto toWorld = [&](const float* p) {
        const Matrix3& r = item.rotation;
        DoubleVec w{};
        for (std::size_t i = 0; i < 3; ++i)
            w[i] = double{r[3 * i]} * p[0] + double{r[3 * i + 1]} * p[1] + double{r[3 * i + 2]} * p[2] +
                   item.translation[i];
        return w;
    };
    const auto toCamera = [&](const DoubleVec& w) {
        const Matrix3& c = view.rotation;
        const DoubleVec d = minusD(w, {view.position[0], view.position[1], view.position[2]});
        return DoubleVec{c[0] * d[0] + c[3] * d[1] + c[6] * d[2], c[1] * d[0] + c[4] * d[1] + c[7] * d[2],
                         c[2] * d[0] + c[5] * d[1] + c[8] * d[2]};
    };
    const DoubleVec lightWorld{light.x, light.y, light.z};
    const std::size_t vertexCount = std::min(item.vertices.size() / 3, model.vertices.size());
    std::vector<double> length(vertexCount, -1.0);
    for (std::size_t b = 0; b < std::min(model.vertexRanges.size(), item.bonePositions.size() / 3); ++b) {
        const std::size_t first = model.vertexRanges[b].first;
        const std::size_t end = std::min<std::size_t>(model.vertexRanges[b].end, vertexCount);
        if (first >= end)
            continue;
        double extent = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            double low = model.vertices[first][k];
            double high = low;
            for (std::size_t v = first; v < end; ++v) {
                low = std::min<double>(low, model.vertices[v][k]);
                high = std::max<double>(high, model.vertices[v][k]);
            }
            extent = std::max(extent, high - low);
        }
        const DoubleVec bone = toWorld(&item.bonePositions[3 * b]);
        const double top = bone[2] + extent;
        double reach = 1000.0;
        if (lightWorld[2] > top) {
            const DoubleVec d{lightWorld[0] - bone[0], lightWorld[1] - bone[1], lightWorld[2] - top};
            const double slope = (lightWorld[2] - top) / std::sqrt(dotD(d, d));
            reach = std::min(1000.0, std::fabs((top - (item.floorHeight - light.floorOffset)) / slope));
        }
        for (std::size_t v = first; v < end; ++v)
            length[v] = reach;
    }
    const DoubleVec lightCamera = toCamera(lightWorld);
    std::vector<DoubleVec> near(vertexCount);
    std::vector<DoubleVec> far(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        near[v] = toCamera(toWorld(&item.vertices[3 * v]));
        DoubleVec u = minusD(near[v], lightCamera);
        const double distance = std::sqrt(dotD(u, u));
        for (double& c : u)
            c /= distance;
        double reach = length[v];
        if (near[v][1] > 1.0 && near[v][1] + u[1] * reach <= 1.0)
            reach = (near[v][1] - 1.0) / -u[1];
        for (std::size_t k = 0; k < 3; ++k)
            far[v][k] = near[v][k] + u[k] * reach;
    }
    const std::size_t faceCount = model.faces.size();
    std::vector<bool> facing(faceCount, false);
    for (std::size_t f = 0; f < faceCount; ++f) {
        bool whole = true;
        std::size_t c[3];
        for (std::size_t k = 0; k < 3; ++k) {
            c[k] = static_cast<std::uint32_t>(model.faces[f][k]);
            whole = whole && c[k] < vertexCount && length[c[k]] >= 0.0;
        }
        if (!whole)
            continue;
        const DoubleVec e1 = minusD(near[c[1]], near[c[0]]);
        const DoubleVec e2 = minusD(near[c[2]], near[c[0]]);
        const DoubleVec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
        facing[f] = dotD(minusD(lightCamera, near[c[0]]), n) > 0.0;
    }
    std::vector<float> out;
    const auto put = [&](const DoubleVec& p) {
        for (const double c : p)
            out.push_back(static_cast<float>(c));
    };
    for (std::size_t f = 0; f < faceCount; ++f) {
        if (!facing[f])
            continue;
        const std::size_t c[3] = {static_cast<std::size_t>(model.faces[f][0]),
                                  static_cast<std::size_t>(model.faces[f][1]),
                                  static_cast<std::size_t>(model.faces[f][2])};
        for (const std::size_t k : {0, 1, 2})
            put(near[c[k]]);
        for (const std::size_t k : {0, 2, 1})
            put(far[c[k]]);
        for (std::size_t j = 0; j < 3; ++j) {
            const std::int32_t across = f < model.faceNeighbours.size() ? model.faceNeighbours[f][j] : -1;
            if (across >= 0 && static_cast<std::size_t>(across) < faceCount && facing[static_cast<std::size_t>(across)])
                continue;
            const std::size_t a = c[j];
            const std::size_t b = c[(j + 1) % 3];
            for (const DoubleVec* p : {&near[a], &far[a], &far[b], &near[a], &far[b], &near[b]})
                put(*p);
        }
    }
    return out;
}

TEST_F(Submission, ABentTubeGetsTheVolumeTheRulesGiveFaceByFace)
{
    // Vertices and faces in numbers that are not multiples of four, a vertex in no bone's range
    // among the others, faces with corners past the vertices, a face without neighbours; lights
    // to the side (walls along the tube) and beyond the tube (far points pulled back to depth 1),
    // the camera and the item turned.
    struct Case {
        const char* what;
        CameraShadowLight light;
        std::size_t vertices;  // the posed vertices handed over
        std::int32_t corner;   // face 4's second corner
    };
    const Case cases[] = {
        {"light to the side", {400, 150, 300, 0, 20}, 24, 1},
        {"light to the side, the last vertices not posed", {400, 150, 300, 0, 20}, 22, 1},
        {"light to the side, a face among the others with a corner past the vertices", {400, 150, 300, 0, 20}, 24, 24},
        {"light to the side, a face among the others with a negative corner", {400, 150, 300, 0, 20}, 24, -1},
        {"light beyond the tube", {30, 900, 60, 0, 0}, 24, 1},
        {"light above", {10, 220, 900, 0, 5}, 23, 1},
    };
    for (const Case& c : cases) {
        Model model = tube();
        model.vertexRanges[1].end = 10; // vertex 11 gets no far point
        ASSERT_EQ(model.faces[4][1], 1);
        model.faces[4][1] = c.corner;
        CameraView view = cameraAt({0, -100, 80});
        view.rotation = rotationFromAngles(0.1f, -0.05f, 0.2f);
        view.shadowLights[0] = c.light;
        SceneDrawList list;
        SceneDrawItem& item = list.append();
        item.model = &model;
        item.castsShadow = 1;
        item.rotation = rotationFromAngles(0.2f, 0.1f, -0.3f);
        item.translation = {10, 200, 5};
        item.floorHeight = -10;
        for (std::size_t v = 0; v < c.vertices; ++v) {
            // Each ring moved a little further sideways: the tube bends.
            const Vec3& rest = model.vertices[v];
            const float bend = 0.002f * rest[2] * rest[2];
            item.vertices.insert(item.vertices.end(), {rest[0] + bend, rest[1] - 0.5f * bend, rest[2]});
        }
        for (std::size_t r = 0; r < 4; ++r)
            item.bonePositions.insert(item.bonePositions.end(), {0.0f, 0.0f, 25.0f * static_cast<float>(r)});
        std::vector<float> out;
        buildShadowVolumes(list.used(), view, false, out);
        const std::vector<float> expected = volumeByTheRules(model, item, view, c.light);
        ASSERT_EQ(out.size(), expected.size()) << c.what;
        EXPECT_GT(out.size(), 9u * 8) << c.what << ": caps and walls";
        for (std::size_t k = 0; k < out.size(); ++k)
            EXPECT_NEAR(out[k], expected[k], 2e-3f + 2e-5f * std::fabs(expected[k]))
                << c.what << ", triangle " << k / 9 << " corner " << k % 9 / 3 << " coordinate " << k % 3;
    }
}

TEST_F(Submission, ASecondFrameAllocatesNothing)
{
    const Model model = shadowTriangle(10);
    Model glassModel = partModel(6, 0, 0, {0, 1, 2, 3, 4, 5});
    const SceneLight light{0, 200, 50, 1, 1, 1, 0, 300};
    for (const bool glass : {false, true}) {
        CameraView view = glass ? glassView() : cameraAt({0, 0, 300});
        view.shadowLights[0] = {0, 200, 1000, 0, 0};
        SceneDrawList list;
        const auto frame = [&] {
            list.clear();
            shadowItem(list, model);
            itemOf(list, glassModel);
            list.submitModels(view, false, {&light, 1});
        };
        frame();
        frame();
        const ModelVertex* vertices = drawn().data();
        const std::vector<float>& shadows = glass ? rendererState().shadowPolygons : rendererState().shadowVolumes;
        const float* shadowData = shadows.data();
        kit::AllocationCount count;
        frame();
        EXPECT_EQ(count.count(), 0u) << (glass ? "glass" : "volumes");
        EXPECT_EQ(drawn().data(), vertices) << "the same memory, taken back and written again";
        EXPECT_EQ(shadows.data(), shadowData);
        // The renderer took the lists rather than copies: it holds the frame's vertices and shadows.
        EXPECT_EQ(drawn().size(), glass ? 18u : 9u);
        EXPECT_FALSE((glass ? rendererState().shadowPolygons : rendererState().shadowVolumes).empty());
    }
}

TEST_F(Submission, MakeSceneDrawItemsGivesNewItemsReusingTheirRoom)
{
    SceneDrawList list;
    makeSceneDrawItems(list, 2);
    list.items[0].points.resize(50);
    list.items[0].lighting = 0.5f;
    list.items[0].look.shown = 0;
    list.items[1].castsShadow = 1;
    const std::size_t room = list.items[0].points.capacity();
    makeSceneDrawItems(list, 2);
    ASSERT_EQ(list.count, 2u);
    const SceneDrawItem fresh;
    for (const SceneDrawItem& item : list.used()) {
        EXPECT_EQ(item.model, nullptr);
        EXPECT_TRUE(item.points.empty());
        EXPECT_EQ(item.rotation, kIdentityRotation);
        EXPECT_EQ(item.lighting, -1.0f);
        EXPECT_EQ(item.castsShadow, 0);
        EXPECT_EQ(item.look, fresh.look);
        EXPECT_EQ(item.look.shown, 1);
        EXPECT_EQ(item.look.mode, 1);
    }
    EXPECT_EQ(list.items[0].points.capacity(), room);
    makeSceneDrawItems(list, 0);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(Submission, CarriedModelsTakeOneMatrixPerBoneAtTheHandAppliedToItsPivot)
{
    // A carried model of two bones, each moving one shadow vertex; the hand is turned a quarter
    // about z and moved to (5, 6, 7).
    Model model;
    model.bones.resize(2);
    model.bones[0].pivot = {1, 0, 0};
    model.bones[1].pivot = {0, 2, 0};
    model.vertices = {{1, 1, 1}, {2, 0, 0}};
    model.vertexRanges = {{0, 1}, {1, 2}};
    const Matrix4 hand{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    SceneDrawItem item;
    composePartMatrix(item, model, hand);
    // The pivots placed by the hand: (1, 0, 0) -> (5, 7, 7); (0, 2, 0) -> (3, 6, 7).
    EXPECT_EQ(item.bonePositions, (std::vector<float>{5, 7, 7, 3, 6, 7}));
    // Vertex 0 turned by the hand and moved to bone 0's place: (1, 1, 1) -> (-1, 1, 1) + (5, 7, 7).
    EXPECT_EQ(item.vertices, (std::vector<float>{4, 8, 8, 3, 8, 7}));

    // Posed by bone matrices: the vertices by their bones, the positions each matrix's translation.
    const std::array<Matrix4, 2> bones{kIdentityMatrix, hand};
    transformPartVertices(item, model, bones);
    EXPECT_EQ(item.bonePositions, (std::vector<float>{0, 0, 0, 5, 6, 7}));
    EXPECT_EQ(item.vertices, (std::vector<float>{1, 1, 1, 5, 8, 7}));
}

} // namespace

// Restores the default way of building the shadow volumes when the test ends.
struct WideVolumes {
    explicit WideVolumes(bool allowed) { allowWideShadowVolumes(allowed); }
    ~WideVolumes() { allowWideShadowVolumes(true); }
};

TEST_F(Submission, TheVolumesComeOutTheSameFloatsEightOrFourAtATime)
{
    // The bent tube cut to every count of posed vertices from 1 to 24 (whole and partial eights
    // and fours), its faces to counts that are and are not multiples of eight (neighbours then
    // name faces past the end), a vertex among the others without a far point, some items with
    // the last bone missing, corners past the vertices or negative; lights to the side, beyond the
    // tube (far points pulled back to depth 1) and above.
    const WideVolumes restore(true);
    if (!allowWideShadowVolumes(true))
        GTEST_SKIP() << "the processor has no eight-wide float sums";
    const CameraShadowLight lights[] = {{400, 150, 300, 0, 20}, {30, 900, 60, 0, 0}, {10, 220, 900, 0, 5}};
    const std::size_t faceCounts[] = {42, 41, 40, 33, 16, 9, 7};
    const std::int32_t corners[] = {1, 24, -1};
    std::size_t compared = 0;
    for (const CameraShadowLight& light : lights)
        for (const std::size_t faceCount : faceCounts)
            for (const std::int32_t corner : corners) {
                Model model = tube();
                model.vertexRanges[1].end = 10;
                model.faces[4][1] = corner;
                model.faces.resize(faceCount);
                CameraView view = cameraAt({0, -100, 80});
                view.rotation = rotationFromAngles(0.1f, -0.05f, 0.2f);
                view.shadowLights[0] = light;
                SceneDrawList list;
                for (std::size_t posed = 1; posed <= model.vertices.size(); ++posed) {
                    SceneDrawItem& item = list.append();
                    item.model = &model;
                    item.castsShadow = 1;
                    const float turn = 0.05f * static_cast<float>(posed);
                    item.rotation = rotationFromAngles(0.2f + turn, 0.1f, -0.3f - turn);
                    item.translation = {10.0f + 3.0f * static_cast<float>(posed), 200, 5};
                    item.floorHeight = -10;
                    for (std::size_t v = 0; v < posed; ++v) {
                        const Vec3& rest = model.vertices[v];
                        const float bend = 0.002f * rest[2] * rest[2];
                        item.vertices.insert(item.vertices.end(), {rest[0] + bend, rest[1] - 0.5f * bend, rest[2]});
                    }
                    const std::size_t bones = posed % 3 == 0 ? 3 : 4;
                    for (std::size_t b = 0; b < bones; ++b)
                        item.bonePositions.insert(item.bonePositions.end(),
                                                  {0.0f, 0.0f, 25.0f * static_cast<float>(b)});
                }
                std::vector<float> byEight;
                buildShadowVolumes(list.used(), view, false, byEight);
                std::vector<float> byFour;
                {
                    const WideVolumes narrow(false);
                    buildShadowVolumes(list.used(), view, false, byFour);
                }
                ASSERT_EQ(byEight.size(), byFour.size()) << faceCount << " faces, corner " << corner;
                EXPECT_EQ(std::memcmp(byEight.data(), byFour.data(), byFour.size() * sizeof(float)), 0)
                    << faceCount << " faces, corner " << corner;
                compared += byFour.size();
            }
    EXPECT_GT(compared, 10000u);
}
