/*
 * Builds camera files in memory, reads them into a CameraView and checks the fields, the derived
 * values and the refusals. Most reader tests start from sampleCamera, change one thing, and pass
 * the bytes from kit::cameraFile to read, which expects success, or to accepted, which reports the
 * verdict. Damaged headers, offsets and counts are made by patching finished bytes, using the
 * layout the writer hands back. The tests of projection, strips and the floor estimate skip the
 * reader and fill in a view by hand, so they also cover input that the reader refuses. The last
 * tests go through a temporary game folder to check how a level and view number lead to a file.
 */
#include "data/camera_view.h"

#include "common/files.h"
#include "kit/camera_writer.h"
#include "kit/chunk_writer.h"
#include "kit/gzip.h"
#include "kit/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

namespace duskward {
namespace {

using Vec = std::array<float, 3>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A tolerance of 0.0f demands equal values, which some callers use where the result should involve
// no rounding. The index in the message tells which of the three components failed.
void expectNear(const Vec& actual, const Vec& expected, float tolerance, const std::string& what = {})
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// A camera with a floor triangle, a glass block and shadow values 1 to 10.
kit::FileCamera sampleCamera()
{
    // The angles keep their default, which reads back as zero, so the rotation is the identity and
    // camera space differs from world space only by the position.
    kit::FileCamera c;
    c.position = {1.0f, 2.0f, 3.0f};
    // The focal length is half the 640 pixel screen width over the tangent of half the angle: 320
    // / 0.8 = 400.
    c.fieldOfView = 2.0f * std::atan(0.8f); // focal length 400
    // Ten different values show up any swap: 1 to 5 belong to the first shadow light and 6 to 10
    // to the second.
    for (int i = 0; i < 10; ++i)
        c.shadowLightValues[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    // A level quad at height -100 in camera space, 100 units wide and 100 deep. The floor distance
    // is therefore -100 whatever the camera's position is.
    c.vertices = {{{-50, 100, -100}, 0.25f, 0.5f}, {{50, 100, -100}, 0.75f, 0.5f}, {{-50, 200, -100}, 0.25f, 1.0f},
                  {{50, 200, -100}, 0.75f, 1.0f}};
    // As a strip these four indices make the triangles 0 1 2 and 1 3 2, which together cover the
    // quad.
    c.indices = {0, 1, 2, 3};
    c.polygons = {{0, 0, 4}};
    kit::FileCameraGlass glass;
    glass.rect = {10, 20, 30, 40};
    // Distinct matrix elements, so a transposed or shifted read cannot pass.
    for (int i = 0; i < 16; ++i)
        glass.matrix[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    c.glass = glass;
    return c;
}

// Uses EXPECT because ASSERT needs a function that returns void. After a refusal the test is
// marked as failed but goes on with whatever the view then holds.
CameraView read(const std::vector<std::uint8_t>& file)
{
    CameraView view;
    EXPECT_TRUE(readCameraViewBytes(file, view));
    return view;
}

// Takes a fresh view for each call, so one verdict cannot depend on an earlier file.
bool accepted(const std::vector<std::uint8_t>& file)
{
    CameraView view;
    return readCameraViewBytes(file, view);
}

// Overwrites one little-endian word, counted from the start of the body. The 16 bytes of chunk
// header are added here, so body offset 16 changes file bytes 32 to 35. An offset past the end
// throws from at() instead of writing outside the vector.
void patchU32(std::vector<std::uint8_t>& file, std::uint64_t bodyOffset, std::uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        file.at(16 + bodyOffset + static_cast<std::uint64_t>(b)) = static_cast<std::uint8_t>(value >> (8 * b));
}

// Later tests fill in just the members they need and count on the rest being zero. That includes
// the floor normal, which has to be set before a floor estimate means anything.
TEST(CameraView, StartsAllZero)
{
    const CameraView view;
    EXPECT_EQ(view.position, (Vec{}));
    EXPECT_EQ(view.focalLength, 0.0f);
    EXPECT_EQ(view.floorNormal, (Vec{}));
    EXPECT_EQ(view.rotation, (std::array<float, 9>{}));
    EXPECT_FALSE(view.hasGlass);
    EXPECT_TRUE(view.maskPolygons.empty() && view.maskIndices.empty() && view.maskVertices.empty());
}

TEST(CameraReader, ReadsTheRecordTheTablesAndTheGlass)
{
    const CameraView view = read(kit::cameraFile(sampleCamera()));
    EXPECT_EQ(view.position, (Vec{1, 2, 3}));
    EXPECT_EQ(view.angles, (Vec{}));
    EXPECT_FLOAT_EQ(view.fieldOfView, 2.0f * std::atan(0.8f));
    // A tolerance is needed because the angle passes through atan and then back through the
    // tangent in float arithmetic.
    EXPECT_NEAR(view.focalLength, 400.0f, 1e-3f);
    EXPECT_EQ(view.rotation, (std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // The world's up axis seen from the camera, which is the third row of the rotation. For the
    // identity that is (0, 0, 1).
    EXPECT_EQ(view.floorNormal, (Vec{0, 0, 1}));
    EXPECT_EQ(view.shadowLights[0], (CameraShadowLight{1, 2, 3, 4, 5}));
    EXPECT_EQ(view.shadowLights[1], (CameraShadowLight{6, 7, 8, 9, 10}));
    ASSERT_TRUE(view.hasGlass);
    EXPECT_EQ(view.glassRect, (std::array<float, 4>{10, 20, 30, 40}));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(view.glassMatrix[static_cast<std::size_t>(i)], static_cast<float>(i + 1));
    EXPECT_EQ(view.maskPolygons, (std::vector<MaskPolygon>{{0, 0, 4}}));
    EXPECT_EQ(view.maskIndices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    ASSERT_EQ(view.maskVertices.size(), 4u);
    // Texture coordinates follow the position in each vertex. Vertices 1 and 2 differ in x, y, u
    // and v, so a wrong stride or a swapped pair is noticed.
    EXPECT_EQ(view.maskVertices[1], (BackgroundVertex{50, 100, -100, 0.75f, 0.5f}));
    EXPECT_EQ(view.maskVertices[2], (BackgroundVertex{-50, 200, -100, 0.25f, 1.0f}));
    // The floor under the camera: the one horizontal quad, 100 units down.
    EXPECT_FLOAT_EQ(view.floorDistance, -100.0f);
}

TEST(CameraReader, ViewWithoutGlass)
{
    auto camera = sampleCamera();
    camera.glass.reset();
    const CameraView view = read(kit::cameraFile(camera));
    EXPECT_FALSE(view.hasGlass);
    EXPECT_EQ(view.glassRect, (std::array<float, 4>{}));
}

// The word at record offset 160 places the glass block, which takes 116 bytes. Unlike a bad table
// offset, a bad glass offset does not refuse the file: read still expects success and the view
// merely has no glass.
TEST(CameraReader, AGlassBlockOutsideTheBodyIsIgnored)
{
    kit::CameraFileLayout layout;
    auto file = kit::cameraFile(sampleCamera(), &layout);
    patchU32(file, layout.record + 160, layout.bodySize - 115); // 115 bytes left: one short
    CameraView view = read(file);
    EXPECT_FALSE(view.hasGlass);
    // Adding 116 to this offset in 32 bits wraps to 100, which would look like a place inside the
    // body. The bounds check must not be done on the wrapped sum.
    patchU32(file, layout.record + 160, 0xFFFFFFF0u);
    view = read(file);
    EXPECT_FALSE(view.hasGlass);
    patchU32(file, layout.record + 160, layout.bodySize - 116); // the last 116 bytes: the block
    view = read(file);
    EXPECT_TRUE(view.hasGlass);
}

// A view may be reused for another file. The second camera has no glass and no polygons, so any
// glass, polygon or floor distance left over from the first would show.
TEST(CameraReader, ReadingAgainReplacesEverything)
{
    CameraView view = read(kit::cameraFile(sampleCamera()));
    kit::FileCamera plain;
    plain.vertices = {{{0, 1, 0}}};
    plain.indices = {0};
    ASSERT_TRUE(readCameraViewBytes(kit::cameraFile(plain), view));
    EXPECT_FALSE(view.hasGlass);
    EXPECT_EQ(view.glassMatrix, (std::array<float, 16>{}));
    EXPECT_TRUE(view.maskPolygons.empty());
    EXPECT_EQ(view.maskIndices, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(view.maskVertices.size(), 1u);
    // One vertex and no polygon give no floor triangle, so the distance must go back from -100 to
    // 0.
    EXPECT_EQ(view.floorDistance, 0.0f);
}

TEST(CameraReader, TrailingWordsMustBeAsAnnounced)
{
    auto camera = sampleCamera();
    camera.trailingCount = 2;
    auto file = kit::cameraFile(camera);
    EXPECT_TRUE(accepted(file));
    // Three trailing words now stand where the header announces two.
    file.insert(file.end(), {0, 0, 0, 0});
    EXPECT_FALSE(accepted(file));
    // Takes two of the three words away again, leaving one where two are announced. Both a surplus
    // and a shortage must be refused.
    file.resize(file.size() - 8);
    EXPECT_FALSE(accepted(file));
}

// Three ways to fail before the body matters: a wrong first letter in the tag, a header of 15
// bytes where 16 are needed, and no bytes at all.
TEST(CameraReader, OnlyABareG3dbChunk)
{
    auto file = kit::cameraFile(sampleCamera());
    auto other = file;
    other[0] = 'g';
    EXPECT_FALSE(accepted(other));
    EXPECT_FALSE(accepted({file.begin(), file.begin() + 15}));
    EXPECT_FALSE(accepted({}));
}

TEST(CameraReader, TheBodyMustHoldTheRecordOffsetAndTheRecord)
{
    // The record offset R is the word at body bytes 16 to 19, so a body of 19 bytes is one byte
    // too short to hold it.
    EXPECT_FALSE(accepted(kit::g3dbChunk(std::vector<std::uint8_t>(19, 0))));
    // A 20-byte body with R = 0: the record does not fit.
    EXPECT_FALSE(accepted(kit::g3dbChunk(std::vector<std::uint8_t>(20, 0))));
    // No tables at all: the record ends the body.
    kit::CameraFileLayout layout;
    auto file = kit::cameraFile(kit::FileCamera{}, &layout);
    // The record takes 164 bytes. With no tables behind it, it ends exactly at the end of the
    // body, which is the last position that is still accepted.
    ASSERT_EQ(layout.record + 164, layout.bodySize);
    EXPECT_TRUE(accepted(file));
    // One byte further and the record would end one byte past the body.
    patchU32(file, 16, layout.record + 1);
    EXPECT_FALSE(accepted(file));
    patchU32(file, 16, 0xFFFFFFFFu);
    EXPECT_FALSE(accepted(file));
    // The wrapped sum is 64, well inside the body, so a check in 32-bit arithmetic would take this
    // offset for a good one.
    patchU32(file, 16, 0xFFFFFF9Cu); // R + 164 wraps in 32 bits
    EXPECT_FALSE(accepted(file));
}

// One word of the record to overwrite and the verdict expected after it. The rest of the file
// stays as sampleCamera wrote it, so a refusal comes from that word.
struct TableCase {
    const char* name;
    std::uint32_t recordWord; // offset in the record
    std::uint32_t value;      // 0xFFFFFFFF: the body size
    bool accepted;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const TableCase& c, std::ostream* out)
{
    *out << c.name;
}

class CameraTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(CameraTables, MustLieInsideTheBody)
{
    const auto& c = GetParam();
    kit::CameraFileLayout layout;
    auto file = kit::cameraFile(sampleCamera(), &layout);
    // The body size is known only after the file has been written, so a marker in the case table
    // stands for it. As a result the literal 0xFFFFFFFF cannot itself be tried as a value here.
    patchU32(file, layout.record + c.recordWord, c.value == 0xFFFFFFFFu ? layout.bodySize : c.value);
    EXPECT_EQ(accepted(file), c.accepted);
}

// Two cases leave each table inside the body and break a link between tables: with three vertices,
// index 3 names nothing, and with three indices, the polygon's four do not fit. The overflowing
// counts have products that wrap in 32 bits: 0x40000000 times any multiple of 4 gives 0, which
// would look like an empty table. Dropping the polygons is fine, since indices and vertices may go
// unused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraTables,
    ::testing::Values(TableCase{"PolygonCountTooLarge", 72, 1000, false},
                      TableCase{"PolygonCountOverflowing", 72, 0x40000000u, false},
                      TableCase{"IndexCountTooLarge", 76, 1000, false},
                      TableCase{"IndexCountOverflowing", 76, 0x40000001u, false},
                      TableCase{"VertexCountTooLarge", 80, 1000, false},
                      TableCase{"VertexCountHuge", 80, 0xFFFFFFF0u, false},
                      TableCase{"PolygonTablePastTheBody", 148, 0xFFFFFFFFu, false},
                      TableCase{"IndexTablePastTheBody", 152, 0xFFFFFFF0u, false},
                      TableCase{"VertexTablePastTheBody", 156, 0x7FFFFFFFu, false},
                      TableCase{"FewerVerticesThanIndicesName", 80, 3, false},
                      TableCase{"FewerIndicesThanPolygonsUse", 76, 3, false},
                      TableCase{"NoPolygonsAtAll", 72, 0, true}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// An empty table may begin where the body ends, as it has no bytes to read. Its offset is still
// checked: one byte further is refused although the count is 0.
TEST(CameraReader, EmptyTablesMayStandAtTheBodyEnd)
{
    kit::CameraFileLayout layout;
    auto camera = sampleCamera();
    camera.glass.reset();
    auto file = kit::cameraFile(camera, &layout);
    patchU32(file, layout.record + 72, 0);
    patchU32(file, layout.record + 148, layout.bodySize);
    EXPECT_TRUE(accepted(file));
    patchU32(file, layout.record + 148, layout.bodySize + 1);
    EXPECT_FALSE(accepted(file));
}

TEST(CameraReader, IndicesMustNameVertices)
{
    auto camera = sampleCamera();
    camera.indices = {0, 1, 2, 3};
    EXPECT_TRUE(accepted(kit::cameraFile(camera)));
    // Four vertices allow the indices 0 to 3, so 4 is the first value outside.
    camera.indices = {0, 1, 4, 3};
    EXPECT_FALSE(accepted(kit::cameraFile(camera)));
    // Read as a signed number this index is -1, which would pass a signed comparison with the
    // vertex count.
    camera.indices = {0, 1, 2, 0xFFFFFFFFu};
    EXPECT_FALSE(accepted(kit::cameraFile(camera)));
}

TEST(CameraReader, PolygonsMustStayInsideTheIndices)
{
    struct Case {
        std::uint32_t first;
        std::uint32_t count;
        bool accepted;
    };
    // The index table has four entries, and first + count may reach 4 but not pass it. An empty
    // polygon may stand at 4 but not at 5. In the last two cases the sum wraps to 1 in 32 bits, so
    // it has to be formed in a wider type.
    const Case cases[] = {{0, 4, true}, {1, 3, true},  {4, 0, true},          {0, 5, false},
                          {2, 3, false}, {5, 0, false}, {0xFFFFFFFFu, 2, false}, {2, 0xFFFFFFFFu, false}};
    for (const auto& c : cases) {
        auto camera = sampleCamera();
        camera.polygons = {{0, c.first, c.count}};
        EXPECT_EQ(accepted(kit::cameraFile(camera)), c.accepted) << c.first << " + " << c.count;
    }
}

TEST(CameraReader, StripsMayMakeAtMostTheTriangleLimit)
{
    // Overlapping strips over one index table: 256 strips of 256 triangles each.
    kit::FileCamera camera;
    camera.vertices = {{{0, 10, 0}}, {{1, 10, 0}}, {{0, 10, 1}}};
    // A strip of n indices makes n - 2 triangles, so 258 indices make 256. Sharing one table lets
    // a small file describe 65536 triangles, which is why the file size alone does not bound the
    // work.
    for (std::uint32_t i = 0; i < 258; ++i)
        camera.indices.push_back(i % 3);
    // The kinds alternate between 0 and 1, which shows that the limit applies to both kinds
    // together and not to each one separately.
    for (int i = 0; i < 256; ++i)
        camera.polygons.push_back({static_cast<std::uint32_t>(i % 2), 0, 258});
    static_assert(kMaxCameraTriangles == 256 * 256);
    CameraView view;
    ASSERT_TRUE(readCameraViewBytes(kit::cameraFile(camera), view));
    EXPECT_EQ(view.maskTriangles().size(), 3 * kMaxCameraTriangles);
    // A single further triangle makes 65537 and must turn the whole file down.
    camera.polygons.push_back({0, 0, 3});
    EXPECT_FALSE(accepted(kit::cameraFile(camera)));
}

// Rx(a1) Rz(a3) Ry(a2) multiplied out in double.
std::array<double, 9> referenceRotation(double a1, double a2, double a3)
{
    using M = std::array<double, 9>;
    // The three matrices are stored row by row and multiply column vectors from the left.
    const M rx{1, 0, 0, 0, std::cos(a1), -std::sin(a1), 0, std::sin(a1), std::cos(a1)};
    const M rz{std::cos(a3), -std::sin(a3), 0, std::sin(a3), std::cos(a3), 0, 0, 0, 1};
    const M ry{std::cos(a2), 0, std::sin(a2), 0, 1, 0, -std::sin(a2), 0, std::cos(a2)};
    // Plain product of two row-major 3 by 3 matrices; element (i, j) sits at i * 3 + j.
    const auto mul = [](const M& a, const M& b) {
        M r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
        return r;
    };
    // Applied to a column vector, the turn about y acts first, then the one about z, then the one
    // about x.
    return mul(mul(rx, rz), ry);
}

TEST(CameraReader, RotationIsRxRzRy)
{
    // Rows with one angle check the sign of that turn, but any order of factors would give the
    // same product there. The two rows with three angles settle the order.
    const Vec anglesTable[] = {{0, 0, 0}, {0.3f, 0, 0}, {0, 0.3f, 0}, {0, 0, 0.3f}, {0.3f, -1.1f, 2.5f}, {-1.2f, 0.4f, -3.0f}};
    for (const auto& angles : anglesTable) {
        auto camera = sampleCamera();
        camera.angles = angles;
        const CameraView view = read(kit::cameraFile(camera));
        const auto expected = referenceRotation(angles[0], angles[1], angles[2]);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(view.rotation[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-6)
                << angles[0] << " " << angles[1] << " " << angles[2] << " [" << i << "]";
        // Exact equality: the floor normal must be the third row itself, not a value worked out
        // separately with its own rounding.
        expectNear(view.floorNormal, {view.rotation[6], view.rotation[7], view.rotation[8]}, 0.0f);
    }
}

TEST(CameraTransforms, TurnsAboutTheAxesAsNamed)
{
    // The float nearest to a right angle has a cosine that is not quite zero, hence the small
    // tolerances below.
    const float half = std::numbers::pi_v<float> / 2;
    auto camera = sampleCamera();
    camera.position = {0, 0, 0};
    // a3 turns the camera about the world's z: its right axis becomes the world's y.
    camera.angles = {0, 0, half};
    CameraView view = read(kit::cameraFile(camera));
    Vec out;
    // The rotation matrix times the camera-space vector, plus the position. With the camera at the
    // origin, the result shows the turn alone.
    view.cameraToWorld({1, 0, 0}, out);
    expectNear(out, {0, 1, 0}, 1e-6f);
    // a1 about x: looking straight up, the world's up axis is the camera's forward.
    camera.angles = {half, 0, 0};
    view = read(kit::cameraFile(camera));
    view.cameraToWorld({0, 1, 0}, out);
    expectNear(out, {0, 0, 1}, 1e-6f);
    expectNear(view.floorNormal, {0, 1, 0}, 1e-6f);
}

TEST(CameraTransforms, WorldAndCameraSpaceAreInverse)
{
    auto camera = sampleCamera();
    camera.position = {100, -200, 50};
    camera.angles = {0.4f, -0.7f, 2.1f};
    const CameraView view = read(kit::cameraFile(camera));
    const Vec points[] = {{0, 0, 0}, {10, 20, 30}, {-500, 250, 75}};
    for (const auto& p : points) {
        Vec world, back;
        view.cameraToWorld(p, world);
        view.worldToCamera(world, back);
        // World coordinates run into the hundreds, so two float transforms in a row leave more
        // error than the 1e-6 used for unit vectors.
        expectNear(back, p, 1e-3f);
        // Directions ignore the position.
        Vec direction;
        // Subtracting the camera position (100, -200, 50) by hand turns the point into a
        // direction. Rotating that must give the camera-space point back.
        view.worldDirectionToCamera({world[0] - 100, world[1] + 200, world[2] - 50}, direction);
        expectNear(direction, p, 1e-3f);
    }
    Vec origin;
    view.cameraToWorld({0, 0, 0}, origin);
    expectNear(origin, {100, -200, 50}, 0.0f);
    // The output may be the input.
    Vec p{10, 20, 30}, q = p;
    // In-place calls fail if a transform writes its first component before it has read all three.
    view.cameraToWorld(p, p);
    view.worldToCamera(p, p);
    expectNear(p, q, 1e-3f);
}

TEST(CameraTransforms, ProjectionExample)
{
    CameraView view;
    view.focalLength = 400;
    float x = 0, y = 0;
    // Camera space has x to the right, y forward and z up. So x = 320 + 400 * 100 / 200 = 520 and
    // y = 240 - 400 * (-50) / 200 = 340: a point below the axis lands lower on the screen, where y
    // is larger.
    view.project({100, 200, -50}, x, y);
    EXPECT_FLOAT_EQ(x, 520.0f);
    EXPECT_FLOAT_EQ(y, 340.0f);
    // A point straight ahead falls on the screen centre at any depth.
    view.project({0, 7, 0}, x, y);
    EXPECT_FLOAT_EQ(x, 320.0f);
    EXPECT_FLOAT_EQ(y, 240.0f);
}

TEST(CameraTransforms, ScreenToFloor)
{
    CameraView view;
    view.focalLength = 400;
    view.floorNormal = {0, 0, 1};
    view.floorDistance = -100;
    // Marker values: a call that finds no floor point must leave the output alone.
    Vec out{9, 9, 9};
    // The ray through the centre runs parallel to the floor; above it, it rises.
    EXPECT_FALSE(view.screenToFloor(320, 240, out));
    EXPECT_FALSE(view.screenToFloor(100, 100, out));
    EXPECT_EQ(out, (Vec{9, 9, 9}));
    // The pixel lies 100 right of and 100 below the centre, so the ray is (100, 400, -100) with
    // the focal length as its depth. It reaches height -100 at exactly that point, and projecting
    // it gives the pixel back.
    ASSERT_TRUE(view.screenToFloor(420, 340, out));
    expectNear(out, {100, 400, -100}, 1e-3f);
    float x = 0, y = 0;
    view.project(out, x, y);
    EXPECT_NEAR(x, 420.0f, 1e-3f);
    EXPECT_NEAR(y, 340.0f, 1e-3f);
    // A camera looking down: the world's up axis leans back, away from its forward axis.
    view.floorNormal = {0, -0.6f, 0.8f};
    view.floorDistance = -80;
    // This pixel is above the screen centre and still hits the floor, because the camera is
    // tilted. The ray (-70, 400, 40) has -240 + 32 = -208 along the normal, so it heads down
    // towards the plane at -80.
    ASSERT_TRUE(view.screenToFloor(250, 200, out));
    EXPECT_NEAR(view.floorNormal[0] * out[0] + view.floorNormal[1] * out[1] + view.floorNormal[2] * out[2], -80.0f, 1e-3f);
    // Without a focal length there is no ray.
    view.focalLength = 0;
    // With focal length 0 the ray would be (0, 0, -60), which still crosses the plane. The plane
    // test alone would not refuse it, so the focal length has to be checked too.
    EXPECT_FALSE(view.screenToFloor(320, 300, out));
}

TEST(CameraTransforms, GlassMatrixTakesRowVectors)
{
    CameraView view;
    // Rows: x' = x + 2y, y' = y, z' = 3z, translation (10, 20, 30).
    view.glassMatrix = {1, 0, 0, 0, 2, 1, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
    Vec out;
    // The vector multiplies the matrix from the left and the last row is added: x = 1 + 2 * 2 + 10
    // = 15. A column-vector reading would put the factor 2 into y instead.
    view.applyViewMatrix({1, 2, 3}, out);
    expectNear(out, {1 + 2 * 2 + 10, 2 + 20, 9 + 30}, 0.0f);
    // Same product without the translation row, as directions need.
    view.rotateByViewMatrix({1, 2, 3}, out);
    expectNear(out, {5, 2, 9}, 0.0f);
    Vec p{1, 2, 3};
    view.applyViewMatrix(p, p);
    expectNear(p, {15, 22, 39}, 0.0f);
}

// Index values start at 10, so a result that holds positions in the index table instead of the
// indices stored there is noticed. The vertices stay empty: making triangles must not depend on
// them.
CameraView stripView(std::vector<MaskPolygon> polygons, std::uint32_t indexCount)
{
    CameraView view;
    view.maskPolygons = std::move(polygons);
    for (std::uint32_t i = 0; i < indexCount; ++i)
        view.maskIndices.push_back(10 + i);
    return view;
}

struct StripCase {
    const char* name;
    std::uint32_t count;
    std::vector<std::uint32_t> triangles;
};

void PrintTo(const StripCase& c, std::ostream* out)
{
    *out << c.name;
}

class MaskStrips : public ::testing::TestWithParam<StripCase> {};

TEST_P(MaskStrips, AlternateTheWinding)
{
    const auto& c = GetParam();
    const CameraView view = stripView({{0, 0, c.count}}, 8);
    // A start value that no case produces shows that the count is written even when there are no
    // triangles.
    std::size_t first = 99;
    EXPECT_EQ(view.maskTriangles(&first), c.triangles);
    // The polygon has kind 0, so the leading part is the whole list. It is counted in indices,
    // three to a triangle.
    EXPECT_EQ(first, c.triangles.size());
}

// Strips with fewer than three indices make nothing, so count - 2 must not be formed on an
// unsigned 0 or 1. From the second triangle on, every other one swaps its last two indices, as in
// 11 13 12, so that the whole strip faces one way.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskStrips,
    ::testing::Values(StripCase{"NoIndices", 0, {}}, StripCase{"OneIndex", 1, {}}, StripCase{"TwoIndices", 2, {}},
                      StripCase{"Three", 3, {10, 11, 12}}, StripCase{"Four", 4, {10, 11, 12, 11, 13, 12}},
                      StripCase{"Five", 5, {10, 11, 12, 11, 13, 12, 12, 13, 14}},
                      StripCase{"Six", 6, {10, 11, 12, 11, 13, 12, 12, 13, 14, 13, 15, 14}}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(MaskTriangles, KindZeroComesFirst)
{
    // The two strips of kind 0 come out first as 11 12 13 and 13 14 15, then the strips of kinds 1
    // and 2 in their stored order. The winding starts afresh with each strip.
    const CameraView view = stripView({{1, 0, 3}, {0, 1, 3}, {2, 2, 4}, {0, 3, 3}}, 8);
    std::size_t first = 0;
    EXPECT_EQ(view.maskTriangles(&first),
              (std::vector<std::uint32_t>{11, 12, 13, 13, 14, 15, 10, 11, 12, 12, 13, 14, 13, 15, 14}));
    EXPECT_EQ(first, 6u);
    // The output pointer may be left out when the split is not needed.
    EXPECT_EQ(view.maskTriangles().size(), 15u);
}

TEST(MaskTriangles, PolygonsOutsideTheIndicesGiveNothing)
{
    // The reader refuses such polygons, but a view built by hand can hold them. With 8 indices, 6
    // + 3 runs one past the end, and the next two sums wrap in 32 bits to 2 and 0. The last
    // polygon ends exactly at 8 and is kept.
    const CameraView view = stripView({{0, 6, 3}, {0, 0xFFFFFFFFu, 3}, {0, 2, 0xFFFFFFFEu}, {1, 5, 3}}, 8);
    std::size_t first = 7;
    EXPECT_EQ(view.maskTriangles(&first), (std::vector<std::uint32_t>{15, 16, 17}));
    EXPECT_EQ(first, 0u);
}

// A horizontal triangle of the given area at height z.
void addFloorTriangle(CameraView& view, float z, float area, float x = 0)
{
    // Taken before the vertices are added, so the new indices point at this triangle and not at an
    // earlier one. The first index below is saved early for the same reason.
    const auto base = static_cast<std::uint32_t>(view.maskVertices.size());
    // A right triangle with equal legs has the area side * side / 2; an area of 50 gives legs of
    // 10.
    const float side = std::sqrt(2 * area);
    view.maskVertices.push_back({x, 0, z, 0, 0});
    view.maskVertices.push_back({x + side, 0, z, 0, 0});
    view.maskVertices.push_back({x, side, z, 0, 0});
    const auto first = static_cast<std::uint32_t>(view.maskIndices.size());
    view.maskIndices.insert(view.maskIndices.end(), {base, base + 1, base + 2});
    view.maskPolygons.push_back({0, first, 3});
}

// The estimate measures heights along the floor normal, so a view built by hand needs one. With
// (0, 0, 1) the height is simply z.
CameraView floorView()
{
    CameraView view;
    view.floorNormal = {0, 0, 1};
    return view;
}

// The two heights are 2 units apart but lie on different sides of the band edge at -150. The band
// with more area decides alone: a common mean would be about -149.9 in the first case. Swapping
// the areas swaps the answer.
TEST(FloorEstimate, BandsOfTenUnitsAreNotAveragedTogether)
{
    CameraView view = floorView();
    addFloorTriangle(view, -151, 100);
    addFloorTriangle(view, -149, 120);
    EXPECT_NEAR(view.estimateFloorDistance(), -149.0f, 1e-3f);
    view = floorView();
    addFloorTriangle(view, -151, 120);
    addFloorTriangle(view, -149, 100);
    EXPECT_NEAR(view.estimateFloorDistance(), -151.0f, 1e-3f);
}

// (-141 * 10 - 145 * 30) / 40 = -144. The triangle at 0 has more area than either of the others
// but less than their 40 together, so areas must be summed per band before the bands are compared.
TEST(FloorEstimate, OneBandIsTheAreaWeightedMean)
{
    CameraView view = floorView();
    addFloorTriangle(view, -141, 10);
    addFloorTriangle(view, -145, 30);
    addFloorTriangle(view, 0, 35); // another band, less area
    EXPECT_NEAR(view.estimateFloorDistance(), -144.0f, 1e-3f);
}

// The lower triangle is added second, so keeping the first band found would not pass by accident.
TEST(FloorEstimate, ATieGoesToTheLowerBand)
{
    CameraView view = floorView();
    addFloorTriangle(view, 25, 50);
    addFloorTriangle(view, -35, 50);
    EXPECT_NEAR(view.estimateFloorDistance(), -35.0f, 1e-3f);
}

TEST(FloorEstimate, NothingToEstimateFromGivesZero)
{
    EXPECT_EQ(floorView().estimateFloorDistance(), 0.0f);
    CameraView view = floorView();
    // A degenerate triangle and one with a corner that is not a number.
    view.maskVertices = {{0, 0, 5, 0, 0}, {1, 0, 5, 0, 0}, {2, 0, 5, 0, 0}, {0, kNaN, 5, 0, 0}, {0, 1, 5, 0, 0}};
    // The last index names a vertex that does not exist. The third polygon uses it and must be
    // passed over instead of read, since a view built by hand has not been through the reader's
    // checks.
    view.maskIndices = {0, 1, 2, 0, 1, 3, 0, 1, 4, 0, 1, 9};
    view.maskPolygons = {{0, 0, 3}, {0, 3, 3}, {0, 9, 3}};
    EXPECT_EQ(view.estimateFloorDistance(), 0.0f);
    // The usable triangle counts.
    view.maskPolygons.push_back({2, 6, 3});
    // This polygon has kind 2: the estimate looks at strips of other kinds as well as kind 0.
    EXPECT_NEAR(view.estimateFloorDistance(), 5.0f, 1e-5f);
}

TEST(FloorEstimate, SteepTrianglesAreNotFloor)
{
    // A triangle whose normal has the cosine c with the floor normal, mean height 10 s / 3.
    for (const float c : {0.81f, 0.79f, 0.0f, 1.0f}) {
        // The sine that belongs to c. Raising the third corner by 10 s while moving it 10 c
        // forward tilts the triangle by exactly that angle.
        const float s = std::sqrt(1 - c * c);
        CameraView view = floorView();
        view.maskVertices = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 10 * c, 10 * s, 0, 0}};
        // In this order the normal points down, so the comparison has to use the size of the
        // cosine and not its sign.
        view.maskIndices = {0, 2, 1}; // either winding counts
        view.maskPolygons = {{0, 0, 3}};
        // 0.81 and 0.79 enclose the limit of 0.8. Just above it the mean height of the corners, (0
        // + 0 + 10 s) / 3, is returned, and below it there is no floor and the answer is 0.
        const float expected = c > 0.8f ? 10 * s / 3 : 0.0f;
        EXPECT_NEAR(view.estimateFloorDistance(), expected, 1e-4f) << c;
    }
}

TEST(FloorEstimate, HeightsAreMeasuredAlongTheFloorNormal)
{
    CameraView view;
    view.floorNormal = {0, 0.6f, 0.8f};
    // A triangle in the plane 0.6 y + 0.8 z = -40.
    view.maskVertices = {{0, 0, -50, 0, 0}, {10, 0, -50, 0, 0}, {0, 40, -80, 0, 0}};
    view.maskIndices = {0, 1, 2};
    view.maskPolygons = {{0, 0, 3}};
    EXPECT_NEAR(view.estimateFloorDistance(), -40.0f, 1e-3f);
}

// GoogleTest builds a new fixture for each test, so the files written by one test are not seen by
// another.
class CameraFiles : public ::testing::Test {
protected:
    // The reader takes the folder as UTF-8 text, so the path is converted first.
    std::string folder() const { return pathToUtf8(game.path()); }
    kit::TempGameFolder game;
};

TEST_F(CameraFiles, ReadsTheViewFileOfTheLevelFolder)
{
    auto camera = sampleCamera();
    game.write("levels/3/view_07", kit::cameraFile(camera));
    // A different position tells the two files apart, so reading the wrong one cannot pass.
    camera.position = {7, 8, 9};
    // Two things vary at once: the file name is in capitals and the content is compressed. Neither
    // is announced to the reader.
    game.write("levels/4/VIEW_12", kit::gzip(kit::cameraFile(camera)));
    CameraView view;
    ASSERT_TRUE(readCameraView(folder(), 3, 7, view));
    EXPECT_EQ(view.position, (Vec{1, 2, 3}));
    ASSERT_TRUE(readCameraView(folder(), 4, 12, view));
    EXPECT_EQ(view.position, (Vec{7, 8, 9}));
    // A view missing from an existing level and a level with no folder both give false.
    EXPECT_FALSE(readCameraView(folder(), 3, 8, view));
    EXPECT_FALSE(readCameraView(folder(), 5, 7, view));
}

TEST_F(CameraFiles, APictureIsNotACameraFile)
{
    // The content is a good camera file, so the refusal must come from the name: the S at the end
    // may not be overlooked in the search.
    game.write("levels/3/view_07S", kit::cameraFile(sampleCamera()));
    CameraView view;
    EXPECT_FALSE(readCameraView(folder(), 3, 7, view));
}

} // namespace
} // namespace duskward
