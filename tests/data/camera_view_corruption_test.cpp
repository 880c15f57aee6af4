// The camera reader against damaged files: every prefix of a camera file with glass and strips of
// both kinds, and copies with single words overwritten by hostile values, must be refused or read
// into a view that keeps the reader's promises; its triangles, floor and mask must then be safe to
// use. Run under the sanitizers, this also shows that no read leaves the file's bytes.
#include "data/camera_view.h"

#include "kit/camera_writer.h"
#include "kit/corruption.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace duskward {
namespace {

std::vector<std::uint8_t> richCameraFile()
{
    kit::FileCamera c;
    c.position = {100, 200, 300};
    c.angles = {0.3f, -0.2f, 1.1f};
    c.fieldOfView = 0.9f;
    for (std::size_t i = 0; i < 10; ++i)
        c.shadowLightValues[i] = static_cast<float>(i) * 1.5f;
    c.vertices = {{{-50, 100, -60}, 0, 0},   {{50, 100, -60}, 1, 0},   {{-50, 300, -60}, 0, 1},
                  {{50, 300, -60}, 1, 1},    {{-10, 120, 20}, 0.5f, 0}, {{10, 120, 20}, 0.5f, 1},
                  {{0, 150, -20}, 0.2f, 0.2f}};
    c.indices = {0, 1, 2, 3, 4, 5, 6, 2, 6};
    c.polygons = {{0, 0, 4}, {1, 4, 3}, {2, 5, 4}, {0, 6, 3}};
    kit::FileCameraGlass glass;
    glass.rect = {200, 150, 30, 40};
    glass.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 40, 1};
    c.glass = glass;
    c.trailingCount = 1;
    return kit::cameraFile(c);
}

void checkView(const CameraView& view, const std::string& what)
{
    for (const auto index : view.maskIndices)
        ASSERT_LT(index, view.maskVertices.size()) << what;
    for (const auto& polygon : view.maskPolygons)
        ASSERT_LE(std::uint64_t{polygon.first} + polygon.count, view.maskIndices.size()) << what;

    std::size_t first = 0;
    const auto triangles = view.maskTriangles(&first);
    EXPECT_EQ(triangles.size() % 3, 0u) << what;
    EXPECT_LE(first, triangles.size()) << what;
    EXPECT_LE(triangles.size(), 3 * kMaxCameraTriangles) << what;
    for (const auto number : triangles)
        ASSERT_LT(number, view.maskVertices.size()) << what;

    const float estimate = view.estimateFloorDistance();
    EXPECT_EQ(std::memcmp(&estimate, &view.floorDistance, sizeof estimate), 0) << what;

    for (const std::int32_t viewNumber : {1, 19}) {
        const ViewMask mask = buildViewMask(view, 3, viewNumber);
        if (mask.width == 0) {
            EXPECT_TRUE(mask.bytes.empty()) << what;
            continue;
        }
        EXPECT_TRUE(view.hasGlass) << what;
        EXPECT_LE(mask.width, 2560) << what;
        EXPECT_LE(mask.height, 1920) << what;
        ASSERT_EQ(mask.bytes.size(), static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height)) << what;
        for (const auto b : mask.bytes)
            ASSERT_TRUE(b == 0 || b == 255) << what;
        EXPECT_EQ(buildViewMask(view, 3, viewNumber), mask) << what;
    }
}

TEST(CameraFileRobustness, PrefixesAndOverwrittenWords)
{
    const auto file = richCameraFile();
    {
        CameraView view;
        ASSERT_TRUE(readCameraViewBytes(file, view));
        ASSERT_TRUE(view.hasGlass);
        ASSERT_NE(buildViewMask(view, 3, 1).width, 0);
    }
    std::size_t accepted = 0;
    std::size_t prefixesAccepted = 0;
    kit::forEachPrefix(file, [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        CameraView view;
        if (readCameraViewBytes(bytes, view)) {
            ++prefixesAccepted;
            checkView(view, what);
        }
    });
    // The file's length is fixed by its header: no prefix is a camera file.
    EXPECT_EQ(prefixesAccepted, 0u);
    kit::forEachOverwrittenWord(file, file.size() / 4, [&](std::span<const std::uint8_t> bytes, const std::string& what) {
        CameraView view;
        if (readCameraViewBytes(bytes, view)) {
            ++accepted;
            checkView(view, what);
        }
    });
    EXPECT_GT(accepted, 0u);
}

} // namespace
} // namespace duskward
