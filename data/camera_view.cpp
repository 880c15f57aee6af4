/*
 * Decodes a camera file into a CameraView and does the geometry that rests on it: moving points
 * between world, camera and picture, and turning the mesh strips into triangles. The reader first
 * copies the record's plain fields, then bounds the three tables before allocating for them, then
 * checks indices and strips one by one. Rotation, floor normal and floor distance are derived
 * last, in that order, because each needs the one before it and the distance also needs the
 * finished mesh. A refused file therefore leaves those three at their earlier values.
 */
#include "data/camera_view.h"

#include "common/files.h"
#include "data/byte_reader.h"
#include "data/chunk.h"
#include "data/level_folders.h"

#include <cmath>
#include <map>

namespace duskward {
namespace {

constexpr std::uint64_t kMinBodySize = 20;
constexpr std::uint64_t kRecordSize = 164;
constexpr std::uint64_t kPositionAt = 4;
constexpr std::uint64_t kAnglesAt = 16;
constexpr std::uint64_t kFieldOfViewAt = 28;
constexpr std::uint64_t kShadowLightsAt = 32;
constexpr std::uint64_t kPolygonCountAt = 72;
constexpr std::uint64_t kIndexCountAt = 76;
constexpr std::uint64_t kVertexCountAt = 80;
constexpr std::uint64_t kPolygonTableAt = 148;
constexpr std::uint64_t kIndexTableAt = 152;
constexpr std::uint64_t kVertexTableAt = 156;
constexpr std::uint64_t kGlassBlockAt = 160;

constexpr std::uint64_t kPolygonSize = 12;
constexpr std::uint64_t kIndexSize = 4;
constexpr std::uint64_t kVertexSize = 36;
constexpr std::uint64_t kVertexUvAt = 24;

// The rectangle's four floats end at 36 + 16 = 52, where the matrix starts, and the matrix ends at
// 52 + 64 = 116, the size of the block.
constexpr std::uint64_t kGlassBlockSize = 116;
constexpr std::uint64_t kGlassRectAt = 12 + 6 * 4; // the last four of ten values at 12
constexpr std::uint64_t kGlassMatrixAt = 52;

using Matrix3 = std::array<float, 9>;

// Row-major product a b; applied to a column vector, b acts first.
Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
    return r;
}

// Rx(a1) Rz(a3) Ry(a2), each the usual right-handed rotation for column vectors.
Matrix3 cameraRotation(const std::array<float, 3>& angles)
{
    const float c1 = std::cos(angles[0]), s1 = std::sin(angles[0]);
    const float c2 = std::cos(angles[1]), s2 = std::sin(angles[1]);
    const float c3 = std::cos(angles[2]), s3 = std::sin(angles[2]);
    const Matrix3 rx{1, 0, 0, 0, c1, -s1, 0, s1, c1};
    const Matrix3 rz{c3, -s3, 0, s3, c3, 0, 0, 0, 1};
    const Matrix3 ry{c2, 0, s2, 0, 1, 0, -s2, 0, c2};
    // The rotation about y acts first on a camera-space vector and the one about x last. The order
    // matters, since rotations about different axes do not commute.
    return multiply(multiply(rx, rz), ry);
}

// The caller provides room for count floats. A value outside the body becomes 0 and clears the
// body's flag.
void readFloats(ByteReader& body, std::uint64_t at, float* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = body.readF32At(at + 4 * i);
}

// Appends the triangles of one strip; nothing when its indices do not all lie in `indices`.
void appendStrip(const MaskPolygon& polygon, const std::vector<std::uint32_t>& indices,
                 std::vector<std::uint32_t>& out)
{
    // Widened to 64 bits so that first + count cannot wrap and slip past the range test.
    const std::uint64_t first = polygon.first;
    const std::uint64_t count = polygon.count;
    if (first + count > indices.size())
        return;
    const std::uint32_t* i = indices.data() + first;
    // Swapping the last two corners of every second triangle keeps one winding along the strip:
    // indices 0 1 2 3 give (0, 1, 2) and (1, 3, 2). Fewer than three indices give nothing.
    for (std::uint64_t j = 2; j < count; ++j) {
        if (j % 2 == 0)
            out.insert(out.end(), {i[j - 2], i[j - 1], i[j]});
        else
            out.insert(out.end(), {i[j - 2], i[j], i[j - 1]});
    }
}

// The subtraction is guarded because the count is unsigned: 0 - 2 would wrap to a huge number.
std::uint64_t stripTriangles(const MaskPolygon& polygon)
{
    return polygon.count > 2 ? polygon.count - 2 : 0;
}

using Point = std::array<double, 3>;

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Fetches a corner in double precision. False for a vertex number out of range or a coordinate
// that is not finite, so that one bad corner drops its triangle instead of spoiling the floor
// estimate.
bool cornerOf(const std::vector<BackgroundVertex>& vertices, std::uint32_t number, Point& out)
{
    if (number >= vertices.size())
        return false;
    const BackgroundVertex& v = vertices[number];
    out = {v.x, v.y, v.z};
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

} // namespace

void CameraView::cameraToWorld(const std::array<float, 3>& point, std::array<float, 3>& out) const
{
    // The copy lets out be the same array as point; without it the first result would overwrite an
    // input of the next two.
    const std::array<float, 3> p = point;
    for (int i = 0; i < 3; ++i)
        out[i] = rotation[i * 3] * p[0] + rotation[i * 3 + 1] * p[1] + rotation[i * 3 + 2] * p[2] + position[i];
}

void CameraView::worldToCamera(const std::array<float, 3>& point, std::array<float, 3>& out) const
{
    const std::array<float, 3> d{point[0] - position[0], point[1] - position[1], point[2] - position[2]};
    worldDirectionToCamera(d, out);
}

void CameraView::worldDirectionToCamera(const std::array<float, 3>& direction, std::array<float, 3>& out) const
{
    // Reading the matrix by columns applies its transpose, which is the inverse of a pure
    // rotation. The copy again allows out to be the input array.
    const std::array<float, 3> v = direction;
    for (int i = 0; i < 3; ++i)
        out[i] = rotation[i] * v[0] + rotation[3 + i] * v[1] + rotation[6 + i] * v[2];
}

void CameraView::project(const std::array<float, 3>& point, float& x, float& y) const
{
    // With a focal length of 320, the point (1, 2, 0.5) lands at x = 320 x 1 / 2 + 320 = 480 and y
    // = 240 - 320 x 0.5 / 2 = 160.
    x = focalLength * point[0] / point[1] + 320.0f;
    y = 240.0f - focalLength * point[2] / point[1];
}

bool CameraView::screenToFloor(float x, float y, std::array<float, 3>& out) const
{
    // Undoes project for a depth of 1: the ray through the pixel is (a, 1, b), and d is its
    // component along the floor normal.
    const float a = (x - 320.0f) / focalLength;
    const float b = (240.0f - y) / focalLength;
    const float d = floorNormal[0] * a + floorNormal[1] + floorNormal[2] * b;
    if (!(d < 0.0f)) // also a ray that is not a number
        return false;
    // Solves floorNormal . (t (a, 1, b)) = floorDistance, so t is the depth. With a level camera,
    // floorDistance -100, focal length 320 and the pixel (320, 400), b and d are -0.5, t is 200
    // and the point is (0, 200, -100).
    const float t = floorDistance / d;
    out = {a * t, t, b * t};
    return true;
}

void CameraView::applyViewMatrix(const std::array<float, 3>& point, std::array<float, 3>& out) const
{
    rotateByViewMatrix(point, out);
    // Elements 12 to 14 are the translation row. They are added only here, so directions go
    // through rotateByViewMatrix alone.
    for (int j = 0; j < 3; ++j)
        out[j] += glassMatrix[12 + j];
}

void CameraView::rotateByViewMatrix(const std::array<float, 3>& direction, std::array<float, 3>& out) const
{
    const std::array<float, 3> v = direction;
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * glassMatrix[j] + v[1] * glassMatrix[4 + j] + v[2] * glassMatrix[8 + j];
}

std::vector<std::uint32_t> CameraView::maskTriangles(std::size_t* firstGroupCount) const
{
    // A counting pass with the same range test as appendStrip, so the reserve below covers the
    // whole result in one allocation.
    std::uint64_t total = 0;
    for (const auto& polygon : maskPolygons)
        if (std::uint64_t{polygon.first} + polygon.count <= maskIndices.size())
            total += stripTriangles(polygon);
    std::vector<std::uint32_t> triangles;
    triangles.reserve(3 * total);
    for (const auto& polygon : maskPolygons)
        if (polygon.kind == 0)
            appendStrip(polygon, maskIndices, triangles);
    if (firstGroupCount)
        *firstGroupCount = triangles.size();
    for (const auto& polygon : maskPolygons)
        if (polygon.kind != 0)
            appendStrip(polygon, maskIndices, triangles);
    return triangles;
}

float CameraView::estimateFloorDistance() const
{
    struct Bucket {
        double area = 0.0;
        double weighted = 0.0;
    };
    // Keyed by floor(h / 10), held as a double: a huge height makes no integer overflow.
    std::map<double, Bucket> buckets;
    const Point normal{floorNormal[0], floorNormal[1], floorNormal[2]};
    const auto triangles = maskTriangles();
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
        Point p, q, r;
        if (!cornerOf(maskVertices, triangles[t], p) || !cornerOf(maskVertices, triangles[t + 1], q) ||
            !cornerOf(maskVertices, triangles[t + 2], r))
            continue;
        const Point e1{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
        const Point e2{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
        const Point n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        // The cross product n is twice the area long, so the test below, |normal . n| >= 1.6 x
        // area, means a cosine of at least 0.8 without a division. The absolute value accepts
        // either winding.
        const double area = std::sqrt(dot(n, n)) / 2.0;
        // Not facing the floor: the normals more than about 37 degrees apart (cosine below 0.8).
        if (!(area > 0.0) || !std::isfinite(area) || !(area * 1.6 <= std::fabs(dot(normal, n))))
            continue;
        // The height of the triangle is the mean of its corners' distances along the floor normal.
        const double h = (dot(normal, p) + dot(normal, q) + dot(normal, r)) / 3.0;
        if (!std::isfinite(h))
            continue;
        // Floor rounds downwards for negative heights too: h = -103 gives key -11, the band from
        // -110 up to -100.
        Bucket& bucket = buckets[std::floor(h / 10.0)];
        bucket.area += area;
        bucket.weighted += h * area;
    }
    const Bucket* best = nullptr;
    for (const auto& [key, bucket] : buckets) // ascending keys: the lower key wins a tie
        if (!best || bucket.area > best->area)
            best = &bucket;
    // Only positive areas enter a bucket, so the divisor is above 0. Areas 30 at -102 and 10 at
    // -106 give (-3060 - 1060) / 40 = -103.
    return best ? static_cast<float>(best->weighted / best->area) : 0.0f;
}

bool readCameraViewBytes(std::span<const std::uint8_t> file, CameraView& out)
{
    G3dbChunk chunk;
    if (!readBareG3dbFile(file, chunk))
        return false;
    ByteReader body = g3dbBody(file, chunk);
    if (!body.ok() || body.length() < kMinBodySize)
        return false;
    // The record's offset comes from the file; once its 164 bytes are known to fit, the fixed
    // fields read below lie inside the body.
    const std::uint64_t r = body.readU32At(kG3dbCameraRecordAt);
    if (!body.fits(r, kRecordSize))
        return false;

    readFloats(body, r + kPositionAt, out.position.data(), 3);
    readFloats(body, r + kAnglesAt, out.angles.data(), 3);
    out.fieldOfView = body.readF32At(r + kFieldOfViewAt);
    // 320 is half the picture's width, so the field of view is the horizontal one: at 90 degrees
    // the tangent is 1 and the focal length 320.
    out.focalLength = 320.0f / std::tan(out.fieldOfView * 0.5f);
    for (std::size_t k = 0; k < out.shadowLights.size(); ++k) {
        float v[5];
        readFloats(body, r + kShadowLightsAt + 20 * k, v, 5);
        out.shadowLights[k] = {v[0], v[1], v[2], v[3], v[4]};
    }

    // Cleared first, so that a view object used again does not keep the glass of an earlier file.
    out.hasGlass = false;
    out.glassMatrix = {};
    out.glassRect = {};
    const std::uint64_t glass = body.readU32At(r + kGlassBlockAt);
    // A block that does not fit counts as no glass rather than as a bad file; fits leaves the
    // body's flag alone, so the final ok() test still passes.
    if (glass != 0 && body.fits(glass, kGlassBlockSize)) {
        out.hasGlass = true;
        readFloats(body, glass + kGlassRectAt, out.glassRect.data(), 4);
        readFloats(body, glass + kGlassMatrixAt, out.glassMatrix.data(), 16);
    }

    const std::uint32_t polygonCount = body.readU32At(r + kPolygonCountAt);
    const std::uint32_t indexCount = body.readU32At(r + kIndexCountAt);
    const std::uint32_t vertexCount = body.readU32At(r + kVertexCountAt);
    const std::uint64_t polygonTable = body.readU32At(r + kPolygonTableAt);
    const std::uint64_t indexTable = body.readU32At(r + kIndexTableAt);
    const std::uint64_t vertexTable = body.readU32At(r + kVertexTableAt);
    // The counts are bounded by the body's size before they set the size of an allocation, so a
    // damaged count cannot ask for a huge one.
    if (!body.fitsArray(polygonTable, polygonCount, kPolygonSize) ||
        !body.fitsArray(indexTable, indexCount, kIndexSize) || !body.fitsArray(vertexTable, vertexCount, kVertexSize))
        return false;

    out.maskVertices.assign(vertexCount, {});
    for (std::uint64_t i = 0; i < vertexCount; ++i) {
        const std::uint64_t at = vertexTable + kVertexSize * i;
        BackgroundVertex& v = out.maskVertices[i];
        // Of a vertex's 36 bytes only the position at 0 to 11 and the texture coordinates at 24 to
        // 31 are kept.
        v.x = body.readF32At(at);
        v.y = body.readF32At(at + 4);
        v.z = body.readF32At(at + 8);
        v.u = body.readF32At(at + kVertexUvAt);
        v.v = body.readF32At(at + kVertexUvAt + 4);
    }
    out.maskIndices.assign(indexCount, 0);
    for (std::uint64_t i = 0; i < indexCount; ++i) {
        const std::uint32_t index = body.readU32At(indexTable + kIndexSize * i);
        if (index >= vertexCount)
            return false;
        out.maskIndices[i] = index;
    }
    out.maskPolygons.assign(polygonCount, {});
    std::uint64_t triangles = 0;
    for (std::uint64_t i = 0; i < polygonCount; ++i) {
        const std::uint64_t at = polygonTable + kPolygonSize * i;
        MaskPolygon& polygon = out.maskPolygons[i];
        polygon = {body.readU32At(at), body.readU32At(at + 4), body.readU32At(at + 8)};
        if (std::uint64_t{polygon.first} + polygon.count > indexCount)
            return false;
        // The sum is tested after each strip because strips may share indices, so the size of the
        // index table alone does not bound it. A single strip of 65538 indices makes 65536
        // triangles and still passes.
        triangles += stripTriangles(polygon);
        if (triangles > kMaxCameraTriangles)
            return false;
    }
    if (!body.ok())
        return false;

    out.rotation = cameraRotation(out.angles);
    // The third row gives a camera-space vector's world z, so it is the world's up axis seen from
    // the camera. The estimate below measures heights along it and must come after it.
    out.floorNormal = {out.rotation[6], out.rotation[7], out.rotation[8]};
    out.floorDistance = out.estimateFloorDistance();
    return true;
}

bool readCameraView(const std::string& dataFolder, std::int32_t level, std::int32_t view, CameraView& out)
{
    // The bytes live only for this call; the view holds copied values and no pointer into them.
    std::vector<std::uint8_t> file;
    if (!readDataFile(viewFilePath(dataFolder, level, view, 0), file))
        return false;
    return readCameraViewBytes(file, out);
}

} // namespace duskward
